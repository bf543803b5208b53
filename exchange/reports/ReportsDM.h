#pragma once
// The report data module: one per run, made at start-up after the main
// window. It holds the user datasets through which printed items reach a
// report, the state a printout's builder leaves for the datasets' handlers
// while the report is prepared, and the builders of the printouts.

#include "exchange/reports/UserDataSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QImage;
class QModelIndex;
class QTreeView;
class TContactView;
class TGroupView;
class TMailFolderView;
class TNoteList;
class TPassEntryView;
class TPassGroupView;
class TTaskView;
class TToDo;
class TToDoView;
class TVexaItem;
class TView;
class TfrxReport;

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
    TMailFolderView* FFolderView = nullptr;
    int FVisibleDays = 127;
    QStringList FTaskPositions;
    quint8 FFromHour = 0, FToHourIncl = 23, FFirstHour = 0, FHoursCount = 24;
    QList<int> FDateSections;
    TView* FQuickPrintItems = nullptr;
    QString FFontOfReport;
    int FFontSizeOfReport = 9;
    TTableItemGetText FOnTableItemGetText;

private:
    TToDo* CurrentToDo();
    // Whether the to-do belongs to the section of row Row of DueDateSections.
    bool InSection(TToDo& ToDo, int Row);
    int ToDoSectionLevel(TToDo& ToDo);
    void BuildToDoTable(TfrxReport& Report, TToDoView& View, TReportStyle Style, bool Grouped);
};

// The module made by the start-up entry; null before.
TReportsDM* ReportsDM();
void CreateReportsDM();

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
// An HTML fragment as an RTF document in the report font; the window-text
// colour becomes black.
QByteArray HtmlToReportRTF(const QString& Html, const QString& FontName, int FontSize);
