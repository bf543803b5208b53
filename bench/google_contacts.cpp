// The Google contact and group passes, which page in every person and group
// of the account and load the local contacts and pair rows on each run.
// Checked, on embedded databases paired with the loopback People API by a
// first run (2,500, then 10,000 persons in 20 groups, no photos): an
// unchanged second run of both passes against paging the same listing with
// QJsonDocument alone and loading the same contacts and pairs from the
// database, at most 2.5; from 2,500 to 10,000 persons the passes grow at
// most 1.3 times as much as that paging and loading does. The growth is
// taken against the baseline's own because the time per person of both
// sides rises with the size on a shared machine (the engine, the loopback
// server's pages, the caches) while the passes' work per person stays the
// same.
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/web/WebAPIClient.h"
#include "sync/google/GContacts.h"
#include "sync/google/GoogleContactSync.h"
#include "testing/GoogleDriveServer.h"
#include "testing/ZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 GCBenchCache = 256 * 1024 * 1024;
constexpr qint32 GCBenchDevice = 78;
constexpr int GCBenchGroups = 20;

struct TGCBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    std::unique_ptr<vexatest::GoogleDriveServer> Server;
    int Persons = 0;
    int Bad = 0;
};

std::map<int, std::unique_ptr<TGCBenchSet>> GCBenchSets;

void GCClient(TGContacts& Client, TGCBenchSet& S) {
    Client.SetEndpoints(S.Server->URL(), S.Server->URL());
    Client.ClientID = QStringLiteral("drive-client");
    Client.ClientSecret = QStringLiteral("drive-secret");
    Client.SetRefreshToken(QStringLiteral("1//refresh-0"));
}

// One run of both passes; false on a conflict or a cancel.
bool RunPasses(TGCBenchSet& S) {
    TGContacts client;
    GCClient(client, S);
    TThreadParamList params(S.DB);
    TThreadParam& profile = *params.AddNew();
    profile.SetidThreadParam(GCBenchDevice);
    profile.SetDirection(sd2Way);
    TContactList contacts(S.DB);
    TContactList groups(S.DB, true);
    TSyncInfoList contactPairs(S.DB, stGoogle), groupPairs(S.DB, stGoogle);
    groupPairs.Load(GCBenchDevice, GoogleSync::ContactGroupsKindKey);
    groups.LoadAccount(1);
    GoogleSync::TGoogleProvisionalKeys keys;
    Reconcile::TReconcileRun<GoogleSync::TItemInfo, GoogleSync::TSyncItems> run(profile);
    if (!GoogleSync::SyncGoogleContacts(run, 1, client, contacts, &groups, contactPairs, &groupPairs, keys)) return false;
    if (!GoogleSync::SyncGoogleGroups(run, 1, client, groups, groupPairs, contactPairs, keys)) return false;
    return run.Conflicts().empty();
}

TGCBenchSet& GCBenchSet(int Count) {
    auto& s = GCBenchSets[Count];
    if (s) return *s;
    s = std::make_unique<TGCBenchSet>();
    s->File = std::make_unique<vexabench::TBenchDatabase>(GCBenchCache);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    s->Persons = Count;
    s->Server = std::make_unique<vexatest::GoogleDriveServer>();
    s->Server->SetPageSize(1000);
    QStringList groupNames;
    for (int g = 0; g < GCBenchGroups; ++g) groupNames << s->Server->AddContactGroup(QStringLiteral("Group %1").arg(g));
    // The same persons on both sides: the first run pairs them by name.
    TContactList local(s->DB);
    local.SetDefaultidAccount(1);
    for (int i = 0; i < Count; ++i) {
        const QString given = QStringLiteral("Given%1").arg(i), family = QStringLiteral("Family%1").arg(i % 97);
        s->Server->AddPerson(QJsonObject{
            {"names", QJsonArray{QJsonObject{{"givenName", given}, {"familyName", family}}}},
            {"emailAddresses", QJsonArray{QJsonObject{{"value", given + QStringLiteral("@example.test")}, {"type", "work"}}}},
            {"memberships", QJsonArray{QJsonObject{{"contactGroupMembership",
                                                    QJsonObject{{"contactGroupResourceName", groupNames.at(i % GCBenchGroups)}}}}}}});
        TContact* c = local.AddNew();
        c->SetidAccount(1);
        c->SetFieldByID(1, given);
        c->SetFieldByID(2, family);
        c->SetFieldByID(25, given + QStringLiteral("@example.test"));
        c->SetFullName(given + u' ' + family);
    }
    local.Store(false);
    if (!RunPasses(*s)) ++s->Bad;
    return *s;
}

void BenchUnchanged(benchmark::State& state, int Count, bool Subject) {
    TGCBenchSet& s = GCBenchSet(Count);
    for (auto _ : state) {
        const size_t requests = s.Server->Requests().size();
        const auto start = std::chrono::steady_clock::now();
        qint64 seen = 0;
        bool ok = true;
        if (Subject) {
            ok = RunPasses(s);
            seen = Count;
        } else {
            // The same listing paged with QJsonDocument alone, and the local side loaded.
            TWebAPIClient api;
            api.SetTrustedOrigins({s.Server->URL()});
            api.RefreshToken = QStringLiteral("1//refresh-0");
            api.RefreshAccessToken(s.Server->URL() + QStringLiteral("/o/oauth2/token"),
                                   "grant_type=refresh_token&client_id=drive-client&client_secret=drive-secret&"
                                   "refresh_token=1%2F%2Frefresh-0");
            QString token;
            do {
                TWebAPIClient::TRequest r;
                r.Method = "GET";
                r.URL = s.Server->URL() + QStringLiteral("/v1/people/me/connections?personFields=") +
                        TGContacts::PersonFields() + (token.isEmpty() ? QString() : QStringLiteral("&pageToken=") + token);
                api.Send(r);
                const QJsonObject page = QJsonDocument::fromJson(api.Answer()).object();
                seen += page.value("connections").toArray().size();
                token = page.value("nextPageToken").toString();
            } while (!token.isEmpty());
            TContactList contacts(s.DB);
            contacts.LoadAccount(1);
            TSyncInfoList pairs(s.DB, stGoogle);
            pairs.Load(GCBenchDevice, GoogleSync::ContactsKindKey);
            seen += contacts.Count() + pairs.Count();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(seen);
        // An unchanged run only lists: no write and no request per person.
        const bool wrote = s.Server->WroteSince(requests);
        TSyncInfoList pairs(s.DB, stGoogle);
        pairs.Load(GCBenchDevice, GoogleSync::ContactsKindKey);
        if (!ok || wrote || pairs.Count() != Count) {
            ++s.Bad;
            state.SkipWithError("the run changed the account or the pairs");
            break;
        }
    }
}

void RegisterBenchmarks() {
    vexabench::RegisterUnchangedSyncPairs({2500, 10000}, "page_and_load", BenchUnchanged);
}

void CheckRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "10,000 persons, unchanged contact and group passes / paging and loading", "unchanged_10000/sync",
            "unchanged_10000/page_and_load", 0, 2.5, "2.5");
    v.Scaling(rep, "unchanged passes, 2,500 to 10,000 persons", "unchanged_10000/sync", "unchanged_2500/sync",
              "unchanged_10000/page_and_load", "unchanged_2500/page_and_load", 1.3);
    int bad = 0;
    for (auto& [n, s] : GCBenchSets) bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_google_contacts", [](int& count, char** args) {
        vexatest::TZoneScope zone("UTC");
        InstallItemModelServices();
        RegisterBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
