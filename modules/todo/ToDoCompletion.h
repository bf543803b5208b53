#pragma once
// The to-do module's completion of to-dos by id, behind the calendar's
// to-do hook table.

#include <QString>

class TDB;

// Sets the completion (-1..100) of the to-dos of a comma id list (other
// kinds are skipped) through the item model, where children and parents
// follow and a completed repeating to-do gets its next instance, and stores
// them in write transaction 1; completing also clears away the to-dos
// completed [ToDos] DeleteCompletedDaysAfter days ago. idAccount: the
// account whose to-dos a parent's completion is computed from ([ToDos]
// CalcParentCompletion 1; 0 for every account).
void SetToDosCompletion(TDB& DB, const QString& IDs, int Percent, qint32 idAccount = 0);
// Fills the calendar's to-do hooks with this module's operations, and the
// assignee chips' contact picker with the contacts module's.
void InstallToDoHooks();
