// The program database's maintenance through the services manager: the
// check and repair, backup to a file, restore, optimisation and the
// scheduled backups with their local copies.
#include "core/db/IBServices.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/DatabaseThreads.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

std::atomic<bool> BackupFailureNotice{false};

namespace {

// The embedded engine writes backup and restored files itself, with the
// process's file mode mask: while it does, new files are the user's alone,
// as the database file is (the mask is the process's, so a file another
// thread makes meanwhile is private too, never more open).
class TOwnerOnlyFiles {
public:
    TOwnerOnlyFiles() : FOld(::umask(077)) {}
    ~TOwnerOnlyFiles() { ::umask(FOld); }
    TOwnerOnlyFiles(const TOwnerOnlyFiles&) = delete;
    TOwnerOnlyFiles& operator=(const TOwnerOnlyFiles&) = delete;

private:
    mode_t FOld;
};

constexpr int TextBackupRunning = 1425;
constexpr int TextRepairQuestion = 2608;
constexpr int TextStillDamaged = 2609;
constexpr int TextChecking = 2617;
constexpr int TextQuestionCaption = 82;
const QString MaintGbakError = QStringLiteral("gbak: ERROR:");
// The last line of a verbose restore that ran to its end.
const QString MaintRestoreFinished = QStringLiteral("finishing, closing, and going home");
// The backup thread's id until the thread itself has started.
constexpr quint32 MaintPendingThreadID = 0xFFFFFFFFu;

void MaintLog(const QString& text) {
    LogDiagnosticLine(QStringLiteral("Database"), text);
}

QString MaintErrorText(const std::exception& e) {
    if (const auto* v = dynamic_cast<const EVexaError*>(&e)) return v->Message();
    return QString::fromUtf8(e.what());
}

// The user interface's events while the services manager works: only on the
// user-interface thread, and at most every 50 ms so that reading the output
// never paces the service.
class TMaintEvents {
public:
    TMaintEvents() : FUI(IsUserInterfaceThread()) { FTimer.start(); }
    void Process() {
        if (!FUI || (FDone && FTimer.elapsed() < 50)) return;
        QCoreApplication::processEvents();
        FDone = true;
        FTimer.restart();
    }

private:
    bool FUI;
    bool FDone = false;
    QElapsedTimer FTimer;
};

// The file name without its last extension.
QString MaintBaseName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// "yyyymmdd_hhnn" of a local date-time value, without time zone rules.
QString MaintStamp(TDateTime when) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    when.DecodeDate(y, mo, d);
    when.DecodeTime(h, mi, s, ms);
    return QStringLiteral("%1%2%3_%4%5")
        .arg(y, 4, 10, QChar(u'0'))
        .arg(mo, 2, 10, QChar(u'0'))
        .arg(d, 2, 10, QChar(u'0'))
        .arg(h, 2, 10, QChar(u'0'))
        .arg(mi, 2, 10, QChar(u'0'));
}

// The device of a file, or of its folder when it does not exist yet.
dev_t MaintDeviceOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) return st.st_dev;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) == 0) return st.st_dev;
    return 0;
}

// Puts From in To's place when no attachment of any process holds To: the
// engine keeps an exclusive flock on an attached file, so a free lock means
// nobody uses it. From takes To's permission bits; rename(2) replaces To
// atomically, so a failure leaves both files.
bool MaintReplaceUnusedFile(const QString& from, const QString& to) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    const int fd = ::open(dst.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) ::chmod(src.constData(), st.st_mode & 07777);
        done = ::rename(src.constData(), dst.constData()) == 0;
        if (!done)
            MaintLog(QStringLiteral("The optimised database could not replace %1: %2")
                         .arg(to, QString::fromLocal8Bit(strerror(errno))));
    } else {
        MaintLog(QStringLiteral("The database file is still in use and was not replaced: ") + to);
    }
    ::close(fd);
    return done;
}

bool MaintRemoveWorkFolder(const QString& Folder);

