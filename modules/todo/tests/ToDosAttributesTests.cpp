// The tasks window's commands that change one attribute of every selected
// task at once, on the embedded database and offscreen widgets: priority,
// completion, category, access, read-only and show in schedule, with the
// rows and change stamps read back by SQL; saving tasks as events, the
// pop-up menu's rules and the invitation question.
#include "modules/todo/tests/ToDosWindowFixture.h"

#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/items/ToDoColumns.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/SettingsCalendar.h"
#include "modules/todo/ToDoCompletion.h"
#include "modules/todo/ToDoServices.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

using vexatest::Day;
using vexatest::ToDosWindowTest;

// The tests share one pattern: rows are inserted and prepared by SQL, Open shows them, Select
// marks some with the first id as the focused task, and a command of the form is called directly.
// Value then reads the table, so a pass speaks for the stored row and not for the window's copy.
// Where a second command follows in the same window, Reload usually comes first so that it starts
// from the stored rows.
class ToDosAttributesTest : public ToDosWindowTest {
protected:
    void SetUp() override {
        ToDosWindowTest::SetUp();
        SetLangTexts({{83, QStringLiteral("Information")},
                      {239, QStringLiteral("Public|Private|Custom")},
                      {1054, QStringLiteral("to-do|to-dos")},
                      {1972, QStringLiteral("The items were created.")},
                      {1973, QStringLiteral("Items created:")},
                      {3464, QStringLiteral("Custom access...")}});
    }
    void TearDown() override {
        // The hook and the mask outlive the window. A hook set by a test may hold references to
        // that test's locals, so it must be gone before the next test runs, and the mask goes back
        // to all bits set.
        TToDosForm::CreateTaskFromHook = nullptr;
        CustomAccessMask = ~quint64(0);
        ToDosWindowTest::TearDown();
    }
    // Every stamp set back to a day long past, so that a change shows.
    void AgeStamps() { Exec(QStringLiteral("update TODOS set LASTCHANGED='2000-01-01 00:00:00'")); }
    // The to-dos whose stamp moved since AgeStamps.
    qint64 Stamped() {
        // The limit lies between the aged stamp of 2000-01-01 and the current time, so a row
        // counts exactly when it was stamped again after AgeStamps.
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where LastChanged>'2001-01-01'"));
    }
    // Another active user of the database, with its user bit and full name.
    void AddUser(const char* Name, int Mask, const char* FullName) {
        // The user bit goes into three columns at once, the user's own mask and both default
        // access masks, because arg replaces each occurrence of %2. The names are put between
        // quotes as they stand and must not contain a single quote.
        Exec(QStringLiteral("insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, "
                            "FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, FULLNAME, USERACTIVE) values "
                            "(GEN_ID(GEN_USERS_ID, 1), current_timestamp, '%1', %2, %2, %2, 0, 0, 0, 0, '%3', 1)")
                 .arg(QLatin1String(Name))
                 .arg(Mask)
                 .arg(QLatin1String(FullName)));
    }
    qint64 Value(const char* column, qint64 id) { return Column(QString::fromLatin1(column), id); }
    // The column name is put into the statement as text, since a name cannot be bound as a
    // parameter. The statement goes past the window, which keeps its loaded copy, so call this
    // before Open or reload afterwards.
    void SetColumn(qint64 id, const char* column, qint64 value) {
        Exec(QStringLiteral("update TODOS set %1=%2 where IDTODO=%3").arg(QLatin1String(column)).arg(value).arg(id));
    }
    qint32 InsertCategory(const QString& name) {
        TCategoryList list(*DB);
        list.Load();
        TCategory* c = list.AddNew();
        c->SetName(name);
        // The id is read after storing and while the list is still alive, because the category
        // belongs to the list.
        list.Store(false);
        return c->idCategory();
    }
};

// ---- One statement per task ----------------------------------------------------------------------

