// The table pages of the object properties dialog on tables of a real
// editor document: what they show for the caret and the selected cells,
// the sub-dialogs behind their buttons, and what OK (and one undo, and
// Cancel) leave in the document; also that the kept properties survive RTF
// and DOCX.
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVDocx.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVColorCombo.h"
#include "modules/editor/dialogs/RVItemPropFrm.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVSpacingFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "modules/editor/dialogs/RVTableBrdrFrm.h"
#include "modules/editor/dialogs/RVVisibleSidesFrm.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The table the note editor inserts: one-pixel single-colour cell borders,
// cells sharing their borders, no table border.
TRVTableInfo EditorTableInfo() {
    TRVTableInfo I;
    I.BorderWidth = 0;
    I.CellBorderWidth = 1;
    // A negative spacing means that neighbouring cells share their borders, and its size has to
    // match the cell border width: here -1 goes with a width of 1. The tests of the border dialog
    // and of NormalizeSpacing rely on this pairing.
    I.CellSpacing = -1;
    I.CellBorderStyle = rvtbColor;
    return I;
}

// Tests the dialog without its callers. Load builds a document in Editor, CaretIn or Select
// decides which cells the dialog works on, SetTable fills the controls, and GetTable writes them
// back as OK would. Results are read from the document through Info and Cell, not from the
// controls, so a value that never reached the table fails the test. The caret or selection has to
// be set before SetTable, because the pages shown and the undecided values depend on it.
class ItemPropTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseEnglishTexts();
        Editor.resize(600, 400);
    }

    // "before", a Rows x Cols table ("r,c" in each cell), "after".
    QTextTable* Load(int Rows, int Cols, const TRVTableInfo& Info,
                     const std::function<void(TRVCellData&)>& Cell = nullptr) {
        TRVContent C;
        TRVBlockData Before;
        TRVItemData T;
        T.Text = QStringLiteral("before");
        // The item is copied here, so T can take the text "after" further down without changing
        // this paragraph.
        Before.Para.Items = {T};
        C.Body.push_back(Before);
        auto Table = std::make_shared<TRVTableData>();
        Table->Rows = Rows;
        Table->Cols = Cols;
        Table->Info = Info;
        // Cells are added row by row, so cell (r, c) has index r * Cols + c in Cells.
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) {
                TRVCellData D;
                D.Row = r;
                D.Col = c;
                TRVBlockData P;
                TRVItemData X;
                X.Text = QStringLiteral("%1,%2").arg(r).arg(c);
                P.Para.Items = {X};
                D.Body.push_back(P);
                // The callback runs once the cell has its position and text but before it is
                // copied into the table. It can therefore choose by C.Row and C.Col, and it has to
                // change the cell it is given in place. Without a callback the cell keeps its
                // default info.
                if (Cell) Cell(D);
                Table->Cells.push_back(D);
            }
        TRVBlockData TB;
        TB.IsTable = true;
        TB.Table = Table;
        C.Body.push_back(TB);
        TRVBlockData After;
        T.Text = QStringLiteral("after");
        After.Para.Items = {T};
        C.Body.push_back(After);
        Editor.RVData().FromContent(C);
        return CurrentTable();
    }
    QTextTable* CurrentTable() const {
        // Takes the first table directly under the root frame, or null when there is none. Cell
        // and Info look the table up again on each call, so they read what the document holds now
        // and do not depend on the pointer a test got from Load.
        for (QTextFrame* F : Editor.document()->rootFrame()->childFrames())
            if (auto* T = qobject_cast<QTextTable*>(F)) return T;
        return nullptr;
    }
    void CaretIn(QTextTable* T, int r, int c) { Editor.setTextCursor(T->cellAt(r, c).firstCursorPosition()); }
    // The two corners must be different cells: only a selection that spans at least two cells
    // counts as complex, and the assertion checks that Qt made such a cell selection and not a
    // plain text range.
    void Select(QTextTable* T, int r0, int c0, int r1, int c1) {
        QTextCursor C = T->cellAt(r0, c0).firstCursorPosition();
        C.setPosition(T->cellAt(r1, c1).firstCursorPosition().position(), QTextCursor::KeepAnchor);
        Editor.setTextCursor(C);
        ASSERT_TRUE(Editor.textCursor().hasComplexSelection());
    }
    TRVCellInfo Cell(int r, int c) const { return TRVDocument::CellInfo(CurrentTable()->cellAt(r, c)); }
    TRVTableInfo Info() const { return TRVDocument::TableInfo(CurrentTable()); }
    bool PageShown(const TfrmRVItemProp& D, QWidget* Page) const {
        // Pages are hidden as tabs and stay in the page control. A widget that is not one of its
        // pages has index -1 and would read as not shown.
        return D.PageControl1->isTabVisible(D.PageControl1->indexOf(Page));
    }

    TRichViewEdit Editor;
};

