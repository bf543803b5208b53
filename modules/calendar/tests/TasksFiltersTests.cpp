// The calendar window's filters on stored events loaded by the window: the
// item test as a table (each filter alone and combined, the kept selection
// against each step, the tag and AI filters hiding selected items too), the
// column filter with a saved "_" filter of garbage, the tag filter menu,
// saved views, the customized panel, the groups; and the find box with its
// real timer, field choice, recent texts, the list period pickers and the
// duration units.
#include "modules/calendar/tests/TasksFormFixture.h"
#include "modules/frames/SelCatDlg.h"
#include "modules/frames/SyncThr.h"

#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Tags.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TasksList.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/foundation/widgets/FilterForm.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/TagText.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>

namespace {

using namespace calendarwindowtest;

// An AI filter that lets through the titles of its set while active.
class TFiltersTestAIFilter : public IAIListFilter {
public:
    // The filter keeps a pointer to the caller's set, not a copy, so a test can change the set
    // while the window is open and the next item test follows it. The set must outlive every
    // filter made from it.
    explicit TFiltersTestAIFilter(QSet<QString>* Passing) : FPassing(Passing) {}
    void Prepare() override {}
    // An empty set means the filter is off, not that nothing passes. To hide all rows, a test
    // would have to put in a title that no row has.
    bool Active() const override { return !FPassing->isEmpty(); }
    // The cast is unchecked, so each item handed to this filter has to be a TBaseTask. The
    // comparison is by exact title, case included.
    bool Pass(TVexaItem& Item) const override {
        return FPassing->isEmpty() || FPassing->contains(static_cast<TBaseTask&>(Item).Title());
    }
    void Clear() override {
        FPassing->clear();
        ++Cleared;
    }
    int Cleared = 0;

private:
    QSet<QString>* FPassing;
};

// Fixture shared by the tests below. Each test stores its rows with AddRows first and opens the
// window afterwards, because the window shows what it loads from the store. Settings, the history
// of find texts and the private flag are global, so they are put into a known state before each
// test and put back after it.
class TasksFiltersTest : public TasksFormTest {
protected:
    void SetUp() override {
        TasksFormTest::SetUp();
        Settings::Tasks::FilterType.Set(0);
        Settings::Tasks::FindField.Set(0);
        Settings::Tasks::InGroups.Set(false);
        Settings::Options::HideCustomViewBar.Set(0);
        Settings::Options::CustomViewBarForced.Set(0);
        UIValues::SearchHistory::TaskFind.Set({});
        HidePrivateInModule[miCalendar] = false;
        // The factory builds a new filter on each call, but all of them look at the one AIPassing
        // set of this fixture. It has to be in place before a test opens the window.
        SetAIFilterFactory([this](int) {
            TAIFilterParts parts;
            parts.Filter = std::make_unique<TFiltersTestAIFilter>(&AIPassing);
            return parts;
        });
    }
    void TearDown() override {
        // The window goes first, while the set its AI filter points to and the settings it uses
        // are still there. The factory is emptied next because it captures this fixture, which is
        // about to be destroyed.
        Form.reset();
        SetAIFilterFactory({});
        HidePrivateInModule[miCalendar] = false;
        TagNames.Clear();
        // The braced list compiles only because these five settings have one common type. A
        // setting of another type needs its own Reset line, like the ones below.
        for (auto* s : {&Settings::Tasks::FindField, &Settings::Tasks::CollapsedSections, &Settings::Tasks::FilterUnits,
                        &Settings::Tasks::FilterAmmount, &Settings::Tasks::FilterDirection})
            s->Reset();
        Settings::Tasks::InGroups.Reset();
        Settings::Options::HideCustomViewBar.Reset();
        Settings::Options::CustomViewBarForced.Reset();
        UIValues::SearchHistory::TaskFind.Set({});
        TasksFormTest::TearDown();
    }