// A backup's work file, made by us (so it is the user's alone whatever the
// engine's mode) and held under an exclusive lock while the engine writes
// it, which tells a running backup's file from a killed one's. It lives in
// a hidden work folder of its own: a cancelled backup's engine thread may
// still open the file by name after the cancel returned, and with the folder
// gone that open fails instead of leaving a new file behind.
class TBackupWorkFile {
public:
    explicit TBackupWorkFile(const QString& Target) {
        for (int attempt = 0; attempt < 8 && FFd < 0; ++attempt) {
            const QString folder = MaintenanceWorkFileName(Target, BackupWorkInfix);
            if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) continue;
            FFolder = folder;
            FPath = folder + u'/' + QFileInfo(Target).fileName();
            FFd = ::open(QFile::encodeName(FPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (FFd < 0) {
                const int error = errno;
                ::rmdir(QFile::encodeName(FFolder).constData());
                FFolder.clear();
                errno = error;
            }
        }
        if (FFd >= 0) ::flock(FFd, LOCK_EX | LOCK_NB);
    }
    ~TBackupWorkFile() {
        if (FFd >= 0) ::close(FFd);
        if (!FFolder.isEmpty()) MaintRemoveWorkFolder(FFolder);
    }
    TBackupWorkFile(const TBackupWorkFile&) = delete;
    TBackupWorkFile& operator=(const TBackupWorkFile&) = delete;
    bool Made() const { return FFd >= 0; }
    const QString& Path() const { return FPath; }
    // Gives the whole copy its final name.
    bool MoveTo(const QString& Target) {
        if (::rename(QFile::encodeName(FPath).constData(), QFile::encodeName(Target).constData()) != 0) {
            MaintLog(QStringLiteral("The backup could not be named %1: %2")
                         .arg(Target, QString::fromLocal8Bit(strerror(errno))));
            return false;
        }
        return true;
    }

private:
    QString FFolder;
    QString FPath;
    int FFd = -1;
};

// Removes a backup's work folder and what is in it; an engine that opens
// its file again while this runs is met by a second pass.
bool MaintRemoveWorkFolder(const QString& Folder) {
    const QByteArray path = QFile::encodeName(Folder);
    for (int pass = 0; pass < 16; ++pass) {
        const QDir dir(Folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            ::unlink(QFile::encodeName(dir.filePath(name)).constData());
        if (::rmdir(path.constData()) == 0 || errno == ENOENT) return true;
        if (errno != ENOTEMPTY && errno != EEXIST) break;
    }
    MaintLog(QStringLiteral("The backup work folder could not be removed: %1: %2")
                 .arg(Folder, QString::fromLocal8Bit(strerror(errno))));
    return false;
}

// Whether a process holds Path under its lock.
bool MaintWorkFileHeld(const QString& Path) {
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Removes the maintenance work files and folders in Folder that no process
// holds (a folder is held while a file in it is).
int MaintRemoveUnheldWorkFiles(const QString& Folder) {
    int removed = 0;
    const QDir dir(Folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                             QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!IsMaintenanceWorkFile(name)) continue;
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir work(path);
            const QStringList inside = work.entryList(QDir::Files | QDir::Hidden | QDir::System);
            if (std::any_of(inside.begin(), inside.end(),
                            [&](const QString& file) { return MaintWorkFileHeld(work.filePath(file)); }))
                continue;
            if (!MaintRemoveWorkFolder(path)) continue;
        } else {
            const QByteArray file = QFile::encodeName(path);
            const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) continue;
            const bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(file.constData()) == 0;
            ::close(fd);
            if (!gone) continue;
        }
        ++removed;
        MaintLog(QStringLiteral("Removed the leftover of an unfinished backup or restore: ") + path);
    }
    return removed;
}

// The login lines of a restore: the one LoginForFile set, or else the
// connection's own.
QStringList MaintRestoreLogin(TDB& db) {
    TDatabaseLogin login = CurrentLogin();
    if (login.UserName.isEmpty()) {
        login.UserName = db.DBParams().Values(QStringLiteral("user_name"));
        login.Password = db.DBParams().Values(QStringLiteral("password"));
    }
    return {QStringLiteral("User_Name=") + login.UserName, QStringLiteral("Password=") + login.Password};
}

} // namespace

TValidateOptions CheckValidateOptions() {
    return {TValidateOption::CheckDB, TValidateOption::IgnoreChecksum, TValidateOption::ValidateDB,
            TValidateOption::ValidateFull};
}

TValidateOptions RepairValidateOptions() {
    return {TValidateOption::IgnoreChecksum, TValidateOption::MendDB};
}

