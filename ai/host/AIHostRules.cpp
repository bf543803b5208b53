/*
 * Decides what the access toggle shows and does, and whether the welcome and the connector notice
 * come up, from facts the caller passes in. ToggleViewRule picks a view, and the action, caption,
 * badge, hint, notice kind and settings row all follow from that view. The two notice decisions
 * return a number and, on request, an English reason. Tests run from top to bottom and the first
 * match wins, so their order is part of the rules.
 */
#include "ai/host/AIHostRules.h"

#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"

bool AIHostBusy(bool Operation, bool Draining, bool ListenerPending, bool ThreadsStopped) {
    return Operation || Draining || ListenerPending || ThreadsStopped;
}

// Hidden beats busy, so a locked database shows no toggle even during an operation. Busy is tested
// before the listener, so a listener that is still starting or stopping does not show as failed.
TAIToggleView ToggleViewRule(bool Connected, bool Locked, bool HasAIUser, bool Enabled, bool NormalListener,
                             bool Busy) {
    if (Locked || !Connected || !HasAIUser) return atvHidden;
    if (Busy) return atvBusy;
    if (!Enabled) return atvOff;
    return NormalListener ? atvOn : atvFailed;
}

TAIToggleAction ToggleActionRule(TAIToggleView View) {
    switch (View) {
    case atvOff:
        return TAIToggleAction::SwitchOn;
    case atvOn:
    // Failed means that access is enabled but no normal listener runs, so a click switches access
    // off.
    case atvFailed:
        return TAIToggleAction::SwitchOff;
    default:
        return TAIToggleAction::None;
    }
}

QString ToggleCaption(TAIToggleView View) {
    switch (View) {
    case atvOff:
        return GetLangStr(17554);
    case atvOn:
        return GetLangStr(17555);
    case atvFailed:
        return GetLangStr(17556);
    case atvBusy:
        return GetLangStr(17557);
    default:
        return QString();
    }
}

// Pending updates stay unmarked while access is off or the toggle is hidden.
bool ToggleBadge(TAIToggleView View, TAIToggleUpdates Updates) {
    return !Updates.Empty() && (View == atvOn || View == atvFailed || View == atvBusy);
}

QString ToggleHint(TAIToggleView View, TAIToggleUpdates Updates) {
    if (!ToggleBadge(View, Updates)) return ToggleCaption(View);
    QString H;
    // At most one restart line appears, and the general one wins. With all three updates set, the
    // hint has texts 17558, 17559 and 17686.
    if (Updates.Contains(atuRestart))
        H += GetLangStr(17558) + QLatin1Char('\n');
    else if (Updates.Contains(atuRestartChatGPT))
        H += GetLangStr(17685) + QLatin1Char('\n');
    if (Updates.Contains(atuReinstall)) H += GetLangStr(17559) + QLatin1Char('\n');
    return H + GetLangStr(17686);
}

// Reinstalling goes first here, although the hint lists a restart before it. The kinds 0, 1 and 11
// equal the codes with which ConnectorNoticeDecision lets the same notices come up.
int ToggleNoticeKind(TAIToggleView View, TAIToggleUpdates Updates) {
    if (!ToggleBadge(View, Updates)) return -1;
    if (Updates.Contains(atuReinstall)) return 1;
    if (Updates.Contains(atuRestart)) return 0;
    return 11;
}

TAIToggleSettingsRow ToggleSettingsRow(TAIToggleView View, bool EnabledFallback) {
    const TAIToggleAction A = ToggleActionRule(View);
    // The fallback counts just for hidden and busy views, which have no action. Busy with the
    // fallback true reads as on, but cannot be clicked.
    const bool On = A == TAIToggleAction::SwitchOff || (A == TAIToggleAction::None && EnabledFallback);
    TAIToggleSettingsRow R;
    R.Status = GetLangStr(On ? 7550 : 7551);
    R.Button = GetLangStr(On ? 7552 : 7553);
    R.CanClick = A != TAIToggleAction::None;
    R.Busy = View == atvBusy;
    return R;
}

namespace {
int Decided(int Code, const char* Why, QString* Text) {
    if (Text) *Text = QString::fromUtf8(Why);
    return Code;
}
} // namespace

