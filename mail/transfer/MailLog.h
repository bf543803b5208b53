#pragma once
// The mail engine's log: one component log "Mail" shared by every mail
// worker, opened by the first line written. Worker steps go through
// WriteMailLog, which obeys [Sync] FullLogs; WriteMailLogAlways does not.
// Any thread; none of these raises.

#include <QString>

class TLog;

// The shared log, created on first use (the same object afterwards).
TLog* MailLog();
// The shared log while [Sync] FullLogs is on (for the web traffic of a
// mail login), else null.
TLog* MailTrafficLog();
// Adds a line while [Sync] FullLogs is on, else nothing.
void WriteMailLog(const QString& Str);
// Adds a line whatever the setting.
void WriteMailLogAlways(const QString& Str);
// Inside a handler: the current exception as a line, once a step line has
// been written (a run that logged nothing logs no error either).
void MailLogException();
// Closes and packs the log; the next line opens a new file. Program end and tests.
void CloseMailLog();
// The open log's file, empty when none is open.
QString MailLogFileName();
