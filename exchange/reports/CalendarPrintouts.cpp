// The builders of the calendar printouts in days with an hour grid, week
// grids, week blocks, months and years, and the script that places their
// objects. Each page is one band whose before-print procedure lays the page
// out from the datasets as it is printed; the hour grid of a day or week
// that does not fit continues in a band of its own on the next page.
#include "exchange/reports/ReportsDM.h"

#include "core/items/DayLayout.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/Colors.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// One millisecond as a fraction of a day. It is taken off an event's end so that an end at
// midnight counts to the day before: an event from 10 March 9:00 to 11 March 0:00 covers 10 March
// alone. A double near 46000 resolves steps of about 7e-12, so the subtraction is not lost in
// rounding.
constexpr double CalPrintOneMSec = 1.157407E-08;
// Hour row heights by style; the fourth serves the standard style on a
// landscape page.
constexpr int CalRowHeights[4] = {57, 44, 46, 47};

// DayHeaderHeight is the date line on top of a day block, TaskHeight the distance from one event
// line of the block to the next.
struct TCalStyleConsts {
    int PageMargin, DayHeaderHeight, TaskHeight;
};
// Indexed by the style's number, which the readers clamp to 0 to 2, so a higher style value takes
// the last row instead of reading past the end.
constexpr TCalStyleConsts CalStyleConsts[3] = {{150, 20, 18}, {135, 20, 13}, {140, 17, 12}};

// Text is measured on a one-pixel image of 3780 dots per metre, which is 96 dpi, so a width does
// not depend on the screen the program runs on: a font of 72 points counts as 96 pixels. The image
// is static, built on the first call and kept, because the callers hold just a pointer to it.
QPaintDevice* CalPrintDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

// The layout reserves room for times, dates and counts by this width before the objects are
// created; the callers add their own margin of 4 to 6 units.
double CalPrintTextWidth(const QString& Text, const QFont& Font) {
    return QFontMetricsF(Font, CalPrintDevice()).horizontalAdvance(Text);
}

