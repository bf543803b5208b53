// Work handed from a worker thread to the user-interface thread.
#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIPipe.h"
#include "ai/server/AIToolErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

// Runs Body on a worker while this (the user-interface) thread keeps its
// queue going, unless Pump is false for the first BlockMs.
void OnWorker(const std::function<void()>& Body, int BlockMs = 0) {
    // Atomic because the worker sets it while this thread polls it in the loop below.
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
        Body();
        Done = true;
    });
    // During this sleep no events are handled, so work queued by Body stays waiting for BlockMs.
    if (BlockMs > 0) QThread::msleep(BlockMs);
    QElapsedTimer T;
    // The 20 s limit ends only the pumping. The join below still waits for Body to return, so a
    // wait inside Body needs its own time-out.
    T.start();
    while (!Done && T.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Worker.join();
    QCoreApplication::processEvents();
}

// The first matching clause wins, so a class derived from a later one must stand before it.
// ClassName is left as the caller set it when nothing is raised.
QString CaughtText(const std::function<void()>& Call, const char** ClassName = nullptr) {
    try {
        Call();
    } catch (const EAIToolStopped& E) {
        if (ClassName) *ClassName = "EAIToolStopped";
        return E.Message();
    } catch (const EAIMainThreadTimeout& E) {
        if (ClassName) *ClassName = "EAIMainThreadTimeout";
        return E.Message();
    } catch (const EAIPipeError& E) {
        if (ClassName) *ClassName = "EAIPipeError";
        return E.Message();
    } catch (const std::runtime_error& E) {
        if (ClassName) *ClassName = "std::runtime_error";
        return QString::fromUtf8(E.what());
    }
    return QStringLiteral("(nothing raised)");
}

} // namespace

TEST(AIMainThreadJob, runsAtOnceOnTheUserInterfaceThread) {
    bool Ran = false;
    // Nothing pumps the queue here, so Ran can be true on return only if the work ran inside the
    // call itself.
    AIRunInMainThread([&] { Ran = true; }, nullptr, 1, 1);
    EXPECT_TRUE(Ran);
    const char* Class = nullptr;
    EXPECT_EQ(CaughtText([] { AIRunInMainThread([] { throw EAIPipeError("direct"); }, nullptr, 1, 1); }, &Class),
              "direct");
    EXPECT_STREQ(Class, "EAIPipeError");
}

TEST(AIMainThreadJob, runsWorkOfAWorkerOnTheUserInterfaceThread) {
    // A plain pointer is enough: the work writes it on this thread, and OnWorker has joined the
    // worker before the checks read it.
    QThread* RanOn = nullptr;
    QString Outcome;
    OnWorker([&] {
        Outcome = CaughtText([&] { AIRunInMainThread([&] { RanOn = QThread::currentThread(); }, nullptr, 5000, 5000); });
    });
    EXPECT_EQ(RanOn, qApp->thread());
    EXPECT_EQ(Outcome, "(nothing raised)");
}

TEST(AIMainThreadJob, carriesTheWorksExceptionWithItsClassAndText) {
    // The class name is compared as well as the text, so an exception that reached the worker as a
    // mere base class would fail.
    const struct {
        std::function<void()> Work;
        const char* Class;
        const char* Text;
    } Cases[] = {
        {[] { throw EAIPipeError("pipe text", 7); }, "EAIPipeError", "pipe text"},
        {[] { throw std::runtime_error("plain text"); }, "std::runtime_error", "plain text"},
    };
    for (const auto& C : Cases) {
        QString Text;
        const char* Class = nullptr;
        OnWorker([&] { Text = CaughtText([&] { AIRunInMainThread(C.Work, nullptr, 5000, 5000); }, &Class); });
        EXPECT_EQ(Text, C.Text);
        EXPECT_STREQ(Class, C.Class);
    }
}

