/*
 * Tests how one copy of the program hands a command line, or a request to come to the front, to
 * another over Unix sockets, and how receivers and dialogs answer. The listener is driven with
 * hand-built frames from a raw client, the senders are driven against scripted copies, and some
 * tests join real senders to real listeners. The fixture gives each test its own runtime folder,
 * short time-outs and a captured log. A blocking call to an in-process listener has to go through
 * Served, which keeps this thread's event loop running meanwhile.
 */
#include "core/settings/HandOff.h"

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/RuntimeFolder.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// Uses lstat, so a link counts as itself even when its target is gone. Any failure reads as "not
// there".
bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0;
}

sockaddr_un Address(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = Native(path);
    // Copies at most one byte less than the field holds, so the zeroed structure keeps its
    // terminating NUL. A longer path would be cut, which is why test folders need short paths.
    std::memcpy(address.sun_path, p.constData(), std::min(size_t(p.size()), sizeof(address.sun_path) - 1));
    return address;
}

// A listening socket bound at `path` (the caller closes it).
int BindSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(path);
    // The name must be free, since bind fails on an existing file. Once listen has succeeded,
    // clients can connect before anybody calls accept; the backlog holds them. A failure is
    // recorded but does not stop the test.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 8) != 0)
        ADD_FAILURE() << "cannot bind " << path.toStdString() << ": " << std::strerror(errno);
    return fd;
}

// A socket file that refuses connections: bound, then closed.
void LeaveDeadSocket(const QString& path) {
    ::close(BindSocket(path));
}

// Sets a file's modification time to `secondsAgo` before now.
void SetAge(const QString& path, int secondsAgo) {
    timespec times[2]{};
    // The first entry is the access time, which is left alone; only the second, the modification
    // time, is set. Senders order copies by it.
    times[0].tv_nsec = UTIME_OMIT;
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= secondsAgo;
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(path).constData(), times, 0), 0) << std::strerror(errno);
}

