// Cost of the Drive client's resumable upload (the session request, then the
// content streamed from the file in one PUT) against one raw libcurl PUT of
// the same file's bytes, streamed from the file, to a session of the same
// loopback service. Limit: 1.3x; the client reads the file one piece at a
// time (at most 1 MiB a read), never whole.

#include "bench/BenchSupport.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "sync/google/GoogleDrive.h"
#include "testing/GoogleDriveServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <memory>

using namespace vexabench;

namespace {

// The same figure sizes the file on disk, is the length announced for the raw PUT and is what the
// client's result must report: 200 x 1024 x 1024 = 209,715,200 bytes.
constexpr qint64 DriveBenchBytes = 200LL * 1024 * 1024;
constexpr qint64 DriveBenchReadLimit = 1024 * 1024;

// The file, remembering its largest single read.
class TWatchedFile : public QFile {
public:
    using QFile::QFile;
    // This holds the size asked for, not the bytes delivered: a 1 MiB request near the end of the
    // file that yields 10 bytes still counts as 1 MiB.
    qint64 LargestRead = 0;

protected:
    // QFile's reads from the device end up here, so the override sees the request sizes whichever
    // read function the client calls.
    qint64 readData(char* data, qint64 max) override {
        LargestRead = std::max(LargestRead, max);
        return QFile::readData(data, max);
    }
};

// Shared state of both benchmark functions and Run, which builds it from top to bottom: the file
// needs the folder, and the client needs the server's URL.
struct TDriveBench {
    std::unique_ptr<QTemporaryDir> Folder;
    QString File;
    std::unique_ptr<vexatest::GoogleDriveServer> Server;
    std::unique_ptr<TGoogleDrive> Drive;
    // The maximum over the client uploads of the whole run; the raw PUT uses a plain QFile and
    // does not touch it.
    qint64 LargestRead = 0;
    int Wrong = 0;
};
// The benchmark functions receive nothing but the state, so they reach the set-up through this
// pointer. Run sets it before it registers them.
TDriveBench* DriveCtx = nullptr;

void BenchClientUpload(benchmark::State& state) {
    for (auto _ : state) {
        TWatchedFile file(DriveCtx->File);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no file");
            return;
        }
        TGDFileInfo* uploaded = DriveCtx->Drive->Upload(file, QStringLiteral("bench.backup_20260101_1000"),
                                                        QString(), QString(), false);
        // From here on the clock stands still: checking and removing the result is not part of the
        // upload's cost.
        state.PauseTiming();
        DriveCtx->LargestRead = std::max(DriveCtx->LargestRead, file.LargestRead);
        // A null result or a wrong size does not stop the run; it is counted here and handed to
        // the verdict at the end.
        if (!uploaded || uploaded->Size() != quint64(DriveBenchBytes)) ++DriveCtx->Wrong;
        // The entry is used for the last time before Clear() empties the client's state, so this
        // order matters.
        if (uploaded) DriveCtx->Drive->Delete(*uploaded, false);
        DriveCtx->Drive->Clear();
        state.ResumeTiming();
    }
}

size_t DriveBenchHeader(char* data, size_t size, size_t count, void* user) {
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // The name is compared in lower case, but the value keeps its case. "Location: Abc" loses the
    // 9 characters of "location:" and the blank, which leaves "Abc". The line arrives without a
    // terminating zero, hence the explicit length above.
    if (line.toLower().startsWith("location:")) *static_cast<QByteArray*>(user) = line.mid(9).trimmed();
    // libcurl ends the transfer with an error if a callback reports fewer bytes than it was given.
    return size * count;
}

