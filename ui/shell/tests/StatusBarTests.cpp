// The status bar without a database: panel widths, the clipboard countdown,
// the question before going online, the refusal for a Dropbox database and
// the bar's menu.
#include "ui/shell/MainForm.h"

#include "core/settings/FileServices.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/NotesShellFake.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>

namespace vexashelltest {
namespace {

// Builds a fresh TMainForm for each test and calls its handlers directly, so a resize, timer tick,
// menu popup or click happens exactly when the test wants it. Layout tests change widths or
// settings, run StatusBar1Resize and read the panel labels back, while the countdown tests follow
// the clipboard and panel 3 together. The global OfflineMode drives the online panel, the prompts
// and the look of commands. It is shared by the process, like the language texts and settings, so
// the fixture puts it back. Tests that point FActiveForm at a local module clear it again, because
// the form outlives that module.
class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        OfflineMode = false;
        SetLangTexts({{80, QStringLiteral("Error")},
                      {81, QStringLiteral("Warning")},
                      {6803, QStringLiteral("Cleared")},
                      {6816, QStringLiteral("Clearing in %d s")},
                      {6829, QStringLiteral("Copied")},
                      {8572, QStringLiteral("Kept in Dropbox.|Open it?")},
                      {8573, QStringLiteral("Go online?")}});
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
    }
    void TearDown() override {
        // The form goes first, while the texts, settings and shell state it works with are still
        // in place.
        Form.reset();
        ClearLangTexts();
        OfflineMode = false;
        Settings::Passwords::ClearCBSecondsAfter.Reset();
        Settings::Statusbar::OnlineStatusShow.Reset();
        ResetShellStateForTesting();
    }
    QString Panel3() const { return Form->StatusPanel(3)->text(); }
    std::unique_ptr<TMainForm> Form;
};

// Panels give up room in a fixed order: the status text first, then the counters, while the online
// panel keeps its full width in all four cases.
TEST_F(StatusBarTest, theStatusTextTakesTheRestAndVanishesFirstInANarrowWindow) {
    Settings::Statusbar::OnlineStatusShow = true;
    QLabel* counters = Form->StatusPanel(1);
    counters->setText(QStringLiteral("Items in view: 12345"));
    const int countersWidth = QFontMetrics(Form->StatusBar1->font()).horizontalAdvance(counters->text()) + ScaleByDPI(18);
    const int fixed = ScaleByDPI(10) + ScaleByDPI(35);
    const int height = Form->StatusBar1->height();
    struct TCase {
        int Width;
        int Counters;
        int Status;
    };
    // The first case leaves 300 pixels for the status text and the second none. In the third the
    // counters shrink to the 20 pixels left over, and in the fourth, 5 pixels short, they stop at
    // 0 instead of going negative.
    const TCase cases[] = {
        {countersWidth + fixed + 300, countersWidth, 300},
        {countersWidth + fixed, countersWidth, 0},
        {fixed + 20, 20, 0},
        {fixed - 5, 0, 0},
    };
    for (const TCase& c : cases) {
        // The case widths mean the room inside the bar's frame, so the frame is added: with 4
        // pixels of frame, a case of 345 resizes the bar to 349.
        Form->StatusBar1->resize(c.Width + Form->StatusBar1->width() - Form->StatusBar1->contentsRect().width(), height);
        Form->StatusBar1Resize(nullptr);
        EXPECT_EQ(Form->StatusPanel(1)->width(), c.Counters) << c.Width;
        // The form is never shown here, so isVisibleTo asks whether the panel would appear along
        // with the bar. A hidden panel counts as 0, whatever width it last had.
        EXPECT_EQ(Form->StatusPanel(3)->isVisibleTo(Form->StatusBar1) ? Form->StatusPanel(3)->width() : 0, c.Status)
            << c.Width;
        EXPECT_EQ(Form->StatusPanel(Form->OnlinePanelIndex())->width(), ScaleByDPI(35));
    }
    // Without a database the reminders panel takes no room.
    EXPECT_FALSE(Form->StatusPanel(2)->isVisibleTo(Form->StatusBar1));
}

