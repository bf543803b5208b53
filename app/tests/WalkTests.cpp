// VexaPro put together as main() puts it, walked the way a person uses it:
// every module opened from the Go menu and the navigation panel, an item of
// each kind made through its window, the program closed and started again
// on the same files (in a process of its own, as a user starts it), every
// item found again, every menu's captions read, every command given once.
// The cases of each suite run in order on one program.
#include "app/tests/WalkFixture.h"
#include "app/tests/WalkImports.h"
#include "app/tests/WalkItems.h"

#include "admin/about/AboutFrm.h"
#include "admin/database/DBManDlg.h"
#include "admin/dropbox/DropboxWizardDlg.h"
#include "admin/options/OptionsDlg.h"
#include "ai/host/windows/AIJournalFrm.h"
#include "ai/host/windows/AIUserSettingsFrm.h"
#include "ai/host/windows/AIWindowOps.h"
#include "ai/host/windows/AIWizardFrm.h"
#include "ai/server/AIUserGrants.h"
#include "core/utils/LangText.h"
#include "exchange/reports/labels/LabelWizardDialog.h"
#include "ai/server/AIJournal.h"
#include "testing/DropboxServer.h"
#include "testing/GoogleDriveServer.h"
#include "ui/foundation/StatusForm.h"
#include "core/settings/SettingsWeb.h"
#include "core/settings/FileServices.h"

#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/WindowUtils.h"
#include "modules/calendar/TasksForm.h"
#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/LoadQryDlg.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/widgets/Edits.h"
#include "exchange/reports/ui/PreviewFrm.h"
#include "exchange/reports/ui/PrintDlgs.h"
#include <QPrintPreviewWidget>
#include <QPushButton>
#include "ui/shell/ProgramWindow.h"
#include "mail/setup/AccountWizardDlg.h"
#include "mail/setup/AccountEditDlg.h"
#include "mail/setup/CannedRespDlg.h"
#include "ui/foundation/CannedRespHook.h"
#include "modules/frames/TagEditFrame.h"
#include <QGuiApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include "modules/passwords/PassEditDlg.h"
#include <QKeySequenceEdit>
#include "mail/setup/MailFoldersDlg.h"
#include "mail/setup/MessagesSubFrm.h"
#include "mail/setup/PGPKeysFrm.h"
#include "mail/setup/PGPWizardDlg.h"
#include "mail/window/MessageWindowHooks.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/MailTodayShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"
#include <QLineEdit>
#include <QStackedWidget>
#include "core/db/schema/Database.h"
#include "core/items/SyncProfile.h"
#include "sync/framework/SyncThreads.h"
#include "sync/forms/ThreadsStatFrm.h"
#include "sync/forms/accounts/AddAccountsDlg.h"
#include "sync/forms/accounts/CloudBannerDlg.h"
#include "sync/forms/accounts/CloudLoginDlg.h"
#include <QListView>
#include <QTest>
#include <QToolBar>
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/model/ComposerSeam.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsLayout.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/widgets/PopListForm.h"
#include "mail/messages/MsgFrm.h"
#include "core/items/ToDo.h"
#include "mail/messages/MsgSrcFrm.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailRuleEditDlg.h"
#include "mail/window/MailRulesDlg.h"
#include "core/settings/FileServices.h"
#include "modules/frames/PropertiesDlg.h"
#include "mail/window/AccountsDlg.h"
#include "ui/foundation/widgets/TagText.h"
#include "ui/foundation/Localize.h"
#include "mail/window/MessageWindowHooks.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/widgets/Edits.h"
#include "mail/transfer/MailAccountOps.h"
#include "sync/forms/accounts/SyncWizard.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/MailThreadsForm.h"
#include <QHeaderView>
#include "testing/TestSupport.h"
#include "testing/mail/IMAPServer.h"
#include <QTreeView>
#include <QItemSelectionModel>
#include <QListWidget>
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QStackedWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QStackedWidget>
#include <QDialog>
#include <QPageSetupDialog>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QMenu>
#include <QStatusBar>
#include <QMenuBar>
#include <QSplitter>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTextBrowser>
#include <QToolButton>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPointer>
#include "ui/foundation/ToolbarLayout.h"
#include <QWidgetAction>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

using namespace vexawalk;

namespace {


// Plain-text messages from the walker stored in the folder, the first the
// newest, subjects "<Subject> 0", "<Subject> 1", …; answers their ids.
QList<qint64> AddWalkMessages(TDatabase& DB, TMailAccount& Account, qint64 Folder, const QString& Subject, int Count,
                              bool Unread) {
    // Builds one MIME source per message, sets the folder, account, status and date on it, and
    // stores the whole batch once at the end. The callers search the database for these ids and
    // for the subject text, so the subject passed in should be distinctive: for "Command" and a
    // count of 3 the subjects are "Command 0" to "Command 2". A count of 0 gives an empty list of
    // ids.
    QList<qint64> ids;
    TMessageList list(DB);
    for (int i = 0; i < Count; ++i) {
        TMessage* m = list.AddNew();
        // The arguments are filled in one after the other, so Subject is already part of the text
        // when the number goes in. It must not hold a percent marker of its own such as %1 or %2,
        // or the number would land there as well or instead. The number marker stands twice, so
        // subject and body carry the same index and a message can be recognised by either.
        m->SetSourceText(QStringLiteral("From: Walker <walker@example.test>\r\nTo: me@example.test\r\n"
                                        "Subject: %1 %2\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                        "\r\nThe text of message %2.\r\n")
                             .arg(Subject)
                             .arg(i)
                             .toUtf8());
        m->SetidFolder(Folder);
        m->SetidAccount(Account.GetidAccount());
        m->SetMessageStatus(msNew);
        // Each message is dated one whole unit earlier than the one before, which keeps the order
        // by date unambiguous: index 0 is the newest and Count - 1 the oldest.
        m->SetReceived(TDateTime::Now().Value() - i);
        if (Unread) m->SetUnread(true);
        // The id is read before the list is stored, and the cases later use it in queries on the
        // stored rows, so it has to be final from AddNew on.
        ids << m->idItem();
    }
    list.Store(false);
    return ids;
}

// The modules a user reaches, in the Go menu's order.
const int WalkModules[] = {vmToday, vmCalendar, vmTasks, vmNotes, vmContacts, vmMail, vmPasswords, vmTrash};

// Gives the short name used in traces and screenshot file names. The argument is the value of the
// module constant, not a position in WalkModules, and it indexes the table directly: vmMail is 5
// and gives "mail". Values outside 0 to 7 have no entry, so a module added to WalkModules needs a
// name at its own value here too.
QString WalkModuleName(int View) {
    static const char* names[] = {"today", "calendar", "todos", "notes", "contacts", "mail", "passwords", "trash"};
    return QString::fromLatin1(names[View]);
}


// Right after the start, before any switch: the module windows made in idle
// moments bring their menus in hidden, so each menu shows once.
TEST_F(Walk, theMenuBarShowsEachMenuOnceWhileTheModuleWindowsAreMadeAhead) {
    // Only these five windows are waited for; the case asks for no mail, today or trash window. It
    // must not open a module itself, since a switch would change which menus are meant to be
    // shown.
    const int items[] = {vmCalendar, vmTasks, vmNotes, vmContacts, vmPasswords};
    ASSERT_TRUE(SpinUntil([&] {
        return std::all_of(std::begin(items), std::end(items), [](int v) { return Form().ModuleForm(v) != nullptr; });
    }));
    Spin(50);
    QMenuBar* bar = Form().Control<QMenuBar>(QStringLiteral("TBXToolbar1"));
    ASSERT_NE(bar, nullptr);
    // The captions of the visible top entries are collected with repeats. A menu brought in twice
    // makes the list longer than the set built from it: File, Edit, Edit gives 3 against 2. An
    // entry with an empty caption is caught by the separate check after it.
    QStringList shown;
    for (QAction* top : bar->actions())
        if (top->isVisible()) shown << ShownCaption(top);
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size()) << shown.join(u' ').toStdString();
    EXPECT_FALSE(shown.contains(QString())) << shown.join(u' ').toStdString();
}

// Each round goes forward through the Go menu and then backward through the navigation panel, so a
// module is entered from both of its neighbours, and the second round meets windows that already
// exist. The screenshots are taken in a pass of their own at the end, when every window has been
// shown before.
TEST_F(Walk, everyModuleOpensFromTheGoMenuAndTheNavigationPanelTwiceInBothOrders) {
    for (int round = 0; round < 2; ++round) {
        // The status text the module before put up: it goes with its module.
        QString before;
        for (int view : WalkModules) {
            SCOPED_TRACE(WalkModuleName(view).toStdString());
            OpenFromGoMenu(view);
            // An ASSERT inside a helper ends only that helper, not the case that called it.
            // Without this check the case would go on with no active form or with the module
            // before, and report follow-up errors instead of the first one. The same check follows
            // the other calls of OpenFromGoMenu for this reason.
            if (HasFatalFailure()) return;
            ASSERT_TRUE(Form().ActiveForm() && Form().ActiveForm()->isVisible());
            // The form publishes its status text as a Qt property. A form without that property
            // yields an invalid variant, which reads as an empty string, and an empty text
            // switches the comparison off for the next module.
            const QVariant own = Form().ActiveForm()->property("StatusText");
            // The module before must not leave its status text behind (the
            // trash's own may read the same, such as "Items: 0").
            if (!before.isEmpty() && view == vmTrash && own.toString() != before) {
                // Reached for the trash only, so the text compared is that of the passwords
                // module, which stands before it in WalkModules. If passwords reported "Items: 3"
                // and the trash reports "Items: 0", the panel must no longer read "Items: 3"; if
                // both report the same text, nothing can be told from it and the check is skipped.
                EXPECT_NE(Form().StatusPanel(1)->text(), before)
                    << "the module before left its status text: " << before.toStdString();
            }
            before = own.toString();
        }
        for (auto it = std::rbegin(WalkModules); it != std::rend(WalkModules); ++it) {
            SCOPED_TRACE(WalkModuleName(*it).toStdString());
            // The panel helper answers false when it could not open the module, and the Go menu
            // then takes its place. The backward walk therefore still visits all eight modules,
            // whichever of them the panel offers.
            if (!OpenFromNavPanel(*it)) OpenFromGoMenu(*it);
            if (HasFatalFailure()) return;
            EXPECT_TRUE(Form().ActiveForm() && Form().ActiveForm()->isVisible());
        }
    }
    for (int view : WalkModules) {
        OpenFromGoMenu(view);
        if (HasFatalFailure()) return;
        SaveScreenshot(WalkModuleName(view));
    }
}

TEST_F(Walk, theCalendarShowsEachOfItsViewsFromItsToolbar) {
    OpenFromGoMenu(vmCalendar);
    if (HasFatalFailure()) return;
    auto* calendar = dynamic_cast<TTasksForm*>(Form().ActiveForm());
    ASSERT_NE(calendar, nullptr);
    // Day, week, week agenda, month, year, table, and the day view again.
    for (int mode : {0, 1, 10, 2, 3, 4, 0}) {
        SCOPED_TRACE(mode);
        // The view numbers are keys of the action map, not positions: 10 is a valid key although
        // only seven steps are made. A key without an action gives a null pointer from value(),
        // which the assertion catches before it is used.
        QAction* action = calendar->ViewActions.value(mode);
        ASSERT_NE(action, nullptr);
        // The case clicks the toolbar button that shows the action instead of triggering the
        // action. That also proves that the action sits on a visible toolbar and that its button
        // is wired to it. Invisible buttons of the same action are passed over, and if several are
        // visible the last one found is clicked.
        QToolButton* button = nullptr;
        for (QObject* o : action->associatedObjects())
            if (auto* b = qobject_cast<QToolButton*>(o); b && b->isVisible()) button = b;
        ASSERT_NE(button, nullptr) << "the view's button is not on the module toolbar";
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_TRUE(SpinUntil([&] { return calendar->TasksViewMode() == mode; }, 5000));
        Spin(50);
        SaveScreenshot(QStringLiteral("calendar-view-%1").arg(mode));
    }
}

TEST_F(Walk, theDarkThemeComesOnWhileTheCalendarsListIsShownAndAToDoIsMadeByKeyboardAlone) {
    OpenFromGoMenu(vmCalendar);
    if (HasFatalFailure()) return;
    auto* calendar = dynamic_cast<TTasksForm*>(Form().ActiveForm());
    ASSERT_NE(calendar, nullptr);
    // View 4 is the list. It has to be on screen before the theme changes, because the case is
    // about its rows being measured again while they are shown.
    calendar->ViewActions.value(4)->trigger();
    ASSERT_TRUE(SpinUntil([&] { return calendar->TasksViewMode() == 4; }, 5000));
    // The theme as the Options dialog's OK applies it: every view measures
    // its rows again in the new style, the calendar's list among them.
    const int theme = Settings::Options::Theme.Get();
    Settings::Options::Theme.Set(1);
    Form().ThemeChanged();
    Spin(100);
    EXPECT_TRUE(IsDarkTheme());
    // Failures are collected by the walk and handed over when taken, so this check covers the
    // switch to the dark theme, and the one at the end covers making the to-do and switching back.
    EXPECT_TRUE(TakeFailures().isEmpty());
    SaveScreenshot(QStringLiteral("dark-calendar-list"));
    MakeToDoByKeyboardAlone(QStringLiteral("Made by keyboard"));
    SaveScreenshot(QStringLiteral("dark-todos"));
    Settings::Options::Theme.Set(theme);
    Form().ThemeChanged();
    Spin(50);
    EXPECT_TRUE(TakeFailures().isEmpty());
}

// The note, event, to-do, contact and password made here are looked up again by
// everyItemIsThereWithItsFields after the restart. A later case of this suite must therefore not
// delete or rename them. The to-do comes before the trash step, which restores a to-do, and a
// change to what a Make helper writes needs the same change in its Find partner.
TEST_F(Walk, anItemOfEachKindIsMadeThroughItsEditorWindow) {
    MakeNoteThroughItsEditor();
    MakeEventThroughItsEditor();
    MakeToDoThroughItsEditor();
    MakeContactThroughItsEditor();
    MakePasswordThroughItsEditor();
    TypeBadInput();
    RestoreToDoFromTheTrash();
}

TEST_F(Walk, eachCSVImportOfTheFileMenuOpensItsDialogOverTheChosenFile) {
    OpenEachCSVImportFromTheFileMenu();
}

TEST_F(Walk, thePageSetupCommandOpensThePrintersPageSetupAndCancellingKeepsTheSettings) {
    QAction* command = nullptr;
    // Commands are found by object name among the actions a user can reach, so a command that
    // exists but sits in no menu or toolbar counts as absent. If several carry the name, the last
    // one is taken.
    for (QAction* action : ReachableActions())
        if (action->objectName() == QLatin1String("FilePageSetup")) command = action;
    ASSERT_NE(command, nullptr) << "no page setup command";
    ASSERT_TRUE(command->isVisible() && command->isEnabled());
    const int margin = Settings::PageSetup::LeftMargin.Get(), paper = Settings::PageSetup::PaperSize.Get();
    bool shown = false;
    // The handler is offered modal windows while the program runs. It answers true for a window it
    // has dealt with and false for one it does not know. The shown flag limits it to one dialog,
    // so a second offer of the same window is not rejected again.
    SetModalHandler([&](QWidget* Modal) {
        // The system's dialog, or the program's own where no printer is installed.
        auto* dialog = qobject_cast<QDialog*>(Modal);
        if (!dialog || shown ||
            !(qobject_cast<QPageSetupDialog*>(Modal) || Modal->objectName() == QLatin1String("PageSetupDlg")))
            return false;
        shown = true;
        SaveScreenshot(QStringLiteral("page-setup"), dialog);
        dialog->reject();
        return true;
    });
    command->trigger();
    // The wait serves both orders of events: a command that returns only after its dialog has
    // ended, and one that returns while the dialog is still to come.
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "no page setup dialog opened";
    // The handler refers to local variables of this case, so it has to be taken away before they
    // go out of scope. A handler left in place would write to dead variables when a later case
    // opens a modal window.
    SetModalHandler({});
    // Margin and paper size stand for the page settings as a whole: both were read before the
    // command, and a rejected dialog must leave them as they were.
    EXPECT_EQ(Settings::PageSetup::LeftMargin.Get(), margin);
    EXPECT_EQ(Settings::PageSetup::PaperSize.Get(), paper);
    CloseOtherWindows();
}

// File > Print in the tasks module opens its print dialog; its Preview
// shows the printout in the preview window with at least one page.
TEST_F(Walk, thePrintCommandOpensTheModulesPrintDialogAndItsPreviewShowsThePrintout) {
    OpenFromGoMenu(vmTasks);
    if (HasFatalFailure()) return;
    QAction* command = nullptr;
    for (QAction* action : ReachableActions())
        if (action->objectName() == QLatin1String("FilePrint")) command = action;
    ASSERT_NE(command, nullptr) << "no print command";
    ASSERT_TRUE(command->isVisible() && command->isEnabled());
    bool dialogShown = false, previewShown = false;
    int pages = 0;
    // One handler serves two windows in turn: the print dialog, whose Preview button is clicked,
    // and then the preview window that this click opens. The order is not enforced here; the
    // dialogShown check after the wait shows that the dialog really came first.
    SetModalHandler([&](QWidget* Modal) {
        if (auto* dialog = dynamic_cast<TPrintDialog*>(Modal)) {
            // The dialog is answered once. If it is offered again after Preview was clicked, the
            // handler declines it, so the preview is not asked for a second time.
            if (dialogShown) return false;
            dialogShown = true;
            SaveScreenshot(QStringLiteral("print-dialog"), dialog);
            dialog->PreviewBtn->click();
            return true;
        }
        if (auto* preview = dynamic_cast<TPreviewForm*>(Modal)) {
            // Left alone while it prepares its pages.
            if (preview->Preparing() || !preview->Report()) return true;
            // Set only when the report is there and no longer being prepared. Until then the
            // handler claims the preview without touching it, and the outer wait keeps running.
            // The page count is read at this point because it could be too low any earlier.
            previewShown = true;
            pages = preview->Preview->pageCount();
            SaveScreenshot(QStringLiteral("print-preview"), preview);
            preview->CancelBtnClick();
            return true;
        }
        return false;
    });
    command->trigger();
    EXPECT_TRUE(SpinUntil([&] { return previewShown; }, 20000)) << "no preview window opened";
    SetModalHandler({});
    EXPECT_TRUE(dialogShown);
    EXPECT_GE(pages, 1);
    CloseOtherWindows();
}

// Tools > Options opens the options dialog; every node of its page tree
// shows its page once, and Cancel closes it with the settings as they were.
TEST_F(Walk, theOptionsCommandShowsEveryPageOfTheDialogAndCancelKeepsTheSettings) {
    QAction* command = nullptr;
    for (QAction* action : ReachableActions())
        if (action->objectName() == QLatin1String("ToolsOptionsMI")) command = action;
    ASSERT_NE(command, nullptr) << "no options command";
    ASSERT_TRUE(command->isVisible() && command->isEnabled());
    // The checkbox for this setting is flipped in the dialog before it is rejected. Without a
    // pending change, Cancel would have nothing to discard and the comparison at the end would
    // hold even if Cancel stored everything.
    const bool minimize = Settings::Options::MinimizeToTray.Get();
    bool shown = false;
    QStringList pages;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TOptionsDialog*>(Modal);
        if (!dialog || shown) return false;
        shown = true;
        // Walks the whole page tree, children included. Only nodes the dialog agrees to focus add
        // a page name, and names are not made unique, so the later minimum of 25 counts the nodes
        // shown rather than the distinct pages.
        for (QTreeWidgetItemIterator it(dialog->ContentsVT); *it; ++it) {
            // The security page asks for the data password first; this database has none.
            if (dialog->FocusNode(*it)) pages << dialog->CurrentPage()->objectName();
        }
        dialog->findChild<QCheckBox*>(QStringLiteral("MinimizeCB"))->setChecked(!minimize);
        SaveScreenshot(QStringLiteral("options"), dialog);
        dialog->reject();
        return true;
    });
    command->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "no options dialog opened";
    SetModalHandler({});
    // Three pages are named and the rest are covered by the lower limit. A page added to the
    // dialog does not break the case, while losing a large part of the tree does.
    EXPECT_TRUE(pages.contains(QStringLiteral("GeneralTS")));
    EXPECT_TRUE(pages.contains(QStringLiteral("MailNotifTS")));
    EXPECT_TRUE(pages.contains(QStringLiteral("SecurityTS")));
    EXPECT_GE(pages.size(), 25);
    EXPECT_EQ(Settings::Options::MinimizeToTray.Get(), minimize);
    CloseOtherWindows();
}

