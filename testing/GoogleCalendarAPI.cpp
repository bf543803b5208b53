// The Calendar API v3 of the loopback Google service: colours, the
// calendar list paged with sync tokens, calendars, their default access
// rule, events paged (with instances, move and deletion) and the batch
// endpoint's multipart answers, with Google's JSON error bodies.

#include "testing/GoogleDriveServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace vexatest {

namespace {

HttpResponse GCSJson(int status, const QJsonObject& object) {
    return JsonResponse(status, object, "application/json; charset=UTF-8");
}

// The message stands both at the top and in the single "errors" entry, but the reason only in that
// entry, so a client that tells two 403 answers apart has to read errors[0].reason.
HttpResponse GCSError(int status, const QString& reason, const QString& message) {
    const QJsonObject detail{{"domain", "global"}, {"reason", reason}, {"message", message}};
    return GCSJson(status, QJsonObject{{"error", QJsonObject{{"errors", QJsonArray{detail}},
                                                             {"code", status},
                                                             {"message", message}}}});
}

HttpResponse GCSNoContent() {
    HttpResponse r;
    r.Status = 204;
    return r;
}

QStringList GCSSegments(const QByteArray& Path) {
    QStringList segments;
    for (const QByteArray& part : Path.split('/'))
        if (!part.isEmpty()) segments << QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    return segments;
}

// One page of Items from the page token (an index) on.
QJsonObject GCSPage(const std::vector<QJsonObject>& Items, const std::map<QByteArray, QByteArray>& Params,
                    int PageSize, const QString& Kind, const QString& SyncToken, const QString& TokenSuffix = QString()) {
    // A page token is the index of the page's first item, then what the
    // first request asked for (the service keeps the filter in its token).
    int start = 0;
    // Only the part before the first dot counts: "2.writer" starts at item 2. A token that is no
    // number starts at 0 again.
    if (const auto it = Params.find("pageToken"); it != Params.end()) start = it->second.split('.').first().toInt();
    QJsonArray page;
    for (int i = start; i < int(Items.size()) && i < start + PageSize; ++i)
        page.append(Items[size_t(i)]);
    QJsonObject answer{{"kind", Kind}, {"etag", "\"p1\""}, {"items", page}};
    // Either a next page or a sync token is given, never both. With 5 items and pages of 2 the
    // answers carry "2", "4" and then the sync token; with 4 items the second page already ends
    // the list, so no empty page follows.
    if (start + PageSize < int(Items.size()))
        answer.insert("nextPageToken", QString::number(start + PageSize) + TokenSuffix);
    else
        answer.insert("nextSyncToken", SyncToken);
    return answer;
}

} // namespace

// The id of a primary calendar is fixed and uses up no number. The others contain '#' and '@', so
// a client that puts the id into a path without percent-encoding it will not find the calendar.
QString GoogleDriveServer::AddCalendar(const QString& Summary, const QString& AccessRole, bool Primary,
                                       bool CanDelete) {
    std::lock_guard lock(FLock);
    Calendar c;
    c.ID = Primary ? QStringLiteral("owner@example.test")
                   : QStringLiteral("cal%1#group@group.calendar.test").arg(FNextCalendarID++);
    c.Resource = QJsonObject{{"summary", Summary}, {"timeZone", "Europe/Berlin"}};
    c.AccessRole = AccessRole;
    c.Primary = Primary;
    c.CanDelete = CanDelete;
    FCalendars.push_back(c);
    return c.ID;
}

// Keeps an id or status the test gave but always sets a new etag, because incremental listings
// compare etags as numbers and rely on them growing. Returns the event's id, or an empty string
// for an unknown calendar.
QString GoogleDriveServer::AddEvent(const QString& CalendarID, QJsonObject Event) {
    std::lock_guard lock(FLock);
    Calendar* c = CalendarByID(CalendarID);
    if (!c) return {};
    if (!Event.contains("id")) Event.insert("id", QStringLiteral("ev%1").arg(FNextEventID++));
    Event.insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
    if (!Event.contains("status")) Event.insert("status", "confirmed");
    c->Events.push_back(Event);
    return Event.value("id").toString();
}

std::vector<GoogleDriveServer::Calendar> GoogleDriveServer::Calendars() const {
    std::lock_guard lock(FLock);
    return FCalendars;
}

