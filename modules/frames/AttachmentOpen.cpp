/*
 * Opens an attachment and brings edits of its temporary copy back into the database.
 * OpenAttachment hands links of non-message items to the desktop and offers invitations and mail
 * files to installed hooks; what remains is written, decrypted if need be, to a private file in
 * TempDir. A TFileRunThread then opens that copy, watches its folder and asks on the
 * user-interface thread whether to store a change. The watches share one stop event, which the
 * database's stop-threads event sets and its start-threads event resets. The copy must be complete
 * before the thread starts, because its first write time is the baseline for detecting changes.
 */
#include "modules/frames/AttachmentOpen.h"

#include "core/db/DBEvents.h"
#include "core/items/Attachment.h"
#include "core/items/BlobStreams.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemWrites.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/platform/FormatText.h"
#include "core/platform/ManualResetEvent.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/TempFiles.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int AttOpenTextStoreBack = 2301;
constexpr int AttOpenTextDecryptedChanged = 2315;
constexpr int AttOpenCaptionError = 80;
constexpr int AttOpenCaptionWarning = 81;
constexpr int AttOpenCaptionQuestion = 82;
constexpr int AttOpenCaptionInformation = 83;

// Guards the two hooks and the service below. Users copy the value under the lock and call it
// after release, since a hook that came back here would deadlock on this non-recursive mutex.
std::mutex AttOpenHooksLock;
TImportICalAttachmentHook AttOpenICalHook;
TShowMessageFromStreamHook AttOpenMessageHook;
std::shared_ptr<IOpenPGPService> AttOpenPGP;

// Counts thread objects from constructor to destructor, not just running bodies, so WaitForAll
// also covers threads waiting for deletion.
std::atomic<int> AttOpenRunning{0};
// 0 keeps the real pauses; a positive value replaces each one, so with 10 both the 500 and the
// 1000 ms pause last 10 ms.
std::atomic<int> AttOpenPauseMs{0};

int AttOpenScaled(int Milliseconds) {
    const int fixed = AttOpenPauseMs.load();
    return fixed > 0 ? fixed : Milliseconds;
}

// Runs Step on the user-interface thread and waits for it; directly where
// there is no application or when already on it.
template <class F> void AttOpenOnUI(F&& Step) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread one is already on would deadlock, hence the direct
    // call.
    if (!app || QThread::currentThread() == app->thread()) {
        Step();
        return;
    }
    // The worker sleeps until the application's event loop has run Step, so the user-interface
    // thread must keep processing events while it waits for a worker.
    QMetaObject::invokeMethod(app, std::forward<F>(Step), Qt::BlockingQueuedConnection);
}

// The temporary folder without its trailing "/".
QString AttOpenTempFolder() {
    if (TempDir.isEmpty()) return QString();
    return QDir::cleanPath(QFileInfo(TempDir).absoluteFilePath());
}

// A file of TempDir opened for writing from its start, mode 0600; links are
// never followed. Raises when it cannot be opened.
void AttOpenWritePrivate(const QString& Path, const std::function<void(QIODevice&)>& Write) {
    const QByteArray native = QFile::encodeName(Path);
    // There is no O_EXCL because the file usually exists already, reserved empty by
    // CreateTempAttachmentCopy. The mode given here counts only for a new file and is narrowed by
    // the umask, so fchmod sets it again.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Path, QString::fromLocal8Bit(strerror(errno))));
    ::fchmod(fd, 0600);
    QFile file;
    // On success QFile owns the descriptor and closes it; on failure it is still ours and is
    // closed by hand.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Path, file.errorString()));
    }
    try {
        Write(file);
        // QFile buffers its writes, so a full disk may show up only at this flush.
        if (!file.flush()) throw EStreamError(QStringLiteral("Stream write error: %1").arg(file.errorString()));
        file.close();
    } catch (...) {
        // A half-written copy must not stay behind, so it is closed and removed before the error
        // goes on to the caller.
        file.close();
        QFile::remove(Path);
        throw;
    }
}

} // namespace

void WriteAttachmentContents(TAttachment& Attachment, QIODevice& Device) {
    // For a link into the temporary folder whose data is not loaded, the file itself is the
    // content and is copied in pieces of 1 MiB at most, so a large one is never held in memory
    // whole.
    if (Attachment.IsLink() && IsInTempFolder(Attachment.FileName()) && !Attachment.DataLoaded()) {
        QFile source(Attachment.FileName());
        if (!source.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Attachment.FileName(), source.errorString()));
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
                throw EStreamError(QStringLiteral("Stream read error: %1").arg(source.errorString()));
            // A short write counts as a failure too, otherwise the copy would lose bytes
            // unnoticed.
            if (Device.write(chunk) != chunk.size())
                throw EStreamError(QStringLiteral("Stream write error: %1").arg(Device.errorString()));
        }
        return;
    }
    Attachment.StoreDataToStream(Device);
}

