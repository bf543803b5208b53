#pragma once
// The IMAP peer tests' fixture: a Dovecot user of the test's own, an IMAP
// account on it with the program's account manager and workers as the
// program composes them, a generator that fills the server's mailbox
// through imaplib, and the server's view of every message read back with
// Python's email parser to compare with what the program stored.

#include "core/db/DB.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/MailArrivalHooks.h"
#include "mail/transfer/MailCallbackRegistry.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/tests/MailNetFixture.h"
#include "testing/PeerServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

namespace vexatest {

// Python helpers every script of these tests starts with: modified UTF-7
// both ways, the mailbox list decoded, a message builder for each shape
// and the server's messages of one mailbox as plain values.
inline const char* IMAPPeerPython = R"PY(
import base64, re, zlib, email.message, email.utils
def enc(s):
    out, buf = [], []
    def flush():
        if buf:
            b = ''.join(buf).encode('utf-16-be')
            out.append('&' + base64.b64encode(b).decode().rstrip('=').replace('/', ',') + '-')
            buf.clear()
    for c in s:
        if 0x20 <= ord(c) <= 0x7e:
            flush()
            out.append('&-' if c == '&' else c)
        else:
            buf.append(c)
    flush()
    return ''.join(out)
def dec(s):
    def rep(m):
        t = m.group(1)
        if t == '':
            return '&'
        t = t.replace(',', '/')
        return base64.b64decode(t + '=' * (-len(t) % 4)).decode('utf-16-be')
    return re.sub(r'&([^-]*)-', rep, s)
def q(name):
    return '"' + enc(name).replace('\\', '\\\\').replace('"', '\\"') + '"'
def boxes():
    typ, data = imap.list()
    out = []
    for line in data:
        m = re.match(rb'\((.*?)\) (?:"(.)"|NIL) (.*)', line)
        name = m.group(3).decode()
        if name.startswith('"'):
            name = name[1:-1].replace('\\"', '"').replace('\\\\', '\\')
        out.append((dec(name), m.group(1).decode()))
    return out
def make(shape, n, box):
    m = email.message.EmailMessage()
    m['From'] = 'Ann Éclair <ann%d@example.test>' % (n % 7)
    m['To'] = 'tester@example.test'
    m['Date'] = email.utils.format_datetime(email.utils.localtime().replace(year=2024, month=1 + n % 12, day=1 + n % 27))
    m['Message-ID'] = '<%s.%d.%s@gen.test>' % (shape, n, zlib.crc32(box.encode()))
    text = 'Body %d of %s in %s.\nSecond line.\n' % (n, shape, enc(box))
    if shape == 'plain':
        m['Subject'] = 'Plain %d' % n
        m.set_content(text)
    elif shape == 'latin1':
        m['Subject'] = 'Größe und Übermaß %d' % n
        m.set_content(text + 'Grüße aus Köln, déjà vu.\n', charset='iso-8859-1')
    elif shape == 'koi8':
        m['Subject'] = 'Привет %d' % n
        m.set_content(text + 'Съешь же ещё этих мягких булок.\n', charset='koi8-r')
    elif shape == 'sjis':
        m['Subject'] = '日本語の件名 %d' % n
        m.set_content(text + 'こんにちは世界\n', charset='shift_jis')
    elif shape == 'gb':
        m['Subject'] = '中文主题 %d' % n
        m.set_content(text + '你好世界\n', charset='gb2312')
    elif shape == 'cp1252':
        m['Subject'] = 'Quotes “smart” %d' % n
        m.set_content(text + 'Price: 5 € – “quoted”\n', charset='windows-1252')
    elif shape == 'utf8':
        m['Subject'] = 'Ünïcödé ✓ %d' % n
        m.set_content(text + 'Emoji 🙂 and Ελληνικά\n', charset='utf-8')
    elif shape == 'html':
        m['Subject'] = 'Alternative %d' % n
        m.set_content(text)
        m.add_alternative('<html><body><p>%s</p></body></html>' % text.replace('\n', '<br>'), subtype='html')
    elif shape == 'attach':
        m['Subject'] = 'With files %d' % n
        m.set_content(text)
        m.add_attachment(bytes(range(256)) * 3, maintype='application', subtype='octet-stream', filename='data-%d.bin' % n)
        m.add_attachment('Zeile eins\n'.encode('utf-8'), maintype='text', subtype='plain', filename='Übersicht Größe %d.txt' % n)
    elif shape == 'nested':
        m['Subject'] = 'Forwarded inside %d' % n
        m.set_content(text)
        inner = email.message.EmailMessage()
        inner['From'] = 'inner@example.test'
        inner['Subject'] = 'Inner %d' % n
        inner.set_content('The inner message.\n')
        m.add_attachment(inner)
    return m.as_bytes(policy=email.policy.SMTP)
def server_messages(box):
    typ, _ = imap.select(q(box), readonly=True)
    assert typ == 'OK', box
    typ, data = imap.uid('FETCH', '1:*', '(UID FLAGS BODY.PEEK[])')
    out = []
    for item in data:
        if not isinstance(item, tuple):
            continue
        head = item[0].decode()
        uid = int(re.search(r'UID (\d+)', head).group(1))
        flags = re.search(r'FLAGS \(([^)]*)\)', head).group(1).split()
        msg = email.message_from_bytes(item[1], policy=email.policy.default)
        body = msg.get_body(preferencelist=('plain', 'html'))
        names = []
        for part in msg.iter_attachments():
            names.append(part.get_filename() or '')
        out.append({'uid': uid, 'flags': flags, 'id': (msg['Message-ID'] or '').strip('<> '),
                    'subject': str(msg['Subject'] or ''), 'from': email.utils.parseaddr(str(msg['From']))[1],
                    'text': body.get_content() if body is not None else '', 'files': names})
    return out
)PY";

