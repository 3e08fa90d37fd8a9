/*
 * Moves a displaced file into a fresh folder of its own and leaves a note beside it. keep() opens
 * or makes the recovered folder, claims an unused slot in it, then renames the file into the slot,
 * or copies it when the rename would cross file systems. A failure up to that point is logged and
 * answers none; trouble with the note afterwards does not change the answer.
 */
#include "platform/files/RecoveredFiles.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/Log.h"

namespace kestrove {
namespace {

std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string utc(std::int64_t seconds, const char* format) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

} // namespace

// Answers 0 or an errno value. The folder itself is tried first, and only ENOENT leads to the
// parent: for /a/b/c with just /a present, the calls go down to /a, then make b and c on the way
// back.
int openOrMakeFolders(FolderFiles& files, const std::string& path, mode_t mode, Fd& out) {
    int e = files.openFolderFollowing(path, out);
    if (e != ENOENT || path.size() < 2 || path[0] != '/') return e;
    const std::string parent = parentOf(path);
    Fd up;
    if (int p = openOrMakeFolders(files, parent, mode, up)) return p;
    e = files.makeFolder(up.get(), lastComponent(path), mode);
    // EEXIST means that someone else made the folder since the first try; the open below decides
    // whether it can be used.
    if (e && e != EEXIST) return e;
    return files.openFolderFollowing(path, out);
}

RecoveredFiles::RecoveredFiles(FolderFiles& files, std::string folder, std::function<std::int64_t()> now)
    : files_(files), folder_(std::move(folder)), now_(std::move(now)) {}

std::optional<std::string> RecoveredFiles::keep(int at, const std::string& name, const std::string& origin,
                                                const std::string& fileName, const std::string& reason) {
    auto fail = [&](int e) -> std::optional<std::string> {
        logLine(formatMessage("Couldn't keep a displaced copy of %@ (" + std::string(std::strerror(e)) +
                                  "); it stays where it is.",
                              origin));
        return std::nullopt;
    };
    Fd recovered;
    if (int e = openOrMakeFolders(files_, folder_, 0700, recovered)) return fail(e);
    // Read once, so that the slot's name and the note carry the same time.
    const std::int64_t now = now_ ? now_() : std::time(nullptr);
    const std::string base = utc(now, "%Y%m%dT%H%M%SZ") + "-" + lastComponent(parentOf(origin));
    std::string slot;
    // Making the folder is both the test and the claim, so two files kept in the same second can't
    // share a slot: the second gets the suffix "-2".
    for (int n = 1; n < 1000 && slot.empty(); ++n) {
        std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        int e = files_.makeFolder(recovered.get(), candidate, 0700);
        if (e == 0)
            slot = candidate;
        else if (e != EEXIST)
            return fail(e);
    }
    if (slot.empty()) return fail(EEXIST);
    Fd into;
    if (int e = files_.openFolder(recovered.get(), slot, into)) return fail(e);

    // RENAME_NOREPLACE makes the move fail rather than overwrite a file of that name.
    int e = files_.rename(at, name, into.get(), fileName, RENAME_NOREPLACE);
    if (e == EXDEV) {
        // Another file system: a copy first, then the original goes.
        WholeFile w = readWhole(files_, at, name, std::uint64_t(1) << 32);
        if (w.kind != WholeFile::Kind::read) return fail(w.error ? w.error : EIO);
        Fd copy;
        e = files_.create(into.get(), fileName, 0600, copy);
        if (!e) e = files_.write(copy.get(), w.bytes);
        if (!e) e = files_.sync(copy.get());
        // The original is still untouched here, so a partial copy can be dropped without loss. It
        // is unlinked only once the copy has been written and synced.
        if (e) {
            copy.reset();
            files_.unlink(into.get(), fileName, 0);
            return fail(e);
        }
        files_.unlink(at, name, 0);
    } else if (e) {
        return fail(e);
    }
    const std::string text =
        "path: " + origin + "\ntime: " + utc(now, "%Y-%m-%dT%H:%M:%SZ") + "\nreason: " + reason + "\n";
    Fd note;
    if (files_.create(into.get(), "origin.txt", 0600, note) == 0) {
        files_.write(note.get(), text);
        files_.sync(note.get());
    }
    // The new names belong to the folder, not to the files, so it is synced as well.
    files_.sync(into.get());
    const std::string kept = folder_ + "/" + slot + "/" + fileName;
    logLine(formatMessage("Kept a displaced copy of %@ as " + kept + " (" + reason + ").", origin));
    return kept;
}

} // namespace kestrove
