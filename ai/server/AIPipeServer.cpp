/*
 * Serves a Unix-domain socket in the user's runtime folder from one listener thread, with at most
 * two clients at a time. Start checks the folder, clears a leftover socket file, binds, and hands
 * the descriptors to the thread, which polls the stop event, both clients and the listening
 * socket. Received bytes go through the slot's decoder and reach the handler as frames; the
 * handler answers through a sender that works only on that thread. Closes asked for during a
 * callback are marked on the slot and carried out after it returns. Finish signals the thread and
 * waits for it.
 */
#include "ai/server/AIPipeServer.h"

#include "core/settings/HandOff.h"
#include "core/settings/RuntimeFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int PipeReadBufferSize = 65536;
constexpr qsizetype PipeWriteChunk = 65536;
constexpr int PipeNameMaxLength = 247;
// One byte is kept for the terminating zero: sun_path has 108 bytes on Linux, so a path may take
// 107.
constexpr size_t PipeSunPathMax = sizeof(sockaddr_un::sun_path) - 1;
constexpr quint32 PipeErrorInvalidName = 123;
constexpr quint32 PipeErrorAccessDenied = 5;

// The steady clock does not follow changes of the system time, so write deadlines and ticks are
// not shifted by them.
quint64 PipeNowMs() {
    return quint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

[[noreturn]] void RaisePipeOsError(const char* Operation, int Error) {
    throw EAIPipeError(QStringLiteral("%1 failed: %2 (%3)")
                           .arg(QLatin1String(Operation), QString::fromLocal8Bit(std::strerror(Error)))
                           .arg(Error),
                       quint32(Error));
}

// The limit counts encoded bytes, not characters. The structure is zeroed first, which also
// terminates the copied path.
bool PipeAddress(const QByteArray& Path, sockaddr_un& Address) {
    std::memset(&Address, 0, sizeof(Address));
    Address.sun_family = AF_UNIX;
    if (size_t(Path.size()) > PipeSunPathMax) return false;
    std::memcpy(Address.sun_path, Path.constData(), size_t(Path.size()));
    return true;
}

// Closes a descriptor on the way out unless it was handed on.
struct TPipeFd {
    int Fd = -1;
    explicit TPipeFd(int AFd) : Fd(AFd) {}
    TPipeFd(const TPipeFd&) = delete;
    TPipeFd& operator=(const TPipeFd&) = delete;
    ~TPipeFd() {
        if (Fd >= 0) ::close(Fd);
    }
    // Leaves -1 behind, so the destructor closes nothing and the receiver becomes the owner.
    int Release() { return std::exchange(Fd, -1); }
};

QString PipeProcExe(pid_t Pid) {
    if (Pid <= 0) return {};
    const QByteArray Link = "/proc/" + QByteArray::number(Pid) + "/exe";
    char Buffer[PATH_MAX + 1];
    const ssize_t N = ::readlink(Link.constData(), Buffer, PATH_MAX);
    if (N <= 0) return {};
    // readlink writes no terminating zero, so the length it returned has to bound the text.
    return QFile::decodeName(QByteArray(Buffer, int(N)));
}

// The parent's process id and the start time (field 22) of a process.
bool PipeProcStat(pid_t Pid, pid_t& Parent, quint64& StartTime) {
    QFile File(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!File.open(QIODevice::ReadOnly)) return false;
    const QByteArray Text = File.readAll();
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // split starts after the last one. In "42 (a) b) S 7 ..." this gives Fields[0] = "S" and
    // Fields[1] = "7", the parent.
    const qsizetype Close = Text.lastIndexOf(')');
    if (Close < 0) return false;
    const QList<QByteArray> Fields = Text.mid(Close + 1).simplified().split(' ');
    // Fields[0] is field 3 (the state).
    if (Fields.size() < 20) return false;
    bool OkParent = false, OkStart = false;
    Parent = pid_t(Fields[1].toLongLong(&OkParent));
    // Field n is at Fields[n - 3]: the start time, field 22, is at index 19, which is why at least
    // 20 entries are required.
    StartTime = Fields[19].toULongLong(&OkStart);
    return OkParent && OkStart;
}

QString PipeClassName(const std::exception& Error) { return AIExceptionClassName(Error); }

// The runtime folder, its failure raised as the pipe's own error.
QString PipeRuntimeFolder() {
    try {
        return RuntimeFolder();
    } catch (const EOSError& Error) {
        throw EAIPipeError(Error.Message(), quint32(Error.ErrorCode()));
    }
}

// The state of one client place. ConnectionId is 0 while nobody is connected, and Closing marks a
// connection that still has its descriptor but ends once the running callback has returned.
struct TAIPipeSlot {
    int Fd = -1;
    pid_t Pid = 0;
    TAIPipeSlotState State = pssIdle;
    qint32 ConnectionId = 0;
    bool IsExtra = false;
    bool Closing = false;
    TAIPipeDisconnectReason CloseReason = pdrConnectionLost;
    TAINdjsonDecoder Decoder;
};
using TAIPipeSlots = std::array<TAIPipeSlot, 2>;

class TAIPipeSenderRef;

} // namespace

