#pragma once
// The flows of the AI assistant settings window and of the users dialog's
// hook on the AI user's row: what runs in which order, what is logged and
// how an error becomes a message. They run over small step interfaces that
// the windows implement, so they need neither windows nor a database.

#include "ai/server/AIUsers.h"

#include <QString>
#include <exception>

enum TAISettingsError { aseNotReady, aseGone, aseNoRights, aseServerLogin, aseOther };

struct TAISettingsRun {
    bool Done = false;
    TAISettingsError Error = aseOther;
    TAIUserInfo Info; // after a successful step
};

enum TAIUsersDlgAIState { udsNone, udsExists, udsUnknown };

// Operations named in the settings error texts.
enum TAISettingsOperation { asoRead = 0, asoPreset = 1, asoPassword = 2, asoRemove = 3 };

// Implemented by the settings window.
class IAIUserSettingsSteps {
public:
    virtual ~IAIUserSettingsSteps() = default;
    virtual TAIUserInfo SetPreset(TAIUserPreset Preset) = 0;
    virtual void RemoveUser() = 0;
    // Lets the AI host read the AI user again.
    virtual void RefreshHost() = 0;
    virtual void Log(const QString& Line) = 0;
};

class IAIReissueSteps {
public:
    virtual ~IAIReissueSteps() = default;
    // Shows Current, which the user may change into Edited; false when
    // cancelled.
    virtual bool AskPassword(const QString& Current, QString& Edited) = 0;
    virtual bool Ready() = 0;
    virtual TAIUserInfo SetPassword(const QString& Password) = 0;
    virtual void Tell(const QString& Text) = 0;
    virtual void Log(const QString& Line) = 0;
};

// Implemented by the users dialog's hook.
class IAIUsersDlgSteps {
public:
    virtual ~IAIUsersDlgSteps() = default;
    virtual void OpenSettings() = 0;
    virtual bool Confirm(const QString& Question) = 0;
    virtual TAISettingsRun Remove() = 0;
    virtual TAIUsersDlgAIState ReadAIUser() = 0;
    // Takes the AI user's row out of the dialog's list.
    virtual void DropRow() = 0;
    virtual void ShowError(const QString& Text) = 0;
    virtual void Log(const QString& Line) = 0;
};

// Never aseNotReady: the callers set that themselves.
TAISettingsError SettingsErrorOf(const std::exception& Error);
QString SettingsErrorText(TAISettingsOperation Operation, TAISettingsError Error);
// "read-only", "assistant" or "custom".
QString AIAccessName(TAIUserAccess Access);

// The preset marked for an access kind; false for custom rights (neither).
bool PresetOfAccess(TAIUserAccess Access, TAIUserPreset& Preset);
bool PresetChangeNeeded(TAIUserAccess Access, TAIUserPreset Chosen);
// The question asked before custom rights are replaced; empty otherwise.
QString PresetChangeWarning(TAIUserAccess Access, TAIUserPreset Chosen);

TAISettingsRun RunPresetChange(IAIUserSettingsSteps& Steps, TAIUserPreset Preset);
// The host is asked to follow the AI user whether or not the removal went.
TAISettingsRun RunUserRemoval(IAIUserSettingsSteps& Steps, qint32 IdUser);

enum TAIReissueOutcome { aroCancelled = 0, aroSet = 1, aroFailed = 2 };
struct TAIReissueResult {
    TAIReissueOutcome Outcome = aroCancelled;
    TAISettingsError Error = aseOther; // for aroFailed
};
// Asks until the password follows the AI password rule or the user
// cancels. Proposed is wiped when the run ends.
TAIReissueResult RunPasswordReissue(IAIReissueSteps& Steps, QString& Proposed);

bool IsAIUserId(qint32 RowUserId, qint32 AIUserId);

enum TAIUsersDlgCommand { udcEdit, udcDelete, udcAttach, udcOK };
// 0 the dialog's own handling, 1 open the AI settings, 2 the removal flow,
// 3 show the row disabled with its hint, 4 leave the row untouched.
int UsersDialogAction(bool IsAIRow, TAIUsersDlgCommand Command);
bool UsersDialogHookWanted(TAIUsersDlgAIState State);
// Reads the AI user again and drops its row when it has gone.
TAIUsersDlgAIState RecheckAIRow(IAIUsersDlgSteps& Steps);
TAIUsersDlgAIState RunUsersDlgEdit(IAIUsersDlgSteps& Steps);

struct TAIUsersDlgDeleteResult {
    bool Confirmed = false;
    bool Removed = false;
    bool Dropped = false;
};
// The question of the users dialog before the AI user is removed.
QString UsersDlgDeleteQuestion();
TAIUsersDlgDeleteResult RunUsersDlgDelete(IAIUsersDlgSteps& Steps);
