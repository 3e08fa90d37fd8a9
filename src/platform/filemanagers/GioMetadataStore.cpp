/*
 * Reads, writes and clears a folder's icon attribute through GIO, with small owners that free the
 * GLib objects on each return path. set() and remove() share one order: read and compare with what
 * the caller expects, check that the path still leads to the opened folder, change the attribute,
 * then read again. A mismatch before or after the change is reported as moved, a GIO error as a
 * failure with its code.
 */
#include "platform/filemanagers/GioMetadataStore.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace kestrove {
namespace {

constexpr const char* customIcon = "metadata::custom-icon";
constexpr const char* customIconName = "metadata::custom-icon-name";

// Owns one GFile reference. Creating it does no I/O, so a missing path shows up only in the later
// query.
struct File {
    explicit File(const std::string& path) : file(g_file_new_for_path(path.c_str())) {}
    ~File() { g_object_unref(file); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    GFile* file;
};

struct Error {
    ~Error() {
        if (error) g_error_free(error);
    }
    GError* error = nullptr;
    // Codes of other error domains use the same small numbers with other meanings, so they are all
    // given as the general failure.
    int code() const { return error && error->domain == G_IO_ERROR ? error->code : G_IO_ERROR_FAILED; }
};

// The path still names the folder of the descriptor (metadata is kept by path).
bool sameFolder(const StoreFolder& folder) {
    // Device and inode together identify a folder. lstat does not follow a link, so a symlink put
    // in the folder's place does not match the descriptor.
    struct stat byPath {
    }, byFd{};
    return ::lstat(folder.path.c_str(), &byPath) == 0 && ::fstat(folder.fd, &byFd) == 0 &&
           byPath.st_dev == byFd.st_dev && byPath.st_ino == byFd.st_ino;
}

} // namespace

bool GioMetadataStore::available(const std::string& path) {
    File f(path);
    Error e;
    GFileAttributeInfoList* list = g_file_query_writable_namespaces(f.file, nullptr, &e.error);
    // A failed query counts as no metadata support; the error itself is dropped.
    if (!list) return false;
    bool found = g_file_attribute_info_list_lookup(list, "metadata") != nullptr;
    g_file_attribute_info_list_unref(list);
    return found;
}

// Sorts the folder into failed, foreign or icon; with neither attribute set, the record stays as
// constructed. `reference` holds the stored address unchanged, for later comparison, while
// `picture` is the decoded path: a%20b.png becomes "a b.png".
IconRecord GioMetadataStore::read(const StoreFolder& folder) {
    IconRecord r;
    File f(folder.path);
    Error e;
    const std::string attributes = std::string(customIcon) + "," + customIconName;
    GFileInfo* info =
        g_file_query_info(f.file, attributes.c_str(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &e.error);
    if (!info) {
        r.kind = IconRecord::Kind::failed;
        r.gio = true;
        r.error = e.code();
        r.message = e.error ? e.error->message : "";
        return r;
    }
    // Tested first: a themed icon name makes the folder foreign even when a custom icon is set as
    // well.
    if (g_file_info_has_attribute(info, customIconName)) {
        r.kind = IconRecord::Kind::foreign;
    } else if (g_file_info_has_attribute(info, customIcon)) {
        // The attribute may be set with another type, which has no string to read; it then ends up
        // as foreign.
        const char* value = g_file_info_get_attribute_type(info, customIcon) == G_FILE_ATTRIBUTE_TYPE_STRING
                                ? g_file_info_get_attribute_string(info, customIcon)
                                : nullptr;
        gchar* path = value && value[0] ? g_filename_from_uri(value, nullptr, nullptr) : nullptr;
        if (path) {
            r.kind = IconRecord::Kind::icon;
            r.reference = value;
            r.picture = std::string(path);
            g_free(path);
        } else {
            r.kind = IconRecord::Kind::foreign; // empty, or not a file address
        }
    }
    // `value` points into info, so info is released only after its last use.
    g_object_unref(info);
    return r;
}

// A relative path cannot be turned into an address and gives an empty result.
std::string GioMetadataStore::referenceFor(const std::string& picture) const {
    gchar* uri = g_filename_to_uri(picture.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

StoreWrite GioMetadataStore::set(const StoreFolder& folder, const std::optional<std::string>& expected,
                                 const std::string& reference) {
    // Without `expected` the folder must have no icon at all. With it, the stored address must be
    // the same text: if b.png is there where a.png was expected, nothing is written.
    auto matches = [&](const IconRecord& r) {
        return expected ? r.kind == IconRecord::Kind::icon && r.reference == *expected
                        : r.kind == IconRecord::Kind::none;
    };
    IconRecord before = read(folder);
    if (before.kind == IconRecord::Kind::failed) return StoreWrite::failure(before.error, true);
    // The attribute goes to whatever the path names now, so a folder renamed or replaced since it
    // was opened must stop the write.
    if (!matches(before) || !sameFolder(folder)) return StoreWrite::moved();
    File f(folder.path);
    Error e;
    if (!g_file_set_attribute_string(f.file, customIcon, reference.c_str(),
                                     G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &e.error))
        return StoreWrite::failure(e.code(), true);
    IconRecord after = read(folder);
    if (after.kind == IconRecord::Kind::icon && after.reference == reference) return StoreWrite::ok();
    return StoreWrite::moved(); // another program's value came after ours: it stays
}

StoreWrite GioMetadataStore::remove(const StoreFolder& folder, const std::string& expected) {
    IconRecord before = read(folder);
    if (before.kind == IconRecord::Kind::failed) return StoreWrite::failure(before.error, true);
    if (before.kind != IconRecord::Kind::icon || before.reference != expected || !sameFolder(folder))
        return StoreWrite::moved();
    File f(folder.path);
    Error e;
    // Setting the invalid type with no value unsets the attribute, so the next read can find none
    // rather than an empty icon.
    if (!g_file_set_attribute(f.file, customIcon, G_FILE_ATTRIBUTE_TYPE_INVALID, nullptr,
                              G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &e.error))
        return StoreWrite::failure(e.code(), true);
    IconRecord after = read(folder);
    if (after.kind == IconRecord::Kind::none) return StoreWrite::ok();
    // An icon that turned up after the removal, or a second read that failed, is not reported as
    // success.
    return StoreWrite::moved();
}

} // namespace kestrove