// Owns both descriptors it is given. The slots, the read buffer and the listening descriptor are
// worked on by the thread itself; other threads reach it through SignalStop, which touches only
// the atomic flag and the stop event.
class TAIPipeListener : public QThread {
public:
    TAIPipeListener(std::shared_ptr<IAIPipeHandler> Handler, int ListenFd, int StopFd, QByteArray Path, dev_t Dev,
                    ino_t Ino, quint32 WriteTimeoutMs, quint32 TickIntervalMs, TAIPipeLogProc OnLog);
    ~TAIPipeListener() override;

    void SignalStop();
    bool SendBytes(qint32 ConnectionId, const QByteArray& Bytes);
    void CloseRequest(qint32 ConnectionId);
    QString ClientImage(qint32 ConnectionId);
    QString ClientParentImage(qint32 ConnectionId);
    std::vector<TAIDecodedFrame> ReadPending(qint32 ConnectionId);

protected:
    void run() override;

private:
    void Loop();
    void Shutdown();
    bool StopSet() const { return FStopSet.load(); }
    TAIPipeSlot& LiveSlot(qint32 ConnectionId);
    void Accept();
    void ServiceSlot(TAIPipeSlot& Slot);
    void RequestClose(TAIPipeSlot& Slot, TAIPipeDisconnectReason Reason);
    void ProcessCloseRequests();
    void EndConnection(TAIPipeSlot& Slot, TAIPipeDisconnectReason Reason, bool ListenAgain);
    void Tick();
    void Log(const QString& Line) { AILog(FOnLog, Line); }

    std::shared_ptr<IAIPipeHandler> FHandler;
    std::shared_ptr<IAIPipeTickHandler> FTickHandler;
    quint32 FTickIntervalMs;
    quint64 FNextTick = 0;
    TAIPipeLogProc FOnLog;
    quint32 FWriteTimeoutMs;
    int FListenFd;
    int FStopFd;
    QByteArray FPath;
    dev_t FDev;
    ino_t FIno;
    std::atomic<bool> FStopSet{false};
    TAIPipeSlots FSlots;
    std::array<char, PipeReadBufferSize> FReadBuffer{};
    std::shared_ptr<TAIPipeSenderRef> FSenderRef;
    TAIPipeSenderPtr FSender;
    qint32 FLastConnectionId = 0;
};

namespace {

// Handlers may keep their shared pointer to the sender longer than the listener lives, so the
// sender holds a plain pointer that Detach clears. A late call then raises instead of reaching a
// destroyed thread object.
class TAIPipeSenderRef : public IAIPipeSender {
public:
    explicit TAIPipeSenderRef(TAIPipeListener* Listener) : FListener(Listener) {}
    void Detach() { FListener.store(nullptr); }

    bool Send(qint32 ConnectionId, const QByteArray& Bytes) override { return Check()->SendBytes(ConnectionId, Bytes); }
    void Close(qint32 ConnectionId) override { Check()->CloseRequest(ConnectionId); }
    QString ClientImage(qint32 ConnectionId) override { return Check()->ClientImage(ConnectionId); }
    QString ClientParentImage(qint32 ConnectionId) override { return Check()->ClientParentImage(ConnectionId); }
    std::vector<TAIDecodedFrame> ReadPending(qint32 ConnectionId) override { return Check()->ReadPending(ConnectionId); }

private:
    TAIPipeListener* Check() {
        TAIPipeListener* Listener = FListener.load();
        // Detach runs on the listener thread too, so once this test has passed the listener cannot
        // be detached before the forwarded call begins.
        if (!Listener || QThread::currentThread() != Listener)
            throw EAIPipeError(QStringLiteral("IAIPipeSender is usable only inside a pipe handler callback."));
        return Listener;
    }
    std::atomic<TAIPipeListener*> FListener;
};

} // namespace

