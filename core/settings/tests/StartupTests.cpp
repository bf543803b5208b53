#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/HandOff.h"
#include "core/settings/RuntimeFolder.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(FirstArgument, decidesWhereAStartGoes) {
    using K = TFirstArgumentKind;
    const QString scheme = QStringLiteral("com.example.app.123456789012");
    const std::pair<const char*, K> cases[] = {
        {"", K::faNone},
        {"com.example.app.123456789012:/oauth?code=4/x", K::faAuthRedirect},
        {"COM.Example.App.123456789012:/x", K::faAuthRedirect},
        {"vexa-auth:/auth?code=1", K::faAuthRedirect},
        {"/jumplist", K::faJumpList},
        {"/JumpList", K::faJumpList},
        {"/home/ann/jumplist/x.vexa", K::faOther}, // a path that holds the word
        {"/home/ann/a/jumplist/", K::faOther},
        {"/home/ann/invite.ICS", K::faItemToOpen},
        {"/home/ann/card.vcard", K::faItemToOpen},
        {"/home/ann/mail.eml", K::faItemToOpen},
        {"/mailto:ann@example.org", K::faItemToOpen},
        {"VEXA://notes/123", K::faItemToOpen},
        {"/home/ann/file.ics.vexa", K::faOther},
        {"/home/ann.ics/file", K::faOther},
        {"/autorun", K::faOther},
        {"https://cal.example.org/a.ics?x", K::faOther},
    };
    for (const auto& [argument, kind] : cases)
        EXPECT_EQ(ClassifyFirstArgument(QString::fromLatin1(argument), scheme), kind) << argument;
    // No scheme configured: nothing is taken for a Google redirect.
    EXPECT_EQ(ClassifyFirstArgument(QStringLiteral("anything"), QString()), K::faOther);
}

// The start-up sequence in this process, with every folder in a temporary one.
class StartupSequence : public ::testing::Test {
protected:
    vexatest::TempFolder Root;

