// A server profile's run against a program database on the test server:
// the profile names the server and the database's path, the sync thread's
// own connection is the first database.

#include "core/db/client/IBDatabase.h"
#include "core/db/schema/Schema.h"
#include "core/items/SyncProfile.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/dbsync/ServerSync.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"
#include "testing/TestSupport.h"

using namespace vexatest;

namespace {

class ServerSyncTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        Saved = DBSyncKinds();
        // The later kinds are not this test's: entries that do nothing.
        TDBSyncKinds& k = DBSyncKinds();
        for (TDBSyncKinds::TEntry* e : {&k.Contacts, &k.CollectedContacts, &k.NoteIcons, &k.Notes, &k.Events,
                                        &k.ToDos, &k.Accounts, &k.Messages, &k.Passwords, &k.ItemLinks,
                                        &k.SyncProfiles, &k.Templates, &k.PGPKeys})
            *e = [](TDBSyncRun&) {};
    }
    void TearDown() override {
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }
    TDBSyncKinds Saved;
};

TEST_F(ServerSyncTest, aServerProfileSynchronisesTheOwnDatabaseWithTheServersBothWays) {
    VEXA_REQUIRE_TEST_SERVER(s);
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("office.vexa"));
    {
        TIBDatabase create;
        create.SetLoginPrompt(false);
        create.SetDatabaseName(s.DatabaseName(path));
        create.SetParams({QStringLiteral("USER '%1' PASSWORD '%2'").arg(s.User, s.Password),
                          QStringLiteral("PAGE_SIZE 4096")});
        create.CreateDatabase();
        create.Close();
    }
    const auto connect = [&] {
        auto db = std::make_unique<TDB>();
        db->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + s.User, QStringLiteral("password=") + s.Password});
        db->Open(s.DatabaseName(path));
        return db;
    };
    {
        auto owner = connect();
        RunCreationScripts(*owner);
        SetDatabaseID(*owner, 535353);
        AddCategory(*owner, QStringLiteral("Office"));
        owner->Close();
    }
    At(T0);
    AddCategory(*First, QStringLiteral("Home"));
    At(T0 + Minute);

    TThreadParamList profiles(*First);
    TThreadParam& p = *profiles.AddNew();
    p.SetSyncType(stVexaServer);
    p.SetName(QStringLiteral("Office server"));
    p.SetURL(QStringLiteral("\\\\") + s.Address());
    p.SetLogin(path);
    p.SetItemTypes(TItemTypes(1) << int(itTask));
    p.SetDirection(sd2Way);
    p.SetDeleteItems(false);
    p.Params().Assign(QStringList{QStringLiteral("Login=") + s.User, QStringLiteral("Password=") + s.Password});
    EXPECT_EQ(ServerProfileDatabaseName(p), s.Address() + u':' + path);

    // The adapter the sync thread finds for the type.
    TSyncAdapters::ClearForTesting();
    EXPECT_FALSE(TSyncAdapters::Registered(stVexaServer));
    RegisterServerSyncAdapter();
    EXPECT_TRUE(TSyncAdapters::Registered(stVexaServer));
    TSyncAdapters::ClearForTesting();
    RunServerSync(*First, p);

    const QStringList both{QStringLiteral("Home/255"), QStringLiteral("Office/255")};
    EXPECT_EQ(CustomCategories(*First), both);
    auto server = connect();
    EXPECT_EQ(CustomCategories(*server), both);
    // A first meeting keeps its rows on the server, under the server profile's type.
    EXPECT_GT(server->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where SyncType=29")), 0);
    EXPECT_EQ(First->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where SyncType=29")), 0);
    server->Close();
}

} // namespace
