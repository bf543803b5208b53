/*
 * Forwards each shell call to a std::function member that carries the call's name with On in
 * front, so a test changes one behaviour by assigning a lambda instead of deriving a class. The
 * overrides look at the function before they run it, because calling an empty std::function throws
 * std::bad_function_call. Two notifications have no function and only raise a counter. FScope
 * takes the fake's own pointer in the constructor and so ties the registration to the object's
 * lifetime.
 */
#pragma once
// Stand-ins for the mail module's window and the message files as the shell
// sees them: each call runs the test's On<Name> function when one is set
// and otherwise does nothing and answers nothing (no account, no
// selection, "-" as the crash report's account, no view word); the
// shortcut refreshes and contact changes are counted. Each is registered while
// it lives (the one registered before comes back after it). Test programs
// that include this link vexa_ui_shell.

#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

// A call gets its form's pointer passed on untouched, so a test may hand in null as long as its
// own functions do not use it.
class TMailWindowShellFake final : public IMailWindowShell {
public:
    std::function<qint64(TSyncForm*)> OnMailSelectedAccount;
    std::function<bool(TSyncForm*)> OnMailMessagesDragging;
    std::function<QString(TSyncForm*)> OnMailDraggedMessages;
    std::function<QString(TDB&, TSyncForm*)> OnMailSelectedFolderTitle;
    // The list is passed by reference, so the test's function fills the caller's own list. With no
    // function set the list keeps what it held and the answer is false.
    std::function<bool(TDB&, TSyncForm*, int, QList<qint64>&)> OnMailExportMessages;
    std::function<int(TSyncForm*)> OnMailSelectedCount;
    std::function<void(TSyncForm*)> OnMailPrintPreview;
    std::function<void(TSyncForm*)> OnMailPrint;
    std::function<void(TSyncForm*)> OnMailZoomReset;
    std::function<void(TSyncForm*)> OnRepaintMailSenders;
    std::function<void(TSyncForm*)> OnSelectNewMailFolder;
    std::function<QString(TSyncForm*)> OnMailDiagAccount;
    std::function<void(const QString&, bool)> OnAddContactFromAddress;
    std::function<void(int, const QString&, bool)> OnCreateAddressMailRule;
    std::function<QString()> OnMailViewKind;
    // Both counters start at zero and nothing here sets them back. A test that reuses one fake
    // compares against the value it read before the step.
    int ShortcutRefreshes = 0;
    int ContactChanges = 0;

    // FScope is the last member, so it is built after the functions and counters and destroyed
    // before them. While the fake is registered, everything an override touches is alive; keep
    // FScope last when adding members.
    TMailWindowShellFake() : FScope(this) {}

    qint64 MailSelectedAccount(TSyncForm* MailForm) override { return OnMailSelectedAccount ? OnMailSelectedAccount(MailForm) : 0; }
    bool MailMessagesDragging(TSyncForm* MailForm) override { return OnMailMessagesDragging ? OnMailMessagesDragging(MailForm) : false; }
    QString MailDraggedMessages(TSyncForm* MailForm) override { return OnMailDraggedMessages ? OnMailDraggedMessages(MailForm) : QString(); }
    QString MailSelectedFolderTitle(TDB& DB, TSyncForm* MailForm) override { return OnMailSelectedFolderTitle ? OnMailSelectedFolderTitle(DB, MailForm) : QString(); }
    bool MailExportMessages(TDB& DB, TSyncForm* MailForm, int Source, QList<qint64>& idMessages) override { return OnMailExportMessages ? OnMailExportMessages(DB, MailForm, Source, idMessages) : false; }
    int MailSelectedCount(TSyncForm* MailForm) override { return OnMailSelectedCount ? OnMailSelectedCount(MailForm) : 0; }
    void MailPrintPreview(TSyncForm* MailForm) override { if (OnMailPrintPreview) OnMailPrintPreview(MailForm); }
    void MailPrint(TSyncForm* MailForm) override { if (OnMailPrint) OnMailPrint(MailForm); }
    void MailZoomReset(TSyncForm* MailForm) override { if (OnMailZoomReset) OnMailZoomReset(MailForm); }
    void RepaintMailSenders(TSyncForm* MailForm) override { if (OnRepaintMailSenders) OnRepaintMailSenders(MailForm); }
    void SelectNewMailFolder(TSyncForm* MailForm) override { if (OnSelectNewMailFolder) OnSelectNewMailFolder(MailForm); }
    QString MailDiagAccount(TSyncForm* MailForm) override { return OnMailDiagAccount ? OnMailDiagAccount(MailForm) : QStringLiteral("-"); }
    void AddContactFromAddress(const QString& AddressText, bool EditMode) override { if (OnAddContactFromAddress) OnAddContactFromAddress(AddressText, EditMode); }
    void CreateAddressMailRule(int Field, const QString& Text, bool ApplyToOutMessages) override { if (OnCreateAddressMailRule) OnCreateAddressMailRule(Field, Text, ApplyToOutMessages); }
    QString MailViewKind() override { return OnMailViewKind ? OnMailViewKind() : QString(); }
    void RefreshMailShortcuts() override { ++ShortcutRefreshes; }
    void MailContactsChanged() override { ++ContactChanges; }

private:
    TShellInterfaceScope<IMailWindowShell> FScope;
};

class TMessageFilesShellFake final : public IMessageFilesShell {
public:
    std::function<bool(TDB&, qint64, TShellMailMessage&)> OnMailExportInfo;
    // The last argument is the caller's callback, which the test's function runs once for each
    // message it wants to present as loaded.
    std::function<void(TDB&, const QList<qint64>&, std::function<void(qint64 idMessage)>)> OnMailForEachLoaded;
    std::function<void(TDB&, qint64, QIODevice&)> OnSaveMessageMIME;
    std::function<int(TDB&, const QList<qint64>&, const QString&)> OnExportMessagesPDF;
    std::function<void(qint64)> OnPrintMessage;
    std::function<int(const QStringList&, qint64)> OnImportEMLFiles;

    TMessageFilesShellFake() : FScope(this) {}

    bool MailExportInfo(TDB& DB, qint64 idMessage, TShellMailMessage& Message) override { return OnMailExportInfo ? OnMailExportInfo(DB, idMessage, Message) : false; }
    // Each is taken by value and moved on to the test's function. With no function set it never
    // runs, so a caller that gathers its results inside it ends up with none.
    void MailForEachLoaded(TDB& DB, const QList<qint64>& idMessages, std::function<void(qint64 idMessage)> Each) override { if (OnMailForEachLoaded) OnMailForEachLoaded(DB, idMessages, std::move(Each)); }
    void SaveMessageMIME(TDB& DB, qint64 idMessage, QIODevice& File) override { if (OnSaveMessageMIME) OnSaveMessageMIME(DB, idMessage, File); }
    // Without a function the answer is 0, the same number a test's function would return for no
    // messages exported.
    int ExportMessagesPDF(TDB& DB, const QList<qint64>& idMessages, const QString& FileName) override { return OnExportMessagesPDF ? OnExportMessagesPDF(DB, idMessages, FileName) : 0; }
    void PrintMessage(qint64 idMessage) override { if (OnPrintMessage) OnPrintMessage(idMessage); }
    int ImportEMLFiles(const QStringList& Files, qint64 idFolder) override { return OnImportEMLFiles ? OnImportEMLFiles(Files, idFolder) : 0; }

private:
    TShellInterfaceScope<IMessageFilesShell> FScope;
};

} // namespace vexatest
