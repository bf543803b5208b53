// The events pane's commands on the embedded database: completion, priority,
// delete and cut, the scheduled to-do's calendar flag, the context menu's
// captions and visibility, the states of the update handlers, and the pane
// menu's calendar, category and tag filters.
#include "modules/today/tests/TasksSubFixture.h"
#include "modules/calendar/tests/ErrorBoxes.h"

#include "core/db/SQLLog.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/Participant.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/Startup.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/CalendarWindowServices.h"
#include "modules/calendar/TasksBatch.h"
#include "ui/foundation/PickMenus.h"
#include "testing/CalendarShellFake.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <mutex>
#include <optional>

namespace vexatest {

namespace {

// Extends the pane fixture with what the commands depend on outside the pane: caption texts, the
// trash setting, a Shift key the tests can press, and a record of error boxes. A test inserts its
// rows first, opens the pane with OpenFilled, selects nodes, lets UpdateCommands or a popup
// handler work out the states and then triggers actions. TearDown fails the test if an error was
// recorded.
class TasksSubCommandsTest : public TasksSubTest {
protected:
    void SetUp() override {
        TasksSubTest::SetUp();
        // The context menu test compares the delete entry with the literal texts given here for
        // 802, 949 and 6195, so the two places must change together.
        SetLangTexts({{802, QStringLiteral("Delete")},
                      {835, QStringLiteral("Delete the event?")},
                      {949, QStringLiteral("Cancel meeting")},
                      {6195, QStringLiteral("Delete cancelled meeting")},
                      {1160, QStringLiteral("No category")},
                      {1161, QStringLiteral("Untagged")}});
        // With the trash on, a plain delete leaves the row with Status 1, which Where reports as
        // 1. The delete test relies on this to tell a plain delete from one with Shift.
        Settings::Trash::Enabled = true;
        // The callback reads the member at the moment it is called, so a test can change Shift
        // between two triggers. It captures this fixture and must not outlive it, which is why
        // TearDown sets it back to null.
        BatchPrompts().ShiftHeld = [this] { return Shift; };
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
    }
    void TearDown() override {
        BatchPrompts().ShiftHeld = nullptr;
        // Resetting an empty optional does nothing, so tests that never created the fake pass
        // through here as well.
        CalendarModule.reset();
        Settings::Trash::Enabled.Reset();
        // The clipboard is shared by the whole process. Without clearing it, the format left by a
        // cut or by the update handler cases could enable Paste in a later test.
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        TasksSubTest::TearDown();
    }

