// The side bar's calendar block on the embedded database with its real
// events pane: columns and rows by size and by module, the shared day
// re-basing the grids, the splitter's snapping and the rows it stores.
#include "modules/today/SubCalFrm.h"
#include "modules/calendar/TasksForm.h"
#include "modules/today/TasksSubFrm.h"
#include "modules/today/tests/CalendarFrameFixture.h"
#include "core/utils/DesktopServices.h"
#include "ui/shell/ShellServices.h"

#include <QMouseEvent>
#include <cmath>
#include <QToolButton>
#include <QTreeView>

namespace {

// Adds to the calendar fixture a block in a host window and records what the block reports: picked
// days in Moved, double clicks in DoubleClicks. Both hooks are static members of the frame and
// capture the fixture, so TearDown must clear them before the fixture goes.
class SubCalFrameTest : public vexatest::CalendarFrameTest {
protected:
    void SetUp() override {
        CalendarFrameTest::SetUp();
        TSubCalFrame::CalendarDateChangedHook = [this](double Date) { Moved << TDateTime(Date); };
        TSubCalFrame::CalendarDateDblClickHook = [this] { ++DoubleClicks; };
    }
    void TearDown() override {
        TSubCalFrame::CalendarDateChangedHook = nullptr;
        TSubCalFrame::CalendarDateDblClickHook = nullptr;
        Settings::Layout::SubCalRowsNumber.Reset();
        CalendarFrameTest::TearDown();
    }
    TSubCalFrame* OpenBlock(int Width, int Height, int View = 0) {
        // Replacing the host deletes the earlier one together with its child block. Grid and pane
        // pointers taken from a previous OpenBlock are dead after this line.
        Host = std::make_unique<QWidget>();
        Host->setGeometry(100, 100, Width, Height);
        Block = new TSubCalFrame(Host.get());
        // The view selects which entry of the stored rows applies, so it is set before the block
        // gets its size and its data.
        Block->SetOwnerView(View);
        Block->setGeometry(0, 0, Width, Height);
        Host->show();
        Block->UpdateData();
        return Block;
    }
    // The months the grids show, in reading order, as "yyyy-mm".
    QStringList Months() const {
        QStringList out;
        // Capital MM is the month in Qt's date formats; small mm would give minutes.
        for (TCalendarFrame* grid : Block->Calendars()) out << grid->Month().ToQDate().toString(QStringLiteral("yyyy-MM"));
        return out;
    }
    void SendToSplitter(QEvent::Type Type, int GlobalY) {
        const QPointF global(150, GlobalY);
        // The local position is worked out anew for each event because the splitter moves during
        // the drag. On release the buttons argument is empty, as Qt no longer counts the released
        // button as held.
        QMouseEvent e(Type, Block->Splitter1->mapFromGlobal(global), global, Qt::LeftButton,
                      Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Block->Splitter1, &e);
    }
    // Drags the splitter by Delta pixels.
    void DragSplitter(int Delta) {
        // The start is read once, in global coordinates, one pixel below the splitter's top edge.
        // Later events are offsets from it, so Delta stays exact while the splitter moves
        // underneath.
        const int y = Block->Splitter1->mapToGlobal(QPoint(0, 1)).y();
        SendToSplitter(QEvent::MouseButtonPress, y);
        SendToSplitter(QEvent::MouseMove, y + Delta);
        SendToSplitter(QEvent::MouseButtonRelease, y + Delta);
    }

