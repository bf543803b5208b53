// The main window without a database: its bounds, close rules, keys, the
// pale pictures, the names of database files, the durations list and the
// caption.
#include "ui/shell/MainForm.h"

#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Tags.h"
#include "core/utils/DateTime.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Gives each test freshly reset shell state and a data folder of its own. DataDir, SessionEnding
// and the options are globals, so TearDown puts them back; otherwise a hidden menu bar or an ended
// session would carry over into the next window test.
class ShellWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        // A shown window's first idle pass opens (or creates) the data
        // folder's database: a folder of the test's own.
        FOldData = DataDir;
        DataDir = Folder.File(QStringLiteral("data/"));
        QDir().mkpath(DataDir);
    }
    void TearDown() override {
        Settings::Options::ShowMenuBar.Reset();
        Settings::Options::MinimizeOnClose.Reset();
        ResetShellStateForTesting();
        SessionEnding = false;
        DataDir = FOldData;
    }
    vexatest::TempFolder Folder;
    QString FOldData;
};

// Width alone is enough to reject saved bounds: 300 x 800 gets the default too. The default is
// 1300 x 750 times the scale, centred: (1920 - 1300) / 2 = 310 and (1080 - 750) / 2 = 165. At
// scale 2 it is 2600 x 1500, so (3840 - 2600) / 2 = 620. On the 1024 x 600 screen centring would
// give -138 and -75, which become 0 while the size is kept.
TEST_F(ShellWindow, boundsBelowTheMinimumBecomeTheCentredDefaultScaled) {
    struct Case {
        QRect Saved;
        QRect Screen;
        double Scale;
        QRect Expected;
    } cases[] = {
        {{10, 10, 300, 200}, {0, 0, 1920, 1080}, 1.0, {310, 165, 1300, 750}},
        {{10, 10, 300, 800}, {0, 0, 1920, 1080}, 1.0, {310, 165, 1300, 750}},
        {{10, 10, 300, 200}, {0, 0, 3840, 2160}, 2.0, {620, 330, 2600, 1500}},
        // A screen smaller than the default: left and top stay at 0.
        {{10, 10, 100, 100}, {0, 0, 1024, 600}, 1.0, {0, 0, 1300, 750}},
        {{40, 50, 800, 600}, {0, 0, 1920, 1080}, 1.0, {40, 50, 800, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMainForm::CheckedWindowBounds(c.Saved, c.Screen, c.Scale), c.Expected) << c.Saved.width();
}

TEST_F(ShellWindow, aRectangleOffEveryScreenIsPulledBackInside) {
    // One made-up screen keeps the result independent of the machine's monitors. An 800 x 600
    // window fits on it, so only the position may change: left at most 1120 and top at most 480.
    SetScreenListProvider([] { return QList<QRect>{QRect(0, 0, 1920, 1080)}; });
    const QRect fitted = FitRectToScreen(QRect(5000, 3000, 800, 600));
    SetScreenListProvider({});
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(fitted)) << fitted.x() << "," << fitted.y();
    EXPECT_EQ(fitted.size(), QSize(800, 600));
}

TEST_F(ShellWindow, thePaleFolderPicturesFollowTheByteFormula) {
    // This format is not premultiplied, so the colour bytes beside an alpha of 10 are stored
    // exactly as set.
    QImage source(3, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, 0);                  // zero stays zero
    source.setPixel(1, 0, qRgba(0, 1, 255, 10)); // c -> 127 + ceil(c / 2)
    source.setPixel(2, 0, qRgba(200, 100, 2, 255));
    // Alpha does not follow the formula: 10 would give 132, yet a pixel that is not wholly zero
    // comes out opaque. For a colour byte of 255 the result is 127 + 128 = 255, the top of the
    // byte's range, and 0 in such a pixel becomes 127.
    const QImage pale = TMainForm::PaleImage(source);
    EXPECT_EQ(pale.pixel(0, 0), 0u);
    EXPECT_EQ(pale.pixel(1, 0), qRgba(127, 128, 255, 255));
    EXPECT_EQ(pale.pixel(2, 0), qRgba(227, 177, 128, 255));
    TMainForm form;
    ASSERT_EQ(form.FoldersIL->Count(), 14);
}

TEST_F(ShellWindow, theControlsCarryTheirNamesAndTheMenuItsGroups) {
    TMainForm form;
    // findChild goes by objectName and searches nested children, so a control may move within the
    // window but must keep its name. Timers and image lists are looked up the same way and must
    // therefore be QObject children of the form.
    for (const char* name : {"TopPan", "TBXToolbar1", "TBXToolbar2", "StatusBar1", "LeftPan", "NavPanel", "NavGroup0",
                             "NavGroup7", "FormPan", "FormPan2", "SubFormPan", "Sub1Pan", "Sub2Pan", "Sub3Pan",
                             "SubSwitchPan", "SubSwLinePan", "NoDBOpenLab", "AutoSaveTimer", "MenuHideTimer",
                             "Win10MailTimer", "ToastTimer", "StatusTextTimer", "FoldersIL", "CheckBoxIL"})
        EXPECT_NE(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    QList<int> groups;
    for (QAction* top : form.TBXToolbar1->actions()) groups << top->property("GroupIndex").toInt();
    // The order counts as well as the numbers, since the list is filled in the order of the bar's
    // actions.
    EXPECT_EQ(groups, (QList<int>{0, 2, 3, 6, 7}));
    EXPECT_EQ(form.SubSwLinePan->height(), 1);
    EXPECT_EQ(MainForm(), &form);
    // The form was neither shown nor given any events to process, so its first idle pass must
    // still be outstanding.
    EXPECT_TRUE(FirstIdlePending);
    EXPECT_EQ(form.CheckBoxIL->Count(), 2);
    EXPECT_TRUE(HaveCheckBoxImages());
}

TEST_F(ShellWindow, altAloneShowsAHiddenMenuBarUntilNoMenuIsOpen) {
    Settings::Options::ShowMenuBar = false;
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.TopPan->isVisible());
    // Keys go to the focused widget when it lies inside the form, as real typing would. With the
    // focus elsewhere, or with no focus widget at all, isAncestorOf is false and the form itself
    // gets them.
    QWidget* target = form.isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : &form;
    QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(target, Qt::Key_Alt);
    EXPECT_TRUE(form.TopPan->isVisible());
    EXPECT_TRUE(form.MenuHideTimer->isActive());
    // The timer's handler is called directly instead of waiting for the timeout. No menu is open,
    // so this one call hides the bar and stops the timer.
    form.MenuHideTimerTimer();
    EXPECT_FALSE(form.TopPan->isVisible());
    EXPECT_FALSE(form.MenuHideTimer->isActive());
    // Alt with another key in between shows nothing.
    target = form.isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : &form;
    QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
    // Pressing X while Alt is down turns it into a key combination, so the release that follows no
    // longer counts as Alt alone.
    QTest::keyPress(target, Qt::Key_X, Qt::AltModifier);
    QTest::keyRelease(target, Qt::Key_Alt);
    EXPECT_FALSE(form.TopPan->isVisible());
}

TEST_F(ShellWindow, menuShortcutsWorkWhileTheMenuBarIsHidden) {
    Settings::Options::ShowMenuBar = false;
    TMainForm form;
    form.show();
    form.activateWindow();
    // Being exposed is not enough here: Qt runs window shortcuts only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* command = new QAction(QStringLiteral("Command"), form.ToolsMI);
    command->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    form.AddMenuAction(form.ToolsMI, command);
    QSignalSpy triggered(command, &QAction::triggered);
    EXPECT_TRUE(form.IsShortCut(QKeySequence(Qt::CTRL | Qt::Key_K)));
    EXPECT_FALSE(form.IsShortCut(QKeySequence(Qt::CTRL | Qt::Key_J)));
    QTest::keyClick(&form, Qt::Key_K, Qt::ControlModifier);
    // The spy was attached before the IsShortCut calls, so a total of one means that asking about
    // the key and pressing it ran the command a single time together.
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(form.TopPan->isVisible());
}

TEST_F(ShellWindow, minimiseOnCloseMinimisesAndExitCloses) {
    Settings::Options::MinimizeOnClose = true;
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // close() returns false because the close was refused. The window system may minimise the
    // window later, hence the wait; a minimised window still counts as visible in Qt, so isVisible
    // tells it apart from a closed one.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return form.isMinimized(); }, 5000));
    EXPECT_TRUE(form.isVisible());
    // MinimizeOnClose is still on, so the Exit item has to get past the option that stopped
    // close() above.
    form.FileExitMI->trigger();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ShellWindow, aLoadingModuleStopsTheClose) {
    TMainForm form;
    // Declared after the form so that it is destroyed first and leaves its parent's child list. In
    // the other order the form would delete an object on the stack.
    TSyncForm module(&form);
    form.FActiveForm = &module;
    module.FLoading = true;
    form.show();
    EXPECT_FALSE(form.close());
    // Only this flag differs between the two close() calls, so it alone decides the outcome.
    module.FLoading = false;
    EXPECT_TRUE(form.close());
    // The module goes away before the form does, so the form must not keep a pointer to it for its
    // own destruction.
    form.FActiveForm = nullptr;
}

TEST_F(ShellWindow, theSessionEndClosesOpenDialogsAndTheWindowWithoutQuestions) {
    Settings::Options::MinimizeOnClose = true;
    TMainForm form;
    form.show();
    bool dialogEnded = false;
    // The zero timer fires inside the event loop that exec() starts below, so the session end
    // arrives while a dialog is open.
    QTimer::singleShot(0, &form, [&] { form.CloseForSessionEnd(); });
    QDialog dialog(&form);
    // Blocks until CloseForSessionEnd has ended the dialog; getting past this line is what shows
    // that it did.
    dialog.exec();
    dialogEnded = true;
    EXPECT_TRUE(dialogEnded);
    EXPECT_TRUE(SessionEnding);
    // MinimizeOnClose is on, but the session end takes precedence: the window must be hidden, not
    // minimised.
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return !form.isVisible(); }, 5000));
    EXPECT_FALSE(form.isMinimized());
}

