/*
 * Runs the client layer against real database files: attaching and closing, refused changes, lost
 * connections, idle timers, transactions, links, database information and blob segments.
 * TempDatabase supplies a file and its attachments. ExecIn runs SQL inside a given transaction,
 * and CountRows attaches anew to see what was really committed. Where the calls to the client
 * library matter, a RecordingScope swaps in a binding that notes the sizes asked for and passes
 * the calls on. It is declared before the attachments of its test, so these are destroyed before
 * the former binding returns.
 */
#include "core/db/client/BlobSegments.h"
#include "core/db/client/IBBase.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/client/IBTransaction.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>

using vexatest::ExecuteImmediate;
using vexatest::TempDatabase;

namespace {

// Records the calls the tests count, forwarding everything.
class TRecordingLibrary : public TGDSLibraryDecorator {
public:
    using TGDSLibraryDecorator::TGDSLibraryDecorator;
    // Sizes in call order. They are noted before the call is forwarded, so a failing call is in
    // the list as well.
    std::vector<int> GetSegmentAsks, PutSegments, StartBlocks;

    ISC_STATUS isc_get_segment(ISC_STATUS* s, isc_blob_handle* h, unsigned short* got, unsigned short want,
                               ISC_SCHAR* into) override {
        // Notes the bytes asked for, not those delivered; the two differ when a stored segment is
        // longer or shorter than the ask.
        GetSegmentAsks.push_back(want);
        return TGDSLibraryDecorator::isc_get_segment(s, h, got, want, into);
    }
    ISC_STATUS isc_put_segment(ISC_STATUS* s, isc_blob_handle* h, unsigned short n,
                               const ISC_SCHAR* p) override {
        PutSegments.push_back(n);
        return TGDSLibraryDecorator::isc_put_segment(s, h, n, p);
    }
    ISC_STATUS isc_start_multiple(ISC_STATUS* s, isc_tr_handle* h, short n, void* blocks) override {
        // One entry per call, holding the number of databases the transaction spans.
        StartBlocks.push_back(n);
        return TGDSLibraryDecorator::isc_start_multiple(s, h, n, blocks);
    }
};

// Puts a recording binding in place of the process-wide one for a test.
class RecordingScope {
public:
    RecordingScope() {
        // Wraps the binding in use at this moment, so the real client still does the work.
        FRec = std::make_shared<TRecordingLibrary>(ClientLibrary());
        // The swap is process-wide: it affects everything that fetches the binding until the
        // destructor puts the former one back.
        FPrevious = SetClientLibraryForTesting(FRec);
    }
    ~RecordingScope() { SetClientLibraryForTesting(FPrevious); }
    TRecordingLibrary& Rec() { return *FRec; }

private:
    std::shared_ptr<TRecordingLibrary> FRec;
    IGDSLibraryPtr FPrevious;
};

// Runs one statement without parameters in the caller's transaction, which must be active. Length
// 0 tells the client that the text ends with a zero, and 3 is the SQL dialect. An engine error is
// raised through Call.
void ExecIn(TIBDatabase& db, TIBTransaction& tr, const char* sql) {
    db.Call(db.GDSLibrary()->isc_dsql_execute_immediate(db.StatusVector().data(), db.HandleAddress(),
                                                        tr.HandleAddress(), 0, sql, 3, nullptr),
            true);
}

// The rows counted are those a new transaction on a new attachment sees, so uncommitted work of
// others is left out. The table keeps its rows.
int CountRows(const TempDatabase& file, const char* table) {
    // A row count through the engine's own record counts: delete every row in
    // a rolled-back transaction and read how many the engine touched.
    auto db = file.Attach();
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    TIBDatabaseInfo info(db.get());
    // The engine's counts run on over the life of an attachment, so the result is a difference:
    // the sum before is taken from the sum after.
    const QStringList before = info.DeleteCount();
    ExecIn(*db, tr, (QByteArray("delete from ") + table).constData());
    const QStringList after = info.DeleteCount();
    tr.Rollback();
    qint64 n = 0;
    // The number stands behind the equals sign: an entry ending in "=2" adds 2. The sum runs over
    // all tables listed.
    for (const QString& l : after)
        n += l.section(u'=', 1).toLongLong();
    for (const QString& l : before)
        n -= l.section(u'=', 1).toLongLong();
    return int(n);
}

// A hand-made status vector, so that a lost connection can be tested without losing one. The zeros
// behind the code end the vector, as isc_arg_end is 0.
TStatusVector LostVector(ISC_STATUS code) {
    TStatusVector v{};
    v[0] = isc_arg_gds;
    v[1] = code;
    return v;
}

TEST(Connection, CreatesAttachesAndDetaches) {
    TempDatabase file;
    ASSERT_TRUE(QFile::exists(file.Path()));
    // Passing false leaves the database closed, so the handlers are in place before Open and the
    // first connect is counted.
    auto db = file.Attach(TempDatabase::Login(), false);
    int after = 0, before = 0;
    db->AfterConnect = [&](TObject*) { ++after; };
    db->BeforeDisconnect = [&](TObject*) { ++before; };
    db->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_NE(db->Handle(), 0u);
    EXPECT_EQ(db->DBSQLDialect(), 3);
    EXPECT_EQ(db->CharacterSet(), "NONE");
    db->Close();
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(before, 1);
    db->Close(); // nothing to do
    EXPECT_EQ(before, 1);
}

TEST(ConnectionDeathTest, aProcessThatEndsWithTheClientStillBoundExitsCleanly) {
    // A program that never releases the client: the binding's static end
    // comes after the client library's own and must not call into it.
    TempDatabase file;
    // The block runs in a child process, so its exit does not end the test program. std::exit runs
    // the destructors of static objects but not those of locals, and release() keeps the second
    // database from being destroyed and so closed. A crash during the static end gives another
    // exit status and fails the test; the empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            // One attachment closed, one left open as a program's end may leave it.
            auto closed = file.Attach(TempDatabase::Login(), false);
            closed->Open();
            closed->Close();
            file.Attach(TempDatabase::Login(), true).release();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Opening a dialect 1 file lowers the component's own dialect to 1 with a single warning. While
// attached it cannot be raised above the file's dialect, and a refused value leaves the old one
// standing.
TEST(Connection, DialectOneFileDowngradesOnce) {
    TempDatabase file(1);
    auto db = file.Attach(TempDatabase::Login(), false);
    int warnings = 0;
    db->OnDialectDowngradeWarning = [&](TObject*) { ++warnings; };
    db->Open();
    EXPECT_EQ(db->DBSQLDialect(), 1);
    EXPECT_EQ(db->SQLDialect(), 1);
    EXPECT_EQ(warnings, 1);
    // FAIL() returns from the test, so a missing exception ends it here; the same pattern is used
    // throughout. It allows checking the message, which EXPECT_THROW does not.
    try {
        db->SetSQLDialect(3);
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "SQL Dialect Invalid");
    }
    EXPECT_EQ(db->SQLDialect(), 1);
    EXPECT_THROW(db->SetSQLDialect(0), EIBClientError);
}

TEST(Connection, RefusesChangesWhileAttachedAndKeepsTheList) {
    TempDatabase file;
    auto db = file.Attach();
    // A copy taken before the refused changes, to show that neither the list's own Add nor
    // SetParams left a trace.
    const QStringList lines = db->Params().Lines();
    try {
        db->Params().Add("password=x");
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Cannot perform operation -- DB is currently open");
    }
    EXPECT_THROW(db->SetParams({"user_name=BOB"}), EIBClientError);
    EXPECT_EQ(db->Params().Lines(), lines);
    EXPECT_THROW(db->SetDatabaseName(file.Path() + ".other"), EIBClientError);
    db->Close();
    // After Close the same change is accepted, and the engine's user list proves that the next
    // attach used it.
    db->SetParams({"user_name=BOB"});
    db->Open();
    EXPECT_EQ(TIBDatabaseInfo(db.get()).UserNames(), QStringList{"BOB"});
}

TEST(Connection, RefusedParameterAttachesNothingAndNextAttachRebuilds) {
    TempDatabase file;
    auto db = file.Attach(TempDatabase::Login(), false);
    // A parameter's length takes one byte in the parameter block, so 300 characters cannot be
    // written and the attach is refused on the client side.
    db->SetParams({"user_name=SYSDBA", "password=" + QString(300, u'p')});
    EXPECT_THROW(db->Open(), EIBClientError);
    EXPECT_FALSE(db->Connected());
    // Index 1 is the password line, which leaves the user name alone in the list.
    db->Params().Delete(1);
    db->Open();
    EXPECT_TRUE(db->Connected());
    // The block is built anew without the refused parameter: version byte 1, the user name item
    // 0x1c, length 6 and the six letters, 9 bytes in all.
    EXPECT_EQ(db->DPB(), QByteArray("\x01\x1c\x06SYSDBA", 9));
}

// The two ways of closing differ in what DBSQLDialect reports afterwards: ForceClose keeps the
// file's dialect, Close goes back to 1. Repeating either one changes nothing.
TEST(Connection, CloseAndForceCloseTwice) {
    TempDatabase file(1);
    auto db = file.Attach();
    db->ForceClose();
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->DBSQLDialect(), 1); // the attached file's own dialect stays
    db->ForceClose();
    db->Close();
    EXPECT_EQ(db->DBSQLDialect(), 1);

