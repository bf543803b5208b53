// The calendar's printable HTML pages: day and week pages that copy the
// day view (a header box with two small month calendars, the grid of the
// hours 7 to 19 in half-hour lines, events as boxes placed absolutely over
// it), month pages, and the event table of the list view.

#include "exchange/import/ListExport.h"

#include "core/items/CalendarRoutines.h"
#include "core/items/Category.h"
#include "core/items/DayLayout.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextHelpers.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

const QString CalCRLF = QStringLiteral("\r\n");

QString CalFmt(const QString& Picture, TDateTime Value) { return FormatDateTime(Picture, Value); }

TDateTime CalDayOf(TDateTime T) { return TDateTime(std::floor(T.Value())); }

// QDate::addMonths sets a day the target month lacks to that month's last day, so January 31 plus
// one month is February 28 or 29. The time of day is dropped by the date conversion and added back
// as the fraction of the day.
TDateTime CalAddMonths(TDateTime T, int N) {
    return TDateTime::FromQDate(T.ToQDate().addMonths(N)).Value() + (T.Value() - std::floor(T.Value()));
}

TDateTime CalFirstOfMonth(TDateTime T) {
    const QDate d = T.ToQDate();
    return TDateTime::EncodeDate(d.year(), d.month(), 1);
}

// State of one export run. The page methods append to Lines and nothing is written until the
// caller saves them. ExportCalendarHTML fills the struct by position, so a new or moved field must
// be matched there. View is held by reference and has to outlive the run.
struct TCalendarRun {
    TTaskView& View;
    QString FileName;
    bool UseColours;
    QStringList Lines;
    // Distance in pixels from the top of the whole document to the hour grid of the page being
    // built. The event boxes lie outside any positioned element, so their coordinates count from
    // the document and Y has to grow from page to page. Month pages do not use it.
    int Y = 0;
    // Width of a day column in pixels; must be set before WeekPage runs, as the week cells and
    // boxes are computed from it.
    int W = 0;
    TVisualTaskList Layout;

    QString Colour(TBaseTask& Task) const { return ColorToHTML(Task.Category().Color(), UseColours); }

    // N counts visible characters of the body text. A task without a title gives the title's room
    // to the body, so N = 100 allows 200 characters there; a title is put in uncut.
    QString TaskTextHTML(TBaseTask& Task, bool Bold, int N) {
        if (Task.Title().isEmpty()) return CutHTMLText(Task.TextHTML(), 2 * N);
        QString title = NormalizeTagText(Task.TitleHTML(), true);
        if (Bold) title = QStringLiteral("<b>") + title + QStringLiteral("</b>");
        return title + QStringLiteral("<br>") + CutHTMLText(Task.TextHTML(), N);
    }

    // A reminder time of 0 means there is no reminder, and a negative completion gives no progress
    // image. Otherwise the completion picks one of the images from 2 on: 0 gives image 2, 50 image
    // 4 and 100 image 6.
    QString TaskIconsHTML(TBaseTask& Task) {
        QString icons;
        if (Task.Reminder().Time().Value() != 0) icons += ListImageTag(1, 0, FileName);
        // Repeating belongs to TTask, so an item of another class passes through here without a
        // repeat image.
        auto* event = dynamic_cast<TTask*>(&Task);
        if (event && event->Repeating() > 0) icons += ListImageTag(1, 1, FileName);
        if (Task.Completion() >= 0) icons += ListImageTag(1, Task.Completion() / 25 + 2, FileName);
        return icons;
    }

