// The message thread rebuild against a bare loop: two workers rebuilding 4
// folders of deflated mail headers (each inflating, parsing and looking up
// on a cloned connection) against one loop on the client API that makes
// the same reads (the rows and every headers blob), updates and inserts
// with values computed beforehand. Both leave the same rows, checked after
// every run outside the timed part. Run at 20,000 and 80,000 messages.
// The workers against the loop takes the fastest run of each side: the
// workers gain only while both cores are theirs, so a busy moment on a
// shared machine stretches a run of theirs by half where it costs the
// single loop little. The growth from 20,000 to 80,000 messages is the
// growth of the work, the process's CPU time (medians): whether the two
// workers overlap or take turns says nothing about a cost worse than
// linear, and on a shared machine that changes from one run to the next.

#include "bench/BenchDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "bench/db_connection_bench.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/SQLLog.h"
#include "core/db/UpdateMessagesThread.h"
#include "core/db/client/BlobSegments.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/settings/Folders.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>
#include <time.h>
#include <zlib.h>

using namespace vexabench;

namespace {

// MakeSet divides the message count by this, so both set sizes must be multiples of it: 20,000 / 4
// = 5,000 messages a folder. With a remainder fewer rows would be made than set.Messages says, and
// CheckAndReset would fail every run.
constexpr int Folders = 4;
constexpr int SmallSet = 20000;
constexpr int LargeSet = 4 * SmallSet;
// The blobs, both tables and their back versions without spilling.
constexpr qint64 RebuildCacheBytes = 512LL * 1024 * 1024;

// IDPARENT defaults to 0 because the inserts leave it out. IDMESSAGESTR and IDTHREAD may be NULL,
// which lets count(column) tell the rows a rebuild has filled from those it has not.
const char* const MessagesTable =
    "create table MESSAGES (IDMESSAGE bigint not null, IDPARENT bigint default 0 not null, "
    "IDFOLDER integer not null, IDUSER smallint not null, IDMESSAGESTR varchar(255), IDTHREAD varchar(255), "
    "CREATED timestamp, HEADERS blob sub_type 0)";
const char* const EmailsTable =
    "create table MESSAGEEMAILS (IDUSER smallint not null, IDMESSAGE bigint not null, "
    "EMAIL varchar(60) not null, EMAILTYPE smallint not null)";
// The upgrade keeps only these two indexes of the tables on during the rebuild.
const char* const Keys[] = {
    "alter table MESSAGES add constraint PK_MESSAGES primary key (IDMESSAGE)",
    "create index MESSAGES_IDX1 on MESSAGES (IDFOLDER)",
    "create index MESSAGES_IDX6 on MESSAGES (CREATED)",
};

// With rec_version a reader takes the last committed version of a row that another transaction is
// changing, instead of stopping at the uncommitted one.
const QStringList ReadParams = {QStringLiteral("read"), QStringLiteral("read_committed"),
                                QStringLiteral("rec_version")};
const QStringList WriteParams = {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"),
                                 QStringLiteral("wait")};

// What the rebuild writes for one message, worked out when the data is made.
struct TExpected {
    qint64 ID = 0;
    qint16 User = 1;
    QByteArray MessageID;
    // Empty for a message that replies to nothing. The raw loop then writes NULL, which
    // count(idThread) leaves out, so that the count can be compared with TSet::Roots.
    QByteArray Root;
    qint64 Parent = 0;
    std::vector<std::pair<QByteArray, qint16>> Emails; // sorted, first type kept
};

// One size of test data with the totals a correct rebuild must leave in the tables. FolderIDs and
// ByFolder run in parallel: ByFolder[f] holds the messages of FolderIDs[f]. MakeSet fills both and
// adds up the totals as it inserts.
struct TSet {
    int Messages = 0;
    std::vector<qint32> FolderIDs;
    std::vector<std::vector<TExpected>> ByFolder; // in the order of CREATED
    qint64 ParentSum = 0;
    qint64 Roots = 0;
    qint64 EmailRows = 0;
    qint64 EmailTypeSum = 0;
};

// Two connections to one database file: Db serves the raw loop, the setup and the checks, Main is
// handed to the workers. Members are destroyed from the last to the first, so the connections go
// before the file and the file before the log folder.
struct TRebuildContext {
    std::unique_ptr<QTemporaryDir> Logs;
    std::unique_ptr<TBenchDatabase> File;
    TIBDatabase Db;
    std::unique_ptr<TDB> Main;
    TSet Small, Large;
};

TRebuildContext* RebuildCtx = nullptr;

// Any positive result raises an error. A fetch reports the end of the rows with 100, which is
// positive too, so that value has to be handled before the result is passed here.
void RebuildCheck(ISC_STATUS result, TStatusVector& status) {
    if (result > 0) RaiseEngineError(status, *RebuildCtx->Db.GDSLibrary());
}

QByteArray Deflate(const QByteArray& text) {
    // compressBound gives the largest size the output can reach. compress2 then replaces size with
    // the length really written, and the buffer is cut to it; without the cut the blob would end
    // in zero bytes.
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.constData()),
              uLong(text.size()), Z_DEFAULT_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

// Threads of replies to earlier messages of the folder, a few addresses in
// From, To and Cc, and the usual header lines around them.
void MakeSet(TSet& set, int messages, qint32 firstFolder, qint64& nextID, int& created, TIBSQL& insert) {
    // Seeded with the message count, so each run of the program makes the same threads and
    // addresses for a given size. Adding, removing or reordering a draw changes all data after it.
    std::mt19937 random{quint32(messages)};
    set.Messages = messages;
    const int perFolder = messages / Folders;
    for (int f = 0; f < Folders; ++f) {
        const qint32 folder = firstFolder + f;
        set.FolderIDs.push_back(folder);
        std::vector<TExpected> rows;
        // Holds the References list of each message at the same index as rows, so that a reply can
        // extend its parent's list.
        std::vector<QByteArrayList> references;
        for (int j = 0; j < perFolder; ++j) {
            TExpected e;
            e.ID = nextID++;
            e.MessageID = "m" + QByteArray::number(e.ID) + "." + QByteArray::number(folder) + "@bench.vexa";
            QByteArray headers = "Received: from mx" + QByteArray::number(j % 7) +
                                 ".example.net (mx.example.net [192.0.2.7])\r\n\tby mail.example.org "
                                 "with ESMTPS id 4F2A" +
                                 QByteArray::number(e.ID) +
                                 "\r\n\tfor <inbox@example.org>; Tue, 5 Mar 2024\r\n";
            headers += "Message-ID: <" + e.MessageID + ">\r\n";
            QByteArrayList refs;
            if (j > 0 && random() % 10 < 7) {
                // The parent is one of the last 50 messages, or of all earlier ones if there are
                // fewer. At j = 3, p is 0 to 2 and the parent index 2 to 0; at j = 100, p is 0 to
                // 49 and the index 99 to 50. It never falls below 0.
                const int p = int(random() % quint32(qMin(j, 50)));
                const int parent = j - 1 - p;
                // The chain is the parent's own chain plus the parent. A parent with 8 entries
                // gives 9, and the second oldest is dropped, so the thread's root stays first
                // however long the thread grows.
                refs = references[size_t(parent)];
                refs.append(rows[size_t(parent)].MessageID);
                // Long chains keep their first entry, as mail programs do.
                while (refs.size() > 8)
                    refs.removeAt(1);
                headers += "In-Reply-To: <" + rows[size_t(parent)].MessageID + ">\r\n";
                headers += "References:";
                // Three references go on a line; before the 4th, 7th and so on the header is
                // folded with a line break and a space, so a parser has to unfold it to see the
                // whole list.
                for (qsizetype k = 0; k < refs.size(); ++k)
                    headers += (k > 0 && k % 3 == 0 ? "\r\n " : " ") + QByteArray("<") + refs[k] + ">";
                headers += "\r\n";
                e.Parent = rows[size_t(parent)].ID;
                // A chain of one entry means the parent starts the thread, so the parent's ID is
                // the root. In longer chains the root is the entry kept at the front.
                e.Root = refs.size() > 1 ? refs.first() : rows[size_t(parent)].MessageID;
            }
            references.push_back(refs);
            const int from = int(random() % 200), to = int(random() % 300), cc = int(random() % 300);
            std::map<QByteArray, qint16> emails;
            const auto add = [&](const QByteArray& a, qint16 type) { emails.try_emplace(a.toLower(), type); };
            headers += "From: \"User " + QByteArray::number(from) + "\" <User" + QByteArray::number(from) +
                       "@Example.com>\r\n";
            add("User" + QByteArray::number(from) + "@Example.com", 0);
            headers += "To: \"Team, " + QByteArray::number(to % 20) + "\" <team" +
                       QByteArray::number(to % 20) + "@example.org>, person" + QByteArray::number(to) +
                       "@example.net\r\n";
            add("team" + QByteArray::number(to % 20) + "@example.org", 1);
            add("person" + QByteArray::number(to) + "@example.net", 1);
            if (cc % 2 == 0) {
                // Every fourth copy goes to someone already in To.
                const QByteArray address = cc % 4 == 0 ? "person" + QByteArray::number(to) + "@example.net"
                                                       : "Other" + QByteArray::number(cc) + "@example.com";
                headers += "Cc: Someone <" + address + ">\r\n";
                add(address, 2);
            }
            headers += "Subject: Re: the plans for week " + QByteArray::number(j % 52) + "\r\n";
            headers += "Date: Tue, 5 Mar 2024 10:" + QByteArray::number(10 + j % 50) + ":00 +0100\r\n";
            headers += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                       "Content-Transfer-Encoding: quoted-printable\r\nX-Mailer: Bench Mailer 1.0\r\n";
            for (const auto& [address, type] : emails) {
                e.Emails.emplace_back(address, type);
                ++set.EmailRows;
                set.EmailTypeSum += type;
            }
            set.ParentSum += e.Parent;
            if (!e.Root.isEmpty()) ++set.Roots;

            // The indexes follow :P0 to :P4 of the insert that Context prepares. The parent,
            // message ID and thread are left out, as finding them is the rebuild's work.
            insert.Params()[0].SetAsInt64(e.ID);
            insert.Params()[1].SetAsInteger(folder);
            insert.Params()[2].SetAsInteger(e.User);
            // Each message is one second later than the one before, 1/86400 of a day. The counter
            // runs on through both sets, so no two rows share a time and "order by Created"
            // returns exactly the order of ByFolder.
            insert.Params()[3].SetAsDateTime(TDateTime::Encode(2024, 1, 1) + (created++) / 86400.0);
            insert.Params()[4].SetAsRawByteString(Deflate(headers));
            insert.ExecQuery();
            rows.push_back(std::move(e));
        }
        set.ByFolder.push_back(std::move(rows));
    }
}

// Runs one statement on Db and commits it in a transaction of its own, so that what follows, on
// this or another connection, can see the result. RebuildCtx must be set and Db attached.
void Execute(const char* sql) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&RebuildCtx->Db);
    StartOwnTransaction(tr, WriteParams);
    TIBSQL q(&RebuildCtx->Db);
    q.SetTransaction(&tr);
    q.SetSQL(QString::fromLatin1(sql));
    q.ExecQuery();
    tr.Commit();
}