// A tick interval of 0 is raised to 1 ms; with 0 the next tick would be due at once each time and
// the loop would spin.
TAIPipeListener::TAIPipeListener(std::shared_ptr<IAIPipeHandler> Handler, int ListenFd, int StopFd, QByteArray Path,
                                 dev_t Dev, ino_t Ino, quint32 WriteTimeoutMs, quint32 TickIntervalMs,
                                 TAIPipeLogProc OnLog)
    : FHandler(std::move(Handler)), FTickIntervalMs(std::max<quint32>(1, TickIntervalMs)), FOnLog(std::move(OnLog)),
      FWriteTimeoutMs(WriteTimeoutMs), FListenFd(ListenFd), FStopFd(StopFd), FPath(std::move(Path)), FDev(Dev),
      FIno(Ino) {
    // Null when the handler has no tick role; the loop then waits without a time limit.
    FTickHandler = std::dynamic_pointer_cast<IAIPipeTickHandler>(FHandler);
    FSenderRef = std::make_shared<TAIPipeSenderRef>(this);
    FSender = FSenderRef;
}

TAIPipeListener::~TAIPipeListener() {
    // The thread must be over before the descriptors are closed: it still polls them, and a closed
    // number could be given to another file.
    wait();
    if (FListenFd >= 0) ::close(FListenFd);
    if (FStopFd >= 0) ::close(FStopFd);
}

// The flag is set before the event is written, so a thread woken by the event already sees it.
// Nothing reads the event back, so it stays signalled and a poll begun later returns at once too.
// The flag alone is what stops the delivery of frames already decoded.
void TAIPipeListener::SignalStop() {
    FStopSet.store(true);
    const quint64 One = 1;
    [[maybe_unused]] const ssize_t N = ::write(FStopFd, &One, sizeof(One));
}

// An exception leaving a thread's run would end the program, so both kinds are turned into a log
// line. Shutdown follows a normal stop as well as a failure, so the clients are closed and the
// handler hears of it.
void TAIPipeListener::run() {
    try {
        Loop();
    } catch (const std::exception& Error) {
        Log(QStringLiteral("pipe listener stopped on error: %1: %2")
                .arg(PipeClassName(Error), QString::fromUtf8(Error.what())));
    } catch (...) {
        Log(QStringLiteral("pipe listener stopped on error: unknown exception: "));
    }
    Shutdown();
}

void TAIPipeListener::Loop() {
    for (TAIPipeSlot& Slot : FSlots) Slot.State = pssListening;
    FNextTick = PipeNowMs() + FTickIntervalMs;
    int Turn = 0;
    for (;;) {
        TAIPipeSlot* Order[2] = {&FSlots[size_t(Turn)], &FSlots[size_t(1 - Turn)]};
        // Remembers whose descriptor each poll result belongs to. Serving the first slot can end
        // the second, since a handler may close either connection, and the second result must then
        // be ignored.
        qint32 Ids[2] = {Order[0]->ConnectionId, Order[1]->ConnectionId};
        // poll skips entries with a negative descriptor, so an unused slot keeps its place in the
        // array and reports no events.
        pollfd Fds[4] = {{FStopFd, POLLIN, 0},
                         {Order[0]->State == pssConnected ? Order[0]->Fd : -1, POLLIN, 0},
                         {Order[1]->State == pssConnected ? Order[1]->Fd : -1, POLLIN, 0},
                         {FListenFd, POLLIN, 0}};
        int Timeout = -1;
        if (FTickHandler) {
            const quint64 Now = PipeNowMs();
            // With the next tick 600 ms away poll waits at most 600 ms; an overdue tick gives 0,
            // which only looks at what is ready.
            Timeout = FNextTick > Now ? int(std::min<quint64>(FNextTick - Now, INT_MAX)) : 0;
        }
        const int N = ::poll(Fds, 4, Timeout);
        if (N < 0) {
            if (errno == EINTR) continue;
            RaisePipeOsError("poll", errno);
        }
        if (Fds[0].revents != 0 || StopSet()) break;
        if (N > 0) {
            // Each ready source is served once per wake-up, the slot whose
            // turn it is first, so that a busy client cannot starve the other.
            for (int i = 0; i < 2; ++i)
                if (Fds[1 + i].revents != 0 && !StopSet() && Order[i]->State == pssConnected &&
                    Order[i]->ConnectionId == Ids[i])
                    ServiceSlot(*Order[i]);
            // Accepting comes after the slots are served, so a place freed in this round can go to
            // a client already waiting.
            if (Fds[3].revents != 0 && !StopSet()) Accept();
            Turn = 1 - Turn;
        }
        if (FTickHandler && PipeNowMs() >= FNextTick) Tick();
    }
}

