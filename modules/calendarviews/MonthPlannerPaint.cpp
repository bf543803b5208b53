// The month view's painting: the weekday header, the corners, the bar of
// ISO week numbers and the day cells with their captions, today's and the
// selection's marks, the item bars and the more marks.
#include "modules/calendarviews/MonthPlanner.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/markup/DrawText.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <unordered_set>

namespace {

QRect MonthPaintRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
int MonthPaintRight(const QRect& R) {
    return R.x() + R.width();
}
int MonthPaintBottom(const QRect& R) {
    return R.y() + R.height();
}
// A one-pixel line from (X1, Y1) up to, not including, (X2, Y2); horizontal or vertical.
void MonthPaintLine(QPainter& C, int X1, int Y1, int X2, int Y2, const QColor& Color) {
    if (Y1 == Y2)
        C.fillRect(QRect(std::min(X1, X2), Y1, std::abs(X2 - X1), 1), Color);
    else
        C.fillRect(QRect(X1, std::min(Y1, Y2), 1, std::abs(Y2 - Y1)), Color);
}
QFont MonthPaintPixelFont(const QFont& Base, int Pixels) {
    QFont f = Base;
    f.setPixelSize(std::max(1, Pixels));
    return f;
}
// The first N characters of a caption, never splitting a surrogate pair.
QString MonthCaptionPrefix(const QString& Caption, qsizetype N) {
    if (Caption.size() <= N) return Caption;
    if (N > 0 && Caption[N - 1].isHighSurrogate()) --N;
    return Caption.left(N);
}
constexpr double MonthPaintMs = 1.0 / 86400000.0;

} // namespace

TColor TSPMonthPlanner::GridColor() const {
    return DarkStyleActive() ? StyleColor(scGrid) : TColor(0xC8C8C8);
}

int TSPMonthPlanner::WeekNumberOfRow(int Row) const {
    const double tuesday = FStartDate.Value() + 7.0 * Row + ((8 - int(WeekStart())) % 7);
    return TDateTime(tuesday).ToQDate().weekNumber();
}

int TSPMonthPlanner::TodayRow() const {
    const double today = TDateTime::Today().Value();
    if (today < FStartDate.Value() || today >= GridEnd()) return -1;
    return int((today - FStartDate.Value()) / 7);
}

QString TSPMonthPlanner::DayCaption(int Col, int Row) {
    const TDateTime day = FStartDate.Value() + 7.0 * Row + VisibleToReal(Col);
    int y, m, d;
    day.DecodeDate(y, m, d);
    // The month's first shown day.
    double first = TDateTime::EncodeDate(y, m, 1).Value();
    while (!IsDateVisible(first))
        ++first;
    if (day.Value() == first || (Row == 0 && Col == 0)) {
        if (NewLook()) return CapitalizeWords(FormatDateTime(QStringLiteral("mmmm, d"), day));
        return FormatDateTime(QStringLiteral("d mmmm"), day);
    }
    return QString::number(d);
}

// --- Header, corners and the week bar -----------------------------------------

QString TSPMonthPlanner::HeaderDayName(int Col, int Width) {
    const int count = std::max(1, Columns().Count());
    const int perColumn = Width / std::max(1, count * std::max(1, CharWidth()));
    const bool shortNames = perColumn <= (NewLook() ? 16 : 10);
    const TDateTime day = FStartDate.Value() + VisibleToReal(Col) % 7;
    const auto& fs = *FormatSettings();
    return (shortNames ? fs.ShortDayNames : fs.LongDayNames).value(day.DayOfWeek() - 1);  // Sunday = 0
}

