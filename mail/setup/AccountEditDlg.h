#pragma once
// The editor of one stored mail account: name, colour, the default
// identity, the incoming server and login, the outgoing server, the mail
// check schedule, POP3 delivery and spam. It works on a fresh copy of the
// account it loads itself with all outgoing servers; nothing reaches the
// database before OK, which stores everything, deletions included, in one
// transaction.

#include "core/utils/Colors.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TCannedRespDialog;
class TMailAccount;
class TMailAccountList;
class TMailSMTPServerList;
class TNoteIconList;

// The incoming port that goes with a security choice: POP3 (protocol 0)
// 995 for SSL/TLS, else 110; IMAP and Exchange 993 for SSL/TLS, else 143.
int IncomingPortOfSecurity(int Protocol, int SSL);

class TAccountEditDialog : public QDialog {
public:
    explicit TAccountEditDialog(TMailAccount& Account, QWidget* Parent = nullptr);
    ~TAccountEditDialog() override;

    TMailAccount* FAccount;
    std::unique_ptr<TMailAccountList> FAccounts;
    std::unique_ptr<TMailSMTPServerList> FSMTPServers;
    std::unique_ptr<TNoteIconList> FNoteIcons;
    bool FUpdating = false;
    int FIcon = -1;
    TColor FColor = clNone;

    QTabWidget* Pages;
    // General.
    QLineEdit* AccNameEd;
    QPushButton *IconBtn, *ColorBtn;
    QGroupBox* IdentityGB;
    QLineEdit *UserNameEd, *OrganizationEd, *EmailEd, *ReplyEd;
    QWidget* SignPan;
    // The default identity's signatures, edited in place; OK stores them.
    TCannedRespDialog* FSignaturesForm = nullptr;
    QPushButton* IdentitiesBtn;
    QCheckBox* AlwaysRequestCB;
    // Servers.
    QLabel *ImProtocolLab, *ImProtocol2Lab, *AuthLbl, *InLoginLab, *InPassLab;
    QLineEdit *InServEd, *InPortEd, *InLoginEd, *InPassEd;
    QComboBox* InSSLCB;
    QPushButton* ReOAuthBtn;
    QComboBox* SMTPServersCB;
    QPushButton *OutServEditBtn, *ManageServersBtn;
    // Spam.
    QCheckBox *SpamFilterCB, *SpamDelDaysCB;
    QSpinBox* SpamDelDaysUD;
    QPushButton* SpamOptionsBtn;
    // Delivery.
    QCheckBox *UseIdleCB, *InRecAllCB, *CheckStartupCB, *CheckEveryCB;
    QSpinBox* CheckEveryUD;
    QGroupBox* DeliveryGB;
    QCheckBox *LeaveCB, *RemDaysCB;
    QSpinBox* RemDaysUD;
    QCheckBox* EmptyDelCB;
    QPushButton *OKBtn, *CancelBtn;

    void FillServers();
    void FillIdentity();
    void UpdateOAuthView();
    void InSSLChange();
    void IdentityChange();
    // A colour chosen for the name: the normal text colour becomes clNone.
    void ApplyColor(TColor Color);
    void IconClick();
    void ShowIcon();
    void IdentitiesClick();
    void OutServEditClick();
    void ManageServersClick();
    void ReOAuthClick();
    // Stores and closes; on an error everything is rolled back, the error
    // shown and the dialog stays open with the user's edits.
    void OKClick();
    // The store of OK; throws on failure.
    void Store();

    // Runs inside the store's transaction after every write (tests make it
    // fail); and after the commit (the mail check schedule is read again).
    static std::function<void()> BeforeCommit;
    static std::function<void()> AfterStore;

private:
    void PaintColorButton();
};

// The editor on the account (real accounts only, id 100 and above): true on
// OK. The caller's object is not changed; it reloads after OK. Otherwise
// the account's identity list is loaded again.
bool ShowAccountEditDialog(TMailAccount& Account);
