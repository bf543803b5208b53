#include "mail/transfer/graph/OCMail.h"

#include "core/utils/InetEncoders.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QBuffer>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>

const QString OCFullMessageFields = QStringLiteral(
    "body,categories,changeKey,createdDateTime,flag,id,importance,lastModifiedDateTime,parentFolderId,"
    "receivedDateTime,sentDateTime,subject,internetMessageHeaders,isDraft,isRead,from,sender,toRecipients,"
    "ccRecipients,bccRecipients");
const QString OCSummaryMessageFields = QStringLiteral(
    "createdDateTime,flag,id,internetMessageId,receivedDateTime,sentDateTime,subject,isRead,from,toRecipients");
const QString OCMessageSizeExpansion =
    QStringLiteral("$expand=SingleValueExtendedProperties($filter=Id%20eq%20'LONG%200x0E08')");

namespace {

const QString OCInvalidResponse = QStringLiteral("Invalid server response");
const QByteArray OCJSONType = "application/json; charset=UTF-8";

// The query of single-message requests: the fields and the size.
QString OCMessageQuery(const QString& Fields) {
    return QStringLiteral("?$select=") + Fields + u'&' + OCMessageSizeExpansion;
}

QString OCMessagePath(const QString& ID) {
    return QStringLiteral("/me/messages/") + OCPathSegment(ID);
}

// The integer value of a member's text; 0 when it is not a number.
qint64 OCIntValue(const QJsonValue& Value, qint64 Max) {
    bool ok = false;
    const qint64 v = JSONValueText(Value).trimmed().toLongLong(&ok);
    return ok && v <= Max && v >= -Max - 1 ? v : 0;
}

QString OCCRLF(QString Text) {
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(u'\r', u'\n');
    Text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return Text;
}

QByteArray OCJSONBytes(const QJsonObject& Object) {
    return QJsonDocument(Object).toJson(QJsonDocument::Compact);
}

QJsonObject OCAddressJSON(const TOCEmailAddress& A) {
    return QJsonObject{{QStringLiteral("emailAddress"),
                        QJsonObject{{QStringLiteral("address"), A.Address}, {QStringLiteral("name"), A.Name}}}};
}

// "emailAddress" of an entry; false when it is missing or no object.
bool OCReadAddress(const QJsonValue& Entry, TOCEmailAddress& A) {
    const QJsonValue e = Entry.toObject().value(QLatin1String("emailAddress"));
    if (!e.isObject()) return false;
    const QJsonObject o = e.toObject();
    if (o.contains(QLatin1String("address"))) A.Address = JSONValueText(o.value(QLatin1String("address")));
    if (o.contains(QLatin1String("name"))) A.Name = JSONValueText(o.value(QLatin1String("name")));
    return true;
}

QJsonObject OCDestination(const QString& NewParentID) {
    return QJsonObject{
        {QStringLiteral("destinationId"), NewParentID.isEmpty() ? QStringLiteral("msgfolderroot") : NewParentID}};
}

// A body sent from a buffer is logged by its length only.
int OCSendJSON(TOutlookCom& Client, const QByteArray& Method, const QString& Path, const QByteArray& Body) {
    QBuffer source;
    source.setData(Body);
    source.open(QIODevice::ReadOnly);
    return Client.Request(Method, Path, source, source.size(), OCJSONType);
}

} // namespace

// --- Items, addresses, attachments ---------------------------------------------

TOCItem::~TOCItem() = default;

void TOCItem::LoadFromJSON(const QJsonObject& Object) {
    FID = JSONValueText(Object.value(QLatin1String("id")));
    FIsDeleted = Object.contains(QLatin1String("@removed"));
}

QString TOCItem::EntryIDHex() const {
    return QString::fromLatin1(QByteArray::fromBase64(FEntryIDBase64.toLatin1()).toHex().toUpper());
}

QString TOCEmailAddress::DisplayText() const {
    if (Name.isEmpty() || Name == Address) return Address;
    return Name + QStringLiteral(" <") + Address + u'>';
}

QString OCLocationMessageID(const QByteArray& Location) {
    const QString text = QString::fromUtf8(Location);
    const qsizetype p = text.indexOf(QLatin1String("messages('"));
    if (p < 0) return {};
    const qsizetype end = text.indexOf(QLatin1String("')"), p);
    if (end < 0) return {};
    return text.mid(p + 10, end - p - 10);
}

bool OCChunkRange(const QString& R, qint64 Size, qint64& First, qint64& Last) {
    auto number = [](const QString& Text, qint64 Fallback) {
        bool ok = false;
        const qint64 v = Text.trimmed().toLongLong(&ok);
        return ok ? v : Fallback;
    };
    const qsizetype dash = R.indexOf(u'-');
    First = dash < 0 ? number(R, 0) : number(R.left(dash), 0);
    // One chunk is 4 MiB: Graph refuses ranges above that.
    Last = std::min(First + OCAttachmentChunk - 1, Size - 1);
    if (dash >= 0 && dash + 1 < R.size()) Last = std::min(Last, number(R.mid(dash + 1), 2147483647));
    return First >= 0 && First < Size && Last >= First;
}

void TOCAttachment::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    ReadJSONObject(document.isObject() ? document.object() : QJsonObject());
}

void TOCAttachment::ReadJSONObject(const QJsonObject& Object) {
    FName.clear();
    FID.clear();
    FContentType.clear();
    FIsInline = false;
    FLastModifiedDateTime = TDateTime();
    FSize = 0;
    if (Object.contains(QLatin1String("id"))) FID = JSONValueText(Object.value(QLatin1String("id")));
    if (Object.contains(QLatin1String("name"))) FName = JSONValueText(Object.value(QLatin1String("name")));
    if (Object.contains(QLatin1String("contentType")))
        FContentType = JSONValueText(Object.value(QLatin1String("contentType")));
    if (Object.contains(QLatin1String("lastModifiedDateTime")))
        FLastModifiedDateTime = ParseGraphDateTime(JSONValueText(Object.value(QLatin1String("lastModifiedDateTime"))));
    if (Object.contains(QLatin1String("size")))
        FSize = qint32(OCIntValue(Object.value(QLatin1String("size")), INT32_MAX));
    if (Object.contains(QLatin1String("isInline"))) FIsInline = Object.value(QLatin1String("isInline")).toBool();
}

void TOCCategoryList::Add(const QString& Text) {
    FItems.append(Text);
    if (FOnChange) FOnChange();
}

void TOCCategoryList::Delete(qsizetype Index) {
    FItems.removeAt(Index);
    if (FOnChange) FOnChange();
}

void TOCCategoryList::Clear() {
    FItems.clear();
    if (FOnChange) FOnChange();
}

void TOCCategoryList::Assign(const QStringList& Items) {
    FItems = Items;
    if (FOnChange) FOnChange();
}

// --- Messages -----------------------------------------------------------------

TOCMailMessage::TOCMailMessage(TOutlookCom& Owner)
    : TOCItem(Owner), FCategories([this] { CategoriesChange(); }) {}

