#pragma once
// Recording stand-ins for the mail engine as the shell sees it: every call
// without an answer appends its name and arguments to Calls, or to the list
// Record points to when a test shares one among several fakes
// ("StartMailManagers 1", "MailSyncFolder 2 31"); the answers are the
// test's to set (unset: no account, nothing runs, nothing to empty). Each is
// registered while it lives (the one registered before comes back after
// it). Test programs that include this link vexa_ui_shell.

#include "ui/shell/MailTransferShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

class TMailManagersShellFake final : public IMailManagersShell {
public:
    QStringList Calls;
    QStringList* Record = &Calls;
    std::function<int()> AccountCount = [] { return 0; };
    std::function<bool()> Busy = [] { return false; };
    std::function<bool()> ThreadRunning = [] { return false; };

    TMailManagersShellFake() : FScope(this) {}

    void StartMailManagers(bool CheckNow) override { *Record << QStringLiteral("StartMailManagers %1").arg(CheckNow); }
    void StopMailManagers() override { *Record << QStringLiteral("StopMailManagers"); }
    void StopMailThreads() override { *Record << QStringLiteral("StopMailThreads"); }
    bool AnyMailThreadRunning() override { return ThreadRunning(); }
    void ShowMailProgress(bool NoAutoClose) override { *Record << QStringLiteral("ShowMailProgress %1").arg(NoAutoClose); }
    int MailAccountCount() override { return AccountCount(); }
    void MailBeforeClose(bool SendOutbox) override { *Record << QStringLiteral("MailBeforeClose %1").arg(SendOutbox); }
    bool MailBusy() override { return Busy(); }
    void RefreshNewMail() override { *Record << QStringLiteral("RefreshNewMail"); }
    void OptimizeSpamFilter(bool Prune) override { *Record << QStringLiteral("OptimizeSpamFilter %1").arg(Prune); }

private:
    TShellInterfaceScope<IMailManagersShell> FScope;
};

class TMailTransferShellFake final : public IMailTransferShell {
public:
    QStringList Calls;
    QStringList* Record = &Calls;
    std::function<std::vector<TTransferAccount>()> Accounts = [] { return std::vector<TTransferAccount>{}; };
    std::function<std::vector<TMailTrashFolder>()> TrashFolders = [] { return std::vector<TMailTrashFolder>{}; };
    std::function<TMailEmptied(TDB&, qint64)> EmptyFolder = [](TDB&, qint64) { return TMailEmptied{}; };

    TMailTransferShellFake() : FScope(this) {}

    std::vector<TTransferAccount> TransferAccounts() override { return Accounts(); }
    void CheckMail(qint64 idAccount, bool ShowProgress) override {
        *Record << QStringLiteral("CheckMail %1 %2").arg(idAccount).arg(ShowProgress);
    }
    void SendMail(qint64 idAccount, bool ShowProgress) override {
        *Record << QStringLiteral("SendMail %1 %2").arg(idAccount).arg(ShowProgress);
    }
    void CancelIMAPAction(int Action) override { *Record << QStringLiteral("CancelIMAPAction %1").arg(Action); }
    std::vector<TMailTrashFolder> MailTrashFoldersToEmpty() override { return TrashFolders(); }
    TMailEmptied MailEmptyFolder(TDB& DB, qint64 idFolder) override { return EmptyFolder(DB, idFolder); }
    void MailSyncAllFolders(qint64 idAccount) override { *Record << QStringLiteral("MailSyncAllFolders %1").arg(idAccount); }
    void MailSyncFolder(qint64 idAccount, qint64 idFolder) override {
        *Record << QStringLiteral("MailSyncFolder %1 %2").arg(idAccount).arg(idFolder);
    }
    void MailExpunge(qint64 idAccount, qint64 idFolder) override {
        *Record << QStringLiteral("MailExpunge %1 %2").arg(idAccount).arg(idFolder);
    }

private:
    TShellInterfaceScope<IMailTransferShell> FScope;
};

} // namespace vexatest
