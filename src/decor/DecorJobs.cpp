// The two folder jobs: theming the Desktop with a pack, and restoring every icon of ours.
#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/Log.h"
#include "decor/Decor.h"
#include "decor/DecorFolder.h"

namespace kestrove {

// Packs 0 to 4 hold four consecutive styles starting at 100 + 4 × number, so pack 3 gives 112 to
// 115; pack 5 is the odd one out with 0 to 5. The list is never empty, which lets decorate take
// styles.front() without a check. An unknown number yields -1, for which no picture loads, so
// decorate ends with one failure before it touches a folder.
std::vector<int> Decor::pack(int number) {
    if (number == 5) return {0, 1, 2, 3, 4, 5};
    switch (number) {
    case 0:
        return {100, 101, 102, 103};
    case 1:
        return {104, 105, 106, 107};
    case 2:
        return {108, 109, 110, 111};
    case 3:
        return {112, 113, 114, 115};
    case 4:
        return {116, 117, 118, 119};
    default:
        return {-1}; // a style with no picture
    }
}

// Gives the bare names decorate and restoreFolders join to the Desktop path. `error` is written
// only when nothing is returned. A folder that opens without a usable directory handle is reported
// as ENOTDIR instead of being listed.
std::optional<std::vector<std::string>> Decor::listDesktop(const std::string& desktop, Error& error) {
    int e = 0;
    std::optional<Folder> folder = open(desktop, e);
    if (folder && !folder->dir.valid()) e = ENOTDIR;
    std::vector<std::string> names;
    if (!e) e = services_.files->list(folder->dir.get(), names);
    if (e) {
        error = Error::posix(e);
        return std::nullopt;
    }
    // Names listed one a line in a ".hidden" file inside the folder are left out too. When that
    // file can't be read whole, or is larger than maxHiddenList, the set stays empty and only dot
    // names are dropped.
    std::set<std::string> hidden;
    WholeFile list = readWhole(*services_.files, folder->dir.get(), ".hidden", maxHiddenList);
    if (list.kind == WholeFile::Kind::read) {
        std::size_t i = 0;
        // `<=` gives a last line without a newline its turn and still ends: for "a\nb" (3 bytes) i
        // goes 0, 2, 4. With a trailing newline the extra pass sees an empty line, which is
        // ignored.
        while (i <= list.bytes.size()) {
            std::size_t end = list.bytes.find('\n', i);
            if (end == std::string::npos) end = list.bytes.size();
            std::string line = list.bytes.substr(i, end - i);
            // Lists with CRLF line ends would otherwise give names ending in a carriage return,
            // which would match nothing on the Desktop.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) hidden.insert(line);
            i = end + 1;
        }
    }
    std::erase_if(names, [&](const std::string& n) { return n.empty() || n[0] == '.' || hidden.count(n); });
    return names;
}

// Returns positions into `names`, not the names, so the caller keeps the original byte strings for
// building paths and uses the converted text for comparing only. Numeric mode puts "Folder 2"
// before "Folder 10".
std::vector<std::size_t> Decor::finderOrder(const std::vector<std::string>& names) {
    // The C locale compares code points only, so it collates as English does.
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> keys;
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        keys.push_back(QString::fromStdString(names[i]));
        order[i] = i;
    }
    // Case is ignored, so "a" and "A" may compare equal; the stable sort then leaves them in the
    // order they were listed.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return collator.compare(keys[a], keys[b]) < 0; });
    return order;
}

