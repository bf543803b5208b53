#pragma once
// The small "AI" button in the main window's status bar: shows whether the
// AI pipe listener runs and switches AI access on and off. Made by the AI
// host, owned by the status bar, found there by its object name
// "AIToggleButton". It takes a slot at the left of the second-last panel,
// which the main window's status-bar layout reserves through Reserve.

#include "ai/host/AIHostRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStatusBar;

using TAIToggleLog = std::function<void(const QString&)>;

class TAIToggleButton : public QWidget {
public:
    // Panels gives the bar's panels in order (the main window's list).
    static TAIToggleButton* CreateOn(QWidget* Bar, std::function<QList<QWidget*>()> Panels);
    ~TAIToggleButton() override;

    void SetView(TAIToggleView View, TAIToggleUpdates Updates);
    int Reserve(int Spare);
    void Layout();

    TAIToggleView FView = atvHidden;
    TAIToggleUpdates FUpdates;
    std::function<void()> FOnToggle;
    TAIToggleLog FOnLog;
    int FSlot = 0;
    // Re-divides the bar's panels (the main window's resize handler).
    std::function<void()> FRelayout;

    // The colours of a view: fill (invalid for none), outline, text.
    struct TColours {
        QColor Fill, Outline, Text;
    };
    static TColours ColoursOf(TAIToggleView View, bool Dark);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TAIToggleButton(QWidget* Bar, std::function<QList<QWidget*>()> Panels);
    QPointer<QWidget> FBar;
    std::function<QList<QWidget*>()> FPanels;
    bool FInLayout = false;
    bool FLayoutPosted = false;
    QPointer<QWidget> FSlotPanel;
    int FSlotApplied = 0;
    QPointer<QWidget> FGapPanel;
};

// The status bar's reserve for the toggle (the main window's resize
// handler calls it); 0 without the toggle.
int AIToggleReserve(QWidget* StatusBar, int Spare);
