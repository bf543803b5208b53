#pragma once
// The schema version of a program database and its upgrade.

#include <QString>
#include <QtGlobal>
#include <functional>

class QDateTime;
class TDatabase;

// The version of the schema this program makes and uses: major × 16 +
// minor (26.7).
inline constexpr quint16 CurrentSchemaVersion = 423;

// The statement that marks a database as of CurrentSchemaVersion; the
// creation scripts' last step.
QString SchemaVersionStatement();

// Reads the stored version into Version and decides whether the open
// database may be used: the current version for every user (the owner also
// gets the AI logins' rights topped up); a newer one for nobody; an older
// one only after the owner brought it up to date. False tells the caller to
// close the database and report why. Before the first step the owner's
// local file is copied beside it (UpgradeCopyName); cancelling that copy
// answers False and leaves the database unchanged. A version older than
// OldestUpgradableSchemaVersion raises with a message instead of running
// part of the chain; a failing step raises and leaves the version of the
// last finished script.
bool UpgradeSchema(TDatabase& Database, quint16& Version);

// The oldest stored version the steps of this program take up to date.
int OldestUpgradableSchemaVersion();

// The name of the copy made before an upgrade: my.vexa copied at 14:05 on
// 31 January 2024 gives my.backup_convert_20240131_1405.vexa.bak.
QString UpgradeCopyName(const QString& FileName, const QDateTime& LocalTime);

// Adds the AI logins' missing rights; answers how many were added. Set once
// at start-up by the AI host; unset, nothing happens.
using TTopUpAIUserGrantsHook = std::function<int(TDatabase& Database)>;
void SetTopUpAIUserGrantsHook(TTopUpAIUserGrantsHook hook);
