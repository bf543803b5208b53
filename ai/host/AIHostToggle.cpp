// The AI host's part in the main window: the status-bar toggle, the access
// switch, the Tools menu item and the notices of the idle passes.
#include "ai/host/AIHost.h"

#include "ai/host/AIHostLog.h"
#include "ai/host/AISettings.h"
#include "ai/host/ChatGPTSettings.h"
#include "ai/host/windows/AIJournalFrm.h"
#include "ai/host/windows/AIToggleButton.h"
#include "ai/host/windows/AIWelcomeFrm.h"
#include "ai/host/windows/AIWindowOps.h"
#include "core/settings/ActionLog.h"
#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/MessageBoxes.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

namespace {

// Called from inside catch blocks, where there is a current exception to name; the result goes
// into the log line.
QString ToggleClassName() {
    return CurrentExceptionClassName();
}

// Null both when there is no main window and when the window does not implement IMainWindow, so
// callers need one check for the two cases.
IMainWindow* ToggleMainForm() {
    return dynamic_cast<IMainWindow*>(AIMainWindow());
}

// Takes the kinds that ToggleNoticeKind and ConnectorNoticeDecision share: 1 and 11 have texts of
// their own, and 0 falls to the default.
QString NoticeKindText(int Kind) {
    switch (Kind) {
    case 1:
        return QStringLiteral("the extension of Claude Desktop is to be installed again");
    case 11:
        return QStringLiteral("the ChatGPT desktop app is to be restarted");
    default:
        return QStringLiteral("the AI app is to be restarted");
    }
}

bool Terminating() {
    return QCoreApplication::closingDown() || !QCoreApplication::instance();
}

} // namespace

// Computed afresh on each call, so it follows the flags at that moment. Inside SwitchAccess and
// EnableForWizard FToggling makes the result busy. A missing Locked callback counts as not locked.
TAIToggleView TAIHost::ToggleView() {
    const bool Busy =
        AIHostBusy(FBusy || FToggling || FExit.Active(), FDraining, bool(FPending), FThreadsStopped);
    return ToggleViewRule(DatabaseConnected(), FProgram.Locked && FProgram.Locked(), FHasAIUser,
                          AccessEnabled(), Listening(), Busy);
}

TAIToggleUpdates TAIHost::ToggleUpdates() const {
    TAIToggleUpdates U;
    // The restart count includes the ChatGPT ones. With 3 restarts, 1 of them ChatGPT, both
    // restart values are set; with 2 of 2 only atuRestartChatGPT is, because 2 < 2 is false.
    if (FConnectorRestartChatGPT < FConnectorRestart) U.Include(atuRestart);
    if (FConnectorReinstall > 0) U.Include(atuReinstall);
    if (FConnectorRestartChatGPT > 0) U.Include(atuRestartChatGPT);
    return U;
}

// Creates the button at the first view that is not hidden and updates it from then on. Exceptions
// end in the log, so callers can use it as a last step without a guard.
void TAIHost::RefreshToggle() {
    IMainWindow* F = ToggleMainForm();
    if (!F || !F->StatusBar()) return;
    try {
        const TAIToggleView V = ToggleView();
        // The button is looked up by its object name each time, so the host holds no pointer that
        // could outlive the status bar.
        auto* B = F->StatusBar()->findChild<TAIToggleButton*>(QStringLiteral("AIToggleButton"),
                                                              Qt::FindDirectChildrenOnly);
        if (!B) {
            if (V == atvHidden) return;
            OpenLog();
            // F is a raw pointer that the callbacks keep. The QPointer turns null when the window
            // is destroyed, and the callbacks test it before they touch F.
            const QPointer<QWidget> Window(F->Widget());
            B = TAIToggleButton::CreateOn(F->StatusBar(), [Window, F] {
                QList<QWidget*> P;
                if (Window)
                    for (int i = 0; i < F->StatusPanelCount(); ++i)
                        P.append(static_cast<QWidget*>(F->StatusPanel(i)));
                return P;
            });
            B->FRelayout = [Window, F] {
                if (Window) F->StatusBar1Resize(nullptr);
            };
            // The button belongs to the status bar and can outlive the host. The weak pointer lets
            // its callbacks see that the host is gone before they use this.
            const std::weak_ptr<bool> Alive = FAlive;
            B->FOnToggle = [this, Alive] {
                if (Alive.expired()) return;
                // A click is the top of its own call chain: nothing may escape into the event loop.
                try {
                    ToggleClick();
                } catch (...) {
                    OpenLog();
                    Log(QStringLiteral("AI access: the toggle failed (%1)").arg(ToggleClassName()));
                }
            };
            B->FOnLog = [this, Alive](const QString& Line) {
                if (!Alive.expired()) Log(Line);
            };
        }
        // Also reached with atvHidden when the button exists already; the early return above
        // covers the missing button alone.
        B->SetView(V, ToggleUpdates());
    } catch (...) {
        OpenLog();
        Log(QStringLiteral("AI toggle: the element could not be updated (%1)").arg(ToggleClassName()));
    }
}

