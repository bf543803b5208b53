#pragma once
// A started server whose messages are parsed on a run's thread (the message
// target of the sync framework), and a fake phone connected to it.

#include "sync/android/tests/AndroidPhonePeer.h"
#include "sync/android/tests/AndroidTestServer.h"
#include "sync/framework/SynchrThread.h"

#include "core/platform/VexaError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <functional>

// Polls Condition (processing this thread's events) for up to Ms.
inline bool WaitUntil(const std::function<bool()>& Condition, int Ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!Condition()) {
        if (t.elapsed() > Ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// The run's thread: its loop parses the server's messages.
class TParseThread : public TSynchrThread {
public:
    TAndroidServer* Server = nullptr;

    // Runs Work on this thread and waits; its error text, empty when none.
    QString Run(const std::function<void()>& Work) {
        QObject* context = Context();
        QString error;
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    Work();
                } catch (const EVexaError& e) {
                    error = e.Message();
                }
            },
            Qt::BlockingQueuedConnection);
        return error;
    }
    // Runs Work on this thread without waiting.
    void Post(const std::function<void()>& Work) {
        QMetaObject::invokeMethod(
            Context(),
            [this, Work] {
                try {
                    Work();
                } catch (const EVexaError& e) {
                    AddError(e.Message());
                }
            },
            Qt::QueuedConnection);
    }
    // Starts the thread and returns once its loop runs: a message posted
    // before the loop exists would be dropped (the thread has no receiver yet).
    void StartLooping() {
        Start();
        Context();
    }
    QStringList Errors() const {
        std::lock_guard guard(FLock);
        return FErrors;
    }
    void Finish() {
        Terminate();
        wait();
    }

protected:
    void DoSync() override {
        QObject context;
        {
            std::lock_guard guard(FLock);
            FContext = &context;
            FReady.notify_all();
        }
        ExecuteMessages();
        std::lock_guard guard(FLock);
        FContext = nullptr;
    }
    void HandleMessage(int Msg, qintptr, qintptr) override {
        if (Msg != WM_ANDROID_DATA || !Server) return;
        try {
            Server->DoParseData();
        } catch (const EVexaError& e) {
            AddError(e.Message());
        }
    }

private:
    QObject* Context() {
        std::unique_lock guard(FLock);
        FReady.wait(guard, [this] { return FContext != nullptr; });
        return FContext;
    }
    void AddError(const QString& Text) {
        std::lock_guard guard(FLock);
        FErrors << Text;
    }
    mutable std::mutex FLock;
    std::condition_variable FReady;
    QObject* FContext = nullptr;
    QStringList FErrors;
};

class AndroidLink : public ::testing::Test {
protected:
    void SetUp() override {
        Parse.Server = &Server;
        Parse.StartLooping();
        Server.SetParseThreadID(&Parse);
        Server.SetPort(0);
        Server.Start(QStringLiteral("uuid-1"));
    }
    void TearDown() override {
        Server.Stop();
        Parse.Finish();
    }
    // Connects the phone and sends its device information.
    void ConnectPhone(AndroidPhonePeer& Peer, bool Identify = true) {
        ASSERT_TRUE(Peer.Connect(Server.Port()));
        ASSERT_TRUE(WaitUntil([&] { return Server.ClientConnected(); }));
        if (!Identify) return;
        const int before = Server.VersionInfoSent;
        Peer.Send(AndroidPhonePeer::Info(QStringLiteral("uuid-1")));
        ASSERT_TRUE(WaitUntil([&] { return Server.VersionInfoSent > before; }));
        ASSERT_TRUE(Server.ClientIdentified());
    }
    TTestAndroidServer Server;
    TParseThread Parse;
    AndroidPhonePeer Phone;
};
