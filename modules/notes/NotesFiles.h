#pragma once
// The decoder of note text files, shared by the note import and the outline
// readers.

#include <QByteArray>
#include <QString>

// The text of a file read as UTF-8 (UTF-16 with a byte-order mark; text
// that is not valid UTF-8 as Windows-1252).
QString ReadNoteTextFile(const QByteArray& Bytes);