namespace {

bool AttOpenParentIsMessage(const TAttachment& Attachment) {
    // The list's parent wins; the attachment's own idParent counts only when the list has 0. Ids
    // of 0 or below are never taken for a message.
    const qint64 parent = Attachment.List().idParent() != 0 ? Attachment.List().idParent() : Attachment.idParent;
    return parent > 0 && ItemTypeOfID(parent) == itMessage;
}

void AttOpenSetStop() {
    AttachmentWatchStopEvent().Set();
}
void AttOpenResetStop() {
    AttachmentWatchStopEvent().Reset();
}

} // namespace

void SetImportICalAttachmentHook(TImportICalAttachmentHook Hook) {
    std::lock_guard<std::mutex> guard(AttOpenHooksLock);
    AttOpenICalHook = std::move(Hook);
}

void SetShowMessageFromStreamHook(TShowMessageFromStreamHook Hook) {
    std::lock_guard<std::mutex> guard(AttOpenHooksLock);
    AttOpenMessageHook = std::move(Hook);
}

void SetOpenPGPService(std::shared_ptr<IOpenPGPService> Service) {
    std::lock_guard<std::mutex> guard(AttOpenHooksLock);
    AttOpenPGP = std::move(Service);
}

// The returned shared pointer keeps the service alive through a running decryption even if
// SetOpenPGPService replaces it meanwhile.
std::shared_ptr<IOpenPGPService> OpenPGPService() {
    std::lock_guard<std::mutex> guard(AttOpenHooksLock);
    return AttOpenPGP;
}

// Compares exactly, so it needs the lower-case result of LowerExtension: ".ICS" would not match.
bool IsInvitationExtension(const QString& Extension) {
    return Extension == QLatin1String(".ics") || Extension == QLatin1String(".ical") ||
           Extension == QLatin1String(".ifb") || Extension == QLatin1String(".icalendar") ||
           Extension == QLatin1String(".vcs");
}

QString AttachmentBaseName(const QString& FileName) {
    // Both separators count, since a stored name may come from another system: "C:\docs\a.pdf"
    // gives "a.pdf", and a name ending in a separator gives an empty string.
    const qsizetype slash = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    return slash < 0 ? FileName : FileName.mid(slash + 1);
}

QString LowerExtension(const QString& FileName) {
    const QString name = AttachmentBaseName(FileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Looking at the last component only keeps dots in folder names out: "a.tar.GZ" gives ".gz",
    // "dir.x/readme" gives an empty string.
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool IsInTempFolder(const QString& FileName) {
    // Every string contains the empty string, so without the first test an unset TempDir would
    // match all names.
    return !TempDir.isEmpty() && FileName.contains(TempDir);
}

// Returns the path of an empty file that already exists, which reserves the name until the caller
// fills it.
QString CreateTempAttachmentCopy(const QString& FileName) {
    const QString folder = AttOpenTempFolder();
    if (folder.isEmpty()) throw EFCreateError(QStringLiteral("There is no temporary folder."));
    // Names come from mail and other databases: only the last component,
    // made valid, and always directly inside the temporary folder.
    const QString name = ValidFileName(AttachmentBaseName(FileName));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = UniqueFileName(folder + u'/' + name);
        // Compares with the cleaned folder path, without trailing "/", because absolutePath
        // returns it in that form.
        if (QFileInfo(path).absolutePath() != folder)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\": it would lie outside the temporary folder.").arg(path));
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL makes creation the real uniqueness test: if another program takes the name after
        // UniqueFileName chose it, open fails with EEXIST and the loop asks for a new name. Other
        // errors end the attempt at once.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    }
    throw EFCreateError(QStringLiteral("Cannot create a temporary copy of \"%1\".").arg(name));
}

