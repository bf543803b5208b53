// The assembled program fills every entry of the shell's service table: an
// empty entry hides a command or skips a step, which the shell's own tests
// (with their recording fakes) cannot see.
#include "app/tests/WalkFixture.h"

#include "ui/shell/ShellServices.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

// Every entry of TShellServices, in the order of its declaration. A new
// entry must be added here: the count below is checked against the table.
#define VEXA_SHELL_SERVICE_ENTRIES(E) \
    E(BeforeDatabaseOpen) E(AfterDatabaseOpen) E(StartMailManagers) E(MailAccountCount) \
    E(MailBeforeClose) E(MailBusy) E(RefreshNewMail) E(StartThreadManager) \
    E(StopThreadManager) E(AnySyncThreadRunning) E(WaitForSyncThreads) E(FreeSyncScheduler) \
    E(DropboxDownload) E(StartDropboxWatcher) E(CalendarGoToToday) \
    E(ContactsChangedInMessageWindows) E(ClearSenderPictures) E(RefreshMailReaderAttachments) E(AIHostPeriodic) \
    E(AIToggleReserve) E(AIColdStartWaiting) E(AIColdStart) E(CheckNewVersion) \
    E(CheckDefaultEmailClient) E(StartWeatherLocation) E(ShowAddAccountsDialog) E(CreateSampleData) \
    E(CreateReports) E(AddMailAccount) E(DefaultMailAccount) E(MessageAccount) \
    E(MailSelectedAccount) E(MailMessagesDragging) E(MailDraggedMessages) E(ContactsFocusedGroup) \
    E(NotesDefaultTree) E(EditNoteProperties) E(EditNote) E(CreateNoteFrom) \
    E(EditPassGroupModal) E(ModuleViewKind) E(OptimizeSpamFilter) E(EditDataPassword) \
    E(OpenEMLFile) E(SubscribeICalFeed) E(OpenVCardFile) E(OpenICalFile) \
    E(StopMailManagers) E(StopMailThreads) E(AnyMailThreadRunning) E(ShowMailProgress) \
    E(StopAllSyncThreads) E(ShowSyncStatus) E(ShowReminderWindow) E(NotesWordCountDialog) \
    E(NotesEditorCountWords) E(NotesCountWords) E(NotesEditorHasSelection) E(SubCalSetOwner) \
    E(SetCalendarDate) E(SubCalDateTime) E(SideBarPaneUndoStack) E(SubCalCalendarCount) \
    E(RefreshSharedShortcuts) E(TodayToDosChanged) E(TodayMessagesSubForm) E(TodayMailListSize) \
    E(TodayMailFolderView) E(TodayReport) E(TodayCreateReport) E(EditTask) \
    E(OpenNewEventEditor) E(SetEventsCalendar) E(MassMailThemeChanged) E(MailZoomReset) \
    E(NoteEditorZoomReset) E(ShowStickyNotes) E(RefreshStickyNotes) E(ShowOptionsDialog) \
    E(ShowDatabaseManager) E(ShowUsersDialog) E(ShowConnectDialog) E(ChooseDropboxFile) \
    E(DropboxDownloadDatabase) E(MoveToDropbox) E(UploadToDropbox) E(ShowAboutWindow) \
    E(RefreshWeather) E(AutoLocationResult) E(MailAccountName) E(StickyNotesThemeChanged) \
    E(NewMessage) E(SendMailMessage) E(ContactsToVCardAttachments) E(SelectNewMailFolder) \
    E(NewMailNotice) E(NotificationsAvailable) E(ShowToast) E(CancelAllToasts) \
    E(SyncDatabases) E(ExportEventsICal) E(ExportToDosICal) E(EventsToICalStream) \
    E(ToDosToICalStream) E(ExportEventsHTML) E(ExportToDosHTML) E(ExportCSV) \
    E(ExportContactsHTML) E(ExportContactsText) E(ExportVCard) E(ShowNotesExportOptions) \
    E(ShowContactsDatabaseScope) E(ShowOutlookOptions) E(ShowICalendarSource) E(ImportICalendar) \
    E(ShowNotesImportOptions) E(ImportNoteFiles) E(ImportTreePad) E(ImportKeyNote) \
    E(ImportCSV) E(ImportVCard) E(ImportEMLFiles) E(ImportRoboFormHTML) \
    E(ImportKeePassXML) E(CheckOutlookStores) E(MAPILogOn) E(MAPILogOff) \
    E(GetDefaultOutlookStore) E(ImportOutlook) E(ExportOutlook) E(CalendarDefaultCalendar) \
    E(CalendarViewMode) E(CalendarCurrentDate) E(CalendarTableRange) E(ContactsCollectedActive) \
    E(ContactsSelectedAccount) E(ToDosDefaultList) E(ExportNotes) E(MailExportMessages) \
    E(MailExportInfo) E(MailForEachLoaded) E(SaveMessageMIME) E(CancelIMAPAction) \
    E(ExportMessagesPDF) E(MailSelectedFolderTitle) E(PageSetup) E(PreviewReport) \
    E(QuickPrintReport) E(PrintDialog) E(VisibleToReal) E(CalendarPlanner) \
    E(MailSelectedCount) E(MailPrintPreview) E(MailPrint) E(PrintMessage) \
    E(TableReport) E(ReportImageFile) E(ShowGlobalSearch) E(HasSendingMailAccount) \
    E(ShowMassMail) E(ShowLabelWizard) E(ShowEnvelopeWizard) E(ShowAttachmentManager) \
    E(ShowPGPKeys) E(RunPGPWizard) E(ShowPasswordGenerator) E(ShowTagExplorer) \
    E(ImportEventsFromCSV) E(ImportToDosFromCSV) E(ChooseDropboxTarget) E(StopDropboxWatcher) \
    E(OutlookStoresAvailable) E(ShowAddSyncAccounts) E(ShowSyncWizard) E(PhoneSessionActive) \
    E(StartSyncThread) E(StopSyncThread) E(GetSyncThreadState) E(IsSyncRunning) \
    E(ReloadSyncSchedule) E(ShowCloudSignIn) E(TransferAccounts) E(CheckMail) \
    E(SendMail) E(ShowNotice) E(MailTrashFoldersToEmpty) E(MailSyncAllFolders) \
    E(MailSyncFolder) E(MailExpunge) E(StartPlaceNameLookup) E(DrawSenderIcon) \
    E(AddContactFromAddress) E(ActiveMessageWindowAccount) E(NewMessageTo) E(CreateAddressMailRule) \
    E(RepaintMailSenders) E(MailDiagAccount) \

