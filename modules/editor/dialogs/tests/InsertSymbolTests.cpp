// The insert symbol dialog offscreen: the grid's shape per block, the code
// display, what a double click and the buttons return, and the remembered font.
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVInsertSymbolFrm.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The remembered font is a program setting that outlives the dialog. It is reset before and after
// a test, so that one test's font does not tick the box in another.
class InsertSymbolTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseEnglishTexts();
        Settings::Notes::SymbolFont.Reset();
    }
    void TearDown() override { Settings::Notes::SymbolFont.Reset(); }
};

// The list entry of a block by its table index.
void ChooseBlock(TfrmRVInsertSymbol& D, int Index) {
    // The list is sorted by name, so a row number says nothing about the block. The table index is
    // stored in the entry's user data and has to be searched for.
    for (int i = 0; i < D.cmbBlock->count(); ++i)
        if (D.cmbBlock->item(i)->data(Qt::UserRole).toInt() == Index) {
            D.cmbBlock->setCurrentRow(i);
            return;
        }
    // FAIL leaves this helper only; the calling test goes on with the block chosen before.
    FAIL() << "no block " << Index;
}

// A shown dialog whose grid has had the focus, as after the user clicked it.
void FocusGrid(TfrmRVInsertSymbol& D) {
    D.show();
    D.activateWindow();
    D.dg->setFocus();
    QApplication::processEvents();
    // Offscreen, the window may not become active, and then setFocus brings no focus event.
    // Sending one by hand makes the dialog set FSelected all the same.
    if (!D.FSelected) {
        QFocusEvent In(QEvent::FocusIn);
        QApplication::sendEvent(D.dg, &In);
    }
    ASSERT_TRUE(D.FSelected);
}

TEST_F(InsertSymbolTest, blocksListAllCharactersFirstThenTheRestByName) {
    TfrmRVInsertSymbol D(nullptr);
    ASSERT_EQ(D.cmbBlock->count(), TfrmRVInsertSymbol::BlockCount);
    EXPECT_EQ(D.cmbBlock->item(0)->text(), GetLangStr(3670));
    EXPECT_EQ(D.cmbBlock->item(0)->data(Qt::UserRole).toInt(), 0);
    // Entry 0 stands outside the sorting, so the first pair compared is entries 1 and 2.
    for (int i = 2; i < D.cmbBlock->count(); ++i)
        EXPECT_LE(D.cmbBlock->item(i - 1)->text().compare(D.cmbBlock->item(i)->text(), Qt::CaseInsensitive), 0);
    EXPECT_EQ(D.windowTitle(), GetLangStr(10477));
    EXPECT_EQ(D.btnOk->text(), GetLangStr(23));
    EXPECT_TRUE(D.cmbCharset->isHidden());
}

struct TBlockShape {
    int Index, Rows, LastFilledInLastRow;
};

TEST_F(InsertSymbolTest, gridRowsFollowTheBlock) {
    // A row has 28 cells. Block 0 has 65504 codes: 2339 full rows take 65492 of them, which leaves
    // 12 for row 2340. The 32 codes of block 13 fill one row and 4 cells of the second.
    const TBlockShape Cases[] = {
        {0, 2340, 12},  // 32 to 65535
        {8, 4, 28},     // Arrows, 112 codes
        {13, 2, 4},     // Block Elements, 32 codes: 24 empty cells
    };
    TfrmRVInsertSymbol D(nullptr);
    for (const TBlockShape& C : Cases) {
        ChooseBlock(D, C.Index);
        EXPECT_EQ(D.RowCount(), C.Rows) << C.Index;
        EXPECT_EQ(D.dg->model()->rowCount(), C.Rows);
        int Filled = 0;
        for (int Col = 0; Col < TfrmRVInsertSymbol::ColCount; ++Col)
            if (D.CodeAt(C.Rows - 1, Col) <= D.Endpos) ++Filled;
        EXPECT_EQ(Filled, C.LastFilledInLastRow) << C.Index;
    }
    ChooseBlock(D, 0);
    EXPECT_EQ(D.CodeAt(0, 0), 32);
    // 32 + 2339 * 28 + 11 is 65535, the last code; the cell to its right exists in the grid but
    // has no character.
    EXPECT_EQ(D.CodeAt(2339, 11), 0xFFFF);
    EXPECT_FALSE(D.IsCellChoosable(2339, 12));
}

TEST_F(InsertSymbolTest, selectingShowsDecimalAndHexCode) {
    TfrmRVInsertSymbol D(nullptr);
    D.Init(QString());
    ChooseBlock(D, 8);
    FocusGrid(D);
    // The block starts at 0x2190, so column 2 of the first row is 0x2192, or 8594 in decimal.
    D.SelectCell(0, 2);
    EXPECT_EQ(D.SelectedCode(), 0x2192);
    EXPECT_TRUE(D.Label1->text().contains(QStringLiteral("8594")));
    EXPECT_TRUE(D.Label1->text().contains(QStringLiteral("0x2192")));
    EXPECT_TRUE(D.btnOk->isEnabled());
    EXPECT_TRUE(D.Panel->isVisible());
    EXPECT_EQ(D.Panel->TextW, QString(QChar(0x2192)));
}

