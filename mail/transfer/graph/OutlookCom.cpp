#include "mail/transfer/graph/OutlookCom.h"

#include "core/settings/SettingsWeb.h"
#include "core/utils/InetEncoders.h"
#include "core/web/WebAPIClient.h"

#include <QBuffer>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrlQuery>
#include <QTemporaryFile>
#include <QUrl>
#include <QVariant>

namespace {

const QString OutlookAuthorizationError = QStringLiteral("Authorization error");

QByteArray OutlookFormValue(const QString& Text) {
    return URLEncode(Text.toUtf8()).toLatin1();
}

// The fields of a listing without the whole message.
const char* const OutlookMessageFields =
    "createdDateTime,flag,id,internetMessageId,receivedDateTime,sentDateTime,subject,isRead,from,toRecipients";
// The message size as an extended property (PR_MESSAGE_SIZE).
const char* const OutlookSizeProperty = "Long 0x0E08";
constexpr int OutlookPageSize = 200;

TDateTime OutlookDate(const QJsonValue& Value) {
    const QDateTime t = QDateTime::fromString(Value.toString(), Qt::ISODateWithMs);
    return t.isValid() ? TDateTime::FromQDateTime(t) : TDateTime();
}

TOCEmailAddress OutlookAddress(const QJsonValue& Value) {
    const QJsonObject a = Value.toObject().value(QLatin1String("emailAddress")).toObject();
    return {a.value(QLatin1String("name")).toString(), a.value(QLatin1String("address")).toString()};
}

QByteArray OutlookJSON(const QJsonObject& Object) {
    return QJsonDocument(Object).toJson(QJsonDocument::Compact);
}

QString OutlookMessageQuery(bool LoadFull, bool LoadInfo, bool WithSize) {
    QString q;
    if (LoadInfo) q = QStringLiteral("$select=id");
    else if (!LoadFull) q = QStringLiteral("$select=") + QLatin1String(OutlookMessageFields);
    if (WithSize && !LoadInfo) {
        if (!q.isEmpty()) q += u'&';
        q += QStringLiteral("$expand=singleValueExtendedProperties($filter=id%20eq%20'") +
             QString::fromLatin1(QUrl::toPercentEncoding(QLatin1String(OutlookSizeProperty))) + QStringLiteral("')");
    }
    return q;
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

QString OCPathSegment(const QString& Text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}

QString OCWellKnownName(TOCMailFolderType Type) {
    static const char* const names[] = {"",
                                        "inbox",
                                        "junkemail",
                                        "drafts",
                                        "sentitems",
                                        "deleteditems",
                                        "archive",
                                        "outbox",
                                        "clutter",
                                        "conversationhistory",
                                        "scheduled",
                                        "conflicts",
                                        "localfailures",
                                        "recoverableitemsdeletions",
                                        "searchfolders",
                                        "serverfailures",
                                        "syncissues"};
    return size_t(Type) < std::size(names) ? QString::fromLatin1(names[Type]) : QString();
}

QString TOCEmailAddress::DisplayText() const {
    if (Name.isEmpty() || Name == Address) return Address;
    return Name + QStringLiteral(" <") + Address + u'>';
}

void TOCMailMessage::LoadFromJSON(const QJsonObject& Object) {
    FID = Object.value(QLatin1String("id")).toString();
    FSubject = Object.value(QLatin1String("subject")).toString();
    FInternetMessageId = Object.value(QLatin1String("internetMessageId")).toString();
    FIsRead = Object.value(QLatin1String("isRead")).toBool();
    FIsReadChanged = false;
    FCreatedDateTime = OutlookDate(Object.value(QLatin1String("createdDateTime")));
    FReceivedDateTime = OutlookDate(Object.value(QLatin1String("receivedDateTime")));
    FSentDateTime = OutlookDate(Object.value(QLatin1String("sentDateTime")));
    const QString flag =
        Object.value(QLatin1String("flag")).toObject().value(QLatin1String("flagStatus")).toString();
    FFollowupFlagStatus = flag == QLatin1String("flagged")    ? ffsFlagged
                          : flag == QLatin1String("complete") ? ffsComplete
                                                              : ffsNotFlagged;
    FFrom = OutlookAddress(Object.value(QLatin1String("from")));
    FToRecipients.clear();
    for (const QJsonValue& to : Object.value(QLatin1String("toRecipients")).toArray())
        FToRecipients.push_back(OutlookAddress(to));
    FInternetMessageHeaders.clear();
    for (const QJsonValue& h : Object.value(QLatin1String("internetMessageHeaders")).toArray())
        FInternetMessageHeaders.append(h.toObject().value(QLatin1String("name")).toString() + QStringLiteral(": ") +
                                       h.toObject().value(QLatin1String("value")).toString());
    FIsDeleted = Object.contains(QLatin1String("@removed"));
    FSize = Object.value(QLatin1String("size")).toVariant().toLongLong();
    for (const QJsonValue& p : Object.value(QLatin1String("singleValueExtendedProperties")).toArray()) {
        const QJsonObject prop = p.toObject();
        // Graph names it "Long 0xe08": the tag is compared as a number.
        const QString tag = prop.value(QLatin1String("id")).toString();
        bool ok = false;
        if (tag.startsWith(QLatin1String("Long 0x"), Qt::CaseInsensitive) && tag.mid(7).toInt(&ok, 16) == 0x0E08 && ok)
            FSize = prop.value(QLatin1String("value")).toVariant().toLongLong();
    }
}

void TOCMailMessage::SetIsRead(bool Value) {
    FIsRead = Value;
    FIsReadChanged = true;
}

void TOCMailMessage::Store() {
    if (FID.isEmpty()) throw EOutlookComError(0, QStringLiteral("The message has no id"));
    QJsonObject changed;
    if (FIsReadChanged) changed.insert(QStringLiteral("isRead"), FIsRead);
    if (changed.isEmpty()) return;
    FOwner->StoreMailMessageByID(FID, changed);
    const QJsonObject answer = FOwner->AnswerObject();
    if (answer.contains(QLatin1String("isRead"))) FIsRead = answer.value(QLatin1String("isRead")).toBool();
    FIsReadChanged = false;
}

void TOCMailFolder::LoadFromJSON(const QJsonObject& Object) {
    FID = Object.value(QLatin1String("id")).toString();
    FDisplayName = Object.value(QLatin1String("displayName")).toString();
    FParentFolderID = Object.value(QLatin1String("parentFolderId")).toString();
    const QJsonValue total = Object.value(QLatin1String("totalItemCount"));
    FTotalItemCount = total.isDouble() ? qint64(total.toDouble()) : -1;
    FChildFolderCount = qint64(Object.value(QLatin1String("childFolderCount")).toDouble());
}

QString TOCMailFolder::GetParentFolderID() const {
    if (FParentFolderID.isEmpty() || !FOwner->GetMailFolder(FParentFolderID)) return {};
    return FParentFolderID;
}

void TOCMailMessage::Send() {
    if (FID.isEmpty()) throw EOutlookComError(0, QStringLiteral("The message has no id"));
    FOwner->Request("POST", QStringLiteral("/me/messages/") + OCPathSegment(FID) + QStringLiteral("/send"));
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

void TOutlookCom::SetAccessToken(const QString& Value) {
    FAPI->AccessToken = Value;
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
        // Sent as a stream, so that the data log shows its size, not the message.
        QBuffer body;
        body.setData(Stream.read(size).toBase64());
        body.open(QIODevice::ReadOnly);
        Request("POST", QStringLiteral("/me/messages"), body, body.size(), "text/plain");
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

QString TOutlookCom::ReadPages(const QString& FirstPath, const std::function<void(const QJsonObject&)>& Page) {
    const QString base = FGraphURL + QStringLiteral("/v1.0");
    QString path = FirstPath;
    for (;;) {
        Request("GET", path);
        const QJsonObject answer = FAPI->AnswerObject();
        Page(answer);
        const QString next = answer.value(QLatin1String("@odata.nextLink")).toString();
        if (next.isEmpty()) return answer.value(QLatin1String("@odata.deltaLink")).toString();
        // A next link is followed only to Graph itself.
        if (!next.startsWith(base + u'/'))
            throw EOutlookComError(0, QStringLiteral("The next page is on another host"));
        path = next.mid(base.size());
    }
}

TOCMailFolder* TOutlookCom::GetMailFolder(const QString& ID) const {
    for (const auto& f : FMailFolders)
        if (f->FID == ID) return f.get();
    return nullptr;
}

TOCMailFolder* TOutlookCom::AddFolder(const QJsonObject& Object, TOCMailFolderType Type) {
    auto folder = std::make_unique<TOCMailFolder>(*this);
    folder->LoadFromJSON(Object);
    folder->FFolderType = Type;
    if (folder->FID.isEmpty()) return nullptr;
    for (auto& f : FMailFolders)
        if (f->FID == folder->FID) {
            if (Type != ocmftNone || f->FFolderType == ocmftNone) f = std::move(folder);
            return f.get();
        }
    FMailFolders.push_back(std::move(folder));
    return FMailFolders.back().get();
}

void TOutlookCom::LoadChildFolders(const QString& ParentID, bool Recursive, TOCMailFolderType) {
    std::vector<QString> children;
    ReadPages(QStringLiteral("/me/mailFolders/") + OCPathSegment(ParentID) + QStringLiteral("/childFolders?$top=") +
                  QString::number(OutlookPageSize),
              [&](const QJsonObject& Page) {
                  for (const QJsonValue& v : Page.value(QLatin1String("value")).toArray()) {
                      const QString id = v.toObject().value(QLatin1String("id")).toString();
                      if (id.isEmpty() || GetMailFolder(id)) continue; // met before
                      TOCMailFolder* f = AddFolder(v.toObject(), ocmftNone);
                      if (f && f->FChildFolderCount != 0) children.push_back(id);
                  }
              });
    if (Recursive)
        for (const QString& id : children) LoadChildFolders(id, true, ocmftNone);
}

void TOutlookCom::LoadMailFolders(const QString& ParentFolderID, bool WithSubfolders, bool ClearBefore) {
    if (ClearBefore) FMailFolders.clear();
    if (!ParentFolderID.isEmpty()) {
        LoadChildFolders(ParentFolderID, WithSubfolders, ocmftNone);
        return;
    }
    for (int t = ocmftInbox; t <= ocmftSyncIssues; ++t) {
        TOCMailFolder* folder = LoadMailFolderByID(OCWellKnownName(TOCMailFolderType(t)));
        if (!folder) continue;
        folder->FFolderType = TOCMailFolderType(t);
        if (WithSubfolders && folder->FChildFolderCount != 0) LoadChildFolders(folder->FID, true, ocmftNone);
    }
    LoadChildFolders(QStringLiteral("msgfolderroot"), WithSubfolders, ocmftNone);
}

TOCMailFolder* TOutlookCom::LoadMailFolderByID(const QString& FolderID) {
    try {
        Request("GET", QStringLiteral("/me/mailFolders/") + OCPathSegment(FolderID));
    } catch (const EOutlookComError& e) {
        if ((e.Status() == 400 || e.Status() == 404) && !WebAPIErrorMessage(FAPI->Answer()).isEmpty()) return nullptr;
        throw;
    }
    const QJsonObject answer = FAPI->AnswerObject();
    if (answer.value(QLatin1String("id")).toString().isEmpty()) return nullptr;
    // A folder asked for by its well-known name keeps the type it had.
    TOCMailFolderType type = ocmftNone;
    for (int t = ocmftInbox; t <= ocmftSyncIssues; ++t)
        if (FolderID == OCWellKnownName(TOCMailFolderType(t))) type = TOCMailFolderType(t);
    if (type == ocmftNone)
        if (TOCMailFolder* old = GetMailFolder(answer.value(QLatin1String("id")).toString())) type = old->FFolderType;
    return AddFolder(answer, type);
}

TOCMailFolder* TOutlookCom::CreateMailFolder(const QString& Name, const QString& ParentFolderID) {
    const QString path = ParentFolderID.isEmpty()
                             ? QStringLiteral("/me/mailFolders")
                             : QStringLiteral("/me/mailFolders/") + OCPathSegment(ParentFolderID) +
                                   QStringLiteral("/childFolders");
    Request("POST", path, OutlookJSON(QJsonObject{{QStringLiteral("displayName"), Name}}));
    return AddFolder(FAPI->AnswerObject(), ocmftNone);
}

void TOutlookCom::DeleteMailFolder(TOCMailFolder* MailFolder, bool LocalItemOnly) {
    if (!MailFolder) return;
    if (!LocalItemOnly) Request("DELETE", QStringLiteral("/me/mailFolders/") + OCPathSegment(MailFolder->FID));
    for (auto it = FMailFolders.begin(); it != FMailFolders.end(); ++it)
        if (it->get() == MailFolder) {
            FMailFolders.erase(it);
            break;
        }
}

void TOutlookCom::MoveMailFolder(TOCMailFolder& MailFolder, const QString& NewParentID) {
    Request("POST", QStringLiteral("/me/mailFolders/") + OCPathSegment(MailFolder.FID) + QStringLiteral("/move"),
            OutlookJSON(QJsonObject{
                {QStringLiteral("destinationId"), NewParentID.isEmpty() ? QStringLiteral("msgfolderroot") : NewParentID}}));
    const TOCMailFolderType type = MailFolder.FFolderType;
    MailFolder.LoadFromJSON(FAPI->AnswerObject());
    MailFolder.FFolderType = type;
}

void TOutlookCom::RenameMailFolder(TOCMailFolder& MailFolder, const QString& NewName) {
    Request("PATCH", QStringLiteral("/me/mailFolders/") + OCPathSegment(MailFolder.FID),
            OutlookJSON(QJsonObject{{QStringLiteral("displayName"), NewName}}));
    MailFolder.FDisplayName = NewName;
}

TOCMailMessage* TOutlookCom::AddMessage(const QJsonObject& Object) {
    auto message = std::make_unique<TOCMailMessage>(*this);
    message->LoadFromJSON(Object);
    if (message->FID.isEmpty()) return nullptr;
    FMailMessages.push_back(std::move(message));
    TOCMailMessage* result = FMailMessages.back().get();
    if (FOnItemReceived) FOnItemReceived(*this, *result, qsizetype(FMailMessages.size()) - 1);
    return result;
}

void TOutlookCom::LoadMailMessages(const QString& FolderID, bool LoadFull, bool LoadInfo) {
    FMailMessages.clear();
    ReadPages(QStringLiteral("/me/mailFolders/") + OCPathSegment(FolderID) + QStringLiteral("/messages?$top=") +
                  QString::number(OutlookPageSize) + u'&' + OutlookMessageQuery(LoadFull, LoadInfo, true),
              [&](const QJsonObject& Page) {
                  for (const QJsonValue& v : Page.value(QLatin1String("value")).toArray()) AddMessage(v.toObject());
              });
}

QString TOutlookCom::LoadMailMessagesSync(const QString& FolderID, const QString& DeltaToken, bool LoadFull,
                                          bool LoadInfo) {
    FMailMessages.clear();
    QString path = QStringLiteral("/me/mailFolders/") + OCPathSegment(FolderID) + QStringLiteral("/messages/delta");
    if (!DeltaToken.isEmpty()) path += QStringLiteral("?$deltatoken=") + OCPathSegment(DeltaToken);
    else path += u'?' + OutlookMessageQuery(LoadFull, LoadInfo, false);
    const QString link = ReadPages(path, [&](const QJsonObject& Page) {
        for (const QJsonValue& v : Page.value(QLatin1String("value")).toArray()) AddMessage(v.toObject());
    });
    if (link.isEmpty()) return {};
    return QUrlQuery(QUrl(link).query()).queryItemValue(QStringLiteral("$deltatoken"), QUrl::FullyDecoded);
}

void TOutlookCom::LoadMIME(const QString& ID, QIODevice& Stream) {
    int status = 0;
    try {
        FAPI->WithTokenRetry([&] {
            CheckToken();
            TWebAPIClient::TRequest request;
            request.Method = "GET";
            request.URL = FGraphURL + QStringLiteral("/v1.0/me/messages/") + OCPathSegment(ID) + QStringLiteral("/$value");
            request.Output = &Stream;
            status = FAPI->Send(request);
            if (status == 401 || status == 403) FAPI->RaiseStatus();
        });
    } catch (const EHTTPStatusError& e) {
        RaiseAnswer(e.Status());
    }
    if (status >= 400) RaiseAnswer(status);
}

QString TOutlookCom::MoveMailMessageByID(const QString& ID, const QString& NewParentID) {
    Request("POST", QStringLiteral("/me/messages/") + OCPathSegment(ID) + QStringLiteral("/move"),
            OutlookJSON(QJsonObject{
                {QStringLiteral("destinationId"), NewParentID.isEmpty() ? QStringLiteral("msgfolderroot") : NewParentID}}));
    QString id = FAPI->AnswerObject().value(QLatin1String("id")).toString();
    if (id.isEmpty()) {
        const QString location = QString::fromUtf8(FAPI->AnswerHeader("Location"));
        id = QUrl::fromPercentEncoding(location.section(u'/', -1).toUtf8());
    }
    return id;
}

QString TOutlookCom::CopyMailMessageByID(const QString& ID, const QString& NewParentID) {
    Request("POST", QStringLiteral("/me/messages/") + OCPathSegment(ID) + QStringLiteral("/copy"),
            OutlookJSON(QJsonObject{
                {QStringLiteral("destinationId"), NewParentID.isEmpty() ? QStringLiteral("msgfolderroot") : NewParentID}}));
    return FAPI->AnswerObject().value(QLatin1String("id")).toString();
}

void TOutlookCom::MoveMailMessage(TOCMailMessage& MailMessage, const QString& NewParentID) {
    MailMessage.FID = MoveMailMessageByID(MailMessage.FID, NewParentID);
}

void TOutlookCom::DeleteMailMessageByID(const QString& ID, bool LocalItemOnly) {
    if (!LocalItemOnly) Request("DELETE", QStringLiteral("/me/messages/") + OCPathSegment(ID));
    for (auto it = FMailMessages.begin(); it != FMailMessages.end(); ++it)
        if ((*it)->FID == ID) {
            FMailMessages.erase(it);
            break;
        }
}

void TOutlookCom::StoreMailMessageByID(const QString& ID, const QJsonObject& Content) {
    Request("PATCH", QStringLiteral("/me/messages/") + OCPathSegment(ID), OutlookJSON(Content));
}
