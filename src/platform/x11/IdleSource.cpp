/*
 * Keeps one connection open between calls and asks the screen-saver extension on it for the idle
 * time. idleSeconds goes through connect, which reuses a working connection or replaces a broken
 * one, while a failed query drops it so that the next call starts afresh.
 */
#include "platform/x11/IdleSource.h"
#include "platform/x11/ScreenConnection.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace kestrove {

IdleSource::IdleSource(const char* display) {
    if (display) display_ = display;
}

IdleSource::~IdleSource() {
    disconnect();
}

void IdleSource::disconnect() {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
}

bool IdleSource::connect() {
    if (connection_ && !xcb_connection_has_error(connection_)) return true;
    disconnect();
    if (noExtension_) return false;
    auto screen = connectToScreen(display_ ? display_->c_str() : nullptr);
    if (!screen.connection) return false;
    connection_ = screen.connection;
    root_ = screen.root;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_screensaver_id);
    if (!ext || !ext->present) {
        // Stays set for the object's life, so later calls fail without reconnecting.
        noExtension_ = true;
        disconnect();
        return false;
    }
    return true;
}

std::optional<double> IdleSource::idleSeconds() {
    if (!connect()) return std::nullopt;
    auto cookie = xcb_screensaver_query_info(connection_, root_);
    xcb_screensaver_query_info_reply_t* info = xcb_screensaver_query_info_reply(connection_, cookie, nullptr);
    if (!info) {
        disconnect();
        return std::nullopt;
    }
    // The server counts milliseconds: 2500 becomes 2.5.
    double seconds = info->ms_since_user_input / 1000.0;
    std::free(info);
    return seconds;
}

} // namespace kestrove