// The options dialog opened at a sync profile shows the account page with
// the profile's values; Cancel leaves the profile's row as it was.
TEST_F(Walk, theOptionsDialogShowsASyncProfileOnTheAccountPage) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TThreadParamList profiles(*db);
    // The profile belongs to the list, and the reference stays usable while the list lives. Its id
    // is read after Store and serves three purposes: it tells the dialog which profile to open at,
    // reloads the row, and deletes it at the end.
    TThreadParam& profile = *profiles.AddNew();
    profile.SetSyncType(stCalDav);
    profile.SetName(QStringLiteral("Walk calendar"));
    profile.SetURL(QStringLiteral("https://dav.example.test/cal/"));
    // The item types are a bit set. Only the bit for tasks is set here, and the dialog is expected
    // to show it as a ticked SyncTasksCB, which is read into the variable events.
    profile.SetItemTypes(ItemTypeBit(itTask));
    profile.Store(false);
    const qint32 id = profile.idThreadParam();
    IOptionsShell* options = ShellInterface<IOptionsShell>();
    ASSERT_NE(options, nullptr);
    bool shown = false;
    QString page, name, url;
    bool events = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TOptionsDialog*>(Modal);
        if (!dialog || shown) return false;
        shown = true;
        page = dialog->CurrentPage()->objectName();
        name = dialog->findChild<QLineEdit*>(QStringLiteral("SyncNameEd"))->text();
        url = dialog->findChild<QLineEdit*>(QStringLiteral("SyncURLEd"))->text();
        events = dialog->findChild<QCheckBox*>(QStringLiteral("SyncTasksCB"))->isChecked();
        // A change is typed in before the dialog is rejected, after the original values were read.
        // The row loaded later must still say "Walk calendar", which shows that Cancel dropped the
        // typed "Changed".
        dialog->findChild<QLineEdit*>(QStringLiteral("SyncNameEd"))->setText(QStringLiteral("Changed"));
        SaveScreenshot(QStringLiteral("options-sync-account"), dialog);
        dialog->reject();
        return true;
    });
    bool reconnect = false;
    // The id is passed as text and decides the start page, so the handler reads the current page
    // without choosing a node first.
    options->ShowOptionsDialog(reconnect, QString::number(id));
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "no options dialog opened";
    SetModalHandler({});
    EXPECT_EQ(page, QStringLiteral("SyncTS"));
    EXPECT_EQ(name, QStringLiteral("Walk calendar"));
    EXPECT_EQ(url, QStringLiteral("https://dav.example.test/cal/"));
    EXPECT_TRUE(events);
    // The row is loaded into a new list because the first list still holds the object made above,
    // whose name would be right whatever the dialog had stored.
    TThreadParamList reloaded(*db);
    reloaded.Load(id);
    ASSERT_EQ(reloaded.Count(), 1);
    EXPECT_EQ(reloaded.Get(0)->Name(), QStringLiteral("Walk calendar"));
    // The profile is removed so that it does not stay behind as an extra sync account for the
    // cases that follow.
    EXPECT_TRUE(profiles.DeleteParam(id));
    CloseOtherWindows();
}

// Help > About opens the about window over the program's name and version.
TEST_F(Walk, theAboutItemOfTheHelpMenuOpensTheAboutWindow) {
    QAction* command = nullptr;
    for (QAction* action : ReachableActions())
        if (action->objectName() == QLatin1String("HelpAboutMI")) command = action;
    ASSERT_NE(command, nullptr) << "no about command";
    ASSERT_TRUE(command->isVisible());
    bool shown = false;
    QString name;
    SetModalHandler([&](QWidget* Modal) {
        auto* about = dynamic_cast<TAboutForm*>(Modal);
        if (!about || shown) return false;
        shown = true;
        name = about->NameLab->text();
        SaveScreenshot(QStringLiteral("about"), about);
        about->reject();
        return true;
    });
    command->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "no about window opened";
    SetModalHandler({});
    EXPECT_FALSE(name.isEmpty());
    // A window can open and still have caused an error that the walk caught. Taking the collected
    // failures here ties them to this command instead of to a later case.
    EXPECT_TRUE(TakeFailures().isEmpty());
    CloseOtherWindows();
}

// File > Database manager counts the walk's database and closes with Escape.
TEST_F(Walk, theDatabaseManagerCountsTheOpenDatabase) {
    QAction* command = nullptr;
    for (QAction* action : ReachableActions())
        if (action->objectName() == QLatin1String("FileDBMan")) command = action;
    ASSERT_NE(command, nullptr) << "no database manager command";
    bool shown = false, busy = false, counted = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TDBManDialog*>(Modal);
        if (!dialog || shown) return false;
        // The handler waits for the count by spinning the event loop, and during that wait it can
        // be offered the same dialog again. The busy flag makes the inner call claim the dialog at
        // once, so only the outer call waits, takes the screenshot and closes.
        if (busy) return true;
        busy = true;
        // Counting has ended only when three things hold together: no calculation is running, all
        // 7 lines are in the list, and the timer for the database size has stopped. Any one of
        // them alone can be true in between, for example before the calculation has begun.
        counted = SpinUntil([&] { return !dialog->FCalculating && dialog->NumbersLV->topLevelItemCount() == 7 &&
                                         !dialog->CalcDBSizeTimer->isActive(); },
                            20000);
        SaveScreenshot(QStringLiteral("database-manager"), dialog);
        // Set after the counting, not on the first sight of the dialog, so that the wait outside
        // ends only when the handler is through. That outer wait allows 30 seconds, more than the
        // 20 the inner one may take, so a slow count is reported as such and not as a missing
        // window.
        shown = true;
        dialog->reject();
        return true;
    });
    command->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 30000)) << "no database manager opened";
    SetModalHandler({});
    EXPECT_TRUE(counted) << "the counting did not end";
    EXPECT_TRUE(TakeFailures().isEmpty());
    CloseOtherWindows();
}

// Tools > label wizard opens the wizard on its contacts page over the
// catalogue's first vendor; Cancel closes it. The envelope wizard likewise.
TEST_F(Walk, theLabelAndEnvelopeWizardsOpenFromTheToolsMenu) {
    // Both wizards go through the same steps, and the action's name decides what is compared. The
    // flag, the vendor and the page list are made anew in each round, and the handler is taken
    // away within the round because it refers to them.
    for (const char* name : {"LabWizard", "EnvWizard"}) {
        QAction* command = nullptr;
        for (QAction* action : ReachableActions())
            if (action->objectName() == QLatin1String(name)) command = action;
        ASSERT_NE(command, nullptr) << name;
        ASSERT_TRUE(command->isVisible() && command->isEnabled()) << name;
        bool shown = false;
        QString vendor;
        QList<int> pages;
        SetModalHandler([&](QWidget* Modal) {
            auto* dialog = qobject_cast<QDialog*>(Modal);
            if (!dialog || shown ||
                (Modal->objectName() != QLatin1String("LabelWizardDialog") &&
                 Modal->objectName() != QLatin1String("EnvelWizardDialog")))
                return false;
            shown = true;
            if (auto* vendors = dialog->findChild<QComboBox*>(QStringLiteral("cbVendors"))) vendor = vendors->currentText();
            SaveScreenshot(QLatin1String(name) == QLatin1String("LabWizard") ? QStringLiteral("label-wizard")
                                                                           : QStringLiteral("envelope-wizard"),
                           dialog);
            // The label wizard loads the contacts on Next and shows the sheet, then the design.
            if (auto* wizard = dynamic_cast<TLabelWizardDialog*>(dialog)) {
                // The page index is recorded after each Next: the wizard begins on page 0, the
                // first click should lead to 1 and the second to 2. A Next that refuses to go on
                // shows up as a repeated number, and the list then differs from 1, 2.
                wizard->BtNextClick();
                SaveScreenshot(QStringLiteral("label-wizard-sheet"), dialog);
                pages << wizard->pcPages->currentIndex();
                wizard->BtNextClick();
                SaveScreenshot(QStringLiteral("label-wizard-design"), dialog);
                pages << wizard->pcPages->currentIndex();
            }
            dialog->reject();
            return true;
        });
        command->trigger();
        EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << name << " opened no wizard";
        if (QLatin1String(name) == QLatin1String("LabWizard")) EXPECT_EQ(pages, (QList<int>{1, 2}));
        SetModalHandler({});
        if (QLatin1String(name) == QLatin1String("LabWizard")) EXPECT_EQ(vendor, QStringLiteral("Ace Label"));
        CloseOtherWindows();
    }
}

// Once the AI journal has an entry, Tools shows its item (before Options);
// the item opens the journal window on that entry, and Close ends it.
// Hidden again, it is out of reach.
TEST_F(Walk, theJournalItemOfTheToolsMenuOpensTheJournalWindowOnItsEntries) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(AIJournalTableExists(*db));
    // Hands the journal the database connection that the program already has open. It keeps a
    // plain pointer and neither opens nor closes anything, so the database must outlive it; here
    // it does, as the program owns the database for the whole suite.
    class TMainConnection : public IAIJournalConnection {
    public:
        explicit TMainConnection(TDB* Db) : FDb(Db) {}
        TDB* Database() override { return FDb; }

    private:
        TDB* FDb;
    };
    {
        // The journal lives in a block of its own, so it and its connection object are gone before
        // the menu is refreshed and the window reads the entry.
        TAIJournal journal(std::make_shared<TMainConnection>(db));
        TAIToolCallRow row;
        row.IdUser = 1;
        row.Tool = QStringLiteral("search_notes");
        row.ResultCode = QStringLiteral("ok");
        journal.WriteToolCall(row);
    }
    // What the AI host's menu refresh does once the journal has entries.
    EXPECT_TRUE(UpdateAIJournalMenuItem(true, true, Form().Widget()));
    // Looks the item up by name among the reachable actions, so an item that exists outside the
    // menus is not found. The null result is cast because all returns of the lambda must have the
    // same type for it to be deduced.
    auto journalItem = [] {
        for (QAction* action : ReachableActions())
            if (action->objectName() == QLatin1String("AIJournalMI")) return action;
        return static_cast<QAction*>(nullptr);
    };
    QAction* command = journalItem();
    ASSERT_NE(command, nullptr) << "no journal item in the Tools menu";
    QMenu* tools = Form().Control<QMenu>(QStringLiteral("ToolsMI"));
    ASSERT_NE(tools, nullptr);
    const QList<QAction*> toolActions = tools->actions();
    const qsizetype at = toolActions.indexOf(command);
    ASSERT_GE(at, 0) << "the journal item is not in the Tools menu";
    // The item after the journal entry should be Options. The check is left out when a separator
    // of the AI group follows, or when the journal item is the last one in the menu and has no
    // neighbour.
    if (at + 1 < toolActions.size() && toolActions[at + 1]->objectName() != QLatin1String("AIMenuSeparatorMI"))
        EXPECT_EQ(toolActions[at + 1]->objectName(), QStringLiteral("ToolsOptionsMI"));
    ASSERT_TRUE(command->isVisible() && command->isEnabled());
    bool shown = false;
    int rows = -1;
    SetModalHandler([&](QWidget* Modal) {
        auto* form = dynamic_cast<TAIJournalForm*>(Modal);
        if (!form || shown) return false;
        shown = true;
        rows = int(form->FLines.size());
        SaveScreenshot(QStringLiteral("ai-journal"), form);
        form->CloseBtn->click();
        return true;
    });
    command->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "no journal window opened";
    SetModalHandler({});
    // One line is expected because one tool call was written above. This relies on the journal
    // being empty at the start of the case, so an earlier case that writes to it would raise the
    // number.
    EXPECT_EQ(rows, 1);
    CloseOtherWindows();
    for (const QString& failure : TakeFailures())
        ADD_FAILURE() << failure.toStdString();

    // The table is emptied again, and the refresh is then told that there are no entries. It
    // should answer false and hide the item. The same action object is asked afterwards, since the
    // item is hidden and not removed.
    db->ExecWriteSQL(1, QStringLiteral("delete from AIJOURNAL"), false);
    EXPECT_FALSE(UpdateAIJournalMenuItem(true, false, Form().Widget()));
    EXPECT_FALSE(command->isVisible());
}

