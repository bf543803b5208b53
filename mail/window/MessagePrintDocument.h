#pragma once
// The printable HTML form of a message: what the PDF export and printing
// render. Header lines (From, To, date, Subject) above the body; inline
// pictures of the body are written to temporary files that the caller
// deletes when it is done with the document.

#include <QString>
#include <QStringList>

class TMessage;

// The whole document, "<html>" to "</html>", UTF-8 declared. The names of
// the temporary picture files are appended to TempFiles (file: URLs in the
// document refer to them). Empty when the message has nothing to render.
QString CreatePrintDocument(TMessage& Message, QStringList& TempFiles);
