// The note editor's table commands on a loaded note: the grid palette and
// the insert dialog with their width modes, rows and columns, alignment,
// split and merge, and sorting rows, each one undo step.
#include "modules/editor/tests/EditorFixture.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/RichEditTables.h"
#include "modules/editor/TableSort.h"
#include "core/platform/FormatText.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVTableSortFrm.h"
#include "modules/editor/dialogs/TableParamDlg.h"
#include "modules/editor/dialogs/TableSplitDlg.h"
#include <QRadioButton>
#include <QSpinBox>
#include "testing/TestSupport.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

class RichEditTablesDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        // The base class comes first, since the note and frame below are made with its helpers.
        EditorDBTest::SetUp();
        // The width units' list is filled from its text.
        SetLangTexts({{11, QStringLiteral("Cancel")}, {3703, QStringLiteral("percent|pixels")},
                      {145, QStringLiteral("Insert table...")},
                      {3777, QStringLiteral("Rows joined by merged cells cannot be sorted.")},
                      {80, QStringLiteral("Error")}, {3782, QStringLiteral("Rows %d to %d")}, {410, QStringLiteral("New note")},
                      {419, QStringLiteral("Page")}});
        // Each test starts from three by three, automatic size. A test that needs other defaults
        // sets them again before it calls the command.
        Settings::Notes::TableDefRows.Set(3);
        Settings::Notes::TableDefCols.Set(3);
        Settings::Notes::TableDefSizeMode.Set(0);
        Settings::Notes::TableDefSizeValue.Set(-100);
        TNote* note = StoredNote(QStringLiteral("Tables"), {QByteArray()}, {QStringLiteral("x")});
        F = NewFrame();
        F->Load(note);
        F->RichViewEdit->setReadOnly(false);
        F->RichViewEdit->setFocus();
        E = F->RichViewEdit;
    }
    void TearDown() override {
        EditorDBTest::TearDown();
    }

    // A table of rows of cell texts between two paragraphs.
    static TRVBlockData Grid(const std::vector<QStringList>& rows) {
        // The column count is taken from the first row, so there must be at least one row and no
        // later row may be shorter. Cells are stored row by row: the cell at row r, column c is
        // Cells[r * Cols + c], which the tests use to set spans and colours, as with Cells[4] for
        // row 1, column 1 of three columns.
        TRVBlockData b;
        b.IsTable = true;
        b.Table = std::make_shared<TRVTableData>();
        b.Table->Rows = int(rows.size());
        b.Table->Cols = int(rows.front().size());
        for (int r = 0; r < b.Table->Rows; ++r)
            for (int c = 0; c < b.Table->Cols; ++c) {
                TRVCellData cell;
                cell.Row = r;
                cell.Col = c;
                cell.Body.push_back(Block(Para({Text(rows[size_t(r)][c])})));
                b.Table->Cells.push_back(cell);
            }
        return b;
    }
    // The whole content is replaced, with the editor's own style kept. The table is always
    // Body[1], and position 1 falls inside "before", which is how tests put the caret outside the
    // table.
    void Show(const TRVBlockData& table) {
        TRVContent c;
        c.Style = E->Style();
        c.Body = {Block(Para({Text(QStringLiteral("before"))})), table, Block(Para({Text(QStringLiteral("after"))}))};
        E->RVData().FromContent(std::move(c));
    }
    // Looked up anew on every call, because a command or an undo may put another QTextTable in the
    // document and a kept pointer would dangle. Tables nested in cells are not searched. The
    // result is null without a table, and the caret and selection helpers below use it unchecked.
    QTextTable* Table() const {
        for (QTextFrame* f : E->document()->rootFrame()->childFrames())
            if (auto* t = qobject_cast<QTextTable*>(f)) return t;
        return nullptr;
    }
    int TableCount() const {
        int n = 0;
        for (QTextFrame* f : E->document()->rootFrame()->childFrames()) n += qobject_cast<QTextTable*>(f) != nullptr;
        return n;
    }
    void Caret(int r, int c) { E->setTextCursor(Table()->cellAt(r, c).firstCursorPosition()); }
    // Qt turns a selection whose ends lie in different cells into the rectangle of cells between
    // them, so (0, 0) to (1, 1) takes four cells. With the same cell at both ends the selection is
    // empty and acts as a plain caret.
    void SelectCells(int r1, int c1, int r2, int c2) {
        QTextCursor cur = Table()->cellAt(r1, c1).firstCursorPosition();
        cur.setPosition(Table()->cellAt(r2, c2).firstCursorPosition().position(), QTextCursor::KeepAnchor);
        E->setTextCursor(cur);
    }
    // The palette lives in a menu that is not open: its mouse events are sent.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint pos) {
        // The buttons still held are none on a release, as a real one reports it. sendEvent
        // delivers at once and does not take the event over, so it can live on the stack.
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // The move goes before the press, as with a real mouse, so the palette has a cell under the
    // pointer when the button goes down.
    static void Click(QWidget* w, QPoint pos) {
        Mouse(w, QEvent::MouseMove, pos);
        Mouse(w, QEvent::MouseButtonPress, pos);
        Mouse(w, QEvent::MouseButtonRelease, pos);
    }
    QStringList Column(int c) const {
        QStringList out;
        for (int r = 0; r < Table()->rows(); ++r) out << TableCellText(Table(), r, c);
        return out;
    }
    // Runs Step on the dialog T when it shows while Call runs; whether it
    // showed.
    template <class T> static bool WithDialog(const std::function<void(T&)>& Step, const std::function<void()>& Call) {
        // Call blocks in the dialog's own event loop, so the timer has to run before it starts;
        // its timeouts then arrive inside that loop. Step must close the dialog, or Call never
        // returns. If Call ends without a dialog of type T, the result is false and the timer goes
        // with this scope.
        bool shown = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) return;
            // Stopped before Step, so that events handled while Step works cannot run it a second
            // time on the same dialog.
            poll.stop();
            shown = true;
            Step(*d);
        });
        poll.start();
        Call();
        return shown;
    }
    // The new-table dialog's values: rows, columns, size mode (0 auto, 1
    // window, 2 custom) and width (below 0 percent, else pixels).
    static std::vector<int> LayoutOf(const TTableParamDialog& d) {
        // Neither of the two buttons checked is read as automatic. A width of 40 gives -40 while
        // the unit is percent and 40 while it is pixels, the same sign rule as the stored default.
        const int mode = d.TLCustomSizeRB->isChecked() ? 2 : d.TLFitWindowRB->isChecked() ? 1 : 0;
        const int width = d.TLWidthCB->currentIndex() == 1 ? d.TLWidthUD->value() : -d.TLWidthUD->value();
        return {d.RowCountUD->value(), d.ColCountUD->value(), mode, width};
    }
    static void AnswerLayout(TTableParamDialog& d, int rows, int cols, int mode, int width) {
        d.RowCountUD->setValue(rows);
        d.ColCountUD->setValue(cols);
        (mode == 2 ? d.TLCustomSizeRB : mode == 1 ? d.TLFitWindowRB : d.TLAutosizeRB)->click();
        // Zero counts as percent. The OK click stays last because it closes the dialog with the
        // values the widgets hold then.
        d.TLWidthCB->setCurrentIndex(width > 0 ? 1 : 0);
        d.TLWidthUD->setValue(std::abs(width));
        d.OKBtn->click();
    }
    // Sorts through the dialog, answered through its widgets; Asked holds
    // what it showed.
    void Sort(int column, bool caseSensitive, int order, int dataType, bool heading = false) {
        const bool shown = WithDialog<TfrmRVTableSort>(
            [&](TfrmRVTableSort& d) {
                // Everything is recorded before a widget is touched, so Asked shows what the
                // dialog offered and not the answer given below. If the dialog does not appear,
                // Asked keeps the values of the call before.
                Asked = TRichEditFrame::TTableSortChoice();
                for (int i = 0; i < d.cmbCol->count(); ++i) Asked.Columns << d.cmbCol->itemText(i);
                Asked.Column = d.cmbCol->currentIndex();
                Asked.Heading = d.cbHeading->isChecked();
                Asked.HeadingLocked = !d.cbHeading->isEnabled();
                Asked.FirstRow = d.FirstRow;
                Asked.LastRow = d.LastRow;
                d.cmbCol->setCurrentIndex(column);
                d.cbCaseSensitive->setChecked(caseSensitive);
                d.rgOrder->SetItemIndex(order);
                d.rgDataType->SetItemIndex(dataType);
                // The box is ticked but never cleared: false leaves it as the dialog set it, which
                // matters when heading rows have locked it.
                if (heading) d.cbHeading->setChecked(true);
                d.btnOk->click();
            },
            [&] { F->TableSortExecute(); });
        EXPECT_TRUE(shown) << "the sort dialog showed";
    }

    TRichEditFrame* F = nullptr;
    TRichViewEdit* E = nullptr;
    TRichEditFrame::TTableSortChoice Asked;
};

