// Recurrence rules between RRULE (and vCalendar 1.0) text and the item
// model's record: the reader's steps, the writer's forms, round trips, and
// the occurrences other programs compute from a written rule.
#include "core/items/RepeatInfo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateUtils.h"
#include "core/formats/RepeatRuleText.h"
#include "core/formats/tests/ICalRecurrenceChecks.h"
#include "testing/OutsideJudge.h"
#include "testing/ZoneScope.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <cmath>
#include <ostream>
#include <string>

namespace repeat_rule_tests {
namespace {

TDateTime Date(int Year, int Month, int Day) {
    return TDateTime::EncodeDate(Year, Month, Day);
}

std::string Iso(TDateTime Value) {
    return Value.ToQDate().toString(Qt::ISODate).toStdString();
}

constexpr quint8 MO = 1, TU = 2, WE = 4, TH = 8, FR = 16;

// The fields the reader and the writer deal in.
struct TFields {
    TRepeatType Type;
    TRepeatEndType End;
    qint32 Count;
    double EndDate;
    int Number, Day, Mask, WeekNumber, WeekDay, Month;
    bool operator==(const TFields&) const = default;
};

// The count and the end date only where they are the end (elsewhere the
// expansion fills them in; the date lists are compared on their own).
TFields Fields(const TRepeatInfo& R) {
    return {R.RepeatType(),
            R.RepeatEndType(),
            R.RepeatEndType() == retOccurrence ? R.OccurCount() : 0,
            R.RepeatEndType() == retDate ? R.EndDate().Value() : 0,
            R.Number(),
            R.Day(),
            R.WeekMask(),
            R.WeekNumber(),
            R.WeekDay(),
            R.Month()};
}

std::ostream& operator<<(std::ostream& Out, const TFields& F) {
    return Out << "type " << int(F.Type) << " end " << int(F.End) << " count " << F.Count << " until "
               << TDateTime(F.EndDate).ToQDate().toString(Qt::ISODate).toStdString() << " number " << F.Number
               << " day " << F.Day << " mask " << F.Mask << " week " << F.WeekNumber << " weekday "
               << F.WeekDay << " month " << F.Month;
}

// A record as the item dialog makes one: start, kind, then the fields that
// differ from what the start gives, then the end.
struct TSpec {
    const char* Name;
    TDateTime Start;
    TRepeatType Type;
    int Number = 1;
    int Day = 0, Mask = 0, WeekNumber = 0, WeekDay = 0, Month = 0;
};

void Make(TRepeatInfo& R, const TSpec& S, TRepeatEndType End, int Count = 0, TDateTime EndDate = 0) {
    R.SetStartDate(S.Start);
    R.SetRepeatType(S.Type);
    R.Reset();
    R.SetNumber(quint8(S.Number));
    if (S.Day) R.SetDay(quint8(S.Day));
    if (S.Mask) R.SetWeekMask(quint8(S.Mask));
    if (S.WeekNumber) R.SetWeekNumber(quint8(S.WeekNumber));
    if (S.WeekDay) R.SetWeekDay(quint8(S.WeekDay));
    if (S.Month) R.SetMonth(quint8(S.Month));
    if (End == retOccurrence) {
        R.SetOccurCount(Count);
        R.SetRepeatEndType(retOccurrence);
    } else if (End == retDate) {
        R.SetEndDate(EndDate);
        R.SetRepeatEndType(retDate);
    } else {
        R.SetRepeatEndType(retNoEnd);
    }
}

// RepeatInfoToStr re-reads its record (a record of no item loses its
// start), so it writes a copy.
QString Written(const TRepeatInfo& R, bool AllDay, double Offset = 0) {
    TRepeatInfo copy(nullptr);
    copy.Assign(R);
    return RepeatInfoToStr(copy, Offset, AllDay);
}

class RepeatRuleTextTest : public ::testing::Test {
protected:
    void SetUp() override { TDateTime::SetClockForTesting(TDateTime::Encode(2024, 5, 10, 9, 30)); }
    void TearDown() override { TDateTime::ReleaseClockForTesting(); }
    vexatest::TZoneScope FZone{"Europe/Berlin"};
};

TEST_F(RepeatRuleTextTest, readsICalRulesStepByStep) {
    struct TCase {
        const char* Rule;
        TDateTime Start;
        TFields Expected;
    };
    const TDateTime fri = Date(2024, 3, 29); // the last Friday of March
    const TDateTime mon = Date(2024, 1, 15), wed = Date(2024, 1, 10);
    const TCase cases[] = {
        {"FREQ=WEEKLY;BYDAY=MO,TH;COUNT=10;INTERVAL=2", Date(2024, 3, 4),
         {rtWeekly, retOccurrence, 10, 0, 2, 4, MO | TH, 1, 1, 3}},
        {"FREQ=YEARLY;BYMONTH=11;BYDAY=-1FR", Date(2024, 11, 29), {rtYearly2, retNoEnd, 0, 0, 1, 29, FR, 5, 5, 11}},
        {"FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR", fri, {rtMonthly2, retNoEnd, 0, 0, 2, 29, FR, 5, 5, 3}},
        // The weekday comes from the rule, not from the start.
        {"FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR", Date(2024, 3, 5), {rtMonthly2, retNoEnd, 0, 0, 2, 5, FR, 5, 5, 3}},
        {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1", fri, {rtMonthly2, retNoEnd, 0, 0, 1, 29, FR, 5, 5, 3}},
        {"FREQ=MONTHLY;BYDAY=+2TU;COUNT=3", Date(2024, 3, 12), {rtMonthly2, retOccurrence, 3, 0, 1, 12, TU, 2, 2, 3}},
        {"FREQ=MONTHLY;BYDAY=-2TU;COUNT=3", Date(2024, 3, 12), {rtMonthly1, retOccurrence, 3, 0, 1, 12, TU, 2, 2, 3}},
        // UNTIL wins over COUNT.
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20241231T230000Z;COUNT=5", Date(2024, 12, 2),
         {rtWeekly, retDate, 0, Date(2024, 12, 31), 1, 2, MO | WE | FR, 1, 1, 12}},
        {"FREQ=DAILY;INTERVAL=0;COUNT=2", Date(2024, 3, 4), {rtDaily, retOccurrence, 2, 0, 1, 4, MO, 1, 1, 3}},
        {"FREQ=DAILY;INTERVAL=400;COUNT=2", Date(2024, 3, 4), {rtDaily, retOccurrence, 2, 0, 255, 4, MO, 1, 1, 3}},
        {"FREQ=DAILY;INTERVAL=x;COUNT=0", Date(2024, 3, 4), {rtDaily, retNoEnd, 0, 0, 1, 4, MO, 1, 1, 3}},
        {"FREQ=DAILY;UNTIL=2024", Date(2024, 3, 4), {rtDaily, retNoEnd, 0, 0, 1, 4, MO, 1, 1, 3}},
        // A DAILY rule keeps its type; the mask is kept but repeats nothing.
        {"FREQ=DAILY;BYDAY=MO,TU;COUNT=3", Date(2024, 3, 4), {rtDaily, retOccurrence, 3, 0, 1, 4, MO | TU, 1, 1, 3}},
        // Days clipped to the month's end, in the forms the writer uses and the plain 31st.
        {"FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=2", mon, {rtMonthly1, retOccurrence, 2, 0, 1, 31, MO, 3, 1, 1}},
        {"FREQ=MONTHLY;BYMONTHDAY=31;COUNT=2", mon, {rtMonthly1, retOccurrence, 2, 0, 1, 31, MO, 3, 1, 1}},
        {"FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1;COUNT=2", mon, {rtMonthly1, retOccurrence, 2, 0, 1, 30, MO, 3, 1, 1}},
        {"FREQ=MONTHLY;BYMONTHDAY=28,29;BYSETPOS=-1;COUNT=3", mon, {rtMonthly1, retOccurrence, 3, 0, 1, 29, MO, 3, 1, 1}},
        {"FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=2", wed, {rtMonthly1, retOccurrence, 2, 0, 1, 15, WE, 2, 3, 1}},
        {"FREQ=MONTHLY;BYMONTHDAY=-2;COUNT=2", wed, {rtMonthly1, retOccurrence, 2, 0, 1, 10, WE, 2, 3, 1}},
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1;COUNT=2", wed,
         {rtYearly1, retOccurrence, 2, 0, 1, 29, WE, 2, 3, 2}},
        {"FREQ=YEARLY;BYMONTH=6,7;BYMONTHDAY=15;INTERVAL=2;COUNT=2", Date(2024, 6, 15),
         {rtYearly1, retOccurrence, 2, 0, 2, 15, 32, 3, 6, 6}},
        {"RRULE:FREQ=WEEKLY;COUNT=2", Date(2024, 3, 4), {rtWeekly, retOccurrence, 2, 0, 1, 4, MO, 1, 1, 3}},
        // An end equal to what the horizon made of the series without end
        // (twenty dates up to 2043) is still the end.
        {"FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=15;COUNT=20", Date(2024, 6, 15),
         {rtYearly1, retOccurrence, 20, 0, 1, 15, 32, 3, 6, 6}},
        {"FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=15;UNTIL=20430615", Date(2024, 6, 15),
         {rtYearly1, retDate, 0, Date(2043, 6, 15), 1, 15, 32, 3, 6, 6}},
    };
    for (const TCase& c : cases) {
        TRepeatInfo r(nullptr);
        r.SetStartDate(c.Start);
        StrToRepeatInfo(QString::fromLatin1(c.Rule), r);
        EXPECT_EQ(Fields(r), c.Expected) << c.Rule;
    }
}

TEST_F(RepeatRuleTextTest, aRuleReadIntoAUsedRecordKeepsNothingOfTheOldOne) {
    TRepeatInfo r(nullptr);
    Make(r, {"every third 20th", Date(2024, 1, 15), rtMonthly1, 3, 20}, retOccurrence, 4);
    StrToRepeatInfo(QStringLiteral("FREQ=MONTHLY;COUNT=2"), r);
    EXPECT_EQ(Fields(r), (TFields{rtMonthly1, retOccurrence, 2, 0, 1, 15, MO, 3, 1, 1}));
}

TEST_F(RepeatRuleTextTest, leavesTheRecordAsItIsForEmptyOrUnsupportedRules) {
    const char* const rules[] = {"", "  ", "FREQ=HOURLY;INTERVAL=3", "FREQ=daily;COUNT=2", "FREQ=SECONDLY",
                                 "X1 #0", "D", "FREQ"};
    for (const char* rule : rules) {
        TRepeatInfo r(nullptr);
        Make(r, {"weekly", Date(2024, 3, 4), rtWeekly, 2, 0, MO | FR}, retOccurrence, 6);
        const TFields before = Fields(r);
        StrToRepeatInfo(QString::fromLatin1(rule), r);
        EXPECT_EQ(Fields(r), before) << rule;
    }
}

// The question a caller asks before reading (a rule the reader would leave
// as it is must not count as read) gets the reader's own answer.
TEST_F(RepeatRuleTextTest, aRuleIsReadableExactlyWhenTheReaderTakesIt) {
    const struct {
        const char* Rule;
        bool Readable;
    } cases[] = {
        {"FREQ=DAILY;COUNT=2", true},       {"RRULE:FREQ=MONTHLY;BYDAY=2TU", true},
        {"INTERVAL=2;FREQ=YEARLY", true},   {"FREQ=HOURLY;INTERVAL=3", false},
        {"FREQ=daily;COUNT=2", false},      {"FREQ=SECONDLY", false},
        {"FREQ", false},                    {"", false},
        {"  ", false},                      {"W2 MO WE #4", true},
    };
    for (const auto& c : cases) {
        const QString rule = QString::fromLatin1(c.Rule);
        EXPECT_EQ(RepeatRuleReadable(rule), c.Readable) << c.Rule;
        // The reader changes a record exactly for the readable ones.
        TRepeatInfo r(nullptr);
        Make(r, {"daily", Date(2024, 3, 5), rtDaily, 5}, retNoEnd);
        const TFields before = Fields(r);
        StrToRepeatInfo(rule, r);
        EXPECT_EQ(!(Fields(r) == before), c.Readable) << c.Rule;
    }
    // A part by its name in any case, the first of that name.
    const QString rule = QStringLiteral("RRULE:FREQ=MONTHLY; bymonthday = 31 ;COUNT=3;COUNT=4");
    EXPECT_EQ(RepeatRulePart(rule, "BYMONTHDAY"), QStringLiteral("31"));
    EXPECT_EQ(RepeatRulePart(rule, "count"), QStringLiteral("3"));
    EXPECT_EQ(RepeatRulePart(rule, "FREQ"), QStringLiteral("MONTHLY"));
    EXPECT_EQ(RepeatRulePart(rule, "UNTIL"), QString());
}

TEST_F(RepeatRuleTextTest, readsVCalendarRules) {
    struct TCase {
        const char* Rule;
        TFields Expected;
    };
    // Read into a record that ends after 10 dates, on Tuesday 5 March 2024.
    const TCase cases[] = {
        {"D2 #0", {rtDaily, retNoEnd, 0, 0, 2, 5, TU, 1, 2, 3}},
        // The last token is the end: TU is no end, so only Monday is a day.
        {"W1 MO TU", {rtWeekly, retOccurrence, 10, 0, 1, 5, MO, 1, 2, 3}},
        {"W2 MO WE #4", {rtWeekly, retOccurrence, 4, 0, 2, 5, MO | WE, 1, 2, 3}},
        {"MD1 1- #0", {rtMonthly1, retNoEnd, 0, 0, 1, 31, TU, 1, 2, 3}},
        {"MD1 LD #2", {rtMonthly1, retOccurrence, 2, 0, 1, 31, TU, 1, 2, 3}},
        {"MD2 2- #2", {rtMonthly1, retOccurrence, 2, 0, 2, 30, TU, 1, 2, 3}},
        {"MD1 7 20240601", {rtMonthly1, retDate, 0, Date(2024, 6, 1), 1, 7, TU, 1, 2, 3}},
        {"MP1 2+ TU", {rtMonthly2, retOccurrence, 10, 0, 1, 5, TU, 2, 2, 3}},
        {"MP1 1- FR 20240601T000000Z", {rtMonthly2, retDate, 0, Date(2024, 6, 1), 1, 5, FR, 5, 5, 3}},
        {"YM1 6 #5", {rtYearly1, retOccurrence, 5, 0, 1, 5, TU, 1, 2, 6}},
        {"YD1 60 #1", {rtYearly1, retOccurrence, 1, 0, 1, 29, TU, 1, 2, 2}},
        {"D1 #-3", {rtDaily, retOccurrence, 10, 0, 1, 5, TU, 1, 2, 3}},
    };
    for (const TCase& c : cases) {
        TRepeatInfo r(nullptr);
        Make(r, {"start", Date(2024, 3, 5), rtDaily}, retOccurrence, 10);
        StrToRepeatInfo(QString::fromLatin1(c.Rule), r);
        EXPECT_EQ(Fields(r), c.Expected) << c.Rule;
    }
}

TEST_F(RepeatRuleTextTest, vCalendarRulesWithoutTheirTokensRaiseAndChangeNothing) {
    const char* const rules[] = {"MD1", "MP1 2+", "YM1", "YD1", "YM1 June #5", "YD1 x #0", "YM1 #5"};
    for (const char* rule : rules) {
        TRepeatInfo r(nullptr);
        Make(r, {"weekly", Date(2024, 3, 4), rtWeekly, 2, 0, MO | FR}, retOccurrence, 6);
        const TFields before = Fields(r);
        EXPECT_THROW(StrToRepeatInfo(QString::fromLatin1(rule), r), EConvertError) << rule;
        EXPECT_EQ(Fields(r), before) << rule;
    }
}

// Rules from files and servers: whatever they hold, the reader raises at
// most its conversion error and leaves every field in its range.
TEST_F(RepeatRuleTextTest, oddRulesRaiseNothingButConversionErrorsAndKeepFieldsInRange) {
    const QString rules[] = {
        QStringLiteral("FREQ=MONTHLY;BYDAY="), QStringLiteral("FREQ=WEEKLY;BYDAY=,,,;INTERVAL=-4"),
        QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=99999999999;BYSETPOS=-1"), QStringLiteral("FREQ=YEARLY;BYMONTH=13;BYMONTHDAY=0"),
        QStringLiteral("FREQ=MONTHLY;BYDAY=1-1"), QStringLiteral("FREQ=MONTHLY;BYDAY=0MO"), QStringLiteral("FREQ=MONTHLY;BYDAY=9FR"),
        QStringLiteral("FREQ=YEARLY;UNTIL=99999999;COUNT=99999999999"), QStringLiteral("FREQ=WEEKLY;UNTIL=00010101"),
        QStringLiteral("FREQ=DAILY;;;=;COUNT"), QStringLiteral("FREQ=MONTHLY;BYSETPOS=-1;BYMONTHDAY=-1,-2,x"),
        QStringLiteral("W"), QStringLiteral("MP1 9- XX #x"), QStringLiteral("YD1 -5 #0"), QStringLiteral("YD1 999 #0"),
        QStringLiteral("MD1 999- #0"), QStringLiteral("MD1 -40 #0"), QStringLiteral("YM1 13 #0"), QStringLiteral("YM1 99999999999 #0"),
        QStringLiteral("W999 MO MO MO 2024"), QStringLiteral("D0 #0"), QString(QChar(0)) + QStringLiteral("FREQ=DAILY\x01"),
        QStringLiteral("FREQ=") + QString(100000, u'Y'), QStringLiteral("W1 ") + QStringLiteral("MO ").repeated(5000),
    };
    for (const QString& rule : rules) {
        TRepeatInfo r(nullptr);
        Make(r, {"start", Date(2024, 3, 5), rtDaily}, retOccurrence, 10);
        try {
            StrToRepeatInfo(rule, r);
        } catch (const EConvertError&) {
        }
        const std::string name = rule.left(40).toStdString();
        EXPECT_GE(r.Number(), 1) << name;
        EXPECT_TRUE(r.Day() >= 1 && r.Day() <= 31) << name;
        EXPECT_TRUE(r.WeekNumber() >= 1 && r.WeekNumber() <= 5) << name;
        EXPECT_TRUE(r.WeekDay() >= 1 && r.WeekDay() <= 7) << name;
        EXPECT_TRUE(r.Month() >= 1 && r.Month() <= 12) << name;
        EXPECT_LE(r.WeekMask(), 127) << name;
        EXPECT_LE(r.DateCount(), TRepeatInfo::MaxDates) << name;
    }
}

TEST_F(RepeatRuleTextTest, anAllDaySeriesEndsOnItsLastDayInEveryZone) {
    const char* const untils[] = {"20240331", "20240331T000000", "20240331T235959", "20240331T235959Z",
                                  "20240331T000000Z", "20240331T220000Z"};
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        vexatest::TZoneScope scope(zone);
        for (const char* until : untils) {
            TRepeatInfo r(nullptr);
            r.SetStartDate(Date(2024, 3, 25));
            StrToRepeatInfo(QStringLiteral("FREQ=DAILY;UNTIL=%1").arg(QLatin1String(until)), r);
            EXPECT_EQ(r.RepeatEndType(), retDate) << zone << " " << until;
            EXPECT_EQ(r.EndDate().Value(), Date(2024, 3, 31).Value()) << zone << " " << until;
            ASSERT_EQ(r.DateCount(), 7) << zone << " " << until;
            EXPECT_EQ(r.Dates().back().Value(), Date(2024, 3, 31).Value()) << zone << " " << until;
            // Written back for the all-day start as the same DATE.
            EXPECT_EQ(Written(r, true), QStringLiteral("FREQ=DAILY;UNTIL=20240331;INTERVAL=1")) << zone;
        }
    }
}

