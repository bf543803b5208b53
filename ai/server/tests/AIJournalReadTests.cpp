// The AI journal read back on an embedded database: an AI user, rows the
// journal writer left, records the AI user's own connection created, pages
// newest first, the records' facts, the list filter's readers and an undo
// through steps that delete on the database.
#include "AIUserFixture.h"

#include "ai/server/AIJournal.h"
#include "ai/server/AIJournalRead.h"
#include "ai/server/AIJournalUndo.h"
#include "ai/server/AIListFilter.h"
#include "core/db/ColumnCrypto.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/items/Note.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// The journal writer takes its database from whatever Database() hands back. This one lends the
// fixture's connection by raw pointer and does not own it, so the fixture has to drop the journal
// before that connection goes away.
class TOwnConnection : public IAIJournalConnection {
public:
    explicit TOwnConnection(TDB* Db) : FDb(Db) {}
    TDB* Database() override { return FDb; }

private:
    TDB* FDb;
};

// Names cross over here: an itToDo id becomes ajkTask, while an itTask id becomes ajkEvent. The
// kind is worked out from the id alone, without a database read. BuildAIJournalLine takes this
// function as its argument to give created ids their kind.
TAIJournalKind KindOfItemId(qint64 Id) {
    switch (ItemTypeOfID(Id)) {
    case itToDo:
        return ajkTask;
    case itTask:
        return ajkEvent;
    case itNote:
        return ajkNote;
    case itContact:
        return ajkContact;
    case itMessage:
        return ajkMessage;
    default:
        return ajkNone;
    }
}

// The journal window's steps on the test database: facts read there, notes
// deleted through the item operations, every question and line recorded.
class TDatabaseSteps : public IAIJournalSteps {
public:
    explicit TDatabaseSteps(TDB& Db) : FDb(Db) {}
    TAIJournalFacts ReadFacts(TAIJournalKind Kind, qint64 Id) override {
        return ReadAIJournalFacts(&FDb, Kind, Id);
    }
    // Saying yes lets an undo run through to the deletion. The size of Questions then shows
    // whether the user would have been asked at all.
    bool Confirm(const QString& Question) override {
        Questions << Question;
        return true;
    }
    bool TrashEnabled() override { return Settings::Trash::Enabled; }
    // Only notes can be deleted here; for another kind the false answer tells the undo that
    // nothing happened. With the trash on, DeleteNotes leaves the row in place with STATUS 1,
    // which the undo test reads back.
    bool DeleteRecord(TAIJournalKind Kind, qint64 Id) override {
        if (Kind != ajkNote) return false;
        DeleteNotes(FDb, QString::number(Id), TrashEnabled());
        return true;
    }
    void ShowRecord(TAIJournalKind, qint64 Id) override { Shown << Id; }
    void Notify(const QString& Text) override { Notes << Text; }
    void Log(const QString& Line) override { Logs << Line; }

    // Notes holds the messages shown to the user, not note records. The tests compare these lists
    // after each step, so they grow over the life of the object and are never cleared.
    QStringList Questions, Notes, Logs;
    QList<qint64> Shown;

private:
    TDB& FDb;
};

// The AI users of the test database as the program's source finds them.
class TDatabaseFilterSource : public IAIFilterSource {
public:
    explicit TDatabaseFilterSource(TDB& Db) : FDb(Db) {}
    // AI users are found through the journal's rows, so a user without a journal row is unknown to
    // a filter built on this source.
    std::vector<qint32> FindUserIds() override { return ReadAIJournalUserIds(&FDb); }
    void ReadIds(TAIFilterModule Module, TAIFilterKind Kind, const std::vector<qint32>& UserIds,
                 TAIIdSet& Ids) override {
        ReadAIFilterIds(&FDb, Module, Kind, UserIds, Ids);
    }

private:
    TDB& FDb;
};

