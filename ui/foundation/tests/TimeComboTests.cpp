// The time combo on the offscreen platform: typing hours and minutes in 24-
// and 12-hour formats, the arrow and letter keys with the grid shown and
// hidden, paste, no time, when the owner hears of changes, where the grid
// opens, and presses in both grid layouts. The formats are set here, never
// taken from the machine's locale.

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TimeComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = *FormatSettings();
        Use24();
        FForm = std::make_unique<QWidget>();
        FForm->setGeometry(100, 100, 300, 120);
        Combo = new TMyTimeCombo(FForm.get());
        Combo->setGeometry(10, 10, 120, 24);
        Other = new QLineEdit(FForm.get());
        Other->setGeometry(10, 50, 120, 24);
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        Combo->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        FForm.reset();
        SetFormatSettings(FSaved);
        TDateTime::ReleaseClockForTesting();
    }

    void Use24(const QString& ShortTime = QStringLiteral("hh:nn")) {
        TFormatSettings fs = FSaved;
        fs.TimeSeparator = u':';
        fs.ShortTimeFormat = ShortTime;
        fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
        fs.TimeAMString = QStringLiteral("AM");
        fs.TimePMString = QStringLiteral("PM");
        SetFormatSettings(fs);
    }
    void Use12() {
        TFormatSettings fs = FSaved;
        fs.TimeSeparator = u':';
        fs.ShortTimeFormat = QStringLiteral("h:nn AMPM");
        fs.LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
        fs.TimeAMString = QStringLiteral("AM");
        fs.TimePMString = QStringLiteral("PM");
        SetFormatSettings(fs);
    }

    // The combo at H:M with the focus on the given part.
    void Start(int H, int M, int Part) {
        Combo->SetTime(TDateTime::EncodeTime(H, M, 0, 0));
        Combo->SetTextValue();
        Combo->SetEditMode(Part == 1 ? 2 : 1); // a change of part starts a new number
        Combo->SetEditMode(Part);
    }
    // Keys go where the user's go: to the focused combo.
    void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) { QTest::keyClick(Combo, Qt::Key(K), Mods); }
    void Type(const char* Text) { QTest::keyClicks(Combo, QString::fromLatin1(Text)); }
    int Hours() const { return Combo->PickList()->HoursValue(); }
    int Minutes() const { return Combo->PickList()->MinutesValue(); }
    QString Text() const { return Combo->lineEdit()->text(); }

    TFormatSettings FSaved;
    std::unique_ptr<QWidget> FForm;
    TMyTimeCombo* Combo = nullptr;
    QLineEdit* Other = nullptr;
};

struct TimeComboTypingCase {
    bool Twelve;
    int H, M, Part;
    const char* Typed;
    const char* Text;
    int PartAfter;
};

TEST_F(TimeComboTest, typedDigitsFollowTheHourAndMinuteRules) {
    const TimeComboTypingCase cases[] = {
        {false, 10, 30, 1, "15", "15:30", 2}, // 1 then 5: fifteen, on to the minutes
        {false, 10, 30, 1, "35", "05:30", 2}, // 35 is no hour: 5
        {false, 10, 30, 1, "2", "02:30", 1},  // one digit of 24-hour time stays in the hours
        {false, 10, 30, 2, "45", "10:45", 2},
        {false, 10, 30, 2, "75", "10:05", 2}, // 75 is no minute: 5
        {false, 10, 30, 1, "1:7", "01:07", 2}, // ":" moves on
        {true, 10, 30, 1, "2", "2:30 AM", 2},  // 2 or more is a whole 12-hour hour
        {true, 13, 30, 1, "11", "11:30 PM", 2}, // afternoon: 1 then 1 gives 23
        {true, 13, 30, 1, "5", "5:30 PM", 2},
        {true, 10, 30, 1, "12", "12:30 PM", 2},
        // A whole time typed as written: the separator after complete hours
        // confirms the move to the minutes instead of passing them.
        {true, 10, 10, 1, "10:00", "10:00 AM", 2},
        {true, 15, 10, 1, "3:45", "3:45 PM", 2},
        {false, 9, 30, 1, "10:45", "10:45", 2},
        {false, 9, 30, 1, "7:05", "07:05", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + (c.Twelve ? " 12h" : " 24h"));
        if (c.Twelve)
            Use12();
        else
            Use24();
        Start(c.H, c.M, c.Part);
        Type(c.Typed);
        EXPECT_EQ(Text(), QString::fromLatin1(c.Text));
        EXPECT_EQ(Combo->EditMode(), c.PartAfter);
        EXPECT_NEAR(Combo->Time(), Hours() / 24.0 + Minutes() / 1440.0, 1e-9);
    }
}

