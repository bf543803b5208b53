/*
 * Turns a recurrence rule into an ascending list of whole-day dates and moves the rule to and from
 * the database and a stream record. A setter changes its field and runs CalcDates, which fixes the
 * limits in Prepare and lets Expand step from the first date with NextDay. The limits stay in
 * FExpansion, where GetDatesInRange uses them to compute a slice directly or, for unusual fields,
 * to cut it from FDates. Code that writes pattern fields itself must end with CalcDates, or the
 * dates, the count and the end date no longer match the rule. A start date of 0 marks a rule as
 * absent.
 */
#include "core/items/RepeatInfo.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseTask.h"
#include "core/items/MemoryStream.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

// The rule computes on whole day serials (days since 30.12.1899) with the
// civil calendar's arithmetic done here: an expansion makes up to 4000 dates
// and every field change runs one, so it never goes through QDate.
namespace {

// Day serial of 1.1.1970.
constexpr qint64 RepeatUnixDays = 25569;

struct TRepeatCivil {
    int Year;
    int Month;
    int Day;
};

// Days since 1.1.1970 of a proleptic Gregorian date.
constexpr qint64 RepeatDaysFromCivil(qint64 y, int m, int d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day is the last day of its year.
    y -= m <= 2;
    // Eras are blocks of 400 years with 146097 days each. The shift for negative years makes the
    // division round down instead of towards zero.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 gives the days before a month: 0 for March, 31
    // for April, 61 for May.
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

TRepeatCivil RepeatCivilOf(qint64 serial) {
    const qint64 z = serial - RepeatUnixDays + 719468;
    // The inverse of RepeatDaysFromCivil; again the division has to round down for days before the
    // first era.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // The leap days are taken out before dividing by 365. For the last day of an era, 146096, this
    // gives (146096 - 100 + 4 - 1) / 365 = 399; a plain division would give 400, a year outside
    // the era.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(yoe + era * 400 + (m <= 2)), m, d};
}

constexpr qint64 RepeatSerial(qint64 y, int m, int d) {
    return RepeatDaysFromCivil(y, m, d) + RepeatUnixDays;
}
static_assert(RepeatSerial(1899, 12, 30) == 0);

// The range of dates the calendar forms (years 1-9999).
constexpr qint64 RepeatFirstDay = RepeatSerial(1, 1, 1);
constexpr qint64 RepeatLastDay = RepeatSerial(9999, 12, 31);
static_assert(RepeatFirstDay == -693593 && RepeatLastDay == 2958465);
// A horizon the calendar cannot form lies beyond its last day: no date goes further.
constexpr int RepeatNoHorizon = int(RepeatLastDay);
// Beyond this the expansion may meet dates the calendar cannot form (year
// 9999 plus an interval of up to 255 years), so a range search expands
// instead of computing.
constexpr qint64 RepeatArithmeticLimit = RepeatSerial(9000, 1, 1);

bool RepeatIsLeap(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Month 1-12.
int RepeatDaysInMonth(qint64 y, int m) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && RepeatIsLeap(y) ? 29 : days[m - 1];
}

// ISO weekday, 1 Monday … 7 Sunday (30.12.1899 was a Saturday).
int RepeatWeekDayOf(qint64 serial) {
    // The remainder of a negative serial lies between -6 and 0, and adding 12 keeps the sum
    // positive. Serial 0 gives 12 % 7 + 1 = 6, a Saturday; serial 2 gives 1, a Monday.
    return int(((serial % 7) + 12) % 7) + 1;
}

// A date the calendar can form, or false (the encode failure the rule catches).
bool RepeatEncode(qint64 y, int m, int d, int& result) {
    // The month is tested before RepeatDaysInMonth runs, because that function indexes its table
    // with it unchecked.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > RepeatDaysInMonth(y, m)) return false;
    result = int(RepeatSerial(y, m, d));
    return true;
}

// Calendar month addition, the day clipped to the target month.
bool RepeatIncMonth(qint64 serial, qint64 months, int& result) {
    const TRepeatCivil c = RepeatCivilOf(serial);
    // Months are counted from year 0, so adding an interval is plain addition; 31 January plus one
    // month becomes 28 or 29 February.
    const qint64 total = c.Year * 12 + (c.Month - 1) + months;
    const qint64 y = total >= 0 ? total / 12 : (total - 11) / 12;
    const int m = int(total - y * 12) + 1;
    if (y < 1 || y > 9999) return false;
    return RepeatEncode(y, m, std::min(c.Day, RepeatDaysInMonth(y, m)), result);
}

// The WeekNumber-th WeekDay of a month, for any field values (the month
// must be one the calendar forms). No check of the fields: values from
// other programs give what the arithmetic gives.
bool RepeatNthWeekDay(qint64 y, int m, int weekNumber, int weekDay, int& result) {
    int first;
    if (!RepeatEncode(y, m, 1, first)) return false;
    const int e = RepeatWeekDayOf(first);
    // The weekday's place in the week of the 1st, moved on by whole weeks. In a month starting on
    // a Thursday (4) the first Monday (1) comes out 3 days before the 1st, and the next line
    // brings it to the 5th.
    qint64 r = qint64(first) + (weekDay - e) + 7 * qint64(weekNumber - 1);
    if (weekDay < e) r += 7;
    // A fifth weekday the month lacks becomes the last one. The fifth Friday of a 30-day month
    // starting on a Monday would be the 33rd, so the 26th is taken.
    if (r < first || r >= qint64(first) + RepeatDaysInMonth(y, m)) r -= 7;
    if (r < RepeatFirstDay || r > RepeatLastDay) return false;
    result = int(r);
    return true;
}

// A value's whole day; the empty date for what is no date.
qint32 RepeatWholeDay(double value) {
    // Has to come before the clamp and the cast: a NaN passes through the clamp, and converting it
    // to an integer is undefined.
    if (!std::isfinite(value)) return 0;
    const double d = TDateTime(value).DatePart().Value();
    return qint32(std::clamp(d, double(RepeatFirstDay), double(RepeatLastDay)));
}

qint16 RepeatSmallInt(qint32 value) {
    return qint16(std::clamp<qint32>(value, std::numeric_limits<qint16>::min(),
                                     std::numeric_limits<qint16>::max()));
}

void RepeatWriteByte(TMemoryStream& Stream, quint8 Value) {
    Stream.WriteBuffer(&Value, 1);
}

quint8 RepeatReadByte(TMemoryStream& Stream) {
    quint8 value = 0;
    Stream.ReadBuffer(&value, 1);
    return value;
}

// LoadFromSQL reads the fields by their position, so a change of this column list must be made
// there too.
const QString RepeatSelectSQL = QStringLiteral(
    "select StartDate,RepeatType,RepeatEndType,OccurCount,EndDate,Number,NDay,WeekMask,WeekNumber,NWeekDay,"
    "NMonth,Regenerate from RepeatInfo where idTask=:P0");
const QString RepeatExistsSQL = QStringLiteral("select idTask from RepeatInfo where idTask=:P0");
const QString RepeatDeleteSQL = QStringLiteral("delete from RepeatInfo where idTask=:P0");

} // namespace

// --- construction ----------------------------------------------------------------------------

TRepeatInfo::TRepeatInfo(TBaseTask* Parent) : TRepeatInfo(Parent, false) {}

// Both statements number their parameters alike, with the item's id as P12 in each, so that
// StoreToSQL can fill either one.
TRepeatInfo::TRepeatInfo(TBaseTask* Parent, bool ToDoRule)
    : FParent(Parent),
      FToDoRule(ToDoRule),
      FStoreUpdSQL(QStringLiteral(
          "update RepeatInfo set StartDate=:P0,RepeatType=:P1,RepeatEndType=:P2,OccurCount=:P3,EndDate=:P4,"
          "Number=:P5,NDay=:P6,WeekMask=:P7,WeekNumber=:P8,NWeekDay=:P9,NMonth=:P10,Regenerate=:P11 "
          "where idTask=:P12")),
      FStoreNewSQL(QStringLiteral(
          "insert into RepeatInfo (StartDate,RepeatType,RepeatEndType,OccurCount,EndDate,Number,NDay,WeekMask,"
          "WeekNumber,NWeekDay,NMonth,Regenerate,idTask) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,"
          ":P11,:P12)")) {
    Reset();
}

TRepeatInfo::~TRepeatInfo() = default;

// Copies the rule but not the parent or the kind of rule, and recomputes the dates instead of
// copying them: FToDoRule decides whether Regenerate has an effect, so the same fields can give
// other dates here.
void TRepeatInfo::Assign(const TRepeatInfo& RepeatInfo) {
    FStartDate = RepeatInfo.FStartDate;
    FRepeatType = RepeatInfo.FRepeatType;
    FRepeatEndType = RepeatInfo.FRepeatEndType;
    FOccurCount = RepeatInfo.FOccurCount;
    FEndDate = RepeatInfo.FEndDate;
    FNumber = RepeatInfo.FNumber;
    FDay = RepeatInfo.FDay;
    FWeekMask = RepeatInfo.FWeekMask;
    FWeekNumber = RepeatInfo.FWeekNumber;
    FWeekDay = RepeatInfo.FWeekDay;
    FMonth = RepeatInfo.FMonth;
    Regenerate = RepeatInfo.Regenerate;
    CalcDates();
}

// Derives the pattern from the start date, so the date itself fits whatever repeat type is set.
// Wednesday the 17th gives day 17, week mask 4 (bit 2), week number (17 - 1) / 7 + 1 = 3 and
// weekday 3. The interval returns to 1.
void TRepeatInfo::Reset() {
    const TRepeatCivil c = RepeatCivilOf(FStartDate);
    const int weekDay = RepeatWeekDayOf(FStartDate);
    FNumber = 1;
    FDay = quint8(c.Day);
    FWeekMask = quint8(1u << (weekDay - 1));
    FWeekNumber = quint8((c.Day - 1) / 7 + 1);
    FWeekDay = quint8(weekDay);
    FMonth = quint8(c.Month);
    Regenerate = 0;
    CalcDates();
}

TDateTime TRepeatInfo::GetDate(int Index) const {
    // An index outside the list gives the empty date instead of an error.
    if (Index < 0 || Index >= DateCount()) return TDateTime();
    return FDates[size_t(Index)];
}

void TRepeatInfo::StampParent() {
    if (!FParent) return;
    FParent->SetLastChanged(TDateTime::Now());
    FParent->SetModified(true);
}

// --- setters ---------------------------------------------------------------------------------

void TRepeatInfo::SetStartDate(TDateTime Value) {
    const qint32 day = RepeatWholeDay(Value.Value());
    if (day == FStartDate) return;
    // The first date a rule gets sets its whole pattern; later changes keep the pattern and only
    // turn the week days.
    if (FStartDate == 0) {
        FStartDate = day;
        Reset();
        return;
    }
    // The days moved, modulo a week and never negative: moving back by 2 days counts as 5 forward.
    const int k = int(((qint64(day) - FStartDate) % 7 + 7) % 7);
    const unsigned mask = FWeekMask & 0x7Fu;
    FStartDate = day;
    // Rotates the week days together with the start. Monday and Wednesday (mask 5) moved by 2 days
    // become Wednesday and Friday (mask 20); days pushed past Sunday come back in at Monday.
    FWeekMask = quint8(((mask << k) | (mask >> (7 - k))) & 0x7Fu);
    CalcDates();
    StampParent();
}

void TRepeatInfo::SetRepeatType(TRepeatType Value) {
    if (Value == FRepeatType) return;
    FRepeatType = Value;
    Reset();
}

void TRepeatInfo::SetRepeatEndType(TRepeatEndType Value) {
    if (Value == FRepeatEndType) return;
    FRepeatEndType = Value;
    CalcDates();
    StampParent();
}

void TRepeatInfo::SetOccurCount(qint32 Value) {
    if (Value == FOccurCount) return;
    FOccurCount = Value;
    // A changed count also makes the count the end of the series, and CalcDates then derives the
    // end date from it.
    FRepeatEndType = retOccurrence;
    CalcDates();
    StampParent();
}

void TRepeatInfo::SetEndDate(TDateTime Value) {
    const qint32 day = RepeatWholeDay(Value.Value());
    if (day == FEndDate) return;
    FEndDate = day;
    // A changed end date takes over as the end of the series in the same way, and CalcDates then
    // counts the occurrences.
    FRepeatEndType = retDate;
    CalcDates();
    StampParent();
}

// The pattern setters take any byte without a range check. AlignDay and NextDay cope with values
// the calendar cannot form, and Regular keeps them away from the direct arithmetic.
#define VEXA_REPEAT_SETTER(Name, Field)                                                                        \
    void TRepeatInfo::Set##Name(quint8 Value) {                                                                 \
        if (Value == Field) return;                                                                            \
        Field = Value;                                                                                         \
        CalcDates();                                                                                           \
        StampParent();                                                                                         \
    }
