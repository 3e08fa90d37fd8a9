#pragma once
// The file-system calls of the folder decoration, as a seam. The program's go to the kernel; tests wrap
// them to count, interrupt or race the calls that change something. Every call answers 0 or an errno value.
// Names are single path components unless a call says otherwise; `at` is a folder descriptor.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kestrove {

// An owned file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

private:
    int fd_ = -1;
};

// An item's status, taken without following a final symbolic link.
struct FileStatus {
    mode_t mode = 0;
    std::uint64_t links = 0;
    std::uint64_t inode = 0;
    std::int64_t birth = 0; // whole seconds; 0 when the file system keeps none
    std::uint64_t mountID = 0;
    bool mountRoot = false;
    std::uint64_t size = 0;
    std::uint32_t devMajor = 0, devMinor = 0;
    timespec accessed{}, modified{};
};

// One mounted file system.
struct MountEntry {
    std::uint64_t id = 0;
    std::string point;       // where it is mounted
    std::uint32_t major = 0; // its device
    std::uint32_t minor = 0;
    std::string uuid; // the file system's UUID; empty when it has none
};

class FolderFiles {
public:
    virtual ~FolderFiles() = default;

    // Reading.
    // An O_PATH descriptor of the absolute `path`, reached without following any symbolic link (a final link
    // is opened itself).
    virtual int openPath(const std::string& path, Fd& out) = 0;
    // A readable descriptor of the folder `name` under `at` ("." for `at` itself), not following a link.
    virtual int openFolder(int at, const std::string& name, Fd& out) = 0;
    // A folder by an absolute path that may follow links (the program's own data folder).
    virtual int openFolderFollowing(const std::string& path, Fd& out) = 0;
    // A file opened for reading: O_NOFOLLOW | O_NONBLOCK. `name` may be a relative or absolute path.
    virtual int openRead(int at, const std::string& name, Fd& out) = 0;
    // Status of `name` under `at`, or of `at` itself for an empty name.
    virtual int status(int at, const std::string& name, FileStatus& out) = 0;
    // One read into `buffer`.
    virtual int read(int fd, char* buffer, std::size_t size, std::size_t& got) = 0;
    // The names in the folder `at`, without "." and "..".
    virtual int list(int at, std::vector<std::string>& names) = 0;
    // 0 when the user may write the folder `at`.
    virtual int writable(int at) = 0;
    // The mounted file systems.
    virtual std::vector<MountEntry> mounts() = 0;

    // Changing.
    // A new file `name` (O_CREAT | O_EXCL | O_NOFOLLOW), open for writing.
    virtual int create(int at, const std::string& name, mode_t mode, Fd& out) = 0;
    // An unnamed file in the folder `at` (O_TMPFILE), open for writing; EOPNOTSUPP or EISDIR where refused.
    virtual int createUnnamed(int at, mode_t mode, Fd& out) = 0;
    // Writes all of `bytes`.
    virtual int write(int fd, std::string_view bytes) = 0;
    virtual int sync(int fd) = 0;
    // Gives the unnamed file `fd` the name `name` under `at`; EEXIST when the name is taken.
    virtual int link(int fd, int at, const std::string& name) = 0;
    // renameat2 with its flags (RENAME_NOREPLACE, RENAME_EXCHANGE).
    virtual int rename(int fromAt, const std::string& from, int toAt, const std::string& to,
                       unsigned flags) = 0;
    virtual int unlink(int at, const std::string& name, int flags) = 0;
    virtual int makeFolder(int at, const std::string& name, mode_t mode) = 0;
    // Sets the access and modification times of `fd`.
    virtual int setTimes(int fd, const timespec& accessed, const timespec& modified) = 0;
};

// The kernel's calls.
class PosixFolderFiles final : public FolderFiles {
public:
    int openPath(const std::string& path, Fd& out) override;
    int openFolder(int at, const std::string& name, Fd& out) override;
    int openFolderFollowing(const std::string& path, Fd& out) override;
    int openRead(int at, const std::string& name, Fd& out) override;
    int status(int at, const std::string& name, FileStatus& out) override;
    int read(int fd, char* buffer, std::size_t size, std::size_t& got) override;
    int list(int at, std::vector<std::string>& names) override;
    int writable(int at) override;
    std::vector<MountEntry> mounts() override;
    int create(int at, const std::string& name, mode_t mode, Fd& out) override;
    int createUnnamed(int at, mode_t mode, Fd& out) override;
    int write(int fd, std::string_view bytes) override;
    int sync(int fd) override;
    int link(int fd, int at, const std::string& name) override;
    int rename(int fromAt, const std::string& from, int toAt, const std::string& to, unsigned flags) override;
    int unlink(int at, const std::string& name, int flags) override;
    int makeFolder(int at, const std::string& name, mode_t mode) override;
    int setTimes(int fd, const timespec& accessed, const timespec& modified) override;

    // The mount table text (/proc/self/mountinfo) with the UUIDs of /dev/disk/by-uuid; public for tests.
    static std::vector<MountEntry> parseMounts(std::string_view mountinfo,
                                               const std::vector<std::pair<std::string, dev_t>>& uuids);
};

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool validUtf8(std::string_view text);
// Whether `path` is absolute UTF-8 with no NUL, no empty, "." or ".." component and no final slash.
bool normalisedPath(std::string_view path);

// What reading a whole file gives.
struct WholeFile {
    enum class Kind {
        read,     // `bytes` holds it
        absent,   // ENOENT
        tooLarge, // over the limit
        changed,  // one read of its size gave another count
        failed,   // `error` holds the errno
    };
    Kind kind = Kind::failed;
    std::string bytes;
    int error = 0;
    FileStatus status; // of the open file, when it was opened
};

// Reads `name` under `at` in one read of exactly its size. A file that is not regular reads as failed
// with EINVAL (a FIFO or device is never waited on).
WholeFile readWhole(FolderFiles& files, int at, const std::string& name, std::uint64_t limit);

// Writes `bytes` to `name` under `at` through a temporary file beside it: written, synced, renamed over,
// and the folder synced. Answers 0 or the errno of the step that failed (the temporary file then goes).
// `temporary` is the temporary file's name.
int replaceFile(FolderFiles& files, int at, const std::string& name, const std::string& temporary,
                std::string_view bytes, mode_t mode);

} // namespace kestrove
