// Printing messages: one message as a job of its own (the print dialog or
// the default printer, a cancellable status), the print preview, the
// mail window's print commands over its selection, and the shell's entries
// the main window's File menu and quick print use.

#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/MessagePrintDocument.h"

#include "core/db/schema/Database.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DateTime.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "mail/model/Message.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTreeView>

namespace MessagePrinting {

// The printer set-up for a job without a dialog, kept as one replaceable function: it returns a
// reference, so a caller can assign another function that later jobs then use. False means that no
// printer could be set, and PrintMessage ends before it paints.
std::function<bool(QPrinter& Printer)>& DefaultPrinter() {
    static std::function<bool(QPrinter&)> Hook = [](QPrinter& Printer) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            AddLog(QStringLiteral("Print: no default printer"));
            return false;
        }
        Printer.setPrinterName(info.printerName());
        return true;
    };
    return Hook;
}

// Replaceable in the same way. The dialog writes the user's choices straight into Printer, and a
// closed or cancelled dialog gives false, which ends the job.
std::function<bool(QWidget* Owner, QPrinter& Printer)>& PrintDialog() {
    static std::function<bool(QWidget*, QPrinter&)> Hook = [](QWidget* Owner, QPrinter& Printer) {
        QPrintDialog dialog(&Printer, Owner);
        return dialog.exec() == QDialog::Accepted;
    };
    return Hook;
}

std::function<bool(QTextDocument& Document)>& PreviewDialog() {
    static std::function<bool(QTextDocument&)> Hook = [](QTextDocument& Document) {
        QPrintPreviewDialog dialog;
        const QString footer = PrintFooterText();
        // The lambda holds Document and footer by reference, which works because exec() returns
        // before either goes. The preview may ask for its pages more than once, and the footer
        // read beforehand keeps the same date on each of them.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&](QPrinter* Printer) { PaintPrintDocument(Document, *Printer, footer); });
        dialog.exec();
        return true;
    };
    return Hook;
}

} // namespace MessagePrinting

QString PrintFooterText() { return DateToStr(TDateTime::Now()); }

// Lays the document out for the device and paints it page by page. False means that the painter
// could not begin, a page was refused or the painting could not be ended. The document keeps the
// page size and paint device set here.
bool PaintPrintDocument(QTextDocument& Document, QPagedPaintDevice& Device, const QString& Footer) {
    QPainter painter;
    if (!painter.begin(&Device)) return false;
    // The painter's origin is the page's printable area.
    const QRect area = Device.pageLayout().paintRectPixels(Device.logicalDpiX());
    QFont font = Document.defaultFont();
    font.setPointSizeF(8);
    // Two lines of the footer's font, measured on the device itself. The text is aligned to the
    // bottom, so the upper line stays as a gap below the body.
    const int footerHeight = QFontMetrics(font, &Device).height() * 2;
    // The lower bound of 1 keeps the page height above zero when the footer needs the whole area.
    const QSizeF body(area.width(), std::max(1, area.height() - footerHeight));
    // Set before the page size and the page count are used, because the layout measures its fonts
    // by this device. Laid out for the screen, the text would come out far too small on a
    // high-resolution printer.
    Document.documentLayout()->setPaintDevice(&Device);
    Document.setPageSize(body);
    const int pages = std::max(1, Document.pageCount());
    for (int page = 0; page < pages; ++page) {
        // The first page is there once the painter has begun, so a new one is asked for from the
        // second page on.
        if (page > 0 && !Device.newPage()) return false;
        painter.save();
        const QRectF clip(0, page * body.height(), body.width(), body.height());
        // The document is one tall strip: with a body height of 1000, page index 2 shows 2000 to
        // 3000, moved up by 2000. The clip is set after the move and so counts in document
        // coordinates.
        painter.translate(0, -clip.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        Document.documentLayout()->draw(&painter, context);
        // Takes back the move and the clip; with them in force the footer, which lies below the
        // body, would be cut away.
        painter.restore();
        painter.setFont(font);
        painter.drawText(QRectF(0, body.height(), body.width(), footerHeight), Qt::AlignRight | Qt::AlignBottom, Footer);
    }
    return painter.end();
}

bool PrintMessage(TMessage& Message, bool ShowPrintDlg, bool ShowStatus) {
    // The status goes again however the job ends.
    struct TStatusGuard {
        bool Shown;
        ~TStatusGuard() {
            if (Shown) HideStatus();
        }
    } status{ShowStatus};
    if (ShowStatus) ::ShowStatus(GetLangStr(3501), Message.GetSubject(), true);
    const std::unique_ptr<QTextDocument> document = CreatePrintDocument(Message);
    // Cancelling is looked at here, once the document is built and before any printer is touched.
    if (!document || (ShowStatus && StatusCancelled())) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(Message.GetSubject());
    if (ShowPrintDlg) {
        if (!MessagePrinting::PrintDialog()(nullptr, printer)) return false;
    } else if (!MessagePrinting::DefaultPrinter()(printer)) {
        return false;
    }
    const bool printed = PaintPrintDocument(*document, printer, PrintFooterText());
    if (!printed) AddLog(QStringLiteral("Print failed: ") + Message.GetSubject());
    return printed;
}

bool PrintPreview(TMessage& Message) {
    const std::unique_ptr<QTextDocument> document = CreatePrintDocument(Message);
    return document && MessagePrinting::PreviewDialog()(*document);
}

void TMailForm::PrintSelected(bool ShowPrintDlg, bool ShowStatus) {
    // The ids first: printing turns events, which may change the list.
    QList<qint64> ids;
    for (const QString& id : GetSelectedIDs(MessagesVT, false, false).split(u',', Qt::SkipEmptyParts))
        ids << id.toLongLong();
    const QPointer<TMailForm> self(this);
    for (qint64 id : ids) {
        // A job can run a dialog and so turn events in which the window is closed; no member may
        // be used after that.
        if (!self) return;
        // A main window that has lost its connection ends the run, while having no main window at
        // all does not.
        if (IMainWindow* main = ShellMainWindow(); main && !main->Connected()) return;
        if (!MainDatabase()) return;
        // Looked up anew for each id, so a message that left the list during an earlier job is
        // passed over.
        TMessage* message = MessageOf(RowOf(FindNodeByID(MessagesVT, id)));
        if (!message) continue;
        // An error in one message is logged and the next one is still printed.
        try {
            ::PrintMessage(*message, ShowPrintDlg, ShowStatus);
        } catch (...) {
            LogCurrentException();
        }
    }
}

void TMailForm::Print() { PrintSelected(true, false); }

void TMailForm::PrintPreview() {
    if (TMessage* message = GetFocusedMessage()) ::PrintPreview(*message);
}

// The menu's message goes before the selection. Both ways print without a dialog and with the
// status shown.
void TMailForm::PrintExecute() {
    if (TMessage* menu = GetMenuMessage()) ::PrintMessage(*menu, false, true);
    else PrintSelected(false, true);
}