// Returns the first column of the first row, or 0 if the query gives no row. Each call opens a new
// transaction and so sees all that was committed before it.
qint64 ReadInt64(const QString& sql) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&RebuildCtx->Db);
    StartOwnTransaction(tr, ReadParams);
    TIBSQL q(&RebuildCtx->Db);
    q.SetTransaction(&tr);
    q.SetSQL(sql);
    q.ExecQuery();
    const qint64 v = q.Eof() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    tr.Commit();
    return v;
}

// Works only because MakeSet numbers a set's folders without gaps: 1 to 4 for the small set, 11 to
// 14 for the large one. The two ranges must not overlap, or one set's check would count the
// other's rows.
QString FolderRange(const TSet& set) {
    return QStringLiteral("idFolder between %1 and %2").arg(set.FolderIDs.front()).arg(set.FolderIDs.back());
}

// Outside the timed part: the rows a run left must be the expected ones;
// then the columns and the address rows are cleared for the next run.
bool CheckAndReset(const TSet& set) {
    const QString range = FolderRange(set);
    // MessageEmails has no folder column, so its rows are counted as a whole. That is right only
    // because every run ends with the table emptied. The reset below happens whatever the result,
    // so a failed check leaves no rows behind.
    const bool ok =
        ReadInt64(QStringLiteral("select sum(idParent) from Messages where ") + range) == set.ParentSum &&
        ReadInt64(QStringLiteral("select count(idThread) from Messages where ") + range) == set.Roots &&
        ReadInt64(QStringLiteral("select count(idMessageStr) from Messages where ") + range) ==
            set.Messages &&
        ReadInt64(QStringLiteral("select count(*) from MessageEmails")) == set.EmailRows &&
        ReadInt64(QStringLiteral("select sum(EmailType) from MessageEmails")) == set.EmailTypeSum;
    Execute("delete from MessageEmails");
    Execute(QStringLiteral("update Messages set idMessageStr=null,idThread=null,idParent=0 where %1")
                .arg(range)
                .toLatin1()
                .constData());
    // Sweeps the old versions now rather than in the next measured run.
    ReadInt64(QStringLiteral("select count(*) from MessageEmails"));
    // No parent is negative, so this counts nothing; it is run for its reading. idParent has no
    // index, so the engine must visit the records themselves, and visiting them is what lets it
    // drop their old versions.
    ReadInt64(QStringLiteral("select count(*) from Messages where idParent<0 and ") + range);
    ReadInt64(QStringLiteral("select count(*) from Messages"));
    return ok;
}