    // One small month calendar as a table cell, six weeks of seven days starting at the week start
    // on or before the 1st. Shading is looked up in the view's database, not in the tasks of the
    // view, so it does not depend on which events the page prints.
    QString MiniMonthHTML(TDateTime Date) {
        const TDateTime first = WeekStartDate(CalFirstOfMonth(Date));
        QString s = QStringLiteral("<td bgcolor=#ffffff width=135><table border=0 cellspacing=2 cellpadding=0 "
                                   "class=calendar>") +
                    CalCRLF + QStringLiteral("<tr><td colspan=7>") + CalFmt(QStringLiteral("mmmm yyyy"), Date) +
                    QStringLiteral("</td></tr><tr>");
        // The headings are taken from the first seven dates of the grid, so they follow the
        // configured start of the week.
        for (int k = 0; k < 7; ++k)
            s += QStringLiteral("<td>") + CalFmt(QStringLiteral("ddd"), first.Value() + k).left(2) + QStringLiteral("</td>");
        s += QStringLiteral("</tr>") + CalCRLF + QStringLiteral("<tr><td colspan=7 height=1 bgcolor=#000000></td></tr>") +
             CalCRLF + QStringLiteral("<tr>");
        for (int i = 0; i < 42; ++i) {
            const TDateTime day = first.Value() + i;
            const int dom = day.ToQDate().day();
            // Blanks the days of the neighbouring months without comparing months. In the first
            // week a day number above 7 belongs to the previous month. From cell 22 on, the
            // month's own days are at least 17, while those of the next month reach 14 at most (28
            // days starting in cell 0 leave cells 28 to 41 for 1 to 14).
            if ((i < 7 && dom > 7) || (i > 21 && dom < 15)) {
                s += QStringLiteral("<td></td>");
            } else {
                // Required as an output argument of GetDaySummary; its value is not used here.
                bool holiday = false;
                const bool busy = GetDaySummary(View.DB(), day, holiday) > 0;
                s += QStringLiteral("<td%1>%2</td>").arg(busy ? QStringLiteral(" bgcolor=#D4D0C8") : QString()).arg(dom);
            }
            // Ends a row after seven cells and opens the next one, except after cell 41, which
            // would leave an empty row at the end.
            if (i % 7 == 6) s += QStringLiteral("</tr>") + (i < 41 ? CalCRLF + QStringLiteral("<tr>") : QString());
        }
        return s + QStringLiteral("</table></td>");
    }

    QString HourCell(int H) {
        QString ampm;
        const QString number = HourLabel(H, &ampm);
        return QStringLiteral("<tr><td class=time_l><span class=time_l>%1</span></td><td>&nbsp;%2</td></tr>")
            .arg(number, ampm);
    }

    QString Box(const TTaskDrawInfo& Info, int Left, int Width, int Padding, int N) {
        TBaseTask& task = *Info.Task;
        const int top = 31 * Info.StartLine + Y;
        const int height = 31 * (Info.EndLine - Info.StartLine) - 1;
        // The numbers are filled in first and the texts last, in one arg call. That call replaces
        // its markers together, so a title holding something like %1 is printed as it stands and
        // not taken for a marker.
        return QStringLiteral("<div style=\"position:absolute;top:%1;left:%2;z-index:5\"><table border=0 cellspacing=1 "
                              "cellpadding=%3 width=%4 height=%5 bgcolor=#000000><tr><td bgcolor=%6 class=task>%7%8"
                              "</td></tr></table></div>")
            .arg(top)
            .arg(Left)
            .arg(Padding)
            .arg(Width)
            .arg(height)
            .arg(Colour(task), HTMLEscape(Info.TimeStr), TaskTextHTML(task, true, N));
    }

