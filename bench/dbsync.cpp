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
// most 1.5); and the same for 10,000 contacts, 10,000 notes of one tab each
// and 10,000 events in one run.
// And 10,000 messages in 20 folders of one account made through the mail
// model: a first run of the messages kind (the account and folders already
// paired) against the message rows, their address rows and pair rows copied
// by prepared inserts (at most 4), an unchanged run against loading both
// message lists and the pairs (at most 1.5).

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/User.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/items/TreeInfo.h"
#include "sync/framework/dbsync/SyncContacts.h"
#include "sync/framework/dbsync/SyncEvents.h"
#include "sync/framework/dbsync/SyncNotes.h"
#include "core/items/SyncInfo.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"
#include "sync/framework/dbsync/SyncCategories.h"
#include "sync/framework/dbsync/SyncMessages.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"

#include <functional>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Used twice over: it sizes the data the set-up code makes, and the checks after each run compare
// counts against it. The labels in CheckDBSyncRatios spell 10,000 as plain text, so a new value
// here needs new labels there.
constexpr int DBSyncRows = 10000;
// The attachments are dealt out over these contacts in turn, so 10,000 attachments on 1,000
// contacts give each contact ten.
constexpr int DBSyncParents = 1000;
// The product is computed in int before it is widened: 268,435,456 fits, but a cache of 2 GiB
// written the same way would overflow first.
constexpr qint64 DBSyncCache = 256 * 1024 * 1024;
// Keeps the top byte of the id apart from a counter in the low 56 bits, the layout RawMessageCopy
// also uses with itMessage. The cast comes before the shift because an int cannot be shifted by 56
// bits.
constexpr qint64 DBSyncAttachmentBase = qint64(5) << 56;

// Two program files; the first holds the rows, the second the same
// contacts; Paired: the second already synchronised with the first.
struct TDBSyncPair {
    // Members are destroyed in reverse order, so the pair list goes first, then both databases,
    // and the files under them last. Moving the files below the databases would turn that round.
    std::unique_ptr<vexabench::TBenchDatabase> FirstFile, SecondFile;
    TDatabase First, Second;
    // One contact pairing made in memory by DBSyncMake and handed to each SyncAttachments call. It
    // is kept here because DBSyncEmptySecond clears the stored pair rows between runs, while the
    // attachments still need to know which contact matches which.
    std::unique_ptr<TSyncInfoList> ParentPairs;
    // Raised when a run leaves wrong counts behind. CheckDBSyncRatios adds these up over all the
    // file pairs, so a fast run with a wrong result still reaches the verdict.
    int BadRuns = 0;
};

// Sets the id both in the stored parameters and on the open object. DBSyncMake reopens its files
// afterwards and needs the stored value; the other set-ups go on with the same open object. The
// two files of a pair get different ids, 1111 and 2222, because a pair row names its partner file
// by this id.
void DBSyncSetID(TDB& DB, qint32 ID) {
    DB.ExecWriteSQL(1, QStringLiteral("update DBParams set ID=%1").arg(ID), false);
    DB.SetidDB(ID);
}

// Run on both files, so a contact has the same id in each: i = 2 gives 2 * 7919 + 1 = 15839 in
// both. The attachment script, the identity pairs in DBSyncMake and RawAttachmentCopy all depend
// on this formula and must change with it.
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

// Builds in a fixed order: empty files, ids, scripted rows, reopen, contact pairs and, when asked,
// one full sync. The ids must be set before that sync, since its pair rows are looked up by them
// later. The caller gets ownership.
std::unique_ptr<TDBSyncPair> DBSyncMake(bool Paired) {
    auto s = std::make_unique<TDBSyncPair>();
    s->FirstFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    s->SecondFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    vexabench::CreateProgramDatabase(s->First, s->FirstFile->Path());
    vexabench::CreateProgramDatabase(s->Second, s->SecondFile->Path());
    DBSyncSetID(s->First, 1111);
    DBSyncSetID(s->Second, 2222);
    // The ids run from 1000 to 10999. Deletes, counts and copies in this benchmark take only ids
    // from 100 up, so categories below 100 that a new file may hold are neither removed nor
    // counted.
    vexabench::ExecuteScript(
        *s->First.DB(),
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into CATEGORIES (IDCATEGORY, LASTCHANGED, NAME, COLOR, CATEGORYINDEX) values "
                       "(1000 + :i, timestamp '2020-01-01 00:00:00', 'Category ' || :i, 255, 20 + :i); "
                       "i = i + 1; end end")
            .arg(DBSyncRows));
    DBSyncContacts(s->First);
    DBSyncContacts(s->Second);
    // Row i = 2003 gets the id base + 2004 and the parent mod(2003, 1000) * 7919 + 1 = 23758,
    // which is contact number 3 of DBSyncContacts. The contents column is not set and the size is
    // 0, so the runs measure the handling of records and not the copying of data.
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
    // Made after the reopen, as the list is built on the first database and should not span its
    // closing.
    s->ParentPairs = std::make_unique<TSyncInfoList>(s->First, stVexaSync);
    // Each contact is paired with itself, for instance 7920 with 7920, which holds only because
    // DBSyncContacts gave both files the same ids.
    for (int i = 0; i < DBSyncParents; ++i) s->ParentPairs->Add(qint64(i) * 7919 + 1, qint64(i) * 7919 + 1, {}, {});
    // Both kinds are synchronised here because the one paired set serves the unchanged runs of
    // categories and of attachments alike. The contact pairs must already be filled, as the
    // attachments are matched under them.
    if (Paired) {
        auto pairs = OpenPairList(DBSyncKind::Categories, s->First, s->Second, stVexaSync);
        SyncCategories(s->First, s->Second, *pairs, 1, false, QString());
        SyncAttachments(s->First, s->Second, itContact, *s->ParentPairs, 1, false, stVexaSync, nullptr);
    }
    return s;
}

// Built on first use, kept until the process ends and never freed, since CheckDBSyncRatios still
// reads their BadRuns after the last benchmark. A null pointer means that no benchmark asked for
// that set.
TDBSyncPair* DBSyncFresh = nullptr;
TDBSyncPair* DBSyncPaired = nullptr;

