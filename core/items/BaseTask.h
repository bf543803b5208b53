#pragma once
// TBaseTask: the common base of calendar events and to-dos, an item with a
// start and an end, texts in plain and rich form, a location, priority,
// completion, category, reminders, a calendar, meeting participants with
// their organizer, and custom field values. TBaseTaskList is the base of
// event and to-do lists; used directly it is a mixed list of both kinds.
// The list owns its items; an item owns its category, reminders and
// participants and borrows its calendar from the list's calendar list.

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class TCalendar;
class TCalendarList;
class TCategory;
class TParticipantList;
class TReminder;
class TReminderList;
class TTaskFieldList;
class TBaseTaskList;

// Where the field data of to-dos is split between its column and its blob.
inline constexpr qsizetype TaskFieldDataSplit = 1000;

// A set of item kinds, one bit per kind (events are 8, to-dos 16).
using TItemTypeSet = quint32;
constexpr TItemTypeSet ItemTypeSetOf(TItemType ItemType) {
    return TItemTypeSet(1) << unsigned(ItemType);
}
inline constexpr TItemTypeSet EventsAndToDos = ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo);

class TBaseTask : public TVexaItem {
public:
    ~TBaseTask() override;

    // The owning list when it is an event or to-do list; null otherwise.
    TBaseTaskList* TaskList() const { return FTaskList; }
    // The kind the identifier names (a to-do of a mixed list is a to-do).
    TItemType OwnKind() const { return ItemTypeOfID(FidItem); }

    TDateTime StartTime() const { return FStartTime; }
    virtual void SetStartTime(TDateTime Value);
    TDateTime EndTime() const { return FEndTime; }
    virtual void SetEndTime(TDateTime Value);
    QString Title() const;
    virtual void SetTitle(const QString& Value);
    QString TitleHTML();
    virtual void SetTitleHTML(const QString& Value);
    const QString& Text() const { return FText; }
    virtual void SetText(const QString& Value);
    QString TextHTML();
    virtual void SetTextHTML(const QString& Value);
    const QString& Location() const { return FLocation; }
    virtual void SetLocation(const QString& Value);
    QString LocationForMap() const { return FLocation.trimmed(); }
    qint8 Priority() const { return FPriority; }
    virtual void SetPriority(int Value);
    qint8 Completion() const { return FCompletion; }
    virtual void SetCompletion(int Value);
    TDateTime Completed() const { return FCompleted; }
    virtual void SetCompleted(TDateTime Value);

    TCategory& Category() const { return *FCategory; }
    // The first pending reminder, read with the item.
    TReminder& Reminder() const { return *FReminder; }
    // All reminders, made (and for a stored item loaded) on first use.
    TReminderList& Reminders();
    bool HasReminders() const { return FReminders != nullptr; }
    // Meeting participants, made (and for a stored item loaded) on first use.
    TParticipantList& Participants();
    bool HasParticipants() const { return FParticipants != nullptr; }
    QString OrganizerName();
    void SetOrganizerName(const QString& Value);
    QString OrganizerEMail();
    void SetOrganizerEMail(const QString& Value);
    bool OrganizerCancelled();
    void SetOrganizerCancelled(bool Value);

    bool AllDay() const { return GetAllDay(); }
    virtual bool GetAllDay() const = 0;
    // Kinds with an all-day flag keep it; the base has none.
    virtual void SetAllDay(bool /*Value*/) {}
    TDateTime CalendarStartTime() const { return GetCalendarStartTime(); }
    virtual TDateTime GetCalendarStartTime() const { return FStartTime; }
    TDateTime CalendarEndTime() const { return GetCalendarEndTime(); }
    virtual TDateTime GetCalendarEndTime() const { return FEndTime; }
    qint32 idCalendar() const { return GetidCalendar(); }
    virtual qint32 GetidCalendar() const { return FidCalendar; }
    // The base rule of a shared column; events add theirs.
    virtual void SetidCalendar(qint32 Value);
    TCalendar* Calendar();
    bool CalendarReadOnly();
    qint32 CalendarColor();
    qint32 Color();
    QString TimeStr() { return GetTimeStr(); }
    // The period of start and end; kinds show theirs.
    virtual QString GetTimeStr();