// Two logins work side by side: DB for the owner, whose user id is 1 in these tests, and AI for
// the AI user. Which of them writes a record decides its creator and editor, and most expectations
// below rest on that difference.
class AIJournalReadTest : public AIUserTest {
protected:
    void SetUp() override {
        AIUserTest::SetUp();
        // The AI user and its grants must exist before Connect(AILogin()) further down. The note
        // tree, calendar and to-do list come next because the rows made by Insert refer to them.
        FId = AddAIUser(AILogin(), 8, 8);
        GrantList();
        Tree = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral(
                 "insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                 "values (%1, 1, -1, -1, 'Work')")
                 .arg(Tree));
        Calendar = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral(
                 "insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                 "values (%1, 1, -1, -1, 'Home')")
                 .arg(Calendar));
        List = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral(
                 "insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                 "values (%1, 1, -1, -1, 'Jobs')")
                 .arg(List));
        AI = Connect(AILogin());
        // The journal writes over the owner's connection, so the user of a row comes from the id
        // put into the row and not from the login.
        Journal = std::make_unique<TAIJournal>(std::make_shared<TOwnConnection>(DB.get()));
        // This setting and the language texts are global to the process. TearDown puts both back
        // so that they do not leak into other tests.
        Settings::Trash::Enabled = true;
        // In text 7594 the first %s takes the kind and the second the title. Text 7602 gives the
        // kind's name, which appears in lower case inside the question: "Trash the note ...".
        SetLangTexts({{7583, QStringLiteral("gone")},
                      {7594, QStringLiteral("Trash the %s \"%s\"?")},
                      {7602, QStringLiteral("Note")}});
    }
    void TearDown() override {
        ClearLangTexts();
        Settings::Trash::Enabled.Reset();
        // The journal still holds DB's raw pointer, so it goes before the base class tears down.
        Journal.reset();
        AI.reset();
        AIUserTest::TearDown();
    }

    // A negative User stands for the fixture's AI user, whose id is known only at run time and so
    // cannot be the default argument itself. Zero is not replaced and would be written as user 0.
    void ToolRow(const QString& Tool, const QString& Code, const QString& Returned, const QString& Created,
                 qint32 User = -1) {
        TAIToolCallRow Row;
        Row.IdUser = User < 0 ? FId : User;
        Row.Tool = Tool;
        Row.ResultCode = Code;
        Row.ReturnedIds = Returned;
        Row.CreatedIds = Created;
        Journal->WriteToolCall(Row);
    }

    void Session(TAISessionEventKind Kind, qint32 User, const QString& Code = {}) {
        TAISessionEvent Event;
        Event.Kind = Kind;
        Event.UserId = User;
        Event.Code = Code;
        Journal->SessionEvent(Event);
    }