TDBSyncPair& Fresh() {
    // The set is shared by the categories and attachments first runs, which is why each iteration
    // has to empty the second file again and cannot rely on finding it new.
    if (!DBSyncFresh) DBSyncFresh = DBSyncMake(false).release();
    return *DBSyncFresh;
}

TDBSyncPair& Paired() {
    if (!DBSyncPaired) DBSyncPaired = DBSyncMake(true).release();
    return *DBSyncPaired;
}

// Serves two ends: checking results after a run, and visiting a whole table so that deleted rows
// are cleaned up before a run.
qint64 Count(TDB& DB, const QString& SQL) {
    return DB.ReadFieldAsInt64(SQL);
}

// The second file as new: no categories of its own, no attachments, no pairs.
void DBSyncEmptySecond(TDBSyncPair& s) {
    // Restores the starting state for either kind, so it clears both tables whichever kind is
    // about to run. The contacts stay, because attachments copied next need their parents. Without
    // this the raw copies would insert the same ids a second time, as their counters restart on
    // each call.
    s.Second.ExecWriteSQL(1, QStringLiteral("delete from CATEGORIES where IDCATEGORY >= 100"), false);
    s.Second.ExecWriteSQL(1, QStringLiteral("delete from ATTACHMENTS"), false);
    s.Second.ExecWriteSQL(1, QStringLiteral("delete from SYNCINFO"), false);
    // Sweep the deleted versions before the timed part.
    Count(s.Second, QStringLiteral("select count(*) from CATEGORIES"));
    // Firebird keeps a deleted row as an old version until a later read of the table comes across
    // it. A full count makes that read now; otherwise the next run would pay for the rows of the
    // one before it.
    Count(s.Second, QStringLiteral("select count(*) from ATTACHMENTS"));
    Count(s.Second, QStringLiteral("select count(*) from SYNCINFO"));
}

// The rows a first run writes, by prepared inserts: each row read from the
// first in one pass, inserted into the second with its pair row.
void RawCategoryCopy(TDBSyncPair& s) {
    // Reading from one file and writing to the other in a single pass gives the least work a first
    // run could do: no matching, no comparing, no item objects. The filter on ids matches the
    // delete in DBSyncEmptySecond, so the copy ends with exactly the expected count.
    TSQL& q = *s.First.ExecReadSQL(QStringLiteral(
        "select idCategory,LastChanged,Name,Color,CategoryIndex from Categories where idCategory>=100"));
    // Opened before the first insert and committed after the last, so the commit is paid once for
    // 20,000 inserts and falls inside the timed part.
    TWriteTransaction tr(s.Second);
    TSQL& ins = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into Categories (LastChanged,Name,Color,CategoryIndex,idCategory) "
                          "values(:P0,:P1,:P2,:P3,:P4)"));
    // The pair row is stored in the second file and names the first as its device. In it idRecord
    // is the row's id in the second file and idLocalRecord its id in the first; RawMessageCopy
    // reads stored pairs back in the same sense.
    TSQL& pair = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
                          "LastChanged,IDStr) values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)")
               .arg(int(stVexaSync))
               .arg(s.First.idDB()));
    // Incremented before use, so the first copy gets 500001, well clear of the source ids 1000 to
    // 10999. A mix-up of the two ids in a pair row is then easy to see.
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
        // The baseline computes no hash and stores 0. The column is still written, so that the row
        // has the same shape as a pair row the sync stores.
        pair.Params()[2].SetAsInteger(0);
        pair.Params()[3].SetAsInt64(q.Fields(0).AsInteger());
        pair.Params()[4].SetAsDateTime(TDateTime::Now());
        pair.Params()[5].SetAsUTF8String(QString());
        pair.ExecQuery();
    }
    q.Close();
    tr.Commit();
}

// The parent id is copied as it stands, which is right only because DBSyncContacts gave both files
// contacts with the same ids. Files with differing contact ids would need a mapping like the one
// in RawRows.
void RawAttachmentCopy(TDBSyncPair& s) {
    TSQL& q = *s.First.ExecReadSQL(QStringLiteral(
        "select idAttachment,idParent,LastChanged,FileName,Size,Data from AttachmentFullView where ItemType=0"));
    TWriteTransaction tr(s.Second);
    TSQL& ins = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,idAttachment) "
                          "values(:P0,:P1,:P2,:P3,:P4,:P5)"));
    TSQL& pair = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
                          "LastChanged,IDStr) values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)")
               .arg(int(stVexaSync))
               .arg(s.First.idDB()));
    // The script used the offsets 1 to 10,000 above the same base, so copies starting at offset
    // 900,001 share no id with their sources.
    qint64 id = DBSyncAttachmentBase + 900000;
    for (; !q.Eof(); q.Next()) {
        ins.Params()[0].SetAsDateTime(q.Fields(2).AsDateTime());
        ins.Params()[1].SetAsUTF8String(q.Fields(3).AsUTF8String());
        // The scripted attachments have no contents, so writing null here copies them faithfully.
        ins.Params()[2].SetIsNull(true);
        ins.Params()[3].SetAsInt64(q.Fields(1).AsInt64());
        ins.Params()[4].SetAsInteger(q.Fields(4).AsInteger());
        ins.Params()[5].SetAsInt64(++id);
        ins.ExecQuery();
        // The kind of an attachment pair depends on the type of the owning item. SecondHoldsAll
        // counts under this same value, so a pair stored under another owner type would not be
        // found.
        pair.Params()[0].SetAsInteger(DBSyncKind::Attachments(itContact));
        pair.Params()[1].SetAsInt64(id);
        pair.Params()[2].SetAsInteger(0);
        pair.Params()[3].SetAsInt64(q.Fields(0).AsInt64());
        pair.Params()[4].SetAsDateTime(TDateTime::Now());
        pair.Params()[5].SetAsUTF8String(QString());
        pair.ExecQuery();
    }
    q.Close();
    tr.Commit();
}

enum class TDBSyncKindBench { Categories, Attachments };

