#pragma once
// The state of the release check as the settings show it.
#include <QUrl>
#include <optional>
#include <string>

namespace kestrove {

struct UpdateStatus {
    enum class Kind { upToDate, available, unavailable, idle, checking };
    Kind kind = Kind::idle;
    std::string version;              // upToDate: the installed version; available: the release's
    QUrl url;                         // available: where to download it
    std::optional<std::string> notes; // available: release notes, plain text
    std::string message;              // unavailable: what to tell the user

    static UpdateStatus upToDate(std::string installed) {
        return {Kind::upToDate, std::move(installed), {}, {}, {}};
    }
    static UpdateStatus available(std::string version, QUrl url, std::optional<std::string> notes) {
        return {Kind::available, std::move(version), std::move(url), std::move(notes), {}};
    }
    static UpdateStatus unavailable(std::string message) {
        return {Kind::unavailable, {}, {}, {}, std::move(message)};
    }
    static UpdateStatus idle() { return {}; }
    static UpdateStatus checking() { return {Kind::checking, {}, {}, {}, {}}; }

    friend bool operator==(const UpdateStatus& a, const UpdateStatus& b) {
        return a.kind == b.kind && a.version == b.version && a.url == b.url && a.notes == b.notes &&
               a.message == b.message;
    }
};

} // namespace kestrove
