// The Dropbox client against the loopback Dropbox: the token refresh and the
// one retry after 401, listings in pages, folders, the single upload and its
// size limit, deletion, route and status errors, names that need escaping,
// and a data log free of tokens, secrets and file content.
#include "admin/dropbox/Dropbox.h"
#include "admin/dropbox/DropboxBackupClient.h"
#include "core/settings/SettingsOther.h"
#include "core/web/HTTPClient.h"
#include "testing/DropboxServer.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using vexatest::DropboxServer;

const QString DbxTestKey = QStringLiteral("appkey123");
const QString DbxTestSecret = QStringLiteral("appsecret-Qz7");
const QString DbxTestRefresh = QStringLiteral("refresh-Xk41-Lp");

// A stream that reports its size and makes its bytes as they are read,
// so a large upload needs no buffer of the test's own.
class TSizedStream : public QIODevice {
public:
    explicit TSizedStream(qint64 Size) : FSize(Size) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return FSize; }
    bool isSequential() const override { return false; }
    qint64 BytesRead() const { return FRead; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = qMin(maxSize, FSize - pos());
        if (n <= 0) return n == 0 ? 0 : -1;
        memset(data, 'v', size_t(n));
        FRead += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FSize;
    qint64 FRead = 0;
};

class DropboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.SetApp(DbxTestKey, DbxTestSecret, DbxTestRefresh);
        Client.SetClientID(DbxTestKey);
        Client.SetClientSecret(DbxTestSecret);
        Client.SetRefreshToken(DbxTestRefresh);
        Client.SetAPIURL(Server.URL());
        Client.SetContentURL(Server.URL() + u'/');
        Client.OnLog = [this](const QString& line) { LogLines << line; };
    }
    int Requests(const QByteArray& path) const {
        int n = 0;
        for (const auto& r : Server.Http().Requests())
            if (r.Path() == path) ++n;
        return n;
    }
    QStringList Names(const QString& folder) {
        QStringList names;
        TDFileInfo* info = nullptr;
        if (Client.FindFirst(info, folder) != 0) return names;
        do
            names << info->Name() + (info->IsDir() ? QStringLiteral("/") : QString());
        while (Client.FindNext(info) == 0);
        return names;
    }
    // The message of the exception the call raises, empty when none.
    template <class F> static QString Raised(F&& call) {
        try {
            call();
        } catch (const EVexaError& e) {
            return e.Message();
        }
        return QString();
    }

    DropboxServer Server;
    TDropbox Client;
    QStringList LogLines;
};