// The Image property holds 48 while online, 54 while offline and -1 when the setting turns the
// panel off. The layout is run again after each change, since assigning the global or the setting
// is not expected to repaint by itself.
TEST_F(StatusBarTest, theOnlinePanelShowsTheStateOnlyWhenWanted) {
    Settings::Statusbar::OnlineStatusShow = true;
    Form->StatusBar1Resize(nullptr);
    QLabel* online = Form->StatusPanel(Form->OnlinePanelIndex());
    EXPECT_EQ(online->property("Image").toInt(), 48);
    OfflineMode = true;
    Form->StatusBar1Resize(nullptr);
    EXPECT_EQ(online->property("Image").toInt(), 54);
    Settings::Statusbar::OnlineStatusShow = false;
    Form->StatusBar1Resize(nullptr);
    EXPECT_EQ(online->property("Image").toInt(), -1);
    EXPECT_FALSE(online->isVisibleTo(Form->StatusBar1));
}

// With 5 seconds set, the start shows 5 and four ticks count down to 1 with the password still on
// the clipboard. The fifth tick clears it and begins the note, which stays for ten ticks in all;
// the one after that empties the panel and stops the timer, 15 ticks from the start.
TEST_F(StatusBarTest, aCopiedPasswordIsCountedDownClearedAndTheNoteStaysTenSeconds) {
    Settings::Passwords::ClearCBSecondsAfter = 5;
    ASSERT_TRUE(SetClipboardText(QStringLiteral("s3cret"), true));
    Form->StartClearCBTimer();
    ASSERT_TRUE(Form->FClearCBTimer && Form->FClearCBTimer->isActive());
    EXPECT_EQ(Panel3(), QStringLiteral("Copied. Clearing in 5 s"));
    for (int left = 4; left >= 1; --left) {
        Form->ClearCBTimerTick();
        EXPECT_EQ(Panel3(), QStringLiteral("Copied. Clearing in %1 s").arg(left));
        EXPECT_EQ(GetClipboardText(), QStringLiteral("s3cret"));
    }
    // The first pass is the tick that reaches zero, so clearing and note must appear together. The
    // timer has to stay active, or the note would never be taken away.
    for (int tick = 0; tick < 10; ++tick) {
        Form->ClearCBTimerTick();
        EXPECT_EQ(Panel3(), QStringLiteral("Cleared")) << tick;
        EXPECT_TRUE(GetClipboardText().isEmpty());
        EXPECT_TRUE(Form->FClearCBTimer->isActive());
    }
    Form->ClearCBTimerTick();
    EXPECT_TRUE(Panel3().isEmpty());
    EXPECT_FALSE(Form->FClearCBTimer->isActive());
}

TEST_F(StatusBarTest, anotherCopyStopsTheCountdownAndKeepsTheNewData) {
    Settings::Passwords::ClearCBSecondsAfter = 5;
    ASSERT_TRUE(SetClipboardText(QStringLiteral("s3cret"), true));
    Form->StartClearCBTimer();
    Form->ClearCBTimerTick();
    ASSERT_FALSE(Panel3().isEmpty());
    ASSERT_TRUE(SetClipboardText(QStringLiteral("something else"), true));
    // Gives the clipboard's change signal a chance to arrive before the result is checked.
    QApplication::processEvents();
    EXPECT_TRUE(Panel3().isEmpty());
    EXPECT_FALSE(Form->FClearCBTimer->isActive());
    EXPECT_FALSE(Form->FClipboardMember);
    // The countdown belonged to the older password, so stopping it must leave the newer data
    // alone.
    EXPECT_EQ(GetClipboardText(), QStringLiteral("something else"));
}

TEST_F(StatusBarTest, noCountdownWhenClearingIsOff) {
    Settings::Passwords::ClearCBSecondsAfter = 0;
    Form->StartClearCBTimer();
    // Both outcomes are allowed: a timer that was never created and one that exists but is idle.
    EXPECT_TRUE(!Form->FClearCBTimer || !Form->FClearCBTimer->isActive());
    EXPECT_TRUE(Panel3().isEmpty());
}

