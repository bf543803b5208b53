// The recurrence rule without a database: its expansion (with today and
// the work-day set fixed), the setters, the description, the stream record,
// and the range search against the expansion over many random rules.
#include "core/items/MemoryStream.h"
#include "core/items/RepeatInfo.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace repeatinfotests {

// Expands recurrence rules in memory, with no item behind them, and compares the dates with lists
// worked out by hand, with a day-by-day walk and with slices of the rule's own expansion. Today
// and the work-day setting are process-wide inputs of each expansion, so the fixture fixes them
// before a rule is built and puts them back afterwards. A rule gets its start and type first, then
// its pattern, then its end. Stream records bring in values the setters might not let through.
// Random cases run from fixed seeds.
TDateTime RepeatTestDay(const char* iso) {
    return TDateTime::FromQDate(QDate::fromString(QString::fromLatin1(iso), Qt::ISODate));
}

// Dates are compared as text by day, so a time of day in the result would not show. Tests that
// care about times compare the values themselves.
QStringList RepeatTestIso(const std::vector<TDateTime>& dates) {
    QStringList out;
    for (const TDateTime d : dates) out << d.ToQDate().toString(Qt::ISODate);
    return out;
}

// The literals are compared as text, so they need the padded ISO form: 2026-06-03, not 2026-6-3.
QStringList RepeatTestIso(std::initializer_list<const char*> dates) {
    QStringList out;
    for (const char* d : dates) out << QString::fromLatin1(d);
    return out;
}

// One bit for each weekday, 1 shifted left by Qt's day number less one, Monday being day 1. Monday
// and Wednesday together are 5, and Sunday is 64.
constexpr quint8 Mo = 1, Tu = 2, We = 4, Th = 8, Fr = 16, Sa = 32, Su = 64;

class RepeatInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rules without an end stop 240 months after today, here on 2046-06-15. The dates expected
        // in the tests rest on this day.
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 6, 15, 9, 30));
        Settings::Tasks::WorkDays = Mo | Tu | We | Th | Fr;
    }
    void TearDown() override {
        // The clock and the setting are global. Left as they are, they would change the expansions
        // in later tests.
        TDateTime::ReleaseClockForTesting();
        Settings::Tasks::WorkDays.Reset();
    }

    // A rule from its start and type, the pattern fields as Reset makes them.
    static void Start(TRepeatInfo& rule, const char* start, TRepeatType type) {
        // The order matters: a new type fills number, weekday mask, day, week and month from the
        // start. With the type first, they would come from an older start. For the same reason the
        // pattern setters must be called after this helper, or their values would be lost.
        rule.SetStartDate(RepeatTestDay(start));
        rule.SetRepeatType(type);
    }
};

// --- edge cases of the pattern -----------------------------------------------------------------

TEST_F(RepeatInfoTest, weeklyEverySecondWeekOnMondayAndWednesday) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-01", rtWeekly); // a Monday
    rule.SetNumber(2);
    rule.SetWeekMask(Mo | We);
    rule.SetOccurCount(5);
    // Weeks run from Monday to Sunday and every second one counts: those of 1, 15 and 29 June. The
    // fifth date is the Monday of the third week, and it becomes the end date.
    EXPECT_EQ(RepeatTestIso(rule.Dates()),
              RepeatTestIso({"2026-06-01", "2026-06-03", "2026-06-15", "2026-06-17", "2026-06-29"}));
    EXPECT_EQ(rule.EndDate(), RepeatTestDay("2026-06-29"));
}

TEST_F(RepeatInfoTest, monthlyOnThe31stClipsToTheMonthAndReturnsTo31) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-01-31", rtMonthly1);
    EXPECT_EQ(rule.Day(), 31);
    rule.SetOccurCount(5);
    // The rule keeps day 31 and each month is clipped on its own. Adding a month to the previous
    // date instead would leave March at the 28th.
    EXPECT_EQ(RepeatTestIso(rule.Dates()),
              RepeatTestIso({"2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30", "2026-05-31"}));
}

TEST_F(RepeatInfoTest, monthlyOnThe10thFromThe20thStartsNumberMonthsLater) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-01-20", rtMonthly1);
    rule.SetDay(10);
    rule.SetNumber(3);
    rule.SetOccurCount(3);
    // 10 January lies before the start of 20 January, so January's date is skipped. The next
    // period is three months on, April, not February.
    EXPECT_EQ(RepeatTestIso(rule.Dates()), RepeatTestIso({"2026-04-10", "2026-07-10", "2026-10-10"}));
}

TEST_F(RepeatInfoTest, yearlyOn29FebruaryFallsOn28FebruaryInCommonYears) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2024-02-29", rtYearly1);
    EXPECT_EQ(rule.Month(), 2);
    EXPECT_EQ(rule.Day(), 29);
    rule.SetOccurCount(6);
    // Day 29 stays in the rule, so the leap year 2028 gets its 29 February back after three years
    // on the 28th.
    EXPECT_EQ(RepeatTestIso(rule.Dates()), RepeatTestIso({"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28",
                                                          "2028-02-29", "2029-02-28"}));
}

TEST_F(RepeatInfoTest, theFifthWeekdayIsTheLastWhereAMonthHasOnlyFour) {
    // Mondays of June 2026: 1, 8, 15, 22, 29; of July: 6, 13, 20, 27.
    EXPECT_EQ(TRepeatInfo::NthWeekDayOfMonth(2026, 6, 5, 1), RepeatTestDay("2026-06-29"));
    // The arguments are year, month, week and weekday, 1 for Monday to 7 for Sunday. July has no
    // fifth Monday, so week 5 gives the fourth, the 27th.
    EXPECT_EQ(TRepeatInfo::NthWeekDayOfMonth(2026, 7, 5, 1), RepeatTestDay("2026-07-27"));
    EXPECT_EQ(TRepeatInfo::NthWeekDayOfMonth(2026, 7, 1, 1), RepeatTestDay("2026-07-06"));
    // February 2026 starts on a Sunday.
    EXPECT_EQ(TRepeatInfo::NthWeekDayOfMonth(2026, 2, 1, 7), RepeatTestDay("2026-02-01"));
    EXPECT_EQ(TRepeatInfo::NthWeekDayOfMonth(2026, 2, 5, 7), RepeatTestDay("2026-02-22"));
    // Called directly, the function raises an error for month 13. A rule that holds such a month
    // must still expand without one, as the tests of bad input check.
    EXPECT_THROW(TRepeatInfo::NthWeekDayOfMonth(2026, 13, 1, 1), EConvertError);

    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-29", rtMonthly2);
    // The week comes from the start's day: the 29th is the fifth Monday of June. July falls back
    // to its fourth Monday, while August has a fifth again on the 31st.
    EXPECT_EQ(rule.WeekNumber(), 5);
    EXPECT_EQ(rule.WeekDay(), 1);
    rule.SetOccurCount(3);
    EXPECT_EQ(RepeatTestIso(rule.Dates()), RepeatTestIso({"2026-06-29", "2026-07-27", "2026-08-31"}));
}

// --- ends, caps and horizons ---------------------------------------------------------------------

TEST_F(RepeatInfoTest, aCountAbove4000Gives4000DatesAndKeepsTheCount) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-15", rtDaily);
    rule.SetOccurCount(5000);
    EXPECT_EQ(rule.DateCount(), 4000);
    EXPECT_EQ(rule.OccurCount(), 5000);
    // The cap limits the dates, not the count that was set. Index 3999 is the last valid one and
    // lies 3999 days after the start.
    EXPECT_EQ(rule.GetDate(3999), TDateTime(RepeatTestDay("2026-06-15").Value() + 3999));
}

TEST_F(RepeatInfoTest, aNegativeCountBecomesZeroWithoutDates) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-10", rtDaily);
    rule.SetOccurCount(-3);
    EXPECT_EQ(rule.DateCount(), 0);
    EXPECT_EQ(rule.OccurCount(), 0);
    // With no dates there is no last one to take the end from, so the end is the start.
    EXPECT_EQ(rule.EndDate(), RepeatTestDay("2026-06-10"));
}

TEST_F(RepeatInfoTest, anEndBeforeTheStartBecomesTheStartPlusNine) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-10", rtDaily);
    rule.SetEndDate(RepeatTestDay("2026-06-01"));
    EXPECT_EQ(rule.RepeatEndType(), retDate);
    // 10 June plus 9 days is 19 June. Both ends belong to the series, so there are ten dates, and
    // the count follows them.
    EXPECT_EQ(rule.EndDate(), RepeatTestDay("2026-06-19"));
    EXPECT_EQ(rule.DateCount(), 10);
    EXPECT_EQ(rule.OccurCount(), 10);
}

TEST_F(RepeatInfoTest, aFirstDateEqualToTheEndGivesNoDates) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-01", rtWeekly);
    rule.SetWeekMask(We);
    rule.SetEndDate(RepeatTestDay("2026-06-03")); // the first Wednesday
    // A first date must lie before the end for the series to begin at all. Once it does, a later
    // date may fall on the end day itself, as the second part shows.
    EXPECT_EQ(rule.DateCount(), 0);
    EXPECT_EQ(rule.OccurCount(), 0);
    // A day later the one date is there, the end included.
    rule.SetEndDate(RepeatTestDay("2026-06-10"));
    EXPECT_EQ(RepeatTestIso(rule.Dates()), RepeatTestIso({"2026-06-03", "2026-06-10"}));
}