    // The six rows of the table, all today: A to F by title.
    void AddRows() {
        // The six rows differ so that each filter has a row of its own to hide. Standup is the one
        // row in Work, so deselecting that calendar removes exactly one title.
        Home = AddCalendar(QStringLiteral("Home"));
        Work = AddCalendar(QStringLiteral("Work"));
        TCategoryList categories(Main());
        TCategory* c1 = categories.AddNew();
        c1->SetName(QStringLiteral("Meals"));
        TCategory* c2 = categories.AddNew();
        c2->SetName(QStringLiteral("Sport"));
        categories.Store(false);
        // The ids are read after storing, so that the tasks below refer to categories that are
        // already in the store.
        Meals = c1->idCategory();
        Sport = c2->idCategory();
        TTaskList list(Main());
        // Each row lasts one hour on the test day. The returned pointer lets the caller fill in
        // further fields before the list is stored, so changes must be made before list.Store
        // below.
        const auto add = [&](const QString& Title, int Hour, qint32 Calendar) {
            TTask* e = list.AddNew();
            e->SetidCalendar(Calendar);
            e->SetTitle(Title);
            e->SetStartTime(At(TestToday, Hour));
            e->SetEndTime(At(TestToday, Hour + 1));
            return e;
        };
        TTask* a = add(QStringLiteral("Lunch with Ann"), 12, Home);
        a->SetLocation(QStringLiteral("Cafe"));
        a->Category().SetidCategory(Meals);
        a->SetTags(QStringLiteral("work"));
        TTask* b = add(QStringLiteral("Dentist"), 9, Home);
        // This access value makes Dentist the private row, the one that disappears when private
        // items are hidden.
        b->SetAccess(0);
        TTask* c = add(QStringLiteral("Report done"), 10, Home);
        // A completion of 100 makes this the completed row. It also carries both tags, so it still
        // passes a tag filter when one of the two is taken out.
        c->SetCompletion(100);
        c->SetTags(QStringLiteral("work,urgent"));
        TTask* d = add(QStringLiteral("Gym"), 18, Home);
        d->SetLocation(QStringLiteral("Club"));
        d->Category().SetidCategory(Sport);
        TTask* e = add(QStringLiteral("Cafe meeting"), 14, Home);
        // The word cafe is in this row's title but in the location of the lunch row. A search for
        // it therefore tells a title search (one hit) from a search of all fields (two hits).
        e->SetLocation(QStringLiteral("Office"));
        add(QStringLiteral("Standup"), 8, Work);
        list.Store(false, false);
        TagNames.Assign({QStringLiteral("urgent"), QStringLiteral("work")});
    }
    // The window in table view with every row loaded.
    TTasksForm* OpenTable(int Rows = 6) {
        // Returns null when the window does not open or the expected number of rows does not
        // arrive within 20 seconds, so callers assert the result before using it. Rows must match
        // what the test stored.
        TTasksForm* w = OpenCalendar();
        if (!w) return nullptr;
        w->TasksViewModeClick(4);
        // The list's own refresh ended too: a day's rows may show before it.
        if (!vexatest::ProcessUntil(
                [&] {
                    return w->EventList->Model().ItemRowCount() == Rows &&
                           ModuleRefresh::TSyncThread::LiveCount() == 0;
                }, 20000))
            return nullptr;
        return w;
    }
    TBaseTask* ByTitle(TTasksForm* W, const QString& Title) {
        // Searches the loaded tasks, not the visible rows, so a title is found even while a filter
        // hides it. The first match wins, and null is returned for an unknown title.
        for (qsizetype i = 0; i < W->Tasks().Count(); ++i)
            if (W->Tasks().Get(i)->Title() == Title) return W->Tasks().Get(i);
        return nullptr;
    }
    // The titles passing the item test, sorted.
    QStringList Passing(TTasksForm* W, const QString& Search, bool Keep, qint32 Skip = 0) {
        // Asks the window's item test about every loaded task directly, without refilling the
        // list. Skip names a field whose column filter is to be ignored; 0 ignores none. The
        // result is sorted, so expected lists have to be written in sorted order.
        QStringList out;
        for (qsizetype i = 0; i < W->Tasks().Count(); ++i)
            if (W->ItemMatches(W->Tasks().Get(i), Search, Keep, Skip)) out << W->Tasks().Get(i)->Title();
        out.sort();
        return out;
    }
    QStringList ListTitles(TTasksForm* W) {
        TEventListModel& m = W->EventList->Model();
        QStringList out;
        // Rows may lie under group headers, so the walk goes down into every node and picks up
        // those marked as items. It is a std::function because a lambda held in auto could not
        // call itself by name.
        const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& Parent) {
            for (int r = 0; r < m.rowCount(Parent); ++r) {
                const QModelIndex i = m.index(r, 0, Parent);
                if (NodeMark(i) == nmItem) out << m.RowOf(i)->Item->Title();
                walk(i);
            }
        };
        walk(QModelIndex());
        out.sort();
        return out;
    }
    // Every filter of the window off.
    void Reset(TTasksForm* W) {
        // The cases of the table share one window, so whatever one case switched on must be undone
        // here before the next. A filter added to the table needs its own line here, or it leaks
        // into later cases.
        HidePrivateInModule[miCalendar] = false;
        W->ShowCategoriesFilter().clear();
        W->SetHideCompleted(false);
        W->TagsFiltered().clear();
        W->SelectedIDs().clear();
        AIPassing.clear();
        Settings::Tasks::FindField.Set(0);
        // The lines are emptied but the column filter stays switched on, because the cases assign
        // through this pointer. Null means that it is switched off.
        if (W->ColumnFilters()) W->ColumnFilters()->clear();
        // Needed after the cases that deselect the Work calendar, since the selection lives in the
        // window's view.
        for (qsizetype i = 0; i < W->View().Calendars().Count(); ++i) W->View().Calendars().Get(i)->SetSelected(true);
    }
    void SwitchColumnFilterOn(TTasksForm* W) {
        // FilterExecute is a toggle. Without the test for null, a second call would switch the
        // filter off again.
        if (!W->ColumnFilters()) W->FilterExecute();
    }
    // The selection holds ids as text, hence the conversion. The title must belong to a loaded
    // task, because the result of ByTitle is used without a null check.
    QString Id(TTasksForm* W, const char* Title) { return QString::number(ByTitle(W, QString::fromUtf8(Title))->idItem()); }

    qint32 Home = 0, Work = 0, Meals = 0, Sport = 0;
    QSet<QString> AIPassing;
};

// Written in sorted order, since both title helpers sort what they return.
const QStringList AllRows = {"Cafe meeting", "Dentist", "Gym", "Lunch with Ann", "Report done", "Standup"};

