#pragma once
// The calendars that new events and the hidden views need: the default
// calendar of an account, and the two hidden calendars of account 1 (the
// contacts' birthdays, the scheduled to-dos), each created the first time a
// caller needs it. Creating one during an AI tool call is refused
// (EAIContainerCreate).

#include <QtGlobal>

class TDB;

// The calendar new events of the account go into (all calendars for account
// 0): the one the per-database setting "DefaultCalendar" names when it is an
// ordinary calendar the user may write to, else the first such calendar in
// the list order. Without one: 0, or with Create a new calendar of the
// account, stored in write transaction 1 (the caller's when InTransaction).
qint32 GetDefaultCalendar(TDB& DB, qint32 idAccount, bool InTransaction, bool Create);

// The database layer's GetBirthdaysCalendar (core/db/ItemServices.h) answers
// through this routine once InstallItemModelServices has run: the read-only
// calendar of account 1 with the contacts' birthdays, created with the
// user's row (shown, at the next free position) when there is none.
qint32 ItemModelBirthdaysCalendar(TDB& DB, bool InTransaction);

// The calendar of account 1 that shows the scheduled to-dos, created with
// the user's row (shown, at position 99) when there is none.
qint32 GetToDosCalendar(TDB& DB, bool InTransaction);
