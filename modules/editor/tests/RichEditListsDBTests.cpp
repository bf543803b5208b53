// The note editor's list commands on stored notes: the bullets and numbering
// buttons, the gallery of the context menu, and the bullet lists remembered
// for every note.
#include "modules/editor/tests/EditorFixture.h"

#include "core/platform/richtext/RVDocument.h"
#include "modules/editor/dialogs/RVListActions.h"
#include "modules/editor/dialogs/RVListGalleryFrm.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVParaListFrm.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include "testing/QTestChecks.h"
#include <QTextBlock>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Runs the list commands of the note editor on a frame loaded from a stored note and checks the
// outcome through paragraph list numbers and the list style table. Shown builds the note, loads
// it, selects two paragraphs and focuses the editor; a test then triggers a command and reads the
// result with ParaAt and ListOf. The remembered bullet settings are shared between frames, so they
// are reset both before and after a test. Where a command opens a dialog, its answer has to be
// registered before the command is called.
class RichEditListsDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        Settings::Notes::Bullets.Reset();
        Settings::Notes::LastAppliedBulletListName.Reset();
        ResetBulletCharacters();
    }
    void TearDown() override {
        Settings::Notes::Bullets.Reset();
        Settings::Notes::LastAppliedBulletListName.Reset();
        ResetBulletCharacters();
        EditorDBTest::TearDown();
    }

    // A frame showing paragraphs "a", "b", "c" with the given list styles
    // (-1: none per paragraph), the first two selected, the editor focused.
    TRichEditFrame* Shown(const std::vector<TRVListInfo>& Lists = {}, const std::vector<int>& ListOfPara = {-1, -1, -1}) {
        TRVStyle Style;
        for (const TRVListInfo& L : Lists) Style.ListStyles.push_back(L);
        TRVBody Body;
        const char* Texts[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            TRVParaData P = Para({Text(QString::fromLatin1(Texts[i]))});
            // ListOfPara is read without a bounds check, so a caller that passes its own vector
            // must give three entries, one per text.
            P.ListNo = ListOfPara[size_t(i)];
            Body.push_back(Block(P));
        }
        TNote* Note = StoredNote(QStringLiteral("Lists"), {Rtf(Body, Style)});
        TRichEditFrame* F = NewFrame();
        F->Load(Note);
        // A fatal ASSERT needs a function returning void, so this helper can only record the
        // failure and go on.
        EXPECT_NE(F->CurrentTab(), nullptr);
        SelectFirstTwo(F);
        Focus(F);
        return F;
    }
    static void SelectFirstTwo(TRichEditFrame* F) {
        QTextDocument* D = F->RichViewEdit->document();
        QTextCursor C(D->findBlockByNumber(0));
        // With the plain texts "a" and "b" the second block starts at position 2, so the selection
        // runs from 0 to 3. It ends behind "b" and stays out of the third paragraph, which the
        // tests use as the untouched one.
        C.setPosition(D->findBlockByNumber(1).position() + 1, QTextCursor::KeepAnchor);
        F->RichViewEdit->setTextCursor(C);
    }
    static void Focus(TRichEditFrame* F) {
        F->activateWindow();
        QApplication::setActiveWindow(F);
        F->RichViewEdit->setFocus();
        // The focus may arrive only after events have run, hence the wait. Without it a command
        // could find the editor unfocused and do nothing.
        QTRY_VERIFY(F->EditorFocused());
    }
    static TRVParaData ParaAt(TRichEditFrame* F, int Para) {
        return TRVDocument::ParaOfBlock(F->RichViewEdit->document()->findBlockByNumber(Para));
    }
    // Gives null for a paragraph without a list, such as one with ListNo -1. The pointer leads
    // into the live style table of the frame, so fetch it again after a command that may add
    // styles.
    static const TRVListInfo* ListOf(TRichEditFrame* F, int Para) {
        const int No = ParaAt(F, Para).ListNo;
        return F->RichViewEdit->Style().IsValidListNo(No) ? &F->RichViewEdit->Style().ListStyles[size_t(No)] : nullptr;
    }
};