void TSPMonthPlanner::PaintHeader(const QRect& Rect) {
    TSPBasePlanner::PaintHeader(Rect);
    QPainter& c = Canvas();
    const bool newLook = NewLook(), dark = DarkStyleActive();
    const QColor grid = ToQColor(GridColor());
    QFont f = font();
    if (newLook) {
        f = MonthPaintPixelFont(f, ScaleByDPI(13));
        MonthPaintLine(c, Rect.x(), Rect.y(), MonthPaintRight(Rect), Rect.y(), grid);
    }
    const int count = Columns().Count();
    if (count == 0) return;
    const double today = TDateTime::Today().Value();
    const bool todayShown = today >= FStartDate.Value() && today < GridEnd();
    for (int k = 0; k < count; ++k) {
        const TSPPlannerColumn* col = Columns().Items(k);
        const TDateTime day = FStartDate.Value() + VisibleToReal(k) % 7;
        QString name = HeaderDayName(k, Rect.width());
        QRect text;
        QFont cf = f;
        if (newLook) {
            MonthPaintLine(c, col->Left() - 1, Rect.y(), col->Left() - 1, MonthPaintBottom(Rect), grid);
            name = CapitalizeWords(name);
            text = MonthPaintRect(col->Left(), Rect.y() + ScaleByDPI(2), col->Right(), MonthPaintBottom(Rect) + ScaleByDPI(2));
            const bool working = (WorkDays() >> (day.ISODayOfWeek() - 1)) & 1;
            TColor color = working ? (dark ? clWindowText : TColor(0x333333))
                                   : (dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x3F3FFF));
            c.setPen(ToQColor(color));
            if (todayShown && TDateTime(today).DayOfWeek() == day.DayOfWeek()) cf.setBold(true);
        } else {
            text = MonthPaintRect(col->Left(), MonthPaintBottom(Rect) - (LineHeight() + 6), col->Right(),
                                  MonthPaintBottom(Rect));
            c.setPen(ToQColor(clWindowText));
        }
        text.adjust(0, 2, 0, -2);
        c.setFont(cf);
        c.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, name);
    }
    c.setFont(font());
}

void TSPMonthPlanner::PaintLeftCorner(const QRect& Rect) {
    TSPBasePlanner::PaintLeftCorner(Rect);
    if (!NewLook()) return;
    QPainter& c = Canvas();
    const QColor grid = ToQColor(GridColor());
    MonthPaintLine(c, Rect.x(), Rect.y(), MonthPaintRight(Rect), Rect.y(), grid);
    MonthPaintLine(c, MonthPaintRight(Rect) - 1, Rect.y(), MonthPaintRight(Rect) - 1, MonthPaintBottom(Rect), grid);
}

void TSPMonthPlanner::PaintRightCorner(const QRect& Rect) {
    TSPBasePlanner::PaintRightCorner(Rect);
    if (!NewLook()) return;
    QPainter& c = Canvas();
    const QColor grid = ToQColor(GridColor());
    MonthPaintLine(c, Rect.x(), Rect.y(), MonthPaintRight(Rect), Rect.y(), grid);
    MonthPaintLine(c, Rect.x(), Rect.y(), Rect.x(), MonthPaintBottom(Rect) - 1, grid);
}

void TSPMonthPlanner::PaintLeftBar(const QRect& Rect) {
    TSPBasePlanner::PaintLeftBar(Rect);
    PaintWeekBar(Rect);
}

void TSPMonthPlanner::PaintRightBar(const QRect& Rect) {
    TSPBasePlanner::PaintRightBar(Rect);
    PaintWeekBar(Rect);
}

void TSPMonthPlanner::PaintWeekBar(const QRect& Rect) {
    if (Rect.width() <= 0) return;
    QPainter& c = Canvas();
    const bool newLook = NewLook();
    const int bold = TodayRow();
    for (int r = 0; r < RowCount(); ++r) {
        const QRect row(Rect.x(), ContentRect().y() + GetRowTop(r), Rect.width(), GetRowHeight(r));
        const QString number = QString::number(WeekNumberOfRow(r));
        if (newLook) {
            QFont f = MonthPaintPixelFont(font(), ScaleByDPI(12));
            f.setBold(r == bold);
            // Smaller until the wrapped text fits the row.
            while (f.pixelSize() >= 2 &&
                   QFontMetrics(f).boundingRect(row, Qt::AlignCenter | Qt::TextWordWrap, number).height() >
                       row.height())
                f.setPixelSize(f.pixelSize() - 1);
            c.setFont(f);
            c.setPen(ToQColor(DarkStyleActive() ? TColor(0xBBBBBB) : TColor(0x444444)));
            c.drawText(row, Qt::AlignCenter | Qt::TextWordWrap, number);
            MonthPaintLine(c, row.x(), row.y() - 1, MonthPaintRight(row), row.y() - 1, ToQColor(GridColor()));
        } else {
            c.setFont(font());
            c.setPen(ToQColor(clWindowText));
            c.drawText(row, Qt::AlignCenter | Qt::TextSingleLine, number);
            if (r < RowCount() - 1) DrawEdge(c, row.adjusted(1, -1, -1, 1), ekEtched, esBottom);
        }
    }
    c.setFont(font());
}