// Connections end first, and the sender is detached last, so it still works during the
// PipeDisconnected callbacks. A connection already marked for closing reports its own reason, the
// others pdrServerStopped. Passing false keeps the slots from being offered again.
void TAIPipeListener::Shutdown() {
    for (TAIPipeSlot& Slot : FSlots)
        if (Slot.State == pssConnected) EndConnection(Slot, Slot.Closing ? Slot.CloseReason : pdrServerStopped, false);
    for (TAIPipeSlot& Slot : FSlots) Slot.State = pssIdle;
    if (FListenFd >= 0) {
        ::close(FListenFd);
        FListenFd = -1;
        // Only our own socket file goes; a later server's stays.
        struct stat St {};
        if (::lstat(FPath.constData(), &St) == 0 && St.st_dev == FDev && St.st_ino == FIno) ::unlink(FPath.constData());
    }
    FSenderRef->Detach();
}

// A connection marked Closing still counts as live here, because its slot is cleared only after
// the callback. Callers for which that matters test Closing themselves.
TAIPipeSlot& TAIPipeListener::LiveSlot(qint32 ConnectionId) {
    for (TAIPipeSlot& Slot : FSlots)
        if (Slot.State == pssConnected && Slot.ConnectionId == ConnectionId && ConnectionId != 0) return Slot;
    throw EAIPipeError(QStringLiteral("Pipe connection %1 is not live.").arg(ConnectionId));
}

void TAIPipeListener::Accept() {
    const int Fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (Fd < 0) {
        // These errors mean that no client is left to take or that the call was interrupted; the
        // loop simply polls again, and a log line would tell nothing.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
            Log(QStringLiteral("pipe connect failed (%1); listening again").arg(errno));
        return;
    }
    // Checked before a slot is looked for, so a client of another user neither takes a place nor
    // reaches the handler.
    if (!HandOffPeerIsThisUser(Fd)) {
        Log(QStringLiteral("pipe client refused: it runs under another user"));
        ::close(Fd);
        return;
    }
    TAIPipeSlot* Free = nullptr;
    for (TAIPipeSlot& Slot : FSlots)
        if (Slot.State == pssListening) {
            Free = &Slot;
            break;
        }
    if (!Free) {
        Log(QStringLiteral("pipe client refused: no free pipe instance"));
        ::close(Fd);
        return;
    }
    // The smallest send buffer: a client that stops reading is noticed
    // after a few kilobytes instead of after the kernel's default.
    const int SendBuffer = 1;
    ::setsockopt(Fd, SOL_SOCKET, SO_SNDBUF, &SendBuffer, sizeof(SendBuffer));
    ucred Credentials{};
    socklen_t Length = sizeof(Credentials);
    const bool HavePid = ::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Credentials, &Length) == 0;
    TAIPipeSlot& Other = &FSlots[0] == Free ? FSlots[1] : FSlots[0];
    TAIPipeSlot& Slot = *Free;
    Slot.Fd = Fd;
    // With 0 the client's executable and its parent's are answered as empty.
    Slot.Pid = HavePid ? Credentials.pid : 0;
    // Counted up before use, so the first connection is 1 and 0 stays free to mean none.
    Slot.ConnectionId = ++FLastConnectionId;
    // Extra means joined while a non-extra connection was live. A connects and is not extra, B
    // joins and is; when A leaves and C connects, the other slot holds the extra B, so C is not
    // extra.
    Slot.IsExtra = Other.State == pssConnected && !Other.IsExtra;
    Slot.Closing = false;
    Slot.Decoder.Reset();
    Slot.State = pssConnected;
    try {
        FHandler->PipeConnected(FSender, Slot.ConnectionId, Slot.IsExtra);
    } catch (const std::exception& Error) {
        Log(QStringLiteral("pipe handler %1 raised %2: %3; closing connection %4")
                .arg(QStringLiteral("PipeConnected"), PipeClassName(Error), QString::fromUtf8(Error.what()))
                .arg(Slot.ConnectionId));
        RequestClose(Slot, pdrHandlerFailed);
    }
    ProcessCloseRequests();
}

