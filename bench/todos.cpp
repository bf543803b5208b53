// Loading one to-do list through the program's to-do list against a raw
// fetch of the same statement through the statement component, reading
// every column with the getters the loader uses, on 1,000 and 10,000
// to-dos that each carry four custom field values. Checked:
// - the ratio (TToDoList.LoadList / raw fetch) at most 1.5 for each size;
// - linear: the list's growth from 1,000 to 10,000 to-dos at most 1.25
//   times the raw fetch's growth in the same run (one statement, no query
//   per row).

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"

#include <QString>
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

constexpr qint64 ToDoBenchCacheBytes = 256 * 1024 * 1024;
const int ToDoBenchSizes[] = {1000, 10000};
constexpr int ToDoBenchFields = 4;
// FillToDos writes the list row and its to-dos under this id, and both sides select by it.
constexpr qint32 ToDoBenchList = 0x04000001;

// The list is built on DB and DB is open on File, so the members are declared in that order;
// destruction in reverse would release the list first.
struct TToDoSet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TToDoList> List;
    int BadRuns = 0;
};
std::map<int, TToDoSet*> ToDoSets;

// Writes the list, the field definitions and the to-dos in one transaction, so they become visible
// together at the commit.
void FillToDos(TDB& db, int rows) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.DB());
    StartOwnTransaction(tr, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait")});
    TIBSQL sql(db.DB());
    sql.SetTransaction(&tr);
    // The execute block below uses :i and :t as its own variables. With parameter checking on, the
    // component would take them for query parameters.
    sql.SetParamCheck(false);
    sql.SetSQL(QStringLiteral("insert into TODOLISTS (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME, "
                              "LASTCHANGED) values (%1, 1, -1, -1, 'Bench', current_timestamp)")
                   .arg(ToDoBenchList));
    sql.ExecQuery();
    // Collects one SQL expression per field, later joined with || into the whole FIELDSDATA value.
    // For field 0 (id 10001, hex 2711) and row 42 the piece is 00002711000Bv0-00000042. The length
    // 000B is fixed, so it holds only while f is a single digit: a tenth field is the last that
    // fits.
    QStringList values;
    for (int f = 0; f < ToDoBenchFields; ++f) {
        const int id = 10001 + f;
        sql.SetSQL(QStringLiteral("insert into TASKFIELDS (IDFIELD, ITEMTYPE, LASTCHANGED, NAME, FIELDTYPE, "
                                  "FIELDVALUES) values (%1, 4, current_timestamp, 'Field %2', 0, '')")
                       .arg(id)
                       .arg(f));
        sql.ExecQuery();
        // Shown to the owner: enabled, in this position.
        sql.SetSQL(QStringLiteral("insert into TASKFIELDUSERDATA (IDFIELD, IDUSER, FIELDINDEX) values (%1, 1, %2)")
                       .arg(id)
                       .arg(f));
        sql.ExecQuery();
        // 'v' f '-' and eight digits: eleven bytes, length 000B.
        values << QStringLiteral("'") + QString::number(id, 16).toUpper().rightJustified(8, QLatin1Char('0')) +
                      QStringLiteral("000Bv") + QString::number(f) + QStringLiteral("-' || lpad(:i, 8, '0')");
    }
    // To-do identifiers carry their kind in the top byte.
    sql.SetSQL(QStringLiteral(
                   "execute block as declare i integer = 0; declare t timestamp; begin "
                   "while (i < %1) do begin "
                   "t = dateadd(i minute to timestamp '2024-01-01 08:00'); "
                   "insert into TODOS (IDTODO, IDPARENT, IDLIST, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, "
                   "IDCREATOR, IDEDITOR, STATUS, TITLE, TEXT, STARTTIME, ENDTIME, LOCATION, PRIORITY, CATEGORY, "
                   "COMPLETION, SHOWINSCH, TAGS, FIELDSDATA, FLOATING, FOLLOWUPID) values "
                   "(%2 + :i * 7919 + 1, 0, %3, -1, -1, :t, :t, 1, 1, 0, 'To-do ' || :i, 'Notes of ' || :i, :t, "
                   "dateadd(1 day to :t), 'Office', 0, 0, mod(:i, 101) - 1, 0, 'home', %4, 0, 0); "
                   "i = i + 1; end end")
                   .arg(rows)
                   .arg(qint64(itToDo) << 56)
                   .arg(ToDoBenchList)
                   .arg(values.join(QStringLiteral(" || "))));
    // The block loops on the server, so all rows cost one call. Ids step by 7919 from the kind's
    // base plus 1 (row 1 gets base + 7920), which keeps them distinct but not consecutive.
    // Completion cycles from -1 to 99, and each row starts one minute after the one before. The
    // kind is widened to 64 bits before the shift by 56, which an int could not hold.
    sql.ExecQuery();
    sql.Close();
    tr.Commit();
}

