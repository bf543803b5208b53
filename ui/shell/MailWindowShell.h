#pragma once
// What the main window asks of the mail module's window and of the mail
// window library. IMailWindowShell: the module window's selection, drag,
// print, zoom, repaint and crash-report account, and the address commands
// of its header strip (also for the reader and the address menus), its
// view's usage word, its canned-response shortcuts and the contact caches
// of the mail window library refreshed;
// IMessageFilesShell: messages as files and on paper (the File > Export
// names and MIME files, the PDF export, the printing of one message, the
// import of .eml files). Implemented by mail/window/MailFrm.cpp and
// mail/window/MessageFiles.cpp, registered by InstallMailModule and
// InstallMessageFileEntries.
#include "core/utils/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QIODevice;
class TDB;
class TSyncForm;

// A message as its export names it.
struct TShellMailMessage {
    QString Subject;
    TDateTime Created;
    // The message folder's path and name, "\"-separated, without the
    // leading "\"; empty when the folder is unknown.
    QString FolderPath;
};

class IMailWindowShell {
public:
    virtual ~IMailWindowShell() = default;
    // The account selected in the folder tree (0: none).
    virtual qint64 MailSelectedAccount(TSyncForm* MailForm) = 0;
    // Whether its message list is dragging messages right now (a drag that
    // has no source widget of ours then carries them), and the ids of its
    // selected messages as a comma list (its GetSelection(false)).
    virtual bool MailMessagesDragging(TSyncForm* MailForm) = 0;
    virtual QString MailDraggedMessages(TSyncForm* MailForm) = 0;
    // The selected folder's file-name title: account name + "." + its path
    // with "." for "\" + its name; empty without a selected folder.
    virtual QString MailSelectedFolderTitle(TDB& DB, TSyncForm* MailForm) = 0;
    // The messages to export: Source 0 the selected folder, 1 the selected
    // messages, 2 every message of the selected account; false when there
    // is no mail module or folder.
    virtual bool MailExportMessages(TDB& DB, TSyncForm* MailForm, int Source, QList<qint64>& idMessages) = 0;
    // How many messages its list has selected, its own preview and print of
    // them.
    virtual int MailSelectedCount(TSyncForm* MailForm) = 0;
    virtual void MailPrintPreview(TSyncForm* MailForm) = 0;
    virtual void MailPrint(TSyncForm* MailForm) = 0;
    // The zoom-reset key of its message view; the repaint of its message
    // list and preview header (a sender icon was fetched); the folder with
    // new mail selected.
    virtual void MailZoomReset(TSyncForm* MailForm) = 0;
    virtual void RepaintMailSenders(TSyncForm* MailForm) = 0;
    virtual void SelectNewMailFolder(TSyncForm* MailForm) = 0;
    // The crash report's account text of its window ("-" without one).
    virtual QString MailDiagAccount(TSyncForm* MailForm) = 0;
    // A new contact from an address text ("Name <address>"), in its editor
    // when EditMode, stored with the contact list.
    virtual void AddContactFromAddress(const QString& AddressText, bool EditMode) = 0;
    // Adds a rule to all rules with one condition (Field 0 the sender, 1 the
    // recipients; contains Text) and one move action without a folder,
    // ApplyAll off, and opens the rule editor on it (account -1).
    virtual void CreateAddressMailRule(int Field, const QString& Text, bool ApplyToOutMessages) = 0;
    // The usage word of the mail layout: "Classic", "Wide" or "Vertical".
    virtual QString MailViewKind() = 0;
    // The canned responses' shortcuts of the module window (when there is
    // one) made anew: they share the keyboard with the tag shortcuts.
    virtual void RefreshMailShortcuts() = 0;
    // A contact changed: the address caches are dropped and the module
    // window's header strip may turn an address into a contact's.
    virtual void MailContactsChanged() = 0;
};

class IMessageFilesShell {
public:
    virtual ~IMessageFilesShell() = default;
    // What the file names are made of; false when the message cannot be loaded.
    virtual bool MailExportInfo(TDB& DB, qint64 idMessage, TShellMailMessage& Message) = 0;
    // The message list's for-each: Each runs on the user-interface thread
    // for every message once its body is there (possibly later, as bodies
    // are fetched).
    virtual void MailForEachLoaded(TDB& DB, const QList<qint64>& idMessages, std::function<void(qint64 idMessage)> Each) = 0;
    // Writes the message (its attachments put in when its stored source is
    // short, its character set set) as a MIME file; raises on failure.
    virtual void SaveMessageMIME(TDB& DB, qint64 idMessage, QIODevice& File) = 0;
    // Prints the messages into one PDF file; the count, negative on failure.
    virtual int ExportMessagesPDF(TDB& DB, const QList<qint64>& idMessages, const QString& FileName) = 0;
    // Prints one message without a dialog.
    virtual void PrintMessage(qint64 idMessage) = 0;
    // Each .eml file becomes a new message of the folder (0: the one the
    // mail window shows); the count stored, -1 when cancelled.
    virtual int ImportEMLFiles(const QStringList& Files, qint64 idFolder) = 0;
};
