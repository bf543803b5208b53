#pragma once
// A stand-in for the message windows as the shell sees them: each call runs
// the test's On<Name> function when one is set and otherwise does nothing
// (no message window is active: -1); one for the readers, which counts what
// they are told. Registered while it lives (the one
// registered before comes back after it). Test programs that include this
// link vexa_ui_shell.

#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QString>
#include <functional>
#include <vector>

namespace vexatest {

class TMessageWindowsShellFake final : public IMessageWindowsShell {
public:
    std::function<void(const QString&, const QString&, const QString&, const std::vector<TNewMessageAttachment>&)>
        OnNewMessage;
    std::function<void(qint64, const QString&)> OnNewMessageTo;
    std::function<qint64()> OnActiveMessageWindowAccount;
    std::function<void(const QString&)> OnOpenEMLFile;
    std::function<void()> OnRefreshMailReaderAttachments;

    TMessageWindowsShellFake() : FScope(this) {}

    void NewMessage(const QString& Subject, const QString& Body, const QString& Recipients,
                    const std::vector<TNewMessageAttachment>& Attachments) override {
        if (OnNewMessage) OnNewMessage(Subject, Body, Recipients, Attachments);
    }
    void NewMessageTo(qint64 idAccount, const QString& To) override {
        if (OnNewMessageTo) OnNewMessageTo(idAccount, To);
    }
    qint64 ActiveMessageWindowAccount() override {
        return OnActiveMessageWindowAccount ? OnActiveMessageWindowAccount() : -1;
    }
    void OpenEMLFile(const QString& FileName) override {
        if (OnOpenEMLFile) OnOpenEMLFile(FileName);
    }
    void RefreshMailReaderAttachments() override {
        if (OnRefreshMailReaderAttachments) OnRefreshMailReaderAttachments();
    }

private:
    TShellInterfaceScope<IMessageWindowsShell> FScope;
};

// The readers as the shell sees them: the calls are counted.
class TMessageReadersShellFake final : public IMessageReadersShell {
public:
    int ShortcutRefreshes = 0;
    int ContactChanges = 0;

    TMessageReadersShellFake() : FScope(this) {}

    void RefreshReaderShortcuts() override { ++ShortcutRefreshes; }
    void ReadersContactsChanged() override { ++ContactChanges; }

private:
    TShellInterfaceScope<IMessageReadersShell> FScope;
};

} // namespace vexatest
