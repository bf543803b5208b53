// Reading one month of events through the full view as a second login with
// the rights of the grant list, against the same range read from the table
// by the owner. Two calendars of the same density: 10,000 events (a year)
// and 100,000 events (ten years); the month read holds the same rows in
// both. Both sides fetch the same rows through the same client component.
// Checked:
// - each ratio (view as second login / table as owner) at most 3;
// - the ratio at 100,000 events at most 1.3 times the ratio at 10,000, so
//   the view's cost does not grow with the table;
// - the plan of the view reads the range by TASKS_IDX1 and picks the
//   reminder by index (REMINDERS_IDX1, then PK_REMINDERS), with no table
//   read in natural order;
// - the current user is looked up a fixed number of times per statement
//   (USERS reads of one statement the same at both sizes and far below the
//   rows read).

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/schema_views_bench.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace vexabench;

namespace {

constexpr qint64 CacheBytes = 128 * 1024 * 1024;
// Reads of the month per measured run.
constexpr int ReadsPerRun = 20;
const int Sizes[] = {10000, 100000};

const QStringList ReadParams = {QStringLiteral("read"), QStringLiteral("read_committed"),
                                QStringLiteral("rec_version")};
const QStringList WriteParams = {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"),
                                 QStringLiteral("wait")};

const char* const Month = "STARTTIME between '2020-06-01 00:00' and '2020-06-30 23:59:59'";
QString ViewSQL() {
    return QStringLiteral("select * from TASKFULLVIEW where ") + QString::fromLatin1(Month);
}
QString TableSQL() {
    return QStringLiteral(
               "select IDTASK, IDPARENT, STATUS, CREATED, LASTCHANGED, TITLE, TEXT, STARTTIME, ENDTIME, "
               "LOCATION, PRIORITY, COMPLETION, EXCLUSIVE, REPEATING, ALLDAY, COMPLETED, CATEGORY, "
               "IDCONTACT, IDFIELD, IDEDITOR, READACCESS, WRITEACCESS, TEXT2, TAGS, FIELDSDATA, "
               "FIELDSDATA2, CALENDAR, GOOGLEMEETING from TASKS where ") +
           QString::fromLatin1(Month);
}

// One calendar: events every 52 minutes from 2020-01-01 (about 830 a month),
// half of them readable by everyone and half by the mask that includes the
// second login; every other event has a reminder, every tenth a second one
// at the same time; the second login has her own state on every third event
// and dismissed the reminder of every fourth.
struct TCalendar {
    std::unique_ptr<TBenchDatabase> File;
    TIBDatabase Owner;
    TIBDatabase Second;
    TIBTransaction OwnerTr;
    TIBTransaction SecondTr;
    std::unique_ptr<TIBSQL> View;
    std::unique_ptr<TIBSQL> Table;
    qint64 Rows = 0;
    qint64 IdSum = 0;
    QString Plan;
    qint64 UserReads = -1;
    int BadRuns = 0;
};

std::map<int, TCalendar*> Calendars;

void Exec(TDB& db, const QString& sql) {
    db.ExecWriteSQL(1, sql, false);
}

// Runs an execute block of its own on a new attachment under the login: its
// variables are written with colons, which the connection object would take
// for parameters.
void Block(const QString& path, const QString& login, const QString& text) {
    TIBDatabase db;
    db.SetLoginPrompt(false);
    db.SetDatabaseName(path);
    db.SetParams({QStringLiteral("user_name=") + login});
    db.Open();
    {
        TIBTransaction tr;
        tr.SetDefaultDatabase(&db);
        StartOwnTransaction(tr, WriteParams);
        TIBSQL sql(&db);
        sql.SetTransaction(&tr);
        sql.SetParamCheck(false);
        sql.SetSQL(text);
        sql.ExecQuery();
        sql.Close();
        tr.Commit();
    }
    db.Close();
}

void Fill(const QString& path, int events) {
    TDB owner;
    MakeBenchDatabase(owner, path);
    Exec(owner,
         QStringLiteral("insert into CALENDARS (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, IDEDITOR, "
                        "NAME) values (1, 1, -1, -1, 1, 'calendar')"));
    Block(path, QStringLiteral("SYSDBA"),
          QStringLiteral(
              "execute block as declare i integer = 0; declare t timestamp; begin "
              "while (i < %1) do begin "
              "t = dateadd(i * 52 minute to timestamp '2020-01-01 08:00'); "
              "insert into TASKS (IDTASK, IDPARENT, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, "
              "IDCREATOR, IDEDITOR, STATUS, TITLE, TEXT, STARTTIME, ENDTIME, LOCATION, PRIORITY, CATEGORY, "
              "COMPLETION, CALENDAR) values (:i + 1, 0, iif(mod(:i, 2) = 0, -1, 3), -1, :t, :t, 1, 1, 0, "
              "'event ' || :i, 'text of event ' || :i, :t, dateadd(1 hour to :t), 'room', 1, 0, 0, 1); "
              "if (mod(:i, 2) = 0) then insert into REMINDERS (IDREMINDER, IDTASK, ITEMTYPE, SHOWTIME, "
              "MESSAGETEXT) values (:i + 1, :i + 1, 3, dateadd(-15 minute to :t), 'reminder'); "
              "if (mod(:i, 10) = 0) then insert into REMINDERS (IDREMINDER, IDTASK, ITEMTYPE, SHOWTIME, "
              "MESSAGETEXT) values (:i + 1 + %1, :i + 1, 3, dateadd(-15 minute to :t), 'second'); "
              "i = i + 1; end end")
              .arg(events));
    // Fresh index statistics, as a database that has lived for a while has.
    TSQL* indices = owner.ExecReadSQL(QStringLiteral(
        "select trim(RDB$INDEX_NAME) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    QStringList names;
    for (; !indices->Eof(); indices->Next())
        names << indices->Fields(0).AsString();
    indices->Close();
    for (const QString& name : names)
        Exec(owner, QStringLiteral("SET STATISTICS INDEX %1").arg(name));
    owner.Close();

    Block(path, QStringLiteral("ANNA"),
          QStringLiteral("execute block as declare i integer = 0; begin "
                         "while (i < %1) do begin "
                         "if (mod(:i, 3) = 0) then insert into TASKUSERDATAVIEW (IDTASK, IDUSER, TASKINDEX) "
                         "values (:i + 1, 2, 1); "
                         "if (mod(:i, 4) = 0) then insert into REMINDERUSERDATAVIEW (IDREMINDER, IDUSER, "
                         "SHOWTIME, STATUS) values (:i + 1, 2, current_timestamp, 2); "
                         "i = i + 1; end end")
              .arg(events));
}

// Runs the statement, fetches every row; answers the rows and the sum of
// the first column.
std::pair<qint64, qint64> ReadAll(TIBSQL& sql) {
    sql.ExecQuery();
    qint64 rows = 0;
    qint64 sum = 0;
    for (; !sql.Eof(); sql.Next()) {
        ++rows;
        sum += sql.Fields(0).AsInt64();
    }
    sql.Close();
    return {rows, sum};
}

// Index reads of USERS by this attachment so far, from a transaction of
// its own (the monitoring tables keep one picture per transaction).
qint64 UserTableReads(TIBDatabase& db) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    StartOwnTransaction(tr, ReadParams);
    TIBSQL sql(&db);
    sql.SetTransaction(&tr);
    sql.SetSQL(QStringLiteral(
        "select coalesce(sum(r.MON$RECORD_IDX_READS + r.MON$RECORD_SEQ_READS), 0) from MON$ATTACHMENTS a "
        "join MON$TABLE_STATS t on t.MON$STAT_ID = a.MON$STAT_ID "
        "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
        "where a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME = 'USERS'"));
    sql.ExecQuery();
    const qint64 reads = sql.Fields(0).AsInt64();
    sql.Close();
    tr.Commit();
    return reads;
}

TCalendar& Calendar(int events) {
    TCalendar*& c = Calendars[events];
    if (c) return *c;
    c = new TCalendar;
    const auto start = std::chrono::steady_clock::now();
    c->File = std::make_unique<TBenchDatabase>(CacheBytes);
    Fill(c->File->Path(), events);
    c->File->Attach(c->Owner);
    c->Second.SetLoginPrompt(false);
    c->Second.SetDatabaseName(c->File->Path());
    c->Second.SetParams({QStringLiteral("user_name=ANNA")});
    c->Second.Open();
    for (auto [db, tr] : {std::pair{&c->Owner, &c->OwnerTr}, std::pair{&c->Second, &c->SecondTr}}) {
        tr->SetDefaultDatabase(db);
        StartOwnTransaction(*tr, ReadParams);
    }
    c->Table = std::make_unique<TIBSQL>(&c->Owner);
    c->Table->SetTransaction(&c->OwnerTr);
    c->Table->SetSQL(TableSQL());
    c->Table->Prepare();
    c->View = std::make_unique<TIBSQL>(&c->Second);
    c->View->SetTransaction(&c->SecondTr);
    c->View->SetSQL(ViewSQL());
    c->View->Prepare();
    c->Plan = c->View->Plan();
    std::tie(c->Rows, c->IdSum) = ReadAll(*c->Table);
    // One statement of the view in a transaction of its own, between two
    // readings of the statistics.
    {
        const qint64 before = UserTableReads(c->Second);
        TIBTransaction tr;
        tr.SetDefaultDatabase(&c->Second);
        StartOwnTransaction(tr, ReadParams);
        TIBSQL once(&c->Second);
        once.SetTransaction(&tr);
        once.SetSQL(ViewSQL());
        const auto [rows, sum] = ReadAll(once);
        tr.Commit();
        c->UserReads = UserTableReads(c->Second) - before;
        if (rows != c->Rows || sum != c->IdSum) ++c->BadRuns;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("calendar of %d events made in %.1f s; the month holds %lld events\n", events, seconds,
                static_cast<long long>(c->Rows));
    return *c;
}

void BenchRead(benchmark::State& state, int events, bool view) {
    TCalendar& c = Calendar(events);
    TIBSQL& sql = view ? *c.View : *c.Table;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bool same = true;
        for (int i = 0; i < ReadsPerRun; ++i) {
            const auto [rows, sum] = ReadAll(sql);
            same = same && rows == c.Rows && sum == c.IdSum;
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (!same) {
            ++c.BadRuns;
            state.SkipWithError("the view and the table gave different rows");
            break;
        }
    }
}

std::string Family(int events) {
    return "taskfullview_month_" + std::to_string(events);
}

} // namespace

void RegisterViewReadBenchmarks() {
    for (const int events : Sizes) {
        const auto reg = [events](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchRead, events, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        RegisterPair(Family(events), "view_as_second_login", "table_as_owner", reg, 9);
    }
}

void CheckViewReadRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    double ratios[2] = {0, 0};
    int k = 0;
    bool measured = false;
    for (const int events : Sizes) {
        const std::string family = Family(events);
        const std::string subject = family + "/view_as_second_login";
        const std::string baseline = family + "/table_as_owner";
        const auto it = Calendars.find(events);
        if (it == Calendars.end() || reporter.Times.find(subject) == reporter.Times.end()) {
            ++k;
            continue;
        }
        measured = true;
        verdict.Ratio(reporter,
                      "month of " + std::to_string(it->second->Rows) + " events of " +
                          std::to_string(events) + ", TASKFULLVIEW as second login / TASKS as owner",
                      subject, baseline, 0, 3.0, "3");
        const double base = MedianOf(reporter, baseline);
        ratios[k++] = base > 0 ? MedianOf(reporter, subject) / base : 0;
    }
    if (!measured) return; // filtered out
    if (ratios[0] > 0 && ratios[1] > 0) {
        const double growth = ratios[1] / ratios[0];
        const bool ok = growth <= 1.3;
        verdict.AllOk = verdict.AllOk && ok;
        std::printf("ratio at 100000 events / ratio at 10000 events = %.3f (limit 1.3) %s\n", growth,
                    ok ? "ok" : "OVER LIMIT");
    } else {
        std::printf("ratio at 100000 events / ratio at 10000 events = not measured\n");
        verdict.AllOk = false;
    }
    qint64 firstReads = -1;
    for (const int events : Sizes) {
        const auto it = Calendars.find(events);
        if (it == Calendars.end()) continue;
        TCalendar& c = *it->second;
        const bool range = c.Plan.contains(QStringLiteral("TASKS INDEX (TASKS_IDX1)"));
        const bool pick = c.Plan.contains(QStringLiteral("INDEX (REMINDERS_IDX1)")) &&
                          c.Plan.contains(QStringLiteral("INDEX (PK_REMINDERS)"));
        const bool natural = c.Plan.contains(QStringLiteral("NATURAL"));
        const bool planOk = range && pick && !natural;
        std::printf("plan of the view at %d events: range by TASKS_IDX1 %s, reminder pick by index %s, "
                    "natural reads %s: %s\n",
                    events, range ? "yes" : "no", pick ? "yes" : "no", natural ? "yes" : "none",
                    planOk ? "ok" : "WRONG PLAN");
        if (!planOk) std::printf("%s\n", qPrintable(c.Plan));
        if (firstReads < 0) firstReads = c.UserReads;
        const bool readsOk = c.UserReads >= 0 && c.UserReads == firstReads && c.UserReads * 10 < c.Rows;
        std::printf(
            "USERS rows read by one statement at %d events: %lld for %lld rows (the same at every size, "
            "under a tenth of the rows) %s\n",
            events, static_cast<long long>(c.UserReads), static_cast<long long>(c.Rows),
            readsOk ? "ok" : "OVER LIMIT");
        std::printf("runs with rows other than the table's at %d events: %d (limit 0) %s\n", events,
                    c.BadRuns, c.BadRuns == 0 ? "ok" : "OVER LIMIT");
        verdict.AllOk = verdict.AllOk && planOk && readsOk && c.BadRuns == 0;
    }
}
