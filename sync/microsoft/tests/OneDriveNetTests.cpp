/*
 * Runs a OneDrive client against a loopback Graph server and checks both ends: what the client
 * returns or throws, and which requests the server recorded. The fixture joins one client to one
 * server through Prepare, whose hooks gather the log text and the upload progress in the fixture's
 * own members. Tests seed the server or arm a fault first, then call the client, then read back
 * items, requests and log. Token renewal runs through most of it, since a prepared client holds a
 * refresh token but no access token, so its first call to the service has to fetch one. The
 * content helpers supply bytes of an exact length, which puts uploads just at or just over the
 * limit between one PUT and an upload session.
 */
#include "core/web/WebAPIClient.h"
#include "sync/microsoft/OneDrive.h"
#include "testing/LoopbackPeers.h"
#include "testing/MicrosoftGraphServer.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using vexatest::HttpRequest;
using vexatest::MicrosoftGraphServer;
using Fault = MicrosoftGraphServer::Fault;

// Bytes in memory that remember the largest single read.
class TOneDriveReadWatch : public QBuffer {
public:
    // The buffer works on the member copy, so the caller's array may go away while the device is
    // still being read. setBuffer comes before open because QBuffer ignores a new buffer once it
    // is open.
    explicit TOneDriveReadWatch(const QByteArray& data) : FData(data) {
        setBuffer(&FData);
        open(QIODevice::ReadOnly);
    }
    qint64 LargestRead = 0;

protected:
    // Records the size asked for, not the size delivered, so a caller asking for the whole file at
    // once is noticed even when fewer bytes are left.
    qint64 readData(char* data, qint64 max) override {
        LargestRead = std::max(LargestRead, max);
        return QBuffer::readData(data, max);
    }

private:
    QByteArray FData;
};

// Fills size bytes by index, so the same size gives the same content again. i * 13 modulo 26 is 0
// for even and 13 for odd i: the bytes run A, N, A, N.
QByteArray OneDrivePattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('A' + (i * 13) % 26);
    return bytes;
}

class OneDriveTest : public ::testing::Test {
protected:
    // Runs after all members below are constructed, so Server already has an address when Drive is
    // pointed at it.
    OneDriveTest() { Prepare(Drive, Server); }

    // Points both endpoints of the client at one server and hands it the first refresh token that
    // a new server accepts. The hooks capture the fixture, so clients made inside a test write to
    // the same Log and progress members as Drive does.
    void Prepare(TOneDrive& drive, MicrosoftGraphServer& server) {
        drive.SetEndpoints(server.URL(), server.URL());
        BackupTargets::TClientHooks hooks;
        hooks.LogLine = [this](const QString& line) { Log += line + u'\n'; };
        hooks.Progress = [this](qint64 done, qint64 total) {
            // A lower count is a step back only within the same total. A second upload with
            // another total may start again from a small number.
            if (done < LastProgress.first && total == LastProgress.second) ProgressWentBack = true;
            LastProgress = {done, total};
            // Returning false asks the upload to stop. With CancelAt at 400000 a report of 327680
            // goes on and one of 655360 stops; zero switches the check off.
            return !CancelAt || done < CancelAt;
        };
        drive.Setup(QStringLiteral("graph-client"), QStringLiteral("http://localhost:8998/msauth"),
                    QStringLiteral("M.R3_refresh-0"), hooks);
    }

    // Looks at the fixture's Server alone; requests sent to servers that a test creates for itself
    // are not found here.
    std::vector<HttpRequest> RequestsEndingWith(const QByteArray& tail) const {
        std::vector<HttpRequest> result;
        for (const HttpRequest& r : Server.Requests())
            if (r.Path().endsWith(tail)) result.push_back(r);
        return result;
    }

    // Turns a thrown EVexaError into its message and a normal return into a fixed text, so one
    // comparison covers both. An exception of another family passes through and fails the test.
    static QString ErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const EVexaError& e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    }

    MicrosoftGraphServer Server;
    TOneDrive Drive;
    QString Log;
    // No real total is -1, so the first report cannot be mistaken for a step back.
    std::pair<qint64, qint64> LastProgress{-1, -1};
    bool ProgressWentBack = false;
    qint64 CancelAt = 0;
};

