#include "sync/google/GoogleSyncItems.h"

namespace GoogleSync {

int IndexOfRemoteKey(const TItemInfoList& RemoteList, qint64 Key) {
    for (int i = int(RemoteList.size()) - 1; i >= 0; --i)
        if (RemoteList[size_t(i)]->ID == Key) return i;
    return -1;
}

void TRemoteKeyIndex::Rebuild(const TItemInfoList& RemoteList) {
    FByKey.clear();
    FByKey.reserve(qsizetype(RemoteList.size()));
    for (const auto& entry : RemoteList)
        FByKey[entry->ID].append(entry.get());
}

TItemInfo* TRemoteKeyIndex::Find(qint64 Key) const {
    const auto it = FByKey.constFind(Key);
    return it == FByKey.cend() || it->isEmpty() ? nullptr : it->back();
}

void TRemoteKeyIndex::Appended(TItemInfo* Entry) {
    FByKey[Entry->ID].append(Entry);
}

void TRemoteKeyIndex::Removed(const TItemInfo* Entry) {
    const auto it = FByKey.find(Entry->ID);
    if (it == FByKey.end()) return;
    for (qsizetype i = it->size() - 1; i >= 0; --i)
        if (it->at(i) == Entry) {
            it->remove(i);
            break;
        }
    if (it->isEmpty()) FByKey.erase(it);
}

} // namespace GoogleSync
