/*
 * Drives plan items, their source, icon lists and planner collections without a window, and checks
 * both the resulting values and the exact notifications. Many tests build a SourceLog, whose
 * source reports into one string list; they clear that list, perform a step and compare what was
 * written. Because the events share a list, a comparison covers their order and number as well as
 * their kind. Items made without a source are used where field values matter and no host should
 * hear of them. The icon and collection tests count callbacks instead.
 */
#include "modules/calendarviews/PlannerColumns.h"
#include "modules/calendarviews/PlannerSource.h"
#include "core/platform/VexaError.h"
#include "ui/foundation/ImageList.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Fixes the month and year so that a test states just the day and time. Equal arguments give equal
// values, which lets the tests compare Value() exactly, with no tolerance.
TDateTime At(int Day, int Hour, int Minute = 0) {
    return TDateTime::Encode(2026, 3, Day, Hour, Minute);
}

// A source whose events are written down in order, as "event:title".
struct SourceLog {
    TSPPlannerSource Source;
    QStringList Log;
    // The handlers capture this, so a SourceLog has to stay at the address where it was built; a
    // copy's handlers would write to the first object's Log.
    SourceLog() {
        Source.OnChange = [this](QObject*) { Log << "change"; };
        Source.OnItemChange = [this](QObject*, TSPPlanItem* I) { Log << "item:" + I->Title(); };
        Source.OnItemDelete = [this](QObject*, TSPPlanItem* I) { Log << "delete:" + I->Title(); };
        Source.OnItemSave = [this](QObject*, TSPPlanItem* I) { Log << "save:" + I->Title(); };
    }
    // The red default matters to the setter tests: changing red to clNone is a real change, while
    // a second clNone is not. AddItem itself notifies, so callers clear Log before the step they
    // measure.
    TSPPlanItem* Add(const QString& Title, TDateTime S, TDateTime E, TColor C = clRed) {
        return Source.AddItem({}, Title, {}, {}, S, E, false, false, C, bsBusy, 0, {});
    }
};

} // namespace

TEST(PlanItem, settersRepairTheEndAndNotifyOnlyOnChange) {
    SourceLog s;
    TSPPlanItem* item = s.Add("A", At(2, 9), At(2, 10));
    s.Log.clear();
    item->SetStartTime(At(2, 11));
    EXPECT_EQ(item->EndTime().Value(), At(2, 11).Value()) << "a start after the end moves the end";
    // 8:00 is before the 11:00 start, so it is replaced by 11:00. That is already the end time, so
    // this call adds nothing to the log and the two entries checked below come from SetStartTime
    // alone.
    item->SetEndTime(At(2, 8));
    EXPECT_EQ(item->EndTime().Value(), At(2, 11).Value()) << "an end before the start becomes the start";
    EXPECT_EQ(s.Log, (QStringList{"item:A", "change"}));
    // Repeating the title is silent, and red to clWindow adds two entries, so the log goes from
    // two to four. The second clNone must be converted before it is compared, or it would look
    // different from the stored clWindow and notify again.
    item->SetTitle("A");
    item->SetColor(clNone);
    EXPECT_EQ(item->Color(), clWindow) << "clNone is kept as clWindow";
    item->SetColor(clNone);
    EXPECT_EQ(s.Log.size(), 4) << "an equal value (clNone read as clWindow) notifies nothing";
    s.Log.clear();
    item->MoveBy(0);
    EXPECT_TRUE(s.Log.isEmpty());
    // Start and end both equal 11:00 here, and moving them through the two setters would notify
    // twice. MoveBy has to shift both before it reports.
    item->MoveBy(1.5);
    EXPECT_EQ(item->StartTime().Value(), At(2, 11).Value() + 1.5);
    EXPECT_EQ(s.Log, (QStringList{"item:A", "change"})) << "one notification for both times";
}

