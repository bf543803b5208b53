// The database manager's counting pass (every row of the counting table,
// the trash row and the link scan, with its refresh rule and event pumps)
// against a raw fetch loop of the same statements, on 10,000 and 100,000
// items of each of two kinds (events and password entries). Checked:
// - the ratio (counting pass / raw fetch) at most 1.3 for each size;
// - linear: the pass's growth from 10,000 to 100,000 items at most 1.25
//   times the raw fetch's growth in the same run;
// - at most one refresh of the shown numbers per 1000 rows and per 250 ms.
// The trash window on 100,000 trashed rows of three kinds: the fill (load,
// sort, group by deletion date) against a raw fetch of "select * from
// TrashView" at most 1.5; the re-filter in memory by a two-word search
// against a plain contains loop over the same display texts at most 3, with
// no read of the database while it runs; the fill's growth from 10,000 rows
// within 1.25 times the raw fetch's.

#include "admin/database/DBManDlg.h"
#include "admin/database/TrashFrm.h"
#include "admin/database/TrashModel.h"
#include "core/db/OwnTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWidgets.h"
#include "core/db/DB.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

#include <QTreeWidget>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// 512 MiB, given to both kinds of test database. The product is worked out in int before it
// widens, and 536,870,912 still fits there.
constexpr qint64 AdminBenchCacheBytes = 512 * 1024 * 1024;
// Smallest first: the verdict takes element 0 as the small and element 1 as the large end of the
// growth check.
const int AdminBenchSizes[] = {10000, 100000};

// One filled database and the tallies of its failed runs. AdminRows makes it on first use, all
// runs of that size share it, and main reads the tallies after the last run.
struct TAdminSet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    // Runs whose item count was wrong; a single one fails the program, whatever the ratios say.
    int BadRuns = 0;
    // Runs that refreshed the numbers too often. Such a run is still timed and goes on, so this
    // tally is what carries the failure to main.
    int RuleBroken = 0;
};
std::map<int, TAdminSet*> AdminSets;

// Fills both kinds inside one server-side block, so no row crosses the client. Row i gets the
// kind's base plus i * 7919 + 1: event 1 is (3 << 56) + 7920. With 100,000 rows the largest offset
// is 791,892,082, far below 2^56, so the step between ids never reaches the kind byte. Of 10,000
// rows a kind, 1,000 get status 1. The events name calendar 7001, which is therefore inserted
// first.
void AdminFill(TDB& db, int rows) {
    vexabench::ExecuteScript(*db.DB(), QStringLiteral("insert into CALENDARS (IDCALENDAR, IDACCOUNT, READACCESS, "
                                                       "WRITEACCESS, LASTCHANGED, NAME) values (7001, 1, -1, -1, "
                                                       "current_timestamp, 'Bench')"));
    // Identifiers carry their kind in the top byte; one item in ten is in the trash.
    vexabench::ExecuteScript(
        *db.DB(), QStringLiteral("execute block as declare i integer = 0; begin "
                                 "while (i < %1) do begin "
                                 "insert into TASKS (IDTASK, IDPARENT, READACCESS, WRITEACCESS, STATUS, TITLE, TEXT, "
                                 "CALENDAR, CREATED, LASTCHANGED) values (%2 + :i * 7919 + 1, 0, -1, -1, "
                                 "iif(mod(:i, 10) = 0, 1, 0), 'Event ' || :i, 'Text of event ' || :i, 7001, "
                                 "current_timestamp, current_timestamp); "
                                 "insert into PASSENTRIES (IDPASSENTRY, READACCESS, WRITEACCESS, STATUS, SUBJECT, "
                                 "FIELDSDATA) values (%3 + :i * 7919 + 1, -1, -1, iif(mod(:i, 10) = 0, 1, 0), "
                                 "'Entry ' || :i, 'login=' || :i); "
                                 "i = i + 1; end end")
                      .arg(rows)
                      .arg(qint64(3) << 56)
                      .arg(qint64(10) << 56));
}

