// The SQL log without a database: the ring, its masking, the "SQL" log file
// and the parameter texts of hand-built parameter areas.
#include "core/db/SQLLog.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/client/SQLVar.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FormatSettings.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <semaphore>
#include <thread>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QDateTime ClockStart(QDate(2024, 3, 5), QTime(10, 0, 0, 0));
std::atomic<int> Ticks{0};

// An empty SQL log writing into a folder of its own, full logging off, and
// a clock that moves on by one millisecond each time it is read.
class SQLLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedLogsDir = LogsDir;
        FSavedFullLogs = Settings::Sync::FullLogs.Get();
        LogsDir = FFolder.Path() + u'/';
        Settings::Sync::FullLogs = false;
        Ticks = 0;
        SetLogClockForTesting([] { return ClockStart.addMSecs(Ticks++); });
        ResetSQLLogForTesting();
    }
    void TearDown() override {
        ResetSQLLogForTesting();
        SetLogClockForTesting({});
        Settings::Sync::FullLogs = FSavedFullLogs;
        LogsDir = FSavedLogsDir;
    }
    // The time column of the k-th reading of the clock.
    static QString T(int k) {
        const QTime t = ClockStart.addMSecs(k).time();
        const QChar sep = FormatSettings()->TimeSeparator;
        return QString::asprintf("%02d", t.hour()) + sep + QString::asprintf("%02d", t.minute()) + sep +
               QString::asprintf("%02d.%03d", t.second(), t.msec());
    }
    static QStringList Texts() {
        QStringList out;
        for (const TSQLLogRingLine& l : SQLLogRingForTesting())
            out << l.Line.mid(LogTimeColumnWidth);
        return out;
    }
    QStringList LogFiles() const {
        return QDir(FFolder.Path()).entryList({QStringLiteral("SQL_*")}, QDir::Files);
    }
    QString LogFolder() const { return FFolder.Path(); }

private:
    vexatest::TempFolder FFolder;
    QString FSavedLogsDir;
    bool FSavedFullLogs = true;
};

TEST_F(SQLLogTest, RepeatedStepIsOneLineWithTheLatestTime) {
    for (int i = 0; i < 5; ++i)
        AddSQLLog(QStringLiteral("#3 Prep select idUser from Users"));
    const auto ring = SQLLogRingForTesting();
    ASSERT_EQ(ring.size(), 1);
    EXPECT_EQ(ring[0].Repeats, 4);
    EXPECT_EQ(ring[0].Line, T(4) + QStringLiteral("  #3 Prep select idUser from Users"));
    // The report counts occurrences.
    EXPECT_EQ(SQLLogText(), ring[0].Line + QStringLiteral(" x5"));

    // Another text in between starts new lines.
    AddSQLLog(QStringLiteral("#3 Exec x"));
    AddSQLLog(QStringLiteral("#3 Prep select idUser from Users"));
    const auto later = SQLLogRingForTesting();
    ASSERT_EQ(later.size(), 3);
    EXPECT_EQ(later[0].Repeats, 0);
    EXPECT_EQ(later[2].Repeats, 4);
}

TEST_F(SQLLogTest, TwoThreadsAlternatingKeepSeparateLines) {
    std::binary_semaphore workerTurn{0}, mainTurn{0};
    std::atomic<quint32> workerID{0};
    std::thread worker([&] {
        workerID = CurrentLogThreadID();
        for (int i = 0; i < 2; ++i) {
            workerTurn.acquire();
            AddSQLLog(QStringLiteral("#1 StartTr"));
            mainTurn.release();
        }
    });
    for (int i = 0; i < 2; ++i) {
        AddSQLLog(QStringLiteral("#1 StartTr"));
        workerTurn.release();
        mainTurn.acquire();
    }
    worker.join();

    const QString workerLine = QString::number(workerID.load()) + QStringLiteral("  #1 StartTr");
    EXPECT_NE(workerID.load(), 0u);
    EXPECT_EQ(Texts(), (QStringList{workerLine, QStringLiteral("#1 StartTr"), workerLine,
                                    QStringLiteral("#1 StartTr")}));
    for (const TSQLLogRingLine& l : SQLLogRingForTesting())
        EXPECT_EQ(l.Repeats, 0);
}

