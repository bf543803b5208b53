// The month grid on the embedded database: its cells per first day of the
// week and neighbour-month flags, the colours of busy days, holidays, the
// selection, the hover, today and a drop target read back from its pixels,
// the keys, wheel and buttons, the month menu and drops by module.
#include "modules/today/tests/CalendarFrameFixture.h"

#include "core/db/SQLLog.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QWidgetAction>

namespace {

using vexatest::CalendarFrameTest;

// "week:d d d d d d d" with "." for an empty cell.
QString CalendarFrameTestRow(const TCalendarFrame& Frame, int Row) {
    QStringList days;
    // Column 0 of the grid holds the week number, so the days are read from columns 1 to 7.
    for (int col = 1; col < 8; ++col) {
        const QString text = Frame.CalendarSG->Cells(col, Row);
        days << (text.isEmpty() ? QStringLiteral(".") : text);
    }
    // The week number stays visible even when all the days are blank: a row with only its number
    // gives "9:. . . . . . .", and a wholly empty one ":. . . . . . .".
    return Frame.CalendarSG->Cells(0, Row) + u':' + days.join(u' ');
}

// FirstDay counts from Monday as 0, so 6 puts Sunday in column 1. First and Last tell whether days
// of the previous and the next month fill the free cells. In March 2026 the month starts on a
// Sunday in column 1, so First has nothing to add there; in May 2024, which starts on a Wednesday,
// it adds 29 and 30.
TEST_F(CalendarFrameTest, cellsFollowTheFirstDayOfTheWeekAndTheNeighbourMonthFlags) {
    struct Case {
        const char* Name;
        int FirstDay, Year, Month;
        bool First, Last;
        const char* Header;
        std::vector<const char*> Rows;
    };
    const Case cases[] = {
        // 28 days from a Monday: four rows, the fifth only its week number, the sixth empty.
        {"February 2027", 0, 2027, 2, false, false, "Mo Tu We Th Fr Sa Su",
         {"5:1 2 3 4 5 6 7", "6:8 9 10 11 12 13 14", "7:15 16 17 18 19 20 21", "8:22 23 24 25 26 27 28",
          "9:. . . . . . .", ":. . . . . . ."}},
        {"February 2027 with the next month", 0, 2027, 2, false, true, "Mo Tu We Th Fr Sa Su",
         {"5:1 2 3 4 5 6 7", "6:8 9 10 11 12 13 14", "7:15 16 17 18 19 20 21", "8:22 23 24 25 26 27 28",
          "9:1 2 3 4 5 6 7", "10:8 9 10 11 12 13 14"}},
        // Sunday first: the week numbers are those of each row's Monday.
        {"March 2026 from Sunday", 6, 2026, 3, true, false, "Su Mo Tu We Th Fr Sa",
         {"10:1 2 3 4 5 6 7", "11:8 9 10 11 12 13 14", "12:15 16 17 18 19 20 21", "13:22 23 24 25 26 27 28",
          "14:29 30 31 . . . .", ":. . . . . . ."}},
        {"May 2024 without the previous month", 0, 2024, 5, false, false, "Mo Tu We Th Fr Sa Su",
         {"18:. . 1 2 3 4 5", "19:6 7 8 9 10 11 12", "20:13 14 15 16 17 18 19", "21:20 21 22 23 24 25 26",
          "22:27 28 29 30 31 . .", ":. . . . . . ."}},
        {"May 2024 with both", 0, 2024, 5, true, true, "Mo Tu We Th Fr Sa Su",
         {"18:29 30 1 2 3 4 5", "19:6 7 8 9 10 11 12", "20:13 14 15 16 17 18 19", "21:20 21 22 23 24 25 26",
          "22:27 28 29 30 31 1 2", "23:3 4 5 6 7 8 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first day of the week is program-wide state, so it is set before the frame is built
        // and filled.
        SetFirstDayOfWeek(c.FirstDay);
        // OpenFrame replaces Host, and the frame of the previous case dies with its old host. A
        // frame pointer is therefore good only until the next call.
        TCalendarFrame* f = OpenFrame(TDateTime::EncodeDate(c.Year, c.Month, 1), TDateTime::EncodeDate(c.Year, c.Month, 1));
        f->SetFirstLast(c.First, c.Last);
        f->UpdateCalendar();
        QStringList header;
        for (int col = 1; col < 8; ++col) header << f->CalendarSG->Cells(col, 0);
        EXPECT_EQ(header.join(u' '), QString::fromLatin1(c.Header));
        for (int row = 1; row <= 6; ++row)
            EXPECT_EQ(CalendarFrameTestRow(*f, row), QString::fromLatin1(c.Rows[size_t(row - 1)])) << row;
        EXPECT_EQ(f->DateLab->text(), QString::number(c.Month) + QStringLiteral("-month  ") + QString::number(c.Year));
    }
}

// A lone frame takes its column width from its own width: 216 pixels give 26, 150 give 18. A
// stacked frame 300 pixels wide still has 26-pixel columns and leaves the rest as margins: 47
// pixels on the left mean a grid of about 206. Rows do not depend on the width; 200 - 4 - 26 - 2
// leaves 168, or 24 pixels for each of the seven.
TEST_F(CalendarFrameTest, aStandAloneFrameSizesByItsWidthAndAStackedOneCentresItsGridInTheParent) {
    struct Case {
        bool StandAlone;
        int ParentWidth, FrameWidth;
        int ColWidth, GridLeft;
    };
    for (const Case& c : {Case{true, 300, 216, 26, 0}, Case{true, 300, 150, 18, 0}, Case{false, 300, 300, 26, 47},
                          Case{false, 150, 150, 18, 4}}) {
        SCOPED_TRACE(testing::Message() << c.StandAlone << " " << c.ParentWidth << " " << c.FrameWidth);
        TCalendarFrame* f = OpenFrame(TDateTime::EncodeDate(2024, 5, 1), TDateTime::EncodeDate(2024, 5, 10), c.StandAlone);
        // The host gets its width before the frame does, so that the parent's width is already
        // final when the frame lays itself out.
        Host->resize(c.ParentWidth, 200);
        f->resize(c.FrameWidth, 200);
        EXPECT_EQ(f->CalendarSG->ColWidth(), c.ColWidth);
        EXPECT_EQ(f->CalendarSG->x(), c.GridLeft);
        // Seven rows share the grid's height under the 26-pixel title.
        EXPECT_EQ(f->CalendarSG->RowHeight(), (200 - 4 - 26 - 2) / 7);
        EXPECT_EQ(f->DateLab->height(), 26);
    }
}

TEST_F(CalendarFrameTest, inANarrowFrameTheNumbersAndNamesStayInsideTheirCells) {
    // 150 pixels give 18-pixel columns: two digits at the usual size would
    // reach into the next cell.
    TCalendarFrame* f = OpenFrame(TDateTime::EncodeDate(2024, 5, 1), TDateTime::EncodeDate(2024, 5, 1), true);
    Host->resize(300, 200);
    f->resize(150, 200);
    // The pixel checks below mean something only at this column width, so the test stops here if
    // the layout gives another one.
    ASSERT_EQ(f->CalendarSG->ColWidth(), 18);
    const QImage image = f->CalendarSG->grab().toImage();
    const QColor base = f->CalendarSG->palette().color(QPalette::Base);
    // Rows 0 (names) and 3-5 (two-digit days, no selection, no today).
    for (int row : {0, 3, 4, 5})
        for (int col = 1; col < TCalendarGrid::ColCount; ++col) {
            const QRect cell = f->CalendarSG->CellRect(col, row);
            // QRect's right() is the last pixel inside the cell, so both samples belong to this
            // cell. Ink in either column means that the text touches its border. Two pixels at the
            // top and a few at the bottom are left out.
            for (int x : {cell.left(), cell.right()})
                for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y)
                    ASSERT_EQ(image.pixelColor(x, y), base) << "row " << row << " col " << col << " x " << x;
        }
}

// DayHeaderText counts the days from 1 for Sunday, like the ShortDayNames list, and is static, so
// no frame is opened here.
TEST_F(CalendarFrameTest, dayHeadersTellApartNamesThatShareTheirFirstFourCharacters) {
    EXPECT_EQ(TCalendarFrame::DayHeaderText(1), QStringLiteral("Su"));
    EXPECT_EQ(TCalendarFrame::DayHeaderText(7), QStringLiteral("Sa"));
    TFormatSettings fs = *FormatSettings();
    // With "WeekSu" the first two letters would give "We", the same as for Monday and Wednesday.
    // The header takes the two letters after the shared "Week" instead, which gives "Su".
    fs.ShortDayNames = {QStringLiteral("WeekSu"), QStringLiteral("WeekMo"), QStringLiteral("Tue"),
                        QStringLiteral("WeekWe"), QStringLiteral("Thu"),    QStringLiteral("Fri"),
                        QStringLiteral("Sat")};
    // The format settings are program-wide; the next SetUp of this fixture puts its own day names
    // back.
    SetFormatSettings(fs);
    EXPECT_EQ(TCalendarFrame::DayHeaderText(1), QStringLiteral("Su"));
    EXPECT_EQ(TCalendarFrame::DayHeaderText(4), QStringLiteral("We"));
    // Not longer than four characters: the first two.
    EXPECT_EQ(TCalendarFrame::DayHeaderText(3), QStringLiteral("Tu"));
}

// May 2024 begins on a Wednesday, so two blank cells precede day 1, and day d sits at offset d + 1
// counted from 0. For the 15th that is 16: 16 / 7 = 2 gives row 3, and the remainder 2 gives
// column 3.
TEST_F(CalendarFrameTest, busyDaysHolidaysSelectionHoverTodayAndDropTargetAreDrawn) {
    AddEvent(TDateTime::EncodeDate(2024, 5, 15), true);   // a holiday on a Wednesday
    AddEvent(TDateTime::EncodeDate(2024, 5, 16), false);  // a busy Thursday
    AddEvent(TDateTime::EncodeDate(2024, 5, 18), false);  // a busy Saturday
    // The fixture starts in module 0, where a drag over the grid is refused; the drop target below
    // needs the calendar module.
    CurrentModule = 1;
    TCalendarFrame* f = OpenFrame(TDateTime::EncodeDate(2024, 5, 1), TDateTime::EncodeDate(2024, 5, 20));
    // The hover and the drag are separate states, set through the handlers without real mouse
    // events. Both must be in place before the picture is taken, and the drag must leave the
    // hovered cell as it is.
    f->CalendarSGMouseMove(f->CalendarSG->CellRect(6, 2).center());   // hover Saturday 11 May
    ASSERT_TRUE(f->CalendarSGDragOver(f->CalendarSG->CellRect(5, 3).center()));  // drag over Friday 17 May
    const QColor grey(0xD0, 0xD0, 0xD0), red(0xFF, 0, 0), text(0x44, 0x44, 0x44);
    const QPalette& pal = f->CalendarSG->palette();
    const QColor base = pal.color(QPalette::Base), highlight = pal.color(QPalette::Highlight);
    struct Case {
        const char* Name;
        int Col, Row;
        QColor Background, Font;
    };
    // Background and number colour are decided separately. Events make the cell grey; a holiday or
    // a day outside Monday to Friday makes the number red. So the holiday on a Wednesday and the
    // busy Saturday look alike, while the empty Sunday is red on the plain background. The
    // selection replaces both colours.
    const Case cases[] = {
        {"holiday on a work day", 3, 3, grey, red},
        {"busy work day", 4, 3, grey, text},
        {"busy Saturday", 6, 3, grey, red},
        {"empty Sunday", 7, 3, base, red},
        {"selected Monday", 1, 4, highlight, pal.color(QPalette::HighlightedText)},
        {"hovered Saturday", 6, 2, QColor(0xED, 0xEB, 0xE9), red},
        {"today, a Friday", 5, 2, base, text},
    };
    // One picture serves all the cases, so it also shows that the states do not disturb each
    // other.
    const QImage image = f->CalendarSG->grab().toImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QRect cell = f->CalendarSG->CellRect(c.Col, c.Row);
        // Beside the number, inside the rounded corners.
        EXPECT_EQ(image.pixelColor(cell.left() + 2, cell.center().y()), c.Background);
        EXPECT_EQ(f->CellFontColor(c.Col, c.Row), c.Font);
    }
    // Today's bar under its number, two pixels above the cell's bottom.
    const QRect today = f->CalendarSG->CellRect(5, 2);
    EXPECT_EQ(image.pixelColor(today.center().x(), today.bottom() - 4), highlight);
    // The pixel row just above the cell's bottom edge must stay plain, so the bar does not reach
    // the edge.
    EXPECT_EQ(image.pixelColor(today.center().x(), today.bottom() - 1), base);
    // The drop target's frame on the cell's edge.
    const QRect target = f->CalendarSG->CellRect(5, 3);
    EXPECT_EQ(image.pixelColor(target.left(), target.center().y()), QColor(0xF7, 0xC0, 0x5B));
    // Two pixels further in the background shows again: the target is framed, not filled, and 17
    // May has no events that would turn it grey.
    EXPECT_EQ(image.pixelColor(target.left() + 2, target.center().y()), base);
    // Busy days carry their counts, holidays the mark.
    EXPECT_EQ(f->CalendarSG->Objects(3, 3), 1000001);
    // The holiday's 1000001 is a mark of 1000000 plus its one event. An ordinary busy day holds
    // the bare count, so code that shows a number has to take the mark off first.
    EXPECT_EQ(f->CalendarSG->Objects(4, 3), 1);
    EXPECT_EQ(f->CalendarSG->Objects(5, 3), 0);
}

TEST_F(CalendarFrameTest, theDarkThemeHasItsOwnMarksNumbersAndArrows) {
    Settings::Options::Theme = 1;
    AddEvent(TDateTime::EncodeDate(2024, 5, 16), false);
    TCalendarFrame* f = OpenFrame(TDateTime::EncodeDate(2024, 5, 1), TDateTime::EncodeDate(2024, 5, 20));
    // Both neighbour months are switched on because two of the cases below lie in them: cell (1,
    // 1) is 29 April and cell (7, 6) is 9 June.
    f->SetFirstLast(true, true);
    const QImage image = f->CalendarSG->grab().toImage();
    const QRect busy = f->CalendarSG->CellRect(4, 3), selected = f->CalendarSG->CellRect(1, 4);
    EXPECT_EQ(image.pixelColor(busy.left() + 2, busy.center().y()), QColor(0x42, 0x42, 0x42));
    EXPECT_EQ(image.pixelColor(selected.left() + 2, selected.center().y()), QColor(0x00, 0x67, 0xB0));
    struct Case {
        int Col, Row;
        QColor Font;
    };
    // A work day, a Sunday, the selected day, a work day and a Sunday of the neighbour months.
    for (const Case& c : {Case{4, 3, Qt::white}, Case{7, 3, QColor(0xFF, 0x8E, 0x8E)}, Case{1, 4, Qt::white},
                          Case{1, 1, QColor(0x99, 0x99, 0x99)}, Case{7, 6, QColor(0xF9, 0xC7, 0xDD)}})
        EXPECT_EQ(f->CellFontColor(c.Col, c.Row), c.Font) << c.Col << "," << c.Row;
    // QImage's comparison also looks at the pixel format, and an image taken from a pixmap can
    // have another one than the list's. Both are converted first, so only the pixels decide.
    EXPECT_EQ(f->NextMonthBtn->icon().pixmap(14, 20).toImage().convertToFormat(QImage::Format_ARGB32),
              f->TBXImageList1->Image(3).convertToFormat(QImage::Format_ARGB32));
}

// Whatever the input, the outcome is the same: the selected day moves, the month follows it, the
// day is selected in the grid and OnDateChanged fires once.
TEST_F(CalendarFrameTest, keysWheelAndMonthButtonsMoveTheSelectedDay) {
    enum TInput { Key, Wheel, Prev, Next };
    struct Case {
        const char* Name;
        TInput Input;
        // The Qt key for a key case, the wheel's angle for a wheel case (120 is one notch, which
        // moves one week), and unused for the buttons.
        int Key;
        bool StandAlone;
        TDateTime From, To;
    };
    const auto d = [](int y, int m, int day) { return TDateTime::EncodeDate(y, m, day); };
    // Page Up and Page Down keep the day of the month unless the new month is too short: 31 March
    // 2024 gives 29 February, 31 January 2025 gives 28 February. The month buttons go to the first
    // day instead. With May shown and 20 August selected, "previous" is 1 April for a lone frame
    // and 1 July for a stacked one.
    const Case cases[] = {
        {"Left", Key, Qt::Key_Left, true, d(2024, 5, 1), d(2024, 4, 30)},
        {"Right", Key, Qt::Key_Right, true, d(2024, 5, 31), d(2024, 6, 1)},
        {"Up", Key, Qt::Key_Up, true, d(2024, 5, 10), d(2024, 5, 3)},
        {"Down", Key, Qt::Key_Down, true, d(2024, 5, 28), d(2024, 6, 4)},
        {"Page Up", Key, Qt::Key_PageUp, true, d(2024, 3, 31), d(2024, 2, 29)},
        {"Page Down from 31 January", Key, Qt::Key_PageDown, true, d(2025, 1, 31), d(2025, 2, 28)},
        {"wheel up", Wheel, 120, true, d(2024, 5, 10), d(2024, 5, 3)},
        {"wheel down", Wheel, -120, true, d(2024, 5, 10), d(2024, 5, 17)},
        // A stand-alone frame steps from its month, a stacked one from the selected day.
        {"previous month alone", Prev, 0, true, d(2024, 8, 20), d(2024, 4, 1)},
        {"next month alone", Next, 0, true, d(2024, 8, 20), d(2024, 6, 1)},
        {"previous month stacked", Prev, 0, false, d(2024, 8, 20), d(2024, 7, 1)},
        {"next month stacked", Next, 0, false, d(2024, 12, 20), d(2025, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The grid opens on May 2024 in every case, even if the selected day lies elsewhere. The
        // keys start from the selected day, not from the month shown.
        TCalendarFrame* f = OpenFrame(TDateTime::EncodeDate(2024, 5, 1), c.From, c.StandAlone);
        int changes = 0;
        // The handler is set after OpenFrame, so the calls that set up the frame are not counted.
        f->OnDateChanged = [&](TCalendarFrameBase*, TDateTime) { ++changes; };
        switch (c.Input) {
        case Key: QTest::keyClick(f->CalendarSG, Qt::Key(c.Key)); break;
        case Wheel: {
            const QPointF at = f->CalendarSG->CellRect(3, 3).center();
            QWheelEvent wheel(at, f->CalendarSG->mapToGlobal(at), QPoint(), QPoint(0, c.Key), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // sendEvent delivers the event before it returns, so the event may live on the stack
            // and the result can be checked at once.
            QApplication::sendEvent(f->CalendarSG, &wheel);
            break;
        }
        case Prev: f->PrevMonthBtn->click(); break;
        case Next: f->NextMonthBtn->click(); break;
        }
        EXPECT_DOUBLE_EQ(f->SelectedDate().Value(), c.To.Value());
        int y, m, day;
        c.To.DecodeDate(y, m, day);
        // The month is kept as its first day, so the expected date is cut down to day 1 before
        // comparing.
        EXPECT_DOUBLE_EQ(f->Month().Value(), TDateTime::EncodeDate(y, m, 1).Value());
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(f->CalendarSG->HasSelection());
    }
}

TEST_F(CalendarFrameTest, onlyShownDaysCanBeClickedAndTheButtonsRepeatWhileHeld) {
    TCalendarFrame* f = OpenFrame(TDateTime::EncodeDate(2024, 5, 1), TDateTime::EncodeDate(2024, 5, 10));
    QList<TDateTime> clicks, doubles;
    f->OnDateClick = [&](TCalendarFrameBase*, TDateTime Date) { clicks << Date; };
    f->OnDateDblClick = [&](TCalendarFrameBase*, TDateTime Date) { doubles << Date; };
    // 30 April is blank with the previous month off: nothing changes.
    QTest::mouseClick(f->CalendarSG, Qt::LeftButton, {}, f->CalendarSG->CellRect(2, 1).center());
    EXPECT_DOUBLE_EQ(f->SelectedDate().Value(), TDateTime::EncodeDate(2024, 5, 10).Value());
    EXPECT_TRUE(clicks.isEmpty());
    // Column 3 of the first row is Wednesday 1 May, the first cell with a day in it.
    QTest::mouseClick(f->CalendarSG, Qt::LeftButton, {}, f->CalendarSG->CellRect(3, 1).center());
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_DOUBLE_EQ(clicks[0].Value(), TDateTime::EncodeDate(2024, 5, 1).Value());
    EXPECT_EQ(f->CalendarSG->SelCol(), 3);
    EXPECT_EQ(f->CalendarSG->SelRow(), 1);
    QTest::mouseDClick(f->CalendarSG, Qt::LeftButton, {}, f->CalendarSG->CellRect(3, 1).center());
    EXPECT_EQ(doubles.size(), 1);
    // A selected day outside the shown days leaves none selected; the month stays.
    f->SetSelectedDate(TDateTime::EncodeDate(2024, 7, 1));
    // This differs from the keys and buttons, which bring the month along: setting the date from
    // code leaves the grid where it is.
    EXPECT_FALSE(f->CalendarSG->HasSelection());
    EXPECT_DOUBLE_EQ(f->Month().Value(), TDateTime::EncodeDate(2024, 5, 1).Value());
    // A button held for two seconds steps at 800, 1050, 1300, 1550 and 1800 milliseconds, and once
    // more when released.
    for (QToolButton* b : {f->PrevMonthBtn, f->NextMonthBtn}) {
        EXPECT_TRUE(b->autoRepeat());
        EXPECT_EQ(b->autoRepeatDelay(), 800);
        EXPECT_EQ(b->autoRepeatInterval(), 250);
        // Without focus on the buttons the grid keeps it, so the arrow keys go on working after a
        // click on them.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
}

// The menu offers nine months with the shown one in the middle, so item i stands for the shown
// month plus i - 4. Item 6 over March is May; item 0 over February 2025 is October 2024. The day
// comes from the selected date, even one outside the shown month, and is cut to the month's
// length: 31 December gives 28 February.
TEST_F(CalendarFrameTest, theMonthMenuOpensOverTheTitleAndKeepsTheDayOfTheMonth) {
    struct Case {
        const char* Name;
        TDateTime Month, Selected;
        int Item;
        TDateTime Expected;
    };
    const auto d = [](int y, int m, int day) { return TDateTime::EncodeDate(y, m, day); };
    const Case cases[] = {
        {"May from a grid of March", d(2024, 3, 1), d(2024, 1, 10), 6, d(2024, 5, 10)},
        {"February across the year end", d(2025, 2, 1), d(2024, 12, 31), 4, d(2025, 2, 28)},
        {"the first item, back in the old year", d(2025, 2, 1), d(2025, 2, 15), 0, d(2024, 10, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCalendarFrame* f = OpenFrame(c.Month, c.Selected);
        // A press without a release is enough to open the menu.
        QTest::mousePress(f->DateLab, Qt::LeftButton, {}, f->DateLab->rect().center());
        // The press returns while the menu is open, and the window may take a moment to appear, so
        // the test waits for it up to two seconds.
        ASSERT_TRUE(QTest::qWaitFor([f] { return f->MonthsPM->isVisible(); }, 2000));
        const QList<QAction*> actions = f->MonthsPM->actions();
        ASSERT_EQ(actions.size(), 9);
        EXPECT_EQ(f->MenuItemMonth(4), c.Month);
        // The middle item lies over the title.
        const QRect middle = f->MonthsPM->actionGeometry(actions[4]).translated(f->MonthsPM->pos());
        // The menu is a window of its own, so its position is already in screen coordinates; the
        // title's centre has to be mapped to them before the two can be compared.
        const QPoint title = f->DateLab->mapToGlobal(f->DateLab->rect().center());
        EXPECT_LE(std::abs(middle.center().y() - title.y()), 8);
        EXPECT_LE(std::abs(middle.center().x() - title.x()), 8);
        // The click goes to the widget inside the menu item, not to the menu. The cast holds only
        // as long as the menu's items are widget actions.
        QWidget* item = static_cast<QWidgetAction*>(actions[c.Item])->defaultWidget();
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
        EXPECT_FALSE(f->MonthsPM->isVisible());
        EXPECT_DOUBLE_EQ(f->SelectedDate().Value(), c.Expected.Value());
    }
}

// One frame serves all the cases while CurrentModule changes under it, so the module has to be
// looked up at the time of the drag, not when the frame is made.
TEST_F(CalendarFrameTest, dropsOnADayOnlyWhileTheCalendarModuleIsShown) {
    TCalendarFrame* f = OpenFrame(TDateTime::EncodeDate(2024, 5, 1), TDateTime::EncodeDate(2024, 5, 10));
    QList<TDateTime> drops;
    f->OnDropToDate = [&](TCalendarFrameBase*, TDateTime Date, const QString&) { drops << Date; };
    QMimeData task;
    task.setData(QStringLiteral("application/x-vexa-task"), QByteArray("7"));
    QMimeData foreign;
    // Carries the same "7" as the task, but as plain text: the format decides, not the content.
    foreign.setText(QStringLiteral("7"));
    const QPoint friday = f->CalendarSG->CellRect(5, 3).center();
    const QPoint blank = f->CalendarSG->CellRect(1, 1).center();
    struct Case {
        const char* Name;
        int Module;
        const QMimeData* Data;
        QPoint At;
        bool Accepted;
    };
    const Case cases[] = {
        {"the Today module", 0, &task, friday, false},
        {"the calendar module", 1, &task, friday, true},
        {"a blank cell", 1, &task, blank, false},
        {"a foreign format", 1, &foreign, friday, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CurrentModule = c.Module;
        drops.clear();
        // Qt passes the move and the drop on to the widget that accepted the enter event, so the
        // three have to be sent in this order.
        QDragEnterEvent enter(c.At, Qt::MoveAction | Qt::CopyAction, c.Data, Qt::LeftButton, {});
        QApplication::sendEvent(f->CalendarSG, &enter);
        EXPECT_EQ(enter.isAccepted(), c.Accepted);
        QDragMoveEvent move(c.At, Qt::MoveAction | Qt::CopyAction, c.Data, Qt::LeftButton, {});
        QApplication::sendEvent(f->CalendarSG, &move);
        EXPECT_EQ(move.isAccepted(), c.Accepted);
        // -1 means that no cell is a drop target; 5 is the Friday column.
        EXPECT_EQ(f->FDragCol, c.Accepted ? 5 : -1);
        // Taken between the move and the drop, because the drop clears the target and its frame
        // with it.
        const QImage image = f->CalendarSG->grab().toImage();
        const QRect cell = f->CalendarSG->CellRect(5, 3);
        EXPECT_EQ(image.pixelColor(cell.left(), cell.center().y()) == QColor(0xF7, 0xC0, 0x5B), c.Accepted);
        QDropEvent drop(QPointF(c.At), Qt::MoveAction | Qt::CopyAction, c.Data, Qt::LeftButton, {});
        QApplication::sendEvent(f->CalendarSG, &drop);
        // Stops the test on a wrong count, since the next check reads the first entry of the list.
        ASSERT_EQ(drops.size(), c.Accepted ? 1 : 0);
        if (c.Accepted) {
            EXPECT_DOUBLE_EQ(drops[0].Value(), TDateTime::EncodeDate(2024, 5, 17).Value());
        }
        // The target must be cleared after a refused drag too, or the next case would start with
        // an old mark.
        EXPECT_EQ(f->FDragCol, -1);
    }
}

TEST_F(CalendarFrameTest, theHintCountsTheDaysItemsWithoutHolidayMarkAndTwelveRedrawsOfCachedMonthsRunNoSQL) {
    // With a holiday among them the two events give the cell 1000002; the hint must drop the mark
    // and say "2 items".
    AddEvent(TDateTime::EncodeDate(2024, 5, 16), false);
    AddEvent(TDateTime::EncodeDate(2024, 5, 16), true);
    TCalendarFrame* f = OpenFrame(TDateTime::EncodeDate(2024, 5, 1), TDateTime::EncodeDate(2024, 5, 10));
    EXPECT_EQ(f->CellHintText(4, 3), QStringLiteral("2 items"));
    EXPECT_EQ(f->CellHintText(5, 3), QString());
    f->CalendarSGMouseMove(f->CalendarSG->CellRect(4, 3).center());
    EXPECT_EQ(f->FHotCol, 4);
    EXPECT_EQ(f->FHotRow, 3);
    f->CalendarSGMouseLeave();
    EXPECT_EQ(f->FHotCol, -1);
    // The hover above may have brought up a hint, which is taken down before the second half of
    // the test.
    HideItemHint();

    // The first month builds the cache around its first day (200 days each way).
    f->SetMonth(TDateTime::EncodeDate(2024, 6, 1));
    int steps = 0;
    SetSQLStepHookForTesting([&steps](const QString&) { ++steps; });
    // Emptying the day counts forces the next update to read the database. The steps counted there
    // prove that the hook works; without them the zero at the end would prove nothing.
    ResetDaySummary();
    f->UpdateCalendar();
    EXPECT_GT(steps, 0);
    steps = 0;
    // Runs from December 2023 (i = 0: 2023 + 11 / 12 and 11 % 12 + 1) to November 2024 (i = 11:
    // 2023 + 22 / 12 and 22 % 12 + 1). 200 days around 1 June 2024 reach from 14 November 2023 to
    // 18 December 2024, so all twelve grids, with their neighbour days, lie inside the cache.
    for (int i = 0; i < 12; ++i) f->SetMonth(TDateTime::EncodeDate(2023 + (11 + i) / 12, (11 + i) % 12 + 1, 1));
    // The hook refers to the local counter, so it has to be removed before the test ends.
    SetSQLStepHookForTesting({});
    EXPECT_EQ(steps, 0);
    EXPECT_DOUBLE_EQ(f->Month().Value(), TDateTime::EncodeDate(2024, 11, 1).Value());
}

} // namespace
