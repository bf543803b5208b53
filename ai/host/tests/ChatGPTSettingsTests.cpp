/*
 * Checks how ChatGPT's settings file is edited on disk, with real files in a temporary home
 * folder. The runs put the server block in, take it out or change the password, and get the time
 * passed in so that backup names are known beforehand. Each result is compared with the bytes of
 * the file and often with the listing of the folder, where a forgotten backup or temporary would
 * show. The last test fills in such results by hand and checks the texts made from them.
 */
#include "ai/host/ChatGPTSettings.h"
#include "ai/host/ChatGPTToml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "testing/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SetS(const QString& Q) {
    return Q.toStdString();
}

// A file that cannot be opened gives a marker, so that it is told apart from an empty one: taking
// out the only entry must leave an empty file.
QByteArray ReadBytes(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}
void WriteBytes(const QString& Path, const QByteArray& B) {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(B);
}
int ModeOf(const QString& Path) {
    struct stat St;
    return ::stat(QFile::encodeName(Path).constData(), &St) == 0 ? int(St.st_mode & 0777) : -1;
}
QStringList FilesIn(const QString& Folder) {
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString Block() {
    // A named variable, since the block builder takes the password by reference and empties it.
    QString Password = QStringLiteral("pw");
    return ChatGPTServerBlock(QStringLiteral("/opt/vexa/vexa-mcp"), QStringLiteral("AI"), Password);
}

// Backup names carry the time to the minute, so this one gives config.backup_20250314_0930.toml;
// the 12 seconds leave room for a second run within the same minute.
const QDateTime KAt(QDate(2025, 3, 14), QTime(9, 30, 12));

// An entry that counts as the program's own because its command ends in vexa-mcp, with an old
// password for PutChatGPTPassword to replace.
const QByteArray KOurs =
    "[mcp_servers.Vexa]\ncommand = '/opt/vexa/vexa-mcp'\n[mcp_servers.Vexa.env]\nVEXA_AI_PASSWORD = 'old'\n";

class ChatGPTSettingsTest : public ::testing::Test {
protected:
    vexatest::TempFolder Home;
    QString Codex() const { return Home.Path() + QStringLiteral("/.codex"); }
    QString Path() const { return ChatGPTSettingsPath(Home.Path()); }
};

} // namespace

TEST_F(ChatGPTSettingsTest, pathsUnderHomeAndBesideTheProgram) {
    EXPECT_EQ(SetS(ChatGPTSettingsPath(QStringLiteral("/home/u"))), "/home/u/.codex/config.toml");
    EXPECT_EQ(SetS(ChatGPTSettingsPath(QStringLiteral("/home/u/"))), "/home/u/.codex/config.toml");
    EXPECT_EQ(SetS(ConnectorExePath(QStringLiteral("/opt/vexa"))), "/opt/vexa/vexa-mcp");
    EXPECT_EQ(SetS(ConnectorPackagePath(QString())), "");
    EXPECT_EQ(SetS(ConnectorPackagePath(Home.Path())), "");
    WriteBytes(Home.Path() + QStringLiteral("/vexa-mcp.mcpb"), "zip");
    EXPECT_EQ(SetS(ConnectorPackagePath(Home.Path())), SetS(Home.Path() + QStringLiteral("/vexa-mcp.mcpb")));
    EXPECT_EQ(SetS(ExplorerSelectArgument(QStringLiteral("/a b/c.toml"))), "file:///a%20b/c.toml");
}

TEST_F(ChatGPTSettingsTest, noHomeRefusesEveryModeAndOffersTheConfiguration) {
    // The loop's Home hides the fixture's. An empty and a relative home are refused alike,
    // whatever the mode, and the notice then offers the configuration and has no path to show.
    for (const QString& Home : {QString(), QStringLiteral("relative/home")}) {
        const QString P = ChatGPTSettingsPath(Home);
        for (int Mode = 0; Mode < 4; ++Mode) {
            const TAIChatGPTRun R = UpdateChatGPTSettings(P, Mode, QStringLiteral("x"), KAt);
            EXPECT_EQ(R.Outcome, TAIChatGPTOutcome::acoFailed) << Mode;
            EXPECT_EQ(R.Cause, TAIChatGPTCause::accNoProfile) << Mode;
            const TAIChatGPTFailure F = ChatGPTFailureNotice(R, P);
            EXPECT_TRUE(F.Failed);
            EXPECT_TRUE(F.ShowConfig);
            EXPECT_TRUE(F.Path.isEmpty());
        }
    }
}

