/*
 * Asks the update site for its current release and turns the answer into the status the settings
 * show. A request gathers its body, timeout and any refused redirect in one shared state; when the
 * reply finishes, these become a response, data or an error. One judging function then decides
 * from these values alone, without touching the network, and a logging step writes the reason of a
 * failure. Everything that arrives is held to a size limit, the site's own origin and strict
 * decoding before a version is compared.
 */
#include "settings/Updater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "core/Log.h"

#ifndef KESTROVE_VERSION
#define KESTROVE_VERSION ""
#endif
#ifndef KESTROVE_BUILD_NUMBER
#define KESTROVE_BUILD_NUMBER ""
#endif

namespace kestrove::Updater {
namespace {

UpdateStatus invalid() {
    return UpdateStatus::unavailable(invalidMessage);
}

// Release notes as plain text: no control characters but line breaks and tabs, bounded.
std::string plainNotes(const QString& text) {
    // Counted in UTF-16 units of the filtered text, so dropped characters do not use up the limit.
    constexpr qsizetype limit = 4000;
    QString out;
    for (QChar c : text) {
        if (out.size() >= limit) break;
        if (c == u'\n' || c == u'\t')
            out.append(c);
        else if (c == u'\r')
            continue;
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        else
            out.append(c);
    }
    // The limit can fall inside a surrogate pair: with 3999 units taken, an emoji's first half
    // becomes unit 4000 and its second is cut off. The lone half is removed so the UTF-8
    // conversion gets whole characters.
    if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
    return out.toStdString();
}

struct Release {
    std::string version;
    std::optional<std::int64_t> build;
    std::optional<QUrl> downloadUrl, url;
    std::optional<std::string> notes;
};

// Strict reading: every listed key present with the wrong type makes the record invalid.
std::optional<Release> decodeRelease(const QByteArray& data) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    QJsonObject o = doc.object();
    // A key holding null counts as absent, so an optional one may be null while "version" may not.
    auto present = [&](const char* key) { return o.contains(key) && !o.value(key).isNull(); };
    Release r;
    if (!present("version") || !o.value("version").isString()) return std::nullopt;
    r.version = o.value("version").toString().toStdString();
    if (present("build")) {
        QJsonValue b = o.value("build");
        if (!b.isDouble()) return std::nullopt;
        double d = b.toDouble();
        // JSON numbers arrive as doubles. The bound lies just under 2^63, about 9.22e18, so the
        // cast below cannot overflow; 14.0 passes, 14.5 does not.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.2e18) return std::nullopt;
        r.build = b.toInteger(static_cast<qint64>(d));
    }
    auto address = [&](const char* key, std::optional<QUrl>& out) {
        if (!present(key)) return true;
        if (!o.value(key).isString()) return false;
        QUrl u(o.value(key).toString(), QUrl::StrictMode);
        if (!u.isValid() || u.isRelative()) return false;
        out = u;
        return true;
    };
    if (!address("downloadUrl", r.downloadUrl) || !address("url", r.url)) return std::nullopt;
    if (present("notes")) {
        if (!o.value("notes").isString()) return std::nullopt;
        r.notes = plainNotes(o.value("notes").toString());
    }
    return r;
}

bool sameHost(const QUrl& a, const QUrl& b) {
    QString ha = a.host(), hb = b.host();
    if (ha.isEmpty() || hb.isEmpty()) return ha.isEmpty() && hb.isEmpty();
    return ha == hb;
}

// Ports are compared as written: port() gives -1 when an address names none, so an explicit 443
// does not match a site without a port.
bool sameOrigin(const QUrl& site, const QUrl& url) {
    return secure(url) && sameHost(url, site) && url.port() == site.port();
}

// Errors not listed, failed TLS handshakes among them, become `other`, which `judge` reports as an
// invalid answer and not as a connection problem.
NetworkError networkError(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return NetworkError::cannotConnectToHost;
    case QNetworkReply::HostNotFoundError:
        return NetworkError::cannotFindHost;
    case QNetworkReply::TimeoutError:
        return NetworkError::timedOut;
    case QNetworkReply::RemoteHostClosedError:
        return NetworkError::networkConnectionLost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return NetworkError::notConnectedToInternet;
    default:
        return NetworkError::other;
    }
}

QNetworkAccessManager& sharedNetwork() {
    // Never deleted, so no destructor runs during static destruction, when the Qt application
    // object may already be gone.
    static auto* manager = new QNetworkAccessManager(); // lives as long as the program
    return *manager;
}

} // namespace

const std::string& version() {
    static const std::string v = std::string_view(KESTROVE_VERSION).empty() ? "1.9.0" : KESTROVE_VERSION;
    return v;
}

