/*
 * Sorts sync types by the kind of work their runs do, and keeps the functions registered for that
 * work in one process-wide registry behind one mutex. WorkOf is a fixed table that needs no lock.
 * The registration functions fill the registry, the getters hand out copies, and Registered joins
 * table and registry. A getter answers an empty function for work nobody registered, so a caller
 * tests the result before calling it.
 */
#include "sync/framework/SyncAdapters.h"

#include "core/items/SyncInfo.h"

#include <QHash>
#include <mutex>

namespace {

struct TAdapterRegistry {
    std::mutex Lock;
    QHash<int, TSyncAdapter> Adapters;
    QHash<int, TSyncThreadFactory> Factories;
    TDAVSyncAdapter CalDAV;
    TDAVSyncAdapter CardDAV;
    QString ICloudRoot;
};

// Built on first use, so a registration finds it ready whatever the order of static
// initialisation.
TAdapterRegistry& Registry() {
    static TAdapterRegistry registry;
    return registry;
}

} // namespace

namespace TSyncAdapters {

TSyncWork WorkOf(int SyncType) {
    switch (SyncType) {
    case stOutlook:
    case stGoogle:
    case stToodledo:
    case stiPhone:
    case stAndroid:
    case stOutlookCom:
    case stMSToDo:
    case stVexaServer:
        return TSyncWork::Adapter;
    case stCalDav:
        return TSyncWork::CalDAV;
    case stCardDav:
        return TSyncWork::CardDAV;
    case stiCloud:
        return TSyncWork::ICloud;
    case stiCalFeed:
        return TSyncWork::Feed;
    case stOwnCloud:
    case stVexaCloud:
        return TSyncWork::OwnThread;
    default:
        return TSyncWork::Nothing;
    }
}

void Register(int SyncType, TSyncAdapter Adapter) {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    // A second registration of a type replaces the first.
    r.Adapters.insert(SyncType, std::move(Adapter));
}

void RegisterCalDAV(TDAVSyncAdapter Adapter) {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    r.CalDAV = std::move(Adapter);
}

void RegisterCardDAV(TDAVSyncAdapter Adapter) {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    r.CardDAV = std::move(Adapter);
}

void RegisterThreadFactory(int SyncType, TSyncThreadFactory Factory) {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    r.Factories.insert(SyncType, std::move(Factory));
}

void SetICloudCalDAVRoot(const QString& URL) {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    r.ICloudRoot = URL;
}

// Answers a copy, so the adapter runs with the lock released and a long run does not hold up the
// lookups of others.
TSyncAdapter Adapter(int SyncType) {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    return r.Adapters.value(SyncType);
}

TDAVSyncAdapter CalDAV() {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    return r.CalDAV;
}

TDAVSyncAdapter CardDAV() {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    return r.CardDAV;
}

TSyncThreadFactory ThreadFactory(int SyncType) {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    return r.Factories.value(SyncType);
}

QString ICloudCalDAVRoot() {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    return r.ICloudRoot;
}

// Takes no lock itself: the getters do, and the mutex is not recursive.
bool Registered(int SyncType) {
    switch (WorkOf(SyncType)) {
    case TSyncWork::Nothing:
    case TSyncWork::Feed:
        return true;
    case TSyncWork::Adapter:
        return bool(Adapter(SyncType));
    case TSyncWork::CalDAV:
        return bool(CalDAV());
    case TSyncWork::CardDAV:
        return bool(CardDAV());
    case TSyncWork::ICloud:
        // Asks for both, as the profile's item types are unknown here. Dispatch is finer: a
        // profile with contacts alone runs with just the CardDAV adapter.
        return CalDAV() && CardDAV();
    case TSyncWork::OwnThread:
        return bool(ThreadFactory(SyncType));
    }
    return false;
}

void ClearForTesting() {
    auto& r = Registry();
    std::lock_guard guard(r.Lock);
    r.Adapters.clear();
    r.Factories.clear();
    r.CalDAV = {};
    r.CardDAV = {};
    r.ICloudRoot.clear();
}

} // namespace TSyncAdapters