// ---- inserting ------------------------------------------------------------------------

TEST_F(RichEditTablesDBTest, aParagraphColourOnSelectedCellsOutlivesARebuildOfTheTable) {
    // The colour is given to the two cells of the first row, and the row is then added below the
    // second, so the coloured cells are not next to the change and must come through the rebuild
    // alone.
    Show(Grid({{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}));
    SelectCells(0, 0, 0, 1);
    F->FLastParaColor = TColor(0x0000FF);  // red: colours are stored blue-green-red
    F->ParaColorBtnClick();
    // The stored cell info is checked first, because the format alone could show red now and still
    // lose it once the table is built again from that info.
    ASSERT_EQ(TRVDocument::CellInfo(Table()->cellAt(0, 1)).Color, QColor(Qt::red));
    EXPECT_FALSE(TRVDocument::CellInfo(Table()->cellAt(1, 0)).Color.isValid());
    // A row inserted below rebuilds the table from its stored properties.
    Caret(1, 0);
    F->TableModifyExecute(F->TableInsRowBelow);
    ASSERT_EQ(Table()->rows(), 3);
    EXPECT_EQ(Table()->cellAt(0, 0).format().background().color(), QColor(Qt::red));
    EXPECT_EQ(Table()->cellAt(0, 1).format().background().color(), QColor(Qt::red));
}

TEST_F(RichEditTablesDBTest, thePaletteCellInRowTwoColumnThreeInsertsThreeRowsOfFourCells) {
    // Rows and columns of the palette count from zero, so cell (2, 3) stands for three rows of
    // four columns. The label puts the columns first: "4 x 3".
    E->SetSelection(0, 0);
    TTablePalette* P = F->TableTP;
    const QRect cell = P->CellRect(2, 3);
    Mouse(P, QEvent::MouseMove, cell.center());
    EXPECT_EQ(P->LabelText(), QStringLiteral("4 x 3"));
    Click(P, cell.center());
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(Table()->rows(), 3);
    EXPECT_EQ(Table()->columns(), 4);
    // Automatic size mode: each cell is the text width over the columns, less 20.
    const int textWidth = F->FEdWidth > 0 ? F->FEdWidth : E->viewport()->width();
    EXPECT_EQ(TRVDocument::CellInfo(Table()->cellAt(1, 2)).Width, textWidth / 4 - 20);
    EXPECT_EQ(TRVDocument::TableInfo(Table()).CellSpacing, -1);
    EXPECT_EQ(TRVDocument::TableInfo(Table()).CellVSpacing, -1);
    EXPECT_EQ(TRVDocument::TableInfo(Table()).CellBorderStyle, rvtbColor);
    EXPECT_EQ(TRVDocument::TableInfo(Table()).CellBorderWidth, 1);
    EXPECT_EQ(TRVDocument::TableInfo(Table()).BorderWidth, 0);
    // The caret went into the first cell.
    EXPECT_EQ(E->textCursor().currentTable(), Table());
    EXPECT_EQ(Table()->cellAt(E->textCursor()).row(), 0);
    EXPECT_EQ(Table()->cellAt(E->textCursor()).column(), 0);
    // The whole insertion is one undo step.
    E->document()->undo();
    EXPECT_EQ(TableCount(), 0);
}

TEST_F(RichEditTablesDBTest, theHighlightedBlockShowsTheTableAClickInserts) {
    TTablePalette* P = F->TableTP;
    // The lit block covers rows 0 to 2 and columns 0 to 3. Its two far corners are checked against
    // one cell further right and one further down, which catches a block that is one too large
    // either way.
    P->SetHot(2, 3);
    const QImage img = P->grab().toImage();
    const QColor lit = P->palette().color(QPalette::Highlight);
    // The centre of a cell is read, clear of the lines around it.
    auto at = [&](int r, int c) { return img.pixelColor(P->CellRect(r, c).center()); };
    EXPECT_EQ(at(0, 0), lit);
    EXPECT_EQ(at(2, 3), lit);
    EXPECT_NE(at(2, 4), lit);
    EXPECT_NE(at(3, 3), lit);
    // Over the button row only that row is lit.
    P->SetHot(8, 5);
    const QImage button = P->grab().toImage();
    EXPECT_NE(button.pixelColor(P->CellRect(0, 0).center()), lit);
    EXPECT_EQ(button.pixelColor(P->CellRect(8, 0).topLeft() + QPoint(2, 4)), lit);
}

TEST_F(RichEditTablesDBTest, theLabelRowInsertsNothingAndSaysCancel) {
    // Row 7 is the label's row, between the grid and the button row. A hot cell of -1, -1 means
    // that the pointer is over nothing, which the label shows as "0 x 0", one more than each
    // index.
    TTablePalette* P = F->TableTP;
    Mouse(P, QEvent::MouseMove, P->CellRect(0, 0).center());
    EXPECT_EQ(P->LabelText(), QStringLiteral("1 x 1"));
    P->SetHot(-1, -1);
    EXPECT_EQ(P->LabelText(), QStringLiteral("0 x 0"));
    Click(P, P->CellRect(7, 2).center());
    EXPECT_EQ(P->LabelText(), QStringLiteral("Cancel"));
    EXPECT_EQ(TableCount(), 0);
    EXPECT_EQ(TTablePalette::TableTPCalcImageSize(96), QSize(192, 218));
    // Cell sizes follow the screen's resolution: 36 at 144 dpi is 24 at 96 dpi times one and a
    // half.
    EXPECT_EQ(TTablePalette::CellSize(144), 36);
}

TEST_F(RichEditTablesDBTest, theSizeModesGiveTheTableOrItsCellsTheirWidths) {
    struct Case {
        bool palette;
        int mode, value;
        int tableWidth, cellWidth;
    };
    // A width below zero is percent, above zero pixels, and 0 means none set. Window mode gives
    // -100 whatever the value is. A custom width in pixels differs by route: from the palette, 300
    // is set on the table, while the dialog shares 301 among the four cells, 301 / 4 = 75, and
    // leaves the table's own width at 0.
    const Case cases[] = {
        {true, 1, 0, -100, 0},   {true, 2, -40, -40, 0},  {true, 2, 300, 300, 0},
        {false, 0, 300, 0, 0},   {false, 1, 300, -100, 0}, {false, 2, -40, -40, 0},
        {false, 2, 301, 0, 75},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "palette " << k.palette << " mode " << k.mode << " value " << k.value);
        // Emptied first, so the table of the case before is not the one that Table() finds.
        E->LoadText(QString());
        E->SetSelection(0, 0);
        if (k.palette) {
            Settings::Notes::TableDefSizeMode.Set(k.mode);
            Settings::Notes::TableDefSizeValue.Set(k.value);
            // Cell (1, 3) gives two rows of four columns, the same size the dialog branch types
            // in, so both share the checks below.
            F->TableTPCellClick(1, 3);
        } else {
            EXPECT_TRUE(WithDialog<TTableParamDialog>(
                [&](TTableParamDialog& d) { AnswerLayout(d, 2, 4, k.mode, k.value); },
                [&] { F->TableInsertExecute(); }));
        }
        ASSERT_NE(Table(), nullptr);
        EXPECT_EQ(Table()->rows(), 2);
        EXPECT_EQ(Table()->columns(), 4);
        EXPECT_EQ(TRVDocument::TableInfo(Table()).Width, k.tableWidth);
        EXPECT_EQ(TRVDocument::CellInfo(Table()->cellAt(1, 3)).Width, k.cellWidth);
    }
}