// Program colours keep red in the lowest byte while QColor takes red first, so the bytes are taken
// from the low end up: 0x0000FF becomes QColor(255, 0, 0).
QColor CalPrintBgr(int Color) {
    const int rgb = int(ResolveColor(TColor(Color)));
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// A day is a serial number counted from 30 December 1899 with the time as its fraction. The floor
// drops the time: 2.75 gives 1 January 1900.
QDate CalPrintDate(double Day) { return QDate(1899, 12, 30).addDays(qint64(std::floor(Day))); }
// The inverse of CalPrintDate for whole days; the result has no time part.
double CalPrintSerial(const QDate& Date) { return double(QDate(1899, 12, 30).daysTo(Date)); }
// The serial of the first day of Day's month at midnight. The page procedures step by a number of
// days that surely lands in the wanted month and then come back to its start through this.
double CalPrintMonthStart(double Day) {
    const QDate d = CalPrintDate(Day);
    return CalPrintSerial(QDate(d.year(), d.month(), 1));
}

// Dataset fields deliver a date either as a QDateTime or as a serial number; both end up as a
// serial here. A value that converts to neither reads as 0.
double CalPrintDateOf(const QVariant& Value) {
    if (Value.typeId() == QMetaType::QDateTime) return TDateTime::FromQDateTime(Value.toDateTime()).Value();
    return Value.toDouble();
}

// Organizer styles measure fonts in pixels, the standard style in points.
QFont CalPrintFont(bool Organizer, double Pixels, double Points, bool Bold = false) {
    // A pixel size and a point size replace each other in QFont, so exactly one is set. Pixel
    // sizes are whole numbers, a fraction is cut off.
    QFont font(ReportFontName);
    if (Organizer) font.setPixelSize(int(Pixels));
    else font.setPointSizeF(Points);
    font.setBold(Bold);
    return font;
}

// Adds a single-line text box to the band, which owns it; the returned pointer serves to adjust it
// afterwards. Negative sizes become 0, so callers may subtract margins from a narrow cell without
// checking. The text is centred vertically and does not wrap unless the caller changes that.
TfrxMemoView* CalPrintMemo(TfrxBand& Band, double Left, double Top, double Width, double Height, const QString& Text,
                           const QFont& Font, Qt::Alignment HAlign = Qt::AlignLeft, bool Framed = true) {
    auto* memo = Band.Add<TfrxMemoView>();
    memo->Left = Left;
    memo->Top = Top;
    memo->Width = std::max(0.0, Width);
    memo->Height = std::max(0.0, Height);
    // Texts are final here: no bracket in a title is read as an expression.
    memo->Text = Text;
    memo->Expressions = false;
    memo->Font = Font;
    memo->HAlign = HAlign;
    memo->VAlign = Qt::AlignVCenter;
    memo->WordWrap = false;
    memo->Frame.SetAll(Framed);
    return memo;
}

// A filled rectangle with no frame colour; a caller that wants an outline sets Frame.Color on the
// result, as AllDayRow does for its empty cells. Negative sizes become 0.
TfrxShapeView* CalPrintRect(TfrxBand& Band, double Left, double Top, double Width, double Height,
                            const QColor& Color) {
    auto* shape = Band.Add<TfrxShapeView>();
    shape->Left = Left;
    shape->Top = Top;
    shape->Width = std::max(0.0, Width);
    shape->Height = std::max(0.0, Height);
    shape->FillColor = Color;
    shape->Frame.Color = QColor();
    return shape;
}

// A Width of 0 gives a vertical line, which is how the column separators of the hour grid are
// drawn.
void CalPrintLine(TfrxBand& Band, double Left, double Top, double Width, double Height) {
    auto* line = Band.Add<TfrxLineView>();
    line->Left = Left;
    line->Top = Top;
    line->Width = Width;
    line->Height = Height;
}

bool CalPrintOrganizer(TReportStyle Style) { return Style != rsStandart; }

// The event is shown among the all-day ones of the block printouts.
bool CalPrintAsAllDay(const TTask& T) {
    // True for an event with times that runs past midnight: 22:00 to 1:00 is one, 22:00 to 24:00
    // is not, since its end less a millisecond is still on the same day. The test s != e is needed
    // for an event without length at midnight, whose reduced end would fall on the day before and
    // make it look like two days.
    const double s = T.StartTime().Value(), e = T.EndTime().Value();
    return !T.GetAllDay() && s != e && std::floor(s) != std::floor(e - CalPrintOneMSec);
}

// The script of the calendar printouts: one procedure per page form, plus
// the placement procedure of the organizer frames and stamps.
class TCalendarScript : public TRowScript {
public:
    // The names registered here are the ones the report builders write into OnBeforePrint of their
    // bands, so a name must be changed in both places. Both time grids share one procedure, told
    // apart by its flag, and one procedure for their continuation. RowHeight is the height of one
    // hour row and matters just to those grids.
    TCalendarScript(TReportsDM& DM, TReportStyle Style, int RowHeight)
        : TRowScript(QStringLiteral("Days")), DM(DM), Style(Style), hght(RowHeight) {
        Register(QStringLiteral("DayPageOnBeforePrint"), [this](TfrxComponent& S) { TimeGridPage(Band(S), false); });
        Register(QStringLiteral("WeekGridPageOnBeforePrint"),
                 [this](TfrxComponent& S) { TimeGridPage(Band(S), true); });
        Register(QStringLiteral("TimeGridRestOnBeforePrint"), [this](TfrxComponent& S) { TimeGridRest(Band(S)); });
        Register(QStringLiteral("WeekBlocksPageOnBeforePrint"), [this](TfrxComponent& S) { WeekBlocksPage(Band(S)); });
        Register(QStringLiteral("MonthPageOnBeforePrint"), [this](TfrxComponent& S) { MonthPage(Band(S)); });
        Register(QStringLiteral("YearPageOnBeforePrint"), [this](TfrxComponent& S) { YearPage(Band(S)); });
    }

    // CalPrintScript overwrites these for every report. The work time is counted in half hours
    // from midnight: 16 is 8:00 and 34 is 17:00. HRowsCount is the number of hours in the grid,
    // FirstHour the hour of its first row.
    int FirstHour = 7, HRowsCount = 12, WorkStartHalfHour = 16, WorkEndHalfHour = 34;
    // LTR orders the week blocks and ByMonths makes a month page show one calendar month; the
    // builders of those two reports set them after the script is created.
    bool LTR = true, ByMonths = false;

private:
    static TfrxBand& Band(TfrxComponent& S) { return static_cast<TfrxBand&>(S); }
    TfrxReport& R() const { return *Report(); }
    bool Organizer() const { return CalPrintOrganizer(Style); }
    // Reads a report variable from the data module. If the name sets nothing, the variant stays
    // invalid and converts to 0 or an empty string in the readers below.
    QVariant Var(const QString& Name) const {
        QVariant v;
        DM.ReportGetValue(Name, v);
        return v;
    }
    // At least 1, because the width of a grid column is divided by it.
    int WeekViewDays() const { return std::max(1, Var(QStringLiteral("TasksWeekViewDays")).toInt()); }
    QString ShortTime() const { return Var(QStringLiteral("ShortTimeFormat")).toString(); }
    QString ShortestDate() const { return Var(QStringLiteral("ShortestDateFormat")).toString(); }
    bool IsWorkDay(double D) const {
        // WorkDays is a bit mask with Monday in bit 0, while DayOfWeek counts from Sunday as 1.
        // Saturday is 7, so (7 + 5) % 7 gives bit 5, which is clear in the mask 31 for Monday to
        // Friday.
        const int bit = (TDateTime(std::floor(D)).DayOfWeek() + 5) % 7;
        return (Var(QStringLiteral("WorkDays")).toInt() >> bit) & 1;
    }
    bool IsHoliday(double D) const { return DM.ReportUserFunction(QStringLiteral("IsHoliday"), {D}).toBool(); }
    // Red marks a day off, be it a weekday outside the work days or a holiday. The mini calendars
    // and the captions of all page forms take their colour from here, so they agree.
    QColor DayColor(double D) const { return !IsWorkDay(D) || IsHoliday(D) ? QColor(Qt::red) : QColor(Qt::black); }
    // Reads a field of the event DayTasks stands on; the caller has to position that dataset
    // first.
    QVariant Task(const QString& Field) const { return DM.DayTasks.Value(Field); }

    // The two mini calendars of the page's header, for the months of Date.
    // The first day of the week on or before the first day of Date's month.
    double CalendarStart(double Date) const {
        // FirstDayOfWeek counts from Monday as 0. If the month begins on a Tuesday and weeks on
        // Monday, month + 5 is a Sunday with DayOfWeek 1, so the result is one day earlier, the
        // Monday. If it begins on the Monday itself, month + 5 is a Saturday, 7 % 7 is 0 and the
        // month's own first day is returned. The result lies 0 to 6 days before the month, so
        // result + 7 is inside it.
        const double month = CalPrintMonthStart(Date);
        const int firstDay = Var(QStringLiteral("FirstDayOfWeek")).toInt();
        return month - ((TDateTime(month - firstDay + 5).DayOfWeek()) % 7);
    }

    // Draws both calendars into the places AddMonthCalendars left in the band, which are found by
    // their tags. Just their widths, tops and the first height are used; the horizontal position
    // is worked out from the band's right edge. If one of the two is missing, neither calendar is
    // drawn.
    void MiniCalendars(TfrxBand& B, double Date, double SecondDate, double Width) {
        const TfrxView* first = nullptr;
        const TfrxView* second = nullptr;
        for (const auto& v : B.Objects) {
            if (v->TagStr == QLatin1String("MiniCalendar1")) first = v.get();
            if (v->TagStr == QLatin1String("MiniCalendar2")) second = v.get();
        }
        if (!first || !second) return;
        // The measures are copied before the drawing starts, since MiniCalendar adds more objects
        // to the list that was just searched.
        const double w1 = first->Width, w2 = second->Width;
        const double top1 = first->Top, top2 = second->Top, h = first->Height;
        // Aligned to the right of the band, side by side.
        MiniCalendar(B, Width - w1 - w2, top1, w1, h, Date);
        // A negative SecondDate asks for the month after Date. The calendar start lies up to 6
        // days before the month, so start + 42 is 36 to 42 days after the month's first day, which
        // is in the following month whether the month has 28 or 31 days.
        MiniCalendar(B, Width - w2, top2, w2, h, SecondDate < 0 ? CalendarStart(Date) + 42 : SecondDate);
    }

    void MiniCalendar(TfrxBand& B, double Left, double Top, double Width, double Height, double Date) {
        Q_UNUSED(Height);
        // Six weeks from this day hold every possible month: 6 leading days and 31 days make 37 of
        // the 42 cells. The day start + 7 is surely inside the month and therefore names it in the
        // title and in the month test below.
        const double start = CalendarStart(Date);
        const QFont titleFont = CalPrintFont(Organizer(), 11, 8);
        const QFont cellFont = CalPrintFont(Organizer(), 9, 7);
        // Seven cells of 17 make the calendar 119 wide, and it is centred in its place: in a place
        // of 140 it starts 10.5 from the left.
        const double cell = 17, x0 = Left + std::max(0.0, (Width - 7 * cell) / 2);
        CalPrintMemo(B, x0, Top, 119, 14, ReportDateText(QStringLiteral("mmmm yyyy"), start + 7), titleFont,
                     Qt::AlignHCenter, false);
        for (int i = 0; i < 7; ++i) {
            TfrxMemoView* m = CalPrintMemo(B, x0 + i * cell, Top + 15, cell, 13,
                                           ReportDateText(QStringLiteral("ddd"), start + i), cellFont,
                                           Qt::AlignHCenter, false);
            m->Frame.Bottom = true;
        }
        const int monthNo = CalPrintDate(start + 7).month();
        for (int i = 0; i < 42; ++i) {
            const double d = start + i;
            if (CalPrintDate(d).month() != monthNo) continue; // outside the month: empty
            TfrxMemoView* m = CalPrintMemo(B, x0 + (i % 7) * cell, Top + 30 + (i / 7) * 13.0, cell, 13,
                                           QString::number(CalPrintDate(d).day()), cellFont, Qt::AlignHCenter, false);
            // The number is red on days off, and a grey fill marks a day that has at least one
            // event.
            m->FontColor = DayColor(d);
            if (DM.ReportUserFunction(QStringLiteral("TaskCount"), {d}).toInt() > 0) m->FillColor = QColor(0xD0, 0xD0, 0xD0);
        }
    }

    // The page's title block: the frame, the big date line and the two
    // lines below it.
    double TitleBlock(TfrxBand& B, double W, const QString& Title, const QString& Line2, const QString& Line3) {
        // The title box spans the whole width, and the mini calendars are drawn over its right
        // part afterwards. The return value is where the page's content starts, which in the
        // standard style leaves a gap of 5 below the box: 130 instead of 125.
        const double hh = Organizer() ? 121 : 125;
        TfrxMemoView* title = CalPrintMemo(B, 0, 0, W, hh, Title, CalPrintFont(Organizer(), 21, 20, true));
        title->GapX = 15;
        title->GapY = 30;
        title->VAlign = Qt::AlignTop;
        // Wrapping is switched on because the week pages pass a title of two lines.
        title->WordWrap = true;
        const QFont small = CalPrintFont(Organizer(), 16, 14);
        // An empty line adds no object. The boxes are cut to the text's width, so they stay clear
        // of the calendars on the right.
        if (!Line2.isEmpty())
            CalPrintMemo(B, 15, 65, CalPrintTextWidth(Line2, small) + 4, 25, Line2, small, Qt::AlignLeft, false);
        if (!Line3.isEmpty())
            CalPrintMemo(B, 15, 95, CalPrintTextWidth(Line3, small) + 4, 25, Line3, small, Qt::AlignLeft, false);
        return hh + (Organizer() ? 0 : 5);
    }

    // Category mark at the bottom right of an event object.
    void CategoryMark(TfrxBand& B, const TfrxView& Object, const QVariant& Color) {
        const int c = Color.toInt();
        // Colour 0, which is also what a missing value converts to, and the window colour count as
        // no category. An object without height was clipped away, so it gets no mark either.
        if (Object.Height <= 0 || c == 0 || c == int(clWindow)) return;
        // A square of 12 that keeps 2 units from the right and bottom edges.
        CalPrintRect(B, Object.Left + Object.Width - 14, Object.Top + Object.Height - 14, 12, 12, CalPrintBgr(c));
    }

    // Adds a box for formatted text and returns it for the caller to set fill and frame. Negative
    // sizes become 0.
    TfrxRichView* RichCell(TfrxBand& B, double Left, double Top, double Width, double Height, const QVariant& Rtf,
                           int Gap) {
        auto* rich = B.Add<TfrxRichView>();
        rich->Left = Left;
        rich->Top = Top;
        rich->Width = std::max(0.0, Width);
        rich->Height = std::max(0.0, Height);
        // The formatted text arrives as raw bytes or as a string, depending on the field; a string
        // is passed on as UTF-8.
        rich->RichText = Rtf.typeId() == QMetaType::QByteArray ? Rtf.toByteArray() : Rtf.toString().toUtf8();
        rich->GapX = rich->GapY = Gap;
        rich->ClipLines = true;
        return rich;
    }

    // --- Day and week time grids -----------------------------------------

    struct TGridState {
        // What TimeGridPage worked out for the current page and TimeGridRest needs to continue it,
        // so the page procedure has to run first. W is the printable width and TimeTop the top of
        // the hour grid. TimeBand1Count is the number of hour rows that have room on the first
        // page; it can be larger than the grid has rows.
        double W = 0, DayWidth = 0, TimeTop = 0;
        int TimeBand1Count = 0, NotTime = 0, Columns = 1;
        // Set when hour rows or items without a time are left over for the band on the next page.
        bool Rest = false;
        std::vector<double> Days; // the day of each column
    } G;

    // Draws one line of the all-day strip, for the record AllDayTasks stands on. An event occupies
    // one cell per day, so the cells of the whole line are collected first; equal neighbours can
    // then be joined into one bar.
    void AllDayRow(TfrxBand& B, double Y, bool Week) {
        const double h = hght / 2.0;
        const QFont font = CalPrintFont(Organizer(), 9, 8);
        const int columns = G.Columns;
        std::vector<TTask*> cells(size_t(columns), nullptr);
        std::vector<double> days(size_t(columns), 0);
        for (int c = 0; c < columns; ++c) {
            // CurrentDay and AllDayTask answer for the row Days stands on, so the dataset has to
            // be moved before they are read.
            if (Week) SetDaysRow(c);
            days[size_t(c)] = DM.CurrentDay();
            cells[size_t(c)] = DM.AllDayTask();
        }
        for (int c = 0; c < columns; ++c) {
            TTask* t = cells[size_t(c)];
            const double left = 56 + c * G.DayWidth;
            // A column without an event on this line gets a grey, outlined cell.
            if (!t) {
                TfrxShapeView* s = CalPrintRect(B, left, Y, G.DayWidth, h, QColor(0xD0, 0xD0, 0xD0));
                s->Frame.Color = Qt::black;
                continue;
            }
            // A bar prints once, from its first column in this row to its last.
            if (c > 0 && cells[size_t(c - 1)] == t) continue;
            // Extends the bar over the following columns that hold the same event. With the event
            // in columns 2 to 4, last ends at 4 and the bar is 3 day widths wide; columns 3 and 4
            // are skipped above.
            int last = c;
            while (last + 1 < columns && cells[size_t(last + 1)] == t) ++last;
            // The collecting loop left Days on the last column, so it is moved back to the bar's
            // first day before the event's fields are read.
            if (Week) SetDaysRow(c);
            const double width = (last - c + 1) * G.DayWidth;
            QVariant bg, rtf, cat;
            DM.EventFieldValue(t, QStringLiteral("BackgroundColor"), bg);
            DM.EventFieldValue(t, QStringLiteral("FormattedSubjectAndNotesForAllDay"), rtf);
            DM.EventFieldValue(t, QStringLiteral("Category.Color"), cat);
            const QColor fill = CalPrintBgr(bg.toInt());
            QString leftText, rightText;
            // An event with times shows them at the ends of its bar. An end that lies outside the
            // row or on a hidden day shows its date and an arrow instead: Sunday 22:00 to Tuesday
            // 10:00 in a row from Monday gets the Sunday's date with a left arrow, and 10:00 at
            // the right.
            if (!t->GetAllDay()) {
                const double s = t->StartTime().Value(), e = t->EndTime().Value();
                const bool startShown = std::floor(s) >= days[0] && std::floor(s) <= days[size_t(columns - 1)] &&
                                        DM.IsDateVisible(s);
                // The end less a millisecond is tested, so an event that ends at midnight after
                // the last column still counts as ending in the row.
                const bool endShown = std::floor(e - CalPrintOneMSec) >= days[0] &&
                                      std::floor(e - CalPrintOneMSec) <= days[size_t(columns - 1)] &&
                                      DM.IsDateVisible(e - CalPrintOneMSec);
                leftText = startShown ? ReportDateText(ShortTime(), s)
                                      : QStringLiteral("\u2190 ") + ReportDateText(ShortestDate(), s);
                rightText = endShown ? ReportDateText(ShortTime(), e)
                                     : ReportDateText(ShortestDate(), e - CalPrintOneMSec) + QStringLiteral(" \u2192");
            }
            // An empty end piece keeps a width of 1, because the outer edge of the bar's frame
            // belongs to it.
            const double lw = leftText.isEmpty() ? 1 : CalPrintTextWidth(leftText, font) + 6;
            const double rw = rightText.isEmpty() ? 1 : CalPrintTextWidth(rightText, font) + 6;
            TfrxMemoView* lm = CalPrintMemo(B, left, Y, lw, h, leftText, font, Qt::AlignHCenter);
            lm->Frame.Right = false;
            lm->FillColor = fill;
            TfrxMemoView* rm = CalPrintMemo(B, left + width - rw, Y, rw, h, rightText, font, Qt::AlignHCenter);
            rm->Frame.Left = false;
            rm->FillColor = fill;
            // The middle part takes what the two end pieces leave and has just a top and bottom
            // edge, so the three boxes look like one bar.
            TfrxRichView* rich = RichCell(B, left + lw, Y, width - lw - rw, h, rtf, t->GetAllDay() ? 2 : 0);
            rich->FillColor = fill;
            rich->Frame.Top = rich->Frame.Bottom = true;
            CategoryMark(B, *rich, cat);
        }
    }

    // Rows count from 0. The dataset is stepped forward, so a row behind the current one is
    // reached by starting over. This is for the week grid, whose band runs over Weeks; on the day
    // page Days is the band's own dataset, and moving it would print another day than the band's.
    void SetDaysRow(int Row) {
        // Moves Days to the row (the week grid's day column).
        if (DM.Days.RecNo() > Row) DM.Days.First();
        while (DM.Days.RecNo() < Row) DM.Days.Next();
    }

    void HourRow(TfrxBand& B, double Y, int Row, bool Week) {
        // Row counts from 1 over both pages of the grid, so H is the hour of the day: with
        // FirstHour 7, row 1 is 7 and row 6 is 12.
        const int H = Row + FirstHour - 1;
        const QString stf = ShortTime();
        const bool ampm = stf.contains(QLatin1String("AM"), Qt::CaseInsensitive);
        // Grey outside the work time, per day column.
        Q_UNUSED(Week);
        for (int t = 0; t < G.Columns; ++t) {
            const double day = G.Days.at(size_t(t));
            const double left = 56 + t * G.DayWidth;
            const QColor grey(0xF0, 0xF0, 0xF0);
            // A day that is no work day is grey in all hours. On work days the hours before and
            // after the work time are grey.
            if (!IsWorkDay(day)) {
                CalPrintRect(B, left, Y, G.DayWidth, hght, grey);
            } else if (H <= (WorkStartHalfHour - 1) / 2 || H >= WorkEndHalfHour / 2) {
                double top = Y, height = hght;
                // An odd half hour splits the row. With work from 8:30, WorkStartHalfHour is 17
                // and (17 - 1) / 2 is 8, so the row of hour 8 is grey in its upper half; with 16
                // the last grey hour is 7 and fills its row.
                if (H == (WorkStartHalfHour - 1) / 2 && WorkStartHalfHour % 2 == 1) height = hght / 2.0;
                // The same at the end: 35 stands for 17:30, so the row of hour 17 is grey in its
                // lower half and later rows are grey throughout.
                if (H == WorkEndHalfHour / 2 && WorkEndHalfHour % 2 == 1) {
                    top = Y + hght / 2.0;
                    height = hght / 2.0;
                }
                CalPrintRect(B, left, top, G.DayWidth, height, grey);
            }
        }
        const bool organizer = Organizer();
        const bool landscape = B.Page && B.Page->Orientation() == 1;
        QString mark = QStringLiteral("  ");
        // The half of the day is written in the first row of the grid and again at noon, and just
        // when the time format is a 12-hour one.
        if (ampm && (Row == 1 || H == 12))
            mark = H < 12 ? FormatSettings()->TimeAMString : FormatSettings()->TimePMString;
        TfrxMemoView* frame = CalPrintMemo(B, 0, Y, G.W, hght, mark, CalPrintFont(organizer, 9, 7));
        // Moves the mark to the right of the hour number, which has its own box from 2 to 36. The
        // grid itself begins at 56.
        frame->GapX = 37;
        frame->GapY = organizer ? 14 : (landscape ? 13 : 17);
        frame->VAlign = Qt::AlignTop;
        int hour = H;
        // On a 12-hour clock hour 0 is shown as 12 and 13 as 1; 12 stays 12.
        if (ampm) hour = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
        QString hourText = QString::number(hour);
        // The leading zero follows the user's time format: "hh" prints 08 where "h" prints 8.
        if (hour < 10 && stf.contains(QLatin1String("hh"), Qt::CaseInsensitive)) hourText.prepend(QLatin1Char('0'));
        CalPrintMemo(B, 2, Y + (organizer ? 14 : (landscape ? 12 : 16)) - 10, 34, 30, hourText,
                     CalPrintFont(organizer, 16, 15), Qt::AlignRight, false);
        CalPrintLine(B, 56, Y, 0, hght);
        // The half-hour line is paler than the hour frame and starts right of the hour column.
        auto* half = B.Add<TfrxLineView>();
        half->Left = 56;
        half->Top = Y + hght / 2.0;
        half->Width = G.W - 56;
        half->Frame.Color = QColor(0xA0, 0xA0, 0xA0);
        for (int k = 1; k < G.Columns; ++k) CalPrintLine(B, 56 + k * G.DayWidth, Y, 0, hght);
    }

    // The timed events of the current day in column Column, the part of the
    // grid from line FromLine (0 or 2 x TimeBand1Count) to ToLine.
    void TimedEvents(TfrxBand& B, int Column, double Top, bool Second) {
        // Positions are counted in half-hour lines from the top of the grid, each h high. The line
        // numbered cut is the first one on the next page, so an event whose lines lie on both
        // sides of it is drawn on both pages.
        const double h = hght / 2.0;
        const int cut = 2 * G.TimeBand1Count;
        const double left0 = 57 + Column * G.DayWidth;
        for (DM.DayTasks.First(); !DM.DayTasks.Eof(); DM.DayTasks.Next()) {
            // StartLine and EndLine name the half hours the event touches, EndLine being the first
            // one after it. The offsets say how far into its first half hour it starts and how
            // much of its last one it fills.
            const int startLine = Task(QStringLiteral("StartLine")).toInt();
            const int endLine = Task(QStringLiteral("EndLine")).toInt();
            const double startOffset = Task(QStringLiteral("StartOffset")).toDouble();
            const double endOffset = Task(QStringLiteral("EndOffset")).toDouble();
            const int level = std::max(1, Task(QStringLiteral("Level")).toInt());
            const int maxLevel = std::max(1, Task(QStringLiteral("MaxLevel")).toInt());
            // Events that overlap share the day column side by side. With a day width of 90, an
            // event of Level 2 of 3 starts 30 from the column's left edge and is 28 wide. The
            // lower limit of 1 on both values keeps the division valid.
            const double left = left0 + G.DayWidth * (level - 1) / maxLevel;
            const double width = G.DayWidth / maxLevel - 2;
            const double S = startOffset * (h - 1), E = (1 - endOffset) * (h - 1);
            double top = 0, height = 0;
            TfrxFrame frame;
            frame.SetAll(true);
            if (!Second) {
                // An event that starts below the cut belongs wholly to the next page.
                if (startLine >= cut) continue;
                top = startLine * h + S + 1;
                if (endLine > cut) {
                    // An event that goes on is drawn down to the end of this page's grid without a
                    // bottom edge, which shows that it continues; its other part is drawn without
                    // a top edge.
                    height = (cut - startLine) * h - S + 2;
                    frame.Bottom = false;
                } else {
                    // An event shorter than half an hour still gets a box of one line, so there is
                    // room for text. When that makes it reach past the end of the grid part, it is
                    // moved up into the last half hour.
                    height = std::max((endLine - startLine) * h - 2 - S - E, h - 2);
                    if (top + height > G.TimeBand1Count * hght - 1) top = hght * (G.TimeBand1Count - 0.5) + 1;
                }
            } else {
                // An event that ends at the cut was completed on the first page.
                if (endLine <= cut) continue;
                if (startLine < cut) {
                    // The continued part starts just above the band, so no gap shows at the top of
                    // the page.
                    top = -1;
                    height = (endLine - cut) * h - E + 1;
                    frame.Top = false;
                } else {
                    top = (startLine - cut) * h + S + 1;
                    height = std::max((endLine - startLine) * h - 2 - S - E, h - 2);
                    const double bottom = (HRowsCount - G.TimeBand1Count) * hght - 1;
                    // As on the first page, a box that was enlarged to the minimum height is
                    // pushed up until it ends with the grid, but not above its top.
                    if (top + height > bottom) top = std::max(0.0, bottom - height);
                }
            }
            TfrxRichView* rich = RichCell(B, left, Top + top, width, height,
                                          Task(QStringLiteral("FormattedSubjectAndNotesForTime")), 4);
            // A box too small for the time and the title (an event outside
            // the printed hours, one beside an overlapping event in a
            // narrow day column) leads with the title, so its one line
            // names the event.
            if (ReportContentHeight(*rich) > rich->Height + 0.5) {
                const QVariant titleFirst = Task(QStringLiteral("FormattedTitleFirstForTime"));
                rich->RichText = titleFirst.typeId() == QMetaType::QByteArray ? titleFirst.toByteArray()
                                                                             : titleFirst.toString().toUtf8();
            }
            rich->FillColor = CalPrintBgr(Task(QStringLiteral("BackgroundColor")).toInt());
            // The frame built above replaces the default one after the text is chosen, with the
            // open edge of a divided event.
            rich->Frame = frame;
            CategoryMark(B, *rich, Task(QStringLiteral("Category.Color")));
        }
    }

    // Prints the items without a time below the hours, one line of half an hour row per record
    // with a cell for each day column. It stops when the next line would pass Limit, so what is
    // beyond that is not printed.
    void NotTimeItems(TfrxBand& B, double Top, double Limit) {
        const double h = hght / 2.0;
        double y = Top;
        for (DM.NotTimeTasks.First(); !DM.NotTimeTasks.Eof() && y + h <= Limit; DM.NotTimeTasks.Next()) {
            for (int c = 0; c < G.Columns; ++c) {
                // With several columns the record's value depends on the day, so Days is moved for
                // each cell. With one column it stays where the report put it.
                if (G.Columns > 1) SetDaysRow(c);
                const QVariant id = DM.NotTimeTasks.Value(QStringLiteral("idTask"));
                // This day has fewer such items than the busiest one, so its cell stays blank.
                if (!id.isValid()) continue;
                TfrxRichView* rich = RichCell(B, 56 + c * G.DayWidth, y, G.DayWidth, h,
                                              DM.NotTimeTasks.Value(QStringLiteral("FormattedSubjectAndNotesForNotTime")), 3);
                rich->Frame.SetAll(true);
                rich->FillColor = CalPrintBgr(DM.NotTimeTasks.Value(QStringLiteral("BackgroundColor")).toInt());
                CategoryMark(B, *rich, DM.NotTimeTasks.Value(QStringLiteral("Category.Color")));
            }
            y += h;
        }
    }

    // Lays out a day page or a week grid page from top to bottom: title, mini calendars, day
    // captions, all-day strip, hour grid and, if all fits, the items without a time. It leaves in
    // G what TimeGridRest needs for the rest.
    void TimeGridPage(TfrxBand& B, bool Week) {
        // Nothing may remain from the page before; the list of days is appended to below.
        G = TGridState();
        G.W = R().PrintableWidth();
        const double pageHeight = R().PageFreeHeight();
        double y = 0;
        if (Week) {
            const double first = DM.Weeks.Value(QStringLiteral("FirstDay")).toDouble();
            const double last = DM.Weeks.Value(QStringLiteral("LastDay")).toDouble();
            y = TitleBlock(B, G.W,
                           ReportDateText(QStringLiteral("d mmmm"), first) + QStringLiteral(" -\r\n") +
                               ReportDateText(QStringLiteral("d mmmm"), last),
                           QString(), QString());
            MiniCalendars(B, first, -1, G.W);
            DM.Days.First();
        } else {
            const double day = DM.CurrentDay();
            y = TitleBlock(B, G.W, ReportDateText(QStringLiteral("d mmmm yyyy"), day),
                           ReportDateText(QStringLiteral("dddd"), day),
                           DM.Days.Value(QStringLiteral("Alternative")).toString());
            MiniCalendars(B, day, -1, G.W);
        }
        G.Columns = Week ? WeekViewDays() : 1;
        // The hour column takes 56, the days share what is left in equal parts.
        G.DayWidth = (G.W - 56) / G.Columns;
        for (int c = 0; c < G.Columns; ++c) {
            if (Week) SetDaysRow(c);
            // The days are noted once, so HourRow can shade the columns without moving the dataset
            // for each row.
            G.Days.push_back(DM.CurrentDay());
        }
        if (Week) {
            // Day captions.
            const QFont font = CalPrintFont(Organizer(), 9, 8, true);
            // With the alternative calendar on, the caption moves to the left and the alternative
            // date takes the right end of the same box.
            const bool alternative = Settings::Tasks::AlternativeCalendar.Get() == 1;
            for (int c = 0; c < G.Columns; ++c) {
                SetDaysRow(c);
                const double day = DM.CurrentDay();
                TfrxMemoView* m = CalPrintMemo(B, 56 + c * G.DayWidth, y, G.DayWidth, 20,
                                               ReportDateText(QStringLiteral("d ddd"), day), font,
                                               alternative ? Qt::AlignLeft : Qt::AlignHCenter);
                m->GapX = Organizer() ? 4 : 5;
                m->FontColor = DayColor(day);
                if (alternative) {
                    TfrxMemoView* a = CalPrintMemo(B, 56 + c * G.DayWidth, y, G.DayWidth, 20,
                                                   DM.Days.Value(QStringLiteral("Alternative")).toString(),
                                                   CalPrintFont(Organizer(), 8, 8, true), Qt::AlignRight);
                    a->GapX = Style == rsOrganizerClassic ? 2 : 3;
                    a->Frame.SetAll(false);
                }
            }
            y += 20;
        }
        // All-day strip: as many rows as the busiest day of the row needs,
        // no more than leave the grid a row.
        const double h = hght / 2.0;
        // The condition asks for the height of this line plus one hour row, so a day with many
        // all-day events still leaves the grid a row; further all-day lines are left out.
        for (DM.AllDayTasks.First(); !DM.AllDayTasks.Eof() && y + h + hght <= pageHeight; DM.AllDayTasks.Next()) {
            AllDayRow(B, y, Week);
            y += h;
        }
        G.TimeTop = y;
        G.NotTime = DM.NotTimeCount();
        // The number of whole hour rows that fit below the strip. With 500 units left and rows of
        // 44 it is 11, so of a grid of 12 hours one goes to the next page.
        G.TimeBand1Count = int(std::floor((pageHeight - y) / hght));
        // If the hours just fit but items without a time follow, the last hour moves to the next
        // page with them. Otherwise that page would show the items with no hour row above.
        if (G.TimeBand1Count == HRowsCount && G.NotTime > 0) --G.TimeBand1Count;
        G.TimeBand1Count = std::max(0, G.TimeBand1Count);
        const int rows = std::min(G.TimeBand1Count, HRowsCount);
        for (int r = 1; r <= rows; ++r) HourRow(B, y + (r - 1) * hght, r, Week);
        // The events are added after all hour rows of this page part, since a box can reach over
        // several rows.
        for (int c = 0; c < G.Columns; ++c) {
            if (Week) SetDaysRow(c);
            TimedEvents(B, c, y, false);
        }
        // An item without a time is half an hour row high, so two of them count as one row. With
        // room for 13 rows, 12 hours and 2 items fit (13 < 13 is false), with 3 items the rest
        // goes to the next page (13 < 13.5).
        G.Rest = G.TimeBand1Count < HRowsCount + G.NotTime / 2.0;
        if (!G.Rest) NotTimeItems(B, G.TimeTop + HRowsCount * hght, pageHeight);
        // The page band fills the page: the next day or week starts a new one.
        B.Height = pageHeight;
    }

    // Continues the page TimeGridPage has just laid out, in the detail band printed after it. If
    // everything fitted, the band is hidden and nothing is added.
    void TimeGridRest(TfrxBand& B) {
        B.Visible = G.Rest;
        if (!G.Rest) return;
        // A week grid can have a single column, so the number of columns alone does not tell it
        // from a day page; the view mode decides then.
        const bool week = G.Columns > 1 || DM.FTasksViewMode == 1;
        const double pageHeight = R().PageFreeHeight();
        // The hours not yet printed. If the first page had room for all of them this is 0, and the
        // items without a time start at the top.
        const int rows = HRowsCount - std::min(G.TimeBand1Count, HRowsCount);
        // The row number carries on from the first page, which keeps the hours and the shading
        // right.
        for (int r = 1; r <= rows; ++r) HourRow(B, (r - 1) * hght, G.TimeBand1Count + r, week);
        for (int c = 0; c < G.Columns; ++c) {
            if (week) SetDaysRow(c);
            TimedEvents(B, c, 0, true);
        }
        NotTimeItems(B, rows * hght, pageHeight);
        B.Height = pageHeight;
    }

    // --- Week blocks and months --------------------------------------------

    // One day block with its event lines by row position.
    void DayBlock(TfrxBand& B, double Left, double Top, double Width, double Height, double Day, const QString& Date,
                  bool OtherMonth, double RowFirst, double RowLast, bool MonthForm) {
        // The clamp keeps an unexpected style value inside the table.
        const TCalStyleConsts k = CalStyleConsts[std::clamp(int(Style), 0, 2)];
        const QFont dateFont = CalPrintFont(Organizer(), 11, 8, true);
        TfrxMemoView* date = CalPrintMemo(B, Left, Top, Width, k.DayHeaderHeight, Date, dateFont, Qt::AlignRight);
        date->GapX = 4;
        // The date is cut at the edge of a narrow block instead of running into the next one.
        date->Clipped = true;
        date->FontColor = DayColor(Day);
        // The alternative date stands at the left end of the date line; the
        // count of events without room follows it there.
        double moreLeft = 0;
        if (Settings::Tasks::AlternativeCalendar.Get() == 1) {
            const QString altText = DM.Days.Value(QStringLiteral("Alternative")).toString();
            TfrxMemoView* alt = CalPrintMemo(B, Left, Top, Width, k.DayHeaderHeight, altText, dateFont);
            alt->Frame.SetAll(false);
            alt->FontColor = date->FontColor;
            // Remembers where the alternative date ends, so the count of hidden events can be
            // placed behind it.
            if (!altText.isEmpty()) moreLeft = alt->GapX + CalPrintTextWidth(altText, dateFont);
        }
        const double bodyHeight = std::max(0.0, Height - k.DayHeaderHeight);
        TfrxMemoView* body = CalPrintMemo(B, Left, Top + k.DayHeaderHeight, Width, bodyHeight, QString(), dateFont);
        if (OtherMonth) body->FillColor = QColor(0xEE, 0xEE, 0xEE);
        // The number of event lines with room below the date line: a body of 100 and lines of 18
        // give 5, for positions 0 to 4.
        const int dayTaskCount = k.TaskHeight > 0 ? int(bodyHeight) / k.TaskHeight : 0;
        const QFont font = CalPrintFont(Organizer(), 8, 8);
        const double lineHeight = Organizer() ? 11 : 16;
        int hidden = 0;
        for (DM.DayTasks.First(); !DM.DayTasks.Eof(); DM.DayTasks.Next()) {
            // The dataset's record number is also the index into FDayTasks, which gives the event
            // itself for the values that are not fields.
            auto* event = static_cast<TTask*>(DM.FDayTasks.value(DM.DayTasks.RecNo()));
            if (!event) continue;
            // The row first: most events of a busy day have no room.
            const int pos = DM.TaskPosition(event->idItem());
            // A position past the last line counts as hidden; a negative one does not, although
            // such an event is not printed either.
            if (pos >= dayTaskCount) ++hidden;
            if (pos < 0 || pos >= dayTaskCount) continue; // no room: not printed
            const double y = Top + k.DayHeaderHeight + k.TaskHeight * pos + 1;
            const double s = event->CalendarStartTime().Value(), e = event->CalendarEndTime().Value();
            const bool allDay = event->GetAllDay();
            const bool asAllDay = CalPrintAsAllDay(*event);
            const QColor fill = CalPrintBgr(Task(QStringLiteral("BackgroundColor")).toInt());
            double left = Left, width = Width;
            // A bar of a multi-day event starts at its first day in the row.
            if (MonthForm && (allDay || asAllDay)) {
                if (std::floor(s) < Day && Day > RowFirst) continue; // drawn from its first day in the row
                double lastDay = std::min(std::floor(e - CalPrintOneMSec), RowLast);
                // The bar ends with the event or with the row, whichever comes first, and counts
                // visible days. From Wednesday to Friday it is 3 cells wide; from Friday to Sunday
                // with the weekend hidden it is 1. The lower limit keeps it at one cell.
                const int span = std::max(1, DM.RealToVisibleCount(int(lastDay - Day) + 1, Day));
                width = Width * span;
            }
            QString leftText, rightText;
            if (asAllDay) leftText = ReportDateText(ShortTime(), s);
            // The event began before this block. An arrow says so, and on the first day of the row
            // the start date is added, because no earlier block of the page shows it.
            if (std::floor(s) < Day) {
                leftText = QStringLiteral("\u2191");
                if (Day == RowFirst) leftText = MonthForm ? QStringLiteral("\u2190 ") + ReportDateText(ShortestDate(), s)
                                                          : QStringLiteral("\u2191 ") + ReportDateText(ShortestDate(), s);
            }
            if (asAllDay) rightText = ReportDateText(ShortTime(), e);
            const double endDay = std::floor(e - CalPrintOneMSec);
            // width / Width is the number of cells the bar covers, so this is true when the event
            // goes on after its last cell. For a single cell it means an end on a later day.
            if (endDay > Day + (width / Width) - 1) {
                rightText = QStringLiteral("\u2193");
                if (MonthForm || endDay > RowLast)
                    rightText = ReportDateText(ShortestDate(), e - CalPrintOneMSec) +
                                (MonthForm ? QStringLiteral(" \u2192") : QStringLiteral(" \u2193"));
            }
            const QString priorityImg = Task(QStringLiteral("Priority.Img")).toString();
            const QString completionImg = Task(QStringLiteral("Completion.Img")).toString();
            const double pics = (priorityImg.isEmpty() ? 0 : 11) + (completionImg.isEmpty() ? 0 : 11);
            // Each end piece gets at most a third of the width, so about a third is left for the
            // title even with long dates. The left piece also holds the marks, 11 units for each.
            const double lw = std::min(width / 3, CalPrintTextWidth(leftText, font) + (leftText.isEmpty() ? 0 : 6) + pics);
            const double rw = std::min(width / 3, rightText.isEmpty() ? 0 : CalPrintTextWidth(rightText, font) + 6);
            // The box is kept 2 units lower than the line distance, so neighbouring lines do not
            // touch: a TaskHeight of 12 gives 10.
            const double h = std::min(lineHeight, double(k.TaskHeight) - 2);
            if (lw > 0) {
                TfrxMemoView* lm = CalPrintMemo(B, left + 2, y, lw, h, leftText, font, Qt::AlignRight);
                lm->Frame.Right = false;
                lm->FillColor = fill;
                lm->GapX = 3;
                lm->Clipped = true;
                const double side = Organizer() ? 8 : 10;
                // Places a mark centred in the height of the line, in the left end piece.
                auto picture = [&](const QString& File, double Left) {
                    auto* p = B.Add<TfrxPictureView>();
                    p->Picture = QImage(File);
                    p->Left = Left;
                    p->Top = y + (h - side) / 2;
                    p->Width = p->Height = side;
                };
                if (!priorityImg.isEmpty()) picture(priorityImg, left + 4);
                // The completion mark moves 12 units to the right when a priority mark stands
                // before it.
                if (!completionImg.isEmpty()) picture(completionImg, left + 2 + (priorityImg.isEmpty() ? 3 : 15));
            }
            if (rw > 0) {
                TfrxMemoView* rm = CalPrintMemo(B, left + width - 2 - rw, y, rw, h, rightText, font, Qt::AlignHCenter);
                rm->Frame.Left = false;
                rm->FillColor = fill;
                rm->GapX = 3;
                rm->Clipped = true;
            }
            QString title = Task(QStringLiteral("Title")).toString();
            // An event within one day has no end pieces with times, so its time is put before the
            // title.
            if (!allDay && !asAllDay)
                title = (Task(QStringLiteral("CompactTimeStr")).toString()) + QLatin1Char(' ') + title;
            const double tl = left + 2 + lw, tw = std::max(0.0, width - 4 - lw - rw);
            TfrxMemoView* tm = CalPrintMemo(B, tl, y, tw, h, title, font);
            tm->AllowHTMLTags = true;
            tm->FillColor = fill;
            tm->Frame.Left = tm->Frame.Right = false;
            tm->GapX = 2;
            tm->GapY = 0;
            tm->Clipped = true;
            // A bar's title is centred only if it fits with some margin; a longer one stays at the
            // left, so that its beginning is what remains after clipping.
            if ((allDay || asAllDay) &&
                CalPrintTextWidth(event->Title(), font) < tw - 4)
                tm->HAlign = Qt::AlignHCenter;
            CategoryMark(B, *tm, Task(QStringLiteral("Category.Color")));
        }
        // The events that found no line are counted in the date line's free
        // left end, so a full day shows that it holds more.
        if (hidden > 0) {
            // The count keeps to the left half of the date line, because the date is aligned to
            // the right: with 7 events and 5 lines it reads +2.
            TfrxMemoView* more = CalPrintMemo(B, Left + moreLeft, Top, std::max(0.0, Width / 2 - moreLeft),
                                              k.DayHeaderHeight, QStringLiteral("+%1").arg(hidden), dateFont);
            more->GapX = 4;
            more->Clipped = true;
            more->Frame.SetAll(false);
            more->FontColor = date->FontColor;
        }
    }

    // One week as two columns of three blocks, where Saturday and Sunday of a week from Monday
    // share the last block. The band runs over Weeks, so Days can be stepped through freely here.
    void WeekBlocksPage(TfrxBand& B) {
        const double W = R().PrintableWidth(), pageHeight = R().PageFreeHeight();
        const double first = DM.Weeks.Value(QStringLiteral("FirstDay")).toDouble();
        const double last = DM.Weeks.Value(QStringLiteral("LastDay")).toDouble();
        double y = TitleBlock(B, W,
                              ReportDateText(QStringLiteral("d mmmm"), first) + QStringLiteral(" -\r\n") +
                                  ReportDateText(QStringLiteral("d mmmm"), last),
                              QString(), QString());
        MiniCalendars(B, first, -1, W);
        const double viewTop = y, dayWidth = W / 2, dayHeight = (pageHeight - viewTop) / 3;
        // Assigns the lines of the events for all 7 days, which DayBlock looks up; it has to come
        // before the first block.
        DM.SortWeekTasks(first, false, 7);
        for (DM.Days.First(); !DM.Days.Eof(); DM.Days.Next()) {
            const int line = DM.Days.RecNo() + 1;
            // Block place: across with LTR, down the columns otherwise; day 7
            // below day 6 in the last block.
            int column = 0, row = 0;
            if (line <= 6) {
                // Across, days 1, 2 and 3 go to the top left, the top right and the middle left.
                // Down the columns, days 1 to 3 fill the left column and 4 to 6 the right one. Day
                // 6 ends at the bottom right in both orders, which is why day 7 can be placed
                // below it.
                if (LTR) {
                    column = (line - 1) % 2;
                    row = (line - 1) / 2;
                } else {
                    column = (line - 1) / 3;
                    row = (line - 1) % 3;
                }
            } else {
                column = 1;
                row = 2;
            }
            double top = viewTop + row * dayHeight, height = dayHeight;
            // Days 6 and 7 each take half the height of the last block, day 7 the lower half.
            if (line >= 6) height = dayHeight / 2;
            if (line == 7) top += dayHeight / 2;
            const double day = DM.CurrentDay();
            DayBlock(B, column * dayWidth, top, dayWidth, height, day,
                     ReportDateText(QStringLiteral("dddd, mmmm d"), day), false, first, first + 6, false);
        }
        B.Height = pageHeight;
    }

    // Draws one page of week rows, either a calendar month or a fixed number of weeks. Both forms
    // share the grid; they differ in the number of rows, the title, the mini calendars and the
    // grey of days outside the month.
    void MonthPage(TfrxBand& B) {
        const double W = R().PrintableWidth(), pageHeight = R().PageFreeHeight();
        const TCalStyleConsts k = CalStyleConsts[std::clamp(int(Style), 0, 2)];
        // A range end of -1 is what MonthReport sets for calendar months; it stands for six weeks
        // here. Otherwise the range holds 7 days for each week of the page.
        const int w = std::max(1, DM.Days.RangeEndCount == -1 ? 6 : DM.Days.RangeEndCount / 7);
        const double first = CalPrintDateOf(DM.Months.Value(QStringLiteral("FirstDay")));
        int rows = w;
        // A month gets a sixth row just when it reaches that far. For March 2026 with weeks from
        // Monday, first is 23 February and first + 35 is 30 March, so there are 6 rows; for June
        // 2026 first + 35 is 6 July, so there are 5.
        if (ByMonths && w == 6)
            rows = CalPrintDate(first + 35).month() != CalPrintDate(first + 7).month() ? 5 : 6;
        const double lastDay = first + 7.0 * rows - 1;
        QString title;
        if (ByMonths && w == 6) {
            title = ReportDateText(QStringLiteral("mmmm yyyy"), first + 7);
        } else {
            // The title names the span without repeating itself: 29 December 2025 to 11 January
            // 2026 gives "December 2025 - January 2026", and a span within one month gives just
            // that month and its year.
            title = ReportDateText(QStringLiteral("mmmm"), first);
            if (CalPrintDate(first).year() != CalPrintDate(lastDay).year())
                title += ReportDateText(QStringLiteral(" yyyy"), first);
            if (CalPrintDate(first).month() != CalPrintDate(lastDay).month() ||
                CalPrintDate(first).year() != CalPrintDate(lastDay).year())
                title += ReportDateText(QStringLiteral(" - mmmm"), lastDay);
            title += ReportDateText(QStringLiteral(" yyyy"), lastDay);
        }
        const double hh = Organizer() ? 115 : 125;
        TfrxMemoView* t = CalPrintMemo(B, 0, 0, W, hh, title, CalPrintFont(Organizer(), 27, 20, true));
        t->GapX = 15;
        t->GapY = 30;
        t->VAlign = Qt::AlignTop;
        // A month page shows the months before and after it. For March 2026, first - 15 is 8
        // February, whose calendar starts on 26 January, and 84 days later is 20 April.
        if (ByMonths && w == 6) MiniCalendars(B, first - 15, CalendarStart(first - 15) + 84, W);
        else {
            // Pages of weeks show the month they begin in and the one they end in. If that is the
            // same month, the next one is taken: 45 days after a month's first day is in the
            // following month.
            const double second = CalPrintDate(lastDay).month() != CalPrintDate(first).month()
                                      ? lastDay
                                      : CalPrintMonthStart(first) + 45;
            MiniCalendars(B, first, second, W);
        }
        double y = hh + (Organizer() ? 0 : 5);
        // Hidden weekdays get no column, so with the weekend hidden there are 5 and each is a
        // fifth of the width.
        const int columns = std::max(1, DM.RealToVisibleCount(7, first));
        const double dayWidth = W / columns;
        const QFont wdFont = CalPrintFont(Organizer(), 11, 8, true);
        const double weekStart = WeekStartDate(first).Value();
        for (int i = 0; i < 7; ++i) {
            if (!DM.IsDateVisible(weekStart + i)) continue;
            // The column is the number of visible days before this weekday, so the captions close
            // up over hidden ones.
            CalPrintMemo(B, DM.RealToVisibleCount(i, weekStart) * dayWidth, y, dayWidth, 20,
                         ReportDateText(QStringLiteral("dddd"), weekStart + i), wdFont, Qt::AlignHCenter);
        }
        y += 20;
        const double dayHeight = std::max(1.0, (pageHeight - y) / rows);
        Q_UNUSED(k);
        const double monthDay = first + 7;
        double rowFirst = first, rowLast = first + 6;
        int index = 0;
        for (DM.Days.First(); !DM.Days.Eof(); DM.Days.Next(), ++index) {
            const int col = index % columns, row = index / columns;
            // For calendar months the dataset's range does not give the number of days to print,
            // so the loop ends by the number of rows.
            if (row >= rows) break;
            const double day = DM.CurrentDay();
            if (col == 0) {
                // Row positions per week row.
                DM.SortWeekTasks(day, false, columns);
                rowFirst = day;
                // The last day of the row as a date: it converts the last visible column back into
                // a distance in real days, which the bars of DayBlock are cut at.
                rowLast = day + std::max(0, DM.VisibleToReal(columns - 1, day));
            }
            // The first cell of the page and the first day of each month carry the month's name,
            // the others just the number.
            const bool firstLabel = index == 0 || CalPrintDate(day).day() == 1;
            const QString date = ReportDateText(firstLabel ? QStringLiteral("d mmmm") : QStringLiteral("d"), day);
            // On a page of weeks no month is the main one, so nothing is greyed there.
            const bool other = ByMonths && w == 6 && CalPrintDate(day).month() != CalPrintDate(monthDay).month();
            DayBlock(B, col * dayWidth, y + row * dayHeight, dayWidth, dayHeight, day, date, other, rowFirst, rowLast,
                     true);
        }
        B.Height = pageHeight;
    }

    // --- Year ----------------------------------------------------------------

    void YearPage(TfrxBand& B) {
        const double W = R().PrintableWidth(), pageHeight = R().PageFreeHeight();
        const bool organizer = Organizer();
        const double yearW = organizer ? 30 : 40, yearH = organizer ? 16 : 20;
        const QFont font = CalPrintFont(organizer, 8, 8);
        const QString yearText = DM.Years.Value(QStringLiteral("YearText")).toString();
        const double firstOfPage = DM.Years.Value(QStringLiteral("FirstDay")).toDouble();
        const double calendarStart = WeekStartDate(firstOfPage).Value();
        const int visibleColumns = std::max(1, DM.RealToVisibleCount(37, calendarStart));
        const double dayWidth = (W - 2 * yearW) / visibleColumns;
        const int monthsCount = std::max(1, DM.Months.RangeEndCount);
        // The small amount taken off keeps the sum of the rows from exceeding the page through
        // rounding.
        const double dayHeight = (pageHeight - yearH - 0.001) / monthsCount;
        const double taskTop = organizer ? 10 : 14;
        const int lines = organizer ? 2 : 3;
        // Each event line takes its height plus 2. In the standard style a row of 50 gives (50 -
        // 14) / 3 - 2 = 10, so the lines start 14, 26 and 38 below the row's top and the last one
        // ends at 48.
        const double taskHeight = (dayHeight - taskTop) / lines - 2;
        CalPrintMemo(B, 0, 0, yearW, yearH, yearText, font, Qt::AlignHCenter);
        CalPrintMemo(B, yearW + visibleColumns * dayWidth, 0, yearW, yearH, yearText, font, Qt::AlignHCenter);
        for (int c = 0; c < 37; ++c) {
            const double d = calendarStart + c;
            if (!DM.IsDateVisible(d)) continue;
            // The caption shows the first letter of the weekday, as a cell has room for little
            // more.
            CalPrintMemo(B, yearW + DM.RealToVisibleCount(c, calendarStart) * dayWidth, 0, dayWidth, yearH,
                         ReportDateText(QStringLiteral("ddd"), d).left(1), font, Qt::AlignHCenter);
        }
        double y = yearH;
        const QFont taskFont = CalPrintFont(organizer, 10, 8);
        for (DM.Months.First(); !DM.Months.Eof(); DM.Months.Next()) {
            const double firstY = CalPrintDateOf(DM.Months.Value(QStringLiteral("FirstDayY")));
            // The row starts in the week that contains the month's first day, so 15 days later is
            // inside the month, and its start follows from that.
            const double month = CalPrintMonthStart(firstY + 15);
            const int monthNo = CalPrintDate(month).month();
            const QString name = DM.Months.Value(QStringLiteral("MName")).toString();
            TfrxMemoView* n1 = CalPrintMemo(B, 0, y, yearW, dayHeight, name, font, Qt::AlignHCenter);
            n1->WordWrap = true;
            TfrxMemoView* n2 = CalPrintMemo(B, yearW + visibleColumns * dayWidth, y, yearW, dayHeight, name, font,
                                            Qt::AlignHCenter);
            n2->WordWrap = true;
            // Assigns the event lines for this month. FindTaskAtPos below relies on it, so it has
            // to run before the days are gone through.
            DM.SortMonthTasks(month, CalPrintDate(month).daysInMonth());
            for (DM.Days.First(); !DM.Days.Eof(); DM.Days.Next()) {
                const double d = DM.CurrentDay();
                const int c = DM.Days.RecNo();
                if (!DM.IsDateVisible(d)) continue;
                // The column comes from the number of visible days before this one, which matches
                // the captions at the top.
                const double left = yearW + DM.RealToVisibleCount(c, firstY) * dayWidth;
                // Cells before and after the month are grey and empty; an event on such a day is
                // shown in the row of its own month.
                if (CalPrintDate(d).month() != monthNo) {
                    TfrxMemoView* empty = CalPrintMemo(B, left, y, dayWidth, dayHeight, QString(), font);
                    empty->FillColor = QColor(0xF0, 0xF0, 0xF0);
                    continue;
                }
                TfrxMemoView* cell = CalPrintMemo(B, left, y, dayWidth, dayHeight, QString::number(CalPrintDate(d).day()),
                                                  font);
                cell->VAlign = Qt::AlignTop;
                cell->GapX = 2;
                cell->FontColor = DayColor(d);
                for (int pos = 0; pos < lines; ++pos) {
                    // Besides telling whether a line is taken, this leaves DayTasks on the event
                    // found, and the field reads that follow depend on that.
                    if (!DM.ReportUserFunction(QStringLiteral("FindTaskAtPos"), {pos}).toBool()) continue;
                    TVexaItem* item = DM.FDayTasks.value(DM.DayTasks.RecNo());
                    const double s = CalPrintDateOf(Task(QStringLiteral("ST")));
                    const bool bar = Task(QStringLiteral("AllDay")).toBool() ||
                                     (item && CalPrintAsAllDay(*static_cast<TTask*>(item)));
                    // The first day of the event within this row. An event from 28 January to 3
                    // February has 1 February in the February row, where it is drawn once with a
                    // width of 3 cells.
                    const double from = std::max(std::floor(s), month);
                    // A bar prints once, from its first day in the month row.
                    if (bar && from < d) continue;
                    double width = dayWidth - 2;
                    if (bar) {
                        const double e = CalPrintDateOf(Task(QStringLiteral("ET")));
                        // The bar is cut at the last day of the month; the next row draws the
                        // remaining part.
                        const double last = std::min(std::floor(e - CalPrintOneMSec), month + CalPrintDate(month).daysInMonth() - 1);
                        width = dayWidth * std::max(1, DM.RealToVisibleCount(int(last - d) + 1, d)) - 2;
                    }
                    const double top = y + taskTop + pos * (taskHeight + 2);
                    const QColor fill = CalPrintBgr(Task(QStringLiteral("BackgroundColor")).toInt());
                    // The event's priority and completion marks lead its
                    // line; the title starts after them.
                    const QString priorityImg = Task(QStringLiteral("Priority.Img")).toString();
                    const QString completionImg = Task(QStringLiteral("Completion.Img")).toString();
                    // The title's offset grows with each mark, by about the mark's side, so it
                    // starts right after the last one.
                    double indent = 1;
                    if (!priorityImg.isEmpty()) indent += taskHeight - 2;
                    if (!completionImg.isEmpty()) indent += taskHeight - 1;
                    // The coloured box is an object of its own below marks and title, as the
                    // title's box begins only after the marks.
                    TfrxMemoView* box = CalPrintMemo(B, left + 1, top, width, taskHeight, QString(), taskFont);
                    box->FillColor = fill;
                    const double side = std::max(0.0, taskHeight - 2);
                    auto mark = [&](const QString& File, double Left) {
                        auto* p = B.Add<TfrxPictureView>();
                        p->Picture = QImage(File);
                        p->Left = Left;
                        p->Top = top + (taskHeight - side) / 2;
                        p->Width = p->Height = side;
                        p->FillColor = fill;
                    };
                    if (!priorityImg.isEmpty()) mark(priorityImg, left + 2);
                    if (!completionImg.isEmpty()) mark(completionImg, left + 2 + (priorityImg.isEmpty() ? 0 : side));
                    TfrxMemoView* tm = CalPrintMemo(B, left + 1 + indent, top, std::max(0.0, width - indent), taskHeight,
                                                    (Task(QStringLiteral("Title")).toString()),
                                                    pos == 2 ? CalPrintFont(false, 8, 8) : taskFont, Qt::AlignLeft,
                                                    false);
                    tm->AllowHTMLTags = true;
                    // A year cell is a few letters wide: the title ends at
                    // its edge instead of running over the following days.
                    tm->Clipped = true;
                    tm->GapX = tm->GapY = 0;
                }
            }
            y += dayHeight;
        }
        B.Height = pageHeight;
    }

    // Held by reference, so the data module has to outlive the report that owns this script.
    TReportsDM& DM;
    TReportStyle Style;
    int hght;
};

// Adds the band that makes one page per record of DataSet. Proc is the name of a procedure
// registered by TCalendarScript. Splitting is off, because the procedure gives the band the height
// of the whole page.
TfrxBand* CalPrintPageBand(TfrxReport& Report, TfrxReportPage& Page, const QString& DataSet, const QString& Proc) {
    TfrxBand* band = Page.AddBand(TfrxBandKind::MasterData);
    band->Name = Report.UniqueName(QStringLiteral("MasterData"));
    band->DataSet = DataSet;
    band->OnBeforePrint = Proc;
    band->AllowSplit = false;
    return band;
}

// The landscape organizer frame of the month and year pages.
void CalPrintLandscapeFrame(TfrxReport& Report, TfrxReportPage& Page, TReportStyle Style) {
    if (Style == rsOrganizerA5) {
        Page.LeftMargin = 0, Page.TopMargin = 15, Page.RightMargin = 87, Page.BottomMargin = 62;
    } else {
        Page.LeftMargin = 0, Page.TopMargin = 15, Page.RightMargin = 81, Page.BottomMargin = 70;
    }
    TfrxBand* band = Page.AddBand(TfrxBandKind::PageHeader);
    band->Name = QStringLiteral("PageHeader1");
    // The band takes no room from the page content; its lines and texts stand around it, partly at
    // negative positions above.
    band->Height = 0;
    // The lines do not get their final place here: the tag describes it relative to the page, and
    // the procedure named in OnAfterData applies it.
    auto line = [&](const QString& Tag, double Left, double Top) {
        auto* l = band->Add<TfrxLineView>();
        l->Name = Report.UniqueName(QStringLiteral("Line"));
        l->Left = Left;
        l->Top = Top;
        l->Frame.Dashed = true;
        l->Frame.Width = 0.5;
        l->TagStr = Tag;
        l->OnAfterData = QStringLiteral("OnAfterData");
    };
    line(QStringLiteral("T=100%+1;W=100%"), 0, 0);
    line(QStringLiteral("L=100%+1;H=100%+56"), 0, -56);
    auto text = [&](double Top, const QString& Text, bool Underline) {
        auto* m = band->Add<TfrxMemoView>();
        m->Name = Report.UniqueName(QStringLiteral("Memo"));
        m->Top = Top;
        m->Height = 16;
        m->Text = Text;
        m->Font = QFont(ReportFontName);
        m->Font.setPointSizeF(8);
        m->Font.setUnderline(Underline);
        m->FontColor = Qt::gray;
        m->HAlign = Qt::AlignHCenter;
        m->Frame.SetAll(false);
        m->TagStr = QStringLiteral("W=100%");
        m->OnAfterData = QStringLiteral("OnAfterData");
    };
    text(-34, ProgramTitle + QStringLiteral(" Printout"), false);
    text(-22, WebsiteURL, true);
}

} // namespace