TEST_F(ToDosAttributesTest, highestPriorityOnFiveTasksStampsOnlyTheThreeThatChange) {
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i) ids << InsertToDo(QStringLiteral("t%1").arg(i));
    // The first two tasks already have priority 3 and the other three have 0, so a command that
    // skips unchanged tasks writes three rows out of five.
    for (int i = 0; i < 5; ++i) SetColumn(ids[i], "PRIORITY", i < 2 ? 3 : 0);
    Open();
    // Ageing comes after the preparing updates and right before the command, so that the count
    // covers the command alone.
    AgeStamps();
    Select({ids[2], ids[0], ids[1], ids[3], ids[4]});
    Form->PriorityMIClick(3);
    EXPECT_EQ(Stamped(), 3);
    for (qint64 id : ids) EXPECT_EQ(Value("PRIORITY", id), 3);
    // The same command again changes nothing and stamps nothing.
    AgeStamps();
    Form->PriorityMIClick(3);
    EXPECT_EQ(Stamped(), 0);
    // The undo stack took the tasks as the window held them: the old priorities come back.
    ASSERT_TRUE(TToDosForm::ToDosUndoStack && TToDosForm::ToDosUndoStack->CanUndo());
    // A single Undo has to reach back to the first click, so the second click, which changed
    // nothing, must not have left a step of its own. Task 0 had 3 before and keeps it; task 4 goes
    // back from 3 to 0.
    TToDosForm::ToDosUndoStack->Undo();
    EXPECT_EQ(Value("PRIORITY", ids[0]), 3);
    EXPECT_EQ(Value("PRIORITY", ids[4]), 0);
}

TEST_F(ToDosAttributesTest, theMenusPriorityItemsCountDownFromHighestAndTheFocusedOneIsChecked) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    SetColumn(a, "PRIORITY", -2);
    Open();
    Select({a});
    // The handler sets the check marks when the menu opens, so it has to run before the actions
    // are looked at.
    Form->PriorityTBXMIPopup(Form->PriorityMI);
    const QList<QAction*> items = Form->PriorityMI->actions();
    // The seven items stand for the priorities 3 down to -3, so item i means 3 - i: item 5 is -2,
    // the task's own value, and item 1 sets 2.
    ASSERT_EQ(items.size(), 7);
    EXPECT_TRUE(items[5]->isChecked());
    items[1]->trigger();
    EXPECT_EQ(Value("PRIORITY", a), 2);
}

TEST_F(ToDosAttributesTest, categoryGoesToTheWritableSelectionAndTheDialogsChoiceToo) {
    const qint32 home = InsertCategory(QStringLiteral("Home"));
    const qint32 work = InsertCategory(QStringLiteral("Work"));
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 locked = InsertToDo(QStringLiteral("locked"));
    SetColumn(b, "CATEGORY", home);
    Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(locked));
    Open();
    AgeStamps();
    Select({a, b, locked});
    // One stamp is expected from three selected tasks: a changes from none to Home, b already has
    // Home and is skipped, and the locked task has no write access.
    Form->CategoryMIClick(home);
    EXPECT_EQ(Value("CATEGORY", a), home);
    EXPECT_EQ(Value("CATEGORY", locked), 0);
    EXPECT_EQ(Stamped(), 1);
    // The dialog opens on the focused category with the selection's categories.
    Reload();
    Select({b, a});
    QString offered;
    // The handler must be in place before the command, which does not return until the modal
    // dialog is closed. It notes what the dialog was offered before it moves the focus to Work,
    // and then accepts.
    auto handled = vexauitest::Once<TCategoryDialog>([&](TCategoryDialog* d) {
        TCategory* focused = d->CategoryOf(d->FocusedRow());
        offered = QStringLiteral("%1;%2").arg(focused ? focused->idCategory() : -1).arg(d->FSelectionCategories);
        for (int i = 0; i < d->RowCount({}); ++i)
            if (d->RowText(d->Row(i, {})) == u"Work") d->FocusRow(d->Row(i, {}));
        d->OKBtn->click();
    });
    Form->EditCategorTBXMIClick();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(offered, QStringLiteral("%1;%1").arg(home));
    EXPECT_EQ(Value("CATEGORY", a), work);
    EXPECT_EQ(Value("CATEGORY", b), work);
}

