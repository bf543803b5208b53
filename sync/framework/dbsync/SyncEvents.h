#pragma once
// Calendar accounts (paired only), calendars and events with their series,
// participants and contact dates, between the two databases of a run.

#include <QtGlobal>

class TAccount;
class TCalendar;
class TDB;
class TDBSyncRun;
class TSyncInfoList;
class TTask;

// Both the local account, or the accounts of paired sync profiles.
bool SameAccount(const TAccount& Second, const TAccount& First, const TSyncInfoList* ProfilePairs);
// Pairs the accounts of the event kind; never creates or deletes one.
void SyncAccounts(TDBSyncRun& Run);

// The same name, and both on the local account or on paired profiles.
bool SameCalendar(TCalendar& Second, TCalendar& First, const TSyncInfoList* ProfilePairs);
// False when cancelled.
bool SyncCalendars(TDBSyncRun& Run);

// The same start, end and title, and the calendars paired.
bool SameEvent(TTask& Second, TTask& First, const TSyncInfoList& CalendarPairs);
void SyncEvents(TDBSyncRun& Run);
