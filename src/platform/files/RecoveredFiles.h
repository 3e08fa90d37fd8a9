#pragma once
// Keeps files that a folder-icon change displaced and could not put back: each goes to
// recovered/<UTC time>-<folder name>/ under its own name, with an origin.txt (path, time, reason).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/files/FolderFiles.h"

namespace kestrove {

class RecoveredFiles {
public:
    // `folder` is the recovered folder (made 0700 when needed); `now` the time in seconds since 1970.
    RecoveredFiles(FolderFiles& files, std::string folder, std::function<std::int64_t()> now);

    // Moves `name` under `at` there (copying it across file systems) and logs it. `origin` is the path the
    // file had for the user; `fileName` the name it is kept under. Answers where it went; none when it
    // could not be kept (it then stays where it is).
    std::optional<std::string> keep(int at, const std::string& name, const std::string& origin,
                                    const std::string& fileName, const std::string& reason);

    const std::string& folder() const { return folder_; }

private:
    FolderFiles& files_;
    std::string folder_;
    std::function<std::int64_t()> now_;
};

// Opens the absolute folder `path`, making it and its missing parents with `mode`.
int openOrMakeFolders(FolderFiles& files, const std::string& path, mode_t mode, Fd& out);

} // namespace kestrove
