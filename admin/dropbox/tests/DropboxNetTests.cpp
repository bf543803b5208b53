// The Dropbox client against the loopback Dropbox: the authorisation page's
// address with and without PKCE, the code exchange and the code request, the
// token refresh and the one retry after 401, account and space usage,
// listings in pages, the change feed, metadata, folders, move, copy, rename
// and shared links, downloads, the single upload and its size limit, the
// upload in chunks with its resume, deletion, route and status errors,
// names that need escaping, and a data log free of tokens, secrets and file
// content.
#include "admin/dropbox/Dropbox.h"
#include "admin/dropbox/DropboxBackupClient.h"
#include "core/settings/SettingsOther.h"
#include "core/web/HTTPClient.h"
#include "testing/DropboxServer.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using vexatest::DropboxServer;

// The data-log tests search the log for the secret and the refresh token, so both values must be
// distinctive enough not to turn up there by chance. The key is not searched for, since it is an
// open part of the authorisation address.
const QString DbxTestKey = QStringLiteral("appkey123");
const QString DbxTestSecret = QStringLiteral("appsecret-Qz7");
const QString DbxTestRefresh = QStringLiteral("refresh-Xk41-Lp");

// A stream that reports its size and makes its bytes as they are read,
// so a large upload needs no buffer of the test's own.
class TSizedStream : public QIODevice {
public:
    // Opens itself, because QIODevice refuses to read from a device that is not open. A caller can
    // hand the object over right after construction.
    explicit TSizedStream(qint64 Size) : FSize(Size) { open(QIODevice::ReadOnly); }
    // QIODevice's own size() answers 0 for a random-access device, so without this override an
    // upload would see an empty stream.
    qint64 size() const override { return FSize; }
    bool isSequential() const override { return false; }
    // Counts the bytes made by readData, not the position: a part read twice after a seek counts
    // twice, and bytes that QIODevice buffers ahead of its caller count too. A result of 0
    // therefore shows that the stream was not touched.
    qint64 BytesRead() const { return FRead; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // What is left from the current position. At the end n is 0 and the read answers 0; a
        // position past the end makes n negative and the read fails with -1.
        const qint64 n = qMin(maxSize, FSize - pos());
        if (n <= 0) return n == 0 ? 0 : -1;
        // The same byte everywhere, so this stream can show sizes and read counts but not the
        // order of chunks. Tests that compare content use DbxPattern instead.
        memset(data, 'v', size_t(n));
        FRead += n;
        return n;
    }
    // QIODevice declares writeData pure virtual, so it has to exist; -1 reports the failure of a
    // write.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FSize;
    qint64 FRead = 0;
};

// GoogleTest builds a new fixture object for each test, so every test has its own server, client
// and log. The exact request and token counts in the tests depend on that.
class DropboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.SetApp(DbxTestKey, DbxTestSecret, DbxTestRefresh);
        Client.SetClientID(DbxTestKey);
        Client.SetClientSecret(DbxTestSecret);
        Client.SetRefreshToken(DbxTestRefresh);
        Client.SetAPIURL(Server.URL());
        // The content address gets a closing "/" and the API address none, so both forms are in
        // use throughout. The client has to join them to the same kind of path: a doubled slash
        // would be recorded as "//2/files/upload" and match none of the expected paths.
        Client.SetContentURL(Server.URL() + u'/');
        Client.OnLog = [this](const QString& line) { LogLines << line; };
    }
    // Compares the whole path, so "/2/files/list_folder" does not count the
    // "/2/files/list_folder/continue" requests. A request repeated after a 401 counts twice.
    int Requests(const QByteArray& path) const {
        int n = 0;
        for (const auto& r : Server.Http().Requests())
            if (r.Path() == path) ++n;
        return n;
    }
    // Walks FindFirst and FindNext to the end and marks folders with a closing "/". Any non-zero
    // answer of FindFirst becomes an empty list, so an empty folder and an unreadable answer look
    // alike here; exceptions pass through to the caller.
    QStringList Names(const QString& folder) {
        QStringList names;
        TDFileInfo* info = nullptr;
        if (Client.FindFirst(info, folder) != 0) return names;
        // The body comes before the first FindNext because FindFirst has already delivered an
        // entry; a plain while loop would lose it.
        do
            names << info->Name() + (info->IsDir() ? QStringLiteral("/") : QString());
        while (Client.FindNext(info) == 0);
        return names;
    }
    // The message of the exception the call raises, empty when none.
    template <class F> static QString Raised(F&& call) {
        // Catches only EVexaError; an exception of another type leaves this function and fails the
        // test. What the call returns is dropped, so a test that needs the result assigns it
        // inside the lambda.
        try {
            call();
        } catch (const EVexaError& e) {
            return e.Message();
        }
        return QString();
    }

    // Declared before Client, and members are destroyed in reverse order, so the client goes while
    // the server it talks to still exists.
    DropboxServer Server;
    TDropbox Client;
    QStringList LogLines;
};

// Follows the token through three calls. The server numbers its access tokens, so "sl.access-1"
// and then "sl.access-2" in the checks tell which refresh a request relied on.
TEST_F(DropboxTest, theFirstCallRefreshesTheTokenAndAn401IsRepeatedOnceWithANewOne) {
    Server.AddFile(QStringLiteral("/a.txt"), "a");
    EXPECT_EQ(Names(QString()), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(Server.TokenRequests(), 1);
    // The first recorded request is the refresh and the last one the listing that used its result.
    // Both are looked at before the next call adds more requests.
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
        // Reached only if FindFirst returns. Without this line a missing exception would let the
        // test pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EDropboxProtocolError& e) {
        EXPECT_EQ(e.Status(), 401);
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 401 Unauthorized"));
    }
    // One refresh for each of the three calls: 1 + 1 + 1. A fourth would mean that the second 401
    // had started another refresh.
    EXPECT_EQ(Server.TokenRequests(), 3);
}

// The 400 for the refresh ends the call. One token request and one request in all show that
// neither a second refresh nor the listing followed it.
TEST_F(DropboxTest, aRefusedRefreshIsNotRepeatedAndNoRegistrationSendsNothing) {
    Client.SetRefreshToken(QStringLiteral("revoked"));
    EXPECT_EQ(Raised([&] { Names(QString()); }), QStringLiteral("HTTP/1.1 400 Bad Request"));
    EXPECT_EQ(Server.TokenRequests(), 1);
    EXPECT_EQ(Server.Http().RequestCount(), 1);

    // A client without an app key stops before it sends anything, even with a refresh token set.
    TDropbox unregistered;
    unregistered.SetAPIURL(Server.URL());
    unregistered.SetRefreshToken(DbxTestRefresh);
    TDFileInfo* info = nullptr;
    EXPECT_EQ(Raised([&] { unregistered.FindFirst(info, QString()); }),
              QStringLiteral("No Dropbox app registration"));
    // Now the key is there but no refresh token, and no OnAuthorizationCodeRequest handler is set
    // that could supply a code. The call ends with "Code error", again without a request.
    unregistered.SetClientID(DbxTestKey);
    unregistered.SetRefreshToken(QString());
    EXPECT_EQ(Raised([&] { unregistered.FindFirst(info, QString()); }), QStringLiteral("Code error"));
    // Still the single request from the first half of the test, so the two failures of the
    // unregistered client cost none.
    EXPECT_EQ(Server.Http().RequestCount(), 1);
}

