// The wake-up hand-off: argument and key rules, the receiver's request
// check in this process over its real socket, and whole starts as child
// processes that own the marker, pass a wake-up on, or find a stale one.
#include "ai/host/AIActivationMarker.h"

#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(AIActivationRulesTest, classifiesTheFirstArgument) {
    struct TCase {
        const char* A;
        int N;
        TAIWakeArgument Kind;
    } cases[] = {
        {"vexaai:", 1, awaActivation},
        {"vexaai:/", 1, awaActivation},
        {"VexaAI://", 1, awaActivation},
        {"VEXAAI:///", 1, awaActivation},
        {"vexaai://open", 1, awaMalformed},
        {"vexaai:x", 1, awaMalformed},
        {"vexaai://", 2, awaMalformed},
        {" vexaai://", 1, awaNone},
        {"xvexaai://", 1, awaNone},
        {"vexaai", 1, awaNone},
        {"", 0, awaNone},
        {"/home/u/file.vexa", 1, awaNone},
        {"vexaai:// ", 1, awaMalformed},
        {"vexaai:\\\\", 1, awaMalformed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.A);
        EXPECT_EQ(ClassifyWakeArgument(QString::fromUtf8(c.A), c.N), c.Kind);
    }
}

// Names up to 180 characters are kept whole apart from lower-casing and slash direction. A longer
// one becomes its first 100 characters, a tilde and 64 hex digits of SHA-256, so 181 characters
// give 100 + 1 + 64 = 165. The hash is taken over the lower-cased name; otherwise two spellings of
// one long name would get different keys.
TEST(AIActivationRulesTest, derivesTheMarkerKey) {
    const QString p180 = QString(180, u'A');
    EXPECT_EQ(AIMarkerKey(p180), QString(180, u'a'));
    const QString p181 = QString(181, u'B');
    const QString k = AIMarkerKey(p181);
    EXPECT_EQ(k.size(), 165);
    EXPECT_EQ(k.left(101), QString(100, u'b') + u'~');
    EXPECT_EQ(k.mid(101),
              QString::fromLatin1(
                  QCryptographicHash::hash(QByteArray(181, 'b'), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(AIMarkerKey(QStringLiteral("My\\Pipe")), "my/pipe");
    // Lock and socket names must agree for every spelling with the same key, or a second copy
    // would miss the running one.
    EXPECT_EQ(AIMarkerLockName(QStringLiteral("My\\Pipe")), AIMarkerLockName(QStringLiteral("my/PIPE")));
    EXPECT_EQ(AIReceiverSocketName(QStringLiteral("A")), AIReceiverSocketName(QStringLiteral("a")));
    EXPECT_NE(AIMarkerLockName(QStringLiteral("a")), AIMarkerLockName(QStringLiteral("b")));
    EXPECT_TRUE(AIMarkerLockName(QStringLiteral("a")).startsWith("VexaAI-Marker-"));
    // Even a 500-character name gives 80 characters, which keeps the socket path bounded.
    EXPECT_EQ(AIReceiverSocketName(QString(500, u'x')).size(), 16 + 64);
}

// Gives each test its own runtime folder through VEXA_RUNTIME_DIR, which both the markers in this
// process and the children read from their environment. The variable has to be set before the
// first marker or child is made.
class AIActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedRuntime = qgetenv("VEXA_RUNTIME_DIR");
        qputenv("VEXA_RUNTIME_DIR", FRuntime.Path().toLocal8Bit());
    }
    void TearDown() override {
        // Owners stay in their event loop, and the deaf one sleeps for good, so they are killed
        // here rather than asked to quit.
        for (auto& p : FChildren) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        qputenv("VEXA_RUNTIME_DIR", FSavedRuntime);
    }
    QString SocketPath(const QString& pipe) const {
        return FRuntime.Path() + QStringLiteral("/VexaPlanner/") + AIReceiverSocketName(pipe);
    }
    // Connects to the receiver, sends Bytes, and gives the answer byte (-1
    // when the socket closed or did not answer within a second).
    int RawRequest(const QString& pipe, const QByteArray& bytes) {
        // Speaks to the socket directly so that broken requests can be sent too. A failed connect
        // gives -2, apart from the -1 of a connection that brought no answer.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(SocketPath(pipe));
        // The path has to fit sun_path, 108 bytes on Linux. The test folder takes 14,
        // "/VexaPlanner/" 13 and an 80-character socket name brings it to 107; the zeroed
        // structure supplies the ending null.
        std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -2;
        }
        (void)!::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        int answer = -1;
        // Waits up to three seconds. A peer that closes also ends the wait, but recv then returns
        // 0 and the answer stays -1.
        if (::poll(&p, 1, 3000) == 1) {
            char b;
            if (::recv(fd, &b, 1, 0) == 1) answer = b;
        }
        ::close(fd);
        return answer;
    }
    // A request is an 8-byte header, the tag and then the text length, both little-endian,
    // followed by the text. Passing length makes the header disagree with the text: ten bytes of
    // text with length 30 send 18 bytes in which the header announces 30.
    static QByteArray Request(quint32 tag, const QByteArray& text, int length = -1) {
        QByteArray r(8, '\0');
        qToLittleEndian<quint32>(tag, r.data());
        qToLittleEndian<quint32>(quint32(length < 0 ? text.size() : length), r.data() + 4);
        return r + text;
    }
    // Runs Work on a thread while this one serves the receiver.
    template <typename F> auto Serving(F Work) {
        // The receiver is served by this thread's event loop, so a blocking client called here
        // directly would wait for an answer that cannot come. Work must return a value that can be
        // default-constructed.
        std::atomic<bool> done{false};
        decltype(Work()) result{};
        std::thread t([&] {
            result = Work();
            done = true;
        });
        QElapsedTimer w;
        w.start();
        // The limit ends the serving, not the work: join still waits for the thread, so Work needs
        // time limits of its own. The join also makes reading result afterwards free of a race.
        while (!done && w.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        t.join();
        return result;
    }
    // Without ini the child is pointed at a file the tests do not create, so it falls back to the
    // default pipe name. Children started that way in one test therefore compete for the same
    // marker.
    QProcess& Child(const QStringList& args, const QString& ini = QString(),
                    const QString& waits = QString()) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEXA_TEST_INI"), ini.isEmpty() ? FRuntime.File("none.ini") : ini);
        if (!waits.isEmpty()) env.insert(QStringLiteral("VEXA_TEST_WAITS"), waits);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(VEXA_AI_BOOT_CHILD), args);
        EXPECT_TRUE(p->waitForStarted(5000));
        // The vector holds pointers, so a reference returned earlier stays valid when more
        // children are added.
        FChildren.push_back(std::move(p));
        return *FChildren.back();
    }
    // Waits for a child to print Line.
    static bool Says(QProcess& p, const QByteArray& line) {
        QElapsedTimer t;
        t.start();
        QByteArray seen;
        while (t.elapsed() < 10000) {
            if (p.canReadLine() || p.waitForReadyRead(100)) {
                while (p.canReadLine()) {
                    seen = p.readLine().trimmed();
                    if (seen == line) return true;
                }
            }
            // A child that has exited may still have lines in the buffer; those are read before
            // giving up.
            if (p.state() == QProcess::NotRunning && !p.canReadLine()) return false;
        }
        return false;
    }
    // -100 means still running after waitMs and -101 ended by a crash or signal. Both lie outside
    // the 0 to 255 of a normal exit.
    static int ExitCode(QProcess& p, int waitMs = 20000) {
        if (!p.waitForFinished(waitMs)) return -100;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
    }

    // Short, so that the test's own sockets fit sun_path.
    struct TShortFolder {
        QTemporaryDir Dir{QStringLiteral("/tmp/vx-XXXXXX")};
        QString Path() const { return Dir.path(); }
        QString File(const QString& name) const { return Dir.path() + u'/' + name; }
    } FRuntime;
    QByteArray FSavedRuntime;
    // Declared after FRuntime, so the processes are destroyed before their folder is removed.
    std::vector<std::unique_ptr<QProcess>> FChildren;
};

