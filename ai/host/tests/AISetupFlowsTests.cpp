// The flows of the AI settings window, the users dialog's hook and the
// setup wizard's steps, over scripted step objects: the order of the steps,
// every log line and the texts the user gets. Texts are the ids as
// "T<id>", so no wording is assumed.
#include "ai/host/AISettingsFlows.h"
#include "ai/host/AIWizardSteps.h"
#include "core/db/client/IBError.h"
#include "core/utils/LangText.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The language texts are global, so they are installed for each test and cleared after it. An
// expected value such as "T7454" therefore names the text id that the flow picked.
class SetupFlowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TLangTexts texts;
        for (int id = 7440; id < 7560; ++id)
            texts.insert(id, QStringLiteral("T%1").arg(id));
        // Must follow the loop, because it replaces the plain entry for 7519. The custom rights
        // question needs a %s for the preset name, and "T7519" alone would hide whether it was
        // filled in.
        texts.insert(7519, QStringLiteral("T7519 %s"));
        SetLangTexts(texts);
    }
    void TearDown() override { ClearLangTexts(); }
};

// Raises the exception a step is told to raise.
using TRaise = std::function<void()>;
// An empty function stands for a step that succeeds, so a scripted step raises nothing until a
// test assigns one.
void RaiseIf(const TRaise& raise) {
    if (raise) raise();
}
// The auto parameter keeps the concrete exception type, and the lambda throws a copy of exactly
// that type. This matters because the flows choose the error by type and write the class name into
// the log line.
TRaise Raises(auto e) {
    return [e] { throw e; };
}
EIBInterBaseError NoPermission() {
    return EIBInterBaseError(-551, 335544352, QStringLiteral("no permission"));
}

TAIUserInfo User(qint32 id, TAIUserAccess access) {
    TAIUserInfo info;
    info.IdUser = id;
    info.Access = access;
    return info;
}