VEXA_REPEAT_SETTER(Number, FNumber)
VEXA_REPEAT_SETTER(Day, FDay)
VEXA_REPEAT_SETTER(WeekMask, FWeekMask)
VEXA_REPEAT_SETTER(WeekNumber, FWeekNumber)
VEXA_REPEAT_SETTER(WeekDay, FWeekDay)
VEXA_REPEAT_SETTER(Month, FMonth)
#undef VEXA_REPEAT_SETTER

// --- the expansion ---------------------------------------------------------------------------

TRepeatInfo::TExpansion TRepeatInfo::Prepare() const {
    TExpansion e;
    // The work days are read from the settings at this moment; stored dates follow a changed
    // setting only at the next CalcDates.
    e.WorkDays = quint8(Settings::Tasks::WorkDays.Get() & 0xFF);
    e.Regenerating = FToDoRule && Regenerate > 0;
    e.Today = RepeatWholeDay(TDateTime::Today().Value());
    // Serials below 1 are raised to 1, so the empty date 0 is never the day the alignment starts
    // from.
    e.First = AlignDay(FStartDate > 1 ? FStartDate : 1, e);
    // The series ends at the earlier of 130 years after its first date and 20 years after today.
    // One that begins in 2000 and is computed in 2024 runs to 2044, not to 2130.
    int byFirst, byToday;
    if (!RepeatIncMonth(e.First, 1560, byFirst)) byFirst = RepeatNoHorizon;
    if (!RepeatIncMonth(e.Today, 240, byToday)) byToday = RepeatNoHorizon;
    e.Horizon = std::min(byFirst, byToday);
    e.OccurCount = FOccurCount;
    e.EndDate = FEndDate;
    if (FRepeatEndType == retOccurrence && e.OccurCount < 0) e.OccurCount = 0;
    // An end date before the start is replaced by one nine days after it: start 100 with end 90
    // gives 109, ten days in all. CalcDates writes the new date back to the rule.
    if (FRepeatEndType == retDate && FStartDate > FEndDate) e.EndDate = FStartDate + 9;
    e.Cap = FRepeatEndType == retOccurrence ? std::min(e.OccurCount, MaxDates) : MaxDates;
    // An end date can only shorten the horizon, never extend it.
    if (FRepeatEndType == retDate) e.Horizon = std::min(e.Horizon, e.EndDate);
    return e;
}

