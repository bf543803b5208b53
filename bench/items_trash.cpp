// The trash list and the all-items list against raw fetches of the same
// statements through the statement component. Checked:
// - TDeletedItemList.LoadAll / raw fetch of "select * from TrashView" at
//   most 1.3 for 100,000 trashed rows over the eight kinds with a trash, and
//   its growth from 10,000 rows within that of the raw fetch (one select, no
//   statement per row);
// - TAllItemList.Load of every kind / raw fetches of the same selects at
//   most 1.3 for 100,000 live items spread over the nine listed kinds.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/items_trash.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/Trash.h"

#include <QStringList>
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

// Builds databases of generated items on first use and times the two list classes against plain
// reads of the same rows. TrashSet fills a database once per size and kind of set, and both sides
// of each pair then share it, so they read identical data. The benchmark functions time themselves
// and compare the loaded row count with the size asked for, adding to BadRuns when it differs.
// Registration must come first, then the runs, then CheckTrashRatios, which finds the results by
// the registered names and also reads the BadRuns counts.
constexpr qint64 TrashCacheBytes = 512 * 1024 * 1024;
// Smaller size first: CheckTrashRatios takes index 1 as the large end and index 0 as the small end
// of the growth check.
const int TrashSizes[] = {10000, 100000};
constexpr int AllItemsRows = 100000;
// Fixed ids of the parent rows. TrashSet inserts these parents and TrashFillKinds writes the same
// ids into the item rows, so the two must agree.
constexpr qint32 TrashBenchTree = 7101;
constexpr qint32 TrashBenchCalendar = 7102;
constexpr qint32 TrashBenchList = 7103;
constexpr qint32 TrashBenchAccount = 7104;
constexpr qint32 TrashBenchFolder = 7105;

// One bit per kind. These nine kinds must stay the ones TrashAllItemsSelects reads and
// TrashFillKinds fills with messages on, or the two sides of the all-items pair count different
// rows.
constexpr TItemTypeSet TrashBenchKinds = (1u << itContact) | (1u << itContGroup) | (1u << itNote) | (1u << itTask) |
                                         (1u << itToDo) | (1u << itNoteTab) | (1u << itMessage) |
                                         (1u << itPassEntry) | (1u << itPassGroup);

void TrashExec(TDB& db, const QString& text) {
    vexabench::ExecuteScript(*db.DB(), text);
}

// The first identifier of a kind: the kind in the top byte.
QString TrashKindBase(TItemType kind) {
    // The cast comes before the shift because 56 bits would overflow an int. A kind of value 2
    // gives 144115188075855873, and row i of that kind gets this plus i, so the id ranges of
    // different kinds cannot meet.
    return QString::number((qint64(kind) << 56) + 1);
}

// `rows` rows of one kind with the given status in one execute block; the
// insert's values see :i (the number) and :t (a time).
void TrashFill(TDB& db, int rows, const QString& insert) {
    // The row count is put in before the insert text, so a percent sign inside the insert is never
    // taken for a placeholder. The counter runs from 0 to rows - 1 and each row is one minute
    // later than the last: row 60 gets 09:00 on the first day. With zero rows the loop body never
    // runs.
    TrashExec(db, QStringLiteral("execute block as declare i integer = 0; declare t timestamp; begin "
                                 "while (i < %1) do begin "
                                 "t = dateadd(i minute to timestamp '2020-01-01 08:00'); %2; "
                                 "i = i + 1; end end")
                      .arg(rows)
                      .arg(insert));
}

// The shared columns of the eight kinds with a trash, for a row of `status`.
QString TrashCommon(int status) {
    // The values stand in the order of the column list `cols` in TrashFillKinds; change both
    // together. Only status 1 gets a deletion time, any other status leaves it null.
    return QStringLiteral("-1, -1, :t, :t, %1, %2, 'Path ' || :i")
        .arg(status == 1 ? QStringLiteral(":t") : QStringLiteral("null"))
        .arg(status);
}

