// Against a private session bus (the test runs under dbus-run-session).
#include "app/AppBus.h"
#include "../../support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <future>

namespace kestrove::testing {
namespace {

// Tests that serve under another name add a suffix to this one, so their claims do not meet the
// claim made under the plain name.
const std::string id = "org.kestrove.Test";

// Qt keeps connections by name and hands back the existing one when a name is used again. Separate
// peers on the bus therefore need different names here.
QDBusConnection connection(const QString& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

using kestrove::testing::spinUntil;

// A call from another connection, answered while this thread runs the loop.
QDBusMessage call(const QString& member, const QList<QVariant>& args = {}) {
    QDBusConnection caller = connection("caller");
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromStdString(id),
                                                    QString::fromStdString(AppBus::objectPath(id)),
                                                    QString::fromStdString(id), member);
    m.setArguments(args);
    // The service answers on this same thread, so a blocking call would keep it from ever
    // replying. The call is sent without waiting, and the loop runs until the reply or the 5000 ms
    // timeout finishes it.
    QDBusPendingCall pending = caller.asyncCall(m, 5000);
    spinUntil([&] { return pending.isFinished(); });
    return pending.reply();
}

TEST(AppBus, NamesAndPaths) {
    EXPECT_TRUE(AppBus::validName("org.kestrove.Kestrove"));
    EXPECT_TRUE(AppBus::validName("org.my-app.K_2"));
    // Refused are the empty name, a name with a single element, empty elements, an element that
    // starts with a digit, and characters such as a space or a slash.
    for (const char* bad : {"", "kestrove", "org..x", ".org.x", "org.x.", "org.2x", "org.k estrove", "org/x"})
        EXPECT_FALSE(AppBus::validName(bad)) << bad;
    // D-Bus object paths allow no hyphen, so "my-app" becomes "my_app", and the dots become
    // slashes.
    EXPECT_EQ(AppBus::objectPath("org.my-app.Kestrove"), "/org/my_app/Kestrove");
}

// Follows one instance through its life: it claims the name, turns a second claimant away, answers
// show and film, then stops serving.
TEST(AppBus, OneInstanceServesShowAndFilmToItsUser) {
    AppBus first(id, connection("first"));
    ASSERT_EQ(first.claim(), AppBus::Claim::claimed);
    int shows = 0;
    std::vector<std::string> films;
    // The film handler captures this by reference, so changing it later changes what the handler
    // reports for the next command.
    bool saved = true;
    first.serve([&] { ++shows; },
                [&](const std::string& t) {
                    films.push_back(t);
                    return saved;
                });

    AppBus second(id, connection("second"));
    EXPECT_EQ(second.claim(), AppBus::Claim::taken);
    // askToShow() waits for its answer, which must come from the first instance on this thread. It
    // therefore runs on a thread of its own while this one spins the loop.
    auto asked = std::async(std::launch::async, [&] { return second.askToShow(5000); });
    ASSERT_TRUE(
        spinUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(shows, 1);

    EXPECT_EQ(call("film", {QString("scene:globe")}).type(), QDBusMessage::ReplyMessage);
    for (const QList<QVariant>& wrong :
         {QList<QVariant>{42}, QList<QVariant>{}, QList<QVariant>{"pause", "x"}}) {
        const QDBusMessage answer = call("film", wrong); // not one string: refused, nothing runs
        EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(answer.errorName(), QDBusError::errorString(QDBusError::InvalidArgs));
    }
    // 257 characters are too many: the call is refused, and the text must not appear among the
    // films checked below.
    EXPECT_EQ(call("film", {QString(257, 'a')}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call("film", {QString::fromUtf8("sound:\xE2\x9D\x84")}).type(), QDBusMessage::ReplyMessage);
    // Only the two accepted texts reached the handler, in the order they were sent.
    EXPECT_EQ(films, (std::vector<std::string>{"scene:globe", "sound:\xE2\x9D\x84"}));
    saved = false; // the command ran, its settings did not reach the file: not answered as done
    const QDBusMessage unsaved = call("film", {QString("pause")});
    EXPECT_EQ(unsaved.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(unsaved.errorName(), QDBusError::errorString(QDBusError::Failed));

    first.stopServing();
    // After stopServing() a call gets an error, and the show count stays at the 1 from before.
    EXPECT_EQ(call("show").type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(shows, 1);
}

// Here serve() also gets a save function. The film handler only reports whether its command ran,
// and the reply to the caller waits for the save that follows.
TEST(AppBus, CallsThatComeTogetherShareOneSaveAndHearBackAfterIt) {
    AppBus app(id + "3", connection("app3"));
    ASSERT_EQ(app.claim(), AppBus::Claim::claimed);
    std::vector<std::string> films;
    int saves = 0;
    bool savable = true;
    // How many commands had run when the latest save began. If it equals the number sent, no
    // command was left without a save after it.
    std::size_t filmsAtSave = 0;
    app.serve([] {},
              [&](const std::string& t) {
                  films.push_back(t);
                  return t != "refused";
              },
              [&] {
                  ++saves;
                  filmsAtSave = films.size();
                  return savable;
              });
    QDBusConnection caller = connection("burst");
    auto send = [&](const QString& text) {
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromStdString(id + "3"),
                                                        QString::fromStdString(AppBus::objectPath(id + "3")),
                                                        QString::fromStdString(id + "3"), "film");
        m << text;
        // Returns at once with the reply pending, which lets the calls pile up before the loop
        // gets to serve them.
        return caller.asyncCall(m, 20000);
    };
    // A burst of 100 calls, none waiting for the one before (a test bus lets one connection wait for 128).
    std::vector<QDBusPendingCall> burst;
    // The texts run from snowfall:0.0 to snowfall:0.9, ten times over. The count of handled
    // commands shows that repeated texts are not merged: only the saves are shared.
    for (int i = 0; i < 100; ++i) burst.push_back(send(QString("snowfall:0.%1").arg(i % 10)));
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(burst.begin(), burst.end(),
                           [](const QDBusPendingCall& c) { return c.isFinished(); });
    }));
    for (const QDBusPendingCall& c : burst) EXPECT_EQ(c.reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(films.size(), 100u);
    // An upper bound and not an exact number, because how many calls each save carries depends on
    // how they arrive.
    EXPECT_LT(saves, 20) << "the calls share their writes";
    EXPECT_EQ(filmsAtSave, 100u) << "every call is answered after the save that follows it";

    // A save that fails fails every call it carried; a command that did not run fails on its own.
    savable = false;
    QDBusPendingCall unsaved = send("pause");
    ASSERT_TRUE(spinUntil([&] { return unsaved.isFinished(); }));
    EXPECT_EQ(unsaved.reply().errorName(), QDBusError::errorString(QDBusError::Failed));
    // Saving works again, so the error below can come only from the handler returning false for
    // "refused".
    savable = true;
    QDBusPendingCall refused = send("refused");
    ASSERT_TRUE(spinUntil([&] { return refused.isFinished(); }));
    EXPECT_EQ(refused.reply().errorName(), QDBusError::errorString(QDBusError::Failed));
}

TEST(AppBus, FilmIsAbsentUnlessAskedFor) {
    AppBus only(id + "2", connection("only"));
    ASSERT_EQ(only.claim(), AppBus::Claim::claimed);
    // An empty film function leaves the command out: the call below gets an error reply even
    // though the name is claimed and served.
    only.serve([] {}, {});
    QDBusConnection caller = connection("caller");
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromStdString(id + "2"),
                                                    QString::fromStdString(AppBus::objectPath(id + "2")),
                                                    QString::fromStdString(id + "2"), "film");
    m << QString("pause");
    QDBusPendingCall pending = caller.asyncCall(m, 5000);
    spinUntil([&] { return pending.isFinished(); });
    EXPECT_EQ(pending.reply().type(), QDBusMessage::ErrorMessage);
}

TEST(AppBus, NoBusMeansNoClaim) {
    // The address names a socket that does not exist, so the connection is never made. Claiming
    // must report that as noBus, distinct from taken, and askToShow() must return false.
    AppBus lonely(id, QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "none"));
    EXPECT_EQ(lonely.claim(), AppBus::Claim::noBus);
    EXPECT_FALSE(lonely.askToShow(100));
}

} // namespace
} // namespace kestrove::testing

// The tests need a main of their own because the D-Bus calls are served by Qt's event loop, which
// needs an application object. GoogleTest goes first and takes its own flags out of the arguments
// before Qt sees them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
