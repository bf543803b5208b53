// The contact e-mail picker's search keystroke. Checked:
// - TSelContEmailModel.Fill without reload (one typed search text) over
//   20,000 contacts with two address fields and 50,000 collected addresses /
//   a loop applying the same upper-case tests to the same values: at most 2,
//   and its growth from half the rows within 1.3 of the loop's (the values
//   are upper-cased once per reload, the model resets once).

#include "bench/BenchProgramDatabase.h"
#include "bench/BenchDatabase.h"
#include "bench/pickers_contacts.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/schema/Schema.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemModelServices.h"
#include "core/utils/EmailAddress.h"
#include "ui/foundation/pickers/SelContEmailRows.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 PickersCacheBytes = 64 * 1024 * 1024;
// Already in upper case, because the loop compares it case-sensitively with upper-cased values:
// "Hana" is kept as HANA and matches, and so does the domain lan.example.
const QString PickersSearch = QStringLiteral("AN");

struct TPickersDatabase {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    int BadRuns = 0;
};
// Stays null until a contact benchmark first needs the database, so the final check can tell that
// none ran without creating one.
TPickersDatabase* PickersSet = nullptr;

// Creates the database on the first call and returns the same one afterwards. It is not deleted
// here, so the models in PickersSets, which are built on its DB, do not outlive it.
TPickersDatabase& PickersDatabase() {
    if (PickersSet) return *PickersSet;
    PickersSet = new TPickersDatabase;
    PickersSet->File = std::make_unique<TBenchDatabase>(PickersCacheBytes);
    vexabench::CreateProgramDatabase(PickersSet->DB, PickersSet->File->Path());
    return *PickersSet;
}

const char* const PickersLastNames[] = {"Smith", "Müller", "garcía", "Nguyen", "O'Brien", "Kowalski",
                                        "Andersson", "Schmidt", "Lee", "Hansen"};
const char* const PickersFirstNames[] = {"Anna", "bob", "Chloé", "Dmitri", "Eve", "Frank", "Ġorġ", "Hana"};
const char* const PickersDomains[] = {"example.org", "mail.example.net", "corp.example.com", "lan.example"};

// One contact's values as the loop tests them.
struct TPickersCard {
    // One entry per enabled field, in field order; Plain uses the same index.
    std::vector<QString> Upper;
    // True where the value as typed, before upper-casing, is a plain address. An empty value
    // counts as false.
    std::vector<bool> Plain;
};

struct TPickersSet {
    std::unique_ptr<TSelContEmailModel> Model;
    std::vector<TPickersCard> Contacts, Collected;
    // Position of field 1 among the collected book's fields; a negative value turns off the
    // duplicate test in PickersLoop.
    qsizetype CollectedFirst = -1;
    size_t Expected = 0;
};
// Keyed by the number of contacts alone: a second size with the same contacts but another
// collected count would get the set made first.
std::map<int, TPickersSet*> PickersSets;

// Appends to Cards without clearing it, and copies the values, so it has to run after the list is
// filled; later changes to the list do not reach the cards.
void PickersCards(TContactList& List, std::vector<TPickersCard>& Cards) {
    const qsizetype enabled = List.Fields().EnabledCount();
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TPickersCard card;
        for (qsizetype f = 0; f < enabled; ++f) {
            const QString value = List.Get(i)->GetField(f);
            card.Upper.push_back(value.toUpper());
            card.Plain.push_back(!value.isEmpty() && IsPlainEmail(value));
        }
        Cards.push_back(std::move(card));
    }
}

// The loop of the baseline: the same tests on the same upper-cased values.
size_t PickersLoop(const TPickersSet& s, const QString& search, std::vector<std::pair<qsizetype, qsizetype>>& rows) {
    rows.clear();
    const auto matches = [&search](const TPickersCard& card, size_t f) {
        if (card.Upper[f].contains(search)) return true;
        for (size_t g = 0; g < card.Upper.size(); ++g)
            if (!card.Plain[g] && card.Upper[g].contains(search)) return true;
        return false;
    };
    for (size_t c = 0; c < s.Contacts.size(); ++c)
        for (size_t f = 0; f < s.Contacts[c].Upper.size(); ++f)
            if (s.Contacts[c].Plain[f] && matches(s.Contacts[c], f)) rows.emplace_back(qsizetype(c), qsizetype(f));
    for (size_t c = 0; c < s.Collected.size(); ++c) {
        const TPickersCard& card = s.Collected[c];
        for (size_t f = 0; f < card.Upper.size(); ++f) {
            if (!card.Plain[f]) continue;
            // Skips an address that merely repeats the card's first field, ignoring case, so it is
            // listed once, from that field. The cards generated here do not reach this: their
            // field 1 is a name without an @.
            if (s.CollectedFirst >= 0 && qsizetype(f) != s.CollectedFirst &&
                card.Upper[f] == card.Upper[size_t(s.CollectedFirst)])
                continue;
            if (matches(card, f)) rows.emplace_back(qsizetype(c), qsizetype(f));
        }
    }
    return rows.size();
}