TOCMailMessage::~TOCMailMessage() {
    FReplyTo.clear();
    FBccRecipients.clear();
    FCcRecipients.clear();
    FToRecipients.clear();
    FInternetMessageHeaders.clear();
    FAttachments.clear();
}

QString TOCMailMessage::MessagePath() const {
    return OCMessagePath(FID);
}

QString TOCMailMessage::AddressListText(const TOCEmailAddressList& List) {
    QStringList addresses;
    for (const TOCEmailAddress& a : List) addresses.append(a.Address);
    return addresses.join(QStringLiteral("\r\n"));
}

void TOCMailMessage::RememberAddresses() {
    FParsedFrom = FFrom.Address;
    FParsedSender = FSender.Address;
    FParsedCcRecipients = AddressListText(FCcRecipients);
    FParsedBccRecipients = AddressListText(FBccRecipients);
    FParsedToRecipients = AddressListText(FToRecipients);
    FParsedReplyTo = AddressListText(FReplyTo);
}

void TOCMailMessage::CategoriesChange() {
    const QString text = FCategories.Text();
    if (text != FLastCategories) Mark(mmfCategories);
    FLastCategories = text;
}

void TOCMailMessage::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    if (document.isObject()) {
        LoadFromJSON(document.object());
        return;
    }
    // Not an object: the message is left reset.
    LoadFromJSON(QJsonObject());
}

void TOCMailMessage::LoadFromJSON(const QJsonObject& Object) {
    FSubject.clear();
    FFrom = {};
    FSender = {};
    FID.clear();
    FEntryIDBase64.clear();
    FParentFolderID.clear();
    FChangeKey.clear();
    FCreatedDateTime = FLastModifiedDateTime = FReceivedDateTime = FSentDateTime = TDateTime();
    FSize = 0;
    FBodyContent.clear();
    FBodyContentType = obctText;
    FUniqueBodyContent.clear();
    FUniqueBodyContentType = obctText;
    FBodyPreview.clear();
    FInternetMessageId.clear();
    FImportance = 0;
    FHasAttachments = FIsDeliveryReceiptRequested = FIsRead = FIsReadReceiptRequested = false;
    FIsDraft = true;
    FFollowupFlagStatus = ffsNotFlagged;
    FCategories.Clear();
    FInternetMessageHeaders.clear();
    FCcRecipients.clear();
    FBccRecipients.clear();
    FToRecipients.clear();
    FReplyTo.clear();
    FAttachments.clear();
    FChangedFields = 0;
    RememberAddresses();

    if (Object.contains(QLatin1String("@removed")) && Object.contains(QLatin1String("id"))) {
        FIsDeleted = true;
        FID = JSONValueText(Object.value(QLatin1String("id")));
        const qsizetype at = FID.indexOf(QLatin1String("Messages('"));
        if (at >= 0) {
            FID = FID.mid(at + 10);
            const qsizetype end = FID.indexOf(QLatin1String("')"));
            if (end >= 0) FID.truncate(end);
        }
    } else {
        auto readBody = [](const QJsonValue& V, QString& Content, TOCBodyContentType& Type) {
            const QJsonObject b = V.toObject();
            const QString type = JSONValueText(b.value(QLatin1String("contentType")));
            if (type == u"text") Type = obctText;
            else if (type == u"html") Type = obctHTML;
            if (b.contains(QLatin1String("content"))) Content = OCCRLF(JSONValueText(b.value(QLatin1String("content"))));
        };
        auto readList = [](const QJsonValue& V, TOCEmailAddressList& List) {
            for (const QJsonValue& e : V.toArray()) {
                TOCEmailAddress a;
                // An entry without an address object names nobody.
                if (OCReadAddress(e, a)) List.push_back(a);
            }
        };
        for (auto it = Object.constBegin(); it != Object.constEnd(); ++it) {
            const QString& key = it.key();
            const QJsonValue v = it.value();
            if (key == QLatin1String("createdDateTime")) FCreatedDateTime = ParseGraphDateTime(JSONValueText(v));
            else if (key == QLatin1String("lastModifiedDateTime")) FLastModifiedDateTime = ParseGraphDateTime(JSONValueText(v));
            else if (key == QLatin1String("receivedDateTime")) FReceivedDateTime = ParseGraphDateTime(JSONValueText(v));
            else if (key == QLatin1String("sentDateTime")) FSentDateTime = ParseGraphDateTime(JSONValueText(v));
            else if (key == QLatin1String("subject")) FSubject = JSONValueText(v);
            else if (key == QLatin1String("id")) FID = JSONValueText(v);
            else if (key == QLatin1String("internetMessageId")) FInternetMessageId = JSONValueText(v);
            else if (key == QLatin1String("bodyPreview")) FBodyPreview = JSONValueText(v);
            else if (key == QLatin1String("parentFolderId")) FParentFolderID = JSONValueText(v);
            else if (key == QLatin1String("changeKey")) FChangeKey = JSONValueText(v);
            else if (key == QLatin1String("from")) OCReadAddress(v, FFrom);
            else if (key == QLatin1String("sender")) OCReadAddress(v, FSender);
            else if (key == QLatin1String("body")) readBody(v, FBodyContent, FBodyContentType);
            else if (key == QLatin1String("uniqueBody")) readBody(v, FUniqueBodyContent, FUniqueBodyContentType);
            else if (key == QLatin1String("importance")) {
                const QString i = JSONValueText(v).toLower();
                if (i == u"low") FImportance = -1;
                else if (i == u"normal") FImportance = 0;
                else if (i == u"high") FImportance = 1;
            } else if (key == QLatin1String("hasAttachments")) FHasAttachments = v.toBool();
            else if (key == QLatin1String("isDeliveryReceiptRequested")) FIsDeliveryReceiptRequested = v.toBool();
            else if (key == QLatin1String("isDraft")) FIsDraft = v.toBool();
            else if (key == QLatin1String("isRead")) FIsRead = v.toBool();
            else if (key == QLatin1String("isReadReceiptRequested")) FIsReadReceiptRequested = v.toBool();
            else if (key == QLatin1String("flag")) {
                const QString s = JSONValueText(v.toObject().value(QLatin1String("flagStatus")));
                if (s == u"notFlagged") FFollowupFlagStatus = ffsNotFlagged;
                else if (s == u"complete") FFollowupFlagStatus = ffsComplete;
                else if (s == u"flagged") FFollowupFlagStatus = ffsFlagged;
            } else if (key == QLatin1String("internetMessageHeaders")) {
                for (const QJsonValue& h : v.toArray())
                    FInternetMessageHeaders.append(JSONValueText(h.toObject().value(QLatin1String("name"))) +
                                                   QStringLiteral(": ") +
                                                   JSONValueText(h.toObject().value(QLatin1String("value"))));
            } else if (key == QLatin1String("toRecipients")) readList(v, FToRecipients);
            else if (key == QLatin1String("ccRecipients")) readList(v, FCcRecipients);
            else if (key == QLatin1String("bccRecipients")) readList(v, FBccRecipients);
            else if (key == QLatin1String("replyTo")) readList(v, FReplyTo);
            else if (key == QLatin1String("categories")) {
                QStringList c;
                for (const QJsonValue& e : v.toArray()) c.append(JSONValueText(e));
                FCategories.Assign(c);
            } else if (key == QLatin1String("attachments")) {
                for (const QJsonValue& e : v.toArray()) {
                    const QJsonObject a = e.toObject();
                    if (a.value(QLatin1String("@odata.type")).toString() != u"#microsoft.graph.fileAttachment")
                        continue;
                    FAttachments.push_back(std::make_unique<TOCAttachment>());
                    FAttachments.back()->ReadJSONObject(a);
                }
            } else if (key == QLatin1String("singleValueExtendedProperties")) {
                for (const QJsonValue& e : v.toArray()) {
                    const QJsonObject p = e.toObject();
                    if (JSONValueText(p.value(QLatin1String("id"))).toLower() == u"long 0xe08")
                        FSize = OCIntValue(p.value(QLatin1String("value")), INT64_MAX);
                }
            }
        }
    }
    FChangedFields = 0;
    RememberAddresses();
}

