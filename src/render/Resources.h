#pragma once
// Where the application's resources live: share/kestrove next to the installed program, else the build tree
// the program runs in.
#include <optional>
#include <string>
#include <string_view>

#include "render/Paint.h"

namespace kestrove {

// The file of resource `name` with `extension` ("png"), when it exists. A name that is empty or holds a path
// separator or "..", or a bad extension, finds nothing.
std::optional<std::string> resourceFile(std::string_view name, std::string_view extension);

// The first picture of the PNG resource `name` as premultiplied RGBA; empty when missing, unreadable or
// larger than PaintContext::maxSide on a side.
Picture loadResourcePicture(std::string_view name);

// The folder holding the running program; empty when unknown.
std::string programFolder();

// The CMake build tree that `folder` lies in (the folder itself or one of its four nearest parents holding
// CMakeCache.txt and share/kestrove); empty for a folder outside one, such as an installed program's.
std::string buildTreeOf(const std::string& folder);

} // namespace kestrove
