#pragma once
// The AI host's log: the component log "AI" in the logs folder, opened by
// the first line written while [Sync] FullLogs is on, so that with it off
// the AI host writes no log at all. Any thread.

#include <QString>

// One line; never raises (a log that cannot be written is reported on the
// diagnostic line).
void AIHostLog(const QString& Line);
// Program end: closes and packs the log; the next line opens a new one.
void CloseAIHostLog();
// The file of the open log, empty when none is open.
QString AIHostLogFileName();
