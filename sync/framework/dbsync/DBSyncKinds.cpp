#include "sync/framework/dbsync/DBSyncKinds.h"

#include "core/platform/VexaError.h"

TDBSyncKinds& DBSyncKinds() {
    static TDBSyncKinds kinds;
    return kinds;
}

void RunDBSyncKind(const TDBSyncKinds::TEntry& Entry, const QString& KindName, TDBSyncRun& Run) {
    if (!Entry) throw EVexaError(QStringLiteral("Database sync of %1 is not available.").arg(KindName));
    Entry(Run);
}
