// The tray icon reads on a light panel as well as on a dark one.
#include "app/TrayIcon.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>

#include "AppOnce.h"

namespace kestrove::testing {
namespace {

double luminance(QColor c) {
    return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
}

// How many pixels of `icon` over a panel of `panel` stand apart from it by half the range or more.
int standingOut(const QImage& icon, QColor panel) {
    QImage shown(icon.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, icon);
    const double ground = luminance(panel);
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            n += std::abs(luminance(shown.pixelColor(x, y)) - ground) >= 128;
    return n;
}

TEST(TrayIcon, ReadsOnLightAndDarkPanels) {
    applicationOnce();
    const QColor panels[] = {Qt::white, QColor(0xe8, 0xe8, 0xe8), QColor(0xc8, 0xcc, 0xd0), Qt::black,
                             QColor(0x30, 0x38, 0x40)};
    for (const char* symbol : {"snowflake", "pause.circle"})
        for (int side : {16, 22, 24, 32, 48}) {
            SCOPED_TRACE(::testing::Message() << symbol << " at " << side);
            const QImage icon = trayIconImage(symbol, side);
            ASSERT_EQ(icon.size(), QSize(side, side));
            int glyph = 0; // the white mark
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const QColor c = icon.pixelColor(x, y);
                    glyph += c.alpha() > 128 && luminance(c) > 200;
                }
            ASSERT_GT(glyph, side / 2);
            // Its outline on light panels, the mark itself on dark ones: a good part of the picture either
            // way.
            for (QColor panel : panels)
                EXPECT_GE(standingOut(icon, panel), glyph / 2) << panel.name().toStdString();
            // The outline is dark, not a grey edge.
            int darkest = 255;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const QColor c = icon.pixelColor(x, y);
                    if (c.alpha() > 200) darkest = std::min(darkest, int(luminance(c)));
                }
            EXPECT_LE(darkest, 40);
        }
}

} // namespace
} // namespace kestrove::testing
