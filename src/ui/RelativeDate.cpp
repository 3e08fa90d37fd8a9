#include "ui/RelativeDate.h"

#include <QDateTime>
#include <chrono>
#include <optional>

namespace kestrove {
namespace {

// Milliseconds since the epoch. The clock's range (nanoseconds in 64 bits) lies well inside QDateTime's, so
// only its extreme values, which stand for no time at all, are refused.
std::optional<qint64> msSinceEpoch(Date d) {
    using namespace std::chrono;
    if (d == Date::max() || d == Date::min()) return std::nullopt;
    return duration_cast<milliseconds>(d.time_since_epoch()).count();
}

// The largest n with step(from, n) <= to (from <= to), searched upwards one at a time from a guess.
template <typename Step> int elapsed(const QDateTime& from, const QDateTime& to, int guess, Step step) {
    int n = std::max(0, guess - 1);
    while (n > 0 && step(from, n) > to) --n;
    while (step(from, n + 1) <= to) ++n;
    return n;
}

QString phrase(int n, const char* unit, const char* one) {
    if (n == 1) return one;
    return QStringLiteral("%1 %2s ago").arg(n).arg(unit);
}

} // namespace

bool showableDate(Date date) {
    return msSinceEpoch(date).has_value();
}

QString relativeDate(Date then, Date now, const QTimeZone& zone) {
    const auto a = msSinceEpoch(then), b = msSinceEpoch(now);
    if (!a || !b || *b - *a < 60000) return "just now";
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(*a, zone),
                    to = QDateTime::fromMSecsSinceEpoch(*b, zone);
    const int years = elapsed(from, to, to.date().year() - from.date().year(),
                              [](const QDateTime& d, int n) { return d.addYears(n); });
    if (years > 0) return phrase(years, "year", "last year");
    const int months = elapsed(
        from, to, (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month(),
        [](const QDateTime& d, int n) { return d.addMonths(n); });
    if (months > 0) return phrase(months, "month", "last month");
    const int days = elapsed(from, to, int(from.date().daysTo(to.date())),
                             [](const QDateTime& d, int n) { return d.addDays(n); });
    if (days >= 7) return phrase(days / 7, "week", "last week");
    if (days > 0) return phrase(days, "day", "yesterday");
    const qint64 minutes = (*b - *a) / 60000;
    if (minutes >= 60)
        return minutes / 60 == 1 ? QString("1 hour ago") : phrase(int(minutes / 60), "hour", "");
    return minutes == 1 ? QString("1 minute ago") : phrase(int(minutes), "minute", "");
}

} // namespace kestrove
