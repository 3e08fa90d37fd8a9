/*
 * Edits the icon line of a folder's .directory file as text and puts the result in place without
 * losing what another program wrote meanwhile. set() and remove() take the same path: lock mutex_,
 * clear leftover stages, read the whole file, compare its parsed icon with the one the caller
 * expects, edit the text, then hand it to create() or exchange() or rename the file away. A result
 * of moved means that the file was not in the state the caller expected. Bytes that cannot be
 * accounted for go to recover() instead of being deleted. Neither set() nor remove() notifies
 * anyone; noteChanged() is a separate call.
 */
#include "platform/files/DirectoryFileStore.h"

#include <cerrno>
#include <cstdio>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace kestrove {
namespace {

constexpr std::string_view entryGroup = "[Desktop Entry]";

// Byte offsets into the text: begin to contentEnd is the line without its break, begin to end the
// line with it. For "a\r\nb" the lines are 0, 1, 3 and 3, 4, 4.
struct Line {
    std::size_t begin = 0, contentEnd = 0, end = 0;
};

std::vector<Line> splitLines(std::string_view t) {
    std::vector<Line> lines;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t nl = t.find('\n', i);
        Line l;
        l.begin = i;
        l.end = nl == std::string_view::npos ? t.size() : nl + 1;
        l.contentEnd = nl == std::string_view::npos ? t.size() : nl;
        if (l.contentEnd > l.begin && t[l.contentEnd - 1] == '\r') --l.contentEnd;
        lines.push_back(l);
        i = l.end;
    }
    return lines;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The views point into the classified text, which must outlive them. group keeps its brackets,
// which is why entryGroup is spelled with them.
struct Classified {
    enum class Kind { blank, comment, group, entry, other };
    Kind kind = Kind::other;
    std::string_view group, key, value;
};

Classified classify(std::string_view content) {
    Classified c;
    std::string_view t = trim(content);
    if (t.empty()) {
        c.kind = Classified::Kind::blank;
    } else if (t.front() == '#') {
        c.kind = Classified::Kind::comment;
    } else if (t.front() == '[') {
        c.kind = Classified::Kind::group;
        c.group = t;
    } else if (auto eq = t.find('='); eq != std::string_view::npos) {
        c.kind = Classified::Kind::entry;
        c.key = trim(t.substr(0, eq));
        c.value = trim(t.substr(eq + 1));
    }
    return c;
}

// substr() clips at the end of s, so a text shorter than the prefix compares unequal instead of
// failing.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path a file URI names; none for another kind of address.
std::optional<std::string> pathOfFileUri(std::string_view uri) {
    std::string_view rest;
    if (startsWith(uri, "file:///"))
        rest = uri.substr(7);
    else if (startsWith(uri, "file://localhost/"))
        rest = uri.substr(16);
    else
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // Both digits must be present: in "/%4" the percent sign is at 1, 1 + 2 reaches the
            // size 3, and the address is refused.
            if (i + 2 >= rest.size()) return std::nullopt;
            int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            return std::nullopt;
        } else {
            out.push_back(rest[i]);
        }
    }
    // %00 decodes to a null byte, which would end the path early once it is passed on as a C
    // string.
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

} // namespace

// files and recovered are kept as references, so both must outlive the store.
DirectoryFileStore::DirectoryFileStore(FolderFiles& files, RecoveredFiles& recovered, std::string pictures,
                                       Notifier notify, std::uint64_t seed)
    : files_(files), recovered_(recovered), pictures_(std::move(pictures)), notify_(std::move(notify)) {
    random_.state = seed;
}

std::string DirectoryFileStore::escape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            // trim() strips spaces from both ends of a value when it is read, so only those need
            // an escape: " a b " is written \sa b\s.
            out += (i == 0 || i + 1 == value.size()) ? "\\s" : " ";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                // Backslash, x, two digits and the closing null fill the five bytes exactly.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
                out += hex;
            } else {
                out.push_back(c);
            }
        }
    }
    return out;
}