// A badge takes precedence over the switch: with a notice kind of 0, 1 or 11 the click opens that
// notice and leaves access as it is. With -1 it switches access.
void TAIHost::ToggleClick() {
    const TAIToggleView V = ToggleView();
    const int Kind = ToggleNoticeKind(V, ToggleUpdates());
    if (Kind >= 0) {
        OpenLog();
        Log(QStringLiteral("AI toggle: the click opens the window (%1)").arg(NoticeKindText(Kind)));
        // A set callback replaces the real window. False means the window does not offer "Don't
        // show this message again", since the user asked for it.
        if (FShowNoticeWindow)
            FShowNoticeWindow(Kind, false);
        else
            ShowConnectorNoticeWindow(Kind, false);
        return;
    }
    SwitchAccessFrom(QStringLiteral("with the status bar toggle"));
}

// Shared by the status bar and the settings window, so both follow the same rule. The view is read
// at the moment of the click, and a view without an action does nothing.
void TAIHost::SwitchAccessFrom(const QString& Where) {
    switch (ToggleActionRule(ToggleView())) {
    case TAIToggleAction::SwitchOn:
        SwitchAccess(true, Where);
        break;
    case TAIToggleAction::SwitchOff:
        SwitchAccess(false, Where);
        break;
    case TAIToggleAction::None:
        break;
    }
}

// The setting is written before the listener is touched: if the write fails, the running state
// still agrees with the file. Switching off drains the listener.
void TAIHost::SwitchAccess(bool On, const QString& Where) {
    FToggling = true;
    OpenLog();
    try {
        if (!AIWriteSetting(QStringLiteral("Enabled"), AIBoolText(On),
                            [this](const QString& L) { Log(L); })) {
            Log(QStringLiteral("AI access: Vexa.ini was not written; nothing changed"));
        } else {
            Log(QStringLiteral("AI access: turned %1 %2")
                    .arg(On ? QStringLiteral("on") : QStringLiteral("off"), Where));
            // FToggling is still set here, so this refresh passes the busy state to the button
            // before the slower work of starting or draining begins.
            RefreshToggle();
            if (On) {
                ReadUserState();
                Start();
            } else {
                BeginDrain();
            }
        }
    } catch (...) {
        Log(QStringLiteral("AI access: the toggle failed (%1)").arg(ToggleClassName()));
    }
    // Must be cleared before the last refresh, or the button would be drawn from a busy state that
    // has already ended.
    FToggling = false;
    RefreshToggle();
}