TValidationFindings ReadValidationFindings(const QString& Output) {
    static const QRegularExpression count(
        QStringLiteral("^Number of (.+?)\\s+(errors|warnings)\\s*:\\s*(\\d+)$"),
        QRegularExpression::CaseInsensitiveOption);
    TValidationFindings findings;
    bool summary = false;
    bool counted = false;
    for (const QString& raw : Output.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString line = raw.simplified();
        if (line.isEmpty()) continue;
        if (line.compare(QLatin1String("Summary of validation errors"), Qt::CaseInsensitive) == 0) {
            summary = true;
            continue;
        }
        const QRegularExpressionMatch m = count.match(line);
        if (m.hasMatch()) {
            counted = true;
            const int n = m.captured(3).toInt();
            if (m.captured(2).compare(QLatin1String("warnings"), Qt::CaseInsensitive) == 0)
                findings.Warnings += n;
            else
                findings.Errors += n;
            continue;
        }
        // Any other line with a label and a value is a finding of its own.
        if (line.contains(QLatin1String(": "))) ++findings.Errors;
    }
    // The summary header without its counts (they do not always come along
    // under load) tells nothing about their kind: counted as an error.
    if (summary && !counted && findings.Errors == 0) findings.Errors = 1;
    return findings;
}

bool CountValidationFindings(const QStringList& Params, const QString& DatabaseName, TValidateOptions Options,
                             TValidationFindings& Findings) {
    // What the attachment validates, as the services manager passes it on.
    int verify = 0;
    if (Options.Has(TValidateOption::ValidateDB) || Options.Has(TValidateOption::MendDB)) verify |= isc_dpb_pages;
    if (Options.Has(TValidateOption::ValidateFull)) verify |= isc_dpb_records;
    if (Options.Has(TValidateOption::CheckDB)) verify |= isc_dpb_no_update;
    if (Options.Has(TValidateOption::MendDB)) verify |= isc_dpb_repair;
    if (Options.Has(TValidateOption::IgnoreChecksum)) verify |= isc_dpb_ignore;
    if (verify == 0) verify = isc_dpb_pages;
    TIBDatabase db;
    QStringList params;
    for (const QString& line : Params)
        if (!line.trimmed().startsWith(QLatin1String("verify"), Qt::CaseInsensitive)) params << line;
    params << QStringLiteral("verify=%1").arg(verify);
    try {
        db.SetLoginPrompt(false);
        db.SetParams(params);
        db.SetDatabaseName(DatabaseName);
        db.Open();
        TIBDatabaseInfo info(&db);
        TValidationFindings counted;
        for (int item = isc_info_page_errors; item <= isc_info_tpage_errors; ++item)
            counted.Errors += std::max(0, info.GetLongDatabaseInfo(item));
        counted.Errors += std::max(0, info.GetLongDatabaseInfo(fb_info_pip_errors));
        for (int item : {fb_info_page_warns, fb_info_record_warns, fb_info_bpage_warns, fb_info_dpage_warns,
                         fb_info_ipage_warns, fb_info_ppage_warns, fb_info_tpage_warns, fb_info_pip_warns})
            counted.Warnings += std::max(0, info.GetLongDatabaseInfo(item));
        db.Close();
        Findings = counted;
        return true;
    } catch (const std::exception& e) {
        MaintLog(QStringLiteral("The validation could not attach: ") + MaintErrorText(e));
        return false;
    }
}

bool BackupDue(TDateTime Now, TDateTime Last, int IntervalHours) {
    const qint64 hours = std::max(1, IntervalHours);
    const qint64 passed = std::llround((Now.Value() - Last.Value()) * TDateTime::MSecsPerDay);
    return passed > hours * 3600000;
}

QString BackupFileName(const QString& Folder, const QString& DBPath, TDateTime When) {
    return Folder + MaintBaseName(DBPath) + QStringLiteral(".backup_") + MaintStamp(When) + DBFileExt;
}

