/*
 * Loads and stores the contacts and groups of one account through the People API. TGContact and
 * TGGroup pass their calls on to the TGContacts that owns them, which builds a TPRequest and runs
 * it through Request, where token renewal and rate-limit waits happen around DoRequest. Answers
 * stay in FAPI until the next request and reach a contact through ReadPerson, which checks the
 * resource name first. Batch work has two steps: StoreContact and DeleteContact only set marks,
 * and BatchStore later sends the marked contacts. Photos travel in requests of their own, by
 * LoadPhoto and StorePhoto.
 */
#include "sync/google/GContacts.h"

#include "core/platform/VexaError.h"
#include "core/settings/SettingsWeb.h"
#include "core/web/InetUtils.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/google/GCalendars.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>

using GooglePeople::TGContact;
using GooglePeople::TGGroup;

namespace {

const char* const PersonFieldList = "metadata,names,memberships,nicknames,phoneNumbers,emailAddresses,urls,"
                                    "imClients,addresses,events,birthdays,userDefined,organizations,photos,"
                                    "biographies";
// Differs from the list for reading by "metadata" and "photos": a batch update does not carry the
// photo, so BatchStore calls StorePhoto for it.
const char* const BatchUpdateMask = "names,memberships,nicknames,phoneNumbers,emailAddresses,urls,imClients,"
                                    "addresses,events,birthdays,userDefined,organizations,biographies";
// A listing whose page token never ends would never end either.
constexpr int MaxPages = 100000;

// Text that is not a JSON object gives an empty object, not an error.
QJsonObject ObjectOf(const QString& Text) {
    return QJsonDocument::fromJson(Text.toUtf8()).object();
}

QByteArray Body(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

[[noreturn]] void InvalidResponse() {
    throw EVexaError(QStringLiteral("Invalid server response"));
}

// Reads the answer of the latest request, so it must be called before another one is sent. An
// array, an HTML page or an empty body raises.
QJsonObject AnswerObject(const TWebAPIClient& API) {
    const QJsonDocument d = QJsonDocument::fromJson(API.Answer());
    if (!d.isObject()) InvalidResponse();
    return d.object();
}

QString ContactName(const TGContact* c) {
    return (c->GivenName() + QLatin1Char(' ') + c->FamilyName()).trimmed();
}

} // namespace

// --- TGContact / TGGroup requests ------------------------------------------------

namespace GooglePeople {

// Unlike the other calls here, which do nothing without a client, this one raises, so that unsaved
// data does not pass for stored.
void TGContact::Store(bool Batch) {
    if (!FContacts) throw EVexaError(QStringLiteral("Contact has no People client"));
    FContacts->StoreContact(this, Batch);
}

// Without Batch the owner erases the contact from its list, which destroys this object; neither
// this method nor its caller may touch it afterwards.
void TGContact::Delete(bool Batch) {
    if (FContacts) FContacts->DeleteContact(this, Batch);
}

void TGContact::LoadPhoto() {
    if (FContacts) FContacts->LoadPhoto(this);
}

void TGContact::StorePhoto() {
    if (FContacts) FContacts->StorePhoto(this);
}

void TGGroup::Store() {
    if (FContacts) FContacts->StoreGroup(this);
}

// The owner frees the group here as well, so a pointer to it is dead once the call has succeeded.
void TGGroup::Delete() {
    if (FContacts) FContacts->DeleteGroup(this);
}

} // namespace GooglePeople

// --- TGContacts ------------------------------------------------------------------

TGContacts::TGContacts()
    : TGoogleAPIClient(Settings::CloudApps::GooglePeopleURL.Get(), Settings::CloudApps::GoogleAuthURL.Get()) {
    // Redirects are not followed: an answer elsewhere is no People answer.
    FAPI->HTTP().HandleRedirects = false;
    // The callback holds this object's address, so it is valid only as long as the TGContacts
    // lives. Going through Log lets photo uploads be shortened before OnLog sees them.
    FAPI->OnLog = [this](const QString& Line) { Log(Line); };
    QStringList photoOrigins;
    for (const QString& o : Settings::CloudApps::GooglePhotoOrigins.Get().split(u',', Qt::SkipEmptyParts))
        photoOrigins << o.trimmed();
    // The base constructor already has both URLs; the call is repeated because this class's
    // SetEndpoints also sets the trusted origins.
    SetEndpoints(Settings::CloudApps::GooglePeopleURL.Get(), Settings::CloudApps::GoogleAuthURL.Get(), photoOrigins);
}

TGContacts::~TGContacts() = default;

void TGContacts::Log(const QString& Text) const {
    if (!OnLog) return;
    if (FLogBodies) {
        OnLog(this, Text);
        return;
    }
    // A photo upload: its Base64 text as its length.
    static const QRegularExpression photo(QStringLiteral("\"photoBytes\"\\s*:\\s*\"([^\"]*)\""));
    QString line = Text;
    // The replacement has no quote after the colon, so it does not match again and the loop ends.
    // A value of "AAAA" becomes (4 bytes): the number counts Base64 characters, not the decoded
    // image.
    QRegularExpressionMatch m;
    while ((m = photo.match(line)).hasMatch())
        line.replace(m.capturedStart(), m.capturedLength(),
                     QStringLiteral("\"photoBytes\": (%1 bytes)").arg(m.capturedLength(1)));
    OnLog(this, line);
}

void TGContacts::SetEndpoints(const QString& PeopleURL, const QString& AuthURL, const QStringList& PhotoOrigins) {
    TGoogleAPIClient::SetEndpoints(PeopleURL, AuthURL);
    // The token goes to the People host and to the photo origins only (https there).
    QStringList trusted{FAPIURL};
    // An origin that is not https is left out without an error; the People URL itself is in the
    // list whatever its scheme.
    for (const QString& o : PhotoOrigins)
        if (o.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) trusted << o;
    FAPI->SetTrustedOrigins(trusted);
}

QString TGContacts::PersonFields() {
    return QString::fromLatin1(PersonFieldList);
}

// A name from the server ends up in later request paths, so it must be the prefix and one plain
// segment. "people/c12" passes; "people/", "people/.." and "people/a/b" do not. The colon is
// refused because methods such as ":deleteContact" are appended after the name.
bool TGContacts::IsValidResourceName(const QString& Name, bool Group) {
    const QString prefix = Group ? QStringLiteral("contactGroups/") : QStringLiteral("people/");
    if (!Name.startsWith(prefix)) return false;
    const QString id = Name.mid(prefix.size());
    if (id.isEmpty() || id == u"." || id == u"..") return false;
    for (QChar c : id)
        if (c == u'/' || c == u'?' || c == u'#' || c == u'%' || c == u':' || c.isSpace() || c.unicode() < 0x20)
            return false;
    return true;
}

// Raises before anything is sent when the name is not valid. The prefix keeps its slash and the
// rest is encoded: "people/c@1" gives "/v1/people/c%401".
QString TGContacts::PathOf(const QString& ResourceName, bool Group) const {
    if (!IsValidResourceName(ResourceName, Group))
        throw EVexaError(QStringLiteral("Invalid resource name: ") + ResourceName);
    const int slash = ResourceName.indexOf(u'/');
    return QStringLiteral("/v1/") + ResourceName.left(slash + 1) +
           QString::fromLatin1(QUrl::toPercentEncoding(ResourceName.mid(slash + 1)));
}

void TGContacts::CheckToken() {
    RenewToken(ClientID, ClientSecret);
}

int TGContacts::DoRequest(const TPRequest& R) {
    TWebAPIClient::TRequest request;
    request.Method = R.Method;
    // A full URL, as LoadPhoto uses for a photo, wins over the path below the API host.
    request.URL = R.URL.isEmpty() ? FAPIURL + R.Path : R.URL;
    request.Body = R.Body;
    request.Headers = R.Headers;
    // A POST, PUT or PATCH names its content type even with an empty body; a GET or DELETE does so
    // only with a body.
    if (!R.Body.isEmpty() || R.Method == "POST" || R.Method == "PUT" || R.Method == "PATCH")
        request.Headers.append(qMakePair(QByteArray("Content-Type"), R.ContentType));
    // Off only while a photo upload is being sent, so Log shortens its body. Both ways out of Send
    // set it back, or later lines would be searched for photos too.
    FLogBodies = !R.BinaryBody;
    int status = 0;
    try {
        status = FAPI->Send(request);
    } catch (...) {
        FLogBodies = true;
        throw;
    }
    FLogBodies = true;
    return CheckedStatus(status, R.Accept);
}

// Repeats a request until it succeeds, fails for good or is cancelled. Renewed belongs to the
// caller and allows one token renewal; passing the same variable to several requests makes them
// share that one. R0 is kept unchanged because the code below still has to know which statuses the
// caller itself accepts.
int TGContacts::Request(const TPRequest& R0, bool& Renewed) {
    TPRequest R = R0;
    // With 403 accepted, DoRequest returns it instead of raising, so the body can be searched for
    // the rate-limit reason below.
    if (R.RateLimit && !R.Accept.contains(403)) R.Accept.append(403);
    int attempts = 0;
    int wait = R.PhotoRetry ? PhotoRateLimitFirstWaitMs : RateLimitFirstWaitMs;
    // False means give up, and the caller then raises. The wait doubles up to RateLimitMaxWaitMs:
    // a first wait of 1000 would be followed by 2000 and 4000. The count rises before the test, so
    // a limit of 5 allows 4 waits. Cancelled is asked before and after the wait, so a cancel
    // during it sends nothing more.
    auto waitOrRaise = [&](int Status) {
        if (++attempts >= RateLimitMaxAttempts || (Cancelled && Cancelled())) return false;
        WaitRateLimit(wait);
        if (Cancelled && Cancelled()) return false;
        wait = std::min(wait * 2, RateLimitMaxWaitMs);
        Q_UNUSED(Status);
        return true;
    };
    for (;;) {
        CheckToken();
        int status = 0;
        try {
            status = DoRequest(R);
        } catch (const EHTTPStatusError& e) {
            if (R.PhotoRetry && e.Status() == 429) {
                if (!waitOrRaise(429)) throw;
                continue;
            }
            // The token may have been refused, so it is emptied and CheckToken at the top of the
            // loop gets a new one. A second refusal is passed on, which keeps the loop from
            // running forever.
            if (!Renewed && (e.Status() == 401 || e.Status() == 403)) {
                FAPI->AccessToken.clear();
                Renewed = true;
                continue;
            }
            throw;
        }
        // Tests R0 and not R, whose list has had 403 added by now. A caller that accepts 403
        // itself gets it back as a plain status.
        if (R.RateLimit && status == 403 && !R0.Accept.contains(403)) {
            QString message = HTTPStatusLine(403);
            const QString google = GoogleErrorMessage(FAPI->Answer());
            if (!google.isEmpty()) message += QStringLiteral(": ") + google;
            if (FAPI->Answer().contains("rateLimitExceeded")) {
                if (!waitOrRaise(403)) throw EHTTPStatusError(403, message);
                // After a rate-limit wait the request may renew the token once more, as the
                // refusal had nothing to do with the token.
                Renewed = false;
                continue;
            }
            if (!Renewed) {
                FAPI->AccessToken.clear();
                Renewed = true;
                continue;
            }
            throw EHTTPStatusError(403, message);
        }
        return status;
    }
}

// False means the resource name was refused and the contact was not touched. A value that can not
// be converted raises with the name in front, so the message tells which person is broken.
// FIgnorePhotoOnSet holds for this one SetJSON call and is taken back on both paths.
bool TGContacts::ReadPerson(TGContact* Contact, const QJsonObject& Person, bool IgnorePhoto) {
    const QString name = Person.value(QLatin1String("resourceName")).toString();
    if (!IsValidResourceName(name, false)) {
        Log(QStringLiteral("Refused person with resource name: ") + name);
        return false;
    }
    Contact->FIgnorePhotoOnSet = IgnorePhoto;
    try {
        Contact->SetJSON(Person);
    } catch (const EConvertError& e) {
        Contact->FIgnorePhotoOnSet = false;
        throw EConvertError(name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    Contact->FIgnorePhotoOnSet = false;
    return true;
}

// Frees the contacts held so far, so earlier pointers are dead. A person with a refused name is
// logged and left out while the rest is loaded; an error on a later page leaves the earlier pages
// in the list.
void TGContacts::LoadContacts() {
    ClearContacts();
    QString pageToken;
    QSet<QString> seen;
    for (int page = 0; page < MaxPages; ++page) {
        TPRequest r;
        r.Method = "GET";
        r.Path = QStringLiteral("/v1/people/me/connections?personFields=") + PersonFields();
        if (!pageToken.isEmpty())
            r.Path += QStringLiteral("&pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
        bool renewed = false;
        if (Request(r, renewed) != 200) return;
        const QJsonObject answer = AnswerObject(*FAPI);
        pageToken = answer.value(QLatin1String("nextPageToken")).toString();
        for (const QJsonValue v : answer.value(QLatin1String("connections")).toArray()) {
            auto contact = std::make_unique<TGContact>(this);
            if (ReadPerson(contact.get(), v.toObject(), false)) FContacts.push_back(std::move(contact));
        }
        if (pageToken.isEmpty()) return;
        // A repeated token would fetch the same pages again, so it ends the loading with an error.
        if (seen.contains(pageToken)) InvalidResponse();
        seen.insert(pageToken);
    }
    InvalidResponse();
}

void TGContacts::LoadGroups() {
    FGroups.clear();
    QString pageToken;
    QSet<QString> seen;
    for (int page = 0; page < MaxPages; ++page) {
        TPRequest r;
        r.Method = "GET";
        r.Path = QStringLiteral("/v1/contactGroups");
        if (!pageToken.isEmpty())
            r.Path += QStringLiteral("?pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
        bool renewed = false;
        if (Request(r, renewed) != 200) return;
        const QJsonObject answer = AnswerObject(*FAPI);
        pageToken = answer.value(QLatin1String("nextPageToken")).toString();
        for (const QJsonValue v : answer.value(QLatin1String("contactGroups")).toArray()) {
            const QJsonObject o = v.toObject();
            const QString name = o.value(QLatin1String("resourceName")).toString();
            // Checked before NewGroup, so a refused group leaves no empty entry in the list.
            if (!IsValidResourceName(name, true)) {
                Log(QStringLiteral("Refused contact group with resource name: ") + name);
                continue;
            }
            try {
                NewGroup()->SetJSON(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)).trimmed());
            } catch (const EConvertError& e) {
                throw EConvertError(name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            }
        }
        if (pageToken.isEmpty()) return;
        if (seen.contains(pageToken)) InvalidResponse();
        seen.insert(pageToken);
    }
    InvalidResponse();
}

// A contact already in the list is refreshed in place, so pointers to it stay good and no second
// copy appears; otherwise a new one is added. Null when the status is not 200.
TGContact* TGContacts::LoadContactByResourceName(const QString& ResourceName) {
    TPRequest r;
    r.Method = "GET";
    r.Path = PathOf(ResourceName, false) + QStringLiteral("?personFields=") + PersonFields();
    bool renewed = false;
    if (Request(r, renewed) != 200) return nullptr;
    const QJsonObject answer = AnswerObject(*FAPI);
    TGContact* contact = nullptr;
    for (const auto& c : FContacts)
        if (c->ResourceName() == ResourceName) {
            contact = c.get();
            break;
        }
    if (!contact) contact = NewContact();
    ReadPerson(contact, answer, false);
    return contact;
}

// The list owns the contact. Its address does not change when the list grows, since only the
// unique_ptr moves; it ends with ClearContacts or a deletion.
TGContact* TGContacts::NewContact() {
    FContacts.push_back(std::make_unique<TGContact>(this));
    return FContacts.back().get();
}

TGGroup* TGContacts::NewGroup() {
    FGroups.push_back(std::make_unique<TGGroup>(this));
    return FGroups.back().get();
}

void TGContacts::ClearContacts() {
    FContacts.clear();
}

// With Batch the contact stays in the list, marked, until BatchStore runs. The store and delete
// marks exclude each other, so the later call wins. Otherwise it is erased after the request, and
// an exception keeps it; one never stored has no resource name and goes without a request.
void TGContacts::DeleteContact(int Index, bool Batch) {
    TGContact* c = GetContact(Index);
    if (Batch) {
        c->FToStore = false;
        c->FToDelete = true;
        return;
    }
    if (!c->ResourceName().isEmpty()) {
        TPRequest r;
        r.Method = "DELETE";
        r.Path = PathOf(c->ResourceName(), false) + QStringLiteral(":deleteContact");
        bool renewed = false;
        Request(r, renewed);
    }
    FContacts.erase(FContacts.begin() + Index);
}

// A contact that is not in the list is ignored. The loop returns right after the deletion, because
// the contact may be freed and the indexes have moved.
void TGContacts::DeleteContact(TGContact* Contact, bool Batch) {
    for (int i = GetContactsCount() - 1; i >= 0; --i)
        if (GetContact(i) == Contact) {
            DeleteContact(i, Batch);
            return;
        }
}

void TGContacts::DeleteGroup(int Index) {
    TGGroup* g = GetGroup(Index);
    if (g->GroupType() == GooglePeople::gtSystem) throw EVexaError(QStringLiteral("Can not delete system group"));
    if (!g->ResourceName().isEmpty()) {
        TPRequest r;
        r.Method = "DELETE";
        r.Path = PathOf(g->ResourceName(), true);
        bool renewed = false;
        Request(r, renewed);
    }
    // The members drop the group while it still exists; erasing it first would hand them a
    // dangling pointer.
    for (const auto& c : FContacts) c->RemoveFromGroup(g, false, false);
    FGroups.erase(FGroups.begin() + Index);
}

void TGContacts::DeleteGroup(TGGroup* Group) {
    for (int i = GetGroupsCount() - 1; i >= 0; --i)
        if (GetGroup(i) == Group) {
            DeleteGroup(i);
            return;
        }
}

// With Batch the loop only marks the changed contacts and BatchStore sends them, along with
// deletions marked earlier. Without it each changed contact costs its own request.
void TGContacts::Store(bool Batch) {
    for (size_t i = 0; i < FContacts.size(); ++i) FContacts[i]->Store(Batch);
    if (Batch) BatchStore();
}

void TGContacts::ResetBatchStoring() {
    for (const auto& c : FContacts) c->ResetBatchStoring();
}

// An unchanged contact sends nothing. An empty resource name decides between creating and
// updating, and the answer is read back into the same contact, which gives a new one its name.
void TGContacts::StoreContact(TGContact* c, bool Batch) {
    if (!c->GetChanged()) return;
    if (Batch) {
        c->FToStore = true;
        c->FToDelete = false;
        return;
    }
    // Remembered now because ReadPerson fills the contact anew. It also makes ReadPerson ignore
    // the server's photo, which would be the old one.
    const bool photo = c->ChangedFields().Contains(GooglePeople::gftPhotos);
    QString mask;
    for (int t = 0; t < GooglePeople::GFieldTypeCount; ++t)
        if (c->ChangedFields().Contains(GooglePeople::TGFieldType(t))) {
            if (!mask.isEmpty()) mask += u',';
            mask += GooglePeople::GFieldTypeName(GooglePeople::TGFieldType(t));
        }
    TPRequest r;
    r.RateLimit = true;
    r.Body = c->GetJSON(false).toUtf8();
    if (!c->ResourceName().trimmed().isEmpty()) {
        r.Method = "PATCH";
        r.Path = PathOf(c->ResourceName(), false) + QStringLiteral(":updateContact?updatePersonFields=") + mask +
                 QStringLiteral("&personFields=") + PersonFields();
    } else {
        r.Method = "POST";
        r.Path = QStringLiteral("/v1/people:createContact?personFields=") + PersonFields();
    }
    bool renewed = false;
    const int status = Request(r, renewed);
    if (status != 200 && status != 201) return;
    ReadPerson(c, AnswerObject(*FAPI), photo);
    if (photo) {
        // StorePhoto does nothing without this mark. It runs last because a new contact has a
        // resource name only after ReadPerson.
        c->MarkChanged(GooglePeople::gftPhotos);
        StorePhoto(c);
    }
}

// Each round sends one batch and starts over; deletions go first, then creations, then updates,
// and a step begins only when the one before finds nothing. The loop ends because each contact
// sent is erased, reset or given an error message, and those with a message are not collected
// again. Contacts stored before an exception stay stored and are listed in FBatchStored.
void TGContacts::BatchStore() {
    // Shared by the batches of the whole run, so the token is renewed once for all of them, unless
    // a rate-limit wait allows another renewal.
    bool renewed = false;
    FBatchStored.clear();
    for (;;) {
        CheckToken();
        // Deletions.
        std::vector<TGContact*> batch;
        for (const auto& c : FContacts)
            if (c->FToDelete && int(batch.size()) < BatchDeleteLimit) batch.push_back(c.get());
        if (!batch.empty()) {
            QJsonArray names;
            for (TGContact* c : batch) names.append(c->ResourceName());
            TPRequest r;
            r.Method = "POST";
            r.Path = QStringLiteral("/v1/people:batchDeleteContacts");
            r.Body = Body(QJsonObject{{"resourceNames", names}});
            r.RateLimit = true;
            const int status = Request(r, renewed);
            if (status != 200 && status != 201) throw EVexaError(QStringLiteral("unknown error"));
            const QSet<TGContact*> gone(batch.begin(), batch.end());
            // FBatchStored holds plain pointers, so it lets go of the deleted contacts before
            // FContacts frees them.
            FBatchStored.erase(std::remove_if(FBatchStored.begin(), FBatchStored.end(),
                                              [&](const TGContact* c) { return gone.contains(const_cast<TGContact*>(c)); }),
                               FBatchStored.end());
            FContacts.erase(std::remove_if(FContacts.begin(), FContacts.end(),
                                           [&](const std::unique_ptr<TGContact>& c) { return gone.contains(c.get()); }),
                            FContacts.end());
            continue;
        }
        // Creations.
        for (const auto& c : FContacts)
            if (c->FToStore && c->ResourceName().isEmpty() && c->FBatchStoreErrorMessage.isEmpty() &&
                int(batch.size()) < BatchWriteLimit)
                batch.push_back(c.get());
        if (!batch.empty()) {
            QJsonArray contacts;
            for (TGContact* c : batch) contacts.append(QJsonObject{{"contactPerson", ObjectOf(c->GetJSON(false))}});
            TPRequest r;
            r.Method = "POST";
            r.Path = QStringLiteral("/v1/people:batchCreateContacts");
            r.Body = Body(QJsonObject{{"contacts", contacts},
                                      {"readMask", PersonFields()},
                                      {"sources", QJsonArray{QStringLiteral("READ_SOURCE_TYPE_CONTACT")}}});
            r.RateLimit = true;
            const int status = Request(r, renewed);
            if (status != 200 && status != 201) throw EVexaError(QStringLiteral("unknown error"));
            const QJsonObject answer = AnswerObject(*FAPI);
            if (!answer.contains(QLatin1String("createdPeople"))) throw EVexaError(QStringLiteral("unknown error"));
            const QJsonArray created = answer.value(QLatin1String("createdPeople")).toArray();
            // Answers are matched to contacts by position, as a new contact has no name to match
            // by yet. A shorter answer ends the loop early, and the contacts left over are marked
            // below.
            for (int i = 0; i < int(batch.size()) && i < created.size(); ++i) {
                TGContact* c = batch[size_t(i)];
                const QJsonObject entry = created.at(i).toObject();
                if (!entry.contains(QLatin1String("person"))) {
                    c->FBatchStoreErrorMessage = QStringLiteral("unknown error");
                    continue;
                }
                const QJsonObject person = entry.value(QLatin1String("person")).toObject();
                const QString name = person.value(QLatin1String("resourceName")).toString();
                if (!IsValidResourceName(name, false)) {
                    Log(QStringLiteral("Refused person with resource name: ") + name);
                    c->FBatchStoreErrorMessage = QStringLiteral("unknown error");
                    continue;
                }
                // Set ahead of StorePhoto, which sends no photo for a contact without a resource
                // name. ReadPerson then ignores the photo in the answer, which was written before
                // the upload.
                c->FResourceName = name;
                StorePhoto(c);
                ReadPerson(c, person, true);
                c->ResetBatchStoring();
                FBatchStored.push_back(c);
            }
            // Catches the contacts the answer did not cover. Without a message they would be
            // collected again in the next round, and the loop would not end.
            for (TGContact* c : batch)
                if (c->FToStore && c->FBatchStoreErrorMessage.isEmpty())
                    c->FBatchStoreErrorMessage = QStringLiteral("unknown error");
            continue;
        }
        // Updates.
        for (const auto& c : FContacts)
            if (c->FToStore && !c->ResourceName().isEmpty() && c->FBatchStoreErrorMessage.isEmpty() &&
                int(batch.size()) < BatchWriteLimit)
                batch.push_back(c.get());
        if (!batch.empty()) {
            QJsonObject contacts;
            // Keyed by resource name, which is also how the results are matched, so their order
            // does not matter.
            for (TGContact* c : batch) contacts.insert(c->ResourceName(), ObjectOf(c->GetJSON(true)));
            TPRequest r;
            r.Method = "POST";
            r.Path = QStringLiteral("/v1/people:batchUpdateContacts");
            r.Body = Body(QJsonObject{{"contacts", contacts},
                                      {"updateMask", QString::fromLatin1(BatchUpdateMask)},
                                      {"readMask", PersonFields()},
                                      {"sources", QJsonArray{QStringLiteral("READ_SOURCE_TYPE_CONTACT")}}});
            r.RateLimit = true;
            const int status = Request(r, renewed);
            if (status != 200 && status != 201) throw EVexaError(QStringLiteral("unknown error"));
            const QJsonObject answer = AnswerObject(*FAPI);
            if (!answer.contains(QLatin1String("updateResult"))) throw EVexaError(QStringLiteral("unknown error"));
            const QJsonObject results = answer.value(QLatin1String("updateResult")).toObject();
            for (auto it = results.begin(); it != results.end(); ++it) {
                TGContact* c = nullptr;
                for (TGContact* b : batch)
                    if (b->ResourceName() == it.key()) c = b;
                if (!c) continue;
                const QJsonObject entry = it.value().toObject();
                if (!entry.contains(QLatin1String("person"))) {
                    c->FBatchStoreErrorMessage = QStringLiteral("unknown error");
                    continue;
                }
                // Comes before ReadPerson, while the changed mark that StorePhoto depends on is
                // still as the caller left it.
                StorePhoto(c);
                if (!ReadPerson(c, entry.value(QLatin1String("person")).toObject(), true)) {
                    c->FBatchStoreErrorMessage = QStringLiteral("unknown error");
                    continue;
                }
                c->ResetBatchStoring();
                FBatchStored.push_back(c);
            }
            for (TGContact* c : batch)
                if (c->FToStore && c->FBatchStoreErrorMessage.isEmpty())
                    c->FBatchStoreErrorMessage = QStringLiteral("unknown error");
            continue;
        }
        break;
    }
    // One failed contact does not stop the others, so failures are reported only after the last
    // batch. The exception names the first one; the rest keep their message in
    // FBatchStoreErrorMessage.
    for (const auto& c : FContacts)
        if (!c->FBatchStoreErrorMessage.isEmpty())
            throw EVexaError(QStringLiteral("Contact: ") + ContactName(c.get()) + QLatin1Char(' ') +
                             c->FBatchStoreErrorMessage);
}

// The old photo is dropped first, so a failure leaves none. An image that is neither JPEG nor PNG,
// or does not decode, also leaves the contact without a photo but raises nothing.
void TGContacts::LoadPhoto(TGContact* c) {
    c->FPhoto.reset();
    c->FPhotoData.clear();
    if (c->PhotoURL().isEmpty()) return;
    TPRequest r;
    r.Method = "GET";
    r.URL = c->PhotoURL();
    r.Headers.append(qMakePair(QByteArray("GData-Version"), QByteArray("3.0")));
    bool renewed = false;
    Request(r, renewed);
    QByteArray type = FAPI->HTTP().ContentType().toLower();
    const QByteArray& data = FAPI->Answer();
    if (!type.startsWith("image/") && !type.startsWith("application/octet-stream")) InvalidResponse();
    bool ok = false;
    const qint64 announced = FAPI->AnswerHeader("Content-Length").trimmed().toLongLong(&ok);
    // Fewer bytes than announced means a cut-off transfer: 5000 announced and 4000 received is
    // refused. Without a readable Content-Length only the size limit below applies.
    if (ok && announced > data.size()) InvalidResponse();
    if (data.size() > MaxPhotoSize || (ok && announced > MaxPhotoSize)) InvalidResponse();
    // A server may send an image under the general binary type, so its first bytes decide; data
    // that matches neither pattern keeps the type and gets no format.
    if (type.startsWith("application/octet-stream") && data.size() >= 4) {
        if (data.startsWith("\xFF\xD8\xFF"))
            type = "image/jpeg";
        else if (data.startsWith("\x89PNG"))
            type = "image/png";
    }
    // Parameters are cut off so the comparison below sees the bare type: "image/png; x=1" becomes
    // "image/png".
    const int semicolon = type.indexOf(';');
    if (semicolon >= 0) type = type.left(semicolon).trimmed();
    const char* format = type == "image/jpg" || type == "image/jpeg" ? "JPEG" : type == "image/png" ? "PNG" : nullptr;
    if (format) {
        auto image = std::make_unique<QImage>();
        if (image->loadFromData(data, format)) {
            c->FPhoto = std::move(image);
            c->FPhotoData = data;
        }
    }
    // What was just loaded is the server's own photo, so it must not be uploaded again by the next
    // store.
    c->FChangedFields.Exclude(GooglePeople::gftPhotos);
}

// Acts only on a photo marked as changed. No photo but a known URL means it was removed, so it is
// deleted on the server; a photo in memory is uploaded. In the remaining cases nothing is sent,
// and the mark is cleared all the same.
void TGContacts::StorePhoto(TGContact* c) {
    if (!c->ChangedFields().Contains(GooglePeople::gftPhotos)) return;
    if (!c->FPhoto && !c->PhotoURL().isEmpty() && !c->ResourceName().isEmpty()) {
        TPRequest r;
        r.Method = "DELETE";
        r.Path = PathOf(c->ResourceName(), false) + QStringLiteral(":deleteContactPhoto");
        // A photo that is already gone counts as deleted.
        r.Accept = {404};
        r.PhotoRetry = true;
        bool renewed = false;
        Request(r, renewed);
        c->FPhotoURL.clear();
    } else if (c->FPhoto && !c->ResourceName().isEmpty()) {
        TPRequest r;
        r.Method = "PATCH";
        r.Path = PathOf(c->ResourceName(), false) + QStringLiteral(":updateContactPhoto");
        r.ContentType = "application/json";
        r.Body = Body(QJsonObject{{"photoBytes", QString::fromLatin1(c->FPhotoData.toBase64())},
                                  {"personFields", QStringLiteral("photos")}});
        r.PhotoRetry = true;
        r.BinaryBody = true;
        bool renewed = false;
        Request(r, renewed);
        // Once uploaded, the image is no longer kept in memory; the contact refers to it by the
        // URL from the answer. The new etag is taken over as well, since the upload changed the
        // person on the server.
        c->FPhoto.reset();
        c->FPhotoData.clear();
        c->FPhotoURL.clear();
        const QJsonObject person = AnswerObject(*FAPI).value(QLatin1String("person")).toObject();
        c->FETag = person.value(QLatin1String("etag")).toString();
        const QJsonArray photos = person.value(QLatin1String("photos")).toArray();
        // A default photo is the server's placeholder, so the URL stays empty and the contact
        // counts as having none.
        if (!photos.isEmpty() && !photos.first().toObject().value(QLatin1String("default")).toBool())
            c->FPhotoURL = photos.first().toObject().value(QLatin1String("url")).toString();
    }
    c->FChangedFields.Exclude(GooglePeople::gftPhotos);
}

// System groups and unchanged groups are passed over without an error. A known group sends its
// whole JSON, a new one only its name, and the answer then fills in the rest.
void TGContacts::StoreGroup(TGGroup* g) {
    if (g->GroupType() == GooglePeople::gtSystem || !g->Changed()) return;
    TPRequest r;
    r.RateLimit = true;
    if (!g->ResourceName().trimmed().isEmpty()) {
        r.Method = "PUT";
        r.Path = PathOf(g->ResourceName(), true);
        r.Body = Body(QJsonObject{{"contactGroup", ObjectOf(g->GetJSON())}});
    } else {
        r.Method = "POST";
        r.Path = QStringLiteral("/v1/contactGroups");
        r.Body = Body(QJsonObject{{"contactGroup", QJsonObject{{"name", g->Name()}}}});
    }
    bool renewed = false;
    const int status = Request(r, renewed);
    if (status != 200 && status != 201) return;
    const QJsonObject answer = AnswerObject(*FAPI);
    const QString name = answer.value(QLatin1String("resourceName")).toString();
    // Checked before SetJSON, so a bad answer leaves the group as it was; later requests build
    // their path from this name.
    if (!IsValidResourceName(name, true)) InvalidResponse();
    g->SetJSON(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Indented)).trimmed());
}
