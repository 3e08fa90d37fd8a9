#pragma once
// Displays, pointer state and input counters of an X11 session. XInput 2 raw events on the root window give
// the mouse monitor, the press counters, the time of the last key press and the time the pointer was last
// moved or pressed; key codes are never kept.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Geometry.h"
#include "platform/DesktopInput.h"
#include "platform/x11/WorkAreas.h"

namespace kestrove {

class X11Connection;

class X11Input final : public DesktopInput {
public:
    using Post = std::function<void(std::function<void()>)>;

    // `display` empty: $DISPLAY; `post` runs a task on the main thread; `devicePixelRatio`: device pixels per
    // point, as the program's windows are scaled. None when the server cannot be
    // reached or lacks XInput 2.
    static std::unique_ptr<X11Input> open(const std::string& display, double doubleClickInterval, Post post,
                                          double devicePixelRatio = 1);
    ~X11Input() override;

    std::vector<Screen> screens() override;
    State state() override;
    double secondsSinceKeyDown() override;
    uint32_t leftDownCount() override { return presses_.load(); }
    uint32_t rightDownCount() override { return rightPresses_.load(); }
    // Seconds since the pointer last moved or a button was pressed (keys do not count); infinite before
    // either happened.
    double secondsSincePointer();
    double doubleClickInterval() override { return doubleClickInterval_; }
    void watch(Handlers handlers) override;
    void unwatch() override;
    void setOwnPanels(const std::vector<uint32_t>& numbers) override;

private:
    struct Hub {
        Handlers handlers;
    };

    X11Input(std::unique_ptr<X11Connection> main, std::unique_ptr<X11Connection> events, double interval,
             Post post, double pointsPerPixel);
    void listen(const std::weak_ptr<Hub>& hub);
    void refreshScreens();
    std::optional<CGRect> workArea();
    std::pair<uint32_t, uint32_t> rootSize();
    std::vector<Strut> struts(uint32_t rootWidth, uint32_t rootHeight);

    std::unique_ptr<X11Connection> main_;   // main-thread queries
    std::unique_ptr<X11Connection> events_; // the listening thread's own
    double doubleClickInterval_;
    double k_ = 1; // points per device pixel
    Post post_;
    std::shared_ptr<Hub> hub_ = std::make_shared<Hub>();
    std::atomic<uint32_t> presses_{0};
    std::atomic<uint32_t> rightPresses_{0};
    std::atomic<double> lastKey_;
    std::atomic<double> lastPointer_;
    std::atomic<bool> screensDirty_{true};
    std::vector<Screen> screens_;
    std::mutex panelsMutex_;
    std::vector<uint32_t> panels_;
    int primaryX_ = 0, primaryY_ = 0, primaryHeight_ = 0;
    uint8_t xinputOpcode_ = 0;
    uint8_t randrEvent_ = 0;
    int wake_ = -1;
    std::thread thread_;
};

} // namespace kestrove
