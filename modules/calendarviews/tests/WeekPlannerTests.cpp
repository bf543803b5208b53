// The week view: the week it shows, its boxes in both orientations, hit
// testing, its item lines and marks, the wheel and typed items.

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/WeekPlanner.h"
#include "modules/frames/TagEditFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Wednesday 4 March 2026; its week starts on Monday the 2nd.
const TDateTime WeekTestWednesday = TDateTime::EncodeDate(2026, 3, 4);

// Days count from the Wednesday, so -2 is the Monday that starts the week and 2 is the Friday. In
// a Monday week the box index is this offset plus 2.
TDateTime WeekAt(int DayFromWednesday, int Hour = 0, int Minute = 0) {
    return WeekTestWednesday.Value() + DayFromWednesday + (Hour * 60 + Minute) / 1440.0;
}

class WeekPlannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The format settings are global, so a copy is kept for TearDown. The C locale with fixed
        // patterns makes painted times such as 09:00 independent of the machine.
        SavedFormats = *FormatSettings();
        TFormatSettings fs = TFormatSettings::FromLocale(QLocale::c());
        fs.ShortTimeFormat = QStringLiteral("hh:nn");
        fs.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
        SetFormatSettings(fs);
        SetPixelsPerInch(96);
        // Freezes the current time at 10:15 on the Wednesday, so that today is a known box of the
        // week on show.
        TDateTime::SetClockForTesting(WeekAt(0, 10, 15));
        View = std::make_unique<TSPWeekPlanner>();
        View->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        View->SetBorderStyle(bsNone);
        View->resize(700, 500);
        View->show();
        View->SetSource(&Source);
    }
    // The view goes before the settings it was built with are undone. The editor factory is
    // cleared here although SetUp does not set it, because the typing test installs it.
    void TearDown() override {
        View.reset();
        SetTagEditFrameFactory(nullptr);
        TDateTime::ReleaseClockForTesting();
        SetPixelsPerInch(0);
        SetFormatSettings(SavedFormats);
    }
    // Rounds to whole milliseconds so that times with inexact day fractions can be compared for
    // equality.
    static qint64 Ms(TDateTime Value) { return std::llrint(Value.Value() * TDateTime::MSecsPerDay); }
    TSPPlanItem* Add(const QString& Title, TDateTime S, TDateTime E, bool AllDay = false) {
        return Source.AddItem({}, Title, {}, {}, S, E, AllDay, false, clRed, bsBusy, 0, {});
    }
    // Right of the last box: the x where the right half begins.
    int Middle() const { return View->BoxRect(3).x(); }
    // The centre of a box, or a point shifted from it. The tests use it as a mouse position that
    // is clearly within one day.
    QPoint Inside(int Box, int Dx = 0, int Dy = 0) const {
        const QRect b = View->BoxRect(Box);
        return QPoint(b.x() + b.width() / 2 + Dx, b.y() + b.height() / 2 + Dy);
    }
    // Day is the box index, 0 to 6 from the start of the week, and is passed as the row; the week
    // view has a single column 0. The flags tell whether the item continues before or after that
    // day.
    QRect ItemRect(TSPPlanItem* Item, int Day, bool* Before = nullptr, bool* After = nullptr) {
        QRect r;
        bool before = false, after = false;
        View->GetItemRectAt(Item, 0, Day, r, before, after);
        if (Before) *Before = before;
        if (After) *After = after;
        return r;
    }

    TFormatSettings SavedFormats;
    TSPPlannerSource Source;
    std::unique_ptr<TSPWeekPlanner> View;
};

} // namespace