// Categories get a pair list opened here on every call, so loading it is part of the measured
// time, just as the unchanged baseline opens its own. Attachments are given only the pairs of
// their contacts and the sync type.
void RunKind(TDBSyncPair& s, TDBSyncKindBench Kind, quint8 Direction) {
    if (Kind == TDBSyncKindBench::Categories) {
        auto pairs = OpenPairList(DBSyncKind::Categories, s.First, s.Second, stVexaSync);
        SyncCategories(s.First, s.Second, *pairs, Direction, false, QString());
    } else {
        SyncAttachments(s.First, s.Second, itContact, *s.ParentPairs, Direction, false, stVexaSync, nullptr);
    }
}

// The row count must match exactly, so one duplicated category, 10,001 rows, fails as surely as a
// missing one. The pairs need only reach the row count, and are filtered by kind because one table
// holds the pairs of every kind.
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

// Sync and baseline share this body, so both start from the same emptied file and must pass the
// same check. Emptying and checking lie outside the two clock readings.
void BenchFirstRun(benchmark::State& state, TDBSyncKindBench Kind, bool Subject) {
    TDBSyncPair& s = Fresh();
    for (auto _ : state) {
        DBSyncEmptySecond(s);
        const auto start = std::chrono::steady_clock::now();
        if (Subject) RunKind(s, Kind, 1);
        else if (Kind == TDBSyncKindBench::Categories) RawCategoryCopy(s);
        else RawAttachmentCopy(s);
        // The benchmark is registered with manual time, so this value is the one reported; the
        // library's own timer would also count the emptying and the checks.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!SecondHoldsAll(s, Kind)) {
            ++s.BadRuns;
            // SkipWithError marks the run as failed but does not leave the loop, hence the break
            // after it.
            state.SkipWithError("the second file does not hold every row and its pair");
            break;
        }
    }
}

