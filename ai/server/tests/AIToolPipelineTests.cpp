// The tool pipeline and the journal on an embedded database: an AI user
// with its own connection, a small catalog of test tools, and what each
// call leaves in the database.
#include "AIPipelineDoubles.h"
#include "AIUserFixture.h"

#include "ai/server/AIErrors.h"
#include "ai/server/AIJournal.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIUserConnection.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// The AI user's connection as the host keeps it: the database layer's call
// guard and transactions over a TDB opened under the AI user's login.
class TPipeUserConnection : public IAIUserConnection, public IAIUserTransactions {
public:
    // Takes the only owning pointer to the database object. The fixture keeps a raw pointer to the
    // same object, so that pointer is good only while this wrapper lives.
    explicit TPipeUserConnection(std::unique_ptr<TDB> Db) : FDb(std::move(Db)) {}
    TDB* Database() override { return FDb.get(); }
    void BeginCall(qint32) override { FDb->AIBeginCall(); }
    void EndCall() override { FDb->AIEndCall(); }
    TIBTransaction* ReadTransaction() override { return FDb->AIReadTransaction(); }
    TIBTransaction* WriteTransaction() override { return FDb->AIWriteTransaction(); }
    std::vector<qint64> CreatedIDs() override { return FDb->AICreatedIDs(); }

private:
    std::unique_ptr<TDB> FDb;
};

// The same connection without the call transactions: the pipeline makes its own.
class TPlainUserConnection : public IAIUserConnection {
public:
    // Borrows the database and never frees it, so the object that owns the TDB has to outlive this
    // one. Since the class does not implement IAIUserTransactions, the pipeline finds no call
    // transactions to use.
    explicit TPlainUserConnection(TDB* Db) : FDb(Db) {}
    TDB* Database() override { return FDb; }

private:
    TDB* FDb;
};

using TPipeIdentity = TAIFixedIdentity;
using TPipeJournalConnection = TAIJournalOnDB;

// One object plays both sync hooks and answers with whatever its two fields hold. A test sets a
// field before the call to choose the sync state that the answer should report.
class TCountingPreSync : public IAIToolPreSync, public IAIToolPostSync {
public:
    TAIPreSyncResult PreSync(const QString&, TAIToolModule, TAIToolKind) override { return Fresh; }
    TAIPostSyncResult PostSync(const QString&, TAIToolModule) override { return Sync; }
    TAIPreSyncResult Fresh = apsNotConfigured;
    TAIPostSyncResult Sync = aposNotConfigured;
};

// One line of AIJOURNAL as the tests compare it. The numbers start at -1 because 0 is a real value
// in both: a row without a user has user 0, and an accepted connection has event type 0.
struct TJournalRow {
    qint32 IdUser = -1;
    int EventType = -1;
    QString Tool, Params, ResultCode, ReturnedIds, CreatedIds;
};

// Two connections are in play: DB, which prepares data and reads the journal back, and AIDb, on
// which the tools work. Checks made through DB therefore see what a call committed, not what it
// still holds open.
class AIToolPipelineTest : public AIUserTest {
protected:
    void SetUp() override {
        AIUserTest::SetUp();
        FId = AddAIUser(AILogin(), 8, 8);
        GrantList();
        // A table made for these tests. The AI user gets select and insert on it and nothing more,
        // which is all that the test tools need.
        AlterSchema(QStringLiteral("create table AITOOLROWS (ID bigint not null primary key, TXT varchar(100))"));
        Exec(QStringLiteral("grant select, insert on AITOOLROWS to CLAUDE"));
        // The no_rights tool raises this exception by name. Without the grant its statement would
        // fail for the missing privilege instead of raising NORIGHTS, and the case would test
        // something else.
        Exec(QStringLiteral("grant usage on exception NORIGHTS to CLAUDE"));
        // The store grants the journal's procedure apart from the item rights.
        Exec(QStringLiteral("grant execute on procedure AIJOURNAL_ADD to CLAUDE"));
        // arg() replaces both %1 marks at once, so I = 2 inserts (2, 'row 2'). The tests count on
        // ids 1 to 3 being there and on higher ids being free.
        for (int I = 1; I <= 3; ++I)
            Exec(QStringLiteral("insert into AITOOLROWS (ID, TXT) values (%1, 'row %1')").arg(I));
        // Has to follow the grants above, because the connection reads its rights when it is
        // opened.
        Reconnect();
        JournalSource = std::make_shared<TPipeJournalConnection>(DB.get());
        Journal = std::make_shared<TAIJournal>(JournalSource);
        Hooks = std::make_shared<TCountingPreSync>();
        AddTools();
        // The same hooks object is passed twice, once for the step before a call and once for the
        // step after it.
        Pipeline = std::make_shared<TAIToolPipeline>(Catalog, Journal, Hooks, Hooks);
        Pipeline->SetOnLog([this](const QString& Line) { Lines << Line; });
    }
    void TearDown() override {
        // The pipeline goes first, then the identity, which shares the connection, then the
        // connection itself. That closes the AI user's database before the base class takes down
        // its own part.
        Pipeline.reset();
        Identity.reset();
        UserConnection.reset();
        AIUserTest::TearDown();
    }

