#pragma once
// The tools run as the AI client runs them: an AI user with the store's
// grant list, its own connection in the access-control mode whose calls go
// through the handlers' call guard, the journal, the catalog and the
// pipeline. Each test adds the tools it calls and the rows they read.
#include "ai/server/tests/AIPipelineDoubles.h"
#include "ai/server/tests/AIUserFixture.h"

#include "ai/server/AIJournal.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIUserConnection.h"
#include "ai/server/tools/AIDomainCall.h"
#include "core/db/DB.h"
#include "core/items/ItemModelServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace vexatest {

class TToolUserConnection : public IAIUserConnection, public IAIUserTransactions, public IAIHostUserDB {
public:
    explicit TToolUserConnection(std::unique_ptr<TDB> Db) : FDb(std::move(Db)) {}
    TDB* Database() override { return FDb.get(); }
    TDB* HostUserDB() override { return FDb.get(); }
    void BeginCall(qint32 IdUser) override { AIBeginDomainCall(FDb.get(), IdUser); }
    void EndCall() override { AIEndDomainCall(*FDb); }
    TIBTransaction* ReadTransaction() override { return FDb->AIReadTransaction(); }
    TIBTransaction* WriteTransaction() override { return FDb->AIWriteTransaction(); }
    std::vector<qint64> CreatedIDs() override { return AICreatedItemIds(*FDb); }

private:
    std::unique_ptr<TDB> FDb;
};

using TToolIdentity = TAIFixedIdentity;
using TToolJournalConnection = TAIJournalOnDB;

class AIToolTest : public AIUserTest {
protected:
    // The AI user's bit is 8; what it reads and writes is public (-1) or its own.
    static constexpr qint64 AIMask = 8;

    void SetUp() override {
        InstallItemModelServices();
        AIUserTest::SetUp();
        FIdAI = AddAIUser(AILogin(), AIMask, AIMask);
        GrantList();
        Exec(QStringLiteral("grant execute on procedure AIJOURNAL_ADD to CLAUDE"));
        Journal = std::make_shared<TAIJournal>(std::make_shared<TToolJournalConnection>(DB.get()));
        Catalog = std::make_shared<TAIToolCatalog>();
        Pipeline = std::make_shared<TAIToolPipeline>(Catalog, Journal);
        Pipeline->SetOnLog([this](const QString& Line) { Lines << Line; });
    }
    void TearDown() override {
        Pipeline.reset();
        Identity.reset();
        AIDb = nullptr;
        AIUserTest::TearDown();
    }

    // A new connection of the AI user (after the rows it should see were
    // written, so that no cached rights or statements stand in the way).
    void ConnectAI() {
        Identity.reset();
        auto Db = Connect(AILogin());
        Db->SetNetworkDB(true);
        AIDb = Db.get();
        Identity = std::make_shared<TToolIdentity>(FIdAI, std::make_shared<TToolUserConnection>(std::move(Db)));
    }

    TAIToolOutcome Call(const QString& Tool, const QJsonObject& Params = {}) {
        if (!Identity) ConnectAI();
        TAIToolHandler H;
        EXPECT_TRUE(Pipeline->FindTool(Tool, H));
        return H(Identity, Params);
    }
    // The result of a call that must succeed.
    QJsonObject Result(const QString& Tool, const QJsonObject& Params = {}) {
        const TAIToolOutcome O = Call(Tool, Params);
        EXPECT_TRUE(O.ErrorCode.isEmpty()) << Tool.toStdString() << ": " << O.ErrorCode.toStdString() << " "
                                           << O.ErrorMessage.toStdString() << "\n" << Lines.join(u'\n').toStdString();
        return O.ResultValue;
    }
    static QString ErrorOf(const TAIToolOutcome& O) { return O.ErrorCode + u' ' + O.ErrorMessage; }

    // The journal's rows of tool calls: tool, result code, returned ids, created ids.
    QStringList JournalLines() {
        QStringList Rows;
        TSQL* Q = DB->PrepareReadSQL(QStringLiteral(
            "select TOOL, RESULTCODE, RETURNEDIDS, CREATEDIDS from AIJOURNAL where TOOL is not null order by IDENTRY "
            "/*$NoCr*/"));
        Q->ExecQuery();
        while (!Q->Eof()) {
            Rows << QStringLiteral("%1 %2 [%3] [%4]")
                        .arg(Q->Fields(0).AsTrimString(), Q->Fields(1).AsTrimString(), Q->Fields(2).AsString(),
                             Q->Fields(3).AsString());
            Q->Next();
        }
        Q->Close();
        return Rows;
    }

    static QStringList Strings(const QJsonValue& V) {
        QStringList L;
        for (const QJsonValue& E : V.toArray()) L << E.toString();
        return L;
    }

    qint32 FIdAI = 0;
    TDB* AIDb = nullptr;
    std::shared_ptr<TToolIdentity> Identity;
    std::shared_ptr<TAIJournal> Journal;
    std::shared_ptr<TAIToolCatalog> Catalog;
    std::shared_ptr<TAIToolPipeline> Pipeline;
    QStringList Lines;
};

} // namespace vexatest
