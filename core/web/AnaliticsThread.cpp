#include "core/web/AnaliticsThread.h"

#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/LogScrubber.h"
#include "core/settings/SettingsCipher.h"
#include "core/settings/SettingsWeb.h"
#include "core/web/InetUtils.h"

#include <QJsonDocument>
#include <QThreadPool>
#include <atomic>

namespace {

std::atomic<quint32> AnaliticsRunUser{0};
std::atomic<bool> AnaliticsStartSent{false};

QThreadPool& AnaliticsPool() {
    // Left to the end of the process: running reports are waited for by
    // ShutdownAnaliticsReporter, never by a static destructor.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // One at a time, so the start message goes before the first event.
        p->setMaxThreadCount(1);
        p->setThreadPriority(QThread::LowPriority);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

// True when the service took it; a transport error or error status ends the job.
bool AnaliticsPost(const QString& url, const QJsonObject& message) {
    THTTPClient client;
    SetupHTTPClient(client);
    client.HandleRedirects = true;
    client.ConnectTimeoutMs = 1000;
    client.ReadTimeoutMs = 1000;
    client.MaxBodySize = 64 * 1024; // the answer is read and dropped
    return client.Post(url, QJsonDocument(message).toJson(QJsonDocument::Compact),
                       "application/json; charset=UTF-8") == THTTPError::Ok &&
           client.Status() < 400;
}

} // namespace

TAnaliticsThread::TAnaliticsThread(const QString& Name, const QString& Value, const QString& Text)
    : FName(Name), FValue(Value), FText(Text) {
    setAutoDelete(true);
}

void TAnaliticsThread::Start(const QString& Name, const QString& Value, const QString& Text) {
    AnaliticsPool().start(new TAnaliticsThread(Name, Value, Text));
}

void TAnaliticsThread::run() {
    try {
        const QString url = Settings::Options::StatisticsURL.Get().trimmed();
        // Nothing leaves the machine until an address is set.
        if (url.isEmpty()) return;
        bool expected = false;
        if (AnaliticsStartSent.compare_exchange_strong(expected, true)) {
            const quint32 serial = SettingsKeySerial();
            AnaliticsRunUser = serial;
            // A failed start message is not repeated, and its event is lost.
            if (!AnaliticsPost(url, AnaliticsStartMessage(serial, serial))) return;
        }
        if (FName.isEmpty()) return;
        // Error texts may carry addresses with passwords or tokens.
        AnaliticsPost(url, AnaliticsEventMessage(AnaliticsRunUser.load(), ProgramTitle, ProgramVersion,
                                                 ExeBuildNumber, FName, ScrubLogText(FValue), ScrubLogText(FText)));
    } catch (...) {
        // A failed report is lost, silently.
    }
}

QJsonObject AnaliticsStartMessage(quint32 RunUser, quint32 ComputerHash) {
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("init")},
                       {QStringLiteral("params"), QJsonObject{{QStringLiteral("iduser"), qint64(RunUser)},
                                                              {QStringLiteral("computerhash"), qint64(ComputerHash)}}}};
}

QJsonObject AnaliticsEventMessage(quint32 RunUser, const QString& Title, const QString& Version, quint16 Build,
                                  const QString& Name, const QString& Value, const QString& Text) {
    QString version = Version;
    const bool preview = Version.contains(QLatin1String("Beta")) || Version.contains(QLatin1String("RC"));
    if (!preview && Build != 0) version += u' ' + QString::number(Build);
    QString prog = Title;
    prog.remove(u' ');
    QJsonObject params{{QStringLiteral("iduser"), qint64(RunUser)},
                       {QStringLiteral("prog"), prog},
                       {QStringLiteral("progversion"), version},
                       {QStringLiteral("eventname"), Name}};
    if (!Value.isEmpty()) params.insert(QStringLiteral("eventvalue"), Value);
    if (!Text.isEmpty()) params.insert(QStringLiteral("eventtext"), Text);
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("event")}, {QStringLiteral("params"), params}};
}

void InstallAnaliticsReporter() {
    SetAnaliticsSink(&TAnaliticsThread::Start);
}

void ShutdownAnaliticsReporter() {
    SetAnaliticsSink({});
    AnaliticsPool().clear();
    AnaliticsPool().waitForDone(2500);
}

quint32 AnaliticsRunUserNumber() {
    return AnaliticsRunUser.load();
}

bool WaitForAnaliticsReports(int Ms) {
    return AnaliticsPool().waitForDone(Ms);
}

void ResetAnaliticsRunForTesting() {
    AnaliticsStartSent = false;
    AnaliticsRunUser = 0;
}
