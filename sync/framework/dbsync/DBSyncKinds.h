#pragma once
// The kind codes of the database-to-database pair rows (their idDatabase),
// the three run directions, and the table of kind entries later kinds fill.

#include <QString>
#include <QtGlobal>
#include <functional>

class TDBSyncRun;

namespace DBSyncKind {
inline constexpr qint32 ContactFields = 1;
inline constexpr qint32 GroupFields = 2;
inline constexpr qint32 Contacts = 3;
inline constexpr qint32 ContactGroups = 4;
inline constexpr qint32 NoteTrees = 5;
inline constexpr qint32 Notes = 6;
inline constexpr qint32 NoteTabs = 7;
inline constexpr qint32 Categories = 8;
inline constexpr qint32 Events = 9;
inline constexpr qint32 ToDos = 10;
inline constexpr qint32 ToDoLists = 11;
inline constexpr qint32 MailAccounts = 12;
inline constexpr qint32 MailFolders = 13;
inline constexpr qint32 Messages = 14;
inline constexpr qint32 MailRules = 15;
inline constexpr qint32 NoteIcons = 16;
inline constexpr qint32 CollectedContacts = 17;
inline constexpr qint32 CollectedGroups = 18;
inline constexpr qint32 Users = 19;
inline constexpr qint32 PassEntryFields = 20;
inline constexpr qint32 PassEntries = 21;
inline constexpr qint32 PassGroups = 22;
inline constexpr qint32 SyncProfiles = 23;
inline constexpr qint32 ToDoFields = 24;
inline constexpr qint32 MailIdentities = 25;
inline constexpr qint32 SMTPServers = 26;
inline constexpr qint32 Templates = 27;
inline constexpr qint32 PGPKeys = 28;
inline constexpr qint32 NoteTabAnchors = 29;
inline constexpr qint32 CalendarAccounts = 30;
inline constexpr qint32 Calendars = 31;
// Attachments of the items of one item type: AttachmentsBase + the type.
inline constexpr qint32 AttachmentsBase = 100;
inline constexpr qint32 Attachments(int ParentItemType) { return AttachmentsBase + ParentItemType; }
} // namespace DBSyncKind

// Run directions: bit 1 first to second, bit 2 second to first.
namespace DBSyncDirection {
inline constexpr quint8 FirstToSecond = 1;
inline constexpr quint8 SecondToFirst = 2;
inline constexpr quint8 BothWays = 3;
inline constexpr bool ToSecond(quint8 Direction) { return (Direction & FirstToSecond) != 0; }
inline constexpr bool ToFirst(quint8 Direction) { return (Direction & SecondToFirst) != 0; }
} // namespace DBSyncDirection

// The entries of the kinds built on top of this scheme (contacts, notes,
// events, mail, passwords, links, profiles, templates, keys). An empty
// entry raises an error naming the kind when the run reaches it.
struct TDBSyncKinds {
    using TEntry = std::function<void(TDBSyncRun& Run)>;
    TEntry Contacts, CollectedContacts, NoteIcons, Notes, Events, ToDos, Accounts, Messages, Passwords,
        ItemLinks, SyncProfiles, Templates, PGPKeys;
};
TDBSyncKinds& DBSyncKinds();
// Calls the entry, or raises an error naming the kind when it is empty.
void RunDBSyncKind(const TDBSyncKinds::TEntry& Entry, const QString& KindName, TDBSyncRun& Run);
