// The Today printout: the schedule, the to-dos and the mail folders side by
// side, each column laid out on a design page of its own whose margins are
// the column's edges; the columns' pages are drawn onto one another.
#include "exchange/reports/ReportsDM.h"

#include "core/items/ModuleViews.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTime.h"
#include "core/utils/Colors.h"
#include "core/utils/UIValues.h"
#include "core/utils/ItemID.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"

#include <algorithm>

#include <cmath>

namespace {

// Red sits in the lowest byte: 0x0000FF gives pure red, 0xFF0000 pure blue. Bits above the third
// byte are dropped.
QColor TodayBgr(qint64 Color) {
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

// The Today script: the arrow at the present time, ended events grey, the
// to-do tree with its connecting lines, the folders marked for Today.
class TTodayScript : public TToDosScript {
public:
    // Each handler is registered under the name that the design objects carry in their event
    // properties, so a name changed here must be changed in TodayReport as well. Handlers that
    // shift or resize a component call Place first and then add their offset to the result.
    TTodayScript() {
        // Placement only: the Today columns draw no row frames.
        Register(QStringLiteral("OnAfterData"), [this](TfrxComponent& Sender) { Place(Sender); });
        // Marks a single event, the first timed one that has not ended yet, and collapses the
        // arrow to zero width on all other rows. At 10:00, with events ending 9:30, 10:15 and
        // 11:00, the arrow stands at the second; ArrowShowed then keeps it off the third.
        Register(QStringLiteral("ArrowOnBeforePrint"), [this](TfrxComponent& Sender) {
            const bool allDay = Task("AllDay").toBool();
            const double end = Task("CalendarEndTime").toDouble();
            if (!ArrowShowed && !allDay && end >= TDateTime::Now().Value()) ArrowShowed = true;
            else Sender.Width = 0;
        });
        Register(QStringLiteral("LineOnAfterData"), [this](TfrxComponent& Sender) {
            Place(Sender);
            // DayNo 0 is the present day, whose lines are drawn darker than those of the other
            // days.
            const bool today = Report()->FieldValue(QStringLiteral("Days"), QStringLiteral("DayNo")).toInt() == 0;
            if (auto* view = dynamic_cast<TfrxView*>(&Sender))
                view->Frame.Color = today ? QColor(0xA7, 0xA7, 0xA7) : QColor(0xCD, 0xCD, 0xCD);
        });
        Register(QStringLiteral("TaskOnAfterData"), [this](TfrxComponent& Sender) { TaskState(Sender); });
        Register(QStringLiteral("TaskBackgroundOnAfterData"), [this](TfrxComponent& Sender) {
            Place(Sender);
            if (auto* view = dynamic_cast<TfrxView*>(&Sender)) view->FillColor = TodayBgr(Task("BackgroundColor").toLongLong());
        });
        Register(QStringLiteral("TaskCategoryOnAfterData"), [this](TfrxComponent& Sender) {
            Category(Sender, Task("Category.Color").toLongLong());
        });
        Register(QStringLiteral("TaskTextOnAfterData"), [this](TfrxComponent& Sender) {
            // TaskState places the memo, so it has to run before Widen moves the left edge.
            TaskState(Sender);
            Widen(Sender, Task("Priority.Img").toString().isEmpty(), TColor(Task("Category.Color").toLongLong()) == clWindow);
        });
        Register(QStringLiteral("ToDoOnAfterData"), [this](TfrxComponent& Sender) {
            Place(Sender);
            Sender.Left += Indent();
        });
        Register(QStringLiteral("ToDoBackgroundOnAfterData"), [this](TfrxComponent& Sender) {
            Place(Sender);
            // The left edge moves in and the width shrinks by the same amount, so the right edge
            // stays put. A to-do of level 2 starts 20 further right and is 20 narrower.
            Sender.Left += Indent();
            Sender.Width -= Indent();
            if (auto* view = dynamic_cast<TfrxView*>(&Sender)) view->FillColor = TodayBgr(Row(QStringLiteral("BackgroundColor")).toLongLong());
        });
        Register(QStringLiteral("ToDoCategoryOnAfterData"), [this](TfrxComponent& Sender) {
            Category(Sender, Row(QStringLiteral("Category.Color")).toLongLong());
        });
        Register(QStringLiteral("ToDoHTreeLineOnAfterData"), [this](TfrxComponent& Sender) {
            Place(Sender);
            Sender.Left += Indent();
            // Only a to-do below another one gets the short horizontal branch; on level 0 the line
            // collapses to nothing.
            Sender.Width = Row(QStringLiteral("Level")).toInt() > 0 ? 10 : 0;
            Sender.Height = 0;
        });
        Register(QStringLiteral("ToDoVCTreeLineOnAfterData"), [this](TfrxComponent& Sender) {
            Place(Sender);
            Sender.Left += Indent();
            Sender.Width = 0;
            if (Row(QStringLiteral("Level")).toInt() <= 0) {
                Sender.Height = 0;
                return;
            }
            // Up from the middle of this line to the parent's line, or to the first line.
            const qint64 parent = Row(QStringLiteral("idParent")).toLongLong();
            // Adds up the heights of the recorded rows from the latest one back to the parent, the
            // parent's own height included. If the parent was not printed, the sum runs over all
            // recorded rows.
            double above = 0;
            for (qsizetype i = ToDoIDs.size() - 1; i >= 0; --i) {
                above += ToDoHeights[i];
                if (ToDoIDs[i] == parent) break;
            }
            // The line ends 18 below the top of the parent's row. With the parent directly above
            // and 22 high, the height is 12 + 22 - 18 = 16 and the top 12 - 16 = -4, which is 18
            // in the parent's row. A sibling of 30 in between gives 46 and -34, the same end
            // point.
            Sender.Height = 12 + above - 18;
            Sender.Top = 12 - Sender.Height;
        });
        Register(QStringLiteral("ToDoTextOnAfterData"), [this](TfrxComponent& Sender) {
            Place(Sender);
            auto& memo = static_cast<TfrxMemoView&>(Sender);
            // The indent goes in before Widen, which then moves the already indented text into the
            // room of a missing picture.
            memo.Left += Indent();
            memo.Width -= Indent();
            Widen(memo, Row(QStringLiteral("Priority.Img")).toString().isEmpty(),
                  TColor(Row(QStringLiteral("Category.Color")).toLongLong()) == clWindow);
            const QString time = Row(QStringLiteral("TimeStr")).toString().trimmed(), subject = Row(QStringLiteral("Subject")).toString();
            // Time and subject stand on two lines, or whichever one exists stands alone, without
            // an empty line. The time is escaped because this memo reads its text as HTML.
            memo.Text = time.isEmpty() ? subject : subject.isEmpty() ? time.toHtmlEscaped()
                                                                      : time.toHtmlEscaped() + QStringLiteral("<br>") + subject;
            const bool done = Row(QStringLiteral("Completion")).toString() == QLatin1String("100%");
            // Dates are day numbers with the time as the fraction, and 0 means no due date. A due
            // value of 45000 is overdue after 45001, while 45000.5 is overdue as soon as noon of
            // that day has passed.
            const double due = Row(QStringLiteral("et")).toDouble(), now = TDateTime::Now().Value();
            // A due date without time is overdue once its day is over.
            const bool overdue = !done && due != 0 && (due == std::floor(due) ? due + 1 < now : due < now);
            // Completion is tested first, so a finished to-do is grey even when its due date has
            // passed.
            memo.FontColor = done ? QColor(0x80, 0x80, 0x80) : overdue ? QColor(Qt::red) : QColor(Qt::black);
            // Has to follow the composing of the text, so that the strike-out covers the time as
            // well as the subject.
            if (done && !UIValues::ToDos::DontStrike.Get()) memo.Text = QStringLiteral("<s>") + memo.Text + QStringLiteral("</s>");
        });
        Register(QStringLiteral("FolderOnAfterData"), [this](TfrxComponent& Sender) {
            Place(Sender);
            // Ten units per folder level, taken off the width again so that the right edge is
            // kept.
            const double indent = 10.0 * Report()->FieldValue(QStringLiteral("Folders"), QStringLiteral("Level")).toInt();
            Sender.Left += indent;
            Sender.Width -= indent;
        });
        Register(QStringLiteral("UnreadOnAfterData"), [this](TfrxComponent& Sender) {
            Place(Sender);
            static_cast<TfrxMemoView&>(Sender).Font.setBold(
                Report()->FieldValue(QStringLiteral("Folders"), QStringLiteral("Unread")).toInt() > 0);
        });
        Register(QStringLiteral("TasksDetailAfterCalcHeight"), [](TfrxComponent& Sender) {
            auto& band = static_cast<TfrxBand&>(Sender);
            // The background can take its height only now, since a long title may have stretched
            // the band beyond its design height.
            if (TfrxView* shape = band.FindObject(QStringLiteral("Gradient1"))) shape->Height = band.Height;
        });
        Register(QStringLiteral("ToDosDetailAfterCalcHeight"), [this](TfrxComponent& Sender) {
            auto& band = static_cast<TfrxBand&>(Sender);
            if (TfrxView* shape = band.FindObject(QStringLiteral("Gradient2"))) shape->Height = band.Height;
            // Height and id are appended together for each row, so one index fits both lists. The
            // vertical tree line of a later row searches them for its parent and measures the
            // distance.
            ToDoHeights.append(band.Height);
            ToDoIDs.append(Row(QStringLiteral("idToDo")).toLongLong());
        });
        Register(QStringLiteral("SubdetailData1OnBeforePrint"), [this](TfrxComponent& Sender) {
            // Folders not marked for Today stay in the data set, and only their band is hidden, so
            // record numbers still match the account's folder list.
            Sender.Visible = Report()->FieldValue(QStringLiteral("Folders"), QStringLiteral("InToday")).toBool();
        });
        // The stamps of a column print only on sheets no column before it reached.
        Register(QStringLiteral("StampsOnBeforePrint"), [this](TfrxComponent& Sender) {
            Sender.Visible = Report()->PageInRun() >= Report()->OverlaidPages();
        });
    }

private:
    // Reads the field from the current record of DayTasks, so it is meaningful only while an event
    // row is being printed.
    QVariant Task(const char* Field) const {
        return Report()->FieldValue(QStringLiteral("DayTasks"), QLatin1String(Field));
    }
    double Indent() const { return 10.0 * Row(QStringLiteral("Level")).toInt(); }
    // Ended or completed events grey, completed ones struck through.
    void TaskState(TfrxComponent& Sender) const {
        Place(Sender);
        auto& memo = static_cast<TfrxMemoView&>(Sender);
        const double end = Task("CalendarEndTime").toDouble();
        // Spaces are removed first, so "100 %" counts as completed just like "100%".
        const bool done = Task("Completion").toString().remove(QLatin1Char(' ')) == QLatin1String("100%");
        // An end of 0 stands for no end time and must not count as past, though it is smaller than
        // the present time.
        const bool ended = end != 0 && end < TDateTime::Now().Value();
        memo.FontColor = ended || done ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black);
        memo.Font.setStrikeOut(done && Task("DontStrike").toInt() != 1);
    }
    void Category(TfrxComponent& Sender, qint64 Color) const {
        Place(Sender);
        if (auto* view = dynamic_cast<TfrxView*>(&Sender)) view->FillColor = TodayBgr(Color);
        // The window colour stands for no category. The mark collapses to zero width, and the text
        // handlers test the same colour before taking over its room.
        if (TColor(Color) == clWindow) Sender.Width = 0;
    }
    // The room of a missing priority picture and of a missing category.
    static void Widen(TfrxComponent& Sender, bool NoPriority, bool NoCategory) {
        // A missing priority picture lies left of the text, so the text starts 13 earlier and
        // keeps its right edge. A missing category lies to the right, so only the width grows. An
        // event title at 148 without either starts at 135 and is 26 wider.
        if (NoPriority) {
            Sender.Left -= 13;
            Sender.Width += 13;
        }
        if (NoCategory) Sender.Width += 13;
    }

    // Set once and not reset, so the arrow depends on a new script object for each report, which
    // TodayReport creates.
    bool ArrowShowed = false;
    QList<double> ToDoHeights;
    QList<qint64> ToDoIDs;
};

// Column widths in percent of the printable width: the first index is the number of columns less
// one, the second the position less one. Each row adds up to 100, and unused places are 0.
constexpr int TodayWidths[3][3] = {{100, 0, 0}, {60, 40, 0}, {45, 30, 25}};

// Sets the common look of the text fields. The default handler only places the memo by its tag;
// callers with more to do replace OnAfterData afterwards.
TfrxMemoView* TodayMemo(TfrxReport& Report, TfrxBand& Band, double Left, double Top, double Width, double Height,
                        double Points, bool Bold) {
    auto* memo = Band.Add<TfrxMemoView>();
    memo->Name = Report.UniqueName(QStringLiteral("Memo"));
    memo->Left = Left;
    memo->Top = Top;
    memo->Width = Width;
    memo->Height = Height;
    memo->Font = QFont(ReportFontName);
    memo->Font.setPointSizeF(Points);
    memo->Font.setBold(Bold);
    memo->Frame.Color = QColor();
    memo->OnAfterData = QStringLiteral("OnAfterData");
    return memo;
}

// Master is left unset, so the caller has to link header, detail and footer bands. An empty data
// set name makes a band without records of its own.
TfrxBand* TodayBand(TfrxReport& Report, TfrxReportPage& Page, TfrxBandKind Kind, const QString& DataSet, double Top,
                    double Height) {
    TfrxBand* band = Page.AddBand(Kind);
    band->Name = Report.UniqueName(QStringLiteral("Band"));
    band->DataSet = DataSet;
    band->Top = Top;
    band->Height = Height;
    band->Stretched = true;
    return band;
}

// A caption bar over the column.
TfrxMemoView* TodayCaption(TfrxReport& Report, TfrxBand& Band, const QString& Caption, double Width, const QString& Tag) {
    // The given width is only the design value; the tag decides the printed one, for example
    // W=100%-10.
    TfrxMemoView* memo = TodayMemo(Report, Band, 10, 0, Width, 18, 10, true);
    memo->Text = QStringLiteral("[Captions.\"%1\"]").arg(Caption);
    memo->FillColor = QColor(0xE0, 0xE0, 0xE0);
    memo->GapX = 6;
    memo->TagStr = Tag;
    return memo;
}

// No event handler is set here. The to-do column gives its pictures one later, and the arrow gets
// its own.
TfrxPictureView* TodayPicture(TfrxReport& Report, TfrxBand& Band, double Left, double Top, double Width, double Height,
                              const QString& Link) {
    auto* picture = Band.Add<TfrxPictureView>();
    picture->Name = Report.UniqueName(QStringLiteral("Picture"));
    picture->Left = Left;
    picture->Top = Top;
    picture->Width = Width;
    picture->Height = Height;
    picture->FileLink = Link;
    picture->Frame.Color = QColor();
    return picture;
}

// The name is passed in and not made unique, because the height handlers look the shape up as
// Gradient1 or Gradient2. Width and height are only starting values: the tag and the height
// handler replace them.
TfrxShapeView* TodayGradient(TfrxBand& Band, const QString& Name, const QString& Tag, const QString& OnAfterData) {
    auto* shape = Band.Add<TfrxShapeView>();
    shape->Name = Name;
    shape->Left = 10;
    shape->Width = 200;
    shape->Height = 20;
    shape->Frame.SetAll(true);
    shape->Frame.Color = QColor(Qt::white);
    shape->TagStr = Tag;
    shape->OnAfterData = OnAfterData;
    return shape;
}

TfrxLineView* TodayLine(TfrxReport& Report, TfrxBand& Band, double Left, double Top, double Width, double Height,
                        QColor Color, const QString& Tag, const QString& OnAfterData) {
    auto* line = Band.Add<TfrxLineView>();
    line->Name = Report.UniqueName(QStringLiteral("Line"));
    line->Left = Left;
    line->Top = Top;
    line->Width = Width;
    line->Height = Height;
    line->Frame.Color = Color;
    line->TagStr = Tag;
    line->OnAfterData = OnAfterData;
    return line;
}

} // namespace

