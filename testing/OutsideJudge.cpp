/*
 * Starts an external program, feeds it the input and gathers both output streams and the exit code
 * in one result. RunPythonJudge only builds the argument list and picks the interpreter, then
 * hands over to RunJudge. The call blocks until the program ends or its time is up. A program that
 * is not found, does not start or times out leaves Started false with Error filled.
 */
#include "testing/OutsideJudge.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace vexatest {

QString TJudgeResult::Describe() const {
    if (!Started) return QStringLiteral("the judge did not start: ") + Error;
    return QStringLiteral("exit code %1\n--- stdout\n%2\n--- stderr\n%3")
        .arg(ExitCode)
        .arg(QString::fromUtf8(Out), QString::fromUtf8(Err));
}

TJudgeResult RunJudge(const QString& Program, const QStringList& Args, const QByteArray& Input,
                      int TimeoutSeconds) {
    TJudgeResult r;
    // A path beginning with a slash is used as it is; a bare name is looked up on PATH.
    const QString exe = Program.startsWith(u'/') ? Program : QStandardPaths::findExecutable(Program);
    if (exe.isEmpty()) {
        r.Error = QStringLiteral("%1 is not installed (scripts/deps installs it)").arg(Program);
        return r;
    }
    QProcess p;
    // Parsers print in the C locale so their numbers and messages are the same on every machine.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(exe, Args);
    if (!p.waitForStarted(TimeoutSeconds * 1000)) {
        r.Error = p.errorString();
        return r;
    }
    r.Started = true;
    if (!Input.isEmpty()) p.write(Input);
    // Gives the tool end of file on its standard input, also when Input is empty; one that reads
    // to the end would otherwise wait for the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(TimeoutSeconds * 1000)) {
        p.kill();
        p.waitForFinished();
        r.Error = QStringLiteral("%1 did not end within %2 s").arg(Program).arg(TimeoutSeconds);
        // A timeout counts as not started, so Ok() is false and Describe() prints Error; output
        // written before the kill is still collected below.
        r.Started = false;
    }
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    // exitCode() has a meaning only after a normal exit, so a crash or kill gives -1.
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

TJudgeResult RunPythonJudge(const QString& Script, const QStringList& Args, const QByteArray& Input) {
    QStringList all{QStringLiteral("-c"), Script};
    all += Args;
    // Debian's interpreter, which has the parsers scripts/deps installs; a
    // Python of the user's own earlier on PATH does not.
    const QString debian = QStringLiteral("/usr/bin/python3");
    return RunJudge(QFileInfo::exists(debian) ? debian : QStringLiteral("python3"), all, Input);
}

} // namespace vexatest