QStringList BackupCopies(const QString& Folder, const QString& Prefix) {
    QStringList listed;
    ListFiles(Folder, Prefix + QStringLiteral("*") + DBFileExt, listed);
    QStringList copies;
    for (const QString& file : listed) {
        const QString name = QFileInfo(file).fileName();
        // File names that differ by case alone belong to another database.
        if (name.startsWith(Prefix) && name.endsWith(DBFileExt, Qt::CaseInsensitive)) copies << file;
    }
    std::sort(copies.begin(), copies.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return copies;
}

const QString BackupWorkInfix = QStringLiteral(".backing-up-");
const QString RestoreWorkInfix = QStringLiteral(".restoring-");

QString MaintenanceWorkFileName(const QString& Target, const QString& Infix) {
    const QFileInfo target(Target);
    // One leading dot, never two: the engine reads ".." as the folder above.
    const QString hidden = target.fileName().startsWith(u'.') ? QString() : QStringLiteral(".");
    return target.absolutePath() + u'/' + hidden + target.fileName() + Infix +
           QStringLiteral("%1").arg(quint32(RandomBelow(quint64(1) << 32)), 8, 16, QChar(u'0')).toUpper();
}

bool IsMaintenanceWorkFile(const QString& FileName) {
    const QString name = QFileInfo(FileName).fileName();
    if (!name.startsWith(u'.')) return false;
    for (const QString& infix : {BackupWorkInfix, RestoreWorkInfix}) {
        const qsizetype at = name.lastIndexOf(infix);
        if (at <= 1) continue;
        const QString tail = name.mid(at + infix.size());
        if (tail.size() != 8) continue;
        if (std::all_of(tail.begin(), tail.end(),
                        [](QChar c) { return c.isDigit() || (c >= u'A' && c <= u'F'); }))
            return true;
    }
    return false;
}

int RemoveMaintenanceLeftovers(const QString& DBPath) {
    const QString folder = QFileInfo(DBPath).absolutePath();
    const QString backupFolder = GetBackupFolder(DBPath);
    int removed = MaintRemoveUnheldWorkFiles(folder);
    if (QFileInfo(backupFolder).absoluteFilePath() != QFileInfo(folder + u'/').absoluteFilePath())
        removed += MaintRemoveUnheldWorkFiles(backupFolder);
    // An optimisation removes its copy when it ends; one still there is a
    // killed run's.
    const QString optimisation =
        backupFolder + MaintBaseName(DBPath) + QStringLiteral(".backup_optimization") + DBFileExt;
    if (QFileInfo::exists(optimisation) && QFile::remove(optimisation)) {
        ++removed;
        MaintLog(QStringLiteral("Removed the copy of an unfinished optimisation: ") + optimisation);
    }
    return removed;
}

bool ServiceOutputFails(const QString& Output) {
    for (const QString& raw : Output.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("gbak:"))) line = line.mid(5).trimmed();
        if (line.startsWith(QLatin1String("ERROR:")) ||
            line.startsWith(QLatin1String("Exiting before completion due to errors")))
            return true;
    }
    return false;
}

// --- Check and repair ------------------------------------------------------------

bool TDatabase::Validate(TValidateOptions Options) {
    // One run of the validation action into output; false when it could
    // not run at all.
    auto run = [&](QString& output) -> bool {
        try {
            TIBValidationService service;
            service.SetLoginPrompt(false);
            service.SetParams(DBParams().Lines());
            service.SetServerName(ExtractDBServer(DatabaseName()));
            service.SetDatabaseName(ExtractDBPath(DatabaseName()));
            service.Options = Options;
            try {
                service.Attach();
            } catch (const std::exception& e) {
                MaintLog(QStringLiteral("The validation could not attach: ") + MaintErrorText(e));
                return false;
            }
            TMaintEvents events;
            try {
                service.ServiceStart();
                while (!service.Eof()) {
                    const QString line = service.GetNextLine();
                    if (!line.isEmpty()) output += line + QStringLiteral("\r\n");
                    events.Process();
                }
            } catch (const EIBClientError& e) {
                MaintLog(QStringLiteral("The validation could not run: ") + e.Message());
                return false;
            } catch (const EIBError& e) {
                // Firebird 3 reports the findings as the error of the start, and
                // again at the next queries; under load the count lines may come
                // only with those, and only they tell errors from warnings.
                output += e.Message() + QStringLiteral("\r\n");
                for (int k = 0; k < 10 && !output.contains(QLatin1String(": ")); ++k) {
                    try {
                        if (service.Eof()) break;
                        service.GetNextLine();
                    } catch (const EIBClientError&) {
                        break;
                    } catch (const EIBError& again) {
                        if (!output.contains(again.Message())) output += again.Message() + QStringLiteral("\r\n");
                    }
                }
            }
        } catch (const std::exception& e) {
            MaintLog(QStringLiteral("The validation could not run: ") + MaintErrorText(e));
            return false;
        }
        return true;
    };
    QString output;
    if (!run(output)) return true;
    if (!output.isEmpty()) MaintLog(QStringLiteral("Validation of %1:\r\n%2").arg(DatabaseName(), output));
    // Only errors make the file damaged: the orphan pages that a killed
    // process leaves are warnings and cost nothing but space.
    TValidationFindings findings = ReadValidationFindings(output);
    // The services manager hands the summary over while the engine is still
    // adding its count lines: on a busy machine the header may come alone,
    // on every run. A check (it changes nothing) then asks once more by an
    // attachment, whose counts come as numbers. A repair runs once.
    if (!Options.Has(TValidateOption::MendDB) && output.contains(QLatin1String("Summary of validation errors")) &&
        !output.contains(QLatin1String(": "))) {
        TValidationFindings counted;
        if (CountValidationFindings(DBParams().Lines(), DatabaseName(), Options, counted)) {
            MaintLog(QStringLiteral("Validation of %1 by attachment: %2 errors, %3 warnings")
                         .arg(DatabaseName())
                         .arg(counted.Errors)
                         .arg(counted.Warnings));
            findings = counted;
        }
    }
    if (findings.Errors == 0 && findings.Warnings > 0)
        MaintLog(QStringLiteral("The validation reported %1 warnings and no errors").arg(findings.Warnings));
    return findings.Errors == 0;
}

