#pragma once
// Whole-file replacement that never leaves a half-written file: a temporary file beside the
// target, written and synced, then renamed over it (and the folder synced). A path that is a symbolic link
// is written through it: the file it names is replaced and the link stays.
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kestrove {

// Writes `bytes` to `path` with permissions `mode`. Answers an empty string on success, else what failed.
std::string writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// The folder a path lies in ("." for a bare name, "/" at the root) and its last component.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// Creates `path` and its missing parents with permissions `mode`; true when the folder exists afterwards.
bool makeFolders(const std::string& path, mode_t mode = 0700);

// The path that `path` names once every symbolic link on its last component is followed (the target need
// not exist); `path` itself when it is no link, or after 40 links.
std::string followLinks(const std::string& path);

// Whether `entry` (a name in the folder of the file `name`) is a temporary file of a write of `name`:
// "." + name + ".kestrove-" + six letters or digits + ".tmp", a name no user picks for a copy of theirs.
bool isTemporaryOf(std::string_view entry, std::string_view name);

} // namespace kestrove