TEST_F(StatusBarTest, aNetworkCommandAsksOnceWhileOffline) {
    FakeModule module(nullptr);
    Form->FActiveForm = &module;
    // While online the call succeeds at once, with no answer prepared and nothing asked.
    EXPECT_TRUE(Form->CheckOnline(Form.get(), false));
    {
        TPromptAnswerer answers;
        OfflineMode = true;
        // No leaves the program offline and makes CheckOnline return false, which tells the caller
        // to give up its command. Yes switches OfflineMode off before true is returned.
        answers.AnswerButton(IDNO);
        EXPECT_FALSE(Form->CheckOnline(Form.get(), false));
        EXPECT_TRUE(OfflineMode);
        answers.AnswerButton(IDYES);
        EXPECT_TRUE(Form->CheckOnline(Form.get(), true));
        EXPECT_FALSE(OfflineMode);
        ASSERT_EQ(answers.Calls().size(), 2);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Go online?"));
        // MB_DEFBUTTON2 makes No the preselected button, so a hasty Enter does not go online.
        EXPECT_EQ(answers.Calls()[0].Flags, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING);
    }
    // DontSaveUpdate: the module was neither saved nor reloaded.
    EXPECT_EQ(module.Reloads, 0);
    OfflineMode = true;
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        EXPECT_TRUE(Form->CheckOnline(Form.get(), false));
    }
    // With false as the second argument, going online saves the active module once and reloads it
    // once.
    EXPECT_EQ(module.Saves, 1);
    EXPECT_EQ(module.Reloads, 1);
    // The module lives on this test's stack, while the form lives on until TearDown.
    Form->FActiveForm = nullptr;
}

TEST_F(StatusBarTest, goingOfflineIsRefusedForADropboxDatabase) {
    // A name in this field is what makes the form treat its database as one kept in Dropbox; no
    // database is opened.
    Form->FDropboxName = QStringLiteral("/Vexa/test.vexa");
    TPromptAnswerer answers;
    Form->OfflineMIClick(nullptr);
    EXPECT_FALSE(OfflineMode);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_TRUE(answers.Calls()[0].Text.startsWith(QStringLiteral("Kept in Dropbox.")));
    // The mask cuts the flags down to the icon, so the check does not depend on which buttons the
    // message has.
    EXPECT_EQ(answers.Calls()[0].Flags & MB_ICONMASK, MB_ICONERROR);
    // Going online is never refused.
    OfflineMode = true;
    Form->OfflineMIClick(nullptr);
    EXPECT_FALSE(OfflineMode);
}

TEST_F(StatusBarTest, theBarMenuShowsEachModulesCounters) {
    struct TCase {
        int ViewMode;
        const char* Item;
        bool Visible;
    };
    const TCase cases[] = {
        {vmToday, "ItemsInViewMI", false}, {vmCalendar, "ItemsInViewMI", true}, {vmMail, "UnreadInViewMI", true},
        {vmTasks, "UnreadInViewMI", false}, {vmTasks, "DurationMI", true},     {vmContacts, "DurationMI", false},
        {vmNotes, "WordCountMI", true},     {vmMail, "ZoomMI", false},         {vmToday, "OnlineStatusMI", true},
    };
    for (const TCase& c : cases) {
        // StatusPMPopup decides visibility from FViewMode, so the mode must be set before the
        // popup handler runs. The same menu object serves all cases, which also shows that an item
        // hidden for one module comes back for another.
        Form->FViewMode = c.ViewMode;
        Form->StatusPMPopup();
        QAction* item = Form->StatusPM->findChild<QAction*>(QString::fromLatin1(c.Item));
        // findChild sees only actions owned by the menu. A menu can also list actions that belong
        // to another object, so those are searched by name as well.
        if (!item)
            for (QAction* a : Form->StatusPM->actions())
                if (a->objectName() == QLatin1String(c.Item)) item = a;
        ASSERT_TRUE(item) << c.Item;
        EXPECT_EQ(item->isVisible(), c.Visible) << c.Item << " in " << c.ViewMode;
    }
    Form->FViewMode = -1;
}