// The category dialog shows the categories the selected tasks carry.
TEST_F(ToDosAttributesTest, theCategoryDialogItselfIsGivenTheSelectionsCategories) {
    const qint32 home = InsertCategory(QStringLiteral("Home"));
    const qint32 work = InsertCategory(QStringLiteral("Work"));
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    SetColumn(a, "CATEGORY", work);
    SetColumn(b, "CATEGORY", home);
    Open();
    Select({a, b});
    // The start value tells a dialog that never appeared from one that was given an empty list.
    QString given = QStringLiteral("not shown");
    QStringList marked;
    auto* poll = new QTimer;
    // The command blocks in the dialog's own event loop, and the timer keeps firing there until
    // the dialog is visible. It is stopped before reject, so that no later tick runs the handler
    // again, and freed with deleteLater because it is still emitting its own signal at that
    // moment.
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* dialog = dynamic_cast<TCategoryDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        given = dialog->FSelectionCategories;
        for (int i = 0; i < dialog->RowCount({}); ++i)
            if (dialog->InSelection(dialog->Row(i, {}))) marked << dialog->RowText(dialog->Row(i, {}));
        dialog->reject();
    });
    poll->start(10);
    Form->EditCategorTBXMIClick();
    // The order of the ids is no part of this test, so both sides are sorted as text before they
    // are compared.
    QStringList ids = given.split(u',');
    ids.sort();
    QStringList expected{QString::number(home), QString::number(work)};
    expected.sort();
    EXPECT_EQ(ids, expected) << given.toStdString();
    marked.sort();
    EXPECT_EQ(marked, (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
    EXPECT_EQ(Value("CATEGORY", a), work) << "a cancelled dialog changes nothing";
}

TEST_F(ToDosAttributesTest, showInScheduleLeavesTasksWithoutDatesUnscheduled) {
    const qint64 dated = InsertToDo(QStringLiteral("dated"));
    const qint64 started = InsertToDo(QStringLiteral("started"));
    const qint64 bare = InsertToDo(QStringLiteral("bare"));
    SetTime(dated, Day(5, 12));
    SetTime(started, Day(5, 11, 9), QStringLiteral("STARTTIME"));
    // Empty times are filled with 1899-12-30, the zero point of the date type, which has to count
    // as no date just as null does. The bare task then holds this value in both columns and must
    // still be left out.
    Exec(QStringLiteral("update TODOS set STARTTIME='1899-12-30 00:00:00' where STARTTIME is null"));
    Exec(QStringLiteral("update TODOS set ENDTIME='1899-12-30 00:00:00' where ENDTIME is null"));
    Open();
    Select({dated, started, bare});
    Form->ShowInSchUpdate();
    // One task without dates does not disable the command for a selection that also holds dated
    // ones; it is passed over when the command runs.
    EXPECT_TRUE(Form->ShowInSchAction->isEnabled());
    Form->ShowInSchExecute();
    EXPECT_EQ(Value("SHOWINSCH", dated), 1);
    EXPECT_EQ(Value("SHOWINSCH", started), 1);
    EXPECT_EQ(Value("SHOWINSCH", bare), 0);
    // A task without dates cannot take the command.
    Select({bare});
    Form->ShowInSchUpdate();
    EXPECT_FALSE(Form->ShowInSchAction->isEnabled());
}

TEST_F(ToDosAttributesTest, publicPrivateAndCustomAccessWithTheUsersDialogAnsweredOkAndCancel) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Open();
    Select({a, b});
    // The second argument decides whether the users dialog is asked. With false the access follows
    // from the first argument alone: private clears the read mask to 0, public sets it to -1,
    // which is all bits.
    Form->StatusMIClick(isPrivate, false);
    EXPECT_EQ(Value("READACCESS", a), 0);
    EXPECT_EQ(Value("READACCESS", b), 0);
    Reload();
    Select({a, b});
    Form->StatusMIClick(isPublic, false);
    EXPECT_EQ(Value("READACCESS", a), -1);
    EXPECT_EQ(Value("WRITEACCESS", b), -1);
    // Cancel: nothing changes, not even the custom mask.
    Reload();
    Select({a, b});
    // The user has to exist before the dialog opens, since the handlers look for the full name in
    // its list of users.
    AddUser("ANN", 4, "Ann Archer");
    bool everybody = false;
    auto handled = vexauitest::Once<TSelUsersDialog>([&](TSelUsersDialog* d) {
        // The state is noted before the click on the other button changes it. The focused task is
        // public at this point, so its mask of -1 shows as all users.
        everybody = d->AllRB->isChecked();
        d->SelectedRB->click();
        for (QListWidgetItem* row : d->AllUsersLB->findItems(QStringLiteral("Ann Archer"), Qt::MatchExactly))
            row->setSelected(true);
        d->SelectBtn->click();
        d->CancelBtn->click();
    });
    Form->StatusMIClick(isPublic, true);
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(everybody) << "the dialog opens on the focused task's read mask";
    // The user was already moved to the chosen side when Cancel was clicked, so the mask still
    // being all bits shows that the dialog's choice is taken over on OK and not before.
    EXPECT_EQ(CustomAccessMask.load(), ~quint64(0));
    EXPECT_EQ(Value("READACCESS", a), -1);
    // OK: the chosen users become the custom mask, and the tasks get it.
    handled = vexauitest::Once<TSelUsersDialog>([](TSelUsersDialog* d) {
        d->SelectedRB->click();
        for (QListWidgetItem* row : d->AllUsersLB->findItems(QStringLiteral("Ann Archer"), Qt::MatchExactly))
            row->setSelected(true);
        d->SelectBtn->click();
        d->OKBtn->click();
    });
    Form->StatusMIClick(isPublic, true);
    EXPECT_TRUE(*handled);
    // The current user's bit is added to the chosen one, so nobody shuts himself out of his own
    // task. With a user bit of 1, for example, 1 | 4 gives 5, and both access columns get that
    // value.
    const qint64 shared = qint64(MainDatabase()->UserMask() | 4);
    EXPECT_EQ(CustomAccessMask.load(), quint64(shared));
    EXPECT_EQ(Value("READACCESS", a), shared);
    EXPECT_EQ(Value("WRITEACCESS", b), shared);
}

