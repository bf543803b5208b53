#pragma once
// The schema version of a program database and its upgrade.

#include <QString>
#include <QtGlobal>
#include <functional>

class QDateTime;
class TDatabase;

// The version of the schema this program makes and uses: major × 16 +
// minor (26.6). The file format is shared with every program of that
// version, so it does not move.
inline constexpr quint16 CurrentSchemaVersion = 422;

// Earlier builds of this program wrote 26.7 (423): the 26.6 shape with a
// position column in the mail rules' conditions and actions, and the mail
// folders' change-mark tables. The owner's open takes such a file back to
// 26.6 (ConvertFromEarlierBuild); anything newer is refused.
inline constexpr quint16 EarlierBuildSchemaVersion = 423;

// The statement that marks a database as of CurrentSchemaVersion; the
// creation scripts' last step.
QString SchemaVersionStatement();

// Reads the stored version into Version and decides whether the open
// database may be used: the current version for every user (the owner also
// gets the AI logins' rights topped up); a newer one for nobody, except the
// earlier builds' 26.7 that the owner's open converts back; an older one
// only after the owner brought it up to date. False tells the caller to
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
