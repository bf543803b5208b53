// The shortcuts page of the options dialog with real key events: the row
// texts, the capture of combinations in the list, the conflict rule across
// groups and canned responses, and the page's three buttons.

#include "admin/options/OptionsDlg.h"
#include "admin/options/ShortcutsPage.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/SyncProfile.h"
#include "core/items/Template.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

namespace {

// A small command table with known defaults is loaded, real key events go to the page's list, and
// the tests look at which command ends up with which combination. Shortcuts are set before Show,
// which fills the rows from the settings. Row finds a command's row through its index in the
// default table, Word reads the row's shortcut, and Press and Release send keys to the list. A
// TPromptAnswerer answers the conflict questions and keeps them for inspection.
constexpr int cmdSave = 9001, cmdPrint = 9002, cmdEvent = 9003, cmdNote = 9004, cmdSync = 9005, cmdFavorites = 512;
// These come to 512 and 2048 and fill the second column of the table. That cmdFavorites is 512 as
// well does no harm, because commands stand in the first column.
constexpr int bitsCalendar = 1 << (8 + 1), bitsNotes = 1 << (8 + 3);
// A shortcut word is a Windows virtual key code with modifier flags added. For letters that code
// is the capital letter itself, so 'S' | scCtrl is Ctrl+S.
constexpr TShortCut CtrlS = 'S' | scCtrl, CtrlP = 'P' | scCtrl, CtrlE = 'E' | scCtrl, CtrlN = 'N' | scCtrl;

// The dialog reads the command table, the texts and the settings from globals, so SetUp fills all
// three before a test can call Show.
class ShortcutsPageTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        for (int m = 0; m < ModuleCount; ++m) ModuleEnabled[m] = true;
        OptionsPageHooks() = TOptionsPageHooks();
        ResetDefaultShortCuts();
        // The columns are command, group bits or sync type, text number and default shortcut. A
        // row with command 0 opens a group, and the commands after it belong there: cmdNote hangs
        // under Notes. The last row has no text number and is named after its sync type.
        AddDefaultShortCuts({{0, 0, 7001, 0},
                             {cmdSave, 0, 7011, CtrlS},
                             {cmdPrint, 0, 7012, CtrlP},
                             {0, bitsCalendar, 7002, 0},
                             {cmdEvent, bitsCalendar, 7013, CtrlE},
                             {0, bitsNotes, 7003, 0},
                             {cmdNote, bitsNotes, 7014, CtrlN},
                             {cmdFavorites, bitsNotes, 996, 0},
                             {cmdSync, int(stGoogle), 0, 0}});
        // As a settings load leaves them: every command with its default.
        for (const TDefaultShortCut& row : DefaultShortCuts())
            if (row.Command != 0) SetShortCut(row.Command, row.ShortCut);
        // Text 996 holds several captions separated by bars, and the Favorites row shows only the
        // second. Text 1505 takes its four values in the order combination, holder, combination,
        // new owner.
        SetLangTexts({{55, QStringLiteral("Switch off")},
                      {56, QStringLiteral("Switch on")},
                      {82, QStringLiteral("Question")},
                      {899, QStringLiteral("(none)")},
                      {996, QStringLiteral("All notes|Favorites|Recent|Modified")},
                      {1505, QStringLiteral("[%s] is used by <%s>; give [%s] to <%s>?")},
                      {6224, QStringLiteral("Canned response")},
                      {2758, QStringLiteral("The note editor uses %s.")},
                      {7001, QStringLiteral("General")},
                      {7002, QStringLiteral("Calendar")},
                      {7003, QStringLiteral("Notes")},
                      {7011, QStringLiteral("&Save")},
                      {7012, QStringLiteral("&Print")},
                      {7013, QStringLiteral("New &event")},
                      {7014, QStringLiteral("New &note")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
    }
    void TearDown() override {
        // The dialog is deleted before the database it works on, and the global pointer is cleared
        // between the two.
        Dialog.reset();
        SetMainDatabase(nullptr);
        Program.reset();
        ResetDefaultShortCuts();
        ClearLangTexts();
        ResetSettingsForTesting();
        SchemaTest::TearDown();
    }

    // The page belongs to Dialog, so a test that calls Show in a loop has to take the new
    // reference each time, along with new row pointers.
    TShortCutsPage& Show() {
        Dialog = std::make_unique<TOptionsDialog>();
        Dialog->FormShow();
        TShortCutsPage* page = ShortCutsPageOf(*Dialog);
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // The upper 16 bits of a row's user data are its index in the default table: 0x00020005 would
    // give 2. Group rows are passed over, and the index is checked against the table's size before
    // it is used. When no row matches, the test is marked as failed and the caller gets null.
    QTreeWidgetItem* Row(TShortCutsPage& Page, int Command) {
        const std::vector<TDefaultShortCut> table = DefaultShortCuts();
        for (QTreeWidgetItemIterator it(Page.ShortCutsVT); *it; ++it) {
            const size_t index = (*it)->data(0, Qt::UserRole).toUInt() >> 16;
            if (TShortCutsPage::IsCommandRow(*it) && index < table.size() && table[index].Command == Command)
                return *it;
        }
        ADD_FAILURE() << "no row for command " << Command;
        return nullptr;
    }
    // Makes the row current, which is the row the page edits. It does not give the list keyboard
    // focus; QTest sends its keys straight to the widget.
    void Focus(TShortCutsPage& Page, int Command) { Page.ShortCutsVT->setCurrentItem(Row(Page, Command)); }
    TShortCut Word(TShortCutsPage& Page, int Command) { return TShortCutsPage::RowShortCut(Row(Page, Command)); }
    // The list gets keys as the user types them.
    void Press(TShortCutsPage& Page, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        QTest::keyPress(Page.ShortCutsVT, Key, Modifiers);
    }
    // A whole combination as one key press with its modifiers held.
    void PressShortCut(TShortCutsPage& Page, TShortCut ShortCut) {
        // A key sequence can hold up to four combinations, but a shortcut word fills only the
        // first.
        const QKeyCombination keys = ShortCutToKeySequence(ShortCut)[0];
        Press(Page, keys.key(), keys.keyboardModifiers());
    }
    void Release(TShortCutsPage& Page, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        QTest::keyRelease(Page.ShortCutsVT, Key, Modifiers);
    }

    // Declared before Dialog, so the database outlives the dialog in member destruction too.
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TOptionsDialog> Dialog;
    // The information boxes among the boxes an answerer answered.
    static QStringList EditorNotices(const TPromptAnswerer& Answers) {
        QStringList out;
        // The icon is a number inside the mask and not a single flag, so it is cut out and
        // compared as a whole. A conflict box with MB_YESNO | MB_ICONQUESTION leaves
        // MB_ICONQUESTION and is passed over.
        for (const TPromptAnswerer::TCall& call : Answers.Calls())
            if ((call.Flags & MB_ICONMASK) == MB_ICONINFORMATION) out << call.Text;
        return out;
    }
};

// A row's text is the caption, a colon, two spaces and the shortcut: "&Save" with Ctrl+S loses its
// ampersand, and a word of 0 reads "(none)".
TEST_F(ShortcutsPageTest, rowsShowCaptionsWithoutAmpersandsPartsOfTheSharedTextAndSyncTypeNames) {
    SetShortCut(cmdSave, CtrlS);
    TShortCutsPage& page = Show();
    EXPECT_EQ(page.ShortCutsVTGetText(Row(page, cmdSave)), QStringLiteral("Save:  ") + ShortCutDisplayText(CtrlS));
    EXPECT_EQ(page.ShortCutsVTGetText(Row(page, cmdFavorites)), QStringLiteral("Favorites:  (none)"));
    EXPECT_EQ(page.ShortCutsVTGetText(Row(page, cmdSync)),
              TThreadParamList::GetSyncTypeName(stGoogle) + QStringLiteral(":  (none)"));
    EXPECT_EQ(Row(page, cmdNote)->parent()->text(0), QStringLiteral("Notes"));
    // The first command of the table is focused, its shortcut in the box.
    ASSERT_NE(page.FocusedCommand(), nullptr);
    EXPECT_EQ(page.ShortCutHK->HotKey(), TShortCutsPage::RowShortCut(page.FocusedCommand()));
}

TEST_F(ShortcutsPageTest, ctrlThenSGivesTheCombinationAndReleasingCtrlFirstLeavesNone) {
    TShortCutsPage& page = Show();
    Focus(page, cmdNote);
    Press(page, Qt::Key_Control, Qt::ControlModifier);
    // Ctrl alone is shown as nothing yet and given to nobody.
    EXPECT_EQ(page.ShortCutHK->text(), QStringLiteral("(none)"));
    EXPECT_EQ(Word(page, cmdNote), CtrlN);
    Press(page, Qt::Key_M, Qt::ControlModifier);
    const TShortCut ctrlM = 'M' | scCtrl;
    // No key has been released yet: the combination is assigned on the key press, to the box and
    // to the row alike.
    EXPECT_EQ(page.ShortCutHK->HotKey(), ctrlM);
    EXPECT_EQ(page.ShortCutHK->text(), ShortCutDisplayText(ctrlM));
    EXPECT_EQ(Word(page, cmdNote), ctrlM);
    EXPECT_TRUE(Dialog->ApplyBtn->isEnabled());

    // A new combination: Ctrl pressed and let go before any key.
    Press(page, Qt::Key_Control, Qt::ControlModifier);
    // Letting go of Ctrl without another key ends the capture with an empty word, and that word is
    // assigned. The row loses the Ctrl+M it was given above.
    Release(page, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(page.ShortCutHK->HotKey(), 0);
    EXPECT_EQ(Word(page, cmdNote), 0);
}

TEST_F(ShortcutsPageTest, plainNavigationKeysMoveInTheListAndWithAModifierTheyAreShortcuts) {
    TShortCutsPage& page = Show();
    Focus(page, cmdSave);
    struct TCase {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool Captured;
    };
    const TCase cases[] = {{Qt::Key_Down, Qt::NoModifier, false}, {Qt::Key_PageDown, Qt::NoModifier, false},
                           {Qt::Key_Tab, Qt::NoModifier, false},  {Qt::Key_Return, Qt::NoModifier, false},
                           {Qt::Key_Escape, Qt::NoModifier, false}, {Qt::Key_Home, Qt::NoModifier, false},
                           {Qt::Key_Down, Qt::ControlModifier, true}};
    // The captured case has to stay last. It leaves Ctrl+Down on cmdSave, while the cases before
    // it expect Ctrl+S to be untouched.
    for (const TCase& c : cases) {
        Focus(page, cmdSave);
        QKeyEvent event(QEvent::KeyPress, c.Key, c.Modifiers);
        // The handler's result tells whether the page took the key; false leaves it to the list's
        // own navigation.
        EXPECT_EQ(page.ShortCutsVTKeyDown(&event), c.Captured) << int(c.Key);
        // 40 is the virtual key code of the Down key, so the captured case gives 40 | scCtrl.
        EXPECT_EQ(Word(page, cmdSave), c.Captured ? TShortCut(40 | scCtrl) : CtrlS) << int(c.Key);
    }
    // Through the list itself: Down moves the focus and assigns nothing.
    page.SetRowShortCut(Row(page, cmdSave), CtrlS);
    Focus(page, cmdSave);
    Press(page, Qt::Key_Down);
    EXPECT_EQ(page.FocusedCommand(), Row(page, cmdPrint));
    EXPECT_EQ(Word(page, cmdSave), CtrlS);
    EXPECT_EQ(Word(page, cmdPrint), CtrlP);
    // With Ctrl held the key is used up by the capture: the row gets the shortcut and the current
    // row does not move.
    Press(page, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(page.FocusedCommand(), Row(page, cmdPrint));
    EXPECT_EQ(Word(page, cmdPrint), TShortCut(40 | scCtrl));
}

TEST_F(ShortcutsPageTest, aCombinationTypedIntoTheListIsCapturedBeforeAnyWindowCommandTakesIt) {
    TShortCutsPage& page = Show();
    int fired = 0;
    auto* command = new QAction(Dialog.get());
    command->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // An application-wide shortcut reacts wherever the focus is, which makes it the strongest
    // rival for a key typed into the list.
    command->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(command, &QAction::triggered, [&] { ++fired; });
    Dialog->addAction(command);
    // The dialog is shown and made active so that Qt considers the action at all. Otherwise the
    // count could stay 0 without the list having done anything.
    Dialog->show();
    QApplication::setActiveWindow(Dialog.get());
    page.ShortCutsVT->setFocus();
    Focus(page, cmdNote);
    // Qt offers a key to the widget as a ShortcutOverride event before it looks for matching
    // shortcuts. Unless that event is accepted, the action fires and the list never sees the key
    // press.
    Press(page, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(Word(page, cmdNote), TShortCut('M' | scCtrl));
    // Elsewhere in the dialog the command keeps its shortcut.
    QTest::keyPress(Dialog->OKBtn, Qt::Key_M, Qt::ControlModifier);
    // This also proves that the action was live during the press above, which gives the 0 there
    // its meaning.
    EXPECT_EQ(fired, 1);
    Dialog->hide();
}

TEST_F(ShortcutsPageTest, navigationKeysGetTheExtendedMarkAndModifiersAloneAreNeverAssigned) {
    SetShortCut(cmdSave, 36 | scAlt); // Alt+Home
    SetShortCut(cmdPrint, 'P' | scShift);
    TShortCutsPage& page = Show();
    Focus(page, cmdSave);
    // The mark follows the key and not the modifiers: Alt+Home has it, Shift+P has not.
    EXPECT_TRUE(page.ShortCutHK->Extended);
    Focus(page, cmdPrint);
    EXPECT_FALSE(page.ShortCutHK->Extended);
    for (TShortCut modifiers : {scShift, scCtrl, TShortCut(scCtrl | scAlt)}) {
        // A word of modifiers alone has no key code in it. It can stand in the box, but the change
        // handler then leaves the row with Shift+P.
        page.ShortCutHK->SetHotKey(modifiers);
        page.ShortCutHKChange();
        EXPECT_EQ(Word(page, cmdPrint), TShortCut('P' | scShift)) << modifiers;
    }
}

TEST_F(ShortcutsPageTest, conflictsAreAskedOnlyWithinTheScopeOfTheEditedCommandsGroup) {
    struct TCase {
        const char* Name;
        TShortCut Key;     // held by another command
        int Holder;        // that command
        bool Asked;
    };
    // The edited command is in Notes. Ctrl+E belongs to Calendar, another group, so both commands
    // end up with it and nothing is asked. Ctrl+S belongs to General, which counts for every group
    // here, so the question comes and Save loses its key on Yes.
    const TCase cases[] = {{"a calendar command's shortcut", CtrlE, cmdEvent, false},
                           {"a general command's shortcut", CtrlS, cmdSave, true}};
    for (const TCase& c : cases) {
        TShortCutsPage& page = Show();
        // A new answerer for each case starts with no calls, so the count covers this key press
        // alone.
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Focus(page, cmdNote);
        PressShortCut(page, c.Key);
        EXPECT_EQ(answers.Calls().size(), c.Asked ? 1 : 0) << c.Name;
        EXPECT_EQ(Word(page, cmdNote), c.Key) << c.Name;
        EXPECT_EQ(Word(page, c.Holder), c.Asked ? TShortCut(0) : c.Key) << c.Name;
        if (c.Asked) {
            const TPromptAnswerer::TCall call = answers.Calls().at(0);
            const QString keys = ShortCutDisplayText(c.Key);
            // The holder is named with its group, the new owner by its caption only.
            EXPECT_EQ(call.Text, QStringLiteral("[%1] is used by <General - Save>; give [%1] to <New note>?").arg(keys));
            EXPECT_EQ(call.Caption, QStringLiteral("Question"));
            EXPECT_EQ(call.Flags, MB_YESNO | MB_ICONQUESTION);
        }
    }
}

TEST_F(ShortcutsPageTest, yesForTheFirstConflictAndNoForTheSecondClearsTheFirstAndAssignsNothing) {
    const TShortCut ctrlQ = 'Q' | scCtrl;
    // Two commands hold the same word, so one key press brings two questions, Save first and Print
    // second, and the queued answers are used in that order.
    SetShortCut(cmdSave, ctrlQ);
    SetShortCut(cmdPrint, ctrlQ);
    TShortCutsPage& page = Show();
    Focus(page, cmdNote);
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    answers.AnswerButton(IDNO);
    PressShortCut(page, ctrlQ);
    EXPECT_EQ(answers.Calls().size(), 2);
    // The Yes takes effect at once and is not undone by the later No. Save stays empty, Print
    // keeps Ctrl+Q, and Note never gets it.
    EXPECT_EQ(Word(page, cmdSave), 0);
    EXPECT_EQ(Word(page, cmdPrint), ctrlQ);
    EXPECT_EQ(Word(page, cmdNote), CtrlN);
    // The box shows the command's own shortcut again.
    EXPECT_EQ(page.ShortCutHK->HotKey(), CtrlN);
    EXPECT_TRUE(Row(page, cmdSave)->text(0).endsWith(QStringLiteral(":  (none)")));
}

TEST_F(ShortcutsPageTest, aCannedResponsesShortcutIsAskedForByItsQuotedName) {
    const TShortCut ctrlAltK = 'K' | scCtrl | scAlt;
    TTemplateList responses(*Program);
    TTemplate* response = responses.AddNew();
    response->SetTemplateType(ttCannedResponse);
    response->SetName(QStringLiteral("Thanks"));
    response->SetCannedResponseShortcut(ctrlAltK);
    // Stored before Show, because the dialog works on a list of its own, FRespList, and not on
    // this one.
    responses.Store(false);
    // Each answer gets a new dialog, so both start with Ctrl+N on the note command.
    for (int answer : {IDNO, IDYES}) {
        TShortCutsPage& page = Show();
        Focus(page, cmdNote);
        TPromptAnswerer answers;
        answers.AnswerButton(answer);
        PressShortCut(page, ctrlAltK);
        ASSERT_EQ(answers.Calls().size(), 1);
        // The name stands in quotation marks after the caption from text 6224, where a command
        // would have its group and caption.
        EXPECT_TRUE(answers.Calls().at(0).Text.contains(QStringLiteral("<Canned response \"Thanks\">")))
            << answers.Calls().at(0).Text.toStdString();
        EXPECT_EQ(Word(page, cmdNote), answer == IDYES ? ctrlAltK : CtrlN);
        // Until OK the response keeps its shortcut.
        EXPECT_EQ(Dialog->FRespList->Get(0)->CannedResponseShortcut(), ctrlAltK);
    }
}

TEST_F(ShortcutsPageTest, theNoteEditorsCheckRunsOnlyForAnAssignedShortcut) {
    const TShortCut ctrlB = 'B' | scCtrl; // the editor's bold command
    // Without this precondition the first half would find no notice whatever the page did.
    ASSERT_TRUE(TRichEditFrame::IsEditorShortcut(ctrlB));
    // Save holds the key so that the page has to ask first, and the answer decides whether Ctrl+B
    // is assigned at all.
    SetShortCut(cmdSave, ctrlB);
    TShortCutsPage& page = Show();
    Focus(page, cmdNote);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        PressShortCut(page, ctrlB);
        EXPECT_TRUE(EditorNotices(answers).isEmpty());
    }
    // Declared outside the block, because the answerer that recorded the boxes is gone at its end.
    QStringList notices;
    {
        TPromptAnswerer answers;
        // The Yes is meant for the conflict question. The editor's notice is an information box in
        // the same record, and EditorNotices picks it out.
        answers.AnswerButton(IDYES);
        PressShortCut(page, ctrlB);
        notices = EditorNotices(answers);
    }
    EXPECT_EQ(notices, QStringList{QStringLiteral("The note editor uses %1.")
                                             .arg(ShortCutToKeySequence(ctrlB).toString(QKeySequence::NativeText))});
}

TEST_F(ShortcutsPageTest, theDefaultsButtonAfterTheClearingButtonRestoresEveryTableDefault) {
    // Alt+W differs from the table's Ctrl+S, so the Ctrl+S at the end shows that the button goes
    // back to the table and not to what the dialog opened with.
    SetShortCut(cmdSave, 'W' | scAlt);
    TShortCutsPage& page = Show();
    page.ShortCutNoneBtn->click();
    for (QTreeWidgetItemIterator it(page.ShortCutsVT); *it; ++it) {
        if (TShortCutsPage::IsCommandRow(*it)) {
            EXPECT_EQ(TShortCutsPage::RowShortCut(*it), 0);
        }
    }
    EXPECT_EQ(page.ShortCutHK->HotKey(), 0);
    page.ShortCutResetBtn->click();
    const std::vector<TDefaultShortCut> table = DefaultShortCuts();
    for (QTreeWidgetItemIterator it(page.ShortCutsVT); *it; ++it) {
        if (TShortCutsPage::IsCommandRow(*it)) {
            // Rows without a default, such as Favorites, must come back as 0 here and not keep an
            // older word.
            EXPECT_EQ(TShortCutsPage::RowShortCut(*it), table[(*it)->data(0, Qt::UserRole).toUInt() >> 16].ShortCut);
        }
    }
    EXPECT_EQ(Word(page, cmdSave), CtrlS);
    EXPECT_EQ(page.ShortCutHK->HotKey(), TShortCutsPage::RowShortCut(page.FocusedCommand()));
    EXPECT_TRUE(Dialog->ApplyBtn->isEnabled());
}

TEST_F(ShortcutsPageTest, switchingShortcutsOffDisablesTheListAndTheBoxAndOnEnablesThemAgain) {
    TShortCutsPage& page = Show();
    EXPECT_EQ(page.ShortCutDisableBtn->text(), QStringLiteral("Switch off"));
    page.ShortCutDisableBtn->click();
    EXPECT_FALSE(page.ShortCutsVT->isEnabled());
    EXPECT_FALSE(page.ShortCutHK->isEnabled());
    EXPECT_EQ(page.ShortCutDisableBtn->text(), QStringLiteral("Switch on"));
    // Keys reach nothing while the list is off.
    const TShortCut before = Word(page, cmdSave);
    // The current row can still be set in a disabled list, but a disabled widget drops key events,
    // so Ctrl+J changes nothing.
    Focus(page, cmdSave);
    Press(page, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(Word(page, cmdSave), before);
    page.ShortCutDisableBtn->click();
    EXPECT_TRUE(page.ShortCutsVT->isEnabled());
    EXPECT_TRUE(page.ShortCutHK->isEnabled());
    // A group row has no box.
    page.ShortCutsVT->setCurrentItem(Row(page, cmdSave)->parent());
    // The box is off although shortcuts are on again: it needs both the switch and a command row.
    EXPECT_FALSE(page.ShortCutHK->isEnabled());
    // Shortcuts were switched on again before OK, so that is the state that gets stored.
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_TRUE(ShortCutSettings().Enabled);
}

} // namespace
