#pragma once
// What the main window asks of the AI host: the wake-up start, its periodic
// work, the welcome among the start-up questions and the room of its toggle
// in the status bar. Implemented and registered by app/Program.cpp, which
// joins the AI host to the window.
#include <QString>

class QWidget;

class IAIHostShell {
public:
    virtual ~IAIHostShell() = default;
    // A start by the wake-up URL for the database: true when the window
    // starts minimised; whether that start waits for the user.
    virtual bool AIColdStart(const QString& FileName) = 0;
    virtual bool AIColdStartWaiting() = 0;
    // The periodic work of the idle passes.
    virtual void AIHostPeriodic() = 0;
    // The welcome as one of the start-up questions: 1 shown, 2 not yet (the
    // window is not free), 0 nothing to show; whether it is due (cheap;
    // asked on idle passes).
    virtual int AIShowWelcome() = 0;
    virtual bool AIWelcomeDue() = 0;
    // The room the toggle takes in the status bar out of Spare pixels.
    virtual int AIToggleReserve(QWidget* StatusBar, int Spare) = 0;
};
