#pragma once
// The scene pictures above the desktop. No pictures are shown yet: showing arranges nothing and
// closing has nothing to close; the menu-bar tone is kept for when they are.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrove {

class Backdrop {
public:
    // The picture `number` on the screens with these identifiers; none or no screens: none shown.
    void show(std::optional<int> number, const std::vector<std::string>& screens);
    // Closes every backdrop panel at once.
    void close();
    // A picture could not be decoded (main thread).
    std::function<void()> onFailure;

    bool darkMenuText() const { return darkMenuText_; }
    void setDarkMenuText(bool dark) { darkMenuText_ = dark; }

    std::optional<int> shown() const { return shown_; }

private:
    std::optional<int> shown_;
    bool darkMenuText_ = false;
};

} // namespace kestrove