TEST_F(DropboxTest, aListingOfSeveralPagesIsOneSortedListingFoldersFirst) {
    // Six entries lie directly in /Backups, four files and two folders, so pages of two make three
    // answers: one list_folder and two continue requests. The file inside "sub" is not among them,
    // as the listing does not go into subfolders.
    Server.SetPageSize(2);
    for (const char* name : {"file10", "File9", "b", "Zeta"})
        Server.AddFile(QStringLiteral("/Backups/") + QLatin1String(name), "x");
    Server.AddFolder(QStringLiteral("/Backups/sub"));
    Server.AddFolder(QStringLiteral("/Backups/Alpha"));
    Server.AddFile(QStringLiteral("/Backups/sub/inner"), "x");
    // Case is ignored and digits compare as numbers: "File9" comes before "file10" because 9 < 10,
    // where a comparison by character would put "1" before "9". An order by character code would
    // also move "File9" and "Zeta" ahead of "b".
    const QStringList expected = {QStringLiteral("Alpha/"), QStringLiteral("sub/"),   QStringLiteral("b"),
                                  QStringLiteral("File9"),  QStringLiteral("file10"), QStringLiteral("Zeta")};
    EXPECT_EQ(Names(QStringLiteral("/Backups")), expected);
    // Counted before the listings below, which send list_folder requests of their own and would
    // raise both numbers.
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
    // An ASSERT, since info is dereferenced below and has to point to an entry.
    ASSERT_EQ(Client.FindFirst(info, QStringLiteral("/Backups/sub")), 0);
    EXPECT_EQ(Client.FindNext(info), -1);
    // Path() is the lower-case path of the server, while Name() keeps the case in which the entry
    // was created.
    EXPECT_EQ(info->Path(), QStringLiteral("/backups/sub/inner"));
    // Closing sets the caller's pointer to null, so the entry cannot be reached through it
    // afterwards.
    Client.FindClose(info);
    EXPECT_EQ(info, nullptr);
    // An empty folder.
    Server.AddFolder(QStringLiteral("/Empty"));
    // An empty folder is no error: FindFirst answers -1, the same value with which FindNext
    // reports the end.
    EXPECT_EQ(Client.FindFirst(info, QStringLiteral("/Empty")), -1);
    EXPECT_EQ(info, nullptr);
}

// Callers have two ways of "not there" to handle. A missing name in an existing folder, here the
// root, gives null; a missing parent folder raises the server's summary.
TEST_F(DropboxTest, findFileMatchesThePathInAnyCase) {
    Server.AddFile(QStringLiteral("/Backups/Main.backup_20250101_0900.vexa"), "x");
    Server.AddFile(QStringLiteral("/other.txt"), "x");
    TDFileInfo* found = Client.FindFile(QStringLiteral("/backups/MAIN.backup_20250101_0900.vexa"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), QStringLiteral("Main.backup_20250101_0900.vexa"));
    EXPECT_EQ(found->Size(), 1u);
    EXPECT_FALSE(found->IsDir());
    // A folder is found in the same way as a file, so a caller who needs a file has to ask
    // IsDir().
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
    // Taken before the second CreateFolder, whose request would then be the last one.
    const auto request = Server.Http().Requests().back();
    EXPECT_EQ(request.Header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // Only the case differs from the folder made above, and the server takes it for the same one.
    // A caller who just wants the folder to exist has to look for it first or accept this error.
    EXPECT_EQ(Raised([&] { Client.CreateFolder(QStringLiteral("/backups")); }),
              QStringLiteral("path/conflict/folder/.."));
}

// The limit is exclusive: 150 * 1024 * 1024 = 157286400 bytes are refused and 157286399 are sent.
// Larger files have to go through UploadChunked.
TEST_F(DropboxTest, uploadSendsTheWholeStreamAndRefusesOneHundredFiftyMebibytes) {
    QBuffer small;
    small.setData("backup bytes");
    small.open(QIODevice::ReadOnly);
    small.seek(5); // sent from its start all the same
    TDFileInfo* entry = Client.Upload(small, QStringLiteral("/Backups/db.backup_1.vexa"));
    ASSERT_NE(entry, nullptr);
    // All 12 bytes of "backup bytes". Sending from position 5 would have left 7.
    EXPECT_EQ(entry->Size(), 12u);
    // The server's entries are keyed by lower-case path. value() answers a default entry for an
    // unknown key, so a wrong path shows up as empty content and not as a crash.
    EXPECT_EQ(Server.Entries().value(QStringLiteral("/backups/db.backup_1.vexa")).Content,
              QByteArray("backup bytes"));
    const auto upload = Server.Http().Requests().back();
    EXPECT_EQ(upload.Header("Content-Type"), QByteArray("application/octet-stream"));
    const QJsonObject arg = QJsonDocument::fromJson(upload.Header("Dropbox-API-Arg")).object();
    EXPECT_EQ(arg.value(QStringLiteral("mode")).toString(), QStringLiteral("overwrite"));
    // The default is true, so a member missing from the header fails as well. Both members must be
    // present and false.
    EXPECT_FALSE(arg.value(QStringLiteral("autorename")).toBool(true));
    EXPECT_FALSE(arg.value(QStringLiteral("mute")).toBool(true));

    // The limit: refused before a byte is read or sent.
    const int before = Server.Http().RequestCount();
    // Exactly the first refused size. The stream counts what is read from it, which shows that the
    // decision comes from size() alone.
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
    // Cancels at the first report. No upload request is recorded, so progress is reported once
    // before the request goes out, and a cancel there costs no traffic to the upload route.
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
        // Set on each call, so the reports at 0 and below 2 MiB let the upload go on.
        cancel = position >= 2 * 1024 * 1024;
    };
    EXPECT_EQ(Raised([&] { Client.Upload(large, QStringLiteral("/Backups/big.vexa")); }),
              QStringLiteral("Cancelled"));
    // At least the report at 0 and one at 2 MiB or above. The ASSERT also protects first(), which
    // must not be called on an empty list.
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.first(), 0);
    // Some bytes may be read ahead of the reported position, so the bound is generous: less than
    // 32 of the 64 MiB.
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
    // Delete by entry writes the server's answer back into the same object, so the pointer stays
    // usable afterwards.
    Client.Delete(entry);
    EXPECT_FALSE(Server.Exists(QStringLiteral("/backups/old.vexa")));
    EXPECT_EQ(entry->Path(), QStringLiteral("/backups/old.vexa")); // refreshed from the answer
    EXPECT_NE(Client.DeleteByPathName(QStringLiteral("/Backups/older.vexa")), nullptr);
    EXPECT_FALSE(Server.Exists(QStringLiteral("/backups/older.vexa")));
    // Deleting twice is an error and not a silent success. The summary starts with "path_lookup"
    // here, while a failed listing or metadata call says "path".
    EXPECT_EQ(Raised([&] { Client.DeleteByPathName(QStringLiteral("/Backups/older.vexa")); }),
              QStringLiteral("path_lookup/not_found/.."));
}

