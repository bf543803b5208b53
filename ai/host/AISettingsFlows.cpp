/*
 * Runs the settings window's and the users dialog's actions on the AI user over step interfaces.
 * Each flow calls its step, turns a std::exception into a TAISettingsError through SettingsErrorOf
 * and logs the exception's class name rather than its message. SettingsErrorText then makes the
 * text for the user from the operation and that error. After an edit or a removal attempt the
 * users dialog flows end in RecheckAIRow, so the row follows what is read back and not what the
 * step reported.
 */
#include "ai/host/AISettingsFlows.h"

#include "ai/server/AIPipe.h"
#include "core/db/client/IBError.h"
#include "core/utils/LangText.h"

namespace {

constexpr int NoPermissionCode = 335544352;

template <class TSteps> void SafeLog(TSteps& Steps, const QString& Line) {
    try {
        Steps.Log(Line);
    } catch (...) {
        // The log is the place failures go; it has nowhere further to report.
    }
}

// What must end with an opening parenthesis; the closing one is added here.
QString Failed(const char* What, const std::exception& E) {
    return QString::fromLatin1(What) + AIExceptionClassName(E) + u')';
}

} // namespace

// The first match wins. A plain EIBError means missing rights only with NoPermissionCode; with
// another code it ends as aseOther.
TAISettingsError SettingsErrorOf(const std::exception& Error) {
    if (dynamic_cast<const EAIUserNotFound*>(&Error)) return aseGone;
    if (dynamic_cast<const EAIUserLoginError*>(&Error)) return aseServerLogin;
    if (dynamic_cast<const EIBInterBaseRoleError*>(&Error)) return aseNoRights;
    if (const auto* ib = dynamic_cast<const EIBError*>(&Error); ib && ib->IBErrorCode() == NoPermissionCode)
        return aseNoRights;
    return aseOther;
}

QString SettingsErrorText(TAISettingsOperation Operation, TAISettingsError Error) {
    QString text;
    switch (Error) {
    case aseNotReady:
        return GetLangStr(7454);
    case aseGone:
        return GetLangStr(7520);
    case aseNoRights:
        text = GetLangStr(7521);
        break;
    case aseServerLogin:
        text = GetLangStr(7522);
        break;
    case aseOther:
        // The text numbers follow the values of TAISettingsOperation: asoRead gives 7523 and
        // asoRemove, with value 3, gives 7526. Reordering that enum would show the wrong messages.
        text = GetLangStr(7523 + int(Operation));
        break;
    }
    // aseNotReady and aseGone have returned above, so they go without this added sentence.
    if (Operation == asoPassword) text += u' ' + GetLangStr(7527);
    return text;
}

QString AIAccessName(TAIUserAccess Access) {
    switch (Access) {
    case auaReadOnly:
        return QStringLiteral("read-only");
    case auaAssistant:
        return QStringLiteral("assistant");
    case auaCustom:
        break;
    }
    return QStringLiteral("custom");
}

// Preset is left untouched for custom rights, so the result must be checked before it is used.
bool PresetOfAccess(TAIUserAccess Access, TAIUserPreset& Preset) {
    if (Access == auaCustom) return false;
    Preset = Access == auaReadOnly ? aupReadOnly : aupAssistant;
    return true;
}

bool PresetChangeNeeded(TAIUserAccess Access, TAIUserPreset Chosen) {
    TAIUserPreset current;
    // Custom rights match neither preset and so need the change whichever is chosen. The order of
    // the two tests also keeps current from being read before it is set.
    return !PresetOfAccess(Access, current) || current != Chosen;
}

QString PresetChangeWarning(TAIUserAccess Access, TAIUserPreset Chosen) {
    if (Access != auaCustom) return {};
    return GetLangStr(7519).replace(QStringLiteral("%s"), GetLangStr(Chosen == aupReadOnly ? 7511 : 7512));
}

// On failure Info keeps its defaults and only Error tells what happened. Exceptions not derived
// from std::exception pass out.
TAISettingsRun RunPresetChange(IAIUserSettingsSteps& Steps, TAIUserPreset Preset) {
    TAISettingsRun run;
    try {
        run.Info = Steps.SetPreset(Preset);
        run.Done = true;
    } catch (const std::exception& e) {
        run.Error = SettingsErrorOf(e);
        SafeLog(Steps, Failed("AI settings: the preset was not changed (", e));
        return run;
    }
    SafeLog(Steps, QStringLiteral("AI settings: the AI user %1 now has the preset %2; its open sessions end")
                       .arg(run.Info.IdUser)
                       .arg(AIAccessName(run.Info.Access)));
    return run;
}

TAISettingsRun RunUserRemoval(IAIUserSettingsSteps& Steps, qint32 IdUser) {
    TAISettingsRun run;
    try {
        Steps.RemoveUser();
        run.Done = true;
        SafeLog(Steps, QStringLiteral("AI settings: the AI user %1 was removed").arg(IdUser));
    } catch (const std::exception& e) {
        run.Error = SettingsErrorOf(e);
        SafeLog(Steps, Failed("AI settings: the AI user was not removed (", e));
    }
    // A failure here is only logged: Done and Error go on describing the removal itself.
    try {
        Steps.RefreshHost();
    } catch (const std::exception& e) {
        SafeLog(Steps, Failed("AI settings: the host could not follow the AI user (", e));
    }
    return run;
}

