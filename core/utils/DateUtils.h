#pragma once
// Date and time helpers without state of their own: UTC and local time by
// the system zone's rules for each date, ISO 8601 texts of web services and
// phone protocols, file times, week starts, and the texts of dates, ranges,
// periods, durations, counts and sizes that lists, previews and reminders show.

#include "core/utils/DateTime.h"
#include "core/utils/FormatSettings.h"

#include <QLocale>
#include <QString>

// A transition rule of a zone in the Windows layout: month 1-12 (0: no
// daylight saving), weekday 0 Sunday … 6 Saturday, occurrence wDay 1-5
// (5: the last), and the local time of day of the transition. wYear is not used.
struct TSystemTime {
    int wYear = 0;
    int wMonth = 0;
    int wDayOfWeek = 0;
    int wDay = 0;
    int wHour = 0;
    int wMinute = 0;
    int wSecond = 0;
    int wMilliseconds = 0;
};

// The local moment at which `rule` falls in `year`; a fifth occurrence the
// month does not have falls back to the fourth.
TDateTime TimeZoneRuleDate(const TSystemTime& rule, int year);

// The offset in minutes (local = UTC + offset) for T read as local wall time.
qint32 LocalTimeBias(TDateTime t);
// The empty date stays empty both ways.
TDateTime UTCToLocal(TDateTime t);
TDateTime LocalToUTC(TDateTime t);

// FILETIME: 100-nanosecond steps since 1.1.1601, T's fields taken as they
// are (no zone conversion).
qint64 DateTimeToFileTime(TDateTime t);
// The file time read as UTC, in local time; 0 after the year 3000 (file
// times that stand for never).
TDateTime FileTimeToLocal(qint64 fileTime);

// Reads the fixed positions of "yyyy-mm-dd", "yyyymmdd", "…Thh:nn:ss" and
// "…Thhnnss"; a "Z" anywhere converts from UTC, numeric offsets are ignored
// (callers take the wall time). Year 0001 is no date, year 0000 is 1900.
// Raises EConvertError for a field that is no number or an impossible date.
TDateTime ParseISODateTime(const QString& text);
// "yyyy-mm-dd", empty for the empty date.
QString FormatISODate(TDateTime t);

// Midnight of the first day of T's week (FirstDay).
TDateTime WeekStartDate(TDateTime t);

// T's date in a Windows date picture (d dd ddd dddd, M MM MMM MMMM, y yy
// yyyy, g, '…' quotes) with the locale's names, trimmed.
QString FormatDateLocale(TDateTime t, const QString& picture, const QLocale& locale = QLocale::system());
// The long date of a day, or of a range of days shortened where the two
// share a month or a year ("15–17 March 2024"), without the weekday.
QString FormatDayRange(TDateTime start, TDateTime finish);
QString FormatDayRange(TDateTime start, TDateTime finish, const QString& longDatePicture,
                       const QLocale& locale);

// Start and finish in `format` (a picture), leaving out the year within
// the current year and the date of a finish on the start's day.
QString FormatPeriod(TDateTime start, TDateTime finish, const QString& format,
                     const TFormatSettings& fs = *FormatSettings());
QString FormatPeriodShort(TDateTime start, TDateTime finish, const TFormatSettings& fs = *FormatSettings());

// A length in days as days, hours and minutes (or days and h:mm with `clock`).
QString DurationToText(double value, bool clock);
QString ElapsedText(TDateTime from, TDateTime to, bool clock);
// The reminder of an all-day event `lead` days before its start.
QString ReminderOffsetText(double lead, const TFormatSettings& fs = *FormatSettings());

// N and the noun of item kind `kind` (0-10), or its short unit (0-17).
QString CountToText(qint64 n, int kind);
QString CountToTextShort(qint64 n, int kind);

// A byte size in the unit that fits refSize (the largest of a column, so a
// column shows one unit; 0 or less: the size itself), one decimal.
QString SizeToText(qint64 size, qint64 refSize, const TFormatSettings& fs = *FormatSettings());
// Kilobytes (at least 1 for any size from 1 byte) or, above 1 MB less a byte, megabytes.
QString SizeToTextKB(qint64 size, const TFormatSettings& fs = *FormatSettings());

// Language texts of the units.
constexpr int LangUnitsPlural = 900;
constexpr int LangUnitsSingular = 901;
constexpr int LangAllDayReminders = 959;
constexpr int LangItemNouns = 1050;
constexpr int LangItemUnits = 1061;
constexpr int MaxCountKind = 10;
constexpr int MaxCountShortKind = 17;
