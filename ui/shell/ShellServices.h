#pragma once
// What the main window uses of the layers above it (modules, mail, AI,
// exchange, admin, sync) and has not yet as a typed interface: one table of
// calls, grouped by the area that uses them, filled by app/ from each
// subsystem's registration and by recording fakes in the tests. An empty
// entry skips its step or hides its command; the main window logs that once
// per entry and run.
//
// The areas already turned into interfaces (ui/shell/ShellInterfaces.h) are
// not here; each interface and the unit that implements it:
//   ISyncShell (SyncShell.h): sync/forms/SyncFramework.cpp
//   IDropboxShell (DropboxShell.h): admin/dropbox/DropboxInstall.cpp
//   IAIHostShell (AIHostShell.h): app/Program.cpp
//   IReminderShell (ReminderShell.h): modules/calendar/reminders/ReminderShell.cpp
//   ICalendarShell (CalendarShell.h): modules/calendar/TasksFormServices.cpp
//   ICalendarPaneShell (TodayShell.h): modules/today/SubCalFrm.cpp
//   ITodayShell (TodayShell.h): modules/today/TodayFrm.cpp
//   IToDosShell (ToDosShell.h): modules/todo/ToDosFrm.cpp
//   IExportShell (ExportShell.h): exchange/import/ExportShell.cpp
//   IReportShell (ReportShell.h): exchange/reports/ReportServices.cpp
//   IImportShell (ImportShell.h): exchange/import/ImportShell.cpp
//   IExchangeDialogsShell (ExchangeDialogsShell.h): exchange/import/ExchangeDialogs.cpp
//   IOutlookShell (OutlookShell.h): sync/outlook/OutlookInstall.cpp
//
// Each entry and the unit that fills it. An entry named with several units is
// chained: each one calls the one it found before. "left empty": the program
// fills it with nothing on purpose, for the reason given; the walk of the
// assembled program (app/tests/WalkComposition.cpp) checks that every other
// entry is filled.
//   BeforeDatabaseOpen: app/Program.cpp
//   AfterDatabaseOpen: app/Program.cpp
//   StartMailManagers: app/Program.cpp
//   MailAccountCount: app/Program.cpp
//   MailBeforeClose: mail/transfer/MailSend.cpp
//   MailBusy: mail/transfer/MailSend.cpp
//   RefreshNewMail: app/Program.cpp
//   ContactsChangedInMessageWindows: mail/messages/MsgFrm.cpp, mail/window/MailFrm.cpp, mail/window/MailHTML.cpp
//   ClearSenderPictures: app/Program.cpp
//   RefreshMailReaderAttachments: mail/messages/MsgFrm.cpp
//   CheckNewVersion: app/Program.cpp
//   CheckDefaultEmailClient: app/Program.cpp
//   StartWeatherLocation: app/Program.cpp
//   ShowAddAccountsDialog: sync/forms/accounts/AddAccountsDlg.cpp
//   CreateSampleData: admin/database/SampleData.cpp
//   AddMailAccount: mail/setup/MailSetup.cpp
//   DefaultMailAccount: app/Program.cpp
//   MessageAccount: app/Program.cpp
//   MailSelectedAccount: mail/window/MailFrm.cpp
//   MailMessagesDragging: mail/window/MailFrm.cpp
//   MailDraggedMessages: mail/window/MailFrm.cpp
//   ContactsFocusedGroup: modules/contacts/ContactsForm.cpp
//   NotesDefaultTree: modules/notes/NotesFrm.cpp
//   EditNoteProperties: modules/notes/NotesFrm.cpp
//   EditNote: modules/notes/NoteEditForm.cpp
//   CreateNoteFrom: modules/notes/NoteEditForm.cpp
//   EditPassGroupModal: modules/passwords/PassFrm.cpp
//   ModuleViewKind: mail/window/MailFrm.cpp
//   OptimizeSpamFilter: app/Program.cpp
//   EditDataPassword: admin/options/OptionsDlg.cpp
//   OpenEMLFile: mail/messages/MsgFrm.cpp
//   StopMailManagers: app/Program.cpp, mail/transfer/MailCheckManager.cpp
//   StopMailThreads: app/Program.cpp
//   AnyMailThreadRunning: app/Program.cpp
//   ShowMailProgress: app/Program.cpp
//   NotesWordCountDialog: modules/notes/NotesFrm.cpp
//   NotesEditorCountWords: modules/notes/NotesFrm.cpp
//   NotesCountWords: modules/notes/NotesFrm.cpp
//   NotesEditorHasSelection: modules/notes/NotesFrm.cpp
//   SideBarPaneUndoStack: modules/notes/NotesSubForm.cpp, modules/today/SubCalFrm.cpp, modules/today/ToDosSubFrm.cpp
//   RefreshSharedShortcuts: mail/window/MailFrm.cpp, mail/messages/MsgFrm.cpp
//   TodayMessagesSubForm: mail/setup/MessagesSubFrm.cpp
//   TodayMailListSize: mail/setup/MessagesSubFrm.cpp
//   TodayMailFolderView: mail/setup/MessagesSubFrm.cpp
//   MassMailThemeChanged: exchange/reports/ReportServices.cpp
//   MailZoomReset: mail/window/MailFrm.cpp
//   NoteEditorZoomReset: modules/notes/NotesFrm.cpp
//   ShowStickyNotes: modules/notes/StickyNotes.cpp
//   RefreshStickyNotes: modules/notes/StickyNotes.cpp
//   ShowOptionsDialog: admin/options/OptionsDlg.cpp
//   ShowDatabaseManager: admin/database/DatabaseInstall.cpp
//   ShowUsersDialog: admin/database/DatabaseInstall.cpp
//   ShowConnectDialog: admin/database/DatabaseInstall.cpp
//   ShowAboutWindow: admin/about/AboutFrm.cpp
//   RefreshWeather: modules/calendar/weather/WeatherView.cpp
//   AutoLocationResult: left empty: the main window takes the answer itself; a test may take it instead
//   MailAccountName: app/Program.cpp
//   StickyNotesThemeChanged: modules/notes/StickyNotes.cpp
//   NewMessage: mail/messages/MsgEditFrm.cpp
//   SendMailMessage: app/Program.cpp
//   ContactsToVCardAttachments: exchange/import/vcard/VCardServices.cpp
//   SelectNewMailFolder: mail/window/MailFrmFolders.cpp
//   NewMailNotice: app/Program.cpp
//   NotificationsAvailable: app/Program.cpp
//   ShowToast: app/Program.cpp
//   CancelAllToasts: app/Program.cpp
//   SyncDatabases: sync/forms/DBSyncInstall.cpp
//   ImportEMLFiles: mail/window/MailFrm.cpp
//   ContactsCollectedActive: modules/contacts/ContactsForm.cpp
//   ContactsSelectedAccount: modules/contacts/ContactsForm.cpp
//   MailExportMessages: mail/window/MailFrm.cpp
//   MailExportInfo: mail/window/MessageFiles.cpp
//   MailForEachLoaded: mail/window/MessageFiles.cpp
//   SaveMessageMIME: mail/window/MessageFiles.cpp
//   CancelIMAPAction: mail/transfer/MailAccountOps.cpp
//   ExportMessagesPDF: mail/window/MessageFiles.cpp
//   MailSelectedFolderTitle: mail/window/MailFrm.cpp
//   MailSelectedCount: mail/window/MailPrint.cpp
//   MailPrintPreview: mail/window/MailPrint.cpp
//   MailPrint: mail/window/MailPrint.cpp
//   PrintMessage: mail/window/MailPrint.cpp
//   ShowGlobalSearch: modules/search/GlobalSearchFrm.cpp
//   HasSendingMailAccount: exchange/reports/ReportServices.cpp
//   ShowMassMail: exchange/reports/ReportServices.cpp
//   ShowLabelWizard: exchange/reports/ReportServices.cpp
//   ShowEnvelopeWizard: exchange/reports/ReportServices.cpp
//   ShowAttachmentManager: modules/frames/AttManForm.cpp
//   ShowPGPKeys: mail/setup/MailSetup.cpp
//   RunPGPWizard: mail/setup/MailSetup.cpp
//   ShowPasswordGenerator: modules/passwords/PassGenDlg.cpp
//   ShowTagExplorer: modules/tags/TagsRegistration.cpp
//   ShowAddSyncAccounts: sync/forms/accounts/AddAccountsDlg.cpp
//   ShowSyncWizard: sync/forms/accounts/SyncAccounts.cpp
//   PhoneSessionActive: sync/android/AndroidSync.cpp
//   ShowCloudSignIn: sync/forms/accounts/AddAccountsDlg.cpp
//   TransferAccounts: mail/transfer/MailAccountOps.cpp
//   CheckMail: mail/transfer/MailAccountOps.cpp
//   SendMail: mail/transfer/MailAccountOps.cpp
//   ShowNotice: app/Program.cpp, ui/shell/MainFormUpdates.cpp
//   MailTrashFoldersToEmpty: mail/transfer/MailAccountOps.cpp
//   MailEmptyFolder: mail/transfer/MailAccountOps.cpp
//   MailSyncAllFolders: mail/transfer/MailAccountOps.cpp
//   MailSyncFolder: mail/transfer/MailAccountOps.cpp
//   MailExpunge: mail/transfer/MailAccountOps.cpp
//   StartPlaceNameLookup: modules/calendar/weather/WeatherView.cpp
//   DrawSenderIcon: app/Program.cpp
//   AddContactFromAddress: mail/window/MailHTML.cpp
//   ActiveMessageWindowAccount: mail/messages/MsgEditFrm.cpp, mail/messages/MsgFrm.cpp
//   NewMessageTo: mail/messages/MsgEditFrm.cpp
//   CreateAddressMailRule: mail/window/MailRuleFromMessage.cpp
//   RepaintMailSenders: mail/window/MailFrm.cpp
//   MailDiagAccount: mail/window/MailFrm.cpp