TEST_F(DropboxTest, theFirstCallRefreshesTheTokenAndAn401IsRepeatedOnceWithANewOne) {
    Server.AddFile(QStringLiteral("/a.txt"), "a");
    EXPECT_EQ(Names(QString()), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(Server.TokenRequests(), 1);
    const auto token = Server.Http().Requests().front();
    EXPECT_EQ(token.Path(), QByteArray("/oauth2/token"));
    EXPECT_TRUE(token.Body.contains("grant_type=refresh_token"));
    EXPECT_EQ(Server.Http().Requests().back().Header("Authorization"), QByteArray("Bearer sl.access-1"));

    // The token expired: one 401, a refresh, the same request again.
    Server.ExpireTokens();
    EXPECT_EQ(Names(QStringLiteral("/")), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(Server.TokenRequests(), 2);
    EXPECT_EQ(Client.AccessToken(), QStringLiteral("sl.access-2"));

    // A second 401 in the same call passes on.
    Server.FailNext("/2/files/list_folder", 401, "{}", 2);
    TDFileInfo* info = nullptr;
    try {
        Client.FindFirst(info, QString());
        ADD_FAILURE() << "no error";
    } catch (const EDropboxProtocolError& e) {
        EXPECT_EQ(e.Status(), 401);
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 401 Unauthorized"));
    }
    EXPECT_EQ(Server.TokenRequests(), 3);
}

TEST_F(DropboxTest, aRefusedRefreshIsNotRepeatedAndNoRegistrationSendsNothing) {
    Client.SetRefreshToken(QStringLiteral("revoked"));
    EXPECT_EQ(Raised([&] { Names(QString()); }), QStringLiteral("HTTP/1.1 400 Bad Request"));
    EXPECT_EQ(Server.TokenRequests(), 1);
    EXPECT_EQ(Server.Http().RequestCount(), 1);

    TDropbox unregistered;
    unregistered.SetAPIURL(Server.URL());
    unregistered.SetRefreshToken(DbxTestRefresh);
    TDFileInfo* info = nullptr;
    EXPECT_EQ(Raised([&] { unregistered.FindFirst(info, QString()); }),
              QStringLiteral("No Dropbox app registration"));
    unregistered.SetClientID(DbxTestKey);
    unregistered.SetRefreshToken(QString());
    EXPECT_EQ(Raised([&] { unregistered.FindFirst(info, QString()); }), QStringLiteral("Code error"));
    EXPECT_EQ(Server.Http().RequestCount(), 1);
}

TEST_F(DropboxTest, aListingOfSeveralPagesIsOneSortedListingFoldersFirst) {
    Server.SetPageSize(2);
    for (const char* name : {"file10", "File9", "b", "Zeta"})
        Server.AddFile(QStringLiteral("/Backups/") + QLatin1String(name), "x");
    Server.AddFolder(QStringLiteral("/Backups/sub"));
    Server.AddFolder(QStringLiteral("/Backups/Alpha"));
    Server.AddFile(QStringLiteral("/Backups/sub/inner"), "x");
    const QStringList expected = {QStringLiteral("Alpha/"), QStringLiteral("sub/"),   QStringLiteral("b"),
                                  QStringLiteral("File9"),  QStringLiteral("file10"), QStringLiteral("Zeta")};
    EXPECT_EQ(Names(QStringLiteral("/Backups")), expected);
    EXPECT_EQ(Requests("/2/files/list_folder"), 1);
    EXPECT_EQ(Requests("/2/files/list_folder/continue"), 2);
    // Without the leading "/", with a closing one, in another case.
    EXPECT_EQ(Names(QStringLiteral("backups")), expected);
    EXPECT_EQ(Names(QStringLiteral("/BACKUPS/")), expected);
    // The root, by "/" and by the empty path.
    EXPECT_EQ(Names(QStringLiteral("/")), QStringList{QStringLiteral("Backups/")});
    EXPECT_EQ(Names(QString()), QStringList{QStringLiteral("Backups/")});

    // The last entry stays after the end.
    TDFileInfo* info = nullptr;
    ASSERT_EQ(Client.FindFirst(info, QStringLiteral("/Backups/sub")), 0);
    EXPECT_EQ(Client.FindNext(info), -1);
    EXPECT_EQ(info->Path(), QStringLiteral("/backups/sub/inner"));
    Client.FindClose(info);
    EXPECT_EQ(info, nullptr);
    // An empty folder.
    Server.AddFolder(QStringLiteral("/Empty"));
    EXPECT_EQ(Client.FindFirst(info, QStringLiteral("/Empty")), -1);
    EXPECT_EQ(info, nullptr);
}

TEST_F(DropboxTest, findFileMatchesThePathInAnyCase) {
    Server.AddFile(QStringLiteral("/Backups/Main.backup_20250101_0900.vexa"), "x");
    Server.AddFile(QStringLiteral("/other.txt"), "x");
    TDFileInfo* found = Client.FindFile(QStringLiteral("/backups/MAIN.backup_20250101_0900.vexa"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), QStringLiteral("Main.backup_20250101_0900.vexa"));
    EXPECT_EQ(found->Size(), 1u);
    EXPECT_FALSE(found->IsDir());
    EXPECT_NE(Client.FindFile(QStringLiteral("/Backups")), nullptr);
    EXPECT_EQ(Client.FindFile(QStringLiteral("/missing")), nullptr);
    EXPECT_EQ(Raised([&] { Client.FindFile(QStringLiteral("/nofolder/x")); }),
              QStringLiteral("path/not_found/.."));
}

TEST_F(DropboxTest, createFolderAnswersAFolderAndAnExistingOneRaisesItsSummary) {
    TDFileInfo* folder = Client.CreateFolder(QStringLiteral("/Backups"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->IsDir()); // although the answer has no ".tag"
    EXPECT_EQ(folder->Path(), QStringLiteral("/backups"));
    EXPECT_TRUE(Server.Exists(QStringLiteral("/Backups")));
    const auto request = Server.Http().Requests().back();
    EXPECT_EQ(request.Header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(Raised([&] { Client.CreateFolder(QStringLiteral("/backups")); }),
              QStringLiteral("path/conflict/folder/.."));
}

TEST_F(DropboxTest, uploadSendsTheWholeStreamAndRefusesOneHundredFiftyMebibytes) {
    QBuffer small;
    small.setData("backup bytes");
    small.open(QIODevice::ReadOnly);
    small.seek(5); // sent from its start all the same
    TDFileInfo* entry = Client.Upload(small, QStringLiteral("/Backups/db.backup_1.vexa"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Size(), 12u);
    EXPECT_EQ(Server.Entries().value(QStringLiteral("/backups/db.backup_1.vexa")).Content,
              QByteArray("backup bytes"));
    const auto upload = Server.Http().Requests().back();
    EXPECT_EQ(upload.Header("Content-Type"), QByteArray("application/octet-stream"));
    const QJsonObject arg = QJsonDocument::fromJson(upload.Header("Dropbox-API-Arg")).object();
    EXPECT_EQ(arg.value(QStringLiteral("mode")).toString(), QStringLiteral("overwrite"));
    EXPECT_FALSE(arg.value(QStringLiteral("autorename")).toBool(true));
    EXPECT_FALSE(arg.value(QStringLiteral("mute")).toBool(true));

    // The limit: refused before a byte is read or sent.
    const int before = Server.Http().RequestCount();
    TSizedStream limit(TDropbox::MaxUploadSize);
    EXPECT_EQ(Raised([&] { Client.Upload(limit, QStringLiteral("/big")); }),
              QStringLiteral("Dropbox API does not allow to upload files larger than 150MB"));
    EXPECT_EQ(limit.BytesRead(), 0);
    EXPECT_EQ(Server.Http().RequestCount(), before);
    // One byte less goes.
    TSizedStream below(TDropbox::MaxUploadSize - 1);
    ASSERT_NE(Client.Upload(below, QStringLiteral("/big")), nullptr);
    EXPECT_EQ(Server.Entries().value(QStringLiteral("/big")).Size, TDropbox::MaxUploadSize - 1);
    EXPECT_TRUE(LogLines.join(u'\n').contains(QStringLiteral("(157286399 bytes of content)")));
}

TEST_F(DropboxTest, aCancelFromTheProgressStopsTheUpload) {
    QBuffer data;
    data.setData("content");
    data.open(QIODevice::ReadOnly);
    Client.OnUploadProgress = [](qint64, qint64, bool& cancel) { cancel = true; };
    EXPECT_EQ(Raised([&] { Client.Upload(data, QStringLiteral("/x")); }), QStringLiteral("Cancelled"));
    EXPECT_EQ(Requests("/2/files/upload"), 0);

    // A cancel while the bytes go out ends the request: nothing is stored
    // and the rest of the stream is never read.
    TSizedStream large(64 * 1024 * 1024);
    QList<qint64> seen;
    Client.OnUploadProgress = [&](qint64 position, qint64 total, bool& cancel) {
        seen << position;
        EXPECT_EQ(total, large.size());
        cancel = position >= 2 * 1024 * 1024;
    };
    EXPECT_EQ(Raised([&] { Client.Upload(large, QStringLiteral("/Backups/big.vexa")); }),
              QStringLiteral("Cancelled"));
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.first(), 0);
    EXPECT_LT(large.BytesRead(), large.size() / 2);
    EXPECT_FALSE(Server.Exists(QStringLiteral("/backups/big.vexa")));
    // The next upload is not cancelled by the last one.
    Client.OnUploadProgress = nullptr;
    data.seek(0);
    EXPECT_NE(Client.Upload(data, QStringLiteral("/x")), nullptr);
}

TEST_F(DropboxTest, deleteRemovesTheEntryAndAMissingOneRaises) {
    Server.AddFile(QStringLiteral("/Backups/old.vexa"), "x");
    Server.AddFile(QStringLiteral("/Backups/older.vexa"), "x");
    TDFileInfo* entry = Client.FindFile(QStringLiteral("/Backups/old.vexa"));
    ASSERT_NE(entry, nullptr);
    Client.Delete(entry);
    EXPECT_FALSE(Server.Exists(QStringLiteral("/backups/old.vexa")));
    EXPECT_EQ(entry->Path(), QStringLiteral("/backups/old.vexa")); // refreshed from the answer
    EXPECT_NE(Client.DeleteByPathName(QStringLiteral("/Backups/older.vexa")), nullptr);
    EXPECT_FALSE(Server.Exists(QStringLiteral("/backups/older.vexa")));
    EXPECT_EQ(Raised([&] { Client.DeleteByPathName(QStringLiteral("/Backups/older.vexa")); }),
              QStringLiteral("path_lookup/not_found/.."));
}

TEST_F(DropboxTest, errorsEndAsTheirSummaryTheirTextOrTheStatusLine) {
    struct TCase {
        int Status;
        QByteArray Body;
        QString Message;
    };
    const TCase cases[] = {
        {409, R"({"error_summary":"path/insufficient_space/..","error":{".tag":"path"}})",
         QStringLiteral("path/insufficient_space/..")},
        {409, "plain conflict text", QStringLiteral("plain conflict text")},
        {500, "oops", QStringLiteral("HTTP/1.1 500 Internal Server Error")},
        {403, "{}", QStringLiteral("HTTP/1.1 403 Forbidden")},
        {429, "{}", QStringLiteral("HTTP/1.1 429 Too Many Requests")},
    };
    for (const TCase& c : cases) {
        Server.FailNext("/2/files/create_folder", c.Status, c.Body);
        EXPECT_EQ(Raised([&] { Client.CreateFolder(QStringLiteral("/f")); }), c.Message) << c.Status;
    }
    // A success that is not JSON: no entry, no error; a listing ends quietly.
    Server.FailNext("/2/files/create_folder", 200, "not json");
    EXPECT_EQ(Client.CreateFolder(QStringLiteral("/f")), nullptr);
    Server.FailNext("/2/files/list_folder", 200, "<html>");
    TDFileInfo* info = nullptr;
    EXPECT_EQ(Client.FindFirst(info, QString()), -1);
    // A page without a cursor to go on with.
    Server.FailNext("/2/files/list_folder", 200, R"({"entries":[],"has_more":true})");
    EXPECT_EQ(Raised([&] { Client.FindFirst(info, QString()); }), QStringLiteral("Invalid server response"));
}

TEST_F(DropboxTest, namesThatNeedEscapingArriveAsTheyAre) {
    const QStringList names = {QStringLiteral("O'Brien's \\ 100% #1?.vexa"),
                               QStringLiteral("K\u00F6ln \u6771\u4EAC \U0001F4BE.vexa")};
    Client.CreateFolder(QStringLiteral("/Back'ups #\u00E9"));
    for (const QString& name : names) {
        QBuffer data;
        data.setData(name.toUtf8());
        data.open(QIODevice::ReadOnly);
        ASSERT_NE(Client.Upload(data, QStringLiteral("/Back'ups #\u00E9/") + name), nullptr)
            << name.toStdString();
        const QByteArray arg = Server.Http().Requests().back().Header("Dropbox-API-Arg");
        for (char c : arg)
            EXPECT_LT(uchar(c), 0x7F);
    }
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList listed = Names(QStringLiteral("/back'ups #\u00C9"));
    std::sort(listed.begin(), listed.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(listed, expected);
    for (const QString& name : names)
        EXPECT_NE(Client.FindFile(QStringLiteral("/Back'ups #\u00E9/") + name), nullptr)
            << name.toStdString();
}

TEST_F(DropboxTest, plainHttpGoesOnlyToLoopbackHosts) {
    Client.SetAPIURL(QStringLiteral("http://192.0.2.1"));
    TDFileInfo* info = nullptr;
    EXPECT_TRUE(Raised([&] { Client.FindFirst(info, QString()); }).startsWith(QStringLiteral("Refused")));
    Client.SetAPIURL(QStringLiteral("ftp://127.0.0.1"));
    EXPECT_TRUE(Raised([&] { Client.FindFirst(info, QString()); }).startsWith(QStringLiteral("Refused")));
    EXPECT_EQ(Server.Http().RequestCount(), 0);
}

TEST_F(DropboxTest, theDataLogCarriesNoTokenSecretOrContent) {
    QBuffer data;
    data.setData("CONTENT-OF-THE-BACKUP-77");
    data.open(QIODevice::ReadOnly);
    Client.CreateFolder(QStringLiteral("/Backups"));
    Server.ExpireTokens();
    Client.Upload(data, QStringLiteral("/Backups/b.vexa"));
    const QString log = LogLines.join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("/2/files/upload")));
    EXPECT_TRUE(log.contains(QStringLiteral("(24 bytes of content)")));
    for (const QString& secret : {DbxTestSecret, DbxTestRefresh, QStringLiteral("sl.access-"),
                                  QStringLiteral("CONTENT-OF-THE-BACKUP")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(DropboxTest, theBackupTargetServesTheDatabaseLayersInterface) {
    Settings::CloudApps::DropboxAPIURL.Set(Server.URL());
    Settings::CloudApps::DropboxContentURL.Set(Server.URL());
    InstallDropboxBackupClient();
    std::unique_ptr<BackupTargets::IDropboxClient> target = BackupTargets::NewDropboxClient();
    ASSERT_NE(target, nullptr);
    QStringList lines;
    QList<qint64> progress;
    BackupTargets::TClientHooks hooks;
    hooks.LogLine = [&](const QString& line) { lines << line; };
    hooks.Progress = [&](qint64 done, qint64) {
        progress << done;
        return true;
    };
    target->Setup(DbxTestKey, DbxTestSecret, DbxTestRefresh, hooks);
    EXPECT_FALSE(target->FindFile(QStringLiteral("/Backups")));
    target->CreateFolder(QStringLiteral("/Backups"));
    EXPECT_TRUE(target->FindFile(QStringLiteral("/Backups")));
    QBuffer data;
    data.setData("12345");
    data.open(QIODevice::ReadOnly);
    target->Upload(data, QStringLiteral("/Backups/Main.backup_20250101_0900.vexa"));
    EXPECT_EQ(progress.last(), 5);
    const BackupTargets::TCloudDocuments docs = target->ListFolder(QStringLiteral("/Backups"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].ID, QStringLiteral("/backups/main.backup_20250101_0900.vexa"));
    EXPECT_EQ(docs[0].Title, QStringLiteral("Main.backup_20250101_0900.vexa"));
    EXPECT_FALSE(docs[0].IsFolder);
    target->Delete(docs[0].ID);
    EXPECT_TRUE(target->ListFolder(QStringLiteral("/Backups")).isEmpty());
    EXPECT_EQ(target->RefreshToken(), DbxTestRefresh);
    EXPECT_FALSE(lines.isEmpty());
    // A cancel from the run's progress.
    hooks.Progress = [](qint64, qint64) { return false; };
    target->Setup(DbxTestKey, DbxTestSecret, DbxTestRefresh, hooks);
    data.seek(0);
    EXPECT_EQ(Raised([&] { target->Upload(data, QStringLiteral("/Backups/x.vexa")); }),
              QStringLiteral("Cancelled"));
    BackupTargets::SetDropboxFactory(nullptr);
    Settings::CloudApps::DropboxAPIURL.Reset();
    Settings::CloudApps::DropboxContentURL.Reset();
}

} // namespace
