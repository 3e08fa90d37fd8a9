// Against a private session bus (the test runs under dbus-run-session).
#include "app/AppBus.h"
#include "../../support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <chrono>
#include <future>

namespace kestrove::testing {
namespace {

const std::string id = "org.kestrove.Test";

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
    QDBusPendingCall pending = caller.asyncCall(m, 5000);
    spinUntil([&] { return pending.isFinished(); });
    return pending.reply();
}

TEST(AppBus, NamesAndPaths) {
    EXPECT_TRUE(AppBus::validName("org.kestrove.Kestrove"));
    EXPECT_TRUE(AppBus::validName("org.my-app.K_2"));
    for (const char* bad : {"", "kestrove", "org..x", ".org.x", "org.x.", "org.2x", "org.k estrove", "org/x"})
        EXPECT_FALSE(AppBus::validName(bad)) << bad;
    EXPECT_EQ(AppBus::objectPath("org.my-app.Kestrove"), "/org/my_app/Kestrove");
}

TEST(AppBus, OneInstanceServesShowAndFilmToItsUser) {
    AppBus first(id, connection("first"));
    ASSERT_EQ(first.claim(), AppBus::Claim::claimed);
    int shows = 0;
    std::vector<std::string> films;
    bool saved = true;
    first.serve([&] { ++shows; },
                [&](const std::string& t) {
                    films.push_back(t);
                    return saved;
                });

    AppBus second(id, connection("second"));
    EXPECT_EQ(second.claim(), AppBus::Claim::taken);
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
    EXPECT_EQ(call("film", {QString(257, 'a')}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call("film", {QString::fromUtf8("sound:\xE2\x9D\x84")}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(films, (std::vector<std::string>{"scene:globe", "sound:\xE2\x9D\x84"}));
    saved = false; // the command ran, its settings did not reach the file: not answered as done
    const QDBusMessage unsaved = call("film", {QString("pause")});
    EXPECT_EQ(unsaved.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(unsaved.errorName(), QDBusError::errorString(QDBusError::Failed));

    first.stopServing();
    EXPECT_EQ(call("show").type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(shows, 1);
}

TEST(AppBus, FilmIsAbsentUnlessAskedFor) {
    AppBus only(id + "2", connection("only"));
    ASSERT_EQ(only.claim(), AppBus::Claim::claimed);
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
    AppBus lonely(id, QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "none"));
    EXPECT_EQ(lonely.claim(), AppBus::Claim::noBus);
    EXPECT_FALSE(lonely.askToShow(100));
}

} // namespace
} // namespace kestrove::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