#include "core/utils/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

class QIODevice;
class QModelIndex;
class QPainter;
class QTreeView;
class QRect;
class QWidget;
class TDB;
class TDatabase;
class TContactView;
class TGroupView;
class TNoteView;
class TNote;
class TTask;
class TTaskList;
class TTaskView;
class TToDoList;
class TToDoView;
class TView;
class TVexaItemList;
class TPassGroup;
class TSyncForm;
class TUndoStack;
class TAttachmentList;
class TVexaItem;
struct TContactDate;

// What the file export, import and print commands exchange with the mail,
// report and calendar parts. A message as its export names it:
struct TShellMailMessage {
    QString Subject;
    TDateTime Created;
    // The message folder's path and name, "\"-separated, without the
    // leading "\"; empty when the folder is unknown.
    QString FolderPath;
};

struct TShellServices {
    // ---- Window life cycle and database open/close ----------------------------

    // Around every database open: the program holds its quit signals while
    // the client library attaches and takes them back afterwards.
    std::function<void()> BeforeDatabaseOpen;
    std::function<void()> AfterDatabaseOpen;
    // Mail: the managers of checks and later sends (CheckNow at open), the
    // count of mail accounts, the work before a close (outbox, trash
    // folders) and whether an expunge or a send still runs.
    std::function<void(bool CheckNow)> StartMailManagers;
    std::function<int()> MailAccountCount;
    std::function<void(bool SendOutbox)> MailBeforeClose;
    std::function<bool()> MailBusy;
    std::function<void()> RefreshNewMail;
    // Open message windows and mail readers hear of contact and attachment changes.
    std::function<void()> ContactsChangedInMessageWindows;
    // The sender-picture cache and its connection are freed.
    std::function<void()> ClearSenderPictures;
    std::function<void()> RefreshMailReaderAttachments;
    // First idle pass: new-version check, default mail client offer,
    // weather location, add-accounts chooser (false when cancelled), the
    // sample data.
    std::function<void()> CheckNewVersion;
    std::function<void()> CheckDefaultEmailClient;
    // Automatic: the location is found from the address; else the saved one.
    std::function<void(bool Automatic)> StartWeatherLocation;
    // The add-accounts chooser for a module kind (-1 all kinds, 3 calendars).
    std::function<bool(int Kind)> ShowAddAccountsDialog;
    std::function<void()> CreateSampleData;

