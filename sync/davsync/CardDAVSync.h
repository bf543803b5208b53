#pragma once
// The CardDAV account adapter: the contacts of a CardDAV profile (sync type
// 23), and the contacts and contact groups of an iCloud profile (type 22),
// kept equal to one address book on the user's server through the
// reconciliation passes of the sync framework; the conflicts of both passes
// are offered once, at the end of the run.

#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/DAVSyncRecords.h"
#include "sync/framework/ReconcilePass.h"

#include <QString>
#include <functional>
#include <vector>

class TCDAddressbook;
class TContactList;
class TDB;
class TSyncInfoList;
class TSynchrThread;
class TThreadParam;

namespace CardDAVSyncKinds {
// idDatabase of the pairs.
inline constexpr qint32 dbContacts = -1;
inline constexpr qint32 dbGroups = -2;
} // namespace CardDAVSyncKinds

using TCardDAVRun = Reconcile::TReconcileRun<CloudSync::TItemInfo, CloudSync::TSyncItems>;

// The lists of one run, shared by its passes and the conflict step.
struct TCardDAVRunLists {
    TCDAddressbook& Addressbook;
    TContactList& Contacts;
    TContactList& Groups;
    TSyncInfoList& ContactPairs;
    TSyncInfoList& GroupPairs;
    TThreadParam& Profile;
    qint32 idAccount = 1;
    // The run's log (empty: AddLog only).
    std::function<void(const QString&)> Log;
    // The cards of the book are loaded already (else the contacts pass
    // loads them).
    bool CardsLoaded = false;
};

using TCardDAVPassKind = Reconcile::TPassKind<CloudSync::TItemInfo, CloudSync::TSyncItems>;
// What the two passes are made of.
TCardDAVPassKind CardDAVContactsKind(TCardDAVRunLists& Lists);
TCardDAVPassKind CardDAVGroupsKind(TCardDAVRunLists& Lists);
// The cards of the book: all in one query (iCloud), else the ETag listing
// and multigets of 50 over at most 10 threads.
void LoadCardDAVCards(TCDAddressbook& Book, bool ICloud);

// The contacts pass; false when the user cancelled.
bool SyncCardDAVContacts(TCardDAVRun& Run, TCardDAVRunLists& Lists);
// The groups pass (iCloud only); no progress, no cancellation.
bool SyncCardDAVGroups(TCardDAVRun& Run, TCardDAVRunLists& Lists);
// The conflict step: asks once for the conflicts of both passes and, when
// confirmed, applies them, stores both lists, sends the batch and stores
// the pairs. False when nothing was applied.
bool ApplyCardDAVConflicts(TCardDAVRun& Run, TCardDAVRunLists& Lists, const Reconcile::TAskConflicts& Ask);

// The whole run (URL empty for iCloud). Ask shows the conflict list.
void CardDAVSyncRun(TDB& DB, const QString& URL, TThreadParam& Profile, const Reconcile::TAskConflicts& Ask);
// The entry the sync thread calls.
void CardDAVSync(TDB& DB, const QString& URL, TThreadParam& Profile, TSynchrThread& Thread);

// Registers CardDAVSync for the CardDAV and iCloud profiles.
void RegisterCardDAVSync();
