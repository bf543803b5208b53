// Date-time values, format settings, the message formatter, zone
// conversions, ISO readers, date texts and the small text functions.

#include "core/platform/FormatText.h"
#include "testing/ZoneScope.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateTime.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/LocalZone.h"

#include <QDate>
#include <QTimeZone>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The result is UTF-8, so it compares with plain literals such as "5. März 2024", and a failed
// comparison prints as readable text.
std::string S(const QString& s) {
    return s.toStdString();
}

// Parts left out are zero, so D(2024, 3, 5) is midnight. The fifth argument is the minute, named n
// because m is the month.
TDateTime D(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    return TDateTime::Encode(y, m, d, h, n, s, ms);
}

// A fixed set of formats, independent of the machine's locale.
TFormatSettings TestSettings() {
    // The locale supplies the English day and month names; the fields that the tests depend on are
    // then overwritten. A "/" in a picture stands for DateSeparator, which is why "dd/mm/yyyy"
    // prints as 05.03.2024 with these settings.
    TFormatSettings fs = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    fs.DateSeparator = u'.';
    fs.TimeSeparator = u':';
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongDateFormat = QStringLiteral("d mmmm yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.NoYearFormat = QStringLiteral("dd/mm");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    fs.TwoDigitYearCenturyWindow = 50;
    return fs;
}

// Readable text of a value for comparisons.
std::string Iso(TDateTime t) {
    // The settings are built once and passed explicitly, so the text does not change while a test
    // has other program-wide settings installed. The quotes keep '-', ':' and '.' literal instead
    // of letting them be replaced by the separators.
    static const TFormatSettings fs = TestSettings();
    return S(FormatDateTime(QStringLiteral("yyyy'-'mm'-'dd hh':'nn':'ss'.'zzz"), t, fs));
}

// TZ for one test.
using TZoneScope = vexatest::TZoneScope;

// Installs the program-wide settings for one test and restores them.
class TSettingsScope {
public:
    // The old settings are copied by value in the initialiser, before the new ones go in. Scopes
    // must therefore end in the reverse order of their creation, or an older set would be left
    // installed.
    explicit TSettingsScope(const TFormatSettings& fs) : FOld(*FormatSettings()) { SetFormatSettings(fs); }
    ~TSettingsScope() { SetFormatSettings(FOld); }

private:
    TFormatSettings FOld;
};

// The unit texts the date texts read, in English.
class TLangScope {
public:
    TLangScope() {
        // Items of a text are separated by "|" and read by position: 900 and 901 hold the plural
        // and singular units in the same order. Counts add the kind to a base number, so 1052 is
        // kind 2 of the long units, while 1061 and 1078 are kinds 0 and 17 of the short ones.
        SetLangTexts({
            {900, QStringLiteral("minutes|hours|days")},
            {901, QStringLiteral("minute|hour|day")},
            {959, QStringLiteral("At %s on the day|%s one day before|%s two days before|%s three days "
                                 "before|%s one week before")},
            {1052, QStringLiteral("task|tasks")},
            {1061, QStringLiteral("ev.")},
            {1078, QStringLiteral("att.")},
        });
    }
    // The texts are program-wide. Leaving them loaded would break the language test, which begins
    // by expecting that none are there.
    ~TLangScope() { ClearLangTexts(); }
};

} // namespace

// ---- TDateTime ---------------------------------------------------------------

TEST(DatesDateTime, EncodesAndDecodesAcrossTheEpoch) {
    // The serial counts days from 30.12.1899, and the fraction is the time of day. Before that
    // date the fraction still runs forwards from midnight: 29.12.1899 06:00 is day -1 with a
    // quarter, written -1.25, not -0.75.
    struct TCase {
        int y, m, d, h, n, s, ms;
        double serial;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},       {1899, 12, 30, 6, 0, 0, 0, 0.25},
        {1899, 12, 29, 6, 0, 0, 0, -1.25},     {1900, 1, 1, 12, 0, 0, 0, 2.5},
        {2024, 3, 5, 0, 0, 0, 0, 45356.0},     {1, 1, 1, 0, 0, 0, 0, -693593.0},
        {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
    };
    for (const TCase& c : cases) {
        const TDateTime t = D(c.y, c.m, c.d, c.h, c.n, c.s, c.ms);
        EXPECT_DOUBLE_EQ(t.Value(), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d, h, n, s, ms;
        // Decoding starts from the serial in the table, not from the encoded value, so an error
        // made alike in both directions cannot cancel itself out.
        TDateTime(c.serial).DecodeDate(y, m, d);
        TDateTime(c.serial).DecodeTime(h, n, s, ms);
        EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}),
                  (std::vector<int>{c.y, c.m, c.d, c.h, c.n, c.s, c.ms}));
    }
}