// Seven days fill six equal boxes, three per half, so days 5 and 6 split the last one. A week
// starting on Monday puts Saturday (ISO 6) first in the split box, one starting on Sunday puts
// Friday (5) there, and one starting on Wednesday puts Monday (1) there.
TEST_F(WeekPlannerTest, theWeekStartsOnTheWeekStartDayAndItsLastTwoDaysShareABox) {
    struct Case {
        TSPWeekStart Start;
        int FirstDay;  // days from the Wednesday
        int SharedFirst;  // ISO weekday of the first of the two days sharing a box
    };
    for (const Case& c : std::vector<Case>{{wsMonday, -2, 6}, {wsSunday, -3, 5}, {wsWednesday, 0, 1}}) {
        View->SetWeekStart(c.Start);
        View->SetDate(WeekAt(0, 13));
        EXPECT_EQ(View->Date().Value(), WeekTestWednesday.Value()) << "the time part is dropped";
        EXPECT_EQ(View->StartDate().Value(), WeekAt(c.FirstDay).Value()) << int(c.Start);
        EXPECT_EQ(TDateTime(View->StartDate().Value() + 5).ISODayOfWeek(), c.SharedFirst);
        const QRect b2 = View->BoxRect(2), b5 = View->BoxRect(5), b6 = View->BoxRect(6);
        // The two halves of the split box must add up to a full box with no pixel lost, also when
        // its height is odd.
        EXPECT_EQ(b5.height() + b6.height(), b2.height());
        EXPECT_EQ(b5.y(), b2.y());
        EXPECT_EQ(b6.y(), b5.y() + b5.height());
        EXPECT_EQ(b5.x(), Middle()) << "in the right half";
        EXPECT_EQ(View->BoxRect(3).height(), View->BoxRect(0).height());
        EXPECT_EQ(View->BoxRect(3).y(), View->BoxRect(0).y());
    }
    // The selected row is the day index, so the start of the selection is the week's first day
    // plus that row.
    EXPECT_EQ(View->SelectionStart().Value(), View->StartDate().Value() + View->Selection().top());
}

TEST_F(WeekPlannerTest, takesDropsFromTheWindowSystem) {
    // Real drags reach a view only when it accepts drops at all.
    EXPECT_TRUE(View->acceptDrops());
}

// The orientation is remembered while the classic look ignores it and applies as soon as the new
// look is on, without being set again. The days then run in pairs across: 0 and 1, 2 and 3, then 4
// beside the split box of 5 and 6.
TEST_F(WeekPlannerTest, leftToRightTakesEffectOnlyInTheNewLook) {
    View->SetWeekStart(wsMonday);
    View->SetLToROrientation(true);
    EXPECT_FALSE(View->IsLToROrientation());
    EXPECT_TRUE(View->InLeftHalf(1)) << "the classic look stays two-column";
    View->SetNewLookProperty(true);
    View->UpdateRowHeights();
    ASSERT_TRUE(View->IsLToROrientation());
    const std::vector<bool> left = {true, false, true, false, true, false, false};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(View->InLeftHalf(i), left[size_t(i)]) << i;
    const QRect b1 = View->BoxRect(1), b0 = View->BoxRect(0), b4 = View->BoxRect(4);
    EXPECT_EQ(b1.y(), b0.y());
    EXPECT_EQ(b1.height(), b0.height());
    EXPECT_EQ(View->BoxRect(5).y(), b4.y());
    EXPECT_EQ(View->BoxRect(5).height() + View->BoxRect(6).height(), b4.height());
    int col, row;
    const QPoint p = Inside(3);
    // Hit testing has to follow the changed layout as well: the centre of box 3 must still lead
    // back to day 3.
    View->GetCellAtPos(p.x(), p.y(), col, row);
    EXPECT_EQ(row, 3);
}

// Vertical navigation moves the week no further than needed to show the date, so day 6 becomes the
// last box and the week starts at 6 - 6 = 0. Horizontal navigation shifts by whole weeks: day 13
// moves the start from -2 to 12. Without a type the week is the ordinary one containing the date.
TEST_F(WeekPlannerTest, navigationMovesByDaysOrWholeWeeks) {
    View->SetWeekStart(wsMonday);
    View->SetDate(WeekTestWednesday);
    const double monday = WeekAt(-2).Value();
    struct Case {
        TSPNavigateType How;
        int Date;  // from the Wednesday
        int WantStart;
    };
    for (const Case& c : std::vector<Case>{{sntVert, 6, 0},     // after the week: it becomes the last box
                                           {sntVert, -3, -3},   // the day before: it is the first
                                           {sntVert, 1, -2},    // inside the week: unchanged
                                           {sntHoriz, 6, 5},    // a whole week on
                                           {sntHoriz, 13, 12},  // two
                                           {sntHoriz, -3, -9},  // one back
                                           {sntNone, 6, 5}}) {
        View->SetDate(WeekTestWednesday);
        View->NavigateType = sntNone;
        // The previous case may have left a week that does not start on Monday. Changing the date
        // twice without a navigation type brings the ordinary week back, and the assertion
        // confirms it before the case runs.
        View->SetDate(WeekAt(-1));
        View->SetDate(WeekTestWednesday);
        ASSERT_EQ(View->StartDate().Value(), monday);
        View->NavigateType = c.How;
        View->SetDate(WeekAt(c.Date));
        EXPECT_EQ(View->StartDate().Value(), WeekAt(c.WantStart).Value()) << int(c.How) << " to " << c.Date;
        EXPECT_EQ(View->NavigateType, sntNone) << "for the next change only";
    }
}

