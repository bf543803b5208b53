// The main toolbar's layout on offscreen widgets, the tag shortcuts and
// the colours of tag menu items.
#include "testing/MailWindowShellFake.h"
#include "testing/MessageWindowsShellFake.h"
#include "ui/shell/MainForm.h"

#include "core/settings/Tags.h"
#include "core/utils/Colors.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/tabs/VexaTabControl.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Tests how TMainForm fits module toolbars into a given width, turns stored tag shortcuts into
// actions, passes contact changes on and colours tags. Layout tests build real buttons with
// HostModuleToolbar, call LayoutModuleToolbar and read the result back with Labels. Drawing tests
// grab widgets into images and look for colours with ToolbarImageHas. TagShortcuts, TagColors and
// the active window query are shared by the process; TearDown restores the shortcuts and the
// query, and the test that fills TagColors empties it.
class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
    }
    void TearDown() override {
        Form.reset();
        TagShortcuts.Clear();
        // The query set by a test refers to that test's local objects, so it must not outlive
        // them.
        TMainForm::FActiveWindowQuery = {};
        ResetShellStateForTesting();
    }
    // A module toolbar of labelled buttons hosted in the main toolbar.
    QToolBar* HostModuleToolbar(int Buttons) {
        auto* bar = new QToolBar;
        QPixmap icon(16, 16);
        icon.fill(Qt::red);
        for (int i = 0; i < Buttons; ++i) {
            QAction* action = bar->addAction(QIcon(icon), QStringLiteral("Command %1").arg(i));
            // Buttons start with their labels on, so a layout has something to take away and the
            // full width can be measured.
            qobject_cast<QToolButton*>(bar->widgetForAction(action))->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // The main toolbar takes ownership, which is why the bar is created without a parent and
        // never deleted here.
        Form->TBXToolbar2->addWidget(bar);
        return bar;
    }
    // Goes through the toolbar's items rather than its child widgets, so the order is that of the
    // bar and hidden buttons are included. It reads the style alone: a hidden button may still
    // count as labelled.
    static QList<bool> Labels(QToolBar* Bar) {
        QList<bool> labels;
        for (QAction* action : Bar->actions())
            labels << (qobject_cast<QToolButton*>(Bar->widgetForAction(action))->toolButtonStyle() !=
                       Qt::ToolButtonIconOnly);
        return labels;
    }
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ToolbarTest, theSearchBoxIsAtLeast205PixelsWide) {
    EXPECT_EQ(TMainForm::SearchBoxWidth(ScaleByDPI(1200)), ScaleByDPI(205));
    // At normal scale three quarters of 600 are 450, which beats the minimum of 205; at 1200 the
    // minimum holds.
    EXPECT_EQ(TMainForm::SearchBoxWidth(ScaleByDPI(1600)), std::max(ScaleByDPI(205), ScaleByDPI(600) * 3 / 4));
    FakeModule module(nullptr);
    auto* find = new QLineEdit(&module);
    // The form gets no pointer to the box. This object name, under the active module, is all it
    // has to find it by.
    find->setObjectName(QStringLiteral("FindCB"));
    Form->FActiveForm = &module;
    Form->resize(ScaleByDPI(1200), 600);
    Form->TBXToolbar2Resize();
    EXPECT_EQ(find->width(), ScaleByDPI(205));
    // The module is a local object, so the form must let go of it before it is destroyed.
    Form->FActiveForm = nullptr;
}

TEST_F(ToolbarTest, labelsGoFromTheRightAndComeBackFromTheLeft) {
    QToolBar* bar = HostModuleToolbar(4);
    // Measured while all labels are on; the later call with 100 pixels more is then sure to have
    // room for them.
    const int full = TMainForm::ToolbarNeededWidth(bar);
    QToolButton* first = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().first()));
    // Real sizes depend on font and style, so they are taken from one button in both looks. The
    // label is switched back on afterwards, or the layout would start from a changed bar.
    const int labelWidth = first->sizeHint().width();
    first->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const int iconWidth = first->sizeHint().width();
    first->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // Room for two labels.
    Form->LayoutModuleToolbar(bar, 2 * labelWidth + 2 * iconWidth + 2);
    // With 90 pixels for a labelled button and 24 for a bare one, the width is 2 * 90 + 2 * 24 + 2
    // = 230. Three labels would need 294, two need 228, so the two on the right go.
    EXPECT_EQ(Labels(bar), QList<bool>({true, true, false, false}));
    // Narrower: the second label goes too.
    Form->LayoutModuleToolbar(bar, labelWidth + 3 * iconWidth + 2);
    // The layout starts from the state the previous call left, so this checks a further step down
    // and the next call the way back up.
    EXPECT_EQ(Labels(bar), QList<bool>({true, false, false, false}));
    // Wide again: all labels back, from the left.
    Form->LayoutModuleToolbar(bar, full + 100);
    EXPECT_EQ(Labels(bar), QList<bool>({true, true, true, true}));
}

