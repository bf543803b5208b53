// The iPhone contact step on an embedded program database: 2,000 and 20,000
// paired contacts, a tenth changed on the phone and another tenth in the
// database, a fortieth new on each side, against the phone's records held in
// memory (no connection): both passes, the copies through the field map, the
// new records for the batch and the contact store, against loading the
// contact list and the rows and walking every field once. Limit 4; ten times
// the contacts at most 1.1 times the loads' own growth.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchContactWalk.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/XMLDocument.h"
#include "sync/framework/SynchrThread.h"
#include "sync/iphone/iPSContact.h"
#include "sync/iphone/iPSXml_p.h"
#include "sync/iphone/iPhoneReconcile.h"
#include "sync/iphone/iPhoneServerExt.h"
#include "sync/iphone/iPhoneSync.h"
#include "ui/foundation/forms/SynchrFrm.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 ContactBenchCache = 256 * 1024 * 1024;
constexpr qint32 Device = 4711;

struct TContactBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    std::unique_ptr<TThreadParamList> Profiles;
    TThreadParam* Profile = nullptr;
    TSynchrThread Thread;
    std::unique_ptr<TiPhoneSync> Run;
    // The phone's records as one document: the paired ones (every tenth
    // changed since the last run) and the new ones.
    QString PhoneXML;
    int Count = 0;
    int Bad = 0;
};
std::map<int, std::unique_ptr<TContactBenchSet>> ContactBenchSets;

int NewOnEachSide(int Count) { return Count / 40; }

QString Stamp(int Year) {
    return QStringLiteral("<year>%1</year><month>6</month><day>1</day><hour>12</hour><minute>0</minute><second>0</second>").arg(Year);
}

QString ContactXML(int ID, const QString& First, const QString& Last, int I, int Year) {
    return QStringLiteral("<contact><recordId>%1</recordId><firstName>%2</firstName><lastName>%3</lastName>"
                          "<organization>Firm %4</organization><jobTitle>Clerk</jobTitle>"
                          "<phones><phone><type>_$!&lt;Mobile&gt;!$_</type><number>+47 %4 01</number></phone>"
                          "<phone><type>_$!&lt;Work&gt;!$_</type><number>+47 %4 02</number></phone></phones>"
                          "<emails><email><type>_$!&lt;Home&gt;!$_</type><value>p%4@home.test</value></email></emails>"
                          "<dateCreated>%5</dateCreated><dateModified>%6</dateModified></contact>")
        .arg(ID)
        .arg(First, Last)
        .arg(I)
        .arg(Stamp(2020), Stamp(Year));
}

void FillContact(TContact& C, const QString& First, const QString& Last, int I) {
    C.SetFieldByID(1, First);
    C.SetFieldByID(2, Last);
    C.SetFieldByID(21, QStringLiteral("Firm %1").arg(I));
    C.SetFieldByID(22, QStringLiteral("Clerk"));
    C.SetFieldByID(3, QStringLiteral("+47 %1 01").arg(I));
    C.SetFieldByID(24, QStringLiteral("+47 %1 02").arg(I));
    C.SetFieldByID(5, QStringLiteral("p%1@home.test").arg(I));
}

// A new server holding the phone's records as the run finds them.
void ResetPhone(TContactBenchSet& S) {
    S.Run->FiPhoneServer = std::make_unique<TiPhoneServerExt>();
    TiPhoneServerExt& server = *S.Run->FiPhoneServer;
    TXMLDocument doc;
    doc.LoadFromXML(S.PhoneXML);
    ipsxml::ForEachElement(doc.DocumentElement(), [&](TXMLNode* node) { server.NewContact()->LoadFromNode(node); });
}