// Nothing is reset between iterations: a correct unchanged run leaves the files as it found them,
// so the set stays usable for the next sample. The check after each run guards exactly that.
void BenchUnchangedRun(benchmark::State& state, TDBSyncKindBench Kind, bool Subject) {
    TDBSyncPair& s = Paired();
    for (auto _ : state) {
        qint64 loaded = 0;
        const auto start = std::chrono::steady_clock::now();
        if (Subject) {
            // Unchanged runs pass direction 3, while the first runs and the set-up pass 1.
            RunKind(s, Kind, 3);
        } else if (Kind == TDBSyncKindBench::Categories) {
            // The lists live only inside this branch, so freeing them is timed too. The same holds
            // for the sync, whose own objects are gone when RunKind returns.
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
            // With 10,000 rows in each file and 10,000 pairs this reaches 30,000, the minimum
            // tested below.
            loaded = first.Count() + second.Count() + pairs->Count();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(loaded);
        // For the sync loaded stays 0, so the minimum is asked of the baseline alone. It catches a
        // baseline that looks fast because a list or the pairs came back short, which would make
        // the ratio meaningless.
        if (!SecondHoldsAll(s, Kind) || (!Subject && loaded < 3 * DBSyncRows)) {
            ++s.BadRuns;
            state.SkipWithError("the paired files changed");
            break;
        }
    }
}

// Two files for the contacts kind: the first holds the contacts.
struct TContactsPair {
    // Also the base of the items and mail sets, which add no members. The run, copy and check
    // functions take this type, so RawItemsCopy can hand its files straight to RawContactCopy.
    std::unique_ptr<vexabench::TBenchDatabase> FirstFile, SecondFile;
    TDatabase First, Second;
    int BadRuns = 0;
};
TContactsPair* ContactsFresh = nullptr;
TContactsPair* ContactsPaired = nullptr;

// Makes a new run object on each call, so pairs and user lists held in memory do not carry over
// from one sample to the next. Both user lists must be in place and loaded before SyncContacts
// starts, and loading them counts as part of the sync's time.
void RunContacts(TContactsPair& s, quint8 Direction) {
    TDBSyncRun run(s.First, s.Second, Direction, false, stVexaSync);
    // ItemTypes holds one bit for each item type, so a run of several kinds joins the bits with
    // or, as RunItems does.
    run.ItemTypes = quint32(1) << itContact;
    run.FirstUsers = std::make_unique<TUserList>(s.First);
    run.SecondUsers = std::make_unique<TUserList>(s.Second);
    run.FirstUsers->Load();
    run.SecondUsers->Load();
    SyncContacts(run, false);
}

TContactsPair& ContactsFiles(bool Paired) {
    // A reference to the pointer itself, so the assignment at the end fills the right global. It
    // happens only after everything has succeeded: if the set-up throws, the unique_ptr frees the
    // half-built set and the slot stays null.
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
        // The contacts are made through the list and not by a script, so their field data is in
        // the form the program itself stores. The block ends the list's life before the sync opens
        // lists of its own.
        TContactList list(s->First);
        for (int i = 0; i < DBSyncRows; ++i) {
            TContact& c = *list.AddNew();
            c.SetFieldByID(1, QStringLiteral("Given%1").arg(i));
            // Given names are all different, family names repeat after 97: contacts 0 and 97 are
            // both Family0 but Given0 and Given97. Matching therefore has to cope with about 103
            // contacts sharing each family name.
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
    // These counts clean up the deleted versions before the clock starts, as in DBSyncEmptySecond.
    Count(s.Second, QStringLiteral("select count(*) from CONTACTS"));
    Count(s.Second, QStringLiteral("select count(*) from SYNCINFO"));
}

void RawContactCopy(TContactsPair& s) {
    // The id is read first but written last, so source field i + 1 goes to parameter i. The filter
    // picks the same live contacts that SecondHoldsContacts expects to find.
    TSQL& q = *s.First.ExecReadSQL(QStringLiteral(
        "select idContact,Created,LastChanged,Subject,FieldsData,FieldsData2,ReadAccess,WriteAccess,Tags,idAccount "
        "from ContactEditView where Status=0 and CollAdr=0"));
    TWriteTransaction tr(s.Second);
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
        // Field data is moved as raw bytes; passing it through a string type could alter it.
        ins.Params()[3].SetAsRawByteString(q.Fields(4).AsRawByteString());
        // A missing second block of field data stays null and does not turn into an empty value.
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
    // The copy commits by itself. RawItemsCopy calls it before opening its own transaction, so the
    // combined baseline pays for two commits.
    tr.Commit();
}

// Pairs are summed over both files, as this check does not mind which of the two stores them. The
// raw copy puts all 10,000 into the second; a run that kept them in the first would pass as well.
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
        // Pairs left in the first file would point at contacts just deleted from the second. They
        // would also count towards the total in SecondHoldsContacts and could hide a run that
        // stored none.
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
            // Two lists and the pairs again make 30,000 at least.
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

// Contacts, notes with a tab each and events: the first file made through
// the lists, the kinds run as a run runs them.
struct TItemsPair : TContactsPair {};
TItemsPair* ItemsFresh = nullptr;
TItemsPair* ItemsPaired = nullptr;

// All kinds go through one run object, which loads the users once and supplies the pair list for
// the note icons. Keep the order contacts, icons, notes, events the same for the set-up and for
// the timed runs, so that both do the same work.
void RunItems(TContactsPair& s, quint8 Direction) {
    TDBSyncRun run(s.First, s.Second, Direction, false, stVexaSync);
    run.ItemTypes = (quint32(1) << itContact) | (quint32(1) << itNote) | (quint32(1) << itTask);
    run.FirstUsers = std::make_unique<TUserList>(s.First);
    run.SecondUsers = std::make_unique<TUserList>(s.Second);
    run.FirstUsers->Load();
    run.SecondUsers->Load();
    SyncContacts(run, false);
    SyncNoteIcons(s.First, s.Second, run.Pairs(DBSyncKind::NoteIcons), Direction, false);
    SyncNotes(run);
    SyncEvents(run);
}

TItemsPair& ItemsFiles(bool Paired) {
    TItemsPair*& slot = Paired ? ItemsPaired : ItemsFresh;
    if (slot) return *slot;
    auto s = std::make_unique<TItemsPair>();
    s->FirstFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    s->SecondFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    vexabench::CreateProgramDatabase(s->First, s->FirstFile->Path());
    vexabench::CreateProgramDatabase(s->Second, s->SecondFile->Path());
    DBSyncSetID(s->First, 1111);
    DBSyncSetID(s->Second, 2222);
    {
        TContactList list(s->First);
        for (int i = 0; i < DBSyncRows; ++i) list.AddNew()->SetFieldByID(1, QStringLiteral("Given%1").arg(i));
        list.Store(false);
        TNoteTreeInfoList trees(s->First);
        // A reference into the trees list, used below while the notes are made, so that list has
        // to stay alive until then.
        TTreeInfo& t = *trees.AddNew();
        t.SetName(QStringLiteral("Bench"));
        trees.Store(false);
        TNoteList notes(s->First);
        notes.SetDefaultidTree(qint32(t.idItem()));
        for (int i = 0; i < DBSyncRows; ++i) {
            TNote& n = *notes.AddNew();
            n.SetidTree(qint32(t.idItem()));
            n.SetTitle(QStringLiteral("Note %1").arg(i));
        }
        // The notes are stored before any tab is made, because each tab row refers to its note by
        // id.
        notes.Store(false);
        // Covers the 20,000 single Store calls for tabs and events that follow; without it they
        // would not share one commit, and building the set would take far longer.
        TWriteTransaction tr(s->First);
        for (qsizetype i = 0; i < notes.Count(); ++i) {
            // Exactly one tab for each note: SecondHoldsItems compares the number of tab rows with
            // the number of notes.
            TNoteTab* tab = notes.Get(i)->Tabs().AddNew();
            tab->SetName(QStringLiteral("page"));
            tab->SetText(QStringLiteral("The text of note %1.").arg(i));
            tab->Store(true);
        }
        TTaskList events(s->First);
        // All events use this one calendar, which is why RawItemsCopy gets by with a calendar map
        // of a single entry.
        const qint32 calendar = events.DefaultidCalendar();
        for (int i = 0; i < DBSyncRows; ++i) {
            TTask& e = *events.AddNew();
            e.SetidCalendar(calendar);
            e.SetTitle(QStringLiteral("Event %1").arg(i));
            // Events start an hour apart, and times are counted in days: i = 36 gives 46000 + 1.5,
            // noon of the second day. The end lies 0.02 days, 28.8 minutes, later, so no two
            // events overlap. The divisor must be a double, or every event of a day would start at
            // midnight.
            e.SetStartTime(TDateTime(46000.0 + i / 24.0));
            e.SetEndTime(TDateTime(46000.0 + i / 24.0 + 0.02));
            e.Store(true);
        }
        tr.Commit();
    }
    if (Paired) RunItems(*s, 1);
    slot = s.release();
    return *slot;
}

// Rows of one view copied by prepared inserts under new ids, with their
// pair rows; Parent, when given, maps a column through earlier copies.
void RawRows(TContactsPair& s, const QString& View, const QString& Columns, const QString& IDColumn,
             qint32 Kind, qint64& NextID, std::map<qint64, qint64>* Made, const QString& ParentColumn,
             const std::map<qint64, qint64>* Parents) {
    // The split is exact, so Columns must hold no spaces after the commas, or the parent column
    // would not be found. The caller must have a write transaction open on the second file, as
    // nothing is committed here.
    const QStringList cols = Columns.split(u',');
    TSQL& q = *s.First.ExecReadSQL(QStringLiteral("select %1,%2 from %3").arg(IDColumn, Columns, View));
    QStringList marks;
    // Makes one placeholder more than there are columns, the last for the id: four columns give
    // :P0 to :P4, with the id in :P4.
    for (int i = 0; i <= int(cols.size()); ++i) marks << QStringLiteral(":P%1").arg(i);
    TSQL& ins = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into %1 (%2,%3) values(%4)").arg(View, Columns, IDColumn, marks.join(u',')));
    TSQL& pair = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
                          "LastChanged,IDStr) values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)")
               .arg(int(stVexaSync))
               .arg(s.First.idDB()));
    // With an empty ParentColumn this is -1, which no column index equals, so every value is
    // copied as it stands.
    const int parentAt = ParentColumn.isEmpty() ? -1 : int(cols.indexOf(ParentColumn));
    for (; !q.Eof(); q.Next()) {
        for (int i = 0; i < int(cols.size()); ++i) {
            if (i == parentAt && Parents) {
                const auto p = Parents->find(q.Fields(i + 1).AsInt64());
                // A parent that is not in the map becomes 0 and does not keep an id that belongs
                // to the first file.
                ins.Params()[i].SetAsInt64(p == Parents->end() ? 0 : p->second);
            } else if (q.Fields(i + 1).IsNull()) {
                ins.Params()[i].SetIsNull(true);
            } else {
                ins.Params()[i].SetAsVariant(q.Fields(i + 1).AsVariant());
            }
        }
        // NextID belongs to the caller and runs on through successive calls, so rows of different
        // views never share an id: when one call ends at 9000001, the next starts at 9000002.
        const qint64 id = ++NextID;
        ins.Params()[int(cols.size())].SetAsInt64(id);
        ins.ExecQuery();
        // Remembers which new id each source row received. Children copied in a later call need
        // it, so parents have to be copied first and their map passed on.
        if (Made) (*Made)[q.Fields(0).AsInt64()] = id;
        pair.Params()[0].SetAsInteger(Kind);
        pair.Params()[1].SetAsInt64(id);
        pair.Params()[2].SetAsInteger(0);
        pair.Params()[3].SetAsInt64(q.Fields(0).AsInt64());
        pair.Params()[4].SetAsDateTime(TDateTime::Now());
        pair.Params()[5].SetAsUTF8String(QString());
        pair.ExecQuery();
    }
    q.Close();
}