TEST_F(TimeComboTest, typedPartIsSelected) {
    Start(10, 30, 1);
    EXPECT_EQ(Combo->lineEdit()->selectedText(), QStringLiteral("10"));
    Combo->SetEditMode(2);
    EXPECT_EQ(Combo->lineEdit()->selectedText(), QStringLiteral("30"));
    Combo->SetEditMode(3); // past the last part of 24-hour time: back to the hours
    EXPECT_EQ(Combo->EditMode(), 1);
    Use12();
    Start(15, 30, 3);
    EXPECT_EQ(Combo->lineEdit()->selectedText(), QStringLiteral(" PM"));
    Combo->SetEditMode(0); // below the first part: the last
    EXPECT_EQ(Combo->EditMode(), 3);
}

struct TimeComboArrowCase {
    bool Grid;
    bool NewLook;
    int H, M, Part, Key;
    int HAfter, MAfter;
};

TEST_F(TimeComboTest, arrowsStepHoursAndMinutes) {
    const TimeComboArrowCase cases[] = {
        {true, true, 10, 12, 2, Qt::Key_Up, 10, 15},    // next multiple of 5
        {true, true, 10, 55, 2, Qt::Key_Up, 10, 0},
        {false, false, 10, 12, 2, Qt::Key_Up, 10, 13},  // hidden: one minute
        {false, false, 10, 59, 2, Qt::Key_Up, 10, 0},
        {true, true, 10, 12, 2, Qt::Key_Down, 10, 10},  // previous multiple below
        {true, true, 10, 10, 2, Qt::Key_Down, 10, 5},
        {true, true, 10, 3, 2, Qt::Key_Down, 10, 0},
        {true, true, 10, 1, 2, Qt::Key_Down, 10, 0},
        {true, true, 10, 0, 2, Qt::Key_Down, 10, 55},   // from 0: 55
        {false, false, 10, 0, 2, Qt::Key_Down, 10, 59},
        {true, false, 10, 12, 2, Qt::Key_Up, 10, 10},   // classic grid: Up and Down exchanged
        {true, false, 10, 12, 2, Qt::Key_Down, 10, 15},
        {false, false, 23, 0, 1, Qt::Key_Up, 0, 0},
        {false, false, 0, 0, 1, Qt::Key_Down, 23, 0},
        {false, false, 7, 0, 1, Qt::Key_End, 23, 0},
        {false, false, 7, 20, 2, Qt::Key_Home, 7, 0},
        {true, true, 15, 0, 1, Qt::Key_Left, 3, 0},     // grid: Left takes an afternoon hour to the morning
        {true, true, 3, 0, 1, Qt::Key_Right, 15, 0},
        {false, false, 15, 0, 1, Qt::Key_Left, 15, 0},  // hidden: only the part moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.H << ":" << c.M << " key " << c.Key << " grid " << c.Grid);
        Combo->SetNewLook(c.NewLook);
        Start(c.H, c.M, c.Part);
        if (c.Grid) Combo->MyDropDown();
        Key(c.Key);
        EXPECT_EQ(Hours(), c.HAfter);
        EXPECT_EQ(Minutes(), c.MAfter);
        EXPECT_FALSE(Text().isEmpty());
        Combo->MyCloseUp();
    }
}

TEST_F(TimeComboTest, leftAndRightMoveBetweenPartsWithoutTheGrid) {
    Start(10, 30, 1);
    Key(Qt::Key_Right);
    EXPECT_EQ(Combo->EditMode(), 2);
    Key(Qt::Key_Right);
    EXPECT_EQ(Combo->EditMode(), 1);
    Key(Qt::Key_Left);
    EXPECT_EQ(Combo->EditMode(), 2);
}

