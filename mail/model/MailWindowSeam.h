#pragma once
// What the mail model and the workers ask of the mail module window. The
// window registers itself while it exists (null otherwise) and receives the
// reload events below; the read-receipt answer is the window's, filled by
// it through SetSendReadReceiptHook.

#include "core/items/MailSeam.h"

#include <QEvent>
#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;
class TDB;
class TMessage;

// 1034 (MessageTagsChangedEventType of the item model, here with folder
// ids): reload the lists of these folders.
inline constexpr int MailFoldersReloadEventType = MessageTagsChangedEventType;
// 1035: the folder tree changed (account id or 0).
inline constexpr int MailFolderTreeChangedEventType = 1035;
// 1037: reload one message in the list.
inline constexpr int MailMessageReloadEventType = 1037;

// The posted form of the three events: the two numbers they carry.
class TMailWindowEvent : public QEvent {
public:
    TMailWindowEvent(int Type, qint64 WParam, qint64 LParam)
        : QEvent(QEvent::Type(Type)), WParam(WParam), LParam(LParam) {}
    const qint64 WParam;
    const qint64 LParam;
};

// The mail module window, null when it does not exist.
QObject* MailWindowHandle();
void SetMailWindowHandle(QObject* Window);
// Posts the event to the mail window when there is one; false otherwise.
bool PostToMailWindow(int Type, qint64 WParam = 0, qint64 LParam = 0);
// 1037 with the message id split into its high and low 32 bits.
bool PostMessageReload(qint64 idMessage);

// A plain address (any case) held by an enabled field of an ordinary
// contact or of a collected address, read afresh on DB: the mail threads
// call it with their own connections.
bool IsKnownSender(TDB& DB, const QString& Address);

// The window's answer to a read-receipt request (the list's OnMDNToBeSent).
// Unset: nothing is sent, a log line says so.
using TSendReadReceiptHook = std::function<void(TMessage& Message)>;
void SetSendReadReceiptHook(TSendReadReceiptHook Hook);
void SendReadReceipt(TMessage& Message);