// Triggering the item must change the setting and relayout the bar on its own, since the panel is
// checked without a call to StatusBar1Resize. The check mark is read after the popup handler,
// which brings it in line with the setting.
TEST_F(StatusBarTest, aToggleFlipsItsSettingAndTheCheckFollows) {
    Settings::Statusbar::OnlineStatusShow = true;
    QAction* item = nullptr;
    for (QAction* a : Form->StatusPM->actions())
        if (a->objectName() == u"OnlineStatusMI") item = a;
    ASSERT_TRUE(item);
    item->trigger();
    EXPECT_FALSE(Settings::Statusbar::OnlineStatusShow);
    EXPECT_FALSE(Form->StatusPanel(Form->OnlinePanelIndex())->isVisibleTo(Form->StatusBar1));
    Form->StatusPMPopup();
    EXPECT_FALSE(item->isChecked());
}

TEST_F(StatusBarTest, networkCommandsLookOfflineAndTheFileMenuTicksTheMode) {
    QAction send(QStringLiteral("Send"));
    send.setProperty("Online", true);
    // The offline look needs three things at once: the Online property, OfflineMode and an enabled
    // action. The calls here take away the mode first and the enabled state last, and both times
    // the look is off.
    Form->OnlineMIAdjustFont(&send);
    EXPECT_FALSE(send.property("OfflineLook").toBool());
    OfflineMode = true;
    Form->OnlineMIAdjustFont(&send);
    EXPECT_TRUE(send.property("OfflineLook").toBool());
    send.setEnabled(false);
    Form->OnlineMIAdjustFont(&send);
    EXPECT_FALSE(send.property("OfflineLook").toBool());
    // Its own picture turns to the disabled look (it comes back under the mouse).
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QAction tool(QIcon(red), QStringLiteral("Receive"));
    tool.setProperty("Online", true);
    Form->OnlineMIAdjustFont(&tool);
    // Only the Normal picture loses its red. The Active one, used under the mouse, keeps it, and
    // going online restores the Normal one, so the original picture must survive the change.
    EXPECT_NE(tool.icon().pixmap(16, 16, QIcon::Normal).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(tool.icon().pixmap(16, 16, QIcon::Active).toImage().pixelColor(8, 8), QColor(Qt::red));
    OfflineMode = false;
    Form->OnlineMIAdjustFont(&tool);
    EXPECT_EQ(tool.icon().pixmap(16, 16, QIcon::Normal).toImage().pixelColor(8, 8), QColor(Qt::red));
    OfflineMode = true;

    // In the File menu the offline item's text is grey.
    QAction* check = Form->FileMI->addAction(QStringLiteral("MMMMMMMM"));
    // The property marks the item as a network command. Its caption is all wide letters with thick
    // strokes, which give pixels in the full text colour rather than only smoothed, lighter ones.
    check->setProperty("Online", true);
    // The darkest pixel of the item's text, right of its picture, is the
    // text's colour; offline the picture place shows the offline image.
    const int textLeft = ScaleByDPI(32);
    // From and To count from the item's left edge, and the right end is cut to the item. The
    // search starts with white and takes only darker pixels, so an area without any returns white.
    const auto darkestIn = [&](const QImage& Image, int From, int To) {
        const QRect r = Form->FileMI->actionGeometry(check);
        QColor darkest(Qt::white);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + From; x <= std::min(r.right(), r.left() + To); ++x)
                if (qGray(Image.pixel(x, y)) < qGray(darkest.rgb())) darkest = Image.pixelColor(x, y);
        return darkest;
    };
    const auto greyIn = [&](const QImage& Image) {
        // Half of the largest int still means "to the item's end", but leaves room to add r.left()
        // without overflow.
        return darkestIn(Image, textLeft, std::numeric_limits<int>::max() / 2) == QColor(102, 102, 102);
    };
    const auto pictureArea = [&](const QImage& Image) {
        const QRect r = Form->FileMI->actionGeometry(check);
        // The square is as wide as the item is high, yet never reaches past textLeft, so the
        // caption cannot influence the comparison of pictures.
        return Image.copy(QRect(r.left(), r.top(), std::min(r.height(), textLeft), r.height()));
    };
    // The popup handler runs before each change of mode is looked at, because it brings the menu's
    // items up to date.
    Form->FileMIPopup();
    Form->FileMI->ensurePolished();
    EXPECT_TRUE(greyIn(Form->FileMI->grab().toImage()));
    const QImage offlinePicture = pictureArea(Form->FileMI->grab().toImage());
    OfflineMode = false;
    Form->FileMIPopup();
    EXPECT_FALSE(greyIn(Form->FileMI->grab().toImage()));
    // Compares the picture place only: online it must differ from the offline image taken above.
    EXPECT_NE(pictureArea(Form->FileMI->grab().toImage()), offlinePicture);
    OfflineMode = true;
    ASSERT_TRUE(Form->OfflineMI);
    Form->FileMIPopup();
    EXPECT_TRUE(Form->OfflineMI->isChecked());
    // Without a database the cloud items are offered but disabled.
    EXPECT_FALSE(Form->CloudSMI->menuAction()->isVisible());
    EXPECT_TRUE(Form->CloudMI->isVisible());
    EXPECT_FALSE(Form->CloudMI->isEnabled());
    // The File menu offers the sign-in once; its twin stands among the
    // synchronisation's kinds, after iCloud.
    int captioned = 0;
    // Counting by caption rather than by pointer also finds a second action with the same text.
    for (QAction* item : Form->FileMI->actions())
        if (item->text() == Form->CloudMI->text()) ++captioned;
    EXPECT_EQ(captioned, 1);
    ASSERT_TRUE(Form->FileSyncAddSMI);
    const QList<QAction*> kinds = Form->FileSyncAddSMI->actions();
    const qsizetype at = kinds.indexOf(Form->FileSyncAddCloudMI);
    // indexOf gives -1 for a missing action, and 0 would leave nothing before it, so this guards
    // the at - 1 below.
    ASSERT_GT(at, 0);
    EXPECT_EQ(kinds[at - 1]->text(), QStringLiteral("iCloud..."));
}