// Years run from 1 to 9999 and the parts must fit the calendar; an out-of-range part is never
// carried over into the next unit. Hour 24 is refused here too, although the ISO 8601 reader
// accepts 24:00:00 as the end of a day.
TEST(DatesDateTime, RejectsImpossibleValues) {
    EXPECT_THROW(TDateTime::EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(TDateTime::EncodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(TDateTime::EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(TDateTime::EncodeDate(10000, 1, 1), EConvertError);
    EXPECT_THROW(TDateTime::EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(TDateTime::EncodeTime(10, 60, 0, 0), EConvertError);
    EXPECT_THROW(TDateTime::EncodeTime(10, 0, 0, 1000), EConvertError);
    // EConvertError belongs to the program's one family.
    try {
        TDateTime::EncodeDate(2023, 2, 29);
    } catch (const EVexaError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
}

// Two countings exist side by side: DayOfWeek runs from Sunday = 1 to Saturday = 7, ISODayOfWeek
// from Monday = 1 to Sunday = 7. Sunday is thus 1 in one and 7 in the other, so the results cannot
// be exchanged.
TEST(DatesDateTime, CountsWeekdaysFromSundayAndFromMonday) {
    const TDateTime sunday = D(2024, 3, 17), monday = D(2024, 3, 18), saturday = D(2024, 3, 16);
    EXPECT_EQ(sunday.DayOfWeek(), 1);
    EXPECT_EQ(monday.DayOfWeek(), 2);
    EXPECT_EQ(saturday.DayOfWeek(), 7);
    EXPECT_EQ(sunday.ISODayOfWeek(), 7);
    EXPECT_EQ(monday.ISODayOfWeek(), 1);
    EXPECT_EQ(TDateTime(0).DayOfWeek(), 7); // 30.12.1899 was a Saturday
}

TEST(DatesDateTime, AValueAHairBeforeMidnightIsTheNextDay) {
    // Sums of doubles land just short of midnight; shown as 23:59:59.999 of
    // the day before, an event would move to the wrong day.
    const double almost = D(2024, 3, 5).Value() + 1 - 1e-11;
    // 1e-11 of a day is less than a microsecond, so rounding to milliseconds reaches midnight.
    // Text and date part must both do this, or they would name different days.
    EXPECT_EQ(Iso(TDateTime(almost)), "2024-03-06 00:00:00.000");
    EXPECT_EQ(TDateTime(almost).DatePart().Value(), D(2024, 3, 6).Value());
    // Here 1.16e-8 of a day remain, about 1.002 ms, so the nearest millisecond is 23:59:59.999 and
    // the date must not move.
    EXPECT_EQ(Iso(TDateTime(D(2024, 3, 5).Value() + 0.9999999884)), "2024-03-05 23:59:59.999");
}

// Serial 0 doubles as "no date": it becomes an invalid QDateTime, and an invalid QDateTime becomes
// 0 again. The epoch conversions take the fields as they stand, without a zone, so 1.1.1970 00:00
// is 0 on any machine.
TEST(DatesDateTime, ConvertsToQtAndToEpochMilliseconds) {
    EXPECT_FALSE(TDateTime().ToQDateTime().isValid());
    EXPECT_EQ(TDateTime::FromQDateTime(QDateTime()).Value(), 0);
    const TDateTime t = D(2024, 3, 5, 14, 7, 9, 45);
    EXPECT_EQ(t.ToQDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45), Qt::LocalTime));
    EXPECT_DOUBLE_EQ(TDateTime::FromQDateTime(t.ToQDateTime()).Value(), t.Value());
    EXPECT_EQ(TDateTime::FromQDate(QDate(2024, 3, 5)).Value(), 45356);
    // Two of these values lie before 30.12.1899 with a time of day. They would come back wrong if
    // the fraction of a negative serial were simply added to its day.
    for (const TDateTime v : {D(1970, 1, 1), D(2024, 3, 5, 14, 7, 9, 45), D(1899, 12, 29, 6, 0, 0, 0),
                              D(1601, 1, 1, 23, 59, 59, 999)}) {
        EXPECT_EQ(Iso(TDateTime::FromEpochMSecs(v.ToEpochMSecs())), Iso(v));
    }
    EXPECT_EQ(D(1970, 1, 1).ToEpochMSecs(), 0);
    EXPECT_EQ(D(1969, 12, 31, 23, 0).ToEpochMSecs(), -3600000);
}

// ---- Format --------------------------------------------------------------------

TEST(DatesFormat, FormatsEachDirective) {
    struct TCase {
        const char* format;
        // An initializer_list does not own its elements. They live as long as this table because
        // the rows are initialised in place; rows copied into a longer-lived container would point
        // at dead arguments.
        std::initializer_list<TFormatArg> args;
        const char* expected;
    };
    // The width of %x follows the argument type: -1 as int gives eight F, as qint64 sixteen.
    // Precision means minimum digits for %d, without the sign, so -5 with .3 is "-005", but
    // significant digits for %e. Halves round away from zero (2.5 to 3, -2.5 to -3), and -0.04
    // loses its sign at one decimal. After an indexed "%1:s" the next plain directive continues
    // behind that index.
    const TCase cases[] = {
        {"%s and %d", {"a", 5}, "a and 5"},
        {"Windows API error. (Windows error %d [$%.8x])",
         {5, 5},
         "Windows API error. (Windows error 5 [$00000005])"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {qint64(-1)}, "FFFFFFFFFFFFFFFF"},
        {"%x", {255}, "FF"},
        {"%u", {-1}, "4294967295"},
        {"[%5d|%-5d]", {42, 42}, "[   42|42   ]"},
        {"%.3d", {-5}, "-005"},
        {"%.2d", {1234}, "1234"},
        {"%*d", {4, 7}, "   7"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},
        {"%.3s|%6s|%-4s|", {"abcdef", "ab", "ab"}, "abc|    ab|ab  |"},
        {"%.2f", {3.14159}, "3.14"},
        {"%f", {1}, "1.00"},
        {"%.0f", {2.5}, "3"},
        {"%.0f", {-2.5}, "-3"},
        {"%.1f", {-0.04}, "0.0"},
        {"%8.3f", {2.0}, "   2.000"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-999.5}, "-1,000"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.00012345}, "-1.23E-004"},
        {"%g", {1e20}, "1E20"},
        {"%g", {0.5}, "0.5"},
        {"%d", {"12"}, "12"},
        {"%s", {3.5}, "3.5"},
        {"100%%", {}, "100%"},
        {"%d:%.2d", {2, 5}, "2:05"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(S(Format(QString::fromUtf8(c.format), c.args)), c.expected) << c.format;
}

// An argument that does not exist prints as nothing, and a directive that is unknown or cut off
// stays in the text without using up an argument. In "%9:s|%s" the index moves the position past
// the end, so the second %s finds nothing either and "a" is not printed.
TEST(DatesFormat, NeverRaisesOnAFaultyText) {
    // Messages are formatted on error paths and texts come from translators.
    EXPECT_EQ(S(Format(QStringLiteral("%s-%d-%x"), {})), "--");
    EXPECT_EQ(S(Format(QStringLiteral("%q %s"), {"x"})), "%q x");
    EXPECT_EQ(S(Format(QStringLiteral("50%"), {})), "50%");
    EXPECT_EQ(S(Format(QStringLiteral("%5"), {1})), "%5");
    EXPECT_EQ(S(Format(QStringLiteral("%9:s|%s"), {"a"})), "|");
    EXPECT_EQ(S(FormatText(QStringLiteral("%s component"), {QStringLiteral("TIBSQL")})), "TIBSQL component");
}

// Format takes no settings argument and reads the installed ones, so the scope must be set up
// before the call. %n uses both separators: 1234.5 becomes "1.234,50".
TEST(DatesFormat, WritesTheProgramsSeparators) {
    TFormatSettings fs = TestSettings();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    TSettingsScope scope(fs);
    EXPECT_EQ(S(Format(QStringLiteral("%.1f|%n|%g"), {1.5, 1234.5, 0.25})), "1,5|1.234,50|0,25");
}

// ---- FormatDateTime and the format settings ------------------------------------

TEST(DatesFormatDateTime, WritesThePictureLanguage) {
    const TFormatSettings fs = TestSettings();
    const TDateTime t = D(2024, 3, 5, 14, 7, 9, 45);
    // "mm" is the month unless it follows an hour, where it is the minute: compare "hh:mm" with
    // "yyyy_mm_dd_hh_nn_ss". The hour changes to the 12-hour clock when the picture has an AM/PM
    // mark. AMPM prints the settings' strings, while am/pm and a/p print the picture's own
    // letters.
    struct TCase {
        const char* picture;
        const char* expected;
    } cases[] = {
        {"yyyy_mm_dd_hh_nn_ss", "2024_03_05_14_07_09"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"yyyy'-'mm'-'dd", "2024-03-05"},
        {"hh:mm", "14:07"},
        {"HH:MM", "14:07"},
        {"h:m", "14:7"},
        {"d/m/yy", "5.3.24"},
        {"DD/MM/YYYY", "05.03.2024"},
        {"ddd dddd mmm mmmm", "Tue Tuesday Mar March"},
        {"h AMPM", "2 PM"},
        {"h am/pm", "2 pm"},
        {"h AM/PM", "2 PM"},
        {"h a/p", "2 p"},
        {"ddddd", "05.03.2024"},
        {"dddddd", "5 March 2024"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "05.03.2024 14:07:09"},
        {"\"at\" h 'o''clock'", "at 14 oclock"},
        {"z", "45"},
        {"yyyymmdd\"T\"hhnnss", "20240305T140709"},
    };
    // Quoted parts are literal and a doubled quote is no escape here: 'o''clock' is two quoted
    // parts and prints "oclock". FormatDateLocale further down treats the same doubling as an
    // apostrophe.
    for (const auto& c : cases)
        EXPECT_EQ(S(FormatDateTime(QString::fromUtf8(c.picture), t, fs)), c.expected) << c.picture;
    // The hour after midnight and the hour after noon both print as 12, never as 0: 00:30 is "12
    // AM" and 12:30 is "12 PM".
    EXPECT_EQ(S(FormatDateTime(QStringLiteral("hh AMPM"), D(2024, 3, 5, 0, 30), fs)), "12 AM");
    EXPECT_EQ(S(FormatDateTime(QStringLiteral("hh AMPM"), D(2024, 3, 5, 12, 30), fs)), "12 PM");
    EXPECT_EQ(S(FormatDateTime(QStringLiteral("yyyy/mm/dd"), D(24, 1, 2), fs)), "0024.01.02");
}

TEST(DatesFormatDateTime, DateAndTimeTexts) {
    const TFormatSettings fs = TestSettings();
    EXPECT_EQ(S(DateToStr(D(2024, 3, 5, 14, 7), fs)), "05.03.2024");
    EXPECT_EQ(S(TimeToStr(D(2024, 3, 5, 14, 7), fs)), "14:07:00");
    EXPECT_EQ(S(DateTimeToStr(D(2024, 3, 5, 14, 7), fs)), "05.03.2024 14:07:00");
    // A value at midnight prints without a time, so a text made from it does not tell a plain date
    // from an appointment at 00:00.
    EXPECT_EQ(S(DateTimeToStr(D(2024, 3, 5), fs)), "05.03.2024");
    // A picture that names itself ends instead of recursing.
    TFormatSettings loop = fs;
    // "ddddd" means "insert the short date format", which here is "ddddd" again. The expansion has
    // to be limited, and what remains is an empty text.
    loop.ShortDateFormat = QStringLiteral("ddddd");
    EXPECT_EQ(S(DateToStr(D(2024, 3, 5), loop)), "");
}

// The locale's picture is split up: the German "dd.MM.yy" is kept as "dd/MM/yy" with '.' as
// DateSeparator, and minutes are spelled "nn". A change of separator therefore reaches all
// pictures at once. NoYearFormat is the short date without the year and the separator beside it.
TEST(DatesFormatSettings, TakesTheLocalesFormats) {
    const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, u',');
    EXPECT_EQ(de.DateSeparator, u'.');
    EXPECT_EQ(de.TimeSeparator, u':');
    EXPECT_EQ(S(de.ShortDateFormat), "dd/MM/yy");
    EXPECT_EQ(S(de.NoYearFormat), "dd/MM");
    EXPECT_EQ(S(de.LongTimeFormat), "hh:nn:ss");
    EXPECT_EQ(de.LongMonthNames.size(), 12);
    EXPECT_EQ(de.LongDayNames.size(), 7);
    // The list of day names begins with Sunday, matching DayOfWeek, so the name of a day is found
    // at DayOfWeek() - 1.
    EXPECT_EQ(S(de.LongDayNames[0]), "Sonntag");
    EXPECT_EQ(S(DateToStr(D(2024, 3, 5), de)), "05.03.24");
    EXPECT_EQ(S(FormatDateTime(de.LongDateFormat, D(2024, 3, 5), de)), "Dienstag, 5. März 2024");

    const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(S(us.ShortDateFormat), "M/d/yy");
    EXPECT_EQ(S(us.NoYearFormat), "M/d");
    // The US short time brings its AM/PM mark along, which turns 14:07 into "2:07 PM".
    EXPECT_EQ(S(FormatDateTime(us.ShortTimeFormat, D(2024, 3, 5, 14, 7), us)), "2:07 PM");

    // Finnish writes its times with dots: the separator is kept apart from the picture.
    const TFormatSettings fi = TFormatSettings::FromLocale(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(fi.TimeSeparator, u'.');
    EXPECT_EQ(S(TimeToStr(D(2024, 3, 5, 14, 7, 9), fi)), "14.07.09");
}

// FormatSettings hands out a shared pointer to constant settings, and SetFormatSettings replaces
// what later calls receive. Code that needs several fields should keep one pointer for the whole
// job, since two calls may return different sets.
TEST(DatesFormatSettings, SwapsImmutableSnapshots) {
    const std::shared_ptr<const TFormatSettings> before = FormatSettings();
    TFormatSettings fs = TestSettings();
    fs.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    {
        TSettingsScope scope(fs);
        EXPECT_EQ(S(FormatSettings()->ShortDateFormat), "yyyy/mm/dd");
        EXPECT_EQ(S(DateToStr(D(2024, 3, 5))), "2024.03.05");
        // A reader holding the old snapshot keeps a consistent set.
        EXPECT_EQ(before->ShortDateFormat, TFormatSettings(*before).ShortDateFormat);
        EXPECT_NE(S(before->ShortDateFormat), "yyyy/mm/dd");
    }
    // The scope has ended and put its copy back, so the content equals the earlier set; the
    // pointer itself need not be the same.
    EXPECT_EQ(FormatSettings()->ShortDateFormat, before->ShortDateFormat);
}

// The order of day, month and year comes from ShortDateFormat and the separator must be the
// configured one, so "5/3/2024" fails where '.' is set. Without a year the current one is taken.
// Four digits are literal: "0024" is the year 24.
TEST(DatesFormatSettings, ReadsDatesStrictly) {
    const TFormatSettings dmy = TestSettings();
    TFormatSettings mdy = dmy;
    mdy.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    mdy.DateSeparator = u'/';
    TFormatSettings ymd = dmy;
    ymd.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    ymd.DateSeparator = u'-';
    const int year = QDate::currentDate().year();
    // A two-digit year is placed in the hundred years that begin 50 years back. In 2024 that is
    // 1974 to 2073, so "74" would read as 1974 and "73" as 2073. The rows take the first and last
    // year of the range.
    const int base = year - 50; // the window's first year
    struct TCase {
        const TFormatSettings* fs;
        QString text;
        std::optional<QDate> expected;
    } cases[] = {
        {&dmy, QStringLiteral("5.3.2024"), QDate(2024, 3, 5)},
        {&dmy, QStringLiteral(" 05 . 03 . 2024 "), QDate(2024, 3, 5)},
        {&dmy, QStringLiteral("5.3"), QDate(year, 3, 5)},
        {&dmy, QStringLiteral("5.3."), QDate(year, 3, 5)},
        {&dmy, QString::asprintf("5.3.%02d", base % 100), QDate(base, 3, 5)},
        {&dmy, QString::asprintf("5.3.%02d", (base + 99) % 100), QDate(base + 99, 3, 5)},
        {&dmy, QStringLiteral("5.3.0024"), QDate(24, 3, 5)},
        {&mdy, QStringLiteral("3/5/2024"), QDate(2024, 3, 5)},
        {&ymd, QStringLiteral("2024-03-05"), QDate(2024, 3, 5)},
        {&ymd, QStringLiteral("3-5"), QDate(year, 3, 5)},
        {&dmy, QStringLiteral("31.2.2024"), std::nullopt},
        {&dmy, QStringLiteral("5"), std::nullopt},
        {&dmy, QStringLiteral("5.3.2024x"), std::nullopt},
        {&dmy, QStringLiteral("5/3/2024"), std::nullopt},
        {&dmy, QStringLiteral("a.b.c"), std::nullopt},
        {&dmy, QString(), std::nullopt},
    };
    for (const TCase& c : cases) {
        // Seven is a marker: after a refused text it must still be there, so callers may preset a
        // default and ignore the result.
        TDateTime v = 7;
        const bool ok = TryStrToDate(c.text, v, *c.fs);
        EXPECT_EQ(ok, c.expected.has_value()) << S(c.text);
        if (c.expected && ok) {
            EXPECT_EQ(v.ToQDate(), *c.expected) << S(c.text);
        }
        if (!ok) {
            EXPECT_EQ(v.Value(), 7) << "a failed reading leaves the value alone: " << S(c.text);
        }
    }
    EXPECT_THROW(StrToDate(QStringLiteral("x"), dmy), EConvertError);
    EXPECT_EQ(StrToDate(QStringLiteral("5.3.2024"), dmy).Value(), D(2024, 3, 5).Value());
}

// A time without a date lies on day 0, 30.12.1899. A bare "14" is too vague and is refused, but
// "12 PM" is accepted because the mark shows that an hour is meant. With a mark 13 is no valid
// hour, and 12 am is midnight.
TEST(DatesFormatSettings, ReadsTimesAndDateTimes) {
    const TFormatSettings fs = TestSettings();
    struct TCase {
        const char* text;
        const char* expected; // nullptr: refused
    } times[] = {
        {"14:07", "1899-12-30 14:07:00.000"},
        {"14:07:09", "1899-12-30 14:07:09.000"},
        {"2:07 PM", "1899-12-30 14:07:00.000"},
        {"12:00 am", "1899-12-30 00:00:00.000"},
        {"12 PM", "1899-12-30 12:00:00.000"},
        {"PM 3:15", "1899-12-30 15:15:00.000"},
        {"14:07:09.5", "1899-12-30 14:07:09.500"},
        {"25:00", nullptr},
        {"14", nullptr},
        {"13:00 PM", nullptr},
        {"14:60", nullptr},
        {"14:07x", nullptr},
    };
    for (const auto& c : times) {
        TDateTime v;
        const bool ok = TryStrToTime(QString::fromUtf8(c.text), v, fs);
        EXPECT_EQ(ok, c.expected != nullptr) << c.text;
        if (ok && c.expected) {
            EXPECT_EQ(Iso(v), c.expected) << c.text;
        }
    }
    TDateTime v;
    // Either half may stand alone: a date gets midnight and a time gets day 0. If one half is
    // present but wrong, as in 25:00, the whole text is refused rather than cut down to the date.
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("05.03.2024 14:07"), v, fs));
    EXPECT_EQ(Iso(v), "2024-03-05 14:07:00.000");
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("05.03.2024"), v, fs));
    EXPECT_EQ(Iso(v), "2024-03-05 00:00:00.000");
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("14:07"), v, fs));
    EXPECT_EQ(Iso(v), "1899-12-30 14:07:00.000");
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("05.03.2024 25:00"), v, fs));
}