// Every kind with a trash gets rows/8 (the rest to contacts) rows of `status`;
// with messages, rows/9 each over the nine listed kinds.
void TrashFillKinds(TDB& db, int rows, int status, bool messages) {
    // The division remainder goes to the contacts so that the total is exactly `rows`, which the
    // benchmarks test for. 100,000 rows over eight kinds give 12,500 each; over nine kinds they
    // give 11,111 each and 11,112 contacts.
    const int kinds = messages ? 9 : 8;
    const int each = rows / kinds;
    const int first = rows - each * (kinds - 1);
    const QString common = TrashCommon(status);
    const QString cols = QStringLiteral("READACCESS, WRITEACCESS, CREATED, LASTCHANGED, DELETED, STATUS, PATH");
    // The three-text form of arg replaces %1 to %3 in one pass, so the texts put in are not
    // searched again. In the inserts below that also have a %4, it is left for the parent id.
    TrashFill(db, first,
              QStringLiteral("insert into CONTACTS (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT, %1) values (%2 + :i, 1, "
                             "0, 'Contact ' || :i, %3)")
                  .arg(cols, TrashKindBase(itContact), common));
    TrashFill(db, each,
              QStringLiteral("insert into GROUPS (IDCONTACT, IDPARENT, IDACCOUNT, COLLADR, SUBJECT, %1) values (%2 + "
                             ":i, 0, 1, 0, 'Group ' || :i, %3)")
                  .arg(cols, TrashKindBase(itContGroup), common));
    // Notes and pages are filled with the same count, so for live rows page i always finds note i.
    // A different count for either would leave pages without a note or notes without a page.
    TrashFill(db, each,
              QStringLiteral("insert into NOTES (IDNOTE, IDPARENT, IDNOTETREE, TITLE, %1) values (%2 + :i, 0, %4, "
                             "'Note ' || :i, %3)")
                  .arg(cols, TrashKindBase(itNote), common)
                  .arg(TrashBenchTree));
    // Pages of the notes above (live notes hold live pages; a trashed page
    // of a trashed note shows through its note, so trashed pages hang on none).
    TrashFill(db, each,
              QStringLiteral("insert into NOTETABS (IDNOTETAB, IDNOTE, NAME, MARGINS, %1) values (%2 + :i, %4, "
                             "'Page ' || :i, 0, %3)")
                  .arg(cols, TrashKindBase(itNoteTab), common,
                       status == 1 ? QStringLiteral("0") : TrashKindBase(itNote) + QStringLiteral(" + :i")));
    // Parent 0 and no repetition make each row a plain single event, which the task select in
    // TrashAllItemsSelects lets through with its idParent=0 condition. Another parent could drop
    // rows from the count.
    TrashFill(db, each,
              QStringLiteral("insert into TASKS (IDTASK, IDPARENT, CALENDAR, REPEATING, STARTTIME, ENDTIME, TITLE, "
                             "%1) values (%2 + :i, 0, %4, 0, :t, :t, 'Event ' || :i, %3)")
                  .arg(cols, TrashKindBase(itTask), common)
                  .arg(TrashBenchCalendar));
    TrashFill(db, each,
              QStringLiteral("insert into TODOS (IDTODO, IDPARENT, IDLIST, TITLE, %1) values (%2 + :i, 0, %4, "
                             "'To-do ' || :i, %3)")
                  .arg(cols, TrashKindBase(itToDo), common)
                  .arg(TrashBenchList));
    TrashFill(db, each,
              QStringLiteral("insert into PASSENTRIES (IDPASSENTRY, SUBJECT, %1) values (%2 + :i, 'Entry ' || :i, "
                             "%3)")
                  .arg(cols, TrashKindBase(itPassEntry), common));
    TrashFill(db, each,
              QStringLiteral("insert into PASSGROUPS (IDPASSGROUP, IDPARENT, SUBJECT, %1) values (%2 + :i, 0, "
                             "'Password group ' || :i, %3)")
                  .arg(cols, TrashKindBase(itPassGroup), common));
    // Messages do not take the shared columns: they have no access, deletion or path values here
    // and carry a fixed status of 5. This fits their select, which has no status condition and
    // gives -1 for both access columns.
    if (messages)
        TrashFill(db, each,
                  QStringLiteral("insert into MESSAGES (IDMESSAGE, IDFOLDER, IDUSER, STATUS, SUBJECT, CREATED, "
                                 "LASTCHANGED) values (%1 + :i, %2, 1, 5, 'Message ' || :i, :t, :t)")
                      .arg(TrashKindBase(itMessage))
                      .arg(TrashBenchFolder));
}

// One filled database with its open connection. File owns the database that DB opens by path, so
// it has to live as long as DB is in use. BadRuns counts the runs with a wrong row count, over
// both sides of a pair.
struct TTrashSet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    int BadRuns = 0;
};
std::map<int, TTrashSet*> TrashSets; // by rows; key -1: the live set

