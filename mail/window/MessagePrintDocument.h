#pragma once
// The printable form of a message and its printing: a header block (sender,
// recipients, Cc and Bcc when there are any, date, subject) above the body
// and a list of the attachments that are not inline. The PDF export asks for
// temporary picture files (inline parts and allowed remote pictures), which
// the caller deletes when it is done with the document. Printing paints the
// document page by page with a date footer of its own; the reader window,
// the main window's print commands and the mail window call these.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPrinter;
class QTextDocument;
class QWidget;
class TMessage;

// The print document's HTML, "<html>" to "</html>"; empty when the message
// is not fully loaded. With TempFiles, the body's "cid:" pictures and, when
// the message's remote pictures are allowed, its "http" pictures are
// written to ".tmp" files whose names are appended there (GIF turned into
// PNG), and the body points at them as file URLs.
QString PrintDocumentHTML(TMessage& Message, QStringList* TempFiles = nullptr);
// That HTML as a document titled with the subject; it loads no resource but
// the files listed in TempFiles. Null when the message is not fully loaded.
std::unique_ptr<QTextDocument> CreatePrintDocument(TMessage& Message, QStringList* TempFiles = nullptr);

// Prints the message as one job: through the print dialog when
// ShowPrintDlg, else on the default printer; with a cancellable progress
// status when ShowStatus. True when the job was printed.
bool PrintMessage(TMessage& Message, bool ShowPrintDlg, bool ShowStatus);
// The print preview of the message; true when it was shown.
bool PrintPreview(TMessage& Message);

// Paints Document on Device page by page, Footer right-aligned at the foot
// of each page. The document is laid out for the device. False when the
// device could not be painted on.
bool PaintPrintDocument(QTextDocument& Document, QPagedPaintDevice& Device, const QString& Footer);
// The footer of a job printed now: today's date.
QString PrintFooterText();

namespace MessagePrinting {

// What the jobs print on, each replaceable by tests: the printer of a job
// without the dialog (the default printer; false when there is none), the
// print dialog (true on OK) and the preview window (true when shown).
std::function<bool(QPrinter& Printer)>& DefaultPrinter();
std::function<bool(QWidget* Owner, QPrinter& Printer)>& PrintDialog();
std::function<bool(QTextDocument& Document)>& PreviewDialog();

} // namespace MessagePrinting
