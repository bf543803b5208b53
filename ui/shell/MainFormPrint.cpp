// Print, print preview, page setup and quick print of the shown module. The
// reports and print dialogs belong to the reports part; these commands pick
// the items and the calendar's range and keep the windows usable again
// whatever the report engine does.
#include "ui/shell/MainForm.h"

#include "core/db/schema/Database.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsItems.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QDate>
#include <QPointer>
#include <cmath>

namespace {

// Drops the time of day, so 45000.75 becomes 45000. The range code adds whole days to this value
// and relies on it having no fraction.
TDateTime PrintDay(TDateTime Value) {
    return TDateTime(std::floor(Value.Value()));
}

TDateTime PrintDate(const QDate& Date) {
    return TDateTime::FromQDate(Date);
}

// While a quick print runs every window of the program is disabled; the
// ones it disabled come back and the active window is active again on
// every path.
class TQuickPrintWindowLock {
public:
    // The active window is remembered before the loop, because disabling windows can change which
    // one is active. Windows that are already disabled are not recorded, so they stay disabled
    // when the lock ends.
    TQuickPrintWindowLock() : FActive(QApplication::activeWindow()) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isEnabled()) {
                window->setEnabled(false);
                FDisabled << window;
            }
    }
    ~TQuickPrintWindowLock() {
        // The entries are guarded pointers: a window destroyed during the print reads as null here
        // and is skipped.
        for (const QPointer<QWidget>& window : FDisabled)
            if (window) window->setEnabled(true);
        // Activation comes after the enabling loop, since a window that is still disabled cannot
        // take the input back.
        if (FActive) {
            FActive->activateWindow();
            QApplication::setActiveWindow(FActive);
        }
    }
    // A copy's destructor would enable the windows while the first lock is still meant to hold
    // them.
    TQuickPrintWindowLock(const TQuickPrintWindowLock&) = delete;
    TQuickPrintWindowLock& operator=(const TQuickPrintWindowLock&) = delete;

private:
    QPointer<QWidget> FActive;
    QList<QPointer<QWidget>> FDisabled;
};

} // namespace

// Turns the planner's layout into whole days, with From and To both inclusive. It works on its
// arguments alone, and VisibleToReal may be empty.
void TMainForm::CalendarPrintRange(const TShellCalendarPlanner& Planner, int WeekViewDays, int MonthViewWeeks,
                                   int YearViewMonths, const std::function<int(int Days, TDateTime From)>& VisibleToReal,
                                   TDateTime& From, TDateTime& To) {
    switch (Planner.Layout) {
        case 1: {
            From = PrintDay(Planner.DayStart);
            // Up to 7 days are taken as set, anything above counts as 14: a setting of 10 gives
            // 14. Without VisibleToReal, that number is the length of the range.
            const int visible = WeekViewDays < 8 ? WeekViewDays : 14;
            const int days = VisibleToReal ? VisibleToReal(visible, From) : visible;
            // To is the last printed day, hence the minus one: 7 days from 45000 end at 45006.
            To = TDateTime(From + days - 1);
            break;
        }
        case 2: {
            // The last day of the first shown week. If its day number is 7 or less, that week
            // contains the first of a month: a view starting on 27 May gives 2 June, so 1 June is
            // in its first row.
            const QDate shownWeek = PrintDay(Planner.MonthStart).ToQDate().addDays(6);
            if (MonthViewWeeks == 6 && shownWeek.isValid() && shownWeek.day() <= 7) {
                // Six weeks that start in the previous month show one month.
                const QDate current = PrintDay(Planner.CurrentDate).ToQDate();
                const QDate first(current.year(), current.month(), 1);
                From = PrintDate(first);
                // One month on and one day back finds the month's last day whatever its length: 1
                // February 2024 leads to 1 March, then 29 February.
                To = PrintDate(first.addMonths(1).addDays(-1));
            } else {
                From = PrintDay(Planner.MonthStart);
                To = TDateTime(From + MonthViewWeeks * 7 - 1);
            }
            break;
        }
        case 3: {
            // The month is clamped because QDate is invalid for a month outside 1 to 12. With
            // November 2024 and 3 months, the range runs from 1 November 2024 to 31 January 2025.
            const QDate first(Planner.Year, qBound(1, Planner.YearMonth, 12), 1);
            From = PrintDate(first);
            To = PrintDate(first.addMonths(qBound(1, YearViewMonths, 48)).addDays(-1));
            break;
        }
        case 4:
            From = PrintDay(Planner.TableFrom);
            To = PrintDay(Planner.TableTo);
            break;
        case 10:
            // This layout covers seven days from WeekStart and ignores WeekViewDays.
            From = PrintDay(Planner.WeekStart);
            To = TDateTime(From + 6);
            break;
        default:
            From = PrintDay(Planner.CurrentDate);
            To = From;
            break;
    }
}

// Several selected items are previewed in any module, a single one only in notes. "12,15" is
// returned as it is, while "12" outside notes, or an empty selection, gives everything displayed.
QString TMainForm::PreviewIDs(int ViewMode, const QString& Selection, const QString& Displayed) {
    if (!Selection.contains(u',') && (Selection.trimmed().isEmpty() || ViewMode != vmNotes)) return Displayed;
    return Selection;
}

// Tells whether printing or previewing is possible now. The execute methods call it first and rely
// on it for a non-null FActiveForm.
bool TMainForm::FilePrintUpdate(bool Preview) {
    if (!Connected() || FViewMode == vmTrash || FViewMode < 0 || !FActiveForm) return false;
    // Today prints only through its report builder.
    if (FViewMode == vmToday) return ShellInterface<IReportShell>() != nullptr;
    if (FViewMode != vmMail) return true;
    IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
    const int selected = mailWindow ? mailWindow->MailSelectedCount(FActiveForm) : 0;
    // A preview takes exactly one message, printing takes one or more. Without a mail window the
    // count is 0 and both are refused.
    return Preview ? selected == 1 : selected >= 1;
}