// Row heights come from the line height when the control is too low or automatic sizing is off,
// and otherwise from a third of the content height. Boxes 0 to 4 are checked because 5 and 6 share
// one height.
TEST_F(WeekPlannerTest, boxHeightsFollowTheLineHeightAndTheControl) {
    const int lh = View->LineHeight();
    View->resize(400, 20);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(View->GetRowHeight(i), lh * 2 + 8) << "a very low control keeps the minimum: " << i;
    EXPECT_GT(View->BoxRect(2).y() + View->BoxRect(2).height(), View->ContentRect().height());
    View->SetAutoSizeRows(false);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(View->GetRowHeight(i), lh * 2 + 12) << i;
    View->SetAutoSizeRows(true);
    // 301 is not a multiple of three, which brings out the rounding. For a content height of 301
    // the first box gets 100 and the other two share the remaining 201.
    View->resize(400, 301);
    const int h = View->ContentRect().height();
    // Makes sure the boxes are above their minimum height, or the thirds expected below would not
    // apply.
    ASSERT_GT(h, 3 * (lh * 2 + 8));
    const int first = int(std::nearbyint(h / 3.0));
    EXPECT_EQ(View->GetRowHeight(0), first);
    EXPECT_EQ(View->GetRowHeight(0) + View->GetRowHeight(1) + View->GetRowHeight(2), h) << "the boxes fill the control";
    const auto bars = View->findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 1);
    // The bar exists but has nothing to scroll once the boxes fill the control exactly.
    EXPECT_FALSE(bars[0]->isEnabled());
}

TEST_F(WeekPlannerTest, cellsOfBothHalvesAndNoDayBelowTheLastBox) {
    // With fixed row heights a 900-pixel control is taller than its boxes. That leaves an empty
    // area below them, which belongs to no day and is reported as row -2, column -1.
    View->SetAutoSizeRows(false);
    View->resize(700, 900);
    const int m = Middle();
    struct Probe {
        const char* What;
        QPoint Pt;
        int Row;
    };
    const QRect b1 = View->BoxRect(1), b4 = View->BoxRect(4), b6 = View->BoxRect(6);
    for (const Probe& p : std::vector<Probe>{
             {"left half", QPoint(m - 1, b1.y() + 1), 1},
             {"right half from the middle", QPoint(m, b4.y() + 1), 4},
             {"the top row of box 1 is not box 0", QPoint(10, b1.y()), 1},
             {"the last box of the right half", QPoint(m + 5, b6.y() + b6.height() - 1), 6},
             {"below the left half", QPoint(10, View->BoxRect(2).y() + View->BoxRect(2).height() + 3), -2},
             {"below the right half", QPoint(m + 5, b6.y() + b6.height() + 3), -2}}) {
        int col, row;
        QRect cell;
        View->GetCellAtPos(p.Pt.x(), p.Pt.y(), col, row, cell);
        EXPECT_EQ(row, p.Row) << p.What;
        EXPECT_EQ(col, p.Row < 0 ? -1 : 0) << p.What;
        // The point exactly on the dividing line is checked for its row alone; the other hits must
        // also lie within the cell rectangle returned.
        if (p.Row >= 0 && p.Pt.x() != m) {
            EXPECT_TRUE(cell.contains(p.Pt)) << p.What;
        }
    }
    TDateTime s, e;
    View->GetCellTimes(0, 3, s, e);
    EXPECT_EQ(s.Value(), View->StartDate().Value() + 3);
    EXPECT_EQ(e.Value(), s.Value() + 1);
    View->GetCellTimes(0, -2, s, e);
    // A row that is no day gets -1 as its start time, which callers can tell from a real date.
    EXPECT_EQ(s.Value(), -1);
}

