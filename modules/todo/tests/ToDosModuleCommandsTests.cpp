// The tasks window's commands on the view and the selection, on the
// embedded database and offscreen widgets: the date grouping with its
// scope question, floating, tasks turned into notes, the conversion menu,
// the tag menus and the tag filter, the private switch, and shell files
// dropped on the task tree.
#include "modules/todo/tests/ToDosWindowFixture.h"

#include "core/settings/SettingsCalendar.h"
#include "core/settings/Tags.h"
#include "modules/todo/ToDoDateGroups.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "testing/ImportShellFake.h"
#include "testing/NotesShellFake.h"
#include "ui/shell/ShellServices.h"
#include "modules/frames/PropertiesDlg.h"
#include "modules/frames/TasksMoveDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using vexatest::Day;
using vexatest::ToDosWindowTest;

// State these tests change outside the form (module switches, calendar settings, tag names) lives
// longer than one test, so SetUp saves or presets it and TearDown puts it back. A test that
// changes another global setting has to restore it here too, or the value reaches the next test.
class ToDosModuleCommandsTest : public ToDosWindowTest {
protected:
    void SetUp() override {
        // The base class prepares the window's surroundings first; the texts and settings below
        // are then laid over what it set.
        ToDosWindowTest::SetUp();
        // Several tests compare message boxes with these texts. Entry 1052 holds singular and
        // plural split by a bar, so three created items read "3 notes"; 1996 is the scope question
        // that the grouping tests expect.
        SetLangTexts({{83, QStringLiteral("Information")},
                      {1052, QStringLiteral("note|notes")},
                      {1161, QStringLiteral("Untagged")},
                      {1972, QStringLiteral("The items were created.")},
                      {1973, QStringLiteral("Items created:")},
                      {1996, QStringLiteral("Same view options for all lists?")}});
        // Zero counts as an answered scope question with one shared grouping, so a grouping or
        // filter command asks nothing here. Tests about the question set -1 themselves.
        Settings::ToDos::ViewOptionsList = 0;
        // The switches are read before a test body can change them; TearDown writes these two
        // values back.
        NotesOn = ModuleEnabled[miNotes];
        CalendarOn = ModuleEnabled[miCalendar];
    }
    void TearDown() override {
        // Runs after every test, though a single one opens the move dialog, so that its last input
        // cannot become the starting values of a later dialog.
        ResetMoveSettings();
        ModuleEnabled[miNotes] = NotesOn;
        ModuleEnabled[miCalendar] = CalendarOn;
        Settings::ToDos::ViewOptionsList.Reset();
        TagNames.Clear();
        ToDosWindowTest::TearDown();
    }
    // Clears both places where the move dialog remembers its input: the stored settings and the
    // static memory kept during the program run. Resetting the settings alone would leave the
    // second one filled.
    static void ResetMoveSettings() {
        Settings::TasksDate::Options.Reset();
        Settings::TasksDate::MoveValue.Reset();
        Settings::TasksDate::MoveUnit.Reset();
        Settings::TasksDate::MoveBackward.Reset();
        TTasksMoveDialog::RunMemory().clear();
    }
    // The task list's row headers of the top level (group kinds 100 + k, 200 days).
    int HeaderCount() const {
        // Counts rows without a parent, so a group header nested under another row is not
        // included. Zero means the tree is ungrouped.
        int n = 0;
        for (int r = 0; r < Form->FToDosModel->rowCount(); ++r)
            if (IsGroupHeaderNode(Form->FToDosModel->index(r, 0))) ++n;
        return n;
    }
    // Changes the task object and stores it at once. The tests call it after Open, because the
    // object that Task returns is used without a null check; a Reload must follow before the
    // visible rows reflect a filter.
    void Tag(qint64 id, const QString& tag) {
        Task(id)->AddTag(tag);
        Task(id)->Store(false);
    }
    // The tags of a to-do as stored.
    bool StoredHasTag(qint64 id, const QString& tag) {
        // A list loaded anew reads the database rather than the objects the window holds, so a tag
        // set in memory but not stored gives false. A missing task gives false too, as Count is
        // then 0.
        TToDoList fresh(*DB);
        fresh.Load(QString::number(id));
        return fresh.Count() == 1 && fresh.Get(0)->HasTag(tag);
    }
    // Finds a menu entry by the caption a user sees. Qt shows "&&" as one ampersand, so the tag
    // r&d has the action text "r&&d" and is turned back before the comparison. Returns null when
    // no entry fits; tests that expect one use the pointer directly.
    QAction* Entry(QMenu* Menu, const QString& Caption) const {
        for (QAction* a : Menu->actions())
            if (QString(a->text()).replace(QLatin1String("&&"), QLatin1String("&")) == Caption) return a;
        return nullptr;
    }
    bool NotesOn = false;
    bool CalendarOn = false;
};

