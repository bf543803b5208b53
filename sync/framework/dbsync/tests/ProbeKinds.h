#pragma once
// The later kinds as the interrupted-run tests stand them in: to-dos bring
// their field definitions and the attachments of notes whose pairs the
// scenario stored itself; every other kind does nothing.

#include "core/items/TaskField.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/SyncAttachments.h"
#include "sync/framework/dbsync/SyncFieldDefs.h"

namespace vexatest {

inline void InstallProbeKinds() {
    TDBSyncKinds& k = DBSyncKinds();
    for (TDBSyncKinds::TEntry* e : {&k.Contacts, &k.CollectedContacts, &k.NoteIcons, &k.Notes, &k.Events, &k.ToDos,
                                     &k.Accounts, &k.Messages, &k.Passwords, &k.ItemLinks, &k.SyncProfiles,
                                     &k.Templates, &k.PGPKeys})
        *e = [](TDBSyncRun&) {};
    k.ToDos = [](TDBSyncRun& Run) {
        TTaskFieldList first(Run.First, itToDo), second(Run.Second, itToDo);
        SyncFieldDefs(Run.First, Run.Second, first, second, Run.Pairs(DBSyncKind::ToDoFields), Run.Direction,
                      Run.DeleteItems);
        SyncAttachments(Run.First, Run.Second, itNote, Run.Pairs(DBSyncKind::Notes), Run.Direction, Run.DeleteItems,
                        Run.SyncType, nullptr);
    };
}

// The kinds this library builds as they are, the others standing in as
// doing nothing.
inline void InstallBuiltProbeKinds(const TDBSyncKinds& Built) {
    TDBSyncKinds& k = DBSyncKinds();
    k = Built;
    for (TDBSyncKinds::TEntry* e : {&k.Messages, &k.SyncProfiles, &k.Templates, &k.PGPKeys})
        *e = [](TDBSyncRun&) {};
}

// The item types of the interrupted runs.
inline constexpr quint32 ProbeItemTypes = (quint32(1) << itTask) | (quint32(1) << itToDo);
inline constexpr quint32 ProbeContactTypes = quint32(1) << itContact;
inline constexpr quint32 ProbeAllTypes = (quint32(1) << itContact) | (quint32(1) << itNote) |
                                         (quint32(1) << itTask) | (quint32(1) << itToDo) |
                                         (quint32(1) << itPassEntry);

} // namespace vexatest
