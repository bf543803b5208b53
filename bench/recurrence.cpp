// Recurrence rules. The dates of a period (GetDatesInRange) against a naive
// walk over the same period in the same run: from the rule's first date one
// day at a time to the period's end, each day tested against the pattern
// and counted toward the cap. Daily, weekly (three weekdays, every second
// week), monthly on the last Friday and yearly rules, started 1, 5 and 10
// years before a period of one month and of one year that starts this
// month. Checked:
// - every ratio below 1, and at most 0.05 for a month of a 10-year-old series;
// - the period's time flat (within 1.5x) as the series ages from 1 to 10 years;
// - linear in the dates returned: the time per date of a year's period at
//   most 1.5 times that of a month's;
// - CalcDates of 10, 100 and 4000 dates (daily and work-day rules; a
//   monthly one reaches 100 within the horizon): the time per date flat
//   (within 1.5x).
// Comparisons of two cases run in alternating rounds of the same run.

#include "bench/BenchSupport.h"
#include "core/items/RepeatInfo.h"

#include <QDate>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace vexabench;

namespace {

struct TRecurrenceRule {
    const char* Name;
    std::function<void(TRepeatInfo&)> Setup; // the pattern, after the start is set
};

const std::vector<TRecurrenceRule>& RecurrenceRules() {
    static const std::vector<TRecurrenceRule> rules = {
        {"daily", [](TRepeatInfo& r) { r.SetRepeatType(rtDaily); }},
        {"weekly", [](TRepeatInfo& r) {
             r.SetRepeatType(rtWeekly);
             r.SetNumber(2);
             r.SetWeekMask(1 | 4 | 16); // Monday, Wednesday, Friday
         }},
        {"monthly_last_friday", [](TRepeatInfo& r) {
             r.SetRepeatType(rtMonthly2);
             r.SetWeekNumber(5);
             r.SetWeekDay(5);
         }},
        {"yearly", [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1); }},
    };
    return rules;
}

const int RecurrenceAges[] = {1, 5, 10};
const char* const RecurrencePeriods[] = {"month", "year"};

struct TRecurrenceCase {
    std::unique_ptr<TRepeatInfo> Rule;
    TDateTime From, To;
    size_t Dates = 0; // in the period
    bool Same = false; // both ways found the same dates
};

QDate RecurrencePeriodStart() {
    const QDate today = TDateTime::Today().ToQDate();
    return QDate(today.year(), today.month(), 1);
}

// The naive walk: every day from the first date to the period's end.
std::vector<TDateTime> RecurrenceNaive(const TRepeatInfo& r, TDateTime from, TDateTime to) {
    std::vector<TDateTime> out;
    const qint64 first = qint64(r.AlignDate(r.StartDate()).Value()) + TDateTime::EpochJulianDay;
    const qint64 last = qint64(to.Value()) + TDateTime::EpochJulianDay;
    const qint64 begin = qint64(from.Value()) + TDateTime::EpochJulianDay;
    const QDate firstDate = QDate::fromJulianDay(first);
    const int firstMonth = firstDate.year() * 12 + firstDate.month();
    const qint64 firstMonday = first - (firstDate.dayOfWeek() - 1);
    const int n = r.Number();
    int count = 0;
    for (qint64 jd = first; jd <= last && count < TRepeatInfo::MaxDates; ++jd) {
        bool fits = false;
        switch (r.RepeatType()) {
        case rtDaily:
            fits = (jd - first) % n == 0;
            break;
        case rtWeekly: {
            const int weekDay = int(jd % 7) + 1; // Julian day 0 was a Monday
            fits = ((jd - firstMonday) / 7) % n == 0 && (r.WeekMask() & (1 << (weekDay - 1)));
            break;
        }
        case rtMonthly2: {
            const QDate d = QDate::fromJulianDay(jd);
            int y, m, day;
            d.getDate(&y, &m, &day);
            fits = (y * 12 + m - firstMonth) % n == 0 && d.dayOfWeek() == r.WeekDay() &&
                   day + 7 > d.daysInMonth(); // the last such weekday
            break;
        }
        case rtYearly1: {
            int y, m, day;
            QDate::fromJulianDay(jd).getDate(&y, &m, &day);
            fits = (y - firstDate.year()) % n == 0 && m == r.Month() &&
                   day == std::min<int>(r.Day(), QDate(y, m, 1).daysInMonth());
            break;
        }
        default:
            break;
        }
        if (!fits) continue;
        ++count;
        if (jd >= begin) out.push_back(TDateTime(double(jd - TDateTime::EpochJulianDay)));
    }
    return out;
}

