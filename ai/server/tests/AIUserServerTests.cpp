// The AI user's server login against the test server: the login manager's
// operations through the security service, a creation whose server login
// fails, and the login check that proves the password by connecting.
#include "ai/server/AIAuthenticator.h"
#include "ai/server/AIFirebirdLogin.h"
#include "ai/server/tests/AIUserFixture.h"
#include "core/db/IBSecurityService.h"
#include "core/db/client/IBError.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using vexatest::AIUserTest;
using vexatest::S;
using vexatest::ServerSettings;

// A login of the test's own, in the name rule's letters.
QString ServerAILoginName() {
    // The process id, the clock and the counter keep names apart between runs and within one. A
    // seven-digit process id, eight clock digits and a one-digit counter give 5+7+1+8+1+1 = 23
    // characters, inside the 30 the name rule allows.
    static int counter = 0;
    return QStringLiteral("VXAI_%1_%2_%3")
        .arg(::getpid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
        .arg(++counter);
}

// Whether the server takes the login with the password.
bool ServerAccepts(const ServerSettings& s, const QString& login, const QString& password) {
    // Attaching to the service manager tests the password without opening a database. Any EIBError
    // reads as a refusal, whatever its cause, so a false answer says most beside a true one for
    // the same login. Other exceptions pass through to the test.
    try {
        TIBSecurityService as;
        as.SetLoginPrompt(false);
        as.SetParams({QStringLiteral("user_name=") + login, QStringLiteral("password=") + password});
        as.SetServerName(s.Address());
        as.Attach();
        as.Detach();
        return true;
    } catch (const EIBError&) {
        return false;
    }
}

// Passes every call to the real manager, but may deny that a login exists
// (so that the creation itself meets it) or fail after creating.
class TServerLoginProbe : public IAIUserFirebirdLogin {
public:
    explicit TServerLoginProbe(std::shared_ptr<IAIUserFirebirdLogin> Real) : FReal(std::move(Real)) {}
    // With DenyExisting set the real manager isn't asked at all, and the store goes on to
    // CreateLogin as if the name were free.
    bool LoginExists(const QString& UserName) override { return !DenyExisting && FReal->LoginExists(UserName); }
    void CreateLogin(const QString& UserName, const QString& Password) override {
        FReal->CreateLogin(UserName, Password);
    }
    void ChangePassword(const QString& UserName, const QString& Password) override {
        FReal->ChangePassword(UserName, Password);
    }
    void DropLogin(const QString& UserName) override { FReal->DropLogin(UserName); }
    bool DenyExisting = false;

private:
    std::shared_ptr<IAIUserFirebirdLogin> FReal;
};

// Works with a second database beside the fixture's own DB: Owner, reached through the server.
// Logins live on the server and outlast the database copy, so each name handed out is kept in
// FLogins for TearDown.
class AIUserServerTest : public AIUserTest {
protected:
    void TearDown() override {
        // Logins the test made go again, whatever the test left.
        if (FServer) {
            // Each login has its own try, so one that can't be dropped is reported and the rest
            // still get their turn. A name that was never created, or was dropped by the test, is
            // passed over by the lookup.
            for (const QString& login : FLogins) {
                try {
                    if (FServer->LoginExists(login)) FServer->DropLogin(login);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "login " << S(login) << " left on the server: " << e.what();
                }
            }
        }
        // The manager was made from Owner's database, so it's let go before Owner is.
        FServer.reset();
        Owner.reset();
        AIUserTest::TearDown();
    }

    // The program database, a copy of the template, opened through the
    // server as its administrator.
    bool OpenOnServer(const ServerSettings& s) {
        // QFile::copy doesn't overwrite, so a second call within one test answers false. FPath
        // holds the name as a client of the server gives it, and the tests open further
        // connections with it.
        const QString path = FFolder.File(QStringLiteral("server.vexa"));
        if (!QFile::copy(TemplateFile(), path)) return false;
        FPath = s.DatabaseName(path);
        Owner = std::make_unique<TDB>();
        // The administrator's name and password have to be in place before Open, which connects
        // with them.
        Owner->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + s.User, QStringLiteral("password=") + s.Password});
        Owner->Open(FPath);
        FServer = AIFirebirdLoginFor(Owner->DB());
        // A null manager counts as a failed opening, so the ASSERT_TRUE in each test stops it
        // before FServer is used.
        return FServer != nullptr;
    }
    QString NewLogin() {
        // The name is noted before any login is made under it, so a test that stops halfway still
        // has its login dropped.
        FLogins << ServerAILoginName();
        return FLogins.last();
    }
    qint64 OwnerInt(const QString& sql) { return Owner->ReadFieldAsInt64(sql); }

    std::unique_ptr<TDB> Owner;
    std::shared_ptr<IAIUserFirebirdLogin> FServer;
    QString FPath;
    QStringList FLogins;
    vexatest::TempFolder FFolder;
};

