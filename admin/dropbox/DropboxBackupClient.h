#pragma once
// The backup run's Dropbox target: the database layer's interface served by
// a TDropbox of its own, with the service's addresses from [CloudApps] and
// the program's proxy. InstallDropboxBackupClient puts its factory in place.

#include "admin/dropbox/Dropbox.h"
#include "core/db/schema/BackupTargets.h"

class TDropboxBackupClient : public BackupTargets::IDropboxClient {
public:
    TDropboxBackupClient();
    void Setup(const QString& AppKey, const QString& AppSecret, const QString& RefreshToken,
               const BackupTargets::TClientHooks& Hooks) override;
    bool FindFile(const QString& Path) override;
    void CreateFolder(const QString& Path) override;
    BackupTargets::TCloudDocuments ListFolder(const QString& Path) override;
    void Upload(QIODevice& File, const QString& Path) override;
    void Delete(const QString& Path) override;
    QString RefreshToken() const override;

    TDropbox& Client() { return FClient; }

private:
    TDropbox FClient;
};

// Once at start-up: the backup run makes its Dropbox clients here.
void InstallDropboxBackupClient();
