// The to-do view on the program database: cell texts, the order in list
// and tree mode, its options under their containers and the list names.
#include "core/db/ItemServices.h"
#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/utils/DateUtils.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Drives the to-do view through its public calls: rows are added to the view's own list, options
// and sort fields are set, and the texts, the row order or the stored parameters are compared.
// Tests of stored options write with one view and read with a second one, so that nothing is
// answered from memory. Some options live in program settings instead of the database, which is
// why the tear-down resets them.
class ModuleViewToDoTest : public vexatest::ToDoDBTest {
protected:
    // The settings are static and outlive the test, so a value left here would change what the
    // next test starts from.
    void TearDown() override {
        Settings::ToDos::ViewOptionsList.Reset();
        Settings::ToDos::DateMode.Reset();
        Settings::Today::HideCompl.Reset();
        ToDoDBTest::TearDown();
    }
    static TDateTime Day(int month, int day) { return TDateTime::EncodeDate(2024, month, day); }
    static QString Weekday(TDateTime d) { return FormatDateTime(QStringLiteral("ddd"), d) + QStringLiteral(", "); }
    // The cast relies on the list holding nothing but to-dos, which is true of the view's own
    // list.
    static QStringList Titles(TVexaItemList& list) {
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << static_cast<TToDo*>(list.Get(i))->Title();
        return out;
    }
};

TEST_F(ModuleViewToDoTest, cellTexts) {
    TToDoView view(*DB, 3);
    TToDo* t = view.ToDos().AddNew();
    t->SetTitle(QStringLiteral("Call"));
    struct Case {
        const char* what;
        TDateTime start, due;
        qint32 field;
        bool exportFormat;
        QString expected;
    };
    const TDateTime d20 = Day(5, 20);
    // Times are day fractions: 0.5 is 12:00 and 0.75 is 18:00, so the elapsed time between them is
    // 6:00. A date with fraction 0 shows no time, and a start of 0 means none, which leaves both
    // the start and the elapsed cell empty. The export format drops the weekday.
    const std::vector<Case> cases = {
        {"no start", 0, d20, 304, false, QString()},
        {"bare due date: that day", 0, d20, 305, false, Weekday(d20) + QStringLiteral("20.05.2024")},
        {"bare due date for export", 0, d20, 305, true, QStringLiteral("20.05.2024")},
        {"due time", 0, TDateTime(d20.Value() + 0.75), 305, true, QStringLiteral("20.05.2024 18:00")},
        {"start at midnight shows no time", Day(5, 18), d20, 304, false,
         Weekday(Day(5, 18)) + QStringLiteral("18.05.2024")},
        {"start with time", TDateTime(Day(5, 18).Value() + 0.5), d20, 304, true, QStringLiteral("18.05.2024 12:00")},
        {"elapsed for export", TDateTime(d20.Value() + 0.5), TDateTime(d20.Value() + 0.75), 312, true,
         QStringLiteral("6:00")},
        {"elapsed without start", 0, TDateTime(d20.Value() + 0.75), 312, true, QString()},
    };
    // One to-do serves all cases, so both times are set in each round; otherwise the start of the
    // case before would leak into the next.
    for (const Case& c : cases) {
        t->SetStartTime(c.start);
        t->SetDueDate(c.due);
        EXPECT_EQ(view.GetFieldText(*t, c.field, c.exportFormat), c.expected) << c.what;
    }
    EXPECT_EQ(view.GetFieldText(*t, 306, false), QStringLiteral("Call"));
    EXPECT_EQ(view.GetFieldText(*t, 302, false), QString()) << "priority 0";
    EXPECT_EQ(view.GetFieldName(305), QStringLiteral("Due"));
}

TEST_F(ModuleViewToDoTest, viewModeTwoReadsOne) {
    TToDoView view(*DB, 3);
    // Mode 2 has to read as 1 straight after the setter and also after a store and a load by
    // another view.
    view.SetViewMode(2);
    EXPECT_EQ(view.ViewMode(), 1);
    view.Load(0);
    view.SetViewMode(2);
    view.Store();
    TToDoView again(*DB, 3);
    again.Load(0);
    EXPECT_EQ(again.ViewMode(), 1);
}

TEST_F(ModuleViewToDoTest, treeModeKeepsSubToDosUnderTheirParents) {
    TToDoView view(*DB, 3);
    TToDoList& list = view.ToDos();
    auto add = [&](const char* title, TDateTime due, TToDo* parent) {
        TToDo* t = list.AddNew();
        t->SetTitle(QString::fromUtf8(title));
        t->SetDueDate(due);
        if (parent) t->SetidParent(parent->idItem());
        return t;
    };
    TToDo* parent = add("Parent", Day(5, 20), nullptr);
    add("Child", Day(5, 5), parent);
    add("Other", Day(5, 10), nullptr);
    view.SetSortFields({QStringLiteral("305")});
    view.Sort();
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("Child"), QStringLiteral("Other"), QStringLiteral("Parent")}));
    // With the last argument true the comparison stays on the level of the two items: Child is due
    // on 5 May, before Parent on 20 May.
    EXPECT_LT(view.CompareItem(list.Get(0), list.Get(2), true), 0) << "one level only";
    view.SetViewMode(1);
    view.Sort();
    // Child is due first of the three but does not pull its parent forward. The top level compares
    // 10 May with 20 May, then each parent is followed by its children.
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("Other"), QStringLiteral("Parent"), QStringLiteral("Child")}));
    EXPECT_EQ(view.CompareItem(list.Get(1), list.Get(1)), 0);
    EXPECT_LT(view.CompareItem(list.Get(1), list.Get(2)), 0) << "the parent before its child";
}

