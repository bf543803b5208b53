#pragma once
// A stress run of the event component, shared by the embedded and the server
// test programs. Several connections at once, each on a thread of its own that
// owns its component, register, have a peer post, receive, and end the
// registration every way there is (Registered := false, closing the
// connection, changing the names, destroying the component), while other
// connections post all the time so that cancels meet deliveries in flight.
// Half of the listeners work on a database file of their own and close it
// whole, so that the engine also tears down its event manager under them.
//
// The run is bounded in time: a few seconds in ./vexa test, longer by hand
// with VEXA_STRESS_SECONDS=600. A run that has not ended a minute after its
// bound hangs: the program says where and aborts, rather than leaving ctest
// to wait out its time-out (attach gdb before that to see the stacks).

#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBEvents.h"
#include "testing/TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vexatest {

// The seconds a stress run lasts: VEXA_STRESS_SECONDS when set, else the
// short form's.
inline double StressSeconds(double shortForm) {
    bool ok = false;
    const double given = qEnvironmentVariable("VEXA_STRESS_SECONDS").toDouble(&ok);
    return ok && given > 0 ? given : shortForm;
}

class TEventStress {
public:
    // A new connected attachment to file 0 (shared by all) or to the file of
    // its own of listener n (file n + 1).
    using TAttach = std::function<std::unique_ptr<TIBDatabase>(int file)>;

    TEventStress(TAttach attach, int listeners, int posters, double seconds)
        : FAttach(std::move(attach)), FListeners(listeners), FPosters(posters), FSeconds(seconds) {}

    // The steps a thread is in, as the hang message names them.
    enum { stStart, stAttach, stRegister, stReceive, stUnregister, stClose, stOpen, stRename, stDestroy, stDetach,
           stPost, stDone };

    // Runs the stress. A hang ends the program, after saying where.
    void Run() {
        FClock.start();
        FEnd = QDeadlineTimer(qint64(FSeconds * 1000));
        std::vector<std::unique_ptr<QThread>> threads;
        std::vector<std::unique_ptr<std::atomic<int>>> phase;
        for (int i = 0; i < FListeners; ++i) {
            phase.push_back(std::make_unique<std::atomic<int>>(0));
            threads.emplace_back(QThread::create([this, i, p = phase.back().get()] {
                Listen(i, *p);
                Ended();
            }));
        }
        for (int i = 0; i < FPosters; ++i) {
            phase.push_back(std::make_unique<std::atomic<int>>(0));
            threads.emplace_back(QThread::create([this, p = phase.back().get()] {
                PostAll(*p);
                Ended();
            }));
        }
        for (auto& t : threads)
            t->start();
        const QDeadlineTimer hung(qint64(FSeconds * 1000) + 60000);
        for (size_t i = 0; i < threads.size(); ++i) {
            if (threads[i]->wait(hung)) continue;
            static const char* const steps[] = {"start", "attach",  "register", "receive", "unregister", "close",
                                                "open",  "rename",  "destroy",  "detach",  "post",       "done"};
            const int at = phase[i]->load();
            std::fprintf(stderr, "event stress hung: thread %zu (%s) at %s after %.1f s; process %d\n", i,
                         int(i) < FListeners ? "listener" : "poster", at >= 0 && at <= stDone ? steps[at] : "?",
                         FClock.elapsed() / 1000.0, int(::getpid()));
            std::fflush(stderr);
            if (qEnvironmentVariableIsSet("VEXA_STRESS_HOLD")) // leave it for gdb
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(60));
            std::abort();
        }
        // QThread::wait() orders the ends through Qt's own futexes; this
        // orders them for ThreadSanitizer too.
        std::lock_guard lock(FMutex);
    }

    QStringList Failures() const {
        std::lock_guard lock(FMutex);
        return FFailures;
    }
    std::atomic<int> Cycles{0}, Alerts{0}, Posts{0}, Closes{0};