    // A new connection of the AI user, which reads its rights afresh.
    void Reconnect() {
        // The identity holds a share of the connection, so both have to be dropped for the old one
        // to close before the new one opens.
        Identity.reset();
        UserConnection.reset();
        auto Db = Connect(AILogin());
        // Taken before the move on the next line, which leaves Db empty.
        AIDb = Db.get();
        UserConnection = std::make_shared<TPipeUserConnection>(std::move(Db));
        // The pipeline need not be rebuilt after a reconnect, because Call hands it the current
        // identity each time.
        Identity = std::make_shared<TPipeIdentity>(FId, UserConnection);
    }

    // The insert runs in the transaction of the call and is not committed here. Whether the row
    // stays is decided by the pipeline once the handler has returned.
    static void InsertRow(TAIToolContext& C, qint64 Id, const QString& Text) {
        TIBSQL& Q = C.SQL(QStringLiteral("insert into AITOOLROWS (ID, TXT) values (:ID, :TXT)"));
        Q.ParamByName(QStringLiteral("ID")).SetAsInt64(Id);
        Q.ParamByName(QStringLiteral("TXT")).SetAsString(Text);
        Q.ExecQuery();
    }
    // What the item layer does for a new item inside a call.
    void NoteCreated(qint64 Id) { AIDb->AIAddCreated(Id); }

