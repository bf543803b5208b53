#include "core/items/ItemModelServices.h"

#include "core/db/ItemServices.h"

void InstallItemModelServices() {
    // No kind fills a seam yet: empty members keep the database layer's
    // own implementations.
    SetItemServiceHooks(TItemServiceHooks{});
}
