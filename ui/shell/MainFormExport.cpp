// The File menu's Export submenu: the export selections every export of
// events, to-dos, notes, contacts and password entries shares (the
// program-database export too), the commands that write the common formats
// through the writers of the exchange layer, and the Outlook export.
#include "ui/shell/MainForm.h"
#include "ui/shell/ContactsShell.h"

#include "core/db/schema/Database.h"
#include "core/items/CalendarServices.h"
#include "core/items/Contact.h"
#include "core/items/ItemIDList.h"
#include "core/items/MailSeam.h"
#include "core/db/DB.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/View.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/pickers/ContSelDlg.h"
#include "ui/foundation/pickers/SelTasksDlg.h"
#include "ui/foundation/pickers/SelTasksDlg2.h"
#include "ui/foundation/pickers/SelectDlg.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ExchangeDialogsShell.h"
#include "ui/shell/OutlookShell.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace {

// The modules an entry belongs to, as IsActionModuleEnabled reads them
// (the same property the File commands use).
constexpr const char* ExportModulesProperty = "ModuleGroupIndex";
// Entries that need a services entry: its name; hidden while it is empty.
constexpr const char* ExportNeedsProperty = "ExportNeeds";

// Where the Outlook page of the program's web site lies.
constexpr const char* ExportOutlookPage = "help/outlook/";

// Each module gets one bit, starting at bit 8: Module 0 gives 256 and Module 2 gives 1 << 10,
// which is 1024. The bits can be combined with | into a mask for an entry that belongs to several
// modules.
int ExportModuleGroup(int Module) {
    return 1 << (8 + Module);
}

// The comma list of ids in Selection whose kind is Kind ("0" and empty: none).
QString ExportIDsOfKind(const QString& Selection, TItemType Kind) {
    // The list is rebuilt from parsed numbers, so the result holds only digits and commas whatever
    // the form handed over. Order and duplicates are kept. With "12, 0,abc,15" the 0 and the abc
    // are dropped, and 12 and 15 stay if their kind matches.
    QStringList ids;
    for (const QString& text : Selection.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (ok && id != 0 && ItemTypeOfID(id) == Kind) ids << QString::number(id);
    }
    return ids.join(u',');
}

int ExportIDCount(const QString& Selection) {
    // A selection of "0" means nothing is selected and counts as 0, while "5,7" counts as 2. The
    // texts are not checked to be numbers, so pass a list that ExportIDsOfKind has built. The
    // callers use the count to preset "selected" when more than one item is marked.
    int n = 0;
    for (const QString& text : Selection.split(u',', Qt::SkipEmptyParts))
        if (text.trimmed() != QLatin1String("0")) ++n;
    return n;
}

void ExportShowAllFields(TView& View) {
    // Visibility changes in this view object only through its field list. The selections call this
    // before their dialog opens, so the dialog starts with all fields ticked.
    for (qsizetype i = 0; i < View.Fields().Count(); ++i) View.Fields()[i]->SetVisible(true);
}

// Drops the groups that hold none of Members (the membership rows).
void ExportDropUnusedGroups(TDB& DB, TVexaItemList& Groups, TVexaItemList& Members) {
    // Works in two passes: first collect the ids of all groups that have at least one of the
    // members, then delete the other groups from the list. Contacts and password entries both use
    // it, since both keep the group in idTask and the member in idContact. Members must be loaded
    // before the call, because with no membership found every group goes.
    QList<qint64> members;
    members.reserve(Members.Count());
    for (qsizetype i = 0; i < Members.Count(); ++i) members << Members.Get(i)->idItem();
    // The set merges the answers of the separate chunks, since "distinct" only works within one
    // statement and a group can turn up in several.
    QSet<qint64> used;
    for (const QString& chunk : ItemIDChunks(members)) {
        // Only numbers reach the statement text.
        TSQL& q = *DB.ExecReadSQL(
            QStringLiteral("select distinct idTask from Assignees where idContact in(%1)").arg(chunk));
        // A query without rows is at Eof at once, so the chunk adds nothing.
        for (; !q.Eof(); q.Next()) used.insert(q.Fields(0).AsInt64());
        q.Close();
    }
    // Runs from the end, because Delete moves the later entries down and a forward loop would skip
    // the one after each deleted group.
    for (qsizetype i = Groups.Count() - 1; i >= 0; --i)
        if (!used.contains(Groups.Get(i)->idItem())) Groups.Delete(i);
}

// Closes the progress status on every path.
class TExportStatus {
public:
    // Create it in a block of its own around the writer call. The block's end then hides the
    // status before the result message appears.
    explicit TExportStatus(const QString& Title) { ShowStatus(Title, QString(), false); }
    // Runs on an early return and while an exception unwinds as well, so the commands need no hide
    // call of their own.
    ~TExportStatus() { HideStatus(); }
    // A copy would hide the status a second time, while the first object still stands for a
    // running export.
    TExportStatus(const TExportStatus&) = delete;
    TExportStatus& operator=(const TExportStatus&) = delete;
};

// The "|" items of a language text.
QStringList ExportItems(int Text) {
    return GetLangStrItems(Text);
}

// Items "all" and "selected" of a three-item list text (all, displayed,
// selected); a two-item text as it is.
QStringList ExportAllAndSelected(int Text) {
    // Dropping the middle item changes the meaning of the index: in the result 0 is "all" and 1 is
    // "selected", whereas in the full list "selected" is 2. Callers that use this list must test
    // for choice 1.
    const QStringList items = ExportItems(Text);
    if (items.size() >= 3) return {items.first(), items.last()};
    return items;
}

bool ExportServiceSet(const char* Name) {
    const QByteArray name(Name);
    // The names are the ones InstallExportCommands stores in ExportNeedsProperty. A name that
    // matches neither test counts as present, so a new kind of service needs its own line here or
    // its entries will stay visible without it.
    if (name == "SyncDatabases") return ShellInterface<IDatabaseSyncShell>() != nullptr;
    // The file writers come together or not at all.
    if (name.startsWith("Export")) return ShellInterface<IExportShell>() != nullptr;
    return true;
}

} // namespace

// ---- File dialogs and selection dialogs ---------------------------------------------------