    void AddTools() {
        Catalog->Add(QStringLiteral("read_rows"), atkRead, atmNone, [](TAIToolContext& C, TAIToolResponse& R) {
            qint64 Id = 0;
            C.ParamId(QStringLiteral("id"), true, Id);
            TIBSQL& Q = C.SQL(QStringLiteral("select ID, TXT from AITOOLROWS where ID = :ID"));
            Q.ParamByName(QStringLiteral("ID")).SetAsInt64(Id);
            Q.ExecQuery();
            // ID is the primary key, so there is one row at most and no loop is needed.
            if (!Q.Eof()) R.AddRec(QStringLiteral("rows"), Q.Fields(0).AsInt64(), QStringLiteral("id"))
                              .Str(QStringLiteral("text"), Q.Fields(1).AsTrimString());
            // Next() was not called, so Eof() still tells whether a row was found. A summary of 0
            // is what gives the answer its "No records found: no rows." message.
            R.Summary(QStringLiteral("rows"), Q.Eof() ? 0 : 1);
        });
        // Does everything a correct write does, then runs OnWrite last. A test can thus make the
        // call fail at a moment when the insert is already done and has to be undone.
        Catalog->Add(QStringLiteral("add_row"), atkWrite, atmContacts, [this](TAIToolContext& C, TAIToolResponse& R) {
            qint64 Id = 0;
            C.ParamId(QStringLiteral("id"), true, Id);
            InsertRow(C, Id, QStringLiteral("new"));
            // The new id is recorded twice: here on the connection, and below with R.Created in
            // the response. The add_undeclared tool does only the first, and its call must end as
            // internal.
            NoteCreated(Id);
            R.AsRecord(Id, QStringLiteral("id"));
            R.Created(Id);
            // Most tests leave OnWrite unset, and calling an empty std::function would throw
            // std::bad_function_call.
            if (OnWrite) OnWrite(R);
        });
        // Notes id 50 on the connection but never tells the response about it. The pipeline must
        // answer internal and roll the insert back.
        Catalog->Add(QStringLiteral("add_undeclared"), atkWrite, atmNone, [this](TAIToolContext& C, TAIToolResponse&) {
            InsertRow(C, 50, QStringLiteral("hidden"));
            NoteCreated(50);
        });
        // Ends the transaction of the call from inside the handler. Row 60 is then permanent, yet
        // the call must still be answered as internal.
        Catalog->Add(QStringLiteral("add_and_commit"), atkWrite, atmNone, [](TAIToolContext& C, TAIToolResponse& R) {
            InsertRow(C, 60, QStringLiteral("committed"));
            C.Transaction()->Commit();
            R.Bool(QStringLiteral("done"), true);
        });
        // Inserts before it raises, so that the case also proves that work done ahead of a refusal
        // is rolled back.
        Catalog->Add(QStringLiteral("no_rights"), atkWrite, atmNone, [](TAIToolContext& C, TAIToolResponse&) {
            InsertRow(C, 70, QStringLiteral("refused"));
            C.SQL(QStringLiteral("execute block as begin exception NORIGHTS; end")).ExecQuery();
        });
        // Reads the Raise member at the time of the call, so a test can change the exception
        // between calls without registering a new tool. Raise must be set first.
        Catalog->Add(QStringLiteral("raises"), atkRead, atmNone, [this](TAIToolContext&, TAIToolResponse&) { Raise(); });
        Catalog->Add(QStringLiteral("reminder_on_read"), atkWrite, atmNone, [](TAIToolContext& C, TAIToolResponse&) {
            C.InsertReminder(1, TAIReminder{});
        });
    }

    // FindTool is expected to succeed for an unknown name as well: it then gives a handler whose
    // outcome is unknown_tool. That is why no_such_tool can go through this method like the
    // others.
    TAIToolOutcome Call(const QString& Tool, const QJsonObject& Params = {}) {
        TAIToolHandler H;
        EXPECT_TRUE(Pipeline->FindTool(Tool, H));
        return H(Identity, Params);
    }

    // Reads through DB rather than the AI user's connection. The order by IDENTRY makes back() the
    // row of the latest call, which many tests rely on.
    std::vector<TJournalRow> JournalRows() {
        std::vector<TJournalRow> Rows;
        TSQL* Q = DB->PrepareReadSQL(QStringLiteral(
            "select IDUSER, EVENTTYPE, TOOL, PARAMS, RESULTCODE, RETURNEDIDS, CREATEDIDS from AIJOURNAL order by IDENTRY "
            "/*$NoCr*/"));
        Q->ExecQuery();
        while (!Q->Eof()) {
            TJournalRow R;
            R.IdUser = Q->Fields(0).AsInteger();
            R.EventType = Q->Fields(1).AsInteger();
            R.Tool = Q->Fields(2).AsString();
            R.Params = Q->Fields(3).AsString();
            R.ResultCode = Q->Fields(4).AsString();
            R.ReturnedIds = Q->Fields(5).AsString();
            R.CreatedIds = Q->Fields(6).AsString();
            Rows.push_back(R);
            Q->Next();
        }
        Q->Close();
        return Rows;
    }
    qint64 RowsOfTable() { return Int(QStringLiteral("select count(*) from AITOOLROWS")); }
    // Works without a Reconnect: the failure table sets the mask to 0 between calls on the same
    // connection and expects the next write to be refused.
    void SetWriteMask(qint64 Mask) {
        Exec(QStringLiteral("update USERS set WRITEACCESSMASK = %1 where IDUSER = %2").arg(Mask).arg(FId));
    }

