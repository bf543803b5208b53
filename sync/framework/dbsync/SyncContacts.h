#pragma once
// Contacts and contact groups between the two databases of a run, with
// their field definitions (address blocks of five fields kept together),
// date-field reminders, attachments and the contacts view layout. Runs
// once for the ordinary contacts and once for the addresses collected from
// mail.

#include <QtGlobal>

class TDB;
class TDBSyncRun;
class TContact;
class TContactField;
class TContactFieldList;
class TSyncInfoList;

// Fields 1, 2, 21 and 80 equal, and both on the local account or on
// accounts whose sync profiles are paired (no pair list: no match).
bool SameContact(TContact& Second, TContact& First, const TSyncInfoList* ProfilePairs);

// A built-in id equal to the first's; otherwise two custom fields of one
// type and name (an address head: its block name; an address part: its
// name, and the heads paired).
bool SameContactField(const TContactField& Second, const TContactField& First, const TSyncInfoList& Pairs);
void CopyContactField(const TContactField& Source, TContactField& Target);
// The lists are the contact lists' own; ends committed or rolled back.
void SyncContactFields(TDB& First, TDB& Second, TContactFieldList& FirstFields, TContactFieldList& SecondFields,
                       TSyncInfoList& Pairs, quint8 Direction, bool DeleteItems);

// Contacts, then groups. Collected: the pass of the collected addresses
// (kinds 17 and 18), which has no field definitions and no layout.
void SyncContacts(TDBSyncRun& Run, bool Collected);
