#pragma once
// Users between two program databases: paired by name, AI users left out on
// both sides, stored only where the connection is the administrator's
// (user 1). The loaded lists stay with the run for mapping access masks.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TDB;
class TDatabase;
class TUser;
class TUserList;
class TSyncInfoList;

// The comma list of AI user ids; empty for a database without the table or
// a connection that may not read it. Other errors raise.
QString ReadAIUserIDs(TDB& DB);
// Adds the names of the users whose ids are in AIUserIDs.
void AddAIUserNames(const TUserList& Users, const QString& AIUserIDs, QStringList& Names);
// Takes every AI user (by id, or named like an AI user of the other
// database) out of the list, from the last; appends "," and each id to DroppedIDs.
void DropAIUsers(TUserList& Users, const QString& AIUserIDs, const QStringList& OtherAINames,
                 QString& DroppedIDs);
// Write access becomes the target's own read mask, or none for a read-only
// source; name, rights, active and full name travel; own bit and read mask
// stay. The source's stamp last.
void CopyUser(const TUser& Source, TUser& Target);

void SyncUsers(TDatabase& First, TDatabase& Second, TSyncInfoList& Pairs, TUserList& FirstUsers,
               TUserList& SecondUsers, quint8 Direction, bool DeleteItems);