TEST_F(ToDosAttributesTest, readOnlyOnASingleUserDatabaseTakesTheWholeSelectionBothWays) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    // A write access of 0 keeps a task out of other commands, such as the category, but not out of
    // this one. Otherwise a read-only task could not be made writable again.
    Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(b));
    Open();
    Select({a, b});
    Form->ReadOnlyUpdate();
    ASSERT_TRUE(Form->ReadOnlyAction->isVisible());
    // The focused task decides the direction for the whole selection. With the writable a in front
    // the action is unchecked and the click sets both to 0, although b already has 0.
    EXPECT_FALSE(Form->ReadOnlyAction->isChecked());
    Form->ReadOnlyMIClick();
    EXPECT_EQ(Value("WRITEACCESS", a), 0);
    EXPECT_EQ(Value("WRITEACCESS", b), 0);
    // Read-only tasks of the selection become writable again.
    Reload();
    Select({b, a});
    Form->ReadOnlyUpdate();
    EXPECT_TRUE(Form->ReadOnlyAction->isChecked());
    Form->ReadOnlyMIClick();
    // The test asks for some write access and leaves open which mask is given back.
    EXPECT_NE(Value("WRITEACCESS", a), 0);
    EXPECT_NE(Value("WRITEACCESS", b), 0);
}

TEST_F(ToDosAttributesTest, aBatchThatFailsHalfwayLeavesEveryRowAsItWas) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    AgeStamps();
    // The second value cannot be bound: the first row's update goes back too.
    EXPECT_ANY_THROW(UpdateToDosPriority(*Program, QStringLiteral("%1,x").arg(a), 2));
    // The function has to end its transaction before the exception leaves it. A transaction still
    // open would keep the first row's update pending.
    EXPECT_FALSE(Program->InTransaction(1));
    EXPECT_EQ(Stamped(), 0);
    EXPECT_NE(Value("PRIORITY", a), 2);
}

TEST_F(ToDosAttributesTest, aPriorityRefusedForOneTaskLeavesTheRowsTheUndoStackAndTheShownTasksAsTheyWere) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 c = InsertToDo(QStringLiteral("c"));
    // The last task refuses the change, after the others were written. Made
    // before the window prepares its statements.
    Exec(QStringLiteral("create exception TODO_TEST_REFUSED 'priority refused'"));
    // The trigger refuses exactly one combination, task c with priority 3. AgeStamps also updates
    // c and must get through, so the condition cannot be on the id alone.
    Exec(QStringLiteral("create trigger TODO_TEST_REFUSE for TODOS before update as begin "
                        "if (new.IDTODO = %1 and new.PRIORITY = 3) then exception TODO_TEST_REFUSED; end")
             .arg(c));
    Open();
    AgeStamps();
    Select({a, b, c});
    // The flag is set before the command because the refusal shows up as an error box during it.
    // Exactly one box is expected, not one for each task.
    ExpectedErrors = true;
    Form->PriorityMIClick(3);
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_FALSE(Program->InTransaction(1));
    EXPECT_EQ(Stamped(), 0);
    // A stack that was never created is as good as an empty one: a command that was rolled back
    // must leave nothing to undo.
    EXPECT_FALSE(TToDosForm::ToDosUndoStack && TToDosForm::ToDosUndoStack->CanUndo());
    for (const qint64 id : {a, b, c}) {
        EXPECT_NE(Value("PRIORITY", id), 3) << id;
        // Here the window's own objects are checked next to the rows. If they had kept priority 3,
        // the window would show a change that the database does not have.
        ASSERT_NE(Task(id), nullptr) << id;
        EXPECT_NE(Task(id)->Priority(), 3) << id;
    }
}

