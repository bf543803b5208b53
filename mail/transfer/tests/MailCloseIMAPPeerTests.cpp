// The main window's database close with an IMAP account that empties its
// Deleted Items on exit, against the real Dovecot of the peer tests: the
// local Trash is emptied, its sync and expunge go to the server through the
// shell's mail entries, and imaplib judges what the server keeps.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/db/DB.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/tests/MailShellScopes.h"
#include "testing/PeerServers.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <string>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Two messages in Trash, one in INBOX and, with a fourth argument, one in
// a mailbox below Trash; Message-IDs from the arguments.
const char* FillTrashAndInbox = R"PY(
import email.message
def put(box, mid, subject):
    m = email.message.EmailMessage()
    m['From'] = 'ann@example.test'
    m['To'] = 'tester@example.test'
    m['Subject'] = subject
    m['Message-ID'] = '<%s>' % mid
    m.set_content('Text of %s.\n' % subject)
    typ, data = imap.append(box, None, None, m.as_bytes())
    assert typ == 'OK', (box, data)
put('Trash', args[0], 'Thrown away one')
put('Trash', args[1], 'Thrown away two')
put('INBOX', args[2], 'Still wanted')
if len(args) > 3:
    typ, data = imap.create('Trash/Old')
    assert typ == 'OK', data
    put('Trash/Old', args[3], 'Thrown away below')
)PY";

// Each mailbox's Message-IDs (flagged \Deleted or not: what is still
// there); a mailbox that is not there is left out.
const char* MailboxContents = R"PY(
import email, json, re
out = {}
for box in args:
    try:
        typ, _ = imap.select(box, readonly=True)
    except imap.error:
        continue
    if typ != 'OK':
        continue
    typ, data = imap.uid('FETCH', '1:*', '(BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])')
    ids = []
    for item in data:
        if isinstance(item, tuple):
            ids.append((email.message_from_bytes(item[1])['Message-ID'] or '').strip('<> '))
    out[box] = sorted(ids)
print(json.dumps(out))
)PY";

class MailCloseIMAPPeerTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        TSecretStore::ResetForTests(FSecrets.Path());
        FSavedLogsDir = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        InstallMailModel();
        FSavedSendAll = Settings::Mail::SendAllOnExit.Get();
        FSavedThreads = Settings::Mail::IMAPThreadCount.Get();
        QString why;
        ASSERT_TRUE(vexatest::PeerServersAvailable(FPeers, why)) << why.toStdString();
        FLogin = vexatest::NewMailUser(FPeers);
        // Dovecot may read its user file before the new line is in.
        bool in = false;
        for (int i = 0; i < 50 && !in; ++i) {
            in = vexatest::RunIMAPScript(FPeers, QStringLiteral("pass")).Ok;
            if (!in) QThread::msleep(200);
        }
        ASSERT_TRUE(in) << "the new mail user cannot log in";
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(FPeers.CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        Settings::Mail::IMAPThreadCount.Set(3);
        InstallIMAPThreadManager();
        InstallIMAPSync();
    }
    void TearDown() override {
        StopMailThreads();
        Settings::Mail::IMAPThreadCount.Set(FSavedThreads);
        Settings::Mail::SendAllOnExit.Set(FSavedSendAll);
        CloseMailLog();
        LogsDir = FSavedLogsDir;
        ShellDBTest::TearDown();
        TSecretStore::ResetForTests();
    }

    QJsonObject Mailboxes(const QStringList& boxes) {
        const vexatest::TPeerScriptResult r =
            vexatest::RunIMAPScript(FPeers, QString::fromUtf8(MailboxContents), boxes);
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        const QList<QByteArray> lines = r.Out.trimmed().split('\n');
        return QJsonDocument::fromJson(lines.isEmpty() ? QByteArray() : lines.last()).object();
    }
    // The box's Message-IDs, space-separated.
    static std::string Ids(const QJsonObject& o, const QString& box) {
        QStringList out;
        for (const QJsonValue& v : o.value(box).toArray()) out.append(v.toString());
        return out.join(u' ').toStdString();
    }
    // The account's workers have nothing queued or running, seen a few
    // times in a row (an action may queue the next one as it ends).
    static bool WaitWorkersIdle(qint64 idAccount) {
        QDeadlineTimer deadline(120000);
        int quiet = 0;
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            auto* m = dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(idAccount));
            if (!m || !m->IsRun()) {
                if (++quiet >= 5) return true;
            } else {
                quiet = 0;
            }
            QThread::msleep(20); // the poll interval; the deadline above bounds the wait
        }
        return false;
    }
    static void RunAndWait(TMailAccount& account, TIMAPAction action, qint64 idFolder) {
        auto* m = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(account, false));
        ASSERT_NE(m, nullptr);
        m->AddAction(action, idFolder);
        ASSERT_TRUE(WaitWorkersIdle(account.GetidAccount()));
        EXPECT_EQ(m->ThreadsError(), QString());
    }
    // The account synced from a filled mailbox, then the window's close.
    void CloseAndCheck(bool below) {
        const QString trashed1 = vexatest::UniqueName(QStringLiteral("trash1")) + QStringLiteral("@close.test");
        const QString trashed2 = vexatest::UniqueName(QStringLiteral("trash2")) + QStringLiteral("@close.test");
        const QString kept = vexatest::UniqueName(QStringLiteral("kept")) + QStringLiteral("@close.test");
        QStringList fill{trashed1, trashed2, kept};
        if (below) fill << vexatest::UniqueName(QStringLiteral("old")) + QStringLiteral("@close.test");
        {
            const vexatest::TPeerScriptResult r =
                vexatest::RunIMAPScript(FPeers, QString::fromUtf8(FillTrashAndInbox), fill);
            ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        }
        ASSERT_TRUE(Open());
        qint64 idAccount = 0, trash = 0, inbox = 0;
        {
            TMailAccountList accounts(*Form->FDB);
            TMailAccount* a = accounts.AddNew();
            a->SetName(QStringLiteral("Dovecot"));
            a->SetInProtocol(1);
            a->SetInServer(FPeers.Host);
            a->SetInPort(FPeers.IMAPSPort);
            a->SetInSSL(2);
            a->SetInLogin(FLogin.User);
            a->SetInPass(FLogin.Password);
            a->SetUseIdle(false);
            a->SetEmptyTrashOnExit(true);
            a->Store(false);
            idAccount = a->GetidAccount();
            RunAndWait(*a, acSyncFolders, -1);
            RunAndWait(*a, acSyncFolders, 0);
        }
        {
            TMailAccountList accounts(*Form->FDB);
            accounts.Load(idAccount, true);
            TMailAccount* a = accounts.FindAccount(idAccount);
            ASSERT_NE(a, nullptr);
            a->LoadFolders();
            trash = a->GetSpecialFolders(mftDeletedItems);
            inbox = a->GetSpecialFolders(mftInbox);
        }
        ASSERT_GT(trash, 0);
        ASSERT_GT(inbox, 0);
        // The sync brought the server's messages and folders here.
        ASSERT_EQ(CountIn(trash), 2);
        ASSERT_EQ(CountIn(inbox), 1);
        ASSERT_EQ(Form->FDB->ReadFieldAsInt64(QStringLiteral("select count(*) from MailFolderView where idParent=:P0"),
                                              trash),
                  below ? 1 : 0);

        vexamailtest::TCloseMailManagers managers(1);
        vexamailtest::TProgramMailTransfer transfer;
        Settings::Mail::SendAllOnExit.Set(false);
        Form->DBClose(true);
        // The close waits for a running expunge only; the queued work ends here.
        ASSERT_TRUE(WaitWorkersIdle(idAccount));

        const QJsonObject server =
            Mailboxes({QStringLiteral("Trash"), QStringLiteral("Trash/Old"), QStringLiteral("INBOX")});
        ASSERT_TRUE(server.contains(u"Trash"));
        // The folder below Trash is deleted there, and Trash's own messages
        // are gone from the server in either case.
        if (below) EXPECT_FALSE(server.contains(u"Trash/Old"));
        EXPECT_EQ(Ids(server, QStringLiteral("Trash")), "");
        EXPECT_EQ(Ids(server, QStringLiteral("INBOX")), kept.toStdString());
        ASSERT_TRUE(Open());
        EXPECT_EQ(CountIn(trash), 0);
        EXPECT_EQ(CountIn(inbox), 1);
    }
    qint64 CountIn(qint64 idFolder) {
        return Form->FDB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"),
                                           idFolder);
    }

    vexatest::TempFolder FSecrets;
    vexatest::TempFolder FLogs;
    QString FSavedLogsDir;
    vexatest::TPeerServers FPeers;
    vexatest::TPeerLogin FLogin;
    bool FSavedSendAll = false;
    int FSavedThreads = 5;
};

} // namespace

// With messages only the emptied Trash is synced and expunged: the server's
// Trash is empty. With a folder below it the folder list is synced: that
// folder is gone from the server. Either way the other mailboxes keep theirs.
TEST_F(MailCloseIMAPPeerTest, closingEmptiesTheServersTrashOfAnIMAPAccountThatAsksForIt) {
    CloseAndCheck(false);
}

TEST_F(MailCloseIMAPPeerTest, closingEmptiesTheServersTrashAndTheFolderBelowIt) {
    CloseAndCheck(true);
}

} // namespace vexashelltest
