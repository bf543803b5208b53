#pragma once
// The "Dropbox" log of the Dropbox-kept database, the wizard and the open
// dialog, and the set-up their clients share: the service's addresses and
// the program's app registration from [CloudApps], the redirect address
// unless the program runs as a packaged install, the traffic log when
// [Sync] FullLogs is on, and the program's proxy.

#include <QString>

class TDropbox;
class TLog;

// Created on first use, freed when the application ends.
TLog& DropboxLog();
// A line, only when [Sync] FullLogs is on.
void DropboxLogAdd(const QString& Text);
// RefreshToken: the stored token (empty: the first call asks for a code).
void SetupDropboxClient(TDropbox& Client, const QString& RefreshToken);