// Returns the set for this size and builds it on the first call. The build happens before the
// caller's timed part, so its cost is printed here and stays out of the results.
TAdminSet& AdminRows(int rows) {
    // A reference to the map's own slot: a new key starts as a null pointer, and the assignment
    // below stores the set in the map.
    TAdminSet*& s = AdminSets[rows];
    if (s) return *s;
    s = new TAdminSet;
    const auto start = std::chrono::steady_clock::now();
    s->File = std::make_unique<TBenchDatabase>(AdminBenchCacheBytes);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    AdminFill(s->DB, rows);
    // Opened afresh, so both sides of the comparison run on a connection that did not do the
    // filling.
    s->DB.Close();
    s->DB.Open(s->File->Path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d events and %d password entries made in %.1f s\n", rows, rows, seconds);
    return *s;
}

// Every row of the statement read, its first column summed, nothing else.
qint64 AdminFetch(TDB& db, const QString& sql, qint64& size) {
    // The statement belongs to the database object; this function borrows it and closes the cursor
    // when the last row is read.
    TSQL& q = *db.PrepareReadSQL(sql);
    q.ExecQuery();
    qint64 rows = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        // A null counts as 0. The sum goes back through size so that the caller can keep the reads
        // from being optimized away.
        size += q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
    }
    q.Close();
    return rows;
}

// The pass's statements in its order, read raw; the rows of the counting
// statements.
qint64 AdminRawPass(TDB& db, qint64& size) {
    // Grows by the rows of CountSQL alone. The size statements are fetched for their cost, but
    // adding their rows would break the caller's comparison with 2 * rows.
    qint64 rows = 0;
    for (const bool trash : {false, true})
        for (int row = 0; row < 6; ++row) {
            // Row 4 is read for live items and has no trash statement here, so the two rounds make
            // 6 + 5 = 11 counting statements.
            if (trash && row == 4) continue;
            const TDBManQueries q = DBManRowQueries(row, trash);
            rows += AdminFetch(db, q.CountSQL, size);
            if (!q.SizeSQL.isEmpty()) AdminFetch(db, q.SizeSQL, size);
            size += db.ReadFieldAsInt64(q.AttachmentSQL);
        }
    size += db.ReadFieldAsInt64(QStringLiteral("select count(idItem) from TrashView"));
    AdminFetch(db, QStringLiteral("select idAttachment,FileName from AttachmentFullView where Data is null"), size);
    return rows;
}

// Times either the dialog's own pass or the raw one over the same database. Both sides build the
// dialog and clear its list, and both do so outside the clock, so the difference lies in the pass
// alone.
void BenchAdminCount(benchmark::State& state, int rows, bool dialog) {
    TAdminSet& s = AdminRows(rows);
    TDBManDialog form(s.DB, TDBManMainWindow());
    for (auto _ : state) {
        qint64 size = 0;
        qint64 counted = 0;
        // The list and the refresh counter start empty for each pass; otherwise the checks below
        // would read the rows and refreshes of an earlier one.
        form.NumbersLV->clear();
        form.FRefreshCount = 0;
        const auto start = std::chrono::steady_clock::now();
        if (dialog) {
            form.CalcNumbers();
        } else {
            counted = AdminRawPass(s.DB, size);
        }
        const auto stop = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        // The benchmarks are registered with manual time, so this value is the result; clearing,
        // reading the list back and checking are left out of it.
        state.SetIterationTime(seconds);
        benchmark::DoNotOptimize(size);
        if (dialog) {
            // Events and entries, live and in the trash.
            counted = form.NumbersLV->topLevelItem(0)->text(1).toLongLong() +
                      form.NumbersLV->topLevelItem(5)->text(1).toLongLong() +
                      form.NumbersLV->topLevelItem(6)->text(1).toLongLong();
            // Both limits must hold, so the smaller one decides. With 10,000 items a kind the rows
            // allow 20 refreshes, but a pass of 0.9 s allows int(3.6) = 3. A pass shorter than 250
            // ms may not refresh at all.
            const int byRows = 2 * rows / 1000;
            const int byTime = int(seconds * 1000 / 250);
            if (form.FRefreshCount > byRows || form.FRefreshCount > byTime) {
                ++s.RuleBroken;
                std::printf("%d refreshes in %.3f s over %d rows\n", form.FRefreshCount, seconds, 2 * rows);
            }
        }
        // For 10,000 items a kind the dialog must show 9,000 events, 9,000 entries and 2,000
        // trashed items, together 20,000. The raw pass must fetch the same number, which shows
        // that both sides did the same work. The loop has to be left once the run is marked as
        // failed.
        if (counted != 2 * rows) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of rows");
            break;
        }
    }
}

