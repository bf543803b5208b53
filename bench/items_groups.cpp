// The group names of a whole contact list: 10,000 contacts in 100 groups
// (two memberships each, 20,000 ASSIGNEES rows), loaded and given their
// group names, against a raw fetch of the same contact statement and of all
// ASSIGNEES rows through the statement component. Checked:
// - LoadAll + LoadGroupNames / raw fetch at most 2 (one group load and one
//   pass over the member rows, no query per contact).

#include "bench/items_groups.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/Contact.h"
#include "core/utils/ItemID.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// The product is computed in int before it is widened. 256 * 1024 * 1024 is 268,435,456 and fits;
// from 2048 MiB on, the first factor would have to be a qint64.
constexpr qint64 GroupsCacheBytes = 256 * 1024 * 1024;
constexpr int GroupsContacts = 10000;
constexpr int GroupsGroups = 100;

// The filled database and the list measured on it. Members are destroyed in reverse order, so List
// would go before the DB it was built on, and DB before File.
struct TGroupsDatabase {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TContactList> List;
    // Raised by a run with a wrong result and read by CheckGroupRatios, so that a fast but wrong
    // load cannot pass on its time alone.
    int BadRuns = 0;
};
// Null until a benchmark of the pair first runs, then kept for the rest of the process: both sides
// and the later check use the one database.
TGroupsDatabase* GroupsSet = nullptr;

void GroupsExec(TDB& db, const QString& text) {
    vexabench::ExecuteScript(*db.DB(), text);
}

// Builds the database on the first call and returns the same one afterwards. The first caller pays
// for the whole fill, so the call belongs before the clock starts.
TGroupsDatabase& Groups() {
    if (GroupsSet) return *GroupsSet;
    GroupsSet = new TGroupsDatabase;
    TGroupsDatabase& d = *GroupsSet;
    const auto start = std::chrono::steady_clock::now();
    d.File = std::make_unique<TBenchDatabase>(GroupsCacheBytes);
    d.DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    d.DB.Open(d.File->Path());
    RunCreationScripts(d.DB);
    // Group identifiers carry their kind in the top byte.
    const qint64 groupBase = qint64(itContGroup) << 56;
    // Group i gets the identifier groupBase + i and a name of three digits, such as 'Group 007'.
    GroupsExec(d.DB,
               QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                              "insert into GROUPS (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, WRITEACCESS, "
                              "CREATED, LASTCHANGED, IDCREATOR, IDEDITOR, STATUS, SUBJECT, COLLADR) values "
                              "(%2 + :i, 0, 1, -1, -1, current_timestamp, current_timestamp, 1, 1, 0, "
                              "'Group ' || lpad(:i, 3, '0'), 0); i = i + 1; end end")
                   .arg(GroupsGroups)
                   .arg(groupBase));
    // Contact i joins groups mod(i, 100) and mod(i + 37, 100): contact 70 is in groups 70 and 7.
    // As 37 is no multiple of 100, the two always differ, and each group ends up with 200 members.
    GroupsExec(d.DB,
               QStringLiteral(
                   "execute block as declare i integer = 0; begin while (i < %1) do begin "
                   "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, CREATED, "
                   "LASTCHANGED, IDCREATOR, IDEDITOR, STATUS, SUBJECT, COLLADR, AVACOLOR, LASTUSED) values "
                   "(:i * 7919 + 1, 1, -1, -1, current_timestamp, current_timestamp, 1, 1, 0, "
                   "'Contact ' || :i, 0, 1, current_timestamp); "
                   "insert into ASSIGNEES (IDTASK, IDCONTACT) values (%2 + mod(:i, %3), :i * 7919 + 1); "
                   "insert into ASSIGNEES (IDTASK, IDCONTACT) values (%2 + mod(:i + 37, %3), :i * 7919 + 1); "
                   "i = i + 1; end end")
                   .arg(GroupsContacts)
                   .arg(groupBase)
                   .arg(GroupsGroups));
    // Both sides are measured on a connection opened after the fill, not on the one that ran the
    // scripts.
    d.DB.Close();
    d.DB.Open(d.File->Path());
    d.List = std::make_unique<TContactList>(d.DB);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d contacts in %d groups made in %.1f s\n", GroupsContacts, GroupsGroups, seconds);
    return d;
}

