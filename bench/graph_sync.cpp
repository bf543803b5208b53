// Microsoft Graph folder synchronisation against the loopback Graph service,
// in the same run as a plain libcurl loop of the benchmark's own that pages
// the same listing into memory, over a folder of 10,000 messages
// (VEXA_GRAPH_SYNC_MESSAGES changes the count):
// (a) the first SyncFolder of a header-stub folder (sync type 1: every
//     message's envelope stored in the embedded database) against the same
//     rows inserted by the raw database client in one transaction (the
//     store's floor): at most 1.5; against paging the same "/messages"
//     listing alone it is printed for comparison;
// (b) a delta re-sync with nothing changed against its three requests (the
//     probe, the folder and the delta link) made bare, one after the other:
//     at most 1.5; against one request of the delta link alone it is printed
//     for comparison.

#include "bench/BenchDatabase.h"
#include "bench/BenchMailSync.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemModelServices.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/GraphExchangeThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/graph/OCMail.h"
#include "testing/MicrosoftGraphServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <tuple>
#include <curl/curl.h>
#include <memory>
#include <vector>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

const QString BenchClient = QStringLiteral("vexa-bench-client");
constexpr qint64 BenchCacheBytes = 512LL * 1024 * 1024;

int MessageCount() {
    const int n = qEnvironmentVariableIntValue("VEXA_GRAPH_SYNC_MESSAGES");
    return n > 0 ? n : 10000;
}

QByteArray BenchMessage(int i) {
    return "From: Sender " + QByteArray::number(i % 97) + " <sender" + QByteArray::number(i % 97) +
           "@example.test>\r\nTo: bench@example.test\r\nSubject: Message number " + QByteArray::number(i) +
           "\r\nDate: Mon, 02 Jan 2023 10:00:00 +0000\r\nMessage-ID: <bench" + QByteArray::number(i) +
           "@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nThe body.\r\n";
}

struct TBenchState {
    QTemporaryDir Folder;
    std::unique_ptr<vexatest::MicrosoftGraphServer> Server;
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TMailAccountList> Accounts;
    QString BoxID;        // the folder on the server
    QString AccessToken;  // the plain loop's
    QString DeltaLink;    // the plain loop's, after a whole delta pass
    qint64 idAccount = 0;
    qint64 Box = 0;       // the folder's row
    int Bad = 0;
    vexabench::TStoreFloor Floor;
    std::vector<double> ThreeRequests; // the re-sync's requests done bare, in seconds
};
TBenchState* State = nullptr;

size_t CollectBody(char* Data, size_t Size, size_t Count, void* Out) {
    static_cast<QByteArray*>(Out)->append(Data, qsizetype(Size * Count));
    return Size * Count;
}

// One request of the plain loop; the answer's JSON, empty on a failure.
QJsonObject CurlGet(CURL* Curl, const QString& URL, const QString& Token, const QByteArray& Form = {}) {
    QByteArray body;
    curl_easy_setopt(Curl, CURLOPT_URL, URL.toUtf8().constData());
    curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &body);
    curl_slist* headers = nullptr;
    const QByteArray auth = "Authorization: Bearer " + Token.toUtf8();
    if (!Token.isEmpty()) headers = curl_slist_append(headers, auth.constData());
    curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, headers);
    if (!Form.isEmpty()) curl_easy_setopt(Curl, CURLOPT_POSTFIELDS, Form.constData());
    else curl_easy_setopt(Curl, CURLOPT_HTTPGET, 1L);
    const CURLcode rc = curl_easy_perform(Curl);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || status != 200) return {};
    return QJsonDocument::fromJson(body).object();
}

