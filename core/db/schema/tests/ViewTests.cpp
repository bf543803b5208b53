// The views of the program database on a real embedded database, read and
// written as the owner and as ordinary logins holding exactly the rights of
// the grant list: who sees which rows, what the joined views return, which
// views take writes, and the catalogue shape the program relies on.
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/tests/SchemaFixture.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// The owner of a new database is user 1.
constexpr qint64 Owner = 1;
// The containers every item test puts its rows into (all public).
constexpr qint64 Calendar = 11;
constexpr qint64 TodoList = 12;
constexpr qint64 NoteTree = 13;

// The kinds Put can insert. The enumerator values aren't the ITEMTYPE numbers in the database: Tab
// has the value 3 here, but a tab is item type 6 in the trash view and 3 is an event. Tests
// therefore pass the item type beside the kind; don't cast one to the other.
enum class TKind { Contact, Group, Note, Tab, Task, Todo, PassEntry, PassGroup };

// Works with up to four connections: DB for the owner, User for the second login ANNA, and Bert
// and Carl, which a test opens when it needs them. Helpers without a TDB argument run as the
// owner, the others as the login whose connection they're given, and that choice decides which
// rows a view shows.
class ViewTest : public vexatest::SchemaTest {
protected:
    // The number of ANNA is looked up last, because it comes from the USERS row, which has to
    // exist by then. Tests use it as the expected editor and as IDUSER.
    void SetUp() override {
        SchemaTest::SetUp();
        ConnectSecondLogin();
        Anna = UserId(SecondLogin());
    }
    // The two extra connections are closed before the base class takes the database down. In a
    // test that never opened them the pointers are null and reset does nothing.
    void TearDown() override {
        Bert.reset();
        Carl.reset();
        SchemaTest::TearDown();
    }

    // Reads USERS as the owner. The comparison is case-sensitive, so the login has to be given as
    // it's stored, in upper case.
    qint64 UserId(const QString& login) {
        return Int(QStringLiteral("select IDUSER from USERS where NAME = '%1'").arg(login));
    }
    // A further login with the grant list and a USERS row of its own.
    std::unique_ptr<TDB> Login(const QString& login, qint64 mask, int fullAccess, qint64& id) {
        // AddUser returns the texts of what was refused, and an empty list means success. The
        // check is an EXPECT because the fatal ASSERT macros can't be used in a function that
        // returns a value; the test goes on and the texts appear in its failure message.
        const QStringList refused = AddUser(login, mask, fullAccess);
        EXPECT_TRUE(refused.isEmpty()) << refused.join(u'\n').toStdString();
        // Handed back through the reference, so the caller gets both the connection and the number
        // of the new login from one call.
        id = UserId(login);
        return Connect(login);
    }
    // BERT: bit 4, no full access.
    TDB& AddBert() {
        // BertId is 0 until this call fills it, so a test calls AddBert before it uses BertId as
        // an editor or user. The reference returned stays valid as long as the fixture keeps the
        // pointer.
        Bert = Login(QStringLiteral("BERT"), 4, 0, BertId);
        return *Bert;
    }
    // CARL: bit 8 and full access.
    TDB& AddCarl() {
        // Full access lets CARL read rows that his bit doesn't cover. Beside ANNA, who has none,
        // he shows both sides of the read rule.
        Carl = Login(QStringLiteral("CARL"), 8, 1, CarlId);
        return *Carl;
    }

    // The public calendar, to-do list and note tree, made by the owner.
    void AddContainers() {
        // Put writes these container ids into notes, events and to-dos, so a test calls this
        // before it inserts such items; tests that use contacts alone can leave it out. Both masks
        // are -1, for everyone, so the container itself hides nothing and a test sees the effect
        // of the item's own mask.
        Exec(QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, "
                            "IDEDITOR, NAME) values (%1, 1, -1, -1, 1, 'calendar')")
                 .arg(Calendar));
        Exec(QStringLiteral("insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, "
                            "IDEDITOR, NAME) values (%1, 1, -1, -1, 1, 'list')")
                 .arg(TodoList));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, "
                            "IDEDITOR, NAME) values (%1, 1, -1, -1, 1, 'tree')")
                 .arg(NoteTree));
    }

    // Inserts an item through its edit view over the connection of the
    // login `editor` (the triggers stamp that login as creator and editor;
    // the values given say the same).
    static void Put(TDB& db, qint64 editor, TKind kind, qint64 id, qint64 readAccess, int status,
                    qint64 parent = 0, qint64 writeAccess = -1) {
        // Each kind has its own text because the column names differ, but the marker numbers mean
        // the same in every text: %1 id, %2 and %3 the read and write masks, %4 the editor, %5 the
        // status, %6 the parent, and %7 to %9 the note tree, calendar and to-do list.
        QString sql;
        switch (kind) {
        case TKind::Contact:
            // A contact has no parent column in this text, so the parent argument has no effect
            // for it. IDACCOUNT is fixed at 1, the account the containers use too.
            sql =
                QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, "
                               "IDCREATOR, IDEDITOR, STATUS, SUBJECT) values (%1, 1, %2, %3, %4, %4, %5, "
                               "'subject %1')");
            break;
        case TKind::Group:
            sql = QStringLiteral(
                "insert into GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, "
                "WRITEACCESS, IDCREATOR, IDEDITOR, STATUS, SUBJECT) values (%1, %6, 1, %2, %3, "
                "%4, %4, %5, 'subject %1')");
            break;
        case TKind::Note:
            // Two different links: IDPARENT is the note above this one, 0 for a top note, and
            // IDNOTETREE is the tree that holds it. The trash view reports the tree as the parent
            // of a note.
            sql = QStringLiteral(
                "insert into NOTEEDITVIEW (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, IDCREATOR, "
                "IDEDITOR, STATUS, TITLE, IDNOTETREE) values (%1, %6, %2, %3, %4, %4, %5, "
                "'title %1', %7)");
            break;
        case TKind::Tab:
            // For a tab the parent argument goes into IDNOTE, the note it belongs to. With the
            // default 0 the tab belongs to no note, a case the trash test uses.
            sql = QStringLiteral("insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, "
                                 "IDCREATOR, IDEDITOR, STATUS, NAME) values (%1, %6, %2, %3, %4, %4, %5, "
                                 "'tab %1')");
            break;
        case TKind::Task:
            // The parent tells single events from series: 0 is a single event, the event's own id
            // makes it a series master, and the id of a master makes it an occurrence. So 3042
            // with parent 3042 is a master and 3043 with parent 3042 one of its occurrences.
            sql = QStringLiteral(
                "insert into TASKEDITVIEW (IDTASK, IDPARENT, READACCESS, WRITEACCESS, IDCREATOR, "
                "IDEDITOR, STATUS, TITLE, STARTTIME, ENDTIME, CALENDAR) values (%1, %6, %2, %3, "
                "%4, %4, %5, 'title %1', '2026-03-02 10:00', '2026-03-02 11:00', %8)");
            break;
        case TKind::Todo:
            sql = QStringLiteral(
                "insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, IDCREATOR, "
                "IDEDITOR, STATUS, TITLE, IDLIST) values (%1, %6, %2, %3, %4, %4, %5, "
                "'title %1', %9)");
            break;
        case TKind::PassEntry:
            // Like a contact, a password entry has no parent in this text; password groups do have
            // one.
            sql = QStringLiteral(
                "insert into PASSENTRYEDITVIEW (IDPASSENTRY, READACCESS, WRITEACCESS, IDCREATOR, "
                "IDEDITOR, STATUS, SUBJECT) values (%1, %2, %3, %4, %4, %5, 'subject %1')");
            break;
        case TKind::PassGroup:
            sql = QStringLiteral(
                "insert into PASSGROUPEDITVIEW (IDPASSGROUP, IDPARENT, READACCESS, WRITEACCESS, "
                "IDCREATOR, IDEDITOR, STATUS, SUBJECT) values (%1, %6, %2, %3, %4, %4, %5, "
                "'subject %1')");
            break;
        }
        // Placeholders a kind does not use are left out of its text.
        sql.replace(QStringLiteral("%1"), QString::number(id));
        // Replacing by text keeps each number bound to its own marker. Chained arg calls fill the
        // lowest marker still present, so in the event text, which has %6 and %8 but no %7, the
        // seventh value (note tree 13) would land in the calendar column. It also fills both
        // places where a marker occurs twice, as %1 does in the key and the title. The values are
        // plain numbers and can't bring in new markers.
        sql.replace(QStringLiteral("%2"), QString::number(readAccess));
        sql.replace(QStringLiteral("%3"), QString::number(writeAccess));
        sql.replace(QStringLiteral("%4"), QString::number(editor));
        sql.replace(QStringLiteral("%5"), QString::number(status));
        sql.replace(QStringLiteral("%6"), QString::number(parent));
        sql.replace(QStringLiteral("%7"), QString::number(NoteTree));
        sql.replace(QStringLiteral("%8"), QString::number(Calendar));
        sql.replace(QStringLiteral("%9"), QString::number(TodoList));
        // Runs on the connection passed in, not the owner's, since the triggers take the creator
        // and editor from the login. A caller therefore passes a connection and an editor number
        // that belong together.
        Exec(db, sql);
    }
    void AddReminder(qint64 id, qint64 item, int itemType, const char* showTime) {
        // Written by the owner straight into the table. IDTASK takes the id of any kind of item,
        // not just an event, and ITEMTYPE says which kind it is; the reminder views need both to
        // match. The id is repeated in the texts, so a result shows which reminder it came from:
        // 101 has 'text 101' and 'program 101'.
        Exec(QStringLiteral("insert into REMINDERS (IDREMINDER, IDTASK, ITEMTYPE, SHOWTIME, MESSAGETEXT, "
                            "RUNPROGRAM) values (%1, %2, %3, '%4', 'text %1', 'program %1')")
                 .arg(id)
                 .arg(item)
                 .arg(itemType)
                 .arg(QString::fromLatin1(showTime)));
    }
    // The state of a reminder for the login of `db` (2 dismissed).
    static void SetReminderState(TDB& db, qint64 user, qint64 reminder, int status) {
        // Inserts the login's own state row and doesn't update one, so a test calls it once for
        // each login and reminder. Status 1 is snoozed, which leaves the reminder active, and 2 is
        // dismissed.
        Exec(db, QStringLiteral("insert into REMINDERUSERDATAVIEW (IDREMINDER, IDUSER, SHOWTIME, STATUS) "
                                "values (%1, %2, '2026-03-02 09:00', %3)")
                     .arg(reminder)
                     .arg(user)
                     .arg(status));
    }

    // The result is one string with the values joined by commas, empty when no row matches.
    // Queries that return several values join them into one column with ||, and since || gives
    // null as soon as one part is null, columns that may be null are wrapped in coalesce first.
    static QString Rows(TDB& db, const QString& sql) { return db.ReadFieldAsCommaString(sql); }
    static QString Rows(TDB& db, const char* sql) { return Rows(db, QString::fromLatin1(sql)); }
    // The column names of a table or view in their defined order, as one comma string. Catalogue
    // names are padded with blanks, hence the trim, and they're stored in upper case, so the
    // relation has to be given that way.
    QString Columns(const QString& relation) {
        return Rows(*DB, QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where "
                                        "RDB$RELATION_NAME = '%1' order by RDB$FIELD_POSITION")
                             .arg(relation));
    }

    // All three numbers are 0, which is no user, until the login in question has been made.
    qint64 Anna = 0;
    qint64 BertId = 0;
    qint64 CarlId = 0;
    std::unique_ptr<TDB> Bert;
    std::unique_ptr<TDB> Carl;
};

