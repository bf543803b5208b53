#pragma once
// Date reading and arithmetic shared by list views, filters, imports,
// reminders and web clients: lenient reading of typed or imported dates,
// the ISO 8601 reader of web answers, the fast UTC-to-local conversion,
// work-day counting over a weekday mask, and small text functions.

#include "core/platform/StringList.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"
#include "core/utils/FormatSettings.h"

#include <QLocale>
#include <QString>
#include <QStringList>

// Raised by ParseISO8601DateTime with the offending text.
class EDateTimeException : public EVexaError {
public:
    using EVexaError::EVexaError;
};

inline constexpr const char* SInvalidDateString = "Invalid date string: %s";
inline constexpr const char* SInvalidTimeString = "Invalid time string: %s";
inline constexpr const char* SInvalidTimeOffsetString = "Invalid time Offset string: %s";

// Reads a date typed by a user or found in an import in the order of
// `format`'s short date picture; never raises, `def` when nothing fits.
TDateTime TextToDateFmt(const QString& text, TDateTime def, const TFormatSettings& format);
TDateTime TextToDate(const QString& text, TDateTime def);

// "yyyy-mm-dd[Thh[:nn[:ss[.fff]]]][Z|±hh[:nn]]" and the basic forms; the
// result in UTC or in local time. A text without an offset is UTC.
TDateTime ParseISO8601DateTime(const QString& text, bool returnUTC);

// The local time of a UTC date-time by the calling thread's cached zone.
TDateTime UTCToLocalTime(TDateTime utc);

TDateTime TruncToTenSeconds(TDateTime t);
// The reminder code marks absolute reminder times with seconds ending in 1.
bool HasSecondsFlag(TDateTime t);
// Bit 0 Monday … bit 6 Sunday.
bool DayInWeekMask(int mask, TDateTime d);
// The day offset from D of the |count|-th mask day before it (count < 0),
// of the first mask day on or after it (0), or of the count-th mask day
// after that first one; 0 for a mask without any of the seven days.
int WorkDayOffset(int mask, TDateTime d, int count);
// 42 when a (-1 read as 0) is b's day, else 35: the repeat image of an
// event whose series ends on its start day.
int RepeatIconIndex(double a, double b);

// Case-insensitive comparison in the system locale with digit runs compared
// as numbers: -1, 0 or 1.
int CompareTextNatural(const QString& a, const QString& b);
int CompareTextNatural(const QString& a, const QString& b, const QLocale& locale);
// Runs of characters other than tab, LF, CR, blank and no-break space.
int WordCount(const QString& text);
bool ContainsEmoji(const QString& text);
// Longer than 18 characters: the first 15 and "...".
QString ShortenTagText(const QString& text);
// Joins folded lines (vCard, iCalendar, quoted-printable soft breaks).
void UnfoldLines(QStringList& lines);
// The same with soft breaks joined only in lines whose parameters name
// QUOTED-PRINTABLE: a text or Base64 value that ends in "=" then keeps its
// line to itself (how the iCalendar reader unfolds).
void UnfoldLines(QStringList& lines, bool softBreaksOnlyQuotedPrintable);
void UnfoldLines(TStringList& lines);
bool IsBelowThird(qint64 a, qint64 b);