TEST_F(AIUserServerTest, theLoginManagerCreatesFindsChangesAndDropsALogin) {
    VEXA_REQUIRE_TEST_SERVER(s);
    ASSERT_TRUE(OpenOnServer(s));
    const QString login = NewLogin();
    // The cast to a reference raises when the manager is of another class, which fails the test as
    // well.
    EXPECT_EQ(dynamic_cast<TAIFirebirdLogin&>(*FServer).ServerName(), s.Address());
    EXPECT_FALSE(FServer->LoginExists(login));
    FServer->CreateLogin(login, QStringLiteral("First-Pass-1"));
    // The lookup is asked in lower case, so it has to find the login whatever the case of the
    // name.
    EXPECT_TRUE(FServer->LoginExists(login.toLower()));
    EXPECT_TRUE(ServerAccepts(s, login, QStringLiteral("First-Pass-1")));
    FServer->ChangePassword(login, QStringLiteral("Second-Pass-2"));
    // The old password has to stop working too; the new one being accepted wouldn't show that
    // alone.
    EXPECT_FALSE(ServerAccepts(s, login, QStringLiteral("First-Pass-1")));
    EXPECT_TRUE(ServerAccepts(s, login, QStringLiteral("Second-Pass-2")));
    FServer->DropLogin(login);
    EXPECT_FALSE(FServer->LoginExists(login));

    // A second creation of a login fails at its own step.
    FServer->CreateLogin(login, QStringLiteral("First-Pass-1"));
    try {
        FServer->CreateLogin(login, QStringLiteral("First-Pass-1"));
        ADD_FAILURE() << "a login created twice";
    } catch (const EAIUserLoginError& e) {
        // The message names the step that failed, here adding the user and not the attach, and
        // carries the server's SQLCODE.
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("Firebird security service: add user for the login \"%1\" failed (").arg(login)))
            << S(e.Message());
        EXPECT_TRUE(e.Message().contains(QLatin1String(", SQLCODE "))) << S(e.Message());
    }
}

TEST_F(AIUserServerTest, aWrongOwnerPasswordFailsEveryOperationAtTheAttach) {
    VEXA_REQUIRE_TEST_SERVER(s);
    ASSERT_TRUE(OpenOnServer(s));
    // This database object is never opened; it only carries the name and the credentials that the
    // manager attaches with.
    TIBDatabase wrong;
    wrong.SetDatabaseName(FPath);
    wrong.SetParams({QStringLiteral("user_name=") + s.User, QStringLiteral("password=not-") + s.Password});
    const auto manager = AIFirebirdLoginFor(&wrong);
    ASSERT_NE(manager, nullptr);
    const QString login = NewLogin();
    const std::function<void()> calls[] = {
        [&] { manager->LoginExists(login); },
        [&] { manager->CreateLogin(login, QStringLiteral("Some-Pass-1")); },
        [&] { manager->ChangePassword(login, QStringLiteral("Some-Pass-1")); },
        [&] { manager->DropLogin(login); },
    };
    // All four operations have to fail with the same attach message, which shows that none got as
    // far as its own step.
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "an operation with a wrong owner password";
        } catch (const EAIUserLoginError& e) {
            EXPECT_TRUE(e.Message().startsWith(
                QStringLiteral("Firebird security service: attach for the login \"%1\" failed (").arg(login)))
                << S(e.Message());
            EXPECT_TRUE(e.Message().contains(QLatin1String(", SQLCODE "))) << S(e.Message());
            // The wrong password ends with the right one, so this single check keeps both out of
            // the message.
            EXPECT_FALSE(e.Message().contains(s.Password));
        }
    }
    // Asked through the manager with the right password: the refused CreateLogin left nothing
    // behind.
    EXPECT_FALSE(FServer->LoginExists(login));
}

TEST_F(AIUserServerTest, aCreationWhoseServerLoginFailsLeavesNoRows) {
    VEXA_REQUIRE_TEST_SERVER(s);
    ASSERT_TRUE(OpenOnServer(s));
    const QString login = NewLogin();
    // The login is there, but the store is told it is not: the creation on
    // the server fails, and the rows go with the transaction.
    FServer->CreateLogin(login, QStringLiteral("Other-Pass-1"));
    auto probe = std::make_shared<TServerLoginProbe>(FServer);
    // Without this the store would stop at its lookup, and the failure on the server, after the
    // rows are written, wouldn't be reached.
    probe->DenyExisting = true;
    const qint64 users = OwnerInt(QStringLiteral("select count(*) from USERS"));
    try {
        TAIUsers(Owner->DB(), std::make_shared<TAIUserGrants>(), probe).ProvisionWithPassword(login, aupAssistant,
                                                                                              QStringLiteral("Good-Pass-1"));
        ADD_FAILURE() << "a creation over an existing login";
    } catch (const EAIUserLoginError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("add user for the login \"%1\"").arg(login))) << S(e.Message());
    }
    // The count is compared with the one taken before, since USERS has rows of its own in the
    // template; AIUSERS has to be empty.
    EXPECT_EQ(OwnerInt(QStringLiteral("select count(*) from USERS")), users);
    EXPECT_EQ(OwnerInt(QStringLiteral("select count(*) from AIUSERS")), 0);
    // The login that was there before is not the store's to drop.
    EXPECT_TRUE(FServer->LoginExists(login));
    // The old password still working shows that the login was neither dropped and made again nor
    // given the new password.
    EXPECT_TRUE(ServerAccepts(s, login, QStringLiteral("Other-Pass-1")));
}

