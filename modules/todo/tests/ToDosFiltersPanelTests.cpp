// The filters panel and the filter menus of the tasks window on the
// embedded database and offscreen widgets: the rows' counts across loads,
// choosing a row, auto-hide, the category entries and the clear item.
#include "modules/todo/tests/ToDosWindowFixture.h"

#include "core/items/Category.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/settings/Modules.h"
#include "ui/foundation/PickMenus.h"

#include "ui/foundation/widgets/TagText.h"

#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace vexatest {
namespace {

// Adds to the window fixture what the filter tests share: reading the panel's rows, running the
// delayed load at once and finding menu entries by tag. A test inserts its data first and then
// calls Open, so that the first load already sees it.
class ToDosFiltersPanelTest : public ToDosWindowTest {
protected:
    // The panel's settings are reached through static names and outlive the window of one test, so
    // they go back to their defaults here; otherwise a row hidden by one test would be missing in
    // the next.
    void TearDown() override {
        for (auto* s : {&Settings::ToDos::FiltersHidden}) s->Reset();
        Settings::ToDos::FiltersAutoHide.Reset();
        Settings::ToDos::Filter.Reset();
        Settings::ToDos::FilterExpanded.Reset();
        ToDosWindowTest::TearDown();
    }
    void SetColumn(qint64 id, const QString& column, qint64 value) {
        Exec(QStringLiteral("update TODOS set %1=%2 where IDTODO=%3").arg(column).arg(value).arg(id));
    }
    // Kind and count of each row of the panel, in order.
    QList<QPair<int, int>> Rows() const {
        QList<QPair<int, int>> out;
        QStandardItemModel* m = Form->FFilterModel;
        if (m->rowCount() == 0) return out;
        // The filter rows are children of the header, the model's first top-level row. They have
        // to be counted with the header as parent, since rowCount without a parent counts the top
        // level.
        const QModelIndex header = m->index(0, 0);
        for (int r = 0; r < m->rowCount(header); ++r) {
            const QModelIndex row = m->index(r, 0, header);
            // The count sits in the item's own data role; a row that carries none reads as 0.
            out << qMakePair(Form->FilterVTKind(row), row.data(Qt::UserRole + 2).toInt());
        }
        return out;
    }
    // The load the chosen row starts after its delay.
    void RunPendingLoad() {
        // A failed ASSERT leaves only this helper, not the calling test, and it needs a function
        // returning void.
        ASSERT_TRUE(Form->ShowToDosTimer->isActive());
        // Stopping the timer before calling its handler keeps the same load from running a second
        // time when events are processed later.
        Form->ShowToDosTimer->stop();
        Form->ShowToDosTimerTimer();
    }
    // Returns the first checkable entry with the tag, or nullptr, so a caller has to assert the
    // result before using it. The data is checked for validity before MenuItemData reads it; tag 0
    // is a real tag here, the entry for tasks without a category.
    static QAction* Entry(QMenu* Menu, qint64 Tag) {
        for (QAction* a : Menu->actions())
            if (a->isCheckable() && a->data().isValid() && MenuItemData(a).Tag == Tag) return a;
        return nullptr;
    }
};

TEST_F(ToDosFiltersPanelTest, theRowsCountTheirTasksAndFollowEveryLoad) {
    const qint64 important = InsertToDo(QStringLiteral("Important"));
    const qint64 flagged = InsertToDo(QStringLiteral("Flagged"));
    InsertToDo(QStringLiteral("Done"), 0, 100, Day(5, 9));
    const qint64 plain = InsertToDo(QStringLiteral("Plain"));
    SetColumn(important, QStringLiteral("Priority"), 3);
    SetColumn(flagged, QStringLiteral("FollowUpID"), 55);
    Open();
    // CompletedTBMIClick toggles, so it is called only when completed tasks are hidden; the test
    // then starts with them shown whatever the initial state was.
    if (Form->FView->HideCompleted()) Form->CompletedTBMIClick();
    EXPECT_EQ(Form->FFilterModel->index(0, 0).data().toString(), GetLangStr(3258));
    // Kinds 0 to 3 are all, important, flagged and completed. All four tasks count for kind 0, and
    // one each for the others, through Priority 3, FollowUpID 55 and the completed state.
    EXPECT_EQ(Rows(), (QList<QPair<int, int>>{{0, 4}, {1, 1}, {2, 1}, {3, 1}}));
    // Completed tasks hidden: the all row leaves them out.
    Form->HideComplMIClick();
    EXPECT_EQ(Rows().at(0), qMakePair(0, 3));
    // A task made important: the next load counts it.
    Task(plain)->SetPriority(2);
    Form->LoadToDos(false, QString());
    EXPECT_EQ(Rows().at(1), qMakePair(1, 2));
    // The rows of FiltersHidden's set bits are left out; higher bits do not count.
    Settings::ToDos::FiltersHidden = 16 + 2;
    Form->FilterBtnClick();
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_FALSE(Form->FilterRowOfKind(1).isValid());
}

TEST_F(ToDosFiltersPanelTest, theImportantRowFromTheBoardShowsTheImportantTasksOfAllListsInTheTree) {
    const qint32 other = InsertList(QStringLiteral("Work"));
    const qint64 here = InsertToDo(QStringLiteral("Here"));
    const qint64 there = InsertToDo(QStringLiteral("There"), 0, -1, 0, other);
    const qint64 doneImportant = InsertToDo(QStringLiteral("Done important"), 0, 100, Day(5, 9), other);
    InsertToDo(QStringLiteral("Unimportant"), 0, -1, 0, other);
    // Three tasks in two lists get the priority, but one of them is completed, which leaves Here
    // and There as the expected result.
    for (qint64 id : {here, there, doneImportant}) SetColumn(id, QStringLiteral("Priority"), 3);
    Open(3);
    ASSERT_TRUE(Form->IsKanban());
    Form->FilterVT->setFocus();
    // Choosing the row sets the filter type and drops the list selection at once; the view mode
    // and the shown tasks change only with the delayed load.
    Form->FilterVT->selectionModel()->setCurrentIndex(Form->FilterRowOfKind(1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(TToDosForm::FilterType(), 1);
    EXPECT_TRUE(Form->FListSelectedID.isEmpty());
    RunPendingLoad();
    EXPECT_FALSE(Form->IsKanban());
    EXPECT_EQ(Form->FView->ViewMode(), 1);
    QStringList titles = Titles();
    // Sorted because the test is about which tasks are shown, not about their order.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Here"), QStringLiteral("There")}));
    // The chosen row stays chosen across a reload.
    Reload();
    // The row is looked up again by its kind, because a QModelIndex must not be kept across
    // changes of its model.
    EXPECT_EQ(Form->FilterVT->currentIndex(), Form->FilterRowOfKind(1));
    // The header row is refused, and a click on it collapses the panel.
    EXPECT_FALSE(Form->FilterVTFocusChanging(QModelIndex(), Form->FFilterModel->index(0, 0)));
    // Remembered before the click, so the check holds whether the panel starts expanded or
    // collapsed.
    const bool expanded = Settings::ToDos::FilterExpanded;
    Form->FilterVTClick(Form->FFilterModel->index(0, 0));
    EXPECT_EQ(bool(Settings::ToDos::FilterExpanded), !expanded);
}

TEST_F(ToDosFiltersPanelTest, autoHideLeavesOutTheEmptyFlaggedRowAndTheAllRowStillWorks) {
    InsertToDo(QStringLiteral("One"));
    InsertToDo(QStringLiteral("Two"));
    Open();
    Form->FiltersPMPopup();
    EXPECT_FALSE(Form->FiltersAutoHideMI->isChecked());
    Form->FiltersAutoHideMIClick();
    EXPECT_TRUE(Settings::ToDos::FiltersAutoHide);
    // Neither task is flagged or important, so both rows would count 0 and are left out, while the
    // all row counts 2 and stays.
    EXPECT_FALSE(Form->FilterRowOfKind(2).isValid());
    EXPECT_FALSE(Form->FilterRowOfKind(1).isValid());
    ASSERT_TRUE(Form->FilterRowOfKind(0).isValid());
    Form->FilterVT->selectionModel()->setCurrentIndex(Form->FilterRowOfKind(0), QItemSelectionModel::ClearAndSelect);
    RunPendingLoad();
    EXPECT_EQ(TToDosForm::FilterType(), 0);
    EXPECT_EQ(Titles().size(), 2);
}

TEST_F(ToDosFiltersPanelTest, hidingAllFourRowsThroughThePanelMenuClosesThePanel) {
    Open();
    ASSERT_TRUE(Form->FilterPan->isVisible());
    for (int k = 0; k < 4; ++k) {
        // The popup handler runs before each check, as it brings the check marks in line with the
        // settings. FiltersHidden grows with each round: 1, 3, 7, 15. The panel stays visible
        // until the fourth bit is set.
        Form->FiltersPMPopup();
        EXPECT_TRUE(Form->FiltersRowMI[k]->isChecked()) << k;
        Form->FiltersRowMI[k]->trigger();
        EXPECT_EQ(Form->FilterPan->isVisible(), k < 3) << k;
    }
    EXPECT_EQ(int(Settings::ToDos::FiltersHidden), 15);
    EXPECT_FALSE(Settings::ToDos::Filter);
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(ToDosFiltersPanelTest, categoryEntriesUncheckOneOfAllAndCheckingTheLastBackShowsAll) {
    // Both categories have to be in the database before Open, so that the form and its menu know
    // them.
    Exec(QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) values "
                        "(150,'1.1.2020','Work',255,0)"));
    Exec(QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) values "
                        "(151,'1.1.2020','Home',65280,1)"));
    const qint64 work = InsertToDo(QStringLiteral("Work task"));
    InsertToDo(QStringLiteral("No category"));
    SetColumn(work, QStringLiteral("Category"), 150);
    Open();
    QMenu* menu = Form->CategoriesTBSMI;
    Form->CategoriesTBSMIPopup(menu);
    for (qint64 tag : {0, 150, 151}) {
        ASSERT_TRUE(Entry(menu, tag)) << tag;
        EXPECT_TRUE(Entry(menu, tag)->isChecked()) << tag;
    }
    // With no category filter every entry is checked. Unchecking one turns the filter into an
    // explicit list of the entries that remain.
    Entry(menu, 150)->trigger();
    // Every other category of the database and the no-category entry stay shown.
    const QStringList shown = Form->FView->ShowCategories();
    EXPECT_FALSE(shown.contains(QStringLiteral("150")));
    EXPECT_TRUE(shown.contains(QStringLiteral("0")));
    EXPECT_TRUE(shown.contains(QStringLiteral("151")));
    // Category 150 leaves the list and the entry 0 joins it, so the size equals the number of
    // categories. Comparing with Count instead of a fixed number allows for further categories in
    // the database.
    EXPECT_EQ(shown.size(), Form->FCategories->Count());
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("No category")});
    // The menu again, then the unchecked entry checked back: all shown.
    Form->CategoriesTBSMIPopup(menu);
    EXPECT_FALSE(Entry(menu, 150)->isChecked());
    EXPECT_TRUE(Entry(menu, 151)->isChecked());
    Entry(menu, 150)->trigger();
    // An empty list means no restriction, not that nothing is shown.
    EXPECT_TRUE(Form->FView->ShowCategories().isEmpty());
    EXPECT_EQ(Titles().size(), 2);
    // Only the tasks without category.
    Form->UnselectCatTBMIClick();
    EXPECT_EQ(Form->FView->ShowCategories(), QStringList{QStringLiteral("0")});
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("No category")});
}

