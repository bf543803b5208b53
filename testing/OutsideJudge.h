#pragma once
// Runs a tool we did not write (a Python parser, pdftotext, a validator) on
// what the program wrote, so a test is judged from outside. The tool's
// output, error text and exit code come back whole; a tool that is missing
// or does not start is an error with its name, never a silent pass.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vexatest {

struct TJudgeResult {
    bool Started = false; // false: the tool could not be started (Error says why)
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
    QString Error;
    bool Ok() const { return Started && ExitCode == 0; }
    // The whole outcome for a test's failure message.
    QString Describe() const;
};

// Runs Program with Args, feeding Input on its standard input. Waits for the
// tool to end (a hang is cut after TimeoutSeconds, which only a hang reaches).
TJudgeResult RunJudge(const QString& Program, const QStringList& Args, const QByteArray& Input = {},
                      int TimeoutSeconds = 300);

// Runs a Python 3 script given as text (Debian's python3 -c), with Args after it.
// The script prints its findings (JSON is easiest) on standard output and
// ends non-zero when it rejects the input.
TJudgeResult RunPythonJudge(const QString& Script, const QStringList& Args = {}, const QByteArray& Input = {});

} // namespace vexatest