// Reads once, at most 65536 bytes, and leaves the rest for the next wake-up, so the other slot
// gets its turn. An incomplete line waits in the slot's decoder.
void TAIPipeListener::ServiceSlot(TAIPipeSlot& Slot) {
    const ssize_t N = ::recv(Slot.Fd, FReadBuffer.data(), FReadBuffer.size(), MSG_DONTWAIT);
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (N <= 0) {
        // A result of 0 means that the client closed its end. No callback is running at this
        // point, so the connection can be ended directly instead of being marked.
        EndConnection(Slot, pdrConnectionLost, !StopSet());
        return;
    }
    std::vector<TAIDecodedFrame> Frames;
    try {
        Frames = Slot.Decoder.Push(FReadBuffer.data(), N);
    } catch (const std::exception& Error) {
        Log(QStringLiteral("pipe connection %1: decoder raised %2; closing").arg(Slot.ConnectionId).arg(PipeClassName(Error)));
        RequestClose(Slot, pdrConnectionLost);
        Frames.clear();
    }
    // The bytes may hold a password.
    std::memset(FReadBuffer.data(), 0, size_t(N));
    const qint32 Id = Slot.ConnectionId;
    for (const TAIDecodedFrame& Frame : Frames) {
        // If the handler closes the connection while answering the first of three frames, the
        // other two are dropped. A stop request has the same effect.
        if (Slot.Closing || StopSet()) break;
        try {
            FHandler->PipeFrame(FSender, Id, Frame);
        } catch (const std::exception& Error) {
            Log(QStringLiteral("pipe handler %1 raised %2: %3; closing connection %4")
                    .arg(QStringLiteral("PipeFrame"), PipeClassName(Error), QString::fromUtf8(Error.what()))
                    .arg(Id));
            RequestClose(Slot, pdrHandlerFailed);
        }
    }
    Frames.clear();
    ProcessCloseRequests();
}

// Uses the same decoder as ServiceSlot, so a line cut short here is completed by the next read,
// whichever method does it. Frames that arrived in the same read as the one being handled are not
// returned; they still follow through PipeFrame.
std::vector<TAIDecodedFrame> TAIPipeListener::ReadPending(qint32 ConnectionId) {
    TAIPipeSlot& Slot = LiveSlot(ConnectionId);
    std::vector<TAIDecodedFrame> Frames;
    while (!Slot.Closing) {
        const ssize_t N = ::recv(Slot.Fd, FReadBuffer.data(), FReadBuffer.size(), MSG_DONTWAIT);
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        if (N <= 0) {
            // Ended when the callback returns, like a close seen by the loop.
            RequestClose(Slot, pdrConnectionLost);
            break;
        }
        try {
            std::vector<TAIDecodedFrame> More = Slot.Decoder.Push(FReadBuffer.data(), N);
            for (TAIDecodedFrame& F : More) Frames.push_back(std::move(F));
        } catch (const std::exception& Error) {
            Log(QStringLiteral("pipe connection %1: decoder raised %2; closing").arg(Slot.ConnectionId).arg(PipeClassName(Error)));
            RequestClose(Slot, pdrConnectionLost);
        }
        // Wiped on each pass, after a decoder failure too, because a later and shorter read would
        // leave the tail of this one in the buffer.
        std::memset(FReadBuffer.data(), 0, size_t(N));
    }
    return Frames;
}

void TAIPipeListener::RequestClose(TAIPipeSlot& Slot, TAIPipeDisconnectReason Reason) {
    // The first reason stands. When a write times out and the handler then calls Close, the
    // disconnect is still reported as pdrConnectionLost.
    if (Slot.Closing) return;
    Slot.Closing = true;
    Slot.CloseReason = Reason;
}

void TAIPipeListener::CloseRequest(qint32 ConnectionId) { RequestClose(LiveSlot(ConnectionId), pdrClosedByHandler); }