TEST_F(ModuleViewToDoTest, treeModeOrdersByTheLatestChangeInEachSubtree) {
    TToDoView view(*DB, 3);
    TToDoList& list = view.ToDos();
    auto add = [&](const char* title, int changedDay, TToDo* parent) {
        TToDo* t = list.AddNew();
        t->SetTitle(QString::fromUtf8(title));
        if (parent) t->SetidParent(parent->idItem());
        // The change time is set last, so that whatever the setters above do to it, the given day
        // stands.
        t->SetLastChanged(Day(5, changedDay));
        return t;
    };
    TToDo* a = add("A", 1, nullptr);
    add("B", 3, nullptr);
    add("A child", 5, a);
    view.SetSortFields({QStringLiteral("314")});
    view.Sort();
    // As a flat list the days decide: 1, 3, 5.
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A child")}));
    view.SetViewMode(1);
    view.Sort();
    // In the tree A counts with the latest day of its subtree, max(1, 5) = 5, and so comes after B
    // with 3.
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("A child")}))
        << "A's subtree changed last";
    // Outside a sort the comparison walks the subtree itself, to the same result.
    EXPECT_LT(view.CompareItem(list.Get(0), list.Get(1)), 0);
}

TEST_F(ModuleViewToDoTest, sortingSomeRowsGivesThemTheWholeListsOrder) {
    TToDoView view(*DB, 3);
    TToDoList& list = view.ToDos();
    std::vector<TToDo*> made;
    for (int i = 0; i < 60; ++i) {
        TToDo* t = list.AddNew();
        // Titles and days repeat on purpose: 60 rows share 13 titles, and rows 27 apart get the
        // same day, so ties occur that the two sorts must break in the same way.
        t->SetTitle(QStringLiteral("T%1").arg((i * 7) % 13));
        // Every third one hangs under an earlier one, some two levels deep.
        if (i % 3 == 1 && i > 3) t->SetidParent(made[size_t((i * 5) % i)]->idItem());
        t->SetLastChanged(Day(5, 1 + (i * 11) % 27));
        made.push_back(t);
    }
    // Both modes run with one sort field and with two, the first of the two descending.
    for (const qint32 mode : {0, 1})
        for (const QStringList& fields : {QStringList{QStringLiteral("314")},
                                          QStringList{QStringLiteral("-306"), QStringLiteral("314")}}) {
            view.SetViewMode(mode);
            view.SetSortFields(fields);
            view.Sort();
            // Every fourth row, and in a tree the ancestors of each.
            std::vector<TVexaItem*> part;
            QSet<TVexaItem*> in;
            for (qsizetype i = 0; i < list.Count(); i += 4) {
                // The climb stops at the first ancestor already taken, since that one's own
                // ancestors were added with it. This keeps the part free of duplicates. In list
                // mode it ends after the row itself.
                for (TVexaItem* p = list.Get(i); p && !in.contains(p); p = mode ? p->GetParent() : nullptr) {
                    in.insert(p);
                    part.push_back(p);
                }
            }
            // Rows picked from a sorted list may already be in order, and a sort that did nothing
            // would then pass. Reversing them rules that out.
            std::reverse(part.begin(), part.end());
            view.SortPart(part);
            // The expected order is the whole sorted list with the rows outside the part left out.
            std::vector<TVexaItem*> expected;
            for (qsizetype i = 0; i < list.Count(); ++i)
                if (in.contains(list.Get(i))) expected.push_back(list.Get(i));
            EXPECT_EQ(part, expected) << "mode " << mode << " " << fields.join(u',').toStdString();
        }
}