    bool GetNetworkReadOnly() override;
    bool GetStatusReadOnly() override;
    QString GetShortText() override;
    // The access image of lists: private, read-only, read-only child.
    int GetAccessImageIndex(bool SkipChildren);

    // Custom field values, by the index of the list's definitions.
    QString GetField(qsizetype Index) const;
    QString GetFieldByID(qint32 idField) const;
    QString GetFieldHTML(qsizetype Index);
    QString GetFieldByIDHTML(qint32 idField);
    // An index at or beyond the definitions raises EListError, writing nothing.
    void SetField(qsizetype Index, const QString& Value);
    void SetFieldHTML(qsizetype Index, const QString& Value);
    void SetFieldByID(qint32 idField, const QString& Value);
    void SetFieldByIDHTML(qint32 idField, const QString& Value);
    const QStringList& FieldValues() const { return FFields; }
    const QStringList& FieldValuesHTML() const { return FFieldsHTML; }
    // The encoded field data (field-data encoding): built from the values
    // for an item of the list's kind, kept raw for one of another kind.
    QByteArray GetFieldsText();
    void SetFieldsText(const QByteArray& Data);

    virtual void Assign(const TBaseTask& BaseTask, bool FullCopy);
    void Assign(const TVexaItem& Item, bool FullCopy) override;
    void StoreLinkToStream(TMemoryStream& Stream) override;
    // The record after the base record; a damaged one changes nothing.
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

    // LastChanged := now and Modified, without the before-change event:
    // a reminder or a participant of the item changed.
    void MarkChanged() { Stamp(); }
    // A reminder of the item changed: the single Reminder follows it.
    void ReminderChanged(const TReminder& Changed);

protected:
    TBaseTask(TVexaItemList& List, TItemType ItemType);
    TBaseTask(TVexaItemList& List, TForLoading Loading);

    TTaskFieldList* FieldDefs() const;
    void DoSetFieldByID(qint32 idField, const QString& Value);
    void DoSetFieldByIDHTML(qint32 idField, const QString& Value);
    // Fill up to the entry at Index, write it when it differs; no events.
    bool PutFieldValue(qsizetype Index, const QString& Value);
    bool PutFieldValueHTML(qsizetype Index, const QString& Value);
    // For the kinds' row readers: the category id as read (no change
    // events), and the end of a row: the reminder from the row's last seven
    // columns, the rich texts' links unresolved, lists of the former row
    // dropped, the item clean and stored.
    void LoadCategoryID(qint32 idCategory);
    void LoadTaskDone(TSQL& Query);

    TDateTime FStartTime;
    TDateTime FEndTime;
    QString FText;
    QString FTextHTML;
    bool FTextHTMLLinksLoaded = false;
    QString FLocation;
    qint8 FPriority = 0;
    qint8 FCompletion = -1;
    TDateTime FCompleted;
    std::unique_ptr<TCategory> FCategory;
    std::unique_ptr<TReminder> FReminder;
    QStringList FFields;
    QStringList FFieldsHTML;
    bool FFieldsHTMLLinksLoaded = false;
    QByteArray FFieldsText;
    std::unique_ptr<TReminderList> FReminders;
    qint32 FidCalendar = 0;
    TCalendar* FCalendar = nullptr;
    std::unique_ptr<TParticipantList> FParticipants;
    QString FOrganizerName;
    QString FOrganizerEMail;
    bool FOrganizerCancelled = false;

protected:
    void ListChanged() override;

private:
    void Init();
    // Nothing while network read-only; else DoBeforeChange. False: refused.
    bool BeginChange();
    // The index checks of SetField and SetFieldHTML; null: nothing to do.
    const class TBaseField* FieldForSet(qsizetype Index);
    QString StoredFieldValue(const TBaseField& Field, const QString& Value, bool CheckList) const;

    TBaseTaskList* FTaskList = nullptr;

