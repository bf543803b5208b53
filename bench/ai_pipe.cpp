// The AI pipe. A tool call's round trip through the program's own end (the
// listener thread, frame reader, parser, session handler, a registry tool
// answering a small object, frame writer) against a bare echo server on the
// same kind of socket that sends each line straight back: at most 2x. A
// 900 KiB frame pushed through the frame reader in 64 KiB chunks against a
// memchr scan plus the JSON reader on the same bytes: at most 3x, and its
// time linear in the size (against the baseline's growth from 90 KiB).
// A read tool doing one indexed select over a 10,000-row table through the
// whole tool road over the socket (session, pipeline, transaction, handler,
// journal row in a transaction of its own, answer) against the same select,
// the same journal row and both commits done directly on the TDB plus the
// bare echo of a line of the answer's size: at most 1.3x. The baseline
// prepares its two statements once per call as the road does (a call's
// statements live only as long as the call).
// Both sides of a pair run in alternating rounds of the same run.

#include "ai/server/AIJournal.h"
#include "ai/server/AINdjsonDecoder.h"
#include "ai/server/AIPipeServer.h"
#include "ai/server/AIProtocol.h"
#include "ai/server/AISessionHandler.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIUserConnection.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/settings/RuntimeFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace vexabench;

namespace {

// Round trips inside one benchmark iteration. Both sides of the pair run with Iterations(1), so a
// reported time is that of 2000 calls, and the two loops have to use the same count for their
// ratio to mean anything.
constexpr int PipeBenchCalls = 2000;

// The empty braces zero the whole struct. That is why the path can be copied without a terminator:
// the byte after it is already zero.
sockaddr_un PipeBenchAddress(const QString& Path) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    // encodeName gives the bytes the file system uses. TEchoServer encodes its path the same way
    // for unlink, so both name the same socket file.
    const QByteArray P = QFile::encodeName(Path);
    std::memcpy(Address.sun_path, P.constData(), size_t(P.size()));
    return Address;
}

