// The People API v1 of the loopback Google service, as its reference
// documents it: the connections of "people/me" and the contact groups,
// paged by "nextPageToken"; get, create, update (with "updatePersonFields"
// and the etag checked) and delete of a person; the three batch calls with
// their limits (200 creations, 200 updates, 500 deletions); photo update
// and delete, the photos served below "/people-photos/"; contact group
// create, rename and delete with the system groups guarded. Every write
// gives a new etag and a later "updateTime".

#include "testing/GoogleDriveServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

namespace vexatest {

namespace {

// Every JSON answer below goes through here, errors included, so they all carry the same content
// type. Only the photo bytes of PeoplePhoto bypass it.
HttpResponse GPSJson(int status, const QJsonObject& object) {
    return JsonResponse(status, object, "application/json; charset=UTF-8");
}

// The HTTP status appears twice, as the answer's own status and as "code" inside the error object;
// State is the textual name that goes with it.
HttpResponse GPSError(int status, const QString& state, const QString& message) {
    return GPSJson(status, QJsonObject{{"error", QJsonObject{{"code", status},
                                                             {"message", message},
                                                             {"status", state}}}});
}

// The person fields that creations and SetPerson take over. "resourceName", "etag", "metadata" and
// "photos" are left out, so values a client sends for them when creating a person are ignored. The
// update calls use the client's own mask instead of this list.
const char* const GPSWritable[] = {"names", "memberships", "nicknames", "phoneNumbers", "emailAddresses", "urls",
                                   "imClients", "addresses", "events", "birthdays", "userDefined",
                                   "organizations", "biographies", "genders", "relations"};

// Gives an empty string for a membership of another kind, because each missing member reads as an
// empty object. No group has an empty resource name, so such memberships match no group.
QString GPSGroupName(const QJsonObject& m) {
    return m.value("contactGroupMembership").toObject().value("contactGroupResourceName").toString();
}

} // namespace

// Stamps strictly increase, even for several writes within one millisecond: if the last stamp was
// 1000 and the clock still reads 1000, the next is 1001. When the clock offset is lowered, stamps
// go on in steps of 1 ms from the last one until the clock has passed it.
QString GoogleDriveServer::PeopleStamp() {
    qint64 now = QDateTime::currentMSecsSinceEpoch() + FPeopleClockOffset;
    if (now <= FLastPeopleStamp) now = FLastPeopleStamp + 1;
    FLastPeopleStamp = now;
    return QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

void GoogleDriveServer::SeedPeople() {
    // Makes repeated calls harmless. Deleting a system group is refused in PeopleGroups, so once
    // seeded the list never becomes empty again and the groups are not made twice.
    if (!FContactGroups.empty()) return;
    for (const auto& [id, formatted] : {std::pair{"myContacts", "My Contacts"}, std::pair{"starred", "Starred"},
                                        std::pair{"all", "All Contacts"}})
        FContactGroups.push_back(QJsonObject{{"resourceName", QStringLiteral("contactGroups/") + id},
                                             {"etag", QStringLiteral("g%1").arg(FETag++)},
                                             {"groupType", "SYSTEM_CONTACT_GROUP"},
                                             {"name", id},
                                             {"formattedName", formatted},
                                             {"metadata", QJsonObject{{"updateTime", PeopleStamp()}}}});
}

// Merges Body into Person with Fields as the mask: a masked field present in Body replaces the old
// one, a masked field absent from Body is removed, and an unmasked field stays. With the mask
// "names,urls" and a Body holding only names, names are replaced, urls vanish and phoneNumbers
// survive. Person is a copy, so the caller must put the result back into FPeople.
QJsonObject GoogleDriveServer::StorePerson(QJsonObject Person, const QJsonObject& Body, const QStringList& Fields) {
    for (const QString& f : Fields) {
        // These two are managed here and by the photo calls. A mask naming "photos" must not drop
        // the stored photo URL merely because Body has none.
        if (f == u"photos" || f == u"metadata") continue;
        if (Body.contains(f))
            Person.insert(f, Body.value(f));
        else
            Person.remove(f);
    }
    // Only a person without a name of its own takes a number, so updates keep their identity.
    if (!Person.contains("resourceName")) Person.insert("resourceName", QStringLiteral("people/c%1").arg(FNextPersonID++));
    // Only "%1" is a place marker; "%E" stays as text, so a counter of 7 gives "%Ep7". The counter
    // is shared with the groups and the photo URLs, so one person's etags grow but are not
    // consecutive.
    Person.insert("etag", QStringLiteral("%Ep%1").arg(FETag++));
    Person.insert("metadata",
                  QJsonObject{{"sources", QJsonArray{QJsonObject{{"type", "CONTACT"},
                                                                 {"id", Person.value("resourceName").toString().mid(7)},
                                                                 {"updateTime", PeopleStamp()}}}},
                              {"objectType", "PERSON"}});
    // A stored person belongs to at least one group. An update that masks "memberships" but sends
    // none puts the person back into "contactGroups/myContacts".
    QJsonArray memberships = Person.value("memberships").toArray();
    if (memberships.isEmpty())
        memberships.append(QJsonObject{{"contactGroupMembership",
                                        QJsonObject{{"contactGroupResourceName", "contactGroups/myContacts"}}}});
    Person.insert("memberships", memberships);
    return Person;
}

// The mask is made of Person's own keys, so fields outside GPSWritable are stored too, while a
// given etag or metadata is replaced. There is no check for a resource name already in use: a
// second person of that name is appended, and FindPerson returns the first.
QString GoogleDriveServer::AddPerson(QJsonObject Person) {
    std::lock_guard lock(FLock);
    SeedPeople();
    QStringList fields;
    for (auto it = Person.begin(); it != Person.end(); ++it) fields << it.key();
    // Carrying the resource name over in the base keeps StorePerson from making a new one.
    QJsonObject base;
    if (Person.contains("resourceName")) base.insert("resourceName", Person.value("resourceName"));
    const QJsonObject stored = StorePerson(base, Person, fields);
    QJsonObject keep = stored;
    // StorePerson skips photos, so the given ones are added afterwards.
    if (Person.contains("photos")) keep.insert("photos", Person.value("photos"));
    FPeople.push_back(keep);
    return keep.value("resourceName").toString();
}

// Does nothing when no stored person has the resource name. Writable fields absent from Person are
// removed, since the mask is the whole of GPSWritable.
void GoogleDriveServer::SetPerson(QJsonObject Person) {
    std::lock_guard lock(FLock);
    for (QJsonObject& p : FPeople)
        if (p.value("resourceName") == Person.value("resourceName")) {
            QStringList fields;
            for (const char* f : GPSWritable) fields << QLatin1String(f);
            // Photos given with Person win, otherwise the stored ones stay. They are read before p
            // is overwritten.
            const QJsonValue photos = Person.contains("photos") ? Person.value("photos") : p.value("photos");
            p = StorePerson(p, Person, fields);
            if (!photos.isUndefined()) p.insert("photos", photos);
        }
}

std::vector<QJsonObject> GoogleDriveServer::People() const {
    std::lock_guard lock(FLock);
    return FPeople;
}

QJsonObject GoogleDriveServer::FindPerson(const QString& ResourceName) const {
    std::lock_guard lock(FLock);
    for (const QJsonObject& p : FPeople)
        if (p.value("resourceName").toString() == ResourceName) return p;
    return {};
}

QString GoogleDriveServer::AddContactGroup(const QString& Name) {
    std::lock_guard lock(FLock);
    SeedPeople();
    // The id is the counter in hexadecimal followed by "a": 26 gives "contactGroups/1aa". The
    // counter is the one used for persons, so adding a group also moves the number of the next
    // person. Unlike the POST request, this method accepts a name that is already taken.
    const QString id = QStringLiteral("contactGroups/%1a").arg(FNextPersonID++, 0, 16);
    FContactGroups.push_back(QJsonObject{{"resourceName", id},
                                         {"etag", QStringLiteral("g%1").arg(FETag++)},
                                         {"groupType", "USER_CONTACT_GROUP"},
                                         {"name", Name},
                                         {"formattedName", Name},
                                         {"metadata", QJsonObject{{"updateTime", PeopleStamp()}}}});
    return id;
}

std::vector<QJsonObject> GoogleDriveServer::ContactGroups() const {
    std::lock_guard lock(FLock);
    std::vector<QJsonObject> all;
    // Counting once for the whole list avoids walking over all persons again for each group.
    const std::map<QString, int> counts = GroupMemberCounts();
    for (const QJsonObject& g : FContactGroups) all.push_back(GroupResource(g, counts));
    return all;
}

// Takes no lock itself; ContactGroups already holds FLock when it calls this. Groups without
// members have no entry in the result.
std::map<QString, int> GoogleDriveServer::GroupMemberCounts() const {
    std::map<QString, int> counts;
    for (const QJsonObject& p : FPeople)
        for (const QJsonValue m : p.value("memberships").toArray()) ++counts[GPSGroupName(m.toObject())];
    return counts;
}

// The member count exists only in the returned copy and never in FContactGroups, so it cannot go
// stale when memberships change.
QJsonObject GoogleDriveServer::GroupResource(const QJsonObject& Group, const std::map<QString, int>& Counts) const {
    QJsonObject g = Group;
    const auto it = Counts.find(g.value("resourceName").toString());
    g.insert("memberCount", it == Counts.end() ? 0 : it->second);
    return g;
}

QJsonObject GoogleDriveServer::GroupResource(const QJsonObject& Group) const {
    return GroupResource(Group, GroupMemberCounts());
}

void GoogleDriveServer::SetPersonPhoto(const QString& ResourceName, const QByteArray& Data,
                                       const QByteArray& ContentType) {
    std::lock_guard lock(FLock);
    // The bytes are kept even when no person of that name is stored; only the URL below needs one.
    FPersonPhotos[ResourceName] = {Data, ContentType};
    // The base is fixed into the URL at this moment. A later SetPhotoBaseURL affects only URLs
    // written after it.
    const QString base = FPhotoBase.isEmpty() ? FServer.URL(QString()) : FPhotoBase;
    for (QJsonObject& p : FPeople)
        if (p.value("resourceName").toString() == ResourceName)
            p.insert("photos", QJsonArray{QJsonObject{
                                   {"url", base + QStringLiteral("/people-photos/") + ResourceName.mid(7) +
                                               QStringLiteral("-%1").arg(FETag++)}}});
}

// Empty when the person has no stored photo.
QByteArray GoogleDriveServer::PersonPhoto(const QString& ResourceName) const {
    std::lock_guard lock(FLock);
    const auto it = FPersonPhotos.find(ResourceName);
    return it == FPersonPhotos.end() ? QByteArray() : it->second.first;
}

void GoogleDriveServer::SetPeopleClockOffset(qint64 MSecs) {
    std::lock_guard lock(FLock);
    FPeopleClockOffset = MSecs;
}

void GoogleDriveServer::SetPhotoBaseURL(const QString& URL) {
    std::lock_guard lock(FLock);
    FPhotoBase = URL;
}

void GoogleDriveServer::FailPeopleNext(const QByteArray& Method, const QByteArray& PathPrefix, PeopleFault Kind,
                                       int Times, int Skip) {
    std::lock_guard lock(FLock);
    // The kind travels through the queue as a plain number and is turned back into a PeopleFault
    // in PeopleAPI.
    FPeopleFaults.Add(Method, PathPrefix, int(Kind), Times, Skip);
}

void GoogleDriveServer::SetPeopleBatchDrop(const QString& GivenName) {
    std::lock_guard lock(FLock);
    // An empty name switches the dropping off.
    FPeopleDrop = GivenName;
}

std::vector<std::pair<QString, int>> GoogleDriveServer::PeopleBatches() const {
    std::lock_guard lock(FLock);
    return FPeopleBatches;
}

HttpResponse GoogleDriveServer::PeoplePhoto(const HttpRequest& Request) {
    // "/people-photos/" is 15 characters long. What remains, such as "c3-12", is cut at its last
    // dash, and the number is not compared with anything, so an older URL of the person serves the
    // current photo.
    const QString name = QString::fromUtf8(Request.Path().mid(15));
    const QString id = QStringLiteral("people/") + name.left(name.lastIndexOf(u'-'));
    const auto it = FPersonPhotos.find(id);
    if (it == FPersonPhotos.end()) return GPSError(404, "NOT_FOUND", "Not Found");
    HttpResponse r;
    r.Status = 200;
    r.Headers.push_back({"Content-Type", it->second.second});
    r.Body = it->second.first;
    return r;
}

// Takes no lock itself, although the public methods guard the same members with FLock. The order
// matters: faults come first so that they also reach the group calls, and the fixed paths are
// tested before the general "people/" branch, which would look for a person called
// "people/me/connections".
HttpResponse GoogleDriveServer::PeopleAPI(const HttpRequest& Request) {
    SeedPeople();
    const QByteArray path = Request.Path();
    // The first fault kind has the value 0, so the test must be for zero or more; a negative
    // result means that no fault is due.
    if (const int fault = FPeopleFaults.Take(Request.Method, path); fault >= 0) {
        switch (PeopleFault(fault)) {
        case PeopleFault::Unauthorized:
            return GPSError(401, "UNAUTHENTICATED", "Request had invalid authentication credentials.");
        case PeopleFault::Forbidden:
            return GPSError(403, "PERMISSION_DENIED", "The caller does not have permission");
        case PeopleFault::RateLimited:
            // Built by hand because GPSError has no "errors" list. The HTTP status is 403 as for
            // Forbidden, so a client tells the two apart by the reason or the status text.
            return GPSJson(403, QJsonObject{{"error", QJsonObject{
                                                          {"code", 403},
                                                          {"message", "Quota exceeded: rateLimitExceeded"},
                                                          {"status", "RESOURCE_EXHAUSTED"},
                                                          {"errors", QJsonArray{QJsonObject{{"reason", "rateLimitExceeded"}}}}}}});
        case PeopleFault::TooManyRequests:
            return GPSError(429, "RESOURCE_EXHAUSTED", "Too many requests");
        case PeopleFault::ServerError:
            return GPSError(500, "INTERNAL", "Internal error encountered.");
        }
    }
    const auto params = FormParameters(Request.Query());
    // Drops the 4 characters of "/v1/" and undoes percent encoding, so a colon sent as "%3A"
    // separates the verb just as a plain one does.
    const QString rest = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(4)));
    // A body that is missing or is not a JSON object reads as an empty object. Creating a contact
    // from it stores a person with no fields but the ones StorePerson adds.
    const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
    // The pointer leads into FPeople and is valid only until a person is added or erased.
    auto person = [&](const QString& name) -> QJsonObject* {
        for (QJsonObject& p : FPeople)
            if (p.value("resourceName").toString() == name) return &p;
        return nullptr;
    };
    // Compares the given name of the first entry in "names" exactly. The test for an empty
    // FPeopleDrop is needed because a person without names also yields an empty string.
    auto drop = [&](const QJsonObject& p) {
        return !FPeopleDrop.isEmpty() &&
               p.value("names").toArray().first().toObject().value("givenName").toString() == FPeopleDrop;
    };

