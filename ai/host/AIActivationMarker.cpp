/*
 * Lets one running copy per pipe name own the activation marker, and lets later copies wake that
 * owner instead of starting beside it. Ownership is an flock on a file in the runtime folder; a
 * Unix socket next to it only carries the requests. AIActivationBoot judges the argument, reads
 * the pipe name and tries to become the owner. If another copy holds the lock, an activation is
 * passed to it through PassActivation, and the reply decides the exit code. In the owner, a
 * receiver object serves the socket from the event loop and calls the marker's handlers, so
 * nothing is answered before that loop runs.
 */
#include "ai/host/AIActivationMarker.h"

#include "ai/host/AISettings.h"
#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/settings/RuntimeFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Hashes the normalised key, so spellings that differ only in case or slash direction meet at the
// same files, and a name of any length becomes 64 hex digits that are valid in a file name.
QString Digest(const QString& PipeName) {
    return QString::fromLatin1(
        QCryptographicHash::hash(AIMarkerKey(PipeName).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray RuntimePath(const QString& Name) {
    return QFile::encodeName(RuntimeFolder() + Name);
}

// A receiver path too long for sun_path (a deep runtime folder: the name
// alone is 80 characters) is reached through the folder's descriptor.
class TSocketAddress {
public:
    explicit TSocketAddress(const QByteArray& Path) {
        std::memset(&FAddress, 0, sizeof FAddress);
        FAddress.sun_family = AF_UNIX;
        QByteArray use = Path;
        // One byte must remain for the closing zero: with the 108 bytes Linux gives sun_path, a
        // path of 107 still fits and one of 108 takes the detour.
        if (use.size() >= qsizetype(sizeof FAddress.sun_path)) {
            const qsizetype slash = Path.lastIndexOf('/');
            FDir = ::open(Path.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (FDir < 0) return;
            // The 80-character name then follows a short prefix. With descriptor 12 this makes 14
            // + 2 + 1 + 80 = 97 bytes, whatever the depth of the folder.
            use = "/proc/self/fd/" + QByteArray::number(FDir) + Path.mid(slash);
            if (use.size() >= qsizetype(sizeof FAddress.sun_path)) return;
        }
        std::memcpy(FAddress.sun_path, use.constData(), size_t(use.size()));
        FOk = true;
    }
    // The address may name this descriptor, so the object has to live until bind or connect has
    // returned.
    ~TSocketAddress() {
        if (FDir >= 0) ::close(FDir);
    }
    bool Ok() const { return FOk; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&FAddress); }
    socklen_t Size() const { return sizeof FAddress; }

private:
    sockaddr_un FAddress;
    int FDir = -1;
    bool FOk = false;
};

TAIActivationWaits& Waits() {
    static TAIActivationWaits waits;
    return waits;
}

} // namespace

TAIWakeArgument ClassifyWakeArgument(const QString& A, int N) {
    if (!A.startsWith(QLatin1String("vexaai:"), Qt::CaseInsensitive)) return awaNone;
    for (qsizetype i = 7; i < A.size(); ++i)
        if (A[i] != u'/') return awaMalformed;
    return N > 1 ? awaMalformed : awaActivation;
}

// Keys up to 180 characters stay readable. A longer one becomes its first 100 characters, a tilde
// and 64 hex digits, 165 in all. The hash covers the whole key, so long names with the same
// beginning still differ.
QString AIMarkerKey(const QString& PipeName) {
    QString key = PipeName.toLower();
    key.replace(u'\\', u'/');
    if (key.size() <= 180) return key;
    return key.left(100) + u'~' +
           QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AIMarkerLockName(const QString& PipeName) {
    return QStringLiteral("VexaAI-Marker-") + Digest(PipeName);
}
QString AIReceiverSocketName(const QString& PipeName) {
    return QStringLiteral("VexaAI-Receiver-") + Digest(PipeName);
}

bool AIActivationRequestValid(quint32 Tag, const QByteArray& Data) {
    return Tag == AIActivationTag && Data == AIActivationText;
}

// The receiver: the listening socket and its clients, served by socket
// notifiers on the thread that runs the event loop. Each client sends one
// request and gets one byte; one that is slow or sends too much is closed.
class TAIReceiver : public QObject {
public:
    // Takes over the listening descriptor and the socket file; the destructor closes the one and
    // removes the other.
    TAIReceiver(TAIActivationMarker& Marker, int Fd, QByteArray Path)
        : FMarker(Marker), FFd(Fd), FPath(std::move(Path)) {}
    ~TAIReceiver() override {
        for (auto& [fd, c] : FClients)
            ::close(fd);
        if (!QCoreApplication::instance()) {
            // The event loop has gone with its dispatcher: the notifiers cannot
            // unregister any more and are left to the end of the process.
            for (auto& [fd, c] : FClients) {
                (void)c.Notifier.release();
                (void)c.Timer.release();
            }
            (void)FNotifier.release();
        }
        FClients.clear();
        FNotifier.reset();
        ::close(FFd);
        ::unlink(FPath.constData());
    }
    // Called by the marker as it goes away. From then on neither a startup event nor a request
    // reaches it through FMarker.
    void Detach() { FDetached = true; }

protected:
    // The startup event does two jobs: it attaches the listening notifier the first time and then
    // gives the marker its turn. It may come many times, which is why Serve() returns early once
    // the notifier exists.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::Type(AIStartupPostEvent)) return QObject::event(e);
        Serve();
        if (!FDetached) FMarker.StartupPost();
        return true;
    }

private:
    struct TClient {
        std::unique_ptr<QSocketNotifier> Notifier;
        std::unique_ptr<QTimer> Timer;
        QByteArray Data;
    };

    // The notifiers need the event loop's dispatcher, which exists only
    // once the application object does: the first post attaches them.
    void Serve() {
        if (FNotifier) return;
        FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
    }

    void Accept() {
        const int fd = ::accept4(FFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred peer{};
        socklen_t len = sizeof peer;
        // The kernel reports the user behind the connection, and a client of another user is
        // closed without an answer.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
            ::close(fd);
            return;
        }
        TClient& c = FClients[fd];
        c.Notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(c.Notifier.get(), &QSocketNotifier::activated, this, [this, fd] { Read(fd); });
        c.Timer = std::make_unique<QTimer>();
        c.Timer->setSingleShot(true);
        QObject::connect(c.Timer.get(), &QTimer::timeout, this, [this, fd] { Drop(fd); });
        // One second for the whole request. Read() does not restart the timer, so sending byte by
        // byte gains no time.
        c.Timer->start(1000);
    }

    // A request is a 4-byte tag and a 4-byte length, both little-endian, followed by the text. It
    // may arrive in pieces, so the bytes collect in the client's entry and each call judges what
    // is there so far.
    void Read(int fd) {
        auto it = FClients.find(fd);
        if (it == FClients.end()) return;
        char buf[128];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Drop(fd);
        if (n < 0) return;
        QByteArray& d = it->second.Data;
        d.append(buf, n);
        if (d.size() < 8) return;
        const quint32 tag = qFromLittleEndian<quint32>(d.constData());
        const quint32 length = qFromLittleEndian<quint32>(d.constData() + 4);
        // Checked before the length is used in a sum, so a huge value can neither wrap 8 + length
        // round nor make the buffer grow.
        if (length > AIActivationMaxLength) return Answer(fd, false);
        // With a length of 10, for example, reading goes on until 18 bytes are there; a 19th makes
        // the request invalid.
        if (quint32(d.size()) < 8 + length) return;
        if (quint32(d.size()) > 8 + length) return Answer(fd, false);
        const QByteArray text = d.mid(8);
        // The answer is written after the request ran: the sender waits for it.
        it->second.Notifier->setEnabled(false);
        // After Detach() the request is refused without touching the marker.
        const bool accepted = !FDetached && FMarker.AnswerRequest(tag, text);
        Answer(fd, accepted);
    }

    // The reply is a single byte, 1 or 0. MSG_NOSIGNAL keeps a sender that has already gone from
    // ending this process with SIGPIPE; the result is ignored because the client is dropped either
    // way.
    void Answer(int fd, bool Accepted) {
        const char b = Accepted ? 1 : 0;
        (void)!::send(fd, &b, 1, MSG_NOSIGNAL);
        Drop(fd);
    }

    void Drop(int fd) {
        auto it = FClients.find(fd);
        if (it == FClients.end()) return;
        it->second.Notifier->setEnabled(false);
        // The notifier or timer that called may be the one going: later.
        it->second.Notifier.release()->deleteLater();
        it->second.Timer.release()->deleteLater();
        // The entry goes before the descriptor is closed, since the system may give the same
        // number to the next client.
        FClients.erase(it);
        ::close(fd);
    }

    TAIActivationMarker& FMarker;
    int FFd;
    QByteArray FPath;
    bool FDetached = false;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::map<int, TClient> FClients;
};

// Ends in one of three ways: as the owner with a receiver, without one because another copy holds
// the lock, or with an exception after everything opened so far has been released.
TAIActivationMarker::TAIActivationMarker(const QString& PipeName) : FPipeName(PipeName) {
    const QByteArray lockPath = RuntimePath(AIMarkerLockName(PipeName));
    // The file's existence means nothing, only the lock on it counts, so it is left in place when
    // an owner ends. The kernel drops the lock even after a crash, and O_CLOEXEC keeps started
    // programs from inheriting it.
    const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        throw EOSError(errno, QStringLiteral("The activation marker cannot be made: %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(lockFd);
        // FWindow stays empty, so Owner() answers false.
        if (e == EWOULDBLOCK) return; // another copy owns it
        throw EOSError(e, QStringLiteral("The activation marker cannot be locked: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(e))));
    }
    // Ours now; a stale socket of an ended owner goes.
    const QByteArray socketPath = RuntimePath(AIReceiverSocketName(PipeName));
    int fd = -1;
    try {
        const TSocketAddress a(socketPath);
        if (!a.Ok()) throw EOSError(ENAMETOOLONG, QStringLiteral("The receiver's path cannot be reached"));
        ::unlink(socketPath.constData());
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) throw EOSError(errno, QStringLiteral("The receiver cannot be made"));
        // The mask turns 0777 into 0600 from the moment bind creates the socket file. It applies
        // to the whole process and is put back at once, with bind's error saved before another
        // call can change errno.
        const mode_t old = ::umask(0177);
        const int bound = ::bind(fd, a.Address(), a.Size());
        const int bindErr = errno;
        ::umask(old);
        if (bound != 0) throw EOSError(bindErr, QStringLiteral("The receiver cannot be bound"));
        ::chmod(socketPath.constData(), 0600);
        // From here on clients can connect and wait in the queue, although they are served only
        // once the event loop runs.
        if (::listen(fd, 8) != 0) throw EOSError(errno, QStringLiteral("The receiver cannot listen"));
        FWindow = std::make_unique<TAIReceiver>(*this, fd, socketPath);
        // The receiver owns the descriptor now; clearing it keeps the handler below from closing
        // it a second time.
        fd = -1;
        QCoreApplication::postEvent(FWindow.get(), new QEvent(QEvent::Type(AIStartupPostEvent)));
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(socketPath.constData());
        }
        FWindow.reset();
        ::close(lockFd);
        throw;
    }
    FLockFd = lockFd;
}

TAIActivationMarker::~TAIActivationMarker() {
    FOnRequest = nullptr;
    FOnStartup = nullptr;
    // The handlers are already cleared and the receiver is cut off before it is destroyed. The
    // lock is released last: if it went earlier, a new owner could bind its socket and this
    // receiver would then remove that file.
    if (FWindow) FWindow->Detach();
    FWindow.reset();
    if (FLockFd >= 0) ::close(FLockFd);
}

bool TAIActivationMarker::Owner() const {
    return FWindow != nullptr;
}

// Without a handler, or when the handler throws, the sender gets a refusal; no exception gets out
// into the event loop.
bool TAIActivationMarker::AnswerRequest(quint32 Tag, const QByteArray& Data) {
    if (!AIActivationRequestValid(Tag, Data) || !FOnRequest) return false;
    try {
        FOnRequest();
        return true;
    } catch (...) {
        return false;
    }
}

// Calls the startup handler once per event until it returns true, at most 100 times. Posting again
// instead of looping lets other events run in between. Setting the counter to 100 marks the work
// as finished, and an exception counts as finished too.
void TAIActivationMarker::StartupPost() {
    if (!FOnStartup || FStartupPosts >= 100) return;
    ++FStartupPosts;
    bool done = true;
    try {
        done = FOnStartup();
    } catch (...) {
        done = true;
    }
    if (done)
        FStartupPosts = 100;
    else if (FWindow)
        QCoreApplication::postEvent(FWindow.get(), new QEvent(QEvent::Type(AIStartupPostEvent)));
}

// Tries for a shared lock without waiting. Only a refusal because someone holds the exclusive lock
// means there is an owner; a missing file or a lock that is granted means there is none, and
// closing the descriptor gives the probe's lock back.
bool MarkerExists(const QString& PipeName) {
    QByteArray path;
    try {
        path = RuntimePath(AIMarkerLockName(PipeName));
    } catch (...) {
        return false;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

namespace {

// One request on a connected socket; 1 accepted, 0 refused, -1 no answer.
int SendRequest(int fd, quint32 AnswerWaitMs) {
    QByteArray request(8, '\0');
    qToLittleEndian<quint32>(AIActivationTag, request.data());
    qToLittleEndian<quint32>(quint32(AIActivationText.size()), request.data() + 4);
    request += AIActivationText;
    // A request sent only in part counts as no answer, as the receiver could not complete it.
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) return -1;
    QElapsedTimer t;
    t.start();
    for (;;) {
        // Computed anew in each round, so interrupted waits do not add up to more than
        // AnswerWaitMs.
        const qint64 left = qint64(AnswerWaitMs) - t.elapsed();
        if (left <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        char b = 0;
        const ssize_t n = ::recv(fd, &b, 1, 0);
        if (n == 1) return b == 1 ? 1 : 0;
        return -1;
    }
}

} // namespace

// Keeps trying while the lock is held but the socket cannot be reached yet, as when the owner is
// still starting. With a window of 200 ms it tries about every 50 ms, and at least once even with
// a window of 0.
TAIPassResult PassActivation(const QString& PipeName, quint32 WindowWaitMs, quint32 AnswerWaitMs) {
    QElapsedTimer start;
    start.start();
    QByteArray path;
    try {
        path = RuntimePath(AIReceiverSocketName(PipeName));
    } catch (...) {
        return aprNoOwner;
    }
    for (;;) {
        const TSocketAddress a(path);
        if (!a.Ok()) return aprNoOwner;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, a.Address(), a.Size()) == 0) {
            const int answer = SendRequest(fd, AnswerWaitMs);
            ::close(fd);
            // Once connected there is no second try: silence until the time limit is treated like
            // a refusal.
            return answer == 1 ? aprAccepted : aprRefused;
        }
        if (fd >= 0) ::close(fd);
        // Neither a socket nor a lock: the owner has ended, and the caller may take its place.
        if (!MarkerExists(PipeName)) return aprNoOwner;
        if (start.elapsed() >= qint64(WindowWaitMs)) return aprRefused;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Works the path out from the program's folder, the user and the environment. A Vexa.ini beside
// the program selects portable mode.
QString AILocateSettingsFile() {
    TFolderInputs in;
    in.ProgramDir = RunningProgramDir();
    in.PortableMode = QFileInfo::exists(in.ProgramDir + QStringLiteral("Vexa.ini"));
    in.Uid = ::getuid();
    in.Env = [](const char* name) { return qEnvironmentVariable(name); };
    in.FolderExists = [](const QString& path) { return QFileInfo(path).isDir(); };
    return ComputeFolders(in).IniFileName;
}

// Tries three times with 50 ms in between, then falls back to the fixed name. Copies find each
// other only if they arrive at the same name.
QString AIReadBootPipeName(const QString& SettingsFile) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        try {
            return AIReadSettings(SettingsFile).PipeName;
        } catch (...) {
            if (attempt < 3) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return QStringLiteral("vexa-mcp");
}

// Has to be called before AIActivationBoot to have an effect there, as the waits are read at the
// moment an activation is passed on.
void SetAIActivationWaits(TAIActivationWaits W) {
    Waits() = W;
}

// The caller ends the process when Exit is set, with 0 for an activation the owner accepted, 2 for
// one it refused or left unanswered, and 3 for a malformed argument. Otherwise it starts normally,
// and it must keep Marker alive for as long as it wants to be the owner.
TAIActivationBootResult AIActivationBoot(const QString& FirstArgument, int ArgumentCount,
                                         const QString& SettingsFile) {
    TAIActivationBootResult r;
    const TAIWakeArgument kind = ClassifyWakeArgument(FirstArgument, ArgumentCount);
    if (kind == awaMalformed) {
        r.Exit = true;
        r.ExitCode = 3;
        return r;
    }
    const QString pipe = AIReadBootPipeName(SettingsFile);
    // The second round is reached only when the owner vanished between the lock attempt and the
    // passing on.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<TAIActivationMarker> marker;
        try {
            marker = std::make_unique<TAIActivationMarker>(pipe);
        } catch (...) {
            return r; // no marker: this copy can neither be woken nor answer a wake-up
        }
        if (marker->Owner()) {
            r.Marker = std::move(marker);
            r.Activated = kind == awaActivation;
            return r;
        }
        marker.reset();
        // An ordinary start beside an existing owner goes on without a marker and does not disturb
        // the owner.
        if (kind != awaActivation) return r;
        switch (PassActivation(pipe, Waits().WindowMs, Waits().AnswerMs)) {
        case aprAccepted:
            r.Exit = true;
            r.ExitCode = 0;
            return r;
        case aprRefused:
            r.Exit = true;
            r.ExitCode = 2;
            return r;
        case aprNoOwner:
            break; // the owner ended in between: try to become it
        }
    }
    // Both rounds found the lock taken and then no owner: this copy starts without a marker.
    return r;
}