QStringList TMainForm::QtFileFilters(const QString& Filter) {
    // Turns a "text|masks|text|masks" filter into Qt's "text (masks)" form. "*.ics|*.ics" becomes
    // "*.ics (*.ics *.ICS)", and "*.htm;*.html|*.htm;*.html" becomes "*.htm;*.html (*.htm *.HTM
    // *.html *.HTML)".
    QStringList filters;
    const QStringList parts = Filter.split(u'|');
    // Reads the parts in pairs; the i + 1 test leaves out a last text that has no masks.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks;
        for (const QString& mask : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            // Qt's masks match case-sensitively here: both cases are offered.
            const QString m = mask.trimmed();
            // The two checks keep a mask from being listed twice, for instance "*.*", whose
            // upper-case form is the same.
            if (!masks.contains(m)) masks << m;
            if (!masks.contains(m.toUpper())) masks << m.toUpper();
        }
        QString text = parts[i];
        // A description that already ends in its masks, such as "Text (*.txt)", loses that part,
        // since the masks are appended again below. A bracket at position 0 is left alone, because
        // cutting there would leave no text at all.
        const qsizetype paren = text.indexOf(u'(');
        if (paren > 0) text = text.left(paren).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(text, masks.join(u' '));
    }
    return filters;
}

// Request works both ways: folder, filter and suggested name go in, and the chosen path comes back
// in FileName. On a cancel it returns false and leaves Request as it was.
std::function<bool(QWidget* Owner, TMainForm::TExportFileRequest& Request)> TMainForm::FExportFileDialog =
    [](QWidget* Owner, TMainForm::TExportFileRequest& Request) {
        QFileDialog dialog(Owner, QString(), Request.Folder);
        // Save also decides which names are accepted: a save may name a new file, while opening
        // requires a file that exists.
        dialog.setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(Request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilters(TMainForm::QtFileFilters(Request.Filter));
        // The filter's extension is added when the user typed none.
        dialog.setDefaultSuffix(Request.DefaultExt.startsWith(u'.') ? Request.DefaultExt.mid(1) : Request.DefaultExt);
        if (!Request.FileName.isEmpty()) dialog.selectFile(Request.FileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        Request.FileName = dialog.selectedFiles().first();
        return true;
    };

// The lambda is called on the spot, so the table is filled when the static member is initialised.
// The selections reach their dialogs through this table only, so replacing an entry changes the
// dialog for all exports that use it.
TMainForm::TExportDialogs TMainForm::FExportDialogs = [] {
    TExportDialogs dialogs;
    // Returns the index of the chosen item, or -1 after a cancel. Callers treat any negative value
    // as "stop the export".
    dialogs.SelectItems = [](const QString& Caption, const QStringList& Items, int Preset, TFieldList* Fields,
                             QStringList* Categories, bool ShowNames) {
        TSelectDialog* dialog = SelectDialog();
        dialog->setWindowTitle(Caption);
        dialog->SetItems(Items);
        dialog->SetItemIndex(Preset);
        // Fields and Categories may be null, for exports that offer no such choice. Otherwise the
        // dialog works on the caller's own objects.
        dialog->Fields = Fields;
        dialog->ShowCategories = Categories;
        dialog->FShowInclNames = ShowNames;
        const int result = dialog->ShowModal();
        // The dialog is not destroyed here, while the two pointers lead to objects of the caller.
        // They are cleared so that the dialog keeps no pointer to a view that is gone by its next
        // use.
        dialog->Fields = nullptr;
        dialog->ShowCategories = nullptr;
        dialog->FShowInclNames = false;
        return result == mrOk ? dialog->ItemIndex() : -1;
    };
    // The table's signature uses plain doubles for dates, while the dialog takes TDateTime, so the
    // values are converted on the way in and out. They are written back after a cancel too;
    // callers must look at the result before they use them.
    dialogs.EventRange = [](TDB& DB, double& From, double& To, QStringList* Categories, qint32& idCalendar,
                            bool& Selected) {
        TDateTime from(From), to(To);
        const bool ok = SelectEventRange(DB, from, to, Categories, idCalendar, Selected);
        From = from;
        To = to;
        return ok;
    };
    // Like EventRange, but the dialog also gets the layout by reference and may change ViewKind.
    dialogs.EventPeriod = [](TDB& DB, int& ViewKind, double& From, double& To, QStringList* Categories,
                             qint32& idCalendar, bool& Selected) {
        TDateTime from(From), to(To);
        const bool ok = SelectEventPeriod(DB, ViewKind, from, to, Categories, idCalendar, Selected);
        From = from;
        To = to;
        return ok;
    };
    dialogs.ContactRange = [](int& Flags, TFieldList* ContFields, TFieldList* GrFields, bool OneKind,
                              bool ShowNames) {
        // The choice starts at 0, so a value the caller left in Flags does not preset the dialog.
        // The bits that come back are read in SelectContactsForExport.
        quint8 choice = 0;
        const bool ok = SelectContactRange(choice, ContFields, GrFields, OneKind, ShowNames);
        Flags = choice;
        return ok;
    };
    return dialogs;
}();

// ---- The submenu ----------------------------------------------------------------------------

void TMainForm::InstallExportCommands() {
    // Builds the submenu, then the import items, then places the menu and sets its states. The
    // order matters at the end: FileImpExpMIPopup needs the finished entries, so it is called
    // last.
    FileExpMI = new QMenu(this);
    FileExpMI->setObjectName(QStringLiteral("FileExpMI"));
    // A tag is the negated number of the language text: text 108 goes with tag -108. Keep the two
    // in step here and in the helpers below.
    SetTag(FileExpMI->menuAction(), -108);
    FileExpMI->setTitle(GetLangStr(108));
    // Adds one entry to Menu. With a tag, the caption comes from the language text, so -3224 shows
    // text 3224; with tag 0 the fixed Caption is used. Needs may be null for an entry that depends
    // on no service.
    const auto make = [this](QMenu* Menu, const char* Name, int Tag, const QString& Caption, const char* Needs,
                             std::function<void()> OnExecute) {
        auto* action = new QAction(Menu);
        action->setObjectName(QString::fromLatin1(Name));
        if (Tag != 0) {
            SetTag(action, Tag);
            action->setText(GetLangStr(-Tag));
        } else {
            action->setText(Caption);
        }
        if (Needs) action->setProperty(ExportNeedsProperty, QByteArray(Needs));
        // The form is the receiver, so the connection ends with it and the handler cannot run on a
        // form that is gone.
        connect(action, &QAction::triggered, this, [OnExecute = std::move(OnExecute)] { OnExecute(); });
        Menu->addAction(action);
        return action;
    };
    const auto submenu = [this](const char* Name, int Text, int Module) {
        auto* menu = new QMenu(FileExpMI);
        menu->setObjectName(QString::fromLatin1(Name));
        SetTag(menu->menuAction(), -Text);
        menu->setTitle(GetLangStr(Text));
        // The module bit sits on the submenu's own entry and not on the entries inside, so a
        // module is shown or hidden as a whole.
        menu->menuAction()->setProperty(ExportModulesProperty, ExportModuleGroup(Module));
        FileExpMI->addMenu(menu);
        return menu;
    };
    // Makes the submenu for the program's own database format with two commands: true goes to
    // OnExecute for a new file and false for an existing one. Both names derive from Name:
    // "FileExpTasksVexa" gives "FileExpTasksVexaNewMI" and "FileExpTasksVexaExistMI".
    const auto vexaMenu = [this, &make](QMenu* Parent, const char* Name, std::function<void(bool)> OnExecute) {
        auto* menu = new QMenu(Parent);
        menu->setObjectName(QString::fromLatin1(Name));
        SetTag(menu->menuAction(), -3211);
        menu->setTitle(GetLangStr(3211));
        // The need is set on the submenu's entry alone. The two commands inside pass no need,
        // since they cannot be reached once the submenu is hidden.
        menu->menuAction()->setProperty(ExportNeedsProperty, QByteArray("SyncDatabases"));
        Parent->addMenu(menu);
        // OnExecute is captured by copy because the handler outlives this call; make is only used
        // while the menu is being built and can stay a reference.
        make(menu, (QByteArray(Name) + "NewMI").constData(), -3235, {}, nullptr, [OnExecute] { OnExecute(true); });
        make(menu, (QByteArray(Name) + "ExistMI").constData(), -3236, {}, nullptr, [OnExecute] { OnExecute(false); });
    };
    const QString iCal = QStringLiteral("iCal (*.ics)...");

    QMenu* tasks = submenu("FileExpTasksMI", 121, miCalendar);
    make(tasks, "FileExpTasksHTMLMI", -3224, {}, "ExportEventsHTML", [this] { FileExpTasksHTMLMIClick(); });
    make(tasks, "FileExpTasksiCalMI", 0, iCal, "ExportEventsICal", [this] { FileExpTasksiCalMIClick(); });
    make(tasks, "FileExpTasksCSVMI", -3222, {}, "ExportCSV", [this] { FileExpTasksCSVMIClick(); });
    vexaMenu(tasks, "FileExpTasksVexa", [this](bool NewFile) { FileExpTasksVexaMIClick(NewFile); });

    QMenu* todos = submenu("FileExpToDosMI", 122, miToDo);
    make(todos, "FileExpToDosHTMLMI", -3224, {}, "ExportToDosHTML", [this] { FileExpToDosHTMLMIClick(); });
    make(todos, "FileExpToDosiCalMI", 0, iCal, "ExportToDosICal", [this] { FileExpToDosiCalMIClick(); });
    make(todos, "FileExpToDosCSVMI", -3222, {}, "ExportCSV", [this] { FileExpToDosCSVMIClick(); });
    vexaMenu(todos, "FileExpToDoVexa", [this](bool NewFile) { FileExpToDosVexaMIClick(NewFile); });

    // The note exports to files join this submenu from their own unit.
    QMenu* notes = submenu("FileExpNotesMI", 123, miNotes);
    vexaMenu(notes, "FileExpNotesVexa", [this](bool NewFile) { FileExpNotesVexaMIClick(NewFile); });

    QMenu* contacts = submenu("FileExpContMI", 124, miContacts);
    // The number is the Format of FileExpContMIClick, where it picks the filter and extension from
    // two tables. 0 is CSV, 1 HTML, 2 RTF and 3 plain text, so new formats must be added in the
    // same order there.
    make(contacts, "FileExpContCSVMI", -3222, {}, "ExportCSV", [this] { FileExpContMIClick(0); });
    make(contacts, "FileExpContHTMLMI", -3224, {}, "ExportContactsHTML", [this] { FileExpContMIClick(1); });
    make(contacts, "FileExpContRTFMI", -3225, {}, "ExportContactsText", [this] { FileExpContMIClick(2); });
    make(contacts, "FileExpContTXTMI", -3226, {}, "ExportContactsText", [this] { FileExpContMIClick(3); });
    make(contacts, "FileExpContvCardMI", 0, QStringLiteral("vCard (*.vcf)..."), "ExportVCard",
         [this] { FileExpContvCardMIClick(); });
    vexaMenu(contacts, "FileExpContVexa", [this](bool NewFile) { FileExpContVexaMIClick(NewFile); });

    // The mail exports to files fill this submenu from their own unit.
    submenu("FileExpMailMI", 127, miMail);

    QMenu* passwords = submenu("FileExpPassMI", 6802, miPasswords);
    make(passwords, "FileExpPassCSVMI", -3222, {}, "ExportCSV", [this] { FileExpPassCSVMIClick(); });
    vexaMenu(passwords, "FileExpPassVexa", [this](bool NewFile) { FileExpPassVexaMIClick(NewFile); });

    // Has no need attached, so it stays visible without Outlook. The command itself checks for
    // Outlook and offers the web page.
    make(FileExpMI, "FileExpOutlMI", -170, {}, nullptr, [this] { FileExpOutlMIClick(); });

    // The import items of the program databases; the Import submenu places
    // them (by name) where it has them.
    const struct {
        const char* Name;
        std::function<void()> Run;
    } imports[] = {
        {"FileImpTasksVexaMI", [this] { FileImpTasksVexaMIClick(); }},
        {"FileImpToDosVexaMI", [this] { FileImpToDosVexaMIClick(); }},
        {"FileImpNotesVexaMI", [this] { FileImpNotesVexaMIClick(); }},
        {"FileImpContVexaMI", [this] { FileImpContVexaMIClick(); }},
        {"FileImpPassVexaMI", [this] { FileImpPassVexaMIClick(); }},
        {"FileImpVexaMI", [this] { FileImpVexaMIClick(); }},
    };
    for (const auto& row : imports) {
        // The form owns these actions, as they have no menu yet; they are found later by their
        // object names.
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(row.Name));
        SetTag(action, -3248);
        action->setText(GetLangStr(3248));
        action->setProperty(ExportNeedsProperty, QByteArray("SyncDatabases"));
        // The mask has the bits 9 to 12 and 14 set (512 + 1024 + 2048 + 4096 + 16384).
        // ExportMenuServiceStates tests it in addition to the service; the other import items
        // carry no mask here.
        if (QByteArray(row.Name) == "FileImpVexaMI") action->setProperty(ExportModulesProperty, 24064);
        // The handler keeps its own copy of Run, because the table is a local that ends with this
        // method.
        connect(action, &QAction::triggered, this, [run = row.Run] { run(); });
        addAction(action);
    }

    // In the File menu before Exit.
    if (FileMI) {
        // Looks whether Exit really is in this menu before using it as the insertion point;
        // otherwise the submenu goes to the end.
        if (FileExitMI && FileMI->actions().contains(FileExitMI)) FileMI->insertMenu(FileExitMI, FileExpMI);
        else FileMI->addMenu(FileExpMI);
    }
    // The states are worked out anew at each opening, so a change of connection, modules or
    // services shows without rebuilding the menu. The direct call after this sets them once before
    // the first opening.
    connect(FileExpMI, &QMenu::aboutToShow, this, [this] { FileImpExpMIPopup(FileExpMI); });
    FileImpExpMIPopup(FileExpMI);
}

// Sets visibility by service, first for the entries below Menu at any depth, then for the database
// import items, which need not be in Menu at all.
void TMainForm::ExportMenuServiceStates(QMenu* Menu) {
    if (!Menu) return;
    // Entries follow whether their services entry is there.
    const std::function<void(QMenu*)> hide = [&](QMenu* Sub) {
        for (QAction* a : Sub->actions()) {
            if (a->isSeparator()) continue;
            // An entry without the property yields an empty text and is left as it is, so whatever
            // visibility was set for its module stays. An entry with a need is set both ways and
            // comes back once its service is there.
            const QByteArray needs = a->property(ExportNeedsProperty).toByteArray();
            if (!needs.isEmpty()) a->setVisible(ExportServiceSet(needs.constData()));
            if (a->menu()) hide(a->menu());
        }
    };
    hide(Menu);
    // The program-database import items, wherever the import menu put them.
    const bool connected = Connected();
    for (const char* name : {"FileImpTasksVexaMI", "FileImpToDosVexaMI", "FileImpNotesVexaMI", "FileImpContVexaMI",
                             "FileImpPassVexaMI", "FileImpVexaMI"}) {
        // An item that is not found under its name is skipped.
        if (QAction* a = CommandAction(QString::fromLatin1(name))) {
            a->setEnabled(connected);
            bool visible = ShellInterface<IDatabaseSyncShell>() != nullptr;
            const QVariant group = a->property(ExportModulesProperty);
            // Both must hold: the service is present and the modules of the mask are enabled.
            // Items without a mask depend on the service alone.
            if (group.isValid()) visible = visible && IsActionModuleEnabled(group.toInt());
            a->setVisible(visible);
        }
    }
}

// ---- Selections -------------------------------------------------------------------------------

bool TMainForm::SelectTasksForExport(TTaskView& View, double& FromDate, double& ToDate, int* ViewKind) {
    // Fills View with the events to export and returns false if the user cancels. A null ViewKind
    // means a plain file and asks for a date range; otherwise the calendar's layout decides the
    // dialog, and ViewKind receives the layout to write. FromDate and ToDate return the range.
    View.Load(0);
    ExportShowAllFields(View);
    const bool calendarShown = FViewMode == vmCalendar && FActiveForm;
    // The module is asked only while the calendar is on screen, because its calls take the active
    // form, which otherwise belongs to another module.
    ICalendarShell* module = calendarShown ? ShellInterface<ICalendarShell>() : nullptr;
    qint32 calendar = 0;
    if (module) calendar = module->CalendarDefaultCalendar(FActiveForm);
    // Falls back to the default calendar when no calendar is shown or the shown one names none.
    if (calendar == 0) calendar = GetDefaultCalendar(*FDB, 0, false, true);
    QString selection = calendarShown ? FActiveForm->GetSelection(false) : QString();
    bool selected = calendarShown && !selection.isEmpty() && selection != QLatin1String("0");
    QStringList categories = View.ShowCategories();
    int kind = 0;
    if (!ViewKind) {
        // The dialog may change the range, categories, calendar and the selected flag in place;
        // the code below reads only what it leaves behind. A cancel returns before any events are
        // loaded.
        if (!FExportDialogs.EventRange(*FDB, FromDate, ToDate, &categories, calendar, selected)) return false;
    } else {
        // Without a shown calendar the export uses layout 2.
        const int layout = module ? module->CalendarViewMode(FActiveForm) : 2;
        if (layout == 4) {
            if (!FExportDialogs.EventRange(*FDB, FromDate, ToDate, &categories, calendar, selected)) return false;
            // The table shows its own range.
            if (module) module->CalendarTableRange(FActiveForm, FromDate, ToDate);
            kind = 4;
        } else {
            // Layouts other than 4 are limited to 0 to 2; layout 3, for example, is exported as 2.
            kind = qBound(0, layout, 2);
            FromDate = module ? module->CalendarCurrentDate(FActiveForm) : double(TDateTime::Today());
            if (!FExportDialogs.EventPeriod(*FDB, kind, FromDate, ToDate, &categories, calendar, selected))
                return false;
        }
        *ViewKind = kind;
    }
    TTaskList& tasks = View.Tasks();
    // Must be set before the loads below, since it governs whether private events are loaded at
    // all.
    tasks.SetLoadPrivate(Settings::Options::ExportPrivate.Get());
    // Dates are day numbers with the time as fraction. The range is widened to whole days with an
    // open end: 45000.5 to 45002.25 becomes 45000 up to, but not including, 45003.
    const double from = std::floor(FromDate);
    const double to = std::floor(ToDate) + 1;
    const auto overlaps = [from, to](TTask& Task) {
        const double start = Task.StartTime(), end = Task.EndTime();
        // An event that ends exactly at the start of the range is outside, unless it has no
        // length. With a range from 45000, an event from 44999.5 to 45000 is dropped, one that
        // starts and ends at 45000 stays, and one starting at the open end is dropped.
        return (end > from || (end == from && end == start)) && start < to;
    };
    if (selected) {
        tasks.Clear();
        // The selection may hold other kinds of items, so only the event ids are loaded.
        tasks.Load(ExportIDsOfKind(selection, itTask));
        // An HTML calendar other than the table shows only its range.
        if (ViewKind && kind != 4)
            for (qsizetype i = tasks.Count() - 1; i >= 0; --i)
                if (!overlaps(*tasks.Get(i))) tasks.Delete(i);
    } else {
        tasks.Clear();
        tasks.LoadCalendar(calendar);
        // The whole calendar was loaded, so the range is applied here, from the end because Delete
        // shifts the rest.
        for (qsizetype i = tasks.Count() - 1; i >= 0; --i)
            if (!overlaps(*tasks.Get(i))) tasks.Delete(i);
    }
    for (qsizetype i = tasks.Count() - 1; i >= 0; --i)
        if (tasks.Get(i)->GetidCalendar() != calendar) tasks.Delete(i);
    // The dialog changed a local copy of the categories, so it must go back into the view before
    // DeleteCategories runs.
    View.SetShowCategories(categories);
    View.DeleteCategories();
    // The table keeps the sort order of its view; the other layouts, and the plain files, where
    // kind stays 0, are sorted by field 204.
    if (kind != 4) View.SetSortField(204);
    View.Sort();
    return true;
}

// Fills View with the to-dos of the chosen scope: 0 all, 1 displayed, 2 selected. WithFields lets
// the user pick the columns; formats with fixed content pass false. Returns false on a cancel.
bool TMainForm::SelectToDosForExport(TToDoView& View, const QString& Title, bool WithFields, bool ShowNames) {
    const bool shown = FViewMode == vmTasks && FActiveForm;
    // Stores pending edits first, because the export reads the to-dos and view settings from the
    // database.
    if (shown) FActiveForm->SaveData();
    View.Load(0);
    // While the to-dos are on screen, the export takes over the settings of the view selected
    // there. From another module it starts with the general view and all fields.
    if (shown && View.SelectedID() != 0) View.Load(View.SelectedID());
    if (!shown) {
        View.Load(0);
        ExportShowAllFields(View);
    }
    QStringList categories = View.ShowCategories();
    // Item 0 is preset whatever is selected in the form.
    const int choice = FExportDialogs.SelectItems(Title, ExportItems(1760), 0, WithFields ? &View.Fields() : nullptr,
                                                  &categories, ShowNames);
    if (choice < 0) return false;
    TToDoList& todos = View.ToDos();
    todos.SetLoadPrivate(Settings::Options::ExportPrivate.Get());
    todos.Clear();
    // Takes the to-do form itself and not the active one, so "displayed" and "selected" also work
    // while another module is shown. If that form was never created, those two choices give an
    // empty list.
    TSyncForm* form = FForms[vmTasks];
    if (choice == 0) todos.LoadAll();
    else if (form) todos.Load(ExportIDsOfKind(choice == 1 ? form->GetDisplayed() : form->GetSelection(false), itToDo));
    View.SetShowCategories(categories);
    View.DeleteCategories();
    View.Sort();
    return true;
}

// Fills View with the notes of the chosen scope (0 all, 1 displayed, 2 selected) and puts the
// format options into Choice. ForDatabase fixes some of these options, as a database takes whole
// notes.
bool TMainForm::SelectNotesForExport(TNoteView& View, TNotesExportChoice& Choice, bool ForDatabase) {
    int scope = Settings::Notes::ExpScope.Get();
    bool allPages = true;
    if (IExchangeDialogsShell* dialogs = ShellInterface<IExchangeDialogsShell>()) {
        if (!dialogs->ShowNotesExportOptions(scope, allPages, Choice.Headers, Choice.OneFile, Choice.SplitPages,
                                             Choice.Naming, ForDatabase))
            return false;
    } else {
        // Without the options dialog the range is asked in the shared one.
        const QStringList items{GetLangStr(1791), GetLangStr(1751), GetLangStr(1752)};
        // The stored scope serves as preset and is first limited to the three items. Choice keeps
        // the values the caller gave it, and allPages stays true.
        scope = FExportDialogs.SelectItems(GetLangStr(1769), items, qBound(0, scope, 2), nullptr, nullptr, false);
        if (scope < 0) return false;
    }
    // Applied after the dialog, so these values win over whatever it returned. With allPages true,
    // the page removal further down is skipped.
    if (ForDatabase) {
        Choice.Headers = true;
        allPages = true;
        Choice.SplitPages = false;
    }
    TNoteList& notes = View.Notes();
    notes.SetLoadPrivate(Settings::Options::ExportPrivate.Get());
    notes.Clear();
    TSyncForm* form = FForms[vmNotes];
    if (scope == 0) notes.LoadAll();
    else if (form) notes.Load(ExportIDsOfKind(scope == 1 ? form->GetDisplayed() : form->GetSelection(false), itNote));
    View.Load(0);
    View.Sort();
    // The pages must be loaded before the next step can look for the selected one.
    notes.LoadTabs(true);
    // The selected notes without all pages: each keeps its selected page.
    if (scope == 2 && !allPages)
        for (qsizetype i = 0; i < notes.Count(); ++i) {
            TNoteTabList& pages = notes.Get(i)->Tabs();
            qsizetype keep = pages.IndexOfItem(notes.Get(i)->SelectedTab());
            // A note whose selected page is not in the list keeps its first page.
            if (keep < 0) keep = 0;
            // Going from the end keeps the index of the wanted page valid: with four pages and
            // keep 1, pages 3 and 2 go, 1 stays, then 0 goes.
            for (qsizetype k = pages.Count() - 1; k >= 0; --k)
                if (k != keep) pages.Delete(k);
        }
    return true;
}

// Fills the contacts and groups and returns the choice in Flags. The bits are: 1 all contacts, 2
// the contacts of the selected groups, 4 the selected contacts, 8 groups in full, 16 the selected
// groups. Both lists are cleared first, so a part without its bit stays empty.
bool TMainForm::SelectContactsForExport(TContactView& View, TGroupView& Groups, bool OneKind, bool ForDatabase,
                                        bool ShowNames, int& Flags) {
    const bool shown = FViewMode == vmContacts && FActiveForm;
    const QString selection = shown ? FActiveForm->GetSelection(false) : QString();
    // The selection can mix contacts and groups; it is split here because each part is loaded into
    // its own list.
    const QString selectedContacts = ExportIDsOfKind(selection, itContact);
    const QString selectedGroups = ExportIDsOfKind(selection, itContGroup);
    Flags = 0;
    if (ForDatabase) {
        const bool several = ExportIDCount(selectedContacts) > 1;
        if (IExchangeDialogsShell* dialogs = ShellInterface<IExchangeDialogsShell>()) {
            if (!dialogs->ShowContactsDatabaseScope(Flags, several)) return false;
        } else {
            const QStringList items{ExportItems(7003).first(), GetLangStr(1752)};
            const int choice = FExportDialogs.SelectItems(GetLangStr(1756), items, several ? 1 : 0, nullptr, nullptr,
                                                          false);
            if (choice < 0) return false;
            // The groups always go along: "selected" gives 4 | 8 = 12 and "all" gives 1 | 8 = 9.
            Flags = (choice == 1 ? 4 : 1) | 8;
        }
    } else {
        if (shown) FActiveForm->SaveData();
        Groups.Load(0);
        const bool tableLayout = shown && Settings::Contacts::VerticalSplit2.Get() != 3;
        View.Load(0);
        // In the table layout the columns set up by the user are kept; in other cases all fields
        // are offered.
        if (!tableLayout) ExportShowAllFields(View);
        ExportShowAllFields(Groups);
        // The extra columns must exist before ContactRange opens, since the dialog shows the field
        // lists as they are at that moment.
        AddFieldColumns(View.Fields(), {98}, TNewColumnAt::AfterLast);
        // Field 98 is switched off for the table layout, where it would otherwise appear as a
        // column the user has not chosen. The user can still tick it in the dialog.
        if (TField* field = View.Fields().FindField(98)) field->SetVisible(!tableLayout);
        AddFieldColumns(Groups.Fields(), {95, 99}, TNewColumnAt::AfterLast);
        if (!FExportDialogs.ContactRange(Flags, &View.Fields(), &Groups.Fields(), OneKind, ShowNames)) return false;
    }
    const bool exportPrivate = Settings::Options::ExportPrivate.Get();
    TContactList& contacts = View.Contacts();
    TContactList& groups = Groups.Groups();
    contacts.SetLoadPrivate(exportPrivate);
    groups.SetLoadPrivate(exportPrivate);
    contacts.Clear();
    groups.Clear();
    // Only the first matching bit counts, so all contacts win over groups, and groups over single
    // contacts.
    if (Flags & 1) contacts.LoadAll();
    else if (Flags & 2) contacts.LoadGroups(selectedGroups);
    else if (Flags & 4) contacts.Load(selectedContacts);
    if (Flags & 8) {
        // The contact list is empty here although "selected" was chosen, so pruning by members
        // would remove every group; the selected groups are loaded instead.
        if (ForDatabase && (Flags & 4) && contacts.Count() == 0 && !selectedGroups.isEmpty()) {
            // Only groups are selected: they are what goes.
            groups.Load(selectedGroups);
        } else {
            groups.LoadAll();
            // Needs the contacts loaded above. Only a database export of selected contacts drops
            // the groups that none of them belongs to.
            if (ForDatabase && (Flags & 4)) ExportDropUnusedGroups(*FDB, groups, contacts);
        }
    } else if (Flags & 16) {
        groups.Load(selectedGroups);
    }
    View.Sort();
    Groups.Sort();
    return true;
}

// Fills View with all or the selected password entries. Groups may be null for formats that write
// entries only; if given, it is filled as well. Returns false on a cancel.
bool TMainForm::SelectPassEntriesForExport(TPassEntryView& View, TPassGroupView* Groups, bool ForDatabase,
                                           bool ShowNames) {
    const bool shown = FViewMode == vmPasswords && FActiveForm;
    if (shown) FActiveForm->SaveData();
    if (Groups) Groups->Load(0);
    View.Load(0);
    // The view's own columns are kept only while the passwords are shown with VertEntryMode off;
    // in all other cases all fields are offered.
    if (!(shown && !Settings::Passwords::VertEntryMode.Get())) ExportShowAllFields(View);
    const QString selection = ExportIDsOfKind(shown ? FActiveForm->GetSelection(false) : QString(), itPassEntry);
    // One marked entry still presets "all", as a form usually has one entry marked anyway; from
    // two on, "selected" is preset.
    const int preset = ExportIDCount(selection) > 1 ? 1 : 0;
    // The list has just two items, so choice 1 is "selected". A database export passes no fields,
    // and the dialog then offers no column choice.
    const int choice = FExportDialogs.SelectItems(GetLangStr(6813), ExportAllAndSelected(1773), preset,
                                                  ForDatabase ? nullptr : &View.Fields(), nullptr, ShowNames);
    if (choice < 0) return false;
    const bool exportPrivate = Settings::Options::ExportPrivate.Get();
    if (Groups) {
        Groups->Groups().SetLoadPrivate(exportPrivate);
        Groups->Groups().Clear();
        Groups->Groups().LoadAll();
    }
    TPassEntryList& entries = View.Entries();
    entries.SetLoadPrivate(exportPrivate);
    entries.Clear();
    if (choice == 1) entries.Load(selection);
    else entries.LoadAll();
    // Runs after the entries are loaded, as it looks for their groups. When all entries go, empty
    // groups are kept.
    if (choice == 1 && Groups) ExportDropUnusedGroups(*FDB, Groups->Groups(), entries);
    View.Sort();
    return true;
}

// ---- Commands --------------------------------------------------------------------------------

namespace {

// The save dialog of an export; the folder is remembered after a choice.
bool ExportChooseFile(TMainForm& Form, const QString& DefaultExt, const QString& Filter, QString& FileName) {
    // FileName is both the suggested name and the result; it changes only when the user has chosen
    // a file.
    TMainForm::TExportFileRequest request;
    request.Save = true;
    request.DefaultExt = DefaultExt;
    request.Filter = Filter;
    request.Folder = Settings::Files::LastExportDir.Get();
    request.FileName = FileName;
    // The dialog is a replaceable function object; calling an empty one would throw, so an empty
    // one counts as a cancel.
    if (!TMainForm::FExportFileDialog || !TMainForm::FExportFileDialog(&Form, request)) return false;
    if (request.FileName.isEmpty()) return false;
    FileName = request.FileName;
    // absolutePath leaves out the final slash, so it is added: after "/data/out/list.csv" the
    // folder "/data/out/" is stored.
    Settings::Files::LastExportDir.Set(QFileInfo(FileName).absolutePath() + u'/');
    return true;
}

// The part before the bar is what the user reads, the part after it holds the masks; QtFileFilters
// converts both.
const QString ExportHTMLFilter = QStringLiteral("*.htm;*.html|*.htm;*.html");
const QString ExportICalFilter = QStringLiteral("*.ics|*.ics");
const QString ExportCSVFilter = QStringLiteral("*.csv|*.csv");

// The no-Outlook question and the web page.
bool ExportOutlookReachable(TMainForm& Form) {
    IOutlookShell* outlook = ShellInterface<IOutlookShell>();
    // CheckOutlookStores is asked only if the interface exists. True therefore also promises
    // callers that the interface is not null.
    if (outlook && outlook->CheckOutlookStores()) return true;
    if (ShowMessageBoxOwned(&Form, GetLangStr(1713), GetLangStr(83), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
        OpenLink(WebsiteURL + QLatin1String(ExportOutlookPage));
    // Opening the web page does not count as success, so the command stops either way.
    return false;
}

} // namespace

// A negative Count is a failure. Zero is reported as a finished export, so writers must not return
// 0 for an error. Unit selects the wording in CountToText; the callers use 3 for events, 4 for
// to-dos, 0 for contacts and 10 for password entries.
void TMainForm::ReportExportCount(int Count, int Unit) {
    if (Count < 0) {
        ShowMessageBoxOwned(this, GetLangStr(1739), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowMessageBoxOwned(this, GetLangStr(1705) + QStringLiteral("\r\n") + GetLangStr(1707) + u' ' + CountToText(Count, Unit),
                        GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

// The file commands share this order: check connection and writers, unlock the module, save edits,
// select, confirm private items, ask for the file, write, report. Each step can end the command,
// and nothing is written before the last dialog is accepted.
void TMainForm::FileExpTasksHTMLMIClick() {
    IExportShell* exports = ShellInterface<IExportShell>();
    // The checks run from left to right, so the user is asked to unlock only if the export can go
    // on.
    if (!Connected() || !exports || !ConfirmModuleUnlock(miCalendar)) return;
    // Stores open edits so that the selection, which loads from the database, sees them.
    if (FActiveForm) FActiveForm->SaveData();
    TTaskView view(*FDB);
    double from = 0, to = 0;
    int kind = 0;
    // Passing kind makes the selection follow the calendar's layout; the writer gets the same
    // value. The private check needs the loaded list and so comes after the selection.
    if (!SelectTasksForExport(view, from, to, &kind) || !ConfirmPrivateExport(view.Tasks())) return;
    QString file;
    if (!ExportChooseFile(*this, QStringLiteral(".htm"), ExportHTMLFilter, file)) return;
    int count = 0;
    {
        TExportStatus status(GetLangStr(108));
        count = exports->ExportEventsHTML(view, from, to, file, kind);
    }
    ReportExportCount(count, 3);
}

void TMainForm::FileExpTasksiCalMIClick() {
    IExportShell* exports = ShellInterface<IExportShell>();
    if (!Connected() || !exports || !ConfirmModuleUnlock(miCalendar)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TTaskView view(*FDB);
    double from = 0, to = 0;
    // No kind is passed, so the user is asked for a plain date range.
    if (!SelectTasksForExport(view, from, to) || !ConfirmPrivateExport(view.Tasks())) return;
    QString file;
    if (!ExportChooseFile(*this, QStringLiteral(".ics"), ExportICalFilter, file)) return;
    // Reported with the list's count; a file that could not be written is
    // the failure, never a success.
    const int written = exports->ExportEventsICal(view.Tasks(), file, false);
    ReportExportCount(written < 0 ? written : int(view.Tasks().Count()), 3);
}

void TMainForm::FileExpTasksCSVMIClick() {
    IExportShell* exports = ShellInterface<IExportShell>();
    if (!Connected() || !exports || !ConfirmModuleUnlock(miCalendar)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TTaskView view(*FDB);
    double from = 0, to = 0;
    if (!SelectTasksForExport(view, from, to) || !ConfirmPrivateExport(view.Tasks())) return;
    QString file;
    if (!ExportChooseFile(*this, QStringLiteral(".csv"), ExportCSVFilter, file)) return;
    // Event files always start with the field names.
    const int written = exports->ExportCSV(view, view.Tasks(), file, false);
    // A negative result is passed on unchanged, so that ReportExportCount shows the failure
    // instead of the size of the list.
    ReportExportCount(written < 0 ? written : int(view.Tasks().Count()), 3);
}

void TMainForm::FileExpToDosHTMLMIClick() {
    IExportShell* exports = ShellInterface<IExportShell>();
    if (!Connected() || !exports || !ConfirmModuleUnlock(miToDo)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TToDoView view(*FDB, 3);
    // Columns can be chosen for HTML, but there is no option for field names, which only the CSV
    // export uses.
    if (!SelectToDosForExport(view, GetLangStr(1758), true, false) || !ConfirmPrivateExport(view.ToDos())) return;
    QString file;
    if (!ExportChooseFile(*this, QStringLiteral(".htm"), ExportHTMLFilter, file)) return;
    int count = 0;
    {
        TExportStatus status(GetLangStr(108));
        count = exports->ExportToDosHTML(view, file);
    }
    ReportExportCount(count, 4);
}

void TMainForm::FileExpToDosiCalMIClick() {
    IExportShell* exports = ShellInterface<IExportShell>();
    if (!Connected() || !exports || !ConfirmModuleUnlock(miToDo)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TToDoView view(*FDB, 3);
    // No fields are offered, as the writer gets only the list and not the view with its columns.
    if (!SelectToDosForExport(view, GetLangStr(1758), false, false) || !ConfirmPrivateExport(view.ToDos())) return;
    QString file;
    if (!ExportChooseFile(*this, QStringLiteral(".ics"), ExportICalFilter, file)) return;
    const int written = exports->ExportToDosICal(view.ToDos(), file, false);
    ReportExportCount(written < 0 ? written : int(view.ToDos().Count()), 4);
}

void TMainForm::FileExpToDosCSVMIClick() {
    IExportShell* exports = ShellInterface<IExportShell>();
    if (!Connected() || !exports || !ConfirmModuleUnlock(miToDo)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TToDoView view(*FDB, 3);
    if (!SelectToDosForExport(view, GetLangStr(1758), true, true) || !ConfirmPrivateExport(view.ToDos())) return;
    QString file;
    if (!ExportChooseFile(*this, QStringLiteral(".csv"), ExportCSVFilter, file)) return;
    // The last argument turns the field names off, hence the negated setting.
    const int written = exports->ExportCSV(view, view.ToDos(), file, !Settings::Options::ExportIncludeNames.Get());
    ReportExportCount(written < 0 ? written : int(view.ToDos().Count()), 4);
}

void TMainForm::FileExpContMIClick(int Format) {
    IContactsShell* contactsModule = ShellInterface<IContactsShell>();
    if (!Connected() || !ConfirmModuleUnlock(miContacts)) return;
    if (FActiveForm) FActiveForm->SaveData();
    // Asked only while the contacts are on screen, because the module's call needs their form.
    // From elsewhere the ordinary contacts are exported.
    const bool collected = FViewMode == vmContacts && FActiveForm && contactsModule &&
                           contactsModule->ContactsCollectedActive(FActiveForm);
    TContactView view(*FDB, collected, false);
    TGroupView groups(*FDB);
    int flags = 0;
    // CSV holds one table with one set of columns, so the dialog is limited to one kind, contacts
    // or groups. The other formats can hold both.
    if (!SelectContactsForExport(view, groups, Format == 0, false, Format == 0, flags)) return;
    // Contacts and groups can each hold private items, so both lists are checked.
    if (!ConfirmPrivateExport(view.Contacts()) || !ConfirmPrivateExport(groups.Groups())) return;
    static const char* const filters[] = {"*.csv|*.csv", "*.htm;*.html|*.htm;*.html", "*.rtf|*.rtf", "*.txt|*.txt"};
    static const char* const extensions[] = {".csv", ".htm", ".rtf", ".txt"};
    const int format = qBound(0, Format, 3);
    QString file;
    if (!ExportChooseFile(*this, QString::fromLatin1(extensions[format]), QString::fromLatin1(filters[format]), file))
        return;
    // True if either group bit is set: flags of 9 contain 8 and count, flags of 5 do not.
    const bool withGroups = flags & (8 | 16);
    int count = 0;
    {
        TExportStatus status(GetLangStr(108));
        IExportShell* exports = ShellInterfaceOrLog<IExportShell>("IExportShell");
        // Returning inside the block still hides the status through its destructor.
        if (!exports) return;
        if (format == 0) {
            const bool noNames = !Settings::Options::ExportIncludeNames.Get();
            // If groups were chosen, the CSV file contains the groups alone, and the message below
            // leaves out the contacts to match.
            if (withGroups) {
                count = exports->ExportCSV(groups, groups.Groups(), file, noNames);
            } else {
                // Hidden after the dialog, so these three columns never reach the CSV file, even
                // if the user ticked them.
                for (qint32 id : {91, 92, 98})
                    if (TField* field = view.Fields().FindField(id)) field->SetVisible(false);
                count = exports->ExportCSV(view, view.Contacts(), file, noNames);
            }
        } else if (format == 1) {
            // The group list is always handed over; if no groups were chosen it is simply empty.
            count = exports->ExportContactsHTML(view, &groups, file);
        } else {
            // RTF and plain text use the same call; of its arguments only the file name differs
            // between them.
            count = exports->ExportContactsText(view, &groups, file);
        }
    }
    if (count < 0) return ReportExportCount(count, 0);
    QString phrase;
    // Builds one line for each kind written. An HTML export of 12 contacts and 3 groups names
    // both, a CSV export only the one it contains, and an empty list gets no line.
    if (!(format == 0 && withGroups) && view.Contacts().Count() > 0)
        phrase += CountToText(view.Contacts().Count(), 0) + QStringLiteral("\r\n");
    if (withGroups && groups.Groups().Count() > 0) {
        QString text = GetLangStr(1727);
        text.replace(QStringLiteral("%d"), QString::number(groups.Groups().Count()));
        phrase += text + QStringLiteral("\r\n");
    }
    ShowMessageBoxOwned(this, GetLangStr(1705) + QStringLiteral("\r\n") + GetLangStr(1707) + u' ' + phrase,
                        GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

// Offers only "all" or "selected", without fields or groups, since the card format has no columns
// to choose.
void TMainForm::FileExpContvCardMIClick() {
    IContactsShell* contactsModule = ShellInterface<IContactsShell>();
    IExportShell* exports = ShellInterface<IExportShell>();
    if (!Connected() || !exports || !ConfirmModuleUnlock(miContacts)) return;
    if (FActiveForm) FActiveForm->SaveData();
    const bool shown = FViewMode == vmContacts && FActiveForm;
    const bool collected = shown && contactsModule && contactsModule->ContactsCollectedActive(FActiveForm);
    TContactView view(*FDB, collected, false);
    const QString selection = ExportIDsOfKind(shown ? FActiveForm->GetSelection(false) : QString(), itContact);
    // The contacts' own choices: the passwords' list names passwords.
    const int choice = FExportDialogs.SelectItems(GetLangStr(1756), ExportAllAndSelected(7003),
                                                  ExportIDCount(selection) > 1 ? 1 : 0, nullptr, nullptr, false);
    if (choice < 0) return;
    TContactList& contacts = view.Contacts();
    contacts.SetLoadPrivate(Settings::Options::ExportPrivate.Get());
    contacts.Clear();
    // Any choice other than 1 loads all contacts; the cancel has already been dealt with above.
    if (choice == 1) contacts.Load(selection);
    else contacts.LoadAll();
    if (!ConfirmPrivateExport(contacts)) return;
    // One contact: its name is the file's.
    QString file;
    // The name goes through ValidFileName because a contact's name may hold characters a file name
    // cannot. With several contacts no name is suggested.
    if (contacts.Count() == 1) file = ValidFileName(contacts.Get(0)->Subject()) + QStringLiteral(".vcf");
    if (!ExportChooseFile(*this, QStringLiteral(".vcf"), QStringLiteral("*.vcf|*.vcf"), file)) return;
    int count = 0;
    {
        TExportStatus status(GetLangStr(108));
        count = exports->ExportVCard(view, nullptr, file);
    }
    ReportExportCount(count, 0);
}

void TMainForm::FileExpPassCSVMIClick() {
    IExportShell* exports = ShellInterface<IExportShell>();
    if (!Connected() || !exports || !ConfirmModuleUnlock(miPasswords)) return;
    if (FActiveForm) FActiveForm->SaveData();
    TPassEntryView view(*FDB);
    // Null for the groups: the file holds entries only, so no groups are loaded.
    if (!SelectPassEntriesForExport(view, nullptr, false, true) || !ConfirmPrivateExport(view.Entries())) return;
    QString file;
    if (!ExportChooseFile(*this, QStringLiteral(".csv"), ExportCSVFilter, file)) return;
    // Done after the dialog, so these two columns stay out of the file whatever the user ticked.
    for (qint32 id : {891, 892})
        if (TField* field = view.Fields().FindField(id)) field->SetVisible(false);
    const int written = exports->ExportCSV(view, view.Entries(), file, !Settings::Options::ExportIncludeNames.Get());
    ReportExportCount(written < 0 ? written : int(view.Entries().Count()), 10);
}

// Exports into an Outlook data file that already exists, so the file dialog is used in open mode.
// The order is: check Outlook, find its default store as suggestion, ask for kinds and range, ask
// for the file, then write.
void TMainForm::FileExpOutlMIClick() {
    if (!ExportOutlookReachable(*this)) return;
    // A reachable store means the interface is there.
    IOutlookShell* outlook = ShellInterface<IOutlookShell>();
    TExportFileRequest request;
    request.Save = false;
    request.DefaultExt = QStringLiteral(".pst");
    request.Filter = QStringLiteral("*.pst|*.pst");
    request.Folder = Settings::Files::LastExportDir.Get();
    // The logon serves only to look up the default store and is ended before any dialog opens.
    outlook->MAPILogOn(QStringLiteral("VexaProfile"));
    try {
        request.FileName = outlook->GetDefaultOutlookStore();
    } catch (...) {
        // An exception must not leave the session open, so it is logged off here and the exception
        // passed on.
        outlook->MAPILogOff(false);
        throw;
    }
    outlook->MAPILogOff(false);
    // The preset is 29, the sum of the four bits; the dialog may change it, as it may change the
    // range.
    int kinds = 1 | 4 | 8 | 16;
    // Presets 30 days back and 730 days ahead: if today is 45000, the range is 44970 to 45730.
    double from = double(TDateTime::Today()) - 30, to = double(TDateTime::Today()) + 730;
    qint64 account = 0;
    IExchangeDialogsShell* dialogs = ShellInterfaceOrLog<IExchangeDialogsShell>("IExchangeDialogsShell");
    if (!dialogs) return;
    if (!dialogs->ShowOutlookOptions(false, kinds, from, to, account)) return;
    if (!FExportFileDialog || !FExportFileDialog(this, request) || request.FileName.isEmpty()) return;
    // Saved only now, after the last dialog, so that the export includes the open edits and a
    // cancel stores nothing.
    if (FActiveForm) FActiveForm->SaveData();
    // The end day is moved on by one so that it is included in full: 45730 is passed as 45731, the
    // midnight at which that day ends.
    const bool ok = outlook->ExportOutlook(request.FileName, kinds, from, to + 1);
    ShowMessageBoxOwned(this, GetLangStr(ok ? 1705 : 1739), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}
