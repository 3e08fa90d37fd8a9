/*
 * Turns the update status found through the bridge into one status line with its mark, colours and
 * texts. The line's properties go through current(), which collects the model's values and gives
 * them to describe(), so no result is kept between reads. setBridge() ties the bridge's changed
 * signal to this object's own, which makes views read again after any change in the settings.
 */
#include "ui/UpdatesModel.h"

#include "settings/Updater.h"
#include "ui/RelativeDate.h"
#include "ui/VellStyle.h"

namespace kestrove {
namespace {

// Besides LF and CR, a vertical tab, a form feed, a next line (0x85) and Unicode's line and
// paragraph separators end a line.
bool isBreak(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The tab needs its own test because Unicode counts it as a control character, not a space.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

std::optional<QString> UpdatesModel::notesLine(const std::optional<std::string>& notes) {
    if (!notes) return std::nullopt;
    const QString all = text(*notes);
    // The first piece between breaks that is not empty; CR LF is one break, which an empty piece covers.
    qsizetype start = 0;
    while (start < all.size() && isBreak(all[start].unicode())) ++start;
    qsizetype end = start;
    while (end < all.size() && !isBreak(all[end].unicode())) ++end;
    // For CR LF, two spaces, "Fixes", a space and LF, start is 2 and end is 10; trimming gives a =
    // 4 and b = 9.
    qsizetype a = start, b = end;
    while (a < b && isBlank(all[a])) ++a;
    while (b > a && isBlank(all[b - 1])) --b;
    // Later lines are not tried when the first one is all blanks.
    if (a == b) return std::nullopt;
    return all.mid(a, b - a);
}

UpdatesModel::Line UpdatesModel::describe(const UpdateStatus& status, std::optional<Date> lastCheck,
                                          bool automatic, Date now, const QTimeZone& zone) {
    using Kind = UpdateStatus::Kind;
    switch (status.kind) {
    case Kind::upToDate:
        return {"checkmark.circle.fill",
                vell::highlight,
                "Kestrove " + text(status.version) + " is up to date.",
                Qt::white,
                false,
                std::nullopt,
                false};
    case Kind::available:
        return {"arrow.down.circle.fill",
                vell::highlight,
                "Kestrove " + text(status.version) + " is available.",
                vell::highlight,
                true,
                notesLine(status.notes),
                true};
    case Kind::unavailable:
        return {"exclamationmark.triangle.fill",
                vell::orange,
                text(status.message),
                vell::secondary,
                false,
                std::nullopt,
                false};
    case Kind::checking:
        return {"", vell::secondary, "Checking for updates…", vell::secondary, false, std::nullopt, false};
    case Kind::idle:
        break;
    }
    // Only the idle line uses the date and the automatic setting, and a date that can be shown
    // wins over the setting.
    QString line;
    if (!lastCheck || !showableDate(*lastCheck))
        line = automatic ? "Kestrove will let you know when an update is available."
                         : "Automatic update checks are off.";
    else
        line = "Last checked " + relativeDate(*lastCheck, now, zone) + ".";
    return {"info.circle", vell::secondary, line, vell::secondary, false, std::nullopt, false};
}

void UpdatesModel::setBridge(SettingsBridge* b) {
    if (b == bridge_) return;
    // Without this the former bridge would go on raising changed here.
    disconnect(watch_);
    bridge_ = b;
    if (b) watch_ = connect(b, &SettingsBridge::changed, this, &UpdatesModel::changed);
    emit changed();
}

QString UpdatesModel::version() {
    return QStringLiteral("%1 (Build %2)").arg(text(Updater::version())).arg(Updater::build());
}

bool UpdatesModel::canCheck() const {
    return bridge_ && bridge_->model().updateStatus().kind != UpdateStatus::Kind::checking;
}

UpdatesModel::Line UpdatesModel::current() const {
    // Also reached once the bridge is destroyed, since the QPointer is then null.
    if (!bridge_) return describe(UpdateStatus::idle(), std::nullopt, true, Date(), QTimeZone::utc());
    const SettingsModel& m = bridge_->model();
    return describe(m.updateStatus(), m.lastUpdateCheck(), m.stored().autoCheckUpdates,
                    m.clock ? m.clock() : Date(), m.calendar().zone());
}

void UpdatesModel::check() {
    if (bridge_) bridge_->checkForUpdates(true);
}

void UpdatesModel::openDownload() {
    if (bridge_) bridge_->openUpdateDownload();
}

} // namespace kestrove