    // A record of the kind written on the connection `db` (so its creator
    // is that login's user), answering its id.
    qint64 Insert(TDB& db, TItemType Kind, const QString& Title) {
        // The id carries the item type, which is what KindOfItemId later relies on, so it has to
        // be drawn for the same kind as the row.
        const qint64 Id = NewItemID(Kind);
        QString Sql;
        switch (Kind) {
        case itNote:
            Sql = QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, TITLE, READACCESS, "
                                 "WRITEACCESS, CREATED, LASTCHANGED) values (:P0, 0, %1, :P1, -1, -1, "
                                 "current_timestamp, current_timestamp)")
                      .arg(Tree);
            break;
        case itTask:
            // An event is its own parent: P0 fills both IDTASK and IDPARENT, where notes and
            // to-dos carry parent 0.
            Sql = QStringLiteral(
                      "insert into TASKEDITVIEW (IDTASK, IDPARENT, CALENDAR, REPEATING, STARTTIME, ENDTIME, "
                      "TITLE, READACCESS, WRITEACCESS, CREATED, LASTCHANGED) values (:P0, :P0, %1, 0, "
                      "'1.1.2026 10:00', '1.1.2026 11:00', :P1, -1, -1, current_timestamp, "
                      "current_timestamp)")
                      .arg(Calendar);
            break;
        case itToDo:
            Sql = QStringLiteral(
                      "insert into TODOEDITVIEW (IDTODO, IDPARENT, IDLIST, TITLE, READACCESS, WRITEACCESS, "
                      "CREATED, LASTCHANGED) values (:P0, 0, %1, :P1, -1, -1, current_timestamp, "
                      "current_timestamp)")
                      .arg(List);
            break;
        default:
            // ADD_FAILURE marks the test as failed but does not stop it, so the 0 returned here
            // reaches the caller as an id.
            ADD_FAILURE() << "no such kind here";
            return 0;
        }
        // The commit matters because the tests read over another connection than the one that
        // wrote. Without it, a row inserted through AI would stay invisible to DB.
        TWriteTransaction tr(db);
        TSQL& Q = *db.PrepareWriteSQL(1, Sql);
        Q.ParamByName(QStringLiteral("P0")).SetAsInt64(Id);
        // The title is bound as a parameter and not pasted into the SQL, so titles such as
        // "Owner's own" or "100% %s done" arrive unchanged.
        Q.ParamByName(QStringLiteral("P1")).SetAsUTF8String(Title);
        Q.ExecQuery();
        tr.Commit();
        return Id;
    }
    // The owner changes the record: its editor becomes the owner.
    void OwnerRetitles(const QString& Table, const QString& IdColumn, qint64 Id) {
        Exec(QStringLiteral("update %1 set TITLE='changed', LASTCHANGED=current_timestamp where %2=%3")
                 .arg(Table, IdColumn)
                 .arg(Id));
    }

    // Id of the AI user, expected as creator or editor of whatever is inserted through AI.
    qint32 FId = 0;
    qint32 Tree = 0;
    qint32 Calendar = 0;
    qint32 List = 0;
    std::unique_ptr<TDB> AI;
    std::unique_ptr<TAIJournal> Journal;
};

TEST_F(AIJournalReadTest, pagesComeNewestFirstAndPageOnBelowTheLastId) {
    // The returned id doubles as a running number: the newest row holds "250", the one before it
    // "249".
    for (int I = 1; I <= 250; ++I)
        ToolRow(QStringLiteral("search_notes"), QStringLiteral("ok"), QString::number(I), {});
    std::vector<qint64> Seen;
    std::vector<size_t> Sizes;
    // Zero means no upper bound, so the first page starts at the newest entry.
    qint64 Before = 0;
    for (;;) {
        const std::vector<TAIJournalEntry> Page = ReadAIJournalPage(DB.get(), Before, 100);
        // The size is noted before the loop ends, so the closing empty page is part of the
        // expected list: 100, 100, 50, 0.
        Sizes.push_back(Page.size());
        if (Page.empty()) break;
        for (const TAIJournalEntry& E : Page) {
            // Seen spans all pages, so this also compares the first entry of a page with the last
            // of the page before. An entry repeated at a page boundary would fail here.
            if (!Seen.empty()) EXPECT_LT(E.IdEntry, Seen.back());
            Seen.push_back(E.IdEntry);
        }
        // The bound is exclusive: the next page holds ids below this one. Passing the last id
        // itself therefore neither repeats nor skips an entry.
        Before = Page.back().IdEntry;
    }
    EXPECT_EQ(Sizes, (std::vector<size_t>{100, 100, 50, 0}));
    EXPECT_EQ(QSet<qint64>(Seen.begin(), Seen.end()).size(), 250);

    const std::vector<TAIJournalEntry> Newest = ReadAIJournalPage(DB.get(), 0, 2);
    ASSERT_EQ(Newest.size(), 2u);
    EXPECT_EQ(Newest[0].IdEntry, Seen.front());
    EXPECT_EQ(Newest[0].ReturnedIds, QStringLiteral("250"));
    EXPECT_EQ(Newest[1].ReturnedIds, QStringLiteral("249"));
    EXPECT_EQ(Newest[0].Tool, QStringLiteral("search_notes"));
    EXPECT_EQ(Newest[0].ResultCode, QStringLiteral("ok"));
    EXPECT_EQ(Newest[0].EventType, 4);
    EXPECT_TRUE(Newest[0].CreatedIds.isEmpty());
    // TDateTime counts in days, so 1.0 / 24 allows one hour between the stored time and now.
    EXPECT_LT(std::abs(double(Newest[0].Time) - double(TDateTime::Now())), 1.0 / 24);
    EXPECT_TRUE(ReadAIJournalPage(DB.get(), Seen.back(), 100).empty());
}

