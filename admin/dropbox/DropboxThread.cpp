#include "admin/dropbox/DropboxThread.h"

#include "admin/dropbox/AuthCodeDlg.h"
#include "admin/dropbox/Dropbox.h"
#include "admin/dropbox/DropboxLog.h"
#include "core/platform/VexaError.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr qint64 DropboxCopyBuffer = 1024 * 1024;
constexpr qint64 DropboxChunkSize = 4194304;
constexpr int DropboxChangedMessageID = 1325;

QString DropboxThreadErrorText(const std::exception& e) {
    if (const auto* v = dynamic_cast<const EVexaError*>(&e)) return v->Message();
    return QString::fromUtf8(e.what());
}

// Writes all of Data to Fd; false on failure (errno set).
bool DropboxWriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The copy lives at the root of the program's Dropbox folder.
QString DropboxPathOf(const QString& name) {
    return name.startsWith(u'/') ? name : u'/' + name;
}

[[noreturn]] void DropboxRaiseFileError(const QString& File) {
    throw EVexaError(QStringLiteral("%1: %2").arg(File, QString::fromLocal8Bit(std::strerror(errno))));
}

// An open descriptor that closes itself; Path removed unless Keep.
struct TDropboxTempFile {
    QString Path;
    int Fd = -1;
    bool Keep = false;
    ~TDropboxTempFile() {
        if (Fd >= 0) ::close(Fd);
        if (!Keep && !Path.isEmpty()) ::unlink(QFile::encodeName(Path).constData());
    }
};

void DropboxSyncFolder(const QString& Folder) {
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies Source to Target through a synced temporary file and one rename.
void DropboxKeepCopy(const QString& Source, const QString& Target) {
    const QString folder = QFileInfo(Target).absolutePath();
    QDir().mkpath(folder);
    TDropboxTempFile temp;
    temp.Path = NewTempFileName(folder + u'/', QStringLiteral(".tmp"));
    temp.Fd = ::open(QFile::encodeName(temp.Path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (temp.Fd < 0) DropboxRaiseFileError(temp.Path);
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly)) throw EVexaError(QStringLiteral("%1: %2").arg(Source, in.errorString()));
    QByteArray buffer(DropboxCopyBuffer, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) throw EVexaError(QStringLiteral("%1: %2").arg(Source, in.errorString()));
        if (n == 0) break;
        if (!DropboxWriteAll(temp.Fd, buffer.constData(), size_t(n))) DropboxRaiseFileError(temp.Path);
    }
    if (::fsync(temp.Fd) != 0) DropboxRaiseFileError(temp.Path);
    ::close(temp.Fd);
    temp.Fd = -1;
    if (::rename(QFile::encodeName(temp.Path).constData(), QFile::encodeName(Target).constData()) != 0)
        DropboxRaiseFileError(Target);
    temp.Keep = true;
    DropboxSyncFolder(folder);
}

} // namespace

const QString DropboxNoticeFileName = QStringLiteral("/IMPORTANTABOUTTHISFOLDER.txt");

QByteArray DropboxNoticeText() {
    return "This folder is used by VexaPlanner software installed on one of your computers.\r\n"
           "Files in this folder are managed by VexaPlanner.\r\n"
           "Please do not edit this folder or its content to ensure VexaPlanner's fault-free work with Dropbox.\r\n"
           "To move your database from Dropbox, please start VexaPlanner and use Tools-> Options-> Dropbox menu.";
}

QString DropboxPreDownloadCopyName(const QString& LocalFile) {
    const QFileInfo info(LocalFile);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return GetBackupFolder(LocalFile) + info.completeBaseName() + QStringLiteral("-before-download") + suffix;
}