TEST(OneDriveRules, fragmentSizesAndDrives) {
    // Sizes round down to a multiple of 327680, with one unit as the least. 30000000 holds 91
    // whole units, 91 * 327680 = 29818880, and 62914560 is exactly 192 units, the largest size
    // accepted.
    const std::pair<qint64, qint64> sizes[] = {{0, 327680},      {327679, 327680},     {327680, 327680},
                                               {655359, 327680}, {30000000, 29818880}, {62914560, 62914560}};
    for (const auto& [given, used] : sizes)
        EXPECT_EQ(TOneDrive::RoundFragmentSize(given), used) << given;
    try {
        // One byte above the largest size is refused with an error instead of being rounded down
        // to 62914560.
        TOneDrive::RoundFragmentSize(62914561);
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("OneDrive API does not allow fragments larger than 60MB"));
    }
    // The drive is the part before the exclamation mark. An id without the mark belongs to the
    // user's own drive, "me", while a mark in first place gives an empty drive.
    EXPECT_EQ(TOneDrive::ExtractDriveID(QStringLiteral("D0C0FFEE!12")), QStringLiteral("D0C0FFEE"));
    EXPECT_EQ(TOneDrive::ExtractDriveID(QStringLiteral("01BYE5RZ")), QStringLiteral("me"));
    EXPECT_EQ(TOneDrive::ExtractDriveID(QStringLiteral("!7")), QString());
}

TEST_F(OneDriveTest, renewsTheTokenForTheAppFolderAndKeepsTheRotatedRefreshToken) {
    // The client has no access token yet, so this call must first trade its refresh token for a
    // new pair; that is the single token request expected below.
    EXPECT_EQ(Drive.RootFolderID(), Server.AppFolderID());
    const auto token = RequestsEndingWith("/common/oauth2/v2.0/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].Body,
              "client_id=graph-client&scope=Files.ReadWrite.AppFolder%20offline_access%20User.Read%20Sites."
              "ReadWrite.All"
              "&redirect_uri=http%3A%2F%2Flocalhost%3A8998%2Fmsauth&refresh_token=M.R3_refresh-0"
              "&grant_type=refresh_token");
    EXPECT_EQ(Drive.RefreshToken(), Server.CurrentRefreshToken());
    EXPECT_EQ(Drive.RefreshToken(), QStringLiteral("M.R3_refresh-1"));

    // The retired token is refused from now on.
    TOneDrive stale;
    // The second client starts with refresh-0, which the first client's renewal has just replaced.
    // The refusal must leave its stored token as it was.
    Prepare(stale, Server);
    EXPECT_EQ(ErrorOf([&] { stale.RootFolderID(); }), QStringLiteral("Invalid token"));
    EXPECT_EQ(stale.RefreshToken(), QStringLiteral("M.R3_refresh-0"));
}

TEST_F(OneDriveTest, switchingTheFolderModeDropsTheTokens) {
    Drive.SetAccessToken(QStringLiteral("a"));
    // Setting the mode the client is already in changes nothing; only the real switch below clears
    // both tokens, as they were granted for the other mode's scope.
    Drive.SetUseAppFolder(true);
    EXPECT_EQ(Drive.AccessToken(), QStringLiteral("a"));
    Drive.SetUseAppFolder(false);
    EXPECT_EQ(Drive.AccessToken(), QString());
    EXPECT_EQ(Drive.RefreshToken(), QString());
}

TEST_F(OneDriveTest, repeatsOnceWithANewTokenAfter401Or403) {
    for (const Fault fault : {Fault::Unauthorized, Fault::Forbidden}) {
        MicrosoftGraphServer server;
        TOneDrive drive;
        Prepare(drive, server);
        // The fault strikes once. The client fetches a token, is refused, fetches a second one and
        // repeats the call, which gives two grants and refresh-2.
        server.FailNext("GET", "/v1.0/me/drive/special/approot", fault);
        EXPECT_EQ(drive.RootFolderID(), server.AppFolderID());
        EXPECT_EQ(server.TokenGrants(), 2);
        EXPECT_EQ(drive.RefreshToken(), QStringLiteral("M.R3_refresh-2"));
    }
    // Two faults in a row hit the call and its single repeat, so the second refusal reaches the
    // caller with its status and the service's own text.
    Server.FailNext("GET", "/v1.0/me/drive/special/approot", Fault::Unauthorized, 2);
    try {
        Drive.RootFolderID();
        FAIL() << "no error";
    } catch (const EHTTPStatusError& e) {
        EXPECT_EQ(e.Status(), 401);
        EXPECT_EQ(e.Message(),
                  QStringLiteral("HTTP/1.1 401 Unauthorized: Access token has expired or is not yet valid."));
    }
}