void TValidateThread::run() {
    bool result = true;
    try {
        result = FDB->Validate(CheckValidateOptions());
    } catch (...) {
        result = true;
    }
    FDB->FValidateResult = result;
    FDB->FValidateThreadRun = false;
}

bool TDatabase::CheckError() {
    CloseDataBase();
    bool statusShown = false;
    try {
        ShowStatus(QString(), GetLangStr(TextChecking), false);
        statusShown = true;
        FValidateThreadRun = true;
        TDBThread::Start<TValidateThread>(this);
        while (FValidateThreadRun) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        bool result = FValidateResult;
        HideStatus();
        statusShown = false;
        if (result) {
            OpenDataBase();
            return true;
        }
        if (ShowMessageBox(GetLangStr(TextRepairQuestion), GetLangStr(TextQuestionCaption),
                           MB_ICONQUESTION | MB_YESNO) != IDYES) {
            OpenDataBase();
            return false;
        }
        const QString path = ExtractDBPath(DatabaseName());
        if (ExtractDBServer(DatabaseName()).isEmpty()) {
            const QString copy = GetBackupFolder(path) + MaintBaseName(path) +
                                 QStringLiteral(".backup_repair_") + MaintStamp(TDateTime::Now()) +
                                 DBFileExt + QStringLiteral(".bak");
            QFile::remove(copy);
            if (!QFile::copy(path, copy))
                MaintLog(QStringLiteral("The damaged database was not copied to ") + copy);
        }
        Validate(RepairValidateOptions());
        if (Validate(CheckValidateOptions())) {
            OpenDataBase();
            return true;
        }
        ShowStatus(QString(), GetLangStr(TextChecking), false);
        try {
            Compress({TBackupOption::IgnoreChecksums, TBackupOption::NoGarbageCollection});
        } catch (...) {
            HideStatus();
            CloseDataBase();
            throw;
        }
        HideStatus();
        CloseDataBase();
        result = Validate(CheckValidateOptions());
        if (!result && ShowMessageBox(GetLangStr(TextStillDamaged), GetLangStr(TextQuestionCaption),
                                      MB_ICONQUESTION | MB_YESNO) == IDYES)
            result = true;
        OpenDataBase();
        return result;
    } catch (...) {
        if (statusShown) HideStatus();
        try {
            if (!Connected()) OpenDataBase();
        } catch (const std::exception& e) {
            MaintLog(QStringLiteral("The database could not be opened again: ") + MaintErrorText(e));
        }
        throw;
    }
}

// --- Backup, restore, optimisation ------------------------------------------------------------