TEST_F(RepeatInfoTest, noEndDailyFromTodayGives4000Dates) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-15", rtDaily);
    rule.SetRepeatEndType(retNoEnd);
    // Daily, the cap comes first: 4000 days are about eleven years, well inside the twenty years
    // of the horizon.
    EXPECT_EQ(rule.DateCount(), 4000);
    EXPECT_EQ(rule.OccurCount(), 4000);
    EXPECT_EQ(rule.EndDate(), TDateTime(RepeatTestDay("2026-06-15").Value() + 3999));
    // Weekly the horizon of today + 240 months comes first, the horizon day itself included.
    rule.SetRepeatType(rtWeekly);
    // From 2026-06-15 to 2046-06-11 are 7301 days, which is 1043 weeks, so 1044 Mondays with the
    // first one. The end type stays without an end when the type changes.
    EXPECT_EQ(rule.DateCount(), 1044); // the Mondays from 2026-06-15 to 2046-06-11
    EXPECT_EQ(rule.EndDate(), RepeatTestDay("2046-06-11"));
    rule.SetRepeatType(rtYearly1);
    // One date a year from 2026 to 2046, the last on the horizon day itself.
    EXPECT_EQ(rule.DateCount(), 21);
    EXPECT_EQ(rule.EndDate(), RepeatTestDay("2046-06-15"));
}

TEST_F(RepeatInfoTest, aStartBeyond240MonthsFromTodayGivesNoDates) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2046-06-15", rtDaily);
    // The start falls on the horizon day, and a first date there gives an empty series. A day
    // earlier, both that day and the horizon day are in.
    EXPECT_EQ(rule.DateCount(), 0);
    rule.SetStartDate(RepeatTestDay("2046-06-14"));
    EXPECT_EQ(RepeatTestIso(rule.Dates()), RepeatTestIso({"2046-06-14", "2046-06-15"}));
}

TEST_F(RepeatInfoTest, theHorizonIs1560MonthsAfterTheFirstDateForOldRules) {
    TRepeatInfo rule(nullptr);
    Start(rule, "1900-03-01", rtYearly1);
    rule.SetRepeatEndType(retNoEnd);
    // 1900 … 2030 on 1 March, the horizon day 2030-03-01 included.
    EXPECT_EQ(rule.DateCount(), 131);
    // 1560 months are 130 years, so a series from 1900 stops in 2030, before today plus 240
    // months. The earlier of the two limits applies.
    EXPECT_EQ(rule.EndDate(), RepeatTestDay("2030-03-01"));
}

TEST_F(RepeatInfoTest, switchingTheEndTypeKeepsTheSeries) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-01", rtDaily);
    rule.SetNumber(3);
    rule.SetOccurCount(7);
    // Seven dates, three days apart, run from 1 to 19 June. The end date follows the last of them,
    // so the same series comes out whether it is limited by date or by count.
    const std::vector<TDateTime> dates = rule.Dates();
    rule.SetRepeatEndType(retDate);
    EXPECT_EQ(rule.Dates(), dates);
    rule.SetRepeatEndType(retOccurrence);
    EXPECT_EQ(rule.Dates(), dates);
    EXPECT_EQ(rule.OccurCount(), 7);
}

// --- setters -------------------------------------------------------------------------------------

TEST_F(RepeatInfoTest, movingTheStartRotatesTheWeekdays) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-01", rtWeekly);
    ASSERT_EQ(rule.WeekMask(), Mo);
    rule.SetStartDate(RepeatTestDay("2026-06-04"));
    // From Monday to Thursday are three days, so the mask moves three bits up, from 1 to 8. The
    // dates are expanded again within the setter.
    EXPECT_EQ(rule.WeekMask(), Th);
    EXPECT_EQ(rule.GetDate(0), RepeatTestDay("2026-06-04"));
    rule.SetStartDate(RepeatTestDay("2026-06-03"));
    EXPECT_EQ(rule.WeekMask(), We);
    rule.SetStartDate(RepeatTestDay("2026-06-10"));
    // A move by whole weeks leaves the mask as it was.
    EXPECT_EQ(rule.WeekMask(), We);
    // A day earlier across the week's end: Monday becomes Sunday.
    rule.SetWeekMask(Mo | Sa);
    rule.SetStartDate(RepeatTestDay("2026-06-09"));
    // From Wednesday the 10th to Tuesday the 9th each day goes back by one: Saturday becomes
    // Friday, and Monday wraps round to Sunday instead of dropping out of the mask.
    EXPECT_EQ(rule.WeekMask(), Su | Fr);
    // Only the start moved: the day of the month and the month stay.
    EXPECT_EQ(rule.Day(), 1);
    EXPECT_EQ(rule.Month(), 6);
    // A time of day is cut off.
    rule.SetStartDate(TDateTime(RepeatTestDay("2026-06-09").Value() + 0.75));
    EXPECT_EQ(rule.StartDate(), RepeatTestDay("2026-06-09"));
}

TEST_F(RepeatInfoTest, theSameCountDoesNotSwitchANoEndRule) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-15", rtYearly1);
    rule.SetRepeatEndType(retNoEnd);
    ASSERT_EQ(rule.OccurCount(), 21);
    // The count already is 21, worked out from the expansion, so setting it again changes nothing.
    // Only a different count turns the rule into one that ends by count.
    rule.SetOccurCount(21);
    EXPECT_EQ(rule.RepeatEndType(), retNoEnd);
    rule.SetOccurCount(3);
    EXPECT_EQ(rule.RepeatEndType(), retOccurrence);
    EXPECT_EQ(rule.DateCount(), 3);
}

TEST_F(RepeatInfoTest, aNewTypeStartsThePatternAgainFromTheStart) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-18", rtWeekly);
    rule.SetNumber(4);
    rule.SetWeekMask(Mo | Tu);
    rule.SetRepeatType(rtMonthly2);
    EXPECT_EQ(rule.Number(), 1);
    // 18 June 2026 is the third Thursday of the month, which gives weekday 4 and week 3. The
    // number and the mask set before are discarded.
    EXPECT_EQ(rule.WeekMask(), Th);
    EXPECT_EQ(rule.Day(), 18);
    EXPECT_EQ(rule.WeekNumber(), 3);
    EXPECT_EQ(rule.WeekDay(), 4);
    EXPECT_EQ(rule.Month(), 6);
}

TEST_F(RepeatInfoTest, aNewRuleIsDailyForTenDates) {
    TRepeatInfo rule(nullptr);
    EXPECT_EQ(rule.StartDate(), TDateTime());
    EXPECT_EQ(rule.RepeatType(), rtDaily);
    EXPECT_EQ(rule.RepeatEndType(), retOccurrence);
    EXPECT_EQ(rule.OccurCount(), 10);
    EXPECT_EQ(rule.Number(), 1);
    // An index below zero or past the last date gives an empty date and no error.
    EXPECT_EQ(rule.GetDate(-1), TDateTime());
    EXPECT_EQ(rule.GetDate(rule.DateCount()), TDateTime());
    rule.SetStartDate(RepeatTestDay("2026-06-15"));
    EXPECT_EQ(rule.DateCount(), 10);
    EXPECT_EQ(rule.GetDate(9), RepeatTestDay("2026-06-24"));
}

TEST_F(RepeatInfoTest, assignCopiesTheRuleAndItsDates) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-01-31", rtMonthly1);
    rule.SetNumber(2);
    rule.SetEndDate(RepeatTestDay("2026-12-31"));
    // A to-do's rule acts on this field, so with another value the copy could have other dates
    // than the event's rule it was taken from.
    rule.Regenerate = 0;
    TToDoRepeatInfo copy(nullptr);
    copy.Assign(rule);
    EXPECT_EQ(copy.StartDate(), rule.StartDate());
    EXPECT_EQ(copy.RepeatEndType(), retDate);
    EXPECT_EQ(copy.EndDate(), rule.EndDate());
    EXPECT_EQ(copy.Number(), 2);
    EXPECT_EQ(copy.Dates(), rule.Dates());
    EXPECT_EQ(RepeatTestIso(copy.Dates()), RepeatTestIso({"2026-01-31", "2026-03-31", "2026-05-31", "2026-07-31",
                                                          "2026-09-30", "2026-11-30"}));
}

