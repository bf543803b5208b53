#pragma once
// The sync framework's registration: the main window's sync entries, the
// stop of a deleted profile's runs and the connection runs are made from.
// Called once by app/ at start-up, beside the other installs.

void InstallSyncFramework();
