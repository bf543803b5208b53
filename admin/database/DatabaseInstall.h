#pragma once
// Fills the main window's entries of the database administration
// (TShellServices): the database manager, the users dialog and the server
// connection dialog. Once at start-up, after the main window exists.

class IMainWindow;

void InstallDatabaseAdmin(IMainWindow& MainWindow);
