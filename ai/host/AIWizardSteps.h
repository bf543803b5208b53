#pragma once
// The work of the AI setup wizard when the user confirms the Connect page,
// as a fixed sequence over IAIWizardSteps: create the AI user, hand it the
// owner's defaults, prepare and reveal the result, turn access on, and
// remove the user again when a later step failed, so that no half-made AI
// user stays behind. The wizard window implements the steps.

#include "ai/host/AIWizardUserState.h"
#include "ai/server/AIUsers.h"

#include <QString>
#include <QStringList>
#include <exception>

enum TAIWizardOutcome { awoNotCreated, awoShown, awoRemoved, awoRemoveFailed };
enum TAIWizardError {
    aweNotReady,
    aweNameInvalid,
    awePasswordInvalid,
    aweNameTaken,
    aweExists,
    aweSchemaMissing,
    aweNoMaskBit,
    aweServerLogin,
    aweNoRights,
    aweOther
};

struct TAIWizardRun {
    TAIWizardOutcome Outcome = awoNotCreated;
    TAIWizardError Error = aweNotReady;
    TAIWizardAccess Access = awaOff;
    QStringList Warnings;
};

class IAIWizardSteps {
public:
    virtual ~IAIWizardSteps() = default;
    virtual TAIUserInfo CreateUser() = 0;
    virtual void GiveDefaults() = 0;
    virtual void PrepareResult() = 0;
    virtual TAIWizardAccess EnableAccess() = 0;
    virtual void RevealResult(TAIWizardAccess Access, const QStringList& Warnings) = 0;
    virtual void RemoveUser() = 0;
    virtual void Log(const QString& Line) = 0;
};

// Only exceptions derived from EVexaError are caught; others pass on.
TAIWizardRun RunAIWizardSteps(IAIWizardSteps& Steps);
// Undo of a shown result on leaving the page Ready by Reason ("Back" or
// "Cancel"); the error text, empty on success.
QString RemoveAIWizardUser(IAIWizardSteps& Steps, const QString& Reason);

TAIWizardError AIWizardErrorOf(const std::exception& Error);
QString AIWizardErrorText(TAIWizardError Error);
// The text of the error for a run not created, 7465 or 7466 after a
// removal, none for a shown result.
QString AIWizardRunMessage(const TAIWizardRun& Run);
