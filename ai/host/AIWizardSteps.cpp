/*
 * Creates the AI user for the setup wizard and sees the result through to the screen, or takes the
 * user away again. RunAIWizardSteps separates fatal steps from harmless ones: failed defaults or
 * access only add a warning, while a password that cannot be shown leads to RemoveUser.
 * RemoveAIWizardUser makes the same removal later, when the user leaves the page after a shown
 * result. Failures become a TAIWizardError or a GetLangStr text for the window.
 */
#include "ai/host/AIWizardSteps.h"

#include "ai/host/AISettingsFlows.h"
#include "ai/server/AIPipe.h"
#include "core/db/client/IBError.h"
#include "core/utils/LangText.h"

namespace {

void SafeLog(IAIWizardSteps& Steps, const QString& Line) {
    try {
        Steps.Log(Line);
    } catch (...) {
        // Nowhere further to report a failing log.
    }
}

void LogFailure(IAIWizardSteps& Steps, const char* What, const std::exception& E) {
    SafeLog(Steps, QStringLiteral("AI wizard: %1 (%2)").arg(QLatin1String(What), AIExceptionClassName(E)));
}

} // namespace

TAIWizardError AIWizardErrorOf(const std::exception& Error) {
    if (dynamic_cast<const EAIUserInvalidName*>(&Error)) return aweNameInvalid;
    if (dynamic_cast<const EAIUserInvalidPassword*>(&Error)) return awePasswordInvalid;
    if (dynamic_cast<const EAIUserNameTaken*>(&Error)) return aweNameTaken;
    if (dynamic_cast<const EAIUserExists*>(&Error)) return aweExists;
    if (dynamic_cast<const EAIUserSchemaMissing*>(&Error)) return aweSchemaMissing;
    if (dynamic_cast<const EAIUserNoFreeMaskBit*>(&Error)) return aweNoMaskBit;
    if (dynamic_cast<const EAIUserLoginError*>(&Error)) return aweServerLogin;
    // Missing rights are recognised by the settings flows' own rule; its other results end as
    // aweOther here.
    if (SettingsErrorOf(Error) == aseNoRights) return aweNoRights;
    return aweOther;
}

QString AIWizardErrorText(TAIWizardError Error) {
    // Indexed by TAIWizardError, so both lists must keep the same order and length: aweNameTaken
    // has value 3 and gives 7456.
    static const int ids[] = {7454, 7455, 7453, 7456, 7457, 7458, 7459, 7460, 7461, 7462};
    return GetLangStr(ids[int(Error)]);
}

QString AIWizardRunMessage(const TAIWizardRun& Run) {
    switch (Run.Outcome) {
    case awoNotCreated:
        return AIWizardErrorText(Run.Error);
    case awoRemoved:
        return GetLangStr(7465);
    case awoRemoveFailed:
        return GetLangStr(7466);
    case awoShown:
        break;
    }
    return {};
}

TAIWizardRun RunAIWizardSteps(IAIWizardSteps& Steps) {
    TAIWizardRun run;
    TAIUserInfo info;
    try {
        info = Steps.CreateUser();
    } catch (const EVexaError& e) {
        LogFailure(Steps, "the AI user was not created", e);
        run.Error = AIWizardErrorOf(e);
        // Outcome is still awoNotCreated from its default. No user exists, so there is nothing to
        // undo.
        return run;
    }
    SafeLog(Steps, QStringLiteral("AI wizard: the AI user %1 was created with the preset %2")
                       .arg(info.IdUser)
                       .arg(AIAccessName(info.Access)));
    try {
        Steps.GiveDefaults();
    } catch (const EVexaError& e) {
        LogFailure(Steps, "the owner's defaults were not given to the AI user", e);
        run.Warnings << GetLangStr(7463);
    }
    bool failed = false;
    // Comes before EnableAccess, so that access is not turned on for a user whose password cannot
    // be shown.
    try {
        Steps.PrepareResult();
    } catch (const EVexaError& e) {
        LogFailure(Steps, "the password could not be shown", e);
        failed = true;
    }
    if (!failed) {
        try {
            run.Access = Steps.EnableAccess();
            if (run.Access == awaOff)
                SafeLog(Steps, QStringLiteral("AI wizard: AI access is not on"));
            else if (run.Access == awaPending)
                SafeLog(Steps, QStringLiteral(
                                   "AI wizard: AI access goes on once the previous listener has stopped"));
        } catch (const EVexaError& e) {
            run.Access = awaOff;
            LogFailure(Steps, "AI access was not turned on", e);
        }
        // Added before RevealResult, which shows the warnings. awaPending brings none, because
        // access still comes on by itself.
        if (run.Access == awaOff) run.Warnings << GetLangStr(7464);
        try {
            Steps.RevealResult(run.Access, run.Warnings);
        } catch (const EVexaError& e) {
            LogFailure(Steps, "the password could not be shown", e);
            failed = true;
        }
    }
    if (!failed) {
        run.Outcome = awoShown;
        return run;
    }
    // The worse outcome is set first and improved only once RemoveUser has returned, so a caught
    // failure leaves it correct.
    run.Outcome = awoRemoveFailed;
    try {
        Steps.RemoveUser();
        run.Outcome = awoRemoved;
        SafeLog(Steps, QStringLiteral("AI wizard: the AI user was removed again"));
    } catch (const EVexaError& e) {
        LogFailure(Steps, "the AI user could not be removed", e);
    }
    return run;
}

QString RemoveAIWizardUser(IAIWizardSteps& Steps, const QString& Reason) {
    try {
        Steps.RemoveUser();
    } catch (const EVexaError& e) {
        SafeLog(Steps,
                QStringLiteral("AI wizard: %1 on the page Ready; the AI user could not be removed (%2)")
                    .arg(Reason, AIExceptionClassName(e)));
        // The same text numbers as SettingsErrorText gives for asoRemove; 7526 is its general
        // removal error.
        switch (SettingsErrorOf(e)) {
        case aseGone:
            return GetLangStr(7520);
        case aseNoRights:
            return GetLangStr(7521);
        case aseServerLogin:
            return GetLangStr(7522);
        default:
            return GetLangStr(7526);
        }
    }
    SafeLog(Steps,
            QStringLiteral("AI wizard: %1 on the page Ready; the AI user was removed again").arg(Reason));
    return {};
}