TEST_F(ModuleViewToDoTest, optionsUnderTheirContainers) {
    const qint64 container = ListID;
    for (const int perList : {0, 1}) {
        // Set anew in each round, because the round with 0 leaves the program's date mode at 2.
        Settings::ToDos::ViewOptionsList = perList;
        Settings::ToDos::DateMode = 4;
        TToDoView view(*DB, 3);
        view.Load(container);
        EXPECT_EQ(view.DateMode(), 4) << perList;
        view.SetHideCompleted(true);
        // The chosen categories behave as a sorted set: 12, 0, 12 reads back as 0, 12.
        view.SetShowCategories({QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("12")});
        EXPECT_EQ(view.ShowCategories(), (QStringList{QStringLiteral("0"), QStringLiteral("12")}));
        view.SetDateMode(2);
        EXPECT_TRUE(view.Modified());
        view.Store();
        // With options per list the values go under the container's id, otherwise under 0 for all
        // containers together. The date mode differs: without per-list options it is the program
        // setting itself, not a database row.
        const qint64 own = perList ? container : 0;
        EXPECT_EQ(ReadParam2(*DB, QStringLiteral("ToDosHideCompleted"), own), QStringLiteral("1")) << perList;
        EXPECT_EQ(ReadParam2(*DB, QStringLiteral("ToDosShowCategories"), own), QStringLiteral("0,12")) << perList;
        if (perList) {
            EXPECT_EQ(ReadParam2(*DB, QStringLiteral("ToDosDateMode"), container), QStringLiteral("2"));
            EXPECT_EQ(int(Settings::ToDos::DateMode), 4);
        } else {
            EXPECT_EQ(int(Settings::ToDos::DateMode), 2) << "the program setting itself";
        }
        TToDoView again(*DB, 3);
        again.Load(container);
        EXPECT_TRUE(again.HideCompleted());
        EXPECT_EQ(again.DateMode(), 2);
        // Reading stored options is no change by the user, so the view must not ask to be stored
        // again.
        EXPECT_FALSE(again.Modified());
        // Emptied for the next check and round: the Today part below expects nothing under id 0,
        // where the round with 0 has just written "1".
        WriteParam2(*DB, QStringLiteral("ToDosHideCompleted"), QString(), own);
        WriteParam2(*DB, QStringLiteral("ToDosShowCategories"), QString(), own);
    }
    // The Today pane keeps its hide-completed option as a program setting.
    Settings::Today::HideCompl = false;
    // The setter writes through to the program setting at once. The view therefore has nothing
    // left to store, and the to-do parameter stays empty.
    TToDoView today(*DB, 19);
    today.Load(0);
    today.SetHideCompleted(true);
    EXPECT_TRUE(bool(Settings::Today::HideCompl));
    EXPECT_FALSE(today.Modified());
    today.Store();
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("ToDosHideCompleted"), 0), QString());
}

TEST_F(ModuleViewToDoTest, aMissingListReloadsTheNamesOncePerLoad) {
    TToDoView view(*DB, 3);
    view.Load(0);
    TToDo* known = view.ToDos().AddNew();
    known->SetidList(ListID);
    TToDo* gone = view.ToDos().AddNew();
    gone->SetidList(ListID);
    // The first name asked for triggers the first read of the list names; until then the view need
    // not have them.
    EXPECT_EQ(view.GetFieldText(*known, 319, false), QStringLiteral("Home"));
    EXPECT_EQ(view.ListsLoads(), 1);
    const qint32 later = InsertList(QStringLiteral("Later"));
    // The list was added after the names were read, so its id is missing at first and costs the
    // one reload that a load allows.
    EXPECT_EQ(view.ListName(later), QStringLiteral("Later")) << "a new list found by one reload";
    EXPECT_EQ(view.ListsLoads(), 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.ListName(987654), QString());
    // Sorting by list name looks names up for the rows and must not bring reloads of its own.
    view.SetSortFields({QStringLiteral("319")});
    view.Sort();
    EXPECT_EQ(view.ListsLoads(), 2) << "an unknown id is remembered";
    view.Load(0);
    view.ListName(987654);
    EXPECT_EQ(view.ListsLoads(), 3) << "a new load may read the names once more";
    view.ListName(987654);
    EXPECT_EQ(view.ListsLoads(), 3);
}

TEST_F(ModuleViewToDoTest, deleteCategoriesKeepsTheShownOnes) {
    TToDoView view(*DB, 3);
    TToDoList& list = view.ToDos();
    for (const qint32 category : {0, 12, 7, 12, 0}) {
        TToDo* t = list.AddNew();
        t->Category().SetidCategory(category);
        t->SetTitle(QString::number(category));
    }
    // An empty choice means no filter, so nothing may be removed, although no item matches it.
    view.DeleteCategories();
    EXPECT_EQ(list.Count(), 5) << "no categories chosen: all of them";
    view.SetShowCategories({QStringLiteral("12"), QStringLiteral("0")});
    view.DeleteCategories();
    // Just the item of category 7 goes. The order of the others stays, and category 0 counts as a
    // choice like any other.
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("0"), QStringLiteral("12"), QStringLiteral("12"),
                                         QStringLiteral("0")}));
}

TEST_F(ModuleViewToDoTest, defaultContainersShowStartDueAndTitle) {
    for (const qint64 container : {qint64(-2), qint64(-9998)}) {
        TToDoView view(*DB, 3);
        view.Load(container);
        QList<qint32> shown;
        for (qsizetype i = 0; i < view.Fields().Count(); ++i)
            if (view.Fields().Get(i)->Visible()) shown << view.Fields().Get(i)->idField();
        // Sorted because the test is about which columns are visible, not about their place in the
        // layout.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (QList<qint32>{304, 305, 306})) << container;
    }
}

} // namespace
