// The tag properties dialog over a real database: the name rule, renames
// and merges reaching every item, the colour rows, and the shortcut check
// against commands, canned responses and other tags.

#include "core/items/Tags.h"
#include "core/items/Template.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/tags/TagPropDlg.h"
#include "modules/tags/tests/TagsDBFixture.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Runs the dialog with short language texts under the ids it asks for, so prompts can be matched
// by how they begin, and with program-wide shortcut settings that start without entries in each
// test.
class TagPropDlgDBTest : public vexatagstest::TagsDBTest {
protected:
    void SetUp() override {
        TagsDBTest::SetUp();
        SetLangTexts({{8612, QStringLiteral("merge %s?")},
                      {1505, QStringLiteral("%s held by %s; give %s to %s?")},
                      {8602, QStringLiteral("Tag")},
                      {6224, QStringLiteral("Response")},
                      {8613, QStringLiteral("New tag")}});
        // These settings belong to the whole program, so the old ones are kept here and put back
        // in TearDown; otherwise a key set by one test would count as taken in the next.
        OldSettings = ShortCutSettings();
        SetShortCutSettings(TShortCutSettings{true, {}});
    }
    void TearDown() override {
        SetShortCutSettings(OldSettings);
        TagsDBTest::TearDown();
    }
    // Opens the dialog on Name and runs Step inside it.
    bool Edit(QString& Name, std::function<void(TTagPropDialog*)> Step) {
        // The handler is armed before EditTagProperties because that call returns only once the
        // dialog is closed. The flag it hands back is checked afterwards: if the dialog never came
        // up, the expectations inside Step would be skipped without a failure.
        auto Handled = Once<TTagPropDialog>(std::move(Step));
        const bool Result = EditTagProperties(nullptr, Name);
        EXPECT_TRUE(*Handled);
        return Result;
    }
    // Only the start of each prompt is compared, so a test can name the part it knows, such as
    // "merge Work?", and need not repeat the rest.
    static int BoxesWith(const TPromptAnswerer& Answers, const QString& Start) {
        int N = 0;
        for (const auto& Call : Answers.Calls())
            if (Call.Text.startsWith(Start)) ++N;
        return N;
    }
    TShortCutSettings OldSettings;
};

TEST_F(TagPropDlgDBTest, nameLosesItsBlanksAndAnEmptyNameKeepsOKDisabled) {
    QString Name;
    const bool Result = Edit(Name, [](TTagPropDialog* D) {
        EXPECT_EQ(D->windowTitle(), QStringLiteral("New tag"));
        EXPECT_FALSE(D->OKBtn->isEnabled());
        // Text set from code brings no key event, so this covers the stripping of the text itself:
        // " my tag " loses three blanks and becomes "mytag". The key click below covers the typing
        // route.
        D->TagEd->setText(QStringLiteral(" my tag "));
        EXPECT_EQ(D->TagEd->text(), QStringLiteral("mytag"));
        EXPECT_TRUE(D->OKBtn->isEnabled());
        QTest::keyClick(D->TagEd, Qt::Key_Space);
        EXPECT_EQ(D->TagEd->text(), QStringLiteral("mytag")) << "the space key is swallowed";
        D->TagEd->clear();
        EXPECT_FALSE(D->OKBtn->isEnabled());
        D->TagEd->setText(QStringLiteral("new"));
        D->OKBtn->click();
    });
    // Name goes in empty and comes back with the accepted name. The tag joins TagNames although no
    // item carries it.
    ASSERT_TRUE(Result);
    EXPECT_EQ(Name, QStringLiteral("new"));
    EXPECT_TRUE(TagNames.Contains(QStringLiteral("new")));
}

TEST_F(TagPropDlgDBTest, caseOnlyRenameAsksToMergeAndRenamesEveryItem) {
    const qint64 A = NewContact(QStringLiteral("a"), QStringLiteral("work"));
    const qint64 B = NewContact(QStringLiteral("b"), QStringLiteral("home,work"));
    TPromptAnswerer Answers;
    // The answers are used in order: the first OK click gets No and leaves the dialog open, the
    // second gets Yes and closes it.
    Answers.AnswerButton(IDNO);
    Answers.AnswerButton(IDYES);
    QString Name = QStringLiteral("work");
    const bool Result = Edit(Name, [](TTagPropDialog* D) {
        D->TagEd->setText(QStringLiteral("Work"));
        D->OKBtn->click();
        EXPECT_TRUE(D->isVisible()) << "No keeps the dialog open";
        D->OKBtn->click();
    });
    ASSERT_TRUE(Result);
    // A change of case alone counts as a merge, so each of the two OK clicks asks once.
    EXPECT_EQ(BoxesWith(Answers, QStringLiteral("merge Work?")), 2);
    EXPECT_EQ(Name, QStringLiteral("Work"));
    EXPECT_EQ(ContactTags(A), QStringLiteral("Work"));
    // Only the matching entry of the list changes and the order stays: "home,work" becomes
    // "home,Work".
    EXPECT_EQ(ContactTags(B), QStringLiteral("home,Work"));
}

