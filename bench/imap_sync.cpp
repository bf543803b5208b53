// IMAP folder synchronisation against the loopback IMAP server, in the same
// run as a plain fetch loop of the benchmark's own on one socket (LOGIN,
// SELECT, one UID FETCH into memory), over a mailbox of 10,000 messages of
// 2 to 20 KB (VEXA_IMAP_SYNC_MESSAGES changes the count):
// (a) the first SyncFolder of a whole-message folder (every message stored
//     in the embedded database) against what a bare client of one thread
//     cannot leave out: the plain fetch of the same round, the rows' message
//     columns compressed into their stored form and the rows inserted by the
//     raw database client in one transaction (the store's floor): at most
//     1.5; against the inserts of the precompressed rows alone and against
//     UID FETCH 1:* (FLAGS BODY.PEEK[]) alone it is printed for comparison
//     (the outside peer, mbsync, is bench_imap_mbsync's);
// (b) a re-sync with nothing changed against UID FETCH 1:* (FLAGS): at most 2.

#include "bench/BenchDatabase.h"
#include "bench/BenchMailSync.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemModelServices.h"
#include "core/platform/SecretStore.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailThread.h"
#include "testing/mail/IMAPServer.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

const QByteArray BenchUser = "bench@example.test";
const QByteArray BenchPassword = "bench-pass";
constexpr qint64 BenchCacheBytes = 512LL * 1024 * 1024;

int MessageCount() {
    const int n = qEnvironmentVariableIntValue("VEXA_IMAP_SYNC_MESSAGES");
    return n > 0 ? n : 10000;
}

QByteArray BenchMessage(int i) {
    // 2 to 20 KB, spread evenly.
    const int size = 2048 + (i * 7919) % (18 * 1024);
    QByteArray m = "From: Sender " + QByteArray::number(i % 97) + " <sender" + QByteArray::number(i % 97) +
                   "@example.test>\r\nTo: bench@example.test\r\nSubject: Message number " + QByteArray::number(i) +
                   "\r\nDate: Mon, 02 Jan 2023 10:00:00 +0000\r\nMessage-ID: <bench" + QByteArray::number(i) +
                   "@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    while (m.size() < size) m += "The quick brown fox jumps over the lazy dog, line " + QByteArray::number(m.size()) + "\r\n";
    return m;
}

struct TBenchState {
    QTemporaryDir Folder;
    std::unique_ptr<vexatest::IMAPServer> Server;
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TMailAccountList> Accounts;
    qint64 idAccount = 0;
    qint64 Inbox = 0;
    int Bad = 0;
    vexabench::TStoreFloor Floor;
};
TBenchState* State = nullptr;

TBenchState& Bench() {
    if (State) return *State;
    State = new TBenchState;
    TBenchState& s = *State;
    LogsDir = s.Folder.path() + u'/';
    const vexatest::TlsIdentity identity = vexatest::TlsIdentity::Make(s.Folder.path());
    s.Server = std::make_unique<vexatest::IMAPServer>(identity);
    s.Server->AddUser(BenchUser, BenchPassword);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < MessageCount(); ++i) s.Server->AddMessage(BenchUser, "INBOX", BenchMessage(i), {"\\Seen"});
    s.File = std::make_unique<vexabench::TBenchDatabase>(BenchCacheBytes);
    vexabench::CreateProgramDatabase(s.DB, s.File->Path());
    s.Accounts = std::make_unique<TMailAccountList>(s.DB);
    TMailAccount* a = s.Accounts->AddNew();
    a->SetName(QStringLiteral("Bench"));
    a->SetInProtocol(1);
    a->SetInServer(QStringLiteral("127.0.0.1"));
    a->SetInPort(s.Server->Port());
    a->SetInSSL(0);
    a->SetInLogin(QString::fromUtf8(BenchUser));
    a->SetInPass(QString::fromUtf8(BenchPassword));
    a->SetUseIdle(false);
    a->SetSpamFilter(false);
    a->Store(false);
    s.idAccount = a->GetidAccount();
    std::printf("%d messages made in %.1f s\n", MessageCount(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return s;
}

TIMAPThreadManager* Manager(TBenchState& s) {
    return dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*s.Accounts->FindAccount(s.idAccount), false));
}


