/*
 * Opens a short-lived connection, asks for the screen saver's timeout, then for the DPMS state and
 * timeouts, and closes it on each way out. The saver's answer decides whether there is a result at
 * all; the DPMS values only add to it.
 */
#include "platform/x11/DisplaySleep.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace kestrove {

std::optional<DisplaySleepTimeouts> readDisplaySleepTimeouts(const char* display) {
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return std::nullopt;
    }
    DisplaySleepTimeouts t;
    std::optional<DisplaySleepTimeouts> result;
    auto saverCookie = xcb_get_screen_saver(c);
    if (auto* saver = xcb_get_screen_saver_reply(c, saverCookie, nullptr)) {
        t.screenSaver = saver->timeout;
        std::free(saver);
        result = t;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_dpms_id);
    // DPMS is asked only once the saver's timeout is in hand, so a failed saver reply gives none.
    if (result && ext && ext->present) {
        auto* capable = xcb_dpms_capable_reply(c, xcb_dpms_capable(c), nullptr);
        bool isCapable = capable && capable->capable;
        std::free(capable);
        if (isCapable) {
            auto* info = xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr);
            bool enabled = info && info->state;
            std::free(info);
            auto* timeouts = xcb_dpms_get_timeouts_reply(c, xcb_dpms_get_timeouts(c), nullptr);
            if (timeouts) {
                // The on/off state is stored only together with the timeouts: without their reply
                // the DPMS fields keep their defaults.
                t.dpmsEnabled = enabled;
                t.standby = timeouts->standby_timeout;
                t.suspend = timeouts->suspend_timeout;
                t.off = timeouts->off_timeout;
                std::free(timeouts);
            }
            result = t;
        }
    }
    xcb_disconnect(c);
    return result;
}

} // namespace kestrove