TEST_F(ChatGPTSettingsTest, noFileIsCreatedInModeZeroOnly) {
    // These modes change an entry that is already there, so without a file they report acoNoFile
    // and do not even create the folder.
    for (int Mode = 1; Mode < 4; ++Mode)
        EXPECT_EQ(UpdateChatGPTSettings(Path(), Mode, QStringLiteral("x"), KAt).Outcome,
                  TAIChatGPTOutcome::acoNoFile);
    EXPECT_FALSE(QFileInfo::exists(Codex()));
    const TAIChatGPTRun R = PutChatGPTServerBlock(Path(), Block(), KAt);
    EXPECT_EQ(R.Outcome, TAIChatGPTOutcome::acoCreated);
    EXPECT_TRUE(R.Backup.isEmpty());
    EXPECT_EQ(FilesIn(Codex()), QStringList{QStringLiteral("config.toml")});
    // The file holds a password, so folder and file are open to their owner alone.
    EXPECT_EQ(ModeOf(Codex()), 0700);
    EXPECT_EQ(ModeOf(Path()), 0600);
    const QByteArray B = ReadBytes(Path());
    // A new file starts from an empty text, for which the editor uses CR LF.
    EXPECT_TRUE(B.startsWith("[mcp_servers.Vexa]\r\n"));
    EXPECT_TRUE(B.endsWith("VEXA_ACTIVATE = \"false\"\r\n"));
    EXPECT_EQ(SetS(ChatGPTLogLine(QStringLiteral("AI start"), 0, Path(), R)),
              SetS(QStringLiteral("AI start: putting the server Vexa into the ChatGPT settings file ") +
                   Path() + QStringLiteral(": the file was created")));
}

TEST_F(ChatGPTSettingsTest, byteOrderMarkKeptAndSameMinuteBackupReused) {
    QDir().mkpath(Codex());
    // Three bytes of byte order mark, then a text in LF style. The mark must stay first, and the
    // block is added in LF style after a blank line.
    const QByteArray Original = "\xEF\xBB\xBFmodel = 'o3'\n";
    WriteBytes(Path(), Original);
    const TAIChatGPTRun R1 = PutChatGPTServerBlock(Path(), Block(), KAt);
    ASSERT_EQ(R1.Outcome, TAIChatGPTOutcome::acoUpdated) << SetS(R1.Reason);
    EXPECT_EQ(SetS(R1.Backup), "config.backup_20250314_0930.toml");
    EXPECT_TRUE(ReadBytes(Path()).startsWith("\xEF\xBB\xBFmodel = 'o3'\n\n[mcp_servers.Vexa]\n"));
    const QString BackupPath = Codex() + QLatin1Char('/') + R1.Backup;
    // The copy holds the bytes from before the edit, mark included, and gets mode 0600 because it
    // may hold a password too.
    EXPECT_EQ(ReadBytes(BackupPath), Original);
    EXPECT_EQ(ModeOf(BackupPath), 0600);
    EXPECT_EQ(ModeOf(Path()), 0600);

    // 20 seconds later it is 09:30:32, the same minute and so the same backup name. The copy
    // already there is kept, so it still shows the file before the first run, not the state
    // between the two.
    const TAIChatGPTRun R2 = PutChatGPTPassword(Path(), QStringLiteral("new"), KAt.addSecs(20));
    ASSERT_EQ(R2.Outcome, TAIChatGPTOutcome::acoUpdated);
    EXPECT_EQ(R2.Backup, R1.Backup);
    EXPECT_EQ(ReadBytes(BackupPath), Original);
    EXPECT_TRUE(ReadBytes(Path()).contains("VEXA_AI_PASSWORD = 'new'"));
    EXPECT_EQ(FilesIn(Codex()).size(), 2);

    // Without a mark none is added.
    WriteBytes(Path(), "a = 1\n");
    ASSERT_EQ(PutChatGPTServerBlock(Path(), Block(), KAt).Outcome, TAIChatGPTOutcome::acoUpdated);
    EXPECT_TRUE(ReadBytes(Path()).startsWith("a = 1\n"));
}

