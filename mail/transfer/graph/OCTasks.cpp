/*
 * Converts task lists and tasks between Graph's To Do JSON and the fields of TOCTaskFolder and
 * TOCTask, and sends tasks through the client's JSONRequest. Reading starts from a reset task,
 * looks for the removal form first and otherwise goes member by member. Store sends the object
 * that ToJSON builds and reads the reply back into the same task, while Complete sends just the
 * status and the time. The id decides whether a task is created or patched, and the status
 * otsDeleted stops both Store and Complete.
 */
#include "mail/transfer/graph/OCTasks.h"

#include "core/utils/DateUtils.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>

namespace {

// Indexed by TOCTaskStatus, so the order must follow the enum: otsCompleted is 2 and gives
// "completed".
constexpr std::array<const char*, 6> StatusNames{"notStarted", "inProgress", "completed",
                                                 "waitingOnOthers", "deferred", "deleted"};

int StatusFromName(const QString& Name) {
    for (size_t i = 0; i < StatusNames.size(); ++i)
        if (Name == QLatin1String(StatusNames[i])) return int(i);
    return -1;
}

// Exactly midnight counts as no time of day; this is how a whole date is told from a moment.
bool HasTimeOfDay(TDateTime T) {
    int h, n, s, z;
    T.DecodeTime(h, n, s, z);
    return h != 0 || n != 0 || s != 0 || z != 0;
}

QString DateOnlyText(TDateTime T) {
    // Ten characters are the length of yyyy-mm-dd. There is no shift to UTC, so the day cannot
    // change with the time zone.
    return OCFormatDateTime(T, false).left(10);
}

// Due and completion times: a whole date as it is, a time of day in UTC.
QJsonValue DueForm(TDateTime T) {
    if (T.IsEmpty()) return QJsonValue(QJsonValue::Null);
    // Only a value with a time of day is shifted: 5 March 00:00, two hours ahead of UTC, would
    // otherwise go out as 4 March 22:00.
    const QString text = HasTimeOfDay(T) ? OCFormatDateTime(LocalToUTC(T), true) : DateOnlyText(T);
    return QJsonObject{{"dateTime", text}, {"timeZone", "UTC"}};
}

TDateTime ReadDueForm(const QJsonValue& V) {
    // Null or a missing member means no time. Below, a midnight value stays the plain date and is
    // not shifted to local time.
    if (!V.isObject()) return TDateTime();
    const TDateTime t = OCParseUTCDateTime(JSONValueText(V.toObject().value(QLatin1String("dateTime"))));
    return HasTimeOfDay(t) ? UTCToLocal(t) : t;
}

} // namespace

TOCTaskFolder::TOCTaskFolder(TOutlookCom& Owner) : TOCItem(Owner) {}

void TOCTaskFolder::LoadFromJSON(const QJsonObject& Object) {
    FName = JSONValueText(Object.value(QLatin1String("displayName")));
    FID = JSONValueText(Object.value(QLatin1String("id")));
    const QString known = JSONValueText(Object.value(QLatin1String("wellknownListName")));
    FIsDefaultFolder = known == u"defaultList";
    FIsFlaggedEmailsFolder = known == u"flaggedEmails";
}

// Text that is no JSON object is read as an empty one, which clears the fields instead of
// throwing.
void TOCTaskFolder::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    LoadFromJSON(document.isObject() ? document.object() : QJsonObject());
}

TOCTask::TOCTask(TOutlookCom& Owner, const QString& FolderID)
    : TOCItem(Owner), FParentFolderID(FolderID), FRecurrence(std::make_unique<TOCRecurrence>()) {}

TOCTask::~TOCTask() = default;

// Needed before each read, since ReadMembers assigns only the members it finds and appends the
// categories. FParentFolderID stays, because Store and Complete build their address from it.
void TOCTask::Reset() {
    FSubject.clear();
    FID.clear();
    FChangeKey.clear();
    FBodyContent.clear();
    FBodyContentType = obctText;
    FCreatedDateTime = FLastModifiedDateTime = FStartDateTime = TDateTime();
    FCompletedDateTime = FDueDateTime = FReminderDateTime = TDateTime();
    FImportance = 0;
    FSensitivity = osNormal;
    FIsReminderOn = false;
    // Cleared in place, so a reference handed out by Recurrence() stays valid.
    FRecurrence->Clear();
    FStatus = otsNotStarted;
    FCategories.clear();
    FIsDeleted = false;
}

// Empty times, an empty subject and a missing recurrence are written as null rather than left out.
// The id is not part of the object; TaskItemURL carries it.
QJsonObject TOCTask::ToJSON() const {
    QJsonArray categories;
    for (const QString& c : FCategories) categories.append(c);
    QJsonObject o{
        {"title", FSubject.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(FSubject)},
        {"categories", categories},
        {"completedDateTime", DueForm(FCompletedDateTime)},
        {"dueDateTime", DueForm(FDueDateTime)},
        {"importance", OCImportanceName(FImportance)},
        {"isReminderOn", FIsReminderOn},
        {"reminderDateTime",
         FReminderDateTime.IsEmpty()
             ? QJsonValue(QJsonValue::Null)
             : QJsonValue(QJsonObject{{"dateTime", OCFormatDateTime(LocalToUTC(FReminderDateTime), true)},
                                      {"timeZone", "UTC"}})},
        {"body", QJsonObject{{"contentType", OCBodyContentTypeName(FBodyContentType)}, {"content", FBodyContent}}},
        {"recurrence", FRecurrence->FPatternType == orptNoRecurrence ? QJsonValue(QJsonValue::Null)
                                                                     : QJsonValue(FRecurrence->ToJSON())}};
    if (FStatus != otsDeleted) o.insert("status", QLatin1String(StatusNames[FStatus]));
    return o;
}

