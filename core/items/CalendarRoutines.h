#pragma once
// Routines around events that work on the database rather than on loaded
// items: the per-day counts with holiday marks that the calendar frame, the
// main window and the reports show (answered from a 400-day cache), the
// overlap and busy counts the event editor asks for, item accounts, the
// sync accounts that made a calendar or to-do list, and the recently used
// locations.

#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TDB;

// Live events (of the calendars shown) and scheduled to-dos on Day; Holiday
// is set when a holiday event falls on it. 0 without a connection or with
// the calendar module off. Only for the user-interface thread.
int GetDaySummary(TDB& DB, TDateTime Day, bool& Holiday);
// Forgets the cache (tests, and a database closed for good).
void ResetDaySummary();

// Other live events of the calendar overlapping From..To: only all-day ones
// when AllDay, only timed ones otherwise.
int CountOverlappingTasks(TDB& DB, TDateTime From, TDateTime To, qint64 idTask, bool AllDay, qint32 idCalendar);
// Other live busy events of the calendar overlapping From..To or starting
// exactly at From; with AllDay only all-day ones.
int CountExclusiveTasks(TDB& DB, TDateTime From, TDateTime To, qint64 idTask, bool AllDay, qint32 idCalendar);

// idAccount, its account row made first (named Name) when there is none.
qint32 EnsureAccount(TDB& DB, qint32 idAccount, const QString& Name);
// The name of the account of ItemType's accounts; empty when none.
QString GetAccountName(TDB& DB, qint32 idAccount, TItemType ItemType);

// Deletes every sync account that made the calendar or to-do list id.
void DeleteSyncAccountsOfContainer(TDB& DB, qint64 id);
// Renames and recolours every sync account that made the container, and the
// container with it.
void UpdateSyncAccountsOfContainer(TDB& DB, qint64 id, const QString& Name, qint32 Color);

// Up to 20 locations of live events and to-dos, the most recently changed
// first, each once (compared without case).
void LoadRecentLocations(TDB& DB, QStringList& List);
void StoreRecentLocations(TDB& DB, const QStringList& List);
