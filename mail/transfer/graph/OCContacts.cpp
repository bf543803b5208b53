#include "mail/transfer/graph/OCContacts.h"

#include "core/settings/LogFiles.h"
#include "core/utils/DateUtils.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/graph/OCCalendar.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

const QString TooManyAddresses = QStringLiteral("Service does not allow more than 3 email addresses");
constexpr size_t MaxEMailAddresses = 3;

// The plain text members of a contact, by their JSON names.
struct TextMember {
    const char* Name;
    QString TOCContact::*Field;
};
const TextMember TextMembers[] = {
    {"displayName", &TOCContact::FDisplayName},         {"fileAs", &TOCContact::FFileAs},
    {"givenName", &TOCContact::FGivenName},             {"initials", &TOCContact::FInitials},
    {"middleName", &TOCContact::FMiddleName},           {"nickName", &TOCContact::FNickName},
    {"surname", &TOCContact::FSurname},                 {"title", &TOCContact::FTitle},
    {"yomiGivenName", &TOCContact::FYomiGivenName},     {"yomiSurname", &TOCContact::FYomiSurname},
    {"yomiCompanyName", &TOCContact::FYomiCompanyName}, {"generation", &TOCContact::FGeneration},
    {"jobTitle", &TOCContact::FJobTitle},               {"companyName", &TOCContact::FCompanyName},
    {"department", &TOCContact::FDepartment},           {"officeLocation", &TOCContact::FOfficeLocation},
    {"profession", &TOCContact::FProfession},           {"businessHomePage", &TOCContact::FBusinessHomePage},
    {"assistantName", &TOCContact::FAssistantName},     {"manager", &TOCContact::FManager},
    {"mobilePhone", &TOCContact::FMobilePhone},         {"spouseName", &TOCContact::FSpouseName},
};

struct ListMember {
    const char* Name;
    QStringList TOCContact::*Field;
};
const ListMember ListMembers[] = {
    {"imAddresses", &TOCContact::FIMAddresses}, {"homePhones", &TOCContact::FHomePhones},
    {"businessPhones", &TOCContact::FBusinessPhones}, {"children", &TOCContact::FChildren},
    {"categories", &TOCContact::FCategories},
};

QJsonValue ContactTextOrNull(const QString& Text) {
    return Text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(Text);
}

QJsonArray TextArray(const QStringList& List) {
    QJsonArray a;
    for (const QString& s : List) a.append(s);
    return a;
}

QJsonObject AddressJSON(const TOCAddress& A) {
    return QJsonObject{{"countryOrRegion", A.FCountryOrRegion},
                       {"postalCode", A.FPostalCode},
                       {"state", A.FState},
                       {"city", A.FCity},
                       {"street", A.FStreet}};
}

std::unique_ptr<TOCAddress> ReadAddress(const QJsonObject& O) {
    auto a = std::make_unique<TOCAddress>();
    auto take = [&](const char* Name, QString& Field) {
        if (O.contains(QLatin1String(Name))) Field = JSONValueText(O.value(QLatin1String(Name)));
    };
    take("countryOrRegion", a->FCountryOrRegion);
    take("postalCode", a->FPostalCode);
    take("state", a->FState);
    take("city", a->FCity);
    take("street", a->FStreet);
    return a;
}

QString ContactURL(const TOutlookCom& Client, const QString& ID) {
    return Client.GraphURL() + QStringLiteral("/v1.0/me/contacts/") + OCPathSegment(ID);
}

void LogDropped(TOutlookCom& Client, const QString& Text) {
    if (TLog* log = OutlookComLog.load()) log->Add(Text);
    if (Client.API().OnLog) Client.API().OnLog(Text);
}

} // namespace

// --- TOCContactFolder ------------------------------------------------------

TOCContactFolder::TOCContactFolder(TOutlookCom& Owner) : TOCItem(Owner) {}

void TOCContactFolder::LoadFromJSON(const QJsonObject& Object) {
    FDisplayName = JSONValueText(Object.value(QLatin1String("displayName")));
    FID = JSONValueText(Object.value(QLatin1String("id")));
    FParentFolderID = JSONValueText(Object.value(QLatin1String("parentFolderId")));
}

