// The events' dataset and the event list printout of the report module.
#include "exchange/reports/ReportsDM.h"

#include "core/items/Category.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/Colors.h"
#include "core/utils/DateTime.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"
#include "ui/shell/ShellState.h"

#include <cmath>

namespace {

// One printable column: the view's field id, a width in report units, and the name used for both
// caption and value. A width of 0 marks a column that stretches to share the space left over.
struct TEventColumn {
    int Field;
    int Width;
    const char* Name;
};
// A visible field without an entry here gets no column. The notes field 299 is such a case, as its
// text is printed inside the subject column.
constexpr TEventColumn EventColumns[] = {
    {202, 16, "Priority.Img"}, {203, 72, "Category.Name"}, {204, 156, "StartTime"}, {205, 156, "EndTime"},
    {206, 0, "Subject"}, {207, 40, "Completion"}, {209, 16, "Attachments.Img"}, {210, 16, "Private.Img"},
    {211, 0, "Location"}, {212, 122, "Duration"}, {213, 122, "Created"}, {214, 122, "LastChanged"},
    {215, 122, "Completed"}, {216, 18, "Reminder.Img"}, {217, 16, "Repeating.Img"}, {218, 0, "Tags"},
    {219, 80, "Calendar"},
};

// Returns null for an unknown id. EventListReport filters its fields by that, so its later lookup
// of the name can use the result directly.
const TEventColumn* EventColumnOf(int Field) {
    for (const TEventColumn& c : EventColumns)
        if (c.Field == Field) return &c;
    return nullptr;
}

// A missing view or a field the view doesn't have counts as hidden.
bool EventViewShows(TView* View, int Field) {
    if (!View) return false;
    TField* f = View->Fields().FindField(Field);
    return f && f->Visible();
}

} // namespace

// Turns the data set's record number into an item of the view. Without a view or a valid row,
// Value stays as it came.
void TReportsDM::TasksGetValue(const QString& Name, QVariant& Value) {
    if (!FTaskView) return;
    TVexaItemList* list = FTaskView->GetDataList();
    const int row = Tasks.RecNo();
    if (!list || row < 0 || row >= list->Count()) return;
    EventFieldValue(list->Get(row), Name, Value);
}

