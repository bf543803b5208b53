// The row range and the sortability of a table, the six orderings, and the
// structure changes of a table's tree, on an editor without a note.
#include "core/platform/richtext/RVDocument.h"
#include "modules/editor/RichEditTables.h"
#include "modules/editor/TableSort.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A table of Rows x Cols whose cells hold "r,c", with the given merges
// (row, col, row span, col span) and heading rows.
TRVTableData TableSortGrid(int rows, int cols, std::vector<std::array<int, 4>> merges = {}, int heading = 0) {
    TRVTableData t;
    t.Rows = rows;
    t.Cols = cols;
    t.Info.HeadingRows = heading;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            bool covered = false;
            for (const auto& m : merges)
                covered = covered || (r >= m[0] && r < m[0] + m[2] && c >= m[1] && c < m[1] + m[3] &&
                                      !(r == m[0] && c == m[1]));
            if (covered) continue;
            TRVCellData cell;
            cell.Row = r;
            cell.Col = c;
            for (const auto& m : merges)
                if (m[0] == r && m[1] == c) cell.RowSpan = m[2], cell.ColSpan = m[3];
            TRVBlockData b;
            TRVItemData i;
            i.Text = QStringLiteral("%1,%2").arg(r).arg(c);
            b.Para.Items.push_back(i);
            cell.Body.push_back(b);
            t.Cells.push_back(cell);
        }
    return t;
}

class TableSortTest : public ::testing::Test {
protected:
    QTextTable* Show(const TRVTableData& t) {
        TRVContent c;
        c.Style = E.Style();
        TRVBlockData b;
        b.IsTable = true;
        b.Table = std::make_shared<TRVTableData>(t);
        c.Body.push_back(b);
        E.RVData().FromContent(std::move(c));
        for (QTextFrame* f : E.document()->rootFrame()->childFrames())
            if (auto* table = qobject_cast<QTextTable*>(f)) return table;
        return nullptr;
    }
    QTextCursor Cells(QTextTable* t, int r1, int c1, int r2, int c2) {
        QTextCursor cur = t->cellAt(r1, c1).firstCursorPosition();
        cur.setPosition(t->cellAt(r2, c2).firstCursorPosition().position(), QTextCursor::KeepAnchor);
        return cur;
    }
    // Each cell of the tree as "row,col rowspan x colspan", row by row.
    static std::vector<std::string> Layout(const TRVTableData& t) {
        std::vector<std::string> out;
        for (const TRVCellData& c : t.Cells)
            out.push_back(QStringLiteral("%1,%2 %3x%4").arg(c.Row).arg(c.Col).arg(c.RowSpan).arg(c.ColSpan).toStdString());
        return out;
    }
    TRichViewEdit E;
};