TEST_F(TimeComboTest, twelveHourLettersAndHalfOfDay) {
    Use12();
    Start(15, 10, 1);
    EXPECT_EQ(Text(), QStringLiteral("3:10 PM"));
    Key(Qt::Key_A);
    EXPECT_EQ(Hours(), 3);
    EXPECT_EQ(Text(), QStringLiteral("3:10 AM"));
    EXPECT_EQ(Combo->EditMode(), 1);
    Key(Qt::Key_A); // already morning
    EXPECT_EQ(Hours(), 3);
    Key(Qt::Key_P);
    EXPECT_EQ(Hours(), 15);
    Combo->SetEditMode(3);
    Key(Qt::Key_Up);
    EXPECT_EQ(Hours(), 3);
    EXPECT_EQ(Combo->EditMode(), 3);
    Key(Qt::Key_Down);
    EXPECT_EQ(Hours(), 15);
    EXPECT_EQ(Combo->EditMode(), 3);
}

TEST_F(TimeComboTest, secondsOfTheShortFormatAreLeftOut) {
    for (const char* format : {"hh:nn:ss", "hh:nn:s"}) {
        SCOPED_TRACE(format);
        Use24(QString::fromLatin1(format));
        Combo->SetTime(TDateTime::EncodeTime(9, 5, 0, 0));
        Combo->SetTextValue();
        EXPECT_EQ(Text(), QStringLiteral("09:05"));
    }
}

TEST_F(TimeComboTest, noneTextAndEmptyTime) {
    Combo->SetNoneString(QStringLiteral("None"));
    Combo->SetNewLook(true);
    Start(23, 0, 1);
    Combo->MyDropDown();
    Key(Qt::Key_Up); // past 23 with None and the grid: no time
    EXPECT_TRUE(Text().isEmpty());
    Key(Qt::Key_Up); // from no time: 0:00, part hours with the grid
    EXPECT_EQ(Text(), QStringLiteral("00:00"));
    EXPECT_EQ(Combo->EditMode(), 1);
    Key(Qt::Key_Down); // below 0 with None and the grid: no time
    EXPECT_TRUE(Text().isEmpty());
    Key(Qt::Key_Down); // from no time with the grid: 23:00
    EXPECT_EQ(Text(), QStringLiteral("23:00"));
    Combo->MyCloseUp();
    Key(Qt::Key_Delete);
    EXPECT_TRUE(Text().isEmpty());
    Key(Qt::Key_Down); // hidden grid: 23:59 in the minutes
    EXPECT_EQ(Text(), QStringLiteral("23:59"));
    EXPECT_EQ(Combo->EditMode(), 2);

    Combo->SetNone();
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_FALSE(Combo->HasTime());
    EXPECT_EQ(Combo->Time(), 0.0);
    Key(Qt::Key_Up); // hidden grid: 0:00 in the minutes
    EXPECT_EQ(Text(), QStringLiteral("00:00"));
    EXPECT_EQ(Combo->EditMode(), 2);
    Combo->SetNone();
    Type("7"); // a digit without a time starts in the hours
    EXPECT_EQ(Text(), QStringLiteral("07:00"));
}

TEST_F(TimeComboTest, deleteWithoutNoneTextKeepsTheTime) {
    Start(8, 15, 1);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Text(), QStringLiteral("08:15"));
}

TEST_F(TimeComboTest, pasteReadsATimeAndIgnoresOtherText) {
    Combo->SetTime(TDateTime::EncodeDate(2026, 3, 4) + TDateTime::EncodeTime(8, 0, 0, 0));
    QApplication::clipboard()->setText(QStringLiteral("  14:45 \n"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("14:45"));
    EXPECT_EQ(Combo->Time(), TDateTime::EncodeDate(2026, 3, 4) + TDateTime::EncodeTime(14, 45, 0, 0));
    QApplication::clipboard()->setText(QStringLiteral("tomorrow at noon"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("14:45"));
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Text(), QStringLiteral("14:45"));
}

TEST_F(TimeComboTest, onChangeWaitsForFocusLossWhileFocused) {
    int changes = 0;
    Combo->OnChange = [&] { ++changes; };
    ASSERT_TRUE(Combo->hasFocus());
    ASSERT_EQ(QApplication::focusWidget(), Combo);
    Start(10, 0, 1);
    Type("1");
    EXPECT_EQ(changes, 0);
    Other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Combo->lineEdit()->selectedText(), QString());
    // Unfocused, a new time is reported at once, an unchanged one not at all.
    Combo->SetTime(TDateTime::EncodeTime(12, 0, 0, 0));
    EXPECT_EQ(changes, 2);
    Combo->SetTime(TDateTime::EncodeTime(12, 0, 0, 0));
    EXPECT_EQ(changes, 2);
}