TEST_F(RepeatInfoTest, aToDoRuleThatRegeneratesNeverAlignsDates) {
    TToDoRepeatInfo todo(nullptr);
    Start(todo, "2026-06-15", rtMonthly1);
    todo.SetDay(20);
    // Aligning moves a day forward to the next one that fits the pattern: from the 16th to the
    // 20th of the same month.
    EXPECT_EQ(todo.AlignDate(RepeatTestDay("2026-06-16")), RepeatTestDay("2026-06-20"));
    // A time of day stays with the aligned date.
    EXPECT_EQ(todo.AlignDate(RepeatTestDay("2026-06-16").Value() + 0.5), RepeatTestDay("2026-06-20").Value() + 0.5);
    EXPECT_EQ(todo.NextDate(RepeatTestDay("2026-06-20").Value() + 0.5), RepeatTestDay("2026-07-20").Value() + 0.5);
    todo.Regenerate = 2;
    // With regeneration set, the next to-do depends on when the last one is completed, so the
    // pattern no longer moves the date, and its time stays too.
    EXPECT_EQ(todo.AlignDate(RepeatTestDay("2026-06-16")), RepeatTestDay("2026-06-16"));
    EXPECT_EQ(todo.AlignDate(RepeatTestDay("2026-06-16").Value() + 0.75), RepeatTestDay("2026-06-16").Value() + 0.75);
    todo.SetRepeatType(rtWeekly); // Reset clears Regenerate
    todo.Regenerate = 1;
    todo.SetWeekMask(Fr);
    // The mask asks for Friday, yet Tuesday stays, because regeneration was set again after the
    // type change.
    EXPECT_EQ(todo.AlignDate(RepeatTestDay("2026-06-16")), RepeatTestDay("2026-06-16"));
    // An event's rule has no regeneration: its dates stay aligned.
    TRepeatInfo event(nullptr);
    Start(event, "2026-06-15", rtWeekly);
    event.Regenerate = 1;
    event.SetWeekMask(Fr);
    // The field is set on this rule as well, but the event's class ignores it: Tuesday the 16th
    // moves to Friday the 19th.
    EXPECT_EQ(event.AlignDate(RepeatTestDay("2026-06-16")), RepeatTestDay("2026-06-19"));
    EXPECT_EQ(event.GetDate(0), RepeatTestDay("2026-06-19"));
}

TEST_F(RepeatInfoTest, workDaysFollowTheSettingAtEveryExpansion) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-13", rtWorkDays); // a Saturday
    rule.SetOccurCount(3);
    EXPECT_EQ(RepeatTestIso(rule.Dates()), RepeatTestIso({"2026-06-15", "2026-06-16", "2026-06-17"}));
    Settings::Tasks::WorkDays = Sa | Su;
    // The dates are kept from the last expansion, and a changed setting does not reach them by
    // itself. This call expands the rule again with the weekend as work days.
    rule.CalcDates();
    EXPECT_EQ(RepeatTestIso(rule.Dates()), RepeatTestIso({"2026-06-13", "2026-06-14", "2026-06-20"}));
}

// --- rules in RFC 5545 terms ---------------------------------------------------------------------

struct TRfcRow {
    // Serves as the label of a failed row and is not parsed, so the fields below have to say the
    // same by themselves.
    const char* RRule; // the rule's meaning, DTSTART the first date
    TRepeatType Type;
    const char* Start;
    // Given to the setters after the start and type. Fields that the row's type does not use are
    // filled as well and must not affect the dates.
    quint8 Number, Day, WeekMask, WeekNumber, WeekDay, Month;
    TRepeatEndType End;
    int Count;         // retOccurrence
    const char* Until; // retDate
    // Goes into the global setting before the rule is made. Rules of the work-day type use it in
    // place of their own mask.
    quint8 WorkDays;
    std::vector<const char*> Dates;
};

TEST_F(RepeatInfoTest, rulesExpandAsTheirRRULEs) {
    const quint8 week = Mo | Tu | We | Th | Fr;
    // Weeks begin on Monday, which matters for the row from Sunday 2026-12-27, every third week on
    // Sunday and Monday. That Sunday closes the week of 21 December, so the next week is that of
    // 11 January: Monday the 11th and Sunday the 17th. A mask of 0 stands for all seven days.
    const std::vector<TRfcRow> rows = {
        {"FREQ=DAILY;INTERVAL=3;COUNT=5", rtDaily, "2026-03-30", 3, 30, Mo, 5, 1, 3, retOccurrence, 5, "", week,
         {"2026-03-30", "2026-04-02", "2026-04-05", "2026-04-08", "2026-04-11"}},
        {"FREQ=DAILY;UNTIL=20260619 (an end before the start: start + 9)", rtDaily, "2026-06-10", 1, 10, We, 2, 3, 6,
         retDate, 0, "2026-06-01", week,
         {"2026-06-10", "2026-06-11", "2026-06-12", "2026-06-13", "2026-06-14", "2026-06-15", "2026-06-16",
          "2026-06-17", "2026-06-18", "2026-06-19"}},
        {"FREQ=WEEKLY;INTERVAL=2;WKST=MO;BYDAY=MO,WE;COUNT=6", rtWeekly, "2026-06-01", 2, 1, Mo | We, 1, 1, 6,
         retOccurrence, 6, "", week,
         {"2026-06-01", "2026-06-03", "2026-06-15", "2026-06-17", "2026-06-29", "2026-07-01"}},
        {"FREQ=WEEKLY;WKST=MO;BYDAY=TU,TH,SA;UNTIL=20260613", rtWeekly, "2026-05-31", 1, 31, Tu | Th | Sa, 5, 7, 5,
         retDate, 0, "2026-06-13", week,
         {"2026-06-02", "2026-06-04", "2026-06-06", "2026-06-09", "2026-06-11", "2026-06-13"}},
        {"FREQ=WEEKLY;INTERVAL=2;WKST=MO;BYDAY=MO,TU,WE,TH,FR,SA,SU;COUNT=6 (empty mask)", rtWeekly, "2026-01-02", 2,
         2, 0, 1, 5, 1, retOccurrence, 6, "", week,
         {"2026-01-02", "2026-01-03", "2026-01-04", "2026-01-12", "2026-01-13", "2026-01-14"}},
        {"FREQ=WEEKLY;INTERVAL=3;WKST=MO;BYDAY=SU,MO;COUNT=5", rtWeekly, "2026-12-27", 3, 27, Su | Mo, 4, 7, 12,
         retOccurrence, 5, "", week, {"2026-12-27", "2027-01-11", "2027-01-17", "2027-02-01", "2027-02-07"}},
        {"FREQ=WEEKLY;WKST=MO;BYDAY=MO,TU,WE,TH,FR;COUNT=7 (work days)", rtWorkDays, "2026-06-06", 1, 6, Sa, 1, 6, 6,
         retOccurrence, 7, "", week,
         {"2026-06-08", "2026-06-09", "2026-06-10", "2026-06-11", "2026-06-12", "2026-06-15", "2026-06-16"}},
        {"FREQ=WEEKLY;INTERVAL=2;WKST=MO;BYDAY=MO,WE,FR;COUNT=6 (work days)", rtWorkDays, "2026-06-03", 2, 3, We, 1,
         3, 6, retOccurrence, 6, "", Mo | We | Fr,
         {"2026-06-03", "2026-06-05", "2026-06-15", "2026-06-17", "2026-06-19", "2026-06-29"}},
        {"FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=15;COUNT=4", rtMonthly1, "2026-01-20", 2, 15, Tu, 3, 2, 1,
         retOccurrence, 4, "", week, {"2026-03-15", "2026-05-15", "2026-07-15", "2026-09-15"}},
        {"FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1;COUNT=6", rtMonthly1, "2027-12-31", 1, 31, Fr, 5, 5, 12,
         retOccurrence, 6, "", week,
         {"2027-12-31", "2028-01-31", "2028-02-29", "2028-03-31", "2028-04-30", "2028-05-31"}},
        {"FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1;COUNT=4", rtMonthly1, "2026-01-05", 1, 30, Mo, 1, 1, 1,
         retOccurrence, 4, "", week, {"2026-01-30", "2026-02-28", "2026-03-30", "2026-04-30"}},
        {"FREQ=MONTHLY;BYDAY=2TU;COUNT=4", rtMonthly2, "2026-06-20", 1, 20, Sa, 2, 2, 6, retOccurrence, 4, "", week,
         {"2026-07-14", "2026-08-11", "2026-09-08", "2026-10-13"}},
        {"FREQ=MONTHLY;INTERVAL=3;BYDAY=-1FR;COUNT=5", rtMonthly2, "2026-01-01", 3, 1, Th, 5, 5, 1, retOccurrence, 5,
         "", week, {"2026-01-30", "2026-04-24", "2026-07-31", "2026-10-30", "2027-01-29"}},
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1;COUNT=4", rtYearly1, "2025-03-01", 1, 29, Sa, 1, 6, 2,
         retOccurrence, 4, "", week, {"2026-02-28", "2027-02-28", "2028-02-29", "2029-02-28"}},
        {"FREQ=YEARLY;INTERVAL=2;BYMONTH=1;BYMONTHDAY=15;UNTIL=20320115", rtYearly1, "2026-01-10", 2, 15, Sa, 2, 6, 1,
         retDate, 0, "2032-01-15", week, {"2026-01-15", "2028-01-15", "2030-01-15", "2032-01-15"}},
        {"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH;COUNT=4", rtYearly2, "2026-01-01", 1, 1, Th, 4, 4, 11, retOccurrence, 4,
         "", week, {"2026-11-26", "2027-11-25", "2028-11-23", "2029-11-22"}},
        {"FREQ=YEARLY;BYMONTH=5;BYDAY=-1MO;COUNT=3", rtYearly2, "2026-06-01", 1, 1, Mo, 5, 1, 5, retOccurrence, 3, "",
         week, {"2027-05-31", "2028-05-29", "2029-05-28"}},
        {"FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=15 (no end: cut at today + 240 months, UNTIL=20460615)", rtYearly1,
         "2026-06-15", 1, 15, Mo, 3, 1, 6, retNoEnd, 0, "", week,
         {"2026-06-15", "2027-06-15", "2028-06-15", "2029-06-15", "2030-06-15", "2031-06-15", "2032-06-15",
          "2033-06-15", "2034-06-15", "2035-06-15", "2036-06-15", "2037-06-15", "2038-06-15", "2039-06-15",
          "2040-06-15", "2041-06-15", "2042-06-15", "2043-06-15", "2044-06-15", "2045-06-15", "2046-06-15"}},
    };
    for (const TRfcRow& row : rows) {
        SCOPED_TRACE(row.RRule);
        Settings::Tasks::WorkDays = row.WorkDays;
        TRepeatInfo rule(nullptr);
        Start(rule, row.Start, row.Type);
        rule.SetNumber(row.Number);
        rule.SetDay(row.Day);
        rule.SetWeekMask(row.WeekMask);
        rule.SetWeekNumber(row.WeekNumber);
        rule.SetWeekDay(row.WeekDay);
        rule.SetMonth(row.Month);
        if (row.End == retOccurrence)
            rule.SetOccurCount(row.Count);
        else if (row.End == retDate)
            rule.SetEndDate(RepeatTestDay(row.Until));
        else
            rule.SetRepeatEndType(retNoEnd);
        QStringList expected;
        for (const char* d : row.Dates) expected << QString::fromLatin1(d);
        EXPECT_EQ(RepeatTestIso(rule.Dates()), expected);
        // Aligning the start has to give the first date of the series, so the two ways to reach it
        // can't drift apart.
        EXPECT_EQ(rule.AlignDate(rule.StartDate()), RepeatTestDay(row.Dates.front()));
        // Searches from the second date to the last, both included, which is why each row needs at
        // least two dates.
        EXPECT_EQ(RepeatTestIso(rule.GetDatesInRange(RepeatTestDay(row.Dates[1]), RepeatTestDay(row.Dates.back()))),
                  expected.mid(1));
    }
}

