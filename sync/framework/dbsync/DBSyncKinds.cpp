/*
 * Ties each kind of a database-to-database run to the function that reconciles it. The table is
 * built on the first call of DBSyncKinds, and later calls return the same changeable instance.
 * RunDBSyncKind then calls one entry with the run, which carries both connections, the direction
 * and the pair lists.
 */
#include "sync/framework/dbsync/DBSyncKinds.h"

#include "core/platform/VexaError.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/SyncContacts.h"
#include "sync/framework/dbsync/SyncEvents.h"
#include "sync/framework/dbsync/SyncItemLinks.h"
#include "sync/framework/dbsync/SyncMessages.h"
#include "sync/framework/dbsync/SyncNotes.h"
#include "sync/framework/dbsync/SyncPasswords.h"
#include "sync/framework/dbsync/SyncProfiles.h"
#include "sync/framework/dbsync/SyncToDos.h"

TDBSyncKinds& DBSyncKinds() {
    // Every kind of the run is built in this library.
    static TDBSyncKinds kinds = [] {
        TDBSyncKinds k;
        // Contacts and collected contacts share one function; the flag tells them apart.
        k.Contacts = [](TDBSyncRun& Run) { SyncContacts(Run, false); };
        k.CollectedContacts = [](TDBSyncRun& Run) { SyncContacts(Run, true); };
        k.NoteIcons = [](TDBSyncRun& Run) {
            // Run.Pairs opens the list on first use and the run keeps owning it, so the callee
            // gets a reference it must not free.
            SyncNoteIcons(Run.First, Run.Second, Run.Pairs(DBSyncKind::NoteIcons), Run.Direction, Run.DeleteItems);
        };
        k.Notes = [](TDBSyncRun& Run) { SyncNotes(Run); };
        k.ToDos = [](TDBSyncRun& Run) { SyncToDos(Run); };
        k.Accounts = [](TDBSyncRun& Run) { SyncAccounts(Run); };
        k.Events = [](TDBSyncRun& Run) { SyncEvents(Run); };
        k.ItemLinks = [](TDBSyncRun& Run) { SyncItemLinks(Run); };
        k.Passwords = [](TDBSyncRun& Run) { SyncPasswords(Run); };
        k.Messages = [](TDBSyncRun& Run) { SyncMessages(Run); };
        k.SyncProfiles = [](TDBSyncRun& Run) {
            SyncProfiles(Run.First, Run.Second, Run.Pairs(DBSyncKind::SyncProfiles), Run.Direction, Run.DeleteItems,
                         Run.SyncType);
        };
        k.Templates = [](TDBSyncRun& Run) {
            // The pair list passed here is that of the categories, not of the templates; asking
            // for it opens it if no earlier kind did.
            SyncTemplates(Run.First, Run.Second, &Run.Pairs(DBSyncKind::Categories), Run.Direction, Run.DeleteItems,
                          Run.SyncType);
        };
        k.PGPKeys = [](TDBSyncRun& Run) { SyncPGPKeys(Run.First, Run.Second, Run.Direction, Run.DeleteItems, Run.SyncType); };
        return k;
    }();
    return kinds;
}

void RunDBSyncKind(const TDBSyncKinds::TEntry& Entry, const QString& KindName, TDBSyncRun& Run) {
    // Calling an empty std::function would raise std::bad_function_call, which doesn't say which
    // kind was meant.
    if (!Entry) throw EVexaError(QStringLiteral("Database sync of %1 is not available.").arg(KindName));
    Entry(Run);
}