TEST(PlanItem, revertAlwaysNotifiesAndRestoresTheNineFields) {
    SourceLog s;
    TSPPlanItem* item = s.Add("A", At(2, 9), At(2, 10));
    s.Log.clear();
    // Unlike the setters, Revert does not compare first: a freshly added item already equals its
    // saved copy, yet both events arrive.
    item->Revert();
    EXPECT_EQ(s.Log, (QStringList{"item:A", "change"})) << "even when nothing differed";
    EXPECT_FALSE(item->Modified());
    item->SetTitle("B");
    item->SetBusyStatus(bsFree);
    // The location takes no part in saving: it survives the Revert below, and Modified still turns
    // false although the location differs from what it was when the item was added.
    item->SetLocation("Room");
    EXPECT_TRUE(item->Modified());
    item->Revert();
    EXPECT_EQ(item->Title(), "A");
    EXPECT_EQ(item->BusyStatus(), bsBusy);
    EXPECT_EQ(item->Location(), "Room") << "the location has no saved copy";
    EXPECT_FALSE(item->Modified());
    item->SetTitle("C");
    s.Log.clear();
    // Save makes the current values the saved ones, so Modified turns false with the title still
    // "C". It raises the save event alone, since no displayed value changes.
    item->Save();
    EXPECT_EQ(s.Log, (QStringList{"save:C"}));
    EXPECT_FALSE(item->Modified());
}

TEST(PlanItem, addItemTurnsClNoneIntoClWindowWhileCreateKeepsIt) {
    SourceLog s;
    TSPPlanItem* added = s.Add("A", At(2, 9), At(2, 10), clNone);
    EXPECT_EQ(added->Color(), clWindow);
    EXPECT_EQ(s.Log, (QStringList{"change"})) << "AddItem records one change and no OnItemChange";
    // The constructor leaves clNone in place, so the conversion to clWindow belongs to AddItem and
    // the colour setter. Code that reads the colour of a new item has to expect clNone.
    TSPPlanItem alone;
    EXPECT_EQ(alone.Color(), clNone);
    EXPECT_EQ(alone.BusyStatus(), bsBusy);
    EXPECT_EQ(alone.CornerButtonImageIndex(), -1);
    EXPECT_TRUE(alone.CornerButtonRect.isEmpty());
    EXPECT_EQ(alone.Source(), nullptr);
    alone.SetTitle("detached items notify nobody");
    // AddItem applies the same repair as the setters: an end of 9:00 with a start of 10:00 is
    // stored as 10:00.
    TSPPlanItem* reversed = s.Add("R", At(3, 10), At(3, 9));
    EXPECT_EQ(reversed->EndTime().Value(), reversed->StartTime().Value()) << "outside data ending before it starts";
}

TEST(PlanItem, assignCopiesTheShownFieldsAndLeavesTheRest) {
    TSPPlanItem a;
    a.SetTitle("T");
    a.SetNotes("N");
    a.SetLocation("L");
    a.SetParticipants("P");
    a.SetStartTime(At(2, 9));
    a.SetEndTime(At(2, 10));
    a.SetColor(clRed);
    a.SetCompletion(40);
    a.SetCornerButtonImageIndex(3);
    a.IsToDo = true;
    a.HasLinks = true;
    // Any non-null pointer would do here; it just has to differ from the null that the copy is
    // expected to keep.
    a.Data = &a;
    a.Hint = "H";
    a.ReadOnly = true;
    a.ForcedOrder = 5;
    a.AddCategory("Work", clBlue);
    a.Icons().Add(7);
    TSPPlanItem b;
    b.Assign(&a);
    // A null source must leave the target as it is. Doing this before the checks means that they
    // would also catch an Assign that cleared the fields.
    b.Assign(nullptr);
    EXPECT_EQ(b.Title(), "T");
    EXPECT_EQ(b.Notes(), "N");
    EXPECT_EQ(b.Location(), "L");
    EXPECT_EQ(b.Participants(), "P");
    EXPECT_EQ(b.EndTime().Value(), At(2, 10).Value());
    EXPECT_EQ(b.Color(), clRed);
    EXPECT_EQ(b.Completion(), 40);
    EXPECT_TRUE(b.IsToDo);
    EXPECT_TRUE(b.HasLinks);
    EXPECT_EQ(b.Icons().Count(), 1);
    // Assign fills the saved copy along with the current values. Otherwise the new item would
    // count as modified at once, and a Revert would bring back the old title.
    EXPECT_FALSE(b.Modified()) << "the copy is the saved one";
    EXPECT_EQ(b.SavedTitle(), "T");
    // From here on the fields still have their initial values: categories, Data, Hint, ReadOnly,
    // ForcedOrder and the corner image index belong to the individual item and must be set again
    // on a copy.
    EXPECT_EQ(b.CategoriesCount(), 0);
    EXPECT_EQ(b.Data, nullptr);
    EXPECT_TRUE(b.Hint.isEmpty());
    EXPECT_FALSE(b.ReadOnly);
    EXPECT_EQ(b.ForcedOrder, 0);
    EXPECT_EQ(b.CornerButtonImageIndex(), -1);
    EXPECT_EQ(a.GetCategoryName(0), "Work");
    EXPECT_EQ(a.GetCategoryColor(0), clBlue);
    // The item has one category, so index 1 is the first one out of range.
    EXPECT_THROW(a.GetCategoryName(1), EListError);
}