    void SetUp() override {
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR"})
            qputenv(v, Root.File(QString::fromLatin1(v)).toUtf8());
        qputenv("VEXA_RUNTIME_DIR", Root.File(QStringLiteral("run")).toUtf8());
        ResetStartupForTesting();
        ResetSettingsForTesting();
    }
    void TearDown() override {
        ParamsFinalization();
        ResetStartupForTesting();
        ResetSettingsForTesting();
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR",
                              "VEXA_RUNTIME_DIR"})
            qunsetenv(v);
    }
    QString Ini() const { return Root.File(QStringLiteral("XDG_CONFIG_HOME/Vexa Pro/Vexa.ini")); }
    void WriteFile(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray ReadFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(StartupSequence, deletesQueuedFilesAndDropsMissingOnesAndFolders) {
    const QString file = Root.File(QStringLiteral("old.dic"));
    const QString folder = Root.File(QStringLiteral("folder"));
    WriteFile(file, "x");
    QDir().mkpath(folder);
    WriteFile(Ini(), "[Files]\r\nDeleteOnStartup=" + file.toUtf8() + ",/nonexistent/x.aff,\"" + folder.toUtf8() +
                         "\"\r\n");
    ASSERT_TRUE(ParamsInitialization({}));
    EXPECT_EQ(StartOutcome(), TStartOutcome::soStart);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(Settings::Files::DeleteOnStartup.Get().isEmpty());
    ParamsFinalization();
    const QByteArray saved = ReadFile(Ini());
    EXPECT_TRUE(saved.contains("[Files]"));
    EXPECT_FALSE(saved.contains("old.dic"));
}

TEST_F(StartupSequence, singleCopyHeldElsewhereEndsTheStartWithoutWritingSettings) {
    WriteFile(Ini(), "[Files]\r\n[Options]\r\nSingleCopy=1\r\nTheme=1\r\n");
    const QByteArray before = ReadFile(Ini());
    TFileLock other; // another copy: a separate open file holds the lock
    ASSERT_EQ(other.TryLock(NamedMutexPath(QStringLiteral("VexaLockMutex")), true), TFileLock::lrLocked);
    EXPECT_FALSE(ParamsInitialization({}));
    EXPECT_EQ(StartOutcome(), TStartOutcome::soSingleCopyTaken);
    ParamsFinalization();
    EXPECT_EQ(ReadFile(Ini()), before);
}

TEST_F(StartupSequence, singleCopyLockThatCannotBeMadeDoesNotEndTheStart) {
    WriteFile(Ini(), "[Files]\r\n[Options]\r\nSingleCopy=1\r\n");
    // The runtime folder's place is taken by a file: the lock fails, no copy holds it.
    WriteFile(Root.File(QStringLiteral("run/VexaPlanner")), "not a folder");
    EXPECT_TRUE(ParamsInitialization({}));
    EXPECT_EQ(StartOutcome(), TStartOutcome::soStart);
}

TEST_F(StartupSequence, jumpListEndsWithoutLoadingSettings) {
    WriteFile(Ini(), "[Options]\r\nTheme=1\r\n");
    EXPECT_FALSE(ParamsInitialization({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                       QStringLiteral("/jumplist"), QStringLiteral("newtask")}));
    EXPECT_EQ(StartOutcome(), TStartOutcome::soJumpListHandedOff);
    EXPECT_EQ(SettingsIni(), nullptr);
    EXPECT_EQ(Settings::Options::Theme.Get(), 2);
}

TEST_F(StartupSequence, itemNobodyTakesStartsThisCopy) {
    EXPECT_TRUE(ParamsInitialization({QStringLiteral("/home/ann/Invite.ICS")}));
    EXPECT_EQ(StartOutcome(), TStartOutcome::soStart);
    EXPECT_NE(SettingsIni(), nullptr);
}

// Another copy of the program in its own process: it has the database
// attached (the engine's exclusive flock on the file) and answers hand-offs
// through a listener that this test serves, under a socket named after the
// copy's pid.
class TRunningCopy {
public:
    TRunningCopy(const QString& database, const QString& socketFolder) {
        const pid_t parent = ::getpid();
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        FPid = ::fork();
        if (FPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(0);
            const int fd = ::open(QFile::encodeName(database).constData(), O_RDWR);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        char ok = 0;
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, '1');
        ::close(ready[0]);
        ::close(ready[1]);
        Listener.Start(socketFolder);
        // The senders find copies by the pid in the socket's name.
        const QString named = RuntimeFolder() + QStringLiteral("handoff-%1").arg(FPid);
        EXPECT_EQ(::rename(QFile::encodeName(Listener.SocketPath()).constData(), QFile::encodeName(named).constData()),
                  0);
        Socket = named;
    }
    ~TRunningCopy() {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        QFile::remove(Socket);
    }
    THandOffListener Listener;
    QString Socket;

private:
    pid_t FPid = -1;
};

// Runs a start sequence on a thread while this thread serves the listener.
bool ServedStart(const QStringList& arguments) {
    bool allowed = true;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(20), &loop, &QEventLoop::quit);
    std::thread thread([&] {
        allowed = ParamsInitialization(arguments);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    return allowed;
}

TEST_F(StartupSequence, aSecondStartWhileACopyHasTheDatabaseHandsItselfOver) {
    const QString database = Root.File(QStringLiteral("data/ann.vexa"));
    WriteFile(database, "a database file");
    const QString listenFolder = Root.File(QStringLiteral("listen"));
    QDir().mkpath(listenFolder);
    QDir().mkpath(RuntimeFolder());
    QStringList handed;
    int fronts = 0;
    SetMainHandOffReceiver([&](quint64 id, const QString& text) -> qint64 {
        if (id == HandOffCommandLineID) handed << text;
        return 0;
    });
    SetBringToFrontHandler([&] { ++fronts; });
    struct Case {
        const char* what;
        QByteArray ini;
        QStringList arguments;
        QStringList handed;
    };
    const std::vector<Case> cases = {
        {"the database named on the command line", "[Files]\r\n", {database}, {database}},
        {"the database of the last run", "[Files]\r\nOpenFile=" + database.toUtf8() + "\r\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handed.clear();
        fronts = 0;
        WriteFile(Ini(), c.ini);
        const QByteArray before = ReadFile(Ini());
        {
            TRunningCopy copy(database, listenFolder);
            ResetStartupForTesting();
            ResetSettingsForTesting();
            EXPECT_FALSE(ServedStart(c.arguments));
            EXPECT_EQ(StartOutcome(), TStartOutcome::soDatabaseInUse);
            EXPECT_EQ(handed, c.handed);
            EXPECT_EQ(fronts, 1);
            ParamsFinalization();
            EXPECT_EQ(ReadFile(Ini()), before);
        }
        // With the copy gone, the start goes on.
        ResetStartupForTesting();
        ResetSettingsForTesting();
        EXPECT_TRUE(ParamsInitialization(c.arguments));
        EXPECT_EQ(StartOutcome(), TStartOutcome::soStart);
        ParamsFinalization();
    }
    SetMainHandOffReceiver({});
    SetBringToFrontHandler({});
}

TEST_F(StartupSequence, finalizationRemovesLogsOlderThanNinetyDays) {
    ASSERT_TRUE(ParamsInitialization({}));
    QDir().mkpath(LogsDir);
    const QString old = LogsDir + QStringLiteral("vexa-startup-test-old.log");
    const QString kept = LogsDir + QStringLiteral("vexa-startup-test-kept.log");
    WriteFile(old, "x");
    WriteFile(kept, "x");
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    for (const auto& [file, days] : {std::pair{old, 91}, std::pair{kept, 90}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(midnight.addDays(-days).addSecs(days == 90 ? 60 : 23 * 3600),
                                  QFileDevice::FileModificationTime));
    }
    ParamsFinalization();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(kept));
    QFile::remove(kept);
}

TEST(LogPruning, keepsTheNewestByNameAndTheDefaultCountFollowsTheBuild) {
    vexatest::TempFolder dir;
    LogsDir = dir.File(QStringLiteral("Logs/"));
    const QStringList names = {"Mail_2026_01_01.log", "mail_2026_01_02.log", "Mail_2026_01_03.log",
                               "Mail_2026_01_04.log", "Mail_2026_01_05.log", "Other_2020_01_01.log"};
    const auto make = [&] {
        QDir().mkpath(LogsDir);
        for (const QString& n : names) {
            QFile f(LogsDir + n);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    };
    const auto left = [&] { return QDir(LogsDir).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase); };

    make();
    PruneLogFiles(QStringLiteral("Mail_*.log"), 2);
    EXPECT_EQ(left(), QStringList({"Mail_2026_01_04.log", "Mail_2026_01_05.log", "Other_2020_01_01.log"}));

    QDir(LogsDir).removeRecursively();
    PreRelease = false;
    LogsBesideProgram = false;
    make();
    PruneLogFiles(QStringLiteral("Mail_*.log"));
    EXPECT_EQ(left().size(), 3);

    QDir(LogsDir).removeRecursively();
    PreRelease = true;
    make();
    PruneLogFiles(QStringLiteral("Mail_*.log"));
    EXPECT_EQ(left().size(), 5);
    PreRelease = false;
    LogsDir.clear();
}

TEST(UsageEvents, goOutOncePerDayOnlyWithConsentAndOnline) {
    QStringList sent;
    SetAnaliticsSink([&](const QString& name, const QString& value, const QString&) { sent << name + u'=' + value; });
    ResetAnaliticsForTesting();
    Settings::Options::StoreStatistics.Set(true);
    OfflineMode = false;
    SendAnaliticsEvent(QStringLiteral("Error"), QStringLiteral("EOSError"));
    SendAnaliticsEvent(QStringLiteral("Error"), QStringLiteral("EOSError"));
    SendAnaliticsEvent(QStringLiteral("Error"), QStringLiteral("EAbort"));
    OfflineMode = true;
    SendAnaliticsEvent(QStringLiteral("Offline"), QStringLiteral("1"));
    OfflineMode = false;
    Settings::Options::StoreStatistics.Set(false);
    SendAnaliticsEvent(QStringLiteral("NoConsent"), QStringLiteral("1"));
    Settings::Options::StoreStatistics.Reset();
    // A failing reporter never reaches the caller.
    SetAnaliticsSink([](const QString&, const QString&, const QString&) { throw std::runtime_error("down"); });
    EXPECT_NO_THROW(SendAnaliticsEvent(QStringLiteral("Throws"), QStringLiteral("1")));
    SetAnaliticsSink({});
    EXPECT_EQ(sent, QStringList({"Error=EOSError", "Error=EAbort"}));
}

} // namespace
