#pragma once
// The contacts and groups workers' mapping between a program contact or
// group and a vCard of the cloud address book: the standard properties
// through the typed slots, and what vCard has no place for in private
// "X-VEXA-" properties. Other copies of the program read these cards back
// against their own databases, so the properties are a stored format. One
// mapping object lives for one worker run and owns nothing; the worker
// gives it the pairings it needs.

#include "core/formats/VCardContact.h"

#include <QString>
#include <QStringList>
#include <functional>

class TContact;
class TContactGroup;
class TDB;
class TSyncInfoList;
class TWDLinkList;

// The vCard files have converters of the same names for their own format.
namespace CloudContacts {

// The five fields from FirstField get street, city, region, postal code
// and country of the address at Index; Index -1 clears them.
void AddressToFields(const TCDContact& Card, TContact& Item, qsizetype Index, qint32 FirstField);
// The five fields as the address of that attribute (without group): all
// empty removes every such address.
void FieldsToAddress(TContact& Item, TCDContact& Card, TVCardAddressAttribute Attribute, qint32 FirstField);

// A reminder value: the items joined by ";", an item holding a blank, a
// control character, ";" or a double quote in double quotes with inner
// quotes doubled; and its reading (quotes removed, doubled quotes undone).
QString JoinReminderItems(const QStringList& Items);
QStringList SplitReminderItems(const QString& Text);

// "X-VEXA." + n and the like: the other property of that group and name
// (both compared without regard to case), null when none.
TVCardField* FindGroupedField(const TCDContact& Card, const QString& Group, const QString& Name);
// Sets (an empty value removes) that property, the value split at ";".
void SetGroupedValue(TCDContact& Card, const QString& Group, const QString& Name, const QString& Value);

class TContactMapping {
public:
    // SyncIDs gets the ids of the items that took data from the server.
    TContactMapping(TDB& DB, TWDLinkList& Links, QStringList& SyncIDs);

    // Field-definition pairs (remote field id, local field id) of the
    // contacts or of the groups; custom fields without them travel not.
    TSyncInfoList* FieldPairs = nullptr;
    // Groups: their own pairs (for the parent) and the contacts' pairs
    // (for the members); remote names in IDStr.
    TSyncInfoList* GroupPairs = nullptr;
    TSyncInfoList* ContactPairs = nullptr;
    // The run log.
    std::function<void(const QString&)> Log;
    // The reminders are written inside the caller's write transaction.
    bool InTransaction = false;

    void VCardToContact(TCDContact& Card, TContact& Contact);
    // Marks the card for the batch store when its FN is not empty.
    void ContactToVCard(TContact& Contact, TCDContact& Card);
    void VCardToContactGroup(TCDContact& Card, TContactGroup& Group);
    void ContactGroupToVCard(TContactGroup& Group, TCDContact& Card);

    // The reminder of the date field idField as "X-VEXA-REMINDER." + Name.
    void FieldReminderToVCard(TContact& Contact, qint32 idField, const QString& Name, TCDContact& Card);
    void VCardToFieldReminder(const TCDContact& Card, const TVCardField& Property, TContact& Contact, qint32 idField);

private:
    qint64 RemoteFieldID(qint32 idLocal) const;
    qint32 LocalFieldID(qint64 idRemote) const;
    void LogLine(const QString& Text) const;
    void CommonToVCard(TContact& Item, TCDContact& Card, bool Group);
    void CommonToLocal(TCDContact& Card, TContact& Item, bool Group);
    void CustomFieldsToVCard(TContact& Item, TCDContact& Card, bool Group);
    void CustomFieldsToLocal(TCDContact& Card, TContact& Item, bool Group);
    void PhotoToLocal(TCDContact& Card, TContact& Contact);
    void StoreCard(TContact& Item, TCDContact& Card);

    TDB& FDB;
    TWDLinkList& FLinks;
    QStringList& FSyncIDs;
};

} // namespace CloudContacts
