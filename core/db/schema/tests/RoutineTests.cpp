// The procedures, cascades and change events of the program database on a
// real embedded database, run by an ordinary login that holds exactly the
// rights of the grant list: what a deletion takes along, which events other
// connections receive, what each procedure answers, and the connection rows.
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBEvents.h"
#include "core/db/schema/Schema.h"
#include "core/db/schema/tests/ContainerFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vexatest::ProcessFor;
using vexatest::ProcessUntil;

// Adds an event watcher to the schema fixture. Watch opens a separate connection and registers the
// event names, the alert handler collects what arrives in Received, and Delivered empties that set
// after each piece of work. Tests that never call Watch leave both pointers null, which the resets
// in TearDown tolerate.
class RoutineTest : public vexatest::ContainerSchemaTest {
protected:
    // The order matters: the event component is bound to the Watcher connection, so it goes first,
    // then the connection, then the base fixture. Resetting Events here also ends it while
    // Received still exists; plain member destruction runs in reverse order and would destroy
    // Received before the component whose handler writes to it.
    void TearDown() override {
        Events.reset();
        Watcher.reset();
        ContainerSchemaTest::TearDown();
    }

    // Splits at every bar without looking at SQL quoting. A statement containing the SQL operator
    // || or a bar inside a literal would be cut apart, so such statements go through Exec or Rows
    // directly. Empty parts are kept, so a trailing bar would hand an empty statement to Exec.
    static void ExecAll(TDB& db, const QString& statements) {
        for (const QString& sql : statements.split(u'|'))
            Exec(db, sql);
    }
    // Inserts a top-level one-hour event whose title is built from its id. Additional columns go
    // in through more and their values through values; both are pasted into the statement as they
    // are, so each must start with a comma and they must match in number. For example ", IDFIELD"
    // with ", 60" sets IDFIELD to 60.
    static void Task(TDB& db, qint64 id, qint64 readAccess, qint64 writeAccess, qint64 calendar = Calendar,
                     const QString& more = {}, const QString& values = {}) {
        // The first arg call replaces both places of %1, so id 203 also gives the title 't203'.
        // The last call fills %5 and %6 in one pass, so text inserted for the one is not searched
        // for the other.
        Exec(db, QStringLiteral(
                     "insert into TASKEDITVIEW (IDTASK, IDPARENT, READACCESS, WRITEACCESS, STATUS, TITLE, "
                     "STARTTIME, ENDTIME, CALENDAR%5) values (%1, 0, %2, %3, 0, 't%1', "
                     "'2026-01-05 10:00', '2026-01-05 11:00', %4%6)")
                     .arg(id)
                     .arg(readAccess)
                     .arg(writeAccess)
                     .arg(calendar)
                     .arg(more, values));
    }

    // An event alert component on a connection of its own, recording every
    // name it receives; registered and known to deliver before it returns.
    void Watch() {
        // The watcher has a connection apart from DB and User, so what it receives has really
        // travelled from the connection that did the work to another one.
        Watcher = Connect(QStringLiteral("SYSDBA"));
        Events = std::make_unique<TIBEvents>();
        // Only names registered here can be noticed. An event name added to the schema must be
        // added here too, otherwise a case expecting it times out and a case posting it by mistake
        // still passes.
        Events->SetEvents({"ACCOUNT",          "ATTACHMENT",   "CALENDAR",       "CATEGORY",  "CONTACT",
                           "CONTACTDATEFIELD", "CONTACTFIELD", "GROUP",          "NOTE",      "NOTETAB",
                           "NOTETREE",         "PASSENTRY",    "PASSENTRYFIELD", "PASSGROUP", "REMINDER",
                           "TAGCOLORS",        "TASK",         "TASKFIELD",      "TODO",      "TODOLIST"});
        Events->SetDatabase(Watcher->DB());
        // Received is a set, so several posts of one name collapse into one entry. The tests
        // therefore check which names arrive, not how often.
        Events->OnEventAlert = [this](TObject*, const QString& name, qint32, bool&) { Received << name; };
        Events->SetRegistered(true);
        // The first posts may come before the waits are queued: post until one arrives.
        bool primed = false;
        // Up to 20 tries of at most 1.5 seconds each, so a watcher that receives nothing gives up
        // after about 30 seconds. Each try inserts a different tag.
        for (int i = 0; i < 20 && !primed; ++i) {
            Exec(QStringLiteral("insert into TAGCOLORS (TAG, COLOR) values ('prime%1', 1)").arg(i));
            primed = ProcessUntil([this] { return Received.contains(QStringLiteral("TAGCOLORS")); }, 1500);
        }
        // A fatal assertion in a helper leaves only the helper, not the test that called it.
        // Callers have to check HasFailure afterwards.
        ASSERT_TRUE(primed) << "no event arrived";
        // The condition is never true, so this simply processes events for 300 ms. It lets alerts
        // from earlier priming inserts come in before the set is cleared; otherwise a late one
        // could be taken for the first marker.
        ProcessUntil([] { return false; }, 300);
        Received.clear();
    }
    // The names delivered for the work done since the last call: first the
    // expected ones (each group of names has a waiting thread of its own, so
    // they may come in any order), then a marker posted after the work, and
    // whatever arrived until the marker did.
    QSet<QString> Delivered(const QSet<QString>& expected = {}) {
        // True once all expected names are in the set, and at once when none are expected. The
        // result is not checked here: after a timeout the missing name shows up in the caller's
        // comparison, which says more than a failed wait.
        ProcessUntil([&] { return Received.contains(expected); }, 30000);
        // Marks keeps counting through the whole test, so the markers are 'mark1', 'mark2' and so
        // on and no tag is inserted twice.
        const QString tag = QStringLiteral("mark%1").arg(++Marks);
        Exec(QStringLiteral("insert into TAGCOLORS (TAG, COLOR) values ('%1', 1)").arg(tag));
        // Drops a TAGCOLORS recorded earlier, so that the wait below ends on one that comes in
        // after this point.
        Received.remove(QStringLiteral("TAGCOLORS"));
        EXPECT_TRUE(ProcessUntil([this] { return Received.contains(QStringLiteral("TAGCOLORS")); }, 30000));
        // An unexpected name may be delivered by another waiting thread slightly later than the
        // marker. This pause gives it time to be seen and to fail the comparison.
        ProcessUntil([] { return false; }, 300);
        QSet<QString> names = Received;
        // The marker's own name is taken out of the answer, so this function cannot show whether
        // the work under test posted TAGCOLORS itself.
        names.remove(QStringLiteral("TAGCOLORS"));
        // Starts the next call from an empty set; without this the names of one case would count
        // for the following one.
        Received.clear();
        return names;
    }