    if (rest.startsWith(u"contactGroups")) return PeopleGroups(Request, rest);

    if (Request.Method == "GET" && rest == u"people/me/connections") {
        // The token is "p" and the index of the first person of the page. With a page size of 100
        // and 250 persons the tokens are "p100" and "p200", and the third page has none.
        const int start = FormValue(params, "pageToken").isEmpty() ? 0 : FormValue(params, "pageToken").mid(1).toInt();
        QJsonArray page;
        for (int i = start; i < int(FPeople.size()) && i < start + FPageSize; ++i) page.append(FPeople[size_t(i)]);
        QJsonObject answer{{"connections", page}, {"totalPeople", int(FPeople.size())}, {"totalItems", int(FPeople.size())}};
        // The strict comparison avoids an empty last page: 200 persons at 100 a page end with the
        // second.
        if (start + FPageSize < int(FPeople.size())) answer.insert("nextPageToken", QStringLiteral("p%1").arg(start + FPageSize));
        return GPSJson(200, answer);
    }
    if (Request.Method == "POST" && rest == u"people:createContact") {
        QStringList fields;
        for (const char* f : GPSWritable) fields << QLatin1String(f);
        // Starting from an empty object makes StorePerson give a new resource name.
        FPeople.push_back(StorePerson(QJsonObject(), body, fields));
        return GPSJson(200, FPeople.back());
    }
    if (Request.Method == "POST" && rest == u"people:batchCreateContacts") {
        const QJsonArray contacts = body.value("contacts").toArray();
        // Recorded before the limit is checked, so PeopleBatches also shows batches that were
        // refused. 200 contacts pass; 201 are refused and none is stored.
        FPeopleBatches.push_back({QStringLiteral("create"), int(contacts.size())});
        if (contacts.size() > 200) return GPSError(400, "INVALID_ARGUMENT", "Too many contacts in the batch.");
        QStringList fields;
        for (const char* f : GPSWritable) fields << QLatin1String(f);
        QJsonArray created;
        for (const QJsonValue c : contacts) {
            const QJsonObject p = c.toObject().value("contactPerson").toObject();
            if (drop(p)) {
                // A dropped contact still takes its place in the answer, so the results stay in
                // the order of the request. The answer as a whole is still 200.
                created.append(QJsonObject{{"status", QJsonObject{{"code", 3}, {"message", "Invalid person"}}}});
                continue;
            }
            FPeople.push_back(StorePerson(QJsonObject(), p, fields));
            created.append(QJsonObject{{"person", FPeople.back()}, {"httpStatusCode", 200}});
        }
        return GPSJson(200, QJsonObject{{"createdPeople", created}});
    }
    if (Request.Method == "POST" && rest == u"people:batchUpdateContacts") {
        // Here "contacts" is an object keyed by resource name, not an array as in the creation
        // batch.
        const QJsonObject contacts = body.value("contacts").toObject();
        FPeopleBatches.push_back({QStringLiteral("update"), int(contacts.size())});
        if (contacts.size() > 200) return GPSError(400, "INVALID_ARGUMENT", "Too many contacts in the batch.");
        // With an empty mask no field changes, but StorePerson still gives a new etag and update
        // time.
        const QStringList fields = body.value("updateMask").toString().split(u',', Qt::SkipEmptyParts);
        QJsonObject results;
        for (auto it = contacts.begin(); it != contacts.end(); ++it) {
            QJsonObject* p = person(it.key());
            if (!p) return GPSError(404, "NOT_FOUND", "Requested entity was not found.");
            if (it.value().toObject().value("etag").toString() != p->value("etag").toString())
                return GPSError(400, "FAILED_PRECONDITION", "Request person.etag is different than the current person.etag.");
            // Judged by the stored person, not by the name being sent. The person keeps its fields
            // and etag, and its key is simply absent from "updateResult".
            if (drop(*p)) continue;
            const QJsonValue photos = p->value("photos");
            *p = StorePerson(*p, it.value().toObject(), fields);
            if (!photos.isUndefined()) p->insert("photos", photos);
            results.insert(it.key(), QJsonObject{{"person", *p}, {"httpStatusCode", 200}});
        }
        return GPSJson(200, QJsonObject{{"updateResult", results}});
    }
    if (Request.Method == "POST" && rest == u"people:batchDeleteContacts") {
        const QJsonArray names = body.value("resourceNames").toArray();
        FPeopleBatches.push_back({QStringLiteral("delete"), int(names.size())});
        if (names.size() > 500) return GPSError(400, "INVALID_ARGUMENT", "Too many resource names in the batch.");
        // Names that are not stored are passed over, and the answer is still 200.
        for (const QJsonValue n : names)
            for (auto it = FPeople.begin(); it != FPeople.end(); ++it)
                if (it->value("resourceName").toString() == n.toString()) {
                    FPeople.erase(it);
                    // The erase has invalidated the iterator, so the inner loop must end here.
                    break;
                }
        return GPSJson(200, QJsonObject());
    }
    if (rest.startsWith(u"people/")) {
        // "people/c3:updateContact" splits into the name "people/c3" and the verb "updateContact";
        // without a colon the verb is empty and only GET is answered.
        const int colon = rest.indexOf(u':');
        const QString name = colon < 0 ? rest : rest.left(colon);
        const QString verb = colon < 0 ? QString() : rest.mid(colon + 1);
        QJsonObject* p = person(name);
        if (!p) return GPSError(404, "NOT_FOUND", "Requested entity was not found.");
        if (Request.Method == "GET" && verb.isEmpty()) return GPSJson(200, *p);
        if (Request.Method == "PATCH" && verb == u"updateContact") {
            // A body without an etag fails as well, since a stored etag is never empty. Each
            // update makes a new etag, so repeating a request with the old one is refused and the
            // client must read the person again.
            if (body.value("etag").toString() != p->value("etag").toString())
                return GPSError(400, "FAILED_PRECONDITION", "Request person.etag is different than the current person.etag.");
            const QStringList fields = FormValue(params, "updatePersonFields").split(u',', Qt::SkipEmptyParts);
            const QJsonValue photos = p->value("photos");
            *p = StorePerson(*p, body, fields);
            if (!photos.isUndefined()) p->insert("photos", photos);
            return GPSJson(200, *p);
        }
        if (Request.Method == "DELETE" && verb == u"deleteContact") {
            // The photo is removed by name, and the pointer is turned into an index for the erase.
            // After that p must not be used.
            FPersonPhotos.erase(name);
            FPeople.erase(FPeople.begin() + (p - FPeople.data()));
            return GPSJson(200, QJsonObject());
        }
        if (Request.Method == "PATCH" && verb == u"updateContactPhoto") {
            const QByteArray data = QByteArray::fromBase64(body.value("photoBytes").toString().toLatin1());
            // Covers missing photo bytes as well as text that decodes to nothing.
            if (data.isEmpty()) return GPSError(400, "INVALID_ARGUMENT", "Invalid photo bytes.");
            // Only the PNG signature is recognised; any other data is served as JPEG.
            FPersonPhotos[name] = {data, data.startsWith("\x89PNG") ? QByteArray("image/png") : QByteArray("image/jpeg")};
            const QString base = FPhotoBase.isEmpty() ? FServer.URL(QString()) : FPhotoBase;
            *p = StorePerson(*p, *p, {});
            // The preceding StorePerson call has an empty mask, so it only renews the etag and
            // update time. It returns a whole new object, so the new URL is written after it.
            p->insert("photos", QJsonArray{QJsonObject{{"url", base + QStringLiteral("/people-photos/") + name.mid(7) +
                                                                   QStringLiteral("-%1").arg(FETag++)}}});
            return GPSJson(200, QJsonObject{{"person", *p}});
        }
        if (Request.Method == "DELETE" && verb == u"deleteContactPhoto") {
            // Only bytes held in FPersonPhotos count: a person whose "photos" came through
            // AddPerson alone gets this 404.
            if (!FPersonPhotos.erase(name)) return GPSError(404, "NOT_FOUND", "Photo not found.");
            *p = StorePerson(*p, *p, {});
            // The person keeps a "photos" entry, marked as the default, rather than losing the
            // member.
            p->insert("photos", QJsonArray{QJsonObject{{"url", FServer.URL(QString()) + QStringLiteral("/people-photos/default")},
                                                       {"default", true}}});
            return GPSJson(200, QJsonObject{{"person", *p}});
        }
    }
    // Reached for unknown paths and for known persons with an unsupported method or verb.
    return GPSError(404, "NOT_FOUND", "Not Found");
}

