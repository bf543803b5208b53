// Own transactions beside a connection's numbered ones: what a step keeps,
// and that nothing left open outlives its scope.

#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBSQL.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using vexatest::TempDatabase;

const QStringList OwnWriteParams = {QStringLiteral("write"), QStringLiteral("read_committed"),
                                    QStringLiteral("rec_version"), QStringLiteral("nowait")};

class OwnTransactions : public ::testing::Test {
protected:
    void SetUp() override {
        Db = File.Attach();
        vexatest::ExecuteImmediate(*Db, QStringLiteral("create table OWN_ROWS (X integer)"));
    }

    // Runs inside the transaction the caller passes and neither starts nor ends it, so tr must
    // already be active. The statement is local, so it is gone before the caller commits or rolls
    // back.
    void Insert(TIBTransaction& tr, int x) {
        TIBSQL sql(Db.get());
        sql.SetTransaction(&tr);
        sql.SetSQL(QStringLiteral("insert into OWN_ROWS (X) values (:X)"));
        sql.ParamByName(QStringLiteral("X")).SetAsInteger(x);
        sql.ExecQuery();
    }

    // Counted on an attachment of its own, so only committed rows are seen.
    qint64 CommittedRows() {
        auto reader = File.Attach();
        auto tr = StartOwnTransaction(*reader, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                                QStringLiteral("rec_version")});
        TIBSQL sql(reader.get());
        sql.SetTransaction(tr.get());
        sql.SetSQL(QStringLiteral("select count(*) from OWN_ROWS"));
        sql.ExecQuery();
        // An ungrouped count(*) returns exactly one row, so the field is read without checking for
        // the end of the data.
        const qint64 n = sql.Fields(0).AsInt64();
        sql.Close();
        tr->Commit();
        return n;
    }

    // Declared before Db and therefore destroyed after it: the attachment goes first, then the
    // database it was opened on.
    TempDatabase File;
    std::unique_ptr<TIBDatabase> Db;
};

TEST_F(OwnTransactions, EveryStepStartsWithTheGivenParametersAndKeepsWhatItCommits) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Db.get());
    TOwnTransactionSteps steps(tr, OwnWriteParams);
    for (int i = 0; i < 3; ++i) {
        steps.Start();
        // Compared after each Start, because the second and third transactions must carry the
        // parameters as well as the first.
        EXPECT_EQ(tr.TPB(), BuildTPB(OwnWriteParams));
        Insert(tr, i);
        tr.Commit();
    }
    EXPECT_EQ(CommittedRows(), 3);
}

TEST_F(OwnTransactions, AStepStillOpenWhenTheScopeIsLeftRollsBack) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(Db.get());
    // tr outlives the lambda, so a transaction found ended afterwards was ended by steps leaving
    // scope, not by the destructor of tr. Row 1 is committed and row 2 is left open; raise chooses
    // between a normal return and stack unwinding.
    const auto leaveMidStep = [&](bool raise) {
        TOwnTransactionSteps steps(tr, OwnWriteParams);
        steps.Start();
        Insert(tr, 1);
        tr.Commit();
        steps.Start();
        Insert(tr, 2);
        if (raise) throw std::runtime_error("step abandoned");
    };
    leaveMidStep(false);
    EXPECT_FALSE(tr.InTransaction());
    EXPECT_EQ(CommittedRows(), 1);
    EXPECT_THROW(leaveMidStep(true), std::runtime_error);
    EXPECT_FALSE(tr.InTransaction());
    // Each run adds one committed row, giving 1 and then 2. Had the open steps been kept, the
    // counts would be 2 and 4.
    EXPECT_EQ(CommittedRows(), 2);
}

TEST_F(OwnTransactions, AnOwnTransactionFreedWhileActiveRollsBack) {
    {
        auto tr = StartOwnTransaction(*Db, OwnWriteParams);
        Insert(*tr, 1);
    }
    EXPECT_EQ(CommittedRows(), 0);
    // The parameters given are the ones it runs with: a read-only one refuses a write.
    auto reader = StartOwnTransaction(*Db, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                            QStringLiteral("rec_version")});
    // The reader is still active here; as a local it is freed before the fixture's Db, which it
    // runs on.
    EXPECT_THROW(Insert(*reader, 2), EIBError);
}

} // namespace
