#pragma once
// What the mail engine's tests against the real servers share: the peers'
// CA trusted by every TLS socket, the program's own English texts, a mail
// log in the test's own folder, an account of a fresh Dovecot user with the
// SMTP sink as its outgoing server, and the workers' ends waited for.

#include "core/db/DB.h"
#include "core/settings/Folders.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/tests/MailNetFixture.h"
#include "testing/PeerServers.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vexatest {

class MailPeerTest : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        QString why;
        ASSERT_TRUE(PeerServersAvailable(FPeers, why)) << why.toStdString();
        // The sink knows the peers' own login only; Dovecot gets a user of
        // the test's own.
        FSinkUser = FPeers.User;
        FSinkPassword = FPeers.Password;
        FMailLogin = NewMailUser(FPeers);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(FPeers.CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        ClearLanguages();
        const QString source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
        const int index = AddLanguageFile(source + QStringLiteral("/core/resources/Languages/English.lng"));
        ASSERT_GE(index, 0) << "VEXA_SOURCE_DIR does not lead to the language file";
        ASSERT_TRUE(SetLanguage(index));
        FSavedLogsDir = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        Settings::Mail::IMAPThreadCount.Set(3);
        InstallMailSend();
        InstallIMAPThreadManager();
        InstallIMAPSync();
        SetLocalHostAddressForTesting([] { return QStringLiteral("127.0.0.1"); });
    }
    void TearDown() override {
        StopMailThreads();
        SetMailJob(mtmSend, {});
        SetLocalHostAddressForTesting({});
        MailEngineHooks().InputLogin = {};
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        if (HasFailure()) PrintMailLogTail(200);
        CloseMailLog();
        LogsDir = FSavedLogsDir;
        Accounts.reset();
        ClearLanguages();
        MailModelDBTest::TearDown();
    }

    // An IMAP account over IMAPS (or POP3S) of the test's Dovecot user, the
    // SMTP sink with STARTTLS and AUTH as its outgoing server, the given
    // address as its identity.
    TMailAccount& MakeAccount(qint32 Protocol, const QString& Email, const QString& Password = {}) {
        TMailSMTPServerList servers(*DB);
        TMailSMTPServer* s = servers.AddNew();
        s->SetServer(FPeers.Host);
        s->SetPort(FPeers.SMTPPort);
        s->SetSSL(1);
        s->SetLogin(FSinkUser);
        s->SetPass(FSinkPassword);
        servers.Store(false);
        Accounts = std::make_unique<TMailAccountList>(*DB);
        TMailAccount* a = Accounts->AddNew();
        a->SetName(QStringLiteral("Peer"));
        a->SetInProtocol(Protocol);
        a->SetInServer(FPeers.Host);
        a->SetInPort(Protocol == 0 ? FPeers.POP3SPort : FPeers.IMAPSPort);
        a->SetInSSL(2);
        a->SetInLogin(FMailLogin.User);
        a->SetInPass(Password.isEmpty() ? FMailLogin.Password : Password);
        a->SetUseIdle(false);
        a->SetTimeout(30);
        a->SetidOutServer(s->GetidServer());
        a->Store(false);
        if (Protocol == 0) {
            a->CreateDefaultFolders();
            a->StoreFolders(false);
        }
        a->GetDefIdentity()->SetEmail(Email);
        a->GetDefIdentity()->SetUserName(QStringLiteral("Peer"));
        a->GetIdentities().Store(false);
        a->Store(false);
        idAccount = a->GetidAccount();
        return *a;
    }

    // The account as stored now, with its folders.
    TMailAccount& Reload() {
        Fresh = std::make_unique<TMailAccountList>(*DB);
        Fresh->Load(idAccount, true);
        TMailAccount* a = Fresh->FindAccount(idAccount);
        a->LoadFolders();
        return *a;
    }

    TIMAPThreadManager* Manager() {
        return dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(Reload(), false));
    }

    // Pumps events until Done holds; false when only a hang would take so long.
    static bool WaitFor(const std::function<bool()>& Done, int Seconds = 60) {
        QDeadlineTimer deadline(qint64(Seconds) * 1000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents();
            if (Done()) return true;
            QThread::msleep(20);
        }
        return Done();
    }
    // Until the manager's queue is empty and every worker rests.
    bool WaitIdle(int Seconds = 60) {
        int quiet = 0;
        return WaitFor([&] {
            TIMAPThreadManager* m = Manager();
            if (m && m->IsRun()) quiet = 0;
            else ++quiet;
            return quiet >= 3;
        }, Seconds);
    }

    // Starts the account's send worker and waits for its end.
    TMailThread* RunSend(TMailAccount& A) {
        EXPECT_TRUE(StartMailThread(A, mtmSend, false));
        TMailThread* found = nullptr;
        ForEachMailThread([&](TMailThread& t) {
            if (t.idAccount() == A.GetidAccount() && t.Mode() == mtmSend) found = &t;
        });
        EXPECT_NE(found, nullptr);
        if (!found) return nullptr;
        EXPECT_TRUE(WaitFor([&] { return !found->IsRun(); }));
        return found;
    }

    qint64 FolderOf(qint64 idMessage) {
        return DB->ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), idMessage);
    }

    TPeerServers FPeers;
    TPeerLogin FMailLogin;
    QString FSinkUser, FSinkPassword;
    TempFolder FLogs;
    QString FSavedLogsDir;
    int FSavedCount = 0;
    std::unique_ptr<TMailAccountList> Accounts, Fresh;
    qint64 idAccount = 0;
};

} // namespace vexatest