std::string DirectoryFileStore::unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        const char c = value[++i];
        switch (c) {
        case 's':
            out.push_back(' ');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case 'x':
            // i stands on the x here, and both digits must lie inside the value: \x1f gives the
            // one byte 0x1f, while a value ending in \x1 gives the two characters x1.
            if (i + 2 < value.size() && hexValue(value[i + 1]) >= 0 && hexValue(value[i + 2]) >= 0) {
                out.push_back(static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
                i += 2;
            } else {
                out.push_back('x');
            }
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Accepts just the form stageName() produces, lower-case digits included. tidyLocked() deletes or
// hands over files on the strength of this test, so a looser one would reach files of other
// programs.
bool DirectoryFileStore::isStageName(std::string_view name) {
    const std::string_view prefix = stagePrefix;
    if (name.size() != prefix.size() + 16 || !startsWith(name, prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A repeated group or key makes the text foreign even outside [Desktop Entry], so the scan runs to
// the end before it answers. A text that passes has at most one [Desktop Entry] header and one
// Icon line in it, and withIcon() builds on that.
DirectoryFileStore::Parsed DirectoryFileStore::parse(std::string_view text) {
    Parsed p;
    auto foreign = [] {
        Parsed f;
        f.kind = Parsed::Kind::foreign;
        return f;
    };
    if (!validUtf8(text)) return foreign();
    std::set<std::string_view> groups;
    // Keys are paired with their group, so Name in two groups is no repeat. Keys ahead of the
    // first header are filed under an empty group name.
    std::set<std::pair<std::string_view, std::string_view>> keys;
    std::string_view current;
    bool inEntry = false, hasEntry = false, entryHasLines = false, hasIcon = false;
    std::string icon;
    for (const Line& l : splitLines(text)) {
        Classified c = classify(text.substr(l.begin, l.contentEnd - l.begin));
        if (c.kind == Classified::Kind::group) {
            if (!groups.insert(c.group).second) return foreign(); // a repeated group
            current = c.group;
            inEntry = current == entryGroup;
            if (inEntry) hasEntry = true;
            continue;
        }
        // Blank lines and comments count as content too, in step with withoutIcon(), which keeps
        // the header when one of them is left.
        if (inEntry) entryHasLines = true;
        if (c.kind != Classified::Kind::entry) continue;
        if (!keys.insert({current, c.key}).second) return foreign(); // a repeated key
        if (!inEntry) continue;
        if (c.key == "Icon") {
            hasIcon = true;
            icon = unescape(c.value);
        } else if (startsWith(c.key, "Icon[") || c.key == "EmptyIcon" || startsWith(c.key, "EmptyIcon[")) {
            return foreign();
        }
    }
    // An empty group could not be told from one we added.
    if (hasEntry && !entryHasLines) return foreign();
    if (hasIcon) {
        if (icon.empty()) return foreign();
        p.kind = Parsed::Kind::icon;
        p.icon = std::move(icon);
    }
    return p;
}

std::optional<std::string> DirectoryFileStore::withIcon(std::string_view text, const std::string& reference) {
    if (parse(text).kind == Parsed::Kind::foreign) return std::nullopt;
    const std::string line = "Icon=" + escape(reference);
    const std::vector<Line> lines = splitLines(text);
    std::optional<Line> header, iconLine;
    bool inEntry = false;
    for (const Line& l : lines) {
        Classified c = classify(text.substr(l.begin, l.contentEnd - l.begin));
        if (c.kind == Classified::Kind::group) {
            inEntry = c.group == entryGroup;
            if (inEntry) header = l;
        } else if (inEntry && c.kind == Classified::Kind::entry && c.key == "Icon") {
            iconLine = l;
        }
    }
    std::string out;
    if (iconLine) {
        // Only the content is replaced; the text from contentEnd on carries the line's own break,
        // \n or \r\n.
        out.append(text.substr(0, iconLine->begin)).append(line).append(text.substr(iconLine->contentEnd));
    } else if (header) {
        // A header with no line break is the end of the text. The break added for it would stay
        // behind later, as withoutIcon() removes whole lines only.
        if (header->end == header->contentEnd || text[header->end - 1] != '\n') return std::nullopt;
        out.append(text.substr(0, header->end)).append(line).append("\n").append(text.substr(header->end));
    } else if (text.empty()) {
        out.append(entryGroup).append("\n").append(line).append("\n").append(wasEmptyKey).append("=true\n");
    } else if (text.back() == '\n') {
        out.append(text).append(entryGroup).append("\n").append(line).append("\n");
    } else if (classify(text.substr(lines[0].begin, lines[0].contentEnd - lines[0].begin)).kind ==
               Classified::Kind::group) {
        // The new group may go first only because the text itself opens with a header; other
        // leading lines would fall into our group. "[A]\nx=1" gets two lines in front, and
        // withoutIcon() takes exactly those two away again.
        out.append(entryGroup).append("\n").append(line).append("\n").append(text);
    } else {
        return std::nullopt;
    }
    return out;
}

std::string DirectoryFileStore::withoutIcon(std::string_view text,
                                            const std::function<bool(const std::string&)>& drop) {
    const std::vector<Line> lines = splitLines(text);
    std::vector<bool> dropped(lines.size(), false);
    std::vector<std::size_t> marks;
    std::optional<std::size_t> header;
    bool inEntry = false, any = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        Classified c = classify(text.substr(l.begin, l.contentEnd - l.begin));
        if (c.kind == Classified::Kind::group) {
            inEntry = c.group == entryGroup;
            if (inEntry && !header) header = i;
        } else if (inEntry && c.kind == Classified::Kind::entry && c.key == "Icon" &&
                   drop(unescape(c.value))) {
            dropped[i] = any = true;
        } else if (inEntry && c.kind == Classified::Kind::entry && c.key == wasEmptyKey) {
            marks.push_back(i);
        }
    }
    // The empty-file mark goes only together with an icon; with no icon dropped the text comes
    // back untouched, mark included.
    if (!any) return std::string(text);
    for (std::size_t i : marks) dropped[i] = true;
    if (header) {
        // The header goes only when each line up to the next group was dropped; a single blank
        // line or comment left there keeps it.
        bool empty = true;
        for (std::size_t i = *header + 1; i < lines.size(); ++i) {
            Classified c = classify(text.substr(lines[i].begin, lines[i].contentEnd - lines[i].begin));
            if (c.kind == Classified::Kind::group) break;
            if (!dropped[i]) empty = false;
        }
        if (empty) dropped[*header] = true;
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!dropped[i]) out.append(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    return out;
}

bool DirectoryFileStore::ours(const std::string& reference) const {
    // Without the check for an empty pictures_ the prefix would be "/" and claim every absolute
    // path. The added slash keeps /pics from matching /pics2/a.png.
    return !pictures_.empty() && startsWith(reference, pictures_ + "/");
}

// Two draws give eight hex digits each; a draw of 0.5 becomes 80000000. next() has to stay below 1
// for the product to fit in 32 bits. The callers run under mutex_, which guards random_.
std::string DirectoryFileStore::stageName() {
    char hex[17];
    const auto hi = static_cast<std::uint32_t>(random_.next() * 4294967296.0);
    const auto lo = static_cast<std::uint32_t>(random_.next() * 4294967296.0);
    std::snprintf(hex, sizeof hex, "%08x%08x", hi, lo);
    return std::string(stagePrefix) + hex;
}

// Takes no lock and changes nothing. A missing file and a file without an Icon both give the
// untouched default record, while foreign marks a file that set() and remove() will refuse to
// edit.
IconRecord DirectoryFileStore::read(const StoreFolder& folder) {
    IconRecord r;
    WholeFile w = readWhole(files_, folder.fd, fileName, maxFileSize);
    switch (w.kind) {
    case WholeFile::Kind::absent:
        return r;
    case WholeFile::Kind::tooLarge:
        r.kind = IconRecord::Kind::foreign;
        return r;
    case WholeFile::Kind::changed:
        r.kind = IconRecord::Kind::failed;
        r.message = "The icon changed while Kestrove was checking it.";
        return r;
    case WholeFile::Kind::failed:
        // A link, a FIFO or a device in its place is not a file this store wrote.
        if (w.error == ELOOP || w.error == EINVAL) {
            r.kind = IconRecord::Kind::foreign;
        } else {
            r.kind = IconRecord::Kind::failed;
            r.error = w.error;
        }
        return r;
    case WholeFile::Kind::read:
        break;
    }
    // exchange() puts a new file under this name, so a second hard link would be left with the old
    // content; such a file is not touched.
    if (w.status.links != 1) {
        r.kind = IconRecord::Kind::foreign;
        return r;
    }
    Parsed p = parse(w.bytes);
    if (p.kind == Parsed::Kind::foreign) r.kind = IconRecord::Kind::foreign;
    if (p.kind != Parsed::Kind::icon) return r;
    r.kind = IconRecord::Kind::icon;
    // The reference stays as stored, since set() and remove() compare it with the expected value.
    // The picture is derived from it: an absolute or ./ path is passed on as it stands, a file URI
    // is decoded.
    r.reference = p.icon;
    if (p.icon.front() == '/')
        r.picture = p.icon;
    else if (startsWith(p.icon, "./"))
        r.picture = p.icon;
    else
        r.picture = pathOfFileUri(p.icon); // else a themed icon's name: no picture of its own
    return r;
}

// Writes the complete file before it gets its name. link() does not replace an existing name, so a
// .directory that appeared in the meantime wins and the answer is moved.
StoreWrite DirectoryFileStore::create(const StoreFolder& folder, const std::string& text) {
    Fd file;
    int e = files_.createUnnamed(folder.fd, 0644, file);
    std::string stage;
    if (e == EOPNOTSUPP || e == EISDIR || e == EINVAL) {
        // No unnamed files here: a stage file, linked to the name without replacing it.
        file.reset();
        stage = stageName();
        e = files_.create(folder.fd, stage, 0644, file);
        // A valid descriptor after an error shows that the stage was made and has to go. Without
        // one nothing is unlinked, as the name could belong to someone else's file.
        if (e && file.valid()) {
            file.reset();
            files_.unlink(folder.fd, stage, 0);
        }
    }
    if (e) return StoreWrite::failure(e);
    e = files_.write(file.get(), text);
    // Synced before it is linked, so that a crash does not leave the name on a file whose text
    // never reached the disk. The descriptor stays open until then because link() works from it.
    if (!e) e = files_.sync(file.get());
    if (!e) e = files_.link(file.get(), folder.fd, fileName);
    file.reset();
    // After the link the file has two names. Dropping the stage name brings the count back to one,
    // without which read() would report the file as foreign.
    if (!stage.empty()) files_.unlink(folder.fd, stage, 0);
    if (e == EEXIST) return StoreWrite::moved();
    if (e) return StoreWrite::failure(e);
    files_.sync(folder.fd);
    return StoreWrite::ok();
}

void DirectoryFileStore::recover(const StoreFolder& folder, const std::string& name,
                                 const std::string& reason) {
    recovered_.keep(folder.fd, name, folder.path + "/" + fileName, fileName, reason);
}

// Stages next, swaps it with .directory and only then looks at what came out. If the displaced
// bytes equal read, nobody interfered and they are deleted; otherwise the two files are swapped
// back. Checking after the swap leaves no gap in which another program's write could be
// overwritten unseen.
StoreWrite DirectoryFileStore::exchange(const StoreFolder& folder, const std::string& read,
                                        const std::string& next) {
    FileStatus current;
    mode_t mode = 0644;
    // The stage takes over the permission bits of the file it replaces, since the swap would
    // otherwise change them; 0644 serves when they cannot be read.
    if (files_.status(folder.fd, fileName, current) == 0) mode = current.mode & 07777;
    const std::string stage = stageName();
    Fd file;
    int e = files_.create(folder.fd, stage, mode, file);
    if (!e) e = files_.write(file.get(), next);
    if (!e) e = files_.sync(file.get());
    // Noted before reset() closes the file, because the cleanup below depends on whether the stage
    // was created.
    const bool made = file.valid();
    file.reset();
    if (e) {
        if (made) files_.unlink(folder.fd, stage, 0);
        return StoreWrite::failure(e);
    }
    e = files_.rename(folder.fd, stage, folder.fd, fileName, RENAME_EXCHANGE);
    if (e == EINVAL || e == ENOSYS || e == EOPNOTSUPP) {
        // The file system cannot exchange: replaced in place after one more look.
        WholeFile again = readWhole(files_, folder.fd, fileName, maxFileSize);
        // A plain rename destroys the current file instead of handing it back, so bytes and link
        // count are compared immediately before it.
        if (again.kind == WholeFile::Kind::read && again.bytes == read && again.status.links == 1) {
            e = files_.rename(folder.fd, stage, folder.fd, fileName, 0);
            if (!e) {
                files_.sync(folder.fd);
                return StoreWrite::ok();
            }
        }
        files_.unlink(folder.fd, stage, 0);
        return e ? StoreWrite::failure(e) : StoreWrite::moved();
    }
    if (e) {
        files_.unlink(folder.fd, stage, 0);
        // ENOENT means that .directory vanished after it was read, which is a change by someone
        // else and not a failure.
        return e == ENOENT ? StoreWrite::moved() : StoreWrite::failure(e);
    }
    // The stage name now holds the file that was in place, possibly another program's work, so it
    // is compared before anything is deleted.
    WholeFile displaced = readWhole(files_, folder.fd, stage, maxFileSize);
    if (displaced.kind == WholeFile::Kind::read && displaced.bytes == read) {
        files_.unlink(folder.fd, stage, 0);
        files_.sync(folder.fd);
        return StoreWrite::ok();
    }
    // Another program wrote the file between the read and the exchange: its file goes back.
    if (files_.rename(folder.fd, stage, folder.fd, fileName, RENAME_EXCHANGE) == 0) {
        // The swap back should leave our own text under the stage name. Other bytes mean that yet
        // another write came in between, and they are kept through recover().
        WholeFile back = readWhole(files_, folder.fd, stage, maxFileSize);
        if (back.kind == WholeFile::Kind::read && back.bytes == next)
            files_.unlink(folder.fd, stage, 0);
        else
            recover(folder, stage, "the file changed again while Kestrove put it back");
    } else {
        recover(folder, stage, "the file changed while Kestrove wrote its icon");
    }
    files_.sync(folder.fd);
    return StoreWrite::moved();
}

// No expected value means that the caller saw no icon: the file must be absent, or present and
// free of an Icon. A new file is created only in that case.
StoreWrite DirectoryFileStore::set(const StoreFolder& folder, const std::optional<std::string>& expected,
                                   const std::string& reference) {
    std::lock_guard lock(mutex_);
    // The public tidy() would lock mutex_ a second time, which a std::mutex does not allow.
    tidyLocked(folder);
    WholeFile w = readWhole(files_, folder.fd, fileName, maxFileSize);
    if (w.kind == WholeFile::Kind::absent) {
        if (expected) return StoreWrite::moved();
        return create(folder, std::string(entryGroup) + "\nIcon=" + escape(reference) + "\n");
    }
    if (w.kind == WholeFile::Kind::failed && w.error != ELOOP && w.error != EINVAL)
        return StoreWrite::failure(w.error);
    if (w.kind != WholeFile::Kind::read || w.status.links != 1) return StoreWrite::moved();
    Parsed p = parse(w.bytes);
    // A foreign text fails both forms of this test, so it is never edited.
    if (expected ? (p.kind != Parsed::Kind::icon || p.icon != *expected) : p.kind != Parsed::Kind::standard)
        return StoreWrite::moved();
    std::optional<std::string> next = withIcon(w.bytes, reference);
    if (!next) return StoreWrite::moved();
    return exchange(folder, w.bytes, *next);
}

StoreWrite DirectoryFileStore::remove(const StoreFolder& folder, const std::string& expected) {
    std::lock_guard lock(mutex_);
    tidyLocked(folder);
    WholeFile w = readWhole(files_, folder.fd, fileName, maxFileSize);
    if (w.kind == WholeFile::Kind::failed && w.error != ELOOP && w.error != EINVAL)
        return StoreWrite::failure(w.error);
    if (w.kind != WholeFile::Kind::read || w.status.links != 1) return StoreWrite::moved();
    Parsed p = parse(w.bytes);
    if (p.kind != Parsed::Kind::icon || p.icon != expected) return StoreWrite::moved();
    const std::string rest = withoutIcon(w.bytes, [&](const std::string& r) { return r == expected; });
    // A file that was empty before our icon stays, empty.
    if (!rest.empty() || w.bytes.find(std::string("\n") + wasEmptyKey + "=") != std::string::npos)
        return exchange(folder, w.bytes, rest);
    // Nothing else is left: the file goes, by a rename that is checked like an exchange.
    const std::string stage = stageName();
    int e = files_.rename(folder.fd, fileName, folder.fd, stage, RENAME_NOREPLACE);
    // Without the flag a file already under the stage name would be replaced, so this step leans
    // on the name being freshly drawn.
    if (e == EINVAL) e = files_.rename(folder.fd, fileName, folder.fd, stage, 0);
    if (e) return e == ENOENT ? StoreWrite::moved() : StoreWrite::failure(e);
    // Reading after the rename compares the very file that was taken away, including a write that
    // landed since the first read.
    WholeFile moved = readWhole(files_, folder.fd, stage, maxFileSize);
    if (moved.kind == WholeFile::Kind::read && moved.bytes == w.bytes) {
        files_.unlink(folder.fd, stage, 0);
        files_.sync(folder.fd);
        return StoreWrite::ok();
    }
    // RENAME_NOREPLACE protects a .directory that was created while the name was free; the file
    // taken away then goes to recover() instead.
    e = files_.rename(folder.fd, stage, folder.fd, fileName, RENAME_NOREPLACE);
    if (e) recover(folder, stage, "the file changed while Kestrove removed its icon");
    files_.sync(folder.fd);
    return StoreWrite::moved();
}

void DirectoryFileStore::tidy(const StoreFolder& folder) {
    std::lock_guard lock(mutex_);
    tidyLocked(folder);
}

// Clears up stages left by an interrupted write; the caller holds mutex_, so no stage of this
// store is in use. A folder that cannot be listed is left alone.
void DirectoryFileStore::tidyLocked(const StoreFolder& folder) {
    std::vector<std::string> names;
    if (files_.list(folder.fd, names) != 0) return;
    auto mine = [this](const std::string& r) { return ours(r); };
    for (const std::string& n : names) {
        if (!isStageName(n)) continue;
        WholeFile stage = readWhole(files_, folder.fd, n, maxFileSize);
        WholeFile file = readWhole(files_, folder.fd, fileName, maxFileSize);
        if (stage.kind == WholeFile::Kind::read) {
            const std::string left = withoutIcon(stage.bytes, mine);
            const bool fileKnown = file.kind == WholeFile::Kind::read || file.kind == WholeFile::Kind::absent;
            // Both sides are compared without our own icons. If the stage has our Icon and Name=x
            // and the file just Name=x, both reduce to the same text and the stage can go. A stage
            // that still names someone else's icon differs from a file with ours, and is kept
            // through recover().
            if (left.empty() || (fileKnown && left == withoutIcon(file.bytes, mine))) {
                files_.unlink(folder.fd, n, 0);
                continue;
            }
        }
        recover(folder, n, "left by a change that did not finish");
    }
}

void DirectoryFileStore::noteChanged(const StoreFolder& folder, bool withRecord) {
    // Calling an empty std::function throws, so a store without a notifier stops here.
    if (!notify_) return;
    std::vector<std::string> paths{folder.path};
    if (withRecord) paths.push_back(folder.path + "/" + fileName);
    notify_(paths);
}

} // namespace kestrove
