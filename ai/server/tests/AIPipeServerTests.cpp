// The AI pipe's socket server and listener thread, on real Unix sockets in
// a runtime folder of the test's own.
#include "ai/server/AIPipeServer.h"
#include "ai/server/tests/AIPipeTestSupport.h"
#include "core/settings/RuntimeFolder.h"

#include <QDir>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <stdexcept>
#include <thread>

using namespace aipipetest;

namespace {

// The condition is tested before the clock, so one that already holds succeeds even with a
// time-out of 0. It serves states that the handler does not record as events, such as a flag set
// inside a hook.
bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs = 5000) {
    QElapsedTimer T;
    T.start();
    while (!Condition()) {
        if (T.elapsed() > TimeoutMs) return false;
        QThread::msleep(5);
    }
    return true;
}

// Member order matters. Runtime comes first because the server derives its path from the runtime
// folder, and Server comes last so that it is destroyed before the log and handler it calls.
struct TPipeFixture {
    TRuntimeFolderScope Runtime;
    std::shared_ptr<TRecordingHandler> Handler = std::make_shared<TRecordingHandler>();
    TLogLines Log;
    std::unique_ptr<TAIPipeServer> Server;

    explicit TPipeFixture(const QString& Name = AIDefaultPipeName) {
        Server = std::make_unique<TAIPipeServer>(Name, Handler);
        // The log and any other setting are put in place before Start, since the listener thread
        // may use them from then on.
        Server->SetOnLog(Log.Proc());
        Server->Start();
    }
    // Also runs after tests that stopped the server themselves, so a repeated Stop has to return
    // true.
    ~TPipeFixture() { EXPECT_TRUE(Server->Stop(10000)); }
};

} // namespace

// Names are checked in the constructor, so no case needs Start.
TEST(AIPipeServer, refusesUnusableNamesWithCode123) {
    TRuntimeFolderScope Runtime;
    const auto Handler = std::make_shared<TRecordingHandler>();
    // A Unix socket address on Linux holds 108 bytes including the closing zero, which leaves 107
    // for folder and name. With a folder of 30 bytes Room is 77: a name of 77 letters fits and one
    // of 78 is refused. The folder is measured in encoded bytes; the test names are plain ASCII,
    // so letters and bytes agree.
    const qsizetype Room = qsizetype(107) - QFile::encodeName(RuntimeFolder()).size();
    ASSERT_GT(Room, 10);
    // The explicit length 3 keeps the zero character inside its name. Without it the string would
    // end after the first letter and be a valid name.
    const struct {
        QString Name;
        bool Valid;
    } Cases[] = {
        {"", false},
        {"a\\b", false},
        {"a/b", false},
        {QString::fromUtf16(u"a\0b", 3), false},
        {QString(248, u'n'), false},
        {QString(Room, u'n'), true},
        {QString(Room + 1, u'n'), false},
        {"vexa-mcp", true},
    };
    for (const auto& C : Cases) {
        try {
            TAIPipeServer Server(C.Name, Handler);
            EXPECT_TRUE(C.Valid) << C.Name.size();
            EXPECT_EQ(Server.PipePath(), RuntimeFolder() + C.Name);
        } catch (const EAIPipeError& E) {
            EXPECT_FALSE(C.Valid) << C.Name.size();
            EXPECT_EQ(E.Message(), "Invalid pipe name.");
            EXPECT_EQ(E.ErrorCode(), 123u);
        }
    }
    try {
        TAIPipeServer Server("vexa-mcp", nullptr);
        FAIL() << "no exception";
    } catch (const EAIPipeError& E) {
        EXPECT_EQ(E.Message(), "A pipe handler is required.");
    }
}