    // Owned by its parent widget, not by the fixture.
    TSubCalFrame* Block = nullptr;
    QList<TDateTime> Moved;
    int DoubleClicks = 0;
};

TEST_F(SubCalFrameTest, gridsFillTheWidthAndANarrowBarStillShowsOneAsWideAsTheBar) {
    struct Case {
        int Width;
        int Cols, GridWidth;
    };
    // A grid is 216 wide and 28 pixels are kept for margins: (500 - 28) / 216 gives 2 columns,
    // (700 - 28) / 216 gives 3. At 150 not even one fits, so a single grid shrinks to the bar's
    // width.
    for (const Case& c : {Case{150, 1, 150}, Case{300, 1, 216}, Case{500, 2, 216}, Case{700, 3, 216}}) {
        SCOPED_TRACE(c.Width);
        OpenBlock(c.Width, 400);
        EXPECT_EQ(Block->CalCols(), c.Cols);
        EXPECT_EQ(Block->CalRows(), 1);
        ASSERT_EQ(Block->Calendars().size(), c.Cols);
        EXPECT_EQ(Block->CalendarsCount(), c.Cols);
        TCalendarFrame* first = Block->Calendars().front();
        EXPECT_EQ(first->width(), c.GridWidth);
        EXPECT_TRUE(first->StandAlone());
        // Centred: the grids' left padding.
        if (c.Cols > 1) {
            // For 500 the spare is 472 - 432 = 40, half of it plus 14 puts the first grid at 34;
            // for 700 it is at 26.
            EXPECT_EQ(first->x(), (c.Width - 28 - c.Cols * 216) / 2 + 14);
        }
        // Only the first grid shows leading days, only the last trailing ones.
        EXPECT_TRUE(first->First());
        // With a single column the same grid is both first and last and shows the days at both
        // ends.
        EXPECT_EQ(first->Last(), c.Cols == 1);
        EXPECT_TRUE(Block->Calendars().back()->Last());
    }
}

// The grid that was used keeps its place and shows the new month; the others are counted from it.
// Page Down leads from 10 May to 10 June: in grid 0 the months then start at June, in grid 3 June
// stands last and they start three months earlier, at March. July clicked in grid 2 already stands
// there, so nothing shifts.
TEST_F(SubCalFrameTest, aPickedDayRebasesTheGridsAroundTheGridThatMoved) {
    // One entry per owner view. OpenBlock uses view 0 by default, so the 2 in front is the one
    // that counts here.
    Settings::Layout::SubCalRowsNumber = QList<int>{2, 1, 1, 1, 1, 1, 1, 1};
    struct Case {
        const char* Name;
        int Grid;
        bool PageDown;  // else a click on the 12th of the grid's month
        QStringList Months;
        TDateTime Day;
    };
    const auto list = [](std::initializer_list<const char*> Items) {
        QStringList out;
        for (const char* i : Items) out << QString::fromLatin1(i);
        return out;
    };
    const Case cases[] = {
        {"Page Down in the first grid", 0, true, list({"2024-06", "2024-07", "2024-08", "2024-09"}),
         TDateTime::EncodeDate(2024, 6, 10)},
        {"Page Down in the last grid", 3, true, list({"2024-03", "2024-04", "2024-05", "2024-06"}),
         TDateTime::EncodeDate(2024, 6, 10)},
        {"a click in the third grid", 2, false, list({"2024-05", "2024-06", "2024-07", "2024-08"}),
         TDateTime::EncodeDate(2024, 7, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Moved.clear();
        // A new block for each case brings the months back to May 2024, which the assertion below
        // confirms before anything is pressed.
        OpenBlock(500, 460);
        ASSERT_EQ(Block->CalRows(), 2);
        ASSERT_EQ(Block->CalCols(), 2);
        ASSERT_EQ(Months(), list({"2024-05", "2024-06", "2024-07", "2024-08"}));
        TCalendarFrame* grid = Block->Calendars()[c.Grid];
        if (c.PageDown) {
            QTest::keyClick(grid->CalendarSG, Qt::Key_PageDown);
        } else {
            // The 12th of July 2024, a Friday: row 2, column 5 with Monday first.
            QTest::mouseClick(grid->CalendarSG, Qt::LeftButton, {}, grid->CalendarSG->CellRect(5, 2).center());
        }
        EXPECT_EQ(Months(), c.Months);
        for (TCalendarFrame* g : Block->Calendars()) EXPECT_DOUBLE_EQ(g->SelectedDate().Value(), c.Day.Value());
        EXPECT_DOUBLE_EQ(Block->CurDate().Value(), c.Day.Value());
        // The calendar module hears of the day once; the events pane shows it.
        ASSERT_EQ(Moved.size(), 1);
        EXPECT_DOUBLE_EQ(Moved[0].Value(), c.Day.Value());
        EXPECT_DOUBLE_EQ(Block->TasksFrm()->SideBarDate().Value(), c.Day.Value());
    }
    // Taken from the last case's block, the one that is still alive.
    TCalendarFrame* grid = Block->Calendars().front();
    QTest::mouseDClick(grid->CalendarSG, Qt::LeftButton, {}, grid->CalendarSG->CellRect(3, 3).center());
    EXPECT_EQ(DoubleClicks, 1);
}

TEST_F(SubCalFrameTest, theGridsFollowTheDayTheCalendarModuleMovesTo) {
    Settings::Layout::SubCalRowsNumber = QList<int>{2, 1, 1, 1, 1, 1, 1, 1};
    InstallSubCalFrame();
    struct Case {
        const char* Name;
        TDateTime Date;
        QStringList Months;
    };
    // The first date lies within May to August, so the months stay as they are. The other two lie
    // outside, after and before, and their month becomes the first grid's. Two of the dates carry
    // a time of day, noon and six in the morning.
    const Case cases[] = {
        {"a day of a shown month", TDateTime::EncodeDate(2024, 7, 3) + 0.5,
         {QStringLiteral("2024-05"), QStringLiteral("2024-06"), QStringLiteral("2024-07"), QStringLiteral("2024-08")}},
        {"a day of a later month", TDateTime::EncodeDate(2024, 11, 15) + 0.25,
         {QStringLiteral("2024-11"), QStringLiteral("2024-12"), QStringLiteral("2025-01"), QStringLiteral("2025-02")}},
        {"a day of an earlier year", TDateTime::EncodeDate(2023, 1, 31),
         {QStringLiteral("2023-01"), QStringLiteral("2023-02"), QStringLiteral("2023-03"), QStringLiteral("2023-04")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Moved.clear();
        OpenBlock(500, 460);
        ASSERT_EQ(Months(), QStringList({QStringLiteral("2024-05"), QStringLiteral("2024-06"), QStringLiteral("2024-07"),
                                         QStringLiteral("2024-08")}));
        TTasksForm::SetCalendarDate(c.Date);
        // The block works with whole days, so the time of day must be gone from the grids, the
        // current date and the events pane.
        const double day = std::floor(c.Date.Value());
        EXPECT_EQ(Months(), c.Months);
        for (TCalendarFrame* g : Block->Calendars()) EXPECT_DOUBLE_EQ(g->SelectedDate().Value(), day);
        EXPECT_DOUBLE_EQ(Block->CurDate().Value(), day);
        EXPECT_DOUBLE_EQ(Block->TasksFrm()->SideBarDate().Value(), day);
        // Following is no pick of the user's: the module is not told back.
        EXPECT_TRUE(Moved.isEmpty());
    }
    // The callback is static and would outlast this test. It is cleared before the module's day is
    // put back to today, so that this last move does not reach the block.
    TTasksForm::CalendarDateMoved = nullptr;
    TTasksForm::SetCalendarDate(TDateTime::Today());
}

TEST_F(SubCalFrameTest, theEventsPaneListsTheDayPickedInAGrid) {
    const qint64 id = AddEvent(TDateTime::EncodeDate(2024, 5, 20), false);
    OpenBlock(300, 500);
    TCalendarFrame* grid = Block->Calendars().front();
    // Monday 20 May 2024: row 4, column 1.
    QTest::mouseClick(grid->CalendarSG, Qt::LeftButton, {}, grid->CalendarSG->CellRect(1, 4).center());
    EXPECT_DOUBLE_EQ(Block->TasksFrm()->SideBarDate().Value(), TDateTime::EncodeDate(2024, 5, 20).Value());
    // The displayed ids come as one comma-separated string. It is split before the search, because
    // a plain substring search would find 12 inside 112. The events are loaded in the background,
    // hence the wait of up to 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Block->TasksFrm()->GetDisplayed().split(u',').contains(QString::number(id)); },
                                20000));
    // The grid marks the busy day.
    EXPECT_EQ(grid->CalendarSG->Objects(1, 4), 1);
}

// A block in a hidden host (the side bar shows another pane) reads no events
// on its data update; it reads them once its host shows, and an update with
// nothing changed reads nothing again.
TEST_F(SubCalFrameTest, aBlockInAHiddenHostReadsItsEventsOnlyWhenItShows) {
    const qint64 id = AddEvent(TDateTime::Today(), false);
    Host = std::make_unique<QWidget>();
    Host->setGeometry(100, 100, 300, 500);
    auto* inner = new QWidget(Host.get());
    inner->setGeometry(0, 0, 300, 500);
    Block = new TSubCalFrame(inner);
    Block->setGeometry(0, 0, 300, 500);
    // Hidden before the host is shown, so the block has not been visible for a moment. The block
    // itself is not hidden; it is invisible because of its parent, as in a side bar that shows
    // another pane.
    inner->hide();
    Host->show();
    ASSERT_FALSE(Block->isVisible());
    // Threads are compared with this count and not with zero, as others may already be running.
    const int before = ModuleRefresh::TSyncThread::LiveCount();
    const auto listed = [&] { return Block->TasksFrm()->GetDisplayed().split(u',').contains(QString::number(id)); };
    Block->UpdateData();
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), before);
    EXPECT_FALSE(listed());
    inner->show();
    EXPECT_TRUE(QTest::qWaitFor(listed, 20000));
    // The list can be filled while the reading thread is still finishing. Without this wait the
    // thread could be counted in the next comparison.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ModuleRefresh::TSyncThread::LiveCount() == before; }, 20000));
    Block->UpdateData();
    // Read straight after the update, before events are processed: a reload would show up here as
    // one more live thread.
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), before);
    EXPECT_TRUE(listed());
}