// ---- Completion ------------------------------------------------------------------------------------

TEST_F(ToDosAttributesTest, completionTravelsDownAndClearsCompletedAncestorsOrRecomputesThem) {
    struct Case {
        int Setting;
        // The setting chooses what becomes of a completed parent when one sub-task is opened
        // again. With 0 its completion is cleared to -1; with 1 it is recomputed as the mean of
        // the sub-tasks, (0 + 100) / 2 = 50.
        int ParentAfterReopen;
    } cases[] = {{0, -1}, {1, 50}};
    for (const Case& c : cases) {
        // Both cases run through the same lines, so the trace names the setting in a failure
        // message.
        SCOPED_TRACE(c.Setting);
        Settings::ToDos::CalcParentCompletion = c.Setting;
        const qint64 parent = InsertToDo(QStringLiteral("parent"));
        const qint64 one = InsertToDo(QStringLiteral("one"), parent);
        const qint64 two = InsertToDo(QStringLiteral("two"), parent);
        // Completing the parent has to reach both sub-tasks, which also gives the second step its
        // starting point: everything at 100.
        SetToDosCompletion(*Program, QString::number(parent), 100, 1);
        EXPECT_EQ(Value("COMPLETION", one), 100);
        EXPECT_EQ(Value("COMPLETION", two), 100);
        // One sub-task opened again: its parent is no longer complete.
        SetToDosCompletion(*Program, QString::number(one), 0, 1);
        EXPECT_EQ(Value("COMPLETION", one), 0);
        EXPECT_EQ(Value("COMPLETION", two), 100);
        EXPECT_EQ(Value("COMPLETION", parent), c.ParentAfterReopen);
    }
}

TEST_F(ToDosAttributesTest, completingTheFocusedCompleteTaskTakesTheWholeSelectionBackToZero) {
    const qint64 done = InsertToDo(QStringLiteral("done"), 0, 100, Now);
    const qint64 open = InsertToDo(QStringLiteral("open"), 0, 40);
    Open();
    Select({done, open});
    Form->CompletedUpdate();
    // The action is checked because the focused task is complete, and the click turns that state
    // around for the whole selection. So the open task goes from 40 to 0 instead of being
    // completed.
    EXPECT_TRUE(Form->CompletedAction->isChecked());
    Form->CompletedMIClick();
    EXPECT_EQ(Value("COMPLETION", done), 0);
    EXPECT_EQ(Value("COMPLETION", open), 0);
    // Focused on an open task, the selection is completed.
    Reload();
    Select({open, done});
    Form->CompletedMIClick();
    EXPECT_EQ(Value("COMPLETION", done), 100);
    EXPECT_EQ(Value("COMPLETION", open), 100);
}

TEST_F(ToDosAttributesTest, completingWithTheCleanUpAtZeroDaysTakesTheTaskToTheTrashAtOnce) {
    // At 0 days a task is due for the clean-up as soon as it is completed, and completing it runs
    // the clean-up at once. The untouched task b must stay where it is.
    Settings::ToDos::DeleteCompletedDaysAfter = 0;
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    SetToDosCompletion(*Program, QString::number(a), 100, 0);
    EXPECT_EQ(Value("STATUS", a), 1) << "in the trash";
    EXPECT_EQ(Value("STATUS", b), 0);
    // Opening a task again runs no clean-up.
    Settings::ToDos::DeleteCompletedDaysAfter = -1;
    SetToDosCompletion(*Program, QString::number(b), 100, 0);
    Settings::ToDos::DeleteCompletedDaysAfter = 0;
    SetToDosCompletion(*Program, QString::number(b), 50, 0);
    EXPECT_EQ(Value("STATUS", b), 0);
}

