// The popover and the settings sections keep their layout as the desktop's text grows. These tests run at
// the usual 96 logical dpi with the others, and again at 120 dpi on their own (1.25 times the text in the
// same layout, as a desktop's font DPI gives without a display scale).
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QScreen>
#include <functional>
#include <vector>

#include "ViewHarness.h"
#include "ui/VellStyle.h"

namespace kestrove::testing {
namespace {

#ifdef KESTROVE_SCREEN_CONFIG
// The large-text run's screen, chosen before the application is made.
[[maybe_unused]] const bool screenChosen =
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KESTROVE_SCREEN_CONFIG);
#endif

// How much larger text shows than the kit's sizes.
double textScale() {
    return vell::fontSize(vell::font(100)) / 100;
}

// Every shown line of the kit's text under `root` (VellText and the kit's labels).
QList<QQuickItem*> shownTexts(QQuickItem* root) {
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible()) return;
        if (item->metaObject()->indexOfProperty("fitScale") >= 0 &&
            !item->property("text").toString().isEmpty())
            out.push_back(item);
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(root);
    return out;
}

void expectNoTruncatedText(QQuickItem* root) {
    for (QQuickItem* t : shownTexts(root))
        EXPECT_FALSE(t->property("truncated").toBool())
            << t->property("text").toString().toStdString() << " in " << t->width() << " at scale "
            << t->property("fitScale").toDouble();
}

struct LargeText : BridgeFixture {
    std::optional<ViewHarness> harness;
    void SetUp() override {
        BridgeFixture::SetUp();
        makeBridge();
    }
    void TearDown() override {
        harness.reset();
        BridgeFixture::TearDown();
    }
    ViewHarness& show(const char* view, QSize size) {
        harness.reset();
        ViewHarness& h = harness.emplace();
        EXPECT_NE(h.load(QString("%1 { }").arg(view), size,
                         {{"model", QVariant::fromValue<QObject*>(bridge.get())}}),
                  nullptr);
        return h;
    }
};

TEST_F(LargeText, ThePopoversLabelsFit) {
    SCOPED_TRACE(::testing::Message() << "text at " << textScale());
    // The text follows the screen's logical dpi.
    EXPECT_NEAR(textScale(), QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 96, 0.001);
#ifdef KESTROVE_SCREEN_CONFIG
    EXPECT_NEAR(textScale(), 1.25, 0.001) << "the large-text screen";
#endif
    model->setSnowmanChoice(DesktopChoice::pick(0));
    ViewHarness& h = show("KestrovePopover", QSize(296, 292));
    expectNoTruncatedText(h.root());

    // Each visitor's words keep 6 points clear of the rounded edges of their cell, and the verb and the
    // title are one size.
    for (QQuickItem* cell : h.findAll("visitorCell")) {
        std::vector<double> sizes;
        for (QQuickItem* word : h.findAll("visitorWord")) {
            if (!cell->isAncestorOf(word)) continue;
            sizes.push_back(word->property("shownFont").value<QFont>().pointSizeF());
            const double shown =
                word->property("naturalWidth").toDouble() * word->property("fitScale").toDouble();
            const double left = word->mapToItem(cell, QPointF(0, 0)).x() + (word->width() - shown) / 2;
            EXPECT_GE(left, 6 - 0.5) << word->property("text").toString().toStdString();
            EXPECT_LE(left + shown, cell->width() - 6 + 0.5)
                << word->property("text").toString().toStdString();
        }
        ASSERT_EQ(sizes.size(), 2u);
        EXPECT_NEAR(sizes[0], sizes[1], 0.01) << "verb and title";
    }
    // The footer's buttons stand side by side inside the margins, the gear at the kit's symbol size.
    QList<QQuickItem*> footer = {h.find("settingsButton"), h.find("clearButton"), h.find("quitButton")};
    for (int i = 0; i < footer.size(); ++i) {
        const QRectF r = footer[i]->mapRectToScene(QRectF(0, 0, footer[i]->width(), footer[i]->height()));
        EXPECT_GE(r.left(), 14 - 0.5);
        EXPECT_LE(r.right(), 296 - 14 + 0.5);
        EXPECT_LE(r.bottom(), 292 - 14 + 0.5) << "the panel's content fits its height";
        if (i > 0) {
            const QRectF before = footer[i - 1]->mapRectToScene(QRectF(0, 0, footer[i - 1]->width(), 1));
            EXPECT_GE(r.left(), before.right());
        }
    }
    QQuickItem* gear = nullptr;
    for (QQuickItem* s : h.findAll("labelSymbol"))
        if (footer[0]->isAncestorOf(s)) gear = s;
    ASSERT_NE(gear, nullptr);
    EXPECT_GE(gear->width(), 13 * textScale() - 0.01);
}

TEST_F(LargeText, TheSettingsSectionsKeepTheirTextWhole) {
    SCOPED_TRACE(::testing::Message() << "text at " << textScale());
    model->setSnowDayIdle(15);
    model->setLowPower(true);
    for (const char* section : {"Scenes", "Desktop", "General", "Updates"}) {
        SCOPED_TRACE(section);
        model->setSelectedSection(section);
        ViewHarness& h = show("KestroveSettingsView", QSize(816, 2400));
        expectNoTruncatedText(h.root());
        // The sidebar's words stay inside its 13-point margins.
        QQuickItem* sidebar = h.find("sidebar");
        for (QQuickItem* t : shownTexts(sidebar)) {
            const QRectF r = t->mapRectToItem(sidebar, QRectF(0, 0, t->width(), t->height()));
            EXPECT_LE(r.right(), sidebar->width() - 13 + 0.5) << t->property("text").toString().toStdString();
        }
    }
}

} // namespace
} // namespace kestrove::testing
