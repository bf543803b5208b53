// The message list and the message store against raw statements on the
// same database in the same run:
// - loading a folder of 2,000 and of 20,000 messages through
//   TMessageList.LoadFromFolder against a fetch loop of the same columns
//   through the statement component, at most 1.5 for each size, and linear
//   (the list's growth from 2,000 to 20,000 at most 1.25 times the raw
//   fetch's growth): one query, no blob fetched or inflated, nothing parsed;
// - the full store of 2,000 new 20 KB messages (parse, attachment split,
//   compressed columns, address rows) against inserting the same rows with
//   precompressed columns through a prepared statement, at most 2.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/BlobStreams.h"
#include "core/items/ItemModelServices.h"
#include "core/platform/SecretStore.h"
#include "core/utils/ItemID.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Each TMailSet opens its own file with this much cache. The product is computed as int before it
// widens to qint64: 268,435,456 fits, but 2048 * 1024 * 1024 would overflow.
constexpr qint64 MailBenchCacheBytes = 256 * 1024 * 1024;
// CheckMailRatios takes entry 0 as the small size and entry 1 as the large one, so the order
// matters. Its scaling label spells out both numbers as text and has to follow any change here.
const int MailBenchSizes[] = {2000, 20000};
// Sets both how many messages each store run writes and how many rows the check after it expects.
// The figure 2000 is also written into the benchmark names and ratio labels.
constexpr int MailBenchStoreCount = 2000;

// One database with one account and the ids the runs need to address its inbox. DB is opened on
// the path of File, so File has to outlive it; declaring File first gives that order on
// destruction. BadRuns adds up over all runs on the set and is read once, in CheckMailRatios.
struct TMailSet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    qint64 Folder = 0;
    qint64 Account = 0;
    int BadRuns = 0;
};
// Keyed by the number of messages filled in beforehand; key 0 is the empty set that the store
// benchmarks share. The sets are not deleted, so references returned by MailSet stay valid until
// the process ends.
std::map<int, TMailSet*> MailSets;

// One account with its folders; the folder to fill.
void MakeMailAccount(TMailSet& s) {
    // The account is built through the model, so its folders are the ones the model creates by
    // default. Only the two ids leave this function, as plain integers, so the set keeps no
    // pointer to the account object or its list.
    TMailAccountList accounts(s.DB);
    TMailAccount* a = accounts.AddNew();
    a->SetName(QStringLiteral("Bench"));
    a->Store(false);
    a->CreateDefaultFolders();
    a->StoreFolders(false);
    a->Store(false);
    s.Account = a->GetidAccount();
    s.Folder = a->GetSpecialFolders(mftInbox);
}

// Inserts all rows with a single statement that loops inside the server, so that filling 20,000
// messages costs no round trip per row. It needs s.Folder and s.Account, hence MakeMailAccount has
// to run first. The work is done in a transaction local to this function.
void FillMessages(TMailSet& s, int rows) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(s.DB.DB());
    StartOwnTransaction(tr, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait")});
    TIBSQL sql(s.DB.DB());
    sql.SetTransaction(&tr);
    // The :i and :t in the block are variables of the block itself, not parameters to bind, so the
    // statement must not be scanned for parameters.
    sql.SetParamCheck(false);
    // The item type sits in the top byte of the id and the row number is spread out below it: i =
    // 0 gives offset 1, i = 1 gives 7920, and i = 19999 gives 158,372,082, far below 2^56, so the
    // type byte is left alone. Times advance by a minute per row, so i = 60 is 09:00, and rows
    // with odd i are unread.
    sql.SetSQL(QStringLiteral(
                   "execute block as declare i integer = 0; declare t timestamp; begin "
                   "while (i < %1) do begin "
                   "t = dateadd(i minute to timestamp '2024-01-01 08:00'); "
                   "insert into MessageView (idMessage, idParent, idFolder, idAccount, idMessageStr, idThread, "
                   "Created, LastChanged, Subject, Headers, Body, Sent, Received, Status, Unread, MsgSize, CharSet, "
                   "Flagged, Tags, PGPFlags, MDNSent, Category) values "
                   "(%2 + :i * 7919 + 1, 0, %3, %4, 'm' || :i || '@bench', '', :t, :t, 'Message ' || :i, "
                   "'headers of ' || :i, 'body of message ' || :i, :t, :t, 0, mod(:i, 2), 20000, 'utf-8', 0, "
                   "'', 0, 0, 0); "
                   "i = i + 1; end end")
                   .arg(rows)
                   .arg(qint64(itMessage) << 56)
                   .arg(s.Folder)
                   .arg(s.Account));
    sql.ExecQuery();
    sql.Close();
    tr.Commit();
}

