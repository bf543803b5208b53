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
//   IMailManagersShell (MailTransferShell.h): mail/transfer/MailCheckManager.cpp
//   IMailTransferShell (MailTransferShell.h): mail/transfer/MailAccountOps.cpp
//   IMailAccountsShell (MailAccountsShell.h): mail/setup/MailSetup.cpp
//   IMailWindowShell (MailWindowShell.h): mail/window/MailFrm.cpp
//   IMessageFilesShell (MailWindowShell.h): mail/window/MessageFiles.cpp
//   IMailTodayShell (MailTodayShell.h): mail/setup/MessagesSubFrm.cpp
//   IMessageWindowsShell (MessageWindowsShell.h): mail/messages/MsgEditFrm.cpp
//
// Each entry and the unit that fills it. An entry named with several units is
// chained: each one calls the one it found before. "left empty": the program
// fills it with nothing on purpose, for the reason given; the walk of the
// assembled program (app/tests/WalkComposition.cpp) checks that every other
// entry is filled.
//   BeforeDatabaseOpen: app/Program.cpp
//   AfterDatabaseOpen: app/Program.cpp
//   ContactsChangedInMessageWindows: mail/messages/MsgFrm.cpp, mail/window/MailFrm.cpp, mail/window/MailHTML.cpp
//   CheckNewVersion: app/Program.cpp
//   CheckDefaultEmailClient: app/Program.cpp
//   StartWeatherLocation: app/Program.cpp
//   ShowAddAccountsDialog: sync/forms/accounts/AddAccountsDlg.cpp
//   CreateSampleData: admin/database/SampleData.cpp
//   CreateReports: exchange/reports/ReportServices.cpp
//   ContactsFocusedGroup: modules/contacts/ContactsForm.cpp
//   NotesDefaultTree: modules/notes/NotesFrm.cpp
//   EditNoteProperties: modules/notes/NotesFrm.cpp
//   EditNote: modules/notes/NoteEditForm.cpp
//   CreateNoteFrom: modules/notes/NoteEditForm.cpp
//   EditPassGroupModal: modules/passwords/PassFrm.cpp
//   ModuleViewKind: mail/window/MailFrm.cpp
//   EditDataPassword: admin/options/OptionsDlg.cpp
//   SubscribeICalFeed: exchange/import/ICalFeedServices.cpp
//   OpenVCardFile: exchange/import/vcard/VCardServices.cpp
//   OpenICalFile: exchange/import/ICalServices.cpp
//   NotesWordCountDialog: modules/notes/NotesFrm.cpp
//   NotesEditorCountWords: modules/notes/NotesFrm.cpp
//   NotesCountWords: modules/notes/NotesFrm.cpp
//   NotesEditorHasSelection: modules/notes/NotesFrm.cpp
//   SideBarPaneUndoStack: modules/notes/NotesSubForm.cpp, modules/today/SubCalFrm.cpp, modules/today/ToDosSubFrm.cpp
//   RefreshSharedShortcuts: mail/window/MailFrm.cpp, mail/messages/MsgFrm.cpp
//   TodayReport: exchange/reports/ReportServices.cpp
//   MassMailThemeChanged: exchange/reports/ReportServices.cpp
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
//   StickyNotesThemeChanged: modules/notes/StickyNotes.cpp
//   SendMailMessage: app/Program.cpp
//   ContactsToVCardAttachments: exchange/import/vcard/VCardServices.cpp
//   NotificationsAvailable: app/Program.cpp
//   ShowToast: app/Program.cpp
//   CancelAllToasts: app/Program.cpp
//   SyncDatabases: sync/forms/DBSyncInstall.cpp
//   ExportEventsICal: exchange/import/ICalServices.cpp
//   ExportToDosICal: exchange/import/ICalServices.cpp
//   EventsToICalStream: exchange/import/ICalServices.cpp
//   ToDosToICalStream: exchange/import/ICalServices.cpp
//   ExportEventsHTML: exchange/import/ListExport.cpp
//   ExportToDosHTML: exchange/import/ListExport.cpp
//   ExportCSV: exchange/import/ListExport.cpp
//   ExportContactsHTML: exchange/import/ListExport.cpp
//   ExportContactsText: exchange/import/ListExport.cpp
//   ExportVCard: exchange/import/vcard/VCardServices.cpp
//   ShowNotesExportOptions: exchange/import/ExchangeDialogs.cpp
//   ShowContactsDatabaseScope: exchange/import/ExchangeDialogs.cpp
//   ShowOutlookOptions: exchange/import/ExchangeDialogs.cpp (the Outlook importers stay unset)
//   ShowICalendarSource: exchange/import/ExchangeDialogs.cpp
//   ImportICalendar: exchange/import/ICalFeedServices.cpp
//   ShowNotesImportOptions: exchange/import/ExchangeDialogs.cpp
//   ImportNoteFiles: exchange/import/NoteExchange.cpp
//   ImportTreePad: exchange/import/NoteExchange.cpp
//   ImportKeyNote: exchange/import/NoteExchange.cpp
//   ImportCSV: exchange/import/CSVImportServices.cpp
//   ImportVCard: exchange/import/vcard/VCardServices.cpp
//   ImportRoboFormHTML: exchange/import/PasswordImport.cpp
//   ImportKeePassXML: exchange/import/PasswordImport.cpp
//   CheckOutlookStores: sync/outlook/OutlookInstall.cpp
//   MAPILogOn: sync/outlook/OutlookInstall.cpp
//   MAPILogOff: sync/outlook/OutlookInstall.cpp
//   GetDefaultOutlookStore: sync/outlook/OutlookInstall.cpp
//   ImportOutlook: sync/outlook/OutlookInstall.cpp
//   ExportOutlook: sync/outlook/OutlookInstall.cpp
//   ContactsCollectedActive: modules/contacts/ContactsForm.cpp
//   ContactsSelectedAccount: modules/contacts/ContactsForm.cpp
//   ExportNotes: exchange/import/NoteExchange.cpp
//   PageSetup: exchange/reports/ReportServices.cpp
//   PreviewReport: exchange/reports/ReportServices.cpp
//   QuickPrintReport: exchange/reports/ReportServices.cpp
//   PrintDialog: exchange/reports/ReportServices.cpp
//   VisibleToReal: exchange/reports/ReportServices.cpp
//   TableReport: exchange/reports/ReportServices.cpp
//   ReportImageFile: exchange/reports/ReportServices.cpp
//   ShowGlobalSearch: modules/search/GlobalSearchFrm.cpp
//   HasSendingMailAccount: exchange/reports/ReportServices.cpp
//   ShowMassMail: exchange/reports/ReportServices.cpp
//   ShowLabelWizard: exchange/reports/ReportServices.cpp
//   ShowEnvelopeWizard: exchange/reports/ReportServices.cpp
//   ShowAttachmentManager: modules/frames/AttManForm.cpp
//   ShowPasswordGenerator: modules/passwords/PassGenDlg.cpp
//   ShowTagExplorer: modules/tags/TagsRegistration.cpp
//   ImportEventsFromCSV: exchange/import/CSVImportServices.cpp
//   ImportToDosFromCSV: exchange/import/CSVImportServices.cpp
//   OutlookStoresAvailable: sync/outlook/OutlookInstall.cpp
//   ShowAddSyncAccounts: sync/forms/accounts/AddAccountsDlg.cpp
//   ShowSyncWizard: sync/forms/accounts/SyncAccounts.cpp
//   PhoneSessionActive: sync/android/AndroidSync.cpp
//   ShowCloudSignIn: sync/forms/accounts/AddAccountsDlg.cpp
//   ShowNotice: app/Program.cpp, ui/shell/MainFormUpdates.cpp
//   StartPlaceNameLookup: modules/calendar/weather/WeatherView.cpp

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