    // ---- Module hosting, file operations, editor dispatch ---------------------

    // Mail setup: the add-account wizard.
    std::function<void()> AddMailAccount;
    // Mail model: the default account of the database (0: none).
    std::function<qint64(TDB& DB)> DefaultMailAccount;
    // Mail model: the account of a message (through its folder); 0 when none.
    std::function<qint64(TDB& DB, qint64 idMessage)> MessageAccount;
    // Mail module: the account selected in its folder tree (0: none).
    std::function<qint64(TSyncForm* MailForm)> MailSelectedAccount;
    // Mail module: whether its message list is dragging messages right now
    // (a drag that has no source widget of ours then carries them), and the
    // ids of its selected messages as a comma list (its GetSelection(false)).
    // While either is unset, drops of messages are refused.
    std::function<bool(TSyncForm* MailForm)> MailMessagesDragging;
    std::function<QString(TSyncForm* MailForm)> MailDraggedMessages;
    // Contacts module: the focused node of the group tree. Depth 0: none,
    // 1 top level; ParentIsFirstTop: a second-level node under the first
    // top-level node.
    struct TContactsGroupNode {
        int Depth = 0;
        bool ParentIsFirstTop = false;
        qint64 idGroup = 0;
    };
    std::function<TContactsGroupNode(TSyncForm* ContactsForm)> ContactsFocusedGroup;
    // Notes module: the tree new notes go to.
    std::function<qint32(TSyncForm* NotesForm)> NotesDefaultTree;
    // Notes module: the note properties dialog; true when it stored the note.
    std::function<bool(TNote& Note)> EditNoteProperties;
    // Notes module: the note in its own window, or its open window brought
    // forward at the anchor and page (the note window's OpenNoteWindow).
    std::function<void(qint64 idNote, qint64 idTab, bool Deleted, const QString& Anchor, TUndoStack* UndoStack)>
        EditNote;
    // Notes module: a new note made from another item (title markup, body as
    // plain text or HTML, the source's attachments and item); Silent stores
    // it without a window.
    std::function<void(const QString& Title, const QString& Body, TAttachmentList* Attachments, bool PlainText,
                       const QString& AdditionalText, TVexaItem* Source, bool Silent)>
        CreateNoteFrom;
    // Password manager: the group dialog; true on OK.
    std::function<bool(TPassGroup& Group)> EditPassGroupModal;
    // Usage words of a module's view: the calendar's view ("Day" ...), the
    // mail layout ("Classic" ...); whether the note editor shows its ruler ("1").
    std::function<QString(int ViewIndex, TSyncForm* Form)> ModuleViewKind;
    // Mail transfer: stores the spam filter (Prune: with forced pruning).
    std::function<void(bool Prune)> OptimizeSpamFilter;
    // Administration: the data password dialog (new password and cipher);
    // true on OK.
    std::function<bool(QString& Password, int& CryptoAlg, bool FromAction)> EditDataPassword;
    // Message windows: the opener of a message file named on the command line.
    std::function<void(const QString& FileName)> OpenEMLFile;

