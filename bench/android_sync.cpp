// The Android run's phone-native contact step on an embedded program
// database: 2,000 and 20,000 contacts paired with the phone's address book,
// a tenth of them changed on each side (hashing, both copies, the snapshot
// and row look-ups, the store of the contacts and of their pairings, on the
// reconcile engine), against loading the contact list and the rows and
// walking them once: at most 4; ten times the contacts at most 1.1 times
// the loads' own growth. The batches to the phone are not
// part of it.

#include "bench/BenchAndroidRun.h"
#include "bench/BenchSupport.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "sync/android/AndroidNativeSync.h"
#include "sync/android/AndroidRecords.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/framework/SynchrThread.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 AnBenchCache = 256 * 1024 * 1024;
// No phone has identified itself: the step's rows are those of client 0.
constexpr int ClientID = 0;

using TAnBenchSet = vexabench::TAndroidBenchRun;
std::map<int, std::unique_ptr<TAnBenchSet>> AnBenchSets;

void FillPhoneContact(TAnSContact& C, int I) {
    C.SetID(I + 1);
    C.FirstName = QStringLiteral("First%1").arg(I);
    C.LastName = QStringLiteral("Last%1").arg(I);
    C.Organization = QStringLiteral("Company %1").arg(I % 50);
    TAnSPhone* p = C.NewPhone();
    p->Number = QStringLiteral("+1 555 %1").arg(I);
    p->FieldType = QStringLiteral("_$!<Mobile>!$_");
    TAnSEMail* e = C.NewEMail();
    e->Address = QStringLiteral("person%1@example.invalid").arg(I);
    e->FieldType = QStringLiteral("_$!<Home>!$_");
}

// The phone's address book as the run finds it: every tenth contact changed.
void ResetPhone(TAnBenchSet& S) {
    TAndroidServerExt& server = *S.Run->FAndroidServer;
    while (server.ContactsCount() > 0) server.RemoveContact(server.GetContact(server.ContactsCount() - 1));
    for (int i = 0; i < S.Count; ++i) {
        TAnSContact* c = server.NewContact();
        FillPhoneContact(*c, i);
        if (i % 10 == 0) c->FirstName += QStringLiteral(" (changed on the phone)");
    }
}

// The rows as last synchronised, and every tenth contact (another tenth
// than the phone's) changed in the database since.
void ResetDatabase(TAnBenchSet& S) { vexabench::ResetAndroidBenchStamps(S); }

TAnBenchSet& AnBenchSet(int Count) {
    auto& s = AnBenchSets[Count];
    if (s) return *s;
    s = std::make_unique<TAnBenchSet>();
    vexabench::OpenAndroidBenchRun(*s, Count, AnBenchCache);

    // Both sides alike and paired, the rows hashed as the phone has them.
    TContactList contacts(s->DB);
    TContactList temp(s->DB);
    TSyncInfoList rows(s->DB, stAndroid);
    rows.Load(ClientID, AnSKey::NativeContacts);
    TAndroidServerExt& server = *s->Run->FAndroidServer;
    for (int i = 0; i < Count; ++i) {
        TAnSContact* phone = server.NewContact();
        FillPhoneContact(*phone, i);
        TContact* c = contacts.AddNew();
        CopyNativeContactFromPhone(*phone, *c, false);
        s->Local.push_back(c->idItem());
        rows.Add(phone->ID(), c->idItem(), NativeContactHash(*phone, temp), QString(), QString());
    }
    contacts.Store(false);
    rows.Store(true, false);
    return *s;
}

void BenchContacts(benchmark::State& state, int Count, bool Subject) {
    TAnBenchSet& s = AnBenchSet(Count);
    for (auto _ : state) {
        // Outside the measured time: the same situation every round.
        if (Subject) {
            ResetPhone(s);
            ResetDatabase(s);
        }
        const auto start = std::chrono::steady_clock::now();
        qint64 seen = 0;
        int copied = 0;
        if (Subject) {
            // The pass stores the contacts and pairings it wrote: rolled
            // back after the round, so that every round starts alike.
            TWriteTransaction tr(s.DB);
            TContactList contacts(s.DB);
            TSyncInfoList rows(s.DB, stAndroid);
            size_t conflicts = 0;
            {
                TNativeContactsSync pass(*s.Run);
                // No phone is connected: the batch goes into nothing.
                pass.SetBatch([] {});
                pass.SyncContacts(contacts, rows);
                copied = pass.Copied();
                conflicts = pass.ConflictCount();
            }
            seen = contacts.Count() + rows.Count();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            tr.Rollback();
            if (copied != Count / 5 || conflicts != 0) {
                ++s.Bad;
                const std::string why = "the step decided otherwise: " + std::to_string(copied) + " copied, " +
                                        std::to_string(conflicts) + " conflicts, " + std::to_string(rows.Count()) + " rows, " +
                                        std::to_string(contacts.Count()) + " contacts, " +
                                        std::to_string(s.Run->FAndroidServer->ContactsCount()) + " phone";
                state.SkipWithError(why.c_str());
                break;
            }
            benchmark::DoNotOptimize(seen);
            continue;
        } else {
            TContactList contacts(s.DB);
            contacts.LoadAccount(1);
            TSyncInfoList rows(s.DB, stAndroid);
            rows.Load(ClientID, AnSKey::NativeContacts);
            for (qsizetype i = 0; i < rows.Count(); ++i)
                if (auto* c = static_cast<TContact*>(contacts.FindItem(rows[i]->idLocalRecord())))
                    seen += c->GetFieldByID(1).size();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(seen);
    }
}

void CheckAndroidSyncRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "20,000 paired phone contacts, 2,000 changed on each side / loading the contacts and rows",
            "unchanged_20000/sync", "unchanged_20000/load_contacts_and_rows", 0, 4.0, "4");
    // Measured against the loads' own growth in the same run: the engine
    // and a shared machine bend both sides alike.
    v.Scaling(rep, "phone-native contact step, 2,000 to 20,000 contacts", "unchanged_20000/sync",
              "unchanged_2000/sync", "unchanged_20000/load_contacts_and_rows", "unchanged_2000/load_contacts_and_rows",
              1.1);
    int bad = 0;
    for (auto& [n, s] : AnBenchSets) bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_android_sync", [](int& count, char** args) {
        vexabench::RegisterUnchangedSyncPairs({2000, 20000}, "load_contacts_and_rows", BenchContacts);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckAndroidSyncRatios(v, *reporter);
        AnBenchSets.clear();
        return v.AllOk ? 0 : 1;
    });
}