int TRepeatInfo::AlignDay(int D, const TExpansion& E) const {
    // A series runs in the period (month or year) of its start and every
    // Number-th one after it, so a start past its period's date begins a
    // whole interval later. An interval of 0 (only in records of other
    // programs) moves the other kinds on by one period, as they always did.
    const int periods = FRepeatType == rtMonthly1 ? FNumber : std::max<int>(FNumber, 1);
    return AlignDay(D, E, periods);
}

int TRepeatInfo::AlignDay(int D, const TExpansion& E, int Periods) const {
    // A regenerating rule has no pattern to align to, so the day stands as it is.
    if (E.Regenerating) return D;
    switch (FRepeatType) {
    case rtDaily:
        return D;
    case rtWeekly:
    case rtWorkDays: {
        const unsigned mask = (FRepeatType == rtWeekly ? FWeekMask : E.WorkDays) & 0x7Fu;
        // With no day set there is nothing to search for. NextDay then moves on day by day, which
        // FirstOnOrAfter matches by taking an empty mask as all seven days.
        if (mask == 0) return D;
        // For Monday and Wednesday (mask 5) seen from a Thursday (3), 5 >> 3 is 0 and 5 << 4 sets
        // bit 4 first, so the result is D + 4, the next Monday.
        const int w = RepeatWeekDayOf(D) - 1;
        // The set days from D's weekday on, then those of the next week.
        const unsigned ahead = (mask >> w) | (mask << (7 - w));
        return D + std::countr_zero(ahead & 0x7Fu);
    }
    case rtMonthly1: {
        TRepeatCivil c = RepeatCivilOf(D);
        // Past the pattern's day the series begins a whole step later: day 10, every 2 months,
        // from 15 January gives 10 March.
        if (c.Day > FDay) {
            int moved;
            if (!RepeatIncMonth(D, Periods, moved)) return D;
            c = RepeatCivilOf(moved);
        }
        int r;
        // The day is clipped to the month, so day 31 falls on 30 April. A day of 0 cannot be
        // encoded and leaves D as it is.
        if (!RepeatEncode(c.Year, c.Month, std::min<int>(FDay, RepeatDaysInMonth(c.Year, c.Month)), r)) return D;
        return r;
    }
    case rtMonthly2: {
        const TRepeatCivil c = RepeatCivilOf(D);
        int a;
        if (!RepeatNthWeekDay(c.Year, c.Month, FWeekNumber, FWeekDay, a)) return D;
        if (D <= a) return a;
        int next, r;
        // When the later month lies beyond the calendar, the date already found is returned
        // although it is before D; Expand stops at a step that does not move forward.
        if (!RepeatIncMonth(D, Periods, next)) return a;
        const TRepeatCivil n = RepeatCivilOf(next);
        if (!RepeatNthWeekDay(n.Year, n.Month, FWeekNumber, FWeekDay, r)) return a;
        return r;
    }
    case rtYearly1: {
        // Must come first, since RepeatDaysInMonth below would index its table with the month
        // unchecked.
        if (FMonth < 1 || FMonth > 12) return D;
        const int y = RepeatCivilOf(D).Year;
        int a, r;
        // Day 29 in February becomes the 28th in common years and the 29th again in leap years.
        if (!RepeatEncode(y, FMonth, std::min<int>(FDay, RepeatDaysInMonth(y, FMonth)), a)) return D;
        if (D <= a) return a;
        const qint64 next = qint64(y) + Periods;
        if (!RepeatEncode(next, FMonth, std::min<int>(FDay, RepeatDaysInMonth(next, FMonth)), r)) return a;
        return r;
    }
    case rtYearly2: {
        const int y = RepeatCivilOf(D).Year;
        int a, r;
        // No separate month test is needed here: RepeatNthWeekDay fails for a month outside 1 to
        // 12.
        if (!RepeatNthWeekDay(y, FMonth, FWeekNumber, FWeekDay, a)) return D;
        if (D <= a) return a;
        if (!RepeatNthWeekDay(qint64(y) + Periods, FMonth, FWeekNumber, FWeekDay, r)) return a;
        return r;
    }
    }
    // Reached for a repeat type outside the known ones, which a loaded record can hold because the
    // stored byte is cast unchecked.
    return D;
}