    // ---- Status bar and online state ------------------------------------------

    // Mail: the check and send-later managers, every mail thread, whether
    // one runs; the progress window (NoAutoClose: it stays open).
    std::function<void()> StopMailManagers;
    std::function<void()> StopMailThreads;
    std::function<bool()> AnyMailThreadRunning;
    std::function<void(bool NoAutoClose)> ShowMailProgress;
    // Notes module: its word count dialog; the word panel counted again by
    // the note editor (its text or selection) or over the selected notes;
    // whether text is selected in its editor.
    std::function<void(TSyncForm* NotesForm)> NotesWordCountDialog;
    std::function<void(TSyncForm* NotesForm)> NotesEditorCountWords;
    std::function<void(TSyncForm* NotesForm)> NotesCountWords;
    std::function<bool(TSyncForm* NotesForm)> NotesEditorHasSelection;

    // ---- Side bar, Today and reports --------------------------------------------

    // A side-bar pane takes the shown module's undo stack (none without one).
    std::function<void(QWidget* Pane, TUndoStack* UndoStack)> SideBarPaneUndoStack;
    // The shortcuts that share the keyboard with the tag shortcuts are
    // refreshed: the canned responses of the mail module (when shown) and
    // of every open message window, the note editor's styles menu (when the
    // notes module is shown).
    std::function<void(int ViewIndex)> RefreshSharedShortcuts;
    // Mail: the Today view's mail-folders pane, made in its host panel.
    // Empty: the Today page has no mail pane and its contact dates fill the
    // mail column.
    std::function<TSyncForm*(QWidget* Parent)> TodayMessagesSubForm;
    // Mail: the folder list of that pane, its node count and default node
    // height and the sum of the heights its measure handler gives the
    // visible nodes (the Today window sizes the pane by it).
    struct TTodayMailListSize {
        int NodeCount = 0;
        int DefaultNodeHeight = 0;
        int MeasuredHeight = 0;
    };
    std::function<TTodayMailListSize(TSyncForm* MailPane)> TodayMailListSize;
    // Mail: what holds the pane's folder view for the Today printout (the
    // pane itself; none without one).
    std::function<QObject*(TSyncForm* MailPane)> TodayMailFolderView;
    // The mass mail window, when open, hears that the theme changed.
    std::function<void()> MassMailThemeChanged;

