#include "core/settings/LogFiles.h"

#include "core/platform/VexaError.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/utils/FormatSettings.h"
#include "core/settings/Diagnostics.h"
#include "testing/FaultyFolder.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

const QDateTime StampTime(QDate(2024, 3, 5), QTime(9, 7, 2, 345));
const QString Stamp = QStringLiteral("2024_03_05_09_07_02");

// Logs in a folder of their own, a fixed clock, default build flags.
class LogFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedLogsDir = LogsDir;
        FSavedPreRelease = PreRelease;
        FSavedBeside = LogsBesideProgram;
        LogsDir = FFolder.Path() + u'/';
        PreRelease = false;
        LogsBesideProgram = false;
        SetLogClockForTesting([] { return StampTime; });
    }
    void TearDown() override {
        SetLogClockForTesting({});
        LogsDir = FSavedLogsDir;
        PreRelease = FSavedPreRelease;
        LogsBesideProgram = FSavedBeside;
    }

    QStringList Files() const { return QDir(FFolder.Path()).entryList(QDir::Files, QDir::Name); }
    QByteArray Read(const QString& fileName) const {
        QFile f(fileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Touch(const QString& name) const {
        QFile f(FFolder.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    // The fixed clock's time column.
    static QString Time() {
        const QChar sep = FormatSettings()->TimeSeparator;
        return QStringLiteral("09") + sep + QStringLiteral("07") + sep + QStringLiteral("02.345");
    }

    vexatest::TempFolder FFolder;

private:
    QString FSavedLogsDir;
    bool FSavedPreRelease = false, FSavedBeside = false;
};

// The entries of a ZIP archive: name and bytes.
std::vector<std::pair<QString, QByteArray>> ZipEntries(const QString& fileName) {
    std::vector<std::pair<QString, QByteArray>> result;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
    if (!zip) return result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(i), 0);
        const zip_int64_t n = f ? zip_fread(f, data.data(), st.size) : -1;
        if (f) zip_fclose(f);
        data.resize(n < 0 ? 0 : qsizetype(n));
        result.emplace_back(QString::fromUtf8(st.name), data);
    }
    zip_close(zip);
    return result;
}

TEST_F(LogFilesTest, sameSecondLogsGetCountersAndNeverShareAnArchive) {
    const QString base = QStringLiteral("Mail_") + Stamp;
    {
        TLog a(QStringLiteral("Mail")), b(QStringLiteral("Mail")), c(QStringLiteral("Mail"));
        EXPECT_EQ(QFileInfo(a.FileName()).fileName(), base + QStringLiteral(".log"));
        EXPECT_EQ(QFileInfo(b.FileName()).fileName(), base + QStringLiteral("-1.log"));
        EXPECT_EQ(QFileInfo(c.FileName()).fileName(), base + QStringLiteral("-2.log"));
    }
    for (const QString& f : Files())
        QFile::remove(FFolder.File(f));

    // The first archive of the second keeps its name free.
    std::unique_ptr<TLog> first = std::make_unique<TLog>(QStringLiteral("Mail"));
    first->Add(QStringLiteral("first"));
    first.reset();
    std::unique_ptr<TLog> second = std::make_unique<TLog>(QStringLiteral("Mail"));
    EXPECT_EQ(QFileInfo(second->FileName()).fileName(), base + QStringLiteral("-1.log"));
    second->Add(QStringLiteral("second"));
    second.reset();
    EXPECT_EQ(Files(), QStringList({base + QStringLiteral("-1.zip"), base + QStringLiteral(".zip")}));
    for (const auto& [name, text] : {std::pair{QStringLiteral(".zip"), QByteArray("first")},
                                     std::pair{QStringLiteral("-1.zip"), QByteArray("second")}}) {
        const auto entries = ZipEntries(FFolder.File(base + name));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].second.contains("  " + text + "\r\n"));
    }
}

