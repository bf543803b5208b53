#pragma once
// Registers the shell's Dropbox interface (IDropboxShell): the chooser of
// a Dropbox name (the wizard), the chooser of a kept database (the open
// dialog), the transfers with their progress window and the change check,
// which warns MainWindow. Once at start-up, after the main window exists.

class IMainWindow;

void InstallDropbox(IMainWindow& MainWindow);