// Reserves the places of the two mini calendars in a page band and registers the functions that
// drawing them calls. The calendars themselves are drawn when the page is printed, by
// MiniCalendars, because their months depend on the page.
void TReportsDM::AddMonthCalendars(TfrxReport& Report, TfrxBand& Band, TReportStyle Style, bool ForMonth) {
    RegisterFunctions(Report, {QStringLiteral("TaskCount"), QStringLiteral("IsHoliday")});
    struct TBounds {
        double Left, Top, Width, Height;
    };
    TBounds a{400, 6, 140, 115}, b{540, 6, 140, 115};
    if (Style == rsOrganizerA5) {
        if (ForMonth) a = {514, 2, 140, 115}, b = {654, 2, 140, 115};
        else a = {223, 14, 140, 103}, b = {363, 14, 140, 103};
    } else if (Style == rsOrganizerClassic) {
        if (ForMonth) a = {535, 2, 140, 115}, b = {675, 2, 140, 115};
        else a = {191, 14, 130, 115}, b = {331, 14, 130, 115};
    }
    int i = 0;
    for (const TBounds& r : {a, b}) {
        // A place holder the page procedure draws the calendar into.
        auto* place = Band.Add<TfrxShapeView>();
        place->Name = Report.UniqueName(QStringLiteral("Calendar"));
        // The tags MiniCalendar1 and MiniCalendar2 are what MiniCalendars searches for.
        place->TagStr = QStringLiteral("MiniCalendar") + QString::number(++i);
        place->Left = r.Left;
        place->Top = r.Top;
        place->Width = r.Width;
        place->Height = r.Height;
        place->FillColor = QColor();
        place->Frame.Color = QColor();
    }
}

