#pragma once
// What the main window, the notes tree and the global search ask of the file
// exports: the iCalendar files and documents, the list pages and delimited
// text, the vCard files (also the contacts as vCard attachments of a mail)
// and the note files. Implemented by
// exchange/import/ExportShell.cpp, registered by the exchange library's
// install function. Without one the export commands are hidden.
class QIODevice;
class QString;
class TAttachmentList;
class TContactView;
class TGroupView;
class TNoteView;
class TTaskList;
class TTaskView;
class TToDoList;
class TToDoView;
class TView;
class TVexaItemList;

class IExportShell {
public:
    virtual ~IExportShell() = default;
    // Each writer answers the count written, negative on failure.
    virtual int ExportEventsICal(TTaskList& List, const QString& FileName, bool Attachments) = 0;
    virtual int ExportToDosICal(TToDoList& List, const QString& FileName, bool Attachments) = 0;
    // The list's items as one iCalendar document written at the stream's
    // position (the items' attachments inside).
    virtual void EventsToICalStream(TTaskList& List, QIODevice& Stream) = 0;
    virtual void ToDosToICalStream(TToDoList& List, QIODevice& Stream) = 0;
    virtual int ExportEventsHTML(TTaskView& View, double From, double To, const QString& FileName, int ViewKind) = 0;
    virtual int ExportToDosHTML(TToDoView& View, const QString& FileName) = 0;
    // The view's visible fields of List as CSV (NoNames: no row of field names).
    virtual int ExportCSV(TView& View, TVexaItemList& List, const QString& FileName, bool NoNames) = 0;
    virtual int ExportContactsHTML(TContactView& View, TGroupView* Groups, const QString& FileName) = 0;
    // RTF or plain text, by the file's extension.
    virtual int ExportContactsText(TContactView& View, TGroupView* Groups, const QString& FileName) = 0;
    virtual int ExportVCard(TContactView& View, TGroupView* Groups, const QString& FileName) = 0;
    // The view's notes (with their pages) into one file, the format by its
    // extension.
    virtual int ExportNotes(TNoteView& View, const QString& FileName, bool WithHeaders) = 0;
    // Under a progress window, each contact of the view's list in order as
    // an attachment named after its subject with ".vcf" (the contact as a
    // vCard in UTF-8), followed by copies of the contact's own attachments.
    // The number of contacts, -1 when the user cancelled (what was attached
    // by then stays).
    virtual int ContactsToVCardAttachments(TContactView& View, TAttachmentList& Attachments) = 0;
};
