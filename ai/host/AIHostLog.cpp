#include "ai/host/AIHostLog.h"

#include "core/settings/Diagnostics.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"

#include <memory>
#include <mutex>

namespace {

// A writer holds its own reference, so closing never pulls the log from
// under a line being written. Never destroyed: threads may still log while
// the program ends.
struct TAIHostLogFile {
    std::mutex Lock;
    std::shared_ptr<TLog> Log;
};

TAIHostLogFile& LogFile() {
    static TAIHostLogFile* file = new TAIHostLogFile;
    return *file;
}

} // namespace

void AIHostLog(const QString& Line) {
    try {
        TAIHostLogFile& f = LogFile();
        std::shared_ptr<TLog> log;
        {
            std::lock_guard lock(f.Lock);
            if (!f.Log) {
                if (!Settings::Sync::FullLogs.Get()) return;
                f.Log = std::make_shared<TLog>(QStringLiteral("AI"));
            }
            log = f.Log;
        }
        log->Add(Line);
    } catch (const std::exception& e) {
        LogDiagnosticLine(
            QStringLiteral("AI"),
            QStringLiteral("The AI log cannot be written: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        LogDiagnosticLine(QStringLiteral("AI"), QStringLiteral("The AI log cannot be written"));
    }
}

void CloseAIHostLog() {
    std::shared_ptr<TLog> log;
    {
        TAIHostLogFile& f = LogFile();
        std::lock_guard lock(f.Lock);
        log = std::move(f.Log);
    }
    // Closed and packed when the last writer lets go.
    log.reset();
}

QString AIHostLogFileName() {
    TAIHostLogFile& f = LogFile();
    std::lock_guard lock(f.Lock);
    return f.Log ? f.Log->FileName() : QString();
}
