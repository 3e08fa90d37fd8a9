#pragma once
// Review pictures, never installed: a contact sheet per sprite sheet and the lineup of every character at
// its size on screen, both read back from the written files.
#include <filesystem>

#include "SheetWriter.h"

namespace kestrove::artwork {

// <sheet>.contact.png: one row per clip, its frames in order at 1:1 on a checkerboard, each with its index
// above it, the foot as a red cross and the anchors as cyan marks.
bool writeContactSheet(const PackedSheet& sheet, const std::filesystem::path& resources,
                       const std::filesystem::path& folder);
// <sheet>.raw.png: every frame's whole canvas with its edges marked, for a sheet that could not be packed.
bool writeRawSheet(const SheetArt& art, const std::filesystem::path& folder);
// lineup.png: the characters from the resources in `resources`, 2 pixels per point at scale 1, standing on
// one ground line; what is missing is left out.
bool writeLineup(const std::filesystem::path& resources, const std::filesystem::path& folder);

} // namespace kestrove::artwork