// Tools > Advanced search opens the one global search window with its
// captions; a search over everything lists the walk's items, and the
// window goes when closed.
TEST_F(Walk, theAdvancedSearchCommandOpensTheGlobalSearchWindowAndItSearches) {
    QAction* command = nullptr;
    for (QAction* action : ReachableActions())
        if (action->objectName() == QLatin1String("AdvSearch")) command = action;
    ASSERT_NE(command, nullptr) << "no advanced search command";
    ASSERT_TRUE(command->isVisible() && command->isEnabled());
    EXPECT_FALSE(command->text().isEmpty());
    command->trigger();
    // The search window is not modal, so no handler is needed: the case waits for it to become
    // visible and then works on it directly.
    ASSERT_TRUE(SpinUntil([] { return GlobalSearchForm() && GlobalSearchForm()->isVisible(); }, 10000));
    TGlobalSearchFrm* form = GlobalSearchForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Advanced search"));
    EXPECT_EQ(form->SearchPC->count(), 3);
    for (int i = 0; i < form->SearchPC->count(); ++i) EXPECT_FALSE(form->SearchPC->tabText(i).isEmpty()) << i;
    EXPECT_FALSE(form->FindBtn->text().isEmpty());
    EXPECT_GT(form->ModulesCB->count(), 1);
    // Giving the command a second time must bring back the window already there. The pointers are
    // compared, because a second window with the same title would look right otherwise.
    command->trigger();
    EXPECT_EQ(GlobalSearchForm(), form) << "one window at a time";
    // The results are read in the next lines without a wait, so the search has to be finished when
    // this call returns. With no search text and all modules chosen it should list the items made
    // by earlier cases.
    form->FindBtnClick();
    EXPECT_TRUE(form->FindBtn->isEnabled());
    EXPECT_GT(form->ResultCount(), 0) << "an empty text lists every item";
    EXPECT_EQ(form->ColumnFieldID(0), 1001) << "all modules show the kind column first";
    SaveScreenshot(QStringLiteral("globalsearch"), form);
    // A query saved under a name comes back over a new one.
    form->SearchForCB->setEditText(QStringLiteral("walk query"));
    bool named = false, picked = false;
    // Saving asks for a name in one dialog and loading offers the saved names in another; this
    // handler answers both. The name "Walk" typed in the first must be the one found in the
    // second, and picked records whether it was there, not merely that the dialog opened.
    SetModalHandler([&](QWidget* Modal) {
        if (auto* input = dynamic_cast<TInputTextDialog*>(Modal)) {
            named = true;
            input->TextEd->setText(QStringLiteral("Walk"));
            input->OKBtn->click();
            return true;
        }
        if (auto* list = dynamic_cast<TLoadQueryDialog*>(Modal)) {
            picked = list->NameCB->findText(QStringLiteral("Walk")) >= 0;
            list->NameCB->setCurrentIndex(list->NameCB->findText(QStringLiteral("Walk")));
            list->OKBtn->click();
            return true;
        }
        return false;
    });
    form->SaveQryBtn->click();
    EXPECT_TRUE(SpinUntil([&] { return named; }, 10000)) << "no name asked";
    EXPECT_TRUE(form->LoadQryBtn->isEnabled());
    // The field is cleared between saving and loading, and checked to be empty. Only then does the
    // text "walk query" at the end prove that it came from the saved query and had not simply
    // stayed in the box.
    form->ResetQuery();
    EXPECT_TRUE(form->SearchForCB->currentText().isEmpty());
    form->LoadQryBtn->click();
    EXPECT_TRUE(SpinUntil([&] { return picked; }, 10000)) << "the saved query is not listed";
    EXPECT_EQ(form->SearchForCB->currentText(), QStringLiteral("walk query"));
    SetModalHandler({});
    // The guarded pointer turns null when the window object is destroyed, whereas the plain
    // pointer would still look valid. It is set before the close, and form must not be used after
    // it.
    QPointer<TGlobalSearchFrm> guard(form);
    form->close();
    EXPECT_TRUE(SpinUntil([&] { return guard.isNull(); }, 10000)) << "the window is freed when closed";
}

// The Tools item "AI Assistant..." opens the set-up wizard while the
// database has no AI user (its pages walked to Connect, then Cancel), and
// the AI assistant settings once it has one.
TEST_F(Walk, theAIAssistantItemOpensTheWizardAndOnceThereIsAnAIUserItsSettings) {
    // What the AI host's menu refresh does for a usable database.
    TAIWizardMenuState state;
    // The case fills in the menu state itself, so it does not depend on when the AI host would
    // refresh the menu. The Settings flag is set only later, and it is what makes the same item
    // lead to the settings window instead of the wizard.
    state.Caption = GetLangStr(7400);
    state.Enabled = true;
    ApplyAIWizardMenuState(state, Form().Widget());
    QAction* item = FindAIWizardMenuItem(Form().Widget());
    ASSERT_NE(item, nullptr) << "no AI Assistant item in the Tools menu";
    ASSERT_TRUE(item->isEnabled()) << "the wizard has no opener";
    EXPECT_EQ(ShownCaption(item), QStringLiteral("AI Assistant..."));

    bool shown = false;
    QString title, connectTitle;
    QStringList steps;
    int page = -1;
    SetModalHandler([&](QWidget* Modal) {
        auto* wizard = dynamic_cast<TAIWizardForm*>(Modal);
        if (!wizard || shown) return false;
        shown = true;
        title = wizard->windowTitle();
        for (int i = 0; i < wizard->StepsLB->count(); ++i) steps << wizard->StepsLB->item(i)->text();
        // Three clicks on Next go from the first page to Connect. The page is compared with
        // apgConnect afterwards, so a page added before it shows up here as a wrong number.
        for (int i = 0; i < 3; ++i) wizard->NextBtn->click();
        page = int(wizard->FPage);
        connectTitle = wizard->ConnectTitleLabel->text();
        SaveScreenshot(QStringLiteral("ai-wizard"), wizard);
        wizard->CancelBtn->click();
        return true;
    });
    item->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "no wizard opened";
    SetModalHandler({});
    EXPECT_EQ(title, GetLangStr(7401));
    EXPECT_EQ(steps, (QStringList{GetLangStr(7402), GetLangStr(7403), GetLangStr(7404), GetLangStr(7405),
                                  GetLangStr(7408)}));
    EXPECT_EQ(page, int(apgConnect));
    EXPECT_EQ(connectTitle, GetLangStr(7406));
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TAIUsers users(db->DB(), std::make_shared<TAIUserGrants>());
    TAIUserInfo info;
    // Asked before the case makes a user of its own, because afterwards the answer would always be
    // that there is one. It shows that walking the pages up to Connect and cancelling leaves the
    // database alone.
    EXPECT_FALSE(users.Find(info)) << "Cancel before the Connect page's Next makes no AI user";

    QString password;
    // The AI user is made directly, without the wizard, to reach the second half of the case. The
    // call hands a password back through its last argument; the case has no use for it and wipes
    // it at once.
    users.Provision(QStringLiteral("AI_ASSISTANT"), aupReadOnly, password);
    WipeAIText(password);
    state.Settings = true;
    ApplyAIWizardMenuState(state, Form().Widget());
    bool settings = false;
    QString settingsTitle, name;
    SetModalHandler([&](QWidget* Modal) {
        auto* form = dynamic_cast<TAIUserSettingsForm*>(Modal);
        if (!form || settings) return false;
        settings = true;
        settingsTitle = form->windowTitle();
        name = form->NameValueLabel->text();
        SaveScreenshot(QStringLiteral("ai-settings"), form);
        form->CancelBtn->click();
        return true;
    });
    // The same action object as before is triggered, so the refresh has to have changed what the
    // existing item does rather than put a new one in its place.
    item->trigger();
    EXPECT_TRUE(SpinUntil([&] { return settings; }, 10000)) << "no AI settings window opened";
    SetModalHandler({});
    EXPECT_EQ(settingsTitle, GetLangStr(7500));
    EXPECT_EQ(name, QStringLiteral("AI_ASSISTANT"));
    // The user is removed and the menu state set back, so later cases and the second start find
    // the database without an AI user again.
    users.Remove();
    state.Settings = false;
    ApplyAIWizardMenuState(state, Form().Widget());
}

// A sync profile of a service this build has no adapter for runs from the
// main window's entry; its error reaches the status bar, whose notice opens
// the status window with the profile's row and the error.
TEST_F(Walk, aFailedSyncRunOpensTheStatusWindowFromTheStatusBarNotice) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TThreadParamList profiles(*db);
    TThreadParam& profile = *profiles.AddNew();
    // A database server that does not answer (nothing listens on port 1 of
    // this machine): the run fails at once. The phone runs would wait for
    // their phone instead.
    profile.SetSyncType(stVexaServer);
    profile.SetURL(QStringLiteral("127.0.0.1/1"));
    profile.SetLogin(QStringLiteral("walk.vdb"));
    profile.SetName(QStringLiteral("Walk tasks"));
    profile.Store(false);
    const qint32 id = profile.idThreadParam();
    ISyncShell* sync = ShellInterface<ISyncShell>();
    ASSERT_TRUE(sync);
    // The run works in the background and this call only starts it. The outcome is therefore
    // polled by profile id, and finished and failed must both be true: a run that ended without an
    // error would be as wrong here as one that never ends.
    sync->StartSyncThread(id);
    bool finished = false, failed = false;
    ASSERT_TRUE(SpinUntil([&] { return GetSyncThreadState(id, finished, failed) && finished && failed; }));
    // The sweep reports it to the status bar within its 250 ms.
    Spin(700);
    QLabel* panel = Form().StatusPanel(3);
    ASSERT_NE(panel, nullptr);
    // The click is given as a position within the status bar. The middle of the fourth panel,
    // index 3, is used because the bar decides by position which panel was meant.
    Form().StatusBar1Click(panel->geometry().center());
    ASSERT_TRUE(SpinUntil([] { return ThreadsStatForm() && ThreadsStatForm()->isVisible(); }, 5000));
    TThreadsStatForm* form = ThreadsStatForm();
    // Exactly one row is expected, which holds only while no other profile has been run by the
    // walk. A case placed earlier that starts a sync would add a row here.
    ASSERT_EQ(form->ThreadsVT->topLevelItemCount(), 1);
    // The text of the second column is filled in later than the row itself, hence the wait. It is
    // recognised by "walk.vdb", the login given to this profile.
    EXPECT_TRUE(SpinUntil([&] { return form->ThreadsVT->topLevelItem(0)->text(1).contains(QStringLiteral("walk.vdb")); }, 5000))
        << form->ThreadsVT->topLevelItem(0)->text(1).toStdString();
    SaveScreenshot(QStringLiteral("sync-status"));
    form->HideBtn->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(profiles.DeleteParam(id));
}

// An IMAP account whose server refuses the login: the check's error reaches
// the status bar, whose notice opens the mail transfer window with the
// account's row, its captions in the program's language.
TEST_F(Walk, aRefusedMailCheckOpensTheTransferWindowFromTheStatusBarNotice) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    vexatest::TempFolder folder;
    vexatest::IMAPServer server(vexatest::TlsIdentity::Make(folder.Path()));
    // The server knows the user, but with another password than the one the account sends. The
    // refusal is therefore an answer of a working server to a login and not a failed connection.
    server.AddUser("walker@example.test", "right-pass");
    TMailAccountList accounts(*db);
    TMailAccount* account = accounts.AddNew();
    account->SetName(QStringLiteral("Walk mail"));
    account->SetInProtocol(1);
    account->SetInServer(QStringLiteral("127.0.0.1"));
    // The test server picks its port, so it has to be running before the account is set up. The
    // connection is plain because InSSL is 0, although the server is given a TLS identity.
    account->SetInPort(server.Port());
    account->SetInSSL(0);
    account->SetInLogin(QStringLiteral("walker@example.test"));
    account->SetInPass(QStringLiteral("wrong-pass"));
    account->SetUseIdle(false);
    account->Store(false);
    CheckMail(*account, false);
    ASSERT_TRUE(SpinUntil([&] {
        bool failed = false;
        // Visits the mail threads and keeps the answer true once an erring one of this account was
        // seen. Threads of other accounts are left out, so an error of theirs cannot end the wait
        // too early.
        ForEachMailThread([&](TMailThread& t) {
            failed = failed || (t.idAccount() == account->GetidAccount() && t.HasError());
        });
        return failed;
    }));
    // The transfer window object exists once mail threads run, but it is not necessarily visible.
    // It is fetched here and must be shown only by the click on the status bar notice.
    TMailThreadsForm* form = MailThreadsForm();
    ASSERT_NE(form, nullptr);
    // The window's poll reports it to the status bar within its 500 ms.
    QLabel* panel = Form().StatusPanel(3);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return panel->text().contains(QStringLiteral("Walk mail")); }, 5000))
        << panel->text().toStdString();
    Form().StatusBar1Click(panel->geometry().center());
    ASSERT_TRUE(SpinUntil([&] { return form->isVisible(); }, 5000));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mail transfer"));
    QStringList columns;
    for (int i = 0; i < 4; ++i) columns << form->ThreadsVT->model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(columns, (QStringList{"ACCOUNT", "TASK", "PROGRESS", "STATUS"}));
    QStringList buttons;
    for (QToolButton* button : form->findChildren<QToolButton*>()) buttons << button->text();
    // Sorted by text because the order of the found child buttons follows their creation and not
    // their place in the window. The expected list is written in that sorted order.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Hide", "Stop", "Stop all"}));
    // The model is a tree: the top row is the account and its child row the worker that failed.
    // The child is waited for separately, since it can arrive after its parent, and the status
    // column, index 3, must carry some error text whatever its wording.
    ASSERT_TRUE(SpinUntil([&] { return form->ThreadsVT->model()->rowCount() == 1; }, 5000));
    const QModelIndex row = form->ThreadsVT->model()->index(0, 0);
    EXPECT_EQ(row.data().toString(), QStringLiteral("Walk mail"));
    // The manager's row shows its failed worker with the server's refusal.
    ASSERT_TRUE(SpinUntil([&] { return form->ThreadsVT->model()->rowCount(row) == 1; }, 5000));
    EXPECT_TRUE(form->ThreadsVT->isExpanded(row));
    EXPECT_FALSE(form->ThreadsVT->model()->index(0, 3, row).data().toString().isEmpty());
    SaveScreenshot(QStringLiteral("mail-transfer"), form);
    form->HideBtn->click();
    EXPECT_FALSE(form->isVisible());
    // The account's workers end and the window goes with them.
    StopAccountWorkers(account->GetidAccount());
    StopMailThreads();
    EXPECT_EQ(MailThreadsForm(), nullptr);
    accounts.DeleteAccount(account->GetidAccount());
}

