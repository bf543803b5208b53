/*
 * Times mail folder syncs through the thread manager and measures a floor to set beside them: the
 * bare inserts of the same rows. A timed sync queues one action, waits until the manager is idle
 * and checks the stored message count and the error text. For the floor, a folder's rows are
 * captured from the database into memory, then each replay deletes them and writes them back in
 * batches, so that it can be repeated on the same database. Capturing has to come before
 * replaying, and printing needs at least one replay without compression.
 */
#include "bench/BenchMailSync.h"

#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "mail/model/Message.h"
#include "mail/transfer/IMAPAction.h"
#include "mail/transfer/IMAPThreadManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ibase.h>

namespace vexabench {

// Answers false if the manager is still running after ten minutes (600,000 ms), so a sync that
// hangs ends the wait instead of blocking the benchmark for good.
bool WaitMailManagerIdle(TIMAPThreadManager& Manager) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600000) {
        // The count is taken before the manager is asked whether it runs. An action that ends
        // between that question and the wait has then already moved the count past this value, and
        // the wait need not sit out its time for it.
        const qint64 ended = Manager.WorkEndedCount();
        QCoreApplication::processEvents();
        if (!Manager.IsRun()) return true;
        // Woken by the end of an action; the time limit lets queued calls
        // to this thread be served meanwhile.
        Manager.WaitWorkEnded(ended, 5);
    }
    return false;
}

// Expected is the folder's whole message count after the sync, not the number newly fetched,
// because the check counts all its rows in MessageView. The time runs from queuing the action
// until the manager is seen idle.
void TimeFolderSync(benchmark::State& State, TIMAPThreadManager& Manager, TDB& DB, qint64 idFolder, int Expected,
                    int& Bad) {
    const auto start = std::chrono::steady_clock::now();
    Manager.AddAction(acSyncFolder, idFolder);
    const bool done = WaitMailManagerIdle(Manager);
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Counted after the time has been reported, so the query is not part of the figure.
    const qint64 stored =
        DB.ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), idFolder);
    // A timeout, a wrong count or an error text each make the round bad. Bad belongs to the caller
    // and adds up over rounds.
    if (!done || stored != Expected || !Manager.ThreadsError().isEmpty()) {
        ++Bad;
        std::printf("sync: %lld of %d stored, error '%s'\n", stored, Expected, qPrintable(Manager.ThreadsError()));
        State.SkipWithError("wrong result");
    }
}

void RegisterMailSyncPairs(const std::string& Prefix, const std::string& FirstBaseline, TMailSyncBench First,
                           const std::string& AgainBaseline, TMailSyncBench Again) {
    // Each run makes one iteration and reports its own time, so that what Run does around the sync
    // can stay out of the figure.
    const auto registrar = [](TMailSyncBench Run) {
        return [Run](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), Run, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
    };
    RegisterPair(Prefix + "_first_sync", "syncfolder", FirstBaseline, registrar(First), 3);
    RegisterPair(Prefix + "_resync", "syncfolder", AgainBaseline, registrar(Again), 5);
}

// Key names the column that holds the message id. It has to be among the selected columns, since
// Replay uses its position to find each row's batch.
void TStoreFloor::Read(TDB& DB, TTable& Table, const QString& SQL, const std::vector<qint64>& Params,
                       const QString& Key) {
    Table.Columns.clear();
    Table.Rows.clear();
    Table.Key = -1;
    TSQL& q = *DB.PrepareReadSQL(SQL);
    for (size_t i = 0; i < Params.size(); ++i) q.Params()[int(i)].SetAsInt64(Params[i]);
    q.ExecQuery();
    for (int i = 0; i < q.FieldCount(); ++i) {
        Table.Columns << q.Fields(i).Name();
        if (q.Fields(i).Name().compare(Key, Qt::CaseInsensitive) == 0) Table.Key = i;
    }
    while (!q.Eof()) {
        std::vector<TValue> row(size_t(q.FieldCount()));
        for (int i = 0; i < q.FieldCount(); ++i) {
            TIBXSQLVAR& f = q.Fields(i);
            TValue& v = row[size_t(i)];
            // A NULL keeps the type 0 of a fresh value, which Replay binds as NULL again.
            if (f.IsNull()) continue;
            v.Type = f.SQLType();
            switch (v.Type) {
            case SQL_BLOB: v.Bytes = f.AsBytes(); break;
            case SQL_TEXT:
            case SQL_VARYING: v.Bytes = f.AsRawByteString(); break;
            case SQL_TIMESTAMP: v.Date = f.AsDateTime(); break;
            default: v.Int = f.AsInt64(); break;
            }
        }
        Table.Rows.push_back(std::move(row));
        q.Next();
    }
    q.Close();
}