// --- Content ---------------------------------------------------------------------

void TSPMonthPlanner::PaintContent(const QRect&) {
    QPainter& c = Canvas();
    ClearMoreRects();
    c.setPen(QPen(ToQColor(clGray), 0));
    c.setFont(font());
    ClearWeatherIcons();
    const int count = Columns().Count();
    const int itemHeight = LineHeight() + 4;
    for (int row = 0; row < RowCount(); ++row) {
        const int top = ContentRect().y() + GetRowTop(row);
        const int bottom = top + GetRowHeight(row);
        c.setPen(QPen(ToQColor(clGray), 0));
        c.setBrush(Qt::NoBrush);
        for (int k = 0; k < count; ++k) {
            const TSPPlannerColumn* col = Columns().Items(k);
            PaintDayCell(k, row, MonthPaintRect(col->Left(), top, col->Right(), bottom));
        }
        TSPDisplayItems* list = GetWeekItems(row);
        // Each bar's rectangle once per row: the more pass reads them per column.
        std::vector<QRect> rects(size_t(list->Count()));
        std::vector<char> before(rects.size()), after(rects.size());
        for (int i = 0; i < list->Count(); ++i) {
            bool b, a;
            GetItemRect(list->Items(i), 0, row, rects[size_t(i)], b, a);
            before[size_t(i)] = b;
            after[size_t(i)] = a;
        }
        // The host's more marks: once one item of a day does not fit, the day
        // gives one item height to the mark, and an item hidden on one day of
        // its bar is hidden on all of them.
        if (OnDrawMoreRect) {
            bool added = true;
            while (added) {
                added = false;
                for (int k = 0; k < count; ++k) {
                    const TSPPlannerColumn* col = Columns().Items(k);
                    int usable = bottom;
                    bool shrunk = false;
                    TDateTime day;
                    TDateTime dayEnd;
                    GetCellTimes(k, row, day, dayEnd);
                    for (int i = 0; i < list->Count(); ++i) {
                        TSPDisplayItem* d = list->Items(i);
                        const QRect& r = rects[size_t(i)];
                        if (r.width() <= 0 || !(r.x() < col->Right() && MonthPaintRight(r) > col->Left())) continue;
                        const bool inMore = IsInMoreRect(d);
                        if (!inMore && MonthPaintBottom(r) < usable) continue;
                        if (!shrunk) {
                            shrunk = true;
                            usable -= itemHeight;
                            i = -1;
                            continue;
                        }
                        const QRect strip = MonthPaintRect(col->Left() + 3, bottom - 1 - itemHeight, col->Right() - 4,
                                                           bottom - 1);
                        if (AddToMoreRect(strip, day, d)) added = true;
                    }
                }
            }
        }
        std::unordered_set<int> arrowLefts;
        for (int i = 0; i < list->Count(); ++i) {
            TSPDisplayItem* d = list->Items(i);
            const QRect& r = rects[size_t(i)];
            if (r.width() <= 0) continue;
            const bool b = before[size_t(i)], a = after[size_t(i)];
            if (OnDrawMoreRect) {
                if (!IsInMoreRect(d)) PaintItem(row, d, r, b, a);
                continue;
            }
            if (MonthPaintBottom(r) < bottom) {
                PaintItem(row, d, r, b, a);
                continue;
            }
            // Hidden bars that begin at the same place share one mark, drawn once.
            const QRect area = MonthPaintRect(r.x(), top, MonthPaintRight(r), bottom);
            if (arrowLefts.insert(r.x()).second) DrawMoreArrow(area);
            int col, cellRow;
            GetCellAtPos(r.x() + 1, top + 1, col, cellRow);
            TDateTime day, dayEnd;
            GetCellTimes(col, cellRow, day, dayEnd);
            AddToMoreRect(area, day, d);
        }
    }
    PaintMoreRects();
}

