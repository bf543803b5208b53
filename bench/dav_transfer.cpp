// Cost of the WebDAV client's background transfers: downloading and
// uploading 64 MiB through DownloadFile and UpdateFile (each on a worker
// thread with its own client), plain and encrypted, against one raw
// libcurl GET or PUT of the same bytes to the same loopback server.
// Limits: plain 1.2x, encrypted 1.6x; 16 MiB against 64 MiB grows linearly.

#include "bench/BenchSupport.h"
#include "sync/dav/WebDAV.h"
#include "testing/WebDAVServer.h"

#include <QBuffer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <random>

using namespace vexabench;

namespace {

// 16,777,216 bytes, a quarter of the large size. Both sizes must be multiples of eight for
// RandomBytes.
constexpr qint64 SmallBytes = 16LL * 1024 * 1024;
constexpr qint64 LargeBytes = 64LL * 1024 * 1024;
const QString DavBenchUser = QStringLiteral("bench");
const QString DavBenchPassword = QStringLiteral("bench-pw");
const QString DavBenchKey = QStringLiteral("cloud-key");

struct TDavBench {
    std::unique_ptr<vexatest::WebDAVServer> Server;
    QByteArray Small, Large;
};
// Set at the start of Run, before any helper or benchmark reads it.
TDavBench* Ctx = nullptr;
int WrongRuns = 0;

// The server-side path under which Run stores its files. Clients reach the same files through the
// server's FilesURL.
QString Files() {
    return QStringLiteral("/remote.php/dav/files/") + DavBenchUser;
}

// A fixed seed gives the same bytes in every run. Only whole 8-byte words are written, so Size
// must be a multiple of 8; a remainder would stay uninitialized. 16 MiB makes 2,097,152 words.
QByteArray RandomBytes(qint64 Size, unsigned Seed) {
    std::mt19937_64 random(Seed);
    QByteArray data(Size, Qt::Uninitialized);
    auto* words = reinterpret_cast<quint64*>(data.data());
    for (qsizetype i = 0; i < data.size() / 8; ++i)
        words[i] = random();
    return data;
}

// Needs Ctx->Server running. Each call makes a separate client, encrypting only when asked to.
std::unique_ptr<TWebDAV> Client(bool Encrypted) {
    auto dav = std::make_unique<TWebDAV>();
    dav->SetUserName(DavBenchUser);
    dav->SetPassword(DavBenchPassword);
    if (Encrypted) dav->SetEncryptionPassword(DavBenchKey);
    dav->SetBaseURL(Ctx->Server->FilesURL());
    return dav;
}

// Download (file "<name>") or upload through the queue, waiting for it.
void Transfer(benchmark::State& state, bool Upload, bool Encrypted, const QByteArray& Plain,
              const QString& Name) {
    // Client and node are prepared outside the loop, so the measured time holds the transfer and
    // not the lookup. The file must already exist on the server, for uploads too.
    auto dav = Client(Encrypted);
    TWDObject* root = dav->RootObject();
    TWDObject* node = root ? root->FindChildObject(Name) : nullptr;
    if (!node) {
        state.SkipWithError("no node");
        return;
    }
    for (auto _ : state) {
        // The buffer lives for one iteration only, so the transfer has to be finished before the
        // loop body ends.
        QBuffer buffer;
        if (Upload) {
            buffer.setData(Plain);
            buffer.open(QIODevice::ReadOnly);
            node->UpdateFile(&buffer, nullptr, true);
        } else {
            buffer.open(QIODevice::WriteOnly);
            node->DownloadFile(&buffer, nullptr, true);
            // Compared with the plain size even for the encrypted file, because the client hands
            // back decrypted data. Just the length is checked, which keeps the cost inside the
            // timed loop small.
            if (buffer.data().size() != Plain.size()) ++WrongRuns;
        }
    }
}

// libcurl takes any return value other than the full size as a write error. Without a callback it
// would print the server's answer to standard output.
size_t Discard(char*, size_t s, size_t n, void*) {
    return s * n;
}
size_t Keep(char* data, size_t s, size_t n, void* out) {
    static_cast<QByteArray*>(out)->append(data, qsizetype(s * n));
    return s * n;
}

// Stored is the content as it lies on the server. For the encrypted pairs that is the sealed form,
// so the baseline moves the encrypted bytes without doing any encryption.
void Raw(benchmark::State& state, bool Upload, const QByteArray& Stored, const QString& Name) {
    const QByteArray url = (Ctx->Server->FilesURL() + u'/' + Name).toUtf8();
    const QByteArray user = DavBenchUser.toUtf8(), password = DavBenchPassword.toUtf8();
    for (auto _ : state) {
        QByteArray received;
        // A fresh handle per iteration, so its setup and its connection count towards the raw
        // time.
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        // An empty Expect header keeps libcurl from announcing a large upload and waiting for the
        // server's go-ahead, which could add a delay to the baseline.
        struct curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (Upload) {
            // POSTFIELDS alone would send a POST; this changes the method to PUT.
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
            // libcurl keeps the pointer and does not copy the data, so Stored must stay alive
            // until the request is done.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, Stored.constData());
            // The size has to be given, since libcurl would otherwise measure the data as a C
            // string and stop at the first zero byte.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Stored.size()));
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
        } else {
            // Reserved up front so that growing the array does not add copying to the raw time.
            received.reserve(Stored.size());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Keep);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        }
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // Freed before the result is checked, so the early return below leaves nothing behind.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // curl_easy_perform also reports success for HTTP error answers, hence the separate look
        // at the status.
        if (rc != CURLE_OK || status >= 300 || (!Upload && received.size() != Stored.size())) {
            state.SkipWithError("the raw request failed");
            return;
        }
    }
}