// Pages from URL to the end into memory; the messages listed, -1 on a
// failure. The last page's delta link goes to DeltaLink when asked.
qint64 PlainPages(TBenchState& s, QString URL, QString* DeltaLink) {
    CURL* curl = curl_easy_init();
    std::vector<QJsonObject> messages;
    messages.reserve(size_t(MessageCount()));
    qint64 listed = 0;
    while (!URL.isEmpty()) {
        const QJsonObject page = CurlGet(curl, URL, s.AccessToken);
        if (page.isEmpty()) {
            listed = -1;
            break;
        }
        for (const QJsonValue& v : page.value(QStringLiteral("value")).toArray()) messages.push_back(v.toObject());
        listed = qint64(messages.size());
        URL = page.value(QStringLiteral("@odata.nextLink")).toString();
        if (DeltaLink && URL.isEmpty()) *DeltaLink = page.value(QStringLiteral("@odata.deltaLink")).toString();
    }
    curl_easy_cleanup(curl);
    return listed;
}

QString MessagesURL(TBenchState& s, const char* Tail) {
    return s.Server->URL() + QStringLiteral("/v1.0/me/mailFolders/") +
           QString::fromLatin1(QUrl::toPercentEncoding(s.BoxID)) + QString::fromLatin1(Tail);
}

// The first page of the folder's listing as the sync asks for it: the same
// page size, the envelope fields and the size property, so that both sides
// page the same answers.
QString ListingURL(TBenchState& s) {
    return MessagesURL(s, "/messages") + QStringLiteral("?$top=1000&$select=") + OCSummaryMessageFields + u'&' +
           OCMessageSizeExpansion;
}

TIMAPThreadManager* Manager(TBenchState& s) {
    return dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*s.Accounts->FindAccount(s.idAccount), false));
}


