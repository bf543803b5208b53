// Database-to-database sync between two files, for 10,000 categories and
// 10,000 attachments (of 1,000 contacts paired in advance):
// - a first run into an empty second file against the same rows and their
//   pair rows copied by prepared inserts in one transaction: at most 3;
// - a second run with nothing changed against loading what any such run has
//   to read: both files' lists (the category lists; the attachments' light
//   records) and the kind's pair rows: at most 1.5. (Against the two lists
//   without the pair rows the pair rows' own load is half the limit already:
//   the run cannot know its pairs without reading them.)
// The cost grows with the rows: pairs are found through indexes and hashes,
// unchanged attachments load no contents.
// And 10,000 contacts made through their list: a first run of the contacts
// kind against their rows and pair rows copied by prepared inserts (at most
// 4), an unchanged run against loading both contact lists and the pairs (at
// most 1.5).

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/User.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/SyncContacts.h"
#include "core/items/SyncInfo.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"
#include "sync/framework/dbsync/SyncCategories.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr int DBSyncRows = 10000;
constexpr int DBSyncParents = 1000;
constexpr qint64 DBSyncCache = 256 * 1024 * 1024;
constexpr qint64 DBSyncAttachmentBase = qint64(5) << 56;

// Two program files; the first holds the rows, the second the same
// contacts; Paired: the second already synchronised with the first.
struct TDBSyncPair {
    std::unique_ptr<vexabench::TBenchDatabase> FirstFile, SecondFile;
    TDatabase First, Second;
    std::unique_ptr<TSyncInfoList> ParentPairs;
    int BadRuns = 0;
};

void DBSyncSetID(TDB& DB, qint32 ID) {
    DB.ExecWriteSQL(1, QStringLiteral("update DBParams set ID=%1").arg(ID), false);
    DB.SetidDB(ID);
}

void DBSyncContacts(TDB& DB) {
    vexabench::ExecuteScript(
        *DB.DB(),
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, "
                       "IDCREATOR, IDEDITOR, STATUS, SUBJECT, COLLADR) values (:i * 7919 + 1, 1, -1, -1, "
                       "timestamp '2020-01-01 00:00:00', timestamp '2020-01-01 00:00:00', 1, 1, 0, 'Contact ' || :i, "
                       "0); i = i + 1; end end")
            .arg(DBSyncParents));
}

// Reopens a file so that the rows made by scripts are read as any others.
void DBSyncReopen(TDatabase& DB, const QString& Path) {
    DB.Close();
    static_cast<TDB&>(DB).Open(Path);
}

std::unique_ptr<TDBSyncPair> DBSyncMake(bool Paired) {
    auto s = std::make_unique<TDBSyncPair>();
    s->FirstFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    s->SecondFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    vexabench::CreateProgramDatabase(s->First, s->FirstFile->Path());
    vexabench::CreateProgramDatabase(s->Second, s->SecondFile->Path());
    DBSyncSetID(s->First, 1111);
    DBSyncSetID(s->Second, 2222);
    vexabench::ExecuteScript(
        *s->First.DB(),
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into CATEGORIES (IDCATEGORY, LASTCHANGED, NAME, COLOR, CATEGORYINDEX) values "
                       "(1000 + :i, timestamp '2020-01-01 00:00:00', 'Category ' || :i, 255, 20 + :i); "
                       "i = i + 1; end end")
            .arg(DBSyncRows));
    DBSyncContacts(s->First);
    DBSyncContacts(s->Second);
    vexabench::ExecuteScript(
        *s->First.DB(),
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into ATTACHMENTS (IDATTACHMENT, IDPARENT, LASTCHANGED, FILENAME, SIZE) values "
                       "(%2 + :i + 1, mod(:i, %3) * 7919 + 1, timestamp '2020-01-01 00:00:00', 'file' || :i || "
                       "'.txt', 0); i = i + 1; end end")
            .arg(DBSyncRows)
            .arg(DBSyncAttachmentBase)
            .arg(DBSyncParents));
    DBSyncReopen(s->First, s->FirstFile->Path());
    DBSyncReopen(s->Second, s->SecondFile->Path());
    s->ParentPairs = std::make_unique<TSyncInfoList>(s->First, stVexaSync);
    for (int i = 0; i < DBSyncParents; ++i) s->ParentPairs->Add(qint64(i) * 7919 + 1, qint64(i) * 7919 + 1, {}, {});
    if (Paired) {
        auto pairs = OpenPairList(DBSyncKind::Categories, s->First, s->Second, stVexaSync);
        SyncCategories(s->First, s->Second, *pairs, 1, false, QString());
        SyncAttachments(s->First, s->Second, itContact, *s->ParentPairs, 1, false, stVexaSync, nullptr);
    }
    return s;
}