// Rest is the decoded path from "contactGroups" on. Like PeopleAPI, which calls it, it takes no
// lock itself.
HttpResponse GoogleDriveServer::PeopleGroups(const HttpRequest& Request, const QString& Rest) {
    const auto params = FormParameters(Request.Query());
    const QJsonObject body = QJsonDocument::fromJson(Request.Body).object().value("contactGroup").toObject();
    if (Request.Method == "GET" && Rest == u"contactGroups") {
        // Paged as the connections are, with "g" before the index.
        const int start = FormValue(params, "pageToken").isEmpty() ? 0 : FormValue(params, "pageToken").mid(1).toInt();
        QJsonArray page;
        const std::map<QString, int> counts = GroupMemberCounts();
        for (int i = start; i < int(FContactGroups.size()) && i < start + FPageSize; ++i)
            page.append(GroupResource(FContactGroups[size_t(i)], counts));
        QJsonObject answer{{"contactGroups", page}, {"totalItems", int(FContactGroups.size())}};
        if (start + FPageSize < int(FContactGroups.size()))
            answer.insert("nextPageToken", QStringLiteral("g%1").arg(start + FPageSize));
        return GPSJson(200, answer);
    }
    const QString name = body.value("name").toString();
    // Except is the group being renamed, so that saving it under its present name is no conflict;
    // creation passes an empty string, which spares no group. Only "name" is compared, with case:
    // "myContacts" clashes, while "My Contacts", which is only a formatted name, does not.
    auto clash = [&](const QString& Except) {
        for (const QJsonObject& g : FContactGroups)
            if (g.value("name").toString() == name && g.value("resourceName").toString() != Except) return true;
        return false;
    };
    if (Request.Method == "POST" && Rest == u"contactGroups") {
        if (name.isEmpty()) return GPSError(400, "INVALID_ARGUMENT", "Contact group name must not be empty.");
        if (clash(QString())) return GPSError(409, "ALREADY_EXISTS", "Contact group name already exists.");
        const QString id = QStringLiteral("contactGroups/%1a").arg(FNextPersonID++, 0, 16);
        FContactGroups.push_back(QJsonObject{{"resourceName", id},
                                             {"etag", QStringLiteral("g%1").arg(FETag++)},
                                             {"groupType", "USER_CONTACT_GROUP"},
                                             {"name", name},
                                             {"formattedName", name},
                                             {"metadata", QJsonObject{{"updateTime", PeopleStamp()}}}});
        return GPSJson(200, GroupResource(FContactGroups.back()));
    }
    for (auto it = FContactGroups.begin(); it != FContactGroups.end(); ++it) {
        if (it->value("resourceName").toString() != Rest) continue;
        const bool system = it->value("groupType").toString() == u"SYSTEM_CONTACT_GROUP";
        // The system check comes before the name checks, so renaming a system group gives
        // FAILED_PRECONDITION whatever name is sent. The request's etag is not compared.
        if (Request.Method == "PUT") {
            if (system) return GPSError(400, "FAILED_PRECONDITION", "Cannot modify a system contact group.");
            if (name.isEmpty()) return GPSError(400, "INVALID_ARGUMENT", "Contact group name must not be empty.");
            if (clash(Rest)) return GPSError(409, "ALREADY_EXISTS", "Contact group name already exists.");
            it->insert("name", name);
            it->insert("formattedName", name);
            it->insert("etag", QStringLiteral("g%1").arg(FETag++));
            it->insert("metadata", QJsonObject{{"updateTime", PeopleStamp()}});
            return GPSJson(200, GroupResource(*it));
        }
        if (Request.Method == "DELETE") {
            if (system) return GPSError(400, "FAILED_PRECONDITION", "Cannot delete a system contact group.");
            // The group's memberships go before the group itself, so no person is left pointing to
            // it. Memberships of other kinds yield an empty name and are kept, and the persons
            // themselves stay.
            for (QJsonObject& p : FPeople) {
                QJsonArray kept;
                for (const QJsonValue m : p.value("memberships").toArray())
                    if (GPSGroupName(m.toObject()) != Rest) kept.append(m);
                p.insert("memberships", kept);
            }
            // Invalidates the loop's iterator, so the method returns straight after it.
            FContactGroups.erase(it);
            return GPSJson(200, QJsonObject());
        }
        if (Request.Method == "GET") return GPSJson(200, GroupResource(*it));
    }
    return GPSError(404, "NOT_FOUND", "Requested entity was not found.");
}

} // namespace vexatest
