/*
 * Puts this library's export functions behind the IExportShell interface, so that callers reach
 * them through one shared object. The two iCalendar file exports go through a common template,
 * which turns a failure into a log line and the result -1. The other overrides hand their
 * arguments to a free function and add no error handling, so an exception from there reaches the
 * caller.
 */
#include "exchange/import/ExportShell.h"

#include "core/items/Attachment.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Diagnostics.h"
#include "exchange/import/ICalExport.h"
#include "exchange/import/ListExport.h"
#include "exchange/import/NoteExchange.h"
#include "exchange/import/vcard/VCardFiles.h"
#include "ui/shell/ExportShell.h"

#include <exception>

namespace {

// The count written, or -1 with a log line when the file could not be
// written. Without Attachments the items' attachments are left out.
template <class TList, class TWrite>
int ExportShellICalFile(TList& List, const QString& FileName, bool Attachments, TWrite Write) {
    try {
        // Attachments left out are gathered apart and dropped.
        TAttachmentList separate(List.DB(), 0);
        // A null list makes the writer embed the attachments in the document; a given list diverts
        // them, and the file carries none.
        Write(List, FileName, Attachments ? nullptr : &separate);
        return int(List.Count());
    } catch (const std::exception& e) {
        // Exceptions derived from std::exception end here; others pass on to the caller.
        LogDiagnosticLine(QStringLiteral("Export"),
                          QStringLiteral("%1 cannot be written: %2").arg(FileName, QString::fromUtf8(e.what())));
        return -1;
    }
}

// Holds no state, so one instance can serve all callers.
class TExchangeExportShell final : public IExportShell {
public:
    // File > Export of events and to-dos.
    int ExportEventsICal(TTaskList& List, const QString& FileName, bool Attachments) override {
        return ExportShellICalFile(List, FileName, Attachments, &EventsToICalFile);
    }
    int ExportToDosICal(TToDoList& List, const QString& FileName, bool Attachments) override {
        return ExportShellICalFile(List, FileName, Attachments, &ToDosToICalFile);
    }
    // The documents the global search attaches to a mail.
    void EventsToICalStream(TTaskList& List, QIODevice& Stream) override {
        ::EventsToICalStream(List, Stream, nullptr, false, nullptr, false);
    }
    // Inside the class the plain name would find this member, hence the leading "::" in the call.
    // The arguments ask for an ordinary document with embedded attachments, neither invitation nor
    // cancellation.
    void ToDosToICalStream(TToDoList& List, QIODevice& Stream) override {
        ::ToDosToICalStream(List, Stream, nullptr, false, nullptr);
    }
    int ExportEventsHTML(TTaskView& View, double From, double To, const QString& FileName, int ViewKind) override {
        return ExportCalendarHTML(View, TDateTime(From), TDateTime(To), FileName, ViewKind, true);
    }
    int ExportToDosHTML(TToDoView& View, const QString& FileName) override { return ::ExportToDosHTML(View, FileName); }
    int ExportCSV(TView& View, TVexaItemList& List, const QString& FileName, bool NoNames) override {
        return ExportViewCSV(View, List, FileName, NoNames);
    }
    int ExportContactsHTML(TContactView& View, TGroupView* Groups, const QString& FileName) override {
        return ::ExportContactsHTML(View, Groups, FileName);
    }
    int ExportContactsText(TContactView& View, TGroupView* Groups, const QString& FileName) override {
        return ExportContactsRichText(View, Groups, FileName);
    }
    // The group view is ignored, unlike in the HTML and text exports of contacts.
    int ExportVCard(TContactView& View, TGroupView*, const QString& FileName) override {
        return ExportContactsToVCard(View, FileName);
    }
    int ExportNotes(TNoteView& View, const QString& FileName, bool WithHeaders) override {
        return ::ExportNotes(View, FileName, WithHeaders);
    }
    // The contacts window's and the global search's "send via mail".
    int ContactsToVCardAttachments(TContactView& View, TAttachmentList& Attachments) override {
        return ::ContactsToVCardAttachments(View, Attachments);
    }
};

} // namespace

IExportShell& ExchangeExportShell() {
    // Built on the first call and kept until the program ends, so the returned reference may be
    // stored.
    static TExchangeExportShell shell;
    return shell;
}
