// The program's IMAP receiving against mbsync (isync) on the same Dovecot,
// side by side in one run, over a generated mailbox of 10,000 messages
// (VEXA_IMAP_MBSYNC_MESSAGES changes the count) in five folders, nested and
// non-ASCII names among them, of several MIME shapes and charsets, 2 to
// 20 KB each, a third of them read:
// (a) the first sync of every folder with whole messages (mbsync always
//     fetches them whole) against mbsync's first pull into an empty Maildir,
//     each as installed: mbsync with its flush of every message, the program
//     on a database file with the engine's forced writes, as it creates its
//     own: at most 1.0;
// (b) the unchanged re-sync against mbsync's, each as installed: at most 2;
// (c) the same two with neither flushing (mbsync with FSync no, the
//     program's file without forced writes): the re-sync at most 2, the
//     first sync shown with its figures.
// The first sync with the program's default folder type (whole new mail,
// headers of the rest) is shown beside them. Uses the peers of ./vexa test
// when their settings are in the environment, else starts its own.

#include "bench/BenchDatabase.h"
#include "bench/BenchMailSync.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/items/ItemModelServices.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailThread.h"
#include "testing/PeerServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr qint64 MbsyncCacheBytes = 512LL * 1024 * 1024;
constexpr int Rounds = 3;

int MessageCount() {
    const int n = qEnvironmentVariableIntValue("VEXA_IMAP_MBSYNC_MESSAGES");
    return n > 0 ? n : 10000;
}

// Written straight into the user's Maildir (Dovecot's layout: one
// ".name" folder per mailbox, names in modified UTF-7, flags in the file
// name), so that 10,000 messages take seconds, not minutes; then every
// folder is selected once so that both clients meet a built index.
const char* MbsyncGenerate = R"PY(
import os, pwd, time, base64, email.message, email.utils
def enc(s):
    out, buf = [], []
    def flush():
        if buf:
            b = ''.join(buf).encode('utf-16-be')
            out.append('&' + base64.b64encode(b).decode().rstrip('=').replace('/', ',') + '-')
            buf.clear()
    for c in s:
        if 0x20 <= ord(c) <= 0x7e:
            flush(); out.append('&-' if c == '&' else c)
        else:
            buf.append(c)
    flush()
    return ''.join(out)
home, count = args[0], int(args[1])
boxes = ['INBOX', 'Work', 'Work/Projects', 'Заметки', 'Café & Crème']
filler = 'The quick brown fox jumps over the lazy dog; Größe, déjà vu, Привет.\n'
nobody = pwd.getpwnam('nobody')
stamp = int(time.time())
for n in range(count):
    box = boxes[n % len(boxes)]
    d = os.path.join(home, 'Maildir') if box == 'INBOX' else os.path.join(home, 'Maildir', '.' + enc(box).replace('/', '.'))
    for sub in ('cur', 'new', 'tmp'):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    m = email.message.EmailMessage()
    m['From'] = 'Sender %d <sender%d@example.test>' % (n % 97, n % 97)
    m['To'] = 'bench@example.test'
    m['Subject'] = ['Message %d', 'Größe %d', 'Привет %d', 'Alternative %d', 'With file %d'][n % 5] % n
    m['Date'] = email.utils.format_datetime(email.utils.localtime().replace(year=2024, month=1 + n % 12, day=1 + n % 27))
    m['Message-ID'] = '<bench%d@example.test>' % n
    size = 2048 + (n * 7919) % (18 * 1024)
    text = filler * (size // len(filler))
    shape = n % 5
    if shape == 1:
        m.set_content(text, charset='utf-8')
    elif shape == 2:
        m.set_content(text.replace('Größe, déjà vu, ', ''), charset='koi8-r')
    elif shape == 3:
        m.set_content(text)
        m.add_alternative('<html><body><p>%s</p></body></html>' % text[:2000], subtype='html')
    elif shape == 4:
        m.set_content(text[:1000])
        m.add_attachment(os.urandom(size // 2), maintype='application', subtype='octet-stream', filename='Übersicht %d.bin' % n)
    else:
        m.set_content(text)
    flags = ('S' if n % 3 == 0 else '') + ('F' if n % 11 == 0 else '')
    path = os.path.join(d, 'cur', '%d.M%dP1.bench:2,%s' % (stamp, n, ''.join(sorted(flags))))
    with open(path, 'wb') as f:
        f.write(m.as_bytes(policy=email.policy.SMTP))
for root, dirs, files in os.walk(home):
    for x in dirs + files:
        os.chown(os.path.join(root, x), nobody.pw_uid, nobody.pw_gid)
    os.chown(root, nobody.pw_uid, nobody.pw_gid)
total = 0
def q(name):
    return '"' + enc(name).replace('\\', '\\\\').replace('"', '\\"') + '"'
for box in boxes:
    typ, data = imap.select(q(box), readonly=True)
    assert typ == 'OK', (box, data)
    total += int(data[0])
    imap.fetch('1:*', '(FLAGS RFC822.SIZE)')
print(total)
)PY";

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TMbsync {
    QString Config;
    QString Local;
    // The seconds of one run; negative when mbsync failed.
    double Run() const {
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("mbsync"), {QStringLiteral("-q"), QStringLiteral("-c"), Config, QStringLiteral("-a")});
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "mbsync failed: %s\n", p.readAll().constData());
            return -1;
        }
        return Seconds(start);
    }
    // The messages mbsync holds locally.
    int Messages() const {
        int n = 0;
        QDir root(Local);
        const QStringList dirs = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& d : dirs) {
            for (const char* sub : {"cur", "new"}) n += QDir(Local + u'/' + d + u'/' + QLatin1String(sub)).entryList(QDir::Files).size();
            // Nested folders are kept below their parents (SubFolders Verbatim).
            for (const QString& inner : QDir(Local + u'/' + d).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (inner != QLatin1String("cur") && inner != QLatin1String("new") && inner != QLatin1String("tmp"))
                    for (const char* sub : {"cur", "new"})
                        n += QDir(Local + u'/' + d + u'/' + inner + u'/' + QLatin1String(sub)).entryList(QDir::Files).size();
        }
        return n;
    }
};

