#pragma once
// TContactGroup: a contact of a group list with a parent group, a per-user
// expanded state and a set of member contacts (ASSIGNEES rows owned by the
// group), read on first use and written whole. Also the process-wide list of
// contact dates for the Today view and anniversary reminders, and the
// routines that bring contacts and groups back from the trash.

#include "core/items/Contact.h"
#include "core/items/MemList.h"
#include "core/utils/DateTime.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>

class TDB;

class TContactGroup : public TContact {
public:
    explicit TContactGroup(TContactList& List);
    TContactGroup(TContactList& List, TForLoading Loading);
    ~TContactGroup() override;

    void SetExpanded(bool Value);
    // The member identifiers (decimal, sorted), read on first use.
    const QStringList& GetContacts();
    // Takes the identifiers and writes them at once (own transaction).
    void SetContacts(const QStringList& Value);
    void AddContact(const QString& ID);
    void AddContacts(const QString& IDs);
    void DeleteContact(const QString& ID);
    void LoadContacts();
    void StoreContacts(bool InTransaction) override;
    bool ContactsModified() const override { return FContactsModified; }
    // The members as read so far, or null before the first use (the group
    // names pass reads many groups without copying).
    const QStringList* LoadedContacts() const { return FContacts.get(); }

    void Assign(const TVexaItem& Item, bool FullCopy) override;
    void StoreToStream(TMemoryStream& Stream) override;

protected:
    std::function<void()> ReadKindRecord(TMemoryStream& Stream) override;

private:
    QStringList& Members();
    // The change hook of the member list.
    void MembersChanged();
    bool InsertMember(const QString& ID);
    bool RemoveMember(const QString& ID);

    std::unique_ptr<QStringList> FContacts;
    bool FContactsModified = false;
};

// Moves contacts back from the trash (one batch).
void RestoreContacts(TDB& DB, const QString& IDs);
// Moves groups back; live groups whose parent is not live go to the top.
void RestoreContactGroups(TDB& DB, const QString& IDs);

struct TContactDate {
    qint64 idContact = 0;
    bool IsPrivate = false;
    QString FullName;
    QString FieldName;
    // The year 1900 means no year.
    TDateTime Date;
    bool ShowAtBottom = false;
    QString Text;
    QString AgeText;
};
using PContactDate = TContactDate*;

// Every date value of the live contacts, one record per field and contact.
class TContactDateList : public TMemList<TContactDate> {
public:
    PContactDate Get(qsizetype Index) const { return (*this)[Index]; }
    // Today is the given day (tests), else the clock's.
    void Load(TDB& DB);
    void Load(TDB& DB, TDateTime Today);
    // The record's day and month fall on ADate, and the record's date is not
    // after ADate.
    bool IsAnniversary(qsizetype Index, TDateTime ADate) const;
    // The display line and age of one date on the day Today (the day shown
    // as "d mmmm" in the user's locale).
    static void MakeTexts(TContactDate& Record, TDateTime Today, const QLocale& Locale);
};

// The process-wide contact-date list (user-interface thread): rebuilt when
// ContactDatesChanged is set or the database is another one; not rebuilt
// while the contacts module is off.
TContactDateList& GetContactDates(TDB& DB);

// Installs the contacts' and groups' reader of GetItemFullText.
void RegisterContactFullTextReader();