TEST_F(WeekPlannerTest, aThreeDayItemIsListedInEveryBoxItTouches) {
    View->SetWeekStart(wsMonday);
    View->SetDate(WeekTestWednesday);
    // The end is exclusive: from Tuesday 0:00 to Friday 0:00 the item covers boxes 1, 2 and 3, and
    // Friday's box 4 must not list it.
    TSPPlanItem* item = Add(QStringLiteral("Fair"), WeekAt(-1), WeekAt(2), true);
    TSPPlanItem* timed = Add(QStringLiteral("Call"), WeekAt(0, 9), WeekAt(0, 10));
    struct Case {
        int Day;
        bool Listed, Before, After;
    };
    for (const Case& c : std::vector<Case>{{0, false, false, false}, {1, true, false, true}, {2, true, true, true},
                                           {3, true, true, false}, {4, false, false, false}}) {
        EXPECT_EQ(View->FindDisplayItem(item, 0, c.Day) != nullptr, c.Listed) << c.Day;
        if (!c.Listed) continue;
        bool before, after;
        const QRect r = ItemRect(item, c.Day, &before, &after);
        EXPECT_EQ(before, c.Before) << c.Day;
        EXPECT_EQ(after, c.After) << c.Day;
        const QRect box = View->BoxRect(c.Day);
        // The caption takes one line height plus 2 pixels. An item line is the line height plus 4
        // and is followed by a gap of 2, so the next line begins the line height plus 6 further
        // down.
        EXPECT_EQ(r.y(), box.y() + View->LineHeight() + 2) << "classic look, first lane";
        EXPECT_EQ(r.height(), View->LineHeight() + 4);
        if (View->InLeftHalf(c.Day)) {
            EXPECT_EQ(r.x(), box.x() + 4);
            EXPECT_EQ(r.x() + r.width(), Middle() - 4);
        } else {
            EXPECT_EQ(r.x(), Middle() + 3);
            EXPECT_EQ(r.x() + r.width(), box.x() + box.width() - 4);
        }
    }
    const QRect second = ItemRect(timed, 2);
    EXPECT_EQ(second.y(), ItemRect(item, 2).y() + View->LineHeight() + 6) << "the next line";
    // New look: the caption line is 23 scaled pixels.
    SetPixelsPerInch(144);
    View->SetNewLookProperty(true);
    View->UpdateRowHeights();
    EXPECT_EQ(ItemRect(item, 2).y(), View->BoxRect(2).y() + ScaleByDPI(23) + 2);

    // Painting is what fills DrawText and DrawRect. An item that spans several boxes keeps the
    // values of the box painted last, so the checks below depend on this call and on the painting
    // order.
    View->PaintBuffer();
    EXPECT_EQ(timed->DrawText, QStringLiteral("<font color=\"#CCCCCC\">09:00</font> Call")) << "a dark item";
    EXPECT_TRUE(item->DrawText.startsWith(QStringLiteral("Fair")));
    // Thursday's line, painted last, starts with the up arrow and ends without one.
    const QFontMetrics fm(View->font());
    const QRect thu = ItemRect(item, 3);
    EXPECT_EQ(item->DrawRect.x() - thu.x(), 2 + 2 + fm.horizontalAdvance(QStringLiteral("↑")) + 5);
    EXPECT_EQ(thu.x() + thu.width() - (item->DrawRect.x() + item->DrawRect.width()), 2 + 4);
}

