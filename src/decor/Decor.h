#pragma once
// The Desktop folder icons: the restore manifest (every folder whose icon we changed, on disk before any icon
// changes), the inspection that tells a standard folder, one of ours and the user's own apart, and the
// writes that set, exchange and remove icons and keep the manifest and the ownership records in step.
//
// One object holds what the spec calls the process-wide state of the decoration. Every call runs on the
// folder keeper's queue, one at a time; none is safe to call from two threads at once.
//
// Linux. A folder's icon record lives in the icon store (`.directory` on KDE, GIO metadata elsewhere); the
// pictures we set are the bundle's PNG bytes, stored once in <data>/folder-icons/<sha256>.png. Every write
// goes through one folder descriptor opened without following links; the folder's times are kept around it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Seeded.h"
#include "platform/files/FolderFiles.h"
#include "platform/files/IconStore.h"
#include "platform/files/KeyValueStore.h"

namespace kestrove {

class Decor {
public:
    // The icon store of this desktop, or none and why.
    struct StoreChoice {
        std::shared_ptr<IconStore> store;
        std::string reason; // without a store: why the desktop has none, for the log
    };
    // What the decoration reaches. Only `files` is required; without a store every job changes nothing.
    struct Services {
        std::shared_ptr<FolderFiles> files;
        std::shared_ptr<IconStore> store;
        // Chooses the store on first need, once, when `store` is not given (the program probes the desktop).
        std::function<StoreChoice()> chooseStore;
        std::shared_ptr<KeyValueStore> records; // the ownership records ("Decor.folder." keys)
        std::string dataFolder;                 // $XDG_DATA_HOME/kestrove
        // The Desktop's canonical path; none when there is no Desktop.
        std::function<std::optional<std::string>()> desktop;
        // The home folder's canonical path, where a folder moved off the Desktop is looked for; empty:
        // nowhere.
        std::string home;
        // The bytes of the bundle picture `name` ("folder-0", "pack-1-2"); none when it is missing.
        std::function<std::optional<std::string>(const std::string& name)> artwork;
        std::function<void(double seconds)> pause; // the confirmation's wait (none: a real sleep)
        std::function<std::int64_t()> now;         // seconds since 1970 (none: the system clock)
        std::uint64_t seed = 0;                    // for the random parts of file names
    };

    explicit Decor(Services services);
    ~Decor();
    Decor(const Decor&) = delete;
    Decor& operator=(const Decor&) = delete;

    // ---- Basics and the restore manifest.

    // A folder's access and modification times, in seconds and nanoseconds.
    struct FolderTimes {
        std::int64_t accessed = 0, accessedNanos = 0, modified = 0, modifiedNanos = 0;
        friend bool operator==(const FolderTimes&, const FolderTimes&) = default;
    };
    // One Desktop folder the decoration changed.
    struct TrackedFolder {
        std::string key;
        std::string path;
        std::string digest; // bytes
        int style = 0;
        std::optional<std::string> bookmarkData; // never made here; kept when read
        bool pending = false;
        std::string store; // the icon store that holds the icon: "kde" or "gio"
        // The folder's times before a write that is under way; put back once the entry is settled, so that
        // a kill in the middle of the write does not leave them changed.
        std::optional<FolderTimes> times = std::nullopt;
        friend bool operator==(const TrackedFolder&, const TrackedFolder&) = default;
    };
    struct Manifest {
        int version = 1;
        std::vector<TrackedFolder> folders;
        friend bool operator==(const Manifest&, const Manifest&) = default;
    };

    // An error of ours with a message for the user.
    struct Problem : std::runtime_error {
        explicit Problem(const std::string& message) : std::runtime_error(message) {}
        std::string message() const { return what(); }
    };
    static constexpr const char* unreadableManifest =
        "Kestrove couldn’t read the folder restore list. Check its permissions and reopen Kestrove.";

    // A system error: an errno value or a GIO code, or one of ours, with what caused it.
    struct Error {
        enum class Domain { posix, gio, problem };
        Domain domain = Domain::posix;
        int code = 0;
        std::string message;
        std::shared_ptr<const Error> underlying;

        static Error posix(int code);
        static Error gio(int code, std::string message);
        static Error problem(std::string message);
        std::string description() const;
    };
    // A failed step of a save: its error.
    struct Failure : std::runtime_error {
        explicit Failure(Error e) : std::runtime_error(e.description()), error(std::move(e)) {}
        Error error;
    };

    struct Resolution {
        enum class Kind { present, keep, gone };
        Kind kind = Kind::keep;
        std::string path; // present: where the folder is
    };