// --- Catalogue ------------------------------------------------------------

// Views that select every column of one table, in the table's order, and
// take writes.
struct TTableView {
    // Taken as catalogue names, so in upper case.
    const char* view;
    const char* table;
};
// A new view needs an entry either here or in ColumnViews, and the total in the first test has to
// be raised, or that test fails. An entry here promises two things that are checked: the same
// columns as the table in the same order, and update and delete rights for an ordinary login.
const TTableView TableViews[] = {
    {"ACCOUNTUSERDATAVIEW", "ACCOUNTUSERDATA"},
    {"CALENDARUSERDATAVIEW", "CALENDARUSERDATA"},
    {"CONTACTFIELDUSERDATAVIEW", "CONTACTFIELDUSERDATA"},
    {"FIELDEDITVIEW", "FIELDS"},
    {"GROUPUSERDATAVIEW", "GROUPUSERDATA"},
    {"INDEXVIEW", "INDICES"},
    {"MAILACCOUNTVIEW", "MAILACCOUNTS"},
    {"MAILFOLDERVIEW", "MAILFOLDERS"},
    {"MAILICONVIEW", "MAILICONS"},
    {"MAILIDENTITYVIEW", "MAILIDENTITIES"},
    {"MAILSMTPSERVERVIEW", "MAILSMTPSERVERS"},
    {"MESSAGEVIEW", "MESSAGES"},
    {"MESSAGEEMAILVIEW", "MESSAGEEMAILS"},
    {"MAILRULEVIEW", "MAILRULES"},
    {"MAILRULECONDITIONVIEW", "MAILRULECONDITIONS"},
    {"MAILRULEACTIONVIEW", "MAILRULEACTIONS"},
    {"REMINDERUSERDATAVIEW", "REMINDERUSERDATA"},
    {"NOTEUSERDATAVIEW", "NOTEUSERDATA"},
    {"NOTETABUSERDATAVIEW", "NOTETABUSERDATA"},
    {"NOTETREEUSERDATAVIEW", "NOTETREEUSERDATA"},
    {"PARAMVIEW", "PARAMS"},
    {"PARAM2VIEW", "PARAMS2"},
    {"PARTICIPANTVIEW", "PARTICIPANTS"},
    {"PASSENTRYFIELDUSERDATAVIEW", "PASSENTRYFIELDUSERDATA"},
    {"PASSENTRYUSERDATAVIEW", "PASSENTRYUSERDATA"},
    {"PASSGROUPUSERDATAVIEW", "PASSGROUPUSERDATA"},
    {"PGPKEYVIEW", "PGPKEYS"},
    {"RECEIVEDMESSAGEVIEW", "RECEIVEDMESSAGES"},
    {"SYNCINFOVIEW", "SYNCINFO"},
    {"TASKFIELDUSERDATAVIEW", "TASKFIELDUSERDATA"},
    {"TASKUSERDATAVIEW", "TASKUSERDATA"},
    {"TEMPLATEVIEW", "TEMPLATES"},
    {"THREADVIEW", "THREADS"},
    {"TODOUSERDATAVIEW", "TODOUSERDATA"},
    {"TODOLISTUSERDATAVIEW", "TODOLISTUSERDATA"},
    {"VIEWPARAMVIEW", "VIEWPARAMS"},
    {"CONTACTEDITVIEW", "CONTACTS"},
    {"GROUPEDITVIEW", "GROUPS"},
    {"NOTEEDITVIEW", "NOTES"},
    {"NOTETABEDITVIEW", "NOTETABS"},
    {"PASSENTRYEDITVIEW", "PASSENTRIES"},
    {"PASSGROUPEDITVIEW", "PASSGROUPS"},
    {"TASKEDITVIEW", "TASKS"},
    {"TODOEDITVIEW", "TODOS"},
    {"CALENDAREDITVIEW", "CALENDARS"},
    {"NOTETREEEDITVIEW", "NOTETREES"},
    {"TODOLISTEDITVIEW", "TODOLISTS"},
    {"HISTCONTACTVIEW", "HISTCONTACTS"},
    {"HISTGROUPVIEW", "HISTGROUPS"},
    {"HISTNOTEVIEW", "HISTNOTES"},
    {"HISTNOTETABVIEW", "HISTNOTETABS"},
    {"HISTPASSENTRYVIEW", "HISTPASSENTRIES"},
    {"HISTTASKVIEW", "HISTTASKS"},
    {"HISTTODOVIEW", "HISTTODOS"},
    {"REMINDEREDITVIEW", "REMINDERS"},
    {"ATTACHMENTEDITVIEW", "ATTACHMENTS"},
    {"ANCHOREDITVIEW", "ANCHORS"},
};

// Views with columns of their own, read-only, with their columns in order.
struct TColumnsView {
    const char* view;
    // Compared as text with what Columns returns, so the names are separated by commas without
    // blanks and their order counts. A "*" at the end is expanded by ExpectedColumns.
    const char* columns;
};
// Starts with a comma so that it can be appended directly to the columns before it. The note,
// event and to-do full views end with these seven columns, which describe the reminder picked for
// the item.
const char* const ReminderColumns =
    ",IDREMINDER,SHOWTIME,SOUNDTYPE,SOUNDFILE,MESSAGETYPE,MESSAGETEXT,RUNPROGRAM";
const TColumnsView ColumnViews[] = {
    {"ACCOUNTFULLVIEW", "IDACCOUNT,NAME,LASTCHANGED,COLLAPSED"},
    {"CALENDARFULLVIEW",
     "IDCALENDAR,IDACCOUNT,LASTCHANGED,NAME,COLOR,READONLY,CALENDARINDEX,SELECTED,IDEDITOR,"
     "READACCESS,WRITEACCESS,REMINDER,DISABLEREMINDERS"},
    {"GROUPFULLVIEW", "IDCONTACT,STATUS,CREATED,LASTCHANGED,SUBJECT,COLLADR,FIELDSDATA,IDPARENT,GROUPINDEX,"
                      "EXPANDED,IDEDITOR,READACCESS,WRITEACCESS,FIELDSDATA2,TAGS,IDACCOUNT"},
    {"NOTEFULLVIEW",
     "IDNOTE,IDPARENT,STATUS,CREATED,LASTCHANGED,TITLE,ICONINDEX,IDNOTETREE,EXPANDED,SELECTEDTAB,"
     "NOTEINDEX,IDEDITOR,READACCESS,WRITEACCESS,TAGS,STICKY,STRECT,STCOLOR,STONTOP,FAVORITE,"
     "LASTVIEWED*"},
    {"NOTETABFULLVIEW",
     "IDNOTETAB,IDNOTE,STATUS,LASTCHANGED,NAME,TEXT,FORMATEDTEXT,COLOR,CARPOS,TABINDEX,IDEDITOR,"
     "READACCESS,WRITEACCESS,TEXT2,BACKCOLOR,RESIZEDIMAGES,MARGINS"},
    {"NOTETREEFULLVIEW",
     "IDNOTETREE,IDACCOUNT,LASTCHANGED,NAME,COLOR,SELECTEDNOTE,TREEINDEX,IDEDITOR,READACCESS,WRITEACCESS"},
    {"PASSENTRYFULLVIEW",
     "IDPASSENTRY,STATUS,CREATED,LASTCHANGED,SUBJECT,FIELDSDATA,SELPAGE,IDEDITOR,READACCESS,"
     "WRITEACCESS,FIELDSDATA2,TAGS,ICONINDEX,LASTUSED"},
    {"PASSGROUPFULLVIEW",
     "IDPASSGROUP,STATUS,CREATED,LASTCHANGED,SUBJECT,ICONINDEX,IDPARENT,GROUPINDEX,EXPANDED,"
     "IDEDITOR,READACCESS,WRITEACCESS"},
    {"TASKFULLVIEW",
     "IDTASK,IDPARENT,STATUS,CREATED,LASTCHANGED,TITLE,TEXT,STARTTIME,ENDTIME,LOCATION,PRIORITY,"
     "COMPLETION,EXCLUSIVE,REPEATING,ALLDAY,COMPLETED,CATEGORY,IDCONTACT,IDFIELD,IDEDITOR,"
     "READACCESS,WRITEACCESS,TEXT2,TAGS,FIELDSDATA,FIELDSDATA2,TASKINDEX,CALENDAR,GOOGLEMEETING*"},
    {"TODOFULLVIEW",
     "IDTODO,IDPARENT,STATUS,CREATED,LASTCHANGED,TITLE,TEXT,STARTTIME,ENDTIME,LOCATION,PRIORITY,"
     "COMPLETION,COMPLETED,CATEGORY,IDLIST,EXPANDED,TODOINDEX,SHOWINSCH,IDEDITOR,READACCESS,"
     "WRITEACCESS,TEXT2,TAGS,FIELDSDATA,FIELDSDATA2,FLOATING,FOLLOWUPID*"},
    {"TODOLISTFULLVIEW",
     "IDTODOLIST,IDACCOUNT,LASTCHANGED,NAME,COLOR,SELECTEDTODO,LISTINDEX,IDEDITOR,READACCESS,WRITEACCESS"},
    {"CONTACTFIELDFULLVIEW", "IDFIELD,IDPARENT,LASTCHANGED,ENABLED,NAME,GRINDEX,FIELDTYPE,TASKCATEGORY,"
                             "SHOWATBOTTOM,FIELDINDEX,FIELDVALUES,DEFFIELDINDEX"},
    {"PASSENTRYFIELDFULLVIEW", "IDFIELD,LASTCHANGED,ENABLED,NAME,FIELDTYPE,FIELDINDEX,DEFFIELDINDEX"},
    {"TASKFIELDFULLVIEW", "IDFIELD,ITEMTYPE,LASTCHANGED,NAME,FIELDINDEX,FIELDTYPE,FIELDVALUES"},
    {"FIELDFULLVIEW", "IDTABLE,IDPARENT,IDFIELD,VISIBLE,WIDTH,FIELDINDEX,DEFVISIBLE,DEFWIDTH,DEFFIELDINDEX"},
    {"REMINDERACTIVEVIEW",
     "IDREMINDER,IDTASK,ITEMTYPE,IDFIELD,SHOWTIME,SOUNDTYPE,SOUNDFILE,MESSAGETYPE,MESSAGETEXT,RUNPROGRAM"},
    {"REMINDERFULLVIEW", "IDREMINDER,IDTASK,ITEMTYPE,IDFIELD,REMSHOWTIME,USERSHOWTIME,SOUNDTYPE,SOUNDFILE,"
                         "MESSAGETYPE,MESSAGETEXT,RUNPROGRAM,STATUS,REMINDIN"},
    {"ATTACHMENTFULLVIEW",
     "ITEMTYPE,IDATTACHMENT,IDPARENT,LASTCHANGED,FILENAME,DATA,IDEDITOR,WRITEACCESS,STATUS,SIZE"},
    {"ATTACHMENTNAMEVIEW", "IDATTACHMENT,IDPARENT,LASTCHANGED,FILENAME"},
    {"ANCHORFULLVIEW", "IDANCHOR,IDPARENT,NAME,ITEMNO,IDEDITOR,WRITEACCESS,STATUS"},
    {"TRASHVIEW", "ITEMTYPE,IDITEM,IDPARENT,CREATED,LASTCHANGED,DELETED,SUBJECT,PATH,IDEDITOR"},
    {"USERVIEW", "NAME,USERMASK,FULLNAME"},
};

