// The named style dialog offscreen: opening for a style and for a new one,
// the name checks, removing, the shortcut check against a test table of
// program actions, tag shortcuts and other styles, and the font dialog's
// colour entry.
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Tags.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/dialogs/RVStyleDlg.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

namespace {

// A shortcut is one number: the modifier bits or-ed with the key's character code. Zero means no
// shortcut in the checks below.
constexpr TShortCut StyleTestsCtrlShiftT = TShortCut(scCtrl | scShift | 'T');
constexpr TShortCut StyleTestsCtrlAltK = TShortCut(scCtrl | scAlt | 'K');
constexpr TShortCut StyleTestsCtrlAltJ = TShortCut(scCtrl | scAlt | 'J');

// Two groups of the program's table: one the check compares (1), one it
// never does (3).
constexpr TShortCutAction StyleTestsTable[] = {
    {0, 0, 1500, 0}, {101, 1 << 9, 5402, 0}, {1013, 13, 0, 0}, {0, 1 << 9, 1507, 0}, {300, 1 << 9, 5425, 0},
};

// Each test gets its own sheet with three templates and a clean set of shortcuts. The tests open
// the dialog either through EditStyleTemplate and NewStyleTemplate, which block until it closes,
// or through OpenFor, which lets them call its handlers one by one.
class StyleDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseEnglishTexts();
        // The span refers to a constant array with static lifetime, so it stays valid however long
        // the dialog keeps it. In that table a row whose first number is 0 heads a group: 101 and
        // 1013 belong to the first, 300 to the second.
        TRVStyleDialog::ShortCutTable = [] { return std::span<const TShortCutAction>(StyleTestsTable); };
        TShortCutSettings S;
        // The check reports program actions only while shortcuts are switched on, so the setting
        // is made explicitly instead of relying on a default.
        S.Enabled = true;
        SetShortCutSettings(S);
        TagShortcuts.Clear();
        Sheet.TextStyles.resize(3);
        // Text style 2 stands for the formatting at the cursor. The test that asks for a new style
        // with Base -2 expects to find this font and size.
        Sheet.TextStyles[2].FontName = QStringLiteral("Courier");
        Sheet.TextStyles[2].SizeHalfPoints = 28;
        TRVStyleTemplate Def, Heading, Quote;
        Def.Id = 1;
        Def.Name = QString::fromLatin1(RVDefaultStyleName);
        Heading.Id = 2;
        Heading.Name = QStringLiteral("Heading");
        Heading.TextStyle.SizeHalfPoints = 32;
        Heading.ParaStyle.SpaceAfter = 6;
        Quote.Id = 3;
        Quote.Name = QStringLiteral("Quote");
        Quote.TextStyle.Style = rvfsItalic;
        // Positions and identifiers differ by one: Heading has Id 2 but index 1. FIndex and
        // FindTemplate take the identifier, while FStyleShortCutIndexToReplace holds the position.
        Sheet.StyleTemplates = {Def, Heading, Quote};
        // The last two lines carry 0 instead of an identifier. They are commands of the caller's
        // list, and the dialog's base list has to leave them out.
        Lines = {{Def.Name, 1},
                 {Heading.Name, 2},
                 {Quote.Name, 3},
                 {QStringLiteral("new"), 0},
                 {QStringLiteral("edit"), 0}};
    }
    // The table, the hook, the settings and the tag shortcuts outlive the fixture. Left in place,
    // they would change the result of tests that run later in the same process.
    void TearDown() override {
        TRVStyleDialog::ShortCutTable = nullptr;
        TRVStyleDialog::CheckShortcutFree = nullptr;
        SetShortCutSettings(TShortCutSettings());
        TagShortcuts.Clear();
    }
    // A dialog for the template with the identifier, as EditStyleTemplate opens it.
    std::unique_ptr<TRVStyleDialog> OpenFor(int Id) {
        auto D = std::make_unique<TRVStyleDialog>();
        // The dialog keeps a pointer to the fixture's sheet, so it must be destroyed before the
        // fixture. The local unique_ptr in each test sees to that.
        D->FRVS = &Sheet;
        D->FIndex = Id;
        D->FillBaseStyles(Lines);
        // The identifier must be one of the sheet's, because the template found is used at once.
        const TRVStyleTemplate* T = Sheet.FindTemplate(Id);
        D->StyleNameEd->setText(T->Name);
        D->SetPreviewBase();
        // Index 1 is the style being edited. It is written after SetPreviewBase, so the template's
        // own values are the ones that remain there.
        D->RVS().TextStyles[1] = T->TextStyle;
        D->RVS().ParaStyles[1] = T->ParaStyle;
        D->SetHotKey(StyleTemplateShortCut(*T));
        D->FormShow();
        return D;
    }
    void SetKey(TRVStyleDialog& D, TShortCut Key) {
        // The key goes through the input field as a user's would, so the conflict check runs
        // inside this call. A test that expects a question has to create its answerer first.
        D.ShortCutHK->setKeySequence(ShortCutToKeySequence(Key));
    }

    TRVStyle Sheet;
    TStyleLines Lines;
};