TEST_F(ToDosFiltersPanelTest, theClearItemIsEnabledAsSoonAsCompletedTasksAreHiddenAndClearsEverything) {
    InsertToDo(QStringLiteral("Open"));
    InsertToDo(QStringLiteral("Done"), 0, 100, Day(5, 9));
    Open();
    if (Form->FView->HideCompleted()) Form->CompletedTBMIClick();
    // The enabled and checked states are refreshed by the popup handler, so it has to run again
    // after each change before they are read.
    Form->FilterTBSMIPopup();
    EXPECT_FALSE(Form->ClearFilterTBMI->isEnabled());
    // The check mark means that completed tasks are shown, the opposite of HideCompleted.
    EXPECT_TRUE(Form->CompletedTBMI->isChecked());
    Form->CompletedTBMIClick();
    EXPECT_TRUE(Form->FView->HideCompleted());
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Open")});
    Form->FilterTBSMIPopup();
    EXPECT_TRUE(Form->ClearFilterTBMI->isEnabled());
    EXPECT_FALSE(Form->CompletedTBMI->isChecked());
    // The menu bar has its own clear item with its own popup handler, so it is refreshed
    // separately.
    Form->FilterMMSMIPopup();
    EXPECT_TRUE(Form->ClearFilterMMMI->isEnabled());
    // Clearing also empties the tag filter and the column filters.
    Form->UnselectTagsTBMIClick();
    Form->ClearFilterTBMI->trigger();
    EXPECT_FALSE(Form->FView->HideCompleted());
    EXPECT_TRUE(Form->FTagsFiltered.isEmpty());
    EXPECT_EQ(Titles().size(), 2);
    Form->FilterTBSMIPopup();
    EXPECT_FALSE(Form->ClearFilterTBMI->isEnabled());
}

