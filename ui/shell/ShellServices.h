#pragma once
// How the modules place their windows in the main window: the module window
// of each view and the side-bar panes, each registered once at start-up by
// the unit that makes it (and by the tests' stand-ins).
//
// Every other call of the main window into the layers above it (modules,
// mail, AI, exchange, admin, sync) goes through a typed interface
// (ui/shell/ShellInterfaces.h); each interface and the unit that
// implements it:
//   ISyncShell (SyncShell.h): sync/forms/SyncFramework.cpp
//   IDropboxShell (DropboxShell.h): admin/dropbox/DropboxInstall.cpp
//   IAIHostShell (AIHostShell.h): app/Program.cpp
//   IProgramShell (ProgramShell.h): app/Program.cpp
//   IProgramStartShell (ProgramShell.h): app/Program.cpp
//   IDesktopNoticesShell (ProgramShell.h): app/Program.cpp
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
//   IMessageReadersShell (MessageWindowsShell.h): mail/messages/MsgFrm.cpp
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

#include "core/utils/DateTime.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

class QWidget;
class TSyncForm;
class TUndoStack;

// Module windows: the factory of view index 0-7. A view without one shows a
// placeholder window with the module's name.
using TModuleFormFactory = std::function<TSyncForm*(QWidget* Parent)>;
void RegisterModuleForm(int ViewIndex, TModuleFormFactory Factory);

// Side-bar panes by digit (1 the mini-calendars, 2 the to-dos, 3 the notes);
// a digit without one is left out of every module's side bar.
// UndoStack (when set) gives a pane of the digit the shown module's undo
// stack (none without one) each time the side bar is laid out: edits in
// the pane join the history of the module beside it.
using TSideBarPaneFactory = std::function<QWidget*(QWidget* Parent)>;
using TSideBarPaneUndoStack = std::function<void(QWidget* Pane, TUndoStack* UndoStack)>;
void RegisterSideBarPane(int Digit, TSideBarPaneFactory Factory, TSideBarPaneUndoStack UndoStack = {});
// The square, in the pane's own coordinates, that the side bar's close
// button of a pane covers at the pane's top right corner: a pane keeps the
// controls of its header out of it.
QRect SideBarCloseButtonRect(const QWidget& Pane);