// A blocking client that sends a line and reads the answer line.
class TPipeBenchClient {
public:
    // Reports failure through Ok() and does not throw. If socket() fails, FFd is -1, connect()
    // then fails on it as well, and FOk ends up false, so callers need one check.
    explicit TPipeBenchClient(const QString& Path) {
        FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un Address = PipeBenchAddress(Path);
        FOk = ::connect(FFd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
    }
    ~TPipeBenchClient() { ::close(FFd); }
    bool Ok() const { return FOk; }
    // Returns the answer without its line feed, or an empty array when sending or receiving fails.
    // The line passed in must already end in a line feed, since the echo server answers complete
    // lines and this call would otherwise block in recv. One request is under way at a time.
    QByteArray RoundTrip(const QByteArray& Line) {
        // With MSG_NOSIGNAL a peer that has closed gives an error here; without it SIGPIPE would
        // end the whole benchmark process. A partly sent line counts as a failure too.
        if (::send(FFd, Line.constData(), size_t(Line.size()), MSG_NOSIGNAL) != Line.size()) return {};
        for (;;) {
            // The buffer is searched before the socket is read, because an earlier recv may
            // already have brought this line in. Reading first could then block for bytes that are
            // not coming.
            const qsizetype Lf = FIn.indexOf('\n');
            if (Lf >= 0) {
                QByteArray Answer = FIn.left(Lf);
                // Takes out the returned line and its line feed and keeps what follows. With
                // "ab\ncd" buffered, Lf is 2, "ab" is returned and "cd" stays for the next call.
                FIn.remove(0, Lf + 1);
                return Answer;
            }
            char Buffer[65536];
            // Blocks until something arrives. Zero means the peer closed and a negative value is
            // an error; both end the call with an empty answer. A long answer may come in several
            // pieces, so the loop appends until a line feed turns up.
            const ssize_t N = ::recv(FFd, Buffer, sizeof(Buffer), 0);
            if (N <= 0) return {};
            FIn.append(Buffer, N);
        }
    }

private:
    int FFd = -1;
    bool FOk = false;
    // Bytes received but not yet handed out; they carry over from one RoundTrip to the next.
    QByteArray FIn;
};

// The baseline: one client at a time, each line written back as it came.
class TEchoServer {
public:
    // Any leftover socket file is unlinked first, since bind fails on a path that exists. Bind and
    // listen run on the caller's thread, so a client made right after this constructor can connect
    // even if Serve has not reached accept4 yet: the backlog holds it.
    explicit TEchoServer(const QString& Path) : FPath(QFile::encodeName(Path)) {
        ::unlink(FPath.constData());
        FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un Address = PipeBenchAddress(Path);
        ::bind(FListen, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address));
        ::listen(FListen, 4);
        // Started last, because Serve uses FListen as soon as it runs.
        FThread = std::thread([this] { Serve(); });
    }
    // The shutdown wakes a blocked accept4, the join waits for Serve to leave, and the descriptor
    // is closed after that, so the thread can't be using a closed or reused number. A connected
    // client must be gone before this runs: Serve sits in recv until its client closes, and the
    // join would wait for it.
    ~TEchoServer() {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        // Must come before the members go away: destroying a std::thread that is still joinable
        // ends the program.
        FThread.join();
        ::close(FListen);
        ::unlink(FPath.constData());
    }

private:
    // Serves one connection until it closes, then accepts the next. A second client waits in the
    // backlog meanwhile.
    void Serve() {
        while (!FStop) {
            const int Fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            // The usual way out: the destructor's shutdown makes accept4 fail. Any other accept
            // error ends the thread as well.
            if (Fd < 0) return;
            QByteArray In;
            char Buffer[65536];
            for (;;) {
                const ssize_t N = ::recv(Fd, Buffer, sizeof(Buffer), 0);
                if (N <= 0) break;
                In.append(Buffer, N);
                // Looks for the last line feed, not the first, so several complete lines go back
                // in one send. With "ab\ncd" in the buffer, Lf is 2, three bytes are echoed and
                // "cd" waits for its rest.
                const qsizetype Lf = In.lastIndexOf('\n');
                if (Lf < 0) continue;
                ::send(Fd, In.constData(), size_t(Lf + 1), MSG_NOSIGNAL);
                In.remove(0, Lf + 1);
            }
            ::close(Fd);
        }
    }
    QByteArray FPath;
    int FListen = -1;
    // Atomic because the destroying thread writes it while Serve reads it in its loop condition.
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// An identity with fixed answers and no database behind it, so that asking it adds next to nothing
// to the measured round trip.
class TBenchIdentity : public IAIAuthIdentity {
public:
    QString UserName() override { return QStringLiteral("AI"); }
    bool Revoked() override { return false; }
};
// Accepts any login and password, which makes the values in the benchmark's connect frame
// arbitrary.
class TBenchAuthenticator : public IAIAuthenticator {
public:
    TAIAuthResult Authenticate(const QString&, const QString&) override {
        return TAIAuthResult::Accepted(std::make_shared<TBenchIdentity>(), 1);
    }
};
// Fixed strings in place of a real database's details; BenchToolCall and BenchToolRoad both use
// it.
class TBenchInfo : public IAIDatabaseInfo {
public:
    QString DatabaseFileName() override { return QStringLiteral("bench.vexa"); }
    QString VexaVersion() override { return QStringLiteral("1.0"); }
    QString ConnectorMinimum() override { return QStringLiteral("1.0.0"); }
};
// Drops the session events, so no logging or display work is timed.
class TBenchObserver : public IAISessionObserver {
public:
    void SessionEvent(const TAISessionEvent&) override {}
};

// Encoded once and reused, so both sides of the pair send identical bytes and the loops don't pay
// for building JSON. The reference stays valid for the life of the program.
const QByteArray& ToolCallLine() {
    static const QByteArray Line =
        EncodeAIFrame({{"type", "tool_call"}, {"id", "42"}, {"tool", "ping"}, {"params", QJsonObject{{"n", 1}}}});
    return Line;
}

// The subject of the first pair. Server, handler and session are set up before the timed loop, so
// the time covers tool calls on an open session and not the connect.
void BenchToolCall(benchmark::State& State) {
    const auto Tools = std::make_shared<TAIToolRegistry>();
    // Answers a constant object and ignores its parameters, which leaves the road to the tool and
    // back as the thing measured.
    Tools->Add("ping", [](const auto&, const QJsonObject&) {
        return TAIToolOutcome::FromResult({{"ok", true}, {"text", "pong"}});
    });
    const auto Handler = std::make_shared<TAISessionHandler>(std::make_shared<TBenchAuthenticator>(), Tools,
                                                             std::make_shared<TBenchInfo>(),
                                                             std::make_shared<TBenchObserver>());
    TAIPipeServer Server(QStringLiteral("bench-pipe"), Handler);
    Server.Start();
    {
        // The inner block closes this client's connection before Stop is called below, so the wait
        // there, which has no time limit, doesn't begin with this session still open.
        TPipeBenchClient Client(Server.PipePath());
        const QByteArray Opened = Client.RoundTrip(
            EncodeAIFrame({{"type", "connect"}, {"protocol_version", 1}, {"login", "AI"}, {"password", "pw"}}));
        // RoundTrip gives an empty array on failure, so the search for the ok mark also catches a
        // connect frame that was never answered.
        if (!Client.Ok() || !Opened.contains("\"ok\":true")) {
            State.SkipWithError("no session");
            return;
        }
        for (auto _ : State)
            for (int i = 0; i < PipeBenchCalls; ++i) {
                const QByteArray Answer = Client.RoundTrip(ToolCallLine());
                // The request contains "ping" but not "pong", so a line merely sent back would
                // fail this test.
                if (!Answer.contains("pong")) {
                    State.SkipWithError("wrong answer");
                    break;
                }
            }
    }
    Server.Stop(TAIPipeServer::InfiniteTimeout);
}

// The baseline of the first pair: same client class, same line and same number of calls as
// BenchToolCall, with only the server exchanged.
void BenchEcho(benchmark::State& State) {
    // Declared before the client on purpose. Locals are destroyed in reverse order, so the client
    // closes first, Serve's recv returns 0, and the join in the server's destructor can finish.
    TEchoServer Server(RuntimeFolder() + QStringLiteral("bench-echo"));
    TPipeBenchClient Client(RuntimeFolder() + QStringLiteral("bench-echo"));
    if (!Client.Ok()) {
        State.SkipWithError("no connection");
        return;
    }
    for (auto _ : State)
        for (int i = 0; i < PipeBenchCalls; ++i) {
            const QByteArray Answer = Client.RoundTrip(ToolCallLine());
            // A non-empty answer is enough here, since this server can only send back what it was
            // given.
            if (Answer.isEmpty()) {
                State.SkipWithError("no answer");
                break;
            }
        }
}

// --- a read tool through the whole road ---

constexpr int ToolBenchCalls = 500;
// Also the modulus in ToolBenchId, which keeps the ids asked for within 1 to 10000, the range the
// table is filled with.
constexpr int ToolBenchRows = 10000;

// Hands out the shared benchmark TDB without owning it; the TDB lives in TToolBenchDatabase, which
// outlasts the sessions.
class TToolBenchConnection : public IAIUserConnection {
public:
    explicit TToolBenchConnection(TDB* Db) : FDb(Db) {}
    TDB* Database() override { return FDb; }

private:
    TDB* FDb;
};

// Unlike TBenchIdentity this one carries a user id and a database connection, which the tool
// pipeline's calls run on.
class TToolBenchIdentity : public IAIUserIdentity {
public:
    explicit TToolBenchIdentity(TDB* Db) : FConnection(std::make_shared<TToolBenchConnection>(Db)) {}
    QString UserName() override { return QStringLiteral("SYSDBA"); }
    bool Revoked() override { return false; }
    qint32 IdUser() override { return 1; }
    // The same shared object for each call, so no call pays for opening a connection.
    std::shared_ptr<IAIUserConnection> Connection() override { return FConnection; }
    TAIConnectorCheck Connector() override { return {}; }
    void SetConnector(const TAIConnectorCheck&) override {}

private:
    std::shared_ptr<IAIUserConnection> FConnection;
};

// Accepts any login and ties the new identity to the benchmark's TDB.
class TToolBenchAuthenticator : public IAIAuthenticator {
public:
    explicit TToolBenchAuthenticator(TDB* Db) : FDb(Db) {}
    TAIAuthResult Authenticate(const QString&, const QString&) override {
        return TAIAuthResult::Accepted(std::make_shared<TToolBenchIdentity>(FDb), 1);
    }

private:
    TDB* FDb;
};

// Gives the journal the same TDB the tool reads from. BenchToolDirect likewise runs its select and
// its journal row on one database, so the two sides stay comparable.
class TToolBenchJournalConnection : public IAIJournalConnection {
public:
    explicit TToolBenchJournalConnection(TDB* Db) : FDb(Db) {}
    TDB* Database() override { return FDb; }

private:
    TDB* FDb;
};

// The program database with the table the tool reads, opened once.
struct TToolBenchDatabase {
    // Declared before Db, so the path exists when the constructor opens the database on it.
    TBenchDatabase File{256 << 20};
    TDB Db;
    TToolBenchDatabase() {
        CreateProgramDatabase(Db, File.Path(), {QStringLiteral("force_write=0")});
        // The primary key brings the index that the select by ID uses on both sides of the pair.
        ExecuteDDL(*Db.DB(), "create table BENCHROWS (ID bigint not null primary key, TXT varchar(100))");
        // Fills the table in one statement, ids 1 to 10000 with texts from "row number 1" on.
        // BenchToolRoad recognises a right answer by the words "row number".
        ExecuteScript(*Db.DB(), QStringLiteral("execute block as declare i integer = 1; begin "
                                               "while (i <= %1) do begin insert into BENCHROWS (ID, TXT) values "
                                               "(:i, 'row number ' || :i); i = i + 1; end end")
                                    .arg(ToolBenchRows));
    }
    // Built on first use and kept until the process ends, so both sides read the same table. The
    // two benchmarks call this before their timed loops, which keeps the building out of the
    // measured time.
    static TToolBenchDatabase& Get() {
        static TToolBenchDatabase* Instance = new TToolBenchDatabase;
        return *Instance;
    }
};

// Spreads the calls over the table instead of walking neighbouring rows: call 0 gives id 1, call 1
// gives 7920, call 2 gives 5839 (15838 % 10000 + 1). 7919 has no factor in common with 10000, so
// the 500 calls of a round hit 500 different rows. The cast comes before the multiplication so
// that a large call number can't overflow an int.
qint64 ToolBenchId(int Call) { return 1 + (qint64(Call) * 7919) % ToolBenchRows; }

// The id travels as a JSON string, the same form BenchToolDirect writes into the journal's PARAMS
// text.
QByteArray ToolBenchCallLine(qint64 Id) {
    return EncodeAIFrame({{"type", "tool_call"}, {"id", "7"}, {"tool", "get_row"}, {"params", QJsonObject{{"id", QString::number(Id)}}}});
}

// The subject of the second pair. The catalog holds the one tool, the pipeline joins it with the
// journal, and the session handler takes the pipeline where BenchToolCall gives it a plain
// registry.
void BenchToolRoad(benchmark::State& State) {
    TToolBenchDatabase& B = TToolBenchDatabase::Get();
    auto Catalog = std::make_shared<TAIToolCatalog>();
    // Runs the same select text as BenchToolDirect, so that the pair differs in the road around
    // the query and not in the query.
    Catalog->Add(QStringLiteral("get_row"), atkRead, atmNone, [](TAIToolContext& C, TAIToolResponse& R) {
        qint64 Id = 0;
        C.ParamId(QStringLiteral("id"), true, Id);
        TIBSQL& Q = C.SQL(QStringLiteral("select TXT from BENCHROWS where ID = :ID"));
        Q.ParamByName(QStringLiteral("ID")).SetAsInt64(Id);
        Q.ExecQuery();
        // An error answer lacks the words "row number", so a missing row shows up as a wrong
        // answer in the loop below.
        if (Q.Eof()) throw EAIToolError(QStringLiteral("not_found"), QStringLiteral("No such record."));
        R.AsRecord(Id, QStringLiteral("id")).Str(QStringLiteral("text"), Q.Fields(0).AsTrimString());
    });
    auto Journal = std::make_shared<TAIJournal>(std::make_shared<TToolBenchJournalConnection>(&B.Db));
    auto Pipeline = std::make_shared<TAIToolPipeline>(Catalog, Journal);
    const auto Handler = std::make_shared<TAISessionHandler>(std::make_shared<TToolBenchAuthenticator>(&B.Db), Pipeline,
                                                             std::make_shared<TBenchInfo>(), std::make_shared<TBenchObserver>());
    TAIPipeServer Server(QStringLiteral("bench-tools"), Handler);
    Server.Start();
    {
        TPipeBenchClient Client(Server.PipePath());
        const QByteArray Opened = Client.RoundTrip(
            EncodeAIFrame({{"type", "connect"}, {"protocol_version", 1}, {"login", "AI"}, {"password", "pw"}}));
        if (!Client.Ok() || !Opened.contains("\"ok\":true")) {
            State.SkipWithError("no session");
        } else {
            for (auto _ : State)
                for (int i = 0; i < ToolBenchCalls; ++i) {
                    // The line is built inside the timed loop because the id changes with each
                    // call; the direct side encodes one frame per call as well.
                    const QByteArray Answer = Client.RoundTrip(ToolBenchCallLine(ToolBenchId(i)));
                    if (!Answer.contains("row number")) {
                        State.SkipWithError("wrong answer");
                        break;
                    }
                }
        }
    }
    Server.Stop(TAIPipeServer::InfiniteTimeout);
}

// The baseline of the second pair: does the road's database work by hand, in two transactions, and
// then echoes a line of the answer's size to stand for the socket traffic.
void BenchToolDirect(benchmark::State& State) {
    TToolBenchDatabase& B = TToolBenchDatabase::Get();
    TEchoServer Server(RuntimeFolder() + QStringLiteral("bench-echo-tools"));
    TPipeBenchClient Client(RuntimeFolder() + QStringLiteral("bench-echo-tools"));
    if (!Client.Ok()) {
        State.SkipWithError("no connection");
        return;
    }
    TIBDatabase* Db = B.Db.DB();
    for (auto _ : State)
        for (int i = 0; i < ToolBenchCalls; ++i) {
            const qint64 Id = ToolBenchId(i);
            QString Text;
            {
                // The statement is declared after its transaction, so it is destroyed first. The
                // block ends this transaction before the journal's begins, giving two commits per
                // call as on the road.
                TIBTransaction Tr;
                Tr.SetDefaultDatabase(Db);
                StartOwnTransaction(Tr, {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
                TIBSQL Q;
                Q.SetDatabase(Db);
                Q.SetTransaction(&Tr);
                Q.SetSQL(QStringLiteral("select TXT from BENCHROWS where ID = :ID"));
                Q.ParamByName(QStringLiteral("ID")).SetAsInt64(Id);
                Q.ExecQuery();
                // Copied out before the statement closes, because the answer frame is built after
                // both transactions are over.
                Text = Q.Fields(0).AsTrimString();
                Q.Close();
                Tr.Commit();
            }
            {
                TIBTransaction Tr;
                Tr.SetDefaultDatabase(Db);
                // A writing transaction this time. With nowait a lock conflict fails at once and
                // doesn't stretch the measured time by waiting.
                StartOwnTransaction(Tr, {QStringLiteral("write"), QStringLiteral("read_committed"),
                                         QStringLiteral("rec_version"), QStringLiteral("nowait")});
                TIBSQL Q;
                Q.SetDatabase(Db);
                Q.SetTransaction(&Tr);
                Q.SetSQL(QStringLiteral(
                    "execute procedure AIJOURNAL_ADD(:TOOL,:PARAMS,:RESULTCODE,:RETURNEDIDS,:CREATEDIDS,:SYNCSTATUS)"));
                Q.ParamByName(QStringLiteral("TOOL")).SetAsUTF8String(QStringLiteral("get_row"));
                // For id 7920 the text is {"id":"7920"}, the parameters as the tool call carries
                // them.
                Q.ParamByName(QStringLiteral("PARAMS")).SetAsUTF8String(QStringLiteral("{\"id\":\"%1\"}").arg(Id));
                Q.ParamByName(QStringLiteral("RESULTCODE")).SetAsUTF8String(QStringLiteral("ok"));
                Q.ParamByName(QStringLiteral("RETURNEDIDS")).SetAsUTF8String(QString::number(Id));
                // A read creates no records, so there are no ids to journal here.
                Q.ParamByName(QStringLiteral("CREATEDIDS")).SetIsNull(true);
                Q.ParamByName(QStringLiteral("SYNCSTATUS")).SetIsNull(true);
                Q.ExecQuery();
                Tr.Commit();
            }
            // The answer frame of the road, echoed back as one line.
            const QByteArray Line = EncodeAIFrame(
                {{"type", "tool_result"}, {"id", "7"}, {"result", QJsonObject{{"id", QString::number(Id)}, {"text", Text}}}});
            if (Client.RoundTrip(Line).isEmpty()) {
                State.SkipWithError("no answer");
                break;
            }
        }
}

// Builds a valid tool call of exactly Size bytes plus a line feed. Head and Tail take 58 and 3
// bytes, so Size must be at least 61. For 900 KiB, Room is 921600 - 61 = 921539.
QByteArray BigFrame(qsizetype Size) {
    const QByteArray Head = "{\"type\":\"tool_call\",\"id\":\"1\",\"tool\":\"x\",\"params\":{\"text\":\"";
    const QByteArray Tail = "\"}}";
    // 22 bytes, with one two-byte UTF-8 character so that the text isn't plain ASCII. Whole units
    // are appended, so that character is never cut in half.
    const QByteArray Unit = "lorem ipsum \xC3\xA9 dolor, ";
    const qsizetype Room = Size - Head.size() - Tail.size();
    QByteArray Body;
    Body.reserve(Room);
    while (Body.size() + Unit.size() <= Room) Body += Unit;
    // Fills what is left with fewer than 22 single bytes: for 900 KiB, 41888 units make 921536
    // bytes and three 'x' reach the exact size.
    Body += QByteArray(Room - Body.size(), 'x');
    return Head + Body + Tail + "\n";
}

void BenchDecoder(benchmark::State& State, int KiB) {
    const QByteArray Frame = BigFrame(KiB * 1024);
    // One decoder for all frames, as a connection keeps its own.
    TAINdjsonDecoder Decoder;
    for (auto _ : State) {
        size_t Frames = 0;
        // Steps of 64 KiB, the last one shorter: the 921601 bytes of the large frame take 14 full
        // pieces and one of 4097. The line feed is the very last byte, so the frame can't be
        // complete before the last push.
        for (qsizetype At = 0; At < Frame.size(); At += 65536)
            Frames += Decoder.Push(Frame.constData() + At, std::min<qsizetype>(65536, Frame.size() - At)).size();
        if (Frames != 1) State.SkipWithError("no frame");
    }
}

// The least work any reader must do on the same bytes: find the end of the line once and parse
// once.
void BenchScanAndParse(benchmark::State& State, int KiB) {
    const QByteArray Frame = BigFrame(KiB * 1024);
    for (auto _ : State) {
        // Can't be null here, because BigFrame always ends in a line feed.
        const void* Lf = std::memchr(Frame.constData(), '\n', size_t(Frame.size()));
        const qsizetype Size = static_cast<const char*>(Lf) - Frame.constData();
        // fromRawData wraps the bytes without copying them, so no copy is charged to the baseline.
        // Frame outlives the wrapper, as that requires.
        const QJsonDocument Document = QJsonDocument::fromJson(QByteArray::fromRawData(Frame.constData(), Size));
        if (!Document.isObject()) State.SkipWithError("no object");
    }
}

void RegisterPipeBenchmarks() {
    // One iteration is enough, as it already holds 2000 calls. Real time is used because much of
    // the work happens on the server's thread, which the CPU time of the benchmark thread would
    // leave out.
    RegisterPair("tool_call_round_trips", "pipe_server", "echo", [](const std::string& Name, bool Subject) {
        return benchmark::RegisterBenchmark(Name.c_str(), Subject ? BenchToolCall : BenchEcho)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    });
    RegisterPair("tool_read_round_trips", "tool_road", "direct_db_echo", [](const std::string& Name, bool Subject) {
        return benchmark::RegisterBenchmark(Name.c_str(), Subject ? BenchToolRoad : BenchToolDirect)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    });
    // The two sizes are a factor of ten apart. The ratio check uses the large one, the growth
    // check uses both.
    for (const int KiB : {900, 90})
        RegisterPair("frame_" + std::to_string(KiB) + "KiB", "decoder", "memchr_fromJson",
                     [KiB](const std::string& Name, bool Subject) {
                         return benchmark::RegisterBenchmark(Name.c_str(), Subject ? BenchDecoder : BenchScanAndParse, KiB)
                             ->Iterations(20)
                             ->UseRealTime()
                             ->Unit(benchmark::kMillisecond);
                     });
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_ai_pipe", [](int& Count, char** Args) {
        // Lives until the end of this function, so the folder for the sockets is there for the
        // whole run.
        QTemporaryDir Runtime;
        // Set before any benchmark runs, since the socket paths are worked out inside them.
        qputenv("VEXA_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
        RegisterPipeBenchmarks();
        // Passed to RunBenchmarks, and dereferenced below to read the recorded times.
        TRecordingReporter* Reporter = nullptr;
        RunBenchmarks(Count, Args, Reporter);
        TVerdict V;
        // The last two names must be those under which RegisterPair was given the pair and its
        // sides, joined by a slash.
        V.Ratio(*Reporter, "tool_call round trip pipe server/echo", "tool_call_round_trips/pipe_server",
                "tool_call_round_trips/echo", 0, 2.0, "2");
        V.Ratio(*Reporter, "read tool through the road/direct select, journal row and echo",
                "tool_read_round_trips/tool_road", "tool_read_round_trips/direct_db_echo", 0, 1.3, "1.3");
        V.Ratio(*Reporter, "900 KiB frame decoder/memchr+fromJson", "frame_900KiB/decoder",
                "frame_900KiB/memchr_fromJson", 0, 3.0, "3");
        // Takes the subject's large and small run, then the baseline's, so the decoder's growth is
        // held against that of the scan and parse.
        V.Scaling(*Reporter, "frame decoder 90 KiB to 900 KiB", "frame_900KiB/decoder", "frame_90KiB/decoder",
                  "frame_900KiB/memchr_fromJson", "frame_90KiB/memchr_fromJson");
        // The exit code tells a calling script whether all four checks held.
        return V.AllOk ? 0 : 1;
    });
}