TEST_F(RichEditTablesDBTest, theInsertDialogStartsWithTheDefaultsAndACancelInsertsNothing) {
    // All four defaults differ from those of SetUp, so a dialog that opened with fixed values or
    // stale ones would be noticed.
    Settings::Notes::TableDefRows.Set(5);
    Settings::Notes::TableDefCols.Set(2);
    Settings::Notes::TableDefSizeMode.Set(2);
    Settings::Notes::TableDefSizeValue.Set(400);
    std::vector<int> seen;
    const auto cancel = [&](TTableParamDialog& d) {
        // The values are read before the cancel, while the dialog still holds them.
        seen = LayoutOf(d);
        d.CancelBtn->click();
    };
    EXPECT_TRUE(WithDialog<TTableParamDialog>(cancel, [&] { F->TableInsertExecute(); }));
    // The order is that of LayoutOf: five rows, two columns, custom size, and 400 as pixels
    // because it is positive.
    EXPECT_EQ(seen, (std::vector<int>{5, 2, 2, 400}));
    EXPECT_EQ(TableCount(), 0);
    // The palette's button row opens the same dialog.
    seen.clear();
    EXPECT_TRUE(WithDialog<TTableParamDialog>(cancel, [&] { F->TableTPCellClick(8, 0); }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], 5);
    EXPECT_EQ(TableCount(), 0);
}