// Builds the set on first use and returns the same one afterwards. Callers ask for it before their
// timed section, so the building time is printed but not measured. The reference into the map lets
// the new pointer be stored directly in its slot.
TMailSet& MailSet(int rows) {
    TMailSet*& s = MailSets[rows];
    if (s) return *s;
    s = new TMailSet;
    const auto start = std::chrono::steady_clock::now();
    s->File = std::make_unique<TBenchDatabase>(MailBenchCacheBytes);
    s->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    s->DB.Open(s->File->Path());
    RunCreationScripts(s->DB);
    MakeMailAccount(*s);
    if (rows > 0) FillMessages(*s, rows);
    // Reopening gives the benchmarks a connection made after the schema and rows were in place,
    // not the one that created them.
    s->DB.Close();
    s->DB.Open(s->File->Path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d messages made in %.1f s\n", rows, seconds);
    return *s;
}

QString MailBenchListSQL() {
    // The field list comes from the loader itself, so the raw side follows it when columns are
    // added, but the column positions in MailRawFetch do not. The status test belongs to the join
    // condition: in the where clause it would drop each message that has no matching to-do row.
    return QStringLiteral("select %1,Completion from MessageView M left join ToDoEditView T on "
                          "FollowUpID=idMessage and T.Status=0 where M.idFolder=:P0")
        .arg(TMessageList::LoadFields());
}

// The same columns through the same statement, each read with the getter the loader uses.
qint64 MailRawFetch(TMailSet& s, const QString& sql) {
    // The statement is obtained from the DB by reference, so this function does not own it and
    // closes it after the last row.
    TSQL& q = *s.DB.PrepareReadSQL(sql);
    q.Params()[0].SetAsInt64(s.Folder);
    q.ExecQuery();
    qint64 rows = 0, check = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        // Together these reads touch positions 0 to 22 once each, grouped by getter and not by
        // position. The positions follow the order of TMessageList::LoadFields with Completion
        // after it, so a change there means renumbering here.
        check += q.Fields(0).AsInt64() + q.Fields(1).AsInt64() + q.Fields(2).AsInt64() + q.Fields(3).AsInt64();
        double times = q.Fields(4).AsDateTime() + q.Fields(6).AsDateTime() + q.Fields(7).AsDateTime() +
                       q.Fields(8).AsDateTime();
        const QString subject = q.Fields(5).AsUTF8String();
        // A null, which the outer join can yield, adds 0 instead of being converted.
        for (int c : {9, 10, 11, 13, 14, 16, 17, 20, 21, 22}) check += q.Fields(c).IsNull() ? 0 : q.Fields(c).AsInteger();
        const QString text = q.Fields(12).AsString() + q.Fields(15).AsUTF8String() + q.Fields(18).AsString() +
                             q.Fields(19).AsString();
        check += subject.size() + text.size() + qint64(times);
    }
    q.Close();
    // The values read all end up in check, and using it here keeps the compiler from dropping the
    // additions and conversions that the comparison is meant to pay for.
    benchmark::DoNotOptimize(check);
    return rows;
}

