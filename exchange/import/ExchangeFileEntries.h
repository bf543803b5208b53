#pragma once
// The shell entries through which notes, item lists and calendar pages
// leave the program as files and notes come back in, with the option
// dialogs of those commands: filled at start-up by one call, which also
// registers the file exports (IExportShell), the file imports
// (IImportShell) and the option dialogs (IExchangeDialogsShell).

struct TShellServices;

void InstallExchangeFileEntries(TShellServices& Services);
