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
    // The family a build step paints together (--group); empty for a resource painted on its own.
    std::string group = {};
    bool jpeg = false; // a picture written as JPEG (quality 90) instead of PNG
    // The files it writes into the output folder.
    std::vector<std::string> files() const;
};

// Every resource, in the order they are made.
std::span<const Resource> resources();
const Resource* findResource(std::string_view name);

// Writes a picture as PNG, atomically (a temporary file renamed into place). False on failure.
bool savePNG(const Picture& picture, const std::filesystem::path& file);
// The same as an opaque JPEG of quality 90.
bool saveJPEG(const Picture& picture, const std::filesystem::path& file);

// Fills `shape` with colours spread evenly from its bottom edge to its top edge.
void vertical(PaintContext& g, const PaintPath& shape, std::initializer_list<RGBA> colors);

// The painters.
Picture paintToyTree();
Picture paintLiftCabin();
SheetArt sharedSheet();
SheetArt headSheet(int costume);
SheetArt petSheet(int theme);
SheetArt yetiSheet(int theme);
SheetArt plowSheet(int theme);

// The interface pictures: scenes, folder art, visitor and outfit pictures, the brand mark and the glyphs.
Picture paintScene(int n);
Picture paintFolder(int style); // 0-5 classic, 100 + 4p + k the packs
Picture paintPetPicture(int n);
Picture paintSnowmanSkin(int n);
Picture paintPlowSkin(int n);
Picture paintYetiSkin(int n);
Picture paintToySanta();
Picture paintBrand();
// The glyph names, and one glyph's layer (0 the mark, 1 the secondary layer); an empty picture for a
// glyph without a secondary layer.
std::span<const char* const> glyphNames();
int glyphLayers(std::string_view name);
Picture paintGlyph(std::string_view name, int layer);
// The review picture of the interface artwork, from the painted resources.
bool writeInterfaceReview(const std::filesystem::path& resources, const std::filesystem::path& folder);

// Pieces the interface pictures share with the sheets: a plow frame and a waving Yeti, each with its foot
// at `foot` in the context's current coordinates.
void paintPlow(PaintContext& g, int theme, int frame, CGPoint foot);
void paintYetiWaving(PaintContext& g, int theme, CGPoint foot);

// Clips of the shared sheet painted in their own files.
ClipArt deerClip();
ClipArt sleighClip();

} // namespace kestrove::artwork