    // Appends one day: header, all-day rows, the hour grid, rows for events without a place in the
    // grid, then the boxes. Y is moved in two steps around the boxes, and both steps must follow
    // any change to the heights of the markup.
    void DayPage(TDateTime D, bool First) {
        // The break element stands before each page but the first, so no blank page follows the
        // last one.
        if (!First) Lines << QStringLiteral("<div class=pagebreak><br></div>");
        Lines << QStringLiteral("<table border=0 cellspacing=0 cellpadding=0 width=700><tr><td><table border=0 "
                                "cellspacing=1 cellpadding=3 width=100% height=125 bgcolor=#000000><tr><td "
                                "bgcolor=#ffffff width=100%>") +
                     QStringLiteral("<h1>&nbsp;%1</h1><h3>&nbsp;&nbsp;%2</h3></td>")
                         .arg(CalFmt(QStringLiteral("d mmmm yyyy"), D), CalFmt(QStringLiteral("dddd"), D)) +
                     MiniMonthHTML(D) + MiniMonthHTML(CalAddMonths(D, 1)) + QStringLiteral("</tr></table></td></tr>");
        Lines << QStringLiteral("<tr><td height=3></td></tr>");
        // The layer is inside the cell: a table row holds cells only.
        Lines << QStringLiteral("<tr><td><div style=\"position:relative;z-index:3\"><table border=0 cellspacing=1 "
                                "cellpadding=3 width=100% bgcolor=#000000 class=time>");
        const int allDay = Layout.GetAllDayCount(D);
        for (int i = 0; i < allDay; ++i) {
            TTask* t = Layout.GetAllDay(D, i);
            Lines << QStringLiteral("<tr><td bgcolor=#ffffff></td><td bgcolor=%1><b>%2</b></td></tr>")
                         .arg(Colour(*t), HTMLEscape(t->Title()));
        }
        // The all-day rows push the hour grid down by 31 pixels each, so they have to be counted
        // before the boxes are placed: one such event on the first page makes Y 167 instead of
        // 136.
        Y += 31 * allDay + 136;
        // Twelve hours of two rows each; the hour label spans both rows. The range must agree with
        // the first hour and hour count given to Layout, since StartLine and EndLine are counted
        // in these rows.
        for (int h = 7; h <= 18; ++h)
            Lines << QStringLiteral("<tr><td bgcolor=#ffffff width=46 rowspan=2><table width=100%>") + HourCell(h) +
                         QStringLiteral("</table></td><td bgcolor=#ffffff></td></tr><tr><td bgcolor=#ffffff></td>"
                                        "</tr>");
        // These rows come below the grid and do not move the boxes; their height enters Y after
        // the boxes, for the next page.
        const int outside = Layout.GetNotTimeCount(D);
        for (int i = 0; i < outside; ++i) {
            TTask* t = Layout.GetNotTime(D, i);
            Lines << QStringLiteral("<tr><td bgcolor=#ffffff></td><td bgcolor=%1>%2  %3</td></tr>")
                         .arg(Colour(*t),
                              FormatPeriod(t->StartTime(), t->EndTime(), FormatSettings()->ShortTimeFormat),
                              TaskTextHTML(*t, false, 100));
        }
        Lines << QStringLiteral("</table></div></td></tr></table>");
        const int boxes = Layout.GetTaskDrawInfoCount(D);
        for (int i = 0; i < boxes; ++i) {
            const TTaskDrawInfo& info = *Layout.GetTaskDrawInfo(D, i);
            // Level counts from 1, and overlapping events share the 648 pixels by MaxLevel. For
            // level 2 of 2 the left edge is 59 + 324 = 383 and the width 324 - 3 = 321.
            // Multiplying before dividing keeps the rounding loss small, and std::max keeps a
            // MaxLevel of 0 from dividing by zero.
            const int left = 59 + (info.Level - 1) * 648 / std::max(1, info.MaxLevel);
            Lines << Box(info, left, 648 / std::max(1, info.MaxLevel) - 3, 3, 100);
        }
        Y += 31 * outside + 755;
    }

