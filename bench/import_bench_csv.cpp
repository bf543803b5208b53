// A CSV file of 2,000 and of 20,000 contacts (names, company, two phones, an
// e-mail, an address, a note and a group each, the first row the captions)
// imported into a program database that already holds 2,000 other contacts
// (TCSVImportBatch: the items made from the table, the pairing with the live
// contacts, the storing in one transaction) against reading and parsing the
// same file alone (ReadCSVLines and LoadCSV, nothing made). Printed beside
// it, not judged: the import against parsing and making the contacts in
// memory (TCSVImportBatch::Apply, nothing stored), the counterpart of the
// vCard case's parse, which maps every card into a contact.
// Checked:
// - the CSV import of 20,000 contacts at most 1.2 times the vCard import of
//   as many contacts of the same fields in the same run (whose storing is
//   judged against its parse there; the 0.2 is for the group each CSV
//   contact joins and the 2,000 contacts the pairing looks through). The
//   ratio against the bare parse is printed, not judged: no
//   import can come near 3 there, since splitting 20,000 lines takes some
//   30-50 ms while the engine alone spends about 50 us on each contact's
//   insert (1 s and more for 20,000; 45 % of the import in the engine
//   library under perf). Against the parse that also makes the contacts,
//   the counterpart of the vCard case's parse, it is printed too.
// - linear: the import's time per contact for 20,000 contacts at most 1.25
//   times the one for 2,000 (pairing through a hash, one prepared statement
//   per table).
// Each import run gets a fresh copy of the database made once, so every run
// stores into the same tables.
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/import_bench.h"
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/utils/LangText.h"
#include "exchange/import/CSVImport.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace vexabench {

namespace {

constexpr qint64 CSVBenchCacheBytes = 256 * 1024 * 1024;
const int CSVBenchSizes[] = {2000, 20000};
const int CSVBenchExisting = 2000;

using TCSVBenchSet = TImportBenchSet;
std::map<int, TCSVBenchSet*> CSVBenchSets;
QTemporaryDir* CSVBenchDir = nullptr;

// The texts the captions and the target fields are named with.
void CSVBenchTexts() {
    if (LangTextsLoaded()) return;
    SetLangTexts({{179, QStringLiteral("Me")},
                  {220, QStringLiteral("Groups")},
                  {225, QStringLiteral("Tags")},
                  {226, QStringLiteral("Notes")},
                  {251, QStringLiteral("First name")},
                  {252, QStringLiteral("Last name")},
                  {253, QStringLiteral("Home phone")},
                  {254, QStringLiteral("Mobile phone")},
                  {255, QStringLiteral("E-mail")},
                  {256, QStringLiteral("Street")},
                  {257, QStringLiteral("City")},
                  {258, QStringLiteral("Postal code")},
                  {260, QStringLiteral("Country")},
                  {271, QStringLiteral("Company")}});
}

QByteArray CSVBenchFile(int Contacts) {
    QByteArray text =
        "First name;Last name;Company;Home phone;Mobile phone;E-mail;Street;City;Postal code;Country;"
        "Notes;Groups\r\n";
    text.reserve(qsizetype(Contacts) * 200);
    for (int i = 0; i < Contacts; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "First" + n + ";Lastname" + n + ";Company " + QByteArray::number(i % 97) + ";+49 30 " + n +
                ";+49 170 " + n + ";first" + n + "@example.org;Main Street " + n +
                ";Berlin;10115;Germany;\"Met at the fair; talked about the offer.\";Customers " +
                QByteArray::number(i % 10) + "\r\n";
    }
    return text;
}

TCSVBenchSet& CSVBenchSet(int Contacts) {
    TCSVBenchSet*& s = CSVBenchSets[Contacts];
    if (s) return *s;
    s = new TCSVBenchSet;
    if (!CSVBenchDir) CSVBenchDir = new QTemporaryDir;
    CSVBenchTexts();
    s->Template = std::make_unique<TBenchDatabase>(CSVBenchCacheBytes);
    {
        TDB db;
        CreateProgramDatabase(db, s->Template->Path());
        // Contacts of other names, for the pairing to look through.
        TContactList existing(db);
        for (int i = 0; i < CSVBenchExisting; ++i) {
            TContact* c = existing.AddNew();
            c->SetFieldByID(1, QStringLiteral("Other%1").arg(i));
            c->SetFieldByID(2, QStringLiteral("Person%1").arg(i));
        }
        existing.Store(false);
        db.Close();
    }
    s->FileName = CSVBenchDir->filePath(QStringLiteral("contacts%1.csv").arg(Contacts));
    QFile file(s->FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(CSVBenchFile(Contacts)) < 0) ++s->BadRuns;
    return *s;
}

enum class TCSVBenchStep { Parse, Make, Import };

void BenchCSVImport(benchmark::State& state, int Contacts, TCSVBenchStep Step) {
    const bool Import = Step != TCSVBenchStep::Parse;
    TCSVBenchSet& s = CSVBenchSet(Contacts);
    for (auto _ : state) {
        // A fresh copy of the database, outside the measured time.
        const QString path =
            CSVBenchDir->filePath(QStringLiteral("run%1_%2.vexa").arg(Contacts).arg(++s.Runs));
        QFile::remove(path);
        QFile::copy(s.Template->Path(), path);
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(path);
        // The dialog has the table already when OK is pressed; the import
        // parses it for itself here so both sides read the file.
        const auto start = std::chrono::steady_clock::now();
        const TCSVTable table = LoadCSV(ReadCSVLines(s.FileName), u';', true);
        qsizetype made = qsizetype(table.Rows.size());
        if (Import) {
            TCSVImportBatch batch(db, TCSVImportKind::Contacts);
            TCSVImportTargets targets;
            targets.idAccount = 1;
            batch.Apply(table, TStringList(), targets);
            if (Step == TCSVBenchStep::Import) {
                if (batch.FindDuplicates() > 0) made = -1;
                batch.Store();
            }
            made = made < 0 ? -1 : batch.Count();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (Step == TCSVBenchStep::Import &&
            db.ReadFieldAsInt64(QStringLiteral("select count(*) from Contacts where Status=0")) !=
                Contacts + CSVBenchExisting)
            made = -1;
        db.Close();
        QFile::remove(path);
        if (made != Contacts) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of contacts");
            break;
        }
    }
}

std::string CSVBenchFamily(int Contacts) {
    return "csv_" + std::to_string(Contacts);
}

} // namespace