int TRepeatInfo::NextDay(int A, const TExpansion& E) const {
    switch (FRepeatType) {
    case rtDaily:
        return A + FNumber;
    case rtWeekly:
    case rtWorkDays: {
        // The next set day, with the skipped weeks still left out.
        const int n = AlignDay(A + 1, E);
        // A higher weekday means the date is still in A's week, where the interval does not count.
        // With Monday and Wednesday every 2 weeks, a Wednesday finds the Monday 5 days on and adds
        // 7, so the step is 12 days.
        if (RepeatWeekDayOf(n) > RepeatWeekDayOf(A)) return n;
        return n + 7 * (int(FNumber) - 1);
    }
    // The monthly and yearly steps land in the series' next period (yearly
    // ones on a January date in the December before it), so from there the
    // alignment moves on by one period, not by the interval. Monthly on a
    // day lands on or before its day, where the alignment does not move.
    case rtMonthly1: {
        int moved;
        // Stepping from a clipped date is harmless because AlignDay restores the pattern's day: 31
        // January, 28 February, then 28 March aligned to 31 March.
        if (!RepeatIncMonth(A, FNumber, moved)) return A;
        return AlignDay(moved, E, FNumber);
    }
    case rtMonthly2: {
        const TRepeatCivil c = RepeatCivilOf(A);
        int first, moved;
        // Steps from the 1st, not from A. The second Tuesday may be the 14th in one month and the
        // 11th in a later one; a step from the 14th would land past it and skip that month.
        if (!RepeatEncode(c.Year, c.Month, 1, first) || !RepeatIncMonth(first, FNumber, moved)) return A;
        return AlignDay(moved, E, 1);
    }
    case rtYearly1:
    case rtYearly2: {
        int moved;
        if (!RepeatIncMonth(A, 12 * qint64(FNumber), moved)) return A;
        // Going back 31 days keeps the landing before the pattern's date. The first Monday of
        // September 2024 is the 2nd, a year on that of 2025 is the 1st; aligning from 2 September
        // 2025 would skip to 2026, from 2 August it finds the 1st.
        return AlignDay(moved - 31, E, 1);
    }
    }
    return A;
}

void TRepeatInfo::Expand(const TExpansion& E, std::vector<TDateTime>& Out) const {
    Out.clear();
    // A first date on or past the horizon gives an empty series; GetDatesInRange has to apply the
    // same test.
    if (E.First == 0 || E.Cap <= 0 || E.First >= E.Horizon) return;
    int d = E.First;
    for (;;) {
        Out.push_back(TDateTime(double(d)));
        if (int(Out.size()) >= E.Cap) break;
        const int n = NextDay(d, E);
        // A step that does not advance ends the series. It is how NextDay reports that the
        // calendar is exhausted, and it also keeps an interval of 0 from looping.
        if (n > E.Horizon || n <= d) break;
        d = n;
    }
}

