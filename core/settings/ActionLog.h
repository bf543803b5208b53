#pragma once
// What the program was doing just before an error: the last 30 diagnostic
// lines of threads without a log of their own, the last three paths of the
// focused control, and the standard text of the exception being handled.
// Process-wide; the rings live from start-up to FinalizeActionLog.

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QObject;

constexpr int RecentActionCount = 30;
constexpr int ActiveControlCount = 3;
// "hh:nn:ss.zzz" and two blanks before the text of a ring line.
constexpr int LogTimeColumnWidth = 14;

// Into the calling thread's own log when it has one, else into the
// recent-action ring (dropped after program end has begun). Any thread.
void AddLog(const QString& text);
// AddLog(CurrentExceptionText()).
void LogCurrentException();

// "Error: " and the message of the exception being handled (the demangled
// type for an object that is no std::exception), CR LF and its stack text;
// scrubbed. "Error: " alone outside a handler.
QString CurrentExceptionText();
// The demangled type of the exception being handled; empty when none.
QString CurrentExceptionClassName();
// The crash kit's stack text for the exception being handled (null for an
// object that is no std::exception). Unset, or answering empty, the text
// reads "Stack trace is not available.".
using TExceptionStackTextHook = std::function<QString(const std::exception*)>;
void SetExceptionStackTextHook(TExceptionStackTextHook hook);

// The recent-action ring for a report, repeated runs collapsed; empty when
// nothing was added.
QString ActionLogText();

// The names (class names where empty) from the outermost parent down to
// `focus`, joined with blanks; empty for none.
QString ActiveControlPath(QObject* focus);
// The same for the focus object of the GUI application (none without one).
QString ActiveControlPath();
// Adds the current path to the active-control ring unless it is the newest
// line already. User-interface thread only.
void RecordActiveControl();
// The active-control ring, newest first, joined with CR LF.
QString ActiveControlLogText(bool refresh);

// Prints ring lines (newest first, each with a time column of
// LogTimeColumnWidth characters): runs of one to four repeated lines are
// collapsed into their lines and a summary line; a count below 2 counts 1,
// an empty note is none; at most `maximum` output lines, joined with CR LF.
QString FormatLogRing(const QStringList& lines, const QList<int>& counts, const QStringList& notes,
                      int maximum);

// The 500 ms sampling of RecordActiveControl on the user-interface thread;
// nothing without a GUI application.
void StartActiveControlSampling();
void StopActiveControlSampling();

// Makes AddLog the sink of the diagnostic lines (see Diagnostics.h), which
// still reach standard error too.
void RouteDiagnosticLinesToLogs();

// Program end: stops the sampling, empties the rings, drops later texts of
// threads without a log and destroys the thread logs still registered.
void FinalizeActionLog();
// Empties both rings and accepts texts again.
void ClearActionLogForTesting();
