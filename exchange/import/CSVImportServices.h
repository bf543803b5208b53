#pragma once
// Fills the main window's CSV import entries (File > Import of contacts,
// password entries, events and to-dos) with the CSV import of this library.
// app/ calls it at start-up.

struct TShellServices;

void InstallCSVImportServices(TShellServices& Services);
