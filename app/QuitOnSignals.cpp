#include "app/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
int SignalPipe[2] = {-1, -1};

void OnSignal(int signal);

std::vector<int> QuitSignals;
std::function<void()> FirstQuitSignalHandler;
int QuitSignalsSeen = 0;

void InstallHandlers() {
    for (int s : QuitSignals) {
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(s, &sa, nullptr);
    }
}

void OnSignal(int signal) {
    const char c = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}
} // namespace

void QuitOnSignals(std::initializer_list<int> signalNumbers) {
    if (SignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
    ::fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &c, 1);
        if (++QuitSignalsSeen == 1 && FirstQuitSignalHandler)
            FirstQuitSignalHandler();
        else
            QCoreApplication::quit();
    });
    QuitSignals.assign(signalNumbers.begin(), signalNumbers.end());
    InstallHandlers();
}

void SetFirstQuitSignalHandler(std::function<void()> handler) {
    FirstQuitSignalHandler = std::move(handler);
}

void ReclaimQuitSignals() {
    InstallHandlers();
}

namespace {
void MaskQuitSignals(int how) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(how, &set, nullptr);
}
} // namespace

void HoldQuitSignals() {
    MaskQuitSignals(SIG_BLOCK);
}

void AcceptQuitSignals() {
    MaskQuitSignals(SIG_UNBLOCK);
}
