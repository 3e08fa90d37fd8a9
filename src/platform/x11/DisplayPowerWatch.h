#pragma once
// Whether the X server has put the displays to sleep: the screen saver blanking them (its notify events) or
// DPMS taking them out of the "on" power level (standby, suspend and off count as asleep; read every few
// seconds, as DPMS sends no events). On a connection of its own, read through the main thread's event loop.
#include <memory>
#include <optional>

#include <functional>

class QSocketNotifier;
class QTimer;
struct xcb_connection_t;

namespace kestrove {

class DisplayPowerWatch {
public:
    // `display` null: $DISPLAY. Without a server the watch stays silent and asleep() is none.
    explicit DisplayPowerWatch(const char* display = nullptr, int pollMilliseconds = 2000);
    ~DisplayPowerWatch();
    DisplayPowerWatch(const DisplayPowerWatch&) = delete;
    DisplayPowerWatch& operator=(const DisplayPowerWatch&) = delete;

    // The displays sleep; none when neither the screen saver nor DPMS can be read.
    std::optional<bool> asleep() const;
    // Called on the main thread when asleep() changes.
    std::function<void(std::optional<bool>)> onChange;

private:
    void readEvents();
    void readPower();
    void update();
    void drop();

    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    unsigned char saverEvent_ = 0; // first event of the screen-saver extension; 0 without it
    bool dpms_ = false;
    std::optional<bool> blanked_;     // the screen saver is on
    std::optional<bool> poweredDown_; // DPMS is enabled and the level is not "on"
    std::optional<bool> reported_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> poll_;
};

} // namespace kestrove
