#pragma once
// TTask: a calendar event, a TBaseTask that can be busy time, all-day, a
// member of a repeating series (the master row, an unchanged occurrence or
// a changed one), a yearly event made from a contact's date field, or a
// meeting with an online link. It owns its recurrence rule.
// TTaskList: the owning list of events with the defaults new events take
// (account, calendar and its read mask), the loads by calendar, account,
// series and contact field, and the store of all its events.
// The free routines delete events, occurrences and whole series (to the
// trash or outright) and bring them back.

#include "core/items/BaseTask.h"
#include "core/items/ItemOperations.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TTaskRepeatInfo;
class TTemplate;

class TTask : public TBaseTask {
public:
    explicit TTask(TBaseTaskList& List);
    TTask(TBaseTaskList& List, TForLoading Loading);
    ~TTask() override;

    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value);
    // 0 single; 1 master or unchanged occurrence; 2 changed occurrence.
    // 0 whenever the event has no parent.
    qint8 Repeating() const { return FidParent == 0 ? qint8(0) : FRepeating; }
    // 0 also detaches the event from its series.
    void SetRepeating(qint8 Value);
    const QString& GoogleMeeting() const { return FGoogleMeeting; }
    void SetGoogleMeeting(const QString& Value);
    qint32 idContField() const { return FidField; }
    void SetidContField(qint32 Value);
    qint64 idContact() const { return FidContact; }
    void SetidContact(qint64 Value);
    TTaskRepeatInfo& RepeatInfo() const { return *FRepeatInfo; }

    // Not all-day, but crossing a day boundary and lasting a day or more:
    // the views show it among the all-day events.
    bool AsAllDay() const;

    bool GetAllDay() const override { return FAllDay; }
    // An event without a calendar takes its event list's default; in any
    // other list it answers 0.
    qint32 GetidCalendar() const override;
    QString GetPath() override;
    void SetStartTime(TDateTime Value) override;
    void SetEndTime(TDateTime Value) override;
    void SetTitle(const QString& Value) override;
    void SetTitleHTML(const QString& Value) override;
    void SetText(const QString& Value) override;
    void SetTextHTML(const QString& Value) override;
    void SetLocation(const QString& Value) override;
    void SetPriority(int Value) override;
    void SetAllDay(bool Value) override;
    void SetidCalendar(qint32 Value) override;
    QString GetTimeStr() override;
    QString GetFullText() override;
    QString GetHintText() override;
    qint64 AttachmentOwnerID() const override { return FidParent != 0 ? FidParent : FidItem; }

    using TBaseTask::Assign;
    void Assign(const TBaseTask& BaseTask, bool FullCopy) override;
    // An event template: its text of key=value lines.
    void Assign(const QString& TemplateText);
    void Assign(const TTemplate& Template);

    void LoadFromSQL(TSQL& Query) override;
    void Store(bool InTransaction) override;
    // Binds the event's columns (P0 … P23) and runs the statement.
    void StoreToSQL(TSQL& Query);
    // Binds the per-user order (P0) and the id (P1) and runs it.
    void StoreUserDataToSQL(TSQL& Query);
    // The record keeps this event's own id: a pasted event is a new one.
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

    // Raises "No rights to perform operation" for an event the login may
    // not change (its calendar or category read-only for the login): the
    // series writes and deletes check it first, since the rows' own masks
    // do not carry the calendar's rights.
    void CheckWritable();
    // A changed occurrence of a series: Repeating 2, the master stamped.
    void MarkOccurrenceChanged();
    // 42 on the last day of its series, 35 before (the end date from the
    // cache), for an unchanged occurrence; else the shared rule.
    int GetRepeatImageIndex(TSeriesEndDateCache& Cache);
    // 1 + the highest order number among the events overlapping this one.
    qint32 GetNewIndex();

    // A new occurrence of a series is known not to be stored: no look-up.
    void SetKnownNew() { FKnownNew = true; }
    bool KnownNew() const { return FKnownNew; }

private:
    void Init();
    void CategoryChanged();
    // The text lines shared by the full text and the hint (location … participants).
    QString DetailLines();
    QString RuleText();
    // What Assign (not a full copy) gives a new occurrence of the series,
    // copied field by field: no look-ups per occurrence.
    void AssignOccurrence(TTask& Master);

    bool FExclusive = false;
    qint8 FRepeating = 0;
    bool FAllDay = false;
    qint64 FidContact = 0;
    qint32 FidField = 0;
    std::unique_ptr<TTaskRepeatInfo> FRepeatInfo;
    QString FGoogleMeeting;
    bool FKnownNew = false;

    // The rule writes a series' occurrences field by field.
    friend class TTaskRepeatInfo;
};

