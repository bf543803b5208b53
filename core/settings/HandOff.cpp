/*
 * Passes a command line, or a request to come to the front, from one running copy of the program
 * to another over per-process Unix sockets in the runtime folder. The sender lists the sockets,
 * encodes one frame and waits on plain blocking-style calls for a nine-byte answer, so it needs no
 * event loop. The listener accepts peers of the same user, collects bytes until a frame is whole,
 * lets Dispatch pick a receiver and writes its result back. Receivers live in one process-wide
 * table guarded by a mutex, and dialogs enter and leave it as they show and hide. Activating the
 * application renews its socket's time stamp, which decides which copy is asked first.
 */
#include "core/settings/HandOff.h"

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/RuntimeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// HandOffToWaitingWizard tries these in order. A name matches only when a dialog registered under
// exactly this text, case included, because it is the key looked up in the other process.
const QStringList WaitingWizardClassNames = {
    QStringLiteral("TAuthWaitDlg"),      QStringLiteral("TAccountWizardDialog"),
    QStringLiteral("TSyncWizardDialog"), QStringLiteral("TDropBoxWizardDialog"),
    QStringLiteral("TGoogleCodeDialog"),
};

namespace {

// Info is off unless QT_LOGGING_RULES asks for it: a support session can
// watch hand-offs arrive without them filling every user's log.
Q_LOGGING_CATEGORY(lcHandOff, "vexa.handoff", QtWarningMsg)

const QString Component = QStringLiteral("HandOff");
// The process id follows in decimal, so process 4242 listens on "handoff-4242". RunningCopySockets
// parses the id back out of the name, so Start and that function must agree on this form.
const QString SocketPrefix = QStringLiteral("handoff-");

void Log(const QString& text) {
    LogDiagnosticLine(Component, text);
}

// Takes the error number as an argument so that callers can save errno before another call
// overwrites it.
QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// ---- frame codec ----

constexpr char FrameMagic[4] = {'V', 'X', 'H', 'O'};
// DecodeFrame refuses a frame with another number, so raising this stops copies with different
// values from handing off to each other.
constexpr quint16 FrameVersion = 1;
// magic, version, identifier, receiver length
constexpr qsizetype FrameHeadSize = 4 + 2 + 8 + 2;
// One byte for the kind, then a signed 64-bit result. The sender reads exactly this many bytes, so
// the size may change only together with EncodeAnswer and SendHandOff.
constexpr qsizetype AnswerSize = 1 + 8;
// These values travel between processes and are independent of the order of the THandOffAnswer
// enumerators.
constexpr quint8 AnswerResult = 0;
constexpr quint8 AnswerNoReceiver = 1;

struct TFrame {
    quint64 Id = 0;
    QString Receiver;
    QString Text;
};

// Incomplete means wait for more bytes, while Bad is final and makes the listener drop the
// connection.
enum class TDecode { Incomplete, Complete, Bad };

// Fixes the byte order to little-endian. Callers name T explicitly because it alone sets how many
// bytes go into the frame.
template <typename T> void Append(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Does no bounds check: the caller must first make sure that `in` holds sizeof(T) bytes from `at`
// on.
template <typename T> T Take(const QByteArray& in, qsizetype at) {
    return qFromLittleEndian<T>(in.constData() + at);
}

// An empty result (with `why`) when the frame cannot be built.
QByteArray EncodeFrame(quint64 id, const QString& receiver, const QString& text, QString& why) {
    const QByteArray name = receiver.toUtf8();
    const QByteArray body = text.toUtf8();
    // The receiver's length field has 16 bits, and a longer name would be cut by the cast below.
    // The limit counts UTF-8 bytes, not characters.
    if (name.size() > 0xFFFF) {
        why = QStringLiteral("the receiver name is too long");
        return {};
    }
    // DecodeFrame applies the same limit, so an oversized text fails here with a clear reason
    // before a connection is opened.
    if (body.size() > HandOffMaxText) {
        why = QStringLiteral("the text has %1 bytes, more than %2").arg(body.size()).arg(HandOffMaxText);
        return {};
    }
    QByteArray out;
    out.reserve(FrameHeadSize + name.size() + 4 + body.size());
    out.append(FrameMagic, sizeof(FrameMagic));
    Append<quint16>(out, FrameVersion);
    Append<quint64>(out, id);
    Append<quint16>(out, quint16(name.size()));
    out.append(name);
    Append<quint32>(out, quint32(body.size()));
    out.append(body);
    return out;
}

// Refuses as early as the bytes allow, so that a wrong or oversized frame
// is not read to its end first.
TDecode DecodeFrame(const QByteArray& in, TFrame& frame, QString& why) {
    // Compares only as many bytes as have arrived: "VX" passes and waits for more, "VY" is refused
    // after two bytes, and an empty buffer counts as incomplete.
    const qsizetype magicBytes = std::min<qsizetype>(in.size(), sizeof(FrameMagic));
    if (std::memcmp(in.constData(), FrameMagic, size_t(magicBytes)) != 0) {
        why = QStringLiteral("bad magic");
        return TDecode::Bad;
    }
    if (in.size() >= 6 && Take<quint16>(in, 4) != FrameVersion) {
        why = QStringLiteral("version %1").arg(Take<quint16>(in, 4));
        return TDecode::Bad;
    }
    if (in.size() < FrameHeadSize) return TDecode::Incomplete;
    // The name length sits at 14, after magic (4), version (2) and identifier (8). For a 12-byte
    // name the text length is at 28 and the text at 32, so a 3-byte text makes a frame of 35
    // bytes.
    const qsizetype nameSize = Take<quint16>(in, 14);
    const qsizetype textAt = FrameHeadSize + nameSize + 4;
    if (in.size() < textAt) return TDecode::Incomplete;
    const qsizetype textSize = Take<quint32>(in, textAt - 4);
    // Tested before waiting for the text, so a huge announced length ends the connection instead
    // of letting the buffer grow towards it.
    if (textSize > HandOffMaxText) {
        why = QStringLiteral("a text of %1 bytes").arg(textSize);
        return TDecode::Bad;
    }
    if (in.size() < textAt + textSize) return TDecode::Incomplete;
    // The frame is filled only once it is whole, so it stays untouched on the other two outcomes.
    // Bytes after the announced text are ignored.
    frame.Id = Take<quint64>(in, 6);
    frame.Receiver = QString::fromUtf8(in.constData() + FrameHeadSize, nameSize);
    frame.Text = QString::fromUtf8(in.constData() + textAt, textSize);
    return TDecode::Complete;
}

// Only akNoReceiver gets its own kind byte; another kind is sent as a result. The number is 0
// unless the kind is akResult, which keeps the answer at its fixed size.
QByteArray EncodeAnswer(const THandOffAnswer& answer) {
    QByteArray out;
    out.append(char(answer.Kind == THandOffAnswer::akNoReceiver ? AnswerNoReceiver : AnswerResult));
    Append<qint64>(out, answer.Kind == THandOffAnswer::akResult ? answer.Result : 0);
    return out;
}

// ---- receivers ----

struct TRegistration {
    THandOffReceiver Receiver;
    // The dialog that registered through AllowCopyDataMessages, so that its
    // Hide does not remove a later dialog's registration of the same name.
    const void* Owner = nullptr;
};

// Lock guards the three members below. It is not recursive, so callbacks are copied out and called
// after it is released; a receiver may then register or unregister without a deadlock.
struct TReceivers {
    std::mutex Lock;
    THandOffReceiver Main;
    QHash<QString, TRegistration> ByClass;
    std::function<void()> BringToFront;
};

// Built on first use, which the language makes thread-safe, so registration does not depend on the
// order in which globals are initialised.
TReceivers& Receivers() {
    static TReceivers receivers;
    return receivers;
}

// A second registration under the same name replaces the first, owner included. Registrations made
// without a dialog pass a null owner.
void AddRegistration(const QString& className, THandOffReceiver receiver, const void* owner) {
    TReceivers& r = Receivers();
    std::lock_guard lock(r.Lock);
    r.ByClass.insert(className, TRegistration{std::move(receiver), owner});
}

// Removes the entry only while it still belongs to this owner. If dialog A shows, then B of the
// same class, hiding A finds B as owner and leaves the entry alone.
void UnregisterOwned(const QString& className, const void* owner) {
    TReceivers& r = Receivers();
    std::lock_guard lock(r.Lock);
    const auto it = r.ByClass.find(className);
    if (it != r.ByClass.end() && it->Owner == owner) r.ByClass.erase(it);
}

// Does nothing without a GUI application. Windows that are merely hidden are skipped, so raising
// the program does not reveal windows it keeps out of sight.
void DefaultBringToFront() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        const Qt::WindowStates states = window->windowStates();
        const bool minimised = states.testFlag(Qt::WindowMinimized);
        if (!window->isVisible() && !minimised) continue;
        // Restores the state it had before (a maximised window comes back maximised).
        if (minimised) window->setWindowStates(states & ~Qt::WindowMinimized);
        window->raise();
        window->requestActivate();
    }
}