class TRebuildStatement {
public:
    // Allocates a statement on Db and prepares it in the given transaction, which must be active.
    // The text length 0 means that sql ends with a null character. out receives the description of
    // the result columns and is null for statements that return none.
    TRebuildStatement(isc_tr_handle* tr, const char* sql, XSQLDA* out) {
        IGDSLibrary& lib = *RebuildCtx->Db.GDSLibrary();
        RebuildCheck(lib.isc_dsql_alloc_statement2(FStatus.data(), RebuildCtx->Db.HandleAddress(), &FHandle), FStatus);
        RebuildCheck(lib.isc_dsql_prepare(FStatus.data(), tr, &FHandle, 0, sql, 3, out), FStatus);
    }
    ~TRebuildStatement() {
        // DSQL_drop releases the statement itself, where DSQL_close in RawRebuild only ends its
        // cursor. Db must still be attached at this point. Copying is ruled out because two copies
        // would drop the same handle.
        if (FHandle) RebuildCtx->Db.GDSLibrary()->isc_dsql_free_statement(FStatus.data(), &FHandle, DSQL_drop);
    }
    TRebuildStatement(const TRebuildStatement&) = delete;
    TRebuildStatement& operator=(const TRebuildStatement&) = delete;
    isc_stmt_handle* Handle() { return &FHandle; }

private:
    TStatusVector FStatus{};
    isc_stmt_handle FHandle = 0;
};

