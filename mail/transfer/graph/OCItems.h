#pragma once
// The cached Graph items besides mail: calendars with their events,
// categories, contact folders, contacts, To Do lists and tasks. Each is
// created with its client (a task also with its list, an event with its
// calendar), appends itself to the list of its kind there and is owned by
// it. LoadFromJSON reads one element of a collection page; the kinds'
// own fields are read by their overrides.

#include "mail/transfer/graph/OutlookCom.h"

#include <QString>
#include <memory>
#include <vector>

class QJsonObject;

class TOCEvent;

class TOCCalendar : public TOCItem {
public:
    explicit TOCCalendar(TOutlookCom& Owner);
    ~TOCCalendar() override;
    void LoadFromJSON(const QJsonObject& Object) override;

    // Every page of the events at Graph's "/v1.0/me" + Path into this
    // calendar (into Target when given); a reply without "value" is one
    // event, moved to NewIndex (-1: left last). Returns the new delta token.
    // A 404 with Graph's error raises EOCItemNotFound.
    QString LoadEventCollection(const QString& Path, bool ClearBefore, const QString& DeltaToken,
                                int NewIndex = -1, TOCEvent* Target = nullptr);
    qsizetype EventsCount() const { return qsizetype(FEvents.size()); }
    TOCEvent* GetEvent(qsizetype Index) const { return FEvents.at(size_t(Index)).get(); }
    std::vector<std::unique_ptr<TOCEvent>>& EventList() { return FEvents; }

    QString FName;

private:
    std::vector<std::unique_ptr<TOCEvent>> FEvents;
};

class TOCEvent : public TOCItem {
public:
    explicit TOCEvent(TOCCalendar& Calendar);
    TOCCalendar& Calendar() const { return *FCalendar; }

private:
    TOCCalendar* FCalendar;
};

class TOCCategory : public TOCItem {
public:
    explicit TOCCategory(TOutlookCom& Owner);
    void LoadFromJSON(const QJsonObject& Object) override;
    QString FDisplayName;
};

class TOCContactFolder : public TOCItem {
public:
    explicit TOCContactFolder(TOutlookCom& Owner);
};

class TOCContact : public TOCItem {
public:
    explicit TOCContact(TOutlookCom& Owner);
    void LoadFromJSON(const QJsonObject& Object) override;
    QString FDisplayName;
};

class TOCTaskFolder : public TOCItem {
public:
    explicit TOCTaskFolder(TOutlookCom& Owner);
};

class TOCTask : public TOCItem {
public:
    TOCTask(TOutlookCom& Owner, const QString& FolderID);
    QString FFolderID;
};