TEST(AIPipeServer, listensOnAPrivateSocketAndRemovesItWhenStopped) {
    TPipeFixture F;
    struct stat St {};
    ASSERT_EQ(::stat(QFile::encodeName(F.Server->PipePath()).constData(), &St), 0);
    EXPECT_TRUE(S_ISSOCK(St.st_mode));
    // The mask 07777 takes in the set-id and sticky bits too, so exactly read and write for the
    // owner is accepted.
    EXPECT_EQ(St.st_mode & 07777, 0600u);
    EXPECT_EQ(St.st_uid, ::geteuid());
    // A second Start on a running server raises and leaves it running, as the Stop that follows
    // still finds and removes the socket.
    EXPECT_THROW(F.Server->Start(), EAIPipeError);
    EXPECT_TRUE(F.Server->Stop(5000));
    EXPECT_FALSE(QFileInfo::exists(F.Server->PipePath()));
    // It can be started again.
    F.Server->Start();
    TPipeClient Client;
    EXPECT_TRUE(Client.Connect(F.Server->PipePath()));
    EXPECT_TRUE(F.Handler->WaitFor("connected 1"));
}

// Both servers build the same path because they share the runtime folder and the name. What
// separates the two halves is whether somebody listens on the existing socket file.
TEST(AIPipeServer, refusesANameALiveServerHoldsAndReclaimsAStaleOne) {
    TPipeFixture F;
    TAIPipeServer Second(AIDefaultPipeName, std::make_shared<TRecordingHandler>());
    try {
        Second.Start();
        FAIL() << "no exception";
    } catch (const EAIPipeNameInUse& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Pipe %1 already exists; not listening.").arg(F.Server->PipePath()));
        EXPECT_EQ(E.ErrorCode(), 5u);
    }
    // The first server still serves.
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    Client.Send("{\"a\":1}\n");
    // Either connection number is accepted, so the check does not depend on whether the refused
    // Start used one up.
    EXPECT_TRUE(F.Handler->WaitFor("frame 2 {\"a\":1}") || F.Handler->WaitFor("frame 1 {\"a\":1}"));

    // A socket file nobody listens on is left over and taken over.
    const QString Stale = RuntimeFolder() + "stale";
    {
        // bind creates the socket file and close does not remove it. As listen is not called,
        // connecting to the file fails, which is the state a server leaves when it dies without
        // cleaning up.
        const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        const QByteArray P = QFile::encodeName(Stale);
        // The address was zeroed, so the copied path stays terminated.
        std::memcpy(Address.sun_path, P.constData(), size_t(P.size()));
        ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
        ::close(Fd);
    }
    ASSERT_TRUE(QFileInfo::exists(Stale));
    const auto Handler = std::make_shared<TRecordingHandler>();
    TAIPipeServer Reclaimer("stale", Handler);
    Reclaimer.Start();
    TPipeClient Other;
    EXPECT_TRUE(Other.Connect(Stale));
    EXPECT_TRUE(Handler->WaitFor("connected 1"));
    EXPECT_TRUE(Reclaimer.Stop(5000));
}

// Connections 1 and 2 fill the regular and the extra slot. The refused client uses no number, so
// the fourth client becomes connection 3, in the regular slot that the first one freed.
TEST(AIPipeServer, servesOneRegularAndOneExtraConnection) {
    TPipeFixture F;
    const QString Path = F.Server->PipePath();
    TPipeClient First, Second, Third, Fourth;
    ASSERT_TRUE(First.Connect(Path));
    ASSERT_TRUE(F.Handler->WaitFor("connected 1"));
    ASSERT_TRUE(Second.Connect(Path));
    ASSERT_TRUE(F.Handler->WaitFor("connected 2 extra"));
    // No free slot: accepted and closed at once, the handler never hears of it.
    ASSERT_TRUE(Third.Connect(Path));
    EXPECT_TRUE(Third.WaitClosed(3000));
    // Has does not wait, so this relies on the line being logged before the socket is closed.
    EXPECT_TRUE(F.Log.Has("pipe client refused: no free pipe instance"));
    First.Close();
    // The slot counts as free only after this event. Connecting the fourth client earlier could
    // get it refused like the third.
    ASSERT_TRUE(F.Handler->WaitFor("disconnected 1 lost"));
    ASSERT_TRUE(Fourth.Connect(Path));
    ASSERT_TRUE(F.Handler->WaitFor("connected 3"));
    Second.Send("{\"from\":2}\n");
    Fourth.Send("{\"from\":3}\n");
    EXPECT_TRUE(F.Handler->WaitFor("frame 2 {\"from\":2}"));
    EXPECT_TRUE(F.Handler->WaitFor("frame 3 {\"from\":3}"));
    // The pattern is anchored because a plain "connected" would also match the "disconnected 1
    // lost" event.
    EXPECT_EQ(F.Handler->Events().filter(QRegularExpression("^connected")).size(), 3);
}