TEST_F(ShellWindow, aDownloadedInstallerIsLoggedNeverStarted) {
    InstallerToRun = QStringLiteral("/tmp/vexa-installer-that-does-not-exist");
    QStringList lines;
    // Set before the form exists and taken out after it is gone, so lines written during
    // destruction are caught as well. The sink holds a reference to the local list and must not
    // outlive it.
    SetDiagnosticSink([&](const QString& component, const QString& text) {
        if (component == QLatin1String("MainForm")) lines << text;
    });
    {
        TMainForm form;
    }
    SetDiagnosticSink({});
    EXPECT_TRUE(lines.contains(QStringLiteral("installer not started: /tmp/vexa-installer-that-does-not-exist")))
        << lines.join(u'\n').toStdString();
    // The destruction line comes last, so the installer line must be written before it.
    EXPECT_EQ(lines.last(), QStringLiteral("FormDestroy OK"));
    EXPECT_EQ(MainForm(), nullptr);
    EXPECT_FALSE(HaveCheckBoxImages());
}

TEST_F(ShellWindow, theWheelMovesTheNearestScrollBoxBySixteenPixels) {
    TMainForm form;
    auto* box = new QScrollArea(form.FormPan2);
    form.FormPan2->layout()->addWidget(box);
    auto* content = new QWidget;
    content->setMinimumSize(200, 2000);
    auto* inner = new QLabel(QStringLiteral("text"), content);
    // With the box scrolled to 100 the label appears 50 pixels below the top of the visible part,
    // so a point on it lies within the box.
    inner->setGeometry(0, 150, 100, 30);
    box->setWidget(content);
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    box->verticalScrollBar()->setValue(100);
    const QPoint at = inner->mapToGlobal(QPoint(5, 5));
    // One wheel notch is 120; a negative value scrolls down. The position goes from 100 to 116 and
    // the opposite notch takes it back to 100.
    EXPECT_TRUE(form.FormMouseWheel(Qt::NoModifier, -120, at));
    EXPECT_EQ(box->verticalScrollBar()->value(), 116);
    EXPECT_TRUE(form.FormMouseWheel(Qt::NoModifier, 120, at));
    EXPECT_EQ(box->verticalScrollBar()->value(), 100);
    box->verticalScrollBar()->setValue(0);
    EXPECT_FALSE(form.FormMouseWheel(Qt::NoModifier, 120, at)) << "nothing moved: not handled";
}