// The first statement is the form for the newest page, the second for paging on below an id. Both
// should stop after 100 index steps however long the journal is; a SORT in the plan would mean
// reading all matching rows first.
TEST_F(AIJournalReadTest, pageStatementsWalkTheDescendingIndexWithoutSorting) {
    for (const char* Sql :
         {"select first 100 IDENTRY,EVENTTIME from AIJOURNAL order by IDENTRY desc",
          "select first 100 IDENTRY,EVENTTIME from AIJOURNAL where IDENTRY<:P0 order by IDENTRY desc"}) {
        TReadSession Session(DB.get());
        std::unique_ptr<TIBSQL> Q = Session.Open(QString::fromLatin1(Sql));
        // Preparing is enough to get the plan; the statement is never executed, so P0 needs no
        // value.
        Q->Prepare();
        const QString Plan = Q->Plan();
        EXPECT_TRUE(Plan.contains(QLatin1String("AIJOURNAL_IDX3"))) << Sql << Plan.toStdString();
        EXPECT_FALSE(Plan.contains(QLatin1String("SORT"))) << Sql << Plan.toStdString();
        // The statement is released before the session it was opened on is finished.
        Q.reset();
        Session.Finish();
    }
}

TEST_F(AIJournalReadTest, sessionRowsReadWithEmptyTextsAndCountZeroReadsNothing) {
    Session(sekConnectFail, 0, QStringLiteral("auth_failed"));
    // No code is given for a successful connect, yet the row reads back with "ok" below.
    Session(sekConnectOk, FId);
    Session(sekDisconnect, FId);
    // A negative bound acts like 0 and starts at the newest entry.
    const std::vector<TAIJournalEntry> Page = ReadAIJournalPage(DB.get(), -5, 10);
    ASSERT_EQ(Page.size(), 3u);
    // Newest first turns the order of writing around: disconnect (2), connect (0), failed connect
    // (1).
    EXPECT_EQ(Page[0].EventType, 2);
    EXPECT_EQ(Page[1].EventType, 0);
    EXPECT_EQ(Page[1].ResultCode, QStringLiteral("ok"));
    EXPECT_EQ(Page[2].EventType, 1);
    EXPECT_EQ(Page[2].ResultCode, QStringLiteral("auth_failed"));
    for (const TAIJournalEntry& E : Page) {
        EXPECT_TRUE(E.Tool.isEmpty());
        EXPECT_TRUE(E.ReturnedIds.isEmpty());
        EXPECT_TRUE(E.CreatedIds.isEmpty());
    }

    // No database is touched for an empty page, so none is needed.
    EXPECT_TRUE(ReadAIJournalPage(nullptr, 0, 0).empty());
    EXPECT_TRUE(ReadAIJournalPage(nullptr, 10, -1).empty());
    // One row asked for is enough to need a database, so the same null pointer that passed with a
    // count of zero now raises the error.
    try {
        ReadAIJournalPage(nullptr, 0, 1);
        ADD_FAILURE() << "read without a database";
    } catch (const EAIJournalReadError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("The database is not connected."));
    }
    // A TDB that was never connected must be refused just as a null pointer is.
    TDB Closed;
    EXPECT_THROW(ReadAIJournalFacts(&Closed, ajkNote, 1), EAIJournalReadError);
    EXPECT_THROW(TReadSession(nullptr), EAIJournalReadError);
}

