// The CardDAV contacts pass over an address book of paired contacts, 100 of
// them changed on the server, against a loopback server: the pass's own
// time (the card transfers before it and its batch left out) against
// building the pass's three lists and looking up every pair once; and its
// growth from 1,250 to 5,000 contacts against that of the baseline. Each
// run also checks what the server saw: one ETag listing, multigets of 50
// and one (empty) batch.

#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "sync/dav/CDAddressbook.h"
#include "sync/davsync/CardDAVSync.h"
#include "testing/WebDAVServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace vexabench;

namespace {

// Both sizes must be at least Changed, because Pass divides Size by Changed to get its step and
// needs a step of 1 or more to pick distinct cards.
constexpr int Large = 5000;
constexpr int Small = 1250;
constexpr int Changed = 100;
const TDateTime T0 = TDateTime::Encode(2026, 3, 2, 9, 0, 0);

// Only Last differs between two texts for the same i. A card put again therefore keeps its UID,
// and with it its pairing. For i = 57 the UID is u57 and the company is "Company 7".
QByteArray CardText(int i, const QString& Last) {
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u%1\r\nFN:First%1 %2\r\nN:%2;First%1;;;\r\n"
                          "TEL;TYPE=CELL:+49 30 %1\r\nEMAIL;TYPE=INTERNET,HOME:first%1@example.test\r\n"
                          "ORG:Company %3\r\nEND:VCARD\r\n")
        .arg(i)
        .arg(Last)
        .arg(i % 50)
        .toUtf8();
}

// Members are destroyed in reverse order, so DB goes before Folder, the directory that holds its
// file.
struct TBook {
    int Size = 0;
    QTemporaryDir Folder;
    std::unique_ptr<vexatest::WebDAVServer> Server;
    std::unique_ptr<TDB> DB;
    qint32 Profile = 0;
    QString BookPath;
    // Goes up with each pass and is never reset, so every pass writes a last name the book has not
    // held before: Changed1, Changed2 and so on.
    int Round = 0;
};
// Keyed by contact count. Pass and Lists use at(), which throws if Setup has not run for that
// size.
std::map<int, std::unique_ptr<TBook>> Books;
// Raised by Setup, Pass and Lists alike. A bad run still reports its time, and main hands the
// total to the verdict at the end.
int BadRuns = 0;
int Minute = 0;

void Tick() {
    // TDateTime counts in days, so 60 / 86400.0 is one minute. The first call sets 09:01 and the
    // second 09:02, with no dependence on the machine's clock.
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + (++Minute) * 60 / 86400.0));
}

QString BookURL(const TBook& B) {
    return B.Server->Address() + B.BookPath + u'/';
}

void Setup(int Size) {
    auto b = std::make_unique<TBook>();
    b->Size = Size;
    b->Server = std::make_unique<vexatest::WebDAVServer>(QStringLiteral("ann"), QStringLiteral("pw"));
    b->Server->EnableCardDAV();
    // The server stamps its cards from the same clock that Tick moves, so server and program times
    // stay comparable.
    b->Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    b->BookPath = b->Server->AddressbookHomePath() + QStringLiteral("/a");
    b->Server->AddAddressbook(b->BookPath, QStringLiteral("Book"));
    for (int i = 0; i < Size; ++i)
        b->Server->PutCalendarObject(b->BookPath + QStringLiteral("/u%1.vcf").arg(i), CardText(i, QStringLiteral("Last")));

    const QString path = b->Folder.filePath(QStringLiteral("cards.vexa"));
    b->DB = vexabench::NewProgramDatabaseFile(path);
    TThreadParamList profiles(*b->DB);
    TThreadParam& p = *profiles.AddNew();
    p.SetSyncType(stCardDav);
    p.SetName(QStringLiteral("Cards"));
    p.SetLogin(QStringLiteral("ann"));
    p.SetPassword(QStringLiteral("pw"));
    p.SetItemTypes(ItemTypeBit(itContact));
    // The profile is stored before its id is read. Each pass later loads the profile again by that
    // id.
    p.Store(false);
    b->Profile = p.idThreadParam();
    // The first run brings every card in and pairs it.
    Tick();
    CardDAVSyncRun(*b->DB, BookURL(*b), p, [](std::vector<::TSyncItems>&) { return false; });
    TContactList check(*b->DB);
    check.LoadAccount(1);
    // A mismatch is only reported and counted. The book is still kept, so the benchmarks run and
    // the verdict shows the failure.
    if (check.Count() != Size) {
        std::fprintf(stderr, "setup: %lld contacts for %d cards\n", static_cast<long long>(check.Count()), Size);
        ++BadRuns;
    }
    Books[Size] = std::move(b);
}