TEST(PlanSource, nestedUpdatesNotifyOnceAtTheInnermostEnd) {
    SourceLog s;
    // Declared after the source, so these links are destroyed before it, and the one still
    // registered can remove itself from a living source.
    TSPPlannerLink first, second;
    QStringList order;
    first.OnChange = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &s.Source);
        // Two lists are needed: order compares the links with each other, and Log compares a link
        // with the source's own OnChange.
        order << "first";
        s.Log << "link";
    };
    second.OnChange = [&](QObject*) { order << "second"; };
    s.Source.AddLink(&first);
    s.Source.AddLink(&second);
    s.Source.BeginUpdate();
    s.Source.BeginUpdate();
    s.Source.BeginUpdate();
    s.Add("A", At(2, 9), At(2, 10));
    s.Add("B", At(2, 9), At(2, 10));
    EXPECT_TRUE(s.Log.isEmpty());
    // The depth falls from three to two, yet the recorded change goes out here. Nested updates
    // therefore merge the changes made inside the innermost pair; they do not hold them back until
    // the outermost end.
    s.Source.EndUpdate();
    EXPECT_EQ(s.Log, (QStringList{"link", "change"})) << "links in registration order, then OnChange";
    s.Source.EndUpdate();
    s.Source.EndUpdate();
    EXPECT_EQ(s.Log.size(), 2) << "the outer ends find nothing recorded";
    EXPECT_EQ(order, (QStringList{"first", "second"}));
    s.Source.RemoveLink(&first);
    EXPECT_EQ(first.Sender(), nullptr);
    {
        // The block ends this link's life while it is registered. If it stayed in the source's
        // list, the title change below would call a destroyed object.
        TSPPlannerLink scoped;
        s.Source.AddLink(&scoped);
        EXPECT_TRUE(s.Source.HasLink(&scoped));
    }
    order.clear();
    s.Source.Items(0)->SetTitle("A2");
    EXPECT_EQ(order, (QStringList{"second"})) << "a freed link unregistered itself";
}

