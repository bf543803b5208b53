// The bullets and numbering gallery and the list actions offscreen, on real
// documents of the editor: which page and slot open for the caret's list,
// where document lists are placed, the numbering choices and what they
// return, editing and resetting a slot, and applying the choice.
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVDocument.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVListActions.h"
#include "modules/editor/dialogs/RVListGalleryFrm.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVParaListFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTabWidget>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// Tests the gallery through its public controls and state. Fill builds paragraphs with lists, and
// InitStyles reads the caret's list and places the document's lists in slots. Page 0 holds bullets
// and page 1 numbering. In rg1 and rg2 item 0 is "none", so item n belongs to index n - 1 of
// Shown, StyleIndices and StartFromList. GetListStyle then returns the choice, which the actions
// apply to the paragraphs.
class ListGalleryTest : public ::testing::Test {
protected:
    void SetUp() override { UseEnglishTexts(); }

    // Paragraphs "p0" … with the given list numbers (-1 none) and restarts.
    void Fill(const std::vector<TRVListInfo>& Lists, const std::vector<int>& ListOfPara,
              const std::vector<int>& StartOfPara = {}) {
        TRVContent C;
        // The numbers in ListOfPara are indexes into this list, so the order of Lists matters.
        for (const TRVListInfo& L : Lists) C.Style.ListStyles.push_back(L);
        for (size_t i = 0; i < ListOfPara.size(); ++i) {
            TRVBlockData B;
            B.Para.ListNo = ListOfPara[i];
            // StartOfPara may be shorter than ListOfPara: paragraphs without an entry get -1,
            // which means that the numbering continues.
            B.Para.ListStart = i < StartOfPara.size() ? StartOfPara[i] : -1;
            TRVItemData I;
            I.Text = QStringLiteral("p%1").arg(i);
            B.Para.Items.push_back(I);
            C.Body.push_back(B);
        }
        Editor.RVData().FromContent(std::move(C));
    }
    void CaretInPara(int Para) {
        QTextCursor C(Editor.document()->findBlockByNumber(Para));
        C.movePosition(QTextCursor::EndOfBlock);
        Editor.setTextCursor(C);
    }
    TRVParaData ParaAt(int Para) { return TRVDocument::ParaOfBlock(Editor.document()->findBlockByNumber(Para)); }

    TRichViewEdit Editor;
};

TEST_F(ListGalleryTest, builtInFormatsAreNamedAfterTheirSlotsAndScaleWithTheStep) {
    const auto B = TfrmRVListGallery::BuiltInBullets();
    const auto N = TfrmRVListGallery::BuiltInNumbering();
    for (int i = 0; i < 7; ++i) {
        // The name is the slot number counted from 1. InitStyles finds the slot of a document list
        // by this name, so a format under another name would land elsewhere.
        EXPECT_EQ(B[size_t(i)].StyleName, QString::number(i + 1));
        EXPECT_FALSE(B[size_t(i)].HasNumbering());
        EXPECT_TRUE(N[size_t(i)].AllNumbered());
        EXPECT_TRUE(B[size_t(i)].OneLevelPreview);
    }
    EXPECT_EQ(B[5].Levels.size(), 3u);
    EXPECT_EQ(B[6].Levels.size(), 8u);
    EXPECT_EQ(B[6].Levels[2].LeftIndent, 72);
    EXPECT_EQ(B[0].Levels[3].FontName, QStringLiteral("Symbol"));
    EXPECT_EQ(B[4].Levels[6].FontName, QStringLiteral("Courier"));
    // Each %n:s in a format string is replaced by the number of level n, counted from 0. This
    // third-level format therefore shows its two higher levels as well.
    EXPECT_EQ(N[0].Levels[2].FormatString, QStringLiteral("%0:s.%1:s.%2:s."));
    EXPECT_EQ(N[0].Levels[2].LeftIndent, 150);
    EXPECT_EQ(N[3].Levels[4].FormatString, QStringLiteral("(%4:s)"));
    EXPECT_EQ(N[3].Levels[4].ListType, rvlstLowerAlpha);
    EXPECT_EQ(N[4].Levels[0].ListType, rvlstUpperRoman);
    EXPECT_EQ(N[2].Levels[1].FirstIndent, 24);
    const auto Wide = TfrmRVListGallery::BuiltInNumbering(48);
    // With a step of 48 the second level has its text at three steps (144) and its marker at two
    // (96).
    EXPECT_EQ(Wide[1].Levels[1].LeftIndent, 144);
    EXPECT_EQ(Wide[1].Levels[1].MarkerIndent, 96);
}