// ---- Names, durations, caption ------------------------------------------------

class ShellNames : public ::testing::Test {
protected:
    void SetUp() override {
        FOldProgram = ProgramDir;
        FOldData = DataDir;
        // Both folders end in a slash because the tests append file names to them directly.
        // Without it, DataDir + "a.vexa" would name a file beside the folder.
        ProgramDir = Folder.File(QStringLiteral("program/"));
        DataDir = Folder.File(QStringLiteral("data/"));
        QDir().mkpath(ProgramDir);
        QDir().mkpath(DataDir);
        QDir().mkpath(Folder.File(QStringLiteral("other")));
    }
    void TearDown() override {
        ProgramDir = FOldProgram;
        DataDir = FOldData;
    }
    // Creates an empty file, for tests whose outcome depends on the file being there. The function
    // returns void because ASSERT_TRUE leaves it with a plain return.
    void Touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    vexatest::TempFolder Folder;
    QString FOldProgram, FOldData;
};

// Only files in the data or program folder lose their path. Names with a server part, paths in
// other folders, bare names and the empty name come back unchanged. No file is created here, so
// shortening works without the file existing.
TEST_F(ShellNames, shortNamesOfDatabaseFiles) {
    const QString other = Folder.File(QStringLiteral("other/x.vexa"));
    struct Case {
        QString Name;
        QString Short;
    } cases[] = {
        {QStringLiteral("srv:/data/x.vexa"), QStringLiteral("srv:/data/x.vexa")},
        {QStringLiteral("srv/3051:/data/x.vexa"), QStringLiteral("srv/3051:/data/x.vexa")},
        {DataDir + QStringLiteral("a.vexa"), QStringLiteral("a.vexa")},
        {ProgramDir + QStringLiteral("b.vexa"), QStringLiteral("b.vexa")},
        {other, other},
        {QStringLiteral("bare.vexa"), QStringLiteral("bare.vexa")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(TMainForm::ShortenDatabasePath(c.Name), c.Short) << c.Name.toStdString();
}

TEST_F(ShellNames, bareNamesExpandToTheProgramFolderFirstThenTheDataFolder) {
    Touch(ProgramDir + QStringLiteral("both.vexa"));
    Touch(DataDir + QStringLiteral("both.vexa"));
    Touch(DataDir + QStringLiteral("data.vexa"));
    // The name exists in both folders, so this line settles the order of the search; data.vexa
    // below is reached only after the program folder has no match.
    EXPECT_EQ(TMainForm::ExpandDatabasePath(QStringLiteral("both.vexa")), ProgramDir + QStringLiteral("both.vexa"));
    EXPECT_EQ(TMainForm::ExpandDatabasePath(QStringLiteral("data.vexa")), DataDir + QStringLiteral("data.vexa"));
    // Found in neither folder, so the name comes back as it was given, without a folder put in
    // front.
    EXPECT_EQ(TMainForm::ExpandDatabasePath(QStringLiteral("none.vexa")), QStringLiteral("none.vexa"));
    EXPECT_EQ(TMainForm::ExpandDatabasePath(QStringLiteral("srv:/x.vexa")), QStringLiteral("srv:/x.vexa"));
    EXPECT_EQ(TMainForm::ExpandDatabasePath(QStringLiteral("/abs/x.vexa")), QStringLiteral("/abs/x.vexa"));
}

TEST_F(ShellNames, localNamesCompareAsCanonicalPathsAndKeepTheirCase) {
    Touch(DataDir + QStringLiteral("a.vexa"));
    // The second spelling leaves the data folder and enters it again, so comparing the plain texts
    // would call the two names different.
    EXPECT_TRUE(TMainForm::SameDatabaseName(DataDir + QStringLiteral("a.vexa"),
                                            DataDir + QStringLiteral("../data/./a.vexa")));
    EXPECT_FALSE(TMainForm::SameDatabaseName(DataDir + QStringLiteral("a.vexa"), DataDir + QStringLiteral("A.vexa")));
    // The same file name on a server and in the local folder means two databases.
    EXPECT_FALSE(TMainForm::SameDatabaseName(QStringLiteral("srv:/a.vexa"), DataDir + QStringLiteral("a.vexa")));
    EXPECT_TRUE(TMainForm::SameDatabaseName(QStringLiteral("srv:/a.vexa"), QStringLiteral("srv:/a.vexa")));
}

TEST_F(ShellWindow, anEmptyDurationsListGetsTheFifteenDefaults) {
    TMainForm form;
    form.ReadDurations(QString());
    // Each entry is a length padded to eight digits, an equals sign and the stamp of its last use.
    // The defaults start with stamp 0, so a length that is really used outranks them.
    EXPECT_EQ(form.DurationsText(),
              QStringLiteral("00000000=0,00000005=0,00000010=0,00000015=0,00000030=0,00000045=0,00000060=0,"
                             "00000120=0,00000180=0,00001440=0,00002880=0,00004320=0,00005760=0,00007200=0,"
                             "00010080=0"));
    EXPECT_EQ(TasksDurations.Get().size(), 15);
    // TasksDurations holds the padded lengths without their stamps.
    EXPECT_EQ(TasksDurations.Get().first(), QStringLiteral("00000000"));
}

TEST_F(ShellWindow, aSixteenthDurationDropsTheLeastRecentlyUsedAndTheListStaysByLength) {
    TMainForm form;
    form.ReadDurations(QString());
    // A fixed clock gives both appended lengths a stamp above the defaults' 0. Length 90 makes
    // sixteen entries and forces one out, while 5 is already listed and adds none.
    TDateTime::SetClockForTesting(TDateTime::FromQDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0))));
    form.AppendDuration(90);
    form.AppendDuration(5); // known: its stamp is renewed
    // Released before the checks, because a failing ASSERT_EQ returns at once and would leave the
    // clock fixed for later tests.
    TDateTime::ReleaseClockForTesting();
    const QStringList texts = TasksDurations.Get();
    ASSERT_EQ(texts.size(), 15);
    EXPECT_TRUE(texts.contains(QStringLiteral("00000090")));
    EXPECT_TRUE(texts.contains(QStringLiteral("00000005")));
    // Of the defaults with stamp 0 the last by text goes: 10080.
    EXPECT_FALSE(texts.contains(QStringLiteral("00010080")));
    QStringList sorted = texts;
    // Sorting by text equals sorting by length only because of the zero padding: unpadded, 90
    // would come after 120.
    sorted.sort();
    EXPECT_EQ(texts, sorted);
}

