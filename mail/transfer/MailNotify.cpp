#include "mail/transfer/MailNotify.h"

#include "mail/model/MailWindowSeam.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>

namespace {

std::mutex MailNotifyLock;
QPointer<QObject> MailNotifyMainWindow;
QPointer<QObject> MailNotifyTodayPane;

bool MailNotifyPost(QPointer<QObject>& target, int type, qint64 wParam, qint64 lParam) {
    std::lock_guard lock(MailNotifyLock);
    if (!target) return false;
    QCoreApplication::postEvent(target.data(), new TMailWindowEvent(type, wParam, lParam));
    return true;
}

} // namespace

void SetMailMainWindow(QObject* Window) {
    std::lock_guard lock(MailNotifyLock);
    MailNotifyMainWindow = Window;
}

void SetTodayMailPaneHandle(QObject* Pane) {
    std::lock_guard lock(MailNotifyLock);
    MailNotifyTodayPane = Pane;
}

QObject* TodayMailPaneHandle() {
    std::lock_guard lock(MailNotifyLock);
    return MailNotifyTodayPane.data();
}

bool PostMailFoldersChanged(qint64 idFolder1, qint64 idFolder2) {
    return PostToMailWindow(MailFoldersReloadEventType, idFolder1, idFolder2);
}

bool PostMailFolderTreeChanged(qint64 idAccount) {
    return PostToMailWindow(MailFolderTreeChangedEventType, idAccount, 0);
}

bool PostUnreadCountsChanged() {
    return MailNotifyPost(MailNotifyMainWindow, MailUnreadCountsEventType, 0, 0);
}

bool PostMessageBodyLoaded(qint64 idMessage) {
    return PostMessageReload(idMessage);
}

bool PostTodayNewUnread(qint64 idFolder) {
    return MailNotifyPost(MailNotifyTodayPane, TodayMailNewUnreadEventType, 0, idFolder);
}