TEST_F(SQLLogTest, SixtyFirstLineDropsTheOldest) {
    for (int i = 0; i < 61; ++i)
        AddSQLLog(QStringLiteral("Exec ") + QString::number(i));
    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), 60);
    EXPECT_EQ(texts.first(), QStringLiteral("Exec 60"));
    EXPECT_EQ(texts.last(), QStringLiteral("Exec 1"));
    // The report shows the newest 30.
    const QStringList report = SQLLogText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(report.size(), 30);
    EXPECT_TRUE(report.last().endsWith(QStringLiteral("  Exec 31")));
}

TEST_F(SQLLogTest, EmptyUntilTheFirstLineAndAfterTheEnd) {
    EXPECT_EQ(SQLLogText(), QString());
    AddSQLLog(QStringLiteral("Open"));
    EXPECT_FALSE(SQLLogText().isEmpty());
    FinalizeSQLLog();
    EXPECT_EQ(SQLLogText(), QString());
    // Lines after program end are dropped.
    AddSQLLog(QStringLiteral("Close"));
    EXPECT_EQ(SQLLogText(), QString());
}

TEST_F(SQLLogTest, SecretsAreMaskedInTheRingAndTheReport) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"ExecError CREATE USER x PASSWORD 'secret'", "ExecError CREATE USER x PASSWORD '***'"},
        {"Exec alter user x set password 'it''s' grant admin role",
         "Exec alter user x set password '***' grant admin role"},
        {"Exec create user a password 'a' firstname 'Ann'",
         "Exec create user a password '***' firstname 'Ann'"},
        {"Exec CREATE USER y PaSsWoRd\t\"dq\"", "Exec CREATE USER y PaSsWoRd\t\"***\""},
        {"Exec create user z password 'unterminated", "Exec create user z password '***"},
        {"Exec create user u password 'one'; create user v password 'two'",
         "Exec create user u password '***'; create user v password '***'"},
        // Not a literal after the keyword: stays.
        {"Prep update Users set PasswordHint='x' where idUser=:P0",
         "Prep update Users set PasswordHint='x' where idUser=:P0"},
        {"Prep select Password from PassEntries", "Prep select Password from PassEntries"},
        // The log scrubber's secrets.
        {"#4 Error cannot attach https://ann:secret@srv.example.com/db",
         "#4 Error cannot attach https://ann:***@srv.example.com/db"},
    };
    for (const auto& c : cases) {
        ResetSQLLogForTesting();
        AddSQLLog(QString::fromUtf8(c.In));
        EXPECT_EQ(Texts(), QStringList{QString::fromUtf8(c.Out)}) << c.In;
        EXPECT_FALSE(SQLLogText().contains(QStringLiteral("secret"))) << c.In;
    }
    // "Password = 'x'" loses the literal whichever masking comes first.
    ResetSQLLogForTesting();
    AddSQLLog(QStringLiteral("Exec update T set Password = 'hunter2'"));
    EXPECT_FALSE(SQLLogText().contains(QStringLiteral("hunter2"))) << SQLLogText().toStdString();
}