namespace {

int CalPrintRowHeight(TReportStyle Style, const TfrxReportPage& Page) {
    // The page needs its orientation before this is called, since a landscape page has less height
    // for the hours in the standard style.
    if (Style == rsStandart && Page.Orientation() == 1) return CalRowHeights[3];
    return CalRowHeights[std::clamp(int(Style), 0, 2)];
}

TCalendarScript* CalPrintScript(TReportsDM& DM, TfrxReport& Report, TReportStyle Style, int RowHeight) {
    // The report takes over the script; the returned pointer is for setting further options and
    // stays valid as long as the report keeps the script.
    auto script = std::make_unique<TCalendarScript>(DM, Style, RowHeight);
    TCalendarScript* result = script.get();
    result->FirstHour = DM.FFirstHour;
    result->HRowsCount = DM.FHoursCount;
    const double start = Settings::Tasks::WorkStart.Get(), end = Settings::Tasks::WorkEnd.Get();
    // The start is rounded down and the end up to half hours: 8:15 gives 16 and 17:15 gives 35.
    // The millisecond absorbs rounding errors, as 8:00 is a third of a day and could otherwise
    // come out just below 16.
    result->WorkStartHalfHour = int(std::floor((start + CalPrintOneMSec) * 48));
    result->WorkEndHalfHour = int(std::ceil((end - CalPrintOneMSec) * 48));
    // A work end before its start leaves every hour outside the work time.
    if (result->WorkEndHalfHour < result->WorkStartHalfHour) result->WorkEndHalfHour = result->WorkStartHalfHour;
    Report.SetScript(std::move(script));
    return result;
}

} // namespace

