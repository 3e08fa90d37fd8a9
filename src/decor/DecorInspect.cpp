// Folder inspection: what a folder is, its identity key, its icon's digests, and the art of our styles.
#include <QImage>
#include <algorithm>
#include <cctype>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "decor/Decor.h"
#include "decor/DecorFolder.h"

namespace kestrove {

// Turns a path into a `FolderState`, the value that icon writes compare before and after they act.
// `open` takes the descriptors and the status, and `inspectOpen` refuses unsuitable folders,
// builds the identity key, then reads the icon record and derives art and digest from it. A
// standard icon is a normal result without a digest, while refusals and read errors are thrown as
// InspectError. The style functions supply the other side of the comparison, caching each bundle
// picture's digest in `knownArt_`.
std::optional<Decor::Folder> Decor::open(const std::string& path, int& error) {
    Folder f;
    f.path = path;
    error = services_.files->openPath(path, f.item);
    if (!error) error = services_.files->status(f.item.get(), "", f.status);
    // Opened relative to the first descriptor, so both mean the same folder even if the path is
    // renamed in between. Something that is not a directory still opens, with `dir` invalid, which
    // callers must check.
    if (!error && S_ISDIR(f.status.mode)) error = services_.files->openFolder(f.item.get(), ".", f.dir);
    if (error) return std::nullopt;
    return f;
}

Decor::FolderState Decor::inspect(const std::string& path, bool desktop,
                                  const std::optional<std::string>& expectedKey) {
    int e = 0;
    std::optional<Folder> folder = open(path, e);
    if (!folder) {
        // Both errors mean there is no such folder at the path; other errors, links aside, keep
        // their errno for the caller.
        if (e == ENOENT || e == ENOTDIR) throw InspectError::unsupported(goneFolder);
        if (e == ELOOP) throw InspectError::unsupported(unsupportedFolder); // a link on the way
        throw InspectError::io(Error::posix(e));
    }
    return inspectOpen(*folder, desktop, expectedKey);
}

// Prefers the file system's UUID, because device numbers can change between boots and would change
// the folder's key. The mount ID is tried first, then the device numbers; without a UUID the
// device number itself serves, so 8:1 gives "2049".
std::string Decor::volumePart(const FileStatus& st) {
    for (const MountEntry& m : mounts())
        if (st.mountID != 0 && m.id == st.mountID && !m.uuid.empty()) return m.uuid;
    for (const MountEntry& m : mounts())
        if (m.major == st.devMajor && m.minor == st.devMinor && !m.uuid.empty()) return m.uuid;
    return std::to_string(static_cast<unsigned long long>(makedev(st.devMajor, st.devMinor)));
}

Decor::FolderState Decor::inspectOpen(const Folder& folder, bool desktop,
                                      const std::optional<std::string>& expectedKey) {
    const FileStatus& st = folder.status;
    const std::string name = lastComponentOf(folder.path);
    std::string extension;
    // A leading dot alone starts no extension: ".app" has none, while "Tools.APP" gives "app" once
    // lowered and is refused.
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (!S_ISDIR(st.mode) || extension == "app") throw InspectError::unsupported(unsupportedFolder);
    // The root of a mount is a disk, not an ordinary folder.
    if (st.mountRoot || !folder.dir.valid()) throw InspectError::unsupported(unsupportedFolder);
    if (desktop && !name.empty() && name[0] == '.') throw InspectError::unsupported(unsupportedFolder);

    FolderState state;
    // The path is no part of the key, so a folder renamed or moved within its volume keeps it. The
    // birth time tells a new folder from a deleted one whose inode number it reuses.
    state.key =
        "Decor.folder." + volumePart(st) + "." + std::to_string(st.inode) + "." + std::to_string(st.birth);
    // Another folder may have taken the path since the key was recorded.
    if (expectedKey && *expectedKey != state.key) throw InspectError::unsupported(unsupportedFolder);
    if (services_.files->writable(folder.dir.get()) != 0)
        throw InspectError::unsupported(needsWriteAccess, true);
    if (!store()) throw InspectError::io(Error::problem("No file manager's folder icons can be set here."));

    IconRecord r = store()->read(folder.store());
    switch (r.kind) {
    case IconRecord::Kind::none:
        return state;
    case IconRecord::Kind::foreign:
        throw InspectError::foreign();
    case IconRecord::Kind::failed: {
        // A message without an error code is already worded for the user and has no errno or GIO
        // code to carry.
        if (!r.message.empty() && r.error == 0) throw InspectError::io(Error::problem(r.message));
        throw InspectError::io(r.gio ? Error::gio(r.error, r.message) : Error::posix(r.error));
    }
    case IconRecord::Kind::icon:
        break;
    }
    std::optional<std::string> picture;
    // A relative picture name is read against the folder itself. A missing picture leaves the art
    // empty, but the record still gets a digest, so such an icon can be recognised.
    if (r.picture) picture = attribute(*r.picture, folder.dir.get());
    state.art = picture ? iconData(*picture) : std::nullopt;
    state.reference = r.reference;
    const std::string ours = services_.dataFolder + "/" + picturesFolder + "/";
    // Judged by the path's text alone, and only for files directly inside: "folder-icons/a.png"
    // counts, "folder-icons/x/a.png" does not.
    state.ourPicture = !services_.dataFolder.empty() && r.picture && r.picture->rfind(ours, 0) == 0 &&
                       r.picture->find('/', ours.size()) == std::string::npos;
    state.digest = iconDigest(store()->name(), r.reference, state.art);
    return state;
}

// None means the icon has no usable picture, which is no error. A picture over 16 MiB is taken as
// foreign, since `artwork` accepts none that large, and one that changes while being read throws
// rather than giving a digest of mixed content.
std::optional<std::string> Decor::attribute(const std::string& name, int at) {
    WholeFile w = readWhole(*services_.files, at, name, maxPictureSize);
    switch (w.kind) {
    case WholeFile::Kind::read:
        return std::move(w.bytes);
    case WholeFile::Kind::tooLarge:
        throw InspectError::foreign();
    case WholeFile::Kind::changed:
        throw InspectError::io(Error::problem(iconChanged));
    case WholeFile::Kind::absent:
        return std::nullopt;
    case WholeFile::Kind::failed:
        // A link, a FIFO, a device or a picture we may not read: no picture of its own.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> Decor::iconData(const std::string& picture) {
    if (picture.empty()) return std::nullopt;
    return sha256(picture);
}

// The zero bytes keep the parts apart, so text moved from one part to the next gives another
// digest. Digests are kept in the manifest and the ownership records, so any change to this layout
// would stop existing icons from being recognised.
std::string Decor::iconDigest(const std::string& store, const std::string& reference,
                              const std::optional<std::string>& art) {
    std::string text = "kestrove-icon";
    text.push_back('\0');
    text += store;
    text.push_back('\0');
    text += reference;
    text.push_back('\0');
    if (art) text += *art;
    return sha256(text);
}

// Pack styles come in fours from 100: style 107 gives (107 - 100) / 4 = 1 and 107 % 4 = 3, so
// "pack-1-3". The remainder needs no subtraction because 100 is a multiple of 4.
std::string Decor::artworkName(int style) {
    if (style <= 99) return "folder-" + std::to_string(style);
    return "pack-" + std::to_string((style - 100) / 4) + "-" + std::to_string(style % 4);
}

std::optional<Decor::Artwork> Decor::artwork(int style) {
    if (std::find(styles().begin(), styles().end(), style) == styles().end() || !services_.artwork)
        return std::nullopt;
    std::optional<std::string> bytes = services_.artwork(artworkName(style));
    // The size limit also keeps the cast to int below in range.
    if (!bytes || bytes->empty() || bytes->size() > maxPictureSize) return std::nullopt;
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()),
                            "PNG") ||
        image.isNull())
        return std::nullopt;
    Artwork a;
    // Hashed as stored, not as decoded, to match what `iconData` computes from the placed file; it
    // must come before the bytes are moved out.
    a.art = sha256(*bytes);
    a.bytes = std::move(*bytes);
    return a;
}

std::optional<std::string> Decor::expectedArt(int style, unsigned options) {
    if (auto s = knownArt_.find(style); s != knownArt_.end())
        if (auto o = s->second.find(options); o != s->second.end()) return o->second;
    // The picture placed is the bundle's bytes whatever the options: its art is their digest.
    std::optional<Artwork> a = artwork(style);
    // A failure is not cached, so a later call tries the picture again.
    if (!a) return std::nullopt;
    knownArt_[style][options] = a->art;
    return a->art;
}

bool Decor::matchesArtwork(const std::string& art, int style) {
    // Looks through the arts under every option first, including those `replaceIconIn` stored,
    // before a bundle picture is loaded.
    if (auto s = knownArt_.find(style); s != knownArt_.end())
        for (const auto& [options, known] : s->second)
            if (known == art) return true;
    // A picture that cannot be loaded gives no art, which equals no digest, so the style simply
    // does not match.
    if (expectedArt(style, 4) == art) return true;
    return expectedArt(style, 0) == art;
}

} // namespace kestrove