TEST_F(ItemPropTableTest, anEditorTableShowsTheSingleColourBorderBoxAndKeepsItsSpacings) {
    QTextTable* T = Load(2, 2, EditorTableInfo());
    CaretIn(T, 1, 1);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    for (QWidget* P : {D.tsTable, D.tsRows, D.tsColumns, D.tsCells}) EXPECT_TRUE(PageShown(D, P));
    EXPECT_FALSE(PageShown(D, D.tsImage));
    EXPECT_EQ(D.PageControl1->currentWidget(), D.tsTable);
    EXPECT_EQ(D.lblCellBorderColor->text(), GetLangStr(3713));
    // isHidden reports the widget's own hidden flag, so it can be asked while the dialog has not
    // been shown. isVisible would be false for every control here.
    EXPECT_FALSE(D.cmbCellBorderColor->isHidden());
    EXPECT_TRUE(D.cmbCellBorderLightColor->isHidden());
    EXPECT_FALSE(D.btnCellVisibleBorders->isHidden());
    EXPECT_EQ(D.cmbTWType->currentIndex(), rvwtAuto);
    EXPECT_EQ(D.cmbTWType->count(), 3);
    EXPECT_TRUE(D.seTableWidth->isHidden());
    EXPECT_EQ(D.rgRowVAlign->Items().size(), 3);
    EXPECT_EQ(D.rgCellVAlign->Items().size(), 4);
    EXPECT_EQ(D.rgCellRotation->Items().size(), 4);
    EXPECT_FALSE(D.rgCellRotation->Items().contains(QString()));
    // Nothing was changed in the controls, so writing back must leave the table as it was: the
    // spacings stay at -1 for the border width of 1, and the automatic width stays 0.
    D.GetTable(&Editor, T);
    EXPECT_EQ(Info().CellSpacing, -1);
    EXPECT_EQ(RVCellVSpacing(Info()), -1);
    EXPECT_EQ(Info().CellBorderWidth, 1);
    EXPECT_EQ(Info().Width, 0);
}

TEST_F(ItemPropTableTest, aWiderCellBorderMakesOkWriteTheCellSpacingsAsItsMinus) {
    QTextTable* T = Load(2, 2, EditorTableInfo());
    CaretIn(T, 0, 0);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    QString Caption;
    // The answer has to be set up before the click, because the click opens the sub-dialog modally
    // and returns only after it has closed. The lambda fills Caption by reference, so it can be
    // checked afterwards.
    AnswerNextDialog<TfrmRVTableBrdr>([&](TfrmRVTableBrdr* d) {
        Caption = d->windowTitle();
        d->cmbBorderWidth->setCurrentIndex(1);
        d->btnOk->click();
    });
    D.btnCellBorder->click();
    EXPECT_EQ(Caption, GetLangStr(3766));
    // Index 1 of the width list is a width of 2. The sub-dialog's OK puts it into TableProps; the
    // document is checked only after GetTable, where the shared-border spacings of -1 must have
    // followed the new width to -2.
    EXPECT_EQ(D.TableProps.CellBorderWidth, 2);
    D.GetTable(&Editor, T);
    EXPECT_EQ(Info().CellBorderWidth, 2);
    EXPECT_EQ(Info().CellSpacing, -2);
    EXPECT_EQ(Info().CellVSpacing, -2);
}