// An item is a horizontal line here, so its left end stands for the start (ihTop) and its right
// end for the end (ihBottom). On Wednesday the spanning item continues on both sides, so neither
// end is a real edge and both count as content.
TEST_F(WeekPlannerTest, theItemHitZonesAreThreePixelsAtTheEnds) {
    View->SetDate(WeekTestWednesday);
    TSPPlanItem* one = Add(QStringLiteral("One"), WeekAt(0, 9), WeekAt(0, 10));
    TSPPlanItem* span = Add(QStringLiteral("Span"), WeekAt(-1), WeekAt(2), true);
    const QRect r = ItemRect(one, 2);
    const QRect s = ItemRect(span, 2);
    struct Case {
        TSPPlanItem* Item;
        QPoint Pt;
        TSPItemHit Want;
    };
    const int y = r.center().y(), ys = s.center().y();
    for (const Case& c : std::vector<Case>{{one, QPoint(r.x(), y), ihTop},
                                           {one, QPoint(r.x() + 2, y), ihTop},
                                           {one, QPoint(r.x() + 3, y), ihContent},
                                           {one, QPoint(r.x() + r.width() - 1, y), ihBottom},
                                           {one, QPoint(r.x() + r.width() - 3, y), ihBottom},
                                           {one, QPoint(r.x() + r.width() - 4, y), ihContent},
                                           {one, QPoint(r.x() - 1, y), ihNone},
                                           {span, QPoint(s.x(), ys), ihContent},
                                           {span, QPoint(s.x() + s.width() - 1, ys), ihContent}}) {
        EXPECT_EQ(View->GetItemHit(c.Item, c.Pt), c.Want) << c.Item->Title().toStdString() << " " << c.Pt.x();
    }
    EXPECT_EQ(View->FindItemAtPos(r.center().x(), y), one);
    const QRect edit = View->GetEditRect(one, 0, 2);
    EXPECT_EQ(edit, r.adjusted(1, 1, -1, -1));
}

TEST_F(WeekPlannerTest, moreItemsThanFitAreListedInTheMoreRect) {
    View->SetDate(WeekTestWednesday);
    View->resize(500, 200);
    const QRect box = View->BoxRect(2);
    // The number of item lines that fit below the caption. Adding three more guarantees an
    // overflow whatever the font measures.
    const int lines = (box.height() - View->LineHeight() - 2) / (View->LineHeight() + 6);
    const int total = lines + 3;
    for (int i = 0; i < total; ++i)
        Add(QStringLiteral("Item %1").arg(i), WeekAt(0, 8 + i), WeekAt(0, 8 + i, 30));
    int shown = 0, clear = 0;
    const int line = View->LineHeight() + 4;
    for (int i = 0; i < total; ++i) {
        const QRect r = ItemRect(Source.Items(i), 2);
        // Counts the lines that end within the box, and next to them those that would also leave
        // one more line free at the bottom. The two counts differ, which lets the test tell the
        // two ways of marking apart.
        if (r.y() + r.height() < box.y() + box.height()) ++shown;
        if (r.y() + r.height() < box.y() + box.height() - line) ++clear;
    }
    View->PaintBuffer();
    ASSERT_EQ(View->MoreRects().size(), 1u);
    EXPECT_EQ(int(View->MoreRects()[0]->MoreItems().size()), total - shown);
    EXPECT_EQ(View->MoreRects()[0]->Date.Value(), WeekTestWednesday.Value());

    int asked = 0;
    // Once the host draws the mark itself, a full item line is kept free for it, so more items end
    // up hidden than with the view's own mark.
    View->OnDrawMoreRect = [&](QObject*, TDateTime, QPainter&, QRect&, QRect&) { ++asked; };
    View->PaintBuffer();
    ASSERT_EQ(View->MoreRects().size(), 1u);
    EXPECT_EQ(int(View->MoreRects()[0]->MoreItems().size()), total - clear) << "one line gives way to the mark";
    EXPECT_GT(shown, clear);
    EXPECT_EQ(asked, 1);
    // The hidden item still has a computed rectangle, but it is not painted, so a click at that
    // place must not find it.
    const QRect hidden = ItemRect(Source.Items(total - 1), 2);
    EXPECT_EQ(View->FindItemAtPos(hidden.center().x(), hidden.center().y()), nullptr);
}