void TOCContactFolder::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    LoadFromJSON(document.isObject() ? document.object() : QJsonObject());
}

// --- TOCContact ------------------------------------------------------------

TOCContact::TOCContact(TOutlookCom& Owner) : TOCItem(Owner) {}
TOCContact::~TOCContact() = default;

void TOCContact::Reset() {
    for (const TextMember& m : TextMembers) (this->*m.Field).clear();
    for (const ListMember& m : ListMembers) (this->*m.Field).clear();
    FID.clear();
    FParentFolderID.clear();
    FChangeKey.clear();
    FPersonalNotes.clear();
    FCreatedDateTime = TDateTime();
    FLastModifiedDateTime = TDateTime();
    FBirthday = TDateTime();
    FIsDeleted = false;
    FEMailAddresses.clear();
    FHomeAddress.reset();
    FBusinessAddress.reset();
    FOtherAddress.reset();
}

QJsonObject TOCContact::ToJSON() const {
    QJsonObject o;
    for (const TextMember& m : TextMembers) o.insert(QLatin1String(m.Name), ContactTextOrNull(this->*m.Field));
    for (const ListMember& m : ListMembers) o.insert(QLatin1String(m.Name), TextArray(this->*m.Field));
    o.insert("birthday", FBirthday.IsEmpty()
                             ? QJsonValue(QJsonValue::Null)
                             : QJsonValue(OCFormatDateTime(LocalToUTC(FBirthday), false) + u'Z'));
    QString notes = FPersonalNotes;
    notes.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    notes.replace(u'\r', u'\n');
    o.insert("personalNotes", ContactTextOrNull(notes));
    QJsonArray mails;
    for (const auto& e : FEMailAddresses) mails.append(QJsonObject{{"name", e->FName}, {"address", e->FAddress}});
    o.insert("emailAddresses", mails);
    if (FHomeAddress) o.insert("homeAddress", AddressJSON(*FHomeAddress));
    if (FBusinessAddress) o.insert("businessAddress", AddressJSON(*FBusinessAddress));
    if (FOtherAddress) o.insert("otherAddress", AddressJSON(*FOtherAddress));
    return o;
}

QString TOCContact::ToJSONText() const {
    return QString::fromUtf8(QJsonDocument(ToJSON()).toJson(QJsonDocument::Indented));
}

void TOCContact::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    ReadJSONObject(document.isObject() ? document.object() : QJsonObject());
}

void TOCContact::ReadJSONObject(const QJsonObject& Object) {
    Reset();
    if (ReadRemovedEntryID(Object, QLatin1String("Contacts('"), FID)) {
        FIsDeleted = true;
        return;
    }
    try {
        ReadMembers(Object);
    } catch (...) {
        Reset();
        throw;
    }
}

void TOCContact::ReadMembers(const QJsonObject& Object) {
    for (auto it = Object.constBegin(); it != Object.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == u"id") FID = JSONValueText(v);
        else if (key == u"parentFolderId") FParentFolderID = JSONValueText(v);
        else if (key == u"createdDateTime") FCreatedDateTime = ParseGraphDateTime(JSONValueText(v));
        else if (key == u"lastModifiedDateTime") FLastModifiedDateTime = ParseGraphDateTime(JSONValueText(v));
        else if (key == u"changeKey") FChangeKey = JSONValueText(v);
        else if (key == u"birthday") FBirthday = ParseGraphDateTime(JSONValueText(v));
        else if (key == u"personalNotes") FPersonalNotes = OCNormalizeLineBreaks(JSONValueText(v));
        else if (key == u"emailAddresses") {
            const QJsonArray list = v.toArray();
            for (const QJsonValue& e : list) {
                // Another client may have stored more than Graph lets us
                // write back: the first three are kept.
                if (FEMailAddresses.size() >= MaxEMailAddresses) {
                    LogDropped(*FOwner, QStringLiteral("Graph contact %1: e-mail address %2 of %3 left out")
                                            .arg(FID.isEmpty() ? JSONValueText(Object.value(QLatin1String("id"))) : FID)
                                            .arg(FEMailAddresses.size() + 1)
                                            .arg(list.size()));
                    break;
                }
                TOCEMailAddress& address = NewEmailAddress();
                const QJsonObject o = e.toObject();
                address.FName = JSONValueText(o.value(QLatin1String("name")));
                if (o.contains(QLatin1String("address"))) address.FAddress = JSONValueText(o.value(QLatin1String("address")));
            }
        } else if (key == u"homeAddress" && v.isObject()) FHomeAddress = ReadAddress(v.toObject());
        else if (key == u"businessAddress" && v.isObject()) FBusinessAddress = ReadAddress(v.toObject());
        else if (key == u"otherAddress" && v.isObject()) FOtherAddress = ReadAddress(v.toObject());
        else {
            bool done = false;
            for (const TextMember& m : TextMembers)
                if (key == QLatin1String(m.Name)) {
                    this->*m.Field = JSONValueText(v);
                    done = true;
                    break;
                }
            if (done) continue;
            for (const ListMember& m : ListMembers)
                if (key == QLatin1String(m.Name)) {
                    for (const QJsonValue& s : v.toArray()) (this->*m.Field).append(JSONValueText(s));
                    break;
                }
        }
    }
}

