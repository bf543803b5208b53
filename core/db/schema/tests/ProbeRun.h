#pragma once
// The schema tests' probe process (VEXA_CREATE_PROBE: it creates, backs up
// or restores a database and reports each step on a line of its own), run
// to its end or killed with SIGKILL once it has reported a number of steps.

#include "testing/TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>

namespace vexatest {

// Runs the probe with Args. Lines equal to Step are counted; Done is set by
// a line IsDone accepts. With KillAt > 0 the probe is killed once that many
// steps came. Answers the steps seen, -1 when the probe did not start.
inline int RunProbe(const QStringList& Args, const QByteArray& Step,
                    const std::function<bool(const QByteArray&)>& IsDone, int KillAt, bool& Done) {
    QProcess probe;
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(BuiltFile(VEXA_CREATE_PROBE), Args);
    Done = false;
    if (!probe.waitForStarted(10000)) return -1;
    int steps = 0;
    QByteArray pending;
    while (probe.state() != QProcess::NotRunning || probe.bytesAvailable() > 0) {
        if (probe.bytesAvailable() == 0) probe.waitForReadyRead(100);
        pending += probe.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line == Step) ++steps;
            if (IsDone(line)) Done = true;
            if (KillAt > 0 && steps >= KillAt && probe.state() != QProcess::NotRunning) {
                ::kill(pid_t(probe.processId()), SIGKILL);
                probe.waitForFinished(10000);
                return steps;
            }
        }
    }
    probe.waitForFinished(10000);
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
    return steps;
}

} // namespace vexatest
