#pragma once
// The rules the Google contact and group passes share: when a person and a
// new local contact (or a Google group and a new local group) are the same
// entry, the run-local keys of persons created in this run until the batch
// gives them resource names, the unique group name, and the settling of
// those keys (and of the pair times) after the batch.

#include "core/utils/DateTime.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/google/GoogleSyncItems.h"

#include <QHash>
#include <QSet>
#include <QString>

class TContact;
class TContactList;
class TGContacts;
class TSyncInfoList;
namespace GooglePeople {
class TGContact;
class TGGroup;
} // namespace GooglePeople

namespace GoogleSync {

// Same given, family and middle name (fields 1, 2, 16). Entries without
// any of the three also need the same company (field 21 against the work
// organisation) and the same first e-mail address (fields 5, 25, 49
// against the person's addresses), so two nameless entries of two
// companies stay apart.
bool GooglePersonMatches(GooglePeople::TGContact& Person, TContact& Local);
// The formatted name equals the local name (field 80), also behind
// "System Group: "; "contactGroups/starred" matches "Starred in Android".
bool GoogleGroupMatches(const GooglePeople::TGGroup& Group, TContact& LocalGroup);
// Name, or when a Google group of that name exists, its stem (cut before
// a "-<number>" ending) with "-1", "-2", ... until no group bears it.
QString UniqueGoogleGroupName(const QString& Name, const TGContacts& Contacts);

// The pair keys of persons created in this run: run-local numbers that no
// loaded remote key uses, each naming its person until the batch store.
class TGoogleProvisionalKeys {
public:
    // Remote keys of the loaded persons (TextHash64 of their names).
    void SetRemoteKeys(const QSet<qint64>& Keys) { FRemote = Keys; }
    qint64 Add(GooglePeople::TGContact* Person);
    // The person of Key while it is still in the client's list; none else.
    GooglePeople::TGContact* Resolve(qint64 Key, const TGContacts& Contacts) const;
    bool IsProvisional(qint64 Key) const { return FPersons.contains(Key); }

private:
    QSet<qint64> FRemote;
    QHash<qint64, GooglePeople::TGContact*> FPersons;
    qint64 FNext = 1;
};

// After the batch store: every contact pair with Hash 1 whose key names a
// person that now has a resource name gets TextHash64 of that name and
// Hash 0. Every pair of a person the batch wrote takes the person's update
// time as its time when that is later than PairStamp, so the next run does
// not see its own write as a change on Google.
void SettleGoogleContactPairs(TSyncInfoList& Pairs, TGContacts& Contacts, const TGoogleProvisionalKeys& Keys,
                              TDateTime PairStamp);

inline constexpr qint32 ContactsKindKey = -2;
inline constexpr qint32 ContactGroupsKindKey = -3;

// The contact pass as a pass of Run (whose profile gives the device, the
// direction and DeleteItems): local contacts of idAccount against the
// account's persons, pairs of kind -2. Persons are changed in memory and
// sent in one batch at the pass's store step, after which the provisional
// keys are settled. LocalGroups and GroupPairs (kind -3, loaded) carry the
// memberships; either may be null. False when cancelled.
bool SyncGoogleContacts(Reconcile::TReconcileRun<TItemInfo, TSyncItems>& Run, qint32 idAccount, TGContacts& Contacts,
                        TContactList& LocalContacts, TContactList* LocalGroups, TSyncInfoList& ContactPairs,
                        const TSyncInfoList* GroupPairs, TGoogleProvisionalKeys& Keys);

// The local name (field 80) from the formatted name, and the members of the
// persons that have contact pairs.
void GoogleGroupToLocal(GooglePeople::TGGroup& Group, TContact& LocalGroup, TGContacts& Contacts,
                        const TSyncInfoList& ContactPairs);
// Not for system groups: a unique name from the local one (stored at
// once), then the memberships of every paired person (provisional keys
// included), not stored.
void LocalGroupToGoogle(TContact& LocalGroup, GooglePeople::TGGroup& Group, TGContacts& Contacts,
                        const TSyncInfoList& ContactPairs, const TGoogleProvisionalKeys& Keys);

// The group pass as a pass of Run: local groups against the Google groups
// (the system groups "all" and "myContacts" left out), pairs of kind -3.
// Group changes are sent at once; memberships go with the persons' batch.
bool SyncGoogleGroups(Reconcile::TReconcileRun<TItemInfo, TSyncItems>& Run, qint32 idAccount, TGContacts& Contacts,
                      TContactList& LocalGroups, TSyncInfoList& GroupPairs, const TSyncInfoList& ContactPairs,
                      const TGoogleProvisionalKeys& Keys);

// The user's choices on the conflicts of both passes of Run: 0 copies the
// local side to Google, any other choice but 2 the Google side here.
bool ApplyGoogleContactConflicts(Reconcile::TReconcileRun<TItemInfo, TSyncItems>& Run,
                                 const Reconcile::TAskConflicts& Ask);

} // namespace GoogleSync