// Frames built by hand, so that both ends are held to the documented layout
// rather than to each other.
template <typename T> void Put(QByteArray& out, T value) {
    // Writes the value low byte first whatever the host's byte order. Callers name the type
    // explicitly, because it alone decides how many bytes the field takes.
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Layout: magic at 0, version at 4, id at 6, receiver length at 14, receiver at 16, then a
// four-byte text length and the text. Lengths count bytes, not characters. With neither receiver
// nor text a frame has 20 bytes. The magic and version can be overridden to build frames that must
// be refused.
QByteArray Frame(quint64 id, const QByteArray& receiver, const QByteArray& text,
                 const QByteArray& magic = "VXHO", quint16 version = 1) {
    QByteArray out = magic;
    Put<quint16>(out, version);
    Put<quint64>(out, id);
    Put<quint16>(out, quint16(receiver.size()));
    out += receiver;
    Put<quint32>(out, quint32(text.size()));
    out += text;
    return out;
}

// Nine bytes: a status, 0 for a result and 1 for no receiver, then the signed result. Answer(0,
// -5) is 00 fb followed by seven ff.
QByteArray Answer(quint8 status, qint64 result) {
    QByteArray out(1, char(status));
    Put<qint64>(out, result);
    return out;
}

// What a scripted copy was sent. Copy tells which one it was; the other fields keep their defaults
// when the connection ended before a whole frame had come.
struct TSeenFrame {
    int Copy = -1;
    quint64 Id = 0;
    QString Receiver;
    QString Text;
};

// True once `in` holds a whole frame of the documented layout.
bool ParseFrame(const QByteArray& in, TSeenFrame& frame) {
    // Each length is read only once its bytes are there: 16 bytes reach the end of the receiver
    // length, 20 plus the name the end of the text length. For "TAuthWaitDlg" and the text "x" the
    // text length sits at 28 and the frame is whole at 33 bytes.
    if (in.size() < 16) return false;
    const qsizetype nameSize = qFromLittleEndian<quint16>(in.constData() + 14);
    if (in.size() < 20 + nameSize) return false;
    const qsizetype textSize = qFromLittleEndian<quint32>(in.constData() + 16 + nameSize);
    if (in.size() < 20 + nameSize + textSize) return false;
    EXPECT_TRUE(in.startsWith("VXHO"));
    EXPECT_EQ(qFromLittleEndian<quint16>(in.constData() + 4), 1);
    frame.Id = qFromLittleEndian<quint64>(in.constData() + 6);
    frame.Receiver = QString::fromUtf8(in.mid(16, nameSize));
    frame.Text = QString::fromUtf8(in.mid(20 + nameSize, textSize));
    return true;
}

// A process that stays until killed; its pid names a stand-in copy's socket,
// since the senders skip sockets of pids that do not run (and our own).
class TLiveProcess {
public:
    TLiveProcess() {
        // Taken before the fork so that the child can compare it with its parent later.
        const pid_t parent = ::getpid();
        FPid = ::fork();
        if (FPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have died before prctl took effect, and then no death signal would
            // ever come. A changed parent pid shows this, and the child leaves instead of staying
            // for good.
            if (::getppid() != parent) ::_exit(0);
            for (;;)
                ::pause();
        }
    }
    // Waiting after the kill reaps the child; without it a zombie would keep the pid in use.
    ~TLiveProcess() {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
    pid_t Pid() const { return FPid; }

private:
    // Owned: the destructor kills this process. A copied object would kill it a second time, so
    // the fixture holds these through unique_ptr.
    pid_t FPid;
};

// Returns the pid of a child that has ended and been waited for, so the pid names no process
// unless the system hands it out again.
pid_t ReapedPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Runs `work` (which blocks on sockets) on a thread while this thread serves
// the in-process listeners.
template <typename F> auto Served(F work) {
    // Holds the value across threads, so `work` must return something; callers with a void
    // function append ", 0".
    std::optional<decltype(work())> result;
    QEventLoop loop;
    // Ends the loop if `work` takes too long. The join below still waits for it to finish.
    QTimer::singleShot(20s, &loop, &QEventLoop::quit);
    std::thread thread([&] {
        // The result is stored before the quit is posted. The quit is queued because a direct
        // quit() before exec() has started would be lost, and the loop would then run until the
        // timer.
        result = work();
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // Must come before the result is read and before `loop` goes out of scope, since the thread
    // writes the one and posts to the other.
    thread.join();
    return *result;
}

struct TRawResult {
    QByteArray Received;
    // True when the listener ended the connection, false when connecting failed or our own wait
    // ran out.
    bool Closed = false;
};

// A client of our own: writes `bytes`, half-closes when asked, then reads
// until the listener closes or `waitMs` pass.
TRawResult RawExchange(const QString& path, const QByteArray& bytes, bool halfClose, int waitMs = 3000) {
    TRawResult result;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return result;
    }
    for (qsizetype done = 0; done < bytes.size();) {
        // The listener may hang up on a bad frame while we are still writing; MSG_NOSIGNAL turns
        // the SIGPIPE that would end the test program into an error return. The loop then stops,
        // and the reading below finds out how the connection ended.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) break;
        done += n;
    }
    // Tells the listener that no more bytes will come, so a cut-off frame is seen at once as
    // truncated and not as a slow client.
    if (halfClose) ::shutdown(fd, SHUT_WR);
    const auto deadline = TClock::now() + std::chrono::milliseconds(waitMs);
    while (TClock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        // The cast drops fractions, so with 0.4 ms left the poll would get 0 and spin until the
        // deadline; one more millisecond avoids that.
        if (::poll(&p, 1, int(left.count()) + 1) <= 0) continue;
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            result.Received.append(buffer, n);
        } else if (n == 0 || errno == ECONNRESET) {
            // A reset counts as closed too: on Linux, closing a Unix socket with unread bytes in
            // it gives the peer ECONNRESET instead of a plain end.
            result.Closed = true;
            break;
        }
    }
    ::close(fd);
    return result;
}

// A stand-in copy on a thread of its own: reads each frame, records it and
// answers as `behaviour` says (nothing: stays silent with the line open).
using TBehaviour = std::function<std::optional<THandOffAnswer>(const TSeenFrame&)>;

class TScriptedCopy {
public:
    // The socket is bound and listening when the constructor returns, so a sender may connect
    // straight away. `seen` and `lock` are kept by reference and must outlive this object.
    TScriptedCopy(int copy, const QString& path, TBehaviour behaviour, std::vector<TSeenFrame>& seen,
                  std::mutex& lock)
        : FCopy(copy), FPath(path), FBehaviour(std::move(behaviour)), FSeen(seen), FLock(lock),
          FListen(BindSocket(path)), FThread([this] { Serve(); }) {}
    // The thread is joined before any descriptor is closed, as it still uses them. After that
    // nobody writes to `seen` on this copy's behalf, and unlinking the path frees the name for the
    // next case.
    ~TScriptedCopy() {
        FStop = true;
        FThread.join();
        for (int fd : FHeld)
            ::close(fd);
        ::close(FListen);
        ::unlink(Native(FPath).constData());
    }

private:
    // Handles one connection at a time: one frame, one answer, close. The 20 ms poll lets it
    // notice FStop soon when nobody connects.
    void Serve() {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            QByteArray in;
            TSeenFrame frame;
            frame.Copy = FCopy;
            while (!ParseFrame(in, frame)) {
                pollfd q{fd, POLLIN, 0};
                char buffer[65536];
                // A two-second silence is treated like the end of the stream: both give 0 and stop
                // the reading.
                const ssize_t n = ::poll(&q, 1, 2000) > 0 ? ::recv(fd, buffer, sizeof(buffer), 0) : 0;
                if (n <= 0) break;
                in.append(buffer, n);
            }
            {
                // A connection is recorded even if its frame never became whole, so an empty list
                // means that nobody connected. Recording comes before the answer, so a sender that
                // has its answer is already listed.
                std::lock_guard guard(FLock);
                FSeen.push_back(frame);
            }
            const std::optional<THandOffAnswer> answer = FBehaviour(frame);
            if (!answer) {
                // Kept open until destruction. Closing it would show the sender an end of stream,
                // and its time-out would not be tested.
                FHeld.push_back(fd);
                continue;
            }
            const QByteArray bytes =
                Answer(answer->Kind == THandOffAnswer::akNoReceiver ? 1 : 0, answer->Result);
            ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    int FCopy;
    QString FPath;
    TBehaviour FBehaviour;
    std::vector<TSeenFrame>& FSeen;
    std::mutex& FLock;
    std::vector<int> FHeld;
    std::atomic<bool> FStop{false};
    int FListen;
    // Declared last because the thread starts in the constructor and uses the members above, which
    // must be complete by then.
    std::thread FThread;
};

// "0", "1", ...: that result; "no receiver"; "silent".
TBehaviour Answers(const QString& how) {
    // The return type is spelled out because the branches return different types, and a lambda
    // cannot deduce one from them.
    return [how](const TSeenFrame&) -> std::optional<THandOffAnswer> {
        if (how == u"silent") return std::nullopt;
        if (how == u"no receiver") return THandOffAnswer{THandOffAnswer::akNoReceiver, 0};
        return THandOffAnswer{THandOffAnswer::akResult, how.toLongLong()};
    };
}

// An in-process listener in a folder of its own, shown to the senders under a
// live pid's name through a hard link (the socket is found by its inode).
struct TListenerCopy {
    // Declared before the listener and so destroyed after it, which lets the listener remove its
    // socket while the folder still exists.
    vexatest::TempFolder Folder;
    THandOffListener Listener;
    QString Path;
};

class HandOffTest : public ::testing::Test {
protected:
    // Three children serve the whole suite, so copy numbers in the tests run from 0 to 2.
    static void SetUpTestSuite() {
        for (int i = 0; i < 3; ++i)
            LiveProcesses.push_back(std::make_unique<TLiveProcess>());
    }
    static void TearDownTestSuite() { LiveProcesses.clear(); }

    void SetUp() override {
        // Must be set before RuntimeFolder() is called, so that the answer lies in this test's own
        // folder.
        qputenv("VEXA_RUNTIME_DIR", Native(FBase.Path()));
        FRuntime = RuntimeFolder();
        // Short enough that a silent copy costs a test about a third of a second.
        SetHandOffTimeouts({300, 300});
        // The lock allows for messages that come from a thread other than the one reading the log.
        SetDiagnosticSink([this](const QString& component, const QString& text) {
            std::lock_guard guard(FLogLock);
            FLog << component + QStringLiteral(": ") + text;
        });
    }

    void TearDown() override {
        // Receivers capture locals of the test body, which are gone by now, and the sink captures
        // this fixture; neither may stay installed for the next test.
        ResetReceivers();
        SetDiagnosticSink({});
        SetHandOffTimeouts({});
        qunsetenv("VEXA_RUNTIME_DIR");
    }

    static void ResetReceivers() {
        SetMainHandOffReceiver({});
        SetBringToFrontHandler({});
        // Only the listed class names are cleared. A test that registers a receiver under another
        // name has to remove it itself.
        for (const QString& name : WaitingWizardClassNames)
            UnregisterHandOffReceiver(name);
    }

    // Where the senders look for copy `i`.
    QString CopyPath(int i) const {
        return FRuntime + QStringLiteral("handoff-") + QString::number(LiveProcesses.at(size_t(i))->Pid());
    }

    std::unique_ptr<TListenerCopy> ListenerCopy(int i) {
        auto copy = std::make_unique<TListenerCopy>();
        // A listener names its socket after our own pid, which senders skip, and two of them in
        // one folder would want the same name. Hence a folder for each and a link under a live
        // child's pid. Hard links work only within one file system, so both temporary folders must
        // be on the same one.
        copy->Listener.Start(copy->Folder.Path());
        copy->Path = CopyPath(i);
        EXPECT_EQ(::link(Native(copy->Listener.SocketPath()).constData(), Native(copy->Path).constData()), 0)
            << std::strerror(errno);
        return copy;
    }

    // Empties the log as it returns it, so each call covers only what came since the last one.
    QStringList TakeLog() {
        std::lock_guard guard(FLogLock);
        return std::exchange(FLog, {});
    }

    static std::vector<std::unique_ptr<TLiveProcess>> LiveProcesses;
    vexatest::TempFolder FBase;
    QString FRuntime;
    std::mutex FLogLock;
    QStringList FLog;
};

std::vector<std::unique_ptr<TLiveProcess>> HandOffTest::LiveProcesses;

// ---- command lines ----

TEST(HandOffTextTest, QuotesArgumentsAndUnwrapsALeadingQuotedOne) {
    const struct {
        QStringList Arguments;
        QString Text;
    } cases[] = {
        {{}, ""},
        {{"/jumplist", "newnote"}, "/jumplist newnote"},
        {{"/JumpList", "newtask"}, "/JumpList newtask"},
        {{"/home/a b/mail x.eml"}, "/home/a b/mail x.eml"},
        {{"say \"hi\""}, "say \"hi\""},
        {{"\"lone"}, "\"lone"},
        // what follows a closed leading quote is dropped
        {{"/home/a b/x.eml", "extra"}, "/home/a b/x.eml"},
        // not leading: stays quoted, inner quotes doubled
        {{"vexa://item", "a\"b c"}, "vexa://item \"a\"\"b c\""},
        {{"\n/autorun\r"}, "/autorun"},
        {{"", "x"}, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u'|').toStdString());
        EXPECT_EQ(HandOffText(c.Arguments), c.Text);
    }
}

TEST(HandOffTextTest, StripQtOptionsRemovesQtsOptionsWithTheirValues) {
    // A value may be the next argument or follow an equals sign, and one or two dashes are
    // accepted. A final "-style" with no value goes by itself. Names must match whole, so
    // "-platformx" and the "y" after it stay.
    const struct {
        QStringList Arguments;
        QStringList Kept;
    } cases[] = {
        {{"-platform", "offscreen", "/jumplist", "newnote"}, {"/jumplist", "newnote"}},
        {{"a.ics", "--platform", "xcb"}, {"a.ics"}},
        {{"-platform=xcb", "-display", ":1", "--style=fusion", "-session", "s1", "x"}, {"x"}},
        {{"x", "-style"}, {"x"}},
        {{"-platformx", "y", "-", "--", "/mailto:a@b.c"}, {"-platformx", "y", "-", "--", "/mailto:a@b.c"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u'|').toStdString());
        EXPECT_EQ(StripQtOptions(c.Arguments), c.Kept);
    }
}

// Another uid needs root to test; the check accepts our own and fails closed.
TEST(HandOffPeerTest, AcceptsOnlyASocketPeerOfThisUser) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Both ends of the pair belong to this process, so the peer's uid is ours. A pipe has no
    // socket peer and -1 is no descriptor; where no peer can be read, the answer must be no.
    EXPECT_TRUE(HandOffPeerIsThisUser(pair[0]));
    EXPECT_FALSE(HandOffPeerIsThisUser(pipeEnds[0]));
    EXPECT_FALSE(HandOffPeerIsThisUser(-1));
    for (int fd : {pair[0], pair[1], pipeEnds[0], pipeEnds[1]})
        ::close(fd);
}

// ---- listener ----

TEST_F(HandOffTest, ListensPrivatelyInTheRuntimeFolderAndRemovesItsSocket) {
    QString path;
    {
        THandOffListener listener;
        listener.Start();
        path = listener.SocketPath();
        // Start() without a folder uses the runtime folder, and the name ends in our pid, by which
        // senders recognise a copy.
        EXPECT_EQ(path, FRuntime + QStringLiteral("handoff-") + QString::number(::getpid()));
        struct stat st {};
        ASSERT_EQ(::lstat(Native(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(RunningCopySockets(), QStringList()) << "its own socket is no other copy";
    }
    EXPECT_FALSE(Exists(path));
}

TEST_F(HandOffTest, ListenerAnswersFramesAsDocumented) {
    THandOffListener listener;
    listener.Start(FRuntime);
    quint64 seenId = 0;
    QString seenText;
    int fronts = 0;
    auto setMain = [&](qint64 result) {
        // The result is captured by value because this lambda stays installed after setMain has
        // returned; the variables it fills belong to the test body.
        SetMainHandOffReceiver([&seenId, &seenText, result](quint64 id, const QString& text) {
            seenId = id;
            seenText = text;
            return result;
        });
    };
    const QString unicode = QStringLiteral("/mailto:größe@example.org ✓");
    // A missing main receiver and one that throws both answer status 0 with result 0, while an
    // unknown named receiver answers status 1. Only the throwing ones leave a log entry. In the
    // last row the receiver returns the text's size, so the answer proves that the whole text
    // arrived.
    const struct {
        const char* Name;
        quint64 Id;
        QByteArray Receiver;
        QString Text;
        std::function<void()> Setup;
        QByteArray Answer;
        bool Logs;
    } cases[] = {
        {"main receiver takes it", HandOffCommandLineID, "", unicode, [&] { setMain(1); }, Answer(0, 1),
         false},
        {"signed result", HandOffCommandLineID, "", "x", [&] { setMain(-5); }, Answer(0, -5), false},
        {"no main receiver yet", HandOffCommandLineID, "", "x", [] {}, Answer(0, 0), false},
        {"throwing receiver", HandOffCommandLineID, "", "x",
         [] {
             SetMainHandOffReceiver(
                 [](quint64, const QString&) -> qint64 { throw std::runtime_error("boom"); });
         },
         Answer(0, 0), true},
        {"throwing program error", HandOffCommandLineID, "", "x",
         [] {
             SetMainHandOffReceiver(
                 [](quint64, const QString&) -> qint64 { throw EVexaError("no database"); });
         },
         Answer(0, 0), true},
        {"no such receiver", HandOffCommandLineID, "TAuthWaitDlg", "x", [] {}, Answer(1, 0), false},
        {"named receiver", HandOffCommandLineID, "TAuthWaitDlg", "x",
         [] { RegisterHandOffReceiver("TAuthWaitDlg", [](quint64, const QString&) { return qint64(42); }); },
         Answer(0, 42), false},
        {"bring to front", HandOffBringToFrontID, "", "", [&] { SetBringToFrontHandler([&] { ++fronts; }); },
         Answer(0, 1), false},
        {"text of exactly the limit", HandOffCommandLineID, "", QString(HandOffMaxText, u'a'),
         [] { SetMainHandOffReceiver([](quint64, const QString& text) { return qint64(text.size()); }); },
         Answer(0, HandOffMaxText), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears what the previous row installed; otherwise "no main receiver yet" would meet the
        // receiver of "signed result".
        ResetReceivers();
        seenId = 0;
        seenText.clear();
        fronts = 0;
        c.Setup();
        const QByteArray frame = Frame(c.Id, c.Receiver, c.Text.toUtf8());
        // The client does not half-close, so the listener has to see from the lengths alone that
        // the frame is complete.
        const TRawResult result = Served([&] { return RawExchange(listener.SocketPath(), frame, false); });
        EXPECT_EQ(result.Received.toHex(), c.Answer.toHex());
        EXPECT_TRUE(result.Closed);
        EXPECT_EQ(!TakeLog().isEmpty(), c.Logs);
        EXPECT_EQ(fronts, c.Id == HandOffBringToFrontID ? 1 : 0);
    }
    // the main receiver gets the frame's own identifier and text
    setMain(1);
    Served([&] { return RawExchange(listener.SocketPath(), Frame(7, "", unicode.toUtf8()), false); });
    EXPECT_EQ(seenId, 7u);
    EXPECT_EQ(seenText, unicode);
}

TEST_F(HandOffTest, ListenerClosesBadFramesWithoutAnswerOrReceiver) {
    THandOffListener listener;
    listener.Start(FRuntime);
    int calls = 0;
    SetMainHandOffReceiver([&](quint64, const QString&) { return ++calls, qint64(1); });
    const QByteArray good = Frame(HandOffCommandLineID, "", "/jumplist newnote");
    // An empty frame ends in its four-byte text length. That is cut off and replaced by one over
    // the limit, with no text behind it, so the listener must refuse on the announced length
    // without waiting for the bytes.
    QByteArray oversize = Frame(HandOffCommandLineID, "", "");
    oversize.chop(4);
    Put<quint32>(oversize, quint32(HandOffMaxText + 1));
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool HalfClose;
        int ReadTimeoutMs;
    } cases[] = {
        // with a read time-out longer than the client waits, only the frame's
        // own fault can close these
        {"bad magic", Frame(HandOffCommandLineID, "", "x", "VXHX"), false, 10000},
        {"wrong version", Frame(HandOffCommandLineID, "", "x", "VXHO", 2), false, 10000},
        {"text length over the limit", oversize, false, 10000},
        {"truncated", good.chopped(3), true, 10000},
        {"slow client", good.left(10), false, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        listener.SetReadTimeout(c.ReadTimeoutMs);
        const TRawResult result =
            Served([&] { return RawExchange(listener.SocketPath(), c.Bytes, c.HalfClose); });
        EXPECT_TRUE(result.Closed);
        EXPECT_TRUE(result.Received.isEmpty());
        EXPECT_EQ(calls, 0);
        const QStringList log = TakeLog();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("HandOff: "))) << log[0].toStdString();
    }
}

TEST_F(HandOffTest, LogsRequestsOnItsCategoryWithoutTheirText) {
    // Static because the message handler is a plain function pointer, and a lambda converted to
    // one cannot capture anything.
    static std::mutex lock;
    static QStringList messages;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (qstrcmp(context.category, "vexa.handoff") != 0) return;
            std::lock_guard guard(lock);
            messages << message;
        });
    THandOffListener listener;
    listener.Start(FRuntime);
    const QString secret = QStringLiteral("vexa-auth:/auth?code=SECRET42&x=1");
    auto exchange = [&] {
        return Served([&] {
            SendHandOff(listener.SocketPath(), HandOffCommandLineID, QString(), secret);
            return SendHandOff(listener.SocketPath(), HandOffBringToFrontID, QString(), QString()).Kind;
        });
    };
    // The variable could switch the category on from outside, so the silent default is checked
    // only when it is not set.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        exchange();
        EXPECT_EQ(messages, QStringList()) << "off unless asked for";
    }
    QLoggingCategory::setFilterRules(QStringLiteral("vexa.handoff.info=true"));
    EXPECT_EQ(exchange(), THandOffAnswer::akResult);
    QLoggingCategory::setFilterRules(QString());
    // Put back before the comparison, so that the count covers just the one exchange with the
    // category enabled.
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, QStringList({QStringLiteral("command hand-off: %1 characters").arg(secret.size()),
                                     QStringLiteral("bring to front")}));
}