    // With a dialect 1 file the kept value and the reset value are both 1. A dialect 3 file tells
    // them apart: 3 after ForceClose, 1 after Close.
    TempDatabase three;
    auto db3 = three.Attach();
    db3->ForceClose();
    EXPECT_EQ(db3->DBSQLDialect(), 3);
    db3->ForceClose();
    EXPECT_EQ(db3->DBSQLDialect(), 3);
    db3->Open();
    db3->Close();
    EXPECT_EQ(db3->DBSQLDialect(), 1);
    db3->Close();
    EXPECT_EQ(db3->DBSQLDialect(), 1);
}

TEST(Connection, LostConnectionGoesToTheHandlerOrRaises) {
    TempDatabase file;
    // All three codes count as a lost connection and must lead to the same result.
    for (ISC_STATUS code : {isc_lost_db_connection_code, isc_net_read_err_code, isc_net_write_err_code}) {
        auto db = file.Attach();
        int calls = 0;
        db->OnConnectionLost = [&](TObject* sender) {
            ++calls;
            EXPECT_EQ(sender, db.get());
        };
        TStatusVector v = LostVector(code);
        // With a handler set nothing is raised: the call's own status comes back unchanged, the
        // handler has run once and the database is closed.
        EXPECT_EQ(db->Call(7, true, v), 7);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(db->Connected());

        // Without a handler the same vector raises the engine's error, and the database is closed
        // all the same.
        auto plain = file.Attach();
        TStatusVector w = LostVector(code);
        try {
            plain->Call(7, true, w);
            FAIL();
        } catch (const EIBInterBaseError& e) {
            EXPECT_EQ(e.IBErrorCode(), code);
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_FALSE(plain->Connected());
    }
    // Without RaiseError the lost-connection test does not run.
    auto db = file.Attach();
    // The vector is the one that closed the database above, so RaiseError alone makes the
    // difference.
    TStatusVector v = LostVector(isc_lost_db_connection_code);
    EXPECT_EQ(db->Call(7, false, v), 7);
    EXPECT_TRUE(db->Connected());
}

TEST(Connection, EngineErrorsForBadFiles) {
    vexatest::TempFolder folder;
    TIBDatabase db;
    db.SetLoginPrompt(false);
    db.SetParams({"user_name=SYSDBA"});
    db.SetDatabaseName(folder.File("missing.vexa"));
    try {
        db.Open();
        FAIL();
    } catch (const EIBInterBaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("I/O error")) << e.what();
    }
    // A failed attach must leave no handle behind, as the same component goes on to the next file.
    EXPECT_EQ(db.Handle(), 0u);
    // This file exists but holds no database, so the engine can open it and must then reject its
    // content. The message is not checked, just the kind of error.
    QFile junk(folder.File("junk.vexa"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(16384, 'j'));
    junk.close();
    db.SetDatabaseName(junk.fileName());
    EXPECT_THROW(db.Open(), EIBInterBaseError);
    EXPECT_FALSE(db.Connected());
    db.SetDatabaseName("");
    try {
        db.Open();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Database name is missing");
    }
}

TEST(Connection, FileOpenInAnotherProcessIsRefusedByTheEngine) {
    TempDatabase file;
    // Another process holds the file on its own embedded engine: isql stays
    // connected, waiting for its next command, until the test lets it go.
    QProcess other;
    other.setProgram(QStringLiteral("isql-fb"));
    other.setArguments({QStringLiteral("-q")});
    other.start();
    ASSERT_TRUE(other.waitForStarted(30000)) << "isql-fb (firebird3.0-utils) is needed for this test";
    // The select's output is the sign that isql has attached; without it the test could open the
    // file first.
    other.write(QStringLiteral("connect '%1' user SYSDBA;\nselect 'held' from rdb$database;\n")
                    .arg(file.Path())
                    .toUtf8());
    QByteArray out;
    // Output may come in pieces, so it is collected until the word is complete. The loop also ends
    // when nothing arrives for 30 seconds or the process is gone.
    while (!out.contains("held") && other.waitForReadyRead(30000))
        out += other.readAllStandardOutput();
    // Lets isql end by itself: quit, then end of input. If it still runs after 30 seconds it is
    // killed, and the last wait collects the killed process.
    const auto release = [&other] {
        other.write("quit;\n");
        other.closeWriteChannel();
        if (!other.waitForFinished(30000)) other.kill();
        other.waitForFinished(5000);
    };
    // A failing ASSERT_TRUE returns at once, so isql has to be released before it.
    if (!out.contains("held")) release();
    ASSERT_TRUE(out.contains("held")) << out.toStdString();
    auto db = file.Attach(TempDatabase::Login(), false);
    try {
        db->Open();
        FAIL();
    } catch (const EIBInterBaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("I/O error")) << e.what();
    }
    EXPECT_FALSE(db->Connected());
    release();
    // Tells a normal end of isql from a crash or the kill in release.
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
}