// ---- Date grouping ------------------------------------------------------------------------------

TEST_F(ToDosModuleCommandsTest, theFirstGroupingAsksTheScopeOnceAndTheModesKeepTheirDayByDayChoice) {
    // -1 means that the question has not been answered yet, which makes the first grouping ask.
    Settings::ToDos::ViewOptionsList = -1;
    InsertToDo(QStringLiteral("a"));
    Open();
    Answer({IDYES});
    Form->DateModeExecute(1);
    EXPECT_EQ(Asked(), QStringList{GetLangStr(1996)});
    EXPECT_EQ(Settings::ToDos::ViewOptionsList.Get(), 0) << "Yes: one grouping for all lists";
    EXPECT_EQ(Settings::ToDos::DateMode.Get(), 1);
    // One undated task gives one header.
    EXPECT_EQ(HeaderCount(), 1) << "the reload grouped the tree";

    // Later changes ask nothing. Each row: the action's tag, the mode after it.
    Answer({});
    // An empty answer list also clears the record of earlier questions, so the check after the
    // loop covers the steps alone. In the table, tag 5 switches between the plain and the
    // day-by-day form of a grouping: from mode 1 it gives 2, tag 3 then gives 4 because the
    // day-by-day choice is kept, and tag 5 leads to 3 and back to 4. Tag 0 ends the grouping and
    // drops that choice: tag 5 then stays at 0, and tag 3 gives 3, not 4.
    const struct {
        int Tag;
        int Mode;
    } steps[] = {{5, 2}, {3, 4}, {5, 3}, {5, 4}, {1, 2}, {0, 0}, {5, 0}, {3, 3}};
    // The rows depend on one another: each starts from the mode the previous row left, so they
    // cannot be reordered or removed singly.
    for (const auto& s : steps) {
        Form->DateModeExecute(s.Tag);
        EXPECT_EQ(Form->DateMode(), s.Mode) << "tag " << s.Tag;
    }
    EXPECT_TRUE(Asked().isEmpty());
    // The actions take their checked and enabled state from the mode when this runs, so it comes
    // before the checks. The mode is 3 here, the start date without day-by-day groups.
    Form->DateModeUpdate();
    EXPECT_TRUE(Form->ByStartDateAction->isChecked());
    EXPECT_FALSE(Form->ByDueDateAction->isChecked());
    EXPECT_TRUE(Form->ByDetailedAction->isEnabled());
    EXPECT_FALSE(Form->ByDetailedAction->isChecked());
    Form->DateModeExecute(0);
    Form->DateModeUpdate();
    EXPECT_TRUE(Form->ByNoneAction->isChecked());
    // Without a grouping there is nothing to split by day, so the entry is disabled rather than
    // just unchecked.
    EXPECT_FALSE(Form->ByDetailedAction->isEnabled());
    EXPECT_EQ(HeaderCount(), 0);
}

TEST_F(ToDosModuleCommandsTest, hidingCompletedOrChangingTheCategoryFilterAsksTheScopeFirstOnce) {
    InsertToDo(QStringLiteral("a"));
    Open();
    // Each row: one filter change, asked on a fresh setting.
    const std::function<void()> changes[] = {[this] { Form->HideComplMIClick(); },
                                             [this] { Form->UnselectCatTBMIClick(); }};
    for (const auto& change : changes) {
        // Set back inside the loop, or the second filter change would find the answer given to the
        // first and ask nothing.
        Settings::ToDos::ViewOptionsList = -1;
        Answer({IDNO});
        change();
        EXPECT_EQ(Asked(), QStringList{GetLangStr(1996)});
        EXPECT_EQ(Settings::ToDos::ViewOptionsList.Get(), 1);
        // Repeats the same change with the answer now stored as 1. A second question would show up
        // in the record, which this call has emptied.
        Answer({});
        change();
        EXPECT_TRUE(Asked().isEmpty()) << "asked once";
    }
}

