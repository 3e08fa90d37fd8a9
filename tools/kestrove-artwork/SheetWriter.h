#pragma once
// The sheet writer: clips of painted frames become one packed picture (WebP) and its frame table (JSON).
// Each frame is painted on a canvas of its clip's size and cut to its painted pixels plus a 2 pixel margin,
// its foot moving along; the frames are packed in shelves at even origins with transparent gutters, so the
// half-size mip level of the sheet never mixes two frames. Every clip's "painted" lists each frame's painted
// bounds (left, top, right, bottom from the frame's top left; four numbers a frame).
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "render/Paint.h"

namespace kestrove::artwork {

// How a clip's frames are cut from their canvases.
enum class Trim {
    tight,     // to the painted pixels plus the margin
    none,      // the whole canvas (sprites drawn at a size in points)
    keepWidth, // top and bottom only: the frame spans its canvas's width
    keepTop,   // left, right and bottom only: the frame keeps its canvas's top row and holds its foot
    withFoot,  // tight, grown to hold the foot point too (figures in the air above their ground point)
};

struct Frame {
    Picture picture; // the painted canvas
    CGPoint foot;    // in canvas pixels
    // Anchors the drawing code relies on, in canvas pixels: shown on the review pictures only.
    std::vector<CGPoint> marks;
};

struct ClipArt {
    std::string name;
    Trim trim = Trim::tight;
    std::vector<Frame> frames;
    std::map<std::string, std::vector<double>> meta;
};

struct SheetArt {
    std::string name;
    int maxSide = 4096;
    std::vector<ClipArt> clips;
};

// Paints one frame on a w x h canvas.
Frame paintFrame(int w, int h, CGPoint foot, const std::function<void(PaintContext&)>& paint,
                 std::vector<CGPoint> marks = {});

struct PackedFrame {
    int x = 0, y = 0, w = 0, h = 0;
    CGPoint foot;               // from the frame's top left
    std::vector<CGPoint> marks; // from the frame's top left
};

struct PackedClip {
    std::string name;
    std::vector<PackedFrame> frames;
    std::map<std::string, std::vector<double>> meta;
};

struct PackedSheet {
    std::string name;
    int width = 0, height = 0;
    Picture picture;
    std::vector<PackedClip> clips;
};

// The transparent margin around a cut frame, and the gutter between packed frames.
inline constexpr int trimMargin = 2;
inline constexpr int gutter = 4;

// Cuts and packs the sheet; nothing and a reason when a frame is empty, its painting runs off its canvas on
// a side that is cut, or the sheet would exceed its largest side.
std::optional<PackedSheet> pack(const SheetArt& art, std::string& error);
// Writes name.webp (lossless, straight alpha) and name.json; false on failure.
bool writeSheet(const PackedSheet& sheet, const std::filesystem::path& folder);
// The frame table as written.
std::string sheetJson(const PackedSheet& sheet);
// Rows of a sheet band: a sheet taller than this is stored in bands of so many rows (see decodeSheetRows).
constexpr int sheetBandRows = 256;
// Lossless WebP of a premultiplied picture, in bands when it is taller than one; empty on failure.
std::vector<uint8_t> encodeWebP(const Picture& picture);
// Decodes a WebP file, a still or bands, to a premultiplied picture; empty on failure.
Picture decodeWebP(const std::filesystem::path& file);
// Writes bytes atomically (a temporary file renamed into place).
bool writeFile(const std::filesystem::path& file, const void* bytes, size_t size);

} // namespace kestrove::artwork