    qint32 FId = 0;
    // Points into UserConnection, which owns the database. Every Reconnect replaces it, so do not
    // keep a copy across one.
    TDB* AIDb = nullptr;
    std::shared_ptr<TPipeUserConnection> UserConnection;
    std::shared_ptr<TPipeIdentity> Identity;
    std::shared_ptr<TPipeJournalConnection> JournalSource;
    std::shared_ptr<TAIJournal> Journal;
    std::shared_ptr<TCountingPreSync> Hooks;
    std::shared_ptr<TAIToolCatalog> Catalog = std::make_shared<TAIToolCatalog>();
    std::shared_ptr<TAIToolPipeline> Pipeline;
    // Optional last step of add_row, run after the insert and before the pipeline commits.
    std::function<void(TAIToolResponse&)> OnWrite;
    std::function<void()> Raise;
    // Log lines of the pipeline. contains() compares whole lines, so the tests pin the exact
    // wording.
    QStringList Lines;
};

} // namespace

TEST_F(AIToolPipelineTest, readAnswersAndJournalsInItsOwnTransaction) {
    Hooks->Fresh = apsInProgress;
    const TAIToolOutcome Out = Call(QStringLiteral("read_rows"), {{"id", "2"}});
    ASSERT_TRUE(Out.ErrorCode.isEmpty()) << Out.ErrorMessage.toStdString();
    EXPECT_EQ(Out.ResultValue.value("rows").toArray().at(0).toObject().value("text").toString(), "row 2");
    EXPECT_EQ(Out.ResultValue.value("data_freshness").toString(), "sync_in_progress, showing local data");
    const auto Rows = JournalRows();
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].IdUser, FId);
    // 4 is the event type of a tool call; the session test shows 0 for an accepted connection and
    // 1 for a refused one.
    EXPECT_EQ(Rows[0].EventType, 4);
    EXPECT_EQ(Rows[0].Tool, "read_rows");
    EXPECT_EQ(Rows[0].Params, "{\"id\":\"2\"}");
    EXPECT_EQ(Rows[0].ResultCode, "ok");
    EXPECT_EQ(Rows[0].ReturnedIds, "2");
    // The call guard must be released once the answer is out, or the connection would still count
    // as busy with a call.
    EXPECT_FALSE(AIDb->AICallActive());
    EXPECT_TRUE(Lines.contains("tool read_rows: ok"));
}

TEST_F(AIToolPipelineTest, failedCallsLeaveOnlyTheirJournalRow) {
    const struct {
        const char* Tool;
        QJsonObject Params;
        // Write mask set before the call. With 0, add_row is refused before the row is written;
        // the other cases use 8 so that they get past that check.
        qint64 WriteMask;
        const char* Code;
        // A null message stands for the general text of the internal code. The caller learns no
        // detail of what went wrong in the handler.
        const char* Message;
    } Cases[] = {
        {"no_such_tool", {}, 8, "unknown_tool", "Unknown tool: no_such_tool"},
        {"add_row", {{"id", "10"}}, 0, "permission_denied",
         "This AI user has read-only access. Write access can be enabled in Vexa (AI assistant settings)."},
        {"add_row", {{"id", "007"}}, 8, "invalid_params",
         "Invalid parameters: id must be a record id: a string of decimal digits."},
        {"add_undeclared", {}, 8, "internal", nullptr},
        {"add_and_commit", {}, 8, "internal", nullptr},
        {"no_rights", {}, 8, "permission_denied", "This AI user is not allowed to change this record."},
        {"reminder_on_read", {}, 8, "internal", nullptr},
    };
    const QString Internal = AIErrorInfoOfKind("internal", ekTool).Message;
    size_t Expected = 0;
    for (const auto& C : Cases) {
        SetWriteMask(C.WriteMask);
        // Counted afresh for each case, because add_and_commit leaves its row behind. The count is
        // 3 up to that case and 4 from the next one on.
        const qint64 Before = RowsOfTable();
        const TAIToolOutcome Out = Call(QString::fromUtf8(C.Tool), C.Params);
        EXPECT_EQ(Out.ErrorCode, QString::fromUtf8(C.Code)) << C.Tool;
        EXPECT_EQ(Out.ErrorMessage, C.Message ? QString::fromUtf8(C.Message) : Internal) << C.Tool;
        // The handler that committed on its own is the one way a row gets
        // through; the pipeline still answers internal for it.
        if (QLatin1String(C.Tool) != QLatin1String("add_and_commit")) {
            EXPECT_EQ(RowsOfTable(), Before) << C.Tool;
        }
        const auto Rows = JournalRows();
        // Each call must add exactly one row, failed or not, so the journal holds 1 row after the
        // first case and 7 after the last.
        ASSERT_EQ(Rows.size(), ++Expected) << C.Tool;
        EXPECT_EQ(Rows.back().ResultCode, QString::fromUtf8(C.Code));
        EXPECT_EQ(Rows.back().ReturnedIds, QString());
        EXPECT_FALSE(AIDb->AICallActive());
    }
}