int Run(int& argc, char** argv) {
    Ctx = new TDavBench;
    Ctx->Small = RandomBytes(SmallBytes, 7);
    Ctx->Large = RandomBytes(LargeBytes, 42);
    Ctx->Server = std::make_unique<vexatest::WebDAVServer>(DavBenchUser, DavBenchPassword);
    Ctx->Server->AddFile(Files() + QStringLiteral("/plain16.bin"), Ctx->Small);
    Ctx->Server->AddFile(Files() + QStringLiteral("/plain64.bin"), Ctx->Large);
    // Empty targets for the two upload pairs. Transfer looks its node up by name and skips the
    // benchmark if there is none.
    Ctx->Server->AddFile(Files() + QStringLiteral("/up64.bin"), QByteArray());
    Ctx->Server->AddFile(Files() + QStringLiteral("/sealed_up64.bin"), QByteArray());
    {
        // The encrypted form of the large file, written by the client itself.
        auto dav = Client(true);
        QBuffer in;
        in.setData(Ctx->Large);
        in.open(QIODevice::ReadOnly);
        dav->RootObject()->UploadNewFile(QStringLiteral("sealed64.bin"), in, nullptr, true);
    }
    // Read back from the server once the client has written it. The raw side of both encrypted
    // pairs uses these bytes, and their length is what it checks a download against.
    const QByteArray sealed = Ctx->Server->Content(Files() + QStringLiteral("/sealed64.bin"));
    std::printf("transfers of %lld and %lld bytes (encrypted file %lld bytes)\n", SmallBytes, LargeBytes,
                qint64(sealed.size()));

    auto pair = [&](const std::string& family, std::function<void(benchmark::State&)> ours,
                    std::function<void(benchmark::State&)> raw) {
        RegisterPair(
            family, "webdav", "raw_curl",
            [=](const std::string& name, bool subject) {
                // Wall-clock time is needed because the client's transfer runs on a worker thread,
                // whose work the calling thread's CPU time would miss.
                return benchmark::RegisterBenchmark(name.c_str(), subject ? ours : raw)
                    ->Iterations(1)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            },
            5);
    };
    // This pair has no ratio limit of its own; it is the smaller point for the scaling check.
    pair(
        "download_16MiB",
        [](benchmark::State& s) { Transfer(s, false, false, Ctx->Small, QStringLiteral("plain16.bin")); },
        [](benchmark::State& s) { Raw(s, false, Ctx->Small, QStringLiteral("plain16.bin")); });
    pair(
        "download_64MiB",
        [](benchmark::State& s) { Transfer(s, false, false, Ctx->Large, QStringLiteral("plain64.bin")); },
        [](benchmark::State& s) { Raw(s, false, Ctx->Large, QStringLiteral("plain64.bin")); });
    pair(
        "upload_64MiB",
        [](benchmark::State& s) { Transfer(s, true, false, Ctx->Large, QStringLiteral("up64.bin")); },
        [](benchmark::State& s) { Raw(s, true, Ctx->Large, QStringLiteral("up64.bin")); });
    // The two sides get different reference data: the client's result is measured against the
    // plain file, the raw one against the sealed file.
    pair(
        "download_encrypted_64MiB",
        [](benchmark::State& s) { Transfer(s, false, true, Ctx->Large, QStringLiteral("sealed64.bin")); },
        [sealed](benchmark::State& s) { Raw(s, false, sealed, QStringLiteral("sealed64.bin")); });
    pair(
        "upload_encrypted_64MiB",
        [](benchmark::State& s) { Transfer(s, true, true, Ctx->Large, QStringLiteral("sealed_up64.bin")); },
        [sealed](benchmark::State& s) { Raw(s, true, sealed, QStringLiteral("sealed_up64.bin")); });

    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "plain download / raw GET", "download_64MiB/webdav", "download_64MiB/raw_curl", 0, 1.2,
            "1.2");
    v.Ratio(*rep, "plain upload / raw PUT", "upload_64MiB/webdav", "upload_64MiB/raw_curl", 0, 1.2, "1.2");
    // The wider limit leaves room for the encryption work: a raw GET of 100 ms allows 160 ms here,
    // against 120 ms for a plain download.
    v.Ratio(*rep, "encrypted download / raw GET", "download_encrypted_64MiB/webdav",
            "download_encrypted_64MiB/raw_curl", 0, 1.6, "1.6");
    v.Ratio(*rep, "encrypted upload / raw PUT", "upload_encrypted_64MiB/webdav",
            "upload_encrypted_64MiB/raw_curl", 0, 1.6, "1.6");
    // The sizes differ by a factor of four, so linear growth means about four times the time.
    v.Scaling(*rep, "download 64 MiB against 16 MiB", "download_64MiB/webdav", "download_16MiB/webdav",
              "download_64MiB/raw_curl", "download_16MiB/raw_curl");
    v.WrongRuns(WrongRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_dav_transfer", Run);
}