// Fifteen significant digits are written, which hides the binary rest in 0.1 + 0.2. Up to fifteen
// digits before the point print in full; the sixteen of 1234567890123456 switch to an exponent and
// are rounded. Small values switch as well: 0.00001 stays plain, 0.000001 is "1E-6".
TEST(DatesFormatSettings, WritesAndReadsFloats) {
    TFormatSettings fs = TestSettings();
    struct TCase {
        double value;
        const char* text;
    } cases[] = {
        {0.1 + 0.2, "0.3"},
        {1e20, "1E20"},
        {100, "100"},
        {0, "0"},
        {-0.00001, "-0.00001"},
        {0.000001, "1E-6"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1.0 / 3, "0.333333333333333"},
        {-2.5e-10, "-2.5E-10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(FloatToStr(c.value, fs)), c.text) << c.text;
    fs.DecimalSeparator = u',';
    EXPECT_EQ(S(FloatToStr(1.5, fs)), "1,5");
    double v = 0;
    // Reading is stricter than writing: spaces around the number are allowed, but none inside, no
    // thousand separators, no other decimal point than the configured one, and no value beyond the
    // range of a double, such as 1e999.
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1,5"), v, fs));
    EXPECT_EQ(v, 1.5);
    EXPECT_TRUE(TryStrToFloat(QStringLiteral(" -2e3 "), v, fs));
    EXPECT_EQ(v, -2000);
    EXPECT_TRUE(TryStrToFloat(QStringLiteral(",25"), v, fs));
    EXPECT_EQ(v, 0.25);
    for (const char* bad : {"1.5", "", ",", "1e", "1,5,0", "1 000", "abc", "1e999"})
        EXPECT_FALSE(TryStrToFloat(QString::fromUtf8(bad), v, fs)) << bad;
}

// ---- language texts ------------------------------------------------------------

TEST(DatesLangText, LooksUpTextsAndListItems) {
    // Asking before any texts are loaded is allowed and gives an empty text, so early callers do
    // not have to check first.
    EXPECT_EQ(S(GetLangStr(5)), "");
    EXPECT_FALSE(LangTextsLoaded());
    SetLangTexts({{5, QStringLiteral("A|B|C")}, {6, QStringLiteral("whole")}, {7, QString()}});
    EXPECT_TRUE(LangTextsLoaded());
    // The whole text comes back with "|" turned into carriage returns, while GetLangStrItem
    // returns one part. An index outside the list, negative ones included, gives an empty text,
    // and a text without "|" is its own item 0.
    EXPECT_EQ(S(GetLangStr(5)), "A\rB\rC");
    EXPECT_EQ(S(GetLangStrItem(5, 0)), "A");
    EXPECT_EQ(S(GetLangStrItem(5, 1)), "B");
    EXPECT_EQ(S(GetLangStrItem(5, 2)), "C");
    EXPECT_EQ(S(GetLangStrItem(5, 3)), "");
    EXPECT_EQ(S(GetLangStrItem(5, -1)), "");
    EXPECT_EQ(S(GetLangStrItem(6, 0)), "whole");
    EXPECT_EQ(S(GetLangStrItem(6, 1)), "");
    // A text that is stored empty (7) and one that is not stored (8) look the same to the caller.
    EXPECT_EQ(S(GetLangStr(7)), "");
    EXPECT_EQ(S(GetLangStr(8)), "");
    ClearLangTexts();
    EXPECT_EQ(S(GetLangStr(5)), "");
}

// ---- zones ---------------------------------------------------------------------

namespace {
// The field names fit the first test below. The one after it uses the same struct the other way
// round: there utc holds the local input and local the expected UTC text.
struct TZoneCase {
    const char* zone;
    TDateTime utc;
    const char* local;
};
} // namespace

TEST(DatesZones, ConvertsUTCToLocalAtBothTransitions) {
    // The rows sit on the last millisecond before a change and on the change itself, where an
    // error of one step would show. The two New York rows for 1 November differ by an hour because
    // 2005 and 2007 followed different rules; applying today's rule to all years would fail the
    // first.
    const TZoneCase cases[] = {
        // Berlin 2024: summer time from 31 March 01:00 UTC to 27 October 01:00 UTC.
        {"Europe/Berlin", D(2024, 3, 31, 0, 59, 59, 999), "2024-03-31 01:59:59.999"},
        {"Europe/Berlin", D(2024, 3, 31, 1, 0, 0, 0), "2024-03-31 03:00:00.000"},
        {"Europe/Berlin", D(2024, 10, 27, 0, 59, 59, 999), "2024-10-27 02:59:59.999"},
        {"Europe/Berlin", D(2024, 10, 27, 1, 0, 0, 0), "2024-10-27 02:00:00.000"},
        {"Europe/Berlin", D(2024, 1, 15, 12, 0), "2024-01-15 13:00:00.000"},
        // Sydney: daylight time in the southern summer, ends 7 April, starts 6 October 2024.
        {"Australia/Sydney", D(2024, 4, 6, 15, 59, 59, 999), "2024-04-07 02:59:59.999"},
        {"Australia/Sydney", D(2024, 4, 6, 16, 0), "2024-04-07 02:00:00.000"},
        {"Australia/Sydney", D(2024, 7, 1, 0, 0), "2024-07-01 10:00:00.000"},
        {"Australia/Sydney", D(2024, 10, 5, 16, 0), "2024-10-06 03:00:00.000"},
        {"Australia/Sydney", D(2024, 1, 1, 0, 0), "2024-01-01 11:00:00.000"},
        // No daylight saving at all.
        {"Asia/Tokyo", D(2024, 1, 1, 0, 0), "2024-01-01 09:00:00.000"},
        {"Asia/Tokyo", D(2024, 7, 1, 0, 0), "2024-07-01 09:00:00.000"},
        // New York under the rules of 2005: standard time from the last Sunday of October.
        {"America/New_York", D(2005, 11, 1, 12, 0), "2005-11-01 07:00:00.000"},
        {"America/New_York", D(2007, 11, 1, 12, 0), "2007-11-01 08:00:00.000"},
        {"America/New_York", D(2024, 3, 10, 7, 0), "2024-03-10 03:00:00.000"},
    };
    for (const TZoneCase& c : cases) {
        TZoneScope zone(c.zone);
        EXPECT_EQ(Iso(UTCToLocal(c.utc)), c.local) << c.zone << " " << Iso(c.utc);
        // Both conversions must agree: UTCToLocalTime keeps zone data between calls, while
        // UTCToLocal is the plain path it is measured against.
        EXPECT_EQ(Iso(UTCToLocalTime(c.utc)), c.local) << c.zone << " " << Iso(c.utc);
    }
}

TEST(DatesZones, ReadsLocalTimesInGapsAndOverlaps) {
    // Here the second column is the local time and the third the expected UTC. In a gap the offset
    // from before the change is used: Berlin 02:30 minus one hour is 01:30 UTC, which shows as
    // 03:30. In an overlap the earlier instant wins: 02:30 minus two hours is 00:30 UTC.
    const TZoneCase cases[] = {
        {"Europe/Berlin", D(2024, 1, 15, 13, 0), "2024-01-15 12:00:00.000"},
        {"Europe/Berlin", D(2024, 7, 15, 14, 0), "2024-07-15 12:00:00.000"},
        // 02:30 on the spring-forward day does not exist: it is read as 03:30 summer time.
        {"Europe/Berlin", D(2024, 3, 31, 2, 30), "2024-03-31 01:30:00.000"},
        {"Europe/Berlin", D(2024, 3, 31, 3, 0), "2024-03-31 01:00:00.000"},
        {"Europe/Berlin", D(2024, 3, 31, 1, 59), "2024-03-31 00:59:00.000"},
        // 02:30 on the fall-back day occurs twice: the first, summer time, counts.
        {"Europe/Berlin", D(2024, 10, 27, 2, 30), "2024-10-27 00:30:00.000"},
        {"Europe/Berlin", D(2024, 10, 27, 3, 0), "2024-10-27 02:00:00.000"},
        {"Australia/Sydney", D(2024, 4, 7, 2, 30), "2024-04-06 15:30:00.000"},
        {"Australia/Sydney", D(2024, 10, 6, 2, 30), "2024-10-05 16:30:00.000"},
        {"Australia/Sydney", D(2024, 6, 15, 12, 0), "2024-06-15 02:00:00.000"},
        {"America/New_York", D(2024, 3, 10, 2, 30), "2024-03-10 07:30:00.000"},
        {"America/New_York", D(2024, 11, 3, 1, 30), "2024-11-03 05:30:00.000"},
        {"America/New_York", D(2005, 11, 1, 7, 0), "2005-11-01 12:00:00.000"},
        {"Asia/Tokyo", D(2024, 3, 31, 2, 30), "2024-03-30 17:30:00.000"},
    };
    for (const TZoneCase& c : cases) {
        TZoneScope zone(c.zone);
        EXPECT_EQ(Iso(LocalToUTC(c.utc)), c.local) << c.zone << " " << Iso(c.utc);
    }
    TZoneScope zone("Europe/Berlin");
    // A time in a gap does not survive the round trip: 02:30 comes back as 03:30. Code that stores
    // UTC and compares the result with what was typed must expect this.
    EXPECT_EQ(Iso(UTCToLocal(LocalToUTC(D(2024, 3, 31, 2, 30)))), "2024-03-31 03:30:00.000");
    // The bias is in minutes to subtract from a local time to get UTC, positive east of Greenwich.
    // It is chosen like LocalToUTC chooses: 60 inside the spring gap, 120 for the repeated hour in
    // autumn.
    EXPECT_EQ(LocalTimeBias(D(2024, 1, 15, 12, 0)), 60);
    EXPECT_EQ(LocalTimeBias(D(2024, 7, 15, 12, 0)), 120);
    EXPECT_EQ(LocalTimeBias(D(2024, 3, 31, 2, 30)), 60);
    EXPECT_EQ(LocalTimeBias(D(2024, 10, 27, 2, 30)), 120);
    // The zone is switched inside the running scope. South of the equator the summer offset
    // applies in January, so code that assumes daylight time in the middle of the year would swap
    // 600 and 660.
    TZoneScope::Set("Australia/Sydney");
    EXPECT_EQ(LocalTimeBias(D(2024, 6, 15, 12, 0)), 600); // between the transitions: standard
    EXPECT_EQ(LocalTimeBias(D(2024, 1, 15, 12, 0)), 660);
    TZoneScope::Set("Asia/Tokyo");
    EXPECT_EQ(LocalTimeBias(D(2024, 1, 15)), 540);
    EXPECT_EQ(LocalTimeBias(D(2024, 7, 15)), 540);
}

// QDateTime has to be given a wall time that may not exist or may exist twice. The rows pin both
// choices, so that a value handed to Qt means the same instant as one converted by LocalToUTC;
// otherwise an event would shift by an hour depending on the path it took.
TEST(DatesZones, ConvertsToQtAWallTimeInAGapAsTheTimeAfterItAndInAnOverlapAsTheFirst) {
    struct TCase {
        const char* zone;
        TDateTime local;
        const char* wall; // the QDateTime's local fields
        const char* utc;
    };
    const TCase cases[] = {
        // Berlin 2026: the wall times from 02:00 to 03:00 on 29 March are skipped.
        {"Europe/Berlin", D(2026, 3, 29, 2, 30), "2026-03-29 03:30:00.000", "2026-03-29 01:30:00.000"},
        {"Europe/Berlin", D(2026, 3, 29, 2, 0), "2026-03-29 03:00:00.000", "2026-03-29 01:00:00.000"},
        {"Europe/Berlin", D(2026, 3, 29, 2, 59, 59, 999), "2026-03-29 03:59:59.999",
         "2026-03-29 01:59:59.999"},
        {"Europe/Berlin", D(2026, 3, 29, 1, 59), "2026-03-29 01:59:00.000", "2026-03-29 00:59:00.000"},
        {"Europe/Berlin", D(2026, 3, 29, 3, 0), "2026-03-29 03:00:00.000", "2026-03-29 01:00:00.000"},
        {"Europe/Berlin", D(2026, 1, 15, 12, 0), "2026-01-15 12:00:00.000", "2026-01-15 11:00:00.000"},
        // New York 2026: those from 02:00 to 03:00 on 8 March.
        {"America/New_York", D(2026, 3, 8, 2, 30), "2026-03-08 03:30:00.000", "2026-03-08 07:30:00.000"},
        {"America/New_York", D(2026, 3, 8, 2, 0), "2026-03-08 03:00:00.000", "2026-03-08 07:00:00.000"},
        {"America/New_York", D(2026, 3, 8, 1, 59), "2026-03-08 01:59:00.000", "2026-03-08 06:59:00.000"},
        {"America/New_York", D(2026, 7, 4, 12, 0), "2026-07-04 12:00:00.000", "2026-07-04 16:00:00.000"},
        // A wall time that falls back occurs twice: the first, summer time, counts, as in the zone conversions.
        {"Europe/Berlin", D(2026, 10, 25, 2, 30), "2026-10-25 02:30:00.000", "2026-10-25 00:30:00.000"},
        {"Europe/Berlin", D(2026, 10, 25, 3, 0), "2026-10-25 03:00:00.000", "2026-10-25 02:00:00.000"},
        {"America/New_York", D(2026, 11, 1, 1, 30), "2026-11-01 01:30:00.000", "2026-11-01 05:30:00.000"},
        {"America/New_York", D(2026, 11, 1, 1, 0), "2026-11-01 01:00:00.000", "2026-11-01 05:00:00.000"},
        {"America/New_York", D(2026, 11, 1, 2, 0), "2026-11-01 02:00:00.000", "2026-11-01 07:00:00.000"},
    };
    // This is Qt's own picture language, where MM is the month, mm the minute and HH the hour.
    // Printing from the QDateTime directly keeps the program's formatter out of the comparison.
    const QString fields = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    for (const TCase& c : cases) {
        TZoneScope zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + Iso(c.local));
        const QDateTime q = c.local.ToQDateTime();
        EXPECT_TRUE(q.isValid());
        // EXPECT_TRUE does not stop the test, and the texts of an invalid value would add
        // misleading failures.
        if (!q.isValid()) continue;
        EXPECT_EQ(S(q.toString(fields)), c.wall);
        EXPECT_EQ(S(q.toUTC().toString(fields)), c.utc);
        // The same instant as the zone conversions give, and back to the wall time Qt shows.
        EXPECT_EQ(Iso(LocalToUTC(c.local)), c.utc);
        // For a time inside the gap this is the moved one: 02:30 goes out and 03:30 comes back.
        EXPECT_EQ(Iso(TDateTime::FromQDateTime(q)), c.wall);
    }
}

// Zero means "no date". If it were converted like any other value, Tokyo would turn it into 0.375,
// that is 09:00 on 30.12.1899, and checks for an empty date would no longer recognise it.
TEST(DatesZones, KeepsTheEmptyDateEmptyBothWays) {
    for (const char* zone : {"Europe/Berlin", "Asia/Tokyo", "America/New_York"}) {
        TZoneScope scope(zone);
        EXPECT_EQ(UTCToLocal(0).Value(), 0) << zone;
        EXPECT_EQ(LocalToUTC(0).Value(), 0) << zone;
        EXPECT_EQ(UTCToLocalTime(0).Value(), 0) << zone;
    }
}

TEST(DatesZones, CachedConversionAgreesWithTheZone) {
    // The seed is fixed, so the same 10000 instants are drawn in every run and a failure can be
    // repeated.
    std::mt19937_64 random(20240305);
    const qint64 from = D(1970, 1, 1).ToEpochMSecs(), to = D(2100, 1, 1).ToEpochMSecs();
    std::uniform_int_distribution<qint64> pick(from, to);
    for (const char* name : {"Europe/Berlin", "Australia/Sydney", "Asia/Tokyo", "America/New_York"}) {
        TZoneScope scope(name);
        std::vector<qint64> instants;
        for (int i = 0; i < 10000; ++i)
            instants.push_back(pick(random));
        // Every transition of 2000-2030 and the milliseconds beside it.
        const QTimeZone zone(name);
        // Random instants rarely hit a change of offset, so the changes themselves are added with
        // one millisecond on each side. That is where kept data with a wrong boundary would differ
        // from the plain conversion. Tokyo has no changes in these years and contributes nothing
        // here.
        for (const auto& t : zone.transitions(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC),
                                              QDateTime(QDate(2030, 12, 31), QTime(0, 0), Qt::UTC))) {
            const qint64 at = t.atUtc.toMSecsSinceEpoch();
            instants.insert(instants.end(), {at - 1, at, at + 1});
        }
        int mismatches = 0;
        for (const qint64 ms : instants) {
            const TDateTime utc = TDateTime::FromEpochMSecs(ms);
            const TDateTime a = UTCToLocalTime(utc), b = UTCToLocal(utc);
            // The counter goes up for each mismatch, but just the first three are printed, so a
            // broken zone does not flood the output; the total is reported after the loop.
            if (a.Value() != b.Value() && ++mismatches <= 3)
                ADD_FAILURE() << name << " " << Iso(utc) << ": " << Iso(a) << " != " << Iso(b);
        }
        EXPECT_EQ(mismatches, 0) << name;
    }
}