TEST(AIPipeServer, dropsTheQueuedFramesOfAReadOnceTheHandlerCloses) {
    TPipeFixture F;
    // Frame 1 sends "seen" and "late". Frame 2 sends "seen" and closes, so its "late" is refused
    // with false, not with an exception. Frames 3 and 4 do not reach the hook.
    F.Handler->OnFrame = [](const TAIPipeSenderPtr& Sender, qint32 Id, const TAIDecodedFrame& Frame) {
        Sender->Send(Id, "seen\n");
        if (Frame.Value.value("close").toBool()) Sender->Close(Id);
        // Closing: nothing more is written.
        EXPECT_EQ(Sender->Send(Id, "late\n"), !Frame.Value.value("close").toBool());
    };
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    ASSERT_TRUE(F.Handler->WaitFor("connected 1"));
    // One Send carries all four lines so that they can arrive in a single read, which leaves
    // frames 3 and 4 queued when frame 2 closes the connection.
    ASSERT_TRUE(Client.Send("{\"n\":1}\n{\"n\":2,\"close\":true}\n{\"n\":3}\n{\"n\":4}\n"));
    ASSERT_TRUE(F.Handler->WaitFor("disconnected 1 closed"));
    // QJsonObject keeps its keys sorted, so "close" comes before "n" although the client sent them
    // the other way round.
    EXPECT_EQ(F.Handler->Events(), QStringList({"connected 1", "frame 1 {\"n\":1}", "frame 1 {\"close\":true,\"n\":2}",
                                                "disconnected 1 closed"}));
    // What was sent before the Close still arrives, in order, ahead of the end of the stream.
    EXPECT_EQ(Client.ReadLine(), "seen");
    EXPECT_EQ(Client.ReadLine(), "late");
    EXPECT_EQ(Client.ReadLine(), "seen");
    EXPECT_TRUE(Client.WaitClosed());
}

TEST(AIPipeServer, closesAConnectionWhoseHandlerRaises) {
    TPipeFixture F;
    F.Handler->OnFrame = [](const TAIPipeSenderPtr&, qint32, const TAIDecodedFrame&) { throw EAIPipeError("boom"); };
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    Client.Send("{}\n{}\n");
    ASSERT_TRUE(F.Handler->WaitFor("disconnected 1 failed"));
    // Two frames were sent and one is recorded, so the frame queued behind the failing one was
    // dropped. The failing one is recorded because the handler adds its event while the exception
    // unwinds.
    EXPECT_EQ(F.Handler->Events().filter("frame").size(), 1);
    EXPECT_TRUE(F.Log.Has("pipe handler PipeFrame raised EAIPipeError: boom; closing connection 1"));
    EXPECT_TRUE(Client.WaitClosed());
}

// Built without the fixture because the write time-out is set before Start.
TEST(AIPipeServer, losesAClientThatDoesNotReadItsAnswers) {
    TRuntimeFolderScope Runtime;
    const auto Handler = std::make_shared<TRecordingHandler>();
    // -1 means that the hook has not finished a Send, so the later check for 0 also proves that it
    // ran.
    std::atomic<int> SendResult{-1};
    Handler->OnFrame = [&](const TAIPipeSenderPtr& Sender, qint32 Id, const TAIDecodedFrame&) {
        // One MiB is meant to exceed what the socket buffers take, so Send has to wait for a
        // client that reads nothing. It then gives up and returns false.
        SendResult = Sender->Send(Id, QByteArray(1024 * 1024, 'x')) ? 1 : 0;
    };
    TLogLines Log;
    TAIPipeServer Server(AIDefaultPipeName, Handler);
    Server.SetOnLog(Log.Proc());
    Server.SetWriteTimeoutMs(300);
    Server.Start();
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(Server.PipePath()));
    QElapsedTimer T;
    // Started before the request is sent, so the lower bound of 300 ms covers the whole write
    // time-out.
    T.start();
    Client.Send("{}\n");
    ASSERT_TRUE(Handler->WaitFor("disconnected 1 lost", 5000));
    EXPECT_GE(T.elapsed(), 300);
    EXPECT_EQ(SendResult, 0);
    EXPECT_TRUE(Log.Has("pipe connection 1: client did not read within 300 ms; closing"));
    EXPECT_TRUE(Server.Stop(5000));
}