// Runs either side of the load comparison: list selects TMessageList, otherwise the raw fetch
// runs. Both read the same folder of the same set, and both report their row count through loaded,
// so one check covers them.
void BenchMailLoad(benchmark::State& state, int rows, bool list) {
    TMailSet& s = MailSet(rows);
    const QString sql = MailBenchListSQL();
    TMessageList messages(s.DB);
    for (auto _ : state) {
        // Emptied before the clock starts, so that freeing the messages of an earlier pass is not
        // charged to the next load.
        messages.Clear();
        const auto start = std::chrono::steady_clock::now();
        qint64 loaded = 0;
        if (list) {
            messages.LoadFromFolder(s.Folder);
            loaded = messages.Count();
        } else {
            loaded = MailRawFetch(s, sql);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // The row count is compared first, so Get(0) is reached only when the list holds all its
        // rows. HasMsg on the first message has to be false: a load that already built the parsed
        // message does more than the fetch it is compared with.
        if (loaded != rows || (list && messages.Get(0)->HasMsg())) {
            ++s.BadRuns;
            state.SkipWithError("wrong rows");
            break;
        }
    }
    messages.Clear();
}

// Gives the same bytes for the same n, so the raw side can rebuild the attachment without decoding
// the message. Byte i is (i * 31 + n) mod 256: with n = 0 the data starts 0, 31, 62, and i = 9
// gives 279 - 256 = 23. The pattern repeats every 256 bytes. The length 3000 is bound again as the
// attachment's Size in BenchMailStore.
QByteArray MailBenchAttachment(int n) {
    QByteArray data;
    for (int i = 0; i < 3000; ++i) data += char((i * 31 + n) & 0xFF);
    return data;
}

// A 20 KB message: headers, a plain body of 200 lines and a small attachment.
QByteArray MailBenchMessage(int n) {
    // Senders repeat after 50 messages, so n = 53 comes from sender3. The sender, two recipients
    // and one copy make four addresses, the number of address rows the raw side inserts per
    // message.
    QByteArray m = "From: Sender " + QByteArray::number(n) + " <sender" + QByteArray::number(n % 50) +
                   "@example.org>\r\nTo: me@example.org, other@example.org\r\nCc: copy@example.org\r\n"
                   "Subject: Bench message " +
                   QByteArray::number(n) +
                   "\r\nDate: Mon, 15 Jan 2024 10:00:00 +0000\r\nMessage-ID: <bench" + QByteArray::number(n) +
                   "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                   "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int i = 0; i < 200; ++i)
        m += "Line " + QByteArray::number(i) + " of the message body with some ordinary words in it, number " +
             QByteArray::number(n) + ".\r\n";
    // BenchMailStore searches for the start of this part, the boundary and content type exactly as
    // written, to cut the body from the attachment. The two texts have to change together.
    m += "--b\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\nContent-Disposition: attachment; "
         "filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray b64 = MailBenchAttachment(n).toBase64();
    // MIME limits encoded lines to 76 characters. The 3000 bytes become 4000 characters: 52 full
    // lines and a last one of 48, which mid returns short.
    for (qsizetype i = 0; i < b64.size(); i += 76) m += b64.mid(i, 76) + "\r\n";
    m += "--b--\r\n";
    return m;
}

// Empties the folder before each run, off the clock, so that the row count afterwards covers that
// run alone; with rows left over, a second run would count 4,000.
void DeleteMailBenchRows(TMailSet& s) {
    s.DB.ExecWriteSQL(1, QStringLiteral("delete from MessageView where idFolder=:P0"), s.Folder, false);
}

// The store's sides: the full store, and the same rows inserted through the
// statements with their columns made beforehand, either compressed before
// the clock starts or compressed on the clock as the store does.
enum class TMailStoreSide { Store, RawPrecompressed, RawCompressing };

