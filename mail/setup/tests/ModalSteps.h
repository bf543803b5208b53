#pragma once
// Answers the next modal dialog of a type as soon as it shows, so a test
// can drive a dialog that its caller runs with exec().

#include <QApplication>
#include <QTimer>
#include <functional>

template <class T> void OnNextModal(std::function<void(T&)> Step) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Step] {
        if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            Step(*dialog);
        }
    });
    timer->start();
}