void TRepeatInfo::CalcDates() {
    // Kept as a member because GetDatesInRange must work with the very limits that FDates was made
    // from.
    FExpansion = Prepare();
    const TExpansion& e = FExpansion;
    FOccurCount = e.OccurCount;
    FEndDate = e.EndDate;
    Expand(e, FDates);
    // Of count and end date, the one that does not end the series is derived from the dates. Daily
    // from serial 100 with 3 occurrences gives the end date 102; an empty list gives the start
    // date.
    if (FRepeatEndType != retDate) FEndDate = FDates.empty() ? FStartDate : qint32(FDates.back().Value());
    if (FRepeatEndType != retOccurrence) FOccurCount = qint32(FDates.size());
}

namespace {
// The day of a value moved by `step`, its time of day kept (the rule
// computes on days; a caller's time of day is not the rule's business).
template <class TStep> TDateTime RepeatOnDay(TDateTime value, TStep step) {
    if (!std::isfinite(value.Value())) return value;
    const double day = value.DatePart().Value();
    // A day outside the calendar's range is returned unchanged, so that the cast to int below
    // always fits.
    if (!(day >= RepeatFirstDay && day <= RepeatLastDay)) return value;
    const double time = value.TimePart().Value();
    const double moved = double(step(int(day)));
    // Below zero the time of day counts away from zero: -1.25 is the day -1 at 6:00. The sign
    // therefore follows the moved day, and -1.25 moved by 3 days becomes 2.25.
    return TDateTime(moved >= 0 ? moved + time : moved - time);
}
} // namespace

TDateTime TRepeatInfo::AlignDate(TDateTime D) const {
    // AlignDay and NextDay read only these two members of the expansion, so a full Prepare is not
    // needed; a new use of another member there would have to be filled in here and in NextDate.
    TExpansion e;
    e.WorkDays = quint8(Settings::Tasks::WorkDays.Get() & 0xFF);
    e.Regenerating = FToDoRule && Regenerate > 0;
    return RepeatOnDay(D, [&](int day) { return AlignDay(day, e); });
}

TDateTime TRepeatInfo::NextDate(TDateTime A) const {
    TExpansion e;
    e.WorkDays = quint8(Settings::Tasks::WorkDays.Get() & 0xFF);
    e.Regenerating = FToDoRule && Regenerate > 0;
    return RepeatOnDay(A, [&](int day) { return NextDay(day, e); });
}

