/*
 * Answers the shell's requests for reports: a request's view mode, item IDs and layout are turned
 * into loaded views and a built report, which is then previewed or printed. BuildRequestedReport
 * picks the module's builder, and both the preview and the quick print go through it. The print
 * dialogs, wizards and mass mail are only forwarded. The views stand beside the report in the
 * caller's scope because the data module reads from them while the report runs.
 */
#include "exchange/reports/ReportServices.h"

#include "core/db/schema/Database.h"
#include "core/items/BaseTask.h"
#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/View.h"
#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/utils/UserPrompts.h"
#include "core/settings/SettingsItems.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportObject.h"
#include "exchange/reports/ReportPrinters.h"
#include "core/items/ContactGroup.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/labels/EnvelWizardDialog.h"
#include "exchange/reports/labels/LabelWizardDialog.h"
#include "exchange/reports/massmail/MassMailDlg.h"
#include "mail/model/MailAccount.h"
#include "mail/setup/MessagesSubFrm.h"
#include "exchange/reports/ui/PreviewFrm.h"
#include "exchange/reports/ui/PrintDlgs.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <memory>

namespace {

// Module numbers of the requests (the main window's view modes).
enum : int { rqToday = 0, rqCalendar = 1, rqTasks = 2, rqNotes = 3, rqContacts = 4, rqPasswords = 6 };

// The views a requested report reads while it is prepared and shown.
struct TRequestViews {
    // The data module keeps plain pointers to these views (BuildToDoTable stores one in
    // FToDoView), so the struct must live until the preview or print call has returned.
    std::unique_ptr<TTaskView> Tasks;
    std::unique_ptr<TToDoView> ToDos;
    std::unique_ptr<TPassEntryView> PassEntries;
    std::unique_ptr<TPassGroupView> PassGroups;
    std::unique_ptr<TNoteView> Notes;
    std::unique_ptr<TContactView> Contacts;
    std::unique_ptr<TGroupView> Groups;
};

// Creates the data module on first use, so the builders do not depend on CreateReports having been
// called earlier.
TReportsDM& DM() {
    CreateReportsDM();
    return *ReportsDM();
}

void BuildEvents(TfrxReport& Report, TRequestViews& Views, TDB& DB, const TShellReportRequest& Request,
                 bool AsList) {
    Views.Tasks = std::make_unique<TTaskView>(DB);
    Views.Tasks->Load(0);
    // The items are loaded by the requested IDs, events and to-dos alike, and are sorted only
    // after that.
    Views.Tasks->Tasks().Load(Request.IDs, ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo));
    Views.Tasks->Sort();
    // Quick print wins over every layout. Otherwise the Today window, a negative layout and layout
    // 4 give the plain list, and other layouts give the calendar report for the requested period.
    if (Request.QuickPrint)
        DM().QuickPrintReport(Report, *Views.Tasks);
    else if (AsList || Request.Layout < 0 || Request.Layout == 4)
        DM().EventListReport(Report, *Views.Tasks, rsStandart);
    else
        DM().TasksReport(Report, *Views.Tasks, Request.From.Value(), Request.To.Value(), Request.Layout, -1, -1,
                         rsStandart);
}

// There is no sort here for the full report, since BuildToDoTable sorts the view itself.
void BuildToDos(TfrxReport& Report, TRequestViews& Views, TDB& DB, const TShellReportRequest& Request) {
    Views.ToDos = std::make_unique<TToDoView>(DB, 3);
    Views.ToDos->Load(0);
    Views.ToDos->ToDos().Load(Request.IDs);
    if (Request.QuickPrint) DM().QuickPrintReport(Report, *Views.ToDos);
    else DM().ToDosReport(Report, *Views.ToDos, rsStandart);
}

// Builds the report of the module the request names; false when that
// module has no printout here.
bool BuildRequestedReport(TfrxReport& Report, TRequestViews& Views, const TShellReportRequest& Request) {
    TDatabase* db = MainDatabase();
    // Without an open main database nothing is built, and the callers then neither preview nor
    // print.
    if (!db) return false;
    switch (Request.ViewMode) {
    case rqToday:
        // In the Today window, kind 2 means the to-dos. Any other kind prints the events, as a
        // list whatever the layout.
        if (Request.Kind == 2) BuildToDos(Report, Views, *db, Request);
        else BuildEvents(Report, Views, *db, Request, true);
        return true;
    case rqCalendar: BuildEvents(Report, Views, *db, Request, false); return true;
    case rqTasks: BuildToDos(Report, Views, *db, Request); return true;
    case rqNotes:
        Views.Notes = std::make_unique<TNoteView>(*db, false, false);
        Views.Notes->Load(0);
        Views.Notes->Notes().Load(Request.IDs);
        Views.Notes->Sort();
        // The tabs are loaded before the report is built, because the NoteTabs data set walks each
        // note's tabs while the report runs.
        Views.Notes->Notes().LoadTabs(true);
        // Quick print turns the note headers on even when the request leaves them off.
        DM().NotesReport(Report, *Views.Notes, Request.PrintHeaders || Request.QuickPrint, Request.LeafsOnPages, false,
                         Request.QuickPrint);
        return true;
    case rqContacts:
        Views.Contacts = std::make_unique<TContactView>(*db, false, false);
        Views.Contacts->Load(0);
        Views.Contacts->Contacts().Load(Request.IDs);
        Views.Contacts->Sort();
        // Contacts and groups are loaded from the same list of IDs. The groups go only into the
        // table report; the quick print takes the contacts alone.
        Views.Groups = std::make_unique<TGroupView>(*db);
        Views.Groups->Load(0);
        Views.Groups->Groups().Load(Request.IDs);
        Views.Groups->Sort();
        if (Request.QuickPrint) DM().QuickPrintReport(Report, *Views.Contacts);
        else DM().ContactsTableReport(Report, *Views.Contacts, Views.Groups.get(), rsStandart);
        return true;
    case rqPasswords:
        Views.PassEntries = std::make_unique<TPassEntryView>(*db);
        Views.PassEntries->Load(0);
        Views.PassEntries->Entries().Load(Request.IDs);
        Views.PassEntries->Sort();
        if (Request.QuickPrint) DM().QuickPrintReport(Report, *Views.PassEntries);
        else DM().PasswordsReport(Report, *Views.PassEntries, nullptr, rsStandart);
        return true;
    default: return false;
    }
}

