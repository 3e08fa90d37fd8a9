/*
 * Three process-wide hooks (an exit handler, libX11's I/O error handler and a Qt message handler)
 * lead into end(), which writes a line to stderr, runs the callback and leaves through _exit. They
 * go in once and stay; the armed flag decides whether they act.
 */
#include "app/LostDisplay.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include <X11/Xlib.h>

namespace kestrove {
namespace {

std::atomic<bool> armed{false};
std::function<void()>* saving = nullptr; // set while armed
QtMessageHandler previousMessages = nullptr;
XIOErrorHandler previousIO = nullptr;

extern "C" void onExit() {
    if (armed.load()) LostDisplay::end();
}

// libX11 calls this on a fatal I/O error, before its own exit().
extern "C" int onLostConnection(Display* display) {
    if (armed.load()) LostDisplay::end();
    return previousIO ? previousIO(display) : 0;
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The earlier handler goes first, so the warning is passed on before end() stops the process.
    if (previousMessages)
        previousMessages(type, context, message);
    else
        qt_message_output(type, context, message);
    if (type == QtWarningMsg && armed.load() && LostDisplay::tellsOfLoss(message.toUtf8().constData()))
        LostDisplay::end();
}

} // namespace

// The 24 characters compared stop before the error number, which varies.
bool LostDisplay::tellsOfLoss(const char* message) {
    // Qt 6's xcb connection: "The X11 connection broke (error N). Did the X11 server die?"
    return message && std::strncmp(message, "The X11 connection broke", 24) == 0;
}

LostDisplay::LostDisplay(std::function<void()> save) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        std::atexit(onExit);
        previousIO = XSetIOErrorHandler(onLostConnection);
        previousMessages = qInstallMessageHandler(onMessage);
    });
    // Set before armed, so a hook that sees the flag finds the callback; the destructor undoes
    // both in reverse.
    saving = new std::function<void()>(std::move(save));
    armed.store(true);
}

LostDisplay::~LostDisplay() {
    armed.store(false);
    delete saving;
    saving = nullptr;
}

void LostDisplay::end() {
    static std::atomic<bool> ending{false};
    // Only the first exchange returns false; end() must not return, so later callers sleep until
    // the process is gone.
    if (ending.exchange(true)) {
        for (;;) ::pause(); // another thread is ending the process
    }
    static const char text[] = "kestrove: The display went away; Kestrove ends.\n";
    [[maybe_unused]] ssize_t n = ::write(2, text, sizeof text - 1);
    if (saving && *saving) {
        try {
            (*saving)();
        } catch (...) {
        }
    }
    ::_exit(1);
}

} // namespace kestrove