// Must be called from within a catch block: it rethrows the current exception to find its type,
// and a bare throw with none active ends the program.
QString ExceptionText() {
    try {
        throw;
    } catch (const EVexaError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// Runs on the listener's thread while the sender waits for the answer.
THandOffAnswer Dispatch(const TFrame& frame) {
    THandOffAnswer answer;
    answer.Kind = THandOffAnswer::akResult;
    TReceivers& r = Receivers();

    // Both conditions matter: the same identifier sent to a named receiver is an ordinary hand-off
    // and goes through the table below.
    if (frame.Receiver.isEmpty() && frame.Id == HandOffBringToFrontID) {
        qCInfo(lcHandOff, "bring to front");
        std::function<void()> handler;
        {
            // The lock covers only the copy. The handler runs without it and may therefore call
            // SetBringToFrontHandler itself.
            std::lock_guard lock(r.Lock);
            handler = r.BringToFront;
        }
        try {
            handler ? handler() : DefaultBringToFront();
        } catch (...) {
            Log(QStringLiteral("Bringing this copy to the front failed: %1").arg(ExceptionText()));
        }
        // Reports that the request was handled, even when the handler threw; the failure is only
        // logged here.
        answer.Result = 1;
        return answer;
    }

    THandOffReceiver receiver;
    {
        std::lock_guard lock(r.Lock);
        if (frame.Receiver.isEmpty()) {
            receiver = r.Main;
        } else if (const auto it = r.ByClass.constFind(frame.Receiver); it != r.ByClass.cend()) {
            receiver = it->Receiver;
        }
    }
    // Never the text itself: a sign-in redirect carries its code.
    if (frame.Receiver.isEmpty())
        qCInfo(lcHandOff, "command hand-off: %lld characters", qlonglong(frame.Text.size()));
    else
        qCInfo(lcHandOff, "hand-off to %s: %lld characters", qUtf8Printable(frame.Receiver),
               qlonglong(frame.Text.size()));

    // A missing main receiver still answers akResult with 0, while an unknown class name answers
    // akNoReceiver. HandOffToWaitingWizard needs that difference to go on searching.
    if (!receiver) {
        if (!frame.Receiver.isEmpty()) answer.Kind = THandOffAnswer::akNoReceiver;
        return answer;
    }
    try {
        answer.Result = receiver(frame.Id, frame.Text);
    } catch (...) {
        Log(QStringLiteral("The receiver %1 of a hand-off failed: %2")
                .arg(frame.Receiver.isEmpty() ? QStringLiteral("(main)") : frame.Receiver, ExceptionText()));
        // The kind stays akResult after an exception. ForwardToRunningCopy then tries the next
        // copy because 0 is not 1, but HandOffToWaitingWizard stops, since a receiver was found.
        answer.Result = 0;
    }
    return answer;
}

// Registers its dialog while it is shown.
class TCopyDataFilter : public QObject {
public:
    // Becomes a child of the dialog, which therefore deletes it, and parent() serves as the owner
    // key of the registration.
    TCopyDataFilter(QObject* dialog, QString className, THandOffReceiver receiver)
        : QObject(dialog), FClassName(std::move(className)), FReceiver(std::move(receiver)) {}

    void Register() { AddRegistration(FClassName, FReceiver, parent()); }

protected:
    // Only observes: returning false lets the event go on to the dialog. A dialog shown again
    // after hiding registers again and so takes the name back.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent()) {
            if (event->type() == QEvent::Show)
                Register();
            else if (event->type() == QEvent::Hide)
                UnregisterOwned(FClassName, parent());
        }
        return false;
    }

private:
    QString FClassName;
    THandOffReceiver FReceiver;
};