TEST_F(TasksFiltersTest, theItemTestOverStoredRowsEachFilterAloneCombinedAndWithTheSelectionKept) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    // The cases below write through the ColumnFilters pointer, so the column filter has to be on
    // for the whole table.
    SwitchColumnFilterOn(w);
    ASSERT_TRUE(w->ColumnFilters());
    // Setup runs on a freshly reset window. An empty Search stands for no find text, and an empty
    // Selected means that the case runs without keeping the selection.
    struct TCase {
        const char* Name;
        std::function<void()> Setup;
        QString Search;
        QStringList Selected; // titles; the selection is kept when any is given
        QStringList Expected;
    };
    const auto workCalendarOff = [&] {
        // The position of the calendar is looked up each time. A failing ASSERT leaves just this
        // lambda, which is why the lambda must return void.
        const qsizetype c = w->View().Calendars().IndexOfCalendar(Work);
        ASSERT_GE(c, 0);
        w->View().Calendars().Get(c)->SetSelected(false);
    };
    // A column line reads field=value and hides that value: "206=Gym" drops the row titled Gym.
    // With "211=~INCLUDE~" present, the lines of field 211 name the values to keep instead, so
    // Club and Office leave Gym and Cafe meeting. Lines without a usable field or value hide
    // nothing. A search of blanks counts as no search, whereas one made of operators alone matches
    // no row.
    const std::vector<TCase> cases = {
        {"nothing", [] {}, {}, {}, AllRows},
        {"private hidden", [] { HidePrivateInModule[miCalendar] = true; }, {}, {},
         {"Cafe meeting", "Gym", "Lunch with Ann", "Report done", "Standup"}},
        {"one category", [&] { w->ShowCategoriesFilter() = {QString::number(Meals)}; }, {}, {}, {"Lunch with Ann"}},
        {"no category only", [&] { w->ShowCategoriesFilter() = {NoCategoryFilterKey}; }, {}, {},
         {"Cafe meeting", "Dentist", "Report done", "Standup"}},
        {"completed hidden", [&] { w->SetHideCompleted(true); }, {}, {},
         {"Cafe meeting", "Dentist", "Gym", "Lunch with Ann", "Standup"}},
        {"find in all fields", [] {}, "cafe", {}, {"Cafe meeting", "Lunch with Ann"}},
        {"find in the title only", [] { Settings::Tasks::FindField.Set(-6); }, "cafe", {}, {"Cafe meeting"}},
        {"find with or", [] {}, "gym OR dentist", {}, {"Dentist", "Gym"}},
        {"find with not", [] {}, "cafe NOT meeting", {}, {"Lunch with Ann"}},
        {"find of operators only", [] {}, "|| && ^^", {}, {}},
        {"find of blanks", [] {}, "   ", {}, AllRows},
        {"column value hidden", [&] { *w->ColumnFilters() = {"206=Gym"}; }, {}, {},
         {"Cafe meeting", "Dentist", "Lunch with Ann", "Report done", "Standup"}},
        {"column values kept", [&] { *w->ColumnFilters() = {"211=~INCLUDE~", "211=Club", "211=Office"}; }, {}, {},
         {"Cafe meeting", "Gym"}},
        {"column filter of garbage", [&] { *w->ColumnFilters() = {"garbage", "=x", "abc=1", "9999=zzz", ""}; }, {},
         {}, AllRows},
        {"calendar not selected", workCalendarOff, {}, {},
         {"Cafe meeting", "Dentist", "Gym", "Lunch with Ann", "Report done"}},
        {"tag filter", [&] { w->TagsFiltered() = {"urgent"}; }, {}, {}, {"Report done"}},
        {"untagged only", [&] { w->TagsFiltered() = {UntaggedFilterKey}; }, {}, {},
         {"Cafe meeting", "Dentist", "Gym", "Standup"}},
        {"AI filter", [&] { AIPassing = {"Gym", "Dentist"}; }, {}, {}, {"Dentist", "Gym"}},
        {"completed hidden and find", [&] { w->SetHideCompleted(true); }, "work", {}, {"Lunch with Ann"}},
        {"category, column and find", [&] {
             // The categories leave Lunch with Ann and Gym, the column line then takes Gym away,
             // and the letter a is found in the remaining title. One row is left although no
             // single filter would give that result.
             w->ShowCategoriesFilter() = {QString::number(Meals), QString::number(Sport)};
             *w->ColumnFilters() = {"206=Gym"};
         }, "a", {}, {"Lunch with Ann"}},
        // The selection kept against each of the six steps.
        {"kept: private", [] { HidePrivateInModule[miCalendar] = true; }, {}, {"Dentist"}, AllRows},
        {"kept: category", [&] { w->ShowCategoriesFilter() = {QString::number(Meals)}; }, {}, {"Gym"},
         {"Gym", "Lunch with Ann"}},
        {"kept: completed", [&] { w->SetHideCompleted(true); }, {}, {"Report done"}, AllRows},
        {"kept: find", [] {}, "cafe", {"Gym"}, {"Cafe meeting", "Gym", "Lunch with Ann"}},
        {"kept: column", [&] { *w->ColumnFilters() = {"206=Gym"}; }, {}, {"Gym"}, AllRows},
        {"kept: calendar", workCalendarOff, {}, {"Standup"}, AllRows},
        // The tag and AI filters hide selected items all the same.
        {"kept: tag filter still hides", [&] { w->TagsFiltered() = {"urgent"}; }, {}, {"Gym"}, {"Report done"}},
        {"kept: AI filter still hides", [&] { AIPassing = {"Gym"}; }, {}, {"Dentist"}, {"Gym"}},
    };
    // The order matters: Reset clears the selection and all filters, Setup then applies the case,
    // and the selected ids are added last.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset(w);
        c.Setup();
        for (const QString& title : c.Selected) w->SelectedIDs() << Id(w, title.toUtf8().constData());
        // The selection is kept only in cases that name selected titles. In the case "kept: find",
        // Gym does not contain cafe and is still expected, because it is selected.
        EXPECT_EQ(Passing(w, c.Search, !c.Selected.isEmpty()), c.Expected);
    }
    // The drop-down's own field is left out of the test that gathers its values.
    Reset(w);
    *w->ColumnFilters() = {"206=Gym"};
    // The same line that hid Gym in the table has no effect when field 206 is skipped, so all six
    // titles pass. Without this, a drop-down could not offer the values it had itself hidden.
    EXPECT_EQ(Passing(w, QString(), false, 206), AllRows);
}

