#pragma once
// How long ago a moment was, in English words, from the largest unit of the local calendar that has fully
// elapsed: years, months, weeks, days, hours, then minutes. A count of one reads "yesterday", "last week",
// "last month", "last year", "1 hour ago", "1 minute ago"; others "3 days ago". A moment less than a minute
// ago, or later than now, reads "just now".
#include <QString>
#include <QTimeZone>

#include "platform/Clock.h"

namespace kestrove {

QString relativeDate(Date then, Date now, const QTimeZone& zone);
// Whether a moment can be shown as a date (not one of the clock's extremes).
bool showableDate(Date date);

} // namespace kestrove
