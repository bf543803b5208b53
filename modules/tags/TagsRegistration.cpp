#include "modules/tags/TagsRegistration.h"

#include "ui/foundation/TagEditing.h"
#include "ui/shell/ShellServices.h"

void InstallTagsModule() {}

void InstallTagsShellServices(TShellServices& Services) {
    (void)Services;
}