// Reports how far access got: awaOn when the listener runs, awaPending when it has still to come
// up, awaOff otherwise. Unlike SwitchAccess it lets exceptions through to the caller.
TAIWizardAccess TAIHost::EnableForWizard() {
    // Its destructor does the clean-up on each return and on an exception. The flag goes first, so
    // that the refreshes after it see the settled state.
    struct TDone {
        TAIHost* H;
        ~TDone() {
            H->FToggling = false;
            H->RefreshToggle();
            H->RefreshMenu();
        }
    };
    FToggling = true;
    TDone Done{this};
    OpenLog();
    if (!AIWriteSetting(QStringLiteral("Enabled"), QStringLiteral("1"),
                        [this](const QString& L) { Log(L); })) {
        Log(QStringLiteral("AI access: Vexa.ini was not written; access stays off"));
        return awaOff;
    }
    Log(QStringLiteral("AI access: turned on by the AI assistant wizard"));
    // Copied before ReadUserState replaces it. The pair decides about the protocol: from awuNone
    // to awuExists gives action 1, register.
    const TAIWizardUserState Old = FMenuUser;
    ReadUserState();
    FollowProtocol(ProtocolActionForUserChange(Old, FMenuUser));
    Start();
    if (Listening() && !FDraining) return awaOn;
    // An old listener still draining or a pending one counts as on its way only while the
    // database, the AI user and the setting all allow access.
    if ((FDraining || FPending) && DatabaseUsable() && FHasAIUser && AccessEnabled()) return awaPending;
    return awaOff;
}

void TAIHost::RecheckAIUser() {
    const TAIWizardUserState Old = FMenuUser;
    ReadUserState();
    FollowProtocol(ProtocolActionForUserChange(Old, FMenuUser));
    // Only awuNone stops the listener. With awuUnknown it keeps running, because an unknown state
    // does not prove that the user is gone.
    if (FMenuUser == awuNone && Listening() && !FDraining) {
        OpenLog();
        Log(QStringLiteral("AI listener: the database has no AI user any more"));
        BeginDrain();
    }
    RefreshToggle();
    RefreshMenu();
}

void TAIHost::RefreshMenu() {
    TAIWizardMenuState S;
    S.Caption = GetLangStr(7400);
    // The item needs a known user state, because that state decides whether it opens the settings
    // or the wizard.
    S.Enabled = DatabaseUsable() && FMenuUser != awuUnknown;
    S.Settings = FMenuUser == awuExists;
    // Existing entries keep the journal within reach even when the database has no AI user.
    S.JournalVisible = FJournalEntries || FMenuUser == awuExists;
    QWidget* Main = AIMainWindow();
    if (!Main) return;
    try {
        ApplyAIWizardMenuState(S, Main);
        // The item is read back after the update, so the log tells what the menu really shows. The
        // caption loses its mnemonic sign: "&Set up" is logged as "Set up".
        QAction* Item = FindAIWizardMenuItem(Main);
        const QString Line =
            QStringLiteral("AI wizard: the menu item \"%1\" is %2; it opens %3")
                .arg(QString(S.Caption).remove(QLatin1Char('&')),
                     Item && Item->isEnabled() ? QStringLiteral("True") : QStringLiteral("False"),
                     S.Settings ? QStringLiteral("the settings") : QStringLiteral("the wizard"));
        // Logged only when the text differs from the last one, as the menu is refreshed often. A
        // refresh alone does not open the log.
        if (FLog && Line != FMenuLogged) {
            FMenuLogged = Line;
            Log(Line);
        }
    } catch (...) {
        OpenLog();
        Log(QStringLiteral("AI wizard: the menu item could not be updated (%1)").arg(ToggleClassName()));
    }
    // The journal item has a try block of its own, so a failure at the wizard item does not keep
    // it from being updated.
    if (!AIMainWindow()) return;
    try {
        QString Line;
        if (S.JournalVisible) {
            const bool Enabled = UpdateAIJournalMenuItem(DatabaseUsable(), true, Main);
            Line = QStringLiteral("AI journal: the menu item is %1")
                       .arg(Enabled ? QStringLiteral("True") : QStringLiteral("False"));
        } else {
            UpdateAIJournalMenuItem(DatabaseUsable(), false, Main);
            Line = QStringLiteral("AI journal: the menu item is hidden");
        }
        if (FLog && Line != FJournalLogged) {
            FJournalLogged = Line;
            Log(Line);
        }
    } catch (...) {
        OpenLog();
        Log(QStringLiteral("AI journal: the menu item could not be updated (%1)").arg(ToggleClassName()));
    }
}