TEST_F(AIToolPipelineTest, writeCommitsWithItsRowAndReportsSyncStatus) {
    Hooks->Sync = aposPending;
    const TAIToolOutcome Out = Call(QStringLiteral("add_row"), {{"id", "11"}});
    ASSERT_TRUE(Out.ErrorCode.isEmpty()) << Out.ErrorMessage.toStdString();
    EXPECT_EQ(Out.ResultValue.value("id").toString(), "11");
    EXPECT_EQ(Out.ResultValue.value("sync_status").toString(), "pending");
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AITOOLROWS where ID = 11")), 1);
    const auto Rows = JournalRows();
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].CreatedIds, "11");
    EXPECT_EQ(Rows[0].ResultCode, "ok");
}

TEST_F(AIToolPipelineTest, writeWhoseRowOrAnswerFailsIsRolledBack) {
    const QString Internal = AIErrorInfoOfKind("internal", ekTool).Message;
    const struct {
        const char* Name;
        // Extra runs inside the handler, after the insert. Before runs ahead of the call and
        // changes the surroundings instead.
        std::function<void(TAIToolResponse&)> Extra;
        std::function<void()> Before;
        QString Message;
    } Cases[] = {
        {"answer over the frame limit",
         [](TAIToolResponse& R) {
             // 30 records of 40,000 characters make 1,200,000, which is over the 1,048,576 bytes
             // allowed even before names and punctuation are counted.
             for (int I = 0; I < 30; ++I) R.Group(QStringLiteral("g")).AddRec(QStringLiteral("big"), 100 + I, "id").Text("t", QString(40000, u'x'));
         },
         {}, QStringLiteral("Response exceeds the 1048576 byte frame limit.")},
        {"journal procedure revoked", {},
         [this] {
             Exec(QStringLiteral("revoke execute on procedure AIJOURNAL_ADD from CLAUDE"));
             // The revoke takes effect for the call through a fresh connection. Call then uses the
             // new identity, and AIDb points to the new database object.
             Reconnect();
         },
         Internal},
    };
    for (const auto& C : Cases) {
        // An empty Extra also clears the step left by the case before, so the second call does not
        // fail for its size.
        OnWrite = C.Extra;
        if (C.Before) C.Before();
        const qint64 Before = RowsOfTable();
        const TAIToolOutcome Out = Call(QStringLiteral("add_row"), {{"id", "12"}});
        EXPECT_EQ(Out.ErrorCode, "internal") << C.Name;
        EXPECT_EQ(Out.ErrorMessage, C.Message) << C.Name;
        EXPECT_EQ(RowsOfTable(), Before) << C.Name;
        // The error row still gets written (through the system connection
        // when the AI user lost the procedure).
        EXPECT_EQ(JournalRows().back().ResultCode, "internal") << C.Name;
    }
    // Proves that the second case took the detour: the error row could not be written as the AI
    // user, so it was written by the system connection.
    EXPECT_TRUE(Lines.contains("tool add_row: the journal row goes through the system connection (EAIJournalError)"))
        << Lines.join('\n').toStdString();
}

