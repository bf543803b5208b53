#pragma once
// Stand-ins for the tool windows as the shell and the module windows see
// them: each showing is counted and runs the test's function when it set
// one. Each is registered while it lives. Test programs that include this
// link vexa_ui_shell.

#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToolsShell.h"

#include <functional>

namespace vexatest {

class TGlobalSearchShellFake final : public IGlobalSearchShell {
public:
    int Shown = 0;
    std::function<void()> OnShow;

    TGlobalSearchShellFake() : FScope(this) {}

    void ShowGlobalSearch() override {
        ++Shown;
        if (OnShow) OnShow();
    }

private:
    TShellInterfaceScope<IGlobalSearchShell> FScope;
};

class TAttachmentManagerShellFake final : public IAttachmentManagerShell {
public:
    int Shown = 0;
    std::function<void()> OnShow;

    TAttachmentManagerShellFake() : FScope(this) {}

    void ShowAttachmentManager() override {
        ++Shown;
        if (OnShow) OnShow();
    }

private:
    TShellInterfaceScope<IAttachmentManagerShell> FScope;
};

class TTagExplorerShellFake final : public ITagExplorerShell {
public:
    int Shown = 0;
    std::function<void()> OnShow;

    TTagExplorerShellFake() : FScope(this) {}

    void ShowTagExplorer() override {
        ++Shown;
        if (OnShow) OnShow();
    }

private:
    TShellInterfaceScope<ITagExplorerShell> FScope;
};

} // namespace vexatest
