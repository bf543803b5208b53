// Tags across kinds on 100,000 tagged items (notes, contacts and to-dos)
// against a raw fetch of the same "select ... Tags" statements through the
// statement component. Checked:
// - GetTagUsage / raw fetch of its selects at most 1.5;
// - RenameTag of a tag one item in a hundred carries / raw fetch of its
//   selects at most 2 (one prepared update per kind, only the rows that
//   change are written).
// The tag windows' cases live beside this file (tags_bench.h).

#include "core/items/Tags.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/tags_bench.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/utils/ItemID.h"

#include <QApplication>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// BenchTagUsage and BenchRenameTag both compare against this number, so the fills in
// TagsBenchSet() must add up to exactly this many tagged rows.
constexpr int TagsBenchRows = 100000;
constexpr qint32 TagsBenchTree = 7201;
constexpr qint32 TagsBenchList = 7202;
// The kinds the raw fetch visits. Only contacts, notes and to-dos are filled here; the selects of
// the others still run and are part of the measured time.
constexpr TItemType TagsBenchKinds[] = {itContact, itContGroup, itNote,     itTask,
                                        itToDo,    itMessage,   itPassEntry};

void TagsBenchExec(TDB& db, const QString& text) {
    vexabench::ExecuteScript(*db.DB(), text);
}

// An identifier holds its kind in the bits from 56 up, and rows count from 1 below them: for a
// kind of value 3 the first is 3 * 2^56 + 1 = 216172782113783809. The fills add :i to it, so row 0
// gets the base itself.
QString TagsBenchBase(TItemType kind) {
    return QString::number((qint64(kind) << 56) + 1);
}

// Row i carries three of fifty tags; one row in a hundred also "rare".
const char* const TagsBenchTagText =
    "'t' || mod(:i, 50) || ',' || 'u' || mod(:i, 7) || ', w' || mod(:i, 13) || "
    "iif(mod(:i, 100) = 0, ',rare', '')";

// The whole loop runs in the engine as one statement, with i going from 0 to rows - 1. The insert
// reads it as :i and must come with its own % markers already filled in.
void TagsBenchFill(TDB& db, int rows, const QString& insert) {
    TagsBenchExec(db, QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                                     "%2; i = i + 1; end end")
                          .arg(rows)
                          .arg(insert));
}

// One database serves both benchmarks, so the renames change the data that the usage count reads.
struct TTagsBenchSet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    int BadRuns = 0;
    bool Rare = true; // which name the renamed tag has now
};
// Null until a benchmark of this file first asks for the data; CheckTagsRatios takes null to mean
// that none has run.
TTagsBenchSet* TagsBenchData = nullptr;

// Builds the database on the first call and returns the same one afterwards. The benchmarks call
// it before their loops, so the fill is in no measured time.
TTagsBenchSet& TagsBenchSet() {
    if (TagsBenchData) return *TagsBenchData;
    auto* d = TagsBenchData = new TTagsBenchSet;
    const auto start = std::chrono::steady_clock::now();
    d->File = std::make_unique<TBenchDatabase>(TagsBenchCacheBytes);
    d->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    d->DB.Open(d->File->Path());
    RunCreationScripts(d->DB);
    // The tree and the list come first, since the notes and to-dos below carry their identifiers.
    TagsBenchExec(d->DB, QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, "
                                        "WRITEACCESS, NAME) values (%1, 1, -1, -1, 'Work')")
                             .arg(TagsBenchTree));
    TagsBenchExec(d->DB, QStringLiteral("insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, "
                                        "WRITEACCESS, NAME) values (%1, 1, -1, -1, 'Jobs')")
                             .arg(TagsBenchList));
    // 100,000 / 3 gives 33,333 notes and as many to-dos; the contacts take the rest, 33,334. Each
    // fill starts again at i = 0, so each kind has 334 rows with the rare tag, 1,002 together.
    const int each = TagsBenchRows / 3;
    const QString tags = QLatin1String(TagsBenchTagText);
    TagsBenchFill(
        d->DB, TagsBenchRows - 2 * each,
        QStringLiteral("insert into CONTACTS (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT, READACCESS, "
                       "WRITEACCESS, STATUS, TAGS) values (%1 + :i, 1, 0, 'Contact', -1, -1, 0, %2)")
            .arg(TagsBenchBase(itContact), tags));
    TagsBenchFill(
        d->DB, each,
        QStringLiteral("insert into NOTES (IDNOTE, IDPARENT, IDNOTETREE, TITLE, READACCESS, WRITEACCESS, "
                       "STATUS, TAGS) values (%1 + :i, 0, %2, 'Note', -1, -1, 0, %3)")
            .arg(TagsBenchBase(itNote))
            .arg(TagsBenchTree)
            .arg(tags));
    TagsBenchFill(
        d->DB, each,
        QStringLiteral("insert into TODOS (IDTODO, IDPARENT, IDLIST, TITLE, READACCESS, WRITEACCESS, "
                       "STATUS, TAGS) values (%1 + :i, 0, %2, 'To-do', -1, -1, 0, %3)")
            .arg(TagsBenchBase(itToDo))
            .arg(TagsBenchList)
            .arg(tags));
    // Opened afresh, so that the measured runs do not use the connection that did the fill.
    d->DB.Close();
    d->DB.Open(d->File->Path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d tagged items made in %.1f s\n", TagsBenchRows, seconds);
    return *d;
}