TEST_F(ItemPropTableTest, cellsOfDifferentWidthsAreLeftAloneUntilAWidthIsTyped) {
    QTextTable* T = Load(2, 2, EditorTableInfo(), [](TRVCellData& C) {
        // Only the top row gets widths, 100 and 200. The bottom row keeps 0, which later shows
        // that unselected cells are not written.
        if (C.Row == 0) C.Info.Width = C.Col == 0 ? 100 : 200;
    });
    Select(T, 0, 0, 0, 1);
    {
        TfrmRVItemProp D(nullptr);
        D.SetTable(&Editor, T);
        // Index -1 and an indeterminate field stand for cells that disagree. The field stays
        // visible although no width type is chosen, so that a number can still be typed into it.
        EXPECT_EQ(D.cmbCellBWType->currentIndex(), -1);
        EXPECT_TRUE(D.seCellBestWidth->Indeterminate());
        EXPECT_FALSE(D.seCellBestWidth->isHidden());
        D.GetTable(&Editor, T);
        EXPECT_EQ(Cell(0, 0).Width, 100);
        EXPECT_EQ(Cell(0, 1).Width, 200);
    }
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    // Key events need a shown dialog with the cells page in front, since a control on a hidden
    // page cannot take the focus.
    D.show();
    D.PageControl1->setCurrentWidget(D.tsCells);
    D.seCellBestWidth->setFocus();
    // Typing a number while the type is undecided makes the type pixels, so 150 is written as 150
    // to both selected cells and not as a percentage.
    QTest::keyClicks(D.seCellBestWidth, "150");
    EXPECT_EQ(D.cmbCellBWType->currentIndex(), rvwtPixels);
    D.GetTable(&Editor, T);
    EXPECT_EQ(Cell(0, 0).Width, 150);
    EXPECT_EQ(Cell(0, 1).Width, 150);
    // The cells not selected keep theirs.
    EXPECT_EQ(Cell(1, 0).Width, 0);
}

TEST_F(ItemPropTableTest, aWidthOverHundredPercentIsWrittenAsHundred) {
    QTextTable* T = Load(1, 2, EditorTableInfo());
    TRVTableInfo I = Info();
    // A negative width is a percentage, so -150 is 150 percent. It is set directly in the
    // document, which gives the dialog a value above the limit to read; OK writes it back as -100.
    I.Width = -150;
    TRVDocument::SetTableInfo(T, I);
    CaretIn(T, 0, 0);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    EXPECT_EQ(D.cmbTWType->currentIndex(), rvwtPercent);
    D.GetTable(&Editor, T);
    EXPECT_EQ(Info().Width, -100);
}

TEST_F(ItemPropTableTest, theTableWidthTypesAndTheirFields) {
    QTextTable* T = Load(1, 2, EditorTableInfo());
    CaretIn(T, 0, 0);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    D.show();
    struct Case {
        int type;
        const char* typed;
        int width;
    } cases[] = {{rvwtPixels, "320", 320}, {rvwtPercent, "60", -60}, {rvwtPercent, "250", -100}, {rvwtAuto, "", 0}};
    for (const Case& c : cases) {
        D.cmbTWType->setCurrentIndex(c.type);
        EXPECT_EQ(D.seTableWidth->isHidden(), c.type == rvwtAuto);
        EXPECT_EQ(D.lblTableDefWidth->isHidden(), c.type != rvwtAuto);
        if (*c.typed) {
            // The old number is selected first so that the keys replace it and are not added to
            // it.
            D.seTableWidth->Edit()->selectAll();
            D.seTableWidth->setFocus();
            QTest::keyClicks(D.seTableWidth, c.typed);
        }
        D.GetTable(&Editor, T);
        EXPECT_EQ(Info().Width, c.width) << c.typed;
    }
}