TEST_F(ToDosModuleCommandsTest, answeringNoKeepsTheGroupingInTheListsOwnView) {
    Settings::ToDos::ViewOptionsList = -1;
    InsertToDo(QStringLiteral("a"));
    Open();
    // No stores 1: the list keeps a grouping of its own. The form then reports mode 3 while the
    // shared DateMode stays at 0.
    Answer({IDNO});
    Form->DateModeExecute(3);
    EXPECT_EQ(Asked().size(), 1);
    EXPECT_EQ(Settings::ToDos::ViewOptionsList.Get(), 1);
    EXPECT_EQ(Settings::ToDos::DateMode.Get(), 0) << "the shared grouping is untouched";
    EXPECT_EQ(Form->DateMode(), 3);
    // Any value other than -1 and 1 is one shared grouping, asked no more.
    Settings::ToDos::ViewOptionsList = 7;
    Answer({});
    // With a shared grouping the command writes the shared setting again, although the list's own
    // view was given mode 3 above.
    Form->DateModeExecute(1);
    EXPECT_TRUE(Asked().isEmpty());
    EXPECT_EQ(Settings::ToDos::DateMode.Get(), 1);
}

// ---- Floating ----------------------------------------------------------------------------------

TEST_F(ToDosModuleCommandsTest, floatingSkipsATaskWithoutDueDate) {
    const qint64 due = InsertToDo(QStringLiteral("due"));
    const qint64 undated = InsertToDo(QStringLiteral("undated"));
    const qint64 later = InsertToDo(QStringLiteral("later"));
    // The times are stored before Open because the window reads the tasks when it opens.
    SetTime(due, Day(5, 20));
    SetTime(later, Day(6, 1, 10));
    Open();
    // The first id passed to Select becomes the focused task, and the rest are selected with it.
    // The action's state follows the focused task, so the same tasks in another order can give
    // another result.
    Select({undated, due});
    Form->FloatUpdate();
    EXPECT_FALSE(Form->FloatAction->isEnabled()) << "the focused task has no due date";
    // Now a dated task has the focus, which enables the action although the selection still holds
    // an undated one. Execute passes over that one, and its column stays 0.
    Select({due, undated, later});
    Form->FloatUpdate();
    ASSERT_TRUE(Form->FloatAction->isEnabled());
    EXPECT_FALSE(Form->FloatAction->isChecked());
    Form->FloatExecute();
    EXPECT_EQ(Column(QStringLiteral("Floating"), due), 1);
    EXPECT_EQ(Column(QStringLiteral("Floating"), later), 1);
    EXPECT_EQ(Column(QStringLiteral("Floating"), undated), 0);
    // The focused task floating now (read again): the command takes the selection back.
    Open();
    // The direction comes from the focused task: it floats, so the action is checked and running
    // it clears the flag on both tasks.
    Select({due, later});
    Form->FloatUpdate();
    EXPECT_TRUE(Form->FloatAction->isChecked());
    Form->FloatExecute();
    EXPECT_EQ(Column(QStringLiteral("Floating"), due), 0);
    EXPECT_EQ(Column(QStringLiteral("Floating"), later), 0);
}

TEST_F(ToDosModuleCommandsTest, shiftingDatesStoresWhatTheDialogChangedAndPropertiesShowTheFocusedTask) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 locked = InsertToDo(QStringLiteral("locked"));
    // Written straight to the table before Open, so that the window loads the task as one the user
    // may not change.
    Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(locked));
    SetTime(a, Day(5, 20));
    Open();
    // The dialog starts from remembered input; this clears it before the handler fills in the
    // fields.
    ResetMoveSettings();
    QString offered;
    // The user shifts the tasks by a week.
    auto handled = vexauitest::Once<TTasksMoveDialog>([&](TTasksMoveDialog* d) {
        // The dialog receives its tasks as ids joined by commas. The text is copied out here
        // because the dialog is gone once the command returns.
        offered = d->FSelected;
        d->ShiftRB->click();
        d->ShiftEd->setValue(7);
        // With this unit a value of 7 moves 20 May to 27 May, so index 2 counts days.
        d->ShiftUnitCB->setCurrentIndex(2);
        d->DirectionCB->setCurrentIndex(0);
        d->OKBtn->click();
    });
    Select({a, locked, b});
    Form->AdjustDatesUpdate();
    ASSERT_TRUE(Form->AdjustDatesAction->isEnabled());
    // Does not return until the dialog closes, which is why the handler had to be set up before
    // this call.
    Form->AdjustDatesExecute();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(offered, QStringLiteral("%1,%2").arg(a).arg(b)) << "only what the user may change";
    EXPECT_EQ(Stored(a, QStringLiteral("EndTime")), Day(5, 27));
    // A selection made up of a locked task leaves nothing to shift, so the action is disabled; in
    // the mixed selection above the locked task was just left out.
    Select({locked});
    Form->AdjustDatesUpdate();
    EXPECT_FALSE(Form->AdjustDatesAction->isEnabled());
    // The properties show the focused task.
    QString title;
    // A handler serves one dialog, so the properties dialog needs a new one. Assigning to the same
    // variable makes the later check speak of this dialog.
    handled = vexauitest::Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        title = d->windowTitle();
        d->OKBtn->click();
    });
    Select({b});
    Form->PropMIClick();
    EXPECT_TRUE(*handled);
    // The title begins with the task's name and a blank; the blank rules out a longer name that
    // merely starts with b.
    EXPECT_TRUE(title.startsWith(QStringLiteral("b "))) << title.toStdString();
}