// Runs after a callback has returned, when no handler code is using the slot any more. Both slots
// are looked at, since a callback for one connection may have closed the other.
void TAIPipeListener::ProcessCloseRequests() {
    for (TAIPipeSlot& Slot : FSlots)
        if (Slot.State == pssConnected && Slot.Closing) EndConnection(Slot, Slot.CloseReason, !StopSet());
}

void TAIPipeListener::EndConnection(TAIPipeSlot& Slot, TAIPipeDisconnectReason Reason, bool ListenAgain) {
    // Kept aside because the slot is cleared before the handler is told. In PipeDisconnected the
    // id is therefore no longer live, and sending to it raises.
    const qint32 Id = Slot.ConnectionId;
    if (Slot.Fd >= 0) ::close(Slot.Fd);
    Slot.Fd = -1;
    Slot.Pid = 0;
    Slot.State = ListenAgain ? pssListening : pssIdle;
    Slot.ConnectionId = 0;
    Slot.IsExtra = false;
    Slot.Closing = false;
    Slot.Decoder.Reset();
    try {
        FHandler->PipeDisconnected(Id, Reason);
    } catch (const std::exception& Error) {
        Log(QStringLiteral("pipe handler PipeDisconnected raised %1: %2")
                .arg(PipeClassName(Error), QString::fromUtf8(Error.what())));
    }
}

void TAIPipeListener::Tick() {
    // Counted from now, not from the planned time, so missed ticks are not made up: with an
    // interval of 1000, a tick due at 5000 but run at 5300 puts the next at 6300.
    FNextTick = PipeNowMs() + FTickIntervalMs;
    if (StopSet()) return;
    try {
        FTickHandler->PipeTick(FSender);
    } catch (const std::exception& Error) {
        Log(QStringLiteral("pipe handler PipeTick raised %1: %2").arg(PipeClassName(Error), QString::fromUtf8(Error.what())));
    }
    ProcessCloseRequests();
}

// Holds the listener thread until all bytes are handed to the kernel. The time limit applies anew
// to each chunk: 150000 bytes go as 65536, 65536 and 18928, so a slow client that keeps reading is
// not cut off for the length of the whole answer.
bool TAIPipeListener::SendBytes(qint32 ConnectionId, const QByteArray& Bytes) {
    TAIPipeSlot& Slot = LiveSlot(ConnectionId);
    if (Slot.Closing) return false;
    qsizetype Offset = 0;
    while (Offset < Bytes.size()) {
        const qsizetype ChunkEnd = std::min(Bytes.size(), Offset + PipeWriteChunk);
        const quint64 Deadline = PipeNowMs() + FWriteTimeoutMs;
        while (Offset < ChunkEnd) {
            // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE, whose
            // default action ends the process.
            const ssize_t N = ::send(Slot.Fd, Bytes.constData() + Offset, size_t(ChunkEnd - Offset),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (N > 0) {
                Offset += N;
                continue;
            }
            if (N < 0 && errno == EINTR) continue;
            if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const quint64 Now = PipeNowMs();
                pollfd Fd{Slot.Fd, POLLOUT, 0};
                // Waits only for what is left of the chunk's time; once the deadline has passed, 0
                // stands for a time-out without another poll. After an interruption the remainder
                // is worked out afresh.
                const int Ready = Now < Deadline ? ::poll(&Fd, 1, int(Deadline - Now)) : 0;
                if (Ready < 0 && errno == EINTR) continue;
                if (Ready == 0) {
                    Log(QStringLiteral("pipe connection %1: client did not read within %2 ms; closing")
                            .arg(ConnectionId)
                            .arg(FWriteTimeoutMs));
                    RequestClose(Slot, pdrConnectionLost);
                    return false;
                }
                if (Ready > 0 && (Fd.revents & POLLOUT)) continue;
            }
            // Reached on any other send error, or when poll reports trouble without room to write.
            // The bytes before Offset may already have been sent, so the stream cannot be
            // continued and the connection is given up.
            RequestClose(Slot, pdrConnectionLost);
            return false;
        }
    }
    return true;
}

QString TAIPipeListener::ClientImage(qint32 ConnectionId) { return PipeProcExe(LiveSlot(ConnectionId).Pid); }