TEST_F(WeekPlannerTest, theWheelRaisesTheScrollEventsAndScrollsNothing) {
    int up = 0, down = 0;
    View->OnScrollUp = [&](QObject*) { ++up; };
    View->OnScrollDown = [&](QObject*) { ++down; };
    for (int delta : {120, -120, -240}) {
        QWheelEvent wheel(QPointF(10, 10), View->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(View.get(), &wheel);
    }
    // The count goes by events and not by distance: -240 is two notches but raises the event once,
    // so the two downward turns give 2.
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down, 2);
    EXPECT_EQ(View->TopRow(), 0);
}

// A typed item covers the whole selected day from midnight to midnight in both passes; the filter
// decides whether it is marked all-day. With flNormal an all-day item would not be shown, so a
// timed one is made instead.
TEST_F(WeekPlannerTest, aTypedItemIsAllDayWhileTheFilterShowsAllDayItems) {
    TTagEditFrame::InstallFactory();
    View->SetDate(WeekTestWednesday);
    QApplication::setActiveWindow(View.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(View.get()));
    for (bool allDayShown : {true, false}) {
        View->SetFilter(allDayShown ? AllPlanFilters : flNormal);
        QRect cell;
        cell.setCoords(0, 2, 0, 2);
        View->SetSelection(cell);
        // Typing creates nothing while an item is selected, so the selection of items is emptied
        // first.
        View->ClearSelected();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(View.get(), &key);
        ASSERT_EQ(Source.Count(), 1);
        TSPPlanItem* item = Source.Items(0);
        EXPECT_EQ(item->AllDayEvent(), allDayShown);
        EXPECT_EQ(item->StartTime().Value(), WeekTestWednesday.Value());
        EXPECT_EQ(item->EndTime().Value(), WeekTestWednesday.Value() + 1);
        ASSERT_TRUE(View->Editing());
        EXPECT_EQ(View->Editor->RichViewEdit()->toPlainText(), QStringLiteral("x"));
        // Cancelling removes the typed item, so the next pass starts with an empty source again.
        View->CancelEdit();
        EXPECT_EQ(Source.Count(), 0);
    }
}

// While an item is dragged over the view, its line is laid out in the target box although its own
// times are unchanged. The shift is kept as an offset on the display item; the drop writes it into
// the times and returns the offset to zero.
TEST_F(WeekPlannerTest, aDraggedItemIsLaidOutAtItsWouldBeDay) {
    View->SetDate(WeekTestWednesday);
    TSPPlanItem* item = Add(QStringLiteral("Move me"), WeekAt(0, 9), WeekAt(0, 10));
    const QRect r = ItemRect(item, 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.center()), View->mapToGlobal(QPointF(r.center())),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View.get(), &press);
    ASSERT_EQ(View->SelectedCount(), 1);
    const QPoint target = Inside(4);
    bool accept = false;
    View->DragOver(View.get(), target.x(), target.y(), dsDragMove, accept);
    ASSERT_TRUE(accept);
    // From box 2 to box 4 is two whole days. The item therefore lands on Friday at 9:00, whereas a
    // grid view would have taken the start of the cell.
    EXPECT_EQ(View->DragOffset, 2.0) << "a day box keeps the time of day";
    EXPECT_EQ(View->FindDisplayItem(item, 0, 2), nullptr);
    TSPDisplayItem* shown = View->FindDisplayItem(item, 0, 4);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Offset(), 2.0);
    View->DragDrop(View.get(), target.x(), target.y());
    EXPECT_EQ(Ms(item->StartTime()), Ms(WeekAt(2, 9)));
    EXPECT_NE(View->FindDisplayItem(item, 0, 4), nullptr);
    EXPECT_EQ(View->FindDisplayItem(item, 0, 4)->Offset(), 0.0);
}

TEST_F(WeekPlannerTest, todaysBoxCarriesTheAccentBarInTheNewLook) {
    View->SetWeekStart(wsMonday);
    View->SetDate(WeekTestWednesday);
    View->SetNewLookProperty(true);
    View->UpdateRowHeights();
    View->PaintBuffer();
    const QImage& img = View->BackBuffer();
    const QRect today = View->BoxRect(2), other = View->BoxRect(1);
    const QColor accent = ToQColor(AccentColor());
    // Box 2 is today because SetUp froze the clock on the Wednesday. The sample lies two pixels
    // below the top edge, and the same spot in Tuesday's box shows that the bar belongs to today
    // alone.
    EXPECT_EQ(img.pixelColor(today.x() + today.width() / 2, today.y() + 2), accent);
    EXPECT_NE(img.pixelColor(other.x() + other.width() / 2, other.y() + 2), accent);
}