TEST_F(RepeatRuleTextTest, writesEachKindInTheFormOtherProgramsRepeatTheSame) {
    struct TCase {
        TSpec Spec;
        TRepeatEndType End;
        int Count;
        TDateTime EndDate;
        bool AllDay;
        const char* Expected;
    };
    const TCase cases[] = {
        {{"fortnightly", Date(2024, 3, 4), rtWeekly, 2, 0, MO | TH}, retOccurrence, 10, 0, false,
         "FREQ=WEEKLY;BYDAY=MO,TH;COUNT=10;INTERVAL=2"},
        {{"last Friday of November", Date(2024, 11, 29), rtYearly2, 1, 0, 0, 5, 5, 11}, retNoEnd, 0, 0, false,
         "FREQ=YEARLY;BYMONTH=11;BYDAY=-1FR"},
        {{"last Friday", Date(2024, 3, 29), rtMonthly2, 2, 0, 0, 5, 5}, retNoEnd, 0, 0, false,
         "FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR"},
        {{"second Tuesday", Date(2024, 5, 14), rtMonthly2}, retOccurrence, 4, 0, false,
         "FREQ=MONTHLY;COUNT=4;INTERVAL=1;BYDAY=2TU"},
        {{"15th", Date(2024, 1, 15), rtMonthly1}, retOccurrence, 3, 0, false,
         "FREQ=MONTHLY;COUNT=3;INTERVAL=1;BYMONTHDAY=15"},
        {{"28th", Date(2024, 1, 28), rtMonthly1}, retNoEnd, 0, 0, false, "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=28"},
        {{"29th", Date(2024, 1, 29), rtMonthly1}, retNoEnd, 0, 0, false,
         "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=28,29;BYSETPOS=-1"},
        {{"30th", Date(2024, 1, 30), rtMonthly1}, retNoEnd, 0, 0, false,
         "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=28,29,30;BYSETPOS=-1"},
        {{"31st", Date(2024, 1, 31), rtMonthly1, 3}, retNoEnd, 0, 0, false, "FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=-1"},
        {{"29 February", Date(2024, 2, 29), rtYearly1}, retNoEnd, 0, 0, true,
         "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1"},
        {{"31 April", Date(2024, 4, 30), rtYearly1, 1, 31}, retNoEnd, 0, 0, true, "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=-1"},
        {{"every other 15 June", Date(2024, 6, 15), rtYearly1, 2}, retOccurrence, 3, 0, true,
         "FREQ=YEARLY;BYMONTH=6;COUNT=3;INTERVAL=2;BYMONTHDAY=15"},
        {{"work days", Date(2024, 5, 6), rtWorkDays}, retDate, 0, Date(2024, 5, 31), true,
         "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20240531"},
        {{"every third day", Date(2024, 5, 6), rtDaily, 3}, retDate, 0, Date(2024, 5, 31), false,
         "FREQ=DAILY;UNTIL=20240531T235959Z;INTERVAL=3"},
        {{"no dates", Date(2024, 5, 10), rtWeekly}, retOccurrence, 0, 0, false, "FREQ=WEEKLY;BYDAY=FR;COUNT=0;INTERVAL=1"},
    };
    for (const TCase& c : cases) {
        TRepeatInfo r(nullptr);
        Make(r, c.Spec, c.End, c.Count, c.EndDate);
        EXPECT_EQ(Written(r, c.AllDay), QString::fromLatin1(c.Expected)) << c.Spec.Name;
    }
    // Work days are the days of the settings.
    const int workDays = Settings::Tasks::WorkDays.Get();
    Settings::Tasks::WorkDays.Set(MO | TU | WE | TH | 64);
    TRepeatInfo r(nullptr);
    Make(r, {"work days", Date(2024, 5, 6), rtWorkDays}, retOccurrence, 5);
    EXPECT_EQ(Written(r, true), QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,SU;COUNT=5"));
    Settings::Tasks::WorkDays.Set(workDays);
}

// Records of every kind, on their pattern's first date.
const TSpec EveryKind[] = {
    {"daily", Date(2024, 1, 31), rtDaily},
    {"every third day", Date(2024, 1, 31), rtDaily, 3},
    {"weekly", Date(2024, 2, 2), rtWeekly},
    {"fortnightly Mon, Wed, Fri", Date(2024, 3, 4), rtWeekly, 2, 0, MO | WE | FR},
    {"every third week Tue, Sun", Date(2024, 3, 5), rtWeekly, 3, 0, TU | 64},
    {"monthly 15th", Date(2024, 1, 15), rtMonthly1},
    {"monthly 29th", Date(2024, 1, 29), rtMonthly1},
    {"monthly 30th", Date(2024, 1, 30), rtMonthly1},
    {"every other 31st", Date(2024, 1, 31), rtMonthly1, 2},
    {"monthly first Tuesday", Date(2024, 3, 5), rtMonthly2},
    {"monthly fourth Sunday", Date(2024, 3, 24), rtMonthly2, 1, 0, 0, 4, 7},
    {"every third last Friday", Date(2024, 3, 29), rtMonthly2, 3, 0, 0, 5, 5},
    {"yearly 15 June", Date(2024, 6, 15), rtYearly1},
    {"yearly 29 February", Date(2024, 2, 29), rtYearly1},
    {"every other 31 December", Date(2024, 12, 31), rtYearly1, 2},
    {"yearly second Monday of September", Date(2024, 9, 9), rtYearly2, 1, 0, 0, 2, 1, 9},
    {"yearly last Friday of November", Date(2024, 11, 29), rtYearly2, 1, 0, 0, 5, 5, 11},
    {"work days", Date(2024, 3, 4), rtWorkDays},
};

struct TEnd {
    TRepeatEndType Type;
    int Count;
    double Days; // the end date, days after the start
};
const TEnd EveryEnd[] = {{retOccurrence, 7, 0}, {retDate, 0, 400}, {retNoEnd, 0, 0}};

TEST_F(RepeatRuleTextTest, everyKindWithEveryEndReadsBackAsTheSameRecord) {
    for (const TSpec& spec : EveryKind) {
        for (const TEnd& end : EveryEnd) {
            TRepeatInfo r(nullptr);
            Make(r, spec, end.Type, end.Count, TDateTime(spec.Start.Value() + end.Days));
            ASSERT_EQ(r.GetDate(0).Value(), spec.Start.Value()) << spec.Name;
            for (const bool allDay : {true, false}) {
                const QString text = Written(r, allDay);
                TRepeatInfo back(nullptr);
                back.SetStartDate(spec.Start);
                StrToRepeatInfo(text, back);
                TFields expected = Fields(r);
                // Work days are written as the weekly days they stand for.
                if (spec.Type == rtWorkDays) {
                    expected.Type = rtWeekly;
                    expected.Mask = Settings::Tasks::WorkDays.Get() & 0x7F;
                }
                EXPECT_EQ(Fields(back), expected) << spec.Name << ": " << text.toStdString();
                EXPECT_EQ(back.Dates(), r.Dates()) << spec.Name << ": " << text.toStdString();
                if (spec.Type != rtWorkDays) {
                    EXPECT_EQ(Written(back, allDay), text) << spec.Name;
                }
            }
        }
    }
}

// What other programs make of a written rule (the RFC's expansion of it
// from the series' start) is what the program makes: the same days for two
// years, all-day and at times of day, in a zone east and one west of UTC.
TEST_F(RepeatRuleTextTest, writtenRulesGiveOtherProgramsTheProgramsOwnDates) {
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        vexatest::TZoneScope scope(zone);
        for (const TSpec& spec : EveryKind) {
            for (const TEnd& end : EveryEnd) {
                TRepeatInfo r(nullptr);
                Make(r, spec, end.Type, end.Count, TDateTime(spec.Start.Value() + end.Days));
                const QDate last = spec.Start.ToQDate().addMonths(24);
                std::vector<std::string> own;
                for (const TDateTime d : r.Dates())
                    if (d.ToQDate() <= last) own.push_back(Iso(d));
                for (const double time : {0.0, 9.5 / 24, 18.0 / 24}) {
                    const QString text = Written(r, time == 0);
                    const vexatest::TICalOccurrences theirs =
                        vexatest::ExpandICalRule(text, TDateTime(spec.Start.Value() + time), TDateTime::FromQDate(last));
                    EXPECT_TRUE(theirs.Errors.isEmpty()) << text.toStdString() << ": "
                                                         << theirs.Errors.join(u'\n').toStdString();
                    std::vector<std::string> days;
                    for (const TDateTime t : theirs.Starts) {
                        days.push_back(Iso(t));
                        EXPECT_EQ(std::llround((t.Value() - std::floor(t.Value())) * 1440), std::llround(time * 1440));
                    }
                    EXPECT_EQ(days, own) << zone << " " << spec.Name << " at " << time * 24 << ": " << text.toStdString();
                }
            }
        }
    }
}