TEST_F(OneDriveTest, loadsTheWholeTreeBreadthFirstOverPages) {
    // The app folder has four children, so pages of two make it take two requests; Backups with
    // two children and Inner with one take a single request each.
    Server.SetPageSize(2);
    const QString app = Server.AppFolderID();
    const QString backups = Server.AddFolder(QStringLiteral("Backups"), app);
    for (int i = 1; i <= 3; ++i)
        Server.AddFile(QStringLiteral("top%1").arg(i), app);
    const QString inner = Server.AddFolder(QStringLiteral("Inner"), backups);
    Server.AddFile(QStringLiteral("b1"), backups);
    Server.AddFile(QStringLiteral("deep"), inner);
    Server.ExpireAccessTokens();
    Drive.Load();
    QStringList titles;
    for (const auto& d : Drive.Documents())
        titles << d.Title + (d.IsFolder ? QStringLiteral("/") : QString());
    // In the list a folder stands directly before what it contains, at any depth, and the three
    // top files come in the reverse of the order they were added.
    EXPECT_EQ(titles, QStringList({"Backups/", "Inner/", "deep", "b1", "top3", "top2", "top1"}));
    EXPECT_EQ(Drive.FoldersCount(), 2);
    // Two pages of the app folder, one of each folder.
    EXPECT_EQ(RequestsEndingWith("/children").size(), 4u);
    const auto& deep = Drive.Documents().at(2);
    EXPECT_EQ(deep.ParentID, inner);
}

TEST_F(OneDriveTest, createsFoldersAtTheTopAndBelowAFolder) {
    const auto top = Drive.CreateFolder(QStringLiteral("Vexa Backups"), QString());
    EXPECT_TRUE(top.IsFolder);
    EXPECT_EQ(top.ParentID, Server.AppFolderID());
    const auto below = Drive.CreateFolder(QStringLiteral("Older"), top.ID);
    EXPECT_EQ(below.ParentID, top.ID);
    const auto calls = RequestsEndingWith("/children");
    ASSERT_EQ(calls.size(), 2u);
    // A folder made without a parent is addressed through the app folder itself. One made below a
    // folder goes through that folder's id, with the drive part of the id in lower case.
    EXPECT_EQ(calls[0].Path(), "/v1.0/me/drive/special/approot/children");
    EXPECT_TRUE(calls[1].Path().startsWith("/v1.0/drives/d0c0ffee00000001/items/"));
    EXPECT_EQ(ErrorOf([&] { Drive.CreateFolder(QStringLiteral("Vexa Backups"), QString()); }),
              QStringLiteral("HTTP/1.1 409 Conflict: The specified item name already exists."));
    // The refused duplicate must not be added to the client's own list.
    EXPECT_EQ(Drive.FoldersCount(), 2);
}