// The mail module on an account with a few messages: the folder tree lists
// the account with its folders, the Inbox's messages are the list's rows
// drawn as cards, and the status bar counts them.
TEST_F(Walk, theMailModuleShowsTheAccountsFolderTreeAndTheInboxMessages) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk inbox"));
    const qint64 inbox = account->GetSpecialFolders(0);
    ASSERT_NE(inbox, 0);
    {
        TMessageList list(*db);
        // Of the five messages those with an even index are unread, that is 0, 2 and 4. The quick
        // filter for unread messages further down is expected to leave exactly these 3 rows, so a
        // change to the number or the rule has to be carried over there.
        for (int i = 0; i < 5; ++i) {
            TMessage* m = list.AddNew();
            m->SetSourceText(QStringLiteral("From: Walker %1 <walker%1@example.test>\r\nTo: me@example.test\r\n"
                                            "Subject: Walk message %1\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                            "\r\nThe text of message %1.\r\n")
                                 .arg(i)
                                 .toUtf8());
            m->SetidFolder(inbox);
            m->SetidAccount(account->GetidAccount());
            m->SetMessageStatus(msNew);
            m->SetReceived(TDateTime::Now().Value() - i);
            m->SetUnread(i % 2 == 0);
        }
        list.Store(false);
    }
    OpenFromGoMenu(vmMail);
    if (HasFatalFailure()) return;
    auto* mail = dynamic_cast<TMailForm*>(Form().ActiveForm());
    ASSERT_NE(mail, nullptr) << "view 5 is the mail window";
    ASSERT_TRUE(mail->isVisible());
    // The account was stored behind the window's back, so the window is told to read its data
    // again before the new inbox can be selected.
    mail->UpdateData();
    mail->SelectRecord(inbox, QString());
    // The list is filled after the folder is chosen. All three conditions are needed: the loading
    // flag alone could be clear before loading has begun, and the row count alone could belong to
    // the folder shown before.
    ASSERT_TRUE(SpinUntil([&] { return !mail->FLoading && mail->GetSelectedFolderID() == inbox && mail->GetMessageRowCount() == 5; }, 5000))
        << mail->GetMessageRowCount();
    QStringList tops;
    QAbstractItemModel* folders = mail->FoldersVT->model();
    for (int i = 0; i < folders->rowCount(); ++i) tops << folders->index(i, 0).data().toString();
    EXPECT_TRUE(tops.join(u'|').contains(QStringLiteral("Walk inbox"))) << tops.join(u'|').toStdString();
    EXPECT_EQ(mail->GetDisplayed().split(u',', Qt::SkipEmptyParts).size(), 5);
    EXPECT_TRUE(Form().StatusPanel(1)->text().startsWith(QStringLiteral("Items: 5"))) << Form().StatusPanel(1)->text().toStdString();
    Spin(100);
    SaveScreenshot(QStringLiteral("mail"));
    // The newest message in the preview: the header strip with the sender's
    // button, the subject and the text.
    mail->SelectRecord(inbox, QString());
    const QModelIndex first = mail->MessagesVT->model()->index(0, 0);
    // The first row may be a group heading. The loop after this goes down to the first child until
    // it meets a message; a group without children gives an invalid index, which ends the loop and
    // is caught by the assertion.
    QModelIndex message = first;
    while (message.isValid() && mail->IsGroupRow(message)) message = mail->MessagesVT->model()->index(0, 0, message);
    ASSERT_TRUE(message.isValid());
    mail->MessagesVT->setCurrentIndex(message);
    // The preview follows the selection with a delay. Comparing the id last shown with the focused
    // one makes sure that the header and text checked next belong to this message, and the test
    // for 0 rules out that both are merely empty.
    ASSERT_TRUE(SpinUntil([&] { return LastShownMessageID == mail->GetFocusedMessageID() && LastShownMessageID != 0; }, 5000));
    EXPECT_FALSE(mail->Header1PanPan->isHidden());
    EXPECT_TRUE(mail->SubjectEd->toPlainText().startsWith(QStringLiteral("Walk message ")));
    EXPECT_TRUE(mail->TextMem->toPlainText().contains(QStringLiteral("The text of message ")));
    QStringList senders;
    // The sender's address is looked for in the tool tips of the header buttons, joined into one
    // text, so it does not matter which button carries it.
    for (QToolButton* b : mail->Header1Pan->findChildren<QToolButton*>()) senders << b->toolTip();
    EXPECT_TRUE(senders.join(u'|').contains(QStringLiteral("walker"))) << senders.join(u'|').toStdString();
    Spin(100);
    SaveScreenshot(QStringLiteral("mail-preview"));
    // The quick filters, the star, a follow-up flag and the zoom as the user reaches them.
    mail->QFUnread->trigger();
    EXPECT_TRUE(SpinUntil([&] { return !mail->FLoading && mail->GetMessageRowCount() == 3; }, 5000))
        << mail->GetMessageRowCount();
    // The customized-view bar names the filter; its button saves the view.
    mail->UpdateCustomizedPnl();
    EXPECT_TRUE(mail->CustomizedPnl->isVisibleTo(mail));
    EXPECT_TRUE(mail->CustomizedLbl->Caption().contains(QLatin1String("q_unread")));
    EXPECT_FALSE(mail->CustSaveBtn->text().isEmpty());
    // The name is asked in the program's own text window.
    bool named = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TInputTextDialog*>(Modal);
        if (!dialog || named) return false;
        named = true;
        dialog->TextEd->setText(QStringLiteral("Walk unread"));
        dialog->OKBtn->click();
        return true;
    });
    // The handler is taken away right after the click, with no wait in between. The name dialog
    // must therefore run and close within the click itself.
    mail->CustSaveBtn->click();
    SetModalHandler({});
    EXPECT_TRUE(named);
    EXPECT_EQ(mail->ViewTemplatesCB->currentText(), QStringLiteral("Walk unread"));
    Spin(100);
    SaveScreenshot(QStringLiteral("mail-saved-view"));
    // A second trigger switches the filter off again, and the count goes from 3 back to 5. The
    // steps after this need the full list.
    mail->QFUnread->trigger();
    EXPECT_TRUE(SpinUntil([&] { return !mail->FLoading && mail->GetMessageRowCount() == 5; }, 5000));
    // The column menu of the list header lists the fields.
    mail->FieldsPMPopup();
    EXPECT_TRUE(mail->FieldsPM->actions().contains(mail->FieldsResetMI));
    // The rebuilds made new rows: the first message row again.
    mail->SelectFirstMessageRow();
    EXPECT_NE(mail->GetFocusedMessage(), nullptr);
    mail->MarkAsStarredMI->trigger();
    if (TMessage* starred = mail->GetFocusedMessage()) { EXPECT_TRUE(starred->Flagged()); }
    mail->FolTodayCMI->trigger();
    mail->UpdateFollowUpBar();
    EXPECT_TRUE(mail->FollowPan->isVisibleTo(mail));
    // The entry that clears the flag is recognised by its tag, -4716, because its caption depends
    // on the language. The loop stops after triggering it, as the menu may be filled anew by the
    // command.
    for (QAction* a : mail->FollowUpCSMI->actions())
        if (TagOf(a) == -4716) {
            a->trigger();
            break;
        }
    mail->UpdateFollowUpBar();
    EXPECT_FALSE(mail->FollowPan->isVisibleTo(mail)) << "the flag was cleared";
    // Tags, categories and the clipboard of the focused message.
    mail->SelectFirstMessageRow();
    // These submenus are filled when they are about to open. Emitting the signal does that without
    // showing a menu, so the entries can be read and triggered in the next lines. The category and
    // tag menus below are treated the same way.
    mail->TagsMI->aboutToShow();
    mail->AddTag(QStringLiteral("walk"));
    if (TMessage* tagged = mail->GetFocusedMessage()) EXPECT_TRUE(tagged->HasTag(QStringLiteral("walk")));
    mail->CategoryMI->aboutToShow();
    EXPECT_FALSE(mail->CategoryMI->actions().isEmpty());
    mail->UnselectCatTBMIClick();
    // Unselecting all categories leaves the single entry "0" in the view's filter, which is
    // different from an empty filter. Only the clear command below empties the list, which means
    // that no category filter is set.
    EXPECT_EQ(mail->FView->ShowCategories(), QStringList{QStringLiteral("0")});
    mail->CategoriesTBSMI->aboutToShow();
    for (QAction* a : mail->CategoriesTBSMI->actions())
        if (a->objectName() == u"ClearCatFilterTBMI") {
            a->trigger();
            break;
        }
    EXPECT_TRUE(mail->FView->ShowCategories().isEmpty());
    mail->TagsTBSMI->aboutToShow();
    mail->UnselectTagsTBMIClick();
    // The tag filter is emptied and the list rebuilt, so that there is a message row again for the
    // clipboard steps that follow.
    mail->FTagsFiltered.clear();
    mail->RebuildMessageList(false);
    mail->SelectFirstMessageRow();
    mail->MessagesVT->setFocus();
    mail->CopyMIClick();
    mail->CopyUpdate();
    mail->PasteUpdate();
    mail->ZoomInMI->trigger();
    mail->ZoomResetMI->trigger();
    // The pictures-inline switch of the View menu, there and back, and the
    // body's context menu with its texts.
    ASSERT_NE(mail->ShowImagesInline, nullptr);
    EXPECT_FALSE(mail->ShowImagesInline->text().isEmpty());
    const bool inlinePictures = Settings::Mail::ShowImagesInline.Get();
    // The switch is given twice and compared after each time. It works on a stored setting, so the
    // second time also leaves the setting as the case found it.
    mail->ShowImagesInline->trigger();
    EXPECT_NE(Settings::Mail::ShowImagesInline.Get(), inlinePictures);
    mail->ShowImagesInline->trigger();
    EXPECT_EQ(Settings::Mail::ShowImagesInline.Get(), inlinePictures);
    QMenu* bodyMenu = nullptr;
    // The hook hands the case the menu that the preview has prepared, which allows its entries to
    // be checked. It refers to a local variable and is removed directly after the call.
    mail->EditPopupHook = [&](QMenu* Menu) { bodyMenu = Menu; };
    mail->PreviewContextMenu(mail->TextMem, QPoint(10, 10));
    mail->EditPopupHook = nullptr;
    ASSERT_EQ(bodyMenu, mail->EditPM);
    for (QAction* a : bodyMenu->actions())
        if (!a->isSeparator()) EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
    // The rules dialog from the Tools menu, and the rule editor from its Add.
    mail->MailRulesAction->trigger();
    TMailRulesDialog* rules = nullptr;
    // The command returns with the rules dialog open, so it is looked up among the visible
    // top-level windows and not through the modal handler.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<TMailRulesDialog*>(w); d && d->isVisible()) rules = d;
    ASSERT_NE(rules, nullptr) << "the rules command opens the rules dialog";
    EXPECT_EQ(rules->windowTitle(), GetLangStr(6650));
    for (QPushButton* b : rules->findChildren<QPushButton*>()) EXPECT_FALSE(b->text().isEmpty()) << b->objectName().toStdString();
    QString editorTitle;
    QStringList editorButtons;
    // The timer is set before the click on Add, because the click does not return until the rule
    // editor is closed. The timer then fires inside the editor's own event loop, reads the title
    // and the buttons without text, and closes the editor, which lets the click return.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = dynamic_cast<TMailRuleEditDialog*>(w); e && e->isVisible()) {
                editorTitle = e->windowTitle();
                for (QPushButton* b : e->findChildren<QPushButton*>())
                    if (b->isVisibleTo(e) && b->text().isEmpty()) editorButtons << b->objectName();
                SaveScreenshot(QStringLiteral("mail-rule-editor"));
                e->CancelBtnClick();
            }
    });
    rules->AddBtn->click();
    EXPECT_EQ(editorTitle, GetLangStr(6600));
    EXPECT_TRUE(editorButtons.isEmpty()) << editorButtons.join(u',').toStdString();
    Spin(100);
    SaveScreenshot(QStringLiteral("mail-rules"));
    rules->CancelBtnClick();
    // The mail module is left before its account is deleted, so the window is not showing a folder
    // whose account disappears. The mail cases below end in the same order.
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

// A stored message opened from the mail module shows in its own reader
// window with its header and body, once however often it is asked for; its
// source opens in the source window, which Escape closes.
TEST_F(Walk, aStoredMessageOpensInItsReaderWindowAndItsSourceWindow) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk reader"));
    const qint64 inbox = account->GetSpecialFolders(0);
    qint64 id = 0;
    {
        TMessageList list(*db);
        TMessage* m = list.AddNew();
        m->SetSourceText(QByteArray("From: Reader Walker <reader@example.test>\r\nTo: me@example.test\r\n"
                                    "Subject: Walk reader message\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                                    "<p>The <b>reader</b> shows this body.</p>\r\n"));
        m->SetidFolder(inbox);
        m->SetidAccount(account->GetidAccount());
        m->SetMessageStatus(msNew);
        m->SetReceived(TDateTime::Now());
        list.Store(false);
        id = m->idItem();
    }
    OpenFromGoMenu(vmMail);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MessageWindows::ShowMessageWindow(account->GetidAccount(), id, -1));
    // The second call with the same message must find the window of the first. The count of 1 also
    // relies on earlier cases having left no reader window open.
    ASSERT_TRUE(MessageWindows::ShowMessageWindow(account->GetidAccount(), id, -1));
    ASSERT_EQ(MessageWindowsList().size(), 1) << "one window per message";
    TMessageForm* reader = MessageWindowsList().first();
    // The body is shown by a timer after the window has opened. Both conditions are needed,
    // because the timer being idle says nothing about a document that has not been loaded.
    ASSERT_TRUE(SpinUntil([&] { return !reader->ShowBodyTimer->isActive() && reader->HTML->HasDocument(); }, 5000));
    EXPECT_EQ(reader->windowTitle(), QStringLiteral("Walk reader message"));
    // The source has "reader" in bold. Finding the sentence without any tags shows that the body
    // was displayed as HTML and not as its raw text.
    EXPECT_TRUE(reader->HTML->GetText().contains(QStringLiteral("The reader shows this body.")));
    // The bars and the quick reply under the body; every button has a caption
    // or an image, every menu a title.
    EXPECT_TRUE(reader->Panel1->isVisible());
    EXPECT_TRUE(reader->TopPan->isVisible());
    EXPECT_TRUE(reader->QuickReplyPnl->isVisible());
    EXPECT_TRUE(reader->QREditEd->isVisible());
    for (QToolButton* button : reader->findChildren<QToolButton*>())
        if (button->isVisible())
            EXPECT_FALSE(button->text().isEmpty() && button->icon().isNull())
                << button->objectName().toStdString() << " in "
                << (button->parent() ? button->parent()->objectName().toStdString() : std::string()) << " for "
                << (button->defaultAction() ? button->defaultAction()->objectName().toStdString() : std::string());
    for (QAction* menu : reader->TopPan->actions()) EXPECT_FALSE(menu->text().isEmpty());
    // The message's tags beside its subject, its category on the bar.
    EXPECT_TRUE(reader->TagsPan->isVisible());
    EXPECT_TRUE(reader->TagsBtn->isVisible());
    EXPECT_GT(reader->CategoryCB->count(), 1);
    Spin(100);
    SaveScreenshot(QStringLiteral("reader"), reader);
    bool sourceShown = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* source = dynamic_cast<TMessageSourceForm*>(Modal);
        if (!source || sourceShown) return false;
        // The flag takes the result of the search for the subject line and not simply true, so the
        // later check covers the content of the source window as well as its opening.
        sourceShown = source->Memo1->toPlainText().contains(QStringLiteral("Subject: Walk reader message"));
        SaveScreenshot(QStringLiteral("message-source"), source);
        // Closed by the key in the text field, which has the focus in real use. The field must
        // pass Escape on to the window, otherwise ShowMessageSource would not return.
        QTest::keyClick(source->Memo1, Qt::Key_Escape);
        return true;
    });
    EXPECT_TRUE(MessageWindows::ShowMessageSource(reader, QString::fromUtf8(reader->FMessage->SourceFull())));
    SetModalHandler({});
    EXPECT_TRUE(sourceShown);
    // The header's Reply hands the message to a composer and closes the reader.
    QPointer<TMessageForm> alive(reader);
    ASSERT_NE(reader->Header1TB, nullptr);
    auto* replyButton = qobject_cast<QToolButton*>(reader->Header1TB->widgetForAction(reader->Reply));
    ASSERT_NE(replyButton, nullptr) << "the header has no reply button";
    EXPECT_TRUE(replyButton->isVisible());
    EXPECT_FALSE(replyButton->text().isEmpty());
    // The click goes 4 pixels in from the left edge at half height. A button with a drop-down part
    // has it at the right, and a click there would open the menu and not answer the message.
    QTest::mouseClick(replyButton, Qt::LeftButton, {}, QPoint(4, replyButton->height() / 2));
    ASSERT_TRUE(SpinUntil([] { return MessageEditorsList().size() == 1; }, 5000)) << "no composer opened";
    TMessageEditForm* composer = MessageEditorsList().first();
    ASSERT_TRUE(SpinUntil([&] { return composer->isVisible(); }, 5000));
    EXPECT_FALSE(composer->windowTitle().isEmpty());
    EXPECT_TRUE(composer->windowTitle().contains(QStringLiteral("Walk reader message")))
        << composer->windowTitle().toStdString();
    // The recipient is looked for among the tags of the To field, which shows that the reply took
    // the sender's address over from the original message.
    EXPECT_TRUE(composer->ToTF->Tags().contains(QStringLiteral("reader@example.test")));
    // The format bar with its font boxes, and the tag and read-receipt buttons.
    EXPECT_TRUE(composer->FormatTB->isVisible());
    EXPECT_EQ(composer->FontSizeCB->count(), 7);
    EXPECT_TRUE(composer->SelectTagsBtn->isVisible());
    EXPECT_TRUE(composer->ReadReceiptTMI->isVisible());
    EXPECT_TRUE(SpinUntil([&] { return !alive; }, 5000)) << "the reader stayed open";
    Spin(100);
    SaveScreenshot(QStringLiteral("reader-reply"), composer);
    // The composer is closed before the account it writes from is deleted. Later cases also wait
    // for exactly one open composer and would fail with one left over from here.
    CloseAllMessageEditors();
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

// An invitation in the inbox: the preview's bar names it and offers the
// three answers.
TEST_F(Walk, anInvitationInTheMailModuleShowsTheInvitationBarWithItsAnswers) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk invitations"));
    // The account needs the address that stands in the ATTENDEE line of the invitation. That is
    // how the program finds out which attendee the user is, and the check of FAttendeeAddress
    // below depends on it.
    SetOwnAddress(*account, QStringLiteral("me@example.test"));
    const qint64 inbox = account->GetSpecialFolders(0);
    ASSERT_NE(inbox, 0);
    // The message has two parts, a plain text and a calendar part with method REQUEST. The event
    // lies in 2030 and asks for an answer with RSVP=TRUE. The boundary, the blank lines and the
    // line ends are part of the format: without them the calendar part would not be recognised.
    StoreNewMessage(*db, *account, inbox, QByteArrayLiteral(
        "From: Organiser <organiser@example.test>\r\nTo: me@example.test\r\nSubject: Walk meeting\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"w1\"\r\n\r\n--w1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nPlease come.\r\n--w1\r\n"
        "Content-Type: text/calendar; method=REQUEST; charset=utf-8\r\n\r\n"
        "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:walk-meeting\r\nSUMMARY:Walk meeting\r\n"
        "DTSTART:20300101T100000Z\r\nDTEND:20300101T110000Z\r\n"
        "ORGANIZER:mailto:organiser@example.test\r\nATTENDEE;RSVP=TRUE:mailto:me@example.test\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n--w1--\r\n"));
    TMailForm* mail = nullptr;
    // Selects the single message and hands back the mail window through the second argument. A
    // null pointer means that one of the helper's own checks has failed, and nothing further can
    // be tested.
    ShowTheOneMessage(inbox, mail);
    if (!mail) return;
    // The bar above the text names the invitation and offers the three answers.
    EXPECT_TRUE(SpinUntil([&] { return mail->EventPnl->isVisible(); }, 3000));
    EXPECT_EQ(mail->EventLab->text(), GetLangStr(6122));
    for (QToolButton* b : {mail->AcceptEventBtn, mail->TentEventBtn, mail->RejectEventBtn}) EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(mail->FAttendeeAddress, QStringLiteral("me@example.test"));
    Spin(100);
    SaveScreenshot(QStringLiteral("mail-invitation"));
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

