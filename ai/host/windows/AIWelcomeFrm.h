#pragma once
// The welcome window of the AI assistant, one window with four faces: the
// welcome notice inviting the user to set the assistant up, and the
// connector notices (restart the AI application, install the Claude
// Desktop extension again, restart the ChatGPT desktop application). The
// AI host decides when each comes up. Made for one showing.

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

enum TAIWelcomeMode { awmWelcome, awmRestart, awmReinstall, awmChatGPT };

class TAIWelcomeForm : public QDialog {
public:
    TAIWelcomeForm(QWidget* Parent, TAIWelcomeMode Mode, bool OfferMark);

    QLabel* TitleLabel = nullptr;
    QLabel* FeatureLabel = nullptr;
    QLabel* LimitsLabel = nullptr;
    QLabel* ControlLabel = nullptr;
    QLabel* LaterLabel = nullptr;
    std::array<QLabel*, 4> StepNumLabels{};
    std::array<QLabel*, 4> StepLabels{};
    std::array<QLabel*, 4> BulletMarkLabels{};
    std::array<QLabel*, 4> BulletLabels{};
    QLabel* LearnMoreLink = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* SetUpBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QCheckBox* DontShowCheck = nullptr;
    TAIWelcomeMode FMode;
    bool FOfferMark;

    void SetUpBtnClick();
    void SaveBtnClick();
    bool MarkTicked() const;

private:
    void SetTexts();
    void LayoutWelcome();
    void LayoutNotice();
};

struct TAIWelcomeResult {
    bool Ok = false;
    bool Ticked = false;
};
TAIWelcomeResult ShowAIWelcomeWindow(TAIWelcomeMode Mode, bool OfferMark);
bool ShowAIWelcome();
// Kind 1 the reinstall notice, 11 the ChatGPT one, any other the restart
// notice; gives whether the box not to show it again was ticked.
bool ShowConnectorNoticeWindow(int Kind, bool OfferMark);
