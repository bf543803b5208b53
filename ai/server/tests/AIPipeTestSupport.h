/*
 * Lets a test drive a real pipe server from outside and see what it did. The folder scope
 * redirects the runtime folder and must exist before a server or path is made from it. The client
 * writes and reads raw bytes under deadlines, so a silent server fails a test instead of hanging
 * it. The handler and the log collector are filled from the server's threads and read from the
 * test's, each behind its own lock. A test usually sends through the client, waits for a recorded
 * event and then checks the rest.
 */
#pragma once
// Test support for the AI pipe: a runtime folder of the test's own, a raw
// Unix-socket client with bounded waits, and a pipe handler that records
// what the listener calls.

#include "ai/server/AIPipe.h"
#include "testing/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Stands outside the namespace because GoogleTest finds PrintTo through the namespace of the
// printed type, and QString is in the global one.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace aipipetest {

// VEXA_RUNTIME_DIR points at a temporary folder while the object lives.
class TRuntimeFolderScope {
public:
    TRuntimeFolderScope() {
        FOld = qgetenv("VEXA_RUNTIME_DIR");
        // Kept apart from the value because qgetenv gives an empty array both for an unset
        // variable and for an empty one, and the destructor must restore the right one of the two.
        FHadOld = qEnvironmentVariableIsSet("VEXA_RUNTIME_DIR");
        qputenv("VEXA_RUNTIME_DIR", QFile::encodeName(FFolder.Path()));
    }
    ~TRuntimeFolderScope() {
        if (FHadOld) qputenv("VEXA_RUNTIME_DIR", FOld);
        else qunsetenv("VEXA_RUNTIME_DIR");
    }
    QString Base() const { return FFolder.Path(); }

private:
    vexatest::TempFolder FFolder;
    QByteArray FOld;
    bool FHadOld = false;
};

// Owns one socket and the bytes read but not yet handed out, hence no copying: two owners would
// close the same descriptor.
class TPipeClient {
public:
    TPipeClient() = default;
    TPipeClient(const TPipeClient&) = delete;
    TPipeClient& operator=(const TPipeClient&) = delete;
    ~TPipeClient() { Close(); }

    bool Connect(const QString& Path) {
        // Dropping the old socket and its leftover input lets one object connect several times.
        Close();
        FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        const QByteArray P = QFile::encodeName(Path);
        // A path that is too long is cut so that the last byte of the zeroed address stays zero.
        std::memcpy(Address.sun_path, P.constData(), size_t(std::min<qsizetype>(P.size(), sizeof(Address.sun_path) - 1)));
        return ::connect(FFd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
    }
    void Close() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
        FIn.clear();
    }
    bool Send(const QByteArray& Bytes) {
        qsizetype Done = 0;
        while (Done < Bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into a false result instead of a signal that would end the test program.
            const ssize_t N = ::send(FFd, Bytes.constData() + Done, size_t(Bytes.size() - Done), MSG_NOSIGNAL);
            if (N <= 0) return false;
            Done += N;
        }
        return true;
    }
    // The next line (without its line feed); empty on time-out or end.
    QByteArray ReadLine(int TimeoutMs = 5000) {
        // One deadline covers all reads of the call, so data trickling in without a line feed
        // cannot prolong it.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        for (;;) {
            // Looks in the buffer before the socket: if "seen\nlate\n" arrives in one read, the
            // first call returns "seen" and the next returns "late" without reading again.
            const qsizetype Lf = FIn.indexOf('\n');
            if (Lf >= 0) {
                const QByteArray Line = FIn.left(Lf);
                FIn.remove(0, Lf + 1);
                return Line;
            }
            if (!Fill(Deadline)) return {};
        }
    }
    // A time-out, a closed connection and text that is not a JSON object all give an empty object.
    QJsonObject ReadMessage(int TimeoutMs = 5000) { return QJsonDocument::fromJson(ReadLine(TimeoutMs)).object(); }
    // True when the server closed the connection within the time (what
    // arrives before is dropped).
    bool WaitClosed(int TimeoutMs = 5000) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        for (;;) {
            FIn.clear();
            // Fill fails both on time-out and at the end of the stream; FEnded, reset by each
            // Fill, tells them apart.
            if (!Fill(Deadline)) return FEnded;
        }
    }
    int Fd() const { return FFd; }