void TSPMonthPlanner::PaintDayCell(int Col, int Row, const QRect& Cell) {
    QPainter& c = Canvas();
    const bool newLook = NewLook(), dark = DarkStyleActive();
    const int lastCol = Columns().Count() - 1;
    const TDateTime day = FStartDate.Value() + 7.0 * Row + VisibleToReal(Col);
    const bool working = !IsHolidayDate(day);
    const bool today = day.Value() == TDateTime::Today().Value();
    int sy, sm, sd, y, m, d;
    SelectionStart().DecodeDate(sy, sm, sd);
    day.DecodeDate(y, m, d);
    if (m == sm)
        FillCellBackground(c, Cell, BackgroundColor(), working, false);
    else if (!dark) {
        if (working)
            c.fillRect(Cell, ToQColor(newLook ? TColor(0xF0F0F0) : Color()));
        else
            FillCellBackground(c, Cell, cl3DDkShadow, false, false);
    } else {
        c.fillRect(Cell, ToQColor(working ? TColor(0x2B2B2B) : TColor(0x121212)));
    }
    const QString caption = DayCaption(Col, Row);
    QRect cap = Cell.adjusted(1, 1, -1, -1);
    cap.setHeight(newLook ? ScaleByDPI(20) : LineHeight());
    const QColor grid = ToQColor(GridColor());
    if (newLook) {
        MonthPaintLine(c, Cell.x() - 1, Cell.y(), Cell.x() - 1, MonthPaintBottom(Cell), grid);
        MonthPaintLine(c, Cell.x(), Cell.y() - 1, MonthPaintRight(Cell), Cell.y() - 1, grid);
    }
    if (today) {
        if (newLook) {
            c.fillRect(QRect(Cell.x(), Cell.y(), Cell.width(), 4), ToQColor(AccentColor()));
            QRect frame = Cell.adjusted(1, 1, -1, -1).adjusted(-1, -1, 0, 0);
            if (Col == lastCol) frame.setRight(frame.right() + 1);
            if (Row == RowCount() - 1) frame.setBottom(frame.bottom() + 1);
            c.setPen(QPen(ToQColor(AccentColor()), 0));
            c.setBrush(Qt::NoBrush);
            c.drawRect(frame.adjusted(0, 0, -1, -1));
        } else {
            const QRect g = MonthPaintRect(cap.x() - 1, cap.y() - 1, MonthPaintRight(cap), MonthPaintBottom(cap) - 2);
            FillGradient(c, g, 0xD5FFFF, 0x61CFFC, false);
            MonthPaintLine(c, g.x(), MonthPaintBottom(g) - 1, MonthPaintRight(g), MonthPaintBottom(g) - 1,
                           ToQColor(0x1193EE));
            const QRect frame = MonthPaintRect(Col == 0 ? Cell.x() : Cell.x() - 1, Cell.y() - 1, MonthPaintRight(Cell),
                                               MonthPaintBottom(Cell));
            c.setPen(QPen(ToQColor(0x1193EE), 0));
            c.setBrush(Qt::NoBrush);
            c.drawRect(frame.adjusted(0, 0, -1, -1));
        }
        c.setPen(QPen(ToQColor(clBtnShadow), 0));
    }
    TColor text = clWindowText;
    if (SelectedCount() == 0 && IsCellSelected(Col, Row)) {
        QRect s = Cell;
        if (Row != RowCount() - 1) s.setBottom(s.bottom() - 1);
        if (Col != lastCol) s.setRight(s.right() - 1);
        if (today) {
            s.adjust(1, 1, -1, -1);
            if (newLook) s.setTop(s.top() + 3);
        }
        c.fillRect(s, ToQColor(SelectionColor()));
    }
    if (!working)
        text = newLook ? (dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x3F3FFF)) : clRed;
    else if (newLook)
        text = dark ? clWindowText : TColor(0x333333);
    if (newLook) cap.translate(0, 2);
    if (OnDrawDayCaption) {
        QRect icon(0, 0, 0, 0);
        OnDrawDayCaption(this, day, c, cap, icon);
        if (icon.width() > 0) AddWeatherIcon(icon, day);
    }
    QFont f = font();
    if (newLook) {
        f = MonthPaintPixelFont(f, ScaleByDPI(12));
        cap = MonthPaintRect(cap.x() + 1, cap.y() + 1, MonthPaintRight(cap) - 3, MonthPaintBottom(cap));
        if (today) f.setBold(true);
    }
    cap = MonthPaintRect(cap.x() + 2, cap.y() - 1, MonthPaintRight(cap) - 3, MonthPaintBottom(cap));
    if (today) text = AccentColor();
    const QPen linePen = c.pen();
    c.setFont(f);
    c.setPen(ToQColor(text));
    c.drawText(cap, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    if (OnGetAlternativeCalendarDate()) {
        QString alternative;
        OnGetAlternativeCalendarDate()(this, day, alternative);
        if (!alternative.trimmed().isEmpty())
            c.drawText(cap, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, alternative);
    }
    c.setFont(font());
    if (!newLook) {
        // Grey up to today's cell, the shadow colour from it on (its frame's colour).
        const int todayRow = TodayRow();
        const bool afterToday = todayRow == Row && day.Value() >= TDateTime::Today().Value();
        const QColor pen = afterToday ? ToQColor(clBtnShadow) : linePen.color();
        if (Col != lastCol) {
            const int x = isRightToLeft() ? Cell.x() : MonthPaintRight(Cell) - 1;
            MonthPaintLine(c, x, Cell.y(), x, MonthPaintBottom(Cell), pen);
        }
        if (Row != RowCount() - 1)
            MonthPaintLine(c, Cell.x(), MonthPaintBottom(Cell) - 1, MonthPaintRight(Cell), MonthPaintBottom(Cell) - 1,
                           pen);
    }
    c.setPen(QPen(ToQColor(clGray), 0));
}

