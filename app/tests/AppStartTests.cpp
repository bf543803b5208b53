// VexaPro started as a real process: offscreen, with private XDG folders and
// a private runtime folder, so nothing of the user's own installation is touched.
#include "core/db/DB.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <csignal>
#include <unistd.h>

namespace {

// Runs the built program as a child process and judges it from outside: by its exit code, its
// standard error, the files it leaves and the hand-off socket in its runtime folder. Start()
// builds an environment whose folders lie below Root, writes quiet settings where none exist, and
// launches the binary; a test then waits for the socket or a log line before it signals the
// process or starts another. Processes of one test share Root, which is how a second copy finds
// the first one or its settings. Extra, Removed and QuietStart are read inside Start(), so they
// have to be set before it. Reading standard error empties it, so tests that search it more than
// once collect it in one buffer.
class AppStart : public ::testing::Test {
protected:
    // Googletest makes a new fixture object for each test, so no settings or database pass from
    // one test to the next. The processes are locals of the test body and are gone before this
    // folder is.
    vexatest::TempFolder Root;

    // The folder exists when this returns, so the child can use it at once. mkpath also succeeds
    // on an existing folder, which lets Environment() ask for the same names at each start.
    QString Folder(const QString& name) const {
        const QString path = Root.File(name);
        QDir().mkpath(path);
        return path;
    }
    // The first path part of these three must match Environment(): "run" is its VEXA_RUNTIME_DIR,
    // "config" its XDG_CONFIG_HOME and "data" its XDG_DATA_HOME. The closing slash is needed
    // because callers append the file name directly.
    QString Runtime() const { return Root.File(QStringLiteral("run")) + QStringLiteral("/VexaPlanner/"); }
    QString IniFile() const { return Root.File(QStringLiteral("config/Vexa Pro/Vexa.ini")); }
    QString TestDatabase() const { return Root.File(QStringLiteral("data/Vexa Pro/test.vexa")); }
    // The database files of the data folder other than the backup copies.
    QStringList DatabaseFiles() const {
        // The list is in name order, so two calls can be compared with ==. "test.vexa" is kept,
        // while "test.backup_20200101_0000.vexa" is left out.
        QStringList files;
        for (const QFileInfo& f : QDir(Root.File(QStringLiteral("data/Vexa Pro")))
                                      .entryInfoList({QStringLiteral("*.vexa")}, QDir::Files, QDir::Name))
            if (!f.fileName().contains(QLatin1String(".backup_"))) files << f.fileName();
        return files;
    }
    // "version/sub-version" of a program database.
    static std::string SchemaVersion(const QString& path) {
        // Opens the file from the test's own process, so it is called after the child has ended.
        // The values 422 and 0 come back as "422/0".
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(path);
        const QString text =
            QString::number(db.ReadFieldAsInteger(QStringLiteral("select DBVersion from DBParams"))) + u'/' +
            QString::number(db.ReadFieldAsInteger(QStringLiteral("select DBSubVersion from DBParams")));
        db.Close();
        return text.toStdString();
    }
    // Variables added to or removed from the process environment.
    QProcessEnvironment Extra;
    QStringList Removed;

    // Built anew at each start, from the test runner's own environment with the folders
    // redirected. A change to Extra or Removed therefore affects the next process and not one that
    // already runs.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Folder(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Folder(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Folder(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), Folder(QStringLiteral("state")));
        env.insert(QStringLiteral("TMPDIR"), Folder(QStringLiteral("tmp")));
        env.insert(QStringLiteral("VEXA_RUNTIME_DIR"), Folder(QStringLiteral("run")));
        // With this variable set, DisplayAvailable() in main.cpp returns true before it looks for
        // a Wayland or X display, so the tests run on a machine without one.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vexa.handoff.info=true"));
        // Extra comes after the fixed values and can override them; Removed comes last, so a name
        // in both is absent. The tests without a display depend on this order to get rid of the
        // QT_QPA_PLATFORM set above.
        for (const QString& key : Extra.keys()) env.insert(key, Extra.value(key));
        for (const QString& key : Removed) env.remove(key);
        return env;
    }

    // Settings that keep the first idle pass on this machine: no new-version
    // check, no offer to become the mail program, no weather position.
    static QByteArray QuietStartSettings() {
        // There is no [Files] section in this text. A test that finds one after the run therefore
        // knows that the program wrote the file back.
        return "[Options]\r\nAutoCheckUpdates=0\r\n[Mail]\r\nCheckDefClient=0\r\n[Tasks]\r\nWeatherEnabled=0\r\n";
    }
    // False for a test that checks that no settings file is made.
    bool QuietStart = true;