TEST_F(StyleDialogTest, editingShowsTheStyleBetweenGreyBaseParagraphs) {
    int Id = 2;
    QString Name = QStringLiteral("Heading");
    AnswerNextWindow<TRVStyleDialog>([](TRVStyleDialog* D) {
        EXPECT_EQ(D->windowTitle(), GetLangStr(700));
        // Five lines were passed, but the two with identifier 0 are not styles, which leaves
        // three.
        EXPECT_EQ(D->BaseStyleCB->count(), 3);
        EXPECT_EQ(D->BaseStyleCB->currentData().toInt(), 2);
        EXPECT_EQ(D->RVS().TextStyles[0].Color, QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(D->RVS().TextStyles[1].SizeHalfPoints, 32);
        EXPECT_EQ(D->RV->document()->blockCount(), 3);
        EXPECT_TRUE(D->RemoveBtn->isEnabled());
        D->StyleNameEd->setText(QStringLiteral("Title"));
        // The change is made in the preview's style because OK copies the template from there. In
        // the program, the font and paragraph buttons edit the same place.
        D->RVS().ParaStyles[1].SpaceAfter = 12;
        D->OKBtn->click();
    });
    // Id selects the template, and Name returns the text accepted in the window.
    ASSERT_TRUE(EditStyleTemplate(nullptr, Sheet, Lines, Id, Name));
    EXPECT_EQ(Name, QStringLiteral("Title"));
    EXPECT_EQ(Sheet.FindTemplate(2)->Name, QStringLiteral("Title"));
    EXPECT_EQ(Sheet.FindTemplate(2)->ParaStyle.SpaceAfter, 12);
}

TEST_F(StyleDialogTest, theDarkPreviewKeepsTheStylesOwnColours) {
    const int OldTheme = Settings::Options::Theme.Get();
    Settings::Options::Theme.Set(1);
    Sheet.StyleTemplates[1].TextStyle.Color = QColor(0x10, 0x10, 0x10);
    auto D = OpenFor(2);
    // The theme is only needed while the dialog opens. Putting it back before the checks keeps
    // this process-wide setting from reaching other tests.
    Settings::Options::Theme.Set(OldTheme);
    EXPECT_EQ(D->RVS().TextStyles[1].Color, QColor(0x10, 0x10, 0x10));
    // Only the grey of the surrounding paragraphs follows the theme. The edited style's near-black
    // stays as stored, otherwise OK would save an adapted colour.
    EXPECT_NE(D->RVS().TextStyles[0].Color, QColor(0x80, 0x80, 0x80));
}

TEST_F(StyleDialogTest, anUnknownTemplateShowsNothing) {
    int Id = 99;
    QString Name;
    // No window is answered here: for an unknown identifier the call must return false without
    // opening one, and leave Id as it was.
    EXPECT_FALSE(EditStyleTemplate(nullptr, Sheet, Lines, Id, Name));
    EXPECT_EQ(Id, 99);
}

TEST_F(StyleDialogTest, theOwnNameIsAcceptedAndAnotherStylesNameRefused) {
    TPromptAnswerer Answers;
    auto D = OpenFor(2);
    D->StyleNameEd->setText(QStringLiteral("Quote"));
    D->OKBtnClick();
    // A result of 0 means that the dialog has not been accepted, so the user can correct the name.
    EXPECT_EQ(D->result(), 0);
    ASSERT_EQ(Answers.Calls().size(), 1);
    EXPECT_TRUE(Answers.Calls()[0].Text.contains(QStringLiteral("\"Quote\"")));
    EXPECT_EQ(Answers.Calls()[0].Caption, GetLangStr(83));

    // A name of blanks counts as empty and gets a different message from a name that is taken.
    D->StyleNameEd->setText(QStringLiteral("  "));
    D->OKBtnClick();
    EXPECT_EQ(D->result(), 0);
    ASSERT_EQ(Answers.Calls().size(), 2);
    EXPECT_EQ(Answers.Calls()[1].Text, GetLangStr(707));

    // The style's own name is in the sheet too, so the search for duplicates has to pass over the
    // template with the edited identifier. The count of prompts stays at 2.
    D->StyleNameEd->setText(QStringLiteral("Heading"));
    D->OKBtnClick();
    EXPECT_EQ(D->result(), int(QDialog::Accepted));
    EXPECT_EQ(Answers.Calls().size(), 2);
}

TEST_F(StyleDialogTest, theBaseStyleKeepsItsNameAndCannotBeRemoved) {
    int Id = 1;
    QString Name = QStringLiteral("Normal");
    AnswerNextWindow<TRVStyleDialog>([](TRVStyleDialog* D) {
        // Name and removal are locked for the base style, while its formatting and shortcut can
        // still be changed, as the rest of the test shows.
        EXPECT_FALSE(D->StyleNameEd->isEnabled());
        EXPECT_FALSE(D->RemoveBtn->isEnabled());
        EXPECT_TRUE(D->FontBtn->isEnabled());
        D->RVS().TextStyles[1].SizeHalfPoints = 24;
        D->SetHotKey(StyleTestsCtrlAltJ);
        D->OKBtn->click();
    });
    ASSERT_TRUE(EditStyleTemplate(nullptr, Sheet, Lines, Id, Name));
    const TRVStyleTemplate* T = Sheet.FindTemplate(1);
    // The name "Normal" passed in is only what the caller displays. The template must keep its
    // stored name, by which the base style is recognised.
    EXPECT_EQ(T->Name, QString::fromLatin1(RVDefaultStyleName));
    EXPECT_EQ(T->TextStyle.SizeHalfPoints, 24);
    EXPECT_EQ(StyleTemplateShortCut(*T), StyleTestsCtrlAltJ);
}

TEST_F(StyleDialogTest, removeGivesTheNegatedIdentifierEvenWithoutAName) {
    int Id = 3;
    QString Name = QStringLiteral("Quote");
    AnswerNextWindow<TRVStyleDialog>([](TRVStyleDialog* D) {
        // Removing must not run the name check, so the field is emptied first. The empty list of
        // prompts at the end confirms it.
        D->StyleNameEd->clear();
        D->RemoveBtn->click();
    });
    TPromptAnswerer Answers;
    ASSERT_TRUE(EditStyleTemplate(nullptr, Sheet, Lines, Id, Name));
    // The negative number tells the caller to remove style 3. The sheet still holds three
    // templates, because the dialog deletes nothing itself.
    EXPECT_EQ(Id, -3);
    EXPECT_EQ(Sheet.StyleTemplates.size(), 3u);
    EXPECT_TRUE(Answers.Calls().isEmpty());
}

TEST_F(StyleDialogTest, yesToAnActionsShortcutClearsItOnlyOnOk) {
    SetShortCut(101, StyleTestsCtrlShiftT);
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDYES);
        auto D = OpenFor(2);
        SetKey(*D, StyleTestsCtrlShiftT);
        ASSERT_EQ(Answers.Calls().size(), 1);
        // The action is named as group and entry: the text of the row that heads the group, a
        // slash, then the action's own text.
        const QString Expected = GetLangStr(1500) + u'/' + GetLangStr(5402);
        EXPECT_TRUE(Answers.Calls()[0].Text.contains(Expected)) << Answers.Calls()[0].Text.toStdString();
        EXPECT_TRUE(Answers.Calls()[0].Text.contains(GetLangStr(711)));
        EXPECT_EQ(Answers.Calls()[0].Caption, GetLangStr(82));
        // Yes only records which action is to lose its key. Until OK nothing is written, so the
        // reject below leaves the action's shortcut in place.
        EXPECT_EQ(D->FShortCutIndexToReplace, 101);
        EXPECT_EQ(D->HotKey(), StyleTestsCtrlShiftT);
        D->reject();
    }
    EXPECT_EQ(GetShortCut(101, true), StyleTestsCtrlShiftT);

    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    auto D = OpenFor(2);
    SetKey(*D, StyleTestsCtrlShiftT);
    // The same answer followed by OK does take the key away from action 101.
    D->OKBtnClick();
    EXPECT_EQ(GetShortCut(101, false), 0);
    EXPECT_EQ(StyleTemplateShortCut(*Sheet.FindTemplate(2)), 0); // written by the caller after OK
}

