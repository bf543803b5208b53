// Login failures against Dovecot, through the account's IMAP manager and
// workers as the program runs them: a wrong password asks for the password
// once and then leaves the server alone; a certificate the program does not
// trust stops the connection with its reason before any login.
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/tests/MailPeerFixture.h"
#include "testing/TcpProxy.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <atomic>

namespace {

using namespace vexatest;

class LoginPeer : public MailPeerTest {
protected:
    // Dovecot's lines about a password check of the test's user.
    int PasswordChecksSince(qint64 Mark) {
        int count = 0;
        for (const QString& line : LogLinesSince(FPeers.DovecotLog, Mark))
            if (line.contains(QStringLiteral("(") + FMailLogin.User + u',')) ++count;
        return count;
    }
};

TEST_F(LoginPeer, aWrongPasswordAsksOnceAndThenNoLoginReachesTheServer) {
    const qint64 start = LogSize(FPeers.DovecotLog);
    TMailAccount& account = MakeAccount(1, QStringLiteral("peer@example.test"), QStringLiteral("not-the-password"));
    std::atomic<int> prompts{0};
    qint64 answered = -1;
    MailEngineHooks().InputLogin = [&](const QString&, QString& Login, QString&, bool&) {
        ++prompts;
        EXPECT_EQ(Login, FMailLogin.User);
        // The user closes the prompt: no new password.
        answered = LogSize(FPeers.DovecotLog);
        return false;
    };
    auto* manager = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(account, false));
    ASSERT_NE(manager, nullptr);
    manager->AddAction(acSyncFolders, 0);
    // Every worker gives up and the manager's queue ends.
    ASSERT_TRUE(WaitFor([&] { return !manager->IsRun() && manager->Finished(); }, 120));
    EXPECT_EQ(prompts.load(), 1);
    EXPECT_TRUE(manager->Error().contains(QStringLiteral("refused the login"))) << manager->Error().toStdString();
    EXPECT_TRUE(manager->Error().contains(QStringLiteral("AUTHENTICATIONFAILED"))) << manager->Error().toStdString();
    // The server saw a refused check per worker at most, and none after the
    // prompt was answered.
    const int checks = PasswordChecksSince(start);
    EXPECT_GE(checks, 1);
    EXPECT_LE(checks, manager->WorkerCount());
    ASSERT_GE(answered, 0);
    EXPECT_EQ(PasswordChecksSince(answered), 0);
    // The timer's checks leave the account alone until its password changes.
    EXPECT_TRUE(IsLoginRefused(account));
    account.SetInPass(FMailLogin.Password);
    EXPECT_FALSE(IsLoginRefused(account));
}

TEST_F(LoginPeer, aNewPasswordAtThePromptLogsInAndTheSyncGoesOn) {
    TMailAccount& account = MakeAccount(1, QStringLiteral("peer@example.test"), QStringLiteral("not-the-password"));
    std::atomic<int> prompts{0};
    MailEngineHooks().InputLogin = [&](const QString&, QString&, QString& Password, bool&) {
        ++prompts;
        Password = FMailLogin.Password;
        return true;
    };
    auto* manager = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(account, false));
    ASSERT_NE(manager, nullptr);
    manager->AddAction(acSyncFolders, 0);
    int quiet = 0;
    ASSERT_TRUE(WaitFor([&] {
        quiet = manager->IsRun() ? 0 : quiet + 1;
        return quiet >= 3;
    }, 120));
    EXPECT_EQ(prompts.load(), 1);
    EXPECT_EQ(manager->ThreadsError(), QString());
    EXPECT_NE(Reload().GetSpecialFolders(mftSentItems), 0);
}

TEST_F(LoginPeer, anUntrustedCertificateStopsTheConnectionWithItsReasonBeforeAnyLogin) {
    // The program trusts the system's authorities only: the peers' CA is not one.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(config);
    const qint64 start = LogSize(FPeers.DovecotLog);
    TMailAccount& account = MakeAccount(1, QStringLiteral("peer@example.test"));
    std::atomic<int> prompts{0};
    MailEngineHooks().InputLogin = [&](const QString&, QString&, QString&, bool&) {
        ++prompts;
        return false;
    };
    auto* manager = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(account, false));
    ASSERT_NE(manager, nullptr);
    manager->AddAction(acSyncFolders, 0);
    ASSERT_TRUE(WaitFor([&] { return !manager->ThreadsError().isEmpty(); }, 120));
    const QString error = manager->ThreadsError();
    EXPECT_TRUE(error.contains(QStringLiteral("The secure connection to ") + FPeers.Host + QStringLiteral(" failed")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_EQ(prompts.load(), 0);
    EXPECT_EQ(PasswordChecksSince(start), 0);
}

} // namespace

namespace {

TEST_F(LoginPeer, aServerThatCannotBeReachedIsNamedWithTheReasonAndTheNextTry) {
    // A port nothing listens on.
    int closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    TMailAccount& account = MakeAccount(1, QStringLiteral("peer@example.test"));
    account.SetInPort(closed);
    account.Store(false);
    auto* manager = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(account, false));
    ASSERT_NE(manager, nullptr);
    manager->AddAction(acSyncFolders, 0);
    ASSERT_TRUE(WaitFor([&] { return !manager->ThreadsError().isEmpty(); }, 120));
    const QString error = manager->ThreadsError();
    EXPECT_TRUE(error.contains(QStringLiteral("The mail server %1:%2 cannot be reached").arg(FPeers.Host).arg(closed)))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("The next try is in "))) << error.toStdString();
}

} // namespace

namespace {

TEST_F(LoginPeer, aConnectionCutBetweenActionsIsReportedInWordsNotAsAStateError) {
    auto proxy = std::make_unique<TcpProxy>("127.0.0.1", FPeers.IMAPSPort);
    TMailAccount& account = MakeAccount(1, QStringLiteral("peer@example.test"));
    account.SetInPort(proxy->Port());
    account.Store(false);
    auto* manager = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(account, false));
    ASSERT_NE(manager, nullptr);
    manager->AddAction(acSyncFolders, 0);
    int quiet = 0;
    ASSERT_TRUE(WaitFor([&] {
        quiet = manager->IsRun() ? 0 : quiet + 1;
        return quiet >= 3;
    }, 120));
    ASSERT_EQ(manager->ThreadsError(), QString());
    // The server goes away with the workers' connections open.
    proxy.reset();
    manager->AddAction(acSyncFolders, 0);
    ASSERT_TRUE(WaitFor([&] { return !manager->ThreadsError().isEmpty(); }, 180));
    const QString error = manager->ThreadsError();
    EXPECT_FALSE(error.contains(QStringLiteral("different state"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("was lost")) || error.contains(QStringLiteral("cannot be reached")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(FPeers.Host)) << error.toStdString();
}

} // namespace
