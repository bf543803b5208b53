#pragma once
// The To Do side of the Graph client: task lists and tasks, both owned by
// the client's caches. Due and completion times that are whole dates
// travel unshifted; times of day, and reminders, travel in UTC.

#include "core/utils/DateTime.h"
#include "mail/transfer/graph/OCCalendar.h"

#include <QString>
#include <QStringList>
#include <memory>

class QJsonObject;
class TOutlookCom;

enum TOCTaskStatus : quint8 { otsNotStarted, otsInProgress, otsCompleted, otsWaitingOnOthers, otsDeferred, otsDeleted };

class TOCTaskFolder : public TOCItem {
public:
    explicit TOCTaskFolder(TOutlookCom& Owner);
    void LoadFromJSON(const QJsonObject& Object) override;
    void FromJSONText(const QString& Text);

    const QString& Name() const { return FName; }
    bool IsDefaultFolder() const { return FIsDefaultFolder; }
    bool IsFlaggedEmailsFolder() const { return FIsFlaggedEmailsFolder; }

    QString FName;
    bool FIsDefaultFolder = false;
    bool FIsFlaggedEmailsFolder = false;
};

class TOCTask : public TOCItem {
public:
    TOCTask(TOutlookCom& Owner, const QString& FolderID);
    ~TOCTask() override;
    void LoadFromJSON(const QJsonObject& Object) override { ReadJSONObject(Object); }

    QJsonObject ToJSON() const;
    QString ToJSONText() const;
    void FromJSONText(const QString& Text);
    // Replaces the content (the list id stays); a failed read leaves it reset.
    void ReadJSONObject(const QJsonObject& Object);
    // PATCH or POST in the task's list, then the answer read back; nothing
    // for a removed task.
    void Store();
    // Marks the task completed on the server (now), then here.
    void Complete();

    TOCTaskStatus Status() const { return FStatus; }
    // Completed: the completion time becomes now unless one is set; any
    // other status clears it.
    void SetStatus(TOCTaskStatus Value);
    TDateTime CompletedDateTime() const { return FCompletedDateTime; }
    // A time completes the task; none turns a completed one in progress.
    void SetCompletedDateTime(TDateTime Value);
    TOCRecurrence& Recurrence() { return *FRecurrence; }
    QStringList& Categories() { return FCategories; }

    QString FSubject;
    QString FChangeKey;
    TDateTime FCreatedDateTime;
    TDateTime FLastModifiedDateTime;
    QString FBodyContent;
    TOCBodyContentType FBodyContentType = obctText;
    TDateTime FStartDateTime;
    TDateTime FCompletedDateTime;
    TDateTime FDueDateTime;
    TDateTime FReminderDateTime;
    TOCSensitivity FSensitivity = osNormal;
    TOCImportance FImportance = 0;
    bool FIsReminderOn = false;
    QString FParentFolderID;
    std::unique_ptr<TOCRecurrence> FRecurrence;
    TOCTaskStatus FStatus = otsNotStarted;
    QStringList FCategories;

private:
    void Reset();
    void ReadMembers(const QJsonObject& Object);
};
