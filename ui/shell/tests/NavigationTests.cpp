// The navigation panel on offscreen widgets: the module order, the more
// menu of a short compact panel, the splitter's width rule, the badges,
// the trash button's drop and stepping through the modules.
#include "ui/shell/MainForm.h"

#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// The module switches, the module order, the lock mask and the settings used here are globals
// shared by the whole test process. They are therefore set before the form is built and put back
// after it is gone, so one test cannot change the start of the next.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        for (auto& enabled : ModuleEnabled) enabled = true;
        DecodeModulesOrder(QString::fromLatin1(DefaultModulesOrder));
        Settings::Layout::PinLeftPan = false;
        // Built only after the globals above are set, so that the constructor already sees all
        // modules on, the default order and an unpinned panel.
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
    }
    void TearDown() override {
        // The form goes first: nothing of it is left to react while the settings it reads are put
        // back below.
        Form.reset();
        for (auto& enabled : ModuleEnabled) enabled = true;
        DecodeModulesOrder(QString::fromLatin1(DefaultModulesOrder));
        Settings::Layout::PinLeftPan.Reset();
        Settings::Layout::PinnedLeftPanWidth.Reset();
        // A static hook that outlives the form, so a date planted by a test has to be removed
        // here.
        TMainForm::FNavToday = {};
        LockedModules = 0;
        ResetShellStateForTesting();
    }
    // The panel at a given height, arranged.
    void ArrangeAt(int Height) {
        // The form itself is not shown, so the tests ask isHidden(), which tells whether a widget
        // was hidden explicitly. isVisible() would be false for the children of an unshown form in
        // any case.
        Form->LeftPan->show();
        Form->NavPanel->setFixedHeight(Height);
        // Called directly rather than left to a resize event, which Qt holds back until a widget
        // is shown.
        Form->ArrangeNavPanel(false);
    }
    // Reads the module numbers from the data of the menu's actions, in menu order, so a test can
    // compare content and order at once.
    QList<int> MoreModules() const {
        QList<int> modules;
        for (QAction* item : Form->NavMorePM->actions()) modules << item->data().toInt();
        return modules;
    }
    std::unique_ptr<TMainForm> Form;
};

TEST_F(NavigationTest, buttonsFollowTheModuleOrderAndDisabledOnesHide) {
    // The position of a digit is the place on the panel, the digit is the module: module 5 stands
    // in the second place. With mail, which is module 5, switched off, the places left over read 0
    // 1 2 3 4 6 7.
    DecodeModulesOrder(QStringLiteral("05123467"));
    ModuleEnabled[miMail] = false;
    ArrangeAt(TMainForm::NavButtonHeight() * 10);
    QList<int> byTop;
    std::vector<std::pair<int, int>> tops;
    // NavGroups is indexed by module number, not by place, so the order on the panel can only be
    // read from the y positions. Hidden buttons are left out because their positions mean nothing.
    for (int i = 0; i < ViewCount; ++i)
        if (!Form->NavGroups[size_t(i)]->isHidden()) tops.push_back({Form->NavGroups[size_t(i)]->y(), i});
    std::sort(tops.begin(), tops.end());
    for (const auto& [top, module] : tops) byTop << module;
    EXPECT_EQ(byTop, QList<int>({0, 1, 2, 3, 4, 6, 7}));
    EXPECT_EQ(Form->LeftPan->width(), TMainForm::NavCollapsedWidth());
    // Ten button heights for seven buttons: nothing overflows, so neither the more button nor a
    // menu entry may appear.
    EXPECT_TRUE(Form->NavMoreBtn->isHidden());
    EXPECT_TRUE(MoreModules().isEmpty());
}