TEST_F(StyleDialogTest, noPutsThePreviousShortcutBack) {
    SetShortCut(101, StyleTestsCtrlShiftT);
    // The template has a shortcut of its own, so the test can tell going back to the previous key
    // from merely clearing the field.
    SetStyleTemplateShortCut(Sheet.StyleTemplates[1], StyleTestsCtrlAltJ);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDNO);
    auto D = OpenFor(2);
    ASSERT_EQ(D->HotKey(), StyleTestsCtrlAltJ);
    SetKey(*D, StyleTestsCtrlShiftT);
    EXPECT_EQ(Answers.Calls().size(), 1);
    EXPECT_EQ(D->HotKey(), StyleTestsCtrlAltJ);
    // -1 means that nothing is to be replaced, so the OK that follows must leave action 101 alone.
    EXPECT_EQ(D->FShortCutIndexToReplace, -1);
    D->OKBtnClick();
    EXPECT_EQ(GetShortCut(101, true), StyleTestsCtrlShiftT);
}

TEST_F(StyleDialogTest, actionsOfOtherGroupsAndSwitchedOffShortcutsAreNotReported) {
    // Action 300 stands under the second heading, a group that is not compared, so its key counts
    // as free.
    SetShortCut(300, StyleTestsCtrlAltK);
    TPromptAnswerer Answers;
    auto D = OpenFor(3);
    SetKey(*D, StyleTestsCtrlAltK);
    EXPECT_TRUE(Answers.Calls().isEmpty());

    SetShortCut(101, StyleTestsCtrlShiftT);
    TShortCutSettings S = ShortCutSettings();
    // Action 101 is in the compared group and would be reported. With shortcuts switched off it is
    // not, since its key has no effect.
    S.Enabled = false;
    SetShortCutSettings(S);
    SetKey(*D, StyleTestsCtrlShiftT);
    EXPECT_TRUE(Answers.Calls().isEmpty());
}