// Gives the filled database for a size, building it on the first call. The benchmarks call it
// before their timed loop, so the building never enters a measured time.
TTrashSet& TrashSet(int rows, bool live) {
    // The live set is kept under the negated row count, so 100,000 live rows sit at -100000, apart
    // from the 100,000 trashed ones. A new key starts as a null pointer, and since `d` refers to
    // the map's own slot, the assignment below stores the new set.
    TTrashSet*& d = TrashSets[live ? -rows : rows];
    if (d) return *d;
    d = new TTrashSet;
    const auto start = std::chrono::steady_clock::now();
    d->File = std::make_unique<TBenchDatabase>(TrashCacheBytes);
    d->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    d->DB.Open(d->File->Path());
    // The tables and views must exist before any insert. The parents follow, the mail account
    // ahead of the folder that names it, and the item rows come last.
    RunCreationScripts(d->DB);
    TrashExec(d->DB, QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, "
                                    "NAME) values (%1, 1, -1, -1, 'Work')")
                         .arg(TrashBenchTree));
    TrashExec(d->DB, QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, "
                                    "NAME) values (%1, 1, -1, -1, 'Home')")
                         .arg(TrashBenchCalendar));
    TrashExec(d->DB, QStringLiteral("insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, "
                                    "NAME) values (%1, 1, -1, -1, 'Jobs')")
                         .arg(TrashBenchList));
    TrashExec(d->DB, QStringLiteral("insert into MAILACCOUNTVIEW (IDACCOUNT, IDUSER, NAME) values (%1, 1, 'mail')")
                         .arg(TrashBenchAccount));
    TrashExec(d->DB, QStringLiteral("insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, IDUSER, NAME) values "
                                    "(%1, 0, %2, 1, 'Inbox')")
                         .arg(TrashBenchFolder)
                         .arg(TrashBenchAccount));
    // A live set has status 0 and includes messages; a trashed set has status 1 and leaves them
    // out, which makes eight kinds.
    TrashFillKinds(d->DB, rows, live ? 0 : 1, live);
    // Opening the file again makes the measured reads run on a new connection and not on the one
    // that did the filling.
    d->DB.Close();
    d->DB.Open(d->File->Path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %s rows made in %.1f s\n", rows, live ? "live" : "trashed", seconds);
    return *d;
}

// Every column of the summary rows, each by its type, as the rows read them.
qint64 TrashRawFetch(TDB& db, const QString& sql) {
    // Reads each row's columns into a running sum and returns the number of rows, 0 for an empty
    // result. The query is closed before returning.
    TSQL& q = *db.ExecReadSQL(sql);
    const int columns = q.FieldCount();
    qint64 rows = 0, check = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        // The sum has no meaning of its own. It makes every value be fetched and converted, and
        // handing it to DoNotOptimize at the end keeps the compiler from dropping those reads.
        check += q.Fields(0).AsInteger() + q.Fields(1).AsInt64() + q.Fields(2).AsInt64();
        check += qint64(q.Fields(3).AsDateTime() + q.Fields(4).AsDateTime() + q.Fields(5).AsDateTime());
        check += q.Fields(6).AsUTF8String().size() + q.Fields(7).AsUTF8String().size();
        check += q.Fields(8).AsInt64();
        // The column count must be nine, or eleven and more: once there is a tenth column, the one
        // after it is read too. The selects in TrashAllItemsSelects have eleven.
        if (columns > 9) check += q.Fields(9).AsInt64() + q.Fields(10).AsInteger();
    }
    q.Close();
    benchmark::DoNotOptimize(check);
    return rows;
}

// The selects TAllItemList.Load runs for every kind (live items, no occurrences).
const char* const TrashAllItemsSelects[] = {
    "select 0,idContact,0,Created,LastChanged,null,Subject,null,ReadAccess,WriteAccess,0 from ContactEditView "
    "where Status=0",
    "select 1,idContact,idParent,Created,LastChanged,null,Subject,null,ReadAccess,WriteAccess,0 from GroupEditView "
    "where Status=0",
    "select 2,idNote,idParent,Created,LastChanged,null,Title,null,ReadAccess,WriteAccess,0 from NoteEditView where "
    "Status=0",
    "select 3,idTask,idParent,Created,LastChanged,null,Title,null,ReadAccess,WriteAccess,Repeating from TaskEditView "
    "where Status=0 and (idParent=0 or idParent=idTask)",
    "select 4,idToDo,idParent,Created,LastChanged,null,Title,null,ReadAccess,WriteAccess,0 from ToDoEditView where "
    "Status=0",
    "select 6,idNoteTab,idNote,Created,LastChanged,null,Name,null,ReadAccess,WriteAccess,0 from NoteTabEditView "
    "where Status=0",
    "select 7,idMessage,0,Created,LastChanged,null,Subject,null,-1,-1,0 from MessageView",
    "select 10,idPassEntry,0,Created,LastChanged,null,Subject,null,ReadAccess,WriteAccess,0 from PassEntryEditView "
    "where Status=0",
    "select 11,idPassGroup,idParent,Created,LastChanged,null,Subject,null,ReadAccess,WriteAccess,0 from "
    "PassGroupEditView where Status=0",
};