TEST_F(OneDriveTest, fourMiBGoInOnePutAndOneByteMoreThroughASession) {
    const QString folder = Server.AddFolder(QStringLiteral("Vexa Backups"), Server.AppFolderID());
    // The limit is 4194304 bytes and still counts as small, so the fragment size handed to Upload
    // below plays no part.
    const QByteArray small = OneDrivePattern(TOneDrive::SingleUploadLimit);
    TOneDriveReadWatch smallFile(small);
    const auto one = Drive.Upload(smallFile, folder, QStringLiteral("db.backup_1"), 30000000);
    EXPECT_EQ(Server.FindByName(QStringLiteral("db.backup_1")).Content, small);
    EXPECT_EQ(one.ParentID, folder);
    EXPECT_EQ(RequestsEndingWith(":/content").size(), 1u);
    EXPECT_TRUE(RequestsEndingWith("/createUploadSession").empty());

    // One byte over the limit switches to a session: four fragments of 983040 bytes make 3932160,
    // and the last one carries the remaining 262145, which need not be a whole unit.
    const QByteArray large = OneDrivePattern(TOneDrive::SingleUploadLimit + 1);
    TOneDriveReadWatch largeFile(large);
    const auto two = Drive.Upload(largeFile, folder, QStringLiteral("db.backup_2"), 1000000);
    EXPECT_EQ(Server.FindByName(QStringLiteral("db.backup_2")).Content, large);
    EXPECT_EQ(RequestsEndingWith(":/content").size(), 1u);
    EXPECT_EQ(RequestsEndingWith("/createUploadSession").size(), 1u);
    // 1,000,000 rounds down to three units; the last fragment holds the rest.
    const std::vector<QByteArray> expected = {
        "bytes 0-983039/4194305", "bytes 983040-1966079/4194305", "bytes 1966080-2949119/4194305",
        "bytes 2949120-3932159/4194305", "bytes 3932160-4194304/4194305"};
    EXPECT_EQ(Server.AcceptedFragments(), expected);
    // Fragments go to the session's own address, and the access token must not travel with them.
    for (const auto& r : Server.Requests())
        if (r.Path().startsWith("/upload/session/")) EXPECT_EQ(r.Header("Authorization"), QByteArray());
    // The bound of 1048576 lies above one fragment and well below the 4194305 bytes of the file,
    // so reading the file in one piece would break it.
    EXPECT_LE(largeFile.LargestRead, 1024 * 1024);
    EXPECT_EQ(LastProgress, std::make_pair(qint64(large.size()), qint64(large.size())));
    EXPECT_FALSE(ProgressWentBack);
    EXPECT_EQ(Drive.Documents().back().ID, two.ID);

    // The log gives the size of a fragment in place of its bytes. Tokens and the session address
    // must stay out of it, and the uploadUrl keeps just its host.
    EXPECT_TRUE(Log.contains(QStringLiteral("(983040 bytes of content)")));
    EXPECT_FALSE(Log.contains(QString::fromLatin1(large.left(64))));
    EXPECT_FALSE(Log.contains(QStringLiteral("EwB-access")));
    EXPECT_FALSE(Log.contains(QStringLiteral("M.R3_refresh")));
    EXPECT_FALSE(Log.contains(QStringLiteral("/upload/session/")));
    EXPECT_TRUE(Log.contains(QStringLiteral("\"uploadUrl\":\"%1/***\"").arg(Server.URL())));
}

TEST_F(OneDriveTest, theBackupsFragmentSizeSendsUnitsOf320KiB) {
    const QByteArray content = OneDrivePattern(31000000);
    QBuffer file;
    file.setData(content);
    file.open(QIODevice::ReadOnly);
    // An empty folder id means the app folder. 30000000 rounds to 29818880, which leaves 1181120
    // bytes for the second fragment.
    Drive.Upload(file, QString(), QStringLiteral("db.backup_3"), 30000000);
    const std::vector<QByteArray> expected = {"bytes 0-29818879/31000000",
                                              "bytes 29818880-30999999/31000000"};
    EXPECT_EQ(Server.AcceptedFragments(), expected);
    EXPECT_EQ(Server.FindByName(QStringLiteral("db.backup_3")).ParentID, Server.AppFolderID());
    EXPECT_EQ(Server.FindByName(QStringLiteral("db.backup_3")).Content.size(), content.size());
}

TEST_F(OneDriveTest, aLostSessionStartsOverWithANewOne) {
    // The first fragment finds its session gone, so the client has to open a new one and send the
    // content again from the first byte. The fragment size 0 below stands for one unit of 327680.
    Server.FailNext("PUT", "/upload/session/", Fault::SessionGone);
    const QByteArray content = OneDrivePattern(TOneDrive::SingleUploadLimit + 5000);
    QBuffer file;
    file.setData(content);
    file.open(QIODevice::ReadOnly);
    Drive.Upload(file, QString(), QStringLiteral("again"), 0);
    EXPECT_EQ(RequestsEndingWith("/createUploadSession").size(), 2u);
    EXPECT_EQ(Server.FindByName(QStringLiteral("again")).Content, content);
}

