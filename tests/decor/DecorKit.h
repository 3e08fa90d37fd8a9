/*
 * Runs a real Decor in a throwaway home and lets a test stop, fail or race it at a chosen change.
 * The counting wrappers hand calls on to the real files, icon store and records, and send the
 * changing ones through one shared Mutations, so a single running number covers whatever is
 * wrapped. DecorKit owns these parts; fresh() builds a new Decor from what the kit holds at that
 * moment, so a test that swaps the store or the records calls it afterwards. The path and picture
 * helpers work out what to expect on disk.
 */
#pragma once
// What the folder-decoration tests share: a temporary home with a Desktop, the decoration over the real
// file calls (wrapped so that a test can count, fail or race the ones that change something), the KDE
// store, and small pictures in distinct colours for every style.
#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "decor/Decor.h"
#include "platform/files/DirectoryFileStore.h"
#include "platform/files/FolderFiles.h"
#include "platform/files/MemoryStore.h"
#include "platform/files/RecoveredFiles.h"

namespace kestrove {
// Must stay in the namespace of Report, where GoogleTest finds it by argument-dependent lookup; a
// failed comparison then shows the counts and not raw bytes.
inline void PrintTo(const Decor::Report& r, std::ostream* os) {
    *os << "{updated " << r.updated << ", matched " << r.matched << ", kept " << r.kept << ", failed "
        << r.failed << (r.denied ? ", denied" : "") << (r.noIconStore ? ", no icon store" : "") << "}";
}
} // namespace kestrove