// ---- listener side ----

struct TConnection {
    // Bytes gathered so far. A frame may come in several pieces, and decoding starts again from
    // the front with each piece.
    QByteArray Buffer;
    QTimer* Timer = nullptr;
    // Set once the connection's fate is decided, whether by a whole frame, a refusal or an early
    // close. Later signals check it, so a connection is dispatched or refused at most once.
    bool Done = false;
    // True while a receiver runs. The disconnected handler then leaves the socket alone, and
    // ReadFrame disposes of it after the receiver returns.
    bool Dispatching = false;
};

// Done must be set before abort(), which can emit disconnected at once; the handler would
// otherwise log a second refusal as a truncated frame.
void Refuse(QLocalSocket* socket, TConnection& connection, const QString& why) {
    connection.Done = true;
    connection.Timer->stop();
    Log(QStringLiteral("Refused a hand-off: %1").arg(why));
    socket->abort();
    socket->deleteLater();
}

void ReadFrame(QLocalSocket* socket, TConnection& connection) {
    if (connection.Done) return;
    connection.Buffer += socket->readAll();
    TFrame frame;
    QString why;
    switch (DecodeFrame(connection.Buffer, frame, why)) {
    case TDecode::Incomplete:
        return;
    case TDecode::Bad:
        Refuse(socket, connection, why);
        return;
    case TDecode::Complete:
        break;
    }
    // Set before dispatching, because a nested event loop in the receiver may deliver readyRead or
    // the time-out again for this socket.
    connection.Done = true;
    connection.Timer->stop();
    connection.Buffer.clear();

    // A receiver may run an event loop of its own (a message box), in which
    // the socket can go away.
    QPointer<QLocalSocket> guard(socket);
    connection.Dispatching = true;
    const THandOffAnswer answer = Dispatch(frame);
    // The socket is gone, so there is nobody to answer and nothing left to delete.
    if (!guard) return;
    connection.Dispatching = false;
    if (socket->state() != QLocalSocket::ConnectedState) {
        Log(QStringLiteral("The sender of a hand-off left before its answer"));
        socket->deleteLater();
        return;
    }
    // disconnectFromServer lets pending bytes go out before it closes, so the answer is not cut
    // off. The disconnected handler then deletes the socket.
    socket->write(EncodeAnswer(answer));
    socket->disconnectFromServer();
}

