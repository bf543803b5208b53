// VexaPro started as a real process: offscreen, with private XDG folders and
// a private runtime folder, so nothing of the user's own installation is touched.
#include "testing/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

class AppStart : public ::testing::Test {
protected:
    vexatest::TempFolder Root;

    QString Folder(const QString& name) const {
        const QString path = Root.File(name);
        QDir().mkpath(path);
        return path;
    }
    QString Runtime() const { return Root.File(QStringLiteral("run")) + QStringLiteral("/VexaPlanner/"); }
    QString IniFile() const { return Root.File(QStringLiteral("config/Vexa Pro/Vexa.ini")); }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Folder(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Folder(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Folder(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), Folder(QStringLiteral("state")));
        env.insert(QStringLiteral("TMPDIR"), Folder(QStringLiteral("tmp")));
        env.insert(QStringLiteral("VEXA_RUNTIME_DIR"), Folder(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vexa.handoff.info=true"));
        return env;
    }

    std::unique_ptr<QProcess> Start(const QStringList& arguments,
                                    const QString& binary = vexatest::BuiltFile(VEXA_PRO_BINARY)) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(Environment());
        p->start(binary, arguments);
        EXPECT_TRUE(p->waitForStarted(10000)) << p->errorString().toStdString();
        return p;
    }

    // A copy is up once it listens for hand-offs.
    bool WaitUntilListening(QProcess& p, int ms = 20000) {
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

    bool WaitForOutput(QProcess& p, const QByteArray& text, QByteArray& seen, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            p.waitForReadyRead(100);
            seen += p.readAllStandardError();
            if (seen.contains(text)) return true;
        }
        return false;
    }

    // SIGTERM ends a copy by its orderly exit path.
    static void TerminateCleanly(QProcess& p) {
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
    static QByteArray Contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void Stop(QProcess& p) {
        if (p.state() == QProcess::NotRunning) return;
        p.terminate();
        if (!p.waitForFinished(15000)) p.kill();
        p.waitForFinished(5000);
    }

    void WriteIni(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(AppStart, jumpListAloneEndsWithoutWindowOrSettingsFile) {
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
    ASSERT_TRUE(WaitUntilListening(*p)) << p->readAllStandardError().toStdString();
    TerminateCleanly(*p);
    EXPECT_TRUE(Contents(IniFile()).contains("[Files]"));
    EXPECT_EQ(QFileInfo(IniFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(QFileInfo::exists(tempFile)) << "a per-user start never empties the shared temporary folder";
}

TEST_F(AppStart, secondStartHandsItsCommandToTheRunningCopy) {
    auto first = Start({});
    ASSERT_TRUE(WaitUntilListening(*first));
    auto second = Start({QStringLiteral("/JumpList"), QStringLiteral("newnote")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    QByteArray seen;
    // "/JumpList newnote": 17 characters reach the running copy.
    EXPECT_TRUE(WaitForOutput(*first, "command hand-off: 17 characters", seen)) << seen.toStdString();
    Stop(*first);
}

TEST_F(AppStart, singleCopyEndsTheSecondStartAndRaisesTheFirst) {
    WriteIni(IniFile(), "[Files]\r\n[Options]\r\nSingleCopy=1\r\n");
    auto first = Start({});
    ASSERT_TRUE(WaitUntilListening(*first));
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
    WriteIni(program + QStringLiteral("/Vexa.ini"), "");
    WriteIni(program + QStringLiteral("/Temp/old.txt"), "old");
    WriteIni(program + QStringLiteral("/Temp/sub/deep.txt"), "old");

    auto first = Start({}, binary);
    ASSERT_TRUE(WaitUntilListening(*first)) << first->readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("/Temp/old.txt")));
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("/Temp/sub")));
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("/Database")).isDir());

    WriteIni(program + QStringLiteral("/Temp/in-use.txt"), "attachment being edited");
    auto second = Start({}, binary);
    ASSERT_TRUE(WaitUntilListening(*second));
    EXPECT_TRUE(QFileInfo::exists(program + QStringLiteral("/Temp/in-use.txt")));
    Stop(*second);
    Stop(*first);
    EXPECT_TRUE(Contents(program + QStringLiteral("/Vexa.ini")).contains("[Files]"));
    EXPECT_FALSE(QFileInfo::exists(IniFile())) << "a portable copy keeps its settings beside the program";
}

// SIGTERM while the database step runs (the client library has its own
// handlers then) is held until the step is over and then ends the program by
// its orderly path: the step completes and the settings are written.
TEST_F(AppStart, aDatabaseNamedOnTheCommandLineIsCreatedOpenedAndRemembered) {
    const QString file = Folder(QStringLiteral("db")) + QStringLiteral("/team.vexa");
    auto p = Start({file});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(*p, "Database: created " + file.toUtf8(), seen, 60000)) << seen.toStdString();
    TerminateCleanly(*p);
    seen += p->readAllStandardError();
    EXPECT_TRUE(seen.contains("Database: opened " + file.toUtf8())) << seen.toStdString();
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    EXPECT_TRUE(Contents(IniFile()).contains("OpenFile=" + file.toUtf8()));
}

} // namespace
