// Reading iCalendar dates, times, date-times and durations, with the zone
// of the line and the zone of the machine set by each case.
#include "core/utils/DateTime.h"
#include "core/formats/ICalendar.h"
#include "testing/ZoneScope.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>

namespace iCal {
namespace values_tests {
namespace {

// Whole milliseconds, so that equal times compare equal whatever the serial's rounding.
qint64 MSecs(double Value) {
    // Serials count days, and 86400000 is the milliseconds in one. The product is rounded to the
    // nearest whole number, not cut, because a fraction such as 9.5 / 24 may sit a hair under its
    // exact value; it gives 34200000 here. The sign survives, so -15 minutes gives -900000.
    return std::llround(Value * 86400000.0);
}

// One minute as a fraction of a day, the unit of every duration here. Inside At the parameter of
// the same name hides this constant.
constexpr double Minute = 1.0 / 1440;

TDateTime At(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0) {
    return TDateTime::Encode(Year, Month, Day, Hour, Minute, Second);
}

// All three parsers answer 0 for text they refuse, so a caller cannot tell a refused time from
// midnight by the result alone.
TEST(ICalValuesTest, readsDatesTimesAndDurationsAndZeroForWhatIsNoValue) {
    struct TCase {
        const char* Text;
        double Expected;
    };
    // A time behind the date is ignored, while the digits in front must form a real day: 29
    // February is taken in 2024 and refused in 2023. The separators come as a full set or not at
    // all, and the entry starting with 2O holds the letter O, not a zero.
    const TCase dates[] = {
        {"20240315", At(2024, 3, 15)},      {"2024-03-15", At(2024, 3, 15)},
        {"20240315T093000Z", At(2024, 3, 15)}, {"20240229", At(2024, 2, 29)},
        {"20230229", 0},                    {"20241301", 0},
        {"00000101", 0},                    {"2024031", 0},
        {"2024-3-15", 0},                   {"2O240315", 0},
        {"", 0},
    };
    for (const TCase& c : dates) EXPECT_EQ(MSecs(ParseICalDate(QString::fromUtf8(c.Text))), MSecs(c.Expected)) << c.Text;
    // A second of 60 is a legal leap second in iCalendar and reads as the last whole second of the
    // day, 86399 of 86400. A minute of 60 gets no such allowance and gives 0.
    const TCase times[] = {
        {"093000", 9.5 / 24},   {"09:30:00", 9.5 / 24}, {"093000Z", 9.5 / 24}, {"240000", 0},
        {"235960", 86399.0 / 86400}, {"0930", 0},       {"096000", 0},         {"250000", 0},
        {"09:3000", 0},
    };
    for (const TCase& c : times) EXPECT_EQ(MSecs(ParseICalTime(QString::fromUtf8(c.Text))), MSecs(c.Expected)) << c.Text;
    // The text comes without its leading P. Digits with no unit letter behind them are dropped, so
    // 1D2 is still one day, but a unit letter with no digits in front voids the whole text: 1DTH
    // gives 0, not 1.
    const TCase durations[] = {
        {"T15M", 15 * Minute}, {"1DT12H", 1.5},       {"1W1DT2H", 8 + 2.0 / 24}, {"T1H30M5S", (5400 + 5) / 86400.0},
        {"2W", 14},            {"1D2", 1},            {"", 0},                   {"T", 0},
        {"D", 0},              {"1DTH", 0},           {"TM", 0},
    };
    for (const TCase& c : durations)
        EXPECT_EQ(MSecs(ParseICalDuration(QString::fromUtf8(c.Text))), MSecs(c.Expected)) << c.Text;
}

TEST(ICalValuesTest, readsEachKindOfValueAndConvertsUTCOnlyWhenAsked) {
    vexatest::TZoneScope zone("Europe/Berlin");
    struct TCase {
        const char* Text;
        bool UTC;
        double Expected;
    };
    // Only a trailing Z together with the flag shifts a value: 09:30Z becomes 10:30 in Berlin's
    // winter, and the same digits without Z, or with the flag off, stay as written. A broken time
    // part voids the date in front of it too, so second 99 gives 0 instead of falling back to
    // midnight of that day. Hour 24 counts as 0 of the same day.
    const TCase cases[] = {
        {"", true, 0},
        {"20240315", true, At(2024, 3, 15)},
        {"2024-03-15", true, At(2024, 3, 15)},
        {"20240315T093000", true, At(2024, 3, 15, 9, 30)},
        {"2024-03-15T09:30:00", true, At(2024, 3, 15, 9, 30)},
        {"20240315T093000Z", true, At(2024, 3, 15, 10, 30)},
        {"20240315T093000Z", false, At(2024, 3, 15, 9, 30)},
        // Both changes of 2024: the offset of each instant's own date.
        {"20240330T120000Z", true, At(2024, 3, 30, 13)},
        {"20240331T120000Z", true, At(2024, 3, 31, 14)},
        {"20241026T120000Z", true, At(2024, 10, 26, 14)},
        {"20241027T120000Z", true, At(2024, 10, 27, 13)},
        {"20240315T240000", true, At(2024, 3, 15)},
        {"18991229T120000", true, At(1899, 12, 29, 12)},
        {"093000", true, 9.5 / 24},
        {"P1DT12H", true, 1.5},
        {"-PT15M", true, -15 * Minute},
        {"+PT15M", true, 15 * Minute},
        {"P", true, 0},
        {"PT", true, 0},
        {"PTH", true, 0},
        {"-PD", true, 0},
        {"20240230T093000Z", true, 0},
        {"20240315T093099", true, 0},
        {"2024xx15T093000", true, 0},
        {"20240315T", true, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MSecs(ParseICalDateTime(QString::fromUtf8(c.Text), c.UTC)), MSecs(c.Expected))
            << c.Text << (c.UTC ? " (UTC)" : "");
}

TEST(ICalValuesTest, writtenDurationsReadBackAsTheSameSpan) {
    const double spans[] = {1.5, -15 * Minute, 8 + 2.0 / 24, 7, 90 * Minute + 5 / 86400.0};
    for (const double span : spans) {
        // Writing and reading back would also pass if both sides shared one mistake, so the fixed
        // text after the loop pins the written form. The last span is 1 h 30 min 5 s.
        const QString text = DurationToICal(span);
        EXPECT_EQ(MSecs(ParseICalDateTime(text, true)), MSecs(span)) << text.toStdString();
    }
    EXPECT_EQ(DurationToICal(1.5), QStringLiteral("P1DT12H"));
}

// The machine's zone differs from the line's, so a time read in the wrong
// zone or not converted at all shows.
TEST(ICalValuesTest, readsLineTimesInTheZoneTheLineNames) {
    struct TCase {
        const char* Zone;
        const char* Line;
        // Wall time in the machine's zone, the Zone of the case; 0 where the line holds no usable
        // value.
        double Expected;
    };
    // Berlin's 09:30 on 15 March is 08:30 UTC, and New York has been on summer time since 10
    // March, four hours behind, so 04:30 is expected. A Z outranks a TZID on the same line. A zone
    // name that cannot be resolved leaves the digits as local wall time, and a plain date is not
    // shifted by any zone.
    const TCase cases[] = {
        {"America/New_York", "DTSTART:20240315T093000Z", At(2024, 3, 15, 5, 30)},
        {"America/New_York", "DTSTART:20240315T093000", At(2024, 3, 15, 9, 30)},
        {"America/New_York", "DTSTART;VALUE=DATE:20240315", At(2024, 3, 15)},
        {"America/New_York", "DTSTART;value=date:20240315", At(2024, 3, 15)},
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20240315", At(2024, 3, 15)},
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20240315T093000", At(2024, 3, 15, 4, 30)},
        {"America/New_York", "DTSTART;TZID=\"Europe/Berlin\":20240315T093000", At(2024, 3, 15, 4, 30)},
        {"America/New_York", "DTSTART;tzid=Europe/Berlin;X-A=\"b;c:d\":20240315T093000", At(2024, 3, 15, 4, 30)},
        {"America/New_York", "DTSTART;VALUE=DATE-TIME;TZID=Europe/Berlin:20240315T093000", At(2024, 3, 15, 4, 30)},
        // Berlin's spring change on 31 March, its autumn change on 27 October.
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20240330T120000", At(2024, 3, 30, 7)},
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20240331T120000", At(2024, 3, 31, 6)},
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20241026T120000", At(2024, 10, 26, 6)},
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20241027T120000", At(2024, 10, 27, 7)},
        // The skipped hour reads with winter time, the doubled hour as its first (summer) pass.
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20240331T023000", At(2024, 3, 30, 21, 30)},
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20241027T023000", At(2024, 10, 26, 20, 30)},
        {"America/New_York", "DTSTART;TZID=W. Europe Standard Time:20240315T093000", At(2024, 3, 15, 4, 30)},
        {"America/New_York", "DTSTART;TZID=\"W. Europe Standard Time\":20240701T093000", At(2024, 7, 1, 3, 30)},
        {"America/New_York", "DTSTART;TZID=/example.org/2005_1/Europe/Berlin:20240315T093000", At(2024, 3, 15, 4, 30)},
        {"America/New_York", "DTSTART;TZID=Mars/Olympus_Mons:20240315T093000", At(2024, 3, 15, 9, 30)},
        {"America/New_York", "DTSTART;TZID=../../etc/passwd:20240315T093000", At(2024, 3, 15, 9, 30)},
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20240315T093000Z", At(2024, 3, 15, 5, 30)},
        {"America/New_York", "TRIGGER:-PT15M", -15 * Minute},
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20240230T093000", 0},
        {"Europe/Berlin", "DTSTART;TZID=Europe/Berlin:20240330T120000", At(2024, 3, 30, 12)},
        {"Europe/Berlin", "DTSTART;TZID=Europe/Berlin:20241027T120000", At(2024, 10, 27, 12)},
        {"Europe/Berlin", "DTSTART;TZID=\"Europe/Berlin\":20240331T120000", At(2024, 3, 31, 12)},
        {"Europe/Berlin", "DTSTART;TZID=America/New_York:20240315T093000", At(2024, 3, 15, 14, 30)},
        {"Europe/Berlin", "DTSTART;TZID=Eastern Standard Time:20241101T093000", At(2024, 11, 1, 14, 30)},
        {"Europe/Berlin", "DTSTART:20240331T120000Z", At(2024, 3, 31, 14)},
        {"Europe/Berlin", "DTSTART:20241027T120000Z", At(2024, 10, 27, 13)},
    };
    for (const TCase& c : cases) {
        // The zone has to be in force before the line is read, since the result is wall time on
        // the machine. Each pass has its own scope, so no case inherits the zone of the one
        // before.
        vexatest::TZoneScope zone(c.Zone);
        EXPECT_EQ(MSecs(GetICalTimeValue(QString::fromUtf8(c.Line))), MSecs(c.Expected)) << c.Zone << " " << c.Line;
    }
}

TEST(ICalValuesTest, readsTheValueBehindQuotedParametersAndLooksZonesUp) {
    vexatest::TZoneScope zone("Europe/Berlin");
    // The first colon lies inside the quoted parameter. A search that ignored quotes would take
    // b;c and the rest as the value.
    const QString line = QStringLiteral("DTSTART;X-NOTE=\"a:b;c\":20240315T093000Z");
    EXPECT_EQ(MSecs(GetICalDateTimeValue(line, true)), MSecs(At(2024, 3, 15, 10, 30)));
    EXPECT_EQ(MSecs(GetICalDateTimeValue(line, false)), MSecs(At(2024, 3, 15, 9, 30)));
    // Windows zone names resolve to an IANA id, and quotes around a name are dropped first.
    // Unknown and empty names give an invalid zone, which callers have to test for before
    // converting with it.
    EXPECT_EQ(ICalTimeZone(QStringLiteral("W. Europe Standard Time")).id(), QByteArray("Europe/Berlin"));
    EXPECT_EQ(ICalTimeZone(QStringLiteral("\"Europe/Berlin\"")).id(), QByteArray("Europe/Berlin"));
    EXPECT_FALSE(ICalTimeZone(QStringLiteral("No Such Zone")).isValid());
    EXPECT_FALSE(ICalTimeZone(QString()).isValid());
}

} // namespace
} // namespace values_tests
} // namespace iCal
