#pragma once
// What the AI host gives the listener and its sessions of the main
// program's database: how to open it again (the listener's own connection,
// the mail tools' connection, one connection per session under the AI
// user's own login), the facts a session reports, and the day store of the
// usage counters. Also the top-up of the AI login's rights that runs
// whenever the owner opens a database. Each connection object makes and
// owns its own TDB; none is shared between objects or threads.

#include "ai/host/AITelemetry.h"
#include "ai/server/AIListener.h"
#include "ai/server/AIUserConnection.h"
#include "ai/server/tools/AIDomainCall.h"
#include "ai/server/tools/AIMailFolders.h"
#include "ai/server/tools/AIMailSource.h"
#include "core/platform/VexaError.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TIBDatabase;
class TDB;

// A call on a connection that is not free for it.
class EInvalidOperation : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// How to open the main database again; copied into every connection
// object. The parameters and the data password are secrets: never logged,
// wiped with zeros when the copy goes.
struct TAIHostSource {
    QString DatabaseName;
    QString DBParams; // name=value lines
    QByteArray DataPassword;
    quint8 CryptoAlg = 0;

    TAIHostSource() = default;
    TAIHostSource(const TAIHostSource&) = default;
    TAIHostSource& operator=(const TAIHostSource&) = default;
    ~TAIHostSource();
    void Wipe();
};

// Overwrites the text's own buffer with zeros (a buffer it shares is left
// to its other holder, which wipes it in its turn) and empties it.
void AIWipe(QString& Text);
void AIWipe(QByteArray& Bytes);

TAIHostSource AIHostSourceOf(TDB& DB);

// The listener's own connection (journal and reads outside a session).
class TAIHostConnection : public IAIListenerConnection {
public:
    explicit TAIHostConnection(const TAIHostSource& Source);
    ~TAIHostConnection() override;
    TDB* Database() override { return FDB.get(); }
    void Open() override;
    void Close() override;

private:
    TAIHostSource FSource;
    std::unique_ptr<TDB> FDB;
};

// The mail tools' connection, opened for one call at a time.
class TAIHostMailConnection : public IAIMailSource, public IAIMailCall {
public:
    explicit TAIHostMailConnection(const TAIHostSource& Source);
    ~TAIHostMailConnection() override;
    void RunWithMailDB(const std::function<void(TDB& MailDB)>& Routine) override;
    // Raises EInvalidOperation "A call is running on the mail connection."
    // when it is open already.
    void Open() override;
    void BeginCall() override;
    void EndCall() override;
    void Close() override;
    TDB* Database() { return FDB.get(); }

private:
    TAIHostSource FSource;
    std::unique_ptr<TDB> FDB;
};

// One session's connection under the AI user's login; owns its TDB.
class TAIHostUserConnection : public IAIUserConnection, public IAIHostUserDB, public IAIUserTransactions {
public:
    explicit TAIHostUserConnection(std::unique_ptr<TDB> DB);
    ~TAIHostUserConnection() override;
    TDB* Database() override { return FDB.get(); }
    TDB* HostUserDB() override { return FDB.get(); }
    void BeginCall(qint32 IdUser) override;
    void EndCall() override;
    TIBTransaction* ReadTransaction() override;
    TIBTransaction* WriteTransaction() override;
    std::vector<qint64> CreatedIDs() override;

private:
    std::unique_ptr<TDB> FDB;
};

// Opens the session connections: the main database's parameters with the
// AI user's login in place of the owner's, field encryption armed as on
// the main database, access masks in force, new records public.
class TAIHostUserConnector : public IAIUserConnector {
public:
    explicit TAIHostUserConnector(const TAIHostSource& Source) : FSource(Source) {}
    std::shared_ptr<IAIUserConnection> Open(const QString& UserName, const QString& Password) override;

private:
    TAIHostSource FSource;
};

class TAIHostDatabaseInfo : public IAIDatabaseInfo {
public:
    TAIHostDatabaseInfo(QString DatabaseName, QString Version, QString ConnectorMinimum)
        : FDatabaseName(std::move(DatabaseName)), FVersion(std::move(Version)),
          FConnectorMinimum(std::move(ConnectorMinimum)) {}
    QString DatabaseFileName() override { return FDatabaseName; }
    QString VexaVersion() override { return FVersion; }
    QString ConnectorMinimum() override { return FConnectorMinimum; }

private:
    QString FDatabaseName, FVersion, FConnectorMinimum;
};

// "1.0.0" when the connector program "vexa-mcp" lies beside this program
// (ProgramFolder, with "/"; the running program's when empty), else empty.
QString AIConnectorMinimum(const QString& ProgramFolder = QString());

// [AI] StatsUsedDay, read afresh and written through the confirmed write.
class TAIHostDays : public IAITelemetryDays {
public:
    QString UsedDay() override;
    bool SetUsedDay(const QString& Day) override;
};

// Grants the AI user's login every right of its fixed list that it lacks
// and answers how many (0 without an AI user and after a failure). A count
// above 0 and a failure go to the AI host's log, except a refusal because
// the current login may not grant, which is expected and passed over.
// Never raises.
int AIHostTopUpGrants(TIBDatabase& Database);

// Makes the database layer call AIHostTopUpGrants when a database is
// opened; once at start-up.
void InstallAIHostTopUpGrants();