// Both benchmarks call this before starting their clock, which keeps the card transfers out of
// either time.
void LoadCards(TBook& B, TCDAddressbook& Book) {
    Book.SetUserName(QStringLiteral("ann"));
    Book.SetPassword(QStringLiteral("pw"));
    Book.SetBaseURL(BookURL(B));
    LoadCardDAVCards(Book, false);
}

int Count(const vexatest::WebDAVServer& S, const QByteArray& Method, const QString& Path = QString()) {
    int n = 0;
    // A request answered with 401 is one the client has to repeat with credentials, so counting it
    // would count the same request twice. The path matches with or without a trailing slash, and
    // an empty Path takes in all paths.
    for (const auto& r : S.RecordsOf(Method))
        if (r.Status != 401 && (Path.isEmpty() || r.Path == Path || r.Path == Path + u'/')) ++n;
    return n;
}

// One contacts pass after 100 cards changed on the server.
void Pass(benchmark::State& State, int Size) {
    TBook& b = *Books.at(Size);
    for (auto _ : State) {
        // One tick before the cards change and another before the pass, so the changes are stamped
        // later than the previous pass and earlier than this one.
        Tick();
        const QString last = QStringLiteral("Changed%1").arg(++b.Round);
        for (int k = 0; k < Changed; ++k) {
            // Spreads the changes over the book and shifts them by one card each round. For 1,250
            // cards the step is 12 (integer division), so round 3 takes 3, 15, 27 up to 1191. The
            // 100 steps span less than Size, so no card is picked twice, which the check on
            // changed below relies on.
            const int i = (k * (Size / Changed) + b.Round) % Size;
            b.Server->PutCalendarObject(b.BookPath + QStringLiteral("/u%1.vcf").arg(i), CardText(i, last));
        }
        Tick();
        // Cleared before LoadCards, so the request counts below cover its listing and multigets as
        // well as the pass.
        b.Server->ClearRecords();
        TCDAddressbook book;
        LoadCards(b, book);

        TThreadParamList profiles(*b.DB);
        profiles.Load(b.Profile);
        TThreadParam& profile = *profiles.Get(0);
        TContactList contacts(*b.DB);
        TContactList groups(*b.DB, true);
        TSyncInfoList contactPairs(*b.DB, stCardDav);
        TSyncInfoList groupPairs(*b.DB, stCardDav);
        TCardDAVRunLists lists{book, contacts, groups, contactPairs, groupPairs, profile, 1, {}, true};
        TCardDAVRun run(profile);
        TCardDAVPassKind kind = CardDAVContactsKind(lists);
        double batch = 0;
        int batches = 0;
        // The original is copied first, since the wrapper replaces it and would otherwise call
        // itself. The wrapper captures locals by reference, so it is valid only within this
        // iteration.
        auto send = kind.SendBatch;
        kind.SendBatch = [&] {
            QElapsedTimer t;
            t.start();
            auto r = send();
            batch += t.nsecsElapsed() / 1e9;
            ++batches;
            return r;
        };
        QElapsedTimer clock;
        clock.start();
        const bool done = run.Pass(std::move(kind), contacts, contactPairs).Run();
        const double total = clock.nsecsElapsed() / 1e9;
        // With 0.9 s in total and 0.2 s in the batch, 0.7 s is reported.
        State.SetIterationTime(total - batch);

        // Comparing with this round's name leaves out contacts still carrying a name from an
        // earlier round.
        int changed = 0;
        for (qsizetype i = 0; i < contacts.Count(); ++i)
            if (contacts[i]->GetFieldByID(2) == last) ++changed;
        // Rounded up to whole multigets of 50: 1,250 cards need 25 and 5,000 need 100.
        const int multigets = (Size + 49) / 50;
        if (!done || changed != Changed || batches != 1 || Count(*b.Server, "PROPFIND", b.BookPath) != 1 ||
            Count(*b.Server, "REPORT") != multigets || Count(*b.Server, "PUT") != 0 || !run.Conflicts().empty()) {
            std::fprintf(stderr, "pass %d: done %d changed %d batches %d listings %d reports %d puts %d\n", Size,
                         int(done), changed, batches, Count(*b.Server, "PROPFIND", b.BookPath),
                         Count(*b.Server, "REPORT"), Count(*b.Server, "PUT"));
            ++BadRuns;
        }
    }
}

