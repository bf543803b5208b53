#pragma once
// Keeps a window's redrawing off for at most 150 ms during a long reload:
// when the reload still runs (and lets events through) after that time, the
// window is repainted once with redrawing on; at the end redrawing is off
// again, so that the owner's final repaint is the only other one.

#include <QPointer>
#include <memory>

class QTimer;
class QWidget;

class TSwitchRedraw {
public:
    explicit TSwitchRedraw(QWidget* Window);
    ~TSwitchRedraw();
    TSwitchRedraw(const TSwitchRedraw&) = delete;
    TSwitchRedraw& operator=(const TSwitchRedraw&) = delete;

    static constexpr int DelayMilliseconds = 150;
    bool SwitchedOn() const { return FSwitchedOn; }

private:
    QPointer<QWidget> FWindow;
    std::unique_ptr<QTimer> FTimer;
    bool FSwitchedOn = false;
};
