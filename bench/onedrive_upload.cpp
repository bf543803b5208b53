// Cost of the OneDrive client's upload session (the session request, then
// the backup's fragments of 29,818,880 bytes streamed from the file) against
// one raw libcurl PUT of the same file's bytes, streamed from the file, to a
// session of the same loopback service. Limit: 1.3x. Memory: the client
// reads the file one piece at a time (at most 1 MiB a read), and its
// process's peak grows by at most one fragment while the 200 MiB go up (the
// service runs in a child process, so its copies of the fragments do not
// count).

#include "bench/BenchSupport.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "sync/microsoft/OneDrive.h"
#include "core/utils/DateTime.h"
#include "testing/MicrosoftGraphServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace vexabench;

namespace {

constexpr qint64 OneDriveBenchBytes = 200LL * 1024 * 1024;
constexpr qint64 OneDriveBenchReadLimit = 1024 * 1024;
constexpr qint64 OneDriveBenchFragment = 30000000; // the backup's, 29,818,880 after rounding
// Room for the program's own allocations beside the fragment.
constexpr qint64 OneDriveBenchMemorySlack = 16LL * 1024 * 1024;

// The file, remembering its largest single read.
class TWatchedFile : public QFile {
public:
    using QFile::QFile;
    qint64 LargestRead = 0;

protected:
    qint64 readData(char* data, qint64 max) override {
        LargestRead = std::max(LargestRead, max);
        return QFile::readData(data, max);
    }
};

struct TOneDriveBench {
    std::unique_ptr<QTemporaryDir> Folder;
    QString File;
    QString ServerURL;
    pid_t ServerPid = -1;
    int ServerPipe = -1;
    std::unique_ptr<TOneDrive> Drive;
    qint64 LargestRead = 0;
    int Wrong = 0;
};
TOneDriveBench* OneDriveCtx = nullptr;

// The process's resident and peak resident set in bytes (/proc/self/status).
qint64 OneDriveBenchStatus(const char* Field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(Field)) return line.mid(qstrlen(Field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

bool OneDriveBenchUpload(qint64* LargestRead) {
    TWatchedFile file(OneDriveCtx->File);
    if (!file.open(QIODevice::ReadOnly)) return false;
    TODFileInfo* uploaded = OneDriveCtx->Drive->Upload(file, QStringLiteral("bench.backup_20260101_1000"), QString(),
                                                       TDateTime(), TDateTime(), QString(), OneDriveBenchFragment);
    if (LargestRead) *LargestRead = std::max(*LargestRead, file.LargestRead);
    const bool ok = uploaded && uploaded->Size() == quint64(OneDriveBenchBytes);
    if (uploaded) OneDriveCtx->Drive->Delete(*uploaded);
    return ok;
}

// The loopback service in a child process of its own, answering until the
// parent closes the pipe; false when it did not start.
bool OneDriveBenchStartServer() {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(up[0]);
        close(down[1]);
        auto* server = new vexatest::MicrosoftGraphServer;
        server->SetRecordedBodyLimit(4096);
        server->SetKeepUploads(false);
        // The baseline sends the whole file as one fragment.
        server->SetLargestFragment(OneDriveBenchBytes);
        const QByteArray url = server->URL().toUtf8() + '\n';
        if (write(up[1], url.constData(), size_t(url.size())) != url.size()) _exit(3);
        char c;
        while (read(down[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(up[1]);
    close(down[0]);
    QByteArray url;
    char c;
    while (read(up[0], &c, 1) == 1 && c != '\n')
        url += c;
    close(up[0]);
    OneDriveCtx->ServerPid = pid;
    OneDriveCtx->ServerPipe = down[1];
    OneDriveCtx->ServerURL = QString::fromUtf8(url);
    return !url.isEmpty();
}

void OneDriveBenchStopServer() {
    if (OneDriveCtx->ServerPipe >= 0) close(OneDriveCtx->ServerPipe);
    if (OneDriveCtx->ServerPid > 0) waitpid(OneDriveCtx->ServerPid, nullptr, 0);
}

void BenchClientUpload(benchmark::State& state) {
    for (auto _ : state) {
        qint64 largest = 0;
        const bool ok = OneDriveBenchUpload(&largest);
        state.PauseTiming();
        OneDriveCtx->LargestRead = std::max(OneDriveCtx->LargestRead, largest);
        if (!ok) ++OneDriveCtx->Wrong;
        state.ResumeTiming();
    }
}

size_t OneDriveBenchCollect(char* data, size_t size, size_t count, void* user) {
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

size_t OneDriveBenchRead(char* data, size_t size, size_t count, void* user) {
    const qint64 n = static_cast<QFile*>(user)->read(data, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

void BenchRawPut(benchmark::State& state) {
    const QByteArray auth = "Authorization: Bearer " + OneDriveCtx->Drive->AccessToken().toUtf8();
    const QByteArray sessionURL = (OneDriveCtx->ServerURL +
                                   QStringLiteral("/v1.0/me/drive/special/approot:/raw.bin:/createUploadSession"))
                                      .toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        // A session of its own, outside the measured time.
        QByteArray answer;
        {
            CURL* curl = curl_easy_init();
            static const char body[] = "{\"item\":{\"@microsoft.graph.conflictBehavior\":\"replace\",\"name\":\"raw.bin\"}}";
            struct curl_slist* headers = curl_slist_append(nullptr, auth.constData());
            headers = curl_slist_append(headers, "Content-Type: application/json; charset=UTF-8");
            curl_easy_setopt(curl, CURLOPT_URL, sessionURL.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OneDriveBenchCollect);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
            curl_easy_perform(curl);
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
        }
        const QByteArray upload =
            QJsonDocument::fromJson(answer).object().value(QLatin1String("uploadUrl")).toString().toUtf8();
        QFile file(OneDriveCtx->File);
        if (upload.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no session");
            return;
        }
        const QByteArray range = "Content-Range: bytes 0-" + QByteArray::number(OneDriveBenchBytes - 1) + '/' +
                                 QByteArray::number(OneDriveBenchBytes);
        QByteArray reply;
        state.ResumeTiming();
        CURL* curl = curl_easy_init();
        struct curl_slist* headers = curl_slist_append(nullptr, range.constData());
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_URL, upload.constData());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(OneDriveBenchBytes));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, OneDriveBenchRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &file);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OneDriveBenchCollect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        state.PauseTiming();
        if (rc != CURLE_OK || status >= 300) {
            state.SkipWithError("the raw PUT failed");
            return;
        }
        const QJsonObject item = QJsonDocument::fromJson(reply).object();
        if (item.value(QLatin1String("size")).toInteger() != OneDriveBenchBytes) ++OneDriveCtx->Wrong;
        const QString id = item.value(QLatin1String("id")).toString();
        if (!id.isEmpty()) OneDriveCtx->Drive->Delete(id);
        state.ResumeTiming();
    }
}

int Run(int& argc, char** argv) {
    OneDriveCtx = new TOneDriveBench;
    // Before anything else runs threads in this process.
    if (!OneDriveBenchStartServer()) return 2;
    // Beside the program: the build folder, not the shared temporary one.
    OneDriveCtx->Folder = std::make_unique<QTemporaryDir>(
        QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/onedrive_upload-XXXXXX"));
    LogsDir = OneDriveCtx->Folder->path() + u'/';
    OneDriveCtx->File = OneDriveCtx->Folder->filePath(QStringLiteral("bench.backup_20260101_1000"));
    if (!WriteRandomFile(OneDriveCtx->File, OneDriveBenchBytes)) return 2;
    Settings::Sync::FullLogs.Set(false);
    OneDriveCtx->Drive = std::make_unique<TOneDrive>();
    OneDriveCtx->Drive->SetEndpoints(OneDriveCtx->ServerURL, OneDriveCtx->ServerURL);
    // The service's first refresh token.
    OneDriveCtx->Drive->Setup(QStringLiteral("graph-client"), QStringLiteral("http://localhost:8998/msauth"),
                              QStringLiteral("M.R3_refresh-0"), {});
    OneDriveCtx->Drive->RootFolderID();
    std::printf("upload of %lld bytes in fragments of %lld\n", OneDriveBenchBytes,
                TOneDrive::RoundFragmentSize(OneDriveBenchFragment));

    // One upload first, with the peak reset: what it adds to the process.
    TVerdict v;
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        const qint64 before = OneDriveBenchStatus("VmRSS:");
        qint64 largest = 0;
        if (!OneDriveBenchUpload(&largest)) ++OneDriveCtx->Wrong;
        OneDriveCtx->LargestRead = std::max(OneDriveCtx->LargestRead, largest);
        const qint64 peak = OneDriveBenchStatus("VmHWM:");
        const qint64 bound = TOneDrive::RoundFragmentSize(OneDriveBenchFragment) + OneDriveBenchMemorySlack;
        if (!reset || before < 0 || peak < 0) {
            std::printf("peak memory: not measured\n");
        } else {
            std::printf("peak memory growth of the client during one upload: %lld bytes (limit %lld: one fragment "
                        "and %lld)\n",
                        peak - before, bound, OneDriveBenchMemorySlack);
            if (peak - before > bound) v.AllOk = false;
        }
    }
    const auto reg = [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchClientUpload : BenchRawPut)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    RegisterPair("upload_200MiB", "upload_session", "raw_put", reg, 5);

    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    v.Ratio(*rep, "OneDrive upload session / one raw PUT", "upload_200MiB/upload_session", "upload_200MiB/raw_put",
            0, 1.3, "1.3");
    std::printf("largest read of the file: %lld bytes (limit %lld)\n", OneDriveCtx->LargestRead,
                OneDriveBenchReadLimit);
    if (OneDriveCtx->LargestRead > OneDriveBenchReadLimit) v.AllOk = false;
    v.WrongRuns(OneDriveCtx->Wrong);
    // The program ends without destructors: the 200 MiB file and the
    // service go now.
    OneDriveCtx->Folder.reset();
    OneDriveBenchStopServer();
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_onedrive_upload", Run);
}