TEST_F(StyleDialogTest, aSynchronisationRowIsNamedByItsKind) {
    // Row 1013 has no text number in the table, so its name has to come from elsewhere. The test
    // checks only the group part in front of the slash.
    SetShortCut(1013, StyleTestsCtrlAltK);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDNO);
    auto D = OpenFor(3);
    SetKey(*D, StyleTestsCtrlAltK);
    ASSERT_EQ(Answers.Calls().size(), 1);
    EXPECT_TRUE(Answers.Calls()[0].Text.contains(GetLangStr(1500) + u'/'));
    // The style had no shortcut before, so No puts back 0.
    EXPECT_EQ(D->HotKey(), 0);
}

TEST_F(StyleDialogTest, aTagIsReportedBeforeAStyle) {
    // Tag shortcuts are stored as text, with the key's number in decimal. The same key also goes
    // to the style at index 2, to see which of the two is reported.
    TagShortcuts.SetValue(QStringLiteral("Urgent"), QString::number(StyleTestsCtrlAltK));
    SetStyleTemplateShortCut(Sheet.StyleTemplates[2], StyleTestsCtrlAltK);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    auto D = OpenFor(2);
    SetKey(*D, StyleTestsCtrlAltK);
    ASSERT_EQ(Answers.Calls().size(), 1);
    EXPECT_TRUE(Answers.Calls()[0].Text.contains(GetLangStr(8602) + QStringLiteral(" \"Urgent\"")));
    EXPECT_EQ(D->FTagShortCutToReplace, QStringLiteral("Urgent"));
    // The search stops at the first conflict. Only the tag is recorded, so OK clears the tag's key
    // and the other style keeps its own.
    EXPECT_EQ(D->FStyleShortCutIndexToReplace, -1);
    D->OKBtnClick();
    EXPECT_FALSE(TagShortcuts.Contains(QStringLiteral("Urgent")));
    EXPECT_EQ(StyleTemplateShortCut(Sheet.StyleTemplates[2]), StyleTestsCtrlAltK);
}