TEST_F(SQLLogTest, FullLogsWritesTheCleanedTextsToTheSQLLog) {
    AddSQLLog(QStringLiteral("Open"));
    EXPECT_TRUE(LogFiles().isEmpty()) << "no file while full logging is off";

    Settings::Sync::FullLogs = true;
    AddSQLLog(QStringLiteral("#2 ExecError CREATE USER x PASSWORD 'secret'"));
    AddSQLLog(QStringLiteral("#2 Close"));
    const QStringList files = LogFiles();
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(files[0].endsWith(QStringLiteral(".log")));
    QFile f(LogFolder() + u'/' + files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    // The log's own time column and no second one from the ring.
    EXPECT_TRUE(text.contains(QStringLiteral("  #2 ExecError CREATE USER x PASSWORD '***'")));
    EXPECT_TRUE(text.contains(QStringLiteral("  #2 Close")));
    EXPECT_FALSE(text.contains(QStringLiteral("Open")));
    f.close();

    // Program end closes and packs the file.
    FinalizeSQLLog();
    const QStringList after = LogFiles();
    ASSERT_EQ(after.size(), 1);
    EXPECT_TRUE(after[0].endsWith(QStringLiteral(".zip")));
}

TEST_F(SQLLogTest, withoutALogsFolderNoFileIsWrittenAnywhere) {
    // A library used alone: no logs folder named, full logging on, and a
    // home and working folder of their own that must stay empty.
    vexatest::TempFolder home;
    vexatest::TempFolder work;
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldCwd = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home.Path()));
    ASSERT_TRUE(QDir::setCurrent(work.Path()));
    // A file of the user's in the working folder, which no pruning may take.
    {
        QFile mine(work.File(QStringLiteral("mine.txt")));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    }
    const QStringList rootBefore = QDir(QStringLiteral("/")).entryList(QDir::Files | QDir::Hidden);
    LogsDir.clear();
    Settings::Sync::FullLogs = true;

    AddSQLLog(QStringLiteral("#1 Prep select idUser from Users where Name=:P0"));
    AddSQLLog(QStringLiteral("#1 ExecError insert into Notes values (1)"));
    {
        TLog other(QStringLiteral("Backup"));
        other.Add(QStringLiteral("a line of another log"));
        EXPECT_TRUE(other.FileName().isEmpty());
    }
    PruneLogFiles(QStringLiteral("*"));
    WriteShortErrorLog(ErrorLogFileName(), QStringLiteral("message"), QStringLiteral("EVexaError"), QString());
    FinalizeSQLLog();

    const QStringList rootAfter = QDir(QStringLiteral("/")).entryList(QDir::Files | QDir::Hidden);
    QDir::setCurrent(oldCwd);
    qputenv("HOME", oldHome);
    const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    EXPECT_EQ(QDir(home.Path()).entryList(everything), QStringList());
    EXPECT_EQ(QDir(work.Path()).entryList(everything), QStringList{QStringLiteral("mine.txt")});
    EXPECT_EQ(rootAfter, rootBefore);
}

TEST_F(SQLLogTest, CrashReportCarriesTheRing) {
    InstallSQLLog();
    AddSQLLog(QStringLiteral("#1 Prep select 1 from rdb$database"));
    AddSQLLog(QStringLiteral("#1 ExecError CREATE USER x PASSWORD 'secret'"));
    QString fileName;
    const QString report =
        BuildErrorReport(std::make_exception_ptr(std::runtime_error("boom")), nullptr, fileName);
    SetSQLLogTextHook({});
    EXPECT_TRUE(report.contains(QStringLiteral("SQL Log:\r\n") + SQLLogText())) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("  #1 Prep select 1 from rdb$database")));
    EXPECT_FALSE(report.contains(QStringLiteral("secret")));
}

// Parameter areas built by hand as the server describes them.
class SQLParamsTest : public ::testing::Test {
protected:
    struct Param {
        int Type;
        int Len;
        int Scale = 0;
        const char* Name = "";
    };
    void Describe(std::initializer_list<Param> params) {
        area.SetCount(0);
        area.SetCount(int(params.size()));
        int i = 0;
        for (const Param& p : params) {
            // The name list is the parameter scan's, so no names are made up.
            area.AddName(QString::fromLatin1(p.Name), i);
            TSQLVAR& x = area[i++].SqlVar();
            x.SetSqlType(ISC_SHORT(p.Type | 1));
            x.SetSqlLen(ISC_SHORT(p.Len));
            x.SetSqlScale(ISC_SHORT(p.Scale));
        }
        area.SetupVars();
    }