    // Every style, in order: 0 to 5, then 100 to 119.
    static const std::vector<int>& styles();
    static constexpr const char* manifestName = "decor-manifest.json";
    // The folder of the data folder that holds the pictures we set.
    static constexpr const char* picturesFolder = "folder-icons";
    // The ownership records' keys, and the entries' keys, begin so.
    static constexpr const char* recordPrefix = "Decor.folder.";
    static constexpr std::uint64_t maxManifestSize = 64u << 20;

    std::string manifestPath() const;
    // Reads the file; a damaged one is moved aside. Throws `Failure` when it cannot be read.
    Manifest readManifest();
    // A copy of the cached manifest, or the file read, checked and repaired once. Never fails: an unreadable
    // file gives an empty manifest and sets `manifestUnreadable`.
    Manifest loadManifest();
    // Writes the manifest (temporary file, sync, rename, folder sync). `preparing`: ahead of icon changes,
    // cached only once on disk; otherwise a commit, cached at once and marked until written. Throws.
    void saveManifest(const Manifest& manifest, bool preparing);
    // Finds a recorded folder again; may update its path.
    Resolution resolveEntry(TrackedFolder& entry);

    bool manifestUnreadable() const { return manifestUnreadable_; }
    bool manifestNeedsSave() const { return manifestNeedsSave_; }
    // The store's name, empty without one.
    std::string storeName() const;
    // The icon store (chosen on first need); none on a desktop without one.
    IconStore* store() const;
    // The icon store, or none — said in the log once, with the reason.
    IconStore* storeOrSayWhy();
    // The Desktop's path, or none — said in the log once.
    std::optional<std::string> desktopOrSayWhy();

    // The outcome of a folder job.
    struct Report {
        int updated = 0;          // icons set or replaced (a restore: removed)
        int matched = 0;          // folders that already showed the pack's icon
        int kept = 0;             // folders with an icon or decoration of the user's own
        int failed = 0;           // folders or steps that went wrong
        bool denied = false;      // listing the Desktop was refused
        bool noIconStore = false; // the desktop shows no folder icons a program can set: nothing was tried
        friend bool operator==(const Report&, const Report&) = default;
    };

    // ---- The jobs.

    // The styles of a folder-icon pack: 5 the six folder pictures, 0 to 4 that pack's four pictures; any
    // other number styles that have no pictures (the job then fails).
    static std::vector<int> pack(int number);
    // The file manager's order of `names` as indices: numbers by value, case ignored, equal names in the
    // order given.
    static std::vector<std::size_t> finderOrder(const std::vector<std::string>& names);
    // Themes every plain folder on the Desktop with the pack's pictures, spread evenly, recording each change
    // before it is made. Never throws.
    Report decorate(int pack, bool refreshMatched, const std::function<bool()>& cancelled);
    // Puts back every icon of the manifest and sweeps the Desktop for stray icons of ours. Never throws.
    Report restoreFolders(const std::function<bool()>& cancelled);
    static constexpr std::uint64_t maxHiddenList = 64u << 10;
    // How far under the home a folder moved off the Desktop is looked for: levels, and seconds per job.
    static constexpr int searchDepth = 4;
    static constexpr double searchSeconds = 2;

    // ---- Folder inspection.

    struct FolderState {
        std::string key;
        std::optional<std::string> digest;    // absent: the standard icon
        std::optional<std::string> art;       // the picture's SHA-256; absent without one
        std::optional<std::string> reference; // the icon record as stored (with a digest)
        bool ourPicture = false; // the icon names a picture in our folder-icons/, whether or not it is there
        friend bool operator==(const FolderState&, const FolderState&) = default;
    };

    struct InspectError : std::runtime_error {
        enum class Kind { unsupported, io, foreignIcon };
        InspectError(Kind kind, std::string message, bool retry, std::optional<Error> error);
        static InspectError unsupported(std::string message, bool retry = false);
        static InspectError io(Error error);
        static InspectError foreign();
        std::string errorDescription() const { return what(); }

        Kind kind;
        bool retry = false;
        std::optional<Error> error; // io
    };
    static constexpr const char* goneFolder = "This folder no longer exists.";
    static constexpr const char* unsupportedFolder =
        "Select a writable folder. Disks, apps, packages and shortcuts aren’t supported.";
    static constexpr const char* needsWriteAccess = "Kestrove needs write access to this folder.";
    static constexpr const char* foreignDecoration =
        "This folder has a custom icon or Finder decoration that "
        "Kestrove can’t verify. Choose a folder with a standard "
        "icon.";
    static constexpr const char* iconChanged = "The icon changed while Kestrove was checking it.";
    static constexpr std::uint64_t maxPictureSize = 16u << 20;