// ---- Tasks as notes and the conversion menu ------------------------------------------------------

TEST_F(ToDosModuleCommandsTest, threeTasksBecomeNotesSilentlyWithTheCountAndOneOpens) {
    // The title holds markup characters (stored escaped): they stay text in the note's link.
    const QString title = QStringLiteral("Fish <b>bold</b> \"and\" chips</a>");
    // The angle brackets are escaped as the database holds them, while the quotes are left as they
    // are. Title() gives the plain text back, which the assertion after Open confirms before the
    // link is built from it.
    const qint64 a = InsertToDo(QString(title).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;")));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 c = InsertToDo(QStringLiteral("c"));
    // One record per note the command asks for. Source is the id of the task behind the note, or 0
    // when none was passed.
    struct TMade {
        QString Title;
        qint64 Source;
        bool PlainText;
        bool Silent;
    };
    std::vector<TMade> made;
    // Stands in for the note windows: a request is recorded and nothing opens. The callback holds
    // a reference to the vector, which is declared first and so outlives the fake.
    vexatest::TNoteWindowsShellFake noteWindows([&](const QString& Title, const QString&, TAttachmentList*,
                                                    bool PlainText, const QString&, TVexaItem* Source,
                                                    bool Silent) {
        made.push_back({Title, Source ? Source->idItem() : 0, PlainText, Silent});
    });
    ModuleEnabled[miNotes] = true;
    Open();
    ASSERT_EQ(Task(a)->Title(), title);
    // The focus is on c and the order differs from that of creation, so the test looks the notes
    // up by source and not by position.
    Select({c, a, b});
    Form->SaveNoteUpdate();
    ASSERT_TRUE(Form->SaveNoteAction->isEnabled());
    Answer({IDOK});
    Form->SaveNoteExecute();
    ASSERT_EQ(made.size(), 3u);
    for (const TMade& m : made) {
        EXPECT_TRUE(m.Silent);
        EXPECT_FALSE(m.PlainText);
    }
    // One report covers the three notes: the text of 1972, a line break, the text of 1973, the
    // count, and the plural half of 1052.
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("The items were created.\r\nItems created: 3 notes")});
    // Gives the title of the note made from a task, or an empty string when there is none, which
    // would fail the link checks below.
    const auto of = [&](qint64 id) {
        for (const TMade& m : made)
            if (m.Source == id) return m.Title;
        return QString();
    };
    const QString link = of(a);
    // The expected value is built from the unescaped title, so the markup has to be escaped when
    // the link is made. The checks after it show this without relying on ItemLinkMarkup: the bold
    // tags appear as entities, and the single closing tag is the link's own.
    EXPECT_EQ(link, ItemLinkMarkup(Task(a)->GetLink(), title));
    EXPECT_FALSE(link.contains(QLatin1String("<b>"))) << link.toStdString();
    EXPECT_TRUE(link.contains(QLatin1String("&lt;b&gt;bold&lt;/b&gt;"))) << link.toStdString();
    EXPECT_EQ(link.count(QLatin1String("</a>")), 1) << "the title cannot end the link";
    EXPECT_TRUE(link.startsWith(QStringLiteral("<a href=\"%1\">").arg(Task(a)->GetLink())));

    // One task opens its note and reports nothing.
    made.clear();
    Select({b});
    Answer({});
    // A selection of one takes the other path: Silent is false, so the note opens, and there is no
    // report box to answer.
    Form->SaveNoteExecute();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made[0].Silent);
    EXPECT_EQ(made[0].Source, b);
    EXPECT_TRUE(Asked().isEmpty());

    // Without the notes module the command is hidden and does nothing.
    ModuleEnabled[miNotes] = false;
    made.clear();
    // SaveNoteUpdate is not called after the switch, so Execute itself has to notice that the
    // module is off and leave the action hidden.
    Form->SaveNoteExecute();
    EXPECT_FALSE(Form->SaveNoteAction->isVisible());
    EXPECT_TRUE(made.empty());
}