// For example "IDNOTE,...,LASTVIEWED*" loses its star and becomes
// "IDNOTE,...,LASTVIEWED,IDREMINDER,SHOWTIME,...,RUNPROGRAM". A list without the star is returned
// as it is.
QString ExpectedColumns(const char* columns) {
    QString text = QString::fromLatin1(columns);
    // A trailing "*" stands for the reminder columns.
    if (text.endsWith(u'*')) text = text.chopped(1) + QString::fromLatin1(ReminderColumns);
    return text;
}

// Ties the two tables above to the catalogue in both directions: a view missing from the tables
// and an entry without a view each fail. The tests that loop over the tables rely on this to cover
// every view. A filled RDB$VIEW_BLR tells a view from a table, and system flag 0 leaves out the
// engine's own relations.
TEST_F(ViewTest, theSchemaHoldsExactlyTheSeventyNineViews) {
    EXPECT_EQ(
        Int("select count(*) from RDB$RELATIONS where RDB$VIEW_BLR is not null and RDB$SYSTEM_FLAG = 0"), 79);
    // A set drops duplicates, so a view listed twice makes the size fall below 79. That check is
    // fatal, because the comparison of names after it would mean little with faulty tables.
    std::set<QString> expected;
    for (const TTableView& v : TableViews)
        expected.insert(QString::fromLatin1(v.view));
    for (const TColumnsView& v : ColumnViews)
        expected.insert(QString::fromLatin1(v.view));
    ASSERT_EQ(expected.size(), 79u) << "the tables of this test name every view once";
    // The select has no order, and none is needed since both sides are compared as sets. Trim
    // matters here: padded names would match no entry.
    const QStringList names =
        Rows(*DB, "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$VIEW_BLR "
                  "is not null and RDB$SYSTEM_FLAG = 0")
            .split(u',');
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()), expected);
}

// Each statement is run for its acceptance alone. The condition 1 = 0 matches no row, so nothing
// changes and the loop needs no data.
TEST_F(ViewTest, singleTableViewsKeepTheTableColumnsAndTakeWrites) {
    for (const TTableView& v : TableViews) {
        const QString view = QString::fromLatin1(v.view);
        EXPECT_EQ(Columns(view), Columns(QString::fromLatin1(v.table))) << v.view;
        // Any column will do as the target of the update, and the first one can be taken from the
        // catalogue for every view. CONTACTEDITVIEW, for instance, gives "update CONTACTEDITVIEW
        // set IDCONTACT = IDCONTACT where 1 = 0".
        const QString first = Columns(view).section(u',', 0, 0);
        // The engine refuses a write to a read-only view when it prepares it.
        EXPECT_FALSE(Refused(QStringLiteral("update %1 set %2 = %2 where 1 = 0").arg(view, first))) << v.view;
        // The owner's attempt shows that the view itself takes writes; the same text as ANNA shows
        // that the grant list gives the right as well. Deleting is a separate right and gets its
        // own statement.
        EXPECT_FALSE(Refused(*User, QStringLiteral("update %1 set %2 = %2 where 1 = 0").arg(view, first)))
            << v.view;
        EXPECT_FALSE(Refused(*User, QStringLiteral("delete from %1 where 1 = 0").arg(view))) << v.view;
    }
}

TEST_F(ViewTest, joinedViewsHaveTheirColumnsInOrderAndAreReadOnly) {
    // Two views of one table without a rule, which only grant keeps other
    // logins from writing.
    const std::set<QString> selectOnly = {QStringLiteral("ATTACHMENTNAMEVIEW"), QStringLiteral("USERVIEW")};
    // Two separate reasons for a refusal are covered. The owner isn't held back by grants, so a
    // refusal there comes from the view itself; for ANNA a missing grant is enough.
    for (const TColumnsView& v : ColumnViews) {
        const QString view = QString::fromLatin1(v.view);
        EXPECT_EQ(Columns(view), ExpectedColumns(v.columns)) << v.view;
        const QString first = Columns(view).section(u',', 0, 0);
        const QString update = QStringLiteral("update %1 set %2 = %2 where 1 = 0").arg(view, first);
        // The two views in selectOnly would accept the owner's update, as they read a single
        // table. For them the checks as ANNA below are the ones that count.
        if (!selectOnly.count(view)) EXPECT_TRUE(Refused(update)) << v.view;
        EXPECT_TRUE(Refused(*User, update)) << v.view;
        EXPECT_TRUE(Refused(*User, QStringLiteral("delete from %1 where 1 = 0").arg(view))) << v.view;
    }
}

// --- The read rule --------------------------------------------------------

// Rows of each combination of read mask, status and editor, inserted by
// their editor; two viewers: ANNA (bit 2) and CARL (bit 8, full access).
struct TRuleCase {
    qint64 readAccess; // 0 private, -1 everyone, Own the viewer bit, 16 nobody
    // 0 is a live row and 1 a row in the trash.
    int status;
    // True when the viewer inserts the row and so becomes its editor; otherwise BERT inserts it.
    bool viewerEdits;
};
// A placeholder for the bit of whichever viewer is being tested, so that one list of cases serves
// both. The tests put the real bit in its place before the insert, 2 for ANNA and 8 for CARL, and
// -2 doesn't reach the database.
constexpr qint64 Own = -2;

// Every combination of four masks, the statuses and two editors: 16 cases with the status, 8
// without. The order matters, because the tests number their rows by walking the list once to
// insert and once more to check. With the first id 1000, case {-1, 0, true} is row 1000, {-1, 0,
// false} is 1001 and {-1, 1, true} is 1002.
std::vector<TRuleCase> RuleCases(bool withStatus) {
    std::vector<TRuleCase> cases;
    // Bit 16 belongs to no login here: the owner has 1, ANNA 2, BERT 4 and CARL 8. It stands for a
    // row shared with somebody else, unlike 0, which is shared with nobody.
    for (const qint64 ra : {qint64(-1), qint64(0), Own, qint64(16)})
        for (const int status : withStatus ? std::vector<int>{0, 1} : std::vector<int>{0})
            for (const bool viewerEdits : {true, false})
                cases.push_back({ra, status, viewerEdits});
    return cases;
}

// The read rule written a second time in C++, as the expectation to hold the views against. It
// works on the case as listed, with Own still unreplaced.
bool Visible(const TRuleCase& c, bool fullAccess, bool withStatus) {
    // Full access and being the editor come first because they outweigh both the mask and the
    // trash: a viewer reads an own private row even when its status is 1.
    if (fullAccess || c.viewerEdits) return true;
    // For anyone else the trash hides a row whatever its mask. A row with ANNA's bit and status 1
    // from BERT is hidden with withStatus set. Container and history views have no such test, so
    // they pass false.
    if (withStatus && c.status != 0) return false;
    return c.readAccess == -1 || c.readAccess == Own;
}

// Names the failing combination, since a failure inside the loops would otherwise show just two
// counts.
QString CaseText(const TRuleCase& c, const char* viewer) {
    return QStringLiteral("viewer %1, READACCESS %2, STATUS %3, %4")
        .arg(QString::fromLatin1(viewer))
        .arg(c.readAccess == Own ? QStringLiteral("own bit") : QString::number(c.readAccess))
        .arg(c.status)
        .arg(c.viewerEdits ? QStringLiteral("viewer is editor") : QStringLiteral("another editor"));
}