TEST_F(AIToolPipelineTest, createdIdsOverTheJournalColumnRollBack) {
    // The digits alone are 2 + 400 = 402 characters. One separator for each of the hundred added
    // ids brings the list to 502. The ids are only declared, no such rows are inserted.
    OnWrite = [](TAIToolResponse& R) {
        // "13" and a hundred ids of four digits pass the 500 characters.
        for (int I = 1000; I < 1100; ++I) R.Created(I);
    };
    const TAIToolOutcome Out = Call(QStringLiteral("add_row"), {{"id", "13"}});
    EXPECT_EQ(Out.ErrorCode, "internal");
    EXPECT_EQ(Out.ErrorMessage, "Too many records in one call.");
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AITOOLROWS where ID = 13")), 0);
    TAIToolCallRow Row;
    // One character over the limit, given straight to the journal. It refuses instead of cutting,
    // unlike for the tool name and the parameters, and the pipeline answers such a refusal with
    // its own wording.
    Row.CreatedIds = QString(501, u'1');
    try {
        Journal->WriteToolCall(Row);
        FAIL();
    } catch (const EAIJournalError& E) {
        EXPECT_EQ(E.Message(), "The AI journal has no room for the created ids.");
    }
}

TEST_F(AIToolPipelineTest, stopRequestRollsTheWriteBack) {
    // The call runs on a thread of the program's own that is asked to end
    // while the handler works.
    OnWrite = [](TAIToolResponse&) { QThread::currentThread()->requestInterruption(); };
    TAIToolOutcome Out;
    // requestInterruption only sets a flag on the thread, so the handler still returns normally
    // with its row inserted. The pipeline has to look at the flag before it commits.
    std::unique_ptr<QThread> T(QThread::create([&] {
        Out = Call(QStringLiteral("add_row"), {{"id", "14"}});
    }));
    T->start();
    // Out is written by the other thread, so it may be read only after the wait has succeeded.
    ASSERT_TRUE(T->wait(30000));
    EXPECT_EQ(Out.ErrorCode, "internal");
    EXPECT_EQ(Out.ErrorMessage, "Vexa is closing the database; the operation was not completed.");
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AITOOLROWS where ID = 14")), 0);
    EXPECT_EQ(JournalRows().back().ResultCode, "internal");
}

// The client cancels while the handler works (the probe says so from then
// on): the write is rolled back and the answer says nothing was changed.
TEST_F(AIToolPipelineTest, aCancellationHeardBeforeTheCommitRollsTheWriteBack) {
    // Starts false and turns true in the handler, so the call is accepted and begins its work
    // before the cancellation is heard.
    bool asked = false;
    OnWrite = [&asked](TAIToolResponse&) { asked = true; };
    TAIToolOutcome Out;
    std::unique_ptr<QThread> T(QThread::create([&] {
        // The scope must stay alive for the whole call, since it supplies the probe that the
        // pipeline asks.
        TAICallCancelScope Cancel([&asked] { return asked; });
        Out = Call(QStringLiteral("add_row"), {{"id", "15"}});
    }));
    T->start();
    ASSERT_TRUE(T->wait(30000));
    EXPECT_EQ(Out.ErrorCode, "internal");
    EXPECT_EQ(Out.ErrorMessage, "The call was cancelled before it was carried out; nothing was changed.");
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AITOOLROWS where ID = 15")), 0);
    EXPECT_EQ(JournalRows().back().ResultCode, "internal");
}

