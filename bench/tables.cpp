// The note editor's table row sorting against the plain building of the
// same table. Checked, in the same run: SortTable of a 2,000 x 4 table (the
// copy, the sort and the replacement as one undo step) at most 2 times
// inserting a table of the same rows, already in sorted order, in one edit
// block.

#include "bench/BenchSupport.h"
#include "core/platform/richtext/RVDocument.h"
#include "modules/editor/TableSort.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Both sides use this size, and the names "sort_2000x4" and "SortTable 2000 x 4" in main() repeat
// it as text, so a change here needs those changed too.
constexpr int TablesBenchRows = 2000, TablesBenchCols = 4;

// The generator has a fixed seed, so both calls draw the same 2,000 keys and Sorted changes only
// their order. Cells are listed row by row, and the other columns name the row's position, so
// their texts are the same in both variants.
TRVTableData TablesBenchTable(bool Sorted) {
    std::mt19937 Random(7);
    std::vector<QString> Keys;
    for (int r = 0; r < TablesBenchRows; ++r) Keys.push_back(QStringLiteral("key %1").arg(Random() % 1000000));
    // Keys are compared as text, not as numbers: "key 10" comes before "key 9".
    if (Sorted) std::sort(Keys.begin(), Keys.end());
    TRVTableData T;
    T.Rows = TablesBenchRows;
    T.Cols = TablesBenchCols;
    for (int r = 0; r < TablesBenchRows; ++r)
        for (int c = 0; c < TablesBenchCols; ++c) {
            TRVCellData Cell;
            Cell.Row = r;
            Cell.Col = c;
            TRVBlockData B;
            TRVItemData I;
            I.Text = c == 0 ? Keys[size_t(r)] : QStringLiteral("cell %1 of row %2").arg(c).arg(r);
            B.Para.Items.push_back(I);
            Cell.Body.push_back(B);
            T.Cells.push_back(std::move(Cell));
        }
    return T;
}

// The table stands between two paragraphs and so is Body[1], the index TablesBenchBuild takes it
// by.
TRVContent TablesBenchPage(const TRVTableData& T) {
    TRVContent C;
    TRVBlockData Before, Table, After;
    TRVItemData I;
    I.Text = QStringLiteral("A page with a long table");
    Before.Para.Items.push_back(I);
    Table.IsTable = true;
    Table.Table = std::make_shared<TRVTableData>(T);
    After.Para.Items.push_back(I);
    C.Body = {Before, Table, After};
    return C;
}

// Looks only at the root frame's direct children, which is enough for the page above; null if none
// of them is a table.
QTextTable* TablesBenchFirstTable(TRichViewEdit& E) {
    for (QTextFrame* F : E.document()->rootFrame()->childFrames())
        if (auto* T = qobject_cast<QTextTable*>(F)) return T;
    return nullptr;
}

void TablesBenchSort(benchmark::State& S) {
    static const TRVContent Page = TablesBenchPage(TablesBenchTable(false));
    TRichViewEdit E;
    for (auto _ : S) {
        S.PauseTiming();
        // A sort leaves the table sorted, so each round loads the unsorted page again, untimed,
        // and looks the table up in the new content.
        E.RVData().FromContent(Page);
        QTextTable* T = TablesBenchFirstTable(E);
        E.setTextCursor(T->cellAt(0, 0).firstCursorPosition());
        S.ResumeTiming();
        if (!SortTable(&E, T, 0, true, true, false, tsdText)) S.SkipWithError("the table was not sorted");
    }
}

void TablesBenchBuild(benchmark::State& S) {
    static const TRVContent Page = TablesBenchPage(TablesBenchTable(false));
    static const TRVBody Sorted = TablesBenchPage(TablesBenchTable(true)).Body;
    TRichViewEdit E;
    for (auto _ : S) {
        S.PauseTiming();
        E.RVData().FromContent(Page);
        S.ResumeTiming();
        QTextCursor C(E.document());
        C.movePosition(QTextCursor::End);
        // The edit block makes the insertion one undo step, as the sort is.
        C.beginEditBlock();
        E.RVData().InsertBody(C, TRVBody{Sorted[1]});
        C.endEditBlock();
        benchmark::DoNotOptimize(E.document()->characterCount());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is built, which picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vexabench::RegisterFunctionPair("sort_2000x4", "SortTable", "build_sorted", TablesBenchSort, TablesBenchBuild, 5);
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "SortTable 2000 x 4/building the sorted table", "sort_2000x4/SortTable",
            "sort_2000x4/build_sorted", 0, 2, "2");
    vexabench::Leave(v.AllOk ? 0 : 1);
}