TEST_F(TagPropDlgDBTest, mergeIntoAnotherTagCarriesTheChosenColourAndShortcut) {
    const qint64 A = NewContact(QStringLiteral("a"), QStringLiteral("alpha"));
    const qint64 B = NewContact(QStringLiteral("b"), QStringLiteral("beta"));
    // Both tags start with a colour of their own, so the green expected at the end can come only
    // from the row chosen in the dialog.
    SetTagColor(*Main, QStringLiteral("alpha"), RGBColor(255, 0, 0));
    SetTagColor(*Main, QStringLiteral("beta"), RGBColor(0, 0, 255));
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    const QKeySequence Key(Qt::CTRL | Qt::ALT | Qt::Key_K);
    QString Name = QStringLiteral("alpha");
    ASSERT_TRUE(Edit(Name, [&](TTagPropDialog* D) {
        EXPECT_EQ(D->ColorCB->currentIndex(), 10) << "red is palette row 10";
        D->TagEd->setText(QStringLiteral("beta"));
        D->ColorCB->setCurrentIndex(3); // green
        D->ShortCutHK->setKeySequence(Key);
        D->OKBtn->click();
    }));
    EXPECT_EQ(ContactTags(A), QStringLiteral("beta"));
    EXPECT_EQ(ContactTags(B), QStringLiteral("beta"));
    EXPECT_FALSE(TagNames.Contains(QStringLiteral("alpha")));
    EXPECT_EQ(GetTagColor(QStringLiteral("beta")), RGBColor(0, 128, 0));
    EXPECT_EQ(GetTagShortcut(QStringLiteral("beta")), int(KeySequenceToShortCut(Key)));
    // The target tag already had a colour row, so the merge must end with that one row holding the
    // new colour and not add a second.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from TagColors where Tag='beta'")), 1);
}

// Walks a table of stored colours and the row each must select. A colour outside the palette, such
// as 0x12, 0x34, 0x56, selects the custom row, which is the last one, and SelectedColor must still
// give back the exact value.
TEST_F(TagPropDlgDBTest, colourRowsFollowTheTagsColour) {
    struct TCase {
        TColor Color;
        int Row;
    } Cases[] = {
        {NoTagColor, 0},
        {RGBColor(0x80, 0, 0), 2},
        // Grey and silver are listed twice: the later row.
        {RGBColor(0x80, 0x80, 0x80), 17},
        {RGBColor(0xC0, 0xC0, 0xC0), 16},
        {RGBColor(0x12, 0x34, 0x56), TTagPropDialog::CustomRow},
    };
    NewContact(QStringLiteral("a"), QStringLiteral("t"));
    for (const TCase& C : Cases) {
        SetTagColor(*Main, QStringLiteral("t"), C.Color);
        QString Name = QStringLiteral("t");
        Edit(Name, [&](TTagPropDialog* D) {
            EXPECT_EQ(D->ColorCB->count(), TTagPropDialog::CustomRow + 1);
            EXPECT_EQ(D->ColorCB->currentIndex(), C.Row) << C.Color;
            EXPECT_EQ(D->SelectedColor(), C.Color);
            // Cancelling keeps a pass from writing anything, so the colour of the next case is set
            // by the test alone.
            D->CancelBtn->click();
        });
    }
    // Row 0 removes the colour; the custom row takes the colour dialog's.
    TDialogAnswerer Colours;
    // The row's selection and the select step may each ask.
    Colours.AnswerColor(RGBColor(1, 2, 3));
    Colours.AnswerColor(RGBColor(1, 2, 3));
    QString Name = QStringLiteral("t");
    ASSERT_TRUE(Edit(Name, [](TTagPropDialog* D) {
        D->ColorCB->setCurrentIndex(TTagPropDialog::CustomRow);
        D->ColorCBSelect(TTagPropDialog::CustomRow);
        EXPECT_EQ(D->SelectedColor(), RGBColor(1, 2, 3));
        D->OKBtn->click();
    }));
    EXPECT_EQ(GetTagColor(QStringLiteral("t")), RGBColor(1, 2, 3));
    // Only one question is required, since it may be asked once or twice; both queued answers hold
    // the same colour, so the result is the same either way.
    ASSERT_FALSE(Colours.Calls.isEmpty());
    EXPECT_EQ(Colours.Calls[0].Kind, TDialogKind::ChooseColor);
    // Starts from the custom colour just saved. Choosing row 0 must delete the stored row, which
    // the count of 0 below checks, and not store NoTagColor as a colour.
    ASSERT_TRUE(Edit(Name, [](TTagPropDialog* D) {
        D->ColorCB->setCurrentIndex(0);
        D->OKBtn->click();
    }));
    EXPECT_EQ(GetTagColor(QStringLiteral("t")), NoTagColor);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from TagColors")), 0);
}