TEST_F(InsertSymbolTest, cellsBeyondTheBlockCannotBeChosenNorDoubleClicked) {
    TfrmRVInsertSymbol D(nullptr);
    D.Init(QString());
    ChooseBlock(D, 13);
    FocusGrid(D);
    D.SelectCell(1, 10);  // 0x2580 + 38: after the block's last code
    EXPECT_FALSE(D.btnOk->isEnabled());
    EXPECT_EQ(D.Label1->text(), GetLangStr(3664));
    EXPECT_TRUE(D.Panel->TextW.isEmpty());
    // A fresh dialog's result is already Rejected, so the check that it is still visible is the
    // one that shows the double click was ignored.
    D.dgDblClick();
    EXPECT_TRUE(D.isVisible());
    EXPECT_EQ(D.result(), QDialog::Rejected);
    // A real double click on such a cell does nothing either.
    const QRect R = D.dg->visualRect(D.dg->model()->index(1, 20));
    QTest::mouseDClick(D.dg->viewport(), Qt::LeftButton, {}, R.center());
    EXPECT_TRUE(D.isVisible());
    // Within the block it closes the dialog with OK.
    D.SelectCell(0, 5);
    EXPECT_TRUE(D.btnOk->isEnabled());
    D.dgDblClick();
    EXPECT_FALSE(D.isVisible());
    EXPECT_EQ(D.result(), QDialog::Accepted);
}

TEST_F(InsertSymbolTest, loneSurrogatesAreDrawnEmptyAndCannotBeChosen) {
    TfrmRVInsertSymbol D(nullptr);
    D.Init(QString());
    FocusGrid(D);
    const int Code = 0xD800;
    // With an Offset of 32, code 0xD800 is cell 55264, which is row 1973, column 20. The assertion
    // below checks this against CodeAt before the cell is used.
    const int Row = (Code - D.Offset) / TfrmRVInsertSymbol::ColCount, Col = (Code - D.Offset) % TfrmRVInsertSymbol::ColCount;
    ASSERT_EQ(D.CodeAt(Row, Col), Code);
    EXPECT_FALSE(D.IsCellChoosable(Row, Col));
    D.SelectCell(Row, Col);
    EXPECT_FALSE(D.btnOk->isEnabled());
    D.dgDblClick();
    EXPECT_TRUE(D.isVisible());
    // The next code after the range is a character again.
    const int After = 0xE000 - D.Offset;
    EXPECT_TRUE(D.IsCellChoosable(After / TfrmRVInsertSymbol::ColCount, After % TfrmRVInsertSymbol::ColCount));
}

TEST_F(InsertSymbolTest, selectSymbolReturnsTheCodeAndTheFont) {
    AnswerNextDialog<TfrmRVInsertSymbol>([](TfrmRVInsertSymbol* D) {
        ChooseBlock(*D, 8);
        D->dg->setFocus();
        // The focus event is sent directly, because the setFocus above may not bring one while the
        // test runs offscreen.
        QFocusEvent In(QEvent::FocusIn);
        QApplication::sendEvent(D->dg, &In);
        D->SelectCell(0, 2);
        D->btnOk->click();
    });
    // Font is both input and result: the unknown name goes in, and the font really used comes
    // back.
    QString Font = QStringLiteral("No Such Font Here");
    int Char = 0;
    ASSERT_TRUE(SelectSymbol(nullptr, Font, Char, true));
    EXPECT_EQ(Char, 0x2192);
    // A missing font falls back to the list's first.
    QFontComboBox Fonts;
    EXPECT_EQ(Font, Fonts.count() > 0 ? Fonts.itemText(0) : QString());
    // The box for remembering the font was not ticked, so even OK leaves the setting empty.
    EXPECT_TRUE(Settings::Notes::SymbolFont.Get().isEmpty());
}

TEST_F(InsertSymbolTest, theRememberedFontSurvivesCancelAndIsClearedWhenUnticked) {
    QString Shown;
    // The tick counts even though the dialog is cancelled: the font shown is stored, while Char
    // keeps its -1.
    AnswerNextDialog<TfrmRVInsertSymbol>([&Shown](TfrmRVInsertSymbol* D) {
        D->AlwaysFontCB->setChecked(true);
        Shown = D->cmbFont->currentText();
        EXPECT_EQ(D->btnOk->text(), GetLangStr(23));
        D->btnCancel->click();
    });
    QString Font;
    int Char = -1;
    EXPECT_FALSE(SelectSymbol(nullptr, Font, Char, false));
    EXPECT_EQ(Char, -1);
    EXPECT_EQ(Settings::Notes::SymbolFont.Get(), Shown);

    // The remembered font comes back ticked; unticking and Cancel forget it.
    Settings::Notes::SymbolFont.Set(QStringLiteral("Remembered Font"));
    bool WasTicked = false;
    AnswerNextDialog<TfrmRVInsertSymbol>([&WasTicked](TfrmRVInsertSymbol* D) {
        WasTicked = D->AlwaysFontCB->isChecked();
        // The state is read before it is changed, since the dialog is gone by the time the test
        // can check it.
        D->AlwaysFontCB->setChecked(false);
        D->btnCancel->click();
    });
    EXPECT_FALSE(SelectSymbol(nullptr, Font, Char, false));
    EXPECT_TRUE(WasTicked);
    EXPECT_TRUE(Settings::Notes::SymbolFont.Get().isEmpty());
}

TEST_F(InsertSymbolTest, gridFontFitsTheCells) {
    TfrmRVInsertSymbol D(nullptr);
    D.Init(QString());
    // The dialog is shown and its events are processed first, so that the font is fitted to a grid
    // that has been laid out.
    D.show();
    QApplication::processEvents();
    D.FitGridFont();
    EXPECT_GE(D.FontHeight, 1);
    EXPECT_LE(D.FontHeight, TfrmRVInsertSymbol::CellHeight);
}

} // namespace