// Showing the notes panels raises the count from 6 to 8: zoom takes index 4 and words index 5,
// while online moves from 4 to 6 and the margin from 5 to 7. Code that wants the online panel must
// therefore ask OnlinePanelIndex each time.
TEST_F(StatusBarTest, theNotesPanelsComeBeforeTheLastTwoAndKeepTheirWidths) {
    Settings::Statusbar::OnlineStatusShow = true;
    Form->StatusBar1->resize(900, Form->StatusBar1->height());
    Form->StatusBar1Resize(nullptr);
    // Labels are kept by pointer before the change, so the checks below can tell a panel that
    // moved from one that was replaced.
    QLabel* online = Form->StatusPanel(Form->OnlinePanelIndex());
    QLabel* margin = Form->StatusPanel(Form->StatusPanelCount() - 1);
    const int restBefore = Form->StatusPanel(3)->width();
    EXPECT_EQ(Form->NotesWordPanelIndex(), -1);

    Form->ShowNotesStatusPanels(true);
    ASSERT_EQ(Form->StatusPanelCount(), 8);
    QLabel* zoom = Form->StatusPanel(4);
    QLabel* words = Form->StatusPanel(5);
    EXPECT_EQ(words, Form->StatusPanel(Form->NotesWordPanelIndex()));
    EXPECT_EQ(Form->StatusPanel(Form->OnlinePanelIndex()), online) << "the last two keep their roles";
    EXPECT_EQ(Form->StatusPanel(7), margin);
    // The wanted widths are handed over in the Width property and take effect at the next layout.
    // Panel 3 pays for them: 100 + 80 makes it 180 pixels narrower.
    zoom->setProperty("Width", 100);
    words->setProperty("Width", 80);
    words->setText(QStringLiteral("Words: 12"));
    Form->StatusBar1Resize(nullptr);
    EXPECT_EQ(zoom->width(), 100);
    EXPECT_EQ(words->width(), 80);
    EXPECT_EQ(Form->StatusPanel(3)->width(), restBefore - 180);
    // Panels stand side by side without gaps, each starting where its neighbour ends.
    EXPECT_EQ(words->x(), zoom->x() + 100);
    EXPECT_EQ(online->x(), words->x() + 80);
    // Insets: panel 3 while the notes panels are there, the word panel 6.
    EXPECT_EQ(Form->StatusBar1AdjustContentRect(3), ScaleByDPI(8));
    EXPECT_EQ(Form->StatusBar1AdjustContentRect(5), ScaleByDPI(6));
    EXPECT_EQ(Form->StatusBar1AdjustContentRect(4), 0);
    EXPECT_EQ(Form->StatusBar1AdjustContentRect(6), ScaleByDPI(9));

    Form->ShowNotesStatusPanels(false);
    EXPECT_EQ(Form->StatusPanelCount(), 6);
    EXPECT_FALSE(words->isVisibleTo(Form->StatusBar1));
    // Hiding also empties the word panel, so an old count cannot reappear when the panels come
    // back.
    EXPECT_TRUE(words->text().isEmpty());
    EXPECT_EQ(Form->StatusPanel(3)->width(), restBefore);
    EXPECT_EQ(Form->StatusBar1AdjustContentRect(3), 0);
}

