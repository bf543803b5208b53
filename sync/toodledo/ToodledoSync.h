#pragma once
// The Toodledo sync adapter (sync type 15): the account's folders pair with
// to-do lists and note trees, its tasks (one level of subtasks on a paid
// account) with to-dos and its notes with notes, in the profile's direction,
// with deletions when allowed and a conflict list for pairs changed on both
// sides. Pairs are sync-info rows of type 15 with the profile as device:
// -1 tasks, -2 notes, -3 folders of note trees, -4 folders of to-do lists;
// a remote identifier is kept as the TextHash64 of its ID.

#include "core/utils/DateTime.h"
#include "core/items/SyncDecisions.h"

#include <QString>
#include <functional>
#include <vector>

class TDB;
class TThreadParam;
class TSynchrThread;
class TTldNote;
class TTldTask;
class TToodledo;

namespace TldSync {
// The conflict record: the window's six fields and the remote item (one of
// the two is set).
struct TSyncItems : ::TSyncItems {
    TTldTask* Task = nullptr;
    TTldNote* Note = nullptr;
};
} // namespace TldSync

// The tolerance of the remote change stamps: 10 seconds, in days.
constexpr double TldChangeMargin = 1.0 / 8640.0;

// Shows the conflicts; true when the user confirmed (the choices in each
// record's Direction).
using TTldConflictHandler = std::function<bool(std::vector<::TSyncItems>& Items)>;
// Asks for an authorization code when the stored tokens are refused.
using TTldCodeHandler = std::function<void(const QString& URL, QString& Code)>;

// The run of a profile on its sync thread with the thread's connection.
void ToodledoSync(TDB& DB, TThreadParam& ThreadParam, TSynchrThread& Thread);
// The run itself, with the conflict window and the sign-in given.
void ToodledoSyncRun(TDB& DB, TThreadParam& ThreadParam, const TTldConflictHandler& Conflicts,
                     const TTldCodeHandler& CodeRequest);
// The sign-in of the set-up wizard: always shows the sign-in window and
// exchanges its code; on success both arguments hold the new pair.
void ToodledoSignIn(QString& AccessToken, QString& RefreshToken);
// The same for the wizard's table of sign-ins (one function under both names).
inline void ToodledoGetTokens(QString& AccessToken, QString& RefreshToken) {
    ToodledoSignIn(AccessToken, RefreshToken);
}
// A client with the program's registration and proxy.
void TldSetupClient(TToodledo& Client);

// Registers the adapter for sync type 15; app/ calls it once.
void InstallToodledo();