// The folder list once (folder rows, Inbox made whole-message), then the Inbox emptied locally.
void PrepareFirstSync(TBenchState& s) {
    TIMAPThreadManager* m = Manager(s);
    if (!s.Inbox) {
        m->AddAction(acSyncFolders, -1);
        vexabench::WaitMailManagerIdle(*m);
        TMailAccount& a = *s.Accounts->FindAccount(s.idAccount);
        a.Folders().Clear();
        s.Accounts->Load(s.idAccount, true);
        TMailAccount& fresh = *s.Accounts->FindAccount(s.idAccount);
        fresh.LoadFolders();
        s.Inbox = fresh.GetSpecialFolders(mftInbox);
        TMailFolder* inbox = fresh.FindFolder(s.Inbox);
        inbox->SetSyncType(2);
        inbox->Store(false);
    }
    TWriteTransaction tr(s.DB);
    TSQL& rows = *s.DB.PrepareWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=7 and idDatabase=:P0"));
    rows.Params()[0].SetAsInt64(s.Inbox);
    rows.ExecQuery();
    TSQL& messages = *s.DB.PrepareWriteSQL(1, QStringLiteral("delete from MessageView where idFolder=:P0"));
    messages.Params()[0].SetAsInt64(s.Inbox);
    messages.ExecQuery();
    tr.Commit();
}

void RunSync(benchmark::State& state, TBenchState& s) {
    vexabench::TimeFolderSync(state, *Manager(s), s.DB, s.Inbox, MessageCount(), s.Bad);
}

// The plain loop: one socket, LOGIN, SELECT, one UID FETCH, literals read into memory.
qint64 PlainFetch(TBenchState& s, const QByteArray& items) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(s.Server->Port()));
    if (!socket.waitForConnected(10000)) return -1;
    // Read position in the buffer: consumed bytes are dropped only when more arrive.
    QByteArray buffer;
    qsizetype at = 0;
    auto more = [&]() {
        if (!socket.waitForReadyRead(30000)) return false;
        buffer.remove(0, at);
        at = 0;
        buffer += socket.readAll();
        return true;
    };
    auto readLine = [&]() -> QByteArray {
        for (;;) {
            const qsizetype eol = buffer.indexOf("\r\n", at);
            if (eol >= 0) {
                QByteArray line = buffer.mid(at, eol - at);
                at = eol + 2;
                return line;
            }
            if (!more()) return QByteArray("* BYE");
        }
    };
    auto readBytes = [&](qint64 n) {
        while (buffer.size() - at < n && more()) {
        }
        QByteArray out = buffer.mid(at, n);
        at += out.size();
        return out;
    };
    qint64 messages = 0;
    auto command = [&](const QByteArray& tag, const QByteArray& text, std::vector<QByteArray>* store) {
        socket.write(tag + ' ' + text + "\r\n");
        for (;;) {
            const QByteArray line = readLine();
            if (line.startsWith(tag + ' ')) return line.mid(tag.size() + 1).startsWith("OK");
            if (line.startsWith("* BYE")) return false;
            if (line.contains(" FETCH ")) ++messages;
            if (line.endsWith('}')) {
                const qsizetype open = line.lastIndexOf('{');
                const QByteArray literal = readBytes(line.mid(open + 1, line.size() - open - 2).toLongLong());
                if (store) store->push_back(literal);
                readLine(); // the rest of the FETCH answer
            }
        }
    };
    readLine(); // greeting
    std::vector<QByteArray> bodies;
    bodies.reserve(size_t(MessageCount()));
    if (!command("a1", "LOGIN " + BenchUser + ' ' + BenchPassword, nullptr)) return -1;
    if (!command("a2", "SELECT INBOX", nullptr)) return -1;
    if (!command("a3", "UID FETCH 1:* (" + items + ')', &bodies)) return -1;
    command("a4", "LOGOUT", nullptr);
    return messages;
}

