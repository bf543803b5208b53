// The store that ends a drop: kept apart from the planner units, whose
// event types share names with the database layer's.
#include "modules/calendar/TasksDragDrop.h"
#include "modules/calendar/TasksData.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseTask.h"

void TasksStoreChangedItems(TBaseTaskList& List) {
    TDB& db = TasksDB();
    TWriteTransaction tr(db);
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TBaseTask* item = List.Get(i);
        if (item->Modified() || item->UserDataModified()) item->Store(true);
    }
    tr.Commit();
}
