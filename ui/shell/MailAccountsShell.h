#pragma once
// What the main window asks of the mail accounts and the mail store: the
// add-account wizard, the OpenPGP key manager and wizard, the default
// account, a message's account, an account's name, a new message's notice
// texts and the senders' icons. Implemented by mail/setup/MailSetup.cpp,
// registered by its InstallMailSetup.
#include <QString>
#include <QtGlobal>

class QPainter;
class QRect;
class TDB;

class IMailAccountsShell {
public:
    virtual ~IMailAccountsShell() = default;
    // The add-account wizard; the OpenPGP key manager and set-up wizard.
    virtual void AddMailAccount() = 0;
    virtual void ShowPGPKeys() = 0;
    virtual void RunPGPWizard() = 0;
    // The default account of the database (0: none); the account of a
    // message (through its folder), 0 when none; the name of an account of
    // the main database, empty when there is no such account.
    virtual qint64 DefaultMailAccount(TDB& DB) = 0;
    virtual qint64 MessageAccount(TDB& DB, qint64 idMessage) = 0;
    virtual QString MailAccountName(qint64 idAccount) = 0;
    // The sender, subject and plain body of a stored message; false when it
    // cannot be loaded.
    virtual bool NewMailNotice(qint64 idMessage, QString& Sender, QString& Subject, QString& Body) = 0;
    // The sender icon of an address (a fetched image, or initials in the
    // address's colour; InitialsOnly: never the image); the icons' cache
    // and its connection freed (made again on the next paint).
    virtual void DrawSenderIcon(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name,
                                bool InitialsOnly) = 0;
    virtual void ClearSenderPictures() = 0;
};
