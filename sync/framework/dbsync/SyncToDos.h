#pragma once
// To-do lists, the to-dos' custom-field definitions and the to-dos between
// the two databases of a run: assignees through the contact pairs, custom
// values through the field pairs, repeat patterns, follow-up messages.

#include <QtGlobal>

class TDBSyncRun;
class TSyncInfoList;
class TToDo;

// Patterns starting before this day serial (18 May 1927) mean none.
inline constexpr double ToDoPatternFirstDay = 10000;

// The same start, end and title, the lists paired and the parents paired
// (or both none).
bool SameToDo(TToDo& Second, TToDo& First, const TSyncInfoList& ListPairs, const TSyncInfoList& ToDoPairs);

void SyncToDos(TDBSyncRun& Run);
