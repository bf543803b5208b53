#pragma once
// Drives windows that run a loop of their own (message boxes, prompts):
// Once<T>(step) runs step on the first visible top-level T that appears,
// from a timer of the user-interface thread, once. A window that nobody
// handles within the time-out is rejected, so that no test hangs.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace vexauitest {

template <class T> T* VisibleTopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<T*>(widget); found && found->isVisible()) return found;
    return nullptr;
}

// Runs Step once on the first visible T; afterwards the timer goes. Handled
// is set when it ran.
template <class T> std::shared_ptr<bool> Once(std::function<void(T*)> Step, int TimeoutMs = 60000) {
    auto handled = std::make_shared<bool>(false);
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (T* found = VisibleTopLevel<T>()) {
            timer->stop();
            timer->deleteLater();
            *handled = true;
            Step(found);
            return;
        }
        if (clock->elapsed() > TimeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
        }
    });
    timer->start(10);
    return handled;
}

// Processes events until Done() or the time-out; whether Done() held.
inline bool SpinUntil(const std::function<bool()>& Done, int TimeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > TimeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace vexauitest