// Takes connections until none is pending, as one newConnection signal may stand for several.
void Accept(QLocalServer& server, int readTimeoutMs) {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        if (!HandOffPeerIsThisUser(int(socket->socketDescriptor()))) {
            Log(QStringLiteral("Refused a hand-off: the peer runs under another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Shared by the handlers below and freed when the last of them goes with the socket.
        auto connection = std::make_shared<TConnection>();
        connection->Timer = new QTimer(socket);
        connection->Timer->setSingleShot(true);
        // One period for the whole frame, not restarted by arriving bytes, so a sender that
        // trickles data cannot hold the connection open beyond it.
        QObject::connect(connection->Timer, &QTimer::timeout, socket, [socket, connection, readTimeoutMs] {
            if (!connection->Done)
                Refuse(socket, *connection,
                       QStringLiteral("the frame did not arrive within %1 ms").arg(readTimeoutMs));
        });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, connection] {
            const auto keep = connection; // outlives a socket deleted by the receiver
            ReadFrame(socket, *keep);
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, connection] {
            // Deleting here would pull the socket out from under ReadFrame, which is still waiting
            // for the receiver further up the stack.
            if (connection->Dispatching) return;
            if (!connection->Done) {
                connection->Done = true;
                connection->Timer->stop();
                Log(QStringLiteral("Refused a hand-off: truncated frame (%1 bytes)")
                        .arg(connection->Buffer.size() + socket->bytesAvailable()));
            }
            socket->deleteLater();
        });
        connection->Timer->start(readTimeoutMs);
        // Bytes that arrived before readyRead was connected may bring no further signal, so they
        // are read now.
        if (socket->bytesAvailable() > 0) ReadFrame(socket, *connection);
    }
}

// ---- sender side: plain sockets, no event loop ----

