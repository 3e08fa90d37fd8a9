/*
 * Wraps Linux file calls so that a failed open, read or change comes back as an errno value and a
 * new descriptor arrives in an owning Fd. A caller opens a folder once and passes its descriptor
 * as `at`, so later steps stay in that folder even if its path is renamed meanwhile. The
 * whole-file read and the replacement are built on the FolderFiles interface, not on the kernel
 * calls directly, so a wrapping implementation sees each step. The path checks and the mount table
 * parser work on text alone.
 */
#include "platform/files/FolderFiles.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kestrove {

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    // The kernel may hand a closed number to another file at once. Forgetting it keeps a second
    // reset, or the destructor, from closing that file.
    fd_ = -1;
}

namespace {

int openat2NoLinks(int at, const std::string& path, std::uint64_t flags, Fd& out) {
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    // O_NOFOLLOW covers just the last component; these refuse a link anywhere along the path,
    // including the magic links of /proc.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        long fd = ::syscall(SYS_openat2, at, path.c_str(), &how, sizeof how);
        if (fd >= 0) {
            out = Fd(static_cast<int>(fd));
            return 0;
        }
        // An interrupted call, or one the kernel asks to have repeated, starts again; other errors
        // go to the caller, with `out` untouched.
        if (errno != EINTR && errno != EAGAIN) return errno;
    }
}

// A mount point as mountinfo escapes it: space, tab, newline and backslash as three octal digits.
std::string unescapeMount(std::string_view s) {
    std::string out;
    auto octal = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '7'; };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // `\040` gives 0 * 64 + 4 * 8 + 0 = 32, a space. The loop's own step skips the backslash
        // and `i += 3` the digits. A backslash without three octal digits after it is kept as it
        // stands.
        if (s[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

} // namespace

int PosixFolderFiles::openPath(const std::string& path, Fd& out) {
    // With O_PATH and O_NOFOLLOW together, RESOLVE_NO_SYMLINKS still allows a link as the last
    // component and opens the link itself.
    return openat2NoLinks(AT_FDCWD, path, O_PATH | O_NOFOLLOW, out);
}

int PosixFolderFiles::openFolder(int at, const std::string& name, Fd& out) {
    return openat2NoLinks(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, out);
}

int PosixFolderFiles::openFolderFollowing(const std::string& path, Fd& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    out = Fd(fd);
    return 0;
}

int PosixFolderFiles::openRead(int at, const std::string& name, Fd& out) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one. O_NOFOLLOW refuses a link as the last component only;
    // links earlier in `name` are followed.
    int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    out = Fd(fd);
    return 0;
}

int PosixFolderFiles::status(int at, const std::string& name, FileStatus& out) {
    struct statx sx {};
    // An empty name needs AT_EMPTY_PATH to mean the descriptor itself. AT_NO_AUTOMOUNT keeps a
    // mere look from triggering a mount.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(at, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &sx) != 0)
        return errno;
    out = FileStatus{};
    out.mode = sx.stx_mode;
    out.links = sx.stx_nlink;
    out.inode = sx.stx_ino;
    // statx succeeds even when some requested fields are not supplied, so the returned mask
    // decides whether birth time and mount ID mean anything; 0 stands for unknown.
    out.birth = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0;
    out.mountID = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    // The attributes mask tells whether this attribute is reported at all. Without that support
    // the answer is false, which then means unknown rather than no.
    out.mountRoot =
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    out.size = sx.stx_size;
    out.devMajor = sx.stx_dev_major;
    out.devMinor = sx.stx_dev_minor;
    out.accessed = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
    out.modified = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    return 0;
}