// Times one load of the trash, through TDeletedItemList or as a raw fetch of the view. The list
// object is made before the clock starts in both cases, so only the load itself is compared.
void BenchTrashLoad(benchmark::State& state, int rows, bool list) {
    TTrashSet& d = TrashSet(rows, false);
    for (auto _ : state) {
        auto trash = std::make_unique<TDeletedItemList>(d.DB);
        const auto start = std::chrono::steady_clock::now();
        qint64 loaded = 0;
        if (list) {
            trash->LoadAll();
            loaded = trash->Count();
        } else {
            loaded = TrashRawFetch(d.DB, QStringLiteral("select * from TrashView"));
        }
        // The clock stops before the row count is checked, so neither the check nor the freeing of
        // the rows counts.
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (loaded != rows) {
            // SkipWithError marks only this run, so the count is what lets CheckTrashRatios fail
            // the whole program later. The loop has to be left after the skip.
            ++d.BadRuns;
            state.SkipWithError("wrong number of rows");
            break;
        }
        // Freed outside the measured time.
        trash.reset();
    }
}

// Same pattern as BenchTrashLoad, on the live set.
void BenchAllItems(benchmark::State& state, bool list) {
    TTrashSet& d = TrashSet(AllItemsRows, true);
    for (auto _ : state) {
        auto all = std::make_unique<TAllItemList>(d.DB);
        const auto start = std::chrono::steady_clock::now();
        qint64 loaded = 0;
        if (list) {
            all->Load(TrashBenchKinds, false, false);
            loaded = all->Count();
        } else {
            // The selects run one after the other and their row counts add up. Only the sum is
            // compared with AllItemsRows, so a select for a kind that is not filled, or a missing
            // one, shows up as a bad run.
            for (const char* sql : TrashAllItemsSelects) loaded += TrashRawFetch(d.DB, QLatin1String(sql));
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (loaded != AllItemsRows) {
            ++d.BadRuns;
            state.SkipWithError("wrong number of rows");
            break;
        }
        all.reset();
    }
}

// Registration and check both build their names from this, as in "trash_10000/loadall". A name
// that differs between them would not be found in the results.
std::string TrashFamily(int rows) {
    return "trash_" + std::to_string(rows);
}
const char* const AllItemsFamily = "allitems_100000";

} // namespace

void RegisterTrashBenchmarks() {
    for (const int rows : TrashSizes) {
        // One iteration per run means one complete load per measurement. UseManualTime is needed
        // because the functions report their own time with SetIterationTime; without it the
        // untimed making and freeing of the list would count.
        const auto reg = [rows](const std::string& name, bool list) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchTrashLoad, rows, list)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(TrashFamily(rows), "loadall", "raw_fetch", reg, 7);
    }
    const auto reg = [](const std::string& name, bool list) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchAllItems, list)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair(AllItemsFamily, "load", "raw_fetch", reg, 7);
}

// Call this after the benchmarks have run. With a raw fetch of 200 ms, for example, the 1.3 limit
// allows a load of 260 ms.
void CheckTrashRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    for (const int rows : TrashSizes)
        verdict.Ratio(reporter, std::to_string(rows) + " trashed rows, TDeletedItemList.LoadAll / raw fetch of TrashView",
                      TrashFamily(rows) + "/loadall", TrashFamily(rows) + "/raw_fetch", 0, 1.3, "1.3");
    // The arguments go large before small, first for the list and then for the raw fetch, so the
    // growth of one is held against the growth of the other.
    verdict.Scaling(reporter, "TDeletedItemList.LoadAll growth from 10,000 to 100,000 rows",
                    TrashFamily(TrashSizes[1]) + "/loadall", TrashFamily(TrashSizes[0]) + "/loadall",
                    TrashFamily(TrashSizes[1]) + "/raw_fetch", TrashFamily(TrashSizes[0]) + "/raw_fetch");
    verdict.Ratio(reporter, "100000 live items of nine kinds, TAllItemList.Load / raw fetches of the same selects",
                  std::string(AllItemsFamily) + "/load", std::string(AllItemsFamily) + "/raw_fetch", 0, 1.3, "1.3");
    // Only sets that some benchmark asked for are in the map. One bad run fails the verdict even
    // if all ratios hold, since a load that lost rows could look fast. The live set prints with
    // its negative key.
    for (const auto& [rows, d] : TrashSets)
        if (d->BadRuns > 0) {
            std::printf("%d rows: %d runs gave wrong results\n", rows, d->BadRuns);
            verdict.AllOk = false;
        }
}