// UTCToLocalTime keeps the zone per thread for up to a second. A change of TZ therefore shows late
// in a thread that has just converted something, and at once in a thread that has not converted
// yet.
TEST(DatesZones, CachedConversionSeesAZoneChangeWithinASecond) {
    TZoneScope scope("Europe/Berlin");
    const TDateTime utc = D(2024, 1, 15, 12, 0);
    // The clock is read before the first conversion, so the measured time is never shorter than
    // the age of the kept zone.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Iso(UTCToLocalTime(utc)), "2024-01-15 13:00:00.000");
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    const std::string soon = Iso(UTCToLocalTime(utc));
    // Within the second the thread may keep the zone it read.
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900)) {
        EXPECT_EQ(soon, "2024-01-15 13:00:00.000");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Iso(UTCToLocalTime(utc)), "2024-01-15 21:00:00.000");
    // Another thread reads the zone for itself.
    std::string other;
    // The thread is joined in the same statement, so the captured references stay valid and
    // "other" is complete before it is compared.
    std::thread([&] { other = Iso(UTCToLocalTime(utc)); }).join();
    EXPECT_EQ(other, "2024-01-15 21:00:00.000");
}

TEST(DatesZones, FindsTheDayOfATransitionRule) {
    struct TCase {
        // The fields are year, month, weekday, day, hour, minute, second and millisecond. In a
        // rule the weekday counts from Sunday = 0 and the day holds the week within the month, 1
        // to 5, with 5 meaning the last. So {0, 3, 0, 5, 2, ...} is the last Sunday of March at
        // 02:00.
        TSystemTime rule;
        int year;
        const char* expected;
    } cases[] = {
        // Last Sunday of March at 02:00.
        {{0, 3, 0, 5, 2, 0, 0, 0}, 2024, "2024-03-31 02:00:00.000"},
        // February 2026 has four Sundays: the fifth falls back to the fourth.
        {{0, 2, 0, 5, 3, 0, 0, 0}, 2026, "2026-02-22 03:00:00.000"},
        // First Sunday of November; second Saturday of June with minutes.
        {{0, 11, 0, 1, 2, 0, 0, 0}, 2024, "2024-11-03 02:00:00.000"},
        {{0, 6, 6, 2, 23, 59, 59, 999}, 2024, "2024-06-08 23:59:59.999"},
        // A month that begins on the rule's weekday.
        {{0, 9, 0, 1, 0, 0, 0, 0}, 2024, "2024-09-01 00:00:00.000"},
        // The year field of the rule is not used.
        {{1999, 10, 0, 5, 3, 0, 0, 0}, 2024, "2024-10-27 03:00:00.000"},
    };
    // February 2026 shows why the fifth week needs care: its Sundays are 1, 8, 15 and 22, and a
    // fifth would fall on the 29th, which does not exist, so a week is taken off.
    for (const auto& c : cases)
        EXPECT_EQ(Iso(TimeZoneRuleDate(c.rule, c.year)), c.expected) << c.expected;
}