void TOCMailMessage::SetSubject(const QString& Value) {
    if (Value == FSubject) return;
    FSubject = Value;
    Mark(mmfSubject);
}

void TOCMailMessage::SetBodyContent(const QString& Value) {
    if (Value == FBodyContent) return;
    FBodyContent = Value;
    Mark(mmfBody);
}

void TOCMailMessage::SetBodyContentType(TOCBodyContentType Value) {
    if (Value == FBodyContentType) return;
    FBodyContentType = Value;
    Mark(mmfBody);
}

void TOCMailMessage::SetFollowupFlagStatus(TOCFollowupFlagStatus Value) {
    if (Value == FFollowupFlagStatus) return;
    FFollowupFlagStatus = Value;
    Mark(mmfFlag);
}

void TOCMailMessage::SetInternetMessageId(const QString& Value) {
    if (Value == FInternetMessageId) return;
    FInternetMessageId = Value;
    Mark(mmfInternetMessageId);
}

void TOCMailMessage::SetIsDeliveryReceiptRequested(bool Value) {
    if (Value == FIsDeliveryReceiptRequested) return;
    FIsDeliveryReceiptRequested = Value;
    Mark(mmfIsDeliveryReceiptRequested);
}

void TOCMailMessage::SetIsReadReceiptRequested(bool Value) {
    if (Value == FIsReadReceiptRequested) return;
    FIsReadReceiptRequested = Value;
    Mark(mmfIsReadReceiptRequested);
}

void TOCMailMessage::SetIsRead(bool Value) {
    if (Value == FIsRead) return;
    FIsRead = Value;
    Mark(mmfIsRead);
}

void TOCMailMessage::EnsureFullyLoaded() {
    if (FIsFullyLoaded || FID.isEmpty()) return;
    // A re-read keeps what was assigned since the last one: the changed
    // fields and address lists stay as they are and stay marked.
    const TOCMailMessageFields changed = FChangedFields;
    const QString subject = FSubject, body = FBodyContent, messageId = FInternetMessageId;
    const TOCBodyContentType bodyType = FBodyContentType;
    const TOCImportance importance = FImportance;
    const TOCFollowupFlagStatus flag = FFollowupFlagStatus;
    const bool read = FIsRead, delivery = FIsDeliveryReceiptRequested, readReceipt = FIsReadReceiptRequested;
    const QStringList categories = FCategories.Items();
    const TOCEmailAddress from = FFrom, sender = FSender;
    const TOCEmailAddressList to = FToRecipients, cc = FCcRecipients, bcc = FBccRecipients, replyTo = FReplyTo;
    const bool fromChanged = FFrom.Address != FParsedFrom, senderChanged = FSender.Address != FParsedSender;
    const bool toChanged = AddressListText(FToRecipients) != FParsedToRecipients;
    const bool ccChanged = AddressListText(FCcRecipients) != FParsedCcRecipients;
    const bool bccChanged = AddressListText(FBccRecipients) != FParsedBccRecipients;
    const bool replyChanged = AddressListText(FReplyTo) != FParsedReplyTo;
    ReloadMessage();
    auto has = [&](TOCMailMessageField F) { return (changed & OCField(F)) != 0; };
    if (has(mmfSubject)) FSubject = subject;
    if (has(mmfBody)) FBodyContent = body, FBodyContentType = bodyType;
    if (has(mmfImportance)) FImportance = importance;
    if (has(mmfFlag)) FFollowupFlagStatus = flag;
    if (has(mmfInternetMessageId)) FInternetMessageId = messageId;
    if (has(mmfIsRead)) FIsRead = read;
    if (has(mmfIsDeliveryReceiptRequested)) FIsDeliveryReceiptRequested = delivery;
    if (has(mmfIsReadReceiptRequested)) FIsReadReceiptRequested = readReceipt;
    if (has(mmfCategories)) FCategories.Assign(categories);
    if (fromChanged) FFrom = from;
    if (senderChanged) FSender = sender;
    if (toChanged) FToRecipients = to;
    if (ccChanged) FCcRecipients = cc;
    if (bccChanged) FBccRecipients = bcc;
    if (replyChanged) FReplyTo = replyTo;
    FChangedFields = changed;
}

const QString& TOCMailMessage::BodyContent() {
    EnsureFullyLoaded();
    return FBodyContent;
}

TOCBodyContentType TOCMailMessage::BodyContentType() {
    EnsureFullyLoaded();
    return FBodyContentType;
}

const QString& TOCMailMessage::UniqueBodyContent() {
    EnsureFullyLoaded();
    return FUniqueBodyContent;
}

TOCBodyContentType TOCMailMessage::UniqueBodyContentType() {
    EnsureFullyLoaded();
    return FUniqueBodyContentType;
}

void TOCMailMessage::ReloadMessage() {
    if (FID.isEmpty()) throw EOutlookComError(0, QStringLiteral("Can not reload just created message"));
    const int status = FOwner->Request("GET", MessagePath() + OCMessageQuery(OCFullMessageFields));
    if (status != 200) return;
    LoadFromJSON(CheckJSONObject(FOwner->Answer()));
    FIsFullyLoaded = true;
}

void TOCMailMessage::LoadAttachments() {
    if (FID.isEmpty())
        throw EOutlookComError(0, QStringLiteral("Can not load attachments of just created message"));
    FAttachments.clear();
    TOutlookCom& client = *FOwner;
    client.LoadPages(client.GraphURL() + QStringLiteral("/v1.0") + MessagePath() +
                         QStringLiteral("/attachments?$select=contentType,lastModifiedDateTime,id,isInline,name,size"),
                     QString(), false, oefGeneral,
                     [&](const QJsonObject& Page) {
                         for (const QJsonValue& v : Page.value(QLatin1String("value")).toArray()) {
                             const QJsonObject a = v.toObject();
                             if (a.value(QLatin1String("@odata.type")).toString() !=
                                 u"#microsoft.graph.fileAttachment")
                                 continue;
                             FAttachments.push_back(std::make_unique<TOCAttachment>());
                             FAttachments.back()->ReadJSONObject(a);
                         }
                     },
                     {});
}