// The same question put to a recurrence engine we did not write
// (python-dateutil): from the series' start in the machine's zone (a DATE
// start floating, a timed one in the zone, so a UTC UNTIL is an instant),
// every written rule gives the program's own days for two years.
const char* const RepeatRuleJudgeScript = R"PY(
import datetime, json, sys
from dateutil import rrule, tz
out = []
for c in json.load(sys.stdin):
    start = datetime.datetime.strptime(c["start"], "%Y%m%dT%H%M%S")
    if not c["allDay"]:
        zone = tz.gettz(c["zone"])
        if zone is None:
            sys.exit("unknown zone " + c["zone"])
        start = start.replace(tzinfo=zone)
    last = datetime.date.fromisoformat(c["last"])
    days = []
    for d in rrule.rrulestr(c["rule"], dtstart=start):
        if d.date() > last:
            break
        days.append(d.date().isoformat())
    out.append(days)
json.dump(out, sys.stdout)
)PY";

TEST_F(RepeatRuleTextTest, anOutsideRecurrenceEngineExpandsWrittenRulesToTheProgramsOwnDates) {
    QJsonArray cases;
    std::vector<std::vector<std::string>> own;
    std::vector<std::string> what;
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        vexatest::TZoneScope scope(zone);
        for (const TSpec& spec : EveryKind) {
            for (const TEnd& end : EveryEnd) {
                TRepeatInfo r(nullptr);
                Make(r, spec, end.Type, end.Count, TDateTime(spec.Start.Value() + end.Days));
                const QDate last = spec.Start.ToQDate().addMonths(24);
                std::vector<std::string> days;
                for (const TDateTime d : r.Dates())
                    if (d.ToQDate() <= last) days.push_back(Iso(d));
                for (const int minutes : {0, 9 * 60 + 30, 18 * 60}) {
                    const QString text = Written(r, minutes == 0);
                    const QDateTime start(spec.Start.ToQDate(), QTime(minutes / 60, minutes % 60));
                    cases.append(QJsonObject{{QStringLiteral("rule"), text},
                                             {QStringLiteral("zone"), QString::fromLatin1(zone)},
                                             {QStringLiteral("start"), start.toString(QStringLiteral("yyyyMMdd'T'HHmmss"))},
                                             {QStringLiteral("allDay"), minutes == 0},
                                             {QStringLiteral("last"), last.toString(Qt::ISODate)}});
                    own.push_back(days);
                    what.push_back(std::string(zone) + " " + spec.Name + " at minute " + std::to_string(minutes) +
                                   ": " + text.toStdString());
                }
            }
        }
    }
    const vexatest::TJudgeResult judged =
        vexatest::RunPythonJudge(QString::fromUtf8(RepeatRuleJudgeScript), {}, QJsonDocument(cases).toJson());
    ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
    const QJsonArray theirs = QJsonDocument::fromJson(judged.Out).array();
    ASSERT_EQ(qsizetype(theirs.size()), qsizetype(own.size()));
    for (size_t i = 0; i < own.size(); ++i) {
        std::vector<std::string> days;
        for (const QJsonValue& d : theirs[qsizetype(i)].toArray()) days.push_back(d.toString().toStdString());
        EXPECT_EQ(days, own[i]) << what[i];
    }
}