TEST_F(ToDosAttributesTest, anAnsweredInvitationMarksAndMailsTheParticipantsAfterTheChangeIsStored) {
    // The list lives just inside this function, so what the window shows later comes from the
    // stored rows and not from these objects.
    const qint64 id = [&] {
        TToDoList list(*DB);
        TToDo* todo = list.AddNew();
        todo->SetTitle(QStringLiteral("Meeting"));
        todo->SetidList(ListID);
        TParticipant* p = todo->Participants().AddNew();
        p->SetName(QStringLiteral("ann"));
        p->SetEmail(QStringLiteral("ann@example.org"));
        p->SetStatus(tpsAccepted);
        list.Store(false);
        return todo->idItem();
    }();
    QStringList mailed;
    SetMailAccountCheck([](TDB&, bool) { return true; });
    SetICalendarMailer([&](TDB&, const QString& IDs, const QString& Recipients, bool, TParticipantList&, bool) {
        mailed << IDs + u':' + Recipients;
    });
    // With this setting the invitations go out without a question, so no answer has to be
    // prepared.
    Settings::ToDos::DontAskForPartItems = 1;
    Open();
    Select({id});
    Form->PriorityMIClick(-3);
    // The mailer holds a reference to the local list, so it is removed before that list goes away.
    // This comes before the first ASSERT, which would leave the test early and skip it.
    SetMailAccountCheck({});
    SetICalendarMailer({});
    Settings::ToDos::DontAskForPartItems.Reset();
    ASSERT_EQ(mailed.size(), 1);
    EXPECT_EQ(mailed[0], QString::number(id) + QStringLiteral(":ann <ann@example.org>"));
    // The marks were stored over the new priority, not over the window's old copy.
    EXPECT_EQ(Value("PRIORITY", id), -3);
    // A fresh list is loaded from the database, so the sent mark is read from storage and not from
    // the window's objects.
    TToDoList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    ASSERT_EQ(stored.Get(0)->Participants().Count(), 1);
    EXPECT_TRUE(stored.Get(0)->Participants().Get(0)->InviteSent());
}

TEST_F(ToDosAttributesTest, tickingATasksBoxWithInvitationsToSendMailsItsParticipantsAndKeepsTheMarks) {
    const qint64 id = [&] {
        TToDoList list(*DB);
        TToDo* todo = list.AddNew();
        todo->SetTitle(QStringLiteral("Review"));
        todo->SetidList(ListID);
        TParticipant* p = todo->Participants().AddNew();
        p->SetName(QStringLiteral("bob"));
        p->SetEmail(QStringLiteral("bob@example.org"));
        p->SetStatus(tpsNeedsAction);
        list.Store(false);
        return todo->idItem();
    }();
    QStringList mailed;
    SetMailAccountCheck([](TDB&, bool) { return true; });
    SetICalendarMailer([&](TDB&, const QString& IDs, const QString& Recipients, bool, TParticipantList&, bool) {
        mailed << IDs + u':' + Recipients;
    });
    Settings::ToDos::DontAskForPartItems = 1;
    Settings::ToDos::CalcParentCompletion = 0;
    Open();
    const QModelIndex box = Node(id);
    ASSERT_TRUE(box.isValid());
    // A click on the box is played in two steps: the model gets the new check state, then the
    // tree's handler is called, which reads the box and stores the completion.
    Form->ToDosVT->model()->setData(box, int(Qt::Checked), Qt::CheckStateRole);
    Form->ToDosVTChecked(Form->ToDosVT, box);
    SetMailAccountCheck({});
    SetICalendarMailer({});
    Settings::ToDos::DontAskForPartItems.Reset();
    Settings::ToDos::CalcParentCompletion.Reset();
    EXPECT_EQ(mailed, QStringList{QString::number(id) + QStringLiteral(":bob <bob@example.org>")});
    EXPECT_EQ(Value("COMPLETION", id), 100);
    TToDoList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    ASSERT_EQ(stored.Get(0)->Participants().Count(), 1);
    EXPECT_TRUE(stored.Get(0)->Participants().Get(0)->InviteSent());
}

// ---- Handing the selection on -------------------------------------------------------------------------