// What the file export, import and print commands exchange with the
// report and calendar parts. A report over a module's items with the given identifiers; the calendar
// also with its layout and range.
struct TShellReportRequest {
    int ViewMode = 0;
    // Today: 1 events (and scheduled to-dos), 2 to-dos; else 0.
    int Kind = 0;
    QString IDs;
    int Layout = -1;
    TDateTime From;
    TDateTime To;
    bool PrintHeaders = true;
    bool LeafsOnPages = false;
    bool QuickPrint = false;
    QString Name;
};

struct TShellServices {
    // ---- Window life cycle and database open/close ----------------------------

    // Around every database open: the program holds its quit signals while
    // the client library attaches and takes them back afterwards.
    std::function<void()> BeforeDatabaseOpen;
    std::function<void()> AfterDatabaseOpen;
    // Open message windows and mail readers hear of contact changes.
    std::function<void()> ContactsChangedInMessageWindows;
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
    // The report container made at start-up.
    std::function<void()> CreateReports;

    // ---- Module hosting, file operations, editor dispatch ---------------------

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
    // Administration: the data password dialog (new password and cipher);
    // true on OK.
    std::function<bool(QString& Password, int& CryptoAlg, bool FromAction)> EditDataPassword;
    // Import: the openers of an item file or feed address named on the
    // command line.
    std::function<void(const QString& URL)> SubscribeICalFeed;
    std::function<void(const QString& FileName)> OpenVCardFile;
    std::function<void(const QString& FileName)> OpenICalFile;