// A timed series' UNTIL is the local end of the last day labelled as UTC;
// a caller that passes minus the local offset gets the real instant, which
// keeps a late occurrence on the last day west of UTC.
TEST_F(RepeatRuleTextTest, anUntilMovedByTheLocalOffsetKeepsTheLastLateOccurrence) {
    vexatest::TZoneScope scope("America/New_York");
    TRepeatInfo r(nullptr);
    Make(r, {"daily", Date(2024, 3, 1), rtDaily}, retDate, 0, Date(2024, 3, 20));
    const TDateTime start = TDateTime::Encode(2024, 3, 1, 22, 0);
    const double offset = -LocalTimeBias(TDateTime::Encode(2024, 3, 20, 23, 59, 59)) / 1440.0;
    const QString text = Written(r, false, offset);
    EXPECT_EQ(text, QStringLiteral("FREQ=DAILY;UNTIL=20240321T035959Z;INTERVAL=1"));
    const vexatest::TICalOccurrences theirs = vexatest::ExpandICalRule(text, start, Date(2024, 12, 31));
    ASSERT_TRUE(theirs.Errors.isEmpty());
    ASSERT_EQ(theirs.Starts.size(), r.Dates().size());
    EXPECT_EQ(theirs.Starts.back().Value(), TDateTime::Encode(2024, 3, 20, 22, 0).Value());
}