TEST_F(ListGalleryTest, builtInBulletsOfTheSymbolFontsAreShownAsUnicodeCharacters) {
    for (const TRVListInfo& L : TfrmRVListGallery::BuiltInBullets())
        for (const TRVListLevel& V : L.Levels) {
            // Bullets in ordinary fonts are shown by their own character, so only symbol fonts
            // need a replacement.
            if (!RVIsSymbolFont(V.FontName)) continue;
            const QString Shown = RVListMarkerText(V, 1);
            // A marker equal to the raw format string would mean that the character has no Unicode
            // counterpart in the mapping. The message gives the list, the font and the character
            // code.
            EXPECT_NE(Shown, V.FormatString) << L.StyleName.toStdString() << " " << V.FontName.toStdString()
                                             << " " << int(V.FormatString.at(0).unicode());
        }
}

TEST_F(ListGalleryTest, everyBuiltInListRoundTripsThroughTheSettingsTextForm) {
    std::vector<TRVListInfo> All;
    for (const TRVListInfo& L : TfrmRVListGallery::BuiltInBullets()) All.push_back(L);
    for (const TRVListInfo& L : TfrmRVListGallery::BuiltInNumbering()) All.push_back(L);
    TRVListInfo Picture = All[0];
    Picture.Levels[0].ListType = rvlstPicture;
    // The length is given explicitly, and the first byte lies outside ASCII, so the text form has
    // to carry binary picture data without loss.
    Picture.Levels[0].Picture = QByteArray("\x89PNG-bytes", 10);
    All.push_back(Picture);
    for (const TRVListInfo& L : All) {
        TRVListInfo Back;
        ASSERT_TRUE(ListStyleFromText(ListStyleToText(L), Back)) << L.StyleName.toStdString();
        EXPECT_EQ(Back, L) << L.StyleName.toStdString();
    }
    TRVListInfo Unchanged = All[1];
    // A text that cannot be read must return false and leave the target alone, so a caller can
    // keep its current list as the fallback.
    EXPECT_FALSE(ListStyleFromText(QStringLiteral("not,a,list"), Unchanged));
    EXPECT_EQ(Unchanged, All[1]);
}

TEST_F(ListGalleryTest, markersShowTheNumbersOfTheirHigherLevels) {
    const auto N = TfrmRVListGallery::BuiltInNumbering();
    // The vector holds the current number of each level, starting at level 0. Level 2 with 1, 2
    // and 3 gives "1.2.3.", while the next format shows only its own level, where 3 becomes the
    // letter c.
    EXPECT_EQ(RVListMarkerText(N[0], 2, {1, 2, 3}), QStringLiteral("1.2.3."));
    EXPECT_EQ(RVListMarkerText(N[3], 1, {2, 3}), QStringLiteral("c)"));
    EXPECT_EQ(RVListMarkerText(N[4], 0, {4}), QStringLiteral("IV."));
    TRVListInfo Deeper = N[1];
    // Level 0 asks for the number of level 1, which the vector does not have. The missing number
    // becomes empty and the doubled percent sign a single one, so 7 gives "7-%".
    Deeper.Levels[0].FormatString = QStringLiteral("%0:s-%1:s%%");
    EXPECT_EQ(RVListMarkerText(Deeper, 0, {7}), QStringLiteral("7-%"));
    EXPECT_EQ(RVListMarkerText(TfrmRVListGallery::BuiltInBullets()[1], 0, {1}), QString(QChar(0x2022)));
}

TEST_F(ListGalleryTest, outsideAnyListTheBulletsPageOpensWithNone) {
    Fill({}, {-1, -1});
    CaretInPara(1);
    TrvActionParaList Action;
    TfrmRVListGallery G(nullptr, &Action, false, &Editor);
    G.InitStyles(&Editor);
    EXPECT_EQ(G.ActivePage(), 0);
    EXPECT_EQ(G.rg1->ItemIndex(), 0);
    EXPECT_FALSE(G.btnEdit1->isEnabled());
    EXPECT_FALSE(G.btnReset->isEnabled());
    EXPECT_EQ(G.Thumbs[0][3].size(), QSize(67, 93));
    // The pointer starts out non-null and is never dereferenced. Only then does the null result
    // prove that GetListStyle sets it for "none".
    const TRVListInfo* List = reinterpret_cast<const TRVListInfo*>(1);
    int No = 0, Start = 0;
    bool Use = true;
    G.GetListStyle(List, No, Start, Use);
    EXPECT_EQ(List, nullptr);
}

