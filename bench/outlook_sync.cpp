// The Outlook sync of a contacts folder, which grows with the user's data.
// Checked, on embedded databases of 1,000 and 10,000 contacts paired with a
// local store by a first run: an unchanged second run against loading the
// same contacts, their groups and their pair rows from the database alone:
// at most 3, and its growth from 1,000 to 10,000 at most 1.25 times the
// load's (one snapshot query, items opened only when changed).

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/SyncProfile.h"
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPIProps.h"
#include "sync/outlook/OutlookSync.h"
#include "testing/outlook/OutlookStoreBuilder.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// The product is 268,435,456 and is computed in int before it widens to qint64, so a value of 2
// GiB or more would need a 64-bit factor.
constexpr qint64 OutlBenchCache = 256 * 1024 * 1024;

// Members are destroyed in reverse order: the profile before the list it was built with, the
// Outlook store before its directory, and the database object before the file it was created on.
// Keep that order when adding members.
struct TOutlBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    QTemporaryDir StoreDir;
    std::unique_ptr<vexatest::TOutlookTestStore> Outlook;
    std::unique_ptr<TThreadParamList> Profiles;
    std::unique_ptr<TThreadParam> Profile;
    QString idFolder;
    int Bad = 0;
};
std::map<int, std::unique_ptr<TOutlBenchSet>> OutlBenchSets;

// Builds the set for a size on the first call and returns the same one afterwards. BenchUnchanged
// calls it ahead of its loop, so neither filling the database nor the pairing run enters a
// measured time.
TOutlBenchSet& OutlBenchSet(int Count) {
    auto& s = OutlBenchSets[Count];
    if (s) return *s;
    s = std::make_unique<TOutlBenchSet>();
    s->File = std::make_unique<vexabench::TBenchDatabase>(OutlBenchCache);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    {
        TContactList contacts(s->DB);
        for (int i = 0; i < Count; ++i) {
            TContact* c = contacts.AddNew();
            c->SetFieldByID(1, QStringLiteral("First%1").arg(i));
            c->SetFieldByID(2, QStringLiteral("Last%1").arg(i));
            c->SetFieldByID(5, QStringLiteral("person%1@example.org").arg(i));
            // Company names repeat every 50 contacts: 0, 50 and 100 all get Company 0, so 1,000
            // contacts give 20 per name.
            c->SetFieldByID(21, QStringLiteral("Company %1").arg(i % 50));
        }
        contacts.Store(false);
    }
    s->Outlook = std::make_unique<vexatest::TOutlookTestStore>(s->StoreDir.path());
    s->Outlook->Provider->SetDeferredWrites(true);
    s->Profiles = std::make_unique<TThreadParamList>(s->DB);
    s->Profile = std::make_unique<TThreadParam>(s->Profiles.get());
    s->Profile->SetSyncType(stOutlook);
    s->Profile->SetURL(s->Outlook->StoreFile);
    s->Profile->SetItemTypes(ItemTypeBit(itContact));
    s->idFolder = BinToHex(s->Outlook->FolderID(QStringLiteral("Contacts")));
    // The contacts must be stored and the profile complete by this point, because this run creates
    // the pairs that the measured runs expect to find unchanged.
    OutlookSyncRun(s->DB, *s->Profile, nullptr);
    s->Outlook->Provider->Flush();
    return *s;
}

void BenchUnchanged(benchmark::State& state, int Count, bool Subject) {
    TOutlBenchSet& s = OutlBenchSet(Count);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 seen = 0;
        if (Subject) {
            OutlookSyncRun(s.DB, *s.Profile, nullptr);
            seen = Count;
        } else {
            // The lists live only in this block, so freeing them also counts towards the
            // baseline's time.
            TContactList contacts(s.DB), groups(s.DB, true);
            contacts.LoadAccount(1);
            groups.LoadAccount(1);
            TOutlSyncInfoList rows(s.DB);
            rows.Load(s.idFolder);
            seen = contacts.Count() + rows.Count();
        }
        // The clock is read before the messages are counted below, so that check costs neither
        // side anything.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(seen);
        if (s.Outlook->Messages(s.Outlook->FolderID(QStringLiteral("Contacts"))).size() != Count) {
            ++s.Bad;
            state.SkipWithError("the store changed");
            // After SkipWithError the library expects the loop to be left by hand.
            break;
        }
    }
}

void RegisterOutlookSyncBenchmarks() {
    vexabench::RegisterUnchangedSyncPairs({1000, 10000}, "load_contacts_and_rows", BenchUnchanged);
}

void CheckOutlookSyncRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "10,000 contacts, unchanged Outlook sync / loading the contacts and their rows",
            "unchanged_10000/sync", "unchanged_10000/load_contacts_and_rows", 0, 3.0, "3");
    // Compares two growth factors. If the sync went from 10 to 110 ms (11 times) and the load from
    // 5 to 50 ms (10 times), the result would be 1.1, within 1.25.
    v.Scaling(rep, "unchanged Outlook sync from 1,000 to 10,000 contacts", "unchanged_10000/sync",
              "unchanged_1000/sync", "unchanged_10000/load_contacts_and_rows",
              "unchanged_1000/load_contacts_and_rows");
    int bad = 0;
    for (auto& [n, s] : OutlBenchSets)
        bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_outlook_sync", [](int& count, char** args) {
        // Registration has to come before the run, and the reporter may be dereferenced only after
        // RunBenchmarks has set it.
        RegisterOutlookSyncBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckOutlookSyncRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
