#pragma once
// The editor of one user of a server database: login name, password, full
// name, access kind and the three edit rights. It changes the user object
// in memory only; the users dialog writes everything at its own OK.

#include "ui/foundation/Forms.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TUser;

class TUserEditDialog : public TParentModalForm {
public:
    TUserEditDialog(TUser& User, bool NeedPassword, QWidget* Owner = nullptr);

    void FormShow();
    void TextChange();
    void AccessRBClick();
    void StReadOnlyCBClick();
    // The checks of OK; false keeps the editor open (the error was shown).
    bool FormCloseQuery();
    void OKBtnClick();
    // A password must be typed: always with NeedPassword, and when a user
    // with a login gets another name (the login is made anew).
    bool PasswordRequired() const;

    TUser* FUser;
    bool FNeedPassword;

    QLineEdit* NameEd = nullptr;
    QLineEdit* PasswordEd = nullptr;
    QLineEdit* Password2Ed = nullptr;
    QLineEdit* FullNameEd = nullptr;
    QRadioButton* StAccessRB = nullptr;
    QRadioButton* FullAccessRB = nullptr;
    QCheckBox* StReadOnlyCB = nullptr;
    QCheckBox* FullReadOnlyCB = nullptr;
    QCheckBox* EditCategoryCB = nullptr;
    QCheckBox* EditContFieldCB = nullptr;
    QCheckBox* EditNoteIconCB = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
};

// True on OK. NeedPassword: a password is obligatory.
bool ShowUserEditDialog(TUser& User, bool NeedPassword, QWidget* Owner = nullptr);
// A login name the grants can use as an identifier: letters, digits, "_"
// and "$" only.
bool IsValidUserName(const QString& Name);