// The hook is busy for 600 ms. Stop(50) runs out and returns false with the server still running,
// but its request to stop stays in force; Stop(5000) then waits for the hook to return.
TEST(AIPipeServer, stopWaitsForABusyHandlerAndEndsEveryConnection) {
    TPipeFixture F;
    std::atomic<bool> InFrame{false}, SawStop{false};
    F.Handler->OnFrame = [&](const TAIPipeSenderPtr&, qint32, const TAIDecodedFrame&) {
        InFrame = true;
        QElapsedTimer T;
        T.start();
        while (T.elapsed() < 600) QThread::msleep(5);
        // Read only at the end of the busy time, on the listener thread, by when the interruption
        // must have been requested.
        SawStop = QThread::currentThread()->isInterruptionRequested();
    };
    TPipeClient Busy, Idle;
    ASSERT_TRUE(Busy.Connect(F.Server->PipePath()));
    ASSERT_TRUE(Idle.Connect(F.Server->PipePath()));
    ASSERT_TRUE(F.Handler->WaitFor("connected 2 extra"));
    Busy.Send("{}\n");
    ASSERT_TRUE(WaitUntil([&] { return InFrame.load(); }));
    EXPECT_FALSE(F.Server->Stop(50));
    EXPECT_TRUE(F.Server->Running());
    EXPECT_TRUE(F.Server->Stop(5000));
    EXPECT_TRUE(SawStop);
    // After a successful Stop no further events are due, so the list is checked without waiting.
    const QStringList Events = F.Handler->Events();
    EXPECT_TRUE(Events.contains("disconnected 1 stopped"));
    EXPECT_TRUE(Events.contains("disconnected 2 stopped"));
    EXPECT_TRUE(Busy.WaitClosed());
    EXPECT_TRUE(Idle.WaitClosed());
}

TEST(AIPipeServer, drainDoesNotTellRunningWorkToGiveUp) {
    TPipeFixture F;
    // SawStop starts as true, so the test fails if the hook never gets as far as reading the flag.
    std::atomic<bool> InFrame{false}, SawStop{true};
    F.Handler->OnFrame = [&](const TAIPipeSenderPtr&, qint32, const TAIDecodedFrame&) {
        InFrame = true;
        QThread::msleep(200);
        SawStop = QThread::currentThread()->isInterruptionRequested();
    };
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    Client.Send("{}\n");
    // Drain must begin while the hook is still in its 200 ms sleep; otherwise there would be no
    // running work to observe.
    ASSERT_TRUE(WaitUntil([&] { return InFrame.load(); }));
    EXPECT_TRUE(F.Server->Drain(5000));
    EXPECT_FALSE(SawStop);
    // A time-out of 0 means that the event must already be recorded when Drain returns.
    EXPECT_TRUE(F.Handler->WaitFor("disconnected 1 stopped", 0));
}