// An idDevice of 0 or less takes the pairings of every device. It is kept, so that Replay deletes
// by the same condition as was read here; otherwise it would remove pairings it cannot put back.
void TStoreFloor::Capture(TDB& DB, qint64 idFolder, int SyncType, qint64 idDevice) {
    FidFolder = idFolder;
    FSyncType = SyncType;
    FidDevice = idDevice;
    Read(DB, FMessages, QStringLiteral("select * from MESSAGES where IDFOLDER=:P0 order by IDMESSAGE"), {idFolder},
         QStringLiteral("IDMESSAGE"));
    Read(DB, FEmails,
         QStringLiteral("select E.* from MESSAGEEMAILS E join MESSAGES M on M.IDMESSAGE=E.IDMESSAGE where "
                        "M.IDFOLDER=:P0"),
         {idFolder}, QStringLiteral("IDMESSAGE"));
    if (idDevice > 0)
        Read(DB, FPairings,
             QStringLiteral("select * from SYNCINFO where SYNCTYPE=:P0 and IDDATABASE=:P1 and IDDEVICE=:P2"),
             {SyncType, idFolder, idDevice}, QStringLiteral("IDLOCALRECORD"));
    else
        Read(DB, FPairings, QStringLiteral("select * from SYNCINFO where SYNCTYPE=:P0 and IDDATABASE=:P1"),
             {SyncType, idFolder}, QStringLiteral("IDLOCALRECORD"));
    FMessages.Name = QStringLiteral("MESSAGES");
    FEmails.Name = QStringLiteral("MESSAGEEMAILS");
    FPairings.Name = QStringLiteral("SYNCINFO");
}