TEST_F(ItemPropTableTest, withTheCaretBeforeTheTableOnlyTheTablePageIsShown) {
    QTextTable* T = Load(2, 2, EditorTableInfo());
    // Position 0 lies in the paragraph "before", so no cell is current and the pages for rows,
    // columns and cells have nothing to work on.
    Editor.SetSelection(0, 0);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    EXPECT_TRUE(PageShown(D, D.tsTable));
    for (QWidget* P : {D.tsRows, D.tsColumns, D.tsCells, D.tsImage}) EXPECT_FALSE(PageShown(D, P));
    D.seCellHPadding->SetValue(6);
    D.GetTable(&Editor, T);
    EXPECT_EQ(Info().CellPadding, 6);
    // An invalid QColor means that no colour is set: writing the table page must not have touched
    // the cell.
    EXPECT_EQ(Cell(0, 0).Color, QColor());
}

TEST_F(ItemPropTableTest, cellsInRowsOfDifferentAlignmentsStillTakeTheirChanges) {
    // The row alignment is stored in each cell although it belongs to the row, so both cells of a
    // row get the same value: 0 in the first row and 2 in the second.
    QTextTable* T = Load(2, 2, EditorTableInfo(), [](TRVCellData& C) { C.Info.RowVAlign = C.Row == 0 ? 0 : 2; });
    // Only the first column is selected, but it crosses both rows. That makes the row alignment
    // undecided while leaving column 1 as the control for cell changes.
    Select(T, 0, 0, 1, 0);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    EXPECT_EQ(D.rgRowVAlign->ItemIndex(), -1);
    D.cmbCellColor->SetChosenColor(RGBColor(255, 0, 0));
    D.rgCellVAlign->SetItemIndex(1);
    D.GetTable(&Editor, T);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(Cell(r, 0).Color, QColor(255, 0, 0)) << r;
        EXPECT_EQ(Cell(r, 0).VAlign, 1) << r;
    }
    EXPECT_EQ(Cell(0, 1).Color, QColor());
    // No row alignment was chosen: each row keeps its own.
    EXPECT_EQ(Cell(0, 0).RowVAlign, 0);
    EXPECT_EQ(Cell(1, 0).RowVAlign, 2);
    EXPECT_EQ(Cell(1, 1).RowVAlign, 2);
    // A chosen one goes to every cell of the rows.
    TfrmRVItemProp E(nullptr);
    Select(T, 0, 0, 1, 0);
    E.SetTable(&Editor, T);
    E.rgRowVAlign->SetItemIndex(1);
    E.GetTable(&Editor, T);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(Cell(r, c).RowVAlign, 1) << r << c;
}

TEST_F(ItemPropTableTest, undecidedCellValuesAreLeftAsTheyAre) {
    QTextTable* T = Load(1, 2, EditorTableInfo(), [](TRVCellData& C) {
        // The two cells differ in colour, rotation (0 and 1) and height (10 and 20), but share the
        // default vertical alignment. Only that last control therefore starts with a choice.
        C.Info.Color = C.Col == 0 ? QColor(0, 255, 0) : QColor(0, 0, 255);
        C.Info.Rotation = C.Col;
        C.Info.BestHeight = 10 * (C.Col + 1);
    });
    Select(T, 0, 0, 0, 1);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    EXPECT_TRUE(D.cmbCellColor->Indeterminate());
    EXPECT_EQ(D.rgCellRotation->ItemIndex(), -1);
    EXPECT_TRUE(D.seCellBestHeight->Indeterminate());
    EXPECT_EQ(D.rgCellVAlign->ItemIndex(), 0);
    // One real choice makes GetTable write the cells. The undecided controls must then be skipped
    // one by one, or the second cell would lose its own colour, rotation or height.
    D.rgCellVAlign->SetItemIndex(2);
    D.GetTable(&Editor, T);
    EXPECT_EQ(Cell(0, 0).Color, QColor(0, 255, 0));
    EXPECT_EQ(Cell(0, 1).Color, QColor(0, 0, 255));
    EXPECT_EQ(Cell(0, 1).Rotation, 1);
    EXPECT_EQ(Cell(0, 1).BestHeight, 20);
    EXPECT_EQ(Cell(0, 0).VAlign, 2);
    EXPECT_EQ(Cell(0, 1).VAlign, 2);
}