// Shows which text a failure ends with. A JSON summary comes first; the plain body of a 409 is
// taken as it is; other statuses give the status line, so the "oops" of the 500 does not appear.
// 401 is not in the table because it starts a token refresh.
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
        // One prepared answer serves one request, so each round of the loop queues its own.
        Server.FailNext("/2/files/create_folder", c.Status, c.Body);
        EXPECT_EQ(Raised([&] { Client.CreateFolder(QStringLiteral("/f")); }), c.Message) << c.Status;
    }
    // A success that is not JSON: no entry, no error; a listing ends quietly.
    Server.FailNext("/2/files/create_folder", 200, "not json");
    // A null entry without an exception is a possible result of CreateFolder, so callers have to
    // check the pointer.
    EXPECT_EQ(Client.CreateFolder(QStringLiteral("/f")), nullptr);
    Server.FailNext("/2/files/list_folder", 200, "<html>");
    TDFileInfo* info = nullptr;
    EXPECT_EQ(Client.FindFirst(info, QString()), -1);
    // A page without a cursor to go on with.
    Server.FailNext("/2/files/list_folder", 200, R"({"entries":[],"has_more":true})");
    // Ending quietly here would pass off a part of the folder as the whole, so the missing cursor
    // raises.
    EXPECT_EQ(Raised([&] { Client.FindFirst(info, QString()); }), QStringLiteral("Invalid server response"));
}

