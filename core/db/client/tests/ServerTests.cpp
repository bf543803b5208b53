/*
 * Runs the client classes against a live server instead of a local file: a refused login, a port
 * with no listener, connections cut under open transactions, and event listeners under load.
 * VEXA_REQUIRE_TEST_SERVER opens each test and supplies the settings s. Where a test needs a
 * database, ServerDatabase creates the file through the server and Attach hands out separate
 * connections to it. The cut test sends those connections through a TcpProxy, so it can drop the
 * sockets while the server itself stays up.
 */
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/tests/EventStress.h"
#include "testing/TcpProxy.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using vexatest::ServerSettings;

// A database file made through the test server, dropped afterwards.
class ServerDatabase {
public:
    // FPath is computed from FFolder, and members are initialised in declaration order, so FFolder
    // has to stay declared before FPath.
    explicit ServerDatabase(const ServerSettings& s) : FSettings(s), FPath(FFolder.File("server.vexa")) {
        TIBDatabase db;
        db.SetLoginPrompt(false);
        db.SetDatabaseName(s.DatabaseName(FPath));
        // CreateDatabase takes its parameters as one clause of SQL text, quotes included, unlike
        // the name=value entries that Attach passes for Open.
        db.SetParams({QStringLiteral("USER '%1' PASSWORD '%2'").arg(s.User, s.Password)});
        db.CreateDatabase();
        db.Close();
    }
    // The address goes before a colon and the path, so one file can be reached directly or through
    // a proxy's host and port. With connect false the database comes back closed, which leaves the
    // caller free to change Params before Open.
    std::unique_ptr<TIBDatabase> Attach(const QString& address, bool connect = true) const {
        auto db = std::make_unique<TIBDatabase>();
        db->SetLoginPrompt(false);
        db->SetDatabaseName(address + u':' + FPath);
        db->SetParams({"user_name=" + FSettings.User, "password=" + FSettings.Password});
        if (connect) db->Open();
        return db;
    }

private:
    ServerSettings FSettings;
    vexatest::TempFolder FFolder;
    QString FPath;
};

TEST(Server, WrongPasswordGivesTheEngineText) {
    VEXA_REQUIRE_TEST_SERVER(s);
    ServerDatabase file(s);
    auto ok = file.Attach(s.Address());
    EXPECT_TRUE(ok->Connected());
    EXPECT_EQ(TIBDatabaseInfo(ok.get()).PageSize(), 8192);

    auto db = file.Attach(s.Address(), false);
    db->Params().SetValue("password", "not-the-password");
    try {
        db->Open();
        FAIL();
    } catch (const EIBInterBaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("Your user name and password are not defined.")) << e.what();
    }
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->Handle(), 0u);
}

TEST(Server, UnreachableServerGivesTheNetworkText) {
    VEXA_REQUIRE_TEST_SERVER(s);
    TIBDatabase db;
    db.SetLoginPrompt(false);
    // A port nobody listens on: the proxy's, after it is gone.
    int port = 0;
    {
        vexatest::TcpProxy probe("127.0.0.1", s.Port);
        port = probe.Port();
    }
    db.SetDatabaseName(QStringLiteral("127.0.0.1/%1:/nowhere.vexa").arg(port));
    db.SetParams({"user_name=" + s.User, "password=" + s.Password});
    try {
        db.Open();
        FAIL();
    } catch (const EIBInterBaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("Unable to complete network request to host")) << e.what();
    }
    EXPECT_FALSE(db.Connected());
}

TEST(Server, CutConnectionClosesByForceAndCallsTheHandler) {
    VEXA_REQUIRE_TEST_SERVER(s);
    ServerDatabase file(s);
    vexatest::TcpProxy proxy("127.0.0.1", s.Port);
    const QString viaProxy = QStringLiteral("127.0.0.1/%1").arg(proxy.Port());

    auto db = file.Attach(viaProxy);
    int lost = 0, afterDisconnect = 0;
    db->OnConnectionLost = [&](TObject*) { ++lost; };
    db->AfterDisconnect = [&](TObject*) { ++afterDisconnect; };
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    // CutAll drops the connections that exist now; the proxy goes on accepting new ones, which the
    // second and third attachments below rely on.
    proxy.CutAll();
    // The next examined call finds the connection gone.
    TIBDatabaseInfo info(db.get());
    EXPECT_EQ(info.PageSize(), 0); // the handled call reads a zeroed answer
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(afterDisconnect, 1);
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(tr.InTransaction());

    // A commit after the cut leaves the transaction inactive and the database closed.
    auto second = file.Attach(viaProxy);
    second->OnConnectionLost = [&](TObject*) { ++lost; };
    TIBTransaction tr2;
    tr2.SetDefaultDatabase(second.get());
    tr2.StartTransaction();
    proxy.CutAll();
    // Commit may either return or raise here, and both outcomes pass. What is fixed is the state
    // afterwards, and the code -902 if something is raised.
    try {
        tr2.Commit();
    } catch (const EIBError& e) {
        // Raised only when the engine reports the cut as a network failure.
        EXPECT_EQ(e.SQLCode(), -902) << e.what();
    }
    EXPECT_FALSE(tr2.InTransaction());
    EXPECT_FALSE(second->Connected());

    // Without a handler the loss is raised.
    auto third = file.Attach(viaProxy);
    TIBTransaction tr3;
    tr3.SetDefaultDatabase(third.get());
    tr3.StartTransaction();
    proxy.CutAll();
    EXPECT_THROW(TIBDatabaseInfo(third.get()).PageSize(), EIBInterBaseError);
    EXPECT_FALSE(third->Connected());
    EXPECT_FALSE(tr3.InTransaction());
    // Asking a database that is already closed answers false and does not raise.
    EXPECT_FALSE(third->TestConnected());
}

TEST(Server, EventStressOnManyConnections) {
    VEXA_REQUIRE_TEST_SERVER(s);
    const double seconds = vexatest::StressSeconds(3);
    constexpr int listeners = 6;
    std::vector<std::unique_ptr<ServerDatabase>> files; // 0 shared, n + 1 listener n's own
    // The bound is inclusive: 6 listeners need 7 files, index 0 for the shared one and 1 to 6 for
    // their own.
    for (int i = 0; i <= listeners; ++i)
        files.push_back(std::make_unique<ServerDatabase>(s));
    const QString address = s.Address();
    vexatest::TEventStress stress([&](int file) { return files[size_t(file)]->Attach(address); }, listeners, 2,
                                  seconds);
    // The callback holds files and address by reference, so both are declared before stress and
    // outlive it.
    stress.Run();
    EXPECT_EQ(stress.Failures(), QStringList());
    EXPECT_GE(stress.Cycles, listeners);
    EXPECT_GT(stress.Closes, 0);
    std::printf("event stress, server: %.0f s, %d cycles, %d closes, %d posts, %d alerts\n", seconds,
                stress.Cycles.load(), stress.Closes.load(), stress.Posts.load(), stress.Alerts.load());
}

} // namespace
