// The SQL log with real statements: the parameters of the statement the
// user-interface thread prepared last, in the crash report's text.
#include "core/db/DB.h"
#include "core/db/SQLLog.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/tests/DBTestSchema.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString ParamsSQL =
    QStringLiteral("select count(*) from Messages where idMessage=:P0 and Created=:P1 and Subject=:P2");

// Gives each test its own database and log folder, with full logging off and an empty SQL log. The
// log folder and the full-log setting are process-wide, so they are saved first and put back in
// TearDown.
class SQLLogDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedLogsDir = LogsDir;
        FSavedFullLogs = Settings::Sync::FullLogs.Get();
        LogsDir = FLogs.Path() + u'/';
        Settings::Sync::FullLogs = false;
        db = vexatest::OpenTestDB(file, true);
        // Comes after the database is opened, so statements run while opening it do not appear in
        // the ring the tests inspect.
        ResetSQLLogForTesting();
    }
    void TearDown() override {
        // The connection closes while LogsDir still points at the temporary folder. The log is
        // reset after that, so nothing logged on closing reaches the next test.
        db.reset();
        ResetSQLLogForTesting();
        Settings::Sync::FullLogs = FSavedFullLogs;
        LogsDir = FSavedLogsDir;
    }
    // Runs the statement with an integer, a null date and a text.
    TSQL* RunParamsStatement() {
        // The statement belongs to the read pool, not to the caller. The pointer is good until the
        // pool is freed, and the pool may hand the same statement out again.
        TSQL* sql = db->PrepareReadSQL(ParamsSQL);
        sql->Params()[0].SetAsInt64(7);
        sql->Params()[1].SetIsNull(true);
        sql->Params()[2].SetAsString(QStringLiteral("private subject"));
        sql->ExecQuery();
        // Closing ends the cursor but keeps the parameter values: the tests read them from the log
        // after this call.
        sql->Close();
        return sql;
    }
    QString Prefix() const { return db->LogPrefix(); }

    vexatest::TempDatabase file;
    std::unique_ptr<TDB> db;
    vexatest::TempFolder FLogs;

private:
    QString FSavedLogsDir;
    bool FSavedFullLogs = true;
};

TEST_F(SQLLogDBTest, ReportNotesTheParamsAtTheirPreparation) {
    RunParamsStatement();
    // The integer and the null are shown as they are, while the text becomes a star. The leading
    // space lets the result follow a label such as "params:" directly.
    EXPECT_EQ(LastMainThreadParams(), QStringLiteral(" P0=7 P1=null P2=*"));
    db->ReadFieldAsInteger(QStringLiteral("select count(*) from Users"));
    // The last statement is now the count of users, which has no parameters.
    EXPECT_EQ(LastMainThreadParams(), QString());

    RunParamsStatement();
    // Puts a newer line above the preparation, so the test shows that the parameters go under
    // their own statement and not simply under the newest line.
    AddSQLLog(QStringLiteral("#9 Exec something else"));
    const QStringList lines = SQLLogText().split(QStringLiteral("\r\n"));
    // The statement has been prepared twice by now, and the text runs from newest to oldest, so
    // the first match is the latest preparation.
    const qsizetype prep = lines.indexOf(lines.filter(QStringLiteral("Prep ") + ParamsSQL).value(0));
    ASSERT_GE(prep, 0) << SQLLogText().toStdString();
    EXPECT_TRUE(lines[prep].endsWith(QStringLiteral("  ") + Prefix() + QStringLiteral("Prep ") + ParamsSQL));
    ASSERT_LT(prep + 1, lines.size());
    EXPECT_EQ(lines[prep + 1],
              QString(LogTimeColumnWidth, u' ') + QStringLiteral("params: P0=7 P1=null P2=*"));
    EXPECT_FALSE(SQLLogText().contains(QStringLiteral("private")));
    // The leading line is for a preparation that has left the ring; here it is still there, so the
    // parameters appear only beneath it.
    EXPECT_FALSE(SQLLogText().startsWith(QStringLiteral("params of last")));
}

