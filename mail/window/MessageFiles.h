#pragma once
// Messages as files: one message saved as an ".eml" or PDF file, and any
// number of messages printed into one PDF document.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTextDocument;
class QWidget;
class TMessage;
class TMessageList;

namespace MessageFiles {

// What builds each message's printable HTML (PrintDocumentHTML unless a
// test sets one).
std::function<QString(TMessage& Message, QStringList& TempFiles)>& PrintDocumentBuilder();
// The document the PDF is printed from: of local files it loads only the
// ones named in Allowed (the run's own pictures), nothing from elsewhere.
std::unique_ptr<QTextDocument> NewPrintTextDocument(const QStringList& Allowed);
// The HTML that the last PDF run printed (kept for inspection).
const QString& LastPrintedHTML();

} // namespace MessageFiles

// Asks for a file (".eml" or ".pdf", the one saved last offered first) and
// writes the message there; reports success, or the error when writing failed.
// ShownPDF, when given, writes the PDF of the page as a view shows it
// (false: nothing written).
void SaveMessageAsFile(TMessage& Message, QWidget* Owner = nullptr,
                       const std::function<bool(const QString& FileName)>& ShownPDF = {});

// Prints every message of Messages into one PDF document, each on a page of
// its own, written whole to FileName (an existing file stays as it was when
// the run fails or is cancelled). The list is emptied. Returns the number of
// messages rendered; 0 without a PDF when cancelled or nothing rendered.
// Raises when a message cannot be rendered (its subject added to the error)
// or when the file cannot be written.
int MessagesToPDF(TMessageList& Messages, const QString& FileName);

// Registers the main window's message files interface: the PDF export and
// the .eml export's message names, for-each (fetching header-only messages
// first) and MIME writer, the printing of one message and the .eml import.
void InstallMessageFileEntries();
