#pragma once
// The AI assistant settings window: AI access on or off, the AI user's
// account and a new password, the access preset, the AI journal and the
// removal of the AI user. Made for one showing by ShowAISettings (the
// Tools item once an AI user exists, and the users dialog) and freed after
// it. The flows and their texts are the rules of AISettingsFlows.h; the
// AI user store does the database work.

#include "ai/host/AISettingsFlows.h"

#include <QDialog>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class TDB;

class TAIUserSettingsForm : public QDialog {
public:
    explicit TAIUserSettingsForm(QWidget* Parent = nullptr);
    ~TAIUserSettingsForm() override;

    // Where the window finds the database; empty: the main window's. Tests
    // put their own in. The new password of a reissue is asked as a line of
    // text through the dialog service.
    static std::function<TDB*()> Database;
    static std::function<bool()> DatabaseReady;

    QLabel* IntroLabel;
    QGroupBox* AccessGB;
    QLabel* AccessLabel;
    QPushButton* AccessBtn;
    QGroupBox* AccountGB;
    QLabel* NameCaptionLabel;
    QLabel* NameValueLabel;
    QLabel* CreatedCaptionLabel;
    QLabel* CreatedValueLabel;
    QPushButton* ReissueBtn;
    QGroupBox* PresetsGB;
    QRadioButton* ReadOnlyRB;
    QLabel* ReadOnlyInfoLabel;
    QRadioButton* AssistantRB;
    QLabel* AssistantInfoLabel;
    QPushButton* JournalBtn;
    QPushButton* RemoveBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QTimer* AccessTimer;

    TAIUserInfo FInfo;

    void Translate();
    bool ReadUser();
    void Reread();
    void ShowUser();
    void ShowPreset();
    void ShowAccess();
    bool EnsureReady();
    void Reissue();

    void AccessBtnClick();
    void AccessTimerTimer();
    void OKBtnClick();
    void ReissueBtnClick();
    void RemoveBtnClick();
    void JournalBtnClick();
};

// The window's steps over a store it does not own.
class TAIUserSettingsSteps : public IAIUserSettingsSteps {
public:
    explicit TAIUserSettingsSteps(TAIUsers& Users) : FUsers(Users) {}
    TAIUserInfo SetPreset(TAIUserPreset Preset) override;
    void RemoveUser() override;
    void RefreshHost() override;
    void Log(const QString& Line) override;

private:
    TAIUsers& FUsers;
};

class TAIUserSettingsReissueSteps : public IAIReissueSteps {
public:
    explicit TAIUserSettingsReissueSteps(QWidget* Parent) : FParent(Parent) {}
    bool AskPassword(const QString& Current, QString& Edited) override;
    bool Ready() override;
    TAIUserInfo SetPassword(const QString& Password) override;
    void Tell(const QString& Text) override;
    void Log(const QString& Line) override;

private:
    QWidget* FParent;
};

void ShowAISettings();
// A store over the main database with the host's grants and change
// observer; a server database also gets its login manager.
std::unique_ptr<TAIUsers> NewAIUserStore();
TAISettingsRun RemoveAIUserFromSettings(qint32 IdUser);
// 1 takes the connector's server out of the ChatGPT settings file, 2 puts
// the new password in; the outcome is only logged.
void FollowChatGPTSettings(int Mode, const QString& Password = {});
void ShowAIError(const QString& Text);
bool AISettingsDatabaseReady();
