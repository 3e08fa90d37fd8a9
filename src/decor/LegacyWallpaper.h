#pragma once
// Puts back desktop pictures that were changed to a scene picture placed in our Wallpapers folder, as the
// records under "Decor.wallpaper." + a display's identifier tell: where a display still shows such a
// picture, the earlier one goes back with its options, the record goes, and the placed picture is deleted
// once no record names it. Nothing else is ever changed. A picture this process shows now (the desktop's own
// picture panel) is no leftover: its record stays until the panel puts the picture back. Main thread only,
// but for `restoreAll`.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/DesktopPictures.h"
#include "platform/files/KeyValueStore.h"

namespace kestrove {

class LegacyWallpaper {
public:
    // One record: the picture a display showed, its options, and the picture set in its place.
    struct Wallpaper {
        std::optional<std::string> previous; // an absolute URL
        std::optional<int> scaling;          // 0 scaled down, 1 stretched, 2 centred, 3 scaled to fill or fit
        std::optional<bool> clipping;
        std::optional<std::vector<double>> fill;     // red, green, blue, alpha from 0 to 1
        std::string applied;                         // an absolute URL
        std::optional<int> workspace = std::nullopt; // the workspace it was set on; none: the current one
        friend bool operator==(const Wallpaper&, const Wallpaper&) = default;
    };
    using Options = DesktopPictures::Options;
    using Workspace = DesktopPictures::Workspace;
    using Setting = DesktopPictures;
    struct Services {
        std::shared_ptr<KeyValueStore> records;
        std::function<std::vector<std::string>()> displays; // the displays' identifiers, in order
        std::shared_ptr<Setting> setting;                   // none: no display is restored
        std::string dataHome;                               // $XDG_DATA_HOME
    };

    static constexpr const char* keyPrefix = "Decor.wallpaper.";
    static constexpr std::size_t maxRecordSize = 1u << 20;

    explicit LegacyWallpaper(Services services) : services_(std::move(services)) {}

    bool pending() const;
    // Every listed display, skipping the pictures shown now.
    void restore();
    // Puts back display `id`'s earlier pictures where it shows one of its records' pictures (one record per
    // workspace); true when one went back. `evenShown`: also the pictures this process shows now.
    bool restoreDisplay(const std::string& id, bool evenShown = false);
    // Every display that has records, listed or not, the pictures shown now too: the X server is gone and
    // the process ends. Any thread.
    void restoreAll();
    // Display `id` shows the placed picture `path` now, for this process, or no longer.
    void shows(const std::string& id, const std::string& path);
    void stopsShowing(const std::string& id, const std::string& path);
    const Services& services() const { return services_; }

    // The records under `key`: a list, or one record; none for no value. Throws on a value that decodes
    // as neither (or is over 1 MiB).
    std::vector<Wallpaper> loadWallpapers(const std::string& key) const;
    // An empty list removes the key. False when the store could not be written.
    bool storeWallpapers(const std::vector<Wallpaper>& list, const std::string& key);
    // A picture that may be put back: a readable regular image file outside the Wallpapers folder.
    bool usable(const std::string& url) const;
    bool isManagedWallpaper(const std::string& url) const;
    std::string wallpaperDirectory() const;
    // Deletes a placed scene picture no record names, never through a link.
    void pruneWallpaper(const std::string& url);

    // The options of a record, with unknown scaling codes dropped and fill components clamped.
    static Options optionsOf(const Wallpaper& w);
    // The local path of a file URL or absolute path, standardised; none unless it is absolute UTF-8 without
    // NUL characters.
    static std::optional<std::string> filePath(const std::string& url);
    // The same for a path read from a record: it must be normalised as it stands.
    static std::optional<std::string> recordedPath(const std::string& url);

private:
    Services services_;
    std::set<std::pair<std::string, std::string>> shown_; // display, placed picture
};

} // namespace kestrove
