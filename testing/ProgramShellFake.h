#pragma once
// Stand-ins for what the assembled program gives the main window and the
// modules: each call runs the test's On<Name> function when one is set and
// otherwise does nothing (no mail is handed on: false; the desktop shows
// notices: true). Each is registered while it lives (the one registered
// before comes back after it). Test programs that include this link
// vexa_ui_shell.

#include "ui/shell/ProgramShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

class TProgramShellFake final : public IProgramShell {
public:
    std::function<void()> OnBeforeDatabaseOpen;
    std::function<void()> OnAfterDatabaseOpen;
    std::function<bool(const QString& Subject, const QString& Body, TAttachmentList* Attachments)> OnSendMailMessage;

    TProgramShellFake() : FScope(this) {}

    void BeforeDatabaseOpen() override {
        if (OnBeforeDatabaseOpen) OnBeforeDatabaseOpen();
    }
    void AfterDatabaseOpen() override {
        if (OnAfterDatabaseOpen) OnAfterDatabaseOpen();
    }
    bool SendMailMessage(const QString& Subject, const QString& Body, TAttachmentList* Attachments) override {
        return OnSendMailMessage && OnSendMailMessage(Subject, Body, Attachments);
    }

private:
    TShellInterfaceScope<IProgramShell> FScope;
};

class TProgramStartShellFake final : public IProgramStartShell {
public:
    std::function<void()> OnCheckNewVersion;
    std::function<void()> OnCheckDefaultEmailClient;
    std::function<void(bool Automatic)> OnStartWeatherLocation;

    TProgramStartShellFake() : FScope(this) {}

    void CheckNewVersion() override {
        if (OnCheckNewVersion) OnCheckNewVersion();
    }
    void CheckDefaultEmailClient() override {
        if (OnCheckDefaultEmailClient) OnCheckDefaultEmailClient();
    }
    void StartWeatherLocation(bool Automatic) override {
        if (OnStartWeatherLocation) OnStartWeatherLocation(Automatic);
    }

private:
    TShellInterfaceScope<IProgramStartShell> FScope;
};

class TDesktopNoticesShellFake final : public IDesktopNoticesShell {
public:
    std::function<bool()> OnNotificationsAvailable;
    std::function<void(const QStringList& Texts, bool Silent)> OnShowToast;
    std::function<void(const QString& Title, const QString& Body, const QString& ActionText, const QString& ImagePath)>
        OnShowNotice;
    std::function<void()> OnCancelAllToasts;

    TDesktopNoticesShellFake() : FScope(this) {}

    bool NotificationsAvailable() override { return !OnNotificationsAvailable || OnNotificationsAvailable(); }
    void ShowToast(const QStringList& Texts, bool Silent) override {
        if (OnShowToast) OnShowToast(Texts, Silent);
    }
    void ShowNotice(const QString& Title, const QString& Body, const QString& ActionText,
                    const QString& ImagePath) override {
        if (OnShowNotice) OnShowNotice(Title, Body, ActionText, ImagePath);
    }
    void CancelAllToasts() override {
        if (OnCancelAllToasts) OnCancelAllToasts();
    }

private:
    TShellInterfaceScope<IDesktopNoticesShell> FScope;
};

} // namespace vexatest
