#pragma once
// Small rules of a database-to-database run: the program-wide counters of
// copied and unchanged items, name=value merging for tag colours, comma
// lists of identifiers and the translation of access masks between the
// user bits of two databases.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <atomic>

class TUserList;

// Indexed by item type; reset only by the callers that read them.
inline constexpr int DBSyncCounterCount = 18;
using TDBSyncCounters = std::array<std::atomic<int>, DBSyncCounterCount>;
TDBSyncCounters& SyncCopiedCounts();
TDBSyncCounters& SyncSkippedCounts();
void ResetDBSyncCounters(TDBSyncCounters& Counters);

// For each Source line, in order: Target takes its value when Target's value
// of that name is empty.
void MergeNameValues(QStringList& Target, const QStringList& Source);

// True when ID is an entry of the comma list.
bool IsInIDList(const QString& IDs, qint64 ID);

// Rebuilds Mask bit by bit: the user of UsersFrom owning a bit, then the
// user of UsersTo of the same name, whose bit is set in the result.
qint64 MapUserMask(qint64 Mask, const TUserList& UsersFrom, const TUserList& UsersTo);

// The run direction of a profile's sync direction: two ways 3, from the
// program 1, to the program 2.
quint8 DirectionOfProfile(quint8 SyncDirection);
