#pragma once
// The adapters of the sync types: per type the function that does a run's
// work (on the run's thread, with its own connection, the loaded profile and
// the run) and, for the types with a thread class of their own, the factory
// of that thread. Each adapter's folder registers its entries at start-up
// (app/ calls their registration functions); the framework links no adapter.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class TDB;
class TThreadParam;
class TSynchrThread;
class TBaseSynchrThread;

using TSyncAdapter = std::function<void(TDB& DB, TThreadParam& Profile, TSynchrThread& Thread)>;
// The DAV runs also get the collection address (empty: the profile's own).
using TDAVSyncAdapter =
    std::function<void(TDB& DB, const QString& URL, TThreadParam& Profile, TSynchrThread& Thread)>;
using TSyncThreadFactory = std::function<std::unique_ptr<TBaseSynchrThread>(qint32 idThread, TDB& DB)>;

// What a run of a sync type does.
enum class TSyncWork {
    Nothing,  // the type has no work: the run loads its profile and ends
    Adapter,  // a registered adapter
    CalDAV,   // the CalDAV adapter, with the profile's address
    CardDAV,  // the CardDAV adapter, with the profile's address
    ICloud,   // CalDAV then CardDAV, by the profile's item types
    Feed,     // the feed run of the import folder
    OwnThread // a thread class of its own (its own DoSync)
};

namespace TSyncAdapters {
// What the dispatch table says for a type (any value; above 30: Nothing).
TSyncWork WorkOf(int SyncType);

void Register(int SyncType, TSyncAdapter Adapter);
void RegisterCalDAV(TDAVSyncAdapter Adapter);
void RegisterCardDAV(TDAVSyncAdapter Adapter);
void RegisterThreadFactory(int SyncType, TSyncThreadFactory Factory);
// The root address of the iCloud calendar service (ending in "/"), given by
// the DAV adapter's registration.
void SetICloudCalDAVRoot(const QString& URL);

TSyncAdapter Adapter(int SyncType);
TDAVSyncAdapter CalDAV();
TDAVSyncAdapter CardDAV();
TSyncThreadFactory ThreadFactory(int SyncType);
QString ICloudCalDAVRoot();
// Whether this build can do the work of the type (types with nothing to do
// count as able).
bool Registered(int SyncType);

// Forgets every registration (tests).
void ClearForTesting();
} // namespace TSyncAdapters