TToDoSet& ToDos(int rows) {
    // A reference to the map's own pointer, so the assignment below stores the new set; a size
    // asked for the first time shows up here as null.
    TToDoSet*& s = ToDoSets[rows];
    if (s) return *s;
    s = new TToDoSet;
    const auto start = std::chrono::steady_clock::now();
    s->File = std::make_unique<TBenchDatabase>(ToDoBenchCacheBytes);
    s->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    s->DB.Open(s->File->Path());
    RunCreationScripts(s->DB);
    FillToDos(s->DB, rows);
    // Closing and reopening gives the loads a new connection instead of the one that ran the
    // scripts and the inserts.
    s->DB.Close();
    s->DB.Open(s->File->Path());
    s->List = std::make_unique<TToDoList>(s->DB);
    s->List->LoadList(ToDoBenchList);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d to-dos made in %.1f s; loaded %lld, %lld field definitions\n", rows, seconds,
                static_cast<long long>(s->List->Count()), static_cast<long long>(s->List->Fields().Count()));
    // The count is compared first, so an empty list never reaches Get(0). Field index 3, the last
    // of the four, shows that the custom values were parsed as well. A failure here is only
    // counted, and it fails the verdict at the end.
    if (s->List->Count() != rows || s->List->Get(0)->GetField(ToDoBenchFields - 1).isEmpty()) ++s->BadRuns;
    s->List->Clear();
    return *s;
}

// The statement LoadList runs.
QString ToDoBenchListSQL(const TToDoList& list) {
    return QStringLiteral("select %1 from %2 where %3 and idList=:P0")
        .arg(list.FLoadFields, list.FLoadTable, list.FSelectStr);
}

// Every column of every row, through the same statement and the loader's getters.
qint64 ToDoRawFetch(TDB& db, const QString& sql) {
    // The statement comes from the database object and is closed here, not deleted. The columns
    // are read by fixed position, 0 to 32, so a change to the order or number of FLoadFields has
    // to be followed in this loop.
    TSQL& q = *db.PrepareReadSQL(sql);
    q.Params()[0].SetAsInteger(ToDoBenchList);
    q.ExecQuery();
    qint64 rows = 0;
    qint64 check = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        check += q.Fields(0).AsInt64() + q.Fields(1).AsInt64() + q.Fields(2).AsInteger();
        double times = q.Fields(3).AsDateTime() + q.Fields(4).AsDateTime();
        const QString title = q.Fields(5).AsUTF8String();
        const QByteArray text = q.Fields(6).AsRawByteString() + q.Fields(20).AsRawByteString();
        times += q.Fields(7).AsDateTime() + q.Fields(8).AsDateTime() + q.Fields(12).AsDateTime();
        const QString location = q.Fields(9).AsUTF8String();
        check += q.Fields(10).AsInteger() + q.Fields(11).AsInteger() + q.Fields(13).AsInteger();
        check += q.Fields(14).AsInteger() + q.Fields(15).AsInteger() + q.Fields(16).AsInteger();
        check += q.Fields(17).AsInteger() + q.Fields(18).AsInt64() + q.Fields(19).AsInt64();
        const QString tags = q.Fields(21).AsUTF8String();
        const QByteArray fields = q.Fields(22).AsRawByteString() + q.Fields(23).AsRawByteString();
        check += q.Fields(24).AsInteger() + q.Fields(25).AsInt64() + q.Fields(26).AsInt64();
        times += q.Fields(27).AsDateTime();
        check += q.Fields(28).AsInteger() + q.Fields(30).AsInteger();
        const QString sound = q.Fields(29).AsUTF8String();
        const QString message = q.Fields(31).AsUTF8String() + q.Fields(32).AsUTF8String();
        check += title.size() + text.size() + location.size() + tags.size() + fields.size() + sound.size() +
                 message.size() + qint64(times);
    }
    q.Close();
    // Nothing compares the sum; it exists so that the compiler cannot drop the getter calls whose
    // results it gathers.
    benchmark::DoNotOptimize(check);
    return rows;
}

