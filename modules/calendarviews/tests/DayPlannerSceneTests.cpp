// The day view on a real X server (Xvfb): a work week with overlapping
// items, an all-day item and one across midnight, the clock fixed on the
// Wednesday. The window's picture is read back pixel by pixel and written
// to the test output folder.

#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerDrawing.h"
#include "modules/calendarviews/PlannerSource.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Xlib last: its macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Day 0 of the scene: the items and the clock are placed by their offset from this Monday, so day
// 2 is the Wednesday that counts as today.
const TDateTime SceneMonday = TDateTime::EncodeDate(2026, 3, 2);

// A date is a count of days with the time of day as its fraction, so minutes are divided by 1440:
// SceneAt(2, 10, 15) is Monday + 2 + 615/1440. Hour 0 gives the midnight on which a day begins.
TDateTime SceneAt(int Day, int Hour, int Minute = 0) {
    return SceneMonday.Value() + Day + (Hour * 60 + Minute) / 1440.0;
}

// Runs the event loop in short rounds until Done holds, because input sent through the X server
// arrives later and by way of that loop. Done is asked first, so a condition already met returns
// at once. The time limit is checked between rounds, so a handler that runs long can overrun it.
bool SceneSpinUntil(const std::function<bool()>& Done, int TimeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > TimeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Converts to TColor so that pixels can be compared exactly with ItemColor and AccentColor.
TColor ScenePixel(const QImage& Image, int X, int Y) {
    return FromQColor(Image.pixelColor(X, Y));
}

QString SceneOutputFolder() {
    const QString folder = qEnvironmentVariable("VEXA_TEST_OUTPUT_DIR", QDir::tempPath());
    QDir().mkpath(folder);
    return folder;
}

class DayPlannerSceneTest : public ::testing::Test {
protected:
    // The platform is tested before any global is touched. GTEST_SKIP leaves SetUp at that point,
    // yet TearDown still runs, so it has to repeat the test.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        SetPixelsPerInch(96);
        ApplyLightStyle();
        // Today's column and the height of the current-time line follow from the clock, so it is
        // fixed before the view exists.
        TDateTime::SetClockForTesting(SceneAt(2, 10, 15));
        FSaved = *FormatSettings();
        TFormatSettings fs = TFormatSettings::FromLocale(QLocale::c());
        fs.ShortTimeFormat = "hh:nn";
        SetFormatSettings(fs);

        View = std::make_unique<TSPDayPlanner>();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        View->setFont(font);
        View->SetNewLookProperty(true);
        View->SetSource(&Source);
        View->SetWeekStart(wsMonday);
        // A Wednesday is set on purpose: choosing the work week afterwards has to move the date
        // back to the week start given above, which the first test checks.
        View->SetDate(SceneAt(2, 0));
        View->SetViewMode(vmWorkWeek);
        Source.BeginUpdate();
        // First and Third only touch at 10:00 while Second overlaps both, so two lanes are enough.
        // Trip ends at Friday's midnight and thus covers Tuesday to Thursday.
        First = Add("First", SceneAt(2, 9), SceneAt(2, 10));
        Second = Add("Second", SceneAt(2, 9, 30), SceneAt(2, 10, 30));
        Third = Add("Third", SceneAt(2, 10), SceneAt(2, 11));
        Trip = Add("Trip", SceneAt(1, 0), SceneAt(4, 0), true);
        Night = Add("Night", SceneAt(3, 22), SceneAt(4, 2));
        Source.EndUpdate();
        // The connection is the one Qt itself uses and stays Qt's property, so it is not closed
        // here. On another platform the interface is null.
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        Display = x11 ? x11->display() : nullptr;
        ASSERT_NE(Display, nullptr);
        View->setGeometry(40, 40, 900, 640);
        View->show();
        // The pointer events of the drag test need a window that is really on the screen, and
        // show() alone does not wait for the server.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    }
    void TearDown() override {
        // The button is never left down for the next test.
        if (Display) {
            XTestFakeButtonEvent(Display, 1, False, CurrentTime);
            // Xlib buffers requests; without the flush the release could stay in the buffer.
            XFlush(Display);
        }
        // The view goes first, while the source it shows and the settings it was built under are
        // still in place.
        View.reset();
        // After a skip FSaved was never filled, so restoring it would replace the real settings
        // with an empty set.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        SetFormatSettings(FSaved);
        TDateTime::ReleaseClockForTesting();
        SetPixelsPerInch(0);
    }
    TSPPlanItem* Add(const QString& Title, TDateTime S, TDateTime E, bool AllDay = false) {
        return Source.AddItem({}, Title, {}, {}, S, E, AllDay, false, ItemColor, bsBusy, 0, {});
    }
    // A negative Col looks in the all-day strip, otherwise in that day's column. Items are matched
    // by pointer, and null means the item is not shown there.
    TSPDisplayItem* Shown(int Col, const TSPPlanItem* Item) const {
        TSPDisplayItems* list = Col < 0 ? View->GetDayItems(0) : View->GetColumnItems(Col);
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i)->Item() == Item) return list->Items(i);
        return nullptr;
    }
    QImage Grab(const char* Name) {
        // grab() paints the view into a pixmap, so changes made just before it are in the picture.
        // The result of saving is not checked: a folder that cannot be written does not fail the
        // test.
        const QImage image = View->grab().toImage();
        image.save(SceneOutputFolder() + QStringLiteral("/dayplanner-%1.png").arg(QLatin1String(Name)));
        return image;
    }
    // The item's fill right of its status strip and its busy strip, at mid height.
    void ExpectItemPixels(const QImage& Image, const TSPDisplayItem* D, const char* Name) {
        const QRect r = D->DisplayRect;
        // Wide enough that the two samples, 3 pixels from the left and 4 from the right, lie in
        // different parts of the item. A failed ASSERT leaves this helper only, not the test that
        // called it.
        ASSERT_GT(r.width(), 12) << Name;
        const int y = r.y() + r.height() / 2;
        EXPECT_EQ(ScenePixel(Image, r.x() + r.width() - 4, y), ItemColor) << Name << ": fill";
        // The strip at the left edge is checked for items of the time grid; an all-day item is
        // done after its fill.
        if (!D->Owner()->IsTimeGrid()) return;
        EXPECT_EQ(ScenePixel(Image, r.x() + 3, y), ScaleColor(ItemColor, 80)) << Name << ": busy strip";
    }

    void MoveTo(QPoint Global) {
        // The event passes through the X server, so Qt sees it as real input. Screen -1 is the one
        // the pointer is on. The last argument is a delay in milliseconds, and CurrentTime is 0,
        // meaning none.
        XTestFakeMotionEvent(Display, -1, Global.x(), Global.y(), CurrentTime);
        XFlush(Display);
    }
    // Presses or releases the left button wherever the pointer stands, so MoveTo has to come
    // first.
    void Button(bool Down) {
        XTestFakeButtonEvent(Display, 1, Down ? True : False, CurrentTime);
        XFlush(Display);
    }

    static constexpr TColor ItemColor = 0x80C0FF;
    ::Display* Display = nullptr;
    TFormatSettings FSaved;
    // Declared before View, so it is destroyed after it.
    TSPPlannerSource Source;
    std::unique_ptr<TSPDayPlanner> View;
    TSPPlanItem *First = nullptr, *Second = nullptr, *Third = nullptr, *Trip = nullptr, *Night = nullptr;
};

} // namespace

