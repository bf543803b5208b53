#pragma once
// The AI setup wizard: explains the assistant, takes the rights preset and
// the AI application, creates the AI user with its login and password,
// hands it the owner's defaults, turns AI access on and tells the user how
// to connect the application. Leaving the last page by Back or Cancel
// undoes the set-up. Made for one showing by ShowAIWizard; the secrets it
// holds are wiped whenever it may close and when it goes.

#include "ai/host/AIWizardSteps.h"
#include "ai/host/ChatGPTSettings.h"

#include <QDialog>
#include <QVector>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QWidget;
class TDB;

enum TAIWizardPage { apgIntro, apgPermissions, apgApp, apgConnect, apgReady };
enum TAIWizardApp { aapClaude, aapChatGPT };

struct TAIWizardConnect {
    QString Step, Text, Account, Next;
};
struct TAIWizardReady {
    QString Text, Restart, Keep, Open, Target;
};
struct TAIWizardValue {
    QString Key, Caption, Value;
};

TAIWizardConnect AIWizardConnectTexts(TAIWizardApp App);
TAIWizardReady AIWizardReadyTexts(TAIWizardApp App);
// Login and password, and the pipe name only when it is set and not the
// default one.
QVector<TAIWizardValue> AIWizardValues(const QString& Login, const QString& Password,
                                       const QString& PipeName);
// "Claude Desktop" or "ChatGPT Desktop".
QString AIWizardAppName(TAIWizardApp App);

// The owner's default calendar, to-do list and first writable note tree,
// each made when missing in a transaction of its own, then the first two
// written as the AI user's defaults.
void GiveOwnerDefaults(TDB& DB, qint32 IdUser);

class TAIWizardForm : public QDialog {
public:
    explicit TAIWizardForm(QWidget* Parent = nullptr);
    ~TAIWizardForm() override;

    // The main window's database and readiness unless set (tests).
    static std::function<TDB*()> Database;
    static std::function<bool()> DatabaseReady;

    QListWidget* StepsLB;
    QStackedWidget* PageControl;
    QWidget* IntroPage;
    QWidget* PermissionsPage;
    QWidget* AppPage;
    QWidget* ConnectPage;
    QWidget* ReadyPage;
    QRadioButton* ReadOnlyRB;
    QRadioButton* AssistantRB;
    QRadioButton* ClaudeRB;
    QRadioButton* ChatGPTRB;
    QLabel* ConnectTitleLabel;
    QLabel* ConnectLabel;
    QWidget* InstallPanel;
    QPushButton* InstallBtn;
    QPushButton* SaveFileBtn;
    QPushButton* ConfigBtn;
    QLabel* AccountLabel;
    QLineEdit* LoginEdit;
    QLineEdit* PasswordEdit;
    QLineEdit* PipeEdit;
    QLabel* PipeLabel;
    QToolButton* LoginCopyBtn;
    QToolButton* PasswordCopyBtn;
    QToolButton* PipeCopyBtn;
    QToolButton* PasswordShowBtn;
    QLabel* NextLabel;
    QLabel* ReadyTitleLabel;
    QLabel* ReadyHeadLabel;
    QLabel* ReadyWarnLabel;
    QLabel* ReadyLabel;
    QLabel* ReadyRestartLabel;
    QPushButton* ReadyConfigBtn;
    QLabel* TryLabel;
    QLabel* QuestionLabel;
    QPushButton* OpenBtn;
    QLabel* ToggleLabel;
    QLabel* NoticeLabel;
    QPushButton* BackBtn;
    QPushButton* NextBtn;
    QPushButton* CancelBtn;
    QPushButton* DoneBtn;

    TAIWizardPage FPage = apgIntro;
    TAIWizardApp FApp = aapClaude;
    bool FAppChosen = false;
    QString FCommand;
    bool FPasswordShown = true;
    int FCopies = 0;
    QString FPipeName;
    QVector<TAIWizardValue> FValues;
    QString FPassword;
    TAIWizardOutcome FOutcome = awoNotCreated;
    bool FDone = false;
    QString FSettingsFile;
    bool FSettingsWritten = false;
    TAIChatGPTFailure FFailure;
    QString FNotice;
    QString FAccessWarn;

    void ShowPage(TAIWizardPage Page);
    void ShowAppTexts(TAIWizardApp App);
    void RunSteps();
    bool UndoSetUp(const QString& Reason);
    void PrepareResult();
    void RevealResult(TAIWizardAccess Access, const QStringList& Warnings);
    void RefreshReadyPage(const QString& Notice);
    void WriteChatGPTSettings(const QString& Password);
    void RemoveChatGPTSettings();
    void ShowConfiguration();
    void WipeSecrets();
    TAIUserPreset ChosenPreset() const;

    void AppBtnClick();
    void PasswordShowBtnClick();
    void CopyBtnClick(int Tag);
    void InstallBtnClick();
    void SaveFileBtnClick();
    void OpenBtnClick();
    void BackBtnClick();
    void NextBtnClick();
    void DoneBtnClick();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void FillSteps();
    void OpenAILink(const QString& Link);
    std::unique_ptr<TAIUsers> NewStore();
};

// The wizard's steps over a store it does not own.
class TAIWizardFormSteps : public IAIWizardSteps {
public:
    TAIWizardFormSteps(TAIWizardForm* Form, TAIUsers& Users, TDB* Database, TAIUserPreset Preset,
                       const QString& Password);
    ~TAIWizardFormSteps() override;
    TAIUserInfo CreateUser() override;
    void GiveDefaults() override;
    void PrepareResult() override;
    TAIWizardAccess EnableAccess() override;
    void RevealResult(TAIWizardAccess Access, const QStringList& Warnings) override;
    void RemoveUser() override;
    void Log(const QString& Line) override;

    QString FName = QStringLiteral("AI_ASSISTANT");
    TAIUserPreset FPreset;
    QString FPassword;
    TAIUserInfo FInfo;

private:
    TAIWizardForm* FForm;
    TAIUsers& FUsers;
    TDB* FDatabase;
};

void ShowAIWizard();