TEST_F(AIActivationTest, thePipeNameIsReadThreeTimesThenDefaults) {
    QFile f(FRuntime.File("Vexa.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[AI]\nPipeName= Other \n");
    f.close();
    EXPECT_EQ(AIReadBootPipeName(FRuntime.File("Vexa.ini")), "Other");
    EXPECT_EQ(AIReadBootPipeName(FRuntime.File("missing.ini")), "vexa-mcp");
    // A folder in the file's place cannot be read: three tries, 50 ms apart.
    ASSERT_TRUE(QDir().mkpath(FRuntime.File("Folder.ini")));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(AIReadBootPipeName(FRuntime.File("Folder.ini")), "vexa-mcp");
    // Three tries have two pauses between them, 2 × 50 = 100 ms.
    EXPECT_GE(t.elapsed(), 100);
}

TEST_F(AIActivationTest, theFirstMarkerOwnsAndTheSecondFindsIt) {
    EXPECT_FALSE(MarkerExists(QStringLiteral("p")));
    {
        // The block ends the owner's life, so that the checks after it see the lock and the socket
        // file gone. "P" and "p" share one key, which makes the second marker a non-owner rather
        // than an error.
        TAIActivationMarker first(QStringLiteral("P"));
        EXPECT_TRUE(first.Owner());
        EXPECT_TRUE(MarkerExists(QStringLiteral("p")));
        TAIActivationMarker second(QStringLiteral("p"));
        EXPECT_FALSE(second.Owner());
        EXPECT_FALSE(MarkerExists(QStringLiteral("other")));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(SocketPath("p")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(MarkerExists(QStringLiteral("p")));
    EXPECT_FALSE(QFile::exists(SocketPath("p")));
    // A runtime folder too deep for a socket path is reached all the same.
    const QString deep = FRuntime.File(QString(60, u'd'));
    ASSERT_TRUE(QDir().mkpath(deep));
    // The socket now lies below the deep folder, where SocketPath does not look, so the request
    // goes through PassActivation.
    qputenv("VEXA_RUNTIME_DIR", deep.toLocal8Bit());
    TAIActivationMarker m(QStringLiteral("deep"));
    ASSERT_TRUE(m.Owner());
    int runs = 0;
    m.FOnRequest = [&] { ++runs; };
    EXPECT_EQ(Serving([] { return PassActivation(QStringLiteral("deep"), 1000, 3000); }), aprAccepted);
    EXPECT_EQ(runs, 1);
}

TEST_F(AIActivationTest, onlyTheExactRequestRunsTheHandler) {
    TAIActivationMarker m(QStringLiteral("req"));
    ASSERT_TRUE(m.Owner());
    int runs = 0;
    EXPECT_FALSE(m.AnswerRequest(AIActivationTag, AIActivationText)); // no handler yet
    m.FOnRequest = [&] { ++runs; };
    const QByteArray text = AIActivationText;
    // The right text is 30 bytes long. Answer 1 means the handler ran and 0 that the request was
    // refused; a request that stops before its announced end gets no answer, hence -1.
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        int Answer;
    } cases[] = {
        {"exact", Request(AIActivationTag, text), 1},
        {"29 bytes", Request(AIActivationTag, text.left(29)), 0},
        {"31 bytes", Request(AIActivationTag, text + 'x'), 0},
        {"other tag", Request(0x41494145, text), 0},
        {"other text", Request(AIActivationTag, QByteArray("VexaAI answer the activation/2")), 0},
        {"length over 64", Request(AIActivationTag, text, 65), 0},
        {"more than the length", Request(AIActivationTag, text + "xy", 30), 0},
        {"cut short", Request(AIActivationTag, text.left(10), 30), -1},
        {"header cut short", QByteArray("AIA"), -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = runs;
        EXPECT_EQ(Serving([&] { return RawRequest(QStringLiteral("req"), c.Bytes); }), c.Answer);
        EXPECT_EQ(runs - before, c.Answer == 1 ? 1 : 0);
    }
    // An exception in the handler becomes a refusal and does not leave the event loop. The same
    // marker accepts again below once its handler is replaced.
    m.FOnRequest = [] { throw std::runtime_error("no"); };
    EXPECT_EQ(Serving([&] { return RawRequest(QStringLiteral("req"), Request(AIActivationTag, text)); }), 0);
    // PassActivation over the same socket.
    m.FOnRequest = [&] { ++runs; };
    EXPECT_EQ(Serving([] { return PassActivation(QStringLiteral("REQ"), 1000, 3000); }), aprAccepted);
    EXPECT_EQ(Serving([] { return PassActivation(QStringLiteral("nobody"), 1000, 3000); }), aprNoOwner);
}

// The check is repeated from the event loop until it returns true, throws, or the posts reach 100.
// Success on the third call also leaves the counter at 100, so that value means no further posts;
// 150 rounds are enough to reach it with a check that keeps returning false.
TEST_F(AIActivationTest, startUpPostsRepeatUntilTheCheckIsDone) {
    TAIActivationMarker m(QStringLiteral("posts"));
    int calls = 0;
    m.FOnStartup = [&] { return ++calls == 3; };
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(m.FStartupPosts, 100);
    TAIActivationMarker never(QStringLiteral("never"));
    never.FOnStartup = [&] { return false; };
    for (int i = 0; i < 150; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(never.FStartupPosts, 100);
    TAIActivationMarker raising(QStringLiteral("raising"));
    int raised = 0;
    raising.FOnStartup = [&]() -> bool {
        ++raised;
        throw std::runtime_error("x");
    };
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(raised, 1);
}

TEST_F(AIActivationTest, aWakeUpGoesToTheRunningCopy) {
    QProcess& owner = Child({"accept"});
    // The waker may start only once the owner holds the marker; with no owner it would become one
    // itself and not exit.
    ASSERT_TRUE(Says(owner, "owner"));
    QProcess& plain = Child({"accept", "/some/file.vexa"});
    EXPECT_TRUE(Says(plain, "plain"));
    EXPECT_EQ(ExitCode(plain), 10);
    QProcess& waker = Child({"accept", "vexaai://"});
    EXPECT_EQ(ExitCode(waker), 0);
    EXPECT_TRUE(Says(owner, "request"));
    // A malformed wake-up ends with 3 although an owner is running, and nothing is passed on.
    EXPECT_EQ(ExitCode(Child({"accept", "vexaai://x"})), 3);
    EXPECT_EQ(ExitCode(Child({"accept", "vexaai://", "more"})), 3);
}

TEST_F(AIActivationTest, aRefusingOrDeafOwnerGivesTwo) {
    QProcess& raising = Child({"raise"});
    ASSERT_TRUE(Says(raising, "owner"));
    EXPECT_EQ(ExitCode(Child({"accept", "vexaai:"})), 2);
    // Both owners use the default pipe name, so this one has to be gone before the deaf one can
    // own the marker.
    raising.kill();
    raising.waitForFinished(5000);

    QProcess& deaf = Child({"deaf"});
    ASSERT_TRUE(Says(deaf, "owner"));
    QElapsedTimer t;
    t.start();
    // Shortens the waits to a 300 ms window and 400 ms for the answer. The lower bound below shows
    // that the waker waited for the answer before it gave up with 2.
    EXPECT_EQ(ExitCode(Child({"accept", "vexaai://"}, QString(), "300,400")), 2);
    EXPECT_GE(t.elapsed(), 400);
}

TEST_F(AIActivationTest, aKilledOwnersStaleMarkerIsTakenOver) {
    const QString ini = FRuntime.File("Vexa.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[AI]\nPipeName=Custom\\Pipe\n");
    f.close();
    QProcess& owner = Child({"accept"}, ini);
    ASSERT_TRUE(Says(owner, "owner"));
    EXPECT_TRUE(MarkerExists(QStringLiteral("custom/pipe")));
    // A killed process runs no destructors, so its socket file stays. MarkerExists must still say
    // no: a leftover file is no sign of a living owner, and the next waker has to take over
    // instead of passing its request on.
    owner.kill();
    owner.waitForFinished(5000);
    EXPECT_FALSE(MarkerExists(QStringLiteral("custom/pipe")));
    EXPECT_TRUE(QFile::exists(SocketPath("custom/pipe"))); // left behind
    QProcess& waker = Child({"accept", "vexaai://"}, ini);
    EXPECT_TRUE(Says(waker, "owner activated"));
    // It answers in its turn.
    EXPECT_EQ(ExitCode(Child({"accept", "vexaai:"}, ini)), 0);
    EXPECT_TRUE(Says(waker, "request"));
}

TEST_F(AIActivationTest, aPeerOfAnotherUserIsNotHeard) {
    // Only root can switch the forked child to another user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs to act as another user";
    TAIActivationMarker m(QStringLiteral("peer"));
    int runs = 0;
    m.FOnRequest = [&] { ++runs; };
    QCoreApplication::processEvents(); // attaches the receiver
    // Open the way to the socket so that only the peer check stands.
    const QByteArray folder = QFile::encodeName(FRuntime.Path() + QStringLiteral("/VexaPlanner"));
    ::chmod(QFile::encodeName(FRuntime.Path()).constData(), 0755);
    ::chmod(folder.constData(), 0711);
    ::chmod(QFile::encodeName(SocketPath("peer")).constData(), 0666);
    // Path and request are built before the fork, which leaves the child with plain system calls
    // and a memory copy.
    const QByteArray path = QFile::encodeName(SocketPath("peer"));
    const QByteArray request = Request(AIActivationTag, AIActivationText);
    const int answer = Serving([&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The group goes first, since after setuid the process no longer has the right to
            // change it. The child leaves by _exit, so no test code or destructor of the parent
            // runs in it.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(20);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(21);
            (void)!::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            pollfd p{fd, POLLIN, 0};
            char b = 5;
            // An answer byte would become the exit code, 0 or 1. The codes 20, 21 and 22 tell a
            // failed user switch, a failed connect and a missing answer apart, so 22 proves that
            // the connection itself was made.
            if (::poll(&p, 1, 3000) == 1 && ::recv(fd, &b, 1, 0) == 1) ::_exit(b);
            ::_exit(22);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    EXPECT_EQ(answer, 22); // connected, closed unheard
    EXPECT_EQ(runs, 0);
}

} // namespace
