#pragma once
// The Gregorian calendar in one time zone: local date and time of an instant, and back.
#include <QTimeZone>
#include <optional>

#include "platform/Clock.h"

namespace kestrove {

class Calendar {
public:
    struct Components {
        std::optional<int> year, month, day, hour, minute;
        std::optional<int> ordinal; // day of the year, from 1
    };

    explicit Calendar(QTimeZone zone);
    // The system's current time zone.
    static Calendar gregorian();

    const QTimeZone& zone() const { return zone_; }
    Components components(Date date) const;
    // Local midnight at the start of the given day; none when the calendar cannot form it.
    std::optional<Date> startOfDay(int year, int month, int day) const;

private:
    QTimeZone zone_;
};

} // namespace kestrove
