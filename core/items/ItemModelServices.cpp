#include "core/items/ItemModelServices.h"

#include "core/db/ItemServices.h"
#include "core/items/CalendarServices.h"
#include "core/items/ContactGroup.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"

void InstallItemModelServices() {
    TItemServiceHooks hooks;
    hooks.BirthdaysCalendar = ItemModelBirthdaysCalendar;
    SetItemServiceHooks(std::move(hooks));
    RegisterContactFullTextReader();
    InstallNoteServices();
    InstallPassEntryServices();
}