// One page per day. The band runs over Days, so the dataset's position is the day being printed,
// and the detail band below it takes what does not fit.
void TReportsDM::DayReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style) {
    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, Style);
    FStartDate = FromDate;
    RegisterFunctions(Report, {QStringLiteral("RealToVisibleCount"), QStringLiteral("DayByIndex")});
    Report.OnGetValue = [this](const QString& Name, QVariant& Value) { ReportGetValue(Name, Value); };
    CalPrintScript(*this, Report, Style, CalPrintRowHeight(Style, *page));
    if (CalPrintOrganizer(Style)) {
        page->SetOrientation(0);
        AddOrganizerFrame(*page);
    }
    Report.ClearDataSets();
    for (TfrxUserDataSet* ds : {&Days, &AllDayTasks, &DayTasks, &NotTimeTasks}) Report.AddDataSet(ds);
    // Both ends are included: from the 3rd to the 5th gives 3 pages.
    Days.RangeEndCount = int(std::trunc(ToDate - FromDate)) + 1;
    TfrxBand* band = CalPrintPageBand(Report, *page, QStringLiteral("Days"), QStringLiteral("DayPageOnBeforePrint"));
    AddMonthCalendars(Report, *band, Style, false);
    TfrxBand* rest = page->AddBand(TfrxBandKind::DetailData);
    rest->Name = Report.UniqueName(QStringLiteral("DetailData"));
    // Tying the band to the page band prints it after each day, while G still holds that day's
    // layout.
    rest->Master = band;
    rest->OnBeforePrint = QStringLiteral("TimeGridRestOnBeforePrint");
}

