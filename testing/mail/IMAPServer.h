#pragma once
// A loopback IMAP4rev1 server for the mail client tests: in-memory users and
// mailboxes (UIDVALIDITY, UIDNEXT, flags and keywords, internal dates),
// CAPABILITY, STARTTLS, LOGIN, AUTHENTICATE PLAIN and XOAUTH2, ID, NAMESPACE,
// LIST with special-use attributes, CREATE/DELETE/RENAME, SELECT/EXAMINE,
// APPEND with literals, UID FETCH/STORE/COPY/MOVE/SEARCH (flag, UID and
// string keys, CHARSET), EXPUNGE, IDLE with
// EXISTS pushed from other sessions, LOGOUT. One listener in the clear (with
// STARTTLS) and one with TLS from the start; a script per test drops
// capabilities, answers chosen commands its own way, splits FETCH answers,
// says BYE, stalls or closes.

#include "testing/LoopbackPeers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace vexatest {

struct IMAPMessage {
    qint64 UID = 0;
    QList<QByteArray> Flags; // "\Seen", keywords
    QByteArray InternalDate; // as APPEND gave it, or made by the server
    QByteArray Bytes;
};

struct IMAPMailbox {
    QByteArray Name;       // as on the wire (modified UTF-7)
    QByteArray SpecialUse; // "\Sent" ..., empty for none
    qint64 UIDValidity = 1;
    qint64 UIDNext = 1;
    std::vector<IMAPMessage> Messages;
};

// What a scripted command gets instead of the server's own answer.
struct IMAPScriptedReply {
    // Raw bytes sent as they are; "{tag}" is replaced by the command's tag.
    QByteArray Raw;
    bool Stall = false;      // answers nothing until the server stops
    bool Close = false;      // closes the connection (after Raw)
    bool Once = false;       // only for the first such command
};

class IMAPServer {
public:
    // Both listeners use the identity's certificate.
    explicit IMAPServer(const TlsIdentity& identity);
    ~IMAPServer();
    IMAPServer(const IMAPServer&) = delete;
    IMAPServer& operator=(const IMAPServer&) = delete;

    int Port() const;    // plain, STARTTLS offered
    int TlsPort() const; // TLS from the start

    void AddUser(const QByteArray& user, const QByteArray& password);
    // A mailbox of the user (INBOX exists for every user).
    void AddMailbox(const QByteArray& user, const QByteArray& name, const QByteArray& specialUse = {});
    qint64 AddMessage(const QByteArray& user, const QByteArray& mailbox, const QByteArray& bytes,
                      const QList<QByteArray>& flags = {}, const QByteArray& internalDate = {});
    bool HasMailbox(const QByteArray& user, const QByteArray& name) const;
    std::vector<IMAPMessage> Messages(const QByteArray& user, const QByteArray& mailbox) const;
    QList<QByteArray> MailboxNames(const QByteArray& user) const;
    // What a second client does to a mailbox: flags replaced, a message
    // removed, the mailbox dropped, a new UIDVALIDITY (UIDs kept).
    bool SetFlags(const QByteArray& user, const QByteArray& mailbox, qint64 uid, const QList<QByteArray>& flags);
    bool RemoveMessage(const QByteArray& user, const QByteArray& mailbox, qint64 uid);
    bool RemoveMailbox(const QByteArray& user, const QByteArray& name);
    void SetUIDValidity(const QByteArray& user, const QByteArray& mailbox, qint64 validity);
    // GETQUOTAROOT's answer for the user's mailboxes (kilobytes); the QUOTA
    // capability is offered unless dropped.
    void SetQuota(const QByteArray& user, qint64 usage, qint64 limit);

    // The XOAUTH2 question: whether the token is live for the user. Without
    // one every token is refused.
    void SetTokenCheck(std::function<bool(const QByteArray& user, const QByteArray& token)> check);
    // The same question in the form the OAuth test server answers it.
    void SetTokenChecker(std::function<bool(const QString& user, const QString& token)> check);

    // Script: capabilities left out of every answer ("MOVE", "IDLE", "STARTTLS";
    // without "UIDPLUS" no APPENDUID or COPYUID codes either).
    void DropCapability(const QByteArray& capability);
    // Script: the answer of a command, by its name in upper case ("APPEND",
    // "UID FETCH", "LOGIN").
    void Script(const QByteArray& command, IMAPScriptedReply reply);
    // Script: UID FETCH answers with RFC822.HEADER come as two lines, the
    // literal on the second.
    void SetSplitFetch(bool split);
    void ClearScripts();

    // Every command line the clients sent, literals included, in order.
    QList<QByteArray> Commands() const;
    // Waits until count commands (after their tags) begin with startsWith.
    bool WaitForCommand(const QByteArray& startsWith, int ms = 10000, int count = 1) const;
    int ConnectionCount() const;
    // Closes every open connection (listeners stay).
    void CutAll();

private:
    friend class IMAPServerSession;
    struct TState;
    class TListener;
    std::shared_ptr<TState> FState;
    std::unique_ptr<TListener> FPlain;
    std::unique_ptr<TListener> FTls;
};

} // namespace vexatest