// Every column of the contact statement and both columns of every member row.
qint64 GroupsRawFetch(TDB& db, const QString& contactsSQL) {
    // Only contact rows are counted, so that the result can be compared with GroupsContacts; the
    // member rows go into check alone.
    qint64 rows = 0, check = 0;
    TSQL& q = *db.ExecReadSQL(contactsSQL);
    for (; !q.Eof(); q.Next()) {
        ++rows;
        check += q.Fields(0).AsInt64();
        const double stamps = q.Fields(1).AsDateTime() + q.Fields(2).AsDateTime() + q.Fields(13).AsDateTime();
        check += q.Fields(3).AsUTF8String().size() + q.Fields(4).AsRawByteString().size() +
                 q.Fields(8).AsRawByteString().size() + q.Fields(9).AsUTF8String().size();
        check += q.Fields(5).AsInteger() + q.Fields(6).AsInt64() + q.Fields(7).AsInt64() +
                 q.Fields(10).AsInteger() + q.Fields(11).AsInt64() + q.Fields(12).AsInteger() +
                 qint64(stamps);
    }
    q.Close();
    TSQL& a = *db.ExecReadSQL(QStringLiteral("select idTask,idContact from Assignees"));
    for (; !a.Eof(); a.Next())
        check += a.Fields(0).AsInt64() ^ a.Fields(1).AsInt64();
    a.Close();
    // Makes check count as used, so that the compiler cannot drop the work that leads to it.
    benchmark::DoNotOptimize(check);
    return rows;
}

// Runs one side of the pair: the list with its group names if subject is set, the raw fetch
// otherwise. The database is made before the loop and stays out of the time.
void BenchGroupNames(benchmark::State& state, bool subject) {
    TGroupsDatabase& d = Groups();
    // Taken from the list itself, so that the raw side keeps running the list's statement if that
    // changes. GroupsRawFetch reads fields 0 to 13 by position and has to follow such a change.
    const QString sql = d.List->LoadAllSQL();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 rows = 0;
        bool named = true;
        if (subject) {
            d.List->LoadAll();
            d.List->LoadGroupNames();
            rows = d.List->Count();
            // Every contact has two groups, so a separator in the first contact's names shows that
            // more than one was joined. The test of rows comes first because an empty list has no
            // item 0.
            named = rows > 0 && d.List->Get(0)->GetGroupNames().contains(QLatin1String(", "));
        } else {
            rows = GroupsRawFetch(d.DB, sql);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (rows != GroupsContacts || !named) {
            ++d.BadRuns;
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("wrong number of contacts or group names missing");
            break;
        }
    }
    // Frees the contacts after the clock has stopped, and lets the next run start from an empty
    // list.
    if (subject) d.List->Clear();
}

} // namespace

void RegisterGroupBenchmarks() {
    const auto reg = [](const std::string& name, bool subject) {
        // One iteration per run, timed by what SetIterationTime reports, so setup and clearing do
        // not count.
        return benchmark::RegisterBenchmark(name.c_str(), BenchGroupNames, subject)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("groupnames_10000", "load_and_names", "raw_fetch", reg, 7);
}

void CheckGroupRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    // The two keys are the family and side names given to RegisterPair, joined by a slash; a name
    // changed there must be changed here too.
    verdict.Ratio(
        reporter,
        "10,000 contacts in 100 groups, LoadAll + LoadGroupNames / raw fetch of contacts and members",
        "groupnames_10000/load_and_names", "groupnames_10000/raw_fetch", 0, 2.0, "2");
    // GroupsSet is still null if no group benchmark ran, for instance when a filter left them out;
    // that is not a failure.
    if (GroupsSet && GroupsSet->BadRuns > 0) {
        std::printf("group names: %d runs gave wrong results\n", GroupsSet->BadRuns);
        verdict.AllOk = false;
    }
}