TEST_F(ListGalleryTest, aNumberedListFromFormatFourOpensInSlotFourWithContinueAndRestart) {
    // The caret's paragraph restarts the list at 3 and the next one continues it. The format is
    // named "4", so it belongs to item 4, index 3, and StyleIndices holds its number in the
    // document, 0.
    Fill({TfrmRVListGallery::BuiltInNumbering()[3]}, {-1, 0, 0}, {-1, 3, -1});
    CaretInPara(1);
    TrvActionParaList Action;
    TfrmRVListGallery G(nullptr, &Action, false, &Editor);
    G.InitStyles(&Editor);
    EXPECT_EQ(G.ActivePage(), 1);
    EXPECT_EQ(G.rg2->ItemIndex(), 4);
    EXPECT_EQ(G.StyleIndices[1][3], 0);
    ASSERT_EQ(G.cmbNumbering->count(), 3);
    EXPECT_EQ(G.cmbNumbering->itemText(0), GetLangStrItem(378, 0));
    EXPECT_EQ(G.cmbNumbering->currentIndex(), 1);  // it restarts at 3
    EXPECT_EQ(G.seStartFrom->AsInteger(), 3);
    EXPECT_TRUE(G.btnEdit2->isEnabled());

    // Continue: start 1, not used, the document's list.
    G.cmbNumbering->setCurrentIndex(0);
    // The handler is called directly after the index is set, because a change made from code does
    // not emit activated, the signal Qt keeps for a choice by the user.
    G.cmbNumberingClick();
    EXPECT_FALSE(G.seStartFrom->isEnabled());
    const TRVListInfo* List = nullptr;
    int No = 0, Start = 0;
    bool Use = true;
    G.GetListStyle(List, No, Start, Use);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(No, 0);
    EXPECT_EQ(Start, 1);
    EXPECT_FALSE(Use);
    // Restart takes the list's start again.
    G.cmbNumbering->setCurrentIndex(1);
    G.cmbNumberingClick();
    EXPECT_EQ(G.seStartFrom->AsInteger(), 3);
    G.GetListStyle(List, No, Start, Use);
    EXPECT_EQ(Start, 3);
    EXPECT_TRUE(Use);
}

TEST_F(ListGalleryTest, aListFoundOnlyByItsNameCarriesNoStartNumber) {
    // The caret's list restarts at 5; list "2" is not near the selection.
    Fill({TfrmRVListGallery::BuiltInNumbering()[3], TfrmRVListGallery::BuiltInNumbering()[1]}, {0, -1, -1, 1},
         {5, -1, -1, -1});
    CaretInPara(0);
    TfrmRVListGallery G(nullptr, nullptr, false, &Editor);
    G.InitStyles(&Editor);
    // The start number is known only for the list at the caret. The other list still gets its slot
    // through its name, but its start stays -1, so choosing it offers to continue and not to
    // restart.
    EXPECT_EQ(G.StartFromList[3], 5);
    EXPECT_EQ(G.StyleIndices[1][1], 1);
    EXPECT_EQ(G.StartFromList[1], -1);
    G.SetActivePage(1);
    G.rg2->SetItemIndex(2);
    G.rg2Click();
    EXPECT_EQ(G.cmbNumbering->currentIndex(), 0);
    EXPECT_FALSE(G.seStartFrom->isEnabled());
}

TEST_F(ListGalleryTest, twoDocumentListsNamedThreeTakeSlotThreeAndTheLastFreeSlot) {
    TRVListInfo A = TfrmRVListGallery::BuiltInBullets()[2], B = TfrmRVListGallery::BuiltInBullets()[0];
    // Both lists now claim slot three. The first one gets it, index 2, and the second goes to the
    // last slot, index 6, where it replaces the built-in format.
    B.StyleName = QStringLiteral("3");
    Fill({A, B}, {0, 1});
    QTextCursor C(Editor.document()->findBlockByNumber(0));
    // One character into the second paragraph is enough to bring both lists into the selection.
    C.setPosition(Editor.document()->findBlockByNumber(1).position() + 1, QTextCursor::KeepAnchor);
    Editor.setTextCursor(C);
    TfrmRVListGallery G(nullptr, nullptr, false, &Editor);
    G.InitStyles(&Editor);
    EXPECT_EQ(G.StyleIndices[0][2], 0);
    EXPECT_EQ(G.StyleIndices[0][6], 1);
    EXPECT_EQ(G.Shown[0][6], B);
    // Item 3 is the slot of the first list, although the cursor's position lies in the paragraph
    // of the second.
    EXPECT_EQ(G.rg1->ItemIndex(), 3);
}