TPickersSet& PickersRows(int contacts, int collected) {
    // A reference to the map's slot, so the assignment below also stores the new set for later
    // calls.
    TPickersSet*& s = PickersSets[contacts];
    if (s) return *s;
    s = new TPickersSet;
    s->Model = std::make_unique<TSelContEmailModel>(PickersDatabase().DB);
    s->Model->Reload();
    // Seeded with the size, so repeated runs of one build search the same names and domains.
    std::mt19937 rng{quint32(contacts)};
    const auto name = [&rng](const char* const* names, size_t count) {
        return QString::fromUtf8(names[rng() % count]) + QString::number(rng() % 1000);
    };
    const auto domain = [&rng] { return QString::fromUtf8(PickersDomains[rng() % std::size(PickersDomains)]); };
    TContactList& list = s->Model->Contacts();
    for (int i = 0; i < contacts; ++i) {
        TContact* c = list.AddNew();
        const QString first = name(PickersFirstNames, std::size(PickersFirstNames));
        const QString last = name(PickersLastNames, std::size(PickersLastNames));
        c->SetFieldByID(1, first);
        c->SetFieldByID(2, last);
        c->SetFieldByID(61, first.toLower() + u'.' + last.toLower() + u'@' + domain());
        // The running number keeps this address different for every contact.
        c->SetFieldByID(62, QStringLiteral("p%1@").arg(i) + domain());
    }
    TContactList& coll = s->Model->Collected();
    for (int i = 0; i < collected; ++i) {
        TContact* c = coll.AddNew();
        const QString who = name(PickersFirstNames, std::size(PickersFirstNames));
        c->SetFieldByID(1, who);
        c->SetFieldByID(61, QStringLiteral("x%1.").arg(i) + who.toLower() + u'@' + domain());
    }
    // The cards were added directly to the model's lists after Reload, so the model is told of
    // them before it fills. The untimed Fill keeps any one-time work of a first fill out of the
    // measured keystrokes.
    s->Model->ValuesChanged();
    s->Model->Fill(TSelContBook::All, nullptr, QString());
    PickersCards(list, s->Contacts);
    PickersCards(coll, s->Collected);
    s->CollectedFirst = coll.Fields().IndexOfField(1, true);
    std::vector<std::pair<qsizetype, qsizetype>> rows;
    // Counted once, untimed; both sides are later held to this number.
    s->Expected = PickersLoop(*s, PickersSearch, rows);
    return *s;
}

// Times one search per iteration by hand. The set is fetched before the loop, so building it is
// not measured.
void BenchPickersFill(benchmark::State& state, int contacts, int collected, bool subject) {
    TPickersSet& s = PickersRows(contacts, collected);
    // Kept across iterations: clear() leaves the capacity, so later passes of the loop need not
    // grow it again.
    std::vector<std::pair<qsizetype, qsizetype>> rows;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        size_t found = 0;
        if (subject) {
            s.Model->Fill(TSelContBook::All, nullptr, PickersSearch);
            found = s.Model->Rows().size();
        } else {
            found = PickersLoop(s, PickersSearch, rows);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // Only the number of rows is compared, not which rows they are. Zero is refused too, since
        // a search without hits would agree and yet measure no row being added.
        if (found != s.Expected || found == 0) {
            ++PickersDatabase().BadRuns;
            state.SkipWithError("rows differ from the loop's");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
}

// The names looked up in CheckPickerContactRatios are written out, so they must change together
// with this one: 20000 gives contactsearch_20000.
std::string PickersFamily(int contacts) {
    return "contactsearch_" + std::to_string(contacts);
}

} // namespace

void RegisterPickerContactBenchmarks() {
    // Both books double together, 35,000 cards to 70,000, so the growth check compares like with
    // like.
    for (const auto& [contacts, collected] : {std::pair{10000, 25000}, std::pair{20000, 50000}}) {
        // Init-capture: clang before 16 cannot capture a structured binding.
        const auto reg = [contacts = contacts, collected = collected](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchPickersFill, contacts, collected, subject)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(PickersFamily(contacts), "fill_contacts", "loop_upper_tests", reg, 7);
    }
}

void CheckPickerContactRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter,
                  "search keystroke over 20,000 contacts and 50,000 collected addresses, FillContacts / loop",
                  "contactsearch_20000/fill_contacts", "contactsearch_20000/loop_upper_tests", 0, 2.0, "2");
    // Growth is measured against the loop's own: if the loop goes from 10 to 20 ms and the fill
    // from 12 to 30 ms, the factors are 2 and 2.5, and 2.5 / 2 = 1.25 stays within 1.3.
    verdict.Scaling(reporter, "search keystroke growth 10,000 -> 20,000 contacts against the loop",
                    "contactsearch_20000/fill_contacts", "contactsearch_10000/fill_contacts",
                    "contactsearch_20000/loop_upper_tests", "contactsearch_10000/loop_upper_tests", 1.3);
    // A wrong row count fails the program even if the time ratios pass: main turns AllOk false
    // into exit code 1.
    if (PickersSet && PickersSet->BadRuns > 0) {
        std::printf("pickers (contacts): %d runs gave wrong results\n", PickersSet->BadRuns);
        verdict.AllOk = false;
    }
}
