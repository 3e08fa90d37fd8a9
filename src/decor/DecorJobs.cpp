// The two folder jobs: theming the Desktop with a pack, and restoring every icon of ours.
#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <set>

#include <sys/stat.h>

#include "core/Log.h"
#include "decor/Decor.h"
#include "decor/DecorFolder.h"

namespace kestrove {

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
    std::set<std::string> hidden;
    WholeFile list = readWhole(*services_.files, folder->dir.get(), ".hidden", maxHiddenList);
    if (list.kind == WholeFile::Kind::read) {
        std::size_t i = 0;
        while (i <= list.bytes.size()) {
            std::size_t end = list.bytes.find('\n', i);
            if (end == std::string::npos) end = list.bytes.size();
            std::string line = list.bytes.substr(i, end - i);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) hidden.insert(line);
            i = end + 1;
        }
    }
    std::erase_if(names, [&](const std::string& n) { return n.empty() || n[0] == '.' || hidden.count(n); });
    return names;
}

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
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return collator.compare(keys[a], keys[b]) < 0; });
    return order;
}

Decor::Report Decor::decorate(int packNumber, bool refreshMatched, const std::function<bool()>& cancelled) {
    Report report;
    auto finish = [&]() -> Report {
        flushDesktopChange();
        return report;
    };
    auto isCancelled = [&] { return cancelled && cancelled(); };

    // 1. The pictures.
    const std::vector<int> styles = pack(packNumber);
    std::map<int, Artwork> pictures;
    for (int style : styles) {
        std::optional<Artwork> a = artwork(style);
        if (!a) {
            report.failed = 1;
            return finish();
        }
        pictures.emplace(style, std::move(*a));
    }
    // 2. The Desktop and the store. Without either nothing is tried, so nothing failed: the log says why.
    std::optional<std::string> desktop = services_.desktop ? services_.desktop() : std::nullopt;
    if (!desktop) {
        sayNoDesktop();
        return finish();
    }
    noDesktopLogged_ = false;
    if (!storeOrSayWhy()) return finish();
    // 3. The listing.
    Error listError;
    std::optional<std::vector<std::string>> names = listDesktop(*desktop, listError);
    if (!names) {
        report.denied = permissionDenied(listError);
        report.failed = report.denied ? 0 : 1;
        return finish();
    }
    // 4, 5. The manifest and the styles in use.
    Manifest manifest = loadManifest();
    if (manifestUnreadable_) {
        report.failed = 1;
        return finish();
    }
    const std::string mine = storeName();
    auto inPack = [&](int style) { return std::find(styles.begin(), styles.end(), style) != styles.end(); };
    std::map<int, int> uses;
    for (const TrackedFolder& e : manifest.folders)
        if (e.store == mine && !e.pending && inPack(e.style)) ++uses[e.style];

    // 6. The file manager's order.
    const std::vector<std::size_t> order = finderOrder(*names);

    auto entryOf = [&](const std::string& key) -> std::optional<TrackedFolder> {
        for (const TrackedFolder& e : manifest.folders)
            if (e.key == key && e.store == mine) return e;
        return std::nullopt;
    };
    std::vector<FolderChange> changes;
    auto plan = [&](const std::string& path, const FolderState& state,
                    const std::optional<TrackedFolder>& previous) {
        int chosen = styles.front();
        for (int style : styles)
            if (uses[style] < uses[chosen]) chosen = style;
        ++uses[chosen];
        TrackedFolder pending;
        pending.key = state.key;
        pending.path = path;
        pending.digest = state.digest ? *state.digest : previous ? previous->digest : std::string();
        pending.style = chosen;
        pending.bookmarkData = previous ? previous->bookmarkData : std::nullopt;
        pending.pending = true;
        pending.store = mine;
        changes.push_back(FolderChange{path, pictures.at(chosen), state, previous, std::move(pending)});
    };

    // 7. The scan.
    struct Candidate {
        std::string path;
        FolderState state;
    };
    std::vector<Candidate> candidates;
    bool changed = false;
    for (std::size_t i : order) {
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
        if (!entry || entry->pending || entry->digest != *state.digest || !inPack(entry->style)) {
            plan(path, state, entry);
            continue;
        }
        // Already the pack's icon. A folder renamed on the Desktop keeps its entry at its new path.
        if (entry->path != path) {
            entry->path = path;
            track(*entry, manifest);
            changed = true;
        }
        if (refreshMatched) {
            int e = 0;
            if (std::optional<Folder> f = open(path, e); f && f->dir.valid()) note(*f);
        }
        ++report.matched;
    }

    // 9 and 11. Recording the changes as pending, applying them, committing.
    // Answers false when the job must end.
    auto commit = [&](bool alsoWhenChanged) {
        const bool any = !changes.empty();
        if (any) {
            for (const FolderChange& c : changes) track(c.pending, manifest);
            try {
                saveManifest(manifest, true);
            } catch (const std::exception&) {
                report.failed += static_cast<int>(changes.size());
                return false;
            }
        }
        if (!any && !(alsoWhenChanged && changed) && !manifestNeedsSave_) return true;
        for (const FolderChange& c : changes) {
            if (isCancelled()) {
                release(c, manifest);
                continue;
            }
            if (applyIcon(c, manifest) == IconResult::applied)
                ++report.updated;
            else
                ++report.failed;
        }
        changes.clear();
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
            if (isCancelled()) break;
            FolderState back;
            try {
                back = reclaim(c.state, c.path, manifest, cancelled);
            } catch (const std::exception&) {
                ++report.failed;
                continue;
            }
            if (back.digest)
                ++report.kept;
            else
                plan(c.path, back, entryOf(back.key));
        }
        if (!commit(false)) return finish();
    }
    return finish();
}