    std::unique_ptr<QProcess> Start(const QStringList& arguments,
                                    const QString& binary = vexatest::BuiltFile(VEXA_PRO_BINARY)) {
        // An existing file is left as it is, whether an earlier run or the test itself wrote it. A
        // copied binary gets nothing here: it has its settings beside it, and the portable test
        // checks that IniFile() is never made.
        if (QuietStart && binary == vexatest::BuiltFile(VEXA_PRO_BINARY) && !QFileInfo::exists(IniFile()))
            WriteIni(IniFile(), QuietStartSettings());
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(Environment());
        p->start(binary, arguments);
        // An ASSERT cannot be used in a function that returns a value. After a failed start the
        // caller still gets the process object, and its own waits then fail.
        EXPECT_TRUE(p->waitForStarted(10000)) << p->errorString().toStdString();
        return p;
    }

    // A copy is up once it listens for hand-offs.
    bool WaitUntilListening(QProcess& p, int ms = 20000) {
        // The socket's name ends in the process number, so two copies in the same runtime folder
        // are told apart: process 4711 is awaited as "handoff-4711".
        const QString socket = Runtime() + QStringLiteral("handoff-%1").arg(p.processId());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (QFileInfo::exists(socket)) return true;
            if (p.state() == QProcess::NotRunning) return false;
            QThread::msleep(20);
        }
        return false;
    }

    // New output is added to seen and the whole buffer is searched, so a text split over two reads
    // is still found. Passing the same buffer again keeps the earlier lines for later checks.
    bool WaitForOutput(QProcess& p, const QByteArray& text, QByteArray& seen, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // Lets QProcess take in data without an event loop. Its result is ignored because it
            // speaks of the current read channel, which is standard output by default, while the
            // lines wanted here come on standard error.
            p.waitForReadyRead(100);
            seen += p.readAllStandardError();
            if (seen.contains(text)) return true;
        }
        return false;
    }

    // SIGTERM ends a copy by its orderly exit path.
    static void TerminateCleanly(QProcess& p) {
        p.terminate();
        // A failed ASSERT leaves this function but not the test that called it, which goes on with
        // its own checks.
        ASSERT_TRUE(p.waitForFinished(20000));
        // The exit code means something only after a normal exit. A process that died of the
        // signal itself, instead of handling it, would show as CrashExit here.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
    // A missing or unreadable file gives an empty array, so a caller's contains() check fails in
    // the ordinary way.
    static QByteArray Contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Clean-up without checks, for tests whose subject is not the exit. A process that ignores
    // SIGTERM for 15 seconds is killed, and the last wait lets QProcess collect it.
    static void Stop(QProcess& p) {
        if (p.state() == QProcess::NotRunning) return;
        p.terminate();
        if (!p.waitForFinished(15000)) p.kill();
        p.waitForFinished(5000);
    }

    // Serves for any small file, not just settings, and makes the parent folders first. The text
    // is on disk when the function returns, because the QFile is closed as it goes out of scope; a
    // process started next can read it.
    void WriteIni(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write(text);
    }
};

TEST_F(AppStart, jumpListAloneEndsWithoutWindowOrSettingsFile) {
    // Otherwise Start() would write the very settings file whose absence is checked below.
    QuietStart = false;
    auto p = Start({QStringLiteral("/jumplist"), QStringLiteral("newtask")});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(IniFile()));
    EXPECT_FALSE(QFileInfo::exists(Runtime() + QStringLiteral("handoff-%1").arg(p->processId())));
}

