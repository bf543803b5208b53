// The calendars list over a program database made by the creation script:
// its shape (accounts, calendars, the add row), the calendar made for a
// database without an ordinary one, damaged rows (no name, no colour, an
// account that is gone), visibility per user surviving a restart, rename,
// colour, add, delete with the events going to the trash, reorder, moves
// and copies between accounts, and moving events (a whole series) to
// another calendar with one undo step.
#include "modules/calendar/CalendarsList.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/settings/Modules.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/undo/UndoStack.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Fixture for the calendar list. Each test puts rows into the database by SQL, builds the view and
// tree with Open, acts on the tree through the methods its menus and mouse events use, and then
// compares Shape or a value read back by SQL. Open can be called again at any point: it throws
// both objects away and loads from the same database, which is how the tests play a restart and
// tell a stored change from one held in memory.
class CalendarsListTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // Expected captions and prompts in the tests are compared with these texts, so a changed
        // entry must be changed there too. "My calendars", for instance, is the account heading in
        // nearly every Shape.
        SetLangTexts({{121, QStringLiteral("Calendar")},
                      {3950, QStringLiteral("My calendars")},
                      {3951, QStringLiteral("New calendar")},
                      {3915, QStringLiteral("Birthdays")},
                      {3952, QStringLiteral("Delete this calendar?")},
                      {215, QStringLiteral("Read-only")},
                      {899, QStringLiteral("(none)")},
                      {1437, QStringLiteral("Custom...")}});
        // The flag lives outside the fixture, so it is set here instead of being taken over from
        // whatever ran before.
        HidePrivateInModule[miCalendar] = false;
    }
    void TearDown() override {
        // The tree was built on the view's calendar list, so it has to go before the view, and
        // both before the base class takes the database down.
        Tree.reset();
        View.reset();
        FormsDBTest::TearDown();
    }

    // A calendar row of the account (SQL text for the name and colour, so
    // that NULL can be given), everybody may read it and WriteAccess write it.
    qint32 AddCalendar(const QString& NameSQL, qint32 idAccount = 1, const QString& ColorSQL = QStringLiteral("255"),
                       int ReadOnly = 0, qint64 WriteAccess = -1) {
        // ReadOnly carries more than a yes or no: the tests pass int(ctBirthdays) for the
        // birthdays calendar and -1 for one that may not be written. WriteAccess 0 gives a
        // calendar the user can see but is refused to delete.
        const qint32 id = qint32(NewItemID(itCalendar));
        // NameSQL goes into the statement as it is, so a caller gives the quotes along ('Work') or
        // the bare word null. Name and colour are filled in by one arg call, so a percent sequence
        // in the name cannot take the colour's place.
        Exec(QStringLiteral("insert into CalendarEditView (idCalendar,idAccount,ReadAccess,WriteAccess,LastChanged,"
                            "Name,Color,ReadOnly) values (%1,%2,-1,%3,current_timestamp,%4,%5,%6)")
                 .arg(id)
                 .arg(idAccount)
                 .arg(WriteAccess)
                 .arg(NameSQL, ColorSQL)
                 .arg(ReadOnly));
        return id;
    }
    void AddAccount(qint32 id, const QString& Name) {
        Exec(QStringLiteral("insert into Accounts (idAccount,Name,LastChanged) values (%1,'%2',current_timestamp)")
                 .arg(id)
                 .arg(Name));
    }
    // An event of the calendar (idParent for occurrences of a series).
    qint64 AddEvent(qint32 idCalendar, qint64 idParent = 0, int Repeating = 0, qint64 id = 0) {
        // An id given by the caller lets an event be its own parent, as the master of a series is
        // here; 0 draws a new one. All events lie at 10:00 to 11:00 on 10 March 2026 with Status
        // 0, so one interval finds them all and a changed Status shows.
        if (id == 0) id = NewItemID(itTask);
        Exec(QStringLiteral("insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,Title,StartTime,"
                            "EndTime,Status,Repeating,Created,LastChanged) values (%1,%2,%3,-1,-1,'e','2026-03-10 10:00',"
                            "'2026-03-10 11:00',0,%4,current_timestamp,current_timestamp)")
                 .arg(id)
                 .arg(idParent)
                 .arg(idCalendar)
                 .arg(Repeating));
        return id;
    }

    // The module's view with its calendar list, and the tree over it.
    TCalendarsTree& Open(TDB* On = nullptr) {
        // The old tree goes first, because assigning View destroys the calendar list that tree
        // still refers to.
        Tree.reset();
        View = std::make_unique<TTaskView>(On ? *On : static_cast<TDB&>(*Main));
        Tree = std::make_unique<TCalendarsTree>(On ? *On : static_cast<TDB&>(*Main), View->Calendars());
        Tree->resize(240, 400);
        // Set before the load, so a change reported while loading would be counted as well. The
        // test that expects exactly 1 after one click relies on the load reporting none.
        Tree->Events.CheckedChanged = [this] { ++CheckedChanges; };
        Tree->LoadCalendars();
        return *Tree;
    }
    // Top level: "account:calendar,calendar|account:...|+".
    QString Shape() const {
        // Builds the text from the model's rows, not from the database, so it shows what the user
        // sees. Accounts A with calendars x and y and B with none give "A:x,y|B:|+", and a
        // calendar without a name leaves an empty place between the commas.
        QStringList accounts;
        TNodeTreeModel& m = Tree->Model();
        for (int r = 0; r < m.rowCount(); ++r) {
            const QModelIndex a = m.index(r, 0);
            // Asked before the row is read as an account, since the add row sits at the top level
            // beside the accounts.
            if (TCalendarsTree::IsAddRow(a)) {
                accounts << QStringLiteral("+");
                continue;
            }
            QStringList calendars;
            for (int k = 0; k < m.rowCount(a); ++k) calendars << m.index(k, 0, a).data().toString();
            accounts << a.data().toString() + u':' + calendars.join(u',');
        }
        return accounts.join(u'|');
    }
    QModelIndex Node(qint64 idCalendar) const { return Tree->FindCalendarNode(idCalendar); }
    // Reads the value by SQL, so an expectation sees what reached the database and not what the
    // lists in memory hold.
    qint64 Int(const QString& Sql) { return DB->ReadFieldAsInt64(Sql); }

    std::unique_ptr<TTaskView> View;
    // Declared after View, so that the reverse order of destruction also takes the tree first.
    std::unique_ptr<TCalendarsTree> Tree;
    int CheckedChanges = 0;
};