TEST_F(RichEditListsDBTest, theBulletsButtonTwiceMakesAListAndTakesItAway) {
    TRichEditFrame* F = Shown();
    EXPECT_FALSE(F->BulletsBtn->isChecked());
    F->BulletsBtn->trigger();
    ASSERT_NE(ListOf(F, 0), nullptr);
    EXPECT_FALSE(ListOf(F, 0)->HasNumbering());
    // Equal numbers mean that both selected paragraphs belong to one list, not to two lists that
    // look the same.
    EXPECT_EQ(ParaAt(F, 1).ListNo, ParaAt(F, 0).ListNo);
    EXPECT_EQ(ParaAt(F, 2).ListNo, -1);
    EXPECT_TRUE(F->BulletsBtn->isChecked());
    EXPECT_FALSE(F->NumberingBtn->isChecked());
    // The selection still covers the same two paragraphs, so the second trigger meets a checked
    // button and removes the list.
    F->BulletsBtn->trigger();
    EXPECT_EQ(ParaAt(F, 0).ListNo, -1);
    EXPECT_EQ(ParaAt(F, 1).ListNo, -1);
    EXPECT_FALSE(F->BulletsBtn->isChecked());
}

TEST_F(RichEditListsDBTest, theNumberingButtonNumbersAndTheCaretChecksIt) {
    TRichEditFrame* F = Shown();
    F->NumberingBtn->trigger();
    ASSERT_NE(ListOf(F, 0), nullptr);
    EXPECT_TRUE(ListOf(F, 0)->AllNumbered());
    EXPECT_TRUE(F->NumberingBtn->isChecked());
    // The caret in the plain paragraph unchecks it.
    QTextCursor C(F->RichViewEdit->document()->findBlockByNumber(2));
    F->RichViewEdit->setTextCursor(C);
    EXPECT_FALSE(F->NumberingBtn->isChecked());
    EXPECT_FALSE(F->BulletsBtn->isChecked());
    // The caret was moved to the third paragraph above. The selection has to come back before the
    // next trigger, or the command would act on the plain paragraph.
    SelectFirstTwo(F);
    EXPECT_TRUE(F->NumberingBtn->isChecked());
    F->NumberingBtn->trigger();
    EXPECT_EQ(ParaAt(F, 0).ListNo, -1);
    // One undo per command.
    F->RichViewEdit->undo();
    EXPECT_NE(ParaAt(F, 0).ListNo, -1);
}

TEST_F(RichEditListsDBTest, withTheFocusOutsideTheEditorBothButtonsDoNothing) {
    TRichEditFrame* F = Shown();
    F->FontsCB->setFocus();
    QTRY_VERIFY(!F->EditorFocused());
    F->BulletsBtn->trigger();
    F->NumberingBtn->trigger();
    EXPECT_EQ(ParaAt(F, 0).ListNo, -1);
    // Triggering an enabled checkable QAction flips its mark before a handler runs, so a command
    // that declines to act must still leave both buttons unchecked.
    EXPECT_FALSE(F->BulletsBtn->isChecked());
    EXPECT_FALSE(F->NumberingBtn->isChecked());
}

