// The delimited-text export of a contact view (ExportViewCSV) of 5,000 and
// 50,000 contacts of five filled columns against a plain loop that writes
// the same field texts, each followed by the separator, as UTF-8 to a file.
// Checked:
// - the export of 50,000 contacts at most 1.5 times the plain loop;
// - linear: its growth from 5,000 to 50,000 at most 1.25 times the loop's.
// The contacts live in memory on a program database made once.
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "core/utils/LangText.h"
#include "exchange/import/ListExport.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace vexabench {
namespace {

// Fills a contact view in memory for each size and writes it to a delimited text file, once
// through ExportViewCSV and once with a simple loop. Both sides use the same view and overwrite
// the same file in a temporary directory, so they differ only in how the text is made and written.
// ListExportView builds the shared database on its first call and each view on first use. The main
// function installs the item services, registers and runs the pairs, and turns the ratios into the
// exit code.
const int ListExportSizes[] = {5000, 50000};
// Field ids in the order of the columns. The view's fields, the loop's header and its rows all
// follow this list, and ListExportView gives each of these ids a value.
const std::vector<qint32> ListExportColumns = {1, 2, 21, 4, 99};

struct TListExportSet {
    std::unique_ptr<TContactView> View;
};

// Static objects are destroyed in reverse order, so the views go before the database they were
// made on, and the database before its file. Keep this order.
std::unique_ptr<TBenchDatabase> ListExportFile;
std::unique_ptr<TDB> ListExportDB;
std::unique_ptr<QTemporaryDir> ListExportDir;
std::map<int, TListExportSet> ListExportSets;

// Returns the view for a number of contacts, filling it once and reusing it for both sides of the
// pair.
TContactView& ListExportView(int Contacts) {
    if (!ListExportDB) {
        SetLangTexts({{179, QStringLiteral("Me")}});
        ListExportFile = std::make_unique<TBenchDatabase>(64 * 1024 * 1024);
        ListExportDB = std::make_unique<TDB>();
        CreateProgramDatabase(*ListExportDB, ListExportFile->Path());
        ListExportDir = std::make_unique<QTemporaryDir>();
    }
    TListExportSet& set = ListExportSets[Contacts];
    if (!set.View) {
        set.View = std::make_unique<TContactView>(*ListExportDB, false, false);
        TFieldList& fields = set.View->Fields();
        // Any fields the new view already has are removed, so the export has just the five columns
        // the loop writes.
        fields.Clear();
        for (qint32 id : ListExportColumns) {
            TField* f = fields.AddNew();
            f->SetidField(id);
            f->SetName(QStringLiteral("Column %1").arg(id));
        }
        for (int i = 0; i < Contacts; ++i) {
            TContact* c = set.View->Contacts().AddNew();
            c->SetFieldByID(1, QStringLiteral("First%1").arg(i));
            c->SetFieldByID(2, QStringLiteral("Last %1").arg(i));
            // The comma in the company name and the quotes and line break in the note give the
            // export texts that clash with the file format. Company names repeat every 97
            // contacts, so contact 97 has the name of contact 0.
            c->SetFieldByID(21, QStringLiteral("Company %1, Ltd.").arg(i % 97));
            // The last part is padded to four digits: contact 7 ends in 0007, contact 12345 in
            // 2345.
            c->SetFieldByID(4, QStringLiteral("+44 20 7946 %1").arg(i % 10000, 4, 10, QLatin1Char('0')));
            c->SetFieldByID(99, QStringLiteral("A note of contact %1\r\nwith a \"quoted\" second line").arg(i));
        }
    }
    return *set.View;
}

QString ListExportFileName() { return ListExportDir->filePath(QStringLiteral("contacts.csv")); }

// The view is fetched before the timed loop, so filling it is not measured. Each iteration writes
// the complete file anew.
void ListExportRun(benchmark::State& State, int Contacts, bool Subject) {
    TContactView& view = ListExportView(Contacts);
    const QString file = ListExportFileName();
    for (auto _ : State) {
        if (Subject) {
            benchmark::DoNotOptimize(ExportViewCSV(view, view.Contacts(), file, false));
            continue;
        }
        // The plain loop: the same field texts, no quoting, one file.
        QString text;
        TContactList& list = view.Contacts();
        // FindField's result is used without a test, so each id must be among the view's fields;
        // ListExportView adds all of them.
        for (qint32 id : ListExportColumns) text += view.Fields().FindField(id)->Name() + u',';
        text += QStringLiteral("\r\n");
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TContact* c = list.Get(i);
            for (qint32 id : ListExportColumns) text += view.GetFieldText(*c, id, true) + u',';
            text += QStringLiteral("\r\n");
        }
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        // These three bytes are the UTF-8 byte order mark. Opening, converting and closing all lie
        // within the iteration, so the loop pays for its file output as the export does.
        out.write("\xEF\xBB\xBF");
        out.write(text.toUtf8());
        out.close();
    }
}

// Each iteration of the large size costs far more, so it runs 2 times against 10 for the small
// one. The names made here, such as "csv_50000/export", are the ones main looks up.
void RegisterListExportBenchmarks() {
    for (int size : ListExportSizes) {
        const std::string family = "csv_" + std::to_string(size);
        RegisterPair(family, "export", "loop", [size](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), [size, subject](benchmark::State& s) {
                       ListExportRun(s, size, subject);
                   })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(size > 10000 ? 2 : 10)
                ->UseRealTime();
        });
    }
}

} // namespace
} // namespace vexabench

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_list_export", [](int& count, char** args) {
        // The services are installed before any benchmark can create contacts. The reporter is
        // null until RunBenchmarks has been called, so the checks have to follow it.
        InstallItemModelServices();
        vexabench::RegisterListExportBenchmarks();
        vexabench::TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        vexabench::TVerdict v;
        v.Ratio(*reporter, "csv export 50000 / plain loop", "csv_50000/export", "csv_50000/loop", 0, 1.5, "1.5");
        // Large before small, the export first and the loop after it: the loop's own growth is the
        // measure for the export's.
        v.Scaling(*reporter, "csv export 5000 -> 50000", "csv_50000/export", "csv_5000/export", "csv_50000/loop",
                  "csv_5000/loop");
        return v.AllOk ? 0 : 1;
    });
}
