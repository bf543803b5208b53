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
//   IExportShell (ExportShell.h): exchange/import/ExportShell.cpp (also the
//     contacts as vCard attachments)
//   IReportShell (ReportShell.h): exchange/reports/ReportServices.cpp (also
//     the label and envelope wizards and the mass mail window)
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
//   IOptionsShell (AdminShell.h): admin/options/OptionsDlg.cpp
//   IDatabaseAdminShell (AdminShell.h): admin/database/DatabaseInstall.cpp
//   IAboutShell (AdminShell.h): admin/about/AboutFrm.cpp
//   IWeatherShell (WeatherShell.h): modules/calendar/weather/WeatherView.cpp
//   IGlobalSearchShell (ToolsShell.h): modules/search/GlobalSearchFrm.cpp
//   IAttachmentManagerShell (ToolsShell.h): modules/frames/AttManForm.cpp
//   ITagExplorerShell (ToolsShell.h): modules/tags/TagsRegistration.cpp
//   ISyncAccountsShell (SyncAccountsShell.h): sync/forms/accounts/AddAccountsDlg.cpp
//   IDatabaseSyncShell (SyncAccountsShell.h): sync/forms/DBSyncInstall.cpp
//   IPhoneSyncShell (SyncAccountsShell.h): sync/android/AndroidSync.cpp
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
//   ModuleViewKind: mail/window/MailFrm.cpp
//   SideBarPaneUndoStack: modules/notes/NotesSubForm.cpp, modules/today/SubCalFrm.cpp, modules/today/ToDosSubFrm.cpp
//   RefreshSharedShortcuts: mail/window/MailFrm.cpp, mail/messages/MsgFrm.cpp
//   AutoLocationResult: left empty: the main window takes the answer itself; a test may take it instead
//   SendMailMessage: app/Program.cpp
//   NotificationsAvailable: app/Program.cpp
//   ShowToast: app/Program.cpp
//   CancelAllToasts: app/Program.cpp
//   ShowNotice: app/Program.cpp, ui/shell/MainFormUpdates.cpp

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
    // weather location.
    std::function<void()> CheckNewVersion;
    std::function<void()> CheckDefaultEmailClient;
    // Automatic: the location is found from the address; else the saved one.
    std::function<void(bool Automatic)> StartWeatherLocation;

    // ---- Module hosting, file operations, editor dispatch ---------------------

    // Usage words of a module's view: the calendar's view ("Day" ...), the
    // mail layout ("Classic" ...); whether the note editor shows its ruler ("1").
    std::function<QString(int ViewIndex, TSyncForm* Form)> ModuleViewKind;

    // ---- Side bar, Today and reports --------------------------------------------

    // A side-bar pane takes the shown module's undo stack (none without one).
    std::function<void(QWidget* Pane, TUndoStack* UndoStack)> SideBarPaneUndoStack;
    // The shortcuts that share the keyboard with the tag shortcuts are
    // refreshed: the canned responses of the mail module (when shown) and
    // of every open message window, the note editor's styles menu (when the
    // notes module is shown).
    std::function<void(int ViewIndex)> RefreshSharedShortcuts;

    // ---- Commands: hot keys, File, tools and help ------------------------------

    // Weather: the automatic location's answer arrived.
    std::function<void()> AutoLocationResult;

    // ---- Desktop: hand-offs, tray icons and new-mail notices --------------------

    // A new message with a subject, a body and attachments (may be null),
    // without recipients: the composer when a mail account exists,
    // otherwise the desktop's mail program. False when nothing was handed
    // on. The notes and contacts windows send their items with it; the
    // notes window falls back to a mailto link while it is unset, the
    // contacts window hides its command.
    std::function<bool(const QString& Subject, const QString& Body, TAttachmentList* Attachments)> SendMailMessage;
    // Notifications: whether the desktop shows them (asked once), one
    // notice (its texts in order; Silent: no sound), and the withdrawal of
    // every notice shown.
    std::function<bool()> NotificationsAvailable;
    std::function<void(const QStringList& Texts, bool Silent)> ShowToast;
    std::function<void()> CancelAllToasts;

    // ---- Tools, notifications, sync menus and the Dropbox-kept database ---------

    // One desktop notice with its action text (the click's label); the
    // picture file unless empty.
    std::function<void(const QString& Title, const QString& Body, const QString& ActionText,
                       const QString& ImagePath)>
        ShowNotice;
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