std::map<std::string, TRecurrenceCase>& RecurrenceCases() {
    static std::map<std::string, TRecurrenceCase> cases;
    return cases;
}

std::string RecurrenceFamily(const char* rule, int age, const char* period) {
    return std::string("range/") + rule + "/" + std::to_string(age) + "y/" + period;
}

TRecurrenceCase& RecurrenceCase(const TRecurrenceRule& rule, int age, const char* period) {
    TRecurrenceCase& c = RecurrenceCases()[RecurrenceFamily(rule.Name, age, period)];
    if (c.Rule) return c;
    const QDate from = RecurrencePeriodStart();
    const QDate to = std::string(period) == "month" ? from.addMonths(1).addDays(-1) : from.addYears(1).addDays(-1);
    c.Rule = std::make_unique<TRepeatInfo>(nullptr);
    // Started on the 15th of the period's month, `age` years before.
    c.Rule->SetStartDate(TDateTime::FromQDate(from.addYears(-age).addDays(14)));
    rule.Setup(*c.Rule);
    c.Rule->SetRepeatEndType(retNoEnd);
    c.From = TDateTime::FromQDate(from);
    c.To = TDateTime::FromQDate(to);
    const std::vector<TDateTime> fast = c.Rule->GetDatesInRange(c.From, c.To);
    c.Same = fast == RecurrenceNaive(*c.Rule, c.From, c.To);
    c.Dates = fast.size();
    return c;
}

