#include "modules/calendar/ItemsCompletion.h"

#include "core/db/schema/Database.h"
#include "modules/calendar/ToDoHooks.h"
#include "ui/foundation/MainServices.h"

void SetItemsCompletion(TDB& DB, const QString& IDs, int Percent) {
    (void)DB;
    (void)IDs;
    (void)Percent;
}

void SetItemsCompletion(const QString& IDs, int Percent) {
    if (TDatabase* db = MainDatabase()) SetItemsCompletion(static_cast<TDB&>(*db), IDs, Percent);
}