    void Select(std::initializer_list<qint64> ids) {
        auto it = ids.begin();
        Focus(*it);
        for (++it; it != ids.end(); ++it)
            Pane->TasksVT->selectionModel()->select(Node(*it), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Pane->UpdateCommands();
    }
    // Writes the flag straight to the table, past any item object. The tests call it before
    // OpenFilled, so the pane's first load already sees the item as read-only.
    void MakeReadOnly(qint64 id) { Exec(QStringLiteral("update Tasks set WriteAccess=0 where idTask=%1").arg(id)); }
    // 0 gone, 1 in the trash, 2 live.
    int Where(qint64 id) {
        // The row count comes first because a deleted row has no Status to read. Any Status other
        // than 1 counts as live.
        if (Count(QStringLiteral("select count(*) from Tasks where idTask=%1").arg(id)) == 0) return 0;
        return Column(QStringLiteral("Status"), id) == 1 ? 1 : 2;
    }
    // Tags go in through a loaded item and its Store instead of plain SQL. The assertion ends only
    // this helper when the event isn't found; the calling test runs on.
    void TagEvent(qint64 id, const QString& tags) {
        auto list = Events();
        list->Load(QString::number(id));
        ASSERT_EQ(list->Count(), 1);
        list->Get(0)->SetTags(tags);
        list->Get(0)->Store(false);
    }
    // Builds the to-do through its own list, since it needs ShowInSchedule besides its times to
    // appear among the events. The id is read after Store and returned by value, so it stays
    // usable once the local list is gone.
    qint64 InsertScheduledToDo(const QString& title, TDateTime start, TDateTime end) {
        TToDoList todos(*DB);
        TToDo* todo = todos.AddNew();
        todo->SetTitle(title);
        todo->SetStartTime(start);
        todo->SetEndTime(end);
        todo->SetShowInSchedule(true);
        todo->Store(false);
        return todo->idItem();
    }
    // The calendar entries of the calendars submenu by caption.
    // The calendars submenu as it opens.
    QMap<QString, QAction*> CalendarEntries() const {
        // The submenu is filled at each call, so take a new map after a change instead of keeping
        // actions from an earlier one. Entries that can't be checked are left out, and of two
        // calendars with the same caption only the later one would remain in the map.
        Pane->FillCalendarsMenu();
        QMap<QString, QAction*> out;
        for (QAction* a : Pane->CalendarsMSMI->actions())
            if (a->isCheckable()) out.insert(a->text(), a);
        return out;
    }
    // Reads the calendars into a new list, so the answer is what was stored and not what the pane
    // holds in memory. A calendar that isn't found counts as unselected.
    bool StoredSelected(qint32 idCalendar) {
        TCalendarList calendars(*DB);
        calendars.LoadAll();
        const qsizetype at = calendars.IndexOfCalendar(qint64(idCalendar));
        return at >= 0 && calendars.Get(at)->Selected();
    }
    // Finds the entry by the category id in its Tag, with 0 for the entry of items without a
    // category. It doesn't fill the menu: CategoriesSMIPopup has to run first. Returns null when
    // no checkable entry matches.
    QAction* CategoryEntry(qint64 tag) const {
        for (QAction* a : Pane->CategoriesSMI->actions())
            if (a->isCheckable() && MenuItemData(a).Tag == tag) return a;
        return nullptr;
    }

    bool Shift = false;
    // Declared before Boxes, which is constructed with it: members are destroyed in reverse order,
    // so the list outlives the object that was given it.
    QStringList Errors;
    std::unique_ptr<TErrorBoxes> Boxes;
    // The calendar module's editors, for the entries that need them.
    std::optional<vexatest::TCalendarShellFake> CalendarModule;
};

} // namespace

// ---- Changes of the selection ------------------------------------------------------------------

TEST_F(TasksSubCommandsTest, completedSetsZeroForACompletedFocusedItemAndAHundredOtherwise) {
    // The last argument is the stored completion, so the two events start at 100 and at the
    // default, and each must move to the opposite end.
    const qint64 done = InsertEvent(QStringLiteral("Done"), At(0, 10), At(0, 11), -1, 0, 100);
    const qint64 open = InsertEvent(QStringLiteral("Open"), At(0, 12), At(0, 13));
    OpenFilled();
    for (const auto& [id, expected] : {std::pair{done, 0}, std::pair{open, 100}}) {
        SCOPED_TRACE(id == done ? "completed" : "open");
        Focus(id);
        // Works out the action states for the new focus before they are checked; the tests don't
        // rely on Focus alone for that.
        Pane->UpdateCommands();
        ASSERT_TRUE(Pane->Completed->isEnabled());
        EXPECT_EQ(Pane->Completed->isChecked(), id == done);
        Pane->Completed->trigger();
        EXPECT_EQ(Column(QStringLiteral("Completion"), id), expected) << "0, not the check box's -1";
    }
}

// The seven entries run from the highest priority down: entry 0 stores 3, entry 3 stores 0 and
// entry 6 stores -3. Reordering the menu would change the stored values.
TEST_F(TasksSubCommandsTest, priorityEntryISetsThreeMinusI) {
    const qint64 a = InsertEvent(QStringLiteral("A"), At(0, 10), At(0, 11));
    OpenFilled();
    Focus(a);
    Pane->PriorityMIPopup();
    const QList<QAction*> entries = Pane->PriorityMI->actions();
    ASSERT_EQ(entries.size(), 7);
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(entries[i]->isEnabled()) << i;
        entries[i]->trigger();
        EXPECT_EQ(Column(QStringLiteral("Priority"), a), 3 - i) << i;
    }
}

// Follows three events to their ends: one into the trash, one removed outright with Shift, and one
// cut to the clipboard.
TEST_F(TasksSubCommandsTest, deleteGoesToTheTrashOrWithShiftOutrightAndCutDeletesWithoutTheTrash) {
    const qint64 trashed = InsertEvent(QStringLiteral("Trashed"), At(0, 10), At(0, 11));
    const qint64 gone = InsertEvent(QStringLiteral("Gone"), At(0, 12), At(0, 13));
    const qint64 cut = InsertEvent(QStringLiteral("Cut"), At(1, 10), At(1, 11));
    OpenFilled();
    TPromptAnswerer answers;
    for (const auto& [id, shift, where] : {std::tuple{trashed, false, 1}, std::tuple{gone, true, 0}}) {
        SCOPED_TRACE(shift ? "shift" : "plain");
        Shift = shift;
        // One Yes is supplied for each delete. The count of two calls after the loop shows that
        // the delete with Shift asks too.
        answers.AnswerButton(IDYES);
        Focus(id);
        Pane->UpdateCommands();
        ASSERT_TRUE(Pane->DeleteMI->isEnabled());
        Pane->DeleteMI->trigger();
        EXPECT_EQ(Where(id), where);
    }
    EXPECT_EQ(answers.Calls().size(), 2);
    ASSERT_TRUE(Refreshed());
    // Shift is released so that the missing row after the cut can only come from the cut itself,
    // not from a delete that bypasses the trash because of the key.
    Shift = false;
    Focus(cut);
    Pane->UpdateCommands();
    ASSERT_TRUE(Pane->Cut->isEnabled());
    Pane->Cut->trigger();
    EXPECT_EQ(Where(cut), 0) << "a cut skips the trash";
    EXPECT_EQ(answers.Calls().size(), 2) << "a cut asks nothing";
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(CF_VexaTask));
    // Only the day rows remain: an event would follow its day as an indented title.
    EXPECT_EQ(Days(), EventRows({"@0", "@1", "@2"}));
    EXPECT_EQ(Loaded(cut), nullptr);
}