void RawItemsCopy(TContactsPair& s) {
    RawContactCopy(s);
    // The events go to a calendar of the second's own.
    TTaskList own(s.Second);
    // Maps the calendar of the first file's events to the second file's default one. One entry is
    // enough, because ItemsFiles put every event into the same calendar.
    std::map<qint64, qint64> calendars{
        {s.First.ReadFieldAsInt64(QStringLiteral("select first 1 Calendar from TaskEditView")), own.DefaultidCalendar()}};
    TWriteTransaction tr(s.Second);
    // RawContactCopy has already used 7000001 to 7010000, so the ids given from here on are clear
    // of the contacts.
    qint64 next = 9000000;
    std::map<qint64, qint64> notes;
    const qint64 tree = s.First.ReadFieldAsInt64(QStringLiteral("select first 1 idNoteTree from NoteTreeEditView"));
    std::map<qint64, qint64> trees{{tree, tree}};
    RawRows(s, QStringLiteral("NoteTreeEditView"), QStringLiteral("idAccount,ReadAccess,WriteAccess,Name"),
            QStringLiteral("idNoteTree"), DBSyncKind::NoteTrees, next, nullptr, {}, nullptr);
    s.Second.ExecWriteSQL(1, QStringLiteral("update NoteTreeEditView set idNoteTree=%1 where idNoteTree=%2")
                                 .arg(tree)
                                 .arg(next),
                          true);
    // Fills the notes map on the way. The tabs in the next call look up their idNote there, so
    // these two calls cannot be swapped.
    RawRows(s, QStringLiteral("NoteEditView"),
            QStringLiteral("idParent,idNoteTree,Created,LastChanged,Title,IconIndex,ReadAccess,WriteAccess,Tags"),
            QStringLiteral("idNote"), DBSyncKind::Notes, next, &notes, QStringLiteral("idNoteTree"), &trees);
    RawRows(s, QStringLiteral("NoteTabEditView"),
            QStringLiteral("idNote,Name,Text,FormatedText,Color,ReadAccess,WriteAccess,Created,LastChanged,Text2,"
                           "BackColor,ResizedImages,Margins"),
            QStringLiteral("idNoteTab"), DBSyncKind::NoteTabs, next, nullptr, QStringLiteral("idNote"), &notes);
    RawRows(s, QStringLiteral("TaskEditView"),
            QStringLiteral("idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Category,"
                           "Completion,Exclusive,Repeating,AllDay,Completed,idContact,idField,ReadAccess,WriteAccess,"
                           "Text2,Tags,Calendar,GoogleMeeting"),
            QStringLiteral("idTask"), DBSyncKind::Events, next, nullptr, QStringLiteral("Calendar"), &calendars);
    tr.Commit();
}

void ItemsEmptySecond(TContactsPair& s) {
    // Tabs go before notes and notes before trees, so no row is deleted while others still refer
    // to it.
    for (const char* table : {"CONTACTS", "NOTETABS", "NOTES", "NOTETREES", "TASKS", "SYNCINFO"})
        s.Second.ExecWriteSQL(1, QStringLiteral("delete from %1").arg(QLatin1String(table)), false);
    // Clears the pairs of the first file as well, which the contacts benchmark does in its own
    // loop. Otherwise a first run would begin with pairs for items that are gone.
    s.First.ExecWriteSQL(1, QStringLiteral("delete from SYNCINFO"), false);
    for (const char* table : {"CONTACTS", "NOTETABS", "NOTES", "NOTETREES", "TASKS", "SYNCINFO"})
        Count(s.Second, QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
}

// Compares rows only, each count exactly. Pairs are covered in the unchanged baseline, where they
// enter the loaded total.
bool SecondHoldsItems(TContactsPair& s) {
    return Count(s.Second, QStringLiteral("select count(*) from CONTACTS where Status=0")) == DBSyncRows &&
           Count(s.Second, QStringLiteral("select count(*) from NOTES where Status=0")) == DBSyncRows &&
           Count(s.Second, QStringLiteral("select count(*) from NOTETABS")) == DBSyncRows &&
           Count(s.Second, QStringLiteral("select count(*) from TASKS where Status=0")) == DBSyncRows;
}

void BenchItemsFirstRun(benchmark::State& state, bool Subject) {
    TItemsPair& s = ItemsFiles(false);
    for (auto _ : state) {
        ItemsEmptySecond(s);
        const auto start = std::chrono::steady_clock::now();
        if (Subject) RunItems(s, 1);
        else RawItemsCopy(s);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!SecondHoldsItems(s)) {
            ++s.BadRuns;
            state.SkipWithError("the second file does not hold every item");
            break;
        }
    }
}