// Used both to register the pairs and to look up their results, as in "dbman_10000/count"; the two
// uses must give the same text.
std::string AdminFamily(int rows) { return "dbman_" + std::to_string(rows); }

// ---- The trash window ---------------------------------------------------------------

struct TTrashSet {
    std::unique_ptr<TBenchDatabase> File;
    TDatabase DB;
    int BadRuns = 0;
};
std::map<int, TTrashSet*> TrashSets;

// Builds the trash database of this size once and keeps it for later runs. All rows go in under
// one transaction, which is committed before the database is closed and reopened.
TTrashSet& TrashRows(int rows) {
    TTrashSet*& s = TrashSets[rows];
    if (s) return *s;
    s = new TTrashSet;
    s->File = std::make_unique<TBenchDatabase>(AdminBenchCacheBytes);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    TIBTransaction tr;
    tr.SetDefaultDatabase(s->DB.DB());
    StartOwnTransaction(tr, {});
    TIBSQL sql(s->DB.DB());
    sql.SetTransaction(&tr);
    // Must come before the block's text is set: the block writes its own variables as :i and :t,
    // which parameter checking would take for statement parameters.
    sql.SetParamCheck(false);
    sql.SetSQL(QStringLiteral("insert into CALENDARS (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, LASTCHANGED, "
                              "NAME) values (7002, 1, -1, -1, current_timestamp, 'Bench')"));
    sql.ExecQuery();
    // A third each of contacts, events and password entries, deleted over
    // the last 200 days.
    const int each = rows / 3;
    // The division drops the remainder: 10,000 asks for 3,333 of each kind, 9,999 rows in all. Row
    // i is dated i mod 200 days back, so rows 0 and 200 share a day, and the grouping by deletion
    // date gets about 50 rows a day at this size and about 500 at the large one. Ids run on from 1
    // above each kind's base, so the three ranges cannot meet.
    sql.SetSQL(QStringLiteral("execute block as declare i integer = 0; declare t timestamp; begin "
                              "while (i < %1) do begin "
                              "t = dateadd(-mod(:i, 200) day to current_timestamp); "
                              "insert into CONTACTS (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT, READACCESS, WRITEACCESS, "
                              "STATUS, CREATED, LASTCHANGED, DELETED, PATH) values (%2 + :i, 1, 0, 'Contact ' || :i || "
                              "' of the north office', -1, -1, 1, :t, :t, :t, 'Contacts'); "
                              "insert into TASKS (IDTASK, IDPARENT, READACCESS, WRITEACCESS, STATUS, TITLE, CALENDAR, "
                              "STARTTIME, ENDTIME, CREATED, LASTCHANGED, DELETED, PATH) values (%3 + :i, 0, -1, -1, 1, "
                              "'Meeting ' || :i || ' with the south office', 7002, :t, :t, :t, :t, :t, 'Bench'); "
                              "insert into PASSENTRIES (IDPASSENTRY, READACCESS, WRITEACCESS, STATUS, SUBJECT, CREATED, "
                              "LASTCHANGED, DELETED, PATH) values (%4 + :i, -1, -1, 1, 'Login ' || :i, :t, :t, :t, "
                              "'Passwords'); "
                              "i = i + 1; end end")
                   .arg(each)
                   .arg((qint64(0) << 56) + 1)
                   .arg((qint64(3) << 56) + 1)
                   .arg((qint64(10) << 56) + 1));
    sql.ExecQuery();
    sql.Close();
    tr.Commit();
    s->DB.Close();
    // The cast makes the name Open be looked up in TDB and not in TDatabase.
    static_cast<TDB&>(s->DB).Open(s->File->Path());
    return *s;
}