// Four threads open up to 60 short connections against two slots, so served, refused, closed and
// lost clients mix in changing order. Only the pairing of events is checked, not how many clients
// were served.
TEST(AIPipeServer, matchesEveryConnectWithOneDisconnect) {
    TPipeFixture F;
    F.Handler->OnFrame = [](const TAIPipeSenderPtr& Sender, qint32 Id, const TAIDecodedFrame& Frame) {
        if (Frame.Value.value("close").toBool()) Sender->Close(Id);
        else Sender->Send(Id, "ok\n");
    };
    std::vector<std::thread> Clients;
    for (int t = 0; t < 4; ++t)
        Clients.emplace_back([&, t] {
            // A new client object each round closes its socket at the end of the round, whether or
            // not an answer came.
            for (int i = 0; i < 15; ++i) {
                TPipeClient C;
                if (!C.Connect(F.Server->PipePath())) continue;
                // In each thread every third round asks for a close: thread 0 in rounds 0, 3, 6, 9
                // and 12, thread 1 in rounds 2, 5, 8, 11 and 14.
                C.Send((i + t) % 3 == 0 ? "{\"close\":true}\n" : "{}\n");
                // The short wait limits a round that gets no answer; the result does not matter.
                C.ReadLine(500);
            }
        });
    for (auto& C : Clients) C.join();
    TPipeClient Last;
    ASSERT_TRUE(Last.Connect(F.Server->PipePath()));
    ASSERT_TRUE(WaitUntil([&] { return F.Handler->Events().filter("connected").size() >= 1; }));
    // Stop ends connections that are still open, Last among them if it got a slot, so each one has
    // its disconnect before the events are counted.
    ASSERT_TRUE(F.Server->Stop(5000));
    // Keyed by connection number. Equal maps mean that the same numbers came and went equally
    // often, and a count of 1 means that no number was used twice.
    QMap<QString, int> Connected, Disconnected;
    for (const QString& E : F.Handler->Events()) {
        const QStringList Words = E.split(' ');
        if (Words[0] == "connected") ++Connected[Words[1]];
        if (Words[0] == "disconnected") ++Disconnected[Words[1]];
    }
    EXPECT_FALSE(Connected.isEmpty());
    EXPECT_EQ(Connected, Disconnected);
    for (int Count : Connected) EXPECT_EQ(Count, 1);
}

TEST(AIPipeServer, senderWorksOnlyInsideACallback) {
    TPipeFixture F;
    TAIPipeSenderPtr Kept;
    QString NotLive;
    F.Handler->OnConnected = [&](const TAIPipeSenderPtr& Sender, qint32, bool) {
        Kept = Sender;
        try {
            // Inside the callback the sender itself is usable, so an unknown number gets its own
            // message, unlike the calls made outside further down.
            Sender->Send(99, "x\n");
        } catch (const EAIPipeError& E) {
            NotLive = E.Message();
        }
    };
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    // The event is recorded after the hook has returned, so Kept and NotLive are set by the time
    // this succeeds.
    ASSERT_TRUE(F.Handler->WaitFor("connected 1"));
    EXPECT_EQ(NotLive, "Pipe connection 99 is not live.");
    // These calls run on the test's thread with connection 1 still open, so only the place they
    // are made from can be the reason for the refusal.
    const std::function<void()> Calls[] = {
        [&] { Kept->Send(1, "x\n"); },
        [&] { Kept->Close(1); },
        [&] { Kept->ClientImage(1); },
        [&] { Kept->ClientParentImage(1); },
    };
    for (const auto& Call : Calls) {
        try {
            Call();
            ADD_FAILURE() << "no exception";
        } catch (const EAIPipeError& E) {
            EXPECT_EQ(E.Message(), "IAIPipeSender is usable only inside a pipe handler callback.");
        }
    }
    ASSERT_TRUE(F.Server->Stop(5000));
    // Kept still holds the sender after the server has stopped; the call must raise then too.
    EXPECT_THROW(Kept->Send(1, "x\n"), EAIPipeError);
}

