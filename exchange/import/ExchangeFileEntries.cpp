#include "exchange/import/ExchangeFileEntries.h"

#include "exchange/import/ExchangeDialogs.h"
#include "exchange/import/ListExport.h"
#include "exchange/import/NoteExchange.h"
#include "ui/shell/ShellServices.h"

void InstallExchangeFileEntries(TShellServices& Services) {
    InstallNoteExchangeEntries(Services);
    InstallListExportEntries(Services);
    // The dialogs fill the program's own table.
    InstallExchangeDialogEntries();
}