    // A null Task gives the empty filler cell that keeps the columns aligned. For a timed event
    // the period and the title share the 36 visible characters, so a long period leaves less of
    // the title. The bold tags go around the text after the cut, which therefore cannot take off
    // the closing one.
    QString WeekCellHTML(TTask* Task) {
        if (!Task) return QStringLiteral("<td bgcolor=#ffffff width=%1 height=30></td>").arg(W - 2);
        const QString text = Task->AllDay()
                                 ? QStringLiteral("<b>") + CutHTMLText(Task->TitleHTML(), 36) + QStringLiteral("</b>")
                                 : CutHTMLText(FormatPeriod(Task->StartTime(), Task->EndTime(),
                                                            FormatSettings()->ShortTimeFormat) +
                                                   QStringLiteral("  ") + Task->TitleHTML(),
                                               36);
        return QStringLiteral("<td bgcolor=%1 width=%2 height=30>%3</td>").arg(Colour(*Task)).arg(W - 2).arg(text);
    }

    // Appends one page of D days from S. The hour labels stand in a table of their own to the left
    // of the day columns, so row heights in the two tables have to be changed together.
    void WeekPage(TDateTime S, int D, bool First) {
        if (!First) Lines << QStringLiteral("<div class=pagebreak><br></div>");
        // A and N are the largest numbers of all-day events and of events outside the grid on any
        // day of the page. Every column gets that many rows, filled up with empty cells, so the
        // hour grid starts at the same height in all of them.
        int A = 0, N = 0;
        for (int k = 0; k < D; ++k) {
            A = std::max(A, Layout.GetAllDayCount(S.Value() + k));
            N = std::max(N, Layout.GetNotTimeCount(S.Value() + k));
        }
        Lines << QStringLiteral("<table border=0 cellspacing=0 cellpadding=0 width=950><tr><td><table border=0 "
                                "cellspacing=1 cellpadding=3 width=100% height=125 bgcolor=#000000><tr><td "
                                "bgcolor=#ffffff width=100%>") +
                     QStringLiteral("<h1>&nbsp;%1 -<br>&nbsp;%2</h1></td>")
                         .arg(CalFmt(QStringLiteral("d mmmm"), S), CalFmt(QStringLiteral("d mmmm"), S.Value() + D - 1)) +
                     MiniMonthHTML(S) + MiniMonthHTML(CalAddMonths(S, 1)) + QStringLiteral("</tr></table></td></tr>");
        Lines << QStringLiteral("<tr><td height=3></td></tr>");
        QString time = QStringLiteral("<tr><td><div style=\"position:relative;z-index:3\"><table border=0 cellspacing=0 "
                                      "cellpadding=0 width=100% class=time><tr><td width=54><table border=0 "
                                      "cellspacing=1 cellpadding=0 width=100% bgcolor=#000000>") +
                       QStringLiteral("<tr><td bgcolor=#ffffff height=%1></td></tr>").arg(31 * A + 16);
        for (int h = 7; h <= 18; ++h)
            time += QStringLiteral("<tr><td bgcolor=#ffffff><table width=100% height=57>") + HourCell(h) +
                    QStringLiteral("</table></td></tr>");
        for (int r = 0; r < N; ++r) time += QStringLiteral("<tr><td bgcolor=#ffffff height=26></td></tr>");
        Lines << time + QStringLiteral("</table></td><td><table border=0 cellspacing=1 cellpadding=2 width=100% "
                                       "bgcolor=#000000>");
        QString row = QStringLiteral("<tr>");
        for (int k = 0; k < D; ++k)
            row += QStringLiteral("<td bgcolor=#ffffff width=%1 align=center height=20><b>%2</b></td>")
                       .arg(W - 2)
                       .arg(CalFmt(QStringLiteral("d ddd"), S.Value() + k));
        Lines << row + QStringLiteral("</tr>");
        for (int r = 0; r < A; ++r) {
            row = QStringLiteral("<tr>");
            for (int k = 0; k < D; ++k) {
                const TDateTime day = S.Value() + k;
                row += WeekCellHTML(r < Layout.GetAllDayCount(day) ? Layout.GetAllDay(day, r) : nullptr);
            }
            Lines << row + QStringLiteral("</tr>");
        }
        // Must stand before the boxes, which read Y. It uses A, the padded row count, and not the
        // count of a single day.
        Y += 31 * A + 157;
        // Two empty rows for each of the twelve hours; the events are drawn over them as boxes.
        for (int r = 0; r < 24; ++r) Lines << QStringLiteral("<tr>") + WeekCellHTML(nullptr).repeated(D) + QStringLiteral("</tr>");
        for (int r = 0; r < N; ++r) {
            row = QStringLiteral("<tr>");
            for (int k = 0; k < D; ++k) {
                const TDateTime day = S.Value() + k;
                row += WeekCellHTML(r < Layout.GetNotTimeCount(day) ? Layout.GetNotTime(day, r) : nullptr);
            }
            Lines << row + QStringLiteral("</tr>");
        }
        Lines << QStringLiteral("</table></td></tr></table></div></td></tr></table>");
        for (int k = 0; k < D; ++k) {
            const TDateTime day = S.Value() + k;
            const int boxes = Layout.GetTaskDrawInfoCount(day);
            for (int i = 0; i < boxes; ++i) {
                const TTaskDrawInfo& info = *Layout.GetTaskDrawInfo(day, i);
                const int max = std::max(1, info.MaxLevel);
                // The column of day k starts at W * k + 59 and is divided among overlapping
                // events. With W = 128, day 2 and level 2 of 2, the left edge is 256 + 64 + 59 =
                // 379 and the width 63. Body texts are cut at 20 characters here, as the columns
                // are narrow.
                Lines << Box(info, W * k + (info.Level - 1) * W / max + 59, W / max - 1, 2, 20);
            }
        }
        Y += 31 * N + 755;
    }