    // ---- Commands: hot keys, File, tools and help ------------------------------

    // The zoom-reset key: the mail module's message view, the notes
    // module's editor (nothing without a loaded note).
    std::function<void(TSyncForm* MailForm)> MailZoomReset;
    std::function<void(TSyncForm* NotesForm)> NoteEditorZoomReset;
    // Sticky notes: show them all; reload the open ones after the options.
    std::function<void()> ShowStickyNotes;
    std::function<void(bool Flag)> RefreshStickyNotes;
    // Options and administration: the options dialog at a page (its name,
    // empty the first; Reconnect out), true on OK; the database manager and
    // the users dialog of the database; the connect dialog (connection
    // name out), true on OK.
    std::function<bool(bool& Reconnect, const QString& Page)> ShowOptionsDialog;
    std::function<void(TDB& DB)> ShowDatabaseManager;
    std::function<void(TDB& DB)> ShowUsersDialog;
    std::function<bool(QString& ConnectionName)> ShowConnectDialog;
    // The about window.
    std::function<void()> ShowAboutWindow;
    // Weather: the calendar module (or the Today view's event pane when
    // shown) loads the weather of the chosen location; the automatic
    // location's answer arrived.
    std::function<void()> RefreshWeather;
    std::function<void()> AutoLocationResult;
    // Mail: the name of an account (loaded when not loaded yet), empty
    // when there is no such account.
    std::function<QString(qint64 idAccount)> MailAccountName;
    // The open sticky-note windows take the colours of the new theme.
    std::function<void()> StickyNotesThemeChanged;
    // ---- Desktop: hand-offs, tray icons and new-mail notices --------------------

    // Message windows: a new message with its subject, body, recipients
    // ("Name <address>" joined by ", ") and attachments (a file on disk and
    // the name it is given).
    struct TNewMessageAttachment {
        QString Path;
        QString Name;
    };
    std::function<void(const QString& Subject, const QString& Body, const QString& Recipients,
                       const std::vector<TNewMessageAttachment>& Attachments)>
        NewMessage;
    // A new message with a subject, a body and attachments (may be null),
    // without recipients: the composer when a mail account exists,
    // otherwise the desktop's mail program. False when nothing was handed
    // on. The notes and contacts windows send their items with it; the
    // notes window falls back to a mailto link while it is unset, the
    // contacts window hides its command.
    std::function<bool(const QString& Subject, const QString& Body, TAttachmentList* Attachments)> SendMailMessage;
    // Import and export: under a progress window, each contact of the
    // view's list in order as an attachment named after its subject with
    // ".vcf" (the contact as a vCard in UTF-8), followed by copies of the
    // contact's own attachments. The number of contacts, -1 when the user
    // cancelled (what was attached by then stays). Empty: the contacts
    // window's "send via mail" is hidden.
    std::function<int(TContactView& View, TAttachmentList& Attachments)> ContactsToVCardAttachments;
    // Mail module: selects the folder with new mail.
    std::function<void(TSyncForm* MailForm)> SelectNewMailFolder;
    // Mail model: the sender, subject and plain body of a message; false
    // when it cannot be loaded.
    std::function<bool(qint64 idMessage, QString& Sender, QString& Subject, QString& Body)> NewMailNotice;
    // Notifications: whether the desktop shows them (asked once), one
    // notice (its texts in order; Silent: no sound), and the withdrawal of
    // every notice shown.
    std::function<bool()> NotificationsAvailable;
    std::function<void(const QStringList& Texts, bool Silent)> ShowToast;
    std::function<void()> CancelAllToasts;

    // ---- Export and transfer -------------------------------------------------

