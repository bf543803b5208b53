#pragma once
// The mapping between program contacts or contact groups and vCard 3.0
// cards: the standard properties through the typed slots (VCardSlots.h),
// and what vCard has no place for in the program's own "X-VEXA" properties
// (extra phones, e-mails and web addresses, custom fields carried by name,
// reminders, the private and read-only flags, a group's place in the group
// tree). The vCard files use the contact converters with the plain mapping
// (sync type 0); the address-book sync uses all four. Sync type 22 (iCloud)
// writes instant messaging in Apple's form, takes memberships from group
// cards instead of CATEGORIES and limits the photo size.

#include <QString>
#include <functional>

class TCDContact;
class TCDContactList;
class TContact;
class TContactGroup;
class TContactList;
class TSyncInfoList;

inline constexpr int VCardSyncPlain = 0;
inline constexpr int VCardSynciCloud = 22;

// What a conversion needs beside its two objects.
struct TVCardMappingOptions {
    // The item is the scratch copy of a conflict record: nothing reaches the
    // database (no reminder is read, the item is not stored, no custom field
    // definition is made).
    bool Scratch = false;
    // Reminder rows (and a new item stored before them) are written inside
    // the caller's write transaction.
    bool InTransaction = false;
    // VCardToContact, VCardToGroup: the reminder properties are read (a file
    // import, which stores its contacts at the end, reads none).
    bool ReadReminders = true;
    // VCardToContact: a card of a file, not of the program's own server
    // pairing: entries in other writers' groups are read, and what no field
    // takes (further numbers, the name's prefix and suffix, a PO box) is
    // added to the notes as "label: value" lines.
    bool FileCard = false;
    // The run's log; empty: the diagnostic log.
    std::function<void(const QString&)> Log;
    // GroupToVCard: the vCard UID of the local group idGroup (the parent
    // of X-VEXA-IDPARENT), empty when it has none. Empty function: the
    // group pairs give the parent's remote key and the address book's group
    // card with that UID key gives the UID.
    std::function<QString(qint64 idGroup)> GroupUID;
};

// Fills the contact from the card (the card is not changed). With a group
// list and a sync type other than 22 the contact's memberships follow
// CATEGORIES, groups missing from the list being created by name. A
// damaged program property or reminder is skipped with a log line naming
// the card; a picture that does not decode logs "SetPictureError".
void VCardToContact(const TCDContact& Card, TContact& Contact, TContactList* Groups, int SyncType,
                    const TVCardMappingOptions& Options = {});
// Fills the card from the contact; properties the mapping does not cover
// stay as they were. Ends by marking the card for its list's next batch
// (not when FN is empty).
void ContactToVCard(TContact& Contact, TCDContact& Card, int SyncType, const TVCardMappingOptions& Options = {});

// Fills the group from a group card, its parent from X-VEXA-IDPARENT (the
// parent's card UID, looked up by key in GroupPairs; a loop leaves the group
// at the top) and its members from the card's "X-ADDRESSBOOKSERVER-MEMBER"
// properties: every card of Book paired in ContactPairs is a member exactly
// when the group card lists its UID after "urn:uuid:".
void VCardToGroup(const TCDContact& Card, TContactGroup& Group, const TCDContactList& Book,
                  const TSyncInfoList& GroupPairs, const TSyncInfoList& ContactPairs,
                  const TVCardMappingOptions& Options = {});
// Fills a group card from the group, rewrites its member properties for the
// paired cards of Book and marks it for the batch (not when it has no name).
void GroupToVCard(TContactGroup& Group, TCDContact& Card, const TCDContactList& Book, const TSyncInfoList& GroupPairs,
                  const TSyncInfoList& ContactPairs, const TVCardMappingOptions& Options = {});