TEST_F(TableSortTest, theRowRangeFollowsSelectedRowsTheHeadingBoxAndHeadingRows) {
    struct Case {
        const char* name;
        int heading;
        int r1, r2;          // selected rows (column 0), -1: the caret in row 3
        bool skipFirst, allowHeading;
        int first, last;
    };
    const Case cases[] = {
        {"caret only", 0, -1, -1, false, true, 0, 6},
        {"caret, heading box", 0, -1, -1, true, false, 1, 6},
        {"rows 2 to 4", 0, 2, 4, false, true, 2, 4},
        {"rows 2 to 4, heading box", 0, 2, 4, true, false, 3, 4},
        {"one selected row counts as none", 0, 2, 2, false, true, 0, 6},
        {"heading rows allowed", 2, -1, -1, false, true, 0, 6},
        {"heading rows kept out", 2, -1, -1, false, false, 2, 6},
        {"heading rows and the box", 2, 0, 5, true, false, 2, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTextTable* t = Show(TableSortGrid(7, 2, {}, k.heading));
        ASSERT_NE(t, nullptr);
        const QTextCursor cur = k.r1 < 0 ? t->cellAt(3, 1).firstCursorPosition() : Cells(t, k.r1, 0, k.r2, 0);
        int first = -9, last = -9;
        GetSortRowRange(t, cur, k.skipFirst, k.allowHeading, first, last);
        EXPECT_EQ(first, k.first);
        EXPECT_EQ(last, k.last);
    }
}

TEST_F(TableSortTest, rowsJoinedByAMergedCellCannotBeSorted) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 4>> merges;
        int first, last;
        bool can;
    };
    const Case cases[] = {
        {"no merges", {}, 0, -1, true},
        {"merged across columns", {{1, 0, 1, 2}}, 0, -1, true},
        {"merged over rows inside", {{2, 1, 2, 1}}, 1, 4, false},
        {"merged over rows above the range", {{0, 1, 2, 1}}, 3, 5, true},
        {"range starts inside a merged cell", {{1, 1, 2, 1}}, 2, 4, false},
        {"merged over rows below the range", {{4, 0, 2, 1}}, 0, 2, true},
        {"whole table with a merge anywhere", {{4, 0, 2, 1}}, 0, -1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTextTable* t = Show(TableSortGrid(6, 2, k.merges));
        EXPECT_EQ(CanSortTableRows(t, k.first, k.last), k.can);
    }
    // Sorting refuses any table with a cell over rows, and ranges of one row.
    QTextTable* t = Show(TableSortGrid(6, 2, {{0, 1, 2, 1}}));
    EXPECT_EQ(SortTableRows(&E, t, 0, true, true, tsdText, 3, 5), nullptr);
    t = Show(TableSortGrid(6, 2));
    EXPECT_EQ(SortTableRows(&E, t, 0, true, true, tsdText, 3, 3), nullptr);
    EXPECT_EQ(SortTableRows(&E, t, 2, true, true, tsdText, 0, -1), nullptr);
    EXPECT_NE(SortTableRows(&E, t, 1, false, true, tsdText, 0, -1), nullptr);
}

TEST_F(TableSortTest, aTableInsideACellIsSortedInItsPlace) {
    TRVTableData inner = TableSortGrid(3, 1);
    std::reverse(inner.Cells.begin(), inner.Cells.end());
    for (int r = 0; r < 3; ++r) inner.Cells[size_t(r)].Row = r;
    TRVTableData outer = TableSortGrid(1, 2);
    TRVBlockData nested;
    nested.IsTable = true;
    nested.Table = std::make_shared<TRVTableData>(inner);
    outer.Cells[1].Body.push_back(nested);
    QTextTable* o = Show(outer);
    ASSERT_NE(o, nullptr);
    QTextTable* in = nullptr;
    for (QTextFrame* f : o->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) in = t;
    ASSERT_NE(in, nullptr);
    E.setTextCursor(in->cellAt(1, 0).firstCursorPosition());
    ASSERT_TRUE(SortTable(&E, in, 0, true, true, false, tsdText));
    const TRVContent c = E.RVData().ToContent();
    auto tableOf = [](const TRVBody& body) -> const TRVTableData* {
        for (const TRVBlockData& b : body)
            if (b.IsTable) return b.Table.get();
        return nullptr;
    };
    const TRVTableData* o2 = tableOf(c.Body);
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(std::count_if(c.Body.begin(), c.Body.end(), [](const TRVBlockData& b) { return b.IsTable; }), 1);
    const TRVCellData& cell = o2->Cells[1];
    EXPECT_EQ(cell.Body[0].Para.Items[0].Text, QStringLiteral("0,1"));
    const TRVTableData* i2 = tableOf(cell.Body);
    ASSERT_NE(i2, nullptr);
    QStringList texts;
    for (const TRVCellData& x : i2->Cells) texts << x.Body[0].Para.Items[0].Text;
    EXPECT_EQ(texts, (QStringList{"0,0", "1,0", "2,0"}));
    // The caret stayed in the sorted table, one step undoes the sort.
    EXPECT_NE(E.textCursor().currentTable(), nullptr);
    const int blocks = E.document()->blockCount();
    E.document()->undo();
    EXPECT_EQ(E.document()->blockCount(), blocks);
    const TRVContent undone = E.RVData().ToContent();
    const TRVTableData* back = tableOf(undone.Body);
    ASSERT_NE(back, nullptr);
    const TRVTableData* innerBack = tableOf(back->Cells[1].Body);
    ASSERT_NE(innerBack, nullptr);
    EXPECT_EQ(innerBack->Cells[0].Body[0].Para.Items[0].Text, QStringLiteral("2,0"));
}

