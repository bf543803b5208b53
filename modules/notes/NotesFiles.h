#pragma once
// The notes module's least import and export of note files, installed as
// the shell's ImportNoteFiles and ExportNotes entries until the import and
// export part fills them: one note per file (RTF, Markdown or text) and a
// view's notes as one DOCX document.

#include <QString>
#include <QStringList>

class TDB;
class TNote;
class TNoteView;
struct TShellServices;

// Imports each file as a note titled with its base name, with one page,
// under idParent (0: the top) in the notebook; the new ids in file order.
// A file that cannot be read stops the import with an error naming it; the
// notes imported before it stay, and no note is stored for it.
QStringList ImportNoteFilesLeast(TDB& DB, const QStringList& Files, qint32 idTree, qint64 idParent);
// The text of a file read as UTF-8 (UTF-16 with a byte-order mark; text
// that is not valid UTF-8 as Windows-1252).
QString ReadNoteTextFile(const QByteArray& Bytes);
// Writes the note (its title and every page) as a DOCX file.
void ExportNoteDocx(TNote& Note, const QString& FileName);
// Writes the notes of the view into one DOCX file; another extension is an
// error. The number of notes written.
int ExportNotesLeast(TNoteView& View, const QString& FileName, bool WithHeaders);
// Fills the shell's import and export entries when nothing else has.
void InstallNoteFileServices(TShellServices& Services);
