// A 100 MB file attachment through TOCMailMessage::UploadAttachment to the
// loopback Graph service, in the same run as a plain libcurl loop of the
// benchmark's own that creates the same upload session, PUTs the same 4 MiB
// ranges and fetches the completion address: at most 1.2. The content comes
// from a generating device, so the process's peak memory shows what the
// upload itself holds: it grows by less than eight chunks (no copy of the
// whole stream, no Base64 of it).

#include "bench/BenchSupport.h"
#include "core/settings/SettingsWeb.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/MicrosoftGraphServer.h"

#include <QByteArray>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <sys/resource.h>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 AttachSize = 100LL * 1000 * 1000;
constexpr qint64 AttachChunk = 4LL * 1024 * 1024;

// Content made on the fly: any position reads the same bytes again.
class TPatternDevice : public QIODevice {
public:
    explicit TPatternDevice(qint64 Size) : FSize(Size) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return FSize; }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* Data, qint64 Max) override {
        if (pos() >= FSize) return -1;
        const qint64 n = std::min(Max, FSize - pos());
        for (qint64 i = 0; i < n; ++i) Data[i] = char((pos() + i) * 31 & 0xff);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FSize;
};

long PeakRSSKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct TAttachFixture {
    vexatest::MicrosoftGraphServer Server;
    std::unique_ptr<TOutlookCom> Client;
    TOCMailMessage* Message = nullptr;
    long PeakGrowthKiB = 0;

    TAttachFixture() {
        Server.SetClientID(QStringLiteral("bench-client"));
        // The service keeps neither the bodies it logs nor large contents.
        Server.SetRecordedBodyLimit(4096);
        Settings::CloudApps::MicrosoftAuthURL.Set(Server.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(Server.URL());
        Client = std::make_unique<TOutlookCom>();
        Client->ApplicationID = QStringLiteral("bench-client");
        Client->CustomScopes = QStringLiteral("Mail.ReadWrite offline_access");
        Client->SetRefreshToken(Server.CurrentRefreshToken());
        Client->CheckToken();
        const QString id = Server.AddMailMessage(Server.MailFolderID(QStringLiteral("inbox")),
                                                 "From: a@vexa.test\r\nSubject: big\r\n\r\nx\r\n");
        Message = Client->LoadMailMessage(id, true);
    }
};

TAttachFixture& Fixture() {
    static TAttachFixture fixture;
    return fixture;
}

void UploadWithClient(benchmark::State& state) {
    TAttachFixture& f = Fixture();
    for (auto _ : state) {
        TPatternDevice source(AttachSize);
        const long before = PeakRSSKiB();
        TOCAttachment* a = f.Message->UploadAttachment(source, QStringLiteral("big.bin"));
        f.PeakGrowthKiB = std::max(f.PeakGrowthKiB, PeakRSSKiB() - before);
        if (!a || a->Size() != AttachSize) state.SkipWithError("upload failed");
        // The list is the message's: keep it short between rounds.
        f.Message->FAttachments.clear();
    }
}

size_t BenchCollect(char* Data, size_t Size, size_t Count, void* Target) {
    static_cast<QByteArray*>(Target)->append(Data, qsizetype(Size * Count));
    return Size * Count;
}

size_t BenchHeader(char* Data, size_t Size, size_t Count, void* Target) {
    const QByteArray line(Data, qsizetype(Size * Count));
    if (line.toLower().startsWith("location:")) *static_cast<QByteArray*>(Target) = line.mid(9).trimmed();
    return Size * Count;
}

// The same session by hand: create, PUT each range, fetch the status.
void UploadPlain(benchmark::State& state) {
    TAttachFixture& f = Fixture();
    const QByteArray bearer = "Authorization: Bearer " + f.Client->AccessToken().toUtf8();
    const QString base = f.Client->GraphURL() + QStringLiteral("/v1.0/me/messages/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(f.Message->ID()));
    CURL* curl = curl_easy_init();
    QByteArray chunk;
    for (auto _ : state) {
        TPatternDevice source(AttachSize);
        QByteArray reply, location;
        auto perform = [&](const QString& URL, const char* Method, const QByteArray& Body, curl_slist* Headers) {
            reply.clear();
            location.clear();
            curl_easy_reset(curl);
            curl_easy_setopt(curl, CURLOPT_URL, URL.toUtf8().constData());
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, Method);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, Headers);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &BenchCollect);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &BenchHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, &location);
            if (!Body.isEmpty() || std::strcmp(Method, "GET") != 0) {
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, Body.constData());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Body.size()));
            }
            long status = 0;
            if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            return status;
        };
        curl_slist* json = curl_slist_append(nullptr, bearer.constData());
        json = curl_slist_append(json, "Content-Type: application/json; charset=UTF-8");
        const QByteArray create = QJsonDocument(QJsonObject{{"attachmentItem", QJsonObject{{"attachmentType", "file"},
                                                                                            {"name", "big.bin"},
                                                                                            {"size", AttachSize}}}})
                                      .toJson(QJsonDocument::Compact);
        if (perform(base + QStringLiteral("/attachments/createUploadSession"), "POST", create, json) != 201) {
            state.SkipWithError("no session");
            curl_slist_free_all(json);
            break;
        }
        const QString upload = QJsonDocument::fromJson(reply).object().value("uploadUrl").toString();
        for (qint64 first = 0; first < AttachSize; first += AttachChunk) {
            const qint64 last = std::min(first + AttachChunk, AttachSize) - 1;
            source.seek(first);
            chunk = source.read(last - first + 1);
            const QByteArray range = "Content-Range: bytes " + QByteArray::number(first) + '-' +
                                     QByteArray::number(last) + '/' + QByteArray::number(AttachSize);
            curl_slist* h = curl_slist_append(nullptr, range.constData());
            h = curl_slist_append(h, "Content-Type: application/octet-stream");
            // No wait for "100 Continue" before each body.
            h = curl_slist_append(h, "Expect:");
            const long status = perform(upload, "PUT", chunk, h);
            curl_slist_free_all(h);
            if (status != 200 && status != 201) {
                state.SkipWithError("chunk refused");
                break;
            }
        }
        curl_slist* get = curl_slist_append(nullptr, bearer.constData());
        if (location.isEmpty() || perform(QString::fromUtf8(location), "GET", QByteArray(), get) != 200)
            state.SkipWithError("no attachment");
        curl_slist_free_all(get);
        curl_slist_free_all(json);
    }
    curl_easy_cleanup(curl);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "graph_attach", [](int& argc, char** argv) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // The peak memory of one upload, taken before any plain round has
        // raised the process's peak.
        {
            TAttachFixture& f = Fixture();
            TPatternDevice source(AttachSize);
            const long before = PeakRSSKiB();
            f.Message->UploadAttachment(source, QStringLiteral("first.bin"));
            f.PeakGrowthKiB = PeakRSSKiB() - before;
            f.Message->FAttachments.clear();
        }
        vexabench::RegisterFunctionPair("graph_attach_100MB", "client", "plain", UploadWithClient, UploadPlain, 5, 1);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        v.Ratio(*reporter, "UploadAttachment of 100 MB / the same 4 MiB ranges PUT with plain libcurl",
                "graph_attach_100MB/client", "graph_attach_100MB/plain", 0, 1.2, "1.2");
        const long growth = Fixture().PeakGrowthKiB;
        const long limit = long(8 * AttachChunk / 1024);
        std::printf("peak memory growth during UploadAttachment = %ld KiB (limit %ld KiB) %s\n", growth, limit,
                    growth <= limit ? "ok" : "OVER LIMIT");
        return v.AllOk && growth <= limit ? 0 : 1;
    });
}
