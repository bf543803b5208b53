#pragma once
// The database-to-database run: pairs two open program databases kind by
// kind in a fixed order, carrying changes one way or both and, when asked,
// deletions. The first database is the run's own connection, the second
// the other one (opened and freed by the caller).

#include "core/items/SyncInfo.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class TDB;
class TDatabase;
class TDBSyncRun;

// Direction: 1 first to second, 2 second to first, 3 both ways; ItemTypes:
// bit n = item type n; IDs: a limited run's first-database items (empty:
// a full run); CategoryIDs: the first's categories that take part. Runs on
// the calling thread; a cancel ends it at the next check without an error;
// a kind's error ends it with that error. What finished kinds committed
// stays.
void SyncDatabases(TDatabase& First, TDatabase& Second, quint8 Direction, quint32 ItemTypes, bool DeleteItems,
                   const QString& IDs, const QString& CategoryIDs, TSyncType SyncType);

// Step one of a run: two copies of one file meet as strangers. The first
// database gets a new identifier; the rows either kept for the other are
// dropped. Answers whether it had to.
bool SeparateSameIdentity(TDB& First, TDB& Second, TSyncType SyncType);

// One per-database setting carried over in a one-way run (an empty source
// removes the target's); nothing both ways.
void CopyDBParam(TDBSyncRun& Run, const QString& Name);

// Whether one of the listed events or to-dos lies in a container of a
// sync account (not the local account 1).
bool IDsHaveAccountItems(TDBSyncRun& Run, const QString& IDs);

// The tag colours of a database as "tag=colour" lines, in table order.
QStringList ReadTagColors(TDB& DB);
// Replaces a database's tag colours, in a write transaction of its own.
void WriteTagColors(TDB& DB, const QStringList& Colors);
// One way the target takes the source's colours; both ways each database
// keeps its colour of a tag both know and gains the tags only the other
// knows. Works on the run's own lists: the program-wide list is reloaded
// afterwards through the reload hook, on the user-interface thread.
void SyncTagColors(TDBSyncRun& Run);
// Reloads the program-wide tag colours from the program's own database;
// installed by the program (app/) at start-up. Called on the user-interface
// thread (queued from a sync thread) after a run stored tag colours.
void SetTagColorsReloadHook(std::function<void()> Hook);
