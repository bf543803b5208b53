// VexaPro's composition: which unit fills which seam, in the order the
// layers need them. main() adds the process around it (signals, arguments,
// the hand-over socket, the event loop).
#include "admin/about/AboutFrm.h"
#include "admin/database/DatabaseInstall.h"
#include "admin/database/TrashFrm.h"
#include "admin/dropbox/DropboxBackupClient.h"
#include "admin/dropbox/DropboxInstall.h"
#include "admin/options/OptionsDlg.h"
#include "app/Program.h"
#include "app/GoogleMeetSeams.h"
#include "app/QuitOnSignals.h"
#include "ai/host/windows/AIToggleButton.h"
#include "ai/host/AIHost.h"
#include "ai/host/AIHostConnections.h"
#include "ai/host/AIHostLog.h"
#include "ai/host/AIFilterMenu.h"
#include "ui/foundation/AIFilterHook.h"
#include "ai/host/windows/AIUserSettingsFrm.h"
#include "ai/host/windows/AIWizardFrm.h"
#include "ai/host/windows/AIWindowOps.h"
#include "core/db/SQLLog.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/schema/BackupTargets.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/StickyNote.h"
#include "core/items/SyncProfile.h"
#include "core/items/Tags.h"
#include "core/platform/SecretStore.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/HandOff.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/Startup.h"
#include "core/web/AnaliticsThread.h"
#include "core/web/AzureTranslate.h"
#include "core/web/HTTPClient.h"
#include "core/web/WebFunctions.h"
#include "exchange/reports/ReportServices.h"
#include "exchange/import/ICalImport.h"
#include "exchange/import/ICalServices.h"
#include "core/formats/ICalendar.h"
#include "exchange/import/ExchangeFileEntries.h"
#include "exchange/import/MailSending.h"
#include "exchange/import/PasswordImport.h"
#include "exchange/import/vcard/VCardFiles.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailIcons.h"
#include "mail/model/MailInvitation.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MessageServerQueue.h"
#include "modules/calendar/TaskDialog.h"
#include "sync/davsync/CalDAVSync.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/forms/SyncFramework.h"
#include "sync/forms/accounts/AddAccountsDlg.h"
#include "sync/forms/accounts/SyncAccounts.h"
#include "sync/forms/DBSyncInstall.h"
#include "sync/framework/dbsync/ServerSync.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/reminders/ReminderForm.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/frames/AttManForm.h"
#include "modules/today/CalendarFrame.h"
#include "modules/today/SubCalFrm.h"
#include "modules/today/ToDosSubFrm.h"
#include "modules/today/TasksSubFrm.h"
#include "modules/today/TodayFrm.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "ui/shell/MainWindow.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/SelCatDlg.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/HtmlImport.h"
#include "modules/frames/InfoDlg.h"
#include "modules/frames/RemBeforeDlg.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/calendar/reminders/ReminderScheduler.h"
#include "modules/todo/ToDoCompletion.h"
#include "modules/todo/ToDoDlg.h"
#include "modules/todo/ToDosFrm.h"
#include "mail/transfer/GlobalSearchMail.h"
#include "modules/search/GlobalSearchFrm.h"
#include "modules/tags/TagsRegistration.h"
#include "modules/tags/LinksFrame.h"
#include "modules/tags/SelLinksDlg.h"
#include "modules/editor/dialogs/HyperlinkDlg.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/MembershDlg.h"
#include "modules/notes/NotesFrm.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/MsgFrm.h"
#include "mail/window/InvitationReply.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MessageFiles.h"
#include "mail/window/MessagePrintDocument.h"
#include "mail/window/MailHTML.h"
#include "mail/setup/MailSetup.h"
#include "modules/notes/StickyNotes.h"
#include "modules/passwords/PassFrm.h"
#include "modules/passwords/PassGenDlg.h"
#include "sync/android/AndroidSync.h"
#include "sync/iphone/iPhoneSync.h"
#include "sync/dav/WebDAVBackupClient.h"
#include "sync/google/GoogleDrive.h"
#include "sync/google/GoogleSync.h"
#include "sync/microsoft/OneDrive.h"
#include "sync/microsoft/MS365Sync.h"
#include "sync/outlook/OutlookInstall.h"
#include "sync/toodledo/ToodledoSync.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelectDlg.h"
#include "ui/foundation/VexaApplication.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/DesktopNotifier.h"
#include "ui/shell/MailClientRegistration.h"
#include "ui/shell/ProgramWindow.h"
#include "ui/shell/NewMailList.h"
#include "ui/shell/AIHostShell.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailCheckManager.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/MailThreadsForm.h"
#include "mail/transfer/NewMail.h"
#include "mail/transfer/SpamFilter.h"
#include "core/db/DBEvents.h"
#include "core/settings/SettingsCalendar.h"
#include "core/web/Geolocation.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"


