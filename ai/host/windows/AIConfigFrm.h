#pragma once
// The configuration text window: a piece of connector configuration the
// user copies into an AI application by hand. The text can hold the AI
// user's password, so it is copied past clipboard histories and wiped from
// the window when the window goes. Made for one showing.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAIConfigForm : public QDialog {
public:
    TAIConfigForm(QWidget* Owner, const QString& Intro, const QString& Path, const QString& Config,
                  bool CopyAllowed);
    ~TAIConfigForm() override;

    QLabel* IntroLabel = nullptr;
    QLabel* PathLabel = nullptr;
    QPlainTextEdit* ConfigMemo = nullptr;
    QPushButton* CopyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    int FCopies = 0;

    void CopyBtnClick();
    // Overwrites the memo's text with "0"s, then empties it.
    void WipeMemo();

private:
    void Layout(const QString& Path);
};

void ShowAIConfig(QWidget* Owner, const QString& Intro, const QString& Path, const QString& Config,
                  bool CopyAllowed);
