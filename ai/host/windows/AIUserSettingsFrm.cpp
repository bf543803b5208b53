/*
 * Shows the AI database user and carries out changes to its rights, password, access and
 * existence. ShowAISettings is the way in: it checks the database, has the form read the user into
 * FInfo, marks the matching preset and runs the form modally. Handlers that touch the database
 * check its readiness again, make a store for that one operation and let a Run function drive it
 * through a steps object. Preset changes and removals answer with a TAISettingsRun; when one
 * fails, the form shows the error and reads the user again, closing if that fails too.
 */
#include "ai/host/windows/AIUserSettingsFrm.h"

#include "ai/host/AIHost.h"
#include "ai/host/AIHostLog.h"
#include "ai/host/AIHostRules.h"
#include "ai/host/ChatGPTSettings.h"
#include "ai/host/windows/AIJournalFrm.h"
#include "ai/host/windows/AIWindowOps.h"
#include "ai/server/AIFirebirdLogin.h"
#include "ai/server/AIJournalRead.h"
#include "ai/server/AIPipe.h"
#include "core/db/schema/Database.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/shell/MainWindow.h"
#include "ui/foundation/DialogService.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

// While these are unset, SettingsDatabase asks the main window and AISettingsDatabaseReady asks
// IsAIDatabaseReady.
std::function<TDB*()> TAIUserSettingsForm::Database;
std::function<bool()> TAIUserSettingsForm::DatabaseReady;

