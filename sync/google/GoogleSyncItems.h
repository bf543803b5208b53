#pragma once
// The records the Google passes share: the remote entry of a pass (its
// remote key and one non-owning reference per kind of Google object) and
// the conflict record with the Google objects, with the search of a remote
// list by key. The reconciliation pass owns the entries; the clients own
// the objects.

#include "core/items/SyncDecisions.h"

#include <QHash>
#include <QVarLengthArray>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace GoogleCalendar {
class TGEvent;
class TGCalendar;
} // namespace GoogleCalendar
namespace GoogleTasks {
class TGList;
class TGTask;
} // namespace GoogleTasks
namespace GooglePeople {
class TGContact;
class TGGroup;
} // namespace GooglePeople
class TGDFileInfo;
class TPPPassword;

namespace GoogleSync {

struct TItemInfo {
    qint64 ID = 0; // the remote key: TextHash64 of the Google identifier
    qint32 Hash = 0;
    bool CanExport = true;
    GoogleCalendar::TGEvent* Event = nullptr;
    GooglePeople::TGContact* GContact = nullptr;
    GooglePeople::TGGroup* GGroup = nullptr;
    GoogleTasks::TGList* GList = nullptr;
    GoogleTasks::TGTask* GTask = nullptr;
    TGDFileInfo* Folder = nullptr;
    TGDFileInfo* Document = nullptr;
    GoogleCalendar::TGCalendar* GCalendar = nullptr;
};

using TItemInfoList = std::vector<std::unique_ptr<TItemInfo>>;

struct TSyncItems : ::TSyncItems {
    GoogleCalendar::TGEvent* Event = nullptr;
    GooglePeople::TGContact* Contact = nullptr;
    GooglePeople::TGGroup* Group = nullptr;
    GoogleTasks::TGTask* Task = nullptr;
    TGDFileInfo* Document = nullptr;
    TPPPassword* Password = nullptr;
};

// From the last entry to the first: the index of the first entry met whose
// ID is Key, -1 when none.
int IndexOfRemoteKey(const TItemInfoList& RemoteList, qint64 Key);

// The same answer as IndexOfRemoteKey through a hash of the keys, so a pass
// stays linear in its entries. Entries appended to or removed from the
// list are told to the index; it holds no ownership.
class TRemoteKeyIndex {
public:
    TRemoteKeyIndex() = default;
    explicit TRemoteKeyIndex(const TItemInfoList& RemoteList) { Rebuild(RemoteList); }
    void Rebuild(const TItemInfoList& RemoteList);
    // The entry IndexOfRemoteKey finds, nullptr when none.
    TItemInfo* Find(qint64 Key) const;
    // An entry appended at the end of the list.
    void Appended(TItemInfo* Entry);
    // An entry taken out of the list.
    void Removed(const TItemInfo* Entry);

private:
    // Per key its entries in list order; the last one answers.
    QHash<qint64, QVarLengthArray<TItemInfo*, 1>> FByKey;
};

} // namespace GoogleSync
