#pragma once
// Reminders of items: TReminder is one row of the shared reminder table
// (a due time, a sound, a message, a program to start); TContFieldReminder
// keeps the yearly reminders of one contact date field; TReminderList holds
// all reminders of one item and owns them. Time 0 stands for no reminder.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TMemoryStream;
class TVexaItem;

class TReminder {
public:
    explicit TReminder(TVexaItem* ParentItem);
    virtual ~TReminder();
    TReminder(const TReminder&) = delete;
    TReminder& operator=(const TReminder&) = delete;

    void Reset();

    qint64 idReminder() const { return FidReminder; }
    void SetidReminder(qint64 Value) { FidReminder = Value; }
    TVexaItem* ParentItem() const { return FParentItem; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    TDateTime Time() const { return FTime; }
    void SetTime(TDateTime Value);
    qint8 SoundType() const { return FSoundType; }
    void SetSoundType(qint8 Value);
    const QString& SoundFile() const { return FSoundFile; }
    void SetSoundFile(const QString& Value);
    qint8 MessageType() const { return FMessageType; }
    void SetMessageType(qint8 Value);
    const QString& MessageText() const { return FMessageText; }
    void SetMessageText(const QString& Value);
    const QString& RunProgram() const { return FRunProgram; }
    void SetRunProgram(const QString& Value);
    const QString& Email() const { return FEmail; }
    void SetEmail(const QString& Value);

    void Assign(const TReminder& Reminder, bool FullCopy);
    // Reads the last seven columns of the current row.
    void LoadFromSQL(TSQL& Query);
    void Store(bool InTransaction);
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;

protected:
    // The connection the reminder is written through.
    virtual TDB& GetDB() const;
    // The item the row belongs to (its idTask): the parent item's; false
    // without one.
    virtual bool OwnerItemID(qint64& ID) const;
    void Changed();
    // P1 to P7 of the write statements.
    void BindValues(TSQL& Statement) const;

    qint64 FidReminder = 0;
    TVexaItem* FParentItem;
    bool FModified = false;
    TDateTime FTime;
    qint8 FSoundType = 1;
    QString FSoundFile;
    qint8 FMessageType = 1;
    QString FMessageText;
    QString FRunProgram;
    QString FEmail;
};

class TContFieldReminder : public TReminder {
public:
    TContFieldReminder(TDB& DB, qint64 idContact, qint32 idField);

    qint64 idContact() const { return FidContact; }
    qint32 idField() const { return FidField; }
    void Load();
    // Time holds the field's date (0: no reminders); Days before it.
    void Store(int Days, bool CheckModified, bool InTransaction);

protected:
    TDB& GetDB() const override { return *FDB; }

private:
    TDB* FDB;
    qint64 FidContact;
    qint32 FidField;
};

// A reminder of an item known by its id alone, written through DB without
// loading the item (a tool of the AI server adds one to an item it has just
// stored in the same transaction).
class TItemReminder : public TReminder {
public:
    TItemReminder(TDB& DB, qint64 idItem) : TReminder(nullptr), FDB(&DB), FidItem(idItem) {}

protected:
    TDB& GetDB() const override { return *FDB; }
    bool OwnerItemID(qint64& ID) const override {
        ID = FidItem;
        return true;
    }

private:
    TDB* FDB;
    qint64 FidItem;
};

class TReminderList {
public:
    explicit TReminderList(TVexaItem* ParentItem);
    virtual ~TReminderList();
    TReminderList(const TReminderList&) = delete;
    TReminderList& operator=(const TReminderList&) = delete;

    TVexaItem* ParentItem() const { return FParentItem; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TReminder* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }

    TReminder* AddNew();
    qsizetype IndexOfReminder(qint64 ID) const;
    TReminder* FindReminder(qint64 ID) const;
    void Delete(qsizetype Index);
    void Remove(TReminder* Reminder);
    virtual void Clear();
    void Assign(const TReminderList& Reminders, bool FullCopy);
    // Moves every reminder by Delta; entries without a time stay without one.
    void ChangeTime(double Delta);
    void Load(bool IncludeViewed);
    void Store(bool InTransaction);
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;

private:
    TDB& GetDB() const;

    TVexaItem* FParentItem;
    bool FModified = false;
    std::vector<std::unique_ptr<TReminder>> FItems;
};