TEST_F(AIToolPipelineTest, journalCutsItsColumns) {
    // As the pipeline's write transaction of a call.
    const std::unique_ptr<TIBTransaction> Tr =
        StartOwnTransaction(*AIDb->DB(), {QStringLiteral("write"), QStringLiteral("read_committed"),
                                          QStringLiteral("rec_version"), QStringLiteral("nowait")});
    TAIToolCallRow Row;
    // One character over the 40 that the column keeps; the result code below is likewise one over
    // its 30.
    Row.Tool = QString(41, u't');
    // 998 ASCII bytes and a three-byte character that would end at byte 1,001.
    Row.Params = QString(998, u'p') + QStringLiteral("€");
    Row.ResultCode = QString(31, u'r');
    Journal->AddToolCall(Tr.get(), Row);
    // Commit makes the row visible to JournalRows, which reads on another connection. It also
    // leaves Tr inactive for the refusal tested at the end.
    Tr->Commit();
    const auto Rows = JournalRows();
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].Tool, QString(40, u't'));
    // The euro sign would take bytes 999 to 1,001, past the limit of 1,000. It is dropped whole,
    // which leaves 998 bytes rather than a broken character.
    EXPECT_EQ(Rows[0].Params, QString(998, u'p'));
    EXPECT_EQ(Rows[0].ResultCode, QString(30, u'r'));
    EXPECT_EQ(Rows[0].IdUser, FId);
    try {
        // Tr was committed above. The journal must refuse it rather than start a transaction of
        // its own, as the row belongs to the same transaction as the work of the call.
        Journal->AddToolCall(Tr.get(), Row);
        FAIL();
    } catch (const EAIJournalError& E) {
        EXPECT_EQ(E.Message(), "The AI journal needs the active transaction of the call.");
    }
}

TEST_F(AIToolPipelineTest, sessionRowsAndTheClosedSystemConnection) {
    TAISessionEvent Refused;
    // No UserId is set, as a refused login has no known user; the journal row then shows user 0.
    Refused.Kind = sekConnectFail;
    Refused.Code = "auth_failed";
    TAISessionEvent Accepted;
    Accepted.Kind = sekConnectOk;
    Accepted.UserId = FId;
    Journal->SessionEvent(Refused);
    Journal->SessionEvent(Accepted);
    const auto Rows = JournalRows();
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Rows[0].EventType, 1);
    EXPECT_EQ(Rows[0].IdUser, 0);
    EXPECT_EQ(Rows[0].ResultCode, "auth_failed");
    EXPECT_EQ(Rows[1].EventType, 0);
    // The accepted event carried no code, and the journal writes "ok" for it.
    EXPECT_EQ(Rows[1].ResultCode, "ok");
    EXPECT_EQ(Rows[1].Tool, QString());
    // The journal asks its source for the database at each event, so taking it away makes the next
    // event fail with a clear error.
    JournalSource->SetDatabase(nullptr);
    try {
        Journal->SessionEvent(Accepted);
        FAIL();
    } catch (const EAIJournalError& E) {
        EXPECT_EQ(E.Message(), "The AI journal has no system connection.");
    }
}

TEST_F(AIToolPipelineTest, pipelineMakesItsOwnTransactionWithoutCallTransactions) {
    // Only the identity is replaced. UserConnection still owns the database that the plain wrapper
    // borrows.
    Identity = std::make_shared<TPipeIdentity>(FId, std::make_shared<TPlainUserConnection>(AIDb));
    // Id 9 was never inserted. An empty result is a successful answer with a message, not a
    // not_found error, and is journaled as ok.
    const TAIToolOutcome Out = Call(QStringLiteral("read_rows"), {{"id", "9"}});
    ASSERT_TRUE(Out.ErrorCode.isEmpty());
    EXPECT_EQ(Out.ResultValue.value("message").toString(), "No records found: no rows.");
    EXPECT_EQ(JournalRows().back().ResultCode, "ok");
}