// ---- rows and columns -------------------------------------------------------------------

TEST_F(RichEditTablesDBTest, rowsAndColumnsGoInAroundTheSelectionAndOneUndoTakesThemOut) {
    // Every case starts with the caret in "e", the middle cell, so a row or column put on the
    // wrong side shows at once in the texts of the first column or row.
    Show(Grid({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}}));
    struct Case {
        QAction* action;
        int rows, cols;
        QStringList col0, row0;
    };
    // An empty list means that direction is not compared. For a row added above "e" the first
    // column becomes a, empty, d, g; added below, the empty cell comes after d.
    const Case cases[] = {
        {F->TableInsRow, 4, 3, {"a", "", "d", "g"}, {}},
        {F->TableInsRowBelow, 4, 3, {"a", "d", "", "g"}, {}},
        {F->TableInsCol, 3, 4, {}, {"a", "", "b", "c"}},
        {F->TableInsColRight, 3, 4, {}, {"a", "b", "", "c"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action->objectName().toStdString());
        // Set again in each round, since the undo of the round before may have moved the caret.
        Caret(1, 1);
        k.action->trigger();
        EXPECT_EQ(Table()->rows(), k.rows);
        EXPECT_EQ(Table()->columns(), k.cols);
        if (!k.col0.isEmpty()) EXPECT_EQ(Column(0), k.col0);
        if (!k.row0.isEmpty()) {
            QStringList row;
            for (int c = 0; c < Table()->columns(); ++c) row << TableCellText(Table(), 0, c);
            EXPECT_EQ(row, k.row0);
        }
        // A single undo has to bring back three by three; the next case also relies on it, because
        // the table is not built anew.
        E->document()->undo();
        EXPECT_EQ(Table()->rows(), 3);
        EXPECT_EQ(Table()->columns(), 3);
    }
}

