// The Today printout: the schedule, the to-dos and the mail folders side by
// side, each column laid out on a design page of its own whose margins are
// the column's edges; the columns' pages are drawn onto one another.
#include "exchange/reports/ReportsDM.h"

#include "core/items/ModuleViews.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTime.h"
#include "core/utils/UIValues.h"
#include "core/utils/ItemID.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"

#include <cmath>

namespace {

// The Today script: ended events grey, to-do lines with their times and
// their state's colour.
class TTodayScript : public TToDosScript {
public:
    TTodayScript() {
        Register(QStringLiteral("TaskOnAfterData"), [this](TfrxComponent& Sender) {
            Run(QStringLiteral("OnAfterData"), Sender);
            auto& memo = static_cast<TfrxMemoView&>(Sender);
            const double end = Report()->FieldValue(QStringLiteral("DayTasks"), QStringLiteral("CalendarEndTime")).toDouble();
            const bool ended = end != 0 && end < TDateTime::Now().Value();
            memo.FontColor = ended ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black);
        });
        Register(QStringLiteral("ToDoTextOnAfterData"), [this](TfrxComponent& Sender) {
            Run(QStringLiteral("OnAfterData"), Sender);
            auto& memo = static_cast<TfrxMemoView&>(Sender);
            auto field = [this](const char* Name) {
                return Report()->FieldValue(QStringLiteral("ToDos"), QLatin1String(Name));
            };
            const QString time = field("TimeStr").toString().trimmed(), subject = field("Subject").toString();
            memo.Text = time.isEmpty() ? subject : subject.isEmpty() ? time.toHtmlEscaped()
                                                                      : time.toHtmlEscaped() + QStringLiteral("<br>") + subject;
            const bool done = field("Completion").toString() == QLatin1String("100%");
            const double due = field("et").toDouble(), now = TDateTime::Now().Value();
            // A due date without time is overdue once its day is over.
            const bool overdue = !done && due != 0 && (due == std::floor(due) ? due + 1 < now : due < now);
            memo.FontColor = done ? QColor(0x80, 0x80, 0x80) : overdue ? QColor(Qt::red) : QColor(Qt::black);
            if (done && !UIValues::ToDos::DontStrike.Get()) memo.Text = QStringLiteral("<s>") + memo.Text + QStringLiteral("</s>");
        });
    }
};

constexpr int TodayWidths[3][3] = {{100, 0, 0}, {60, 40, 0}, {45, 30, 25}};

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
void TodayCaption(TfrxReport& Report, TfrxBand& Band, const QString& Caption) {
    TfrxMemoView* memo = TodayMemo(Report, Band, 10, 0, 300, 18, 10, true);
    memo->Text = QStringLiteral("[Captions.\"%1\"]").arg(Caption);
    memo->FillColor = QColor(0xE0, 0xE0, 0xE0);
    memo->GapX = 6;
    memo->TagStr = QStringLiteral("W=100%-10");
}

} // namespace

int TReportsDM::TodayColumnWidth(int Count, int Position) {
    if (Count < 1 || Count > 3 || Position < 1 || Position > Count) return -1;
    return TodayWidths[Count - 1][Position - 1];
}

int TReportsDM::TodayColumnLeft(int Count, int Position) {
    if (TodayColumnWidth(Count, Position) < 0) return -1;
    int left = 0;
    for (int p = 1; p < Position; ++p) left += TodayColumnWidth(Count, p);
    return left;
}