    // Sync framework: one pass of the database-to-database sync between This
    // and Other (Direction 1 This -> Other, 2 back), restricted to the kind
    // bits and, when IDs is not empty, to those items (with the listed
    // categories); SyncType keys the bookkeeping. Copied and Unchanged
    // (one entry per item kind, zeroed by the caller) count per kind.
    // Empty: the program-database commands are hidden.
    std::function<void(TDB& This, TDatabase& Other, int Direction, quint32 Kinds, bool Option, const QString& IDs,
                       const QString& Categories, int SyncType, int* Copied, int* Unchanged)>
        SyncDatabases;

    // ---- File exports, import and print -------------------------------------------

    // Mail: the message files imported into a folder; the count, negative
    // on failure.
    std::function<int(const QStringList& Files, qint64 idFolder)> ImportEMLFiles;
    // Module getter: whether the contacts module shows the collected addresses.
    std::function<bool(TSyncForm* ContactsForm)> ContactsCollectedActive;
    // Module getter: the contacts module's selected account.
    std::function<qint64(TSyncForm* ContactsForm)> ContactsSelectedAccount;

    // Mail export. The messages to export: Source 0 the mail module's
    // selected folder, 1 its selected messages, 2 every message of the
    // selected account; false when there is no mail module or folder.
    std::function<bool(TDB& DB, TSyncForm* MailForm, int Source, QList<qint64>& idMessages)> MailExportMessages;
    // What the file names are made of; false when the message cannot be loaded.
    std::function<bool(TDB& DB, qint64 idMessage, TShellMailMessage& Message)> MailExportInfo;
    // The message list's for-each: Each runs on the user-interface thread
    // for every message once its body is there (possibly later, as bodies
    // are fetched).
    std::function<void(TDB& DB, const QList<qint64>& idMessages, std::function<void(qint64 idMessage)> Each)>
        MailForEachLoaded;
    // Writes the message (its attachments put in when its stored source is
    // short, its character set set) as a MIME file; raises on failure.
    std::function<void(TDB& DB, qint64 idMessage, QIODevice& File)> SaveMessageMIME;
    // Cancels the running IMAP work of one kind on every account.
    std::function<void(int Action)> CancelIMAPAction;
    // The kind of IMAP work that fetches message bodies for an export
    // (MailForEachLoaded's fetches), the one File > Export cancels.
    static constexpr int IMAPBodyFetchForExport = 14;
    // Prints the messages into one PDF file; the count, negative on failure.
    std::function<int(TDB& DB, const QList<qint64>& idMessages, const QString& FileName)> ExportMessagesPDF;
    // The selected folder's file-name title: account name + "." + its path
    // with "." for "\" + its name; empty without a selected folder.
    std::function<QString(TDB& DB, TSyncForm* MailForm)> MailSelectedFolderTitle;

    // Mail module: how many messages its list has selected, its own preview
    // and print of them, and the printing of one message without a dialog.
    std::function<int(TSyncForm* MailForm)> MailSelectedCount;
    std::function<void(TSyncForm* MailForm)> MailPrintPreview;
    std::function<void(TSyncForm* MailForm)> MailPrint;
    std::function<void(qint64 idMessage)> PrintMessage;
    // ---- Tools, notifications, sync menus and the Dropbox-kept database ---------

    // Tool windows: the global search (made once, restored when minimised),
    // the mass mail window for a selection and account, the label and
    // envelope wizards, the attachment manager, the OpenPGP keys and
    // set-up wizard, the stand-alone password generator, the tag explorer.
    std::function<void()> ShowGlobalSearch;
    std::function<bool(TDB& DB)> HasSendingMailAccount;
    std::function<void(const QString& Selection, qint64 idAccount)> ShowMassMail;
    std::function<void()> ShowLabelWizard;
    std::function<void()> ShowEnvelopeWizard;
    std::function<void()> ShowAttachmentManager;
    std::function<void()> ShowPGPKeys;
    std::function<void()> RunPGPWizard;
    std::function<void()> ShowPasswordGenerator;
    std::function<void()> ShowTagExplorer;
    // Sync framework: the add-account chooser for all kinds, the wizard of a
    // kind, whether an Android profile's phone session is active (the
    // threads themselves are ISyncShell's; Outlook's data IOutlookShell's).
    std::function<void()> ShowAddSyncAccounts;
    std::function<void(int SyncType)> ShowSyncWizard;
    std::function<bool(qint32 idProfile)> PhoneSessionActive;
    std::function<void()> ShowCloudSignIn;
    // Mail transfer: the accounts (identifier, name, marked for receive-all)
    // without the pseudo account 1; one account checks or sends now.
    struct TTransferAccount {
        qint64 ID = 0;
        QString Name;
        bool ReceiveAll = true;
    };
    std::function<std::vector<TTransferAccount>()> TransferAccounts;
    std::function<void(qint64 idAccount, bool ShowProgress)> CheckMail;
    std::function<void(qint64 idAccount, bool ShowProgress)> SendMail;
    // One desktop notice with its action text (the click's label); the
    // picture file unless empty.
    std::function<void(const QString& Title, const QString& Body, const QString& ActionText,
                       const QString& ImagePath)>
        ShowNotice;
    // ---- Trash, default mail client, new-version check, sender pictures, weather location ----