// A file time counts steps of 100 ns from 1.1.1601, so one millisecond is 10000 steps.
// DateTimeToFileTime takes its argument as UTC and applies no zone; FileTimeToLocal adds the
// offset, nine hours in Tokyo: 14:07:09 becomes 23:07:09.
TEST(DatesZones, ConvertsFileTimes) {
    EXPECT_EQ(DateTimeToFileTime(D(1601, 1, 1)), 0);
    EXPECT_EQ(DateTimeToFileTime(D(1970, 1, 1)), 116444736000000000LL);
    EXPECT_EQ(DateTimeToFileTime(D(2024, 3, 5, 14, 7, 9, 45)), 133541212290450000LL);
    TZoneScope zone("Asia/Tokyo");
    EXPECT_EQ(Iso(FileTimeToLocal(116444736000000000LL)), "1970-01-01 09:00:00.000");
    EXPECT_EQ(Iso(FileTimeToLocal(133541212290450000LL)), "2024-03-05 23:07:09.045");
    // Values from the year 3001, negative ones and the largest possible one give the empty date
    // instead of an error, while the end of 2999 still converts. Callers can thus test for 0
    // alone.
    EXPECT_EQ(FileTimeToLocal(DateTimeToFileTime(D(3001, 1, 1))).Value(), 0);
    EXPECT_EQ(FileTimeToLocal(0x7FFFFFFFFFFFFFFFLL).Value(), 0);
    EXPECT_EQ(FileTimeToLocal(-1).Value(), 0);
    EXPECT_NE(FileTimeToLocal(DateTimeToFileTime(D(2999, 12, 31))).Value(), 0);
}

// ---- ISO readers ---------------------------------------------------------------

TEST(DatesIsoFixedPositions, ReadsWebAndPhoneTimes) {
    // Tokyo is nine hours from UTC all year, so a text whose Z is honoured clearly differs from
    // one whose time is taken as it stands.
    TZoneScope zone("Asia/Tokyo");
    struct TCase {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2024-03-05", "2024-03-05 00:00:00.000"},
        {"20240305", "2024-03-05 00:00:00.000"},
        {"20240305T101530", "2024-03-05 10:15:30.000"},
        {"20240305T101530Z", "2024-03-05 19:15:30.000"},
        {"2024-03-05T10:15:30Z", "2024-03-05 19:15:30.000"},
        // The offset is ignored on purpose: callers take the wall time.
        {"2024-03-05T10:15:30+02:00", "2024-03-05 10:15:30.000"},
        {"2024-03-05T10:15:30.250", "2024-03-05 10:15:30.000"},
        {"0000-06-01", "1900-06-01 00:00:00.000"},
    };
    // A Z at the end converts to local time, 10:15:30 to 19:15:30. Fractions are dropped, not
    // rounded. Year 0000 is read as 1900.
    for (const auto& c : cases)
        EXPECT_EQ(Iso(ParseISODateTime(QString::fromUtf8(c.text))), c.expected) << c.text;
    // The first day of year 1 serves as "no date" in such texts and gives the empty value, even
    // when a time and a Z follow.
    EXPECT_EQ(ParseISODateTime(QStringLiteral("0001-01-01")).Value(), 0);
    EXPECT_EQ(ParseISODateTime(QStringLiteral("0001-01-01T10:00:00Z")).Value(), 0);
    // The parts are read at fixed positions, so "2024-3-5" with single digits fails, and a compact
    // time needs its seconds. ParseISO8601DateTime below is more lenient and takes both.
    for (const char* bad : {"2024-3-5", "abcd-01-01", "2024-02-30", "2024", "", "2024-03-05T25:00:00",
                            "2024-03-05T10:1x:30", "20240305T1015"}) {
        EXPECT_THROW(ParseISODateTime(QString::fromUtf8(bad)), EConvertError) << bad;
    }
}

// The second argument asks for the result in UTC. An offset is subtracted: 10:00 at +02:00 is
// 08:00, and at -05:30 it is 15:30. Without an offset the time already counts as UTC.
TEST(DatesIso8601, ReadsTextsToUTC) {
    struct TCase {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2024-03-15T24:00:00Z", "2024-03-16 00:00:00.000"},
        {"20240315T1230", "2024-03-15 12:30:00.000"},
        {"20240315T123045", "2024-03-15 12:30:45.000"},
        {"2024-03-15T10:00:00+02:00", "2024-03-15 08:00:00.000"},
        {"2024-03-15T10:00:00+02", "2024-03-15 08:00:00.000"},
        {"2024-03-15T10:00:00-05:30", "2024-03-15 15:30:00.000"},
        {"2024-03-15T10:00+01:00", "2024-03-15 09:00:00.000"},
        {"2024-03-15T10:00:00.1234Z", "2024-03-15 10:00:00.123"},
        {"2024-03-15T10:00:00.9996Z", "2024-03-15 10:00:01.000"},
        {"2024-03-15T10:00:00.123456789012345678Z", "2024-03-15 10:00:00.123"},
        {"2024-03-15T23:59:60Z", "2024-03-16 00:00:00.000"},
        {"2024-03-15", "2024-03-15 00:00:00.000"},
        {"-2024-03-15", "2024-03-15 00:00:00.000"},
        {"2024-3-5", "2024-03-05 00:00:00.000"},
        {"2024-03-15T10", "2024-03-15 10:00:00.000"},
        {"2024-03-15T10:", "2024-03-15 10:00:00.000"},
        {"2024-03-15T10:00Z", "2024-03-15 10:00:00.000"},
        {"2024-03-15T10:00:00Zjunk", "2024-03-15 10:00:00.000"},
    };
    // Overflowing times carry on: 24:00:00 and 23:59:60 both become midnight of the next day, and
    // .9996 s rounds to a full second. A leading minus is skipped, and anything after the Z is
    // ignored, so a successful call does not mean the whole text was well formed.
    for (const auto& c : cases)
        EXPECT_EQ(Iso(ParseISO8601DateTime(QString::fromUtf8(c.text), true)), c.expected) << c.text;
}

TEST(DatesIso8601, RaisesEachMessage) {
    struct TCase {
        const char* text;
        // A message is expected where the text has the wrong shape. A null pointer marks texts
        // that could be split into parts but name no real date or time, such as 30 February, 25
        // o'clock or a month without a day; those fail when the value is encoded, with a different
        // exception class.
        const char* message; // nullptr: the encoder's conversion error
    } cases[] = {
        {"24", "Invalid date string: 24"},
        {"-202", "Invalid date string: -202"},
        {"x024-03-15", "Invalid date string: x024-03-15"},
        {"2024/03/15", "Invalid date string: 2024/03/15"},
        {"2024-03/15", "Invalid date string: 2024-03/15"},
        {"2024--3-15", "Invalid date string: 2024--3-15"},
        {"2024-03-15Tx", "Invalid time string: 2024-03-15Tx"},
        {"2024-03-15T10+02", "Invalid time string: 2024-03-15T10+02"},
        {"2024-03-15T10.30", "Invalid time string: 2024-03-15T10.30"},
        {"2024-03-15T10:00+x", "Invalid time string: 2024-03-15T10:00+x"},
        {"2024-03-15T10:00:00+0200", "Invalid time Offset string: 2024-03-15T10:00:00+0200"},
        {"2024-03-15T10:00:00+02x0", "Invalid time Offset string: 2024-03-15T10:00:00+02x0"},
        {"2024-03", nullptr},
        {"2024-03-", nullptr},
        {"202403", nullptr},
        {"2024-02-30", nullptr},
        {"2024-03-15T25:00:00Z", nullptr},
        {"2024-03-15T10:61:00Z", nullptr},
    };
    // Callers have to be ready for both classes, EDateTimeException and EConvertError. An offset
    // needs its colon when minutes follow, so +0200 is refused while +02 and +02:00 are read, and
    // it cannot come directly after the hour.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        if (c.message) {
            try {
                ParseISO8601DateTime(text, true);
                // Reached when the reader accepts a text it should refuse; without it such a row
                // would pass unnoticed.
                ADD_FAILURE() << "no error for " << c.text;
            } catch (const EDateTimeException& e) {
                EXPECT_EQ(S(e.Message()), c.message);
            }
        } else {
            EXPECT_THROW(ParseISO8601DateTime(text, true), EConvertError) << c.text;
        }
    }
}