struct TProgram {
    TDB DB;
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TMailAccountList> Accounts;
    qint64 idAccount = 0;
    vexatest::TPeerServers Peers;
    double ListSeconds = 0; // the folder list's part of the last first sync

    TIMAPThreadManager& Manager() {
        return *dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*Accounts->FindAccount(idAccount), false));
    }
    // A new account on the user, the old one gone with its mail.
    void NewAccount() {
        if (idAccount) {
            StopMailThreads();
            for (const char* sql : {"delete from MessageView where idAccount=:P0",
                                    "delete from SyncInfoView where SyncType=7 and idDevice=:P0",
                                    "delete from MailFolderView where idAccount=:P0",
                                    "delete from MailAccountView where idAccount=:P0"})
                DB.ExecWriteSQL(1, QString::fromLatin1(sql), idAccount, false);
        }
        Accounts = std::make_unique<TMailAccountList>(DB);
        TMailAccount* a = Accounts->AddNew();
        a->SetName(QStringLiteral("Bench"));
        a->SetInProtocol(1);
        a->SetInServer(Peers.Host);
        a->SetInPort(Peers.IMAPSPort);
        a->SetInSSL(2);
        a->SetInLogin(Peers.User);
        a->SetInPass(Peers.Password);
        a->SetUseIdle(false);
        a->SetSpamFilter(false);
        a->Store(false);
        idAccount = a->GetidAccount();
    }
    bool Wait() { return vexabench::WaitMailManagerIdle(Manager()) && Manager().ThreadsError().isEmpty(); }
    // The first sync: the folder list, then every folder (whole messages
    // when Whole; the folder types are set between the two, untimed).
    double FirstSync(bool Whole) {
        NewAccount();
        auto start = std::chrono::steady_clock::now();
        Manager().AddAction(acSyncFolders, -1);
        if (!Wait()) return -1;
        double seconds = Seconds(start);
        ListSeconds = seconds;
        if (Whole) {
            TMailAccountList fresh(DB);
            fresh.Load(idAccount, true);
            TMailAccount* a = fresh.FindAccount(idAccount);
            a->LoadFolders();
            for (qsizetype i = 0; i < a->Folders().Count(); ++i)
                if (IsServerSyncType(a->Folders().Get(i)->GetSyncType())) {
                    a->Folders().Get(i)->SetSyncType(2);
                    a->Folders().Get(i)->Store(false);
                }
        }
        start = std::chrono::steady_clock::now();
        Manager().AddAction(acSyncFolders, 0);
        if (!Wait()) return -1;
        return seconds + Seconds(start);
    }
    double Resync() {
        const auto start = std::chrono::steady_clock::now();
        Manager().AddAction(acSyncFolders, 0);
        if (!Wait()) return -1;
        return Seconds(start);
    }
    qint64 Messages() {
        return DB.ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idAccount=:P0"), idAccount);
    }
};