// The login prompt is left on here, so Open needs a handler. The handler gets a list it may edit:
// what it adds reaches the parameter block sent to the engine but does not show up in Params.
TEST(Connection, LoginPromptWithoutHandlerIsRefusedAndHandlerHidesThePassword) {
    TempDatabase file;
    TIBDatabase db;
    db.SetDatabaseName(file.Path());
    db.SetParams({"user_name=SYSDBA"});
    try {
        db.Open();
        FAIL();
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().startsWith("Can not find default login prompt dialog."));
    }
    db.OnLogin = [](TIBDatabase*, TStringList& p) { p.SetValue("password", "masterkey"); };
    db.Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.Params().Lines(), QStringList{"user_name=SYSDBA"});
    EXPECT_TRUE(db.DPB().contains("masterkey"));
}

// Timers fire only while events are processed, so a plain sleep would not do. When the time is up
// the function returns without a word, and callers have to check the condition again.
void RunEventsUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(IdleTimer, ClosesAnUnusedConnectionAndEndsAnUnusedTransaction) {
    TempDatabase file;
    auto db = file.Attach();
    EXPECT_THROW(db->SetIdleTimer(-1), EIBClientError);
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    int trTicks = 0;
    tr.OnIdleTimer = [&](TObject*) { ++trTicks; };
    // The handler is set before the timer starts, so the one tick expected below cannot be missed.
    // The interval of 30 ms is far below the 3 seconds the wait allows.
    tr.SetIdleTimer(30);
    RunEventsUntil([&] { return !tr.InTransaction(); });
    EXPECT_FALSE(tr.InTransaction());
    EXPECT_EQ(trTicks, 1);
    // An idle transaction ends alone; its database stays attached, which the second half of the
    // test needs.
    EXPECT_TRUE(db->Connected());
    tr.SetIdleTimer(0);

    int dbTicks = 0;
    db->OnIdleTimer = [&](TObject*) { ++dbTicks; };
    db->SetIdleTimer(30);
    EXPECT_EQ(db->IdleTimer(), 30);
    RunEventsUntil([&] { return !db->Connected(); });
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(dbTicks, 1);
}

