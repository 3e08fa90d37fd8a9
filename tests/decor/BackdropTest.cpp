// The scene picture backdrop over fake panels and a decoder queue driven by hand, and the panel's painting.
#include <QPainter>
#include <gtest/gtest.h>

#include <deque>

#include "decor/Backdrop.h"

namespace kestrove {
namespace {

using Display = Backdrop::Display;

struct FakePanel;

// What every fake panel did, in order: "A frame 0,0 1280x800", "A picture 3 fade 0", "A up 0.32", …
struct Journal {
    std::vector<std::string> lines;
    std::map<std::string, FakePanel*> open;
    std::vector<std::function<void()>> fadesEnding; // dismissals waiting for their fade to end
    int made = 0, closed = 0;
    void add(std::string line) { lines.push_back(std::move(line)); }
};

struct FakePanel final : Backdrop::Panel {
    FakePanel(Journal& j, std::string id) : j(j), id(std::move(id)) {
        ++j.made;
        j.open[this->id] = this;
    }
    ~FakePanel() override {
        if (j.open[id] == this) j.open.erase(id);
    }
    void setFrame(const CGRect& f, bool top) override {
        frame = f;
        topPanel = top;
        j.add(id + " frame " + std::to_string(int(f.size.width)) + "x" + std::to_string(int(f.size.height)));
    }
    void setPicture(std::shared_ptr<const QImage> image, double fade) override {
        held = true;
        picture = image->pixelColor(0, 0).red();
        j.add(id + " picture " + std::to_string(picture) + (fade > 0 ? " cross-fade" : ""));
    }
    void setShade(const Backdrop::Shade& s) override {
        shade = s;
        j.add(id + (s.white ? " shade white" : " shade black"));
    }
    bool visible() const override { return up; }
    bool holdsPicture() const override { return held; }
    void bringUp(double seconds) override {
        up = true;
        j.add(id + " up " + std::to_string(seconds).substr(0, 4));
    }
    void fadeAway(double seconds, Backdrop::Task closed) override {
        up = false;
        j.add(id + " fade away " + std::to_string(seconds).substr(0, 4));
        j.fadesEnding.push_back(std::move(closed));
    }
    void closeNow() override {
        ++j.closed;
        j.add(id + " closed");
    }
    Journal& j;
    std::string id;
    CGRect frame;
    bool topPanel = false, up = false;
    bool loose = false, held = false; // a loose panel lets go of its picture when the test says it is shown
    int picture = -1;
    Backdrop::Shade shade;
};

struct BackdropTest : ::testing::Test {
    Journal journal;
    std::deque<Backdrop::Task> decoder, main;
    std::vector<int> decodes;
    std::vector<std::vector<QSize>> decodedFor;
    double ratio = 1;
    int failures = 0;
    std::function<void()> whileDecoding; // runs inside each decode, on the decoder's side
    std::unique_ptr<Backdrop> backdrop = make();

