// The triggers of the program database on a real embedded database, fired by
// the owner and by ordinary logins holding exactly the rights of the grant
// list: write checks, owner stamps, tree repair and masks, history rows.
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/tests/ContainerFixture.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr qint64 Owner = 1;

// Adds row helpers to the container fixture. They take the connection as an argument, so the same
// insert can be made by the owner or by ANNA, and they write through the edit views as the grant
// list allows. Access values are bit masks with one bit per user: -1 is everyone, 1 the owner, 2
// ANNA, 0 no bit at all.
class TriggerTest : public vexatest::ContainerSchemaTest {
protected:
    // Other is released first, and the base teardown must still run: it closes User and DB. Left
    // to the destructors, the fixture's temporary folder object would be destroyed before those
    // connections, as members go in reverse order of declaration.
    void TearDown() override {
        Other.reset();
        ContainerSchemaTest::TearDown();
    }

    // Inserts a live note (status 0) that everyone may write unless told otherwise. The marker %1
    // stands twice and both are replaced by the id, so note 1 gets the title 'n1', which the
    // history test looks for. Creator and editor are sent as 1 whichever login inserts.
    static void Note(TDB& db, qint64 id, qint64 parent, qint64 readAccess, qint64 writeAccess = -1,
                     qint64 tree = NoteTree) {
        Exec(db, QStringLiteral(
                     "insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, IDCREATOR, "
                     "IDEDITOR, STATUS, TITLE, IDNOTETREE) values (%1, %2, %3, %4, 1, 1, 0, 'n%1', %5)")
                     .arg(id)
                     .arg(parent)
                     .arg(readAccess)
                     .arg(writeAccess)
                     .arg(tree));
    }
    // The subject is derived from the id, 'c100' for contact 100. The write check tests compare
    // against that text to see whether a refused update left the row alone.
    static void Contact(TDB& db, qint64 id, qint64 readAccess, qint64 writeAccess) {
        Exec(db,
             QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, "
                            "IDCREATOR, IDEDITOR, STATUS, SUBJECT) values (%1, 1, %2, %3, 1, 1, 0, 'c%1')")
                 .arg(id)
                 .arg(readAccess)
                 .arg(writeAccess));
    }
    // COMPLETION is left out and so stays null, which the null-change test depends on. The fixed
    // start time is the value that test expects to find unchanged.
    static void Task(TDB& db, qint64 id, qint64 readAccess, qint64 writeAccess) {
        Exec(db, QStringLiteral(
                     "insert into TASKEDITVIEW (IDTASK, IDPARENT, READACCESS, WRITEACCESS, IDCREATOR, "
                     "IDEDITOR, STATUS, TITLE, STARTTIME, ENDTIME, CALENDAR) values (%1, 0, %2, %3, 1, "
                     "1, 0, 't%1', '2026-01-05 10:00', '2026-01-05 11:00', %4)")
                     .arg(id)
                     .arg(readAccess)
                     .arg(writeAccess)
                     .arg(Calendar));
    }

    std::unique_ptr<TDB> Other;
};

// --- Catalogue ------------------------------------------------------------