    // The events of one day in the month grid, all-day ones above the timed ones. A day outside
    // the month of M gets a grey cell without events. The whole task list is gone through for each
    // day of the month.
    QString MonthCellHTML(TDateTime Day, TDateTime M) {
        QString allDay, timed;
        const bool inMonth = Day.ToQDate().month() == M.ToQDate().month() && Day.ToQDate().year() == M.ToQDate().year();
        if (inMonth) {
            TTaskList& tasks = View.Tasks();
            for (qsizetype i = 0; i < tasks.Count(); ++i) {
                // Relies on the view's task list holding TTask objects.
                auto* t = static_cast<TTask*>(tasks.Get(i));
                // Overlap of the event with the day, both ends exclusive. An event over several
                // days appears on each of them, while one ending at midnight on the 11th stays off
                // the 11th, because 11 < 11 is false.
                if (!(Day.Value() < t->EndTime().Value() && Day.Value() + 1 > t->StartTime().Value())) continue;
                if (t->AllDay()) {
                    if (!allDay.isEmpty()) allDay += CalCRLF;
                    allDay += QStringLiteral("<tr><td colspan=4><table border=0 cellspacing=1 cellpadding=0 width=100% "
                                             "bgcolor=#000000>") +
                              CalCRLF +
                              QStringLiteral("<tr><td bgcolor=%1 align=center>%2</td></tr></table></td></tr>")
                                  .arg(Colour(*t), CutHTMLText(t->TitleHTML(), 18));
                } else {
                    if (!timed.isEmpty()) timed += CalCRLF;
                    timed += QStringLiteral("<tr><td bgcolor=%1>%2%3 %4</td></tr>")
                                 .arg(Colour(*t), TaskIconsHTML(*t),
                                      FormatPeriod(t->StartTime(), t->EndTime(), FormatSettings()->ShortTimeFormat)
                                          .remove(u' '),
                                      CutHTMLText(t->TitleHTML(), 18));
                }
            }
        }
        // Both event lists go in with one arg call, so a marker-like text in an all-day title is
        // not replaced by the timed events.
        return QStringLiteral("<td bgcolor=%1 width=135><table border=0 cellspacing=1 cellpadding=0 width=100%>%2%3"
                              "</table></td>")
            .arg(inMonth ? QStringLiteral("#ffffff") : QStringLiteral("#eeeeee"), allDay, timed);
    }

