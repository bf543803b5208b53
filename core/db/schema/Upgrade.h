#pragma once
// The schema version of a program database and its upgrade.

#include <QtGlobal>
#include <functional>

class TDatabase;

// The version of the schema this program makes and uses: major × 16 +
// minor (26.6).
inline constexpr quint16 CurrentSchemaVersion = 422;

// Reads the stored version into Version and decides whether the open
// database may be used: the current version for every user (the owner also
// gets the AI logins' rights topped up); a newer one for nobody; an older
// one only after the owner brought it up to date. False tells the caller to
// close the database and report why.
bool UpgradeSchema(TDatabase& Database, quint16& Version);

// Adds the AI logins' missing rights; answers how many were added. Set once
// at start-up by the AI host; unset, nothing happens.
using TTopUpAIUserGrantsHook = std::function<int(TDatabase& Database)>;
void SetTopUpAIUserGrantsHook(TTopUpAIUserGrantsHook hook);
