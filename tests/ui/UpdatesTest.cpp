// The Updates section's rules, the relative date, and the section in the offscreen harness.
#include <gtest/gtest.h>

#include <QDateTime>
#include <optional>

#include "ViewHarness.h"
#include "ui/RelativeDate.h"
#include "ui/UpdatesModel.h"
#include "ui/VellStyle.h"

namespace kestrove::testing {
namespace {

// Goes through milliseconds since the epoch, so a wall-clock time in some zone becomes a bare
// instant; the zone has to be given again to relativeDate.
Date at(const QDateTime& t) {
    return Date(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

TEST(UpdateLine, EachStatusHasItsMarkTextAndColour) {
    using L = UpdatesModel::Line;
    const Date now = localDate(2026, 3, 10, 10);
    // Every row is described with no last check, automatic checks on and no release notes. The
    // idle row therefore gives its promise instead of a time, and line.notes is expected to be
    // empty throughout, even for the available update.
    struct Case {
        UpdateStatus status;
        const char* mark;
        QColor markColor;
        const char* text;
        QColor color;
        bool strong, download;
    } cases[] = {
        {UpdateStatus::upToDate("1.9.0"), "checkmark.circle.fill", vell::highlight,
         "Kestrove 1.9.0 is up to date.", Qt::white, false, false},
        {UpdateStatus::available("2.0.0", QUrl("https://updates.example/k.tar"), std::nullopt),
         "arrow.down.circle.fill", vell::highlight, "Kestrove 2.0.0 is available.", vell::highlight, true,
         true},
        {UpdateStatus::unavailable("The update site could not be reached."), "exclamationmark.triangle.fill",
         vell::orange, "The update site could not be reached.", vell::secondary, false, false},
        {UpdateStatus::checking(), "", vell::secondary, "Checking for updates…", vell::secondary, false,
         false},
        {UpdateStatus::idle(), "info.circle", vell::secondary,
         "Kestrove will let you know when an update is available.", vell::secondary, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const L line = UpdatesModel::describe(c.status, std::nullopt, true, now, testZone());
        EXPECT_EQ(line.mark, c.mark);
        EXPECT_EQ(line.markColor, c.markColor);
        // The checking row ends in a non-ASCII ellipsis, so the expected text is decoded as UTF-8
        // explicitly.
        EXPECT_EQ(line.text, QString::fromUtf8(c.text));
        EXPECT_EQ(line.color, c.color);
        EXPECT_EQ(line.strong, c.strong);
        EXPECT_EQ(line.download, c.download);
        EXPECT_EQ(line.notes, std::nullopt);
    }
}

TEST(UpdateLine, TheIdleTextTellsOfTheLastCheck) {
    const Date now = localDate(2026, 3, 10, 10);
    // Counts backwards from now, so a negative argument lands in the future: ago(-5) is five
    // seconds after now.
    const auto ago = [&](double seconds) { return std::optional<Date>(addingSeconds(now, -seconds)); };
    // Units are whole ones, rounded down. 30 hours is one day and six hours, so "yesterday"; 20
    // days is two weeks and six days, so "2 weeks"; 40 days before 10 March is 29 January, one
    // full month back, so "last month".
    struct Case {
        std::optional<Date> last;
        bool automatic;
        const char* text;
    } cases[] = {
        {std::nullopt, true, "Kestrove will let you know when an update is available."},
        {std::nullopt, false, "Automatic update checks are off."},
        {ago(30), false, "Last checked just now."},
        {ago(-5), true, "Last checked just now."}, // a check in the future
        {ago(61), true, "Last checked 1 minute ago."},
        {ago(2 * 3600), true, "Last checked 2 hours ago."},
        {ago(30 * 3600), true, "Last checked yesterday."},
        {ago(3 * 86400), true, "Last checked 3 days ago."},
        {ago(8 * 86400), true, "Last checked last week."},
        {ago(20 * 86400), true, "Last checked 2 weeks ago."},
        {ago(40 * 86400), true, "Last checked last month."},
        {ago(400 * 86400), true, "Last checked last year."},
        {ago(800 * 86400), true, "Last checked 2 years ago."},
        {Date::max(), true, "Kestrove will let you know when an update is available."}, // no real moment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The automatic flag only shows when there is no usable last check: the 30-second row has
        // it off and still reports the time, while Date::max() gives the same text as no check at
        // all.
        EXPECT_EQ(UpdatesModel::describe(UpdateStatus::idle(), c.last, c.automatic, now, testZone()).text,
                  c.text);
    }
}

TEST(UpdateLine, DaysAreCountedInTheLocalCalendarAcrossAClockChange) {
    const QTimeZone berlin("Europe/Berlin");
    // Without this zone in the system's time zone data the dates below would mean nothing, so the
    // test stops here.
    ASSERT_TRUE(berlin.isValid());
    // Clocks went forward on 29 March 2026: noon to noon is one day but only 23 hours.
    const Date before = at(QDateTime(QDate(2026, 3, 28), QTime(12, 0), berlin));
    const Date after = at(QDateTime(QDate(2026, 3, 29), QTime(12, 0), berlin));
    // Checks the premise first: with zone data that lacked the clock change this would be 24 hours
    // and the next expectation would prove nothing.
    EXPECT_EQ(secondsBetween(before, after), 23 * 3600);
    EXPECT_EQ(relativeDate(before, after, berlin), "yesterday");
    // One minute before noon the calendar day is not complete, so the text falls back to elapsed
    // hours: 22 hours and 59 minutes, rounded down.
    EXPECT_EQ(relativeDate(before, addingSeconds(after, -60), berlin), "22 hours ago");
    // Six calendar days later in the month, then a whole week.
    EXPECT_EQ(relativeDate(before, at(QDateTime(QDate(2026, 4, 4), QTime(11, 59), berlin)), berlin),
              "6 days ago");
    // By noon on 4 April only 167 hours have passed, which divided by 24 gives six whole days. The
    // calendar gives seven, so dividing seconds by 86400 would fail here.
    EXPECT_EQ(relativeDate(before, at(QDateTime(QDate(2026, 4, 4), QTime(12, 0), berlin)), berlin),
              "last week");
}

TEST(UpdateLine, TheNotesLineIsTheFirstNonEmptyLineTrimmed) {
    // Line breaks at the start are skipped, be they LF, CRLF, vertical tab, form feed, U+0085,
    // U+2028 or U+2029. The text up to the next break is then trimmed, including no-break and
    // ideographic spaces. A line of blanks is not skipped like a break: it gives no notes, even
    // with "More" below it.
    const std::pair<std::optional<std::string>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"\n\n   Faster snow\nMore", "Faster snow"},
        {"\r\n\r\nFaster snow\r\nMore", "Faster snow"},
        {"\u2028\u2029\u0085\v\fFaster snow", "Faster snow"},
        {"Faster snow\u2028More", "Faster snow"},
        {"    \nMore", std::nullopt}, // an empty first line ends it
        {"\u00a0\tFaster snow\t\u00a0\u3000", "Faster snow"},
        {"\n\n\n", std::nullopt},
    };
    for (const auto& [notes, line] : cases) {
        SCOPED_TRACE(notes.value_or("(none)"));
        EXPECT_EQ(UpdatesModel::notesLine(notes), line);
    }
    // Shows that describe passes the notes through the same rule: the two breaks and the indent
    // are gone from its result.
    const auto available =
        UpdateStatus::available("2.0", QUrl("https://updates.example/"), "\n\n  Faster snow");
    EXPECT_EQ(UpdatesModel::describe(available, std::nullopt, true, Date(), testZone()).notes, "Faster snow");
}

// Shows the section over a real bridge. QML receives the bridge as a plain QObject pointer, so the
// bridge has to exist before the load and outlive the view.
struct UpdatesSection : BridgeFixture {
    std::optional<ViewHarness> harness;
    void SetUp() override {
        BridgeFixture::SetUp();
        makeBridge();
        ViewHarness& h = harness.emplace();
        // A failed load is fatal in SetUp, so GoogleTest skips the test body, which uses the found
        // items without checking them for null.
        ASSERT_NE(h.load("VellUpdates { }", QSize(604, 400),
                         {{"model", QVariant::fromValue<QObject*>(bridge.get())}}),
                  nullptr);
    }
    void TearDown() override {
        // The view goes before the bridge, since its bindings still refer to it.
        harness.reset();
        BridgeFixture::TearDown();
    }
    ViewHarness& view() { return *harness; }
};

TEST_F(UpdatesSection, ChecksDownloadsAndShowsNotesAsPlainText) {
    ViewHarness& h = view();
    EXPECT_TRUE(h.find("checkButton")->isEnabled());
    EXPECT_FALSE(h.find("downloadButton")->isVisible());
    h.click(h.find("checkButton"));
    // The click only queues a callback in checks; the result arrives when the test calls it, so
    // the checking state can be examined for as long as needed.
    ASSERT_EQ(checks.size(), 1u);
    h.wait(20);
    EXPECT_FALSE(h.find("checkButton")->isEnabled()) << "checking";
    EXPECT_TRUE(h.find("updateSpinner")->isVisible());

    checks[0](UpdateStatus::available("2.0.0", QUrl("https://updates.example/k.tar"),
                                      std::string("<b>x</b><img src=\"file:///etc/hostname\">\nMore")));
    // Gives the event loop time to bring the new status to the items before they are read.
    h.wait(20);
    EXPECT_TRUE(h.find("checkButton")->isEnabled());
    // The markup arrives unaltered and only the second line is dropped.
    EXPECT_EQ(h.find("updateNotes")->property("text").toString(),
              "<b>x</b><img src=\"file:///etc/hostname\">");
    EXPECT_EQ(h.find("updateText")->property("textFormat").toInt(), int(Qt::PlainText));
    // Fatal, because the click below is aimed at the button's place in the window and means
    // nothing while it is hidden.
    ASSERT_TRUE(h.find("downloadButton")->isVisible());
    h.click(h.find("downloadButton"));
    // Comparing the whole vector also proves that the link was opened exactly once.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://updates.example/k.tar")});
}

} // namespace
} // namespace kestrove::testing
