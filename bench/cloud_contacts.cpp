// The cloud mapping of contacts: 10,000 contacts of 20 fields each written
// into vCards, the cards' text built and parsed, and read back into
// contacts, against the text build and parse of the same cards alone; and
// its growth from 2,500 to 10,000 contacts against that of the text model.

#include "bench/BenchCloudRun.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/items/Contact.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemModelServices.h"
#include "core/formats/VCardContact.h"
#include "sync/davsync/ContactMapping.h"
#include "sync/davsync/WDLinks.h"

#include <cstdio>

using namespace vexabench;

namespace {

// Fills matching lists of contacts and cards once, then times two loops over them. One carries
// each contact into a card, through the card's text into a second card and on into a target
// contact; the other does the text step alone. Both loops work on the shared Ctx, so Setup must
// have run before any benchmark body. The smaller run uses the first quarter of the same lists,
// and main turns the ratio, the growth and the count of bad runs into the returned code.
constexpr int Large = 10000;
constexpr int Small = 2500;
// Setup gives id 15 a date and Mapping compares id 22, so both have to stay in the list.
const qint32 BenchFields[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 19, 21, 22, 24, 25, 26, 99};

// Element i of Contacts, Cards, Parsed and Targets belongs to the same contact, so the four lists
// must keep equal length and order.
struct TContactsBench : TCloudBench {
    std::unique_ptr<TDB> DB;
    std::unique_ptr<TContactList> Contacts, Targets;
    TCDContactList Cards, Parsed;
    std::unique_ptr<TWDLinkList> Links;
    QStringList SyncIDs;
    std::unique_ptr<CloudContacts::TContactMapping> Map;
};
TContactsBench* Ctx = nullptr;

void Setup() {
    Ctx = new TContactsBench;
    Ctx->StartServer();
    InstallItemModelServices();
    const QString path = Ctx->Folder.filePath(QStringLiteral("contacts.vexa"));
    Ctx->CreateDatabase(path, ItemTypeBit(itContact), [](TDB&) {});
    Ctx->DB = TCloudBench::Open(path);
    Ctx->Contacts = std::make_unique<TContactList>(*Ctx->DB);
    Ctx->Targets = std::make_unique<TContactList>(*Ctx->DB);
    // The items have no rows: they ask the database nothing about themselves
    // (a run's contacts are loaded or stored before they are mapped).
    Ctx->Contacts->SetAssumeNotStored(true);
    Ctx->Targets->SetAssumeNotStored(true);
    Ctx->Links = std::make_unique<TWDLinkList>(QStringLiteral("bench"));
    Ctx->Map = std::make_unique<CloudContacts::TContactMapping>(*Ctx->DB, *Ctx->Links, Ctx->SyncIDs);
    for (int i = 0; i < Large; ++i) {
        TContact* c = Ctx->Contacts->AddNew();
        // Field 15 takes a real date, its day kept to 1..28 so that it exists in February too: i =
        // 100 gives year 1970 + 20, month 1 + 4 and day 1 + 16, which is 17 May 1990.
        for (const qint32 id : BenchFields)
            c->SetFieldByID(id, id == 15 ? ContactDateToStr(TDateTime::EncodeDate(1970 + i % 40, 1 + i % 12, 1 + i % 28))
                                         : QStringLiteral("value %1 of %2").arg(id).arg(i));
        Ctx->Targets->AddNew();
        // The baseline's cards: the same vCards, made once.
        TCDContact* card = Ctx->Cards.NewContact();
        card->SetHRef(QStringLiteral("/book/c%1.vcf").arg(i));
        // Filled here so that TextModel has cards to read even when no Mapping run came before it.
        Ctx->Map->ContactToVCard(*c, *card);
        Ctx->Parsed.NewContact();
    }
}

int BadRuns = 0;

void Mapping(benchmark::State& state, int Count) {
    for (auto _ : state) {
        for (int i = 0; i < Count; ++i) {
            TCDContact* card = Ctx->Cards.GetContact(i);
            Ctx->Map->ContactToVCard(*Ctx->Contacts->Get(i), *card);
            TCDContact* read = Ctx->Parsed.GetContact(i);
            read->SetvCard(card->GetvCard());
            Ctx->Map->VCardToContact(*read, *Ctx->Targets->Get(i));
        }
        // One field of the last contact stands for the whole run: with a Count of 2,500 both sides
        // should hold "value 22 of 2499".
        if (Ctx->Targets->Get(Count - 1)->GetFieldByID(22) != Ctx->Contacts->Get(Count - 1)->GetFieldByID(22)) ++BadRuns;
    }
}

void TextModel(benchmark::State& state, int Count) {
    for (auto _ : state)
        for (int i = 0; i < Count; ++i) Ctx->Parsed.GetContact(i)->SetvCard(Ctx->Cards.GetContact(i)->GetvCard());
}

void Register() {
    for (const int n : {Small, Large})
        RegisterPair("contacts_" + std::to_string(n), "mapping", "text", [n](const std::string& name, bool subject) {
            // n and subject are captured by value because the body runs later, from RunBenchmarks,
            // when the loop variable is gone.
            return benchmark::RegisterBenchmark(name.c_str(), [n, subject](benchmark::State& s) {
                       subject ? Mapping(s, n) : TextModel(s, n);
                   })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }, 5);
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_cloud_contacts", [](int& count, char** args) {
        Setup();
        Register();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        // The names spell out the sizes, so a changed Large or Small needs new names here.
        v.Ratio(*reporter, "10,000 contacts of 20 fields: the cloud mapping both ways / the vCard text build and parse",
                "contacts_10000/mapping", "contacts_10000/text", 0, 2.0, "2");
        v.Scaling(*reporter, "the cloud mapping from 2,500 to 10,000 contacts", "contacts_10000/mapping",
                  "contacts_2500/mapping", "contacts_10000/text", "contacts_2500/text");
        v.WrongRuns(BadRuns);
        return v.AllOk ? 0 : 1;
    });
}