// Both start times come from the same field and count from boot, so they can be compared: a parent
// started at 500 is accepted for a client started at 900, one started at 1200 is not.
QString TAIPipeListener::ClientParentImage(qint32 ConnectionId) {
    const pid_t Pid = LiveSlot(ConnectionId).Pid;
    pid_t Parent = 0, Unused = 0;
    quint64 ClientStart = 0, ParentStart = 0;
    if (Pid <= 0 || !PipeProcStat(Pid, Parent, ClientStart) || Parent <= 0) return {};
    // A parent that started after the client holds a reused process id.
    if (!PipeProcStat(Parent, Unused, ParentStart) || ParentStart > ClientStart) return {};
    return PipeProcExe(Parent);
}

// ---------------------------------------------------------------------------

TAIPipeServer::TAIPipeServer(const QString& PipeName, std::shared_ptr<IAIPipeHandler> Handler) {
    if (!Handler) throw EAIPipeError(QStringLiteral("A pipe handler is required."));
    const auto Invalid = [] { return EAIPipeError(QStringLiteral("Invalid pipe name."), PipeErrorInvalidName); };
    // Separators are refused so that the name cannot lead to another folder.
    if (PipeName.isEmpty() || PipeName.contains(QChar(u'\\')) || PipeName.contains(QChar(u'/')) ||
        PipeName.contains(QChar(u'\0')) || PipeName.size() > PipeNameMaxLength)
        throw Invalid();
    const QString Path = PipeRuntimeFolder() + PipeName;
    // A second limit beside the one on characters: a name with non-ASCII letters can take more
    // bytes than characters when encoded, and the whole path must fit the socket address.
    if (size_t(QFile::encodeName(Path).size()) > PipeSunPathMax) throw Invalid();
    FPipeName = PipeName;
    FPipePath = Path;
    FHandler = std::move(Handler);
}

TAIPipeServer::~TAIPipeServer() { Stop(InfiniteTimeout); }

