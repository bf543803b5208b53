// The creation scripts on a real embedded database: built once per test
// program through the project's own script runner, then copied for each test.
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Schema.h"
#include "core/settings/Folders.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vexatest::SchemaTest;

// Compares object counts from Firebird's system tables with the numbers the creation scripts
// should yield. RDB$SYSTEM_FLAG=0 leaves out the engine's own objects and a null RDB$VIEW_BLR
// leaves out views. A script change that adds a table, column or index has to change the matching
// numbers here.
TEST_F(SchemaTest, catalogueHoldsWhatThePartsDefine) {
    struct TCase {
        const char* what;
        const char* sql;
        qint64 expected;
    };
    // Some rows depend on one another. Firebird backs a primary or foreign key with an index of
    // its own, so 67 primary keys, 1 foreign key and 68 named indexes make the 136 user indexes.
    // The two primary key rows share the number 67, so a key left with an engine-made name instead
    // of PK_ plus its table fails the second of them. With 73 tables, six have no primary key.
    const TCase cases[] = {
        {"tables", "select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG=0 and RDB$VIEW_BLR is null", 73},
        {"columns",
         "select count(*) from RDB$RELATION_FIELDS f join RDB$RELATIONS r on r.RDB$RELATION_NAME="
         "f.RDB$RELATION_NAME where r.RDB$SYSTEM_FLAG=0 and r.RDB$VIEW_BLR is null",
         673},
        {"domains",
         "select count(*) from RDB$FIELDS where RDB$SYSTEM_FLAG=0 and RDB$FIELD_NAME not like 'RDB$%'", 6},
        {"primary keys",
         "select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE='PRIMARY KEY'", 67},
        {"primary keys named PK_ and their table",
         "select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE='PRIMARY KEY' and "
         "trim(RDB$CONSTRAINT_NAME)='PK_'||trim(RDB$RELATION_NAME)",
         67},
        {"user indexes", "select count(*) from RDB$INDICES where RDB$SYSTEM_FLAG=0", 136},
        {"named indexes",
         "select count(*) from RDB$INDICES i where i.RDB$SYSTEM_FLAG=0 and not exists (select 1 from "
         "RDB$RELATION_CONSTRAINTS c where c.RDB$INDEX_NAME=i.RDB$INDEX_NAME)",
         68},
        {"generators", "select count(*) from RDB$GENERATORS where RDB$SYSTEM_FLAG=0", 3},
        {"check constraints",
         "select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE='CHECK'", 1},
        {"foreign keys",
         "select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE='FOREIGN KEY'", 1},
        {"unique USERS_IDX1",
         "select count(*) from RDB$INDICES where RDB$INDEX_NAME='USERS_IDX1' and RDB$UNIQUE_FLAG=1", 1},
        {"no default character set",
         "select count(*) from RDB$DATABASE where coalesce(trim(RDB$CHARACTER_SET_NAME),'NONE')='NONE'", 1},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows all the counts that a
    // script change has moved; the label tells them apart.
    for (const TCase& c : cases)
        EXPECT_EQ(Int(QString::fromLatin1(c.sql)), c.expected) << c.what;
}

// The schedule's to-do questions go through the index of the schedule flag
// rather than reading every to-do.
TEST_F(SchemaTest, theSchedulesToDoQuestionsUseTheScheduleFlagsIndex) {
    // The three questions differ in shape because the optimizer plans them separately: an
    // existence check stopped by "first 1", a time window with parameters, and the full view
    // instead of the edit view. An index lost to one of them need not show in the others.
    const char* questions[] = {
        "select count(*) from (select first 1 idToDo from ToDoEditView where ShowInSch=1 and Status=0)",
        "select idToDo from ToDoEditView where (EndTime>:P0 or EndTime=:P1) and StartTime<:P2 and Status=0 "
        "and ShowInSch=1",
        "select idToDo from ToDoFullView where Status=0 and ShowInSch=1",
    };
    for (const char* question : questions) {
        TSQL* sql = DB->PrepareReadSQL(QString::fromLatin1(question));
        const QString plan = sql->Plan();
        EXPECT_TRUE(plan.contains(QLatin1String("TODOS_IDX6"))) << question << "\n" << plan.toStdString();
    }
}

// The mail list's refresh reads the shown folder's messages changed since a
// stamp through the folder-and-stamp index, not every message of the folder.
TEST_F(SchemaTest, theMailRefreshsChangedMessagesQuestionUsesTheFolderStampIndex) {
    TSQL* sql = DB->PrepareReadSQL(QStringLiteral(
        "select idMessage,LastChanged,idParent from MessageView where idFolder=:P0 and LastChanged>=:P1"));
    // The names of the indexes the optimizer chose stand in the plan text, so a plain search of
    // that text is enough.
    const QString plan = sql->Plan();
    EXPECT_TRUE(plan.contains(QLatin1String("MESSAGES_IDX9"))) << plan.toStdString();
    // The engine can combine several indexes on one table, so finding MESSAGES_IDX9 doesn't by
    // itself rule out a scan through MESSAGES_IDX1 as well. Both checks are needed.
    EXPECT_FALSE(plan.contains(QLatin1String("MESSAGES_IDX1"))) << plan.toStdString();
}

// Pins the width of each table, so a column that goes missing is traced to its table, which the
// total in catalogueHoldsWhatThePartsDefine can't do.
TEST_F(SchemaTest, everyTableHasThePartsColumnCount) {
    struct TCase {
        const char* table;
        int columns;
    };
    // The 73 rows here add up to 673 columns, the table and column totals of
    // catalogueHoldsWhatThePartsDefine. A new column changes its row here and that total; a new
    // table needs a row here and changes both totals.
    const TCase cases[] = {
        {"DBPARAMS", 6},
        {"USERS", 13},
        {"CONNECTIONS", 6},
        {"ACCOUNTS", 3},
        {"ACCOUNTUSERDATA", 3},
        {"CONTACTS", 19},
        {"GROUPS", 17},
        {"GROUPUSERDATA", 4},
        {"ASSIGNEES", 2},
        {"CONTACTFIELDS", 11},
        {"CONTACTFIELDUSERDATA", 3},
        {"NOTETREES", 8},
        {"NOTETREEUSERDATA", 4},
        {"NOTES", 15},
        {"NOTEUSERDATA", 11},
        {"NOTETABS", 19},
        {"NOTETABUSERDATA", 4},
        {"ANCHORS", 4},
        {"NOTEICONS", 5},
        {"CALENDARS", 9},
        {"CALENDARUSERDATA", 6},
        {"TASKS", 31},
        {"TASKUSERDATA", 3},
        {"REPEATINFO", 13},
        {"PARTICIPANTS", 10},
        {"TODOLISTS", 8},
        {"TODOLISTUSERDATA", 4},
        {"TODOS", 28},
        {"TODOUSERDATA", 4},
        {"TASKFIELDS", 6},
        {"TASKFIELDUSERDATA", 3},
        {"PASSGROUPS", 13},
        {"PASSGROUPUSERDATA", 4},
        {"PASSENTRIES", 16},
        {"PASSENTRYUSERDATA", 3},
        {"PASSENTRYFIELDS", 6},
        {"PASSENTRYFIELDUSERDATA", 3},
        {"CATEGORIES", 5},
        {"TAGCOLORS", 2},
        {"ATTACHMENTS", 6},
        {"LINKS", 4},
        {"REMINDERS", 10},
        {"REMINDERUSERDATA", 5},
        {"HISTCONTACTS", 11},
        {"HISTGROUPS", 10},
        {"HISTNOTES", 9},
        {"HISTNOTETABS", 14},
        {"HISTPASSENTRIES", 11},
        {"HISTTASKS", 21},
        {"HISTTODOS", 21},
        {"FIELDS", 7},
        {"INDICES", 4},
        {"VIEWPARAMS", 5},
        {"PARAMS", 16},
        {"PARAMS2", 5},
        {"TEMPLATES", 8},
        {"THREADS", 13},
        {"SYNCINFO", 9},
        {"MAILACCOUNTS", 31},
        {"MAILFOLDERS", 15},
        {"MAILIDENTITIES", 12},
        {"MAILSMTPSERVERS", 8},
        {"MESSAGES", 24},
        {"MESSAGESTRANS", 5},
        {"MESSAGEEMAILS", 4},
        {"MAILRULES", 7},
        {"MAILRULECONDITIONS", 6},
        {"MAILRULEACTIONS", 5},
        {"RECEIVEDMESSAGES", 5},
        {"MAILICONS", 7},
        {"PGPKEYS", 6},
        {"AIJOURNAL", 10},
        {"AIUSERS", 5},
    };
    // The table name is put into the text in place of :P0, giving for instance cast('NOTES' as
    // varchar(31)). The catalogue pads its names with blanks, which SQL comparison ignores. A
    // misspelt or missing table counts 0 columns, so it fails its own row and the loop carries on.
    for (const TCase& c : cases)
        EXPECT_EQ(
            DB->ReadFieldAsInteger(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where "
                                                  "RDB$RELATION_NAME=cast(:P0 as varchar(31))")
                                       .replace(QStringLiteral(":P0"), QStringLiteral("'%1'").arg(c.table))),
            c.columns)
            << c.table;
}

