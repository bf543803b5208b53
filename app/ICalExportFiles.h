#pragma once
// The iCalendar files of File > Export: events or to-dos as one document,
// written whole through a temporary file, so a failed write leaves any
// older file of that name as it was.

#include <QString>

class TTaskList;
class TToDoList;
struct TShellServices;

// The count written (the list's), -1 when the file could not be written.
// Without Attachments the items' attachments are left out.
int WriteEventsICalFile(TTaskList& List, const QString& FileName, bool Attachments);
int WriteToDosICalFile(TToDoList& List, const QString& FileName, bool Attachments);
// Fills the shell's two iCalendar export entries with these writers.
void InstallICalExports(TShellServices& Services);
