// The POP3 check of an account whose mailbox keeps every message on the
// server, all of them received before (rows for each, LeaveMsg 0), against
// a plain POP3 loop of the benchmark's own on one socket (USER/PASS, STAT,
// UIDL, LIST, QUIT) on the same loopback server in the same run:
// (a) 10,000 messages (VEXA_POP3_CHECK_MESSAGES changes the count): the
//     worker's whole run at most 1.5 times the plain loop;
// (b) linear: its growth from a quarter of the messages to all of them at
//     most 1.25 times the plain loop's growth.
// Every run of the worker must end without an error, receive nothing and
// ask for each listing once (the retrieved rows are one query, read while a
// pipelining server prepares its listings; with their change mark as it was
// at the last check, only the mark's short row is read).

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemModelServices.h"
#include "core/platform/SecretStore.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/POP3.h"
#include "testing/mail/POP3Server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

const QString BenchUser = QStringLiteral("bench@example.test");
const QString BenchPassword = QStringLiteral("bench-pass");
constexpr qint64 BenchCacheBytes = 256LL * 1024 * 1024;

int MessageCount() {
    const int n = qEnvironmentVariableIntValue("VEXA_POP3_CHECK_MESSAGES");
    return n > 0 ? n : 10000;
}

// A unique id as the large providers make them: 40 hex digits.
QByteArray BenchUID(int mailbox, int i) {
    return QCryptographicHash::hash(QByteArray::number(mailbox) + '/' + QByteArray::number(i), QCryptographicHash::Sha1)
        .toHex();
}

QByteArray BenchMessage(int i) {
    return "From: Sender <sender" + QByteArray::number(i % 97) + "@example.test>\r\nTo: bench@example.test\r\n"
           "Subject: Message " + QByteArray::number(i) + "\r\n\r\nBody of message " + QByteArray::number(i) + "\r\n";
}

// One mailbox on a server of its own and the account that checks it.
struct TMailbox {
    int Count = 0;
    std::unique_ptr<vexatest::POP3Server> Server;
    qint64 idAccount = 0;
};

struct TBenchState {
    QTemporaryDir Folder;
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TMailAccountList> Accounts;
    TMailbox Boxes[2]; // all the messages, a quarter of them
    int Bad = 0;
};
TBenchState* State = nullptr;

void MakeMailbox(TBenchState& s, TMailbox& box, int number, int count) {
    box.Count = count;
    box.Server = std::make_unique<vexatest::POP3Server>();
    box.Server->SetAPOP(false);
    box.Server->AddUser(BenchUser, BenchPassword);
    for (int i = 0; i < count; ++i) box.Server->AddMessage(BenchUser, BenchMessage(i), BenchUID(number, i));
    TMailAccount* a = s.Accounts->AddNew();
    a->SetName(QStringLiteral("Bench %1").arg(number));
    a->SetInProtocol(0);
    a->SetInServer(QStringLiteral("127.0.0.1"));
    a->SetInPort(box.Server->Port());
    a->SetInSSL(0);
    a->SetInLogin(BenchUser);
    a->SetInPass(BenchPassword);
    a->SetTimeout(60);
    a->SetLeaveMsg(0);
    a->SetSpamFilter(false);
    a->Store(false);
    a->CreateDefaultFolders();
    a->StoreFolders(false);
    a->Store(false);
    box.idAccount = a->GetidAccount();
    // Every message received before: a row each, and one stored message so
    // that the check is no first receipt.
    TWriteTransaction tr(s.DB);
    TSQL& q = *s.DB.PrepareWriteSQL(
        1, QStringLiteral("insert into ReceivedMessageView (idAccount,idMessage,RecDate) values(:P0,:P1,:P2)"));
    const TDateTime now = TDateTime::Now();
    for (int i = 0; i < count; ++i) {
        q.Params()[0].SetAsInt64(box.idAccount);
        q.Params()[1].SetAsString(QString::fromLatin1(BenchUID(number, i)));
        q.Params()[2].SetAsDateTime(now);
        q.ExecQuery();
    }
    tr.Commit();
    TMessageList list(s.DB);
    TMessage* m = list.AddNew();
    m->SetidFolder(a->GetSpecialFolders(mftInbox));
    m->SetidAccount(box.idAccount);
    m->SetSourceText(BenchMessage(0));
    m->Store(false, true, true);
}