// An insert without a column list fills the columns in the order the table defines them, so
// reordering columns in the scripts would put values into the wrong ones. Reading a value back by
// column name shows where it landed.
TEST_F(SchemaTest, insertsWithoutAColumnListFollowThePartsOrder) {
    // Here the stamp comes second and the name third, while in Accounts below the name comes
    // second and the stamp last. The order has to be kept table by table, not by one common
    // pattern.
    Exec(QStringLiteral("insert into Categories values (100,'1.1.1','Blue',255,3)"));
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from Categories where idCategory=100")),
              "Blue");
    Exec(QStringLiteral("insert into TagColors values ('work',65280)"));
    // A count of 1 also shows that a new database starts without tag colours.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from TagColors")), 1);
    Exec(QStringLiteral("insert into Accounts values (7,'Phone','1.1.1')"));
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from Accounts where idAccount=7")), "Phone");
}

// Checks the rows that the scripts themselves insert. The labels name the fact a row stands for,
// since many of the numbers mean little alone.
TEST_F(SchemaTest, startingRowsOfANewDatabase) {
    struct TCase {
        const char* what;
        const char* sql;
        qint64 expected;
    };
    // The version row folds two columns into one number: version 422 with subversion 0 gives
    // 422*1000+0 = 422000, so a new upgrade step has to change it. Field positions are neither
    // gapless nor unique: list 1 has 39 rows reaching position 39 with none at 21, and list 17 has
    // two rows at 3. Code that renumbers them would fail here.
    const TCase cases[] = {
        {"users", "select count(*) from Users", 1},
        {"the creating login is user 1",
         "select count(*) from Users where idUser=1 and Name='SYSDBA' and UserMask=1 and ReadAccessMask=1 "
         "and "
         "WriteAccessMask=1 and FullAccess=1 and EditCategory=1 and EditContField=1 and EditNoteIcon=1 and "
         "UserActive=1",
         1},
        {"accounts", "select count(*) from Accounts", 1},
        {"categories", "select count(*) from Categories", 11},
        {"category 8 colour", "select Color from Categories where idCategory=8", 15051605},
        {"contact fields", "select count(*) from ContactFields", 71},
        {"field 15 type", "select FieldType from ContactFields where idField=15", 1},
        {"field 15 task category", "select TaskCategory from ContactFields where idField=15", 8},
        {"field 15 at the bottom", "select ShowAtBottom from ContactFields where idField=15", 1},
        {"field 80 group index", "select GrIndex from ContactFields where idField=80", -1},
        {"default field rows", "select count(*) from Fields", 157},
        {"default field rows are everyone's", "select count(*) from Fields where idUser<>-1", 0},
        {"field lists", "select count(distinct idTable) from Fields", 15},
        {"list 1 rows", "select count(*) from Fields where idTable=1", 39},
        {"list 1 highest position", "select max(FieldIndex) from Fields where idTable=1", 39},
        {"list 1 nothing at 21", "select count(*) from Fields where idTable=1 and FieldIndex=21", 0},
        {"list 17 two at 3", "select count(*) from Fields where idTable=17 and FieldIndex=3", 2},
        {"password entry fields", "select count(*) from PassEntryFields", 4},
        {"database parameters", "select count(*) from DBParams", 1},
        {"version after the last step", "select DBVersion*1000+DBSubVersion from DBParams", 422000},
        {"AI tables exist", "select count(*) from AIJournal", 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Int(QString::fromLatin1(c.sql)), c.expected) << c.what;
    // The stamp "1.1.1" reads as the first of January 2001.
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select cast(LastChanged as varchar(30)) from Categories "
                                                   "where idCategory=8"))
                  .left(10),
              "2001-01-01");
    // Extends the stamp check from category 8 to all categories that have a stamp. A null stamp
    // would not be counted, because a comparison with null is not true in SQL.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Categories where LastChanged<>'1.1.1'")), 0);
}