using TClock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative time-out as "wait for ever". A deadline already
// passed gives 0, which only looks at the present state.
int RemainingMs(TClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// Sole owner of a descriptor: it closes it on destruction or when Reset replaces it. Copying is
// disabled so that none is closed twice.
class TSocketFd {
public:
    TSocketFd() = default;
    TSocketFd(const TSocketFd&) = delete;
    TSocketFd& operator=(const TSocketFd&) = delete;
    ~TSocketFd() {
        if (FFd >= 0) ::close(FFd);
    }
    int Get() const { return FFd; }
    void Reset(int fd) {
        if (FFd >= 0) ::close(FFd);
        FFd = fd;
    }

private:
    int FFd = -1;
};

// False on time-out or a poll error.
bool WaitFor(int fd, short events, TClock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, RemainingMs(deadline));
        if (rc > 0) return true;
        if (rc == 0 || errno != EINTR) return false;
    }
}

// Gives up after timeoutMs in total, however many attempts that takes. On failure `why` holds the
// reason and fd may still own the unconnected socket.
bool Connect(TSocketFd& fd, const QString& path, int timeoutMs, QString& why) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Uses >= to keep room for the terminating zero, which the zero-initialised address already
    // supplies.
    if (size_t(encoded.size()) >= sizeof(address.sun_path)) {
        why = QStringLiteral("the path is too long for a socket");
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));

    // Non-blocking so that the deadlines hold in each later call, and close-on-exec so that a
    // started program does not inherit the connection.
    fd.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) {
        why = ErrnoText(errno);
        return false;
    }
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return true;
        const int error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            if (!WaitFor(fd.Get(), POLLOUT, deadline)) {
                why = QStringLiteral("no connection within %1 ms").arg(timeoutMs);
                return false;
            }
            // Becoming writable only says that the attempt has ended; SO_ERROR tells whether it
            // succeeded.
            int soError = 0;
            socklen_t length = sizeof(soError);
            ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &length);
            if (soError == 0) return true;
            why = ErrnoText(soError);
            return false;
        }
        // A Unix socket whose backlog is full says EAGAIN instead of waiting.
        if (error == EAGAIN && RemainingMs(deadline) > 0) {
            ::poll(nullptr, 0, std::min(10, RemainingMs(deadline)));
            // Tries again after a pause of at most 10 ms, shorter when less time is left, until
            // the deadline passes.
            continue;
        }
        why =
            error == EAGAIN ? QStringLiteral("no connection within %1 ms").arg(timeoutMs) : ErrnoText(error);
        return false;
    }
}

// The kernel may take only part of the data, so it continues from `done` and waits only when the
// socket buffer is full.
bool WriteAll(int fd, const QByteArray& data, TClock::time_point deadline, QString& why) {
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error; without it SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n >= 0) {
            done += n;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            why = ErrnoText(errno);
            return false;
        }
        if (!WaitFor(fd, POLLOUT, deadline)) {
            why = QStringLiteral("the frame was not taken in time");
            return false;
        }
    }
    return true;
}

// Collects an answer that may arrive in pieces. `out` has its full size from the start, so its
// contents count only when the result is true.
bool ReadExactly(int fd, qsizetype size, QByteArray& out, TClock::time_point deadline, QString& why) {
    out.resize(size);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, out.data() + done, size_t(size - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0) {
            why = QStringLiteral("the connection was closed without an answer");
            return false;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            why = ErrnoText(errno);
            return false;
        }
        if (!WaitFor(fd, POLLIN, deadline)) {
            why = QStringLiteral("no answer in time");
            return false;
        }
    }
    return true;
}

// Guards Timeouts, which is read and replaced as a whole so that a sender does not see one new and
// one old value.
std::mutex TimeoutsLock;
THandOffTimeouts Timeouts;

// The copies to ask, or none when the runtime folder cannot be had.
QStringList CopiesToAsk() {
    try {
        return RunningCopySockets();
    } catch (...) {
        Log(QStringLiteral("No running copy can be reached: %1").arg(ExceptionText()));
        return {};
    }
}

bool IsQuotedBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Wider than the blanks that call for quotes: it covers the space and the control characters below
// it, such as tab and line feed.
bool IsTrimmed(QChar c) {
    return c.unicode() <= 32;
}

} // namespace

// ---- command lines ----

