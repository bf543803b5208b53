// The File menu's Import submenu: thin drivers that ask for the files,
// choose the target list from the module the user looks at, run the
// importer of the import and export part under a progress status, report
// the count and show the receiving module. Also the shared file dialogs and
// the opening rule the Export submenu shares.
#include "ui/shell/MainForm.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ContactsShell.h"

#include "core/db/schema/Database.h"
#include "core/items/CalendarServices.h"
#include "core/items/MailSeam.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ExchangeDialogsShell.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/OutlookShell.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToDosShell.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

// Carries an import from a menu click to the list that receives it, and keeps the menu entries in
// step with the program's state. A typical command first checks the database and the interface it
// needs, then gets its files through the replaceable dialog function FFileDialog, runs the
// importer and switches to the module that received the items. InstallFileCommands builds the
// entries once; every later opening of the menus places entries that were made elsewhere and works
// out again what is visible and enabled. Importers are reached only through shell interfaces,
// which may be absent, so a null interface ends a command quietly.
std::function<bool(QWidget* Owner, const TMainForm::TFileDialogRequest& Request, QStringList& Files)>
    TMainForm::FFileDialog = [](QWidget* Owner, const TFileDialogRequest& Request, QStringList& Files) {
        QFileDialog dialog(Owner, QString(), Request.Folder);
        dialog.setNameFilters(QtFileFilters(Request.Filter));
        // The name filters match in any case unless QDir::CaseSensitive is set.
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
        // Saving accepts a name that does not exist yet, while opening insists on existing files.
        // Request.MultiSelect therefore has no effect on a save dialog.
        if (Request.Save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(Request.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        }
        // The suffix is handed over without its dot: ".csv" and "csv" both become "csv".
        if (!Request.DefaultExt.isEmpty()) dialog.setDefaultSuffix(Request.DefaultExt.mid(Request.DefaultExt.startsWith(u'.') ? 1 : 0));
        if (!Request.FileName.isEmpty()) dialog.selectFile(Request.FileName);
        // Files is written only after an accepted choice, so a cancelled dialog leaves the
        // caller's list as it was.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        Files = dialog.selectedFiles();
        return true;
    };

namespace {

// The modules of a menu entry (bit 8 + module index), read as
// IsActionModuleEnabled reads a group index; shared with the Export submenu.
constexpr const char* ImportModulesProperty = "ModuleGroupIndex";
// The program-database imports are made by the export commands; the Import
// submenu places them by name after these entries of its own.
const struct {
    // Row order matters, because a row may name an earlier row as its After entry. In the events
    // submenu FileImpTasksVexaMI goes in behind the iCal entry first, and only then can
    // FileImpTasksCSVMI find it and follow it.
    const char* Name;
    const char* Submenu;
    // Object name of the entry to follow. If the submenu has no such entry, the item goes to the
    // end.
    const char* After;
} ImportPlacedItems[] = {
    {"FileImpTasksVexaMI", "FileImpTasksMI", "FileImpTasksiCalMI"},
    {"FileImpTasksCSVMI", "FileImpTasksMI", "FileImpTasksVexaMI"},
    {"FileImpToDosVexaMI", "FileImpToDosMI", "FileImpToDosiCalMI"},
    {"FileImpToDosCSVMI", "FileImpToDosMI", "FileImpToDosVexaMI"},
    {"FileImpNotesVexaMI", "FileImpNotesMI", "FileImpNotesMarkdownMI"},
    {"FileImpContVexaMI", "FileImpContMI", "FileImpContvCardMI"},
    {"FileImpPassVexaMI", "FileImpPassMI", "FileImpPassXMLMI"},
    {"FileImpVexaMI", "FileImpMI", "FileImpOutlMI"},
};
// The note and mail exports to files join the Export submenu's note and
// mail submenus (made by the export commands) at their top.
const struct {
    // The order of the rows is the order at the top of the submenu. PlaceFileCommandItems also
    // uses these names to tell the entries it placed from the submenu's own.
    const char* Name;
    const char* Submenu;
} ImportExportItems[] = {
    {"FileExpNotesHTMLMI", "FileExpNotesMI"}, {"FileExpNotesRTFMI", "FileExpNotesMI"},
    {"FileExpNotesTXTMI", "FileExpNotesMI"},  {"FileExpNotesDOCXMI", "FileExpNotesMI"},
    {"FileExpNotesMDMI", "FileExpNotesMI"},   {"FileExpMailEMLMI", "FileExpMailMI"},
    {"FileExpMailPDFMI", "FileExpMailMI"},
};

// A marker outside the units that the other commands pass to CountToText (0, 2 and 10). It makes
// ReportImportCount fill the count into text 1733 instead.
constexpr int ImportMailFetchUnit = -1;

void ImportInfo(QWidget* Owner, const QString& Text) {
    ShowMessageBoxOwned(Owner, Text, GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

// The status window is closed on every path, also when an importer raises.
struct TImportStatusGuard {
    // The commands keep this guard in an inner block that ends before they report, so the status
    // window is gone when the message box opens.
    ~TImportStatusGuard() { HideStatus(); }
};

// Returns the first entry of a comma-separated selection that is a whole number other than 0, or 0
// when there is none. "0,abc,15,20" gives 15: the 0 is passed over, "abc" does not parse, and 20
// is never looked at.
qint64 ImportFirstID(const QString& Selection) {
    for (const QString& text : Selection.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (ok && id != 0) return id;
    }
    return 0;
}

} // namespace

// ---- Dialog frame ---------------------------------------------------------------

QString TMainForm::WithDefaultExtension(const QString& FileName, const QString& DefaultExt) {
    // Any suffix counts, not just the expected one: with the default "pdf", "report" becomes
    // "report.pdf" but "notes.v2" stays as it is. An empty name stays empty, so a caller can still
    // tell that nothing was chosen.
    if (FileName.isEmpty() || DefaultExt.isEmpty() || !QFileInfo(FileName).suffix().isEmpty()) return FileName;
    return FileName + (DefaultExt.startsWith(u'.') ? DefaultExt : u'.' + DefaultExt);
}

// Runs the open dialog in the last import folder and returns true only with at least one file in
// Files. Files is cleared first, so after a cancel the caller holds an empty list. The folder
// setting and the active form's data are touched only after a real choice.
bool TMainForm::ChooseImportFiles(const QString& DefaultExt, const QString& Filter, bool MultiSelect,
                                  QStringList& Files) {
    TFileDialogRequest request;
    request.Filter = Filter;
    request.DefaultExt = DefaultExt;
    request.Folder = Settings::Files::LastImportDir.Get();
    request.MultiSelect = MultiSelect;
    FOpenDialogMultiSelect = MultiSelect;
    Files.clear();
    // An unset dialog function counts as a cancel, and so does one that returns true with no
    // files.
    const bool chosen = FFileDialog && FFileDialog(this, request, Files) && !Files.isEmpty();
    // Multi-select is on for this command's own run only.
    FOpenDialogMultiSelect = false;
    if (!chosen) return false;
    // A single-file command gets exactly one file, even if the dialog function returned several.
    if (!MultiSelect) Files = Files.mid(0, 1);
    QString folder = QFileInfo(Files.first()).absolutePath();
    // The folder is stored with one closing slash: a file in /home/a gives "/home/a/", while a
    // file in the root gives "/", which already ends in one.
    if (!folder.endsWith(u'/')) folder += u'/';
    Settings::Files::LastImportDir.Set(folder);
    // Edits still held by the form on screen are written before the importer changes the database
    // and the form is later reloaded.
    if (FActiveForm) FActiveForm->SaveData();
    return true;
}

// A negative Count is the importers' sign of failure: it shows text 1738 and leaves the user in
// the current module. Zero is a finished import that found nothing, so it is reported with its
// count and the module is still shown.
void TMainForm::ReportImportCount(int Count, int Unit, int ViewMode) {
    if (Count < 0) {
        ImportInfo(this, GetLangStr(1738));
        return;
    }
    QString phrase;
    if (Unit == ImportMailFetchUnit) {
        phrase = GetLangStr(1733);
        phrase.replace(QStringLiteral("%d"), QString::number(Count));
    } else {
        phrase = CountToText(Count, Unit);
    }
    // The message comes before the switch, so the user confirms the count first and then sees the
    // receiving module.
    ImportInfo(this, GetLangStr(1704) + u'\n' + GetLangStr(1706) + u' ' + phrase);
    ShowImportedModule(ViewMode);
}

void TMainForm::ShowImportedModule(int ViewMode) {
    // The view is switched first and the form looked up afterwards, so a window made by the switch
    // is found too. The update then reloads the list with the imported items; a view without a
    // window is left alone.
    SetViewMode(ViewMode);
    if (TSyncForm* form = FForms[size_t(ViewMode)]) form->UpdateData();
}

// ---- Targets ---------------------------------------------------------------------

qint64 TMainForm::ImportContactsAccount() {
    // The account selected on screen counts only while the contacts module is the one in view. An
    // answer of 0 means there is no usable selection, and the import then goes to account 1.
    IContactsShell* contacts = ShellInterface<IContactsShell>();
    if (FViewMode == vmContacts && FActiveForm && contacts) {
        const qint64 account = contacts->ContactsSelectedAccount(FActiveForm);
        if (account != 0) return account;
    }
    return 1;
}

// Prefers the tree the visible notes window names. Otherwise the database is asked for a writable
// one, which needs an open database: FDB is dereferenced without a check, so callers test
// Connected() first.
qint32 TMainForm::ImportNoteTree() {
    INotesShell* notesModule = ShellInterface<INotesShell>();
    if (FViewMode == vmNotes && FActiveForm && notesModule) {
        const qint32 tree = notesModule->NotesDefaultTree(FActiveForm);
        if (tree != 0) return tree;
    }
    return GetWritableNoteTree(*FDB, 0, false, true);
}

// Unlike the target methods around it, this does not ask which module is in view: a selection in a
// notes window that exists but is not on screen counts as well. Returns 0 when the window was
// never made or nothing is selected.
qint64 TMainForm::ImportSelectedNote() {
    TSyncForm* notes = FForms[vmNotes];
    return notes ? ImportFirstID(notes->GetSelection(false)) : 0;
}

// Follows the same rule as the note tree: the visible calendar window decides, 0 falls through to
// the database's default, and FDB must be open. The window answers with 64 bits, which are
// narrowed to the 32-bit id used here.
qint32 TMainForm::ImportCalendar() {
    ICalendarShell* module = ShellInterface<ICalendarShell>();
    if (FViewMode == vmCalendar && FActiveForm && module) {
        const qint64 calendar = module->CalendarDefaultCalendar(FActiveForm);
        if (calendar != 0) return qint32(calendar);
    }
    return GetDefaultCalendar(*FDB, 0, false, true);
}

// The to-do lists belong to the view vmTasks, while events belong to vmCalendar; the menu names
// differ from this, as FileImpTasksMI holds the event imports.
qint32 TMainForm::ImportToDoList() {
    IToDosShell* module = ShellInterface<IToDosShell>();
    if (FViewMode == vmTasks && FActiveForm && module) {
        const qint64 list = module->ToDosDefaultList(FActiveForm);
        if (list != 0) return qint32(list);
    }
    return GetDefaultToDoList(*FDB, 0, false, true);
}

// ---- Commands ---------------------------------------------------------------------

namespace {

// The chosen source moves to the top of its recent list.
void ImportRememberSource(TListSetting& List, const QString& Source) {
    QStringList items = List.Get();
    // Removing before prepending keeps each source in the list once: with a, b, c stored, choosing
    // c gives c, a, b.
    items.removeAll(Source);
    items.prepend(Source);
    List.Set(items);
}

} // namespace

// Serves both iCalendar entries: Events chooses between a calendar and a to-do list as the target,
// and between the views shown afterwards. The source may be a file or a web address, so this
// command uses its own source dialog rather than ChooseImportFiles and leaves the last import
// folder unchanged.
void TMainForm::ImportICalendarCommand(bool Events) {
    IImportShell* imports = ShellInterface<IImportShell>();
    IExchangeDialogsShell* dialogs = ShellInterface<IExchangeDialogsShell>();
    if (!Connected() || !imports || !dialogs) return;
    QStringList local = Settings::Tasks::ICalLocalFiles.Get();
    QStringList web = Settings::Tasks::ICalWebFiles.Get();
    QString source;
    // The dialog edits both lists in place. A cancel or a blank source returns before they are
    // stored, so changes made to the lists in a cancelled dialog are dropped.
    if (!dialogs->ShowICalendarSource(local, web, source) || source.trimmed().isEmpty()) return;
    // The lists must be stored before ImportRememberSource runs, since that function reads the
    // setting again and adds to what it finds there.
    Settings::Tasks::ICalLocalFiles.Set(local);
    Settings::Tasks::ICalWebFiles.Set(web);
    // The dialog moves the chosen entry up; a source it did not list is added.
    if (!local.contains(source) && !web.contains(source)) {
        // Only the "://" decides which list remembers the source, so a plain path such as
        // /home/a/work.ics goes to the local files.
        const bool isWeb = source.contains(QStringLiteral("://"));
        ImportRememberSource(isWeb ? Settings::Tasks::ICalWebFiles : Settings::Tasks::ICalLocalFiles, source);
    }
    if (FActiveForm) FActiveForm->SaveData();
    // The target is read before the view changes, because it depends on the module the user is
    // looking at now.
    const qint64 target = Events ? ImportCalendar() : ImportToDoList();
    // No count is reported here: the importer only answers whether it succeeded, and after a
    // failure the view stays where it was.
    if (imports->ImportICalendar(*FDB, source, Events, target)) ShowImportedModule(Events ? vmCalendar : vmTasks);
}

void TMainForm::FileImpTasksiCalMIClick() {
    ImportICalendarCommand(true);
}

void TMainForm::FileImpToDosiCalMIClick() {
    ImportICalendarCommand(false);
}

// Serves the text and the Markdown entry, which differ in the file filters and in the flag given
// to the importer. Two dialogs come first, one for the files and one for the placement; cancelling
// either ends the command before the importer runs.
void TMainForm::ImportNoteFilesCommand(bool Markdown) {
    IImportShell* imports = ShellInterface<IImportShell>();
    IExchangeDialogsShell* dialogs = ShellInterface<IExchangeDialogsShell>();
    if (!Connected() || !imports || !dialogs) return;
    QStringList files;
    if (Markdown) {
        if (!ChooseImportFiles(QStringLiteral(".md"), QStringLiteral("*.md;*.txt|*.md;*.txt|*.md|*.md|*.txt|*.txt"), true,
                               files))
            return;
    } else if (!ChooseImportFiles(QStringLiteral(".rtf"),
                                  QStringLiteral("*.rtf;*.txt|*.rtf;*.txt|*.rtf|*.rtf|*.txt|*.txt"), true, files)) {
        return;
    }
    // Read once and used for both the options dialog and the importer, so the note the user was
    // asked about is the one that is used.
    const qint64 selected = ImportSelectedNote();
    int placement = 0;
    if (!dialogs->ShowNotesImportOptions(selected != 0, placement)) return;
    // Without a selected note only new notes can be made.
    if (selected == 0) placement = 0;
    int count = 0;
    {
        TImportStatusGuard status;
        // The status total is the number of files, so three chosen files give a total of 3.
        ShowStatus(GetLangStr(83), int(files.size()), false);
        count = imports->ImportNoteFiles(files, selected, placement, ImportNoteTree(), Markdown);
    }
    ReportImportCount(count, 2, vmNotes);
}

void TMainForm::FileImpNotesTextMIClick() {
    ImportNoteFilesCommand(false);
}

void TMainForm::FileImpNotesMarkdownMIClick() {
    ImportNoteFilesCommand(true);
}

// Takes a single file. The conditions are tested from left to right, so the file dialog does not
// open without a database and an importer. The KeyNote command below follows the same pattern.
void TMainForm::FileImpNotesTreePadMIClick() {
    IImportShell* imports = ShellInterface<IImportShell>();
    QStringList files;
    if (!Connected() || !imports
        || !ChooseImportFiles(QStringLiteral(".hjt"), QStringLiteral("*.hjt|*.hjt"), false, files))
        return;
    int count = 0;
    {
        TImportStatusGuard status;
        ShowStatus(GetLangStr(83), 1, false);
        count = imports->ImportTreePad(files.first());
    }
    ReportImportCount(count, 2, vmNotes);
}

void TMainForm::FileImpNotesKeyNoteMIClick() {
    IImportShell* imports = ShellInterface<IImportShell>();
    QStringList files;
    if (!Connected() || !imports
        || !ChooseImportFiles(QStringLiteral(".knt"), QStringLiteral("*.knt|*.knt"), false, files))
        return;
    int count = 0;
    {
        TImportStatusGuard status;
        ShowStatus(GetLangStr(83), 1, false);
        count = imports->ImportKeyNote(files.first());
    }
    ReportImportCount(count, 2, vmNotes);
}

void TMainForm::FileImpContCSVMIClick() {
    IImportShell* imports = ShellInterface<IImportShell>();
    QStringList files;
    if (!Connected() || !imports
        || !ChooseImportFiles(QStringLiteral(".csv"), QStringLiteral("*.csv|*.csv"), false, files))
        return;
    // Read before the import dialog opens and before the view changes, so it reflects what was
    // selected when the command was given.
    const qint64 group = SelectedItemOfType(itContGroup);
    // The CSV import maps the columns and reports in its own dialog.
    if (imports->ImportCSV(files.first(), group, false, ImportContactsAccount())) ShowImportedModule(vmContacts);
}

// Accepts several files at once, unlike the CSV import. The selected contact group and the account
// are worked out while the user's view is still unchanged.
void TMainForm::FileImpContvCardMIClick() {
    IImportShell* imports = ShellInterface<IImportShell>();
    QStringList files;
    if (!Connected() || !imports
        || !ChooseImportFiles(QStringLiteral(".vcf"), QStringLiteral("*.vcf|*.vcf"), true, files))
        return;
    int count = 0;
    {
        TImportStatusGuard status;
        ShowStatus(GetLangStr(1722), 2, false);
        count = imports->ImportVCard(files, SelectedItemOfType(itContGroup), ImportContactsAccount());
    }
    ReportImportCount(count, 0, vmContacts);
}

// Goes through the mail window's message file interface, not the general importer, so it can be
// available when the other imports are not, and the reverse.
void TMainForm::FileImpMailEMLMIClick() {
    IMessageFilesShell* messageFiles = ShellInterface<IMessageFilesShell>();
    QStringList files;
    if (!Connected() || !messageFiles
        || !ChooseImportFiles(QStringLiteral(".eml"), QStringLiteral("*.eml|*.eml"), true, files))
        return;
    int count = 0;
    {
        TImportStatusGuard status;
        ShowStatus(GetLangStr(83), int(files.size()), false);
        count = messageFiles->ImportEMLFiles(files, 0);
    }
    ReportImportCount(count, ImportMailFetchUnit, vmMail);
}

void TMainForm::FileImpPassCSVMIClick() {
    IImportShell* imports = ShellInterface<IImportShell>();
    QStringList files;
    if (!Connected() || !imports
        || !ChooseImportFiles(QStringLiteral(".csv"), QStringLiteral("*.csv|*.csv"), false, files))
        return;
    // The third argument, true here and false for contacts, tells the shared CSV importer which
    // kind of item to make. Passwords have no account, so 0 is passed in its place.
    if (imports->ImportCSV(files.first(), SelectedItemOfType(itPassGroup), true, 0)) ShowImportedModule(vmPasswords);
}

void TMainForm::FileImpPassRoboHTMLMIClick() {
    IImportShell* imports = ShellInterface<IImportShell>();
    QStringList files;
    if (!Connected() || !imports
        || !ChooseImportFiles(QStringLiteral(".html"), QStringLiteral("*.htm;*.html|*.htm;*.html"), false, files))
        return;
    // A negative count ends the command silently here, whereas ReportImportCount would add a
    // second failure message to the importer's own.
    const int count = imports->ImportRoboFormHTML(files.first(), SelectedItemOfType(itPassGroup));
    // The RoboForm and KeePass importers report their own failures.
    if (count >= 0) ReportImportCount(count, 10, vmPasswords);
}

void TMainForm::FileImpPassXMLMIClick() {
    IImportShell* imports = ShellInterface<IImportShell>();
    QStringList files;
    if (!Connected() || !imports
        || !ChooseImportFiles(QStringLiteral(".xml"), QStringLiteral("*.xml|*.xml"), false, files))
        return;
    const int count = imports->ImportKeePassXML(files.first());
    if (count >= 0) ReportImportCount(count, 10, vmPasswords);
}

// Returns true only when the interface exists and finds its stores. Otherwise the user is offered
// a help page, and the answer is false whether or not it is opened, so the import stops either
// way.
bool TMainForm::CheckOutlookAvailable() {
    IOutlookShell* outlook = ShellInterface<IOutlookShell>();
    if (outlook && outlook->CheckOutlookStores()) return true;
    if (ShowMessageBoxOwned(this, GetLangStr(1713), GetLangStr(83), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
        OpenLink(WebsiteURL + QStringLiteral("outlook-sync.html"));
    return false;
}

// Asks Outlook for its default store to preselect it, then lets the user choose the file, the
// kinds of items and the date range. It calls FFileDialog directly, so the last import folder is
// neither used nor changed.
void TMainForm::FileImpOutlMIClick() {
    if (!Connected() || !CheckOutlookAvailable()) return;
    // A reachable store means the interface is there.
    IOutlookShell* outlook = ShellInterface<IOutlookShell>();
    TFileDialogRequest request;
    // The session is open only while the default store is looked up. Both paths below log off, the
    // failing one before it raises again, so no session stays open while the dialogs wait for the
    // user.
    outlook->MAPILogOn(QStringLiteral("VexaProfile"));
    try {
        request.FileName = outlook->GetDefaultOutlookStore();
    } catch (...) {
        outlook->MAPILogOff(false);
        throw;
    }
    outlook->MAPILogOff(false);
    request.DefaultExt = QStringLiteral(".pst");
    request.Filter = QStringLiteral("*.pst|*.pst");
    QStringList files;
    if (!FFileDialog || !FFileDialog(this, request, files) || files.isEmpty()) return;
    int kinds = 0;
    const QDate today = TDateTime::Today().ToQDate();
    // The proposed range runs from one month back to 24 months ahead, and the options dialog can
    // change it. When the earlier month is too short for today's day, addMonths takes that month's
    // last day.
    double from = TDateTime::FromQDate(today.addMonths(-1));
    double to = TDateTime::FromQDate(today.addMonths(24));
    qint64 account = 0;
    IExchangeDialogsShell* dialogs = ShellInterface<IExchangeDialogsShell>();
    if (!dialogs || !dialogs->ShowOutlookOptions(true, kinds, from, to, account)) return;
    // ChooseImportFiles normally saves the active form; this command bypasses it and has to do so
    // itself before the import.
    if (FActiveForm) FActiveForm->SaveData();
    // The end is passed one day later than chosen. Dates count in days, so 1.0 moves the bound
    // from the start of the last day to its end, and items during that day fall inside the range.
    if (outlook->ImportOutlook(files.first(), kinds, from, to + 1.0, account)) {
        ImportInfo(this, GetLangStr(1704));
        if (FActiveForm) FActiveForm->UpdateData();
    } else {
        ImportInfo(this, GetLangStr(1738));
    }
}

// ---- Menu -----------------------------------------------------------------------------

void TMainForm::InstallFileCommands() {
    // Everything below is hung into the File menu, so that menu has to exist first. The method is
    // meant to run once: a second run would create the submenu and all its actions again.
    if (!FileMI) return;
    FileImpMI = new QMenu(GetLangStr(107), this);
    FileImpMI->setObjectName(QStringLiteral("FileImpMI"));
    // The tag is the negative of the language text id, here as for the other translated entries.
    // Entries with a fixed caption get no tag.
    SetTag(FileImpMI->menuAction(), -107);
    const auto submenu = [this](const char* Name, int Text, int Modules) {
        auto* menu = new QMenu(GetLangStr(Text), FileImpMI);
        menu->setObjectName(QString::fromLatin1(Name));
        SetTag(menu->menuAction(), -Text);
        // The value is one bit, 8 + the module index: 512 is bit 9 and so module 1, 8192 is bit 13
        // and so module 5. FileImpExpMIPopup reads it to hide the submenu of a disabled module.
        menu->menuAction()->setProperty(ImportModulesProperty, Modules);
        FileImpMI->addMenu(menu);
        return menu;
    };
    // Text: a language text id, or 0 with a fixed caption. An empty handler
    // leaves the entry to the unit that binds it.
    const auto item = [this](QMenu* Menu, const char* Name, int Text, const char* Caption,
                             std::function<void()> OnClick, int Modules = 0) {
        // Caption is read only when Text is 0, which is why the translated entries can pass
        // nullptr for it.
        auto* action = new QAction(Text != 0 ? GetLangStr(Text) : QString::fromUtf8(Caption), Menu);
        action->setObjectName(QString::fromLatin1(Name));
        if (Text != 0) SetTag(action, -Text);
        if (Modules != 0) action->setProperty(ImportModulesProperty, Modules);
        connect(action, &QAction::triggered, this, [OnClick = std::move(OnClick)] { OnClick(); });
        Menu->addAction(action);
        return action;
    };
    // The order of these six submenus is part of the logic: FileImpExpMIPopup finds the mail one
    // by counting to five. A submenu added before it, or a new order, needs that count changed as
    // well.
    QMenu* events = submenu("FileImpTasksMI", 121, 512);
    item(events, "FileImpTasksiCalMI", 0, "iCal (*.ics)...", [this] { FileImpTasksiCalMIClick(); });
    QMenu* todos = submenu("FileImpToDosMI", 122, 1024);
    item(todos, "FileImpToDosiCalMI", 0, "iCal (*.ics)...", [this] { FileImpToDosiCalMIClick(); });
    QMenu* notes = submenu("FileImpNotesMI", 123, 2048);
    item(notes, "FileImpNotesTextMI", 3221, nullptr, [this] { FileImpNotesTextMIClick(); });
    item(notes, "FileImpNotesTreePadMI", 0, "TreePad (*.hjt)...", [this] { FileImpNotesTreePadMIClick(); });
    item(notes, "FileImpNotesKeyNoteMI", 0, "KeyNote (*.knt)...", [this] { FileImpNotesKeyNoteMIClick(); });
    item(notes, "FileImpNotesMarkdownMI", 3228, nullptr, [this] { FileImpNotesMarkdownMIClick(); });
    QMenu* contacts = submenu("FileImpContMI", 124, 4096);
    item(contacts, "FileImpContCSVMI", 3222, nullptr, [this] { FileImpContCSVMIClick(); });
    item(contacts, "FileImpContvCardMI", 0, "vCard (*.vcf)...", [this] { FileImpContvCardMIClick(); });
    QMenu* mail = submenu("FileImpMailMI", 127, 8192);
    item(mail, "FileImpMailEMLMI", 3223, nullptr, [this] { FileImpMailEMLMIClick(); });
    QMenu* passwords = submenu("FileImpPassMI", 6802, 16384);
    item(passwords, "FileImpPassCSVMI", 3222, nullptr, [this] { FileImpPassCSVMIClick(); });
    item(passwords, "FileImpPassRoboHTMLMI", 0, "Roboform (*.htm)...", [this] { FileImpPassRoboHTMLMIClick(); });
    item(passwords, "FileImpPassXMLMI", 0, "KeePass (*.xml)...", [this] { FileImpPassXMLMIClick(); });
    item(FileImpMI, "FileImpOutlMI", 170, nullptr, [this] { FileImpOutlMIClick(); });
    connect(FileImpMI, &QMenu::aboutToShow, this, [this] { FileImpExpMIPopup(FileImpMI); });

    // The note and mail exports to files (their submenus are the export
    // commands'); the note format is the item's position.
    const char* noteCaptions[] = {"FileExpNotesHTMLMI", "FileExpNotesRTFMI", "FileExpNotesTXTMI", "FileExpNotesDOCXMI",
                                  "FileExpNotesMDMI"};
    // One number links three things: format 3 takes the name FileExpNotesDOCXMI, the text 3227 and
    // the argument 3 of the export handler. Names, texts and formats must therefore stay in the
    // same order.
    for (int format = 0; format < 5; ++format) {
        auto* action = new QAction(GetLangStr(3224 + format), this);
        action->setObjectName(QString::fromLatin1(noteCaptions[format]));
        SetTag(action, -(3224 + format));
        connect(action, &QAction::triggered, this, [this, format] { FileExpNotesMIClick(format); });
        // The action is attached to the window at once, while its place in the Export submenu may
        // come later, because that submenu is created elsewhere.
        addAction(action);
    }
    const struct {
        const char* Name;
        int Text;
        bool Pdf;
    } mailItems[] = {{"FileExpMailEMLMI", 3223, false}, {"FileExpMailPDFMI", 3243, true}};
    for (const auto& row : mailItems) {
        auto* action = new QAction(GetLangStr(row.Text), this);
        action->setObjectName(QString::fromLatin1(row.Name));
        SetTag(action, -row.Text);
        // Copied into a local so that the handler holds its own value; the row belongs to an array
        // that is gone when the method returns.
        const bool pdf = row.Pdf;
        connect(action, &QAction::triggered, this, [this, action, pdf] {
            if (pdf) FileExpMailPDFMIClick(action);
            else FileExpMailEMLMIClick(action);
        });
        addAction(action);
    }
    PlaceFileCommandItems();

    // Before Exit, with the print commands after the submenus.
    QAction* before = FileExitMI && FileMI->actions().contains(FileExitMI) ? FileExitMI : nullptr;
    // Every insertion goes before the same entry, so the order of the calls is the order in the
    // menu: Import, page setup, preview, print, separator, Exit. With a null before, Qt appends
    // instead.
    FileMI->insertMenu(before, FileImpMI);
    const auto print = [this, before](const char* Name, int Text, std::function<void()> OnClick) {
        auto* action = new QAction(GetLangStr(Text), this);
        action->setObjectName(QString::fromLatin1(Name));
        SetTag(action, -Text);
        connect(action, &QAction::triggered, this, [OnClick = std::move(OnClick)] { OnClick(); });
        addAction(action);
        FileMI->insertAction(before, action);
        return action;
    };
    print("FilePageSetup", 9150, [this] { FilePageSetupExecute(); });
    print("FilePrintPreview", 9151, [this] { FilePrintPreviewExecute(); });
    print("FilePrint", 9152, [this] { FilePrintExecute(); });
    auto* separator = new QAction(FileMI);
    separator->setSeparator(true);
    FileMI->insertAction(before, separator);
    // The states are refreshed on each opening of the File menu, since the database and the
    // interfaces can come and go between two openings.
    connect(FileMI, &QMenu::aboutToShow, this, [this] { UpdateFileCommandStates(); });
}

// Can run any number of times: an action already in its menu is skipped, and so is a row whose
// action or menu does not exist yet. It runs once during installation and again whenever the
// Import or Export submenu opens.
void TMainForm::PlaceFileCommandItems() {
    // Either unit may be made first: what is missing now is placed at the
    // next opening.
    for (const auto& row : ImportPlacedItems) {
        QAction* action = CommandAction(QString::fromLatin1(row.Name));
        QMenu* menu = QLatin1String(row.Submenu) == QLatin1String("FileImpMI")
            ? FileImpMI
            : findChild<QMenu*>(QString::fromLatin1(row.Submenu));
        if (!action || !menu || menu->actions().contains(action)) continue;
        const QList<QAction*> entries = menu->actions();
        QAction* before = nullptr;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i]->objectName() == QLatin1String(row.After)) {
                // Qt inserts before an entry, so "after" means before the next one. When the named
                // entry is the last, or was not found, before stays null and the action is
                // appended.
                before = i + 1 < entries.size() ? entries[i + 1] : nullptr;
                break;
            }
        menu->insertAction(before, action);
    }
    for (const auto& row : ImportExportItems) {
        QAction* action = CommandAction(QString::fromLatin1(row.Name));
        auto* menu = findChild<QMenu*>(QString::fromLatin1(row.Submenu));
        if (!action || !menu || menu->actions().contains(action)) continue;
        // In their order, before the submenu's own entries.
        QAction* before = nullptr;
        // Looks for the first entry that is not from the table. With X and Y in the submenu, HTML
        // goes before X; for RTF the scan passes HTML and stops at X again, which gives HTML, RTF,
        // X, Y.
        for (QAction* entry : menu->actions()) {
            bool ours = false;
            for (const auto& other : ImportExportItems)
                if (entry->objectName() == QLatin1String(other.Name)) ours = true;
            if (!ours) {
                before = entry;
                break;
            }
        }
        menu->insertAction(before, action);
    }
}

// Prepares the submenu each time it opens. The order counts: missing entries are placed first so
// that the rules reach them, and the general states come before the mail rule, because
// UpdateFileCommandStates enables every leaf entry when a database is open and would undo it.
void TMainForm::FileImpExpMIPopup(QMenu* Menu) {
    if (!Menu) return;
    PlaceFileCommandItems();
    UpdateFileCommandStates();
    // Counts submenus only; separators and plain entries do not move the position. Hidden submenus
    // still count, so switching a module off does not shift the mail submenu away from fifth
    // place.
    int submenus = 0;
    for (QAction* entry : Menu->actions()) {
        if (entry->isSeparator()) continue;
        // An entry without the property reads as 0, meaning that it names no module of its own.
        entry->setVisible(IsActionModuleEnabled(entry->property(ImportModulesProperty).toInt()));
        QMenu* sub = entry->menu();
        if (!sub) continue;
        // The fifth submenu is the mail one: its first two items need an account.
        if (++submenus != 5) continue;
        const bool mail = Connected() && HasMailAccount(*FDB, false);
        const QList<QAction*> items = sub->actions();
        // The bound covers a submenu with fewer than two entries, such as the Import one, which
        // gets a single mail entry from InstallFileCommands.
        for (int k = 0; k < qMin<int>(2, int(items.size())); ++k) items[k]->setEnabled(mail);
    }
    // The export commands' own rules: entries without their writer hide.
    ExportMenuServiceStates(Menu);
}

// Keeps two questions apart: an entry is visible when the interface that does its work exists, and
// enabled when a database is open. The print commands at the end follow stricter rules of their
// own.
void TMainForm::UpdateFileCommandStates() {
    const bool connected = Connected();
    IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
    IMessageFilesShell* messageFiles = ShellInterface<IMessageFilesShell>();
    // A command whose importer or writer is missing is hidden.
    const bool exportsShown = ShellInterface<IExportShell>() != nullptr;
    const bool importsShown = ShellInterface<IImportShell>() != nullptr;
    // The iCalendar and note file imports ask for options in dialogs of another interface, so they
    // need both; the remaining imports manage with the importer alone.
    const bool importDialogsShown = importsShown && ShellInterface<IExchangeDialogsShell>() != nullptr;
    const struct {
        const char* Name;
        bool Available;
    } needs[] = {
        {"FileImpTasksiCalMI", importDialogsShown},
        {"FileImpToDosiCalMI", importDialogsShown},
        {"FileImpNotesTextMI", importDialogsShown},
        {"FileImpNotesMarkdownMI", importDialogsShown},
        {"FileImpNotesTreePadMI", importsShown},
        {"FileImpNotesKeyNoteMI", importsShown},
        {"FileImpContCSVMI", importsShown},
        {"FileImpContvCardMI", importsShown},
        {"FileImpMailEMLMI", messageFiles != nullptr},
        {"FileImpPassCSVMI", importsShown},
        {"FileImpPassRoboHTMLMI", importsShown},
        {"FileImpPassXMLMI", importsShown},
        {"FileExpNotesHTMLMI", exportsShown},
        {"FileExpNotesRTFMI", exportsShown},
        {"FileExpNotesTXTMI", exportsShown},
        {"FileExpNotesDOCXMI", exportsShown},
        {"FileExpNotesMDMI", exportsShown},
        {"FileExpMailEMLMI", mailWindow && messageFiles},
        {"FileExpMailPDFMI", mailWindow && messageFiles},
    };
    // Actions are looked up by name, and one that has not been created yet is skipped until a
    // later call.
    for (const auto& row : needs)
        if (QAction* action = CommandAction(QString::fromLatin1(row.Name))) action->setVisible(row.Available);
    // Held in a std::function so that it can call itself for nested submenus. Only the final
    // entries are switched; the submenus stay enabled, so a user without a database can still open
    // them and see what they offer.
    const std::function<void(QMenu*)> leaves = [&](QMenu* Menu) {
        for (QAction* entry : Menu->actions()) {
            if (entry->isSeparator()) continue;
            if (QMenu* sub = entry->menu()) {
                leaves(sub);
                continue;
            }
            entry->setEnabled(connected);
        }
    };
    if (FileImpMI) leaves(FileImpMI);
    if (auto* exportMenu = findChild<QMenu*>(QStringLiteral("FileExpMI"))) leaves(exportMenu);
    // Page setup needs only an open database. Print and preview ask FilePrintUpdate, with true for
    // the preview and false for printing. Without the report interface all three are hidden and
    // also disabled.
    for (const char* name : {"FilePageSetup", "FilePrintPreview", "FilePrint"}) {
        QAction* action = CommandAction(QString::fromLatin1(name));
        if (!action) continue;
        // The page setup, the print dialog and the preview come with the reports.
        const bool available = ShellInterface<IReportShell>() != nullptr;
        action->setVisible(available);
        action->setEnabled(available
                           && (QLatin1String(name) == QLatin1String("FilePageSetup")
                                   ? connected
                                   : FilePrintUpdate(QLatin1String(name) == QLatin1String("FilePrintPreview"))));
    }
}
