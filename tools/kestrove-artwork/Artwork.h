#pragma once
// The artwork generator: every resource of our own is painted by one function here.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "render/Paint.h"

namespace kestrove::artwork {

// One resource: its file names in the output folder (for the listing) and the function that writes them.
struct Resource {
    std::string name;
    std::function<bool(const std::filesystem::path& folder)> make;
};

// Every resource, in the order they are made.
std::span<const Resource> resources();

// Writes a picture as PNG, atomically (a temporary file renamed into place). False on failure.
bool savePNG(const Picture& picture, const std::filesystem::path& file);

// The character sheets (JSON frame tables and WebP pictures).
std::vector<Resource> sheetResources();

// Fills `shape` with colours spread evenly from its bottom edge to its top edge.
void vertical(PaintContext& g, const PaintPath& shape, std::initializer_list<RGBA> colors);

// The painters.
Picture paintToyTree();
Picture paintLiftCabin();

} // namespace kestrove::artwork