// Batch is the number of messages per transaction and must be above 0. Only the inserts and their
// commits are timed; inflating, deleting and planning come before the clock starts. With
// Compressing the message blobs are compressed again inside the timed part.
double TStoreFloor::Replay(TDB& DB, int Batch, bool Compressing) {
    // The message column values in their form before compression, once.
    if (Compressing)
        for (std::vector<TValue>& row : FMessages.Rows)
            for (TValue& v : row)
                if (v.Type == SQL_BLOB && v.Plain.isNull()) v.Plain = InflateMessageColumn(v.Bytes);
    // The rows go as they came: out of the tables first, in one transaction.
    TWriteTransaction tr(DB);
    // MESSAGEEMAILS gets no delete of its own, so this relies on the database removing the address
    // rows along with their messages.
    TSQL& messages = *DB.PrepareWriteSQL(1, QStringLiteral("delete from MESSAGES where IDFOLDER=:P0"));
    messages.Params()[0].SetAsInt64(FidFolder);
    messages.ExecQuery();
    TSQL& pairings = *DB.PrepareWriteSQL(
        1, FidDevice > 0 ? QStringLiteral("delete from SYNCINFO where SYNCTYPE=:P0 and IDDATABASE=:P1 and IDDEVICE=:P2")
                         : QStringLiteral("delete from SYNCINFO where SYNCTYPE=:P0 and IDDATABASE=:P1"));
    pairings.Params()[0].SetAsInt64(FSyncType);
    pairings.Params()[1].SetAsInt64(FidFolder);
    if (FidDevice > 0) pairings.Params()[2].SetAsInt64(FidDevice);
    pairings.ExecQuery();
    tr.Commit();

    // Each message's batch; its address rows and pairing go with it.
    QHash<qint64, int> batchOf;
    for (size_t i = 0; i < FMessages.Rows.size(); ++i)
        batchOf.insert(FMessages.Rows[i][size_t(FMessages.Key)].Int, int(i) / Batch);
    // Rounded up: 250 messages in batches of 100 give (250 + 99) / 100 = 3 batches, the last with
    // 50. Without messages there are none, and nothing is inserted.
    const int batches = int((FMessages.Rows.size() + size_t(Batch) - 1) / size_t(Batch));
    struct TPlan {
        const TTable* Table;
        QString SQL;
        std::vector<std::vector<const std::vector<TValue>*>> Rows; // per batch
    };
    std::vector<TPlan> plans;
    // Messages come first, so that within a batch they are stored before the address rows and
    // pairings that refer to them.
    for (const TTable* t : {&FMessages, &FEmails, &FPairings}) {
        TPlan p{t, {}, std::vector<std::vector<const std::vector<TValue>*>>(size_t(batches))};
        QStringList params;
        for (qsizetype i = 0; i < t->Columns.size(); ++i) params << QStringLiteral(":P%1").arg(i);
        p.SQL = QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(t->Name, t->Columns.join(u','), params.join(u','));
        for (const std::vector<TValue>& row : t->Rows) {
            const auto at = batchOf.constFind(row[size_t(t->Key)].Int);
            // The plan holds pointers into the captured rows, which must stay unchanged until the
            // inserts are done. A row whose key matches no captured message is left out.
            if (at != batchOf.cend()) p.Rows[size_t(*at)].push_back(&row);
        }
        plans.push_back(std::move(p));
    }

    double tableSeconds[3] = {0, 0, 0};
    const bool logging = DB.LogStatements();
    // Statement logging would add its cost to every insert; the former setting returns after the
    // clock has been read.
    DB.SetLogStatements(false);
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < batches; ++b) {
        TWriteTransaction writeTr(DB);
        for (size_t t = 0; t < plans.size(); ++t) {
            const TPlan& p = plans[t];
            if (p.Rows[size_t(b)].empty()) continue;
            const auto tableStart = std::chrono::steady_clock::now();
            TSQL& ins = *DB.PrepareWriteSQL(1, p.SQL);
            for (const std::vector<TValue>* row : p.Rows[size_t(b)]) {
                for (size_t i = 0; i < row->size(); ++i) {
                    const TValue& v = (*row)[i];
                    TIBXSQLVAR& param = ins.Params()[int(i)];
                    switch (v.Type) {
                    case 0: param.SetIsNull(true); break;
                    case SQL_BLOB:
                        // A blob for which inflating gave nothing is written with its captured
                        // bytes.
                        param.SetAsBytes(Compressing && !v.Plain.isEmpty() ? CompressMessageColumn(v.Plain) : v.Bytes);
                        break;
                    case SQL_TEXT:
                    case SQL_VARYING: param.SetAsRawByteString(v.Bytes); break;
                    case SQL_TIMESTAMP: param.SetAsDateTime(v.Date); break;
                    default: param.SetAsInt64(v.Int); break;
                    }
                }
                ins.ExecQuery();
            }
            // Covers preparing and inserting but not the commit, which is shared by the three
            // tables.
            tableSeconds[t] += std::chrono::duration<double>(std::chrono::steady_clock::now() - tableStart).count();
        }
        writeTr.Commit();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    DB.SetLogStatements(logging);
    // Compressing rounds are kept apart, so the medians that Print shows come from plain rounds
    // only.
    if (Compressing) {
        CompressingTimes.push_back(seconds);
        return seconds;
    }
    Times.push_back(seconds);
    for (int t = 0; t < 3; ++t) TableTimes[t].push_back(tableSeconds[t]);
    return seconds;
}

// Plain is the plain loop's time in seconds and the divisor of the ratio: a floor of 1.5 s against
// 2.0 s prints 0.75. Limit is optional text, and null leaves out its brackets.
void TStoreFloor::Print(const char* What, double Plain, const char* Limit) const {
    if (Times.empty() || Plain <= 0) return;
    const double floor = Median(Times);
    std::printf("floor %s: %.3f s (median of %zu; %zd messages, %zd address rows, %zd pairings) = %.2f x the plain "
                "loop's %.3f s%s%s%s\n",
                What, floor, Times.size(), FMessages.Rows.size(), FEmails.Rows.size(), FPairings.Rows.size(),
                floor / Plain, Plain, Limit ? " (limit " : "", Limit ? Limit : "", Limit ? ")" : "");
    // Each median is taken by itself and may come from a different round, so the parts need not
    // add up exactly to the floor.
    std::printf("  of which inserts: messages %.3f s, address rows %.3f s, pairings %.3f s; commits the rest\n",
                Median(TableTimes[0]), Median(TableTimes[1]), Median(TableTimes[2]));
}

} // namespace vexabench