// A minimised or disabled window counts as not on screen, so messages wait until the user can see
// and use it.
bool TAIHost::MainWindowOnScreen() {
    QWidget* Main = AIMainWindow();
    return Main && Main->isVisible() && !Main->isMinimized() && Main->isEnabled();
}

// Works over several idle passes: the first looks at the settings file and keeps a failure text, a
// later one shows that text once the main window is on screen.
void TAIHost::CheckChatGPT() {
    if (FExit.Active() || Terminating()) return;
    if (!FChatGPTChecked) {
        // Set before the attempt, so that a failing one is not repeated on every idle pass.
        FChatGPTChecked = true;
        try {
            const QString Exe = ConnectorExePath(
                QFileInfo(FProgram.ProgramFile ? FProgram.ProgramFile() : QString()).absolutePath());
            const QString Path = ChatGPTSettingsPath();
            // Both files must exist already; without the connector program or the settings file
            // nothing is written.
            if (QFileInfo::exists(Exe) && QFileInfo::exists(Path)) {
                const TAIChatGPTRun R = PutChatGPTConnectorCommand(Path, Exe);
                if (R.Outcome != TAIChatGPTOutcome::acoNoFile && R.Outcome != TAIChatGPTOutcome::acoNone) {
                    OpenLog();
                    Log(ChatGPTLogLine(QStringLiteral("AI start"), 3, Path, R));
                }
                FChatGPTFailure = ChatGPTStartFailureText(R, Path);
            }
        } catch (...) {
            OpenLog();
            Log(QStringLiteral("AI start: the ChatGPT settings file could not be looked at (%1)")
                    .arg(ToggleClassName()));
        }
        return;
    }
    if (FChatGPTFailure.isEmpty() || !MainWindowOnScreen()) return;
    const QString Text = FChatGPTFailure;
    // Cleared before the box opens. A message box runs its own event loop, and an idle pass in it
    // would otherwise show the same text again.
    FChatGPTFailure.clear();
    if (FShowWarning)
        FShowWarning(Text);
    else
        ExecMessageBox(nullptr, Text, GetLangStr(7500), MB_OK | MB_ICONWARNING);
}

// Gathers what is known without reading the settings file; ShownBefore and SetUpAlready stay false
// until ReadWelcomeFacts fills them. A missing UserAsked callback counts as no open question.
TAIWelcomeFacts TAIHost::ScreenFacts() {
    TAIWelcomeFacts F;
    F.ActivationStart = FColdStart;
    F.DatabaseOpen = DatabaseUsable();
    F.WindowShown = MainWindowOnScreen();
    F.WindowFree = F.WindowShown && !(FProgram.UserAsked && FProgram.UserAsked());
    return F;
}

void TAIHost::ReadWelcomeFacts(TAIWelcomeFacts& Facts) {
    TMemIniFile Ini;
    AILoadSettingsIni(Ini);
    Facts.ShownBefore = WelcomeShownBefore(Ini);
    // Either sign is enough: an AI user in the database or access switched on in the settings. A
    // missing key reads as off.
    Facts.SetUpAlready = FHasAIUser || AIReadBoolKey(Ini, QStringLiteral("Enabled"), false);
}

