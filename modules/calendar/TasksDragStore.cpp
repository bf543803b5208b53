// The store that ends a drop: kept apart from the planner units, whose
// event types share names with the database layer's.
#include "modules/calendar/TasksDragDrop.h"
#include "modules/calendar/TasksData.h"

#include "core/db/DB.h"
#include "core/items/BaseTask.h"

void TasksStoreChangedItems(TBaseTaskList& List) {
    TDB& db = TasksDB();
    db.StartTransaction(1);
    try {
        for (qsizetype i = 0; i < List.Count(); ++i) {
            TBaseTask* item = List.Get(i);
            if (item->Modified() || item->UserDataModified()) item->Store(true);
        }
        db.CommitTransaction(1);
    } catch (...) {
        if (db.InTransaction(1)) db.RollbackTransaction(1);
        throw;
    }
}