// One message as the server holds it.
struct TServerMessage {
    qint64 UID = 0;
    QStringList Flags;
    QString MessageID;
    QString Subject;
    QString From;
    QString Text;
    QStringList Files;
};

class IMAPPeerTest : public MailNetTest {
protected:
    void SetUp() override {
        MailNetTest::SetUp();
        QString why;
        ASSERT_TRUE(PeerServersAvailable(Peers, why)) << why.toStdString();
        Login = NewMailUser(Peers);
        // Dovecot may read its user file before the new line is in: the
        // first logins can be refused for a moment.
        bool in = false;
        for (int i = 0; i < 50 && !in; ++i) {
            in = RunIMAPScript(Peers, QStringLiteral("pass")).Ok;
            if (!in) QThread::msleep(200);
        }
        ASSERT_TRUE(in) << "the new mail user cannot log in";
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(Peers.CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        Settings::Mail::IMAPThreadCount.Set(3);
        InstallIMAPThreadManager();
        InstallIMAPSync();
        SetMailMainWindow(&Main);
        SetTodayMailPaneHandle(&Today);
    }
    void TearDown() override {
        StopMailThreads();
        MailArrivalHooks() = TMailArrivalHooks();
        SetMailMainWindow(nullptr);
        SetTodayMailPaneHandle(nullptr);
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        Accounts.reset();
        Fresh.reset();
        MailNetTest::TearDown();
    }

    // Python against the test's own mailbox, with the helpers above.
    QByteArray Py(const QString& code, const QStringList& args = {}) {
        const TPeerScriptResult r = RunIMAPScript(Peers, QString::fromUtf8(IMAPPeerPython) + code, args);
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        return r.Out;
    }
    QJsonValue PyJson(const QString& code, const QStringList& args = {}) {
        const QByteArray out = Py(code, args);
        const qsizetype at = out.lastIndexOf("\n", out.size() - 2);
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(at < 0 ? out : out.mid(at + 1), &err);
        EXPECT_EQ(err.error, QJsonParseError::NoError) << out.constData();
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // The server's mailboxes (decoded names) with their attributes.
    QMap<QString, QString> ServerBoxes() {
        QMap<QString, QString> out;
        const QJsonArray a = PyJson(QStringLiteral("print(json.dumps(boxes()))")).toArray();
        for (const QJsonValue& v : a) out.insert(v.toArray().at(0).toString(), v.toArray().at(1).toString());
        return out;
    }
    std::vector<TServerMessage> ServerMessages(const QString& box) {
        std::vector<TServerMessage> out;
        const QJsonArray a = PyJson(QStringLiteral("print(json.dumps(server_messages(args[0])))"), {box}).toArray();
        for (const QJsonValue& v : a) {
            const QJsonObject o = v.toObject();
            TServerMessage m;
            m.UID = o.value(u"uid").toInteger();
            for (const QJsonValue& f : o.value(u"flags").toArray()) m.Flags.append(f.toString());
            m.MessageID = o.value(u"id").toString();
            m.Subject = o.value(u"subject").toString();
            m.From = o.value(u"from").toString();
            m.Text = o.value(u"text").toString();
            for (const QJsonValue& f : o.value(u"files").toArray()) m.Files.append(f.toString());
            out.push_back(m);
        }
        return out;
    }

    // Port 0: IMAPS; SSL as the account keeps it (1 STARTTLS, 2 TLS from the start).
    TMailAccount& MakeAccount(int Port = 0, int SSL = 2) {
        Accounts = std::make_unique<TMailAccountList>(*DB);
        TMailAccount* account = Accounts->AddNew();
        account->SetName(QStringLiteral("Dovecot"));
        account->SetInProtocol(1);
        account->SetInServer(Peers.Host);
        account->SetInPort(Port ? Port : Peers.IMAPSPort);
        account->SetInSSL(SSL);
        account->SetInLogin(Login.User);
        account->SetInPass(Login.Password);
        account->SetUseIdle(false);
        account->Store(false);
        idAccount = account->GetidAccount();
        return *account;
    }
    TIMAPThreadManager& Manager() {
        if (!Accounts) MakeAccount();
        auto* m = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*Accounts->FindAccount(idAccount), false));
        EXPECT_NE(m, nullptr);
        return *m;
    }
    bool WaitIdle(int ms = 120000) {
        QElapsedTimer clock;
        clock.start();
        int quiet = 0;
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents();
            if (!Manager().IsRun()) {
                if (++quiet >= 3) return true;
            } else {
                quiet = 0;
            }
            QThread::msleep(20);
        }
        return false;
    }
    void Run(TIMAPAction action, qint64 idFolder, const QString& data1 = {}, const QString& data2 = {}) {
        Manager().AddAction(action, idFolder, QString(), data1, data2);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Manager().ThreadsError(), QString());
    }
    void SyncAll() { Run(acSyncFolders, 0); }
    // The folder list only, then every server-kept folder set to whole messages.
    void ListFoldersWhole() {
        Run(acSyncFolders, -1);
        TMailAccount& a = Reload();
        for (qsizetype i = 0; i < a.Folders().Count(); ++i) {
            TMailFolder* f = a.Folders().Get(i);
            if (!IsServerSyncType(f->GetSyncType())) continue;
            f->SetSyncType(2);
            f->Store(false);
        }
    }
    TMailAccount& Reload() {
        Fresh = std::make_unique<TMailAccountList>(*DB);
        Fresh->Load(idAccount, true);
        TMailAccount* a = Fresh->FindAccount(idAccount);
        a->LoadFolders();
        return *a;
    }
    static QString PathOf(TMailFolder* folder) {
        QStringList levels;
        for (TMailFolder* f = folder; f; f = f->ParentInList())
            levels.prepend(f->Subject().isEmpty() ? f->GetName() : f->Subject());
        return levels.join(u'/');
    }
    // The account's folder whose mailbox path is Path; null when none.
    TMailFolder* FolderAt(TMailAccount& a, const QString& path) {
        for (qsizetype i = 0; i < a.Folders().Count(); ++i)
            if (PathOf(a.Folders().Get(i)).compare(path, Qt::CaseInsensitive) == 0 ||
                (path == QLatin1String("INBOX") && a.Folders().Get(i)->idItem() == a.GetSpecialFolders(mftInbox)))
                return a.Folders().Get(i);
        return nullptr;
    }
    std::unique_ptr<TMessageList> Stored(qint64 idFolder) {
        auto list = std::make_unique<TMessageList>(*DB);
        list->LoadFromFolder(idFolder);
        return list;
    }
    QStringList AttachmentNames(qint64 idMessage) {
        QStringList out;
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select FileName from AttachmentNameView where idParent=:P0"));
        q.Params()[0].SetAsInt64(idMessage);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) out.append(q.Fields(0).AsString());
        q.Close();
        out.sort();
        return out;
    }
    qint64 MessagesOfAccount() {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idAccount=:P0"), idAccount);
    }

    TPeerServers Peers;
    TPeerLogin Login;
    std::unique_ptr<TMailAccountList> Accounts;
    std::unique_ptr<TMailAccountList> Fresh;
    qint64 idAccount = 0;
    int FSavedCount = 5;
    TEventRecorder Main;
    TEventRecorder Today;
};

} // namespace vexatest