// The quick reply under the preview is the program's rich-text field: a
// paste lands in it through the program's paste; the header menu's source
// entry shows the message's raw text; a template copy lands in Templates.
TEST_F(Walk, theMailModulesQuickReplyPastesAndTheMessageMenuShowsTheSourceAndSavesATemplate) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk quick reply"));
    const qint64 inbox = account->GetSpecialFolders(0);
    ASSERT_NE(inbox, 0);
    StoreNewMessage(*db, *account, inbox,
                    QByteArrayLiteral("From: Asker <asker@example.test>\r\nTo: me@example.test\r\n"
                                      "Subject: Walk question\r\nMIME-Version: 1.0\r\n"
                                      "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Are you coming?</p>\r\n"));
    TMailForm* mail = nullptr;
    ShowTheOneMessage(inbox, mail);
    if (!mail) return;
    ASSERT_TRUE(SpinUntil([&] { return mail->QuickReplyPnl->isVisible(); }, 3000));
    QGuiApplication::clipboard()->setText(QStringLiteral("Yes, see www.example.test"));
    mail->QREditEd->RichViewEdit()->setFocus();
    // Pasted with the keys a user presses and not by a call, so the step also shows that the field
    // takes Ctrl+V itself. The text contains a web address on purpose: it must come out unchanged
    // as plain text.
    QTest::keyClick(mail->QREditEd->RichViewEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(mail->QREditEd->RichViewEdit()->toPlainText(), QStringLiteral("Yes, see www.example.test"));
    // The Send button must have been enabled by the paste alone, as nothing was typed.
    EXPECT_TRUE(mail->QRSendBtn->isEnabled());
    Spin(100);
    SaveScreenshot(QStringLiteral("mail-quick-reply"));
    // The header menu's source entry.
    bool sourceShown = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* source = dynamic_cast<TMessageSourceForm*>(Modal);
        if (!source || sourceShown) return false;
        sourceShown = source->Memo1->toPlainText().contains(QStringLiteral("Subject: Walk question"));
        SaveScreenshot(QStringLiteral("mail-message-source"), source);
        QTest::keyClick(source->Memo1, Qt::Key_Escape);
        return true;
    });
    // The menu serves several places and decides by this property which one it was opened from.
    // The property has to be set before the signal, since the entries are shown and enabled while
    // the menu is about to open, and the next check reads that state.
    mail->MessagesPM->setProperty("PopupComponent", QStringLiteral("Header1TB"));
    emit mail->MessagesPM->aboutToShow();
    ASSERT_TRUE(mail->MsgSourceOMI->isVisible() && mail->MsgSourceOMI->isEnabled());
    mail->MsgSourceOMI->trigger();
    SetModalHandler({});
    EXPECT_TRUE(sourceShown);
    // Save as template: a copy in the account's new Templates folder.
    mail->SaveAsTemplateMI->trigger();
    // The account is asked of the mail window, because the command works on the window's own
    // account object. The local one was made before the Templates folder existed and need not know
    // of it.
    TMailAccount* shown = mail->GetSelectedAccount(false);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->GetSpecialFolders(mftTemplates), 0);
    // The clipboard is shared with the cases that follow, and the reply field would still hold an
    // unsent text when the module is left. Both are emptied first.
    QGuiApplication::clipboard()->clear();
    mail->QREditEd->SetText(QString());
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

// The mail module's New command opens the composer on a new message; closed
// unchanged it asks nothing and leaves nothing stored.
TEST_F(Walk, theMailModulesNewCommandOpensTheComposerAndClosingItUnchangedStoresNothing) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk composer"));
    OpenFromGoMenu(vmMail);
    if (HasFatalFailure()) return;
    // Counts the messages of this account only, so messages that other cases have stored do not
    // matter. It is run before and after, and the two numbers are compared.
    const QString count = QStringLiteral("select count(*) from MessageView where idAccount=:P0");
    const qint64 before = db->ReadFieldAsInt64(count, account->GetidAccount());
    QAction* command = Form().CommandAction(QStringLiteral("InsertMessage"));
    ASSERT_NE(command, nullptr) << "the main window has no new-message command";
    Form().UpdateCommandStates();
    EXPECT_TRUE(command->isEnabled()) << "the new-message command is disabled in the mail module";
    // A disabled action ignores trigger(). The check before has already reported that state
    // without ending the case, and enabling the command here lets the rest still run and show
    // whether the composer itself works.
    command->setEnabled(true);
    command->trigger();
    ASSERT_TRUE(SpinUntil([] { return MessageEditorsList().size() == 1; }, 5000)) << "no composer opened";
    TMessageEditForm* composer = MessageEditorsList().first();
    ASSERT_TRUE(SpinUntil([&] { return composer->isVisible(); }, 5000));
    EXPECT_EQ(composer->windowTitle(), GetLangStr(6050));
    // A new message starts with no recipient; an address here would mean that something was taken
    // over from another message.
    EXPECT_TRUE(composer->ToTF->Tags().isEmpty());
    Spin(100);
    SaveScreenshot(QStringLiteral("composer"), composer);
    QPointer<TMessageEditForm> alive(composer);
    composer->close();
    EXPECT_TRUE(SpinUntil([&] { return !alive; }, 5000)) << "the unchanged composer did not close";
    EXPECT_EQ(db->ReadFieldAsInt64(count, account->GetidAccount()), before);
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

// The composer's own commands: the body switches to the other mode and
// back, the Templates menu opens on the account's empty Templates folder,
// and Save as template stores the message there and closes the window.
TEST_F(Walk, theComposersFormatAndTemplateCommandsSwitchTheBodyAndSaveATemplate) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk templates"));
    // The Templates folder is not part of a new account, so it is made first and its id read
    // afterwards. An id of 0 means that there is no such folder.
    account->CreateTemplatesFolder();
    const qint64 templates = account->GetSpecialFolders(5);
    ASSERT_NE(templates, 0);
    Settings::MsgEdit::PlainTextDontShow = true;
    // The subject and the body are passed after the address in the form a mail link uses. "Walk
    // body" serves later as the text that has to survive both changes of format.
    ASSERT_TRUE(::OpenMessageEditor(account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("walker@example.test?subject=Walk template&body=Walk body")));
    ASSERT_TRUE(SpinUntil([] { return MessageEditorsList().size() == 1; }, 5000)) << "no composer opened";
    TMessageEditForm* composer = MessageEditorsList().first();
    ASSERT_TRUE(SpinUntil([&] { return composer->isVisible(); }, 5000));
    // The mode in which a new message opens is not assumed. All later checks are relative to this
    // value: after one switch the mode is the opposite, after two it is the same again.
    const bool plain = composer->FTextMode;
    // In the HTML body, Paste puts a picture file from the clipboard in as a picture.
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QString picture = pictures.filePath(QStringLiteral("walk.png"));
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(picture));
    }
    // Counts the pastes that really took place. The attempt at the start works only in HTML mode,
    // and the one after the first switch is made only when the message began as plain text, so
    // exactly one of them counts whichever mode it began in.
    int pasted = 0;
    auto pasteAPicture = [&] {
        if (composer->FTextMode || !composer->FHTMLEd) return;
        // The clipboard takes ownership of the data object, so it is created with new and not
        // deleted here.
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(picture)});
        QGuiApplication::clipboard()->setMimeData(data);
        composer->FHTMLEd->moveCursor(QTextCursor::End);
        ASSERT_NE(composer->PasteAC, nullptr);
        composer->PasteAC->setEnabled(true);
        composer->PasteAC->trigger();
        // The editor stands a picture in the text as one object replacement character. Finding
        // exactly one shows that the file became a picture and was not inserted as its path, and
        // the source must refer to that same file.
        EXPECT_EQ(composer->FHTMLEd->document()->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
        EXPECT_TRUE(composer->FHTMLEd->Source().contains(QUrl::fromLocalFile(picture).toString()));
        ++pasted;
    };
    pasteAPicture();
    // The paste variants and Find carry their captions; a quotation pasted
    // into the HTML body is a quotation block.
    for (QAction* command : {composer->PastePlainAC, composer->PasteAsQuoteAC, composer->FindAC}) {
        ASSERT_NE(command, nullptr);
        EXPECT_FALSE(command->text().isEmpty()) << command->objectName().toStdString();
    }
    EXPECT_EQ(composer->FindAC->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    if (!composer->FTextMode && composer->FHTMLEd) {
        QGuiApplication::clipboard()->setText(QStringLiteral("Walk quoted line"));
        composer->FHTMLEd->moveCursor(QTextCursor::End);
        composer->PasteAsQuoteAC->setEnabled(true);
        composer->PasteAsQuoteAC->trigger();
        bool quoted = false;
        // Goes through the paragraphs one by one, because the quotation is a property of the
        // paragraph format and cannot be seen in the text. The quoted text must stand in a
        // paragraph whose quote level is above 0.
        for (QTextBlock b = composer->FHTMLEd->document()->begin(); b.isValid(); b = b.next())
            quoted |= b.text().contains(QLatin1String("Walk quoted line")) &&
                      b.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
        EXPECT_TRUE(quoted);
    }
    ASSERT_NE(composer->SwitchFormat, nullptr);
    composer->SwitchFormat->trigger();
    // The internal mode and the tick of the menu entry are compared separately, since one could
    // change without the other.
    EXPECT_EQ(composer->FTextMode, !plain);
    EXPECT_EQ(composer->PlainText->isChecked(), !plain);
    if (plain) pasteAPicture();
    composer->SwitchFormat->trigger();
    EXPECT_EQ(composer->FTextMode, plain);
    EXPECT_EQ(pasted, 1) << "the body was in HTML once";
    // The text is looked for in the plain text or in the HTML editor, depending on the mode the
    // message is in. It has now been converted there and back and must still be complete.
    EXPECT_TRUE(composer->GetPlainText().contains(QLatin1String("Walk body")) ||
                (composer->FHTMLEd && composer->FHTMLEd->GetText().contains(QLatin1String("Walk body"))));
    ASSERT_NE(composer->ApplyTemplateSMI, nullptr);
    composer->ApplyTemplateSMIPopup(composer->ApplyTemplateSMI);
    // The Templates folder was made by this case and holds nothing yet, so the menu must offer no
    // entry. This has to be checked before the message is saved there below.
    EXPECT_TRUE(composer->ApplyTemplateSMI->actions().isEmpty()) << "the Templates folder is empty";
    const QString count = QStringLiteral("select count(*) from MessageView where idFolder=:P0");
    const qint64 before = db->ReadFieldAsInt64(count, templates);
    QPointer<TMessageEditForm> alive(composer);
    composer->FileSaveTemplateMI->trigger();
    EXPECT_TRUE(SpinUntil([&] { return !alive; }, 5000)) << "the composer stayed open";
    // Exactly one message more than before shows that the template was stored once, although
    // saving and closing both happen within this one command.
    EXPECT_EQ(db->ReadFieldAsInt64(count, templates), before + 1);
    Settings::MsgEdit::PlainTextDontShow.Reset();
    accounts.DeleteAccount(account->GetidAccount());
}

// The mail window's commands as the user gives them: read and unread,
// a new folder, a message moved into it and another deleted, and the folder
// deleted again; each change is in the database at once.
TEST_F(Walk, theMailWindowsCommandsMarkMoveAndDeleteMessagesAndManageFolders) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk commands"));
    const qint64 inbox = account->GetSpecialFolders(0);
    const qint64 deletedItems = account->GetSpecialFolders(3);
    ASSERT_NE(inbox, 0);
    ASSERT_NE(deletedItems, 0);
    const QList<qint64> ids = AddWalkMessages(*db, *account, inbox, QStringLiteral("Command"), 3, true);
    // Reads one value of a message straight from the database, so the checks do not rely on what
    // the list shows. The column name is put into the statement because a name cannot be a
    // parameter; the id is passed as one.
    auto field = [&](const char* Column, qint64 ID) {
        return db->ReadFieldAsInt64(QStringLiteral("select %1 from MessageView where idMessage=:P0").arg(QLatin1String(Column)), ID);
    };
    OpenFromGoMenu(vmMail);
    if (HasFatalFailure()) return;
    auto* mail = dynamic_cast<TMailForm*>(Form().ActiveForm());
    ASSERT_NE(mail, nullptr);
    // Used twice: at the start, and again after the new folder was made, since that can move the
    // selection away from the inbox.
    auto showInbox = [&] {
        mail->SelectRecord(inbox, QString());
        return SpinUntil([&] { return !mail->FLoading && mail->GetSelectedFolderID() == inbox && mail->GetMessageRowCount() > 0; }, 5000);
    };
    mail->UpdateData();
    ASSERT_TRUE(showInbox());
    // Selects one message and prepares the commands for it. The node remembered from a context
    // menu is cleared so that the commands work on the selection, and the command states are
    // refreshed because a disabled action would ignore the trigger.
    auto select = [&](qint64 ID) {
        SelectNodesByIDs(mail->MessagesVT, QString::number(ID));
        mail->FPMNode = nullptr;
        mail->UpdateCommandActions();
    };
    select(ids[0]);
    mail->MarkAsRead->trigger();
    EXPECT_EQ(field("Unread", ids[0]), 0);
    // The message is selected anew before the opposite command, so the command states are worked
    // out for a message that is now read.
    select(ids[0]);
    mail->MarkAsUnread->trigger();
    EXPECT_EQ(field("Unread", ids[0]), 1);

    // A new folder through the name dialog.
    bool named = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TInputTextDialog*>(Modal);
        if (!dialog || named) return false;
        named = true;
        dialog->TextEd->setText(QStringLiteral("Walk folder"));
        dialog->OKBtn->click();
        return true;
    });
    mail->FoldersAdd->trigger();
    EXPECT_TRUE(SpinUntil([&] { return named; }, 10000)) << "no name dialog opened";
    SetModalHandler({});
    qint64 folder = 0;
    {
        // The folder's id is read from the database, as the command does not return it. If no row
        // has this name, folder stays 0 and the assertion below reports it. The name is looked up
        // across all accounts, so it must be unique in the walk.
        TSQL& q = *db->PrepareReadSQL(QStringLiteral("select idFolder from MailFolderView where Name=:P0"));
        q.Params()[0].SetAsString(QStringLiteral("Walk folder"));
        q.ExecQuery();
        if (!q.Eof()) folder = q.Fields(0).AsInt64();
        q.Close();
    }
    ASSERT_GT(folder, 0) << "the folder was not stored";

    // One message moved there by the move command, another deleted.
    ASSERT_TRUE(showInbox());
    select(ids[1]);
    // The second argument chooses between copy and move; with false the message itself goes to the
    // new folder, and its row must then carry that folder's id.
    mail->MoveOrCopyToFolder(folder, false);
    EXPECT_EQ(field("idFolder", ids[1]), folder);
    select(ids[2]);
    // The time of the last deletion is shared by all mail windows. It is set far into the past so
    // that a deletion made shortly before by another case has no effect on this one.
    TMailForm::FLastDeleteTick = -1000000;
    mail->DeleteAction->trigger();
    // Deleting moves the message to Deleted Items; its row still exists and only its folder has
    // changed.
    EXPECT_EQ(field("idFolder", ids[2]), deletedItems);
    Spin(100);
    SaveScreenshot(QStringLiteral("mail-commands"));

    // The folder menu's entries all have their texts; offline, the
    // folder's properties open at once with the quota unknown.
    mail->SelectRecord(folder, QString());
    ASSERT_TRUE(SpinUntil([&] { return mail->GetSelectedFolderID() == folder; }, 5000));
    mail->FoldersPMPopup();
    for (QAction* a : mail->FoldersPM->actions())
        if (!a->isSeparator()) EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
    bool propertiesShown = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TPropertiesDialog*>(Modal);
        if (!dialog || propertiesShown) return false;
        propertiesShown = true;
        dialog->OKBtn->click();
        return true;
    });
    // Switched on just around this one command and off again directly after it, because the flag
    // is global and would hold up every later case that needs a server.
    OfflineMode = true;
    mail->FolderPropMI->trigger();
    OfflineMode = false;
    EXPECT_TRUE(SpinUntil([&] { return propertiesShown; }, 10000)) << "no properties dialog opened";
    SetModalHandler({});

    // The folder deleted: it goes below Deleted Items.
    {
        // Lives only for this block and answers the question before deleting with Yes. Once it is
        // gone, later prompts are no longer answered this way.
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        mail->FoldersDelMI->trigger();
    }
    // The folder's row must still be there with Deleted Items as its parent, so a folder is moved
    // on the first deletion just as a message is.
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), folder),
              deletedItems);
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