void TOCMailMessage::DownloadAttachment(TOCAttachment* AAttachment, QIODevice* DataStream) {
    if (!AAttachment) throw EOutlookComError(0, QStringLiteral("Attachment can not be nil"));
    if (!DataStream) throw EOutlookComError(0, QStringLiteral("Download stream can not be nil"));
    TOutlookCom& client = *FOwner;
    client.BeginOperation();
    const qint64 start = DataStream->pos();
    const QString url = client.GraphURL() + QStringLiteral("/v1.0") + MessagePath() + QStringLiteral("/attachments/") +
                        OCPathSegment(AAttachment->FID) + QStringLiteral("/$value");
    const int status = client.Cycle([&] {
        // A repeat writes the content again from where the first began.
        DataStream->seek(start);
        TWebAPIClient::TRequest request;
        request.Method = "GET";
        request.URL = url;
        request.Output = DataStream;
        return client.API().Send(request);
    });
    if (status == 0) throw EOutlookComError(0, QStringLiteral("Cancelled"));
    const qint64 written = DataStream->pos() - start;
    // A short answer leaves what arrived in the stream but is no download.
    if (AAttachment->FSize > 0 && written < AAttachment->FSize)
        throw EOutlookComError(0, OCInvalidResponse);
}

void TOCMailMessage::DeleteAttachment(TOCAttachment* AAttachment) {
    if (!AAttachment) throw EOutlookComError(0, QStringLiteral("Attachment can not be nil"));
    const int status = FOwner->Request("DELETE", MessagePath() + QStringLiteral("/attachments/") +
                                                     OCPathSegment(AAttachment->FID));
    if (status != 204) return;
    std::erase_if(FAttachments, [&](const auto& a) { return a.get() == AAttachment; });
}

TOCAttachment* TOCMailMessage::UploadAttachment(QIODevice& DataStream, const QString& AName) {
    TOutlookCom& client = *FOwner;
    TWebAPIClient& api = client.API();
    client.BeginOperation();
    const qint64 size = DataStream.size();
    QString uploadURL, range, statusURL;
    qint64 lastSent = -1;
    bool reauthorised = false;
    auto finish = [&](const QByteArray& Reply) {
        FAttachments.push_back(std::make_unique<TOCAttachment>());
        FAttachments.back()->ReadJSONObject(CheckJSONObject(Reply));
        return FAttachments.back().get();
    };
    while (!client.Cancelled()) {
        client.CheckToken();
        TWebAPIClient::TRequest request;
        QBuffer body;
        bool session = false;
        if (!statusURL.isEmpty()) {
            request.Method = "GET";
            request.URL = statusURL;
            // The token goes only to the hosts it was issued for.
            if (!api.IsTrusted(QUrl(statusURL))) throw EOutlookComError(0, OCInvalidResponse);
        } else if (uploadURL.isEmpty() || uploadURL == u"create") {
            QJsonObject o;
            request.Method = "POST";
            if (size <= OCSimpleAttachmentLimit) {
                DataStream.seek(0);
                o = QJsonObject{{QStringLiteral("@odata.type"), QStringLiteral("#microsoft.graph.fileAttachment")},
                                {QStringLiteral("name"), AName},
                                {QStringLiteral("contentBytes"), Base64EncodeBytes(DataStream.read(size))}};
                request.URL = client.GraphURL() + QStringLiteral("/v1.0") + MessagePath() + QStringLiteral("/attachments");
            } else {
                o = QJsonObject{{QStringLiteral("attachmentItem"),
                                 QJsonObject{{QStringLiteral("attachmentType"), QStringLiteral("file")},
                                             {QStringLiteral("name"), AName},
                                             {QStringLiteral("size"), size}}}};
                uploadURL = QStringLiteral("create");
                request.URL = client.GraphURL() + QStringLiteral("/v1.0") + MessagePath() +
                              QStringLiteral("/attachments/createUploadSession");
            }
            // Logged by its length: the content is the user's.
            body.setData(OCJSONBytes(o));
            body.open(QIODevice::ReadOnly);
            request.Source = &body;
            request.SourceSize = body.size();
            request.Headers.push_back({"Content-Type", OCJSONType});
        } else {
            qint64 first = 0, last = 0;
            // A range that does not move on, or lies outside the stream,
            // would loop or read past the end.
            if (!OCChunkRange(range, size, first, last) || first <= lastSent)
                throw EOutlookComError(0, OCInvalidResponse);
            session = true;
            if (!DataStream.seek(first)) throw EOutlookComError(0, OCInvalidResponse);
            request.Method = "PUT";
            request.URL = uploadURL;
            request.Bearer = false;
            request.SecretURL = true;
            request.Source = &DataStream;
            request.SourceSize = last - first + 1;
            request.ReportProgress = true;
            request.ProgressOffset = first;
            request.ProgressTotal = size;
            request.Headers.push_back({"Content-Type", "application/octet-stream"});
            request.Headers.push_back(
                {"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(size).toLatin1()});
            lastSent = last;
        }
        int status = 0;
        try {
            status = api.Send(request);
        } catch (const std::exception&) {
            // A cancel ends the upload without a result, not with an error.
            if (client.Cancelled()) return nullptr;
            throw;
        }
        if (status == 401 || status == 403) {
            if (reauthorised) client.RaiseAnswer(status);
            reauthorised = true;
            api.AccessToken.clear();
            if (session) lastSent = -1;
            if (uploadURL == u"create") uploadURL.clear();
            continue;
        }
        if (status >= 400) client.RaiseAnswer(status);
        if (status != 200 && status != 201) return nullptr;
        if (!uploadURL.isEmpty()) {
            const QByteArray location = api.AnswerHeader("Location");
            if (!location.isEmpty() && uploadURL != u"create") {
                statusURL = QString::fromUtf8(location);
                uploadURL.clear();
                continue;
            }
            const QJsonObject reply = CheckJSONObject(api.Answer());
            if (reply.contains(QLatin1String("uploadUrl")))
                uploadURL = JSONValueText(reply.value(QLatin1String("uploadUrl")));
            if (uploadURL == u"create" || uploadURL.isEmpty()) throw EOutlookComError(0, OCInvalidResponse);
            const QString key = reply.contains(QLatin1String("NextExpectedRanges")) ? QStringLiteral("NextExpectedRanges")
                                                                                    : QStringLiteral("nextExpectedRanges");
            range = JSONValueText(reply.value(key).toArray().at(0));
            continue;
        }
        return finish(api.Answer());
    }
    return nullptr;
}

QString TOCMailMessage::ToJSONText() const {
    QJsonObject o;
    auto has = [&](TOCMailMessageField F) { return (FChangedFields & OCField(F)) != 0; };
    // QJsonObject keeps its keys sorted; the text is built in the order
    // below from single-member objects.
    QStringList members;
    auto add = [&](const QString& Key, const QJsonValue& Value) {
        const QByteArray one = OCJSONBytes(QJsonObject{{Key, Value}});
        members.append(QString::fromUtf8(one.mid(1, one.size() - 2)));
    };
    if (has(mmfSubject)) add(QStringLiteral("subject"), FSubject);
    if (has(mmfCategories)) add(QStringLiteral("categories"), QJsonArray::fromStringList(FCategories.Items()));
    if (has(mmfImportance))
        add(QStringLiteral("importance"), FImportance < 0    ? QStringLiteral("low")
                                          : FImportance > 0 ? QStringLiteral("high")
                                                            : QStringLiteral("normal"));
    if (has(mmfBody))
        add(QStringLiteral("body"),
            QJsonObject{{QStringLiteral("contentType"),
                         FBodyContentType == obctHTML ? QStringLiteral("html") : QStringLiteral("text")},
                        {QStringLiteral("content"), FBodyContent}});
    if (has(mmfFlag))
        add(QStringLiteral("flag"),
            QJsonObject{{QStringLiteral("flagStatus"), FFollowupFlagStatus == ffsComplete  ? QStringLiteral("complete")
                                                       : FFollowupFlagStatus == ffsFlagged ? QStringLiteral("flagged")
                                                                                           : QStringLiteral("notFlagged")}});
    if (has(mmfInternetMessageId)) add(QStringLiteral("internetMessageId"), FInternetMessageId);
    if (FID.isEmpty()) {
        // Graph takes only custom ("x-") headers on a new message; the
        // others stay local.
        QJsonArray headers;
        for (const QString& line : FInternetMessageHeaders) {
            const qsizetype at = line.indexOf(QLatin1String(": "));
            if (at < 0 || at + 2 >= line.size()) continue;
            const QString name = line.left(at);
            if (!name.startsWith(QLatin1String("x-"), Qt::CaseInsensitive)) continue;
            headers.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), line.mid(at + 2)}});
        }
        if (!headers.isEmpty()) add(QStringLiteral("internetMessageHeaders"), headers);
    }
    if (has(mmfIsDeliveryReceiptRequested)) add(QStringLiteral("isDeliveryReceiptRequested"), FIsDeliveryReceiptRequested);
    if (has(mmfIsRead)) add(QStringLiteral("isRead"), FIsRead);
    if (has(mmfIsReadReceiptRequested)) add(QStringLiteral("isReadReceiptRequested"), FIsReadReceiptRequested);
    auto list = [&](const QString& Key, const TOCEmailAddressList& List, const QString& Remembered) {
        if (AddressListText(List) == Remembered) return;
        QJsonArray a;
        for (const TOCEmailAddress& e : List) a.append(OCAddressJSON(e));
        add(Key, a);
    };
    list(QStringLiteral("toRecipients"), FToRecipients, FParsedToRecipients);
    list(QStringLiteral("ccRecipients"), FCcRecipients, FParsedCcRecipients);
    list(QStringLiteral("bccRecipients"), FBccRecipients, FParsedBccRecipients);
    list(QStringLiteral("replyTo"), FReplyTo, FParsedReplyTo);
    if (FFrom.Address != FParsedFrom) add(QStringLiteral("from"), OCAddressJSON(FFrom));
    if (FSender.Address != FParsedSender) add(QStringLiteral("sender"), OCAddressJSON(FSender));
    return u'{' + members.join(u',') + u'}';
}

