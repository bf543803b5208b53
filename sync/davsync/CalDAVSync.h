#pragma once
// One run of a CalDAV account (sync types 9 and 22): the client set up from
// the profile, discovery of the collections, the container passes, one
// item pass per collection with its conflict step, and the sync tokens kept
// in the profile for the next run. Runs on the profile's sync thread with
// its own connection; raises on failure (the thread keeps the text).

#include <QString>
#include <functional>
#include <vector>

struct TSyncItems;
class TDB;
class TSynchrThread;
class TThreadParam;

namespace CalDAVSync {

// The conflict step's question: true on OK with each record's Direction
// the user's choice.
using TAskConflicts = std::function<bool(std::vector<::TSyncItems>& Items)>;

void CalDAVSync(TDB& DB, const QString& URL, TThreadParam& Profile, TSynchrThread& Thread);
// The run with the conflict question given (tests, other callers).
void CalDAVSyncRun(TDB& DB, const QString& URL, TThreadParam& Profile, const TAskConflicts& Ask);

// Registers the run for sync types 9 and 22 (events and to-dos).
void RegisterCalDAVSync();

} // namespace CalDAVSync