// Times one of three ways to write the same 2,000 messages into the shared empty set. Each side
// leaves its time in seconds, and the count of stored rows is then checked outside the measured
// span. The source texts are made once, before the loop.
void BenchMailStore(benchmark::State& state, TMailStoreSide side) {
    const bool ours = side == TMailStoreSide::Store;
    TMailSet& s = MailSet(0);
    std::vector<QByteArray> raws;
    for (int i = 0; i < MailBenchStoreCount; ++i) raws.push_back(MailBenchMessage(i));
    for (auto _ : state) {
        DeleteMailBenchRows(s);
        double seconds = 0;
        if (ours) {
            // The list is filled with source texts and ids before the clock starts; only Store is
            // timed. The list is destroyed after the time has been taken.
            TMessageList list(s.DB);
            for (const QByteArray& r : raws) {
                TMessage* m = list.AddNew();
                m->SetSourceText(r);
                m->SetidFolder(s.Folder);
                m->SetidAccount(s.Account);
                m->SetThreadParent(0);
            }
            const auto start = std::chrono::steady_clock::now();
            list.Store(false);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } else {
            // The rows the store writes, with their columns made beforehand.
            struct TRow {
                QByteArray Headers, Body, BodyText, Attachment;
                QString Subject, MessageID;
            };
            std::vector<TRow> rows;
            for (const QByteArray& r : raws) {
                // The first blank line ends the headers. With split = 400 and att = 20000, the
                // headers are the first 402 bytes, including their last line break, and the body
                // is the 19,596 bytes from 404 on, closed with a final boundary in place of the
                // attachment part. Both searches rely on the text MailBenchMessage writes.
                const qsizetype split = r.indexOf("\r\n\r\n");
                const qsizetype att = r.indexOf("--b\r\nContent-Type: application/octet-stream");
                // rows.size() is read before the row is added, so it equals the message's index
                // and yields the same attachment bytes that message carries.
                rows.push_back({r.left(split + 2), r.mid(split + 4, att - split - 4) + "--b--\r\n", QByteArray(),
                                MailBenchAttachment(int(rows.size())), QStringLiteral("Bench message"),
                                QStringLiteral("bench@example.org")});
            }
            // Overwrites the columns in place, so it may run only once on a set of rows. That
            // holds because the rows are rebuilt in each pass and the two calls below belong to
            // different sides.
            const auto compress = [&rows] {
                for (TRow& row : rows) {
                    row.Headers = CompressMessageColumn(row.Headers);
                    row.Body = CompressMessageColumn(row.Body);
                    row.Attachment = EncodeBlobContents(row.Attachment);
                }
            };
            if (side == TMailStoreSide::RawPrecompressed) compress();
            const auto start = std::chrono::steady_clock::now();
            // The stored form is compressed (zlib at the store's level for
            // the message columns, the item model's blob form for the
            // attachment): a baseline that stores these rows pays for that
            // compression of the same bytes as the store does.
            if (side == TMailStoreSide::RawCompressing) compress();
            TWriteTransaction tr(s.DB);
            // The three statements are prepared once and executed again for each row. The
            // parameter numbers used below are positions in these column lists, so inserting a
            // column in the middle shifts all that follow.
            TSQL& ins = *s.DB.PrepareWriteSQL(
                1, QStringLiteral("insert into MessageView (idParent,idFolder,idAccount,Created,LastChanged,Subject,"
                                  "Sent,Received,Status,Unread,MsgSize,CharSet,Flagged,Tags,PGPFlags,MDNSent,"
                                  "idMessageStr,idThread,Category,Headers,Body,BodyText,idMessage) values (:P0,:P1,"
                                  ":P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,"
                                  ":P19,:P20,:P21,:P22)"));
            TSQL& em = *s.DB.PrepareWriteSQL(
                1, QStringLiteral("insert into MessageEmailView (idMessage,Email,EmailType) values (:P0,:P1,:P2)"));
            TSQL& at = *s.DB.PrepareWriteSQL(
                1, QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,"
                                  "idAttachment) values(:P0,:P1,:P2,:P3,:P4,:P5)"));
            const TDateTime now = TDateTime::Now();
            for (const TRow& row : rows) {
                // The id is made on the client, so the address and attachment rows can refer to
                // the message without reading anything back.
                const qint64 id = NewItemID(itMessage);
                auto& p = ins.Params();
                p[0].SetAsInt64(0);
                p[1].SetAsInt64(s.Folder);
                p[2].SetAsInt64(s.Account);
                // Created, LastChanged, Sent and Received. The integer loop below covers Status,
                // Unread, Flagged, PGPFlags, MDNSent and Category in the same way.
                for (int i : {3, 4, 6, 7}) p[i].SetAsDateTime(now);
                p[5].SetAsUTF8String(row.Subject);
                for (int i : {8, 9, 12, 14, 15, 18}) p[i].SetAsInteger(0);
                p[10].SetAsInteger(20000);
                p[11].SetAsString(QString());
                p[13].SetAsUTF8String(QString());
                p[16].SetAsString(row.MessageID);
                p[17].SetAsString(QString());
                p[19].SetAsBytes(row.Headers);
                p[20].SetAsBytes(row.Body);
                // A new message's plain text is not stored with its first row.
                p[21].SetIsNull(true);
                p[22].SetAsInt64(id);
                ins.ExecQuery();
                for (int e = 0; e < 4; ++e) {
                    em.Params()[0].SetAsInt64(id);
                    em.Params()[1].SetAsString(QStringLiteral("address%1@example.org").arg(e));
                    em.Params()[2].SetAsInteger(e);
                    em.ExecQuery();
                }
                at.Params()[0].SetAsDateTime(now);
                at.Params()[1].SetAsUTF8String(QStringLiteral("data.bin"));
                at.Params()[2].SetAsBytes(row.Attachment);
                at.Params()[3].SetAsInt64(id);
                at.Params()[4].SetAsInteger(3000);
                at.Params()[5].SetAsInt64(NewItemID(itAttachment));
                at.ExecQuery();
            }
            // The commit lies inside the timed span, so the raw side also pays for making its rows
            // permanent, and it comes before the count that checks them.
            tr.Commit();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(seconds);
        const qint64 stored =
            s.DB.ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), s.Folder);
        if (stored != MailBenchStoreCount) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of stored rows");
            break;
        }
    }
    // All three sides share this set, so it is left empty for whichever side runs next.
    DeleteMailBenchRows(s);
}

// Registration and the ratio checks both build their names from this, for example
// mail_folder_2000/loadfromfolder, so that the checks find the times recorded under them.
std::string MailLoadFamily(int rows) {
    return "mail_folder_" + std::to_string(rows);
}