void TOCMailMessage::Store() {
    const QStringList headers = FInternetMessageHeaders;
    auto restore = [&] {
        if (FInternetMessageHeaders.isEmpty()) FInternetMessageHeaders = headers;
    };
    try {
        QString path;
        if (!FID.isEmpty()) path = MessagePath();
        else if (!FParentFolderID.isEmpty())
            path = QStringLiteral("/me/mailFolders/") + OCPathSegment(FParentFolderID) + QStringLiteral("/messages");
        else path = QStringLiteral("/me/messages");
        const int status =
            OCSendJSON(*FOwner, FID.isEmpty() ? "POST" : "PATCH", path + OCMessageQuery(OCFullMessageFields),
                       ToJSONText().toUtf8());
        const QByteArray reply = status == 200 || status == 201 ? FOwner->Answer() : QByteArray();
        if (!reply.isEmpty()) {
            // A garbled reply would reset the message and drop its id, so that
            // the next store made a second copy; it fails instead and the
            // message keeps its values and changes.
            const QJsonObject object = CheckJSONObject(reply);
            const bool full = FIsFullyLoaded;
            // The full field list carries no message id; the known one stays.
            const QString messageID = FInternetMessageId;
            FEntryIDBase64.clear();
            LoadFromJSON(object);
            FIsFullyLoaded = full;
            if (FInternetMessageId.isEmpty()) FInternetMessageId = messageID;
        } else {
            RememberAddresses();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TOCMailMessage::Send() {
    if (!FID.isEmpty()) {
        TOutlookCom& client = *FOwner;
        client.BeginOperation();
        const QString url = client.GraphURL() + QStringLiteral("/v1.0") + MessagePath() + QStringLiteral("/send");
        const int status = client.Cycle([&] {
            TWebAPIClient::TRequest request;
            request.Method = "POST";
            request.URL = url;
            // An empty value keeps the web client from naming a form type.
            request.Headers.push_back({"Content-Type", QByteArray()});
            return client.API().Send(request);
        });
        if (status == 0) throw EOutlookComError(0, QStringLiteral("Cancelled"));
    } else {
        const QByteArray message = ToJSONText().toUtf8();
        const QByteArray body = "{\"message\":" + message + ",\"saveToSentItems\":true}";
        OCSendJSON(*FOwner, "POST", QStringLiteral("/me/sendMail"), body);
    }
    RememberAddresses();
}

// --- Mail folders ---------------------------------------------------------------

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
                                        "syncissues",
                                        "msgfolderroot"};
    return size_t(Type) < std::size(names) ? QString::fromLatin1(names[Type]) : QString();
}

TOCMailFolderType OCWellKnownType(const QString& Name) {
    if (Name.isEmpty()) return ocmftNoType;
    for (int t = ocmftInbox; t <= ocmftMsgFolderRoot; ++t)
        if (Name.compare(OCWellKnownName(TOCMailFolderType(t)), Qt::CaseInsensitive) == 0)
            return TOCMailFolderType(t);
    return ocmftNoType;
}

void TOCMailFolder::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    LoadFromJSON(document.isObject() ? document.object() : QJsonObject());
}