// The mail window's accounts command opens the accounts dialog with every
// button captioned; Cancel stores nothing. Two selected messages made
// to-dos store two to-dos linked back to them and report it once.
TEST_F(Walk, theMailAccountsDialogOpensFromTheToolsMenuAndMessagesBecomeToDos) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk accounts"));
    const qint64 inbox = account->GetSpecialFolders(0);
    ASSERT_NE(inbox, 0);
    const QList<qint64> ids = AddWalkMessages(*db, *account, inbox, QStringLiteral("Walk convert"), 2, false);
    OpenFromGoMenu(vmMail);
    if (HasFatalFailure()) return;
    auto* mail = dynamic_cast<TMailForm*>(Form().ActiveForm());
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(mail->EditAccounts, nullptr);
    EXPECT_EQ(mail->EditAccounts->text(), GetLangStr(6466));
    // The action could exist in the mail window without being in any menu, which the test of its
    // text would not notice. This check covers that.
    EXPECT_TRUE(ReachableActions().contains(mail->EditAccounts)) << "the accounts command is in the menus";

    bool shown = false;
    QStringList lines, captions;
    QString title;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TAccountsDialog*>(Modal);
        if (!dialog || shown) return false;
        shown = true;
        title = dialog->windowTitle();
        for (int i = 0; i < dialog->AccountsLB->count(); ++i) lines << dialog->AccountsLB->item(i)->text();
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) captions << b->text();
        SaveScreenshot(QStringLiteral("mail-accounts"), dialog);
        dialog->CancelBtn->click();
        return true;
    });
    mail->EditAccounts->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "the accounts dialog did not open";
    SetModalHandler({});
    EXPECT_EQ(title, GetLangStr(6466));
    // The number stands for the buttons of the dialog, so a button added there has to be counted
    // here. It also guards the next check, which would pass on an empty list.
    EXPECT_EQ(captions.size(), 8);
    for (const QString& c : captions) EXPECT_FALSE(c.isEmpty());
    // A line starts with the account's name, two spaces and an opening bracket. Only this
    // beginning is compared, so the text in the brackets may differ.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("Walk accounts  (")); }))
        << lines.join(u'|').toStdString();

    mail->SelectRecord(inbox, QString());
    ASSERT_TRUE(SpinUntil([&] { return !mail->FLoading && mail->GetSelectedFolderID() == inbox &&
                                       mail->GetMessageRowCount() == 2; }, 5000));
    // The list may have put its focus on a message when it was filled. Selection and current row
    // are both cleared, so that afterwards exactly the two given messages are selected.
    mail->MessagesVT->selectionModel()->clearSelection();
    mail->MessagesVT->selectionModel()->clearCurrentIndex();
    SelectNodesByIDs(mail->MessagesVT, QString::number(ids[0]) + u',' + QString::number(ids[1]));
    mail->FPMNode = nullptr;
    mail->ConvertUpdate();
    EXPECT_EQ(mail->ConvertToTask->text(), GetLangStr(132));
    ASSERT_TRUE(mail->ConvertToTask->isVisible() && mail->ConvertToTask->isEnabled());
    // The to-dos are counted by a part of their title. The number before is kept because the
    // database is shared by the suite, and only the difference of 2 is checked.
    const qint64 before = db->ReadFieldAsInt64(
        QStringLiteral("select count(*) from ToDoEditView where Title containing 'Walk convert'"));
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        mail->ConvertToTask->trigger();
        // There must be one prompt for both messages together. One prompt per message would give 2
        // here, even if both to-dos were stored correctly.
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_EQ(db->ReadFieldAsInt64(
                  QStringLiteral("select count(*) from ToDoEditView where Title containing 'Walk convert'")),
              before + 2);
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

// The main window's move into Dropbox opens the wizard, which opens the
// authorisation page in the browser; cancelled, the database stays local.
TEST_F(Walk, movingTheDatabaseToDropboxOpensTheWizardOnTheAuthorisationPage) {
    vexatest::DropboxServer server;
    // The addresses of the service are settings, and all three are pointed at a server inside the
    // test. They have to be set before the wizard opens, because it builds its authorisation link
    // from them, and they are reset at the end of the case.
    Settings::CloudApps::DropboxAPIURL = server.URL();
    Settings::CloudApps::DropboxContentURL = server.URL();
    Settings::CloudApps::DropboxAuthURL = server.URL();
    Settings::CloudApps::DropboxAppKey = QStringLiteral("walkkey");
    bool shown = false;
    int page = 0;
    SetModalHandler([&](QWidget* Modal) {
        auto* wizard = dynamic_cast<TDropBoxWizardDialog*>(Modal);
        if (!wizard || shown) return false;
        shown = true;
        page = wizard->Page();
        SaveScreenshot(QStringLiteral("dropbox-wizard"));
        wizard->reject();
        return true;
    });
    // Throws away links that earlier cases have opened. Without this the check for exactly one
    // link below could count theirs too.
    TakeOpenedLinks();
    Form().MoveToDropboxExecute();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "no wizard opened";
    SetModalHandler({});
    EXPECT_EQ(page, 1);
    const QStringList links = TakeOpenedLinks();
    ASSERT_EQ(links.size(), 1);
    // The link must begin with the address of the test server and carry the key set above, so it
    // can be seen that the wizard used both settings.
    EXPECT_TRUE(links[0].startsWith(server.URL() + QStringLiteral("/oauth2/authorize?client_id=walkkey")))
        << links[0].toStdString();
    EXPECT_TRUE(Form().DropboxName().isEmpty());
    EXPECT_EQ(server.Http().RequestCount(), 0) << "nothing sent before an authorisation";
    for (auto* s : {&Settings::CloudApps::DropboxAPIURL, &Settings::CloudApps::DropboxContentURL,
                    &Settings::CloudApps::DropboxAuthURL, &Settings::CloudApps::DropboxAppKey})
        s->Reset();
}

// The event editor's Meet box reaches the Google Meet operations through
// the entries the program fills: the Meet account's copy of the event in
// its primary calendar gets a conference, and the event its link.
TEST_F(Walk, theEventEditorsMeetBoxGivesTheStoredEventAGoogleMeetLink) {
    vexatest::GoogleDriveServer server;
    server.AddCalendar(QStringLiteral("owner@example.test"), QStringLiteral("owner"), true);
    namespace C = Settings::CloudApps;
    for (TTextSetting* s : {&C::GoogleAuthURL, &C::GoogleDriveURL, &C::GoogleCalendarURL}) s->Set(server.URL());
    C::GoogleClientID.Set(QStringLiteral("drive-client"));
    C::GoogleClientSecret.Set(QStringLiteral("drive-secret"));
    // These calls give access to the values themselves, so they can be assigned to, and they are
    // emptied again at the end. Together with the address they make the program believe that a
    // Meet account is already connected, which saves the sign-in.
    Form().GoogleMeetRefreshToken() = QStringLiteral("1//refresh-0");
    Form().GoogleMeetEMail() = QStringLiteral("owner@example.test");
    // A Meet link needs the program online (an earlier step may have left
    // it offline).
    const bool wasOffline = OfflineMode;
    OfflineMode = false;
    // Taken after the server and the settings are ready and before the editor opens, so the
    // comparison afterwards counts only requests caused by the event.
    const size_t requests = server.Requests().size();
    // The progress window of the Meet operation stays: closing it cancels.
    SetModalHandler([](QWidget* Modal) { return dynamic_cast<TStatusForm*>(Modal) != nullptr; });
    GiveAnEventAMeetLinkThroughItsEditor(QStringLiteral("Walk Meet event"));
    SetModalHandler({});
    EXPECT_GT(server.Requests().size(), requests) << "nothing reached the Google service";
    EXPECT_EQ(Form().GoogleMeetEMail(), QStringLiteral("owner@example.test"));
    CloseOtherWindows();
    // The collected failures are reported one by one with their text, so a failed request is named
    // instead of only being counted.
    for (const QString& failure : TakeFailures()) ADD_FAILURE() << "Meet link: " << failure.toStdString();
    Form().GoogleMeetRefreshToken().clear();
    Form().GoogleMeetEMail().clear();
    OfflineMode = wasOffline;
    for (TTextSetting* s : {&C::GoogleAuthURL, &C::GoogleDriveURL, &C::GoogleCalendarURL, &C::GoogleClientID,
                            &C::GoogleClientSecret})
        s->Reset();
}

// The add-account command (the mass-mail and mail-view offers call it)
// opens the account wizard over the open database; a Gmail address goes
// straight to the incoming page with the OAuth choice, and Cancel stores
// nothing.
TEST_F(Walk, theAddMailAccountCommandOpensTheAccountWizardAndCancelStoresNothing) {
    IMailAccountsShell* accounts = ShellInterface<IMailAccountsShell>();
    ASSERT_NE(accounts, nullptr);
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    // The wizard must not store an account when cancelled. The number before is kept because other
    // cases may have left accounts in the database.
    const qint64 before = db->ReadFieldAsInt64(QStringLiteral("select count(*) from MailAccountView"));
    bool shown = false;
    int page = -1;
    QString inHost;
    SetModalHandler([&](QWidget* Modal) {
        auto* wizard = dynamic_cast<TAccountWizardDialog*>(Modal);
        if (!wizard || shown) return false;
        shown = true;
        SaveScreenshot(QStringLiteral("mail-account-wizard"), wizard);
        wizard->NameEd->setText(QStringLiteral("Walk User"));
        // A Gmail address is chosen because the program knows its servers. One Next must then lead
        // to page 1 with imap.gmail.com already filled in, without a search on the network.
        wizard->EmailEd->setText(QStringLiteral("walk.user@gmail.com"));
        wizard->NextClick();
        page = wizard->Pages->currentIndex();
        inHost = wizard->InServEd->text();
        SaveScreenshot(QStringLiteral("mail-account-wizard-incoming"), wizard);
        wizard->reject();
        return true;
    });
    accounts->AddMailAccount();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "the wizard did not open";
    SetModalHandler({});
    EXPECT_EQ(page, 1);
    EXPECT_EQ(inHost, QStringLiteral("imap.gmail.com"));
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select count(*) from MailAccountView")), before);
    CloseOtherWindows();
}

// Tools > OpenPGP keys opens the one key manager window with its menus and
// captions, freed when closed; Tools > OpenPGP wizard, once a mail account
// exists, opens the wizard, and Cancel stores no key.
TEST_F(Walk, theOpenPGPCommandsOpenTheKeyManagerAndTheWizard) {
    QAction *keys = nullptr, *wizard = nullptr;
    for (QAction* action : ReachableActions()) {
        if (action->objectName() == QLatin1String("PGPKeyMan")) keys = action;
        if (action->objectName() == QLatin1String("PGPWizard")) wizard = action;
    }
    ASSERT_NE(keys, nullptr) << "no key manager command";
    ASSERT_NE(wizard, nullptr) << "no OpenPGP wizard command";
    ASSERT_TRUE(keys->isVisible() && keys->isEnabled());
    EXPECT_EQ(keys->text(), GetLangStr(4400));
    EXPECT_EQ(wizard->text(), GetLangStr(4500));
    keys->trigger();
    ASSERT_TRUE(SpinUntil([] { return PGPKeysFormInstance() && PGPKeysFormInstance()->isVisible(); }, 10000));
    TPGPKeysForm* form = PGPKeysFormInstance();
    EXPECT_EQ(form->windowTitle(), GetLangStr(4400));
    QStringList menus;
    // The captions of all menu bars in the window are put into one list. Comparing with four
    // entries in their order also shows that there is no second bar.
    for (QMenuBar* bar : form->findChildren<QMenuBar*>())
        for (QAction* menu : bar->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{GetLangStr(100), GetLangStr(20), GetLangStr(3205), GetLangStr(42)}));
    // Adds up the entries of all menus below the window, submenus included, and checks each for a
    // text. An action that is in two menus is counted in both, so the lower limit of 25 is not a
    // number of distinct commands.
    int items = 0;
    for (QMenu* menu : form->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) {
                ++items;
                EXPECT_FALSE(action->text().isEmpty()) << action->objectName().toStdString();
            }
    EXPECT_GE(items, 25) << "the four menus and the pop-up menu with its export submenu";
    EXPECT_EQ(form->ShowOtherCB->text(), GetLangStr(4414));
    keys->trigger();
    EXPECT_EQ(PGPKeysFormInstance(), form) << "one window at a time";
    SaveScreenshot(QStringLiteral("pgp-keys"), form);
    QPointer<TPGPKeysForm> guard(form);
    form->close();
    EXPECT_TRUE(SpinUntil([&] { return guard.isNull(); }, 10000)) << "the window is freed when closed";

    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    // The account is made only now, after the part about the key manager, because the wizard needs
    // one and the manager does not.
    AddLocalMailAccount(accounts, QStringLiteral("Walk OpenPGP"));
    bool shown = false;
    QStringList buttons;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TPGPWizardDialog*>(Modal);
        if (!dialog || shown) return false;
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), GetLangStr(4500));
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons << b->text();
        SaveScreenshot(QStringLiteral("pgp-wizard"), dialog);
        dialog->reject();
        return true;
    });
    wizard->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "the wizard did not open";
    SetModalHandler({});
    EXPECT_FALSE(buttons.isEmpty());
    for (const QString& text : buttons) EXPECT_FALSE(text.isEmpty());
    // Compared with 0 and not with a number taken before, so the case relies on no other case
    // having stored a key.
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select count(*) from PGPKeyView")), 0);
    CloseOtherWindows();
}

// The mail window's account editor hook opens the account editor on a
// stored account; a name typed and Cancel store nothing, OK stores it.
TEST_F(Walk, theAccountEditorOpensOnAStoredAccountAndOnlyOKStores) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk editor"));
    // Reads the name through a list of its own that is loaded anew each time. The account object
    // in the other list could already carry the typed name without it having been stored. If the
    // account is not found, the answer is an empty text.
    auto storedName = [&] {
        TMailAccountList fresh(*db);
        fresh.LoadAll();
        const TMailAccount* a = fresh.FindAccount(account->GetidAccount());
        return a ? a->GetName() : QString();
    };
    // Cancel comes first, while the stored name is still the original one. The other way round the
    // name would already be changed, and Cancel could no longer be seen to store nothing.
    for (bool ok : {false, true}) {
        bool shown = false;
        SetModalHandler([&](QWidget* Modal) {
            auto* editor = dynamic_cast<TAccountEditDialog*>(Modal);
            if (!editor || shown) return false;
            shown = true;
            if (!ok) SaveScreenshot(QStringLiteral("mail-account-editor"), editor);
            editor->AccNameEd->setText(QStringLiteral("Walk editor renamed"));
            if (ok) editor->OKBtn->click();
            else editor->CancelBtn->click();
            return true;
        });
        // The call returns after the dialog has ended and answers whether OK was chosen, so it
        // must equal the value of the round. The handler therefore has to be set before it.
        EXPECT_EQ(MessageWindows::ShowEditDialog(*account), ok);
        EXPECT_TRUE(shown) << "the account editor did not open";
        SetModalHandler({});
        EXPECT_EQ(storedName(), ok ? QStringLiteral("Walk editor renamed") : QStringLiteral("Walk editor"));
    }
    EXPECT_NE(ShellInterface<IMailTodayShell>(), nullptr) << "the Today page has its mail pane";
    CloseOtherWindows();
}

// A rich-text field's canned responses command (its submenu shows in the
// quick-reply editor only, so a password entry's field keeps it hidden) opens
// the dialog once the mail set-up filled the hook; the dialog has its caption
// and buttons, and Cancel stores nothing.
TEST_F(Walk, theCannedResponsesDialogOpensFromARichTextFieldsCommand) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(HasCannedRespDialog()) << "the canned responses hook is not filled";
    OpenFromGoMenu(vmPasswords);
    if (HasFatalFailure()) return;
    QAction* insert = Form().CommandAction(QStringLiteral("InsertPass"));
    ASSERT_NE(insert, nullptr);
    insert->trigger();
    TTagEditFrame* field = nullptr;
    // Searches the open password editor until it holds a rich-text field. The result of the wait
    // is not used; the assertion on field afterwards reports the same with a clearer message. If
    // there are several fields, the last one found is taken.
    SpinUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TPassEditDialog*>(w) && w->isVisible())
                for (QWidget* c : w->findChildren<QWidget*>())
                    if (auto* f = dynamic_cast<TTagEditFrame*>(c)) field = f;
        return field != nullptr;
    }, 10000);
    ASSERT_NE(field, nullptr) << "the password editor shows no rich-text field";
    // Prepares the context menu of the field and sets which entries are visible, so it has to run
    // before the two checks of visibility.
    field->PrepareEditPM();
    ASSERT_NE(field->ManageCannedResponses, nullptr);
    EXPECT_TRUE(field->ManageCannedResponses->isVisible()) << "the command is hidden although the hook is filled";
    EXPECT_FALSE(field->CannedRespSMI->menuAction()->isVisible()) << "canned responses offered outside the quick reply";
    const qint64 before = db->ReadFieldAsInt64(QStringLiteral("select count(*) from Templates where TemplateType=7"));
    bool shown = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TCannedRespDialog*>(Modal);
        if (!dialog || shown) return false;
        shown = true;
        SaveScreenshot(QStringLiteral("canned-responses"), dialog);
        EXPECT_EQ(dialog->windowTitle(), GetLangStr(6227));
        EXPECT_EQ(dialog->OKBtn->text(), GetLangStr(10));
        EXPECT_EQ(dialog->CancelBtn->text(), GetLangStr(11));
        EXPECT_EQ(dialog->AddBtn->text(), GetLangStr(625));
        EXPECT_EQ(dialog->DeleteBtn->text(), GetLangStr(13));
        EXPECT_TRUE(dialog->AddBtn->isVisible() && dialog->ShortCutHK->isVisible());
        // A response is added before Cancel is clicked, so that there is something to discard. The
        // count of stored responses is compared with the one taken before the dialog opened.
        dialog->AddBtnClick();
        dialog->CancelBtn->click();
        return true;
    });
    field->ManageCannedResponses->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "the canned responses dialog did not open";
    SetModalHandler({});
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select count(*) from Templates where TemplateType=7")), before);
    CloseOtherWindows();
}

