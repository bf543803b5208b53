#include "bench/BenchMailSync.h"

#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "mail/transfer/IMAPAction.h"
#include "mail/transfer/IMAPThreadManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace vexabench {

bool WaitMailManagerIdle(TIMAPThreadManager& Manager) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600000) {
        const qint64 ended = Manager.WorkEndedCount();
        QCoreApplication::processEvents();
        if (!Manager.IsRun()) return true;
        // Woken by the end of an action; the time limit lets queued calls
        // to this thread be served meanwhile.
        Manager.WaitWorkEnded(ended, 5);
    }
    return false;
}

void TimeFolderSync(benchmark::State& State, TIMAPThreadManager& Manager, TDB& DB, qint64 idFolder, int Expected,
                    int& Bad) {
    const auto start = std::chrono::steady_clock::now();
    Manager.AddAction(acSyncFolder, idFolder);
    const bool done = WaitMailManagerIdle(Manager);
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const qint64 stored =
        DB.ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), idFolder);
    if (!done || stored != Expected || !Manager.ThreadsError().isEmpty()) {
        ++Bad;
        std::printf("sync: %lld of %d stored, error '%s'\n", stored, Expected, qPrintable(Manager.ThreadsError()));
        State.SkipWithError("wrong result");
    }
}

void RegisterMailSyncPairs(const std::string& Prefix, const std::string& FirstBaseline, TMailSyncBench First,
                           const std::string& AgainBaseline, TMailSyncBench Again) {
    const auto registrar = [](TMailSyncBench Run) {
        return [Run](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), Run, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
    };
    RegisterPair(Prefix + "_first_sync", "syncfolder", FirstBaseline, registrar(First), 3);
    RegisterPair(Prefix + "_resync", "syncfolder", AgainBaseline, registrar(Again), 5);
}

} // namespace vexabench