TEST_F(ViewTest, contactEditViewShowsLiveRowsByMaskAndTrashOnlyToEditorAndFullAccess) {
    TDB& bert = AddBert();
    TDB& carl = AddCarl();
    // The id ranges keep the viewers' rows apart: 16 cases give ANNA 1000 to 1015 and CARL 2000 to
    // 2015. Each viewer needs a set of rows, as the bit and the editor in them depend on who
    // looks.
    struct TViewer {
        const char* name;
        TDB* db;
        qint64 id;
        qint64 bit;
        bool full;
        qint64 firstId;
    };
    const TViewer viewers[] = {{"ANNA", User.get(), Anna, SecondMask, false, 1000},
                               {"CARL", &carl, CarlId, 8, true, 2000}};
    const std::vector<TRuleCase> cases = RuleCases(true);
    for (const TViewer& v : viewers) {
        qint64 id = v.firstId;
        for (const TRuleCase& c : cases) {
            const qint64 ra = c.readAccess == Own ? v.bit : c.readAccess;
            // BERT is the other editor because he's neither of the two viewers. The row goes in
            // over the editor's own connection, as the triggers would otherwise stamp a different
            // login.
            Put(c.viewerEdits ? *v.db : bert, c.viewerEdits ? v.id : BertId, TKind::Contact, id++, ra,
                c.status);
        }
    }
    // All rows are in place before the first check, so each viewer is also tested with the rows of
    // the other one in the table.
    for (const TViewer& v : viewers) {
        qint64 id = v.firstId;
        for (const TRuleCase& c : cases) {
            const qint64 editor = c.viewerEdits ? v.id : BertId;
            // Makes sure that the row really represents its case. If a trigger had stamped another
            // editor, the count below would be judged against the wrong expectation, so the test
            // stops here. It reads the table as the owner, not the view under test.
            ASSERT_EQ(Int(QStringLiteral("select IDEDITOR from CONTACTS where IDCONTACT = %1").arg(id)),
                      editor);
            EXPECT_EQ(
                Int(*v.db,
                    QStringLiteral("select count(*) from CONTACTEDITVIEW where IDCONTACT = %1").arg(id)),
                Visible(c, v.full, true) ? 1 : 0)
                << CaseText(c, v.name).toStdString();
            ++id;
        }
    }
    // The owner has full access: every row.
    EXPECT_EQ(Int("select count(*) from CONTACTEDITVIEW where IDCONTACT between 1000 and 2999"),
              qint64(2 * cases.size()));
}

// One id per case serves three rows, a calendar, a contact and an old version of that contact, all
// with the same mask and editor. One expectation then covers the calendar edit view, the calendar
// full view and the history view.
TEST_F(ViewTest, containerAndHistoryViewsApplyTheFourRulesWithoutStatus) {
    TDB& bert = AddBert();
    TDB& carl = AddCarl();
    struct TViewer {
        const char* name;
        TDB* db;
        qint64 id;
        qint64 bit;
        bool full;
        qint64 firstId;
    };
    // Eight cases each give the ids 100 to 107 and 200 to 207, which lie clear of calendar 11 and
    // inside the range 100 to 299 counted at the end.
    const TViewer viewers[] = {{"ANNA", User.get(), Anna, SecondMask, false, 100},
                               {"CARL", &carl, CarlId, 8, true, 200}};
    const std::vector<TRuleCase> cases = RuleCases(false);
    for (const TViewer& v : viewers) {
        qint64 id = v.firstId;
        for (const TRuleCase& c : cases) {
            const qint64 ra = c.readAccess == Own ? v.bit : c.readAccess;
            const qint64 editor = c.viewerEdits ? v.id : BertId;
            Exec(c.viewerEdits ? *v.db : bert,
                 QStringLiteral(
                     "insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, "
                     "IDEDITOR, NAME) values (%1, 1, %2, -1, %3, 'calendar')")
                     .arg(id)
                     .arg(ra)
                     .arg(editor));
            // A version of a contact carries the masks and editor it had.
            Exec(QStringLiteral(
                     "insert into HISTCONTACTS (IDHISTORY, IDCONTACT, READACCESS, WRITEACCESS, "
                     "LASTCHANGED, IDEDITOR, SUBJECT) values (gen_id(GEN_HISTORY_ID, 1), %1, %2, -1, "
                     "current_timestamp, %3, 'old')")
                     .arg(id)
                     .arg(ra)
                     .arg(editor));
            // Its contact with the same masks and editor: a version is read
            // only where its item is read as well.
            Put(c.viewerEdits ? *v.db : bert, editor, TKind::Contact, id, ra, c.status);
            ++id;
        }
    }
    for (const TViewer& v : viewers) {
        qint64 id = v.firstId;
        for (const TRuleCase& c : cases) {
            const qint64 editor = c.viewerEdits ? v.id : BertId;
            ASSERT_EQ(Int(QStringLiteral("select IDEDITOR from CALENDARS where IDCALENDAR = %1").arg(id)),
                      editor);
            // The version is written by the owner straight into the history table, so this
            // confirms that it kept the editor it was given and not the owner.
            ASSERT_EQ(Int(QStringLiteral("select IDEDITOR from HISTCONTACTS where IDCONTACT = %1").arg(id)),
                      editor);
            // The cases of this test all have status 0, so a row is visible by editor, mask or
            // full access. ANNA gets 1 for six of her eight rows: her own four, and BERT's rows
            // with mask -1 or with her bit. CARL gets 1 for all eight.
            const qint64 expected = Visible(c, v.full, false) ? 1 : 0;
            EXPECT_EQ(
                Int(*v.db,
                    QStringLiteral("select count(*) from CALENDAREDITVIEW where IDCALENDAR = %1").arg(id)),
                expected)
                << "calendar, " << CaseText(c, v.name).toStdString();
            EXPECT_EQ(
                Int(*v.db,
                    QStringLiteral("select count(*) from CALENDARFULLVIEW where IDCALENDAR = %1").arg(id)),
                expected)
                << "calendar full view, " << CaseText(c, v.name).toStdString();
            EXPECT_EQ(
                Int(*v.db,
                    QStringLiteral("select count(*) from HISTCONTACTVIEW where IDCONTACT = %1").arg(id)),
                expected)
                << "history, " << CaseText(c, v.name).toStdString();
            ++id;
        }
    }
    EXPECT_EQ(Int("select count(*) from HISTCONTACTVIEW where IDCONTACT between 100 and 299"),
              qint64(2 * cases.size()));
}