#define VEXA_SHELL_SERVICE_COUNT(Name) +1
constexpr int CompositionEntryCount = 0 VEXA_SHELL_SERVICE_ENTRIES(VEXA_SHELL_SERVICE_COUNT);
#undef VEXA_SHELL_SERVICE_COUNT
// The table holds nothing but std::function members, all of one size.
static_assert(sizeof(TShellServices) == CompositionEntryCount * sizeof(std::function<void()>),
              "an entry of TShellServices is missing from the list above");

// The entries the program leaves empty on purpose, each with its reason.
struct TAllowedEmpty {
    const char* Entry;
    const char* Reason;
};
const TAllowedEmpty CompositionAllowedEmpty[] = {
    {"AutoLocationResult", "the main window takes the automatic weather location's answer itself; the entry lets "
                           "a test take it instead"},
};

} // namespace

TEST_F(Walk, everyEntryOfTheShellServicesIsFilledByTheProgram) {
    const TShellServices& services = ShellServicesTable();
    QStringList empty;
#define VEXA_SHELL_SERVICE_CHECK(Name) \
    if (!services.Name) empty << QStringLiteral(#Name);
    VEXA_SHELL_SERVICE_ENTRIES(VEXA_SHELL_SERVICE_CHECK)
#undef VEXA_SHELL_SERVICE_CHECK
    QSet<QString> allowed;
    for (const TAllowedEmpty& entry : CompositionAllowedEmpty) {
        EXPECT_TRUE(entry.Reason && *entry.Reason) << entry.Entry;
        allowed.insert(QString::fromLatin1(entry.Entry));
    }
    QStringList unexpected;
    for (const QString& name : empty)
        if (!allowed.contains(name)) unexpected << name;
    EXPECT_TRUE(unexpected.isEmpty()) << "empty entries: " << unexpected.join(u", ").toStdString();
    // An entry allowed to stay empty that the program now fills leaves the list.
    for (const QString& name : allowed)
        EXPECT_TRUE(empty.contains(name)) << name.toStdString() << " is filled now";
}