    // ---- Status bar and online state ------------------------------------------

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
    // Reports: the Today printout into Report from the events' view, the
    // tasks' view, the mail folder view (may be null), the shown contact
    // dates and whether it is printed for an organizer. Empty: the Today
    // print commands are disabled.
    std::function<void(QObject* Report, TTaskView& TaskView, TToDoView& ToDoView, QObject* FolderView,
                       const std::vector<TContactDate>& ContactDates, bool ForOrganizer)>
        TodayReport;
    // The mass mail window, when open, hears that the theme changed.
    std::function<void()> MassMailThemeChanged;

    // ---- Commands: hot keys, File, tools and help ------------------------------

    // The zoom-reset key of the notes module's editor (nothing without a
    // loaded note).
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
    // The open sticky-note windows take the colours of the new theme.
    std::function<void()> StickyNotesThemeChanged;
    // ---- Desktop: hand-offs, tray icons and new-mail notices --------------------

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
    // Writers of the export formats; each answers the count written,
    // negative on failure. Empty: the command is hidden.
    std::function<int(TTaskList& List, const QString& FileName, bool Attachments)> ExportEventsICal;
    std::function<int(TToDoList& List, const QString& FileName, bool Attachments)> ExportToDosICal;
    // The list's items as one iCalendar document written at the stream's
    // position (the items' attachments inside). Empty: the global search
    // mails events and to-dos without their .ics attachment.
    std::function<void(TTaskList& List, QIODevice& Stream)> EventsToICalStream;
    std::function<void(TToDoList& List, QIODevice& Stream)> ToDosToICalStream;
    std::function<int(TTaskView& View, double From, double To, const QString& FileName, int ViewKind)>
        ExportEventsHTML;
    std::function<int(TToDoView& View, const QString& FileName)> ExportToDosHTML;
    // The view's visible fields of List as CSV (NoNames: no row of field names).
    std::function<int(TView& View, TVexaItemList& List, const QString& FileName, bool NoNames)> ExportCSV;
    std::function<int(TContactView& View, TGroupView* Groups, const QString& FileName)> ExportContactsHTML;
    // RTF or plain text, by the file's extension.
    std::function<int(TContactView& View, TGroupView* Groups, const QString& FileName)> ExportContactsText;
    std::function<int(TContactView& View, TGroupView* Groups, const QString& FileName)> ExportVCard;
    // Option dialogs of the exports: the notes export (Scope 0 all, 1
    // displayed, 2 selected; remembers its choices on OK) and the contacts'
    // scope of a database export (bits 1 all, 4 selected, 8 groups); true on OK.
    std::function<bool(int& Scope, bool& AllPages, bool& Headers, bool& OneFile, bool& SplitPages, int& Naming,
                       bool ForDatabase)>
        ShowNotesExportOptions;
    std::function<bool(int& Flags, bool SeveralSelected)> ShowContactsDatabaseScope;
    // The Outlook options dialog (Import: with messages and an account);
    // kinds contacts 1, notes 4, events 8, to-dos 16, messages 128.
    std::function<bool(bool Import, int& Kinds, double& From, double& To, qint64& idAccount)> ShowOutlookOptions;

    // ---- File exports, import and print -------------------------------------------

    // Import: the iCalendar source dialog over the two recent lists (the
    // chosen entry moved to the top), true on OK; the iCalendar import into
    // a calendar or to-do list (true when it imported; it reports itself);
    // the placement of imported note files (0 new notes, 1 children of the
    // selected note, 2 its pages), true on OK. The importers answer their
    // count, negative on failure; the CSV imports map the columns in their
    // own dialog and report themselves (true on OK).
    std::function<bool(QStringList& LocalList, QStringList& WebList, QString& Source)> ShowICalendarSource;
    std::function<bool(TDB& DB, const QString& Source, bool Events, qint64 idTarget)> ImportICalendar;
    std::function<bool(bool NoteSelected, int& Placement)> ShowNotesImportOptions;
    // ImportNoteFiles hands back the ids of the notes it made in Files.
    std::function<int(QStringList& Files, qint64 idSelectedNote, int Placement, qint32 idTree, bool Markdown)>
        ImportNoteFiles;
    std::function<int(const QString& FileName)> ImportTreePad;
    std::function<int(const QString& FileName)> ImportKeyNote;
    std::function<bool(const QString& FileName, qint64 idGroup, bool PassEntries, qint64 idAccount)> ImportCSV;
    std::function<int(const QStringList& Files, qint64 idGroup, qint64 idAccount)> ImportVCard;
    std::function<int(const QString& FileName, qint64 idGroup)> ImportRoboFormHTML;
    std::function<int(const QString& FileName)> ImportKeePassXML;
    // Outlook data: there is no Outlook on this platform, so while nothing
    // fills these the Outlook commands only offer the web page.
    std::function<bool()> CheckOutlookStores;
    std::function<void(const QString& ProfileName)> MAPILogOn;
    std::function<void(bool DeleteProfile)> MAPILogOff;
    std::function<QString()> GetDefaultOutlookStore;
    std::function<bool(const QString& FileName, int Kinds, double From, double To, qint64 idAccount)> ImportOutlook;
    std::function<bool(const QString& FileName, int Kinds, double From, double To)> ExportOutlook;
    // Module getter: whether the contacts module shows the collected addresses.
    std::function<bool(TSyncForm* ContactsForm)> ContactsCollectedActive;
    // Module getter: the contacts module's selected account.
    std::function<qint64(TSyncForm* ContactsForm)> ContactsSelectedAccount;

