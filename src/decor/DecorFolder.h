#pragma once
// What the decoration's own files share: an open folder and a few byte and path helpers.
#include <string>
#include <string_view>

#include "decor/Decor.h"

namespace kestrove {

// A folder opened without following links: a path descriptor for its status, and (for a directory) a
// readable descriptor through which every write, time and note goes.
struct Decor::Folder {
    Fd item;
    Fd dir;
    std::string path;
    FileStatus status;
    StoreFolder store() const { return {dir.get(), path}; }
};

std::string sha256(std::string_view bytes);
std::string hexOf(std::string_view bytes);
// The name under which a picture of digest `art` (SHA-256) is kept among ours, and whether `name` is one.
std::string pictureNameOf(std::string_view art);
bool isPictureName(std::string_view name);

inline std::string lastComponentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace kestrove