void SetText(XSQLVAR& v, ISC_SHORT& ind, const QByteArray& text) {
    // An empty text goes as NULL, as the parameter writers send it.
    ind = text.isEmpty() ? -1 : 0;
    v.sqltype = SQL_TEXT | 1;
    // The entry points at the bytes of text without copying them, so text must stay alive and
    // unchanged until the statement has been executed. The expected rows in the set do.
    v.sqldata = const_cast<char*>(text.constData());
    v.sqllen = ISC_SHORT(qMin<qsizetype>(text.size(), 255));
}

// The same statements on one connection with the values computed beforehand.
void RawRebuild(const TSet& set) {
    IGDSLibrary& lib = *RebuildCtx->Db.GDSLibrary();
    TStatusVector status{};
    TIBTransaction rtr;
    rtr.SetDefaultDatabase(&RebuildCtx->Db);
    StartOwnTransaction(rtr, ReadParams);
    TIBTransaction wtr;
    wtr.SetDefaultDatabase(&RebuildCtx->Db);
    // The writes have a transaction of their own, committed after each folder, while the reading
    // one stays open over all folders. In a shared transaction the commit would end the read
    // cursor as well.
    TOwnTransactionSteps wtrSteps(wtr, WriteParams);

    TRawArea out(3, true), folderIn(1, true), updateIn(4, true), insertIn(4, true);
    qint64 id = 0;
    ISC_QUAD blobID{};
    qint16 user = 0;
    ISC_SHORT outInd[3] = {};
    TRebuildStatement read(rtr.HandleAddress(),
                       "select idMessage,Headers,idUser from Messages where idFolder=? order by Created",
                       out.Da());
    // Set after the prepare, which fills in the types and lengths of the columns. Every fetch
    // overwrites these same variables, so their C++ types must match bigint, blob and smallint.
    out[0].sqldata = reinterpret_cast<char*>(&id);
    out[1].sqldata = reinterpret_cast<char*>(&blobID);
    out[2].sqldata = reinterpret_cast<char*>(&user);
    for (int i = 0; i < 3; ++i)
        out[i].sqlind = &outInd[i];
    qint32 folder = 0;
    ISC_SHORT folderInd = 0;
    folderIn[0] = XSQLVAR{};
    // Binds the variable, not its present value: assigning folder in the loop below is all it
    // takes to read another folder. The parameters of the two writing statements work the same
    // way.
    folderIn.Bind(0, SQL_LONG, folder, &folderInd);

    // Preparing needs an active transaction, but the prepared statements outlive its commit. They
    // are therefore prepared once here and executed in each folder's later transaction.
    wtrSteps.Start();
    TRebuildStatement update(wtr.HandleAddress(),
                         "update Messages set idMessageStr=?,idThread=?,idParent=? where idMessage=?",
                         nullptr);
    TRebuildStatement insert(wtr.HandleAddress(),
                         "insert into MessageEmails (idUser,idMessage,Email,EmailType) values(?,?,?,?)",
                         nullptr);
    wtr.Commit();
    qint64 parent = 0, target = 0, emailMessage = 0;
    qint16 emailUser = 0, emailType = 0;
    ISC_SHORT updateInd[4] = {}, insertInd[4] = {};
    updateIn.Bind(2, SQL_INT64, parent, &updateInd[2]);
    updateIn.Bind(3, SQL_INT64, target, &updateInd[3]);
    insertIn.Bind(0, SQL_SHORT, emailUser, &insertInd[0]);
    insertIn.Bind(1, SQL_INT64, emailMessage, &insertInd[1]);
    insertIn.Bind(3, SQL_SHORT, emailType, &insertInd[3]);
    // The text entries get their type and length per value (SetText).
    updateIn[0].sqlind = &updateInd[0];
    // The indicators are linked once; SetText then changes their values, -1 for NULL and 0 for a
    // text. The message ID, thread and address are the parameters whose length differs from row to
    // row.
    updateIn[1].sqlind = &updateInd[1];
    insertIn[2].sqlind = &insertInd[2];

    QByteArray headers;
    for (size_t f = 0; f < set.FolderIDs.size(); ++f) {
        const std::vector<TExpected>& rows = set.ByFolder[f];
        folder = set.FolderIDs[f];
        // Opens the cursor for the folder just set. It must have been closed after the folder
        // before, or the statement could not be executed again.
        RebuildCheck(lib.isc_dsql_execute(status.data(), rtr.HandleAddress(), read.Handle(), 3, folderIn.Da()),
              status);
        wtrSteps.Start();
        size_t i = 0;
        for (;;) {
            const ISC_STATUS r = lib.isc_dsql_fetch(status.data(), read.Handle(), 3, out.Da());
            if (r == 100) break;
            RebuildCheck(r, status);
            // The expected values are matched to the rows by position, so a row too many or in
            // another order stops the run before wrong values are written. Missing rows show up
            // later in the totals of CheckAndReset.
            if (i >= rows.size() || rows[i].ID != id)
                throw EIBClientError(0, QStringLiteral("rows out of order"));
            // The headers are read whole, as the worker reads them.
            isc_blob_handle blob = 0;
            RebuildCheck(lib.isc_open_blob2(status.data(), RebuildCtx->Db.HandleAddress(), rtr.HandleAddress(), &blob,
                                     &blobID, 0, nullptr),
                  status);
            TBlobInfo info;
            QueryBlobInfo(lib, status, &blob, info);
            headers.resize(info.TotalSize);
            ReadBlobToBuffer(lib, status, &blob, headers.data(), info.TotalSize);
            RebuildCheck(lib.isc_close_blob(status.data(), &blob), status);
            // Nothing uses the bytes read, so this marks them as used and keeps the compiler from
            // treating the buffer as dead.
            benchmark::DoNotOptimize(headers.data());

            const TExpected& e = rows[i++];
            SetText(updateIn[0], updateInd[0], e.MessageID);
            SetText(updateIn[1], updateInd[1], e.Root);
            parent = e.Parent;
            target = e.ID;
            RebuildCheck(lib.isc_dsql_execute(status.data(), wtr.HandleAddress(), update.Handle(), 3, updateIn.Da()),
                  status);
            for (const auto& [address, type] : e.Emails) {
                emailUser = user;
                emailMessage = e.ID;
                SetText(insertIn[2], insertInd[2], address);
                emailType = type;
                RebuildCheck(lib.isc_dsql_execute(status.data(), wtr.HandleAddress(), insert.Handle(), 3,
                                           insertIn.Da()),
                      status);
            }
        }
        wtr.Commit();
        // Closes the cursor and keeps the prepared statement for the next folder.
        RebuildCheck(lib.isc_dsql_free_statement(status.data(), read.Handle(), DSQL_close), status);
    }
    rtr.Commit();
}

