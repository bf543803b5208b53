/*
 * Creates the shared services table at the first call.
 */
#include "ui/shell/ShellServices.h"

TShellServices& ShellServicesTable() {
    static TShellServices Table;
    return Table;
}