TEST(PlanSource, deleteFreesSilentlyWhileDeleteItemAsksTheHostFirst) {
    SourceLog s;
    s.Add("A", At(2, 9), At(2, 10));
    s.Add("B", At(2, 9), At(2, 10));
    s.Add("C", At(2, 9), At(2, 10));
    s.Log.clear();
    s.Source.Delete(0);
    EXPECT_EQ(s.Log, (QStringList{"change"}));
    s.Log.clear();
    // Removing A moved B to index 0, so B is named in the event. DeleteItem and the item's own
    // Delete take the same route, with the delete event before the change.
    s.Source.DeleteItem(0);
    EXPECT_EQ(s.Log, (QStringList{"delete:B", "change"}));
    s.Log.clear();
    s.Source.Items(0)->Delete();
    EXPECT_EQ(s.Log, (QStringList{"delete:C", "change"}));
    EXPECT_EQ(s.Source.Count(), 0);
    EXPECT_THROW(s.Source.Items(0), EListError);
    s.Add("D", At(2, 9), At(2, 10));
    TSPPlanItem* e = s.Add("E", At(2, 9), At(2, 10));
    s.Log.clear();
    // Exchange and Clear together leave one entry, so swapping two items is silent and a caller
    // that shows the order has to refresh by itself.
    s.Source.Exchange(0, 1);
    EXPECT_EQ(s.Source.IndexOf(e), 0);
    s.Source.Clear();
    EXPECT_EQ(s.Log, (QStringList{"change"})) << "Clear notifies once";
    EXPECT_FALSE(s.Source.Contains(e));
}

TEST(PlanSource, sortsRevertsAndSavesInListOrder) {
    SourceLog s;
    for (const char* t : {"c", "a", "b"})
        s.Add(t, At(2, 9), At(2, 10));
    s.Source.SortItems([](TSPPlanItem* A, TSPPlanItem* B) { return QString::compare(A->Title(), B->Title()); });
    EXPECT_EQ(s.Source.Items(0)->Title(), "a");
    EXPECT_EQ(s.Source.Items(2)->Title(), "c");
    // A comparison that always says "less" must still leave every item in place.
    s.Source.SortItems([](TSPPlanItem*, TSPPlanItem*) { return -1; });
    // Such a comparison defines no order, so just the count is checked: a sort must not lose items
    // or run past the list because of it.
    EXPECT_EQ(s.Source.Count(), 3);
    for (int i = 0; i < 3; ++i)
        s.Source.Items(i)->SetTitle(s.Source.Items(i)->Title().toUpper());
    s.Log.clear();
    // Each title was changed to upper case, so each item has something to restore. The items still
    // report one by one; the source's change is held until all are done.
    s.Source.Revert();
    EXPECT_EQ(s.Log.filter("change").size(), 1) << "one change for the whole revert";
    s.Log.clear();
    // The items match their saved copies after the revert, and still each of the three raises a
    // save event. Saving does not skip unmodified items, and it adds no change entry.
    s.Source.Save();
    EXPECT_EQ(s.Log.size(), 3);
    EXPECT_TRUE(s.Log[0].startsWith("save:"));
}

TEST(PlanSource, requestsGoToTheHostAndTheItemFactoryMakesTheItems) {
    TSPPlannerSource source;
    TDateTime from, to;
    source.OnRequestItems = [&](QObject*, TDateTime S, TDateTime E) {
        from = S;
        to = E;
    };
    source.RequestItems(At(1, 0), At(8, 0));
    EXPECT_EQ(from.Value(), At(1, 0).Value());
    EXPECT_EQ(to.Value(), At(8, 0).Value());
    struct Mine : TSPPlanItem {};
    // The source calls this factory whenever it needs a new item, so a host can supply a derived
    // class. The dynamic_cast shows that Add keeps the derived object and not a plain TSPPlanItem.
    source.SetPlanItemClass([] { return std::make_unique<Mine>(); });
    EXPECT_NE(dynamic_cast<Mine*>(source.Add()), nullptr);
    EXPECT_TRUE(source.CanModify());
    source.SetReadOnly(true);
    EXPECT_FALSE(source.CanModify());
}