TEST_F(ItemPropTableTest, theSpacingAndVisibleSidesButtonsChangeOnlyWhatTheirDialogsSet) {
    // VisibleSides is a set of bits, with 1 for left and 2 for top. 15 shows all four sides and 14
    // all but the left, so the cells disagree about the left side only.
    QTextTable* T = Load(1, 2, EditorTableInfo(), [](TRVCellData& C) { C.Info.VisibleSides = C.Col == 0 ? 15 : 14; });
    Select(T, 0, 0, 0, 1);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    AnswerNextDialog<TfrmRVSpacing>([](TfrmRVSpacing* d) {
        EXPECT_FALSE(d->cbCellSpacing->isChecked());
        d->cbCellSpacing->click();
        // Each field ends up in a property of its own: top in CellSpacing (4), bottom in
        // CellVSpacing (3) and left in BorderHSpacing (2). Three different numbers show up any
        // mix-up between them.
        d->seTop->SetValue(4);
        d->seBottom->SetValue(3);
        d->seLeft->SetValue(2);
        d->btnOk->click();
    });
    D.btnSpacing->click();
    // Starts with a value the test does not expect, so the check below also fails if the dialog
    // never opened.
    Qt::CheckState leftShown = Qt::Checked;
    AnswerNextDialog<TfrmRVVisibleSides>([&](TfrmRVVisibleSides* d) {
        leftShown = d->cbLeft->checkState();
        d->cbTop->setCheckState(Qt::Unchecked);
        d->btnOk->click();
    });
    D.btnCellVisibleBorders->click();
    EXPECT_EQ(leftShown, Qt::PartiallyChecked);
    D.GetTable(&Editor, T);
    EXPECT_EQ(Info().CellSpacing, 4);
    EXPECT_EQ(Info().CellVSpacing, 3);
    EXPECT_EQ(Info().BorderHSpacing, 2);
    // Left stays as each cell had it; top is off in both.
    EXPECT_EQ(Cell(0, 0).VisibleSides, 15 & ~2);
    EXPECT_EQ(Cell(0, 1).VisibleSides, 14 & ~2);
}

TEST_F(ItemPropTableTest, oneUndoTakesBackOkAndCancelChangesNothing) {
    QTextTable* T = Load(2, 2, EditorTableInfo());
    CaretIn(T, 0, 0);
    const TRVContent Before = Editor.RVData().ToContent();
    {
        TfrmRVItemProp D(nullptr);
        D.SetTable(&Editor, T);
        D.cmbCellColor->SetChosenColor(RGBColor(1, 2, 3));
        D.cmbHeadingRowColor->SetChosenColor(RGBColor(9, 9, 9));
        D.seCellHPadding->SetValue(9);
        AnswerNextDialog<TfrmRVItemProp>([](TfrmRVItemProp* d) { d->btnCancel->click(); });
        // The dialog keeps its changes in the controls until GetTable runs, so Cancel needs no
        // restoring: GetTable is simply not called unless the result is mrOk.
        if (D.ShowModal() == mrOk) D.GetTable(&Editor, T);
    }
    EXPECT_EQ(Editor.RVData().ToContent().Body, Before.Body);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    D.cmbCellColor->SetChosenColor(RGBColor(1, 2, 3));
    D.cmbHeadingRowColor->SetChosenColor(RGBColor(9, 9, 9));
    D.seCellHPadding->SetValue(9);
    // This writes a cell property and two table properties. They have to form a single undo step,
    // since the one undo below must bring back the whole body.
    D.GetTable(&Editor, T);
    EXPECT_EQ(Cell(0, 0).Color, ToQColor(RGBColor(1, 2, 3)));
    EXPECT_EQ(Info().HeadingRowColor, ToQColor(RGBColor(9, 9, 9)));
    EXPECT_EQ(Info().CellPadding, 9);
    Editor.document()->undo();
    EXPECT_EQ(Editor.RVData().ToContent().Body, Before.Body);
}

