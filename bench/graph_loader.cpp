// The Graph collection loader against the loopback Graph service, in the
// same run as a plain loop of the benchmark's own that fetches the same
// pages with THTTPClient and parses them with QJsonDocument alone:
// (a) 100,000 contacts, 1000 a page, into the client's cached objects
//     against the plain loop: at most 1.5;
// (b) the loader grows linearly with the items: 10,000 against 100,000
//     contacts, measured against the plain loop's own growth: at most 1.25.
// Comparisons run in alternating rounds of the same run.

#include "bench/BenchSupport.h"
#include "core/settings/SettingsWeb.h"
#include "core/web/HTTPClient.h"
#include "mail/transfer/graph/OCItems.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/MicrosoftGraphServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

struct TLoaderFixture {
    vexatest::MicrosoftGraphServer Server;
    std::unique_ptr<TOutlookCom> Client;
    QString Base;

    TLoaderFixture() {
        Server.SetClientID(QStringLiteral("bench-client"));
        Server.SetPageSize(1000);
        Settings::CloudApps::MicrosoftAuthURL.Set(Server.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(Server.URL());
        Base = Server.URL();
        while (Base.endsWith(u'/'))
            Base.chop(1);
        for (int count : {10000, 100000}) {
            std::vector<QJsonObject> items;
            items.reserve(size_t(count));
            for (int i = 0; i < count; ++i)
                items.push_back(QJsonObject{{"id", QStringLiteral("AAMkAGI2TG93AAA=%1").arg(i)},
                                            {"displayName", QStringLiteral("Contact %1").arg(i)},
                                            {"changeKey", "EQAAABYAAAD"}});
            Server.SetCollection(QStringLiteral("/v1.0/me/contactFolders/F%1/contacts").arg(count), items);
        }
        Client = std::make_unique<TOutlookCom>();
        Client->ApplicationID = QStringLiteral("bench-client");
        Client->CustomScopes = QStringLiteral("Contacts.ReadWrite offline_access");
        Client->SetRefreshToken(Server.CurrentRefreshToken());
        Client->CheckToken();
    }
};

TLoaderFixture& Fixture() {
    static TLoaderFixture fixture;
    return fixture;
}

void LoadWithClient(benchmark::State& state, int Count) {
    TLoaderFixture& f = Fixture();
    for (auto _ : state) {
        f.Client->LoadContacts(QStringLiteral("F%1").arg(Count));
        if (f.Client->ContactsCount() != Count) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(f.Client->GetContact(Count - 1)->FDisplayName.size());
    }
}

// What the loader does at the least: the same pages, parsed, their
// items' fields kept.
void LoadPlain(benchmark::State& state, int Count) {
    TLoaderFixture& f = Fixture();
    THTTPClient http;
    http.FreshConnection = true;
    const QByteArray bearer = "Bearer " + f.Client->AccessToken().toUtf8();
    for (auto _ : state) {
        std::vector<std::pair<QString, QString>> items;
        QString url = f.Base + QStringLiteral("/v1.0/me/contactFolders/F%1/contacts?$top=1000").arg(Count);
        while (!url.isEmpty()) {
            http.RequestHeaders = {{"Authorization", bearer}, {"Prefer", "odata.maxpagesize=1000"}};
            if (http.Get(url) != THTTPError::Ok || http.Status() != 200) {
                state.SkipWithError("request failed");
                break;
            }
            const QJsonObject page = QJsonDocument::fromJson(http.ResponseBody()).object();
            for (const QJsonValue& v : page.value(QLatin1String("value")).toArray()) {
                const QJsonObject o = v.toObject();
                items.emplace_back(o.value(QLatin1String("id")).toString(),
                                   o.value(QLatin1String("displayName")).toString());
            }
            url = page.value(QLatin1String("@odata.nextLink")).toString();
        }
        if (qsizetype(items.size()) != Count) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(items.size());
    }
}

void ClientLarge(benchmark::State& s) {
    LoadWithClient(s, 100000);
}
void PlainLarge(benchmark::State& s) {
    LoadPlain(s, 100000);
}
void ClientSmall(benchmark::State& s) {
    LoadWithClient(s, 10000);
}
void PlainSmall(benchmark::State& s) {
    LoadPlain(s, 10000);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "graph_loader", [](int& argc, char** argv) {
        Fixture();
        vexabench::RegisterFunctionPair("graph_loader_100000", "loader", "plain", ClientLarge, PlainLarge, 7,
                                        1);
        vexabench::RegisterFunctionPair("graph_loader_10000", "loader", "plain", ClientSmall, PlainSmall, 7,
                                        3);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        v.Ratio(*reporter,
                "LoadContacts of 100,000 contacts / the same pages with THTTPClient and QJsonDocument",
                "graph_loader_100000/loader", "graph_loader_100000/plain", 0, 1.5, "1.5");
        v.Scaling(*reporter, "LoadContacts 100,000 / 10,000 against the plain loop's growth",
                  "graph_loader_100000/loader", "graph_loader_10000/loader", "graph_loader_100000/plain",
                  "graph_loader_10000/plain");
        return v.AllOk ? 0 : 1;
    });
}