TEST_F(AIJournalReadTest, encipheredJournalColumnsReadBackInPlainText) {
    // A database with a data password: the journal's text columns are
    // enciphered on the way in, so a page read must go through the cipher.
    DB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_128);
    ToolRow(QStringLiteral("create_note"), QStringLiteral("permission_denied"), QStringLiteral("12,7"),
            QStringLiteral("3"));
    // A second connection without the data password sees the column as it is stored. Reading the
    // same row again after SetPassword shows that the password alone makes the difference.
    auto Stored = Connect(QStringLiteral("SYSDBA"));
    const std::vector<TAIJournalEntry> Raw = ReadAIJournalPage(Stored.get(), 0, 1);
    ASSERT_EQ(Raw.size(), 1u);
    EXPECT_NE(Raw[0].Tool, QStringLiteral("create_note"));

    Stored->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_128);
    const std::vector<TAIJournalEntry> Plain = ReadAIJournalPage(Stored.get(), 0, 1);
    ASSERT_EQ(Plain.size(), 1u);
    EXPECT_EQ(Plain[0].Tool, QStringLiteral("create_note"));
    EXPECT_EQ(Plain[0].ResultCode, QStringLiteral("permission_denied"));
    EXPECT_EQ(Plain[0].ReturnedIds, QStringLiteral("12,7"));
    EXPECT_EQ(Plain[0].CreatedIds, QStringLiteral("3"));
}

TEST_F(AIJournalReadTest, aLoginWithoutTheRightToReadTheJournalIsRefusedAsNoRealError) {
    ToolRow(QStringLiteral("search_notes"), QStringLiteral("ok"), {}, {});
    // The AI user writes its rows through the procedure and may not read them.
    bool Refused = false;
    try {
        ReadAIJournalPage(AI.get(), 0, 10);
    } catch (const std::exception& E) {
        Refused = true;
        EXPECT_FALSE(IsRealJournalError(E)) << E.what();
    }
    EXPECT_TRUE(Refused);
    // A statement the engine cannot run at all is a real error.
    TReadSession Session(DB.get());
    std::unique_ptr<TIBSQL> Q = Session.Open(QStringLiteral("select NOSUCHCOLUMN from AIJOURNAL"));
    try {
        // The engine resolves column names while preparing, so the error is raised here and no
        // execution is needed.
        Q->Prepare();
        ADD_FAILURE() << "prepared";
    } catch (const std::exception& E) {
        EXPECT_TRUE(IsRealJournalError(E)) << E.what();
    }
}

