#pragma once
// What the tool pipeline is handed in tests: the AI user's identity over a
// given connection, and the journal's connection over the test database.
#include "ai/server/AIAuth.h"
#include "ai/server/AIConnectorCheck.h"
#include "ai/server/AIJournal.h"
#include "ai/server/AIUserConnection.h"

#include <memory>

class TDB;

namespace vexatest {

class TAIFixedIdentity : public IAIUserIdentity {
public:
    TAIFixedIdentity(qint32 Id, std::shared_ptr<IAIUserConnection> C) : FId(Id), FConnection(std::move(C)) {}
    QString UserName() override { return QStringLiteral("CLAUDE"); }
    bool Revoked() override { return false; }
    qint32 IdUser() override { return FId; }
    std::shared_ptr<IAIUserConnection> Connection() override { return FConnection; }
    TAIConnectorCheck Connector() override { return {}; }
    void SetConnector(const TAIConnectorCheck&) override {}

private:
    qint32 FId;
    std::shared_ptr<IAIUserConnection> FConnection;
};

class TAIJournalOnDB : public IAIJournalConnection {
public:
    explicit TAIJournalOnDB(TDB* Db) : FDb(Db) {}
    TDB* Database() override { return FDb; }
    // Null: the journal finds no database.
    void SetDatabase(TDB* Db) { FDb = Db; }

private:
    TDB* FDb;
};

} // namespace vexatest