TDBSyncPair* DBSyncFresh = nullptr;
TDBSyncPair* DBSyncPaired = nullptr;

TDBSyncPair& Fresh() {
    if (!DBSyncFresh) DBSyncFresh = DBSyncMake(false).release();
    return *DBSyncFresh;
}

TDBSyncPair& Paired() {
    if (!DBSyncPaired) DBSyncPaired = DBSyncMake(true).release();
    return *DBSyncPaired;
}

qint64 Count(TDB& DB, const QString& SQL) {
    return DB.ReadFieldAsInt64(SQL);
}

// The second file as new: no categories of its own, no attachments, no pairs.
void DBSyncEmptySecond(TDBSyncPair& s) {
    s.Second.ExecWriteSQL(1, QStringLiteral("delete from CATEGORIES where IDCATEGORY >= 100"), false);
    s.Second.ExecWriteSQL(1, QStringLiteral("delete from ATTACHMENTS"), false);
    s.Second.ExecWriteSQL(1, QStringLiteral("delete from SYNCINFO"), false);
    // Sweep the deleted versions before the timed part.
    Count(s.Second, QStringLiteral("select count(*) from CATEGORIES"));
    Count(s.Second, QStringLiteral("select count(*) from ATTACHMENTS"));
    Count(s.Second, QStringLiteral("select count(*) from SYNCINFO"));
}

// The rows a first run writes, by prepared inserts: each row read from the
// first in one pass, inserted into the second with its pair row.
void RawCategoryCopy(TDBSyncPair& s) {
    TSQL& q = *s.First.ExecReadSQL(QStringLiteral(
        "select idCategory,LastChanged,Name,Color,CategoryIndex from Categories where idCategory>=100"));
    s.Second.StartTransaction(1);
    TSQL& ins = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into Categories (LastChanged,Name,Color,CategoryIndex,idCategory) "
                          "values(:P0,:P1,:P2,:P3,:P4)"));
    TSQL& pair = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
                          "LastChanged,IDStr) values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)")
               .arg(int(stVexaSync))
               .arg(s.First.idDB()));
    qint32 id = 500000;
    for (; !q.Eof(); q.Next()) {
        ins.Params()[0].SetAsDateTime(q.Fields(1).AsDateTime());
        ins.Params()[1].SetAsUTF8String(q.Fields(2).AsUTF8String());
        ins.Params()[2].SetAsInteger(q.Fields(3).AsInteger());
        ins.Params()[3].SetAsInteger(q.Fields(4).AsInteger());
        ins.Params()[4].SetAsInteger(++id);
        ins.ExecQuery();
        pair.Params()[0].SetAsInteger(DBSyncKind::Categories);
        pair.Params()[1].SetAsInt64(id);
        pair.Params()[2].SetAsInteger(0);
        pair.Params()[3].SetAsInt64(q.Fields(0).AsInteger());
        pair.Params()[4].SetAsDateTime(TDateTime::Now());
        pair.Params()[5].SetAsUTF8String(QString());
        pair.ExecQuery();
    }
    q.Close();
    s.Second.CommitTransaction(1);
}

void RawAttachmentCopy(TDBSyncPair& s) {
    TSQL& q = *s.First.ExecReadSQL(QStringLiteral(
        "select idAttachment,idParent,LastChanged,FileName,Size,Data from AttachmentFullView where ItemType=0"));
    s.Second.StartTransaction(1);
    TSQL& ins = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,idAttachment) "
                          "values(:P0,:P1,:P2,:P3,:P4,:P5)"));
    TSQL& pair = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
                          "LastChanged,IDStr) values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)")
               .arg(int(stVexaSync))
               .arg(s.First.idDB()));
    qint64 id = DBSyncAttachmentBase + 900000;
    for (; !q.Eof(); q.Next()) {
        ins.Params()[0].SetAsDateTime(q.Fields(2).AsDateTime());
        ins.Params()[1].SetAsUTF8String(q.Fields(3).AsUTF8String());
        ins.Params()[2].SetIsNull(true);
        ins.Params()[3].SetAsInt64(q.Fields(1).AsInt64());
        ins.Params()[4].SetAsInteger(q.Fields(4).AsInteger());
        ins.Params()[5].SetAsInt64(++id);
        ins.ExecQuery();
        pair.Params()[0].SetAsInteger(DBSyncKind::Attachments(itContact));
        pair.Params()[1].SetAsInt64(id);
        pair.Params()[2].SetAsInteger(0);
        pair.Params()[3].SetAsInt64(q.Fields(0).AsInt64());
        pair.Params()[4].SetAsDateTime(TDateTime::Now());
        pair.Params()[5].SetAsUTF8String(QString());
        pair.ExecQuery();
    }
    q.Close();
    s.Second.CommitTransaction(1);
}

