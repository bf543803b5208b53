// A database kept in Dropbox, moved by the transfer thread against the
// loopback Dropbox with real database files: the download only of a newer
// revision, the replacement that a cut, corrupt or killed download never
// half-writes, the copy kept before a download, the upload with its notice
// file and its overwrite question, cancels, an old token, and the change
// check that reports each new revision once and stops at once.
#include "admin/dropbox/AuthCodeDlg.h"
#include "admin/dropbox/DropboxThread.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/db/client/IBDatabase.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "testing/DropboxServer.h"
#include "testing/TestSupport.h"
#include "testing/WaitBounds.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QRandomGenerator>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using vexatest::DropboxServer;

const QString DbKey = QStringLiteral("dbkey");
const QString DbSecret = QStringLiteral("dbsecret");
const QString DbRefresh = QStringLiteral("refresh-db-1");

QByteArray DbRead(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void DbWrite(const QString& file, const QByteArray& data) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The Dropbox copy's form: one zlib stream.
QByteArray DbZlib(const QByteArray& data) {
    return qCompress(data).mid(4);
}

// Counts message 1325 posted to it.
class TDbWindow : public QObject {
public:
    int Changed = 0;
    bool event(QEvent* e) override {
        if (int(e->type()) == 1325) {
            ++Changed;
            return true;
        }
        return QObject::event(e);
    }
};

class DropboxDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Two real database files: the local copy and a changed one.
        Old = new vexatest::TempDatabase(3, QStringLiteral("old.vexa"));
        New = new vexatest::TempDatabase(3, QStringLiteral("new.vexa"));
        {
            auto db = New->Attach();
            vexatest::ExecuteImmediate(*db, QStringLiteral("create table KEPT_TEST (X integer)"));
        }
    }
    static void TearDownTestSuite() {
        delete Old;
        delete New;
    }
    void SetUp() override {
        Server.SetApp(DbKey, DbSecret, DbRefresh);
        Settings::CloudApps::DropboxAPIURL = Server.URL();
        Settings::CloudApps::DropboxContentURL = Server.URL();
        Settings::CloudApps::DropboxAppKey = DbKey;
        Settings::CloudApps::DropboxAppSecret = DbSecret;
        UIValues::Backup::FolderType.Set(1);
        UIValues::Backup::Folder.Set(Backups.Path() + u'/');
        Settings::Sync::FullLogs = false;
        SetLangTexts({{4361, QStringLiteral("T4361")}, {4364, QStringLiteral("T4364")},
                      {4365, QStringLiteral("T4365")}, {80, QStringLiteral("T80")}});
        Local = Folder.File(QStringLiteral("Home.vexa"));
        OldBytes = DbRead(Old->Path());
        NewBytes = DbRead(New->Path());
        ASSERT_NE(OldBytes, NewBytes);
        DbWrite(Local, OldBytes);
    }
    void TearDown() override {
        StopDropboxCheck();
        TDropboxThread::ReplaceStepHook = nullptr;
        TDropboxCheckThread::IntervalMs = 300000;
        SetAuthCodeRequestHandler(nullptr);
        ClearLangTexts();
        for (auto* s : {&Settings::CloudApps::DropboxAPIURL, &Settings::CloudApps::DropboxContentURL,
                        &Settings::CloudApps::DropboxAppKey, &Settings::CloudApps::DropboxAppSecret})
            s->Reset();
        UIValues::Backup::FolderType.Set(0);
        UIValues::Backup::Folder.Set(QString());
    }
    struct TResult {
        bool Failed;
        bool Cancelled;
        QString Token, Refresh, Revision;
    };
    TResult Run(TDropboxOperation Operation, const QString& Revision, const QString& Token = QString(),
                const QString& Refresh = DbRefresh) {
        TDropboxThread thread(Local, QStringLiteral("Home.vexa"), Token, Refresh, Revision, Operation);
        thread.start();
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return thread.Finished(); }, 60000));
        thread.wait();
        return {!thread.ErrorMessage().isEmpty(), thread.Cancelled(), thread.Token(), thread.TokenRefresh(),
                thread.Revision()};
    }
    QString RemoteRev() const { return Server.Entries().value(QStringLiteral("/home.vexa")).Rev; }
    QStringList Boxes() const {
        QStringList texts;
        for (const auto& c : Answers.Calls())
            texts << c.Text;
        return texts;
    }

    static vexatest::TempDatabase* Old;
    static vexatest::TempDatabase* New;
    QByteArray OldBytes, NewBytes;
    vexatest::TempFolder Folder;
    vexatest::TempFolder Backups;
    DropboxServer Server;
    TPromptAnswerer Answers;
    QString Local;
};

