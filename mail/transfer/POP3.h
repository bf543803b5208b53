#pragma once
// TPOP3: our POP3 client (RFC 1939 with CAPA, STLS and AUTH) on a blocking
// TLS socket, used by one worker thread at a time. A session is Connect
// (greeting, TLS as UseTLS says, login), then STAT, UIDL, LIST, RETR and
// DELE, and Disconnect, whose QUIT makes the deletions take effect. A
// refusal ("-ERR") of a message command answers false with the reply kept
// in LastReply; a refused login, a broken protocol or a lost connection
// raises (MailErrors.h).

#include "mail/transfer/MailConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QSslSocket;
class TMailAccount;
class TMailThread;

// A POP3 server's answer that breaks the protocol or refuses the login.
class EPOP3Error : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class TPOP3 : public TMailConnection {
public:
    TPOP3();
    ~TPOP3() override;
    TPOP3(const TPOP3&) = delete;
    TPOP3& operator=(const TPOP3&) = delete;

    // The longest line a server may send (its CRLF not counted).
    static constexpr qsizetype MaxLine = 1024 * 1024;

    QString Username;
    QString Password;
    // When set, the login is AUTH with this mechanism and the initial
    // response (unencoded) instead of USER/PASS.
    QByteArray SASLMechanism;
    QByteArray SASLInitialResponse;
    // The bytes of the message being retrieved so far (each RETR starts at 0).
    std::function<void(qint64 Count)> OnWork;

    // Connects, reads the greeting, goes to TLS as UseTLS says and logs in.
    // Raises EMailSocketError, EMailTLSError or EPOP3Error.
    void Connect();
    bool Connected() const;
    // QUIT when connected, then closes; true when the server accepted the
    // QUIT (only then are the session's deletions done). Never raises.
    bool Disconnect();
    // STAT: the message count.
    int CheckMessages();
    // UIDL and LIST without an argument: the lines of the answer as sent,
    // without the terminating "." line. False when refused.
    bool UIDL(QList<QByteArray>& Lines);
    bool List(QList<QByteArray>& Lines);
    // UIDL and LIST as above, Meanwhile run between the commands and their
    // answers when the server offers PIPELINING (else before them). False
    // when UIDL was refused; Sizes stays empty when LIST was.
    bool ListAll(QList<QByteArray>& UIDLLines, QList<QByteArray>& Sizes, const std::function<void()>& Meanwhile);
    // RETR: the message with its dot-stuffing undone. False when refused.
    bool Retrieve(int Number, QByteArray& Message);
    // DELE; false when refused.
    bool Delete(int Number);

    const QStringList& Capabilities() const { return FCapabilities; }
    bool HasCapability(const QString& Name) const;
    // The last status line of the server ("+OK ..." or "-ERR ...").
    const QString& LastReply() const { return FLastReply; }
    // The last Connect failed because the server refused the login itself
    // (not for a reason of its own such as [SYS/TEMP] or [IN-USE]).
    bool LoginRefused() const { return FLoginRefused; }

private:
    void ReadCapabilities();
    void StartTLS();
    void Login();
    void WriteLine(const QByteArray& Line, const QString& LogText = {});
    QByteArray ReadLn() { return ReadLine(MaxLine); }
    [[noreturn]] void RaiseLineTooLong(qsizetype Max) override;
    // Sends a command and reads its status line: true for "+OK".
    bool SendCmd(const QByteArray& Command, const QString& LogText = {});
    bool ReadStatus();
    // The lines of a multi-line answer up to "." with the stuffing undone.
    QList<QByteArray> ReadLines();

    QStringList FCapabilities;
    QString FLastReply;
    bool FLoggedIn = false;
    bool FLoginRefused = false;
};

// The task text of a receive run: text 6029, ": ", the count of new
// messages and, when there are any, their size " (n KB)", at least 1 KB.
QString FormatRetrieveTask(int Count, qint64 Bytes);
// The receive job of a POP3 account's worker (mtmRetrieve); other accounts
// are left alone.
void POP3Receive(TMailThread& Thread, TMailAccount& Account);
// Makes POP3Receive the job of mtmRetrieve unless one was set before.
void InstallPOP3Receive();