// All eight modules are on here. Five fit, so 8 - 5 = 3 go to the menu, taken from the end of the
// order and not by module number: module 5 stays because it is in the second place.
TEST_F(NavigationTest, aShortCompactPanelMovesTheLastButtonsIntoTheMoreMenuInOrder) {
    const int h = TMainForm::NavButtonHeight();
    // Room for five buttons and the more button.
    ArrangeAt(5 * h + 1 + ScaleByDPI(46));
    EXPECT_FALSE(Form->NavMoreBtn->isHidden());
    // Order 0 5 1 2 3 4 6 7: the last three places go to the menu.
    EXPECT_EQ(MoreModules(), QList<int>({4, 6, 7}));
    for (int module : {4, 6, 7}) EXPECT_TRUE(Form->NavGroups[size_t(module)]->isHidden()) << module;
    for (int module : {0, 5, 1, 2, 3}) EXPECT_FALSE(Form->NavGroups[size_t(module)]->isHidden()) << module;
    EXPECT_EQ(Form->NavMorePM->actions().first()->text(), ModuleCaption(4).toUpper());

    // A click on a menu item shows its module; the menu checks the shown one.
    Form->NavMoreItemClick(Form->NavMorePM->actions().at(1));
    EXPECT_EQ(Form->FViewMode, 6);
    // The check marks are read only after the popup handler has run, since the shown module can
    // change between two openings of the menu.
    Form->NavMorePMPopup();
    EXPECT_TRUE(Form->NavMorePM->actions().at(1)->isChecked());
    EXPECT_FALSE(Form->NavMorePM->actions().at(0)->isChecked());

    // Tall enough again: everything back on the panel.
    ArrangeAt(9 * h);
    EXPECT_TRUE(MoreModules().isEmpty());
    EXPECT_TRUE(Form->NavMoreBtn->isHidden());
}

TEST_F(NavigationTest, anExpandedPanelNeverUsesTheMoreMenu) {
    Settings::Layout::PinLeftPan = true;
    // Zero stands for no stored width and gives the default of 175; it is not raised to the lower
    // limit of 87.
    Settings::Layout::PinnedLeftPanWidth = 0;
    // Two button heights would send most of the buttons to the menu on a compact panel, so the
    // empty menu below is due to the pinning alone.
    ArrangeAt(TMainForm::NavButtonHeight() * 2);
    // The widths count the splitter beside the panel.
    EXPECT_EQ(Form->LeftPan->width(), ScaleByDPI(175) - TMainForm::NavSplitterWidth());
    EXPECT_TRUE(MoreModules().isEmpty());
    // A stored width outside 87-400 is clamped.
    Settings::Layout::PinnedLeftPanWidth = 5000;
    ArrangeAt(TMainForm::NavButtonHeight() * 9);
    EXPECT_EQ(Form->LeftPan->width(), ScaleByDPI(400) - TMainForm::NavSplitterWidth());
}

TEST_F(NavigationTest, onlyAnExpandedPanelScrollsButtonsThatDoNotFit) {
    const int h = TMainForm::NavButtonHeight();
    // Compact and short: no scroll bar, the more menu takes the rest.
    ArrangeAt(3 * h);
    EXPECT_TRUE(Form->NavPanelScroll->isHidden());
    EXPECT_FALSE(MoreModules().isEmpty());
    // Expanded and short: every button stays, reachable through the bar.
    Settings::Layout::PinLeftPan = true;
    // The pin setting takes effect at the next arranging, which this call does.
    ArrangeAt(3 * h);
    // Asserted, because the checks that follow read the bar's range and position.
    ASSERT_FALSE(Form->NavPanelScroll->isHidden());
    EXPECT_TRUE(MoreModules().isEmpty());
    // The range is the content height less the panel height: one pixel on top and eight buttons,
    // seen through three. With h = 40 that is 321 - 120 = 201.
    EXPECT_EQ(Form->NavPanelScroll->maximum(), 1 + 8 * h - 3 * h);
    QWidget* first = Form->NavGroups[size_t(ModuleOrder[0])];
    EXPECT_EQ(first->y(), 1);
    // The buttons must end where the bar begins, otherwise it would cover their right edge.
    EXPECT_LE(first->x() + first->width(), Form->NavPanelScroll->x());
    // The bar reports its new value synchronously, so the buttons have already moved when the next
    // line looks.
    Form->NavPanelScroll->setValue(h);
    EXPECT_EQ(first->y(), 1 - h);
    // Tall enough: the bar goes and the buttons return to the top.
    ArrangeAt(9 * h);
    // The panel was still scrolled by one button when it grew. The offset has to be dropped
    // together with the bar, or the first button would stay out of reach above the top edge.
    EXPECT_TRUE(Form->NavPanelScroll->isHidden());
    EXPECT_EQ(first->y(), 1);
    EXPECT_EQ(first->width(), Form->LeftPan->width());
}

