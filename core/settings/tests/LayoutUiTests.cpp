// The window layout is kept per desktop size: the same settings file started
// on one screen, then on two, then on one again. Each start is a copy of
// this program on the offscreen platform with its own screen set-up (the
// platform's screens cannot change within one process); it opens a real
// main window at the stored bounds, moves it when asked, and saves.

#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

namespace L = Settings::Layout;

// These variables are how the test and its copy talk to each other: the test sets them in Start,
// and DISABLED_oneStart reads them.
const char* const IniVariable = "VEXA_LAYOUT_TEST_INI";
const char* const MoveVariable = "VEXA_LAYOUT_TEST_MOVE"; // "left,top,width,height"
const char* const ReportVariable = "VEXA_LAYOUT_TEST_REPORT";
const char* const DesktopVariable = "VEXA_LAYOUT_TEST_DESKTOP"; // "widthxheight"

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// Writes width and height, not the right and bottom edges, which in a QRect lie one less than left
// + width and top + height. RectFromText reads the same form back.
QString RectText(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

// Anything but four parts gives a null rectangle, and a part that is no number gives 0.
QRect RectFromText(const QString& text) {
    const QStringList p = text.split(u',');
    return p.size() == 4 ? QRect(p[0].toInt(), p[1].toInt(), p[2].toInt(), p[3].toInt()) : QRect();
}

// The state a start found on opening, taken before it moves or saves anything.
struct TReport {
    QString Section;
    QRect MainWindow;
    QRect TaskEditor;
    bool Maximized = false;
    QList<int> PaneWidths;
};

TReport ReadReport(const QString& fileName) {
    QFile f(fileName);
    TReport report;
    // Without a file the report keeps its default values; its empty section name then fails the
    // comparison in the test.
    if (!f.open(QIODevice::ReadOnly)) return report;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    report.Section = o.value("section").toString();
    report.MainWindow = RectFromText(o.value("main").toString());
    report.TaskEditor = RectFromText(o.value("taskEd").toString());
    report.Maximized = o.value("maximized").toBool();
    for (const QJsonValue& v : o.value("paneWidths").toArray())
        report.PaneWidths << v.toInt();
    return report;
}

// The starts of one test share Dir, and with it the settings file. Nothing else carries the layout
// from one start to the next.
class MainFormLayout : public ::testing::Test {
protected:
    // One screen of 1920 x 1080, or that one and a second of 1280 x 1024
    // to its right.
    QString ScreenConfig(bool twoScreens) {
        QJsonArray screens;
        auto screen = [](const char* name, int x, int w, int h) {
            return QJsonObject{{"name", name},         {"x", x},      {"y", 0},
                               {"width", w},           {"height", h}, {"logicalDpi", 96},
                               {"logicalBaseDpi", 96}, {"dpr", 1}};
        };
        screens << screen("First", 0, 1920, 1080);
        // The second screen begins where the first one ends, so the desktop is 1920 + 1280 = 3200
        // wide and as high as the taller screen, 1080.
        if (twoScreens) screens << screen("Second", 1920, 1280, 1024);
        const QString name = Dir.File(twoScreens ? "two.json" : "one.json");
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"synchronousWindowSystemEvents", true},
                                          {"windowFrameMargins", false},
                                          {"screens", screens}})
                    .toJson());
        return name;
    }

    // Starts a copy of this program for one start of VexaPro's settings.
    TReport Start(bool twoScreens, const QString& move = QString()) {
        // Each start has a report file of its own, so a copy that writes none cannot be credited
        // with the report of an earlier start.
        const QString report = Dir.File(QStringLiteral("report%1.json").arg(++FStarts));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + ScreenConfig(twoScreens));
        env.insert(IniVariable, Dir.File("Vexa.ini"));
        env.insert(ReportVariable, report);
        env.insert(DesktopVariable, twoScreens ? "3200x1080" : "1920x1080");
        // The copy inherits the environment of this process, so a value that may already be there
        // has to be removed.
        if (!move.isEmpty())
            env.insert(MoveVariable, move);
        else
            env.remove(MoveVariable);
        QProcess child;
        child.setProcessEnvironment(env);
        // With both channels merged, the failure messages of the copy appear in the output shown
        // below.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter must name the test below exactly, and it needs the first switch as well,
        // because a disabled test is skipped even when the filter selects it.
        child.start(
            QCoreApplication::applicationFilePath(),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=MainFormLayoutChild.DISABLED_oneStart"});
        EXPECT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        return ReadReport(report);
    }

    vexatest::TempFolder Dir;

private:
    int FStarts = 0;
};

} // namespace