QString TOCTask::ToJSONText() const {
    return QString::fromUtf8(QJsonDocument(ToJSON()).toJson(QJsonDocument::Indented));
}

void TOCTask::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    ReadJSONObject(document.isObject() ? document.object() : QJsonObject());
}

void TOCTask::ReadJSONObject(const QJsonObject& Object) {
    Reset();
    // A removal entry gives only the id: Tasks('abc') is stored as abc, and no other member is
    // read.
    if (ReadRemovedEntryID(Object, QLatin1String("Tasks('"), FID)) {
        FStatus = otsDeleted;
        FIsDeleted = true;
        return;
    }
    // A throw halfway would leave new and default values mixed, so the task is emptied before the
    // error goes on.
    try {
        ReadMembers(Object);
    } catch (...) {
        Reset();
        throw;
    }
}

void TOCTask::ReadMembers(const QJsonObject& Object) {
    for (auto it = Object.constBegin(); it != Object.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == u"id") FID = JSONValueText(v);
        else if (key == u"createdDateTime") FCreatedDateTime = ParseGraphDateTime(JSONValueText(v));
        else if (key == u"lastModifiedDateTime") FLastModifiedDateTime = ParseGraphDateTime(JSONValueText(v));
        else if (key == u"title") FSubject = JSONValueText(v);
        else if (key == u"categories") {
            for (const QJsonValue& c : v.toArray()) FCategories.append(JSONValueText(c));
        } else if (key == u"completedDateTime") FCompletedDateTime = ReadDueForm(v);
        else if (key == u"dueDateTime") FDueDateTime = ReadDueForm(v);
        else if (key == u"importance") OCImportanceFromName(JSONValueText(v), FImportance);
        else if (key == u"isReminderOn") FIsReminderOn = v.toBool();
        else if (key == u"reminderDateTime") {
            // A reminder is a moment, so unlike a due time it is shifted to local time even at
            // midnight.
            if (v.isObject())
                FReminderDateTime =
                    UTCToLocal(OCParseUTCDateTime(JSONValueText(v.toObject().value(QLatin1String("dateTime")))));
        } else if (key == u"body" && v.isObject()) {
            const QJsonObject body = v.toObject();
            if (body.contains(QLatin1String("contentType"))) {
                const QString type = JSONValueText(body.value(QLatin1String("contentType")));
                if (type == u"html") FBodyContentType = obctHTML;
                else if (type == u"text") FBodyContentType = obctText;
            }
            if (body.contains(QLatin1String("content")))
                FBodyContent = OCNormalizeLineBreaks(JSONValueText(body.value(QLatin1String("content"))));
        } else if (key == u"status") {
            // An unknown name keeps the otsNotStarted that Reset set.
            if (const int i = StatusFromName(JSONValueText(v)); i >= 0) FStatus = TOCTaskStatus(i);
        } else if (key == u"recurrence" && v.isObject())
            FRecurrence->ReadJSON(v.toObject());
    }
}

// After this or SetCompletedDateTime, a completion time is set exactly when the status is
// otsCompleted. Reading a reply assigns both fields directly and does not enforce that.
void TOCTask::SetStatus(TOCTaskStatus Value) {
    FStatus = Value;
    if (Value == otsCompleted) {
        if (FCompletedDateTime.IsEmpty()) FCompletedDateTime = TDateTime::Now();
    } else {
        FCompletedDateTime = TDateTime();
    }
}

void TOCTask::SetCompletedDateTime(TDateTime Value) {
    FCompletedDateTime = Value;
    if (!Value.IsEmpty()) FStatus = otsCompleted;
    else if (FStatus == otsCompleted) FStatus = otsInProgress;
}

namespace {
QString TaskItemURL(const TOutlookCom& Client, const QString& FolderID, const QString& ID) {
    // Both ids are encoded as path segments, so a slash inside one cannot split the path. Without
    // a task id this is the list's collection, where a POST creates.
    QString url = Client.GraphURL() + QStringLiteral("/v1.0/me/todo/lists/") + OCPathSegment(FolderID) +
                  QStringLiteral("/tasks");
    if (!ID.isEmpty()) url += u'/' + OCPathSegment(ID);
    return url;
}
} // namespace

void TOCTask::Store() {
    if (FStatus == otsDeleted) return;
    TOutlookCom& client = *FOwner;
    const QString reply = FID.isEmpty() ? client.JSONRequest("POST", TaskItemURL(client, FParentFolderID, {}), ToJSONText())
                                        : client.JSONRequest("PATCH", TaskItemURL(client, FParentFolderID, FID), ToJSONText());
    // The reply gives a new task its id, so the next Store patches it. An empty reply leaves the
    // fields as they were.
    if (!reply.isEmpty()) FromJSONText(reply);
}

void TOCTask::Complete() {
    if (FStatus == otsDeleted || FID.isEmpty()) return;
    // To Do completes a task by its status; the time is sent in UTC.
    const TDateTime now = TDateTime::Now();
    const QJsonObject body{
        {"status", "completed"},
        {"completedDateTime",
         QJsonObject{{"dateTime", OCFormatDateTime(LocalToUTC(now), true)}, {"timeZone", "UTC"}}}};
    TOutlookCom& client = *FOwner;
    const QString reply = client.JSONRequest("PATCH", TaskItemURL(client, FParentFolderID, FID),
                                             QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented)));
    if (reply.isEmpty()) return;
    // Assigned directly, because SetStatus would keep an older completion time instead of the one
    // just sent.
    FStatus = otsCompleted;
    FCompletedDateTime = now;
}
