/*
 * Combines the screen saver's state and the DPMS power level into one asleep() value and calls
 * onChange when it differs from the last one reported. The constructor reads both with blocking
 * requests; afterwards a socket notifier brings screen-saver events and a timer polls DPMS, and
 * both paths end in update(). A broken connection is dropped together with its readings, which
 * turns the value into none.
 */
#include "platform/x11/DisplayPowerWatch.h"
#include "platform/x11/ScreenConnection.h"

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>

namespace kestrove {

DisplayPowerWatch::DisplayPowerWatch(const char* display, int pollMilliseconds) {
    auto screen = connectToScreen(display);
    if (!screen.connection) return;
    connection_ = screen.connection;
    root_ = screen.root;

    if (const auto* ext = xcb_get_extension_data(connection_, &xcb_screensaver_id); ext && ext->present) {
        saverEvent_ = ext->first_event;
        // Subscribing before the query leaves no gap: a change after the query's answer arrives as
        // an event.
        xcb_screensaver_select_input(connection_, root_, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
        auto* info = xcb_screensaver_query_info_reply(
            connection_, xcb_screensaver_query_info(connection_, root_), nullptr);
        if (info) blanked_ = info->state == XCB_SCREENSAVER_STATE_ON;
        std::free(info);
    }
    if (const auto* ext = xcb_get_extension_data(connection_, &xcb_dpms_id); ext && ext->present) {
        auto* capable = xcb_dpms_capable_reply(connection_, xcb_dpms_capable(connection_), nullptr);
        dpms_ = capable && capable->capable;
        std::free(capable);
    }
    readPower();
    // The starting state is the baseline and not reported as a change, so an owner has to read
    // asleep() itself after construction.
    reported_ = asleep();

    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    if (dpms_) {
        poll_ = std::make_unique<QTimer>();
        poll_->setInterval(pollMilliseconds > 0 ? pollMilliseconds : 2000);
        QObject::connect(poll_.get(), &QTimer::timeout, [this] {
            readPower();
            update();
        });
        poll_->start();
    }
    readEvents(); // events that arrived with the replies above
}

DisplayPowerWatch::~DisplayPowerWatch() {
    poll_.reset();
    // Goes before the connection, because disconnecting closes the socket it watches.
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
}

void DisplayPowerWatch::drop() {
    poll_.reset();
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    blanked_.reset();
    poweredDown_.reset();
}

std::optional<bool> DisplayPowerWatch::asleep() const {
    if (!blanked_ && !poweredDown_) return std::nullopt;
    // One readable source is enough, and an unknown one counts as awake: blanked_ none with
    // poweredDown_ true gives true.
    return blanked_.value_or(false) || poweredDown_.value_or(false);
}

void DisplayPowerWatch::readPower() {
    if (!connection_ || !dpms_) return;
    auto* info = xcb_dpms_info_reply(connection_, xcb_dpms_info(connection_), nullptr);
    // The level counts only while DPMS is enabled. Without a reply the previous reading stays.
    if (info) poweredDown_ = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    if (xcb_connection_has_error(connection_)) drop();
}

void DisplayPowerWatch::readEvents() {
    if (!connection_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const uint8_t type = event->response_type & 0x7f;
        // XCB_SCREENSAVER_NOTIFY is 0, so without the saverEvent_ test an X error, whose type is
        // also 0, would pass for this event when the extension is absent.
        if (saverEvent_ && type == saverEvent_ + XCB_SCREENSAVER_NOTIFY) {
            const auto* n = reinterpret_cast<xcb_screensaver_notify_event_t*>(event);
            if (n->state == XCB_SCREENSAVER_STATE_ON)
                blanked_ = true;
            else if (n->state == XCB_SCREENSAVER_STATE_OFF || n->state == XCB_SCREENSAVER_STATE_DISABLED)
                blanked_ = false;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) drop();
    update();
}

void DisplayPowerWatch::update() {
    const std::optional<bool> now = asleep();
    if (now == reported_) return;
    // Stored before the call, so a callback that leads back here doesn't report the same change
    // twice.
    reported_ = now;
    if (onChange) onChange(now);
}

} // namespace kestrove