void TReportsDM::WeekGridReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style) {
    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, Style);
    FStartDate = FromDate;
    RegisterFunctions(Report, {QStringLiteral("RealToVisibleCount"), QStringLiteral("DayByIndex")});
    Report.OnGetValue = [this](const QString& Name, QVariant& Value) { ReportGetValue(Name, Value); };
    CalPrintScript(*this, Report, Style, CalPrintRowHeight(Style, *page));
    if (CalPrintOrganizer(Style)) {
        page->SetOrientation(0);
        AddOrganizerFrame(*page);
    }
    const int n = WeekDays();
    const int days = int(std::trunc(ToDate - FromDate + 1));
    // A started week gets a page of its own: 10 days with 7 per week give 2 pages. Days then
    // counts the columns within a week, and has to cover as many as the grid draws.
    Weeks.RangeEndCount = days / n + (days % n ? 1 : 0);
    Days.RangeEndCount = n;
    Report.ClearDataSets();
    for (TfrxUserDataSet* ds : {&Weeks, &Days, &AllDayTasks, &DayTasks, &NotTimeTasks}) Report.AddDataSet(ds);
    TfrxBand* band =
        CalPrintPageBand(Report, *page, QStringLiteral("Weeks"), QStringLiteral("WeekGridPageOnBeforePrint"));
    AddMonthCalendars(Report, *band, Style, false);
    TfrxBand* rest = page->AddBand(TfrxBandKind::DetailData);
    rest->Name = Report.UniqueName(QStringLiteral("DetailData"));
    rest->Master = band;
    rest->OnBeforePrint = QStringLiteral("TimeGridRestOnBeforePrint");
}