TEST_F(ToDosAttributesTest, threeTasksBecomeStoredEventsWithEscapedLinkedSubjectsAndOneCountMessage) {
    const qint64 a = InsertToDo(QStringLiteral("Fish & <chips>"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 c = InsertToDo(QStringLiteral("c"));
    struct TMade {
        QString Subject;
        qint64 Source;
        bool Silent;
    };
    std::vector<TMade> made;
    // The hook stands in for the event editor and notes what it is handed. A missing source item
    // is noted as id 0, which matches none of the tasks.
    TToDosForm::CreateTaskFromHook = [&](const QString& Subject, const QString&, TAttachmentList*, TVexaItem* Source,
                                         bool Silent) { made.push_back({Subject, Source ? Source->idItem() : 0, Silent}); };
    const bool calendar = ModuleEnabled[miCalendar];
    // The module switch is global, so its old value is put back right after the command and before
    // an ASSERT can leave the test.
    ModuleEnabled[miCalendar] = true;
    Open();
    Select({b, a, c});
    Answer({IDOK});
    Form->SaveAsAppointmentExecute();
    ModuleEnabled[miCalendar] = calendar;
    ASSERT_EQ(made.size(), 3u);
    for (const TMade& m : made) EXPECT_TRUE(m.Silent);
    // Looked up by the source task, because the order in which the events are made is not part of
    // the test.
    const auto of = [&](qint64 id) {
        for (const TMade& m : made)
            if (m.Source == id) return m.Subject;
        return QString();
    };
    // The title becomes the text of a link to the task. Its angle brackets are escaped so that
    // they are not read as tags, while the single ampersand stays as it is.
    EXPECT_EQ(of(a), QStringLiteral("<a href=\"%1\">Fish & &lt;chips&gt;</a>").arg(Task(a)->GetLink()))
        << of(a).toStdString();
    // The message is put together from the texts set in SetUp, and the count of 3 takes the second
    // form of the singular|plural pair.
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("The items were created.\r\nItems created: 3 to-dos")});
    // One task opens the editor (not silent) and reports nothing.
    made.clear();
    ModuleEnabled[miCalendar] = true;
    Select({b});
    // No answer is prepared, since a single task opens the editor and must not bring up a message.
    Answer({});
    Form->SaveAsAppointmentExecute();
    ModuleEnabled[miCalendar] = calendar;
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made[0].Silent);
    EXPECT_TRUE(Asked().isEmpty());
}

TEST_F(ToDosAttributesTest, savingAsEventsIsHiddenWithoutTheCalendarOrItsEditor) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    Open();
    Select({a});
    const bool calendar = ModuleEnabled[miCalendar];
    ModuleEnabled[miCalendar] = true;
    Form->SaveAsAppointmentUpdate();
    // The command needs both the hook and the calendar module. The three steps have the module
    // without the hook, then both, then the hook without the module, and just the middle one shows
    // the action.
    EXPECT_FALSE(Form->SaveAsAppointmentAction->isVisible()) << "no editor hook";
    TToDosForm::CreateTaskFromHook = [](const QString&, const QString&, TAttachmentList*, TVexaItem*, bool) {};
    Form->SaveAsAppointmentUpdate();
    EXPECT_TRUE(Form->SaveAsAppointmentAction->isVisible());
    ModuleEnabled[miCalendar] = false;
    Form->SaveAsAppointmentUpdate();
    EXPECT_FALSE(Form->SaveAsAppointmentAction->isVisible());
    ModuleEnabled[miCalendar] = calendar;
}

// ---- The pop-up menu and the check boxes --------------------------------------------------------------

TEST_F(ToDosAttributesTest, thePopupMenuOffersGroupCommandsOnlyOverAHeaderAndEditsOnlyForWritableTasks) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 locked = InsertToDo(QStringLiteral("locked"));
    SetTime(a, Day(5, 11));
    Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(locked));
    Settings::ToDos::DateMode = 1;
    Open();
    // Grouping by date puts the dated task under a header row, so the parent of its node is the
    // header that the menu is opened over below.
    Form->FView->SetDateMode(1);
    Reload();
    Select({a});
    // The handler takes a position in the tree and works out from it what lies there, so the
    // centre of the row's rectangle is passed.
    Form->ToDoPMPopup(Form->ToDosVT->visualRect(Node(a)).center());
    EXPECT_FALSE(Form->GrCollapseMI->isVisible());
    EXPECT_TRUE(Form->PriorityMI->menuAction()->isVisible());
    const QModelIndex header = FindNodeByID(Form->ToDosVT, a).parent();
    ASSERT_TRUE(IsGroupHeaderNode(header));
    Form->ToDoPMPopup(Form->ToDosVT->visualRect(header).center());
    EXPECT_TRUE(Form->GrCollapseMI->isVisible());
    // The header under the mouse is remembered for the group commands, which run after the menu
    // has closed.
    EXPECT_TRUE(Form->FSectionDeleteNode.isValid());
    // The menu is set up anew each time it opens. The same three submenus that the writable task
    // could use must now be hidden.
    Select({locked});
    Form->ToDoPMPopup(Form->ToDosVT->visualRect(Node(locked)).center());
    for (QMenu* m : {Form->PriorityMI, Form->CategoryMI, Form->StatusMI})
        EXPECT_FALSE(m->menuAction()->isVisible()) << m->objectName().toStdString();
}