void WorkersRebuild(const TSet& set) {
    // Filled before the threads are made, so that neither can find it empty too early. It is
    // declared before them and so outlives them.
    TFolderQueue queue;
    for (qint32 f : set.FolderIDs)
        queue.Add(f);
    TUpdateMessagesThread a(*RebuildCtx->Main, queue), b(*RebuildCtx->Main, queue);
    // The error texts and counts are read only after both threads have ended. The messages may be
    // split unevenly between the two, so only the sum of the counts is compared.
    a.wait();
    b.wait();
    if (!a.ErrorText().isEmpty() || !b.ErrorText().isEmpty())
        throw EIBClientError(0, a.ErrorText() + b.ErrorText());
    if (a.FTotalCount + b.FTotalCount != set.Messages)
        throw EIBClientError(0, QStringLiteral("the workers did not finish every message"));
}

// Made on first use: the database with both sets of messages, warmed by one
// rebuild whose rows are checked.
TRebuildContext& Context() {
    if (RebuildCtx) return *RebuildCtx;
    // Set before the rest is built, because Execute, ReadInt64 and RebuildCheck reach the database
    // through this pointer.
    RebuildCtx = new TRebuildContext;
    // The SQL log's file goes into a folder of its own unless one is set.
    if (LogsDir.isEmpty()) {
        RebuildCtx->Logs =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vexa-bench-logs-XXXXXX"));
        // Code that builds log paths expects the closing slash. Logs stays null if a folder was
        // already set, which tells CheckRebuildRatios to leave that setting alone.
        LogsDir = RebuildCtx->Logs->path() + u'/';
    }
    RebuildCtx->File = std::make_unique<TBenchDatabase>(RebuildCacheBytes, [](TIBDatabase& db) {
        TIBTransaction tr;
        tr.SetDefaultDatabase(&db);
        TOwnTransactionSteps steps(tr, WriteParams);
        for (const char* sql : {MessagesTable, EmailsTable}) {
            steps.Start();
            TIBSQL q(&db);
            q.SetTransaction(&tr);
            q.SetSQL(QString::fromLatin1(sql));
            q.ExecQuery();
            tr.Commit();
        }
    });
    RebuildCtx->File->Attach(RebuildCtx->Db);
    for (const char* sql : Keys)
        Execute(sql);
    {
        TIBTransaction tr;
        tr.SetDefaultDatabase(&RebuildCtx->Db);
        StartOwnTransaction(tr, WriteParams);
        TIBSQL insert(&RebuildCtx->Db);
        insert.SetTransaction(&tr);
        insert.SetSQL(QStringLiteral(
            "insert into Messages (idMessage,idFolder,idUser,Created,Headers) values(:P0,:P1,:P2,:P3,:P4)"));
        qint64 nextID = 1;
        int created = 0;
        // nextID and created run on from one set to the next: messages 1 to 20,000 go to folders 1
        // to 4, messages 20,001 to 100,000 to folders 11 to 14. One transaction holds all inserts
        // and is committed before Main opens the file.
        MakeSet(RebuildCtx->Small, SmallSet, 1, nextID, created, insert);
        MakeSet(RebuildCtx->Large, LargeSet, 11, nextID, created, insert);
        tr.Commit();
    }
    RebuildCtx->Main = std::make_unique<TDB>();
    RebuildCtx->Main->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    RebuildCtx->Main->Open(RebuildCtx->File->Path());
    WorkersRebuild(RebuildCtx->Small);
    if (!CheckAndReset(RebuildCtx->Small))
        throw EIBClientError(0, QStringLiteral("the rebuild's rows are not as expected"));
    return *RebuildCtx;
}