TEST_F(TasksFiltersTest, theListShowsWhatTheStoredColumnFilterAndTheFindBoxLetThrough) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    w->FilterExecute();
    ASSERT_TRUE(w->ColumnFilters());
    // The states seen in this test are 0 for a column without filter lines while the filter is on,
    // 1 for a column that has lines, and -1 once the column filter is switched off.
    EXPECT_EQ(w->EventList->ColumnFilterState(206), 0);
    // The "_" filter is what every reload reads.
    {
        // The filter is written straight to the store, behind the window's back, so the reload
        // below can only know these lines by reading them from there.
        TTemplateList saved(Main());
        saved.Load(ttTasksFilter);
        TTemplate* t = saved.FindTemplate(QStringLiteral("_"), true);
        t->SetTemplateType(ttTasksFilter);
        t->SetText({QStringLiteral("211=~INCLUDE~"), QStringLiteral("211=Cafe"), QStringLiteral("211=Club")});
        t->Store(false);
    }
    w->LoadItems(false, false, QString(), false);
    // Of the four locations, Cafe belongs to the lunch row and Club to Gym. The row in Office and
    // the rows without a location are dropped.
    EXPECT_EQ(ListTitles(w), (QStringList{"Gym", "Lunch with Ann"}));
    EXPECT_EQ(w->EventList->ColumnFilterState(211), 1);
    w->FindCB->setText(QStringLiteral("lunch"));
    // RunFind searches at once, so the test need not wait for the timer started by the typing. The
    // find narrows what the column filter left: two rows become one.
    w->RunFind();
    EXPECT_EQ(ListTitles(w), QStringList{"Lunch with Ann"});
    EXPECT_EQ(w->EventList->FindText(), QStringLiteral("lunch"));
    // Switched off, the saved filters go.
    w->FilterExecute();
    EXPECT_FALSE(w->ColumnFilters());
    EXPECT_EQ(w->EventList->ColumnFilterState(206), -1);
    TTemplateList saved(Main());
    saved.Load(ttTasksFilter);
    // Switching off removes the stored filter as well as the one in memory, so a later reload has
    // nothing to bring back.
    EXPECT_EQ(saved.Count(), 0);
}

TEST_F(TasksFiltersTest, theColumnDropDownOffersTheValuesOfTheOtherFiltersAndStoresTheChoice) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    w->FilterExecute();
    w->SetHideCompleted(true);
    // The reload brings the list in line with the completed filter before the drop-down gathers
    // its values from the rows that pass.
    w->LoadItems(false, false, QString(), false);
    w->OpenColumnFilter(211);
    TFilterForm* form = w->ColumnFilterForm();
    ASSERT_TRUE(form);
    QStringList values;
    // The texts are copied out now because the form is gone after OK.
    for (qsizetype i = 0; i < form->FVariants.Count(); ++i) values << form->FVariants[i].Text;
    // The completed row's empty location is hidden; the others' empty ones become 1981.
    EXPECT_TRUE(values.contains(QStringLiteral("Cafe")));
    EXPECT_TRUE(values.contains(QStringLiteral("Club")));
    EXPECT_TRUE(values.contains(GetLangStr(1981)));
    // OK keeping one value: the field's lines are replaced and the "_" filter stored.
    form->FNotSelected.Clear();
    // In this run the value put in FNotSelected is the one that stays: with Club alone in it, the
    // list shows Gym, the row at that place.
    form->FNotSelected.Add(QStringLiteral("Club"));
    // OK closes the form and the window lets go of it, so the form pointer must not be used after
    // this line.
    form->OKBtnClick();
    EXPECT_FALSE(w->ColumnFilterForm());
    EXPECT_EQ(ListTitles(w), QStringList{QStringLiteral("Gym")});
    EXPECT_EQ(w->LastFilteredField(), 211);
    EXPECT_GT(w->EventList->ColumnFilterClosedTick, 0);
    TTemplateList saved(Main());
    saved.Load(ttTasksFilter);
    // Exactly one filter is stored, and its lines equal those the window holds, so memory and
    // store agree after the choice.
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_EQ(saved.Get(0)->Name(), QStringLiteral("_"));
    EXPECT_EQ(*w->ColumnFilters(), saved.Get(0)->Text());
}

TEST_F(TasksFiltersTest, theTagFilterMenuClearsTheFilterWhenTheLastUncheckedTagIsChecked) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    QMenu* menu = w->findChild<QMenu*>(QStringLiteral("TagsTBSMI"));
    ASSERT_TRUE(menu);
    const auto entry = [&](const QString& Text) -> QAction* {
        // Menu texts may contain an ampersand that marks the shortcut letter, so it is removed
        // before comparing. A null result means there is no such entry.
        for (QAction* a : menu->actions())
            if (QString(a->text()).remove(u'&') == Text) return a;
        return nullptr;
    };
    // The popup handler brings the entries and their check marks up to date. It has to run before
    // an entry is looked up.
    w->TagsTBSMIPopup(menu);
    // All shown: unchecking "work" keeps every other checked entry.
    QAction* work = entry(QStringLiteral("work"));
    ASSERT_TRUE(work);
    EXPECT_TRUE(work->isChecked());
    work->trigger();
    // With no filter every entry is checked, so taking one off turns the filter into an explicit
    // list of the others. Report done stays in the list because it also has the tag urgent; the
    // lunch row has just work and goes.
    EXPECT_EQ(w->TagsFiltered(), (QStringList{UntaggedFilterKey, QStringLiteral("urgent")}));
    EXPECT_EQ(ListTitles(w), (QStringList{"Cafe meeting", "Dentist", "Gym", "Report done", "Standup"}));
    // Checking it again lists every entry: the filter empties.
    w->TagsTBSMIPopup(menu);
    // The entry is looked up again after the second popup instead of relying on the earlier
    // pointer, which might not outlive a refill of the menu.
    work = entry(QStringLiteral("work"));
    EXPECT_FALSE(work->isChecked());
    work->trigger();
    // An empty list and a list of every entry show the same rows. The window stores the empty one,
    // which also lets through rows with tags added later.
    EXPECT_TRUE(w->TagsFiltered().isEmpty());
    EXPECT_EQ(ListTitles(w), AllRows);
    // Only untagged, then the dialog's choice.
    w->UnselectTagsTBMIClick();
    EXPECT_EQ(w->TagsFiltered(), QStringList{UntaggedFilterKey});
    // In the tag dialog the user takes "untagged" off and picks "work".
    const auto chosen = vexauitest::Once<TSelCatDialog>([](TSelCatDialog* d) {
        // Item views take mouse events on their viewport, and visualItemRect is in viewport
        // coordinates, so the click goes there. The row must be scrolled into view for it to hit.
        const auto click = [d](int Row) {
            QTest::mouseClick(d->CategoriesLB->viewport(), Qt::LeftButton, {},
                              d->CategoriesLB->visualItemRect(d->CategoriesLB->item(Row)).center());
        };
        // Row 0 is the untagged entry, which is picked at this point, so the click takes it off.
        // The tags start at row 1 and are found by text, not by position.
        click(0);
        for (int r = 1; r < d->CategoriesLB->count(); ++r)
            if (d->CategoriesLB->item(r)->text() == u"work") click(r);
        d->OKBtn->click();
    });
    w->ShowTagSelTBMIClick();
    // The handler is set up before the dialog is opened, because the test cannot act itself while
    // the dialog runs. This flag fails the test if the dialog did not appear.
    EXPECT_TRUE(*chosen);
    EXPECT_EQ(w->TagsFiltered(), QStringList{QStringLiteral("work")});
    EXPECT_EQ(ListTitles(w), (QStringList{"Lunch with Ann", "Report done"}));
}

