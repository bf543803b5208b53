// A vCard file of 2,000 and of 20,000 contacts (names, company, two phones,
// an e-mail, an address and a note each) imported into an empty
// program database (ImportVCardFiles: reading, pairing with the account's
// contacts, storing in one transaction) against parsing the same file into
// contacts alone (reading, decoding, card text and mapping, nothing stored).
// Checked:
// - the ratio (import / parse) at most 3 for 20,000 contacts (the smaller
//   file is there for the growth: its parse costs less per card, so its
//   ratio is printed, not judged);
// - linear: the import's growth from 2,000 to 20,000 contacts at most 1.25
//   times the parse's growth in the same run (pairing through a hash, one
//   pass of stores).
// - a third file of 2,000 contacts that also carry a birthday each, for the
//   cost of the contact's yearly event per date field (TContact::
//   StoreDateField: the series' master, its rule and its occurrences of the
//   coming years, each occurrence with its link back to the contact): its
//   ratio is printed, not judged against 3, since every card then stores
//   some thirty event rows and their links besides its own row, a write
//   that parsing the card has no counterpart for.
// The first two files carry no birthday, so their ratio measures the import
// itself. Each import run gets a fresh copy of an empty database made once,
// so every run stores into the same empty tables.
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/import_bench.h"
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/formats/VCardContact.h"
#include "exchange/import/vcard/VCardFiles.h"
#include "core/formats/VCardMapping.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace vexabench {

namespace {

constexpr qint64 VCardBenchCacheBytes = 256 * 1024 * 1024;
const int VCardBenchSizes[] = {2000, 20000};
const int VCardBenchBirthdays = 2000;

using TVCardBenchSet = TImportBenchSet;
std::map<int, TVCardBenchSet*> VCardBenchSets;
QTemporaryDir* VCardBenchDir = nullptr;

QByteArray VCardBenchFile(int Contacts, bool Birthdays) {
    QByteArray text;
    text.reserve(qsizetype(Contacts) * 400);
    for (int i = 0; i < Contacts; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lastname" + n + ";First" + n + ";;;\r\nFN:First" + n + " Lastname" +
                n + "\r\nORG:Company " + QByteArray::number(i % 97) + "\r\nTEL;TYPE=HOME,VOICE:+49 30 " + n +
                "\r\nTEL;TYPE=CELL:+49 170 " + n + "\r\nEMAIL;TYPE=INTERNET:first" + n +
                "@example.org\r\nADR;TYPE=HOME:;;Main Street " + n + ";Berlin;;10115;Germany\r\n"
                "NOTE:Met at the fair\\, talked about the offer.\r\n";
        if (Birthdays)
            text += "BDAY:" + QByteArray::number(1950 + i % 50) + '-' +
                    QByteArray::number(1 + i % 12).rightJustified(2, '0') + '-' +
                    QByteArray::number(1 + i % 28).rightJustified(2, '0') + "\r\n";
        text += "END:VCARD\r\n";
    }
    return text;
}

TVCardBenchSet& VCardBenchSet(int Contacts, bool Birthdays) {
    TVCardBenchSet*& s = VCardBenchSets[Birthdays ? -Contacts : Contacts];
    if (s) return *s;
    s = new TVCardBenchSet;
    if (!VCardBenchDir) VCardBenchDir = new QTemporaryDir;
    s->Template = std::make_unique<TBenchDatabase>(VCardBenchCacheBytes);
    {
        TDB db;
        CreateProgramDatabase(db, s->Template->Path());
        db.Close();
    }
    s->FileName = VCardBenchDir->filePath(
        QStringLiteral("contacts%1%2.vcf").arg(Contacts).arg(Birthdays ? QStringLiteral("b") : QString()));
    QFile file(s->FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(VCardBenchFile(Contacts, Birthdays)) < 0) ++s->BadRuns;
    return *s;
}

void BenchVCardImport(benchmark::State& state, int Contacts, bool Birthdays, bool Import) {
    TVCardBenchSet& s = VCardBenchSet(Contacts, Birthdays);
    for (auto _ : state) {
        // A fresh copy of the empty database, outside the measured time.
        const QString path = VCardBenchDir->filePath(
            QStringLiteral("run%1%2_%3.vexa").arg(Contacts).arg(Birthdays ? QStringLiteral("b") : QString()).arg(++s.Runs));
        QFile::remove(path);
        QFile::copy(s.Template->Path(), path);
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(path);
        qsizetype made = 0;
        const auto start = std::chrono::steady_clock::now();
        if (Import) {
            made = ImportVCardFiles(db, {s.FileName}, 0, 1);
        } else {
            TContactList contacts(db);
            QFile file(s.FileName);
            file.open(QIODevice::ReadOnly);
            TCDContactList book;
            book.LoadFromText(DecodeVCardFileText(file.readAll()));
            for (qsizetype i = 0; i < book.ContactCount(); ++i) VCardToContact(*book.GetContact(i), *contacts.AddNew(), nullptr, VCardSyncPlain);
            made = contacts.Count();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // Every birthday became its yearly event.
        if (Import && Birthdays &&
            db.ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks where idContact is not null and "
                                               "idTask=idParent")) != Contacts)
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

std::string VCardBenchFamily(int Contacts, bool Birthdays = false) {
    return (Birthdays ? "vcard_birthdays_" : "vcard_") + std::to_string(Contacts);
}

} // namespace

void RegisterVCardImportBenchmarks() {
    const auto family = [](int contacts, bool birthdays) {
        const auto reg = [contacts, birthdays](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchVCardImport, contacts, birthdays, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        RegisterPair(VCardBenchFamily(contacts, birthdays), "import", "parse", reg, 5);
    };
    for (const int contacts : VCardBenchSizes) family(contacts, false);
    family(VCardBenchBirthdays, true);
}

void CheckVCardImportRatios(TVerdict& Verdict, const TRecordingReporter& Reporter) {
    const std::string small = VCardBenchFamily(VCardBenchSizes[0]);
    const std::string large = VCardBenchFamily(VCardBenchSizes[1]);
    const double smallRatio = MedianOf(Reporter, small + "/import") / MedianOf(Reporter, small + "/parse");
    std::printf("ratio %s contacts from a vCard file, import / parse = %.3f (not judged)\n", small.c_str(), smallRatio);
    const std::string birthdays = VCardBenchFamily(VCardBenchBirthdays, true);
    std::printf("ratio %s contacts with birthdays from a vCard file, import / parse = %.3f (not judged)\n",
                birthdays.c_str(),
                MedianOf(Reporter, birthdays + "/import") / MedianOf(Reporter, birthdays + "/parse"));
    Verdict.Ratio(Reporter, "20000 contacts from a vCard file, import / parse", large + "/import", large + "/parse", 0,
                  3, "3");
    Verdict.Scaling(Reporter, "vCard import from 2,000 to 20,000 contacts", large + "/import", small + "/import",
                    large + "/parse", small + "/parse");
    for (const auto& [contacts, s] : VCardBenchSets)
        if (s->BadRuns > 0) {
            std::printf("%d contacts%s: %d runs gave wrong results\n", std::abs(contacts),
                        contacts < 0 ? " with birthdays" : "", s->BadRuns);
            Verdict.AllOk = false;
        }
}

} // namespace vexabench