TEST_F(RichEditTablesDBTest, deleteRowIsOfferedOnlyForWholeRowsAndAllRowsTakeTheTable) {
    // Visibility is worked out in UpdateTableActions from the selection at that moment, so it is
    // called again after each change of selection and before each check.
    Show(Grid({{"a", "b"}, {"c", "d"}, {"e", "f"}}));
    Caret(1, 0);
    F->UpdateTableActions();
    EXPECT_FALSE(F->TableDelRow->isVisible());
    EXPECT_FALSE(F->TableDelCol->isVisible());
    EXPECT_TRUE(F->TableInsRow->isVisible());
    // Both cells of row 1 are selected, which makes it a whole row. A caret in the row was not
    // enough above.
    SelectCells(1, 0, 1, 1);
    F->UpdateTableActions();
    EXPECT_TRUE(F->TableDelRow->isVisible());
    F->TableDelRow->trigger();
    EXPECT_EQ(Column(0), (QStringList{"a", "e"}));
    // Every row selected: the table goes, the text around it stays.
    SelectCells(0, 0, 1, 1);
    F->TableDelRow->trigger();
    EXPECT_EQ(TableCount(), 0);
    // The text is split at any run of white space, so the number of line breaks left where the
    // table stood does not matter.
    EXPECT_EQ(E->SaveText().trimmed().split(QRegularExpression(QStringLiteral("\\s+"))),
              (QStringList{"before", "after"}));
    E->document()->undo();
    ASSERT_EQ(TableCount(), 1);
    // Every column, likewise.
    SelectCells(0, 0, 1, 1);
    // The undo brought back the table with the rows "a" and "e", so the same two corners take in
    // all of it again, this time as whole columns.
    F->UpdateTableActions();
    EXPECT_TRUE(F->TableDelCol->isVisible());
    F->TableDelCol->trigger();
    EXPECT_EQ(TableCount(), 0);
    // The whole table selected as an item offers its properties only.
    E->document()->undo();
    ASSERT_EQ(TableCount(), 1);
    // A frame's first position lies just after its start marker and its last just before its end
    // marker. One step outwards at each end puts both markers in the selection, so it takes the
    // table itself and not merely its cells.
    QTextCursor whole(E->document());
    whole.setPosition(Table()->firstPosition() - 1);
    whole.setPosition(Table()->lastPosition() + 1, QTextCursor::KeepAnchor);
    E->setTextCursor(whole);
    F->UpdateTableActions();
    ASSERT_NE(F->TablePropertMI, nullptr);
    EXPECT_TRUE(F->TablePropertMI->isVisible());
    EXPECT_FALSE(F->TableInsRow->isVisible());
    // Outside a table the commands are hidden and do nothing.
    E->SetSelection(1, 1);
    F->UpdateTableActions();
    EXPECT_FALSE(F->TableInsRow->isVisible());
    EXPECT_FALSE(F->TableSort->isVisible());
    EXPECT_FALSE(F->TablePropertMI->isVisible());
    // The commands are run although they are hidden. TableSortExecute is called directly, with no
    // action in between, so it has to see for itself that the caret is in no table and return
    // without opening a dialog.
    const QString before = E->SaveText();
    F->TableInsRow->trigger();
    F->TableMergeCells->trigger();
    F->TableSortExecute();
    EXPECT_EQ(E->SaveText(), before);
}

// ---- alignment -------------------------------------------------------------------------

TEST_F(RichEditTablesDBTest, alignmentGoesToEverySelectedCellAndIsCheckedOnlyWhenTheyAgree) {
    Show(Grid({{"a", "b"}, {"c", "d"}}));
    // Just the first column is selected, so the cells of the second show whether the alignment
    // spread too far.
    SelectCells(0, 0, 1, 0);
    F->UpdateTableActions();
    F->TableAlignBottom->trigger();
    for (int r : {0, 1}) {
        // VAlign 2 stands for bottom and 0 for a cell that has had no alignment set. The value is
        // kept twice, in the cell's info and in the text format that draws it, and the two must
        // agree.
        EXPECT_EQ(TRVDocument::CellInfo(Table()->cellAt(r, 0)).VAlign, 2);
        EXPECT_EQ(Table()->cellAt(r, 0).format().verticalAlignment(), QTextCharFormat::AlignBottom);
    }
    EXPECT_EQ(TRVDocument::CellInfo(Table()->cellAt(0, 1)).VAlign, 0);
    F->UpdateTableActions();
    EXPECT_TRUE(F->TableAlignBottom->isChecked());
    EXPECT_FALSE(F->TableAlignTop->isChecked());
    // The first row now mixes a bottom cell with an untouched one: the commands stay enabled, but
    // none of them may be checked.
    SelectCells(0, 0, 0, 1);
    F->UpdateTableActions();
    EXPECT_TRUE(F->TableAlignTop->isEnabled());
    EXPECT_FALSE(F->TableAlignTop->isChecked() || F->TableAlignCenter->isChecked() ||
                 F->TableAlignBottom->isChecked());
    // The alignment is stored with the page.
    const TRVContent c = E->RVData().ToContent();
    // Body[1] is the table between the two paragraphs, and Cells[2] is row 1, column 0 of two
    // columns.
    EXPECT_EQ(c.Body[1].Table->Cells[2].Info.VAlign, 2);
    E->document()->undo();
    EXPECT_EQ(TRVDocument::CellInfo(Table()->cellAt(1, 0)).VAlign, 0);
    E->SetSelection(1, 1);
    F->UpdateTableActions();
    EXPECT_FALSE(F->TableAlignTop->isEnabled());
}

// ---- split and merge -----------------------------------------------------------------------