void BenchRange(benchmark::State& state, const TRecurrenceRule* rule, int age, const char* period, bool fast) {
    TRecurrenceCase& c = RecurrenceCase(*rule, age, period);
    if (!c.Same) {
        state.SkipWithError("the two ways found different dates");
        return;
    }
    for (auto _ : state) {
        std::vector<TDateTime> dates =
            fast ? c.Rule->GetDatesInRange(c.From, c.To) : RecurrenceNaive(*c.Rule, c.From, c.To);
        benchmark::DoNotOptimize(dates.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(c.Dates));
}

benchmark::internal::Benchmark* RegisterRange(const std::string& name, const TRecurrenceRule* rule, int age,
                                              const char* period, bool fast) {
    return benchmark::RegisterBenchmark(name.c_str(), BenchRange, rule, age, period, fast)
        ->MinTime(0.03)
        ->Unit(benchmark::kMicrosecond);
}


void BenchCalcDates(benchmark::State& state, TRepeatType type, int count) {
    TRepeatInfo rule(nullptr);
    rule.SetStartDate(TDateTime::Today());
    rule.SetRepeatType(type);
    if (type == rtMonthly2) rule.SetWeekNumber(5); // the last weekday of the month
    rule.SetOccurCount(count);
    if (rule.DateCount() != count) {
        state.SkipWithError("the rule did not make its dates");
        return;
    }
    for (auto _ : state) {
        rule.CalcDates();
        benchmark::DoNotOptimize(rule.Dates().data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// CalcDates of rules that reach 4000 dates within the horizon (daily, work
// days) and of a monthly one, which reaches 100.
struct TCalcRule {
    const char* Name;
    TRepeatType Type;
    std::vector<int> Counts; // compared with 10 each
};
const std::vector<TCalcRule>& CalcRules() {
    static const std::vector<TCalcRule> rules = {
        {"daily", rtDaily, {100, 4000}}, {"workdays", rtWorkDays, {100, 4000}}, {"monthly", rtMonthly2, {100}}};
    return rules;
}

void RegisterRecurrenceBenchmarks() {
    const int rounds = 7;
    for (const TRecurrenceRule& rule : RecurrenceRules()) {
        const TRecurrenceRule* r = &rule;
        for (const int age : RecurrenceAges)
            for (const char* period : RecurrencePeriods)
                RegisterPair(RecurrenceFamily(rule.Name, age, period), "GetDatesInRange", "naive_walk",
                             [=](const std::string& name, bool subject) {
                                 return RegisterRange(name, r, age, period, subject);
                             },
                             rounds);
        // The same period of a series 10 and 1 years old, in alternating rounds.
        for (const char* period : RecurrencePeriods)
            RegisterPair(std::string("age/") + rule.Name + "/" + period, "10_years", "1_year",
                         [=](const std::string& name, bool subject) {
                             return RegisterRange(name, r, subject ? 10 : 1, period, true);
                         },
                         rounds);
        // A year's period against a month's, of the 10-year-old series.
        RegisterPair(std::string("dates/") + rule.Name, "year", "month",
                     [=](const std::string& name, bool subject) {
                         return RegisterRange(name, r, 10, subject ? "year" : "month", true);
                     },
                     rounds);
    }
    for (const TCalcRule& rule : CalcRules())
        for (const int count : rule.Counts) {
            const TRepeatType type = rule.Type;
            RegisterPair(std::string("calcdates/") + rule.Name + "/" + std::to_string(count) + "_vs_10",
                         std::to_string(count) + "_dates", "10_dates",
                         [=](const std::string& name, bool subject) {
                             return benchmark::RegisterBenchmark(name.c_str(), BenchCalcDates, type,
                                                                 subject ? count : 10)
                                 ->MinTime(0.03)
                                 ->Unit(benchmark::kMicrosecond);
                         },
                         rounds);
        }
}

void CheckRecurrenceRatios(TVerdict& v, const TRecordingReporter& rep) {
    for (const TRecurrenceRule& rule : RecurrenceRules()) {
        for (const char* period : RecurrencePeriods) {
            for (const int age : RecurrenceAges) {
                const std::string family = RecurrenceFamily(rule.Name, age, period);
                const bool strict = age == 10 && std::string(period) == "month";
                v.Ratio(rep, family + " GetDatesInRange/naive walk", family + "/GetDatesInRange",
                        family + "/naive_walk", 0, strict ? 0.05 : 1.0, strict ? "0.05" : "1");
            }
            const std::string family = std::string("age/") + rule.Name + "/" + period;
            v.Flat((std::string(rule.Name) + " " + period + ": GetDatesInRange as the series ages 1 -> 10 years")
                       .c_str(),
                   MedianOf(rep, family + "/1_year"), 1, MedianOf(rep, family + "/10_years"), 1, 1.5);
        }
        const std::string family = std::string("dates/") + rule.Name;
        v.Flat((std::string(rule.Name) + ": GetDatesInRange per date, a month -> a year").c_str(),
               MedianOf(rep, family + "/month"), double(std::max<size_t>(RecurrenceCase(rule, 10, "month").Dates, 1)),
               MedianOf(rep, family + "/year"), double(std::max<size_t>(RecurrenceCase(rule, 10, "year").Dates, 1)),
               1.5);
    }
    for (const TCalcRule& rule : CalcRules())
        for (const int count : rule.Counts) {
            const std::string family = std::string("calcdates/") + rule.Name + "/" + std::to_string(count) + "_vs_10";
            v.Flat((std::string("CalcDates ") + rule.Name + " per date, 10 -> " + std::to_string(count) + " dates")
                       .c_str(),
                   MedianOf(rep, family + "/10_dates"), 10,
                   MedianOf(rep, family + "/" + std::to_string(count) + "_dates"), count, 1.5);
        }
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_recurrence", [](int& count, char** args) {
        RegisterRecurrenceBenchmarks();
        std::printf("recurrence: periods from %s\n",
                    RecurrencePeriodStart().toString(Qt::ISODate).toLatin1().constData());
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckRecurrenceRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