qint64 InflateOverFile(QIODevice& Compressed, const QString& LocalFile, const QString& KeepCopy,
                       const std::function<void(int Step)>& Step) {
    const QFileInfo local(LocalFile);
    const QString folder = local.absolutePath();
    TDropboxTempFile temp;
    // Beside the local file, so the rename stays within one file system.
    temp.Path = NewTempFileName(folder + u'/', QStringLiteral(".vexa"));
    temp.Fd = ::open(QFile::encodeName(temp.Path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (temp.Fd < 0) DropboxRaiseFileError(temp.Path);

    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EVexaError(QStringLiteral("Invalid server response"));
    struct TInflateEnd {
        z_stream& Z;
        ~TInflateEnd() { inflateEnd(&Z); }
    } end{z};
    QByteArray in(DropboxCopyBuffer, Qt::Uninitialized);
    QByteArray out(DropboxCopyBuffer, Qt::Uninitialized);
    qint64 total = 0;
    int state = Z_OK;
    if (!Compressed.seek(0)) throw EVexaError(QStringLiteral("Invalid server response"));
    while (state != Z_STREAM_END) {
        const qint64 n = Compressed.read(in.data(), in.size());
        if (n <= 0) break; // cut before the stream's end
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = uInt(n);
        while (z.avail_in > 0 && state != Z_STREAM_END) {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            state = inflate(&z, Z_NO_FLUSH);
            // The checksum is verified at the stream's end (Z_DATA_ERROR).
            if (state != Z_OK && state != Z_STREAM_END) throw EVexaError(QStringLiteral("Invalid server response"));
            const size_t produced = size_t(out.size()) - z.avail_out;
            if (!DropboxWriteAll(temp.Fd, out.constData(), produced)) DropboxRaiseFileError(temp.Path);
            total += qint64(produced);
        }
        // Bytes after the stream's end are not a copy the program wrote.
        if (state == Z_STREAM_END && (z.avail_in > 0 || !Compressed.atEnd()))
            throw EVexaError(QStringLiteral("Invalid server response"));
    }
    if (state != Z_STREAM_END) throw EVexaError(QStringLiteral("Invalid server response"));
    if (Step) Step(1);
    if (::fsync(temp.Fd) != 0) DropboxRaiseFileError(temp.Path);
    if (::close(temp.Fd) != 0) {
        temp.Fd = -1;
        DropboxRaiseFileError(temp.Path);
    }
    temp.Fd = -1;
    if (Step) Step(2);
    if (!KeepCopy.isEmpty() && local.exists()) {
        DropboxKeepCopy(LocalFile, KeepCopy);
        DropboxLogAdd(QStringLiteral("Kept ") + LocalFile + QStringLiteral(" as ") + KeepCopy);
    }
    if (Step) Step(3);
    if (::rename(QFile::encodeName(temp.Path).constData(), QFile::encodeName(LocalFile).constData()) != 0)
        DropboxRaiseFileError(LocalFile);
    temp.Keep = true;
    DropboxSyncFolder(folder);
    if (Step) Step(4);
    return total;
}

void DeflateFile(const QString& LocalFile, QIODevice& Target, const std::function<bool()>& Cancelled) {
    QFile file(LocalFile);
    if (!file.open(QIODevice::ReadOnly)) throw EVexaError(QStringLiteral("%1: %2").arg(LocalFile, file.errorString()));
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw EVexaError(QStringLiteral("zlib: deflateInit"));
    struct TDeflateEnd {
        z_stream& Z;
        ~TDeflateEnd() { deflateEnd(&Z); }
    } end{z};
    QByteArray in(DropboxCopyBuffer, Qt::Uninitialized);
    QByteArray out(DropboxCopyBuffer, Qt::Uninitialized);
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        if (Cancelled && Cancelled()) return;
        const qint64 n = file.read(in.data(), in.size());
        if (n < 0) throw EVexaError(QStringLiteral("%1: %2").arg(LocalFile, file.errorString()));
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = uInt(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            const qint64 produced = out.size() - qint64(z.avail_out);
            if (Target.write(out.constData(), produced) != produced)
                throw EVexaError(QStringLiteral("Out of memory while compressing"));
        } while (z.avail_out == 0);
    }
}

// --- TDropboxThread ----------------------------------------------------------------

std::function<void(int Step)> TDropboxThread::ReplaceStepHook;

TDropboxThread::TDropboxThread(const QString& LocalFileName, const QString& DropboxFileName, const QString& Token,
                               const QString& TokenRefresh, const QString& Revision, TDropboxOperation Operation)
    : FOperation(Operation), FLocalFileName(LocalFileName), FDropboxFileName(DropboxFileName), FToken(Token),
      FTokenRefresh(TokenRefresh), FRevision(Revision) {}

TDropboxThread::~TDropboxThread() {
    wait();
    // The record of a finished worker stays listed until its owner frees it.
    Status();
    if (FStatus) FreeStatus(FStatus);
}

TStatusPtr TDropboxThread::Status() {
    std::lock_guard lock(FResultLock);
    if (!FStatus && FStatusID != 0) FStatus = FindStatus(FStatusID);
    return FStatus;
}

bool TDropboxThread::HasClient() {
    std::lock_guard lock(FClientLock);
    return FDropbox != nullptr;
}

void TDropboxThread::CloseConnection() {
    std::lock_guard lock(FClientLock);
    if (FDropbox) FDropbox->HTTP().Cancel();
}

QString TDropboxThread::ErrorMessage() const {
    std::lock_guard lock(FResultLock);
    return FErrorMessage;
}

QString TDropboxThread::Token() const {
    std::lock_guard lock(FResultLock);
    return FToken;
}

QString TDropboxThread::TokenRefresh() const {
    std::lock_guard lock(FResultLock);
    return FTokenRefresh;
}

QString TDropboxThread::Revision() const {
    std::lock_guard lock(FResultLock);
    return FRevision;
}

bool TDropboxThread::UserCancelled() {
    if (StatusCancelled()) FCancelled = true;
    return FCancelled;
}

void TDropboxThread::RequestCode(const QString& URL, QString& Code) {
    Code.clear();
    if (UserCancelled()) return;
    FAuthURL = URL;
    FAuthCode.clear();
    const bool ok = RequestAuthorizationCode(FAuthURL, FAuthCode);
    if (ok) Code = FAuthCode;
}

void TDropboxThread::TransferProgress(qint64 Position, qint64 Total, bool& Cancel) {
    const int text = FOperation == doUpload ? 4356 : 4357;
    SetStatusText(GetLangStr(text) + QStringLiteral(" (") + SizeToText(Position, Total) + u'/' +
                  SizeToText(Total, Total) + u')');
    // The bar counts in KiB, so sizes beyond 2 GiB fit.
    SetStatusPos(int(Position / 1024), int(Total / 1024));
    Cancel = UserCancelled();
}

void TDropboxThread::run() {
    FStatusID = StatusThreadID();
    ShowStatus(QString(), QString(), 0, true);
    auto client = std::make_unique<TDropbox>();
    // An old token of an earlier scheme is not used: the user authorises anew.
    SetupDropboxClient(*client, FToken.isEmpty() ? FTokenRefresh : QString());
    client->OnAuthorizationCodeRequest = [this](const QString& URL, QString& Code) { RequestCode(URL, Code); };
    {
        std::lock_guard lock(FClientLock);
        FDropbox = client.get();
    }
    QString error;
    try {
        if (FOperation == doDownload)
            DoDownload(*client);
        else
            DoUpload(*client);
    } catch (const std::exception& e) {
        error = DropboxThreadErrorText(e);
    }
    // A Cancel pressed at any time makes the result a cancel.
    UserCancelled();
    {
        std::lock_guard lock(FResultLock);
        FToken.clear();
        FTokenRefresh = client->RefreshToken();
    }
    {
        std::lock_guard lock(FClientLock);
        FDropbox = nullptr;
    }
    client.reset();
    if (!error.isEmpty() && !FCancelled) {
        DropboxLogAdd(QStringLiteral("Error: ") + error);
        const QString message = GetLangStr(FOperation == doDownload ? 4364 : 4365);
        {
            std::lock_guard lock(FResultLock);
            FErrorMessage = message;
        }
        ShowMessageBox(message, GetLangStr(80), MB_OK | MB_ICONERROR);
    }
    if (FCancelled) DropboxLogAdd(QStringLiteral("Cancel"));
    FFinished = true;
    HideStatus();
}

void TDropboxThread::DoDownload(TDropbox& Client) {
    DropboxLogAdd(QStringLiteral("Download ") + FLocalFileName + QStringLiteral("  ") + FDropboxFileName +
                  QStringLiteral("  ") + FRevision);
    SetStatusText(GetLangStr(4352));
    TDFileInfo* entry = Client.FindFile(DropboxPathOf(FDropboxFileName));
    if (!entry || entry->Revision() == FRevision || UserCancelled()) return;
    DropboxLogAdd(QStringLiteral("Dropbox Revision ") + FRevision);
    Client.OnDownloadProgress = [this](qint64 Position, qint64 Total, bool& Cancel) {
        TransferProgress(Position, Total, Cancel);
    };
    SetStatusText(GetLangStr(4357) + QStringLiteral("..."));
    // The compressed copy goes to a private temporary file, not memory: a
    // database can be larger than what the program may hold.
    QTemporaryFile stream;
    if (!stream.open()) throw EVexaError(stream.fileTemplate() + QStringLiteral(": ") + stream.errorString());
    Client.Download(entry, stream);
    DropboxLogAdd(QStringLiteral("Download %1").arg(stream.size()));
    if (UserCancelled()) return;
    // A copy shorter or longer than Dropbox says is not the file.
    if (quint64(stream.size()) != entry->Size()) throw EVexaError(QStringLiteral("Invalid server response"));
    const qint64 size =
        InflateOverFile(stream, FLocalFileName, DropboxPreDownloadCopyName(FLocalFileName), ReplaceStepHook);
    DropboxLogAdd(QStringLiteral("FileSize %1").arg(size));
    std::lock_guard lock(FResultLock);
    FRevision = entry->Revision();
}

void TDropboxThread::DoUpload(TDropbox& Client) {
    DropboxLogAdd(QStringLiteral("Upload ") + FLocalFileName + QStringLiteral("  ") + FDropboxFileName +
                  QStringLiteral("  ") + FRevision);
    SetStatusText(GetLangStr(4350));
    TDFileInfo* first = nullptr;
    if (Client.FindFirst(first, QString()) != 0) {
        QBuffer notice;
        notice.setData(DropboxNoticeText());
        notice.open(QIODevice::ReadOnly);
        Client.Upload(notice, DropboxNoticeFileName);
    }
    if (!FRevision.isEmpty()) {
        TDFileInfo* entry = Client.FindFile(DropboxPathOf(FDropboxFileName));
        if (UserCancelled()) return;
        if (entry && entry->Revision() != FRevision) {
            // Another computer uploaded since this one took its copy.
            DropboxLogAdd(QStringLiteral("Dropbox Revision ") + entry->Revision());
            FOverwrite = ShowMessageBox(GetLangStr(4361), GetLangStr(82), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
            if (!FOverwrite) return;
        }
    }
    Client.OnUploadProgress = [this](qint64 Position, qint64 Total, bool& Cancel) {
        TransferProgress(Position, Total, Cancel);
    };
    SetStatusText(GetLangStr(4356) + QStringLiteral("..."));
    QTemporaryFile stream;
    if (!stream.open()) throw EVexaError(stream.fileTemplate() + QStringLiteral(": ") + stream.errorString());
    DeflateFile(FLocalFileName, stream, [this] { return UserCancelled(); });
    if (UserCancelled()) return;
    DropboxLogAdd(QStringLiteral("Upload %1").arg(stream.size()));
    TDFileInfo* entry = Client.UploadChunked(&stream, DropboxPathOf(FDropboxFileName), DropboxChunkSize);
    if (UserCancelled() || !entry) return;
    {
        std::lock_guard lock(FResultLock);
        FRevision = entry->Revision();
    }
    DropboxLogAdd(QStringLiteral("Upload Revision ") + entry->Revision());
}

// --- TDropboxCheckThread -----------------------------------------------------------

std::atomic<int> TDropboxCheckThread::IntervalMs{300000};

TDropboxCheckThread::TDropboxCheckThread(const QString& DropboxFileName, const QString& Token,
                                         const QString& TokenRefresh, const QString& Revision, QObject* Wnd)
    : FDropboxFileName(DropboxFileName), FToken(Token), FTokenRefresh(TokenRefresh), FRevision(Revision),
      FWnd(Wnd) {}

TDropboxCheckThread::~TDropboxCheckThread() {
    Stop();
    wait();
}

void TDropboxCheckThread::Stop() {
    std::lock_guard lock(FLock);
    FStop = true;
    if (FDropbox) FDropbox->HTTP().Cancel();
    FWake.notify_all();
}

QString TDropboxCheckThread::Revision() const {
    std::lock_guard lock(FLock);
    return FRevision;
}

void TDropboxCheckThread::run() {
    DropboxLogAdd(QStringLiteral("StartCheck ") + FRevision);
    TDropbox client;
    SetupDropboxClient(client, FToken.isEmpty() ? FTokenRefresh : QString());
    // A check never asks: without a usable token it finds nothing.
    {
        std::lock_guard lock(FLock);
        FDropbox = &client;
    }
    for (;;) {
        {
            std::unique_lock lock(FLock);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(IntervalMs.load());
            if (FWake.wait_until(lock, until, [this] { return FStop; })) break;
        }
        try {
            Check(client);
        } catch (const std::exception& e) {
            DropboxLogAdd(QStringLiteral("Check: ") + DropboxThreadErrorText(e));
        }
        client.ClearFindCache();
    }
    {
        std::lock_guard lock(FLock);
        FDropbox = nullptr;
    }
    DropboxLogAdd(QStringLiteral("EndCheck ") + Revision());
}

void TDropboxCheckThread::Check(TDropbox& Client) {
    TDFileInfo* entry = Client.FindFile(DropboxPathOf(FDropboxFileName));
    if (!entry) return;
    DropboxLogAdd(QStringLiteral("Revision: ") + entry->Revision());
    DropboxLogAdd(QStringLiteral("Modified: ") + DateTimeToStr(entry->ClientModified()));
    std::lock_guard lock(FLock);
    if (FStop || entry->Revision() == FRevision) return;
    FRevision = entry->Revision();
    if (FWnd) QCoreApplication::postEvent(FWnd, new QEvent(QEvent::Type(DropboxChangedMessageID)));
}

namespace {

std::mutex DropboxCheckLock;
std::unique_ptr<TDropboxCheckThread> DropboxCheck;

} // namespace

void StartDropboxCheck(const QString& DropboxFileName, const QString& Token, const QString& TokenRefresh,
                       const QString& Revision, QObject* Wnd) {
    StopDropboxCheck();
    std::lock_guard lock(DropboxCheckLock);
    DropboxCheck = std::make_unique<TDropboxCheckThread>(DropboxFileName, Token, TokenRefresh, Revision, Wnd);
    DropboxCheck->start(QThread::LowPriority);
}

void StopDropboxCheck() {
    std::unique_ptr<TDropboxCheckThread> thread;
    {
        std::lock_guard lock(DropboxCheckLock);
        thread = std::move(DropboxCheck);
    }
    // Its own flag: the stop cannot reach another thread or get lost.
    if (thread) {
        thread->Stop();
        thread->wait();
    }
}

bool DropboxCheckRunning() {
    std::lock_guard lock(DropboxCheckLock);
    return DropboxCheck && DropboxCheck->isRunning();
}