TEST_F(RichEditTablesDBTest, aTwoByTwoMergedCellSplitIntoThreeColumnsAndOneRowLosesItsEmptyRow) {
    // The first cell spans the whole table. The data still lists the three cells it covers, and
    // the assertion after Show makes sure they were merged: position (1, 1) must answer with a
    // cell that begins in row 0.
    TRVBlockData g = Grid({{"a", "b"}, {"c", "d"}});
    g.Table->Cells[0].RowSpan = 2;
    g.Table->Cells[0].ColSpan = 2;
    Show(g);
    ASSERT_EQ(Table()->cellAt(1, 1).row(), 0);
    Caret(0, 0);
    F->UpdateTableActions();
    EXPECT_TRUE(F->TableSplitCells->isVisible());
    EXPECT_FALSE(F->TableMergeCells->isVisible());
    // The dialog offers the cell's own spans and starts at two by two.
    bool spansOffered = false;
    // The split dialog is modal, so its checks and answers run inside the trigger call and are
    // over when that returns.
    EXPECT_TRUE(WithDialog<TTableSplitDialog>(
        [&](TTableSplitDialog& d) {
            spansOffered = d.OrigRB->isEnabled() && d.ColsCB->isEnabled() && d.RowsCB->isEnabled();
            EXPECT_EQ(d.ColCountUD->value(), 2);
            EXPECT_EQ(d.RowCountUD->value(), 2);
            // The radio button for given counts is chosen first, as a merged cell can also be
            // split along its own spans.
            d.SpecRB->click();
            d.ColCountUD->setValue(3);
            d.RowCountUD->setValue(1);
            d.OKBtn->click();
        },
        [&] { F->TableSplitCells->trigger(); }));
    EXPECT_TRUE(spansOffered);
    // One row of parts means that no cell begins in the second row any more, so that row is
    // dropped. Three parts need three columns where there were two, so one is added.
    EXPECT_EQ(Table()->rows(), 1);
    EXPECT_EQ(Table()->columns(), 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(Table()->cellAt(0, c).column(), c);
        EXPECT_EQ(Table()->cellAt(0, c).columnSpan(), 1);
    }
    EXPECT_TRUE(TableCellText(Table(), 0, 0).startsWith(u'a'));
    E->document()->undo();
    EXPECT_EQ(Table()->rows(), 2);
    // After the undo, position (1, 1) belongs to the merged cell again, so the spans came back
    // along with the row.
    EXPECT_EQ(Table()->cellAt(1, 1).row(), 0);
}

TEST_F(RichEditTablesDBTest, splittingAPlainCellAddsTheRowsAndColumnsItNeedsAndWidensItsNeighbours) {
    // Splitting "a" into two columns and three rows adds one column and two rows: 2 + 1 = 3
    // columns and 2 + 2 = 4 rows.
    Show(Grid({{"a", "b"}, {"c", "d"}}));
    Caret(0, 0);
    F->UpdateTableActions();
    EXPECT_TRUE(F->TableSplitCells->isVisible());
    EXPECT_TRUE(WithDialog<TTableSplitDialog>(
        [](TTableSplitDialog& d) {
            EXPECT_FALSE(d.OrigRB->isEnabled()) << "a plain cell has no spans of its own";
            d.ColCountUD->setValue(2);
            d.RowCountUD->setValue(3);
            d.OKBtn->click();
        },
        [&] { F->TableSplitCells->trigger(); }));
    EXPECT_EQ(Table()->rows(), 4);
    EXPECT_EQ(Table()->columns(), 3);
    // The other cells span what was added, so they look as before.
    EXPECT_EQ(Table()->cellAt(0, 2).rowSpan(), 3);
    EXPECT_EQ(Table()->cellAt(3, 0).columnSpan(), 2);
    EXPECT_EQ(TableCellText(Table(), 3, 2), QStringLiteral("d"));
    // A cancelled dialog changes nothing.
    Caret(0, 0);
    EXPECT_TRUE(WithDialog<TTableSplitDialog>([](TTableSplitDialog& d) { d.CancelBtn->click(); },
                                              [&] { F->TableSplitCells->trigger(); }));
    EXPECT_EQ(Table()->rows(), 4);
}

TEST_F(RichEditTablesDBTest, mergingSelectedCellsKeepsTheTopLeftAndDropsRowsLeftEmpty) {
    // The cells a, b, d and e are merged. Every cell left begins in column 0 or 2, so column 1
    // goes and three columns become two; both rows stay, because "c" begins in one and "f" in the
    // other.
    Show(Grid({{"a", "b", "c"}, {"d", "e", "f"}}));
    SelectCells(0, 0, 1, 1);
    F->UpdateTableActions();
    EXPECT_TRUE(F->TableMergeCells->isVisible());
    EXPECT_FALSE(F->TableSplitCells->isVisible());
    F->TableMergeCells->trigger();
    // Column 1 had no cell of its own left; the rows keep the third column's cells.
    EXPECT_EQ(Table()->rows(), 2);
    EXPECT_EQ(Table()->columns(), 2);
    EXPECT_EQ(Table()->cellAt(0, 0).rowSpan(), 2);
    // The caret has to end in the merged cell, so that typing goes on there.
    ASSERT_EQ(E->textCursor().currentTable(), Table());
    EXPECT_EQ(Table()->cellAt(E->textCursor()).row(), 0);
    EXPECT_EQ(Table()->cellAt(E->textCursor()).column(), 0);
    // The former third column is now column 1.
    EXPECT_EQ(Column(1), (QStringList{"c", "f"}));
    E->document()->undo();
    EXPECT_EQ(Table()->columns(), 3);
    // Cell (1, 1) is a cell of its own again after the undo and no longer part of a span.
    EXPECT_EQ(Table()->cellAt(1, 1).row(), 1);
}