TEST_F(ChatGPTSettingsTest, olderBackupsOfThisFileArePrunedOthersKept) {
    QDir().mkpath(Codex());
    WriteBytes(Path(), KOurs);
    // Names with the base config, a date of eight digits and a time of four are pruned, in upper
    // case too and even when one minute old. Another base name and the four-digit 2024 do not fit
    // the pattern and stay.
    for (const char* Old : {"config.backup_20240101_0000.toml", "CONFIG.BACKUP_20240102_0000.TOML",
                            "config.backup_20250314_0929.toml", "other.backup_20240101_0000.toml",
                            "config.backup_2024_0000.toml"})
        WriteBytes(Codex() + QLatin1Char('/') + QLatin1String(Old), "old");
    QDir().mkpath(Codex() + QStringLiteral("/config.backup_20240103_0000.toml"));
    const TAIChatGPTRun R = TakeChatGPTServerOut(Path(), KAt);
    ASSERT_EQ(R.Outcome, TAIChatGPTOutcome::acoUpdated);
    EXPECT_EQ(FilesIn(Codex()),
              QStringList({"config.backup_2024_0000.toml", "config.backup_20250314_0930.toml", "config.toml",
                           "other.backup_20240101_0000.toml"}));
    EXPECT_TRUE(QFileInfo(Codex() + QStringLiteral("/config.backup_20240103_0000.toml")).isDir());
    // The entry was all the file held: the file is left empty, not deleted.
    EXPECT_EQ(ReadBytes(Path()), QByteArray());
}

TEST_F(ChatGPTSettingsTest, refusedTextsLeaveTheFileUntouched) {
    QDir().mkpath(Codex());
    const struct {
        // The first two texts are UTF-16 and hold zero bytes, so their lengths 6 and 8 are given;
        // otherwise the array would end at the first zero. The literals are split because \xFE
        // would swallow a following a, and \0 a following 1. The bytes ED A0 80 encode a
        // surrogate, which UTF-8 forbids.
        QByteArray Bytes;
        int Mode;
        TAIChatGPTOutcome Outcome;
        TAIChatGPTCause Cause;
    } Cases[] = {
        {QByteArray("\xFF\xFE"
                    "a\0=\0",
                    6),
         0, TAIChatGPTOutcome::acoRefused, TAIChatGPTCause::accNotUtf8},
        {QByteArray("a\0=\0 \0"
                    "1\0",
                    8),
         0, TAIChatGPTOutcome::acoRefused, TAIChatGPTCause::accNotUtf8},
        {"a = '\xED\xA0\x80'\n", 0, TAIChatGPTOutcome::acoRefused, TAIChatGPTCause::accNotUtf8},
        {"a = 'x\n", 0, TAIChatGPTOutcome::acoRefused, TAIChatGPTCause::accNotToml},
        {"a = 1\rb = 2\n", 1, TAIChatGPTOutcome::acoRefused, TAIChatGPTCause::accNotToml},
        {"mcp_servers.Vexa.command = 'x'\n", 2, TAIChatGPTOutcome::acoRefused, TAIChatGPTCause::accNotTables},
        {"[mcp_servers.Vexa]\ncommand = 'other'\n", 0, TAIChatGPTOutcome::acoRefused,
         TAIChatGPTCause::accNotOurs},
        {"[mcp_servers.Vexa]\ncommand = 'other'\n", 1, TAIChatGPTOutcome::acoNotOurs,
         TAIChatGPTCause::accNone},
        {"[mcp_servers.Vexa]\ncommand = '/x/vexa-mcp'\n", 3, TAIChatGPTOutcome::acoNone,
         TAIChatGPTCause::accNone},
        {"", 1, TAIChatGPTOutcome::acoNone, TAIChatGPTCause::accNone},
    };
    for (const auto& C : Cases) {
        WriteBytes(Path(), C.Bytes);
        // Mode 0 gets the whole block, the others a connector path; in mode 3 that path equals the
        // command in the file, which gives acoNone.
        const TAIChatGPTRun R =
            UpdateChatGPTSettings(Path(), C.Mode, C.Mode == 0 ? Block() : QStringLiteral("/x/vexa-mcp"), KAt);
        EXPECT_EQ(R.Outcome, C.Outcome) << C.Bytes.toStdString();
        EXPECT_EQ(R.Cause, C.Cause) << C.Bytes.toStdString();
        EXPECT_FALSE(R.Edited);
        EXPECT_EQ(ReadBytes(Path()), C.Bytes);
        EXPECT_EQ(FilesIn(Codex()), QStringList{QStringLiteral("config.toml")});
    }
}

