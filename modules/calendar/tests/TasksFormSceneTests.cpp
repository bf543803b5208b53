// The calendar module window in the month view on a real X server (Xvfb),
// in the light and the dark theme: the main window's picture is read back
// from the server, checked where the window paints its own colours, and
// written to the test output folder.
#include "modules/calendar/tests/TasksFormFixture.h"

#include "core/utils/DesktopServices.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTreeView>

namespace {

using namespace calendarwindowtest;

QString SceneOutputFolder() {
    const QString folder = qEnvironmentVariable("VEXA_TEST_OUTPUT_DIR", QDir::tempPath());
    QDir().mkpath(folder);
    return folder;
}

class TasksFormSceneTest : public TasksFormTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        SetPixelsPerInch(96);
        TasksFormTest::SetUp();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        TasksFormTest::TearDown();
        ApplyLightStyle();
        SetPixelsPerInch(0);
    }
    QImage Grab() {
        return Form->screen()->grabWindow(Form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(TasksFormSceneTest, theMonthViewOnTheServerInBothThemes) {
    const qint32 work = AddCalendar(QStringLiteral("Work"), 0x3080F0);
    const qint32 home = AddCalendar(QStringLiteral("Home"), 0x40C040);
    AddEvent(work, QStringLiteral("Stand-up"), At(TestToday, 9), At(TestToday, 9, 30));
    AddEvent(work, QStringLiteral("Planning"), At(TestToday + 1, 13), At(TestToday + 1, 15));
    AddEvent(home, QStringLiteral("Dentist"), At(TestToday - 2, 16), At(TestToday - 2, 17));
    AddEvent(home, QStringLiteral("Holiday trip"), TestToday + 5, TestToday + 8, false, true);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    Form->resize(1280, 900);
    w->SetTasksViewMode(2);
    ASSERT_TRUE(WaitShown({QStringLiteral("Stand-up"), QStringLiteral("Planning"), QStringLiteral("Dentist"),
                           QStringLiteral("Holiday trip")}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    w->UpdateStatusText();

    // An empty spot of the calendars list, in the main window's coordinates.
    const auto listPoint = [&] {
        QWidget* port = w->CalendarsVT->viewport();
        return port->mapTo(Form.get(), QPoint(port->width() / 2, port->height() - 4));
    };
    struct TTheme {
        bool Dark;
        const char* File;
        QColor List;
    } themes[] = {{false, "/calendar-month-light.png", QColor(0xF3, 0xF2, 0xF1)},
                  {true, "/calendar-month-dark.png", QColor(0x14, 0x14, 0x14)}};
    QImage pictures[2];
    for (int i = 0; i < 2; ++i) {
        const TTheme& t = themes[i];
        if (t.Dark) ApplyDarkStyle();
        else ApplyLightStyle();
        w->UpdateColors();
        w->update();
        QImage image;
        // The server's picture follows the painting; wait until it shows the theme.
        const bool painted = vexauitest::SpinUntil(
            [&] {
                image = Grab();
                return image.pixelColor(listPoint()) == t.List && calendarprobe::SourceCount(*w) == 4 &&
                       w->StatusText().startsWith(QStringLiteral("Items: 4"));
            },
            30000);
        image.save(SceneOutputFolder() + QString::fromLatin1(t.File));
        ASSERT_TRUE(painted) << t.File << " " << vexatest::S(image.pixelColor(listPoint()).name()) << " at "
                             << listPoint().x() << "," << listPoint().y() << " of " << image.width() << "x"
                             << image.height();
        pictures[i] = image;
    }
    EXPECT_NE(pictures[0], pictures[1]) << "the themes paint differently";
}

} // namespace