TOCEMailAddress& TOCContact::NewEmailAddress() {
    if (FEMailAddresses.size() >= MaxEMailAddresses) throw EOutlookComError(0, TooManyAddresses);
    FEMailAddresses.push_back(std::make_unique<TOCEMailAddress>());
    return *FEMailAddresses.back();
}

void TOCContact::DeleteEMailAddress(qsizetype Index) {
    if (Index >= 0 && Index < qsizetype(FEMailAddresses.size())) FEMailAddresses.erase(FEMailAddresses.begin() + Index);
}

void TOCContact::DeleteEMailAddress(const TOCEMailAddress* Address) {
    const auto it = std::find_if(FEMailAddresses.begin(), FEMailAddresses.end(),
                                 [&](const auto& e) { return e.get() == Address; });
    if (it != FEMailAddresses.end()) FEMailAddresses.erase(it);
}

void TOCContact::SetPhoto(const QImage& Picture, const QByteArray& Format) {
    const QByteArray format =
        Picture.isNull() ? QByteArray() : QByteArray(Format.toLower() == "png" ? "png" : "jpeg");
    if (format == FPhotoFormat && Picture == FPhoto) return;
    FPhoto = Picture.isNull() ? QImage() : Picture.copy();
    FPhotoFormat = format;
    FPhotoChanged = true;
}

void TOCContact::Store() {
    if (FIsDeleted) return;
    TOutlookCom& client = *FOwner;
    QString reply;
    if (!FID.isEmpty()) {
        reply = client.JSONRequest("PATCH", ContactURL(client, FID), ToJSONText());
    } else {
        const QString folder = FParentFolderID.trimmed();
        const QString url = folder.isEmpty() ? client.GraphURL() + QStringLiteral("/v1.0/me/contacts")
                                             : client.GraphURL() + QStringLiteral("/v1.0/me/contactfolders/") +
                                                   OCPathSegment(folder) + QStringLiteral("/contacts");
        reply = client.JSONRequest("POST", url, ToJSONText());
    }
    if (!reply.isEmpty()) FromJSONText(reply);
    StorePhoto();
}

void TOCContact::LoadPhoto() {
    if (FID.isEmpty()) return;
    TOutlookCom& client = *FOwner;
    client.BeginOperation();
    auto shortAnswer = [&] {
        bool announced = false;
        const qint64 length = client.API().AnswerHeader("Content-Length").trimmed().toLongLong(&announced);
        return announced && client.Answer().size() < length;
    };
    try {
        client.RunRequest("GET", ContactURL(client, FID) + QStringLiteral("/photo/$value"), {}, oefNotFound);
    } catch (const EOCItemNotFound&) {
        return; // no photo
    } catch (const std::exception&) {
        // The web client ends a transfer cut short with its own error.
        if (shortAnswer()) throw EOutlookComError(0, QStringLiteral("Invalid server response"));
        throw;
    }
    const QByteArray body = client.Answer();
    QByteArray type = client.API().AnswerHeader("Content-Type").trimmed().toLower();
    if (!type.startsWith("image/") && !type.startsWith("application/octet-stream"))
        throw EOutlookComError(0, QStringLiteral("Invalid server response"));
    if (shortAnswer()) throw EOutlookComError(0, QStringLiteral("Invalid server response"));
    if (const qsizetype semicolon = type.indexOf(';'); semicolon >= 0) type = type.left(semicolon).trimmed();
    if (type == "application/octet-stream" && body.size() > 3) {
        if (body.startsWith("\xFF\xD8\xFF")) type = "image/jpeg";
        else if (body.startsWith("\x89PNG")) type = "image/png";
    }
    FPhoto = QImage();
    FPhotoFormat.clear();
    const QByteArray format =
        QByteArray(type == "image/jpg" || type == "image/jpeg" ? "jpeg" : type == "image/png" ? "png" : "");
    if (!format.isEmpty()) {
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        QImage image;
        if (reader.read(&image)) {
            FPhoto = image;
            FPhotoFormat = format;
        }
    }
    FPhotoChanged = false;
}