TAIReissueResult RunPasswordReissue(IAIReissueSteps& Steps, QString& Proposed) {
    TAIReissueResult result;
    QString& password = Proposed;
    // The destructor wipes the caller's Proposed on every way out, also when a step throws.
    struct TWipe {
        QString& Text;
        ~TWipe() { WipeAIText(Text); }
    } wipe{password};
    for (;;) {
        QString edited;
        const bool asked = Steps.AskPassword(password, edited);
        // A null Edited means that the text was left as shown. An empty but not null one counts as
        // an edit and goes to the password check.
        if (asked && !edited.isNull() && edited != password) {
            WipeAIText(password);
            password = edited;
        }
        WipeAIText(edited);
        if (!asked) {
            SafeLog(
                Steps,
                QStringLiteral(
                    "AI settings: the reissue of the password was cancelled; the password has not changed"));
            result.Outcome = aroCancelled;
            return result;
        }
        if (IsValidAIPassword(password)) break;
        // The loop asks again with the rejected text as the proposal, so the user can correct it
        // instead of starting over.
        Steps.Tell(GetLangStr(7453));
    }
    // Asked after the dialog has closed, so that the answer holds for the moment of SetPassword
    // and not for the time before the user typed.
    if (!Steps.Ready()) {
        result.Outcome = aroFailed;
        result.Error = aseNotReady;
        SafeLog(Steps, QStringLiteral("AI settings: no new password was set: the database is not ready"));
    } else {
        try {
            const TAIUserInfo info = Steps.SetPassword(password);
            result.Outcome = aroSet;
            SafeLog(Steps, QStringLiteral(
                               "AI settings: a new password of the AI user %1 was set; its open sessions end")
                               .arg(info.IdUser));
        } catch (const std::exception& e) {
            result.Outcome = aroFailed;
            result.Error = SettingsErrorOf(e);
            SafeLog(Steps, Failed("AI settings: no new password was set (", e));
        }
    }
    if (result.Outcome == aroFailed) Steps.Tell(SettingsErrorText(asoPassword, result.Error));
    return result;
}

bool IsAIUserId(qint32 RowUserId, qint32 AIUserId) {
    // An AIUserId of 0 or less stands for no AI user; without the first test a row with id 0 would
    // match it.
    return AIUserId > 0 && RowUserId == AIUserId;
}

int UsersDialogAction(bool IsAIRow, TAIUsersDlgCommand Command) {
    if (!IsAIRow) return 0;
    switch (Command) {
    case udcEdit:
        return 1;
    case udcDelete:
        return 2;
    case udcAttach:
        return 3;
    case udcOK:
        return 4;
    }
    return 0;
}

bool UsersDialogHookWanted(TAIUsersDlgAIState State) {
    return State != udsUnknown;
}

// Only a definite udsNone drops the row. When the read fails the state is udsUnknown and the row
// stays, since nothing shows that the user is gone.
TAIUsersDlgAIState RecheckAIRow(IAIUsersDlgSteps& Steps) {
    TAIUsersDlgAIState state = udsUnknown;
    try {
        state = Steps.ReadAIUser();
    } catch (const std::exception& e) {
        SafeLog(Steps, Failed("AI users dialog: the AI user could not be read (", e));
        state = udsUnknown;
    }
    if (state == udsNone) Steps.DropRow();
    return state;
}

TAIUsersDlgAIState RunUsersDlgEdit(IAIUsersDlgSteps& Steps) {
    try {
        Steps.OpenSettings();
    } catch (const std::exception& e) {
        SafeLog(Steps, Failed("AI users dialog: the settings failed (", e));
    }
    // Checked even after OpenSettings threw, because the AI user may have been removed before the
    // failure.
    return RecheckAIRow(Steps);
}

QString UsersDlgDeleteQuestion() {
    return GetLangStr(7518) + QStringLiteral("\n\n") + GetLangStr(7542);
}

// Removed and Dropped can differ. If the user was already gone, Remove fails with aseGone, the
// error is shown and Removed stays false, yet the recheck reads udsNone and Dropped becomes true.
TAIUsersDlgDeleteResult RunUsersDlgDelete(IAIUsersDlgSteps& Steps) {
    TAIUsersDlgDeleteResult result;
    if (!Steps.Confirm(UsersDlgDeleteQuestion())) return result;
    result.Confirmed = true;
    TAISettingsRun run;
    try {
        run = Steps.Remove();
    } catch (const std::exception& e) {
        SafeLog(Steps, Failed("AI users dialog: the removal failed (", e));
        run = TAISettingsRun();
        run.Error = SettingsErrorOf(e);
    }
    result.Removed = run.Done;
    if (!run.Done) Steps.ShowError(SettingsErrorText(asoRemove, run.Error));
    result.Dropped = RecheckAIRow(Steps) == udsNone;
    return result;
}