TEST_F(StyleDialogTest, anotherStylesShortcutIsTakenOnYes) {
    SetStyleTemplateShortCut(Sheet.StyleTemplates[0], StyleTestsCtrlAltK);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    auto D = OpenFor(3);
    SetKey(*D, StyleTestsCtrlAltK);
    ASSERT_EQ(Answers.Calls().size(), 1);
    // The base style appears under its translated name, not under the name stored in the template.
    EXPECT_TRUE(Answers.Calls()[0].Text.contains(u'"' + GetLangStr(432) + u'"'));
    // This is the position in StyleTemplates, not the identifier, which would be 1.
    EXPECT_EQ(D->FStyleShortCutIndexToReplace, 0);
    D->OKBtnClick();
    EXPECT_EQ(StyleTemplateShortCut(Sheet.StyleTemplates[0]), 0);

    // The edited style's own shortcut is no conflict.
    SetStyleTemplateShortCut(Sheet.StyleTemplates[2], StyleTestsCtrlAltJ);
    auto D2 = OpenFor(3);
    // The field already holds this key after opening, and setting an equal sequence is no change
    // for QKeySequenceEdit. Clearing it first makes the second call run the check.
    SetKey(*D2, 0);
    SetKey(*D2, StyleTestsCtrlAltJ);
    EXPECT_EQ(Answers.Calls().size(), 1);
}

TEST_F(StyleDialogTest, aFreeShortcutIsOfferedToTheEditorsOwnCheck) {
    QList<TShortCut> Checked;
    // The hook is static but captures a local list by reference, so it must not be called after
    // this test. TearDown clears it.
    TRVStyleDialog::CheckShortcutFree = [&](QWidget*, TShortCut K) { Checked << K; };
    TPromptAnswerer Answers;
    auto D = OpenFor(3);
    SetKey(*D, StyleTestsCtrlAltK);
    // Comparing the whole list shows that the hook ran exactly once and with the key just set.
    EXPECT_EQ(Checked, QList<TShortCut>{StyleTestsCtrlAltK});
}

TEST_F(StyleDialogTest, theShortcutFieldHoldsOneChord) {
    auto D = OpenFor(3);
    TPromptAnswerer Answers;
    // Of two chords the last one stays, as if the user had pressed a new key to replace the first.
    D->ShortCutHK->setKeySequence(QKeySequence(QStringLiteral("Ctrl+A, Ctrl+B")));
    EXPECT_EQ(D->ShortCutHK->keySequence().count(), 1);
    EXPECT_EQ(D->HotKey(), TShortCut(scCtrl | 'B'));
}