TEST_F(WeekPlannerTest, aSpanningCaptionThatFitsIsCentredAndATimedOneIsNot) {
    View->SetWeekStart(wsMonday);
    View->SetDate(WeekTestWednesday);
    TSPPlanItem* span = Add(QStringLiteral("Fair"), WeekAt(-1), WeekAt(2), true);
    TSPPlanItem* timed = Add(QStringLiteral("Call"), WeekAt(1, 9), WeekAt(1, 10));
    // Without times the captions consist of the titles alone, so the ink measured below is just
    // the word.
    View->SetShowTimesMode(stmNone);
    View->PaintBuffer();
    const QImage& img = View->BackBuffer();
    // The columns of the caption's ink inside the line's text rectangle.
    auto ink = [&](const QRect& R, int& From, int& To) {
        const QColor fill = img.pixelColor(R.x() + 1, R.y() + 1);
        From = -1;
        To = -1;
        for (int x = R.x(); x < R.x() + R.width(); ++x)
            for (int y = R.y(); y < R.y() + R.height(); ++y)
                if (img.pixelColor(x, y) != fill) {
                    if (From < 0) From = x;
                    To = x;
                    break;
                }
    };
    int from, to;
    // Thursday was painted last for the spanning item: its text rectangle.
    const QRect spanText = span->DrawRect;
    ink(spanText, from, to);
    ASSERT_GE(from, 0);
    const int centre = spanText.x() + spanText.width() / 2;
    // The two pixels of tolerance allow for the blank space beside the letters and for integer
    // halving.
    EXPECT_LE(std::abs((from + to) / 2 - centre), 2) << "centred";
    const QRect timedText = timed->DrawRect;
    ink(timedText, from, to);
    ASSERT_GE(from, 0);
    EXPECT_LE(from - timedText.x(), 2) << "left-aligned";
}

// The end moves by the number of boxes the pointer crossed and keeps its time of day: from
// Wednesday 17:00 two boxes on is Friday 17:00.
TEST_F(WeekPlannerTest, resizingAnItemsEndMovesItByWholeDays) {
    View->SetWeekStart(wsMonday);
    View->SetDate(WeekTestWednesday);
    int saves = 0;
    Source.OnItemSave = [&](QObject*, TSPPlanItem*) { ++saves; };
    TSPPlanItem* item = Add(QStringLiteral("Trip"), WeekAt(0, 9), WeekAt(0, 17));
    const QRect r = ItemRect(item, 2);
    // Two pixels inside the right end lies within the three-pixel zone that stands for the item's
    // end.
    const QPoint edge(r.x() + r.width() - 2, r.center().y());
    ASSERT_EQ(View->GetItemHit(item, edge), ihBottom);
    auto send = [&](QEvent::Type Type, QPoint Pt, Qt::MouseButtons Held) {
        QMouseEvent e(Type, QPointF(Pt), View->mapToGlobal(QPointF(Pt)),
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held, Qt::NoModifier);
        QApplication::sendEvent(View.get(), &e);
    };
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    ASSERT_EQ(View->ItemResize(), irEnd);
    send(QEvent::MouseMove, Inside(4), Qt::LeftButton);
    EXPECT_EQ(Ms(item->EndTime()), Ms(WeekAt(2, 17))) << "two boxes on: two days later";
    send(QEvent::MouseMove, Inside(1), Qt::LeftButton);
    // Tuesday 17:00 would be before the start on Wednesday 9:00, so the move is refused and the
    // last valid end stays.
    EXPECT_EQ(Ms(item->EndTime()), Ms(WeekAt(2, 17))) << "not before the start";
    send(QEvent::MouseButtonRelease, Inside(1), Qt::NoButton);
    // The release stores the last valid end once, even though the pointer was over a refused day
    // at that moment.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(Ms(item->StartTime()), Ms(WeekAt(0, 9)));
}