namespace {

// The request of the shown module, with the calendar's layout and range.
TShellReportRequest PrintRequestFor(int ViewMode, TSyncForm* Form) {
    // IDs is not filled in here: the preview sets it afterwards, and the print dialog gets the
    // request without it.
    TShellReportRequest request;
    request.ViewMode = ViewMode;
    if (ViewMode == vmCalendar) {
        std::function<int(int, TDateTime)> visibleToReal;
        // With no report shell the function stays empty, and CalendarPrintRange then uses the
        // visible day count unchanged.
        if (IReportShell* reports = ShellInterface<IReportShell>())
            visibleToReal = [reports](int Days, TDateTime From) { return reports->VisibleToReal(Days, From); };
        TShellCalendarPlanner planner;
        if (ICalendarShell* calendar = ShellInterface<ICalendarShell>()) planner = calendar->CalendarPlanner(Form);
        request.Layout = planner.Layout;
        TMainForm::CalendarPrintRange(planner, Settings::Tasks::WeekViewDays.Get(), Settings::Tasks::MonthViewWeeks.Get(),
                                      Settings::Tasks::YearViewMonths.Get(), visibleToReal, request.From,
                                      request.To);
    }
    if (ViewMode == vmNotes) {
        request.PrintHeaders = Settings::Notes::PrintHeaders.Get();
        request.LeafsOnPages = Settings::Notes::PrintLeafsOnPages.Get();
    }
    return request;
}

} // namespace

void TMainForm::FilePageSetupExecute() {
    if (IReportShell* reports = ShellInterface<IReportShell>()) reports->PageSetup();
}

void TMainForm::FilePrintPreviewExecute() {
    if (!FilePrintUpdate(true)) return;
    // Saving comes before the selection is read and before mail or reports are asked to show
    // anything; keep that order.
    FActiveForm->SaveData();
    if (FViewMode == vmMail) {
        if (IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>()) mailWindow->MailPrintPreview(FActiveForm);
        return;
    }
    IReportShell* reports = ShellInterface<IReportShell>();
    if (!reports) return;
    TShellReportRequest request = PrintRequestFor(FViewMode, FActiveForm);
    request.IDs = PreviewIDs(FViewMode, FActiveForm->GetSelection(false), FActiveForm->GetDisplayed());
    reports->PreviewReport(request);
}

void TMainForm::FilePrintExecute() {
    if (!FilePrintUpdate(false)) return;
    FActiveForm->SaveData();
    if (FViewMode == vmMail) {
        if (IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>()) mailWindow->MailPrint(FActiveForm);
        return;
    }
    if (IReportShell* reports = ShellInterface<IReportShell>()) reports->PrintDialog(PrintRequestFor(FViewMode, FActiveForm));
}

void TMainForm::QuickPrint(int ViewMode, const QString& ID, int TasksViewMode, TDateTime TaskFromDate,
                           TDateTime TaskToDate) {
    // The calendar prints the listed events whatever its layout.
    Q_UNUSED(TasksViewMode);
    Q_UNUSED(TaskFromDate);
    Q_UNUSED(TaskToDate);
    // Tested before the lock is made, so a call without a connection disables no window.
    if (!Connected()) return;
    // Must stay a named local: it lives until the function ends, so the early returns below also
    // give the windows back.
    TQuickPrintWindowLock lock;
    TShellReportRequest request;
    request.ViewMode = ViewMode;
    request.IDs = ID;
    request.QuickPrint = true;
    request.Name = ProgramTitle;
    switch (ViewMode) {
        case vmToday: {
            // Events first; identifiers that are no events may be to-dos.
            TTaskList events(*FDB);
            // The first load only finds out whether the list holds an event. If it does, the
            // second load admits to-dos too, so a mixed selection prints as one report of kind 1.
            events.Load(ID, ItemTypeSetOf(itTask));
            if (events.Count() > 0) {
                events.Load(ID, ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo));
                request.Kind = 1;
                request.IDs = events.GetID();
                break;
            }
            TToDoList todos(*FDB);
            todos.Load(ID);
            // Neither events nor to-dos were found, so nothing is printed.
            if (todos.Count() == 0) return;
            request.Kind = 2;
            request.IDs = todos.GetID();
            break;
        }
        case vmCalendar: request.Kind = 1; break;
        case vmTasks: request.Kind = 2; break;
        case vmNotes:
            request.PrintHeaders = Settings::Notes::PrintHeaders.Get();
            request.LeafsOnPages = Settings::Notes::PrintLeafsOnPages.Get();
            break;
        case vmMail: {
            IMessageFilesShell* files = ShellInterface<IMessageFilesShell>();
            if (!files) return;
            // Messages are printed one by one and bypass the report request. Entries that are
            // empty, not numeric or zero are skipped: "12,,x,0,15" prints 12 and 15.
            for (const QString& text : ID.split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const qint64 id = text.trimmed().toLongLong(&ok);
                if (ok && id != 0) files->PrintMessage(id);
            }
            return;
        }
        default: break;
    }
    if (IReportShell* reports = ShellInterface<IReportShell>()) reports->QuickPrintReport(request);
}

// Does not ask FilePrintUpdate, so it checks the form and module itself and leaves the connection
// test to QuickPrint. The -1 and the empty dates fill parameters that QuickPrint ignores.
void TMainForm::PrintSelected() {
    if (!FActiveForm || FViewMode < 0) return;
    FActiveForm->SaveData();
    QuickPrint(FViewMode, FActiveForm->GetSelection(false), -1, TDateTime(), TDateTime());
}