TEST_F(TriggerTest, catalogueHoldsEveryTriggerProcedureAndException) {
    // The two totals catch a trigger or procedure that was added or lost without being in the list
    // below, which names only some of them.
    EXPECT_EQ(Int("select count(*) from RDB$TRIGGERS where RDB$SYSTEM_FLAG = 0"), 155);
    EXPECT_EQ(Int("select count(*) from RDB$PROCEDURES"), 14);
    // The exception texts are compared word for word because other tests here recognise a refusal
    // by its message.
    EXPECT_EQ(Rows("select trim(RDB$EXCEPTION_NAME) || '=' || RDB$MESSAGE from RDB$EXCEPTIONS "
                   "order by RDB$EXCEPTION_NAME"),
              QStringLiteral("NOCALENDAR=Calendar not exists,NOMAILACCOUNT=MailAccount not exists,"
                             "NOMAILFOLDER=MailFolder not exists,NONOTE=Note not exists,"
                             "NONOTETREE=NoteTree not exists,NORIGHTS=No rights to perform operation,"
                             "NOTODOLIST=ToDoList not exists"));
    struct TCase {
        const char* Trigger;
        const char* Table; // empty for a database trigger
        int Position;
    };
    // Triggers of one table and event fire in rising order of position, so NOTES_AU1 at 1 runs
    // before NOTES_AU0 at 2, against what the names suggest. Names have to match the catalogue
    // letter by letter, IDICIES_BI0 included.
    const TCase cases[] = {
        {"NOTES_AU0", "NOTES", 2},
        {"NOTES_AU1", "NOTES", 1},
        {"TASKS_AU1", "TASKS", 1},
        {"IDICIES_BI0", "INDICES", 0},
        {"USERS_BI", "USERS", 0},
        {"HISTCONTACTS_BI", "HISTCONTACTS", 0},
        {"AIJOURNAL_BI0", "AIJOURNAL", 0},
        {"DB_CONNECT0", "", 0},
        {"DB_DISCONNECT0", "", 0},
        {"CALENDARS_BU0", "CALENDARS", 0},
        {"NOTETREES_BU0", "NOTETREES", 0},
        {"TODOLISTS_BU0", "TODOLISTS", 0},
        {"CALENDARS_AU0", "CALENDARS", 0},
        {"NOTETREES_AU0", "NOTETREES", 0},
        {"TODOLISTS_AU0", "TODOLISTS", 0},
        {"CALENDARS_BD0", "CALENDARS", 0},
        {"NOTETREES_BD0", "NOTETREES", 0},
        {"TODOLISTS_BD0", "TODOLISTS", 0},
        {"GROUPS_BD0", "GROUPS", 0},
        {"NOTES_BD0", "NOTES", 0},
        {"PASSGROUPS_BD0", "PASSGROUPS", 0},
        {"TODOS_BD0", "TODOS", 0},
        {"FIELDS_BI0", "FIELDS", 0},
        {"REMINDERUSERDATA_BI0", "REMINDERUSERDATA", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Trigger);
        // Folds table, position and inactive flag into one text, "NOTES:2:0" for NOTES_AU0, where
        // the last 0 means active. A database trigger has no table, and joining text with null
        // gives null in SQL, hence the coalesce: DB_CONNECT0 reads ":0:0". A missing trigger gives
        // no row and fails too.
        EXPECT_EQ(Rows(QStringLiteral(
                           "select coalesce(trim(RDB$RELATION_NAME), '') || ':' || RDB$TRIGGER_SEQUENCE "
                           "|| ':' || RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where RDB$TRIGGER_NAME = '%1'")
                           .arg(QLatin1String(c.Trigger))),
                  QStringLiteral("%1:%2:0").arg(QLatin1String(c.Table)).arg(c.Position));
    }
}

// --- The write check ------------------------------------------------------