void RunPlain(benchmark::State& state, TBenchState& s, const QByteArray& items) {
    const auto start = std::chrono::steady_clock::now();
    const qint64 n = PlainFetch(s, items);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (n != MessageCount()) {
        ++s.Bad;
        std::printf("plain fetch: %lld of %d messages\n", n, MessageCount());
        state.SkipWithError("wrong result");
    }
}

void BenchFirstSync(benchmark::State& state, bool subject) {
    TBenchState& s = Bench();
    for (auto _ : state) {
        if (subject) {
            state.PauseTiming();
            PrepareFirstSync(s);
            state.ResumeTiming();
            RunSync(state, s);
            // The rows it stored, inserted again bare in one transaction.
            state.PauseTiming();
            s.Floor.Capture(s.DB, s.Inbox, 7, 0);
            s.Floor.Replay(s.DB, int(s.Floor.Messages()));
            s.Floor.Replay(s.DB, int(s.Floor.Messages()), true);
            state.ResumeTiming();
        } else {
            RunPlain(state, s, "FLAGS BODY.PEEK[]");
        }
    }
}

void BenchResync(benchmark::State& state, bool subject) {
    TBenchState& s = Bench();
    if (subject && !s.Inbox) {
        PrepareFirstSync(s);
        Manager(s)->AddAction(acSyncFolder, s.Inbox);
        vexabench::WaitMailManagerIdle(*Manager(s));
    }
    for (auto _ : state) {
        if (subject) RunSync(state, s);
        else RunPlain(state, s, "FLAGS");
    }
}

void RegisterIMAPBenchmarks() {
    vexabench::RegisterMailSyncPairs("imap", "plain_fetch", BenchFirstSync, "plain_flags", BenchResync);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_imap_sync", [](int& count, char** args) {
        InstallItemModelServices();
        QTemporaryDir secrets;
        TSecretStore::ResetForTests(secrets.path());
        InstallMailModel();
        InstallMailTransfer();
        Settings::Mail::IMAPThreadCount.Set(2);
        RegisterIMAPBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        if (State && !State->Floor.Times.empty()) {
            reporter->Times["imap_first_sync/store_floor"] = State->Floor.Times;
            // What a bare client of one thread cannot leave out: the bytes
            // fetched (the plain loop of the same round), their columns
            // compressed into their stored form and the rows inserted.
            const std::vector<double>& fetch = reporter->Times["imap_first_sync/plain_fetch"];
            const std::vector<double>& compressing = State->Floor.CompressingTimes;
            std::vector<double>& bare = reporter->Times["imap_first_sync/fetch_compress_insert"];
            for (size_t i = 0; i < std::min(fetch.size(), compressing.size()); ++i)
                bare.push_back(fetch[i] + compressing[i]);
        }
        v.Ratio(*reporter,
                "first SyncFolder of whole messages / the bare client's plain fetch, compression and inserts of the "
                "same rows in one transaction",
                "imap_first_sync/syncfolder", "imap_first_sync/fetch_compress_insert", 0, 1.5, "1.5");
        // The first sync against another baseline, printed without a limit.
        const auto compare = [&](const char* Against, const char* Baseline) {
            const double a = vexabench::MedianOf(*reporter, "imap_first_sync/syncfolder");
            const double b = vexabench::MedianOf(*reporter, Baseline);
            if (a > 0 && b > 0)
                std::printf("  for comparison: first SyncFolder of whole messages / %s = %.3f\n", Against, a / b);
        };
        compare("the inserts alone of the precompressed rows", "imap_first_sync/store_floor");
        v.Ratio(*reporter, "re-sync with nothing changed / plain UID FETCH of the flags", "imap_resync/syncfolder",
                "imap_resync/plain_flags", 0, 2.0, "2");
        compare("plain UID FETCH of the bodies", "imap_first_sync/plain_fetch");
        if (State) State->Floor.Print("of the first sync of whole messages", vexabench::MedianOf(*reporter, "imap_first_sync/plain_fetch"), nullptr);
        if (State && State->Bad > 0) v.AllOk = false;
        StopMailThreads();
        return v.AllOk ? 0 : 1;
    });
}
