#pragma once
// The program's to-do lists and to-dos as the iPhone app keeps them. The
// extended server's lists own both; a task refers to its list and its parent
// task without owning them. The references read from the phone are kept as
// identifier texts until the transfer has ended, then resolved by the server.

#include "core/utils/DateTime.h"

#include <QString>

class TiPhoneServerExt;
class TXMLNode;

class TiPSTaskList {
public:
    explicit TiPSTaskList(TiPhoneServerExt* Server) : FiPServer(Server) {}

    void LoadFromNode(TXMLNode* Node);
    QString XML() const;
    void Store(bool Batch);
    // With Batch false a list the phone has never seen takes its unsent
    // tasks with it and is freed at once.
    void Delete(bool Batch);

    const QString& ID() const { return FID; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }

private:
    friend class TiPhoneServerExt;

    TiPhoneServerExt* FiPServer;
    QString FID;
    QString FTitle;
    TDateTime FUpdatedTime;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FError = 0;
};

class TiPSTask {
public:
    explicit TiPSTask(TiPhoneServerExt* Server) : FiPServer(Server) {}

    // Ancestors above the task.
    int GetLevel() const;
    void LoadFromNode(TXMLNode* Node);
    QString XML() const;
    void Store(bool Batch);
    // With Batch false a task the phone has never seen is freed at once:
    // the caller must not use it afterwards.
    void Delete(bool Batch);

    const QString& ID() const { return FID; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    TiPSTask* Parent() const { return FParent; }
    // A parent that is the task itself or one of its descendants would
    // close a loop: the task goes to the top level instead.
    void SetParent(TiPSTask* Value);
    TiPSTaskList* List() const { return FList; }
    void SetList(TiPSTaskList* Value) { FList = Value; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value) { FExpanded = Value; }
    TDateTime StartDate() const { return FStartDate; }
    void SetStartDate(TDateTime Value) { FStartDate = Value; }
    TDateTime DueDate() const { return FDueDate; }
    void SetDueDate(TDateTime Value) { FDueDate = Value; }
    quint8 Completion() const { return FCompletion; }
    void SetCompletion(quint8 Value) { FCompletion = Value; }
    qint32 Priority() const { return FPriority; }
    void SetPriority(qint32 Value) { FPriority = Value; }
    TDateTime AlertTime() const { return FAlertTime; }
    void SetAlertTime(TDateTime Value) { FAlertTime = Value; }
    // Line breaks as CR LF.
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value) { FNotes = Value; }
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }

private:
    friend class TiPhoneServerExt;

    TiPhoneServerExt* FiPServer;
    QString FID;
    QString FTitle;
    TiPSTask* FParent = nullptr;
    TiPSTaskList* FList = nullptr;
    bool FExpanded = true;
    TDateTime FStartDate;
    TDateTime FDueDate;
    quint8 FCompletion = 0;
    qint32 FPriority = 0;
    TDateTime FAlertTime;
    QString FNotes;
    TDateTime FUpdatedTime;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FError = 0;
    // "parentId" and "listId" as read, until the server resolves them.
    QString FParentRef;
    QString FListRef;
    bool FRefsPending = false;
};
