#pragma once
// An iCalendar document the user hands to the program (an .ics file opened
// from the desktop or the command line, an invitation attached to a
// message): one event or one to-do is imported and opened in its editor,
// several are imported after a question.

#include <QString>
#include <functional>

class TDB;
class TMemoryStream;

// Accept: an invitation being accepted (else tentatively); EMail and Name:
// the invited address and user name (may be empty). True when something
// was imported or the editor was confirmed. Runs on the main connection.
bool ImportICalStream(TMemoryStream& Stream, bool Accept, const QString& EMail, const QString& Name);
bool ImportICalStream(TDB& DB, TMemoryStream& Stream, bool Accept, const QString& EMail, const QString& Name);
// The file read whole; a file that cannot be read gives the message of a
// broken document.
bool ImportICalFile(const QString& FileName);
bool ImportICalFile(TDB& DB, const QString& FileName);

// The modal editors a single imported item opens in (true on OK): the
// calendar's and the to-do module's by default; tests answer in their place.
struct TICalOpenEditors {
    std::function<bool(qint64 idTask)> EditEvent;
    std::function<bool(qint64 idToDo)> EditToDo;
};
TICalOpenEditors SetICalOpenEditors(TICalOpenEditors Editors);
