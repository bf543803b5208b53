#pragma once
// The date and time formats of the run: taken from the user's locale or from
// [Formats], reshaped (four-digit years, no seconds, an input mask for grid
// editors) and installed as the program's format settings (FormatSettings).
// Formats here are written in the locale notation the [Formats] keys keep:
// d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh (12-hour), H HH, m mm,
// s ss, tt (AM/PM), '…' for literal text.

#include "core/settings/Settings.h"
#include "core/utils/UIValues.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <functional>
#include <vector>

namespace Settings::Formats {
using UIValues::Formats::UseSystem;          // take the formats from the locale; default true
extern TTextSetting ShortDate;               // own short date format
extern TTextSetting Time;                    // own time format
using UIValues::Formats::LastDateTimeFormat; // last choice of the date-time format list
} // namespace Settings::Formats

// What SetupDateTimeFormats takes from the user's locale.
struct TLocaleFormats {
    QString ShortDate;          // locale notation; empty: keep the one in use
    QString LongDate;           // locale notation; empty: keep the one in use
    QString Time;               // the locale's time format
    QChar TimeSeparator = u':'; // for a time format that holds none of its own
    QString AMText;             // may be empty
    QString PMText;
    int FirstDayOfWeek = 0; // 0 Monday … 6 Sunday

    // A Qt locale's short date, long date and short time formats in locale
    // notation: Qt's "AP", "ap", "A", "a" become "tt", the zone "t" is
    // dropped, Qt's 24-hour "h" becomes "H".
    static TLocaleFormats FromLocale(const QLocale& locale);
};

// The source of the locale's formats; empty: QLocale::system(). Tests put
// formats of their own here.
void SetLocaleFormatsSource(std::function<TLocaleFormats()> source);
TLocaleFormats CurrentLocaleFormats();

// A Qt date or time format in locale notation (see TLocaleFormats).
QString QtFormatToLocaleNotation(const QString& qtFormat);
// A format in locale notation in the picture language of FormatDateTime.
// `separator` is the date or time separator the picture's "/" or ":" stands
// for; other "/" and ":" are kept literally.
QString LocaleNotationToPicture(const QString& format, bool isTime, QChar separator);

// Fills the program's format settings from [Formats] or the locale; run after
// the settings load, after the options dialog and when the locale changes.
void SetupDateTimeFormats();
// The locale changed (the shell calls this on QEvent::LocaleChange): names and
// number separators from the system locale again, then SetupDateTimeFormats.
void UpdateLocaleFormats();
// The locale's first day of the week, 0 Monday … 6 Sunday.
int LocaleFirstDayOfWeek();

// Outputs besides the format settings, in locale notation.
extern TTextSetting DateEditMask;     // input mask of grid date editors: 9 digit or blank, 0 digit, \ literal
extern TTextSetting DateFormatNormal; // the reshaped short date format, for reading typed dates
extern TTextSetting DateFormatNoYear; // the short date format without its year and the separator beside it
extern TTextSetting TimeFormatText;   // the time format in use, without seconds, before the AM/PM rewrite

// Rows of [Formats].
void AddFormatsRows(std::vector<TSettingRow>& rows);
