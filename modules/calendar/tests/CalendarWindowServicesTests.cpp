// The calendar window's services: holiday days of a refill, the more
// marker's colours and texts, tag chips or the tag glyph of a plan item,
// removing the nodes of deleted items, and the module toolbar's
// customisation (an empty stored layout for the default, the week button
// leaving with its drop-down arrow).
#include "modules/calendar/CalendarWindowServices.h"

#include "core/items/BaseTask.h"
#include "core/items/Category.h"
#include "core/items/Task.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "modules/calendar/ChineseLunarDates.h"
#include "modules/calendarviews/DisplayItems.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Supplies the Main database that the item lists below are created on; the toolbar fixture builds
// on it too.
class CalendarWindowServicesTest : public vexauitest::FormsDBTest {};

TDateTime At(int Year, int Month, int Day, int Hour = 0) {
    return TDateTime::Encode(Year, Month, Day, Hour);
}

// A day counts when a holiday item covers part of it, with the end moment left out. An item
// without length counts for the day it lies inside, but not when it sits exactly on midnight.
TEST_F(CalendarWindowServicesTest, holidayDaysAreTheDaysCoveredByItemsOfHolidayCategories) {
    TTaskList events(*Main);
    const auto add = [&](TDateTime From, TDateTime To, bool Holiday) {
        TTask* t = events.AddNew();
        t->SetStartTime(From);
        t->SetEndTime(To);
        t->Category().SetIsHoliday(Holiday);
    };
    // Ends at midnight of 2 May, so only 1 May is marked.
    add(At(2026, 5, 1), At(2026, 5, 2), true);          // one all-day holiday
    // Marks 4, 5 and 6 May, as its last two hours reach into the 6th.
    add(At(2026, 5, 4, 22), At(2026, 5, 6, 2), true);   // crosses two midnights
    add(At(2026, 5, 10), At(2026, 5, 20), false);       // no holiday category
    add(At(2026, 5, 25, 9), At(2026, 5, 25, 9), true);  // no length, inside the day
    add(At(2026, 5, 28), At(2026, 5, 28), true);        // no length, at the day's start
    THolidayDays holidays;
    holidays.Refill(events);
    struct TCase {
        int Day;
        bool Holiday;
    } cases[] = {{30, false}, {1, true},  {2, false}, {3, false}, {4, true},  {5, true}, {6, true},
                 {7, false},  {12, false}, {25, true}, {28, false}};
    for (const TCase& c : cases) {
        // Day 30 in the table means 30 April, the eve of the first holiday; the other numbers are
        // days in May.
        const TDateTime day = c.Day == 30 ? At(2026, 4, 30) : At(2026, 5, c.Day);
        EXPECT_EQ(holidays.IsHolidayDate(day), c.Holiday) << c.Day;
        // Any time of the day asks the same.
        EXPECT_EQ(holidays.IsHolidayDate(TDateTime(day.Value() + 0.75)), c.Holiday) << c.Day;
    }
    // 1 May was a holiday above, so a false answer now shows that the days were dropped.
    holidays.Clear();
    EXPECT_FALSE(holidays.IsHolidayDate(At(2026, 5, 1)));
}

TEST_F(CalendarWindowServicesTest, theMoreMarkerShowsTheCountInItsColours) {
    // The %d takes the hidden count, so the calls below with 3 draw "+3 more".
    SetLangTexts({{2116, QStringLiteral("+%d more")}});
    EXPECT_EQ(MoreMarkerColors(false).Text, 0x68554Au);
    EXPECT_EQ(MoreMarkerColors(true).HotFill, 0x413934u);
    QImage image(80, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font;
    font.setPointSize(9);
    DrawMoreMarker(painter, QRect(0, 0, 80, 20), 3, font, false, false);
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1), ToQColor(MoreMarkerColors(false).Fill));
    // Back to white, so that the second sample cannot be a colour left over from the first
    // drawing.
    image.fill(Qt::white);
    painter.begin(&image);
    DrawMoreMarker(painter, QRect(0, 0, 80, 20), 3, font, true, true);
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1), ToQColor(MoreMarkerColors(false).HotFill));
}

