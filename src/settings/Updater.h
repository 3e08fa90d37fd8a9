#pragma once
// Release checks against the site's "api/version" endpoint.
#include <QByteArray>
#include <QSslConfiguration>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/UpdateStatus.h"

class QNetworkAccessManager;

namespace kestrove::Updater {

inline constexpr const char* connectionMessage = "Couldn’t reach the update server. Check your connection.";
inline constexpr const char* invalidMessage = "The update server didn’t return valid release information.";
// Larger answers are refused.
inline constexpr qsizetype maxBody = 64 * 1024;

// The installed version ("1.9.0" when the build sets none) and build number (13 when the build's
// number is not a whole number).
const std::string& version();
std::int64_t build();
// A build number: an optional sign, then decimal digits.
std::optional<std::int64_t> parseBuild(std::string_view text);

// What answered: the final address (after redirects) and the HTTP status; a missing status means
// the answer was not HTTP.
struct Response {
    QUrl url;
    std::optional<int> statusCode;
};

// Transport failures that mean the server could not be reached; `other` is any other failure.
enum class NetworkError {
    notConnectedToInternet,
    networkConnectionLost,
    cannotFindHost,
    dnsLookupFailed,
    cannotConnectToHost,
    timedOut,
    other
};

// Interprets one answer.
UpdateStatus result(const QUrl& site, const std::optional<Response>& response,
                    const std::optional<QByteArray>& data, std::optional<NetworkError> error,
                    const std::string& current, std::int64_t number);

// https, a host, no user name or password.
bool secure(const QUrl& url);
// "1.10.0" → [1, 10, 0]; none unless exactly three pieces of ASCII digits.
std::optional<std::vector<std::int64_t>> components(std::string_view version);

struct Options {
    double timeout = 6;                       // seconds for the whole request
    QNetworkAccessManager* network = nullptr; // none: one shared by the program
    std::optional<QSslConfiguration> tls;     // none: the system's
};

// Requests the release record for `site` and calls `completion` on the main thread with the status.
// Must be called on the main thread.
void check(const QUrl& site, std::function<void(UpdateStatus)> completion, const Options& options = {});

} // namespace kestrove::Updater
