#pragma once
// What the database layer asks of the item model: per-database settings
// (PARAMS2, reached through its per-user view: a text per name and parent,
// such as the time and size of the last backup) and the birthdays calendar.
// The item model installs its own implementation; until then the plain one
// below serves.

#include <QString>
#include <functional>

class TDB;

// The setting's text (the two text columns joined, read as UTF-8); empty
// without such a row.
QString ReadParam2(TDB& db, const QString& Name, qint32 idParent);
// Stores the setting in write transaction 1 of db, started and committed
// here: a text updates the row, or inserts it when there is none; an empty
// text deletes the row.
void WriteParam2(TDB& db, const QString& Name, const QString& Value, qint32 idParent);

// The read-only calendar of account 1 that holds the contacts' birthdays,
// as the current user sees it; created (with the user's row at the next
// free position, selected) when there is none. InTransaction: write
// transaction 1 is open already; else one is started and committed here.
qint32 GetBirthdaysCalendar(TDB& db, bool InTransaction);

struct TItemServiceHooks {
    std::function<QString(TDB& db, const QString& Name, qint32 idParent)> Read;
    std::function<void(TDB& db, const QString& Name, const QString& Value, qint32 idParent)> Write;
    std::function<qint32(TDB& db, bool InTransaction)> BirthdaysCalendar;
};
// Installs the item model's implementation (an empty member keeps the plain one).
void SetItemServiceHooks(TItemServiceHooks hooks);
