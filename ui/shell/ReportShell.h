#pragma once
// What the main window, the Today window, the global search and the tag and
// link lists ask of the reports: the report container made at start-up, the
// page setup, the module printouts (preview, quick print, print dialog), the
// table of a list, the icon picture files and the Today printout; the label
// and envelope wizards and the mass mail window of the Tools menu.
// Implemented by exchange/reports/ReportServices.cpp, registered by
// InstallReportServices. Without one the print and those tool commands are
// hidden.
#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

class QModelIndex;
class QObject;
class QTreeView;
class TDB;
class TTaskView;
class TToDoView;
struct TContactDate;

// A report over a module's items with the given identifiers; the calendar
// also with its layout and range.
struct TShellReportRequest {
    int ViewMode = 0;
    // Today: 1 events (and scheduled to-dos), 2 to-dos; else 0.
    int Kind = 0;
    QString IDs;
    int Layout = -1;
    TDateTime From;
    TDateTime To;
    bool PrintHeaders = true;
    bool LeafsOnPages = false;
    bool QuickPrint = false;
    QString Name;
};

class IReportShell {
public:
    virtual ~IReportShell() = default;
    // The report container made at start-up.
    virtual void CreateReports() = 0;
    // The page setup of the default printer (true on OK).
    virtual bool PageSetup() = 0;
    // Builds the report and shows it in the preview window (modal).
    virtual void PreviewReport(const TShellReportRequest& Request) = 0;
    // Builds the quick-print report and prints it without a dialog.
    virtual void QuickPrintReport(const TShellReportRequest& Request) = 0;
    // The module's print dialog (Request: module, calendar layout and range).
    virtual void PrintDialog(const TShellReportRequest& Request) = 0;
    // Visible planner days to calendar days.
    virtual int VisibleToReal(int Days, TDateTime From) = 0;
    // A table of a list, shown in the preview window (modal): one row per
    // row of the tree (children after theirs), one column per visible
    // column in display order, widths in proportion to the columns'.
    // GetText answers each cell's text, or the name of a picture file
    // (ReportImageFile) for a column that shows an icon.
    using TTableItemGetText = std::function<QString(const QModelIndex& Node, int Column)>;
    virtual void TableReport(QTreeView* Tree, const TTableItemGetText& GetText) = 0;
    // The icon ImageIndex of a main image list (Kind mod 100: 2 the 12-pixel
    // export images, 5 the table images, 6 the message status images; Kind
    // div 100 = 1 adds the deleted mark) over a 12 x 12 swatch of Color
    // (none for the window colour) as a temporary picture file; its name,
    // empty for index -1.
    virtual QString ReportImageFile(int Kind, int ImageIndex, qint32 Color) = 0;
    // The Today printout into Report from the events' view, the tasks'
    // view, the mail folder view (may be null), the shown contact dates and
    // whether it is printed for an organizer.
    virtual void TodayReport(QObject* Report, TTaskView& TaskView, TToDoView& ToDoView, QObject* FolderView,
                             const std::vector<TContactDate>& ContactDates, bool ForOrganizer) = 0;
    // The label and envelope wizards.
    virtual void ShowLabelWizard() = 0;
    virtual void ShowEnvelopeWizard() = 0;
    // Whether the database has a mail account that sends; the mass mail
    // window for a selection and account; the open mass mail window hears
    // that the theme changed.
    virtual bool HasSendingMailAccount(TDB& DB) = 0;
    virtual void ShowMassMail(const QString& Selection, qint64 idAccount) = 0;
    virtual void MassMailThemeChanged() = 0;
};