private:
    void Ended() { std::lock_guard lock(FMutex); }

    void Fail(const QString& what) {
        std::lock_guard lock(FMutex);
        if (FFailures.size() < 20) FFailures << what;
    }

    static void Post(TIBDatabase& db, const QStringList& names) {
        QString sql = QStringLiteral("execute block as begin ");
        for (const QString& n : names)
            sql += QStringLiteral("post_event '%1'; ").arg(n);
        ExecuteImmediate(db, sql + QStringLiteral("end"));
    }

    void Listen(int index, std::atomic<int>& step) {
        const QString own = QStringLiteral("STRESS_%1").arg(index);
        // Odd listeners carry two groups of names (two waiting threads).
        QStringList names{own, QStringLiteral("STRESS_ALL")};
        if (index % 2)
            for (int k = 0; k < 15; ++k)
                names << QStringLiteral("STRESS_%1_%2").arg(index).arg(k);
        const bool ownFile = index % 2 == 0;
        const int file = ownFile ? index + 1 : 0;
        try {
            step = stAttach;
            std::unique_ptr<TIBDatabase> db = FAttach(file);
            std::unique_ptr<TIBDatabase> peer = FAttach(file);
            for (int cycle = 0; !FEnd.hasExpired(); ++cycle) {
                int ownPosts = 0;
                auto ev = std::make_unique<TIBEvents>();
                ev->SetEvents(names);
                ev->SetDatabase(db.get());
                ev->OnEventAlert = [&](TObject*, const QString& name, qint32 count, bool&) {
                    ++Alerts;
                    if (name == own) ownPosts += count;
                };
                step = stRegister;
                ev->SetRegistered(true);
                const int mode = cycle % 6;
                if (mode != 0) {
                    // The first completion only primes the counts: post until
                    // an alert for this listener's own name comes.
                    step = stReceive;
                    const QDeadlineTimer give(10000);
                    while (ownPosts == 0 && !give.hasExpired()) {
                        Post(*peer, {own});
                        ++Posts;
                        ProcessUntil([&] { return ownPosts > 0; }, 100);
                    }
                    if (ownPosts == 0) Fail(QStringLiteral("%1: no alert in 10 s (cycle %2)").arg(own).arg(cycle));
                    // Leave a delivery in flight for what ends the registration.
                    step = stPost;
                    Post(*peer, {own, QStringLiteral("STRESS_ALL")});
                    ++Posts;
                }
                switch (mode) {
                case 0: // at once, while the first completion may be on its way
                case 1:
                    step = stUnregister;
                    ev->SetRegistered(false);
                    break;
                case 2:
                case 5:
                    step = stClose;
                    db->Close();
                    if (ev->Registered()) Fail(own + QStringLiteral(": still registered after the close"));
                    if (ownFile && mode == 5) peer->Close(); // the file's last attachment
                    ++Closes;
                    step = stOpen;
                    if (!peer->Connected()) peer->Open();
                    db->Open();
                    break;
                case 3:
                    step = stRename;
                    ev->AddEvent(QStringLiteral("STRESS_X%1").arg(cycle));
                    if (!ev->Registered()) Fail(own + QStringLiteral(": not registered after a name change"));
                    break;
                default:
                    break;
                }
                step = stDestroy;
                ev.reset();
                ++Cycles;
            }
            step = stDetach;
            peer.reset();
            db.reset();
            step = stDone;
        } catch (const EVexaError& e) {
            Fail(own + QStringLiteral(": ") + e.Message());
        } catch (const std::exception& e) {
            Fail(own + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
        }
    }

    void PostAll(std::atomic<int>& step) {
        try {
            step = stAttach;
            std::unique_ptr<TIBDatabase> db = FAttach(0);
            for (int n = 0; !FEnd.hasExpired(); ++n) {
                step = stPost;
                Post(*db, {QStringLiteral("STRESS_ALL"), QStringLiteral("STRESS_%1").arg(n % qMax(1, FListeners))});
                ++Posts;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            step = stDone;
        } catch (const EVexaError& e) {
            Fail(QStringLiteral("poster: ") + e.Message());
        }
    }

    TAttach FAttach;
    int FListeners;
    int FPosters;
    double FSeconds;
    QElapsedTimer FClock;
    QDeadlineTimer FEnd;
    mutable std::mutex FMutex;
    QStringList FFailures;
};

} // namespace vexatest