// Each case gives the key to one holder, answers Yes when asked, then ends with OK or Cancel. The
// answer alone takes nothing away; the holder loses the key only when OK follows.
TEST_F(TagPropDlgDBTest, shortcutHeldElsewhereAsksAndIsTakenOnlyOnOK) {
    const QKeySequence Key(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    const TShortCut Value = KeySequenceToShortCut(Key);
    enum THolder { hCommand, hResponse, hOtherTag, hOwnTag };
    struct TCase {
        THolder Holder;
        bool Confirm; // OK (true) or Cancel
        int Questions;
    } Cases[] = {
        {hCommand, true, 1}, {hCommand, false, 1}, {hResponse, true, 1},
        {hResponse, false, 1}, {hOtherTag, true, 1}, {hOtherTag, false, 1}, {hOwnTag, true, 0},
    };
    NewContact(QStringLiteral("a"), QStringLiteral("mine,other"));
    for (const TCase& C : Cases) {
        // The trace number holds both case values: another tag ended with Cancel is 2 * 10 + 0 =
        // 20, the own tag with OK is 31.
        SCOPED_TRACE(int(C.Holder) * 10 + int(C.Confirm));
        // Settings, tag shortcuts and responses outlive a pass of the loop, so each possible
        // holder is emptied before one is given the key.
        SetShortCutSettings(TShortCutSettings{true, {}});
        SetTagShortcut(QStringLiteral("mine"), 0);
        SetTagShortcut(QStringLiteral("other"), 0);
        TTemplateList Responses(*Main);
        Responses.Load(ttCannedResponse);
        Responses.DeleteAllTemplates();
        if (C.Holder == hCommand) SetShortCut(100, Value);
        if (C.Holder == hResponse) {
            TTemplate* T = Responses.AddNew();
            T->SetTemplateType(ttCannedResponse);
            T->SetName(QStringLiteral("Thanks"));
            T->SetCannedResponseShortcut(Value);
            Responses.Store(false);
        }
        if (C.Holder == hOtherTag) SetTagShortcut(QStringLiteral("other"), Value);
        if (C.Holder == hOwnTag) SetTagShortcut(QStringLiteral("mine"), Value);

        TPromptAnswerer Answers;
        Answers.AnswerButton(IDYES);
        QString Name = QStringLiteral("mine");
        Edit(Name, [&](TTagPropDialog* D) {
            // In the own-tag case the editor can already show Key, and QKeySequenceEdit signals
            // nothing when it is set to an equal sequence. Clearing first makes the next line a
            // real change in each case.
            D->ShortCutHK->clear();
            D->ShortCutHK->setKeySequence(Key);
            EXPECT_EQ(D->HotKey(), Value) << "Yes keeps the key";
            (C.Confirm ? D->OKBtn : D->CancelBtn)->click();
        });
        EXPECT_EQ(BoxesWith(Answers, Key.toString(QKeySequence::NativeText) + QStringLiteral(" held by")),
                  C.Questions);
        // The own tag holds the key from the start, so with it nothing is taken from anyone.
        const bool Taken = C.Confirm && C.Holder != hOwnTag;
        if (C.Holder == hCommand) EXPECT_EQ(GetShortCut(100, true), Taken ? 0 : Value);
        if (C.Holder == hResponse) {
            // A new list reads the stored state; Responses still holds what was loaded before the
            // dialog ran.
            TTemplateList After(*Main);
            After.Load(ttCannedResponse);
            ASSERT_EQ(After.Count(), 1);
            EXPECT_EQ(After.Get(0)->CannedResponseShortcut(), Taken ? 0 : Value);
        }
        if (C.Holder == hOtherTag) EXPECT_EQ(GetTagShortcut(QStringLiteral("other")), Taken ? 0 : int(Value));
        // The own tag keeps its key whichever button ends the dialog; otherwise Cancel leaves the
        // 0 set at the top of the loop.
        EXPECT_EQ(GetTagShortcut(QStringLiteral("mine")), C.Confirm || C.Holder == hOwnTag ? int(Value) : 0);
    }
}

TEST_F(TagPropDlgDBTest, answeringNoPutsTheSavedShortcutBack) {
    const QKeySequence Own(Qt::CTRL | Qt::Key_1), Taken(Qt::CTRL | Qt::Key_2);
    NewContact(QStringLiteral("a"), QStringLiteral("mine,other"));
    SetTagShortcut(QStringLiteral("mine"), KeySequenceToShortCut(Own));
    SetTagShortcut(QStringLiteral("other"), KeySequenceToShortCut(Taken));
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDNO);
    QString Name = QStringLiteral("mine");
    ASSERT_TRUE(Edit(Name, [&](TTagPropDialog* D) {
        // The question comes as soon as the sequence is set, not at OK, so the refused key is
        // already replaced by the saved one on the next line.
        D->ShortCutHK->setKeySequence(Taken);
        EXPECT_EQ(D->HotKey(), KeySequenceToShortCut(Own));
        D->OKBtn->click();
    }));
    // OK after a refusal must write the old pair unchanged: neither tag gains or loses a key.
    EXPECT_EQ(GetTagShortcut(QStringLiteral("mine")), int(KeySequenceToShortCut(Own)));
    EXPECT_EQ(GetTagShortcut(QStringLiteral("other")), int(KeySequenceToShortCut(Taken)));
}

} // namespace