TEST_F(ToDosModuleCommandsTest, twentyOneSelectedTasksDisableTheConversions) {
    std::vector<qint64> ids;
    // Two digits with a leading zero, t00 to t20, keep the titles in the same order whether sorted
    // as text or by number.
    for (int i = 0; i < 21; ++i) ids.push_back(InsertToDo(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'))));
    ModuleEnabled[miNotes] = true;
    // With the calendar off, notes are the one remaining target, so switching them off later
    // empties the menu.
    ModuleEnabled[miCalendar] = false;
    Open();
    Form->ToDosVT->setFocus();
    Form->ToDosVT->setCurrentIndex(Node(ids[0]));
    Form->ToDosVT->selectAll();
    // Opening the menu sets the state of its entries, so it is called again after each change to
    // the selection or the modules.
    Form->TBXSubmenuItem3Popup();
    EXPECT_TRUE(Form->ConvertToSMI->menuAction()->isVisible());
    EXPECT_FALSE(Form->ConvertToSMI->menuAction()->isEnabled());
    // Taking one row out brings the selection from 21 to 20, the largest number the conversions
    // accept.
    Form->ToDosVT->selectionModel()->select(Node(ids[20]), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    Form->TBXSubmenuItem3Popup();
    EXPECT_TRUE(Form->ConvertToSMI->menuAction()->isEnabled()) << "twenty are taken";
    ModuleEnabled[miNotes] = false;
    Form->TBXSubmenuItem3Popup();
    EXPECT_FALSE(Form->ConvertToSMI->menuAction()->isVisible()) << "neither calendar nor notes";
}

// ---- Tags ------------------------------------------------------------------------------------------

TEST_F(ToDosModuleCommandsTest, theTagFilterMenuShowsEveryOtherTagAndTheLastMissingOneEmptiesTheFilter) {
    // The filter menus list these names. The ampersand in one of them checks that it is shown as
    // text and not taken as a shortcut mark.
    TagNames.Assign({QStringLiteral("home"), QStringLiteral("r&d"), QStringLiteral("work")});
    const qint64 home = InsertToDo(QStringLiteral("home task"));
    const qint64 work = InsertToDo(QStringLiteral("work task"));
    const qint64 rd = InsertToDo(QStringLiteral("rd task"));
    InsertToDo(QStringLiteral("untagged task"));
    Open();
    Tag(home, QStringLiteral("home"));
    Tag(work, QStringLiteral("work"));
    Tag(rd, QStringLiteral("r&d"));
    // The tags were added after the window had loaded, so the rows are read again before the menus
    // are used.
    Reload();
    ASSERT_EQ(Titles().size(), 4);
    // Both filter menus carry the submenu.
    EXPECT_TRUE(Form->FilterTBPM->actions().contains(Form->TagsTBSMI->menuAction()));
    EXPECT_TRUE(Form->FilterMMSMI->actions().contains(Form->TagsMMSMI->menuAction()));

    // The popup handler fills the menu it is given, so one handler serves the toolbar and the menu
    // bar. Entries are looked up again after each popup, as the old action pointers need not
    // survive the refill.
    QMenu* menu = Form->TagsTBSMI;
    Form->TagsTBSMIPopup(menu);
    for (const char* t : {"Untagged", "home", "r&d", "work"}) {
        QAction* a = Entry(menu, QString::fromUtf8(t));
        ASSERT_TRUE(a) << t;
        EXPECT_TRUE(a->isChecked()) << "no filter: every entry checked";
    }
    // Unchecking one tag with no filter shows every other one.
    Entry(menu, QStringLiteral("work"))->trigger();
    // The marker text stands for tasks without a tag. An empty filter shows everything, so taking
    // one entry out has to write down the remaining ones: four entries less "work" leave three.
    EXPECT_EQ(Form->FTagsFiltered,
              QStringList({QStringLiteral("_$_untagged_$_"), QStringLiteral("home"), QStringLiteral("r&d")}));
    EXPECT_FALSE(Titles().contains(QStringLiteral("work task")));
    EXPECT_EQ(Titles().size(), 3);
    // A checked entry while a filter exists leaves it.
    Form->TagsTBSMIPopup(menu);
    Entry(menu, QStringLiteral("r&d"))->trigger();
    // With a filter present the same click just removes the entry, three becoming two, and the r&d
    // task disappears from the list.
    EXPECT_EQ(Form->FTagsFiltered, QStringList({QStringLiteral("_$_untagged_$_"), QStringLiteral("home")}));
    EXPECT_EQ(Titles().size(), 2);
    // The menu-bar copy: checking the two missing tags again empties the filter.
    Form->TagsTBSMIPopup(Form->TagsMMSMI);
    EXPECT_FALSE(Entry(Form->TagsMMSMI, QStringLiteral("work"))->isChecked());
    Entry(Form->TagsMMSMI, QStringLiteral("work"))->trigger();
    // Three of four entries still make a real filter; the fourth, added next, turns it into no
    // filter at all.
    EXPECT_EQ(Form->FTagsFiltered.size(), 3);
    Form->TagsTBSMIPopup(Form->TagsMMSMI);
    Entry(Form->TagsMMSMI, QStringLiteral("r&d"))->trigger();
    EXPECT_TRUE(Form->FTagsFiltered.isEmpty()) << "every tag and the untagged entry is no filter";
    EXPECT_EQ(Titles().size(), 4);
}

TEST_F(ToDosModuleCommandsTest, theTagFilterMatchesWholeTagsRegardlessOfCaseAndTheUntaggedEntry) {
    const qint64 home = InsertToDo(QStringLiteral("home task"));
    const qint64 both = InsertToDo(QStringLiteral("work and errand"));
    const qint64 longer = InsertToDo(QStringLiteral("homework task"));
    InsertToDo(QStringLiteral("untagged task"));
    Open();
    // Stored with a capital while the filter below is in small letters, so the first case passes
    // only if case is ignored.
    Tag(home, QStringLiteral("Home"));
    Tag(both, QStringLiteral("work"));
    Tag(both, QStringLiteral("errand"));
    Tag(longer, QStringLiteral("homework"));
    // A task is shown when one of the filter's entries fits it, so "work" finds the task that also
    // has "errand". Tags are compared whole: "home" does not bring up the homework task, and "hom"
    // finds nothing.
    const struct {
        QStringList Filter;
        QStringList Shown;
    } cases[] = {
        {{QStringLiteral("home")}, {QStringLiteral("home task")}},
        {{QStringLiteral("ERRAND"), QStringLiteral("_$_untagged_$_")},
         {QStringLiteral("untagged task"), QStringLiteral("work and errand")}},
        {{QStringLiteral("work"), QStringLiteral("homework")}, {QStringLiteral("homework task"), QStringLiteral("work and errand")}},
        {{QStringLiteral("hom")}, {}},
    };
    for (const auto& c : cases) {
        // The filter is set directly, without the menu, so the list has to be reloaded for it to
        // take effect.
        Form->FTagsFiltered = c.Filter;
        Reload();
        QStringList shown = Titles();
        // The tree's order is not the subject here; the expected titles are written in
        // alphabetical order to match.
        shown.sort();
        EXPECT_EQ(shown, c.Shown) << c.Filter.join(u',').toStdString();
    }
}

TEST_F(ToDosModuleCommandsTest, thePopupTagsMenuAddsAndRemovesATagOnEverySelectedTaskAndStoresIt) {
    TagNames.Assign({QStringLiteral("home"), QStringLiteral("work")});
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 c = InsertToDo(QStringLiteral("c"));
    Open();
    Tag(a, QStringLiteral("home"));
    // The selection is mixed: a has the tag and b does not. The entry is therefore unchecked, and
    // clicking it adds the tag to both rather than swapping it on each.
    Select({a, b});
    Form->TagsMIPopup();
    QAction* homeEntry = Entry(Form->TagsMI, QStringLiteral("home"));
    ASSERT_TRUE(homeEntry);
    EXPECT_FALSE(homeEntry->isChecked()) << "b lacks it";
    ASSERT_GE(Form->TagsMI->actions().size(), 7);
    homeEntry->trigger();
    EXPECT_TRUE(StoredHasTag(a, QStringLiteral("home")));
    EXPECT_TRUE(StoredHasTag(b, QStringLiteral("home")));
    EXPECT_FALSE(StoredHasTag(c, QStringLiteral("home")));
    // Filled again so that the entry reflects the new tags. Both tasks now have the tag, the entry
    // is checked, and the same click removes it.
    Form->TagsMIPopup();
    homeEntry = Entry(Form->TagsMI, QStringLiteral("home"));
    EXPECT_TRUE(homeEntry->isChecked());
    homeEntry->trigger();
    EXPECT_FALSE(StoredHasTag(a, QStringLiteral("home")));
    EXPECT_FALSE(StoredHasTag(b, QStringLiteral("home")));

    // The main window's tag shortcut (slot 111) tags the selection; remove all clears it.
    Select({b, c});
    // Reaches the selection without the menu. Task a is no longer selected and must stay untagged.
    Form->AddTag(QStringLiteral("work"));
    EXPECT_TRUE(StoredHasTag(b, QStringLiteral("work")));
    EXPECT_TRUE(StoredHasTag(c, QStringLiteral("work")));
    EXPECT_FALSE(StoredHasTag(a, QStringLiteral("work")));
    Select({c, b});
    Form->TagsRemoveAllMIClick();
    EXPECT_FALSE(StoredHasTag(b, QStringLiteral("work")));
    EXPECT_FALSE(StoredHasTag(c, QStringLiteral("work")));
}

// ---- The private switch ----------------------------------------------------------------------------

TEST_F(ToDosModuleCommandsTest, thePrivateSwitchTogglesTheSelectionByTheFocusedTask) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Open();
    Select({a, b});
    // Sets the action from the focused task; unchecked means that the task is public and that
    // running the command makes the selection private.
    Form->AccessToggleUpdate();
    ASSERT_TRUE(Form->AccessToggleAction->isEnabled());
    EXPECT_FALSE(Form->AccessToggleAction->isChecked());
    Form->AccessToggleExecute();
    EXPECT_EQ(Column(QStringLiteral("ReadAccess"), a), 0) << "private";
    EXPECT_EQ(Column(QStringLiteral("ReadAccess"), b), 0);
    // Read again: the focused task is private, and the switch makes both public.
    Open();
    // The focus moves to b, so the result does not depend on a particular task. ReadAccess is 0
    // for private and -1 for public.
    Select({b, a});
    Form->AccessToggleUpdate();
    EXPECT_TRUE(Form->AccessToggleAction->isChecked());
    Form->AccessToggleExecute();
    EXPECT_EQ(Column(QStringLiteral("ReadAccess"), a), -1);
    EXPECT_EQ(Column(QStringLiteral("ReadAccess"), b), -1);
}

// ---- Column layouts --------------------------------------------------------------------------------

TEST_F(ToDosModuleCommandsTest, theColumnLayoutGoesToTheOtherListsViews) {
    // The second list has to exist before the columns are applied, since its stored view is what
    // the test reads at the end.
    const qint32 second = InsertList(QStringLiteral("Second"));
    InsertToDo(QStringLiteral("a"));
    Open();
    // Columns are found by field number, 304 and 306, because their position in the header is not
    // fixed. A negative result would mean that the column is missing.
    const int start = ColumnOf(304);
    const int title = ColumnOf(306);
    ASSERT_GE(start, 0);
    ASSERT_GE(title, 0);
    QHeaderView* header = Form->ToDosVT->header();
    header->hideSection(start);
    header->resizeSection(title, 333);
    header->setSortIndicator(title, Qt::DescendingOrder);
    Form->ApplyColumnsClick(-1);
    // A view object loaded from the database shows what was stored for the second list, which the
    // window has not opened.
    TToDoView stored(*DB, 3);
    stored.Load(second);
    TField* startField = stored.Fields().FindField(304);
    TField* titleField = stored.Fields().FindField(306);
    ASSERT_TRUE(startField && titleField);
    EXPECT_FALSE(startField->Visible());
    EXPECT_EQ(titleField->Width(), 333);
    // Sort field and direction share one number: the field's number, negative for descending.
    EXPECT_EQ(stored.SortField(), -306) << "the header's descending sort";
}

// ---- Shell files dropped on the task tree -----------------------------------------------------------

class ToDosFileDropTest : public ToDosModuleCommandsTest {
protected:
    // The three files get the same calendar text, notes.txt included, so accepting or refusing a
    // file can depend on its name alone.
    QString MakeFile(const QString& Name) {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // do not compile in a function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        return path;
    }
    // The drag events keep a plain pointer to this data, so the caller has to hold the result
    // until the drop is finished.
    std::unique_ptr<QMimeData> Files(const QStringList& Paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : Paths) urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }
    // Enter and move over the task tree's middle: the drop effect offered.
    Qt::DropAction Offered(QMimeData& Data) {
        // Qt delivers drag events of a scroll area to its viewport, not to the tree itself.
        QWidget* viewport = Form->ToDosVT->viewport();
        const QPoint at = viewport->rect().center();
        // Copy and move are both on offer, so the action read back is the window's own choice.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    // Whether the drop was taken.
    bool DropOn(QMimeData& Data) {
        // Sends the drop alone. The window takes the file name from the drag before it, so a
        // successful drop needs a call to Offered with the same data first.
        QWidget* viewport = Form->ToDosVT->viewport();
        QDropEvent drop(viewport->rect().center(), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }
    QTemporaryDir Dir;
};

TEST_F(ToDosFileDropTest, aCalendarFileInCapitalsImportsAndTwoFilesOrAnotherKindDoNothing) {
    ASSERT_TRUE(Dir.isValid());
    const QString party = MakeFile(QStringLiteral("Party.ICS"));
    const QString other = MakeFile(QStringLiteral("other.ical"));
    const QString text = MakeFile(QStringLiteral("notes.txt"));
    InsertToDo(QStringLiteral("a"));
    Open();

    // Without an importer a calendar file gets no drop effect.
    EXPECT_EQ(Offered(*Files({party})), Qt::IgnoreAction);

    // Events tells an import into a calendar from one into a task list; Target is the list that
    // receives the tasks.
    struct TCall {
        QString File;
        bool Events;
        qint64 Target;
    };
    std::vector<TCall> calls;
    bool succeed = true;
    // An importer is present from here on, so the same file that was refused above can now be
    // accepted.
    vexatest::TImportShellFake imports;
    imports.OnImportICalendar = [&](TDB&, const QString& Source, bool Events, qint64 idTarget) {
        calls.push_back({Source, Events, idTarget});
        return succeed;
    };
    // Several files, or another kind, are refused and dropping them imports nothing.
    for (const QStringList& refused : {QStringList{party, other}, QStringList{text}}) {
        auto data = Files(refused);
        EXPECT_EQ(Offered(*data), Qt::IgnoreAction) << refused.join(u',').toStdString();
        // Sent although the drag was refused, to show that a drop without an accepted drag starts
        // no import.
        DropOn(*data);
    }
    EXPECT_TRUE(calls.empty());

    auto data = Files({party});
    EXPECT_EQ(Offered(*data), Qt::CopyAction) << "a copy, so that the shell keeps its file";
    EXPECT_EQ(Form->FDragCalendarFileName, party);
    // Taken after the drag and just before the drop, so a higher number afterwards belongs to the
    // import.
    const int fills = Form->FFillCount;
    EXPECT_TRUE(DropOn(*data));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].File, party);
    EXPECT_FALSE(calls[0].Events) << "into a task list";
    EXPECT_EQ(calls[0].Target, Form->GetDefaultidList());
    EXPECT_GT(Form->FFillCount, fills) << "a success reloads the tasks";
    // The drop ends the drag, so the remembered name and data object are cleared and cannot leak
    // into the next one.
    EXPECT_TRUE(Form->FDragCalendarFileName.isEmpty());
    EXPECT_FALSE(Form->FDataObj);

    // A failed import leaves the window as it was.
    succeed = false;
    // The second accepted ending, .ical, is covered by this file.
    auto again = Files({other});
    EXPECT_EQ(Offered(*again), Qt::CopyAction);
    const int before = Form->FFillCount;
    EXPECT_TRUE(DropOn(*again)) << "a drop always ends as a success";
    // The import was attempted and failed; it is the reload that is left out, not the call.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(Form->FFillCount, before);
}

} // namespace