// The three lists of the pass built, and every pair looked up once.
void Lists(benchmark::State& State, int Size) {
    TBook& b = *Books.at(Size);
    for (auto _ : State) {
        TCDAddressbook book;
        LoadCards(b, book);
        QElapsedTimer clock;
        clock.start();
        TContactList contacts(*b.DB);
        contacts.LoadAccount(1);
        TContactList groups(*b.DB, true);
        groups.LoadAccount(1);
        TSyncInfoList pairs(*b.DB, stCardDav);
        pairs.Load(b.Profile, CardDAVSyncKinds::dbContacts);
        std::vector<std::unique_ptr<CloudSync::TItemInfo>> remote;
        for (qsizetype i = 0; i < book.ContactCount(); ++i) {
            auto e = std::make_unique<CloudSync::TItemInfo>();
            e->CDContact = book.GetContact(i);
            // The pair lists are searched by this hash of the UID, so the look-up below finds a
            // pair only if it was stored under the same hash.
            e->ID = TextHash64(e->CDContact->UID);
            remote.push_back(std::move(e));
        }
        int found = 0;
        for (const auto& e : remote) {
            // A negative index means no pair, and the test on it must come first because pairs[at]
            // is read next.
            const qsizetype at = pairs.IndexOfSyncInfo(e->ID, false);
            if (at >= 0 && contacts.FindItem(pairs[at]->idLocalRecord())) ++found;
        }
        State.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (found != Size) {
            std::fprintf(stderr, "lists %d: %d pairs found\n", Size, found);
            ++BadRuns;
        }
    }
}

void Register() {
    for (const int n : {Small, Large})
        RegisterPair("carddav_" + std::to_string(n), "pass", "lists", [n](const std::string& name, bool subject) {
            // n and subject are captured by value because the benchmark runs after this loop has
            // ended.
            return benchmark::RegisterBenchmark(name.c_str(), [n, subject](benchmark::State& s) {
                       subject ? Pass(s, n) : Lists(s, n);
                   })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }, 5);
}

} // namespace

int main(int argc, char** argv) {
    // Set before any other work, so conversions between local time and UTC do not depend on the
    // machine's zone.
    setenv("TZ", "UTC", 1);
    BenchMain(argc, argv, "bench_carddav_sync", [](int& count, char** args) {
        // Has to outlive the runs, as the secret store keeps its data under this folder. The store
        // is redirected before Setup sets a password.
        QTemporaryDir secrets;
        TSecretStore::ResetForTests(secrets.filePath(QStringLiteral("secrets")));
        Settings::Sync::FullLogs = false;
        InstallItemModelServices();
        Setup(Small);
        Setup(Large);
        Register();
        // Filled in by RunBenchmarks and dereferenced only after it.
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        v.Ratio(*reporter, "5,000 paired contacts, 100 changed on the server: the contacts pass / its lists and look-ups",
                "carddav_5000/pass", "carddav_5000/lists", 0, 3.0, "3");
        v.Scaling(*reporter, "the contacts pass from 1,250 to 5,000 contacts", "carddav_5000/pass",
                  "carddav_1250/pass", "carddav_5000/lists", "carddav_1250/lists");
        // Must come before AllOk is read, so that a wrong result fails the program even when the
        // times are within their limits.
        v.WrongRuns(BadRuns);
        return v.AllOk ? 0 : 1;
    });
}
