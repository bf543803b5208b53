#pragma once
// The window messages the mail engine posts (never sends) to tell the user
// interface of changes: 1034, 1035 and 1037 to the mail module window, 1036
// to the main window, 1044 to the Today page's message pane. A window
// registers itself while it exists; a message with no window registered is
// dropped. Any thread.

#include <QtGlobal>

class QObject;

inline constexpr int MailUnreadCountsEventType = 1036;
inline constexpr int TodayMailNewUnreadEventType = 1044;

// The main window and the Today page's message pane (null: none).
void SetMailMainWindow(QObject* Window);
void SetTodayMailPaneHandle(QObject* Pane);
QObject* TodayMailPaneHandle();

// Each answers whether the message was posted.
bool PostMailFoldersChanged(qint64 idFolder1, qint64 idFolder2); // 1034
bool PostMailFolderTreeChanged(qint64 idAccount);                // 1035
bool PostUnreadCountsChanged();                                  // 1036
bool PostMessageBodyLoaded(qint64 idMessage);                    // 1037
bool PostTodayNewUnread(qint64 idFolder);                        // 1044
