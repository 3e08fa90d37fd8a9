/*
 * Checks how an answer of the update server becomes an UpdateStatus, from the parsers for versions
 * and builds up to real requests. The rule tests pass a made-up response to Updater::result, so
 * they need no network. Many causes end in the same status, so a further test tells them apart by
 * their log lines. The last one starts an HTTPS server as a child process and goes through
 * Updater::check, which reports by callback; a helper waits for it in an event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "core/Log.h"
#include "settings/Updater.h"

using namespace kestrove;
using Updater::NetworkError;
using Updater::Response;

namespace {
const QUrl site("https://kestrove.example/");
// The address an answer is expected to come from: the site with api/version behind it.
const QUrl endpoint("https://kestrove.example/api/version");
const UpdateStatus invalid = UpdateStatus::unavailable(Updater::invalidMessage);
const UpdateStatus unreachable = UpdateStatus::unavailable(Updater::connectionMessage);

// Judges a body as if it had arrived without a network error. Unless told otherwise, the status is
// 200, the address is the expected one, and version 1.9.0 with build 13 is installed.
UpdateStatus answer(const QByteArray& body, int code = 200, QUrl url = endpoint,
                    std::string current = "1.9.0", std::int64_t number = 13) {
    return Updater::result(site, Response{url, code}, body, std::nullopt, current, number);
}
} // namespace

// Accepts exactly three runs of ASCII digits with single dots between them. Spaces, a line break
// at the end, signs and digits of other scripts are refused, and so is a piece too large for 64
// bits, which is not cut down to the limit.
TEST(Updater, Components) {
    using V = std::vector<std::int64_t>;
    // The pieces are numbers, so 1.10.0 ranks above 1.9.0; compared as text it would rank below.
    EXPECT_EQ(Updater::components("1.10.0"), (V{1, 10, 0}));
    EXPECT_EQ(Updater::components("0.0.0"), (V{0, 0, 0}));
    for (const char* bad : {"2.0", "1.2.3.4", "1..3", "v1.2.3", " 1.2.3", "1.2.3\n", "1.-2.3",
                            "1.2.99999999999999999999", "", "١.2.3"})
        EXPECT_EQ(Updater::components(bad), std::nullopt) << bad;
}

// A secure address needs the https scheme in either case, a host, and neither user name nor
// password. A build may carry a sign, but no spaces, and one that overflows is refused.
TEST(Updater, SecureAndBuildNumbers) {
    EXPECT_TRUE(Updater::secure(QUrl("https://kestrove.example/x")));
    EXPECT_TRUE(Updater::secure(QUrl("HTTPS://kestrove.example/x")));
    for (const char* bad :
         {"http://kestrove.example/", "https:///path", "https://user@kestrove.example/",
          "https://:secret@kestrove.example/", "ftp://kestrove.example/", "kestrove.example"})
        EXPECT_FALSE(Updater::secure(QUrl(bad))) << bad;
    EXPECT_EQ(Updater::parseBuild("14"), 14);
    EXPECT_EQ(Updater::parseBuild("+14"), 14);
    EXPECT_EQ(Updater::parseBuild("-3"), -3);
    for (const char* bad : {"", "14a", " 14", "1.0", "99999999999999999999"})
        EXPECT_EQ(Updater::parseBuild(bad), std::nullopt) << bad;
    EXPECT_FALSE(Updater::version().empty());
}

// Pairs made-up answers with the status they must give. The build decides only when the versions
// are equal: 1.9.0 with build 14 is newer than the installed 13, and without a build it is up to
// date. A 404 or an HTML page counts as no newer release, while a 500 is an error. An insecure
// downloadUrl is refused even if url would do, and a null key counts as absent. In notes the
// control character goes and the line break stays.
TEST(Updater, ResultRules) {
    const QUrl download("https://example.org/k.tar.xz");
    struct Case {
        const char* what;
        // Both are worked out while the table is built; the loop below only compares them.
        UpdateStatus got, want;
    } cases[] = {
        {"newer minor", answer(R"({"version":"1.10.0","downloadUrl":"https://example.org/k.tar.xz"})"),
         UpdateStatus::available("1.10.0", download, std::nullopt)},
        {"same version, higher build",
         answer(R"({"version":"1.9.0","build":14,"url":"https://example.org/k.tar.xz"})"),
         UpdateStatus::available("1.9.0", download, std::nullopt)},
        {"same version, no build", answer(R"({"version":"1.9.0","url":"https://example.org/k.tar.xz"})"),
         UpdateStatus::upToDate("1.9.0")},
        {"same version, same build",
         answer(R"({"version":"1.9.0","build":13,"url":"https://example.org/k"})"),
         UpdateStatus::upToDate("1.9.0")},
        {"installed is later", answer(R"({"version":"1.8.9","url":"https://example.org/k"})"),
         UpdateStatus::upToDate("1.9.0")},
        {"notes, null keys",
         answer(
             R"({"version":"2.0.0","url":"https://example.org/k.tar.xz","notes":"Snow\u0007!\n","build":null})"),
         UpdateStatus::available("2.0.0", download, "Snow!\n")},
        {"two-piece release", answer(R"({"version":"2.0","url":"https://example.org/k"})"), invalid},
        {"two-piece installed",
         answer(R"({"version":"2.0.0","url":"https://example.org/k"})", 200, endpoint, "1.9"), invalid},
        {"404", answer("<html>gone</html>", 404), UpdateStatus::upToDate("1.9.0")},
        {"HTML page", answer("  \r\n<!DOCTYPE HTML PUBLIC><html></html>"), UpdateStatus::upToDate("1.9.0")},
        {"html tag", answer("<HTML><body>"), UpdateStatus::upToDate("1.9.0")},
        {"500", answer(R"({"version":"2.0.0"})", 500), invalid},
        {"not JSON", answer("snow"), invalid},
        {"no version", answer(R"({"url":"https://example.org/k"})"), invalid},
        {"build as text", answer(R"({"version":"2.0.0","build":"14","url":"https://example.org/k"})"),
         invalid},
        {"build with a fraction", answer(R"({"version":"1.9.0","build":14.5,"url":"https://example.org/k"})"),
         invalid},
        {"version as number", answer(R"({"version":2,"url":"https://example.org/k"})"), invalid},
        {"notes as list", answer(R"({"version":"2.0.0","url":"https://example.org/k","notes":["a"]})"),
         invalid},
        {"relative address", answer(R"({"version":"2.0.0","url":"/k.tar.xz"})"), invalid},
        {"no address", answer(R"({"version":"2.0.0"})"), invalid},
        {"plain-http download, secure url",
         answer(R"({"version":"2.0.0","downloadUrl":"http://example.org/k","url":"https://example.org/k"})"),
         invalid},
        {"download with a user name", answer(R"({"version":"2.0.0","url":"https://me@example.org/k"})"),
         invalid},
        {"redirected to another host", answer("{}", 200, QUrl("https://mirror.example/api/version")),
         invalid},
        {"redirected to another port", answer("{}", 200, QUrl("https://kestrove.example:8443/api/version")),
         invalid},
        {"redirected to plain http", answer("{}", 200, QUrl("http://kestrove.example/api/version")), invalid},
        {"user name in the address", answer("{}", 200, QUrl("https://me@kestrove.example/api/version")),
         invalid},
        {"body over 64 KiB",
         answer(QByteArray(R"({"version":"2.0.0","url":"https://example.org/k","notes":")") +
                QByteArray(70000, 'x') + "\"}"),
         invalid},
        {"timed out", Updater::result(site, std::nullopt, std::nullopt, NetworkError::timedOut, "1.9.0", 13),
         unreachable},
        {"no host",
         Updater::result(site, std::nullopt, std::nullopt, NetworkError::cannotFindHost, "1.9.0", 13),
         unreachable},
        {"TLS failure", Updater::result(site, std::nullopt, std::nullopt, NetworkError::other, "1.9.0", 13),
         invalid},
        {"no response", Updater::result(site, std::nullopt, QByteArray("{}"), std::nullopt, "1.9.0", 13),
         invalid},
        {"not HTTP",
         Updater::result(site, Response{endpoint, std::nullopt}, QByteArray("{}"), std::nullopt, "1.9.0", 13),
         invalid},
        {"no data", Updater::result(site, Response{endpoint, 200}, std::nullopt, std::nullopt, "1.9.0", 13),
         invalid},
    };
    for (const auto& c : cases) {
        // The kind is compared on its own first, so a wrong kind can be told from a wrong detail
        // such as the version or message.
        EXPECT_EQ(c.got.kind, c.want.kind) << c.what;
        EXPECT_TRUE(c.got == c.want) << c.what << ": got version '" << c.got.version << "' message '"
                                     << c.got.message << "'";
    }
}

// Each kind of failure says in one line of the log why the check failed; an answer that is no failure says
// nothing.
TEST(Updater, EachFailureKindLogsOneLine) {
    std::vector<std::string> lines;
    // Holds a reference to lines, so the sink has to be removed before lines goes out of scope.
    setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // Returns a call to be made later. Run while the table is built, it would log before the loop
    // has cleared the lines.
    auto network = [](NetworkError e) {
        return [e] { Updater::result(site, std::nullopt, std::nullopt, e, "1.9.0", 13); };
    };
    // The arguments are captured by value, as the returned call runs after this lambda has ended.
    auto body = [](QByteArray b, int code = 200, QUrl url = endpoint) {
        return [b, code, url] { answer(b, code, url); };
    };
    const std::string failed = "Update check failed: ";
    // Hides the status of the same name above; within this test it is the start of a log line.
    const std::string unreachable = failed + "the update server could not be reached: ";
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string line; // empty: nothing is logged
    };
    // The expected lines also show the order of the checks. The foreign host and the 500 are
    // reported although their body "{}" is no release either, and 70000 spaces are called too
    // large, not invalid JSON, so the size is checked before parsing.
    const Case cases[] = {
        {"up to date", body(R"({"version":"1.9.0","url":"https://example.org/k"})"), ""},
        {"newer", body(R"({"version":"2.0.0","url":"https://example.org/k"})"), ""},
        {"404", body("gone", 404), ""},
        {"HTML page", body("<html></html>"), ""},
        {"offline", network(NetworkError::notConnectedToInternet),
         unreachable + "not connected to the internet"},
        {"lost", network(NetworkError::networkConnectionLost), unreachable + "the connection was lost"},
        {"no host", network(NetworkError::cannotFindHost), unreachable + "the server's host was not found"},
        {"no DNS", network(NetworkError::dnsLookupFailed),
         unreachable + "the server's name could not be looked up"},
        {"refused", network(NetworkError::cannotConnectToHost),
         unreachable + "the server refused the connection"},
        {"timed out", network(NetworkError::timedOut), unreachable + "no answer in time"},
        {"TLS failure", network(NetworkError::other), failed + "the request failed"},
        {"not HTTP",
         [] {
             Updater::result(site, Response{endpoint, std::nullopt}, QByteArray("{}"), std::nullopt, "1.9.0",
                             13);
         },
         failed + "the answer was not HTTP"},
        {"another host", body("{}", 200, QUrl("https://mirror.example/api/version")),
         failed + "the answer came from another address than the update server's"},
        {"500", body("{}", 500), failed + "the server answered with HTTP status 500"},
        {"no data",
         [] {
             Updater::result(site, Response{endpoint, 200}, std::nullopt, std::nullopt, "1.9.0", 13);
         },
         failed + "the answer was empty"},
        {"too large", body(QByteArray(70000, ' ')), failed + "the answer is larger than 64 KiB"},
        {"not JSON", body("snow"), failed + "the answer is not a valid release record"},
        {"two-piece version", body(R"({"version":"2.0","url":"https://example.org/k"})"),
         failed + "a version is not three whole numbers"},
        {"plain-http download", body(R"({"version":"2.0.0","url":"http://example.org/k"})"),
         failed + "the release names no secure download address"},
        {"plain-http site", [] { Updater::check(QUrl("http://kestrove.example/"), [](UpdateStatus) {}); },
         failed + "the update server's address is not a secure https address"},
    };
    for (const Case& c : cases) {
        lines.clear();
        // Nothing runs an event loop here, so even the case that goes through Updater::check has
        // to log before the call returns.
        c.run();
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty()) << c.what << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            // Compares the whole list, so a second line for the same failure is an error too.
            EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.what;
        }
    }
    setLogSink(nullptr);
}

namespace {
// The release server on 127.0.0.1 with a certificate made for the run.
class ReleaseServer {
public:
    // Makes the certificate, starts the server and learns its port. Each early return leaves port_
    // at 0, so ready() stays false and the test is skipped instead of failing.
    ReleaseServer() {
        // Set by the build; an empty text means that the tool is not there.
        std::string python = KESTROVE_TEST_PYTHON, openssl = KESTROVE_TEST_OPENSSL;
        if (python.empty() || openssl.empty() || !dir_.isValid()) return;
        QString cert = dir_.filePath("cert.pem"), key = dir_.filePath("key.pem");
        QProcess make;
        // The certificate signs itself and is valid for one day. It has to name the loopback
        // address as an alternative name, since the client compares that with the host it asked
        // for. The key has no passphrase, so the server can load it unattended.
        make.start(QString::fromStdString(openssl),
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        if (!make.waitForFinished(30000) || make.exitCode() != 0) return;
        server_.start(QString::fromStdString(python), {KESTROVE_TEST_SERVER, cert, key});
        if (!server_.waitForStarted(10000)) return;
        // The first line the server prints is its port. canReadLine() waits for the whole line, so
        // half a number is not taken; 300 rounds of 100 ms limit the wait to about 30 seconds.
        for (int i = 0; i < 300 && !server_.canReadLine(); ++i) server_.waitForReadyRead(100);
        // toInt() gives 0 for an empty or unreadable line, which again means not ready.
        port_ = server_.readLine().trimmed().toInt();
        tls_ = QSslConfiguration::defaultConfiguration();
        // Replaces the system's authorities: for these requests only the certificate just made is
        // accepted as a root.
        tls_.setCaCertificates(QSslCertificate::fromPath(cert));
    }
    ~ReleaseServer() {
        // Ends the child before its QProcess is destroyed and waits at most five seconds for it to
        // go.
        server_.kill();
        server_.waitForFinished(5000);
    }
    bool ready() const { return port_ > 0; }
    // The route comes first in the path and selects how the server answers, such as "newer",
    // "huge" or "slow".
    QUrl site(const QString& route) const {
        return QUrl(QString("https://127.0.0.1:%1/%2/").arg(port_).arg(route));
    }

    // Turns the callback of Updater::check into a return value by running a local event loop until
    // the answer is there.
    UpdateStatus check(const QUrl& site, double timeout = 6) {
        std::optional<UpdateStatus> got;
        QEventLoop loop;
        Updater::Options options;
        options.timeout = timeout;
        options.network = &network_;
        options.tls = tls_;
        Updater::check(
            site,
            [&](UpdateStatus s) {
                got = std::move(s);
                loop.quit();
            },
            options);
        // The callback may already have run inside check(), as for a refused address. quit() has
        // no effect on a loop not yet started, so entering it then would wait for the timer.
        if (!got) {
            // A last resort, well beyond the usual 6 seconds, so that a lost callback cannot hang
            // the run.
            QTimer::singleShot(15000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // idle stands for no answer at all and matches none of the statuses the test expects.
        return got.value_or(UpdateStatus::idle());
    }

private:
    // Declared first and so destroyed last: the certificate files remain until the server has
    // gone.
    QTemporaryDir dir_;
    QProcess server_;
    // 0 until the server has told its port.
    int port_ = 0;
    QSslConfiguration tls_;
    QNetworkAccessManager network_;
};
} // namespace

TEST(Updater, ChecksAgainstALocalHttpsServer) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    // Declared after the application object, so the process and network objects are destroyed
    // before it.
    ReleaseServer server;
    if (!server.ready()) GTEST_SKIP() << "python3 or openssl is missing";

    EXPECT_EQ(server.check(server.site("newer")),
              UpdateStatus::available("99.0.0", QUrl("https://example.org/kestrove.tar.xz"), "Fresh snow."));
    // Only the kind is compared. Unlike "otherhost", "otherport" and "plain" below, this redirect
    // is followed to a usable answer.
    EXPECT_EQ(server.check(server.site("same")).kind, UpdateStatus::Kind::available)
        << "a redirect on the same site";
    // These routes repeat some of the rules above over a real connection, where redirects, status
    // and body come from the server.
    struct Case {
        const char* route;
        UpdateStatus want;
    } cases[] = {
        {"older", UpdateStatus::upToDate(Updater::version())},
        {"missing", UpdateStatus::upToDate(Updater::version())},
        {"html", UpdateStatus::upToDate(Updater::version())},
        {"wrongtype", invalid},
        {"huge", invalid},
        {"error", invalid},
        {"otherhost", invalid},
        {"otherport", invalid},
        {"plain", invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(server.check(server.site(c.route)), c.want) << c.route;

    // Half a second instead of 6 keeps the wait for the silent server short.
    EXPECT_EQ(server.check(server.site("slow"), 0.5), unreachable)
        << "a request that never answers times out";
    QUrl withUser = server.site("newer");
    withUser.setUserName("me");
    EXPECT_EQ(server.check(withUser), invalid) << "refused before any request";
    // A refused connection counts as unreachable, not as an invalid answer.
    EXPECT_EQ(server.check(QUrl("https://127.0.0.1:1/newer/")), unreachable) << "nothing listens there";
}
