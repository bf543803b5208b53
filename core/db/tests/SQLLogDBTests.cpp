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

#include <gtest/gtest.h>
#include <thread>

namespace {

const QString ParamsSQL =
    QStringLiteral("select count(*) from Messages where idMessage=:P0 and Created=:P1 and Subject=:P2");

class SQLLogDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedLogsDir = LogsDir;
        FSavedFullLogs = Settings::Sync::FullLogs.Get();
        LogsDir = FLogs.Path() + u'/';
        Settings::Sync::FullLogs = false;
        db = vexatest::OpenTestDB(file, true);
        ResetSQLLogForTesting();
    }
    void TearDown() override {
        db.reset();
        ResetSQLLogForTesting();
        Settings::Sync::FullLogs = FSavedFullLogs;
        LogsDir = FSavedLogsDir;
    }
    // Runs the statement with an integer, a null date and a text.
    TSQL* RunParamsStatement() {
        TSQL* sql = db->PrepareReadSQL(ParamsSQL);
        sql->Params()[0].SetAsInt64(7);
        sql->Params()[1].SetIsNull(true);
        sql->Params()[2].SetAsString(QStringLiteral("private subject"));
        sql->ExecQuery();
        sql->Close();
        return sql;
    }
    QString Prefix() const { return db->LogPrefix(); }

    vexatest::TempDatabase file;
    std::unique_ptr<TDB> db;

private:
    vexatest::TempFolder FLogs;
    QString FSavedLogsDir;
    bool FSavedFullLogs = true;
};

TEST_F(SQLLogDBTest, ReportNotesTheParamsAtTheirPreparation) {
    RunParamsStatement();
    EXPECT_EQ(LastMainThreadParams(), QStringLiteral(" P0=7 P1=null P2=*"));
    db->ReadFieldAsInteger(QStringLiteral("select count(*) from Users"));
    // The last statement is now the count of users, which has no parameters.
    EXPECT_EQ(LastMainThreadParams(), QString());

    RunParamsStatement();
    AddSQLLog(QStringLiteral("#9 Exec something else"));
    const QStringList lines = SQLLogText().split(QStringLiteral("\r\n"));
    const qsizetype prep = lines.indexOf(lines.filter(QStringLiteral("Prep ") + ParamsSQL).value(0));
    ASSERT_GE(prep, 0) << SQLLogText().toStdString();
    EXPECT_TRUE(lines[prep].endsWith(QStringLiteral("  ") + Prefix() + QStringLiteral("Prep ") + ParamsSQL));
    ASSERT_LT(prep + 1, lines.size());
    EXPECT_EQ(lines[prep + 1],
              QString(LogTimeColumnWidth, u' ') + QStringLiteral("params: P0=7 P1=null P2=*"));
    EXPECT_FALSE(SQLLogText().contains(QStringLiteral("private")));
    EXPECT_FALSE(SQLLogText().startsWith(QStringLiteral("params of last")));
}

TEST_F(SQLLogDBTest, ReportLeadsWithTheParamsWhenThePreparationLeftTheRing) {
    RunParamsStatement();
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
    EXPECT_EQ(ring[0].Repeats, 4);
    EXPECT_TRUE(SQLLogText().startsWith(ring[0].Line + QStringLiteral(" x5")));
}

TEST_F(SQLLogDBTest, ReusedOrDestroyedStatementShowsNoParams) {
    TSQL* sql = RunParamsStatement();
    ASSERT_FALSE(LastMainThreadParams().isEmpty());
    // The pooled statement given another text meanwhile.
    sql->SetSQL(QStringLiteral("select 1 from rdb$database"));
    EXPECT_EQ(LastMainThreadParams(), QString());
    EXPECT_FALSE(SQLLogText().contains(QStringLiteral("params")));

    RunParamsStatement();
    ASSERT_FALSE(LastMainThreadParams().isEmpty());
    // Freeing the pool forgets the statement.
    db->FreeReadPool();
    EXPECT_EQ(LastMainThreadParams(), QString());
}

TEST_F(SQLLogDBTest, OtherThreadsDoNotReplaceTheMainThreadStatement) {
    RunParamsStatement();
    std::thread worker([this] {
        auto clone = CloneDB(*db);
        TSQL* sql = clone->PrepareReadSQL(QStringLiteral("select idUser from Users where idUser=:P0"));
        sql->Params()[0].SetAsInteger(3);
        sql->ExecQuery();
        sql->Close();
    });
    worker.join();
    EXPECT_EQ(LastMainThreadParams(), QStringLiteral(" P0=7 P1=null P2=*"));
}

TEST_F(SQLLogDBTest, PasswordLiteralOfAFailingScriptIsMasked) {
    db->ExecSQLStrings(1, QStringLiteral("CREATE USER vexa_nobody PASSWORD 'Sup3rSecret' NO_SUCH_OPTION;"),
                       false, true);
    const QString text = SQLLogText();
    EXPECT_FALSE(text.contains(QStringLiteral("Sup3rSecret"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ExecError CREATE USER vexa_nobody PASSWORD '***'")))
        << text.toStdString();
}

} // namespace
