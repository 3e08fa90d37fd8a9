#pragma once
// Folder icons as KDE's file managers keep them: the `Icon` key of the `[Desktop Entry]` group in the
// folder's `.directory` file. Writes are atomic against other programs: a new file is linked in without
// replacing one; an edit is staged beside the file and exchanged with it (RENAME_EXCHANGE), and the bytes it
// displaced must be the bytes read, or the exchange is undone. Every line but our `Icon` stays byte for byte.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Seeded.h"
#include "platform/files/FolderFiles.h"
#include "platform/files/IconStore.h"
#include "platform/files/RecoveredFiles.h"

namespace kestrove {

class DirectoryFileStore final : public IconStore {
public:
    // Told the paths of changed items (the program sends org.kde.KDirNotify.FilesChanged).
    using Notifier = std::function<void(const std::vector<std::string>& paths)>;

    // `pictures` is the folder of our own pictures: an `Icon` naming a file in it is ours.
    DirectoryFileStore(FolderFiles& files, RecoveredFiles& recovered, std::string pictures, Notifier notify,
                       std::uint64_t seed);

    static constexpr const char* fileName = ".directory";
    static constexpr const char* stagePrefix = ".kestrove-stage-";
    // Marks the group we added to a `.directory` that was empty, so that it comes back empty, not gone.
    static constexpr const char* wasEmptyKey = "X-Kestrove-WasEmpty";
    static constexpr std::uint64_t maxFileSize = 16u << 20;

    std::string name() const override { return "kde"; }
    IconRecord read(const StoreFolder& folder) override;
    std::string referenceFor(const std::string& picture) const override { return picture; }
    StoreWrite set(const StoreFolder& folder, const std::optional<std::string>& expected,
                   const std::string& reference) override;
    StoreWrite remove(const StoreFolder& folder, const std::string& expected) override;
    void tidy(const StoreFolder& folder) override;
    void noteChanged(const StoreFolder& folder, bool withRecord) override;

    // The text of a `.directory` file.
    struct Parsed {
        enum class Kind { standard, icon, foreign };
        Kind kind = Kind::standard;
        std::string icon; // unescaped
    };
    static Parsed parse(std::string_view text);
    // `text` with its `Icon` set to `reference`: the line replaced in place, else inserted under the group's
    // header, else a new group at the end (or the start, before a group, when the text has no final line
    // break; marked `wasEmptyKey` when the text is empty). None when the text cannot be edited so that the
    // edit comes out again exactly.
    static std::optional<std::string> withIcon(std::string_view text, const std::string& reference);
    // `text` without the `Icon` lines of `[Desktop Entry]` that `drop` accepts (and then without our mark of
    // an empty file), and without the group's header when nothing else is left in it.
    static std::string withoutIcon(std::string_view text,
                                   const std::function<bool(const std::string&)>& drop);
    // A value as KConfig writes and reads it (\s, \t, \n, \r, \\, \xHH).
    static std::string escape(std::string_view value);
    static std::string unescape(std::string_view value);
    // Whether `name` is a stage file of ours.
    static bool isStageName(std::string_view name);

private:
    bool ours(const std::string& reference) const;
    void tidyLocked(const StoreFolder& folder);
    std::string stageName();
    // Swaps `next` in for the `.directory` that held `read`.
    StoreWrite exchange(const StoreFolder& folder, const std::string& read, const std::string& next);
    StoreWrite create(const StoreFolder& folder, const std::string& text);
    // Keeps the stage `name` in the recovered folder, or leaves it for a later tidy.
    void recover(const StoreFolder& folder, const std::string& name, const std::string& reason);

    FolderFiles& files_;
    RecoveredFiles& recovered_;
    std::string pictures_;
    Notifier notify_;
    std::mutex mutex_;
    Seeded random_;
};

} // namespace kestrove