// Failures derived from std::exception are logged and turned into false here, so callers must look
// at the result.
bool DecryptToFile(TAttachment& Attachment, const QString& FileName, QWidget* Owner) {
    const bool temporary = IsInTempFolder(FileName);
    try {
        const std::shared_ptr<IOpenPGPService> service = OpenPGPService();
        if (!service) throw EVexaError(QStringLiteral("OpenPGP decryption is not available."));
        QByteArray data;
        {
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            Attachment.StoreDataToStream(buffer);
        }
        TPGPSignatureResult signature;
        if (temporary) {
            AttOpenWritePrivate(FileName, [&](QIODevice& out) {
                service->DecryptAndVerify(Attachment.List().DB(), data, out, Owner, signature);
            });
        } else {
            // A failure leaves a file already there as it was.
            QSaveFile out(FileName);
            if (!out.open(QIODevice::WriteOnly))
                throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, out.errorString()));
            service->DecryptAndVerify(Attachment.List().DB(), data, out, Owner, signature);
            if (!out.commit())
                throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, out.errorString()));
        }
        // The signature is reported after the output is complete. An invalid one changes the box
        // to a warning, but the file stays and the result is still true.
        if (signature.Checked)
            ShowMessageBoxOwned(Owner, signature.Text,
                                GetLangStr(signature.Valid ? AttOpenCaptionInformation : AttOpenCaptionWarning),
                                signature.Valid ? MB_ICONINFORMATION : MB_ICONWARNING);
        return true;
    } catch (const std::exception& error) {
        const EVexaError* vexa = dynamic_cast<const EVexaError*>(&error);
        const QString message = vexa ? vexa->Message() : QString::fromUtf8(error.what());
        LogCurrentException();
        // An error whose text is "Cancel" gets no message box, yet it still returns false like
        // other failures.
        if (message != QLatin1String("Cancel"))
            ShowMessageBoxOwned(Owner, message, GetLangStr(AttOpenCaptionError), MB_ICONERROR);
        // AttOpenWritePrivate removes its own partial file, but an earlier failure, such as no
        // service installed, would leave the reserved empty one.
        if (temporary) QFile::remove(FileName);
        return false;
    }
}

bool OpenAttachment(TAttachment& Attachment, bool ReadOnly, QWidget* Owner) {
    const QString name = Attachment.FileName();
    const bool ofMessage = AttOpenParentIsMessage(Attachment);
    // Links that belong to a message do not leave here; they go on to the hooks or become a
    // temporary copy like stored attachments.
    if (Attachment.IsLink() && !ofMessage) {
        // A linked file or address: the desktop opens it, nothing is watched.
        // A file path that is gone asks whether to drop the link (raises).
        OpenLink(name, QString(), true);
        return true;
    }
    const QString extension = LowerExtension(name);
    TDB& db = Attachment.List().DB();
    if (ofMessage && IsInvitationExtension(extension)) {
        TImportICalAttachmentHook hook;
        {
            std::lock_guard<std::mutex> guard(AttOpenHooksLock);
            hook = AttOpenICalHook;
        }
        if (hook) {
            TMemoryStream& stream = Attachment.GetDataStream();
            // The stream's position may have been left anywhere by an earlier reader, so the hook
            // gets it rewound.
            stream.SetPosition(0);
            if (!Attachment.InviteEMail.isEmpty())
                return hook(stream, Attachment.InviteAccepted, Attachment.InviteEMail, Attachment.InviteUserName);
            return hook(stream, false, QString(), QString());
        }
    }
    if (extension == QLatin1String(".eml")) {
        TShowMessageFromStreamHook hook;
        {
            std::lock_guard<std::mutex> guard(AttOpenHooksLock);
            hook = AttOpenMessageHook;
        }
        // Without a hook or a mail account the mail file is treated like any other and opened from
        // a copy by the desktop.
        if (hook && HasMailAccount(db, true)) {
            TMemoryStream& stream = Attachment.GetDataStream();
            stream.SetPosition(0);
            hook(stream);
            return true;
        }
    }
    const QString copy = CreateTempAttachmentCopy(name);
    bool decrypted = false;
    if (IsEncryptedExtension(extension)) {
        if (!DecryptToFile(Attachment, copy, Owner)) {
            QFile::remove(copy);
            // True although nothing opened: DecryptToFile has already told the user, or the user
            // cancelled.
            return true;
        }
        decrypted = true;
    } else {
        AttOpenWritePrivate(copy, [&](QIODevice& out) { WriteAttachmentContents(Attachment, out); });
    }
    // The thread deletes itself after finishing, so no pointer is kept. It holds the database by
    // address, so db must outlive it.
    auto* watch = new TFileRunThread(db, copy, Attachment.idAttachment, true, ReadOnly, decrypted);
    watch->start();
    return true;
}

// --- Edit watch --------------------------------------------------------------