TEST_F(DropboxTest, namesThatNeedEscapingArriveAsTheyAre) {
    // Quote, backslash, percent, "#" and "?" have meanings of their own in JSON or in addresses.
    // The second name adds an umlaut, Chinese characters and a symbol that takes two UTF-16 units.
    const QStringList names = {QStringLiteral("O'Brien's \\ 100% #1?.vexa"),
                               QStringLiteral("K\u00F6ln \u6771\u4EAC \U0001F4BE.vexa")};
    Client.CreateFolder(QStringLiteral("/Back'ups #\u00E9"));
    for (const QString& name : names) {
        QBuffer data;
        data.setData(name.toUtf8());
        data.open(QIODevice::ReadOnly);
        ASSERT_NE(Client.Upload(data, QStringLiteral("/Back'ups #\u00E9/") + name), nullptr)
            << name.toStdString();
        // The upload's path travels in an HTTP header, so everything outside ASCII has to arrive
        // there escaped.
        const QByteArray arg = Server.Http().Requests().back().Header("Dropbox-API-Arg");
        // The cast in the check matters: where char is signed, a raw UTF-8 byte such as 0xC3 is
        // negative and would pass as less than 0x7F.
        for (char c : arg)
            EXPECT_LT(uchar(c), 0x7F);
    }
    QStringList expected = names;
    // Both lists are sorted with the same comparison, so this test checks the names and not the
    // order in which the listing puts such characters.
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The folder was created with a small "é" and is asked for with a capital one, so ignoring
    // case has to work beyond ASCII too.
    QStringList listed = Names(QStringLiteral("/back'ups #\u00C9"));
    std::sort(listed.begin(), listed.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(listed, expected);
    for (const QString& name : names)
        EXPECT_NE(Client.FindFile(QStringLiteral("/Back'ups #\u00E9/") + name), nullptr)
            << name.toStdString();
}

TEST_F(DropboxTest, plainHttpGoesOnlyToLoopbackHosts) {
    // The address comes from a block reserved for documentation, so even a request that got out
    // would reach no real host.
    Client.SetAPIURL(QStringLiteral("http://192.0.2.1"));
    TDFileInfo* info = nullptr;
    EXPECT_TRUE(Raised([&] { Client.FindFirst(info, QString()); }).startsWith(QStringLiteral("Refused")));
    // Here the host is loopback but the scheme is not HTTP. Being local does not make another
    // scheme acceptable.
    Client.SetAPIURL(QStringLiteral("ftp://127.0.0.1"));
    EXPECT_TRUE(Raised([&] { Client.FindFirst(info, QString()); }).startsWith(QStringLiteral("Refused")));
    // Not even the token request went out, so the address is checked before the refresh token and
    // the secret could leave.
    EXPECT_EQ(Server.Http().RequestCount(), 0);
}

TEST_F(DropboxTest, theDataLogCarriesNoTokenSecretOrContent) {
    QBuffer data;
    data.setData("CONTENT-OF-THE-BACKUP-77");
    data.open(QIODevice::ReadOnly);
    Client.CreateFolder(QStringLiteral("/Backups"));
    // Forces a refresh on the next call, so the log also covers a token request, whose body
    // carries the secret and the refresh token.
    Server.ExpireTokens();
    Client.Upload(data, QStringLiteral("/Backups/b.vexa"));
    const QString log = LogLines.join(u'\n');
    // These two checks come first because an empty log would pass the search below. The content is
    // logged only as its length, 24 bytes.
    EXPECT_TRUE(log.contains(QStringLiteral("/2/files/upload")));
    EXPECT_TRUE(log.contains(QStringLiteral("(24 bytes of content)")));
    // Searches by prefix: "sl.access-" matches every numbered access token, and the shortened
    // content text would also reveal a partly logged body.
    for (const QString& secret : {DbxTestSecret, DbxTestRefresh, QStringLiteral("sl.access-"),
                                  QStringLiteral("CONTENT-OF-THE-BACKUP")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(DropboxTest, theBackupTargetServesTheDatabaseLayersInterface) {
    // The interface's Setup takes no addresses, so the backup client gets them from these
    // settings. They have to be set before the client is used.
    Settings::CloudApps::DropboxAPIURL.Set(Server.URL());
    Settings::CloudApps::DropboxContentURL.Set(Server.URL());
    // Registers the factory that NewDropboxClient calls on the next line, so the order of the two
    // matters.
    InstallDropboxBackupClient();
    std::unique_ptr<BackupTargets::IDropboxClient> target = BackupTargets::NewDropboxClient();
    ASSERT_NE(target, nullptr);
    QStringList lines;
    QList<qint64> progress;
    BackupTargets::TClientHooks hooks;
    hooks.LogLine = [&](const QString& line) { lines << line; };
    // This hook has the opposite sense to the client's own callback: true means go on and false
    // cancels, whereas OnUploadProgress sets its flag to true to cancel.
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
    // The ID is the lower-case path, which Delete takes below, and the title is the name for
    // display. The two differ in case and are not interchangeable.
    EXPECT_EQ(docs[0].ID, QStringLiteral("/backups/main.backup_20250101_0900.vexa"));
    EXPECT_EQ(docs[0].Title, QStringLiteral("Main.backup_20250101_0900.vexa"));
    EXPECT_FALSE(docs[0].IsFolder);
    target->Delete(docs[0].ID);
    EXPECT_TRUE(target->ListFolder(QStringLiteral("/Backups")).isEmpty());
    // The database layer can read the refresh token back after a run; here it is still the one
    // given to Setup.
    EXPECT_EQ(target->RefreshToken(), DbxTestRefresh);
    EXPECT_FALSE(lines.isEmpty());
    // A cancel from the run's progress.
    hooks.Progress = [](qint64, qint64) { return false; };
    // Setup is called again to hand the changed hook to the same target.
    target->Setup(DbxTestKey, DbxTestSecret, DbxTestRefresh, hooks);
    data.seek(0);
    EXPECT_EQ(Raised([&] { target->Upload(data, QStringLiteral("/Backups/x.vexa")); }),
              QStringLiteral("Cancelled"));
    // The factory and the settings belong to the process and not to the fixture. Left in place,
    // they would point later tests at a server that is gone.
    BackupTargets::SetDropboxFactory(nullptr);
    Settings::CloudApps::DropboxAPIURL.Reset();
    Settings::CloudApps::DropboxContentURL.Reset();
}

// Bytes that differ from position to position, so a chunk sent twice or
// out of order shows.
QByteArray DbxPattern(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    // 7 * i alone repeats every 256 bytes, so equal chunks would look alike; i / 4093 shifts the
    // pattern. Byte 1021 is 7147 & 0xFF = 235, while the byte 4 MiB further on has i / 4093 = 1025
    // and comes out as 236.
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 4093) & 0xFF);
    return data;
}

// Turns the recorded upload requests into short texts such as "append 4194304", in the order they
// arrived. Refused requests are included, which the resume test relies on; token requests and
// other routes are left out.
QStringList DbxSessionCalls(const DropboxServer& server) {
    QStringList calls;
    for (const auto& r : server.Http().Requests()) {
        const QByteArray path = r.Path();
        if (path == "/2/files/upload") calls << QStringLiteral("upload %1").arg(r.Body.size());
        if (!path.startsWith("/2/files/upload_session/")) continue;
        // 24 is the length of "/2/files/upload_session/", so what remains is "start", "append" or
        // "finish". The size comes from the header and so does not depend on how much of the body
        // the server records.
        calls << QString::fromLatin1(path.mid(24)) + QStringLiteral(" %1").arg(r.Header("Content-Length").toLongLong());
    }
    return calls;
}

TEST_F(DropboxTest, theAuthorisationAddressCarriesPKCEOnlyWithARedirect) {
    // Only the text of the address is examined, so the host need not exist. Its closing "/" must
    // not be doubled in front of "oauth2".
    Client.SetAuthURL(QStringLiteral("https://auth.invalid/"));
    struct TCase {
        QString Redirect;
        bool PKCE;
    };
    // The redirect decides: with one, the address carries the redirect and the PKCE challenge;
    // without one it has neither. The start and the end of the address are the same in both cases.
    for (const TCase& c : {TCase{QStringLiteral("vexa-auth:/auth"), true}, TCase{QString(), false}}) {
        Client.SetRedirectURI(c.Redirect);
        const QString url = Client.GetAuthURL();
        EXPECT_TRUE(url.startsWith(QStringLiteral("https://auth.invalid/oauth2/authorize?client_id=") + DbxTestKey +
                                   QStringLiteral("&disable_signup=true&response_type=code")))
            << url.toStdString();
        EXPECT_TRUE(url.endsWith(QStringLiteral("&token_access_type=offline&scope=") + TDropbox::DefaultScopes));
        EXPECT_EQ(url.contains(QStringLiteral("&redirect_uri=vexa-auth:/auth")), c.PKCE);
        EXPECT_EQ(url.contains(QStringLiteral("&code_challenge_method=S256")), c.PKCE);
        if (c.PKCE) {
            const QString verifier = Client.CodeVerifier();
            // 43 characters are what 32 bytes give in Base64 without padding: 256 bits / 6,
            // rounded up. It is also the shortest verifier PKCE allows.
            EXPECT_EQ(verifier.size(), 43);
            EXPECT_FALSE(verifier.contains(u'+') || verifier.contains(u'/') || verifier.contains(u'='));
            // The challenge is worked out here independently, by the S256 rule: SHA-256 over the
            // verifier's ASCII text, then URL-safe Base64 without "=".
            const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
            const QString challenge = QString::fromLatin1(
                digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            EXPECT_EQ(Client.CodeChallenge(), challenge);
            EXPECT_TRUE(url.contains(QStringLiteral("&code_challenge=") + challenge));
            // Each address makes a new verifier.
            Client.GetAuthURL();
            // A code has to be exchanged with the verifier of the address it was issued for, so
            // asking for another address in between makes the earlier one useless.
            EXPECT_NE(Client.CodeVerifier(), verifier);
        }
        // The exchange sends the verifier only with PKCE.
        Server.AddAuthCode(QStringLiteral("code-A"), QStringLiteral("refresh-new"));
        QString refresh = QStringLiteral("unchanged");
        // An empty code answers false and leaves the caller's variable alone, so a stored refresh
        // token is not overwritten.
        EXPECT_FALSE(Client.GetToken(QString(), refresh));
        EXPECT_EQ(refresh, QStringLiteral("unchanged"));
        const int before = Server.Http().RequestCount();
        ASSERT_TRUE(Client.GetToken(QStringLiteral("code-A"), refresh));
        EXPECT_EQ(Server.Http().RequestCount(), before + 1);
        // The new refresh token arrives in both places, the caller's variable for storing and the
        // client for its next calls.
        EXPECT_EQ(refresh, QStringLiteral("refresh-new"));
        EXPECT_EQ(Client.RefreshToken(), QStringLiteral("refresh-new"));
        const QByteArray body = Server.Http().Requests().back().Body;
        EXPECT_EQ(body.contains("&grant_type=authorization_code&code_verifier="), c.PKCE);
        EXPECT_EQ(body.contains("&redirect_uri="), c.PKCE);
        EXPECT_TRUE(body.startsWith("client_id=" + DbxTestKey.toLatin1() + "&client_secret="));
        // A used code is refused with the protocol error unchanged.
        try {
            // False stands only for the empty code; a refusal by the server raises, with its
            // status kept for the caller.
            Client.GetToken(QStringLiteral("code-A"), refresh);
            ADD_FAILURE() << "no error";
        } catch (const EDropboxProtocolError& e) {
            EXPECT_EQ(e.Status(), 400);
        }
    }
    const QString log = LogLines.join(u'\n');
    for (const QString& secret : {QStringLiteral("code-A"), QStringLiteral("refresh-new"), DbxTestSecret,
                                  Client.CodeVerifier(), QStringLiteral("sl.access-")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

// Without a refresh token the call itself asks for a code through OnAuthorizationCodeRequest,
// exchanges it and then finishes the listing. An empty code counts as a cancel by the user, and
// the client can be used again afterwards.
TEST_F(DropboxTest, aCallWithoutTokensAsksForACodeAndGoesOnWithTheNewTokens) {
    Server.AddFile(QStringLiteral("/a.vexa"), "a");
    Client.SetRefreshToken(QString());
    Client.SetRedirectURI(QStringLiteral("vexa-auth:/auth"));
    Server.AddAuthCode(QStringLiteral("the-code"), QStringLiteral("refresh-by-code"));
    QStringList asked;
    struct TCase {
        QString Code;
        QString Outcome; // the error, empty for success
    };
    const TCase cases[] = {{QString(), QStringLiteral("Authorization cancelled by user")},
                           {QStringLiteral("the-code"), QString()}};
    for (const TCase& c : cases) {
        // Set anew in each round, since the lambda refers to that round's case.
        Client.OnAuthorizationCodeRequest = [&](const QString& URL, QString& Code) {
            asked << URL;
            Code = c.Code;
        };
        QStringList names;
        EXPECT_EQ(Raised([&] { names = Names(QString()); }), c.Outcome);
        if (c.Outcome.isEmpty()) EXPECT_EQ(names, QStringList{QStringLiteral("a.vexa")});
    }
    ASSERT_EQ(asked.size(), 2);
    // The handler gets the complete address, whose challenge belongs to the verifier the client
    // now holds.
    EXPECT_TRUE(asked[1].contains(QStringLiteral("code_challenge=") + Client.CodeChallenge()));
    EXPECT_EQ(Client.RefreshToken(), QStringLiteral("refresh-by-code"));
    // The stored refresh token serves the next client without a question.
    TDropbox next;
    // This client has no handler for a code request, so its success shows that the refresh token
    // alone is enough.
    next.SetAPIURL(Server.URL());
    next.SetClientID(DbxTestKey);
    next.SetClientSecret(DbxTestSecret);
    next.SetRefreshToken(Client.RefreshToken());
    TDFileInfo* info = nullptr;
    EXPECT_EQ(next.FindFirst(info, QString()), 0);
}

// The getters fetch their data themselves. The account getters share one request and the three
// space getters another, so the counts at the end are 1 and 1.
TEST_F(DropboxTest, accountAndSpaceAreFetchedOnFirstUse) {
    EXPECT_EQ(Client.GetAccountID(), QStringLiteral("dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc"));
    const std::pair<QString, QString> account[] = {
        {Client.GetDisplayName(), QStringLiteral("Franz Ferdinand (Personal)")},
        {Client.GetGivenName(), QStringLiteral("Franz")},
        {Client.GetSurname(), QStringLiteral("Ferdinand")},
        {Client.GetFamiliarName(), QStringLiteral("Franz")},
        {Client.GetCountry(), QStringLiteral("US")},
        {Client.GetLocale(), QStringLiteral("en")},
        {Client.GetEMail(), QStringLiteral("franz@example.org")},
        {Client.GetReferralLink(), Server.URL() + QStringLiteral("/referrals/r1")},
        {Client.GetAccountType(), QStringLiteral("business")},
        {Client.GetTeamID(), QStringLiteral("dbtid:1234abcd")},
        {Client.GetTeamName(), QStringLiteral("Acme, Inc.")},
    };
    for (const auto& [got, want] : account)
        EXPECT_EQ(got, want);
    EXPECT_TRUE(Client.GetIsPaired());
    EXPECT_EQ(Client.GetUsed(), 314159265);
    // This and the next number exceed 32 bits, so the values must stay 64 bits wide from the JSON
    // to the getter.
    EXPECT_EQ(Client.GetUsedByTeam(), 27182818284LL);
    EXPECT_EQ(Client.GetAllocated(), 10995116277760LL);
    EXPECT_EQ(Requests("/2/users/get_current_account"), 1);
    EXPECT_EQ(Requests("/2/users/get_space_usage"), 1);
    // Both routes take no argument, which a Dropbox call expresses with the JSON text "null" as
    // its body.
    for (const auto& r : Server.Http().Requests())
        if (r.Path().startsWith("/2/users/")) EXPECT_EQ(r.Body, QByteArray("null"));
}

TEST_F(DropboxTest, entriesOfAnswersLackingMembersKeepNameAndIDAndResetTheRest) {
    TDFileInfo* entry = TDFileInfo::CreateFromJSON(
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Kept.vexa")},
                    {QStringLiteral("id"), QStringLiteral("id:7")},
                    {QStringLiteral("path_lower"), QStringLiteral("/kept.vexa")},
                    {QStringLiteral("rev"), QStringLiteral("015f")},
                    {QStringLiteral("size"), 1234},
                    {QStringLiteral("server_modified"), QStringLiteral("2025-03-04T05:06:08Z")}},
        nullptr);
    // The entry was made outside any client's listing, so the test owns it and has to free it.
    std::unique_ptr<TDFileInfo> owner(entry);
    EXPECT_EQ(entry->Size(), 1234u);
    // The bound fits a count of days from 1899-12-30, in which 4 March 2025 is 45720. An entry
    // without the time has 0.0.
    EXPECT_GT(entry->ServerModified(), 45000.0);
    struct TCase {
        QString Text;
        bool Deleted, Dir;
        quint64 Size;
    };
    const TCase cases[] = {
        {QStringLiteral(R"({".tag":"deleted","path_lower":"/x"})"), true, false, 0},
        {QStringLiteral(R"({".tag":"folder"})"), false, true, 0},
        {QStringLiteral(R"({"size":"many"})"), false, false, 0},
        {QStringLiteral("not json at all"), false, false, 0},
    };
    // The same entry is parsed again in each round, so the deleted flag of the first case has to
    // be cleared by the second. Text that is not JSON raises nothing and resets the entry like an
    // empty object.
    for (const TCase& c : cases) {
        entry->ParseJSON(c.Text);
        EXPECT_EQ(entry->IsDeleted(), c.Deleted) << c.Text.toStdString();
        EXPECT_EQ(entry->IsDir(), c.Dir) << c.Text.toStdString();
        EXPECT_EQ(entry->Size(), c.Size);
        EXPECT_TRUE(entry->Revision().isEmpty());
        EXPECT_EQ(entry->ServerModified(), 0.0);
        EXPECT_EQ(entry->Name(), QStringLiteral("Kept.vexa"));
        EXPECT_EQ(entry->ID(), QStringLiteral("id:7"));
    }
    const std::pair<QString, QString> names[] = {{QStringLiteral("/a/b.vexa"), QStringLiteral("b.vexa")},
                                                 {QStringLiteral("b.vexa"), QStringLiteral("b.vexa")},
                                                 {QStringLiteral("/a/"), QString()}};
    for (const auto& [path, name] : names)
        EXPECT_EQ(TDropbox::ExtractPathFileName(path), name);
    // The folder keeps its closing "/", so folder and file name put together give the path again:
    // "/a/" + "b" = "/a/b". Without a slash the folder is empty.
    EXPECT_EQ(TDropbox::ExtractPathFolder(QStringLiteral("/a/b")), QStringLiteral("/a/"));
    EXPECT_EQ(TDropbox::ExtractPathFolder(QStringLiteral("b")), QString());
}

TEST_F(DropboxTest, fileOperationsByEntryAndByPath) {
    Server.AddFile(QStringLiteral("/Docs/Report.vexa"), "r");
    Server.AddFolder(QStringLiteral("/Archive"));
    TDFileInfo* meta = Client.GetByPathName(QStringLiteral("/docs/report.vexa"));
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->Name(), QStringLiteral("Report.vexa"));
    EXPECT_EQ(Raised([&] { Client.GetByPathName(QStringLiteral("/none")); }), QStringLiteral("path/not_found/.."));

    // A copy into a folder given without its closing "/"; with an entry
    // the copy takes the lower-case name.
    TDFileInfo* copy = Client.Copy(meta, QStringLiteral("/Archive"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Path(), QStringLiteral("/archive/report.vexa"));
    EXPECT_TRUE(Server.Exists(QStringLiteral("/docs/report.vexa")));
    // The first copy already lies at this path in another case. The copy is refused; it neither
    // overwrites the file nor picks a new name.
    EXPECT_EQ(Raised([&] { Client.CopyByPathName(QStringLiteral("/Docs/Report.vexa"), QStringLiteral("/Archive/")); }),
              QStringLiteral("to/conflict/file/.."));
    // Rename and move refresh the entry in place.
    Client.Rename(copy, QStringLiteral("Old.vexa"));
    EXPECT_EQ(copy->Path(), QStringLiteral("/archive/old.vexa"));
    EXPECT_EQ(copy->Name(), QStringLiteral("Old.vexa"));
    Client.Move(copy, QString()); // the empty folder is the root
    EXPECT_EQ(copy->Path(), QStringLiteral("/old.vexa"));
    EXPECT_FALSE(Server.Exists(QStringLiteral("/archive/old.vexa")));
    // Looks at the request itself: a move by entry builds the target from the lower-case path, so
    // "Old.vexa" is sent as "/old.vexa".
    const auto move = QJsonDocument::fromJson(Server.Http().Requests().back().Body).object();
    EXPECT_EQ(move.value(QStringLiteral("to_path")).toString(), QStringLiteral("/old.vexa"));

    // The target name is free again because the earlier copy was renamed and moved out of
    // /Archive.
    TDFileInfo* moved = Client.MoveByPathName(QStringLiteral("/Docs/Report.vexa"), QStringLiteral("/Archive"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Path(), QStringLiteral("/archive/report.vexa"));
    TDFileInfo* renamed = Client.RenameByPathName(QStringLiteral("/Archive/Report.vexa"), QStringLiteral("New.vexa"));
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->Name(), QStringLiteral("New.vexa"));
    // The summary tells which side failed: "from_lookup" for the source here, "to" for the
    // occupied target above.
    EXPECT_EQ(Raised([&] { Client.MoveByPathName(QStringLiteral("/gone"), QStringLiteral("/")); }),
              QStringLiteral("from_lookup/not_found/.."));

    const QString link = Client.Share(renamed, true);
    EXPECT_TRUE(link.startsWith(Server.URL() + QStringLiteral("/s/"))) << link.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(Server.Http().Requests().back().Body)
                    .object()
                    .value(QStringLiteral("short_url"))
                    .toBool());
    // An answer without a link gives an empty string and no exception, so the caller has to check
    // the result.
    Server.FailNext("/2/sharing/create_shared_link", 200, "{}");
    EXPECT_EQ(Client.Share(renamed, false), QString());
}

// A feed begins with the empty cursor, which yields only a cursor for the present state: two files
// exist and none is reported. Each later call passes the last cursor and gets what changed since.
TEST_F(DropboxTest, theChangeFeedStartsWithoutEntriesAndReportsDeletions) {
    Server.AddFile(QStringLiteral("/a.vexa"), "a");
    Server.AddFile(QStringLiteral("/b.vexa"), "b");
    const QString start = Client.GetDelta(QString());
    EXPECT_FALSE(start.isEmpty());
    EXPECT_EQ(Client.DeltaCount(), 0);
    Client.DeleteByPathName(QStringLiteral("/a.vexa"));
    const QString next = Client.GetDelta(start);
    EXPECT_NE(next, start);
    // An ASSERT, because the next lines use item 0.
    ASSERT_EQ(Client.DeltaCount(), 1);
    EXPECT_TRUE(Client.DeltaItems(0)->IsDeleted());
    EXPECT_EQ(Client.DeltaItems(0)->Path(), QStringLiteral("/a.vexa"));
    // Valid indexes run from 0 to DeltaCount() - 1, so with one item both 1 and -1 raise.
    EXPECT_FALSE(Raised([&] { Client.GetDeltaItem(1); }).isEmpty());
    EXPECT_FALSE(Raised([&] { Client.GetDeltaItem(-1); }).isEmpty());

    // A page that repeats ends the feed; so does a page without entries.
    const QByteArray page = R"({"entries":[{".tag":"file","name":"x","path_lower":"/x"}],"cursor":"c2","has_more":true})";
    // Asked from "c1", the first page leads to "c2", and the page for "c2" names "c2" again with
    // has_more still true. Following it would go round for ever.
    Server.FailNext("/2/files/list_folder/continue", 200, page, 2);
    EXPECT_EQ(Client.GetDelta(QStringLiteral("c1")), QStringLiteral("c2"));
    EXPECT_EQ(Client.DeltaCount(), 1) << "the repeat adds nothing";
    // Two answers are queued for the two calls below. The first has no cursor, so the caller gets
    // back the one passed in and can ask again from the same place; the second has no entries, but
    // its cursor is still taken over.
    Server.FailNext("/2/files/list_folder/continue", 200, "{}", 1);
    Server.FailNext("/2/files/list_folder/continue", 200, R"({"cursor":"c9","has_more":true})");
    EXPECT_EQ(Client.GetDelta(QStringLiteral("c1")), QStringLiteral("c1"));
    EXPECT_EQ(Client.GetDelta(QStringLiteral("c1")), QStringLiteral("c9"));
    // The count belongs to the latest call; the entry found earlier is no longer there.
    EXPECT_EQ(Client.DeltaCount(), 0);
}

TEST_F(DropboxTest, chunkedUploadsGoAsStartAppendsAndFinish) {
    constexpr qint64 MiB = 1024 * 1024;
    struct TCase {
        qint64 Size;
        QStringList Calls;
    };
    // An empty stream goes as a plain upload. Otherwise the first chunk travels with "start" and
    // the session is closed by a "finish" without content: exactly 4 MiB needs no append, and 10
    // MiB splits into 4 + 4 + 2.
    const TCase cases[] = {
        {0, {QStringLiteral("upload 0")}},
        {3, {QStringLiteral("start 3"), QStringLiteral("finish 0")}},
        {4 * MiB, {QStringLiteral("start 4194304"), QStringLiteral("finish 0")}},
        {10 * MiB,
         {QStringLiteral("start 4194304"), QStringLiteral("append 4194304"), QStringLiteral("append 2097152"),
          QStringLiteral("finish 0")}},
    };
    for (const TCase& c : cases) {
        // A server and a client for each case, so the list of recorded calls starts empty and can
        // be compared as a whole.
        DropboxServer server;
        server.SetApp(DbxTestKey, DbxTestSecret, DbxTestRefresh);
        TDropbox client;
        client.SetClientID(DbxTestKey);
        client.SetClientSecret(DbxTestSecret);
        client.SetRefreshToken(DbxTestRefresh);
        client.SetAPIURL(server.URL());
        client.SetContentURL(server.URL());
        QList<qint64> positions;
        client.OnUploadProgress = [&](qint64 position, qint64 total, bool&) {
            positions << position;
            EXPECT_EQ(total, c.Size);
        };
        int downloads = 0;
        // The answers to upload requests must not be reported as downloads.
        client.OnDownloadProgress = [&](qint64, qint64, bool&) { ++downloads; };
        QBuffer data;
        data.setData(DbxPattern(c.Size));
        data.open(QIODevice::ReadOnly);
        TDFileInfo* entry = client.UploadChunked(&data, QStringLiteral("/Kept.vexa"), 4 * MiB);
        ASSERT_NE(entry, nullptr) << c.Size;
        EXPECT_EQ(entry->Size(), quint64(c.Size));
        EXPECT_EQ(server.Entries().value(QStringLiteral("/kept.vexa")).Content, data.data()) << c.Size;
        EXPECT_EQ(DbxSessionCalls(server), c.Calls) << c.Size;
        EXPECT_TRUE(client.ChunkedUploads().isEmpty());
        // Positions count over the whole file. Starting again at 0 for each chunk would break the
        // order.
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << c.Size;
        // With an empty stream there may be no report at all, and last() must not be called on an
        // empty list.
        if (c.Size > 0) EXPECT_EQ(positions.last(), c.Size);
        EXPECT_EQ(downloads, 0);
    }
}

TEST_F(DropboxTest, aFailedChunkedUploadResumesAtTheServersOffset) {
    constexpr qint64 MiB = 1024 * 1024;
    QBuffer data;
    data.setData(DbxPattern(10 * MiB));
    data.open(QIODevice::ReadOnly);
    // The start has already delivered the first 4 MiB when the first append fails, so the session
    // is left open on the server at offset 4194304.
    Server.FailNext("/2/files/upload_session/append", 503, "busy", 1);
    EXPECT_EQ(Raised([&] { Client.UploadChunked(&data, QStringLiteral("/Kept.vexa"), 4 * MiB); }),
              QStringLiteral("HTTP/1.1 503 Service Unavailable"));
    // The client remembers an unfinished session with its target path, and the next UploadChunked
    // for that path picks it up.
    ASSERT_EQ(Client.ChunkedUploads().size(), 1);
    EXPECT_EQ(Client.ChunkedUploads()[0].second, QStringLiteral("/Kept.vexa"));
    const qsizetype before = DbxSessionCalls(Server).size();
    // The same path again: an empty append at 0, the offset from the 409,
    // then on from there.
    ASSERT_NE(Client.UploadChunked(&data, QStringLiteral("/Kept.vexa"), 4 * MiB), nullptr);
    // Only the calls of the second attempt. 4194304 + 2097152 bytes follow the 4194304 from before
    // the failure, which makes 10485760; the first chunk is not sent again.
    EXPECT_EQ(DbxSessionCalls(Server).mid(before),
              (QStringList{QStringLiteral("append 0"), QStringLiteral("append 4194304"),
                           QStringLiteral("append 2097152"), QStringLiteral("finish 0")}));
    EXPECT_EQ(Server.Entries().value(QStringLiteral("/kept.vexa")).Content, data.data());
    EXPECT_TRUE(Client.ChunkedUploads().isEmpty());

    // Another path's session is not taken for this one (case counts).
    Server.FailNext("/2/files/upload_session/append", 503, "busy", 1);
    // The path is remembered exactly as written. "/other.vexa" names the same file for the server,
    // yet it does not resume this session.
    EXPECT_FALSE(Raised([&] { Client.UploadChunked(&data, QStringLiteral("/Other.vexa"), 4 * MiB); }).isEmpty());
    const int sessions = Server.SessionCount();
    ASSERT_NE(Client.UploadChunked(&data, QStringLiteral("/other.vexa"), 4 * MiB), nullptr);
    EXPECT_EQ(Server.SessionCount(), sessions) << "a new session, finished; the old one stays open";
}

// A session the server no longer knows is not replaced within the same call. That call raises and
// removes the remembered session, and only the following one begins with a new start.
TEST_F(DropboxTest, aSessionTheServerForgotIsDroppedAndTheNextCallStartsAnew) {
    constexpr qint64 MiB = 1024 * 1024;
    QBuffer data;
    data.setData(DbxPattern(9 * MiB));
    data.open(QIODevice::ReadOnly);
    Server.FailNext("/2/files/upload_session/append", 500, "down", 1);
    EXPECT_FALSE(Raised([&] { Client.UploadChunked(&data, QStringLiteral("/k.vexa"), 4 * MiB); }).isEmpty());
    Server.ForgetSessions();
    EXPECT_EQ(Raised([&] { Client.UploadChunked(&data, QStringLiteral("/k.vexa"), 4 * MiB); }),
              QStringLiteral("not_found/.."));
    EXPECT_TRUE(Client.ChunkedUploads().isEmpty());
    ASSERT_NE(Client.UploadChunked(&data, QStringLiteral("/k.vexa"), 4 * MiB), nullptr);
    EXPECT_EQ(Server.Entries().value(QStringLiteral("/k.vexa")).Content, data.data());

    // Two offset disagreements in a row, a 409 without "error", one that
    // is not JSON: raised.
    struct TCase {
        QByteArray Body;
        QString Message;
    };
    // The last case differs from the create_folder test above: for a session call, a 409 whose
    // body is not JSON ends as the status line and not as the body's text.
    const TCase cases[] = {
        {R"({"error_summary":"closed/..","error":{".tag":"closed"}})", QStringLiteral("closed/..")},
        {R"({"error_summary":"too_many/.."})", QStringLiteral("too_many/..")},
        {"conflict", QStringLiteral("HTTP/1.1 409 Conflict")},
    };
    for (const TCase& c : cases) {
        Server.FailNext("/2/files/upload_session/start", 409, c.Body, 1);
        EXPECT_EQ(Raised([&] { Client.UploadChunked(&data, QStringLiteral("/c.vexa"), 4 * MiB); }), c.Message);
    }
    // The first disagreement is answered by a new attempt at the offset the server names, the
    // second in a row is raised. This bound keeps a server that always disagrees from holding the
    // client in a loop.
    Server.FailNext("/2/files/upload_session/start", 409,
                    R"({"error_summary":"incorrect_offset/..","error":{".tag":"incorrect_offset","correct_offset":0}})",
                    2);
    EXPECT_EQ(Raised([&] { Client.UploadChunked(&data, QStringLiteral("/c.vexa"), 4 * MiB); }),
              QStringLiteral("incorrect_offset/.."));
}

TEST_F(DropboxTest, chunkedUploadLimitsAreCheckedBeforeAnythingIsSent) {
    // Twice the limit of a single upload. That size is fine for a chunked upload, so only the
    // chunk size can be the cause of the refusal.
    TSizedStream huge(TDropbox::MaxUploadSize * 2);
    struct TCase {
        QIODevice* Stream;
        qint64 Chunk;
        QString Message;
    };
    // The chunk limit is exclusive like that of Upload: a chunk of exactly MaxUploadSize is
    // refused.
    const TCase cases[] = {
        {nullptr, 1024, QStringLiteral("Stream can not be nil")},
        {&huge, TDropbox::MaxUploadSize, QStringLiteral("Dropbox API does not allow chunks larger than 150MB")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Raised([&] { Client.UploadChunked(c.Stream, QStringLiteral("/x"), c.Chunk); }), c.Message);
    EXPECT_EQ(huge.BytesRead(), 0);
    // The token request is missing too, so both checks come before any contact with the server.
    EXPECT_EQ(Server.Http().RequestCount(), 0);
}


TEST_F(DropboxTest, aLargeChunkedUploadReadsItsStreamChunkByChunk) {
    constexpr qint64 MiB = 1024 * 1024;
    // The server runs in the same process, so bodies or content kept by it would count in the
    // memory measured below.
    Server.Http().SetRecordedBodyLimit(1024);
    Server.SetContentLimit(0);
    TSizedStream stream(200 * MiB);
    Client.OnUploadProgress = [&](qint64 position, qint64, bool&) {
        // Never read far ahead of what went out.
        EXPECT_LE(stream.BytesRead(), position + 4 * MiB + 1024 * 1024);
    };
    // Taken right before the upload, so that the growth measured afterwards belongs to it. A
    // negative answer means that the peak cannot be measured here, and the test is skipped.
    const qint64 before = vexatest::PeakResidentKiB(true);
    if (before < 0) GTEST_SKIP() << "the kernel keeps no resettable peak";
    TDFileInfo* entry = Client.UploadChunked(&stream, QStringLiteral("/big.vexa"), 4 * MiB);
    const qint64 peak = vexatest::PeakResidentKiB(false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Size(), quint64(200 * MiB));
    EXPECT_EQ(stream.BytesRead(), 200 * MiB) << "every byte read once";
    // The client and the loopback server each hold about one chunk (the
    // server a received one and its copy while it answers); the two
    // threads' allocator arenas add a varying few MiB under load (35 MiB
    // seen once). Reading the stream whole would add its 200 MiB.
    EXPECT_LT(peak - before, 64 * 1024) << "peak grew by " << (peak - before) << " KiB";
}

// The target stream is emptied and written from its start, whatever it held and wherever it stood.
// After a failure or a cancel its content must not be taken for the file.
TEST_F(DropboxTest, downloadsReplaceTheStreamAndACancelClosesTheConnection) {
    constexpr qint64 MiB = 1024 * 1024;
    Server.AddFile(QStringLiteral("/Kept.vexa"), DbxPattern(8 * MiB));
    QBuffer stream;
    stream.setData("old content that goes");
    stream.open(QIODevice::ReadWrite);
    // A position inside the old content: writing on from here would leave the first four bytes in
    // front of the file.
    stream.seek(4);
    QList<qint64> positions;
    Client.OnDownloadProgress = [&](qint64 position, qint64 total, bool&) {
        positions << position;
        EXPECT_EQ(total, 8 * MiB);
    };
    TDFileInfo* entry = Client.DownloadByPathName(QStringLiteral("/kept.vexa"), stream);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Size(), quint64(8 * MiB));
    EXPECT_EQ(stream.data(), DbxPattern(8 * MiB));
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.first(), 0);
    EXPECT_EQ(positions.last(), 8 * MiB);
    // By entry; a missing path raises its summary and leaves the stream empty.
    EXPECT_NE(Client.Download(entry, stream), nullptr);
    // The stream still holds the file from the download before, so its being empty shows that it
    // is cleared even when the request fails.
    EXPECT_EQ(Raised([&] { Client.DownloadByPathName(QStringLiteral("/none"), stream); }),
              QStringLiteral("path/not_found/.."));
    EXPECT_TRUE(stream.data().isEmpty());
    // An expired token: refreshed, the stream holds the file once.
    Server.ExpireTokens();
    EXPECT_NE(Client.DownloadByPathName(QStringLiteral("/kept.vexa"), stream), nullptr);
    // Exactly one copy: neither the body of the 401 answer nor a second pass adds to the stream.
    EXPECT_EQ(stream.data().size(), 8 * MiB);

    // Cancels at the first report of 1 MiB or more, well before the end at 8 MiB.
    Client.OnDownloadProgress = [](qint64 position, qint64, bool& cancel) { cancel = position >= 1024 * 1024; };
    EXPECT_EQ(Raised([&] { Client.DownloadByPathName(QStringLiteral("/kept.vexa"), stream); }),
              QStringLiteral("Cancelled"));
    // What arrived before the cancel stays in the stream, so the caller has to discard it.
    EXPECT_GE(stream.data().size(), 1024 * 1024);
    EXPECT_LT(stream.data().size(), 8 * MiB) << "partly written";
}

TEST_F(DropboxTest, theClientAsksForTLS12AFreshConnectionAndTwoRedirectsAtMost) {
    const THTTPClient& http = Client.HTTP();
    EXPECT_TRUE(http.TLS12OrNewer);
    EXPECT_TRUE(http.FreshConnection);
    EXPECT_TRUE(http.HandleRedirects);
    EXPECT_EQ(http.MaxRedirects, 2);
    EXPECT_EQ(http.ConnectTimeoutMs, 600000);
    EXPECT_EQ(http.ReadTimeoutMs, 600000);
    // Three calls: three connections.
    const int before = Server.Http().ConnectionCount();
    // The first listing needs two connections, one for the token and one for itself; the second
    // reuses the token and needs one.
    Names(QString());
    Names(QString());
    EXPECT_EQ(Server.Http().ConnectionCount() - before, 3) << "token, listing, listing";
    // The proxy settings are passed on to the HTTP client. They come last in the test, because a
    // call made after them would go to a proxy that does not exist.
    Client.SetProxyType(ptHTTP);
    Client.SetProxyServer(QStringLiteral("proxy.invalid"));
    Client.SetProxyPort(3128);
    EXPECT_EQ(Client.HTTP().ProxyHost, QStringLiteral("proxy.invalid"));
    EXPECT_EQ(Client.HTTP().ProxyPort, 3128);
    EXPECT_EQ(Client.HTTP().ProxyType, ptHTTP);
    Client.SetProxyType(ptNone);
    EXPECT_EQ(Client.HTTP().ProxyType, ptNone);
}

} // namespace