enum class TDBSyncKindBench { Categories, Attachments };

void RunKind(TDBSyncPair& s, TDBSyncKindBench Kind, quint8 Direction) {
    if (Kind == TDBSyncKindBench::Categories) {
        auto pairs = OpenPairList(DBSyncKind::Categories, s.First, s.Second, stVexaSync);
        SyncCategories(s.First, s.Second, *pairs, Direction, false, QString());
    } else {
        SyncAttachments(s.First, s.Second, itContact, *s.ParentPairs, Direction, false, stVexaSync, nullptr);
    }
}

bool SecondHoldsAll(TDBSyncPair& s, TDBSyncKindBench Kind) {
    const qint64 rows = Kind == TDBSyncKindBench::Categories
                            ? Count(s.Second, QStringLiteral("select count(*) from CATEGORIES where IDCATEGORY>=100"))
                            : Count(s.Second, QStringLiteral("select count(*) from ATTACHMENTS"));
    const qint64 pairs = Count(s.Second, QStringLiteral("select count(*) from SYNCINFO where idDatabase=%1")
                                             .arg(Kind == TDBSyncKindBench::Categories
                                                      ? DBSyncKind::Categories
                                                      : DBSyncKind::Attachments(itContact)));
    return rows == DBSyncRows && pairs >= DBSyncRows;
}

void BenchFirstRun(benchmark::State& state, TDBSyncKindBench Kind, bool Subject) {
    TDBSyncPair& s = Fresh();
    for (auto _ : state) {
        DBSyncEmptySecond(s);
        const auto start = std::chrono::steady_clock::now();
        if (Subject) RunKind(s, Kind, 1);
        else if (Kind == TDBSyncKindBench::Categories) RawCategoryCopy(s);
        else RawAttachmentCopy(s);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!SecondHoldsAll(s, Kind)) {
            ++s.BadRuns;
            state.SkipWithError("the second file does not hold every row and its pair");
            break;
        }
    }
}

