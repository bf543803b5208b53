// Database file operations: new, save as, reopen, optimise and the data
// password, each bracketed by the stop and start of the background work.
#include "ui/shell/MainForm.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/schema/Database.h"
#include "core/items/Trash.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "ui/shell/QuitSignalMask.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sys/vfs.h>

namespace {

// Magic numbers of the file systems where the embedded engine's file
// locking cannot be trusted (statfs(2), linux/magic.h).
constexpr long FileOpsNfsMagic = 0x6969;
constexpr long FileOpsSmbMagic = 0x517B;
constexpr long FileOpsCifsMagic = 0xFF534D42;
constexpr long FileOpsSmb2Magic = 0xFE534D42;
constexpr long FileOpsFuseMagic = 0x65735546;
constexpr long FileOpsCodaMagic = 0x73757245;
constexpr long FileOpsAfsMagic = 0x5346414F;
constexpr long FileOpsNcpMagic = 0x564C;
constexpr long FileOpsCephMagic = 0x00C36400;

bool FileOpsOnNetworkFileSystem(const QString& Folder) {
    struct statfs info {};
    if (::statfs(QFile::encodeName(Folder).constData(), &info) != 0) return false;
    switch (long(info.f_type)) {
    case FileOpsNfsMagic:
    case FileOpsSmbMagic:
    case FileOpsCifsMagic:
    case FileOpsSmb2Magic:
    case FileOpsFuseMagic:
    case FileOpsCodaMagic:
    case FileOpsAfsMagic:
    case FileOpsNcpMagic:
    case FileOpsCephMagic:
        return true;
    default:
        return false;
    }
}

// The typed form of a data password the connection holds as bytes.
QString FileOpsPasswordText(const QByteArray& Bytes) {
    const QString text = QString::fromUtf8(Bytes);
    return DataPasswordBytes(text) == Bytes ? text : QString::fromLatin1(Bytes);
}

// A file path as a database connection name (local files only here).
QString FileOpsConnectionName(const QString& FileName) {
    if (!ExtractDBServer(FileName).isEmpty()) return FileName;
    return QFileInfo(FileName).absoluteFilePath();
}

} // namespace

std::function<bool(QWidget*, QString&)> TMainForm::FSaveDatabaseDialog = [](QWidget* Owner, QString& FileName) {
    const QString chosen = QFileDialog::getSaveFileName(Owner, QString(), FileName, QStringLiteral("*.vexa"));
    if (chosen.isEmpty()) return false;
    FileName = chosen.endsWith(DBFileExt, Qt::CaseInsensitive) ? chosen : chosen + DBFileExt;
    return true;
};

std::function<bool(const QString&)> TMainForm::FIsNetworkFolder = FileOpsOnNetworkFileSystem;

std::function<void(TDatabase&)> TMainForm::FCompressDatabase;

std::function<bool(const QString&, const QString&, QString&)> TMainForm::FCopyDatabaseFile =
    [](const QString& Source, const QString& Target, QString& Error) {
        QFile source(Source);
        if (!source.open(QIODevice::ReadOnly)) {
            Error = source.errorString();
            return false;
        }
        QFile target(Target);
        if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Error = target.errorString();
            return false;
        }
        while (!source.atEnd()) {
            const QByteArray block = source.read(1 << 20);
            if (block.isEmpty() && source.error() != QFileDevice::NoError) {
                Error = source.errorString();
                return false;
            }
            if (target.write(block) != block.size()) {
                Error = target.errorString();
                return false;
            }
        }
        if (!target.flush()) {
            Error = target.errorString();
            return false;
        }
        return true;
    };

bool TMainForm::CreateNewDatabase(const QString& FileName) {
    QString target = FileName;
    if (target.isEmpty()) {
        do {
            const QString digits = QStringLiteral("%1").arg(RandomBelow(quint64(1) << 31), 8, 16, QChar(u'0')).toUpper();
            target = DataDir + QStringLiteral("temp.") + digits + DBFileExt;
        } while (QFileInfo::exists(target));
    }
    target = FileOpsConnectionName(target);
    try {
        QDir().mkpath(QFileInfo(target).absolutePath());
        TQuitSignalMask mask;
        TDatabase().CreateDatabase(target);
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("database not created: %1").arg(QString::fromUtf8(e.what())));
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!DBOpen(target, true, -1, true)) return false;
    FDB->SetNewItemAccess(quint64(-1), quint64(-1));
    Settings::Files::FileNew.Set(true);
    return true;
}