TEST_F(SQLLogDBTest, ReportLeadsWithTheParamsWhenThePreparationLeftTheRing) {
    RunParamsStatement();
    // The number makes each line different, since equal neighbours would fold into one ring line
    // and push nothing out.
    for (int i = 0; i < 60; ++i)
        AddSQLLog(QStringLiteral("#9 Exec ") + QString::number(i));
    const QString text = SQLLogText();
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("params of last main-thread statement: P0=7 P1=null P2=*\r\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Prep ")));
}

TEST_F(SQLLogDBTest, RepeatedPreparationIsOneRingLine) {
    for (int i = 0; i < 5; ++i)
        db->PrepareReadSQL(QStringLiteral("select ID from DBParams"));
    const auto ring = SQLLogRingForTesting();
    ASSERT_FALSE(ring.isEmpty());
    EXPECT_EQ(ring[0].Line.mid(LogTimeColumnWidth),
              Prefix() + QStringLiteral("Prep select ID from DBParams"));
    // Repeats counts the takings after the first, so five preparations give 4, while the text
    // shows the total as x5.
    EXPECT_EQ(ring[0].Repeats, 4);
    EXPECT_TRUE(SQLLogText().startsWith(ring[0].Line + QStringLiteral(" x5")));
}

TEST_F(SQLLogDBTest, ReusedOrDestroyedStatementShowsNoParams) {
    // The pointer is kept so that the text can be changed behind the pool's back, with no new
    // preparation to replace the remembered statement.
    TSQL* sql = RunParamsStatement();
    ASSERT_FALSE(LastMainThreadParams().isEmpty());
    // The pooled statement given another text meanwhile.
    sql->SetSQL(QStringLiteral("select 1 from rdb$database"));
    EXPECT_EQ(LastMainThreadParams(), QString());
    EXPECT_FALSE(SQLLogText().contains(QStringLiteral("params")));

    RunParamsStatement();
    // Without this check, the empty result below could also mean that nothing had been remembered
    // in the first place.
    ASSERT_FALSE(LastMainThreadParams().isEmpty());
    // Freeing the pool forgets the statement.
    db->FreeReadPool();
    EXPECT_EQ(LastMainThreadParams(), QString());
}

TEST_F(SQLLogDBTest, OtherThreadsDoNotReplaceTheMainThreadStatement) {
    RunParamsStatement();
    std::thread worker([this] {
        // The worker has a connection of its own, which is destroyed at the end of the lambda,
        // before join returns. Had its statement been taken over, the result would be " P0=3".
        auto clone = CloneDB(*db);
        TSQL* sql = clone->PrepareReadSQL(QStringLiteral("select idUser from Users where idUser=:P0"));
        sql->Params()[0].SetAsInteger(3);
        sql->ExecQuery();
        sql->Close();
    });
    worker.join();
    EXPECT_EQ(LastMainThreadParams(), QStringLiteral(" P0=7 P1=null P2=*"));
}

// The texts of the ring's lines, newest first.
QStringList RingTexts() {
    QStringList out;
    // Cuts off the time so that lines can be compared as fixed texts. A folded line gives one
    // entry, whatever its repeat count.
    for (const TSQLLogRingLine& l : SQLLogRingForTesting())
        out << l.Line.mid(LogTimeColumnWidth);
    return out;
}