// GHOST holds the granted rights but has no number, no mask and no full access, so neither the
// editor nor a bit can match. That leaves live rows whose read mask is -1: contact 1 and calendar
// 11.
TEST_F(ViewTest, aLoginWithoutUsersRowSeesOnlyRowsForEveryone) {
    AddContainers();
    Put(*DB, Owner, TKind::Contact, 1, -1, 0);
    Put(*DB, Owner, TKind::Contact, 2, 1, 0);  // the owner's bit
    Put(*DB, Owner, TKind::Contact, 3, -1, 1); // in the trash
    Exec("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, IDEDITOR, NAME) "
         "values "
         "(21, 1, 0, 0, 1, 'private')");
    // Rights without a USERS row (a deleted user whose login kept them).
    ASSERT_TRUE(Grant(QStringLiteral("GHOST")).isEmpty());
    auto ghost = Connect(QStringLiteral("GHOST"));
    struct TCase {
        const char* sql;
        const char* rows;
    };
    // An empty string means that no row came back, while "0" is the one row that a count always
    // returns. Contact 3 is for everyone but in the trash, so it's asked for by itself and has to
    // stay hidden.
    const TCase cases[] = {
        {"select IDCONTACT from CONTACTEDITVIEW order by IDCONTACT", "1"},
        {"select IDCALENDAR from CALENDAREDITVIEW order by IDCALENDAR", "11"},
        {"select IDCONTACT from CONTACTEDITVIEW where IDCONTACT = 3", ""},
        {"select count(*) from TRASHVIEW", "0"},
        {"select count(*) from FIELDEDITVIEW", "0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Rows(*ghost, c.sql), QString::fromLatin1(c.rows)) << c.sql;
}

// --- Per-user views -------------------------------------------------------

struct TUserDataCase {
    // One entry is a view over a table that holds rows of many users, with the statements needed
    // to try it. The test reads the view as a login and the table as the owner, who sees every
    // user's rows there.
    const char* view;
    const char* table;
    const char* key;               // the column of %1
    const char* value;             // a number column that the test changes
    const char* insert;            // %1 key, %2 user, %3 value
    const char* insertWithoutUser; // %1 key, %3 value
};
// PARAM2VIEW names IDPARENT as both key and value because its statements have no number to change;
// the test then leaves out the update step for it.
const TUserDataCase UserDataCases[] = {
    {"TASKUSERDATAVIEW", "TASKUSERDATA", "IDTASK", "TASKINDEX",
     "insert into TASKUSERDATAVIEW (IDTASK, IDUSER, TASKINDEX) values (%1, %2, %3)",
     "insert into TASKUSERDATAVIEW (IDTASK, TASKINDEX) values (%1, %3)"},
    {"NOTEUSERDATAVIEW", "NOTEUSERDATA", "IDNOTE", "NOTEINDEX",
     "insert into NOTEUSERDATAVIEW (IDNOTE, IDUSER, NOTEINDEX) values (%1, %2, %3)",
     "insert into NOTEUSERDATAVIEW (IDNOTE, NOTEINDEX) values (%1, %3)"},
    {"REMINDERUSERDATAVIEW", "REMINDERUSERDATA", "IDREMINDER", "REMINDIN",
     "insert into REMINDERUSERDATAVIEW (IDREMINDER, IDUSER, STATUS, REMINDIN) values (%1, %2, 0, %3)",
     "insert into REMINDERUSERDATAVIEW (IDREMINDER, STATUS, REMINDIN) values (%1, 0, %3)"},
    {"INDEXVIEW", "INDICES", "IDITEM", "ITEMINDEX",
     "insert into INDEXVIEW (IDUSER, IDPARENT, IDITEM, ITEMINDEX) values (%2, 5, %1, %3)",
     "insert into INDEXVIEW (IDPARENT, IDITEM, ITEMINDEX) values (5, %1, %3)"},
    {"VIEWPARAMVIEW", "VIEWPARAMS", "IDVIEW", "SELECTEDITEM",
     "insert into VIEWPARAMVIEW (IDUSER, IDVIEW, IDPARENT, SELECTEDITEM) values (%2, %1, 0, %3)",
     "insert into VIEWPARAMVIEW (IDVIEW, IDPARENT, SELECTEDITEM) values (%1, 0, %3)"},
    {"TEMPLATEVIEW", "TEMPLATES", "IDTEMPLATE", "TEMPLATEINDEX",
     "insert into TEMPLATEVIEW (IDUSER, IDTEMPLATE, NAME, TEMPLATEINDEX) values (%2, %1, 'name', %3)",
     "insert into TEMPLATEVIEW (IDTEMPLATE, NAME, TEMPLATEINDEX) values (%1, 'name', %3)"},
    {"PARAM2VIEW", "PARAMS2", "IDPARENT", "IDPARENT",
     "insert into PARAM2VIEW (IDUSER, IDPARENT, NAME, TEXT) values (%2, %1, 'name', 'text')",
     "insert into PARAM2VIEW (IDPARENT, NAME, TEXT) values (%1, 'name', 'text')"},
    {"MAILRULEVIEW", "MAILRULES", "IDRULE", "RULEINDEX",
     "insert into MAILRULEVIEW (IDRULE, IDUSER, NAME, RULEINDEX) values (%1, %2, 'rule', %3)",
     "insert into MAILRULEVIEW (IDRULE, NAME, RULEINDEX) values (%1, 'rule', %3)"},
};

// Replaces by text for the same reason as Put. The statements without a user have no %2, and
// chained arg calls would put the user into %3: with 800, 0 and 1 the value would become 0 instead
// of 1.
QString Fill(const char* sql, qint64 key, qint64 user, qint64 value) {
    return QString::fromLatin1(sql)
        .replace(QStringLiteral("%1"), QString::number(key))
        .replace(QStringLiteral("%2"), QString::number(user))
        .replace(QStringLiteral("%3"), QString::number(value));
}

// The steps build on each other for every view: one row per login, read it back, update, delete,
// insert again without a user. None of the statements run through a view has a condition on the
// user, so the view alone has to keep them to the login's own rows.
TEST_F(ViewTest, perUserViewsShowAndChangeOnlyTheLoginsOwnRows) {
    TDB& bert = AddBert();
    struct TLogin {
        TDB* db;
        qint64 id;
    };
    const TLogin logins[] = {{DB.get(), Owner}, {User.get(), Anna}, {&bert, BertId}};
    for (const TUserDataCase& c : UserDataCases) {
        const QString view = QString::fromLatin1(c.view);
        const QString table = QString::fromLatin1(c.table);
        const QString key = QString::fromLatin1(c.key);
        const QString value = QString::fromLatin1(c.value);
        // Each login one row, keyed 700 + its number.
        for (const TLogin& l : logins)
            Exec(*l.db, Fill(c.insert, 700 + l.id, l.id, l.id));
        // Counted in the table itself. Exactly three also means that the table was empty before,
        // which the later steps rely on when they name the users that are left.
        ASSERT_EQ(Int(QStringLiteral("select count(*) from %1").arg(table)), 3) << c.table;
        for (const TLogin& l : logins) {
            EXPECT_EQ(Rows(*l.db, QStringLiteral("select %1 from %2").arg(key, view)),
                      QString::number(700 + l.id))
                << c.view << " for user " << l.id;
            // A second look at the same rule by IDUSER, in case a row of another user had slipped
            // in under the expected key.
            EXPECT_EQ(
                Int(*l.db, QStringLiteral("select count(*) from %1 where IDUSER <> %2").arg(view).arg(l.id)),
                0)
                << c.view;
        }
        // Writes through the view reach only the login's own row.
        if (value != key) {
            // The value column so far holds the user's own number, so 42 marks the rows that this
            // update reached. Had it reached further, the owner's read of the table below would
            // list more than one user.
            Exec(*User, QStringLiteral("update %1 set %2 = 42").arg(view, value));
            EXPECT_EQ(Rows(*DB, QStringLiteral("select IDUSER from %1 where %2 = 42").arg(table, value)),
                      QString::number(Anna))
                << c.view;
        }
        // ANNA's row disappears, while those of the owner and BERT have to survive a delete
        // without a condition. It also clears the way for the last step, after which 800 is her
        // single row.
        Exec(*User, QStringLiteral("delete from %1").arg(view));
        EXPECT_EQ(Rows(*DB, QStringLiteral("select IDUSER from %1 order by IDUSER").arg(table)),
                  QStringLiteral("%1,%2").arg(Owner).arg(BertId))
            << c.view;
        // A row inserted without IDUSER becomes the login's own.
        Exec(*User, Fill(c.insertWithoutUser, 800, 0, 1));
        // Read from the table by key, so a row stored under another user or without one would be
        // noticed; the view would just hide it.
        EXPECT_EQ(Int(QStringLiteral("select IDUSER from %1 where %2 = 800").arg(table, key)), Anna)
            << c.view;
        EXPECT_EQ(Rows(*User, QStringLiteral("select %1 from %2").arg(key, view)), QStringLiteral("800"))
            << c.view;
    }
}

// --- Full views and reminders ---------------------------------------------

TEST_F(ViewTest, fullViewsGiveOneRowPerItemWithItsEarliestActiveReminder) {
    // Each kind has one item with four reminders and one with none. The view has to join at most
    // one reminder per item, the earliest that the viewer hasn't dismissed, and still show items
    // without any.
    AddContainers();
    TDB& bert = AddBert();
    struct TCase {
        const char* view;
        const char* key;
        TKind kind;
        int itemType;
        qint64 item;
    };
    // The numbers are spaced so that ids don't collide: item 10 has the reminders 101 to 104, item
    // 20 has 201 to 204 and item 30 has 301 to 304, while 11, 21 and 31 stay without.
    const TCase cases[] = {{"TASKFULLVIEW", "IDTASK", TKind::Task, 3, 10},
                           {"TODOFULLVIEW", "IDTODO", TKind::Todo, 4, 20},
                           {"NOTEFULLVIEW", "IDNOTE", TKind::Note, 2, 30}};
    for (const TCase& c : cases) {
        Put(*DB, Owner, c.kind, c.item, -1, 0);
        Put(*DB, Owner, c.kind, c.item + 1, -1, 0); // without reminders
        // Two at the same earliest time for ANNA, an earlier one that she
        // dismissed and that is the owner's and BERT's earliest, a later one.
        AddReminder(c.item * 10 + 1, c.item, c.itemType, "2026-03-02 10:00");
        AddReminder(c.item * 10 + 2, c.item, c.itemType, "2026-03-02 10:00");
        AddReminder(c.item * 10 + 3, c.item, c.itemType, "2026-03-02 09:00");
        AddReminder(c.item * 10 + 4, c.item, c.itemType, "2026-03-02 11:00");
        // Reminder 3 of the item is the one at 09:00. With it dismissed, ANNA's earliest are the
        // two at 10:00; the owner, who has no state row at all, keeps 09:00.
        SetReminderState(*User, Anna, c.item * 10 + 3, 2);
        // BERT snoozed the earliest: still active for him.
        SetReminderState(bert, BertId, c.item * 10 + 3, 1);
    }
    struct TViewer {
        const char* name;
        TDB* db;
        bool dismissed;
    };
    const TViewer viewers[] = {
        {"owner", DB.get(), false}, {"ANNA", User.get(), true}, {"BERT", &bert, false}};
    for (const TCase& c : cases) {
        for (const TViewer& v : viewers) {
            const QString view = QString::fromLatin1(c.view);
            const QString key = QString::fromLatin1(c.key);
            // Four reminders match the item, so a plain join would return four rows. A single row
            // shows that one was picked.
            EXPECT_EQ(Int(*v.db,
                          QStringLiteral("select count(*) from %1 where %2 = %3").arg(view, key).arg(c.item)),
                      1)
                << c.view << " as " << v.name;
            const QString picked =
                Rows(*v.db, QStringLiteral("select IDREMINDER || ' ' || SHOWTIME from %1 where %2 = %3")
                                .arg(view, key)
                                .arg(c.item));
            // Two reminders share 10:00, and which of them comes back isn't fixed, so either is
            // accepted. What has to hold is the time: 09:00 would ignore the dismissal and 11:00
            // would skip an earlier one.
            if (v.dismissed)
                EXPECT_TRUE(picked == QStringLiteral("%1 2026-03-02 10:00:00.0000").arg(c.item * 10 + 1) ||
                            picked == QStringLiteral("%1 2026-03-02 10:00:00.0000").arg(c.item * 10 + 2))
                    << c.view << " as " << v.name << ": " << picked.toStdString();
            else
                EXPECT_EQ(picked, QStringLiteral("%1 2026-03-02 09:00:00.0000").arg(c.item * 10 + 3))
                    << c.view << " as " << v.name;
            // The -1 stands for a row with a null reminder. If the item were missing from the view
            // the result would be an empty string, so the two cases can't be confused.
            EXPECT_EQ(Rows(*v.db, QStringLiteral("select coalesce(IDREMINDER, -1) from %1 where %2 = %3")
                                      .arg(view, key)
                                      .arg(c.item + 1)),
                      QStringLiteral("-1"))
                << c.view << " as " << v.name;
        }
    }
}

// A reminder belongs to an item by id and kind together. Both rows start out right and are then
// changed in the table by the owner: 101 loses its kind, and 201 claims to belong to an event 20
// while 20 is a to-do.
TEST_F(ViewTest, aReminderWhoseKindIsNotItsOwnersShowsInNoReminderView) {
    AddContainers();
    Put(*DB, Owner, TKind::Task, 10, -1, 0);
    Put(*DB, Owner, TKind::Todo, 20, -1, 0);
    AddReminder(101, 10, 3, "2026-03-02 09:00");
    AddReminder(201, 20, 4, "2026-03-02 09:00");
    // Kinds the program did not give (as from another login or from sync):
    // none, and that of a to-do on an event.
    Exec("update REMINDERS set ITEMTYPE = null where IDREMINDER = 101");
    Exec("update REMINDERS set ITEMTYPE = 3 where IDREMINDER = 201");
    // The first three read the views of reminders; the last two look for a reminder joined to an
    // item. They run for the owner too, as full access mustn't bring such a reminder back.
    const char* const reads[] = {
        "select count(*) from REMINDERACTIVEVIEW",
        "select count(*) from REMINDEREDITVIEW",
        "select count(*) from REMINDERFULLVIEW",
        "select count(*) from TASKFULLVIEW where IDREMINDER is not null",
        "select count(*) from TODOFULLVIEW where IDREMINDER is not null",
    };
    for (TDB* db : {DB.get(), User.get()})
        for (const char* sql : reads)
            EXPECT_EQ(Int(*db, QString::fromLatin1(sql)), 0) << sql;
    // The items themselves still show, once each.
    EXPECT_EQ(Int(*User, "select count(*) from TASKFULLVIEW where IDTASK = 10"), 1);
    // The broken reminder may cost an item its reminder columns but not its row.
    EXPECT_EQ(Int(*User, "select count(*) from TODOFULLVIEW where IDTODO = 20"), 1);
}

TEST_F(ViewTest, aDismissalHidesTheReminderOnlyFromTheLoginThatDismissedIt) {
    AddContainers();
    TDB& bert = AddBert();
    Put(*DB, Owner, TKind::Task, 10, -1, 0);
    AddReminder(101, 10, 3, "2026-03-02 09:00");
    SetReminderState(*User, Anna, 101, 2);
    // The same text runs on three connections, so a different result can come from nothing but the
    // login.
    const char* const sql = "select count(*) from REMINDERACTIVEVIEW where IDREMINDER = 101";
    EXPECT_EQ(Int(*User, sql), 0);
    EXPECT_EQ(Int(bert, sql), 1);
    EXPECT_EQ(Int(*DB, sql), 1);
    // The reminder list keeps it with the dismissal for ANNA only.
    EXPECT_EQ(Rows(*User, "select coalesce(STATUS, -1) from REMINDERFULLVIEW where IDREMINDER = 101"),
              QStringLiteral("2"));
    // BERT has no state row for this reminder, which gives null and here -1. That differs from 0,
    // which would be a stored state.
    EXPECT_EQ(Rows(bert, "select coalesce(STATUS, -1) from REMINDERFULLVIEW where IDREMINDER = 101"),
              QStringLiteral("-1"));
}

// Four rows for each kind cover the cases by offset: 0 live and public, 1 in ANNA's trash, 2
// private to BERT, 3 in BERT's trash. The reminder of a row has ten times its id, so row 23 has
// reminder 230.
TEST_F(ViewTest, reminderViewsFollowTheOwnerOfEveryKind) {
    AddContainers();
    TDB& bert = AddBert();
    struct TCase {
        TKind kind;
        int itemType;
        qint64 item;
    };
    // Items are ten apart because each kind uses its number and the three after it. The second
    // value has to fit the kind, or the reminders would match no item.
    const TCase cases[] = {{TKind::Contact, 0, 10},
                           {TKind::Group, 1, 20},
                           {TKind::Note, 2, 30},
                           {TKind::Task, 3, 40},
                           {TKind::Todo, 4, 50}};
    for (const TCase& c : cases) {
        Put(*DB, Owner, c.kind, c.item, -1, 0);       // live, public
        Put(*User, Anna, c.kind, c.item + 1, -1, 1);  // in ANNA's trash
        Put(bert, BertId, c.kind, c.item + 2, 0, 0);  // BERT's private row
        Put(bert, BertId, c.kind, c.item + 3, -1, 1); // in BERT's trash
        for (qint64 k = 0; k < 4; ++k)
            AddReminder((c.item + k) * 10, c.item + k, c.itemType, "2026-03-02 09:00");
    }
    struct TViewer {
        const char* name;
        TDB* db;
        // It points at the viewer's row in the trash: 1 for ANNA and 3 for BERT. BERT's private
        // live row at offset 2 is handled separately below.
        qint64 own; // the offset of the viewer's own rows
    };
    const TViewer viewers[] = {{"ANNA", User.get(), 1}, {"BERT", &bert, 3}};
    for (const TViewer& v : viewers) {
        for (const TCase& c : cases) {
            // Asks a view for the one reminder of row k, as the current viewer. It returns 0 or 1,
            // and a 2 would reveal a doubled join.
            const auto count = [&](const char* view, qint64 k) {
                return Int(*v.db, QStringLiteral("select count(*) from %1 where IDREMINDER = %2")
                                      .arg(QString::fromLatin1(view))
                                      .arg((c.item + k) * 10));
            };
            // Inside this loop the name stands for a flag and hides the connection of the same
            // name above.
            const bool bert = v.own == 3;
            // Live rows the viewer sees: the public one, and BERT's own private one.
            for (qint64 k = 0; k < 4; ++k) {
                const bool liveVisible = k == 0 || (bert && k == 2);
                // The active view goes further than the other two: it also has the reminders of
                // items that the viewer put in the trash. For ANNA, row 1 therefore counts 0 in
                // the edit and full views and 1 in the active view; for BERT the same holds for
                // row 3. The trash of the other login stays out of all three.
                const bool visible = liveVisible || k == v.own;
                EXPECT_EQ(count("REMINDEREDITVIEW", k), liveVisible ? 1 : 0)
                    << v.name << " kind " << c.itemType << " row " << k;
                EXPECT_EQ(count("REMINDERFULLVIEW", k), liveVisible ? 1 : 0)
                    << v.name << " kind " << c.itemType << " row " << k;
                EXPECT_EQ(count("REMINDERACTIVEVIEW", k), visible ? 1 : 0)
                    << v.name << " kind " << c.itemType << " row " << k;
            }
        }
    }
    // The owner has full access: every reminder is active for it, the
    // edit view has the live ones.
    EXPECT_EQ(Int("select count(*) from REMINDERACTIVEVIEW"), 20);
    // Of the 20 reminders, four for each of five kinds, half belong to live items: offsets 0 and
    // 2. Full access shows the owner BERT's private rows, but the edit view still leaves out the
    // trash.
    EXPECT_EQ(Int("select count(*) from REMINDEREDITVIEW"), 10);
}

TEST_F(ViewTest, activeRemindersCannotBeWrittenThroughTheirView) {
    AddContainers();
    Put(*DB, Owner, TKind::Task, 10, -1, 0);
    AddReminder(101, 10, 3, "2026-03-02 09:00");
    // One statement for each way to write. The update and the delete have no condition, so they
    // would hit reminder 101 if they were let through.
    const char* const writes[] = {
        "update REMINDERACTIVEVIEW set MESSAGETEXT = 'changed', RUNPROGRAM = 'changed'",
        "delete from REMINDERACTIVEVIEW",
        "insert into REMINDERACTIVEVIEW (IDREMINDER, IDTASK, ITEMTYPE, SHOWTIME) values (102, 10, 3, "
        "'2026-03-02 09:00')",
    };
    // Tried as the owner as well, whom grants don't restrict, so the refusal has to come from the
    // view.
    for (TDB* db : {User.get(), DB.get()})
        for (const char* sql : writes)
            EXPECT_TRUE(Refused(*db, QString::fromLatin1(sql))) << sql;
    // One unchanged row proves three things at once: the texts weren't altered, 101 wasn't deleted
    // and 102 wasn't added.
    EXPECT_EQ(Rows(*DB, "select IDREMINDER || ' ' || MESSAGETEXT || ' ' || RUNPROGRAM from REMINDERS"),
              QStringLiteral("101 text 101 program 101"));
    // The shared texts change through the edit view.
    Exec(*User, "update REMINDEREDITVIEW set MESSAGETEXT = 'changed' where IDREMINDER = 101");
    // Read as the owner after a change by ANNA: the text sits in the one shared row, unlike the
    // status, which each login has for itself.
    EXPECT_EQ(Rows(*DB, "select MESSAGETEXT from REMINDERS"), QStringLiteral("changed"));
}

// One event and three viewers: ANNA and BERT each store a position of their own and the owner
// stores none. A join that forgot the user would return two rows or somebody else's value.
TEST_F(ViewTest, theUserPartOfAFullViewIsTheViewersOwn) {
    AddContainers();
    TDB& bert = AddBert();
    Put(*DB, Owner, TKind::Task, 10, -1, 0);
    Exec(*User, QStringLiteral("insert into TASKUSERDATAVIEW (IDTASK, IDUSER, TASKINDEX) values (10, %1, 7)")
                    .arg(Anna));
    Exec(bert, QStringLiteral("insert into TASKUSERDATAVIEW (IDTASK, IDUSER, TASKINDEX) values (10, %1, 9)")
                   .arg(BertId));
    EXPECT_EQ(Rows(*User, "select TASKINDEX from TASKFULLVIEW where IDTASK = 10"), QStringLiteral("7"));
    EXPECT_EQ(Rows(bert, "select TASKINDEX from TASKFULLVIEW where IDTASK = 10"), QStringLiteral("9"));
    // Without a state row the event still shows and its position is null, read here as -1.
    EXPECT_EQ(Rows(*DB, "select coalesce(TASKINDEX, -1) from TASKFULLVIEW where IDTASK = 10"),
              QStringLiteral("-1"));
    // Every account shows, with the viewer's state.
    Exec(*User,
         QStringLiteral("insert into ACCOUNTUSERDATAVIEW (IDACCOUNT, IDUSER, COLLAPSED) values (1, %1, 1)")
             .arg(Anna));
    EXPECT_EQ(Rows(*User, "select IDACCOUNT || ':' || COLLAPSED from ACCOUNTFULLVIEW"),
              QStringLiteral("1:1"));
    // The coalesce is needed because the owner has no COLLAPSED value, and a null part would turn
    // the whole joined text into null.
    EXPECT_EQ(Rows(*DB, "select IDACCOUNT || ':' || coalesce(COLLAPSED, -1) from ACCOUNTFULLVIEW"),
              QStringLiteral("1:-1"));
}

// --- Field definitions ----------------------------------------------------

TEST_F(ViewTest, fieldFullViewJoinsOwnRowsWithDefaultsInThreeParts) {
    // The view puts together three groups of rows. For ANNA these are own rows that have a default
    // (401, twice), defaults without an own row (402 to 407, with parent 0) and an own row without
    // a default (499), which makes nine rows in all.
    TDB& bert = AddBert();
    // The last four numbers are parent, visible, width and position, in that order, and the list
    // is fixed at 4. So 401, 7, 1, 60, 2 means column 401 in container 7, shown, 60 wide, at
    // position 2, which the view returns as "401/7 1/60/2 1/28/0".
    const auto own = [](TDB& db, qint64 user, int field, int parent, int visible, int width, int index) {
        Exec(db,
             QStringLiteral("insert into FIELDEDITVIEW (IDUSER, IDFIELD, IDTABLE, IDPARENT, VISIBLE, WIDTH, "
                            "FIELDINDEX) values (%1, %2, 4, %3, %4, %5, %6)")
                 .arg(user)
                 .arg(field)
                 .arg(parent)
                 .arg(visible)
                 .arg(width)
                 .arg(index));
    };
    // ANNA: two rows for the default column 401 (two containers) and one
    // for a column without a default. BERT: a row for 402.
    own(*User, Anna, 401, 0, 0, 50, 3);
    own(*User, Anna, 401, 7, 1, 60, 2);
    // Column 499 has no default to compare with, so the view repeats the own values in the default
    // columns: "499/0 1/70/7 1/70/7".
    own(*User, Anna, 499, 0, 1, 70, 7);
    // It differs from the default 0/110/5 in all three values, so the expected "402/0 1/99/0
    // 0/110/5" shows which side each number comes from.
    own(bert, BertId, 402, 0, 1, 99, 0);
    // One text per row in the form field/parent, own values, default values. The order by both
    // keys is needed because the result is compared as a list and 401 occurs twice for ANNA.
    const QString sql = QStringLiteral(
        "select IDFIELD || '/' || IDPARENT || ' ' || VISIBLE || '/' || WIDTH || '/' || FIELDINDEX || ' ' || "
        "DEFVISIBLE || '/' || DEFWIDTH || '/' || DEFFIELDINDEX from FIELDFULLVIEW where IDTABLE = 4 order by "
        "IDFIELD, IDPARENT");
    // The defaults of list 4: 401 1/28/0, 402 0/110/5, 403 0/110/4,
    // 404 1/110/2, 405 1/400/1, 406 1/120/3, 407 0/28/6.
    EXPECT_EQ(Rows(*User, sql).split(u','),
              (QStringList{"401/0 0/50/3 1/28/0", "401/7 1/60/2 1/28/0", "402/0 0/110/5 0/110/5",
                           "403/0 0/110/4 0/110/4", "404/0 1/110/2 1/110/2", "405/0 1/400/1 1/400/1",
                           "406/0 1/120/3 1/120/3", "407/0 0/28/6 0/28/6", "499/0 1/70/7 1/70/7"}));
    // None of ANNA's rows may turn up here: 401 is back to one row with its defaults, and 499 is
    // missing because it exists for her alone.
    EXPECT_EQ(Rows(bert, sql).split(u','),
              (QStringList{"401/0 1/28/0 1/28/0", "402/0 1/99/0 0/110/5", "403/0 0/110/4 0/110/4",
                           "404/0 1/110/2 1/110/2", "405/0 1/400/1 1/400/1", "406/0 1/120/3 1/120/3",
                           "407/0 0/28/6 0/28/6"}));
    // The owner has no own rows: the seven defaults.
    EXPECT_EQ(Int("select count(*) from FIELDFULLVIEW where IDTABLE = 4 and VISIBLE = DEFVISIBLE and WIDTH = "
                  "DEFWIDTH and FIELDINDEX = DEFFIELDINDEX and IDPARENT = 0"),
              7);
}

// ANNA stores a position for one field of each kind, and the owner, who stores none, shows what
// the view falls back to.
TEST_F(ViewTest, fieldDefinitionViewsGiveTheLoginsPositionOrTheDefault) {
    Exec(QStringLiteral(
        "insert into TASKFIELDS (IDFIELD, ITEMTYPE, LASTCHANGED, NAME, FIELDTYPE) values (900, 3, "
        "current_timestamp, 'field', 0)"));
    struct TCase {
        const char* insert; // as ANNA, %1 her number
        const char* read;   // the position of the field for a login
        const char* annaValue;
        const char* ownerValue;
    };
    // The contact and password fields carry a default position, so without an own row FIELDINDEX
    // takes the default, 1 in both cases. The view of event fields has no default column and gives
    // null, read as -1.
    const TCase cases[] = {
        // Contact field 2 has default position 1, password entry field 802 position 1.
        {"insert into CONTACTFIELDUSERDATAVIEW (IDFIELD, IDUSER, FIELDINDEX) values (2, %1, 30)",
         "select FIELDINDEX || '/' || DEFFIELDINDEX from CONTACTFIELDFULLVIEW where IDFIELD = 2", "30/1",
         "1/1"},
        {"insert into PASSENTRYFIELDUSERDATAVIEW (IDFIELD, IDUSER, FIELDINDEX) values (802, %1, 5)",
         "select FIELDINDEX || '/' || DEFFIELDINDEX from PASSENTRYFIELDFULLVIEW where IDFIELD = 802", "5/1",
         "1/1"},
        {"insert into TASKFIELDUSERDATAVIEW (IDFIELD, IDUSER, FIELDINDEX) values (900, %1, 4)",
         "select coalesce(FIELDINDEX, -1) from TASKFIELDFULLVIEW where IDFIELD = 900", "4", "-1"},
    };
    for (const TCase& c : cases) {
        Exec(*User, QString::fromLatin1(c.insert).arg(Anna));
        EXPECT_EQ(Rows(*User, c.read), QString::fromLatin1(c.annaValue)) << c.read;
        EXPECT_EQ(Rows(*DB, c.read), QString::fromLatin1(c.ownerValue)) << c.read;
    }
    // Every definition shows, once.
    EXPECT_EQ(Int(*User, "select count(*) from CONTACTFIELDFULLVIEW"),
              Int("select count(*) from CONTACTFIELDS"));
    // The four password entry fields that a new database comes with. ANNA's own position for one
    // of them neither adds a row nor hides the others.
    EXPECT_EQ(Int(*User, "select count(*) from PASSENTRYFIELDFULLVIEW"), 4);
}

// --- Trash ----------------------------------------------------------------

TEST_F(ViewTest, trashViewListsTheLoginsTrashOnce) {
    // The list shows what the login itself put in the trash, and leaves out parts that go with a
    // larger item. A tab is left out when its note, and an occurrence when its master, is in the
    // same login's trash; restoring or deleting the larger item takes care of it.
    AddContainers();
    TDB& bert = AddBert();
    TDB& anna = *User;
    Put(*DB, Owner, TKind::Note, 100, -1, 0);          // a live public note
    Put(anna, Anna, TKind::Contact, 3001, -1, 1);      // listed
    Put(bert, BertId, TKind::Contact, 3002, -1, 1);    // BERT's
    Put(anna, Anna, TKind::Contact, 3003, -1, 0);      // live
    Put(anna, Anna, TKind::Group, 3011, -1, 1);        // listed
    Put(anna, Anna, TKind::Note, 3021, -1, 1);         // listed
    Put(anna, Anna, TKind::Tab, 3031, -1, 1, 100);     // listed, its note is live
    Put(anna, Anna, TKind::Tab, 3032, -1, 1, 3021);    // goes with its note
    Put(anna, Anna, TKind::Tab, 3033, -1, 1, 0);       // moved out of its note: listed
    Put(anna, Anna, TKind::Task, 3041, -1, 1);         // a single event
    Put(anna, Anna, TKind::Task, 3042, -1, 1, 3042);   // a series master
    Put(anna, Anna, TKind::Task, 3043, -1, 1, 3042);   // goes with its master
    Put(*DB, Owner, TKind::Task, 3044, -1, 0, 3044);   // a live master
    Put(anna, Anna, TKind::Task, 3045, -1, 1, 3044);   // listed
    Put(bert, BertId, TKind::Task, 3046, -1, 1, 3046); // a master in BERT's trash
    Put(anna, Anna, TKind::Task, 3047, -1, 1, 3046);   // listed
    Put(anna, Anna, TKind::Task, 3048, -1, 1, 3049);   // its master is gone: listed
    Put(anna, Anna, TKind::Todo, 3051, -1, 1);         // listed
    Put(anna, Anna, TKind::PassEntry, 3061, -1, 1);    // listed
    Put(anna, Anna, TKind::PassGroup, 3071, -1, 1);    // listed
    // The third value is the place an item would return to: the tree for a note, the calendar for
    // an event, the list for a to-do, the note for a tab and 0 for the kinds without a container.
    const char* const sql =
        "select ITEMTYPE || ':' || IDITEM || ':' || IDPARENT || ':' || IDEDITOR from TRASHVIEW "
        "order by IDITEM";
    const QString a = QString::number(Anna);
    const QString cal = QString::number(Calendar);
    // Thirteen of ANNA's rows. Missing are 3003, which is live, and 3032 and 3043, which go with
    // note 3021 and master 3042. Occurrence 3047 is listed although its master is in the trash
    // too, because that is BERT's trash and not hers.
    EXPECT_EQ(
        Rows(anna, sql).split(u','),
        (QStringList{"0:3001:0:" + a, "1:3011:0:" + a, "2:3021:" + QString::number(NoteTree) + ":" + a,
                     "6:3031:100:" + a, "6:3033:0:" + a, "3:3041:" + cal + ":" + a, "3:3042:" + cal + ":" + a,
                     "3:3045:" + cal + ":" + a, "3:3047:" + cal + ":" + a, "3:3048:" + cal + ":" + a,
                     "4:3051:" + QString::number(TodoList) + ":" + a, "10:3061:0:" + a, "11:3071:0:" + a}));
    EXPECT_EQ(Rows(bert, "select IDITEM from TRASHVIEW order by IDITEM"), QStringLiteral("3002,3046"));
    // Full access doesn't count here: the rows of ANNA and BERT are in the trash, but none has the
    // owner as editor.
    EXPECT_EQ(Int("select count(*) from TRASHVIEW"), 0);
    // Subjects: the title or name of each kind.
    EXPECT_EQ(
        Rows(anna, "select SUBJECT from TRASHVIEW where IDITEM in (3001, 3021, 3031, 3041) order by IDITEM"),
        QStringLiteral("subject 3001,title 3021,tab 3031,title 3041"));
    // Restoring the master lists the occurrence that stayed in the trash.
    Exec(anna, "update TASKEDITVIEW set STATUS = 0 where IDTASK = 3042");
    // The master has left the trash and so leaves the list. Its occurrence 3043 no longer has a
    // master in ANNA's trash to go with, so it now appears by itself.
    EXPECT_EQ(Rows(anna, "select IDITEM from TRASHVIEW where IDITEM in (3042, 3043)"),
              QStringLiteral("3043"));
}

// --- Attachments and anchors ----------------------------------------------

TEST_F(ViewTest, attachmentFullViewGathersEveryKindTheLoginMayRead) {
    // An attachment has no masks of its own. It takes the kind, editor, write mask and status of
    // the item that its IDPARENT names, so the test needs a parent of every sort, and ids that
    // don't repeat between the kinds.
    AddContainers();
    TDB& bert = AddBert();
    TDB& anna = *User;
    // Write masks that differ, each with ANNA's bit.
    Put(*DB, Owner, TKind::Contact, 10, -1, 0, 0, 3);
    // Different masks show which item a result was taken from: 6 is 2 + 4, so the group's
    // attachment has to come back as "1:1:6:0", and a mix-up with the contact would give 3.
    Put(*DB, Owner, TKind::Group, 20, -1, 0, 0, 6);
    Put(*DB, Owner, TKind::Note, 30, -1, 0, 0, 7);
    Put(*DB, Owner, TKind::Task, 40, -1, 0, 0, 10);
    Put(*DB, Owner, TKind::Todo, 50, -1, 0, 0, 11);
    Put(*DB, Owner, TKind::PassEntry, 60, -1, 0, 0, 14);
    Put(*DB, Owner, TKind::Contact, 70, SecondMask, 1, 0, 15); // in the trash: the status is not tested
    Put(bert, BertId, TKind::Contact, 80, 0, 0);               // BERT's private contact
    // ANNA's mail message, identity and template, and BERT's template.
    Exec(anna, QStringLiteral("insert into MAILACCOUNTVIEW (IDACCOUNT, IDUSER, NAME) values (5, %1, 'mail')")
                   .arg(Anna));
    // The folder names account 5 and the message names folder 6, so the three are inserted from
    // the outside in.
    Exec(anna,
         QStringLiteral("insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, IDUSER, NAME) values "
                        "(6, 0, 5, %1, 'inbox')")
             .arg(Anna));
    Exec(anna,
         QStringLiteral("insert into MESSAGEVIEW (IDMESSAGE, IDPARENT, IDFOLDER, IDUSER, SUBJECT) values "
                        "(90, 0, 6, %1, 'message')")
             .arg(Anna));
    Exec(anna,
         QStringLiteral("insert into MAILIDENTITYVIEW (IDIDENTITY, IDACCOUNT, IDUSER) values (91, 5, %1)")
             .arg(Anna));
    Exec(anna, QStringLiteral("insert into TEMPLATEVIEW (IDUSER, IDTEMPLATE, NAME) values (%1, 92, 'mine')")
                   .arg(Anna));
    Exec(bert, QStringLiteral("insert into TEMPLATEVIEW (IDUSER, IDTEMPLATE, NAME) values (%1, 93, 'his')")
                   .arg(BertId));
    struct TCase {
        qint64 attachment;
        qint64 parent;
        const char* anna; // ITEMTYPE:IDEDITOR:WRITEACCESS:STATUS for ANNA, empty when hidden
        bool ownerSees;
    };
    const QString a = QString::number(Anna);
    // An "A" stands for ANNA's number, which isn't known until the test runs. A negative parent
    // means a user and not an item: the attachment with parent -Anna belongs to ANNA herself and
    // has no kind, which is read as -1. The last value separates shared items, which full access
    // opens to the owner, from mail, templates and users' own files, which stay closed to the
    // owner.
    const TCase cases[] = {
        {1, 10, "0:1:3:0", true},    {2, 20, "1:1:6:0", true},    {3, 30, "2:1:7:0", true},
        {4, 40, "3:1:10:0", true},   {5, 50, "4:1:11:0", true},   {6, 60, "10:1:14:0", true},
        {7, 70, "0:1:15:1", true},   {8, 80, "", true},           {9, 90, "7:A:0:0", false},
        {10, 91, "14:A:0:0", false}, {11, 92, "99:A:0:0", false}, {12, -Anna, "-1:A:0:0", false},
        {13, 93, "", false},         {14, -BertId, "", false},
    };
    for (const TCase& c : cases)
        Exec(QStringLiteral(
                 "insert into ATTACHMENTS (IDATTACHMENT, IDPARENT, LASTCHANGED, FILENAME, SIZE, DATA) "
                 "values (%1, %2, current_timestamp, 'file %1', 3, 'abc')")
                 .arg(c.attachment)
                 .arg(c.parent));
    for (const TCase& c : cases) {
        // The texts hold just digits, colons, minus signs and this one letter, so the replacement
        // can't touch anything else. An empty text stays empty and matches the empty result of a
        // hidden attachment.
        const QString expected = QString::fromLatin1(c.anna).replace(u'A', a);
        EXPECT_EQ(Rows(anna, QStringLiteral(
                                 "select coalesce(ITEMTYPE, -1) || ':' || IDEDITOR || ':' || WRITEACCESS "
                                 "|| ':' || STATUS from ATTACHMENTFULLVIEW where IDATTACHMENT = %1")
                                 .arg(c.attachment)),
                  expected)
            << "attachment " << c.attachment;
        // The edit view has to agree with the full view on which attachments exist for ANNA, as it
        // decides what she can change.
        EXPECT_EQ(Int(anna, QStringLiteral("select count(*) from ATTACHMENTEDITVIEW where IDATTACHMENT = %1")
                                .arg(c.attachment)),
                  expected.isEmpty() ? 0 : 1)
            << "attachment " << c.attachment;
        EXPECT_EQ(Int(QStringLiteral("select count(*) from ATTACHMENTFULLVIEW where IDATTACHMENT = %1")
                          .arg(c.attachment)),
                  c.ownerSees ? 1 : 0)
            << "owner, attachment " << c.attachment;
    }
    // The data comes with the row.
    EXPECT_EQ(Rows(anna, "select cast(DATA as varchar(10)) || ' ' || SIZE from ATTACHMENTFULLVIEW where "
                         "IDATTACHMENT = 9"),
              QStringLiteral("abc 3"));
    // The names of all, including those ANNA may not read.
    EXPECT_EQ(Int(anna, "select count(*) from ATTACHMENTNAMEVIEW"), 14);
    // Attachment 8 belongs to BERT's private contact. Its name is readable here, but its data
    // isn't, since this view has no DATA column.
    EXPECT_EQ(Rows(anna, "select FILENAME from ATTACHMENTNAMEVIEW where IDATTACHMENT = 8"),
              QStringLiteral("file 8"));
    // What ANNA cannot see she cannot change through the edit view.
    Exec(anna, "update ATTACHMENTEDITVIEW set FILENAME = 'renamed'");
    // The update had no condition and still reached eleven of the fourteen rows. Left alone are 8,
    // 13 and 14: BERT's private contact, his template and his own file.
    EXPECT_EQ(
        Rows(*DB, "select IDATTACHMENT from ATTACHMENTS where FILENAME = 'renamed' order by IDATTACHMENT"),
        QStringLiteral("1,2,3,4,5,6,7,9,10,11,12"));
}

// An anchor has no masks either and takes them from the tab it sits in. Anchor 1 is in a public
// tab, 2 in a private tab of BERT, and 3 names tab 99, which doesn't exist.
TEST_F(ViewTest, anchorViewsFollowTheirNoteTab) {
    AddContainers();
    TDB& bert = AddBert();
    Put(*DB, Owner, TKind::Note, 30, -1, 0);
    Put(*DB, Owner, TKind::Tab, 31, -1, 0, 30, 3);
    Put(bert, BertId, TKind::Note, 40, 0, 0);
    Put(bert, BertId, TKind::Tab, 41, 0, 0, 40);
    for (const auto& [anchor, tab] : {std::pair{1, 31}, std::pair{2, 41}, std::pair{3, 99}})
        Exec(QStringLiteral(
                 "insert into ANCHORS (IDANCHOR, IDPARENT, NAME, ITEMNO) values (%1, %2, 'anchor', 1)")
                 .arg(anchor)
                 .arg(tab));
    // Editor 1, write mask 3 and status 0 are those of tab 31. The single row also shows that ANNA
    // doesn't get BERT's anchor 2 or the stray anchor 3.
    EXPECT_EQ(Rows(*User, "select IDANCHOR || ':' || IDEDITOR || ':' || WRITEACCESS || ':' || STATUS from "
                          "ANCHORFULLVIEW"),
              QStringLiteral("1:1:3:0"));
    EXPECT_EQ(Rows(bert, "select IDANCHOR from ANCHORFULLVIEW order by IDANCHOR"), QStringLiteral("1,2"));
    // Full access adds the private anchor 2 but not 3: without a tab there's nothing to join, so
    // no login sees it.
    EXPECT_EQ(Rows(*DB, "select IDANCHOR from ANCHOREDITVIEW order by IDANCHOR"), QStringLiteral("1,2"));
    Exec(*User, "delete from ANCHOREDITVIEW");
    // ANNA's delete without a condition removed the one anchor she could see. The table, read by
    // the owner, still has the other two.
    EXPECT_EQ(Rows(*DB, "select IDANCHOR from ANCHORS order by IDANCHOR"), QStringLiteral("2,3"));
}

// --- Users ----------------------------------------------------------------

TEST_F(ViewTest, userViewListsTheActiveUsersToEveryLogin) {
    // BERT is needed as a user who exists but is switched off by the update below, so that his
    // absence from the result means something.
    AddBert();
    Exec("update USERS set USERACTIVE = 0, FULLNAME = 'Bert B' where NAME = 'BERT'");
    Exec("update USERS set FULLNAME = 'Anna A' where NAME = 'ANNA'");
    // The masks 1 and 2 fix the order, and BERT with mask 4 would come third. The owner has no
    // full name, so the coalesce keeps that row's text from turning null.
    EXPECT_EQ(Rows(*User,
                   "select NAME || ':' || USERMASK || ':' || coalesce(FULLNAME, '-') from USERVIEW order by "
                   "USERMASK"),
              QStringLiteral("SYSDBA:1:-,ANNA:2:Anna A"));
}

} // namespace
