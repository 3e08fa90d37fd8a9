// The backdrop panel on a real X server: what the window shows, read back from the server, is the picture
// painted at the window's size (handed to the server as its background), every frame of a cross-fade lies
// between the two paintings, and the fade ends on the new one; the same for a panel that lets go of its
// picture once shown. Prints each failure; exits 1 on any.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/BackdropPanel.h"

using namespace kestrove;

namespace {

int failures = 0;
void fail(const char* what) {
    std::printf("FAIL: %s\n", what);
    ++failures;
}

// The window's pixels as the X server holds them, as RGB32; null when it cannot read them.
QImage shown(xcb_connection_t* c, xcb_window_t w, QSize size) {
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> r(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, uint16_t(size.width()),
                                          uint16_t(size.height()), ~0u),
                            nullptr),
        &std::free);
    if (!r || xcb_get_image_data_length(r.get()) != size.width() * size.height() * 4) return {};
    QImage out(xcb_get_image_data(r.get()), size.width(), size.height(), QImage::Format_RGB32);
    return out.copy();
}

// Whether `a` and `b` have the same colour everywhere (the unused fourth byte aside).
bool same(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((p[x] & 0xffffff) != (q[x] & 0xffffff)) return false;
    }
    return true;
}

// Whether every channel of `m` lies between those of `a` and `b` (within one), and `m` is neither.
bool between(const QImage& m, const QImage& a, const QImage& b) {
    if (same(m, a) || same(m, b) || m.size() != a.size()) return false;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) {
            const QRgb p = m.pixel(x, y), u = a.pixel(x, y), v = b.pixel(x, y);
            for (int shift : {16, 8, 0}) {
                const int c = int(p >> shift) & 0xff, cu = int(u >> shift) & 0xff,
                          cv = int(v >> shift) & 0xff;
                if (c < std::min(cu, cv) - 1 || c > std::max(cu, cv) + 1) return false;
            }
        }
    return true;
}

// Runs the event loop until `done` holds, for at most `seconds`.
bool until(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
    }
    return false;
}

std::shared_ptr<const QImage> picture(QRgb from, QRgb to) {
    QImage image(480, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int t = (x * 255) / image.width(), s = (y * 255) / image.height();
            image.setPixel(x, y,
                           qRgb((qRed(from) * (255 - t) + qRed(to) * t) / 255,
                                (qGreen(from) * (255 - s) + qGreen(to) * s) / 255, (x * 7 + y * 3) % 256));
        }
    return std::make_shared<const QImage>(image);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        std::printf("FAIL: not on X11\n");
        return 1;
    }
    xcb_connection_t* c = x11->connection();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize size = screen.size();
    const CGRect frame{{0, 0}, {double(size.width()), double(size.height())}};
    const Backdrop::Shade shade = Backdrop::shadeFor(true);
    auto painted = [&](const std::shared_ptr<const QImage>& p, bool withShade) {
        QImage out(size, QImage::Format_RGB32);
        QPainter painter(&out);
        Backdrop::paint(painter, {double(size.width()), double(size.height())}, *p,
                        withShade ? &shade : nullptr);
        return out;
    };
    const auto first = picture(qRgb(200, 20, 40), qRgb(20, 40, 220)),
               second = picture(qRgb(10, 200, 90), qRgb(240, 230, 10));
    const QImage firstPainted = painted(first, false), secondPainted = painted(second, false);

    // The picture a panel that let go of it is given again.
    std::shared_ptr<const QImage> held;
    // One panel through the same steps: the picture shown, the shade painted in and out, a cross-fade.
    // `shownOnce` runs once the first picture is shown.
    auto check = [&](BackdropPanel& panel, const std::string& name, const std::function<void()>& shownOnce) {
        auto failure = [&](const std::string& what) { fail((name + what).c_str()); };
        held = first;
        panel.setFrame(frame, false);
        panel.setPicture(first, 0);
        panel.bringUp(0);
        const auto window = static_cast<xcb_window_t>(panel.winId());
        auto shows = [&](const QImage& expected) {
            return [&, expected] { return same(shown(c, window, size), expected); };
        };
        if (!until(shows(firstPainted), 30)) failure(" did not show the picture painted at its size");
        shownOnce();

        // The shade under a top panel is painted in.
        panel.setFrame(frame, true);
        panel.setShade(shade);
        if (!until(shows(painted(first, true)), 30)) failure(" did not show the shade under a top panel");
        panel.setFrame(frame, false);
        if (!until(shows(firstPainted), 30)) failure(" did not show the picture again without the shade");

        // A cross-fade: frames between the two paintings, then the second.
        held = second;
        panel.setPicture(second, 1.5);
        bool mixed = false, other = false;
        if (!until(
                [&] {
                    const QImage now = shown(c, window, size);
                    if (same(now, secondPainted)) return true;
                    if (!same(now, firstPainted))
                        (between(now, firstPainted, secondPainted) ? mixed : other) = true;
                    return false;
                },
                30))
            failure("'s cross-fade did not end on the new picture");
        if (!mixed) failure(": no frame between the two pictures was seen during the cross-fade");
        if (other) failure(": a frame of the cross-fade was neither picture nor between them");
        // Once the fade is over, the window's background is the new painting.
        xcb_clear_area(c, 0, window, 0, 0, 0, 0);
        xcb_flush(c);
        until([] { return false; }, 0.3);
        if (!same(shown(c, window, size), secondPainted)) failure("'s background is not the new picture");
        panel.closeNow();
    };

    BackdropPanel panel;
    check(panel, "the panel", [] {});
    // A panel that may let go of its picture does once the server shows it, asks for it again to paint a
    // change, and cross-fades from what the server shows.
    BackdropPanel loose;
    int letGo = 0, wanted = 0;
    loose.letGo = [&] { ++letGo; };
    loose.wanted = [&] {
        ++wanted;
        loose.setPicture(held, 0);
    };
    check(loose, "the loose panel", [&] {
        if (!until([&] { return letGo > 0 && !loose.holdsPicture(); }, 30))
            fail("the loose panel did not let go of its picture once shown");
    });
    if (wanted < 1) fail("the loose panel did not ask for its picture to paint the shade");
    std::printf("%s\n", failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}