TEST_F(ToDosFiltersPanelTest, theMenuBarsQuickFilterChosenAgainTurnsItOff) {
    InsertToDo(QStringLiteral("Plain"));
    Open();
    ASSERT_TRUE(Form->FilterKindActions[3]);
    Form->FilterAllExecute(3);
    EXPECT_EQ(TToDosForm::FilterType(), 3);
    Form->FilterAllUpdate();
    EXPECT_TRUE(Form->FilterKindActions[3]->isChecked());
    EXPECT_EQ(Form->FilterKindActions[3]->text(), GetLangStrItem(855, 3));
    // With the completed kind chosen, hiding completed tasks is not offered.
    Form->HideComplUpdate();
    EXPECT_FALSE(Form->HideComplAction->isEnabled());
    Form->FilterAllExecute(3);
    // -1 stands for no quick filter at all, which is different from 0, the all row.
    EXPECT_EQ(TToDosForm::FilterType(), -1);
    Form->HideComplUpdate();
    EXPECT_TRUE(Form->HideComplAction->isEnabled());
}

// The customized-view bar follows what restricts the view.
TEST_F(ToDosFiltersPanelTest, theBarShowsWhatIsActiveAndIsHiddenWithTemplateZeroWhenNothingIs) {
    // Both options influence whether the bar appears, so they are fixed before the window opens.
    Settings::Options::HideCustomViewBar = 0;
    Settings::Options::CustomViewBarForced = 0;
    InsertToDo(QStringLiteral("Open"));
    InsertToDo(QStringLiteral("Done"), 0, 100, Day(5, 9));
    Open();
    if (Form->FView->HideCompleted()) Form->CompletedTBMIClick();
    EXPECT_FALSE(Form->ViewIsCustomized());
    EXPECT_FALSE(Form->CustomizedPnl->isVisible());
    // Template 0 goes with a view that nothing restricts, -1 with one that is customized but not
    // saved.
    EXPECT_EQ(Form->FView->TemplateID(), 0);
    // Completed hidden: customized, not saved.
    Form->CompletedTBMIClick();
    EXPECT_TRUE(Form->CustomizedPnl->isVisible());
    EXPECT_EQ(Form->FView->TemplateID(), -1);
    EXPECT_TRUE(Form->CustomizedLbl->Caption().contains(QStringLiteral("href=\"completed\"")));
    // With the completed smart filter chosen, hidden completed tasks are no customisation.
    Form->FilterAllExecute(3);
    Form->LoadToDos(false, QString());
    EXPECT_FALSE(Form->ViewIsCustomized());
    EXPECT_FALSE(Form->CustomizedPnl->isVisible());
    EXPECT_EQ(Form->FView->TemplateID(), 0);
    // The second call with the same kind turns the quick filter off again, so the hidden completed
    // tasks count as a customisation once more.
    Form->FilterAllExecute(3);
    // Several parts: each a link, in the bar's order; the link's menu offers only its item.
    Form->UnselectTagsTBMIClick();
    EXPECT_TRUE(Form->CustomizedLbl->Caption().indexOf(QStringLiteral("\"tags\"")) <
                Form->CustomizedLbl->Caption().indexOf(QStringLiteral("\"completed\"")));
    Form->CustomizedLblURLClick(QStringLiteral("tags"), QPoint(0, 0));
    EXPECT_TRUE(Form->CustomizedClearMI->isVisible());
    EXPECT_FALSE(Form->CustomizedComplMI->isVisible());
    Form->CustomizedPM->hide();
    // The item acts on the part whose link was clicked last, here the tags; completed tasks stay
    // hidden.
    Form->CustomizedClearMI->trigger();
    EXPECT_TRUE(Form->FTagsFiltered.isEmpty());
    EXPECT_FALSE(Form->CustomizedLbl->Caption().contains(QStringLiteral("\"tags\"")));
    // Closed by the user: it stays hidden though the view is customized.
    Form->CustHideBtnClick();
    Form->LoadToDos(false, QString());
    EXPECT_TRUE(Form->ViewIsCustomized());
    EXPECT_FALSE(Form->CustomizedPnl->isVisible());
    // TearDown of this class does not cover these two options, so the test resets them itself. It
    // uses only EXPECT, which does not leave the test early; a failing ASSERT above would skip
    // these lines.
    Settings::Options::HideCustomViewBar.Reset();
    Settings::Options::CustomViewBarForced.Reset();
}