class TTaskList : public TBaseTaskList {
public:
    // Deleted: the list sees the trash.
    explicit TTaskList(TDB& DB, bool Deleted = false);

    TTask* AddNew();
    TBaseTask* AddNew(TItemType ItemType) override;
    TTask* Get(qsizetype Index) const { return static_cast<TTask*>(TBaseTaskList::Get(Index)); }
    TTask* operator[](qsizetype Index) const { return Get(Index); }

    qint32 DefaultidAccount() const { return FDefaultidAccount; }
    void SetDefaultidAccount(qint32 Value);
    // Found (and created when there is none) on first use.
    qint32 DefaultidCalendar();
    void SetDefaultidCalendar(qint32 Value);
    quint64 DefaultCalendarAccess() const { return FDefaultCalendarAccess; }
    qint32 ToDosidCalendar();
    // The read mask of a calendar, -1 (everyone) for a calendar without a row.
    quint64 CalendarReadAccess(qint32 idCalendar);

    void DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction) override;
    // The listed events of this list, in one transaction; they stay in the list.
    void DeleteTasks(const QString& IDs, bool ToTrash);
    void LoadAccount(qint32 idAccount, TDateTime FromTime, TDateTime ToTime);
    void LoadCalendar(qint32 idCalendar);
    void LoadExclusive(qint32 idCalendar);
    void LoadForContactField(qint64 idContact, qint32 idField);
    // Appends the master and every occurrence of the series.
    void LoadSerie(qint64 idParent);
    // The masters of the series whose occurrences are held; DeleteChild
    // drops the occurrences.
    void LoadRepeating(bool DeleteChild);
    void Store(bool InTransaction, bool ShowStatus);

private:
    // Appends the rows of the condition, in the order of their start and
    // then their end time.
    void LoadWhere(const QString& Condition, const std::function<void(TSQL&)>& Bind, bool ClearFirst);
    // The rows from First on into the order of their start and then their
    // end time; rows of equal times keep their order.
    void SortByTimes(qsizetype First);

    qint32 FDefaultidAccount = 0;
    qint32 FDefaultidCalendar = 0;
    quint64 FDefaultCalendarAccess = 0;
    qint32 FLastidCalendar = 0;
    quint64 FLastCalendarAccess = 0;
    qint32 FToDosidCalendar = 0;
};

// Delete modes: this event only, this occurrence and every later one, the
// whole series.
enum TTaskDeleteMode { tdmThis = 0, tdmFollowing = 1, tdmSerie = 2 };
void DeleteTaskEx(TTask* Task, int Mode, bool ToTrash, bool InTransaction);
void DeleteTask(TTask* Task, bool WithSerie, bool ToTrash, bool InTransaction);
// Occurrences go before their masters: a master deleted with all of its
// occurrences hands over to none of them.
void DeleteTasks(TDB& DB, const QString& IDs, bool ToTrash);
// Back from the trash with the trashed rows of their series; live events
// of calendars that are gone move to idCalendar (0: the default calendar).
void RestoreTasks(TDB& DB, const QString& IDs, qint32 idCalendar);
// The rows of the listed series (masters included), only unchanged ones
// unless All; entries of ParentIDs that are no numbers are dropped.
QString GetSerieChildIDs(TDB& DB, const QString& ParentIDs, bool All);
// The live events and to-dos of a category, those not read-only.
void DeleteCategoryItems(TDB& DB, qint32 idCategory, bool ToTrash);
// A calendar subscription's category and everything in it, for good (a
// feed's items are read again from the feed): its events and to-dos, then
// the category.
void PurgeFeedCategory(TDB& DB, qint32 idCategory);
// The live events of a category into the trash, marked with the time they
// went (a calendar of the server gone with its events).
void TrashCategoryEvents(TDB& DB, qint32 idCategory);
// The category of a shared calendar and its events of every user, for good.
void PurgeSharedCalendarCategory(TDB& DB, qint64 idCategory);

// The kind's services: its maker for mixed lists, its full-text reader and
// its anchor-rename step.
void InstallTaskServices();