// 86 and 87 sit on the two sides of the snap threshold, and 401 lies one past the maximum. A
// request below 87 is not raised to 87 but falls to the collapsed width less the splitter, while
// 87 and 250 come back unchanged.
TEST_F(NavigationTest, theSplitterSnapsBelowTheThresholdAndStopsAtTheMaximum) {
    struct TCase {
        int Requested;
        int Result;
    };
    const TCase cases[] = {
        {ScaleByDPI(86), TMainForm::NavCollapsedWidth() - TMainForm::NavSplitterWidth()},
        {10, TMainForm::NavCollapsedWidth() - TMainForm::NavSplitterWidth()},
        {ScaleByDPI(87), ScaleByDPI(87)},
        {ScaleByDPI(250), ScaleByDPI(250)},
        {ScaleByDPI(401), ScaleByDPI(400)},
    };
    for (const TCase& c : cases) EXPECT_EQ(TMainForm::LeftPanSplCanResize(c.Requested), c.Result) << c.Requested;
}

TEST_F(NavigationTest, ctrlTabStepsThroughTheSwitchedOnModulesAndWraps) {
    ModuleRegistration modules;
    for (int i = 0; i < ViewCount; ++i) modules.Fake(i);
    EnsureShellControls(*Form);
    DecodeModulesOrder(QStringLiteral("05123467"));
    ModuleEnabled[miMail] = false;
    // No module window yet: nothing happens.
    Form->ToNextModuleExecute();
    EXPECT_EQ(Form->FViewMode, -1);
    Form->ChangeViewMode(vmToday, false);
    // Triggering the action also tests that it is connected to its handler; the direct calls
    // further down skip that link.
    Form->ToNextModule->trigger();
    // Mail stands between today and the calendar in this order, but it is switched off, so the
    // step passes over it.
    EXPECT_EQ(Form->FViewMode, vmCalendar);
    Form->ToPrevModule->trigger();
    EXPECT_EQ(Form->FViewMode, vmToday);
    // The trash has the last place: a step forward wraps to the first module, and the step back
    // from there wraps to the trash again.
    Form->ChangeViewMode(vmTrash, false);
    Form->ToNextModuleExecute();
    EXPECT_EQ(Form->FViewMode, vmToday);
    Form->ToPrevModuleExecute();
    EXPECT_EQ(Form->FViewMode, vmTrash);
    EXPECT_EQ(Form->ToNextModule->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Tab));
}

TEST_F(NavigationTest, theTrashTakesDropsOnlyFromModulesWithItemsToDelete) {
    for (int mode = 0; mode < ViewCount; ++mode) {
        // The modes missing from this list, among them today, mail and the trash itself, must
        // refuse a drop.
        const bool expected = mode == vmCalendar || mode == vmTasks || mode == vmNotes || mode == vmContacts ||
                              mode == vmPasswords;
        EXPECT_EQ(TMainForm::NavTrashAcceptsDrop(mode), expected) << mode;
    }
    // Counts the drops that reach the module. It lives on the stack without a parent, so no other
    // widget may delete it.
    struct TrashModule : FakeModule {
        using FakeModule::FakeModule;
        int Drops = 0;
        void DropToTrash() override { ++Drops; }
    } module(nullptr);
    Form->FActiveForm = &module;
    Form->FViewMode = vmNotes;
    // The handler decides by the shown mode at the moment of the drop: with notes it reaches the
    // module, with mail it does not, which leaves the count at 1.
    Form->NavGroup7DragDrop();
    Form->FViewMode = vmMail;
    Form->NavGroup7DragDrop();
    EXPECT_EQ(module.Drops, 1);
    // The module is destroyed at the end of this body, before TearDown deletes the form, so the
    // form must not keep a pointer to it.
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
}

TEST_F(NavigationTest, aHiddenModuleIsALockedOneOtherThanTheShown) {
    Form->FViewMode = vmNotes;
    // LockedModules has one bit for a module, at the position of its view mode. Here only the
    // shown module is locked, and that does not count as hidden.
    LockedModules = 1u << vmNotes;
    EXPECT_FALSE(Form->HasHiddenModule());
    LockedModules = (1u << vmNotes) | (1u << vmPasswords);
    EXPECT_TRUE(Form->HasHiddenModule());
    Form->FViewMode = -1;
}

// Whether a picture holds a pixel near the colour.
bool NavImageHasColour(const QImage& Image, QColor Colour) {
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QColor c = Image.pixelColor(x, y);
            // A channel may differ by up to 8 either way, to allow for blended edges. For a red of
            // 0x36, which is 54, values from 46 to 62 pass. All three channels must match in the
            // same pixel.
            if (std::abs(c.red() - Colour.red()) <= 8 && std::abs(c.green() - Colour.green()) <= 8 &&
                std::abs(c.blue() - Colour.blue()) <= 8)
                return true;
        }
    return false;
}