int PosixFolderFiles::read(int fd, char* buffer, std::size_t size, std::size_t& got) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) {
            // This can be less than `size`, and 0 means the end of the file. On an error `got` is
            // left alone.
            got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

int PosixFolderFiles::list(int at, std::vector<std::string>& names) {
    names.clear();
    // Opens the folder afresh instead of using `at`: fdopendir takes over its descriptor and
    // closedir closes it, while `at` stays the caller's. The listing also gets a read position of
    // its own.
    int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        int e = errno;
        ::close(fd);
        return e;
    }
    // readdir answers null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call, since storing a name may have changed it.
    errno = 0;
    while (dirent* entry = ::readdir(d)) {
        std::string_view n = entry->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
        errno = 0;
    }
    // Saved before closedir can overwrite it. After an error `names` holds what was read up to
    // then.
    int e = errno;
    ::closedir(d);
    return e;
}

int PosixFolderFiles::writable(int at) {
    // AT_EACCESS checks with the effective user and group, the ones a real write would use.
    return ::faccessat(at, ".", W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::vector<MountEntry> PosixFolderFiles::mounts() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::pair<std::string, dev_t>> uuids;
    if (DIR* d = ::opendir("/dev/disk/by-uuid")) {
        while (dirent* entry = ::readdir(d)) {
            if (entry->d_name[0] == '.') continue;
            struct stat st {};
            // The entries are links named by UUID. Flag 0 follows them to the block device, whose
            // st_rdev is the number that mountinfo lists.
            if (::fstatat(::dirfd(d), entry->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode))
                uuids.emplace_back(entry->d_name, st.st_rdev);
        }
        ::closedir(d);
    }
    return parseMounts(text.str(), uuids);
}

std::vector<MountEntry>
PosixFolderFiles::parseMounts(std::string_view mountinfo,
                              const std::vector<std::pair<std::string, dev_t>>& uuids) {
    std::vector<MountEntry> list;
    std::istringstream lines{std::string(mountinfo)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        // Splitting at blanks works because blanks inside a mount point are still escaped here.
        // `36 35 98:0 / /mnt` gives ID 36, device 98:0 and point /mnt; a line with fewer than five
        // fields is skipped.
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        MountEntry m;
        unsigned long long idValue = 0;
        unsigned major = 0, minor = 0;
        if (std::sscanf(id.c_str(), "%llu", &idValue) != 1 ||
            std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2)
            continue;
        m.id = idValue;
        m.major = major;
        m.minor = minor;
        m.point = unescapeMount(point);
        // When several UUIDs name the same device, the last one in the list stays.
        for (const auto& [uuid, dev] : uuids)
            if (::major(dev) == major && ::minor(dev) == minor) m.uuid = uuid;
        list.push_back(std::move(m));
    }
    return list;
}

int PosixFolderFiles::create(int at, const std::string& name, mode_t mode, Fd& out) {
    int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    // Handed over before fchmod can fail, so the caller can tell from a valid `out` that the file
    // was made and must be removed.
    out = Fd(fd);
    // The umask cuts the mode given to openat: 0666 under 022 makes 0644. fchmod sets the exact
    // mode.
    if (::fchmod(fd, mode) != 0) return errno;
    return 0;
}

int PosixFolderFiles::createUnnamed(int at, mode_t mode, Fd& out) {
    // O_EXCL is left out because with O_TMPFILE it would forbid giving the file a name later
    // through link().
    int fd = ::openat(at, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    out = Fd(fd);
    if (::fchmod(fd, mode) != 0) return errno;
    return 0;
}

int PosixFolderFiles::write(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // The kernel may take fewer bytes than offered, so the rest goes round again. After an
        // error, part of the data may already be in the file.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int PosixFolderFiles::sync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int PosixFolderFiles::link(int fd, int at, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is itself a link; AT_SYMLINK_FOLLOW makes linkat name the open file behind
    // it.
    return ::linkat(AT_FDCWD, self.c_str(), at, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int PosixFolderFiles::rename(int fromAt, const std::string& from, int toAt, const std::string& to,
                             unsigned flags) {
    return ::renameat2(fromAt, from.c_str(), toAt, to.c_str(), flags) == 0 ? 0 : errno;
}

int PosixFolderFiles::unlink(int at, const std::string& name, int flags) {
    return ::unlinkat(at, name.c_str(), flags) == 0 ? 0 : errno;
}

int PosixFolderFiles::makeFolder(int at, const std::string& name, mode_t mode) {
    // Unlike in create(), the umask still applies to this mode.
    return ::mkdirat(at, name.c_str(), mode) == 0 ? 0 : errno;
}

int PosixFolderFiles::setTimes(int fd, const timespec& accessed, const timespec& modified) {
    const timespec times[2] = {accessed, modified};
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The leading bits give the sequence length; 0 marks a byte that cannot start one, such as
        // a stray continuation byte.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        std::uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 0x2) return false;
            // For C3 A9 the first byte leaves 3, and (3 << 6) | 0x29 gives 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms decode to a value that a shorter sequence could hold: C0 80 gives 0,
        // below 0x80. ED A0 80 gives 0xD800, a surrogate.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

bool normalisedPath(std::string_view path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    if (path.find('\0') != std::string_view::npos || !validUtf8(path)) return false;
    for (std::size_t i = 1; i <= path.size();) {
        std::size_t next = path.find('/', i);
        if (next == std::string_view::npos) next = path.size();
        const std::string_view part = path.substr(i, next - i);
        // In `/a//b` the second part starts at 3 and the next slash is also at 3, so it is empty
        // and the path is refused.
        if (part.empty() || part == "." || part == "..") return false;
        i = next + 1;
    }
    return true;
}

WholeFile readWhole(FolderFiles& files, int at, const std::string& name, std::uint64_t limit) {
    WholeFile w;
    Fd fd;
    if (int e = files.openRead(at, name, fd)) {
        w.kind = e == ENOENT ? WholeFile::Kind::absent : WholeFile::Kind::failed;
        w.error = e;
        return w;
    }
    // Asked of the open descriptor, not the name, so the checks below and the read concern the
    // same file even if the name is replaced meanwhile. `kind` is still failed from its default.
    if (int e = files.status(fd.get(), "", w.status)) {
        w.error = e;
        return w;
    }
    if (!S_ISREG(w.status.mode)) {
        w.error = EINVAL;
        return w;
    }
    if (w.status.size > limit) {
        w.kind = WholeFile::Kind::tooLarge;
        return w;
    }
    // One byte more than the size, so that a file that grew shows it.
    const std::size_t size = static_cast<std::size_t>(w.status.size);
    w.bytes.resize(size + 1);
    std::size_t got = 0;
    if (int e = files.read(fd.get(), w.bytes.data(), size + 1, got)) {
        w.error = e;
        w.bytes.clear();
        return w;
    }
    // For a size of 10, 11 bytes are asked for: 11 means the file grew, fewer than 10 that it
    // shrank or the read came up short. Partial content is not handed out.
    if (got != size) {
        w.kind = WholeFile::Kind::changed;
        w.bytes.clear();
        return w;
    }
    w.bytes.resize(size);
    w.kind = WholeFile::Kind::read;
    return w;
}

int replaceFile(FolderFiles& files, int at, const std::string& name, const std::string& temporary,
                std::string_view bytes, mode_t mode) {
    Fd fd;
    if (int e = files.create(at, temporary, mode, fd)) {
        // A valid descriptor means the file was made and a later step failed. Otherwise the name
        // may belong to someone else's file, as with EEXIST, and is left alone.
        if (fd.valid()) files.unlink(at, temporary, 0);
        return e;
    }
    int e = files.write(fd.get(), bytes);
    // Synced before the rename; otherwise a crash could leave the final name on a file whose data
    // never reached the disk.
    if (!e) e = files.sync(fd.get());
    fd.reset();
    if (!e) e = files.rename(at, temporary, at, name, 0);
    // Up to here `name` still has its old content, so dropping the temporary file undoes the
    // attempt.
    if (e) {
        files.unlink(at, temporary, 0);
        return e;
    }
    files.sync(at);
    return 0;
}

} // namespace kestrove
