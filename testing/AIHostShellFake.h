#pragma once
// A stand-in for the AI host as the shell sees it: the welcome's answers are
// the test's (unset: nothing to show, never due), no wake-up start, no room
// taken in the status bar; the periodic passes are counted. Registered while
// it lives. Test programs that include this link vexa_ui_shell.

#include "ui/shell/AIHostShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <functional>

namespace vexatest {

class TAIHostShellFake final : public IAIHostShell {
public:
    std::function<int()> ShowWelcome;
    std::function<bool()> WelcomeDue;
    int Periodic = 0;

    TAIHostShellFake() : FScope(this) {}

    bool AIColdStart(const QString&) override { return false; }
    bool AIColdStartWaiting() override { return false; }
    void AIHostPeriodic() override { ++Periodic; }
    int AIShowWelcome() override { return ShowWelcome ? ShowWelcome() : 0; }
    bool AIWelcomeDue() override { return WelcomeDue && WelcomeDue(); }
    int AIToggleReserve(QWidget*, int) override { return 0; }

private:
    TShellInterfaceScope<IAIHostShell> FScope;
};

} // namespace vexatest