// Each kind that repeats in months or years, every 1, 2 and 3 periods, from a
// start before, on and after its period's date. As RFC 5545 reads such a
// rule, the periods are the start's and every INTERVAL-th after it; a date
// of the start's period before the start is skipped, never moved into the
// next period. The dates were read off the calendar by hand: in 2026 the
// second Tuesdays are 13 January, 10 February, 10 March, 14 April, 12 May,
// 14 July and 13 October; the fourth Thursdays of November are 26 (2026),
// 25 (2027), 23 (2028), 22 (2029), 28 (2030), 25 (2032) and 22 (2035).
struct TGridKind {
    const char* RRule;
    TRepeatType Type;
    quint8 Day, WeekNumber, WeekDay, Month;
};

struct TGridRow {
    // Points to a kind that lives in the test's own scope, so a row must not outlive it.
    const TGridKind* Kind;
    const char* Start;
    quint8 Number;
    // Three dates exactly: the test reads the entries 0 to 2 and sets the count to 3.
    std::vector<const char*> Dates; // COUNT=3
};

// Take day 14 from 20 January with an interval of 2. January's date is over, so the first is 14
// March; February would be outside the grid. The 15 March rule from 10 April 2026, every three
// years, begins in 2029 in the same way.
TEST_F(RepeatInfoTest, aStartPastItsPeriodsDateMovesOnByTheWholeInterval) {
    // After the type come day, week number, weekday and month. A field the kind does not use is
    // set to 1.
    const TGridKind day14{"FREQ=MONTHLY;BYMONTHDAY=14", rtMonthly1, 14, 1, 1, 1};
    const TGridKind tuesday2{"FREQ=MONTHLY;BYDAY=2TU", rtMonthly2, 1, 2, 2, 1};
    const TGridKind march15{"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15", rtYearly1, 15, 1, 1, 3};
    const TGridKind thursday4{"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", rtYearly2, 1, 4, 4, 11};
    const std::vector<TGridRow> rows = {
        {&day14, "2026-01-05", 1, {"2026-01-14", "2026-02-14", "2026-03-14"}},
        {&day14, "2026-01-14", 1, {"2026-01-14", "2026-02-14", "2026-03-14"}},
        {&day14, "2026-01-20", 1, {"2026-02-14", "2026-03-14", "2026-04-14"}},
        {&day14, "2026-01-05", 2, {"2026-01-14", "2026-03-14", "2026-05-14"}},
        {&day14, "2026-01-14", 2, {"2026-01-14", "2026-03-14", "2026-05-14"}},
        {&day14, "2026-01-20", 2, {"2026-03-14", "2026-05-14", "2026-07-14"}},
        {&day14, "2026-01-05", 3, {"2026-01-14", "2026-04-14", "2026-07-14"}},
        {&day14, "2026-01-14", 3, {"2026-01-14", "2026-04-14", "2026-07-14"}},
        {&day14, "2026-01-20", 3, {"2026-04-14", "2026-07-14", "2026-10-14"}},
        {&tuesday2, "2026-01-05", 1, {"2026-01-13", "2026-02-10", "2026-03-10"}},
        {&tuesday2, "2026-01-13", 1, {"2026-01-13", "2026-02-10", "2026-03-10"}},
        {&tuesday2, "2026-01-20", 1, {"2026-02-10", "2026-03-10", "2026-04-14"}},
        {&tuesday2, "2026-01-05", 2, {"2026-01-13", "2026-03-10", "2026-05-12"}},
        {&tuesday2, "2026-01-13", 2, {"2026-01-13", "2026-03-10", "2026-05-12"}},
        {&tuesday2, "2026-01-20", 2, {"2026-03-10", "2026-05-12", "2026-07-14"}},
        {&tuesday2, "2026-01-05", 3, {"2026-01-13", "2026-04-14", "2026-07-14"}},
        {&tuesday2, "2026-01-13", 3, {"2026-01-13", "2026-04-14", "2026-07-14"}},
        {&tuesday2, "2026-01-20", 3, {"2026-04-14", "2026-07-14", "2026-10-13"}},
        {&march15, "2026-03-01", 1, {"2026-03-15", "2027-03-15", "2028-03-15"}},
        {&march15, "2026-03-15", 1, {"2026-03-15", "2027-03-15", "2028-03-15"}},
        {&march15, "2026-04-10", 1, {"2027-03-15", "2028-03-15", "2029-03-15"}},
        {&march15, "2026-03-01", 2, {"2026-03-15", "2028-03-15", "2030-03-15"}},
        {&march15, "2026-03-15", 2, {"2026-03-15", "2028-03-15", "2030-03-15"}},
        {&march15, "2026-04-10", 2, {"2028-03-15", "2030-03-15", "2032-03-15"}},
        {&march15, "2026-03-01", 3, {"2026-03-15", "2029-03-15", "2032-03-15"}},
        {&march15, "2026-03-15", 3, {"2026-03-15", "2029-03-15", "2032-03-15"}},
        {&march15, "2026-04-10", 3, {"2029-03-15", "2032-03-15", "2035-03-15"}},
        {&thursday4, "2026-11-01", 1, {"2026-11-26", "2027-11-25", "2028-11-23"}},
        {&thursday4, "2026-11-26", 1, {"2026-11-26", "2027-11-25", "2028-11-23"}},
        {&thursday4, "2026-12-01", 1, {"2027-11-25", "2028-11-23", "2029-11-22"}},
        {&thursday4, "2026-11-01", 2, {"2026-11-26", "2028-11-23", "2030-11-28"}},
        {&thursday4, "2026-11-26", 2, {"2026-11-26", "2028-11-23", "2030-11-28"}},
        {&thursday4, "2026-12-01", 2, {"2028-11-23", "2030-11-28", "2032-11-25"}},
        {&thursday4, "2026-11-01", 3, {"2026-11-26", "2029-11-22", "2032-11-25"}},
        {&thursday4, "2026-11-26", 3, {"2026-11-26", "2029-11-22", "2032-11-25"}},
        {&thursday4, "2026-12-01", 3, {"2029-11-22", "2032-11-25", "2035-11-22"}},
    };
    for (const TGridRow& row : rows) {
        const TGridKind& kind = *row.Kind;
        SCOPED_TRACE(std::string(kind.RRule) + ";INTERVAL=" + std::to_string(row.Number) + " from " + row.Start);
        TRepeatInfo rule(nullptr);
        Start(rule, row.Start, kind.Type);
        rule.SetNumber(row.Number);
        rule.SetDay(kind.Day);
        rule.SetWeekNumber(kind.WeekNumber);
        rule.SetWeekDay(kind.WeekDay);
        rule.SetMonth(kind.Month);
        rule.SetOccurCount(3);
        // Joins the dates into one text, so a failed row shows whole series next to each other.
        const auto text = [](const std::vector<TDateTime>& dates) {
            return RepeatTestIso(dates).join(' ').toStdString();
        };
        const std::string expected = std::string(row.Dates[0]) + ' ' + row.Dates[1] + ' ' + row.Dates[2];
        EXPECT_EQ(text(rule.Dates()), expected);
        // The single date is wrapped in a list to pass through the same conversion.
        EXPECT_EQ(text({rule.AlignDate(rule.StartDate())}), row.Dates[0]);
        // The range search finds the same grid without expanding from the start.
        EXPECT_EQ(text(rule.GetDatesInRange(RepeatTestDay(row.Dates[1]), RepeatTestDay(row.Dates[2]))),
                  expected.substr(11));
    }
}

