#include "modules/todo/ToDoCompletion.h"

#include "core/db/DB.h"
#include "modules/calendar/ToDoHooks.h"

void SetToDosCompletion(TDB& DB, const QString& IDs, int Percent) {
    (void)DB;
    (void)IDs;
    (void)Percent;
}

void InstallToDoHooks() {
    ToDoHooks().SetToDosCompletion = [](TDB& DB, const QString& IDs, int Percent) {
        SetToDosCompletion(DB, IDs, Percent);
    };
}
