#pragma once
// The prompts for secrets: one password (TPasswordDialog, modal to the
// window that asks) and a login name with its password (TLoginDialog,
// application-modal). Both hand the typed values back only on OK and keep
// nothing after they close; nothing typed is ever logged.

#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Longest texts the prompts take.
constexpr int MaxPasswordLength = 100;
constexpr int MaxLoginLength = 40;

class TPasswordDialog : public TParentModalForm {
public:
    explicit TPasswordDialog(QWidget* Owner = nullptr);
    ~TPasswordDialog() override;

    QLabel* Label1; // the word before the edit
    QLabel* Label2; // the prompt
    QLineEdit* PasswordEd;
    QLabel* Label3; // the note under the edit
    QCheckBox* RemembCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    bool FAllowEmpty = false;

    // Fills and lays out the dialog for a prompt (distances scaled to the
    // screen): a prompt and a note of several lines grow it.
    void Prepare(const TPasswordPrompt& Prompt);
    // OK only with a password, or always when an empty one is allowed.
    void PasswordEdChange();

protected:
    // Typing goes to the password at once.
    void showEvent(QShowEvent* Event) override;
    void FormShow();
};

class TLoginDialog : public QDialog {
public:
    explicit TLoginDialog(QWidget* Parent = nullptr);
    ~TLoginDialog() override;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* LoginEd;
    QLabel* Label2;
    QLineEdit* PasswordEd;
    QCheckBox* RemembCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void Prepare(const TLoginPrompt& Prompt);
    // OK only with both a login and a password.
    void EditChange();
};

// The prompts' runners behind InputPassword and InputLogin: any thread (the
// dialog runs on the user-interface thread and the caller waits). True on
// OK, with the typed values in Prompt.
bool RunPasswordPrompt(TPasswordPrompt& Prompt);
bool RunLoginPrompt(TLoginPrompt& Prompt);