TEST_F(SubCalFrameTest, theSplitterSnapsToWholeRowsAndStoresThemOrMinusOneAtTheBottom) {
    Settings::Layout::SubCalRowsNumber = QList<int>{1, 1, 1, 1, 1, 1, 1, 1};
    OpenBlock(300, 660);
    // The height that the grids and the events pane share; the splitter's own height is not part
    // of it.
    const int room = 660 - Block->Splitter1->height();
    struct Case {
        int NewSize, Expected;
    };
    // Whole rows, at most those that leave 50 pixels below; under 25 pixels left: the bottom.
    for (const Case& c : {Case{50, 200}, Case{290, 200}, Case{310, 400}, Case{590, 600}, Case{room - 30, 600},
                          Case{room - 24, room}})
        EXPECT_EQ(Block->Splitter1CanResize(c.NewSize), c.Expected) << c.NewSize;

    ASSERT_EQ(Block->CalendarsPan->height(), 200);
    // Starting from 200, this ends at room - 10. Ten pixels left are under the limit of 25, so the
    // splitter drops to the bottom.
    DragSplitter(room - 200 - 10);
    // The bottom is stored as -1 and not as the 3 rows shown at this height, which lets the number
    // of rows change later.
    EXPECT_EQ(Settings::Layout::SubCalRowsNumber.Get().value(0), -1);
    EXPECT_EQ(Block->CalendarsPan->height(), room);
    EXPECT_EQ(Block->CalRows(), 3);
    EXPECT_EQ(Block->TasksPan->height(), 0);
    // The rows follow the block's height while the setting is -1.
    Block->setGeometry(0, 0, 300, 900);
    EXPECT_EQ(Block->CalRows(), 4);
    // Aims at a height of 390, which snaps to 400, two rows. From here a fixed number is stored
    // again.
    DragSplitter(-(Block->CalendarsPan->height() - 390));
    EXPECT_EQ(Settings::Layout::SubCalRowsNumber.Get().value(0), 2);
    EXPECT_EQ(Block->CalRows(), 2);
    EXPECT_EQ(Block->CalendarsPan->height(), 400);
    EXPECT_EQ(Block->Splitter1->y(), 400);
    EXPECT_GT(Block->TasksPan->height(), 400);
}

