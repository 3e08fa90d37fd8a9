#pragma once
// Whole-file replacement that never leaves a half-written file: a temporary file beside the
// target, written and synced, then renamed over it (and the folder synced).
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kestrove {

// Writes `bytes` to `path` with permissions `mode`. Answers an empty string on success, else what failed.
std::string writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// Creates `path` and its missing parents with permissions `mode`; true when the folder exists afterwards.
bool makeFolders(const std::string& path, mode_t mode = 0700);

} // namespace kestrove