// The floor for the window's fill. It converts eight columns of each row to their types, not just
// steps the cursor, since the window needs the values too. The sum has no meaning; it keeps the
// conversions from being dropped.
qint64 TrashRawFetch(TDB& db) {
    TSQL& q = *db.ExecReadSQL(QStringLiteral("select * from TrashView"));
    qint64 rows = 0, check = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        check += q.Fields(0).AsInteger() + q.Fields(1).AsInt64() + q.Fields(2).AsInt64();
        check += qint64(q.Fields(3).AsDateTime() + q.Fields(4).AsDateTime() + q.Fields(5).AsDateTime());
        check += q.Fields(6).AsUTF8String().size() + q.Fields(7).AsUTF8String().size();
    }
    q.Close();
    benchmark::DoNotOptimize(check);
    return rows;
}

// Kind 0: the window's fill; 1: the raw fetch; 2: the re-filter by two
// words; 3: a contains loop over the same display texts.
void BenchTrash(benchmark::State& state, int rows, int kind) {
    TTrashSet& s = TrashRows(rows);
    // The form is given no database of its own, so the main one is set before the form is made and
    // cleared after it is gone.
    SetMainDatabase(&s.DB);
    auto form = std::make_unique<TTrashForm>();
    form->resize(900, 600);
    form->UpdateData();
    // Matches the rounding of the fill: 100,000 gives 99,999.
    const int expected = rows / 3 * 3;
    const QString words = QStringLiteral("north 17");
    // The display texts of the searched fields, as the window shows them.
    std::vector<std::array<QString, 5>> texts;
    // Made before the clock starts, so that the baseline is the search alone. The texts are
    // upper-cased because contains is case-sensitive and the loop looks for upper-case words.
    if (kind == 3) {
        TDeletedItemList& list = form->View().Trash();
        for (qsizetype i = 0; i < list.Count(); ++i) {
            std::array<QString, 5> t;
            for (int k = 0; k < 5; ++k) t[size_t(k)] = form->View().GetFieldText(*list.Get(i), 402 + k, false).toUpper();
            texts.push_back(std::move(t));
        }
    }
    for (auto _ : state) {
        // With signals on, setting the text could start a search of its own; the refills here are
        // called explicitly, so that the clock covers exactly one. Kinds other than 2 clear the
        // text, and the fill then has to show all rows.
        form->FindCB->blockSignals(true);
        form->FindCB->setText(kind == 2 ? words : QString());
        form->FindCB->blockSignals(false);
        if (kind == 2) {
            // The texts are made on the first search; the typing measured is a later one.
            form->RefillList(false, false, false);
        }
        // Remembered to show that the re-filter kept the loaded list: a reload would make new item
        // objects. It is taken after the warm-up refill and guarded for an empty list.
        const TDeletedItem* firstRow = form->View().Trash().Count() > 0 ? form->View().Trash().Get(0) : nullptr;
        const auto start = std::chrono::steady_clock::now();
        qint64 got = 0;
        switch (kind) {
        case 0:
            // The first argument is what sets this fill, which loads from the database, apart from
            // the re-filter of kind 2.
            form->RefillList(true, false, false);
            got = form->ItemRowCount();
            break;
        case 1: got = TrashRawFetch(s.DB); break;
        case 2:
            form->RefillList(false, false, false);
            got = form->ItemRowCount();
            break;
        default:
            // A row matches when each word is found in at least one of its five texts, not
            // necessarily the same one. "CONTACT 170 OF THE NORTH OFFICE" holds both words by
            // itself; a meeting "with the south office" has no NORTH in its title. The search for
            // a word ends at the first text that holds it, but the second word is tried even if
            // the first was not found.
            for (const auto& t : texts) {
                bool all = true;
                for (const QString& w : {QStringLiteral("NORTH"), QStringLiteral("17")}) {
                    bool any = false;
                    for (const QString& f : t)
                        if (f.contains(w)) {
                            any = true;
                            break;
                        }
                    all = all && any;
                }
                if (all) ++got;
            }
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // The fill and the raw fetch must give the exact row count. The two searches need only
        // find something, and their counts are not compared with each other. The re-filter must
        // also leave the same first item in a list that is not empty.
        if ((kind <= 1 && got != expected) || (kind == 2 && (form->View().Trash().Count() == 0 || form->View().Trash().Get(0) != firstRow)) || (kind >= 2 && got == 0)) {
            ++s.BadRuns;
            std::printf("trash bench kind %d: %lld rows\n", kind, static_cast<long long>(got));
            state.SkipWithError("wrong result");
            break;
        }
    }
    // The form goes first, while the main database is still set; the other order would leave a
    // living window without one.
    form.reset();
    SetMainDatabase(nullptr);
}

std::string TrashFamily(int rows) { return "trash_" + std::to_string(rows); }

} // namespace