TEST_F(TasksFiltersTest, clearingEveryFilterAlsoClearsTheAIFilterAndTheColumnLines) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    w->FilterExecute();
    *w->ColumnFilters() = {QStringLiteral("206=Gym")};
    // These filters are set on the state directly, without a reload. One call to clear them must
    // then undo all five, including the global private flag and the set behind the AI filter.
    w->SetHideCompleted(true);
    w->TagsFiltered() = {QStringLiteral("work")};
    HidePrivateInModule[miCalendar] = true;
    AIPassing = {QStringLiteral("Gym")};
    QMenu* menu = w->FilterMenuBarSMI;
    w->FilterSMIPopup(menu);
    QAction* clear = w->findChild<QAction*>(QStringLiteral("ClearFilterMI"));
    ASSERT_TRUE(clear);
    // The state of this entry is brought up to date by the popup handler, which is why the handler
    // is called before each check of it.
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_TRUE(w->ViewIsCustomized());
    w->ClearFilterTBMIClick();
    EXPECT_TRUE(AIPassing.isEmpty());
    EXPECT_FALSE(w->HideCompleted());
    EXPECT_FALSE(HidePrivateInModule[miCalendar]);
    ASSERT_TRUE(w->ColumnFilters());
    // Clearing empties the lines but leaves the column filter switched on, unlike FilterExecute,
    // after which the pointer is null.
    EXPECT_TRUE(w->ColumnFilters()->isEmpty());
    EXPECT_FALSE(w->ViewIsCustomized());
    EXPECT_EQ(ListTitles(w), AllRows);
    w->FilterSMIPopup(menu);
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("ClearFilterMI")) {
            EXPECT_FALSE(a->isEnabled());
        }
    }
}

TEST_F(TasksFiltersTest, savedViewsWithTheColumnFilterOffAndOnOverwritingAndTheFirstEntry) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    TPromptAnswerer answers;
    QStringList asked;
    QStringList names;
    // The name prompt answered from names; with none left it is cancelled.
    QTimer nameAnswers;
    // Saving opens a name prompt and does not return until it is closed. The timer keeps ticking
    // in the prompt's event loop and answers from there. The lambda refers to local variables,
    // which is sound because the timer is declared after them and so is destroyed first.
    QObject::connect(&nameAnswers, &QTimer::timeout, [&] {
        TInputTextDialog* d = vexauitest::VisibleTopLevel<TInputTextDialog>();
        // A prompt may still be visible at the next tick after it was answered. The mark makes
        // sure that each one is recorded once and uses up a single name.
        if (!d || d->property("Answered").toBool()) return;
        d->setProperty("Answered", true);
        // The suggested name is recorded before it is overwritten, so the test can check the
        // suggestion as well as the number of prompts.
        asked << d->TextEd->text();
        if (names.isEmpty()) {
            d->CancelBtn->click();
            return;
        }
        d->TextEd->setText(names.takeFirst());
        d->OKBtn->click();
    });
    nameAnswers.start(10);
    const int columns = int(w->View().Fields().Count());
    // A view with completed items hidden, the column filter off.
    w->HideComplExecute();
    names = {QStringLiteral("Plain")};
    w->CustomizedSaveMIClick();
    EXPECT_EQ(asked.value(0), GetLangStr(805) + QStringLiteral(" 1"));
    const qint64 plain = w->CurCustTemplateID();
    EXPECT_GT(plain, 0);
    // A view with the column filter on.
    w->HideComplExecute();
    w->FilterExecute();
    *w->ColumnFilters() = {QStringLiteral("206=Gym")};
    names = {QStringLiteral("Filtered")};
    w->CustomizedSaveMIClick();
    // Saving under a used name: No asks again, Yes replaces it with a new id.
    const qint64 filtered = w->CurCustTemplateID();
    // Two names and two answers are needed: the first name meets the used one and gets No, the
    // prompt returns, and the second is confirmed with Yes. Hence the two entries expected in
    // asked.
    names = {QStringLiteral("Filtered"), QStringLiteral("Filtered")};
    answers.AnswerButton(IDNO);
    answers.AnswerButton(IDYES);
    asked.clear();
    w->CustomizedSaveMIClick();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_NE(w->CurCustTemplateID(), filtered);
    TTemplateList views(Main());
    views.Load(ttTasksView);
    ASSERT_EQ(views.Count(), 2);
    // The count stays at two because the old view is replaced, not joined by a third. Its id no
    // longer exists, so an id remembered before an overwrite cannot be used afterwards.
    EXPECT_EQ(views.IndexOfTemplate(qint32(filtered)), -1);
    // Cancel changes nothing.
    names.clear();
    w->CustomizedSaveMIClick();
    views.Load(ttTasksView);
    EXPECT_EQ(views.Count(), 2);

    // Loading the plain view switches the column filter off and hides completed items.
    w->UpdateCustomizedPnl();
    QComboBox* box = w->ViewTemplatesCB;
    // Four entries are the first one, the two saved views, and a last one with the data -3, which
    // is no saved view.
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemData(3).toInt(), -3);
    // Changing the index triggers the loading, as a user's choice would. The entry is found by its
    // text, so the order of the saved views does not matter.
    box->setCurrentIndex(box->findText(QStringLiteral("Plain")));
    EXPECT_FALSE(w->ColumnFilters());
    EXPECT_TRUE(w->HideCompleted());
    EXPECT_EQ(w->CurCustTemplateID(), plain);
    EXPECT_EQ(ListTitles(w), (QStringList{"Cafe meeting", "Dentist", "Gym", "Lunch with Ann", "Standup"}));
    // The filtered one restores the "_" filter with its lines.
    box->setCurrentIndex(box->findText(QStringLiteral("Filtered")));
    ASSERT_TRUE(w->ColumnFilters());
    EXPECT_EQ(*w->ColumnFilters(), QStringList{QStringLiteral("206=Gym")});
    EXPECT_FALSE(w->HideCompleted());
    EXPECT_EQ(ListTitles(w), (QStringList{"Cafe meeting", "Dentist", "Lunch with Ann", "Report done", "Standup"}));
    // The first entry: the plain view with the columns of before.
    box->setCurrentIndex(0);
    // The column filter stays: the view is customized without a saved view.
    EXPECT_EQ(w->CurCustTemplateID(), -1);
    EXPECT_EQ(box->currentIndex(), 0);
    // The number of columns was taken before the first view was saved, so this shows that going
    // through both views left the set of columns as it was.
    EXPECT_EQ(int(w->View().Fields().Count()), columns);
    EXPECT_FALSE(w->HideCompleted());
}