// ---- sorting --------------------------------------------------------------------------------

TEST_F(RichEditTablesDBTest, theSixOrderingsSortTheRowsAndOneUndoRestoresThem) {
    struct Case {
        QStringList cells;
        bool caseSensitive;
        int order, dataType;
        QStringList sorted;
    };
    // Order 0 is ascending and 1 descending. With case sensitivity "B" comes before "a", since
    // capitals have the lower codes; without it "A" comes before "b". As numbers 9 comes before
    // 10, while text would put "10" first. A text that is no number ranks below all numbers, so
    // "word" is first ascending and last descending. The unknown data type 7 leaves the rows as
    // they are.
    const Case cases[] = {
        {{"b", "A", "c"}, false, 0, tsdText, {"A", "b", "c"}},
        {{"a", "B", "c"}, true, 0, tsdText, {"B", "a", "c"}},
        {{"b", "A", "c"}, false, 1, tsdText, {"c", "b", "A"}},
        {{"a", "B", "c"}, true, 1, tsdText, {"c", "a", "B"}},
        {{"10", "9", "word"}, false, 0, tsdNumber, {"word", "9", "10"}},
        {{"10", "9", "word"}, false, 1, tsdNumber, {"10", "9", "word"}},
        {{"b", "a", "c"}, false, 0, 7, {"b", "a", "c"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cells.join(u',').toStdString());
        std::vector<QStringList> rows;
        // Column 0 holds each row's original index, so after the sort it tells which text belongs
        // beside it.
        for (int i = 0; i < k.cells.size(); ++i) rows.push_back({QString::number(i), k.cells[i]});
        Show(Grid(rows));
        Caret(1, 1);
        // Counted after Show, so steps made by building the table are not taken for the sort's.
        const int undoBefore = E->document()->availableUndoSteps();
        Sort(1, k.caseSensitive, k.order, k.dataType);
        EXPECT_EQ(Column(1), k.sorted);
        // Whole rows move.
        for (int r = 0; r < Table()->rows(); ++r)
            EXPECT_EQ(k.cells[TableCellText(Table(), r, 0).toInt()], TableCellText(Table(), r, 1));
        EXPECT_EQ(Asked.Column, 1);
        // Each entry is the column's number from one, a colon and the text of its first row.
        EXPECT_EQ(Asked.Columns, (QStringList{"1: 0", "2: " + k.cells[0]}));
        E->document()->undo();
        EXPECT_EQ(E->document()->availableUndoSteps(), undoBefore);
        EXPECT_EQ(Column(1), k.cells);
    }
}

TEST_F(RichEditTablesDBTest, theHeadingBoxKeepsTheFirstRowAndHeadingRowsLockIt) {
    Show(Grid({{"Name"}, {"c"}, {"a"}, {"b"}}));
    // A caret without a selection offers the whole table, rows 0 to 3. The range is recorded
    // before the box is ticked, so it still includes the heading.
    Caret(2, 0);
    Sort(0, false, 0, tsdText, true);
    EXPECT_FALSE(Asked.HeadingLocked);
    EXPECT_EQ(Asked.FirstRow, 0);
    EXPECT_EQ(Asked.LastRow, 3);
    EXPECT_EQ(Column(0), (QStringList{"Name", "a", "b", "c"}));

    TRVBlockData g = Grid({{"H1"}, {"H2"}, {"z"}, {"y"}});
    // With two heading rows the range starts at row 1, the last of them. The locked heading box
    // then keeps that row in place, so just "z" and "y" are sorted and both headings stay on top.
    g.Table->Info.HeadingRows = 2;
    Show(g);
    Caret(3, 0);
    Sort(0, false, 0, tsdText);
    EXPECT_TRUE(Asked.Heading);
    EXPECT_TRUE(Asked.HeadingLocked);
    EXPECT_EQ(Asked.FirstRow, 1);
    EXPECT_EQ(Column(0), (QStringList{"H1", "H2", "y", "z"}));
}

TEST_F(RichEditTablesDBTest, selectedRowsThreeToFiveAreTheOnlyOnesSorted) {
    // Rows count from zero: 3 to 5 hold 6, 5 and 4, which become 4, 5, 6. The 9, 8, 7 above and
    // the 3 below are out of order too and have to stay where they are.
    Show(Grid({{"9"}, {"8"}, {"7"}, {"6"}, {"5"}, {"4"}, {"3"}}));
    SelectCells(3, 0, 5, 0);
    Sort(0, false, 0, tsdNumber);
    EXPECT_EQ(Asked.FirstRow, 3);
    EXPECT_EQ(Asked.LastRow, 5);
    EXPECT_EQ(Column(0), (QStringList{"9", "8", "7", "4", "5", "6", "3"}));
}

TEST_F(RichEditTablesDBTest, aCellMergedOverTwoRowsIsReportedInsideAndOutsideTheRange) {
    // Merged row 4 joins rows 4 and 5 while rows 3 and 4 are selected, so the range cuts through
    // the merged cell. Merged row 0 joins rows 0 and 1 while rows 2 and 3 are selected, so it lies
    // outside the range and is reported all the same.
    for (int mergedRow : {4, 0}) {
        SCOPED_TRACE(mergedRow);
        TRVBlockData g = Grid({{"f", "1"}, {"e", "2"}, {"d", "3"}, {"c", "4"}, {"b", "5"}, {"a", "6"}});
        // With two columns, row * 2 + 1 is the second cell of the row: index 9 for row 4 and 1 for
        // row 0.
        g.Table->Cells[size_t(mergedRow) * 2 + 1].RowSpan = 2;
        Show(g);
        SelectCells(2, 0, 3, 0);
        if (mergedRow == 4) SelectCells(3, 0, 4, 0);
        // Has to exist before the command runs, since it answers the message box that would
        // otherwise wait for a user.
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        // The sort dialog must not appear. The cancel is there so that a dialog shown against the
        // rule closes and the test fails instead of waiting for ever.
        EXPECT_FALSE(WithDialog<TfrmRVTableSort>([](TfrmRVTableSort& d) { d.btnCancel->click(); },
                                                 [&] { F->TableSortExecute(); }));
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Rows joined by merged cells cannot be sorted."));
        EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
        EXPECT_EQ(answers.Calls()[0].Flags & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(Column(0), (QStringList{"f", "e", "d", "c", "b", "a"}));
    }
}

TEST_F(RichEditTablesDBTest, horizontallyMergedCellsTravelWithTheirRows) {
    TRVBlockData g = Grid({{"b", "x", "y"}, {"a", "p", "q"}, {"c", "r", "s"}});
    g.Table->Cells[4].ColSpan = 2; // row 1: "p" over two columns
    g.Table->Cells[4].Info.Color = QColor(Qt::yellow);
    Show(g);
    Caret(0, 0);
    // The row of "a" goes from second to first place. Its span, its colour and its text all have
    // to move along, and the rows it passes must not take on its span.
    Sort(0, false, 0, tsdText);
    EXPECT_EQ(Column(0), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(Table()->cellAt(0, 1).columnSpan(), 2);
    EXPECT_EQ(TableCellText(Table(), 0, 1), QStringLiteral("p"));
    EXPECT_EQ(TRVDocument::CellInfo(Table()->cellAt(0, 1)).Color, QColor(Qt::yellow));
    // Row "b" is now second and still has three separate cells, so "y" is found in its third
    // column.
    EXPECT_EQ(TableCellText(Table(), 1, 2), QStringLiteral("y"));
    // The text around the table stays where it was.
    EXPECT_TRUE(E->SaveText().startsWith(QStringLiteral("before")));
    EXPECT_TRUE(E->SaveText().trimmed().endsWith(QStringLiteral("after")));
    EXPECT_EQ(TableCount(), 1);
}

TEST_F(RichEditTablesDBTest, theSortDialogShowsTheColumnsAndALockedHeadingAndItsAnswerSorts) {
    // The first heading cell gets a second paragraph and the second heading cell is empty, to
    // cover both special forms of a column's entry in the list.
    TRVBlockData g = Grid({{"Name", ""}, {"a", "1"}, {"c", "2"}, {"b", "3"}});
    g.Table->Info.HeadingRows = 1;
    g.Table->Cells[0].Body.push_back(Block(Para({Text(QStringLiteral("second"))})));
    Show(g);
    Caret(2, 1);
    bool shown = false;
    auto* poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* d = dynamic_cast<TfrmRVTableSort*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        poll->stop();
        // deleteLater is used because this code runs inside the timer's own signal, where deleting
        // it at once would destroy the object that is still emitting.
        poll->deleteLater();
        shown = true;
        EXPECT_EQ(d->cmbCol->count(), 2);
        // The dots stand for the further paragraph of the cell. An empty heading cell leaves the
        // bare column number.
        EXPECT_EQ(d->cmbCol->itemText(0), QStringLiteral("1: Name..."));
        EXPECT_EQ(d->cmbCol->itemText(1), QStringLiteral("2"));
        // The caret's column is offered as the sort column.
        EXPECT_EQ(d->cmbCol->currentIndex(), 1);
        EXPECT_TRUE(d->cbHeading->isChecked());
        EXPECT_FALSE(d->cbHeading->isEnabled());
        // The label counts rows from one and leaves the heading out: rows 1 to 3 of the table are
        // shown as 2 to 4.
        EXPECT_EQ(d->lblRows->text(), FormatText(GetLangStr(3782), {2, 4}));
        d->cmbCol->setCurrentIndex(0);
        d->rgOrder->SetItemIndex(1);
        d->btnOk->click();
    });
    poll->start();
    F->TableSortExecute();
    EXPECT_TRUE(shown);
    // Sorted by the first column in descending order the rows are c, b, a, which puts 2, 3, 1 in
    // the second column. The heading row with its empty cell stays first.
    EXPECT_EQ(Column(1), (QStringList{"", "2", "3", "1"}));
}

} // namespace
