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
//   IMailManagersShell (MailTransferShell.h): mail/transfer/MailCheckManager.cpp
//   IMailTransferShell (MailTransferShell.h): mail/transfer/MailAccountOps.cpp
//   IMailAccountsShell (MailAccountsShell.h): mail/setup/MailSetup.cpp
//   IMailWindowShell (MailWindowShell.h): mail/window/MailFrm.cpp
//   IMessageFilesShell (MailWindowShell.h): mail/window/MessageFiles.cpp
//   IMailTodayShell (MailTodayShell.h): mail/setup/MessagesSubFrm.cpp
//   IMessageWindowsShell (MessageWindowsShell.h): mail/messages/MsgEditFrm.cpp
//   INotesShell (NotesShell.h): modules/notes/NotesFrm.cpp
//   INoteWindowsShell (NotesShell.h): modules/notes/NoteEditForm.cpp
//   IStickyNotesShell (NotesShell.h): modules/notes/StickyNotes.cpp
//   IContactsShell (ContactsShell.h): modules/contacts/ContactsForm.cpp
//   IPasswordsShell (PasswordsShell.h): modules/passwords/PassFrm.cpp
//   IPasswordGeneratorShell (PasswordsShell.h): modules/passwords/PassGenDlg.cpp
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
//   ModuleViewKind: mail/window/MailFrm.cpp
//   EditDataPassword: admin/options/OptionsDlg.cpp
//   SideBarPaneUndoStack: modules/notes/NotesSubForm.cpp, modules/today/SubCalFrm.cpp, modules/today/ToDosSubFrm.cpp
//   RefreshSharedShortcuts: mail/window/MailFrm.cpp, mail/messages/MsgFrm.cpp
//   MassMailThemeChanged: exchange/reports/ReportServices.cpp
//   ShowOptionsDialog: admin/options/OptionsDlg.cpp
//   ShowDatabaseManager: admin/database/DatabaseInstall.cpp
//   ShowUsersDialog: admin/database/DatabaseInstall.cpp
//   ShowConnectDialog: admin/database/DatabaseInstall.cpp
//   ShowAboutWindow: admin/about/AboutFrm.cpp
//   RefreshWeather: modules/calendar/weather/WeatherView.cpp
//   AutoLocationResult: left empty: the main window takes the answer itself; a test may take it instead
//   SendMailMessage: app/Program.cpp
//   ContactsToVCardAttachments: exchange/import/vcard/VCardServices.cpp
//   NotificationsAvailable: app/Program.cpp
//   ShowToast: app/Program.cpp
//   CancelAllToasts: app/Program.cpp
//   SyncDatabases: sync/forms/DBSyncInstall.cpp
//   ShowGlobalSearch: modules/search/GlobalSearchFrm.cpp
//   HasSendingMailAccount: exchange/reports/ReportServices.cpp
//   ShowMassMail: exchange/reports/ReportServices.cpp
//   ShowLabelWizard: exchange/reports/ReportServices.cpp
//   ShowEnvelopeWizard: exchange/reports/ReportServices.cpp
//   ShowAttachmentManager: modules/frames/AttManForm.cpp
//   ShowTagExplorer: modules/tags/TagsRegistration.cpp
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

    // ---- Module hosting, file operations, editor dispatch ---------------------

    // Usage words of a module's view: the calendar's view ("Day" ...), the
    // mail layout ("Classic" ...); whether the note editor shows its ruler ("1").
    std::function<QString(int ViewIndex, TSyncForm* Form)> ModuleViewKind;
    // Administration: the data password dialog (new password and cipher);
    // true on OK.
    std::function<bool(QString& Password, int& CryptoAlg, bool FromAction)> EditDataPassword;

    // ---- Side bar, Today and reports --------------------------------------------

    // A side-bar pane takes the shown module's undo stack (none without one).
    std::function<void(QWidget* Pane, TUndoStack* UndoStack)> SideBarPaneUndoStack;
    // The shortcuts that share the keyboard with the tag shortcuts are
    // refreshed: the canned responses of the mail module (when shown) and
    // of every open message window, the note editor's styles menu (when the
    // notes module is shown).
    std::function<void(int ViewIndex)> RefreshSharedShortcuts;
    // The mass mail window, when open, hears that the theme changed.
    std::function<void()> MassMailThemeChanged;

    // ---- Commands: hot keys, File, tools and help ------------------------------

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

    // ---- Tools, notifications, sync menus and the Dropbox-kept database ---------

    // Tool windows: the global search (made once, restored when minimised),
    // the mass mail window for a selection and account, the label and
    // envelope wizards, the attachment manager, the tag explorer.
    std::function<void()> ShowGlobalSearch;
    std::function<bool(TDB& DB)> HasSendingMailAccount;
    std::function<void(const QString& Selection, qint64 idAccount)> ShowMassMail;
    std::function<void()> ShowLabelWizard;
    std::function<void()> ShowEnvelopeWizard;
    std::function<void()> ShowAttachmentManager;
    std::function<void()> ShowTagExplorer;
    // Sync framework: the add-account chooser for all kinds, the wizard of a
    // kind, whether an Android profile's phone session is active (the
    // threads themselves are ISyncShell's; Outlook's data IOutlookShell's).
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