// Returns a copy made under the lock, which the test can read while the server goes on. An unknown
// id gives a default-made Calendar, so FindEvent, which searches this copy without locking again,
// then returns an empty object.
GoogleDriveServer::Calendar GoogleDriveServer::FindCalendar(const QString& ID) const {
    std::lock_guard lock(FLock);
    for (const Calendar& c : FCalendars)
        if (c.ID == ID) return c;
    return {};
}

QJsonObject GoogleDriveServer::FindEvent(const QString& CalendarID, const QString& EventID) const {
    const Calendar c = FindCalendar(CalendarID);
    for (const QJsonObject& e : c.Events)
        if (e.value("id").toString() == EventID) return e;
    return {};
}

// Merges Members into the stored event: members not named stay. The etag is set after the merge,
// so one in Members does not survive and the next incremental listing reports the event.
void GoogleDriveServer::ChangeEvent(const QString& CalendarID, const QString& EventID, const QJsonObject& Members) {
    std::lock_guard lock(FLock);
    Calendar* c = CalendarByID(CalendarID);
    if (!c) return;
    for (QJsonObject& e : c->Events) {
        if (e.value("id").toString() != EventID) continue;
        for (auto it = Members.begin(); it != Members.end(); ++it) e.insert(it.key(), it.value());
        e.insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
    }
}

// Replaces the answers queued under EventID, which CalendarBatch compares with the Content-ID of a
// part and uses up one per part. A positive number is sent as an error of that status, 0 leaves
// the part out of the answer, and a negative one carries the request out. With {403, 0} the first
// try is forbidden, the second unanswered and the third really deletes.
void GoogleDriveServer::SetBatchAnswers(const QString& EventID, const std::vector<int>& Statuses) {
    std::lock_guard lock(FLock);
    FBatchAnswers[EventID] = std::deque<int>(Statuses.begin(), Statuses.end());
}

// When off, event listings hand out a constant sync token and a request with it gets all events
// again. When on, the token holds an etag number and only later writes are listed.
void GoogleDriveServer::SetIncrementalCalendarSync(bool On) {
    std::lock_guard lock(FLock);
    FIncrementalCalendarSync = On;
}

// One entry per batch request that passed the header check, in order of arrival, counting the
// DELETE parts found in it, also those left unanswered.
std::vector<int> GoogleDriveServer::BatchSizes() const {
    std::lock_guard lock(FLock);
    return FBatchSizes;
}

// Takes no lock itself; AddEvent and ChangeEvent call it with FLock held. The pointer leads into
// FCalendars, so adding or erasing a calendar makes it invalid.
GoogleDriveServer::Calendar* GoogleDriveServer::CalendarByID(const QString& ID) {
    for (Calendar& c : FCalendars)
        if (c.ID == ID) return &c;
    return nullptr;
}

// The order decides who wins: the calendar's own data first, then what the user set for the list
// entry, and last the id, etag and role, which stored data thus cannot replace.
QJsonObject GoogleDriveServer::CalendarListEntry(const Calendar& C) const {
    QJsonObject o = C.Resource;
    for (auto it = C.Entry.begin(); it != C.Entry.end(); ++it)
        o.insert(it.key(), it.value());
    o.insert("kind", "calendar#calendarListEntry");
    o.insert("id", C.ID);
    o.insert("etag", "\"e1\"");
    o.insert("accessRole", C.AccessRole);
    if (C.Primary) o.insert("primary", true);
    return o;
}