TEST_F(TasksFiltersTest, aSavedViewOfUnreadableValuesKeepsTheColumnsAndDropsWhatIsNoNumber) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    const int columns = int(w->View().Fields().Count());
    QStringList text = {QStringLiteral("nonsense line"), QStringLiteral("HideCategories=1"),
                        QStringLiteral("ShowCategories=x,%1,y").arg(Meals), QStringLiteral("SortFields=206,abc"),
                        QStringLiteral("Fields=206=x,bad"), QStringLiteral("Unknown=3"),
                        QStringLiteral("HideCompleted=yes")};
    // The text is changed by the call: lines that are recognised are taken out, even when their
    // value is unusable, and the rest stays for the column filter.
    w->ApplySavedViewText(text);
    // Of "x", the id of Meals and "y", the id alone survives; likewise "206,abc" gives 206. The
    // Fields line yields no usable column, so the present columns stay instead of leaving a table
    // without any.
    EXPECT_EQ(w->ShowCategoriesFilter(), QStringList{QString::number(Meals)});
    EXPECT_EQ(w->View().SortFields(), QStringList{QStringLiteral("206")});
    EXPECT_EQ(int(w->View().Fields().Count()), columns);
    EXPECT_FALSE(w->HideCompleted());
    // The setup switched grouping off, so the value seen here was set by applying the text.
    EXPECT_TRUE(Settings::Tasks::InGroups.Get());
    // What is left is the column-filter text; its odd lines hide nothing.
    EXPECT_EQ(text, (QStringList{QStringLiteral("nonsense line"), QStringLiteral("Unknown=3")}));
}

TEST_F(TasksFiltersTest, thePanelStaysHiddenAfterItsCloseButtonAndShowsPinnedWithoutFilters) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    w->UpdateCustomizedPnl();
    // isHidden reads the panel's own flag, whereas isVisible would also depend on whether its
    // parents are shown.
    EXPECT_TRUE(w->CustomizedPnl->isHidden());
    w->HideComplExecute();
    EXPECT_FALSE(w->CustomizedPnl->isHidden());
    // The link target in the caption is the same word that is passed to CustomizedLblURLClick
    // further down, so the two have to match.
    EXPECT_TRUE(w->CustomizedLbl->Caption().contains(QStringLiteral("href=\"completed\"")));
    EXPECT_EQ(w->CurCustTemplateID(), -1);
    w->CustHideBtnClick();
    EXPECT_TRUE(w->CustomizedPnl->isHidden());
    w->TagsFiltered() = {QStringLiteral("work")};
    w->LoadItems(false, false, QString(), false);
    // A new filter and a reload would normally bring the panel up. After its close button was
    // used, it has to stay away.
    EXPECT_TRUE(w->CustomizedPnl->isHidden());
    // Pinned again (through the settings), it shows with no filter active.
    Settings::Options::HideCustomViewBar.Set(0);
    w->ClearFilterTBMIClick();
    // Allowing the panel again is not enough: with no filter active and no pin it has nothing to
    // show.
    EXPECT_TRUE(w->CustomizedPnl->isHidden());
    w->CustomizedPinBtnClick();
    // The setting holds one bit for each module, so only the calendar's bit is tested here.
    EXPECT_TRUE(Settings::Options::CustomViewBarForced.Get() & (1u << miCalendar));
    EXPECT_FALSE(w->CustomizedPnl->isHidden());
    EXPECT_EQ(w->CustomizedLbl->Caption(), GetLangStr(2004).toHtmlEscaped());
    // A panel link offers its own entry.
    w->SetHideCompleted(true);
    w->CustomizedLblURLClick(QStringLiteral("completed"));
    EXPECT_TRUE(w->CustomizedShowComplMI->isVisible());
    EXPECT_FALSE(w->CustomizedClearMI->isVisible());
    // The click returns while the menu is still open, so the test closes it before triggering the
    // entry directly.
    w->CustomizedPM->close();
    w->CustomizedShowComplMI->trigger();
    EXPECT_FALSE(w->HideCompleted());
}