TEST_F(ToolbarTest, removedItemsStayHiddenAndNegativeHelpNeverGetsALabel) {
    QToolBar* bar = HostModuleToolbar(3);
    // A GroupIndex of -999 marks an item as removed, and a negative HelpContext bars it from
    // getting a label. The width of 5000 is ample, so lack of room cannot explain either result.
    bar->actions()[1]->setProperty("GroupIndex", -999);
    bar->actions()[0]->setProperty("HelpContext", -1);
    // Begins without a label, so the check shows that the layout does not add one even where there
    // is space.
    qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions()[0]))->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Form->LayoutModuleToolbar(bar, 5000);
    EXPECT_FALSE(bar->actions()[1]->isVisible());
    EXPECT_EQ(Labels(bar), QList<bool>({false, true, true}));
}

// Modules place menu buttons on their toolbars as widgets: such a button has
// no default action, its item (the toolbar's widget action) carries the
// help context, and the layout reached from a module switch must take it there.
TEST_F(ToolbarTest, buttonsPlacedAsWidgetsAreLaidOutByTheirToolbarItem) {
    QToolBar* bar = HostModuleToolbar(1);
    QPixmap icon(16, 16);
    icon.fill(Qt::blue);
    const auto widgetButton = [&](const QString& Text, QVariant HelpContext) {
        auto* button = new QToolButton(bar);
        button->setIcon(QIcon(icon));
        button->setText(Text);
        button->setMenu(new QMenu(button));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // addWidget returns the item that stands for the button in the bar. The button's own
        // defaultAction stays null, so properties have to be set on and read from this item.
        QAction* item = bar->addWidget(button);
        // An invalid variant leaves the property unset, which is how the plain button differs from
        // the one with -1.
        if (HelpContext.isValid()) item->setProperty("HelpContext", HelpContext);
        return button;
    };
    QToolButton* plain = widgetButton(QStringLiteral("View mode"), QVariant());
    QToolButton* never = widgetButton(QStringLiteral("Filter"), -1);
    ASSERT_EQ(plain->defaultAction(), nullptr);
    struct Case {
        int Width;
        QList<bool> Labels;
    };
    // Going from wide to none and back shows that the plain button regains its label, while the
    // one with -1 stays bare even on the way up.
    const Case cases[] = {{5000, {true, true, false}}, {0, {false, false, false}}, {5000, {true, true, false}}};
    for (const Case& c : cases) {
        Form->LayoutModuleToolbar(bar, c.Width);
        EXPECT_EQ(Labels(bar), c.Labels) << c.Width;
    }
    // The same through the main toolbar's own layout, as a module switch runs it.
    Form->resize(3000, 600);
    Form->show();
    // The main toolbar needs its real geometry before its own layout can measure the room.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Form->TBXToolbar2Resize();
    EXPECT_NE(plain->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(never->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(ToolbarTest, aRenamedTagFreesItsActionAndMakesANewOne) {
    const TShortCut ctrlT = KeySequenceToShortCut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // Shortcuts are stored as decimal text. "abc" is no number and "0" means no key, so of the
    // three entries only Work becomes an action.
    TagShortcuts.SetValue(QStringLiteral("Work"), QString::number(ctrlT));
    TagShortcuts.SetValue(QStringLiteral("Broken"), QStringLiteral("abc"));
    TagShortcuts.SetValue(QStringLiteral("None"), QStringLiteral("0"));
    Form->UpdateTagShortcuts();
    ASSERT_EQ(Form->FTagActions.size(), 1);
    // The QPointer turns null when the action is deleted, which later proves that the old one was
    // destroyed and not merely taken off the list. Left alive, it would share Ctrl+T with the new
    // action, and Qt runs neither of two ambiguous shortcuts.
    QPointer<QAction> work = Form->FTagActions.first();
    EXPECT_EQ(work->text(), QStringLiteral("Work"));
    EXPECT_EQ(work->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));

    TagShortcuts.Clear();
    TagShortcuts.SetValue(QStringLiteral("Office"), QString::number(ctrlT));
    // The fakes come into being after the first update, so their counts of 1 belong to the second
    // alone.
    vexatest::TMailWindowShellFake mail;
    vexatest::TMessageReadersShellFake readers;
    Form->UpdateTagShortcuts();
    EXPECT_EQ(mail.ShortcutRefreshes, 1) << "the mail window's canned responses follow";
    EXPECT_EQ(readers.ShortcutRefreshes, 1) << "and the readers' ones";
    EXPECT_TRUE(work.isNull());
    ASSERT_EQ(Form->FTagActions.size(), 1);
    EXPECT_EQ(Form->FTagActions.first()->text(), QStringLiteral("Office"));
}

// A contact changed elsewhere (the database's event): the mail window's
// caches and header strip, then every open reader, hear of it once; a
// second change is told again.
TEST_F(ToolbarTest, aContactChangeReachesTheMailWindowAndTheReaders) {
    vexatest::TMailWindowShellFake mail;
    vexatest::TMessageReadersShellFake readers;
    Form->ContactAlert();
    EXPECT_EQ(mail.ContactChanges, 1);
    EXPECT_EQ(readers.ContactChanges, 1);
    Form->ContactAlert();
    EXPECT_EQ(mail.ContactChanges, 2);
    EXPECT_EQ(readers.ContactChanges, 2);
    EXPECT_TRUE(Form->FContactsChanged);
}

TEST_F(ToolbarTest, aTagShortcutGoesToTheActiveItemWindow) {
    struct TaggedItemWindow : TAppWindowForm {
        QStringList Tags;
        void AddTag(const QString& TagName) override { Tags << TagName; }
    } itemWindow;
    struct TaggedModule : FakeModule {
        using FakeModule::FakeModule;
        QStringList Tags;
        void AddTag(const QString& TagName) override { Tags << TagName; }
    } module(nullptr);
    Form->FActiveForm = &module;
    // The query stands in for the real active window, which offscreen tests cannot rely on. With
    // an item window active the tag goes there and not to the module; with the main form active it
    // goes to the module in FActiveForm.
    TMainForm::FActiveWindowQuery = [&]() -> QWidget* { return &itemWindow; };
    Form->TagShortcutExecute(QStringLiteral("Work"));
    EXPECT_EQ(itemWindow.Tags, QStringList({QStringLiteral("Work")}));
    EXPECT_TRUE(module.Tags.isEmpty());
    TMainForm::FActiveWindowQuery = [&]() -> QWidget* { return Form.get(); };
    Form->TagShortcutExecute(QStringLiteral("Home"));
    EXPECT_EQ(module.Tags, QStringList({QStringLiteral("Home")}));
    Form->FActiveForm = nullptr;
}

TEST_F(ToolbarTest, tagMenuTextIsBlackOnLightTagsAndWhiteOnDarkOnes) {
    // Neither black nor white, so getting it back cannot be confused with a chosen contrast
    // colour.
    const QColor own(Qt::darkGreen);
    // Colours in the stored order 0x00BBGGRR.
    EXPECT_EQ(TMainForm::TagMenuFontColor(0x0000FFFF, own), QColor(Qt::black)); // yellow
    EXPECT_EQ(TMainForm::TagMenuFontColor(0x00800000, own), QColor(Qt::white)); // dark blue
    EXPECT_EQ(TMainForm::TagMenuFontColor(0x1FFFFFFF, own), own);
}

// The first pixel of Image within Rect that has the colour, if any.
bool ToolbarImageHas(const QImage& Image, const QRect& Rect, const QColor& Colour) {
    // The area is cut to the image, since pixels outside it cannot be read; if nothing remains,
    // the loops do not run and the result is false. Colours are compared by rgb(), which leaves
    // transparency out.
    const QRect r = Rect & Image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Image.pixelColor(x, y).rgb() == Colour.rgb()) return true;
    return false;
}

TEST_F(ToolbarTest, tabStripsPaintThePlusOnTheirAddButtonAndTintItUnderTheMouse) {
    TVexaTabControl strip;
    strip.resize(400, 60);
    // Two tabs take the indexes 0 and 1, so the add button answers to 2 when the mouse is over it.
    for (const char* caption : {"One", "Two"}) strip.Tabs().Add()->SetCaption(QString::fromLatin1(caption));
    strip.SetNewLook(true);
    strip.SetBackgroundColor(RGBColor(20, 200, 20));
    // As the note editor does: its own handler leaves the painting to the program.
    strip.OnPaintAddButton = [](QObject*, QPainter&, int, const QRect&, bool& Handled) { Handled = false; };
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    const QRect add = strip.AddBtnRect();
    ASSERT_FALSE(add.isEmpty());
    // The plus takes the form's text colour at rest and the colour below under the mouse. As the
    // two differ, finding one and missing the other tells the states apart.
    const QColor plus = Form->palette().color(QPalette::WindowText);
    const QColor hot(49, 157, 213);
    QImage shot = strip.grab().toImage();
    EXPECT_TRUE(ToolbarImageHas(shot, add, QColor(20, 200, 20))) << "the strip's background";
    EXPECT_TRUE(ToolbarImageHas(shot, add, plus));
    EXPECT_FALSE(ToolbarImageHas(shot, add, hot));
    EXPECT_FALSE(ToolbarImageHas(shot, add, Qt::gray)) << "not the strip's own grey";

    // The strip must notice the hover first; the index is asserted so that a missing tint is not
    // blamed on the painting.
    QTest::mouseMove(&strip, add.center());
    ASSERT_EQ(strip.HotTrackIndex(), 2);
    shot = strip.grab().toImage();
    EXPECT_TRUE(ToolbarImageHas(shot, add, hot));
    EXPECT_FALSE(ToolbarImageHas(shot, add, plus));

    // A strip that paints its button itself keeps its own painting.
    strip.OnPaintAddButton = [](QObject*, QPainter& Canvas, int, const QRect& Rect, bool& Handled) {
        Canvas.fillRect(Rect, QColor(200, 0, 200));
        // The mouse still rests on the button, so the tint would show if the program painted as
        // well. Handled = true is what holds it back.
        Handled = true;
    };
    strip.update();
    shot = strip.grab().toImage();
    EXPECT_TRUE(ToolbarImageHas(shot, add, QColor(200, 0, 200)));
    EXPECT_FALSE(ToolbarImageHas(shot, add, hot));
}

TEST_F(ToolbarTest, tagMenuItemsDrawTheTagsChipAndTheThemeSwitchDropsTheCache) {
    TagColors.SetValue(QStringLiteral("Sun"), QString::number(0x0000FFFF));    // yellow
    TagColors.SetValue(QStringLiteral("Night"), QString::number(0x00800000));  // dark blue
    const QColor own(Qt::darkGreen);
    EXPECT_EQ(TMainForm::TagsMMIAdjustFont(QStringLiteral("Sun"), false, own), QColor(Qt::black));
    EXPECT_EQ(TMainForm::TagsMMIAdjustFont(QStringLiteral("Night"), false, own), QColor(Qt::white));
    // The second argument means highlighted; then the menu's own colour wins over the tag's. A tag
    // without a stored colour, like Plain, keeps it as well.
    EXPECT_EQ(TMainForm::TagsMMIAdjustFont(QStringLiteral("Sun"), true, own), own) << "highlighted keeps its font";
    EXPECT_EQ(TMainForm::TagsMMIAdjustFont(QStringLiteral("Plain"), false, own), own);

    // The caption is the tag's chip, in the tag's colour.
    ClearTagsCache();
    QImage canvas(200, 24, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // The background comes first and fills the whole rectangle, so the caption has to be
        // painted after it or would be covered.
        TMainForm::TagsMMIDraw(painter, canvas.rect(), QBrush(QColor(1, 2, 3)));
        EXPECT_EQ(canvas.pixelColor(0, 0), QColor(1, 2, 3));
        TMainForm::TagsMMIPaintCaption(painter, QStringLiteral("Sun"), QRect(10, 2, 180, 20));
    }
    EXPECT_TRUE(ToolbarImageHas(canvas, QRect(10, 1, 180, 22), QColor(255, 255, 0)));
    // The cache was emptied beforehand, so an entry now comes from painting this one caption.
    EXPECT_GT(TagsCacheCount(), 0);

    // A real menu: only its tag items are drawn as chips.
    QMenu menu;
    QAction* sun = menu.addAction(QStringLiteral("Sun"));
    QAction* other = menu.addAction(QStringLiteral("Other"));
    // Only the marked item becomes a chip, although UseShellMenuDraw is applied to the whole menu;
    // Other must stay free of the tag's yellow.
    TMainForm::MarkTagsMenuItem(sun);
    TMainForm::UseShellMenuDraw(&menu);
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage shot = menu.grab().toImage();
    EXPECT_TRUE(ToolbarImageHas(shot, menu.actionGeometry(sun), QColor(255, 255, 0)));
    EXPECT_FALSE(ToolbarImageHas(shot, menu.actionGeometry(other), QColor(255, 255, 0)));
    menu.hide();

    // The theme message drops the drawn chips.
    ASSERT_GT(TagsCacheCount(), 0);
    // Qt deletes a posted event after delivery, hence the new without a delete. It reaches the
    // form during processEvents, so the cache can be checked only after that call.
    QCoreApplication::postEvent(Form.get(), new QEvent(QEvent::Type(TMainForm::ThemeChangedMessage)));
    QApplication::processEvents();
    EXPECT_EQ(TagsCacheCount(), 0);
    // The tag colours outlive the form and TearDown leaves them alone, so they are emptied here.
    TagColors.Clear();
}

} // namespace
} // namespace vexashelltest