TEST_F(ListGalleryTest, aDoubleClickOnAFormatConfirmsIt) {
    Fill({}, {-1});
    CaretInPara(0);
    TfrmRVListGallery G(nullptr, nullptr, false, &Editor);
    G.InitStyles(&Editor);
    G.show();
    // The dialog is shown and its events are handled first, so that the button has its final size
    // and the click hits its centre.
    QApplication::processEvents();
    QRadioButton* B = G.rg1->Button(5);
    QTest::mouseDClick(B, Qt::LeftButton, {}, B->rect().center());
    EXPECT_EQ(G.result(), QDialog::Accepted);
    EXPECT_EQ(G.rg1->ItemIndex(), 5);
    const TRVListInfo* List = nullptr;
    int No = 0, Start = 0;
    bool Use = true;
    G.GetListStyle(List, No, Start, Use);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->StyleName, QStringLiteral("5"));
}

TEST_F(ListGalleryTest, aNewListReturnsItsStartOnlyWhenItIsNotOne) {
    Fill({}, {-1});
    CaretInPara(0);
    TfrmRVListGallery G(nullptr, nullptr, false, &Editor);
    G.InitStyles(&Editor);
    G.SetActivePage(1);
    G.rg2->SetItemIndex(3);
    G.rg2Click();
    // A list that is not yet in the document can be neither continued nor restarted, so one entry
    // is left. It is recognised by its data value 3 and not by its position, which is 0.
    ASSERT_EQ(G.cmbNumbering->count(), 1);
    EXPECT_EQ(G.cmbNumbering->currentData().toInt(), 3);
    EXPECT_EQ(G.seStartFrom->AsInteger(), 1);
    const TRVListInfo* List = nullptr;
    int No = 0, Start = 0;
    bool Use = true;
    G.GetListStyle(List, No, Start, Use);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(*List, TfrmRVListGallery::BuiltInNumbering()[2]);
    EXPECT_EQ(Start, 1);
    // A start of 1 is what a new list has anyway, so it is returned without the flag. Any restart
    // stored in the paragraph would be superfluous. No is -1 because the document does not have
    // the list yet.
    EXPECT_FALSE(Use);
    EXPECT_EQ(No, -1);
    G.seStartFrom->SetValue(5);
    G.GetListStyle(List, No, Start, Use);
    EXPECT_EQ(Start, 5);
    EXPECT_TRUE(Use);
    EXPECT_EQ(No, -1);
}

TEST_F(ListGalleryTest, editingBulletSlotTwoIntoNumbersMovesItAndClosesWithOk) {
    Fill({}, {-1});
    CaretInPara(0);
    TrvActionParaList Action;
    TfrmRVListGallery G(nullptr, &Action, false, &Editor);
    G.InitStyles(&Editor);
    G.rg1->SetItemIndex(2);
    G.rg1Click();
    EXPECT_TRUE(G.btnEdit1->isEnabled());
    EXPECT_FALSE(G.btnReset->isEnabled());  // the unchanged built-in format
    // Set up before btnEdit1Click, which opens the editor modally. Giving the level a number type
    // turns the bullet list into a numbered one, so it can no longer stay on the bullets page.
    AnswerNextDialog<TfrmRVParaList>([](TfrmRVParaList* E) {
        E->cmbNumbers->setCurrentIndex(1);
        E->cmbNumbersClick();
        E->btnOk->click();
    });
    G.show();
    G.btnEdit1Click();
    EXPECT_EQ(G.result(), QDialog::Accepted);
    EXPECT_EQ(G.ActivePage(), 1);
    EXPECT_EQ(G.rg2->ItemIndex(), 2);
    EXPECT_TRUE(G.Shown[1][1].HasNumbering());
    // The action keeps the edited list beyond the life of this dialog, in the same slot of the
    // other page. StyleIndices is -1 there, since the list is not one of the document's.
    EXPECT_EQ(Action.Remembered()[1][1], G.Shown[1][1]);
    EXPECT_EQ(G.StyleIndices[1][1], -1);
    // The bullets' slot is left as it was.
    EXPECT_EQ(Action.Remembered()[0][1], TfrmRVListGallery::BuiltInBullets()[1]);

    // The next opening shows the edited list; reset puts the format back.
    TfrmRVListGallery Next(nullptr, &Action, false, &Editor);
    Next.InitStyles(&Editor);
    EXPECT_EQ(Next.Shown[1][1], Action.Remembered()[1][1]);
    Next.SetActivePage(1);
    Next.rg2->SetItemIndex(2);
    Next.rg2Click();
    // Reset is offered only while the slot differs from its built-in format. It has to change both
    // the shown list and the remembered one, or the edit would come back at the next opening.
    EXPECT_TRUE(Next.btnReset->isEnabled());
    Next.btnResetClick();
    EXPECT_EQ(Next.Shown[1][1], TfrmRVListGallery::BuiltInNumbering()[1]);
    EXPECT_EQ(Action.Remembered()[1][1], TfrmRVListGallery::BuiltInNumbering()[1]);
    EXPECT_FALSE(Next.btnReset->isEnabled());
}

