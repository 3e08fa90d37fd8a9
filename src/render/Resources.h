#pragma once
// Where the application's resources live: share/kestrove next to the installed program, else the build tree.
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

} // namespace kestrove