// --- description ---------------------------------------------------------------------------------

class RepeatInfoTextTest : public RepeatInfoTest {
protected:
    void SetUp() override {
        RepeatInfoTest::SetUp();
        // Taken before the change, so TearDown can restore the formats that were in force. They
        // are global, like the language texts below.
        FSavedFormats = *FormatSettings();
        TFormatSettings fs = FSavedFormats;
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.DateSeparator = QLatin1Char('/');
        SetFormatSettings(fs);
        // Texts are found by number, and a bar divides the choices within one. Text 911 has a unit
        // for each of the seven repeat types, text 912 the short weekday names from Monday on, and
        // text 1814 the five week positions, the fifth being the last.
        SetLangTexts({{910, QStringLiteral("Every %s")},
                      {911, QStringLiteral("days|weeks|months|months|years|years|work day")},
                      {912, QStringLiteral("Mon|Tue|Wed|Thu|Fri|Sat|Sun")},
                      {913, QStringLiteral("on %s")},
                      {914, QStringLiteral("day %d")},
                      {915, QStringLiteral("of %s")},
                      {916, QStringLiteral("from %s to %s")},
                      {917, QStringLiteral("no end")},
                      {918, QStringLiteral("%s after completion")},
                      {1814, QStringLiteral("first|second|third|fourth|last")}});
    }
    void TearDown() override {
        // Clears the texts and puts back the formats before the base fixture lets go of the clock
        // and the work days.
        ClearLangTexts();
        SetFormatSettings(FSavedFormats);
        RepeatInfoTest::TearDown();
    }
    TFormatSettings FSavedFormats;
    // Stands between the pattern and the end in the descriptions: a full stop, a blank and a
    // no-break space. Texts are compared exactly, so a second plain blank in its place would fail.
    const QString Tail = QStringLiteral(". ") + QChar(0x00A0);
};

TEST_F(RepeatInfoTextTest, describesEachPatternAndEnd) {
    // Long weekday and month names come from the system's locale, so the expected texts are built
    // from it and hold on a machine in another language.
    const QLocale locale = QLocale::system();
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-01", rtWeekly);
    rule.SetNumber(2);
    rule.SetWeekMask(Mo | We | Su);
    rule.SetOccurCount(3);
    // Every second week on Monday, Wednesday and Sunday, three dates: 1, 3 and 7 June. All lie in
    // the first week, so the range ends on 7 June.
    EXPECT_EQ(rule.ToString(), "Every 2 weeks on Mon, Wed, Sun" + Tail + "from 01/06/2026 to 07/06/2026");

    rule.SetRepeatType(rtDaily);
    rule.SetNumber(3);
    rule.SetRepeatEndType(retNoEnd);
    EXPECT_EQ(rule.ToString(), "Every 3 days" + Tail + "no end");

    rule.SetRepeatType(rtMonthly1);
    rule.SetDay(31);
    // The number is shown even when it is 1. It went back from 3 with the new type, while the open
    // end stayed.
    EXPECT_EQ(rule.ToString(), "Every 1 months on day 31" + Tail + "no end");

    rule.SetRepeatType(rtMonthly2);
    // Week 1 and weekday 1 are read from the start, as 1 June 2026 is the first Monday of its
    // month.
    EXPECT_EQ(rule.ToString(), "Every 1 months on first " + locale.dayName(1, QLocale::LongFormat) + Tail + "no end");

    rule.SetRepeatType(rtYearly1);
    rule.SetEndDate(RepeatTestDay("2030-01-01"));
    // The yearly text names the month and the day but no interval. The range shows the end as it
    // was set, not the last date of the series, which falls in June 2029.
    EXPECT_EQ(rule.ToString(),
              "Every " + locale.monthName(6, QLocale::LongFormat) + " 1" + Tail + "from 01/06/2026 to 01/01/2030");

    rule.SetRepeatType(rtYearly2);
    rule.SetWeekNumber(5);
    rule.SetMonth(11);
    EXPECT_EQ(rule.ToString(), "Every last " + locale.dayName(1, QLocale::LongFormat) + " of " +
                                   locale.monthName(11, QLocale::LongFormat) + Tail + "from 01/06/2026 to 01/01/2030");

    rule.SetRepeatType(rtWorkDays);
    // For work days the text gives neither a number nor weekdays.
    EXPECT_EQ(rule.ToString(), "Every work day" + Tail + "from 01/06/2026 to 01/01/2030");
}

TEST_F(RepeatInfoTextTest, aRegeneratingRuleSaysOnlyWhenTheNextOneIsDue) {
    TToDoRepeatInfo rule(nullptr);
    Start(rule, "2026-06-01", rtWeekly);
    rule.Regenerate = 3;
    // Regeneration replaces the whole sentence: weekdays, dates and end are left out, and the
    // interval is the regeneration number and not the rule's own.
    EXPECT_EQ(rule.ToString(), "3 weeks after completion");
}

TEST_F(RepeatInfoTextTest, fieldsOutOfRangeDescribeWithoutFailing) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-01", rtYearly2);
    rule.SetWeekNumber(0);
    rule.SetWeekDay(9);
    rule.SetMonth(13);
    // Week 0, weekday 9 and month 13 have no names, so their places stay empty and leave the three
    // blanks in a row. The end is taken from the rule, since its count decides it.
    EXPECT_EQ(rule.ToString(), "Every   of " + Tail + "from 01/06/2026 to " + DateToStr(rule.EndDate()));
}

// --- stream record -------------------------------------------------------------------------------

QByteArray RepeatTestRecord(quint8 type, quint8 endType, qint32 count, double endDate, quint8 number, quint8 day,
                            quint8 mask, quint8 weekNumber, quint8 weekDay, quint8 month, qint32 regenerate,
                            double startDate) {
    // Writes the fields one by one in the order the rule reads them: 1 + 1 + 4 + 8 + 6 + 4 + 8 =
    // 32 bytes. Nothing is checked here, so a test can build records with values no setter was
    // asked to accept.
    TMemoryStream s;
    s.WriteBuffer(&type, 1);
    s.WriteBuffer(&endType, 1);
    s.WriteInt32(count);
    s.WriteDouble(endDate);
    for (const quint8 b : {number, day, mask, weekNumber, weekDay, month}) s.WriteBuffer(&b, 1);
    s.WriteInt32(regenerate);
    s.WriteDouble(startDate);
    return s.Data();
}

TEST_F(RepeatInfoTest, theRecordIs32BytesAndReadsBackTheRule) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-01", rtMonthly2);
    rule.SetNumber(3);
    rule.SetDay(17);
    rule.SetWeekMask(Tu | Sa);
    rule.SetWeekNumber(4);
    rule.SetWeekDay(5);
    rule.SetMonth(9);
    rule.SetEndDate(RepeatTestDay("2027-06-30"));
    rule.Regenerate = 7;
    TMemoryStream stream;
    rule.StoreToStream(stream);
    ASSERT_EQ(stream.Size(), TRepeatInfo::RecordSize);
    // Compares byte by byte, so a change in the order or width of a field fails here even if
    // writing and reading still agree with each other.
    EXPECT_EQ(stream.Data(), RepeatTestRecord(rtMonthly2, retDate, rule.OccurCount(),
                                              RepeatTestDay("2027-06-30").Value(), 3, 17, Tu | Sa, 4, 5, 9, 7,
                                              RepeatTestDay("2026-06-01").Value()));

    TRepeatInfo copy(nullptr);
    // Writing left the position at the end. Without going back to 0 the read would find no bytes.
    stream.SetPosition(0);
    copy.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), 32);
    EXPECT_EQ(copy.RepeatType(), rtMonthly2);
    EXPECT_EQ(copy.RepeatEndType(), retDate);
    // The count was not set but follows from the dates: the fourth Friday every third month from
    // June 2026 to 30 June 2027 comes to five. Day, mask and month play no part in this type, yet
    // the record carries them.
    EXPECT_EQ(copy.OccurCount(), 5);
    EXPECT_EQ(copy.EndDate(), rule.EndDate());
    EXPECT_EQ(copy.Number(), 3);
    EXPECT_EQ(copy.Day(), 17);
    EXPECT_EQ(copy.WeekMask(), Tu | Sa);
    EXPECT_EQ(copy.WeekNumber(), 4);
    EXPECT_EQ(copy.WeekDay(), 5);
    EXPECT_EQ(copy.Month(), 9);
    EXPECT_EQ(copy.Regenerate, 7);
    EXPECT_EQ(copy.StartDate(), rule.StartDate());
    // Reading re-expands: an event's rule has no regeneration, the fourth Friday every third month.
    EXPECT_EQ(RepeatTestIso(copy.Dates()),
              RepeatTestIso({"2026-06-26", "2026-09-25", "2026-12-25", "2027-03-26", "2027-06-25"}));
    // A to-do's rule that regenerates no longer aligns its dates.
    TToDoRepeatInfo todo(nullptr);
    stream.SetPosition(0);
    todo.LoadFromStream(stream);
    EXPECT_EQ(todo.Regenerate, 7);
    // The same record gives another first date: the to-do's rule with regeneration starts on 1
    // June itself, where the event's rule moves on to Friday the 26th.
    EXPECT_EQ(todo.GetDate(0), RepeatTestDay("2026-06-01"));
}

