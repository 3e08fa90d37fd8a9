// The settings bridge over the table of stored settings, and the symbol names the interface uses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>

#include "ViewHarness.h"
#include "ui/VellGlyphs.h"

namespace kestrove::testing {
namespace {

// Checks that the settings bridge shows the model's stored settings as properties, signals changes
// once they can be read, and passes commands on to the model's callbacks. The bridge tests call
// makeBridge() first, then write on one side and read on the other. The symbol test stands apart:
// it reads the interface's QML and model sources as text and looks up each name it finds in the
// glyph set.
struct Bridge : BridgeFixture {};

TEST_F(Bridge, EveryStoredSettingIsAPropertyWithTheModelsValue) {
    SettingsBridge& bridge = makeBridge();
    int seen = 0;
    // The lambda is generic because each setting arrives with its own type; the trailing pack
    // takes further arguments that are not needed here. A failed ASSERT leaves only the lambda, so
    // that setting goes uncounted.
    forEachSetting(model->stored(), [&](const char* key, const auto& value, auto...) {
        const QVariant shown = bridge.property(bridgePropertyFor(key));
        ASSERT_TRUE(shown.isValid()) << key;
        using T = std::decay_t<decltype(value)>;
        // Choices cross to QML as integers, so they are compared in their stored form.
        if constexpr (std::is_same_v<T, DesktopChoice>)
            EXPECT_EQ(shown.toInt(), value.stored()) << key;
        else
            EXPECT_EQ(shown.value<T>(), value) << key;
        ++seen;
    });
    // Catches a table that visits too few settings; adding a setting means changing this number.
    EXPECT_EQ(seen, 25);
}

TEST_F(Bridge, NotifiesAfterTheStoreAndPassesEqualWrites) {
    SettingsBridge& bridge = makeBridge();
    std::vector<double> readInSignal;
    // Reads the value inside the signal handler, where a signal sent before the store would still
    // show the old one.
    QObject::connect(&bridge, &SettingsBridge::amountChanged,
                     [&] { readInSignal.push_back(bridge.amount()); });
    int announced = 0;
    auto watch = model->observe([&] { ++announced; });
    bridge.setAmount(0.7);
    ASSERT_EQ(readInSignal.size(), 1u);
    EXPECT_DOUBLE_EQ(readInSignal[0], 0.7); // the new value, not the old one
    bridge.setAmount(0.7);
    EXPECT_EQ(announced, 2);            // the equal write reached the setter
    EXPECT_EQ(readInSignal.size(), 1u); // but changed nothing shown
    // Host writes reach QML too.
    QSignalSpy busy(&bridge, &SettingsBridge::busyChanged);
    model->setBusy(true);
    EXPECT_EQ(busy.count(), 1);
    // Choices cross as stored integers; none is −1.
    bridge.setYetiChoice(-2);
    // −2 is the stored form of own(), while resolvedYeti() answers −1 for it, so the two kinds of
    // number must not be mixed.
    EXPECT_EQ(model->yetiChoice(), DesktopChoice::own());
    EXPECT_EQ(bridge.resolvedYeti(), -1);
    bridge.setErrorBanner("x");
    EXPECT_EQ(bridge.errorBanner(), "x");
    bridge.setErrorBanner("");
    EXPECT_EQ(bridge.errorBanner(), "");
}

TEST_F(Bridge, CallbacksAreOptional) {
    SettingsBridge& bridge = makeBridge();
    // No callback has been set yet, so this call and quit() below must simply return.
    bridge.dismissCover();
    forgetWrites();
    bridge.quit(); // only writes
    std::vector<std::string> calls;
    model->onDismissCover = [&] { calls.push_back("dismiss"); };
    model->onQuit = [&] { calls.push_back("quit"); };
    bridge.dismissCover();
    bridge.quit();
    // Calls made before the callbacks were set are not replayed.
    EXPECT_EQ(calls, (std::vector<std::string>{"dismiss", "quit"}));
}

// Symbol names in the QML and the view models: each must be a glyph of the set.
TEST(SymbolNames, EveryNameUsedIsAGlyph) {
    QStringList files;
    for (const QString& dir : {QString(KESTROVE_QML_DIR), QString(KESTROVE_QML_DIR) + "/Style"})
        for (const QString& f : QDir(dir).entryList({"*.qml"}, QDir::Files)) files << dir + "/" + f;
    for (const QString& f : QDir(KESTROVE_UI_SOURCE_DIR).entryList({"*Model.cpp"}, QDir::Files))
        files << QString(KESTROVE_UI_SOURCE_DIR) + "/" + f;
    // The first three words also match at the end of a longer word, but "name" must stand alone,
    // so "filename" does not count.
    const QRegularExpression symbolLine(R"((symbol|fallback|glyph|\bname)\b[^\n]*)");
    // Captures quoted runs of lower-case letters, digits and dots; text with capitals or spaces is
    // not taken for a symbol.
    const QRegularExpression literal(R"("([a-z0-9.]+)\")");
    // Removes the key of a map entry, so that of {"symbol", "snowflake"} only the value is looked
    // up.
    const QRegularExpression mapKey(R"(\{"[A-Za-z]+",)");
    int checked = 0;
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        int number = 0;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            ++number;
            if (line.contains("Accessible") || line.contains("objectName") ||
                !symbolLine.match(line).hasMatch())
                continue;
            if (line.contains("resource") || line.contains("art")) continue; // pictures, not symbols
            if (line.trimmed().startsWith("{\"")) continue;                  // a map's keys
            const QString values = QString(line).remove(mapKey);
            for (auto it = literal.globalMatch(values); it.hasNext();) {
                const QString name = it.next().captured(1);
                EXPECT_TRUE(isVellGlyph(name.toStdString()))
                    << path.toStdString() << ":" << number << " names \"" << name.toStdString() << "\"";
                ++checked;
            }
        }
    }
    // Without a minimum, a wrong folder or a pattern that matches nothing would let the test pass
    // unnoticed.
    EXPECT_GT(checked, 5);
}

} // namespace
} // namespace kestrove::testing
