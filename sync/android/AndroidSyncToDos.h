#pragma once
// The to-do kind of the Android run: the to-dos of account 1's lists
// against the app's tasks (pairing rows -6) through the shared two passes,
// after the to-do lists (-5) and the to-do field types (-17).

#include <QtGlobal>

class TAndroidSync;
class TAnSTask;
class TToDo;
struct TAndroidKindSteps;

// Temporary: a copy for showing only (no rule row, no attachments).
void CopyToDoFromPhone(TAndroidSync& Run, TAnSTask& Phone, TToDo& ToDo, bool Temporary = false);
void CopyToDoToPhone(TAndroidSync& Run, TToDo& ToDo, TAnSTask& Phone);
// Before the task batch: the parent of every task about to be sent names
// the paired phone task; a parent the phone cannot know (no pairing) is
// the top level, never a database identifier the phone might hold for
// something else.
void TranslateTaskParents(TAndroidSync& Run);
void InstallAndroidToDoSteps(TAndroidKindSteps& Steps);