vexatest::TempDatabase* DropboxDatabaseTest::Old = nullptr;
vexatest::TempDatabase* DropboxDatabaseTest::New = nullptr;

TEST_F(DropboxDatabaseTest, aDownloadReplacesTheFileOnlyForAnotherRevision) {
    Server.AddFile(QStringLiteral("/Home.vexa"), DbZlib(NewBytes));
    const QString rev = RemoteRev();
    // The stored revision: nothing comes down.
    TResult r = Run(doDownload, rev);
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(r.Revision, rev);
    EXPECT_EQ(DbRead(Local), OldBytes);
    int downloads = 0;
    for (const auto& q : Server.Http().Requests())
        downloads += q.Path() == "/2/files/download";
    EXPECT_EQ(downloads, 0);
    // Another revision: replaced by the inflated copy, the revision returned,
    // the replaced file kept once in the backup folder.
    r = Run(doDownload, QStringLiteral("older"));
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(r.Revision, rev);
    EXPECT_EQ(DbRead(Local), NewBytes);
    EXPECT_EQ(r.Token, QString());
    EXPECT_EQ(r.Refresh, DbRefresh);
    const QString kept = Backups.File(QStringLiteral("Home-before-download.vexa"));
    EXPECT_EQ(DbRead(kept), OldBytes);
    // The next download replaces that copy; no other file is left behind.
    DbWrite(Local, QByteArray("local changes of a killed run"));
    EXPECT_FALSE(Run(doDownload, QStringLiteral("older")).Failed);
    EXPECT_EQ(DbRead(kept), QByteArray("local changes of a killed run"));
    EXPECT_EQ(QDir(Backups.Path()).entryList(QDir::Files), QStringList{QStringLiteral("Home-before-download.vexa")});
    EXPECT_EQ(QDir(Folder.Path()).entryList(QDir::Files), QStringList{QStringLiteral("Home.vexa")});
    EXPECT_TRUE(Boxes().isEmpty());
    // No copy in Dropbox: nothing changes.
    Server.RemoveFile(QStringLiteral("/home.vexa"));
    r = Run(doDownload, QStringLiteral("x"));
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(r.Revision, QStringLiteral("x"));
}

TEST_F(DropboxDatabaseTest, aBadDownloadEndsWithItsMessageAndLeavesTheFileByteForByte) {
    Server.AddFile(QStringLiteral("/Home.vexa"), DbZlib(NewBytes));
    const QByteArray good = DbZlib(NewBytes);
    QByteArray corrupt = good;
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5A);
    QByteArray badChecksum = good;
    badChecksum[badChecksum.size() - 1] = char(badChecksum[badChecksum.size() - 1] ^ 1);
    const std::pair<const char*, QByteArray> cases[] = {
        {"shorter than its size", good.left(good.size() - 10)},
        {"longer than its size", good + "xx"},
        {"corrupt stream", corrupt},
        {"bad checksum", badChecksum},
        {"not zlib", QByteArray(good.size(), 'z')},
    };
    for (const auto& [what, body] : cases) {
        Server.SetDownloadBody(QStringLiteral("/home.vexa"), body);
        const TResult r = Run(doDownload, QStringLiteral("older"));
        EXPECT_TRUE(r.Failed) << what;
        EXPECT_EQ(r.Revision, QStringLiteral("older")) << what;
        EXPECT_EQ(DbRead(Local), OldBytes) << what;
        EXPECT_EQ(QDir(Folder.Path()).entryList(QDir::Files), QStringList{QStringLiteral("Home.vexa")}) << what;
    }
    // A stream cut at its stated size: stored so, found short of its end.
    Server.AddFile(QStringLiteral("/Home.vexa"), good.left(good.size() / 2));
    Server.SetDownloadBody(QStringLiteral("/home.vexa"), good.left(good.size() / 2));
    EXPECT_TRUE(Run(doDownload, QStringLiteral("older")).Failed);
    EXPECT_EQ(DbRead(Local), OldBytes);
    const QStringList boxes = Boxes();
    EXPECT_EQ(boxes.size(), 6);
    EXPECT_EQ(boxes.count(QStringLiteral("T4364")), boxes.size());
}