TDateTime TRepeatInfo::NthWeekDayOfMonth(int Year, int Month, int WeekNumber, int WeekDay) {
    int r;
    if (!RepeatNthWeekDay(Year, Month, WeekNumber, WeekDay, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return TDateTime(double(r));
}

// --- dates of a range ------------------------------------------------------------------------

bool TRepeatInfo::Regular(const TExpansion& E) const {
    // Says whether the closed formulas of FirstOnOrAfter give the same series as stepping. Each
    // type is tested only for the fields it uses, so an odd month does not matter to a weekly
    // rule.
    if (E.Regenerating) return false;
    // FirstOnOrAfter divides by the interval, so 0 must be refused here.
    if (FNumber < 1) return false;
    const bool day = FDay >= 1 && FDay <= 31;
    const bool month = FMonth >= 1 && FMonth <= 12;
    const bool nth = FWeekNumber >= 1 && FWeekNumber <= 5 && FWeekDay >= 1 && FWeekDay <= 7;
    switch (FRepeatType) {
    case rtDaily:
    case rtWeekly:
    case rtWorkDays:
        return true;
    case rtMonthly1:
        return day;
    case rtMonthly2:
        return nth;
    case rtYearly1:
        return day && month;
    case rtYearly2:
        return nth && month;
    }
    return false;
}

// Day lies on or after the first date. The series of a regular rule is
// First, then: daily every Number days; weekly the set days of every
// Number-th week counted from First's week (Monday to Sunday); monthly the
// pattern's day in every Number-th month from First's; yearly that of
// every Number-th year from First's.
bool TRepeatInfo::FirstOnOrAfter(int Day, const TExpansion& E, int& Date, qint64& Ordinal) const {
    const qint64 n = FNumber;
    const qint64 first = E.First;
    if (Day <= first) {
        Date = E.First;
        Ordinal = 0;
        return true;
    }
    switch (FRepeatType) {
    case rtDaily: {
        // The division rounds up: from first date 100 every 3 days, day 104 gives k = (4 + 2) / 3
        // = 2, the date 106.
        const qint64 k = (Day - first + n - 1) / n;
        Date = int(first + k * n);
        Ordinal = k;
        return true;
    }
    case rtWeekly:
    case rtWorkDays: {
        unsigned mask = (FRepeatType == rtWeekly ? FWeekMask : E.WorkDays) & 0x7Fu;
        if (mask == 0) mask = 0x7F;
        const int perWeek = std::popcount(mask);
        const int firstBit = RepeatWeekDayOf(first) - 1;
        const qint64 week0 = first - firstBit; // Monday of First's week
        // The first week holds only the set days from First on, so it is counted apart from the
        // full weeks.
        const int inFirstWeek = std::popcount(mask >> firstBit);
        const qint64 w = (Day - week0) / 7;
        const int dayBit = RepeatWeekDayOf(Day) - 1;
        // The first series week that is not before Day's week, counted in steps of n weeks.
        qint64 j = (w + n - 1) / n;
        int bit;
        if (j * n == w) {
            // Clears the days before Day's weekday. If none is left in this series week, the
            // search goes on with the first set day of the next one.
            const unsigned rest = mask >> dayBit << dayBit;
            if (rest != 0) {
                bit = std::countr_zero(rest);
            } else {
                ++j;
                bit = std::countr_zero(mask);
            }
        } else {
            bit = std::countr_zero(mask);
        }
        const unsigned before = mask & ((1u << bit) - 1);
        Date = int(week0 + 7 * j * n + bit);
        // Every 2 weeks on Monday, Wednesday and Friday, starting on a Wednesday: the first week
        // has 2 dates. For the Wednesday two weeks later j is 1 and one set day comes before it,
        // so the ordinal is 2 + 0 + 1 = 3.
        Ordinal = j == 0 ? std::popcount(before >> firstBit) : inFirstWeek + (j - 1) * perWeek + std::popcount(before);
        return true;
    }
    case rtMonthly1:
    case rtMonthly2: {
        const TRepeatCivil f = RepeatCivilOf(first);
        const TRepeatCivil l = RepeatCivilOf(Day);
        // Months are numbered through from year 0, so differences and steps carry over the turn of
        // a year.
        const qint64 m0 = qint64(f.Year) * 12 + f.Month - 1;
        const qint64 diff = qint64(l.Year) * 12 + l.Month - 1 - m0;
        qint64 j = (diff + n - 1) / n;
        const auto dateOf = [&](qint64 k) {
            const qint64 m = m0 + k * n;
            const qint64 y = m / 12;
            const int month = int(m % 12) + 1;
            if (FRepeatType == rtMonthly1)
                return RepeatSerial(y, month, std::min<int>(FDay, RepeatDaysInMonth(y, month)));
            int r = 0;
            // The result is not tested: a regular rule always has this date in a month of the
            // calendar, and the caller keeps the horizon below RepeatArithmeticLimit.
            RepeatNthWeekDay(y, month, FWeekNumber, FWeekDay, r);
            return qint64(r);
        };
        qint64 c = dateOf(j);
        // One step is enough, as the next series month lies wholly after Day's month. On day 15
        // every 2 months from January, 20 March first gives 15 March and then 15 May.
        if (c < Day) c = dateOf(++j);
        Date = int(c);
        Ordinal = j;
        return true;
    }
    case rtYearly1:
    case rtYearly2: {
        const qint64 y0 = RepeatCivilOf(first).Year;
        const qint64 diff = RepeatCivilOf(Day).Year - y0;
        qint64 j = (diff + n - 1) / n;
        const auto dateOf = [&](qint64 k) {
            const qint64 y = y0 + k * n;
            if (FRepeatType == rtYearly1)
                return RepeatSerial(y, FMonth, std::min<int>(FDay, RepeatDaysInMonth(y, FMonth)));
            int r = 0;
            RepeatNthWeekDay(y, FMonth, FWeekNumber, FWeekDay, r);
            return qint64(r);
        };
        qint64 c = dateOf(j);
        // The same single correction, here when Day lies later in a series year than the pattern's
        // date.
        if (c < Day) c = dateOf(++j);
        Date = int(c);
        Ordinal = j;
        return true;
    }
    }
    return false;
}

std::vector<TDateTime> TRepeatInfo::GetDatesInRange(TDateTime FromDate, TDateTime ToDate, int* FirstIndex) const {
    std::vector<TDateTime> result;
    // Stays -1 for an empty result; otherwise it becomes the index of the first returned date
    // within the whole series.
    if (FirstIndex) *FirstIndex = -1;
    // The dates are whole days, so the bounds shrink inwards: from 100.5 to 105.9 covers 101 to
    // 105.
    const double from = std::ceil(FromDate.Value());
    const double to = std::floor(ToDate.Value());
    if (!(from <= to)) return result; // also NaN
    const TExpansion& e = FExpansion;
    if (e.First == 0 || e.Cap <= 0 || e.First >= e.Horizon) return result;
    if (to < e.First || from > e.Horizon) return result;
    // The bounds are compared as doubles and cast only when they lie inside the series, so a very
    // distant bound cannot overflow the int.
    const int lo = from > e.First ? int(from) : e.First;
    const int hi = to < e.Horizon ? int(to) : e.Horizon;

    int date;
    qint64 ordinal;
    // The order of the tests matters: FirstOnOrAfter may run only for regular fields and a horizon
    // below the limit, because it neither checks its divisor nor the dates it forms.
    if (!Regular(e) || e.Horizon >= RepeatArithmeticLimit || !FirstOnOrAfter(lo, e, date, ordinal)) {
        // Out-of-range fields follow the expansion wherever it goes: the
        // slice of its dates (at most 4000).
        const auto before = [](TDateTime a, TDateTime b) { return a.Value() < b.Value(); };
        // Binary search works because Expand only appends dates later than the one before.
        const auto begin = std::lower_bound(FDates.begin(), FDates.end(), TDateTime(double(lo)), before);
        const auto end = std::upper_bound(begin, FDates.end(), TDateTime(double(hi)), before);
        if (begin != end && FirstIndex) *FirstIndex = int(begin - FDates.begin());
        result.assign(begin, end);
        return result;
    }
    // The range holds no date when the series has used up its count before it, or when the next
    // date falls behind its end.
    if (ordinal >= e.Cap || date > hi) return result;
    if (FirstIndex) *FirstIndex = int(ordinal);
    // Room for the dates up to the period's end at the pattern's densest.
    const qint64 span = qint64(hi) - date, n = FNumber;
    // An upper estimate for the reservation alone, made with the shortest month (28 days) and year
    // (365); it does not decide which dates are returned.
    qint64 room = 1;
    switch (FRepeatType) {
    case rtDaily: room += span / n; break;
    case rtWeekly:
    case rtWorkDays: room += (span / (7 * n) + 1) * 7; break;
    case rtMonthly1:
    case rtMonthly2: room += span / (28 * n); break;
    default: room += span / (365 * n); break;
    }
    result.reserve(size_t(std::min(room, qint64(e.Cap) - ordinal)));
    qint64 k = ordinal;
    for (;;) {
        result.push_back(TDateTime(double(date)));
        // The ordinal counts against the cap of the whole series: with a cap of 5 and a first
        // ordinal of 3, at most two dates are returned.
        if (++k >= e.Cap) break;
        // The same step as in Expand, so both ways lead to the same dates.
        const int next = NextDay(date, e);
        if (next > hi || next <= date) break;
        date = next;
    }
    return result;
}

// --- storage ---------------------------------------------------------------------------------

void TRepeatInfo::Load() {
    if (!FParent) {
        FStartDate = 0;
        return;
    }
    TSQL& q = *FParent->DB().PrepareReadSQL(RepeatSelectSQL);
    q.Params()[0].SetAsInt64(FParent->idItem());
    q.ExecQuery();
    try {
        LoadFromSQL(q);
    } catch (...) {
        // The query is closed on this path as well, before the error goes on to the caller.
        q.Close();
        throw;
    }
    q.Close();
}

void TRepeatInfo::LoadFromSQL(TSQL& Query) {
    // No row means the item has no rule, which the start date 0 expresses.
    if (Query.Eof()) {
        FStartDate = 0;
        return;
    }
    FStartDate = RepeatWholeDay(Query.Fields(0).AsDateTime().Value());
    FRepeatType = TRepeatType(quint8(Query.Fields(1).AsInteger()));
    FRepeatEndType = TRepeatEndType(quint8(Query.Fields(2).AsInteger()));
    FOccurCount = Query.Fields(3).AsInteger();
    FEndDate = RepeatWholeDay(Query.Fields(4).AsDateTime().Value());
    const qint32 number = Query.Fields(5).AsInteger();
    // The interval must not become 0, with which a daily series would end after its first date.
    // The second test is on the narrowed value: 256 would turn into 0 as a byte, so it is read as
    // 1.
    FNumber = number < 1 || quint8(number) == 0 ? 1 : quint8(number);
    FDay = quint8(Query.Fields(6).AsInteger());
    FWeekMask = quint8(Query.Fields(7).AsInteger());
    FWeekNumber = quint8(Query.Fields(8).AsInteger());
    FWeekDay = quint8(Query.Fields(9).AsInteger());
    FMonth = quint8(Query.Fields(10).AsInteger());
    Regenerate = Query.Fields(11).AsInteger();
    CalcDates();
}

void TRepeatInfo::StoreToSQL(TSQL& Statement, qint64 ID) const {
    // The counts are small integers in the table; a count beyond them makes
    // the same series (at most 4000 dates), so it is kept at the limit
    // rather than refused by the engine.
    Statement.Params()[0].SetAsDateTime(StartDate());
    Statement.Params()[1].SetAsInteger(FRepeatType);
    Statement.Params()[2].SetAsInteger(FRepeatEndType);
    Statement.Params()[3].SetAsInteger(RepeatSmallInt(FOccurCount));
    Statement.Params()[4].SetAsDateTime(EndDate());
    Statement.Params()[5].SetAsInteger(FNumber);
    Statement.Params()[6].SetAsInteger(FDay);
    Statement.Params()[7].SetAsInteger(FWeekMask);
    Statement.Params()[8].SetAsInteger(FWeekNumber);
    Statement.Params()[9].SetAsInteger(FWeekDay);
    Statement.Params()[10].SetAsInteger(FMonth);
    Statement.Params()[11].SetAsInteger(RepeatSmallInt(Regenerate));
    Statement.Params()[12].SetAsInt64(ID);
    Statement.ExecQuery();
}

void TRepeatInfo::StoreInfo() {
    if (!FParent) throw EVexaError(QStringLiteral("A recurrence rule without its item cannot be stored"));
    // A rule without a start takes the item's start time or else its end time. As the start was 0,
    // SetStartDate goes through Reset and takes the pattern from that date too.
    if (FStartDate == 0) {
        if (!FParent->StartTime().IsEmpty())
            SetStartDate(FParent->StartTime());
        else if (!FParent->EndTime().IsEmpty())
            SetStartDate(FParent->EndTime());
    }
    TDB& db = FParent->DB();
    const qint64 id = FParent->idItem();
    TSQL& update = *db.PrepareWriteSQL(1, FStoreUpdSQL);
    StoreToSQL(update, id);
    // No updated row means the item had no rule stored, so the same values are inserted. StoreInfo
    // opens no transaction itself and relies on the caller's.
    if (update.RowsAffected() == 0) StoreToSQL(*db.PrepareWriteSQL(1, FStoreNewSQL), id);
}

void TRepeatInfo::Store(bool InTransaction) {
    if (!FParent) throw EVexaError(QStringLiteral("A recurrence rule without its item cannot be stored"));
    TDB& db = FParent->DB();
    TWriteTransaction tr(db);
    StoreInfo();
    // An exception from StoreInfo skips this commit, so a half-done store is not made permanent.
    tr.Commit();
}

void TRepeatInfo::Delete(bool InTransaction) {
    if (FParent && FParent->idItem() != 0) {
        TDB& db = FParent->DB();
        const qint64 id = FParent->idItem();
        if (InTransaction) {
            // The caller's transaction may hold a row it wrote itself, which
            // the read transaction's existence test would not see.
            TSQL& del = *db.PrepareWriteSQL(1, RepeatDeleteSQL);
            del.Params()[0].SetAsInt64(id);
            del.ExecQuery();
            if (del.RowsAffected() > 0) StampParent();
        } else if (db.ReadFieldAsInt64(RepeatExistsSQL, id) != -1) {
            // Reached only when a row was found, so an item without a stored rule costs no write
            // transaction.
            TWriteTransaction tr(db);
            TSQL& del = *db.PrepareWriteSQL(1, RepeatDeleteSQL);
            del.Params()[0].SetAsInt64(id);
            del.ExecQuery();
            tr.Commit();
            // After the commit, so a delete that fails does not mark the item as changed.
            StampParent();
        }
    }
    FStartDate = 0;
}

// --- stream record ---------------------------------------------------------------------------

void TRepeatInfo::StoreToStream(TMemoryStream& Stream) const {
    // The order and widths of these writes are the record's format, and LoadFromStream must read
    // them in the same sequence. The start date comes last.
    RepeatWriteByte(Stream, FRepeatType);
    RepeatWriteByte(Stream, FRepeatEndType);
    Stream.WriteInt32(FOccurCount);
    Stream.WriteDouble(double(FEndDate));
    RepeatWriteByte(Stream, FNumber);
    RepeatWriteByte(Stream, FDay);
    RepeatWriteByte(Stream, FWeekMask);
    RepeatWriteByte(Stream, FWeekNumber);
    RepeatWriteByte(Stream, FWeekDay);
    RepeatWriteByte(Stream, FMonth);
    Stream.WriteInt32(Regenerate);
    Stream.WriteDouble(double(FStartDate));
}

void TRepeatInfo::LoadFromStream(TMemoryStream& Stream) {
    // Read whole first: a truncated record changes nothing.
    const quint8 type = RepeatReadByte(Stream);
    const quint8 endType = RepeatReadByte(Stream);
    const qint32 occurCount = Stream.ReadInt32();
    const double endDate = Stream.ReadDouble();
    // Interval, day, week mask, week number, weekday and month, which StoreToStream writes as six
    // single bytes.
    quint8 bytes[6];
    Stream.ReadBuffer(bytes, sizeof bytes);
    const qint32 regenerate = Stream.ReadInt32();
    const double startDate = Stream.ReadDouble();
    FRepeatType = TRepeatType(type);
    FRepeatEndType = TRepeatEndType(endType);
    FOccurCount = occurCount;
    // Dates from a record may hold any double; this turns NaN or infinity into the empty date and
    // clamps the rest to the calendar.
    FEndDate = RepeatWholeDay(endDate);
    FNumber = bytes[0];
    FDay = bytes[1];
    FWeekMask = bytes[2];
    FWeekNumber = bytes[3];
    FWeekDay = bytes[4];
    FMonth = bytes[5];
    Regenerate = regenerate;
    FStartDate = RepeatWholeDay(startDate);
    CalcDates();
}

// --- description -----------------------------------------------------------------------------

QString TRepeatInfo::ToString() const {
    const QLocale locale = QLocale::system();
    const QString space = QStringLiteral(" ");
    const auto unit = [](int type) { return GetLangStrItem(LangRepeatUnits, type); };
    // A regenerating rule is described by its interval alone; pattern and end are left out.
    if (Regenerate > 0)
        return Format(GetLangStr(LangRepeatRegenerate), {QString::number(Regenerate) + space + unit(FRepeatType)});

    // Qt counts months from 1 and weekdays from Monday as 1, as the fields do, so no shift is
    // needed; the list of week numbers starts at 0.
    const QString monthName = locale.monthName(FMonth, QLocale::LongFormat);
    const QString weekDayName = locale.dayName(FWeekDay, QLocale::LongFormat);
    const QString weekNumber = GetLangStrItem(LangRepeatWeekNumbers, int(FWeekNumber) - 1);
    QString head;
    switch (FRepeatType) {
    case rtYearly1:
        head = monthName + space + QString::number(FDay);
        break;
    case rtYearly2:
        head = weekNumber + space + weekDayName + space + Format(GetLangStr(LangRepeatOfMonth), {monthName});
        break;
    case rtWorkDays:
        head = unit(6);
        break;
    default:
        head = QString::number(FNumber) + space + unit(FRepeatType);
        break;
    }
    QString result = Format(GetLangStr(LangRepeatEvery), {head});

    QString detail;
    if (FRepeatType == rtWeekly) {
        QStringList days;
        // Bit 0 is Monday, the same numbering that Reset and AlignDay use.
        for (int i = 0; i < 7; ++i)
            if (FWeekMask & (1u << i)) days << GetLangStrItem(LangRepeatWeekDays, i);
        detail = days.join(QStringLiteral(", "));
    } else if (FRepeatType == rtMonthly1) {
        detail = Format(GetLangStr(LangRepeatMonthDay), {int(FDay)});
    } else if (FRepeatType == rtMonthly2) {
        detail = weekNumber + space + weekDayName;
    }
    // Daily, yearly and work-day rules have no detail, as the head already says everything about
    // them.
    if (!detail.isEmpty()) result += space + Format(GetLangStr(LangRepeatOn), {detail});

    result += QStringLiteral(". ") + QChar(0x00A0);
    // The end date shown is also right for a rule ended by its count, because CalcDates keeps it
    // at the last date.
    if (FRepeatEndType == retNoEnd)
        result += GetLangStr(LangRepeatNoEnd);
    else
        result += Format(GetLangStr(LangRepeatPeriod), {DateToStr(StartDate()), DateToStr(EndDate())});
    return result;
}