#include <atomic>
#include <QApplication>
#include <QMessageBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {
// Dates and times follow the desktop's regional settings when they change.
// The change reaches every window; the formats are set up once for all.
class TLocaleWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LocaleChange && !FPending) {
            FPending = true;
            QTimer::singleShot(0, this, [this] {
                FPending = false;
                UpdateLocaleFormats();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FPending = false;
};


// The desktop keyring was given up (it refused or did not answer): said
// once, over the main window, once that window is on screen. The store may
// give up before the application object exists (the settings load) or on
// any thread.
std::atomic<bool> KeyringNoticeDue{false};
QPointer<QWidget> NoticeOwner;

void ShowKeyringNoticeIfDue() {
    if (!NoticeOwner || !NoticeOwner->isVisible() || !KeyringNoticeDue.exchange(false)) return;
    auto* box = new QMessageBox(QMessageBox::Information, ProgramTitle, GetLangStr(5400), QMessageBox::Ok,
                                NoticeOwner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

bool& Installed(int Step) {
    static bool Done[2] = {false, false};
    return Done[Step];
}

// The AI host at window creation and in the idle passes: a wake-up start
// whose database would ask the user something starts minimised and waits.
class TProgramAIHostShell final : public IAIHostShell {
public:
    bool AIColdStart(const QString& FileName) override { return AIHostColdStartBegin(FileName); }
    bool AIColdStartWaiting() override { return AIHostColdStartWaits(); }
    void AIHostPeriodic() override { AIHostIdle(); }
    int AIShowWelcome() override { return AIHostShowWelcome(); }
    bool AIWelcomeDue() override { return AIHostWelcomeDue(); }
    int AIToggleReserve(QWidget* StatusBar, int Spare) override { return ::AIToggleReserve(StatusBar, Spare); }
};

TProgramAIHostShell ProgramAIHostShell;

// The client library takes SIGINT and SIGTERM for itself when it first
// attaches: the program holds them during every open and takes them back
// afterwards. Notes, contacts and other items go by mail without
// recipients.
class TProgramShell final : public IProgramShell {
public:
    void BeforeDatabaseOpen() override { HoldQuitSignals(); }
    void AfterDatabaseOpen() override {
        ReclaimQuitSignals();
        AcceptQuitSignals();
    }
    bool SendMailMessage(const QString& Subject, const QString& Body, TAttachmentList* Attachments) override {
        TDatabase* db = MainDatabase();
        return db && ::SendMailMessage(*db, Subject, Body, Attachments, QString(), false);
    }
};

TProgramShell ProgramShell;

// The first idle pass of the session's main window: the new-version check
// (silent), the offer to become the desktop's mail program, and the
// weather position (this platform has no location service, so the
// automatic location falls back to the IP-based one).
class TProgramStartShell final : public IProgramStartShell {
public:
    TProgramWindowPointer Window;

    void CheckNewVersion() override {
        if (Window) Window->CheckNewVersion(false);
    }
    void CheckDefaultEmailClient() override {
        if (Window && !Window->CheckDefaultEmailClient()) Window->SetDefaultEmailClient();
    }
    void StartWeatherLocation(bool Automatic) override {
        if (!Window) return;
        if (Automatic) {
            Settings::Tasks::WeatherWeatherLat = 999;
            Settings::Tasks::WeatherWeatherLng = 999;
        }
        RequestGeoPosition([form = Window, Automatic](QObject*) {
            if (!form) return;
            if (Automatic) form->AutoLocationResult(GeoLatitude, GeoLongitude);
            else form->ChosenLocationResult(GeoLatitude, GeoLongitude);
        });
    }
};

TProgramStartShell ProgramStartShell;

// Desktop notices through the session bus's notification service.
class TDesktopNoticesShell final : public IDesktopNoticesShell {
public:
    TDesktopNotifier* Notifier = nullptr;

    bool NotificationsAvailable() override { return Notifier && Notifier->Available(); }
    void ShowToast(const QStringList& Texts, bool Silent) override {
        if (!Notifier) return;
        const QString picture = QDir(TempDir).filePath(QStringLiteral("MailNew.png"));
        Notifier->Notify(Texts, !Silent && QFileInfo::exists(picture) ? picture : QString());
    }
    void ShowNotice(const QString& Title, const QString& Body, const QString& ActionText,
                    const QString& ImagePath) override {
        if (Notifier) Notifier->Notify(Title, Body, ActionText, ImagePath);
    }
    void CancelAllToasts() override {
        if (Notifier) Notifier->CloseAll();
    }
};

TDesktopNoticesShell DesktopNoticesShell;
} // namespace

void InstallProgramSeams() {
    if (Installed(0)) return;
    Installed(0) = true;
    // The settings load picks the language; the loader must be in place first.
    InstallLanguages();
    // The grid colours follow the theme as they are read. Before the
    // application object exists the desktop portal is not asked.
    ResetSystemDarkThemeCache(false);
    SetDarkThemeHook([] { return IsDarkTheme(); });
    // Opening a database tops up the rights of its AI login.
    InstallAIHostTopUpGrants();
    // The Tools item "AI Assistant..." opens the settings once an AI user exists.
    TAIWizardMenuItem::ShowAISettings = [] { ShowAISettings(); };
    // ... and the set-up wizard while there is none.
    TAIWizardMenuItem::ShowAIWizard = [] { ShowAIWizard(); };
    // The module lists can show only what the AI assistant created.
    SetAIFilterFactory([](int Module) { return AIHostFilterNew(Module); });
    // A data password set or removed moves the sync profiles' secrets.
    SetRelocateSecretsHook([](TDatabase& db) {
        TThreadParamList list(db);
        list.LoadAll();
        list.RelocateSecrets();
        RelocateMailSecrets(db);
    });

    // Every command a user can give a shortcut is kept in [ShortCuts].
    AddShortCutActionDefaults();
    TSecretStore::SetNoticeHook([] {
        KeyringNoticeDue = true;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &ShowKeyringNoticeIfDue, Qt::QueuedConnection);
    });
}

void InstallProgram() {
    if (Installed(1)) return;
    Installed(1) = true;
    // The item model fills the database layer's seams once the settings are loaded.
    InstallItemModelServices();
    // The mail accounts behind the item model's mail seam, and the mailer
    // of invitations and cancellations; its question goes through the
    // program's message dialog, which the application object installs.
    InstallMailModel();
    // Refused calendar cancellations are told in the mail log.
    SetInvitationLogSink([](const QString& Line) { WriteMailLogAlways(Line); });
    InstallMailSending();
    // The account wizard behind the add-account commands and the mail
    // window's hook; the engine's provider look-up and OAuth sign-in.
    InstallMailSetup();
    // The main window's mail accounts interface (registered by the mail
    // setup): the account wizard and OpenPGP windows, the default account,
    // a message's account, an account's name, the new-mail notices' texts
    // (a stored message's sender, subject and text), and the sender icons
    // of the open database, freed when the main window stops its threads;
    // changed contacts may bring other photos, so the store is made again
    // on the next paint.
    // Shared controls make their formatted-text fields through the frames module.
    TTagEditFrame::InstallFactory();
    InstallSelCatDialog();
    // The attachment views and drop overlays of the editors, the stop event
    // of the attachment edit watches, the note editor's attachment tiles and
    // the attachment manager behind the panels' manager buttons.
    InstallAttachmentViews();
    TAttachmFrame2::InstallFactory();
    RegisterAttachmentManager();
    // Reminders: the to-do module fills the calendar's to-do hooks; the
    // scheduler registers its after-open, before-close, start-threads and
    // stop-threads handlers in that order and mails items through the mailer.
    InstallToDoHooks();
    // The calendar module window (module 1) and the month mini-calendar it stacks.
    TCalendarFrame::InstallFactory();
    // The to-dos pane of the side bar (layout digit 2).
    InstallToDosSubForm();
    // The mini-calendars and events pane of the side bar (layout digit 1).
    InstallSubCalFrame();
    InstallCalendarModule();
    // The event editor for the editor registry and the lower layers' hooks;
    // the user's replies to an organiser go through the invitation mailer.
    InstallTaskDialog();
    TaskDialogServices().SendReply = [](TDB& DB, qint64 ID, const QString& UserEMail, int Status, bool OneOccurrence) {
        SendItemsAsInvitation(DB, ID, UserEMail, iCal::TPartStat(Status), OneOccurrence);
    };
    // Meet links of events: the editor's, the views' and the Today view's.
    InstallGoogleMeetSeams();
    // The to-do editor for the editor registry, the lower layers' hooks and
    // the calendar's to-do hooks.
    InstallToDoDialog();
    Reminders::TReminderScheduler::RegisterProgramEvents();
    Reminders::TReminderScheduler::Program().Services().SendItems = [](TDB& DB, const QString& IDs,
                                                                       const QString& To) {
        SendItemsAsICalendar(DB, IDs, To, false, nullptr, false);
    };
    // The note editor's reminder command: the message box with buttons and
    // the reminder time dialog in its exact-time mode.
    TRichEditFrame::ReminderInfoHook() = [](const QString& Caption, const QString& Title, const QString& Text,
                                            const QString& Buttons, const QString& CloseCaption) {
        return ShowInfoDialog(Caption, Title, Text, Buttons, CloseCaption);
    };
    TRichEditFrame::ReminderTimeHook() = [](QWidget* Owner, TDateTime& Exact) {
        TDateTime Before(0);
        return SelectReminderTime(Owner, Before, -8588, Exact, true);
    };
    // HTML pasted into a note goes through the rich-text field's importer
    // (its tidy step and import guard); with RTF beside it, the importer
    // that also reads the RTF.
    TRichEditFrame::PasteHTMLHook() = [](TRichViewEdit& Editor, bool ViaImporter) {
        return ViaImporter ? PasteHTMLViaImporter(Editor) : PasteHTMLFromClipboard(Editor);
    };
    // The options dialog and the data password dialog behind the shell's entries.
    RegisterOptionsDialog();
    RegisterSyncAccountHooks();
    // The add-account chooser and the cloud banner behind the shell's entries.
    RegisterAddAccountServices();
    // Tags: the tag strip and the tag dialogs behind the editors' hooks.
    InstallTagsModule();
    // Links: the related-items panel behind the editors' factory, and the
    // link picker behind the hyperlink dialog's browse button (several
    // items, at most ten into a text).
    InstallLinksPanel();
    SetSelectItemLinksHook([](QWidget* Owner, const QString& Link, int, QString& Titles, QString& Links) {
        Links = Link;
        return ShowSelLinksDialog(Owner, Titles, Links, true, true, 0);
    });

    // Diagnostic lines go to the calling thread's log, else to the
    // recent actions of the next error report, and to standard error.
    RouteDiagnosticLinesToLogs();
    InstallSQLLog();
    // libcurl's global state once, before any thread makes a client; the
    // usage-statistics reporter behind SendAnaliticsEvent.
    InitHTTP();
    InstallAnaliticsReporter();
    // Each database open refreshes the translator's language list.
    InstallTranslator();
    // The backup's cloud storages.
    BackupTargets::SetWebDAVFactory(NewWebDAVBackupClient);
    BackupTargets::SetGoogleDriveFactory([] { return std::make_unique<TGoogleDrive>(); });
    BackupTargets::SetOneDriveFactory([] { return std::make_unique<TOneDrive>(); });
    InstallDropboxBackupClient();
    InstallAboutForm();
    InstallOutlook();
    InstallToodledo();
    RegisterAndroidSync();
    RegisterIPhoneSync();

    // The calls of the shell into the layers above it: the AI host, the
    // guard around every database open and the hand-off of items by mail.
    RegisterShellInterface<IAIHostShell>(&ProgramAIHostShell);
    RegisterShellInterface<IProgramShell>(&ProgramShell);
    RegisterProgramMailIcons();
    // The mail engine: its workers stop with the database's threads and
    // when the status bar goes offline.
    InstallMailTransfer();
    // The transfer window: made with the first worker, freed with the last.
    InstallMailThreadsForm();

    // The mail engine as the main window asks it: the check and send-later
    // managers, the workers and their progress window, the account count,
    // the new-mail list emptied around every open and close, the spam
    // filter's pruning first in the database optimise step, and the close:
    // the Outbox sent when [Mail] SendAllOnExit says so, and the wait for
    // the sends and queued expunges.
    InstallMailManagersShell();
    // The send and receive menus, the cancel of a message export's fetches
    // and the Deleted Items folders emptied at close.
    InstallMailTransferEntries();

    // iCalendar: export files, the opened .ics file, invitations attached
    // to messages.
    InstallICalServices();
    // Notes, item lists and calendar pages as files, and the option dialogs
    // of the import and export commands.
    InstallExchangeFileEntries();
    // Messages as files: the PDF export, and the reader's save command.
    InstallMessageFileEntries();
    SetReaderSaveAsFileHook([](TMessageForm& Form) {
        if (!Form.FMessage) return;
        // The page the browser engine shows is saved as it is shown.
        std::function<bool(const QString&)> shown;
        if (Form.WebViewShown()) shown = [&Form](const QString& FileName) { return Form.SaveShownPagePDF(FileName); };
        SaveMessageAsFile(*Form.FMessage, &Form, shown);
    });
    // The reader's print command (with the dialog) and print button (without).
    SetReaderPrintHook([](TMessageForm& Form, bool WithDialog) {
        if (Form.FMessage) PrintMessage(*Form.FMessage, WithDialog, false);
    });
    // Reports: the report module made at start-up, the page setup and the
    // icon picture files of printouts and link lists.
    InstallReportServices();
    // Reminders: the reminder window behind the main window's command and
    // status bar, with the main window's editors, go-to and sounds.
    Reminders::InstallReminderWindow();
    // Tags: the tag explorer behind the tools command.
    InstallTagsShellServices();
    // Global search: its window behind the tools command, mail searched
    // through the mail model and the IMAP workers.
    InstallGlobalSearchShellServices();
    SetGlobalSearchMail(std::make_unique<TGlobalSearchMailImpl>());
    // Passwords: the stand-alone generator behind the Tools menu entry.
    InstallPasswordGenerator();
    // Passwords: the module window of view 6.
    InstallPasswordsModule();
    // Contacts: the module window of view 4.
    InstallContactsModule();
    // Password entries belong to contact groups through the contacts'
    // membership dialog (the entry command and the editor's button).
    TPasswordsForm::MembershipDialog = [](QWidget* Parent, qint64 idEntry) {
        return ShowPassEntryMembership(Parent, idEntry);
    };
    // Files added to a stored item's attachments go in with the item as the
    // user sees it: the open module's pending edits (an in-place editor,
    // the note being typed) are stored first, as before every command that
    // writes beside them.
    AttachmFilesHooks().SavePendingEdits = [] {
        IMainWindow* main = ShellMainWindow();
        if (!main) return;
        if (TSyncForm* form = main->ActiveForm()) form->SaveData();
        if (TSyncForm* side = main->SubForm(); side && side->isVisible()) side->SaveData();
    };
    // Contacts: the contact editor, own window and modal.
    InstallContactEditor();
    // Tasks: the module window of view 2.
    InstallToDosModule();
    // Notes: the module window of view 3.
    InstallNotesModule();
    // Mail: the module window of view 5.
    InstallMailModule();
    // Accepted invitations answered in the mail window enter the calendar
    // and the to-dos through the iCalendar import.
    SetInvitationImportHook([](TDB& DB, const QStringList& Lines) {
        iCal::TCalendar calendar;
        calendar.AsAccept = true;
        calendar.Load(Lines);
        ImportICalEvents(DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, 0);
        ImportICalToDos(DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, 0);
    });
    // The reader and source windows and the header coder.
    InstallMessageWindows();
    // The composer behind the mail model's, the desktop's and the shell's entries.
    InstallMessageEditor();
    // Trash: the module window of view 7.
    InstallTrashModule();
    // Today: the module window of view 0, the start page, and its events
    // pane's planner drops and forecasts.
    InstallTodayModule();
    InstallTasksSubForm();
    // Notes become events and to-dos through their editors; a mail of notes
    // without an account goes to the desktop's mail program.
    TNotesForm::CreateTaskFromHook = [](const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                                        TVexaItem* Source, bool Silent) {
        CreateTaskFrom(Subject, Body, Attachments, Source, Silent, false);
    };
    TNotesForm::CreateToDoFromHook = [](const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                                        TVexaItem* Source, bool Silent) {
        CreateToDoFrom(Subject, Body, Attachments, Source, Silent);
    };
    // Events (and to-dos) go by mail as iCalendar files: the calendar's Send
    // by mail command and the to-dos' invitation updates.
    TasksFormParts().SendItemsAsICalendar = [](const QString& IDs) {
        if (TDatabase* db = MainDatabase()) SendItemsAsICalendar(*db, IDs, QString(), false, nullptr, false);
    };
    // Tasks go by mail as iCalendar files.
    TToDosForm::SendItemsHook = [](const QString& IDs, const QString& Addresses, bool Invitation) {
        if (TDatabase* db = MainDatabase()) SendItemsAsICalendar(*db, IDs, Addresses, Invitation, nullptr, false);
    };
    // Sticky notes: the set's after-open and before-close handlers and the
    // main window's show, refresh and theme-switch services.
    InstallStickyNotes();
    // Sync runs, their scheduler and status window behind the main window's
    // sync entries; each adapter registers its sync types itself.
    InstallSyncFramework();
    InstallDBSync();
    RegisterCloudSync();
    CalDAVSync::RegisterCalDAVSync();
    GoogleSync::RegisterGoogleSync();
    MS365Sync::RegisterMS365Sync();
    // A database sync stores tag colours on its own lists; the program-wide
    // list then reads the main database's again.
    SetTagColorsReloadHook([] {
        if (TDatabase* db = MainDatabase()) LoadTagColors(*db);
    });
}

TProgramSession::TProgramSession() {
    ParamsInitializationGui();
    // The desktop's colour scheme can be asked now that the application
    // object exists.
    ResetSystemDarkThemeCache(true);
    if (IsDarkTheme()) ApplyDarkStyle();
    // New sticky windows cascade within the whole desktop.
    SetVirtualScreenSizeHook([] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->virtualGeometry().size() : QSize(1920, 1080);
    });
    StartActiveControlSampling();
    FLocaleWatcher = std::make_unique<TLocaleWatcher>();
    qApp->installEventFilter(FLocaleWatcher.get());
    FNotifier = std::make_unique<TDesktopNotifier>();
    // Desktop notices through the session bus's notification service.
    TDesktopNotifier& notifier = *FNotifier;
    DesktopNoticesShell.Notifier = &notifier;
    RegisterShellInterface<IDesktopNoticesShell>(&DesktopNoticesShell);
    // In this order: the creation scripts' container, the main window, the
    // shared selection dialog, the reports' container.
    DM();
    FWindow = CreateMainWindow();
    // The desktop links of an older install take the program's icon again.
    if (Settings::Options::UseOldIcon) RefreshProgramShortcutIcons();
    CreateSelectDialog(FWindow->Widget());
    if (IReportShell* reports = ShellInterface<IReportShell>()) reports->CreateReports();
    IProgramWindow* mainWindow = FWindow.get();
    // New mail: every change of the list reaches the main window's
    // display, and the first of a series plays the sound unless desktop
    // notices play their own; both on the user-interface thread.
    NewMailList().SetChangeHandler([form = TProgramWindowPointer(mainWindow)] {
        QMetaObject::invokeMethod(qApp, [form] {
            if (form) form->UpdateNewMail();
        }, Qt::QueuedConnection);
    });
    NewMailSound().Play = [form = TProgramWindowPointer(mainWindow)](const QString& FileName) {
        QMetaObject::invokeMethod(qApp, [form, FileName] {
            if (form) form->PlaySomeSound(FileName);
        }, Qt::QueuedConnection);
    };
    NewMailSound().NoticesPlaySound = [&notifier] { return Settings::Mail::ShowToasts && notifier.Available(); };
    // The Dropbox-kept database: transfers, change check, wizard, open dialog.
    InstallDropbox(*mainWindow);
    // The database manager, the users dialog and the server connection dialog.
    InstallDatabaseAdmin(*mainWindow);
    // A vCard file opened from outside ends in the contacts module.
    SetVCardShowContactsHook([mainWindow] {
        mainWindow->SetViewMode(vmContacts);
        UpdateActiveFormData();
    });
    notifier.OnClick = [mainWindow] { mainWindow->NotificationClick(); };
    SetProgramMailIconLoaded([mainWindow] { mainWindow->MailIconLoaded(); });
    // Calendar answers read from arriving mail queue their notice in the
    // main window, whichever thread read them.
    SetInvitationNoticeSink([form = TProgramWindowPointer(mainWindow)](const QString& Entry) {
        QMetaObject::invokeMethod(qApp, [form, Entry] {
            if (!form) return;
            const qsizetype eq = Entry.indexOf(u'=');
            form->QueueToast(Entry.left(eq), eq < 0 ? QString() : Entry.mid(eq + 1));
        }, Qt::QueuedConnection);
    });
    // The first idle pass of this window.
    ProgramStartShell.Window = mainWindow;
    RegisterShellInterface<IProgramStartShell>(&ProgramStartShell);
}

TProgramSession::~TProgramSession() {
    UnregisterShellInterface<IProgramStartShell>(&ProgramStartShell);
    ProgramStartShell.Window = nullptr;
    SetVCardShowContactsHook({});
    SetInvitationNoticeSink({});
    SetProgramMailIconLoaded({});
    NewMailList().SetChangeHandler({});
    NewMailSound() = {};
    FWindow.reset();
    // The notifier ends with the session; nothing may reach it later.
    FNotifier->OnClick = {};
    UnregisterShellInterface<IDesktopNoticesShell>(&DesktopNoticesShell);
    DesktopNoticesShell.Notifier = nullptr;
    FNotifier.reset();
    if (qApp) qApp->removeEventFilter(FLocaleWatcher.get());
}

void TProgramSession::Show() {
    QWidget* window = FWindow->Widget();
    if (window->windowState() & Qt::WindowMinimized)
        window->showMinimized();
    else
        window->show();
    NoticeOwner = window;
    QTimer::singleShot(0, window, &ShowKeyringNoticeIfDue);
}

void FinishProgram() {
    // Normally gone with the database; an end without the close frees it here.
    FreeProgramMailIcons();
    // Temporary copies of attachments must not outlive the program.
    FinishAttachmentViews();
    // The words the user added or ignored for good are written now that no
    // editor checks spelling any more.
    FreeSpell();
    ReleaseClientLibrary();
    // Files left for the desktop's mail program go with the program.
    RemoveMailAttachmentFolders();
    ShutdownAnaliticsReporter();
    FinalizeSQLLog();
    CloseAIHostLog();
    FinalizeActionLog();
    SetDiagnosticSink({});
}