TEST_F(MainFormLayout, sectionFollowsTheDesktopSize) {
    const QRect moved(40, 30, 900, 700);
    // The report shows the window before the move, while the move ends up in the settings file.
    // That is why the default position and the saved 40 both belong to this one start.
    const TReport first = Start(false, RectText(moved));
    EXPECT_EQ(first.Section, "MainForm 1920x1080");
    // A first start opens the main window at its default size, centred.
    EXPECT_EQ(first.MainWindow, QRect((1920 - 1300) / 2, (1080 - 750) / 2, 1300, 750));

    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(Dir.File("Vexa.ini")));
    EXPECT_EQ(ini.ReadString("MainForm 1920x1080", "Left"), "40");
    EXPECT_EQ(ini.ReadString("MainForm 1920x1080", "Width"), "900");
    EXPECT_EQ(ini.ReadString("MainForm 1920x1080", "TaskEdWidth"), "333");

    // A second monitor: another section, starting from the defaults.
    const TReport wide = Start(true, QStringLiteral("5,6,700,500"));
    EXPECT_EQ(wide.Section, "MainForm 3200x1080");
    // The window is centred on the first screen, at 310, and not on the whole desktop, where it
    // would be at (3200 - 1300) / 2 = 950.
    EXPECT_EQ(wide.MainWindow, QRect((1920 - 1300) / 2, (1080 - 750) / 2, 1300, 750));
    EXPECT_EQ(wide.TaskEditor.size(), QSize(920, 640));
    EXPECT_FALSE(wide.Maximized);
    // With round brackets this list is eight entries of 200 each, not the two numbers 8 and 200.
    EXPECT_EQ(wide.PaneWidths, QList<int>(8, 200));

    // Back to one monitor: the first layout returns.
    const TReport back = Start(false);
    EXPECT_EQ(back.Section, "MainForm 1920x1080");
    EXPECT_EQ(back.MainWindow, moved);
    EXPECT_EQ(back.TaskEditor, QRect(11, 22, 333, 444));
    EXPECT_TRUE(back.Maximized);
    EXPECT_EQ(back.PaneWidths, QList<int>(8, 260));

    // The object still holds the contents from after the first start, so the file is loaded again.
    // Both sections must be there: saving one leaves the other alone.
    ASSERT_TRUE(ini.LoadFromFile(Dir.File("Vexa.ini")));
    EXPECT_EQ(ini.ReadString("MainForm 3200x1080", "Left"), "5");
    EXPECT_EQ(ini.ReadString("MainForm 1920x1080", "Left"), "40");
}

// One start, run only by the test above in a copy of this program.
TEST(MainFormLayoutChild, DISABLED_oneStart) {
    ASSERT_FALSE(Env(IniVariable).isEmpty());
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The virtual size spans all screens. If the platform had not taken over the screen file, the
    // checks on section names would rest on the wrong desktop.
    ASSERT_EQ(QStringLiteral("%1x%2").arg(screen->virtualSize().width()).arg(screen->virtualSize().height()),
              Env(DesktopVariable));

    const vexatest::TempFolder temp;
    IniFileName = Env(IniVariable);
    TempDir = temp.Path() + u'/';
    PortableMode = true;
    // The settings, the temporary folder and the secrets are pointed at test folders before
    // LoadSettings runs, so that loading works with those and not with the user's own.
    TSecretStore::ResetForTests(temp.File("secrets"));
    LoadSettings();
    ASSERT_TRUE(StartAllowed);

    QWidget window;
    // The empty name stands for the main window; "TaskEd" below is the task editor.
    window.setGeometry(L::WindowBounds(QString()));
    window.show();
    const QString move = Env(MoveVariable);
    // The values are collected before the move below. Taken later, they would describe the new
    // layout and not the one that was loaded.
    QJsonObject report{
        {"section", L::LayoutSection()},
        {"main", RectText(window.geometry())},
        {"taskEd", RectText(L::WindowBounds("TaskEd"))},
        {"maximized", L::Maximized.Get()},
    };
    QJsonArray widths;
    for (int w : L::ShowSubWidth.Get())
        widths << w;
    report.insert("paneWidths", widths);
    QFile f(Env(ReportVariable));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(report).toJson());
    f.close();

    if (!move.isEmpty()) {
        window.setGeometry(RectFromText(move));
        // The pending events are handled before the geometry is read back, so the window's own
        // bounds are stored and not merely the requested ones.
        QCoreApplication::processEvents();
        L::SetWindowBounds(QString(), window.geometry());
        // The other values are changed for the single screen only. The start with two screens can
        // then show that it begins from defaults and inherits nothing from the first section.
        if (L::LayoutSection() == QLatin1String("MainForm 1920x1080")) {
            L::SetWindowBounds("TaskEd", QRect(11, 22, 333, 444));
            L::Maximized = true;
            L::ShowSubWidth = QList<int>(8, 260);
        }
        SaveSettings();
    }
    TSecretStore::ResetForTests();
}
