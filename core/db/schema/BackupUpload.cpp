// The upload step of a backup run: the new backup file goes to the cloud
// storage of [Backup] OnlineType into its folder "Vexa Backups", and the
// oldest uploads of this database beyond [Backup] Copies are deleted there.
// The web clients come from the factories the program installs; each run
// makes its own client, log and file stream and frees them at its end.
#include "core/db/DB.h"
#include "core/db/schema/BackupTargets.h"
#include "core/db/schema/Database.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/FileServices.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace {

constexpr int TextUploadLoginRefused = 1037;
constexpr int TextUploadLoginCaption = 1412;
constexpr int TextUploadNoRegistration = 1426;
// 10 MiB (10 * 1024 * 1024). A chunk is held in memory whole, so this is also the buffer size of a
// WebDAV upload.
constexpr qint64 UploadChunkSize = 10485760;
constexpr int UploadChunkAttempts = 6;
// An upper bound: the OneDrive client rounds it down to a multiple of 320 KiB, which gives 91 *
// 327680 = 29818880 bytes.
constexpr qint64 UploadFragmentSize = 30000000;

// The upload folder is found again by this exact title, so a changed name would start a new folder
// and leave the earlier uploads unpruned.
const QString& UploadFolderName() {
    static const QString name = QStringLiteral("Vexa Backups");
    return name;
}

// The statistics names in OnlineType order.
QString UploadTargetName(int OnlineType) {
    // The numbers must agree with the cases of the switch in UploadBackup.
    switch (OnlineType) {
    case 0:
        return QStringLiteral("Vexa Cloud");
    case 1:
        return QStringLiteral("Google");
    case 2:
        return QStringLiteral("OneDrive");
    case 3:
        return QStringLiteral("Dropbox");
    default:
        return QString();
    }
}

QString UploadErrorText(const std::exception& e) {
    // EVexaError and its subclasses carry their text as a QString; for other exceptions what() is
    // read as UTF-8.
    if (const auto* vexa = dynamic_cast<const EVexaError*>(&e)) return vexa->Message();
    return QString::fromUtf8(e.what());
}

// Runs Work on the user-interface thread; the calling thread waits for it.
// Settings written from there are the program-wide values the options
// dialog also writes.
template <typename F> void UploadOnUIThread(F Work) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, so Work runs directly
    // there, and also when no application object exists.
    if (!app || QThread::currentThread() == app->thread()) {
        Work();
        return;
    }
    // The caller blocks until Work has returned, so Work may hold references to the caller's
    // locals. The user-interface thread must keep processing events meanwhile; if it waited for
    // the backup thread, neither would go on.
    QMetaObject::invokeMethod(app, Work, Qt::BlockingQueuedConnection);
}

// Stores a refresh token the service rotated during the run, whatever way
// the run ends, so the next run does not present an expired one.
class TUploadTokenKeeper {
public:
    // Reads the stored token at once as the value to compare with later. Current is called from
    // the destructor, so a keeper has to be declared after the client it asks: locals are
    // destroyed in reverse order, and the client is then still alive.
    TUploadTokenKeeper(TTextSetting& Setting, std::function<QString()> Current)
        : FSetting(Setting), FCurrent(std::move(Current)), FOld(Setting.Get()) {}
    ~TUploadTokenKeeper() {
        // The destructor may run while another exception unwinds the stack, where a second one
        // escaping would end the program. Every failure is therefore caught and reduced to a
        // diagnostic line.
        try {
            const QString now = FCurrent();
            // An empty answer, such as from a client whose setup failed, must not wipe the stored
            // token; an unchanged one needs no write.
            if (now.isEmpty() || now == FOld) return;
            TTextSetting& setting = FSetting;
            UploadOnUIThread([&setting, now] { setting.Set(now); });
        } catch (...) {
            LogDiagnosticLine(QStringLiteral("Database"),
                              QStringLiteral("A renewed cloud token could not be kept"));
        }
    }
    // A copy would write the token a second time when it is destroyed.
    TUploadTokenKeeper(const TUploadTokenKeeper&) = delete;
    TUploadTokenKeeper& operator=(const TUploadTokenKeeper&) = delete;

private:
    TTextSetting& FSetting;
    std::function<QString()> FCurrent;
    QString FOld;
};