// Resolves a name in two steps. Exact column names give the text the view itself would show; other
// names are compared in lower case and computed from the item. An unknown name, or an item that is
// not a TTask, leaves Value unchanged.
void TReportsDM::EventFieldValue(TVexaItem* Event, const QString& Name, QVariant& Value) {
    auto* task = dynamic_cast<TTask*>(Event);
    if (!task) return;
    static const QHash<QString, int> columns = {
        {QStringLiteral("Category.Name"), 203}, {QStringLiteral("StartTime"), 204}, {QStringLiteral("EndTime"), 205},
        {QStringLiteral("Title"), 206}, {QStringLiteral("Completion"), 207}, {QStringLiteral("Location"), 211},
        {QStringLiteral("Duration"), 212}, {QStringLiteral("Created"), 213}, {QStringLiteral("LastChanged"), 214},
        {QStringLiteral("Completed"), 215}, {QStringLiteral("Tags"), 218}, {QStringLiteral("Calendar"), 219}};
    // This lookup is case sensitive: StartTime is found, while starttime would fall through and
    // match no branch below.
    if (const auto it = columns.find(Name); it != columns.end()) {
        if (it.value() == 206) Value = ReduceMarkup(task->TitleHTML());
        else if (FTaskView) Value = FTaskView->GetFieldText(*task, it.value(), false);
        return;
    }
    const QString n = Name.toLower();
    // The image branches pass this colour on, so that an icon is made for the background it will
    // stand on.
    const int bg = EventBackgroundColor(int(task->Color()));
    const double start = task->StartTime().Value(), end = task->EndTime().Value();
    if (n == QLatin1String("titleplain")) Value = task->Title();
    else if (n == QLatin1String("subject")) Value = ReduceMarkup(task->GetSubjectHTML());
    else if (n == QLatin1String("text")) Value = ReduceMarkup(task->TextHTML());
    else if (n == QLatin1String("priority")) Value = int(task->Priority());
    else if (n == QLatin1String("allday")) Value = task->GetAllDay();
    else if (n == QLatin1String("idtask")) Value = task->idItem();
    else if (n == QLatin1String("category.color"))
        Value = Settings::Tasks::DisplCat.Get() != 0 ? int(task->Category().Color()) : int(task->CalendarColor());
    else if (n == QLatin1String("backgroundcolor")) Value = bg;
    else if (n == QLatin1String("timestr")) {
        // The printouts' own short form, not the item's hint text: in the
        // calendar the times shown as the calendar shows them, elsewhere the
        // period, both in the short time format.
        const QString shortTime = FormatSettings()->ShortTimeFormat;
        const int showTimes = Settings::Tasks::ShowTimesType;
        // All-day events are settled first and show a text instead of times. Values count in days,
        // so a difference of 1 still takes text 2203 and a difference of 2 takes 2202.
        if (task->GetAllDay()) Value = GetLangStr(end - start <= 1 ? 2203 : 2202);
        else if (CurrentModule.load() == 1 && showTimes != 3)
            Value = showTimes == 1   ? FormatDateTime(shortTime, task->StartTime())
                    : showTimes == 2 ? QString(QChar(0x2013)) + FormatDateTime(shortTime, task->EndTime())
                                     : QString();
        else Value = FormatPeriod(task->StartTime(), task->EndTime(), shortTime);
    } else if (n == QLatin1String("compacttimestr")) {
        Value = FormatDateTime(FormatSettings()->ShortTimeFormat, task->StartTime());
    } else if (n == QLatin1String("calendarendtime") || n == QLatin1String("et")) Value = task->CalendarEndTime().Value();
    else if (n == QLatin1String("st")) Value = task->CalendarStartTime().Value();
    else if (n == QLatin1String("position")) Value = TaskPosition(task->idItem()); else if (n == QLatin1String("private.img")) {
        // No image is set for an event that isn't private. The attachment and reminder branches
        // likewise set one only when there is something to show.
        if (task->GetStatus() == isPrivate) Value = ReportImageFile(2, 14, bg);
    } else if (n == QLatin1String("priority.img")) Value = ReportImageFile(2, PriorityImageIndex(task->Priority()), bg);
    else if (n == QLatin1String("attachments.img")) {
        if (task->HasAttachments()) Value = ReportImageFile(2, 5, bg);
    } else if (n == QLatin1String("reminder.img")) {
        if (task->Reminder().Time().Value() != 0) Value = ReportImageFile(2, 19, bg);
    } else if (n == QLatin1String("repeating.img")) {
        if (task->Repeating() == 1) Value = ReportImageFile(3, 8, bg);
        else if (task->Repeating() == 2) Value = ReportImageFile(2, 20, bg);
    } else if (n == QLatin1String("completion.img")) {
        // Integer division puts the percentage into steps of 25: 60 gives image 26 and 100 gives
        // image 28. A negative completion has no image.
        if (task->Completion() >= 0) Value = ReportImageFile(2, 24 + task->Completion() / 25, bg);
    } else if (n == QLatin1String("completion.img.2")) {
        Value = ReportImageFile(2, task->Completion() == 100 ? 4 : 3, bg);
    } else if (n.startsWith(QLatin1String("formatted"))) {
        const bool plain = n == QLatin1String("formattedsubjectandnotes");
        QString s;
        if ((!plain || EventViewShows(FTaskView, 206)) && !task->Subject().isEmpty())
            s = ReduceMarkup(task->GetSubjectHTML()) + QStringLiteral("<br>");
        // The line break is inside the bold tags, so a subject Call becomes <b>Call<br></b>.
        if (!s.isEmpty()) s = QStringLiteral("<b>") + s + QStringLiteral("</b>");
        if (n == QLatin1String("formattedsubjectandnotesfortime") || n == QLatin1String("formattedsubjectandnotesfornottime")) {
            QVariant time;
            // The call goes one level deep, into the timestr branch, so the time here follows the
            // same rules as the plain one.
            EventFieldValue(task, QStringLiteral("TimeStr"), time);
            // The time is plain text going into HTML, so it has to be escaped; the same holds for
            // the location below.
            const QString t = time.toString().toHtmlEscaped();
            // The time goes in front of the subject on the same line, or takes a line of its own
            // if there is no subject.
            if (!t.isEmpty()) s = s.isEmpty() ? t + QStringLiteral("<br>") : t + QLatin1Char(' ') + s;
        } else if (n == QLatin1String("formattedtitlefirstfortime")) {
            // The time grid's text for a box of one line: the title, then the time.
            QVariant time;
            EventFieldValue(task, QStringLiteral("TimeStr"), time);
            const QString t = time.toString().toHtmlEscaped();
            // The text is built anew, because the subject in s already ends in a line break and
            // the time would land on the second line.
            if (!task->Subject().isEmpty())
                s = QStringLiteral("<b>") + ReduceMarkup(task->GetSubjectHTML()) + QStringLiteral("</b>") +
                    (t.isEmpty() ? QString() : QLatin1Char(' ') + t) + QStringLiteral("<br>");
            else if (!t.isEmpty())
                s = t + QStringLiteral("<br>");
        }
        if (!task->Location().isEmpty()) s += QLatin1Char('(') + task->Location().toHtmlEscaped() + QStringLiteral(")<br>");
        if ((!plain || EventViewShows(FTaskView, 299)) && !task->Text().trimmed().isEmpty()) {
            const QString notes = ReduceMarkup(task->TextHTML());
            // Italics set the notes apart from the lines above them, so the list form uses them
            // only if there are such lines.
            s += (!s.isEmpty() && plain) ? QStringLiteral("<i>") + notes + QStringLiteral("</i>") : notes;
        }
        if (plain) {
            if (task->Completion() == 100) {
                if (Settings::Tasks::DontStrike.Get()) s.prepend(QStringLiteral("<!--dontstrike-->"));
                // Being prepended last, the done marker comes first in the text, ahead of
                // dontstrike when both are present.
                s.prepend(QStringLiteral("<!--done-->"));
            }
            // ReportFontSize outlives this call. The list form sets it for itself, while the other
            // forms print in whatever size it holds.
            ReportFontSize = 9;
        }
        // An event with a time and a subject but no notes is centred; notes or the all-day flag
        // keep the text at the left.
        if (n == QLatin1String("formattedsubjectandnotesforallday") && !task->GetAllDay() &&
            task->Text().trimmed().isEmpty() && !task->Subject().isEmpty())
            s = QStringLiteral("<center>") + s + QStringLiteral("</center>");
        Value = HtmlToReportRTF(s, ReportFontName, ReportFontSize);
    }
}