TEST_F(StatusBarTest, theWordPanelStepsWhatItCountsAndTheRightCounterCounts) {
    SetLangTexts({{526, QStringLiteral("Change what is counted")}});
    FakeModule notes(nullptr);
    Form->FActiveForm = &notes;
    Form->FViewMode = vmNotes;
    vexatest::TNotesShellFake notesModule;
    QStringList& counted = notesModule.Calls;
    bool& textSelected = notesModule.EditorHasSelection;
    Form->StatusBar1->resize(900, Form->StatusBar1->height());
    Form->ShowNotesStatusPanels(true);
    QLabel* words = Form->StatusPanel(Form->NotesWordPanelIndex());
    words->setProperty("Width", 80);
    Form->StatusBar1Resize(nullptr);
    // Taken after the layout, because the click is matched by its position within the bar.
    const QPoint onWords = words->geometry().center();

    // Without a caption the panel does nothing.
    Settings::Notes::StatusMode = 2;
    // This click lands on the right spot, yet an empty panel neither steps the mode nor counts.
    Form->StatusBar1Click(onWords);
    EXPECT_TRUE(counted.isEmpty());
    EXPECT_EQ(Settings::Notes::StatusMode.Get(), 2);

    words->setText(QStringLiteral("Words: 3"));
    struct TCase {
        QString Selection;
        bool TextSelected;
        int Mode;
        QString Counter;
    };
    // The mode carries over from case to case and wraps after 2, so starting at 2 the clicks give
    // 0, 1, 2 and 0. Several selected notes are counted as a whole, unless text is selected in the
    // editor; one note or none goes to the editor's counter.
    const TCase cases[] = {
        {QStringLiteral("7"), false, 0, QStringLiteral("NotesEditorCountWords")},
        {QStringLiteral("7,8"), false, 1, QStringLiteral("NotesCountWords")},
        {QStringLiteral("7,8"), true, 2, QStringLiteral("NotesEditorCountWords")},
        {QString(), false, 0, QStringLiteral("NotesEditorCountWords")},
    };
    for (const TCase& c : cases) {
        // Emptied for each case, so the list must hold exactly one call, made by this click.
        counted.clear();
        notes.Selection = c.Selection;
        textSelected = c.TextSelected;
        Form->StatusBar1Click(onWords);
        EXPECT_EQ(Settings::Notes::StatusMode.Get(), c.Mode) << c.Selection.toStdString();
        EXPECT_EQ(counted, QStringList({c.Counter})) << c.Selection.toStdString();
    }
    Form->FViewMode = vmTasks;
    counted.clear();
    Form->StatusBar1Click(onWords);
    EXPECT_TRUE(counted.isEmpty()) << "outside the notes module the panel does nothing";
    // With the panels gone, the same point belongs to something else and must no longer reach a
    // counter.
    Form->ShowNotesStatusPanels(false);
    Form->StatusBar1Click(onWords);
    EXPECT_TRUE(counted.isEmpty());
    // TearDown does not reset this setting, so the test does it itself.
    Settings::Notes::StatusMode.Reset();
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
}

} // namespace
} // namespace vexashelltest