TEST_F(CalendarsListTest, anEmptyDatabaseGetsOneCalendarAndTheAddRowComesLast) {
    Open();
    EXPECT_EQ(Shape(), QStringLiteral("My calendars:Calendar 1|+"));
    // The calendar made by the load is a stored row, not just a node in the tree; that is why the
    // second load below finds it and adds none.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Calendars")), 1);
    const QModelIndex add = Tree->AddRow();
    ASSERT_TRUE(add.isValid());
    EXPECT_EQ(NodeMark(add), CalendarsAddRowMark);
    EXPECT_EQ(add.data().toString(), QStringLiteral(" +   New calendar"));
    // The add row never takes the focus; the account of no focused node is the first one's.
    Tree->setCurrentIndex(add);
    EXPECT_FALSE(TCalendarsTree::IsAddRow(Tree->currentIndex()));
    EXPECT_EQ(Tree->FocusedAccountID(), 1);
    // A second load makes no second calendar.
    Tree->LoadCalendars();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Calendars")), 1);
}

TEST_F(CalendarsListTest, onlySpecialCalendarsGetANewOrdinaryOneAtTheTop) {
    // A birthdays calendar does not count as an ordinary one, so the load still makes "Calendar
    // 1". Its name is null and the tree shows the language text for it, unlike an ordinary
    // calendar without a name, which shows nothing.
    const qint32 birthdays = AddCalendar(QStringLiteral("null"), 1, QStringLiteral("255"), int(ctBirthdays));
    Open();
    EXPECT_EQ(Shape(), QStringLiteral("My calendars:Calendar 1,Birthdays|+"));
    ASSERT_TRUE(Node(birthdays).isValid());
    // The new calendar stays first after a restart.
    Open();
    EXPECT_EQ(Shape(), QStringLiteral("My calendars:Calendar 1,Birthdays|+"));
    // The birthdays row and the one made by the first Open; the second Open found an ordinary
    // calendar and made no other.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Calendars")), 2);
}