    // `desktop`: the item comes from a Desktop listing (dot names are refused). `expectedKey`: the folder
    // must have that key. Throws InspectError.
    FolderState inspect(const std::string& path, bool desktop, const std::optional<std::string>& expectedKey);
    // One part of an icon record: the picture `name` (absolute, or against the folder `at`), read in one read
    // of exactly its size; none when it is not there or not a regular file. Throws InspectError.
    std::optional<std::string> attribute(const std::string& name, int at);
    // The art digest of a picture's bytes; none for no bytes.
    static std::optional<std::string> iconData(const std::string& picture);
    // The icon digest of a record.
    static std::string iconDigest(const std::string& store, const std::string& reference,
                                  const std::optional<std::string>& art);
    static bool isMissing(const Error& error);
    static bool permissionDenied(const Error& error);

    // A style's bundle picture: its PNG bytes (they decode) and their SHA-256.
    struct Artwork {
        std::string bytes;
        std::string art;
    };
    std::optional<Artwork> artwork(int style);
    static std::string artworkName(int style);
    std::optional<std::string> expectedArt(int style, unsigned options);
    bool matchesArtwork(const std::string& art, int style);
    const std::map<int, std::map<unsigned, std::string>>& knownArt() const { return knownArt_; }

    // ---- Icon replacement and release.

    struct FolderChange {
        std::string url; // the folder's path
        Artwork image;
        FolderState original;
        std::optional<TrackedFolder> previous;
        TrackedFolder pending;
    };
    enum class IconResult { applied, released, unconfirmed };

    bool owns(const FolderState& state, const Manifest& manifest) const;
    void track(const TrackedFolder& entry, Manifest& manifest) const;
    void release(const FolderChange& change, Manifest& manifest) const;
    IconResult applyIcon(const FolderChange& change, Manifest& manifest);
    bool replaceIcon(const FolderChange& change);
    // Removes the custom icon when the folder still shows `expected`.
    bool removeIcon(const std::string& url, const FolderState& expected);
    FolderState reclaim(const FolderState& state, const std::string& url, const Manifest& manifest,
                        const std::function<bool()>& cancelled);
    void flushDesktopChange();
    bool desktopChanged() const { return desktopChanged_; }

    // Resolves what an interrupted write left in the folder `path` (store stage files).
    void tidy(const std::string& path);

    // The ownership record under `key`: the digest bytes, when there is one.
    std::optional<std::string> record(const std::string& key) const;

private:
    struct Folder; // an open folder: its descriptors and path
    std::optional<Folder> open(const std::string& path, int& error);
    FolderState inspectOpen(const Folder& folder, bool desktop,
                            const std::optional<std::string>& expectedKey);
    std::string volumePart(const FileStatus& status);
    // Where a folder with the identity suffix `id` is under the home; none when not found within the bounds.
    std::optional<std::string> searchHome(const std::string& id);
    std::optional<FolderTimes> timesOf(const std::string& path);
    void putTimesBack(const std::string& path, const FolderTimes& times);
    // Deletes our pictures once no entry is left to need them.
    void prunePictures();
    const std::vector<MountEntry>& mounts();
    bool validEntry(const TrackedFolder& entry) const;
    void writeRecord(const std::string& key, const std::string& digest);
    void removeRecord(const std::string& key);
    std::optional<std::string> placePicture(const Artwork& image);
    StoreWrite writeKeepingTimes(const Folder& folder, const std::function<StoreWrite()>& write);
    void note(const Folder& folder);
    bool replaceIconIn(const Folder& folder, const FolderChange& change);
    std::string randomHex(int digits);
    // The Desktop's visible names (no dot names, none listed in its .hidden), or the error of the listing.
    std::optional<std::vector<std::string>> listDesktop(const std::string& desktop, Error& error);
    std::int64_t now() const;

    mutable Services services_; // the store is chosen lazily
    std::optional<Manifest> cachedManifest_;
    bool manifestUnreadable_ = false;
    bool manifestNeedsSave_ = false;
    std::map<int, std::map<unsigned, std::string>> knownArt_;
    bool desktopChanged_ = false;
    mutable bool storeChosen_ = false;
    mutable std::string noStoreReason_;
    bool noStoreLogged_ = false, noDesktopLogged_ = false;
    // The home's folders by identity suffix, read once per job.
    std::optional<std::map<std::string, std::string>> homeFolders_;
    std::optional<std::vector<MountEntry>> mounts_;
    std::chrono::steady_clock::time_point mountsRead_;
    Seeded random_;
};

} // namespace kestrove
