#include "admin/dropbox/DropboxBackupClient.h"

#include "core/settings/SettingsOther.h"

TDropboxBackupClient::TDropboxBackupClient() {
    FClient.SetAPIURL(Settings::CloudApps::DropboxAPIURL.Get());
    FClient.SetContentURL(Settings::CloudApps::DropboxContentURL.Get());
}

void TDropboxBackupClient::Setup(const QString& AppKey, const QString& AppSecret, const QString& RefreshToken,
                                 const BackupTargets::TClientHooks& Hooks) {
    FClient.SetClientID(AppKey);
    FClient.SetClientSecret(AppSecret);
    FClient.SetRefreshToken(RefreshToken);
    FClient.OnLog = Hooks.LogLine;
    FClient.OnUploadProgress = [progress = Hooks.Progress](qint64 Position, qint64 Total, bool& Cancel) {
        if (progress && !progress(Position, Total)) Cancel = true;
    };
}

bool TDropboxBackupClient::FindFile(const QString& Path) {
    return FClient.FindFile(Path) != nullptr;
}

void TDropboxBackupClient::CreateFolder(const QString& Path) {
    FClient.CreateFolder(Path);
}

BackupTargets::TCloudDocuments TDropboxBackupClient::ListFolder(const QString& Path) {
    BackupTargets::TCloudDocuments documents;
    TDFileInfo* info = nullptr;
    if (FClient.FindFirst(info, Path) != 0) return documents;
    do {
        BackupTargets::TCloudDocument d;
        d.ID = info->Path();
        d.Title = info->Name();
        d.ParentID = TDropbox::ExtractPathFolder(info->Path());
        d.IsFolder = info->IsDir();
        documents.append(d);
    } while (FClient.FindNext(info) == 0);
    FClient.FindClose(info);
    return documents;
}

void TDropboxBackupClient::Upload(QIODevice& File, const QString& Path) {
    FClient.Upload(File, Path);
}

void TDropboxBackupClient::Delete(const QString& Path) {
    FClient.DeleteByPathName(Path);
}

QString TDropboxBackupClient::RefreshToken() const {
    return FClient.RefreshToken();
}

void InstallDropboxBackupClient() {
    BackupTargets::SetDropboxFactory([] { return std::make_unique<TDropboxBackupClient>(); });
}