void Decor::sayNoDesktop() {
    if (!noDesktopLogged_) logLine("Folder icons can't be changed: there is no Desktop folder.");
    noDesktopLogged_ = true;
}

IconStore* Decor::storeOrSayWhy() {
    IconStore* icons = store();
    if (icons || noStoreLogged_) return icons;
    if (!services_.desktop || !services_.desktop()) {
        sayNoDesktop(); // the store is looked for in the Desktop folder
        return nullptr;
    }
    logLine("Folder icons can't be changed on this desktop: its file manager keeps them neither in "
            ".directory files (KDE) nor in GIO metadata.");
    noStoreLogged_ = true;
    return nullptr;
}

Decor::Report Decor::restoreFolders(const std::function<bool()>& cancelled) {
    Report report;
    auto isCancelled = [&] { return cancelled && cancelled(); };
    if (!storeOrSayWhy()) {
        // Nothing can be put back here: a failure only when there are icons of ours to put back.
        const bool ours = !loadManifest().folders.empty() || manifestUnreadable_;
        report.failed = ours ? 1 : 0;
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
    std::vector<TrackedFolder> kept;
    auto forget = [&](const TrackedFolder& e) { removeRecord(e.key); };

    for (TrackedFolder entry : loaded.folders) {
        if (entry.store != mine || isCancelled()) {
            kept.push_back(std::move(entry));
            continue;
        }
        Resolution where = resolveEntry(entry);
        if (where.kind == Resolution::Kind::keep) {
            kept.push_back(std::move(entry));
            continue;
        }
        if (where.kind == Resolution::Kind::gone) {
            forget(entry);
            continue;
        }
        tidy(where.path);
        FolderState state;
        try {
            state = inspect(where.path, false, entry.key);
        } catch (const InspectError& e) {
            if (e.kind == InspectError::Kind::foreignIcon && !entry.pending) {
                ++report.kept;
                forget(entry);
            } else {
                ++report.failed;
                kept.push_back(std::move(entry));
            }
            continue;
        }
        if (!state.digest) {
            if (entry.pending) {
                ++report.failed;
                kept.push_back(std::move(entry));
            } else {
                forget(entry);
            }
            continue;
        }
        if (entry.pending) {
            if (*state.digest == entry.digest) {
                entry.style = -1;
            } else if (!state.art || !matchesArtwork(*state.art, entry.style)) {
                ++report.kept;
                forget(entry);
                continue;
            }
            entry.digest = *state.digest;
            entry.pending = false;
            writeRecord(entry.key, entry.digest);
        }
        if (*state.digest != entry.digest) {
            ++report.kept;
            forget(entry);
            continue;
        }
        if (removeIcon(where.path, state)) {
            ++report.updated;
            forget(entry);
        } else {
            ++report.failed;
            kept.push_back(std::move(entry));
        }
    }

    // The Desktop sweep, also for an empty manifest: icons of ours that no entry records.
    if (!isCancelled()) {
        std::optional<std::string> desktop = services_.desktop ? services_.desktop() : std::nullopt;
        Error ignored;
        std::optional<std::vector<std::string>> names =
            desktop ? listDesktop(*desktop, ignored) : std::optional<std::vector<std::string>>();
        if (names) {
            const Manifest now{loaded.version, kept};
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
    }

    if (kept != loaded.folders || manifestNeedsSave_) {
        try {
            saveManifest(Manifest{loaded.version, kept}, false);
        } catch (const std::exception&) {
            ++report.failed;
        }
    }
    flushDesktopChange();
    return report;
}

} // namespace kestrove