// The worker gives up after about 150 ms, while the queue is first pumped at 600 ms, so the work
// is still untouched when its caller has gone.
TEST(AIMainThreadJob, givesUpWorkNotTakenInTimeAndNeverRunsItLater) {
    std::atomic<bool> Ran{false};
    QString Text;
    // The user-interface thread is blocked past the take time-out.
    OnWorker([&] { Text = CaughtText([&] { AIRunInMainThread([&] { Ran = true; }, nullptr, 150, 5000); }); }, 600);
    EXPECT_EQ(Text, "The main thread did not take the work in time.");
    // Another pass over the queue gives any leftover entry a chance to run before Ran is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Ran);
}

// With 200 ms to take and 200 ms to finish, the caller leaves at about 400 ms. The work sleeps
// 1200 ms, so the upper bound shows that the caller did not wait for its end.
TEST(AIMainThreadJob, stopsWaitingForStartedWorkAfterTheFinishTimeOut) {
    std::atomic<bool> Finished{false};
    QString Text;
    qint64 Waited = 0;
    OnWorker([&] {
        QElapsedTimer T;
        T.start();
        Text = CaughtText([&] {
            AIRunInMainThread(
                [&] {
                    // This sleep runs inside processEvents, so OnWorker cannot return before the
                    // work ends. That keeps the captured locals alive and lets Finished be checked
                    // without a wait.
                    QThread::msleep(1200);
                    Finished = true;
                },
                nullptr, 200, 200);
        });
        Waited = T.elapsed();
    });
    EXPECT_EQ(Text, "The main thread did not finish the work in time.");
    // The finish time-out counts from the end of the take time-out.
    EXPECT_GE(Waited, 400);
    EXPECT_LT(Waited, 1200);
    // The work went on to its end.
    EXPECT_TRUE(Finished);
}

// The stop comes at 200 ms and the queue is blocked until 800 ms, with a take time-out of 30 s. An
// answer less than 300 ms after the stop, at about 500 ms, can therefore come only from polling
// the stop function.
TEST(AIMainThreadJob, answersAStopWithinAboutOnePollInterval) {
    std::atomic<bool> Stop{false}, Ran{false};
    QString Text;
    qint64 AfterStop = -1;
    QElapsedTimer SinceStop;
    std::thread Stopper([&] {
        QThread::msleep(200);
        // The timer starts before Stop is set, so a worker that has seen Stop reads a running
        // timer.
        SinceStop.start();
        Stop = true;
    });
    OnWorker(
        [&] {
            Text = CaughtText([&] { AIRunInMainThread([&] { Ran = true; }, [&] { return Stop.load(); }, 30000, 10000); });
            AfterStop = SinceStop.elapsed();
        },
        800);
    Stopper.join();
    EXPECT_EQ(Text, "The listener is stopping.");
    EXPECT_GE(AfterStop, 0);
    // Polled every 50 ms; room for a loaded machine.
    EXPECT_LT(AfterStop, 300);
    EXPECT_FALSE(Ran);
}

// Drives the job object directly on one thread. A cancelled job ignores Run and does not count as
// finished, so WaitFor(10) fails. A job whose work raised does count as finished, and its error is
// handed out once: the second TakeError is empty.
TEST(AIMainThreadJob, isCancelledOnlyBeforeItStarts) {
    int Runs = 0;
    TAIMainThreadJob Cancelled([&] { ++Runs; });
    EXPECT_TRUE(Cancelled.TryCancel());
    Cancelled.Run();
    EXPECT_EQ(Runs, 0);
    EXPECT_EQ(Cancelled.State(), jsCancelled);
    EXPECT_FALSE(Cancelled.WaitFor(10));
    TAIMainThreadJob Done([&] { ++Runs; throw std::runtime_error("x"); });
    Done.Run();
    EXPECT_EQ(Runs, 1);
    EXPECT_FALSE(Done.TryCancel());
    EXPECT_TRUE(Done.WaitFor(0));
    EXPECT_TRUE(Done.TakeError());
    EXPECT_FALSE(Done.TakeError());
}
