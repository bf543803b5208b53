// Loading items of a kind through the item list against a raw fetch of the
// same statement through the statement component reading every column, on
// 1,000, 10,000 and 100,000 contact rows; then finding every loaded item by
// its identifier. Checked:
// - each ratio (LoadAll / raw fetch) at most 1.5;
// - LoadAll's time per row at 100,000 rows at most 2 times that at 1,000
//   (one statement, no round trip per row);
// - the program's contact list (eight field values a row, decoded) against
//   the raw fetch of its statement: at most 1.5, time per row flat;
// - finding every id after a load: time per id at 100,000 rows at most 4
//   times that at 1,000: the index is built once and each lookup is a hash
//   probe (a scan per lookup would grow a hundredfold; what growth there
//   is comes from the index outgrowing the processor's caches).

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/items_groups.h"
#include "bench/items_links.h"
#include "bench/items_notes.h"
#include "bench/items_trash.h"
#include "bench/items_sync.h"
#include "bench/items_backlinks.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using vexabench::Median;
using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 CacheBytes = 256 * 1024 * 1024;
const int Sizes[] = {1000, 10000, 100000};

class TBenchContactList;

// A kind that reads the contact columns the contact list loads.
class TBenchContact : public TVexaItem {
public:
    explicit TBenchContact(TVexaItemList& List) : TVexaItem(List, TForLoading{}) {}
    void LoadFromSQL(TSQL& q) override {
        FidItem = q.Fields(0).AsInt64();
        FCreated = q.Fields(1).AsDateTime();
        FLastChanged = q.Fields(2).AsDateTime();
        FSubject = q.Fields(3).AsString();
        FFieldsData = q.Fields(4).AsString();
        FidEditor = q.Fields(5).AsInteger();
        FReadAccess = quint64(q.Fields(6).AsInt64());
        FWriteAccess = quint64(q.Fields(7).AsInt64());
        FFieldsData2 = q.Fields(8).AsString();
        FTags = q.Fields(9).AsString();
        FidAccount = q.Fields(10).AsInteger();
        FPictureSize = q.Fields(11).AsInteger();
        FAvaColor = q.Fields(12).AsInteger();
        FLastUsed = q.Fields(13).AsDateTime();
        LoadDone();
    }
    void Store(bool) override {}
    QString GetFullText() override { return FSubject; }

private:
    QString FFieldsData;
    QString FFieldsData2;
    qint32 FidAccount = 0;
    qint32 FPictureSize = 0;
    qint32 FAvaColor = 0;
    TDateTime FLastUsed;
};

class TBenchContactList : public TVexaItemList {
public:
    explicit TBenchContactList(TDB& db) : TVexaItemList(db, itContact) {
        FSelectStr = QStringLiteral("Status=0 and CollAdr=0");
    }
    void LoadFromSQL(TSQL& q) override {
        for (; !q.Eof(); q.Next()) {
            auto item = std::make_unique<TBenchContact>(*this);
            item->LoadFromSQL(q);
            Add(std::move(item));
        }
        q.Close();
    }
};

struct TContacts {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TBenchContactList> List;
    std::unique_ptr<TBenchContactList> Found; // loaded once for the lookups
    std::unique_ptr<TContactList> Real;       // the program's contact list
    int BadRuns = 0;
};
std::map<int, TContacts*> ContactSets;

// Eight values per contact, in enabled fields of the new database's
// definitions (dates left out: they are stored as day numbers).
QString EightValuesSQL(TDB& db) {
    TContactFieldList fields(db, false);
    QStringList parts;
    for (qsizetype i = 0; i < fields.EnabledCount() && parts.size() < 8; ++i) {
        const TContactField* f = fields.Get(i);
        if (f->GetFieldType() == ftDate) continue;
        // 'v' k '-' and eight digits: eleven bytes, length 000B.
        // Built by concatenation: "%1000B" would read as the placeholder %10.
        const QString id = QString::number(f->idField(), 16).toUpper().rightJustified(8, QLatin1Char('0'));
        parts << QStringLiteral("'") + id + QStringLiteral("000Bv") + QString::number(parts.size()) +
                     QStringLiteral("-' || lpad(:i, 8, '0')");
    }
    return parts.join(QStringLiteral(" || "));
}