TEST_F(RepeatInfoTest, aTruncatedRecordRaisesTheReadErrorAndChangesNothing) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-01", rtDaily);
    rule.SetOccurCount(4);
    const QByteArray record = RepeatTestRecord(rtWeekly, retNoEnd, 9, 0, 2, 3, Fr, 1, 1, 1, 0,
                                               RepeatTestDay("2027-01-01").Value());
    // The cuts fall before the first byte, after the type, one byte short of the end date's last
    // byte, and one byte short of the whole. The same rule is used for all four, so anything
    // changed by one failed read would still show after the next.
    for (const int size : {0, 1, 13, 31}) {
        TMemoryStream stream(record.left(size));
        try {
            rule.LoadFromStream(stream);
            FAIL() << "read " << size << " bytes";
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
        }
        // At 31 bytes all fields but the start could be read, and still none may be taken over.
        // The rule keeps its type, its start and its four dates.
        EXPECT_EQ(rule.RepeatType(), rtDaily);
        EXPECT_EQ(rule.StartDate(), RepeatTestDay("2026-06-01"));
        EXPECT_EQ(rule.DateCount(), 4);
    }
}

// --- bad input -----------------------------------------------------------------------------------

// Dates strictly ascending, at most 4000, and the range search equal to their slice.
void RepeatTestCheckSane(const TRepeatInfo& rule) {
    // A failed assertion leaves only this helper; the calling test goes on with its next step.
    const std::vector<TDateTime>& dates = rule.Dates();
    ASSERT_LE(dates.size(), 4000u);
    for (size_t i = 1; i < dates.size(); ++i) ASSERT_GT(dates[i].Value(), dates[i - 1].Value()) << "at " << i;
    if (dates.empty()) return;
    // Begins a day after the first date, so the search has to find its place inside the series.
    // With a single date the period is turned round, and both sides are empty.
    const TDateTime from(dates.front().Value() + 1), to(dates.back().Value());
    std::vector<TDateTime> slice;
    for (const TDateTime d : dates)
        if (d.Value() >= from.Value() && d.Value() <= to.Value()) slice.push_back(d);
    EXPECT_EQ(rule.GetDatesInRange(from, to), slice);
}

TEST_F(RepeatInfoTest, rulesWithFieldsOutOfRangeGiveShortListsWithoutErrors) {
    struct TBad {
        const char* What;
        quint8 Type, Number, Day, WeekNumber, WeekDay, Month;
        int Expected; // dates, -1: only sane
        // Null where the first date isn't checked.
        const char* First;
    };
    const std::vector<TBad> rows = {
        // Day 0: no day to form, so each date is the month added to the last one.
        {"monthly on day 0", rtMonthly1, 1, 0, 1, 1, 1, 10, "2026-06-10"},
        {"monthly on day 40 (the month's last)", rtMonthly1, 1, 40, 1, 1, 1, 10, "2026-06-30"},
        {"yearly in month 13", rtYearly1, 1, 10, 1, 1, 13, -1, "2026-06-10"},
        {"yearly on day 0", rtYearly1, 1, 0, 1, 1, 6, -1, "2026-06-10"},
        {"yearly by weekday in month 13", rtYearly2, 1, 10, 2, 3, 13, -1, "2026-06-10"},
        {"yearly by weekday in month 0", rtYearly2, 1, 10, 2, 3, 0, -1, "2026-06-10"},
        {"monthly in week 0", rtMonthly2, 1, 10, 0, 3, 6, -1, nullptr},
        {"monthly on weekday 9", rtMonthly2, 1, 10, 2, 9, 6, -1, nullptr},
        {"monthly on weekday 0 of week 9", rtMonthly2, 2, 10, 9, 0, 6, -1, nullptr},
        {"daily every 0 days", rtDaily, 0, 10, 2, 3, 6, 1, "2026-06-10"},
        {"weekly every 0 weeks", rtWeekly, 0, 10, 2, 3, 6, -1, "2026-06-10"},
        {"monthly every 0 months", rtMonthly1, 0, 10, 2, 3, 6, 1, "2026-06-10"},
        {"monthly by weekday every 0 months", rtMonthly2, 0, 10, 2, 3, 6, -1, nullptr},
        {"yearly every 0 years", rtYearly1, 0, 10, 2, 3, 6, 1, "2026-06-10"},
        {"type 9", 9, 1, 10, 2, 3, 6, 1, "2026-06-10"},
    };
    for (const TBad& row : rows) {
        SCOPED_TRACE(row.What);
        // Each pattern is tried with the three known end types and with 7, which is none of them.
        // The expected number of dates applies to the end by count, 10 in the record.
        for (const quint8 end : {quint8(retOccurrence), quint8(retDate), quint8(retNoEnd), quint8(7)}) {
            // The mask has all eight bits set, one more than there are weekdays. Unlike a row
            // loaded from the database, a number of 0 is not raised to 1 here: the daily rule then
            // can't move on and stops after its first date.
            TMemoryStream stream(RepeatTestRecord(row.Type, end, 10, RepeatTestDay("2027-06-10").Value(),
                                                  row.Number, row.Day, 0xFF, row.WeekNumber, row.WeekDay,
                                                  row.Month, 0, RepeatTestDay("2026-06-10").Value()));
            TRepeatInfo rule(nullptr);
            ASSERT_NO_THROW(rule.LoadFromStream(stream));
            RepeatTestCheckSane(rule);
            if (row.Expected >= 0 && end == retOccurrence) {
                EXPECT_EQ(rule.DateCount(), row.Expected);
            }
            if (row.First) {
                EXPECT_EQ(rule.GetDate(0), RepeatTestDay(row.First));
            }
            // Describing the rule must not fail either, even where week, weekday or month have no
            // name.
            ASSERT_NO_THROW(rule.ToString());
        }
    }
}

TEST_F(RepeatInfoTest, recordsWithDatesThatAreNoDatesStayBounded) {
    // An empty date, negative and huge values, no number, infinity and the last day of the year
    // 9999. Turning such values into calendar days without a bound could overflow or never end.
    const double values[] = {0, -1, -1e300, 1e300, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), RepeatTestDay("9999-12-31").Value()};
    // Seven starts, seven ends and seven types make 343 records. The other fields sit at their
    // upper limits, such as day 31 and week 5, and the mask is empty.
    for (const double start : values)
        for (const double end : values)
            for (const quint8 type : {rtDaily, rtWeekly, rtMonthly1, rtMonthly2, rtYearly1, rtYearly2, rtWorkDays}) {
                TMemoryStream stream(RepeatTestRecord(type, retDate, 10, end, 1, 31, 0, 5, 7, 12, 0, start));
                TRepeatInfo rule(nullptr);
                ASSERT_NO_THROW(rule.LoadFromStream(stream));
                RepeatTestCheckSane(rule);
            }
}

TEST_F(RepeatInfoTest, todayNearTheCalendarsEndStaysBounded) {
    // Today plus 240 months would fall in the year 10010, so the horizon has to stop at the
    // calendar's end.
    TDateTime::SetClockForTesting(RepeatTestDay("9990-06-15"));
    for (const quint8 type : {rtDaily, rtWeekly, rtMonthly1, rtMonthly2, rtYearly1, rtYearly2, rtWorkDays}) {
        TRepeatInfo rule(nullptr);
        Start(rule, "9985-01-31", TRepeatType(type));
        rule.SetNumber(5);
        rule.SetRepeatEndType(retNoEnd);
        RepeatTestCheckSane(rule);
        EXPECT_GT(rule.DateCount(), 0);
        // A rule with no end may reach 9999-12-31 at most, and the check above makes sure the list
        // still has dates.
        EXPECT_LE(rule.EndDate().Value(), RepeatTestDay("9999-12-31").Value());
    }
}

// --- the range search against the expansion ------------------------------------------------------

