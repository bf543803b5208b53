// The Dropbox transfers of a kept database over the program's Dropbox client.
#include "app/DropboxDatabase.h"

#include "admin/dropbox/Dropbox.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"

#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QSaveFile>
#include <exception>
#include <functional>
#include <thread>

namespace {

struct TDropboxDatabaseResult {
    QString Token, RefreshToken, Revision, Error;
    bool Done = false;
};

// Runs Transfer on a worker with a client of its own (one client per
// thread) while the caller's event loop keeps running; raises its failure.
void DropboxDatabaseRun(QString& Token, QString& RefreshToken, QString& Revision,
                        const std::function<const TDFileInfo*(TDropbox& Client)>& Transfer) {
    TDropboxDatabaseResult result;
    QEventLoop loop;
    std::thread worker([&result, &loop, &Transfer, Token, RefreshToken] {
        try {
            TDropbox client;
            client.SetAPIURL(Settings::CloudApps::DropboxAPIURL.Get());
            client.SetContentURL(Settings::CloudApps::DropboxContentURL.Get());
            client.SetClientID(Settings::CloudApps::DropboxAppKey.Get());
            client.SetClientSecret(Settings::CloudApps::DropboxAppSecret.Get());
            client.SetRefreshToken(RefreshToken);
            if (!Token.isEmpty()) client.SetAccessToken(Token);
            const TDFileInfo* info = Transfer(client);
            if (!info) throw EVexaError(QStringLiteral("Dropbox did not confirm the transfer"));
            result.Revision = info->Revision();
            result.Token = client.AccessToken();
            result.RefreshToken = client.RefreshToken();
        } catch (const EVexaError& e) {
            result.Error = e.Message();
        } catch (const std::exception& e) {
            result.Error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            &loop,
            [&result, &loop] {
                result.Done = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    while (!result.Done) loop.exec();
    worker.join();
    if (!result.Error.isEmpty()) throw EVexaError(result.Error);
    Token = result.Token;
    RefreshToken = result.RefreshToken;
    Revision = result.Revision;
}

} // namespace

bool UploadDatabaseFile(const QString& LocalFile, const QString& DropboxName, QString& Token, QString& RefreshToken,
                        QString& Revision) {
    DropboxDatabaseRun(Token, RefreshToken, Revision, [&](TDropbox& Client) {
        QFile file(LocalFile);
        if (!file.open(QIODevice::ReadOnly))
            throw EVexaError(QStringLiteral("%1: %2").arg(LocalFile, file.errorString()));
        return Client.Upload(file, DropboxName);
    });
    return true;
}

bool DownloadDatabaseFile(const QString& LocalFile, const QString& DropboxName, QString& Token,
                          QString& RefreshToken, QString& Revision, const QString& KnownRevision) {
    DropboxDatabaseRun(Token, RefreshToken, Revision, [&](TDropbox& Client) -> const TDFileInfo* {
        // The local copy came from (or went up as) this revision: it is
        // current, and may hold changes whose upload failed.
        if (!KnownRevision.isEmpty())
            if (const TDFileInfo* remote = Client.FindFile(DropboxName); remote && remote->Revision() == KnownRevision)
                return remote;
        // A failed transfer leaves the old working copy as it was.
        QSaveFile file(LocalFile);
        if (!file.open(QIODevice::WriteOnly))
            throw EVexaError(QStringLiteral("%1: %2").arg(LocalFile, file.errorString()));
        const TDFileInfo* info = Client.Download(DropboxName, file);
        if (!file.commit()) throw EVexaError(QStringLiteral("%1: %2").arg(LocalFile, file.errorString()));
        return info;
    });
    return true;
}