qint64 TDatabase::BackupToFile(const QString& FileName, TBackupOptions Options) {
    qint64 result = -1;
    Settings::Backup::Error.Set(false);
    std::unique_ptr<TLog> log;
    if (Settings::Sync::FullLogs.Get()) {
        try {
            log = std::make_unique<TLog>(QStringLiteral("Backup"));
        } catch (const std::exception& e) {
            MaintLog(QStringLiteral("The backup log could not be opened: ") + MaintErrorText(e));
        }
    }
    // A server writes the file itself, on its side; a local copy is made
    // under a work name and named only once it is whole.
    const bool local = ExtractDBServer(DatabaseName()).isEmpty();
    std::unique_ptr<TBackupWorkFile> work;
    bool cancelled = false;
    try {
        TOwnerOnlyFiles ownerOnly;
        QString target = FileName;
        if (local) {
            work = std::make_unique<TBackupWorkFile>(FileName);
            if (!work->Made())
                throw EVexaError(QStringLiteral("The backup file %1 could not be made: %2")
                                     .arg(FileName, QString::fromLocal8Bit(strerror(errno))));
            target = work->Path();
        }
        TIBBackupService service;
        service.SetLoginPrompt(false);
        service.SetParams(DBParams().Lines());
        service.SetServerName(ExtractDBServer(DatabaseName()));
        service.DatabaseName = ExtractDBPath(DatabaseName());
        service.Options = Options;
        service.Verbose = true;
        service.Attach();
        service.BackupFile << target;
        service.ServiceStart();
        TMaintEvents events;
        while (!service.Eof()) {
            const QString line = service.GetNextLine();
            if (line.isEmpty()) continue;
            if (log) log->Add(line);
            if (ServiceOutputFails(line)) Settings::Backup::Error.Set(true);
            if (OnBackupLine) OnBackupLine(line);
            events.Process();
            if (StatusCancelled()) {
                try {
                    service.SetActive(false);
                } catch (const std::exception& e) {
                    MaintLog(QStringLiteral("The cancelled backup did not detach: ") + MaintErrorText(e));
                }
                cancelled = true;
                break;
            }
        }
        if (!cancelled) {
            // The output ends with the run; the file is complete once the
            // service reports that it stopped.
            while (service.IsServiceRunning())
                std::this_thread::yield();
            if (!Settings::Backup::Error.Get()) {
                if (work && !work->MoveTo(FileName))
                    Settings::Backup::Error.Set(true);
                else
                    result = FileSizeOf(FileName);
            }
        }
    } catch (const std::exception& e) {
        Settings::Backup::Error.Set(true);
        if (log) log->Add(QStringLiteral("Error: ") + MaintErrorText(e));
        MaintLog(QStringLiteral("Backup of %1 failed: %2").arg(DatabaseName(), MaintErrorText(e)));
    }
    // The work file goes with its holder unless it became the copy.
    work.reset();
    log.reset();
    if (cancelled) return -1;
    const bool failed = Settings::Backup::Error.Get();
    BackupFailureNotice = failed;
    return failed ? -1 : result;
}

bool TDatabase::RestoreFromFile(const QString& BackupFile, const QString& TargetDatabase) {
    const QString server = ExtractDBServer(TargetDatabase);
    const QString path = ExtractDBPath(TargetDatabase);
    const bool local = server.isEmpty();
    FRestoreErrors.clear();
    // A local target is restored under a work name (unless it is one) and
    // takes its place whole, so a failed, cancelled or killed restore
    // leaves nothing under the target's name.
    const bool detour = local && !IsMaintenanceWorkFile(path);
    const QString work = detour ? MaintenanceWorkFileName(path, RestoreWorkInfix) : path;
    const bool existed = local && QFileInfo::exists(work);
    auto discard = [&] {
        if (local && !existed && QFile::exists(work) && !QFile::remove(work))
            MaintLog(QStringLiteral("A failed restore left ") + work);
    };
    bool ok = false;
    try {
        TOwnerOnlyFiles ownerOnly;
        TIBRestoreService service;
        service.SetLoginPrompt(false);
        service.SetParams(MaintRestoreLogin(*this));
        service.Options = {TRestoreOption::Replace, TRestoreOption::UseAllSpace};
        service.PageBuffers = 100;
        service.PageSize = 4096;
        service.SetServerName(server);
        service.DatabaseName = QStringList{work};
        service.Verbose = true;
        service.Attach();
        service.BackupFile << BackupFile;
        service.ServiceStart();
        TMaintEvents events;
        bool stopped = false;
        bool finished = false;
        while (!service.Eof()) {
            QString line;
            try {
                line = service.GetNextLine();
            } catch (const EIBError& e) {
                // The engine's failure comes as the error of a query.
                FRestoreErrors << e.Message();
                throw;
            }
            // Read on to the end: the engine may still be writing the
            // target, which is removed only once the run is over.
            if (ServiceOutputFails(line)) {
                for (const QString& part : line.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
                    const QString text = part.trimmed();
                    if (!text.isEmpty() && ServiceOutputFails(text)) FRestoreErrors << text;
                }
                MaintLog(QStringLiteral("Restore of %1 failed: %2").arg(BackupFile, line.trimmed()));
            }
            if (line.contains(MaintRestoreFinished)) finished = true;
            events.Process();
            if (StatusCancelled()) {
                try {
                    service.SetActive(false);
                } catch (const std::exception& e) {
                    MaintLog(QStringLiteral("The cancelled restore did not detach: ") + MaintErrorText(e));
                }
                stopped = true;
                break;
            }
        }
        if (!stopped) {
            while (service.IsServiceRunning())
                std::this_thread::yield();
            // Only a run that reached its last step made a whole database.
            if (FRestoreErrors.isEmpty() && !finished) {
                FRestoreErrors << QStringLiteral("The restore ended before its last step");
                MaintLog(QStringLiteral("Restore of %1 ended before its last step").arg(BackupFile));
            }
            ok = FRestoreErrors.isEmpty();
        }
    } catch (const std::exception& e) {
        MaintLog(QStringLiteral("Restore of %1 failed: %2").arg(BackupFile, MaintErrorText(e)));
        if (FRestoreErrors.isEmpty()) FRestoreErrors << MaintErrorText(e);
        discard();
        throw;
    }
    if (!ok) {
        discard();
        return false;
    }
    // The engine gives a database it makes the group's rights too; the
    // user's data is the user's alone, as a new file is.
    if (local) ::chmod(QFile::encodeName(work).constData(), 0600);
    if (detour) {
        // A file in use under the target's name stays (the engine refuses
        // to replace an attached database as well).
        const bool placed = QFileInfo::exists(path)
                                ? MaintReplaceUnusedFile(work, path)
                                : ::rename(QFile::encodeName(work).constData(), QFile::encodeName(path).constData()) == 0;
        if (!placed) {
            FRestoreErrors << QStringLiteral("The restored database could not be named ") + path;
            MaintLog(FRestoreErrors.last());
            QFile::remove(work);
            return false;
        }
        ::chmod(QFile::encodeName(path).constData(), 0600);
    }
    return true;
}