// The series of a regular rule by its meaning, walking day by day: the
// first date (the start aligned as the rule aligns it), every day that fits
// the pattern in the interval counted from the first date, up to the cap
// and the horizon. QDate does the calendar here, independently of the rule.
std::vector<TDateTime> RepeatTestByMeaning(const TRepeatInfo& r, quint8 workDays) {
    // Holds for regular rules only: a number of at least 1, or the remainders below divide by
    // zero, and a weekday from 1 to 7, or the search for it never ends. Day, week and month must
    // be in range too.
    std::vector<TDateTime> out;
    // A start below 1 is read as day 1, so an empty or negative start still gives a day to walk
    // from.
    const QDate start = TDateTime(std::max(1.0, r.StartDate().Value())).ToQDate();
    const int n = r.Number();
    const QDate today = TDateTime::Today().ToQDate();
    // Work-day rules take the mask from the setting, the others from the rule. The eighth bit is
    // dropped first, so a mask with only that bit counts as empty and, like 0, means all seven
    // days.
    unsigned mask = (r.RepeatType() == rtWorkDays ? workDays : r.WeekMask()) & 0x7F;
    if (mask == 0) mask = 0x7F;
    // The wanted day or the month's last, whichever is earlier: day 31 gives 28 February 2026.
    const auto clipped = [&](int y, int m) { return QDate(y, m, std::min<int>(r.Day(), QDate(y, m, 1).daysInMonth())); };
    const auto nth = [&](int y, int m) {
        QDate d(y, m, 1);
        while (d.dayOfWeek() != r.WeekDay()) d = d.addDays(1);
        // One step back is enough for week 5, since each weekday occurs at least four times in a
        // month. The fifth Monday of July 2026 would be 6 July plus 28 days, 3 August, and goes
        // back to 27 July.
        d = d.addDays(7 * (r.WeekNumber() - 1));
        if (d.month() != m) d = d.addDays(-7);
        return d;
    };
    QDate first = start;
    switch (r.RepeatType()) {
    case rtWeekly:
    case rtWorkDays:
        while (!(mask & (1u << (first.dayOfWeek() - 1)))) first = first.addDays(1);
        break;
    case rtMonthly1: {
        // Compares with the rule's day and not with the clipped one: a start on 30 April with day
        // 31 stays in April and gives the 30th. Only year and month are used afterwards, so it
        // doesn't matter that adding months may shorten the day.
        const QDate m = start.day() > r.Day() ? start.addMonths(n) : start;
        first = clipped(m.year(), m.month());
        break;
    }
    // The series' periods are the start's and every n-th after it.
    case rtMonthly2:
        first = nth(start.year(), start.month());
        // A date before the start moves on by the whole interval of n months, not to the next
        // month.
        if (first < start) first = nth(start.addMonths(n).year(), start.addMonths(n).month());
        break;
    case rtYearly1:
        first = clipped(start.year(), r.Month());
        // The same in years: 15 March from a start on 10 April 2026 with n = 3 gives 2029.
        if (first < start) first = clipped(start.year() + n, r.Month());
        break;
    case rtYearly2:
        first = nth(start.year(), r.Month());
        if (first < start) first = nth(start.year() + n, r.Month());
        break;
    default:
        break;
    }
    // 1560 months count from the first date, 240 from today, and the earlier limit wins.
    QDate horizon = std::min(first.addMonths(1560), today.addMonths(240));
    int cap = 4000;
    // The count limits only rules that end by count, and a negative one gives no dates. The others
    // keep the cap of 4000.
    if (r.RepeatEndType() == retOccurrence) cap = std::clamp(r.OccurCount(), 0, 4000);
    if (r.RepeatEndType() == retDate) horizon = std::min(horizon, r.EndDate().ToQDate());
    // A first date on the horizon gives an empty series, although the loop below accepts a later
    // date on that day. Both are rules of the expansion and have to be kept apart.
    if (cap == 0 || first >= horizon) return out;
    // Intervals of weeks count from the Monday of the first date's week. From Wednesday 3 June
    // 2026 with n = 2, Monday 8 June is in week 1 and left out, while the 15th is in week 2 and
    // fits.
    const QDate firstMonday = first.addDays(1 - first.dayOfWeek());
    // Year and month as one running number, so December 2026 and January 2027 differ by 1.
    const int firstMonth = first.year() * 12 + first.month();
    // Tests each day by itself and never steps from one date to the next, so an error in a step
    // can't carry over into this list.
    for (QDate d = first; d <= horizon && int(out.size()) < cap; d = d.addDays(1)) {
        const int months = d.year() * 12 + d.month() - firstMonth;
        const int years = d.year() - first.year();
        bool fits = false;
        switch (r.RepeatType()) {
        case rtDaily:
            fits = first.daysTo(d) % n == 0;
            break;
        case rtWeekly:
        case rtWorkDays:
            fits = (firstMonday.daysTo(d) / 7) % n == 0 && (mask & (1u << (d.dayOfWeek() - 1)));
            break;
        case rtMonthly1:
            // The month must lie on the grid and the day must be that month's clipped day, so no
            // month gives more than one date.
            fits = months % n == 0 && d == clipped(d.year(), d.month());
            break;
        case rtMonthly2:
            fits = months % n == 0 && d.dayOfWeek() == r.WeekDay() && d == nth(d.year(), d.month());
            break;
        case rtYearly1:
            fits = years % n == 0 && d.month() == r.Month() && d == clipped(d.year(), d.month());
            break;
        case rtYearly2:
            fits = years % n == 0 && d.month() == r.Month() && d.dayOfWeek() == r.WeekDay() &&
                   d == nth(d.year(), d.month());
            break;
        default:
            break;
        }
        if (fits) out.push_back(TDateTime::FromQDate(d));
    }
    return out;
}

// All that an expansion depends on: the record, the day taken as today, the work-day setting and
// the kind of rule. A failed case can be repeated from these.
struct TRepeatTestCase {
    QByteArray Record;
    double Today;
    quint8 WorkDays;
    bool ToDo;
    std::string Describe() const {
        // Reads the record into a new rule, so the text shows the values after loading. Count and
        // end may differ from the raw ones, for instance where an end lay before the start.
        // Loading expands the rule, so the caller's clock and setting should still be in force.
        TMemoryStream s(Record);
        TRepeatInfo r(nullptr);
        r.LoadFromStream(s);
        return QStringLiteral("type %1 end %2 count %3 end %4 number %5 day %6 mask %7 wn %8 wd %9 month %10 "
                              "regenerate %11 start %12 today %13 workdays %14%15")
            .arg(int(r.RepeatType()))
            .arg(int(r.RepeatEndType()))
            .arg(r.OccurCount())
            .arg(r.EndDate().ToQDate().toString(Qt::ISODate))
            .arg(r.Number())
            .arg(r.Day())
            .arg(r.WeekMask())
            .arg(r.WeekNumber())
            .arg(r.WeekDay())
            .arg(r.Month())
            .arg(r.Regenerate)
            .arg(r.StartDate().ToQDate().toString(Qt::ISODate))
            .arg(TDateTime(Today).ToQDate().toString(Qt::ISODate))
            .arg(WorkDays)
            .arg(ToDo ? QStringLiteral(" to-do") : QString())
            .toStdString();
    }
};

// Makes test cases from a seeded generator. Each value depends on how many were drawn before it,
// so one more draw in the middle changes all the cases that follow.
class RepeatTestRandom {
public:
    explicit RepeatTestRandom(unsigned seed) : FRandom(seed) {}
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRandom); }
    // Draws from 1 to 100, so 0 never comes true and 100 always does.
    bool Chance(int percent) { return Between(1, 100) <= percent; }

    // Regular rules of every type and end, with now and then a field out of
    // range or a regenerating to-do.
    TRepeatTestCase Rule(bool regular) {
        const double base = RepeatTestDay("2000-01-01").Value();
        const double today = base + Between(0, 40 * 365);
        // The start lies from 25 years before today to 21 years after. As the horizon is 20 years
        // after today, some starts fall beyond it and give no dates.
        const double start = today + Between(-25 * 365, 21 * 365);
        const quint8 type = quint8(Between(0, 6));
        const quint8 end = quint8(Between(0, 2));
        // Half the counts are small, the others reach past both limits, below 0 and above 4000.
        int count = Chance(50) ? Between(0, 60) : Between(-5, 5000);
        // About one end in seven lies before the start, so the correction of such an end is
        // covered as well.
        double endDate = Chance(85) ? start + Between(0, 9000) : start - Between(1, 100);
        int number = Chance(80) ? Between(1, 4) : Between(1, 255);
        int day = Between(1, 31), weekNumber = Between(1, 5), weekDay = Between(1, 7), month = Between(1, 12);
        const int mask = Chance(10) ? 0 : Between(0, 255);
        int regenerate = 0;
        bool todo = Chance(30);
        if (!regular) {
            // Spoils one field and leaves the others regular, so a failure points to that field.
            switch (Between(0, 6)) {
            case 0: day = Chance(50) ? 0 : Between(32, 255); break;
            case 1: month = Chance(50) ? 0 : Between(13, 255); break;
            case 2: weekNumber = Chance(50) ? 0 : Between(6, 255); break;
            case 3: weekDay = Chance(50) ? 0 : Between(8, 255); break;
            case 4: number = 0; break;
            // Regeneration needs the to-do's rule, because the event's rule ignores it.
            case 5: regenerate = Between(1, 10); todo = true; break;
            default: count = Between(-100000, 100000); break;
            }
        }
        TRepeatTestCase c;
        // The values drawn are at most 255, so the narrowing to a byte loses nothing.
        c.Record = RepeatTestRecord(type, end, count, endDate, quint8(number), quint8(day), quint8(mask),
                                    quint8(weekNumber), quint8(weekDay), quint8(month), regenerate, start);
        c.Today = today;
        c.WorkDays = quint8(Chance(10) ? 0 : Between(0, 127));
        c.ToDo = todo;
        return c;
    }