// One page per week in blocks. It has no continuation band, because events without room are
// counted in their block's date line.
void TReportsDM::WeekBlocksReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style) {
    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, Style);
    FStartDate = FromDate;
    TCalendarScript* script = CalPrintScript(*this, Report, Style, CalPrintRowHeight(Style, *page));
    script->LTR = Settings::Tasks::AgendaLeftToRight.Get();
    RegisterFunctions(Report, {QStringLiteral("SortWeekTasks")});
    // The blocks are made for full weeks, so the number of days is 7 here whatever the week view
    // is set to.
    const int days = int(std::trunc(ToDate - FromDate + 1));
    Weeks.RangeEndCount = days / 7 + (days % 7 ? 1 : 0);
    Days.RangeEndCount = 7;
    Report.ClearDataSets();
    for (TfrxUserDataSet* ds : {&Weeks, &Days, &DayTasks}) Report.AddDataSet(ds);
    Report.OnGetValue = [this](const QString& Name, QVariant& Value) { ReportGetValue(Name, Value); };
    if (CalPrintOrganizer(Style)) {
        page->SetOrientation(0);
        AddOrganizerFrame(*page);
    }
    TfrxBand* band =
        CalPrintPageBand(Report, *page, QStringLiteral("Weeks"), QStringLiteral("WeekBlocksPageOnBeforePrint"));
    AddMonthCalendars(Report, *band, Style, false);
}

