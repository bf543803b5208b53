#pragma once
// The report data module: one per run, made at start-up after the main
// window. It holds the user datasets through which printed items reach a
// report, the state a printout's builder leaves for the datasets' handlers
// while the report is prepared, and the builders of the printouts.

#include "exchange/reports/UserDataSet.h"

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QImage;
class QModelIndex;
class QTreeView;
class TContactView;
class TGroupView;
class TMailFolderView;
struct TRVContent;
class TNoteList;
class TNoteView;
class TPassEntryView;
class TPassGroupView;
class TTask;
class TTaskView;
class TToDo;
class TToDoView;
class TVexaItem;
class TView;
class TVisualTaskList;
class TfrxBand;
class TfrxReport;
class TfrxReportPage;

enum TReportStyle : int { rsStandart, rsOrganizerA5, rsOrganizerClassic, rsStandartLandscape };

// The font with which notes and subjects become rich text for reports.
extern QString ReportFontName;
extern int ReportFontSize;
// The list control the table printout prints; null otherwise.
extern QTreeView* TableTreeView;

class TReportsDM {
public:
    using TTableItemGetText = std::function<QString(const QModelIndex& Node, int Column)>;
    TReportsDM();
    ~TReportsDM();
    TReportsDM(const TReportsDM&) = delete;
    TReportsDM& operator=(const TReportsDM&) = delete;

    // Builders.
    void ToDosReport(TfrxReport& Report, TToDoView& View, TReportStyle Style);
    void ToDosByDateReport(TfrxReport& Report, TToDoView& View, TReportStyle Style);
    // The events of the view as a table like the calendar's list.
    void EventListReport(TfrxReport& Report, TTaskView& View, TReportStyle Style);
    // A calendar printout of the view's events from FromDate to ToDate (both
    // printed) in the form of ViewMode (0 day, 1 week grid, 2 month, 3 year,
    // 4 list, 10 week blocks); a negative hour is not given. The report is
    // left built, not prepared.
    void TasksReport(TfrxReport& Report, TTaskView& View, double FromDate, double ToDate, int ViewMode,
                     int FirstHour, int LastHour, TReportStyle Style);

    // Visible days (FVisibleDays, bit 0 Monday) to calendar days: how many
    // of Count days from FromDate are visible, and the day offset of the
    // visible day Index (-1 when no weekday is visible).
    int RealToVisibleCount(int Count, double FromDate) const;
    int VisibleToReal(int Index, double FromDate) const;
    bool IsDateVisible(double Date) const;
    // The same over a weekday mask of its own.
    static int VisibleToRealIn(int Mask, int Index, double FromDate);
    // The mask the printouts use: the work days when only they print (all
    // days when none is chosen), else every day.
    static int VisibleDaysSetting();
    // Row positions of the events covering the Days visible days from the
    // start, in print order; AllDayOnly keeps the all-day events and those
    // shown as all-day.
    void SortWeekTasks(double WeekStart, bool AllDayOnly, int Days);
    void SortMonthTasks(double MonthStart, int Days);
    void WeeksNext();
    // The row of an event in FTaskPositions; -1 when it has none.
    int TaskPosition(qint64 idTask) const;
    // The day of the current record of Days.
    double CurrentDay();
    // Whether the month printout goes by calendar months.
    bool MonthByMonths() const;
    // Days per week row of the week grid (WeekViewDays, 1 to 7).
    static int WeekDays();
    // Week rows of a month page (MonthViewWeeks, 1 to 12).
    static int MonthWeeks();

    void DaysCheckEOF(bool& Eof);
    void DaysNext();
    void DaysGetValue(const QString& Name, QVariant& Value);
    void WeeksGetValue(const QString& Name, QVariant& Value);
    void MonthsGetValue(const QString& Name, QVariant& Value);
    void YearsGetValue(const QString& Name, QVariant& Value);
    void DayTasksGetValue(const QString& Name, QVariant& Value);
    void AllDayTasksGetValue(const QString& Name, QVariant& Value);
    int AllDayCount();
    void NotTimeTasksGetValue(const QString& Name, QVariant& Value);
    int NotTimeCount();
    // The event of the current AllDayTasks row (null for an empty row).
    TTask* AllDayTask();
    // The calendar reports' variables; other names keep Value.
    void ReportGetValue(const QString& VarName, QVariant& Value);
    QVariant ReportUserFunction(const QString& MethodName, const QVariantList& Params);
    // The report functions' declarations, as registered.
    static QString FunctionDeclaration(const QString& Name);
    void RegisterFunctions(TfrxReport& Report, const QStringList& Names);
    // The two mini calendars at the top right of a day, week or month page.
    void AddMonthCalendars(TfrxReport& Report, TfrxBand& Band, TReportStyle Style, bool ForMonth);

