#include "exchange/import/ExchangeFileEntries.h"

#include "exchange/import/ExchangeDialogs.h"
#include "exchange/import/ExportShell.h"
#include "exchange/import/ImportShell.h"
#include "exchange/import/NoteExchange.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"

void InstallExchangeFileEntries() {
    InstallNoteExchangeEntries();
    // The file exports of events, to-dos, contacts, lists and notes.
    RegisterShellInterface<IExportShell>(&ExchangeExportShell());
    // The file imports and the openers of handed-over files and feeds.
    RegisterShellInterface<IImportShell>(&ExchangeImportShell());
    // The option dialogs of the exports and imports (IExchangeDialogsShell).
    InstallExchangeDialogEntries();
}
