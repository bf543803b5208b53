#pragma once
// TSMTP: our SMTP client (RFC 5321) on a blocking TLS socket, used by one
// worker thread at a time. It greets with EHLO (HELO when the server does
// not know EHLO), goes to TLS as UseTLS says (STARTTLS of RFC 3207 is
// required when asked: no session continues in the clear), logs in with
// AUTH PLAIN or LOGIN, or with one SASL mechanism given by the caller
// (XOAUTH2), and sends messages with dot-stuffing, BODY=8BITMIME and
// SMTPUTF8 when the message needs them and the server offers them. Each
// refused recipient is reported to OnFailedRecipient; the send then stops
// with ESMTPRecipientRefused.

#include "core/platform/VexaError.h"
#include "mail/transfer/MailConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QSslSocket;

// A reply the client cannot go on with; Code is the reply's three digits
// (0 when the reply could not be read).
class ESMTPReplyError : public EVexaError {
public:
    ESMTPReplyError(int Code, QString Text) : EVexaError(std::move(Text)), FCode(Code) {}
    int Code() const noexcept { return FCode; }

private:
    int FCode;
};
// RCPT TO was refused; the message is the server's reply text.
class ESMTPRecipientRefused : public ESMTPReplyError {
public:
    using ESMTPReplyError::ESMTPReplyError;
};

struct TSMTPReply {
    int Code = 0;
    QStringList Lines; // the texts after the code, one per reply line
    // The lines joined by blanks.
    QString Text() const { return Lines.join(u' '); }
};

class TSMTP : public TMailConnection {
public:
    TSMTP();
    ~TSMTP() override;
    TSMTP(const TSMTP&) = delete;
    TSMTP& operator=(const TSMTP&) = delete;

    enum TAuthType { satNone, satDefault, satSASL };

    // The EHLO/HELO argument; empty or "[]" (an unresolvable local host)
    // becomes "[127.0.0.1]", since servers refuse an empty literal.
    QString HeloName;
    TAuthType AuthType = satDefault;
    QString Username;
    QString Password;
    // satSASL: the mechanism and its initial response (unencoded).
    QByteArray SASLMechanism;
    QByteArray SASLInitialResponse;
    // A refused recipient: the address, the reply code and text.
    std::function<void(const QString& Address, int Code, const QString& Reply)> OnFailedRecipient;
    // Bytes of the message text written so far.
    std::function<void(qint64 Count)> OnWork;

    // Connects, reads the greeting, greets and goes to TLS as UseTLS says.
    // Raises EMailSocketError, EMailTLSError or ESMTPReplyError.
    void Connect();
    bool Connected() const;
    // AUTH as AuthType says; satDefault without a user name logs in not at
    // all. Raises ESMTPReplyError for a refusal and EVexaError when no
    // mechanism of ours is offered.
    void Authenticate();
    // One message: MAIL FROM, RCPT TO for each recipient, DATA.
    void Send(const QByteArray& From, const QList<QByteArray>& Recipients, const QByteArray& Data);
    // QUIT when connected, then closes; never raises.
    void Disconnect();


    bool HasCapability(const QString& Name) const;
    // The AUTH mechanisms the server listed (upper case).
    QStringList AuthMechanisms() const;
    // The EHLO name actually used.
    QByteArray EffectiveHeloName() const;

    // Sends a command line (CRLF added) and reads its reply. LogText
    // replaces the line in the log (secrets).
    TSMTPReply SendCmd(const QByteArray& Line, const QString& LogText = {});
    TSMTPReply ReadReply();

private:
    void Greet();
    void StartTLS();
    QByteArray ReadLn();
    [[noreturn]] void RaiseLineTooLong(qsizetype Max) override;
    // Raises for a reply that is not Expected (the first digit); a 421
    // also drops the connection.
    const TSMTPReply& Expect(const TSMTPReply& Reply, char Expected);
    void AuthDefault();
    void AuthSASL();

    bool FExtended = false;
    QStringList FCapabilities; // EHLO lines after the greeting line, upper case
};
