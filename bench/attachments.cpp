// The attachment manager's item list: FillItemList with a reload (the item
// rows read, those without attachments dropped, the rest filtered, sorted and
// shown) on 20,000 item rows and 50,000 attachments, against one pass that
// reads the same rows and keeps those found in a hash set of the parent ids.
// Checked: the ratio (fill / one pass) at most 2.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWidgets.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemModelServices.h"
#include "core/items/Trash.h"
#include "modules/frames/AttManForm.h"
#include "ui/foundation/MainServices.h"

#include <QSet>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Both benchmark functions work on one database and one form, which AttBenchData builds on its
// first call and hands out again afterwards, so they read identical rows. Each iteration checks
// its row count against AttBenchOwners; a mismatch is counted in BadRuns and ends that benchmark
// with an error. AttBenchRun builds the data, runs the pair and turns the ratio and the bad runs
// into the result, 0 or 1.
constexpr int AttBenchItems = 20000;
// Attachment i belongs to item i mod 15000, so items 0 to 4999 get four attachments, items 5000 to
// 14999 three, and the last 5,000 items none. Both sides must end with exactly this many rows.
constexpr int AttBenchOwners = 15000; // items with attachments; the rest have none
constexpr int AttBenchAttachments = 50000;

struct TAttBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    TAttManForm* Form = nullptr;
    int BadRuns = 0;
};
TAttBenchSet* AttBench = nullptr;

TAttBenchSet& AttBenchData() {
    if (AttBench) return *AttBench;
    AttBench = new TAttBenchSet;
    TAttBenchSet& s = *AttBench;
    const auto start = std::chrono::steady_clock::now();
    s.File = std::make_unique<vexabench::TBenchDatabase>(512 * 1024 * 1024);
    vexabench::CreateProgramDatabase(s.DB, s.File->Path());
    // Item i gets the id i * 7919 + 1, so item 2 is 15839. The attachment script below computes
    // IDPARENT with the same formula; change both together or the attachments lose their items.
    vexabench::ExecuteScript(
        *s.DB.DB(),
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, "
                       "IDCREATOR, IDEDITOR, STATUS, SUBJECT, COLLADR) values (:i * 7919 + 1, 1, -1, -1, "
                       "current_timestamp, current_timestamp, 1, 1, 0, 'Contact ' || :i, 0); i = i + 1; end end")
            .arg(AttBenchItems));
    // Attachment identifiers carry their kind (5) in the top byte.
    vexabench::ExecuteScript(
        *s.DB.DB(),
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into ATTACHMENTS (IDATTACHMENT, IDPARENT, LASTCHANGED, FILENAME, SIZE) values "
                       "(%2 + :i + 1, mod(:i, %3) * 7919 + 1, current_timestamp, 'file' || :i || '.txt', 10); "
                       "i = i + 1; end end")
            .arg(AttBenchAttachments)
            .arg(qint64(5) << 56)
            .arg(AttBenchOwners));
    s.DB.Close();
    static_cast<TDB&>(s.DB).Open(s.File->Path());
    // The form takes no database argument, so the main database is set before the form is made.
    SetMainDatabase(&s.DB);
    s.Form = new TAttManForm;
    // Loaded here, outside the timed loops. BenchAttOnePass reads this same list through
    // Attachments(), so neither side's figure includes this call.
    s.Form->LoadAllAttachments(0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d items, %d attachments made and loaded in %.1f s\n", AttBenchItems, AttBenchAttachments, seconds);
    return s;
}

void BenchAttFill(benchmark::State& state) {
    TAttBenchSet& s = AttBenchData();
    for (auto _ : state) {
        s.Form->FillItemList(true, false);
        if (s.Form->ItemRows(s.Form->ItemsVT).size() != AttBenchOwners) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of item rows");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
    }
}

void BenchAttOnePass(benchmark::State& state) {
    TAttBenchSet& s = AttBenchData();
    for (auto _ : state) {
        // The list is made anew in each iteration, so reading the item rows counts in the time, as
        // does building the hash set.
        TAllItemList rows(s.DB);
        rows.LoadPrivate = true;
        rows.Load(TAttManForm::ModuleMask(0), false, false);
        QSet<qint64> parents;
        TAttachmentList& all = s.Form->Attachments();
        // The attachment count is an upper bound for the distinct parents (50,000 against 15,000),
        // so the set need not rehash while it fills.
        parents.reserve(int(all.Count()));
        for (qsizetype i = 0; i < all.Count(); ++i) parents.insert(all.Get(i)->idParent);
        std::vector<TDeletedItem*> kept;
        for (qsizetype i = 0; i < rows.Count(); ++i)
            if (parents.contains(rows.Get(i)->idItem)) kept.push_back(rows.Get(i));
        // Keeps the compiler from dropping the filtering as unused work.
        benchmark::DoNotOptimize(kept.data());
        if (kept.size() != AttBenchOwners) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of item rows");
            break;
        }
    }
}

int AttBenchRun(int& argc, char** argv) {
    InstallItemModelServices();
    AttBenchData();
    vexabench::RegisterFunctionPair("attman_items", "fill_item_list", "one_pass_hash", BenchAttFill, BenchAttOnePass, 7);
    TRecordingReporter* rep = nullptr;
    vexabench::RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "FillItemList with 20,000 items and 50,000 attachments / one hash-set pass",
            "attman_items/fill_item_list", "attman_items/one_pass_hash", 0, 2.0, "2");
    if (AttBench) v.WrongRuns(AttBench->BadRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    vexabench::WidgetsBenchMain(argc, argv, "bench_attachments", AttBenchRun);
}