// ---- finding copies ----

TEST_F(HandOffTest, RunningCopiesAreListedMostRecentlyActivatedFirst) {
    const auto older = ListenerCopy(0);
    const auto newer = ListenerCopy(1);
    // The links share their inode with the listeners' own sockets, so the age set here holds for
    // both names. Ten seconds ago is the more recent, and `newer` comes first.
    SetAge(older->Path, 20);
    SetAge(newer->Path, 10);

    THandOffListener own;
    own.Start();
    // Four entries that must not be listed: our own socket, one of an ended process, a plain file
    // under a live pid's name, and a name whose ending is no pid. Of the two checked below, the
    // ended process's socket is deleted and the plain file stays.
    const QString stale = FRuntime + QStringLiteral("handoff-") + QString::number(ReapedPid());
    LeaveDeadSocket(stale);
    const QString notASocket = CopyPath(2);
    QFile file(notASocket);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    LeaveDeadSocket(FRuntime + QStringLiteral("handoff-x1"));

    EXPECT_EQ(RunningCopySockets(), QStringList({newer->Path, older->Path}));
    EXPECT_FALSE(Exists(stale)) << "the socket of a copy that no longer runs goes";
    EXPECT_TRUE(Exists(notASocket));

    // The listener touches its socket under its own name, and the shared inode makes the new time
    // visible through the link, which reverses the order.
    older->Listener.MarkActivated();
    EXPECT_EQ(RunningCopySockets(), QStringList({older->Path, newer->Path}));
}

