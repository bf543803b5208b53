#pragma once
// The mail engine's shell interfaces as the program registers them, for the
// scope of one test: the test's own count of accounts stands in for the
// database's, and each busy answer of the close's wait can be looked at.
// Outside the scope neither is registered, as in the other tests.
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailCheckManager.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <functional>

namespace vexamailtest {

// The implementation of T that Install registers, taken out of the registry
// again.
template <class T> T& ProgramMailShell(void (*Install)()) {
    Install();
    T* program = ShellInterface<T>();
    UnregisterShellInterface<T>(program);
    return *program;
}

class TCloseMailManagers final : public IMailManagersShell {
public:
    explicit TCloseMailManagers(int Accounts)
        : FProgram(ProgramMailShell<IMailManagersShell>(&InstallMailManagersShell)), FAccounts(Accounts),
          FScope(this) {}
    // Hears every answer of MailBusy.
    std::function<void(bool Busy)> OnBusy;

    void StartMailManagers(bool CheckNow) override { FProgram.StartMailManagers(CheckNow); }
    void StopMailManagers() override { FProgram.StopMailManagers(); }
    void StopMailThreads() override { FProgram.StopMailThreads(); }
    bool AnyMailThreadRunning() override { return FProgram.AnyMailThreadRunning(); }
    void ShowMailProgress(bool NoAutoClose) override { FProgram.ShowMailProgress(NoAutoClose); }
    int MailAccountCount() override { return FAccounts; }
    void MailBeforeClose(bool SendOutbox) override { FProgram.MailBeforeClose(SendOutbox); }
    bool MailBusy() override {
        const bool busy = FProgram.MailBusy();
        if (OnBusy) OnBusy(busy);
        return busy;
    }
    void RefreshNewMail() override { FProgram.RefreshNewMail(); }
    void OptimizeSpamFilter(bool Prune) override { FProgram.OptimizeSpamFilter(Prune); }

private:
    IMailManagersShell& FProgram;
    int FAccounts;
    TShellInterfaceScope<IMailManagersShell> FScope;
};

class TProgramMailTransfer {
public:
    TProgramMailTransfer() : FScope(&ProgramMailShell<IMailTransferShell>(&InstallMailTransferEntries)) {}
    IMailTransferShell& operator*() const { return *ShellInterface<IMailTransferShell>(); }
    IMailTransferShell* operator->() const { return ShellInterface<IMailTransferShell>(); }

private:
    TShellInterfaceScope<IMailTransferShell> FScope;
};

} // namespace vexamailtest