// Works on the segments after the first two, so "calendars/ID/events/EVENT" has the calendar in
// rest[1] and the event in rest[3]. CalendarBatch calls it too, with a request that has just a
// method and a target.
HttpResponse GoogleDriveServer::CalendarAPI(const HttpRequest& Request) {
    const QStringList s = GCSSegments(Request.Path()); // "calendar", "v3", ...
    const auto params = FormParameters(Request.Query());
    const QByteArray& m = Request.Method;
    if (s.size() < 3) return GCSError(404, "notFound", "Not Found");
    const QStringList rest = s.mid(2);

    if (rest == QStringList{"colors"} && m == "GET")
        return GCSJson(200, QJsonObject{{"kind", "calendar#colors"},
                                        {"calendar", QJsonObject{{"1", QJsonObject{{"background", "#ac725e"}}},
                                                                 {"2", QJsonObject{{"background", "#ff0000"}}}}},
                                        {"event", QJsonObject{{"1", QJsonObject{{"background", "#a4bdfc"}}},
                                                              {"11", QJsonObject{{"background", "#dc2127"}}}}}});

    if (rest.size() >= 3 && rest[0] == u"users" && rest[1] == u"me" && rest[2] == u"calendarList") {
        if (rest.size() == 3 && m == "GET") {
            static const QStringList order{"freeBusyReader", "reader", "writer", "owner"};
            // The role filter must be the same on each page, or the index in the token would count
            // in another list. So it travels in the token: after "100.writer" the filter is
            // "writer" even if the request no longer names it.
            QString min = FormValue(params, "minAccessRole");
            if (const QString token = FormValue(params, "pageToken"); token.contains(u'.'))
                min = token.section(u'.', 1);
            std::vector<QJsonObject> items;
            // Roles compare by their place in the order: a minimum of "writer" (2) keeps writer
            // (2) and owner (3) and drops reader (1). A sync token in the request is not looked
            // at, so the calendar list always comes in full.
            for (const Calendar& c : FCalendars)
                if (min.isEmpty() || order.indexOf(c.AccessRole) >= order.indexOf(min))
                    items.push_back(CalendarListEntry(c));
            return GCSJson(200, GCSPage(items, params, FPageSize, "calendar#calendarList", "list-sync-1",
                                        min.isEmpty() ? QString() : u'.' + min));
        }
        if (rest.size() == 4) {
            Calendar* c = CalendarByID(rest[3]);
            if (!c) return GCSError(404, "notFound", "Not Found");
            // Taking a calendar off the list removes it from the store with its events, and
            // CanDelete is not asked, unlike for a DELETE on the calendar itself below. The erase
            // leaves c invalid, so the answer must not use it.
            if (m == "DELETE") {
                FCalendars.erase(FCalendars.begin() + (c - FCalendars.data()));
                return GCSNoContent();
            }
            if (m == "PUT") {
                const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
                const bool rgb = FormValue(params, "colorRgbFormat") == u"true";
                // Just the members in the body are taken over; the others keep their values. They
                // go into Entry, not Resource, so a colour or another name set here does not
                // change the calendar itself.
                for (const char* key : {"colorId", "summaryOverride", "defaultReminders"})
                    if (body.contains(key)) c->Entry.insert(key, body.value(key));
                // Without colorRgbFormat=true in the query a background colour is dropped
                // silently, while the answer is still 200.
                if (rgb && body.contains("backgroundColor")) c->Entry.insert("backgroundColor", body.value("backgroundColor"));
                return GCSJson(200, CalendarListEntry(*c));
            }
        }
        return GCSError(404, "notFound", "Not Found");
    }

    if (rest.isEmpty() || rest[0] != u"calendars") return GCSError(404, "notFound", "Not Found");
    if (rest.size() == 1 && m == "POST") {
        Calendar c;
        c.ID = QStringLiteral("new%1@group.calendar.test").arg(FNextCalendarID++);
        c.Resource = QJsonDocument::fromJson(Request.Body).object();
        // These two belong to the user's list entry, not to the calendar, so they are not stored
        // with it; a client has to set them through calendarList.
        c.Resource.remove("defaultReminders");
        c.Resource.remove("selected");
        FCalendars.push_back(c);
        QJsonObject answer = c.Resource;
        answer.insert("id", c.ID);
        answer.insert("kind", "calendar#calendar");
        return GCSJson(200, answer);
    }
    if (rest.size() < 2) return GCSError(404, "notFound", "Not Found");
    Calendar* c = CalendarByID(rest[1]);
    if (!c) return GCSError(404, "notFound", "Not Found");
    if (rest.size() == 2) {
        if (m == "DELETE") {
            if (!c->CanDelete) return GCSError(403, "forbidden", "Forbidden");
            FCalendars.erase(FCalendars.begin() + (c - FCalendars.data()));
            return GCSNoContent();
        }
        if (m == "PUT") {
            QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
            // Here the body replaces: of these four, a member it leaves out is removed. A client
            // that sends only "summary" loses the description, location and time zone.
            for (const char* key : {"summary", "description", "location", "timeZone"}) {
                if (body.contains(key)) c->Resource.insert(key, body.value(key));
                else c->Resource.remove(key);
            }
            QJsonObject answer = c->Resource;
            answer.insert("id", c->ID);
            return GCSJson(200, answer);
        }
    }
    // An empty DefaultRole means there is no default rule. GET and PUT then answer 404, and only a
    // POST to the list creates it, so a client that wants to share must be ready to go from PUT to
    // POST. The scope in a POST is not read: whatever it names, the default role is set.
    if (rest.size() >= 3 && rest[2] == u"acl") {
        const bool isDefault = rest.size() == 4 && rest[3] == u"default";
        if (isDefault && m == "GET") {
            if (c->DefaultRole.isEmpty()) return GCSError(404, "notFound", "Not Found");
            return GCSJson(200, QJsonObject{{"id", "default"}, {"role", c->DefaultRole},
                                            {"scope", QJsonObject{{"type", "default"}}}});
        }
        if ((isDefault && m == "PUT") || (rest.size() == 3 && m == "POST")) {
            if (isDefault && c->DefaultRole.isEmpty()) return GCSError(404, "notFound", "Not Found");
            c->DefaultRole = QJsonDocument::fromJson(Request.Body).object().value("role").toString();
            return GCSJson(200, QJsonObject{{"id", "default"}, {"role", c->DefaultRole}});
        }
        return GCSError(404, "notFound", "Not Found");
    }
    // Hands on what follows "events": nothing for the list, the event id, or the id with
    // "instances" or "move".
    if (rest.size() >= 3 && rest[2] == u"events") return CalendarEvents(Request, *c, rest.mid(3));
    return GCSError(404, "notFound", "Not Found");
}

