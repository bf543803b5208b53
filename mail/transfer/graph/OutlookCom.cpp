#include "mail/transfer/graph/OutlookCom.h"

#include "core/settings/SettingsWeb.h"
#include "core/utils/InetEncoders.h"
#include "core/web/WebAPIClient.h"

#include <QBuffer>
#include <QIODevice>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QUrl>
#include <QVariant>

namespace {

const QString OutlookAuthorizationError = QStringLiteral("Authorization error");

QByteArray OutlookFormValue(const QString& Text) {
    return URLEncode(Text.toUtf8()).toLatin1();
}

// Base64 is written in pieces of a multiple of three bytes, so that the
// pieces join into one text.
constexpr qint64 OutlookBase64Chunk = 3 * 256 * 1024;

} // namespace

QString MSGraphScopes(unsigned Scopes) {
    QString text;
    if (Scopes & gsCalendars) text += QStringLiteral("Calendars.ReadWrite ");
    if (Scopes & gsTasks) text += QStringLiteral("Tasks.ReadWrite ");
    if (Scopes & gsFiles) text += QStringLiteral("Files.ReadWrite ");
    if (Scopes & gsContacts) text += QStringLiteral("Contacts.ReadWrite ");
    return text + QStringLiteral("IMAP.AccessAsUser.All SMTP.Send ") +
           QStringLiteral("POP.AccessAsUser.All Mail.Send ") +
           QStringLiteral("Mail.ReadWrite User.ReadBasic.All User.Read offline_access");
}

void TOCMailMessage::LoadFromJSON(const QJsonObject& Object) {
    FID = Object.value(QLatin1String("id")).toString();
    FSubject = Object.value(QLatin1String("subject")).toString();
    FInternetMessageId = Object.value(QLatin1String("internetMessageId")).toString();
    FIsRead = Object.value(QLatin1String("isRead")).toBool();
    FSize = Object.value(QLatin1String("size")).toVariant().toLongLong();
}

void TOCMailMessage::Send() {
    if (FID.isEmpty()) throw EOutlookComError(0, QStringLiteral("The message has no id"));
    FOwner->Request("POST", QStringLiteral("/me/messages/") + QString::fromLatin1(QUrl::toPercentEncoding(FID)) +
                                QStringLiteral("/send"));
}

TOutlookCom::TOutlookCom() : FAPI(std::make_unique<TWebAPIClient>()) {
    FAuthURL = WebAPIBaseURL(Settings::CloudApps::MicrosoftAuthURL.Get());
    FGraphURL = WebAPIBaseURL(Settings::CloudApps::MicrosoftGraphURL.Get());
    // The token goes to Graph only; the renewal carries none.
    FAPI->SetTrustedOrigins({FGraphURL});
}

TOutlookCom::~TOutlookCom() = default;

void TOutlookCom::SetRefreshToken(const QString& Value) {
    if (Value == FAPI->RefreshToken) return;
    FAPI->RefreshToken = Value;
    FAPI->AccessToken.clear();
}

QString TOutlookCom::RefreshToken() const {
    return FAPI->RefreshToken;
}

QString TOutlookCom::AccessToken() const {
    return FAPI->AccessToken;
}

void TOutlookCom::SetProxyServer(const QString& Host) {
    FAPI->HTTP().ProxyHost = Host;
}

void TOutlookCom::SetProxyPort(quint16 Port) {
    FAPI->HTTP().ProxyPort = Port;
}

void TOutlookCom::SetProxyUsername(const QString& User) {
    FAPI->HTTP().ProxyUsername = User;
}

void TOutlookCom::SetProxyPassword(const QString& Password) {
    FAPI->HTTP().ProxyPassword = Password;
}

void TOutlookCom::SetProxyType(TProxyType Type) {
    FAPI->HTTP().ProxyType = Type;
}

THTTPClient& TOutlookCom::HTTP() {
    return FAPI->HTTP();
}

void TOutlookCom::SetLog(std::function<void(const QString&)> Log) {
    FAPI->OnLog = std::move(Log);
}

const QByteArray& TOutlookCom::Answer() const {
    return FAPI->Answer();
}

QJsonObject TOutlookCom::AnswerObject() const {
    return FAPI->AnswerObject();
}

