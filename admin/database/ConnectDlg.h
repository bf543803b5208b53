#pragma once
// The dialog that picks a database on a Firebird server: server, path on
// the server, login and password. It tests the connection before it
// closes and remembers servers, paths and logins (the passwords only when
// asked, and only after a successful test).

#include "ui/foundation/Forms.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TConnectDialog : public TParentModalForm {
public:
    explicit TConnectDialog(QWidget* Owner = nullptr);

    void FormShow();
    void FormClose();
    void LoginCBClick();
    void TextChange();
    void OKBtnClick();
    // "server:path", or the path alone without a server.
    QString ConnectionName() const;

    QComboBox* ServerCB = nullptr;
    QPushButton* SelServerBtn = nullptr;
    QComboBox* FileCB = nullptr;
    QComboBox* LoginCB = nullptr;
    QLineEdit* PasswordEd = nullptr;
    QCheckBox* RememberPassCB = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    QString FServer;
    QString FFileName;

protected:
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;
};

// Modal; on OK true with the connection name.
bool ShowConnectDialog(QString& ConnectionName);

// At most ten entries, Entry first, an equal one further down dropped.
QStringList MovedToTop(const QStringList& List, const QString& Entry);
