// The reminder scheduler's planning, which runs after every store of an
// event, to-do or note. Checked:
// - a planning pass with nothing due on 100,000 reminders (all but 10
//   dismissed) against one plain call of the procedure it asks, on the same
//   connection: at most 1.3 (no work per reminder row in the program);
// - the pass on 100,000 reminders against the pass on 10,000: printed, and
//   checked against the procedure's own growth in the same run (the pass
//   adds nothing that grows with the table; the procedure itself walks the
//   dismissed reminders, so both grow with the table);
// - a pass that fires due reminders (beside 1,000 dismissed ones): the cost
//   per fired reminder flat from 50 to 200 (linear in their number).

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/utils/DateTime.h"
#include "core/utils/TimerThread.h"
#include "modules/calendar/reminders/ReminderScheduler.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using Reminders::TReminderScheduler;
using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 ReminderBenchCacheBytes = 512 * 1024 * 1024;
const int ReminderBenchSizes[] = {10000, 100000};
const int ReminderBenchFired[] = {50, 200};
constexpr int ReminderBenchPending = 10;
// The event every reminder belongs to, and the calendar it lies in.
constexpr qint64 ReminderBenchEvent = (qint64(3) << 56) + 1;
constexpr qint32 ReminderBenchCalendar = 0x11000001;

// A database with `rows` reminders of which all but `pending` are dismissed
// by the owner, the dismissed ones in the past (as old reminders are) and the
// pending ones ahead; opened by a scheduler as the program opens it.
struct TReminderSet {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> Main;
    std::unique_ptr<TReminderScheduler> Scheduler;
    int BadRuns = 0;
};
std::map<std::string, TReminderSet*> ReminderSets;

void ReminderBenchFill(TDB& db, int rows, int pending, const QString& pendingAt) {
    QStringList steps;
    steps << QStringLiteral("insert into CALENDARS (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, LASTCHANGED, "
                            "NAME, COLOR, READONLY) values (%1, 1, -1, -1, current_timestamp, 'Bench', 0, 0)")
                 .arg(ReminderBenchCalendar);
    steps << QStringLiteral("insert into TASKS (IDTASK, IDPARENT, CALENDAR, READACCESS, WRITEACCESS, TITLE, "
                            "STARTTIME, ENDTIME, STATUS, CREATED, LASTCHANGED, IDEDITOR) values (%1, 0, %2, -1, -1, "
                            "'Bench', timestamp '2026-01-01 10:00', timestamp '2026-01-01 11:00', 0, "
                            "current_timestamp, current_timestamp, 1)")
                 .arg(ReminderBenchEvent)
                 .arg(ReminderBenchCalendar);
    // Dismissed: one a minute from 2024 on; pending: one a minute from pendingAt.
    steps << QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                            "insert into REMINDERS (IDREMINDER, IDTASK, ITEMTYPE, IDFIELD, SHOWTIME, SOUNDTYPE, "
                            "MESSAGETYPE) values (:i + 1, %2, 3, 0, dateadd(:i minute to timestamp '2024-01-01 "
                            "08:00'), 0, 1); "
                            "insert into REMINDERUSERDATA (IDREMINDER, IDUSER, SHOWTIME, STATUS, REMINDIN) values "
                            "(:i + 1, 1, dateadd(:i minute to timestamp '2024-01-01 08:00'), 2, 0); "
                            "i = i + 1; end end")
                 .arg(rows - pending)
                 .arg(ReminderBenchEvent);
    steps << QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                            "insert into REMINDERS (IDREMINDER, IDTASK, ITEMTYPE, IDFIELD, SHOWTIME, SOUNDTYPE, "
                            "MESSAGETYPE) values (:i + 1 + %3, %2, 3, 0, dateadd(:i minute to timestamp '%4'), 0, "
                            "1); i = i + 1; end end")
                 .arg(pending)
                 .arg(ReminderBenchEvent)
                 .arg(rows)
                 .arg(pendingAt);
    for (const QString& step : steps) vexabench::ExecuteScript(*db.DB(), step);
}

TReminderSet& ReminderBenchSet(int rows, int pending, const QString& pendingAt) {
    const std::string key = std::to_string(rows) + '/' + std::to_string(pending);
    TReminderSet*& s = ReminderSets[key];
    if (s) return *s;
    s = new TReminderSet;
    const auto start = std::chrono::steady_clock::now();
    s->File = std::make_unique<TBenchDatabase>(ReminderBenchCacheBytes);
    {
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(s->File->Path());
        RunCreationScripts(db);
        ReminderBenchFill(db, rows, pending, pendingAt);
        db.Close();
    }
    s->Main = std::make_unique<TDatabase>();
    s->Main->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*s->Main).Open(s->File->Path());
    s->Scheduler = std::make_unique<TReminderScheduler>();
    s->Scheduler->AfterOpen(*s->Main);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d reminders (%d not dismissed) made in %.1f s\n", rows, pending, seconds);
    return *s;
}