void TOutlookCom::CheckToken() {
    if (!FAPI->AccessToken.isEmpty()) return;
    if (FAPI->RefreshToken.isEmpty()) throw EOutlookComError(0, OutlookAuthorizationError);
    QByteArray form = "client_id=" + OutlookFormValue(ApplicationID);
    if (!CustomScopes.isEmpty()) form += "&scope=" + OutlookFormValue(CustomScopes);
    if (!RedirectURI.isEmpty()) form += "&redirect_uri=" + OutlookFormValue(RedirectURI);
    form += "&refresh_token=" + OutlookFormValue(FAPI->RefreshToken) + "&grant_type=refresh_token";
    bool granted = false;
    try {
        granted = FAPI->RefreshAccessToken(FAuthURL + QStringLiteral("/common/oauth2/v2.0/token"), form);
    } catch (const EHTTPStatusError& e) {
        // Not a refusal (the service failed): not a reason to repeat.
        throw EOutlookComError(e.Status(), e.Message());
    }
    if (!granted) throw EOutlookComError(FAPI->Status(), OutlookAuthorizationError);
}

void TOutlookCom::RaiseAnswer(int Status) const {
    QString text = WebAPIErrorMessage(FAPI->Answer());
    if (text.isEmpty()) text = HTTPStatusLine(Status);
    throw EOutlookComError(Status, text);
}

int TOutlookCom::Request(const QByteArray& Method, const QString& Path, const QByteArray& Body,
                         const QByteArray& ContentType) {
    int status = 0;
    try {
        FAPI->WithTokenRetry([&] {
            CheckToken();
            TWebAPIClient::TRequest request;
            request.Method = Method;
            request.URL = FGraphURL + QStringLiteral("/v1.0") + Path;
            request.Body = Body;
            if (!Body.isEmpty()) request.Headers.push_back({"Content-Type", ContentType});
            status = FAPI->Send(request);
            // A refused token: WithTokenRetry renews it and asks once more.
            if (status == 401 || status == 403) FAPI->RaiseStatus();
        });
    } catch (const EHTTPStatusError& e) {
        RaiseAnswer(e.Status());
    }
    if (status >= 400) RaiseAnswer(status);
    return status;
}

int TOutlookCom::Request(const QByteArray& Method, const QString& Path, QIODevice& Source, qint64 Size,
                         const QByteArray& ContentType) {
    const qint64 start = Source.pos();
    int status = 0;
    try {
        FAPI->WithTokenRetry([&] {
            CheckToken();
            if (!Source.seek(start)) throw EOutlookComError(0, QStringLiteral("The message could not be read again"));
            TWebAPIClient::TRequest request;
            request.Method = Method;
            request.URL = FGraphURL + QStringLiteral("/v1.0") + Path;
            request.Source = &Source;
            request.SourceSize = Size;
            request.Headers.push_back({"Content-Type", ContentType});
            status = FAPI->Send(request);
            if (status == 401 || status == 403) FAPI->RaiseStatus();
        });
    } catch (const EHTTPStatusError& e) {
        RaiseAnswer(e.Status());
    }
    if (status >= 400) RaiseAnswer(status);
    return status;
}

TOCMailMessage* TOutlookCom::ImportMailMessage(QIODevice& Stream, bool AsFirst) {
    const qint64 size = Stream.size() - Stream.pos();
    const qint64 encoded = (size + 2) / 3 * 4;
    if (encoded <= TWebAPIClient::MaxAnswerSize) {
        Request("POST", QStringLiteral("/me/messages"), Stream.read(size).toBase64(), "text/plain");
    } else {
        // A large message: its Base64 text goes through a temporary file.
        QTemporaryFile file;
        if (!file.open()) throw EOutlookComError(0, QStringLiteral("No temporary file for the message"));
        for (qint64 done = 0; done < size;) {
            const QByteArray piece = Stream.read(std::min(OutlookBase64Chunk, size - done));
            if (piece.isEmpty()) throw EOutlookComError(0, QStringLiteral("The message could not be read"));
            if (file.write(piece.toBase64()) < 0) throw EOutlookComError(0, file.errorString());
            done += piece.size();
        }
        if (!file.flush() || !file.seek(0)) throw EOutlookComError(0, file.errorString());
        Request("POST", QStringLiteral("/me/messages"), file, file.size(), "text/plain");
    }
    auto message = std::make_unique<TOCMailMessage>(*this);
    message->LoadFromJSON(FAPI->AnswerObject());
    if (message->FID.isEmpty()) throw EOutlookComError(0, QStringLiteral("Invalid server response"));
    TOCMailMessage* result = message.get();
    if (AsFirst) FMailMessages.insert(FMailMessages.begin(), std::move(message));
    else FMailMessages.push_back(std::move(message));
    return result;
}

void TOutlookCom::GetAccountInfo() {
    Request("GET", QStringLiteral("/me"));
    const QJsonObject me = FAPI->AnswerObject();
    FUserDisplayName = me.value(QLatin1String("displayName")).toString();
    FUserID = me.value(QLatin1String("id")).toString();
    FUserEMail = me.value(QLatin1String("userPrincipalName")).toString();
}

QString TOutlookCom::GetUserEMail() {
    if (FUserEMail.isEmpty()) GetAccountInfo();
    return FUserEMail;
}