void TAIHost::ShowWelcome() {
    if (!FWelcomeDue || FExit.Active() || Terminating()) return;
    // The welcome's set-up button opens the set-up wizard: without one the
    // welcome would offer what the program cannot do. It stays due for a
    // program that has it (nothing is written).
    if (!TAIWizardMenuItem::ShowAIWizard) {
        FWelcomeDue = false;
        return;
    }
    bool SetUpPressed = false;
    try {
        // The decision is made twice. The first uses the screen facts alone, so passes that must
        // wait do not read the settings file; the second adds the stored facts and can still turn
        // a 0 into a refusal.
        TAIWelcomeFacts F = ScreenFacts();
        QString Why;
        int Code = WelcomeDecision(F, &Why);
        // Codes 5 and 6 mean later: FWelcomeDue stays set, and the next call decides again.
        if (Code == 5 || Code == 6) return;
        FWelcomeDue = false;
        if (Code == 0) {
            ReadWelcomeFacts(F);
            Code = WelcomeDecision(F, &Why);
        }
        OpenLog();
        // Stored before the window opens. If the file cannot be written the welcome stays away,
        // instead of coming back at every start. Code 2 is stored too, though nothing is shown.
        if (Code == 0 || Code == 2) {
            if (!AIWriteSetting(QStringLiteral("WelcomeShown"), QStringLiteral("1"),
                                [this](const QString& L) { Log(L); })) {
                Log(QStringLiteral("AI welcome: not shown: %1; Vexa.ini was not written").arg(Why));
                return;
            }
        }
        if (Code == 0) {
            Log(QStringLiteral("AI welcome: shown"));
            if (FTelemetry) FTelemetry->Welcome();
            // Set before the window opens, so a connector notice decided meanwhile already knows
            // of the welcome.
            FWelcomeCameUp = true;
            SetUpPressed = FShowWelcomeWindow ? FShowWelcomeWindow() : ShowAIWelcome();
        } else if (Code != 1) {
            Log(QStringLiteral("AI welcome: not shown: ") + Why);
        }
    } catch (...) {
        FWelcomeDue = false;
        OpenLog();
        Log(QStringLiteral("AI welcome: failed (%1)").arg(ToggleClassName()));
    }
    // Runs after the welcome has closed and outside the try block, so an error in the wizard is
    // not logged as a failed welcome.
    if (SetUpPressed) {
        Log(QStringLiteral(
            "AI welcome: \"Set Up AI Assistant...\" pressed; it runs the item \"AI Assistant...\""));
        if (QWidget* Main = AIMainWindow()) Main->activateWindow();
        ClickAIWizardMenuItem();
    }
}

// Leaves Shown and ReinstallShown false; ShowConnectorNotice fills them from the settings file
// once a notice would otherwise come up.
TAIConnectorNoticeFacts TAIHost::ConnectorNoticeFacts() {
    TAIConnectorNoticeFacts F;
    F.Minimum = FInfo ? FInfo->ConnectorMinimum() : QString();
    F.Restart = FConnectorRestart;
    F.Reinstall = FConnectorReinstall;
    F.RestartChatGPT = FConnectorRestartChatGPT;
    F.ReinstallInRun = FReinstallNoticeRun;
    F.ColdStart = FColdStart;
    F.DatabaseOpen = DatabaseUsable();
    F.WindowShown = MainWindowOnScreen();
    F.WindowFree = F.WindowShown && !(FProgram.UserAsked && FProgram.UserAsked());
    F.WelcomePending = FWelcomeDue;
    F.WelcomeCameUp = FWelcomeCameUp;
    return F;
}