TEST_F(ToDosFiltersPanelTest, theViewModeActionsSwitchModesAndOnlyTheTreeIsOfferedWithImportantChosen) {
    InsertToDo(QStringLiteral("Plain"));
    Open();
    struct TCase {
        QAction* Action;
        int Mode;
    };
    // The modes are 0 for the table, 3 for the board and 1 for the tree. Exactly one of the three
    // actions may be checked after each switch.
    for (const TCase& c : {TCase{Form->TableViewAction, 0}, TCase{Form->KanbanViewAction, 3},
                           TCase{Form->TreeViewAction, 1}}) {
        c.Action->trigger();
        EXPECT_EQ(Form->FView->ViewMode(), c.Mode);
        EXPECT_EQ(Form->IsKanban(), c.Mode == 3);
        EXPECT_TRUE(c.Action->isChecked()) << c.Mode;
        for (QAction* other : {Form->TableViewAction, Form->KanbanViewAction, Form->TreeViewAction})
            if (other != c.Action) EXPECT_FALSE(other->isChecked()) << c.Mode;
    }
    // The setting is written directly and no load follows, so ViewModeUpdate is called by hand to
    // recompute which actions are enabled.
    Settings::ToDos::FilterType = 1;
    Form->ViewModeUpdate();
    EXPECT_FALSE(Form->TableViewAction->isEnabled());
    EXPECT_FALSE(Form->KanbanViewAction->isEnabled());
    EXPECT_TRUE(Form->TreeViewAction->isEnabled());
    Settings::ToDos::FilterType = 0;
    Form->ViewModeUpdate();
    EXPECT_TRUE(Form->TableViewAction->isEnabled());
}

} // namespace
} // namespace vexatest