TEST_F(ListGalleryTest, theListActionAppliesTheChoiceAndNoneRemovesTheLists) {
    Fill({}, {-1, -1, -1});
    QTextCursor C(Editor.document()->findBlockByNumber(0));
    C.setPosition(Editor.document()->findBlockByNumber(1).position() + 1, QTextCursor::KeepAnchor);
    Editor.setTextCursor(C);
    TrvActionParaList Action;
    AnswerNextDialog<TfrmRVListGallery>([](TfrmRVListGallery* G) {
        G->SetActivePage(1);
        G->rg2->SetItemIndex(7);
        G->rg2Click();
        G->seStartFrom->SetValue(4);
        G->btnOk->click();
    });
    ASSERT_TRUE(Action.Execute(nullptr, &Editor));
    const TRVParaData P0 = ParaAt(0), P1 = ParaAt(1), P2 = ParaAt(2);
    // Checked with an assertion because ListNo is used as an index into ListStyles below, where -1
    // would be out of range.
    ASSERT_GE(P0.ListNo, 0);
    EXPECT_EQ(P1.ListNo, P0.ListNo);
    EXPECT_EQ(P2.ListNo, -1);
    // Only the first selected paragraph carries the start number. The second has -1 and continues
    // with 5; a start on both would number each of them 4.
    EXPECT_EQ(P0.ListStart, 4);
    EXPECT_EQ(P1.ListStart, -1);
    EXPECT_EQ(Editor.Style().ListStyles[size_t(P0.ListNo)].StyleName, QStringLiteral("7"));
    // One undo takes the list away again.
    Editor.undo();
    EXPECT_EQ(ParaAt(0).ListNo, -1);
    EXPECT_EQ(ParaAt(1).ListNo, -1);
    Editor.redo();
    // The selection is set again, since the next two calls of Execute work on whatever is selected
    // after the redo.
    Editor.setTextCursor(C);

    // Cancel changes nothing; none removes the lists.
    AnswerNextDialog<TfrmRVListGallery>([](TfrmRVListGallery* G) { G->btnCancel->click(); });
    EXPECT_FALSE(Action.Execute(nullptr, &Editor));
    EXPECT_GE(ParaAt(0).ListNo, 0);
    AnswerNextDialog<TfrmRVListGallery>([](TfrmRVListGallery* G) {
        // The gallery must find the list it applied before, on the numbering page in item 7,
        // before "none" is chosen.
        EXPECT_EQ(G->ActivePage(), 1);
        EXPECT_EQ(G->rg2->ItemIndex(), 7);
        G->rg2->SetItemIndex(0);
        G->rg2Click();
        G->btnOk->click();
    });
    EXPECT_TRUE(Action.Execute(nullptr, &Editor));
    EXPECT_EQ(ParaAt(0).ListNo, -1);
    EXPECT_EQ(ParaAt(1).ListNo, -1);
}

TEST_F(ListGalleryTest, bulletsAndNumberingActionsUseTheirDefaultsOrTheChosenList) {
    TRVListInfo Custom = TfrmRVListGallery::BuiltInBullets()[5];
    // The document's own list has index 0, so a default list added by the action must get index 1
    // or higher. That tells the two apart below.
    Fill({Custom}, {-1, -1});
    CaretInPara(0);
    TrvActionParaBullets Bullets;
    Bullets.Execute(&Editor);
    const int Default = ParaAt(0).ListNo;
    ASSERT_GE(Default, 1);
    EXPECT_EQ(Editor.Style().ListStyles[size_t(Default)], RVDefaultBulletList());
    // With ListIndex set, the action uses that list of the document and not its default.
    Bullets.ListIndex = 0;
    Bullets.Execute(&Editor);
    EXPECT_EQ(ParaAt(0).ListNo, 0);
    TrvActionParaNumbering Numbering;
    Numbering.Execute(&Editor);
    EXPECT_TRUE(Editor.Style().ListStyles[size_t(ParaAt(0).ListNo)].AllNumbered());
    EXPECT_EQ(RVCaretListNo(&Editor), ParaAt(0).ListNo);
    RVRemoveLists(&Editor);
    EXPECT_EQ(RVCaretListNo(&Editor), -1);
}

} // namespace