void BenchItemsUnchangedRun(benchmark::State& state, bool Subject) {
    TItemsPair& s = ItemsFiles(true);
    for (auto _ : state) {
        qint64 loaded = 0;
        const auto start = std::chrono::steady_clock::now();
        if (Subject) {
            RunItems(s, 3);
        } else {
            TContactList fc(s.First), sc(s.Second);
            fc.LoadAll();
            sc.LoadAll();
            TNoteList fn(s.First), sn(s.Second);
            fn.LoadAll();
            sn.LoadAll();
            // Tabs have pairs and contents of their own that an unchanged run must compare, so the
            // baseline loads them too. They are not added to the total below.
            fn.LoadTabs(false);
            sn.LoadTabs(false);
            TTaskList fe(s.First), se(s.Second);
            fe.LoadAll();
            se.LoadAll();
            loaded = fc.Count() + sc.Count() + fn.Count() + sn.Count() + fe.Count() + se.Count();
            for (const qint32 kind : {DBSyncKind::Contacts, DBSyncKind::Notes, DBSyncKind::NoteTabs, DBSyncKind::Events})
                loaded += OpenPairList(kind, s.First, s.Second, stVexaSync)->Count();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(loaded);
        // Six lists of 10,000 make 60,000 and the pairs of four kinds another 40,000, together the
        // 100,000 asked for here.
        if (!SecondHoldsItems(s) || (!Subject && loaded < 10 * DBSyncRows)) {
            ++s.BadRuns;
            state.SkipWithError("the paired files changed");
            break;
        }
    }
}

// Two files for the messages kind: one account of 20 folders in the first,
// the messages spread over the folders.
constexpr int MailFolders = 20;
// Adds nothing to its base; a type of its own keeps the mail slots from being mixed up with those
// of the other sets.
struct TMailPair : TContactsPair {};
TMailPair* MailFresh = nullptr;
TMailPair* MailPaired = nullptr;

// The same call pairs the account and folders when MailFiles first makes the files, and later runs
// find those pairs in place. RawMessageCopy depends on them too, so at least one run must come
// before it.
void RunMessages(TContactsPair& s, quint8 Direction) {
    TDBSyncRun run(s.First, s.Second, Direction, false, stVexaSync);
    run.ItemTypes = quint32(1) << itMessage;
    run.FirstUsers = std::make_unique<TUserList>(s.First);
    run.SecondUsers = std::make_unique<TUserList>(s.Second);
    run.FirstUsers->Load();
    run.SecondUsers->Load();
    SyncMessages(run);
}

void MakeBenchMessages(TDB& DB) {
    TMailAccountList accounts(DB);
    TMailAccount& a = *accounts.AddNew();
    a.SetName(QStringLiteral("Bench"));
    a.SetInServer(QStringLiteral("mail.bench.example"));
    a.Store(false);
    a.CreateDefaultFolders();
    a.StoreFolders(false);
    a.Store(false);
    std::vector<qint64> folders;
    for (qsizetype i = 0; i < a.Folders().Count(); ++i) folders.push_back(a.Folders().Get(i)->idItem());
    // The default folders count towards the 20. If there are six of them, Folder 6 to Folder 19
    // are added; with 20 or more none is, and the messages go to the first 20.
    for (int i = int(folders.size()); i < MailFolders; ++i) {
        TMailFolder& f = *a.Folders().AddNew();
        f.SetName(QStringLiteral("Folder %1").arg(i));
        f.SetidParent(0);
        // The id is taken before the folders are stored, so it relies on AddNew having given one
        // already.
        folders.push_back(f.idItem());
    }
    // Stored before the messages, whose rows refer to these folder ids.
    a.StoreFolders(false);
    TMessageList list(DB);
    TWriteTransaction tr(DB);
    for (int i = 0; i < DBSyncRows; ++i) {
        TMessage& m = *list.AddNew();
        // A complete mail with CRLF line ends and an empty line before the body, so the message is
        // read from source text like a received one. The 211 senders repeat, message 211 coming
        // from Sender 0 again, while subject and Message-ID are unique, so no two messages look
        // like the same mail.
        m.SetSourceText(QStringLiteral("From: Sender %1 <s%1@bench.example>\r\nTo: me@bench.example\r\n"
                                       "Subject: Message %2\r\nMessage-ID: <m%2@bench.example>\r\n"
                                       "Content-Type: text/plain; charset=utf-8\r\n\r\nThe body of message %2.\r\n")
                            .arg(i % 211)
                            .arg(i)
                            .toUtf8());
        // Deals the messages out in turn, 500 to a folder. The loop above made sure that there are
        // at least 20 ids to index.
        m.SetidFolder(folders[size_t(i % MailFolders)]);
        m.SetidAccount(a.GetidAccount());
        // One message a minute, in days: i = 1440 gives 46001.0, exactly a day after the first.
        // All 10,000 fall within seven days.
        const TDateTime at(46000.0 + i / 1440.0);
        m.SetCreated(at);
        m.SetReceived(at);
        m.Store(true, true, true);
        // Taken out once stored, so the list does not grow to 10,000 messages with their source
        // text. The reference m is not used after this.
        list.Extract(&m);
    }
    tr.Commit();
}

bool SecondHoldsMessages(TContactsPair& s) {
    return Count(s.Second, QStringLiteral("select count(*) from MessageView")) == DBSyncRows &&
           Count(s.Second, QStringLiteral("select count(*) from SYNCINFO where idDatabase=%1")
                               .arg(DBSyncKind::Messages)) >= DBSyncRows;
}

// Fresh: the account and folders paired, the messages in the first alone.
TMailPair& MailFiles(bool Paired) {
    // Paired only chooses the slot; both sets are built and synchronised alike. The fresh one
    // loses its messages and their pairs in MailEmptySecond before each timed run, which leaves
    // just the account and folders paired.
    TMailPair*& slot = Paired ? MailPaired : MailFresh;
    if (slot) return *slot;
    auto s = std::make_unique<TMailPair>();
    s->FirstFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    s->SecondFile = std::make_unique<vexabench::TBenchDatabase>(DBSyncCache);
    vexabench::CreateProgramDatabase(s->First, s->FirstFile->Path());
    vexabench::CreateProgramDatabase(s->Second, s->SecondFile->Path());
    DBSyncSetID(s->First, 1111);
    DBSyncSetID(s->Second, 2222);
    const auto start = std::chrono::steady_clock::now();
    MakeBenchMessages(s->First);
    RunMessages(*s, 1);
    // Making the messages takes part in no benchmark figure, so its time is printed separately.
    std::printf("%d messages made and synchronised in %.1f s\n", DBSyncRows,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // A set-up that failed to bring all messages across is counted like a bad run, as every later
    // measurement builds on it.
    if (!SecondHoldsMessages(*s)) ++s->BadRuns;
    slot = s.release();
    return *slot;
}

void MailEmptySecond(TContactsPair& s) {
    s.Second.ExecWriteSQL(1, QStringLiteral("delete from MessageView"), false);
    // Only the message pairs are removed. The pairs of the account and folders must survive,
    // because the raw copy finds its target folders through them and without them would put every
    // message into folder 0.
    for (TDB* db : {static_cast<TDB*>(&s.First), static_cast<TDB*>(&s.Second)})
        db->ExecWriteSQL(1, QStringLiteral("delete from SYNCINFO where idDatabase=%1").arg(DBSyncKind::Messages),
                         false);
    Count(s.First, QStringLiteral("select count(*) from SYNCINFO"));
    Count(s.Second, QStringLiteral("select count(*) from MessageView"));
    Count(s.Second, QStringLiteral("select count(*) from MessageEmailView"));
    Count(s.Second, QStringLiteral("select count(*) from SYNCINFO"));
}

// The message rows with their contents and address rows, folder and account
// mapped through the config's pairs, and the pair rows, in one transaction.
void RawMessageCopy(TContactsPair& s) {
    // Both maps lead from an id in the first file to its partner in the second. Loading them is
    // timed with the copy, as the sync also has to learn these pairs.
    std::map<qint64, qint64> folders, accounts;
    for (const auto& [kind, map] : {std::pair{DBSyncKind::MailFolders, &folders},
                                    std::pair{DBSyncKind::MailAccounts, &accounts}}) {
        auto pairs = OpenPairList(kind, s.First, s.Second, stVexaSync);
        for (qsizetype i = 0; i < pairs->Count(); ++i)
            (*map)[pairs->Get(i)->idLocalRecord()] = pairs->Get(i)->idRecord();
    }
    // Order matters: the copy loop below treats positions 1 and 2 as folder and account. A column
    // inserted before them would send the wrong values through the maps.
    static const QString cols = QStringLiteral(
        "idParent,idFolder,idAccount,Created,LastChanged,Subject,Sent,Received,Status,Unread,MsgSize,CharSet,"
        "Flagged,Tags,PGPFlags,MDNSent,idMessageStr,idThread,Category,Headers,Body,BodyText");
    // Counted from the commas: 21 commas make 22 columns, so the placeholders run from :P0 to :P22
    // and the id goes into :P22.
    const int n = int(cols.count(u',')) + 1;
    QStringList marks;
    for (int i = 0; i <= n; ++i) marks << QStringLiteral(":P%1").arg(i);
    TWriteTransaction tr(s.Second);
    TSQL& ins = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into MessageView (%1,idMessage) values(%2)").arg(cols, marks.join(u',')));
    TSQL& mail = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into MessageEmailView (idMessage,Email,EmailType) values (:P0,:P1,:P2)"));
    TSQL& pair = *s.Second.PrepareWriteSQL(
        1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
                          "LastChanged,IDStr) values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)")
               .arg(int(stVexaSync))
               .arg(s.First.idDB()));
    std::map<qint64, qint64> made;
    // The item type fills the top byte and the counter starts at 9,000,001, so the copies have ids
    // of the same form as other messages.
    qint64 next = (qint64(itMessage) << 56) + 9000000;
    TSQL& q = *s.First.ExecReadSQL(QStringLiteral("select idMessage,%1 from MessageView").arg(cols));
    for (; !q.Eof(); q.Next()) {
        for (int i = 0; i < n; ++i) {
            if (i == 1 || i == 2) {
                const auto& map = i == 1 ? folders : accounts;
                const auto m = map.find(q.Fields(i + 1).AsInt64());
                ins.Params()[i].SetAsInt64(m == map.end() ? 0 : m->second);
            } else if (q.Fields(i + 1).IsNull()) {
                ins.Params()[i].SetIsNull(true);
            } else {
                ins.Params()[i].SetAsVariant(q.Fields(i + 1).AsVariant());
            }
        }
        const qint64 id = ++next;
        // Kept for the address rows, which are copied after all messages and need the new id of
        // the message they belong to.
        made[q.Fields(0).AsInt64()] = id;
        ins.Params()[n].SetAsInt64(id);
        ins.ExecQuery();
        pair.Params()[0].SetAsInteger(DBSyncKind::Messages);
        pair.Params()[1].SetAsInt64(id);
        pair.Params()[2].SetAsInteger(0);
        pair.Params()[3].SetAsInt64(q.Fields(0).AsInt64());
        pair.Params()[4].SetAsDateTime(TDateTime::Now());
        pair.Params()[5].SetAsUTF8String(QString());
        pair.ExecQuery();
    }
    q.Close();
    // A second pass, as the new message ids are complete only now. It stays in the same
    // transaction, so messages, pairs and addresses appear together at the commit.
    TSQL& e = *s.First.ExecReadSQL(QStringLiteral("select idMessage,Email,EmailType from MessageEmailView"));
    for (; !e.Eof(); e.Next()) {
        mail.Params()[0].SetAsInt64(made[e.Fields(0).AsInt64()]);
        mail.Params()[1].SetAsUTF8String(e.Fields(1).AsUTF8String());
        mail.Params()[2].SetAsInteger(e.Fields(2).AsInteger());
        mail.ExecQuery();
    }
    e.Close();
    tr.Commit();
}

void BenchMailFirstRun(benchmark::State& state, bool Subject) {
    // The first call makes and synchronises 10,000 messages, which takes time but happens before
    // the loop and is not measured.
    TMailPair& s = MailFiles(false);
    for (auto _ : state) {
        MailEmptySecond(s);
        const auto start = std::chrono::steady_clock::now();
        if (Subject) RunMessages(s, 1);
        else RawMessageCopy(s);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!SecondHoldsMessages(s)) {
            ++s.BadRuns;
            state.SkipWithError("the second file does not hold every message and its pair");
            break;
        }
    }
}