TEST_F(ChatGPTSettingsTest, symbolicLinkTargetIsEditedAndTheLinkStays) {
    QDir().mkpath(Codex());
    const QString Dots = Home.Path() + QStringLiteral("/dotfiles");
    QDir().mkpath(Dots);
    const QString Target = Dots + QStringLiteral("/codex.toml");
    WriteBytes(Target, "a = 1\n");
    // The settings path is a link into another folder. Writing goes to the resolved target,
    // because a file renamed over the link would replace it; the backup takes the target's name
    // and folder.
    ASSERT_EQ(::symlink(QFile::encodeName(Target).constData(), QFile::encodeName(Path()).constData()), 0);
    const TAIChatGPTRun R = PutChatGPTServerBlock(Path(), Block(), KAt);
    ASSERT_EQ(R.Outcome, TAIChatGPTOutcome::acoUpdated) << SetS(R.Reason);
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    EXPECT_TRUE(ReadBytes(Target).contains("[mcp_servers.Vexa]"));
    EXPECT_EQ(SetS(R.Backup), "codex.backup_20250314_0930.toml");
    EXPECT_EQ(FilesIn(Dots), QStringList({"codex.backup_20250314_0930.toml", "codex.toml"}));
}

TEST_F(ChatGPTSettingsTest, failedWriteLeavesNoBackupOfTheRunAndNoTemporary) {
    QDir().mkpath(Codex());
    WriteBytes(Path(), KOurs);
    // A stale temporary of an earlier run is replaced, not an obstacle.
    WriteBytes(Path() + QStringLiteral(".vexa.tmp"), "stale");
    const TAIChatGPTRun Ok = PutChatGPTPassword(Path(), QStringLiteral("n1"), KAt);
    ASSERT_EQ(Ok.Outcome, TAIChatGPTOutcome::acoUpdated) << SetS(Ok.Reason);
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".vexa.tmp")));
    ::unlink(QFile::encodeName(Codex() + QLatin1Char('/') + Ok.Backup).constData());

    const QByteArray Before = ReadBytes(Path());
    // The backup can be made but the temporary cannot replace the file: the
    // run's backup goes again.
    const QString Tmp = Path() + QStringLiteral(".vexa.tmp");
    // A folder with content at the temporary's path can be neither overwritten nor removed as a
    // file, so the run fails after its backup is made. Two hours on, at 11:30, that backup would
    // have a name of its own and show in the listing.
    QDir().mkpath(Tmp + QStringLiteral("/blocker"));
    const TAIChatGPTRun R2 = PutChatGPTPassword(Path(), QStringLiteral("n3"), KAt.addSecs(7200));
    EXPECT_EQ(R2.Outcome, TAIChatGPTOutcome::acoFailed);
    EXPECT_EQ(R2.Cause, TAIChatGPTCause::accSystem);
    // Edited tells that the new text was ready when the failure came; without it
    // ChatGPTStartFailureText gives an empty text, as the last test shows.
    EXPECT_TRUE(R2.Edited);
    EXPECT_EQ(ReadBytes(Path()), Before);
    EXPECT_EQ(FilesIn(Codex()), QStringList{QStringLiteral("config.toml")});
    QDir(Tmp).removeRecursively();

    // A read-only folder (not for root, who writes anyway): the backup
    // cannot be made, the file stays.
    if (::geteuid() == 0) return;
    // Mode 0500 lets the file be read but nothing be created in the folder. It is set back before
    // the checks, so that the temporary folder can be removed.
    ASSERT_EQ(::chmod(QFile::encodeName(Codex()).constData(), 0500), 0);
    const TAIChatGPTRun R = PutChatGPTPassword(Path(), QStringLiteral("n2"), KAt.addSecs(3600));
    ::chmod(QFile::encodeName(Codex()).constData(), 0700);
    EXPECT_EQ(R.Outcome, TAIChatGPTOutcome::acoFailed);
    EXPECT_EQ(R.Cause, TAIChatGPTCause::accSystem);
    EXPECT_EQ(R.Code, uint32_t(EACCES));
    EXPECT_TRUE(R.Edited);
    EXPECT_FALSE(R.Reason.isEmpty());
    EXPECT_FALSE(R.Reason.endsWith(QLatin1Char('.')));
    EXPECT_EQ(ReadBytes(Path()), Before);
    EXPECT_EQ(FilesIn(Codex()), QStringList{QStringLiteral("config.toml")});
    EXPECT_FALSE(ChatGPTStartFailureText(R, Path()).isEmpty());
}