TEST_F(TasksFiltersTest, completedItemsGoToGroupNineAndACollapsedGroupStaysCollapsed) {
    AddRows();
    // InGroupsExecute toggles the setting, so the test depends on starting from off.
    Settings::Tasks::InGroups.Set(false);
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    w->InGroupsExecute();
    EXPECT_TRUE(Settings::Tasks::InGroups.Get());
    EXPECT_TRUE(w->InGroupsAct->isChecked());
    TEventListModel& m = w->EventList->Model();
    QStringList completed;
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex h = m.index(r, 0);
        // A header's mark is nmGroupHeaderFirst plus the number of its group, so the completed
        // items are found under mark + 9 wherever that header stands.
        if (NodeMark(h) != nmGroupHeaderFirst + 9) continue;
        for (int c = 0; c < m.rowCount(h); ++c) completed << m.RowOf(m.index(c, 0, h))->Item->Title();
    }
    EXPECT_EQ(completed, QStringList{QStringLiteral("Report done")});
    w->SetGroupCollapsed(9, true);
    EXPECT_TRUE(w->IsGroupCollapsed(9));
    // Each group has its own bit: group 9 collapsed alone gives 1 << 9 = 512, which also shows
    // that no other group was marked.
    EXPECT_EQ(Settings::Tasks::CollapsedSections.Get(), 1 << 9);
    w->SetGroupCollapsed(9, false);
    EXPECT_FALSE(w->IsGroupCollapsed(9));
    w->InGroupsExecute();
    EXPECT_FALSE(Settings::Tasks::InGroups.Get());
}

TEST_F(TasksFiltersTest, theTagShortcutTagsTheSelectionAndTheStripTagsTheFocusedItemOnly) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    // Ids are kept instead of task pointers, because tagging may reload the tasks.
    const qint64 gym = ByTitle(w, QStringLiteral("Gym"))->idItem();
    const qint64 dentist = ByTitle(w, QStringLiteral("Dentist"))->idItem();
    w->SelectRecord(gym, QString());
    // The focus may follow the selection later, so events are processed until it has arrived.
    // Tagging before that could hit another row.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->FocusedEvent() && w->FocusedEvent()->idItem() == gym; }, 5000));
    w->AddTag(QStringLiteral("fitness"));
    const auto storedTags = [&](qint64 ID) {
        // The tags are read from the database, so the checks show that they were stored and not
        // just changed in memory.
        return Main().ReadFieldAsString(QStringLiteral("select Tags from Tasks where idTask=:P0"), ID);
    };
    EXPECT_TRUE(storedTags(gym).contains(QStringLiteral("fitness")));
    EXPECT_FALSE(storedTags(dentist).contains(QStringLiteral("fitness")));
    ASSERT_TRUE(w->FocusedEvent());
    w->AddTagToFocused(QStringLiteral("evening"));
    EXPECT_TRUE(storedTags(gym).contains(QStringLiteral("evening")));
    // Adding the second tag must extend the list, so the first one is still there.
    EXPECT_TRUE(w->FocusedEvent()->HasTag(QStringLiteral("fitness")));
}

TEST_F(TasksFiltersTest, threeFastLettersGiveOneFindAfterTheDelayAndEnterFindsAtOnce) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    // Finds are counted by how often the list was refilled, so nothing else may refill it between
    // two readings.
    const int before = w->RefillCount();
    QElapsedTimer clock;
    clock.start();
    w->FindCB->setText(QStringLiteral("g"));
    w->FindCB->setText(QStringLiteral("gy"));
    w->FindCB->setText(QStringLiteral("gym"));
    // Typing starts the timer, and the count is unchanged because no events have been processed
    // yet.
    EXPECT_TRUE(w->FindTimer->isActive());
    EXPECT_EQ(w->RefillCount(), before);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->RefillCount() > before; }, 5000));
    // The clock was started before the first letter, so this is a lower bound for the whole wait.
    // The 5000 above is a limit for slow machines, not the expected delay.
    EXPECT_GE(clock.elapsed(), 290);
    // Three changes of text give one refill, so the letters typed before the last one do not cause
    // finds of their own.
    EXPECT_EQ(w->RefillCount(), before + 1);
    EXPECT_EQ(ListTitles(w), QStringList{QStringLiteral("Gym")});
    // Enter while the timer waits finds at once.
    w->FindCB->setText(QStringLiteral("dentist"));
    ASSERT_TRUE(w->FindTimer->isActive());
    const int typed = w->RefillCount();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The handler is called directly with a made-up key event; its result true says that the key
    // was used.
    EXPECT_TRUE(w->FindCBKeyDown(&enter));
    EXPECT_EQ(w->RefillCount(), typed + 1);
    // The timer must be stopped as well, or the same text would be searched a second time.
    EXPECT_FALSE(w->FindTimer->isActive());
    EXPECT_EQ(ListTitles(w), QStringList{QStringLiteral("Dentist")});
    // Emptying the box finds at once.
    w->FindCB->setText(QString());
    // No events are processed here, so the full list must be back before setText returns.
    EXPECT_EQ(ListTitles(w), AllRows);
}