TFileWriteTime ReadFileWriteTime(const QString& FileName) {
    TFileWriteTime result;
    struct stat st {};
    // A missing file, or one that is not a regular file, gives a result with Valid false, which
    // callers test before comparing times.
    if (::stat(QFile::encodeName(FileName).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return result;
    result.Valid = true;
    result.Size = st.st_size;
    result.Time = st.st_mtim;
    return result;
}

bool FileLockedByOther(const QString& FileName) {
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // Only "busy" errors count as locked; a missing file or a refused permission reports false.
    if (fd < 0) return errno == ETXTBSY || errno == EBUSY;
    bool locked = false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_GETLK only asks: it sets l_type to F_UNLCK when nothing stands in the way. Length 0 covers
    // the whole file, and locks of this process are not reported.
    if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) locked = true;
    if (!locked) {
        // On Linux, flock locks are usually separate from fcntl locks, so both are tested. The
        // trial lock does not wait and is dropped at once.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            locked = errno == EWOULDBLOCK;
        else
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return locked;
}

TFileRunThread::TFileRunThread(TDB& DB, const QString& FileName, qint64 idAttachment, bool FileTemporary,
                               bool ReadOnly, bool Decrypted)
    : FDB(&DB), FFileName(FileName), FidAttachment(idAttachment), FFileTemporary(FileTemporary),
      FReadOnly(ReadOnly), FDecrypted(Decrypted) {
    ++AttOpenRunning;
    // Frees itself once its body has ended.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TFileRunThread::~TFileRunThread() {
    // Destroying a QThread that still runs aborts the program, so the destructor waits, and only
    // then lowers the count.
    wait();
    --AttOpenRunning;
}

int TFileRunThread::Running() {
    return AttOpenRunning.load();
}

// Does not set the stop event itself; unless something else does, watches of open copies run on
// and this returns false after TimeoutMs.
bool TFileRunThread::WaitForAll(int TimeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (AttOpenRunning.load() > 0) {
        if (clock.elapsed() > TimeoutMs) return false;
        // Workers may be blocked in AttOpenOnUI, so events must be processed here or both sides
        // would wait for each other. Deferred deletions are not delivered by processEvents, so the
        // next line sends them; only they bring the count to 0.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

void TFileRunThread::SetSettlePauseForTesting(int Milliseconds) {
    AttOpenPauseMs = Milliseconds;
}

bool TFileRunThread::Pause(int Milliseconds) {
    // True when the pause ran its full length, false when the stop event cut it short.
    return !AttachmentWatchStopEvent().Wait(AttOpenScaled(Milliseconds));
}

void TFileRunThread::run() {
    TManualResetEvent& stop = AttachmentWatchStopEvent();
    int notify = -1;
    // Closes the notification and disposes of the copy. A file that is not temporary is never
    // deleted.
    auto finish = [&] {
        if (notify >= 0) ::close(notify);
        if (!FFileTemporary) return;
        // A copy another program still holds, or one that cannot be
        // deleted, goes at program end.
        if (QFileInfo::exists(FFileName) && (FileLockedByOther(FFileName) || !QFile::remove(FFileName)))
            AddTempFileToDelete(FFileName);
    };
    try {
        if (FFileTemporary)
            while (!QFileInfo::exists(FFileName))
                if (stop.Wait(100)) {
                    finish();
                    return;
                }
        // The baseline is taken before the desktop opens the file, so a program that saves at once
        // is still noticed.
        FindData1 = ReadFileWriteTime(FFileName);
        AttOpenOnUI([this] {
            // This runs inside the application's event loop, which exceptions must not enter.
            try {
                if (!OpenLink(FFileName)) AddLog(QStringLiteral("Attachment not opened: %1").arg(FFileName));
            } catch (...) {
                LogCurrentException();
            }
        });
        if (!FFileTemporary) return;
        if (!Pause(500)) {
            finish();
            return;
        }
        // The desktop's opener gives no process to wait for: only ".docx"
        // keeps the rule of ending after its first offered change.
        const bool noWait = IsNoWaitExtension(LowerExtension(FFileName));
        const QFileInfo copyInfo(FFileName);
        const QByteArray copyName = QFile::encodeName(copyInfo.fileName());
        notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        // The folder is watched rather than the file, because many editors save by renaming a new
        // file over the old one, and a watch on the file would stay with the replaced one.
        if (notify >= 0 &&
            ::inotify_add_watch(notify, QFile::encodeName(copyInfo.absolutePath()).constData(),
                                IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB) < 0) {
            ::close(notify);
            notify = -1;
        }
        if (notify < 0) AddLog(QStringLiteral("No change notification for %1: checked every second").arg(FFileName));
        // A save made before the notification was in place counts too.
        const TFileWriteTime opened = ReadFileWriteTime(FFileName);
        bool savedEarly = opened.Valid && !opened.SameTime(FindData1);
        for (;;) {
            pollfd fds[2] = {{stop.ReadFD(), POLLIN, 0}, {notify, POLLIN, 0}};
            // With notifications the wait has no limit, without them it wakes every 1000 ms, and
            // after an early save it does not wait, so that save is examined immediately.
            const int ready = savedEarly ? 0 : ::poll(fds, notify >= 0 ? 2 : 1, notify >= 0 ? -1 : 1000);
            if (stop.IsSet()) break;
            if (ready < 0 && errno != EINTR) break;
            // Without notifications each wake-up is a reason to look at the file.
            bool ours = notify < 0 || savedEarly;
            savedEarly = false;
            if (notify >= 0 && (fds[1].revents & POLLIN)) {
                alignas(inotify_event) char buffer[16384];
                // The descriptor does not block, so reading goes on until nothing is left; one
                // read can hold several events.
                for (;;) {
                    const ssize_t length = ::read(notify, buffer, sizeof buffer);
                    if (length <= 0) break;
                    for (ssize_t at = 0; at < length;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                        // The folder's other files raise events too, so only those carrying the
                        // copy's name count.
                        if (event->len > 0 && copyName == QByteArray(event->name)) ours = true;
                        // Events vary in length: the fixed header is followed by len bytes of
                        // padded name.
                        at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
                    }
                }
            }
            if (!ours) continue;
            // Two readings a pause apart show whether writing has ended: if size or time differs
            // between them, the program is still saving and the loop waits for the next event.
            const TFileWriteTime before = ReadFileWriteTime(FFileName);
            if (!Pause(1000)) break;
            FindData2 = ReadFileWriteTime(FFileName);
            // The editing program has let go: not locked, unchanged over the pause.
            if (!FindData2.Valid || FindData2.SameTime(FindData1) || !before.Valid || !before.SameTime(FindData2) ||
                before.Size != FindData2.Size || FileLockedByOther(FFileName))
                continue;
            // Blocks until the user has answered; saves made meanwhile queue in the notification
            // and are examined on the next round.
            AttOpenOnUI([this] { ChangeCheck(); });
            if (noWait) break;
        }
    } catch (...) {
        LogCurrentException();
    }
    finish();
}

void TFileRunThread::ChangeCheck() {
    // Once the database closes (stop-threads step), nothing is stored back.
    if (AttachmentWatchStopEvent().IsSet()) return;
    if (FReadOnly) return;
    // Read again, as the file may have changed while this call waited for the user-interface
    // thread.
    FindData2 = ReadFileWriteTime(FFileName);
    if (!FindData2.Valid || FindData2.SameTime(FindData1)) return;
    if (FDecrypted) {
        // Never stored: every later change warns again.
        ShowMessageBox(GetLangStr(AttOpenTextDecryptedChanged), GetLangStr(AttOpenCaptionWarning), MB_ICONWARNING);
        return;
    }
    const QString text = Format(GetLangStr(AttOpenTextStoreBack), {QFileInfo(FFileName).fileName()});
    if (ShowMessageBox(text, GetLangStr(AttOpenCaptionQuestion), MB_ICONQUESTION | MB_YESNO) == IDYES) {
        // A failed store is reported here, and the watch goes on, so a later save is offered
        // again.
        try {
            StoreBack();
        } catch (const std::exception& error) {
            LogCurrentException();
            const EVexaError* vexa = dynamic_cast<const EVexaError*>(&error);
            ShowMessageBox(vexa ? vexa->Message() : QString::fromUtf8(error.what()), GetLangStr(AttOpenCaptionError),
                           MB_ICONERROR);
        }
    }
    // The baseline moves after Yes, No or a failed store alike, so one save is asked about once.
    // After a No, only a further save brings the question back.
    FindData1 = ReadFileWriteTime(FFileName);
}

void TFileRunThread::StoreBack() {
    TDB& db = *FDB;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
    // The thread kept only the id, so storing back does not need the TAttachment object, which may
    // be gone by now.
    StoreAttachmentData(db, FidAttachment, file);
}

void RegisterAttachmentWatchEvents() {
    // The event stays set after closing, which ends all watches. Without the reset at start, a new
    // watch would open its file and stop at its first pause.
    TDBEvents::RegisterEvent(dbeStopThreads, &AttOpenSetStop);
    TDBEvents::RegisterEvent(dbeStartThreads, &AttOpenResetStop);
}