void BenchUnchangedRun(benchmark::State& state, TDBSyncKindBench Kind, bool Subject) {
    TDBSyncPair& s = Paired();
    for (auto _ : state) {
        qint64 loaded = 0;
        const auto start = std::chrono::steady_clock::now();
        if (Subject) {
            RunKind(s, Kind, 3);
        } else if (Kind == TDBSyncKindBench::Categories) {
            TCategoryList first(s.First), second(s.Second);
            first.Load(CategoryTypeBit(ctCategory));
            second.Load(CategoryTypeBit(ctCategory));
            auto pairs = OpenPairList(DBSyncKind::Categories, s.First, s.Second, stVexaSync);
            loaded = first.Count() + second.Count() + pairs->Count();
        } else {
            TVexaItemInfoList first, second;
            first.Load(s.First, itAttachment, QStringLiteral("ItemType=0"), true);
            second.Load(s.Second, itAttachment, QStringLiteral("ItemType=0"), true);
            auto pairs = OpenPairList(DBSyncKind::Attachments(itContact), s.First, s.Second, stVexaSync);
            loaded = first.Count() + second.Count() + pairs->Count();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(loaded);
        if (!SecondHoldsAll(s, Kind) || (!Subject && loaded < 3 * DBSyncRows)) {
            ++s.BadRuns;
            state.SkipWithError("the paired files changed");
            break;
        }
    }
}

// Two files for the contacts kind: the first holds the contacts.
struct TContactsPair {
    std::unique_ptr<vexabench::TBenchDatabase> FirstFile, SecondFile;
    TDatabase First, Second;
    int BadRuns = 0;
};
TContactsPair* ContactsFresh = nullptr;
TContactsPair* ContactsPaired = nullptr;

void RunContacts(TContactsPair& s, quint8 Direction) {
    TDBSyncRun run(s.First, s.Second, Direction, false, stVexaSync);
    run.ItemTypes = quint32(1) << itContact;
    run.FirstUsers = std::make_unique<TUserList>(s.First);
    run.SecondUsers = std::make_unique<TUserList>(s.Second);
    run.FirstUsers->Load();
    run.SecondUsers->Load();
    SyncContacts(run, false);
}

TContactsPair& ContactsFiles(bool Paired) {
    TContactsPair*& slot = Paired ? ContactsPaired : ContactsFresh;
    if (slot) return *slot;
    auto s = std::make_unique<TContactsPair>();
    s->FirstFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    s->SecondFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    vexabench::CreateProgramDatabase(s->First, s->FirstFile->Path());
    vexabench::CreateProgramDatabase(s->Second, s->SecondFile->Path());
    DBSyncSetID(s->First, 1111);
    DBSyncSetID(s->Second, 2222);
    {
        TContactList list(s->First);
        for (int i = 0; i < DBSyncRows; ++i) {
            TContact& c = *list.AddNew();
            c.SetFieldByID(1, QStringLiteral("Given%1").arg(i));
            c.SetFieldByID(2, QStringLiteral("Family%1").arg(i % 97));
        }
        list.Store(false);
    }
    if (Paired) RunContacts(*s, 1);
    slot = s.release();
    return *slot;
}

void ContactsEmptySecond(TContactsPair& s) {
    s.Second.ExecWriteSQL(1, QStringLiteral("delete from CONTACTS"), false);
    s.Second.ExecWriteSQL(1, QStringLiteral("delete from SYNCINFO"), false);
    Count(s.Second, QStringLiteral("select count(*) from CONTACTS"));
    Count(s.Second, QStringLiteral("select count(*) from SYNCINFO"));
}

void RawContactCopy(TContactsPair& s) {
    TSQL& q = *s.First.ExecReadSQL(QStringLiteral(
        "select idContact,Created,LastChanged,Subject,FieldsData,FieldsData2,ReadAccess,WriteAccess,Tags,idAccount "
        "from ContactEditView where Status=0 and CollAdr=0"));
    s.Second.StartTransaction(1);
    TSQL& ins = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into ContactEditView (Created,LastChanged,Subject,FieldsData,FieldsData2,"
                          "ReadAccess,WriteAccess,Tags,idAccount,idContact) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,"
                          ":P8,:P9)"));
    TSQL& pair = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
                          "LastChanged,IDStr) values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)")
               .arg(int(stVexaSync))
               .arg(s.First.idDB()));
    qint64 id = 7000000;
    for (; !q.Eof(); q.Next()) {
        ins.Params()[0].SetAsDateTime(q.Fields(1).AsDateTime());
        ins.Params()[1].SetAsDateTime(q.Fields(2).AsDateTime());
        ins.Params()[2].SetAsUTF8String(q.Fields(3).AsUTF8String());
        ins.Params()[3].SetAsRawByteString(q.Fields(4).AsRawByteString());
        if (q.Fields(5).IsNull()) ins.Params()[4].Clear();
        else ins.Params()[4].SetAsRawByteString(q.Fields(5).AsRawByteString());
        ins.Params()[5].SetAsInt64(q.Fields(6).AsInt64());
        ins.Params()[6].SetAsInt64(q.Fields(7).AsInt64());
        ins.Params()[7].SetAsUTF8String(q.Fields(8).AsUTF8String());
        ins.Params()[8].SetAsInteger(q.Fields(9).AsInteger());
        ins.Params()[9].SetAsInt64(++id);
        ins.ExecQuery();
        pair.Params()[0].SetAsInteger(DBSyncKind::Contacts);
        pair.Params()[1].SetAsInt64(id);
        pair.Params()[2].SetAsInteger(0);
        pair.Params()[3].SetAsInt64(q.Fields(0).AsInt64());
        pair.Params()[4].SetAsDateTime(TDateTime::Now());
        pair.Params()[5].SetAsUTF8String(QString());
        pair.ExecQuery();
    }
    q.Close();
    s.Second.CommitTransaction(1);
}

bool SecondHoldsContacts(TContactsPair& s) {
    return Count(s.Second, QStringLiteral("select count(*) from CONTACTS where Status=0")) == DBSyncRows &&
           Count(s.Second, QStringLiteral("select count(*) from SYNCINFO where idDatabase=%1")
                               .arg(DBSyncKind::Contacts)) +
                   Count(s.First, QStringLiteral("select count(*) from SYNCINFO where idDatabase=%1")
                                      .arg(DBSyncKind::Contacts)) >=
               DBSyncRows;
}

void BenchContactsFirstRun(benchmark::State& state, bool Subject) {
    TContactsPair& s = ContactsFiles(false);
    for (auto _ : state) {
        ContactsEmptySecond(s);
        s.First.ExecWriteSQL(1, QStringLiteral("delete from SYNCINFO"), false);
        const auto start = std::chrono::steady_clock::now();
        if (Subject) RunContacts(s, 1);
        else RawContactCopy(s);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!SecondHoldsContacts(s)) {
            ++s.BadRuns;
            state.SkipWithError("the second file does not hold every contact and its pair");
            break;
        }
    }
}

