// A program that dies on purpose, for the crash handler's tests:
//   vexa_crash_probe <logs folder> segv|terminate
// It installs the crash handler with LogsDir pointing at the folder, then
// dereferences a null pointer or lets an exception escape main().
#include "core/platform/VexaError.h"
#include "core/settings/CrashHandler.h"
#include "core/settings/Folders.h"

#include <QString>
#include <cstring>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    // No core file in the test folders: the exit status is what is checked.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    LogsDir = QString::fromLocal8Bit(argv[1]) + u'/';
    InstallCrashHandler();
    if (std::strcmp(argv[2], "segv") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(argv[2], "terminate") == 0) {
        throw EFOpenError(QStringLiteral("Cannot open file \"probe.vexa\""));
    }
    return 3;
}
