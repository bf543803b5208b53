#pragma once
// The in-memory Toodledo folder, task and note. The client (Toodledo.h)
// makes and owns them; each reads itself from an element of a reply, writes
// itself to the service (Store: add without an ID, edit with one, then read
// the reply back) and deletes itself through its client. Dates and times
// hold the service's UTC clock readings unshifted.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>

class TToodledo;
class TXMLNode;

// Unix seconds read and written without a zone shift.
TDateTime TldUnixToDateTime(qint64 Seconds);
qint64 TldDateTimeToUnix(TDateTime Value);

class TTldFolder {
public:
    explicit TTldFolder(TToodledo* Toodledo) : FToodledo(Toodledo) {}

    TToodledo* Toodledo() const { return FToodledo; }
    QString ID;
    bool Private = false;
    bool Archived = false;
    QString Title;
    int Order() const { return FOrder; }

    void LoadFromXML(const TXMLNode& Node);
    void Store();
    void Delete();

private:
    friend class TToodledo;
    TToodledo* FToodledo;
    int FOrder = 0;
};

enum TTldTaskStatus : quint8 {
    ttsNone,
    ttsNextAction,
    ttsActive,
    ttsPlanning,
    ttsDelegated,
    ttsWaiting,
    ttsHold,
    ttsPostponed,
    ttsSomeday,
    ttsCanceled,
    ttsReference
};

class TTldTask {
public:
    explicit TTldTask(TToodledo* Toodledo) : FToodledo(Toodledo) {}

    TToodledo* Toodledo() const { return FToodledo; }
    QString ID;
    QString Title;
    QString GoalID;
    QString ParentID;
    QString ContextID;
    int Reminder = 0;
    TDateTime DueTime;
    TDateTime StartTime;
    QString Tag;
    QString FolderID;
    QString Repeating;
    TTldTaskStatus Status = ttsNone;
    qint8 Priority = 0;
    bool Starred = false;
    QString Note;
    TDateTime Added;
    bool Completed = false;
    TDateTime CompletedTime;
    TDateTime Modified;
    bool RepeatFromCompletion = false;

    TTldTask* Parent() const { return FParent; }
    // Also sets ParentID: the parent's ID, "0" for none.
    void SetParent(TTldTask* Value);

    void LoadFromXML(const TXMLNode& Node);
    QString ToJSON();
    void Store();
    void Delete();

private:
    friend class TToodledo;
    TToodledo* FToodledo;
    TTldTask* FParent = nullptr;
};

class TTldNote {
public:
    explicit TTldNote(TToodledo* Toodledo) : FToodledo(Toodledo) {}

    TToodledo* Toodledo() const { return FToodledo; }
    QString ID;
    QString Title;
    QString FolderID;
    bool Private = false;
    QString Text;
    TDateTime Added;
    TDateTime Modified;

    void LoadFromXML(const TXMLNode& Node);
    QString ToJSON() const;
    void Store();
    void Delete();

private:
    TToodledo* FToodledo;
};
