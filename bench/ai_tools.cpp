// The AI contact search over a whole contact list: search_contacts with a
// query that matches no one (every contact gets its card and the match
// test) against loading the same contact list directly, in the same run:
// at most 1.5x. And the growth from 1,000 to 10,000 contacts against the
// plain load's growth: linear in the rows, no statement per contact.
// Both sides of a pair run in alternating rounds of the same run.

#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIUserConnection.h"
#include "ai/server/tools/AIContactTools.h"
#include "ai/server/tools/AIDomainCall.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace vexabench;

namespace {

// The owner's connection handed to the handler as a tool call's.
class TBenchUserConnection : public IAIUserConnection, public IAIHostUserDB {
public:
    explicit TBenchUserConnection(TDB* Db) : FDb(Db) {}
    TDB* Database() override { return FDb; }
    TDB* HostUserDB() override { return FDb; }

private:
    TDB* FDb;
};

struct TContactBenchDatabase {
    explicit TContactBenchDatabase(int Rows) : Rows(Rows) {
        CreateProgramDatabase(Db, File.Path(), {QStringLiteral("force_write=0")});
        TContactList List(Db);
        for (int I = 0; I < Rows; ++I) {
            TContact* C = List.AddNew();
            C->SetFieldByID(1, QStringLiteral("First%1").arg(I));
            C->SetFieldByID(2, QStringLiteral("Last%1").arg(I));
            C->SetFieldByID(21, QStringLiteral("Company %1").arg(I % 97));
            C->SetFieldByID(5, QStringLiteral("person%1@example.org").arg(I));
            C->SetFieldByID(3, QStringLiteral("+47 %1").arg(10000000 + I));
            C->SetFieldByID(7, QStringLiteral("City %1").arg(I % 31));
        }
        List.Store(false);
    }
    int Rows;
    TBenchDatabase File{256 << 20};
    TDB Db;
};

TContactBenchDatabase* LargeInstance = nullptr;
TContactBenchDatabase* SmallInstance = nullptr;

TContactBenchDatabase& Large() {
    if (!LargeInstance) LargeInstance = new TContactBenchDatabase(10000);
    return *LargeInstance;
}
TContactBenchDatabase& Small() {
    if (!SmallInstance) SmallInstance = new TContactBenchDatabase(1000);
    return *SmallInstance;
}

void DropDatabases() {
    for (TContactBenchDatabase** B : {&LargeInstance, &SmallInstance}) {
        if (!*B) continue;
        (*B)->Db.Close();
        delete *B;
        *B = nullptr;
    }
}

void SearchContacts(benchmark::State& State, TContactBenchDatabase& B) {
    auto Connection = std::make_shared<TBenchUserConnection>(&B.Db);
    for (auto _ : State) {
        B.Db.AIBeginCall();
        TAIToolResponse Response;
        TAIToolContext Context(QJsonObject{{"query", "no such person"}}, B.Db.AIReadTransaction(), Connection, 1,
                               atkRead, &Response);
        SearchContactsHandler(Context, Response, {});
        Context.CloseStatements();
        B.Db.AIEndCall();
        if (Response.FinalObject(apsNotConfigured).value("total_found").toInt() != 0) {
            State.SkipWithError("found someone");
            return;
        }
    }
}

void LoadContacts(benchmark::State& State, TContactBenchDatabase& B) {
    for (auto _ : State) {
        TContactList List(B.Db);
        List.LoadAll();
        if (List.Count() != B.Rows) {
            State.SkipWithError("wrong count");
            return;
        }
    }
}

void SearchLarge(benchmark::State& S) { SearchContacts(S, Large()); }
void LoadLarge(benchmark::State& S) { LoadContacts(S, Large()); }
void SearchSmall(benchmark::State& S) { SearchContacts(S, Small()); }
void LoadSmall(benchmark::State& S) { LoadContacts(S, Small()); }

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_ai_tools", [](int& Count, char** Args) {
        InstallItemModelServices();
        Large();
        Small();
        // Rounds of a shared machine vary by a fifth: 21 of them, and ten runs
        // a round of the small pair (a few milliseconds each), keep the
        // medians and the growth check steady.
        RegisterFunctionPair("contacts_10000", "search_contacts", "contact_list_load", SearchLarge, LoadLarge, 21);
        RegisterFunctionPair("contacts_1000", "search_contacts", "contact_list_load", SearchSmall, LoadSmall, 21, 10);
        TRecordingReporter* Reporter = nullptr;
        RunBenchmarks(Count, Args, Reporter);
        DropDatabases();
        TVerdict V;
        V.Ratio(*Reporter, "search_contacts/contact list load, 10,000 contacts", "contacts_10000/search_contacts",
                "contacts_10000/contact_list_load", 0, 1.5, "1.5");
        V.Scaling(*Reporter, "search_contacts from 1,000 to 10,000 contacts", "contacts_10000/search_contacts",
                  "contacts_1000/search_contacts", "contacts_10000/contact_list_load", "contacts_1000/contact_list_load",
                  1.1);
        return V.AllOk ? 0 : 1;
    });
}