void TReportsDM::MonthReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style) {
    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    TCalendarScript* script = CalPrintScript(*this, Report, Style, CalRowHeights[0]);
    const int w = MonthWeeks();
    FStartDate = FromDate;
    script->ByMonths = MonthByMonths();
    if (script->ByMonths) {
        // The page begins with the week that holds the first of the month, which makes the first
        // row complete.
        FStartDate = WeekStartDate(CalPrintMonthStart(FromDate)).Value();
        const QDate a = CalPrintDate(FromDate), b = CalPrintDate(ToDate);
        // From November 2025 to February 2026 this is 12 + 2 - 11 + 1 = 4 pages. A reversed range
        // still gives one.
        Months.RangeEndCount = std::max(1, (b.year() - a.year()) * 12 + b.month() - a.month() + 1);
        Days.RangeEndCount = -1;
    } else {
        const int days = int(std::trunc(ToDate - FromDate + 1));
        // Each page holds w weeks, and a started one counts: 30 days at 2 weeks a page give 3
        // pages.
        Months.RangeEndCount = days / (7 * w) + (days % (7 * w) ? 1 : 0);
        Days.RangeEndCount = 7 * w;
    }
    RegisterFunctions(Report,
                      {QStringLiteral("DayByIndex"), QStringLiteral("SortWeekTasks"), QStringLiteral("RealToVisibleCount")});
    Report.OnGetValue = [this](const QString& Name, QVariant& Value) { ReportGetValue(Name, Value); };
    Report.ClearDataSets();
    for (TfrxUserDataSet* ds : {&Months, &Days, &DayTasks}) Report.AddDataSet(ds);
    if (Style == rsStandart) ApplyPageSetup(*page, Style);
    else page->SetDefaults();
    // Set after the page setup or the defaults, so that the page is landscape whatever they chose;
    // the organizer frame then sets its own margins.
    page->SetOrientation(1);
    if (CalPrintOrganizer(Style)) CalPrintLandscapeFrame(Report, *page, Style);
    TfrxBand* band = CalPrintPageBand(Report, *page, QStringLiteral("Months"), QStringLiteral("MonthPageOnBeforePrint"));
    AddMonthCalendars(Report, *band, Style, true);
}

void TReportsDM::YearReport(TfrxReport& Report, double FromDate, double ToDate, TReportStyle Style) {
    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    CalPrintScript(*this, Report, Style, CalRowHeights[0]);
    FStartDate = CalPrintMonthStart(FromDate);
    // The number of months on one page, kept between 1 and 48 because the page count is divided by
    // it.
    const int m = std::clamp(Settings::Tasks::YearViewMonths.Get(), 1, 48);
    // The calendar months from the first day's month through the last
    // day's, at least one.
    const QDate a = CalPrintDate(FromDate), b = CalPrintDate(std::max(FromDate, ToDate));
    const int months = std::max(1, (b.year() - a.year()) * 12 + b.month() - a.month() + 1);
    // Rounded up: 14 months at 12 a page give 2 pages.
    Years.RangeEndCount = (months + m - 1) / m;
    Months.RangeEndCount = m;
    Days.RangeEndCount = 37;
    Report.ClearDataSets();
    for (TfrxUserDataSet* ds : {&Years, &Months, &Days, &DayTasks}) Report.AddDataSet(ds);
    // IsHoliday is registered here because this report has no mini calendars, and the day colours
    // of the year page ask for it.
    RegisterFunctions(Report, {QStringLiteral("SortMonthTasks"), QStringLiteral("RealToVisibleCount"),
                               QStringLiteral("FindTaskAtPos"), QStringLiteral("IsHoliday")});
    Report.OnGetValue = [this](const QString& Name, QVariant& Value) { ReportGetValue(Name, Value); };
    if (Style == rsStandart) ApplyPageSetup(*page, Style);
    else page->SetDefaults();
    page->SetOrientation(1);
    if (CalPrintOrganizer(Style)) CalPrintLandscapeFrame(Report, *page, Style);
    CalPrintPageBand(Report, *page, QStringLiteral("Years"), QStringLiteral("YearPageOnBeforePrint"));
}
