#include "core/items/ItemModelServices.h"

#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/BaseTask.h"
#include "core/items/CalendarServices.h"
#include "core/items/ContactGroup.h"
#include "core/items/Note.h"
#include "core/items/ItemLinks.h"
#include "core/items/ToDo.h"
#include "core/items/Task.h"
#include "core/items/PassEntry.h"

void InstallItemModelServices() {
    TItemServiceHooks hooks;
    hooks.BirthdaysCalendar = ItemModelBirthdaysCalendar;
    SetItemServiceHooks(std::move(hooks));
    RegisterContactFullTextReader();
    InstallNoteServices();
    TBaseTaskList::RegisterKind(itToDo, MakeToDo);
    RegisterItemFullTextReader(itToDo, ReadToDoFullText);
    // The trash branch of the old completed to-dos' clean-up: a live list
    // decides, deepest first, with the cut-off of the setting.
    SetTrashToDosHook([](TDatabase& db, TDateTime /*Before*/, bool InTransaction) {
        TrashOldCompletedToDos(db, InTransaction);
    });
    InstallTaskServices();
    InstallPassEntryServices();
}