void BenchMailUnchangedRun(benchmark::State& state, bool Subject) {
    TMailPair& s = MailFiles(true);
    for (auto _ : state) {
        qint64 loaded = 0;
        const auto start = std::chrono::steady_clock::now();
        if (Subject) {
            // Must not write any message: the check below would notice a changed number of rows in
            // the second file.
            RunMessages(s, 3);
        } else {
            TMessageList first(s.First), second(s.Second);
            first.LoadAll();
            second.LoadAll();
            auto pairs = OpenPairList(DBSyncKind::Messages, s.First, s.Second, stVexaSync);
            loaded = first.Count() + second.Count() + pairs->Count();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(loaded);
        if (!SecondHoldsMessages(s) || (!Subject && loaded < 3 * DBSyncRows)) {
            ++s.BadRuns;
            state.SkipWithError("the paired files changed");
            break;
        }
    }
}

// One pair of the program's sync against its baseline, one manual-time
// iteration per sample, Rounds alternating samples of each.
void RegisterSyncPair(const std::string& Label, const char* Baseline, int Rounds,
                      const std::function<void(benchmark::State&, bool)>& Run) {
    // The sample names come from the label and the variant, such as first_run_contacts/sync and
    // first_run_contacts/prepared_inserts. CheckDBSyncRatios looks them up by these exact strings.
    // Run is captured by value because the benchmarks start long after this call has returned.
    vexabench::RegisterPair(Label, "sync", Baseline,
                            [Run](const std::string& name, bool subject) {
                                return benchmark::RegisterBenchmark(
                                           name.c_str(), [Run, subject](benchmark::State& state) { Run(state, subject); })
                                    ->Iterations(1)
                                    ->UseManualTime()
                                    ->Unit(benchmark::kMillisecond);
                            },
                            Rounds);
}

void RegisterDBSyncBenchmarks() {
    // Each set is built when the first benchmark using it runs, and stays open to the end. The
    // quicker measurements get more rounds, up to seven, to even out their noise.
    RegisterSyncPair("first_run_messages", "prepared_inserts", 3, BenchMailFirstRun);
    RegisterSyncPair("unchanged_run_messages", "load_lists_and_pairs", 5, BenchMailUnchangedRun);
    RegisterSyncPair("first_run_items", "prepared_inserts", 3, BenchItemsFirstRun);
    RegisterSyncPair("unchanged_run_items", "load_lists_and_pairs", 3, BenchItemsUnchangedRun);
    RegisterSyncPair("first_run_contacts", "prepared_inserts", 3, BenchContactsFirstRun);
    RegisterSyncPair("unchanged_run_contacts", "load_lists_and_pairs", 5, BenchContactsUnchangedRun);
    const struct {
        const char* Name;
        TDBSyncKindBench Kind;
    } kinds[] = {{"categories", TDBSyncKindBench::Categories}, {"attachments", TDBSyncKindBench::Attachments}};
    for (const auto& k : kinds) {
        // Copied into a local and captured by value, because both the loop variable and the table
        // are gone by the time the benchmark runs.
        const TDBSyncKindBench kind = k.Kind;
        RegisterSyncPair(std::string("first_run_") + k.Name, "prepared_inserts", 5,
                         [kind](benchmark::State& state, bool subject) { BenchFirstRun(state, kind, subject); });
        RegisterSyncPair(std::string("unchanged_run_") + k.Name, "load_lists_and_pairs", 7,
                         [kind](benchmark::State& state, bool subject) { BenchUnchangedRun(state, kind, subject); });
    }
}

// Each limit is given twice, as the number to compare with and as the text to show, and the two
// must be changed together. The names must match those that RegisterSyncPair builds; a renamed
// label has to be changed in both places.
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
    verdict.Ratio(reporter, "10,000 contacts, notes of one tab and events, first run / prepared inserts",
                  "first_run_items/sync", "first_run_items/prepared_inserts", 0, 4.0, "4");
    verdict.Ratio(reporter, "10,000 paired contacts, notes and events, unchanged run / loading the lists and pairs",
                  "unchanged_run_items/sync", "unchanged_run_items/load_lists_and_pairs", 0, 1.5, "1.5");
    verdict.Ratio(reporter, "10,000 messages in 20 folders, first run / prepared inserts of the rows and pairs",
                  "first_run_messages/sync", "first_run_messages/prepared_inserts", 0, 4.0, "4");
    verdict.Ratio(reporter, "10,000 paired messages, unchanged run / loading both lists and the pairs",
                  "unchanged_run_messages/sync", "unchanged_run_messages/load_lists_and_pairs", 0, 1.5, "1.5");
    // A set that no benchmark asked for is still null and counts as zero bad runs.
    verdict.WrongRuns((MailFresh ? MailFresh->BadRuns : 0) + (MailPaired ? MailPaired->BadRuns : 0) +
                      (ItemsFresh ? ItemsFresh->BadRuns : 0) + (ItemsPaired ? ItemsPaired->BadRuns : 0) +
                      (ContactsFresh ? ContactsFresh->BadRuns : 0) + (ContactsPaired ? ContactsPaired->BadRuns : 0) +
                      (DBSyncFresh ? DBSyncFresh->BadRuns : 0) + (DBSyncPaired ? DBSyncPaired->BadRuns : 0));
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_dbsync", [](int& count, char** args) {
        // Registration has to come before the run, and the check after it, since both the recorded
        // times and the BadRuns counters are complete only then. RunBenchmarks sets the reporter
        // pointer that the check reads.
        RegisterDBSyncBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckDBSyncRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