// Only 0 lets the welcome come up. Passing obstacles are tested before the lasting reasons: with
// no database open the answer is 4, even if it was shown before. SetUpAlready depends partly on
// the open database, so it comes last.
int WelcomeDecision(const TAIWelcomeFacts& F, QString* Text) {
    if (F.ActivationStart)
        return Decided(3, "an vexaai:// activation started this copy; nothing is marked in Vexa.ini", Text);
    if (!F.DatabaseOpen) return Decided(4, "no database is open", Text);
    if (!F.WindowShown) return Decided(5, "the main window is not on the screen", Text);
    if (!F.WindowFree) return Decided(6, "a window of Vexa stands over the main window", Text);
    if (F.ShownBefore) return Decided(1, "it came up on this computer before", Text);
    if (F.SetUpAlready)
        return Decided(
            2, "the AI assistant is set up already (an AI user in this database or AI access on in Vexa.ini)",
            Text);
    return Decided(0, "it comes up", Text);
}

bool WelcomeShownBefore(const TMemIniFile& Ini) {
    return Ini.ReadString(QStringLiteral("AI"), QStringLiteral("WelcomeShown")).trimmed() ==
           QLatin1String("1");
}

// The codes 0, 1 and 11 bring up a window; the others say why none comes.
int ConnectorNoticeDecision(const TAIConnectorNoticeFacts& F, QString* Text) {
    if (F.Minimum.isEmpty()) return Decided(2, "there is no vexa-mcp.exe next to the exe", Text);
    if (F.Restart <= 0 && F.Reinstall <= 0)
        return Decided(3, "no session of an out-of-date connector is open any more", Text);
    if (F.WelcomeCameUp) return Decided(4, "the welcome of the AI assistant came up in this run", Text);
    if (F.ColdStart) return Decided(6, "an vexaai:// activation started this copy", Text);
    if (!F.DatabaseOpen) return Decided(7, "no database is open", Text);
    if (!F.WindowShown) return Decided(8, "the main window is not on the screen", Text);
    if (!F.WindowFree) return Decided(9, "a window of Vexa stands over the main window", Text);
    if (F.WelcomePending) return Decided(10, "the welcome of the AI assistant is not decided yet", Text);
    if (F.Reinstall > 0 && !F.ReinstallShown && !F.ReinstallInRun)
        return Decided(1, "it comes up: the extension of Claude Desktop is to be installed again", Text);
    // True when all sessions to be restarted belong to ChatGPT: 2 of 2 gives 11, while 1 of 2
    // falls through to the general notice, 0.
    if (F.Restart > 0 && !F.Shown && F.RestartChatGPT >= F.Restart)
        return Decided(11, "it comes up: the ChatGPT desktop app is to be restarted", Text);
    if (F.Restart > 0 && !F.Shown) return Decided(0, "it comes up: the AI app is to be restarted", Text);
    // Reached only with ReinstallInRun set, because the reinstall test above would have matched
    // otherwise. A restart notice still due has gone first.
    if (F.Reinstall > 0 && !F.ReinstallShown)
        return Decided(12, "the window of the extension came up in this run", Text);
    return Decided(5, "it came up for this connector before", Text);
}

namespace {
bool SameVersion(const TMemIniFile& Ini, const char* Key, const QString& Minimum) {
    // An empty minimum must not match an empty or missing entry, which would pass for a notice
    // already shown.
    if (Minimum.isEmpty()) return false;
    // The texts must be equal, not merely the same version in number, so any changed minimum makes
    // the notice due again.
    return Ini.ReadString(QStringLiteral("AI"), QLatin1String(Key)).trimmed() == Minimum;
}
} // namespace

bool ConnectorNoticeShownFor(const TMemIniFile& Ini, const QString& Minimum) {
    return SameVersion(Ini, "ConnectorNoticeShown", Minimum);
}
// Kept under its own key, so a restart notice already shown does not hold back the one about
// reinstalling.
bool ConnectorNoticeReinstallShownFor(const TMemIniFile& Ini, const QString& Minimum) {
    return SameVersion(Ini, "ConnectorNoticeReinstallShown", Minimum);
}