// Works in two rounds: the scan plans a change for each folder that needs one and commit carries
// them out; then folders with an unrecorded icon of ours are reclaimed, planned and committed the
// same way. Each return goes through finish, so flushDesktopChange runs however the job ends.
Decor::Report Decor::decorate(int packNumber, bool refreshMatched, const std::function<bool()>& cancelled) {
    Report report;
    auto finish = [&]() -> Report {
        flushDesktopChange();
        return report;
    };
    auto isCancelled = [&] { return cancelled && cancelled(); };

    // 1. The pictures.
    const std::vector<int> styles = pack(packNumber);
    // All pictures are loaded before any folder is looked at. One that can't be had ends the job,
    // so pictures.at(chosen) in plan finds its style later on.
    std::map<int, Artwork> pictures;
    for (int style : styles) {
        std::optional<Artwork> a = artwork(style);
        if (!a) {
            report.failed = 1;
            return finish();
        }
        pictures.emplace(style, std::move(*a));
    }
    // Drops the walk of the home that searchHome cached for an earlier job; folders may have moved
    // since, and loadManifest below may need a new one.
    homeFolders_.reset();
    // 2, 3. The Desktop, the icon store, the listing. Without a Desktop or a store nothing is tried: the log
    // tells why, once, and the report counts no failure.
    std::optional<std::string> desktop = desktopOrSayWhy();
    if (!desktop) return finish();
    if (!storeOrSayWhy()) {
        report.noIconStore = true;
        return finish();
    }
    Error listError;
    std::optional<std::vector<std::string>> names = listDesktop(*desktop, listError);
    if (!names) {
        // A refused permission is reported as denied and not counted as a failure as well; any
        // other listing error counts as one failure.
        report.denied = permissionDenied(listError);
        report.failed = report.denied ? 0 : 1;
        return finish();
    }
    // 4, 5. The manifest and the styles in use.
    Manifest manifest = loadManifest();
    // loadManifest returns an empty list in this case. Going on with it would treat every themed
    // folder as unrecorded, and saveManifest would refuse the result anyway.
    if (manifestUnreadable_) {
        report.failed = 1;
        return finish();
    }
    const std::string mine = storeName();
    auto inPack = [&](int style) { return std::find(styles.begin(), styles.end(), style) != styles.end(); };
    // Counts how often each style of the pack is in use, by settled entries of this store only. A
    // style nobody uses has no key here and reads as 0 through operator[].
    std::map<int, int> uses;
    for (const TrackedFolder& e : manifest.folders)
        if (e.store == mine && !e.pending && inPack(e.style)) ++uses[e.style];

    // 6. The file manager's order.
    const std::vector<std::size_t> order = finderOrder(*names);

    // Hands out a copy, so changing the result leaves the manifest as it was until track is called
    // with it.
    auto entryOf = [&](const std::string& key) -> std::optional<TrackedFolder> {
        for (const TrackedFolder& e : manifest.folders)
            if (e.key == key && e.store == mine) return e;
        return std::nullopt;
    };
    std::vector<FolderChange> changes;
    auto plan = [&](const std::string& path, const FolderState& state,
                    const std::optional<TrackedFolder>& previous) {
        // Takes the least used style, the earlier one on a tie because the comparison is strict.
        // With uses 104:2, 105:1, 106:1, 107:3 the next folder gets 105, which then stands at 2,
        // and the one after gets 106.
        int chosen = styles.front();
        for (int style : styles)
            if (uses[style] < uses[chosen]) chosen = style;
        ++uses[chosen];
        TrackedFolder pending;
        pending.key = state.key;
        pending.path = path;
        // The digest is that of the icon before the write, empty when there was none. loadManifest
        // compares it with what it finds after an interrupted job to tell whether the write took
        // place.
        pending.digest = state.digest ? *state.digest : previous ? previous->digest : std::string();
        pending.style = chosen;
        pending.bookmarkData = previous ? previous->bookmarkData : std::nullopt;
        pending.pending = true;
        pending.store = mine;
        // The times to keep: those recorded by a write that was cut short, else the folder's own.
        pending.times = previous && previous->times ? previous->times : timesOf(path);
        changes.push_back(FolderChange{path, pictures.at(chosen), state, previous, std::move(pending)});
    };

    // 7. The scan.
    struct Candidate {
        // A folder whose icon passed inspect but which owns doesn't accept on the manifest's word.
        // It waits here until the planned changes are committed.
        std::string path;
        FolderState state;
    };
    std::vector<Candidate> candidates;
    bool changed = false;
    for (std::size_t i : order) {
        // Nothing planned has been recorded or written yet, so leaving here simply drops
        // `changes`.
        if (isCancelled()) {
            report.updated = 0;
            return finish();
        }
        const std::string path = *desktop + "/" + (*names)[i];
        tidy(path);
        FolderState state;
        try {
            state = inspect(path, true, std::nullopt);
        } catch (const InspectError& e) {
            // An icon that isn't ours is kept and counted as such, and a read error is a failure.
            // Other kinds of refusal pass without being counted.
            if (e.kind == InspectError::Kind::foreignIcon)
                ++report.kept;
            else if (e.kind == InspectError::Kind::io)
                ++report.failed;
            continue;
        }
        std::optional<TrackedFolder> entry = entryOf(state.key);
        if (!state.digest) {
            plan(path, state, entry);
            continue;
        }
        if (!owns(state, manifest)) {
            candidates.push_back({path, state});
            continue;
        }
        // An icon of ours is planned again when no entry records it, its last write wasn't
        // settled, it differs from the recorded digest, or its style is from another pack. The
        // style -1 that loadManifest gives after a write that didn't happen falls under the last
        // case.
        if (!entry || entry->pending || entry->digest != *state.digest || !inPack(entry->style)) {
            plan(path, state, entry);
            continue;
        }
        // Already the pack's icon. A folder renamed on the Desktop keeps its entry at its new path, and one
        // whose write was cut short gets its times back.
        if (entry->path != path || entry->times) {
            if (entry->times) putTimesBack(path, *entry->times);
            entry->path = path;
            entry->times.reset();
            track(*entry, manifest);
            changed = true;
        }
        // Asked to refresh, the job calls note even for a folder whose icon it leaves alone; one
        // that can't be opened still counts as matched.
        if (refreshMatched) {
            int e = 0;
            if (std::optional<Folder> f = open(path, e); f && f->dir.valid()) note(*f);
        }
        ++report.matched;
    }

    // 9 and 11. Recording the changes as pending, applying them, committing.
    // Answers false when the job must end.
    auto commit = [&](bool alsoWhenChanged) {
        // The order guards against a kill midway: the new entries go to disk marked pending, then
        // the icons are written, then the settled list is saved. Pending entries left on disk are
        // sorted out by the next loadManifest.
        const bool any = !changes.empty();
        if (any) {
            for (const FolderChange& c : changes) track(c.pending, manifest);
            try {
                // Without the pending entries on file no icon may be written, so a failed save
                // fails every planned change and ends the job.
                saveManifest(manifest, true);
            } catch (const std::exception&) {
                report.failed += static_cast<int>(changes.size());
                return false;
            }
        }
        // With no change planned, a save is still due when an entry got a new path or lost its
        // times in the scan, or when an earlier save failed.
        if (!any && !(alsoWhenChanged && changed) && !manifestNeedsSave_) return true;
        for (const FolderChange& c : changes) {
            // After a cancel the loop still runs to its end: each change already recorded as
            // pending must be either applied or released before the final save.
            if (isCancelled()) {
                release(c, manifest);
                continue;
            }
            if (applyIcon(c, manifest) == IconResult::applied)
                ++report.updated;
            else
                ++report.failed;
            // Times a write cut short before had taken are put back too.
            if (c.pending.times) putTimesBack(c.url, *c.pending.times);
        }
        // The second round reuses this list; without the clear it would write the first round's
        // folders again.
        changes.clear();
        // The icons are already on their folders here. saveManifest has cached the list and marked
        // it as unsaved, so a later job can write it.
        try {
            saveManifest(manifest, false);
        } catch (const std::exception&) {
            ++report.failed;
            return false;
        }
        return true;
    };
    if (!commit(true)) return finish();

    // 10. Taking back stray icons of ours, then theming those folders too.
    if (!candidates.empty()) {
        flushDesktopChange();
        for (const Candidate& c : candidates) {
            // Stops further reclaiming only. What has been planned so far still reaches commit,
            // which asks about the cancel again for each change.
            if (isCancelled()) break;
            FolderState back;
            try {
                back = reclaim(c.state, c.path, manifest, cancelled);
            } catch (const std::exception&) {
                ++report.failed;
                continue;
            }
            // A digest left after reclaim means the folder still has an icon, so it stays as it
            // is. Otherwise the plan uses the state reclaim returned, since the scanned one still
            // describes the icon just taken off.
            if (back.digest)
                ++report.kept;
            else
                plan(c.path, back, entryOf(back.key));
        }
        if (!commit(false)) return finish();
    }
    return finish();
}

