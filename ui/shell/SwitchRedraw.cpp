/*
 * Switches redrawing back on from a timer, which fires only if the reload processes events. The
 * caller must have switched it off first; the constructor does not.
 */
#include "ui/shell/SwitchRedraw.h"

#include <QTimer>
#include <QWidget>

TSwitchRedraw::TSwitchRedraw(QWidget* Window) : FWindow(Window), FTimer(std::make_unique<QTimer>()) {
    FTimer->setSingleShot(true);
    FTimer->setInterval(DelayMilliseconds);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
        if (!FWindow || FSwitchedOn) return;
        FSwitchedOn = true;
        FWindow->setUpdatesEnabled(true);
        FWindow->repaint();
    });
    FTimer->start();
}

TSwitchRedraw::~TSwitchRedraw() {
    FTimer->stop();
    if (FSwitchedOn && FWindow) FWindow->setUpdatesEnabled(false);
}
