#pragma once
// What the dialog tests share: the English language texts loaded once, and
// a way to answer the next modal dialog that opens.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// Loads the program's English texts (once per test program).
void UseEnglishTexts();

// When the next modal dialog of type T opens, Answer runs on it (and should
// accept or reject it). Returns at once; the answer comes from the event loop.
template <class T>
void AnswerNextDialog(std::function<void(T*)> Answer) {
    auto* Poll = new QTimer;
    Poll->setInterval(0);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Answer] {
        auto* D = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!D || !D->isVisible()) return;
        Poll->stop();
        Poll->deleteLater();
        Answer(D);
    });
    Poll->start();
}

// The same for a window of type T that is modal to its parent only (it is
// no application-modal widget): found among the top-level windows.
template <class T>
void AnswerNextWindow(std::function<void(T*)> Answer) {
    auto* Poll = new QTimer;
    Poll->setInterval(0);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Answer] {
        for (QWidget* W : QApplication::topLevelWidgets()) {
            auto* D = dynamic_cast<T*>(W);
            if (!D || !D->isVisible()) continue;
            Poll->stop();
            Poll->deleteLater();
            Answer(D);
            return;
        }
    });
    Poll->start();
}