TEST_F(SchemaTest, defaultsFillWhatAnInsertLeavesOut) {
    // Leaves out idParent, Status and CollAdr on purpose. Parent 0 puts the group at the top of
    // the tree and status 0 keeps it out of the trash, so a lost default would misplace new
    // groups.
    Exec(QStringLiteral("insert into Groups (idContact,idAccount,ReadAccess,WriteAccess,idCreator,idEditor) "
                        "values (5,1,1,1,1,1)"));
    EXPECT_EQ(Int(QStringLiteral("select idParent from Groups where idContact=5")), 0);
    EXPECT_EQ(Int(QStringLiteral("select Status from Groups where idContact=5")), 0);
    EXPECT_EQ(Int(QStringLiteral("select CollAdr from Groups where idContact=5")), 0);
    Exec(QStringLiteral("insert into NoteUserData (idNote,idUser) values (9,1)"));
    // The value left out is filled with -1 here, not with 0 as in the group above. Note 9 doesn't
    // exist; the per-user row is accepted all the same.
    EXPECT_EQ(Int(QStringLiteral("select Sticky from NoteUserData where idNote=9")), -1);
}

TEST_F(SchemaTest, theSchemaRefusesBadRows) {
    // Number 2 is still free, as a new database holds user 1 alone, so the repeated name is what
    // gets this row refused.
    EXPECT_TRUE(Refused(QStringLiteral("insert into Users (idUser,Name,ReadAccessMask,WriteAccessMask) "
                                       "values (2,'SYSDBA',1,1)")))
        << "a second user of one name";
    EXPECT_TRUE(
        Refused(QStringLiteral("insert into Users (idUser,ReadAccessMask,WriteAccessMask) values (3,1,1)")))
        << "a user without a name";
    EXPECT_TRUE(Refused(QStringLiteral("insert into Categories (idCategory,Name) values (1,'again')")))
        << "a duplicate key";
    // Firebird raises an error for a text that doesn't fit and doesn't cut it to size. Number 200
    // is free, which leaves the 61 characters as the reason for the refusal.
    EXPECT_TRUE(Refused(
        QStringLiteral("insert into Categories (idCategory,Name) values (200,'%1')").arg(QString(61, u'x'))))
        << "a text longer than its column";
    // Only the owner's row may remain, which shows that neither refused user insert left anything
    // behind.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Users")), 1);
}

