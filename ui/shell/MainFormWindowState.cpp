// Minimise and restore: the window lives on the taskbar or, with
// [Options] MinimizeToTray, as a tray icon only; minimising may lock
// modules and release the module windows, and every way back passes the
// password gate of a locked module first. The window manager can restore
// a window without asking, so a refused gate minimises it again at once and
// the module area stays hidden meanwhile. Also the activation, browser-key
// and session-end rules of the window.
#include "ui/shell/MainForm.h"

#include "core/db/schema/Database.h"
#include "core/settings/HandOff.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/Settings.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/NewMailList.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {

// The window's desktop messages and state changes.
class TDesktopWindowEvents : public QObject {
public:
    explicit TDesktopWindowEvents(TMainForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != &FForm) return false;
        switch (int(Event->type())) {
        case TMainForm::TrayIconMessage:
            FForm.WMTrayIconNotify(static_cast<IMainWindow::TWindowMessage*>(Event)->LParam);
            return true;
        case TMainForm::MailTrayIconMessage:
            FForm.WMMailTrayIconNotify(static_cast<IMainWindow::TWindowMessage*>(Event)->LParam);
            return true;
        case TMainForm::MailUnreadMessage:
            FForm.FMailUnreadChanged = true;
            return true;
        case QEvent::WindowStateChange: {
            // The window's own handling first (it shows or hides the
            // children); the minimise state is this unit's, so it is kept.
            const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(Event)->oldState();
            const bool minimized = FForm.FMinimized;
            static_cast<QObject&>(FForm).event(Event);
            FForm.FMinimized = minimized;
            FForm.WindowStateChanged(old);
            return true;
        }
        case QEvent::Move:
            FForm.WindowMoved();
            return false;
        case QEvent::ActivationChange:
            FForm.WMActivate(FForm.isActiveWindow());
            return false;
        case QEvent::LocaleChange:
            if (!FLocalePending) {
                FLocalePending = true;
                QTimer::singleShot(0, &FForm, [this] {
                    FLocalePending = false;
                    FForm.SettingsChanged();
                });
            }
            return false;
        default:
            return false;
        }
    }

private:
    TMainForm& FForm;
    bool FLocalePending = false;
};

// Every event of the application passes the window's filter.
class TDesktopAppEvents : public QObject {
public:
    explicit TDesktopAppEvents(TMainForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress && type != QEvent::Wheel) return false;
        return FForm.AppMessage(Watched, Event);
    }

private:
    TMainForm& FForm;
};

} // namespace

TMainForm::TDesktopSteps::TDesktopSteps(TMainForm* Form) : FForm(Form) {
    Form->installEventFilter(new TDesktopWindowEvents(*Form));
    if (qApp) qApp->installEventFilter(new TDesktopAppEvents(*Form));
    const QPointer<TMainForm> form(Form);
    // A second start's "come to the front" passes the restore gate.
    SetBringToFrontHandler([form] {
        if (!form) return;
        if (form->FMinimized || form->isMinimized() || !form->isVisible())
            form->RestoreRequest();
        else
            BringWindowToFront(form);
    });
    // The mail threads change the list from anywhere; the display runs here.
    NewMailList().SetChangeHandler([form] {
        QMetaObject::invokeMethod(
            qApp,
            [form] {
                if (form) form->UpdateNewMail();
            },
            Qt::QueuedConnection);
    });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, Form, [form](QSessionManager& Manager) {
            if (form && !form->WMQueryEndSession() && Manager.allowsInteraction()) Manager.cancel();
        });
    }
    // The notice timer's first tick comes once the window is made.
    QTimer::singleShot(0, Form, [form] {
        if (!form || !form->Win10MailTimer) return;
        QObject::connect(form->Win10MailTimer, &QTimer::timeout, form, [f = form.data()] { f->Win10MailTimerTimer(); });
        form->Win10MailTimer->setInterval(50);
        form->Win10MailTimer->start();
    });
}

TMainForm::TDesktopSteps::~TDesktopSteps() {
    SetBringToFrontHandler({});
    NewMailList().SetChangeHandler({});
    FForm->DeleteTrayIcon(FForm->FTrayIconData);
    FForm->DeleteTrayIcon(FForm->FMailTrayIconData);
}