// The operation changes the text for aseOther, while a missing user or a database that is not
// ready reads the same for each operation listed. A failed password change also gets T7527
// appended, except in those two cases: asoPassword with aseNoRights gives "T7521 T7527", with
// aseGone just "T7520".
TEST_F(SetupFlowsTest, settingsErrorsOfExceptionsAndTheirTexts) {
    EXPECT_EQ(SettingsErrorOf(EAIUserNotFound(QStringLiteral("x"))), aseGone);
    EXPECT_EQ(SettingsErrorOf(EAIUserLoginError(QStringLiteral("x"))), aseServerLogin);
    // The role error shares -551 with the plain permission error but has a different second code,
    // and both give aseNoRights. The -901 error below falls through to aseOther.
    EXPECT_EQ(SettingsErrorOf(EIBInterBaseRoleError(-551, 1, QStringLiteral("x"))), aseNoRights);
    EXPECT_EQ(SettingsErrorOf(NoPermission()), aseNoRights);
    EXPECT_EQ(SettingsErrorOf(EIBInterBaseError(-901, 335544345, QStringLiteral("lock"))), aseOther);
    EXPECT_EQ(SettingsErrorOf(std::runtime_error("x")), aseOther);

    struct Case {
        TAISettingsOperation Op;
        TAISettingsError Error;
        const char* Text;
    } cases[] = {
        {asoRead, aseNotReady, "T7454"},
        {asoRemove, aseGone, "T7520"},
        {asoPreset, aseNoRights, "T7521"},
        {asoPreset, aseServerLogin, "T7522"},
        {asoRead, aseOther, "T7523"},
        {asoPreset, aseOther, "T7524"},
        {asoPassword, aseOther, "T7525 T7527"},
        {asoRemove, aseOther, "T7526"},
        {asoPassword, aseNoRights, "T7521 T7527"},
        {asoPassword, aseServerLogin, "T7522 T7527"},
        {asoPassword, aseGone, "T7520"},
        {asoPassword, aseNotReady, "T7454"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsErrorText(c.Op, c.Error), QLatin1String(c.Text)) << c.Text;
}

TEST_F(SetupFlowsTest, presetsOfAccessKindsAndTheQuestionForCustomRights) {
    // Starts at the other preset, so the first check proves that PresetOfAccess writes its output
    // and does not merely return true.
    TAIUserPreset p = aupAssistant;
    EXPECT_TRUE(PresetOfAccess(auaReadOnly, p));
    EXPECT_EQ(p, aupReadOnly);
    EXPECT_TRUE(PresetOfAccess(auaAssistant, p));
    EXPECT_EQ(p, aupAssistant);
    EXPECT_FALSE(PresetOfAccess(auaCustom, p));

    EXPECT_FALSE(PresetChangeNeeded(auaReadOnly, aupReadOnly));
    EXPECT_TRUE(PresetChangeNeeded(auaReadOnly, aupAssistant));
    // Custom rights equal no preset, so choosing one is a change that has to be written.
    EXPECT_TRUE(PresetChangeNeeded(auaCustom, aupAssistant));
    EXPECT_EQ(PresetChangeWarning(auaCustom, aupReadOnly), QStringLiteral("T7519 T7511"));
    EXPECT_EQ(PresetChangeWarning(auaCustom, aupAssistant), QStringLiteral("T7519 T7512"));
    // The empty string means that no question is needed: replacing one preset with another loses
    // no custom rights.
    EXPECT_TRUE(PresetChangeWarning(auaAssistant, aupReadOnly).isEmpty());
}

// Each step records its call before it may raise, so Calls also shows a step that failed and the
// order can be checked up to and past the failure.
struct TSettingsSteps : IAIUserSettingsSteps {
    TRaise PresetRaises, RemoveRaises, RefreshRaises;
    QStringList Calls, Lines;
    TAIUserInfo SetPreset(TAIUserPreset Preset) override {
        Calls << QStringLiteral("preset");
        RaiseIf(PresetRaises);
        return User(7, Preset == aupReadOnly ? auaReadOnly : auaAssistant);
    }
    void RemoveUser() override {
        Calls << QStringLiteral("remove");
        RaiseIf(RemoveRaises);
    }
    void RefreshHost() override {
        Calls << QStringLiteral("refresh");
        RaiseIf(RefreshRaises);
    }
    void Log(const QString& Line) override {
        Lines << Line;
        // The line is stored first and then the log fails, so each run over this object also
        // checks that a broken log neither stops the flow nor changes its result.
        throw std::runtime_error("a log that fails is swallowed");
    }
};

TEST_F(SetupFlowsTest, presetChangeAndRemovalRunsLogAndAlwaysRefreshTheHost) {
    TSettingsSteps ok;
    const TAISettingsRun set = RunPresetChange(ok, aupAssistant);
    EXPECT_TRUE(set.Done);
    EXPECT_EQ(set.Info.IdUser, 7);
    EXPECT_EQ(ok.Lines,
              QStringList{"AI settings: the AI user 7 now has the preset assistant; its open sessions end"});

    TSettingsSteps refused;
    // The permission error ends up in two places: as aseNoRights in the result for the user's
    // text, and as the class name in the log line.
    refused.PresetRaises = Raises(NoPermission());
    const TAISettingsRun no = RunPresetChange(refused, aupReadOnly);
    EXPECT_FALSE(no.Done);
    EXPECT_EQ(no.Error, aseNoRights);
    EXPECT_EQ(refused.Lines, QStringList{"AI settings: the preset was not changed (EIBInterBaseError)"});

    TSettingsSteps removed;
    // The id is passed in for the log line, since RemoveUser returns nothing that could supply it.
    EXPECT_TRUE(RunUserRemoval(removed, 7).Done);
    EXPECT_EQ(removed.Calls, (QStringList{"remove", "refresh"}));
    EXPECT_EQ(removed.Lines, QStringList{"AI settings: the AI user 7 was removed"});

    // Removed elsewhere meanwhile: the host still follows.
    TSettingsSteps gone;
    // Both steps fail here. The host is refreshed although the removal raised, and the refresh
    // failure is only logged: Error stays aseGone, the reason the user has to see.
    gone.RemoveRaises = Raises(EAIUserNotFound(QStringLiteral("none")));
    gone.RefreshRaises = Raises(std::runtime_error("host"));
    const TAISettingsRun g = RunUserRemoval(gone, 7);
    EXPECT_FALSE(g.Done);
    EXPECT_EQ(g.Error, aseGone);
    EXPECT_EQ(gone.Calls, (QStringList{"remove", "refresh"}));
    EXPECT_EQ(gone.Lines,
              (QStringList{"AI settings: the AI user was not removed (EAIUserNotFound)",
                           "AI settings: the host could not follow the AI user (std::runtime_error)"}));
}

// Plays the user and the store for the reissue loop. Shown holds the text each question started
// with, Told the messages, and Stored what reached the database step.
struct TReissueSteps : IAIReissueSteps {
    QStringList Answers; // the edited passwords in turn; "!" cancels
    bool IsReady = true;
    TRaise SetRaises;
    QStringList Shown, Told, Lines;
    QString Stored;
    bool AskPassword(const QString& Current, QString& Edited) override {
        Shown << Current;
        // A script that has run out counts as a cancel, so a loop that asks more often than
        // expected still ends instead of hanging the test.
        const QString answer = Answers.isEmpty() ? QStringLiteral("!") : Answers.takeFirst();
        if (answer == u'!') return false;
        Edited = answer;
        return true;
    }
    bool Ready() override { return IsReady; }
    TAIUserInfo SetPassword(const QString& Password) override {
        // Raises before Stored is set, so a failed change leaves it empty, as the last table row
        // expects.
        RaiseIf(SetRaises);
        Stored = Password;
        return User(9, auaReadOnly);
    }
    void Tell(const QString& Text) override { Told << Text; }
    void Log(const QString& Line) override { Lines << Line; }
};

// The table pins down the password rule from its edges. Seven characters are too few, 65 too many,
// and 64 are accepted. The string ending in the bytes c3 a9 decodes to eight characters, so its
// length is not what gets it refused. Each refusal tells T7453 once and asks again.
TEST_F(SetupFlowsTest, reissueAsksAgainUntilThePasswordFollowsTheRule) {
    struct Case {
        QStringList Answers;
        bool Ready;
        TRaise SetRaises;
        TAIReissueOutcome Outcome;
        // Told and Lines are compared whole, so an extra message or log line fails a case just as
        // a missing one does. Refusals are told to the user but not logged.
        QStringList Told, Lines;
        QString Stored;
    } cases[] = {
        // 7 characters, a space, a character above 126, then cancel.
        {{"abcdefg", "abcd efgh", QString::fromUtf8("abcdefg\xc3\xa9"), "!"},
         true,
         {},
         aroCancelled,
         {"T7453", "T7453", "T7453"},
         {"AI settings: the reissue of the password was cancelled; the password has not changed"},
         {}},
        {{"Proposed1234", ""},
         true,
         {},
         aroSet,
         {},
         {"AI settings: a new password of the AI user 9 was set; its open sessions end"},
         "Proposed1234"},
        {{QString(65, u'x'), QString(64, u'x')},
         true,
         {},
         aroSet,
         {"T7453"},
         {"AI settings: a new password of the AI user 9 was set; its open sessions end"},
         QString(64, u'x')},
        {{"Proposed1234"},
         false,
         {},
         aroFailed,
         {"T7454"},
         {"AI settings: no new password was set: the database is not ready"},
         {}},
        {{"Proposed1234"},
         true,
         Raises(NoPermission()),
         aroFailed,
         {"T7521 T7527"},
         {"AI settings: no new password was set (EIBInterBaseError)"},
         {}},
    };
    for (const Case& c : cases) {
        TReissueSteps steps;
        steps.Answers = c.Answers;
        steps.IsReady = c.Ready;
        steps.SetRaises = c.SetRaises;
        QString proposed = QStringLiteral("Proposed1234");
        // Gives the variable a buffer of its own in place of the literal's static data, because
        // the run wipes the password it is handed.
        proposed.detach();
        const TAIReissueResult r = RunPasswordReissue(steps, proposed);
        EXPECT_EQ(r.Outcome, c.Outcome) << c.Lines.join(u' ').toStdString();
        EXPECT_EQ(steps.Told, c.Told);
        EXPECT_EQ(steps.Lines, c.Lines);
        EXPECT_EQ(steps.Stored, c.Stored);
        // The password comes in by reference and is emptied on each outcome in the table,
        // including cancel and failure. A caller that still needs it must keep its own copy.
        EXPECT_TRUE(proposed.isEmpty()) << "the password is wiped when the run ends";
    }
    // A refused edit is shown again as the user left it.
    TReissueSteps again;
    again.Answers = QStringList{"short", "!"};
    QString proposed = QStringLiteral("Proposed1234");
    RunPasswordReissue(again, proposed);
    // The first question starts from the proposal and the second from the refused "short".
    EXPECT_EQ(again.Shown, (QStringList{"Proposed1234", "short"}));
}

TEST_F(SetupFlowsTest, usersDialogCommandsOfTheAIRow) {
    EXPECT_TRUE(IsAIUserId(5, 5));
    EXPECT_FALSE(IsAIUserId(5, 6));
    // Id 0 means that there is no AI user, so it must not match a row even when both ids are 0.
    EXPECT_FALSE(IsAIUserId(0, 0));
    // Action 0 leaves the command to the users dialog. On the AI row each of the four commands
    // maps to its own action, 1 to 4, so the numbers must stay in step with the code that switches
    // on them.
    struct Case {
        bool AIRow;
        TAIUsersDlgCommand Command;
        int Action;
    } cases[] = {{false, udcEdit, 0}, {false, udcDelete, 0}, {false, udcAttach, 0}, {false, udcOK, 0},
                 {true, udcEdit, 1},  {true, udcDelete, 2},  {true, udcAttach, 3},  {true, udcOK, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(UsersDialogAction(c.AIRow, c.Command), c.Action);
    EXPECT_TRUE(UsersDialogHookWanted(udsNone));
    EXPECT_TRUE(UsersDialogHookWanted(udsExists));
    // An unknown state means the AI user could not be read, so there is no reliable id to
    // recognise a row by. With udsNone the hook is still wanted.
    EXPECT_FALSE(UsersDialogHookWanted(udsUnknown));
}

// Calls lists just the steps that open, remove, read or drop. The question, the error boxes and
// the log go to fields of their own, so an expected call order is not mixed with messages.
struct TDlgSteps : IAIUsersDlgSteps {
    bool Yes = true;
    TRaise OpenRaises, RemoveRaises, ReadRaises;
    TAISettingsRun RemoveRun;
    // The AI user still exists by default, so a test that expects the row to be dropped has to set
    // udsNone itself.
    TAIUsersDlgAIState State = udsExists;
    QStringList Calls, Lines, Errors;
    QString Asked;
    void OpenSettings() override {
        Calls << QStringLiteral("open");
        RaiseIf(OpenRaises);
    }
    bool Confirm(const QString& Question) override {
        Asked = Question;
        return Yes;
    }
    TAISettingsRun Remove() override {
        Calls << QStringLiteral("remove");
        RaiseIf(RemoveRaises);
        return RemoveRun;
    }
    TAIUsersDlgAIState ReadAIUser() override {
        Calls << QStringLiteral("read");
        RaiseIf(ReadRaises);
        return State;
    }
    void DropRow() override { Calls << QStringLiteral("drop"); }
    void ShowError(const QString& Text) override { Errors << Text; }
    void Log(const QString& Line) override { Lines << Line; }
};

TEST_F(SetupFlowsTest, usersDialogEditAndDeleteFlows) {
    TDlgSteps edit;
    edit.OpenRaises = Raises(EAIUserError(QStringLiteral("x")));
    edit.State = udsNone;
    // The failed settings window does not end the flow. The AI user is read again anyway, since
    // the window may have removed it, and udsNone then drops the row.
    EXPECT_EQ(RunUsersDlgEdit(edit), udsNone);
    EXPECT_EQ(edit.Calls, (QStringList{"open", "read", "drop"}));
    EXPECT_EQ(edit.Lines, QStringList{"AI users dialog: the settings failed (EAIUserError)"});

    TDlgSteps unread;
    unread.ReadRaises = Raises(std::runtime_error("x"));
    // A failed read is reported as udsUnknown and not as udsNone, so it cannot be mistaken for a
    // user that is gone.
    EXPECT_EQ(RecheckAIRow(unread), udsUnknown);
    EXPECT_EQ(unread.Lines,
              QStringList{"AI users dialog: the AI user could not be read (std::runtime_error)"});

    TDlgSteps no;
    no.Yes = false;
    const TAIUsersDlgDeleteResult n = RunUsersDlgDelete(no);
    EXPECT_FALSE(n.Confirmed);
    // After a No not even the reread runs. The question joins two texts with an empty line between
    // them.
    EXPECT_TRUE(no.Calls.isEmpty());
    EXPECT_EQ(no.Asked, QStringLiteral("T7518\n\nT7542"));

    // The AI user vanished meanwhile: the error box, then the row goes.
    TDlgSteps vanished;
    vanished.RemoveRaises = Raises(EAIUserNotFound(QStringLiteral("x")));
    vanished.State = udsNone;
    const TAIUsersDlgDeleteResult v = RunUsersDlgDelete(vanished);
    EXPECT_TRUE(v.Confirmed);
    // Removed and Dropped come from different steps. The removal raised, so Removed is false,
    // while the reread found no user, so the row goes and Dropped is true.
    EXPECT_FALSE(v.Removed);
    EXPECT_TRUE(v.Dropped);
    EXPECT_EQ(vanished.Errors, QStringList{"T7520"});
    EXPECT_EQ(vanished.Lines, QStringList{"AI users dialog: the removal failed (EAIUserNotFound)"});
    EXPECT_EQ(vanished.Calls, (QStringList{"remove", "read", "drop"}));

    TDlgSteps done;
    done.RemoveRun.Done = true;
    // A successful removal does not drop the row by itself. The reread still has to report
    // udsNone.
    done.State = udsNone;
    const TAIUsersDlgDeleteResult d = RunUsersDlgDelete(done);
    EXPECT_TRUE(d.Removed && d.Dropped);
    EXPECT_TRUE(done.Errors.isEmpty());
}

// A script for the wizard run: each step can be told to raise, and Access is what EnableAccess
// returns when it does not.
struct TWizardSteps : IAIWizardSteps {
    TRaise CreateRaises, DefaultsRaises, PrepareRaises, AccessRaises, RevealRaises, RemoveRaises;
    TAIWizardAccess Access = awaOn;
    QStringList Calls, Lines, Revealed;
    TAIUserInfo CreateUser() override {
        Calls << QStringLiteral("create");
        RaiseIf(CreateRaises);
        return User(12, auaReadOnly);
    }
    void GiveDefaults() override {
        Calls << QStringLiteral("defaults");
        RaiseIf(DefaultsRaises);
    }
    void PrepareResult() override {
        Calls << QStringLiteral("prepare");
        RaiseIf(PrepareRaises);
    }
    TAIWizardAccess EnableAccess() override {
        Calls << QStringLiteral("access");
        RaiseIf(AccessRaises);
        return Access;
    }
    void RevealResult(TAIWizardAccess, const QStringList& Warnings) override {
        Calls << QStringLiteral("reveal");
        // Kept before the step may raise, so the warnings handed over are recorded even when
        // revealing fails.
        Revealed = Warnings;
        RaiseIf(RevealRaises);
    }
    void RemoveUser() override {
        Calls << QStringLiteral("remove");
        RaiseIf(RemoveRaises);
    }
    void Log(const QString& Line) override { Lines << Line; }
};

// Failures fall into three groups. If creation fails, nothing exists and the run stops. If the
// defaults or the access fail, the run continues and adds a warning. If the password cannot be
// prepared or revealed, nobody would know it, so the user just created is removed again.
TEST_F(SetupFlowsTest, wizardRunOverEveryFailurePoint) {
    const QString created = QStringLiteral("AI wizard: the AI user 12 was created with the preset read-only");
    const TRaise fail = Raises(EVexaError(QStringLiteral("x")));
    struct Case {
        const char* Name;
        // Changes a fresh step object just before its run, so each case names only what differs
        // from a run where all goes well.
        std::function<void(TWizardSteps&)> Setup;
        TAIWizardOutcome Outcome;
        // Access shows how far the run came. A failed prepare leaves awaOff because access had not
        // been tried yet, while a failed reveal leaves awaOn because it had. An EnableAccess that
        // raises counts as awaOff and gives the same T7464 as one that returns it.
        TAIWizardAccess Access;
        QStringList Warnings, Calls, Lines;
    } cases[] = {
        {"all well",
         [](TWizardSteps&) {},
         awoShown,
         awaOn,
         {},
         {"create", "defaults", "prepare", "access", "reveal"},
         {created}},
        {"exists",
         [](TWizardSteps& s) { s.CreateRaises = Raises(EAIUserExists(QStringLiteral("x"))); },
         awoNotCreated,
         awaOff,
         {},
         {"create"},
         {"AI wizard: the AI user was not created (EAIUserExists)"}},
        {"defaults",
         [&](TWizardSteps& s) { s.DefaultsRaises = fail; },
         awoShown,
         awaOn,
         {"T7463"},
         {"create", "defaults", "prepare", "access", "reveal"},
         {created, "AI wizard: the owner's defaults were not given to the AI user (EVexaError)"}},
        {"prepare",
         [&](TWizardSteps& s) { s.PrepareRaises = fail; },
         awoRemoved,
         awaOff,
         {},
         {"create", "defaults", "prepare", "remove"},
         {created, "AI wizard: the password could not be shown (EVexaError)",
          "AI wizard: the AI user was removed again"}},
        {"access off",
         [](TWizardSteps& s) { s.Access = awaOff; },
         awoShown,
         awaOff,
         {"T7464"},
         {"create", "defaults", "prepare", "access", "reveal"},
         {created, "AI wizard: AI access is not on"}},
        {"pending",
         [](TWizardSteps& s) { s.Access = awaPending; },
         awoShown,
         awaPending,
         {},
         {"create", "defaults", "prepare", "access", "reveal"},
         {created, "AI wizard: AI access goes on once the previous listener has stopped"}},
        {"access raises",
         [&](TWizardSteps& s) { s.AccessRaises = fail; },
         awoShown,
         awaOff,
         {"T7464"},
         {"create", "defaults", "prepare", "access", "reveal"},
         {created, "AI wizard: AI access was not turned on (EVexaError)"}},
        {"reveal",
         [&](TWizardSteps& s) { s.RevealRaises = fail; },
         awoRemoved,
         awaOn,
         {},
         {"create", "defaults", "prepare", "access", "reveal", "remove"},
         {created, "AI wizard: the password could not be shown (EVexaError)",
          "AI wizard: the AI user was removed again"}},
        {"reveal and removal",
         [&](TWizardSteps& s) {
             // The undo fails as well, so the outcome is awoRemoveFailed: the AI user stays behind
             // with a password that was never shown, and the caller has to report that differently
             // from awoRemoved.
             s.RevealRaises = fail;
             s.RemoveRaises = Raises(EAIUserLoginError(QStringLiteral("x")));
         },
         awoRemoveFailed,
         awaOn,
         {},
         {"create", "defaults", "prepare", "access", "reveal", "remove"},
         {created, "AI wizard: the password could not be shown (EVexaError)",
          "AI wizard: the AI user could not be removed (EAIUserLoginError)"}},
    };
    for (const Case& c : cases) {
        TWizardSteps steps;
        c.Setup(steps);
        const TAIWizardRun run = RunAIWizardSteps(steps);
        EXPECT_EQ(run.Outcome, c.Outcome) << c.Name;
        EXPECT_EQ(run.Access, c.Access) << c.Name;
        EXPECT_EQ(run.Warnings, c.Warnings) << c.Name;
        // The order matters as much as the set of calls: the result is prepared before access goes
        // on, so a failure there cannot leave access enabled.
        EXPECT_EQ(steps.Calls, c.Calls) << c.Name;
        EXPECT_EQ(steps.Lines, c.Lines) << c.Name;
    }
    // Only the program's own exceptions are caught.
    TWizardSteps foreign;
    // Raised in a step whose own failure would cost just a warning, to show that the type decides.
    // The settings flows differ here: they catch and log a std::runtime_error.
    foreign.DefaultsRaises = Raises(std::runtime_error("x"));
    EXPECT_THROW(RunAIWizardSteps(foreign), std::runtime_error);
}

TEST_F(SetupFlowsTest, wizardErrorsTextsAndTheUndo) {
    // The specific exceptions each have an error and a text. A plain EVexaError falls back to
    // aweOther and T7462.
    struct Case {
        TRaise Raise;
        TAIWizardError Error;
        const char* Text;
    } cases[] = {
        {Raises(EAIUserInvalidName(QStringLiteral("x"))), aweNameInvalid, "T7455"},
        {Raises(EAIUserInvalidPassword(QStringLiteral("x"))), awePasswordInvalid, "T7453"},
        {Raises(EAIUserNameTaken(QStringLiteral("x"))), aweNameTaken, "T7456"},
        {Raises(EAIUserExists(QStringLiteral("x"))), aweExists, "T7457"},
        {Raises(EAIUserSchemaMissing(QStringLiteral("x"))), aweSchemaMissing, "T7458"},
        {Raises(EAIUserNoFreeMaskBit(QStringLiteral("x"))), aweNoMaskBit, "T7459"},
        {Raises(EAIUserLoginError(QStringLiteral("x"))), aweServerLogin, "T7460"},
        {Raises(NoPermission()), aweNoRights, "T7461"},
        {Raises(EVexaError(QStringLiteral("x"))), aweOther, "T7462"},
    };
    for (const Case& c : cases) {
        TWizardSteps steps;
        steps.CreateRaises = c.Raise;
        const TAIWizardRun run = RunAIWizardSteps(steps);
        EXPECT_EQ(run.Error, c.Error) << c.Text;
        // For a run that created no user, the message follows from run.Error. For the outcomes
        // below, the outcome alone picks the text.
        EXPECT_EQ(AIWizardRunMessage(run), QLatin1String(c.Text));
    }
    // Checked directly, since no exception in the table leads to aweNotReady.
    EXPECT_EQ(AIWizardErrorText(aweNotReady), QStringLiteral("T7454"));
    TAIWizardRun removed;
    removed.Outcome = awoRemoved;
    EXPECT_EQ(AIWizardRunMessage(removed), QStringLiteral("T7465"));
    removed.Outcome = awoRemoveFailed;
    EXPECT_EQ(AIWizardRunMessage(removed), QStringLiteral("T7466"));
    removed.Outcome = awoShown;
    // An empty message means there is nothing to report: the result page was shown.
    EXPECT_TRUE(AIWizardRunMessage(removed).isEmpty());

    // The undo returns the text for the user, empty on success. Its failures use the removal texts
    // of the settings window, so a login error gives T7522 here but T7460 when creation fails.
    struct Undo {
        TRaise Raise;
        const char* Text;
        const char* Line;
    } undos[] = {
        {{}, "", "AI wizard: Back on the page Ready; the AI user was removed again"},
        {Raises(EAIUserNotFound(QStringLiteral("x"))), "T7520",
         "AI wizard: Back on the page Ready; the AI user could not be removed (EAIUserNotFound)"},
        {Raises(NoPermission()), "T7521",
         "AI wizard: Back on the page Ready; the AI user could not be removed (EIBInterBaseError)"},
        {Raises(EAIUserLoginError(QStringLiteral("x"))), "T7522",
         "AI wizard: Back on the page Ready; the AI user could not be removed (EAIUserLoginError)"},
        {Raises(EVexaError(QStringLiteral("x"))), "T7526",
         "AI wizard: Back on the page Ready; the AI user could not be removed (EVexaError)"},
    };
    for (const Undo& u : undos) {
        TWizardSteps steps;
        steps.RemoveRaises = u.Raise;
        // The word passed in opens the log line, "Back on the page Ready", and so tells which
        // action caused the removal. The line is written on success and on failure.
        EXPECT_EQ(RemoveAIWizardUser(steps, QStringLiteral("Back")), QLatin1String(u.Text));
        EXPECT_EQ(steps.Lines, QStringList{QLatin1String(u.Line)});
    }
}

} // namespace