    std::unique_ptr<Backdrop> make() {
        Backdrop::Services s;
        s.makePanel = [this](const Display& d) { return std::make_unique<FakePanel>(journal, d.id); };
        // Picture n is a 4×4 image whose red is n; there is no picture 9.
        s.decode = [this](int n, const std::vector<QSize>& sizes) -> std::optional<Backdrop::Decoded> {
            decodes.push_back(n);
            decodedFor.push_back(sizes);
            if (whileDecoding) whileDecoding();
            if (n == 9) return std::nullopt;
            // Picture 8 is a 2560×1600 one, decoded at the size asked for.
            if (n == 8) {
                double scale = 0;
                for (const QSize& d : sizes)
                    scale = std::max({scale, d.width() / 2560.0, d.height() / 1600.0});
                const bool reduced = scale > 0 && scale < 1;
                QImage image(reduced ? QSize(int(std::ceil(2560 * scale)), int(std::ceil(1600 * scale)))
                                     : QSize(2560, 1600),
                             QImage::Format_RGB32);
                return Backdrop::Decoded{image, reduced};
            }
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(QColor(n, 0, 0));
            return Backdrop::Decoded{image, false};
        };
        s.pixelRatio = [this] { return ratio; };
        s.decoder = [this](Backdrop::Task t) { decoder.push_back(std::move(t)); };
        s.post = [this](Backdrop::Task t) { main.push_back(std::move(t)); };
        auto b = std::make_unique<Backdrop>(std::move(s));
        b->onFailure = [this] { ++failures; };
        return b;
    }
    void settle() {
        while (!decoder.empty() || !main.empty()) {
            while (!decoder.empty()) {
                decoder.front()();
                decoder.pop_front();
            }
            while (!main.empty()) {
                main.front()();
                main.pop_front();
            }
        }
    }
    void endFades() {
        auto fades = std::move(journal.fadesEnding);
        journal.fadesEnding.clear();
        for (auto& f : fades) f();
    }
    static Display display(std::string id, double w = 1280, double h = 800, double x = 0) {
        return {std::move(id), CGRect{{x, 0}, {w, h}}, false};
    }
    // Every loose panel holding its picture lets go of it, as once the server shows it.
    void shown() {
        for (auto& [id, panel] : journal.open)
            if (panel->loose && panel->held) {
                panel->held = false;
                panel->letGo();
            }
    }
    std::vector<std::string> take() {
        auto lines = std::move(journal.lines);
        journal.lines.clear();
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(BackdropTest, APictureAppearsOnceDecodedAndIsDecodedOnce) {
    const Display a = display("A");
    backdrop->show(3, {a});
    EXPECT_EQ(journal.made, 0); // nothing before the decode ends
    backdrop->show(3, {a});
    settle();
    EXPECT_EQ(decodes, std::vector<int>{3});
    EXPECT_EQ(take(), (Lines{"A frame 1280x800", "A picture 3", "A shade black", "A up 0.32"}));
    EXPECT_EQ(backdrop->shown(), 3);

    backdrop->show(3, {a});
    settle();
    EXPECT_EQ(decodes, std::vector<int>{3});
    EXPECT_EQ(take(), (Lines{"A frame 1280x800"}));
}

// Once every panel lets go of the picture (its server shows it), so does the backdrop; it is decoded again
// when a panel wants it, when a display comes, or for a cross-fade, and not while nothing changes.
TEST_F(BackdropTest, APictureNoPanelHoldsIsLetGoAndDecodedAgainWhenWanted) {
    Backdrop::Services s;
    bool loose = true;
    const auto decode = [this](int n, const std::vector<QSize>&) -> std::optional<Backdrop::Decoded> {
        decodes.push_back(n);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(QColor(n, 0, 0));
        return Backdrop::Decoded{image, false};
    };
    s.makePanel = [&](const Display& d) {
        auto panel = std::make_unique<FakePanel>(journal, d.id);
        panel->loose = loose;
        return panel;
    };
    s.decode = decode;
    s.decoder = [this](Backdrop::Task t) { decoder.push_back(std::move(t)); };
    s.post = [this](Backdrop::Task t) { main.push_back(std::move(t)); };
    backdrop = std::make_unique<Backdrop>(std::move(s));
    const Display a = display("A"), b = display("B", 800, 600, 1280);
    backdrop->show(3, {a});
    settle();
    shown();
    take();
    // Nothing changes: nothing is decoded.
    backdrop->show(3, {a});
    settle();
    EXPECT_EQ(decodes, std::vector<int>{3});
    EXPECT_TRUE(take().empty());
    // A panel wants the picture (a shade to paint): decoded again and given as it stands.
    backdrop->setDarkMenuText(true);
    EXPECT_EQ(take(), (Lines{"A shade white"}));
    journal.open.at("A")->wanted();
    settle();
    EXPECT_EQ(decodes, (std::vector<int>{3, 3}));
    EXPECT_EQ(take(), (Lines{"A frame 1280x800", "A picture 3"}));
    // Another picture cross-fades in.
    shown();
    backdrop->show(4, {a});
    settle();
    EXPECT_EQ(decodes, (std::vector<int>{3, 3, 4}));
    EXPECT_EQ(take(), (Lines{"A frame 1280x800", "A picture 4 cross-fade"}));
    // A display comes: the picture again, for its new panel and the one standing.
    shown();
    backdrop->show(4, {a, b});
    settle();
    EXPECT_EQ(decodes, (std::vector<int>{3, 3, 4, 4}));
    EXPECT_EQ(take(), (Lines{"A frame 1280x800", "B frame 800x600", "B picture 4", "B shade white",
                             "B up 0.32", "A picture 4", "B picture 4"}));
    // While one panel holds it, the backdrop keeps the picture too.
    shown();
    loose = false;
    backdrop->show(4, {a, b, display("C", 640, 480, 2080)});
    settle();
    take();
    shown();
    backdrop->setDarkMenuText(false);
    take();
    journal.open.at("A")->wanted();
    settle();
    EXPECT_EQ(decodes.size(), 5u); // held by C: given at once to those that let go
    EXPECT_EQ(take(), (Lines{"A picture 4", "B picture 4"}));
}

TEST_F(BackdropTest, ANewerPictureWinsOverOneStillDecoding) {
    const Display a = display("A");
    backdrop->show(3, {a});
    backdrop->show(5, {a});
    settle();
    EXPECT_EQ(decodes, std::vector<int>{5}); // picture 3's decode found its request released
    EXPECT_EQ(journal.open.at("A")->picture, 5);

    // Going back to the picture shown forgets the one being decoded.
    backdrop->show(7, {a});
    backdrop->show(5, {a});
    settle();
    EXPECT_EQ(decodes, std::vector<int>{5});
    EXPECT_EQ(journal.open.at("A")->picture, 5);

    // A change of picture cross-fades, once decoded.
    take();
    backdrop->show(6, {a});
    EXPECT_EQ(take(), (Lines{"A frame 1280x800"}));
    settle();
    EXPECT_EQ(take(), (Lines{"A frame 1280x800", "A picture 6 cross-fade"}));
}

TEST_F(BackdropTest, DisplaysComeAndGoWithThePictureShown) {
    const Display a = display("A"), b = display("B", 800, 1280, 1280);
    backdrop->show(3, {a});
    settle();
    take();
    backdrop->show(3, {a, b});
    EXPECT_TRUE(decoder.empty());
    EXPECT_EQ(take(),
              (Lines{"A frame 1280x800", "B frame 800x1280", "B picture 3", "B shade black", "B up 0.32"}));

    // B goes: it fades out, then closes; A stays.
    backdrop->show(3, {a});
    EXPECT_EQ(take(), (Lines{"A frame 1280x800", "B fade away 0.24"}));
    endFades();
    EXPECT_EQ(take(), (Lines{"B closed"}));
    EXPECT_EQ(backdrop->panelCount(), 1u);

    // A resolution change: the same panel takes the new frame.
    FakePanel* panelA = journal.open.at("A");
    backdrop->show(3, {display("A", 1920, 1080)});
    EXPECT_EQ(journal.open.at("A"), panelA);
    EXPECT_EQ(panelA->frame.size.width, 1920);

    // No picture: every panel fades out and the picture is forgotten; the next show decodes again.
    backdrop->show(std::nullopt, {a});
    endFades();
    EXPECT_EQ(backdrop->shown(), std::nullopt);
    EXPECT_EQ(journal.made, journal.closed);
    backdrop->show(3, {a});
    settle();
    EXPECT_EQ(decodes, (std::vector<int>{3, 3}));
}

// A picture is decoded at the size that fills the largest display (at its pixel ratio), not larger; a
// larger display, or a higher ratio, decodes it again while the panels keep showing it.
TEST_F(BackdropTest, APictureIsDecodedAtTheSizeItIsShown) {
    const Display a = display("A", 1600, 1000), tall = display("B", 800, 1280, 1600);
    backdrop->show(8, {a});
    settle();
    ASSERT_EQ(decodedFor.size(), 1u);
    EXPECT_EQ(decodedFor[0], (std::vector<QSize>{QSize(1600, 1000)}));
    FakePanel* panelA = journal.open.at("A");

    // The same display again, and one the picture fills already: no second decode.
    backdrop->show(8, {a});
    backdrop->show(8, {display("A", 1280, 800)});
    settle();
    EXPECT_EQ(decodes.size(), 1u);

    // A portrait display needs the picture 1280 points tall: decoded again, for both displays.
    take();
    backdrop->show(8, {a, tall});
    settle();
    ASSERT_EQ(decodes.size(), 2u);
    EXPECT_EQ(decodedFor[1], (std::vector<QSize>{QSize(1600, 1000), QSize(800, 1280)}));
    EXPECT_EQ(journal.open.at("A"), panelA) << "the panels stay";
    EXPECT_EQ(backdrop->shown(), 8);

    // Twice the pixels per point: the whole picture, and no more decodes after it.
    ratio = 2;
    backdrop->show(8, {a});
    settle();
    ASSERT_EQ(decodes.size(), 3u);
    EXPECT_EQ(decodedFor[2], (std::vector<QSize>{QSize(3200, 2000)}));
    backdrop->show(8, {a, tall});
    settle();
    EXPECT_EQ(decodes.size(), 3u);
}

TEST_F(BackdropTest, AMissingPictureFailsOnceAndLeavesThePanels) {
    const Display a = display("A");
    backdrop->show(9, {a});
    settle();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(journal.made, 0);

    backdrop->show(2, {a});
    settle();
    backdrop->show(9, {a});
    settle();
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(journal.open.at("A")->picture, 2);
    EXPECT_EQ(backdrop->shown(), 2);
}

TEST_F(BackdropTest, ADecodeEndingAfterThePictureWentIsDropped) {
    const Display a = display("A");
    backdrop->show(3, {a});
    decoder.front()(); // decoded; its result waits for the main thread
    decoder.pop_front();
    backdrop->show(std::nullopt, {a});
    settle();
    EXPECT_EQ(journal.made, 0);
    EXPECT_EQ(failures, 0);

    // Nor does a result reach a backdrop that is gone.
    backdrop->show(4, {a});
    decoder.front()();
    decoder.pop_front();
    backdrop.reset();
    settle();
    EXPECT_EQ(journal.made, 0);
}

// A decode still running when the backdrop goes posts nothing: what it would post to (the main loop) may be
// gone by the time it ends.
TEST_F(BackdropTest, ADecodeEndingAfterTheBackdropWentPostsNothing) {
    backdrop->show(3, {display("A")});
    ASSERT_EQ(decoder.size(), 1u);
    whileDecoding = [this] { backdrop.reset(); };
    decoder.front()();
    decoder.pop_front();
    EXPECT_EQ(decodes, std::vector<int>{3});
    EXPECT_TRUE(main.empty()) << "the decode posted to the main loop after the backdrop went";
}

TEST_F(BackdropTest, DisplaysSharingAnIdentifierGetOnePanelAndCloseLeavesNone) {
    backdrop->show(3, {display("A"), display("A", 800, 600, 1280), display("B", 800, 600, 1280)});
    settle();
    EXPECT_EQ(journal.made, 2);
    EXPECT_EQ(journal.open.at("A")->frame.size.width, 1280);
    backdrop->show(3, {display("B", 800, 600, 1280)});
    // A fades out; close() closes it too, and B, at once.
    backdrop->close();
    EXPECT_EQ(journal.closed, 2);
    endFades(); // a fade ending after close() closes nothing twice
    EXPECT_EQ(journal.closed, 2);
    EXPECT_EQ(backdrop->shown(), std::nullopt);
}

TEST_F(BackdropTest, TheShadeFollowsTheMenuTextTone) {
    backdrop->show(3, {display("A"), display("B", 800, 600, 1280)});
    settle();
    take();
    backdrop->setDarkMenuText(true);
    EXPECT_EQ(take(), (Lines{"A shade white", "B shade white"}));
    const Backdrop::Shade white = journal.open.at("A")->shade;
    EXPECT_DOUBLE_EQ(white.top, 0.62);
    EXPECT_DOUBLE_EQ(white.middle, 0.341);
    EXPECT_DOUBLE_EQ(white.bottom, 0);
    backdrop->setDarkMenuText(true);
    EXPECT_TRUE(take().empty());
    const Backdrop::Shade black = Backdrop::shadeFor(false);
    EXPECT_DOUBLE_EQ(black.top, 0.46);
    EXPECT_DOUBLE_EQ(black.middle, 0.253);
    EXPECT_DOUBLE_EQ(black.bottom, 0);
}

TEST_F(BackdropTest, ADesktopWithNoPlaceForThePictureIsToldOfAndPanelsFollowTheirDesktop) {
    int blocked = 0;
    backdrop.reset();
    Backdrop::Services s;
    bool allowed = false;
    bool fitting = true;
    s.makePanel = [&](const Display& d) -> std::unique_ptr<Backdrop::Panel> {
        if (!allowed) return nullptr;
        struct Fitting final : Backdrop::Panel {
            Fitting(Journal& j, bool& fits) : fake(j, "A"), fits_(fits) {}
            void setFrame(const CGRect& f, bool t) override { fake.setFrame(f, t); }
            void setPicture(std::shared_ptr<const QImage> i, double f) override { fake.setPicture(i, f); }
            void setShade(const Backdrop::Shade& sh) override { fake.setShade(sh); }
            bool visible() const override { return fake.visible(); }
            void bringUp(double t) override { fake.bringUp(t); }
            void fadeAway(double t, Backdrop::Task c) override { fake.fadeAway(t, std::move(c)); }
            void closeNow() override { fake.closeNow(); }
            bool fits(const Display&) const override { return fits_; }
            FakePanel fake;
            bool& fits_;
        };
        (void)d;
        return std::make_unique<Fitting>(journal, fitting);
    };
    s.blocked = [](const Display&) { return true; };
    s.decode = [](int, const std::vector<QSize>&) {
        return std::optional<Backdrop::Decoded>(Backdrop::Decoded{QImage(2, 2, QImage::Format_RGB32), false});
    };
    Backdrop b(std::move(s));
    b.onBlocked = [&] { ++blocked; };
    b.show(1, {display("A")});
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(b.panelCount(), 0u);

    // The desktop changed: a panel is made now; when it no longer suits, it gives way to a new one.
    allowed = true;
    b.show(1, {display("A")});
    EXPECT_EQ(journal.made, 1);
    fitting = false;
    b.show(1, {display("A")});
    EXPECT_EQ(journal.made, 2);
    endFades();
    EXPECT_EQ(journal.closed, 1);
    EXPECT_EQ(blocked, 1);
}

// ---- Painting.

// A picture in four quadrant colours, 1600×1000 (16:10 like the scene pictures).
QImage quadrants(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, QColor(255, 0, 0));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(0, 255, 0));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(0, 0, 255));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(255, 255, 0));
    return image;
}