    // Must stay connected for as long as Events is registered on it.
    std::unique_ptr<TDB> Watcher;
    std::unique_ptr<TIBEvents> Events;
    // Names received since the last clear, filled by the alert handler while ProcessUntil runs.
    QSet<QString> Received;
    int Marks = 0;
};

// --- Change events --------------------------------------------------------

TEST_F(RoutineTest, eachChangePostsItsEventsAfterCommitOnly) {
    // Runs the cases one after the other on one database and compares the set of names after each.
    // The second part shows that rolled back and refused work posts nothing.
    Watch();
    // Stops here when Watch failed; otherwise each case would wait out its full timeouts.
    ASSERT_FALSE(HasFailure());
    struct TCase {
        const char* What;
        bool Owner;           // run by the owner instead of ANNA
        const char* Sql;      // statements separated by "|"
        QStringList Expected; // the names the watcher receives
    };
    // The order of the cases matters because later ones use rows of earlier ones: contact 100 is
    // inserted, changed and deleted, reminder 301 is snoozed after it was created with event 300,
    // and attachment 800 hangs on that event. To-do 201 stays for the rollback check below.
    const TCase cases[] = {
        {"new contact",
         false,
         "insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT) values "
         "(100, 1, -1, -1, 's')",
         {"CONTACT"}},
        {"changed contact",
         false,
         "update CONTACTEDITVIEW set SUBJECT = 'x' where IDCONTACT = 100",
         {"CONTACT"}},
        {"unwatched column", false, "update CONTACTEDITVIEW set PATH = 'p' where IDCONTACT = 100", {}},
        {"deleted contact", false, "delete from CONTACTEDITVIEW where IDCONTACT = 100", {"CONTACT"}},
        {"to-do shown in the calendar",
         false,
         "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST, SHOWINSCH) "
         "values "
         "(200, 0, -1, -1, 0, 12, 1)",
         {"TODO", "TASK"}},
        {"its change", false, "update TODOEDITVIEW set TITLE = 'x' where IDTODO = 200", {"TODO", "TASK"}},
        {"its deletion", false, "delete from TODOEDITVIEW where IDTODO = 200", {"TODO", "TASK"}},
        {"plain to-do",
         false,
         "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST, SHOWINSCH) "
         "values "
         "(201, 0, -1, -1, 0, 12, 0)",
         {"TODO"}},
        {"event and its reminder",
         false,
         "insert into TASKEDITVIEW (IDTASK, IDPARENT, READACCESS, WRITEACCESS, STATUS, CALENDAR) values "
         "(300, 0, -1, -1, 0, 11)|insert into REMINDEREDITVIEW (IDREMINDER, IDTASK, SHOWTIME) values "
         "(301, 300, '2026-02-01 10:00')",
         {"TASK", "REMINDER"}},
        {"snooze",
         false,
         "insert into REMINDERUSERDATAVIEW (IDREMINDER, STATUS) values (301, 0)",
         {"REMINDER"}},
        {"note and tab",
         false,
         "insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDNOTETREE) values "
         "(400, 0, -1, -1, 0, 13)|insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, "
         "STATUS, NAME) values (401, 400, -1, -1, 0, 'tab')",
         {"NOTE", "NOTETAB"}},
        {"group, password group and entry",
         false,
         "insert into GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS) values "
         "(500, 0, 1, -1, -1, 0)|insert into PASSGROUPEDITVIEW (IDPASSGROUP, IDPARENT, READACCESS, "
         "WRITEACCESS, "
         "STATUS) values (501, 0, -1, -1, 0)|insert into PASSENTRYEDITVIEW (IDPASSENTRY, READACCESS, "
         "WRITEACCESS, "
         "STATUS) values (502, -1, -1, 0)",
         {"GROUP", "PASSGROUP", "PASSENTRY"}},
        {"containers",
         false,
         "insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) values "
         "(600, 1, -1, -1, 'c')|insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, "
         "WRITEACCESS, "
         "NAME) values (601, 1, -1, -1, 'l')|insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, "
         "READACCESS, "
         "WRITEACCESS, NAME) values (602, 1, -1, -1, 't')",
         {"CALENDAR", "TODOLIST", "NOTETREE"}},
        {"account", false, "insert into ACCOUNTS (IDACCOUNT, NAME) values (700, 'a')", {"ACCOUNT"}},
        {"attachment",
         false,
         "insert into ATTACHMENTEDITVIEW (IDATTACHMENT, IDPARENT, FILENAME) values (800, 300, 'f')",
         {"ATTACHMENT"}},
        {"category", true, "update CATEGORIES set NAME = 'n' where IDCATEGORY = 1", {"CATEGORY"}},
        {"contact field changed",
         false,
         "update CONTACTFIELDS set LASTCHANGED = current_timestamp where IDFIELD = 1",
         {"CONTACTFIELD"}},
        {"contact field type",
         false,
         "update CONTACTFIELDS set FIELDTYPE = 1 where IDFIELD = 1",
         {"CONTACTDATEFIELD"}},
        {"date field shown at the bottom deleted",
         false,
         "delete from CONTACTFIELDS where IDFIELD = 60",
         {"CONTACTFIELD", "CONTACTDATEFIELD"}},
        {"event field",
         false,
         "insert into TASKFIELDS (IDFIELD, ITEMTYPE, NAME) values (900, 3, 'f')",
         {"TASKFIELD"}},
        {"password field",
         false,
         "update PASSENTRYFIELDS set LASTCHANGED = current_timestamp where IDFIELD = 801",
         {"PASSENTRYFIELD"}},
        {"no row changed", false, "update CONTACTFIELDS set LASTCHANGED = null where IDFIELD = -5", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A case with several statements expects the union of the names posted by all of them,
        // because Delivered is called once after the last statement.
        ExecAll(c.Owner ? *DB : *User, QLatin1String(c.Sql));
        const QSet<QString> expected(c.Expected.begin(), c.Expected.end());
        // Comparing whole sets catches names that are missing as well as names that should not
        // have been posted, such as TASK for a to-do with SHOWINSCH 0.
        EXPECT_EQ(Delivered(expected), expected);
    }

    // Nothing from a transaction rolled back or a statement refused.
    User->StartTransaction(1);
    User->ExecWriteSQL(
        1,
        QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, "
                       "SUBJECT) values (101, 1, -1, -1, 's')"),
        true);
    User->ExecWriteSQL(1, QStringLiteral("update TODOEDITVIEW set TITLE = 'y' where IDTODO = 201"), true);
    User->RollbackTransaction(1);
    // With nothing to expect, the first wait in Delivered ends at once, and the marker alone
    // decides how long stray names are waited for.
    EXPECT_EQ(Delivered(), QSet<QString>());
    // This contact has WRITEACCESS 1 instead of -1, which is what makes ANNA's update below fail.
    Exec("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT) values "
         "(102, 1, -1, 1, 's')");
    // Takes up the CONTACT event of the insert. Left in place, it would be mistaken for an event
    // of the refused update.
    EXPECT_EQ(Delivered({QStringLiteral("CONTACT")}), QSet<QString>{QStringLiteral("CONTACT")});
    EXPECT_TRUE(
        Error(*User, "update CONTACTEDITVIEW set SUBJECT = 'x' where IDCONTACT = 102").contains(NoRights));
    EXPECT_EQ(Delivered(), QSet<QString>());
}

