#pragma once
// The to-do module's completion of to-dos by id, behind the calendar's
// to-do hook table.

#include <QString>

class TDB;

// Loads the to-dos of a comma id list (other kinds are skipped), sets each
// one's completion through the item model (children and parents follow
// there, a completed repeating to-do gets its next instance) and stores them.
void SetToDosCompletion(TDB& DB, const QString& IDs, int Percent);
// Fills the calendar's to-do hooks with this module's operations, and the
// assignee chips' contact picker with the contacts module's.
void InstallToDoHooks();