TEST(Transaction, FiveShapesStartAndCommit) {
    TempDatabase file;
    auto db = file.Attach();
    // The last entry is an empty list: a transaction without parameters must start as well.
    const QStringList shapes[] = {{"read", "read_committed", "rec_version"},
                                  {"read_committed", "no_rec_version", "wait"},
                                  {"write", "read_committed", "rec_version", "nowait"},
                                  {"read_committed", "rec_version", "nowait"},
                                  {"concurrency", "nowait"},
                                  {}};
    for (const QStringList& p : shapes) {
        // A new component for each list, so no state is carried over from the one before.
        TIBTransaction tr;
        tr.SetDefaultDatabase(db.get());
        tr.SetParams(p);
        tr.StartTransaction();
        EXPECT_TRUE(tr.InTransaction());
        EXPECT_GT(tr.TransactionID(), 0);
        EXPECT_EQ(tr.TPB(), BuildTPB(p));
        tr.Commit();
        EXPECT_FALSE(tr.InTransaction());
    }
}

TEST(Transaction, CommitTwiceAndRefusals) {
    TempDatabase file;
    auto db = file.Attach();
    TIBTransaction tr;
    // With no database listed there is nothing to start on. The last check of this test has a
    // database that is closed, and gets a different message.
    try {
        tr.StartTransaction();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "No databases are listed in transaction component");
    }
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    EXPECT_THROW(tr.StartTransaction(), EIBClientError);
    // The parameters are locked while the transaction is active, and the refused line must not
    // stay in the list.
    EXPECT_THROW(tr.Params().Add("read"), EIBClientError);
    EXPECT_TRUE(tr.Params().IsEmpty());
    tr.Commit();
    try {
        tr.Commit();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Transaction is not active");
    }
    // SetParams takes the word without complaint; it is refused at the start, and the transaction
    // stays inactive and usable.
    tr.SetParams({"autocommit"});
    EXPECT_THROW(tr.StartTransaction(), EIBClientError);
    EXPECT_FALSE(tr.InTransaction());
    tr.SetParams({"read"});
    tr.StartTransaction();
    tr.Rollback();
    db->Close();
    try {
        tr.StartTransaction();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Cannot perform operation -- DB is not open");
    }
}

