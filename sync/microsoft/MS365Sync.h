#pragma once
// The run of a Microsoft 365 sync profile (sync types 27 and 28, one
// driver): categories, calendars and events, to-do lists and to-dos,
// contacts, then note trees and notes through OneDrive, each kind only when
// the profile's item types hold it, with its conflicts shown after its
// passes and its delta tokens kept in the profile. The client's current
// token pair is written back at the end of every run, also after a cancel
// or a failure. Runs on the profile's sync thread with that thread's
// connection; it never asks the user to sign in.

#include <QString>
#include <functional>
#include <vector>

class TDB;
class TThreadParam;
class TSynchrThread;
struct TSyncItems;

namespace MS365Sync {

// What the run needs of the user-interface thread, and where it may stop.
struct TMS365RunUser {
    // The conflict window of one kind: true on OK with each record's
    // Direction the user's choice.
    std::function<bool(std::vector<::TSyncItems>& Records)> AskConflicts;
    // Whether the run stops at the named check ("SyncTasks", "SyncToDos",
    // "SyncContacts", "SyncNotes"); unset: the user pressed Cancel
    // (StatusCancelled).
    std::function<bool(const QString& Point)> Cancelled;
};

// The thread's conflict window (texts 1208 and 1201).
TMS365RunUser MS365ThreadUser(TSynchrThread& Thread, const QString& ProfileName);

// The whole run. Returns after a complete run or a cancel; every error
// leaves as an exception after it was logged and the tokens were stored.
void OutlookComSync(TDB& DB, TThreadParam& Profile, const TMS365RunUser& User);
void OutlookComSync(TDB& DB, TThreadParam& Profile, TSynchrThread& Thread);

// "DateRangeFrom" / "DateRangeTo": whole days, 9125 when missing or not a number.
int DateRangeDays(const QString& Text);

// Registers OutlookComSync for sync types 27 and 28 (start-up).
void RegisterMS365Sync();

} // namespace MS365Sync