// DrawItemTags reports through TagsIconRect: null means no glyph was drawn. In the narrow case the
// space starts at 100, 2 and measures 20 by 36. Widened by 2 its right edge is 122, and moved up
// by 2 its bottom is 36, so a 12 by 12 glyph lands at 110, 24.
TEST_F(CalendarWindowServicesTest, tagsAreChipsWhenTheyFitElseTheTagGlyph) {
    TImageList buttons(nullptr, QStringLiteral("ButtonsIL"), 12, 12);
    std::vector<QImage> images(90, QImage(12, 12, QImage::Format_ARGB32));
    // A new QImage has undefined pixels, so each one is filled before it enters the list.
    for (QImage& i : images) i.fill(Qt::red);
    buttons.SetImages(12, 12, images);
    TSPDisplayItem item(nullptr, nullptr, 0);
    QImage image(400, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The setting is shared, so its value is kept and put back at the end. The checks in between
    // are EXPECT, as a failing ASSERT would leave the test before the restore.
    const quint32 hide = Settings::Options::HideTags.Get();
    Settings::Options::HideTags.Set(0);
    // Room enough: chips, no glyph rectangle.
    item.TagsIconRect = QRect(1, 1, 1, 1);
    // The rectangle was given a dummy value just before, so a null afterwards proves that drawing
    // chips clears it.
    DrawItemTags(&item, QStringLiteral("work"), painter, QRect(0, 2, 398, 36), QString(), &buttons);
    EXPECT_TRUE(item.TagsIconRect.isNull());
    // Too narrow for the chips: the glyph at the bottom right.
    DrawItemTags(&item, QStringLiteral("a long tag,another long tag"), painter, QRect(100, 2, 20, 36), QString(),
                 &buttons);
    // The space is widened by 2 and moved up by 2 first.
    EXPECT_EQ(item.TagsIconRect, QRect(110, 24, 12, 12));
    // No tags, or tags hidden in the calendar module: nothing.
    DrawItemTags(&item, QString(), painter, QRect(100, 2, 20, 36), QString(), &buttons);
    // The glyph drawn before had set the rectangle, so an item that loses its tags does not keep
    // an old one.
    EXPECT_TRUE(item.TagsIconRect.isNull());
    // The setting is a bit mask with one bit per module; bit 1 hides the tags in the calendar.
    Settings::Options::HideTags.Set(1u << 1);
    DrawItemTags(&item, QStringLiteral("a long tag,another long tag"), painter, QRect(100, 2, 20, 36), QString(),
                 &buttons);
    EXPECT_TRUE(item.TagsIconRect.isNull());
    Settings::Options::HideTags.Set(hide);
}

TEST_F(CalendarWindowServicesTest, nodesOfDeletedItemsGoWithTheirChildren) {
    TTaskList events(*Main);
    std::vector<TTask*> tasks;
    for (int i = 0; i < 5; ++i) tasks.push_back(events.AddNew());
    TNodeTreeModel model;
    QTreeView tree;
    // The model is declared before the tree, so the tree that uses it is destroyed first.
    tree.setModel(&model);
    // Used at once as the parent of "a1": a plain QModelIndex is not meant to be kept across later
    // changes to the model.
    const QModelIndex a = model.AddNode({}, TNodeObject{tasks[0], nullptr}, nmItem, {QStringLiteral("a")});
    model.AddNode(a, TNodeObject{tasks[1], nullptr}, nmItem, {QStringLiteral("a1")});
    model.AddNode({}, TNodeObject{tasks[2], nullptr}, nmItem, {QStringLiteral("b")});
    const QModelIndex c = model.AddNode({}, TNodeObject{tasks[3], nullptr}, nmItem, {QStringLiteral("c")});
    model.AddNode(c, TNodeObject{tasks[4], nullptr}, nmItem, {QStringLiteral("c1")});
    // An empty list of ids removes nothing; the three top-level nodes stay.
    DeleteNodesWithIDs(&tree, {});
    EXPECT_EQ(model.rowCount(), 3);
    // Covers four situations: "a" goes and takes "a1" along, "a1" is also named itself although
    // its parent is going, "c1" goes while its parent stays, and 12345 matches no node.
    DeleteNodesWithIDs(&tree, {tasks[0]->idItem(), tasks[1]->idItem(), tasks[4]->idItem(), 12345});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("b"));
    // With "a" gone, row 1 is "c", which has lost its only child.
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
}