// --- Cascades as the second login -----------------------------------------

TEST_F(RoutineTest, deletingAContactTakesEverythingOfItAlong) {
    // Contact 100 gets one or more rows in each dependent table, and a single delete by ANNA must
    // clear them all. Most of those rows are written by the owner, so the cascade has to reach
    // beyond what ANNA created herself.
    Exec(*User, "insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT) values "
                "(100, 1, -1, -1, 's')");
    // The change is what writes a row to HISTCONTACTS; the insert alone leaves none, as the count
    // of exactly 1 below shows.
    Exec(*User, "update CONTACTEDITVIEW set SUBJECT = 'changed' where IDCONTACT = 100");
    Task(*DB, 101, -1, -1, Calendar, QStringLiteral(", IDCONTACT"), QStringLiteral(", 100"));
    // The two links cover both directions: 104 belongs to the contact, while 105 belongs to item 7
    // and merely points at '/contacts/100'. Both have to go. Reminder 103 is attached straight to
    // the contact through IDTASK.
    ExecAll(*DB, "insert into ATTACHMENTS (IDATTACHMENT, IDPARENT, FILENAME) values (102, 100, 'f')|"
                 "insert into REMINDERS (IDREMINDER, IDTASK, SHOWTIME) values (103, 100, '2026-03-01')|"
                 "insert into REMINDERUSERDATA (IDREMINDER, IDUSER, STATUS) values (103, 1, 0)|"
                 "insert into LINKS (IDLINK, IDITEM, LINK) values (104, 100, '/notes/5')|"
                 "insert into LINKS (IDLINK, IDITEM, LINK) values (105, 7, '/contacts/100')|"
                 "insert into INDICES (IDUSER, IDPARENT, IDITEM, ITEMINDEX) values (1, 3, 100, 0)|"
                 "insert into ASSIGNEES (IDTASK, IDCONTACT) values (9, 100)");
    // Checked before the delete, because a history count of 0 afterwards would prove nothing if
    // the row had never been written.
    EXPECT_EQ(Int("select count(*) from HISTCONTACTS where IDCONTACT = 100"), 1);
    // The insert gave no ITEMTYPE. The 0 was filled in by the database for a reminder whose parent
    // is a contact.
    EXPECT_EQ(Int("select ITEMTYPE from REMINDERS where IDREMINDER = 103"), 0);
    Exec(*User, "delete from CONTACTEDITVIEW where IDCONTACT = 100");
    const char* gone[] = {
        "select count(*) from CONTACTS where IDCONTACT = 100",
        "select count(*) from TASKS where IDCONTACT = 100",
        "select count(*) from ATTACHMENTS where IDPARENT = 100",
        "select count(*) from REMINDERS where IDTASK = 100",
        "select count(*) from REMINDERUSERDATA where IDREMINDER = 103",
        "select count(*) from LINKS",
        "select count(*) from INDICES where IDITEM = 100",
        "select count(*) from ASSIGNEES",
        "select count(*) from HISTCONTACTS",
    };
    // The counts on LINKS, ASSIGNEES and HISTCONTACTS have no condition, so they rely on these
    // tables holding nothing but this test's rows. Adding unrelated rows above would break them.
    for (const char* sql : gone)
        EXPECT_EQ(Int(QLatin1String(sql)), 0) << sql;
}

