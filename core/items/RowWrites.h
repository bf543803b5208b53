#pragma once
// Writes of rows no list object holds: pair rows and profile rows cleared
// in bulk, the user's row of database parameters, and the rows an item's
// editor leaves to others (assignees, links, layouts). Each call holds
// write transaction 1, joining it when the caller holds it already.

#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <initializer_list>
#include <utility>

class TDB;

// ---- pair rows ----------------------------------------------------------
// Every pair row of a kind; of one profile or account (idDevice); of one
// database or folder of it (idDatabase).
void DeleteSyncInfos(TDB& DB, qint32 SyncType);
void DeleteSyncInfos(TDB& DB, qint32 SyncType, qint64 idDevice);
void DeleteSyncInfos(TDB& DB, qint32 SyncType, qint64 idDevice, qint64 idDatabase);
// The pair row of one local record.
void DeleteSyncInfoOfLocal(TDB& DB, qint32 SyncType, qint64 idDevice, qint64 idDatabase, qint64 idLocalRecord);
// The pair rows whose local event (Events) or to-do (ToDos) is gone; with
// both, those whose record is neither.
void DeleteStaleSyncInfos(TDB& DB, qint32 SyncType, qint64 idDevice, qint64 idDatabase, bool Events, bool ToDos);
// The pair rows of a local record (of database 0) point at its new id.
void MoveSyncInfosToLocal(TDB& DB, qint32 SyncType, qint64 idDevice, qint64 From, qint64 To);

// ---- profile rows -------------------------------------------------------
void DeleteSyncProfileRow(TDB& DB, qint32 idThread);
// The profiles of a session that were never saved (kind 0).
void DeleteUnsavedSyncProfiles(TDB& DB);
// Profiles of a kind the program no longer runs become unsaved ones.
void RetireSyncProfiles(TDB& DB, qint32 SyncType);

// ---- the user's row of database parameters ------------------------------
// Column names come from the program, never from input; a value is an
// integer, a text (stored as UTF-8) or null (an invalid QVariant). A user
// without a row yet gets one.
using TParamColumn = std::pair<const char*, QVariant>;
void WriteDatabaseParams(TDB& DB, std::initializer_list<TParamColumn> Columns);