// The store is asked for on each call, so one that turns up later is used; only the message is
// limited to the first miss. Null means no folder icon can be changed.
IconStore* Decor::storeOrSayWhy() {
    IconStore* icons = store();
    if (!icons && !noStoreLogged_)
        logLine("Folder icons can't be changed on this desktop: " +
                (noStoreReason_.empty() ? std::string("there is no place to keep them.") : noStoreReason_));
    noStoreLogged_ = noStoreLogged_ || !icons;
    return icons;
}

// Returns nothing both when no lookup function was supplied and when the lookup finds no Desktop.
// As with the store, only the log line is held back after the first time.
std::optional<std::string> Decor::desktopOrSayWhy() {
    std::optional<std::string> desktop = services_.desktop ? services_.desktop() : std::nullopt;
    if (!desktop && !noDesktopLogged_)
        logLine("There is no Desktop folder (XDG_DESKTOP_DIR names none, or names the home folder): no "
                "folder icons to change.");
    noDesktopLogged_ = noDesktopLogged_ || !desktop;
    return desktop;
}

// Deletes regular files with a picture name, and the folder itself only if every name in it could
// be deleted. Any other file, or a failed delete, leaves the folder standing while the loop goes
// on with the rest.
void Decor::prunePictures() {
    FolderFiles& files = *services_.files;
    Fd data, pictures;
    if (files.openFolderFollowing(services_.dataFolder, data) != 0 ||
        files.openFolder(data.get(), picturesFolder, pictures) != 0)
        return;
    std::vector<std::string> names;
    if (files.list(pictures.get(), names) != 0) return;
    bool all = true;
    for (const std::string& n : names) {
        FileStatus st;
        if (!isPictureName(n) || files.status(pictures.get(), n, st) != 0 || !S_ISREG(st.mode) ||
            files.unlink(pictures.get(), n, 0) != 0)
            all = false;
    }
    pictures.reset();
    if (all) files.unlink(data.get(), picturesFolder, AT_REMOVEDIR);
}

