// The AI searches over whole lists, each against the plain read of the
// same rows in the same run (both sides of a pair in alternating rounds):
// - search_contacts with a query that matches no one (every contact gets
//   the match test) against loading the same contact list directly: at most
//   1.5x;
// - search_notes with a query that matches nothing (every page's text and
//   every note's title is tested) against the plain select of the pages'
//   note ids and two text columns with a substring test: at most 1.5x.
// - search_mail without a query over 100,000 messages (every message of
//   the readable folders is a candidate, the newest 25 are loaded) against
//   the plain candidate select: at most 1.3x.
// And the growth to 10 times the rows against the plain read's growth:
// linear in the rows, no statement per row.

#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIUserConnection.h"
#include "ai/server/tools/AIContactTools.h"
#include "ai/server/tools/AIDomainCall.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLVAR.h"
#include "ai/server/tools/AINoteTools.h"
#include "ai/server/tools/AIMailSource.h"
#include "ai/server/tools/AIMailTools.h"
#include "core/db/client/IBTransaction.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Modules.h"
#include "core/utils/ItemID.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"

#include <QTemporaryDir>

#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace vexabench;

namespace {

// The owner's connection handed to the handler as a tool call's.
class TBenchUserConnection : public IAIUserConnection, public IAIHostUserDB {
public:
    // Keeps a plain pointer and doesn't own it; the benchmark database has to outlive the
    // connection.
    explicit TBenchUserConnection(TDB* Db) : FDb(Db) {}
    TDB* Database() override { return FDb; }
    // Same TDB as Database(), so a handler reads the benchmark's data whichever of the two
    // interfaces it asks.
    TDB* HostUserDB() override { return FDb; }

private:
    TDB* FDb;
};

// Fills a program database with contacts through the contact list itself, so the rows have the
// form the program writes. They are stored together after the loop, not one by one.
struct TContactBenchDatabase {
    explicit TContactBenchDatabase(int Rows) : Rows(Rows) {
        CreateProgramDatabase(Db, File.Path(), {QStringLiteral("force_write=0")});
        TContactList List(Db);
        for (int I = 0; I < Rows; ++I) {
            // Name, mail address and phone differ for each contact, while companies repeat after
            // 97 and cities after 31: contact 100 gets "Company 3" and "City 7". The addresses
            // contain the word "person", yet SearchContacts expects its query "no such person" to
            // find nobody, so a hit on that single word must not count.
            TContact* C = List.AddNew();
            C->SetFieldByID(1, QStringLiteral("First%1").arg(I));
            C->SetFieldByID(2, QStringLiteral("Last%1").arg(I));
            C->SetFieldByID(21, QStringLiteral("Company %1").arg(I % 97));
            C->SetFieldByID(5, QStringLiteral("person%1@example.org").arg(I));
            C->SetFieldByID(3, QStringLiteral("+47 %1").arg(10000000 + I));
            C->SetFieldByID(7, QStringLiteral("City %1").arg(I % 31));
        }
        List.Store(false);
    }
    int Rows;
    // Stands before Db, so the path is ready when the constructor body opens the database, and the
    // file object is destroyed after Db.
    TBenchDatabase File{256 << 20};
    TDB Db;
};

// Made on first use by Large() and Small(), deleted by DropDatabases.
TContactBenchDatabase* LargeInstance = nullptr;
TContactBenchDatabase* SmallInstance = nullptr;

// main calls this once before the benchmarks are registered, so filling 10,000 contacts is not
// part of any measured time.
TContactBenchDatabase& Large() {
    if (!LargeInstance) LargeInstance = new TContactBenchDatabase(10000);
    return *LargeInstance;
}
TContactBenchDatabase& Small() {
    if (!SmallInstance) SmallInstance = new TContactBenchDatabase(1000);
    return *SmallInstance;
}

// Walks over the addresses of the two pointers so that it can set them back to null. A second call
// therefore does nothing.
void DropDatabases() {
    for (TContactBenchDatabase** B : {&LargeInstance, &SmallInstance}) {
        if (!*B) continue;
        (*B)->Db.Close();
        // Follows the explicit Close of the same instance; the members then go in reverse order,
        // Db before File.
        delete *B;
        *B = nullptr;
    }
}

// Runs the handler directly, without server or session, framed like a tool call: begin the call,
// build the context, run, close the statements, end the call. The connection object is made once,
// outside the timed loop.
void SearchContacts(benchmark::State& State, TContactBenchDatabase& B) {
    auto Connection = std::make_shared<TBenchUserConnection>(&B.Db);
    for (auto _ : State) {
        B.Db.AIBeginCall();
        TAIToolResponse Response;
        // Built after AIBeginCall, since it is handed the read transaction of that call. It also
        // keeps the address of Response, which is declared first and so outlives it.
        TAIToolContext Context(QJsonObject{{"query", "no such person"}}, B.Db.AIReadTransaction(), Connection, 1,
                               atkRead, &Response);
        SearchContactsHandler(Context, Response, {});
        // The statements run in the call's read transaction, so they are closed before AIEndCall.
        Context.CloseStatements();
        B.Db.AIEndCall();
        // Any hit would mean the search did other work than the pair is meant to compare, so the
        // run is given up as an error.
        if (Response.FinalObject(apsNotConfigured).value("total_found").toInt() != 0) {
            State.SkipWithError("found someone");
            return;
        }
    }
}

// The baseline: a fresh list for each iteration, so nothing loaded earlier is reused. Freeing the
// list belongs to the measured time too.
void LoadContacts(benchmark::State& State, TContactBenchDatabase& B) {
    for (auto _ : State) {
        TContactList List(B.Db);
        List.LoadAll();
        // Guards the baseline: a load that came up short would look fast and make the ratio
        // meaningless.
        if (List.Count() != B.Rows) {
            State.SkipWithError("wrong count");
            return;
        }
    }
}

// Notes of four pages each, every page some 2,400 characters of words, so
// that its text fills the first text column and runs on into the second.
struct TNoteBenchDatabase {
    // Pages counts pages, not notes: 10000 gives 2500 notes and 1000 gives 250. It should be a
    // multiple of four, because Pages / 4 rounds down; 10 would give two notes with 8 pages, and
    // the row check in SelectPages would fail.
    explicit TNoteBenchDatabase(int Pages) : Pages(Pages) {
        CreateProgramDatabase(Db, File.Path(), {QStringLiteral("force_write=0")});
        TNoteList List(Db);
        for (int I = 0; I < Pages / 4; ++I) {
            TNote* N = List.AddNew();
            N->SetTitle(QStringLiteral("Meeting notes %1").arg(I));
            for (int P = 0; P < 4; ++P) {
                TNoteTab* Tab = N->Tabs().AddNew();
                Tab->SetName(QStringLiteral("Page %1").arg(P));
                QString Text;
                // Line, page and note number go into each line, so no two pages have the same
                // text.
                for (int L = 0; L < 24; ++L)
                    Text += QStringLiteral("Line %1 of page %2 in note %3: the quarterly figures, "
                                           "travel plans and the list of open questions.\r\n")
                                .arg(L)
                                .arg(P)
                                .arg(I);
                Tab->SetText(Text);
                Tab->SetModified(true);
            }
        }
        List.Store(false);
    }
    // What SelectPages compares its row count with.
    int Pages;
    TBenchDatabase File{256 << 20};
    TDB Db;
};

// Same scheme as the contact databases: built on first use, deleted by DropNoteDatabases.
TNoteBenchDatabase* LargeNotesInstance = nullptr;
TNoteBenchDatabase* SmallNotesInstance = nullptr;

TNoteBenchDatabase& LargeNotes() {
    if (!LargeNotesInstance) LargeNotesInstance = new TNoteBenchDatabase(10000);
    return *LargeNotesInstance;
}
TNoteBenchDatabase& SmallNotes() {
    if (!SmallNotesInstance) SmallNotesInstance = new TNoteBenchDatabase(1000);
    return *SmallNotesInstance;
}

// Closes and deletes both note databases and nulls the pointers, so calling it again is harmless.
void DropNoteDatabases() {
    for (TNoteBenchDatabase** B : {&LargeNotesInstance, &SmallNotesInstance}) {
        if (!*B) continue;
        (*B)->Db.Close();
        delete *B;
        *B = nullptr;
    }
}

// Shared by the search and its baseline, so both look for the same text. It must not occur in a
// title or page that TNoteBenchDatabase writes, as both sides treat a hit as an error.
const QString NoNoteQuery = QStringLiteral("no such words");

// Goes through the same steps as SearchContacts, with the note handler in the middle.
void SearchNotes(benchmark::State& State, TNoteBenchDatabase& B) {
    auto Connection = std::make_shared<TBenchUserConnection>(&B.Db);
    for (auto _ : State) {
        B.Db.AIBeginCall();
        TAIToolResponse Response;
        TAIToolContext Context(QJsonObject{{"query", NoNoteQuery}}, B.Db.AIReadTransaction(), Connection, 1, atkRead,
                               &Response);
        SearchNotesHandler(Context, Response, {});
        Context.CloseStatements();
        B.Db.AIEndCall();
        if (Response.FinalObject(apsNotConfigured).value("total_found").toInt() != 0) {
            State.SkipWithError("found a note");
            return;
        }
    }
}

// What any search of the page texts reads: every live page's note id and
// its two text columns, with a substring test.
// The statement runs as the tool's do, in a call's read transaction.
void SelectPages(benchmark::State& State, TNoteBenchDatabase& B) {
    auto Connection = std::make_shared<TBenchUserConnection>(&B.Db);
    for (auto _ : State) {
        B.Db.AIBeginCall();
        TAIToolResponse Response;
        // No handler is called here. The context supplies the statement, so the baseline pays for
        // the same begin, transaction and end of a call as SearchNotes.
        TAIToolContext Context(QJsonObject{{"query", NoNoteQuery}}, B.Db.AIReadTransaction(), Connection, 1, atkRead,
                               &Response);
        TIBSQL& Q = Context.SQL(QStringLiteral("select IDNOTE,TEXT,TEXT2 from NOTETABEDITVIEW where STATUS=0"));
        Q.ExecQuery();
        qint64 Rows = 0, Found = 0;
        while (!Q.Eof()) {
            ++Rows;
            // The raw bytes of the two columns are joined before decoding. A page's text runs on
            // from the first into the second, and a character of several bytes could be split at
            // that border; decoding each part alone would spoil it.
            const QString Text = QString::fromUtf8(Q.Fields(1).AsRawByteString() + Q.Fields(2).AsRawByteString());
            if (Text.contains(NoNoteQuery, Qt::CaseInsensitive)) ++Found;
            // Reads the note id as a search would have to, and keeps the compiler from dropping
            // the value because nothing uses it.
            benchmark::DoNotOptimize(Q.Fields(0).AsInt64());
            Q.Next();
        }
        Q.Close();
        Context.CloseStatements();
        B.Db.AIEndCall();
        // Both numbers are checked: fewer rows would make the baseline too cheap, and a hit would
        // mean the query text is in the data.
        if (Rows != B.Pages || Found != 0) {
            State.SkipWithError("wrong pages");
            return;
        }
    }
}

// Four plain functions that take only the state, the form handed to RegisterFunctionPair. The
// databases exist by then, so these calls merely fetch them.
void SearchNotesLarge(benchmark::State& S) { SearchNotes(S, LargeNotes()); }
void SelectPagesLarge(benchmark::State& S) { SelectPages(S, LargeNotes()); }
void SearchNotesSmall(benchmark::State& S) { SearchNotes(S, SmallNotes()); }
void SelectPagesSmall(benchmark::State& S) { SelectPages(S, SmallNotes()); }

// One account with its folders and the messages in its inbox, one a
// minute, written by one statement block.
struct TMailBenchDatabase {
    // The account and its folders are made through the mail model, the messages by one SQL block,
    // as storing 100,000 messages one at a time would make the setup long.
    explicit TMailBenchDatabase(int Rows) : Rows(Rows) {
        CreateProgramDatabase(Db, File.Path(), {QStringLiteral("force_write=0")});
        TMailAccountList Accounts(Db);
        TMailAccount* A = Accounts.AddNew();
        A->SetName(QStringLiteral("Bench"));
        A->Store(false);
        A->CreateDefaultFolders();
        A->StoreFolders(false);
        A->Store(false);
        // Read after CreateDefaultFolders, since the inbox doesn't exist before. The messages are
        // inserted under this id and SelectCandidates selects by it.
        Inbox = A->GetSpecialFolders(mftInbox);
        TIBTransaction Tr;
        Tr.SetDefaultDatabase(Db.DB());
        StartOwnTransaction(Tr, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait")});
        TIBSQL Sql(Db.DB());
        Sql.SetTransaction(&Tr);
        // Must be off before the text is set: :i and :t are variables of the block itself, and the
        // parameter check would take them for parameters of the statement.
        Sql.SetParamCheck(false);
        // The item type sits in the top byte of the id and the counter below it: message 0 gets
        // the base plus 1, message 1 the base plus 7920, so ids are unique and rise with time.
        // Message i is dated i minutes after the start: number 1440 falls on 2 January at 08:00,
        // and the last of 100,000 on 10 March at 18:39. Odd numbers are unread.
        Sql.SetSQL(QStringLiteral(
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
                       .arg(Rows)
                       .arg(qint64(itMessage) << 56)
                       .arg(Inbox)
                       .arg(A->GetidAccount()));
        Sql.ExecQuery();
        Sql.Close();
        // Makes the rows visible to the read transactions of the benchmarks.
        Tr.Commit();
    }
    int Rows;
    qint64 Inbox = 0;
    TBenchDatabase File{256 << 20};
    TDB Db;
};

// The host's mail connection: here the bench database itself.
class TBenchMailSource : public IAIMailSource {
public:
    // Holds a reference, so the database must outlive the source; SearchMail creates the source
    // inside the benchmark, over a database that main drops later.
    explicit TBenchMailSource(TDB& Db) : FDb(Db) {}
    // Calls the routine at once on the caller's thread and has returned from it when this returns.
    // No second connection is opened, so none is measured.
    void RunWithMailDB(const std::function<void(TDB&)>& Routine) override { Routine(FDb); }

private:
    TDB& FDb;
};

// Built on first use like the others, but with 100,000 and 10,000 rows, and deleted by
// DropMailDatabases.
TMailBenchDatabase* LargeMailInstance = nullptr;
TMailBenchDatabase* SmallMailInstance = nullptr;

TMailBenchDatabase& LargeMail() {
    if (!LargeMailInstance) LargeMailInstance = new TMailBenchDatabase(100000);
    return *LargeMailInstance;
}
TMailBenchDatabase& SmallMail() {
    if (!SmallMailInstance) SmallMailInstance = new TMailBenchDatabase(10000);
    return *SmallMailInstance;
}

// Same steps as the other two drop functions: skip what was never built, close, delete, null the
// pointer.
void DropMailDatabases() {
    for (TMailBenchDatabase** B : {&LargeMailInstance, &SmallMailInstance}) {
        if (!*B) continue;
        (*B)->Db.Close();
        delete *B;
        *B = nullptr;
    }
}

// The parameters are an empty object, so there is no query to narrow the messages and the whole
// inbox is a candidate. The source is made once, outside the timed loop.
void SearchMail(benchmark::State& State, TMailBenchDatabase& B) {
    auto Connection = std::make_shared<TBenchUserConnection>(&B.Db);
    TBenchMailSource Source(B.Db);
    for (auto _ : State) {
        B.Db.AIBeginCall();
        TAIToolResponse Response;
        TAIToolContext Context(QJsonObject{}, B.Db.AIReadTransaction(), Connection, 1, atkRead, &Response);
        SearchMailHandler(Context, Response, &Source, {});
        Context.CloseStatements();
        B.Db.AIEndCall();
        const QJsonObject R = Response.FinalObject(apsNotConfigured);
        // Checks both halves of the work: the total must cover the whole inbox, while the answer
        // itself carries just 25 messages.
        if (R.value("total_found").toInt() != B.Rows || R.value("messages").toArray().size() != 25) {
            // The error text for the benchmark is fixed, so the figures and the first 400
            // characters of the answer go to stderr, where a failure can be understood.
            std::fprintf(stderr, "total_found %d of %d, %d messages: %s\n", R.value("total_found").toInt(), B.Rows, int(R.value("messages").toArray().size()), qPrintable(QString::fromUtf8(QJsonDocument(R).toJson(QJsonDocument::Compact)).left(400)));
            State.SkipWithError("wrong messages");
            return;
        }
    }
}

// The candidate statement as the search runs it for one readable folder,
// each column read once.
void SelectCandidates(benchmark::State& State, TMailBenchDatabase& B) {
    // Built once, outside the loop, so putting the text together isn't timed. Inbox is the one
    // folder that has messages, which makes the row count equal to B.Rows.
    const QString Sql = QStringLiteral("select M.IDMESSAGE,M.IDFOLDER,M.RECEIVED,M.SENT,M.CREATED from MESSAGEVIEW M "
                                       "where M.IDFOLDER in (%1)")
                            .arg(B.Inbox);
    for (auto _ : State) {
        // Asked for again in each iteration, as each search asks for its statements. It is closed
        // after the rows are read but not deleted here.
        TSQL& Q = *B.Db.PrepareReadSQL(Sql);
        Q.ExecQuery();
        qint64 Rows = 0;
        while (!Q.Eof()) {
            // Each column is fetched and converted, because a bare walk over the rows would cost
            // less than any search that has to look at the values. DoNotOptimize keeps the results
            // from being thrown away.
            benchmark::DoNotOptimize(Q.Fields(0).AsInt64());
            benchmark::DoNotOptimize(Q.Fields(1).AsInteger());
            benchmark::DoNotOptimize(Q.Fields(2).AsDateTime());
            benchmark::DoNotOptimize(Q.Fields(3).AsDateTime());
            benchmark::DoNotOptimize(Q.Fields(4).AsDateTime());
            ++Rows;
            Q.Next();
        }
        Q.Close();
        // A short read would make the baseline look faster than it is.
        if (Rows != B.Rows) {
            State.SkipWithError("wrong count");
            return;
        }
    }
}

// Binds the mail benchmarks to their databases, in the same form as the note wrappers.
void SearchMailLarge(benchmark::State& S) { SearchMail(S, LargeMail()); }
void SelectCandidatesLarge(benchmark::State& S) { SelectCandidates(S, LargeMail()); }
void SearchMailSmall(benchmark::State& S) { SearchMail(S, SmallMail()); }
void SelectCandidatesSmall(benchmark::State& S) { SelectCandidates(S, SmallMail()); }

void SearchLarge(benchmark::State& S) { SearchContacts(S, Large()); }
void LoadLarge(benchmark::State& S) { LoadContacts(S, Large()); }
void SearchSmall(benchmark::State& S) { SearchContacts(S, Small()); }
void LoadSmall(benchmark::State& S) { LoadContacts(S, Small()); }

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_ai_tools", [](int& Count, char** Args) {
        // Comes before the databases below, which create contacts and notes through the item
        // classes.
        InstallItemModelServices();
        // The databases are built here rather than in the first benchmark that needs them, so no
        // round carries the cost of filling one.
        Large();
        Small();
        LargeNotes();
        SmallNotes();
        // Mail account passwords go to a store of the run's own.
        QTemporaryDir Secrets;
        // Has to be done before the mail databases, as they create and store a mail account. The
        // folder lasts until this function returns.
        TSecretStore::ResetForTests(Secrets.path());
        InstallMailModel();
        // The mail model and module are switched on before the first mail account is created.
        ModuleEnabled[miMail] = true;
        LargeMail();
        SmallMail();
        // Rounds of a shared machine vary by a fifth: 21 of them, and ten runs
        // a round of the small pair (a few milliseconds each), keep the
        // medians and the growth check steady.
        RegisterFunctionPair("contacts_10000", "search_contacts", "contact_list_load", SearchLarge, LoadLarge, 21);
        // One tenth of the rows of the pair above, and ten runs a round instead: 21 rounds make
        // 210 runs for each side.
        RegisterFunctionPair("contacts_1000", "search_contacts", "contact_list_load", SearchSmall, LoadSmall, 21, 10);
        RegisterFunctionPair("notes_10000", "search_notes", "page_select", SearchNotesLarge, SelectPagesLarge, 21);
        RegisterFunctionPair("notes_1000", "search_notes", "page_select", SearchNotesSmall, SelectPagesSmall, 21, 10);
        RegisterFunctionPair("mail_100000", "search_mail", "candidate_select", SearchMailLarge, SelectCandidatesLarge,
                             21);
        // The small mail pair has as many messages as the contact and note pairs have rows in
        // their large ones, hence the larger numbers in the names.
        RegisterFunctionPair("mail_10000", "search_mail", "candidate_select", SearchMailSmall, SelectCandidatesSmall,
                             21, 10);
        TRecordingReporter* Reporter = nullptr;
        RunBenchmarks(Count, Args, Reporter);
        // The databases can go before the verdict, because the checks below work on recorded times
        // alone.
        DropDatabases();
        DropNoteDatabases();
        DropMailDatabases();
        TVerdict V;
        // The names are the pair's name and the side's name from the registration above, joined by
        // a slash; changing one there means changing it here.
        V.Ratio(*Reporter, "search_contacts/contact list load, 10,000 contacts", "contacts_10000/search_contacts",
                "contacts_10000/contact_list_load", 0, 1.5, "1.5");
        // Order matters: the search's large and small run come first, then the baseline's. A
        // statement per contact or other work that grows faster than the rows would show as the
        // search growing more than the load.
        V.Scaling(*Reporter, "search_contacts from 1,000 to 10,000 contacts", "contacts_10000/search_contacts",
                  "contacts_1000/search_contacts", "contacts_10000/contact_list_load", "contacts_1000/contact_list_load",
                  1.1);
        V.Ratio(*Reporter, "search_notes/page select, 10,000 pages", "notes_10000/search_notes",
                "notes_10000/page_select", 0, 1.5, "1.5");
        V.Scaling(*Reporter, "search_notes from 1,000 to 10,000 pages", "notes_10000/search_notes",
                  "notes_1000/search_notes", "notes_10000/page_select", "notes_1000/page_select", 1.1);
        V.Ratio(*Reporter, "search_mail/candidate select, 100,000 messages", "mail_100000/search_mail",
                "mail_100000/candidate_select", 0, 1.3, "1.3");
        V.Scaling(*Reporter, "search_mail from 10,000 to 100,000 messages", "mail_100000/search_mail",
                  "mail_10000/search_mail", "mail_100000/candidate_select", "mail_10000/candidate_select", 1.1);
        // Zero only if all six checks held, so a script can rely on the exit code.
        return V.AllOk ? 0 : 1;
    });
}