TEST_F(SubCalFrameTest, eachModuleKeepsItsOwnRowsReadByTheSettingsRules) {
    // Entries missing, below 1 or -1.
    Settings::Layout::SubCalRowsNumber = QList<int>{2, 0, -1, -7, 3};
    struct Case {
        int View, Rows;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, -1}, Case{3, 1}, Case{4, 3}, Case{7, 1}})
        EXPECT_EQ(TSubCalFrame::SubCalRows(c.View), c.Rows) << c.View;
    OpenBlock(300, 700, 0);
    EXPECT_EQ(Block->CalRows(), 2);
    // At a width of 300 there is one column, so the number of grids equals the number of rows.
    EXPECT_EQ(Block->CalendarsCount(), 2);
    // The change of view must take effect by itself; no data update follows it.
    Block->SetOwnerView(1);
    EXPECT_EQ(Block->CalRows(), 1);
    EXPECT_EQ(Block->CalendarsCount(), 1);
    // Three rows wanted, but the events pane keeps 50 pixels: two fit.
    Block->SetOwnerView(4);
    // At a height of 700 three rows take 600, and what is left under the splitter is still at
    // least 50.
    EXPECT_EQ(Block->CalRows(), 3);
    Block->setGeometry(0, 0, 300, 600);
    EXPECT_EQ(Block->CalRows(), 2);
    EXPECT_EQ(Block->CalendarsPan->height(), 400);
}