TEST_F(AIToolPipelineTest, errorMappingTable) {
    const QString Internal = AIErrorInfoOfKind("internal", ekTool).Message;
    // Both database errors carry the same numbers, so the text decides. NONOTETREE on a line of
    // its own is taken as the exception's name, while NORIGHTS within a longer line is not, so
    // text from a client cannot pick the error code.
    const struct {
        const char* Name;
        std::function<void()> Raise;
        QString Code;
        QString Message;
    } Cases[] = {
        {"tool error", [] { throw EAIToolError("not_found", "No task 5."); }, "not_found", "No task 5."},
        {"tool error without text", [] { throw EAIToolError("not_found", QString()); }, "not_found",
         AIErrorInfoOfKind("not_found", ekTool).Message},
        {"unknown_tool from a handler", [] { throw EAIToolError("unknown_tool", "x"); }, "internal", Internal},
        {"not a tool code", [] { throw EAIToolError("db_locked", "x"); }, "internal", Internal},
        {"contract", [] { throw EAIToolContract("broken"); }, "internal", Internal},
        {"missing parent", [] { throw EIBError(-836, 335544517, "exception 3\nNONOTETREE\nNo note tree"); }, "not_found",
         "No such record."},
        {"a client's text is no exception name",
         [] { throw EIBError(-836, 335544517, "exception 9\nvalue -NORIGHTS of a record"); }, "internal", Internal},
        {"anything else", [] { throw std::runtime_error("odd"); }, "internal", Internal},
    };
    for (const auto& C : Cases) {
        Raise = C.Raise;
        const TAIToolOutcome Out = Call(QStringLiteral("raises"));
        EXPECT_EQ(Out.ErrorCode, C.Code) << C.Name;
        EXPECT_EQ(Out.ErrorMessage, C.Message) << C.Name;
        // The journal gets the mapped code, not the raised one: a handler that throws unknown_tool
        // is recorded as internal.
        EXPECT_EQ(JournalRows().back().ResultCode, C.Code) << C.Name;
    }
}

TEST_F(AIToolPipelineTest, hooksThatRaiseAndAnIdentityWithoutAUser) {
    struct TRaisingHooks : IAIToolPreSync, IAIToolPostSync {
        TAIPreSyncResult PreSync(const QString&, TAIToolModule, TAIToolKind) override { throw std::runtime_error("pre"); }
        TAIPostSyncResult PostSync(const QString&, TAIToolModule) override { throw std::runtime_error("post"); }
    };
    auto Raising = std::make_shared<TRaisingHooks>();
    // Replaces the pipeline made in SetUp, so the log callback has to be set again below.
    Pipeline = std::make_shared<TAIToolPipeline>(Catalog, Journal, Raising, Raising);
    int Oks = 0;
    Pipeline->SetOnToolOk([&] { ++Oks; });
    Pipeline->SetOnLog([this](const QString& Line) { Lines << Line; });
    const TAIToolOutcome Write = Call(QStringLiteral("add_row"), {{"id", "20"}});
    ASSERT_TRUE(Write.ErrorCode.isEmpty()) << Write.ErrorMessage.toStdString();
    // A failing hook does not fail the call. The write stands, and each exception shows up only as
    // a status in the answer and a line in the log.
    EXPECT_EQ(Write.ResultValue.value("data_freshness").toString(), "sync_failed, showing local data");
    EXPECT_EQ(Write.ResultValue.value("sync_status").toString(), "local_only, will sync on schedule");
    EXPECT_TRUE(Lines.contains("tool add_row: pre-sync raised std::runtime_error")) << Lines.join('\n').toStdString();
    EXPECT_TRUE(Lines.contains("tool add_row: post-sync raised std::runtime_error"));
    EXPECT_EQ(Oks, 1);

    // Has a name but no user id and no connection, so the handler must stop before the tool runs.
    struct TBareIdentity : IAIAuthIdentity {
        QString UserName() override { return "X"; }
        bool Revoked() override { return false; }
    };
    TAIToolHandler H;
    Pipeline->FindTool(QStringLiteral("read_rows"), H);
    const TAIToolOutcome Out = H(std::make_shared<TBareIdentity>(), {});
    EXPECT_EQ(Out.ErrorCode, "internal");
    // Still 1 from the write above: a failed call must not trigger the ok callback.
    EXPECT_EQ(Oks, 1);
    EXPECT_TRUE(Lines.contains("tool call without an AI user identity"));
    // No user connection: the row goes through the system connection, without a user.
    EXPECT_EQ(JournalRows().back().IdUser, 0);
    EXPECT_EQ(JournalRows().back().ResultCode, "internal");
}