// The documents of this database's backups, in deletion order.
BackupTargets::TCloudDocuments UploadOwnBackups(const BackupTargets::TCloudDocuments& Documents,
                                                const QString& Prefix) {
    // Keeps the order of Documents, so any sorting is up to the caller. The prefix is compared
    // case-sensitively, and a folder is dropped even when its name matches.
    BackupTargets::TCloudDocuments own;
    for (const BackupTargets::TCloudDocument& d : Documents)
        if (!d.IsFolder && d.Title.startsWith(Prefix)) own.append(d);
    return own;
}

// Google's query text: "\" and "'" escaped inside a quoted string.
} // namespace

// Each target follows the same path: check the credentials, find or create the folder, upload,
// then prune. Failures are reported in three ways: a text in UploadError, an exception to the
// caller, or both. Cancelled is only ever set to true here, never reset, so the caller must pass
// it in as false.
void TDatabase::UploadBackup(const QString& FileName, bool& Cancelled) {
    namespace B = BackupTargets;
    const int onlineType = Settings::Backup::OnlineType.Get();
    if (onlineType < 0 || onlineType > 3) return;

    std::unique_ptr<TLog> log;
    if (Settings::Sync::FullLogs.Get()) log = std::make_unique<TLog>(QStringLiteral("BackupUpload"));
    // The pointer is null when full logs are off. The log is declared before detach and so
    // destroyed after it: the database lets go of the log before it is freed, on every return and
    // exception.
    SetBackupUploadLog(log.get());
    struct TLogDetach {
        TDatabase* DB;
        ~TLogDetach() { DB->SetBackupUploadLog(nullptr); }
    } detach{this};

    const QString targetName = UploadTargetName(onlineType);
    const QString name = QFileInfo(FileName).fileName();
    QString base = QFileInfo(ExtractDBPath(DatabaseName())).fileName();
    // Only the last extension is cut: "my.shop.fdb" gives "my.shop" and the prefix
    // "my.shop.backup_". With dot > 0 a name like ".fdb" stays whole instead of becoming empty.
    if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0) base = base.left(dot);
    const QString prefix = base + QStringLiteral(".backup_");
    // At least one upload is kept even if Copies is 0 or negative. The type is signed on purpose,
    // because the pruning loops compute size - keep: 2 uploads with keep 3 give -1, and nothing is
    // deleted.
    const qsizetype keep = std::max(1, Settings::Backup::Copies.Get());

    B::TClientHooks hooks;
    // Both hooks capture this, so a client must not outlive the call; each one is a local of its
    // case below.
    hooks.Progress = [this](qint64, qint64) { return BackupUploadProgress(); };
    hooks.LogLine = [this](const QString& Line) { BackupUploadLogLine(Line); };
    // A cancel check: false (and the run marked cancelled) when the user cancelled.
    auto goOn = [&] {
        if (BackupUploadProgress()) return true;
        Cancelled = true;
        return false;
    };
    // Used when the program has no client or no application data for the target. The text reaches
    // both the setting and the log, and the callers then return without an exception.
    auto noRegistration = [&] {
        const QString text = GetLangStr(TextUploadNoRegistration).replace(QStringLiteral("%s"), targetName);
        Settings::Backup::UploadError.Set(text);
        BackupUploadLogLine(text);
    };
    // Throws instead of returning a result, so a file that cannot be opened takes the same catch
    // path as a failed upload.
    auto openFile = [&](QFile& File) {
        if (!File.open(QIODevice::ReadOnly))
            throw EVexaError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
    };
    // An old backup that cannot be deleted stays; the next run tries again.
    auto deleteOld = [&](const QString& Title, const std::function<void()>& Delete) {
        try {
            Delete();
        } catch (const std::exception& e) {
            const QString text =
                QStringLiteral("An old backup stays: ") + Title + QStringLiteral(": ") + UploadErrorText(e);
            BackupUploadLogLine(text);
            LogDiagnosticLine(QStringLiteral("Database"), text);
        }
    };

    switch (onlineType) {
    case 1: { // Google Drive
        const QString token = Settings::Backup::GDToken.Get();
        if (token.isEmpty()) break;
        const QString id = Settings::CloudApps::GoogleClientID.Get();
        const QString secret = Settings::CloudApps::GoogleClientSecret.Get();
        std::unique_ptr<B::IGoogleDriveClient> client = B::NewGoogleDriveClient();
        if (!client || id.isEmpty() || secret.isEmpty()) {
            noRegistration();
            return;
        }
        B::IGoogleDriveClient& drive = *client;
        // Created before Setup, so a token renewed by any request from here on is stored, whether
        // the case ends by break, return or exception.
        TUploadTokenKeeper keeper(Settings::Backup::GDToken, [&drive] { return drive.RefreshToken(); });
        drive.Setup(id, secret, token, hooks);
        QString folderID;
        try {
            const QString root = drive.RootFolderID();
            // The query reads '<root>' in parents and title = 'Vexa Backups'. It can also match a
            // plain file of that title, hence the IsFolder test below.
            drive.Load(B::GoogleDriveQueryLiteral(root) + QStringLiteral(" in parents and title = ") +
                       B::GoogleDriveQueryLiteral(UploadFolderName()));
            if (!goOn()) return;
            for (const B::TCloudDocument& d : drive.Documents())
                if (d.IsFolder) {
                    folderID = d.ID;
                    break;
                }
            if (folderID.isEmpty()) folderID = drive.CreateFolder(UploadFolderName(), root).ID;
            if (!goOn()) return;
            // Load appends to the list, so without this the results of the folder search would
            // stay among the backups.
            drive.Clear();
            drive.Load(B::GoogleDriveQueryLiteral(folderID) + QStringLiteral(" in parents and title contains ") +
                       B::GoogleDriveQueryLiteral(prefix));
            if (!goOn()) return;
            drive.SortDocs();
            // "contains" also finds other databases' backups ("mydb.backup_"
            // contains "db.backup_"): only those that begin with the prefix
            // are this database's.
            drive.Documents() = UploadOwnBackups(drive.Documents(), prefix);
        } catch (const std::exception& e) {
            // Without a folder there is nowhere to upload to, so a failure up to here is stored
            // and also ends the run.
            Settings::Backup::UploadError.Set(UploadErrorText(e));
            throw;
        }
        try {
            QFile file(FileName);
            openFile(file);
            drive.Upload(file, folderID, name);
            // Reached only after Upload has returned; a failed upload leaves the previous value.
            FBackupSize = file.size();
        } catch (const std::exception& e) {
            // Not rethrown: the run goes on to the cancel check and the pruning. A transfer
            // stopped by the progress hook lands here too, as an exception from the client.
            Settings::Backup::UploadError.Set(UploadErrorText(e));
        }
        if (!goOn()) return;
        // The upload rebuilds the client's list from all it loaded, other
        // databases' backups included: only this database's are pruned.
        const B::TCloudDocuments docs = UploadOwnBackups(drive.Documents(), prefix);
        // Deletes from the front of the list: with five uploads and keep 3, indexes 0 and 1 go.
        // docs is a separate list, so the indexes hold even if Delete changes the client's own.
        for (qsizetype i = 0; i < docs.size() - keep; ++i)
            deleteOld(docs[i].Title, [&] { drive.Delete(docs[i].ID); });
        break;
    }
    case 2: { // OneDrive
        const QString token = Settings::Backup::ODToken.Get();
        if (token.isEmpty()) break;
        const QString id = Settings::CloudApps::MicrosoftClientID.Get();
        std::unique_ptr<B::IOneDriveClient> client = B::NewOneDriveClient();
        if (!client || id.isEmpty()) {
            noRegistration();
            return;
        }
        B::IOneDriveClient& drive = *client;
        TUploadTokenKeeper keeper(Settings::Backup::ODToken, [&drive] { return drive.RefreshToken(); });
        drive.Setup(id, Settings::CloudApps::MicrosoftRedirectURL.Get(), token, hooks);
        QString folderID;
        try {
            drive.Load();
            if (!goOn()) return;
            const B::TCloudDocuments& docs = drive.Documents();
            // Searches from the end, so of several folders with this title the last one listed is
            // taken.
            for (qsizetype i = docs.size() - 1; i >= 0; --i)
                if (docs[i].IsFolder && docs[i].Title == UploadFolderName()) {
                    folderID = docs[i].ID;
                    break;
                }
            if (folderID.isEmpty())
                folderID = drive.CreateFolder(UploadFolderName(), drive.RootFolderID()).ID;
            if (!goOn()) return;
        } catch (const std::exception& e) {
            Settings::Backup::UploadError.Set(UploadErrorText(e));
            throw;
        }
        try {
            QFile file(FileName);
            openFile(file);
            drive.Upload(file, folderID, name, UploadFragmentSize);
            FBackupSize = file.size();
        } catch (const std::exception& e) {
            Settings::Backup::UploadError.Set(UploadErrorText(e));
        }
        if (!goOn()) return;
        B::TCloudDocuments own;
        // Load brings the whole tree of the app folder, so backups lying in other folders have to
        // be left out; they are neither counted nor deleted.
        for (const B::TCloudDocument& d : UploadOwnBackups(drive.Documents(), prefix))
            if (d.ParentID == folderID) own.append(d);
        // Pruning starts at the front, so this order decides which files go. Titles that differ
        // only in case count as equal and keep the order in which they were listed.
        std::stable_sort(own.begin(), own.end(), [](const B::TCloudDocument& a, const B::TCloudDocument& b) {
            return a.Title.compare(b.Title, Qt::CaseInsensitive) < 0;
        });
        for (qsizetype i = 0; i < own.size() - keep; ++i)
            deleteOld(own[i].Title, [&] { drive.Delete(own[i].ID); });
        break;
    }
    case 3: { // Dropbox
        const QString token = Settings::Backup::DBToken.Get();
        if (token.isEmpty()) break;
        const QString key = Settings::CloudApps::DropboxAppKey.Get();
        const QString secret = Settings::CloudApps::DropboxAppSecret.Get();
        std::unique_ptr<B::IDropboxClient> client = B::NewDropboxClient();
        if (!client || key.isEmpty() || secret.isEmpty()) {
            noRegistration();
            return;
        }
        B::IDropboxClient& box = *client;
        TUploadTokenKeeper keeper(Settings::Backup::DBToken, [&box] { return box.RefreshToken(); });
        box.Setup(key, secret, token, hooks);
        const QString folder = u'/' + UploadFolderName();
        try {
            const bool found = box.FindFile(folder);
            if (!goOn()) return;
            if (!found) box.CreateFolder(folder);
            if (!goOn()) return;
        } catch (const std::exception& e) {
            Settings::Backup::UploadError.Set(UploadErrorText(e));
            throw;
        }
        try {
            QFile file(FileName);
            openFile(file);
            // Dropbox is addressed by path, not by identifier, so no folder ID is carried along in
            // this case.
            box.Upload(file, folder + u'/' + name);
            FBackupSize = file.size();
        } catch (const std::exception& e) {
            Settings::Backup::UploadError.Set(UploadErrorText(e));
        }
        if (!goOn()) return;
        B::TCloudDocuments own;
        try {
            // This client keeps no document list, so the folder is read after the upload and the
            // new file counts towards keep. If the listing fails, the run ends with an exception
            // although the file may already be uploaded.
            own = UploadOwnBackups(box.ListFolder(folder), prefix);
        } catch (const std::exception& e) {
            Settings::Backup::UploadError.Set(UploadErrorText(e));
            throw;
        }
        std::stable_sort(own.begin(), own.end(), [](const B::TCloudDocument& a, const B::TCloudDocument& b) {
            return a.Title < b.Title;
        });
        for (qsizetype i = 0; i < own.size() - keep; ++i)
            deleteOld(own[i].Title, [&] { box.Delete(folder + u'/' + own[i].Title); });
        break;
    }
    case 0: { // the maker's cloud
        const QString login = Settings::Backup::VCLogin.Get();
        const QString password = Settings::Backup::VCPassword.Get();
        if (login.isEmpty() || password.isEmpty()) break;
        QString server = Settings::Backup::VCServer.Get().trimmed();
        // The paths below bring their own leading slash. A setting made only of slashes ends up
        // empty and is caught by the test that follows.
        while (server.endsWith(u'/'))
            server.chop(1);
        std::unique_ptr<B::IWebDAVClient> client = B::NewWebDAVClient();
        if (!client || server.isEmpty()) {
            noRegistration();
            return;
        }
        B::IWebDAVClient& dav = *client;
        // Encoded so that the login stays a single path segment: "a/b c" becomes "a%2Fb%20c". The
        // result is plain ASCII, so fromLatin1 loses nothing.
        const QString user = QString::fromLatin1(QUrl::toPercentEncoding(login));
        const QString files = server + QStringLiteral("/remote.php/dav/files/") + user;
        const QString uploads = server + QStringLiteral("/remote.php/dav/uploads/") + user;
        dav.Setup(login, password, hooks);
        // Requests are relative to the base address, which moves during the run: the user's files,
        // the uploads area, the transfer folder, and at last the backup folder. Each step below
        // relies on the base set before it.
        dav.SetBaseURL(files);
        QFile file(FileName);
        try {
            openFile(file);
        } catch (const std::exception& e) {
            Settings::Backup::UploadError.Set(UploadErrorText(e));
            throw;
        }
        // Read once; the chunk limits and names are computed from it. If the file shrinks during
        // the run, the read check in the loop fails.
        const qint64 size = file.size();
        try {
            const qint64 available = dav.RootAvailableBytes();
            // A negative amount is the server's "unlimited" or "unknown".
            if (available >= 0 && size >= available) {
                const QString text = QStringLiteral("storage-") + QString::number(available);
                Settings::Backup::UploadError.Set(text);
                BackupUploadLogLine(text);
                return;
            }
            dav.CreateFolder(UploadFolderName());
        } catch (const std::exception& e) {
            // Not rethrown, since MKCOL also fails when the folder already exists, which is the
            // usual case after the first run.
            const QString message = UploadErrorText(e);
            BackupUploadLogLine(message);
            if (message == QStringLiteral("HTTP/1.1 401 Unauthorized")) {
                UploadOnUIThread([] {
                    QString newLogin = Settings::Backup::VCLogin.Get();
                    QString newPassword = Settings::Backup::VCPassword.Get();
                    const QString caption = GetLangStr(TextUploadLoginCaption);
                    // The dialog edits local copies, so the stored login changes only when the
                    // user confirms.
                    if (InputLogin(caption, caption, newLogin, newPassword)) {
                        Settings::Backup::VCLogin.Set(newLogin);
                        Settings::Backup::VCPassword.Set(newPassword);
                    }
                });
                // The call above has blocked until the dialog was closed, so this reads the
                // password as the user left it.
                if (Settings::Backup::VCPassword.Get().isEmpty()) return;
                Settings::Backup::UploadError.Set(GetLangStr(TextUploadLoginRefused));
            }
        }
        if (!goOn()) return;
        dav.SetBaseURL(uploads);
        // A fresh UUID gives each run its own transfer folder, so chunks left behind by an earlier
        // run cannot mix with these.
        const QString transfer =
            QStringLiteral("Vexa-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        try {
            dav.CreateFolder(transfer);
        } catch (const std::exception& e) {
            BackupUploadLogLine(UploadErrorText(e));
            throw;
        }
        if (!goOn()) return;
        dav.SetBaseURL(uploads + u'/' + transfer);
        bool stopped = false;
        QByteArray chunk;
        // The offset advances only after a chunk has been accepted. A file of 25000000 bytes goes
        // out as two chunks of 10485760 and one of 4028480; an empty file sends none.
        for (qint64 offset = 0; offset < size;) {
            if (!goOn()) {
                stopped = true;
                break;
            }
            const qint64 n = std::min(UploadChunkSize, size - offset);
            chunk.resize(qsizetype(n));
            if (!file.seek(offset) || file.read(chunk.data(), n) != n)
                throw EVexaError(QStringLiteral("Cannot read file \"%1\"").arg(FileName));
            // Names the first and last byte, both inclusive, padded to 15 digits: the first full
            // chunk is "000000000000000-000000010485759". The fixed width makes the text order of
            // the names equal to the byte order.
            const QString chunkName = QString::asprintf("%.15lld-%.15lld", offset, offset + n - 1);
            // Sends the same bytes under the same name up to six times, with no pause between
            // attempts. The sixth failure is stored and rethrown out of the whole upload.
            for (int attempt = 1;; ++attempt) {
                try {
                    dav.UploadFile(chunkName, chunk);
                    break;
                } catch (const std::exception& e) {
                    const QString message = UploadErrorText(e);
                    BackupUploadLogLine(message);
                    // A transfer the user cancelled is no failure to repeat.
                    if (!goOn()) {
                        stopped = true;
                        break;
                    }
                    if (attempt >= UploadChunkAttempts) {
                        Settings::Backup::UploadError.Set(message);
                        throw;
                    }
                }
            }
            // The break in the handler leaves only the attempt loop; this one leaves the chunk
            // loop before the offset counts an unsent chunk.
            if (stopped) break;
            offset += n;
        }
        // Frees the buffer of up to 10 MiB before the remaining requests.
        chunk = QByteArray();
        if (!stopped) FBackupSize = size;
        if (stopped) {
            try {
                // An empty name deletes the base address itself, which at this point is the
                // transfer folder with its chunks. Moving the base before this call would delete
                // something else.
                dav.Delete(QString());
            } catch (const std::exception& e) {
                // The folder stays behind, as after a failed run.
                BackupUploadLogLine(UploadErrorText(e));
                LogDiagnosticLine(QStringLiteral("Database"),
                                  QStringLiteral("The cancelled upload's transfer folder stays: ") +
                                      UploadErrorText(e));
            }
            return;
        }
        // Folder and file name are encoded separately, so the slashes between them remain
        // separators; the folder becomes "Vexa%20Backups".
        const QString destination = files + u'/' +
                                    QString::fromLatin1(QUrl::toPercentEncoding(UploadFolderName())) + u'/' +
                                    QString::fromLatin1(QUrl::toPercentEncoding(name));
        try {
            // ".file" in the transfer folder stands for the joined chunks; moving it to the
            // destination turns them into the finished backup.
            dav.Move(QStringLiteral(".file"), destination, QStringLiteral("infinity"),
                     QStringLiteral("keep-alive"));
        } catch (const std::exception& e) {
            const QString message = UploadErrorText(e);
            BackupUploadLogLine(message);
            // A refusal with 403 is only logged and the run continues with the pruning; any other
            // failure is stored and ends it.
            if (!message.contains(QStringLiteral("403 Forbidden"))) {
                Settings::Backup::UploadError.Set(message);
                throw;
            }
        }
        // From here LoadAll lists the backup folder and Delete takes a bare title, so the base
        // must stay here until the pruning is done.
        dav.SetBaseURL(files + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(UploadFolderName())));
        B::TCloudDocuments own = UploadOwnBackups(dav.LoadAll(), prefix);
        std::stable_sort(own.begin(), own.end(), [](const B::TCloudDocument& a, const B::TCloudDocument& b) {
            return a.Title < b.Title;
        });
        for (qsizetype i = 0; i < own.size() - keep; ++i)
            deleteOld(own[i].Title, [&] { dav.Delete(own[i].Title); });
        break;
    }
    }
    // Reached by the cases that leave the switch with break. A cancelled run, a missing
    // registration and a rethrown failure end before it.
    SendAnaliticsEvent(QStringLiteral("Backup"), targetName);
}
