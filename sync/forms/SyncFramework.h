#pragma once
// The sync framework's registration: the shell's sync interface (ISyncShell), the
// stop of a deleted profile's runs, the connection runs are made from, and
// the windows of the runs (their status and the conflict decisions).
// Called once by app/ at start-up, beside the other installs.

void InstallSyncFramework();