void RegisterMailBenchmarks() {
    for (const int rows : MailBenchSizes) {
        // Each run does a single load whose time BenchMailLoad sets itself, hence manual time and
        // one iteration. The subject flag becomes its list argument.
        const auto reg = [rows](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchMailLoad, rows, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(MailLoadFamily(rows), "loadfromfolder", "raw_fetch", reg, 9);
    }
    // Three sides in rotating order, so that drift is shared by all.
    const std::pair<const char*, TMailStoreSide> sides[] = {{"store_full", TMailStoreSide::Store},
                                                            {"raw_insert_compressing", TMailStoreSide::RawCompressing},
                                                            {"raw_insert", TMailStoreSide::RawPrecompressed}};
    for (int round = 1; round <= 5; ++round)
        for (int k = 0; k < 3; ++k) {
            // Round 1 runs raw_insert_compressing, raw_insert, store_full; round 2 starts with
            // raw_insert and round 3 with store_full, so no side keeps the same place in every
            // round. Each of the 15 runs gets its own name, while CheckMailRatios looks times up
            // without the round suffix.
            const auto& [name, side] = sides[(k + round) % 3];
            benchmark::RegisterBenchmark(
                (std::string("mail_store_2000/") + name + "/round:" + std::to_string(round)).c_str(), BenchMailStore,
                side)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
}

// Turns the recorded times into the verdict. Each limit appears twice, as a number and as text,
// and the two have to be changed together.
void CheckMailRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    for (const int rows : MailBenchSizes)
        verdict.Ratio(reporter, std::to_string(rows) + " messages, TMessageList.LoadFromFolder / raw fetch",
                      MailLoadFamily(rows) + "/loadfromfolder", MailLoadFamily(rows) + "/raw_fetch", 0, 1.5, "1.5");
    const std::string small = MailLoadFamily(MailBenchSizes[0]);
    const std::string large = MailLoadFamily(MailBenchSizes[1]);
    // Compares growth with growth: if the list took 11 times as long for the large folder and the
    // raw fetch 10 times, the result is 1.1. A fixed cost per row cancels out here and shows up
    // only in the ratios above.
    verdict.Scaling(reporter, "TMessageList.LoadFromFolder from 2,000 to 20,000 messages", large + "/loadfromfolder",
                    small + "/loadfromfolder", large + "/raw_fetch", small + "/raw_fetch");
    // Checked against the rows inserted with the same compression on the
    // clock: the full store must compress what it stores, and a baseline
    // with the columns compressed beforehand leaves that work out.
    verdict.Ratio(reporter, "2,000 new 20 KB messages, TMessage.Store (full) / raw insert compressing the same bytes",
                  "mail_store_2000/store_full", "mail_store_2000/raw_insert_compressing", 0, 2.0, "2");
    const std::string full = "mail_store_2000/store_full", bare = "mail_store_2000/raw_insert";
    // A run limited by a benchmark filter may have recorded only one of the sides, and at() throws
    // for a missing name.
    if (reporter.Times.count(full) && reporter.Times.count(bare))
        std::printf("ratio 2,000 new 20 KB messages, TMessage.Store (full) / raw insert of precompressed columns = "
                    "%.3f (shown, not checked)   [medians %.3g s / %.3g s; ratio of minima %.3f]\n",
                    vexabench::Median(reporter.Times.at(full)) / vexabench::Median(reporter.Times.at(bare)),
                    vexabench::Median(reporter.Times.at(full)), vexabench::Median(reporter.Times.at(bare)),
                    vexabench::Min(reporter.Times.at(full)) / vexabench::Min(reporter.Times.at(bare)));
    // Wrong results fail the verdict even when the ratios pass. The store benchmarks' set is
    // listed as 0 messages, since rows is the map key.
    for (const auto& [rows, s] : MailSets)
        if (s->BadRuns > 0) {
            std::printf("%d messages: %d runs gave wrong results\n", rows, s->BadRuns);
            verdict.AllOk = false;
        }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_mail_model", [](int& count, char** args) {
        InstallItemModelServices();
        // Account passwords go to a store of the run's own, not the user's.
        QTemporaryDir secrets;
        // Has to come before the first account is stored, which happens when a benchmark first
        // asks for its set inside RunBenchmarks. The directory object lives until this function
        // returns, so it covers the whole run and is removed afterwards.
        TSecretStore::ResetForTests(secrets.path());
        InstallMailModel();
        RegisterMailBenchmarks();
        // RunBenchmarks sets this pointer, so it can be dereferenced only after that call.
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckMailRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