QStringList StripQtOptions(const QStringList& arguments) {
    // Options whose value may be the following argument. They are listed without dashes, as one or
    // two leading dashes are accepted.
    static const QStringList withValue = {QStringLiteral("platform"), QStringLiteral("display"),
                                          QStringLiteral("style"), QStringLiteral("session")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QStringView name(argument);
        if (name.startsWith(u"--"))
            name = name.mid(2);
        else if (name.startsWith(u'-'))
            name = name.mid(1);
        else {
            kept << argument;
            continue;
        }
        const qsizetype equals = name.indexOf(u'=');
        if (!withValue.contains(equals < 0 ? name : name.left(equals))) {
            kept << argument;
            continue;
        }
        // With "-platform offscreen a.vexa" the value is skipped too and only "a.vexa" is kept;
        // "--style=fusion" carries its own value and goes alone. An option in last place simply
        // ends the loop.
        if (equals < 0) ++i; // its value is the next argument
    }
    return kept;
}

// Joins the arguments into one line, trims it, and unwraps it when it begins with a quote. The
// arguments "a b.vexa" and "x" become a quoted name followed by x, of which only a b.vexa is
// returned; "-x" and "a b" do not begin with a quote, so that line keeps its quotes and both
// parts.
QString HandOffText(const QStringList& arguments) {
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString& argument : arguments) {
        if (std::any_of(argument.begin(), argument.end(),
                        [](QChar c) { return IsQuotedBlank(c) || c == u'"'; }))
            parts << u'"' + QString(argument).replace(u'"', QStringLiteral("\"\"")) + u'"';
        else
            parts << argument;
    }
    const QString line = parts.join(u' ');

    qsizetype first = 0, last = line.size();
    while (first < last && IsTrimmed(line[first]))
        ++first;
    while (last > first && IsTrimmed(line[last - 1]))
        --last;
    const QString text = line.mid(first, last - first);

    if (!text.startsWith(u'"')) return text;
    QString inner;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'"') {
            // Inside the quotes a doubled quote stands for one character, which undoes the
            // doubling done above; a single quote closes the text.
            inner += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'"') {
            inner += u'"';
            ++i;
        } else {
            return inner; // closed: what follows the quote is dropped
        }
    }
    return text;
}

// ---- peers ----

bool HandOffPeerIsThisUser(int socketFd) {
    if (socketFd < 0) return false;
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return false;
    return credentials.uid == ::geteuid();
}

void SetHandOffTimeouts(THandOffTimeouts timeouts) {
    // Negative values become 0, which allows no waiting but still lets an operation succeed that
    // is ready at once.
    timeouts.ConnectMs = std::max(0, timeouts.ConnectMs);
    timeouts.AnswerMs = std::max(0, timeouts.AnswerMs);
    std::lock_guard lock(TimeoutsLock);
    Timeouts = timeouts;
}

THandOffTimeouts HandOffTimeouts() {
    std::lock_guard lock(TimeoutsLock);
    return Timeouts;
}

// Returns the other copies of this user, most recently activated first, and removes sockets of
// dead processes on the way. It passes on what RuntimeFolder() throws; CopiesToAsk turns that into
// an empty list.
QStringList RunningCopySockets() {
    const QString folder = RuntimeFolder();
    const QStringList names = QDir(folder).entryList(
        {SocketPrefix + u'*'}, QDir::System | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    struct TCopy {
        QString Path;
        timespec Stamp;
    };
    std::vector<TCopy> copies;
    const qint64 ownPid = ::getpid();
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.mid(SocketPrefix.size()).toLongLong(&ok);
        // Skips names that do not end in a plain process id, and this process itself, which would
        // otherwise be asked to answer its own hand-off.
        if (!ok || pid <= 0 || pid > INT_MAX || pid == ownPid) continue;
        const QString path = folder + name;
        const QByteArray encoded = QFile::encodeName(path);
        struct stat st {};
        // lstat does not follow symbolic links, so a link that points to a socket is passed over
        // too.
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Signal 0 only tests whether the process exists. Only ESRCH proves it gone; with EPERM,
        // for instance, it exists and its socket stays in place.
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            if (::unlink(encoded.constData()) == 0)
                Log(QStringLiteral("Removed the socket of a copy that no longer runs: %1").arg(name));
            continue;
        }
        copies.push_back({path, st.st_mtim});
    }
    // Newer time stamps come first, compared down to nanoseconds. Equal stamps fall back to the
    // path, so the order does not vary between calls.
    std::sort(copies.begin(), copies.end(), [](const TCopy& a, const TCopy& b) {
        if (a.Stamp.tv_sec != b.Stamp.tv_sec) return a.Stamp.tv_sec > b.Stamp.tv_sec;
        if (a.Stamp.tv_nsec != b.Stamp.tv_nsec) return a.Stamp.tv_nsec > b.Stamp.tv_nsec;
        return a.Path < b.Path;
    });
    QStringList paths;
    for (const TCopy& copy : copies)
        paths << copy.Path;
    return paths;
}

