#pragma once
// The mail exchanged with a contact or contact group: every stored message
// that carries one of its addresses, deleted-items folders left out (or,
// for the trash, only those). The links panel counts it at once on its own
// connection and gathers the messages on a thread of their own, which hands
// their ids back by a posted event carrying the request number.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QEvent>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <vector>

class TDB;
class TSQL;

// Posted by a finished search to its window (WM_USER + 200).
inline constexpr int MailSearchDoneEventType = 1224;
class TMailSearchDoneEvent : public QEvent {
public:
    explicit TMailSearchDoneEvent(int Request)
        : QEvent(QEvent::Type(MailSearchDoneEventType)), FRequest(Request) {}
    int Request() const { return FRequest; }

private:
    int FRequest;
};

// Firebird limits a statement's size: the address condition covers at most
// this many addresses, larger groups run one statement per chunk.
inline constexpr int MailAddressChunk = 500;

// The entries of a comma list of addresses, trimmed, each once, empty ones
// left out.
QStringList MailAddressList(const QString& Emails);
// "Email=:P0 or Email=:P1 …" for Count addresses, in parentheses when more
// than one.
QString MailAddressCondition(int Count);
// Binds the addresses from parameter 0 on as UTF-8 bytes (the mail store's
// encoding), enciphered under a data password.
void BindMailAddresses(TDB& DB, TSQL& Query, const QStringList& Addresses);

// Whether the database has any mail account.
bool HasAnyMailAccount(TDB& DB);

// The number of distinct messages outside deleted-items folders that carry
// one of the addresses; with Limit above 0 counting stops after Limit + 1,
// so a result above Limit tells that the limit was passed.
qint32 CountContactMails(TDB& DB, const QString& Emails, int Limit);

// One search; it starts at once and ends by itself after posting its event.
// The result list may be read once the event has arrived. Destroying the
// thread asks it to stop and waits for it.
class TMailSearchThread : public QThread {
public:
    // A message the search found. Kept inside the thread's class: the IMAP
    // listing has a record of the same name, and one program links both.
    struct TMessageInfo {
        qint64 idItem = 0;
        TDateTime LastChanged;
        QString CharSet;
    };

    // Source: the connection whose database and data password the search
    // opens again for itself.
    TMailSearchThread(QObject* Wnd, TDB& Source, const QString& Emails, bool Deleted, int Request);
    ~TMailSearchThread() override;

    int Request() const { return FRequest; }
    bool Deleted() const { return FDeleted; }
    const QString& Emails() const { return FEmails; }
    // Each found message once, in the order the database gave them.
    const std::vector<TMessageInfo>& MessageInfo() const { return FMessageInfo; }
    // Asks the search to stop at its next step (cooperative).
    void Terminate() { requestInterruption(); }
    bool Terminated() const { return isInterruptionRequested(); }
    // The error that ended the search early; empty when none.
    const QString& ErrorText() const { return FErrorText; }

protected:
    void run() override;

private:
    void Execute();

    std::vector<TMessageInfo> FMessageInfo;
    QString FEmails;
    bool FDeleted;
    QPointer<QObject> FWnd;
    int FRequest;
    QString FDatabaseName;
    QStringList FParams;
    QByteArray FPassword;
    int FCryptoAlg;
    QString FErrorText;
};
