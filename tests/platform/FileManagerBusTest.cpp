// Showing the Desktop folder's properties against a fake file manager on a private session bus (run under
// dbus-run-session); the fake lives in this process on a connection of its own.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../support/SpinUntil.h"
#include "platform/dbus/FileManager.h"

namespace kestrove {
namespace {

using kestrove::testing::spinFor;
using kestrove::testing::spinUntil;

const QString service = "org.freedesktop.FileManager1";

// The file manager's two methods, recorded; either can be missing, and replies can come late.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Setting one of these to false makes that method answer with an UnknownMethod error, as a
    // file manager without it would.
    bool properties = true, items = true;
    int delayMs = 0;
    std::vector<std::pair<QString, QStringList>> calls;

public slots:
    // QtDBus fills a trailing QDBusMessage parameter with the call itself; it is not part of the
    // method's D-Bus signature. The slot needs it to build the reply.
    void ShowItemProperties(const QStringList& uris, const QString&, const QDBusMessage& message) {
        answer("ShowItemProperties", uris, properties, message);
    }
    void ShowItems(const QStringList& uris, const QString&, const QDBusMessage& message) {
        answer("ShowItems", uris, items, message);
    }

private:
    void answer(const QString& method, const QStringList& uris, bool known, const QDBusMessage& message) {
        // The call is recorded before the reply is scheduled, so a test can see it arrive while
        // the answer is still pending.
        calls.push_back({method, uris});
        QDBusMessage reply = known ? message.createReply()
                                   : message.createErrorReply(QDBusError::UnknownMethod, "no " + method);
        // Without this QtDBus would send an empty reply of its own as soon as the slot returns,
        // ahead of the one the timer sends.
        message.setDelayedReply(true);
        QDBusConnection connection = QDBusConnection(connectionName);
        // The lambda holds copies of the connection and the reply, as the locals are gone when it
        // runs. The timer is tied to this object, so destroying the fake drops replies still
        // waiting.
        QTimer::singleShot(delayMs, this, [connection, reply]() mutable { connection.send(reply); });
    }

public:
    QString connectionName;
};

struct FileManagerBus : ::testing::Test {
    // One application serves the whole suite and is not deleted. Its arguments are static because
    // QCoreApplication keeps references to them.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "kestrove_platform_bus_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    QTemporaryDir home;
    std::unique_ptr<FakeFileManager> fake;
    // QDBusConnection has no default constructor, so this is a placeholder until serve() assigns
    // the real connection.
    QDBusConnection connection{QString()};
    std::vector<QUrl> opened;
    bool openerWorks = true;
    std::unique_ptr<FileManager> files;

    // Read while the fixture is constructed, thus before SetUp() changes the variables; TearDown()
    // puts them back.
    QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override {
        // The Desktop is named by user-dirs.dirs in a temporary home.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QDir(home.path()).mkpath("config");
        QDir(home.path()).mkpath("Mon Bureau é");
        QFile dirs(home.path() + "/config/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Mon Bureau é\"\n");
        dirs.close();
        files = std::make_unique<FileManager>(QDBusConnection::sessionBus(), [this](const QUrl& url) {
            opened.push_back(url);
            return openerWorks;
        });
    }
    // Puts the fake on the bus; a test that needs it calls this before showProperties(). The
    // object is registered before the service name, so whoever finds the name also finds the
    // object.
    void serve() {
        fake = std::make_unique<FakeFileManager>();
        fake->connectionName = "fake-file-manager";
        connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, fake->connectionName);
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject("/org/freedesktop/FileManager1", fake.get(),
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(service));
    }
    // The client goes first, then the fake's name, object and connection, and the fake itself
    // last, as the connection refers to it. The short spin lets leftover events run before the
    // environment is restored.
    void TearDown() override {
        files.reset();
        if (fake) {
            connection.unregisterService(service);
            connection.unregisterObject("/org/freedesktop/FileManager1");
            QDBusConnection::disconnectFromBus(fake->connectionName);
            fake.reset();
        }
        spinFor(50);
        qputenv("HOME", savedHome);
        if (savedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    static std::string desktop() {
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
    }
    // Builds the expected address by hand: slashes in the home path stay, the space becomes %20,
    // and é becomes its two UTF-8 bytes, %C3%A9.
    QString desktopURI() const {
        return "file://" + QString(QUrl::toPercentEncoding(home.path(), "/")) + "/Mon%20Bureau%20%C3%A9";
    }
};

TEST_F(FileManagerBus, ShowItemPropertiesGetsTheEncodedAddressOfTheDesktop) {
    serve();
    // Makes sure Qt took the folder from the temporary user-dirs.dirs before anything is compared
    // with it.
    ASSERT_EQ(desktop(), (home.path() + "/Mon Bureau é").toStdString());
    files->showProperties(desktop());
    ASSERT_TRUE(spinUntil([&] { return !fake->calls.empty(); }, 5000));
    // Leaves time for an unwanted second call or a use of the opener to show up before both are
    // ruled out.
    spinFor(100);
    ASSERT_EQ(fake->calls.size(), 1u);
    EXPECT_EQ(fake->calls[0].first, "ShowItemProperties");
    EXPECT_EQ(fake->calls[0].second, QStringList{desktopURI()});
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileManagerBus, AnUnknownMethodLeadsToShowItemsThenToTheParentFolder) {
    serve();
    fake->properties = false;
    files->showProperties(desktop());
    ASSERT_TRUE(spinUntil([&] { return fake->calls.size() == 2; }, 5000));
    EXPECT_EQ(fake->calls[1].first, "ShowItems");
    EXPECT_EQ(fake->calls[1].second, QStringList{desktopURI()});
    spinFor(100);
    EXPECT_TRUE(opened.empty());

    // Now both methods fail, so the opener must get the folder that holds the Desktop, here the
    // temporary home.
    fake->calls.clear();
    fake->items = false;
    files->showProperties(desktop());
    ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(home.path())});
}

TEST_F(FileManagerBus, WithNoServiceTheOpenerGetsTheParentFolder) {
    // serve() is not called, so nobody owns the service name on the private bus and the request
    // falls through to the opener.
    files->showProperties(desktop());
    ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(home.path())});
}

TEST_F(FileManagerBus, ASlowAnswerDoesNotBlock) {
    serve();
    fake->delayMs = 3000;
    QElapsedTimer timer;
    timer.start();
    files->showProperties(desktop());
    // The limit lies far below the 3000 ms the fake takes to answer, so a call that waited for the
    // reply would fail here.
    EXPECT_LT(timer.elapsed(), 500);
    ASSERT_TRUE(spinUntil([&] { return !fake->calls.empty(); }, 2000));
    // Runs past the reply at 3000 ms. A client that gave up early and fell back would have made a
    // second call or used the opener by then.
    spinFor(3300);
    EXPECT_EQ(fake->calls.size(), 1u) << "answered late, but answered";
    EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace kestrove

#include "FileManagerBusTest.moc"