size_t DriveBenchRead(char* data, size_t size, size_t count, void* user) {
    const qint64 n = static_cast<QFile*>(user)->read(data, qint64(size * count));
    // A read error is -1, which as a size_t would be a huge count, so it becomes libcurl's abort
    // code. Zero tells libcurl that the data has ended.
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

size_t DriveBenchDiscard(char*, size_t size, size_t count, void*) {
    // Without a write callback libcurl would print the answer's body to standard output, among the
    // results.
    return size * count;
}

void BenchRawPut(benchmark::State& state) {
    const QByteArray auth = "Authorization: Bearer " + DriveCtx->Drive->AccessToken().toUtf8();
    const QByteArray sessionURL =
        (DriveCtx->Server->URL() + QStringLiteral("/upload/drive/v2/files?uploadType=resumable")).toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        // A session of its own, outside the measured time.
        QByteArray location;
        {
            CURL* curl = curl_easy_init();
            // libcurl keeps the pointer of CURLOPT_POSTFIELDS without copying the text, so the
            // body must live until the request is done. Its title "raw" is what the clean-up below
            // searches for.
            static const char body[] = "{\"title\": \"raw\"}";
            struct curl_slist* headers = curl_slist_append(nullptr, auth.constData());
            headers = curl_slist_append(headers, "Content-Type: application/json; charset=UTF-8");
            headers = curl_slist_append(headers, "X-Upload-Content-Type: application/octet-stream");
            curl_easy_setopt(curl, CURLOPT_URL, sessionURL.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, DriveBenchHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, &location);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DriveBenchDiscard);
            // The result code is not needed here: a request that brings no Location line leaves
            // location empty, and the check below ends the benchmark.
            curl_easy_perform(curl);
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
        }
        // A new file object for each iteration starts at offset 0; one kept from the last PUT
        // would stand at its end.
        QFile file(DriveCtx->File);
        if (location.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no session");
            return;
        }
        state.ResumeTiming();
        CURL* curl = curl_easy_init();
        struct curl_slist* headers = curl_slist_append(nullptr, auth.constData());
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        // An empty value removes the "Expect: 100-continue" header that libcurl adds to large
        // uploads, and with it the wait for the server's interim answer.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_URL, location.constData());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // The known length is sent as Content-Length. The cast matters because curl_easy_setopt
        // takes variable arguments and reads a curl_off_t here.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(DriveBenchBytes));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, DriveBenchRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &file);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DriveBenchDiscard);
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        state.PauseTiming();
        // libcurl reports CURLE_OK for an HTTP error answer too, as CURLOPT_FAILONERROR is not
        // set, so the status needs its own check.
        if (rc != CURLE_OK || status >= 300) {
            state.SkipWithError("the raw PUT failed");
            return;
        }
        // The raw PUT went past the client, so the client has to look the document up by its title
        // before it can delete it.
        DriveCtx->Drive->Clear();
        DriveCtx->Drive->FindByName(QStringLiteral("raw"));
        for (int i = 0; i < DriveCtx->Drive->DocumentsCount(); ++i)
            DriveCtx->Drive->Delete(*DriveCtx->Drive->GetDocument(i), false);
        DriveCtx->Drive->Clear();
        state.ResumeTiming();
    }
}

// Returns 0 when the limits hold, 1 when one is exceeded or an upload was wrong, and 2 when the
// test file cannot be written.
int Run(int& argc, char** argv) {
    DriveCtx = new TDriveBench;
    // Beside the program: the build folder, not the shared temporary one.
    DriveCtx->Folder = std::make_unique<QTemporaryDir>(
        QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/gdrive_upload-XXXXXX"));
    LogsDir = DriveCtx->Folder->path() + u'/';
    DriveCtx->File = DriveCtx->Folder->filePath(QStringLiteral("bench.backup_20260101_1000"));
    if (!WriteRandomFile(DriveCtx->File, DriveBenchBytes)) return 2;
    Settings::Sync::FullLogs.Set(false);
    DriveCtx->Server = std::make_unique<vexatest::GoogleDriveServer>();
    DriveCtx->Server->SetRecordedBodyLimit(4096);
    DriveCtx->Drive = std::make_unique<TGoogleDrive>();
    DriveCtx->Drive->SetEndpoints(DriveCtx->Server->URL(), DriveCtx->Server->URL());
    DriveCtx->Drive->ClientID = QStringLiteral("drive-client");
    DriveCtx->Drive->ClientSecret = QStringLiteral("drive-secret");
    DriveCtx->Drive->SetRefreshToken(QStringLiteral("1//refresh-0"));
    // The token and the root folder are asked for before anything is timed. The raw side also
    // reads AccessToken() for its own header, so the token must be there by then.
    DriveCtx->Drive->CheckToken();
    DriveCtx->Drive->RootFolderID();
    std::printf("upload of %lld bytes\n", DriveBenchBytes);

    // One upload per run, measured by wall clock: much of an upload is waiting for the socket,
    // which CPU time would leave out.
    const auto reg = [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchClientUpload : BenchRawPut)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    // The verdict finds the results by these names joined with a slash, as in
    // "upload_200MiB/raw_put"; a name changed here must change there too.
    RegisterPair("upload_200MiB", "resumable_session", "raw_put", reg, 5);

    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "resumable Drive upload / one raw PUT", "upload_200MiB/resumable_session",
            "upload_200MiB/raw_put", 0, 1.3, "1.3");
    std::printf("largest read of the file: %lld bytes (limit %lld)\n", DriveCtx->LargestRead,
                DriveBenchReadLimit);
    // A read of exactly 1,048,576 bytes still passes. One byte more fails the program even if the
    // time ratio is good.
    if (DriveCtx->LargestRead > DriveBenchReadLimit) v.AllOk = false;
    v.WrongRuns(DriveCtx->Wrong);
    // The program ends without destructors: the 200 MiB file goes now.
    DriveCtx->Folder.reset();
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_gdrive_upload", Run);
}