// The whole text must be one integer; blanks, trailing characters or overflow give none, and
// `build` then uses its fallback.
std::optional<std::int64_t> parseBuild(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::int64_t build() {
    static const std::int64_t b = parseBuild(KESTROVE_BUILD_NUMBER).value_or(13);
    return b;
}

// Applied to the site, to the address that answered and to the download address. Credentials
// inside the address are refused as well as other schemes.
bool secure(const QUrl& url) {
    return url.isValid() && url.scheme().toLower() == "https" && !url.host().isEmpty() &&
           url.userName().isEmpty() && url.password().isEmpty();
}

// Splits at the dots and wants exactly three numbers: "1.10.0" gives 1, 10, 0, while "1.9" has too
// few pieces and "1.9.0-beta" a character that is no digit.
std::optional<std::vector<std::int64_t>> components(std::string_view s) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        auto dot = s.find('.', start);
        pieces.push_back(
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (pieces.size() != 3) return std::nullopt;
    std::vector<std::int64_t> numbers;
    for (auto piece : pieces) {
        for (char c : piece)
            if (c < '0' || c > '9') return std::nullopt;
        // An empty or overflowing piece is skipped, not rejected here; the count of numbers after
        // the loop then falls short of three, so "1..3" gives none as well.
        if (piece.empty()) continue;
        std::int64_t n = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
        if (error != std::errc() || end != piece.data() + piece.size()) continue;
        numbers.push_back(n);
    }
    if (numbers.size() != 3) return std::nullopt;
    return numbers;
}

namespace {

// The status of one answer, and for a failure the line that tells the log why.
struct Verdict {
    UpdateStatus status;
    std::string failure;
};

Verdict failed(UpdateStatus status, std::string why) {
    return {std::move(status), std::move(why)};
}

std::string unreachableWhy(NetworkError e) {
    switch (e) {
    case NetworkError::notConnectedToInternet:
        return "not connected to the internet";
    case NetworkError::networkConnectionLost:
        return "the connection was lost";
    case NetworkError::cannotFindHost:
        return "the server's host was not found";
    case NetworkError::dnsLookupFailed:
        return "the server's name could not be looked up";
    case NetworkError::cannotConnectToHost:
        return "the server refused the connection";
    case NetworkError::timedOut:
        return "no answer in time";
    case NetworkError::other:
        break;
    }
    return "the request failed";
}

// The order of the tests matters: transport errors come first, then the origin, and only an answer
// from the site's own origin has its status and body looked at. `detail` goes into the log line
// alone, not into the message for the user.
Verdict judge(const QUrl& site, const std::optional<Response>& response,
              const std::optional<QByteArray>& data, std::optional<NetworkError> error,
              const std::string& current, std::int64_t number, std::string_view detail) {
    if (error && *error != NetworkError::other)
        return failed(UpdateStatus::unavailable(connectionMessage),
                      "the update server could not be reached: " + unreachableWhy(*error));
    if (error)
        return failed(invalid(),
                      detail.empty() ? "the request failed" : "the request failed: " + std::string(detail));
    if (!response || !response->statusCode || response->url.isEmpty())
        return failed(invalid(), "the answer was not HTTP");
    if (!sameOrigin(site, response->url))
        return failed(invalid(), "the answer came from another address than the update server's");
    // A site that has no release record at this address counts as having nothing newer, so this is
    // no failure.
    if (*response->statusCode == 404) return {UpdateStatus::upToDate(current), {}};
    if (*response->statusCode != 200)
        return failed(invalid(),
                      "the server answered with HTTP status " + std::to_string(*response->statusCode));
    if (!data) return failed(invalid(), "the answer was empty");
    if (data->size() > maxBody) return failed(invalid(), "the answer is larger than 64 KiB");

    // A web page served with status 200 in place of the record is also read as nothing newer. The
    // first 256 bytes are enough to recognise it.
    QString head = QString::fromUtf8(data->left(256)).trimmed().toLower();
    if (head.startsWith("<!doctype html") || head.startsWith("<html"))
        return {UpdateStatus::upToDate(current), {}};

    auto release = decodeRelease(*data);
    if (!release) return failed(invalid(), "the answer is not a valid release record");
    auto theirs = components(release->version), ours = components(current);
    if (!theirs || !ours) return failed(invalid(), "a version is not three whole numbers");
    bool newer = false, decided = false;
    // The first differing part decides, compared as numbers: against 1.9.0, a release 1.10.0 is
    // newer because 9 < 10, although as text it would sort lower.
    for (std::size_t i = 0; i < 3 && !decided; ++i) {
        if ((*ours)[i] != (*theirs)[i]) {
            newer = (*ours)[i] < (*theirs)[i];
            decided = true;
        }
    }
    // Equal versions are settled by the build: 1.9.0 build 14 is newer than 1.9.0 build 13. A
    // record without a build counts as build 0.
    if (!decided) newer = release->build ? number < *release->build : number < 0;
    if (!newer) return {UpdateStatus::upToDate(current), {}};

    std::optional<QUrl> address = release->downloadUrl ? release->downloadUrl : release->url;
    // Checked only once the release is known to be newer, so a missing address does not matter for
    // an up-to-date program. A `downloadUrl` that is present but not secure is not replaced by
    // `url`.
    if (!address || !secure(*address))
        return failed(invalid(), "the release names no secure download address");
    return {UpdateStatus::available(release->version, *address, release->notes), {}};
}

UpdateStatus logged(Verdict verdict) {
    if (!verdict.failure.empty()) logLine("Update check failed: " + verdict.failure);
    return std::move(verdict.status);
}

} // namespace

// The judgement without a request, for values the caller already holds.
UpdateStatus result(const QUrl& site, const std::optional<Response>& response,
                    const std::optional<QByteArray>& data, std::optional<NetworkError> error,
                    const std::string& current, std::int64_t number) {
    return logged(judge(site, response, data, error, current, number, {}));
}

// The completion runs before this returns if the site is refused, and otherwise later from the
// event loop when the reply finishes.
void check(const QUrl& site, std::function<void(UpdateStatus)> completion, const Options& options) {
    if (!secure(site)) {
        completion(logged(failed(invalid(), "the update server's address is not a secure https address")));
        return;
    }
    QUrl url = site;
    QString path = url.path();
    // The site may live under a path: "/app" becomes "/app/api/version", and an empty path
    // "/api/version".
    if (!path.endsWith('/')) path += '/';
    url.setPath(path + "api/version");

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Under this policy Qt follows a redirect only after redirectAllowed is emitted, which lets
    // the handler below check each target first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    if (options.tls) request.setSslConfiguration(*options.tls);

    QNetworkAccessManager& network = options.network ? *options.network : sharedNetwork();
    QNetworkReply* reply = network.get(request);

    struct State {
        QByteArray data;
        bool timedOut = false;
        std::optional<QUrl> refused; // a redirect we did not follow
        std::function<void(UpdateStatus)> completion;
    };
    // Held by the handlers, which are connected with the reply as context, so the state goes away
    // with the reply.
    auto state = std::make_shared<State>();
    state->completion = std::move(completion);

    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, state] {
        // Set before abort, because abort makes the reply finish and the finished handler reads
        // the flag.
        state->timedOut = true;
        reply->abort();
    });
    // Clamped to ten minutes, so the milliseconds fit an int; a NaN or infinite timeout becomes 6
    // seconds.
    double seconds = std::isfinite(options.timeout) ? std::clamp(options.timeout, 0.0, 600.0) : 6.0;
    timer->start(static_cast<int>(seconds * 1000));

    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state] {
        // Reads at most one byte past the limit: enough to tell a body that is too large from one
        // that just fits, without buffering the rest.
        state->data += reply->read(maxBody + 1 - state->data.size());
        if (state->data.size() > maxBody) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, state, site](const QUrl& to) {
        // The target may be relative, so it is resolved against the current address before the
        // origins are compared.
        QUrl target = reply->url().resolved(to);
        if (sameOrigin(site, target)) {
            emit reply->redirectAllowed();
            return;
        }
        state->refused = target;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, site, timer] {
        timer->stop();
        // The reply is still emitting its signal here, so it must not be deleted directly.
        reply->deleteLater();
        QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        std::optional<Response> response;
        std::optional<NetworkError> error;
        std::optional<QByteArray> data;
        std::string detail;
        // The timeout is tested first: an aborted reply may already carry a status code, and its
        // own error would only say that it was cancelled.
        if (state->timedOut) {
            error = NetworkError::timedOut;
        } else if (state->refused) {
            // The refused target stands as the answering address, so `judge` fails it on the
            // origin test and the log gives that reason.
            response = Response{*state->refused, code.isValid() ? code.toInt() : 302};
        } else if (code.isValid()) {
            // An HTTP answer is judged by its status, whatever error Qt derives from it.
            response = Response{reply->url(), code.toInt()};
            // Picks up what arrived after the last readyRead. It is skipped once the body is over
            // the limit, when the length to read would no longer be positive.
            if (state->data.size() <= maxBody) state->data += reply->read(maxBody + 1 - state->data.size());
            if (!state->data.isEmpty()) data = state->data;
        } else {
            error = networkError(reply->error());
            detail = reply->errorString().toStdString();
        }
        auto status = logged(judge(site, response, data, error, version(), build(), detail));
        // Moved out before the call, so the state no longer holds the callback or its captures
        // while it runs.
        auto done = std::move(state->completion);
        state->completion = nullptr;
        if (done) done(status);
    });
}

} // namespace kestrove::Updater