// The module toolbar as the window builds it: Add and its spacer, then the
// default layout's buttons (the week, month and year buttons each followed
// by their drop-down arrow).
class ToolbarTest : public CalendarWindowServicesTest {
protected:
    void SetUp() override {
        CalendarWindowServicesTest::SetUp();
        // A leftover value, so an empty setting later on must have been written by the customizer.
        Settings::Tasks::MainToolbarOrder.Set(QStringLiteral("stale"));
        // The tag in the menu data identifies a button, and Find looks it up by that; the group
        // index decides how the customizer treats the entry.
        const auto button = [this](qint64 Tag, int Group) {
            QAction* a = Toolbar.addAction(QStringLiteral("b%1").arg(Tag));
            TMenuItemData data;
            data.Tag = Tag;
            SetMenuItemData(a, data);
            SetToolbarGroupIndex(a, Group);
            return a;
        };
        button(-830, 0);
        Toolbar.addSeparator();
        button(-831, 3);
        button(-832, 3);
        Toolbar.addSeparator();
        for (qint64 tag : {-824, -825, -850, -826, -827, -1919}) {
            button(tag, 2);
            // An arrow carries its button's tag with the sign turned, such as 825 for the button
            // -825, and stands directly behind it.
            if (tag == -825 || tag == -826 || tag == -827) button(-tag, 2);
        }
        Toolbar.addSeparator();
        button(-1924, -2);
        button(-6042, -2);
        // Created once the toolbar is filled; it works on this toolbar through a pointer, so the
        // toolbar must outlive it.
        Customizer = std::make_unique<TCalendarToolbarCustomizer>(&Toolbar);
        Customizer->Relayout = [this] { ++Relayouts; };
    }
    void TearDown() override {
        // Goes first, while the toolbar and the database fixture still exist. The settings are
        // then reset because they are shared with other tests.
        Customizer.reset();
        Settings::Tasks::MainToolbarOrder.Reset();
        Settings::Tasks::MainToolbarHideText.Reset();
        CalendarWindowServicesTest::TearDown();
    }
    // Gives the first action with the tag, or null when there is none, so callers must pass a tag
    // that SetUp added.
    QAction* Find(qint64 Tag) {
        for (QAction* a : Toolbar.actions())
            if (MenuItemData(a).Tag == Tag) return a;
        return nullptr;
    }
    QToolBar Toolbar;
    std::unique_ptr<TCalendarToolbarCustomizer> Customizer;
    int Relayouts = 0;
};