// Makes one attempt at one copy and blocks the calling thread meanwhile. Failures, exceptions
// included, are logged and give a default-constructed answer, so callers can go on to the next
// socket.
THandOffAnswer SendHandOff(const QString& socketPath, quint64 id, const QString& receiver,
                           const QString& text) {
    try {
        QString why;
        const QByteArray frame = EncodeFrame(id, receiver, text, why);
        if (frame.isEmpty()) {
            Log(QStringLiteral("A hand-off was not sent: %1").arg(why));
            return {};
        }
        const THandOffTimeouts timeouts = HandOffTimeouts();
        TSocketFd fd;
        if (!Connect(fd, socketPath, timeouts.ConnectMs, why)) {
            Log(QStringLiteral("Cannot reach %1: %2").arg(socketPath, why));
            return {};
        }
        if (!HandOffPeerIsThisUser(fd.Get())) {
            Log(QStringLiteral("Not handing off to %1: it runs under another user").arg(socketPath));
            return {};
        }
        // Writing the frame and waiting for the answer share this one deadline. It includes the
        // time the receiver takes, since the listener answers only after the receiver returns.
        const auto deadline = TClock::now() + std::chrono::milliseconds(timeouts.AnswerMs);
        QByteArray reply;
        if (!WriteAll(fd.Get(), frame, deadline, why) ||
            !ReadExactly(fd.Get(), AnswerSize, reply, deadline, why)) {
            Log(QStringLiteral("No answer from %1: %2").arg(socketPath, why));
            return {};
        }
        THandOffAnswer answer;
        switch (quint8(reply[0])) {
        case AnswerResult:
            answer.Kind = THandOffAnswer::akResult;
            answer.Result = Take<qint64>(reply, 1);
            break;
        case AnswerNoReceiver:
            answer.Kind = THandOffAnswer::akNoReceiver;
            break;
        default:
            Log(QStringLiteral("An unknown answer %1 from %2").arg(quint8(reply[0])).arg(socketPath));
            break;
        }
        return answer;
    } catch (...) {
        Log(QStringLiteral("A hand-off to %1 failed: %2").arg(socketPath, ExceptionText()));
        return {};
    }
}

// Stops at the first copy whose main receiver returns exactly 1. Another result, a failure or no
// answer moves on to the next copy, and false means that none took the text.
bool ForwardToRunningCopy(const QString& text) {
    for (const QString& socket : CopiesToAsk()) {
        const THandOffAnswer answer = SendHandOff(socket, HandOffCommandLineID, QString(), text);
        if (answer.Kind == THandOffAnswer::akResult && answer.Result == 1) return true;
    }
    return false;
}

// Asks each copy for the first class name before trying the second, so the order of names outranks
// the order of copies. The first receiver found ends the search, whatever number it returns.
void HandOffToWaitingWizard(const QString& text) {
    const QStringList sockets = CopiesToAsk();
    for (const QString& className : WaitingWizardClassNames)
        for (const QString& socket : sockets)
            if (SendHandOff(socket, HandOffCommandLineID, className, text).Kind == THandOffAnswer::akResult)
                return;
}

// Asks the copies one after another and ignores their answers. The most recently activated is
// asked first.
void BringRunningCopyToFront() {
    for (const QString& socket : CopiesToAsk())
        SendHandOff(socket, HandOffBringToFrontID, QString(), QString());
}

// ---- receivers ----

void SetMainHandOffReceiver(THandOffReceiver receiver) {
    TReceivers& r = Receivers();
    std::lock_guard lock(r.Lock);
    r.Main = std::move(receiver);
}

// Registers without an owner, so the entry lasts until it is replaced or UnregisterHandOffReceiver
// removes it by name.
void RegisterHandOffReceiver(const QString& className, THandOffReceiver receiver) {
    AddRegistration(className, std::move(receiver), nullptr);
}