// The Today page holds the mail pane; its folder choice opens the mail
// folders dialog over the open database, and Cancel stores nothing.
TEST_F(Walk, theTodayMailPaneOpensItsFolderChoice) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    AddLocalMailAccount(accounts, QStringLiteral("Walk today"));
    OpenFromGoMenu(vmToday);
    if (HasFatalFailure()) return;
    // The pane belongs to the Today page and is found by its object name through the main window.
    // The cast checks that the widget with this name really is the mail pane.
    auto* pane = dynamic_cast<TMessagesSubForm*>(Form().Control<QWidget>(QStringLiteral("MessagesSubForm")));
    ASSERT_NE(pane, nullptr) << "the Today page has no mail pane";
    // Counts the folders chosen for the Today page. Cancel must leave that number as it is.
    const qint64 before = db->ReadFieldAsInt64(QStringLiteral("select count(*) from MailFolderView where InToday=1"));
    bool shown = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TMailFoldersDialog*>(Modal);
        if (!dialog || shown) return false;
        shown = true;
        SaveScreenshot(QStringLiteral("today-mail-folders"), dialog);
        dialog->CancelBtn->click();
        return true;
    });
    pane->N11->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "the folders dialog did not open";
    SetModalHandler({});
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select count(*) from MailFolderView where InToday=1")), before);
    CloseOtherWindows();
}

// The wizard is read and cancelled on its first page. It must begin on page 0 with the tasks box
// already ticked, and the number of stored profiles must be the same before and after.
TEST_F(Walk, theSyncMenusAddItemOpensTheSyncAccountWizardAndCancelStoresNothing) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    const qint64 before = db->ReadFieldAsInt64(QStringLiteral("select count(*) from ThreadView"));
    QAction* command = Form().CommandAction(QStringLiteral("FileSyncAdd27MI"));
    ASSERT_NE(command, nullptr);
    bool shown = false;
    int page = -1;
    bool ticked = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* wizard = dynamic_cast<TSyncWizardDialog*>(Modal);
        if (!wizard || shown) return false;
        shown = true;
        SaveScreenshot(QStringLiteral("sync-account-wizard"), wizard);
        page = wizard->ActivePage();
        ticked = wizard->TasksCB->isChecked();
        wizard->CancelBtn->click();
        return true;
    });
    command->trigger();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "the wizard did not open";
    SetModalHandler({});
    EXPECT_EQ(page, 0);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select count(*) from ThreadView")), before);
    CloseOtherWindows();
}

// The sync menu's add item opens the add-account chooser; its cloud entry
// leads to the cloud banner, whose sign-in link opens the cloud sign-in and
// its options dialog. The cloud sign-in command opens the banner directly.
// Closing each stores no profile.
TEST_F(Walk, theAddAccountChooserLeadsToTheCloudBannerAndItsSignInAndClosingStoresNothing) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    const qint64 before = db->ReadFieldAsInt64(QStringLiteral("select count(*) from ThreadView"));
    QAction* add = Form().CommandAction(QStringLiteral("FileSyncAddMI"));
    ASSERT_NE(add, nullptr);
    // Collects the captions of the windows in the order in which they are met. The comparison with
    // the expected list at the end therefore checks the texts and the path at the same time, and a
    // missing or repeated window shifts all later entries.
    QStringList seen;
    bool chooserDone = false, bannerDone = false, loginDone = false, optionsDone = false;
    SetModalHandler([&](QWidget* Modal) {
        if (auto* chooser = dynamic_cast<TAddAccountsDialog*>(Modal)) {
            // The chooser stays open while the other windows lie above it, so it can be offered
            // again. Each window has such a flag, and it keeps the steps and the entries in seen
            // from being made twice.
            if (chooserDone) return true;
            chooserDone = true;
            seen << chooser->windowTitle() << chooser->ContinueBtn->text() << chooser->CancelBtn->text();
            SaveScreenshot(QStringLiteral("add-account-chooser"), chooser);
            // The rectangle of the entry is in the coordinates of the list's viewport, so the
            // click goes to the viewport and not to the list itself.
            const QRect cloud = chooser->EntryRect(AddAccountsCloudEntry);
            QTest::mouseClick(chooser->ItemsLV->viewport(), Qt::LeftButton, {}, cloud.center());
            seen << QString::number(chooser->SelectedEntry());
            // Continue from the chooser's own loop: the banner opens over it.
            QTimer::singleShot(0, chooser->ContinueBtn, &QAbstractButton::click);
            return true;
        }
        if (auto* banner = dynamic_cast<TCloudBannerDialog*>(Modal)) {
            if (bannerDone) {
                // The second time the banner is offered, the sign-in above it has been closed. Now
                // it is closed too, which ends the chain; on the first time its sign-in link was
                // followed.
                banner->CloseBtnClick();
                return true;
            }
            bannerDone = true;
            seen << QStringLiteral("banner ") + GetControlText(banner->StartPB);
            SaveScreenshot(QStringLiteral("cloud-banner"), banner);
            banner->SignInPBClick();
            return true;
        }
        if (auto* login = dynamic_cast<TCloudLoginDialog*>(Modal)) {
            if (loginDone) return true;
            loginDone = true;
            seen << login->Label1->text() << login->LoginBtn->text();
            seen << QStringLiteral("options %1").arg(login->OptionsBtn->isVisible());
            SaveScreenshot(QStringLiteral("cloud-sign-in"), login);
            // Delayed like the chooser's Continue button, so that the handler returns first and
            // the options dialog opens from the loop of the sign-in window.
            QTimer::singleShot(0, login->OptionsBtn, &QAbstractButton::click);
            return true;
        }
        if (auto* options = dynamic_cast<TCloudOptionsDialog*>(Modal)) {
            if (optionsDone) return true;
            optionsDone = true;
            seen << options->windowTitle() << options->LocalAccCB->text();
            SaveScreenshot(QStringLiteral("cloud-options"), options);
            options->CancelBtn->click();
            // Then the sign-in closes without signing in.
            QTimer::singleShot(0, [] {
                if (auto* open = dynamic_cast<TCloudLoginDialog*>(QApplication::activeModalWidget())) open->CloseBtnClick();
            });
            return true;
        }
        return false;
    });
    add->trigger();
    // Waits for the last step and also until no modal window is left. Without the second part the
    // captions could be compared while the chooser or the banner is still closing.
    EXPECT_TRUE(SpinUntil([&] { return optionsDone && !QApplication::activeModalWidget(); }, 20000))
        << seen.join(u'|').toStdString();
    const QStringList expected{GetLangStr(1250),
                               GetLangStr(24),
                               GetLangStr(11),
                               QString::number(AddAccountsCloudEntry),
                               QStringLiteral("banner ") + GetLangStr(2659),
                               GetLangStr(4650),
                               GetLangStr(4651),
                               QStringLiteral("options 1"),
                               GetLangStr(4228),
                               GetLangStr(4218)};
    EXPECT_EQ(seen, expected);
    for (const QString& text : seen) EXPECT_FALSE(text.isEmpty());
    // The cloud sign-in command opens the banner; its close ends there.
    bannerDone = true;
    QAction* signIn = Form().CommandAction(QStringLiteral("CloudSignInMI"));
    if (signIn) {
        bool shown = false;
        // The first handler is replaced because now a click on Close is all that is wanted. Its
        // flag is local to this block, which is why the handler is removed right after the block.
        SetModalHandler([&](QWidget* Modal) {
            auto* banner = dynamic_cast<TCloudBannerDialog*>(Modal);
            if (!banner) return false;
            shown = true;
            banner->CloseBtnClick();
            return true;
        });
        signIn->trigger();
        EXPECT_TRUE(SpinUntil([&] { return shown && !QApplication::activeModalWidget(); }, 10000))
            << "the banner did not open";
    } else {
        // Reported without ending the case, so that the handler is still removed and the number of
        // profiles still compared.
        ADD_FAILURE() << "no cloud sign-in command";
    }
    SetModalHandler({});
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select count(*) from ThreadView")), before);
    CloseOtherWindows();
}

// The reader on an invitation: the event bar with its three answers; the
// follow-up menu flags the message (a to-do and the banner) and clears it
// again; the Create submenu offers the three items of the modules.
TEST_F(Walk, theReaderShowsTheEventBarAndFlagsTheMessageForFollowUp) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk reader invitations"));
    SetOwnAddress(*account, QStringLiteral("me@example.test"));
    const qint64 inbox = account->GetSpecialFolders(0);
    ASSERT_NE(inbox, 0);
    // Here the calendar part is also an attachment with a file name, other than in the case for
    // the preview. The reader has to recognise the invitation in this form too. The call returns
    // the id under which the window and the follow-up are looked for.
    const qint64 id = StoreNewMessage(*db, *account, inbox, QByteArrayLiteral(
        "From: Organiser <organiser@example.test>\r\nTo: me@example.test\r\nSubject: Walk reader meeting\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"w1\"\r\n\r\n--w1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nPlease come.\r\n--w1\r\n"
        "Content-Type: text/calendar; method=REQUEST; charset=utf-8\r\n"
        "Content-Disposition: attachment; filename=\"invite.ics\"\r\n\r\n"
        "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:walk-reader-meeting\r\nSUMMARY:Walk meeting\r\n"
        "DTSTART:20300101T100000Z\r\nDTEND:20300101T110000Z\r\n"
        "ORGANIZER:mailto:organiser@example.test\r\nATTENDEE;RSVP=TRUE:mailto:me@example.test\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n--w1--\r\n"));
    OpenFromGoMenu(vmMail);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MessageWindows::ShowMessageWindow(account->GetidAccount(), id, -1));
    ASSERT_FALSE(MessageWindowsList().isEmpty());
    TMessageForm* reader = nullptr;
    // Finds the window by its key, which is the message's id as text, so a reader on another
    // message would not be mistaken for it.
    for (TMessageForm* f : MessageWindowsList())
        if (f->Key() == QString::number(id)) reader = f;
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return !reader->ShowBodyTimer->isActive() && reader->EventPnl->isVisible(); }, 5000));
    EXPECT_EQ(reader->EventLab->text(), GetLangStr(6122));
    for (QToolButton* b : {reader->AcceptEventBtn, reader->TentEventBtn, reader->RejectEventBtn}) {
        EXPECT_TRUE(b->isVisible());
        EXPECT_FALSE(b->text().isEmpty());
    }
    EXPECT_EQ(reader->FAttendeeAddress, QStringLiteral("me@example.test"));
    // The follow-up menu of the Edit menu: Today makes the to-do and the banner.
    QAction* today = nullptr;
    QAction* clear = nullptr;
    // The entries are made and updated when the menu is about to open, so the signal comes before
    // each look at them. The two actions found the first time are used again after the second
    // signal and must therefore stay the same objects.
    emit reader->FollowUpSMI->aboutToShow();
    for (QAction* a : reader->FollowUpSMI->actions()) {
        // The entries are told apart by their tags, -4702 for today and -4716 for clearing,
        // because their captions depend on the language.
        if (TagOf(a) == -4702) today = a;
        if (TagOf(a) == -4716) clear = a;
    }
    ASSERT_TRUE(today && clear);
    // There is no flag yet, so there is nothing to clear. After Today was chosen the same entry
    // must be enabled.
    EXPECT_FALSE(clear->isEnabled());
    today->trigger();
    EXPECT_TRUE(reader->FollowPan->isVisible());
    EXPECT_FALSE(reader->FollowLab->text().isEmpty());
    {
        // A new list is loaded from the database each time. The flag is stored as a to-do linked
        // to the message: one after flagging, none after clearing.
        TToDoList followUps(*db);
        followUps.LoadFollowUpFor(id);
        EXPECT_EQ(followUps.Count(), 1);
    }
    Spin(100);
    SaveScreenshot(QStringLiteral("reader-invitation-follow-up"), reader);
    emit reader->FollowUpSMI->aboutToShow();
    EXPECT_TRUE(today->isChecked());
    EXPECT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_FALSE(reader->FollowPan->isVisible());
    {
        TToDoList followUps(*db);
        followUps.LoadFollowUpFor(id);
        EXPECT_EQ(followUps.Count(), 0);
    }
    // The Create submenu offers the event, the to-do and the note.
    emit reader->ConvertToSMI->aboutToShow();
    EXPECT_TRUE(reader->ConvertToSMI->menuAction()->isVisible());
    for (QAction* a : {reader->ConvertToAppointment, reader->ConvertToTask, reader->ConvertToNote}) {
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
        EXPECT_FALSE(a->text().isEmpty());
    }
    reader->close();
    Spin(50);
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

// --- The reader's view commands ------------------------------------------------------------
// A message in its reader: the View menu's zoom steps, select all and copy,
// the body's context menu over a link and over an address, the bars'
// switches, and the print and save-as entries hidden while nothing fills
// their seams.
TEST_F(Walk, theReadersViewCommandsZoomCopyAndOfferTheBodysContextMenu) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk reader view"));
    qint64 id = 0;
    {
        TMessageList list(*db);
        TMessage* m = list.AddNew();
        m->SetSourceText(QByteArray("From: View Walker <view@example.test>\r\nTo: me@example.test\r\n"
                                    "Subject: Walk reader view\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                                    "<p>Read <a href=\"https://example.test/page\">the page</a> or write to "
                                    "<a href=\"mailto:anna@example.test\">anna@example.test</a>.</p>\r\n"));
        m->SetidFolder(account->GetSpecialFolders(0));
        m->SetidAccount(account->GetidAccount());
        m->SetMessageStatus(msNew);
        m->SetReceived(TDateTime::Now());
        list.Store(false);
        id = m->idItem();
    }
    OpenFromGoMenu(vmMail);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MessageWindows::ShowMessageWindow(account->GetidAccount(), id, -1));
    TMessageForm* reader = nullptr;
    for (TMessageForm* f : MessageWindowsList())
        if (f->FMessage && f->FMessage->idItem() == id) reader = f;
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return !reader->ShowBodyTimer->isActive() && reader->HTML->HasDocument(); }, 5000));

    // The zoom is a stored setting shared by all readers. It is kept, set to 100 as a known
    // starting point, and put back after the steps.
    const int zoom = Settings::Layout::MailZoomScale.Get();
    Settings::Layout::MailZoomScale = 100;
    // One step in leads from 100 to 125 and one step out back to 100. For the reset the zoom is
    // first moved away from 100 again, since otherwise the reset could do nothing and still pass.
    reader->ZoomInMI->trigger();
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 125);
    reader->ZoomOutMI->trigger();
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 100);
    reader->ZoomInMI->trigger();
    reader->ZoomResetMI->trigger();
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 100);
    Settings::Layout::MailZoomScale = zoom;

    reader->SelectAllMI->trigger();
    reader->CopyMI->trigger();
    // The text copied must read "Read the page" without a break, although "the page" is a link in
    // the source.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Read the page")));

    // The body's menu: a link offers copying it, an address adding, writing and copying.
    const auto pointOn = [&](const QString& text) {
        QTextCursor c(reader->HTML->document());
        // One is added so that the cursor stands inside the text and not at its edge, where it
        // would not yet belong to the link. In "Read the page or write to" the words "the page"
        // begin at 5, so the position is 6, and the middle of the cursor there is the point for
        // the menu.
        c.setPosition(int(reader->HTML->document()->toPlainText().indexOf(text)) + 1);
        return reader->HTML->cursorRect(c).center();
    };
    reader->EditPMPopup(reader->HTML, pointOn(QStringLiteral("the page")));
    // Over a web link the entry for copying it is offered and the one for writing a message is
    // not. Over an address below it is the other way round, so each is checked in both states.
    EXPECT_TRUE(reader->CopyLinkMI->isVisible());
    EXPECT_FALSE(reader->ComposeMailMI->isVisible());
    reader->CopyLinkMI->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://example.test/page"));
    reader->EditPMPopup(reader->HTML, pointOn(QStringLiteral("anna@")));
    EXPECT_FALSE(reader->CopyLinkMI->isVisible());
    EXPECT_TRUE(reader->AddAdrMI->isVisible());
    EXPECT_TRUE(reader->ComposeMailMI->isVisible());
    reader->CopyEmailMI->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("anna@example.test"));
    // The body can only be read, so cutting and pasting must be disabled whatever the clipboard
    // holds; finding must still work.
    EXPECT_FALSE(reader->CutMI->isEnabled());
    EXPECT_FALSE(reader->PasteMI->isEnabled());
    EXPECT_TRUE(reader->FindMI->isEnabled());

    // The status bar's switch, given twice, leaves it as it was.
    const bool status = reader->StatusBar1->isVisible();
    reader->StatusBarMI->trigger();
    EXPECT_NE(reader->StatusBar1->isVisible(), status);
    reader->StatusBarMI->trigger();
    EXPECT_EQ(reader->StatusBar1->isVisible(), status);
    EXPECT_TRUE(reader->FilePrintMI->isVisible()) << "the program fills the reader's print command";
    EXPECT_TRUE(reader->SaveAsFileMI->isVisible()) << "the program fills the reader's save command";
    EXPECT_TRUE(reader->SaveAttachm->isVisible());
    EXPECT_FALSE(reader->SaveAttachm->isEnabled()) << "no attachments to save";
    Spin(50);
    SaveScreenshot(QStringLiteral("reader-view"), reader);
    reader->close();
    // The window goes some time after close(). The account is deleted only when the list of reader
    // windows is empty, so no window is left on a message that no longer exists.
    ASSERT_TRUE(SpinUntil([] { return MessageWindowsList().isEmpty(); }, 5000));
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}