// The reports as the main window, the Today window and the lists ask them.
class TReportModuleShell final : public IReportShell {
public:
    void CreateReports() override { CreateReportsDM(); }
    bool PageSetup() override { return ExecutePageSetup(nullptr, nullptr); }
    int VisibleToReal(int Days, TDateTime From) override {
        return TReportsDM::VisibleToRealIn(TReportsDM::VisibleDaysSetting(), Days, From.Value());
    }
    // The leading colons matter: without them the method would call itself without end, as it
    // hides the free function of the same name.
    QString ReportImageFile(int Kind, int Index, qint32 Color) override { return ::ReportImageFile(Kind, Index, Color); }
    void PreviewReport(const TShellReportRequest& Request) override {
        // The report and its views are local, so they exist just as long as the preview call.
        TfrxReport report;
        TRequestViews views;
        if (BuildRequestedReport(report, views, Request)) ::PreviewReport(report);
    }
    // Quick print: the default printer, no dialog, the program's title as
    // the job's name.
    void QuickPrintReport(const TShellReportRequest& Request) override {
        // The request is constant, so the quick print flag is set on a copy.
        TShellReportRequest request = Request;
        request.QuickPrint = true;
        TfrxReport report;
        TRequestViews views;
        // Building stands outside the try block: only an error raised while printing becomes a
        // message, and one raised while building goes on to the caller.
        if (!BuildRequestedReport(report, views, request)) return;
        report.ReportName = Request.Name;
        try {
            PrintReportOnPrinter(report);
        } catch (const EVexaError& Error) {
            // No printer: said where the user asked to print.
            ShowMessageBox(Error.Message(), ProgramTitle, MB_OK | MB_ICONWARNING);
        }
    }
    void PrintDialog(const TShellReportRequest& Request) override {
        switch (Request.ViewMode) {
        // Layouts 0 to 4 and 10 open the dialog. For 5 to 9 or a negative layout nothing happens.
        case rqCalendar:
            // The calendar's layouts that have a printout.
            if (Request.Layout >= 0 && (Request.Layout <= 4 || Request.Layout == 10))
                ExecutePrintTasksDialog(Request.Layout, Request.From.Value(), Request.To.Value());
            break;
        case rqToday: ExecutePrintTodayDialog(); break;
        case rqTasks: ExecutePrintToDosDialog(); break;
        case rqNotes: ExecutePrintNotesDialog(); break;
        case rqContacts: ExecutePrintContactsDialog(); break;
        case rqPasswords: ExecutePrintPasswordsDialog(); break;
        default: break;
        }
    }
    // The Today window's printout into the report the print dialog gave it;
    // the mail column's folders are the Today mail pane's own view.
    void TodayReport(QObject* Report, TTaskView& TaskView, TToDoView& ToDoView, QObject* FolderView,
                     const std::vector<TContactDate>& ContactDates, bool ForOrganizer) override {
        // A null object or one of another class ends the call here without a printout.
        auto* holder = dynamic_cast<TReportObject*>(Report);
        if (!holder) return;
        QStringList dates;
        for (const TContactDate& date : ContactDates) dates << date.Text;
        // When the folder view is not a mail pane, the report is given a null view for the mail
        // column.
        auto* pane = dynamic_cast<TMessagesSubForm*>(FolderView);
        DM().TodayReport(holder->Report(), TaskView, ToDoView, pane ? pane->FFolderView.get() : nullptr, dates,
                         ForOrganizer);
    }
    void TableReport(QTreeView* Tree, const TTableItemGetText& GetText) override {
        if (!Tree || !GetText) return;
        TfrxReport report;
        DM().TableReport(report, Tree, GetText);
        ::PreviewReport(report);
        // The tree and the text callback belong to the caller, so both are dropped once the
        // preview has returned. They must not go earlier, because the report asks for column
        // positions and table pictures through TableTreeView.
        TableTreeView = nullptr;
        DM().FOnTableItemGetText = nullptr;
    }
    void ShowLabelWizard() override { ::ShowLabelWizard(); }
    void ShowEnvelopeWizard() override { ::ShowEnvelopeWizard(); }
    bool HasSendingMailAccount(TDB& DB) override { return HasSendingMassMailAccount(DB); }
    void ShowMassMail(const QString& Selection, qint64 idAccount) override {
        if (TDatabase* db = MainDatabase()) ExecuteMassMailDialog(*db, Selection, idAccount);
    }
    void MassMailThemeChanged() override {
        if (TMassMailDialog* Dialog = MassMailDialog()) Dialog->ThemeChanged();
    }
};

// The shell is handed this object's address, so it has static lifetime. It holds no state between
// calls.
TReportModuleShell ReportModuleShell;

} // namespace

void InstallReportServices() {
    RegisterShellInterface<IReportShell>(&ReportModuleShell);
}