TBenchState& Bench() {
    if (State) return *State;
    State = new TBenchState;
    TBenchState& s = *State;
    LogsDir = s.Folder.path() + u'/';
    s.Server = std::make_unique<vexatest::MicrosoftGraphServer>();
    s.Server->SetClientID(BenchClient);
    s.Server->SetPageSize(200);
    Settings::CloudApps::MicrosoftAuthURL.Set(s.Server->URL());
    Settings::CloudApps::MicrosoftGraphURL.Set(s.Server->URL());
    Settings::CloudApps::MicrosoftClientID.Set(BenchClient);
    s.BoxID = s.Server->AddMailFolder(QStringLiteral("Box"), QString());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < MessageCount(); ++i) s.Server->AddMailMessage(s.BoxID, BenchMessage(i), true);
    // The plain loop's sign-in; the account gets the refresh token it rotated.
    CURL* curl = curl_easy_init();
    const QByteArray form = "client_id=" + BenchClient.toUtf8() + "&grant_type=refresh_token&refresh_token=" +
                            QUrl::toPercentEncoding(s.Server->CurrentRefreshToken()) +
                            "&scope=offline_access%20Mail.ReadWrite";
    s.AccessToken = CurlGet(curl, s.Server->URL() + QStringLiteral("/common/oauth2/v2.0/token"), QString(), form)
                        .value(QStringLiteral("access_token"))
                        .toString();
    curl_easy_cleanup(curl);
    PlainPages(s, MessagesURL(s, "/messages/delta"), &s.DeltaLink);
    s.File = std::make_unique<vexabench::TBenchDatabase>(BenchCacheBytes);
    vexabench::CreateProgramDatabase(s.DB, s.File->Path());
    s.Accounts = std::make_unique<TMailAccountList>(s.DB);
    TMailAccount* a = s.Accounts->AddNew();
    a->SetName(QStringLiteral("Bench"));
    a->SetInProtocol(2);
    a->SetInPass(s.Server->CurrentRefreshToken());
    a->SetTimeout(30);
    a->SetSpamFilter(false);
    a->Store(false);
    s.idAccount = a->GetidAccount();
    std::printf("%d messages made in %.1f s\n", MessageCount(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return s;
}

// The folder list once (the folder's row made a header-stub folder), then
// the folder emptied locally with its pairings, so that the next sync is a
// first one.
void PrepareFirstSync(TBenchState& s) {
    TIMAPThreadManager* m = Manager(s);
    if (!s.Box) {
        m->AddAction(acSyncFolders, -1);
        vexabench::WaitMailManagerIdle(*m);
        s.Accounts->Load(s.idAccount, true);
        TMailAccount& fresh = *s.Accounts->FindAccount(s.idAccount);
        fresh.LoadFolders();
        for (qsizetype i = 0; i < fresh.Folders().Count(); ++i)
            if (fresh.Folders().Get(i)->GetName() == QLatin1String("Box")) s.Box = fresh.Folders().Get(i)->idItem();
        TMailFolder* box = fresh.FindFolder(s.Box);
        if (!box) return;
        box->SetSyncType(1);
        box->Store(false);
    }
    TWriteTransaction tr(s.DB);
    TSQL& rows = *s.DB.PrepareWriteSQL(
        1, QStringLiteral("delete from SyncInfoView where SyncType=30 and idDevice=:P0 and idDatabase=:P1"));
    rows.Params()[0].SetAsInt64(s.idAccount);
    rows.Params()[1].SetAsInt64(s.Box);
    rows.ExecQuery();
    TSQL& messages = *s.DB.PrepareWriteSQL(1, QStringLiteral("delete from MessageView where idFolder=:P0"));
    messages.Params()[0].SetAsInt64(s.Box);
    messages.ExecQuery();
    tr.Commit();
}

void RunSync(benchmark::State& state, TBenchState& s) {
    vexabench::TimeFolderSync(state, *Manager(s), s.DB, s.Box, MessageCount(), s.Bad);
}

// Where a first sync spent its time on the worker's thread.
std::vector<TGraphSyncSplit> FirstSyncSplits;

// The requests a re-sync with nothing changed makes, one after the other
// on one handle as the sync makes them: the account's probe, the folder by
// its id and the delta link. False on a failure.
bool PlainThreeRequests(TBenchState& s) {
    CURL* curl = curl_easy_init();
    const bool ok = !CurlGet(curl, s.Server->URL() + QStringLiteral("/v1.0/me"), s.AccessToken).isEmpty() &&
                    !CurlGet(curl, MessagesURL(s, ""), s.AccessToken).isEmpty() &&
                    !CurlGet(curl, s.DeltaLink, s.AccessToken).isEmpty();
    curl_easy_cleanup(curl);
    return ok;
}

void RunPlain(benchmark::State& state, TBenchState& s, bool Delta) {
    const auto start = std::chrono::steady_clock::now();
    const qint64 n = Delta ? PlainPages(s, s.DeltaLink, nullptr) : PlainPages(s, ListingURL(s), nullptr);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (n != (Delta ? 0 : MessageCount())) {
        ++s.Bad;
        std::printf("plain loop: %lld messages listed\n", n);
        state.SkipWithError("wrong result");
    }
}

void BenchFirstSync(benchmark::State& state, bool subject) {
    TBenchState& s = Bench();
    for (auto _ : state) {
        if (subject) {
            state.PauseTiming();
            PrepareFirstSync(s);
            state.ResumeTiming();
            RunSync(state, s);
            FirstSyncSplits.push_back(GraphLastSyncSplit());
            // The rows it stored, inserted again bare in one transaction.
            state.PauseTiming();
            s.Floor.Capture(s.DB, s.Box, 30, s.idAccount);
            s.Floor.Replay(s.DB, int(s.Floor.Messages()));
            state.ResumeTiming();
        } else {
            RunPlain(state, s, false);
        }
    }
}

void BenchResync(benchmark::State& state, bool subject) {
    TBenchState& s = Bench();
    if (subject && !s.Box) {
        PrepareFirstSync(s);
        Manager(s)->AddAction(acSyncFolder, s.Box);
        vexabench::WaitMailManagerIdle(*Manager(s));
    }
    for (auto _ : state) {
        if (subject) {
            RunSync(state, s);
        } else {
            RunPlain(state, s, true);
            state.PauseTiming();
            const auto start = std::chrono::steady_clock::now();
            if (PlainThreeRequests(s))
                s.ThreeRequests.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            state.ResumeTiming();
        }
    }
}

void RegisterGraphBenchmarks() {
    vexabench::RegisterMailSyncPairs("graph", "plain_pages", BenchFirstSync, "plain_delta", BenchResync);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_graph_sync", [](int& count, char** args) {
        InstallItemModelServices();
        QTemporaryDir secrets;
        TSecretStore::ResetForTests(secrets.path());
        InstallMailModel();
        InstallMailTransfer();
        Settings::Mail::IMAPThreadCount.Set(2);
        RegisterGraphBenchmarks();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        // Judged against the work neither side can leave out: the first
        // sync against the same rows inserted by the raw client in one
        // transaction, the re-sync against its three requests made bare.
        // Against the plain loops (which store and ask less) the figures
        // are printed for comparison.
        if (State && !State->Floor.Times.empty())
            reporter->Times["graph_first_sync/store_floor"] = State->Floor.Times;
        if (State && !State->ThreeRequests.empty())
            reporter->Times["graph_resync/three_requests"] = State->ThreeRequests;
        v.Ratio(*reporter, "first SyncFolder of header stubs / the same rows inserted by the raw client",
                "graph_first_sync/syncfolder", "graph_first_sync/store_floor", 0, 1.5, "1.5");
        v.Ratio(*reporter, "delta re-sync with nothing changed / its probe, folder and delta requests made bare",
                "graph_resync/syncfolder", "graph_resync/three_requests", 0, 1.5, "1.5");
        for (const auto& [what, subject, plain] :
             {std::tuple{"first SyncFolder of header stubs / plain paging of the listing", "graph_first_sync/syncfolder",
                         "graph_first_sync/plain_pages"},
              std::tuple{"delta re-sync with nothing changed / plain delta request", "graph_resync/syncfolder",
                         "graph_resync/plain_delta"}}) {
            const double a = vexabench::MedianOf(*reporter, subject), b = vexabench::MedianOf(*reporter, plain);
            if (a > 0 && b > 0) std::printf("  for comparison: %s = %.3f\n", what, a / b);
        }
        if (State) State->Floor.Print("of the first sync of header stubs", vexabench::MedianOf(*reporter, "graph_first_sync/plain_pages"), nullptr);
        if (State && !State->Floor.Times.empty()) {
            // The same run's sync against its own inserts: steadier than
            // against the plain loop when the host is busy.
            const double sync = vexabench::MedianOf(*reporter, "graph_first_sync/syncfolder");
            const double floor = vexabench::Median(State->Floor.Times);
            if (sync > 0 && floor > 0)
                std::printf("  the first sync itself: %.3f s = %.2f x its floor\n", sync, sync / floor);
        }
        for (const TGraphSyncSplit& split : FirstSyncSplits)
            std::printf("  a first sync's listing on the worker: %.3f s: waiting for pages %.3f s, building and "
                        "storing them %.3f s, the rest %.3f s (of which after the last page %.3f s); %d pages, %d "
                        "prefetched\n",
                        split.Total, split.Waiting, split.Handling, split.Total - split.Waiting - split.Handling,
                        split.Flush, split.Pages, split.Prefetched);
        if (State && !State->ThreeRequests.empty()) {
            const double plain = vexabench::MedianOf(*reporter, "graph_resync/plain_delta");
            const double three = vexabench::Median(State->ThreeRequests);
            std::printf("floor of the delta re-sync's requests: the probe, the folder and the delta one after the "
                        "other %.5f s (median of %zu) = %.2f x the plain delta's %.5f s\n",
                        three, State->ThreeRequests.size(), plain > 0 ? three / plain : 0.0, plain);
        }
        if (State && State->Bad > 0) v.AllOk = false;
        StopMailThreads();
        return v.AllOk ? 0 : 1;
    });
}