TEST_F(ToolbarTest, customisingBackToTheDefaultStoresAnEmptyLayout) {
    const QString asBuilt = GetToolbarLayout(&Toolbar, false);
    ASSERT_FALSE(asBuilt.isEmpty());
    QString offered;
    // Takes the place of the dialog: it receives the default order, changes the toolbar itself,
    // passes the text choice back through the reference and returns true for accepted.
    Customizer->Customize = [&](QToolBar*, const QString& DefOrder, bool& HideText) {
        offered = DefOrder;
        HideText = true;
        SetToolbarLayout(&Toolbar, DefOrder, false, false);
        return true;
    };
    Customizer->CustomzToolbar();
    EXPECT_EQ(offered, CalendarDefaultToolbarLayout);
    // The toolbar itself carries the full default layout; only the stored setting is left empty
    // for it.
    EXPECT_EQ(GetToolbarLayout(&Toolbar, false), CalendarDefaultToolbarLayout);
    EXPECT_EQ(Settings::Tasks::MainToolbarOrder.Get(), QString());
    EXPECT_TRUE(Settings::Tasks::MainToolbarHideText.Get());
    EXPECT_EQ(Relayouts, 1);
    // Cancelled: nothing changes.
    Settings::Tasks::MainToolbarOrder.Set(QStringLiteral("kept"));
    // Returning false means cancelled, so neither the stored layout nor the relayout count may
    // move.
    Customizer->Customize = [](QToolBar*, const QString&, bool&) { return false; };
    Customizer->CustomzToolbar();
    EXPECT_EQ(Settings::Tasks::MainToolbarOrder.Get(), QStringLiteral("kept"));
    EXPECT_EQ(Relayouts, 1);
}

TEST_F(ToolbarTest, removingTheWeekButtonTakesItsArrowAlong) {
    QAction* week = Find(-825);
    QAction* arrow = Find(825);
    ASSERT_TRUE(week && arrow);
    // Shown and wide enough for all buttons, because the positions below are read from the
    // laid-out widgets.
    Toolbar.resize(1200, 40);
    Toolbar.show();
    // The pop-up over the arrow offers to remove the week button.
    const QPoint overArrow = Toolbar.widgetForAction(arrow)->geometry().center();
    // A widget's geometry is relative to its parent, so the centre is already a point in toolbar
    // coordinates.
    Customizer->CustToolbarPMPopup(overArrow);
    EXPECT_TRUE(Customizer->RemoveTBItemMI->isVisible());
    // Pointing at the arrow selects the button it belongs to, so the two cannot be taken apart.
    EXPECT_EQ(Customizer->RemoveTarget(), week);
    // Nothing for the fixed entries and separators.
    Customizer->CustToolbarPMPopup(Toolbar.widgetForAction(Find(-830))->geometry().center());
    EXPECT_FALSE(Customizer->RemoveTBItemMI->isVisible());
    // Opened over the arrow again, since the pop-up over the fixed entry left no button to remove.
    Customizer->CustToolbarPMPopup(overArrow);
    Customizer->RemoveTBItemMI->trigger();
    EXPECT_FALSE(week->isVisible());
    EXPECT_FALSE(arrow->isVisible());
    // Removed entries stay in the toolbar as hidden actions in group 999, so they can be found
    // again.
    EXPECT_EQ(ToolbarGroupIndex(week), 999);
    EXPECT_EQ(ToolbarGroupIndex(arrow), 999);
    const QList<QAction*> items = Toolbar.actions();
    // Both move to the end in their old order, button before arrow, which keeps the pair together.
    EXPECT_EQ(items.at(items.size() - 2), week);
    EXPECT_EQ(items.last(), arrow);
    // This layout differs from the default, so its full text is stored rather than an empty one.
    EXPECT_EQ(Settings::Tasks::MainToolbarOrder.Get(), GetToolbarLayout(&Toolbar, false));
    EXPECT_NE(Settings::Tasks::MainToolbarOrder.Get(), CalendarDefaultToolbarLayout);
    EXPECT_EQ(Relayouts, 1);
}

TEST_F(CalendarWindowServicesTest, shutDownFreesTheSharedLunarDates) {
    CalendarUnitStartUp();
    EXPECT_EQ(CF_VexaTask, QStringLiteral("application/x-vexa-task"));
    // The first call creates the shared object. SharedChineseLunarDates only looks at it, which is
    // why it can report null after the shutdown.
    ChineseLunarDates();
    ASSERT_NE(SharedChineseLunarDates(), nullptr);
    CalendarUnitShutDown();
    EXPECT_EQ(SharedChineseLunarDates(), nullptr);
}

} // namespace