TEST_F(AppStart, terminationWritesTheSettingsAndKeepsTheSystemTemporaryFolder) {
    const QString tempFile =
        Folder(QStringLiteral("tmp/vexa-%1").arg(::getuid())) + QStringLiteral("/keep.txt");
    WriteIni(tempFile, "x");
    auto p = Start({});
    // In main() the listener starts before the main window is made. A SIGTERM sent in between is
    // not lost: the signal is held from the first line of main() until AcceptQuitSignals().
    ASSERT_TRUE(WaitUntilListening(*p)) << p->readAllStandardError().toStdString();
    TerminateCleanly(*p);
    EXPECT_TRUE(Contents(IniFile()).contains("[Files]"));
    // WriteIni() made the file with owner rights only; the mask shows that writing it back did not
    // give read access to the group or to others.
    EXPECT_EQ(QFileInfo(IniFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(QFileInfo::exists(tempFile)) << "a per-user start never empties the shared temporary folder";
}

TEST_F(AppStart, secondStartHandsItsCommandToTheRunningCopy) {
    auto first = Start({});
    ASSERT_TRUE(WaitUntilListening(*first));
    // The first copy must be listening by now, or there would be nobody to take the command. The
    // arguments travel joined by a space: 9 + 1 + 7 characters give the 17 awaited below.
    auto second = Start({QStringLiteral("/JumpList"), QStringLiteral("newnote")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    QByteArray seen;
    // "/JumpList newnote": 17 characters reach the running copy.
    EXPECT_TRUE(WaitForOutput(*first, "command hand-off: 17 characters", seen)) << seen.toStdString();
    Stop(*first);
}

TEST_F(AppStart, singleCopyEndsTheSecondStartAndRaisesTheFirst) {
    // Written before the first start, so Start() keeps this file and the quiet settings are not
    // used in this test.
    WriteIni(IniFile(), "[Files]\r\n[Options]\r\nSingleCopy=1\r\n");
    auto first = Start({});
    ASSERT_TRUE(WaitUntilListening(*first));
    // No command is given, so the setting alone ends this copy. Without it a second plain start
    // runs beside the first, as the portable test shows.
    auto second = Start({});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    QByteArray seen;
    EXPECT_TRUE(WaitForOutput(*first, "bring to front", seen)) << seen.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*first);
}

TEST_F(AppStart, portableStartEmptiesItsTempFolderOnlyWhenNoOtherCopyUsesIt) {
    const QString program = Folder(QStringLiteral("portable"));
    const QString binary = program + QStringLiteral("/VexaPro");
    ASSERT_TRUE(QFile::copy(vexatest::BuiltFile(VEXA_PRO_BINARY), binary));
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A program without any language file does not start.
    QDir().mkpath(program + QStringLiteral("/Languages"));
    ASSERT_TRUE(QFile::copy(QFileInfo(vexatest::BuiltFile(VEXA_PRO_BINARY)).absolutePath() +
                                QStringLiteral("/Languages/English.lng"),
                            program + QStringLiteral("/Languages/English.lng")));
    // Start() writes no settings for a binary other than the built one, so the copy gets its quiet
    // settings here.
    WriteIni(program + QStringLiteral("/Vexa.ini"), QuietStartSettings());
    WriteIni(program + QStringLiteral("/Temp/old.txt"), "old");
    WriteIni(program + QStringLiteral("/Temp/sub/deep.txt"), "old");

    auto first = Start({}, binary);
    ASSERT_TRUE(WaitUntilListening(*first)) << first->readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("/Temp/old.txt")));
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("/Temp/sub")));
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("/Database")).isDir());

    // Created after the first copy emptied the folder and while that copy still runs. The second
    // start must find the folder in use and leave the file.
    WriteIni(program + QStringLiteral("/Temp/in-use.txt"), "attachment being edited");
    auto second = Start({}, binary);
    ASSERT_TRUE(WaitUntilListening(*second));
    EXPECT_TRUE(QFileInfo::exists(program + QStringLiteral("/Temp/in-use.txt")));
    Stop(*second);
    Stop(*first);
    EXPECT_TRUE(Contents(program + QStringLiteral("/Vexa.ini")).contains("[Files]"));
    EXPECT_FALSE(QFileInfo::exists(IniFile())) << "a portable copy keeps its settings beside the program";
}