TEST_F(ItemPropTableTest, rotationAndTheOtherKeptPropertiesSurviveRtfAndDocx) {
    QTextTable* T = Load(1, 2, EditorTableInfo());
    // Only cell (0, 1) gets the rotation and height. Cell (0, 0) stays unrotated and shows that
    // the formats keep the value per cell.
    CaretIn(T, 0, 1);
    TfrmRVItemProp D(nullptr);
    D.SetTable(&Editor, T);
    D.rgCellRotation->SetItemIndex(1);
    D.seCellBestHeight->SetValue(40);
    D.cmbOddRowsColor->SetChosenColor(RGBColor(10, 20, 30));
    D.GetTable(&Editor, T);
    TRichViewEdit Copy;
    ASSERT_TRUE(Copy.LoadRTF(Editor.SaveRTF()));
    QTextTable* CT = nullptr;
    for (QTextFrame* F : Copy.document()->rootFrame()->childFrames())
        if (auto* X = qobject_cast<QTextTable*>(F)) CT = X;
    ASSERT_NE(CT, nullptr);
    const TRVCellInfo CI = TRVDocument::CellInfo(CT->cellAt(0, 1));
    EXPECT_EQ(CI.Rotation, 1);
    EXPECT_EQ(CI.BestHeight, 40);
    EXPECT_EQ(TRVDocument::TableInfo(CT).OddRowsColor, ToQColor(RGBColor(10, 20, 30)));
    EXPECT_EQ(TRVDocument::CellInfo(CT->cellAt(0, 0)).Rotation, 0);
    // DOCX keeps the text direction of the rotated cell.
    TRVContent Docx;
    ASSERT_TRUE(RVLoadDocx(RVSaveDocx(Editor.RVData().ToContent()), Docx));
    // Points into Docx.Body, so Docx must stay unchanged while it is used. The table has one row,
    // so Cells[1] is cell (0, 1).
    const TRVBlockData* Tab = nullptr;
    for (const TRVBlockData& B : Docx.Body)
        if (B.IsTable) Tab = &B;
    ASSERT_NE(Tab, nullptr);
    EXPECT_EQ(Tab->Table->Cells[1].Info.Rotation, 1);
    EXPECT_EQ(Tab->Table->Cells[0].Info.Rotation, 0);
}

TEST(ItemPropSpacingTest, spacingNormalisationOfTheWrittenTable) {
    struct Case {
        int ch, cv, bh, bv, cellBorder, border;
        int wch, wcv, wbh, wbv;
    } cases[] = {
        {-1, -1, 0, 0, 1, 0, -1, -1, 0, 0},      // the editor's table
        {-1, -1, 0, 0, 2, 0, -2, -2, 0, 0},      // wider cell borders
        {3, -1, -1, 5, 2, 1, 3, -2, -1, 5},      // border spacing: the smaller width
        {-1, 4, -1, -1, 3, 4, -3, 4, -3, -3},
        {2, 2, 2, 2, 1, 1, 2, 2, 2, 2},          // positive values stay
    };
    for (const Case& c : cases) {
        // NormalizeSpacing changes its first four arguments in place, so it gets copies and the
        // case keeps its input.
        int ch = c.ch, cv = c.cv, bh = c.bh, bv = c.bv;
        TfrmRVItemProp::NormalizeSpacing(ch, cv, bh, bv, c.cellBorder, c.border);
        EXPECT_EQ(ch, c.wch);
        EXPECT_EQ(cv, c.wcv);
        EXPECT_EQ(bh, c.wbh);
        EXPECT_EQ(bv, c.wbv);
    }
}

} // namespace
