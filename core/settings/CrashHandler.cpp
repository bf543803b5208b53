#include "core/settings/CrashHandler.h"

#include "core/platform/VexaError.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Folders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything the signal handlers touch is prepared beforehand: they may only
// call async-signal-safe functions (no allocation, no locks, no Qt).
constexpr size_t PathCapacity = 4096;
char CrashLogsDir[PathCapacity]; // with "/" at the end, or empty
std::atomic<size_t> CrashLogsDirLength{0};
std::atomic<long> LocalTimeOffset{0}; // seconds east of UTC, as of the last preparation
std::atomic<bool> Crashing{false};
std::atomic<bool> CrashLogDone{false};
constexpr int CrashFrameCapacity = 128;
void* CrashFrames[CrashFrameCapacity];

const int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

void WriteText(int fd, const char* text) {
    WriteAll(fd, text, std::strlen(text));
}

// Digits right-aligned in a buffer of `width` (zero-filled); no allocation.
void WriteNumber(int fd, unsigned long long value, int base, int width) {
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % unsigned(base)];
        value /= unsigned(base);
    } while (value != 0 && n < int(sizeof digits));
    while (n < width && n < int(sizeof digits))
        digits[n++] = '0';
    char out[32];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    WriteAll(fd, out, size_t(n));
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

const char* SignalMeaning(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "segmentation fault";
    case SIGBUS:
        return "bus error";
    case SIGILL:
        return "illegal instruction";
    case SIGFPE:
        return "arithmetic error";
    case SIGABRT:
        return "abort";
    default:
        return "fatal signal";
    }
}

// Proleptic Gregorian date of a day count since 1970-01-01 (pure arithmetic,
// so usable in a signal handler).
void CivilFromDays(long long z, int& year, unsigned& month, unsigned& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = int(y + (month <= 2));
}

// Opens LogsDir "Error_yyyy_mm_dd_hh_nn_ss.log" for writing; -1 on failure.
int OpenCrashLog() {
    const size_t dirLength = CrashLogsDirLength.load();
    if (dirLength == 0) return -1;
    char path[PathCapacity + 64];
    std::memcpy(path, CrashLogsDir, dirLength);
    path[dirLength - 1] = '\0';
    ::mkdir(path, 0700); // the folder may not exist yet; failures show at open
    path[dirLength - 1] = '/';

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long local = (long long)now.tv_sec + LocalTimeOffset.load();
    long long days = local / 86400;
    long long seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    const unsigned fields[] = {
        unsigned(year),        month, day, unsigned(seconds / 3600), unsigned(seconds / 60 % 60),
        unsigned(seconds % 60)};
    char* p = path + dirLength;
    std::memcpy(p, "Error_", 6);
    p += 6;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) *p++ = '_';
        const int width = i == 0 ? 4 : 2;
        unsigned v = fields[i];
        for (int k = width - 1; k >= 0; --k) {
            p[k] = char('0' + v % 10);
            v /= 10;
        }
        p += width;
    }
    std::memcpy(p, ".log", 5);
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