TEST_F(TimeComboTest, focusLossClosesTheGrid) {
    Combo->MyDropDown();
    ASSERT_TRUE(Combo->GridShown());
    Other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Combo->GridShown());
}

TEST_F(TimeComboTest, enterAndF4ToggleTheGridAndKeysStayTheCombos) {
    Key(Qt::Key_F4);
    EXPECT_TRUE(Combo->GridShown());
    EXPECT_TRUE(Combo->PickList()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(Combo->PickList()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(Combo->hasFocus());
    Key(Qt::Key_F4);
    EXPECT_FALSE(Combo->GridShown());
    Key(Qt::Key_Return);
    EXPECT_TRUE(Combo->GridShown());
    // A key pressed in the grid is the combo's.
    Start(10, 0, 1);
    Combo->SetNewLook(true);
    QTest::keyClick(Combo->PickList(), Qt::Key_Up);
    EXPECT_EQ(Hours(), 11);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Combo->GridShown());
}

TEST_F(TimeComboTest, gridOpensBelowOrAboveNearTheBottom) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Combo->MyDropDown();
    EXPECT_EQ(Combo->PickList()->geometry().top(), Combo->mapToGlobal(QPoint(0, Combo->height())).y());
    EXPECT_EQ(Combo->PickList()->geometry().left(), Combo->mapToGlobal(QPoint(0, 0)).x());
    Combo->MyCloseUp();
    FForm->move(100, screen.bottom() - 60);
    QCoreApplication::processEvents();
    Combo->MyDropDown();
    EXPECT_EQ(Combo->PickList()->geometry().bottom() + 1, Combo->mapToGlobal(QPoint(0, 0)).y());
}

TEST_F(TimeComboTest, newLayoutEndsAtTheRightEdgeNearTheScreensEdge) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Combo->SetNewLook(true);
    FForm->move(screen.right() - 200, 100);
    QCoreApplication::processEvents();
    Combo->MyDropDown();
    EXPECT_EQ(Combo->PickList()->geometry().right() + 1, Combo->mapToGlobal(QPoint(Combo->width(), 0)).x());
}

TEST_F(TimeComboTest, classicLayoutHits) {
    Combo->SetNoneString(QStringLiteral("None"));
    Start(9, 0, 1);
    Combo->MyDropDown();
    TTimeSelector* grid = Combo->PickList();
    const int th = grid->THeight, hw = grid->HWidth;
    EXPECT_EQ(grid->height(), 14 * th + 1);
    EXPECT_EQ(grid->width(), 2 * hw + grid->MWidth + 1);
    auto rowY = [&](int Row) { return 1 + Row * th + th / 2; };
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(hw + 2, rowY(3))); // second column, row 3: 14
    EXPECT_EQ(Hours(), 14);
    EXPECT_TRUE(grid->CanClose);
    EXPECT_EQ(Text(), QStringLiteral("14:00"));
    EXPECT_EQ(Combo->EditMode(), 1);
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(2 * hw + 2, rowY(6))); // minutes 25
    EXPECT_EQ(Minutes(), 25);
    EXPECT_EQ(Combo->EditMode(), 2);
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(2, rowY(0))); // the titles
    EXPECT_FALSE(grid->CanClose);
    QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(2, rowY(0)));
    EXPECT_TRUE(grid->isVisible());
    QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(2, rowY(12))); // hour 11, then closing
    EXPECT_EQ(Hours(), 11);
    EXPECT_FALSE(grid->isVisible());
    Combo->MyDropDown();
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(2, rowY(13))); // None
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_FALSE(grid->isVisible());
}

