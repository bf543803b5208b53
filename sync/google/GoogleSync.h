#pragma once
// The run of a Google sync profile (sync type 6): the sign-in when the
// profile holds no tokens, then each selected kind in a fixed order
// (calendars and events, to-dos, contacts and groups, notes, passwords),
// each kind on a client of its own with the profile's tokens, its
// conflicts shown after its passes and the client's tokens written back
// into the profile after it. Runs on the profile's sync thread with that
// thread's connection; it needs the user only through TGoogleRunUser.

#include "sync/framework/ReconcilePass.h"
#include "sync/google/GooglePassSync.h"

#include <QString>
#include <functional>

class TDB;
class TThreadParam;
class TSynchrThread;

namespace GoogleSync {

// What the run needs of the user-interface thread, and where it may stop.
struct TGoogleRunUser {
    // The browser sign-in for the profile (TInputCode); changes the
    // profile's tokens in memory when it succeeds.
    std::function<void(TThreadParam& Profile)> SignIn;
    // The conflict window of one kind: true on OK with each record's
    // Direction the user's choice.
    Reconcile::TAskConflicts AskConflicts;
    // The password step's prompt and conflict window.
    TPassStepUser Pass;
    // Whether the run stops at the named check ("SyncTasks", "CalendarsStore",
    // "SyncToDos", "SyncContacts", "SyncGroups", "GContactsStore",
    // "SyncNotes"); unset: the user pressed Cancel (StatusCancelled).
    std::function<bool(const QString& Point)> Cancelled;
};

// Everything through the run's thread: its synchronised calls for the
// sign-in, the conflict windows (texts 1208 and 1201) and the
// master-password prompt.
TGoogleRunUser GoogleThreadUser(TSynchrThread& Thread, const QString& ProfileName);

// The whole run. Returns after a complete run, a cancel or a declined
// sign-in; every error leaves as an exception after it was logged (the
// sign-in error EGoogleTokenError empties and stores both tokens first).
void SyncGoogle(TDB& DB, TThreadParam& Profile, const TGoogleRunUser& User);
void SyncGoogle(TDB& DB, TThreadParam& Profile, TSynchrThread& Thread);

// The run's item account: the profile's number when the types hold
// contacts, notes, events or to-dos and "SyncCalendars" is "1" (its
// account row made when missing), else 1.
qint32 GoogleRunAccount(TDB& DB, TThreadParam& Profile);

// Registers SyncGoogle for sync type 6 with the sync framework (start-up).
void RegisterGoogleSync();

} // namespace GoogleSync