// The plain call the planning pass makes.
const QString ReminderBenchCall = QStringLiteral("select idReminder,ShowTime from NextReminder(:P0,:P1,:P2,:P3,:P4)");

qint64 ReminderBenchPlainCall(TDB& db) {
    TSQL& q = *db.PrepareReadSQL(ReminderBenchCall);
    const int kinds[] = {0, 1, 3, 4, 2};
    for (int i = 0; i < 5; ++i) q.Params()[i].SetAsInteger(kinds[i]);
    q.ExecQuery();
    const qint64 id = q.Eof() ? 0 : q.Fields(0).AsInt64();
    benchmark::DoNotOptimize(q.Fields(1).AsDateTime());
    q.Close();
    return id;
}

void BenchReminderPlan(benchmark::State& state, int rows, bool pass) {
    TReminderSet& s = ReminderBenchSet(rows, ReminderBenchPending, QStringLiteral("2026-06-01 08:00"));
    TReminderScheduler& scheduler = *s.Scheduler;
    const qint64 first = rows + 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 next = 0;
        if (pass) {
            scheduler.PlanNextReminder();
            next = scheduler.NextReminderID();
        } else {
            next = ReminderBenchPlainCall(*scheduler.ReminderDB());
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (next != first || (pass && !scheduler.Timer()->Enabled())) {
            ++s.BadRuns;
            state.SkipWithError("wrong next reminder");
            break;
        }
    }
}

void BenchReminderFire(benchmark::State& state, int fired) {
    TReminderSet& s = ReminderBenchSet(1000, fired, QStringLiteral("2026-01-01 08:00"));
    TReminderScheduler& scheduler = *s.Scheduler;
    for (auto _ : state) {
        // Pending again, outside the measured time.
        s.Main->ExecWriteSQL(1, QStringLiteral("delete from REMINDERUSERDATA where IDREMINDER>1000"), false);
        scheduler.LoadActiveReminders(false);
        const auto start = std::chrono::steady_clock::now();
        scheduler.PlanNextReminder();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (int(scheduler.DueReminders().size()) != fired || scheduler.NextReminderID() != 0) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of fired reminders");
            break;
        }
    }
}

std::string ReminderBenchPlanFamily(int rows) {
    return "plan_" + std::to_string(rows);
}

void RegisterReminderBenchmarks() {
    for (const int rows : ReminderBenchSizes) {
        const auto reg = [rows](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchReminderPlan, rows, subject)
                ->Iterations(20)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(ReminderBenchPlanFamily(rows), "pass", "nextreminder", reg, 9);
    }
    for (const int fired : ReminderBenchFired)
        benchmark::RegisterBenchmark(("fire_" + std::to_string(fired)).c_str(), BenchReminderFire, fired)
            ->Iterations(1)
            ->Repetitions(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

void CheckReminderRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    const std::string small = ReminderBenchPlanFamily(ReminderBenchSizes[0]);
    const std::string large = ReminderBenchPlanFamily(ReminderBenchSizes[1]);
    verdict.Ratio(reporter, "planning pass / plain NEXTREMINDER call, 100,000 reminders", large + "/pass",
                  large + "/nextreminder", 0, 1.3, "1.3");
    const double passSmall = vexabench::MedianOf(reporter, small + "/pass");
    const double passLarge = vexabench::MedianOf(reporter, large + "/pass");
    const double callSmall = vexabench::MedianOf(reporter, small + "/nextreminder");
    const double callLarge = vexabench::MedianOf(reporter, large + "/nextreminder");
    if (passSmall > 0 && callSmall > 0)
        std::printf("growth 10,000 -> 100,000 reminders: pass %.2f, plain NEXTREMINDER call %.2f\n",
                    passLarge / passSmall, callLarge / callSmall);
    verdict.Scaling(reporter, "planning pass from 10,000 to 100,000 reminders", large + "/pass", small + "/pass",
                    large + "/nextreminder", small + "/nextreminder");
    verdict.Flat("pass firing 50 and 200 due reminders, per reminder",
                 vexabench::MedianOf(reporter, "fire_" + std::to_string(ReminderBenchFired[0])),
                 ReminderBenchFired[0],
                 vexabench::MedianOf(reporter, "fire_" + std::to_string(ReminderBenchFired[1])),
                 ReminderBenchFired[1], 1.5);
    for (const auto& [key, s] : ReminderSets)
        if (s->BadRuns > 0) {
            std::printf("%s: %d runs gave wrong results\n", key.c_str(), s->BadRuns);
            verdict.AllOk = false;
        }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_reminders", [](int& count, char** args) {
        InstallItemModelServices();
        // Every reminder of the sets lies before this moment or after it.
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 1, 12, 0));
        RegisterReminderBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckReminderRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