void OnFatalSignal(int signal, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    if (Crashing.exchange(true)) {
        // Another thread is writing its log: give it a moment, then die.
        for (int i = 0; i < 200 && !CrashLogDone.load(); ++i) {
            timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
    } else {
        const int frames = ::backtrace(CrashFrames, CrashFrameCapacity);
        const int fd = FullLogsEnabled() ? OpenCrashLog() : -1;
        for (int out : {fd, int(STDERR_FILENO)}) {
            if (out < 0) continue;
            WriteText(out, "Signal ");
            WriteText(out, SignalName(signal));
            WriteText(out, " (");
            WriteText(out, SignalMeaning(signal));
            WriteText(out, ") at address 0x");
            WriteNumber(out, (unsigned long long)(quintptr)(info ? info->si_addr : nullptr), 16, 16);
            WriteText(out, "\r\nException: ");
            WriteText(out, SignalName(signal));
            WriteText(out, "\r\nStack trace:\r\n");
            // The handler's own frame is of no interest.
            if (frames > 1) ::backtrace_symbols_fd(CrashFrames + 1, frames - 1, out);
        }
        if (fd >= 0) ::close(fd);
        CrashLogDone.store(true);
    }
    // SA_RESETHAND restored the default action; the signal stays blocked
    // until we return, and then ends the process as it would have.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = savedErrno;
}

[[noreturn]] void OnTerminate() {
    // The throw site is still on the stack when no handler was found, so the
    // stack here is worth keeping when the exception carries none.
    const std::exception_ptr current = std::current_exception();
    TExceptionFacts facts;
    if (current) {
        facts = DescribeException(current);
    } else {
        facts.ClassName = QStringLiteral("std::terminate");
        facts.Message = QStringLiteral("The program ended without an active exception");
    }
    if (facts.StackText.isEmpty()) {
        void* frames[64];
        const int n = ::backtrace(frames, 64);
        facts.StackText = StackFramesText(std::span<void* const>(frames, size_t(std::max(n, 0))));
    }
    if (facts.StackText.isEmpty()) facts.StackText = QStringLiteral("Stack trace is not available.");
    std::fprintf(stderr, "%s\nException: %s\n", qUtf8Printable(facts.Message),
                 qUtf8Printable(facts.ClassName));
    WriteShortErrorLog(ErrorLogFileName(), facts.Message, facts.ClassName, facts.StackText);
    // The log is written: the abort that follows must not write another.
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// The stack sampler: the handler runs backtrace() on the interrupted thread
// into a buffer and posts the semaphore the requester waits on.
constexpr int SampleCapacity = 64;
void* SampleFrames[SampleCapacity];
volatile sig_atomic_t SampleCount = 0;
std::atomic<bool> SampleWanted{false};
sem_t SampleDone;
std::once_flag SamplerOnce;
std::mutex SampleLock;

void OnSampleSignal(int) {
    const int savedErrno = errno;
    if (SampleWanted.exchange(false)) {
        SampleCount = ::backtrace(SampleFrames, SampleCapacity);
        ::sem_post(&SampleDone);
    }
    errno = savedErrno;
}

std::once_flag CrashHandlerOnce;
alignas(16) char AlternateStack[256 * 1024];

} // namespace

int StackSampleSignal() {
    return SIGRTMIN + 3;
}

void InstallStackSampler() {
    std::call_once(SamplerOnce, [] {
        ::sem_init(&SampleDone, 0, 0);
        void* warmUp[4];
        ::backtrace(warmUp, 4); // loads the unwinder now, not inside a handler
        struct sigaction action {};
        action.sa_handler = OnSampleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(StackSampleSignal(), &action, nullptr);
    });
}

bool SampleThreadStack(pthread_t thread, std::vector<void*>& frames, int timeoutMs) {
    frames.clear();
    InstallStackSampler();
    std::lock_guard guard(SampleLock);
    while (::sem_trywait(&SampleDone) == 0) {
    }
    SampleWanted.store(true);
    if (::pthread_kill(thread, StackSampleSignal()) != 0) {
        SampleWanted.store(false);
        return false;
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    int rc;
    while ((rc = ::sem_timedwait(&SampleDone, &deadline)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        SampleWanted.store(false);
        return false;
    }
    // Frames 0 and 1 are the handler and the kernel's signal trampoline.
    const int count = SampleCount;
    for (int i = std::min(2, count); i < count; ++i)
        frames.push_back(SampleFrames[i]);
    return true;
}

void PrepareCrashLogPath() {
    const QByteArray dir = QFile::encodeName(QDir::cleanPath(LogsDir) + u'/');
    CrashLogsDirLength.store(0);
    if (!LogsDir.isEmpty() && size_t(dir.size()) < PathCapacity) {
        std::memcpy(CrashLogsDir, dir.constData(), size_t(dir.size()));
        CrashLogsDirLength.store(size_t(dir.size()));
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    LocalTimeOffset.store(local.tm_gmtoff);
}

void InstallCrashHandler() {
    PrepareCrashLogPath();
    InstallStackSampler();
    std::call_once(CrashHandlerOnce, [] {
        std::set_terminate(OnTerminate);
        stack_t stack{};
        stack.ss_sp = AlternateStack;
        stack.ss_size = sizeof AlternateStack;
        ::sigaltstack(&stack, nullptr);
        for (int signal : FatalSignals) {
            struct sigaction action {};
            action.sa_sigaction = OnFatalSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
            ::sigaction(signal, &action, nullptr);
        }
    });
}