bool TMainForm::ConfirmCloseNewDatabase() {
    if (!Connected() || !Settings::Files::FileNew.Get() || !IsTempDatabase(FDB->DatabaseName())) return true;
    switch (ShowMessageBoxOwned(this, GetLangStr(8250), GetLangStr(82), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
        return false;
    case IDYES:
        return SaveDatabaseAs();
    default: {
        const QString name = FDB->DatabaseName();
        DBClose(false);
        if (!QFile::remove(name)) ShellLog(QStringLiteral("new database not deleted: %1").arg(name));
        Settings::Files::FileNew.Set(false);
        return true;
    }
    }
}

bool TMainForm::SaveDatabaseAs() {
    if (!Connected()) return false;
    const QString current = FDB->DatabaseName();
    QString chosen = QFileInfo(current).fileName();
    if (!FSaveDatabaseDialog || !FSaveDatabaseDialog(this, chosen)) return false;
    const QString targetFolder = QFileInfo(chosen).absolutePath();
    if (chosen.startsWith(QLatin1String("\\\\")) || chosen.startsWith(QLatin1String("//")) ||
        (FIsNetworkFolder && FIsNetworkFolder(targetFolder))) {
        ShowMessageBoxOwned(this, GetLangStr(3323), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    const bool fileNewBefore = Settings::Files::FileNew.Get();
    Settings::Files::FileNew.Set(false);
    const QString target = FileOpsConnectionName(chosen);
    if (SameDatabaseName(target, current)) return true;

    DBSave();
    DBStopThreads();
    const bool targetExisted = QFileInfo::exists(target);
    const QByteArray password = FDB->Password();
    bool success = false;
    QString error;
    try {
        // The connection's own close keeps the alert registrations, so the
        // alerts go on with the copy.
        static_cast<TDB&>(*FDB).Close();
        // The copy goes into a temporary file beside the target, which then
        // takes its place: a failing copy never harms an existing target.
        QString temporary;
        {
            QTemporaryFile partial(targetFolder + QStringLiteral("/.vexa-copy-XXXXXX"));
            partial.setAutoRemove(false);
            if (partial.open()) temporary = partial.fileName();
            else error = partial.errorString();
        }
        bool copied = !temporary.isEmpty() && FCopyDatabaseFile && FCopyDatabaseFile(current, temporary, error);
        if (copied) {
            if (targetExisted && !QFile::remove(target)) {
                error = QStringLiteral("%1: cannot be replaced").arg(target);
                copied = false;
            } else if (!QFile::rename(temporary, target)) {
                error = QStringLiteral("%1: cannot be written").arg(target);
                copied = false;
            }
        }
        if (!temporary.isEmpty() && QFileInfo::exists(temporary)) QFile::remove(temporary);
        if (copied) {
            try {
                TQuitSignalMask mask;
                QString name = target;
                success = FDB->Open(name, FileOpsPasswordText(password), true);
                if (!success) error = GetLangStr(80);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            if (!success) {
                static_cast<TDB&>(*FDB).Close();
                if (!targetExisted) QFile::remove(target);
            }
        }
        if (success) {
            if (IsTempDatabase(current) && !QFile::remove(current))
                ShellLog(QStringLiteral("temporary database not deleted: %1").arg(current));
            Settings::Files::LastDir.Set(QFileInfo(target).absolutePath() + u'/');
        } else {
            ReopenAfterMaintenance(current, password);
        }
    } catch (...) {
        if (!FDB->Connected()) ReopenAfterMaintenance(current, password);
        DBStartThreads(false);
        Settings::Files::FileNew.Set(fileNewBefore);
        throw;
    }
    DBStartThreads(false);
    if (!success) {
        Settings::Files::FileNew.Set(fileNewBefore);
        ShowMessageBoxOwned(this, error, GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    UpdateCaption();
    RememberDatabaseFile();
    return true;
}

void TMainForm::ReopenDatabase() {
    if (!CloseItemWindows()) return;
    const QString name = Connected() ? FDB->DatabaseName() : ExpandDatabasePath(Settings::Files::LastOpenFile());
    DBClose(false);
    QCoreApplication::processEvents();
    DBOpen(name, true, -1, true);
}

bool TMainForm::DBOptimize() {
    if (!Connected()) return false;
    if (IMailManagersShell* mail = ShellInterfaceOrLog<IMailManagersShell>("IMailManagersShell"))
        mail->OptimizeSpamFilter(true);
    DBSave();
    ReleaseViews();
    ShowModuleUI(false);
    DBStopThreads();
    const QString name = FDB->DatabaseName();
    const QByteArray password = FDB->Password();
    bool result = false;
    try {
        ClearHistory(*FDB, Settings::Options::PrevVersionsDays.Get(), Settings::Options::PrevVersionsSteps.Get());
        if (FDB->CheckError()) {
            ShowStatus(GetLangStr(2417), QString(), true);
            struct THide {
                ~THide() { HideStatus(); }
            } hide;
            if (FCompressDatabase) FCompressDatabase(*FDB);
            else FDB->Compress(TBackupOptions());
            result = !Settings::Backup::Error.Get() && !StatusCancelled();
        }
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("DBOptimize failed: %1").arg(QString::fromUtf8(e.what())));
        result = false;
    }
    // Also after a failure the program goes on with the database.
    if (!FDB->Connected()) ReopenAfterMaintenance(name, password);
    DBStartThreads(false);
    ShowModuleUI(true);
    RestoreViews();
    return result;
}

void TMainForm::ReopenAfterMaintenance(const QString& FileName, const QByteArray& Password) {
    try {
        TQuitSignalMask mask;
        QString name = FileName;
        if (!FDB->Open(name, FileOpsPasswordText(Password), true))
            ShellLog(QStringLiteral("database not reopened: %1").arg(FileName));
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("database not reopened: %1").arg(QString::fromUtf8(e.what())));
    }
}

bool TMainForm::DBCheckPassword(bool ToEdit) {
    if (!FDB || FDB->Password().isEmpty()) return true;
    // The same prompt for changing the password and for unlocking: the
    // desktop has no second, shorter one.
    (void)ToEdit;
    QString entry;
    if (!InputPassword(this, GetLangStr(85), entry, GetLangStr(86), false, QString(), nullptr)) return false;
    if (entry.isEmpty()) return false;
    if (DataPasswordBytes(entry) == FDB->Password()) return true;
    ShowMessageBoxOwned(this, GetLangStr(93), GetLangStr(80), MB_OK | MB_ICONERROR);
    return false;
}

QStringList TMainForm::OtherDatabaseLogins() {
    QStringList others;
    if (!Connected()) return others;
    TIBDatabaseInfo info(FDB->DB());
    const QString own = CurrentLogin().UserName.isEmpty() ? QStringLiteral("SYSDBA") : CurrentLogin().UserName;
    for (const QString& name : info.UserNames()) {
        const QString login = name.trimmed();
        if (login.compare(own, Qt::CaseInsensitive) != 0 && !others.contains(login, Qt::CaseInsensitive))
            others << login;
    }
    return others;
}

void TMainForm::FilePasswordExecute() {
    if (!Connected() || !DBCheckPassword(true)) return;
    IOptionsShell* options = ShellInterfaceOrLog<IOptionsShell>("IOptionsShell");
    if (!options) return;
    QString password = QString::fromLatin1(FDB->Password());
    int cipher = int(FDB->CryptoAlg());
    if (!options->EditDataPassword(password, cipher, true)) return;
    DBSave();
    ReleaseViews();
    ShowModuleUI(false);
    DBStopThreads();
    try {
        const QStringList others = OtherDatabaseLogins();
        if (others.isEmpty()) {
            FDB->ChangePassword(password, TABSCryptoAlgorithm(cipher));
        } else {
            ShowMessageBoxOwned(this, GetLangStr(3321).replace(QLatin1String("%s"), others.join(QStringLiteral(", "))),
                                GetLangStr(80), MB_OK | MB_ICONERROR);
        }
    } catch (const std::exception& e) {
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
    DBStartThreads(false);
    ShowModuleUI(true);
    RestoreViews();
}

bool TMainForm::FilePasswordUpdate() {
    return Connected() && FDB->UserID() == 1;
}