TEST_F(SchemaTest, anAIUserNeedsAWholeCredentialAndGoesWithItsUser) {
    Exec(QStringLiteral(
        "insert into Users (idUser,Name,ReadAccessMask,WriteAccessMask) values (4,'ANN',1,1)"));
    const QString salt = QString(32, u'a'), hash = QString(64, u'b');
    // The insert that follows differs from this one by the hash alone and succeeds, so the missing
    // hash is what causes the refusal.
    EXPECT_TRUE(Refused(QStringLiteral("insert into AIUsers (idUser,PasswordSalt,Created,PasswordChanged) "
                                       "values (4,'%1','now','now')")
                            .arg(salt)))
        << "salt without hash";
    Exec(QStringLiteral("insert into AIUsers (idUser,PasswordSalt,PasswordHash,Created,PasswordChanged) "
                        "values (4,'%1','%2','now','now')")
             .arg(salt, hash));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AIUsers")), 1);
    // Nothing here deletes from AIUsers directly. The count drops to 0 because the database
    // removes the dependent row together with its user.
    Exec(QStringLiteral("delete from Users where idUser=4"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AIUsers")), 0);
}

// The scripts also run unchanged through isql: statements end with ";",
// nothing but white space after the last one, no piece that is only a comment.
TEST(SchemaScripts, keepToTheRunnersDialect) {
    for (const char* name : {"NewDBScript", "To266Script"}) {
        const QString text = SchemaScript(QString::fromLatin1(name));
        const QString trimmed = text.trimmed();
        EXPECT_TRUE(trimmed.endsWith(u';')) << name;
        const QStringList pieces = trimmed.split(u';');
        // The trimmed text ends with ";", so the split leaves an empty last piece, which is
        // skipped: "a; b;" gives "a", " b" and "", and the first two are checked.
        for (const QString& piece : pieces.mid(0, pieces.size() - 1)) {
            QString code = piece;
            // The shortest match keeps two comments in a piece from swallowing the statement
            // between them, and the dot option lets a comment run over several lines.
            code.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                           QRegularExpression::DotMatchesEverythingOption));
            code.remove(QRegularExpression(QStringLiteral("--[^\\n]*")));
            EXPECT_FALSE(code.trimmed().isEmpty()) << name << ": a piece without a statement";
        }
    }
    // An unknown script name has to throw. An empty text in its place would let a misspelt name
    // pass as a script with nothing to do.
    EXPECT_THROW(SchemaScript(QStringLiteral("NoSuchScript")), EVexaError);
}

} // namespace