void TOCContact::StorePhoto() {
    if (!FPhotoChanged) return;
    QByteArray data;
    QByteArray type;
    if (!FPhoto.isNull()) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, FPhotoFormat);
        if (!writer.write(FPhoto)) throw EOutlookComError(0, writer.errorString());
        type = FPhotoFormat == "png" ? "image/png" : "image/jpg";
    }
    TOutlookCom& client = *FOwner;
    client.BeginOperation();
    const QString url = ContactURL(client, FID) + QStringLiteral("/photo/$value");
    client.Cycle([&] {
        TWebAPIClient::TRequest request;
        request.Method = "PUT";
        request.URL = url;
        request.Body = data;
        if (!type.isEmpty()) request.Headers.push_back({"Content-Type", type});
        return client.API().Send(request);
    });
    FPhotoChanged = false;
}

// --- the client's contact operations ----------------------------------------

TOCContactFolder* TOutlookCom::GetContactFolder(const QString& ID) const {
    for (const auto& f : FContactFolders)
        if (f->FID == ID) return f.get();
    return nullptr;
}

TOCContact* TOutlookCom::GetContact(const QString& ID) const {
    for (const auto& c : FContacts)
        if (c->FID == ID) return c.get();
    return nullptr;
}

TOCContact* TOutlookCom::LoadContact(const QString& ContactID) {
    TOCContact* contact = GetContact(ContactID);
    BeginOperation();
    const int status = RunRequest("GET", ContactURL(*this, ContactID), {}, oefNotFound);
    if (status != 200) return contact;
    const QJsonObject object = CheckJSONObject(Answer());
    if (!contact) {
        auto made = std::make_unique<TOCContact>(*this);
        made->ReadJSONObject(object);
        FContacts.push_back(std::move(made));
        return FContacts.back().get();
    }
    contact->ReadJSONObject(object);
    return contact;
}

TOCContact* TOutlookCom::NewContact() {
    FContacts.push_back(std::make_unique<TOCContact>(*this));
    return FContacts.back().get();
}

void TOutlookCom::DeleteContact(TOCContact* Contact, bool LocalItemOnly) {
    if (!Contact) return;
    if (!LocalItemOnly && !Contact->FID.isEmpty()) DeleteRequest(ContactURL(*this, Contact->FID));
    std::erase_if(FContacts, [&](const auto& c) { return c.get() == Contact; });
}

void TOutlookCom::DeleteContactByID(const QString& ID) {
    const QString id = ID; // ID may belong to a contact that goes below
    DeleteRequest(ContactURL(*this, id));
    std::erase_if(FContacts, [&](const auto& c) { return c->FID == id; });
}

void TOutlookCom::DeleteContactFolder(TOCContactFolder* Folder, bool LocalItemOnly) {
    if (!Folder) return;
    if (!LocalItemOnly && !Folder->FID.isEmpty())
        DeleteRequest(FGraphURL + QStringLiteral("/v1.0/me/contactFolders/") + OCPathSegment(Folder->FID));
    std::erase_if(FContactFolders, [&](const auto& f) { return f.get() == Folder; });
}

void TOutlookCom::DeleteContactFolderByID(const QString& ID) {
    const QString id = ID;
    DeleteRequest(FGraphURL + QStringLiteral("/v1.0/me/contactFolders/") + OCPathSegment(id));
    std::erase_if(FContactFolders, [&](const auto& f) { return f->FID == id; });
}