// Rows counted on a later attachment show how a transaction ended that nobody committed or rolled
// back.
TEST(Transaction, DestructionEndsByTheDefaultAction) {
    TempDatabase file;
    {
        auto db = file.Attach();
        ExecuteImmediate(*db, "create table ITEMS (ID integer)");
    }
    for (TIBTransactionAction action : {TACommit, TARollback}) {
        auto db = file.Attach();
        {
            // Declared in an inner block, so its destructor runs while the database is still
            // attached and before Close could end the transaction instead.
            TIBTransaction tr;
            tr.SetDefaultDatabase(db.get());
            tr.SetDefaultAction(action);
            tr.StartTransaction();
            ExecIn(*db, tr, "insert into ITEMS values (1)");
        }
        db->Close();
    }
    // Both rounds inserted a row; the one ended with TARollback is gone, which leaves one.
    EXPECT_EQ(CountRows(file, "ITEMS"), 1);
    // Closing the database ends its transactions the same way.
    {
        auto db = file.Attach();
        TIBTransaction tr;
        tr.SetDefaultDatabase(db.get());
        tr.StartTransaction();
        // The default action was not changed here, and the second row found below shows that
        // closing committed the insert.
        ExecIn(*db, tr, "insert into ITEMS values (2)");
        db->Close();
        EXPECT_FALSE(tr.InTransaction());
    }
    EXPECT_EQ(CountRows(file, "ITEMS"), 2);
}