void TAIPipeServer::Start() {
    // A listener whose thread ended on an error still counts as running; Stop or Drain must
    // collect it before a new start.
    if (FListener) throw EAIPipeError(QStringLiteral("The pipe server is already running."));
    // Only this user can reach the socket: the folder is ours and closed
    // to others, the socket is bound 0600, and every peer's uid is checked.
    TAIPipeSecurity Security;
    const QString RuntimePath = PipeRuntimeFolder();
    Security.Path = RuntimePath + FPipeName;
    struct stat Folder {};
    if (::stat(QFile::encodeName(RuntimePath).constData(), &Folder) != 0) RaisePipeOsError("stat", errno);
    // The mask covers all group and other bits: mode 0700 passes, while 0750 leaves 050 and is
    // refused.
    if (Folder.st_uid != ::geteuid() || (Folder.st_mode & 077) != 0)
        throw EAIPipeError(QStringLiteral("The runtime folder %1 is not private to this user").arg(RuntimePath));
    Security.FolderOwner = Folder.st_uid;
    const QByteArray Path = QFile::encodeName(Security.Path);
    sockaddr_un Address{};
    if (!PipeAddress(Path, Address)) throw EAIPipeError(QStringLiteral("Invalid pipe name."), PipeErrorInvalidName);
    FPipePath = Security.Path;
    const auto InUse = [this] {
        return EAIPipeNameInUse(QStringLiteral("Pipe %1 already exists; not listening.").arg(FPipePath),
                                PipeErrorAccessDenied);
    };

    // A socket file that answers belongs to a live server; one that refuses
    // is left over from a program that ended without removing it.
    struct stat Existing {};
    // lstat does not follow a symbolic link, and only a socket is probed. Any other file in the
    // way is left alone, and bind then fails with its own error.
    if (::lstat(Path.constData(), &Existing) == 0 && S_ISSOCK(Existing.st_mode)) {
        TPipeFd Probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (Probe.Fd < 0) RaisePipeOsError("socket", errno);
        // A non-blocking connect can also report a full queue or a connect still under way; both
        // mean that somebody is listening.
        if (::connect(Probe.Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0 ||
            errno == EAGAIN || errno == EINPROGRESS)
            throw InUse();
        // Only a refused connect proves that nobody listens. After any other error the file stays,
        // and bind decides.
        if (errno == ECONNREFUSED) ::unlink(Path.constData());
    }

    TPipeFd Listen(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (Listen.Fd < 0) RaisePipeOsError("socket", errno);
    // Bound under a closed umask: there is no moment in which another user
    // could connect to a wider socket.
    const mode_t Saved = ::umask(077);
    const int Bound = ::bind(Listen.Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address));
    // Saved at once, since later calls may overwrite errno.
    const int BindError = errno;
    ::umask(Saved);
    if (Bound != 0) {
        // Another server can bind the name between the probe and this bind; that is reported like
        // one found by the probe.
        if (BindError == EADDRINUSE && ::lstat(Path.constData(), &Existing) == 0 && S_ISSOCK(Existing.st_mode))
            throw InUse();
        RaisePipeOsError("bind", BindError);
    }
    // The device and inode identify the file just made; Shutdown compares them before it removes
    // anything at that path. From here on the file is ours, so each failure below removes it,
    // keeping errno first because unlink may change it.
    struct stat Made {};
    if (::chmod(Path.constData(), Security.Mode) != 0 || ::lstat(Path.constData(), &Made) != 0) {
        const int Error = errno;
        ::unlink(Path.constData());
        RaisePipeOsError("chmod", Error);
    }
    // Clients can connect only from here on, when the mode is already set.
    if (::listen(Listen.Fd, 8) != 0) {
        const int Error = errno;
        ::unlink(Path.constData());
        RaisePipeOsError("listen", Error);
    }
    TPipeFd Stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (Stop.Fd < 0) {
        const int Error = errno;
        ::unlink(Path.constData());
        RaisePipeOsError("eventfd", Error);
    }
    // Release passes both descriptors to the listener, whose destructor closes them; the guards
    // above then close nothing.
    FListener = std::make_unique<TAIPipeListener>(FHandler, Listen.Release(), Stop.Release(), Path, Made.st_dev,
                                                  Made.st_ino, FWriteTimeoutMs, FTickIntervalMs, FOnLog);
    FListener->setObjectName(QStringLiteral("AI pipe listener"));
    FListener->start();
}

bool TAIPipeServer::Stop(quint32 TimeoutMs) { return Finish(TimeoutMs, true); }

bool TAIPipeServer::Drain(quint32 TimeoutMs) { return Finish(TimeoutMs, false); }

// Stop and Drain both end the loop before another frame is delivered. Only Stop also requests
// interruption, which a running callback can notice through AICurrentThreadStopping; under Drain
// it is left to finish. The listener thread itself may not call this, as it would wait for its own
// end.
bool TAIPipeServer::Finish(quint32 TimeoutMs, bool Terminate) {
    if (!FListener) return true;
    if (QThread::currentThread() == FListener.get())
        throw EAIPipeError(QStringLiteral("Stop called from the pipe listener thread."));
    if (Terminate) FListener->requestInterruption();
    FListener->SignalStop();
    const bool Ended = TimeoutMs == InfiniteTimeout ? FListener->wait()
                                                     : FListener->wait(QDeadlineTimer(qint64(TimeoutMs)));
    // FListener is kept on a time-out, so the caller can call again with another slice of time
    // until the thread has ended.
    if (!Ended) return false;
    FListener.reset();
    return true;
}

// ---------------------------------------------------------------------------

void AILog(const TAIPipeLogProc& OnLog, const QString& Line) noexcept {
    if (!OnLog) return;
    try {
        OnLog(Line);
    } catch (...) {
    }
}

QString AILogText(const QString& Outside) {
    static const char Hex[] = "0123456789abcdef";
    QString Out;
    Out.reserve(std::min<qsizetype>(Outside.size(), 200) + 8);
    for (const QChar Ch : Outside) {
        if (Out.size() >= 200) break;
        const char16_t C = Ch.unicode();
        if (C < 0x20 || C == 0x7F) {
            Out += QStringLiteral("\\u00");
            Out += QChar(Hex[(C >> 4) & 15]);
            Out += QChar(Hex[C & 15]);
        } else {
            Out += Ch;
        }
    }
    return Out.left(200);
}

// EVexaError and the standard exceptions are polymorphic, so typeid on the reference names the
// class actually thrown, not std::exception.
QString AIExceptionClassName(const std::exception& Error) { return DemangledTypeName(typeid(Error)); }

QString AIExceptionClassName(std::exception_ptr Error) {
    // An exception_ptr cannot be looked into, so it is thrown again and caught by type. It must
    // not be empty.
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& E) {
        return AIExceptionClassName(E);
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}
