/*
 * Listens for property changes on the root window and keeps the last values read. The constructor
 * looks up the atoms, selects the events, reads both values and then hands the socket to a
 * notifier, which calls readEvents whenever data arrives. readEvents drains the queue first and
 * reads the properties afterwards, so a burst of notifications costs one read of each value.
 */
#include "platform/x11/WorkspaceWatch.h"
#include "platform/x11/ScreenConnection.h"

#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>

namespace kestrove {

WorkspaceWatch::WorkspaceWatch(const char* display) {
    auto screen = connectToScreen(display);
    if (!screen.connection) return;
    connection_ = screen.connection;
    root_ = screen.root;
    auto intern = [this](const char* name) -> std::uint32_t {
        auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        // A failed lookup gives 0, which read answers with none.
        const std::uint32_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    };
    currentAtom_ = intern("_NET_CURRENT_DESKTOP");
    countAtom_ = intern("_NET_NUMBER_OF_DESKTOPS");
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the first reads, so that a change made just after them still sends an event.
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    current_ = read(currentAtom_);
    count_ = read(countAtom_);
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    // They sit in xcb's queue, where the notifier can't see them. onChange is not set yet, so a
    // change found here only updates the stored value.
    readEvents(); // events that arrived with the replies above
}

WorkspaceWatch::~WorkspaceWatch() {
    // The notifier must stop watching the descriptor before xcb closes it.
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
}

std::optional<std::uint32_t> WorkspaceWatch::read(std::uint32_t atom) {
    if (!atom) return std::nullopt;
    auto cookie = xcb_get_property(connection_, 0, root_, atom, XCB_ATOM_CARDINAL, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    std::optional<std::uint32_t> value;
    // An absent property has format 0 and fails here, so the copy has its four bytes.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        std::uint32_t number = 0;
        std::memcpy(&number, xcb_get_property_value(reply), sizeof number);
        value = number;
    }
    std::free(reply);
    return value;
}

void WorkspaceWatch::readEvents() {
    if (!connection_) return;
    bool changed = false, counted = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit only marks events sent by another client.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == root_ && notify->atom == currentAtom_) changed = true;
            if (notify->window == root_ && notify->atom == countAtom_) counted = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        notifier_.reset();
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    if (counted) count_ = read(countAtom_);
    if (!changed) return;
    auto now = read(currentAtom_);
    // Rewriting the property with the same number also notifies, but is no change.
    if (now == current_) return;
    // Stored first, so that a handler calling current() gets the new value.
    current_ = now;
    if (onChange) onChange(current_);
}

} // namespace kestrove