TEST(Transaction, OneTransactionOverTwoFiles) {
    TempDatabase a, b;
    RecordingScope scope;
    auto dbA = a.Attach();
    auto dbB = b.Attach();
    ExecuteImmediate(*dbA, "create table T (ID integer)");
    ExecuteImmediate(*dbB, "create table T (ID integer)");
    // The two create table calls may have started transactions of their own; the list is emptied
    // so that it shows just the start below.
    scope.Rec().StartBlocks.clear();
    TIBTransaction tr;
    tr.SetDefaultDatabase(dbA.get());
    tr.AddDatabase(dbB.get());
    tr.StartTransaction();
    // A single call with two blocks: both files belong to one engine transaction, not to two
    // started one after the other.
    EXPECT_EQ(scope.Rec().StartBlocks, std::vector<int>{2});
    ExecIn(*dbA, tr, "insert into T values (1)");
    ExecIn(*dbB, tr, "insert into T values (1)");
    tr.Commit();
    dbA->Close();
    dbB->Close();
    EXPECT_EQ(CountRows(a, "T"), 1);
    EXPECT_EQ(CountRows(b, "T"), 1);
}

TEST(Transaction, SavepointsNeedANewerClient) {
    TempDatabase file;
    auto db = file.Attach();
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    try {
        tr.StartSavepoint("S1");
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), 0);
        EXPECT_EQ(e.Message(),
                  "isc_start_savepoint is an InterBase 7.1 function. Please upgrade to InterBase 7.1 to "
                  "use this functonality");
    }
    // Start, release and rollback of a savepoint are all refused on the client side, and the
    // transaction stays active, so the Commit at the end still works.
    EXPECT_THROW(tr.ReleaseSavepoint("S1"), EIBClientError);
    EXPECT_THROW(tr.RollbackSavepoint("S1"), EIBClientError);
    EXPECT_EQ(db->GDSLibrary()->GetIBClientVersion(), 63000);
    tr.Commit();
}

TEST(Links, FollowDatabaseAndTransactionBothWays) {
    TempDatabase file;
    auto db = file.Attach();
    TIBTransaction tr;
    // This one call also enters the database into the transaction's own list, which the next check
    // looks up.
    db->SetDefaultTransaction(&tr);
    EXPECT_GE(tr.FindDatabase(db.get()), 0);
    TObject owner;
    auto link = std::make_unique<TIBBase>(&owner);
    // The link is given a database and nothing else; it takes over that database's default
    // transaction and is counted by both.
    link->SetDatabase(db.get());
    EXPECT_EQ(link->Transaction(), &tr);
    EXPECT_EQ(db->SQLObjectCount(), 1);
    EXPECT_EQ(tr.SQLObjectCount(), 1);
    // Having a transaction is not enough: its handle is given out only while it is active.
    try {
        link->TRHandle();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Transaction is not active");
    }
    EXPECT_EQ(*link->DBHandle(), db->Handle());

    std::vector<std::string> seen;
    link->BeforeTransactionEnd = [&](TObject*) { seen.push_back("before-end"); };
    link->AfterTransactionEnd = [&](TObject*) { seen.push_back("after-end"); };
    link->BeforeDatabaseDisconnect = [&](TObject*) { seen.push_back("before-disconnect"); };
    link->AfterDatabaseDisconnect = [&](TObject*) { seen.push_back("after-disconnect"); };
    // Closing the database with an active transaction nests the events: the transaction ends
    // between the two disconnect events, while the attachment still exists.
    tr.StartTransaction();
    db->Close();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"before-disconnect", "before-end", "after-end", "after-disconnect"}));

    // Taking the database away keeps the transaction, so the two sides are undone separately; the
    // transaction forgets the link when that is destroyed.
    link->SetDatabase(nullptr);
    EXPECT_EQ(link->Transaction(), &tr);
    EXPECT_EQ(db->SQLObjectCount(), 0);
    try {
        link->DBHandle();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Database not assigned");
    }
    link.reset();
    EXPECT_EQ(tr.SQLObjectCount(), 0);

    // Freeing the database tells its links and clears their database.
    auto other = file.Attach();
    TIBBase second(&owner);
    bool freed = false;
    second.OnDatabaseFree = [&](TObject*) { freed = true; };
    second.SetDatabase(other.get());
    // Here the database goes first while the link lives on. The link must have dropped its
    // pointer, or its own destructor would later reach a freed object.
    other.reset();
    EXPECT_TRUE(freed);
    EXPECT_EQ(second.Database(), nullptr);
}

