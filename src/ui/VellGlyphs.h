/*
 * A compile-time table of symbol names with a linear lookup over it, usable in constant
 * expressions as well as at run time.
 */
#pragma once
// Every symbol name of our glyph set (glyphs/<name>.png), and whether it has a second layer.
#include <array>
#include <string_view>

namespace kestrove {

// The name views a string literal, so it stays valid for the whole program; an entry built from a
// temporary string would dangle.
struct VellGlyph {
    std::string_view name;
    // True when a picture for layer 2 goes with the first. A ".2" inside a name is no layer mark:
    // "mountain.2.fill" has its second layer in mountain.2.fill.2.png.
    bool twoLayers;
};

// The count must follow the list: too many entries fail to compile, while too few leave blank ones
// at the end, and isVellGlyph would then accept an empty name.
inline constexpr std::array<VellGlyph, 56> vellGlyphs = {{
    {"snowflake", true},
    {"pause.circle", false},
    {"play.fill", false},
    {"pause.fill", false},
    {"pause.rectangle", false},
    {"folder.fill", true},
    {"wand.and.stars", false},
    {"sparkles", false},
    {"pawprint.fill", true},
    {"pawprint", false},
    {"gift.fill", true},
    {"truck.box.fill", true},
    {"tree.fill", true},
    {"tree", false},
    {"cablecar.fill", true},
    {"mountain.2.fill", true},
    {"speedometer", false},
    {"power", false},
    {"person.crop.square", false},
    {"nosign", false},
    {"macwindow", false},
    {"macwindow.on.rectangle", false},
    {"exclamationmark.triangle.fill", false},
    {"eraser", false},
    {"checkmark.circle.fill", true},
    {"xmark", false},
    {"arrow.counterclockwise", false},
    {"arrow.right", false},
    {"arrow.down", false},
    {"arrow.up.right", false},
    {"arrow.down.circle.fill", false},
    {"arrow.up.left.and.arrow.down.right", false},
    {"arrow.triangle.2.circlepath", false},
    {"clock.arrow.circlepath", false},
    {"app.badge.checkmark", false},
    {"info.circle", false},
    {"waveform", false},
    {"sun.max.fill", false},
    {"moon.stars.fill", false},
    {"moon.zzz", false},
    {"cloud.snow", false},
    {"speaker.wave.1", false},
    {"speaker.wave.2", false},
    {"speaker.wave.2.fill", false},
    {"speaker.slash.fill", false},
    {"slider.horizontal.3", false},
    {"pin.fill", false},
    {"lock.fill", false},
    {"lightbulb.led.fill", false},
    {"keyboard", false},
    {"hand.tap", false},
    {"hand.point.up.left", false},
    {"hand.draw", false},
    {"gearshape", false},
    {"display", false},
    {"battery.75percent", false},
}};

// The match is exact and case-sensitive: "tree" and "tree.fill" are separate entries, and "Tree"
// is not found.
constexpr bool isVellGlyph(std::string_view name) {
    for (const VellGlyph& g : vellGlyphs)
        if (g.name == name) return true;
    return false;
}

} // namespace kestrove