TEST_F(OneDriveTest, refusesATooLargeFragmentSizeBeforeAnyRequest) {
    QBuffer file;
    file.setData(OneDrivePattern(TOneDrive::SingleUploadLimit + 1));
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(ErrorOf([&] { Drive.Upload(file, QString(), QStringLiteral("x"), 62914561); }),
              QStringLiteral("OneDrive API does not allow fragments larger than 60MB"));
    // Not even a token request may have gone out, so the size is checked before the client talks
    // to the service.
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(OneDriveTest, aProgressHandlerCancelsTheUpload) {
    // The first fragment ends at 327680, below this mark, so the session is already open and in
    // use when a later report stops the upload.
    CancelAt = 400000;
    QBuffer file;
    file.setData(OneDrivePattern(TOneDrive::SingleUploadLimit + 1));
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(ErrorOf([&] { Drive.Upload(file, QString(), QStringLiteral("x"), 327680); }),
              QStringLiteral("Cancelled"));
    // FindByName answers with an item of empty ID when nothing has that name; no half-sent file
    // may be left.
    EXPECT_EQ(Server.FindByName(QStringLiteral("x")).ID, QString());
    // The session given up is cancelled at the service.
    EXPECT_EQ(Server.OpenSessions(), 0);
    EXPECT_EQ(Server.Requests().back().Method, "DELETE");
}

TEST_F(OneDriveTest, failuresOfTheServiceEndAsTheirMessages) {
    struct Case {
        Fault Kind;
        const char* Message;
    };
    const Case cases[] = {{Fault::ServerError, "HTTP/1.1 503 Service Unavailable: Service unavailable"},
                          {Fault::MalformedJSON, "Invalid server response"}};
    for (const Case& c : cases) {
        // A server and client for each case, so that tokens and faults of one case cannot touch
        // the next.
        MicrosoftGraphServer server;
        TOneDrive drive;
        Prepare(drive, server);
        server.FailNext("GET", "/v1.0/me/drive/special/approot/children", c.Kind);
        EXPECT_EQ(ErrorOf([&] { drive.Load(); }), QString::fromUtf8(c.Message));
    }
}

TEST_F(OneDriveTest, awkwardNamesReachTheServiceIntact) {
    const QString names[] = {QStringLiteral("Anna's.backup_1"),
                             QStringLiteral("back\\slash.backup_2"),
                             QStringLiteral("100%.backup_3"),
                             QStringLiteral("#hash?.backup_4"),
                             QStringLiteral("Überstunden ½ €.backup_5"),
                             QStringLiteral("a&b=c+d .backup_6")};
    for (const QString& name : names) {
        QBuffer file;
        // The content is the name itself, so content stored under the wrong name would show.
        file.setData(name.toUtf8());
        file.open(QIODevice::ReadOnly);
        const auto uploaded = Drive.Upload(file, QString(), name, 0);
        EXPECT_EQ(uploaded.Title, name);
        EXPECT_EQ(Server.FindByName(name).Content, name.toUtf8()) << name.toStdString();
    }
    const auto folder = Drive.CreateFolder(QStringLiteral("Ünïcode 'folder' #1?"), QString());
    EXPECT_EQ(Server.FindByName(QStringLiteral("Ünïcode 'folder' #1?")).ID, folder.ID);
}

TEST_F(OneDriveTest, idsWithoutADrivePartAreAddressedInTheUsersOwnDrive) {
    // Ids now come without an exclamation mark, so no drive can be read from them and the client
    // must fall back to "me".
    Server.SetBusinessIDs(true);
    const QString folder = Server.AddFolder(QStringLiteral("Vexa Backups"), Server.AppFolderID());
    const QString old = Server.AddFile(QStringLiteral("old"), folder);
    QBuffer file;
    file.setData("new copy");
    file.open(QIODevice::ReadOnly);
    // Neither id has been listed: the client knows no drive for them.
    Drive.Upload(file, folder, QStringLiteral("new"), 0);
    Drive.Delete(old);
    EXPECT_EQ(Server.FindByName(QStringLiteral("new")).ParentID, folder);
    EXPECT_EQ(Server.FindByName(QStringLiteral("old")).ID, QString());
    EXPECT_TRUE(Server.Requests().back().Path().startsWith("/v1.0/me/drive/items/01BYE5RZ"));
}

TEST_F(OneDriveTest, aFailingTokenEndpointIsNotTakenForARefusedToken) {
    Server.FailNext("POST", "/common/oauth2/v2.0/token", Fault::ServerError);
    EXPECT_EQ(ErrorOf([&] { Drive.RootFolderID(); }),
              QStringLiteral("HTTP/1.1 503 Service Unavailable: Service unavailable"));
    // The 503 must not make the client drop its refresh token: the second call succeeds with the
    // same one.
    EXPECT_EQ(Drive.RootFolderID(), Server.AppFolderID());
}

TEST_F(OneDriveTest, deletesAnItem) {
    const QString id = Server.AddFile(QStringLiteral("old"), Server.AppFolderID());
    // The item is listed before it is deleted. Deleting the same id again still goes to the
    // service, whose 404 becomes the message.
    Drive.Load();
    Drive.Delete(id);
    EXPECT_EQ(Server.FindByName(QStringLiteral("old")).ID, QString());
    EXPECT_EQ(ErrorOf([&] { Drive.Delete(id); }), QStringLiteral("HTTP/1.1 404 Not Found: Item not found"));
}

} // namespace
