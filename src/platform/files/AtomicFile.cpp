/*
 * Replaces a file so that readers see either the old contents or the new, never a part. The write
 * goes to a temporary file beside the real target, is synced, and is then renamed over it; a
 * failure before the rename removes the temporary and leaves the old file alone. The path helpers
 * work on text, while followLinks and makeFolders consult the file system.
 */
#include "platform/files/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrove {
namespace {
// Reads errno, so it must run before any cleanup call can change it.
std::string failure(std::string_view what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

constexpr std::string_view temporaryMark = ".kestrove-", temporaryEnd = ".tmp";
} // namespace

// "a" gives ".", "/a" gives "/", and "/a/b" gives "/a".
std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Finds the file behind a chain of links, because a rename onto a link would replace the link
// itself. A dangling link gives its missing target, which the write then creates. After 40 hops,
// as in a loop, the original path comes back.
std::string followLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        // The spare byte reveals truncation: a result that fills the buffer means the target grew
        // since lstat. Links that report size 0 get room for 255 bytes.
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return at;
        const std::string next(target.data(), static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: /etc/a pointing to ../b becomes
        // /etc/../b.
        at = next.front() == '/' ? next : folderOf(at) + "/" + next;
    }
    return path;
}

// Recognises leftovers of writeFileAtomically. For "a.conf", head is 1 + 6 + 10 = 17, so
// ".a.conf.kestrove-Ab12Cd.tmp" must have 17 + 6 + 4 = 27 characters. The size is compared first,
// which keeps the later indexing in range.
bool isTemporaryOf(std::string_view entry, std::string_view name) {
    const std::size_t head = 1 + name.size() + temporaryMark.size();
    if (entry.size() != head + 6 + temporaryEnd.size() || entry[0] != '.' ||
        entry.substr(1, name.size()) != name ||
        entry.substr(1 + name.size(), temporaryMark.size()) != temporaryMark ||
        entry.substr(head + 6) != temporaryEnd)
        return false;
    for (char c : entry.substr(head, 6))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

bool makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = folderOf(path);
    // Parents come first; the recursion ends at a folder that exists, or at "/" or ".", which are
    // their own parents.
    if (parent != path && !makeFolders(parent, mode)) return false;
    if (::mkdir(path.c_str(), mode) == 0) return true;
    // Another process may have created the folder since the first check; that is success if it is
    // a folder.
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string writeFileAtomically(const std::string& link, std::string_view bytes, mode_t mode) {
    const std::string path = followLinks(link);
    std::string folder = folderOf(path);
    if (!makeFolders(folder)) return failure("cannot create folder", folder);
    // The same folder means the same file system, which rename needs to replace the target in one
    // step.
    std::string pattern =
        folder + "/." + nameOf(path) + std::string(temporaryMark) + "XXXXXX" + std::string(temporaryEnd);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemps(name.data(), static_cast<int>(temporaryEnd.size()), O_CLOEXEC);
    if (fd < 0) return failure("cannot create", pattern);
    std::string temp(name.data());
    auto abandon = [&](std::string_view what) {
        std::string error = failure(what, temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return error;
    };
    // mkostemps creates the file for its owner alone; fchmod sets the exact mode, unaffected by
    // the umask.
    if (::fchmod(fd, mode) != 0) return abandon("cannot set permissions of");
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (left > 0) {
        ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write");
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    // Synced before the rename, or a crash could leave the final name on incomplete contents.
    if (::fsync(fd) != 0) return abandon("cannot sync");
    if (::close(fd) != 0) {
        std::string error = failure("cannot close", temp);
        ::unlink(temp.c_str());
        return error;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string error = failure("cannot replace", path);
        ::unlink(temp.c_str());
        return error;
    }
    // Makes the rename itself durable. Errors are ignored, since the new file is already in place.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace kestrove
