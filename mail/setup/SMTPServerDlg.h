#pragma once
// The outgoing-server dialogs of the account editor: one server
// (TSMTPServerDialog) and the list of all stored servers
// (TSMTPServersDialog). They change the objects of the list they are given;
// the account editor stores them, and deletes the servers whose host was
// emptied (the deletion mark), on its OK.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TMailSMTPServer;
class TMailSMTPServerList;

// A port typed by the user: the number when it lies in 1..65535, else Default.
int MailPortOfText(const QString& Text, int Default);
// The port that goes with a security choice of an outgoing server: 465 for
// SSL/TLS (2), 587 for STARTTLS (1), 25 for none.
int SMTPPortOfSecurity(int SSL);

class TSMTPServerDialog : public QDialog {
public:
    explicit TSMTPServerDialog(TMailSMTPServer& Server, QWidget* Parent = nullptr);

    TMailSMTPServer* FServer;

    QLineEdit *ServNameEd, *ServEd, *PortEd, *LoginEd, *PassEd;
    QComboBox *SSLCB, *AuthMethodCB;
    QWidget* Panel1;
    QPushButton *OKBtn, *CancelBtn;

    bool IsOAuth() const;
    // Item 0 none, 1 password, 2 OAuth, whatever items the box holds.
    int Method() const;
    void SetMethod(int Method);
    void ApplyMethodRule();
    void SSLChange();
    void NameChange();
    void OKClick();
};

class TSMTPServersDialog : public QDialog {
public:
    explicit TSMTPServersDialog(TMailSMTPServerList& Servers, QWidget* Parent = nullptr);

    TMailSMTPServerList* FSMTPServers;

    QListWidget* SMTPServersLB;
    QLabel *OutServLab, *OutPortLab, *OutSecLab, *OutNameLab, *OutAuthTypeLab;
    QPushButton *ServAddBtn, *ServDelBtn, *ServEdBtn, *CloseBtn;

    // The server of the selected row, or null.
    TMailSMTPServer* Selected() const;
    void Fill();
    void ShowDetails();
    void UpdateButtons();
    void AddClick();
    void DeleteClick();
    void EditClick();
};

// Each shows its dialog modally; true when it closed with OK.
bool EditSMTPServer(TMailSMTPServer& Server);
// Closes only with Close: callers ignore the result.
bool ManageSMTPServers(TMailSMTPServerList& Servers);