TEST(BackdropPaintTest, ThePictureFillsTheDisplayCroppedNeverLetterboxed) {
    const QImage picture = quadrants(1600, 1000);
    for (const CGSize size : {CGSize{1280, 800}, CGSize{800, 1280}, CGSize{2560, 1080}}) {
        SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        QImage out(int(size.width), int(size.height), QImage::Format_RGB32);
        out.fill(Qt::magenta);
        QPainter p(&out);
        Backdrop::paint(p, size, picture, nullptr);
        p.end();
        // No black or unpainted edge anywhere: every corner shows its quadrant.
        const int w = out.width() - 1, h = out.height() - 1;
        EXPECT_EQ(out.pixelColor(0, 0), QColor(255, 0, 0));
        EXPECT_EQ(out.pixelColor(w, 0), QColor(0, 255, 0));
        EXPECT_EQ(out.pixelColor(0, h), QColor(0, 0, 255));
        EXPECT_EQ(out.pixelColor(w, h), QColor(255, 255, 0));
        // Kept proportions: the picture is scaled by one factor, centred.
        const CGRect r = Backdrop::fillRect({1600, 1000}, size);
        EXPECT_NEAR(r.size.width / r.size.height, 1.6, 1e-9);
        EXPECT_TRUE(r.size.width >= size.width - 1e-9 && r.size.height >= size.height - 1e-9);
        EXPECT_NEAR(r.origin.x + r.size.width / 2, size.width / 2, 1e-9);
        EXPECT_NEAR(r.origin.y + r.size.height / 2, size.height / 2, 1e-9);
    }
}

