#pragma once
// The one way into the message composer and the reader windows for every
// caller (mail window, reader, mail rules, global search). The composer
// fills SetOpenMessageEditorHook, the reader windows
// SetRefreshMessageWindowHook; unset, each does nothing, returns false and
// writes a log line. New messages from outside mail go through
// NewMessage of core/utils/DesktopServices.h.

#include <QString>
#include <QtGlobal>
#include <functional>

enum TReplyType { rtNone, rtReply, rtReplyToAll, rtForward, rtForwardAsAttachment, rtForwardSilent, rtTemplate };

using TOpenMessageEditorHook = std::function<bool(qint64 idAccount, qint64 idAccNot, qint64 idMessage,
                                                  qint64 idOriginal, TReplyType ReplyType, const QString& Params)>;
void SetOpenMessageEditorHook(TOpenMessageEditorHook Hook);
bool OpenMessageEditor(qint64 idAccount, qint64 idAccNot, qint64 idMessage, qint64 idOriginal, TReplyType ReplyType,
                       const QString& Params = QString());

using TRefreshMessageWindowHook = std::function<bool(qint64 idMessage)>;
void SetRefreshMessageWindowHook(TRefreshMessageWindowHook Hook);
bool RefreshMessageWindow(qint64 idMessage);
