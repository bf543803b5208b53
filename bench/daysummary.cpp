// The per-day event counts of the calendar views. Checked:
// - a rebuild of the 400-day cache (GetDaySummary after an event change)
//   over 100,000 events and 20,000 scheduled to-dos in its window against a
//   raw fetch of its two statements through the statement component,
//   reading the same three columns of every row: at most 1.3;
// - the other 399 days of the window then answered from memory: no
//   statement prepared, opened or run (counted in the SQL log), the rebuild
//   itself its two statements and the database identifier's read.
// Comparisons run in alternating rounds of the same run.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/SQLLog.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/ItemHelpers.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// 536,870,912 bytes. The product is computed as int before it is widened, so a value of 2048 MiB
// would already overflow.
constexpr qint64 DaySummaryCacheBytes = 512 * 1024 * 1024;
constexpr int DaySummaryEvents = 100000;
constexpr int DaySummaryToDos = 20000;
// The asked day; the cache spans it -200 .. +199.
const TDateTime DaySummaryDay = TDateTime::EncodeDate(2024, 6, 1);

// An event belongs to the window if it overlaps it: it ends after P0 and starts before P1. The
// left join keeps events without a matching category, whose third column is then null.
const QString DaySummaryEventsSQL = QStringLiteral(
    "select StartTime,EndTime,C.Name from TaskEditView left join Categories C on C.idCategory=Category "
    "where EndTime>:P0 and StartTime<:P1 and Status=0 and Calendar in(select idCalendar from "
    "CalendarFullView where Selected=1 or Selected is null)");
// P1 receives the zero date, so to-dos whose due time is that date are also taken, whatever the
// start of the window. P0 and P2 bound it as for the events.
const QString DaySummaryToDosSQL = QStringLiteral(
    "select StartTime,EndTime,C.Name from ToDoEditView left join Categories C on C.idCategory=Category "
    "where (EndTime>=:P0 or EndTime=:P1) and StartTime<:P2 and Status=0 and ShowInSch=1");

// The database and the results gathered from it, made once and shared by both benchmark variants
// and the final check.
struct TDaySummarySet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    qint64 BadRuns = 0;
    // Minus one stands for not measured yet, since zero is the result hoped for.
    qint64 Statements399 = -1;
    double Seconds399 = 0;
    qint64 RebuildStatements = -1;
};
TDaySummarySet* DaySummarySet = nullptr;

void DaySummaryExec(TDB& db, const QString& text) {
    vexabench::ExecuteScript(*db.DB(), text);
}

