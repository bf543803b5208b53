#pragma once
// One-column changes of a selection of to-dos (the tasks panes' commands):
// one statement per to-do of the comma list IDs, the new value bound beside
// the id, all in one write transaction that a refusal rolls back whole.
// Rows that already hold the value are not written, so they keep their
// change stamp and raise no change event.

#include <QString>
#include <QtGlobal>

class TDB;

// Only to-dos with a start or a due date are put on the calendar.
void UpdateToDosShowInSch(TDB& DB, const QString& IDs, bool Value);
void UpdateToDosPriority(TDB& DB, const QString& IDs, int Priority);
void UpdateToDosCategory(TDB& DB, const QString& IDs, qint32 idCategory);
void MoveToDosToList(TDB& DB, const QString& IDs, qint32 idList);
// Only to-dos with a due date float.
void UpdateToDosFloating(TDB& DB, const QString& IDs, bool Value);
