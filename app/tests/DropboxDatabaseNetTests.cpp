// The upload of a database kept in Dropbox through the program's client,
// against the loopback Dropbox: the file's bytes arrive under its Dropbox
// name, the revision and the refresh token come back, a refused upload
// raises.
#include "app/DropboxDatabase.h"

#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"
#include "testing/DropboxServer.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs the upload and download functions of the database client against a local Dropbox server
// that the fixture owns. SetUp points the global cloud settings at that server and writes a small
// local file. Each test then passes its own token, refresh token and revision variables, which the
// client reads and fills in by reference. The tests compare those variables, the server's entries
// and the local file's bytes, on success as well as on failure. TearDown resets the settings.
class DropboxDatabaseTest : public ::testing::Test {
protected:
    // The key and secret registered with the server match those put into the settings, and
    // "refresh-1" is the token the tests pass in. All three must agree for the client to get an
    // access token.
    void SetUp() override {
        Server.SetApp(QStringLiteral("dbx-key"), QStringLiteral("dbx-secret"), QStringLiteral("refresh-1"));
        Settings::CloudApps::DropboxAPIURL = Server.URL();
        Settings::CloudApps::DropboxContentURL = Server.URL();
        Settings::CloudApps::DropboxAppKey = QStringLiteral("dbx-key");
        Settings::CloudApps::DropboxAppSecret = QStringLiteral("dbx-secret");
        Local = Folder.File(QStringLiteral("kept.vexa"));
        QFile file(Local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // No explicit close is needed: the QFile goes out of scope at the end of SetUp, which
        // flushes and closes it before a test body reads the path.
        file.write("database bytes");
    }
    // The settings outlive the fixture while the server does not, so without the reset a later
    // test would inherit the address of a server that is gone.
    void TearDown() override {
        for (auto* setting : {&Settings::CloudApps::DropboxAPIURL, &Settings::CloudApps::DropboxContentURL,
                              &Settings::CloudApps::DropboxAppKey, &Settings::CloudApps::DropboxAppSecret})
            setting->Reset();
    }
    vexatest::TempFolder Folder;
    vexatest::DropboxServer Server;
    QString Local;
};

TEST_F(DropboxDatabaseTest, theClosedFileGoesUpAndItsRevisionAndTokensComeBack) {
    // The access token starts empty, so the client has to fetch one with the refresh token. The
    // revision starts as "old" to make a replaced value visible.
    QString token, refresh = QStringLiteral("refresh-1"), revision = QStringLiteral("old");
    ASSERT_TRUE(UploadDatabaseFile(Local, QStringLiteral("/Apps/Vexa/Kept.vexa"), token, refresh, revision));
    const auto entries = Server.Entries();
    // Entries are keyed by the lower-case path, while Display keeps the spelling of the upload:
    // "/Apps/Vexa/Kept.vexa" is found under "/apps/vexa/kept.vexa".
    ASSERT_TRUE(entries.contains(QStringLiteral("/apps/vexa/kept.vexa")));
    const auto entry = entries.value(QStringLiteral("/apps/vexa/kept.vexa"));
    EXPECT_EQ(entry.Content, QByteArray("database bytes"));
    EXPECT_EQ(entry.Display, QStringLiteral("/Apps/Vexa/Kept.vexa"));
    EXPECT_EQ(revision, entry.Rev);
    EXPECT_FALSE(token.isEmpty()) << "the access token the client got";
    EXPECT_EQ(refresh, QStringLiteral("refresh-1"));
}

TEST_F(DropboxDatabaseTest, aRefusedUploadRaisesAndLeavesTheValuesAlone) {
    // Arms one failure: the next call to the upload endpoint is answered with status 500.
    Server.FailNext("/2/files/upload", 500, "down");
    QString token, refresh = QStringLiteral("refresh-1"), revision = QStringLiteral("old");
    EXPECT_THROW(UploadDatabaseFile(Local, QStringLiteral("/kept.vexa"), token, refresh, revision), EVexaError);
    EXPECT_EQ(revision, QStringLiteral("old"));
    EXPECT_FALSE(Server.Exists(QStringLiteral("/kept.vexa")));
}

TEST_F(DropboxDatabaseTest, theKeptCopyComesDownWithItsRevision) {
    Server.AddFile(QStringLiteral("/Apps/Vexa/Kept.vexa"), "the newer copy");
    QString token, refresh = QStringLiteral("refresh-1"), revision = QStringLiteral("old");
    ASSERT_TRUE(DownloadDatabaseFile(Local, QStringLiteral("/apps/vexa/kept.vexa"), token, refresh, revision));
    QFile file(Local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the newer copy"));
    EXPECT_EQ(revision, Server.Entries().value(QStringLiteral("/apps/vexa/kept.vexa")).Rev);
}

TEST_F(DropboxDatabaseTest, aCopyStillAtTheKnownRevisionIsNotFetchedOverLocalChanges) {
    Server.AddFile(QStringLiteral("/kept.vexa"), "the copy uploaded last");
    const QString known = Server.Entries().value(QStringLiteral("/kept.vexa")).Rev;
    // The revision starts empty here, so finding the known one in it later proves that the call
    // filled it in even though no content was fetched.
    QString token, refresh = QStringLiteral("refresh-1"), revision;
    ASSERT_TRUE(DownloadDatabaseFile(Local, QStringLiteral("/kept.vexa"), token, refresh, revision, known));
    QFile file(Local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("database bytes"));
    EXPECT_EQ(revision, known);
    // The same QFile object is opened again below, and open() fails on a file that is already
    // open. Closing also releases the path before the next download writes to it.
    file.close();
    // Adding the same path again gives the entry a new revision, so it no longer equals the known
    // one and the content is fetched.
    Server.AddFile(QStringLiteral("/kept.vexa"), "uploaded elsewhere");
    ASSERT_TRUE(DownloadDatabaseFile(Local, QStringLiteral("/kept.vexa"), token, refresh, revision, known));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("uploaded elsewhere")) << "a newer revision comes down";
}

TEST_F(DropboxDatabaseTest, aFailedDownloadKeepsTheLocalCopy) {
    QString token, refresh = QStringLiteral("refresh-1"), revision = QStringLiteral("old");
    // Nothing was added to the server under this path, so the download fails there and the local
    // bytes from SetUp must survive.
    EXPECT_THROW(DownloadDatabaseFile(Local, QStringLiteral("/nowhere.vexa"), token, refresh, revision), EVexaError);
    QFile file(Local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("database bytes"));
    EXPECT_EQ(revision, QStringLiteral("old"));
}

TEST_F(DropboxDatabaseTest, aMissingLocalFileRaises) {
    QString token, refresh = QStringLiteral("refresh-1"), revision;
    EXPECT_THROW(UploadDatabaseFile(Folder.File(QStringLiteral("gone.vexa")), QStringLiteral("/gone.vexa"), token,
                                    refresh, revision),
                 EVexaError);
}

} // namespace