// Count and position both start at 1, so (3, 2) gives 30 percent. Anything outside the table gives
// -1, which TodayColumnLeft relies on as its range check.
int TReportsDM::TodayColumnWidth(int Count, int Position) {
    if (Count < 1 || Count > 3 || Position < 1 || Position > Count) return -1;
    return TodayWidths[Count - 1][Position - 1];
}

// Adds the widths of the columns before this one: (3, 3) gives 45 + 30 = 75 percent, and the first
// column gives 0.
int TReportsDM::TodayColumnLeft(int Count, int Position) {
    if (TodayColumnWidth(Count, Position) < 0) return -1;
    int left = 0;
    for (int p = 1; p < Position; ++p) left += TodayColumnWidth(Count, p);
    return left;
}

// Fills the data sets first and then lays out one page per enabled module. The views are kept by
// address and read through the data set callbacks, so they must stay alive until the report has
// been prepared, not only during this call.
void TReportsDM::TodayReport(TfrxReport& Report, TTaskView& TaskView, TToDoView& ToDoView,
                             TMailFolderView* FolderView, const QStringList& AContactDates, bool ForOrganizer) {
    FTaskView = &TaskView;
    FToDoView = &ToDoView;
    FFolderView = FolderView;
    FTodayContactDates = AContactDates;
    FTasksViewMode = -1;
    Report.SetScript(std::make_unique<TTodayScript>());
    // The days before and the days ahead form one run of records: settings of 1 and 6 give 7 days.
    Days.RangeEndCount = Settings::Today::TasksPreviewPrior.Get() + Settings::Today::TasksPreview.Get();
    TVexaItemList* todos = ToDoView.GetDataList();
    ToDos.RangeEndCount = todos ? int(todos->Count()) : 0;
    this->ContactDates.RangeEndCount = int(FTodayContactDates.size());
    this->ContactDates.OnGetValue = [this](const QString& Name, QVariant& Value) {
        const int row = this->ContactDates.RecNo();
        // The row is checked against the list, so a record outside it leaves the value untouched.
        if (Name == QLatin1String("Text") && row >= 0 && row < FTodayContactDates.size()) Value = FTodayContactDates[row];
    };
    // The mail folders of the folder view, account by account.
    auto account = [this]() -> TMailAccount* {
        const int row = Accounts.RecNo();
        // The current record of Accounts selects the account. No folder view or a row out of range
        // gives null, which the callbacks using this test before reading.
        if (!FFolderView || row < 0 || row >= FFolderView->FAccounts.Count()) return nullptr;
        return FFolderView->FAccounts.Get(row);
    };
    Accounts.RangeEndCount = FolderView ? int(FolderView->FAccounts.Count()) : 0;
    Accounts.OnGetValue = [account](const QString& Name, QVariant& Value) {
        if (TMailAccount* a = account(); a && Name == QLatin1String("Name")) Value = a->GetName();
    };
    // Accounts have different numbers of folders, so there is no fixed end. The end is asked for
    // at each record through OnCheckEOF.
    Folders.RangeEnd = TfrxUserDataSet::reEOF;
    Folders.OnCheckEOF = [this, account](bool& Eof) {
        TMailAccount* a = account();
        // Without an account the data set is at its end at once. Otherwise it ends after the last
        // folder of the current account, which makes Folders a true detail of Accounts.
        Eof = !a || Folders.RecNo() >= a->Folders().Count();
    };
    Folders.OnGetValue = [this, account](const QString& Name, QVariant& Value) {
        TMailAccount* a = account();
        const int row = Folders.RecNo();
        if (!a || row < 0 || row >= a->Folders().Count()) return;
        TMailFolder* folder = a->Folders().Get(row);
        if (Name == QLatin1String("Name")) Value = folder->GetName();
        else if (Name == QLatin1String("Level")) Value = folder->GetLevel();
        else if (Name == QLatin1String("InToday")) Value = folder->GetInToday();
        else if (Name == QLatin1String("Unread")) Value = int(folder->UnreadCount());
    };
    // Old registrations go first, so that a report used before does not keep the data sets of
    // another printout.
    Report.ClearDataSets();
    for (TfrxUserDataSet* ds : {&Captions, &Days, &DayTasks, &ToDos, &DueDateSections, &Accounts, &Folders,
                                &this->ContactDates})
        Report.AddDataSet(ds);

    std::vector<TItemType> shown;
    // The order of this list is the order of the columns from left to right. With to-dos switched
    // off it holds events and mail, so mail becomes column 2 of 2 and is 40 percent wide.
    for (TItemType kind : {itTask, itToDo, itMessage})
        if (IsModuleEnabled(kind)) shown.push_back(kind);
    const int k = int(shown.size());
    const bool contacts = IsModuleEnabled(itContact);
    // The anniversaries hang below a column, so they need at least one.
    const bool anniversaries = contacts && k > 0;
    const bool hasEvents = std::find(shown.begin(), shown.end(), itTask) != shown.end();
    const bool hasToDos = std::find(shown.begin(), shown.end(), itToDo) != shown.end();
    const bool hasMail = std::find(shown.begin(), shown.end(), itMessage) != shown.end();
    // Made once and used as a fixed link for the arrow of every event row.
    const QString arrow = ReportImageFile(2, 7, int(clWindow));

    std::vector<TfrxReportPage*> columns;
    for (int n = 1; n <= k; ++n) {
        TfrxReportPage* page = Report.AddPage();
        page->Name = Report.UniqueName(QStringLiteral("Page"));
        ApplyPageSetup(*page, rsStandart);
        page->Font.setFamily(ReportFontName);
        // The column's edges as the page's margins.
        const double left = page->LeftMargin, width = page->PaperWidth - page->LeftMargin - page->RightMargin;
        page->LeftMargin = left + width * TodayColumnLeft(k, n) / 100.0;
        // Uses the left margin just set. On paper 210 wide with margins of 10, the width is 190:
        // column 2 of 2 gets left 10 + 114 = 124 and right 210 - (124 + 76) = 10, while column 1
        // keeps left 10 and gets right 86.
        page->RightMargin = page->PaperWidth - (page->LeftMargin + width * TodayColumnWidth(k, n) / 100.0);
        // The first column starts the sheets; the later ones are drawn onto them.
        page->Overlay = n > 1;
        columns.push_back(page);
        if (n > 1) {
            // The grey separator at the column's left edge.
            TfrxBand* rule = TodayBand(Report, *page, TfrxBandKind::PageHeader, QString(), 0, 0);
            TfrxLineView* line = TodayLine(Report, *rule, 0, 0, 0, 0, QColor(0xC2, 0xC2, 0xC2), QStringLiteral("L=0%;H=100%"),
                                           QString());
            // The line carries no OnAfterData handler; the plain placement handler is hung on the
            // event before printing instead. Handler names are not bound to one kind of event.
            line->OnBeforePrint = QStringLiteral("OnAfterData");
        }
        // Set by each case of the switch, since the anniversaries' footer is linked to it further
        // down.
        TfrxBand* column = nullptr; // the column's master band
        switch (shown[size_t(n - 1)]) {
        case itTask: {
            // The data band is created before its header because the header needs it as master.
            // The design tops still put the header above: it takes 0 to 18, and the days start at
            // 18.
            TfrxBand* days = TodayBand(Report, *page, TfrxBandKind::MasterData, QStringLiteral("Days"), 18, 38);
            TfrxBand* header = TodayBand(Report, *page, TfrxBandKind::Header, QString(), 0, 18);
            header->Master = days;
            TodayCaption(Report, *header, QStringLiteral("Shedule"), 300, QStringLiteral("W=100%-10"));
            TfrxMemoView* date = TodayMemo(Report, *days, 10, 14, 100, 18, 8, true);
            date->DataSet = QStringLiteral("Days");
            date->DataField = QStringLiteral("Date");
            date->WordWrap = false; // sized to its text
            TfrxMemoView* weekday = TodayMemo(Report, *days, 80, 14, 120, 18, 8, true);
            weekday->WordWrap = false;
            weekday->DataSet = QStringLiteral("Days");
            weekday->DataField = QStringLiteral("Day");
            weekday->HAlign = Qt::AlignRight;
            weekday->TagStr = QStringLiteral("R=100%");
            TodayLine(Report, *days, 10, 34, 100, 0, QColor(0xCD, 0xCD, 0xCD), QString(), QStringLiteral("LineOnAfterData"));
            TodayLine(Report, *days, 120, 34, 100, 0, QColor(0xCD, 0xCD, 0xCD), QStringLiteral("W=100%-135"),
                      QStringLiteral("LineOnAfterData"));
            // A detail of the days band, so the events are run through anew for each day.
            TfrxBand* events = TodayBand(Report, *page, TfrxBandKind::DetailData, QStringLiteral("DayTasks"), 60, 20);
            events->Master = days;
            events->OnAfterCalcHeight = QStringLiteral("TasksDetailAfterCalcHeight");
            TodayGradient(*events, QStringLiteral("Gradient1"), QStringLiteral("W=100%-25"),
                          QStringLiteral("TaskBackgroundOnAfterData"));
            TfrxPictureView* mark = TodayPicture(Report, *events, 3, 7, 6, 7, arrow);
            // Replaces the unique name given by TodayPicture with a fixed one.
            mark->Name = QStringLiteral("Arrow");
            mark->OnBeforePrint = QStringLiteral("ArrowOnBeforePrint");
            TfrxMemoView* time = TodayMemo(Report, *events, 10, 2, 108, 18, 8, false);
            time->DataSet = QStringLiteral("DayTasks");
            time->DataField = QStringLiteral("TimeStr");
            time->OnAfterData = QStringLiteral("TaskOnAfterData");
            time->WordWrap = false;
            TodayPicture(Report, *events, 121, 4, 12, 12, QStringLiteral("[DayTasks.\"Completion.Img.2\"]"));
            TodayPicture(Report, *events, 134, 3, 12, 16, QStringLiteral("[DayTasks.\"Priority.Img\"]"));
            TfrxMemoView* category = TodayMemo(Report, *events, 200, 4, 12, 12, 8, false);
            category->TagStr = QStringLiteral("R=100%-17");
            category->OnAfterData = QStringLiteral("TaskCategoryOnAfterData");
            TfrxMemoView* title = TodayMemo(Report, *events, 148, 2, 100, 18, 8, false);
            title->DataSet = QStringLiteral("DayTasks");
            title->DataField = QStringLiteral("Title");
            title->AllowHTMLTags = true;
            // A long title wraps and grows, the band stretches with it, and
            // TasksDetailAfterCalcHeight then fits the background.
            title->StretchMode = TfrxStretchMode::ActualHeight;
            title->TagStr = QStringLiteral("W=100%-175");
            title->OnAfterData = QStringLiteral("TaskTextOnAfterData");
            column = days;
            break;
        }
        case itToDo: {
            // The sections are built only if the to-dos are grouped by date, the same condition
            // under which the section band below is added.
            if (ToDoView.DateMode() != 0) BuildDateSections(ToDoView);
            // An empty band without height or data. It gives the header, the detail bands and a
            // possible footer a common master.
            TfrxBand* master = TodayBand(Report, *page, TfrxBandKind::MasterData, QString(), 28, 0);
            TfrxBand* header = TodayBand(Report, *page, TfrxBandKind::Header, QString(), 0, 28);
            header->Master = master;
            TodayCaption(Report, *header, QStringLiteral("ToDos"), 200, QStringLiteral("L=0%+11;W=100%-21"));
            TfrxBand* rows = nullptr;
            if (ToDoView.DateMode() != 0) {
                TfrxBand* sections = TodayBand(Report, *page, TfrxBandKind::DetailData, QStringLiteral("DueDateSections"), 30, 18);
                sections->Master = master;
                sections->OnBeforePrint = QStringLiteral("DueDateSectionOnBeforePrint");
                TfrxMemoView* name = TodayMemo(Report, *sections, 14, 0, 140, 18, 9, true);
                name->DataSet = QStringLiteral("DueDateSections");
                name->DataField = QStringLiteral("Name");
                name->FillColor = QColor(0xE5, 0xE5, 0xE5);
                name->Frame.SetAll(true);
                name->Frame.Width = 4;
                name->Frame.Color = QColor(Qt::white);
                name->TagStr = QStringLiteral("L=0%+14;W=100%-27");
                // With date sections the rows are a detail of the section band; otherwise they
                // hang directly on the master. Both branches leave the band in rows, so everything
                // after them is laid out once.
                rows = TodayBand(Report, *page, TfrxBandKind::DetailData, QStringLiteral("ToDos"), 50, 22);
                rows->Master = sections;
                rows->OnBeforePrint = QStringLiteral("ToDosOnBeforePrint");
            } else {
                rows = TodayBand(Report, *page, TfrxBandKind::DetailData, QStringLiteral("ToDos"), 30, 22);
                rows->Master = master;
            }
            rows->OnAfterCalcHeight = QStringLiteral("ToDosDetailAfterCalcHeight");
            TodayGradient(*rows, QStringLiteral("Gradient2"), QStringLiteral("L=0%+14;W=100%-27"),
                          QStringLiteral("ToDoBackgroundOnAfterData"));
            TodayLine(Report, *rows, 0, 12, 7, 0, QColor(0xC2, 0xC2, 0xC2), QStringLiteral("L=0%+13"),
                      QStringLiteral("ToDoHTreeLineOnAfterData"));
            TodayLine(Report, *rows, 0, -18, 0, 500, QColor(0xC2, 0xC2, 0xC2), QStringLiteral("L=0%+13"),
                      QStringLiteral("ToDoVCTreeLineOnAfterData"));
            TodayPicture(Report, *rows, 20, 6, 12, 12, QStringLiteral("[ToDos.\"Completion.Img\"]"))->TagStr = QStringLiteral("L=0%+18");
            TfrxPictureView* priority = TodayPicture(Report, *rows, 45, 6, 12, 12, QStringLiteral("[ToDos.\"Priority.Img\"]"));
            priority->TagStr = QStringLiteral("L=0%+32");
            // Gives both pictures the handler that adds the level's indent. It has to follow their
            // creation, and a picture added to the band later would not be reached.
            for (const auto& view : rows->Objects)
                if (view->Kind() == TfrxComponentKind::Picture) view->OnAfterData = QStringLiteral("ToDoOnAfterData");
            TfrxMemoView* category = TodayMemo(Report, *rows, 200, 4, 12, 12, 8, false);
            category->TagStr = QStringLiteral("R=100%-13");
            category->OnAfterData = QStringLiteral("ToDoCategoryOnAfterData");
            TfrxMemoView* text = TodayMemo(Report, *rows, 50, 4, 140, 18, 8, false);
            text->DataSet = QStringLiteral("ToDos");
            text->AllowHTMLTags = true;
            text->OnAfterData = QStringLiteral("ToDoTextOnAfterData");
            text->StretchMode = TfrxStretchMode::ActualHeight;
            // The text starts at 45, right of the priority picture at 32. If that picture is
            // missing, Widen moves the text 13 to the left, to exactly 32.
            text->TagStr = QStringLiteral("L=0%+45;W=100%-73");
            column = master;
            break;
        }
        // The list of columns holds only events, to-dos and mail, so this case is the mail column.
        default: {
            TfrxBand* master = TodayBand(Report, *page, TfrxBandKind::MasterData, QString(), 21, 0);
            TfrxBand* header = TodayBand(Report, *page, TfrxBandKind::Header, QString(), 0, 21);
            header->Master = master;
            TodayCaption(Report, *header, QStringLiteral("Messages"), 300, QStringLiteral("L=0%+11;W=100%-10"));
            TfrxBand* accounts = TodayBand(Report, *page, TfrxBandKind::DetailData, QStringLiteral("Accounts"), 21, 29);
            accounts->Master = master;
            TfrxMemoView* name = TodayMemo(Report, *accounts, 18, 11, 164, 18, 8, true);
            name->DataSet = QStringLiteral("Accounts");
            name->DataField = QStringLiteral("Name");
            name->TagStr = QStringLiteral("L=0%+18;W=100%-26");
            TfrxBand* folders = TodayBand(Report, *page, TfrxBandKind::DetailData, QStringLiteral("Folders"), 50, 20);
            // The third level of nesting: master, accounts, folders. The folders are run through
            // again for each account.
            folders->Master = accounts;
            folders->OnBeforePrint = QStringLiteral("SubdetailData1OnBeforePrint");
            TfrxMemoView* folder = TodayMemo(Report, *folders, 34, 2, 148, 18, 8, false);
            folder->DataSet = QStringLiteral("Folders");
            folder->DataField = QStringLiteral("Name");
            folder->Frame.Bottom = true;
            folder->Frame.Color = QColor(0xCD, 0xCD, 0xCD);
            folder->TagStr = QStringLiteral("L=0%+26;W=100%-34");
            folder->OnAfterData = QStringLiteral("FolderOnAfterData");
            TfrxMemoView* unread = TodayMemo(Report, *folders, 144, 2, 24, 18, 8, false);
            unread->DataSet = QStringLiteral("Folders");
            unread->DataField = QStringLiteral("Unread");
            unread->HAlign = Qt::AlignRight;
            // Starts 48 before the column's right edge and is 38 wide, so the number ends 10
            // before it.
            unread->TagStr = QStringLiteral("L=100%-48;W=38");
            unread->OnAfterData = QStringLiteral("UnreadOnAfterData");
            column = master;
            break;
        }
        }
        // The hidden stand-ins of the columns left out, which the script may name.
        if (n == 1) {
            TfrxBand* holder = TodayBand(Report, *page, TfrxBandKind::ReportTitle, QString(), 0, 0);
            if (!hasEvents) TodayGradient(*holder, QStringLiteral("Gradient1"), QString(), QString())->Visible = false;
            if (!hasToDos) TodayGradient(*holder, QStringLiteral("Gradient2"), QString(), QString())->Visible = false;
        }
        const bool last = n == k;
        const TItemType kind = shown[size_t(n - 1)];
        // The anniversaries go into the footer of the last column: the
        // schedule's only when it stands alone, the to-dos' without mail.
        const bool footer = contacts && ((kind == itTask && k == 1) || (kind == itToDo && !hasMail) || kind == itMessage);
        if (anniversaries && last && footer) {
            TfrxBand* foot = TodayBand(Report, *page, TfrxBandKind::Footer, QString(), 900, 50);
            // Linked to the column's master band, so the caption follows the end of that column's
            // content. The dates themselves are a master band of their own, with a design top
            // below the footer's.
            foot->Master = column;
            // Moves the caption down by 20 within the band of 50, leaving a gap below the column's
            // content.
            TodayCaption(Report, *foot, QStringLiteral("Anniversaries"), 300, QStringLiteral("L=0%+11;W=100%-10"))->Top = 20;
            TfrxBand* dates = TodayBand(Report, *page, TfrxBandKind::MasterData, QStringLiteral("ContactDates"), 1000, 22);
            TfrxMemoView* text = TodayMemo(Report, *dates, 18, 4, 164, 18, 8, false);
            text->DataSet = QStringLiteral("ContactDates");
            text->DataField = QStringLiteral("Text");
            text->StretchMode = TfrxStretchMode::ActualHeight;
            text->TagStr = QStringLiteral("L=0%+18;W=100%-26");
            text->Frame.Bottom = true;
            text->Frame.Color = QColor(0xCD, 0xCD, 0xCD);
        }
    }
    // With none of the three modules enabled there is no page, and columns.front() below needs at
    // least one.
    if (columns.empty()) return;
    AddPageStamps(Report, ForOrganizer, Settings::Today::PrintDate.Get(), Settings::Today::PrintPageNum.Get());
    // A later column may run onto sheets the first does not reach: each
    // column carries the stamps, printed where no column before it did.
    TfrxBand* stamps = nullptr;
    // Finds the page footer on the first column's page, the one to be copied to the others.
    for (const auto& band : columns.front()->Bands)
        if (band->BandKind == TfrxBandKind::PageFooter) stamps = band.get();
    // Without a footer there is nothing to copy, and the organizer's printout gets no copies.
    if (!stamps || ForOrganizer) return;
    for (size_t i = 1; i < columns.size(); ++i) {
        std::unique_ptr<TfrxBand> copy = stamps->Clone();
        // The copy has to point to its new page instead of the first column's, and the band and
        // its memos get fresh names, so that no name occurs twice in the report.
        copy->Page = columns[i];
        copy->Name = Report.UniqueName(QStringLiteral("PageFooter"));
        copy->OnBeforePrint = QStringLiteral("StampsOnBeforePrint");
        for (const auto& view : copy->Objects) view->Name = Report.UniqueName(QStringLiteral("Memo"));
        // Hands the copy over to the page, so copy must not be used after this.
        columns[i]->Bands.push_back(std::move(copy));
    }
}