// Runs in three stages: settle what to do with each entry, take the icons off, then look on the
// Desktop and under the home for icons no entry records. An entry leaves the manifest only once
// its folder needs nothing more.
Decor::Report Decor::restoreFolders(const std::function<bool()>& cancelled) {
    Report report;
    auto isCancelled = [&] { return cancelled && cancelled(); };
    homeFolders_.reset();
    if (!storeOrSayWhy()) {
        report.noIconStore = true;
        flushDesktopChange();
        return report;
    }
    const Manifest loaded = loadManifest();
    if (manifestUnreadable_) {
        report.failed = 1;
        flushDesktopChange();
        return report;
    }
    const std::string mine = storeName();
    auto forget = [&](const TrackedFolder& e) { removeRecord(e.key); };

    // Each entry is settled: kept, forgotten, or its icon taken off (below, once that is recorded).
    struct Step {
        // The default is keep, so each early `continue` that sets no kind leaves the entry in the
        // manifest for a later run.
        TrackedFolder entry;
        enum class Kind { keep, forget, remove } kind = Kind::keep;
        std::string path;
        FolderState state;
    };
    std::vector<Step> steps;
    for (TrackedFolder entry : loaded.folders) {
        // `step` and `e` refer into the vector and hold only until the next emplace_back, that is
        // for this pass. Working on the stored entry means a new path found by resolveEntry is
        // saved too.
        Step& step = steps.emplace_back(Step{std::move(entry), Step::Kind::keep, {}, {}});
        TrackedFolder& e = step.entry;
        // Entries of another store are carried along unchanged. After a cancel the remaining ones
        // are kept as well, while those already marked for removal still have their icons taken
        // off below.
        if (e.store != mine || isCancelled()) continue;
        Resolution where = resolveEntry(e);
        if (where.kind == Resolution::Kind::keep) continue;
        if (where.kind == Resolution::Kind::gone) {
            step.kind = Step::Kind::forget;
            continue;
        }
        step.path = where.path;
        tidy(where.path);
        try {
            step.state = inspect(where.path, false, e.key);
        } catch (const InspectError& error) {
            // Someone else's icon on a settled entry means ours was replaced, so the entry is
            // dropped and the icon stays. For a pending entry, or any other error, the outcome is
            // unclear: it counts as failed and is kept.
            if (error.kind == InspectError::Kind::foreignIcon && !e.pending) {
                ++report.kept;
                step.kind = Step::Kind::forget;
            } else {
                ++report.failed;
            }
            continue;
        }
        const FolderState& state = step.state;
        if (!state.digest) {
            if (e.pending)
                ++report.failed;
            else
                step.kind = Step::Kind::forget; // the icon is already gone
            continue;
        }
        if (e.pending) {
            // The same three outcomes as in loadManifest: the old icon is still there (style -1),
            // the icon is neither a picture of ours nor matches the entry's artwork and is left
            // alone, or the new icon was written. The first and last go on to removal with the
            // digest now found.
            if (*state.digest == e.digest) {
                e.style = -1;
            } else if (!state.ourPicture && (!state.art || !matchesArtwork(*state.art, e.style))) {
                ++report.kept;
                step.kind = Step::Kind::forget;
                continue;
            }
            e.digest = *state.digest;
            e.pending = false;
            writeRecord(e.key, e.digest);
        }
        // The user's own icon since, unless it names a picture of ours (its picture lost, say).
        if (*state.digest != e.digest && !state.ourPicture) {
            ++report.kept;
            step.kind = Step::Kind::forget;
            continue;
        }
        step.kind = Step::Kind::remove;
    }

    // Before any icon comes off, the folders' times are on file, so that a kill midway loses none.
    auto entriesOf = [&](bool withForgotten) {
        // With `withForgotten` the entries about to be dropped are listed too, so the save before
        // the removals loses none of them; without it the list is what remains afterwards.
        std::vector<TrackedFolder> list;
        for (const Step& s : steps)
            if (withForgotten || s.kind != Step::Kind::forget) list.push_back(s.entry);
        return list;
    };
    bool removing = false;
    for (Step& s : steps)
        if (s.kind == Step::Kind::remove) {
            // Times already recorded come from a write that was cut short and are older than the
            // folder's present ones, so they win.
            if (!s.entry.times) s.entry.times = timesOf(s.path);
            removing = true;
        }
    if (removing) {
        try {
            saveManifest(Manifest{loaded.version, entriesOf(true)}, true);
        } catch (const std::exception&) {
            // If the times couldn't be put on file, no icon comes off: each removal turns into a
            // kept entry and a failure.
            for (Step& s : steps)
                if (s.kind == Step::Kind::remove) {
                    ++report.failed;
                    s.kind = Step::Kind::keep;
                    s.entry.times.reset();
                }
        }
    }
    for (Step& s : steps) {
        if (s.kind == Step::Kind::remove) {
            // A failed removal keeps its entry together with the recorded times, and the next run
            // puts those back instead of reading newer ones.
            if (removeIcon(s.path, s.state)) {
                ++report.updated;
                s.kind = Step::Kind::forget;
            } else {
                ++report.failed;
                s.kind = Step::Kind::keep;
            }
        }
        // A folder whose write was cut short before gets its times back once nothing more is written.
        if (s.entry.times && !s.path.empty() && s.kind == Step::Kind::forget)
            putTimesBack(s.path, *s.entry.times);
        // The ownership record goes only after the icon is off; deleted earlier, it would leave an
        // icon of ours that nothing vouches for.
        if (s.kind == Step::Kind::forget) forget(s.entry);
    }
    const std::vector<TrackedFolder> kept = entriesOf(false);

    // The Desktop sweep, also for an empty manifest: icons of ours that no entry records.
    const Manifest now{loaded.version, kept};
    // These two searches are extra: icons they take off or fail on don't show in the report, and a
    // missing or unreadable Desktop isn't logged or counted.
    if (!isCancelled()) {
        std::optional<std::string> desktop = services_.desktop ? services_.desktop() : std::nullopt;
        Error ignored;
        std::optional<std::vector<std::string>> names =
            desktop ? listDesktop(*desktop, ignored) : std::optional<std::vector<std::string>>();
        if (names) {
            for (const std::string& name : *names) {
                if (isCancelled()) break;
                const std::string path = *desktop + "/" + name;
                tidy(path);
                try {
                    FolderState state = inspect(path, true, std::nullopt);
                    if (state.digest) reclaim(state, path, now, cancelled);
                } catch (const std::exception&) {
                }
            }
        }
        // Ownership records that outlived their entries: their folders are looked for under the home too.
        std::vector<std::string> orphans =
            services_.records ? services_.records->keys(recordPrefix) : std::vector<std::string>{};
        // Records of entries still kept aren't orphans. Reclaiming by them would take off icons
        // whose removal was just put off.
        std::erase_if(orphans, [&](const std::string& key) {
            return std::any_of(kept.begin(), kept.end(),
                               [&](const TrackedFolder& e) { return e.key == key; });
        });
        for (const std::string& key : orphans) {
            if (isCancelled()) break;
            // The first dot after the prefix ends the volume part, and the rest is the form
            // searchHome looks up: prefix + "8:1.12.99" gives ".12.99". A key without a dot is
            // skipped.
            const std::size_t dot = key.find('.', std::string_view(recordPrefix).size());
            const std::optional<std::string> path =
                dot == std::string::npos ? std::nullopt : searchHome(key.substr(dot));
            if (!path) continue;
            try {
                FolderState state = inspect(*path, false, key);
                if (state.digest) reclaim(state, *path, now, cancelled);
            } catch (const std::exception&) {
            }
        }
    }

    // Written when the list differs from the loaded one, when an earlier save is still owed, or
    // when the save before the removals was tried; otherwise the disk is left alone.
    if (kept != loaded.folders || manifestNeedsSave_ || removing) {
        try {
            saveManifest(Manifest{loaded.version, kept}, false);
        } catch (const std::exception&) {
            ++report.failed;
        }
    }
    // Our pictures go with the last entry that could need them.
    if (kept.empty() && !manifestNeedsSave_) prunePictures();
    flushDesktopChange();
    return report;
}

} // namespace kestrove
