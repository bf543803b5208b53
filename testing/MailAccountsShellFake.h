#pragma once
// A recording stand-in for the mail accounts as the shell and the modules
// see them: the commands (the wizards, the key manager, the freeing of the
// sender icons) append their names to Calls, or to the list Record points
// to; the answers are the test's to set (unset: no default account, no
// message account, no names, no notice texts). The sender icons painted are
// kept by address. Registered while it lives (the one registered before
// comes back after it). Test programs that include this link vexa_ui_shell.

#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

class TMailAccountsShellFake final : public IMailAccountsShell {
public:
    QStringList Calls;
    QStringList* Record = &Calls;
    QStringList DrawnSenders;
    std::function<qint64(TDB&)> DefaultAccount = [](TDB&) { return qint64(0); };
    std::function<qint64(TDB&, qint64)> AccountOfMessage = [](TDB&, qint64) { return qint64(0); };
    std::function<QString(qint64)> AccountName = [](qint64) { return QString(); };
    std::function<bool(qint64, QString&, QString&, QString&)> Notice = [](qint64, QString&, QString&, QString&) {
        return false;
    };
    // Runs after the add-account wizard was recorded.
    std::function<void()> OnAddMailAccount;

    TMailAccountsShellFake() : FScope(this) {}

    void AddMailAccount() override {
        *Record << QStringLiteral("AddMailAccount");
        if (OnAddMailAccount) OnAddMailAccount();
    }
    void ShowPGPKeys() override { *Record << QStringLiteral("ShowPGPKeys"); }
    void RunPGPWizard() override { *Record << QStringLiteral("RunPGPWizard"); }
    qint64 DefaultMailAccount(TDB& DB) override { return DefaultAccount(DB); }
    qint64 MessageAccount(TDB& DB, qint64 idMessage) override { return AccountOfMessage(DB, idMessage); }
    QString MailAccountName(qint64 idAccount) override { return AccountName(idAccount); }
    bool NewMailNotice(qint64 idMessage, QString& Sender, QString& Subject, QString& Body) override {
        return Notice(idMessage, Sender, Subject, Body);
    }
    void DrawSenderIcon(QPainter&, const QRect&, const QString& Address, const QString&, bool) override {
        DrawnSenders << Address;
    }
    void ClearSenderPictures() override { *Record << QStringLiteral("ClearSenderPictures"); }

private:
    TShellInterfaceScope<IMailAccountsShell> FScope;
};

} // namespace vexatest