TEST_F(DropboxDatabaseTest, aKillAtAnyStepOfTheReplacementLeavesTheOldOrTheNewFile) {
    const QByteArray stream = DbZlib(NewBytes);
    for (int kill = 1; kill <= 4; ++kill) {
        DbWrite(Local, OldBytes);
        QBuffer in;
        in.setData(stream);
        in.open(QIODevice::ReadOnly);
        struct TKilled {};
        try {
            InflateOverFile(in, Local, DropboxPreDownloadCopyName(Local), [kill](int step) {
                if (step == kill) throw TKilled();
            });
            ADD_FAILURE() << "not stopped at " << kill;
        } catch (const TKilled&) {
        }
        const QByteArray now = DbRead(Local);
        EXPECT_TRUE(now == OldBytes || now == NewBytes) << "killed after step " << kill;
        EXPECT_EQ(now == NewBytes, kill == 4) << kill;
    }
}

TEST_F(DropboxDatabaseTest, anUploadCompressesTheFileAndPutsTheNoticeIntoAnEmptyFolder) {
    TResult r = Run(doUpload, QString());
    EXPECT_FALSE(r.Failed);
    const auto entries = Server.Entries();
    ASSERT_TRUE(entries.contains(QStringLiteral("/home.vexa")));
    QBuffer check;
    check.setData(entries.value(QStringLiteral("/home.vexa")).Content);
    check.open(QIODevice::ReadOnly);
    const QString copy = Folder.File(QStringLiteral("copy.vexa"));
    InflateOverFile(check, copy, QString());
    EXPECT_EQ(DbRead(copy), OldBytes);
    EXPECT_EQ(r.Revision, RemoteRev());
    const QByteArray notice = entries.value(QStringLiteral("/importantaboutthisfolder.txt")).Content;
    EXPECT_EQ(notice.split('\n').size(), 4);
    EXPECT_TRUE(notice.startsWith("This folder is used by VexaPlanner software"));
    EXPECT_EQ(notice.count("\r\n"), 3);
    // A folder with files gets no second notice.
    const int uploads = Server.Http().RequestCount();
    Server.RemoveFile(QStringLiteral("/importantaboutthisfolder.txt"));
    EXPECT_FALSE(Run(doUpload, RemoteRev()).Failed);
    EXPECT_FALSE(Server.Exists(QStringLiteral("/importantaboutthisfolder.txt")));
    EXPECT_GT(Server.Http().RequestCount(), uploads);
}

// A large database goes up through a temporary file: the program never
// holds its compressed copy in memory.
TEST_F(DropboxDatabaseTest, aLargeUploadKeepsItsCompressedCopyOutOfMemory) {
    constexpr qint64 MiB = 1024 * 1024;
    {
        QFile file(Local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray block(MiB, Qt::Uninitialized);
        QRandomGenerator random(7);
        // Random bytes: the compressed copy is as large as the file.
        for (int i = 0; i < 64; ++i) {
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            ASSERT_EQ(file.write(block), block.size());
        }
    }
    Server.SetContentLimit(0);
    Server.Http().SetRecordedBodyLimit(1024);
    const qint64 before = vexatest::PeakResidentKiB(true);
    if (before < 0) GTEST_SKIP() << "the kernel keeps no resettable peak";
    const TResult r = Run(doUpload, QString());
    const qint64 peak = vexatest::PeakResidentKiB(false);
    EXPECT_FALSE(r.Failed);
    EXPECT_FALSE(r.Revision.isEmpty());
    // Holding the 64 MiB copy would raise the peak by that much at least;
    // the buffers of the loopback server in this process, which a busy
    // machine lets fill up, stay well below it.
    EXPECT_LT(peak - before, 48 * 1024) << "peak grew by " << (peak - before) << " KiB";
}

TEST_F(DropboxDatabaseTest, anotherComputersUploadIsOverwrittenOnlyWhenTheUserSaysSo) {
    Server.AddFile(QStringLiteral("/Home.vexa"), DbZlib(NewBytes));
    const QString theirs = RemoteRev();
    // Cancel: nothing goes up, the result is no failure, the revision stays.
    Answers.AnswerButton(IDCANCEL);
    TResult r = Run(doUpload, QStringLiteral("mine"));
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(r.Revision, QStringLiteral("mine"));
    EXPECT_EQ(RemoteRev(), theirs);
    ASSERT_EQ(Answers.Calls().size(), 1);
    EXPECT_EQ(Answers.Calls()[0].Text, QStringLiteral("T4361"));
    EXPECT_EQ(Answers.Calls()[0].Flags, MB_OKCANCEL | MB_ICONQUESTION);
    // OK: overwritten.
    Answers.AnswerButton(IDOK);
    r = Run(doUpload, QStringLiteral("mine"));
    EXPECT_FALSE(r.Failed);
    EXPECT_NE(RemoteRev(), theirs);
    EXPECT_EQ(r.Revision, RemoteRev());
    // The same revision: no question.
    EXPECT_FALSE(Run(doUpload, r.Revision).Failed);
    EXPECT_EQ(Answers.Calls().size(), 2);
}

TEST_F(DropboxDatabaseTest, aCancelEndsWithoutAMessageAndAFailureWithOne) {
    // The user cancels while the code is asked for: the code still comes,
    // the work ends at its next look at the status record.
    TDropboxThread thread(Local, QStringLiteral("Home.vexa"), QString(), QString(), QString(), doUpload);
    Server.AddAuthCode(QStringLiteral("c1"), DbRefresh);
    SetAuthCodeRequestHandler([&](const QString&, QString& Code) {
        thread.Status()->Cancel = true;
        Code = QStringLiteral("c1");
        return true;
    });
    thread.start();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return thread.Finished(); }, 30000));
    thread.wait();
    EXPECT_TRUE(thread.Cancelled());
    EXPECT_TRUE(thread.ErrorMessage().isEmpty());
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_FALSE(Server.Exists(QStringLiteral("/home.vexa")));
    EXPECT_EQ(thread.TokenRefresh(), DbRefresh) << "the new authorisation is kept";
    // A refused upload: its message in an error box.
    Server.FailNext("/2/files/upload_session/start", 500, "down", 1);
    const TResult r = Run(doUpload, QString());
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("T4365")});
    EXPECT_EQ(Answers.Calls()[0].Caption, QStringLiteral("T80"));
}