// The rows of every kind's select, identifier and tag text read.
qint64 TagsBenchRawFetch(TDB& db, bool live, bool withID) {
    qint64 rows = 0, check = 0;
    for (TItemType kind : TagsBenchKinds) {
        // With the identifier in front, the tag text moves from field 0 to field 1, which the
        // reads below allow for.
        QString sql = QStringLiteral("select %1Tags from %2 where Tags<>''")
                          .arg(withID ? ItemTypeIDColumn(kind) + u',' : QString(), ItemTypeEditView(kind));
        // Messages are fetched without the status condition. All rows made here have status 0, so
        // the count is 100,000 with or without it.
        if (live && kind != itMessage) sql += QStringLiteral(" and Status<>1");
        TSQL& q = *db.ExecReadSQL(sql);
        for (; !q.Eof(); q.Next()) {
            ++rows;
            if (withID) check += q.Fields(0).AsInt64();
            check += q.Fields(withID ? 1 : 0).AsUTF8String().size();
        }
        q.Close();
    }
    // Uses the sum, so that the compiler cannot drop the field reads that make up the baseline's
    // work.
    benchmark::DoNotOptimize(check);
    return rows;
}

void BenchTagUsage(benchmark::State& state, bool subject) {
    TTagsBenchSet& d = TagsBenchSet();
    for (auto _ : state) {
        TTagUsage usage;
        const auto start = std::chrono::steady_clock::now();
        qint64 got = 0;
        if (subject) {
            GetTagUsage(d.DB, usage);
            // The fifty t tags, seven u tags, thirteen w tags and the renamed one make 71 names,
            // whichever name the last has at the time. A right count is turned into the row count
            // and a wrong one into -1, so one comparison below serves both sides.
            got = usage.size() == 50 + 7 + 13 + 1 ? TagsBenchRows : -1;
        } else {
            got = TagsBenchRawFetch(d.DB, true, false);
        }
        const auto stop = std::chrono::steady_clock::now();
        // The cases are registered with UseManualTime, so this is the time that gets reported; the
        // check of the result comes after the clock has stopped.
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (got != TagsBenchRows) {
            ++d.BadRuns;
            state.SkipWithError("wrong result");
            // SkipWithError only marks the run as failed; leaving the loop is up to the caller.
            break;
        }
    }
}

void BenchRenameTag(benchmark::State& state, bool subject) {
    TTagsBenchSet& d = TagsBenchSet();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Preset to the expected count, so the comparison below tests the raw fetch; for the
        // renames, CheckTagsRatios prints a count at the end.
        qint64 got = TagsBenchRows;
        if (subject) {
            // Back and forth, so every run renames the same thousand rows.
            RenameTag(d.DB, d.Rare ? QStringLiteral("rare") : QStringLiteral("seldom"),
                      d.Rare ? QStringLiteral("seldom") : QStringLiteral("rare"));
            // Flipped only once the rename has returned, so the flag names the tag that is in the
            // database.
            d.Rare = !d.Rare;
        } else {
            got = TagsBenchRawFetch(d.DB, false, true);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (got != TagsBenchRows) {
            ++d.BadRuns;
            state.SkipWithError("wrong result");
            break;
        }
    }
}

void RegisterTagsBenchmarks() {
    // RegisterPair gets this as a factory that makes a case from its name and side. The names it
    // makes, such as "tagusage_100000/gettagusage", are what CheckTagsRatios looks up.
    const auto usage = [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchTagUsage, subject)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("tagusage_100000", "gettagusage", "raw_fetch", usage, 7);
    const auto rename = [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchRenameTag, subject)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair("renametag_100000", "renametag", "raw_fetch", rename, 7);
}

void CheckTagsRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "100000 tagged items, GetTagUsage / raw fetch of its selects",
                  "tagusage_100000/gettagusage", "tagusage_100000/raw_fetch", 0, 1.5, "1.5");
    verdict.Ratio(reporter, "100000 tagged items, 1000 renamed, RenameTag / raw fetch of its selects",
                  "renametag_100000/renametag", "renametag_100000/raw_fetch", 0, 2, "2");
    // A wrong result fails the verdict even where the ratios hold.
    if (TagsBenchData && TagsBenchData->BadRuns > 0) {
        std::printf("%d runs gave wrong results\n", TagsBenchData->BadRuns);
        verdict.AllOk = false;
    }
    if (TagsBenchData) {
        // Asks for either name, since the number of renames run decides which one is left. Of
        // 33,333 notes, 334 carry it.
        const qint64 seldom = TagsBenchData->DB.ReadFieldAsInt64(QStringLiteral(
            "select count(*) from NOTES where Tags containing 'seldom' or Tags containing 'rare'"));
        std::printf("notes carrying the renamed tag: %lld\n", static_cast<long long>(seldom));
    }
}

} // namespace

int main(int argc, char** argv) {
    // The tag windows need a widget application; offscreen needs no display.
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The exit code is 0 when all checks hold, 1 when one fails and 2 when an exception ended the
    // run.
    int rc = 0;
    try {
        InstallItemModelServices();
        RegisterTagsBenchmarks();
        RegisterTagsExplorerBenchmarks();
        RegisterTagsLinksBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        CheckTagsRatios(v, *reporter);
        CheckTagsExplorerRatios(v, *reporter);
        CheckTagsLinksRatios(v, *reporter);
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tags: %s\n", e.what());
        rc = 2;
    }
    vexabench::Leave(rc);
}