TBenchState& Bench() {
    if (State) return *State;
    State = new TBenchState;
    TBenchState& s = *State;
    LogsDir = s.Folder.path() + u'/';
    const auto start = std::chrono::steady_clock::now();
    s.File = std::make_unique<vexabench::TBenchDatabase>(BenchCacheBytes);
    vexabench::CreateProgramDatabase(s.DB, s.File->Path());
    s.Accounts = std::make_unique<TMailAccountList>(s.DB);
    MakeMailbox(s, s.Boxes[0], 1, MessageCount());
    MakeMailbox(s, s.Boxes[1], 2, std::max(1, MessageCount() / 4));
    std::printf("%d and %d messages with their rows made in %.1f s\n", s.Boxes[0].Count, s.Boxes[1].Count,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return s;
}

// One check by the account's worker, from its start to its end.
void RunCheck(benchmark::State& state, TBenchState& s, TMailbox& box) {
    TMailAccount* account = s.Accounts->FindAccount(box.idAccount);
    const qsizetype commandsBefore = box.Server->Verbs().size();
    const auto start = std::chrono::steady_clock::now();
    bool started = StartMailThread(*account, mtmRetrieve, false);
    TMailThread* worker = nullptr;
    ForEachMailThread([&](TMailThread& t) {
        if (t.idAccount() == box.idAccount && t.Mode() == mtmRetrieve) worker = &t;
    });
    QElapsedTimer clock;
    clock.start();
    while (worker && !worker->Finished() && clock.elapsed() < 600000) QThread::usleep(200);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const QList<QByteArray> verbs = box.Server->Verbs().mid(commandsBefore);
    const bool ok = started && worker && worker->Finished() && worker->Error().isEmpty() &&
                    worker->Task().endsWith(QLatin1String(": 0")) && !verbs.contains("RETR") &&
                    verbs.count("LIST") == 1 && verbs.count("UIDL") == 1;
    if (!ok) {
        ++s.Bad;
        std::printf("check: started %d, error '%s', task '%s', %lld RETR\n", int(started),
                    worker ? qPrintable(worker->Error()) : "no worker", worker ? qPrintable(worker->Task()) : "",
                    qint64(verbs.count("RETR")));
        state.SkipWithError("wrong result");
    }
}

// The plain loop: one socket, USER/PASS, STAT, UIDL, LIST, QUIT; the
// listings are split into their lines. Answers the UIDL lines read.
qint64 PlainCheck(TMailbox& box) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(box.Server->Port()));
    if (!socket.waitForConnected(10000)) return -1;
    QByteArray buffer;
    qsizetype at = 0;
    auto readLine = [&](QByteArray& line) {
        for (;;) {
            const qsizetype eol = buffer.indexOf("\r\n", at);
            if (eol >= 0) {
                line = buffer.mid(at, eol - at);
                at = eol + 2;
                return true;
            }
            if (!socket.waitForReadyRead(30000)) return false;
            buffer.remove(0, at);
            at = 0;
            buffer += socket.readAll();
        }
    };
    QByteArray line;
    auto command = [&](const QByteArray& text) {
        socket.write(text + "\r\n");
        return readLine(line) && line.startsWith("+OK");
    };
    auto listing = [&](QList<QByteArray>& lines) {
        while (readLine(line)) {
            if (line == ".") return true;
            lines.append(line);
        }
        return false;
    };
    if (!readLine(line) || !line.startsWith("+OK")) return -1;
    if (!command("USER " + BenchUser.toUtf8()) || !command("PASS " + BenchPassword.toUtf8())) return -1;
    if (!command("STAT")) return -1;
    QList<QByteArray> uidl, sizes;
    if (!command("UIDL") || !listing(uidl)) return -1;
    if (!command("LIST") || !listing(sizes)) return -1;
    command("QUIT");
    return uidl.size() == sizes.size() ? uidl.size() : -1;
}

void RunPlain(benchmark::State& state, TBenchState& s, TMailbox& box) {
    const auto start = std::chrono::steady_clock::now();
    const qint64 n = PlainCheck(box);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (n != box.Count) {
        ++s.Bad;
        std::printf("plain check: %lld of %d lines\n", n, box.Count);
        state.SkipWithError("wrong result");
    }
}

void BenchCheck(benchmark::State& state, bool subject, int box) {
    TBenchState& s = Bench();
    for (auto _ : state) {
        if (subject) RunCheck(state, s, s.Boxes[box]);
        else RunPlain(state, s, s.Boxes[box]);
    }
}

void RegisterPOP3Benchmarks() {
    // A check takes some tens of milliseconds, the worker's on a thread of
    // its own beside the server's: five to a run over fifteen rounds, so that
    // a run's median is not one slice of a busy machine.
    for (int box : {0, 1}) {
        const auto reg = [box](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchCheck, subject, box)
                ->Iterations(5)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(box == 0 ? "pop3_check_all" : "pop3_check_quarter", "worker", "plain_loop", reg, 15);
    }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_pop3_check", [](int& count, char** args) {
        InstallItemModelServices();
        QTemporaryDir secrets;
        TSecretStore::ResetForTests(secrets.path());
        SetLangTexts({{6029, QStringLiteral("Receiving mail")}});
        InstallMailModel();
        InstallMailTransfer();
        RegisterPOP3Benchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        v.Ratio(*reporter, "check of a mailbox received before / plain USER-PASS-STAT-UIDL-LIST-QUIT loop",
                "pop3_check_all/worker", "pop3_check_all/plain_loop", 0, 1.5, "1.5");
        v.Scaling(*reporter, "check from a quarter of the messages to all of them", "pop3_check_all/worker",
                  "pop3_check_quarter/worker", "pop3_check_all/plain_loop", "pop3_check_quarter/plain_loop");
        v.WrongRuns(State ? State->Bad : 0);
        StopMailThreads();
        // Its folder of logs and its database go with it.
        delete State;
        State = nullptr;
        return v.AllOk ? 0 : 1;
    });
}