void TOCMailFolder::LoadFromJSON(const QJsonObject& Object) {
    FDisplayName.clear();
    FID.clear();
    FParentFolderID.clear();
    FTotalItemCount = FChildFolderCount = FUnreadItemCount = 0;
    for (auto it = Object.constBegin(); it != Object.constEnd(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("displayName")) FDisplayName = JSONValueText(it.value());
        else if (key == QLatin1String("id")) FID = JSONValueText(it.value());
        else if (key == QLatin1String("parentFolderId")) FParentFolderID = JSONValueText(it.value());
        else if (key == QLatin1String("childFolderCount")) FChildFolderCount = qint32(OCIntValue(it.value(), INT32_MAX));
        else if (key == QLatin1String("totalItemCount")) FTotalItemCount = qint32(OCIntValue(it.value(), INT32_MAX));
        else if (key == QLatin1String("unreadItemCount")) FUnreadItemCount = qint32(OCIntValue(it.value(), INT32_MAX));
    }
}

TOCMailFolder* TOCMailFolder::ParentFolder() const {
    if (FParentFolderID.isEmpty()) return nullptr;
    for (qsizetype i = FOwner->MailFoldersCount() - 1; i >= 0; --i)
        if (TOCMailFolder* f = FOwner->GetMailFolder(i); f->FID == FParentFolderID) return f;
    return nullptr;
}

QString TOCMailFolder::ParentFolderID() const {
    return ParentFolder() ? FParentFolderID : QString();
}

int TOCMailFolder::Level() const {
    int level = 0;
    // Bounded: a cache whose parents form a ring must not hang the caller.
    for (const TOCMailFolder* p = ParentFolder(); p && level <= FOwner->MailFoldersCount(); p = p->ParentFolder())
        ++level;
    return level;
}

// --- The client's mail operations ------------------------------------------------

void TOutlookCom::BuildMailItem(TOCCollectionKind Kind, const QString& Mode, const QJsonObject& Element) {
    if (Kind == ockMailMessages) {
        auto message = std::make_unique<TOCMailMessage>(*this);
        message->LoadFromJSON(Element);
        AdoptMailMessage(std::move(message), Mode);
        return;
    }
    FMailFolders.push_back(std::make_unique<TOCMailFolder>(*this));
    TOCMailFolder* folder = FMailFolders.back().get();
    folder->LoadFromJSON(Element);
    // A folder met before is refreshed in its place, not listed twice.
    for (qsizetype i = qsizetype(FMailFolders.size()) - 2; i >= 0; --i) {
        TOCMailFolder* old = FMailFolders[size_t(i)].get();
        if (old->FID != folder->FID) continue;
        old->LoadFromJSON(Element);
        old->FEntryIDBase64.clear();
        FMailFolders.pop_back();
        return;
    }
    if (Mode == u"sub" && folder->FChildFolderCount > 0) LoadMailFolders(folder->FID, true, false);
}

void TOutlookCom::AdoptMailMessage(std::unique_ptr<TOCMailMessage> Message, const QString& Mode) {
    FMailMessages.push_back(std::move(Message));
    TOCMailMessage* message = FMailMessages.back().get();
    message->FIsFullyLoaded = Mode == u"full";
    // The handler may move, store or free the message: it is not touched
    // afterwards.
    DoItemReceived(*message, qsizetype(FMailMessages.size()) - 1);
}

void TOutlookCom::ClearMailMessages() {
    FMailMessages.clear();
}

TOCMailMessage* TOutlookCom::NewMailMessage(const QString& FolderID, bool AsFirst) {
    auto message = std::make_unique<TOCMailMessage>(*this);
    message->FIsFullyLoaded = true;
    message->FParentFolderID = FolderID;
    TOCMailMessage* result = message.get();
    if (AsFirst) FMailMessages.insert(FMailMessages.begin(), std::move(message));
    else FMailMessages.push_back(std::move(message));
    return result;
}

TOCMailMessage* TOutlookCom::ImportMailMessage(QIODevice& Stream, bool AsFirst) {
    // The mail sync matches the imported copy by its message id, which the
    // full field list leaves out.
    const QString path =
        QStringLiteral("/me/messages") + OCMessageQuery(OCFullMessageFields + QStringLiteral(",internetMessageId"));
    const qint64 size = Stream.size() - Stream.pos();
    const qint64 encoded = (size + 2) / 3 * 4;
    int status = 0;
    if (encoded <= TWebAPIClient::MaxAnswerSize) {
        // Sent as a stream, so that the data log shows its size, not the message.
        QBuffer body;
        body.setData(Stream.read(size).toBase64());
        body.open(QIODevice::ReadOnly);
        status = Request("POST", path, body, body.size(), "text/plain");
    } else {
        // A large message: its Base64 text goes through a temporary file,
        // written in pieces of a multiple of three bytes so that they join.
        constexpr qint64 piece = 3 * 256 * 1024;
        QTemporaryFile file;
        if (!file.open()) throw EOutlookComError(0, QStringLiteral("No temporary file for the message"));
        for (qint64 done = 0; done < size;) {
            const QByteArray part = Stream.read(std::min(piece, size - done));
            if (part.isEmpty()) throw EOutlookComError(0, QStringLiteral("The message could not be read"));
            if (file.write(part.toBase64()) < 0) throw EOutlookComError(0, file.errorString());
            done += part.size();
        }
        if (!file.flush() || !file.seek(0)) throw EOutlookComError(0, file.errorString());
        status = Request("POST", path, file, file.size(), "text/plain");
    }
    const QJsonObject reply = status == 200 || status == 201 ? FAPI->AnswerObject() : QJsonObject();
    // The callers send or move the new copy at once: no copy is no success.
    if (JSONValueText(reply.value(QLatin1String("id"))).isEmpty()) throw EOutlookComError(0, QStringLiteral("Invalid server response"));
    TOCMailMessage* message = NewMailMessage(QString(), AsFirst);
    message->LoadFromJSON(reply);
    return message;
}

void TOutlookCom::LoadMailMessages(const QString& FolderID, bool LoadFull, bool LoadInfo) {
    FMailMessages.clear();
    LoadCollection(ockMailMessages, FolderID, QString(),
                   LoadFull && !LoadInfo ? QStringLiteral("full") : QStringLiteral("info"));
}

QString TOutlookCom::LoadMailMessagesSync(const QString& FolderID, const QString& DeltaToken, bool LoadFull,
                                          bool LoadInfo) {
    FMailMessages.clear();
    return LoadCollection(ockMailMessages, FolderID, DeltaToken.isEmpty() ? QStringLiteral("empty") : DeltaToken,
                          LoadFull && !LoadInfo ? QStringLiteral("full") : QStringLiteral("info"));
}

QString TOutlookCom::LoadMailMessagesSyncToken(const QString& FolderID) {
    FMailMessages.clear();
    FSkipMessages = true;
    const auto restore = qScopeGuard([this] { FSkipMessages = false; });
    return LoadCollection(ockMailMessages, FolderID, QStringLiteral("empty"), QStringLiteral("info"));
}

