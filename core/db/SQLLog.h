#pragma once
// The SQL log: the last 60 steps of every connection (preparations,
// executions, transaction steps, errors) for the crash report, repeated
// lines counted, and the log file "SQL" while full logging is on. It also
// remembers the statement prepared last on the user-interface thread, so
// that a report can show the parameter values it ran with (never text or
// blob values).

#include <QList>
#include <QString>

#include <functional>

class TIBSQL;
class TIBXSQLDA;

// One step of a connection; any thread.
void AddSQLLog(const QString& text);
// What the ring and the "SQL" log keep of a step's text: password literals
// and the secrets the log scrubber knows masked. It depends on the text
// alone, so a caller that logs the same text again may keep it.
QString CleanSQLLogText(const QString& text);
// The same as AddSQLLog(text), with `cleaned` the CleanSQLLogText of `text`.
void AddCleanedSQLLog(const QString& text, const QString& cleaned);
// User-interface thread only (ignored elsewhere): the statement prepared
// last with its SQL text as requested, or none (the text is then kept).
void SetLastMainThreadStatement(TIBSQL* statement, const QString& sqlText);
// Called by a statement being destroyed: forgets it when it is the one stored.
void ForgetMainThreadStatement(const TIBSQL* statement);
// The parameter values of the last main-thread statement, or empty.
QString LastMainThreadParams();
// " name=value" per parameter, at most 32, then " ...".
QString SQLParamsText(const TIBXSQLDA* params);
// The ring for the crash report.
QString SQLLogText();
// Gives the crash report the SQL log text.
void InstallSQLLog();
// Program end: closes and packs the "SQL" log, frees the ring.
void FinalizeSQLLog();
// Tests only: empties the ring, closes the "SQL" log, forgets the
// statement and accepts lines again after FinalizeSQLLog.
void ResetSQLLogForTesting();
// Tests only: the ring's lines, newest first, with their repeat counts.
struct TSQLLogRingLine {
    QString Line;
    int Repeats = 0;
};
QList<TSQLLogRingLine> SQLLogRingForTesting();
// Tests only: called with every step line of every connection (the
// connection's "#n " prefix, then the step: "Prep " and the text for each
// statement prepared), on the thread that logs it; empty to stop.
void SetSQLStepHookForTesting(std::function<void(const QString& Line)> Hook);