TEST_F(StyleDialogTest, aNewStyleFromTheCurrentFormattingIsAppended) {
    int Base = -2;
    QString Name;
    SetShortCut(101, 0);
    AnswerNextWindow<TRVStyleDialog>([](TRVStyleDialog* D) {
        EXPECT_EQ(D->windowTitle(), GetLangStr(708));
        EXPECT_FALSE(D->RemoveBtn->isEnabled());
        // Three templates and, at the end, the entry for the current formatting, which carries the
        // Base value of -2 as its data.
        EXPECT_EQ(D->BaseStyleCB->count(), 4);
        EXPECT_EQ(D->BaseStyleCB->currentIndex(), 0);
        EXPECT_EQ(D->BaseStyleCB->itemText(3), GetLangStr(535));
        EXPECT_EQ(D->BaseStyleCB->itemData(3).toInt(), -2);
        // The list stands on entry 0, yet the preview starts from text style 2, because Base asked
        // for the current formatting.
        EXPECT_EQ(D->RVS().TextStyles[1].FontName, QStringLiteral("Courier"));
        EXPECT_TRUE(D->StyleNameEd->text().isEmpty());
        D->StyleNameEd->setText(QStringLiteral("Code"));
        D->SetHotKey(StyleTestsCtrlAltK);
        D->OKBtn->click();
    });
    ASSERT_TRUE(NewStyleTemplate(nullptr, Sheet, Lines, Base, Name));
    ASSERT_EQ(Sheet.StyleTemplates.size(), 4u);
    const TRVStyleTemplate& T = Sheet.StyleTemplates.back();
    // Base goes in as the source and comes back as the new template's identifier, here 4, the next
    // one after 1 to 3.
    EXPECT_EQ(Base, T.Id);
    EXPECT_EQ(T.Id, 4);
    EXPECT_EQ(Name, QStringLiteral("Code"));
    EXPECT_EQ(T.Kind, rvstkParaText);
    EXPECT_EQ(T.TextStyle.SizeHalfPoints, 28);
    EXPECT_EQ(T.ValidTextProperties, RVNewTemplateTextProperties);
    EXPECT_EQ(T.ValidParaProperties, RVNewTemplateParaProperties);
    EXPECT_EQ(StyleTemplateShortCut(T), StyleTestsCtrlAltK);
}

TEST_F(StyleDialogTest, aNewStyleFromATemplateStartsWithItAndCancelAddsNothing) {
    int Base = 3;
    QString Name;
    AnswerNextWindow<TRVStyleDialog>([](TRVStyleDialog* D) {
        EXPECT_EQ(D->BaseStyleCB->currentData().toInt(), 3);
        EXPECT_EQ(D->RVS().TextStyles[1].Style, rvfsItalic);
        D->BaseStyleCB->setCurrentIndex(1);
        // setCurrentIndex does not emit QComboBox's activated signal, which Qt keeps for a choice
        // by the user, so the handler is called directly. Entry 1 is Heading, whose size of 32
        // replaces the italic start.
        D->BaseStyleCBSelect();
        EXPECT_EQ(D->RVS().TextStyles[1].SizeHalfPoints, 32);
        D->reject();
    });
    EXPECT_FALSE(NewStyleTemplate(nullptr, Sheet, Lines, Base, Name));
    EXPECT_EQ(Sheet.StyleTemplates.size(), 3u);
    // After Cancel Base still names the source template. A changed number would look like a new
    // identifier to the caller.
    EXPECT_EQ(Base, 3);
}

TEST_F(StyleDialogTest, aNewStyleNeedsAFreeName) {
    TPromptAnswerer Answers;
    TRVStyleDialog D;
    D.FRVS = &Sheet;
    // -1 marks a new style. There is no own name to pass over then, so any name already in the
    // sheet is refused.
    D.FIndex = -1;
    D.StyleNameEd->setText(QString::fromLatin1(RVDefaultStyleName));
    D.OKBtnClick();
    EXPECT_EQ(D.result(), 0);
    EXPECT_EQ(Answers.Calls().size(), 1);
}

