#pragma once
// The program-wide number and date formats: separators, pictures and names
// that every text conversion reads. They are swapped as immutable snapshots
// because every thread reads them; the settings code installs its own set
// at start-up, the system locale's set is used until then.

#include "core/utils/DateTime.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>

struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    // Picture language of FormatDateTime: "dd/mm/yyyy", "hh:nn:ss".
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    // Twelve months; seven days starting with Sunday.
    QStringList ShortMonthNames;
    QStringList LongMonthNames;
    QStringList ShortDayNames;
    QStringList LongDayNames;
    // Two-digit years read by TryStrToDate fall into the hundred years that
    // start this many years before the current one (0: the current century).
    // TextToDate's reading by hand takes it as a fixed pivot instead.
    int TwoDigitYearCenturyWindow = 50;
    // The short date picture without its year ("dd/mm").
    QString NoYearFormat;

    // The locale's formats turned into the picture language: its date
    // separator becomes "/" and its time separator ":".
    static TFormatSettings FromLocale(const QLocale& locale);
};

std::shared_ptr<const TFormatSettings> FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// [Tasks] FirstDay: the first day of the week, 0 Monday … 6 Sunday. The
// settings code sets it; the system locale's first day until then.
int FirstDay();
void SetFirstDay(int day);

// The picture language: d dd ddd dddd ddddd (short date) dddddd (long date),
// m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh, n nn, s ss,
// z zzz, t (short time) tt (long time), c (short date and long time, no time
// at midnight), am/pm a/p ampm (12-hour clock), "/" and ":" for the
// separators, quoted text in '…' or "…"; letters in either case.
QString FormatDateTime(const QString& picture, TDateTime value,
                       const TFormatSettings& fs = *FormatSettings());
QString DateToStr(TDateTime value, const TFormatSettings& fs = *FormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& fs = *FormatSettings());
// The time is left out at exactly midnight.
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs = *FormatSettings());

// Strict readers in the order of the short date picture; a missing year is
// the current one, two-digit years follow the century window.
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs = *FormatSettings());
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs = *FormatSettings());
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs = *FormatSettings());
// EConvertError when the text is not a date (time, date and time).
TDateTime StrToDate(const QString& text, const TFormatSettings& fs = *FormatSettings());
TDateTime StrToTime(const QString& text, const TFormatSettings& fs = *FormatSettings());
TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs = *FormatSettings());

// Shortest form, up to 15 significant digits, with the decimal separator.
QString FloatToStr(double value, const TFormatSettings& fs = *FormatSettings());
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs = *FormatSettings());