TEST_F(RichEditListsDBTest, aBulletListConfirmedInTheGalleryServesTheBulletsButtonOfAnotherNote) {
    // An entry this program cannot read stays in the settings as it is.
    Settings::Notes::Bullets.Set({QStringLiteral("unreadable")});
    TRichEditFrame* A = Shown();
    // Bullet slot 3, its first level given the character of slot 0, then OK.
    AnswerNextDialog<TfrmRVListGallery>([](TfrmRVListGallery* G) {
        G->rg1->SetItemIndex(3);
        G->rg1Click();
        // The answer for the inner dialog is registered inside the outer one, before btnEdit1Click
        // opens it. The only OK pressed in this exchange is the one of the inner dialog.
        AnswerNextDialog<TfrmRVParaList>([](TfrmRVParaList* E) {
            E->rgBulletItems[0]->setChecked(true);
            E->rgBulletClick();
            E->btnOk->click();
        });
        G->btnEdit1Click();
    });
    A->BulNumMIClick();
    const TRVListInfo* Custom = ListOf(A, 0);
    ASSERT_NE(Custom, nullptr);
    // The list carries the chosen radio index 3 as its name, and the same "3" is the key in front
    // of the remembered entry.
    EXPECT_EQ(Custom->StyleName, QStringLiteral("3"));
    EXPECT_EQ(Custom->Levels[0].FontName, QStringLiteral("Symbol"));
    EXPECT_EQ(Settings::Notes::LastAppliedBulletListName.Get(), QStringLiteral("3"));
    const QStringList Remembered = Settings::Notes::Bullets.Get();
    // The new entry is appended behind the unreadable one. The check is fatal because both
    // elements are indexed below.
    ASSERT_EQ(Remembered.size(), 2);
    EXPECT_EQ(Remembered[0], QStringLiteral("unreadable"));
    EXPECT_TRUE(Remembered[1].startsWith(QStringLiteral("3=")));
    TRVListInfo Back;
    // Skipping two characters removes the key "3=" and leaves the list text, which must read back
    // to the same levels.
    ASSERT_TRUE(ListStyleFromText(Remembered[1].mid(2), Back));
    EXPECT_EQ(Back.Levels, Custom->Levels);

    // Another note, loaded afterwards, takes the remembered list for its bullets.
    TRichEditFrame* B = Shown();
    B->BulletsBtn->trigger();
    const TRVListInfo* Used = ListOf(B, 0);
    ASSERT_NE(Used, nullptr);
    EXPECT_EQ(Used->StyleName, QStringLiteral("3"));
    EXPECT_EQ(Used->Levels[0], Custom->Levels[0]);

    // The gallery of the same frame shows the edited slot again.
    ASSERT_TRUE(A->FrvActionParaList->HasRemembered());
    // The radio index 3 corresponds to element 2 here: the first index is the bullets page, the
    // second is one less than the radio index.
    EXPECT_EQ(A->FrvActionParaList->Remembered()[0][2].Levels[0], Custom->Levels[0]);
}

TEST_F(RichEditListsDBTest, aRememberedNameOfANumberedStyleLeavesTheDefaultBullets) {
    TRVListInfo Numbered = TfrmRVListGallery::BuiltInNumbering()[0];
    // The numbered style gets the very name that the settings remember, so a lookup by name alone
    // would pick it for the bullets button.
    Numbered.StyleName = QStringLiteral("Mine");
    Settings::Notes::LastAppliedBulletListName.Set(QStringLiteral("Mine"));
    TRichEditFrame* F = Shown({Numbered}, {-1, -1, -1});
    F->BulletsBtn->trigger();
    const TRVListInfo* Used = ListOf(F, 0);
    ASSERT_NE(Used, nullptr);
    // The numbered style was stored as list 0 and no paragraph used it. Any other number shows
    // that the button passed it over.
    EXPECT_NE(ParaAt(F, 0).ListNo, 0);
    EXPECT_FALSE(Used->HasNumbering());
}

TEST_F(RichEditListsDBTest, confirmingANumberedListRemembersNothing) {
    // A marker value: it must still be there after the command, which an empty setting could not
    // show as clearly.
    Settings::Notes::LastAppliedBulletListName.Set(QStringLiteral("Before"));
    TRichEditFrame* F = Shown();
    AnswerNextDialog<TfrmRVListGallery>([](TfrmRVListGallery* G) {
        // The numbering choices in rg2 belong to page 1, so the page is switched before an item is
        // chosen.
        G->SetActivePage(1);
        G->rg2->SetItemIndex(2);
        G->rg2Click();
        G->btnOk->click();
    });
    F->BulNumMIClick();
    ASSERT_NE(ListOf(F, 0), nullptr);
    EXPECT_TRUE(ListOf(F, 0)->AllNumbered());
    EXPECT_EQ(Settings::Notes::LastAppliedBulletListName.Get(), QStringLiteral("Before"));
    // SetUp reset this setting, so an empty list means that the command added no entry.
    EXPECT_TRUE(Settings::Notes::Bullets.Get().isEmpty());
}

} // namespace