    TIBDatabase db;
    TIBSQL sql{&db};
    TIBXSQLDA area{&sql};
};

TEST_F(SQLParamsTest, UnnamedIntegerNullDateAndText) {
    Describe({{SQL_LONG, 4}, {SQL_TYPE_DATE, 4}, {SQL_VARYING, 20}});
    area[0].SetAsInteger(7);
    area[1].SetIsNull(true);
    area[2].SetAsString(QStringLiteral("private text"));
    EXPECT_EQ(SQLParamsText(&area), QStringLiteral(" P0=7 P1=null P2=*"));
}

TEST_F(SQLParamsTest, ValuesByType) {
    Describe({{SQL_DOUBLE, 8, 0, "D"},
              {SQL_FLOAT, 4, 0, "F"},
              {SQL_SHORT, 2, 0, "S"},
              {SQL_INT64, 8, -2, "AMOUNT"},
              {SQL_INT64, 8, 0, "ID"},
              {SQL_TIMESTAMP, 8, 0, "T"},
              {SQL_TYPE_TIME, 4, 0, "TM"},
              {SQL_TEXT, 10, 0, "C"},
              {SQL_BLOB, 8, 0, "B"}});
    area[0].SetAsDouble(0.1);
    area[1].SetAsFloat(2.5f);
    area[2].SetAsShort(-3);
    area[3].SetAsDouble(123.45);
    area[4].SetAsInt64(Q_INT64_C(9007199254740993));
    area[5].SetAsDateTime(TDateTime::Encode(2024, 3, 5, 10, 20, 30, 40));
    area[6].SetAsTime(TDateTime::EncodeTime(7, 8, 9, 10));
    area[7].SetAsString(QStringLiteral("abc"));
    area[8].SetIsNull(true);
    EXPECT_EQ(SQLParamsText(&area), QStringLiteral(" D=0.1 F=2.5 S=-3 AMOUNT=123.45 ID=9007199254740993"
                                                   " T=2024-03-05 10:20:30.040 TM=1899-12-30 07:08:09.010"
                                                   " C=* B=null"));
}

TEST_F(SQLParamsTest, AtMost32Values) {
    for (const int n : {32, 33, 40}) {
        area.SetCount(0);
        area.SetCount(n);
        for (int i = 0; i < n; ++i) {
            area.AddName(QString(), i);
            area[i].SqlVar().SetSqlType(SQL_LONG | 1);
            area[i].SqlVar().SetSqlLen(4);
        }
        area.SetupVars();
        for (int i = 0; i < n; ++i)
            area[i].SetAsInteger(i);
        QString expected;
        for (int i = 0; i < 32; ++i)
            expected += QStringLiteral(" P%1=%1").arg(i);
        if (n > 32) expected += QStringLiteral(" ...");
        EXPECT_EQ(SQLParamsText(&area), expected) << n;
    }
}

TEST(SQLLogStatement, NothingStoredGivesNoParams) {
    ResetSQLLogForTesting();
    EXPECT_EQ(LastMainThreadParams(), QString());
    // An unprepared statement is stored without its parameter area.
    TIBDatabase db;
    TIBSQL sql{&db};
    sql.SetSQL(QStringLiteral("select 1 from rdb$database where 1=?"));
    SetLastMainThreadStatement(&sql, QStringLiteral("select 1 from rdb$database where 1=?"));
    EXPECT_FALSE(sql.Prepared());
    EXPECT_EQ(LastMainThreadParams(), QString());
    ForgetMainThreadStatement(&sql);
    EXPECT_EQ(SQLParamsText(nullptr), QString());
}

} // namespace