TOCMailMessage* TOutlookCom::LoadMailMessage(const QString& MailMessageID, bool LoadFull) {
    TOCMailMessage* cached = nullptr;
    for (const auto& m : FMailMessages)
        if (m->FID == MailMessageID) {
            cached = m.get();
            break;
        }
    const int status = Request("GET", OCMessagePath(MailMessageID) +
                                          OCMessageQuery(LoadFull ? OCFullMessageFields : OCSummaryMessageFields));
    if (status != 200) return cached;
    const QJsonObject reply = CheckJSONObject(FAPI->Answer());
    if (!cached) cached = NewMailMessage(QString(), false);
    cached->LoadFromJSON(reply);
    cached->FIsFullyLoaded = LoadFull;
    return cached;
}

void TOutlookCom::LoadMIME(const QString& ID, QIODevice& Stream) {
    if (ID.isEmpty()) return;
    const qint64 start = Stream.pos();
    BeginOperation();
    const int status = Cycle([&] {
        // A repeat writes the answer again from where the first began.
        Stream.seek(start);
        TWebAPIClient::TRequest request;
        request.Method = "GET";
        request.URL = FGraphURL + QStringLiteral("/v1.0") + OCMessagePath(ID) + QStringLiteral("/$value");
        request.Output = &Stream;
        return FAPI->Send(request);
    });
    if (status == 0) throw EOutlookComError(0, QStringLiteral("Cancelled"));
}

bool TOutlookCom::MessageMoveOrCopy(const QString& ID, const QString& NewParentID, const char* Verb,
                                       bool WithFields) {
    const QString path = OCMessagePath(ID) + u'/' + QLatin1String(Verb) +
                         (WithFields ? OCMessageQuery(OCFullMessageFields) : QString());
    const int status = OCSendJSON(*this, "POST", path, OCJSONBytes(OCDestination(NewParentID)));
    return status == 200 || status == 201;
}

TOCMailMessage* TOutlookCom::CopyMailMessage(TOCMailMessage& MailMessage, const QString& NewParentID) {
    if (!MessageMoveOrCopy(MailMessage.FID, NewParentID, "copy", true)) return nullptr;
    const QJsonObject reply = CheckJSONObject(FAPI->Answer());
    TOCMailMessage* copy = NewMailMessage(QString(), false);
    copy->LoadFromJSON(reply);
    copy->FIsFullyLoaded = false;
    return copy;
}

void TOutlookCom::MoveMailMessage(TOCMailMessage& MailMessage, const QString& NewParentID) {
    if (NewParentID == MailMessage.FParentFolderID) return;
    if (!MessageMoveOrCopy(MailMessage.FID, NewParentID, "move", true)) return;
    const QJsonObject reply = CheckJSONObject(FAPI->Answer());
    // The sync matches a moved message by its message id, which the full
    // field list does not carry back.
    const QString messageID = MailMessage.FInternetMessageId;
    MailMessage.LoadFromJSON(reply);
    if (MailMessage.FInternetMessageId.isEmpty()) MailMessage.FInternetMessageId = messageID;
    MailMessage.FEntryIDBase64.clear();
}

QString TOutlookCom::MoveMailMessageByID(const QString& ID, const QString& NewParentID) {
    MessageMoveOrCopy(ID, NewParentID, "move", false);
    return OCLocationMessageID(FAPI->AnswerHeader("Location"));
}

QString TOutlookCom::CopyMailMessageByID(const QString& ID, const QString& NewParentID) {
    MessageMoveOrCopy(ID, NewParentID, "copy", false);
    return OCLocationMessageID(FAPI->AnswerHeader("Location"));
}

void TOutlookCom::DeleteMailMessage(TOCMailMessage* MailMessage, bool LocalItemOnly) {
    if (!MailMessage) return;
    if (!LocalItemOnly && !MailMessage->FID.isEmpty()) Request("DELETE", OCMessagePath(MailMessage->FID));
    std::erase_if(FMailMessages, [&](const auto& m) { return m.get() == MailMessage; });
}

void TOutlookCom::DeleteMailMessageByID(const QString& ID, bool LocalItemOnly) {
    if (!LocalItemOnly && !ID.isEmpty()) Request("DELETE", OCMessagePath(ID));
    std::erase_if(FMailMessages, [&](const auto& m) { return m->FID == ID; });
}

void TOutlookCom::StoreMailMessageByID(const QString& ID, const QJsonObject& Content) {
    if (ID.isEmpty() || Content.isEmpty()) return;
    Request("PATCH", OCMessagePath(ID), OCJSONBytes(Content), OCJSONType);
}

QString TOutlookCom::MailSearch(const QString& Query) {
    QString result;
    BeginOperation();
    for (int from = 0;; from += 25) {
        const QJsonObject r{{QStringLiteral("entityTypes"), QJsonArray{QStringLiteral("message")}},
                            {QStringLiteral("query"), QJsonObject{{QStringLiteral("queryString"), Query}}},
                            {QStringLiteral("from"), from},
                            {QStringLiteral("size"), 25}};
        const QByteArray body = OCJSONBytes(QJsonObject{{QStringLiteral("requests"), QJsonArray{r}}});
        int status = 0;
        try {
            status = Cycle([&] {
                TWebAPIClient::TRequest request;
                request.Method = "POST";
                request.URL = FGraphURL + QStringLiteral("/v1.0/search/query");
                request.Body = body;
                request.Headers.push_back({"Content-Type", OCJSONType});
                return FAPI->Send(request);
            });
        } catch (const EOutlookComError& e) {
            if (e.Status() >= 400 && FindJSONCode(QString::fromUtf8(FAPI->Answer())).toLower() == u"authenticationerror")
                throw EOutlookComError(e.Status(),
                                       QStringLiteral("This feature is not available for personal Microsoft accounts "
                                                      "(only works on work or school accounts)."));
            throw;
        }
        if (status != 200 && status != 201) break;
        const QJsonDocument document = QJsonDocument::fromJson(FAPI->Answer());
        const QJsonObject container = document.object()
                                          .value(QLatin1String("value"))
                                          .toArray()
                                          .at(0)
                                          .toObject()
                                          .value(QLatin1String("hitsContainers"))
                                          .toArray()
                                          .at(0)
                                          .toObject();
        if (container.isEmpty()) break;
        const QJsonArray hits = container.value(QLatin1String("hits")).toArray();
        for (const QJsonValue& h : hits) {
            const QJsonObject hit = h.toObject();
            if (!hit.contains(QLatin1String("hitId"))) continue;
            QString id = JSONValueText(hit.value(QLatin1String("hitId")));
            id.replace(u'+', u'_').replace(u'/', u'-');
            if (!result.isEmpty()) result += u',';
            result += id;
        }
        // A service that keeps saying "more" with nothing in the page ends it.
        if (!container.value(QLatin1String("moreResultsAvailable")).toBool() || hits.isEmpty() || FCancel) break;
    }
    return result;
}

TOCMailFolder* TOutlookCom::GetMailFolder(const QString& ID) const {
    for (const auto& f : FMailFolders)
        if (f->FID == ID) return f.get();
    return nullptr;
}