// A timed series' UTC UNTIL is an instant: the series ends on the day that
// instant falls on here, on both sides of UTC, as an outside engine expands
// it; the forms older calendars of this program and whole-day writers use
// (23:59:59Z, 00:00:00Z) keep their digits' day, and what the shared writer
// gives reads back as the same last day in every zone.
TEST_F(RepeatRuleTextTest, aTimedSeriesEndsOnTheDayItsUtcUntilFallsOnHere) {
    struct TCase {
        const char* Zone;
        const char* Until;
        int Hour; // the series' local start time
        QDate Last;
        bool Instant = true; // the UNTIL is the true instant RFC 5545 means
    };
    const TCase cases[] = {
        // The last occurrence's start as other programs write it.
        {"America/Los_Angeles", "20240321T010000Z", 18, {2024, 3, 20}},
        {"Asia/Tokyo", "20240319T230000Z", 8, {2024, 3, 20}},
        {"Europe/Berlin", "20240320T170000Z", 18, {2024, 3, 20}},
        // The end of the last local day as this program and Google write it.
        {"America/Los_Angeles", "20240321T065959Z", 18, {2024, 3, 20}},
        {"Asia/Tokyo", "20240320T145959Z", 8, {2024, 3, 20}},
        // Older calendars of this program, and whole-day writers.
        {"Asia/Tokyo", "20240320T235959Z", 8, {2024, 3, 20}, false},
        {"America/Los_Angeles", "20240320T000000Z", 9, {2024, 3, 20}, false},
    };
    for (const TCase& c : cases) {
        vexatest::TZoneScope scope(c.Zone);
        const std::string what = std::string(c.Zone) + " " + c.Until;
        TRepeatInfo r(nullptr);
        r.SetStartDate(Date(2024, 3, 1));
        StrToRepeatInfo(QStringLiteral("FREQ=DAILY;UNTIL=%1").arg(QLatin1String(c.Until)), r, true);
        ASSERT_EQ(r.RepeatEndType(), retDate) << what;
        EXPECT_EQ(r.EndDate().ToQDate(), c.Last) << what;
        // Without Timed the digits decide, as before.
        TRepeatInfo digits(nullptr);
        digits.SetStartDate(Date(2024, 3, 1));
        StrToRepeatInfo(QStringLiteral("FREQ=DAILY;UNTIL=%1").arg(QLatin1String(c.Until)), digits);
        EXPECT_EQ(digits.EndDate().ToQDate(), QDate::fromString(QString::fromLatin1(c.Until).left(8), QStringLiteral("yyyyMMdd")))
            << what;
        // The RFC's expansion ends on the same day where the UNTIL is a true instant.
        if (c.Instant) {
            const TDateTime start = TDateTime::Encode(2024, 3, 1, quint16(c.Hour), 0);
            const vexatest::TICalOccurrences theirs = vexatest::ExpandICalRule(
                QStringLiteral("FREQ=DAILY;UNTIL=%1").arg(QLatin1String(c.Until)), start, Date(2024, 12, 31));
            ASSERT_TRUE(theirs.Errors.isEmpty()) << what;
            ASSERT_FALSE(theirs.Starts.empty()) << what;
            EXPECT_EQ(theirs.Starts.back().ToQDate(), c.Last) << what;
        }
        // The shared writer's rule reads back as the same last day.
        TRepeatInfo back(nullptr);
        back.SetStartDate(Date(2024, 3, 1));
        StrToRepeatInfo(RepeatRuleOfSeries(r, false, false), back, true);
        EXPECT_EQ(back.EndDate().ToQDate(), c.Last) << what << " " << RepeatRuleOfSeries(r, false, false).toStdString();
    }
}