    // Appends one month as a grid of whole weeks. The cells grow with their content and nothing is
    // positioned absolutely, so neither Y nor Layout takes part.
    void MonthPage(TDateTime M, bool First) {
        if (!First) Lines << QStringLiteral("<p class=pagebreak></p>");
        const TDateTime first = WeekStartDate(CalFirstOfMonth(M));
        Lines << QStringLiteral("<table border=0 cellspacing=0 cellpadding=0 width=950><tr><td><table border=0 "
                                "cellspacing=1 cellpadding=3 width=100% height=125 bgcolor=#000000><tr><td "
                                "bgcolor=#ffffff width=100%>") +
                     QStringLiteral("<h1>&nbsp;%1</h1></td>").arg(CalFmt(QStringLiteral("mmmm yyyy"), M)) +
                     MiniMonthHTML(M) + MiniMonthHTML(CalAddMonths(M, 1)) + QStringLiteral("</tr></table></td></tr>");
        Lines << QStringLiteral("<tr><td height=3></td></tr>");
        QString row = QStringLiteral("<tr><td><table width=100% height=100% class=time><tr><td><table border=0 "
                                     "cellspacing=1 cellpadding=2 width=100% bgcolor=#000000><tr height=20>");
        for (int k = 0; k < 7; ++k)
            row += QStringLiteral("<td bgcolor=#ffffff width=135 align=center><b>%1</b></td>")
                       .arg(CalFmt(QStringLiteral("dddd"), first.Value() + k));
        Lines << row + QStringLiteral("</tr>");
        // One millisecond before the next month begins, which is still the last day of this month
        // whatever its length.
        const TDateTime lastMoment = CalAddMonths(CalFirstOfMonth(M), 1).Value() - 1.0 / 86400000;
        // Counts the weeks from the first to the last week start. When the 1st is in the last
        // column of a 30-day month, the last week starts 35 days after the first: 35 / 7 + 1 = 6.
        // A 28-day month starting in the first column gives 21 / 7 + 1 = 4.
        const int weeks = int(std::trunc(WeekStartDate(lastMoment).Value() - first.Value())) / 7 + 1;
        for (int w = 0; w < weeks; ++w) {
            row = QStringLiteral("<tr height=20>");
            for (int k = 0; k < 7; ++k) {
                const TDateTime day = first.Value() + 7 * w + k;
                // The month name is added in the first cell and on each 1st, the places where the
                // reader needs to see which month the numbers belong to.
                const bool long_ = (w == 0 && k == 0) || day.ToQDate().day() == 1;
                row += QStringLiteral("<td bgcolor=#ffffff width=135 height=20><b>%1</b></td>")
                           .arg(CalFmt(long_ ? QStringLiteral("d mmmm") : QStringLiteral("d"), day));
            }
            // Each week takes two table rows, a low one with the day numbers and a tall one with
            // the events.
            row += QStringLiteral("</tr><tr height=100>");
            for (int k = 0; k < 7; ++k) row += MonthCellHTML(first.Value() + 7 * w + k, M);
            Lines << row + QStringLiteral("</tr>");
        }
        Lines << QStringLiteral("</table></td></tr></table></td></tr></table>");
    }
};

} // namespace

// A setting outside 1 to 14 counts as 7, so callers may divide by the result.
int ExportWeekViewDays() {
    const int days = Settings::Tasks::WeekViewDays.Get();
    return days >= 1 && days <= 14 ? days : 7;
}

// Color holds red in its lowest byte, then green, then blue. Without colours, for a category
// without one, or with any bit of the top byte set, the result is white.
QString ColorToHTML(qint32 Color, bool UseColours) {
    if (!UseColours || Color == CategoryNoColor || (Color & 0xFF000000) != 0) return QStringLiteral("#ffffff");
    // Lifts a channel from 0..255 to 127..255, which gives pale backgrounds: pure red, 255, 0, 0,
    // becomes #FF7F7F.
    auto light = [](int c) { return 127 + (c + 1) / 2; };
    return QString::asprintf("#%.2X%.2X%.2X", light(Color & 0xFF), light((Color >> 8) & 0xFF),
                             light((Color >> 16) & 0xFF));
}

