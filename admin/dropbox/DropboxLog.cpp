/*
 * Keeps one log, made on first use, and gives each TDropbox client its common settings. Worker
 * threads log as well as the user interface, so a mutex guards the making and freeing of the log.
 */
#include "admin/dropbox/DropboxLog.h"

#include "admin/dropbox/Dropbox.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/web/InetUtils.h"

#include <QCoreApplication>
#include <memory>
#include <mutex>

namespace {

std::mutex DropboxLogLock;
std::unique_ptr<TLog> DropboxLogInstance;

void DropboxLogFree() {
    std::lock_guard lock(DropboxLogLock);
    DropboxLogInstance.reset();
}

} // namespace

TLog& DropboxLog() {
    std::lock_guard lock(DropboxLogLock);
    if (!DropboxLogInstance) {
        // Made under the lock, so two threads that log first at the same time still share one
        // instance.
        DropboxLogInstance = std::make_unique<TLog>(QStringLiteral("Dropbox"));
        // Packed while the folders and settings still exist.
        if (QCoreApplication::instance()) qAddPostRoutine(DropboxLogFree);
    }
    // The reference outlives the lock and holds until DropboxLogFree runs, so callers must not log
    // through it after that.
    return *DropboxLogInstance;
}

void DropboxLogAdd(const QString& Text) {
    if (Settings::Sync::FullLogs.Get()) DropboxLog().Add(Text);
}

void SetupDropboxClient(TDropbox& Client, const QString& RefreshToken) {
    Client.SetAPIURL(Settings::CloudApps::DropboxAPIURL.Get());
    Client.SetContentURL(Settings::CloudApps::DropboxContentURL.Get());
    Client.SetAuthURL(Settings::CloudApps::DropboxAuthURL.Get());
    Client.SetClientID(Settings::CloudApps::DropboxAppKey.Get());
    Client.SetClientSecret(Settings::CloudApps::DropboxAppSecret.Get());
    // A packaged install gets no URL protocol: the user copies the code.
    Client.SetRedirectURI(Packaged ? QString() : Settings::CloudApps::DropboxRedirectURL.Get());
    Client.SetRefreshToken(RefreshToken);
    if (Settings::Sync::FullLogs.Get()) {
        // Taken once here; the client's callback keeps this plain pointer, so its traffic must end
        // before the log is freed.
        TLog* log = &DropboxLog();
        Client.OnLog = [log](const QString& Text) { log->Add(Text); };
    }
    SetupHTTPClient(Client.HTTP());
}