    friend class TBaseTaskList;
    friend class TParticipantList;
};

// Makes an item of one kind for a list: a new one, or (ForLoading) an
// empty one that a row or a record fills.
using TBaseTaskMaker = std::function<std::unique_ptr<TBaseTask>(TBaseTaskList& List, bool ForLoading)>;

class TBaseTaskList : public TVexaItemList {
public:
    TBaseTaskList(TDB& DB, TItemType ItemType);
    ~TBaseTaskList() override;

    // The makers every new list starts with, for events and to-dos; set at
    // start-up, before any list is made.
    static void RegisterKind(TItemType ItemType, TBaseTaskMaker Maker);
    // This list's own maker of a kind.
    void SetKind(TItemType ItemType, TBaseTaskMaker Maker);

    TTaskFieldList& Fields() const { return *FFields; }
    TCalendarList* Calendars() const { return FCalendars; }
    // Hooks the calendar list's deletions and clearing; a former list is
    // released (its hooks removed, every cached calendar dropped).
    void SetCalendars(TCalendarList* Value);
    void CalendarDeleted(TVexaItem& Calendar);
    void CalendarsCleared();

    TBaseTask* Get(qsizetype Index) const { return static_cast<TBaseTask*>(TVexaItemList::Get(Index)); }
    TBaseTask* operator[](qsizetype Index) const { return Get(Index); }
    // A new item of the kind (to-dos for itToDo, events for any other), appended.
    virtual TBaseTask* AddNew(TItemType ItemType);

    // Appends an item per row (private rows only when the list loads them).
    void LoadFromSQL(TSQL& Query) override;
    // Appends the items of the comma list from the list's own view.
    void Load(const QString& IDs) override;
    // Appends the events and scheduled to-dos of the comma list, each kind
    // from its view.
    void Load(const QString& IDs, TItemTypeSet ItemTypes);
    // All live events and scheduled to-dos.
    void Load(TItemTypeSet ItemTypes);
    // Events that overlap the period (or lie at its start with no length),
    // scheduled to-dos that end in it or have no end; nothing for a period
    // that ends before it starts.
    void LoadTimeInterval(TDateTime FromTime, TDateTime ToTime, TItemTypeSet ItemTypes);
    // Appends the children of idParent (all descendants with Recursively);
    // an identifier the list already holds is never appended again.
    void LoadChilds(qint64 idParent, qint64 ExcludeID, bool Recursively);
    // Names, colours and kinds of the items' categories.
    void LoadCategories();
    // The participants of every stored item that has not read its own yet,
    // in one statement: a refresh's merge copies every item with them, which
    // would otherwise ask once per item.
    void ReadParticipants();

    void StoreToStream(TMemoryStream& Stream) override;
    // A damaged record raises "Stream read error" and changes nothing.
    virtual void LoadFromStream(TMemoryStream& Stream);

protected:
    // An item of the kind, not yet in the list; raises for a kind the list
    // has no maker of.
    std::unique_ptr<TBaseTask> MakeItem(TItemType ItemType, bool ForLoading);
    bool HasKind(TItemType ItemType) const;
    // Condition behind the list's selection, or alone without one.
    QString WhereSelection(const QString& Condition) const;

private:
    void ReleaseCalendars();
    // The rows of an executed statement; answers the items appended.
    std::vector<TBaseTask*> AppendRows(TSQL& Query, bool SkipHeld);
    static int KindSlot(TItemType ItemType);

    std::unique_ptr<TTaskFieldList> FFields;
    TCalendarList* FCalendars = nullptr;
    // This list's listeners on the calendar list's deletions and clearing.
    TListenerHandle FCalendarDeleteHook;
    TListenerHandle FCalendarClearHook;
    std::array<TBaseTaskMaker, 2> FKinds;
};

// The item's record into the emptied stream / from the stream's start;
// nothing without item or stream. Editor windows keep snapshots this way.
void StoreItemToStream(TVexaItem* Item, TMemoryStream* Stream);
void LoadItemFromStream(TVexaItem* Item, TMemoryStream* Stream);