// The peers' settings from the environment, or peers started here (stopped by the caller).
QString StartOwnPeers(const QString& folder) {
    vexatest::TPeerServers probe;
    QString why;
    if (vexatest::PeerServersAvailable(probe, why)) return {};
    const QString env = folder + QStringLiteral("/peers.env");
    const QString script = QStringLiteral(VEXA_SOURCE_DIR "/scripts/test-peers");
    if (QProcess::execute(QStringLiteral("bash"), {script, QStringLiteral("start"), env}) != 0)
        throw std::runtime_error("the peers did not start");
    QFile f(env);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no peer settings");
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) qputenv(line.left(eq).constData(), line.mid(eq + 1));
    }
    return env;
}

int Run() {
    InstallItemModelServices();
    QTemporaryDir secrets;
    TSecretStore::ResetForTests(secrets.path());
    InstallMailModel();
    InstallMailTransfer();
    QTemporaryDir work;
    LogsDir = work.path() + u'/';
    const QString ownPeers = StartOwnPeers(work.path());
    const auto stopPeers = [&] {
        if (!ownPeers.isEmpty())
            QProcess::execute(QStringLiteral("bash"), {QStringLiteral(VEXA_SOURCE_DIR "/scripts/test-peers"),
                                                       QStringLiteral("stop"), ownPeers});
    };
    TProgram program;
    QString why;
    if (!vexatest::PeerServersAvailable(program.Peers, why)) throw std::runtime_error(why.toStdString());
    vexatest::NewMailUser(program.Peers);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(program.Peers.CAFile));
    QSslConfiguration::setDefaultConfiguration(config);

    const QString home = QFileInfo(qEnvironmentVariable("VEXA_TEST_MAIL_HOME")).dir().filePath(program.Peers.User);
    auto start = std::chrono::steady_clock::now();
    vexatest::TPeerScriptResult made;
    for (int i = 0; i < 50 && !made.Ok; ++i) {
        made = vexatest::RunIMAPScript(program.Peers, QString::fromUtf8(MbsyncGenerate),
                                       {home, QString::number(MessageCount())});
        if (!made.Ok && made.Error.contains(QLatin1String("AUTHENTICATIONFAILED"))) QThread::msleep(200);
        else break;
    }
    if (!made.Ok) throw std::runtime_error(made.Error.toStdString());
    const int onServer = made.Out.trimmed().toInt();
    std::printf("%d messages made in %.1f s (%d on the server)\n", MessageCount(), Seconds(start), onServer);

    // mbsync as installed (every message flushed to disk), set beside the
    // program on a file with forced writes; and mbsync without its flushes,
    // beside the program on a file without them.
    TMbsync mbsyncFlushed;
    TMbsync mbsync;
    for (TMbsync* m : {&mbsync, &mbsyncFlushed}) {
        const bool flushed = m == &mbsyncFlushed;
        m->Local = work.path() + (flushed ? QStringLiteral("/mbsync-fsync") : QStringLiteral("/mbsync"));
        m->Config = m->Local + QStringLiteral("rc");
        QFile rc(m->Config);
        rc.open(QIODevice::WriteOnly);
        rc.write(QStringLiteral("%7IMAPAccount peer\nHost %1\nPort %2\nUser %3\nPass %4\nSSLType IMAPS\nCertificateFile %5\n\n"
                                "IMAPStore peer-remote\nAccount peer\n\n"
                                "MaildirStore peer-local\nPath %6/\nInbox %6/INBOX\nSubFolders Verbatim\n\n"
                                "Channel peer\nFar :peer-remote:\nNear :peer-local:\nPatterns *\nCreate Near\n"
                                "Sync Pull\nSyncState *\n")
                     // mbsync matches the certificate by name only, not by an IP address.
                     .arg(program.Peers.Host == QLatin1String("127.0.0.1") ? QStringLiteral("localhost") : program.Peers.Host)
                     .arg(program.Peers.IMAPSPort)
                     .arg(program.Peers.User, program.Peers.Password, program.Peers.CAFile, m->Local,
                          flushed ? QString() : QStringLiteral("FSync no\n\n"))
                     .toUtf8());
    }
    program.File = std::make_unique<vexabench::TBenchDatabase>(MbsyncCacheBytes);
    vexabench::CreateProgramDatabase(program.DB, program.File->Path());
    // The program as installed: its file keeps forced writes.
    TProgram installed;
    installed.Peers = program.Peers;
    installed.File = std::make_unique<vexabench::TBenchDatabase>(MbsyncCacheBytes, nullptr, true);
    vexabench::CreateProgramDatabase(installed.DB, installed.File->Path());

    std::vector<double> mFirst, mAgain, fFirst, fAgain, pFirst, pAgain, pDefault, iFirst, iAgain;
    bool ok = true;
    for (int round = 0; round < Rounds && ok; ++round) {
        int mbsyncHeld = 0;
        for (TMbsync* m : {&mbsync, &mbsyncFlushed}) {
            QDir(m->Local).removeRecursively();
            QDir().mkpath(m->Local);
            // mbsync waits out the second in which a Maildir folder it reads
            // was changed (file names carry the time): each of its runs
            // starts past that second, as a user's next run would.
            QThread::msleep(1100);
            (m == &mbsync ? mFirst : fFirst).push_back(m->Run());
            if (m == &mbsync) mbsyncHeld = m->Messages();
            QThread::msleep(1100);
            (m == &mbsync ? mAgain : fAgain).push_back(m->Run());
        }
        pFirst.push_back(program.FirstSync(true));
        const double listed = program.ListSeconds;
        const qint64 held = program.Messages();
        pAgain.push_back(program.Resync());
        pDefault.push_back(program.FirstSync(false));
        const qint64 heldDefault = program.Messages();
        iFirst.push_back(installed.FirstSync(true));
        const qint64 heldInstalled = installed.Messages();
        iAgain.push_back(installed.Resync());
        std::printf("round %d: mbsync %.2f s / %.3f s (%d messages; flushed %.2f s / %.3f s), program %.2f s / %.3f s "
                    "(%lld; the folder list %.2f s), default %.2f s (%lld), with forced writes %.2f s / %.3f s (%lld)\n",
                    round + 1, mFirst.back(), mAgain.back(), mbsyncHeld, fFirst.back(), fAgain.back(), pFirst.back(),
                    pAgain.back(), held, listed, pDefault.back(), heldDefault, iFirst.back(), iAgain.back(),
                    heldInstalled);
        for (double t : {mFirst.back(), mAgain.back(), fFirst.back(), fAgain.back(), pFirst.back(), pAgain.back(),
                         pDefault.back(), iFirst.back(), iAgain.back()})
            if (t < 0) ok = false;
        if (held != onServer || heldDefault != onServer || heldInstalled != onServer || mbsyncHeld != onServer) {
            std::printf("wrong count: server %d, mbsync %d, program %lld, default %lld, forced writes %lld\n", onServer,
                        mbsyncHeld, held, heldDefault, heldInstalled);
            ok = false;
        }
    }
    StopMailThreads();
    stopPeers();
    if (!ok) return 2;
    using vexabench::Median;
    const double first = Median(iFirst) / Median(fFirst);
    const double again = Median(iAgain) / Median(fAgain);
    const double bareFirst = Median(pFirst) / Median(mFirst);
    const double bareAgain = Median(pAgain) / Median(mAgain);
    const double byDefault = Median(pDefault) / Median(mFirst);
    std::printf("first sync, whole messages / mbsync, each as installed: %.2f s / %.2f s = %.2f x (limit 1.0)\n",
                Median(iFirst), Median(fFirst), first);
    std::printf("unchanged re-sync / mbsync, each as installed: %.3f s / %.3f s = %.2f x (limit 2)\n", Median(iAgain),
                Median(fAgain), again);
    std::printf("unchanged re-sync / mbsync, neither flushing: %.3f s / %.3f s = %.2f x (limit 2)\n", Median(pAgain),
                Median(mAgain), bareAgain);
    std::printf("  shown: first sync, whole messages / mbsync, neither flushing: %.2f s / %.2f s = %.2f x\n",
                Median(pFirst), Median(mFirst), bareFirst);
    std::printf("  shown: first sync, default folder type / mbsync, neither flushing: %.2f s / %.2f s = %.2f x\n",
                Median(pDefault), Median(mFirst), byDefault);
    return first <= 1.0 && again <= 2.0 && bareAgain <= 2.0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_imap_mbsync", [](int&, char**) { return Run(); });
}
