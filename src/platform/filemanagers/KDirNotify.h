#pragma once
// Tells KDE's file managers that files changed: the org.kde.KDirNotify signal "FilesChanged" on the
// session bus, as KIO's own writers send it. Safe from any thread.
#include <string>
#include <vector>

namespace kestrove {

// Sends FilesChanged with the file addresses of the absolute `paths`; false when no session bus answers.
bool notifyFilesChanged(const std::vector<std::string>& paths);

} // namespace kestrove