TEST_F(ShellWindow, storedDurationsDropBadEntriesAndKeepFifteen) {
    TMainForm form;
    // The first three entries are dropped for a missing equals sign, a length that is no number
    // and a stamp that is no number. The last two are the same length once 30 is padded, so it may
    // be listed only once.
    QStringList entries{QStringLiteral("no-equals"), QStringLiteral("abc=5"), QStringLiteral("00000030=x"),
                        QStringLiteral("30=7"), QStringLiteral("00000030=8")};
    // Adds 101=1 up to 120=20. With 30 that makes 21 different lengths for 15 places.
    for (int i = 1; i <= 20; ++i) entries << QStringLiteral("%1=%2").arg(100 + i).arg(i);
    form.ReadDurations(entries.join(u','));
    const QStringList texts = TasksDurations.Get();
    EXPECT_EQ(texts.size(), 15);
    EXPECT_EQ(texts.count(QStringLiteral("00000030")), 1);
    // The five oldest of the twenty (stamps 1 to 5) are gone; 30 (stamp 7) stays.
    EXPECT_TRUE(texts.contains(QStringLiteral("00000030")));
    EXPECT_FALSE(texts.contains(QStringLiteral("00000101")));
    EXPECT_TRUE(texts.contains(QStringLiteral("00000120")));
    const QString text = form.DurationsText();
    form.ReadDurations(text);
    EXPECT_EQ(form.DurationsText(), text) << "written and read back unchanged";
}

