// The Android run's own-format contact passes on an embedded program
// database: 2,000 and 20,000 contacts with ten entries each, paired with
// the phone's records in memory, a tenth of them changed on each side (both
// passes, the entry copies through the field maps, the contact store),
// against loading the contact list and the rows and walking every field
// once: at most 4; ten times the contacts at most 1.1 times the loads' own
// growth. The batches to the phone are not part of it.

#include "bench/BenchAndroidRun.h"
#include "bench/BenchContactWalk.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidTwoPass.h"
#include "sync/android/AndroidVexaContact.h"
#include "sync/framework/SynchrThread.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::RunAndroidKindPasses;
using vexabench::TAndroidPassesResult;
using vexabench::TVerdict;

constexpr qint64 OwnBenchCache = 256 * 1024 * 1024;
constexpr int ClientID = 0;

// The ten entries: four phones, three internet fields, three other fields,
// by their built-in index and the database field it stands for.
struct TBenchEntry {
    int Section;
    qint64 Type;
    qint32 Field;
};
constexpr TBenchEntry Entries[10] = {{1, 1, 3},  {1, 2, 24}, {1, 3, 4},  {1, 4, 57}, {2, 1, 5},
                                     {2, 2, 14}, {2, 3, 25}, {4, 3, 22}, {4, 4, 37}, {4, 6, 54}};

QString EntryValue(int I, int E) { return QStringLiteral("v%1-%2").arg(I).arg(E); }

using TOwnBenchSet = vexabench::TAndroidBenchRun;
std::map<int, std::unique_ptr<TOwnBenchSet>> OwnBenchSets;

void FillPhoneContact(TAnSVexaContact& C, int I) {
    C.SetID(I + 1);
    C.SetFirstName(QStringLiteral("First%1").arg(I));
    C.SetLastName(QStringLiteral("Last%1").arg(I));
    for (int e = 0; e < 10; ++e) {
        const TBenchEntry& k = Entries[e];
        TAnSVexaField* f = k.Section == 1 ? C.NewPhone() : k.Section == 2 ? C.NewInternetField() : C.NewAdditionalField();
        f->FieldType = k.Type;
        f->Value = EntryValue(I, e);
    }
}

// The phone's records as the run finds them: every tenth contact changed.
void ResetPhone(TOwnBenchSet& S) {
    TAndroidServerExt& server = *S.Run->FAndroidServer;
    server.List(akVexaContact).Clear();
    for (int i = 0; i < S.Count; ++i) {
        TAnSVexaContact* c = TAnSVexaContact::Create(&server);
        FillPhoneContact(*c, i);
        const bool changed = i % 10 == 0;
        if (changed) c->SetFirstName(c->FirstName() + QStringLiteral(" (changed on the phone)"));
        c->SetLastChanged(changed ? TDateTime::Encode(2025, 6, 1) : TDateTime::Encode(2024, 6, 1));
    }
}

void ResetDatabase(TOwnBenchSet& S) { vexabench::ResetAndroidBenchStamps(S); }

TOwnBenchSet& OwnBenchSet(int Count) {
    auto& s = OwnBenchSets[Count];
    if (s) return *s;
    s = std::make_unique<TOwnBenchSet>();
    vexabench::OpenAndroidBenchRun(*s, Count, OwnBenchCache);

    TContactList contacts(s->DB);
    TSyncInfoList rows(s->DB, stAndroid);
    rows.Load(ClientID, AnSKey::Contacts);
    for (int i = 0; i < Count; ++i) {
        TContact* c = contacts.AddNew();
        c->SetFieldByID(1, QStringLiteral("First%1").arg(i));
        c->SetFieldByID(2, QStringLiteral("Last%1").arg(i));
        for (int e = 0; e < 10; ++e) c->SetFieldByID(Entries[e].Field, EntryValue(i, e));
        s->Local.push_back(c->idItem());
        rows.Add(i + 1, c->idItem(), 0, QString(), QString());
    }
    contacts.Store(false);
    rows.Store(true, false);
    return *s;
}

void BenchOwnContacts(benchmark::State& state, int Count, bool Subject) {
    TOwnBenchSet& s = OwnBenchSet(Count);
    for (auto _ : state) {
        if (Subject) {
            ResetPhone(s);
            ResetDatabase(s);
        }
        const auto start = std::chrono::steady_clock::now();
        qint64 seen = 0;
        if (Subject) {
            TAndroidSync& run = *s.Run;
            const TAndroidPassesResult r = RunAndroidKindPasses(
                run, s.DB, itContact, [&run] { return qint64(run.FContacts->Count()); }, [&run] { run.FFieldSyncInfo.reset(); run.FContacts.reset(); });
            seen = r.Seen;
            if (!r.As(Count)) {
                ++s.Bad;
                state.SkipWithError(r.Why().c_str());
                break;
            }
        } else {
            seen = LoadAndWalkPairedContacts(s.DB, stAndroid, ClientID, AnSKey::Contacts);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(seen);
    }
}

void CheckOwnContactRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "20,000 own-format contacts of ten entries, 2,000 changed on each side / loading and walking them",
            "unchanged_20000/sync", "unchanged_20000/load_contacts_and_rows", 0, 4.0, "4");
    v.Scaling(rep, "own-format contact passes, 2,000 to 20,000 contacts", "unchanged_20000/sync", "unchanged_2000/sync",
              "unchanged_20000/load_contacts_and_rows", "unchanged_2000/load_contacts_and_rows", 1.1);
    int bad = 0;
    for (auto& [n, s] : OwnBenchSets) bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_android_own_contacts", [](int& count, char** args) {
        vexabench::RegisterUnchangedSyncPairs({2000, 20000}, "load_contacts_and_rows", BenchOwnContacts);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckOwnContactRatios(v, *reporter);
        OwnBenchSets.clear();
        return v.AllOk ? 0 : 1;
    });
}
