#pragma once
// Registers the database administration the main window asks for
// (IDatabaseAdminShell): the database manager, the users dialog, the server
// connection dialog and the sample data. Once at start-up, after the main
// window exists.

class IMainWindow;

void InstallDatabaseAdmin(IMainWindow& MainWindow);
