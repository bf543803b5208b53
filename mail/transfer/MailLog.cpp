#include "mail/transfer/MailLog.h"

#include "core/settings/Diagnostics.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Writers hold their own reference, so closing never pulls the log from
// under a line being written. Never destroyed: workers may still log while
// the program ends.
struct TMailLogFile {
    std::mutex Lock;
    std::shared_ptr<TLog> Log;
};

TMailLogFile& MailLogFile() {
    static TMailLogFile* file = new TMailLogFile;
    return *file;
}

std::atomic<bool> MailLogWritten{false};

std::shared_ptr<TLog> SharedMailLog() {
    TMailLogFile& f = MailLogFile();
    std::lock_guard lock(f.Lock);
    if (!f.Log) f.Log = std::make_shared<TLog>(QStringLiteral("Mail"));
    return f.Log;
}

void AddMailLogLine(const QString& Str) {
    try {
        SharedMailLog()->Add(Str);
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("Mail"),
                          QStringLiteral("The mail log cannot be written: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        LogDiagnosticLine(QStringLiteral("Mail"), QStringLiteral("The mail log cannot be written"));
    }
}

} // namespace

TLog* MailLog() {
    return SharedMailLog().get();
}

TLog* MailTrafficLog() {
    return Settings::Sync::FullLogs.Get() ? MailLog() : nullptr;
}

void WriteMailLog(const QString& Str) {
    if (!Settings::Sync::FullLogs.Get()) return;
    AddMailLogLine(Str);
    MailLogWritten.store(true);
}

void WriteMailLogAlways(const QString& Str) {
    AddMailLogLine(Str);
}

void MailLogException() {
    if (!MailLogWritten.load()) return;
    try {
        SharedMailLog()->LogException();
    } catch (...) {
        LogDiagnosticLine(QStringLiteral("Mail"), QStringLiteral("The mail log cannot be written"));
    }
}

void CloseMailLog() {
    std::shared_ptr<TLog> log;
    {
        TMailLogFile& f = MailLogFile();
        std::lock_guard lock(f.Lock);
        log = std::move(f.Log);
    }
    log.reset();
}

QString MailLogFileName() {
    TMailLogFile& f = MailLogFile();
    std::lock_guard lock(f.Lock);
    return f.Log ? f.Log->FileName() : QString();
}