void TReportsDM::TodayReport(TfrxReport& Report, TTaskView& TaskView, TToDoView& ToDoView,
                             TMailFolderView* FolderView, const QStringList& AContactDates, bool ForOrganizer) {
    FTaskView = &TaskView;
    FToDoView = &ToDoView;
    FFolderView = FolderView;
    FTodayContactDates = AContactDates;
    FTasksViewMode = -1;
    Report.SetScript(std::make_unique<TTodayScript>());
    Days.RangeEndCount = Settings::Today::TasksPreviewPrior.Get() + Settings::Today::TasksPreview.Get();
    TVexaItemList* todos = ToDoView.GetDataList();
    ToDos.RangeEndCount = todos ? int(todos->Count()) : 0;
    this->ContactDates.RangeEndCount = int(FTodayContactDates.size());
    this->ContactDates.OnGetValue = [this](const QString& Name, QVariant& Value) {
        const int row = this->ContactDates.RecNo();
        if (Name == QLatin1String("Text") && row >= 0 && row < FTodayContactDates.size()) Value = FTodayContactDates[row];
    };
    Report.ClearDataSets();
    for (TfrxUserDataSet* ds : {&Captions, &Days, &DayTasks, &ToDos, &DueDateSections, &Accounts, &Folders,
                                &this->ContactDates})
        Report.AddDataSet(ds);

    std::vector<TItemType> shown;
    for (TItemType kind : {itTask, itToDo, itMessage})
        if (IsModuleEnabled(kind)) shown.push_back(kind);
    const int k = int(shown.size());
    const bool anniversaries = IsModuleEnabled(itContact) && k > 0;

    TfrxReportPage* first = nullptr;
    for (int n = 1; n <= k; ++n) {
        TfrxReportPage* page = Report.AddPage();
        page->Name = Report.UniqueName(QStringLiteral("Page"));
        ApplyPageSetup(*page, rsStandart);
        page->Font.setFamily(ReportFontName);
        // The column's edges as the page's margins.
        const double left = page->LeftMargin, width = page->PaperWidth - page->LeftMargin - page->RightMargin;
        page->LeftMargin = left + width * TodayColumnLeft(k, n) / 100.0;
        page->RightMargin = page->PaperWidth - (page->LeftMargin + width * TodayColumnWidth(k, n) / 100.0);
        page->Overlay = n > 1;
        if (!first) first = page;
        if (n > 1) {
            // The grey separator at the column's left edge.
            TfrxBand* rule = TodayBand(Report, *page, TfrxBandKind::PageHeader, QString(), 0, 0);
            auto* line = rule->Add<TfrxLineView>();
            line->Name = Report.UniqueName(QStringLiteral("Line"));
            line->Height = page->PrintableHeight();
            line->Frame.Color = QColor(0xC2, 0xC2, 0xC2);
        }
        double top = 0;
        switch (shown[size_t(n - 1)]) {
        case itTask: {
            TfrxBand* days = TodayBand(Report, *page, TfrxBandKind::MasterData, QStringLiteral("Days"), 18, 38);
            TfrxBand* header = TodayBand(Report, *page, TfrxBandKind::Header, QString(), 0, 18);
            header->Master = days;
            TodayCaption(Report, *header, QStringLiteral("Shedule"));
            TfrxMemoView* date = TodayMemo(Report, *days, 10, 14, 200, 18, 8, true);
            date->DataSet = QStringLiteral("Days");
            date->DataField = QStringLiteral("Date");
            auto* line = days->Add<TfrxLineView>();
            line->Name = Report.UniqueName(QStringLiteral("Line"));
            line->Left = 10;
            line->Top = 34;
            line->TagStr = QStringLiteral("W=100%-15");
            line->Frame.Color = QColor(0xCD, 0xCD, 0xCD);
            line->OnAfterData = QStringLiteral("OnAfterData");
            TfrxBand* events = TodayBand(Report, *page, TfrxBandKind::DetailData, QStringLiteral("DayTasks"), 60, 20);
            events->Master = days;
            TfrxMemoView* time = TodayMemo(Report, *events, 10, 2, 100, 18, 8, false);
            time->DataSet = QStringLiteral("DayTasks");
            time->DataField = QStringLiteral("TimeStr");
            time->OnAfterData = QStringLiteral("TaskOnAfterData");
            TfrxMemoView* title = TodayMemo(Report, *events, 115, 2, 100, 18, 8, false);
            title->DataSet = QStringLiteral("DayTasks");
            title->DataField = QStringLiteral("TitlePlain");
            title->StretchMode = TfrxStretchMode::ActualHeight;
            title->TagStr = QStringLiteral("W=100%-120");
            title->OnAfterData = QStringLiteral("TaskOnAfterData");
            top = 80;
            break;
        }
        case itToDo: {
            if (ToDoView.DateMode() != 0) BuildDateSections(ToDoView);
            TfrxBand* rows = TodayBand(Report, *page, TfrxBandKind::MasterData, QStringLiteral("ToDos"), 28, 22);
            TfrxBand* header = TodayBand(Report, *page, TfrxBandKind::Header, QString(), 0, 28);
            header->Master = rows;
            TodayCaption(Report, *header, QStringLiteral("ToDos"));
            TfrxMemoView* text = TodayMemo(Report, *rows, 14, 4, 140, 18, 8, false);
            text->DataSet = QStringLiteral("ToDos");
            text->AllowHTMLTags = true;
            text->OnAfterData = QStringLiteral("ToDoTextOnAfterData");
            text->StretchMode = TfrxStretchMode::ActualHeight;
            text->TagStr = QStringLiteral("W=100%-20");
            top = 60;
            break;
        }
        default: {
            // The mail folders come from the mail module's own view.
            TfrxBand* header = TodayBand(Report, *page, TfrxBandKind::ReportTitle, QString(), 0, 21);
            TodayCaption(Report, *header, QStringLiteral("Messages"));
            top = 30;
            break;
        }
        }
        if (anniversaries && n == k) {
            TfrxBand* dates = TodayBand(Report, *page, TfrxBandKind::MasterData, QStringLiteral("ContactDates"), top + 28, 22);
            TfrxBand* header = TodayBand(Report, *page, TfrxBandKind::Header, QString(), top, 28);
            header->Master = dates;
            TodayCaption(Report, *header, QStringLiteral("Anniversaries"));
            TfrxMemoView* text = TodayMemo(Report, *dates, 18, 4, 164, 18, 8, false);
            text->DataSet = QStringLiteral("ContactDates");
            text->DataField = QStringLiteral("Text");
            text->StretchMode = TfrxStretchMode::ActualHeight;
            text->TagStr = QStringLiteral("W=100%-26");
            text->Frame.Bottom = true;
            text->Frame.Color = QColor(0xCD, 0xCD, 0xCD);
        }
    }
    if (first) AddPageStamps(Report, ForOrganizer, Settings::Today::PrintDate.Get(), Settings::Today::PrintPageNum.Get());
}