bool TMainForm::MinimizesToTray() const {
    if (!Settings::Options::MinimizeToTray) return false;
    return FSystemTrayAvailable ? FSystemTrayAvailable() : false;
}

// ---- Minimise ------------------------------------------------------------------------

void TMainForm::AppMinimize() {
    if (FMinimized || (FActiveForm && FActiveForm->FLoading) || FRestoring) return;
    ShellLog(QStringLiteral("AppMinimize"));
    FMinimized = true;
    FMinimizing = true;
    try {
        if (Settings::Options::MinimizeToTray && !MinimizesToTray())
            ShellLog(QStringLiteral("AppMinimize: no system tray, the window stays on the taskbar"));
        if (MinimizesToTray()) {
            // The module windows are freed while the program sits in the tray.
            if (Connected()) {
                DBSave();
                ReleaseViews();
            }
            AddTrayIcon(FTrayIconData, 1, TrayIconMessage, windowIcon(), QGuiApplication::applicationDisplayName());
            // A minimise request shows the window once more after its state
            // changed: it goes out of sight after that, unless it came back.
            hide();
            QPointer<TMainForm> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && self->FMinimized && self->FTrayIconData.Size != 0) self->hide();
            });
        }
        if (HasDataPassword()) {
            const int modules = Settings::Lock::MinModules;
            LockedModules.fetch_or(quint32(modules));
            // A locked module shows nothing until its password was given.
            const int shown = FViewMode >= 0 ? FViewMode : CurrentModule.load();
            if (shown >= 0 && (LockedModules.load() & (quint32(1) << shown)) && !FModuleAreaHidden) {
                FModuleAreaHidden = true;
                if (FormPan) FormPan->hide();
                if (SubFormPan) SubFormPan->setProperty("VexaHiddenByLock", SubFormPan->isVisibleTo(this));
                if (SubFormPan) SubFormPan->hide();
            }
        }
    } catch (...) {
        FMinimizing = false;
        throw;
    }
    FMinimizing = false;
    if (FRestoreMail) {
        FRestorePending = false;
        QCoreApplication::postEvent(this, new TWindowMessage(MailTrayIconMessage, 0, TrayLeftClick));
    } else if (FRestorePending) {
        FRestorePending = false;
        QPointer<TMainForm> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->RestoreRequest();
        });
    }
    ShellLog(QStringLiteral("AppMinimize OK"));
}

// ---- Restore -------------------------------------------------------------------------

void TMainForm::AppRestore() {
    if (FMinimizing) {
        FRestorePending = true;
        return;
    }
    if (!FMinimized || (FActiveForm && FActiveForm->FLoading)) return;
    ShellLog(QStringLiteral("AppRestore"));
    FRestoring = true;
    FMinimized = false;
    try {
        const bool tray = FTrayIconData.Size != 0;
        if (tray) {
            DeleteTrayIcon(FTrayIconData);
            show();
        }
        Qt::WindowStates state = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        if (Settings::Layout::Maximized) state |= Qt::WindowMaximized;
        setWindowState(state);
        if (!isVisible()) show();
        if (FModuleAreaHidden) {
            FModuleAreaHidden = false;
            if (FormPan) FormPan->show();
            if (SubFormPan && SubFormPan->property("VexaHiddenByLock").toBool()) SubFormPan->show();
        }
        if (tray) {
            if (Connected()) RestoreViews();
            BringWindowToFront(this);
        }
        if (ProgramLocked) {
            ProgramLocked = false;
            DBOpen(ExpandDatabasePath(Settings::Files::LastOpenFile()), false, -1, true);
        } else if (HasDataPassword() && Settings::Lock::MinPrivate) {
            Settings::Options::ExportPrivate = false;
            if (!AllModulesHidePrivate()) {
                for (auto& hide : HidePrivateInModule) hide = true;
                if (FActiveForm) FActiveForm->UpdateData();
            }
        }
    } catch (...) {
        FRestoring = false;
        throw;
    }
    FRestoring = false;
    ShellLog(QStringLiteral("AppRestore OK"));
}