TEST_F(ToDosAttributesTest, aTagRemovedInThePreviewLeavesTheStoredTaskAndARepaintedPreview) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    Exec(QStringLiteral("update TODOS set TAGS='home,work' where IDTODO=%1").arg(a));
    Open();
    Select({a});
    Form->LoadPreview(false);
    // The preview has to show the window's own object of the task. The removal below works on that
    // object, so three places are checked after it: the row, the object and the preview.
    ASSERT_EQ(Form->GetPreviewToDo(), Task(a));
    Form->PreviewTagRemoved(QStringLiteral("home"));
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Tags from ToDos where idToDo=:P0"), a),
              QStringLiteral("work"));
    EXPECT_EQ(Task(a)->TagsRaw(), QStringLiteral("work"));
    EXPECT_FALSE(Form->PreviewIsStale());
}

TEST_F(ToDosAttributesTest, checkBoxesShowMixedOverCompletedSubTasksAndDisabledForReadOnlyTasks) {
    const qint64 half = InsertToDo(QStringLiteral("half"), 0, 50);
    const qint64 doneChild = InsertToDo(QStringLiteral("done child"), half, 100, Now);
    const qint64 done = InsertToDo(QStringLiteral("done"), 0, 100, Now);
    const qint64 openChild = InsertToDo(QStringLiteral("open child"), done, 0);
    const qint64 alone = InsertToDo(QStringLiteral("alone"), 0, 50);
    Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(alone));
    Open();
    Form->ToDosVT->expandAll();
    // An invalid index stands for the root, so the boxes of the whole tree are brought in line
    // with the tasks.
    SyncCheckStates(Form->ToDosVT, QModelIndex());
    const auto state = [&](qint64 id) { return Node(id).data(Qt::CheckStateRole).toInt(); };
    // Half done with a completed sub-task shows as mixed. A complete task stays checked even with
    // an open sub-task, because its own completion of 100 comes first.
    EXPECT_EQ(state(half), Qt::PartiallyChecked);
    EXPECT_EQ(state(doneChild), Qt::Checked);
    EXPECT_EQ(state(done), Qt::Checked);
    EXPECT_EQ(state(openChild), Qt::Unchecked);
    EXPECT_EQ(state(alone), Qt::Unchecked) << "50 % alone is not mixed";
    // Whether a box can be clicked depends on write access and not on completion: both tasks are
    // at 50, and just the read-only one is disabled.
    EXPECT_TRUE(Node(alone).data(CheckDisabledRole).toBool());
    EXPECT_FALSE(Node(half).data(CheckDisabledRole).toBool());
}

TEST_F(ToDosAttributesTest, theSelectedCategoriesAreSortedAndEachNamedOnce) {
    const qint32 home = InsertCategory(QStringLiteral("Home"));
    const qint32 work = InsertCategory(QStringLiteral("Work"));
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 c = InsertToDo(QStringLiteral("c"));
    const qint64 none = InsertToDo(QStringLiteral("none"));
    SetColumn(a, "CATEGORY", work);
    SetColumn(b, "CATEGORY", home);
    SetColumn(c, "CATEGORY", work);
    Open();
    Select({a, b, c, none});
    // Work is carried by two tasks and named once, and the task without a category adds nothing.
    // The expected text is built with min and max, so the test does not depend on which category
    // got the lower id.
    EXPECT_EQ(GetSelectedCategoryIDs(Form->ToDosVT), QStringLiteral("%1,%2").arg(std::min(home, work)).arg(std::max(home, work)));
}

} // namespace