TEST_F(AIJournalReadTest, factsOfTasksEventsNotesAndMessages) {
    const qint64 ToDo = Insert(*AI, itToDo, QStringLiteral("Call back"));
    const qint64 Event = Insert(*AI, itTask, QStringLiteral("Dentist"));
    const qint64 Note = Insert(*AI, itNote, QStringLiteral("Ideas"));
    // The owner's update leaves the AI user as creator but makes user 1 the editor, which gives
    // state 1 in the table below.
    OwnerRetitles(QStringLiteral("TODOS"), QStringLiteral("IDTODO"), ToDo);
    // STATUS 1 puts a note in the trash. This update also runs as the owner, hence editor 1 in the
    // note's case.
    Exec(QStringLiteral("update NOTES set STATUS=1 where IDNOTE=%1").arg(Note));

    const qint32 Account = qint32(NewItemID(itMailAccount));
    const qint32 Folder = qint32(NewItemID(itMailFolder));
    Exec(QStringLiteral("insert into MAILACCOUNTVIEW (IDACCOUNT, IDUSER, NAME) values (%1, 1, 'mail')")
             .arg(Account));
    Exec(QStringLiteral(
             "insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, IDUSER, NAME) values (%1, 0, "
             "%2, 1, 'Inbox')")
             .arg(Folder)
             .arg(Account));
    // A message's status is no trash flag: its facts never say "in the trash".
    const qint64 Message = NewItemID(itMessage);
    // The date is read day first: '3.2.2026' is 3 February, matching Encode(2026, 2, 3, ...) at
    // the end of the test.
    Exec(QStringLiteral(
             "insert into MESSAGES (IDMESSAGE, IDFOLDER, IDACCOUNT, IDUSER, CREATED, SUBJECT, STATUS) "
             "values (%1, %2, %3, 1, '3.2.2026 10:11:12', 'Invoice', 1)")
             .arg(Message)
             .arg(Folder)
             .arg(Account));

    // State is the expected AIJournalRecordState: 0 for a record as it was created, 1 for one last
    // changed by somebody else, 2 for one that is missing or in the trash.
    struct Case {
        const char* Name;
        TAIJournalKind Kind;
        qint64 Id;
        bool Found, InTrash;
        const char* Title;
        qint32 Creator, Editor;
        int State;
    };
    // The missing note uses a fresh id for which no row is written. The last case passes the id of
    // an existing note with ajkNone, which shows that the kind decides what is looked up, not the
    // id.
    const Case Cases[] = {
        {"to-do changed by the owner", ajkTask, ToDo, true, false, "changed", FId, 1, 1},
        {"event as created", ajkEvent, Event, true, false, "Dentist", FId, FId, 0},
        {"note in the trash", ajkNote, Note, true, true, "Ideas", FId, 1, 2},
        {"message never counts as in the trash", ajkMessage, Message, true, false, "Invoice", 0, 0, 0},
        {"missing note", ajkNote, NewItemID(itNote), false, false, "", 0, 0, 2},
        {"contact is not read", ajkContact, 12, false, false, "", 0, 0, 2},
        {"no kind", ajkNone, Note, false, false, "", 0, 0, 2},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TAIJournalFacts F = ReadAIJournalFacts(DB.get(), C.Kind, C.Id);
        EXPECT_EQ(F.Found, C.Found);
        EXPECT_EQ(F.InTrash, C.InTrash);
        EXPECT_EQ(F.Title, QString::fromLatin1(C.Title));
        EXPECT_EQ(F.CreatorId, C.Creator);
        EXPECT_EQ(F.EditorId, C.Editor);
        EXPECT_EQ(AIJournalRecordState(F), C.State);
    }
    const TAIJournalFacts Mail = ReadAIJournalFacts(DB.get(), ajkMessage, Message);
    EXPECT_EQ(double(Mail.Created), double(TDateTime::Encode(2026, 2, 3, 10, 11, 12)));
    // A message is inserted with CREATED alone, and its facts give that time for the last change
    // too.
    EXPECT_EQ(double(Mail.LastChanged), double(Mail.Created));
}