// The main window's open and close as the process shows them.
TEST_F(AppStart, aFirstStartCreatesOpensAndClosesTheTestDatabaseInOrder) {
    auto p = Start({});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(*p, "MainForm: DBOpen OK", seen, 60000)) << seen.toStdString();
    TerminateCleanly(*p);
    // The lines of the closing phase are written after the wait above has returned, so the rest of
    // the output is added once the process has ended.
    seen += p->readAllStandardError();
    QList<qsizetype> at;
    // The line end after "DBOpen" and "DBClose" matters: without it a missing first line would be
    // matched by the "OK" line that begins with the same text.
    for (const char* step : {"MainForm: DBOpen\n", "MainForm: DBOpen OK", "MainForm: DBClose\n",
                             "MainForm: DBClose OK", "MainForm: FormDestroy OK"})
        at << seen.indexOf(step);
    // indexOf gives -1 for a missing step, which the first check reports; the second demands that
    // each step comes later than the one before it.
    for (qsizetype i = 0; i < at.size(); ++i) {
        EXPECT_GE(at[i], 0) << i << seen.toStdString();
        if (i > 0) EXPECT_GT(at[i], at[i - 1]) << i << seen.toStdString();
    }
    EXPECT_TRUE(QFileInfo(TestDatabase()).size() > 0);
    EXPECT_EQ(SchemaVersion(TestDatabase()), "422/0");
    const QByteArray ini = Contents(IniFile());
    // The value is the bare file name, since the file lies in the program's data folder. A
    // database named on the command line is remembered with its full path instead.
    EXPECT_TRUE(ini.contains("OpenFile=test.vexa\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("FileClosed=1\r\n")) << ini.toStdString();
}

TEST_F(AppStart, aSecondStartOpensTheRememberedDatabaseAndCreatesNothing) {
    {
        auto first = Start({});
        QByteArray seen;
        ASSERT_TRUE(WaitForOutput(*first, "MainForm: DBOpen OK", seen, 60000)) << seen.toStdString();
        TerminateCleanly(*first);
    }
    // Taken after the first process has ended. Backup copies are not in the list, so one made by
    // the second run would not upset the comparison.
    const QStringList before = DatabaseFiles();
    auto second = Start({});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(*second, "MainForm: DBOpen OK", seen, 60000)) << seen.toStdString();
    TerminateCleanly(*second);
    seen += second->readAllStandardError();
    EXPECT_FALSE(seen.contains("Database: created")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Database: opened " + TestDatabase().toUtf8())) << seen.toStdString();
    EXPECT_EQ(DatabaseFiles(), before);
}

// A database named on the command line is opened and remembered by its full path.
TEST_F(AppStart, aDatabaseNamedOnTheCommandLineIsOpenedAndRemembered) {
    {
        // This run only serves to make a valid database. It has ended before the file is copied,
        // so the copy is of a closed database.
        auto first = Start({});
        QByteArray seen;
        ASSERT_TRUE(WaitForOutput(*first, "MainForm: DBOpen OK", seen, 60000)) << seen.toStdString();
        TerminateCleanly(*first);
    }
    const QString file = Folder(QStringLiteral("db")) + QStringLiteral("/team.vexa");
    ASSERT_TRUE(QFile::copy(TestDatabase(), file));
    auto p = Start({file});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(*p, "Database: opened " + file.toUtf8(), seen, 60000)) << seen.toStdString();
    TerminateCleanly(*p);
    EXPECT_TRUE(Contents(IniFile()).contains("OpenFile=" + file.toUtf8()));
}

// A quit signal closes the window by its orderly path also while a
// question is open; a second one ends the loop at once.
TEST_F(AppStart, aQuitSignalWhileAQuestionIsOpenStillClosesTheDatabase) {
    // Makes main() post a message box through a zero timer once the database is open, so the box
    // runs its own event loop inside the main one. Nobody answers it; the signal alone has to end
    // it within the time TerminateCleanly() allows.
    Extra.insert(QStringLiteral("VEXA_DIAG_PROMPT_AFTER_OPEN"), QStringLiteral("1"));
    auto p = Start({});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(*p, "Startup: prompt shown", seen, 60000)) << seen.toStdString();
    TerminateCleanly(*p);
    seen += p->readAllStandardError();
    EXPECT_TRUE(seen.contains("MainForm: DBClose OK")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("MainForm: FormDestroy OK")) << seen.toStdString();
}

// A question asked before the main loop runs (while the start opens the
// database) does not keep the program from ending by its orderly path.
TEST_F(AppStart, aQuitSignalWhileAQuestionOfTheStartIsOpenEndsTheProgram) {
    // Here the box opens directly in the after-open event, before app.exec() runs. main() then
    // sees QuitSignalReceived() and posts the quit that ends the loop as soon as it starts.
    Extra.insert(QStringLiteral("VEXA_DIAG_PROMPT_IN_OPEN"), QStringLiteral("1"));
    auto p = Start({});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(*p, "Startup: prompt in open shown", seen, 60000)) << seen.toStdString();
    TerminateCleanly(*p);
    seen += p->readAllStandardError();
    EXPECT_TRUE(seen.contains("MainForm: DBClose OK")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("MainForm: FormDestroy OK")) << seen.toStdString();
    EXPECT_FALSE(Contents(IniFile()).isEmpty()) << "the settings are written";
}