// Adds up the CPU time of all threads in the process. Two workers busy for one second on a core
// each count as 2 seconds, the same as if they had taken turns on one core.
double ProcessCPUSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The process's CPU time of every run, by (workers, large).
std::map<std::pair<bool, bool>, std::vector<double>> RebuildCPU;

void BenchRebuild(benchmark::State& state, bool workers, bool large) {
    // Called before the loop, so that making the database and the warming rebuild are not part of
    // any measured time.
    TRebuildContext& c = Context();
    const TSet& set = large ? c.Large : c.Small;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCPUSeconds();
        if (workers)
            WorkersRebuild(set);
        else
            RawRebuild(set);
        // Both clocks are read before CheckAndReset, whose queries and deletes would otherwise
        // count as rebuild work. The time is handed over by hand for the same reason.
        RebuildCPU[{workers, large}].push_back(ProcessCPUSeconds() - cpuStart);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!CheckAndReset(set)) {
            state.SkipWithError("the rows written differ from the expected ones");
            // SkipWithError only marks the run as failed and does not leave the loop by itself.
            break;
        }
    }
    state.counters["messages"] = set.Messages;
}

} // namespace

void RegisterRebuildBenchmarks() {
    for (const bool large : {false, true}) {
        const auto reg = [large](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchRebuild, subject, large)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        // CheckRebuildRatios puts the same names together from the same constants to find the
        // results, so a change to the name here has to be made there too.
        const std::string n = std::to_string(large ? LargeSet : SmallSet);
        RegisterPair("rebuild_" + n, "2_workers", "raw_loop", reg, large ? 5 : 9);
    }
}

void CheckRebuildRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    const std::string small = "rebuild_" + std::to_string(SmallSet),
                      large = "rebuild_" + std::to_string(LargeSet);
    FastestRatio(verdict, reporter, "rebuild 20000 messages 2 workers/raw loop", small + "/2_workers",
                 small + "/raw_loop", 1.3, "1.3");
    {
        const std::string what = "rebuild 80000/20000 messages";
        const std::string names[4] = {large + "/2_workers", small + "/2_workers", large + "/raw_loop",
                                      small + "/raw_loop"};
        double fastest[4] = {};
        if (FastestOfEach(verdict, reporter, what, {&names[0], &names[1], &names[2], &names[3]}, fastest)) {
            const auto cpu = [](bool workers, bool isLarge) { return Median(RebuildCPU[{workers, isLarge}]); };
            // Four times the messages should cost about four times the CPU time on either side.
            // Dividing the two growths cancels what both share: growths of 4.4 and 4.0 give 1.10
            // and pass, 5.2 and 4.0 give 1.30 and fail.
            const double ours = cpu(true, true) / cpu(true, false);
            const double raw = cpu(false, true) / cpu(false, false);
            const double ratio = ours / raw;
            const bool ok = ratio <= 1.25;
            // Keeps a failure found earlier, so a good ratio here cannot turn the verdict back.
            // The growth of the real time is printed below but not judged.
            verdict.AllOk = verdict.AllOk && ok;
            std::printf("ratio %s, ours/raw growth of the CPU time = %.3f (limit 1.25) %s   [growth ours %.3f, "
                        "raw %.3f; of the real time's fastest runs %.3f]\n",
                        what.c_str(), ratio, ok ? "ok" : "OVER LIMIT", ours, raw,
                        (fastest[0] / fastest[1]) / (fastest[2] / fastest[3]));
        }
    }
    // A verdict of its own that is never read, so the large set's ratio is printed but cannot fail
    // the benchmark.
    TVerdict info;
    FastestRatio(info, reporter, "(info) rebuild 80000 messages 2 workers/raw loop", large + "/2_workers",
                 large + "/raw_loop", 1.3, "1.3");
    // Null if no rebuild benchmark ran, as Context was then never called. Otherwise both
    // connections are closed before the database file's object is destroyed.
    if (RebuildCtx) {
        RebuildCtx->Main.reset();
        RebuildCtx->Db.Close();
        RebuildCtx->File.reset();
        if (RebuildCtx->Logs) {
            // The "SQL" log is closed before its folder goes.
            FinalizeSQLLog();
            // Cleared because the path names a temporary folder that is removed with the context
            // on the next lines. An empty LogsDir also lets a later Context call make a new
            // folder.
            LogsDir.clear();
        }
        delete RebuildCtx;
        RebuildCtx = nullptr;
    }
}