TEST_F(StyleDialogTest, theFontDialogsColourListEndsWithTheCustomEntry) {
    TRVFontDialog D;
    TFontInfo F;
    F.Color = QColor(0xFF, 0, 0);
    D.SetFontInfo(F);
    // The custom entry follows the standard colours, so its index equals their number.
    const int Standard = int(TRVFontDialog::StandardColors().size());
    EXPECT_EQ(D.FCustomIndex, Standard);
    EXPECT_EQ(D.ColorCB->itemText(D.FCustomIndex), GetLangStr(1437));
    EXPECT_EQ(D.ColorCB->itemData(D.FCustomIndex).value<QColor>(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(D.SelectedColor(), QColor(0xFF, 0, 0));
    // Red is a standard colour and gets its own entry. The next colour is not in the list and has
    // to be held by the custom entry.
    EXPECT_LT(D.ColorCB->currentIndex(), D.FCustomIndex);

    F.Color = QColor(0x12, 0x34, 0x56);
    D.SetFontInfo(F);
    EXPECT_EQ(D.ColorCB->currentIndex(), D.FCustomIndex);
    EXPECT_EQ(D.SelectedColor(), QColor(0x12, 0x34, 0x56));

    TDialogAnswerer Colours;
    Colours.AnswerColor(FromQColor(QColor(0x0A, 0x0B, 0x0C)));
    D.ColorCB->setCurrentIndex(D.FCustomIndex);
    // Choosing the custom entry opens the colour dialog, which must start from the colour held so
    // far. The index is set first because the handler acts on an entry already selected.
    D.ColorCBSelect(D.FCustomIndex);
    ASSERT_EQ(Colours.Calls.size(), 1);
    EXPECT_EQ(ToQColor(Colours.Calls[0].StartColor), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(D.SelectedColor(), QColor(0x0A, 0x0B, 0x0C));

    F.Color = QColor(0, 0, 0x80);
    D.SetFontInfo(F);
    Colours.AnswerCancel();
    D.ColorCB->setCurrentIndex(D.FCustomIndex);
    D.ColorCBSelect(D.FCustomIndex);
    EXPECT_EQ(D.SelectedColor(), QColor(0, 0, 0x80));
    // After Cancel the list returns to the entry of the previous colour. Staying on the custom
    // entry would show a choice that was never made.
    EXPECT_NE(D.ColorCB->currentIndex(), D.FCustomIndex);

    TFontInfo Out;
    D.GetFontInfo(Out);
    EXPECT_EQ(Out.Color, QColor(0, 0, 0x80));
}

TEST_F(StyleDialogTest, aFontThatIsGoneBecomesTheFirstFont) {
    const QStringList Families = QFontDatabase::families();
    // Without installed fonts there is no first font to fall back on, so the test has nothing to
    // check.
    if (Families.isEmpty()) GTEST_SKIP() << "no fonts on this machine";
    TRVFontDialog D;
    TFontInfo F;
    F.FontName = QStringLiteral("No Such Font Family 4711");
    F.SizeHalfPoints = 24;
    F.Style = rvfsBold;
    D.SetFontInfo(F);
    TFontInfo Out;
    D.GetFontInfo(Out);
    // Which family comes first depends on the machine, so only the difference from the missing one
    // is tested. Size and bold must survive the replacement.
    EXPECT_NE(Out.FontName, F.FontName);
    EXPECT_EQ(Out.SizeHalfPoints, 24);
    EXPECT_TRUE(Out.Bold());
}

TEST_F(StyleDialogTest, theFontButtonChangesThePreviewsStyle) {
    auto D = OpenFor(3);
    AnswerNextWindow<TRVFontDialog>([](TRVFontDialog* F) {
        QFont Font = F->FontDlg->currentFont();
        Font.setPointSize(20);
        F->FontDlg->setCurrentFont(Font);
        F->accept();
    });
    D->FontBtnClick();
    // Qt counts in points and the style in half points, so 20 becomes 40.
    EXPECT_EQ(D->RVS().TextStyles[1].SizeHalfPoints, 40);
}

} // namespace
