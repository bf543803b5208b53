#pragma once
// How notes, item lists and calendar pages leave the program as files and
// come back in, with the option dialogs of those commands: registered at
// start-up by one call, the file exports (IExportShell), the file imports
// (IImportShell), the option dialogs (IExchangeDialogsShell) and the notes'
// mail body hooks.

void InstallExchangeFileEntries();