    // One row per node of the tree (children after their parent, collapsed
    // or not), one column per visible column in display order, scaled to
    // the page when wider. Nothing without a tree or a callback.
    void TableReport(TfrxReport& Report, QTreeView* TreeView, TTableItemGetText TableItemGetText);
    void TableItemsGetValue(const QString& VarName, QVariant& Value);
    void TableCaptionsGetValue(const QString& VarName, QVariant& Value);
    // The password entries as a table, under a heading per group when
    // grouped ([Passwords] PrintGroups and a group view).
    void PasswordsReport(TfrxReport& Report, TPassEntryView& PassEntryView, TPassGroupView* GrView,
                         TReportStyle Style);
    void PasswordsFirst();
    void PasswordsCheckEOF(bool& Eof);
    void PasswordsGetValue(const QString& VarName, QVariant& Value);
    void PassGroupsGetValue(const QString& VarName, QVariant& Value);
    void PassFieldsGetValue(const QString& VarName, QVariant& Value);

    // Contacts and groups as tables of the views' visible fields (groups
    // first when the group view has any), or as cards in two columns.
    void ContactsTableReport(TfrxReport& Report, TContactView& ContView, TGroupView* GrView, TReportStyle Style);
    void ContactsCardReport(TfrxReport& Report, TContactView& ContView, TGroupView& GrView, bool PrintFieldNames,
                            TReportStyle Style);
    // A header and data band pair from Top on the dataset with one equal
    // column per visible field; the top of the next band. No visible
    // field: no table.
    double AddFieldTable(TfrxReport& Report, TfrxReportPage& Page, const QString& DataSet, TView& View, double Top);
    void AddCardFields(TfrxReport& Report, TView& View, TfrxBand& Band, const QString& DataSet, bool PrintFieldNames);
    void GroupsGetValue(const QString& Name, QVariant& Value);
    // The notes of the view with their pages: titles and page names when
    // PrintHeaders (always in quick print, with the tags), each page on a
    // new sheet when LeafsOnPages (never in quick print).
    void NotesReport(TfrxReport& Report, TNoteView& View, bool PrintHeaders, bool LeafsOnPages, bool ForOrganizer,
                     bool QP);
    // The items of the view one after another as formatted text: title,
    // times, reminders, the other fields, tags and notes.
    void QuickPrintReport(TfrxReport& Report, TView& View);
    void QPItemsCheckEOF(bool& Eof);
    void QPItemsGetValue(const QString& VarName, QVariant& Value);

    // What the Today view shows, in side-by-side columns: the schedule of
    // the coming days, the to-dos, the mail folders, the anniversaries
    // below the last column.
    void TodayReport(TfrxReport& Report, TTaskView& TaskView, TToDoView& ToDoView, TMailFolderView* FolderView,
                     const QStringList& ContactDates, bool ForOrganizer);
    // The widths in per cent of the page of the Count shown columns and the
    // left edge of column Position (1-based); -1 outside 1 to Count.
    static int TodayColumnWidth(int Count, int Position);
    static int TodayColumnLeft(int Count, int Position);
    QStringList FTodayContactDates;

    void BuildDateSections(TToDoView& View);
    int SectionToDoCount(int Row);
    int ColumnIndexByPosition(int Position) const;

    // Dataset handlers.
    void CaptionsGetValue(const QString& Name, QVariant& Value);
    void ToDosGetValue(const QString& Name, QVariant& Value);
    void TasksGetValue(const QString& Name, QVariant& Value);
    // The value of a named field of an event; nothing for a null event.
    void EventFieldValue(TVexaItem* Event, const QString& Name, QVariant& Value);
    void ToDoFieldsGetValue(const QString& Name, QVariant& Value);
    void ContactsGetValue(const QString& Name, QVariant& Value);
    void ContFieldsGetValue(const QString& Name, QVariant& Value);
    void NotesGetValue(const QString& Name, QVariant& Value);
    void NoteTabsCheckEOF(bool& Eof);
    void NoteTabsGetValue(const QString& Name, QVariant& Value);
    void DueDateSectionsCheckEOF(bool& Eof);
    void DueDateSectionsGetValue(const QString& Name, QVariant& Value);

    TfrxUserDataSet Captions{QStringLiteral("Captions")}, Tasks{QStringLiteral("Tasks")},
        ToDos{QStringLiteral("ToDos")}, ToDoFields{QStringLiteral("ToDoFields")},
        Contacts{QStringLiteral("Contacts")}, ContFields{QStringLiteral("ContFields")},
        Groups{QStringLiteral("Groups")}, Notes{QStringLiteral("Notes")}, NoteTabs{QStringLiteral("NoteTabs")},
        Days{QStringLiteral("Days")}, Weeks{QStringLiteral("Weeks")}, Months{QStringLiteral("Months")},
        Years{QStringLiteral("Years")}, DayTasks{QStringLiteral("DayTasks")},
        AllDayTasks{QStringLiteral("AllDayTasks")}, NotTimeTasks{QStringLiteral("NotTimeTasks")},
        ContactDates{QStringLiteral("ContactDates")}, Accounts{QStringLiteral("Accounts")},
        Folders{QStringLiteral("Folders")}, Passwords{QStringLiteral("Passwords")},
        PassGroups{QStringLiteral("PassGroups")}, PassFields{QStringLiteral("PassFields")},
        DueDateSections{QStringLiteral("DueDateSections")}, QPItems{QStringLiteral("QPItems")},
        TableItems{QStringLiteral("TableItems")}, TableCaptions{QStringLiteral("TableCaptions")};