    // Note export: writes the view's notes (with their pages) into one
    // file, the format by its extension; the count, negative on failure.
    std::function<int(TNoteView& View, const QString& FileName, bool WithHeaders)> ExportNotes;

    // Reports and printing: the page setup of the default printer (true on OK).
    std::function<bool()> PageSetup;
    // Builds the report and shows it in the preview window (modal).
    std::function<void(const TShellReportRequest& Request)> PreviewReport;
    // Builds the quick-print report and prints it without a dialog.
    std::function<void(const TShellReportRequest& Request)> QuickPrintReport;
    // The module's print dialog (Request: module, calendar layout and range).
    std::function<void(const TShellReportRequest& Request)> PrintDialog;
    // Visible planner days to calendar days.
    std::function<int(int Days, TDateTime From)> VisibleToReal;
    // A table of a list, shown in the preview window (modal): one row per
    // row of the tree (children after theirs), one column per visible
    // column in display order, widths in proportion to the columns'.
    // GetText answers each cell's text, or the name of a picture file
    // (ReportImageFile) for a column that shows an icon. Empty: the lists'
    // print commands are hidden.
    using TTableItemGetText = std::function<QString(const QModelIndex& Node, int Column)>;
    std::function<void(QTreeView* Tree, const TTableItemGetText& GetText)> TableReport;
    // The icon ImageIndex of a main image list (Kind mod 100: 2 the 12-pixel
    // export images, 5 the table images, 6 the message status images; Kind
    // div 100 = 1 adds the deleted mark) over a 12 x 12 swatch of Color
    // (none for the window colour) as a temporary picture file; its name,
    // empty for index -1.
    std::function<QString(int Kind, int ImageIndex, qint32 Color)> ReportImageFile;
    // ---- Tools, notifications, sync menus and the Dropbox-kept database ---------

    // Tool windows: the global search (made once, restored when minimised),
    // the mass mail window for a selection and account, the label and
    // envelope wizards, the attachment manager,
    // the stand-alone password generator, the tag explorer.
    std::function<void()> ShowGlobalSearch;
    std::function<bool(TDB& DB)> HasSendingMailAccount;
    std::function<void(const QString& Selection, qint64 idAccount)> ShowMassMail;
    std::function<void()> ShowLabelWizard;
    std::function<void()> ShowEnvelopeWizard;
    std::function<void()> ShowAttachmentManager;
    std::function<void()> ShowPasswordGenerator;
    std::function<void()> ShowTagExplorer;
    // The CSV imports into a calendar or to-do list; true on success.
    std::function<bool(const QString& FileName, qint32 idCalendar)> ImportEventsFromCSV;
    std::function<bool(const QString& FileName, qint32 idList)> ImportToDosFromCSV;
    // Sync framework: Outlook's data reachable, the add-account chooser for
    // all kinds, the wizard of a kind, whether an Android profile's phone
    // session is active (the threads themselves are ISyncShell's).
    std::function<bool()> OutlookStoresAvailable;
    std::function<void()> ShowAddSyncAccounts;
    std::function<void(int SyncType)> ShowSyncWizard;
    std::function<bool(qint32 idProfile)> PhoneSessionActive;
    std::function<void()> ShowCloudSignIn;
    // One desktop notice with its action text (the click's label); the
    // picture file unless empty.
    std::function<void(const QString& Title, const QString& Body, const QString& ActionText,
                       const QString& ImagePath)>
        ShowNotice;
    // ---- Trash, default mail client, new-version check, sender pictures, weather location ----

    // Calendar: the place name of a position in a language, looked up on a
    // thread; its answer comes back through the window's PlaceNameResult.
    std::function<void(double Latitude, double Longitude, const QString& Language)> StartPlaceNameLookup;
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
