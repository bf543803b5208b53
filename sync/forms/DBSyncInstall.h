#pragma once
// Puts the database-to-database run behind the program: the main window's
// transfer commands and the adapter of server profiles. Called once at
// start-up by the program, beside the sync framework's own installation.
void InstallDBSync();