// The label follows the short time format. With an AM marker in it hours run from 1 to 12, so 0
// and 12 both give 12 and 13 gives 1; with "hh" a single digit gets a leading zero, as in 07. AMPM
// may be null when the caller needs the number alone.
QString HourLabel(int Hour, QString* AMPM) {
    const TFormatSettings& fs = *FormatSettings();
    int number = Hour;
    if (fs.ShortTimeFormat.contains(QStringLiteral("AM"), Qt::CaseInsensitive)) {
        number = Hour % 12;
        if (number == 0) number = 12;
    }
    QString text = QString::number(number);
    if (fs.ShortTimeFormat.contains(QStringLiteral("hh"), Qt::CaseInsensitive) && number < 10) text.prepend(u'0');
    if (AMPM) {
        // The word appears at 7, the top of the grid, and at 12, where it changes; the other hours
        // show 00 as their minutes. An empty word also gives 00.
        const QString word = Hour < 12 ? fs.TimeAMString : fs.TimePMString;
        *AMPM = (!word.isEmpty() && (Hour == 7 || Hour == 12)) ? word : QStringLiteral("00");
    }
    return text;
}

// Cuts after N characters outside tags, so markup does not use up the length. An entity counts
// with each of its characters: &amp; takes five. A text with fewer than N visible characters is
// not shortened.
QString CutHTMLText(const QString& Text, int N) {
    int visible = 0;
    bool inTag = false;
    QString result = Text;
    for (qsizetype p = 0; p < Text.size(); ++p) {
        const QChar c = Text.at(p);
        if (c == u'<') inTag = true;
        else if (c == u'>') inTag = false;
        else if (!inTag && ++visible == N) {
            // The position counts the tags too: in <b>Lunch</b> with N = 3 the third visible
            // character is at index 5, so the length passed on is 6. The cut may separate a tag
            // from its closing one, which is why the result goes through NormalizeTagText below.
            result = ShortenText(Text, int(p) + 1);
            break;
        }
    }
    return NormalizeTagText(result, true);
}