void TAIHost::ShowConnectorNotice() {
    if (!FNoticeDue || FExit.Active() || Terminating()) return;
    try {
        TAIConnectorNoticeFacts F = ConnectorNoticeFacts();
        QString Why;
        int Code = ConnectorNoticeDecision(F, &Why);
        // Codes 6 to 10 leave FNoticeDue set, so the next idle pass tries again.
        if (ConnectorNoticeIsLater(Code)) return;
        // Cleared before any window opens, so that an idle pass during the notice cannot open a
        // second one.
        FNoticeDue = false;
        if (ConnectorNoticeComesUp(Code)) {
            TMemIniFile Ini;
            AILoadSettingsIni(Ini);
            F.Shown = ConnectorNoticeShownFor(Ini, F.Minimum);
            F.ReinstallShown = ConnectorNoticeReinstallShownFor(Ini, F.Minimum);
            // The stored facts can turn a notice that would come up into one that stays away, for
            // example when it was already shown for this minimum.
            Code = ConnectorNoticeDecision(F, &Why);
        }
        OpenLog();
        auto Show = [this](int Kind, bool Offer) {
            return FShowNoticeWindow ? FShowNoticeWindow(Kind, Offer)
                                     : ShowConnectorNoticeWindow(Kind, Offer);
        };
        if (Code == 0 || Code == 11) {
            // The restart notices are stored before they are shown, with the minimum as value:
            // they come up once for each minimum, and not at all if the write fails.
            if (AIWriteSetting(QStringLiteral("ConnectorNoticeShown"), F.Minimum,
                               [this](const QString& L) { Log(L); })) {
                Log(QStringLiteral("AI connector notice: shown (%1)").arg(NoticeKindText(Code)));
                Show(Code, false);
            } else {
                Log(QStringLiteral("AI connector notice: not shown: %1; Vexa.ini was not written").arg(Why));
            }
        } else if (Code == 1) {
            // The reinstall notice is held back for this run by the flag alone. It is stored only
            // when the user ticks the box, so a later run can show it again.
            FReinstallNoticeRun = true;
            Log(QStringLiteral("AI connector notice: shown (%1)").arg(NoticeKindText(1)));
            if (Show(1, true)) {
                if (AIWriteSetting(QStringLiteral("ConnectorNoticeReinstallShown"), F.Minimum,
                                   [this](const QString& L) { Log(L); }))
                    Log(QStringLiteral(
                        "AI connector notice: \"Don't show this message again\" checked; it stays away until "
                        "Vexa needs a newer connector"));
                else
                    Log(QStringLiteral("AI connector notice: \"Don't show this message again\" checked; "
                                       "Vexa.ini was not written"));
            }
            // One pass shows one notice. With 1 reinstall and 2 restarts the reinstall comes
            // first, and this lets the next idle pass decide about the restart.
            if (FConnectorRestart > 0) FNoticeDue = true;
        } else if (Code != 5) {
            Log(QStringLiteral("AI connector notice: not shown: ") + Why);
        }
    } catch (...) {
        FNoticeDue = false;
        OpenLog();
        Log(QStringLiteral("AI connector notice: failed (%1)").arg(ToggleClassName()));
    }
}

void AIHostRecheckUser() {
    if (TAIHost* H = AIHost()) H->RecheckAIUser();
}

TAIWizardAccess AIHostEnableForWizard() {
    TAIHost* H = AIHost();
    return H ? H->EnableForWizard() : awaOff;
}

// Without a host the row is built as for a hidden toggle with access off, so the settings window
// still gets a filled row.
void AIHostToggleSettingsRow(TAIToggleSettingsRow& Row) {
    TAIHost* H = AIHost();
    Row = H ? ToggleSettingsRow(H->ToggleView(), H->AccessEnabled()) : ToggleSettingsRow(atvHidden, false);
}

void AIHostSwitchFromSettings() {
    if (TAIHost* H = AIHost()) H->SwitchAccessFrom(QStringLiteral("in the AI assistant settings"));
}

void AIHostIdle() {
    TAIHost* H = AIHost();
    if (!H) return;
    H->CheckChatGPT();
    // The welcome waits for its turn among the main window's start-up
    // questions (AIHostShowWelcome), so that they never come in a row.
    H->ShowConnectorNotice();
}

bool AIHostWelcomeDue() {
    TAIHost* H = AIHost();
    return H && H->WelcomeDue();
}

// Returns 1 when the welcome came up in this call, 2 when it is still waiting and 0 when it is
// settled. The flag is compared with its earlier value because it stays set after the first
// showing.
int AIHostShowWelcome() {
    TAIHost* H = AIHost();
    if (!H || !H->WelcomeDue()) return 0;
    const bool before = H->WelcomeCameUp();
    H->ShowWelcome();
    if (H->WelcomeCameUp() && !before) return 1;
    return H->WelcomeDue() ? 2 : 0;
}

void AIHostWizardDone() {
    if (TAIHost* H = AIHost())
        if (H->FTelemetry) H->FTelemetry->SetUp();
}
