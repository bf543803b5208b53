// The Google note synchronisation, which lists the whole Drive and loads the
// account's notes, pages, attachments and pair rows on each run. Checked, on
// embedded databases paired with the loopback Drive by a first run (1,250
// notes with 2,500 documents, then 5,000 notes in 200 top-level folders
// with 10,000 documents): an unchanged second run against paging the same
// listing with QJsonDocument alone and loading the same notes and pairs
// from the database, at most 2; per-note cost at 5,000 within 1.3 of that
// at 1,250.
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemModelServices.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/TreeInfo.h"
#include "core/web/WebAPIClient.h"
#include "sync/google/GoogleDrive.h"
#include "sync/google/GoogleNoteSync.h"
#include "testing/GoogleDriveServer.h"
#include "testing/ZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 GNBenchCache = 256 * 1024 * 1024;
constexpr qint32 GNBenchDevice = 79;
// Notes from this index on become children, spread over the top-level notes in turn.
constexpr int GNBenchTopFolders = 200;

// One note count's database and server, already paired by the first run and shared by the sync and
// the baseline benchmark. File is declared before DB so that it outlives it.
struct TGNBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    std::unique_ptr<vexatest::GoogleDriveServer> Server;
    int Notes = 0;
    // Failed first runs and failed iterations together; CheckRatios adds it up over the sets.
    int Bad = 0;
};

std::map<int, std::unique_ptr<TGNBenchSet>> GNBenchSets;

// The credentials must stay the same as those in the baseline's token request in BenchUnchanged,
// since both sides log in to the same server.
void GNClient(TGoogleDrive& Client, TGNBenchSet& S) {
    Client.SetEndpoints(S.Server->URL(), S.Server->URL());
    Client.ClientID = QStringLiteral("drive-client");
    Client.ClientSecret = QStringLiteral("drive-secret");
    Client.SetRefreshToken(QStringLiteral("1//refresh-0"));
}

// Builds the client, profile and note list anew on each call, so a second run knows only what the
// database and the server hold. Returns false on a failed sync or a conflict, and may also throw,
// which both callers catch.
bool RunSync(TGNBenchSet& S) {
    TGoogleDrive client;
    GNClient(client, S);
    GoogleNotes::TGoogleNoteDrive drive(client);
    TThreadParamList params(S.DB);
    TThreadParam& profile = *params.AddNew();
    profile.SetidThreadParam(GNBenchDevice);
    profile.SetDirection(sd2Way);
    TNoteList notes(S.DB);
    GoogleNotes::TNoteConflictList conflicts;
    QString root;
    if (!GoogleNotes::SyncNotes(S.DB, GNBenchDevice, 1, drive, notes, conflicts, profile, root)) return false;
    return conflicts.empty();
}

// Notes of 200 top-level notes with children, one page and one attachment
// each, on both sides with the same titles: the first run pairs them.
TGNBenchSet& GNBenchSet(int Count) {
    // A reference to the map's slot: empty on the first call for this count, and filled before the
    // set is built up through it.
    auto& s = GNBenchSets[Count];
    if (s) return *s;
    s = std::make_unique<TGNBenchSet>();
    s->File = std::make_unique<vexabench::TBenchDatabase>(GNBenchCache);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    s->Notes = Count;
    s->Server = std::make_unique<vexatest::GoogleDriveServer>();
    s->Server->SetPageSize(1000);
    const qint32 tree = GetWritableNoteTree(s->DB, 1, false, true);
    TNoteList local(s->DB);
    // With fewer than 200 notes all of them would be top-level; at 1,250 and 5,000 the first 200
    // are.
    const int tops = std::min(GNBenchTopFolders, Count);
    std::vector<std::pair<qint64, QString>> topNotes;
    for (int i = 0; i < Count; ++i) {
        const bool top = i < tops;
        const QString title = QStringLiteral("Note %1").arg(i);
        // Notes 0 to 199 have parent 0 and the Drive's root; note 200 goes under note 0 and note
        // 1,249 under note 49, so the tree is two levels deep. At 5,000 notes each top-level note
        // has 24 children. The conditional yields a copy that the reference keeps alive, so the
        // emplace_back below cannot invalidate it.
        const auto& parent = top ? std::pair<qint64, QString>{0, s->Server->RootID()} : topNotes[size_t(i % tops)];
        const QString folder = s->Server->AddFolder(title, parent.second);
        // Each note makes three Drive items: its folder, this document and the file below. The
        // listing check in BenchUnchanged relies on that number.
        s->Server->AddDocument(QStringLiteral("Page %1").arg(i), folder, QStringLiteral("application/vnd.google-apps.document"),
                               {{QStringLiteral("text/plain"), QByteArray("text")},
                                {QStringLiteral("application/rtf"), QByteArray("{\\rtf1 text}")}});
        s->Server->AddFile(QStringLiteral("file%1.bin").arg(i), folder, QByteArray("data"));
        TNote* n = local.AddNew();
        n->SetidTree(tree);
        n->SetTitle(title);
        n->SetidParent(parent.first);
        // The note is stored first because its id is taken just below for its children, and its
        // page and attachment belong to it.
        n->Store(false);
        if (top) topNotes.emplace_back(n->idItem(), folder);
        // Name and text match the document's plain text on the server, and the attachment below
        // matches the file's name and bytes, so the two sides start out equal.
        TNoteTab* p = n->Tabs().AddNew();
        p->SetName(QStringLiteral("Page %1").arg(i));
        p->SetText(QStringLiteral("text"));
        p->Store(false);
        TAttachment* a = n->GetAttachments().AddNew();
        a->SetFileName(QStringLiteral("file%1.bin").arg(i));
        a->Store(false);
        a->StoreDataFromStream(TMemoryStream(QByteArray("data")), false);
    }
    // An exception here is printed and counted rather than passed on; the benchmark still starts,
    // and its pair check shows whether the set is usable.
    try {
        if (!RunSync(*s)) ++s->Bad;
    } catch (const std::exception& e) {
        fprintf(stderr, "first run: %s\n", e.what());
        ++s->Bad;
    }
    return *s;
}