void TDatabase::Compress(TBackupOptions BackupOptions) {
    if (!FBackupServiceEnabled) return;
    const QString name = DatabaseName();
    const QString server = ExtractDBServer(name);
    const QString path = ExtractDBPath(name);
    const bool local = server.isEmpty();
    const QString base = MaintBaseName(path);
    const QString backup = GetBackupFolder(path) + base + QStringLiteral(".backup_optimization") + DBFileExt;
    const QString fileName = QFileInfo(path).fileName();
    QString restored =
        name.left(name.size() - fileName.size()) + base + QStringLiteral("_restored") + DBFileExt;
    if (local) {
        const qint64 size = QFileInfo(path).size();
        if (MaintDeviceOf(backup) == MaintDeviceOf(path)) {
            if (!CheckDiskSpace(path, 2 * size)) return;
        } else if (!CheckDiskSpace(backup, size) || !CheckDiskSpace(path, size)) {
            return;
        }
        // A work name beside the file: never a file of the user's own (a
        // restore at open makes "_restored" names), and a killed run's
        // leftover is known as such at the next start.
        restored = MaintenanceWorkFileName(path, RestoreWorkInfix);
    }
    const QString restoredPath = ExtractDBPath(restored);
    auto removeBackup = [&] {
        if (local) QFile::remove(backup);
    };
    CloseDataBase();
    bool swapping = false;
    try {
        // A cancelled backup left no file to restore: the database stays as
        // it was, and the caller finds the cancel in the progress status.
        const qint64 written = BackupToFile(backup, BackupOptions);
        if (written < 0 || Settings::Backup::Error.Get()) {
            removeBackup();
            OpenDataBase();
            return;
        }
        if (!RestoreFromFile(backup, restored)) {
            removeBackup();
            OpenDataBase();
            return;
        }
        swapping = true;
        FLocked = true;
        if (!local) {
            // On a server the restored database becomes the connection's; the
            // old file stays there.
            FDB->SetDatabaseName(restored);
        } else if (!MaintReplaceUnusedFile(restoredPath, path)) {
            QFile::remove(restoredPath);
        }
        FLocked = false;
        swapping = false;
        removeBackup();
        OpenDataBase();
    } catch (...) {
        removeBackup();
        if (swapping) {
            FLocked = false;
            if (local) QFile::remove(restoredPath);
        }
        try {
            if (!Connected()) OpenDataBase();
        } catch (const std::exception& e) {
            MaintLog(QStringLiteral("The database could not be opened again: ") + MaintErrorText(e));
        }
        throw;
    }
}

// --- Scheduled backups ------------------------------------------------------------

TBackupThread::TBackupThread(TDatabase* DB) : TDBThread(DB) {
    DB->FBackupThread = this;
    DB->FBackupThreadID = MaintPendingThreadID;
}

void TBackupThread::run() {
    FDB->FBackupThreadID = StatusThreadID();
    try {
        FDB->Backup();
    } catch (const std::exception& e) {
        MaintLog(QStringLiteral("The backup ended with an error: ") + MaintErrorText(e));
    } catch (...) {
        MaintLog(QStringLiteral("The backup ended with an unknown error"));
    }
    TStatusPtr status = FindStatus(StatusThreadID());
    if (status) FreeStatus(status);
    FDB->FBackupThread = nullptr;
    FDB->FBackupThreadID = 0;
}