TEST_F(DayPlannerSceneTest, aWorkWeekIsPaintedAsLaidOut) {
    ASSERT_EQ(View->Columns().Count(), 5);
    EXPECT_EQ(View->Date().Value(), SceneAt(0, 0).Value());
    // Rows are half hours, so row 16 is 8:00 and the three morning items are in the picture.
    View->SetTopRow(16);
    const QImage image = Grab("morning");

    for (const auto& [item, name] : {std::pair{First, "9:00"}, {Second, "9:30"}, {Third, "10:00"}})
        ExpectItemPixels(image, Shown(2, item), name);
    ExpectItemPixels(image, Shown(-1, Trip), "all day");
    // Neighbouring lanes keep 3 pixels apart, and the gap is not the items' fill.
    const QRect a = Shown(2, First)->DisplayRect, b = Shown(2, Second)->DisplayRect;
    ASSERT_EQ(b.x() - (a.x() + a.width()), 3);
    // Four pixels below the 9:30 start of Second, First still stands beside it, so the gap is
    // sampled where both lanes are filled.
    const int gapY = b.y() + 4;
    for (int x = a.x() + a.width(); x < b.x(); ++x)
        EXPECT_NE(ScenePixel(image, x, gapY), ItemColor) << "gap pixel " << x;

    // Today's caption carries the accent bar.
    auto mid = [&](int Col) {
        const TSPPlannerColumn* c = View->Columns().Items(Col);
        return (c->Left() + c->Right()) / 2;
    };
    EXPECT_EQ(ScenePixel(image, mid(2), View->HeaderRect().y() + 1), AccentColor());
    EXPECT_NE(ScenePixel(image, mid(1), View->HeaderRect().y() + 1), AccentColor());

    // The current time, 10:15, is half way into row 20: dotted before today, solid on it.
    const int rowH = View->LineHeight() + 6;
    // Row 20 starts at 10:00 and 10:15 is half of its 30 minutes. With rows of 20 pixels and top
    // row 16 this gives 4 * 20 + 10 - 1 = 89 below the content's top, the upper of the line's two
    // pixels.
    const int y = View->ContentRect().y() + (20 - View->TopRow()) * rowH + int(std::nearbyint(0.5 * rowH)) - 1;
    // Counts accent pixels along one line of a column and returns them with the number looked at.
    // Four pixels are left out at both sides to keep clear of the column's edges.
    auto accentRun = [&](int Col, int Y) {
        const TSPPlannerColumn* c = View->Columns().Items(Col);
        int n = 0, total = 0;
        for (int x = c->Left() + 4; x < c->Right() - 4; ++x, ++total)
            n += ScenePixel(image, x, Y) == AccentColor();
        return std::pair{n, total};
    };
    for (int col : {0, 1}) {
        const auto [n, total] = accentRun(col, y);
        // A solid line would give the full count and a missing one 0, so the two bounds accept a
        // dotted pattern without fixing its exact step.
        EXPECT_GT(n, total / 4) << "dotted on day " << col;
        EXPECT_LT(n, total * 3 / 4) << "dotted on day " << col;
    }
    // On Wednesday the line runs solid and two pixels thick, over the items too.
    const TSPPlannerColumn* wed = View->Columns().Items(2);
    int solid = 0, total = 0;
    for (int x = wed->Left(); x < wed->Right() - 1; ++x, ++total)
        solid += ScenePixel(image, x, y) == AccentColor() && ScenePixel(image, x, y + 1) == AccentColor();
    EXPECT_EQ(solid, total);
    for (int col : {3, 4})
        EXPECT_EQ(accentRun(col, y).first, 0) << "no line after today";
}

