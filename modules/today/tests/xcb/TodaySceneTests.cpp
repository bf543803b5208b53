// The main window opened on the Today view of a small database on a real X
// server (Xvfb): the server's picture of the window shows today's box of the
// events pane in its frame colour and a day with events in the side panel's
// month grid on its grey background. The picture goes to the test output folder.
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Task.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/today/CalendarFrame.h"
#include "modules/today/SubCalFrm.h"
#include "modules/today/TasksSubFrm.h"
#include "modules/today/ToDosSubFrm.h"
#include "modules/today/TodayFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/tests/ShellDBFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace {

// A date value counts days, so 10.0 / 24 puts the scene at ten in the morning; whole numbers would
// divide to 0 and leave midnight.
const TDateTime SceneNow = TDateTime::EncodeDate(2026, 6, 17) + 10.0 / 24;
const TDateTime SceneToday = TDateTime::EncodeDate(2026, 6, 17);

TDateTime SceneAt(TDateTime Day, int Hour) {
    // The hour becomes a part of a day in floating point: hour 9 adds 9 / 24.0 = 0.375.
    return TDateTime(Day.Value() + Hour / 24.0);
}

QString SceneOutputFolder() {
    const QString folder = qEnvironmentVariable("VEXA_TEST_OUTPUT_DIR", QDir::tempPath());
    QDir().mkpath(folder);
    return folder;
}

// Pixels of exactly Color inside Area of Image.
int ScenePixels(const QImage& Image, const QRect& Area, QColor Color) {
    int count = 0;
    // Clipping keeps the loops inside the image. An area wholly outside gives an empty rectangle,
    // whose bottom lies above its top, so the count stays 0.
    const QRect r = Area.intersected(Image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Image.pixelColor(x, y) == Color) ++count;
    return count;
}

class TodaySceneTest : public vexashelltest::ShellDBTest {
protected:
    void SetUp() override {
        // The skip leaves SetUp before the base class has set anything up, yet the test framework
        // still calls TearDown, which therefore makes the same check.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        SetPixelsPerInch(96);
        ShellDBTest::SetUp();
        // The events are dated from the same constants, so the scene does not depend on the day
        // the test runs.
        TDateTime::SetClockForTesting(SceneNow);
        SetLangTexts({{121, QStringLiteral("Calendar")},
                      {803, QStringLiteral("Today")},
                      {2204, QStringLiteral("Yesterday")},
                      {2220, QStringLiteral("New event")},
                      {2221, QStringLiteral("New to-do")}});
        // Kept before it is changed, because TearDown writes this order back.
        FOrder = Settings::Layout::SubFormsOrder.Get();
        // The Today view with the mini-calendars in its side panel.
        QList<int> order = FOrder;
        while (order.size() < 8) order << 0;
        // The padding above makes this index valid even when the saved order is empty; a saved
        // list of three gets five zeros first.
        order[0] = 1;
        Settings::Layout::SubFormsOrder.Set(order);
        Settings::Today::TasksPreview = 3;
        Settings::Today::TasksPreviewPrior = 0;
        TCalendarFrame::InstallFactory();
        InstallSubCalFrame();
        InstallToDosSubForm();
        InstallTodayModule();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        // The window goes first, while the settings, clock and database it was opened with still
        // stand.
        Form.reset();
        Settings::Layout::SubFormsOrder.Set(FOrder);
        Settings::Today::TasksPreview.Reset();
        Settings::Today::TasksPreviewPrior.Reset();
        TDateTime::ReleaseClockForTesting();
        ShellDBTest::TearDown();
        SetPixelsPerInch(0);
    }
    // The id is read after Store, and AddEvent takes it to tie its events to this calendar.
    qint32 AddCalendar(TDB& DB) {
        TCalendarList list(DB);
        TCalendar* c = list.AddNew();
        c->SetName(QStringLiteral("Work"));
        c->SetColor(0x3080F0);
        c->SetSelected(true);
        c->Store(false);
        return qint32(c->idItem());
    }
    void AddEvent(TDB& DB, qint32 Calendar, const QString& Title, TDateTime Start, TDateTime End) {
        TTaskList list(DB);
        TTask* e = list.AddNew();
        e->SetidCalendar(Calendar);
        e->SetTitle(Title);
        e->SetStartTime(Start);
        e->SetEndTime(End);
        e->Store(false);
    }
    // Reads the screen rather than rendering the widget, so it sees what the server really shows.
    // RGB32 has no transparency, which lets ScenePixels compare with opaque colours.
    QImage Grab() {
        return Form->screen()->grabWindow(Form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QList<int> FOrder;
};

TEST_F(TodaySceneTest, theTodayViewShowsTodaysFrameAndABusyDayInTheMonthGrid) {
    {
        // The block destroys this connection before the window is opened, so all rows are written
        // by then.
        std::unique_ptr<TDB> own = Connect(QStringLiteral("SYSDBA"));
        const qint32 work = AddCalendar(*own);
        // Stand-up is on 17 June and Review on 18 June: these make the two listed entries awaited
        // below. Workshop falls on 12 June and serves only the month grid.
        AddEvent(*own, work, QStringLiteral("Stand-up"), SceneAt(SceneToday, 9), SceneAt(SceneToday, 10));
        AddEvent(*own, work, QStringLiteral("Review"), SceneAt(SceneToday + 1, 14), SceneAt(SceneToday + 1, 15));
        // A busy day of the month away from today's selected cell.
        AddEvent(*own, work, QStringLiteral("Workshop"), SceneAt(SceneToday - 5, 9), SceneAt(SceneToday - 5, 12));
    }
    ASSERT_TRUE(Open(vmToday));
    Form->resize(1400, 1000);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    auto* today = dynamic_cast<TTodayForm*>(Form->FForms[vmToday]);
    ASSERT_TRUE(today);
    ASSERT_EQ(Form->FActiveForm, today);

    // The grabbed picture starts at the window's top left corner, so each widget's origin is
    // mapped to the window before its pixels are counted.
    const auto area = [this](QWidget* W) { return QRect(W->mapTo(Form.get(), QPoint(0, 0)), W->size()); };
    const QColor frame(0x36, 0x9C, 0xE2);
    const QColor busy(0xD0, 0xD0, 0xD0);
    QImage image;
    int framePixels = 0;
    int busyPixels = 0;
    // Painting needs the event loop, so the picture is taken again until all three conditions hold
    // or the limit runs out. The counts live outside the lambda for the failure message.
    const bool painted = vexauitest::SpinUntil(
        [&] {
            // The grids are looked up on each try, so one created late is found too. Hidden grids
            // are left out, since their area would show other widgets' pixels.
            const QList<TCalendarFrame*> grids = Form->findChildren<TCalendarFrame*>();
            image = Grab();
            framePixels = ScenePixels(image, area(today->TasksPan), frame);
            busyPixels = 0;
            for (TCalendarFrame* grid : grids)
                if (grid->isVisible()) busyPixels += ScenePixels(image, area(grid), busy);
            // Today's and tomorrow's events are listed.
            return today->FTasksSubForm->GetDisplayed().split(u',', Qt::SkipEmptyParts).size() == 2 &&
                   framePixels > 20 && busyPixels > 20;
        },
        30000);
    // Saved before the verdict and whatever it is, so a failed run also leaves its last picture.
    image.save(SceneOutputFolder() + QStringLiteral("/today-view.png"));
    EXPECT_TRUE(painted) << "frame pixels " << framePixels << ", busy-day pixels " << busyPixels;
}

} // namespace