// The first row's titles and the events pane's note at the side bar's
// narrowest width, its usual one and wide ones, with a tall and a short
// events pane: the arrow buttons, the title's room and the close button's
// corner do not overlap and lie inside the block; a title or a note that
// does not fit shows shortened with an ellipsis, never cut.
TEST_F(SubCalFrameTest, theTitlesKeepClearOfTheCloseButtonAndTheNoteIsWrappedOrShortened) {
    SetLangTexts({{3265, QStringLiteral("No events in the next %d days from %s")}});
    Settings::Layout::SubCalRowsNumber = QList<int>{1, 1, 1, 1, 1, 1, 1, 1};
    const QString ellipsis(QChar(0x2026));
    // Accepts the full text, or a beginning of it followed by the ellipsis. The ellipsis is
    // chopped off and the blank before it trimmed, so "No events in…" and "No events in …" both
    // pass for the note.
    const auto shortened = [&](const QString& Shown, const QString& Full) {
        return Shown == Full || (Shown.endsWith(ellipsis) && Full.startsWith(Shown.chopped(1).trimmed()));
    };
    const auto rectText = [](const QRect& R) {
        return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
    };
    // With one row of 200, the height 500 leaves the note plenty of room, while 262 leaves about
    // 60 pixels, where it may have to be shortened.
    for (const int height : {500, 262}) {
        for (const int width : {ScaleByDPI(123), ScaleByDPI(200), 260, 450, 700}) {
            SCOPED_TRACE(QStringLiteral("%1 x %2").arg(width).arg(height).toStdString());
            OpenBlock(width, height);
            // Layout requests posted by showing the block are carried out here, before positions
            // are read.
            QCoreApplication::processEvents();
            const QRect block = Block->rect();
            const QRect close = SideBarCloseButtonRect(*Block);
            ASSERT_TRUE(block.contains(close));
            // A widget's pos() is relative to its parent, so it is mapped from the parent. The
            // result is in block coordinates, the same as the close button's rectangle.
            const auto inBlock = [this](QWidget* Widget) {
                return QRect(Widget->parentWidget()->mapTo(Block, Widget->pos()), Widget->size());
            };
            for (TCalendarFrame* grid : Block->Calendars()) {
                SCOPED_TRACE(grid->Tag);
                const QRect prev = inBlock(grid->PrevMonthBtn);
                const QRect next = inBlock(grid->NextMonthBtn);
                // The label's contents rectangle is the room the text really has, without the
                // margins; the label itself may reach further.
                const QRect title(grid->DateLab->mapTo(Block, grid->DateLab->contentsRect().topLeft()),
                                  grid->DateLab->contentsRect().size());
                for (const QRect& r : {prev, next, title}) {
                    EXPECT_TRUE(block.contains(r)) << rectText(r);
                    EXPECT_FALSE(r.intersects(close)) << rectText(r);
                }
                EXPECT_FALSE(prev.intersects(next));
                EXPECT_FALSE(title.intersects(prev));
                EXPECT_FALSE(title.intersects(next));
                const QString shown = grid->DateLab->text();
                // Measured with the label's own font: a text wider than its room would be cut off
                // when painted, even if it ended in an ellipsis.
                EXPECT_LE(QFontMetrics(grid->DateLab->font(), grid->DateLab).horizontalAdvance(shown), title.width());
                EXPECT_TRUE(shortened(shown, grid->Title())) << shown.toStdString();
                // From 260 pixels on there is room for the whole title, so shortening it there
                // would be wrong although the check above lets it pass.
                if (width >= 260) EXPECT_EQ(shown, grid->Title());
            }
            // The note under the grids, line by line inside the list.
            TTasksSubForm* pane = Block->TasksFrm();
            // The note exists only after the events have been read and none were found, so its
            // text is empty at first.
            ASSERT_TRUE(QTest::qWaitFor([pane] { return !pane->EmptyWeekText().isEmpty(); }, 20000));
            QWidget* viewport = pane->TasksVT->viewport();
            const auto lines = pane->EmptyWeekLines();
            ASSERT_FALSE(lines.empty());
            const QFontMetrics metrics(pane->TasksVT->font(), pane->TasksVT);
            QStringList texts;
            for (const auto& [text, rect] : lines) {
                const QRect r(viewport->mapTo(Block, rect.topLeft()), rect.size());
                // The line rectangles are in viewport coordinates and are checked there first; for
                // the comparison with the close button they are mapped to the block.
                EXPECT_TRUE(viewport->rect().contains(rect)) << rectText(rect);
                EXPECT_TRUE(block.contains(r)) << rectText(r);
                EXPECT_FALSE(r.intersects(close));
                EXPECT_LE(metrics.horizontalAdvance(text), rect.width()) << text.toStdString();
                texts << text;
            }
            const QString note = pane->EmptyWeekText();
            // Lines are broken at blanks and the blank is dropped, so joining them with one blank
            // must give the note back, or its beginning if the last line was shortened.
            EXPECT_TRUE(shortened(texts.join(u' '), note)) << texts.join(u'|').toStdString();
            if (height >= 500) EXPECT_EQ(texts.join(u' '), note) << "room enough: wrapped, nothing left out";
        }
    }
}

} // namespace
