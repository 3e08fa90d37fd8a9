/*
 * Converts between instants and local calendar days through Qt's date classes, keeping only a time
 * zone as state. A moment or day Qt can't represent comes back as empty fields or nullopt.
 */
#include "settings/Calendar.h"

#include <QDateTime>

namespace kestrove {

// An invalid zone becomes UTC, so both conversions work with a valid one.
Calendar::Calendar(QTimeZone zone) : zone_(zone.isValid() ? std::move(zone) : QTimeZone::utc()) {}

Calendar Calendar::gregorian() {
    return Calendar(QTimeZone::systemTimeZone());
}

Calendar::Components Calendar::components(Date date) const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, zone_);
    if (!local.isValid()) return {};
    QDate d = local.date();
    QTime t = local.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), d.dayOfYear()};
}

std::optional<Date> Calendar::startOfDay(int year, int month, int day) const {
    QDate d(year, month, day);
    if (!d.isValid()) return std::nullopt;
    QDateTime start = d.startOfDay(zone_);
    if (!start.isValid()) return std::nullopt;
    return Date(std::chrono::milliseconds(start.toMSecsSinceEpoch()));
}

} // namespace kestrove
