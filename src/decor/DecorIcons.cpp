// Setting, exchanging and removing icons, and keeping the manifest's entries in step with what was written.
#include <chrono>
#include <thread>

#include <sys/stat.h>

#include "core/Log.h"
#include "decor/Decor.h"
#include "decor/DecorFolder.h"
#include "platform/files/RecoveredFiles.h"

namespace kestrove {

// Each icon change starts with a fresh inspection through an open folder descriptor, so a folder
// that no longer matches what the caller saw is left alone. `applyIcon` places the picture, writes
// the record, reads it back, and only then commits the entry and the ownership record; when it
// gives up earlier, `release` puts the entry back as it was. Manifest changes here are in memory
// only, so saving them is up to the caller. `note` raises `desktopChanged_`, and
// `flushDesktopChange` later turns any number of such changes into one announcement for the
// Desktop.
bool Decor::owns(const FolderState& state, const Manifest& manifest) const {
    // Needed before the last line: with a standard icon and no ownership record, both sides there
    // would be empty and compare equal, and the folder would count as ours.
    if (!state.digest) return false;
    const std::string mine = storeName();
    for (const TrackedFolder& e : manifest.folders)
        if (e.store == mine && e.key == state.key && e.digest == *state.digest) return true;
    // The record's key does not name the store, but the digest hashes the store's name, so a
    // record written under one store does not vouch for an icon in another.
    return record(state.key) == state.digest;
}

// An entry is identified by key and store together, so one folder can have a "kde" and a "gio"
// entry side by side. A match is overwritten where it stands, which keeps the list's order.
void Decor::track(const TrackedFolder& entry, Manifest& manifest) const {
    for (TrackedFolder& e : manifest.folders)
        if (e.key == entry.key && e.store == entry.store) {
            e = entry;
            return;
        }
    manifest.folders.push_back(entry);
}

// Undoes the tracking of a pending entry: the entry from before the change returns whole, old
// digest included, or, if there was none, the folder's entry for this store is dropped.
void Decor::release(const FolderChange& change, Manifest& manifest) const {
    if (change.previous) {
        track(*change.previous, manifest);
        return;
    }
    const std::string& key = change.original.key;
    const std::string& store = change.pending.store;
    std::erase_if(manifest.folders, [&](const TrackedFolder& e) { return e.key == key && e.store == store; });
}

// Returns the picture's absolute path, or none when the folder or the file cannot be made. The
// name comes from the content's digest, so folders with the same picture share one file.
std::optional<std::string> Decor::placePicture(const Artwork& image) {
    FolderFiles& files = *services_.files;
    const std::string folder = services_.dataFolder + "/" + picturesFolder;
    Fd dir;
    if (openOrMakeFolders(files, folder, 0700, dir) != 0) return std::nullopt;
    const std::string name = pictureNameOf(image.art);
    WholeFile w = readWhole(files, dir.get(), name, maxPictureSize);
    // An intact file is left untouched; one that is absent, unreadable, too large or different in
    // content is replaced under the same name.
    if (!(w.kind == WholeFile::Kind::read && w.bytes == image.bytes) &&
        replaceFile(files, dir.get(), name, name + ".tmp-" + randomHex(12), image.bytes, 0644) != 0)
        return std::nullopt;
    return folder + "/" + name;
}

// The times go back whatever the write's outcome, since a failed write may have touched the folder
// too. If they cannot be read first, the write still runs and the times stay as it leaves them.
StoreWrite Decor::writeKeepingTimes(const Folder& folder, const std::function<StoreWrite()>& write) {
    FileStatus before;
    const bool known = services_.files->status(folder.dir.get(), "", before) == 0;
    StoreWrite result = write();
    if (known) services_.files->setTimes(folder.dir.get(), before.accessed, before.modified);
    return result;
}

void Decor::note(const Folder& folder) {
    // Setting the folder's own times is a change file monitors see; KDE's also hear it on the bus.
    FileStatus st;
    if (services_.files->status(folder.dir.get(), "", st) == 0)
        services_.files->setTimes(folder.dir.get(), st.accessed, st.modified);
    if (store()) store()->noteChanged(folder.store(), true);
    desktopChanged_ = true;
}

void Decor::tidy(const std::string& path) {
    if (!store()) return;
    int e = 0;
    std::optional<Folder> f = open(path, e);
    if (!f || !f->dir.valid()) return;
    // What a killed write left goes without changing the folder's times.
    FileStatus before, after;
    const bool known = services_.files->status(f->dir.get(), "", before) == 0;
    store()->tidy(f->store());
    // Times are set only if the modification time moved, so a folder with nothing to tidy causes
    // no change event.
    if (known && services_.files->status(f->dir.get(), "", after) == 0 &&
        (after.modified.tv_sec != before.modified.tv_sec ||
         after.modified.tv_nsec != before.modified.tv_nsec))
        services_.files->setTimes(f->dir.get(), before.accessed, before.modified);
}

std::optional<Decor::FolderTimes> Decor::timesOf(const std::string& path) {
    int e = 0;
    std::optional<Folder> f = open(path, e);
    FileStatus st;
    if (!f || !f->dir.valid() || services_.files->status(f->dir.get(), "", st) != 0) return std::nullopt;
    return FolderTimes{st.accessed.tv_sec, st.accessed.tv_nsec, st.modified.tv_sec, st.modified.tv_nsec};
}

void Decor::putTimesBack(const std::string& path, const FolderTimes& times) {
    int e = 0;
    std::optional<Folder> f = open(path, e);
    FileStatus st;
    if (!f || !f->dir.valid() || services_.files->status(f->dir.get(), "", st) != 0) return;
    // Compared to the nanosecond, access time included; equal times are not set again, as even
    // that would be seen as a change.
    if (st.modified.tv_sec == times.modified && st.modified.tv_nsec == times.modifiedNanos &&
        st.accessed.tv_sec == times.accessed && st.accessed.tv_nsec == times.accessedNanos)
        return;
    services_.files->setTimes(f->dir.get(), timespec{times.accessed, times.accessedNanos},
                              timespec{times.modified, times.modifiedNanos});
}

// `released` means the manifest is back to its state before the change. `unconfirmed` means
// something was written but not recognised afterwards: the manifest is left as passed in, so an
// entry tracked as pending stays there to be settled later.
Decor::IconResult Decor::applyIcon(const FolderChange& change, Manifest& manifest) {
    auto released = [&] {
        release(change, manifest);
        return IconResult::released;
    };
    int e = 0;
    std::optional<Folder> folder = open(change.url, e);
    if (!folder || !store()) return released();
    try {
        // The whole state must match, reference and art included, not just the key.
        if (inspectOpen(*folder, false, change.original.key) != change.original) return released();
    } catch (const InspectError&) {
        return released();
    }
    std::optional<std::string> picture = placePicture(change.image);
    if (!picture) return released();
    const std::string reference = store()->referenceFor(*picture);
    // Worked out before the write from the store, reference and art, so the check afterwards has a
    // value that does not depend on what the folder then shows.
    const std::string written = iconDigest(store()->name(), reference, change.image.art);

    // An existing icon goes through `replaceIconIn`, which inspects once more right before
    // writing; a standard folder is set with no earlier reference.
    if (change.original.digest) {
        if (!replaceIconIn(*folder, change)) return released();
    } else {
        StoreWrite w = writeKeepingTimes(
            *folder, [&] { return store()->set(folder->store(), std::nullopt, reference); });
        if (w.kind != StoreWrite::Kind::done) {
            if (w.kind == StoreWrite::Kind::changed) note(*folder);
            return released();
        }
    }
    // Announces both branches' success; `replaceIconIn` itself announces only a `changed` result,
    // so nothing is announced twice.
    note(*folder);

    // Confirmed only as the icon written: an icon that appeared after the write is not ours.
    auto confirm = [&]() -> std::optional<FolderState> {
        try {
            FolderState s = inspectOpen(*folder, false, change.original.key);
            if (s.digest) return s;
        } catch (const InspectError&) {
        }
        return std::nullopt;
    };
    std::optional<FolderState> confirmed = confirm();
    // Only a missing icon or a failed inspection earns the second look, 15 ms later. A different
    // icon is returned by the first look and rejected below without waiting.
    if (!confirmed) {
        if (services_.pause)
            services_.pause(0.015);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        confirmed = confirm();
    }
    if (!confirmed || confirmed->digest != written) return IconResult::unconfirmed;
    // For an exchange, the art read back must also equal the one `replaceIconIn` stored under 4
    // just before its write.
    if (change.original.digest) {
        std::optional<std::string> expected;
        if (auto s = knownArt_.find(change.pending.style); s != knownArt_.end())
            if (auto o = s->second.find(4); o != s->second.end()) expected = o->second;
        if (confirmed->art != expected) return IconResult::unconfirmed;
    }
    // The saved times go with the pending mark: once the entry is settled there is nothing left to
    // put back.
    TrackedFolder committed = change.pending;
    committed.digest = *confirmed->digest;
    committed.pending = false;
    committed.times.reset();
    track(committed, manifest);
    writeRecord(confirmed->key, *confirmed->digest);
    return IconResult::applied;
}

bool Decor::replaceIcon(const FolderChange& change) {
    int e = 0;
    std::optional<Folder> folder = open(change.url, e);
    return folder && replaceIconIn(*folder, change);
}

// Works only on a folder that had an icon record, and leaves the manifest, the confirmation and
// the announcement of success to the caller.
bool Decor::replaceIconIn(const Folder& folder, const FolderChange& change) {
    if (!store() || !change.original.reference) return false;
    try {
        if (inspectOpen(folder, false, change.original.key) != change.original) return false;
    } catch (const InspectError&) {
        return false;
    }
    std::optional<std::string> picture = placePicture(change.image);
    if (!picture) return false;
    // Stored before the write so that `applyIcon` can check against it, and so that `reclaim`
    // knows this art without loading the bundle picture.
    knownArt_[change.pending.style][4] = change.image.art;
    const std::string reference = store()->referenceFor(*picture);
    StoreWrite w = writeKeepingTimes(
        folder, [&] { return store()->set(folder.store(), change.original.reference, reference); });
    if (w.kind == StoreWrite::Kind::changed) note(folder);
    return w.kind == StoreWrite::Kind::done;
}

bool Decor::removeIcon(const std::string& url, const FolderState& expected) {
    int e = 0;
    std::optional<Folder> folder = open(url, e);
    if (!folder || !store()) return false;
    // Removed only while it is still the icon the caller saw.
    FolderState now;
    try {
        now = inspectOpen(*folder, false, expected.key);
    } catch (const InspectError&) {
        return false;
    }
    // A folder already back to the standard icon gives false, not success. The digest covers
    // store, reference and art, so comparing it alone is enough.
    if (!now.digest || now.digest != expected.digest || !now.reference) return false;
    StoreWrite w =
        writeKeepingTimes(*folder, [&] { return store()->remove(folder->store(), *now.reference); });
    if (w.kind == StoreWrite::Kind::changed) note(*folder);
    if (w.kind != StoreWrite::Kind::done) return false;
    note(*folder);
    return true;
}

// Gives back `state` unchanged when the icon is not ours, the job is cancelled or the removal
// fails; otherwise the folder's state read anew. The inspections can throw InspectError.
Decor::FolderState Decor::reclaim(const FolderState& state, const std::string& url, const Manifest& manifest,
                                  const std::function<bool()>& cancelled) {
    // An icon an entry records is that entry's to put back. One that only an ownership record vouches for
    // (its entry lost with the manifest), or that names a picture of ours, is ours to take back even when
    // the picture is gone.
    if (!state.digest) return state;
    const std::string mine = storeName();
    for (const TrackedFolder& e : manifest.folders)
        if (e.store == mine && e.key == state.key && e.digest == *state.digest) return state;
    const bool vouched = record(state.key) == state.digest;
    // Past this line, an icon with neither a record nor a picture path of ours is sure to have
    // art, which the comparisons below dereference.
    if (!state.art && !state.ourPicture && !vouched) return state;
    bool found = vouched || state.ourPicture;
    // Arts already known are compared first, as the loop after this may have to load and decode
    // bundle pictures.
    if (!found)
        for (const auto& [style, known] : knownArt_)
            for (const auto& [options, art] : known)
                if (art == *state.art) found = true;
    for (int style : styles()) {
        if (found) break;
        // Once cancelled, the remaining styles pass without loading anything, and the check after
        // the loop returns.
        if (cancelled && cancelled()) continue;
        found = matchesArtwork(*state.art, style);
    }
    if (!found || (cancelled && cancelled())) return state;
    // Matching can take a while, so the folder must still be exactly as it was before its icon is
    // removed.
    if (inspect(url, true, state.key) != state) return state;
    if (!removeIcon(url, state)) return state;
    // Only after the icon is gone: dropped earlier, a failed removal would leave an icon with no
    // record to vouch for it.
    removeRecord(state.key); // a record left by a lost entry

    return inspect(url, true, std::nullopt);
}

void Decor::flushDesktopChange() {
    if (!desktopChanged_) return;
    // Cleared before the work, so each batch of changes gets one attempt, even if the Desktop
    // cannot be opened.
    desktopChanged_ = false;
    std::optional<std::string> desktop = services_.desktop ? services_.desktop() : std::nullopt;
    if (!desktop) return;
    int e = 0;
    std::optional<Folder> folder = open(*desktop, e);
    if (!folder || !folder->dir.valid()) return;
    FileStatus st;
    if (services_.files->status(folder->dir.get(), "", st) == 0)
        services_.files->setTimes(folder->dir.get(), st.accessed, st.modified);
    if (store()) store()->noteChanged(folder->store(), false);
}

} // namespace kestrove
