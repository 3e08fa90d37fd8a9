#pragma once
// Watching a folder for entries made, removed or renamed. A watch is made and dropped on a worker queue;
// what it sees is told on the main thread through the `post` it was given.
#include <functional>
#include <memory>

namespace kestrove {

class FolderWatch {
public:
    virtual ~FolderWatch() = default;
    // False once the folder itself went (the watch then sees nothing more).
    virtual bool active() const = 0;
};

// Makes a watch of the Desktop; none when there is no Desktop or it cannot be watched. `onWrite` runs on
// the main thread; `post` runs a task there (it may drop it once the owner is gone).
using FolderWatchMaker = std::function<std::unique_ptr<FolderWatch>(
    std::function<void()> onWrite, std::function<void(std::function<void()>)> post)>;

} // namespace kestrove