TEST_F(DayPlannerSceneTest, theNightItemRunsFromThursdayEveningIntoFriday) {
    // A row past the end is clamped, which scrolls the grid to its last rows.
    View->SetTopRow(View->RowCount());
    const QImage evening = Grab("evening");
    const TSPDisplayItem* thursday = Shown(3, Night);
    ASSERT_TRUE(thursday);
    ExpectItemPixels(evening, thursday, "Thursday evening");
    QRect r;
    bool before, after;
    // Before and after report whether the item runs in from an earlier day or on into a later one.
    // The const_cast is needed because GetItemRect takes a non-const item.
    View->GetItemRect(const_cast<TSPDisplayItem*>(thursday), 3, 0, r, before, after);
    EXPECT_TRUE(after);
    EXPECT_EQ(r.y() + r.height(), View->ContentRect().y() + View->GetRowOffset(View->RowCount()) - 1)
        << "down to the grid's last row";
    View->SetTopRow(0);
    const QImage night = Grab("night");
    const TSPDisplayItem* friday = Shown(4, Night);
    ASSERT_TRUE(friday);
    ExpectItemPixels(night, friday, "Friday morning");
    View->GetItemRect(const_cast<TSPDisplayItem*>(friday), 4, 0, r, before, after);
    EXPECT_TRUE(before);
    EXPECT_EQ(r.y(), View->ContentRect().y());
}

