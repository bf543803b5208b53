#include "sync/forms/DBSyncInstall.h"

#include "core/db/schema/Database.h"
#include "core/platform/VexaError.h"
#include "core/db/DB.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/ServerSync.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <memory>

namespace {

// The program-database imports and exports of the main window.
class TDatabaseSyncShell final : public IDatabaseSyncShell {
public:
    void SyncDatabases(TDB& This, TDatabase& Other, int Direction, quint32 Kinds, bool Option, const QString& IDs,
                       const QString& Categories, int SyncType, int* Copied, int* Unchanged) override {
        // The main window hands over a plain clone of its connection; the run
        // wants a program database object, opened on the same file alike.
        std::unique_ptr<TDatabase> opened;
        TDatabase* own = &AsProgramDatabase(This, opened);
        ResetDBSyncCounters(SyncCopiedCounts());
        ResetDBSyncCounters(SyncSkippedCounts());
        ::SyncDatabases(*own, Other, quint8(Direction), Kinds, Option, IDs, Categories, TSyncType(SyncType));
        for (int i = 0; i < DBSyncCounterCount; ++i) {
            if (Copied) Copied[i] = SyncCopiedCounts()[size_t(i)];
            if (Unchanged) Unchanged[i] = SyncSkippedCounts()[size_t(i)];
        }
    }
};

TDatabaseSyncShell DatabaseSyncShell;

} // namespace

void InstallDBSync() {
    RegisterShellInterface<IDatabaseSyncShell>(&DatabaseSyncShell);
    RegisterServerSyncAdapter();
}