void TDatabase::CheckStartBackup(bool Force) {
    if (!FBackupServiceEnabled || !Connected() || FBackupThreadID != 0) return;
    if (!Force && !BackupDue(TDateTime::Now(), FBackupLast, Settings::Backup::Interval.Get())) return;
    TDBThread::Start<TBackupThread>(this);
}

bool TDatabase::CancelBackup() {
    const quint32 id = FBackupThreadID;
    if (id == 0 || id == MaintPendingThreadID) return false;
    TStatusPtr status = FindStatus(id);
    if (!status) return false;
    status->Cancel = true;
    return true;
}

void TDatabase::Backup() {
    FBackupUploadLog = nullptr;
    if (!FBackupServiceEnabled) return;
    Settings::Backup::UploadError.Set(QString());
    const int onlineType = Settings::Backup::OnlineType.Get();
    if (onlineType >= 0 && OfflineMode) return;
    const int folderType = UIValues::Backup::FolderType.Get();
    FBackupLast = TDateTime::Now();
    FBackupSize = -1;
    const bool local = ExtractDBServer(DatabaseName()).isEmpty();
    const QString path = ExtractDBPath(DatabaseName());
    const QString folder = GetBackupFolder(path);
    const QString fileName = BackupFileName(folder, path, FBackupLast);
    // A chosen folder that is not set would put the copy at the root.
    const bool folderSet = !(folderType > 0 && UIValues::Backup::Folder.Get().trimmed().isEmpty());
    bool cancelled = false;
    // Whether this run's copy was made: a cancelled or failed backup names
    // no file, and a copy of the same name is an earlier run's of this minute.
    bool made = false;
    // What a killed run left beside its copies goes first.
    if (folderSet && local) MaintRemoveUnheldWorkFiles(folder);
    ShowStatus(QString(), GetLangStr(TextBackupRunning), true);
    auto endOfRun = [&] {
        if (made && local && (folderType < 0 || cancelled)) QFile::remove(fileName);
        if (cancelled) FBackupSize = -2;
        WriteBackupState(onlineType >= 0 ? onlineType + 2 : folderType);
        HideStatus();
    };
    try {
        if (!folderSet) {
            Settings::Backup::Error.Set(true);
            BackupFailureNotice = true;
            MaintLog(QStringLiteral("No backup: the backup folder is not set"));
        } else {
            const qint64 size = BackupToFile(fileName, TBackupOptions());
            made = size >= 0;
            cancelled = !Settings::Backup::Error.Get() && StatusCancelled();
            if (!Settings::Backup::Error.Get() && !cancelled && folderType >= 0) {
                FBackupSize = size;
                if (local) {
                    // Only whole copies count: an empty one (an older
                    // program's killed backup left such files under the
                    // final name) goes and never pushes out a good one.
                    QStringList copies;
                    for (const QString& copy :
                         BackupCopies(folder, MaintBaseName(path) + QStringLiteral(".backup_"))) {
                        if (copy == fileName || QFileInfo(copy).size() > 0)
                            copies << copy;
                        else if (QFile::remove(copy))
                            MaintLog(QStringLiteral("An empty backup copy was removed: ") + copy);
                    }
                    const qsizetype keep = std::max(1, Settings::Backup::Copies.Get());
                    // The new copy itself always stays, whatever sorts after it.
                    for (qsizetype i = 0; i < copies.size() - keep; ++i)
                        if (copies[i] != fileName && !QFile::remove(copies[i]))
                            MaintLog(QStringLiteral("An old backup stays: ") + copies[i]);
                }
                if (onlineType >= 0) WriteBackupState(folderType);
            }
            if (!Settings::Backup::Error.Get() && !cancelled && onlineType >= 0) UploadBackup(fileName, cancelled);
        }
    } catch (...) {
        endOfRun();
        throw;
    }
    endOfRun();
}

void TDatabase::WriteBackupState(int BackupType) {
    std::unique_ptr<TDB> db = CloneDB(*this);
    const double minutes = (FBackupLast.Value() - TDateTime::EncodeDate(2020, 1, 1).Value()) * 1440.0;
    const qint64 whole = qint64(std::floor(minutes + 1e-6));
    WriteParam2(*db, QStringLiteral("BackupLast"), QString::number(whole), 0);
    WriteParam2(*db, QStringLiteral("BackupSize"), QString::number(FBackupSize), 0);
    WriteParam2(*db, QStringLiteral("BackupType"), QString::number(BackupType), 0);
    db->Close();
}