// Builds the database on the first call and returns the same one afterwards. Callers fetch it
// before they start a clock, so the long fill is never part of a measurement.
TDaySummarySet& DaySummaryData() {
    if (DaySummarySet) return *DaySummarySet;
    auto* s = DaySummarySet = new TDaySummarySet;
    const auto start = std::chrono::steady_clock::now();
    s->File = std::make_unique<TBenchDatabase>(DaySummaryCacheBytes);
    s->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    s->DB.Open(s->File->Path());
    // Creates the tables and views the inserts below rely on.
    RunCreationScripts(s->DB);
    const qint32 calendar = qint32(NewItemID(itCalendar));
    const qint32 list = qint32(NewItemID(itToDoList));
    DaySummaryExec(s->DB, QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, "
                                         "WriteAccess, LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, "
                                         "-1, current_timestamp, 'Work', 0, 0)")
                              .arg(calendar));
    DaySummaryExec(s->DB, QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, "
                                         "WriteAccess, Name, LastChanged) values (%1, 1, -1, -1, 'Home', "
                                         "current_timestamp)")
                              .arg(list));
    // Events refer to this row by its id 150, and through the join its name arrives as their third
    // column.
    DaySummaryExec(s->DB, QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,"
                                         "CategoryIndex) values (150,'1.1.2020','_$H$_Holidays',255,0)"));
    // Events over the 400 days of the window, one in 50 a holiday, one in
    // 20 running over midnight; to-dos with start and due, one in 5 only due.
    const qint64 taskBase = qint64(itTask) << 56, todoBase = qint64(itToDo) << 56;
    // Starts step by 7 hours modulo 9,600, which reaches every hour of the 400 days and averages
    // 250 events a day. Event 20 starts 140 hours in, on 19 November at 20:00, and its 300 minutes
    // take it to 01:00 the next day. The fixed date is DaySummaryDay minus 200 days and must move
    // along with it.
    DaySummaryExec(
        s->DB,
        QStringLiteral(
            "execute block as declare i integer = 0; declare t timestamp; begin "
            "while (i < %1) do begin "
            "t = dateadd(mod(i * 7, 400 * 24) hour to timestamp '2023-11-14 00:00'); "
            "insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,Title,StartTime,"
            "EndTime,Status,Category,Created,LastChanged) values (%2 + :i, 0, %3, -1, -1, 'Event', :t, "
            "dateadd(iif(mod(:i, 20) = 0, 300, 60) minute to :t), 0, iif(mod(:i, 50) = 0, 150, 0), :t, :t); "
            "i = i + 1; end end")
            .arg(DaySummaryEvents)
            .arg(taskBase + 1)
            .arg(calendar));
    // Status 0 and ShowInSch 1 let every to-do pass the query's filter. To-do 1 starts on 14
    // November at 05:00 and is due two days later. For to-do 0 and every fifth after it, the start
    // is the zero date, which stands for none.
    DaySummaryExec(
        s->DB,
        QStringLiteral(
            "execute block as declare i integer = 0; declare t timestamp; begin "
            "while (i < %1) do begin "
            "t = dateadd(mod(i * 5, 400 * 24) hour to timestamp '2023-11-14 00:00'); "
            "insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Title,Completion,Status,"
            "ShowInSch,Floating,StartTime,EndTime,Created,LastChanged) values (%2 + :i, 0, %3, -1, -1, "
            "'To-do', -1, 0, 1, 0, iif(mod(:i, 5) = 0, timestamp '1899-12-30 00:00', :t), "
            "dateadd(2 day to :t), :t, :t); "
            "i = i + 1; end end")
            .arg(DaySummaryToDos)
            .arg(todoBase + 1)
            .arg(list));
    // Reopened so that the measurements run on a new connection and not on the one that did the
    // inserts.
    s->DB.Close();
    s->DB.Open(s->File->Path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d events and %d scheduled to-dos made in %.1f s\n", DaySummaryEvents, DaySummaryToDos, seconds);
    return *s;
}

// The three columns of every row, through the statement's typed getters.
qint64 DaySummaryRawRows(TSQL& q) {
    qint64 rows = 0;
    // All values read flow into this sum, and DoNotOptimize keeps it, so the compiler can't drop
    // the reads from the baseline.
    double check = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        check += q.Fields(0).AsDateTime().Value() + q.Fields(1).AsDateTime().Value();
        if (!q.Fields(2).IsNull()) check += q.Fields(2).AsString().size();
    }
    // Closes the cursor, as the statement object belongs to the database and the next round asks
    // for the same text again.
    q.Close();
    benchmark::DoNotOptimize(check);
    return rows;
}

// Counts log entries, not distinct statements: one logged as both prepared and opened counts
// twice. An entry with Repeats above zero counts that often, any other once, so entries with 3, 0
// and 0 make 5.
qint64 DaySummaryLoggedStatements() {
    qint64 n = 0;
    for (const TSQLLogRingLine& line : SQLLogRingForTesting())
        if (line.Line.contains(QStringLiteral(" Prep ")) || line.Line.contains(QStringLiteral(" Open ")) ||
            line.Line.contains(QStringLiteral(" Exec ")))
            n += line.Repeats > 0 ? line.Repeats : 1;
    return n;
}

