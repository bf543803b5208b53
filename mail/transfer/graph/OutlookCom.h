#pragma once
// The Microsoft Graph client of the mail code. Every request carries the
// bearer access token; an empty token is first obtained from the refresh
// token at the identity platform's token endpoint (which may hand out a new
// refresh token: read RefreshToken back after a call). A request answered
// 401 or 403 is repeated once with a renewed token. Failures raise
// EOutlookComError: "Authorization error" for a refused renewal, else the
// service's own error text (the status line when the answer holds none).
// Owned and used by one thread.

#include "core/platform/VexaError.h"
#include "core/web/HTTPClient.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QJsonObject;
class TOutlookCom;
class TWebAPIClient;

// The permission groups of a Graph client's scope text.
enum TMSGraphScope : unsigned { gsCalendars = 1, gsTasks = 2, gsFiles = 4, gsContacts = 8, gsMail = 16 };
// The scope text for the groups set; mail, the basic profile and offline
// access are always in it.
QString MSGraphScopes(unsigned Scopes);

class EOutlookComError : public EVexaError {
public:
    EOutlookComError(int Status, QString Message) : EVexaError(std::move(Message)), FStatus(Status) {}
    // The HTTP status of the refused request; 0 when none was answered.
    int Status() const noexcept { return FStatus; }

private:
    int FStatus;
};

// A message of the signed-in user's mailbox, as Graph gave it; owned by the
// client's message list.
class TOCMailMessage {
public:
    explicit TOCMailMessage(TOutlookCom& Owner) : FOwner(&Owner) {}
    void LoadFromJSON(const QJsonObject& Object);
    // Sends the message; the server keeps a copy in its Sent Items.
    void Send();

    QString FID;
    QString FSubject;
    QString FInternetMessageId; // with angle brackets
    bool FIsRead = false;
    qint64 FSize = 0;

private:
    TOutlookCom* FOwner;
};

class TOutlookCom {
public:
    // The addresses come from the [CloudApps] settings.
    TOutlookCom();
    ~TOutlookCom();
    TOutlookCom(const TOutlookCom&) = delete;
    TOutlookCom& operator=(const TOutlookCom&) = delete;

    QString ApplicationID; // the client id of the program's registration
    QString RedirectURI;   // sent with the renewal when set
    QString CustomScopes;  // the scope text of a renewal

    // A new refresh token clears the access token.
    void SetRefreshToken(const QString& Value);
    QString RefreshToken() const;
    QString AccessToken() const;

    void SetProxyServer(const QString& Host);
    void SetProxyPort(quint16 Port);
    void SetProxyUsername(const QString& User);
    void SetProxyPassword(const QString& Password);
    void SetProxyType(TProxyType Type);
    // The web client, whose connect and read time-outs the caller sets.
    THTTPClient& HTTP();
    // The data log, scrubbed of credentials.
    void SetLog(std::function<void(const QString&)> Log);

    // GET /v1.0/me: the user's display name, id and e-mail.
    void GetAccountInfo();
    // The signed-in user's e-mail (reads the account first when unknown).
    QString GetUserEMail();
    QString UserDisplayName() const { return FUserDisplayName; }
    QString UserID() const { return FUserID; }

    // One Graph request (Path after the version, "/me/..."), the token
    // renewed as needed; returns the status (below 400) and leaves the
    // answer in Answer/AnswerObject.
    int Request(const QByteArray& Method, const QString& Path, const QByteArray& Body = {},
                const QByteArray& ContentType = "application/json");
    // The same with a body streamed from Source (Size bytes from its
    // current position, read again from there for a repeat).
    int Request(const QByteArray& Method, const QString& Path, QIODevice& Source, qint64 Size,
                const QByteArray& ContentType);
    const QByteArray& Answer() const;
    QJsonObject AnswerObject() const;

    // Uploads the MIME message of Stream (from its position to its end) as
    // a new message of the mailbox (Graph files it under Drafts); returns it,
    // appended to the message list (first when AsFirst). Bodies above the
    // web client's answer cap are streamed, never held whole a second time.
    TOCMailMessage* ImportMailMessage(QIODevice& Stream, bool AsFirst = false);
    qsizetype MailMessagesCount() const { return qsizetype(FMailMessages.size()); }
    TOCMailMessage* GetMailMessage(qsizetype Index) const { return FMailMessages.at(size_t(Index)).get(); }
    void ClearMailMessages() { FMailMessages.clear(); }

private:
    // A token when there is none; raises "Authorization error" when the
    // renewal is refused.
    void CheckToken();
    [[noreturn]] void RaiseAnswer(int Status) const;

    std::unique_ptr<TWebAPIClient> FAPI;
    QString FAuthURL;
    QString FGraphURL;
    QString FUserEMail;
    QString FUserDisplayName;
    QString FUserID;
    std::vector<std::unique_ptr<TOCMailMessage>> FMailMessages;
};
