#include "core/items/ItemModelServices.h"

#include "core/db/ItemServices.h"
#include "core/items/CalendarServices.h"
#include "core/items/Task.h"

void InstallItemModelServices() {
    TItemServiceHooks hooks;
    hooks.BirthdaysCalendar = ItemModelBirthdaysCalendar;
    SetItemServiceHooks(std::move(hooks));
    InstallTaskServices();
}
