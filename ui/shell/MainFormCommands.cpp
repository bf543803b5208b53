// The File, Go, new-item, options, users and Help commands of the main
// window (thin handlers over the database operations and the dialogs of
// other subsystems, each with its guard and update rule), and the
// account-error indicator of status panel 3.
#include "core/items/RowWrites.h"
#include "ui/shell/MainForm.h"
#include "ui/shell/NotesShell.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/SyncProfile.h"
#include "core/settings/Folders.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/GlobalHotKeys.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/DropboxShell.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#ifndef VEXA_SHELL_SUPPORT_ADDRESS
#define VEXA_SHELL_SUPPORT_ADDRESS "support@vexaplanner.example"
#endif

std::function<bool(QWidget* Owner, const QString& Folder, QString& FileName)> TMainForm::FOpenDatabaseDialog =
    [](QWidget* Owner, const QString& Folder, QString& FileName) {
        QFileDialog dialog(Owner, QString(), Folder, QStringLiteral("VexaPlanner (*%1)").arg(DBFileExt));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(DBFileExt.mid(1));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        FileName = dialog.selectedFiles().first();
        return true;
    };

namespace {

const QString CommandsWarningPrefix = QStringLiteral("     ") + QChar(0x26A0) + u' ';

// A connection name whose colon comes after the second character names a
// database on a server; anything else is a local file.
bool CommandsIsLocalName(const QString& Name) {
    const qsizetype colon = Name.indexOf(u':');
    return colon < 0 || colon == 1;
}

// The module and item kind of a new-item Tag.
struct TCommandsNewItem {
    int Module;
    TItemType Kind;
};
TCommandsNewItem CommandsNewItemOf(int Tag) {
    switch (Tag) {
        case -131: return {miCalendar, itTask};
        case -132: return {miToDo, itToDo};
        case -133: return {miNotes, itNote};
        case -134: return {miContacts, itContact};
        case -8005: return {miPasswords, itPassEntry};
        default: return {miMail, itMessage};
    }
}

// The modules a command belongs to (bit 8 + module index, as
// IsActionModuleEnabled reads them). Kept apart from "GroupIndex", whose
// bytes the menu merge reads as the menu group and the owning module.
constexpr const char* CommandsModulesProperty = "ModuleGroupIndex";

constexpr int CommandsModuleGroup(int Module) {
    return 1 << (8 + Module);
}

// A double click on the no-database notice opens a database.
class TCommandsDblClickFilter : public QObject {
public:
    TCommandsDblClickFilter(QObject* Parent, std::function<void()> OnDblClick)
        : QObject(Parent), FOnDblClick(std::move(OnDblClick)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonDblClick) {
            FOnDblClick();
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FOnDblClick;
};

QString CommandsFormat(int Text, const QString& Value) {
    QString text = GetLangStr(Text);
    text.replace(QStringLiteral("%s"), Value);
    return text;
}

// "No web browser could open the page. You find it at: %s".
constexpr int CommandsNoBrowserText = 8151;

// A page of the web site; without a browser that opens it the user is told
// where it is, instead of nothing happening.
void CommandsOpenWebPage(const QString& Url) {
    OpenWebPage(Url, [Url] {
        ShowMessageBox(CommandsFormat(CommandsNoBrowserText, Url), ProgramTitle, MB_OK | MB_ICONINFORMATION);
    });
}

} // namespace

bool TMainForm::IsLocalDatabaseName(const QString& Name) {
    return CommandsIsLocalName(Name);
}

QAction* TMainForm::CommandAction(const QString& Name) const {
    return findChild<QAction*>(Name);
}

// ---- Creation ---------------------------------------------------------------------

void TMainForm::InstallCommands() {
    FHotKeys = std::make_shared<TGlobalHotKeys>([this](int Id) { WMHotKey(quint64(Id)); });
    const auto make = [this](const char* Name, int Tag, std::function<void()> OnExecute) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(Name));
        if (Tag != 0) SetTag(action, Tag);
        connect(action, &QAction::triggered, this, [OnExecute = std::move(OnExecute)] { OnExecute(); });
        addAction(action);
        return action;
    };
    // File menu, before Exit.
    const auto file = [this](QAction* Action) {
        if (FileExitMI && FileMI->actions().contains(FileExitMI)) FileMI->insertAction(FileExitMI, Action);
        else FileMI->addAction(Action);
    };
    const auto fileSeparator = [this] {
        QAction* separator = new QAction(FileMI);
        separator->setSeparator(true);
        if (FileExitMI && FileMI->actions().contains(FileExitMI)) FileMI->insertAction(FileExitMI, separator);
        else FileMI->addAction(separator);
    };
    // The new-item actions, each belonging to its module.
    const struct {
        const char* Name;
        int Tag;
    } inserts[] = {{"InsertTask", -131}, {"InsertToDo", -132},   {"InsertNote", -133},
                   {"InsertContact", -134}, {"InsertMessage", -135}, {"InsertPass", -8005}};
    for (const auto& row : inserts) {
        const int tag = row.Tag;
        QAction* action = make(row.Name, tag, [this, tag] { InsertModeMIClick(tag); });
        action->setProperty(CommandsModulesProperty, CommandsModuleGroup(CommandsNewItemOf(tag).Module));
        file(action);
    }
    fileSeparator();
    file(make("FileNew", -9141, [this] { FileNewExecute(); }));
    file(make("FileOpenMI", -102, [this] { FileOpenMIClick(); }));
    file(make("FileOpenDropBoxMI", -3219, [this] { FileOpenDropBoxMIClick(); }));
    file(make("FileConnectMI", -3312, [this] { FileConnectMIClick(); }));
    file(make("FileSave", -103, [this] { FileSaveExecute(); }));
    file(make("FileSaveAs", -104, [this] { FileSaveAsExecute(); }));
    file(make("FileSaveToDropbox", -9142, [this] { FileSaveToDropboxExecute(); }));
    file(make("FileClose", -41, [this] { FileCloseExecute(); }));
    file(make("FilePassword", -106, [this] { FilePasswordExecute(); }));
    file(make("FileDBMan", -9143, [this] { FileDBManExecute(); }));
    fileSeparator();
    const char* history[] = {"FileHistory1", "FileHistory2", "FileHistroy3", "FileHistory4", "FileHistory5"};
    for (int k = 0; k < 5; ++k) {
        QAction* action = make(history[k], 0, [this, k] { FileHistoryExecute(k); });
        SetTag(action, k);
        file(action);
    }
    fileSeparator();
    if (FileExitMI) SetTag(FileExitMI, -109);
    // Go to module: the help context is the view index.
    const char* goNames[] = {"GoToday", "GoTasks", "GoToDos", "GoNotes", "GoContacts", "GoMail", "GoPass", "GoTrash"};
    const int goViews[] = {vmToday, vmCalendar, vmTasks, vmNotes, vmContacts, vmMail, vmPasswords, vmTrash};
    for (int i = 0; i < ViewCount; ++i) {
        const int view = goViews[i];
        QAction* action = make(goNames[i], -ModuleCaptionText(view), [this, view] { GoExecute(view); });
        action->setProperty("HelpContext", view);
        action->setProperty(CommandsModulesProperty, CommandsModuleGroup(view));
        GoMI->addAction(action);
    }
    // Tools.
    ToolsMI->addSeparator();
    ToolsMI->addAction(make("ToolsOptionsMI", -156, [this] {
        ToolsOptionsMIClick(CommandAction(QStringLiteral("ToolsOptionsMI")), false);
    }));
    ToolsMI->addAction(make("Users", -9144, [this] { UsersExecute(); }));
    ToolsMI->addAction(make("ViewShowStickies", -9147, [] {
        if (IStickyNotesShell* stickies = ShellInterfaceOrLog<IStickyNotesShell>("IStickyNotesShell"))
            stickies->ShowStickyNotes();
    }));
    // Help.
    HelpMI->addAction(make("HelpContentsMI", -161, [this] { HelpContentsMIClick(); }));
    HelpMI->addAction(make("HelpSubscribeMI", -169, [this] { HelpSubscribeMIClick(); }));
    HelpMI->addAction(make("HelpSuppForumMI", -3215, [this] { HelpSuppForumMIClick(); }));
    HelpMI->addAction(make("HelpEmailSuppMI", -162, [this] { HelpEmailSuppMIClick(); }));
    HelpMI->addSeparator();
    HelpMI->addAction(make("HelpNewVerMI", -9145, [this] { HelpNewVerMIClick(); }));
    HelpMI->addAction(make("HelpAboutMI", -9146, [] {
        if (IAboutShell* about = ShellInterfaceOrLog<IAboutShell>("IAboutShell")) about->ShowAboutWindow();
    }));
    // The navigation panel's menu opens the modules page.
    if (auto* navOptions = findChild<QAction*>(QStringLiteral("NavPanOptMI")))
        connect(navOptions, &QAction::triggered, this, [this, navOptions] { ToolsOptionsMIClick(navOptions, false); });
    // The menus' items follow their rules when they open.
    for (QMenu* menu : {FileMI, GoMI, ToolsMI}) connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
    connect(HelpMI, &QMenu::aboutToShow, this, [this] { HelpMIPopup(); });
    if (NoDBOpenLab) NoDBOpenLab->installEventFilter(new TCommandsDblClickFilter(this, [this] { FileOpenMIClick(); }));
    // The zoom reset is a key of the active main window only.
    ZoomResetHK = new QAction(this);
    ZoomResetHK->setObjectName(QStringLiteral("ZoomResetHK"));
    ZoomResetHK->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0));
    ZoomResetHK->setShortcutContext(Qt::WindowShortcut);
    connect(ZoomResetHK, &QAction::triggered, this, [this] { WMHotKey(quint64(ZoomResetHotKey)); });
    addAction(ZoomResetHK);
    // The status bar shows account errors through this unit (0: the last again).
    FShowAccountErrorStep = [this](int Which) { ShowAccountError(Which == 0 ? -1 : Which); };
    // Show or hide the program: its hot key lives as long as the window.
    RegisterGlobalHotKey(100);
    UpdateCommands();
}