    double FStartDate = 0;
    TTaskView* FTaskView = nullptr;
    TToDoView* FToDoView = nullptr;
    TContactView* FContView = nullptr;
    TGroupView* FGrView = nullptr;
    TPassEntryView* FPassEntryView = nullptr;
    TPassGroupView* FPassGrView = nullptr;
    QList<TVexaItem*> FPassList;
    TNoteList* FNotes = nullptr;
    QList<TVexaItem*> FDayTasks;
    QList<TVexaItem*>* FContactDates = nullptr;
    int FTasksViewMode = 0;
    std::unique_ptr<TVisualTaskList> FVisualTasks;
    TMailFolderView* FFolderView = nullptr;
    int FVisibleDays = 127;
    // "id=row" per event with a row, in the order assigned; FTaskRows
    // answers the same by id.
    QStringList FTaskPositions;
    QHash<qint64, int> FTaskRows;
    quint8 FFromHour = 0, FToHourIncl = 23, FFirstHour = 7, FHoursCount = 12;
    QList<int> FDateSections;
    TView* FQuickPrintItems = nullptr;
    QString FFontOfReport;
    int FFontSizeOfReport = 9;
    TTableItemGetText FOnTableItemGetText;
    // The tree's nodes in print order while a table printout is prepared.
    QList<QPersistentModelIndex> FTableNodes;
    // The column whose cells answer the item id (the kind column), -1: none.
    int FTableKindColumn = -1;

private:
    void DayReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style);
    void WeekGridReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style);
    void WeekBlocksReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style);
    void MonthReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style);
    void YearReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style);
    void SetUpCalendarDataSets();
    // The view's events in print order with an index by start, made again
    // when the view's list changes.
    void IndexEvents(bool PrintOrder);
    // Indexes into the view's list of the events touching Day, ascending.
    std::vector<int> EventsOfDay(double Day);
    bool StillInView(qint64 idTask) const;
    void AssignPositions(double Start, int Days, bool AllDayOnly);

    struct TStartEntry {
        double Start;
        int Index;
    };
    std::vector<TStartEntry> FByStart;
    QHash<qint64, TTask*> FEventsById;
    double FLongest = 0;
    qsizetype FIndexedCount = -1;
    const void* FIndexedList = nullptr;
    bool FIndexValid = false, FPrintSorted = false;
    int FYearPages = 0;
    TToDo* CurrentToDo();
    // Whether the to-do belongs to the section of row Row of DueDateSections.
    bool InSection(TToDo& ToDo, int Row);
    int ToDoSectionLevel(TToDo& ToDo);
    void BuildToDoTable(TfrxReport& Report, TToDoView& View, TReportStyle Style, bool Grouped);
};

// The organizer layouts of the notes and Today printouts, by name
// ("NotesA5", "NotesClassic", "TodayA5", "TodayClassic"): the built
// report's pages on the organizer's paper area with its header and footer.
// Raises for an unknown name.
void LoadOrganizerLayout(TfrxReport& Report, const QString& Name);

// The module made by the start-up entry; null before.
TReportsDM* ReportsDM();
void CreateReportsDM();

// The print order of events: the longer of two events starting on a day
// first, then by start, all-day before timed, by end, by title (numbers as
// numbers). Negative when A prints first.
int CompareTasksForPrint(TTask* A, TTask* B);
// The hour rows of a time grid: from the work time when only it is shown,
// then the given hours (negative: not given).
struct TReportHourRange {
    int FromHour = 0, ToHourIncl = 23, FirstHour = 7, HoursCount = 12;
};
TReportHourRange CalendarHourRange(bool OnlyWorkTime, double WorkStart, double WorkEnd, int FirstHour,
                                   int LastHour);
// A date in the picture language with the program's format settings.
QString ReportDateText(const QString& Picture, double Date);

// Caption markup fit for print: links become plain text, tabs blanks.
QString ReduceMarkup(const QString& Markup);
// Print backgrounds ($BBGGRR): halfway to white, or white when the module
// prints without background colours.
int EventBackgroundColor(int Color);
int ToDoBackgroundColor(int Color);
// A picture file holding icon Index of the main image list of Kind over a
// 12 x 12 swatch of Color; empty for a negative index.
QString ReportImageFile(int Kind, int Index, int Color);
// The picture of a contact without a photo: its initials, upper-cased, in
// bold on an 80 x 80 silver square (empty without initials).
QImage ContactInitialsPicture(const QString& Initials);
// The note editor's check boxes (items tagged "CHECKED" or "UNCHECKED"),
// also inside tables, set in the middle of their lines with a little room
// around them for print.
void AlignCheckBoxItems(TRVContent& Content);
// An HTML fragment as an RTF document in the report font; the window-text
// colour becomes black.
QByteArray HtmlToReportRTF(const QString& Html, const QString& FontName, int FontSize);
