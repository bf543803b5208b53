/*
 * Keeps one factory per upload target behind a single mutex and builds clients from them on
 * request. A setter moves its factory into the slot; a New call copies the slot under the lock and
 * runs the copy after releasing it, so a factory that is slow or installs another factory cannot
 * block on this lock. The remaining function quotes text for Drive queries and shares no state.
 */
#include "core/db/schema/BackupTargets.h"

#include <mutex>
#include <utility>

namespace BackupTargets {

namespace {
// Installed once at start-up, read by backup threads.
std::mutex BackupTargetsFactoryLock;
TGoogleDriveFactory BackupTargetsGoogle;
TOneDriveFactory BackupTargetsOneDrive;
TDropboxFactory BackupTargetsDropbox;
TWebDAVFactory BackupTargetsWebDAV;

template <typename F>
void BackupTargetsSet(F& Slot, F Factory) {
    std::lock_guard<std::mutex> guard(BackupTargetsFactoryLock);
    Slot = std::move(Factory);
}

template <typename F>
auto BackupTargetsMake(const F& Slot) -> decltype(Slot()) {
    F factory;
    {
        std::lock_guard<std::mutex> guard(BackupTargetsFactoryLock);
        factory = Slot;
    }
    // Calling an empty std::function would throw, so a slot never filled yields an empty pointer.
    return factory ? factory() : nullptr;
}
} // namespace

void SetGoogleDriveFactory(TGoogleDriveFactory Factory) { BackupTargetsSet(BackupTargetsGoogle, std::move(Factory)); }
void SetOneDriveFactory(TOneDriveFactory Factory) { BackupTargetsSet(BackupTargetsOneDrive, std::move(Factory)); }
void SetDropboxFactory(TDropboxFactory Factory) { BackupTargetsSet(BackupTargetsDropbox, std::move(Factory)); }
void SetWebDAVFactory(TWebDAVFactory Factory) { BackupTargetsSet(BackupTargetsWebDAV, std::move(Factory)); }

QString GoogleDriveQueryLiteral(const QString& Text) {
    QString escaped = Text;
    // Backslashes go first, else the one added before a quote would be doubled. Input a'b\c gives
    // 'a\'b\\c'.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

std::unique_ptr<IGoogleDriveClient> NewGoogleDriveClient() { return BackupTargetsMake(BackupTargetsGoogle); }
std::unique_ptr<IOneDriveClient> NewOneDriveClient() { return BackupTargetsMake(BackupTargetsOneDrive); }
std::unique_ptr<IDropboxClient> NewDropboxClient() { return BackupTargetsMake(BackupTargetsDropbox); }
std::unique_ptr<IWebDAVClient> NewWebDAVClient() { return BackupTargetsMake(BackupTargetsWebDAV); }

} // namespace BackupTargets