TEST_F(NavigationTest, theCalendarShowsTodaysDayAndMailItsUnreadBadge) {
    // A fixed date makes the drawn day independent of the day the test runs.
    TMainForm::FNavToday = [] { return QDate(2026, 12, 28); };
    ArrangeAt(TMainForm::NavButtonHeight() * 9);
    const QImage calendar = Form->NavGroups[vmCalendar]->grab().toImage();
    EXPECT_TRUE(NavImageHasColour(calendar, QColor(0x35, 0x8F, 0x4B)));

    QWidget* mail = Form->NavGroups[vmMail];
    Form->FMailUnreadCount = 0;
    // Checked without unread mail first: this shows that the badge's blue does not occur elsewhere
    // on the button, so finding it later proves the badge.
    EXPECT_FALSE(NavImageHasColour(mail->grab().toImage(), QColor(0x36, 0x9C, 0xE2)));
    Form->FMailUnreadCount = 12;
    EXPECT_TRUE(NavImageHasColour(mail->grab().toImage(), QColor(0x36, 0x9C, 0xE2)));

    // The dark theme's colours.
    Settings::Options::Theme = 1;
    // The panel is not arranged again after the theme changes, so the colours have to be chosen
    // while painting.
    EXPECT_TRUE(NavImageHasColour(Form->NavGroups[vmCalendar]->grab().toImage(), QColor(0xAE, 0xDC, 0xAE)));
    EXPECT_TRUE(NavImageHasColour(mail->grab().toImage(), QColor(0x3E, 0x6D, 0xB5)));
    // The two badge blues differ by 47 in green (0x9C is 156, 0x6D is 109), far more than the
    // tolerance of 8, so one cannot be taken for the other.
    EXPECT_FALSE(NavImageHasColour(mail->grab().toImage(), QColor(0x36, 0x9C, 0xE2)));
    Settings::Options::Theme.Reset();
}

// The distinct colours of a part of a picture.
int NavImageColourCount(const QImage& Image, const QRect& Part) {
    QSet<QRgb> colours;
    // Clipped, so that no pixel outside the picture is read. A part that lies wholly outside
    // leaves an empty rectangle and a count of 0. The loops use <= because bottom() and right() of
    // a QRect are the last row and column inside it.
    const QRect area = Part.intersected(Image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) colours.insert(Image.pixel(x, y));
    return int(colours.size());
}

TEST_F(NavigationTest, everyModuleButtonAndSideBarSwitchShowsItsPicture) {
    ArrangeAt(TMainForm::NavButtonHeight() * 9);
    for (int module = 0; module < ViewCount; ++module) {
        SCOPED_TRACE(module);
        auto* button = qobject_cast<QToolButton*>(Form->NavGroups[size_t(module)]);
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->icon().isNull());
        // A picture of the theme, not the letter placeholder.
        EXPECT_NE(button->icon().pixmap(24).toImage(), PlaceholderIcon(button->text()).pixmap(24).toImage());
        // And it is drawn: the picture's corner of the face holds many colours
        // (the plain face holds one or two, and the calendar's day a few more).
        const QImage face = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Only the strip as wide as the collapsed panel is counted, where the picture stands.
        EXPECT_GT(NavImageColourCount(face, QRect(0, 0, TMainForm::NavCollapsedWidth(), face.height())), 12);
    }
    // The more menu shows the pictures too.
    ArrangeAt(TMainForm::NavButtonHeight() * 4);
    // With an empty menu the loop below would check nothing and still pass.
    ASSERT_FALSE(Form->NavMorePM->actions().isEmpty());
    for (QAction* item : Form->NavMorePM->actions()) EXPECT_FALSE(item->icon().isNull());
    // The trash shows whether it holds items.
    const QImage empty = Form->NavModuleIcon(vmTrash).pixmap(24).toImage();
    Form->FTrashImageIndex = 8;
    EXPECT_NE(Form->NavModuleIcon(vmTrash).pixmap(24).toImage(), empty);

    for (int pane = 1; pane <= 3; ++pane) {
        SCOPED_TRACE(pane);
        QToolButton* button = Form->SubSwitchButtons[size_t(pane)];
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        // Sized by hand, because the form is not shown and the button may not have been laid out
        // yet.
        button->resize(ScaleByDPI(120), ScaleByDPI(30));
        const QImage face = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(NavImageColourCount(face, face.rect()), 12);
    }
}

} // namespace
} // namespace vexashelltest