private:
    std::mt19937 FRandom;
};

// Filters the whole list, both bounds included. It is the plain result that the search has to
// match.
std::vector<TDateTime> RepeatTestSlice(const std::vector<TDateTime>& dates, double from, double to) {
    std::vector<TDateTime> out;
    for (const TDateTime d : dates)
        if (d.Value() >= from && d.Value() <= to) out.push_back(d);
    return out;
}

// Each of the 6000 rules is searched six times, so 36000 searches are compared with the filtered
// expansion. Every fifth rule has a spoiled field. The count of rules with dates at the end makes
// sure that agreement isn't just between empty lists.
TEST_F(RepeatInfoTest, theRangeSearchGivesTheSliceOfTheExpansion) {
    RepeatTestRandom random(20260615);
    int withDates = 0, ranges = 0;
    for (int i = 0; i < 6000; ++i) {
        const TRepeatTestCase c = random.Rule(i % 5 != 0);
        // The time of day added to the clock must not affect the horizon. Clock and setting come
        // before the record is read, because reading already expands the rule.
        TDateTime::SetClockForTesting(TDateTime(c.Today + 0.4));
        Settings::Tasks::WorkDays = c.WorkDays;
        TMemoryStream stream(c.Record);
        TToDoRepeatInfo todo(nullptr);
        TRepeatInfo event(nullptr);
        // The cast gives both sides of the choice the same type. The object behind the reference
        // still decides how regeneration is treated.
        TRepeatInfo& rule = c.ToDo ? static_cast<TRepeatInfo&>(todo) : event;
        rule.LoadFromStream(stream);
        const std::vector<TDateTime>& dates = rule.Dates();
        if (!dates.empty()) ++withDates;
        const double lo = dates.empty() ? rule.StartDate().Value() : dates.front().Value();
        // Without dates the periods lie round the start, over 400 days, where the search has to
        // find nothing.
        const double hi = dates.empty() ? lo + 400 : dates.back().Value();
        for (int k = 0; k < 6; ++k) {
            double from, to;
            switch (k) {
            case 0: from = lo - 1000; to = hi + 1000; break; // everything
            case 1: from = lo; to = lo; break;               // the first date alone
            case 2: from = hi; to = hi + 30; break;          // the last date
            default: {
                // The period begins between 40 days before the first date and 40 days after the
                // last, so some periods miss the series or only touch it.
                from = lo - 40 + random.Between(0, int(hi - lo) + 80);
                to = from + (random.Chance(50) ? random.Between(0, 31) : random.Between(0, 800));
                // A quarter past the day's beginning leaves out a date on the first day, as dates
                // lie at midnight. The later time on the last day keeps its date.
                if (random.Chance(20)) { from += 0.25; to += 0.75; } // times of day
                break;
            }
            }
            // Starts at -2, which is no valid result, so an index that was not set is noticed.
            int index = -2;
            const std::vector<TDateTime> found = rule.GetDatesInRange(TDateTime(from), TDateTime(to), &index);
            const std::vector<TDateTime> slice = RepeatTestSlice(dates, from, to);
            ++ranges;
            if (found != slice) {
                // Reports the first difference with the whole case and stops, since the cases
                // after it would most likely repeat the same message.
                ADD_FAILURE() << "case " << i << ": " << c.Describe() << "\nrange " << from << " .. " << to
                              << ": " << found.size() << " dates found, " << slice.size() << " in the expansion";
                return;
            }
            if (!slice.empty()) {
                // The dates ascend without repeats, so the first match is the only one. The index
                // counts within the whole series and not within the period.
                const auto at = std::find(dates.begin(), dates.end(), slice.front());
                ASSERT_EQ(index, int(at - dates.begin())) << "case " << i << ": " << c.Describe();
            } else {
                // An empty result is marked by -1.
                ASSERT_EQ(index, -1);
            }
        }
    }
    // The cases are not all empty ones.
    EXPECT_GT(withDates, 4000);
    EXPECT_EQ(ranges, 36000);
}

// The search relies on the day and work-day set of the last expansion. If it used the present
// ones, its result would no longer be a part of the dates the rule reports.
TEST_F(RepeatInfoTest, theRangeSearchKeepsToTheLastExpansion) {
    TRepeatInfo rule(nullptr);
    Start(rule, "2026-06-13", rtWorkDays);
    rule.SetRepeatEndType(retNoEnd);
    const std::vector<TDateTime> dates = rule.Dates();
    ASSERT_EQ(rule.DateCount(), 4000);
    // 4000 work days at five a week are 800 weeks, a little over 15 years, so the series from June
    // 2026 reaches well into 2041 and past the period searched below.
    ASSERT_GT(rule.EndDate().Value(), RepeatTestDay("2041-01-01").Value());
    // A new day and another work-day set count from the next expansion on.
    TDateTime::SetClockForTesting(RepeatTestDay("2020-01-01"));
    Settings::Tasks::WorkDays = Sa | Su;
    const TDateTime from = RepeatTestDay("2040-02-01"), to = RepeatTestDay("2046-12-31");
    const std::vector<TDateTime> before = RepeatTestSlice(dates, from.Value(), to.Value());
    // Makes sure the comparison below isn't made between empty lists.
    ASSERT_GT(before.size(), 200u);
    EXPECT_EQ(rule.GetDatesInRange(from, to), before);
    rule.CalcDates();
    // The new expansion takes 2020-01-01 as today, so its horizon is 2040-01-01. The period begins
    // a month later and is empty.
    EXPECT_EQ(rule.GetDatesInRange(from, to), std::vector<TDateTime>());
    // The last two dates are a Saturday and a Sunday, the new work days, and the second falls on
    // the horizon day itself.
    EXPECT_EQ(RepeatTestIso(rule.GetDatesInRange(RepeatTestDay("2039-12-30"), to)),
              RepeatTestIso({"2039-12-31", "2040-01-01"}));
}

TEST_F(RepeatInfoTest, periodsWithoutBoundsOrTurnedRoundAreSafe) {
    const double inf = std::numeric_limits<double>::infinity();
    // A rule stepping by days, one by months and one by the weekday of a month, as the place of a
    // date in the series is found differently for each.
    for (const TRepeatType type : {rtDaily, rtMonthly1, rtYearly2}) {
        TRepeatInfo rule(nullptr);
        Start(rule, "2026-06-15", type);
        rule.SetRepeatEndType(retNoEnd);
        EXPECT_EQ(rule.GetDatesInRange(-inf, inf), rule.Dates());
        // Bounds far outside the calendar act like open ones and have to give the whole series.
        EXPECT_EQ(rule.GetDatesInRange(-1e300, 1e300), rule.Dates());
        EXPECT_TRUE(rule.GetDatesInRange(1e300, inf).empty());
        EXPECT_TRUE(rule.GetDatesInRange(-inf, -1e300).empty());
        // A value that is no number compares false with everything, so no date can lie in such a
        // period.
        EXPECT_TRUE(rule.GetDatesInRange(std::numeric_limits<double>::quiet_NaN(), inf).empty());
        // An end before the start gives nothing, even on a date of the series.
        EXPECT_TRUE(rule.GetDatesInRange(rule.GetDate(1), rule.GetDate(0)).empty());
        int index = 0;
        // A period of one day that is a date of the series gives that date, with its index in the
        // whole series, 2.
        EXPECT_EQ(rule.GetDatesInRange(rule.GetDate(2), rule.GetDate(2), &index), std::vector<TDateTime>{rule.GetDate(2)});
        EXPECT_EQ(index, 2);
    }
}

TEST_F(RepeatInfoTest, theExpansionOfRegularRulesMatchesTheirMeaning) {
    // Another seed than the range test, and regular rules only, since the day-by-day walk can't
    // take fields out of range.
    RepeatTestRandom random(1560);
    for (int i = 0; i < 1500; ++i) {
        const TRepeatTestCase c = random.Rule(true);
        TDateTime::SetClockForTesting(TDateTime(c.Today));
        Settings::Tasks::WorkDays = c.WorkDays;
        TMemoryStream stream(c.Record);
        // The case may be marked as a to-do, but the event's rule is used for all of them. The
        // regular cases have no regeneration.
        TRepeatInfo rule(nullptr);
        rule.LoadFromStream(stream);
        // The walk reads the loaded rule's fields, the corrected end among them, so this
        // comparison doesn't check the correction itself. The work days come from the case.
        const std::vector<TDateTime> meaning = RepeatTestByMeaning(rule, c.WorkDays);
        if (rule.Dates() != meaning) {
            // Shows the first four dates of both lists, which tells a wrong first date from a
            // wrong step or end, and then stops.
            ADD_FAILURE() << "case " << i << ": " << c.Describe() << "\n"
                          << rule.DateCount() << " dates expanded, " << meaning.size() << " by the meaning; first "
                          << RepeatTestIso(rule.Dates()).mid(0, 4).join(' ').toStdString() << " / "
                          << RepeatTestIso(meaning).mid(0, 4).join(' ').toStdString();
            return;
        }
    }
}

} // namespace repeatinfotests
