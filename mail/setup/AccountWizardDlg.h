#pragma once
// The mail account wizard: name and address, the incoming server (found by
// the detection or the presets, or an OAuth sign-in), the outgoing server,
// and the account's own switches; Finish stores the account, its default
// identity and its outgoing server in one transaction. The account object
// belongs to the caller; nothing is stored before Finish.

#include "mail/setup/MailServerTypes.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class TAuthRedirectListener;
class TMailAccount;
struct TCredCheckResult;
struct TDetectionShared;

class TAccountWizardDialog : public QDialog {
public:
    explicit TAccountWizardDialog(QWidget* Parent = nullptr);
    ~TAccountWizardDialog() override;

    TMailAccount* FAccount = nullptr;
    TCheckResultType FCheckResult = crtNone;
    TMailServerList FMailServers;
    bool FOutServDetected = false;
    QList<QPointer<QWidget>> FDisabledWindows;
    std::shared_ptr<TDetectionShared> FCheckThread; // the running detection's shared state
    QString FResult;
    QString FUsedCode;
    QString FCodeVerifier;

    // Controls (named as the form names them).
    QListWidget* StepList;
    QStackedWidget* Pages;
    QWidget *Page1, *Page2, *Page3, *Page4;
    QLineEdit *NameEd, *EmailEd;
    QComboBox* ProtocolCB;
    QLineEdit *InServEd, *InPortEd, *InLoginEd, *InPassEd;
    QComboBox* InSSLCB;
    QLabel* YahooPassLab;
    QFrame* GooglePan;
    QLabel* TagText1;
    QLineEdit* GoogleCodeEd;
    QTimer* ServerTimer;
    QComboBox* OutServCB;
    QLineEdit *OutPortEd, *OutLoginEd, *OutPassEd;
    QComboBox* OutSSLCB;
    QCheckBox* OutAuthCB;
    QLineEdit* AccNameEd;
    QCheckBox *PGPCB, *UseGlobalFoldCB, *CheckMailNowCB;
    QLabel* UseGlobalFoldLab;
    QPushButton *PrevBtn, *NextBtn, *CancelBtn;
    TAuthRedirectListener* LServer = nullptr;

    // The redirect port (tests use another).
    static int RedirectPort;

    int ChosenCode() const;
    void UpdateMailParams(bool FromProtocol);
    void UpdateButtons();
    void NextClick();
    void PrevClick();
    // The detection's report.
    void DetectionDone(TCheckResultType Result, const QString& Domain);
    // The credential check's report.
    void CredCheckDone(bool OnPage3, const TCredCheckResult& Result);
    // A redirect handed over by another copy of the program.
    qint64 CopyData(const QString& Text);
    // The code of a received redirect (the loopback listener's thread hands
    // it over here).
    void RedirectReceived(const QString& Code);
    // The code a hand-off text carries: after the first "code=" up to "&",
    // percent-decoded; empty without one. At most 10000 characters are read.
    static QString HandOffCode(const QString& Text);
    bool OAuthPanelShown() const;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildPages();
    void GoTo(QWidget* Page);
    void FillProtocols();
    void InSSLChanged();
    void OutPortRule();
    void ShowPage3Step();
    void InServerEdited();
    void EmailChanged();
    void OutLoginEdited();
    void CancelTimerTick();
    void DisableWindows();
    void EnableWindows();
    void StartCredCheck(bool OnPage3);
    bool CreateAccount();
    void OAuthStep();
    void UpdateOAuthPanel();
    void ServerTimerTick();

    QTimer* FCancelTimer;
    bool FFillingFields = false;
    bool FOAuthDone = false;
    QString FOAuthEmail;
};