TEST_F(LogFilesTest, pruningKeepsTheNewestOfItsOwnNameOnly) {
    const QStringList own = {
        // oldest first; "-1" is newer than the plain name of its second
        "Mail_2020_01_01_00_00_00.zip", "Mail_2020_01_01_00_00_00-1.zip", "Mail_2020_01_01_00_00_00-2.log",
        "Mail_2021_06_30_23_59_59.zip", "Mail_2022_01_01_00_00_00.log",   "Mail_2023_01_01_00_00_00.zip",
    };
    const QStringList neighbours = {"Mail_Sync_2019_01_01_00_00_00.zip", "Mail_Sync_2019_01_01_00_00_01.log",
                                    "MailX_2019_01_01_00_00_00.zip", "Mail_2019_01_01.zip",
                                    "Mail_2019_01_01_00_00_00.txt"};
    struct {
        const char* Case;
        bool PreRelease, Beside;
        int Keep;
    } const rows[] = {
        {"release", false, false, 2}, {"pre-release", true, false, 4}, {"development", false, true, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        for (const QString& f : Files())
            QFile::remove(FFolder.File(f));
        for (const QString& f : own + neighbours)
            Touch(f);
        PreRelease = row.PreRelease;
        LogsBesideProgram = row.Beside;
        TLog log(QStringLiteral("Mail"));
        QStringList expected = own.mid(own.size() - row.Keep) + neighbours;
        expected << QFileInfo(log.FileName()).fileName();
        expected.sort();
        EXPECT_EQ(Files(), expected);
    }
}

TEST_F(LogFilesTest, linesCarryTimeAndThreadIdInUtf8WithCrLf) {
    const TDateTime savedDate = ExeFileDate;
    ExeFileDate = TDateTime::Encode(2024, 1, 2, 3, 4, 5);
    QByteArray content;
    quint32 workerId = 0;
    {
        TLog log(QStringLiteral("Net"));
        log.Add(QStringLiteral("on the interface thread"));
        std::thread([&] {
            workerId = quint32(::gettid());
            log.Add(QStringLiteral("from a worker"));
        }).join();
        log.Add(5208u, QStringLiteral("explicit id"));
        log.Add(0u, QByteArray("bytes \xff\0 kept", 13));
        log.Add(QStringLiteral("two\r\nlines äö"));
        log.Sink()(QStringLiteral("through the sink"));
        log.Add(static_cast<QObject*>(nullptr), QStringLiteral("as an event"));
        log.LogData(nullptr, QStringLiteral("data follows"), QByteArray("raw"));
        content = Read(log.FileName());
    }
    ExeFileDate = savedDate;
    const QByteArray t = Time().toUtf8();
    const QByteArray expected =
        (ProgramTitle + u' ' + ProgramVersion + QStringLiteral("  ") +
         DateTimeToStr(TDateTime::Encode(2024, 1, 2, 3, 4, 5)) + QStringLiteral("\r\n"))
            .toUtf8() +
        t + "  on the interface thread\r\n" + t + "  " + QByteArray::number(workerId) +
        "  from a worker\r\n" + t + "  5208  explicit id\r\n" + t + "  " +
        QByteArray("bytes \xff\0 kept", 13) + "\r\n" + t + "  two\r\nlines \xc3\xa4\xc3\xb6\r\n" + t +
        "  through the sink\r\n" + t + "  as an event\r\n" + t + "  data follows\r\n" + t + "  raw\r\n";
    EXPECT_EQ(content, expected);
    EXPECT_NE(workerId, 0u);
}

TEST_F(LogFilesTest, destroyPacksTheFileAsItsOnlyEntryAndDeletesIt) {
    auto log = std::make_unique<TLog>(QStringLiteral("Backup"));
    for (int i = 0; i < 1000; ++i)
        log->Add(QStringLiteral("line %1").arg(i));
    const QString fileName = log->FileName();
    const QByteArray content = Read(fileName);
    EXPECT_EQ(QFileInfo(fileName).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    log.reset();
    EXPECT_FALSE(QFile::exists(fileName));
    const QString zipName = fileName.chopped(4) + QStringLiteral(".zip");
    const auto entries = ZipEntries(zipName);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, QFileInfo(fileName).fileName());
    EXPECT_EQ(entries[0].second, content);
}

// Diagnostic lines said while the object lives.
class TDiagnosticLines {
public:
    TDiagnosticLines() {
        SetDiagnosticSink([this](const QString& component, const QString& text) {
            std::lock_guard lock(FLock);
            FLines << component + QStringLiteral(": ") + text;
        });
    }
    ~TDiagnosticLines() { SetDiagnosticSink({}); }
    QStringList Lines() const {
        std::lock_guard lock(FLock);
        return FLines;
    }

private:
    mutable std::mutex FLock;
    QStringList FLines;
};

TEST_F(LogFilesTest, aFolderThatCannotBeHadDropsLinesSaysSoOnceAndIsTriedAgainAMinuteLater) {
    qint64 offset = 0; // milliseconds on from StampTime
    SetLogClockForTesting([&offset] { return StampTime.addMSecs(offset); });
    const struct {
        const char* What;
        vexatest::FaultyFolder::TFault Fault;
    } cases[] = {{"unwritable", vexatest::FaultyFolder::TFault::Unwritable},
                 {"full", vexatest::FaultyFolder::TFault::Full}};
    for (const auto& c : cases) {
        vexatest::TempFolder parent;
        vexatest::FaultyFolder folder(parent, c.Fault);
        LogsDir = folder.Path();
        TDiagnosticLines diagnostics;
        std::unique_ptr<TLog> log;
        ASSERT_NO_THROW(log = std::make_unique<TLog>(QStringLiteral("Mail"))) << c.What << ", " << folder.How();
        EXPECT_FALSE(log->IsWritable()) << folder.How();
        EXPECT_NO_THROW(log->Add(QStringLiteral("dropped")));
        // The same cause of another log of the name is not said again.
        EXPECT_NO_THROW(TLog(QStringLiteral("Mail")).Add(QStringLiteral("dropped too")));
        ASSERT_EQ(diagnostics.Lines().size(), 1) << folder.How() << ": " << diagnostics.Lines().join(u'|').toStdString();
        EXPECT_TRUE(diagnostics.Lines()[0].contains(LogsDir.chopped(1))) << diagnostics.Lines()[0].toStdString();
        folder.Heal();
        offset += TLog::RetryMilliseconds - 1000;
        log->Add(QStringLiteral("still dropped: not a minute yet"));
        EXPECT_FALSE(log->IsWritable());
        offset += 1000;
        log->Add(QStringLiteral("written again"));
        EXPECT_TRUE(log->IsWritable()) << c.What << ", " << folder.How();
        const QByteArray content = Read(log->FileName());
        EXPECT_TRUE(content.contains("written again")) << content.toStdString();
        EXPECT_FALSE(content.contains("dropped"));
        EXPECT_EQ(diagnostics.Lines().size(), 1);
        log.reset();
        offset += 2000;
    }
}

TEST_F(LogFilesTest, aWriteThatFailsDropsLinesUntilAMinuteLaterOnTheSameFile) {
    qint64 offset = 0;
    SetLogClockForTesting([&offset] { return StampTime.addMSecs(offset); });
    vexatest::TempFolder parent;
    vexatest::FaultyFolder folder(parent, vexatest::FaultyFolder::TFault::Full, false);
    LogsDir = folder.Path();
    TDiagnosticLines diagnostics;
    TLog log(QStringLiteral("Backup"));
    log.Add(QStringLiteral("before"));
    ASSERT_TRUE(log.IsWritable());
    folder.Break();
    for (int i = 0; i < 20; ++i)
        EXPECT_NO_THROW(log.Add(QStringLiteral("lost line %1 ").arg(i) + QString(200, u'x')));
    EXPECT_FALSE(log.IsWritable()) << folder.How();
    EXPECT_EQ(diagnostics.Lines().size(), 1) << diagnostics.Lines().join(u'|').toStdString();
    folder.Heal();
    offset += TLog::RetryMilliseconds;
    log.Add(QStringLiteral("after"));
    EXPECT_TRUE(log.IsWritable()) << folder.How();
    const QByteArray content = Read(log.FileName());
    EXPECT_TRUE(content.contains("before"));
    EXPECT_TRUE(content.contains("after")) << folder.How();
    EXPECT_FALSE(content.contains("lost line 19"));
}

TEST_F(LogFilesTest, aLogsFolderThatIsASymlinkIsNeverWrittenInto) {
    vexatest::TempFolder elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.Path(), FFolder.File(QStringLiteral("link"))));
    LogsDir = FFolder.File(QStringLiteral("link/"));
    TDiagnosticLines diagnostics;
    TLog log(QStringLiteral("Sync"));
    log.Add(QStringLiteral("line"));
    EXPECT_FALSE(log.IsWritable());
    EXPECT_TRUE(QDir(elsewhere.Path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(diagnostics.Lines().size(), 1);
}

TEST_F(LogFilesTest, pruningSparesALogStillBeingWritten) {
    SetLogClockForTesting([] { return QDateTime(QDate(2010, 1, 1), QTime(0, 0)); });
    TLog open(QStringLiteral("Mail"));
    for (const QString& f :
         {QStringLiteral("Mail_2020_01_01_00_00_00.zip"), QStringLiteral("Mail_2021_01_01_00_00_00.zip"),
          QStringLiteral("Mail_2022_01_01_00_00_00.zip")})
        Touch(f);
    SetLogClockForTesting([] { return StampTime; });
    TLog fresh(QStringLiteral("Mail"));
    // The open file counts as pruned: only one more goes.
    EXPECT_EQ(Files(), QStringList({QStringLiteral("Mail_2010_01_01_00_00_00.log"),
                                    QStringLiteral("Mail_2021_01_01_00_00_00.zip"),
                                    QStringLiteral("Mail_2022_01_01_00_00_00.zip"),
                                    QStringLiteral("Mail_") + Stamp + QStringLiteral(".log")}));
}

// Reaches the tails of a log.
class TTailLog : public TLog {
public:
    using TLog::TLog;
    std::vector<quint32> TailIDs() {
        std::lock_guard lock(FLock);
        return FTailIDs;
    }
};

TEST_F(LogFilesTest, keepsTheNewest64Tails) {
    QByteArray content;
    {
        TTailLog log(QStringLiteral("Sync"));
        for (quint32 id = 1; id <= 65; ++id)
            log.Add(id, QByteArray("POST /token password="));
        std::vector<quint32> expected;
        for (quint32 id = 2; id <= 65; ++id)
            expected.push_back(id);
        EXPECT_EQ(log.TailIDs(), expected);
        // The dropped tail no longer masks; a kept one does, and ends there.
        log.Add(1u, QByteArray("one\r\n"));
        log.Add(65u, QByteArray("sixty-five\r\n"));
        EXPECT_EQ(log.TailIDs().size(), 63u);
        content = Read(log.FileName());
    }
    EXPECT_TRUE(content.contains("  1  one\r\n"));
    EXPECT_TRUE(content.contains("  65  ***\r\n"));
    EXPECT_FALSE(content.contains("sixty-five"));
}

TEST_F(LogFilesTest, eightThreadsWriteOnlyWholeLines) {
    SetLogClockForTesting({});
    constexpr int threads = 8, lines = 10000;
    QByteArray content;
    {
        TLog log(QStringLiteral("Threads"));
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&log, t] {
                for (int i = 0; i < lines; ++i)
                    log.Add(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, u'x'));
            });
        for (std::thread& w : workers)
            w.join();
        content = Read(log.FileName());
    }
    QList<QByteArray> rows = content.split('\n');
    ASSERT_EQ(rows.takeLast(), QByteArray());
    rows.removeFirst();
    ASSERT_EQ(rows.size(), threads * lines);
    const QRegularExpression re(
        QStringLiteral("^\\d\\d\\D\\d\\d\\D\\d\\d\\.\\d{3}  \\d+  thread (\\d) line (\\d+) x{40}\r$"));
    int next[threads] = {};
    int bad = 0;
    for (const QByteArray& row : rows) {
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(row));
        if (!m.hasMatch()) {
            ++bad;
            continue;
        }
        int& n = next[m.captured(1).toInt()];
        if (m.captured(2).toInt() != n) ++bad;
        ++n;
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(LogFilesTest, logExceptionSendsTheUsageEventOnlyFromWorkers) {
    struct TEvent {
        QString Name, Value, Text;
    };
    std::mutex lock;
    std::vector<TEvent> events;
    SetAnaliticsSink([&](const QString& name, const QString& value, const QString& text) {
        std::lock_guard g(lock);
        events.push_back({name, value, text});
    });
    struct {
        const char* Case;
        bool Worker;
        QString Message;
        bool Sent;
    } const rows[] = {
        {"interface thread", false, QStringLiteral("Disk full"), false},
        {"worker", true, QStringLiteral("Disk full"), true},
        {"worker offline", true, QStringLiteral("No internet connection (host)"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        ResetAnaliticsForTesting();
        events.clear();
        QByteArray content;
        {
            TLog log(QStringLiteral("Imap"));
            const auto raise = [&] {
                try {
                    throw EVexaError(row.Message);
                } catch (...) {
                    TLog::LogException(&log);
                    TLog::LogException(nullptr);
                }
            };
            if (row.Worker)
                std::thread(raise).join();
            else
                raise();
            content = Read(log.FileName());
        }
        EXPECT_TRUE(content.contains("  Error: " + row.Message.toUtf8() + "\r\n"));
        ASSERT_EQ(events.size(), row.Sent ? 1u : 0u);
        if (row.Sent) {
            EXPECT_EQ(events[0].Name, QStringLiteral("Error"));
            EXPECT_EQ(events[0].Value, QStringLiteral("Imap"));
            EXPECT_TRUE(events[0].Text.startsWith(QStringLiteral("Error: ") + row.Message));
        }
    }
    SetAnaliticsSink({});
    ResetAnaliticsForTesting();
}

TEST_F(LogFilesTest, threadLogsAreFoundByTheirThreadOnly) {
    TThreadLog* mine = nullptr;
    TThreadLog* found = nullptr;
    TThreadLog* again = nullptr;
    quint32 id = 0;
    std::thread([&] {
        mine = GetThreadLog(QStringLiteral("Worker"));
        again = GetThreadLog(QStringLiteral("Other"));
        found = CurrentThreadLog();
        id = CurrentLogThreadID();
    }).join();
    EXPECT_EQ(again, mine);
    EXPECT_EQ(found, mine);
    EXPECT_EQ(FindThreadLog(id), mine);
    EXPECT_EQ(CurrentThreadLog(), nullptr);
    const QString fileName = mine->FileName();
    FreeRemainingThreadLogs();
    EXPECT_EQ(FindThreadLog(id), nullptr);
    EXPECT_TRUE(QFile::exists(fileName.chopped(4) + QStringLiteral(".zip")));
}

} // namespace