TEST_F(TimeComboTest, newLayoutHitsInBothFormats) {
    TDateTime::SetClockForTesting(TDateTime::EncodeDate(2026, 5, 6) + TDateTime::EncodeTime(16, 42, 0, 0));
    Combo->SetNewLook(true);
    Combo->SetOKString(QStringLiteral("OK"));
    Combo->SetNowString(QStringLiteral("Now"));
    Combo->SetNoneString(QStringLiteral("None"));
    Start(9, 0, 1);
    Combo->MyDropDown();
    TTimeSelector* grid = Combo->PickList();
    EXPECT_EQ(grid->width(), grid->HWidth + ScaleByDPI(334));
    EXPECT_EQ(grid->height(), ScaleByDPI(121) + ScaleByDPI(40));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->HourCellRect(17).center());
    EXPECT_EQ(Hours(), 17);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->MinuteCellRect(9).center());
    EXPECT_EQ(Minutes(), 45);
    EXPECT_EQ(Text(), QStringLiteral("17:45"));
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(grid->CanClose);
    // None and OK sit side by side at the right, Now at the left.
    EXPECT_LT(grid->NoneRect().right(), grid->OKRect().left());
    EXPECT_LT(grid->NowRect().right(), grid->NoneRect().left());
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->NowRect().center());
    EXPECT_EQ(Text(), QStringLiteral("16:42"));
    EXPECT_FALSE(grid->isVisible());
    Combo->MyDropDown();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->OKRect().center());
    EXPECT_FALSE(grid->isVisible());
    Combo->MyDropDown();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->NoneRect().center());
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_FALSE(grid->isVisible());

    Use12();
    Start(9, 0, 1);
    Combo->MyDropDown();
    EXPECT_TRUE(grid->TwelveHours());
    // One row of hours; with an afternoon time a cell picks the afternoon hour.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->PMRect().center());
    EXPECT_EQ(Hours(), 21);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->HourCellRect(4).center());
    EXPECT_EQ(Hours(), 16);
    EXPECT_EQ(Text(), QStringLiteral("4:00 PM"));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->AMRect().center());
    EXPECT_EQ(Hours(), 4);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->HourCellRect(0).center());
    EXPECT_EQ(Hours(), 0);
    EXPECT_EQ(Text(), QStringLiteral("12:00 AM"));
    // Without a time, PM picks noon.
    Combo->SetNone();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->PMRect().center());
    EXPECT_EQ(Hours(), 12);
    EXPECT_EQ(Text(), QStringLiteral("12:00 PM"));
}

TEST_F(TimeComboTest, pressOutsideClosesTheGrid) {
    Combo->MyDropDown();
    ASSERT_TRUE(Combo->GridShown());
    QTest::mouseClick(FForm.get(), Qt::LeftButton, {}, QPoint(250, 100));
    EXPECT_FALSE(Combo->GridShown());
}

TEST_F(TimeComboTest, gridPaintsInBothLayouts) {
    // Painting touches every cell, radio mark and button.
    for (bool newLook : {false, true})
        for (bool twelve : {false, true}) {
            if (twelve)
                Use12();
            else
                Use24();
            Combo->SetNewLook(newLook);
            Combo->SetNoneString(QStringLiteral("None"));
            Combo->SetOKString(QStringLiteral("OK"));
            Combo->SetNowString(QStringLiteral("Now"));
            Start(13, 20, 1);
            Combo->MyDropDown();
            const QImage image = Combo->PickList()->grab().toImage();
            EXPECT_EQ(image.size(), Combo->PickList()->size() * Combo->PickList()->devicePixelRatio());
            // The current hour's cell carries the highlight.
            const QColor highlight = Combo->PickList()->palette().color(QPalette::Highlight);
            const QPoint at = newLook ? Combo->PickList()->HourCellRect(13).topLeft() + QPoint(1, 1)
                                      : QPoint(Combo->PickList()->HWidth + 1, 1 + 2 * Combo->PickList()->THeight + 1);
            EXPECT_EQ(image.pixelColor(at), highlight);
            Combo->MyCloseUp();
        }
}

} // namespace

namespace {

TEST_F(TimeComboTest, focusAndClicksSelectThePartUnderTheCaret) {
    Combo->SetTime(TDateTime::EncodeTime(10, 30, 0, 0));
    Other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Combo->lineEdit()->selectedText().isEmpty());
    QTest::keyClick(Other, Qt::Key_Tab);
    ASSERT_TRUE(Combo->hasFocus());
    EXPECT_FALSE(Combo->lineEdit()->selectedText().isEmpty());
    EXPECT_NE(Combo->lineEdit()->selectedText(), Text());
    // A click before the separator takes the hours, one after it the minutes.
    QLineEdit* edit = Combo->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(1, edit->height() / 2));
    EXPECT_EQ(Combo->EditMode(), 1);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("10"));
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 2, edit->height() / 2));
    EXPECT_EQ(Combo->EditMode(), 2);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("30"));
    // A double click is swallowed: the part stays selected.
    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 2, edit->height() / 2));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("30"));
}

} // namespace