void BenchContactsUnchangedRun(benchmark::State& state, bool Subject) {
    TContactsPair& s = ContactsFiles(true);
    for (auto _ : state) {
        qint64 loaded = 0;
        const auto start = std::chrono::steady_clock::now();
        if (Subject) {
            RunContacts(s, 3);
        } else {
            TContactList first(s.First), second(s.Second);
            first.LoadAll();
            second.LoadAll();
            auto pairs = OpenPairList(DBSyncKind::Contacts, s.First, s.Second, stVexaSync);
            loaded = first.Count() + second.Count() + pairs->Count();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(loaded);
        if (!SecondHoldsContacts(s) || (!Subject && loaded < 3 * DBSyncRows)) {
            ++s.BadRuns;
            state.SkipWithError("the paired files changed");
            break;
        }
    }
}

void RegisterDBSyncBenchmarks() {
    vexabench::RegisterPair("first_run_contacts", "sync", "prepared_inserts",
                            [](const std::string& name, bool subject) {
                                return benchmark::RegisterBenchmark(name.c_str(), BenchContactsFirstRun, subject)
                                    ->Iterations(1)
                                    ->UseManualTime()
                                    ->Unit(benchmark::kMillisecond);
                            },
                            3);
    vexabench::RegisterPair("unchanged_run_contacts", "sync", "load_lists_and_pairs",
                            [](const std::string& name, bool subject) {
                                return benchmark::RegisterBenchmark(name.c_str(), BenchContactsUnchangedRun, subject)
                                    ->Iterations(1)
                                    ->UseManualTime()
                                    ->Unit(benchmark::kMillisecond);
                            },
                            5);
    const struct {
        const char* Name;
        TDBSyncKindBench Kind;
    } kinds[] = {{"categories", TDBSyncKindBench::Categories}, {"attachments", TDBSyncKindBench::Attachments}};
    for (const auto& k : kinds) {
        const TDBSyncKindBench kind = k.Kind;
        vexabench::RegisterPair(std::string("first_run_") + k.Name, "sync", "prepared_inserts",
                                [kind](const std::string& name, bool subject) {
                                    return benchmark::RegisterBenchmark(name.c_str(), BenchFirstRun, kind, subject)
                                        ->Iterations(1)
                                        ->UseManualTime()
                                        ->Unit(benchmark::kMillisecond);
                                },
                                5);
        vexabench::RegisterPair(std::string("unchanged_run_") + k.Name, "sync", "load_lists_and_pairs",
                                [kind](const std::string& name, bool subject) {
                                    return benchmark::RegisterBenchmark(name.c_str(), BenchUnchangedRun, kind,
                                                                        subject)
                                        ->Iterations(1)
                                        ->UseManualTime()
                                        ->Unit(benchmark::kMillisecond);
                                },
                                7);
    }
}

void CheckDBSyncRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "10,000 categories, first run / prepared inserts of the rows and pairs",
                  "first_run_categories/sync", "first_run_categories/prepared_inserts", 0, 3.0, "3");
    verdict.Ratio(reporter, "10,000 attachments, first run / prepared inserts of the rows and pairs",
                  "first_run_attachments/sync", "first_run_attachments/prepared_inserts", 0, 3.0, "3");
    verdict.Ratio(reporter, "10,000 paired categories, unchanged run / loading both lists and the pairs",
                  "unchanged_run_categories/sync", "unchanged_run_categories/load_lists_and_pairs", 0, 1.5, "1.5");
    verdict.Ratio(reporter, "10,000 paired attachments, unchanged run / loading both files' records and the pairs",
                  "unchanged_run_attachments/sync", "unchanged_run_attachments/load_lists_and_pairs", 0, 1.5, "1.5");
    verdict.Ratio(reporter, "10,000 contacts, first run / prepared inserts of the rows and pairs",
                  "first_run_contacts/sync", "first_run_contacts/prepared_inserts", 0, 4.0, "4");
    verdict.Ratio(reporter, "10,000 paired contacts, unchanged run / loading both lists and the pairs",
                  "unchanged_run_contacts/sync", "unchanged_run_contacts/load_lists_and_pairs", 0, 1.5, "1.5");
    verdict.WrongRuns((ContactsFresh ? ContactsFresh->BadRuns : 0) + (ContactsPaired ? ContactsPaired->BadRuns : 0) +
                      (DBSyncFresh ? DBSyncFresh->BadRuns : 0) + (DBSyncPaired ? DBSyncPaired->BadRuns : 0));
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_dbsync", [](int& count, char** args) {
        RegisterDBSyncBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckDBSyncRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