// Removes the entry whoever registered it, a dialog included.
void UnregisterHandOffReceiver(const QString& className) {
    TReceivers& r = Receivers();
    std::lock_guard lock(r.Lock);
    r.ByClass.remove(className);
}

// Ties the registration to the dialog's visibility: Show adds it, Hide and destruction remove it.
// A null dialog is ignored.
void AllowCopyDataMessages(QObject* dialog, const QString& className, THandOffReceiver receiver,
                           std::function<void()> bringToFront) {
    if (!dialog) return;
    auto inFront = [receiver = std::move(receiver),
                    bringToFront = std::move(bringToFront)](quint64 id, const QString& text) -> qint64 {
        // Raises the dialog before the receiver runs, so that a message box opened by the receiver
        // appears over a window already in front.
        if (bringToFront) bringToFront();
        return receiver ? receiver(id, text) : 0;
    };
    auto* filter = new TCopyDataFilter(dialog, className, std::move(inFront));
    dialog->installEventFilter(filter);
    // Covers a dialog destroyed without a Hide event. The pointer is kept as a bare address and
    // only compared, because the dialog is already being torn down at that point.
    QObject::connect(dialog, &QObject::destroyed, [className, owner = static_cast<const void*>(dialog)] {
        UnregisterOwned(className, owner);
    });
    // Widgets and windows both say so through "visible"; one already shown
    // will send no Show event.
    if (dialog->property("visible").toBool()) filter->Register();
}

void SetBringToFrontHandler(std::function<void()> handler) {
    TReceivers& r = Receivers();
    std::lock_guard lock(r.Lock);
    r.BringToFront = std::move(handler);
}

// ---- listener ----

struct THandOffListener::TPrivate {
    QLocalServer Server;
    QString Path;
    // Milliseconds allowed for a whole frame to arrive.
    int ReadTimeoutMs = 10000;
};

// Only connects signals; nothing listens until Start. Each activation of the application renews
// the time stamp through MarkActivated.
THandOffListener::THandOffListener(QObject* parent) : QObject(parent), d(std::make_unique<TPrivate>()) {
    QObject::connect(&d->Server, &QLocalServer::newConnection, this,
                     [this] { Accept(d->Server, d->ReadTimeoutMs); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) MarkActivated();
                         });
}

THandOffListener::~THandOffListener() {
    // The server deletes its sockets; none of them may still act on its signals.
    for (QLocalSocket* socket : d->Server.findChildren<QLocalSocket*>())
        socket->disconnect();
    d->Server.close();
}

// Can be called again, as it closes the earlier server first. An empty folder selects
// RuntimeFolder(); failures are thrown as EOSError.
void THandOffListener::Start(const QString& folder) {
    d->Server.close();
    QString base = folder.isEmpty() ? RuntimeFolder() : folder;
    if (!base.endsWith(u'/')) base += u'/';
    const QString path = base + SocketPrefix + QString::number(::getpid());
    // A socket under our own pid can only be left over from an earlier process.
    QLocalServer::removeServer(path);
    d->Server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!d->Server.listen(path)) {
        const int error = errno;
        throw EOSError(
            error,
            QStringLiteral("Cannot listen for hand-offs on %1: %2").arg(path, d->Server.errorString()));
    }
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        // Saved first, because closing the server can change errno.
        const int error = errno;
        d->Server.close();
        throw EOSError(error, QStringLiteral("Cannot make %1 private: %2").arg(path, ErrnoText(error)));
    }
    // Stored only after success, so MarkActivated does nothing before the first successful Start.
    d->Path = path;
}

QString THandOffListener::SocketPath() const {
    return d->Path;
}

// Applies to connections accepted from now on; timers already running keep their period.
void THandOffListener::SetReadTimeout(int ms) {
    d->ReadTimeoutMs = std::max(0, ms);
}

void THandOffListener::MarkActivated() {
    if (d->Path.isEmpty()) return;
    // A null time pointer sets the stamps to the current time. RunningCopySockets sorts by the
    // modification time, so this copy moves to the front of the list.
    if (::utimensat(AT_FDCWD, QFile::encodeName(d->Path).constData(), nullptr, 0) != 0)
        Log(QStringLiteral("Cannot renew the time stamp of %1: %2").arg(d->Path, ErrnoText(errno)));
}