class TServerState : public IAIDatabaseState {
public:
    bool Unlocked() override { return true; }
};

// Owns the database it hands out: the pointer from Database() is good only while the connection
// object lives.
class TServerConnection : public IAIUserConnection {
public:
    explicit TServerConnection(std::unique_ptr<TDB> Db) : FDb(std::move(Db)) {}
    TDB* Database() override { return FDb.get(); }

private:
    std::unique_ptr<TDB> FDb;
};

// Opens the server database with the login and password given.
class TServerConnector : public IAIUserConnector {
public:
    explicit TServerConnector(QString Path) : FPath(std::move(Path)) {}
    std::shared_ptr<IAIUserConnection> Open(const QString& UserName, const QString& Password) override {
        auto db = std::make_unique<TDB>();
        db->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + UserName, QStringLiteral("password=") + Password});
        // If the server refuses the login this raises, no connection is returned, and the
        // unique_ptr frees the database object.
        db->Open(FPath);
        return std::make_shared<TServerConnection>(std::move(db));
    }

private:
    QString FPath;
};

// Counts the pauses the throttle asks for and doesn't wait, so the test can check them without
// losing the time.
class TServerClock : public IAIAuthClock {
public:
    void Pause(quint32) override { ++Pauses; }
    int Pauses = 0;
};

TEST_F(AIUserServerTest, onAServerThePasswordIsProvenByConnecting) {
    VEXA_REQUIRE_TEST_SERVER(s);
    ASSERT_TRUE(OpenOnServer(s));
    const QString login = NewLogin();
    QString password;
    // Provision makes up the password and hands it back through the last argument; the same one
    // has to open the server login.
    const qint32 id = TAIUsers(Owner->DB(), std::make_shared<TAIUserGrants>(), FServer).Provision(login, aupAssistant, password).IdUser;
    EXPECT_TRUE(ServerAccepts(s, login, password));

    auto clock = std::make_shared<TServerClock>();
    auto throttle = std::make_shared<TAIAuthThrottle>(clock);
    TAIAuthenticator authenticator(Owner->DB(), std::make_shared<TServerState>(),
                                   std::make_shared<TServerConnector>(FPath), throttle);
    TAIAuthResult result = authenticator.Authenticate(login, password);
    ASSERT_NE(result.Identity, nullptr) << S(result.RefusalCode);
    EXPECT_EQ(result.UserId, id);
    const auto identity = std::dynamic_pointer_cast<IAIUserIdentity>(result.Identity);
    // CURRENT_USER is answered by the server, so this proves that the connection runs as the AI
    // login and not as the owner.
    EXPECT_EQ(identity->Connection()->Database()->ReadFieldAsString(
                  QStringLiteral("select CURRENT_USER from RDB$DATABASE")).trimmed(),
              login);
    result = {};

    // The stored hash still takes the old password, the server no longer
    // does: the connect decides.
    FServer->ChangePassword(login, QStringLiteral("Changed-Pass-3"));
    result = authenticator.Authenticate(login, password);
    EXPECT_EQ(result.RefusalCode, QStringLiteral("auth_failed"));
    // The user is still named in a refusal, because the login and the stored hash matched before
    // the connect failed.
    EXPECT_EQ(result.UserId, id);
    // One refusal, one pause: the successful login before it added none.
    EXPECT_EQ(clock->Pauses, 1);
    // A login in the wrong case gets the same code as a wrong password, so the caller can't tell
    // the two apart.
    EXPECT_EQ(authenticator.Authenticate(login.toLower(), password).RefusalCode, QStringLiteral("auth_failed"));

    // Removal drops the server login with the rows.
    TAIUsers(Owner->DB(), std::make_shared<TAIUserGrants>(), FServer).Remove();
    EXPECT_FALSE(FServer->LoginExists(login));
    EXPECT_EQ(OwnerInt(QStringLiteral("select count(*) from AIUSERS")), 0);
}

} // namespace
