#pragma once
// Who hosts an e-mail address and which servers answer for it: the MX
// records of its domain, Microsoft 365's autodiscover, the ISP database and
// the domain's autoconfig files, and last probes of the usual host names.
// TMailDetection runs the whole search on the calling thread; TCheckThread
// runs it in the background for the account wizard and reports on the
// user-interface thread unless the wizard went on without it.

#include "mail/setup/MailServerTypes.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The MX lookup: the classification of the preferred MX host (into MXHost,
// lower-cased). Raises when no DNS server answered.
TCheckResultType LookupMailProvider(const QString& Address, QString& MXHost);
// The same; any failure gives crtNone.
TCheckResultType GetMailProvider(const QString& Address);
// The classification of an answered lookup.
TCheckResultType ClassifyMailExchanger(const QString& Domain, const QString& MXHost);
// The DNS servers asked, in order: the public ones first, then the computer's.
QStringList MailSetupDNSServers();
// Tests: the computer's DNS servers in place of GetDNSServers (an empty
// list after a reset means "ask the system").
void SetSystemDNSServersForTesting(const QStringList* Servers);

// The log of the wizard and its threads ("MailWizard"); lines go nowhere
// unless full logs are on. Tests may read every line through the sink.
void MailWizardLog(const QString& Line);
void SetMailWizardLogSinkForTesting(std::function<void(const QString&)> Sink);

// The source documents: a valid host name (IDN in its ACE form) or empty.
QString MailSetupHostName(const QString& Domain);
// The three autoconfig sources of an address, in order; the URL sources
// are left out when the domain is no valid host name.
QStringList AutoconfigSources(const QString& Address);
// An autoconfig document's servers appended; false when it is not one.
bool ParseAutoconfig(const QByteArray& Document, const QString& Domain, TMailServerList& Servers);
// Whether an autodiscover answer names Microsoft 365's Outlook service.
bool IsOffice365Answer(const QByteArray& Answer);

// The state a detection shares with whoever waits for it: the servers found
// so far (under Lock) and the cancelled flag, so that a late thread never
// touches a gone wizard.
struct TDetectionShared {
    std::mutex Lock;
    TMailServerList Servers;
    std::atomic<int> Result{crtNone};
    std::atomic<bool> Cancelled{false};
    TMailServerList Snapshot() {
        std::lock_guard<std::mutex> guard(Lock);
        return Servers;
    }
};

class TMailDetection {
public:
    TMailDetection(QString EMail, std::shared_ptr<TDetectionShared> Shared);

    QString EMail;
    QString Domain;
    QString MXDomain;
    // Milliseconds; the stop test compares it with CheckStarted.
    std::function<qint64()> Clock;
    static constexpr qint64 StopAfterMs = 60000;

    TCheckResultType Execute();
    bool IsStopped() const;
    bool IsOffice365Associated(const QString& Address);
    void CheckISPDatabase(const QString& Address);
    TCheckResultType Result() const { return TCheckResultType(FShared->Result.load()); }

private:
    bool HaveServer(TMailServerType Type, int SSL);
    void AddServer(const TMailServer& Server);
    bool ProbeServer(TMailServerType Type, const QString& Host, int Port, int SSL);
    bool ProbeRow(TMailServerType Type, const QStringList& Hosts, int Port, int SSL);
    QByteArray Fetch(const QString& URL);

    std::shared_ptr<TDetectionShared> FShared;
    qint64 FCheckStarted = 0;
};

// The background detection. OnDone runs on the user-interface thread with
// the result and the domain, unless the shared state was cancelled or
// Receiver is gone by then. Frees itself when finished.
class TCheckThread : public QThread {
public:
    using TCheckEvent = std::function<void(TCheckResultType Result, const QString& Domain)>;
    TCheckThread(const QString& EMail, std::shared_ptr<TDetectionShared> Shared, QObject* Receiver,
                 TCheckEvent OnDone);
    std::function<qint64()> Clock;

protected:
    void run() override;

private:
    QString FEMail;
    std::shared_ptr<TDetectionShared> FShared;
    QPointer<QObject> FReceiver;
    TCheckEvent FOnDone;
};
