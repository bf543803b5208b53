#pragma once
// The occurrences of an RRULE value by the rules of RFC 5545 3.3.10,
// computed independently of the item model, so tests can compare what a
// written rule means to other programs with the dates the program makes.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace vexatest {

struct TICalOccurrences {
    // Local wall times, ascending; DTSTART first (it always counts).
    std::vector<TDateTime> Starts;
    // Parts the expander does not know and values outside the RFC's grammar.
    QStringList Errors;
};

// The rule's occurrences from Start (local wall time, the zone of the
// machine) up to and including the day Last. Known parts: FREQ (DAILY,
// WEEKLY, MONTHLY, YEARLY), INTERVAL, COUNT, UNTIL (a DATE compared with
// the day, a UTC time with the occurrence's instant, a floating time with
// its wall time), BYDAY with ordinals, BYMONTHDAY (negative from the end),
// BYMONTH, BYSETPOS and WKST.
TICalOccurrences ExpandICalRule(const QString& Rule, TDateTime Start, TDateTime Last);

} // namespace vexatest