// Four deletions in a row on one database. Later parts build on earlier ones: calendar 11 is gone
// after the first, so the events that follow go into calendar 12.
TEST_F(RoutineTest, deletingContainersCategoriesFieldsAndAccountsCascades) {
    // A calendar: its events go to the deleting user's trash.
    Task(*DB, 200, -1, -1);
    Exec("insert into CALENDARUSERDATA (IDCALENDAR, IDUSER, SELECTED) values (11, 1, 1)");
    Exec(*User, "delete from CALENDAREDITVIEW where IDCALENDAR = 11");
    // The event row survives its calendar: STATUS becomes 1 and IDEDITOR becomes the user who
    // deleted the calendar, although the owner had created the event.
    EXPECT_EQ(Rows("select STATUS || '/' || IDEDITOR from TASKS where IDTASK = 200"),
              QStringLiteral("1/%1").arg(Anna));
    // Read through ANNA's connection, as the event must turn up in the trash of the one who
    // deleted the calendar.
    EXPECT_EQ(Rows(*User, "select IDITEM from TRASHVIEW where ITEMTYPE = 3"), QStringLiteral("200"));
    EXPECT_EQ(Int("select count(*) from CALENDARUSERDATA"), 0);

    // A category: ANNA may edit categories.
    Exec(QStringLiteral("GRANT ALL ON CATEGORIES TO \"%1\"").arg(SecondLogin()));
    // Replaces the deleted calendar. The to-do list used below has the number 12 as well, but it
    // is a row of another table.
    Exec("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) values "
         "(12, 1, -1, -1, 'c')");
    Task(*DB, 201, -1, -1, 12, QStringLiteral(", CATEGORY"), QStringLiteral(", 5"));
    // Category 5 is now referred to from three places: event 201, to-do 202 and the TASKCATEGORY
    // of contact field 15.
    ExecAll(*DB,
            "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST, CATEGORY) "
            "values (202, 0, -1, -1, 0, 12, 5)|update CONTACTFIELDS set TASKCATEGORY = 5 where IDFIELD = 15");
    // Counts event 201 and to-do 202. The contact field refers to the category too but is not an
    // item, so the answer is 2 and not 3.
    EXPECT_EQ(Int(*User, "select ITEMCOUNT from CATEGORYITEMCOUNT(5)"), 2);
    Exec(*User, "delete from CATEGORIES where IDCATEGORY = 5");
    // The references are set to 0 and the rows stay. In SQL a concatenation with null gives null,
    // so '0/0/0' also proves that all three rows still exist and that none of the columns became
    // null.
    EXPECT_EQ(
        Rows("select (select CATEGORY from TASKS where IDTASK = 201) || '/' || (select CATEGORY from TODOS "
             "where IDTODO = 202) || '/' || (select TASKCATEGORY from CONTACTFIELDS where IDFIELD = 15) "
             "from RDB$DATABASE"),
        QStringLiteral("0/0/0"));

    // Field definitions: every user's positions and layouts, and the events made from a contact field.
    Task(*DB, 203, -1, -1, 12, QStringLiteral(", IDFIELD"), QStringLiteral(", 60"));
    // FIELDS holds layout rows for several kinds of field and tells them apart by IDTABLE: 1 goes
    // with contact field 60 and 2 with event field 70. A cascade therefore has to match both
    // columns, as the id alone is not enough.
    ExecAll(*DB, "insert into CONTACTFIELDUSERDATA (IDFIELD, IDUSER, FIELDINDEX) values (60, 1, 3)|"
                 "insert into FIELDS (IDUSER, IDFIELD, IDTABLE, IDPARENT, VISIBLE) values (1, 60, 1, 0, 1)|"
                 "insert into TASKFIELDS (IDFIELD, ITEMTYPE, NAME) values (70, 3, 'f')|"
                 "insert into TASKFIELDUSERDATA (IDFIELD, IDUSER, FIELDINDEX) values (70, 1, 0)|"
                 "insert into FIELDS (IDUSER, IDFIELD, IDTABLE, IDPARENT, VISIBLE) values (1, 70, 2, 0, 1)|"
                 "insert into PASSENTRYFIELDUSERDATA (IDFIELD, IDUSER, FIELDINDEX) values (801, 1, 0)");
    ExecAll(*User, "delete from CONTACTFIELDS where IDFIELD = 60|delete from TASKFIELDS where IDFIELD = 70|"
                   "delete from PASSENTRYFIELDS where IDFIELD = 801");
    EXPECT_EQ(Int("select count(*) from CONTACTFIELDUSERDATA"), 0);
    EXPECT_EQ(Int("select count(*) from TASKFIELDUSERDATA"), 0);
    EXPECT_EQ(Int("select count(*) from PASSENTRYFIELDUSERDATA"), 0);
    EXPECT_EQ(
        Int("select count(*) from FIELDS where (IDTABLE = 1 and IDFIELD = 60) or (IDTABLE = 2 and IDFIELD = "
            "70) or (IDTABLE = 8 and IDFIELD = 801)"),
        0);
    // Unlike event 200, whose calendar was deleted, the event made from a contact field leaves
    // TASKS entirely instead of going to the trash.
    EXPECT_EQ(Int("select count(*) from TASKS where IDTASK = 203"), 0);

    // An account: everything in it.
    ExecAll(
        *DB,
        "insert into ACCOUNTS (IDACCOUNT, NAME) values (7, 'a')|"
        "insert into ACCOUNTUSERDATA (IDACCOUNT, IDUSER, COLLAPSED) values (7, 1, 0)|"
        "insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) values "
        "(70, 7, -1, -1, 'c')|"
        "insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS) values (71, 7, -1, -1)|"
        "insert into GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS) values "
        "(72, 0, 7, -1, -1, 0)|"
        "insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) values "
        "(73, 7, -1, -1, 't')|"
        "insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDNOTETREE) values "
        "(74, 0, -1, -1, 0, 73)|"
        "insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME) values "
        "(75, 7, -1, -1, 'l')|"
        "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST) values "
        "(76, 0, -1, -1, 0, 75)");
    // The cascade has two levels here: note 74 and to-do 76 do not name the account but hang on
    // note tree 73 and to-do list 75, which belong to it.
    Exec(*User, "delete from ACCOUNTS where IDACCOUNT = 7");
    // Counts are never negative, so the sum is 0 only if each of them is. When it fails, the
    // number does not tell which table kept a row.
    EXPECT_EQ(
        Int("select (select count(*) from ACCOUNTUSERDATA) + (select count(*) from CALENDARS where "
            "IDACCOUNT = 7) + (select count(*) from CONTACTS where IDACCOUNT = 7) + (select count(*) from "
            "GROUPS where IDACCOUNT = 7) + (select count(*) from NOTETREES where IDACCOUNT = 7) + (select "
            "count(*) from NOTES where IDNOTE = 74) + (select count(*) from TODOLISTS where IDACCOUNT = 7) + "
            "(select count(*) from TODOS where IDTODO = 76) from RDB$DATABASE"),
        0);
}

