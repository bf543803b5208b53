#pragma once
// The item model's recurrence record as an iCalendar RRULE value and back;
// the reader takes vCalendar 1.0 rules ("W2 MO WE #10") as well.

#include <QString>

class TRepeatInfo;

// The rule stored for the record's item (re-read first, so unsaved edits do
// not show) as an RRULE value without "RRULE:". Offset (days) is added to
// the UNTIL time, which is the local end of the last day labelled as UTC
// (what the program's CalDAV peers expect; a caller that wants the real
// instant passes minus the local offset). UntilAsDate: the series starts
// on a DATE, and RFC 5545 then wants UNTIL as a DATE too.
// Days the program clips to the month's end are written so that other
// programs clip them too (the 31st as BYMONTHDAY=-1, the 29th and 30th as
// the last of a set of days, 29 February as the last of 28 and 29), and
// an interval other than 1 is written for every kind.
QString RepeatInfoToStr(TRepeatInfo& RepeatInfo, double Offset, bool UntilAsDate = false);
// The RRULE of a series as other programs must read it (RFC 5545 3.3.10):
// UNTIL a DATE for an all-day start, the local end of the last day for a
// floating one, else the true UTC instant of that local end. Loads Info.
QString RepeatRuleOfSeries(TRepeatInfo& Info, bool AllDay, bool Floating);

// Reads an RRULE value (a text holding "FREQ") or else a vCalendar 1.0 rule
// into the record through its setters; the caller sets StartDate first.
// An empty text, an unsupported FREQ or vCalendar code leaves the record as
// it is. UNTIL gives the end date from its date digits, so a DATE, a local
// and a UTC time of the same day give the same end in every zone; but with
// Timed (the series starts at a time of day, not floating) a UTC UNTIL is
// the instant it names, and the series ends on the local day it falls on
// (23:59:59 and 00:00:00 UTC still give their digits' day, as older
// calendars of this program and whole-day series of other programs mean).
// A vCalendar rule that lacks a token its code needs, or whose month or
// day token is no whole number, raises EConvertError (callers skip that
// item); the record is then unchanged.
void StrToRepeatInfo(const QString& Text, TRepeatInfo& RepeatInfo, bool Timed = false);
// Whether StrToRepeatInfo takes the text: an RRULE value of a frequency the
// record holds (DAILY, WEEKLY, MONTHLY, YEARLY, as the reader spells them),
// or a vCalendar 1.0 rule (whose tokens are checked as it is read). False
// for an empty text.
bool RepeatRuleReadable(const QString& Text);
// The value of an RRULE part ("UNTIL", "BYMONTHDAY"; any case) as written,
// the first one of that name; empty when absent.
QString RepeatRulePart(const QString& Rule, const char* Name);