// The expander itself: known answers of RFC 5545's examples and the
// rules it refuses, so a comparison with it means something.
TEST(ICalRecurrenceChecksTest, expandsTheRfcsExamplesAndRefusesWhatItDoesNotKnow) {
    vexatest::TZoneScope scope("America/New_York");
    struct TCase {
        const char* Rule;
        TDateTime Start;
        std::vector<QDate> Expected;
    };
    const TDateTime sep2 = TDateTime::Encode(1997, 9, 2, 9, 0);
    const TCase cases[] = {
        {"FREQ=DAILY;COUNT=3", sep2, {{1997, 9, 2}, {1997, 9, 3}, {1997, 9, 4}}},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;COUNT=4", sep2, {{1997, 9, 2}, {1997, 9, 4}, {1997, 9, 16}, {1997, 9, 18}}},
        {"FREQ=MONTHLY;BYDAY=-2MO;COUNT=3", TDateTime::Encode(1997, 9, 22, 9, 0),
         {{1997, 9, 22}, {1997, 10, 20}, {1997, 11, 17}}},
        {"FREQ=MONTHLY;BYMONTHDAY=-3;COUNT=3", TDateTime::Encode(1997, 9, 28, 9, 0),
         {{1997, 9, 28}, {1997, 10, 29}, {1997, 11, 28}}},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2;COUNT=3", TDateTime::Encode(1997, 9, 29, 9, 0),
         {{1997, 9, 29}, {1997, 10, 30}, {1997, 11, 27}}},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=TH;COUNT=3", TDateTime::Encode(1997, 3, 13, 9, 0),
         {{1997, 3, 13}, {1997, 3, 20}, {1997, 3, 27}}},
        // A 31st the month does not have gives no date.
        {"FREQ=MONTHLY;COUNT=3", TDateTime::Encode(2024, 1, 31, 9, 0), {{2024, 1, 31}, {2024, 3, 31}, {2024, 5, 31}}},
        {"FREQ=DAILY;UNTIL=19970904T130000Z", sep2, {{1997, 9, 2}, {1997, 9, 3}, {1997, 9, 4}}},
        {"FREQ=DAILY;UNTIL=19970904T125959Z", sep2, {{1997, 9, 2}, {1997, 9, 3}}},
    };
    for (const TCase& c : cases) {
        const vexatest::TICalOccurrences got = vexatest::ExpandICalRule(QString::fromLatin1(c.Rule), c.Start, TDateTime(c.Start.Value() + 500));
        EXPECT_TRUE(got.Errors.isEmpty()) << c.Rule;
        std::vector<std::string> days, expected;
        for (const TDateTime t : got.Starts) days.push_back(Iso(t));
        for (const QDate& d : c.Expected) expected.push_back(d.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(days, expected) << c.Rule;
    }
    const char* const refused[] = {"FREQ=HOURLY", "FREQ=DAILY;BYHOUR=9", "FREQ=WEEKLY;BYMONTHDAY=1",
                                   "FREQ=DAILY;BYDAY=1MO", "FREQ=DAILY;COUNT=2;UNTIL=20240101", "FREQ=MONTHLY;BYMONTHDAY=32",
                                   "FREQ=DAILY;BYSETPOS=1", "INTERVAL=2", "FREQ=DAILY;INTERVAL=0"};
    for (const char* rule : refused)
        EXPECT_FALSE(vexatest::ExpandICalRule(QString::fromLatin1(rule), sep2, Date(1998, 1, 1)).Errors.isEmpty()) << rule;
}

// A rule read into an event's record and stored is written back as the same text.
class RepeatRuleTextDBTest : public vexatest::TaskDBTest {};

TEST_F(RepeatRuleTextDBTest, aStoredRuleIsWrittenBackAsTheTextItWasReadFrom) {
    const char* const rules[] = {"FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR", "FREQ=WEEKLY;BYDAY=MO,TH;COUNT=10;INTERVAL=2",
                                 "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=-1"};
    auto events = Events();
    for (const char* rule : rules) {
        TTask* task = NewEvent(*events, QString::fromLatin1(rule), Date(2024, 5, 31));
        task->Store(false);
        TTaskRepeatInfo& info = task->RepeatInfo();
        info.SetStartDate(Date(2024, 5, 31));
        StrToRepeatInfo(QString::fromLatin1(rule), info);
        info.Store(false);
        task->Store(false);
        EXPECT_EQ(RepeatInfoToStr(info, 0), QString::fromLatin1(rule));
    }
}

} // namespace
} // namespace repeat_rule_tests