TEST(PlanSource, anImageListChangeNotifiesAndItsDestructionClearsIt) {
    TSPPlannerSource source;
    int changes = 0;
    source.OnChange = [&](QObject*) { ++changes; };
    auto images = std::make_unique<TImageList>();
    source.SetImages(images.get());
    QImage dot(16, 16, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    images->Add(dot);
    EXPECT_EQ(changes, 1);
    // The source holds a plain pointer that it does not own. It must learn of the list's
    // destruction and drop the pointer, or later drawing would use freed memory.
    images.reset();
    EXPECT_EQ(source.Images(), nullptr);
}

TEST(PlanSource, aDestroyedSourceDetachesItsLinksAndItems) {
    auto source = std::make_unique<TSPPlannerSource>();
    TSPPlannerLink link;
    source->AddLink(&link);
    source->AddItem({}, "A", {}, {}, At(2, 9), At(2, 10), false, false, clRed, bsBusy, 0, {});
    // The link outlives its source here. Its Sender has to be cleared, because the link's own
    // destructor would otherwise try to unregister from a source that is gone.
    source.reset();
    EXPECT_EQ(link.Sender(), nullptr);
}

TEST(PlanIcons, capacityGrowsAndShrinksInStepsOfEight) {
    TSPPlanIcons icons;
    int changes = 0;
    icons.OnChange = [&] { ++changes; };
    EXPECT_EQ(icons.ArraySize(), 8);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(icons.Add(i * 10), i);
    // The ninth icon no longer fits in eight places, so another eight are added; going back to
    // eight icons releases them again.
    EXPECT_EQ(icons.ArraySize(), 16);
    icons.Delete(0);
    EXPECT_EQ(icons.Count(), 8);
    EXPECT_EQ(icons.ArraySize(), 8);
    EXPECT_EQ(icons.Items(0), 10);
    for (int i = 0; i < 8; ++i)
        icons.Delete(0);
    EXPECT_EQ(icons.ArraySize(), 8) << "never below 8";
    // Nine additions, the first deletion and eight more make 18. Growing and shrinking the storage
    // are not reported separately.
    EXPECT_EQ(changes, 18);
    icons.Clear();
    EXPECT_EQ(changes, 18) << "clearing an empty list notifies nothing";
    icons.Add(4);
    EXPECT_TRUE(icons.HasIcon(4));
    EXPECT_FALSE(icons.HasIcon(5));
    // Writing the value that is already there is silent, so the count of 19 comes from the Add
    // above.
    icons.SetItems(0, 4);
    EXPECT_EQ(changes, 19);
    EXPECT_THROW(icons.Items(1), EListError);
    EXPECT_THROW(icons.Items(-1), EListError);
    TSPPlanIcons copy;
    copy.Assign(icons);
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0), 4);
}

TEST(PlannerCollections, changesRunTheUpdateOncePerOuterUpdate) {
    TSPPlannerColumns columns(nullptr);
    TSPPlannerResources resources(nullptr);
    int layouts = 0, rebuilds = 0;
    columns.OnUpdate = [&] { ++layouts; };
    resources.OnUpdate = [&] { ++rebuilds; };
    TSPPlannerColumn* c = columns.Add();
    c->SetHeader("Mon");
    c->SetHeader("Mon");
    c->SetBackColor(clRed);
    // Add, the first header and the colour each run the update; the repeated "Mon" does not. The
    // two changes in the following block share one more, which gives four.
    EXPECT_EQ(layouts, 3);
    columns.BeginUpdate();
    c->SetImageIndex(2);
    c->SetHeader("Tue");
    columns.EndUpdate();
    EXPECT_EQ(layouts, 4);
    TSPPlannerResource* r = resources.Add();
    // A new resource shows its class name until it is given a name. Setting the display name also
    // sets Name, which FindByName searches below.
    EXPECT_EQ(r->DisplayName(), "TSPPlannerResource");
    r->SetDisplayName("Room 1");
    EXPECT_EQ(r->Name(), "Room 1");
    r->SetColor(clNone);
    EXPECT_EQ(r->Color(), clWindow);
    EXPECT_EQ(rebuilds, 3);
    EXPECT_EQ(resources.FindByName("Room 1"), r);
    TSPPlannerResources copy(nullptr);
    copy.Assign(resources);
    EXPECT_EQ(copy.Items(0)->Name(), "Room 1");
}