void TOutlookCom::LoadMailFolders(const QString& ParentFolderID, bool WithSubfolders, bool ClearBefore) {
    if (ClearBefore) FMailFolders.clear();
    if (!ParentFolderID.isEmpty()) {
        LoadCollection(ockMailFolders, ParentFolderID, QString(), WithSubfolders ? QStringLiteral("sub") : QString());
        return;
    }
    static const TOCMailFolderType order[] = {
        ocmftInbox,         ocmftJunkEmail,          ocmftDrafts,       ocmftSentItems,
        ocmftDeletedItems,  ocmftArchive,            ocmftOutbox,       ocmftClutter,
        ocmftConversationHistory, ocmftScheduled,    ocmftConflicts,    ocmftLocalFailures,
        ocmftRecoverableItemsDeletions, ocmftSearchFolders, ocmftServerFailures, ocmftSyncIssues};
    for (TOCMailFolderType t : order)
        if (TOCMailFolder* folder = LoadMailFolderByID(OCWellKnownName(t)))
            LoadMailFolders(folder->FID, WithSubfolders, false);
    LoadMailFolders(QStringLiteral("msgfolderroot"), WithSubfolders, false);
}

TOCMailFolder* TOutlookCom::LoadMailFolderByID(const QString& FolderID) {
    QJsonObject reply;
    int taken = 0;
    if (!FAsked.empty()) {
        BeginOperation();
        QByteArray contentType;
        try {
            taken = TakeAskedAhead(MailFolderURL(FolderID), {}, reply, oefGeneral, &contentType);
        } catch (const EOutlookComError& e) {
            if ((e.Status() == 400 || e.Status() == 404) && contentType.toLower().contains("application/json"))
                return nullptr;
            throw;
        }
        if (taken != 0 && taken != 200) return nullptr;
    }
    if (taken == 0) {
        int status = 0;
        try {
            status = Request("GET", QStringLiteral("/me/mailFolders/") + OCPathSegment(FolderID));
        } catch (const EOutlookComError& e) {
            if ((e.Status() == 400 || e.Status() == 404) &&
                FAPI->HTTP().ContentType().toLower().contains("application/json"))
                return nullptr;
            throw;
        }
        if (status != 200) return nullptr;
        reply = CheckJSONObject(FAPI->Answer());
    }
    FMailFolders.push_back(std::make_unique<TOCMailFolder>(*this));
    TOCMailFolder* result = FMailFolders.back().get();
    result->LoadFromJSON(reply);
    for (qsizetype i = qsizetype(FMailFolders.size()) - 2; i >= 0; --i) {
        TOCMailFolder* old = FMailFolders[size_t(i)].get();
        if (old->FID != result->FID) continue;
        old->LoadFromJSON(reply);
        old->FEntryIDBase64.clear();
        FMailFolders.pop_back();
        result = old;
        break;
    }
    // Asked for by its well-known name, the folder keeps that type for good.
    if (result->FFolderType == ocmftNoType) result->FFolderType = OCWellKnownType(FolderID);
    return result;
}

TOCMailFolder* TOutlookCom::CreateMailFolder(const QString& AName, const QString& FolderID) {
    const QString path = FolderID.isEmpty() ? QStringLiteral("/me/mailFolders")
                                            : QStringLiteral("/me/mailFolders/") + OCPathSegment(FolderID) +
                                                  QStringLiteral("/childFolders");
    const int status = OCSendJSON(*this, "POST", path, OCJSONBytes(QJsonObject{{QStringLiteral("displayName"), AName}}));
    if (status != 200 && status != 201) return nullptr;
    const QJsonObject reply = CheckJSONObject(FAPI->Answer());
    FMailFolders.push_back(std::make_unique<TOCMailFolder>(*this));
    TOCMailFolder* folder = FMailFolders.back().get();
    folder->LoadFromJSON(reply);
    if (!FolderID.isEmpty())
        for (qsizetype i = qsizetype(FMailFolders.size()) - 2; i >= 0; --i)
            if (FMailFolders[size_t(i)]->FID == FolderID) {
                // Directly after its parent, before the parent's older children.
                auto moved = std::move(FMailFolders.back());
                FMailFolders.pop_back();
                FMailFolders.insert(FMailFolders.begin() + i + 1, std::move(moved));
                break;
            }
    return folder;
}

void TOutlookCom::RenameMailFolder(TOCMailFolder& MailFolder, const QString& NewName) {
    if (NewName == MailFolder.FDisplayName) return;
    const int status = OCSendJSON(*this, "PATCH", QStringLiteral("/me/mailFolders/") + OCPathSegment(MailFolder.FID),
                                  OCJSONBytes(QJsonObject{{QStringLiteral("displayName"), NewName}}));
    if (status != 200 && status != 201) return;
    MailFolder.LoadFromJSON(CheckJSONObject(FAPI->Answer()));
    MailFolder.FEntryIDBase64.clear();
}

void TOutlookCom::MoveMailFolder(TOCMailFolder& MailFolder, const QString& NewParentID) {
    if (NewParentID == MailFolder.ParentFolderID()) return;
    const int status = OCSendJSON(*this, "POST",
                                  QStringLiteral("/me/mailFolders/") + OCPathSegment(MailFolder.FID) + QStringLiteral("/move"),
                                  OCJSONBytes(OCDestination(NewParentID)));
    if (status != 200 && status != 201) return;
    MailFolder.LoadFromJSON(CheckJSONObject(FAPI->Answer()));
    MailFolder.FEntryIDBase64.clear();
}

TOCMailFolder* TOutlookCom::CopyMailFolder(TOCMailFolder& MailFolder, const QString& NewParentID) {
    if (NewParentID == MailFolder.ParentFolderID()) return nullptr;
    const int status = OCSendJSON(*this, "POST",
                                  QStringLiteral("/me/mailFolders/") + OCPathSegment(MailFolder.FID) + QStringLiteral("/copy"),
                                  OCJSONBytes(OCDestination(NewParentID)));
    if (status != 200 && status != 201) return nullptr;
    const QJsonObject reply = CheckJSONObject(FAPI->Answer());
    FMailFolders.push_back(std::make_unique<TOCMailFolder>(*this));
    TOCMailFolder* copy = FMailFolders.back().get();
    copy->LoadFromJSON(reply);
    const QString id = copy->FID;
    if (copy->FChildFolderCount > 0) LoadMailFolders(id, true, false);
    return GetMailFolder(id);
}

void TOutlookCom::DeleteMailFolder(TOCMailFolder* MailFolder, bool LocalItemOnly) {
    if (!MailFolder) return;
    const QString id = MailFolder->FID;
    if (id.isEmpty()) {
        // Not stored: nothing below it, and no id to find it by.
        std::erase_if(FMailFolders, [&](const auto& f) { return f.get() == MailFolder; });
        return;
    }
    if (!LocalItemOnly) Request("DELETE", QStringLiteral("/me/mailFolders/") + OCPathSegment(id));
    RemoveMailFolderTree(id, true);
}

void TOutlookCom::DeleteMailFolderByID(const QString& ID) {
    Request("DELETE", QStringLiteral("/me/mailFolders/") + OCPathSegment(ID));
    RemoveMailFolderTree(ID, true);
}
