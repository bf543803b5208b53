#include "app/QuitOnSignals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <QWidget>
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

// Cancels a modal dialog once it is shown (queued: a dialog rejected inside
// its own show would come back when exec() begins).
void CancelModalLater(QDialog* dialog) {
    QTimer::singleShot(0, dialog, [d = QPointer<QDialog>(dialog)] {
        if (d && d->isVisible()) d->reject();
    });
}

bool QuitSignalsHeld() {
    sigset_t current;
    sigemptyset(&current);
    pthread_sigmask(SIG_SETMASK, nullptr, &current);
    return sigismember(&current, SIGTERM) == 1;
}

const char* const QuitHeldProperty = "vexaQuitSignalsHeld";

// Modal dialogs and the quit signals. A question asked while the start opens
// the database runs its own event loop while the signals are held for the
// engine's threads: the signals are accepted while it is shown (the engine's
// threads exist by then; an attach made from inside the dialog's loop holds
// them again for itself) and held again once it is gone. After a quit
// signal each modal dialog shown is cancelled.
class TModalWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isModal()) return false;
        if (type == QEvent::Show) {
            if (QuitSignalsSeen > 0) CancelModalLater(dialog);
            if (QuitSignalsHeld()) {
                dialog->setProperty(QuitHeldProperty, true);
                InstallHandlers();
                AcceptQuitSignals();
            }
        } else if (dialog->property(QuitHeldProperty).toBool()) {
            dialog->setProperty(QuitHeldProperty, QVariant());
            HoldQuitSignals();
        }
        return false;
    }
};

void WatchModalDialogs() {
    static TModalWatcher* watcher = nullptr;
    if (watcher || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    watcher = new TModalWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

void CancelModalDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->isModal())
            CancelModalLater(dialog);
}
} // namespace

bool QuitSignalReceived() {
    return QuitSignalsSeen > 0;
}

void QuitOnSignals(std::initializer_list<int> signalNumbers) {
    if (SignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
    ::fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &c, 1);
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) CancelModalDialogs();
        if (++QuitSignalsSeen == 1 && FirstQuitSignalHandler)
            FirstQuitSignalHandler();
        else
            QCoreApplication::quit();
    });
    QuitSignals.assign(signalNumbers.begin(), signalNumbers.end());
    InstallHandlers();
    WatchModalDialogs();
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