TEST_F(CalendarsListTest, rowsWithoutNameOrColourAndOfAGoneAccountAreShownUnderTheLocalAccount) {
    // The triggers keep accounts valid; one switched off makes the damaged row.
    Exec(QStringLiteral("alter trigger CALENDARS_BI0 inactive"));
    // With the trigger off the statement names idEditor itself, which AddCalendar leaves out.
    // Account 77 does not exist.
    const qint32 orphan = qint32(NewItemID(itCalendar));
    Exec(QStringLiteral("insert into CalendarEditView (idCalendar,idAccount,ReadAccess,WriteAccess,LastChanged,Name,"
                        "Color,ReadOnly,idEditor) values (%1,77,-1,-1,current_timestamp,'Orphan',255,0,1)")
             .arg(orphan));
    // Switched on again before the next insert, so the orphan is the only row that gets past the
    // check.
    Exec(QStringLiteral("alter trigger CALENDARS_BI0 active"));
    const qint32 blank = AddCalendar(QStringLiteral("null"), 1, QStringLiteral("null"));
    Open();
    ASSERT_TRUE(Node(orphan).isValid());
    ASSERT_TRUE(Node(blank).isValid());
    // Both hang under the same node: the blank row belongs to account 1, and the orphan falls back
    // to it although its row says 77.
    EXPECT_EQ(Node(orphan).parent(), Node(blank).parent());
    EXPECT_EQ(TCalendarsTree::NodeAccount(Node(orphan).parent())->idAccount(), 1);
    EXPECT_EQ(Node(blank).data().toString(), QString());
    Tree->setCurrentIndex(Node(orphan));
    EXPECT_EQ(Tree->FocusedAccountID(), 1);
    // Painting every node works on them.
    Tree->show();
    const QImage shot = Tree->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(CalendarsListTest, anUncheckedCalendarHidesItsEventsAndStaysHiddenAfterARestartPerUser) {
    ConnectSecondLogin();
    const qint32 work = AddCalendar(QStringLiteral("'Work'"));
    const qint32 home = AddCalendar(QStringLiteral("'Home'"));
    const qint64 workEvent = AddEvent(work);
    const qint64 homeEvent = AddEvent(home);
    Open();
    // Cleared after Open, so that the value found below can only come from the uncheck and not
    // from the load.
    EventDaysChanged = false;
    // Goes through the model's check state, the way Qt's item views do it when the box is clicked.
    ASSERT_TRUE(Tree->Model().setData(Node(work), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(CheckedChanges, 1);
    EXPECT_TRUE(EventDaysChanged.load());
    EXPECT_EQ(Node(work).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The module's events: the hidden calendar's are dropped.
    View->Tasks().LoadTimeInterval(TDateTime::EncodeDate(2026, 3, 10), TDateTime::EncodeDate(2026, 3, 11),
                                   ItemTypeSetOf(itTask));
    // Loading an interval does not look at the check boxes, so both events arrive. DeleteCalendars
    // does the filtering as a second step: despite its name it takes events out of the task list,
    // and the calendars themselves are still in the tree after the next Open.
    ASSERT_EQ(View->Tasks().Count(), 2);
    View->DeleteCalendars();
    ASSERT_EQ(View->Tasks().Count(), 1);
    EXPECT_EQ(View->Tasks().Get(0)->idItem(), homeEvent);
    // A restart: still hidden.
    Open();
    EXPECT_EQ(Node(work).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(Node(home).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Another user keeps his own choice.
    TCalendarList other(*User);
    // This list is loaded through the second user's connection, where the same calendar must still
    // be selected. The choice is therefore kept per user and not in the calendar's own row.
    other.LoadAll();
    ASSERT_GE(other.IndexOfCalendar(qint64(work)), 0);
    EXPECT_TRUE(other.Get(other.IndexOfCalendar(qint64(work)))->Selected());
    // Checked again: shown again.
    Tree->Model().setData(Node(work), Qt::Checked, Qt::CheckStateRole);
    Open();
    EXPECT_EQ(Node(work).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    Q_UNUSED(workEvent);
}

TEST_F(CalendarsListTest, renameStoresTheNameAndABlankNameKeepsTheOldOne) {
    const qint32 work = AddCalendar(QStringLiteral("'Work'"));
    AddAccount(2, QStringLiteral("Sync"));
    AddCalendar(QStringLiteral("'Remote'"), 2);
    Open();
    // The cases run one after the other on the same calendar, so their order matters: both blank
    // names come while "Work" is still stored. The last one shows that blanks around a name are
    // cut off before it is stored.
    struct TCase {
        const char* Text;
        const char* Stored;
    } cases[] = {{"", "Work"}, {"   ", "Work"}, {"  Office ", "Office"}};
    for (const TCase& c : cases) {
        Tree->CalendarsVTNewText(Node(work), QString::fromUtf8(c.Text));
        EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from Calendars where idCalendar=%1").arg(work)),
                  QString::fromUtf8(c.Stored))
            << c.Text;
    }
    // Accounts other than the local one are renamed too; the local one is not editable.
    const QModelIndex local = Node(work).parent();
    EXPECT_FALSE(Tree->Model().flags(local) & Qt::ItemIsEditable);
    QModelIndex sync;
    // NodeAccount is tested for null before its id is read, because the loop also passes the add
    // row, which has no account.
    for (int r = 0; r < Tree->Model().rowCount(); ++r)
        if (TAccount* a = TCalendarsTree::NodeAccount(Tree->Model().index(r, 0)); a && a->idAccount() == 2)
            sync = Tree->Model().index(r, 0);
    ASSERT_TRUE(sync.isValid());
    EXPECT_TRUE(Tree->Model().flags(sync) & Qt::ItemIsEditable);
    Tree->CalendarsVTNewText(sync, QStringLiteral("Phone"));
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from Accounts where idAccount=2")), QStringLiteral("Phone"));
}

TEST_F(CalendarsListTest, theColourMenuTakesAPaletteEntryOrTheDialogsColour) {
    const qint32 work = AddCalendar(QStringLiteral("'Work'"));
    Open();
    // The menu has 18 entries: the 17 palette colours in order, then the one that opens the colour
    // dialog. So entry 2 is the third palette colour, entry 16 is the last one, clNone, and entry
    // 17 asks ChooseColor.
    ASSERT_EQ(CalendarColorPalette().size(), 17);
    EXPECT_EQ(CalendarColorPalette().first(), TColor(0xE6C09A));
    EXPECT_EQ(CalendarColorPalette().last(), clNone);
    Tree->setCurrentIndex(Node(work));
    // Fills the submenu, so it has to run before the actions are fetched; the clicks below then
    // reuse those entries.
    Tree->CalColorMIPopup();
    const QList<QAction*> entries = Tree->CalColorMI->actions();
    ASSERT_EQ(entries.size(), 18);
    Tree->CalColorMIClick(entries.at(2));
    EXPECT_EQ(Int(QStringLiteral("select Color from Calendars where idCalendar=%1").arg(work)), 0xA0D28A);
    Tree->CalColorMIClick(entries.at(16));
    EXPECT_EQ(Int(QStringLiteral("select Color from Calendars where idCalendar=%1").arg(work)), qint64(clNone));
    TColor offered = 0;
    // Color works both ways: on entry it holds the colour to start from, on return the one chosen.
    Tree->Events.ChooseColor = [&](TColor& Color) {
        offered = Color;
        Color = 0x123456;
        return true;
    };
    Tree->CalColorMIClick(entries.at(17));
    // The calendar has clNone at this moment, which the dialog gets as clWindow instead.
    EXPECT_EQ(offered, clWindow);
    EXPECT_EQ(Int(QStringLiteral("select Color from Calendars where idCalendar=%1").arg(work)), 0x123456);
    // A cancelled dialog returns false and the stored colour stays 0x123456.
    Tree->Events.ChooseColor = [](TColor&) { return false; };
    Tree->CalColorMIClick(entries.at(17));
    EXPECT_EQ(Int(QStringLiteral("select Color from Calendars where idCalendar=%1").arg(work)), 0x123456);
}

TEST_F(CalendarsListTest, addOpensThePropertiesOfANewCalendarOfTheFocusedAccount) {
    AddAccount(2, QStringLiteral("Sync"));
    const qint32 remote = AddCalendar(QStringLiteral("'Remote'"), 2);
    AddCalendar(QStringLiteral("'Work'"));
    Open();
    // Focus on a calendar of account 2 makes that the account of the new one; the final count for
    // idAccount=2 depends on it.
    Tree->setCurrentIndex(Node(remote));
    const qsizetype before = View->Calendars().Count();
    TVexaItem* offered = nullptr;
    Tree->Events.EditProperties = [&](TVexaItem& Calendar) {
        offered = &Calendar;
        return false;
    };
    Tree->CalAddMIClick();
    // The pointer only proves that a calendar was offered. It is not followed here, because after
    // the cancel the calendar is out of the list again.
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(View->Calendars().Count(), before);
    // The handler stores the calendar before it returns true. The count of 2 is then Remote plus
    // this one, which also shows that the cancelled attempt left no row behind.
    Tree->Events.EditProperties = [&](TVexaItem& Calendar) {
        Calendar.Store(false);
        return true;
    };
    Tree->CalAddMIClick();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Calendars where idAccount=2")), 2);
}

TEST_F(CalendarsListTest, aDoubleClickRightAfterCollapsingAnAccountOpensNothing) {
    const qint32 work = AddCalendar(QStringLiteral("'Work'"));
    Open();
    int opened = 0;
    Tree->Events.EditProperties = [&](TVexaItem&) {
        ++opened;
        return false;
    };
    // Expanding during the load does not count.
    Tree->CalendarsVTDblClick(Node(work));
    EXPECT_EQ(opened, 1);
    const QModelIndex account = Node(work).parent();
    ASSERT_TRUE(Tree->isExpanded(account));
    // The collapse makes the difference: the same double click on the same node opened the
    // properties just before, but now the count stays at 1.
    Tree->collapse(account);
    Tree->CalendarsVTDblClick(Node(work));
    EXPECT_EQ(opened, 1);
    // The collapsed account stays collapsed for this user.
    Open();
    EXPECT_FALSE(Tree->isExpanded(Node(work).parent()));
    // Open built a new tree whose Events are empty, so the handler has to be set again.
    Tree->Events.EditProperties = [&](TVexaItem&) {
        ++opened;
        return false;
    };
    // A double click on no node adds a calendar (here: offered and cancelled).
    Tree->CalendarsVTDblClick(QModelIndex());
    EXPECT_EQ(opened, 2);
}

TEST_F(CalendarsListTest, deleteAsksAndSendsTheCalendarsEventsToTheTrash) {
    const qint32 work = AddCalendar(QStringLiteral("'Work'"));
    const qint32 home = AddCalendar(QStringLiteral("'Home'"));
    const qint32 frozen = AddCalendar(QStringLiteral("'Frozen'"), 1, QStringLiteral("255"), 0, 0);
    const qint64 event = AddEvent(work);
    Open();
    // Answers the prompts from here on and keeps a record of them, so the test can check which
    // texts were shown.
    TPromptAnswerer answers;
    Tree->setCurrentIndex(Node(frozen));
    // The command stays enabled for a calendar without write access; the refusal comes at the
    // click, as a single "Read-only" message with no question about deleting before it.
    ASSERT_TRUE(Tree->CalDeleteUpdate());
    Tree->CalDeleteMIClick();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("Read-only"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Calendars where idCalendar=%1").arg(frozen)), 1);

    Tree->setCurrentIndex(Node(work));
    // First No, which must leave the row alone, then Yes on the same focused calendar.
    answers.AnswerButton(IDNO);
    Tree->CalDeleteMIClick();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Calendars where idCalendar=%1").arg(work)), 1);
    answers.AnswerButton(IDYES);
    Tree->CalDeleteMIClick();
    EXPECT_EQ(answers.Calls().last().Text, QStringLiteral("Delete this calendar?"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Calendars where idCalendar=%1").arg(work)), 0);
    EXPECT_FALSE(Node(work).isValid());
    // The event's row is still there with Status changed from 0 to 1, which is the trash; a
    // deleted row would not give 1.
    EXPECT_EQ(Int(QStringLiteral("select Status from Tasks where idTask=%1").arg(event)), 1);
    // The last ordinary calendar that is left cannot be deleted.
    Exec(QStringLiteral("delete from Calendars where idCalendar=%1").arg(frozen));
    Open();
    Tree->setCurrentIndex(Node(home));
    EXPECT_FALSE(Tree->CalDeleteUpdate());
}

TEST_F(CalendarsListTest, moveUpAndDownReorderCalendarsAndAccountsForTheNextStart) {
    const qint32 a = AddCalendar(QStringLiteral("'A'"));
    AddCalendar(QStringLiteral("'B'"));
    const qint32 c = AddCalendar(QStringLiteral("'C'"));
    AddAccount(2, QStringLiteral("Sync"));
    AddCalendar(QStringLiteral("'R'"), 2);
    Open();
    ASSERT_EQ(Shape(), QStringLiteral("My calendars:A,B,C|Sync:R|+"));
    Tree->setCurrentIndex(Node(c));
    // The argument gives the direction: -1936 is up and -1937 is down. C is last, so down is
    // refused; moving it up gives A,C,B. A is then first, so up is refused, and moving it down
    // gives C,A,B.
    EXPECT_FALSE(Tree->CalMoveUpDownUpdate(-1937));
    Tree->CalMoveUpDownExecute(-1936);
    Tree->setCurrentIndex(Node(a));
    EXPECT_FALSE(Tree->CalMoveUpDownUpdate(-1936));
    Tree->CalMoveUpDownExecute(-1937);
    EXPECT_EQ(Shape(), QStringLiteral("My calendars:C,A,B|Sync:R|+"));
    // The last account cannot go below the add row.
    QModelIndex sync = Tree->Model().index(1, 0);
    // With an account focused the same commands move the whole account together with its
    // calendars.
    Tree->setCurrentIndex(sync);
    EXPECT_FALSE(Tree->CalMoveUpDownUpdate(-1937));
    Tree->CalMoveUpDownExecute(-1936);
    EXPECT_EQ(Shape(), QStringLiteral("Sync:R|My calendars:C,A,B|+"));
    // The order must come back from the database, for accounts and calendars alike.
    Open();
    EXPECT_EQ(Shape(), QStringLiteral("Sync:R|My calendars:C,A,B|+"));
}

TEST_F(CalendarsListTest, draggingMovesOrWithCtrlCopiesACalendarIntoAnotherAccount) {
    // A colour other than the default 255, so that the copy below can be seen to have taken it
    // over.
    const qint32 work = AddCalendar(QStringLiteral("'Work'"), 1, QStringLiteral("4321"));
    const qint32 home = AddCalendar(QStringLiteral("'Home'"));
    const qint32 birthdays = AddCalendar(QStringLiteral("null"), 1, QStringLiteral("255"), int(ctBirthdays));
    AddAccount(2, QStringLiteral("Sync"));
    const qint32 remote = AddCalendar(QStringLiteral("'Remote'"), 2);
    AddEvent(work);
    Open();
    // Looks the account's row up at each call, because an index kept from before a drop may no
    // longer point to the right row.
    const auto syncNode = [this] {
        for (int r = 0; r < Tree->Model().rowCount(); ++r)
            if (TAccount* a = TCalendarsTree::NodeAccount(Tree->Model().index(r, 0)); a && a->idAccount() == 2)
                return Tree->Model().index(r, 0);
        return QModelIndex();
    };
    // What may be dropped where.
    EXPECT_FALSE(Tree->CanDropNode(Node(work), Tree->AddRow(), 1));
    EXPECT_FALSE(Tree->CanDropNode(Node(work), QModelIndex(), 2));
    EXPECT_TRUE(Tree->CanDropNode(Node(work), syncNode(), 2));
    EXPECT_FALSE(Tree->CanDropNode(Node(work), syncNode(), 1));
    EXPECT_TRUE(Tree->CanDropNode(Node(work), Node(remote), 3));
    EXPECT_FALSE(Tree->CanDropNode(Node(work), Node(remote), 2));
    EXPECT_FALSE(Tree->CanDropNode(Node(birthdays), syncNode(), 2));
    EXPECT_FALSE(Tree->CanDropNode(Node(birthdays), Node(remote), 1));
    EXPECT_TRUE(Tree->CanDropNode(Node(birthdays), Node(work), 1));
    EXPECT_TRUE(Tree->CanDropNode(Node(work).parent(), syncNode(), 3));
    EXPECT_FALSE(Tree->CanDropNode(Node(work).parent(), Node(remote), 1));

    // With Ctrl: a copy in the target account, the original where it was, no events copied.
    Tree->DropNode(Node(work), syncNode(), 2, true);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Calendars where idAccount=2 and Name='Work' and Color=4321")), 1);
    EXPECT_EQ(Int(QStringLiteral("select idAccount from Calendars where idCalendar=%1").arg(work)), 1);
    // The name is enough to find the copy, since no other calendar of account 2 is called Work.
    const qint64 copy =
        Int(QStringLiteral("select idCalendar from Calendars where idAccount=2 and Name='Work'"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where Calendar=%1").arg(copy)), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where Calendar=%1").arg(work)), 1);
    // The focus follows the copy and does not stay on the calendar that was dragged.
    EXPECT_EQ(TCalendarsTree::NodeCalendar(Tree->currentIndex())->idItem(), copy);
    // Without: moved above the remote calendar.
    Tree->DropNode(Node(home), Node(remote), 1, false);
    EXPECT_EQ(Int(QStringLiteral("select idAccount from Calendars where idCalendar=%1").arg(home)), 2);
    // The copy was dropped on the account and stands last, while Home was dropped above Remote and
    // comes first.
    EXPECT_EQ(Shape(), QStringLiteral("My calendars:Work,Birthdays|Sync:Home,Remote,Work|+"));
    Open();
    EXPECT_EQ(Shape(), QStringLiteral("My calendars:Work,Birthdays|Sync:Home,Remote,Work|+"));
}

TEST_F(CalendarsListTest, theToDosCalendarShowsOnlyWhileAToDoIsScheduledAndCannotBeChanged) {
    AddCalendar(QStringLiteral("'Work'"));
    Open();
    EXPECT_EQ(Shape(), QStringLiteral("My calendars:Work|+"));
    const qint64 list = NewItemID(itToDoList);
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList,idAccount,ReadAccess,WriteAccess,Name) values "
                        "(%1,1,-1,-1,'Home')")
             .arg(list));
    // ShowInSch 1 together with a start and an end time is what makes this to-do a scheduled one.
    Exec(QStringLiteral("insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Title,StartTime,EndTime,Status,"
                        "ShowInSch,Created,LastChanged) values (%1,0,%2,-1,-1,'t','2026-03-10 10:00','2026-03-10 11:00',0,1,"
                        "current_timestamp,current_timestamp)")
             .arg(NewItemID(itToDo))
             .arg(list));
    Tree->LoadCalendars();
    // The calendar has no id known to the test, so it is found by its kind, which the ReadOnly
    // column holds.
    const qint64 toDos = Int(QStringLiteral("select idCalendar from Calendars where ReadOnly=%1").arg(int(ctToDos)));
    ASSERT_TRUE(Node(toDos).isValid());
    Tree->setCurrentIndex(Node(toDos));
    // The popup handler sets the enabled state of the entries from the focused node, so the focus
    // has to be set first.
    Tree->CalendarsPMPopup();
    EXPECT_FALSE(Tree->CalEditMI->isEnabled());
    EXPECT_FALSE(Tree->CalRenameMI->isEnabled());
    EXPECT_FALSE(Tree->CalDeleteMI->isEnabled());
}

TEST_F(CalendarsListTest, movingOneOccurrenceMovesTheWholeSeriesAndOneUndoBringsItBack) {
    const qint32 from = AddCalendar(QStringLiteral("'From'"));
    const qint32 to = AddCalendar(QStringLiteral("'To'"));
    // The series has three rows sharing idParent: the master, which is its own parent, an
    // occurrence, and one with Repeating 2. The single event has idParent 0 and must stay behind.
    const qint64 master = NewItemID(itTask);
    AddEvent(from, master, 1, master);
    const qint64 second = AddEvent(from, master, 1);
    const qint64 changed = AddEvent(from, master, 2);
    const qint64 single = AddEvent(from);
    TTaskList events(*Main);
    // Just one occurrence is loaded, so the move has to fetch the other rows of the series itself.
    events.Load(QString::number(second));
    ASSERT_EQ(events.Count(), 1);
    TUndoStack undo(*Main);
    // An empty id list moves nothing and must not leave an undo step that would do nothing either.
    MoveEventsToCalendar(QString(), events, to, &undo);
    EXPECT_FALSE(undo.CanUndo());
    MoveEventsToCalendar(QString::number(second), events, to, &undo);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where Calendar=%1").arg(to)), 3);
    EXPECT_EQ(Int(QStringLiteral("select Calendar from Tasks where idTask=%1").arg(changed)), to);
    EXPECT_EQ(Int(QStringLiteral("select Calendar from Tasks where idTask=%1").arg(single)), from);
    // The rows loaded for the move left the list again.
    EXPECT_EQ(events.Count(), 1);
    ASSERT_TRUE(undo.CanUndo());
    // One call takes back all three rows; with the single event that makes 4 in the old calendar.
    undo.Undo();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where Calendar=%1").arg(to)), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where Calendar=%1").arg(from)), 4);
}

TEST_F(CalendarsListTest, theCalendarSubmenuListsWritableCalendarsAndMovesTheSelection) {
    const qint32 work = AddCalendar(QStringLiteral("'Work'"));
    const qint32 home = AddCalendar(QStringLiteral("'Home'"));
    // ReadOnly -1 is what keeps this calendar out of the menu.
    AddCalendar(QStringLiteral("'Locked'"), 1, QStringLiteral("255"), -1);
    const qint64 event = AddEvent(work);
    QMenu menu;
    // The handler given to the entries does nothing, because the test calls CalendarMIClick itself
    // further down.
    CalendarMIPopup(&menu, *Main, work, true, [](QAction*) {});
    QStringList captions;
    QAction* homeEntry = nullptr;
    for (QAction* a : menu.actions()) {
        captions << a->text();
        // Each calendar's entry carries the calendar's id in its Tag, which is how the click knows
        // where to move the events.
        if (MenuItemData(a).Tag == home) homeEntry = a;
    }
    // The heading first; the locked calendar is left out.
    ASSERT_EQ(captions.size(), 3);
    EXPECT_EQ(captions.first(), QStringLiteral("My calendars"));
    EXPECT_TRUE(captions.contains(QStringLiteral("   Work")));
    EXPECT_TRUE(captions.contains(QStringLiteral("   Home")));
    ASSERT_NE(homeEntry, nullptr);
    TTaskList events(*Main);
    events.Load(QString::number(event));
    // The undo stack may be null; the move is stored all the same.
    CalendarMIClick(homeEntry, QString::number(event), events, nullptr);
    EXPECT_EQ(Int(QStringLiteral("select Calendar from Tasks where idTask=%1").arg(event)), home);
}

} // namespace
