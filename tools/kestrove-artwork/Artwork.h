#pragma once
// The artwork generator: every resource of our own is painted by one function here.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "SheetWriter.h"
#include "render/Paint.h"

namespace kestrove::artwork {

// One resource: a PNG picture or a sprite sheet (JSON frame table and WebP picture), by name.
struct Resource {
    std::string name;
    std::function<Picture()> picture; // set for a picture
    std::function<SheetArt()> sheet;  // set for a sheet
    // The files it writes into the output folder.
    std::vector<std::string> files() const;
};

// Every resource, in the order they are made.
std::span<const Resource> resources();
const Resource* findResource(std::string_view name);

// Writes a picture as PNG, atomically (a temporary file renamed into place). False on failure.
bool savePNG(const Picture& picture, const std::filesystem::path& file);

// Fills `shape` with colours spread evenly from its bottom edge to its top edge.
void vertical(PaintContext& g, const PaintPath& shape, std::initializer_list<RGBA> colors);

// The painters.
Picture paintToyTree();
Picture paintLiftCabin();
SheetArt sharedSheet();
SheetArt headSheet(int costume);
// The sheets still painted as plain stand-ins.
SheetArt petSheet(int theme);
SheetArt yetiSheet(int theme);
SheetArt plowSheet(int theme);

// Clips of the shared sheet painted in their own files.
ClipArt deerClip();
ClipArt sleighClip();

} // namespace kestrove::artwork