TEST(DatesIso8601, ConvertsToLocalByTheOffsetAtTheInstant) {
    TZoneScope zone("Europe/Berlin");
    struct TCase {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2024-03-15T10:00:00Z", "2024-03-15 11:00:00.000"},
        {"2024-03-15T10:00:00+01:00", "2024-03-15 10:00:00.000"},
        {"2024-07-15T10:00:00-04:00", "2024-07-15 16:00:00.000"},
        // A text without an offset is UTC.
        {"2024-03-15", "2024-03-15 01:00:00.000"},
        // Right after the spring transition the instant is in summer time,
        // although its UTC wall time reads as winter time.
        {"2024-03-31T01:30:00Z", "2024-03-31 03:30:00.000"},
        {"2024-10-27T00:30:00Z", "2024-10-27 02:30:00.000"},
        {"2024-10-27T01:30:00Z", "2024-10-27 02:30:00.000"},
        {"2024-03-31T02:30:00+01:00", "2024-03-31 03:30:00.000"},
    };
    // Conversion goes through the instant. 01:30 UTC on 31 March is after the change at 01:00 UTC,
    // so two hours are added, giving 03:30; judged by its digits as a local time it would get one
    // hour. On 27 October, 00:30 and 01:30 UTC both show as 02:30.
    for (const auto& c : cases)
        EXPECT_EQ(Iso(ParseISO8601DateTime(QString::fromUtf8(c.text), false)), c.expected) << c.text;
    EXPECT_THROW(ParseISO8601DateTime(QStringLiteral("2024-03-15T10:00:00+99:00"), false), EConvertError);
}

// ---- TextToDate ----------------------------------------------------------------

TEST(DatesTextToDate, ReadsTypedAndImportedDates) {
    // The variants cover what a short date picture may contain: numbers, a month name in short or
    // long form, a lower-case month, and no day at all. In the last case the day becomes 1.
    TFormatSettings dots = TestSettings();
    dots.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    dots.DateSeparator = u'.';
    TFormatSettings names = TestSettings();
    names.ShortDateFormat = QStringLiteral("dd MMM yyyy");
    names.DateSeparator = u'/';
    TFormatSettings longNames = names;
    longNames.ShortDateFormat = QStringLiteral("MMMM d yyyy");
    TFormatSettings lower = TestSettings();
    lower.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    lower.DateSeparator = u'/';
    TFormatSettings noDay = TestSettings();
    noDay.ShortDateFormat = QStringLiteral("MM/yyyy");
    noDay.DateSeparator = u'/';
    // The default lies in a year that none of the rows name, so a returned default cannot be
    // mistaken for a date that was read.
    const TDateTime def = D(2001, 1, 1);
    struct TCase {
        const TFormatSettings* fs;
        const char* text;
        std::optional<QDate> expected; // nullopt: the default
    } cases[] = {
        {&dots, "5.3.24", QDate(2024, 3, 5)},
        {&dots, "5.3.75", QDate(1975, 3, 5)},
        {&dots, "5.3.50", QDate(2050, 3, 5)},
        {&dots, "5.3", QDate(1900, 3, 5)},
        {&dots, "05.03.2024", QDate(2024, 3, 5)},
        {&dots, "5/3/2024", QDate(2024, 3, 5)},
        {&dots, "5.3.2024 10:00", QDate(2024, 3, 5)},
        {&dots, "on 5 of 3, 2024", QDate(2024, 3, 5)},
        {&names, "5 Mar 2024", QDate(2024, 3, 5)},
        {&names, "5 Dec 24", QDate(2024, 12, 5)},
        {&longNames, "March 5 2024", QDate(2024, 3, 5)},
        {&noDay, "3/2024", QDate(2024, 3, 1)},
        // The picture language spells months in either case.
        {&lower, "5-3-24", QDate(2024, 3, 5)},
        {&dots, "", std::nullopt},
        {&dots, "garbage", std::nullopt},
        {&dots, "31.2.2024", std::nullopt},
        {&dots, "0.3.2024", std::nullopt},
    };
    // This reader takes numbers and month names in the picture's order and cares little about what
    // stands between them, so "on 5 of 3, 2024" works. A missing year gives 1900, not the current
    // year as in TryStrToDate. An impossible date such as 31.2. gives the default and is not
    // adjusted.
    for (const auto& c : cases) {
        const TDateTime v = TextToDateFmt(QString::fromUtf8(c.text), def, *c.fs);
        EXPECT_EQ(v.ToQDate(), c.expected.value_or(QDate(2001, 1, 1))) << c.text;
    }
}

TEST(DatesTextToDate, ReadsInTheCallersOrderAndNeverRaises) {
    TFormatSettings program = TestSettings();
    program.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    program.DateSeparator = u'/';
    TSettingsScope scope(program);
    TFormatSettings us = program;
    us.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    // An import in month-first order is read in its own order, not the program's.
    EXPECT_EQ(TextToDateFmt(QStringLiteral("03/05/2024"), 0, us).ToQDate(), QDate(2024, 3, 5));
    EXPECT_EQ(TextToDate(QStringLiteral("03/05/2024"), 0).ToQDate(), QDate(2024, 5, 3));
    // A system reading far in the future counts as none; the hand reading finds no day either.
    EXPECT_EQ(TextToDate(QStringLiteral("2200-01-01"), D(2001, 1, 1)).Value(), 0);
    // An ISO date is understood although the program's own order is day first.
    EXPECT_EQ(TextToDate(QStringLiteral("2024-03-05"), 0).ToQDate(), QDate(2024, 3, 5));
    EXPECT_NO_THROW(TextToDate(QStringLiteral("99999999999999999999/1/1"), 0));
    // The digits exceed any integer type. The number must be refused rather than wrap around to a
    // small value that happens to be a valid year.
    EXPECT_EQ(TextToDate(QStringLiteral("99999999999999999999/1/1"), 5).Value(), 5);
}

// ---- date texts ----------------------------------------------------------------

TEST(DatesWeekStart, FollowsFirstDay) {
    const TDateTime wednesday = D(2024, 3, 6, 14, 0);
    struct TCase {
        // Here the first day counts from Monday = 0 to Sunday = 6, unlike both weekday functions
        // of TDateTime. For Wednesday 6 March, first day 2 is the day itself, and first day 3,
        // Thursday, goes back six days to 29 February.
        int firstDay;
        QDate expected;
    } cases[] = {
        {0, QDate(2024, 3, 4)},  {6, QDate(2024, 3, 3)}, {2, QDate(2024, 3, 6)},
        {3, QDate(2024, 2, 29)}, {1, QDate(2024, 3, 5)}, {5, QDate(2024, 3, 2)},
    };
    for (const auto& c : cases) {
        SetFirstDay(c.firstDay);
        const TDateTime start = WeekStartDate(wednesday);
        EXPECT_EQ(start.ToQDate(), c.expected) << c.firstDay;
        // The input is at 14:00, so this shows that the time is cut off. A start with a time would
        // miss events from the morning of the first day.
        EXPECT_EQ(start.TimePart().Value(), 0);
    }
    // A value of -1 returns to the system's setting, which also undoes the loop's changes for
    // later tests. Qt numbers Monday as 1, hence the subtraction.
    SetFirstDay(-1);
    EXPECT_EQ(FirstDay(), int(QLocale::system().firstDayOfWeek()) - 1);
}

TEST(DatesWeekStart, WritesISODates) {
    EXPECT_EQ(S(FormatISODate(D(2024, 3, 5, 14, 0))), "2024-03-05");
    EXPECT_EQ(S(FormatISODate(D(24, 3, 5))), "0024-03-05");
    // The empty date gives an empty text and not 1899-12-30.
    EXPECT_EQ(S(FormatISODate(0)), "");
}