TEST_F(TasksFiltersTest, theTitleFieldSearchesAndMarksTheTitleOnly) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    w->FindFieldsPMPopup();
    // Menu position 8 is the title: FindField -6.
    w->FindPopupClick(8);
    EXPECT_EQ(Settings::Tasks::FindField.Get(), -6);
    // The setting holds the menu's own number, while searching needs a field id: -6 stands for
    // 206, the title.
    EXPECT_EQ(TTasksForm::FindFieldID(), 206);
    EXPECT_TRUE(w->FindCB->GrayText().startsWith(GetLangStr(209) + u' ' + GetLangStr(1902)));
    w->FindFieldsPMPopup();
    EXPECT_TRUE(w->FindFieldsPM->actions().at(8)->isChecked());
    w->FindCB->setText(QStringLiteral("cafe"));
    w->RunFind();
    // The lunch row has Cafe as its location and is left out now.
    EXPECT_EQ(ListTitles(w), QStringList{QStringLiteral("Cafe meeting")});
    // A value outside 0 ... -8 searches every field.
    Settings::Tasks::FindField.Set(-12);
    // FindFieldID reads the setting at each call, so a value set from outside counts from the next
    // find. Both -12, below the range, and 3, above it, fall back to 0, which is every field.
    EXPECT_EQ(TTasksForm::FindFieldID(), 0);
    w->RunFind();
    EXPECT_EQ(ListTitles(w), (QStringList{"Cafe meeting", "Lunch with Ann"}));
    Settings::Tasks::FindField.Set(3);
    EXPECT_EQ(TTasksForm::FindFieldID(), 0);
}

TEST_F(TasksFiltersTest, theRecentSubmenuShowsAtMostFifteenTextsAndAChoiceFindsAtOnce) {
    AddRows();
    TTasksForm* w = OpenTable();
    ASSERT_TRUE(w);
    w->RecentSMIPopup();
    // With no history the submenu still gets one entry, a disabled one, instead of being empty.
    ASSERT_EQ(w->RecentSMI->actions().size(), 1);
    EXPECT_FALSE(w->RecentSMI->actions().at(0)->isEnabled());
    QStringList many;
    for (int i = 0; i < 60; ++i) many << QStringLiteral("text %1").arg(i);
    TTasksForm::SetRecentFindTexts(many);
    // Two limits apply: of 60 texts 50 are kept and 15 of those are shown, starting from the front
    // of the list.
    EXPECT_EQ(TTasksForm::RecentFindTexts().size(), 50);
    w->RecentSMIPopup();
    EXPECT_EQ(w->RecentSMI->actions().size(), 15);
    EXPECT_EQ(w->RecentSMI->actions().at(0)->text(), QStringLiteral("text 0"));
    // Leaving the box moves its text to the top.
    w->FindCB->setText(QStringLiteral("gym"));
    w->FindCBExit();
    EXPECT_EQ(TTasksForm::RecentFindTexts().value(0), QStringLiteral("gym"));
    const int before = w->RefillCount();
    w->ApplyRecentFind(QStringLiteral("dentist"));
    // No events are processed between the two counts, so the one refill comes from the choice
    // itself and not from the timer that typing gym had started.
    EXPECT_EQ(w->RefillCount(), before + 1);
    EXPECT_FALSE(w->FindTimer->isActive());
    EXPECT_EQ(TTasksForm::RecentFindTexts().value(0), QStringLiteral("dentist"));
    EXPECT_EQ(ListTitles(w), QStringList{QStringLiteral("Dentist")});
}

TEST_F(TasksFiltersTest, thePickersSetTheListPeriodAndTheDurationUnitConvertsTheAmount) {
    AddRows();
    // The type is set before the window opens, so the window comes up with its date pickers in
    // use.
    Settings::Tasks::FilterType.Set(2);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->TasksViewModeClick(4);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->EventList->Model().ItemRowCount() == 6; }, 20000));
    // Both unticked: no bounds.
    w->FromDateDTP->SetChecked(false);
    w->ToDateDTP->SetChecked(false);
    EXPECT_EQ(TasksModule::PeriodStart, TDateTime(1));
    EXPECT_EQ(TasksModule::PeriodEnd, TasksModule::MaxDate + 1);
    // From a date; To before it moves From.
    w->FromDateDTP->SetChecked(true);
    w->FromDateDTP->SetDate(TestToday);
    // The handlers of the pickers are called by hand after setting a date, so the period is
    // recalculated at a known point.
    w->FromDateDTPChange();
    EXPECT_EQ(TasksModule::PeriodStart, TestToday);
    w->ToDateDTP->SetChecked(true);
    // The lower limit is moved down first, so that a date before From can be set at all.
    w->ToDateDTP->SetMinDate(TDateTime(1));
    w->ToDateDTP->SetDate(TestToday - 3);
    w->ToDateDTPChange();
    // The end of the period is the day after the picked one, so the picked day counts in full. To
    // was set to today - 3, which gives today - 2, and From moves back from today to today - 3: a
    // period of one day.
    EXPECT_EQ(TasksModule::PeriodEnd, TestToday - 2);
    EXPECT_EQ(TasksModule::PeriodStart, TestToday - 3);
    // The date-range item switches the pickers off and on.
    w->DateRangeMIClick();
    EXPECT_EQ(Settings::Tasks::FilterType.Get(), 0);
    w->DateRangeMIClick();
    EXPECT_EQ(Settings::Tasks::FilterType.Get(), 2);
    // 60 days are 2 months.
    Settings::Tasks::FilterUnits.Set(0);
    Settings::Tasks::FilterAmmount.Set(60);
    // The settings were changed behind the window's back, so the bar is brought up to date before
    // the click.
    w->UpdateDurationBar();
    w->DuraUnitMIClick(1);
    EXPECT_EQ(Settings::Tasks::FilterUnits.Get(), 1);
    EXPECT_EQ(Settings::Tasks::FilterAmmount.Get(), 2);
    w->DuraUnitMIClick(2);
    // The amount is a whole number, and 2 in unit 1 comes out as 0 in unit 2. Going back would not
    // restore the earlier amount.
    EXPECT_EQ(Settings::Tasks::FilterAmmount.Get(), 0);
    Settings::Tasks::FilterDirection.Set(1);
    w->DuraDirectionMIClick(0);
    EXPECT_EQ(Settings::Tasks::FilterDirection.Get(), 0);
}

} // namespace