void BenchRebuild(benchmark::State& state, bool routine) {
    TDaySummarySet& s = DaySummaryData();
    // Runs from 14 November 2023 up to 19 December 2024, the latter excluded. All generated rows
    // start before that end, so the raw fetch reads the full data set.
    const double from = std::floor(DaySummaryDay.Value()) - 200, to = from + 401;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 check = 0;
        if (routine) {
            // Marks the cache as outdated. Without this, rounds after the first would be answered
            // from memory and measure no rebuild.
            EventDaysChanged = true;
            bool holiday = false;
            check = GetDaySummary(s.DB, DaySummaryDay, holiday);
        } else {
            TSQL& events = *s.DB.PrepareReadSQL(DaySummaryEventsSQL);
            events.Params()[0].SetAsDateTime(from);
            events.Params()[1].SetAsDateTime(to);
            events.ExecQuery();
            check = DaySummaryRawRows(events);
            TSQL& todos = *s.DB.PrepareReadSQL(DaySummaryToDosSQL);
            todos.Params()[0].SetAsDateTime(from);
            // Zero is 30 December 1899 in this date type, the same value the fill script writes
            // for a missing start.
            todos.Params()[1].SetAsDateTime(0);
            todos.Params()[2].SetAsDateTime(to);
            todos.ExecQuery();
            check += DaySummaryRawRows(todos);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // The routine yields the count of one day and the raw fetch the number of rows, so the two
        // can't be compared. Each merely has to be above zero, which shows that it found data.
        if (check <= 0) {
            ++s.BadRuns;
            state.SkipWithError("nothing counted");
            break;
        }
    }
}

// One rebuild, then every other day of the window with the SQL log counting.
void CheckTheOtherDays(TVerdict& v) {
    // Fetched before the log is reset, so that statements from building the database can't enter
    // the count.
    TDaySummarySet& s = DaySummaryData();
    bool holiday = false;
    ResetSQLLogForTesting();
    EventDaysChanged = true;
    const int asked = GetDaySummary(s.DB, DaySummaryDay, holiday);
    // Must be read before the next reset, which empties the log for the other days.
    s.RebuildStatements = DaySummaryLoggedStatements();
    ResetSQLLogForTesting();
    const double first = std::floor(DaySummaryDay.Value()) - 200;
    // Added up so that days which all came back empty don't pass as answered from memory.
    qint64 total = 0;
    const auto start = std::chrono::steady_clock::now();
    // Day 200 of the loop is the asked day itself and is left out, which leaves 399.
    // EventDaysChanged is not set again here, so no rebuild is requested.
    for (int d = 0; d < 400; ++d)
        if (first + d != std::floor(DaySummaryDay.Value())) total += GetDaySummary(s.DB, TDateTime(first + d), holiday);
    s.Seconds399 = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.Statements399 = DaySummaryLoggedStatements();
    std::printf("rebuild: %lld statements, %d on the asked day; the other 399 days: %lld items counted, "
                "%lld statements, %.1f us in all\n",
                static_cast<long long>(s.RebuildStatements), asked, static_cast<long long>(total),
                static_cast<long long>(s.Statements399), s.Seconds399 * 1e6);
    // The rebuild: its two statements and the database identifier's read.
    const bool ok = s.Statements399 == 0 && s.RebuildStatements <= 3 && total > 0;
    std::printf("check the other 399 days answered without a statement: %s\n", ok ? "ok" : "FAILED");
    // Only ever lowers the verdict; a ratio that failed earlier stays failed.
    if (!ok) v.AllOk = false;
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_daysummary", [](int& count, char** args) {
        const auto reg = [](const std::string& name, bool routine) {
            // The flag is passed on to BenchRebuild: true times GetDaySummary, false the raw
            // fetch. The time is the one set by hand in the loop.
            return benchmark::RegisterBenchmark(name.c_str(), BenchRebuild, routine)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair("day_summary_rebuild", "get_day_summary", "raw_fetch", reg, 9);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        v.Ratio(*reporter, "a 400-day summary rebuild over 100,000 events and 20,000 to-dos / raw fetch",
                "day_summary_rebuild/get_day_summary", "day_summary_rebuild/raw_fetch", 0, 1.3, "1.3");
        // Runs after the timed rounds, because it resets the SQL log and forces a rebuild of its
        // own.
        CheckTheOtherDays(v);
        // The set stays null until something asks for the data, hence the test. A single round
        // that counted nothing fails the program.
        if (DaySummarySet && DaySummarySet->BadRuns > 0) v.AllOk = false;
        return v.AllOk ? 0 : 1;
    });
}