// Who may change a contact: the write mask, the editor, full access, and a
// login whose USERS row is missing although it kept its grants.
TEST_F(TriggerTest, writeCheckFollowsWriteMaskEditorAndFullAccess) {
    // Arguments are the user's bit, full access and the write mask. READER has bit 4 but write
    // mask 0, and BOSS has write mask 0 with full access, so the cases can tell the write mask
    // from the other grounds for permission.
    AddUser(QStringLiteral("READER"), 4, 0, 0);
    AddUser(QStringLiteral("BOSS"), 8, 1, 0);
    AddUser(QStringLiteral("GONE"), 16);
    // Only the USERS row goes; the database grants remain. GONE can still connect and reach the
    // view, so its refusal has to come from the trigger and not from missing privileges.
    Exec("delete from USERS where NAME = 'GONE'");
    Contact(*DB, 100, -1, -1);  // writable by every user with a write mask
    Contact(*DB, 101, -1, 4);   // the bit of READER only
    Contact(*User, 102, -1, 0); // ANNA is its editor
    Contact(*DB, 103, -1, 1);   // the owner only
    struct TCase {
        const char* Login;
        qint64 Contact;
        bool Allowed;
    };
    // Without full access or being the editor, a login needs a common bit in its write mask and
    // the row's. ANNA on 100 has 2 & -1 = 2 and may write; on 101 she has 2 & 4 = 0 and may not.
    // READER fails even on 101, which carries its bit, because its write mask is 0. SYSDBA may
    // change 102, whose mask is 0, through full access.
    const TCase cases[] = {
        {"ANNA", 100, true},    {"ANNA", 101, false},   {"ANNA", 102, true}, {"ANNA", 103, false},
        {"READER", 100, false}, {"READER", 101, false}, {"BOSS", 103, true}, {"BOSS", 100, true},
        {"GONE", 100, false},   {"SYSDBA", 102, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on %2").arg(QLatin1String(c.Login)).arg(c.Contact).toStdString());
        // Each case gets its own connection, since the triggers judge the login that is connected.
        auto db = Connect(QLatin1String(c.Login));
        const QString error =
            Error(*db, QStringLiteral("update CONTACTEDITVIEW set SUBJECT = 'changed' where IDCONTACT = %1")
                           .arg(c.Contact));
        if (c.Allowed) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(
                Rows(QStringLiteral("select SUBJECT from CONTACTS where IDCONTACT = %1").arg(c.Contact)),
                QStringLiteral("changed"));
            // Puts the subject back for later cases on the same contact. The owner's update also
            // makes the owner the editor, so ANNA, who wrote 100, doesn't stay its editor. For the
            // same reason her right to 102 lasts for one case: a second ANNA row on 102 would be
            // refused.
            Exec(QStringLiteral("update CONTACTS set SUBJECT = 'c%1' where IDCONTACT = %1").arg(c.Contact));
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(NoRights))) << error.toStdString();
            // The subject must still be the one derived from the id. This holds for repeated
            // contacts only because an allowed case restores it.
            EXPECT_EQ(
                Rows(QStringLiteral("select SUBJECT from CONTACTS where IDCONTACT = %1").arg(c.Contact)),
                QStringLiteral("c%1").arg(c.Contact));
        }
    }
}