void TMainForm::UpdateCommands() {
    // Runs from menus, timers and the close sequence: a database that went
    // away while a rule reads it leaves the commands as they were.
    try {
        UpdateCommandStates();
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("commands not updated: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TMainForm::UpdateCommandStates() {
    const auto set = [this](const char* Name, bool Visible, bool Enabled) {
        if (QAction* action = CommandAction(QString::fromLatin1(Name))) {
            action->setVisible(Visible);
            action->setEnabled(Visible && Enabled);
        }
    };
    for (const char* name :
         {"InsertTask", "InsertToDo", "InsertNote", "InsertContact", "InsertMessage", "InsertPass"}) {
        QAction* action = CommandAction(QString::fromLatin1(name));
        if (!action) continue;
        const TActionState state = InsertUpdate(TagOf(action), action->property(CommandsModulesProperty).toInt());
        action->setVisible(state.Visible);
        action->setEnabled(state.Enabled);
    }
    set("FileNew", true, FileNewEnabled());
    const bool dropbox = ShellInterface<IDropboxShell>() != nullptr;
    set("FileOpenDropBoxMI", dropbox, true);
    const bool databaseAdmin = ShellInterface<IDatabaseAdminShell>() != nullptr;
    set("FileConnectMI", databaseAdmin, true);
    set("FileSave", true, FileSaveEnabled());
    set("FileSaveAs", true, FileSaveAsEnabled());
    set("FileSaveToDropbox", dropbox, FileSaveToDropboxEnabled());
    set("FileClose", true, Connected());
    set("FilePassword", FilePasswordUpdate(), true);
    set("FileDBMan", databaseAdmin, Connected());
    const char* history[] = {"FileHistory1", "FileHistory2", "FileHistroy3", "FileHistory4", "FileHistory5"};
    for (int k = 0; k < 5; ++k) {
        QAction* action = CommandAction(QString::fromLatin1(history[k]));
        if (!action) continue;
        const TActionState state = FileHistoryState(k);
        action->setVisible(state.Visible);
        action->setEnabled(state.Enabled);
        if (state.Visible) action->setText(FileHistoryCaption(k));
    }
    for (const char* name : {"GoToday", "GoTasks", "GoToDos", "GoNotes", "GoContacts", "GoMail", "GoPass", "GoTrash"}) {
        QAction* action = CommandAction(QString::fromLatin1(name));
        if (action) action->setVisible(IsActionModuleEnabled(action->property(CommandsModulesProperty).toInt()));
    }
    set("ToolsOptionsMI", ShellInterface<IOptionsShell>() != nullptr, true);
    set("Users", UsersVisible(), true);
    set("ViewShowStickies", ShellInterface<IStickyNotesShell>() != nullptr && ModuleEnabled[miNotes], true);
    set("HelpAboutMI", ShellInterface<IAboutShell>() != nullptr, true);
}

// ---- File -------------------------------------------------------------------------------

bool TMainForm::FileNewEnabled() const {
    return !FOpening;
}

bool TMainForm::FileSaveEnabled() const {
    return Connected();
}

bool TMainForm::FileSaveAsEnabled() const {
    return Connected() && CommandsIsLocalName(FDB->DatabaseName()) && FDropboxName.isEmpty();
}

bool TMainForm::FileSaveToDropboxEnabled() const {
    return Connected() && CommandsIsLocalName(FDB->DatabaseName());
}

void TMainForm::FileNewExecute() {
    if (!FileNewEnabled()) return;
    if (!CloseItemWindows() || !ConfirmCloseNewDatabase()) return;
    if (Connected()) {
        if (ShowMessageBoxOwned(this, GetLangStr(197), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        DBClose(false);
    }
    CreateNewDatabase(QString());
}

void TMainForm::FileOpenMIClick() {
    QString chosen;
    if (!FOpenDatabaseDialog || !FOpenDatabaseDialog(this, Settings::Files::LastDir.Get(), chosen)) return;
    QString folder = QFileInfo(chosen).absolutePath();
    if (!folder.endsWith(u'/')) folder += u'/';
    Settings::Files::LastDir = folder;
    DBOpen(chosen, true, -1, true);
}

void TMainForm::FileOpenDropBoxMIClick() {
    IDropboxShell* dropbox = ShellInterfaceOrLog<IDropboxShell>("IDropboxShell");
    if (!dropbox) return;
    if (!CheckOnline(this, false)) return;
    if (!CloseItemWindows() || !ConfirmCloseNewDatabase()) return;
    QString dropboxPath;
    if (!dropbox->ChooseDropboxFile(dropboxPath)) return;
    // The last component names the local copy in the data folder; it comes
    // from outside, so it is reduced to a plain file name first.
    const QString last = dropboxPath.section(u'/', -1);
    const QString name = ValidFileName(last);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return;
    const QString local = DataDir + name;
    DBClose(false);
    QString token;
    QString refreshToken;
    QString revision;
    if (!dropbox->DropboxDownloadDatabase(local, dropboxPath, token, refreshToken, revision)) return;
    if (!DBOpen(local, true, -1, false)) return;
    FDropboxName = dropboxPath;
    FDropboxToken.clear();
    FDropboxRefreshToken = refreshToken;
    FDropboxRevision = revision;
    UpdateCaption();
    WriteDatabaseParams(*FDB, {{"DropboxName", FDropboxName},
                               {"DropboxToken", StoredDropboxToken()},
                               {"DropboxTokenSecret", QString()},
                               {"DropboxRevision", FDropboxRevision}});
    dropbox->StartDropboxWatcher(FDropboxName, FDropboxToken, FDropboxRefreshToken, FDropboxRevision);
}

void TMainForm::FileConnectMIClick() {
    IDatabaseAdminShell* admin = ShellInterfaceOrLog<IDatabaseAdminShell>("IDatabaseAdminShell");
    if (!admin) return;
    if (!CloseItemWindows() || !ConfirmCloseNewDatabase()) return;
    QString connection;
    if (!admin->ShowConnectDialog(connection) || connection.isEmpty()) return;
    DBOpen(connection, true, -1, true);
}

void TMainForm::FileSaveExecute() {
    if (!FileSaveEnabled()) return;
    if (IsTempDatabase(FDB->DatabaseName())) SaveDatabaseAs();
    else DBSave();
}

void TMainForm::FileSaveAsExecute() {
    if (FileSaveAsEnabled()) SaveDatabaseAs();
}

void TMainForm::FileSaveToDropboxExecute() {
    if (!FileSaveToDropboxEnabled() || !CheckOnline(this, false)) return;
    IDropboxShell* dropbox = ShellInterfaceOrLog<IDropboxShell>("IDropboxShell");
    if (!dropbox) return;
    if (FDropboxName.isEmpty()) {
        dropbox->MoveToDropbox();
        return;
    }
    // The upload needs the database quiet.
    DBSave();
    ReleaseViews();
    ShowModuleUI(false);
    DBStopThreads();
    struct TRestart {
        TMainForm& Form;
        ~TRestart() {
            Form.DBStartThreads(false);
            Form.ShowModuleUI(true);
            Form.RestoreViews();
        }
    } restart{*this};
    // The shared upload closes the file, stores the new revision and
    // watches the copy again.
    try {
        UploadDatabaseToDropbox(true);
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("Dropbox upload failed: %1").arg(QString::fromUtf8(e.what())));
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

void TMainForm::FileCloseExecute() {
    if (!Connected()) return;
    if (FActiveForm && FActiveForm->FLoading) return;
    if (!CloseItemWindows() || !ConfirmCloseNewDatabase()) return;
    DBClose(false);
}

void TMainForm::FileDBManExecute() {
    if (!Connected()) return;
    if (IDatabaseAdminShell* admin = ShellInterfaceOrLog<IDatabaseAdminShell>("IDatabaseAdminShell"))
        admin->ShowDatabaseManager(*FDB);
}

TMainForm::TActionState TMainForm::FileHistoryState(int Index) const {
    TActionState state;
    state.Visible = Index >= 0 && Settings::Files::RecentFiles.Get().size() > Index;
    state.Enabled = state.Visible && !FOpening;
    return state;
}

QString TMainForm::FileHistoryCaption(int Index) const {
    return QStringLiteral("%1 %2").arg(Index + 1).arg(Settings::Files::RecentFiles.Get().value(Index));
}

void TMainForm::FileHistoryExecute(int Index) {
    if (!FileHistoryState(Index).Enabled) return;
    const QString stored = Settings::Files::RecentFiles.Get().value(Index);
    const QString name = ExpandDatabasePath(stored);
    // A server's database is opened without looking for a file.
    if (!ExtractDBServer(name).isEmpty() || QFileInfo::exists(name)) {
        DBOpen(name, true, -1, true);
        return;
    }
    if (ShowMessageBoxOwned(this, CommandsFormat(2634, name), GetLangStr(81), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    QStringList recent = Settings::Files::RecentFiles.Get();
    if (Index < recent.size() && recent.at(Index) == stored) recent.removeAt(Index);
    else recent.removeAll(stored);
    Settings::Files::RecentFiles = recent;
    UpdateCommands();
}

void TMainForm::FileExitExecute() {
    if (FileExitMI) FileExitMI->trigger();
}

// ---- Go and new items ---------------------------------------------------------------------

void TMainForm::GoExecute(int ViewIndex) {
    if (ViewIndex < 0 || ViewIndex >= ViewCount || !ModuleEnabled[size_t(ViewIndex)]) return;
    raise();
    activateWindow();
    SetViewMode(ViewIndex);
}

TMainForm::TActionState TMainForm::InsertUpdate(int Tag, int GroupIndex) const {
    TActionState state;
    state.Visible = !FOpening && Connected() && IsActionModuleEnabled(GroupIndex);
    state.Enabled = state.Visible;
    if (state.Enabled && Tag == -135) {
        IMailAccountsShell* accounts = ShellInterface<IMailAccountsShell>();
        state.Enabled = accounts && accounts->DefaultMailAccount(*FDB) != 0;
    }
    return state;
}

void TMainForm::InsertModeMIClick(int Tag) {
    // A modal dialog keeps the main window disabled.
    if (QApplication::activeModalWidget()) return;
    const TCommandsNewItem item = CommandsNewItemOf(Tag);
    const quint32 bit = 1u << item.Module;
    const bool wasLocked = (LockedModules.load() & bit) != 0;
    if (wasLocked) {
        if (!DBCheckPassword(false)) return;
        LockedModules &= ~bit;
    }
    if (item.Module == miNotes) {
        if (isMinimized() || !isVisible()) {
            // The password was just given: the restore's gate does not ask
            // again (it asks for locked modules only).
            const quint32 locks = LockedModules.load();
            if (wasLocked) LockedModules = 0;
            RestoreFromTray();
            if (wasLocked) LockedModules = locks;
        }
        raise();
        activateWindow();
        SetViewMode(vmNotes);
    }
    EditItem(0, int(item.Kind), false, QString(), nullptr);
    if (wasLocked && (isMinimized() || !isVisible())) LockedModules |= bit;
}

// ---- Options and users ----------------------------------------------------------------------

QString TMainForm::OptionsPageFor(int Tag) {
    switch (Tag) {
        case -3213: return QStringLiteral("ModulesTS");
        case -6449: return QStringLiteral("SpamTS");
        case -731: return QStringLiteral("SpellingTS");
        case -1665: return QStringLiteral("TranslationTS");
        default: break;
    }
    // Toolbar menu items name their page by a positive Tag.
    return Tag > 0 ? QString::number(Tag) : QString();
}

void TMainForm::ToolsOptionsMIClick(QObject* Sender, bool FromControl) {
    IOptionsShell* options = ShellInterfaceOrLog<IOptionsShell>("IOptionsShell");
    if (!options) return;
    CollapseNavPanel();
    if (FActiveForm) FActiveForm->SaveData();
    bool reconnect = false;
    if (!options->ShowOptionsDialog(reconnect, OptionsPageFor(TagOf(Sender)))) return;
    QCoreApplication::processEvents();
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("settings not written: %1").arg(QString::fromUtf8(e.what())));
    }
    LockedModules = 0;
    if (AutoSaveTimer) AutoSaveTimer->setInterval(Settings::Options::AutoSaveTime * 60000);
    UpdateShortCuts();
    FontSizeChanged();
    if (!Connected()) return;
    if (reconnect && FromControl) {
        ReopenDatabase();
        return;
    }
    if (FActiveForm) FActiveForm->UpdateData();
    if (FSubForm && FSubForm->isVisible()) FSubForm->UpdateData();
    for (const QPointer<QWidget>& pane : FSideBarPanes)
        if (auto* form = dynamic_cast<TSyncForm*>(pane.data()); form && form != FSubForm && form->isVisible())
            form->UpdateData();
    if (IStickyNotesShell* stickies = ShellInterface<IStickyNotesShell>()) stickies->RefreshStickyNotes(true);
    ArrangeNavPanel();
    LanguageChanged();
}

bool TMainForm::UsersVisible() const {
    return Connected() && FDB->SecurityServiceEnabled() && ShellInterface<IDatabaseAdminShell>() != nullptr;
}

void TMainForm::UsersExecute() {
    if (!UsersVisible()) return;
    ShellInterface<IDatabaseAdminShell>()->ShowUsersDialog(*FDB);
}

// ---- Help -------------------------------------------------------------------------------------

void TMainForm::HelpContentsMIClick() {
    CommandsOpenWebPage(WebsiteURL + QStringLiteral("help/"));
}

void TMainForm::HelpSubscribeMIClick() {
    CommandsOpenWebPage(WebsiteURL + QStringLiteral("newsletter/"));
}

void TMainForm::HelpSuppForumMIClick() {
    CommandsOpenWebPage(WebsiteURL + QStringLiteral("forum/"));
}

QString TMainForm::SupportMailSubject() {
    return ProgramTitle + QStringLiteral("  ") + ProgramVersion + QStringLiteral(" (Build ") +
           QString::number(ExeBuildNumber) + u')';
}

QString TMainForm::SupportMailBody() {
    return QStringLiteral("Dear Support,\r\n\r\nProblem description:\r\n\r\n");
}

void TMainForm::HelpEmailSuppMIClick() {
    ComposeMail(SupportMailSubject(), SupportMailBody(), QStringLiteral(VEXA_SHELL_SUPPORT_ADDRESS));
}

void TMainForm::HelpMIPopup() {
    if (QAction* check = CommandAction(QStringLiteral("HelpNewVerMI")))
        check->setVisible(!Packaged);
    UpdateCommands();
}

// ---- Account errors -------------------------------------------------------------------------

void TMainForm::ShowAccountError(int Id) {
    QLabel* panel = StatusPanel(3);
    if (!panel) return;
    // The clipboard countdown owns the panel; nothing before the accounts
    // are there or while the database closes.
    if (FClearCBTimer && FClearCBTimer->isActive()) return;
    if (!Connected() || FOpening || FClosing) return;
    const int shown = panel->property("Tag").toInt();
    if (Id == -1 && !FErrorAccounts.isEmpty()) Id = FErrorAccounts.last();
    if (Id >= -3 && Id <= -1) {
        if (Id == -2) FErrorAccounts.removeIf([](int Entry) { return Entry > 0; });
        if (Id == -3) FErrorAccounts.removeIf([](int Entry) { return Entry < -3; });
        const bool warning = panel->text().contains(QChar(0x26A0));
        if ((warning && FErrorAccounts.isEmpty()) || Id == -1 || shown == Id) {
            SetStatusText(QString(), QString(), 0);
            StatusBar1Resize(nullptr);
        }
        return;
    }
    QString caption;
    int tag = 0;
    if (Id < -3) {
        if (!FSyncAccounts) FSyncAccounts = std::make_unique<TThreadParamList>(*FDB);
        FSyncAccounts->LoadAll();
        const TThreadParam* profile = FSyncAccounts->FindParam(-Id);
        caption = CommandsWarningPrefix + CommandsFormat(8665, profile ? profile->Name() : QString());
        tag = -3;
    } else {
        IMailAccountsShell* accounts = ShellInterface<IMailAccountsShell>();
        caption = CommandsWarningPrefix + CommandsFormat(8660, accounts ? accounts->MailAccountName(Id) : QString());
        tag = -2;
    }
    FErrorAccounts.removeAll(Id);
    FErrorAccounts.append(Id);
    // One listed account keeps its own text; several share the general one.
    if (FErrorAccounts.size() > 1) caption = CommandsWarningPrefix + GetLangStr(8661);
    SetStatusText(caption, GetLangStr(8666), tag);
    StatusBar1Resize(nullptr);
}