namespace {

// The wait cursor while the store works.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Qt stacks override cursors, so each one set must be restored once. Doing it in the
    // destructor keeps the pair intact when the store throws.
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Null when there is no main window or it is not an IMainWindow; NewAIUserStore turns that into an
// exception.
TDB* SettingsDatabase() {
    if (TAIUserSettingsForm::Database) return TAIUserSettingsForm::Database();
    if (auto* f = dynamic_cast<IMainWindow*>(AIMainWindow())) return f->Database();
    return nullptr;
}

// Takes unscaled units relative to the parent, so positions inside a group box count from that
// box.
void Place(QWidget* W, int Left, int Top, int Width, int Height) {
    W->setGeometry(ScaleByDPI(Left), ScaleByDPI(Top), ScaleByDPI(Width), ScaleByDPI(Height));
}

QLabel* NewLabel(QWidget* Parent, int Left, int Top, int Width = 240, int Height = 17, bool Wrap = false) {
    auto* l = new QLabel(Parent);
    l->setWordWrap(Wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(l, Left, Top, Width, Height);
    return l;
}

QPushButton* NewButton(QWidget* Parent, int Left, int Top, int Width, int Height) {
    auto* b = new QPushButton(Parent);
    // Buttons in a QDialog are auto-default otherwise, and the focused one would then take Enter
    // from OKBtn, the dialog's default.
    b->setAutoDefault(false);
    Place(b, Left, Top, Width, Height);
    return b;
}

// Writes the exception's class name only; its message stays out of the log.
void LogReadFailure(const std::exception& E) {
    AIHostLog(QStringLiteral("AI settings: the AI user could not be read (") + AIExceptionClassName(E) +
              u')');
}

} // namespace

bool AISettingsDatabaseReady() {
    if (TAIUserSettingsForm::DatabaseReady) return TAIUserSettingsForm::DatabaseReady();
    return IsAIDatabaseReady();
}

void ShowAIError(const QString& Text) {
    ShowMessageBoxOwned(nullptr, Text, GetLangStr(80), MB_OK | MB_ICONERROR);
}

// Throws instead of answering null, so callers can use the result unchecked but need a handler
// further up. The caller owns the store and drops it after one operation.
std::unique_ptr<TAIUsers> NewAIUserStore() {
    TDB* db = SettingsDatabase();
    if (!db) throw EAIUserError(QStringLiteral("There is no database for the AI user"));
    return std::make_unique<TAIUsers>(db->DB(), AIHostUserGrants(), AIFirebirdLoginFor(db->DB()),
                                      AIHostUserObserver());
}

// Runs after the user itself has been changed: Mode 1 follows a removal, 2 a new password. A
// std::exception is logged and goes no further, so trouble with the file does not turn a finished
// change into a failure.
void FollowChatGPTSettings(int Mode, const QString& Password) {
    try {
        const QString path = ChatGPTSettingsPath();
        // Password is const, so a copy is made to be moved into the call; the caller's string
        // stays as it is.
        QString argument = Password;
        const TAIChatGPTRun run = UpdateChatGPTSettings(path, Mode, std::move(argument));
        AIHostLog(ChatGPTLogLine(QStringLiteral("AI settings"), Mode, path, run));
    } catch (const std::exception& e) {
        AIHostLog(QStringLiteral("AI settings: the ChatGPT settings file could not follow (") +
                  AIExceptionClassName(e) + u')');
    }
}

// Reports failure through the result's Error instead of throwing a std::exception, so the caller
// only has to test Done.
TAISettingsRun RemoveAIUserFromSettings(qint32 IdUser) {
    TAISettingsRun run;
    if (!AISettingsDatabaseReady()) {
        run.Error = aseNotReady;
        return run;
    }
    {
        const TBusyCursor busy;
        try {
            std::unique_ptr<TAIUsers> users = NewAIUserStore();
            TAIUserSettingsSteps steps(*users);
            run = RunUserRemoval(steps, IdUser);
        } catch (const std::exception& e) {
            // The store could not be made: nothing was removed.
            AIHostLog(QStringLiteral("AI settings: the AI user was not removed (") + AIExceptionClassName(e) +
                      u')');
            run = TAISettingsRun();
            run.Error = SettingsErrorOf(e);
        }
    }
    // By now the store is gone and the normal cursor is back. The settings file follows only a
    // removal that was completed.
    if (run.Done) FollowChatGPTSettings(1);
    return run;
}

// These methods pass the steps of a run on to the store and the host. The store must outlive the
// steps object, which is why callers declare it first.
TAIUserInfo TAIUserSettingsSteps::SetPreset(TAIUserPreset Preset) {
    return FUsers.SetPreset(Preset);
}
void TAIUserSettingsSteps::RemoveUser() {
    FUsers.Remove();
}
void TAIUserSettingsSteps::RefreshHost() {
    AIHostRecheckUser();
}
void TAIUserSettingsSteps::Log(const QString& Line) {
    AIHostLog(Line);
}

bool TAIUserSettingsReissueSteps::AskPassword(const QString& Current, QString& Edited) {
    // The proposed password is the editable value of a one-line question.
    QString text = Current;
    // On cancel Edited is left untouched and the answer is false.
    if (!Dialogs().InputText(FParent, GetLangStr(7532), GetLangStr(7533), text)) return false;
    Edited = text;
    return true;
}
bool TAIUserSettingsReissueSteps::Ready() {
    return AISettingsDatabaseReady();
}
// If the store throws, the exception leaves before the settings file is touched, so the file
// follows only a password the database user really has.
TAIUserInfo TAIUserSettingsReissueSteps::SetPassword(const QString& Password) {
    TAIUserInfo info;
    {
        const TBusyCursor busy;
        std::unique_ptr<TAIUsers> users = NewAIUserStore();
        info = users->SetPassword(Password);
    }
    FollowChatGPTSettings(2, Password);
    return info;
}
void TAIUserSettingsReissueSteps::Tell(const QString& Text) {
    ShowAIError(Text);
}
void TAIUserSettingsReissueSteps::Log(const QString& Line) {
    AIHostLog(Line);
}

TAIUserSettingsForm::TAIUserSettingsForm(QWidget* Parent) : QDialog(Parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The layout is fixed by hand with a margin of 16: the right-hand buttons end at 464 + 80 =
    // 544 and 369 + 175 = 544, which is 560 - 16.
    setFixedSize(ScaleByDPI(560), ScaleByDPI(445));
    IntroLabel = NewLabel(this, 16, 16, 528, 34, true);
    AccessGB = new QGroupBox(this);
    Place(AccessGB, 16, 62, 528, 52);
    AccessLabel = NewLabel(AccessGB, 12, 22, 340);
    AccessBtn = NewButton(AccessGB, 364, 16, 156, 26);
    AccountGB = new QGroupBox(this);
    Place(AccountGB, 16, 122, 528, 75);
    NameCaptionLabel = NewLabel(AccountGB, 12, 22, 90);
    NameValueLabel = NewLabel(AccountGB, 104, 22, 250);
    CreatedCaptionLabel = NewLabel(AccountGB, 12, 50, 90);
    CreatedValueLabel = NewLabel(AccountGB, 104, 50, 250);
    ReissueBtn = NewButton(AccountGB, 364, 16, 156, 26);
    PresetsGB = new QGroupBox(this);
    Place(PresetsGB, 16, 205, 528, 156);
    ReadOnlyRB = new QRadioButton(PresetsGB);
    Place(ReadOnlyRB, 12, 16, 504, 17);
    ReadOnlyInfoLabel = NewLabel(PresetsGB, 30, 34, 486, 50, true);
    AssistantRB = new QRadioButton(PresetsGB);
    Place(AssistantRB, 12, 94, 504, 17);
    AssistantInfoLabel = NewLabel(PresetsGB, 30, 112, 486, 34, true);
    JournalBtn = NewButton(this, 16, 373, 175, 26);
    RemoveBtn = NewButton(this, 369, 373, 175, 26);
    OKBtn = NewButton(this, 372, 411, 80, 26);
    OKBtn->setDefault(true);
    CancelBtn = NewButton(this, 464, 411, 80, 26);
    AccessTimer = new QTimer(this);
    // Only sets the pace; ShowAccess starts and stops the timer.
    AccessTimer->setInterval(100);

    setTabOrder(AccessGB, AccountGB);
    setTabOrder(AccountGB, PresetsGB);
    setTabOrder(PresetsGB, JournalBtn);
    setTabOrder(JournalBtn, RemoveBtn);
    setTabOrder(RemoveBtn, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(AccessBtn, &QPushButton::clicked, this, [this] { AccessBtnClick(); });
    connect(AccessTimer, &QTimer::timeout, this, [this] { AccessTimerTimer(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ReissueBtn, &QPushButton::clicked, this, [this] { ReissueBtnClick(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
    connect(JournalBtn, &QPushButton::clicked, this, [this] { JournalBtnClick(); });

    // Needs all the controls above to exist already.
    Translate();
    OKBtn->setFocus();
}

TAIUserSettingsForm::~TAIUserSettingsForm() = default;

// Sets the fixed texts only. The user's values come from ShowUser, the access row from ShowAccess.
void TAIUserSettingsForm::Translate() {
    setWindowTitle(GetLangStr(7500));
    IntroLabel->setText(GetLangStr(7501));
    AccessGB->setTitle(GetLangStr(7502));
    AccountGB->setTitle(GetLangStr(7503));
    NameCaptionLabel->setText(GetLangStr(7504));
    CreatedCaptionLabel->setText(GetLangStr(7505));
    ReissueBtn->setText(GetLangStr(7514));
    PresetsGB->setTitle(GetLangStr(7506));
    ReadOnlyRB->setText(GetLangStr(7507));
    ReadOnlyInfoLabel->setText(GetLangStr(7508));
    AssistantRB->setText(GetLangStr(7509));
    AssistantInfoLabel->setText(GetLangStr(7510));
    JournalBtn->setText(GetLangStr(7515));
    RemoveBtn->setText(GetLangStr(7516));
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
}

// False means there is no such user, while a failed read throws; callers report the two
// differently. The preset buttons are not touched, so a reread after a failed change keeps the
// choice the person made.
bool TAIUserSettingsForm::ReadUser() {
    bool found = false;
    {
        // The inner block releases the store before the controls are filled.
        std::unique_ptr<TAIUsers> users = NewAIUserStore();
        found = users->Find(FInfo);
    }
    if (found) ShowUser();
    return found;
}

void TAIUserSettingsForm::ShowUser() {
    NameValueLabel->setText(FInfo.Name);
    CreatedValueLabel->setText(AIJournalTimeText(FInfo.Created));
    ShowAccess();
}

void TAIUserSettingsForm::ShowPreset() {
    TAIUserPreset preset = aupReadOnly;
    // When no preset fits, marked is false and the value in preset must not be used.
    const bool marked = PresetOfAccess(FInfo.Access, preset);
    // Custom rights mark neither choice, which an exclusive pair refuses.
    ReadOnlyRB->setAutoExclusive(false);
    AssistantRB->setAutoExclusive(false);
    ReadOnlyRB->setChecked(marked && preset == aupReadOnly);
    AssistantRB->setChecked(marked && preset == aupAssistant);
    // Switched back on so that a click on one button clears the other again.
    ReadOnlyRB->setAutoExclusive(true);
    AssistantRB->setAutoExclusive(true);
}

// Also drives the polling: while the host reports Busy the timer calls this again every 100 ms,
// and the first row that is not busy stops it.
void TAIUserSettingsForm::ShowAccess() {
    TAIToggleSettingsRow row;
    AIHostToggleSettingsRow(row);
    AccessLabel->setText(row.Status);
    AccessBtn->setText(row.Button);
    AccessBtn->setEnabled(row.CanClick);
    if (row.Busy)
        AccessTimer->start();
    else
        AccessTimer->stop();
}

// On false the message has been shown and the form rejected already, so callers must return at
// once.
bool TAIUserSettingsForm::EnsureReady() {
    if (AISettingsDatabaseReady()) return true;
    ShowAIError(SettingsErrorText(asoRead, aseNotReady));
    reject();
    return false;
}

void TAIUserSettingsForm::AccessBtnClick() {
    if (!EnsureReady()) return;
    AIHostSwitchFromSettings();
    // Shows the state right after the switch and starts the polling if the host is still busy.
    ShowAccess();
}

void TAIUserSettingsForm::AccessTimerTimer() {
    ShowAccess();
}

void TAIUserSettingsForm::OKBtnClick() {
    // Neither button is marked when the user has custom rights; OK then closes the form and leaves
    // those rights alone.
    if (!ReadOnlyRB->isChecked() && !AssistantRB->isChecked()) {
        accept();
        return;
    }
    const TAIUserPreset chosen = AssistantRB->isChecked() ? aupAssistant : aupReadOnly;
    // Rights that already match the choice are not written again.
    if (!PresetChangeNeeded(FInfo.Access, chosen)) {
        accept();
        return;
    }
    const QString question = PresetChangeWarning(FInfo.Access, chosen);
    // An empty question means the change needs no confirmation. No is the default button, so Enter
    // alone does not confirm; any answer but Yes leaves the form open with nothing changed.
    if (!question.isEmpty() && ShowMessageBoxOwned(this, question, GetLangStr(82),
                                                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    // Asked after the question, because the database may have stopped being ready while the
    // message was open.
    if (!EnsureReady()) return;
    TAISettingsRun run;
    {
        const TBusyCursor busy;
        try {
            std::unique_ptr<TAIUsers> users = NewAIUserStore();
            TAIUserSettingsSteps steps(*users);
            run = RunPresetChange(steps, chosen);
        } catch (const std::exception& e) {
            AIHostLog(QStringLiteral("AI settings: the preset was not changed (") + AIExceptionClassName(e) +
                      u')');
            run = TAISettingsRun();
            run.Error = SettingsErrorOf(e);
        }
    }
    if (run.Done) {
        FInfo = run.Info;
        accept();
        return;
    }
    // Shown outside the block above, so the wait cursor is gone before the message appears.
    ShowAIError(SettingsErrorText(asoPreset, run.Error));
    Reread();
}

void TAIUserSettingsForm::ReissueBtnClick() {
    if (ShowMessageBoxOwned(this, GetLangStr(7531), GetLangStr(7530),
                            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    if (!EnsureReady()) return;
    Reissue();
    // Done whatever the outcome was, so the form shows the user as now stored, or closes if it
    // cannot be read.
    Reread();
}

void TAIUserSettingsForm::Reissue() {
    QString password = GenerateAIPassword();
    TAIUserSettingsReissueSteps steps(this);
    RunPasswordReissue(steps, password);
    // Must stay last, since the run works with this string.
    WipeAIText(password);
}

void TAIUserSettingsForm::RemoveBtnClick() {
    if (ShowMessageBoxOwned(this, GetLangStr(7518), GetLangStr(7517), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!EnsureReady()) return;
    // Uses the id from the last successful read, which Reread keeps current.
    const TAISettingsRun run = RemoveAIUserFromSettings(FInfo.IdUser);
    if (run.Done) {
        accept();
        return;
    }
    ShowAIError(SettingsErrorText(asoRemove, run.Error));
    Reread();
}

void TAIUserSettingsForm::JournalBtnClick() {
    if (!EnsureReady()) return;
    // A record opened from the journal closes this window too.
    if (OpenAIJournalWindow()) reject();
}

// Returns with the form still open only when the user was found. A database that is not ready
// closes it without a message; a missing user or a failed read shows one first.
void TAIUserSettingsForm::Reread() {
    if (!AISettingsDatabaseReady()) {
        reject();
        return;
    }
    try {
        if (ReadUser()) return;
        ShowAIError(SettingsErrorText(asoRead, aseGone));
    } catch (const std::exception& e) {
        LogReadFailure(e);
        ShowAIError(SettingsErrorText(asoRead, SettingsErrorOf(e)));
    }
    // Reached when the user is gone or the read failed: there is nothing left to edit.
    reject();
}

void ShowAISettings() {
    if (!AISettingsDatabaseReady()) {
        ShowAIError(SettingsErrorText(asoRead, aseNotReady));
        return;
    }
    {
        // Constructing the form does not show it, so after a failed read only the error message
        // appears.
        TAIUserSettingsForm form(AIMainWindow());
        bool found = false;
        try {
            found = form.ReadUser();
        } catch (const std::exception& e) {
            LogReadFailure(e);
            ShowAIError(SettingsErrorText(asoRead, SettingsErrorOf(e)));
            // A failed read has the host check the user too, as the normal end does; only the
            // not-ready exit above skips it.
            AIHostRecheckUser();
            return;
        }
        if (found) {
            // Needs the FInfo that ReadUser has just filled, and must come before exec so that the
            // form opens with the right choice marked.
            form.ShowPreset();
            form.exec();
        } else {
            ShowAIError(SettingsErrorText(asoRead, aseGone));
        }
    }
    // Runs after the form has been destroyed, whether the user was changed, removed, left alone or
    // not found.
    AIHostRecheckUser();
}
