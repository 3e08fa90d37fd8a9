#pragma once
// Records of desktop-picture changes made by an earlier version. None are ever made here.
namespace kestrove {

struct LegacyWallpaper {
    static bool pending() { return false; }
    static void restore() {}
};

} // namespace kestrove
