/*
 * Passes each line to the installed sink, or writes it scrubbed to standard error when there is
 * none.
 */
#include "core/settings/Diagnostics.h"

#include "core/settings/LogScrubber.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex& SinkLock() {
    static std::mutex m;
    return m;
}
TDiagnosticSink& Sink() {
    static TDiagnosticSink sink;
    return sink;
}
} // namespace

void LogDiagnosticLine(const QString& component, const QString& text) {
    TDiagnosticSink sink;
    {
        // The sink is copied and called outside the lock, so it may itself log or replace the sink
        // without deadlock.
        std::lock_guard lock(SinkLock());
        sink = Sink();
    }
    if (sink) {
        sink(component, text);
        return;
    }
    const QByteArray line = (component + QStringLiteral(": ") + ScrubLogText(text) + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void SetDiagnosticSink(TDiagnosticSink sink) {
    std::lock_guard lock(SinkLock());
    Sink() = std::move(sink);
}