void TSPMonthPlanner::PaintItem(int Row, TSPDisplayItem* D, const QRect& ItemRect, bool Before, bool After) {
    QPainter& c = Canvas();
    TSPPlanItem* item = D->Item();
    QRect r = ItemRect;
    const bool selected = IsItemSelected(item);
    const bool highlighted = D == DisplayItemUnderMouse() || item == ItemUnderMouse();
    c.save();
    c.setClipRect(ContentRect());
    const bool drawn = DoDrawItem(item, c, r, Before, After, selected, highlighted, ContentRect());
    const TColor color = item->Color() == clNone ? clWhite : item->Color();
    const bool darkItem = ColorLuminance(color) < 0.5;
    int markLeft = -1;
    if (!drawn) {
        c.setFont(font());
        c.fillRect(r, ToQColor(color));
        c.setBrush(Qt::NoBrush);
        c.setPen(QPen(ToQColor(selected ? clHighlight : clGray), 0));
        c.drawRect(r.adjusted(0, 0, -1, -1));
        if (selected) c.drawRect(r.adjusted(1, 1, -2, -2));
        if (highlighted) DrawGlow(c, selected ? r.adjusted(2, 2, -2, -2) : r.adjusted(1, 1, -1, -1));
        const TColor fontColor = darkItem ? clWhite : clBlack;
        c.setPen(ToQColor(fontColor));

        r.adjust(2, 1, -2, -1);
        TSPCustomSource* source = Source();
        TImageList* images = source ? source->Images() : nullptr;
        if (source && source->InvertImages() &&
            ((ColorLuminance(clWindow) > 0.5) != (ColorLuminance(color) > 0.5)))
            images = source->InvertImages();
        DrawItemIcons(r, images, &item->Icons(), isRightToLeft());
        r.adjust(0, 1, 0, -1);

        const double offset = D->Offset();
        const double s = item->StartTime().Value() + offset, e = item->EndTime().Value() + offset;
        const bool allDay = item->AllDayEvent();
        const bool multiDay = !allDay && std::llrint(s * TDateTime::MSecsPerDay) !=
                                             std::llrint(e * TDateTime::MSecsPerDay) &&
                              std::floor(s) != std::floor(e - MonthPaintMs);
        const bool spanning = multiDay || allDay || D->StartCell() != D->EndCell();

        // The caption markup knows "#" colours only.
        const QString link = item->HasLinks
                                 ? (DarkStyleActive() ? QStringLiteral("<font color=\"#FFFFFF\">⧉</font>")
                                                      : QStringLiteral("<font color=\"#000000\">⧉</font>"))
                                 : QString();
        QString captionText;
        if (!item->Title().isEmpty()) {
            captionText = item->Title();
            if (!link.isEmpty()) captionText += QLatin1Char(' ') + link;
            if (!item->Location().isEmpty()) captionText += QStringLiteral("; (") + item->Location() + QLatin1Char(')');
        } else {
            if (!item->Location().isEmpty()) captionText = QLatin1Char('(') + item->Location() + QStringLiteral("); ");
            if (!link.isEmpty()) captionText += link + QLatin1Char(' ');
            captionText += item->Notes();
        }
        const TSPShowTimesMode times = ShowTimesMode();
        const auto& fs = *FormatSettings();
        if (!allDay && !multiDay && times != stmNone && r.width() > 9 * CharWidth()) {
            const QString tag = darkItem ? QStringLiteral("<font color=\"#CCCCCC\">")
                                         : QStringLiteral("<font color=\"#333333\">");
            QString t = FormatDateTime(fs.ShortTimeFormat, s);
            if (times == stmEnd || times == stmStartEnd)
                t += QStringLiteral("–") + FormatDateTime(fs.ShortTimeFormat, e);
            captionText = tag + t + QStringLiteral("</font> ") + captionText;
        }
        if (multiDay || allDay) {
            const QString dateFormat =
                fs.ShortDateFormat.startsWith(QLatin1Char('d'), Qt::CaseInsensitive) ? QStringLiteral("d mmm")
                                                                                      : QStringLiteral("mmm d");
            const int columnWidth = Columns().Count() ? Columns().Items(0)->Right() - Columns().Items(0)->Left() : 0;
            const bool wide = r.width() > columnWidth;
            const double gridStart = FStartDate.Value();
            const bool startHidden = D->StartCell() >= 0 && D->StartCell() <= 6 && !IsDateVisible(gridStart + D->StartCell());
            const bool endHidden = D->EndCell() >= 0 && D->EndCell() <= 6 && !IsDateVisible(gridStart + D->EndCell());
            r.setLeft(r.left() + 2);
            const QColor sideColor = ToQColor(darkItem ? clWhite : (NewLook() ? TColor(0x333333) : fontColor));
            QString startText = (!allDay && times != stmNone) ? FormatDateTime(fs.ShortTimeFormat, s) : QString();
            const QFontMetrics fm(c.font());
            if (Before) {
                c.setPen(sideColor);
                c.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("←"));
                r.setLeft(r.left() + fm.horizontalAdvance(QStringLiteral("←")) + 5);
                startText = (times != stmNone && wide && (Row == 0 || startHidden)) ? FormatDateTime(dateFormat, s)
                                                                                    : QString();
            }
            if (!startText.isEmpty()) {
                c.setPen(sideColor);
                c.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, startText);
                r.setLeft(r.left() + fm.horizontalAdvance(startText) + 5);
            }
            r.setRight(r.right() - 4);
            QString endText = (!allDay && times != stmNone) ? FormatDateTime(fs.ShortTimeFormat, e) : QString();
            if (After) {
                c.setPen(sideColor);
                c.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("→"));
                r.setRight(r.right() - fm.horizontalAdvance(QStringLiteral("→")) - 5);
                endText = (times != stmNone && wide && (Row == RowCount() - 1 || endHidden))
                              ? FormatDateTime(dateFormat, e - MonthPaintMs)
                              : QString();
            }
            if (!endText.isEmpty()) {
                c.setPen(sideColor);
                c.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, endText);
                r.setRight(r.right() - fm.horizontalAdvance(endText) - 5);
            }
            c.setPen(ToQColor(clWindowText));
        }
        item->DrawRect = r;
        // Completed items are grey, and struck unless the settings for their
        // kind (to-dos carry image 22) say otherwise.
        if (item->Completion() == 100) {
            const bool nonEvent = item->Icons().HasIcon(22);
            if ((nonEvent && DontStrikeCompletedNonEvents()) || (!nonEvent && DontStrikeCompleted()))
                captionText = QStringLiteral("<font color=\"#808080\">") + captionText + QStringLiteral("</font>");
            else
                captionText =
                    QStringLiteral("<s><font color=\"#808080\">") + captionText + QStringLiteral("</font></s>");
        }
        item->DrawText = captionText;
        QFont measureFont = c.font();
        measureFont.setBold(true);
        measureFont.setItalic(true);
        const QFont plain = c.font();
        c.setFont(measureFont);
        // A bar shows one line of its caption: of a long one only as much is
        // laid out as fills the line, found by doubling.
        qsizetype take = std::max<qsizetype>(32, 2 * (r.width() / std::max(1, CharWidth())) + 16);
        int width = 0;
        for (;;) {
            const QString part = MonthCaptionPrefix(captionText, take);
            width = DrawTagText(c, part, r, DT_CALCRECT);
            if (part.size() == captionText.size() || width >= r.width()) {
                captionText = part;
                break;
            }
            take *= 2;
        }
        c.setFont(plain);
        r.setTop(r.top() - 1);
        int format = 0;
        if (spanning && width <= r.width()) format |= DT_CENTER;
        DrawHighlightedTagText(c, captionText, r, format, FindText(), false, 0, 2);

        const int marks = item->CategoriesCount();
        for (int k = marks - 1, n = 0; k >= 0; --k, ++n) {
            const QRect mark =
                MonthPaintRect(MonthPaintRight(r) - ScaleByDPI(15) * (n + 1), r.top() + ScaleByDPI(3),
                               MonthPaintRight(r) - ScaleByDPI(2) - ScaleByDPI(15) * n, MonthPaintBottom(r) - ScaleByDPI(1));
            const TColor mc = item->GetCategoryColor(k);
            c.fillRect(mark, ToQColor(mc));
            c.setPen(QPen(ToQColor(BlendColors(mc, BlendColors(mc, darkItem ? clWhite : clBlack))), 0));
            c.setBrush(Qt::NoBrush);
            c.drawRect(mark.adjusted(0, 0, -1, -1));
            markLeft = mark.x();
        }
    }
    if (OnDrawRestSpace && r.width() > 0) {
        QRect sp = r;
        if (markLeft >= 0) sp.setRight(markLeft - ScaleByDPI(3) - 1);
        sp.setRight(sp.right() - ScaleByDPI(3));
        sp.setTop(MonthPaintBottom(sp) - ScaleByDPI(15));
        const QImage& buffer = BackBuffer();
        const qreal dpr = buffer.devicePixelRatio();
        int restLeft = sp.left();
        for (int y : {sp.top(), sp.top() + sp.height() / 2, MonthPaintBottom(sp) - 1}) {
            const int py = int(y * dpr);
            if (py < 0 || py >= buffer.height()) continue;
            const int from = std::min(int(MonthPaintRight(sp) * dpr) - 1, buffer.width() - 1);
            if (from < 0) continue;
            // Straight from the scan line: this runs for every painted bar.
            const QRgb* line = reinterpret_cast<const QRgb*>(buffer.constScanLine(py));
            const QRgb first = line[from];
            for (int px = from - 1; px >= std::max(0, int(sp.left() * dpr)); --px)
                if (line[px] != first) {
                    restLeft = std::max(restLeft, int(px / dpr) + ScaleByDPI(7));
                    break;
                }
        }
        sp.setLeft(restLeft);
        DrawingRestSpaceItem = D;
        OnDrawRestSpace(this, nullptr, -1, c, sp.left(), sp.top(), sp.width(), sp.height());
        DrawingRestSpaceItem = nullptr;
    }
    c.restore();
}