TEST(BackdropPaintTest, TheShadeBandFadesOutOver92Points) {
    QImage grey(16, 16, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "white shade" : "black shade");
        const Backdrop::Shade shade = Backdrop::shadeFor(dark);
        QImage out(1280, 800, QImage::Format_RGB32);
        QPainter p(&out);
        Backdrop::paint(p, {1280, 800}, grey, &shade);
        p.end();
        // The alpha over mid grey, from the painted value: black gives 128(1-a), white 128 + 127a.
        auto alphaAt = [&](int y) {
            const double v = out.pixelColor(640, y).redF() * 255;
            return dark ? (v - 128) / 127 : 1 - v / 128;
        };
        EXPECT_NEAR(alphaAt(0), shade.top, 0.02);
        EXPECT_NEAR(alphaAt(46), shade.middle, 0.02);
        EXPECT_NEAR(alphaAt(92), 0, 0.02);
        EXPECT_NEAR(alphaAt(400), 0, 0.001);
    }
    // Without a top panel there is no band.
    QImage out(1280, 800, QImage::Format_RGB32);
    QPainter p(&out);
    Backdrop::paint(p, {1280, 800}, grey, nullptr);
    p.end();
    EXPECT_EQ(out.pixelColor(640, 0), QColor(128, 128, 128));
}

} // namespace
} // namespace kestrove