TEST_F(AIJournalReadTest, filterIdsOfTheCalendarHoldEventsAndToDosOfTheAIUsers) {
    const qint64 Event = Insert(*AI, itTask, QStringLiteral("Dentist"));
    const qint64 ToDo = Insert(*AI, itToDo, QStringLiteral("Call back"));
    const qint64 Edited = Insert(*AI, itToDo, QStringLiteral("Edited by a person"));
    const qint64 Owners = Insert(*DB, itTask, QStringLiteral("Owner's own"));
    const qint64 Note = Insert(*AI, itNote, QStringLiteral("Ideas"));
    OwnerRetitles(QStringLiteral("TODOS"), QStringLiteral("IDTODO"), Edited);

    TAIIdSet Created;
    ReadAIFilterIds(DB.get(), afmCalendar, afkCreated, {FId}, Created);
    EXPECT_EQ(Created.Count(), 3);
    for (qint64 Id : {Event, ToDo, Edited})
        EXPECT_TRUE(Created.Contains(Id)) << Id;
    EXPECT_FALSE(Created.Contains(Owners));

    TAIIdSet Changed;
    // Changed goes by the last editor, so Edited drops out after the owner's update and two
    // remain. The second user id, 77, adds no records and does not disturb the match on FId.
    ReadAIFilterIds(DB.get(), afmCalendar, afkChanged, {FId, 77}, Changed);
    EXPECT_EQ(Changed.Count(), 2);
    EXPECT_TRUE(Changed.Contains(Event));
    EXPECT_TRUE(Changed.Contains(ToDo));

    TAIIdSet ToDos;
    ReadAIFilterIds(DB.get(), afmToDos, afkCreated, {FId}, ToDos);
    EXPECT_EQ(ToDos.Count(), 2);
    TAIIdSet Notes;
    ReadAIFilterIds(DB.get(), afmNotes, afkCreated, {FId}, Notes);
    EXPECT_TRUE(Notes.Contains(Note));
    EXPECT_EQ(Notes.Count(), 1);
    TAIIdSet Contacts;
    ReadAIFilterIds(DB.get(), afmContacts, afkCreated, {FId}, Contacts);
    EXPECT_EQ(Contacts.Count(), 0);

    TAIIdSet Untouched;
    // An empty user list matches nothing; it does not mean records of every user.
    ReadAIFilterIds(DB.get(), afmCalendar, afkCreated, {}, Untouched);
    EXPECT_EQ(Untouched.Count(), 0);
    TDB Closed;
    EXPECT_THROW(ReadAIFilterIds(&Closed, afmNotes, afkCreated, {FId}, Untouched), EAIFilterReadError);
    // The database is checked before the user list, so a null pointer throws even with no users to
    // look for. ReadAIJournalPage differs: with a count of zero it returns before it needs a
    // database.
    EXPECT_THROW(ReadAIFilterIds(nullptr, afmNotes, afkCreated, {}, Untouched), EAIFilterReadError);
}

TEST_F(AIJournalReadTest, journalUsersAreDistinctAndOrdered) {
    EXPECT_TRUE(ReadAIJournalUserIds(DB.get()).empty());
    const qint32 Other = InsertUser(QStringLiteral("GEMINI"), 16);
    // Other is written first and repeated between FId's rows, so neither the order of writing nor
    // the repeats may show in the result. The failed connect carries user 0, which must not be
    // listed.
    ToolRow(QStringLiteral("search_notes"), QStringLiteral("ok"), {}, {}, Other);
    ToolRow(QStringLiteral("search_notes"), QStringLiteral("ok"), {}, {});
    ToolRow(QStringLiteral("search_notes"), QStringLiteral("ok"), {}, {}, Other);
    Session(sekConnectFail, 0, QStringLiteral("auth_failed"));
    ToolRow(QStringLiteral("search_notes"), QStringLiteral("ok"), {}, {});
    const std::vector<qint32> Expected =
        FId < Other ? std::vector<qint32>{FId, Other} : std::vector<qint32>{Other, FId};
    EXPECT_EQ(ReadAIJournalUserIds(DB.get()), Expected);
    TDB Closed;
    EXPECT_THROW(ReadAIJournalUserIds(&Closed), EAIFilterReadError);
}