    // Mail model: the deleted-items folders emptied at close, of the loaded
    // accounts in order whose folder exists and that empty it on exit; the
    // transfer engine's queued work on them.
    struct TMailTrashFolder {
        qint64 idAccount = 0;
        qint64 idFolder = 0;
        bool HasIMAPManager = false;
    };
    std::function<std::vector<TMailTrashFolder>()> MailTrashFoldersToEmpty;
    // Takes every message and subfolder out of a folder in one transaction
    // of the connection given (nothing goes when any row fails); the counts
    // of what went.
    struct TMailEmptied {
        int Messages = 0;
        int Folders = 0;
    };
    std::function<TMailEmptied(TDB& DB, qint64 idFolder)> MailEmptyFolder;
    std::function<void(qint64 idAccount)> MailSyncAllFolders;
    std::function<void(qint64 idAccount, qint64 idFolder)> MailSyncFolder;
    std::function<void(qint64 idAccount, qint64 idFolder)> MailExpunge;
    // Calendar: the place name of a position in a language, looked up on a
    // thread; its answer comes back through the window's PlaceNameResult.
    std::function<void(double Latitude, double Longitude, const QString& Language)> StartPlaceNameLookup;
    // Mail model: the sender icon of an address (a fetched image, or
    // initials in the address's colour; InitialsOnly: never the image).
    std::function<void(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name,
                       bool InitialsOnly)>
        DrawSenderIcon;
    // Contacts: a new contact from an address text ("Name <address>"), in
    // its editor when EditMode, stored with the contact list.
    std::function<void(const QString& AddressText, bool EditMode)> AddContactFromAddress;
    // Message windows: the account of the active window when it is a
    // message window, else -1 (none is active).
    std::function<qint64()> ActiveMessageWindowAccount;
    // Message windows: a new message from an account (0: the default) to an
    // address text, without subject, body or item.
    std::function<void(qint64 idAccount, const QString& To)> NewMessageTo;
    // Mail rules: adds a rule to all rules with one condition (Field 0 the
    // sender, 1 the recipients; contains Text) and one move action without a
    // folder, ApplyAll off, and opens the rule editor on it (account -1).
    std::function<void(int Field, const QString& Text, bool ApplyToOutMessages)> CreateAddressMailRule;
    // Mail module: repaints its message list and preview header (a sender
    // icon was fetched).
    std::function<void(TSyncForm* MailForm)> RepaintMailSenders;
    // Mail module: the crash report's account text of its window ("-"
    // without one); the main window's context hook asks it.
    std::function<QString(TSyncForm* MailForm)> MailDiagAccount;
};

// The one table (user-interface thread only).
TShellServices& ShellServicesTable();

// Module windows: the factory of view index 0-7. A view without one shows a
// placeholder window with the module's name.
using TModuleFormFactory = std::function<TSyncForm*(QWidget* Parent)>;
void RegisterModuleForm(int ViewIndex, TModuleFormFactory Factory);

// Side-bar panes by digit (1 the mini-calendars, 2 the to-dos, 3 the notes);
// a digit without one is left out of every module's side bar.
using TSideBarPaneFactory = std::function<QWidget*(QWidget* Parent)>;
void RegisterSideBarPane(int Digit, TSideBarPaneFactory Factory);
// The square, in the pane's own coordinates, that the side bar's close
// button of a pane covers at the pane's top right corner: a pane keeps the
// controls of its header out of it.
QRect SideBarCloseButtonRect(const QWidget& Pane);