void FillContacts(TDB& db, int rows) {
    const QString values = EightValuesSQL(db);
    TIBTransaction tr;
    tr.SetDefaultDatabase(db.DB());
    StartOwnTransaction(tr, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait")});
    TIBSQL sql(db.DB());
    sql.SetTransaction(&tr);
    sql.SetParamCheck(false);
    // Contact identifiers are below 2^56; the kind is in the top byte.
    sql.SetSQL(QStringLiteral(
                   "execute block as declare i integer = 0; declare t timestamp; begin "
                   "while (i < %1) do begin "
                   "t = dateadd(i minute to timestamp '2020-01-01 08:00'); "
                   "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, "
                   "IDCREATOR, IDEDITOR, STATUS, SUBJECT, COLLADR, FIELDSDATA, TAGS, AVACOLOR, LASTUSED) values "
                   "(:i * 7919 + 1, 1, -1, -1, :t, :t, 1, 1, 0, 'Contact ' || :i, 0, %2, "
                   "'friends,work', 0, :t); "
                   "i = i + 1; end end")
                   .arg(rows)
                   .arg(values));
    sql.ExecQuery();
    sql.Close();
    tr.Commit();
}

TContacts& Contacts(int rows) {
    TContacts*& c = ContactSets[rows];
    if (c) return *c;
    c = new TContacts;
    const auto start = std::chrono::steady_clock::now();
    c->File = std::make_unique<TBenchDatabase>(CacheBytes);
    c->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    c->DB.Open(c->File->Path());
    RunCreationScripts(c->DB);
    FillContacts(c->DB, rows);
    c->DB.Close();
    c->DB.Open(c->File->Path());
    c->List = std::make_unique<TBenchContactList>(c->DB);
    c->Found = std::make_unique<TBenchContactList>(c->DB);
    c->Found->LoadAll();
    c->Real = std::make_unique<TContactList>(c->DB);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d contacts made in %.1f s; loaded %lld\n", rows, seconds,
                static_cast<long long>(c->Found->Count()));
    if (c->Found->Count() != rows) ++c->BadRuns;
    return *c;
}

// Every column of every row, through the same statement and typed getters.
qint64 RawFetch(TDB& db, const QString& sql) {
    TSQL& q = *db.ExecReadSQL(sql);
    qint64 rows = 0;
    qint64 check = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        check += q.Fields(0).AsInt64();
        const double created = q.Fields(1).AsDateTime();
        const double changed = q.Fields(2).AsDateTime();
        const QString subject = q.Fields(3).AsString();
        const QString fields = q.Fields(4).AsString();
        check += q.Fields(5).AsInteger();
        check += q.Fields(6).AsInt64();
        check += q.Fields(7).AsInt64();
        const QString fields2 = q.Fields(8).AsString();
        const QString tags = q.Fields(9).AsString();
        check += q.Fields(10).AsInteger() + q.Fields(11).AsInteger() + q.Fields(12).AsInteger();
        const double used = q.Fields(13).AsDateTime();
        check += subject.size() + fields.size() + fields2.size() + tags.size() + qint64(created + changed + used);
    }
    q.Close();
    benchmark::DoNotOptimize(check);
    return rows;
}

void BenchLoad(benchmark::State& state, int rows, bool list) {
    TContacts& c = Contacts(rows);
    const QString sql = c.List->LoadAllSQL();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 loaded = 0;
        if (list) {
            c.List->LoadAll();
            loaded = c.List->Count();
        } else {
            loaded = RawFetch(c.DB, sql);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (loaded != rows) {
            ++c.BadRuns;
            state.SkipWithError("wrong number of rows");
            break;
        }
    }
    // The items are freed outside the measured time.
    if (list) c.List->Clear();
}

// The program's contact list (decoding the field data of every row)
// against the raw fetch of its statement.
void BenchContactList(benchmark::State& state, int rows, bool list) {
    TContacts& c = Contacts(rows);
    const QString sql = c.Real->LoadAllSQL();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 loaded = 0;
        if (list) {
            c.Real->LoadAll();
            loaded = c.Real->Count();
        } else {
            loaded = RawFetch(c.DB, sql);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        bool decoded = loaded == rows;
        if (list && decoded && c.Real->Get(0)->GetFullText().isEmpty()) decoded = false;
        if (!decoded) {
            ++c.BadRuns;
            state.SkipWithError("wrong number of rows or values not decoded");
            break;
        }
    }
    if (list) c.Real->Clear();
}