TEST_F(AIJournalReadTest, undoOfACreatedNoteMovesItToTheTrashAndFindsItGone) {
    // The percent signs are deliberate: the title goes into a question template that has %s places
    // of its own, and must come out there and in the question letter for letter.
    const qint64 Note = Insert(*AI, itNote, QStringLiteral("100% %s done"));
    ToolRow(QStringLiteral("create_note"), QStringLiteral("ok"), {}, QString::number(Note));
    const std::vector<TAIJournalEntry> Page = ReadAIJournalPage(DB.get(), 0, 1);
    ASSERT_EQ(Page.size(), 1u);
    // The created id in the journal row becomes the line's target, with its kind supplied by
    // KindOfItemId. Both buttons work on this target.
    const TAIJournalLine Line = BuildAIJournalLine(Page[0], KindOfItemId);
    ASSERT_EQ(Line.Target.Kind, ajkNote);
    ASSERT_EQ(Line.Target.Id, Note);
    ASSERT_EQ(Line.Records.size(), 1u);

    TDatabaseSteps Steps(*DB);
    // Zero means the step was carried out, 2 that the record is gone.
    EXPECT_EQ(OpenAIJournalTarget(Steps, Line.Target), 0);
    EXPECT_EQ(Steps.Shown, QList<qint64>{Note});
    // The undo asks through Confirm, deletes through DeleteRecord and logs the result. The trash
    // is on, so the note's row survives with STATUS 1.
    EXPECT_EQ(UndoAIJournalTarget(Steps, Line.Target), 0);
    EXPECT_EQ(Steps.Questions, QStringList{QStringLiteral("Trash the note \"100% %s done\"?")});
    EXPECT_EQ(Steps.Logs.last(), QStringLiteral("AI journal: the note %1 was deleted").arg(Note));
    EXPECT_TRUE(Steps.Notes.isEmpty());
    EXPECT_EQ(Int(QStringLiteral("select STATUS from NOTES where IDNOTE=%1").arg(Note)), 1);

    // Once in the trash, both buttons only say so.
    EXPECT_EQ(OpenAIJournalTarget(Steps, Line.Target), 2);
    EXPECT_EQ(UndoAIJournalTarget(Steps, Line.Target), 2);
    EXPECT_EQ(Steps.Notes, (QStringList{QStringLiteral("gone"), QStringLiteral("gone")}));
    // Still the one question from the first undo: the second ended with the notice, before asking.
    EXPECT_EQ(Steps.Questions.size(), 1);
}

TEST_F(AIJournalReadTest, moduleFilterPassesTheAIUsersNotesByItem) {
    const qint64 Mine = Insert(*AI, itNote, QStringLiteral("By the assistant"));
    const qint64 Theirs = Insert(*DB, itNote, QStringLiteral("By a person"));
    // This row makes the AI user known to the filter, since the source takes its user ids from the
    // journal. The note alone would not be enough.
    ToolRow(QStringLiteral("create_note"), QStringLiteral("ok"), {}, QString::number(Mine));
    std::unique_ptr<IAIListFilter> Filter =
        NewAIListFilter(miNotes, std::make_shared<TDatabaseFilterSource>(*DB));
    ASSERT_TRUE(Filter);
    // The cast is unchecked and relies on NewAIListFilter building a TAIListFilter for miNotes. It
    // is needed to reach Available and Toggle.
    auto& Own = static_cast<TAIListFilter&>(*Filter);
    EXPECT_TRUE(Own.Available());
    // The created filter is switched on before Prepare, and Pass is asked about single items only
    // after that.
    Own.Toggle(afkCreated);
    Filter->Prepare();

    TNoteList Notes(*DB);
    Notes.Load(QStringLiteral("%1,%2").arg(Mine).arg(Theirs));
    ASSERT_EQ(Notes.Count(), 2);
    QList<qint64> Passing;
    for (int I = 0; I < Notes.Count(); ++I)
        if (Filter->Pass(*Notes.Get(I))) Passing << Notes.Get(I)->idItem();
    EXPECT_EQ(Passing, QList<qint64>{Mine});
    // Clearing switches the filter off again, so the person's note passes as well.
    Filter->Clear();
    EXPECT_TRUE(Filter->Pass(*Notes.Get(0)));
    EXPECT_TRUE(Filter->Pass(*Notes.Get(1)));
}

} // namespace
