// The client's To Do list and task operations.
#include "mail/transfer/graph/OCItems.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <set>

namespace {

QString ListURL(const TOutlookCom& Client, const QString& FolderID) {
    QString url = Client.GraphURL() + QStringLiteral("/v1.0/me/todo/lists");
    if (!FolderID.isEmpty()) url += u'/' + OCPathSegment(FolderID);
    return url;
}

QString TaskURL(const TOutlookCom& Client, const QString& FolderID, const QString& ID) {
    return ListURL(Client, FolderID) + QStringLiteral("/tasks/") + OCPathSegment(ID);
}

QByteArray NameBody(const QString& Name) {
    return QJsonDocument(QJsonObject{{"displayName", Name}}).toJson(QJsonDocument::Indented);
}

} // namespace

TOCTaskFolder* TOutlookCom::GetTaskFolder(const QString& ID) const {
    for (const auto& f : FTaskFolders)
        if (f->FID == ID) return f.get();
    return nullptr;
}

TOCTask* TOutlookCom::GetTask(const QString& ID) const {
    for (const auto& t : FTasks)
        if (t->FID == ID) return t.get();
    return nullptr;
}

TOCTask* TOutlookCom::LoadTask(const QString& FolderID, const QString& TaskID) {
    TOCTask* task = GetTask(TaskID);
    BeginOperation();
    const int status = RunRequest("GET", TaskURL(*this, FolderID, TaskID), {}, oefNotFound);
    if (status != 200) return task;
    const QJsonObject object = CheckJSONObject(Answer());
    if (!task) {
        auto made = std::make_unique<TOCTask>(*this, FolderID);
        made->ReadJSONObject(object);
        FTasks.push_back(std::move(made));
        return FTasks.back().get();
    }
    task->ReadJSONObject(object);
    return task;
}

TOCTask* TOutlookCom::NewTask(const QString& FolderID) {
    FTasks.push_back(std::make_unique<TOCTask>(*this, FolderID));
    return FTasks.back().get();
}

TOCTaskFolder* TOutlookCom::CreateTaskFolder(const QString& Name) {
    const int status = Request("POST", QStringLiteral("/me/todo/lists"), NameBody(Name), "application/json; charset=UTF-8");
    if (status != 200 && status != 201) return nullptr;
    auto folder = std::make_unique<TOCTaskFolder>(*this);
    folder->FromJSONText(QString::fromUtf8(Answer()));
    FTaskFolders.push_back(std::move(folder));
    return FTaskFolders.back().get();
}

void TOutlookCom::RenameTaskFolder(TOCTaskFolder& TaskFolder, const QString& NewName) {
    if (NewName == TaskFolder.FName) return;
    const int status = Request("PATCH", QStringLiteral("/me/todo/lists/") + OCPathSegment(TaskFolder.FID),
                               NameBody(NewName), "application/json; charset=UTF-8");
    if (status == 200 || status == 201) TaskFolder.FromJSONText(QString::fromUtf8(Answer()));
}

void TOutlookCom::DeleteTask(TOCTask* Task, bool LocalItemOnly) {
    if (!Task) return;
    if (!LocalItemOnly && !Task->FID.isEmpty()) DeleteRequest(TaskURL(*this, Task->FParentFolderID, Task->FID));
    std::erase_if(FTasks, [&](const auto& t) { return t.get() == Task; });
}

void TOutlookCom::DeleteTaskByID(const QString& FolderID, const QString& ID) {
    const QString id = ID; // ID may belong to a task that goes below
    // One request per list: cached copies of the task in a list already
    // asked go without another (which would only be refused).
    std::set<QString> sent;
    if (!FolderID.isEmpty()) {
        DeleteRequest(TaskURL(*this, FolderID, id));
        sent.insert(FolderID);
    }
    for (qsizetype i = qsizetype(FTasks.size()) - 1; i >= 0; --i) {
        if (i >= qsizetype(FTasks.size()) || FTasks[size_t(i)]->FID != id) continue;
        const QString list = FTasks[size_t(i)]->FParentFolderID;
        if (sent.insert(list).second) DeleteRequest(TaskURL(*this, list, id));
        FTasks.erase(FTasks.begin() + i);
    }
}

void TOutlookCom::DeleteTaskFolder(TOCTaskFolder* TaskFolder, bool LocalItemOnly) {
    if (!TaskFolder) return;
    if (!LocalItemOnly && !TaskFolder->FID.isEmpty()) DeleteRequest(ListURL(*this, TaskFolder->FID));
    std::erase_if(FTaskFolders, [&](const auto& f) { return f.get() == TaskFolder; });
}

void TOutlookCom::DeleteTaskFolderByID(const QString& ID) {
    const QString id = ID;
    DeleteRequest(ListURL(*this, id));
    std::erase_if(FTaskFolders, [&](const auto& f) { return f->FID == id; });
}