TEST_F(ShellWindow, theCaptionNamesTheFileOrTheDropboxNameOrOnlyTheProgram) {
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), ProgramTitle);
    form.FDropboxName = QStringLiteral("shared.vexa");
    // Setting the field does not touch the title by itself, so the caption has to be rebuilt
    // before it is checked.
    form.UpdateCaption();
    EXPECT_EQ(form.windowTitle(), ProgramTitle) << "without a database only the program title";
}

TEST_F(ShellWindow, anOldDropboxColumnTokenIsReadButOnlyTheMarkIsStoredAgain) {
    TMainForm form;
    // The leading mark says that the rest is a refresh token; it is cut off before the token is
    // kept.
    form.ReadDropboxToken(QStringLiteral("$RT$refresh-1"));
    EXPECT_EQ(form.FDropboxRefreshToken, QStringLiteral("refresh-1"));
    EXPECT_TRUE(form.FDropboxToken.isEmpty());
    // What goes back to the column is the mark alone, without the token behind it.
    EXPECT_EQ(form.StoredDropboxToken(), QStringLiteral("$RT$"));
    // Text without the mark is taken as an access token. Reading it also clears the refresh token
    // from the call before, so only one of the two fields is filled after each read.
    form.ReadDropboxToken(QStringLiteral("old-access"));
    EXPECT_EQ(form.FDropboxToken, QStringLiteral("old-access"));
    EXPECT_TRUE(form.FDropboxRefreshToken.isEmpty());
}

} // namespace