private:
    bool Fill(std::chrono::steady_clock::time_point Deadline) {
        FEnded = false;
        // Rounded down to whole milliseconds, so less than 1 ms left counts as timed out.
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
        if (Left <= 0) return false;
        pollfd P{FFd, POLLIN, 0};
        if (::poll(&P, 1, int(Left)) <= 0) return false;
        char Buffer[65536];
        const ssize_t N = ::recv(FFd, Buffer, sizeof(Buffer), 0);
        // 0 is an orderly close and a negative result an error such as a reset; both count as
        // ended.
        if (N <= 0) {
            FEnded = true;
            return false;
        }
        FIn.append(Buffer, N);
        return true;
    }

    int FFd = -1;
    QByteArray FIn;
    bool FEnded = false;
};

inline const char* ReasonName(TAIPipeDisconnectReason Reason) {
    switch (Reason) {
    case pdrConnectionLost: return "lost";
    case pdrClosedByHandler: return "closed";
    case pdrHandlerFailed: return "failed";
    case pdrServerStopped: return "stopped";
    }
    return "?";
}

// Records "connected 1", "connected 2 extra", "frame 1 {...}" (or "frame 1
// error 0"), "disconnected 1 lost", "tick"; hooks may act on each call.
class TRecordingHandler : public IAIPipeHandler, public IAIPipeTickHandler {
public:
    std::function<void(const TAIPipeSenderPtr&, qint32, bool)> OnConnected;
    std::function<void(const TAIPipeSenderPtr&, qint32, const TAIDecodedFrame&)> OnFrame;

    // Each call is recorded once its hook has returned (or raised), so a
    // test that waits for the event sees what the hook did.
    void PipeConnected(const TAIPipeSenderPtr& Sender, qint32 Id, bool IsExtra) override {
        // Declared before the hook call so that its destructor adds the event when the function is
        // left, by return or by exception.
        const TRecord Record{*this, QStringLiteral("connected %1%2").arg(Id).arg(IsExtra ? " extra" : "")};
        if (OnConnected) OnConnected(Sender, Id, IsExtra);
    }
    void PipeFrame(const TAIPipeSenderPtr& Sender, qint32 Id, const TAIDecodedFrame& Frame) override {
        const TRecord Record{*this, Frame.Kind == fkMessage
                                        ? QStringLiteral("frame %1 %2").arg(Id).arg(QString::fromUtf8(
                                              QJsonDocument(Frame.Value).toJson(QJsonDocument::Compact)))
                                        : QStringLiteral("frame %1 error %2").arg(Id).arg(int(Frame.ErrorCode))};
        if (OnFrame) OnFrame(Sender, Id, Frame);
    }
    void PipeDisconnected(qint32 Id, TAIPipeDisconnectReason Reason) override {
        Add(QStringLiteral("disconnected %1 %2").arg(Id).arg(QLatin1String(ReasonName(Reason))));
    }
    // Ticks are only counted. As events they would turn up at random places in the lists that
    // tests compare as a whole.
    void PipeTick(const TAIPipeSenderPtr&) override {
        std::lock_guard Lock(FLock);
        ++FTicks;
    }

    bool WaitFor(const QString& Event, int TimeoutMs = 5000) {
        std::unique_lock Lock(FLock);
        // Searches all events so far, so one recorded before the call succeeds at once. The whole
        // text must match: "connected 2" does not find "connected 2 extra".
        return FChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMs), [&] { return FEvents.contains(Event); });
    }
    QStringList Events() {
        std::lock_guard Lock(FLock);
        return FEvents;
    }
    int Ticks() {
        std::lock_guard Lock(FLock);
        return FTicks;
    }

private:
    struct TRecord {
        TRecordingHandler& Handler;
        QString Event;
        // The lock is taken only here, after the hook, so a hook may itself call Events or
        // WaitFor.
        ~TRecord() { Handler.Add(Event); }
    };
    void Add(const QString& Event) {
        {
            std::lock_guard Lock(FLock);
            FEvents << Event;
        }
        // Notified after the lock is released, so a woken waiter can take it straight away.
        FChanged.notify_all();
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    QStringList FEvents;
    int FTicks = 0;
};

// Log lines, kept for checks.
class TLogLines {
public:
    TAIPipeLogProc Proc() {
        // The returned function holds a pointer to this object, which must therefore outlive the
        // server that logs through it.
        return [this](const QString& Line) {
            std::lock_guard Lock(FLock);
            FLines << Line;
        };
    }
    QStringList Lines() {
        std::lock_guard Lock(FLock);
        return FLines;
    }
    bool Has(const QString& Line) { return Lines().contains(Line); }

private:
    std::mutex FLock;
    QStringList FLines;
};

} // namespace aipipetest
