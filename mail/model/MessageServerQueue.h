#pragma once
// Server operations that the item model's message loader asks for: the
// account operations of the transfer layer fill the hook at start-up.
// Until then each request is only written to the log; nothing is queued.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

class TDB;

struct TMessageServerQueue {
    std::function<void(TDB& DB, qint64 idAccount, const QList<qint64>& idMessages, qint64 idFromFolder,
                       qint64 idToFolder)>
        SeenAndMoveMessages;
    std::function<void(TDB& DB, qint64 idAccount, const QList<qint64>& idMessages, const QString& Flag, bool Set)>
        ChangeFlags;
};
void SetMessageServerQueue(TMessageServerQueue Queue);
const TMessageServerQueue& MessageServerQueue();

// Registers the message readers and the message loader with the item model
// (called by InstallMailModel).
void InstallMessageSeams();
// The sender, subject and plain body of a stored message; false when it
// cannot be loaded.
bool MessageNoticeTexts(TDB& DB, qint64 idMessage, QString& Sender, QString& Subject, QString& Body);
