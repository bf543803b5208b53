// The Tasks API v1 of the loopback Google service, as its reference
// documents it: task lists (list paged, insert, get, update, delete) and
// the tasks of a list (list paged with showHidden, showDeleted,
// showCompleted and updatedMin; insert under a parent; get, update, move
// and delete, which marks the task and its subtasks deleted), with
// Google's JSON error bodies. The due date keeps its day only.

#include "testing/GoogleDriveServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

namespace vexatest {

namespace {

// Successful answers with a body and the error answers both go through here, so they carry the
// same content type and charset.
HttpResponse GTSJson(int status, const QJsonObject& object) {
    return JsonResponse(status, object, "application/json; charset=UTF-8");
}

// The HTTP status is repeated in the body as "code", and the reason appears only inside the errors
// array. An unknown task thus gives HTTP 404 with code 404 and reason "notFound".
HttpResponse GTSError(int status, const QString& reason, const QString& message) {
    const QJsonObject detail{{"domain", "global"}, {"reason", reason}, {"message", message}};
    return GTSJson(status, QJsonObject{{"error", QJsonObject{{"errors", QJsonArray{detail}},
                                                             {"code", status},
                                                             {"message", message}}}});
}

HttpResponse GTSNoContent() {
    HttpResponse r;
    r.Status = 204;
    return r;
}

// Splitting comes before percent-decoding, so an encoded slash stays inside its ID: "lists/a%2Fb"
// gives "lists" and "a/b". Empty parts are dropped, so leading, doubled and trailing slashes do
// not shift the indexes that TasksAPI relies on.
QStringList GTSSegments(const QByteArray& Path) {
    QStringList segments;
    for (const QByteArray& part : Path.split('/'))
        if (!part.isEmpty()) segments << QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    return segments;
}

// An empty value takes the default. Other text counts as true only when it reads "true" in some
// letter case, so "1" is false even where Default is true.
bool GTSFlag(const std::map<QByteArray, QByteArray>& Params, const char* Name, bool Default) {
    const QString v = FormValue(Params, Name);
    if (v.isEmpty()) return Default;
    return v.compare(u"true", Qt::CaseInsensitive) == 0;
}

// Accepts a JSON boolean or the text "true". A missing member, a null or a number has no string
// form here and reads as false.
bool GTSTrue(const QJsonValue& v) {
    return v.isBool() ? v.toBool() : v.toString().compare(u"true", Qt::CaseInsensitive) == 0;
}

// A stamp without zone parses as local time. Setting the zone keeps its clock reading and calls it
// UTC, so "2024-05-01T10:00:00" means 10:00 UTC whatever zone the machine runs in. Unparsable text
// comes back as an invalid time, which callers test for.
QDateTime GTSTime(const QString& Stamp) {
    QDateTime t = QDateTime::fromString(Stamp, Qt::ISODateWithMs);
    if (t.isValid() && t.timeSpec() == Qt::LocalTime) t.setTimeZone(QTimeZone::utc());
    return t;
}

// The service keeps the day of a due date only.
QString GTSDueDay(const QString& Due) {
    // The day is taken after conversion to UTC: "2024-05-01T23:30:00-02:00" is 01:30 UTC on the
    // next day and becomes "2024-05-02T00:00:00.000Z". An unparsable date gives an empty string.
    const QDateTime t = GTSTime(Due);
    if (!t.isValid()) return {};
    return t.toUTC().date().toString(Qt::ISODate) + QStringLiteral("T00:00:00.000Z");
}

// One page of Items from the page token (an index) on.
QJsonObject GTSPage(const std::vector<QJsonObject>& Items, const std::map<QByteArray, QByteArray>& Params,
                    int PageSize, const QString& Kind) {
    // maxResults can lower the server's page size but not raise it; zero or a missing value leaves
    // it alone. With 5 items and a size of 2 the pages start at 0, 2 and 4, and the last carries
    // no nextPageToken because 4 + 2 is past the end.
    int size = PageSize;
    if (const int asked = FormValue(Params, "maxResults").toInt(); asked > 0) size = std::min(size, asked);
    const int start = FormValue(Params, "pageToken").toInt();
    QJsonArray page;
    for (int i = start; i < int(Items.size()) && i < start + size; ++i)
        page.append(Items[size_t(i)]);
    QJsonObject answer{{"kind", Kind}, {"etag", "\"t1\""}, {"items", page}};
    if (start + size < int(Items.size())) answer.insert("nextPageToken", QString::number(start + size));
    return answer;
}

// The writable members of a task resource, taken from Body.
void GTSWriteTask(QJsonObject& Task, const QJsonObject& Body, const QString& Stamp) {
    // This is a full replacement: a member that Body lacks is removed from Task. A caller that
    // wants a partial update must first fill Body with the current values, as the PATCH branch of
    // TasksOfList does.
    for (const char* key : {"title", "notes", "status", "due"}) {
        if (Body.contains(key)) Task.insert(key, Body.value(key));
        else Task.remove(key);
    }
    if (Task.contains("due")) {
        const QString day = GTSDueDay(Task.value("due").toString());
        if (day.isEmpty()) Task.remove("due");
        else Task.insert("due", day);
    }
    // A status other than "completed" turns into "needsAction" and drops the completion time. A
    // task that stays completed keeps its first completion time through later edits, since the
    // stamp is set only when none is there.
    if (Task.value("status").toString() != u"completed") {
        Task.insert("status", "needsAction");
        Task.remove("completed");
    } else if (!Task.contains("completed")) {
        Task.insert("completed", Stamp);
    }
    // Both flags are stored only while true. Since they come from Body, a PUT that leaves out
    // "deleted" brings a deleted task back.
    Task.insert("hidden", GTSTrue(Body.value("hidden")));
    Task.insert("deleted", GTSTrue(Body.value("deleted")));
    if (!Task.value("hidden").toBool()) Task.remove("hidden");
    if (!Task.value("deleted").toBool()) Task.remove("deleted");
    Task.insert("updated", Stamp);
}

} // namespace

// Reads FTasksClock without taking FLock, because AddTaskList, AddTask and SetTask call it with
// the lock already held.
QString GoogleDriveServer::TasksStamp() const {
    if (!FTasksClock.isEmpty()) return FTasksClock;
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// A non-empty stamp freezes the time given to new and changed items, which makes "updated"
// predictable; an empty one returns to the system clock. The text is stored unparsed, so it should
// have a form that GTSTime can read.
void GoogleDriveServer::SetTasksClock(const QString& Stamp) {
    std::lock_guard lock(FLock);
    FTasksClock = Stamp;
}

// An empty ID gets a numbered one such as "TL1x". A given ID is taken as it is, and lookups return
// the first match, so IDs should be distinct. CanDelete false makes a DELETE request answer 403.
QString GoogleDriveServer::AddTaskList(const QString& Title, const QString& ID, bool CanDelete) {
    std::lock_guard lock(FLock);
    TaskList l;
    l.ID = ID.isEmpty() ? QStringLiteral("TL%1x").arg(FNextTaskListID++) : ID;
    l.Title = Title;
    l.Updated = TasksStamp();
    l.CanDelete = CanDelete;
    FTaskLists.push_back(l);
    return l.ID;
}

// Stores the task nearly as given, without the normalising of GTSWriteTask, so a test can set up
// states directly. Missing id, updated, status and position are filled in, while kind, etag and
// selfLink are overwritten. An unknown list gives an empty string and stores nothing.
QString GoogleDriveServer::AddTask(const QString& ListID, QJsonObject Task) {
    std::lock_guard lock(FLock);
    TaskList* l = TaskListByID(ListID);
    if (!l) return {};
    if (!Task.contains("id")) Task.insert("id", QStringLiteral("TK%1x").arg(FNextTaskID++));
    const QString id = Task.value("id").toString();
    Task.insert("kind", "tasks#task");
    Task.insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
    if (!Task.contains("updated")) Task.insert("updated", TasksStamp());
    if (!Task.contains("status")) Task.insert("status", "needsAction");
    // Twenty digits with leading zeros make text order equal to number order: 9 sorts before 10
    // only because both are padded.
    if (!Task.contains("position")) Task.insert("position", QStringLiteral("%1").arg(FNextPosition++, 20, 10, QLatin1Char('0')));
    Task.insert("selfLink", FServer.URL(QString()) + QStringLiteral("/tasks/v1/lists/") +
                                QString::fromLatin1(QUrl::toPercentEncoding(ListID)) + QStringLiteral("/tasks/") +
                                QString::fromLatin1(QUrl::toPercentEncoding(id)));
    l->Tasks.push_back(Task);
    return id;
}

// Replaces the stored object whole instead of merging, so members missing from Task, such as
// position or selfLink, are gone afterwards. Only etag, and updated if absent, are supplied. An
// unknown list or task ID changes nothing.
void GoogleDriveServer::SetTask(const QString& ListID, QJsonObject Task) {
    std::lock_guard lock(FLock);
    TaskList* l = TaskListByID(ListID);
    if (!l) return;
    for (QJsonObject& t : l->Tasks)
        if (t.value("id") == Task.value("id")) {
            Task.insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
            if (!Task.contains("updated")) Task.insert("updated", TasksStamp());
            t = Task;
        }
}

// Returns a copy made under the lock, so the caller can read it while requests go on changing the
// lists.
std::vector<GoogleDriveServer::TaskList> GoogleDriveServer::TaskLists() const {
    std::lock_guard lock(FLock);
    return FTaskLists;
}

GoogleDriveServer::TaskList GoogleDriveServer::FindTaskList(const QString& ID) const {
    std::lock_guard lock(FLock);
    for (const TaskList& l : FTaskLists)
        if (l.ID == ID) return l;
    return {};
}

// Takes no lock itself: FindTaskList locks and hands back a copy, and the search runs on that
// copy. An unknown list or task gives an empty object.
QJsonObject GoogleDriveServer::FindTask(const QString& ListID, const QString& TaskID) const {
    const TaskList l = FindTaskList(ListID);
    for (const QJsonObject& t : l.Tasks)
        if (t.value("id").toString() == TaskID) return t;
    return {};
}

// Does not lock; AddTask and SetTask hold FLock around it. The pointer leads into FTaskLists and
// must not be used after a list is added or erased.
GoogleDriveServer::TaskList* GoogleDriveServer::TaskListByID(const QString& ID) {
    for (TaskList& l : FTaskLists)
        if (l.ID == ID) return &l;
    return nullptr;
}

QJsonObject GoogleDriveServer::TaskListResource(const TaskList& L) const {
    return QJsonObject{{"kind", "tasks#taskList"},
                       {"id", L.ID},
                       {"etag", "\"l1\""},
                       {"title", L.Title},
                       {"updated", L.Updated},
                       {"selfLink", FServer.URL(QString()) + QStringLiteral("/tasks/v1/users/@me/lists/") +
                                        QString::fromLatin1(QUrl::toPercentEncoding(L.ID))}};
}

// The first two segments are skipped without a look at their text. What follows selects either the
// lists of the user or the tasks of one list; unknown paths and methods both answer 404.
HttpResponse GoogleDriveServer::TasksAPI(const HttpRequest& Request) {
    const QStringList s = GTSSegments(Request.Path()); // "tasks", "v1", ...
    const auto params = FormParameters(Request.Query());
    const QByteArray& m = Request.Method;
    if (s.size() < 3) return GTSError(404, "notFound", "Not Found");
    const QStringList rest = s.mid(2);

    if (rest.size() >= 3 && rest[0] == u"users" && rest[1] == u"@me" && rest[2] == u"lists") {
        if (rest.size() == 3 && m == "GET") {
            std::vector<QJsonObject> items;
            for (const TaskList& l : FTaskLists)
                items.push_back(TaskListResource(l));
            return GTSJson(200, GTSPage(items, params, FPageSize, "tasks#taskLists"));
        }
        if (rest.size() == 3 && m == "POST") {
            const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
            // A body that is not a JSON object parses to an empty one, so it is refused here
            // together with a missing or empty title.
            if (body.value("title").toString().isEmpty()) return GTSError(400, "invalid", "Invalid Value");
            TaskList l;
            l.ID = QStringLiteral("TL%1x").arg(FNextTaskListID++);
            l.Title = body.value("title").toString();
            l.Updated = TasksStamp();
            FTaskLists.push_back(l);
            return GTSJson(200, TaskListResource(l));
        }
        if (rest.size() != 4) return GTSError(404, "notFound", "Not Found");
        TaskList* l = TaskListByID(rest[3]);
        if (!l) return GTSError(404, "notFound", "Not Found");
        if (m == "GET") return GTSJson(200, TaskListResource(*l));
        // PUT and PATCH act alike: the title changes only if sent, but the update time moves in
        // either case.
        if (m == "PUT" || m == "PATCH") {
            const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
            if (body.contains("title")) l->Title = body.value("title").toString();
            l->Updated = TasksStamp();
            return GTSJson(200, TaskListResource(*l));
        }
        if (m == "DELETE") {
            if (!l->CanDelete) return GTSError(403, "forbidden", "Forbidden");
            // The index comes from the distance between l and the start of the vector. Erasing
            // ends the life of l, so nothing may read it below this line. The tasks go too, since
            // the list holds them.
            FTaskLists.erase(FTaskLists.begin() + (l - FTaskLists.data()));
            return GTSNoContent();
        }
        return GTSError(404, "notFound", "Not Found");
    }

    if (rest.size() >= 3 && rest[0] == u"lists" && rest[2] == u"tasks") {
        TaskList* l = TaskListByID(rest[1]);
        if (!l) return GTSError(404, "notFound", "Not Found");
        // Passes on what follows "tasks": for lists/TL1x/tasks/TK2x/move that is "TK2x" and
        // "move".
        return TasksOfList(Request, *l, rest.mid(3));
    }
    return GTSError(404, "notFound", "Not Found");
}

HttpResponse GoogleDriveServer::TasksOfList(const HttpRequest& Request, TaskList& L, const QStringList& Rest) {
    const auto params = FormParameters(Request.Query());
    const QByteArray& m = Request.Method;
    // Finds deleted tasks as well, so a GET by ID still shows them. The pointer holds until
    // L.Tasks grows.
    const auto find = [&](const QString& id) -> QJsonObject* {
        for (QJsonObject& t : L.Tasks)
            if (t.value("id").toString() == id) return &t;
        return nullptr;
    };
    // A parent must be a live task of the list and not the task itself or
    // one of its subtasks.
    const auto parentRefused = [&](const QString& parent, const QString& self) -> bool {
        if (parent.isEmpty()) return false;
        // Walks from the proposed parent up to the top level, so a missing or deleted ancestor
        // refuses it too. If A lies under B, moving B under A starts at A, reaches B, which is
        // self, and is refused. The seen set ends the walk if stored parents form a loop.
        QSet<QString> seen;
        for (QString at = parent; !at.isEmpty();) {
            if (at == self || seen.contains(at)) return true;
            seen.insert(at);
            const QJsonObject* p = find(at);
            if (!p || GTSTrue(p->value("deleted"))) return true;
            at = p->value("parent").toString();
        }
        return false;
    };
    const QString stamp = TasksStamp();
    // Drawn for each request that gets here, reads included, so positions may have gaps but keep
    // rising.
    const QString nextPosition = QStringLiteral("%1").arg(FNextPosition++, 20, 10, QLatin1Char('0'));

    if (Rest.isEmpty()) {
        if (m == "GET") {
            const bool hidden = GTSFlag(params, "showHidden", false);
            const bool deleted = GTSFlag(params, "showDeleted", false);
            const bool completed = GTSFlag(params, "showCompleted", true);
            const QString min = FormValue(params, "updatedMin");
            const QDateTime updatedMin = min.isEmpty() ? QDateTime() : GTSTime(min);
            if (!min.isEmpty() && !updatedMin.isValid()) return GTSError(400, "invalid", "Invalid Value");
            std::vector<QJsonObject> items;
            // Filters run before paging, so a page token counts filtered items and fits only a
            // request with the same filters. Items keep their storage order, which a move does not
            // change.
            for (const QJsonObject& t : L.Tasks) {
                if (!hidden && GTSTrue(t.value("hidden"))) continue;
                if (!deleted && GTSTrue(t.value("deleted"))) continue;
                if (!completed && t.value("status").toString() == u"completed") continue;
                // A task updated exactly at updatedMin stays in the answer.
                if (updatedMin.isValid() && GTSTime(t.value("updated").toString()) < updatedMin) continue;
                items.push_back(t);
            }
            return GTSJson(200, GTSPage(items, params, FPageSize, "tasks#tasks"));
        }
        if (m == "POST") {
            const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
            if (body.isEmpty()) return GTSError(400, "parseError", "Parse Error");
            const QString parent = FormValue(params, "parent");
            QJsonObject t;
            const QString id = QStringLiteral("TK%1x").arg(FNextTaskID++);
            if (parentRefused(parent, id)) return GTSError(400, "invalid", "Invalid Value");
            // Written before the server's own members, and it copies only the writable ones, so a
            // client cannot choose id, etag or position through the body.
            GTSWriteTask(t, body, stamp);
            t.insert("kind", "tasks#task");
            t.insert("id", id);
            t.insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
            t.insert("position", nextPosition);
            if (!parent.isEmpty()) t.insert("parent", parent);
            t.insert("selfLink", FServer.URL(QString()) + QStringLiteral("/tasks/v1/lists/") +
                                     QString::fromLatin1(QUrl::toPercentEncoding(L.ID)) + QStringLiteral("/tasks/") +
                                     QString::fromLatin1(QUrl::toPercentEncoding(id)));
            L.Tasks.push_back(t);
            return GTSJson(200, t);
        }
        return GTSError(404, "notFound", "Not Found");
    }
    // The pointer stays valid to the end of the method, since no branch below adds to or erases
    // from L.Tasks.
    QJsonObject* task = find(Rest[0]);
    if (!task) return GTSError(404, "notFound", "Not Found");
    if (Rest.size() == 2 && Rest[1] == u"move" && m == "POST") {
        const QString parent = FormValue(params, "parent");
        // Checked before the first change, so a refused move leaves the task as it was. Subtasks
        // need no update, because they refer to their parent by ID.
        if (parentRefused(parent, Rest[0])) return GTSError(400, "invalid", "Invalid Value");
        if (parent.isEmpty()) task->remove("parent");
        else task->insert("parent", parent);
        task->insert("position", nextPosition);
        task->insert("updated", stamp);
        task->insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
        return GTSJson(200, *task);
    }
    if (Rest.size() != 1) return GTSError(404, "notFound", "Not Found");
    if (m == "GET") return GTSJson(200, *task);
    if (m == "PUT" || m == "PATCH") {
        QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
        if (body.isEmpty()) return GTSError(400, "parseError", "Parse Error");
        // Current values fill the gaps and sent members win, so the same write then serves PUT and
        // PATCH. The check for an empty body has to come first, as the filled body would no longer
        // be empty.
        if (m == "PATCH")
            for (auto it = task->begin(); it != task->end(); ++it)
                if (!body.contains(it.key())) body.insert(it.key(), it.value());
        // Members outside the writable set, such as id, parent and position, stay as stored; a
        // parent sent in the body has no effect.
        GTSWriteTask(*task, body, stamp);
        task->insert("etag", QStringLiteral("\"%1\"").arg(FETag++));
        return GTSJson(200, *task);
    }
    if (m == "DELETE") {
        // The task goes with its subtasks.
        QSet<QString> gone{Rest[0]};
        // Passes repeat until one adds nothing, because a subtask may be stored before its parent.
        // With C under B under A, stored in the order C, B, A, deleting A finds B in the first
        // pass and C in the second; the third ends the loop.
        for (bool grew = true; grew;) {
            grew = false;
            for (const QJsonObject& t : L.Tasks) {
                const QString id = t.value("id").toString();
                if (!gone.contains(id) && gone.contains(t.value("parent").toString())) {
                    gone.insert(id);
                    grew = true;
                }
            }
        }
        // The tasks stay in the vector, so a list request with showDeleted and updatedMin can
        // report the deletion.
        for (QJsonObject& t : L.Tasks)
            if (gone.contains(t.value("id").toString())) {
                t.insert("deleted", true);
                t.insert("updated", stamp);
            }
        return GTSNoContent();
    }
    return GTSError(404, "notFound", "Not Found");
}

} // namespace vexatest