TEST_F(TasksSubCommandsTest, showInCalendarIsOfferedForASingleToDoAndClearsItsFlag) {
    const qint64 event = InsertEvent(QStringLiteral("Event"), At(0, 10), At(0, 11));
    const qint64 todo = InsertScheduledToDo(QStringLiteral("Task"), At(0, 12), At(0, 13));
    OpenFilled();
    // Scheduled to-dos belong to the hidden calendar of scheduled to-dos,
    // which the loaded to-do does not name by itself.
    ASSERT_NE(Loaded(todo), nullptr);
    if (!Node(todo).isValid()) {
        // Naming the calendar on the loaded item and rebuilding the list gives the to-do its node.
        // Without one, Focus and the selections below would have nothing to point at.
        Loaded(todo)->SetidCalendar(GetToDosCalendar(*Program, false));
        Pane->LoadList(QString());
    }
    ASSERT_TRUE(Node(todo).isValid()) << Days().join(u' ').toStdString();
    // The mixed case puts the to-do first, so it is the focused item and the command still hides.
    // What counts is that the to-do is selected alone, not merely that it has the focus.
    const struct {
        const char* Name;
        std::vector<qint64> Selection;
        bool Shown;
    } cases[] = {{"the to-do", {todo}, true}, {"the event", {event}, false}, {"both", {todo, event}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Focus(c.Selection.front());
        for (size_t i = 1; i < c.Selection.size(); ++i)
            Pane->TasksVT->selectionModel()->select(Node(c.Selection[i]),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Pane->UpdateCommands();
        EXPECT_EQ(Pane->ShowInSch->isVisible(), c.Shown);
        EXPECT_EQ(Pane->ShowInSch->isEnabled(), c.Shown);
    }
    // The loop ends with two items selected, for which the command is hidden, so the to-do is
    // focused again before the trigger.
    Focus(todo);
    Pane->UpdateCommands();
    Pane->ShowInSch->trigger();
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select ShowInSch from ToDos where idToDo=:P0"), todo), 0);
}

// ---- The context menu and the update handlers --------------------------------------------------

TEST_F(TasksSubCommandsTest, theMenuNamesTheDeleteForMeetingsAndShowsTheAttributeEntriesForWritableItems) {
    // Each item stands for one reason the menu may differ: none, participants, a cancellation by
    // the organizer, or missing write access.
    const qint64 plain = InsertEvent(QStringLiteral("Plain"), At(0, 10), At(0, 11));
    const qint64 meeting = InsertEvent(QStringLiteral("Meeting"), At(0, 12), At(0, 13));
    const qint64 cancelled = InsertEvent(QStringLiteral("Cancelled"), At(0, 14), At(0, 15));
    const qint64 locked = InsertEvent(QStringLiteral("Locked"), At(1, 10), At(1, 11));
    MakeReadOnly(locked);
    CalendarModule.emplace();
    OpenFilled();
    // The participant and the cancelled mark are set on the loaded items only and never stored.
    // The menu must therefore read the pane's own objects, and a reload at this point would lose
    // both.
    Loaded(meeting)->Participants().AddNew();
    Loaded(cancelled)->SetOrganizerCancelled(true);
    // The two selected items start with the cancelled meeting, yet the caption is the plain one:
    // the meeting captions are for a single selection. The read-only item loses the attribute
    // submenus but keeps its properties entry.
    const struct {
        const char* Name;
        std::vector<qint64> Selection;
        const char* Caption;
        bool Attributes, Properties;
    } cases[] = {{"plain", {plain}, "Delete", true, true},
                 {"with participants", {meeting}, "Cancel meeting", true, true},
                 {"cancelled by its organizer", {cancelled}, "Delete cancelled meeting", true, true},
                 {"two selected", {cancelled, plain}, "Delete", true, false},
                 {"read-only", {locked}, "Delete", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Focus(c.Selection.front());
        for (size_t i = 1; i < c.Selection.size(); ++i)
            Pane->TasksVT->selectionModel()->select(Node(c.Selection[i]),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The handler takes the mouse position, so the centre of the first selected node's row is
        // passed, in the coordinates visualRect uses, those of the viewport.
        Pane->TaskPMPopup(Pane->TasksVT->visualRect(Node(c.Selection.front())).center());
        EXPECT_EQ(Pane->DeleteMI->text(), QString::fromUtf8(c.Caption));
        // Whether a submenu is offered is a property of its menuAction. The isVisible of the QMenu
        // itself would only tell whether it is popped up right now.
        for (QMenu* m : {Pane->PriorityMI, Pane->CategoryMI, Pane->StatusMI, Pane->TagsMI, Pane->CalendarMI})
            EXPECT_EQ(m->menuAction()->isVisible(), c.Attributes) << m->objectName().toStdString();
        EXPECT_EQ(Pane->PropMI->isVisible(), c.Properties);
        EXPECT_EQ(Pane->GoToItemMI->isEnabled(), c.Selection.size() == 1);
        EXPECT_TRUE(Pane->EditMI->isEnabled());
    }
    // New items get the day of the node under the mouse, today over no node.
    Pane->TaskPMPopup(Pane->TasksVT->visualRect(Node(locked)).center());
    Pane->AddMI->trigger();
    // Two pixels above the bottom edge lies below the last row as long as the few rows don't fill
    // the viewport, so no node is hit.
    Pane->TaskPMPopup(QPoint(5, Pane->TasksVT->viewport()->height() - 2));
    Pane->AddMI->trigger();
    ASSERT_EQ(NewEventDays.size(), 2);
    // The locked event was inserted on day offset 1, so the first new item belongs to the day
    // after Day; the second, over no node, gets Day itself.
    EXPECT_EQ(NewEventDays[0].Value(), Day.Value() + 1);
    EXPECT_EQ(NewEventDays[1].Value(), Day.Value());
}

TEST_F(TasksSubCommandsTest, theUpdateHandlersFollowSelectionFocusAndReadOnlyState) {
    const qint64 writable = InsertEvent(QStringLiteral("Writable"), At(0, 10), At(0, 11));
    const qint64 locked = InsertEvent(QStringLiteral("Locked"), At(0, 12), At(0, 13));
    MakeReadOnly(locked);
    OpenFilled();
    // A second widget that can take the focus away from the list. It has to be shown, as a hidden
    // widget doesn't get the focus, and Host owns it as its parent.
    auto* elsewhere = new QLineEdit(Host.get());
    Host->layout()->addWidget(elsewhere);
    elsewhere->show();
    // Cut, Copy, Delete, Paste, AdjustDates, the read-only switch and AccessToggle need the list
    // to have the focus, while EditMI, GoToItemMI and Completed go by the selection alone. Paste
    // also needs the clipboard format: it is off with the focus but no format, off with the format
    // but no focus, and on in the one row that has both.
    const struct {
        const char* Name;
        std::vector<qint64> Selection;
        bool ListFocus, Clipboard;
        bool Edit, Delete, Copy, Paste, GoTo, Adjust, Completed, ReadOnlyShown, ReadOnlyOn, Access;
    } cases[] = {
        // name                    selection         focus  clip   edit   del    copy   paste  goto   adj    compl  ro     roOn   access
        {"nothing selected", {}, false, true, false, false, false, false, false, false, false, false, false, false},
        {"writable", {writable}, true, false, true, true, true, false, true, true, true, true, true, true},
        {"writable, focus elsewhere", {writable}, false, true, true, false, false, false, true, false, true, true, false,
         false},
        {"read-only by its flag", {locked}, true, true, true, true, true, true, true, false, false, true, true, false},
        {"both", {writable, locked}, true, false, true, true, true, false, false, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* mime = new QMimeData;
        // Only the presence of the format matters here, so one byte will do. Without it the empty
        // mime object still replaces the content of the previous case. The clipboard takes
        // ownership of the object.
        if (c.Clipboard) mime->setData(CF_VexaTask, QByteArray("x"));
        QGuiApplication::clipboard()->setMimeData(mime);
        if (c.ListFocus) Pane->TasksVT->setFocus();
        else elsewhere->setFocus();
        // Makes sure the focus really moved; otherwise the row would check the states of a
        // different situation.
        ASSERT_EQ(Pane->ListFocused(), c.ListFocus);
        QItemSelectionModel* selection = Pane->TasksVT->selectionModel();
        // Clears the current index along with the selection, so the case without items starts with
        // neither. The first item then becomes current, and the others are added without moving
        // it.
        selection->clear();
        for (size_t i = 0; i < c.Selection.size(); ++i) {
            const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
            if (i == 0) selection->setCurrentIndex(Node(c.Selection[i]), flags);
            else selection->select(Node(c.Selection[i]), flags);
        }
        Pane->UpdateCommands();
        EXPECT_EQ(Pane->EditMI->isEnabled(), c.Edit);
        EXPECT_EQ(Pane->DeleteMI->isEnabled(), c.Delete);
        EXPECT_EQ(Pane->Cut->isEnabled(), c.Delete);
        EXPECT_EQ(Pane->Copy->isEnabled(), c.Copy);
        EXPECT_EQ(Pane->Paste->isEnabled(), c.Paste);
        EXPECT_EQ(Pane->GoToItemMI->isEnabled(), c.GoTo);
        EXPECT_EQ(Pane->AdjustDates->isEnabled(), c.Adjust);
        EXPECT_EQ(Pane->Completed->isEnabled(), c.Completed);
        EXPECT_EQ(Pane->ReadOnly->isVisible(), c.ReadOnlyShown);
        EXPECT_EQ(Pane->ReadOnly->isEnabled(), c.ReadOnlyOn);
        // The order of the operands matters: ReadOnlyShown is false for the empty selection, so
        // front is never called on an empty vector. In the mixed case the writable item comes
        // first and the box is expected unchecked.
        EXPECT_EQ(Pane->ReadOnly->isChecked(), c.ReadOnlyShown && c.Selection.front() == locked);
        EXPECT_EQ(Pane->AccessToggle->isEnabled(), c.Access);
        EXPECT_EQ(Pane->SelectAll->isEnabled(), c.ListFocus);
        EXPECT_TRUE(Pane->AddMI->isEnabled());
    }
}

// ---- The pane menu -----------------------------------------------------------------------------

TEST_F(TasksSubCommandsTest, theCalendarsSubmenuUnselectsAllAndAClickTogglesAndStoresOneCalendar) {
    const qint32 home = InsertCalendar(QStringLiteral("Home"), -1);
    // This event names no calendar and goes to the fixture's own, which the menu lists as Work;
    // the next one is put in Home.
    InsertEvent(QStringLiteral("At work"), At(0, 10), At(0, 11));
    InsertEvent(QStringLiteral("At home"), At(0, 12), At(0, 13), home);
    OpenFilled();
    EXPECT_FALSE(Pane->CalendarsFiltered());
    QMap<QString, QAction*> entries = CalendarEntries();
    ASSERT_TRUE(entries.contains(QStringLiteral("Work")) && entries.contains(QStringLiteral("Home")))
        << QStringList(entries.keys()).join(u',').toStdString();
    // Both the stored selection and the list must follow at once: no calendar is left selected,
    // and the days stay as empty rows.
    Pane->CalUnselAllMMI->trigger();
    EXPECT_FALSE(StoredSelected(Calendar));
    EXPECT_FALSE(StoredSelected(home));
    EXPECT_EQ(Days(), EventRows({"@0", "@1", "@2"}));
    EXPECT_TRUE(Pane->CalendarsFiltered());
    // Filled again so that the check marks show the state after everything was unselected.
    entries = CalendarEntries();
    ASSERT_FALSE(entries.value(QStringLiteral("Home"))->isChecked());
    // From no calendar selected, one click must bring back Home alone, in the database and in the
    // list, and leave Work as it was.
    entries.value(QStringLiteral("Home"))->trigger();
    EXPECT_TRUE(StoredSelected(home));
    EXPECT_FALSE(StoredSelected(Calendar));
    EXPECT_EQ(Days(), EventRows({"@0", "  At home", "@1", "@2"}));
    EXPECT_TRUE(Pane->CalendarsFiltered()) << "Work is still unchecked";
    EXPECT_TRUE(CalendarEntries().value(QStringLiteral("Home"))->isChecked());
}

// Whether a calendar is filtered out is asked at every showing of Today:
// which calendars are offered (accounts, profiles, scheduled to-dos) is read
// once, again only after a calendar notice, while the selection follows each reload of the pane.
TEST_F(TasksSubCommandsTest, theFilteredQuestionReadsTheOfferedCalendarsOnceUntilACalendarNoticeComes) {
    const qint32 home = InsertCalendar(QStringLiteral("Home"), -1);
    OpenFilled();
    // The lock lets the hook count on whichever thread runs a statement while the test reads the
    // number.
    std::mutex lock;
    int accountReads = 0;
    // Counts only log lines that carry both the prepare mark and this query's text, ignoring case
    // in the query. The hook holds references to locals of this test, so it is removed at the end
    // before they go.
    SetSQLStepHookForTesting([&](const QString& Line) {
        // The question whether the scheduled to-dos' calendar is offered.
        if (Line.contains(QStringLiteral("Prep ")) &&
            Line.contains(QStringLiteral("from ToDoEditView where ShowInSch=1"), Qt::CaseInsensitive)) {
            std::lock_guard<std::mutex> guard(lock);
            ++accountReads;
        }
    });
    const auto reads = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return accountReads;
    };
    EXPECT_FALSE(Pane->CalendarsFiltered());
    // The first answer must cause at least one read. If the hook matched nothing, the equal counts
    // further down would hold at zero and prove nothing.
    const int first = reads();
    EXPECT_GT(first, 0);
    EXPECT_FALSE(Pane->CalendarsFiltered());
    EXPECT_EQ(reads(), first);
    // Unselected elsewhere: the pane's reload reads the selection.
    {
        TCalendarList calendars(*DB);
        calendars.LoadAll();
        TCalendar* calendar = calendars.Get(calendars.IndexOfCalendar(qint64(home)));
        calendar->SetSelected(false);
        calendar->Store(false);
    }
    // The answer turns to filtered while the count stays the same: the reload picks up the new
    // selection without asking again which calendars are offered.
    Pane->UpdateData();
    EXPECT_TRUE(Pane->CalendarsFiltered());
    EXPECT_EQ(reads(), first);
    // A calendar renamed elsewhere: its notice makes the next answer read again.
    const quint64 notices = TTasksSubForm::OfferedChangeCount;
    Exec(QStringLiteral("update CALENDARS set NAME='Away' where IDCALENDAR=%1").arg(home));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TTasksSubForm::OfferedChangeCount != notices; }, 10000));
    // The rename doesn't touch the selection, so the answer stays the same; only the higher count
    // shows that it was worked out anew.
    EXPECT_TRUE(Pane->CalendarsFiltered());
    EXPECT_GT(reads(), first);
    SetSQLStepHookForTesting({});
}

// An empty filter means that every category is shown, and a filled one lists the ids to show. The
// test goes from empty to a partial list by unchecking, then from "0" back to empty by checking.
TEST_F(TasksSubCommandsTest, checkingEveryCategoryEntryOneByOneEmptiesTheFilterWithTheLast) {
    const qint32 red = InsertCategory(QStringLiteral("Red"));
    const qint32 blue = InsertCategory(QStringLiteral("Blue"));
    InsertEvent(QStringLiteral("Plain"), At(0, 9), At(0, 10));
    InsertEvent(QStringLiteral("Reddish"), At(0, 10), At(0, 11), -1, red);
    InsertEvent(QStringLiteral("Bluish"), At(0, 11), At(0, 12), -1, blue);
    OpenFilled();
    const QString redID = QString::number(red), blueID = QString::number(blue);
    // Everything shown: unchecking one entry keeps every other one.
    Pane->CategoriesSMIPopup();
    ASSERT_NE(CategoryEntry(red), nullptr);
    CategoryEntry(red)->trigger();
    EXPECT_TRUE(Pane->View().ShowCategories().contains(blueID));
    // The entry "0" stands for items without a category; it must be written into the list too, or
    // Plain would vanish together with Reddish.
    EXPECT_TRUE(Pane->View().ShowCategories().contains(QStringLiteral("0")));
    EXPECT_FALSE(Pane->View().ShowCategories().contains(redID));
    EXPECT_EQ(Days(), EventRows({"@0", "  Plain", "  Bluish", "@1", "@2"}));
    // From "0" alone, every unchecked entry is checked in turn.
    Pane->UnselectCatMI->trigger();
    // The view's filter is also stored as a parameter, so the test follows both and they must
    // agree after every click.
    EXPECT_EQ(ReadParam2(*DB, QLatin1String(TasksTodayCategoriesParam), 0), QStringLiteral("0"));
    Pane->CategoriesSMIPopup();
    // Keeps the tags and not the actions, because the menu is prepared again before each click and
    // the entry is then looked up by its tag.
    QList<qint64> unchecked;
    for (QAction* a : Pane->CategoriesSMI->actions())
        if (a->isCheckable() && !a->isChecked()) unchecked << MenuItemData(a).Tag;
    // Red and Blue are certain to be there; further categories in the database are allowed, hence
    // no exact number.
    ASSERT_GE(unchecked.size(), 2);
    for (qsizetype i = 0; i < unchecked.size(); ++i) {
        Pane->CategoriesSMIPopup();
        CategoryEntry(unchecked[i])->trigger();
        // With three unchecked entries, the clicks at 0 and 1 leave a partial list and the click
        // at 2 completes it. A complete list is stored as empty, not as all the ids.
        const bool last = i + 1 == unchecked.size();
        EXPECT_EQ(Pane->View().ShowCategories().isEmpty(), last) << i;
        EXPECT_EQ(ReadParam2(*DB, QLatin1String(TasksTodayCategoriesParam), 0).isEmpty(), last) << i;
    }
    EXPECT_EQ(Days(), EventRows({"@0", "  Plain", "  Reddish", "  Bluish", "@1", "@2"}));
}

// The two filters add up, so the order of the cases matters. The first drops Reddish; the second
// is triggered with the first still active and drops Tagged as well, leaving only Plain.
TEST_F(TasksSubCommandsTest, theNoCategoryAndTheUntaggedFiltersListOnlyItemsWithoutEither) {
    const qint32 red = InsertCategory(QStringLiteral("Red"));
    InsertEvent(QStringLiteral("Plain"), At(0, 9), At(0, 10));
    InsertEvent(QStringLiteral("Reddish"), At(0, 10), At(0, 11), -1, red);
    // The tag is stored before the pane opens, so the first load already includes it.
    TagEvent(InsertEvent(QStringLiteral("Tagged"), At(0, 11), At(0, 12)), QStringLiteral("Home"));
    OpenFilled();
    const struct {
        const char* Name;
        QAction* Entry;
        QStringList Expected;
    } cases[] = {{"no category", Pane->UnselectCatMI, EventRows({"@0", "  Plain", "  Tagged", "@1", "@2"})},
                 {"and untagged", Pane->UnselectTagsTBMI, EventRows({"@0", "  Plain", "@1", "@2"})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Entry->trigger();
        EXPECT_EQ(Days(), c.Expected);
    }
    // The untagged choice is kept as a single special key in the list of tags, not as an empty
    // list.
    EXPECT_EQ(Pane->TagsFiltered(), QStringList{UntaggedFilterKey});
}

} // namespace vexatest