TContactBenchSet& ContactBenchSet(int Count) {
    auto& s = ContactBenchSets[Count];
    if (s) return *s;
    static QTemporaryDir* secrets = nullptr;
    if (!secrets) {
        secrets = new QTemporaryDir;
        TSecretStore::ResetForTests(secrets->path());
        Settings::Sync::FullLogs = false;
        InstallIPhoneContactReconciliation();
    }
    s = std::make_unique<TContactBenchSet>();
    s->Count = Count;
    s->File = std::make_unique<vexabench::TBenchDatabase>(ContactBenchCache);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    s->Profiles = std::make_unique<TThreadParamList>(s->DB);
    s->Profile = s->Profiles->AddNew();
    s->Profile->SetSyncType(stiPhone);
    s->Profile->SetName(QStringLiteral("Phone"));
    s->Profile->SetItemTypes(ItemTypeBit(itContact));
    s->Profile->Store(false);
    s->Run = std::make_unique<TiPhoneSync>(s->DB, *s->Profile, s->Thread);
    s->Run->FidDevice = Device;

    const int fresh = NewOnEachSide(Count);
    TContactList contacts(s->DB);
    contacts.LoadAccount(1);
    std::vector<TContact*> paired;
    for (int i = 0; i < Count; ++i) {
        TContact* c = contacts.AddNew();
        FillContact(*c, QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i), i);
        paired.push_back(c);
    }
    for (int i = 0; i < fresh; ++i)
        FillContact(*contacts.AddNew(), QStringLiteral("Desk%1").arg(i), QStringLiteral("Only%1").arg(i), Count + i);
    contacts.Store(false);

    TSyncInfoList rows(s->DB, stiPhone);
    rows.Load(Device, iPhoneSync::ikContacts);
    for (int i = 0; i < Count; ++i) rows.Add(i + 1, paired[size_t(i)]->idItem(), 0, QString(), QString());
    rows.Store(true, false);

    // The rows as last synchronised, every tenth contact (from the sixth on)
    // changed in the database since.
    TDB& db = s->DB;
    TWriteTransaction tr(db);
    TSQL& stamps = *db.PrepareWriteSQL(1, QStringLiteral("update SyncInfo set LastChanged=:P0 where SyncType=20"));
    stamps.Params()[0].SetAsDateTime(TDateTime::Encode(2025, 1, 1, 0, 0, 0));
    stamps.ExecQuery();
    TSQL& all = *db.PrepareWriteSQL(1, QStringLiteral("update Contacts set LastChanged=:P0"));
    all.Params()[0].SetAsDateTime(TDateTime::Encode(2024, 1, 1, 0, 0, 0));
    all.ExecQuery();
    TSQL& changed = *db.PrepareWriteSQL(1, QStringLiteral("update Contacts set LastChanged=:P0 where idContact=:P1"));
    for (int i = 5; i < Count; i += 10) {
        changed.Params()[0].SetAsDateTime(TDateTime::Encode(2025, 6, 1, 0, 0, 0));
        changed.Params()[1].SetAsInt64(paired[size_t(i)]->idItem());
        changed.ExecQuery();
    }
    tr.Commit();

    QString xml = QStringLiteral("<contacts>");
    for (int i = 0; i < Count; ++i) {
        const bool onPhone = i % 10 == 0;
        xml += ContactXML(i + 1, QStringLiteral("First%1").arg(i) + (onPhone ? QStringLiteral(" (changed on the phone)") : QString()),
                          QStringLiteral("Last%1").arg(i), i, onPhone ? 2025 : 2024);
    }
    for (int i = 0; i < fresh; ++i)
        xml += ContactXML(Count + 1 + i, QStringLiteral("Pocket%1").arg(i), QStringLiteral("Only%1").arg(i), 2 * Count + i, 2024);
    xml += QStringLiteral("</contacts>");
    s->PhoneXML = xml;
    return *s;
}

void BenchContactStep(benchmark::State& state, int Count, bool Subject) {
    TContactBenchSet& s = ContactBenchSet(Count);
    const int fresh = NewOnEachSide(Count);
    for (auto _ : state) {
        if (Subject) ResetPhone(s);
        const auto start = std::chrono::steady_clock::now();
        double elapsed = 0;
        qint64 seen = 0;
        if (Subject) {
            TiPhoneSync& run = *s.Run;
            TSyncInfoList rows(s.DB, stiPhone);
            // Joined by the pass's transactions, so its store is undone
            // below and every round finds the same database. No phone is
            // connected: the batch confirms nothing, the new contacts sent
            // stay unpaired.
            TWriteTransaction tr(s.DB);
            const bool done = iPhoneReconciliation().RunContacts(run, rows);
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            qsizetype sent = 0;
            TiPhoneServerExt& server = *run.FiPhoneServer;
            for (qsizetype i = 0; i < server.ContactsCount(); ++i) sent += server.GetContact(i)->Updated() ? 1 : 0;
            const qsizetype records = server.ContactsCount();
            seen = records + rows.Count();
            tr.Rollback();
            const qsizetype total = Count + 2 * fresh;
            // Paired: the old pairs and the phone's new contacts; the
            // database's new ones wait unpaired on the phone.
            if (!done || records != total || rows.Count() != Count + fresh || sent < Count / 10 + fresh) {
                ++s.Bad;
                std::fprintf(stderr, "contact step: %lld records, %lld rows, %lld sent\n", (long long)records,
                             (long long)rows.Count(), (long long)sent);
                state.SkipWithError("the step decided otherwise");
                break;
            }
        } else {
            seen = LoadAndWalkPairedContacts(s.DB, stiPhone, Device, iPhoneSync::ikContacts);
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(elapsed);
        benchmark::DoNotOptimize(seen);
    }
}

void CheckContactRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "iPhone contact step, 20,000 paired, 2,000 changed on each side, 500 new on each / loading and walking them",
            "unchanged_20000/sync", "unchanged_20000/load_contacts_and_rows", 0, 4.0, "4");
    // The growth against the loads' own growth in the same run, so the
    // machine's load at the time cancels out.
    v.Scaling(rep, "iPhone contact step, 2,000 to 20,000 contacts", "unchanged_20000/sync", "unchanged_2000/sync",
              "unchanged_20000/load_contacts_and_rows", "unchanged_2000/load_contacts_and_rows", 1.1);
    int bad = 0;
    for (auto& [n, s] : ContactBenchSets) bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("TZ", "UTC");
    vexabench::BenchMain(argc, argv, "bench_iphone_reconcile", [](int& count, char** args) {
        vexabench::RegisterUnchangedSyncPairs({2000, 20000}, "load_contacts_and_rows", BenchContactStep);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckContactRatios(v, *reporter);
        ContactBenchSets.clear();
        return v.AllOk ? 0 : 1;
    });
}