// Builds a table with one column for each visible field that EventColumns knows, in the order of
// the view's fields.
void TReportsDM::EventListReport(TfrxReport& Report, TTaskView& View, TReportStyle Style) {
    // As the calendar's printout does before it builds the list form.
    View.Sort();
    // Hiding changes the view's own fields, so it must precede the loop that collects the visible
    // columns.
    if (!Settings::Tasks::PrintEmptyFields.Get()) View.HideEmptyFields();
    // Values are fetched through this pointer while the report runs, so the view has to outlive
    // that.
    FTaskView = &View;
    FTasksViewMode = 4;
    Report.SetScript(std::make_unique<TTasksScript>());
    TVexaItemList* list = View.GetDataList();
    // A view without a list prints no rows.
    Tasks.RangeEndCount = list ? int(list->Count()) : 0;
    Report.ClearDataSets();
    Report.AddDataSet(&Tasks);
    Report.AddDataSet(&Captions);

    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, Style);
    page->Font.setFamily(ReportFontName);
    const bool organizer = Style == rsOrganizerA5 || Style == rsOrganizerClassic;
    if (organizer) AddOrganizerHeader(*page);

    TfrxBand* data = page->AddBand(TfrxBandKind::MasterData);
    data->Name = Report.UniqueName(QStringLiteral("MasterData"));
    data->DataSet = QStringLiteral("Tasks");
    data->Height = 18;
    // The data band is added first because the header needs it as its master; the top of 20 leaves
    // room for the header's height.
    data->Top = 20;
    data->Stretched = true;
    TfrxBand* header = page->AddBand(TfrxBandKind::Header);
    header->Name = Report.UniqueName(QStringLiteral("Header"));
    header->Master = data;
    header->Height = 20;
    header->Font.setBold(true);
    header->ReprintOnNewPage = true;
    header->OnAfterCalcHeight = QStringLiteral("HeaderOnAfterCalcHeight");

    const bool squares = Settings::Tasks::DisplCat.Get() != 0;
    // The cells call this handler by name, so the choice between painted and plain rows is made
    // once for all columns.
    const QString rowProc = Settings::Tasks::PrintBgColor.Get() ? QStringLiteral("BackgroundOnAfterData")
                                                                 : QStringLiteral("OnAfterData");
    std::vector<int> fields, widths;
    TFieldList& columns = View.Fields();
    for (qsizetype i = 0; i < columns.Count(); ++i) {
        TField* f = columns[i];
        const TEventColumn* c = EventColumnOf(f->idField());
        if (!f->Visible() || !c) continue;
        fields.push_back(c->Field);
        // Field 203 needs 18 units when it shows just a square and 72 when it shows the name.
        widths.push_back(c->Field == 203 ? (squares ? 18 : 72) : c->Width);
    }
    int fixedTotal = 0;
    const std::vector<int> fitted = FitColumnWidths(widths, page->PrintableWidth(), fixedTotal);
    // Counted on the original widths, where 0 still means stretch. Visible fields 202, 204, 206
    // and 211 give 16, 156, 0 and 0, hence two stretching columns.
    const int stretchCount = int(std::count(widths.begin(), widths.end(), 0));
    const bool notes = EventViewShows(&View, 299);
    int left = 0, percent = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const int id = fields[i];
        const int w = fitted[i];
        // The call moves left and percent on past this column, which is why the squares below are
        // placed by counting back from left.
        const QString tag = NextColumnTag(left, percent, w, fixedTotal, stretchCount);
        const QString name = QString::fromLatin1(EventColumnOf(id)->Name);
        auto square = [&](const QString& Tag) {
            auto* memo = data->Add<TfrxMemoView>();
            memo->Name = Report.UniqueName(QStringLiteral("Memo"));
            memo->Left = memo->Top = 3;
            // A side of 12 with a margin of 3 fits the row's basic height of 18.
            memo->Width = memo->Height = 12;
            memo->TagStr = Tag;
            memo->OnAfterData = QStringLiteral("CategoryOnAfterData");
        };
        switch (id) {
        case 202: case 209: case 210: case 216: case 217:
            AddHeaderPictureCaption(*header, w, tag, QStringLiteral("[Captions.\"%1\"]").arg(name));
            AddDataPicture(*data, w, tag, QStringLiteral("[Tasks.\"%1\"]").arg(name), rowProc);
            break;
        case 203:
            if (squares) {
                AddHeaderPictureCaption(*header, w, tag, QStringLiteral("[Captions.\"Category.Img\"]"));
                // Clearing the field leaves an empty cell that still gives the frame and the row
                // background; the square is laid over it.
                AddDataMemo(*data, w, tag, QStringLiteral("Category.Name"), rowProc)->DataField.clear();
                square(QStringLiteral("L=") + TagOffset(left - 15, percent));
            } else {
                AddHeaderCaption(*header, w, tag, QStringLiteral("Category"));
                AddDataMemo(*data, w, tag, QStringLiteral("Category.Name"), rowProc);
            }
            break;
        case 206: {
            AddHeaderCaption(*header, w, tag, QStringLiteral("Subject"))->Font.setFamily(ReportFontName);
            // This cell has no field and supplies only frame and background. The text goes on top
            // with its own frame off, so the border isn't drawn twice.
            AddDataMemo(*data, w, tag, QString(), rowProc);
            if (notes) {
                // With notes visible the cell needs the combined RTF text; otherwise a memo that
                // accepts HTML tags is enough for the subject.
                TfrxRichView* rich = AddDataRichText(*data, w, tag, QStringLiteral("FormattedSubjectAndNotes"),
                                                     QStringLiteral("OnAfterData"), 2);
                rich->Frame.SetAll(false);
            } else {
                TfrxMemoView* subject = AddDataMemo(*data, w, tag, QString(), QStringLiteral("SubjectOnAfterData2"));
                subject->Frame.SetAll(false);
                subject->AllowHTMLTags = true;
            }
            break;
        }
        case 207:
            AddHeaderCaption(*header, w, tag, QStringLiteral("Completion"));
            AddDataMemo(*data, w, tag, QStringLiteral("Completion"), rowProc)->HAlign = Qt::AlignRight;
            break;
        case 219:
            AddHeaderCaption(*header, w, tag, QStringLiteral("Calendar"));
            // Without category squares the colour square moves here: an empty cell at the back,
            // the square over it, and a name memo that is 15 units narrower to make room.
            if (!squares) {
                AddDataMemo(*data, w, tag, QStringLiteral("Calendar"), rowProc)->DataField.clear();
                square(QStringLiteral("R=") + TagOffset(left - 65, percent));
                TfrxMemoView* memo = AddDataMemo(*data, w - 15, QStringLiteral("L=") + TagOffset(left - 67, percent),
                                                 QStringLiteral("Calendar"), rowProc);
                // Side borders on this inner memo would draw lines between the square and the
                // name.
                memo->Frame.Left = memo->Frame.Right = false;
            } else {
                AddDataMemo(*data, w, tag, QStringLiteral("Calendar"), rowProc);
            }
            break;
        default:
            // Caption and value share the table's name, so field 204 asks the data set for
            // StartTime, which EventFieldValue finds among its exact names.
            AddHeaderCaption(*header, w, tag, name);
            AddDataMemo(*data, w, tag, name, rowProc);
            break;
        }
    }
    if (organizer) AddOrganizerFooter(*page);
    AddPageStamps(Report, false, Settings::Tasks::PrintDate.Get(), Settings::Tasks::PrintPageNum.Get());
}