void BenchFind(benchmark::State& state, int rows) {
    TContacts& c = Contacts(rows);
    std::vector<qint64> ids;
    for (qsizetype i = 0; i < c.Found->Count(); ++i)
        ids.push_back(c.Found->Get(i)->idItem());
    for (auto _ : state) {
        // A fresh load each time, outside the measured time: the first
        // FindItem builds the index.
        c.Found->LoadAll();
        const auto start = std::chrono::steady_clock::now();
        qint64 found = 0;
        for (const qint64 id : ids)
            found += c.Found->FindItem(id) != nullptr;
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (found != rows) {
            ++c.BadRuns;
            state.SkipWithError("not every id was found");
            break;
        }
    }
}

std::string LoadFamily(int rows) {
    return "contacts_" + std::to_string(rows);
}
std::string ContactListFamily(int rows) {
    return "contactlist_" + std::to_string(rows);
}
std::string FindName(int rows) {
    return "finditem_every_id_" + std::to_string(rows);
}

void RegisterItemBenchmarks() {
    for (const int rows : Sizes) {
        const auto reg = [rows](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchLoad, rows, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(LoadFamily(rows), "loadall", "raw_fetch", reg, 7);
    }
    for (const int rows : Sizes) {
        const auto reg = [rows](const std::string& name, bool list) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchContactList, rows, list)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(ContactListFamily(rows), "load", "raw_fetch", reg, 7);
    }
    for (const int rows : Sizes)
        benchmark::RegisterBenchmark(FindName(rows).c_str(), BenchFind, rows)
            ->Iterations(1)
            ->Repetitions(5)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

// The growth of the time per row from the smallest to the largest size.
void CheckItemRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    bool measured = false;
    for (const int rows : Sizes) {
        const std::string family = LoadFamily(rows);
        if (reporter.Times.find(family + "/loadall") == reporter.Times.end()) continue;
        measured = true;
        verdict.Ratio(reporter, std::to_string(rows) + " contacts, LoadAll / raw fetch of the same statement",
                      family + "/loadall", family + "/raw_fetch", 0, 1.5, "1.5");
    }
    if (measured)
        verdict.Flat("LoadAll time per row", MedianOf(reporter, LoadFamily(Sizes[0]) + "/loadall"), Sizes[0],
                     MedianOf(reporter, LoadFamily(Sizes[2]) + "/loadall"), Sizes[2], 2.0);
    bool listMeasured = false;
    for (const int rows : Sizes) {
        const std::string family = ContactListFamily(rows);
        if (reporter.Times.find(family + "/load") == reporter.Times.end()) continue;
        listMeasured = true;
        verdict.Ratio(reporter, std::to_string(rows) + " contacts of eight values, TContactList / raw fetch",
                      family + "/load", family + "/raw_fetch", 0, 1.5, "1.5");
    }
    if (listMeasured)
        verdict.Flat("TContactList load time per row",
                     MedianOf(reporter, ContactListFamily(Sizes[0]) + "/load"), Sizes[0],
                     MedianOf(reporter, ContactListFamily(Sizes[2]) + "/load"), Sizes[2], 2.0);
    if (reporter.Times.find(FindName(Sizes[0])) != reporter.Times.end())
        verdict.Flat("FindItem of every id, time per id", MedianOf(reporter, FindName(Sizes[0])), Sizes[0],
                     MedianOf(reporter, FindName(Sizes[2])), Sizes[2], 4.0);
    for (const auto& [rows, c] : ContactSets)
        if (c->BadRuns > 0) {
            std::printf("%d contacts: %d runs gave wrong results\n", rows, c->BadRuns);
            verdict.AllOk = false;
        }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_items", [](int& count, char** args) {
        RegisterItemBenchmarks();
        RegisterLinkBenchmarks();
        RegisterGroupBenchmarks();
        RegisterNoteBenchmarks();
        RegisterTrashBenchmarks();
        RegisterSyncBenchmarks();
        RegisterBackLinkBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckItemRatios(v, *reporter);
        CheckLinkRatios(v, *reporter);
        CheckGroupRatios(v, *reporter);
        CheckNoteRatios(v, *reporter);
        CheckTrashRatios(v, *reporter);
        CheckSyncRatios(v, *reporter);
        CheckBackLinkRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