TEST_F(DayPlannerSceneTest, aRealDragMovesTheNineOClockItemToThursdayAfternoon) {
    std::vector<std::pair<qint64, qint64>> saves;
    // Day fractions such as 14/24 are not exact in a double, so times are compared as whole
    // milliseconds, 86,400,000 to a day.
    Source.OnItemSave = [&](QObject*, TSPPlanItem* Saved) {
        saves.push_back({std::llrint(Saved->StartTime().Value() * 86400000.0),
                         std::llrint(Saved->EndTime().Value() * 86400000.0)});
    };
    View->SetTopRow(16);
    View->activateWindow();
    const QRect first = Shown(2, First)->DisplayRect;
    // 20 pixels in and 8 down lies past the leading strip and the top handle, so the press starts
    // a move and not a resize.
    const QPoint from = View->mapToGlobal(QPoint(first.x() + 20, first.y() + 8));
    const TSPPlannerColumn* thursday = View->Columns().Items(3);
    const int rowH = View->LineHeight() + 6;
    const QPoint to = View->mapToGlobal(
        QPoint(thursday->Left() + 20, View->ContentRect().y() + (28 - View->TopRow()) * rowH + 8));
    // From Wednesday 9:00 to Thursday 14:00 is 1 + 5/24 days, the offset the view has to reach.
    const double wanted = SceneAt(3, 14).Value() - SceneAt(2, 9).Value();
    MoveTo(from);
    // The button may go down only once the view has seen the pointer on the item; otherwise the
    // press could land at the old position.
    ASSERT_TRUE(SceneSpinUntil([&] { return View->ItemUnderMouse() == First; }, 10000));
    Button(true);
    ASSERT_TRUE(SceneSpinUntil([] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); }, 10000));
    // The pointer walks to Thursday 14:00 until the view shows the item there,
    // then lets go; the walk goes on inside the drag's own loop.
    int step = 0;
    bool released = false;
    QTimer walker;
    walker.setInterval(30);
    QObject::connect(&walker, &QTimer::timeout, [&] {
        if (released) return;
        // DragPlanner is this view only while its own drag is under way, and the offset has to
        // match to the millisecond.
        const bool there = View->DragPlanner() == View.get() &&
                           std::llabs(std::llrint((View->DragOffset - wanted) * 86400000.0)) == 0;
        if (step >= 20 && there) {
            released = true;
            Button(false);
            return;
        }
        // The walk takes 20 steps, a quarter of the way at step 5, and then stays at the target.
        // The one-pixel wobble from step % 2 keeps motion events coming there, since a pointer
        // that does not move sends none.
        const int k = std::min(++step, 20);
        MoveTo(from + (to - from) * k / 20 + QPoint(step % 2, 0));
        // After some 400 ticks of 30 ms, about 12 seconds, the button is let go anyway so that the
        // drag's loop can end before the 30-second limit below.
        if (step > 400) {
            released = true;
            Button(false);
        }
    });
    // The counters serve the failure message, which then shows how far the drag got.
    int starts = 0, overs = 0;
    View->OnStartDrag = [&](QObject*) { ++starts; };
    View->OnDragOver = [&](QObject*, QObject*, int, int, TDragState, bool&) { ++overs; };
    walker.start();
    ASSERT_TRUE(SceneSpinUntil([&] { return released && !View->Dragging() && !saves.empty(); }, 30000))
        << "steps " << step << ", offset " << View->DragOffset << ", starts " << starts << ", overs " << overs
        << ", selected " << View->SelectedCount();
    walker.stop();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].first, std::llrint(SceneAt(3, 14).Value() * 86400000.0)) << "Thursday 14:00:00.000";
    EXPECT_EQ(saves[0].second, std::llrint(SceneAt(3, 15).Value() * 86400000.0)) << "to 15:00, the length kept";
    ASSERT_TRUE(Shown(3, First));
    Grab("dropped");
}