TEST_F(DropboxDatabaseTest, anOldTokenAsksForANewAuthorisationAndComesBackEmpty) {
    Server.AddAuthCode(QStringLiteral("fresh-code"), QStringLiteral("refresh-fresh"));
    QStringList asked;
    SetAuthCodeRequestHandler([&](const QString& URL, QString& Code) {
        asked << URL;
        Code = QStringLiteral("fresh-code");
        return true;
    });
    const TResult r = Run(doUpload, QString(), QStringLiteral("old-scheme-token"), DbRefresh);
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(r.Token, QString());
    EXPECT_EQ(r.Refresh, QStringLiteral("refresh-fresh"));
    EXPECT_TRUE(Server.Exists(QStringLiteral("/home.vexa")));
    // A cancelled authorisation is a failure.
    SetAuthCodeRequestHandler([](const QString&, QString&) { return false; });
    EXPECT_TRUE(Run(doUpload, QString(), QStringLiteral("old-scheme-token"), DbRefresh).Failed);
}

TEST_F(DropboxDatabaseTest, theCheckPostsOncePerNewRevisionAndStopsAtOnce) {
    TDropboxCheckThread::IntervalMs = 40;
    Server.AddFile(QStringLiteral("/Home.vexa"), "v1");
    TDbWindow window;
    StartDropboxCheck(QStringLiteral("Home.vexa"), QString(), DbRefresh, RemoteRev(), &window);
    EXPECT_TRUE(DropboxCheckRunning());
    vexatest::ProcessFor(300);
    EXPECT_EQ(window.Changed, 0);
    Server.AddFile(QStringLiteral("/Home.vexa"), "v2");
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return window.Changed == 1; }));
    vexatest::ProcessFor(300);
    EXPECT_EQ(window.Changed, 1) << "once per revision";
    Server.AddFile(QStringLiteral("/Home.vexa"), "v3");
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return window.Changed == 2; }));
    // A new check replaces the running one: never two.
    TDbWindow other;
    StartDropboxCheck(QStringLiteral("Home.vexa"), QString(), DbRefresh, QStringLiteral("stale"), &other);
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return other.Changed == 1; }));
    QElapsedTimer stop;
    stop.start();
    StopDropboxCheck();
    EXPECT_LT(stop.elapsed(), vexatest::HangBoundMs);
    EXPECT_FALSE(DropboxCheckRunning());
    const int requests = Server.Http().RequestCount();
    Server.AddFile(QStringLiteral("/Home.vexa"), "v4");
    vexatest::ProcessFor(300);
    EXPECT_EQ(Server.Http().RequestCount(), requests) << "no check after the stop";
    EXPECT_EQ(window.Changed, 2);
    EXPECT_EQ(other.Changed, 1);
    // With the five-minute pause the stop ends the wait at once.
    TDropboxCheckThread::IntervalMs = 300000;
    StartDropboxCheck(QStringLiteral("Home.vexa"), QString(), DbRefresh, QString(), &window);
    stop.restart();
    StopDropboxCheck();
    EXPECT_LT(stop.elapsed(), vexatest::HangBoundMs);
}

} // namespace