void BenchUnchanged(benchmark::State& state, int Count, bool Subject) {
    TGNBenchSet& s = GNBenchSet(Count);
    for (auto _ : state) {
        const size_t requests = s.Server->Requests().size();
        const auto start = std::chrono::steady_clock::now();
        qint64 seen = 0;
        bool ok = true;
        // An exception on either side only clears ok, so the iteration still gets its time and
        // then ends through the common check below.
        try {
            if (Subject) {
                ok = RunSync(s);
                seen = Count;
            } else {
                // The same listing paged with QJsonDocument alone, and the local side loaded.
                TWebAPIClient api;
                api.SetTrustedOrigins({s.Server->URL()});
                api.RefreshToken = QStringLiteral("1//refresh-0");
                // The body is form-encoded, so the slashes of the refresh token set above appear
                // as %2F.
                api.RefreshAccessToken(s.Server->URL() + QStringLiteral("/o/oauth2/token"),
                                       "grant_type=refresh_token&client_id=drive-client&client_secret=drive-secret&"
                                       "refresh_token=1%2F%2Frefresh-0");
                TWebAPIClient::TRequest about;
                about.Method = "GET";
                about.URL = s.Server->URL() + QStringLiteral("/drive/v2/about");
                api.Send(about);
                seen += QJsonDocument::fromJson(api.Answer()).object().size();
                // The largest page the service gives, as the client asks.
                QString next = s.Server->URL() + QStringLiteral("/drive/v2/files?maxResults=1000&q=trashed%3Dfalse");
                int pages = 0;
                qint64 listed = 0;
                // Follows nextLink, a complete address, until it is empty. The page counter ends
                // the loop after 1,000 pages should the links never stop.
                do {
                    TWebAPIClient::TRequest r;
                    r.Method = "GET";
                    r.URL = next;
                    api.Send(r);
                    const QJsonObject page = QJsonDocument::fromJson(api.Answer()).object();
                    listed += page.value("items").toArray().size();
                    next = page.value("nextLink").toString();
                } while (!next.isEmpty() && ++pages < 1000);
                // Folders, documents and attachments of every note.
                if (listed != 3 * qint64(Count)) {
                    fprintf(stderr, "listed %lld files\n", static_cast<long long>(listed));
                    ok = false;
                }
                seen += listed;
                TNoteList notes(s.DB);
                // The notes come first, since the pages and attachments are loaded for the notes
                // in this list.
                notes.LoadAccount(1);
                notes.LoadTabs(true);
                notes.LoadAttachments(false);
                // Notes and their documents keep their pair rows under separate kinds, so the
                // baseline loads both.
                TSyncInfoList notePairs(s.DB, stGoogle), docPairs(s.DB, stGoogle);
                notePairs.Load(GNBenchDevice, GoogleNotes::NotesKindKey);
                docPairs.Load(GNBenchDevice, GoogleNotes::NoteDocumentsKindKey);
                seen += notes.Count() + notePairs.Count() + docPairs.Count();
            }
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            ok = false;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(seen);
        // An unchanged run only lists: no write and no request per item.
        const bool wrote = s.Server->WroteSince(requests);
        // Counts every request of the iteration, whatever its method, the token request included.
        const size_t gets = s.Server->Requests().size() - requests;
        TSyncInfoList pairs(s.DB, stGoogle);
        pairs.Load(GNBenchDevice, GoogleNotes::NoteDocumentsKindKey);
        // Each note has two document pairs, one for its page and one for its attachment, so 5,000
        // notes need 10,000. The request limit is the listing's pages plus ten: 3,750 / 1,000
        // rounds down to 3, giving 13 for 1,250 notes, and 25 for 5,000. One request per note
        // would go far beyond it.
        if (!ok || wrote || pairs.Count() != 2 * Count || gets > size_t(3 * Count / 1000 + 10)) {
            ++s.Bad;
            state.SkipWithError("the run changed the account or the pairs");
            break;
        }
    }
}

void RegisterBenchmarks() {
    // CheckRatios finds its results by names made of these sizes and this baseline name, so they
    // must change together.
    vexabench::RegisterUnchangedSyncPairs({1250, 5000}, "list_and_load", BenchUnchanged);
}

void CheckRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "5,000 notes and 10,000 documents, unchanged note sync / listing and loading", "unchanged_5000/sync",
            "unchanged_5000/list_and_load", 0, 2.0, "2");
    // If 1,250 notes take 50 ms, or 0.04 ms each, 5,000 may take up to 0.052 ms each, or 260 ms.
    v.Flat("unchanged note sync per note, 1,250 to 5,000 notes", vexabench::MedianOf(rep, "unchanged_1250/sync"), 1250,
           vexabench::MedianOf(rep, "unchanged_5000/sync"), 5000, 1.3);
    int bad = 0;
    // Runs after the benchmarks, when the map holds a set for each size that was run.
    for (auto& [n, s] : GNBenchSets) bad += s->Bad;
    v.WrongRuns(bad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_google_notes", [](int& count, char** args) {
        vexatest::TZoneScope zone("UTC");
        InstallItemModelServices();
        RegisterBenchmarks();
        TRecordingReporter* reporter = nullptr;
        // Builds the sets and times them, so the item services must be installed before it; it
        // also sets the reporter that CheckRatios reads.
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
