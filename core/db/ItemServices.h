#pragma once
// Per-user database settings (PARAMS2, reached through its per-user view: a
// text per name and parent, such as the time and size of the last backup),
// which need the connection alone and serve the database layer and the item
// model alike; and the birthdays calendar, which the item model answers
// through the hook it installs at start-up.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class TDB;
class TIBTransaction;

// The setting's text (the two columns' bytes joined, read as UTF-8); empty
// without such a row. idParent 0: a setting of the user as a whole, else
// the item, list or view it belongs to.
QString ReadParam2(TDB& db, const QString& Name, qint64 idParent);
// Stores the setting in write transaction 1 of db, started and committed
// here: a text updates the row, or inserts it when there is none; an empty
// text deletes the row (and opens no transaction when there is none).
void WriteParam2(TDB& db, const QString& Name, const QString& Value, qint64 idParent);
// The same two steps on UTF-8 bytes, for settings of megabytes: the read
// gives the stored bytes as they are; the write runs inside the caller's
// open write transaction 1 (so that several settings change together).
QByteArray ReadParam2Bytes(TDB& db, const QString& Name, qint64 idParent);
void WriteParam2InTransaction(TDB& db, const QString& Name, const QByteArray& Utf8Value, qint64 idParent);

// Settings rows of another user (the AI user's defaults), written by the
// connected user in Transaction, a transaction of the caller's own on that
// connection: the rows go in through the view as the writer's own under a
// parent id below every one the writer uses, then that parent's rows are
// handed to IdUser (parent 0). Names and Values are paired by position.
// The caller checks the answer and rolls back unless every row was handed
// over and the writer's rows number as many as before.
struct TParam2HandOver {
    int HandedOver = 0;
    qint64 WriterRowsBefore = 0;
    qint64 WriterRowsAfter = 0;
};
TParam2HandOver HandOverParam2Rows(TIBTransaction& Transaction, qint32 IdUser, const QStringList& Names,
                                   const QStringList& Values);

// The read-only calendar of account 1 that holds the contacts' birthdays,
// as the current user sees it; created (with the user's row at the next
// free position, selected) when there is none. InTransaction: write
// transaction 1 is open already; else one is started and committed here.
// Answered by the installed hook; without one it raises EVexaError.
qint32 GetBirthdaysCalendar(TDB& db, bool InTransaction);

struct TItemServiceHooks {
    std::function<qint32(TDB& db, bool InTransaction)> BirthdaysCalendar;
};
// Installs the item model's implementations (an empty member: none).
void SetItemServiceHooks(TItemServiceHooks hooks);