TEST(DatabaseInfo, FreshFile) {
    TempDatabase file;
    auto db = file.Attach();
    TIBDatabaseInfo info(db.get());
    EXPECT_EQ(info.DBSQLDialect(), 3);
    EXPECT_DOUBLE_EQ(double(info.FullODS()), 12.0);
    EXPECT_EQ(info.PageSize(), 8192);
    EXPECT_EQ(info.ReadOnly(), 0);
    EXPECT_FALSE(db->IsReadOnly());
    EXPECT_TRUE(info.DBFileName().endsWith("test.vexa")) << info.DBFileName().toStdString();
    EXPECT_FALSE(info.Version().isEmpty());
    EXPECT_GT(info.NumBuffers(), 0);
    EXPECT_TRUE(db->TestConnected());
    // Kept in a variable because the attachment has to be open while the user names are read. The
    // names are sorted, so the check does not depend on the engine's order.
    auto second = file.Attach("ANN");
    QStringList names = info.UserNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"ANN", "SYSDBA"}));
    // Without a database the request fails in the client with error 24 and does not reach the
    // engine.
    TIBDatabaseInfo none;
    try {
        none.PageSize();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), 24);
    }
}

TEST(DatabaseInfo, UserWithoutGrantsGetsTheRoleError) {
    TempDatabase file;
    {
        auto owner = file.Attach();
        ExecuteImmediate(*owner, "create table SECRETS (ID integer)");
    }
    auto bob = file.Attach("BOB");
    TIBTransaction tr;
    tr.SetDefaultDatabase(bob.get());
    tr.StartTransaction();
    try {
        ExecIn(*bob, tr, "insert into SECRETS values (1)");
        FAIL();
    } catch (const EIBInterBaseRoleError& e) {
        // The handler names the role error class, so a refusal raised as a plain engine error
        // would not pass. The failed statement leaves the transaction active, hence the Rollback.
        EXPECT_EQ(e.SQLCode(), -551);
        EXPECT_TRUE(e.Message().contains("SECRETS")) << e.what();
    }
    tr.Rollback();
}