TEST_F(SQLLogDBTest, EveryTakingOfAPooledStatementLogsItsTextAsAsked) {
    Settings::Sync::FullLogs = true;
    const QString users = QStringLiteral("select count(*) from Users where idUser=:P0");
    // A literal after the word in a comment: masked every time.
    const QString secret = QStringLiteral("select count(*) from DBParams where ID=:P0 /* password 'hunter2' */");
    const QString masked = QStringLiteral("select count(*) from DBParams where ID=:P0 /* password '***' */");
    const QString p = Prefix();
    db->StartTransaction(1);
    // The two texts alternate so that equal lines are not neighbours and do not fold. Going back
    // to an earlier text also takes a statement the pool already knows, which must still be
    // logged.
    db->PrepareWriteSQL(1, secret);
    db->PrepareWriteSQL(1, users);
    db->PrepareWriteSQL(1, secret);
    // The pooled text is compared without its blanks; the line keeps them.
    db->PrepareWriteSQL(1, QStringLiteral("  ") + users);
    db->PrepareReadSQL(users);
    db->PrepareReadSQL(secret);
    db->PrepareReadSQL(users);
    // Without the connection's number while a handler takes lost connections.
    db->DB()->OnConnectionLost = [](TObject*) {};
    // One taking is from the write pool and one from the read pool, but without the number their
    // lines are equal, so the ring folds them into one.
    db->PrepareWriteSQL(1, users);
    db->PrepareReadSQL(users);
    db->DB()->OnConnectionLost = nullptr;
    db->PrepareWriteSQL(1, users);
    db->CommitTransaction(1);
    const QStringList expected = {
        p + QStringLiteral("CommitTr"),
        p + QStringLiteral("Prep ") + users,
        QStringLiteral("Prep ") + users,
        p + QStringLiteral("Prep ") + users,
        p + QStringLiteral("Prep ") + masked,
        p + QStringLiteral("Prep ") + users,
        p + QStringLiteral("Prep   ") + users,
        p + QStringLiteral("Prep ") + masked,
        p + QStringLiteral("Prep ") + users,
        p + QStringLiteral("Prep ") + masked,
        p + QStringLiteral("StartTr"),
    };
    const QStringList ring = RingTexts();
    ASSERT_GE(ring.size(), expected.size());
    // Only the newest lines are compared. The ten preparations, the start and the commit make
    // twelve steps, but eleven lines because of the folded pair.
    EXPECT_EQ(ring.mid(0, expected.size()), expected) << ring.join(u'\n').toStdString();
    EXPECT_EQ(SQLLogRingForTesting()[2].Repeats, 1) << "the two takings without the number";
    EXPECT_FALSE(SQLLogText().contains(QStringLiteral("hunter2")));

    // The "SQL" log has the same lines, each taking on its own.
    const QStringList files = QDir(FLogs.Path()).entryList({QStringLiteral("SQL_*")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(FLogs.Path() + u'/' + files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList logged;
    // The steps, below the file's heading.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // Trimming touches only the ends of the text, so the extra blanks after "Prep" in one of
        // the lines survive.
        const QString text = line.mid(LogTimeColumnWidth).trimmed();
        // The file runs from oldest to newest, so prepending turns it round to match the ring. The
        // second condition lets in the takings logged without the connection's number.
        if (text.startsWith(p) || text.startsWith(QStringLiteral("Prep "))) logged.prepend(text);
    }
    QStringList each = expected;
    // The file does not fold repeats, so the line at index 2 occurs twice, giving twelve entries
    // against the ring's eleven.
    each.insert(2, QStringLiteral("Prep ") + users);
    EXPECT_EQ(logged, each) << logged.join(u'\n').toStdString();
    EXPECT_FALSE(logged.join(u' ').contains(QStringLiteral("hunter2")));
}

TEST_F(SQLLogDBTest, AllCursorsOpenLogsThePreparationBeforeTheClose) {
    QStringList texts;
    for (int i = 0; i < TDB::ReadPoolSize; ++i) {
        texts << QStringLiteral("select %1 from rdb$database").arg(i);
        // The cursor is left open, so after the loop each statement of the read pool is busy and
        // the next text has to take one over.
        db->ExecReadSQL(texts.last());
    }
    const QString next = QStringLiteral("select 99 from rdb$database");
    db->ExecReadSQL(next);
    const QStringList ring = RingTexts();
    ASSERT_GE(ring.size(), 3);
    // Newest first: the cursor of the first text, "select 0", is the one given up, and its "Open"
    // line is written after the new statement's "Prep" line.
    EXPECT_EQ(ring.mid(0, 3), (QStringList{Prefix() + QStringLiteral("Open ") + texts.first(),
                                           Prefix() + QStringLiteral("Prep ") + next,
                                           Prefix() + QStringLiteral("Prep ") + texts.last()}));
}

TEST_F(SQLLogDBTest, PasswordLiteralOfAFailingScriptIsMasked) {
    // The unknown option makes the statement fail, so its text reaches the log through the error
    // line as well. The call is expected to return without throwing.
    db->ExecSQLStrings(1, QStringLiteral("CREATE USER vexa_nobody PASSWORD 'Sup3rSecret' NO_SUCH_OPTION;"),
                       false, true);
    const QString text = SQLLogText();
    EXPECT_FALSE(text.contains(QStringLiteral("Sup3rSecret"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ExecError CREATE USER vexa_nobody PASSWORD '***'")))
        << text.toStdString();
}

} // namespace
