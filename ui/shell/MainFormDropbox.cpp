// A database kept in Dropbox: the local file in the data folder is the
// working copy, uploaded with its revision so that a newer copy elsewhere
// is noticed. The commands that start and stop keeping it there and the
// shared upload.
#include "core/items/RowWrites.h"
#include "ui/shell/MainForm.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/platform/SecretStore.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/DropboxShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A logind inhibitor: shutdown and sleep wait while its descriptor is open.
class TDropboxInhibitor : public TMainForm::TShutdownBlock {
public:
    explicit TDropboxInhibitor(const QDBusUnixFileDescriptor& Fd) : FFd(Fd) {}

private:
    // Closing the last copy of the descriptor releases the block.
    QDBusUnixFileDescriptor FFd;
};

std::unique_ptr<TMainForm::TShutdownBlock> DropboxBlockShutdown(const QString& Why) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return nullptr;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown:sleep") << ProgramTitle << Why << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid()) {
        ShellLog(QStringLiteral("shutdown not held during the upload: %1").arg(reply.error().message()));
        return nullptr;
    }
    return std::make_unique<TDropboxInhibitor>(reply.value());
}

} // namespace

// Without logind on the system bus, nothing is held (the session end is
// still refused while an upload runs).
std::function<std::unique_ptr<TMainForm::TShutdownBlock>(const QString& Why)> TMainForm::FBlockShutdown =
    DropboxBlockShutdown;

namespace {

const QString DropboxSecretSection = QStringLiteral("Dropbox");

// The secret store's address of a database's refresh token: the
// database's own identifier, as the sync profiles' secrets use it.
QString DropboxSecretFile(TDB& DB) {
    return QStringLiteral("database %1").arg(DB.idDB());
}

// Writes the row's Dropbox columns; the token column keeps only the mark.
void DropboxWriteParams(TDB& DB, const QString& Name, const QString& StoredToken, const QString& Revision) {
    WriteDatabaseParams(DB, {{"DropboxName", Name},
                             {"DropboxToken", StoredToken},
                             {"DropboxTokenSecret", QString()},
                             {"DropboxRevision", Revision}});
}

} // namespace

// ---- The refresh token -------------------------------------------------------------

QString TMainForm::DropboxSecretKey() const {
    return FDropboxName;
}