TEST_F(AppStart, twoQuitSignalsEndTheProgramToo) {
    auto p = Start({});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(*p, "MainForm: DBOpen OK", seen, 60000)) << seen.toStdString();
    ::kill(pid_t(p->processId()), SIGTERM);
    ::kill(pid_t(p->processId()), SIGTERM);
    // A standard signal that is already pending is not queued again, so the two may arrive as one.
    // The checks ask for what both outcomes share: exit code 0 and a destroyed main window.
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    seen += p->readAllStandardError();
    EXPECT_TRUE(seen.contains("MainForm: FormDestroy OK")) << seen.toStdString();
}

// Only the user-interface thread ever takes a quit signal: every other
// thread (the engine's among them) holds SIGINT and SIGTERM.
TEST_F(AppStart, withTheDatabaseOpenEveryOtherThreadHoldsTheQuitSignals) {
    Extra.insert(QStringLiteral("VEXA_DIAG_SIGNAL_MASKS"), QStringLiteral("1"));
    auto p = Start({});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(*p, "MainForm: DBOpen OK", seen, 60000)) << seen.toStdString();
    TerminateCleanly(*p);
    // Searches what was collected up to the wait above, so the mask line must be written before
    // "DBOpen OK".
    const qsizetype at = seen.indexOf("Startup: signal masks: ");
    ASSERT_GE(at, 0) << seen.toStdString();
    // The searched text is 23 characters long; the slice runs from behind it to the line end.
    // "main=100 100:0 101:4002" becomes three parts, the first naming the main thread.
    const QList<QByteArray> parts = seen.mid(at + 23, seen.indexOf('\n', at) - at - 23).split(' ');
    ASSERT_TRUE(parts.value(0).startsWith("main="));
    const QByteArray main = parts.at(0).mid(5);
    int others = 0;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QList<QByteArray> entry = parts.at(i).split(':');
        ASSERT_EQ(entry.size(), 2) << parts.at(i).toStdString();
        // The main thread is not judged, because it switches between holding and accepting the
        // signals.
        if (entry.at(0) == main) continue;
        ++others;
        const quint64 mask = entry.at(1).toULongLong(nullptr, 16);
        // Signal n is bit n-1 of the mask: SIGINT (2) gives 0x2 and SIGTERM (15) gives 0x4000, so
        // a thread passes when both bits of 0x4002 are set.
        const quint64 quit = (quint64(1) << (SIGINT - 1)) | (quint64(1) << (SIGTERM - 1));
        EXPECT_EQ(mask & quit, quit) << "thread " << entry.at(0).toStdString();
    }
    // Without other threads the loop would have checked nothing and the test would pass for no
    // reason.
    EXPECT_GT(others, 0) << "the embedded engine runs threads of its own";
}

TEST_F(AppStart, withoutADisplayTheProgramSaysHowToStartItAndOpensNothing) {
    // Each of the three lets DisplayAvailable() get past its early refusal, so all of them have to
    // go.
    Removed << QStringLiteral("QT_QPA_PLATFORM") << QStringLiteral("DISPLAY") << QStringLiteral("WAYLAND_DISPLAY");
    auto p = Start({});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 1);
    const QList<QByteArray> lines = p->readAllStandardError().trimmed().split('\n');
    // Other lines on standard error are allowed; the hint itself must appear exactly once.
    QByteArrayList named;
    for (const QByteArray& line : lines)
        if (line.contains("xvfb-run ./vexa run")) named << line;
    EXPECT_EQ(named.size(), 1) << lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(TestDatabase()));
}

TEST_F(AppStart, aHandOffToARunningCopyNeedsNoDisplay) {
    auto first = Start({});
    ASSERT_TRUE(WaitUntilListening(*first));
    // The first copy already runs with its offscreen platform, so this affects the second start
    // alone. That one ends at ParamsInitialization(), which main() calls before it looks for a
    // display.
    Removed << QStringLiteral("QT_QPA_PLATFORM") << QStringLiteral("DISPLAY") << QStringLiteral("WAYLAND_DISPLAY");
    auto second = Start({QStringLiteral("/jumplist"), QStringLiteral("newnote")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->readAllStandardError().contains("xvfb-run"));
    Stop(*first);
}

} // namespace
