#pragma once
// A folder watch through inotify: entries created, deleted or moved in or out, and the folder itself going.
// Attribute changes are not watched: the notes our own folder jobs make would each start another job.
// The descriptor is read by a QSocketNotifier that is made, used and destroyed on the main thread; the
// descriptor is closed only after the notifier is gone.
#include <memory>
#include <string>

#include "platform/files/FolderWatch.h"

namespace kestrove {

class InotifyFolderWatch final : public FolderWatch {
public:
    // None when the folder cannot be watched.
    static std::unique_ptr<InotifyFolderWatch> open(const std::string& folder, std::function<void()> onWrite,
                                                    std::function<void(std::function<void()>)> post);
    ~InotifyFolderWatch() override;
    bool active() const override;

    struct Shared;

private:
    explicit InotifyFolderWatch(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

} // namespace kestrove