// Registers the pairs, runs them, then judges the recorded times and the sets' tallies. The exit
// code is 0 only if all of these pass.
int main(int argc, char** argv) {
    vexabench::WidgetsBenchMain(argc, argv, "bench_admin", [](int& count, char** args) {
        for (const int rows : AdminBenchSizes) {
            const auto reg = [rows](const std::string& name, bool subject) {
                // The iteration count is fixed at one, since the library would otherwise repeat a
                // pass until it reached its minimum time.
                return benchmark::RegisterBenchmark(name.c_str(), BenchAdminCount, rows, subject)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            };
            vexabench::RegisterPair(AdminFamily(rows), "count", "raw_fetch", reg, 9);
        }
        for (const int rows : {10000, 100000}) {
            // Turns two kind numbers of BenchTrash into the registering function that RegisterPair
            // wants. The inner function captures by value because it outlives the call that made
            // it.
            const auto pair = [rows](int subject, int baseline) {
                return [rows, subject, baseline](const std::string& name, bool isSubject) {
                    return benchmark::RegisterBenchmark(name.c_str(), BenchTrash, rows, isSubject ? subject : baseline)
                        ->Iterations(1)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
                };
            };
            vexabench::RegisterPair(TrashFamily(rows), "fill", "raw_fetch", pair(0, 1), 5);
            // The searches run at the large size only, under the family "trash_100000_find", which
            // keeps them apart from the fill's pair.
            if (rows == 100000) vexabench::RegisterPair(TrashFamily(rows) + "_find", "refilter", "contains", pair(2, 3), 5);
        }
        // Set by RunBenchmarks through the reference, so nothing may be judged before that call.
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        for (const int rows : AdminBenchSizes)
            v.Ratio(*reporter, std::to_string(rows) + " items of two kinds, counting pass / raw fetch",
                    AdminFamily(rows) + "/count", AdminFamily(rows) + "/raw_fetch", 0, 1.3, "1.3");
        const std::string small = AdminFamily(AdminBenchSizes[0]);
        const std::string large = AdminFamily(AdminBenchSizes[1]);
        // Large before small, first for the pass and then for the raw fetch. If the raw fetch
        // takes 10 times as long on the large set, the pass may take up to 12.5 times as long.
        v.Scaling(*reporter, "counting pass from 10,000 to 100,000 items", large + "/count", small + "/count",
                  large + "/raw_fetch", small + "/raw_fetch");
        v.Ratio(*reporter, "100,000 trashed rows, trash window fill / raw fetch of TrashView",
                TrashFamily(100000) + "/fill", TrashFamily(100000) + "/raw_fetch", 0, 1.5, "1.5");
        v.Ratio(*reporter, "100,000 trashed rows, two-word re-filter / contains loop",
                TrashFamily(100000) + "_find/refilter", TrashFamily(100000) + "_find/contains", 0, 3, "3");
        v.Scaling(*reporter, "trash window fill from 10,000 to 100,000 rows", TrashFamily(100000) + "/fill",
                  TrashFamily(10000) + "/fill", TrashFamily(100000) + "/raw_fetch", TrashFamily(10000) + "/raw_fetch");
        // The map holds only the sizes that were really used, since a set is made by the first run
        // that needs it.
        for (const auto& [rows, s] : TrashSets)
            if (s->BadRuns > 0) {
                std::printf("%d trashed rows: %d runs gave wrong results\n", rows, s->BadRuns);
                v.AllOk = false;
            }
        for (const auto& [rows, s] : AdminSets) {
            if (s->BadRuns > 0) {
                std::printf("%d items: %d runs gave wrong results\n", rows, s->BadRuns);
                v.AllOk = false;
            }
            // Separate from the check above, so that a size with both kinds of failure prints both
            // lines.
            if (s->RuleBroken > 0) {
                std::printf("%d items: %d runs refreshed more often than the rule allows\n", rows, s->RuleBroken);
                v.AllOk = false;
            }
        }
        return v.AllOk ? 0 : 1;
    });
}