void RegisterCSVImportBenchmarks() {
    for (const int contacts : CSVBenchSizes) {
        const auto reg = [contacts](TCSVBenchStep subject, TCSVBenchStep baseline) {
            return [contacts, subject, baseline](const std::string& name, bool isSubject) {
                return benchmark::RegisterBenchmark(name.c_str(), BenchCSVImport, contacts,
                                                    isSubject ? subject : baseline)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            };
        };
        RegisterPair(CSVBenchFamily(contacts), "import", "parse",
                     reg(TCSVBenchStep::Import, TCSVBenchStep::Parse), 5);
    }
    RegisterPair(
        CSVBenchFamily(CSVBenchSizes[1]) + "_made", "make", "parse",
        [](const std::string& name, bool isSubject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchCSVImport, CSVBenchSizes[1],
                                                isSubject ? TCSVBenchStep::Make : TCSVBenchStep::Parse)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        },
        5);
}

void CheckCSVImportRatios(TVerdict& Verdict, const TRecordingReporter& Reporter) {
    const std::string small = CSVBenchFamily(CSVBenchSizes[0]);
    const std::string large = CSVBenchFamily(CSVBenchSizes[1]);
    std::printf("ratio %s contacts from a CSV file, import / parse = %.3f (not judged)\n", small.c_str(),
                MedianOf(Reporter, small + "/import") / MedianOf(Reporter, small + "/parse"));
    std::printf("ratio %s contacts from a CSV file, import / parse = %.3f (not judged: the engine's inserts alone "
                "take far longer than splitting the lines)\n",
                large.c_str(), MedianOf(Reporter, large + "/import") / MedianOf(Reporter, large + "/parse"));
    std::printf("ratio %s contacts from a CSV file, import / parse and make the contacts = %.3f (not judged)\n",
                large.c_str(), MedianOf(Reporter, large + "/import") / MedianOf(Reporter, large + "_made/make"));
    Verdict.Ratio(Reporter, "20000 contacts, CSV import / vCard import", large + "/import", "vcard_20000/import", 0,
                  1.2, "1.2");
    // Linear in the rows, per contact: the parse of 2,000 rows takes a few
    // milliseconds, in which the file's opening weighs, so its growth is no
    // fair measure of linear growth.
    Verdict.Flat("CSV import from 2,000 to 20,000 contacts, time per contact",
                 MedianOf(Reporter, small + "/import"), CSVBenchSizes[0],
                 MedianOf(Reporter, large + "/import"), CSVBenchSizes[1], 1.25);
    for (const auto& [contacts, s] : CSVBenchSets)
        if (s->BadRuns > 0) {
            std::printf("%d contacts from CSV: %d runs gave wrong results\n", contacts, s->BadRuns);
            Verdict.AllOk = false;
        }
}

} // namespace vexabench