TEST(AIPipeServer, knowsTheClientsExecutables) {
    TPipeFixture F;
    QString Image, Parent;
    // The sender answers only during a callback, so both paths are fetched here and compared later
    // on the test's thread.
    F.Handler->OnConnected = [&](const TAIPipeSenderPtr& Sender, qint32 Id, bool) {
        Image = Sender->ClientImage(Id);
        Parent = Sender->ClientParentImage(Id);
    };
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    ASSERT_TRUE(F.Handler->WaitFor("connected 1"));
    // The client is this test program; its parent is whatever started it.
    EXPECT_EQ(Image, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    EXPECT_EQ(Parent, QFileInfo(QStringLiteral("/proc/%1/exe").arg(::getppid())).symLinkTarget());
}

TEST(AIPipeServer, refusesAStopFromItsOwnThreadAndSurvivesARaisingLog) {
    TRuntimeFolderScope Runtime;
    const auto Handler = std::make_shared<TRecordingHandler>();
    TAIPipeServer Server(AIDefaultPipeName, Handler);
    Server.SetOnLog([](const QString&) { throw std::runtime_error("log full"); });
    QString Refused;
    // The hook runs on the listener thread. A Stop that waited there would wait for its own
    // thread, so it raises instead, and the hook goes on to answer.
    Handler->OnFrame = [&](const TAIPipeSenderPtr& Sender, qint32 Id, const TAIDecodedFrame&) {
        try {
            Server.Stop(0);
        } catch (const EAIPipeError& E) {
            Refused = E.Message();
        }
        Sender->Send(Id, "ok\n");
    };
    Server.Start();
    TPipeClient First, Second, Third;
    ASSERT_TRUE(First.Connect(Server.PipePath()));
    ASSERT_TRUE(Second.Connect(Server.PipePath()));
    // Refused for want of a slot, with a log line that raises.
    ASSERT_TRUE(Third.Connect(Server.PipePath()));
    EXPECT_TRUE(Third.WaitClosed());
    First.Send("{}\n");
    // The answer comes after the refused third client, so it also shows that the listener thread
    // outlived the exception from the log.
    EXPECT_EQ(First.ReadLine(), "ok");
    EXPECT_EQ(Refused, "Stop called from the pipe listener thread.");
    EXPECT_TRUE(Server.Running());
    EXPECT_TRUE(Server.Stop(5000));
}

TEST(AIPipeServer, ticksTheHandler) {
    TRuntimeFolderScope Runtime;
    const auto Handler = std::make_shared<TRecordingHandler>();
    TAIPipeServer Server(AIDefaultPipeName, Handler);
    Server.SetTickIntervalMs(20);
    Server.Start();
    // Ticks must come with no client connected at all, since nothing else wakes the handler here.
    EXPECT_TRUE(WaitUntil([&] { return Handler->Ticks() >= 3; }, 3000));
    EXPECT_TRUE(Server.Stop(5000));
}

TEST(AIPipeServer, closesAPeerOfAnotherUserUnheard) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as root to connect as another user";
    TPipeFixture F;
    // Encoded before the fork, so the child only has to copy the bytes.
    const QByteArray Path = QFile::encodeName(F.Server->PipePath());
    // Opened up so that the other user can reach the socket at all: the
    // peer check is what must refuse it.
    const QByteArray Base = QFile::encodeName(F.Runtime.Base()), Folder = QFile::encodeName(RuntimeFolder());
    ::chmod(Base.constData(), 0755);
    ::chmod(Folder.constData(), 0755);
    ::chmod(Path.constData(), 0666);
    // Only the forking thread exists in the child, and locks held by others stay locked there. The
    // child therefore keeps to plain system calls and leaves through _exit, which skips the
    // fixture's destructor and the test framework.
    const pid_t Child = ::fork();
    if (Child == 0) {
        // The group is changed first because the right to do so is lost with the user id. Exit
        // codes: 3 user not changed, 4 socket not reached, 5 connection not closed in time, 0
        // closed by the server.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        std::memcpy(Address.sun_path, Path.constData(), size_t(Path.size()));
        if (::connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0) ::_exit(4);
        (void)!::write(Fd, "{}\n", 3);
        pollfd P{Fd, POLLIN, 0};
        char Byte;
        // Closed by the server: readable with end of file.
        ::_exit(::poll(&P, 1, 3000) == 1 && ::read(Fd, &Byte, 1) <= 0 ? 0 : 5);
    }
    int Status = -1;
    // The wait is bounded because the child polls for at most 3 s.
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ::chmod(Folder.constData(), 0700);
    ::chmod(Base.constData(), 0700);
    ASSERT_TRUE(WIFEXITED(Status));
    // Without the right to change users, or with a temporary folder the
    // other user cannot pass, there is nothing to check here.
    if (WEXITSTATUS(Status) == 3) GTEST_SKIP() << "cannot change to another user here";
    if (WEXITSTATUS(Status) == 4) GTEST_SKIP() << "another user cannot reach the temporary folder here";
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    // The child wrote a whole frame, so an empty list shows that neither the connection nor its
    // data reached the handler.
    EXPECT_TRUE(F.Handler->Events().isEmpty());
    EXPECT_TRUE(F.Log.Has("pipe client refused: it runs under another user"));
}
