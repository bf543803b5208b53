#pragma once
// The item model's recurrence record as an iCalendar RRULE value.

#include <QString>

class TRepeatInfo;

// The rule stored for the record's item (re-read first, so unsaved edits do
// not show) as an RRULE value without "RRULE:". Offset (days) is added to
// the UNTIL time, which is the local end of the last day labelled as UTC
// (what the program's CalDAV peers expect). UntilAsDate: the series starts
// on a DATE, and RFC 5545 then wants UNTIL as a DATE too.
QString RepeatInfoToStr(TRepeatInfo& RepeatInfo, double Offset, bool UntilAsDate = false);