HttpResponse GoogleDriveServer::CalendarEvents(const HttpRequest& Request, Calendar& Owner, const QStringList& Rest) {
    const auto params = FormParameters(Request.Query());
    const QByteArray& m = Request.Method;
    // The pointer leads into Owner.Events and is invalid after an event is added or erased there.
    const auto find = [&](const QString& id) -> QJsonObject* {
        for (QJsonObject& e : Owner.Events)
            if (e.value("id").toString() == id) return &e;
        return nullptr;
    };
    const bool conferenceVersion = FormValue(params, "conferenceDataVersion") == u"1";
    // What the service does with the conference members of a written event.
    const auto conference = [&](QJsonObject& written, const QJsonObject* before) {
        // Without conferenceDataVersion=1 what the client sent about a conference is ignored: a
        // new event gets none, and an overwritten one keeps what it had.
        if (!conferenceVersion) {
            written.remove("conferenceData");
            if (before && before->contains("conferenceData")) written.insert("conferenceData", before->value("conferenceData"));
            return;
        }
        const QJsonObject data = written.value("conferenceData").toObject();
        // A create request is granted at once, with status "success" and a video entry point.
        // Other conference data stays as sent, and a PUT without any removes the conference.
        if (data.contains("createRequest")) {
            QJsonObject request = data.value("createRequest").toObject();
            request.insert("status", QJsonObject{{"statusCode", "success"}});
            written.insert("conferenceData",
                           QJsonObject{{"createRequest", request},
                                       {"entryPoints", QJsonArray{QJsonObject{{"entryPointType", "video"},
                                                                              {"uri", "https://meet.test/abc-defg-hij"}}}}});
        }
    };
    if (Rest.isEmpty()) {
        if (m == "GET") {
            std::vector<QJsonObject> items;
            // A sync token brings in cancelled events even without showDeleted, since a client
            // could not learn of deletions otherwise.
            const bool deleted = FormValue(params, "showDeleted").compare(u"true", Qt::CaseInsensitive) == 0 ||
                                 params.count("syncToken");
            // Incremental: the token is the first etag not yet seen, and
            // every write (a cancellation too) takes a new etag.
            int since = 0;
            // Say FETag is 7 when a listing ends: the token is "events-sync-7". The next write
            // takes etag 7 and moves FETag to 8, so a request with that token lists this event (7
            // >= 7) and none with etag 6 or less. The prefix has 12 characters, hence mid(12).
            if (FIncrementalCalendarSync && params.count("syncToken")) {
                const QString token = FormValue(params, "syncToken");
                if (token.startsWith(u"events-sync-")) since = token.mid(12).toInt();
            }
            const auto etag = [](const QJsonObject& e) { return e.value("etag").toString().remove(u'"').toInt(); };
            for (const QJsonObject& e : Owner.Events)
                if ((deleted || e.value("status").toString() != u"cancelled") && etag(e) >= since) items.push_back(e);
            const QString token = FIncrementalCalendarSync ? QStringLiteral("events-sync-%1").arg(FETag)
                                                           : QStringLiteral("events-sync-1");
            // These page tokens carry no filter, so requests for further pages have to repeat
            // showDeleted and syncToken for the index to mean the same list.
            return GCSJson(200, GCSPage(items, params, FPageSize, "calendar#events", token));
        }
        if (m == "POST") {
            QJsonObject e = QJsonDocument::fromJson(Request.Body).object();
            // A body that is not a JSON object parses to an empty one and ends here as well,
            // before an id or etag is used up.
            if (e.isEmpty()) return GCSError(400, "parseError", "Parse Error");
            e.insert("id", QStringLiteral("ev%1").arg(FNextEventID++));
            e.insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
            e.insert("created", "2026-01-02T03:04:05.000Z");
            e.insert("updated", "2026-01-02T03:04:05.000Z");
            conference(e, nullptr);
            // The series itself is stored before its instances, which are copies with ids and
            // etags of their own; the answer shows only the series.
            Owner.Events.push_back(e);
            // A daily series with a count has its instances listed at once.
            for (const QJsonValue& line : e.value("recurrence").toArray()) {
                const QString rule = line.toString();
                if (!rule.startsWith(u"RRULE:FREQ=DAILY;COUNT=")) continue;
                // The prefix is 23 characters long, so "RRULE:FREQ=DAILY;COUNT=3;WKST=MO" leaves
                // "3;WKST=MO" and gives 3. The count is held between 0 and 100, which bounds the
                // store for a huge count and makes a negative one harmless.
                const int count = qBound(0, rule.mid(23).section(u';', 0, 0).toInt(), 100);
                const QDateTime start = QDateTime::fromString(e.value("start").toObject().value("dateTime").toString(), Qt::ISODate);
                const QDateTime end = QDateTime::fromString(e.value("end").toObject().value("dateTime").toString(), Qt::ISODate);
                // All-day events have "date" instead of "dateTime", so their times are invalid
                // here and the series gets no instances.
                if (!start.isValid() || !end.isValid()) continue;
                const auto text = [](const QDateTime& T) { return T.toString(Qt::ISODate); };
                for (int day = 0; day < count; ++day) {
                    QJsonObject instance = e;
                    instance.remove("recurrence");
                    // The id is that of the series with the start in UTC: "ev5" starting
                    // 2026-01-02T09:00:00+01:00 has the first instance "ev5_20260102T080000Z".
                    instance.insert("id", e.value("id").toString() + u'_' + start.addDays(day).toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"));
                    instance.insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
                    instance.insert("recurringEventId", e.value("id"));
                    instance.insert("originalStartTime", QJsonObject{{"dateTime", text(start.addDays(day))}});
                    instance.insert("start", QJsonObject{{"dateTime", text(start.addDays(day))}});
                    instance.insert("end", QJsonObject{{"dateTime", text(end.addDays(day))}});
                    Owner.Events.push_back(instance);
                }
            }
            return GCSJson(200, e);
        }
        return GCSError(404, "notFound", "Not Found");
    }
    QJsonObject* event = find(Rest[0]);
    if (Rest.size() == 2 && Rest[1] == u"instances" && m == "GET") {
        if (!event) return GCSError(404, "notFound", "Not Found");
        std::vector<QJsonObject> items;
        // Looks at recurringEventId alone, so cancelled instances are listed too. An event without
        // instances gives an empty list, not an error.
        for (const QJsonObject& e : Owner.Events)
            if (e.value("recurringEventId").toString() == Rest[0]) items.push_back(e);
        return GCSJson(200, GCSPage(items, params, FPageSize, "calendar#events", "instances-sync-1"));
    }
    if (Rest.size() == 2 && Rest[1] == u"move" && m == "POST") {
        Calendar* target = CalendarByID(FormValue(params, "destination"));
        if (!event || !target) return GCSError(404, "notFound", "Not Found");
        // Copied first, because the erase destroys the event and leaves the pointer invalid. The
        // event keeps its id in the target calendar.
        const QJsonObject moved = *event;
        Owner.Events.erase(Owner.Events.begin() + (event - Owner.Events.data()));
        target->Events.push_back(moved);
        return GCSJson(200, moved);
    }
    if (Rest.size() != 1) return GCSError(404, "notFound", "Not Found");
    if (!event) return GCSError(404, "notFound", "Not Found");
    if (m == "GET") return GCSJson(200, *event);
    if (m == "DELETE") {
        // A deleted event stays in the store as "cancelled", which is how later listings can
        // report it. A second DELETE therefore answers 410, whereas an id that never existed gets
        // 404.
        if (event->value("status").toString() == u"cancelled") return GCSError(410, "deleted", "Resource has been deleted");
        event->insert("status", "cancelled");
        if (FIncrementalCalendarSync) event->insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
        return GCSNoContent();
    }
    if (m == "PUT") {
        // The body replaces the whole event: members it leaves out are gone. The id comes from the
        // path whatever the body says, and the conference step needs the old event, so it runs
        // before the assignment.
        QJsonObject e = QJsonDocument::fromJson(Request.Body).object();
        e.insert("id", Rest[0]);
        e.insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
        e.insert("updated", "2026-01-03T03:04:05.000Z");
        conference(e, event);
        *event = e;
        return GCSJson(200, e);
    }
    return GCSError(404, "notFound", "Not Found");
}

HttpResponse GoogleDriveServer::CalendarBatch(const HttpRequest& Request) {
    const QByteArray type = Request.Header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/mixed") || at < 0) return GCSError(400, "badRequest", "Bad Request");
    // The boundary is everything after "boundary=" (9 characters) to the end of the header, taken
    // literally.
    const QByteArray boundary = "--" + type.mid(at + 9);
    const QByteArray out = "--batch_answer7";
    QByteArray answer;
    int parts = 0;
    const QList<QByteArray> chunks = [&] {
        QList<QByteArray> result;
        QByteArray body = Request.Body;
        qsizetype pos = 0;
        // A part is what lies between two boundaries. The closing one ends the last part; text
        // after the last boundary found is left out.
        while ((pos = body.indexOf(boundary, pos)) >= 0) {
            const qsizetype next = body.indexOf(boundary, pos + boundary.size());
            if (next < 0) break;
            result << body.mid(pos + boundary.size(), next - pos - boundary.size());
            pos = next;
        }
        return result;
    }();
    for (const QByteArray& chunk : chunks) {
        QByteArray contentID, method, path;
        for (QByteArray line : chunk.split('\n')) {
            line = line.trimmed();
            // "Content-ID: <ev5>" has 17 characters: 13 before the id and one after, so mid(13, 3)
            // gives "ev5". The request line loses its method and the "HTTP/1.1" after the blank.
            if (line.startsWith("Content-ID: <")) contentID = line.mid(13, line.size() - 14);
            else if (line.startsWith("DELETE ")) {
                method = "DELETE";
                path = line.mid(7);
                if (const qsizetype blank = path.indexOf(' '); blank >= 0) path.truncate(blank);
            }
        }
        // Only DELETE requests are understood; other parts are neither counted nor answered.
        if (method.isEmpty()) continue;
        ++parts;
        const QString id = QString::fromUtf8(contentID);
        int status = -1;
        if (auto it = FBatchAnswers.find(id); it != FBatchAnswers.end() && !it->second.empty()) {
            status = it->second.front();
            it->second.pop_front();
        }
        if (status == 0) continue; // the part goes unanswered
        HttpResponse inner;
        if (status > 0) {
            inner = GCSError(status, status == 409 ? "conflict" : status == 403 ? "forbidden" : "backendError",
                             status == 409 ? "The requested identifier already exists." : "Request failed");
        } else {
            // Carried out by the same code as a single request, so a batch delete changes the
            // store and can meet the same 403, 404 or 410.
            HttpRequest sub;
            sub.Method = method;
            sub.Target = path;
            inner = CalendarAPI(sub);
        }
        // The Content-ID comes back with "response-" before it, which is how a client matches
        // answers to its requests; positions do not serve, since unanswered parts are missing.
        answer += out + "\r\nContent-Type: application/http\r\nContent-ID: <response-" + contentID +
                  ">\r\n\r\nHTTP/1.1 " + QByteArray::number(inner.Status) + ' ' +
                  (inner.Status == 204 ? QByteArray("No Content") : inner.Status == 409 ? QByteArray("Conflict")
                   : inner.Status == 404 ? QByteArray("Not Found") : inner.Status == 403 ? QByteArray("Forbidden")
                   : inner.Status == 410 ? QByteArray("Gone") : QByteArray("Error")) +
                  "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + inner.Body + "\r\n";
    }
    answer += out + "--\r\n";
    FBatchSizes.push_back(parts);
    HttpResponse r = HttpResponse::Text(answer, "multipart/mixed; boundary=" + out.mid(2));
    return r;
}

} // namespace vexatest
