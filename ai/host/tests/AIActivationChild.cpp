// A copy of the program's start as far as the wake-up check goes, for the
// activation tests: argv[1] is what the owner does with a request
// ("accept", "raise" or "deaf": never runs its event loop), the rest are the
// command-line arguments. The settings file is VEXA_TEST_INI; waits in ms
// as "window,answer" in VEXA_TEST_WAITS. Prints what became of the start.
#include "ai/host/AIActivationMarker.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <stdexcept>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QStringList waits = qEnvironmentVariable("VEXA_TEST_WAITS").split(u',');
    if (waits.size() == 2) SetAIActivationWaits({waits[0].toUInt(), waits[1].toUInt()});
    const QString first = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    TAIActivationBootResult boot = AIActivationBoot(first, argc - 2, qEnvironmentVariable("VEXA_TEST_INI"));
    if (boot.Exit) return boot.ExitCode;
    if (!boot.Marker) {
        std::printf("plain\n");
        std::fflush(stdout);
        return 10;
    }
    std::printf(boot.Activated ? "owner activated\n" : "owner\n");
    std::fflush(stdout);
    if (mode == QLatin1String("deaf"))
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    QCoreApplication app(argc, argv);
    boot.Marker->FOnRequest = [mode] {
        if (mode == QLatin1String("raise")) throw std::runtime_error("refused");
        std::printf("request\n");
        std::fflush(stdout);
    };
    return app.exec();
}