// Changes the check must not miss: a column set to or from null, a move of
// the row itself, and a statement of many rows with one refused.
TEST_F(TriggerTest, writeCheckSeesNullChangesMovesAndUndoesTheWholeStatement) {
    // Task 200, note 300 and contact 401 carry write mask 1 and so are closed to ANNA. Note 301
    // and contact 400 are open to her, so the refusals can't come from the new parent or from the
    // first contact of the pair.
    Task(*DB, 200, -1, 1);
    Note(*DB, 300, 0, -1, 1);
    Note(*DB, 301, 0, -1, -1);
    Contact(*DB, 400, -1, -1);
    Contact(*DB, 401, -1, 1);
    struct TCase {
        const char* What;
        const char* Sql;
        const char* Check;
        const char* Unchanged;
    };
    // In SQL a comparison of old and new value with <> yields null, not true, when one side is
    // null, so a trigger written that way would let the first two changes through. The checks turn
    // null into a visible value, -1 for COMPLETION. In the last case contact 400 alone would be
    // allowed, yet it must read 'c400' again.
    const TCase cases[] = {
        {"start time blanked", "update TASKEDITVIEW set STARTTIME = null where IDTASK = 200",
         "select coalesce(cast(STARTTIME as varchar(30)), 'null') from TASKS where IDTASK = 200",
         "2026-01-05 10:00:00.0000"},
        {"completion set from null", "update TASKEDITVIEW set COMPLETION = 50 where IDTASK = 200",
         "select coalesce(COMPLETION, -1) from TASKS where IDTASK = 200", "-1"},
        {"note moved", "update NOTEEDITVIEW set IDPARENT = 301 where IDNOTE = 300",
         "select IDPARENT from NOTES where IDNOTE = 300", "0"},
        {"two contacts, one refused",
         "update CONTACTEDITVIEW set SUBJECT = 'x' where IDCONTACT in (400, 401)",
         "select list(SUBJECT) from (select SUBJECT from CONTACTS where IDCONTACT in (400, 401) order by "
         "IDCONTACT)",
         "c400,c401"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString error = Error(*User, QLatin1String(c.Sql));
        EXPECT_TRUE(error.contains(QLatin1String(NoRights))) << error.toStdString();
        EXPECT_EQ(Rows(QLatin1String(c.Check)), QLatin1String(c.Unchanged));
    }
    // The owner, with full access, may do each of them.
    for (const TCase& c : cases)
        EXPECT_EQ(Error(*DB, QLatin1String(c.Sql)), QString()) << c.What;
}

// --- Owner stamps ---------------------------------------------------------

TEST_F(TriggerTest, insertsAreStampedWithTheCurrentUser) {
    struct TCase {
        const char* Insert;
        const char* Check;
    };
    // ANNA sends 1, the owner's number, wherever a user column is named, so an unstamped row would
    // show 1. The FIELDEDITVIEW insert names no user at all and must be stamped as well.
    const TCase cases[] = {
        {"insert into TASKUSERDATAVIEW (IDUSER, IDTASK, TASKINDEX) values (1, 5, 0)",
         "select IDUSER from TASKUSERDATA where IDTASK = 5"},
        {"insert into PARAMVIEW (IDUSER, VIEWMODE) values (1, 3)",
         "select IDUSER from PARAMS where VIEWMODE = 3"},
        {"insert into INDEXVIEW (IDUSER, IDPARENT, IDITEM, ITEMINDEX) values (1, 7, 8, 0)",
         "select IDUSER from INDICES where IDITEM = 8"},
        {"insert into FIELDEDITVIEW (IDFIELD, IDTABLE, IDPARENT, VISIBLE) values (9001, 1, 0, 1)",
         "select IDUSER from FIELDS where IDFIELD = 9001"},
        {"insert into REMINDERUSERDATAVIEW (IDUSER, IDREMINDER, STATUS) values (1, 77, 0)",
         "select IDUSER from REMINDERUSERDATA where IDREMINDER = 77"},
        {"insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR, "
         "SUBJECT) values (500, 1, -1, -1, 1, 1, 's')",
         "select IDCREATOR || ':' || IDEDITOR from CONTACTS where IDCONTACT = 500"},
        {"insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, IDEDITOR, NAME) "
         "values (501, 1, -1, -1, 1, 'c')",
         "select IDEDITOR from CALENDARS where IDCALENDAR = 501"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Insert);
        Exec(*User, QLatin1String(c.Insert));
        const QString stamp = Rows(QLatin1String(c.Check));
        // Two shapes are accepted because some checks read a single user column and the contact
        // check reads creator and editor: "2" or "2:2" for ANNA, who is user 2.
        EXPECT_TRUE(stamp == QString::number(Anna) || stamp == QStringLiteral("%1:%1").arg(Anna))
            << stamp.toStdString();
    }
    // ANNA sees her own per-user rows only, the owner's not.
    Exec("insert into TASKUSERDATAVIEW (IDTASK, TASKINDEX) values (6, 0)");
    // Task 5 is the row ANNA inserted at the start of the case list, and task 6 has just been
    // added by the owner.
    EXPECT_EQ(Rows(*User, "select IDTASK from TASKUSERDATAVIEW"), QStringLiteral("5"));
    // A default layout keeps the -1 it is inserted with.
    Exec("insert into FIELDS (IDUSER, IDFIELD, IDTABLE, IDPARENT, VISIBLE) values (-1, 9002, 1, 0, 1)");
    // User -1 marks a row that belongs to everyone, so stamping it would turn a default layout
    // into the owner's private one.
    EXPECT_EQ(Int("select IDUSER from FIELDS where IDFIELD = 9002"), -1);
    // An update makes the updating user the editor.
    Exec("update CONTACTS set SUBJECT = 'owner' where IDCONTACT = 500");
    // The creator stays ANNA while the editor becomes 1, giving "2:1".
    EXPECT_EQ(Rows("select IDCREATOR || ':' || IDEDITOR from CONTACTS where IDCONTACT = 500"),
              QStringLiteral("%1:1").arg(Anna));
}

// --- Trees ----------------------------------------------------------------

TEST_F(TriggerTest, parentRepairAndMissingContainers) {
    // Builds the chain 1, 2, 3 with each note under the one before. Note 4 has read mask 1, and 2
    // & 1 = 0, so it exists but is hidden from ANNA.
    Note(*DB, 1, 0, -1);
    Note(*DB, 2, 1, -1);
    Note(*DB, 3, 2, -1);
    Note(*DB, 4, 0, 1); // private to the owner: ANNA cannot see it
    // Moving a note under its own descendant leaves it at the top.
    Exec(*User, "update NOTEEDITVIEW set IDPARENT = 3 where IDNOTE = 1");
    EXPECT_EQ(Int("select IDPARENT from NOTES where IDNOTE = 1"), 0);
    // A note named as its own parent is the shortest possible loop and is repaired in the same
    // way, without an error.
    Exec(*User, "update NOTEEDITVIEW set IDPARENT = 1 where IDNOTE = 1");
    EXPECT_EQ(Int("select IDPARENT from NOTES where IDNOTE = 1"), 0);
    // A parent ANNA cannot see becomes 0, on insert and on a move.
    Note(*User, 5, 4, -1);
    EXPECT_EQ(Int("select IDPARENT from NOTES where IDNOTE = 5"), 0);
    Exec(*User, "update NOTEEDITVIEW set IDPARENT = 4 where IDNOTE = 5");
    EXPECT_EQ(Int("select IDPARENT from NOTES where IDNOTE = 5"), 0);
    // A child takes its parent's tree and to-do list.
    Exec("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) values "
         "(14, 1, -1, -1, 'other')");
    // Asks for tree 14 under note 3, which is in the fixture's tree. The parent wins, so a note
    // can't lie in another tree than the note above it.
    Note(*User, 6, 3, -1, -1, 14);
    EXPECT_EQ(Int("select IDNOTETREE from NOTES where IDNOTE = 6"), NoteTree);
    // A move to another tree takes the children along.
    Exec("update NOTES set IDNOTETREE = 14 where IDNOTE = 1");
    // The chain is now 1, 2, 3, 6, so the new tree has to pass down three levels though the
    // statement changed note 1 alone.
    EXPECT_EQ(
        Rows("select list(IDNOTETREE) from (select IDNOTETREE from NOTES where IDNOTE in (1, 2, 3, 6))"),
        QStringLiteral("14,14,14,14"));

    struct TCase {
        const char* Sql;
        const char* Message;
    };
    // Container 999 exists in none of the tables. In the last case note 4 does exist, but ANNA
    // can't see it and gets the same message as for a missing one. The event is refused although
    // its status is 1, whereas a note with that status is let through further down.
    const TCase cases[] = {
        {"insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDNOTETREE) "
         "values (20, 0, -1, -1, 0, 999)",
         "NoteTree not exists"},
        {"insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST) "
         "values (21, 0, -1, -1, 0, 999)",
         "ToDoList not exists"},
        {"insert into TASKEDITVIEW (IDTASK, IDPARENT, READACCESS, WRITEACCESS, STATUS, CALENDAR) "
         "values (22, 0, -1, -1, 1, 999)",
         "Calendar not exists"},
        {"insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, STATUS, NAME) "
         "values (23, 4, -1, -1, 0, 'tab')",
         "Note not exists"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        EXPECT_TRUE(Error(*User, QLatin1String(c.Sql)).contains(QLatin1String(c.Message)));
    }
    EXPECT_EQ(Int("select count(*) from NOTES where IDNOTE = 20"), 0);
    // A note in the trash may keep a tree that is gone.
    EXPECT_EQ(Error(*User, "insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, "
                           "IDNOTETREE) values (24, 0, -1, -1, 1, 999)"),
              QString());
}

TEST_F(TriggerTest, deletingAnotherUsersNoteMovesTheDeletersPrivateChildToTheTrash) {
    Note(*DB, 1, 0, -1);
    Note(*User, 2, 1, 0); // ANNA's private child
    Note(*DB, 3, 1, -1);  // a public child
    Note(*DB, 4, 3, -1);  // and its child
    // ANNA may delete the owner's note because its write mask is -1. The public branch 3 and 4
    // goes with it; her private child 2 is kept.
    Exec(*User, "delete from NOTEEDITVIEW where IDNOTE = 1");
    // A single row is left: "2:1:0:2" reads as note 2, status 1 for the trash, parent 0 because
    // its old parent is gone, and editor ANNA.
    EXPECT_EQ(Rows("select IDNOTE || ':' || STATUS || ':' || IDPARENT || ':' || IDEDITOR from NOTES order by "
                   "IDNOTE"),
              QStringLiteral("2:1:0:%1").arg(Anna));
    EXPECT_EQ(Rows(*User, "select IDITEM from TRASHVIEW where ITEMTYPE = 2"), QStringLiteral("2"));
    // Without a connection argument the question is asked as the owner. Despite full access the
    // owner finds nothing, since the trashed note is private to ANNA.
    EXPECT_EQ(Rows("select IDITEM from TRASHVIEW"), QString());
}

TEST_F(TriggerTest, privateGroupSendsOtherUsersPrivateSubgroupsToTheirTrash) {
    Exec("insert into GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS, "
         "SUBJECT) "
         "values (1, 0, 1, -1, -1, 0, 'top')");
    Exec(*User, "insert into GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS, "
                "SUBJECT) values (2, 1, 1, 0, 0, 0, 'anna')");
    // Once the top group is private, ANNA can no longer see the parent of her own group 2, which
    // would leave it hanging out of her reach.
    Exec("update GROUPEDITVIEW set READACCESS = 0 where IDCONTACT = 1");
    // The owner ran the statement, yet the editor remains ANNA. That is what makes the group turn
    // up in her trash.
    EXPECT_EQ(Rows("select STATUS || ':' || IDPARENT || ':' || IDEDITOR from GROUPS where IDCONTACT = 2"),
              QStringLiteral("1:0:%1").arg(Anna));
    EXPECT_EQ(Rows(*User, "select IDITEM from TRASHVIEW"), QStringLiteral("2"));
}

TEST_F(TriggerTest, masksNarrowDownAndWidenUpTheTree) {
    // The tree is narrowed to bit 2 before any note is made. With -1 it would already include all
    // bits and the widening below could not be seen.
    Exec("update NOTETREES set READACCESS = 2, WRITEACCESS = 2 where IDNOTETREE = 13");
    Note(*DB, 1, 0, 2, 2);
    Note(*DB, 2, 1, 2);
    // The tab asks for -1 but doesn't widen note 1 with it: the first case expects 2 | 4 = 6
    // there, not -1.
    Exec("insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, STATUS, NAME) values "
         "(10, 1, -1, -1, 0, 'tab')");
    struct TCase {
        const char* What;
        const char* Sql; // statements separated by "|"
        const char* Check;
        const char* Expected;
    };
    // The cases run in order on the same rows, so they can't be reordered. Reading widens upwards:
    // 2 | 4 = 6 in the first case, 6 | 8 = 14 for the tab and 2 | 16 = 18 for the event, whose
    // calendar keeps write mask 2. Narrowing cuts downwards: note 3 with 4 under a parent cut to 2
    // has 4 & 2 = 0, and to-do 40 with -1 takes over 6 and 2.
    const TCase cases[] = {
        {"a child widens its parent and the tree",
         "insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDNOTETREE) "
         "values (3, 2, 4, -1, 0, 13)",
         "select N2.READACCESS || '/' || N1.READACCESS || '/' || T.READACCESS from NOTES N2, NOTES N1, "
         "NOTETREES T "
         "where N2.IDNOTE = 2 and N1.IDNOTE = 1 and T.IDNOTETREE = 13",
         "6/6/6"},
        {"a narrower parent narrows its children", "update NOTES set READACCESS = 2 where IDNOTE = 2",
         "select READACCESS from NOTES where IDNOTE = 3", "0"},
        {"tabs take the note's masks", "update NOTES set WRITEACCESS = 3 where IDNOTE = 1",
         "select READACCESS || ':' || WRITEACCESS from NOTETABS where IDNOTETAB = 10", "6:3"},
        {"a tab widens its note", "update NOTETABS set READACCESS = 8 where IDNOTETAB = 10",
         "select READACCESS from NOTES where IDNOTE = 1", "14"},
        {"an event widens its calendar",
         "update CALENDARS set READACCESS = 2, WRITEACCESS = 2 where IDCALENDAR = 11|"
         "insert into TASKEDITVIEW (IDTASK, IDPARENT, READACCESS, WRITEACCESS, STATUS, CALENDAR) "
         "values (30, 0, 16, 16, 0, 11)",
         "select READACCESS || ':' || WRITEACCESS from CALENDARS where IDCALENDAR = 11", "18:2"},
        {"a narrower list narrows its to-dos",
         "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST) "
         "values (40, 0, -1, -1, 0, 12)|"
         "update TODOLISTS set READACCESS = 6, WRITEACCESS = 2 where IDTODOLIST = 12",
         "select READACCESS || ':' || WRITEACCESS from TODOS where IDTODO = 40", "6:2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Only the Sql column is split. The checks use || to join text and are run whole, so a
        // statement containing || can't be put into Sql.
        for (const QString& sql : QString::fromLatin1(c.Sql).split(u'|'))
            Exec(sql);
        EXPECT_EQ(Rows(QLatin1String(c.Check)), QLatin1String(c.Expected));
    }
}

// --- History --------------------------------------------------------------

TEST_F(TriggerTest, historyKeepsOldValuesAndOneNoteVersionPerTransaction) {
    Note(*DB, 1, 0, -1, -1);
    Exec(
        "insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, STATUS, NAME, TEXT) values "
        "(10, 1, -1, -1, 0, 'tab', 'old text')");
    // Two changes of the note and one of its tab in one transaction: one version.
    User->StartTransaction(1);
    // The last argument is true here, where the fixture's Exec passes false to run a statement in
    // a transaction of its own. The three updates have to share the transaction opened above, or
    // each would count as a new version.
    User->ExecWriteSQL(1, QStringLiteral("update NOTEEDITVIEW set TITLE = 'first' where IDNOTE = 1"), true);
    User->ExecWriteSQL(
        1, QStringLiteral("update NOTEEDITVIEW set TITLE = 'second', READACCESS = 6 where IDNOTE = 1"), true);
    User->ExecWriteSQL(1, QStringLiteral("update NOTETABEDITVIEW set TEXT = 'new text' where IDNOTETAB = 10"),
                       true);
    User->CommitTransaction(1);
    // One row is expected, with the values from before the first update: title 'n1' and mask -1,
    // no trace of 'first'. The editor is the exception: it names ANNA, who made the change, though
    // the owner had inserted the note.
    EXPECT_EQ(Rows("select TITLE || ':' || READACCESS || ':' || IDEDITOR from HISTNOTES where IDNOTE = 1"),
              QStringLiteral("n1:-1:%1").arg(Anna));
    // The tab took the new read mask, then its text changed: two tab versions
    // of the one note version.
    EXPECT_EQ(Rows("select T.TEXT || ':' || T.READACCESS from HISTNOTETABS T join HISTNOTES N on "
                   "N.IDHISTORY = T.IDNOTEHISTORY where T.IDNOTETAB = 10 order by T.IDHISTORY"),
              QStringLiteral("old text:-1,old text:6"));
    // A later transaction (another start time) writes another version.
    QThread::msleep(5);
    // Without the pause above, both transactions could carry the same start time, and this change
    // would be taken for part of the version already written.
    Exec(*User, "update NOTEEDITVIEW set TITLE = 'third' where IDNOTE = 1");
    EXPECT_EQ(Int("select count(*) from HISTNOTES where IDNOTE = 1"), 2);
    // A change outside the history columns writes none.
    Exec("update NOTES set PATH = 'p' where IDNOTE = 1");
    EXPECT_EQ(Int("select count(*) from HISTNOTES where IDNOTE = 1"), 2);

    // One generator numbers the seven history tables.
    Contact(*DB, 20, -1, -1);
    Task(*DB, 21, -1, -1);
    Exec("insert into GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS, "
         "SUBJECT) "
         "values (22, 0, 1, -1, -1, 0, 'g')");
    Exec("insert into PASSENTRYEDITVIEW (IDPASSENTRY, READACCESS, WRITEACCESS, STATUS, SUBJECT) values "
         "(23, -1, -1, 0, 'p')");
    Exec("insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST, TITLE) values "
         "(24, 0, -1, -1, 0, 12, 't')");
    // ANNA changes each of the five items once, which adds one history row per table. The owner's
    // inserts before this add none.
    for (const char* sql : {"update CONTACTEDITVIEW set SUBJECT = 'x' where IDCONTACT = 20",
                            "update TASKEDITVIEW set TITLE = 'x' where IDTASK = 21",
                            "update GROUPEDITVIEW set SUBJECT = 'x' where IDCONTACT = 22",
                            "update PASSENTRYEDITVIEW set SUBJECT = 'x' where IDPASSENTRY = 23",
                            "update TODOEDITVIEW set TITLE = 'x' where IDTODO = 24"})
        Exec(*User, QLatin1String(sql));
    const QString ids = Rows(
        "select IDHISTORY from (select IDHISTORY from HISTCONTACTS union all select IDHISTORY from "
        "HISTGROUPS "
        "union all select IDHISTORY from HISTNOTES union all select IDHISTORY from HISTNOTETABS union all "
        "select IDHISTORY from HISTPASSENTRIES union all select IDHISTORY from HISTTASKS union all "
        "select IDHISTORY from HISTTODOS) order by 1");
    // Two note versions and two tab versions take 1 to 4, the five updates 5 to 9. Generators are
    // not rolled back in Firebird, so a failed update added to this test could leave a gap in the
    // row.
    EXPECT_EQ(ids, QStringLiteral("1,2,3,4,5,6,7,8,9"));
    EXPECT_EQ(Rows("select SUBJECT || ':' || IDEDITOR from HISTCONTACTS"),
              QStringLiteral("c20:%1").arg(Anna));
    EXPECT_EQ(Rows("select TITLE from HISTTASKS"), QStringLiteral("t21"));
    // Deleting an item takes its history along.
    Exec("delete from CONTACTS where IDCONTACT = 20");
    // Deleting the note alone also has to clear the tab versions, which hang on the note's history
    // rows through IDNOTEHISTORY.
    Exec("delete from NOTES where IDNOTE = 1");
    EXPECT_EQ(Int("select count(*) from HISTCONTACTS"), 0);
    EXPECT_EQ(Int("select count(*) from HISTNOTES"), 0);
    EXPECT_EQ(Int("select count(*) from HISTNOTETABS"), 0);
}

} // namespace