TEST_F(TableSortTest, theSixComparisonsOrderTheEntries) {
    struct Case {
        QStringList texts;
        bool ascending, ignoreCase;
        int dataType;
        QStringList sorted;
    };
    const Case cases[] = {
        {{"b", "A", "c"}, true, true, tsdText, {"A", "b", "c"}},
        {{"a", "B", "c"}, true, false, tsdText, {"B", "a", "c"}},
        {{"ab", "a", "b"}, true, false, tsdText, {"a", "ab", "b"}},
        {{"b", "A", "c"}, false, true, tsdText, {"c", "b", "A"}},
        {{"a", "B", "c"}, false, false, tsdText, {"c", "a", "B"}},
        {{"10", "9", "word"}, true, true, tsdNumber, {"word", "9", "10"}},
        {{"10", "9", "word"}, false, true, tsdNumber, {"10", "9", "word"}},
        {{" 2.5", "-1", "2"}, true, true, tsdNumber, {"-1", "2", " 2.5"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.texts.join(u',').toStdString());
        std::vector<TCellSortInfo> rows;
        for (int i = 0; i < k.texts.size(); ++i) rows.push_back({i, k.texts[i]});
        SortCellInfos(rows, k.ascending, k.ignoreCase, k.dataType);
        QStringList got;
        for (const TCellSortInfo& r : rows) got << r.Text;
        EXPECT_EQ(got, k.sorted);
        for (const TCellSortInfo& r : rows) EXPECT_EQ(k.texts[r.Row], r.Text);
    }
}

TEST_F(TableSortTest, structureChangesKeepMergedCellsWhole) {
    struct Case {
        const char* name;
        std::function<void(TRVTableData&)> change;
        int rows, cols;
        std::vector<std::string> layout;
    };
    const Case cases[] = {
        {"a row inside a cell over two rows makes it taller",
         [](TRVTableData& t) { RVTableInsertRows(t, 1, 1, 0); }, 3, 2,
         {"0,0 3x1", "0,1 1x1", "1,1 1x1", "2,1 1x1"}},
        {"a column left of everything copies the tall cell's shape",
         [](TRVTableData& t) { RVTableInsertCols(t, 0, 1, 0); }, 2, 3,
         {"0,0 2x1", "0,1 2x1", "0,2 1x1", "1,2 1x1"}},
        {"removing the top row shrinks the tall cell",
         [](TRVTableData& t) { RVTableRemoveRows(t, 0, 1); }, 1, 2, {"0,0 1x1", "0,1 1x1"}},
        {"merging the right column", [](TRVTableData& t) { RVTableMergeCells(t, 0, 1, 2, 1); }, 2, 2,
         {"0,0 2x1", "0,1 2x1"}},
        {"merge, then empty rows go",
         [](TRVTableData& t) {
             RVTableMergeCells(t, 0, 1, 2, 1);
             RVTableDeleteEmptyRowsAndCols(t);
         },
         1, 2, {"0,0 1x1", "0,1 1x1"}},
        {"a cell into three columns widens the other row",
         [](TRVTableData& t) { RVTableSplitCell(t, 0, 1, 3, 1); }, 2, 4,
         {"0,0 2x1", "0,1 1x1", "0,2 1x1", "0,3 1x1", "1,1 1x3"}},
        {"the tall cell back into two rows", [](TRVTableData& t) { RVTableSplitCell(t, 1, 0, 1, 2); }, 2, 2,
         {"0,0 1x1", "0,1 1x1", "1,0 1x1", "1,1 1x1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TRVTableData t = TableSortGrid(2, 2, {{0, 0, 2, 1}});
        k.change(t);
        EXPECT_EQ(t.Rows, k.rows);
        EXPECT_EQ(t.Cols, k.cols);
        EXPECT_EQ(Layout(t), k.layout);
        // What the document makes of it is the same table.
        QTextTable* shown = Show(t);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Layout(E.RVData().TableData(shown)), k.layout);
    }
    // Merged contents follow the top-left cell's.
    TRVTableData t = TableSortGrid(1, 3);
    RVTableMergeCells(t, 0, 0, 1, 3);
    ASSERT_EQ(t.Cells.size(), 1u);
    ASSERT_EQ(t.Cells[0].Body.size(), 3u);
    EXPECT_EQ(t.Cells[0].Body[2].Para.Items[0].Text, QStringLiteral("0,2"));
}

} // namespace