// Follows reminders 301 and 302 of one event through a change of text, a change of time and the
// completion of the event.
TEST_F(RoutineTest, reminderStateFollowsCompletionAndTime) {
    Task(*User, 300, -1, -1);
    ExecAll(*User,
            "insert into REMINDEREDITVIEW (IDREMINDER, IDTASK, SHOWTIME) values (301, 300, '2026-02-01')|"
            "insert into REMINDEREDITVIEW (IDREMINDER, IDTASK, SHOWTIME) values (302, 300, '2026-02-02')|"
            "insert into REMINDERUSERDATAVIEW (IDREMINDER, STATUS) values (301, 2)");
    // The owner's own state for the same reminder. The view takes no user id, so the row is kept
    // for the login that inserts it, and 301 now has two states.
    Exec("insert into REMINDERUSERDATAVIEW (IDREMINDER, STATUS) values (301, 1)");
    // A new text keeps the users' states, a new time clears all of them.
    Exec(*User, "update REMINDEREDITVIEW set MESSAGETEXT = 'text' where IDREMINDER = 301");
    EXPECT_EQ(Int("select count(*) from REMINDERUSERDATA where IDREMINDER = 301"), 2);
    // ANNA changes the time, and the owner's state disappears along with hers: a state belongs to
    // the old time, whoever set it.
    Exec(*User, "update REMINDEREDITVIEW set SHOWTIME = '2026-02-03' where IDREMINDER = 301");
    EXPECT_EQ(Int("select count(*) from REMINDERUSERDATA where IDREMINDER = 301"), 0);
    // Completing the event deletes its reminders.
    Exec(*User, "update TASKEDITVIEW set COMPLETION = 50 where IDTASK = 300");
    // At 50 percent both reminders are still there; only the step to 100 below removes them.
    EXPECT_EQ(Int("select count(*) from REMINDERS where IDTASK = 300"), 2);
    Exec(*User, "update TASKEDITVIEW set COMPLETION = 100 where IDTASK = 300");
    EXPECT_EQ(Int("select count(*) from REMINDERS where IDTASK = 300"), 0);
}

// --- Procedures -----------------------------------------------------------

