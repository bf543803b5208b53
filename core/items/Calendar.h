#pragma once
// Item accounts and calendars. TAccount is one item account (the local one,
// id 1, or one per synchronisation profile) with the user's order and
// collapsed state; TAccountList owns the accounts one module window shows.
// TCalendar is the container of events, with a colour, an account, a kind
// and per-user settings; TCalendarList owns the calendars it loaded.

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <QString>
#include <memory>
#include <vector>

class TAccountList;

class TAccount {
public:
    explicit TAccount(TAccountList& List) : FList(&List) {}
    TAccount(const TAccount&) = delete;
    TAccount& operator=(const TAccount&) = delete;

    TAccountList& List() const { return *FList; }
    qint32 idAccount() const { return FidAccount; }
    void SetidAccount(qint32 Value) { FidAccount = Value; }
    bool Modified() const { return FModified; }
    bool UserDataModified() const { return FUserDataModified; }
    bool IndexModified() const { return FIndexModified; }
    TDateTime LastChanged() const { return FLastChanged; }
    QString GetName() const;
    void SetName(const QString& Value);
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 Value);
    bool Collapsed() const { return FCollapsed; }
    void SetCollapsed(bool Value);
    void Store(bool InTransaction);

private:
    TAccountList* FList;
    qint32 FidAccount = 0;
    bool FModified = false;
    bool FUserDataModified = false;
    bool FIndexModified = false;
    TDateTime FLastChanged;
    QString FName;
    qint32 FIndex = 0;
    bool FCollapsed = false;

    friend class TAccountList;
};

class TAccountList {
public:
    TAccountList(TDB& DB, TItemType ItemType) : FDB(&DB), FItemType(ItemType) {}
    TAccountList(const TAccountList&) = delete;
    TAccountList& operator=(const TAccountList&) = delete;

    TDB& DB() const { return *FDB; }
    TItemType ItemType() const { return FItemType; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TAccount* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TAccount* AddNew();
    qsizetype IndexOfAccount(qint32 ID) const;
    TAccount* FindAccount(qint32 ID) const;
    void Load();
    void Store(bool InTransaction);
    // Writes the positions that changed, in a transaction of its own.
    void StoreIndex();

private:
    TDB* FDB;
    TItemType FItemType;
    std::vector<std::unique_ptr<TAccount>> FItems;
};

enum TCalendarType : qint32 { ctTasks = 0, ctBirthdays = 1, ctToDos = 2, ctSubscription = 3 };

class TCalendarList;

class TCalendar : public TVexaItem {
public:
    explicit TCalendar(TCalendarList& List);
    TCalendar(TCalendarList& List, TForLoading Loading);

    qint32 idAccount() const { return FidAccount; }
    void SetidAccount(qint32 Value);
    qint32 Color() const { return FColor; }
    void SetColor(qint32 Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool Selected() const { return FSelected; }
    void SetSelected(bool Value);
    TCalendarType Type() const { return FType; }
    void SetCalendarType(TCalendarType Value);
    qint32 ReminderMinutesBefore() const { return FReminderMinutesBefore; }
    void SetReminderMinutesBefore(qint32 Value);
    bool DisableReminders() const { return FDisableReminders; }
    void SetDisableReminders(bool Value);
    QString GetName() const;
    void SetName(const QString& Value);
    // The stored ReadOnly column: the flag, or in the local account the kind.
    qint32 ReadOnlyColumn() const;

    QString GetFullText() override { return GetName(); }
    void Assign(const TVexaItem& Item, bool FullCopy) override;
    void LoadFromSQL(TSQL& Query) override;
    void Store(bool InTransaction) override;

private:
    void ChangeShared();

    qint32 FidAccount = 1;
    qint32 FColor = 0x1FFFFFFF;
    bool FReadOnly = false;
    bool FSelected = true;
    TCalendarType FType = ctTasks;
    qint32 FReminderMinutesBefore = -1;
    bool FDisableReminders = false;
};

class TCalendarList : public TVexaItemList {
public:
    explicit TCalendarList(TDB& DB);

    // Language text 121 and a blank: the start of new calendars' names.
    QString NewName() const;
    qint32 DefaultidAccount() const { return FDefaultidAccount; }
    void SetDefaultidAccount(qint32 Value) { FDefaultidAccount = Value; }
    TCalendar* Get(qsizetype Index) const { return static_cast<TCalendar*>(TVexaItemList::Get(Index)); }

    TCalendar* AddNew();
    qsizetype IndexOfCalendar(const QString& AName) const;
    qsizetype IndexOfCalendar(qint64 ID) const { return IndexOfItem(ID); }
    TCalendar* FindCalendar(const QString& AName) const;
    // IDs: a comma list; entries that are not numbers are dropped.
    void Load(const QString& IDs) override;
    void LoadAccount(qint32 AidAccount);
    void LoadFromSQL(TSQL& Query) override;
    void Store(bool InTransaction);

private:
    qint32 FDefaultidAccount = 1;
};