namespace kestrove::testing {

namespace fs = std::filesystem;

// A missing file and an empty one both give an empty string, so a test that cares which it is asks
// exists() as well.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempDir {
    TempDir() {
        // mkdtemp overwrites the six X in place, so it needs a writable string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "kestrove-decor-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

// A tiny PNG in a colour of its own for each name.
inline std::string testPicture(const std::string& name) {
    // The first three bytes of the name's hash become red, green and blue. The same name gives the
    // same picture again, which picturePath relies on to work out where a picture is stored.
    const QByteArray h =
        QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha256);
    QImage image(4, 4, QImage::Format_RGB32);
    // char may be signed: without the casts a byte of 200 could reach QColor as -56, outside its
    // range of 0 to 255.
    image.fill(QColor(static_cast<unsigned char>(h[0]), static_cast<unsigned char>(h[1]),
                      static_cast<unsigned char>(h[2])));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

inline std::string sha(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toStdString();
}

inline std::string hex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

// One call that changes the file system, a store or the records.
struct Mutation {
    int n = 0;          // 1, 2, … in the order made
    std::string op;     // "write", "rename", "set", "flush", …
    int at = -1;        // the folder descriptor or file descriptor it works in, when known
    std::string path;   // the folder it works on, when known
    std::string name;   // the name it changes, when known
    unsigned flags = 0; // a rename's flags
};

inline Mutation mutation(std::string op, int at, std::string path, std::string name = {},
                         unsigned flags = 0) {
    Mutation m;
    m.op = std::move(op);
    m.at = at;
    m.path = std::move(path);
    m.name = std::move(name);
    m.flags = flags;
    return m;
}

// Counts every mutation of the wrapped seams and runs the hooks around it.
struct Mutations {
    std::atomic<int> count{0};
    std::function<void(const Mutation&)> before, after;
    // Answers an errno value to fail the call with instead of making it (0: made).
    std::function<int(const Mutation&)> fail;

    // The order is `before`, `fail`, the call, `after`. The number is given out first, so a call
    // that `fail` turns down uses one up as well: if `fail` answers 5, the caller gets 5, the call
    // isn't made and `after` stays silent. A call that is made and fails by itself still reaches
    // `after`.
    template <class F> int run(Mutation m, F call) {
        m.n = ++count;
        if (before) before(m);
        if (fail)
            if (int e = fail(m)) return e;
        int result = call();
        if (after) after(m);
        return result;
    }
};

// The path of a descriptor.
inline std::string pathOfFd(int fd) {
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    // Empty for a descriptor with no entry in /proc, such as -1 or AT_FDCWD. readlink adds no
    // closing zero, so the length below comes from its answer.
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Lookups and reads go straight to `inner_`, altered by a hook where one is set; calls that change
// something go through Mutations::run. sync is passed on without a number, as it alters neither
// names nor contents.
class CountingFiles final : public FolderFiles {
public:
    CountingFiles(std::shared_ptr<FolderFiles> inner, Mutations& m) : inner_(std::move(inner)), m_(m) {}

    std::optional<std::vector<MountEntry>> mountTable;
    // Changes a status as read (a fake mount root).
    std::function<void(FileStatus&)> statusHook;
    // Changes the count of a read (a file that grows).
    std::function<void(int fd, std::size_t& got)> readHook;
    // Fails a listing with an errno value (0: listed).
    std::function<int(int at)> listFail;

    int openPath(const std::string& p, Fd& out) override { return inner_->openPath(p, out); }
    int openFolder(int at, const std::string& n, Fd& out) override { return inner_->openFolder(at, n, out); }
    int openFolderFollowing(const std::string& p, Fd& out) override {
        return inner_->openFolderFollowing(p, out);
    }
    int openRead(int at, const std::string& n, Fd& out) override { return inner_->openRead(at, n, out); }
    int status(int at, const std::string& n, FileStatus& out) override {
        int e = inner_->status(at, n, out);
        if (!e && statusHook) statusHook(out);
        return e;
    }
    int read(int fd, char* b, std::size_t s, std::size_t& got) override {
        int e = inner_->read(fd, b, s, got);
        if (!e && readHook) readHook(fd, got);
        return e;
    }
    int list(int at, std::vector<std::string>& names) override {
        if (listFail)
            if (int e = listFail(at)) return e;
        return inner_->list(at, names);
    }
    int writable(int at) override { return inner_->writable(at); }
    std::vector<MountEntry> mounts() override { return mountTable ? *mountTable : inner_->mounts(); }

    int create(int at, const std::string& n, mode_t mode, Fd& out) override {
        return m_.run(mutation("create", at, pathOfFd(at), n),
                      [&] { return inner_->create(at, n, mode, out); });
    }
    int createUnnamed(int at, mode_t mode, Fd& out) override {
        return m_.run(mutation("createUnnamed", at, pathOfFd(at)),
                      [&] { return inner_->createUnnamed(at, mode, out); });
    }
    int write(int fd, std::string_view bytes) override {
        return m_.run(mutation("write", fd, parentOfFile(fd)), [&] { return inner_->write(fd, bytes); });
    }
    int sync(int fd) override { return inner_->sync(fd); }
    int link(int fd, int at, const std::string& n) override {
        return m_.run(mutation("link", at, pathOfFd(at), n), [&] { return inner_->link(fd, at, n); });
    }
    int rename(int fa, const std::string& f, int ta, const std::string& t, unsigned flags) override {
        return m_.run(mutation("rename", fa, pathOfFd(fa), f, flags),
                      [&] { return inner_->rename(fa, f, ta, t, flags); });
    }
    int unlink(int at, const std::string& n, int flags) override {
        return m_.run(mutation("unlink", at, pathOfFd(at), n), [&] { return inner_->unlink(at, n, flags); });
    }
    int makeFolder(int at, const std::string& n, mode_t mode) override {
        return m_.run(mutation("makeFolder", at, pathOfFd(at)),
                      [&] { return inner_->makeFolder(at, n, mode); });
    }
    int setTimes(int fd, const timespec& a, const timespec& mtime) override {
        return m_.run(mutation("setTimes", fd, pathOfFd(fd)), [&] { return inner_->setTimes(fd, a, mtime); });
    }

private:
    // write is given a file, while a mutation's path is a folder: /d/A/.directory becomes /d/A.
    // Linux shows an unnamed file as something like "/d/A/#12 (deleted)", which gives /d/A too.
    static std::string parentOfFile(int fd) {
        std::string p = pathOfFd(fd);
        auto slash = p.find_last_of('/');
        return slash == std::string::npos ? p : p.substr(0, slash);
    }
    std::shared_ptr<FolderFiles> inner_;
    // Held by reference, so the Mutations must outlive this object; DecorKit declares its own
    // before `files`.
    Mutations& m_;
};

class CountingIconStore final : public IconStore {
public:
    CountingIconStore(std::shared_ptr<IconStore> inner, Mutations& m) : inner_(std::move(inner)), m_(m) {}
    std::string name() const override { return inner_->name(); }
    IconRecord read(const StoreFolder& f) override { return inner_->read(f); }
    std::string referenceFor(const std::string& p) const override { return inner_->referenceFor(p); }
    StoreWrite set(const StoreFolder& f, const std::optional<std::string>& expected,
                   const std::string& reference) override {
        StoreWrite out;
        // run deals in int and the store in StoreWrite, so the answer leaves through `out` and
        // run's is dropped. If `fail` turns the call down, `out` stays as it was made. Over the
        // KDE store this call encloses counted file changes: set may be number 5 and its file
        // calls 6 to 8, and `after` for 5 comes last.
        m_.run(mutation("set", f.fd, f.path), [&] {
            out = inner_->set(f, expected, reference);
            return 0;
        });
        return out;
    }
    StoreWrite remove(const StoreFolder& f, const std::string& expected) override {
        StoreWrite out;
        m_.run(mutation("remove", f.fd, f.path), [&] {
            out = inner_->remove(f, expected);
            return 0;
        });
        return out;
    }
    void tidy(const StoreFolder& f) override { inner_->tidy(f); }
    void noteChanged(const StoreFolder& f, bool withRecord) override { inner_->noteChanged(f, withRecord); }

private:
    std::shared_ptr<IconStore> inner_;
    Mutations& m_;
};

class CountingRecords final : public KeyValueStore {
public:
    CountingRecords(std::shared_ptr<KeyValueStore> inner, Mutations& m) : inner_(std::move(inner)), m_(m) {}
    void registerDefaults(const Defaults& d) override { inner_->registerDefaults(d); }
    std::optional<StoreValue> object(const std::string& k) const override { return inner_->object(k); }
    bool contains(const std::string& k) const override { return inner_->contains(k); }
    bool set(const std::string& k, StoreValue v) override { return inner_->set(k, std::move(v)); }
    void remove(const std::string& k) override { inner_->remove(k); }
    std::vector<std::string> keys(const std::string& p) const override { return inner_->keys(p); }
    // The one counted call here: set and remove pass through without a number. A flush has no
    // folder, hence -1 and the empty path, and `ok` stays false if `fail` stops it.
    bool flush() override {
        bool ok = false;
        m_.run(mutation("flush", -1, std::string()), [&] {
            ok = inner_->flush();
            return 0;
        });
        return ok;
    }

private:
    std::shared_ptr<KeyValueStore> inner_;
    Mutations& m_;
};

// A home with a Desktop, and the decoration over it with the KDE store.
struct DecorKit {
    DecorKit() {
        home = temp.path + "/home";
        desktop = home + "/Desktop";
        data = home + "/.local/share/kestrove";
        fs::create_directories(desktop);
        files = std::make_shared<CountingFiles>(std::make_shared<PosixFolderFiles>(), mutations);
        // The lambda holds `this` and reads `clock` at each call, so a test can move the time on
        // without fresh(). The kit can't be copied, since TempDir can't, so `this` stays valid.
        recovered = std::make_unique<RecoveredFiles>(*files, data + "/recovered", [this] { return clock; });
        kde = std::make_shared<DirectoryFileStore>(
            *files, *recovered, data + "/folder-icons",
            [this](const std::vector<std::string>& paths) { notes.push_back(paths); }, 7);
        records = std::make_shared<MemoryStore>();
        store = kde;
        fresh();
    }

    // A new decoration over the same files, as a new process would start.
    Decor& fresh() {
        Decor::Services s;
        s.files = files;
        s.store = store;
        s.records = records;
        s.dataFolder = data;
        s.home = home;
        // Asked at call time: a test can change hasDesktop, or missingArtwork below, while a
        // decoration is in use.
        s.desktop = [this]() -> std::optional<std::string> {
            if (!hasDesktop) return std::nullopt;
            return desktop;
        };
        s.artwork = [this](const std::string& name) -> std::optional<std::string> {
            if (missingArtwork.count(name)) return std::nullopt;
            return testPicture(name);
        };
        s.pause = [this](double seconds) { paused += seconds; };
        s.now = [this] { return clock; };
        s.seed = seed;
        // The old decoration is destroyed here, and a reference from an earlier fresh() dies with
        // it. Values copied above, such as the seed, take effect with this new one.
        decor = std::make_unique<Decor>(std::move(s));
        return *decor;
    }

    std::string folder(const std::string& name) {
        std::string p = desktop + "/" + name;
        fs::create_directories(p);
        return p;
    }
    // The identity key of the folder `path`, whatever its icon.
    std::string keyOf(const std::string& path) {
        // inspect throws for folders whose icon it won't handle, so the volume part comes from the
        // temporary folder itself, which has no icon and lies on the same file system.
        const std::string desk = decor->inspect(temp.path, false, std::nullopt).key;
        // "Decor.folder." is 13 characters long, so the volume runs from there to the next dot:
        // "Decor.folder.V.7.9" gives "V".
        const std::string volume = desk.substr(13, desk.find('.', 13) - 13);
        FileStatus st;
        PosixFolderFiles().status(AT_FDCWD, path, st);
        return "Decor.folder." + volume + "." + std::to_string(st.inode) + "." + std::to_string(st.birth);
    }
    std::string directoryFile(const std::string& folderPath) { return folderPath + "/.directory"; }
    // Our picture of a style, as placed.
    std::string picturePath(int style) {
        // A picture is filed under the SHA-256 of its bytes, 64 hex digits and .png, so its path
        // can be worked out before the file exists.
        return data + "/folder-icons/" + hex(sha(testPicture(Decor::artworkName(style)))) + ".png";
    }
    std::string ourIcon(int style) { return "[Desktop Entry]\nIcon=" + picturePath(style) + "\n"; }
    // The style a folder's icon shows: the style whose picture it names, -1 for none of ours, -2 for no icon.
    int styleOn(const std::string& folderPath) {
        // A missing file is parsed as empty text, so it ends as -2 like a file that names no icon.
        const std::string text = exists(directoryFile(folderPath)) ? readText(directoryFile(folderPath)) : "";
        DirectoryFileStore::Parsed p = DirectoryFileStore::parse(text);
        if (p.kind != DirectoryFileStore::Parsed::Kind::icon) return -2;
        for (int style : Decor::styles())
            if (p.icon == picturePath(style)) return style;
        return -1;
    }
    // Puts style `style`'s picture on a folder by hand, with no record of it.
    void themeByHand(const std::string& folderPath, int style) {
        fs::create_directories(data + "/folder-icons");
        writeText(picturePath(style), testPicture(Decor::artworkName(style)));
        writeText(directoryFile(folderPath), ourIcon(style));
    }
    bool stageLeft(const std::string& folderPath) {
        for (const auto& e : fs::directory_iterator(folderPath))
            if (DirectoryFileStore::isStageName(e.path().filename().string())) return true;
        return false;
    }
    std::size_t recoveredCount() {
        // Iterating a folder that isn't there would throw, and this one may not have been made
        // yet.
        if (!exists(data + "/recovered")) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(data + "/recovered"), {}));
    }

    // Members are destroyed in reverse order: `decor` goes first, then the stores and files it
    // uses, and `temp` last, so the home is removed when nothing works in it any more. Keep
    // `mutations` ahead of `files`, and `files` ahead of `recovered` and `kde`, which are built on
    // them.
    TempDir temp;
    std::string home, desktop, data;
    Mutations mutations;
    std::shared_ptr<CountingFiles> files;
    std::unique_ptr<RecoveredFiles> recovered;
    std::shared_ptr<DirectoryFileStore> kde;
    std::shared_ptr<IconStore> store;
    std::shared_ptr<KeyValueStore> records;
    // One entry for each notice of the kit's own KDE store, with the paths it named.
    std::vector<std::vector<std::string>> notes;
    std::set<std::string> missingArtwork;
    bool hasDesktop = true;
    double paused = 0;
    std::int64_t clock = 1766140000;
    std::uint64_t seed = 42;
    std::unique_ptr<Decor> decor;
};

} // namespace kestrove::testing
