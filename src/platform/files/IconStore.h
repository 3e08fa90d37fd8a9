#pragma once
// Where a file manager keeps a folder's custom icon: a record that names the picture it shows. Every write
// first checks that the record is still what the caller expects, and never loses a record it displaces:
// what another program wrote in between stays on the folder or is kept in the recovered folder.
#include <optional>
#include <string>

namespace kestrove {

// A folder as a store works on it: a descriptor opened without following links, and its canonical path.
struct StoreFolder {
    int fd = -1;
    std::string path;
};

// A folder's icon record as read.
struct IconRecord {
    enum class Kind {
        none,    // the standard folder icon
        icon,    // a custom icon: `reference` names `picture`
        foreign, // a decoration that cannot be verified
        failed,  // reading failed: `error` (errno, or a GIO code with `gio`), `message`
    };
    Kind kind = Kind::none;
    std::string reference;              // as stored
    std::optional<std::string> picture; // the picture file: an absolute path, or "./…" against the folder
    int error = 0;
    bool gio = false;
    std::string message;
};

// The outcome of a write.
struct StoreWrite {
    enum class Kind {
        done,
        changed, // the record was not the expected one, or changed during the write: this write is undone
        failed,  // `error` (errno, or a GIO code with `gio`)
    };
    Kind kind = Kind::failed;
    int error = 0;
    bool gio = false;

    static StoreWrite ok() { return {Kind::done, 0, false}; }
    static StoreWrite moved() { return {Kind::changed, 0, false}; }
    static StoreWrite failure(int e, bool gio = false) { return {Kind::failed, e, gio}; }
};

class IconStore {
public:
    virtual ~IconStore() = default;

    // "kde" or "gio": recorded with every manifest entry.
    virtual std::string name() const = 0;
    virtual IconRecord read(const StoreFolder& folder) = 0;
    // The reference that names the picture at the absolute path `picture`.
    virtual std::string referenceFor(const std::string& picture) const = 0;
    // Puts `reference` on a folder whose record is `expected` (none: the standard icon).
    virtual StoreWrite set(const StoreFolder& folder, const std::optional<std::string>& expected,
                           const std::string& reference) = 0;
    // Removes the record when it is still `expected`.
    virtual StoreWrite remove(const StoreFolder& folder, const std::string& expected) = 0;
    // Resolves what an interrupted write left in the folder.
    virtual void tidy(const StoreFolder& folder) { (void)folder; }
    // Tells file managers that the folder and its record changed (`withRecord` false: only the folder).
    virtual void noteChanged(const StoreFolder& folder, bool withRecord) {
        (void)folder;
        (void)withRecord;
    }
};

} // namespace kestrove
