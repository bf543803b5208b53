// The Dropbox upload of a kept database over the program's Dropbox client.
#include "app/DropboxDatabase.h"

#include "admin/dropbox/Dropbox.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"

#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <exception>
#include <thread>

bool UploadDatabaseFile(const QString& LocalFile, const QString& DropboxName, QString& Token, QString& RefreshToken,
                        QString& Revision) {
    struct TResult {
        QString Token, RefreshToken, Revision, Error;
        bool Done = false;
    } result;
    QEventLoop loop;
    // One client per thread: the upload's client lives and ends on its worker.
    std::thread worker([&result, &loop, LocalFile, DropboxName, Token, RefreshToken] {
        try {
            TDropbox client;
            client.SetAPIURL(Settings::CloudApps::DropboxAPIURL.Get());
            client.SetContentURL(Settings::CloudApps::DropboxContentURL.Get());
            client.SetClientID(Settings::CloudApps::DropboxAppKey.Get());
            client.SetClientSecret(Settings::CloudApps::DropboxAppSecret.Get());
            client.SetRefreshToken(RefreshToken);
            if (!Token.isEmpty()) client.SetAccessToken(Token);
            QFile file(LocalFile);
            if (!file.open(QIODevice::ReadOnly))
                throw EVexaError(QStringLiteral("%1: %2").arg(LocalFile, file.errorString()));
            const TDFileInfo* info = client.Upload(file, DropboxName);
            if (!info) throw EVexaError(QStringLiteral("Dropbox did not confirm the upload"));
            result.Revision = info->Revision();
            result.Token = client.AccessToken();
            result.RefreshToken = client.RefreshToken();
        } catch (const EVexaError& e) {
            result.Error = e.Message();
        } catch (const std::exception& e) {
            result.Error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(&loop, [&result, &loop] {
            result.Done = true;
            loop.quit();
        }, Qt::QueuedConnection);
    });
    while (!result.Done) loop.exec();
    worker.join();
    if (!result.Error.isEmpty()) throw EVexaError(result.Error);
    Token = result.Token;
    RefreshToken = result.RefreshToken;
    Revision = result.Revision;
    return true;
}