TEST_F(RoutineTest, everyProcedureRunsForTheSecondLogin) {
    // Builds chains for the parent checks: note 3 lies in 2 and 2 in 1, and groups, password
    // groups and to-dos have one child each. To-do 32 carries access values of 1 and category 6 to
    // serve as the owner's private item.
    ExecAll(
        *DB,
        "insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDNOTETREE) values "
        "(1, 0, -1, -1, 0, 13)|"
        "insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDNOTETREE) values "
        "(2, 1, -1, -1, 0, 13)|"
        "insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDNOTETREE) values "
        "(3, 2, -1, -1, 0, 13)|"
        "insert into GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS) values "
        "(10, 0, 1, -1, -1, 0)|"
        "insert into GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS) values "
        "(11, 10, 1, -1, -1, 0)|"
        "insert into PASSGROUPEDITVIEW (IDPASSGROUP, IDPARENT, READACCESS, WRITEACCESS, STATUS) values "
        "(20, 0, -1, -1, 0)|"
        "insert into PASSGROUPEDITVIEW (IDPASSGROUP, IDPARENT, READACCESS, WRITEACCESS, STATUS) values "
        "(21, 20, -1, -1, 0)|"
        "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST) values "
        "(30, 0, -1, -1, 0, 12)|"
        "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST) values "
        "(31, 30, -1, -1, 0, 12)|"
        "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST, CATEGORY) "
        "values (32, 0, 1, 1, 0, 12, 6)");
    // The mail rows are inserted by ANNA because mail accounts belong to the login that creates
    // them. Message 51 starts without a parent and is moved under 50 by an update.
    ExecAll(*User, "insert into MAILACCOUNTVIEW (IDACCOUNT, NAME) values (5, 'm')|"
                   "insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, NAME) values (40, 0, 5, 'a')|"
                   "insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, NAME) values (41, 40, 5, 'b')|"
                   "insert into MESSAGEVIEW (IDMESSAGE, IDPARENT, IDFOLDER) values (50, 0, 40)|"
                   "insert into MESSAGEVIEW (IDMESSAGE, IDPARENT, IDFOLDER) values (51, 0, 40)|"
                   "update MESSAGEVIEW set IDPARENT = 50 where IDMESSAGE = 51");
    struct TCase {
        const char* Sql;
        const char* Expected;
    };
    // The HASPARENT procedures take the item first and the sought ancestor second.
    // NOTEHASPARENT(3, 1) climbs from 3 over 2 to 1 and answers 1, an item counts as its own
    // parent, and an unknown item gives 0. The SELECTSUB procedures go down through all levels and
    // leave out the starting item, so note 1 gives 2 and 3.
    const TCase cases[] = {
        {"select HASPARENT from NOTEHASPARENT(3, 1)", "1"},
        {"select HASPARENT from NOTEHASPARENT(3, 3)", "1"},
        {"select HASPARENT from NOTEHASPARENT(1, 3)", "0"},
        {"select HASPARENT from NOTEHASPARENT(999, 1)", "0"},
        {"select HASPARENT from GROUPHASPARENT(11, 10)", "1"},
        {"select HASPARENT from GROUPHASPARENT(10, 11)", "0"},
        {"select HASPARENT from PASSGROUPHASPARENT(21, 20)", "1"},
        {"select HASPARENT from TODOHASPARENT(31, 30)", "1"},
        {"select HASPARENT from TODOHASPARENT(31, 999)", "0"},
        {"select HASPARENT from MAILFOLDERHASPARENT(41, 40)", "1"},
        {"select HASPARENT from MAILFOLDERHASPARENT(40, 41)", "0"},
        {"select HASPARENT from MESSAGEHASPARENT(51, 50)", "1"},
        {"select HASPARENT from MESSAGEHASPARENT(999, 50)", "0"},
        {"select IDITEM from SELECTSUBNOTES(1)", "2,3"},
        {"select IDITEM from SELECTSUBNOTES(999)", ""},
        {"select IDITEM from SELECTSUBGROUPS(10)", "11"},
        {"select IDITEM from SELECTSUBPASSGROUPS(20)", "21"},
        {"select IDITEM from SELECTSUBTODOS(30)", "31"},
        {"select IDITEM from SELECTSUBTODOS(31)", ""},
        // The private to-do of the owner counts as well.
        {"select ITEMCOUNT from CATEGORYITEMCOUNT(6)", "1"},
        {"select ITEMCOUNT from CATEGORYITEMCOUNT(999)", "0"},
        {"select coalesce(IDREMINDER, -1) from NEXTREMINDER(0, 1, 2, 3, 4)", "-1"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Rows(*User, QLatin1String(c.Sql)), QLatin1String(c.Expected)) << c.Sql;
    // The check reports a refusal by raising an error, not by a result. With 0 as the first
    // argument, ANNA's own id as the second one lets the call pass.
    EXPECT_EQ(Error(*User, "execute procedure EDITCHECK(-1, 1)"), QString());
    EXPECT_TRUE(Error(*User, "execute procedure EDITCHECK(4, 1)").contains(NoRights));
    EXPECT_EQ(Error(*User, QStringLiteral("execute procedure EDITCHECK(0, %1)").arg(Anna)), QString());
}

// The next reminder: the earliest one without a state of the user, or the
// user's earliest snoozed time, whichever is first; dismissed ones never.
TEST_F(RoutineTest, nextReminderPicksTheEarliestOfSharedAndSnoozedTimes) {
    Task(*DB, 300, -1, -1);
    Exec("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDNOTETREE) values "
         "(310, 0, -1, -1, 0, 13)");
    // The note's reminder 3 is the earliest of all at 08:00, so it would win below if the item
    // kinds were not respected.
    ExecAll(*DB, "insert into REMINDERS (IDREMINDER, IDTASK, SHOWTIME) values (1, 300, '2026-02-01 10:00')|"
                 "insert into REMINDERS (IDREMINDER, IDTASK, SHOWTIME) values (2, 300, '2026-02-01 09:00')|"
                 "insert into REMINDERS (IDREMINDER, IDTASK, SHOWTIME) values (3, 310, '2026-02-01 08:00')");
    // The five arguments are the item kinds to look at. Kind 2, that of notes, is left out, so
    // reminder 3 is not a candidate here.
    const QString next =
        QStringLiteral("select IDREMINDER || ' ' || SHOWTIME from NEXTREMINDER(3, 4, 0, 1, 10)");
    EXPECT_EQ(Rows(*User, next), QStringLiteral("2 2026-02-01 09:00:00.0000"));
    // Snoozing moves reminder 2 from 09:00 to 11:00 for ANNA alone, which leaves reminder 1 at
    // 10:00 as her earliest.
    Exec(*User,
         "insert into REMINDERUSERDATAVIEW (IDREMINDER, SHOWTIME, STATUS) values (2, '2026-02-01 11:00', 0)");
    EXPECT_EQ(Rows(*User, next), QStringLiteral("1 2026-02-01 10:00:00.0000"));
    // Status 2 dismisses reminder 1. What remains for ANNA is reminder 2 at its snoozed time of
    // 11:00, not at its original 09:00.
    Exec(*User, "insert into REMINDERUSERDATAVIEW (IDREMINDER, SHOWTIME, STATUS) values (1, null, 2)");
    EXPECT_EQ(Rows(*User, next), QStringLiteral("2 2026-02-01 11:00:00.0000"));
    // Another user's state does not count, and the note kind is asked for separately.
    EXPECT_EQ(Rows(*DB, next), QStringLiteral("2 2026-02-01 09:00:00.0000"));
    // All five arguments have to be given, so a single kind is asked for by repeating it.
    EXPECT_EQ(Rows(*User, "select IDREMINDER from NEXTREMINDER(2, 2, 2, 2, 2)"), QStringLiteral("3"));
}

// --- Mail -----------------------------------------------------------------

TEST_F(RoutineTest, mailFoldersCheckTheirAccountInheritSyncAndCascade) {
    // Account 5 uses the global folders and account 1 is the global one. Folder 41 lies in 40 and
    // holds both messages, and it is the target of the rule's action, so deleting it later touches
    // messages and rules alike.
    ExecAll(*User,
            "insert into MAILACCOUNTVIEW (IDACCOUNT, NAME, USEGLOBALFOLDERS) values (1, 'global', 0)|"
            "insert into MAILACCOUNTVIEW (IDACCOUNT, NAME, USEGLOBALFOLDERS) values (5, 'm', 1)|"
            "insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, NAME, SYNCTYPE) values (40, 0, 5, "
            "'a', 0)|"
            "insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, NAME, SYNCTYPE) values (41, 40, 5, "
            "'b', 0)|"
            "insert into MESSAGEVIEW (IDMESSAGE, IDPARENT, IDFOLDER) values (50, 0, 41)|"
            "insert into MESSAGEVIEW (IDMESSAGE, IDPARENT, IDFOLDER) values (51, 50, 41)|"
            "insert into MAILRULEVIEW (IDRULE, NAME) values (60, 'r')|"
            "insert into MAILRULEACTIONVIEW (IDRULE, NACTION, IDFOLDER) values (60, 1, 41)|"
            "insert into MAILIDENTITYVIEW (IDIDENTITY, IDACCOUNT) values (70, 5)");
    // Missing accounts and folders are refused with their messages; the
    // owner's account is not ANNA's.
    Exec("insert into MAILACCOUNTVIEW (IDACCOUNT, NAME) values (6, 'owner')");
    struct TCase {
        const char* Sql;
        const char* Message;
    };
    // Account 6 does exist but belongs to the owner, and for ANNA it is refused with the same
    // message as account 9, which nobody has. Both insert and update are tried, for folders and
    // for messages.
    const TCase cases[] = {
        {"insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, NAME) values (42, 0, 6, 'x')",
         "MailAccount not exists"},
        {"update MAILFOLDERVIEW set IDACCOUNT = 9 where IDFOLDER = 40", "MailAccount not exists"},
        {"insert into MESSAGEVIEW (IDMESSAGE, IDPARENT, IDFOLDER) values (52, 0, 99)",
         "MailFolder not exists"},
        {"update MESSAGEVIEW set IDFOLDER = 99 where IDMESSAGE = 50", "MailFolder not exists"},
    };
    for (const TCase& c : cases)
        EXPECT_TRUE(Error(*User, QLatin1String(c.Sql)).contains(QLatin1String(c.Message))) << c.Sql;
    // A cyclic parent becomes 0, for folders and messages.
    Exec(*User, "update MAILFOLDERVIEW set IDPARENT = 41 where IDFOLDER = 40");
    // Message 51 already has 50 as its parent, so this would close a ring. The update is accepted
    // and the parent is replaced by 0, instead of being refused like the cases above.
    Exec(*User, "update MESSAGEVIEW set IDPARENT = 51 where IDMESSAGE = 50");
    EXPECT_EQ(Rows("select IDPARENT from MAILFOLDERS where IDFOLDER = 40"), QStringLiteral("0"));
    EXPECT_EQ(Rows("select IDPARENT from MESSAGES where IDMESSAGE = 50"), QStringLiteral("0"));
    // Excluding a folder from sync excludes its subfolders and empties it.
    Exec(*User, "insert into MESSAGEVIEW (IDMESSAGE, IDPARENT, IDFOLDER) values (53, 0, 40)");
    // Folder 40 itself is set to -2, while the subfolder receives -1. Message 53 was put into 40
    // just before, so that there is something to remove.
    Exec(*User, "update MAILFOLDERVIEW set SYNCTYPE = -2 where IDFOLDER = 40");
    EXPECT_EQ(Rows("select SYNCTYPE from MAILFOLDERS where IDFOLDER = 41"), QStringLiteral("-1"));
    EXPECT_EQ(Int("select count(*) from MESSAGES where IDFOLDER = 40"), 0);
    // The insert asks for SYNCTYPE 0, but the parent 41 is excluded by now, so the new folder gets
    // -1 too.
    Exec(*User,
         "insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, NAME, SYNCTYPE) values (43, 41, 5, "
         "'c', 0)");
    EXPECT_EQ(Rows("select SYNCTYPE from MAILFOLDERS where IDFOLDER = 43"), QStringLiteral("-1"));
    // Deleting a folder takes its subfolders and messages and clears the rule actions.
    Exec(*User, "delete from MAILFOLDERVIEW where IDFOLDER = 41");
    // Folder 43 was created inside 41 and goes with it; 40, the parent, stays.
    EXPECT_EQ(Rows("select IDFOLDER from MAILFOLDERS order by IDFOLDER"), QStringLiteral("40"));
    EXPECT_EQ(Int("select count(*) from MESSAGES"), 0);
    // The action's row is kept with folder 0, so the rule survives the loss of its target. The row
    // goes only when the rule itself is deleted below.
    EXPECT_EQ(Rows("select IDFOLDER from MAILRULEACTIONS"), QStringLiteral("0"));
    // Deleting the rule takes its actions; deleting the last account on the
    // global folders takes the global account and the identities.
    Exec(*User, "delete from MAILRULEVIEW where IDRULE = 60");
    EXPECT_EQ(Int("select count(*) from MAILRULEACTIONS"), 0);
    Exec(*User, "delete from MAILACCOUNTVIEW where IDACCOUNT = 5");
    // Account 1 was never deleted by a statement of this test; it disappears because account 5 was
    // the last one with USEGLOBALFOLDERS 1.
    EXPECT_EQ(Rows(*User, "select IDACCOUNT from MAILACCOUNTVIEW"), QString());
    EXPECT_EQ(Int("select count(*) from MAILFOLDERS"), 0);
    EXPECT_EQ(Int("select count(*) from MAILIDENTITIES"), 0);
    // Read from the table rather than the view, so the owner's account is visible. That 6 alone is
    // left shows that the cascade stopped at ANNA's rows.
    EXPECT_EQ(Rows("select IDACCOUNT from MAILACCOUNTS"), QStringLiteral("6"));
}

// A user with all masks at 0 receives nothing in this test but the right to execute one procedure,
// which has to write to a table the user may not insert into directly.
TEST_F(RoutineTest, journalEntryNeedsOnlyTheRightToExecute) {
    Exec("insert into USERS (NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, FULLACCESS, USERACTIVE) values "
         "('AIBOT', 0, 0, 0, 0, 1)");
    const qint64 bot = Int("select IDUSER from USERS where NAME = 'AIBOT'");
    // The insert gave no id, so the database assigned the next one after ANNA's.
    EXPECT_EQ(bot, Anna + 1);
    Exec("GRANT EXECUTE ON PROCEDURE AIJOURNAL_ADD TO \"AIBOT\"");
    auto db = Connect(QStringLiteral("AIBOT"));
    Exec(*db, "execute procedure AIJOURNAL_ADD('find', '{}', 'ok', '1,2', '3', 'synced')");
    // Null arguments are accepted for everything except the tool and the result code, which are
    // the two given here.
    Exec(*db, "execute procedure AIJOURNAL_ADD('add', null, 'error', null, null, null)");
    // Neither the user id nor event type 4 was passed in; the procedure supplies both. Rows joins
    // the two records with a comma. Without coalesce the null CREATEDIDS would turn the whole
    // second record into null.
    EXPECT_EQ(
        Rows("select IDENTRY || '/' || IDUSER || '/' || EVENTTYPE || '/' || TOOL || '/' || RESULTCODE || '/' "
             "|| coalesce(CREATEDIDS, '-') from AIJOURNAL order by IDENTRY"),
        QStringLiteral("1/%1/4/find/ok/3,2/%1/4/add/error/-").arg(bot));
    // The same login is refused a direct insert, so the entries above can only have come in
    // through the procedure's own rights.
    EXPECT_FALSE(
        Error(*db, "insert into AIJOURNAL (EVENTTIME, IDUSER, EVENTTYPE) values (current_timestamp, 1, 4)")
            .isEmpty());
}

// Opens and closes further connections of ANNA and watches their rows in CONNECTIONS, first with
// the triggers the schema created and then after the trigger script has been run again.
TEST_F(RoutineTest, connectionRowsComeAndGoWithTheAttachment) {
    const QString rows =
        QStringLiteral("select count(*) from CONNECTIONS where USERNAME = '%1'").arg(SecondLogin());
    EXPECT_EQ(Int(rows), 1); // the fixture's own connection of ANNA
    // A row left behind by an attachment that is gone is cleared at the next connect.
    Exec(QStringLiteral(
             "insert into CONNECTIONS (IDCONNECTION, USERNAME, REMOTEPID) values (999999, '%1', -5)")
             .arg(SecondLogin()));
    auto second = Connect(SecondLogin());
    const qint64 id = Int(*second, "select CURRENT_CONNECTION from RDB$DATABASE");
    // Exactly two ids are expected, so the left-over row 999999 must be gone. The minimum and
    // maximum put the two in the order of the query without assuming which connection has the
    // lower number.
    EXPECT_EQ(Rows(QStringLiteral("select IDCONNECTION from CONNECTIONS where USERNAME = '%1' order by "
                                  "IDCONNECTION")
                       .arg(SecondLogin())),
              QStringLiteral("%1,%2")
                  .arg(std::min(id, Int(*User, "select CURRENT_CONNECTION from RDB$DATABASE")))
                  .arg(std::max(id, Int(*User, "select CURRENT_CONNECTION from RDB$DATABASE"))));
    EXPECT_EQ(Int(QStringLiteral(
                      "select count(*) from CONNECTIONS where IDCONNECTION = %1 and REMOTEPID is not null "
                      "and CONNECTTIME is not null")
                      .arg(id)),
              1);
    // Every login may read who is connected.
    EXPECT_GE(Int(*second, "select count(*) from CONNECTIONS"), 3);
    // Destroying the object closes the connection, and that has to happen before the row is looked
    // for; while attached, the row is rightly there.
    second.reset();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from CONNECTIONS where IDCONNECTION = %1").arg(id)), 0);
    EXPECT_EQ(Int(rows), 1);

    // The two triggers are also a script of their own, run again to repair them.
    DB->ExecSQLStrings(1, SchemaScript(QStringLiteral("ConnectionTriggers")), false, false);
    // The total stays the same because the script replaces the two triggers instead of adding to
    // them. The number covers every trigger that is not a system one, so it has to be adjusted
    // whenever the schema gains or loses a trigger.
    EXPECT_EQ(Int("select count(*) from RDB$TRIGGERS where RDB$SYSTEM_FLAG = 0"), 155);
    // A new connection is needed to try the replaced triggers, since they act when a connection is
    // opened and when it is closed.
    auto third = Connect(SecondLogin());
    const qint64 thirdId = Int(*third, "select CURRENT_CONNECTION from RDB$DATABASE");
    EXPECT_EQ(Int(QStringLiteral("select count(*) from CONNECTIONS where IDCONNECTION = %1").arg(thirdId)),
              1);
    third.reset();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from CONNECTIONS where IDCONNECTION = %1").arg(thirdId)),
              0);
}

} // namespace