void TMainForm::LoadDropboxRefreshToken() {
    if (!Connected() || FDropboxName.isEmpty()) return;
    try {
        const std::optional<QString> value = TSecretStore::Instance().Read(
            DropboxSecretFile(*FDB), DropboxSecretSection, DropboxSecretKey());
        FDropboxRefreshToken = value.value_or(QString());
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("the Dropbox authorisation could not be read: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TMainForm::SaveDropboxRefreshToken() {
    if (!Connected() || FDropboxName.isEmpty()) return;
    try {
        TSecretStore& store = TSecretStore::Instance();
        const QString file = DropboxSecretFile(*FDB);
        if (FDropboxRefreshToken.isEmpty())
            store.Remove(file, DropboxSecretSection, DropboxSecretKey());
        else
            store.Write(file, DropboxSecretSection, DropboxSecretKey(), FDropboxRefreshToken);
    } catch (const std::exception& e) {
        // Kept in memory for this run; the next open asks Dropbox again.
        ShellLog(QStringLiteral("the Dropbox authorisation could not be stored: %1").arg(QString::fromUtf8(e.what())));
    }
}

// ---- Commands ---------------------------------------------------------------------

void TMainForm::FileNewDropboxExecute() {
    IDropboxShell* dropbox = ShellInterfaceOrLog<IDropboxShell>("IDropboxShell");
    if (!dropbox) return;
    if (!CheckOnline(this, false) || !CloseItemWindows() || !ConfirmCloseNewDatabase()) return;
    if (Connected() && ShowMessageBoxOwned(this, GetLangStr(197), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    QString name;
    QString refreshToken;
    if (!dropbox->ChooseDropboxTarget(1, name, refreshToken) || name.isEmpty()) return;
    DBClose(false);
    const QString local = DataDir + name.section(u'/', -1);
    // A same-named local file is the old working copy of something else.
    if (QFileInfo::exists(local) && !QFile::remove(local)) {
        ShowMessageBoxOwned(this, GetLangStr(1610) + u'\r' + QDir::toNativeSeparators(local), GetLangStr(80),
                            MB_OK | MB_ICONERROR);
        return;
    }
    if (!CreateNewDatabase(local)) return;
    Settings::Files::FileNew.Set(false);
    FDropboxName = name;
    FDropboxToken.clear();
    FDropboxRefreshToken = refreshToken;
    DBStopThreads();
    try {
        UploadDatabaseToDropbox(true);
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("Dropbox upload failed: %1").arg(QString::fromUtf8(e.what())));
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
    DBStartThreads(false);
    UpdateCaption();
}

void TMainForm::MoveToDropboxExecute() {
    if (!Connected()) return;
    IDropboxShell* dropbox = ShellInterfaceOrLog<IDropboxShell>("IDropboxShell");
    if (!dropbox) return;
    QString name = QFileInfo(FDB->DatabaseName()).fileName();
    QString refreshToken;
    if (!dropbox->ChooseDropboxTarget(0, name, refreshToken) || name.isEmpty()) return;
    FDropboxName = name;
    FDropboxToken.clear();
    FDropboxRefreshToken = refreshToken;
    DBSave();
    ReleaseViews();
    ShowModuleUI(false);
    DBStopThreads();
    try {
        UploadDatabaseToDropbox(true);
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("Dropbox upload failed: %1").arg(QString::fromUtf8(e.what())));
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
    DBStartThreads(false);
    ShowModuleUI(true);
    RestoreViews();
    UpdateCaption();
    Settings::Files::FileNew.Set(false);
}

void TMainForm::MoveFromDropboxExecute() {
    if (!Connected() || FDropboxName.isEmpty()) return;
    if (ShowMessageBoxOwned(this, GetLangStr(2418), GetLangStr(82), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    if (IDropboxShell* dropbox = ShellInterface<IDropboxShell>()) dropbox->StopDropboxWatcher();
    // The authorisation is of no use any more.
    FDropboxRefreshToken.clear();
    SaveDropboxRefreshToken();
    FDropboxName.clear();
    FDropboxToken.clear();
    FDropboxRevision.clear();
    WriteDatabaseParams(*FDB, {{"DropboxName", QVariant()}, {"DropboxRevision", QVariant()}});
    UpdateCaption();
    ShowMessageBoxOwned(this, GetLangStr(4372), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

// ---- The upload --------------------------------------------------------------------

void TMainForm::UploadDatabaseToDropbox(bool StartCheck) {
    if (!Connected() || FDropboxName.isEmpty()) return;
    IDropboxShell* dropbox = ShellInterfaceOrLog<IDropboxShell>("IDropboxShell");
    if (!dropbox) return;
    // Cleared however the upload ends.
    struct TGuard {
        TMainForm& Form;
        std::unique_ptr<TShutdownBlock> Block;
        bool Closed = false;
        ~TGuard() {
            if (Closed) {
                try {
                    Form.FDB->OpenDataBase();
                } catch (const std::exception& e) {
                    ShellLog(QStringLiteral("database not reopened after the upload: %1").arg(QString::fromUtf8(e.what())));
                }
            }
            Block.reset();
            Form.FBlockClosing = false;
        }
    } guard{*this, nullptr};
    FBlockClosing = true;
    dropbox->StopDropboxWatcher();
    if (FBlockShutdown) guard.Block = FBlockShutdown(GetLangStr(4362));

    QString revision;
    {
        TSQL& q = *FDB->ExecReadSQL(QStringLiteral("select DropboxRevision from ParamView"));
        if (!q.Eof()) revision = q.Fields(0).AsUTF8String();
        q.Close();
    }
    const QString fileName = FDB->DatabaseName();
    // The file must be closed to be copied whole.
    FDB->CloseDataBase();
    guard.Closed = true;
    QString token = FDropboxToken;
    QString refreshToken = FDropboxRefreshToken;
    if (!dropbox->UploadToDropbox(fileName, FDropboxName, token, refreshToken, revision))
        throw EVexaError(GetLangStr(80));
    FDB->OpenDataBase();
    guard.Closed = false;
    FDropboxToken = token;
    FDropboxRefreshToken = refreshToken;
    FDropboxRevision = revision;
    DropboxWriteParams(*FDB, FDropboxName, StoredDropboxToken(), FDropboxRevision);
    if (StartCheck)
        dropbox->StartDropboxWatcher(FDropboxName, FDropboxToken, FDropboxRefreshToken, FDropboxRevision);
}

namespace {

// Message 1325 of the change watcher, posted to the window.
class TDropboxMessages : public QObject {
public:
    explicit TDropboxMessages(TMainForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != &FForm || int(Event->type()) != TMainForm::DropboxChangedMessage) return false;
        FForm.WMDropboxChanged();
        return true;
    }

private:
    TMainForm& FForm;
};

} // namespace

void TMainForm::InstallDropboxMessages() {
    installEventFilter(new TDropboxMessages(*this));
}

void TMainForm::WMDropboxChanged() {
    ShowMessageBoxOwned(this, GetLangStr(4363), GetLangStr(81), MB_OK | MB_ICONWARNING);
}