void BenchToDoLoad(benchmark::State& state, int rows, bool list) {
    TToDoSet& s = ToDos(rows);
    const QString sql = ToDoBenchListSQL(*s.List);
    for (auto _ : state) {
        // Freeing the items of the run before happens ahead of the clock, so LoadList starts from
        // an empty list and is not charged for it.
        s.List->Clear();
        const auto start = std::chrono::steady_clock::now();
        qint64 loaded = 0;
        if (list) {
            s.List->LoadList(ToDoBenchList);
            loaded = s.List->Count();
        } else {
            loaded = ToDoRawFetch(s.DB, sql);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (loaded != rows) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of rows");
            // SkipWithError does not leave a range-based benchmark loop by itself, hence the
            // explicit break.
            break;
        }
    }
    // The items are freed outside the measured time.
    s.List->Clear();
}

std::string ToDoBenchFamily(int rows) {
    return "todolist_" + std::to_string(rows);
}

void RegisterToDoBenchmarks() {
    for (const int rows : ToDoBenchSizes) {
        // Captures rows by value because the lambda is handed on, and each size needs its own. The
        // subject flag arrives in BenchToDoLoad as its list argument: true times LoadList, false
        // the raw fetch.
        const auto reg = [rows](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchToDoLoad, rows, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(ToDoBenchFamily(rows), "loadlist", "raw_fetch", reg, 9);
    }
}

void CheckToDoRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    for (const int rows : ToDoBenchSizes)
        verdict.Ratio(reporter,
                      std::to_string(rows) + " to-dos with field data, TToDoList.LoadList / raw fetch",
                      ToDoBenchFamily(rows) + "/loadlist", ToDoBenchFamily(rows) + "/raw_fetch", 0, 1.5, "1.5");
    const std::string small = ToDoBenchFamily(ToDoBenchSizes[0]);
    const std::string large = ToDoBenchFamily(ToDoBenchSizes[1]);
    // Passing the raw fetch's two sizes as well cancels what the database itself costs more at
    // 10,000 rows: if the list takes 12 times as long and the fetch 10 times, the list's own
    // growth is 1.2.
    verdict.Scaling(reporter, "TToDoList.LoadList from 1,000 to 10,000 to-dos", large + "/loadlist",
                    small + "/loadlist", large + "/raw_fetch", small + "/raw_fetch");
    // Holds only the sizes that really ran, since sets are made on demand. One bad run fails the
    // verdict however good the ratios are.
    for (const auto& [rows, s] : ToDoSets)
        if (s->BadRuns > 0) {
            std::printf("%d to-dos: %d runs gave wrong results\n", rows, s->BadRuns);
            verdict.AllOk = false;
        }
}

} // namespace

// The item services are installed before anything creates a list, and the reporter pointer is
// filled in by RunBenchmarks, so the checks can only follow it.
int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_todos", [](int& count, char** args) {
        InstallItemModelServices();
        RegisterToDoBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckToDoRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
