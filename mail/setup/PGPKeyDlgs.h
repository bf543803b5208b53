#pragma once
// The small OpenPGP key dialogs of the key manager and the set-up wizard: a
// new key pair (TPGPNewKeyDialog), the generation options
// (TPGPKeyAdvDialog), the secret key that certifies a user id
// (TPGPSignDialog), the addresses a stored key serves (TPGPEmailsDialog)
// and the read-only properties text (TPGPKeyPropForm). Each is owned by the
// operation below that shows it.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QString>
#include <vector>

#include <gpgme++/key.h>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class TPGPKey;
class TPGPKeyList;
class TPGPKeyring;

// The key type, size and expiry boxes both generation dialogs show.
struct TPGPKeyOptionControls {
    QComboBox* KeyTypeCB = nullptr;
    QComboBox* KeySizeCB = nullptr;
    QRadioButton* NeverRB = nullptr;
    QRadioButton* DateRB = nullptr;
    QDateEdit* ExpDateDTP = nullptr;
    // Expiry as chosen: the picker's date with DateRB, else 0.
    TDateTime Expiry() const;
};

class TPGPNewKeyDialog : public TParentModalForm {
public:
    TPGPNewKeyDialog(QWidget* Owner, TPGPKeyring& Keyring, TPGPKeyList& Keys);

    TPGPKeyring* FKeyring;
    TPGPKeyList* FKeys;
    // The stored row of the key made on OK.
    TPGPKey* FNewKey = nullptr;

    QTabWidget* PageControl;
    QComboBox* IdentCB;
    QLineEdit *PassEd, *ConfPassEd;
    TPGPKeyOptionControls Options;
    QPushButton *OKBtn, *CancelBtn;

    void FormShow();
    void EdChange();
    void DateRBClick();
    // Generates, stores and adds the key; true when it was made.
    bool OKClick();
};

class TPGPKeyAdvDialog : public TParentModalForm {
public:
    explicit TPGPKeyAdvDialog(QWidget* Owner = nullptr);

    TPGPKeyOptionControls Options;
    QPushButton *OKBtn, *CancelBtn;

    void Preset(int KeyType, int KeySize, TDateTime Expired);
    void DateRBClick();
};

class TPGPSignDialog : public TParentModalForm {
public:
    TPGPSignDialog(QWidget* Owner, const GpgME::Key& Key, TPGPKeyring& Keyring);

    QLabel *KeyLab, *FingLab;
    QComboBox* KeysCB;
    QPushButton *OKBtn, *CancelBtn;
    // The secret keys in the order of KeysCB.
    std::vector<GpgME::Key> FSecretKeys;

    void KeysCBChange();
    GpgME::Key SelectedKey() const;
};

class TPGPEmailsDialog : public TParentModalForm {
public:
    TPGPEmailsDialog(QWidget* Owner, TPGPKey& Key);

    TPGPKey* FKey;
    QListWidget* EmailsLB;
    QPushButton *AddBtn, *DeleteBtn, *OKBtn, *CancelBtn;

    void EmailsLBClick();
    void AddBtnClick();
    void DeleteBtnClick();
    // Replaces the key's list and stores it; a failed store keeps the old
    // list, shows the error and answers false (the dialog stays open).
    bool OKClick();
};

class TPGPKeyPropForm : public TParentModalForm {
public:
    TPGPKeyPropForm(QWidget* Owner, const QString& Text);

    QPlainTextEdit* Memo;
    QPushButton* CloseBtn;
};

// The short key id: the last four bytes of the key id as eight upper-case
// hexadecimal digits.
QString PGPShortKeyID(qint64 KeyID);
// Upper-case hexadecimal digits with a blank after every group of four
// when there are more than seven.
QString PGPFingerprintText(const QString& Hex);
// The key's name: the whole text of its first user id.
QString PGPKeyNameOf(const GpgME::Key& Key);
// The "From" texts of every mail identity of the database.
class TDB;
QStringList PGPIdentityFromTexts(TDB& DB);

bool NewPGPKey(QWidget* Owner, TPGPKeyring& Keyring, TPGPKeyList& Keys);
bool AskPGPKeyOptions(int& KeyType, int& KeySize, TDateTime& Expired);
bool ChoosePGPSigningKey(QWidget* Owner, const GpgME::Key& Key, TPGPKeyring& Keyring, GpgME::Key& SecretKey);
bool EditPGPKeyEmails(QWidget* Owner, TPGPKey& Key);
void ShowPGPKeyProperties(QWidget* Owner, const QString& Text);