TEST_F(ChatGPTSettingsTest, aFolderInPlaceOfTheFileIsASystemFailure) {
    QDir().mkpath(Path());
    const TAIChatGPTRun R = PutChatGPTServerBlock(Path(), Block(), KAt);
    EXPECT_EQ(R.Outcome, TAIChatGPTOutcome::acoFailed);
    EXPECT_EQ(R.Code, uint32_t(EISDIR));
    EXPECT_TRUE(QFileInfo(Path()).isDir());
}

TEST(ChatGPTTextsTest, logLinesNoticesAndStartFailureBreaking) {
    TAIChatGPTRun Up;
    Up.Outcome = TAIChatGPTOutcome::acoUpdated;
    Up.Backup = QStringLiteral("config.backup_20250314_0930.toml");
    EXPECT_EQ(
        SetS(ChatGPTLogLine(QStringLiteral("AI start"), 3, QStringLiteral("/h/.codex/config.toml"), Up)),
        "AI start: putting the command vexa-mcp.exe into the ChatGPT settings file /h/.codex/config.toml: "
        "done; the backup copy is config.backup_20250314_0930.toml");
    TAIChatGPTRun Ref;
    Ref.Outcome = TAIChatGPTOutcome::acoRefused;
    Ref.Cause = TAIChatGPTCause::accNotOurs;
    EXPECT_TRUE(ChatGPTLogLine(QStringLiteral("c"), 0, QStringLiteral("p"), Ref)
                    .endsWith(QLatin1String("left as it is: it already has another server named \"Vexa\"")));
    TAIChatGPTRun Fail;
    Fail.Outcome = TAIChatGPTOutcome::acoFailed;
    Fail.Cause = TAIChatGPTCause::accSystem;
    Fail.Code = 99999;
    EXPECT_TRUE(ChatGPTLogLine(QStringLiteral("c"), 1, QStringLiteral("p"), Fail)
                    .endsWith(QLatin1String("failed: system error 99999")));
    EXPECT_FALSE(ChatGPTFailureNotice(Up, QStringLiteral("p")).Failed);
    EXPECT_TRUE(ChatGPTStartFailureText(Fail, QStringLiteral("p")).isEmpty()); // not edited

    // With a width of 40 a path is broken after a slash. The part up to .codex/ has 37 characters
    // and config.toml would make 48; in the last path the first line has exactly 40, which still
    // fits. A name longer than the width stands whole on its own line.
    const struct {
        const char* Path;
        const char* Lines;
    } Cases[] = {
        {"/home/u/.codex/config.toml", "/home/u/.codex/config.toml"},
        {"/home/a-rather-long-user-name/.codex/config.toml",
         "/home/a-rather-long-user-name/.codex/\nconfig.toml"},
        {"/x/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/y",
         "/x/\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/\ny"},
        {"/1234567890123456789/123456789012345678/z", "/1234567890123456789/123456789012345678/\nz"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(SetS(BreakPathLines(QString::fromUtf8(C.Path), 40)), C.Lines) << C.Path;
    // The same failure now yields a text; the path, broken as above, takes the second and third of
    // its five lines.
    Fail.Edited = true;
    const QStringList Lines =
        ChatGPTStartFailureText(Fail, QStringLiteral("/home/a-rather-long-user-name/.codex/config.toml"))
            .split('\n');
    ASSERT_EQ(Lines.size(), 5);
    EXPECT_EQ(SetS(Lines[1]), "/home/a-rather-long-user-name/.codex/");
    EXPECT_EQ(SetS(Lines[2]), "config.toml");
    EXPECT_EQ(SetS(Lines[3]), "");
}