// The program started again on the files of the first start.
class WalkAfterRestart : public Walk {
protected:
    // Run once for the suite. In the first start the program is already managed by the Walk suite,
    // so nothing is started here, and the cases below skip themselves.
    static void SetUpTestSuite() {
        if (IsSecondStart()) StartProgram();
    }
    // Called in either start, so StopProgram also has to accept that this suite has not started
    // the program.
    static void TearDownTestSuite() { StopProgram(); }
    // Replaces the preparation that Walk makes for its cases. The skip leaves the function at
    // once, so nothing after it touches a program that is not running in this process.
    void SetUp() override {
        if (!IsSecondStart()) GTEST_SKIP() << "runs in the second start";
        ASSERT_TRUE(ProgramRunning());
        // Whatever was collected while the program started, or in the case before, is dropped, so
        // that each case reports only its own failures and closed windows.
        TakeFailures();
        TakeClosedWindows();
    }
};

// Reads back what anItemOfEachKindIsMadeThroughItsEditorWindow has made in the first start. It has
// to stay ahead of the case that gives every command, because those commands may change or delete
// items.
TEST_F(WalkAfterRestart, everyItemIsThereWithItsFields) {
    FindNoteAfterRestart();
    FindEventAfterRestart();
    FindToDoAfterRestart();
    FindContactAfterRestart();
    FindPasswordAfterRestart();
}

// An object name where a caption belongs: "TaskEditMI", "GoMI", "AddAct".
bool LooksLikeObjectName(const QString& Text) {
    // The text has to be a single word that ends in one of the listed endings, optionally with
    // digits, and has at least one letter before it. "AddAct" and "AddAct12" match; "Add item"
    // does not because of the blank, and "Edit" does not because it has no such ending. The
    // comparison is case-sensitive, which keeps ordinary words such as "Transaction" out.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z][A-Za-z0-9]*(MI|SMI|PM|Act|Action|Btn|TB|Item|Menu)[0-9]*$"));
    return name.match(Text).hasMatch();
}

TEST_F(WalkAfterRestart, everyShownCommandHasACaptionAndNoShortcutBelongsToTwoCommandsAtOnce) {
    for (int view : WalkModules) {
        OpenFromGoMenu(view);
        if (HasFatalFailure()) return;
        SCOPED_TRACE(WalkModuleName(view).toStdString());
        // Made anew for each module, because the same shortcut may serve one command in the notes
        // and another in the calendar. Only two commands reachable at the same time are a
        // conflict.
        std::map<QString, QStringList> byShortcut;
        for (QAction* action : ReachableActions()) {
            if (!action->isVisible() || qobject_cast<QWidgetAction*>(action)) continue;
            // The drop-down half of a split toolbar button: its caption is its button's.
            if (action->menu() && action->objectName().endsWith(QLatin1String("Arrow"))) continue;
            const QString caption = ShownCaption(action);
            const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
            // Tells actions that are shown as buttons from menu entries: the action has no menu of
            // its own, is attached to some widget, and does not belong to a menu. Only for these
            // may the tool tip stand in for a missing caption.
            const bool toolButton = !action->menu() && action->associatedObjects().size() > 0 &&
                                    !qobject_cast<QMenu*>(action->parent());
            // A button that shows only its picture carries its caption as a hint.
            const QString text = caption.isEmpty() && toolButton ? action->toolTip() : caption;
            EXPECT_FALSE(text.isEmpty()) << "no caption: " << MenuPath(action).toStdString();
            EXPECT_FALSE(LooksLikeObjectName(text)) << "object name shown: " << MenuPath(action).toStdString();
            if (!shortcut.isEmpty()) {
                // A caption that repeats only the shortcut, such as "Ctrl+N", is not empty and
                // would pass the check above, but it does not tell the user what the command does.
                EXPECT_NE(text, shortcut) << "only a shortcut: " << MenuPath(action).toStdString();
            }
            // Counted are commands that would really react. A disabled one does not, an entry with
            // a submenu only opens it, and a shortcut limited to its own widget works only while
            // that widget has the focus and so does not get in the way of others.
            if (!shortcut.isEmpty() && action->isEnabled() && !action->menu() &&
                action->shortcutContext() != Qt::WidgetShortcut)
                byShortcut[shortcut] << MenuPath(action);
        }
        for (const auto& [shortcut, paths] : byShortcut)
            EXPECT_EQ(paths.size(), 1) << shortcut.toStdString() << " is given to " << paths.join(u'|').toStdString();
        // A plain button draws only its caption and picture: with neither it is blank.
        for (QAbstractButton* button : Form().Widget()->findChildren<QAbstractButton*>()) {
            // The exact class is compared, so buttons of derived classes are left out. Such a
            // class can paint itself, and an empty caption without a picture says nothing about
            // how it looks.
            const QMetaObject* kind = button->metaObject();
            if (kind != &QToolButton::staticMetaObject && kind != &QPushButton::staticMetaObject) continue;
            if (!button->isVisible() || button->width() < 4 || button->height() < 4) continue;
            // An arrow is drawn; so is the drop-down half of a split command.
            auto* tool = qobject_cast<QToolButton*>(button);
            if (tool && tool->arrowType() != Qt::NoArrow) continue;
            if (tool && tool->defaultAction() && tool->defaultAction()->menu() &&
                tool->defaultAction()->objectName().endsWith(QLatin1String("Arrow")))
                continue;
            // A style sheet can give the button a picture or a colour that the properties read
            // here do not show.
            if (!button->styleSheet().isEmpty()) continue;
            EXPECT_FALSE(button->text().trimmed().isEmpty() && button->icon().isNull())
                << "blank button: " << button->objectName().toStdString() << " in "
                << (button->parentWidget() ? button->parentWidget()->objectName().toStdString() : std::string());
        }
    }
}

} // namespace

namespace {

// Commands the walk does not give, and why.
struct TSkipped {
    // Matched without regard to the menu the command is in. The patterns are anchored at both
    // ends, so a part of a name is not enough unless the pattern itself allows more with a
    // trailing wildcard.
    const char* Pattern; // a regular expression over the action's object name
    // Printed at the end of the run beside the path of the skipped command, so it completes a
    // sentence about that command.
    const char* Reason;
};
// A command whose name fits no row is given. One that ends the program, leaves the database or
// needs something outside this machine must therefore be added here, or it breaks off the walk for
// all commands after it.
const TSkipped SkippedCommands[] = {
    {"^FileExitMI$", "ends the program"},
    {"^(FileOpenMI|FileNewMI|FileNewDropbox|FileHistory.*|FileRestore.*|FileOpenDropbox.*)$",
     "switches to another database file"},
    {"^(FileSync.*|Sync.*|SendReceive.*|ReceiveAll|SendAll|Subs.*|Cloud.*|FileSubscriptions.*)$",
     "reaches sync services outside this machine"},
    {"^(HelpNewVerMI|CheckNewVersion.*)$", "asks the maker's server for a new version"},
    {"^OfflineMI$", "leaves the program offline for the rest of the walk"},
    {"^(Lock.*|FileLock.*|ProgramLock.*)$", "locks the program until a password is typed"},
};

QString SkipReason(const QAction* Action) {
    // The first row that fits decides, and an empty result means that the command may be given.
    // "FileSyncAddMI", for example, fits the row for sync services through its beginning
    // "FileSync" and gets that reason.
    for (const TSkipped& skipped : SkippedCommands)
        if (QRegularExpression(QString::fromLatin1(skipped.Pattern)).match(Action->objectName()).hasMatch())
            return QString::fromLatin1(skipped.Reason);
    return QString();
}

} // namespace

TEST_F(WalkAfterRestart, everyEnabledCommandOfEveryModuleRunsWithoutAnUnexpectedError) {
    // A set, because commands of the main menu are met again in each of the eight modules and
    // should be listed once.
    QSet<QString> skipped;
    for (int view : WalkModules) {
        int given = 0;
        OpenFromGoMenu(view);
        if (HasFatalFailure()) return;
        SCOPED_TRACE(WalkModuleName(view).toStdString());
        // The list is taken once; a command may change the menus, so each
        // action is checked again just before it is given.
        QList<QPointer<QAction>> actions;
        // Guarded pointers, since a command may destroy actions that are still ahead in the list.
        // Such an entry turns null and is passed over.
        for (QAction* a : ReachableActions()) actions << a;
        for (const QPointer<QAction>& action : actions) {
            if (!action || action->menu() || action->isSeparator() || qobject_cast<QWidgetAction*>(action.data()))
                continue;
            if (!action->isVisible() || !action->isEnabled()) continue;
            const QString path = MenuPath(action);
            if (const QString reason = SkipReason(action); !reason.isEmpty()) {
                skipped.insert(path + QStringLiteral(": ") + reason);
                continue;
            }
            // The command before may have switched to another module. The walk goes back first, so
            // that each command is given in the module whose list it came from.
            if (vexawalk::CurrentModule() != view) OpenFromGoMenu(view);
            if (HasFatalFailure()) return;
            SCOPED_TRACE(path.toStdString());
            action->trigger();
            ++given;
            Spin(20);
            // Closes what the command has opened, so that the next one starts from the main window
            // alone. Only then are the failures taken, so errors raised while closing are also put
            // down to this command.
            CloseOtherWindows();
            for (const QString& failure : TakeFailures())
                ADD_FAILURE() << path.toStdString() << ": " << failure.toStdString();
            // These two end the case at once: without the main window or the database every
            // further command would fail as well and hide the one that caused it.
            ASSERT_TRUE(Form().Widget()->isVisible()) << path.toStdString() << " closed the main window";
            ASSERT_TRUE(Form().Connected()) << path.toStdString() << " closed the database";
        }
        SaveScreenshot(WalkModuleName(view) + QStringLiteral("-after-commands"));
        std::printf("%s: %d commands given, windows closed: %s\n", qPrintable(WalkModuleName(view)), given,
                    qPrintable(TakeClosedWindows().join(QStringLiteral(", "))));
    }
    QStringList lines(skipped.begin(), skipped.end());
    lines.sort();
    for (const QString& line : lines) std::printf("skipped: %s\n", qPrintable(line));
}

// ---- The composer's menu bar and main toolbar ----------------------------------------------------

// Every entry of the composer's menu bar and of its main toolbar shows a
// caption (no blank button, none named by its object), and each entry that
// neither sends nor closes the window is given without an unexpected error.
TEST_F(WalkAfterRestart, theComposersMenuBarAndMainToolbarEntriesCarryCaptionsAndRunWithoutErrors) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk composer bars"));
    ASSERT_TRUE(::OpenMessageEditor(account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("walker@example.test?subject=Walk bars&body=Walk bars body")));
    ASSERT_TRUE(SpinUntil([] { return MessageEditorsList().size() == 1; }, 5000)) << "no composer opened";
    TMessageEditForm* composer = MessageEditorsList().first();
    ASSERT_TRUE(SpinUntil([&] { return composer->isVisible(); }, 5000));
    QPointer<TMessageEditForm> alive(composer);
    ASSERT_NE(composer->TopPan, nullptr);
    ASSERT_NE(composer->StdBB, nullptr);
    EXPECT_TRUE(composer->TopPan->isVisibleTo(composer));
    EXPECT_TRUE(composer->StdBB->isVisibleTo(composer));
    QList<QPointer<QAction>> entries;
    // Collects the entries of a menu and of its submenus to any depth. It is a std::function
    // because a lambda held by auto could not call itself by name. The signal is sent first, since
    // some menus are filled only when they open. An entry with a submenu is added as well, so its
    // caption is checked too.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            entries << a;
            if (a->menu()) collect(a->menu());
        }
    };
    int menus = 0;
    // Goes through the menu bar first. The number of menus is compared with 8 afterwards, so an
    // added menu has to be counted here.
    for (QAction* top : composer->TopPan->actions()) {
        EXPECT_FALSE(ShownCaption(top).isEmpty()) << "a menu of the menu bar without a caption";
        ++menus;
        if (top->menu()) collect(top->menu());
    }
    EXPECT_EQ(menus, 8);
    for (QAction* item : composer->StdBB->actions()) {
        if (IsToolbarSeparator(item) || !item->isVisible()) continue;
        QWidget* widget = composer->StdBB->widgetForAction(item);
        // The toolbar must have made a widget for each visible entry. For a button the caption,
        // the tool tip and the difference from the object name are checked; other widgets such as
        // boxes have no caption and need at least a tool tip.
        ASSERT_NE(widget, nullptr) << item->objectName().toStdString();
        if (auto* button = qobject_cast<QToolButton*>(widget)) {
            EXPECT_FALSE(button->text().trimmed().isEmpty()) << "a blank button: " << item->objectName().toStdString();
            EXPECT_NE(button->text(), item->objectName());
            EXPECT_FALSE(button->toolTip().isEmpty()) << item->objectName().toStdString();
            // An action that is in a menu and on the toolbar comes into the list twice and is then
            // given twice, once for each place a user can reach it from.
            entries << item;
        } else {
            EXPECT_FALSE(widget->toolTip().isEmpty()) << "the box on the toolbar names what it sets";
        }
    }
    for (const QPointer<QAction>& entry : entries)
        if (entry && !entry->menu())
            EXPECT_FALSE(ShownCaption(entry).isEmpty()) << "an entry without a caption: " << entry->objectName().toStdString();
    // What sends, stores as a template or closes the window is left alone;
    // a new message opens a second composer, closed again. The tag picker
    // opens and is closed by the walk as Escape would.
    const QSet<QString> left{QStringLiteral("Send"), QStringLiteral("SendTBI"), QStringLiteral("SendLater"),
                             QStringLiteral("FileCloseMI"), QStringLiteral("FileSaveTemplateMI"),
                             QStringLiteral("SaveTemplateMI")};
    int given = 0;
    for (const QPointer<QAction>& entry : entries) {
        // If an entry has closed the composer, the remaining ones are not tried. The loop ends
        // here, and the assertion after it reports the loss.
        if (!alive) break;
        if (!entry || entry->menu() || left.contains(entry->objectName())) continue;
        if (!entry->isVisible() || !entry->isEnabled()) continue;
        SCOPED_TRACE(entry->objectName().toStdString());
        // A switch is given twice: the bars, the fields and the OpenPGP
        // choices end as they began.
        const bool toggle = entry->isCheckable() && !entry->actionGroup();
        entry->trigger();
        Spin(20);
        if (toggle) entry->trigger();
        ++given;
        Spin(20);
        // Entries such as the one for a new message open another composer. It is closed here so
        // that the next entry finds only the one under test.
        for (TMessageEditForm* other : MessageEditorsList())
            if (other != composer) other->close();
        for (const QString& failure : TakeFailures()) ADD_FAILURE() << failure.toStdString();
    }
    // Guards against a run that passes because nearly every entry was disabled or invisible and
    // nothing was done.
    EXPECT_GT(given, 30);
    // The tag picker is named because it shows that dialogs opened by the entries really appeared
    // and were closed by the walk.
    EXPECT_TRUE(TakeClosedWindows().contains(QStringLiteral("SelectTagsDialog"))) << "the tag picker was not shown";
    ASSERT_TRUE(alive) << "an entry closed the composer";
    EXPECT_TRUE(composer->TopPan->isVisibleTo(composer));
    EXPECT_TRUE(composer->StdBB->isVisibleTo(composer));
    Spin(100);
    SaveScreenshot(QStringLiteral("composer-bars"), composer);
    // Closing asks whether to keep the changes: No leaves nothing stored.
    CloseDiscardingChanges(composer);
    accounts.DeleteAccount(account->GetidAccount());
}

// The notes window shows the zoom in its status bar: the page tabs below
// the text stand alone in their row and are as high as their tabs.
TEST_F(Walk, theNotesWindowShowsThePageTabsOfTheChosenNote) {
    // Although it stands below the cases for the second start, this case belongs to the Walk suite
    // and so runs in the first start with the others of that suite.
    OpenFromGoMenu(vmNotes);
    ASSERT_TRUE(ClickShownRow(QStringLiteral("Welcome")));
    QWidget* frame = Form().ActiveForm()->findChild<QWidget*>(QStringLiteral("RichEditFrame1"));
    ASSERT_NE(frame, nullptr);
    QWidget* strip = nullptr;
    // The tab control is recognised by its class name, so its header is not needed here. If there
    // are several, the last one found is used.
    for (QWidget* w : frame->findChildren<QWidget*>())
        if (w->inherits("TVexaTabControl")) strip = w;
    ASSERT_NE(strip, nullptr);
    // The strip gets its height only with the layout after the note is chosen, hence the wait. A
    // strip that is visible but squeezed to less than 16 pixels counts as not shown.
    EXPECT_TRUE(SpinUntil([strip] { return strip->isVisible() && strip->height() >= 16; }, 5000))
        << "the page tabs are " << strip->height() << " pixels high";
    // The strip may be nested several levels deep, so its position is converted into the
    // coordinates of the editor frame. Only then can the two rectangles be compared.
    const QRect shown(strip->mapTo(frame, QPoint(0, 0)), strip->size());
    EXPECT_TRUE(frame->rect().contains(shown)) << "the page tabs lie outside the editor";
    SaveScreenshot(QStringLiteral("notes-page-tabs"));
}