TEST(DatesDayRange, FormatsWindowsDatePictures) {
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const TDateTime t = D(2024, 3, 5, 14, 0);
    // This picture language is not the one of FormatDateTime. Upper-case M is always the month, a
    // doubled quote prints an apostrophe both inside and outside quotes, a single "y" is the year
    // in two digits, "g" is the era, and spaces at both ends are trimmed.
    struct TCase {
        const char* picture;
        const char* expected;
    } cases[] = {
        {"dddd, d MMMM yyyy", "Tuesday, 5 March 2024"},
        {"ddd dd MMM yy", "Tue 05 Mar 24"},
        {"'Day' d", "Day 5"},
        {"y", "24"},
        {"M/d/yyyy", "3/5/2024"},
        {"yyyy''MM", "2024'03"},
        {"'it''s' d", "it's 5"},
        {"g yyyy", "A.D. 2024"},
        {"  d  ", "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(FormatDateLocale(t, QString::fromUtf8(c.picture), uk)), c.expected) << c.picture;
}

TEST(DatesDayRange, ShortensRangesByPicture) {
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const TDateTime mar15 = D(2024, 3, 15), mar17 = D(2024, 3, 17), feb28 = D(2024, 2, 28),
                    mar3 = D(2024, 3, 3);
    // What both ends share is printed once, on the side where the picture has it: "15–17 March
    // 2024" with the year last, "2024 March 15–17" with the year first. Across months the year
    // alone is shared, and across years both dates are written in full.
    struct TCase {
        const char* picture;
        TDateTime start, finish;
        const char* expected;
    } cases[] = {
        {"d MMMM yyyy", mar15, mar17, "15–17 March 2024"},
        {"d MMMM yyyy", feb28, mar3, "28 February–3 March 2024"},
        {"d MMMM yyyy", D(2023, 12, 30), D(2024, 1, 2), "30 December 2023–2 January 2024"},
        {"d MMMM yyyy", mar15, 0, "15 March 2024"},
        {"d MMMM yyyy", mar15, mar15, "15 March 2024"},
        {"d MMMM yyyy", mar15, D(2024, 3, 15, 18, 0), "15 March 2024"},
        // The year between day and month: always the full form.
        {"d yyyy MMMM", mar15, mar17, "15 2024 March–17 2024 March"},
        {"d yyyy MMMM", feb28, mar3, "28 2024 February–3 2024 March"},
        {"yyyy MMMM d", mar15, mar17, "2024 March 15–17"},
        {"yyyy MMMM d", feb28, mar3, "2024 February 28–March 3"},
        {"MMMM d, yyyy", mar15, mar17, "March 15–17, 2024"},
        {"MMMM d, yyyy", feb28, mar3, "February 28–March 3, 2024"},
        {"yyyy. MMMM d.", feb28, mar3, "2024. February 28.–March 3."},
        // Weekdays are removed with the punctuation that tied them.
        {"dddd, d MMMM yyyy", mar15, mar17, "15–17 March 2024"},
        {"dddd, d MMMM yyyy", mar15, 0, "15 March 2024"},
        {"d MMMM yyyy, dddd", mar15, 0, "15 March 2024"},
        {"ddd , d MMMM yyyy", mar15, 0, "15 March 2024"},
        {"dddd 'the' d MMMM yyyy", mar15, 0, "the 15 March 2024"},
        // Without a year or month run there is nothing to share.
        {"MMMM d", mar15, mar17, "March 15–March 17"},
        // A picture of the weekday alone keeps it rather than print nothing.
        {"dddd", mar15, 0, "Friday"},
        {"dddd", mar15, mar17, "Friday–Sunday"},
    };
    // A finish of 0 or one on the same day, even at a later hour, gives a single date without a
    // dash. The time of day is thus ignored when the ends are compared.
    for (const auto& c : cases)
        EXPECT_EQ(S(FormatDayRange(c.start, c.finish, QString::fromUtf8(c.picture), uk)), c.expected)
            << c.picture;
}

TEST(DatesPeriod, LeavesOutTheCurrentYearAndTheStartsDay) {
    const TFormatSettings fs = TestSettings();
    // The expected texts leave out the year for dates in the current year, so those rows are built
    // from today's year. The rows in 2001 always show theirs.
    const int y = QDate::currentDate().year();
    const QString format = fs.ShortDateFormat + u' ' + fs.ShortTimeFormat;
    // Times appear when an end has one: two ends at midnight print as plain dates. The finish
    // repeats its date when it falls on another day. An empty start prints the finish alone, and a
    // finish equal to or before the start is dropped, so a reversed period never appears.
    struct TCase {
        TDateTime start, finish;
        const char* expected;
    } cases[] = {
        {D(y, 3, 5, 10, 0), D(y, 3, 5, 11, 30), "05.03 10:00–11:30"},
        {D(y, 3, 5), D(y, 3, 7), "05.03–07.03"},
        {D(y, 3, 5, 10, 0), D(y, 3, 6, 11, 0), "05.03 10:00–06.03 11:00"},
        {D(2001, 3, 5, 10, 0), D(2001, 3, 5, 11, 0), "05.03.2001 10:00–11:00"},
        {D(2001, 3, 5, 10, 0), D(2001, 3, 6, 11, 0), "05.03.2001 10:00–06.03.2001 11:00"},
        {D(2001, 3, 5), D(2001, 3, 7), "05.03.2001–07.03.2001"},
        {0, D(y, 3, 5), "05.03"},
        {D(y, 3, 5, 10, 0), D(y, 3, 5, 10, 0), "05.03 10:00"},
        {D(y, 3, 5, 10, 0), D(y, 3, 4), "05.03 10:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(FormatPeriod(c.start, c.finish, format, fs)), c.expected) << c.expected;
    // Each end decides the year for itself.
    EXPECT_EQ(S(FormatPeriod(D(2001, 12, 31, 22, 0), D(y, 1, 1, 2, 0), format, fs)),
              "31.12.2001 22:00–01.01 02:00");
    // The short form must match FormatPeriod with the short date and short time joined by a space.
    EXPECT_EQ(S(FormatPeriodShort(D(y, 3, 5, 10, 0), D(y, 3, 5, 11, 30), fs)), "05.03 10:00–11:30");
}

TEST(DatesDurations, DescribesLengthsInUnits) {
    TLangScope lang;
    // The value is in days, and the flag asks for hours and minutes as a clock. Zero units are
    // left out at the ends but not in the middle: 1.5 is "1 day 12 hours", while a day and five
    // minutes is "1 day 0 hours 5 minutes". The sign is dropped.
    struct TCase {
        double value;
        bool clock;
        const char* expected;
    } cases[] = {
        {0, false, "0 minutes"},
        {1.5, false, "1 day 12 hours"},
        {2.0, true, "2 days"},
        {0, true, "0:00"},
        {2.25, true, "2 days 6:00"},
        {1.5 / 24, false, "1 hour 30 minutes"},
        {1 + 5.0 / 1440, false, "1 day 0 hours 5 minutes"},
        {1 + 1.0 / 24, false, "1 day 1 hour"},
        {-0.5, false, "12 hours"},
        {1.0 / 1440, false, "1 minute"},
        {3.0, false, "3 days"},
        // Arithmetic a hair short of a whole day is the whole day.
        {0.99999999999, false, "1 day"},
        {10.25 / 24, true, "10:15"},
    };
    // With the clock, a whole number of days prints without "0:00", yet a length of zero prints
    // just that, so the result is never empty.
    for (const auto& c : cases)
        EXPECT_EQ(S(DurationToText(c.value, c.clock)), c.expected) << c.expected;
    // If either end is empty there is no length to tell and the text is empty. The order of the
    // ends does not matter.
    EXPECT_EQ(S(ElapsedText(0, D(2024, 3, 5), true)), "");
    EXPECT_EQ(S(ElapsedText(D(2024, 3, 5), 0, false)), "");
    EXPECT_EQ(S(ElapsedText(D(2024, 3, 5, 10, 0), D(2024, 3, 5, 12, 5), true)), "2:05");
    EXPECT_EQ(S(ElapsedText(D(2024, 3, 5, 12, 5), D(2024, 3, 5, 10, 0), true)), "2:05");
    // With the flag set, hours run past 24, so 26 hours 5 minutes is "26:05". Without it whole
    // days are split off: 30 hours is "1 day 6:00".
    EXPECT_EQ(S(ElapsedText(D(2024, 3, 4, 10, 0), D(2024, 3, 5, 12, 5), true)), "26:05");
    EXPECT_EQ(S(ElapsedText(D(2024, 3, 4, 10, 0), D(2024, 3, 5, 16, 0), false)), "1 day 6:00");
}

TEST(DatesDurations, DescribesAllDayReminders) {
    TLangScope lang;
    const TFormatSettings fs = TestSettings();
    struct TCase {
        // The lead is the number of days before the midnight at which the all-day event begins.
        // 0.625 days are 15 hours, which leads to 09:00 on the day before, and -0.375 is nine
        // hours after that midnight, 09:00 on the day itself.
        double lead;
        const char* expected;
    } cases[] = {
        {-0.375, "At 09:00 on the day"},
        {0.625, "09:00 one day before"},
        {1.625, "09:00 two days before"},
        {2.625, "09:00 three days before"},
        {6.625, "09:00 one week before"},
        {4.0, "4 days"},
        {0, "0 minutes"},
        {7.5, "7 days 12 hours"},
        {-1.5, "1 day 12 hours"},
    };
    // Sentences exist for the day itself, one to three days and one week. Other leads, such as 4.0
    // or 7.5, use the plain duration text, which has no sign: -1.5 reads "1 day 12 hours".
    for (const auto& c : cases)
        EXPECT_EQ(S(ReminderOffsetText(c.lead, fs)), c.expected) << c.lead;
}

TEST(DatesDurations, CountsAndSizes) {
    TLangScope lang;
    // Kind 2 reads text 1050 + 2. The plural starts at 2, so zero takes the singular: "0 task".
    EXPECT_EQ(S(CountToText(1, 2)), "1 task");
    EXPECT_EQ(S(CountToText(0, 2)), "0 task");
    EXPECT_EQ(S(CountToText(5, 2)), "5 tasks");
    // Kind 11 would read text 1061, the first short unit.
    EXPECT_EQ(S(CountToText(5, 11)), "5");
    // A kind outside the range gives the bare number, for the long and the short form alike.
    EXPECT_EQ(S(CountToText(5, -1)), "5");
    EXPECT_EQ(S(CountToTextShort(3, 0)), "3 ev.");
    EXPECT_EQ(S(CountToTextShort(3, 17)), "3 att.");
    EXPECT_EQ(S(CountToTextShort(3, 18)), "3");

    TFormatSettings fs = TestSettings();
    struct TCase {
        // The second number picks the unit, so that sizes in one list can share it: 500 beside
        // 2000000 is "0.0 MB". With 0 the size picks its own unit.
        qint64 size, ref;
        const char* expected;
    } sizes[] = {
        {500, 2000000, "0.0 MB"},
        {500, 0, "500 B"},
        {1023, 0, "1023 B"},
        {1024, 0, "1.0 KB"},
        {1536, 0, "1.5 KB"},
        {1048575, 0, "1024.0 KB"},
        {1048576, 0, "1.0 MB"},
        {1610612736, 0, "1.5 GB"},
        {1073741823, 0, "1024.0 MB"},
        {5, 1073741824, "0.0 GB"},
        {0, 0, "0 B"},
        {-5, 0, "-5 B"},
    };
    // The unit is chosen before rounding, so one byte short of a megabyte stays in the smaller
    // unit and prints "1024.0 KB". Zero and negative sizes are written in bytes.
    for (const auto& c : sizes)
        EXPECT_EQ(S(SizeToText(c.size, c.ref, fs)), c.expected) << c.size << "/" << c.ref;
    struct TKB {
        qint64 size;
        const char* expected;
    } kbs[] = {
        {1, "1 KB"},    {0, "0 KB"},          {1023, "1 KB"},      {1536, "2 KB"},
        {2560, "3 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {5 * 1048576 + 524288, "5.5 MB"},
    };
    // Whole kilobytes are shown below one megabyte, and a single byte is already "1 KB", so a file
    // with content never looks empty. Halves go up: 1.5 gives 2 and 2.5 gives 3, not the nearest
    // even number.
    for (const auto& c : kbs)
        EXPECT_EQ(S(SizeToTextKB(c.size, fs)), c.expected) << c.size;
    fs.DecimalSeparator = u',';
    EXPECT_EQ(S(SizeToText(1536, 0, fs)), "1,5 KB");
}

// ---- small date and text functions -----------------------------------------------

TEST(DatesDayArithmetic, TruncatesAndFlagsSeconds) {
    EXPECT_EQ(Iso(TruncToTenSeconds(D(2024, 3, 5, 10, 15, 37, 500))), "2024-03-05 10:15:30.000");
    EXPECT_EQ(Iso(TruncToTenSeconds(D(2024, 3, 5, 10, 15, 9, 999))), "2024-03-05 10:15:00.000");
    // This date has a negative serial, -1.25 and a bit. The seconds must be cut towards the start
    // of the minute, 19 to 10; cutting the serial itself towards zero would move the time the
    // wrong way.
    EXPECT_EQ(Iso(TruncToTenSeconds(D(1899, 12, 29, 6, 0, 19, 0))), "1899-12-29 06:00:10.000");
    EXPECT_EQ(TruncToTenSeconds(0).Value(), 0);
    // Non-zero seconds alone are no flag: 31 and 1 carry it, 30 and 12 do not, and milliseconds do
    // not disturb it. TruncToTenSeconds turns 31 into 30 and so removes the flag, which means it
    // has to be read before truncating.
    EXPECT_TRUE(HasSecondsFlag(D(2024, 3, 5, 10, 15, 31)));
    EXPECT_TRUE(HasSecondsFlag(D(2024, 3, 5, 10, 15, 1, 999)));
    EXPECT_FALSE(HasSecondsFlag(D(2024, 3, 5, 10, 15, 30)));
    EXPECT_FALSE(HasSecondsFlag(D(2024, 3, 5, 10, 15, 12)));
}

TEST(DatesDayArithmetic, CountsWorkDaysOverAMask) {
    // Bit 0 is Monday and bit 6 is Sunday, so 0x1F is Monday to Friday, 0x04 is Wednesday and 0x40
    // Sunday.
    const int weekdays = 0x1F, wednesdays = 0x04;
    const TDateTime monday = D(2024, 3, 4), friday = D(2024, 3, 8), saturday = D(2024, 3, 9);
    EXPECT_TRUE(DayInWeekMask(1, monday));
    EXPECT_FALSE(DayInWeekMask(1, D(2024, 3, 5)));
    EXPECT_TRUE(DayInWeekMask(0x40, D(2024, 3, 10, 15, 0)));
    EXPECT_FALSE(DayInWeekMask(weekdays, saturday));
    struct TCase {
        int mask;
        TDateTime d;
        // The result is a number of calendar days to add. Count 0 stays on a day of the mask or
        // moves forward to the next one: Saturday gives 2. From there counting goes on, so
        // Saturday with 1 gives 3, Tuesday. Backwards, the first day met counts as -1: from
        // Saturday that is Friday.
        int count, expected;
    } cases[] = {
        {weekdays, friday, 0, 0},
        {weekdays, friday, 1, 3},
        {weekdays, friday, -1, -1},
        {weekdays, saturday, 0, 2},
        {weekdays, saturday, 1, 3},
        {weekdays, saturday, -1, -1},
        {weekdays, monday, 5, 7},
        {weekdays, monday, -5, -7},
        {weekdays, monday, -6, -10},
        {weekdays, monday, 4, 4},
        {wednesdays, D(2024, 3, 6), 0, 0},
        {wednesdays, D(2024, 3, 6), 1, 7},
        {wednesdays, D(2024, 3, 6), -1, -7},
        {wednesdays, monday, 0, 2},
        {wednesdays, monday, -2, -12},
        // Far counts finish at once; a mask without days neither loops nor moves.
        {weekdays, monday, 1000000, 1400000},
        {weekdays, monday, -1000000, -1400000},
        {0, monday, 5, 0},
        {0x80, monday, -3, 0},
    };
    // Far counts have to be worked out in whole weeks: 1000000 working days at five per week are
    // 200000 weeks, or 1400000 days. In 0x80 no bit belongs to a weekday, so it acts like an empty
    // mask and gives 0 instead of searching forever.
    for (const auto& c : cases)
        EXPECT_EQ(WorkDayOffset(c.mask, c.d, c.count), c.expected)
            << "mask " << c.mask << " day " << Iso(c.d) << " count " << c.count;
    // The time of day does not count: day 45000 against 45000.75 gives 42, but the later day 45001
    // gives 35. The values -1 and 0 are not interchangeable, since the first gives 42 and the
    // second 35.
    EXPECT_EQ(RepeatIconIndex(-1, 0.5), 42);
    EXPECT_EQ(RepeatIconIndex(45000, 45000.75), 42);
    EXPECT_EQ(RepeatIconIndex(45001, 45000.5), 35);
    EXPECT_EQ(RepeatIconIndex(0, 1), 35);
    EXPECT_TRUE(IsBelowThird(1, 4));
    // Exactly a third is not below it.
    EXPECT_FALSE(IsBelowThird(1, 3));
    EXPECT_TRUE(IsBelowThird(-1, 0));
    // Multiplying the first value by three would overflow 64 bits and typically wrap to a negative
    // number, which would then count as below. The comparison has to avoid that product.
    EXPECT_FALSE(IsBelowThird(INT64_MAX / 2, INT64_MAX));
}

// Digit runs compare by value, so a2 comes before a10 and leading zeros make no difference. Letter
// case is ignored too, which means that 0 does not prove the texts identical. The last row has
// numbers too long for 64 bits, so the runs cannot simply be converted to integers.
TEST(DatesTextFunctions, ComparesNaturally) {
    struct TCase {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"a2", "a10", -1},
        {"A10", "a2", 1},
        {"abc", "ABC", 0},
        {"file007", "file7", 0},
        {"x", "x1", -1},
        {"b", "a", 1},
        {"item 10 b", "item 10 a", 1},
        {"10", "9", 1},
        {"", "", 0},
        {"", "a", -1},
        {"v1.10", "v1.9", 1},
        {"99999999999999999999", "100000000000000000000", -1},
    };
    // The system locale (the C locale in tests: digit runs compared here)
    // and one whose collation compares numbers itself.
    for (const QLocale& locale : {QLocale::system(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        for (const auto& c : cases) {
            const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
            EXPECT_EQ(CompareTextNatural(a, b, locale), c.expected)
                << S(locale.name()) << " " << c.a << " / " << c.b;
            // Swapping the texts must negate the result exactly, otherwise a sort using this
            // function could misbehave. It also requires the results to be -1, 0 or 1 and not any
            // other number of the right sign.
            EXPECT_EQ(CompareTextNatural(b, a, locale), -c.expected)
                << S(locale.name()) << " " << c.b << " / " << c.a;
        }
    }
    EXPECT_EQ(CompareTextNatural(QStringLiteral("a2"), QStringLiteral("a10")), -1);
}

TEST(DatesTextFunctions, CountsWordsAndFindsEmoji) {
    // A no-break space separates words like an ordinary one, and a run of blanks counts as one
    // gap, so no empty words are counted.
    EXPECT_EQ(WordCount(QStringLiteral("two\u00A0words")), 2);
    EXPECT_EQ(WordCount(QStringLiteral("  a  b\tc\r\nd ")), 4);
    EXPECT_EQ(WordCount(QString()), 0);
    EXPECT_EQ(WordCount(QStringLiteral(" \t\r\n\u00A0")), 0);
    // The rows stand on the edges of the accepted ranges, for example U+27BF inside and U+27C0
    // outside, or U+1F64F and U+1F650. The variation selector U+FE0F counts by itself. Half a
    // surrogate pair is no character and must give false without reading past the end.
    struct TCase {
        QString text;
        bool expected;
    } cases[] = {
        {QStringLiteral("hi \U0001F600"), true}, {QStringLiteral("\u2600"), true},
        {QStringLiteral("\u27BF"), true},        {QStringLiteral("\u27C0"), false},
        {QStringLiteral("x\uFE0F"), true},       {QStringLiteral("\U0001F1E9\U0001F1EA"), true},
        {QStringLiteral("\U0001F64F"), true},    {QStringLiteral("\U0001F650"), false},
        {QStringLiteral("\U0001F680"), true},    {QStringLiteral("\U0001F700"), false},
        {QStringLiteral("\U0001F9FF"), true},    {QStringLiteral("abc"), false},
        {QString(QChar(0xD83D)), false},         {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsEmoji(c.text), c.expected) << S(c.text);
}

TEST(DatesTextFunctions, ShortensTagTexts) {
    // Nineteen characters are cut to fifteen plus three dots, eighteen in all. A text of eighteen
    // is kept, since shortening it would save nothing.
    EXPECT_EQ(S(ShortenTagText(QStringLiteral("abcdefghijklmnopqrs"))), "abcdefghijklmno...");
    EXPECT_EQ(S(ShortenTagText(QStringLiteral("abcdefghijklmnopqr"))), "abcdefghijklmnopqr");
    EXPECT_EQ(S(ShortenTagText(QString())), "");
    // An emoji at the cut goes whole instead of leaving half a surrogate pair.
    const QString emoji = QString(14, u'a') + QStringLiteral("\U0001F600") + QStringLiteral("bcd");
    // The text has 14 + 2 + 3 = 19 units, and a cut after fifteen would fall between the two
    // halves of the emoji, so the cut moves back to fourteen.
    EXPECT_EQ(S(ShortenTagText(emoji)), std::string(14, 'a') + "...");
}

TEST(DatesTextFunctions, UnfoldsLines) {
    struct TCase {
        // A line that begins with a space or tab continues the one before it and loses just that
        // one character. A first line has nothing to continue and stays as it is, and empty lines
        // are kept.
        QStringList in, out;
    } cases[] = {
        {{"DESCRIPTION:a", " b"}, {"DESCRIPTION:ab"}},
        {{"DESCRIPTION:a", "\tb", " c"}, {"DESCRIPTION:abc"}},
        // The line after a "=" stays: a Base64 value must not swallow END:VCARD.
        {{"X:1=", "END:VEVENT"}, {"X:1END:VEVENT", "END:VEVENT"}},
        {{" leading"}, {" leading"}},
        {{"A", "", "B"}, {"A", "", "B"}},
        {{}, {}},
    };
    for (auto& c : cases) {
        QStringList lines = c.in;
        UnfoldLines(lines);
        EXPECT_EQ(lines, c.out) << S(c.in.join(u'|'));
    }
    // Soft breaks only in quoted-printable lines: a text or Base64 value may
    // end in "=" itself.
    struct TSoftCase {
        // With the flag set, a "=" at the end joins the next line if the line is marked
        // quoted-printable, in upper or lower case. Folds are undone first: "a=" followed by " b="
        // keeps its inner "=", and the one now at the end is the soft break. The joined lines stay
        // in the list, as "bc" and "c", so callers must expect such remains.
        QStringList in, out;
    } soft[] = {
        {{"X:1=", "END:VEVENT"}, {"X:1=", "END:VEVENT"}},
        {{"X;ENCODING=QUOTED-PRINTABLE:a=", "b=", "c"}, {"X;ENCODING=QUOTED-PRINTABLE:abc", "bc", "c"}},
        {{"X;quoted-printable:a=", " b=", "c"}, {"X;quoted-printable:a=bc", "c"}},
        {{"X:a", " b=", "c"}, {"X:ab=", "c"}},
    };
    for (auto& c : soft) {
        QStringList lines = c.in;
        UnfoldLines(lines, true);
        EXPECT_EQ(lines, c.out) << S(c.in.join(u'|'));
    }
    TStringList watched{QStringLiteral("A:1"), QStringLiteral(" 2"), QStringLiteral(" 3")};
    int changes = 0;
    // The callback counts notifications. Unfolding joins two lines here but must report a single
    // change, and the second call, which finds nothing to join, must report none, so listeners do
    // no needless work.
    watched.OnChange = [&] { ++changes; };
    UnfoldLines(watched);
    EXPECT_EQ(watched.Lines(), QStringList{QStringLiteral("A:123")});
    EXPECT_EQ(changes, 1);
    UnfoldLines(watched);
    EXPECT_EQ(changes, 1);
}