TEST(BlobSegments, WholeBlobsMoveInSegments) {
    TempDatabase file;
    RecordingScope scope;
    auto db = file.Attach();
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    IGDSLibrary& lib = *db->GDSLibrary();
    TStatusVector& sv = db->StatusVector();

    QByteArray data(70000, '\0');
    // The bytes i * 7 repeat after 256, and 32768 is a multiple of 256, so without the i / 300
    // part both full segments would be equal and mixing them up would go unseen.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 300);
    // The client wants a zero handle for a new blob. Closing sets it back to zero, which allows
    // its reuse for the open below.
    isc_blob_handle h = 0;
    ISC_QUAD id{};
    db->Call(lib.isc_create_blob2(sv.data(), db->HandleAddress(), tr.HandleAddress(), &h, &id, 0, nullptr),
             true);
    // Size 0 must make no library call at all; an empty segment would change the segment count
    // checked later.
    WriteBlobFromBuffer(lib, sv, &h, data.constData(), 0);
    EXPECT_TRUE(scope.Rec().PutSegments.empty());
    WriteBlobFromBuffer(lib, sv, &h, data.constData(), data.size());
    // 70000 bytes go out as two full segments of 32768 and the remaining 4464.
    EXPECT_EQ(scope.Rec().PutSegments, (std::vector<int>{32768, 32768, 4464}));
    db->Call(lib.isc_close_blob(sv.data(), &h), true);

    // The id was never stored in a row, so the blob can be read back only in the transaction that
    // made it; Commit therefore comes last.
    db->Call(lib.isc_open_blob2(sv.data(), db->HandleAddress(), tr.HandleAddress(), &h, &id, 0, nullptr),
             true);
    TBlobInfo info;
    QueryBlobInfo(lib, sv, &h, info);
    EXPECT_EQ(info.TotalSize, 70000);
    EXPECT_EQ(info.NumSegments, 3);
    EXPECT_EQ(info.MaxSegment, 32768);
    QByteArray back(data.size(), '\0');
    ReadBlobToBuffer(lib, sv, &h, back.data(), 0);
    EXPECT_TRUE(scope.Rec().GetSegmentAsks.empty());
    ReadBlobToBuffer(lib, sv, &h, back.data(), back.size());
    // The last ask is for what remains, not for a full segment, so nothing is written past the end
    // of the buffer.
    EXPECT_EQ(scope.Rec().GetSegmentAsks, (std::vector<int>{32768, 32768, 4464}));
    EXPECT_EQ(back, data);
    // Asking past the end is the engine's end-of-blob error.
    char more[8];
    EXPECT_THROW(ReadBlobToBuffer(lib, sv, &h, more, sizeof more), EIBInterBaseError);
    db->Call(lib.isc_close_blob(sv.data(), &h), true);
    tr.Commit();
}

TEST(BlobSegments, LongRawSegmentsAreReadWholeAcrossPartialDeliveries) {
    TempDatabase file;
    RecordingScope scope;
    auto db = file.Attach();
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    IGDSLibrary& lib = *db->GDSLibrary();
    TStatusVector& sv = db->StatusVector();
    QByteArray data(120000, '\0');
    // 251 divides neither 32768 nor 60000, so a part read twice or put at the wrong place shows in
    // the comparison.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    isc_blob_handle h = 0;
    ISC_QUAD id{};
    db->Call(lib.isc_create_blob2(sv.data(), db->HandleAddress(), tr.HandleAddress(), &h, &id, 0, nullptr),
             true);
    // Written through the library directly, because WriteBlobFromBuffer would cut the data at
    // 32768. A length of 60000 still fits the 16-bit size of a segment.
    for (int off : {0, 60000})
        db->Call(lib.isc_put_segment(sv.data(), &h, 60000, data.constData() + off), true);
    db->Call(lib.isc_close_blob(sv.data(), &h), true);

    db->Call(lib.isc_open_blob2(sv.data(), db->HandleAddress(), tr.HandleAddress(), &h, &id, 0, nullptr),
             true);
    QByteArray back(data.size(), '\0');
    // The bytes still wanted go from 120000 to 87232, 60000 and 27232. The second ask is for 32768
    // but gets the 27232 left of the first segment, so the position must advance by what was
    // delivered, not by what was asked.
    ReadBlobToBuffer(lib, sv, &h, back.data(), back.size());
    EXPECT_EQ(back, data);
    // Each 60,000-byte segment came in two parts: the second ask of each goes
    // on where the first stopped (whole segments would end with an ask of 21,696).
    EXPECT_EQ(scope.Rec().GetSegmentAsks, (std::vector<int>{32768, 32768, 32768, 27232}));
    db->Call(lib.isc_close_blob(sv.data(), &h), true);
    tr.Commit();
}

} // namespace
