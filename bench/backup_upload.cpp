// Cost of the chunked upload to the maker's cloud: the backup run's WebDAV
// sequence (room check, folder, transfer folder, 10 MiB chunk PUTs read one
// at a time from the file, the MOVE that assembles them, the listing for
// the pruning) with the program's client, against one raw libcurl PUT of
// the same file's bytes to the same loopback server. Limit: 1.3x.

#include "bench/BenchSupport.h"
#include "core/db/schema/BackupTargets.h"
#include "core/db/schema/Database.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "sync/dav/WebDAVBackupClient.h"
#include "testing/WebDAVServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <memory>

using namespace vexabench;

namespace {

// Run writes a random file, starts a loopback WebDAV server and points the backup settings at it.
// BenchChunked then uploads the file through TDatabase, which is told only the file name, while
// BenchRawPut sends it with libcurl directly. Both rely on UploadCtx, which Run fills before it
// registers them. Run returns 2 if the file cannot be written, 1 if the verdict fails and 0
// otherwise.
constexpr qint64 UploadBenchBytes = 100LL * 1024 * 1024;
const QString UploadBenchUser = QStringLiteral("bench");
const QString UploadBenchPassword = QStringLiteral("bench-pw");

struct TUploadBench {
    QTemporaryDir Folder;
    QString File;
    std::unique_ptr<vexatest::WebDAVServer> Server;
};
// Null until Run sets it; both benchmark functions dereference it without a check.
TUploadBench* UploadCtx = nullptr;

void BenchChunked(benchmark::State& state) {
    for (auto _ : state) {
        TDatabase db; // not opened: the upload step needs no connection
        bool cancelled = false;
        db.UploadBackup(UploadCtx->File, cancelled);
        // The upload's outcome is read from the cancelled flag and the UploadError setting, where
        // an empty text counts as success.
        if (cancelled || !Settings::Backup::UploadError.Get().isEmpty()) {
            state.SkipWithError("the chunked upload failed");
            return;
        }
    }
}

void BenchRawPut(benchmark::State& state) {
    const QByteArray url = (UploadCtx->Server->FilesURL() + QStringLiteral("/raw.vexa")).toUtf8();
    const QByteArray user = UploadBenchUser.toUtf8(), password = UploadBenchPassword.toUtf8();
    for (auto _ : state) {
        QFile file(UploadCtx->File);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no file");
            return;
        }
        // Reading the whole file is inside the timed loop, so the raw side pays for file access
        // too. libcurl does not copy POSTFIELDS, so body must live until the transfer has ended.
        const QByteArray body = file.readAll();
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        // POSTFIELDS makes the request a POST; this replaces only the method word.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        // Without an explicit size libcurl would take strlen of the body, and random bytes can
        // contain a zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        // Discards the response, which libcurl would otherwise write to stdout. Returning s * n
        // reports everything as consumed; a smaller number would abort the transfer. The plus sign
        // turns the lambda into the plain function pointer a variadic call needs.
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        // An empty Expect header stops libcurl from asking for "100 Continue" before a large body,
        // which could add a wait.
        struct curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // The header list is not copied either, so it is freed only after the transfer.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // An HTTP error still gives CURLE_OK here, as CURLOPT_FAILONERROR is not set: a 401 is
        // caught by the status alone.
        if (rc != CURLE_OK || status >= 300) {
            state.SkipWithError("the raw PUT failed");
            return;
        }
    }
}

int Run(int& argc, char** argv) {
    UploadCtx = new TUploadBench;
    LogsDir = UploadCtx->Folder.path() + u'/';
    UploadCtx->File = UploadCtx->Folder.filePath(QStringLiteral("bench.backup_20250201_0930.vexa"));
    if (!WriteRandomFile(UploadCtx->File, UploadBenchBytes)) return 2;
    UploadCtx->Server = std::make_unique<vexatest::WebDAVServer>(UploadBenchUser, UploadBenchPassword);
    // The path contains the user name, so it has to agree with UploadBenchUser.
    UploadCtx->Server->AddFolder(QStringLiteral("/remote.php/dav/files/bench/Vexa Backups"));
    BackupTargets::SetWebDAVFactory(NewWebDAVBackupClient);
    Settings::Sync::FullLogs.Set(false);
    Settings::Options::StoreStatistics.Set(false);
    Settings::Backup::OnlineType.Set(0);
    Settings::Backup::Copies.Set(3);
    // The address comes from the running server, so the server is created before this setting.
    Settings::Backup::VCServer.Set(UploadCtx->Server->Address());
    Settings::Backup::VCLogin.Set(UploadBenchUser);
    Settings::Backup::VCPassword.Set(UploadBenchPassword);
    std::printf("upload of %lld bytes\n", UploadBenchBytes);

    const auto reg = [](const std::string& name, bool subject) {
        // One iteration is one whole upload. Real time is used because waiting on the socket would
        // not show up in CPU time.
        return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchChunked : BenchRawPut)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    RegisterPair("upload_100MiB", "chunked_webdav", "raw_put", reg, 5);

    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "chunked WebDAV upload / one raw PUT", "upload_100MiB/chunked_webdav",
            "upload_100MiB/raw_put", 0, 1.3, "1.3");
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_backup_upload", Run);
}
