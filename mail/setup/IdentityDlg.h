#pragma once
// The identity dialogs of the account editor: one sender identity
// (TIdentityDialog) and the identities of an account (TIdentitiesDialog).
// They change the account's identity objects in memory; an identity whose
// account id is -1 is marked for deletion, which the account editor carries
// out with its store on OK.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCannedRespDialog;
class TMailAccount;
class TMailIdentity;

class TIdentityDialog : public QDialog {
public:
    explicit TIdentityDialog(TMailIdentity& Identity, QWidget* Parent = nullptr);

    TMailIdentity* FIdentity;

    QLineEdit *UserNameEd, *OrganizationEd, *EmailEd, *ReplyEd;
    QComboBox* ServerCB;
    QCheckBox* AlwaysRequestCB;
    QWidget* SignPan;
    // The identity's signatures, edited in place (saved into the identity on OK).
    TCannedRespDialog* FSignaturesForm = nullptr;
    QPushButton *OKBtn, *CancelBtn;

    void FillServers();
    void OKClick();
};

class TIdentitiesDialog : public QDialog {
public:
    explicit TIdentitiesDialog(TMailAccount& Account, QWidget* Parent = nullptr);

    TMailAccount* FAccount;

    QListWidget* IdentitiesLB;
    QPushButton *IdentAddBtn, *IdentDefBtn, *IdentDelBtn, *IdentEdBtn, *OKBtn, *CancelBtn;

    TMailIdentity* Selected() const;
    void Fill();
    void UpdateButtons();
    void AddClick();
    void EditClick();
    void DefaultClick();
    void DeleteClick();
};

// The list text of an identity: user name, " <", address, ">", trimmed.
QString IdentityListText(const TMailIdentity& Identity);

// Each shows its dialog modally; true when it closed with OK.
bool EditIdentity(TMailIdentity& Identity);
// Cancel puts the account's identities and its default identity back as
// they were before.
bool EditIdentities(TMailAccount& Account);