// Mode 0 prints days, 1 weeks, 2 months, and any other value the event table. The result is -1
// when the user cancelled, else the number of tasks in the view, which is not the number of events
// printed.
int ExportCalendarHTML(TTaskView& View, TDateTime StartDate, TDateTime EndDate, const QString& FileName, int Mode,
                       bool UseColours) {
    SetStatusText(GetLangStr(1022));
    TCalendarRun run{View, FileName, UseColours, {}, 0, 0, {}};
    // Hours 7 to 18, as in the loops of DayPage and WeekPage and the 24 half-hour rows of the week
    // grid. Changing the range here alone would put the boxes beside their hours.
    run.Layout.SetFirstHour(7);
    run.Layout.SetHoursCount(12);
    run.Layout.SetTasks(&View.Tasks());
    run.Lines << QStringLiteral("<!DOCTYPE html>") << QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">")
              << QStringLiteral("<title>%1</title>")
                     .arg(HTMLEscape(ProgramTitle + u' ' + GetLangStr(121) + QStringLiteral(", ") +
                                     FormatPeriod(StartDate, EndDate, FormatSettings()->ShortDateFormat)))
              << QStringLiteral("<style type=\"text/css\">")
              << QStringLiteral("BODY{margin:5px 5px;font-family:Verdana;font-size:13px;text-align:left}");
    // Closes the style element opened above and starts the body, so it has to run once, before the
    // first page is appended.
    auto head = [&](const QStringList& Rules) {
        run.Lines << Rules << QStringLiteral("</style></head>") << QStringLiteral("<body>");
    };
    bool cancelled = false;
    if (Mode == 0 || Mode == 1) {
        QStringList rules{QStringLiteral("h1{font-size:25px}"), QStringLiteral("h3{font-size:16px;font-weight: normal}"),
                          QStringLiteral("table.calendar td{text-align:center;font-size:9px}"),
                          QStringLiteral("table.time td{height:30px;font-size:10px;vertical-align:top}"),
                          QStringLiteral(".time_l{text-align:right;font-size:18px;font-weight:bold}"),
                          QStringLiteral(".task{font-size:10px;vertical-align:top}"),
                          QStringLiteral(".pagebreak{page-break-after:always}")};
        if (Mode == 1) {
            // The indexes depend on the order of the list above: after the h3 rule is removed, the
            // table.time rule is at index 2. Its replacement has no height, since the week cells
            // carry their own.
            rules.removeAt(1);
            rules[2] = QStringLiteral("table.time td{font-size:10px;vertical-align:top}");
        }
        head(rules);
        if (Mode == 0) {
            // Both end dates are printed, so equal dates give one page; times of day do not
            // matter.
            const int days = int(std::trunc(EndDate.Value()) - std::trunc(StartDate.Value())) + 1;
            for (int i = 0; i < days && !cancelled; ++i) {
                run.DayPage(std::trunc(StartDate.Value()) + i, i == 0);
                SetStatusPos(i + 1, days);
                // Checked after each page, so a cancel during the last page still counts.
                cancelled = StatusCancelled();
            }
        } else {
            const int D = ExportWeekViewDays();
            // Whole pixels per day: 7 days give 128 and 5 days 179, where the one pixel left over
            // stays unused.
            run.W = 896 / D;
            // Pages begin at StartDate and advance by D days, without moving to a week start. With
            // D = 7 and dates at midnight, an end 6 days later gives one page and an end 7 days
            // later gives two.
            const int pages = int(std::trunc(EndDate.Value() - StartDate.Value())) / D + 1;
            TDateTime S = CalDayOf(StartDate);
            for (int i = 0; i < pages && !cancelled; ++i, S = S.Value() + D) {
                run.WeekPage(S, D, i == 0);
                SetStatusPos(i + 1, pages);
                cancelled = StatusCancelled();
            }
        }
        run.Lines << QStringLiteral("</body></html>");
    } else if (Mode == 2) {
        // The break rule applies to p elements, the ones MonthPage writes; the day and week pages
        // use div with a rule for any element.
        head({QStringLiteral("h1 {font-size:25px}"), QStringLiteral("table.calendar td {text-align:center;font-size:9px}"),
              QStringLiteral("table.time td {font-size:10px; vertical-align:top}"),
              QStringLiteral("p.pagebreak {page-break-after:always}")});
        const QDate from = StartDate.ToQDate(), to = EndDate.ToQDate();
        // Counts calendar months, both ends included: November to the following February is 12 + 2
        // - 11 + 1 = 4. A start in the middle of a month still prints that whole month.
        const int months = (to.year() - from.year()) * 12 + to.month() - from.month() + 1;
        for (int i = 0; i < months && !cancelled; ++i) {
            // Stepping from the 1st avoids the shortening of late days in CalAddMonths, so no
            // month is skipped or printed twice.
            run.MonthPage(CalAddMonths(CalFirstOfMonth(StartDate), i), i == 0);
            SetStatusPos(i + 1, months);
            cancelled = StatusCancelled();
        }
        run.Lines << QStringLiteral("</body></html>");
    } else {
        // head is not called on this path, so Lines arrives here with the style element still
        // open.
        EventTableHTML(View, run.Lines, FileName);
        cancelled = StatusCancelled();
    }
    // Returning before the save means that a cancelled run does not write its page.
    if (cancelled) return -1;
    SaveHTMLLines(run.Lines, FileName);
    return int(View.Tasks().Count());
}