TEST_F(HandOffTest, SendersSeeNoCopyWithoutARuntimeFolder) {
    vexatest::TempFolder other;
    // A plain file stands where the runtime folder should be, so no folder can be made there. Each
    // of the three senders must return normally and leave one log entry.
    QFile blocker(other.File("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("VEXA_RUNTIME_DIR", Native(blocker.fileName()));
    EXPECT_FALSE(ForwardToRunningCopy("/jumplist newnote"));
    HandOffToWaitingWizard("vexa-auth:/auth?code=1");
    BringRunningCopyToFront();
    EXPECT_EQ(TakeLog().size(), 3);
}

// ---- senders ----

TEST_F(HandOffTest, SendHandOffFailsWithoutThrowing) {
    // Declared before the scripted copies, so that both outlive the threads that write to them.
    std::mutex lock;
    std::vector<TSeenFrame> seen;
    const TScriptedCopy silent(0, CopyPath(0), Answers("silent"), seen, lock);
    const TScriptedCopy taker(1, CopyPath(1), Answers("1"), seen, lock);
    LeaveDeadSocket(CopyPath(2));
    // The limit counts UTF-8 bytes: HandOffMaxText / 2 + 1 letters of two bytes each exceed it
    // although there are fewer characters. Reaches tells whether a scripted copy got the frame;
    // text that is too long must be refused before any connection is made.
    const struct {
        const char* Name;
        QString Path;
        QString Text;
        THandOffAnswer::TKind Kind;
        bool Reaches;
    } cases[] = {
        {"no socket", FRuntime + QStringLiteral("handoff-1"), "x", THandOffAnswer::akFailed, false},
        {"refused", CopyPath(2), "x", THandOffAnswer::akFailed, false},
        {"silent copy", CopyPath(0), "x", THandOffAnswer::akFailed, true},
        {"text over the limit", CopyPath(1), QString(HandOffMaxText + 1, u'a'), THandOffAnswer::akFailed,
         false},
        {"text of two-byte characters over the limit", CopyPath(1), QString(HandOffMaxText / 2 + 1, u'ä'),
         THandOffAnswer::akFailed, false},
        {"text of exactly the limit", CopyPath(1), QString(HandOffMaxText, u'a'), THandOffAnswer::akResult,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            std::lock_guard guard(lock);
            seen.clear();
        }
        const auto start = TClock::now();
        const THandOffAnswer answer = SendHandOff(c.Path, HandOffCommandLineID, QString(), c.Text);
        const auto took = TClock::now() - start;
        EXPECT_EQ(answer.Kind, c.Kind);
        EXPECT_LT(took, 2s);
        std::lock_guard guard(lock);
        ASSERT_EQ(seen.size(), c.Reaches ? 1u : 0u);
        if (c.Reaches) {
            EXPECT_TRUE(seen[0].Text == c.Text);
        }
    }
    // the silent copy is given up after the answer time-out, not before
    const auto start = TClock::now();
    SendHandOff(CopyPath(0), HandOffCommandLineID, QString(), "x");
    // Ten milliseconds under the 300 set in SetUp, as slack for rounding in timers.
    EXPECT_GE(TClock::now() - start, 290ms);
}

TEST_F(HandOffTest, ForwardAsksCopiesNewestFirstUntilOneAnswersOne) {
    // Asked lists the copies that received the frame, in order. Only a result of exactly 1 ends
    // the search, so "2" does not count as taken. A silent copy is asked and passed by after its
    // time-out; a refusing one has no scripted copy behind it and so does not appear.
    const struct {
        const char* Name;
        QStringList Copies; // newest first
        bool Taken;
        std::vector<int> Asked;
    } cases[] = {
        {"first answers 0, second 1", {"0", "1"}, true, {0, 1}},
        {"first takes it", {"1", "0"}, true, {0}},
        {"none answers exactly 1", {"no receiver", "2"}, false, {0, 1}},
        {"a silent copy is passed by", {"silent", "1"}, true, {0, 1}},
        {"a live copy's refusing socket is skipped", {"refused", "1"}, true, {1}},
        {"no copy", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::mutex lock;
        std::vector<TSeenFrame> seen;
        std::vector<std::unique_ptr<TScriptedCopy>> copies;
        for (int i = 0; i < c.Copies.size(); ++i) {
            if (c.Copies[i] == u"refused")
                LeaveDeadSocket(CopyPath(i));
            else
                copies.push_back(
                    std::make_unique<TScriptedCopy>(i, CopyPath(i), Answers(c.Copies[i]), seen, lock));
            // Done once the socket exists: copy 0 becomes 10 seconds old and copy 1 20, so index
            // order is newest first.
            SetAge(CopyPath(i), 10 * (i + 1));
        }
        EXPECT_EQ(ForwardToRunningCopy("/jumplist newnote"), c.Taken);
        // Joins the threads, after which `seen` can be read without the lock.
        copies.clear();
        std::vector<int> asked;
        for (const TSeenFrame& frame : seen) {
            asked.push_back(frame.Copy);
            EXPECT_EQ(frame.Id, HandOffCommandLineID);
            EXPECT_EQ(frame.Receiver, QString());
            EXPECT_EQ(frame.Text, QStringLiteral("/jumplist newnote"));
        }
        EXPECT_EQ(asked, c.Asked);
        // Scripted copies have removed their own sockets by now; this also removes a dead one, so
        // that the next row can bind the name.
        for (int i = 0; i < c.Copies.size(); ++i)
            ::unlink(Native(CopyPath(i)).constData());
    }
}

TEST_F(HandOffTest, ForwardGoesOnFromACopyAnsweringZeroToOneAnsweringOne) {
    const auto first = ListenerCopy(0);
    const auto second = ListenerCopy(1);
    // Only the second copy is aged; the first keeps its creation time and is asked first.
    SetAge(second->Path, 10);
    QStringList texts;
    // Both listeners live in this process and share this one receiver. The count is taken after
    // the append, so the first request answers 0 and the second 1.
    SetMainHandOffReceiver([&](quint64, const QString& text) {
        texts << text;
        return qint64(texts.size() == 1 ? 0 : 1);
    });
    EXPECT_TRUE(Served([] { return ForwardToRunningCopy("/JumpList newtask"); }));
    EXPECT_EQ(texts, QStringList({"/JumpList newtask", "/JumpList newtask"}));
}

TEST_F(HandOffTest, WaitingWizardIsTheFirstRegisteredClassInOrder) {
    const auto copy = ListenerCopy(0);
    QStringList reached;
    // Registered in the opposite order to the expected one: TSyncWizardDialog must win by its
    // place in the class list, not by when it was registered. Its result of 0 still ends the
    // search.
    for (const QString name : {"TGoogleCodeDialog", "TSyncWizardDialog"})
        RegisterHandOffReceiver(name, [&reached, name](quint64 id, const QString& text) {
            EXPECT_EQ(id, HandOffCommandLineID);
            reached << name + u' ' + text;
            return qint64(0);
        });
    Served([] { return HandOffToWaitingWizard("vexa-auth:/auth?code=abc"), 0; });
    EXPECT_EQ(reached, QStringList({"TSyncWizardDialog vexa-auth:/auth?code=abc"}));
}

TEST_F(HandOffTest, WaitingWizardAsksEveryCopyForOneClassBeforeTheNext) {
    std::mutex lock;
    std::vector<TSeenFrame> seen;
    const auto answer = [](int copy) {
        return [copy](const TSeenFrame& frame) {
            // any result ends the search, whatever its value
            if (copy == 1 && frame.Receiver == u"TSyncWizardDialog")
                return THandOffAnswer{THandOffAnswer::akResult, 0};
            return THandOffAnswer{THandOffAnswer::akNoReceiver, 0};
        };
    };
    {
        const TScriptedCopy newer(0, CopyPath(0), answer(0), seen, lock);
        const TScriptedCopy older(1, CopyPath(1), answer(1), seen, lock);
        // Makes copy 0 the newer one, so it is asked first for each class.
        SetAge(CopyPath(1), 10);
        HandOffToWaitingWizard("code");
    }
    QStringList asked;
    for (const TSeenFrame& frame : seen)
        asked << QString::number(frame.Copy) + u' ' + frame.Receiver;
    // The order is by class first and by copy second. Copy 1 answers for TSyncWizardDialog with a
    // result, even though it is 0, and no further class is asked for.
    EXPECT_EQ(asked, QStringList({"0 TAuthWaitDlg", "1 TAuthWaitDlg", "0 TAccountWizardDialog",
                                  "1 TAccountWizardDialog", "0 TSyncWizardDialog", "1 TSyncWizardDialog"}));
}

TEST_F(HandOffTest, BringToFrontReachesEveryCopy) {
    const auto first = ListenerCopy(0);
    const auto second = ListenerCopy(1);
    int fronts = 0;
    SetBringToFrontHandler([&] { ++fronts; });
    Served([] { return BringRunningCopyToFront(), 0; });
    EXPECT_EQ(fronts, 2);
}

// ---- receivers of dialogs ----

TEST_F(HandOffTest, DialogReceivesWhileShownAndComesToTheFrontFirst) {
    THandOffListener listener;
    listener.Start(FRuntime);
    const QString name = QStringLiteral("TGoogleCodeDialog");
    auto ask = [&] {
        return Served(
            [&] { return SendHandOff(listener.SocketPath(), HandOffCommandLineID, name, "code=1"); });
    };
    // A plain QObject stands in for the dialog. The receiver follows the Show and Hide events
    // alone, so no window is needed.
    auto show = [](QObject* dialog, QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(dialog, &event);
    };
    QStringList steps;
    auto allow = [&](QObject* dialog, qint64 result) {
        AllowCopyDataMessages(
            dialog, name,
            [&steps, result](quint64, const QString& text) {
                steps << QStringLiteral("receive ") + text;
                return result;
            },
            [&steps] { steps << QStringLiteral("front"); });
    };
    auto dialog = std::make_unique<QObject>();
    allow(dialog.get(), 5);
    EXPECT_EQ(ask().Kind, THandOffAnswer::akNoReceiver) << "not shown yet";

    show(dialog.get(), QEvent::Show);
    const THandOffAnswer shown = ask();
    EXPECT_EQ(shown.Kind, THandOffAnswer::akResult);
    EXPECT_EQ(shown.Result, 5);
    // The dialog must be brought forward before its receiver runs, not after.
    EXPECT_EQ(steps, QStringList({"front", "receive code=1"}));

    show(dialog.get(), QEvent::Hide);
    EXPECT_EQ(ask().Kind, THandOffAnswer::akNoReceiver) << "hidden";

    // a later dialog of the same class wins, and an earlier one's Hide leaves it
    QObject later;
    allow(&later, 6);
    // Both are shown under one name and `later` takes it over. Hiding or destroying the earlier
    // dialog must then remove only its own registration, so the result stays 6.
    show(dialog.get(), QEvent::Show);
    show(&later, QEvent::Show);
    show(dialog.get(), QEvent::Hide);
    EXPECT_EQ(ask().Result, 6);

    dialog.reset();
    EXPECT_EQ(ask().Result, 6);
    {
        // Destroyed while still shown, without a Hide. Its registration must go with it, or the
        // next request would call into a dead dialog. The name does not fall back to `later`,
        // though that was never hidden: the answer is then no receiver.
        QObject gone;
        allow(&gone, 7);
        show(&gone, QEvent::Show);
        EXPECT_EQ(ask().Result, 7);
    }
    EXPECT_EQ(ask().Kind, THandOffAnswer::akNoReceiver) << "destroyed";
}

} // namespace