void TMainForm::RestoreRequest() {
    if (FRestoring) return;
    if (FMinimizing) {
        FRestorePending = true;
        return;
    }
    if (!FRestoreAllowed) {
        const int shown = FViewMode >= 0 ? FViewMode : CurrentModule.load();
        if (shown >= 0 && (LockedModules.load() & (quint32(1) << shown)) && !CheckPasswordRestoring()) return;
    }
    const bool allowed = FRestoreAllowed;
    FRestoreAllowed = true;
    try {
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        if (!isVisible() && FTrayIconData.Size == 0) show();
    } catch (...) {
        FRestoreAllowed = allowed;
        throw;
    }
    FRestoreAllowed = allowed;
    if (FMinimized) AppRestore();
}

void TMainForm::WindowStateChanged(Qt::WindowStates OldState) {
    const bool minimized = windowState() & Qt::WindowMinimized;
    const bool wasMinimized = OldState & Qt::WindowMinimized;
    // The saved layout keeps whether the window was maximised.
    if (isVisible() && !minimized && !(windowState() & Qt::WindowFullScreen))
        Settings::Layout::Maximized = bool(windowState() & Qt::WindowMaximized);
    if (minimized && !wasMinimized) {
        // A minimise through the window frame runs the program's own.
        if (!FMinimized) AppMinimize();
        return;
    }
    if (!minimized && wasMinimized && FMinimized && !FRestoring && !FRestoreAllowed && !FMinimizing) {
        // The window manager restored the window: the gate decides now, and
        // a refused password sends the window back at once.
        const int shown = FViewMode >= 0 ? FViewMode : CurrentModule.load();
        if (shown >= 0 && (LockedModules.load() & (quint32(1) << shown)) && !CheckPasswordRestoring()) {
            QPointer<TMainForm> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && self->FMinimized) self->showMinimized();
            });
            return;
        }
        AppRestore();
    }
}

void TMainForm::WindowMoved() {
    // Only an ordinary window's place is kept.
    if (!isVisible() || FMinimized || isMinimized() || isMaximized() || isFullScreen()) return;
    QRect bounds = Settings::Layout::WindowBounds(QString());
    bounds.moveTopLeft(geometry().topLeft());
    Settings::Layout::SetWindowBounds(QString(), bounds);
}

// ---- Tray clicks -----------------------------------------------------------------------

void TMainForm::WMTrayIconNotify(qint64 LParam) {
    if (LParam == TrayLeftClick) {
        const quint64 now = ShellTickCount();
        // A double click is one.
        if (FTrayClicked && now - FLastTrayClick < 2000) return;
        FTrayClicked = true;
        FLastTrayClick = now;
        if (FMinimized)
            TrayRestoreMIClick();
        else
            TrayMinimizeMIClick();
    } else if (LParam == TrayContextClick) {
        BringWindowToFront(this);
        TrayPMPopup();
        if (TrayPM) TrayPM->popup(QCursor::pos());
    }
}

void TMainForm::WMMailTrayIconNotify(qint64 LParam) {
    if (LParam != TrayLeftClick) return;
    if (FMinimizing) {
        FRestoreMail = true;
        return;
    }
    const quint64 now = ShellTickCount();
    if (FRestoreMail)
        FRestoreMail = false;
    else if (FTrayClicked && now - FLastTrayClick < 2000)
        return;
    FTrayClicked = true;
    FLastTrayClick = now;
    bool asked = false;
    if (!FMinimized) {
        BringWindowToFront(this);
    } else {
        if (!RestoreFromTray(vmMail, asked)) return;
        QCoreApplication::processEvents();
    }
    ChangeViewMode(vmMail, !asked);
    if (FViewMode == vmMail) {
        if (IMailWindowShell* mailWindow = ShellInterfaceOrLog<IMailWindowShell>("IMailWindowShell"))
            mailWindow->SelectNewMailFolder(FActiveForm);
    }
    ShellLog(QStringLiteral("WMMailTrayIconNotify OK"));
}

// ---- Activation, browser keys, session end ------------------------------------------------

void TMainForm::WMActivate(bool Active) {
    // The floating navigation panel folds when the window comes back.
    if (Active && FNavOverlay) LeaveNavOverlay();
}

void TMainForm::WMAppCommand(int Command) {
    if (Command == 1)
        ItemsHistoryBack();
    else if (Command == 2)
        ItemsHistoryForward();
}

bool TMainForm::WMQueryEndSession() {
    if (isVisible()) activateWindow();
    // A Dropbox upload that runs must finish first.
    return !FBlockClosing;
}

void TMainForm::WMEndSession(bool Ending) {
    if (Ending) CloseForSessionEnd();
}
