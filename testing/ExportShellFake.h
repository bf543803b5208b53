/*
 * Turns each export call the shell makes into a call of a std::function the test may have set, so
 * a test can check the arguments, fill a stream or list itself, or choose the count the shell gets
 * back. An override looks at its function at the moment of the call, so a test may set, swap or
 * clear one after construction. Lists, views and streams go on by reference, so what a function
 * changes in them is what the caller sees.
 */
#pragma once
// A stand-in for the file exports as the shell sees them: each writer runs
// the test's function when it set one, else it writes nothing and answers 0
// (the vCard attachments too).
// Registered while it lives. Test programs that include this link
// vexa_ui_shell.

#include "ui/shell/ExportShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <functional>

namespace vexatest {

class TExportShellFake final : public IExportShell {
public:
    // The returned int goes back to the shell unchanged, so a function returning 3 makes the shell
    // see 3 whether or not it wrote a file.
    std::function<int(TTaskList& List, const QString& FileName, bool Attachments)> OnExportEventsICal;
    std::function<int(TToDoList& List, const QString& FileName, bool Attachments)> OnExportToDosICal;
    // The two stream writers have no result; when unset they leave the stream as it was, and the
    // caller can only tell from the missing bytes.
    std::function<void(TTaskList& List, QIODevice& Stream)> OnEventsToICalStream;
    std::function<void(TToDoList& List, QIODevice& Stream)> OnToDosToICalStream;
    std::function<int(TTaskView& View, double From, double To, const QString& FileName, int ViewKind)>
        OnExportEventsHTML;
    std::function<int(TToDoView& View, const QString& FileName)> OnExportToDosHTML;
    std::function<int(TView& View, TVexaItemList& List, const QString& FileName, bool NoNames)> OnExportCSV;
    // Groups goes on as the pointer the shell gave, unchecked; a function that reads it has to
    // deal with null itself.
    std::function<int(TContactView& View, TGroupView* Groups, const QString& FileName)> OnExportContactsHTML;
    std::function<int(TContactView& View, TGroupView* Groups, const QString& FileName)> OnExportContactsText;
    std::function<int(TContactView& View, TGroupView* Groups, const QString& FileName)> OnExportVCard;
    std::function<int(TNoteView& View, const QString& FileName, bool WithHeaders)> OnExportNotes;
    std::function<int(TContactView& View, TAttachmentList& Attachments)> OnContactsToVCardAttachments;

    TExportShellFake() : FScope(this) {}

    int ExportEventsICal(TTaskList& List, const QString& FileName, bool Attachments) override {
        return OnExportEventsICal ? OnExportEventsICal(List, FileName, Attachments) : 0;
    }
    int ExportToDosICal(TToDoList& List, const QString& FileName, bool Attachments) override {
        return OnExportToDosICal ? OnExportToDosICal(List, FileName, Attachments) : 0;
    }
    void EventsToICalStream(TTaskList& List, QIODevice& Stream) override {
        if (OnEventsToICalStream) OnEventsToICalStream(List, Stream);
    }
    void ToDosToICalStream(TToDoList& List, QIODevice& Stream) override {
        if (OnToDosToICalStream) OnToDosToICalStream(List, Stream);
    }
    int ExportEventsHTML(TTaskView& View, double From, double To, const QString& FileName, int ViewKind) override {
        return OnExportEventsHTML ? OnExportEventsHTML(View, From, To, FileName, ViewKind) : 0;
    }
    int ExportToDosHTML(TToDoView& View, const QString& FileName) override {
        return OnExportToDosHTML ? OnExportToDosHTML(View, FileName) : 0;
    }
    int ExportCSV(TView& View, TVexaItemList& List, const QString& FileName, bool NoNames) override {
        return OnExportCSV ? OnExportCSV(View, List, FileName, NoNames) : 0;
    }
    int ExportContactsHTML(TContactView& View, TGroupView* Groups, const QString& FileName) override {
        return OnExportContactsHTML ? OnExportContactsHTML(View, Groups, FileName) : 0;
    }
    int ExportContactsText(TContactView& View, TGroupView* Groups, const QString& FileName) override {
        return OnExportContactsText ? OnExportContactsText(View, Groups, FileName) : 0;
    }
    int ExportVCard(TContactView& View, TGroupView* Groups, const QString& FileName) override {
        return OnExportVCard ? OnExportVCard(View, Groups, FileName) : 0;
    }
    int ExportNotes(TNoteView& View, const QString& FileName, bool WithHeaders) override {
        return OnExportNotes ? OnExportNotes(View, FileName, WithHeaders) : 0;
    }
    int ContactsToVCardAttachments(TContactView& View, TAttachmentList& Attachments) override {
        return OnContactsToVCardAttachments ? OnContactsToVCardAttachments(View, Attachments) : 0;
    }

private:
    // Stays the last member: members are destroyed in reverse order, so the scope ends while the
    // functions above still exist. Declared before them, it would outlive them and a late call
    // could reach a destroyed function.
    TShellInterfaceScope<IExportShell> FScope;
};

} // namespace vexatest
