/*
 * Watches one folder through an inotify descriptor and reports a batch of changes as a single
 * callback. Opening sets the watch at once, then posts a task that makes the notifier on the main
 * thread; destruction posts another that removes it and closes the descriptor. Both tasks share
 * ownership of the state, so it outlives the watch object until they have run.
 */
#include "platform/files/InotifyFolderWatch.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <mutex>

#include <sys/inotify.h>
#include <unistd.h>

namespace kestrove {

struct InotifyFolderWatch::Shared {
    int fd = -1;
    std::function<void()> onWrite;
    std::function<void(std::function<void()>)> post;
    std::atomic<bool> active{true};
    std::atomic<bool> cancelled{false};
    QSocketNotifier* notifier = nullptr; // main thread only

    // Main thread: reads every event waiting; a write (or a lost event) is told once.
    void read() {
        // The longest event takes 16 + 256 = 272 bytes, so at least 60 fit in one read.
        alignas(inotify_event) char buffer[16384];
        bool wrote = false, gone = false;
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // The descriptor does not block, so an empty queue ends the loop with EAGAIN.
            if (n <= 0) break;
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // The kernel sends IN_IGNORED when it has dropped the watch.
                if (e->mask & IN_IGNORED)
                    gone = true;
                else
                    wrote = true; // IN_Q_OVERFLOW counts as a write
                p += sizeof(inotify_event) + e->len;
            }
        }
        if (gone) {
            active = false;
            if (notifier) notifier->setEnabled(false);
        }
        if (wrote && onWrite) onWrite();
    }
};

std::unique_ptr<InotifyFolderWatch>
InotifyFolderWatch::open(const std::string& folder, std::function<void()> onWrite,
                         std::function<void(std::function<void()>)> post) {
    if (!post) return nullptr;
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                          IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
    if (::inotify_add_watch(fd, folder.c_str(), mask) < 0) {
        ::close(fd);
        return nullptr;
    }
    auto shared = std::make_shared<Shared>();
    shared->fd = fd;
    shared->onWrite = std::move(onWrite);
    // Copied, not moved, because `post` is called just below.
    shared->post = post;
    // Changes made before the notifier exists wait in the descriptor's queue.
    post([shared] {
        if (shared->cancelled) return;
        shared->notifier = new QSocketNotifier(shared->fd, QSocketNotifier::Read);
        QObject::connect(shared->notifier, &QSocketNotifier::activated, [s = shared.get()] { s->read(); });
    });
    return std::unique_ptr<InotifyFolderWatch>(new InotifyFolderWatch(std::move(shared)));
}

InotifyFolderWatch::~InotifyFolderWatch() {
    // Set before posting, so an opening task that has not yet run makes no notifier.
    shared_->cancelled = true;
    shared_->post([shared = shared_] {
        delete shared->notifier;
        shared->notifier = nullptr;
        ::close(shared->fd);
    });
}

bool InotifyFolderWatch::active() const {
    return shared_->active;
}

} // namespace kestrove
