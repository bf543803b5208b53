// The view options of the tasks window on the embedded database and
// offscreen widgets: the header's column menu (stored at once, read back
// from the database), the reset to the shipped columns, the columns dialog
// and the fitting switch, where the preview sits, the lists tree's counts,
// expanding and collapsing the whole tree (the per-user flags read back by
// SQL) and a toolbar item removed for good.
#include "modules/todo/tests/ToDosWindowFixture.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include "core/db/WriteTransaction.h"
#include "core/items/View.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "testing/TestSupport.h"

#include "core/settings/SettingsLayout.h"
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>

namespace vexatest {
namespace {

class ToDosViewOptionsTest : public ToDosWindowTest {
protected:
    void TearDown() override {
        for (TBoolSetting* s : {&Settings::ToDos::HideNotes, &Settings::ToDos::SplitVert, &Settings::ToDos::ShowCount,
                                &Settings::Options::AutoResizeColumns})
            s->Reset();
        Settings::ToDos::MainToolbarOrder.Reset();
        ToDosWindowTest::TearDown();
    }
    // The field ids of the view's columns in order; hidden ones negative.
    static QList<qint32> Layout(const TView& View) {
        QList<qint32> out;
        for (qsizetype i = 0; i < View.Fields().Count(); ++i) {
            const TField* f = View.Fields().Get(i);
            out << (f->Visible() ? f->idField() : -f->idField());
        }
        return out;
    }
    // With one list selected the window leaves out the list column (319).
    static QList<qint32> WithoutListColumn(QList<qint32> Layout) {
        Layout.removeAll(319);
        Layout.removeAll(-319);
        return Layout;
    }
    static QList<qint32> Shown(const QList<qint32>& Layout) {
        QList<qint32> out;
        for (qint32 id : Layout)
            if (id > 0) out << id;
        return out;
    }
    // The window's view as the database holds it now.
    QList<qint32> StoredLayout() {
        TToDoView view(*DB, 3);
        view.Load(Form->GetSelectedListID());
        return Layout(view);
    }
    QList<qint32> ShippedLayout() {
        TToDoView view(*DB, 3);
        view.SetidParent(-9999);
        view.Fields().Load();
        return Layout(view);
    }
    // The column item of the header menu for a field, after the menu was prepared.
    QAction* FieldItem(qint32 Field) {
        Form->FieldsPMPopup();
        const int column = ColumnOf(Field);
        for (QAction* item : Form->FieldsPM->actions())
            if (!item->isSeparator() && !item->menu() && item->isCheckable() && MenuItemData(item).Tag == column &&
                item != Form->FieldsPreventMI)
                return item;
        return nullptr;
    }
    // The first shown column other than the title.
    qint32 SomeShownField() const {
        for (qsizetype i = 0; i < Form->FView->Fields().Count(); ++i) {
            const TField* f = Form->FView->Fields().Get(i);
            if (f->Visible() && f->idField() != 306) return f->idField();
        }
        return 0;
    }
    // The user's stored expanded flag of a task (the window's user).
    qint64 Expanded(qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select Expanded from ToDoUserData where idToDo=:P0"), id);
    }
};

TEST_F(ToDosViewOptionsTest, hidingAColumnFromTheHeaderMenuStoresItAtOnceAndKeepsTheOtherColumnsOrder) {
    InsertToDo(QStringLiteral("Alpha"));
    Open();
    const qint32 field = SomeShownField();
    ASSERT_NE(field, 0);
    QList<qint32> expected = Layout(*Form->FView);
    expected[expected.indexOf(field)] = -field;
    QAction* item = FieldItem(field);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(Form->ToDosVT->isColumnHidden(ColumnOf(field)));
    EXPECT_TRUE(Form->ToDosAddNewVT->isColumnHidden(ColumnOf(field)));
    EXPECT_EQ(Layout(*Form->FView), expected);
    // Stored without a save of the window.
    EXPECT_EQ(WithoutListColumn(StoredLayout()), expected);
    // Unchecked in the menu now; a second click brings it back.
    item = FieldItem(field);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(Form->ToDosVT->isColumnHidden(ColumnOf(field)));
    expected[expected.indexOf(-field)] = field;
    EXPECT_EQ(WithoutListColumn(StoredLayout()), expected);
}

TEST_F(ToDosViewOptionsTest, theLastShownColumnCannotBeHidden) {
    InsertToDo(QStringLiteral("Alpha"));
    Open();
    TFieldList& fields = Form->FView->Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) fields.Get(i)->SetVisible(fields.Get(i)->idField() == 306);
    fields.Store();
    TToDosForm::ToDoFieldsChanged = true;
    Reload();
    QAction* title = FieldItem(306);
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->isEnabled());
    Form->FieldsPMClick(title);
    EXPECT_FALSE(Form->ToDosVT->isColumnHidden(ColumnOf(306)));
    EXPECT_EQ(Shown(WithoutListColumn(StoredLayout())), QList<qint32>{306});
}

TEST_F(ToDosViewOptionsTest, resetBringsBackTheShippedColumnsAndClearsTheAppliedSavedView) {
    InsertToDo(QStringLiteral("Alpha"));
    Open();
    const QList<qint32> shipped = ShippedLayout();
    ASSERT_FALSE(shipped.isEmpty());
    // Another order, a hidden column and a saved view applied.
    const qint32 field = SomeShownField();
    FieldItem(field)->trigger();
    QHeaderView* header = Form->ToDosVT->header();
    header->moveSection(header->visualIndex(ColumnOf(306)), header->count() - 1);
    ASSERT_TRUE(SaveColumnsToView(header, *Form->FView));
    Form->FView->SetTemplateID(42);
    Form->FView->Store();
    ASSERT_NE(StoredLayout(), shipped);
    Form->FieldsResetMI->trigger();
    EXPECT_EQ(Form->FView->TemplateID(), 0);
    EXPECT_EQ(StoredLayout(), shipped);
    EXPECT_EQ(Layout(*Form->FView), WithoutListColumn(shipped));
    EXPECT_FALSE(Form->ToDosVT->isColumnHidden(ColumnOf(field)));
    EXPECT_EQ(Form->ToDosVT->header()->count(), WithoutListColumn(shipped).size());
}

TEST_F(ToDosViewOptionsTest, theColumnsDialogRebuildsTheColumnsOnlyOnOk) {
    InsertToDo(QStringLiteral("Alpha"));
    Open();
    const qint32 field = SomeShownField();
    // The user hides the column in the dialog, then cancels or confirms.
    const auto answer = [field](bool Ok) {
        return vexauitest::Once<TCustomizeDialog>([field, Ok](TCustomizeDialog* d) {
            const std::vector<qint32> ids = TCustomizeDialog::RowIDs(d->EnabledFieldsLB);
            const auto at = std::find(ids.begin(), ids.end(), field);
            if (at != ids.end()) {
                d->EnabledFieldsLB->clearSelection();
                d->EnabledFieldsLB->setCurrentRow(int(at - ids.begin()));
                d->EnabledFieldsLB->item(int(at - ids.begin()))->setSelected(true);
                d->ExcludeBtn->click();
            }
            (Ok ? d->OKBtn : d->CancelBtn)->click();
        });
    };
    auto handled = answer(false);
    Form->FieldsCustMI->trigger();
    EXPECT_TRUE(*handled);
    EXPECT_FALSE(Form->ToDosVT->isColumnHidden(ColumnOf(field)));
    EXPECT_FALSE(TToDosForm::ToDoFieldsChanged);
    handled = answer(true);
    Form->FieldsCustMI->trigger();
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(Form->ToDosVT->isColumnHidden(ColumnOf(field)));
    EXPECT_FALSE(Form->FView->Fields().FindField(field)->Visible());
}

TEST_F(ToDosViewOptionsTest, theHeaderMenuOffersTheOtherListsAndTheFittingSwitch) {
    InsertToDo(QStringLiteral("Alpha"));
    Open();
    Form->FieldsPMPopup();
    // One list: nothing to apply the columns to.
    EXPECT_FALSE(Form->ApplyColumnsToSMI->menuAction()->isVisible());
    const qint32 work = InsertList(QStringLiteral("Work"));
    Refetch();
    Form->FieldsPMPopup();
    EXPECT_TRUE(Form->ApplyColumnsToSMI->menuAction()->isVisible());
    const QList<QAction*> entries = Form->ApplyColumnsToSMI->actions();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries[0]->objectName(), QStringLiteral("AllListsMI"));
    EXPECT_EQ(entries[0]->text(), GetLangStr(1992));
    EXPECT_TRUE(entries[1]->isSeparator());
    // Every list but the selected one, by name.
    QStringList names;
    for (qsizetype i = 2; i < entries.size(); ++i) names << entries[i]->text();
    const qint32 selected = Form->GetSelectedListID();
    EXPECT_EQ(names.size(), 1);
    EXPECT_EQ(names.value(0), selected == work ? QStringLiteral("Home") : QStringLiteral("Work"));
    // Prepared twice: the entries are not doubled.
    Form->FieldsPMPopup();
    EXPECT_EQ(Form->ApplyColumnsToSMI->actions().size(), entries.size());

    Settings::Options::AutoResizeColumns = true;
    Form->FieldsPMPopup();
    EXPECT_FALSE(Form->FieldsPreventMI->isChecked());
    Form->FieldsPreventMI->trigger();
    EXPECT_FALSE(Settings::Options::AutoResizeColumns);
    EXPECT_TRUE(Form->FieldsPreventMI->isChecked());
    Form->FView->SetPersistentWidths(std::make_unique<QStringList>(QStringList{QStringLiteral("306=2000")}));
    Form->FieldsPreventMI->trigger();
    EXPECT_TRUE(Settings::Options::AutoResizeColumns);
    // The remembered widths went: the columns fit the tree again.
    EXPECT_TRUE(!Form->FView->PersistentWidths() ||
                !Form->FView->PersistentWidths()->contains(QStringLiteral("306=2000")));
    EXPECT_LT(Form->ToDosVT->columnWidth(ColumnOf(306)), 2000);
}

// Columns fitted into a narrow window get their widths back when it widens
// again: the room left over is not taken as the user's resize.
TEST_F(ToDosViewOptionsTest, fittedColumnsGetTheirWidthsBackWhenTheWindowWidens) {
    Settings::Options::AutoResizeColumns = true;
    Open();
    const int title = ColumnOf(306);
    ASSERT_GE(title, 0);
    const int own = Form->FView->Fields().Get(title)->Width();
    ASSERT_GT(own, 40);
    Form->resize(1600, 700);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->ToDosVT->columnWidth(title) > own; }, 5000))
        << "the title takes the room the other columns leave";
    const QList<int> wide = [&] {
        QList<int> out;
        for (int c = 0; c < Form->ToDosVT->header()->count(); ++c) out << Form->ToDosVT->columnWidth(c);
        return out;
    }();
    Form->resize(520, 700);
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return Form->ToDosVT->columnWidth(title) < wide[title]; }, 5000))
        << "fitted into the narrow window";
    Form->resize(1600, 700);
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return Form->ToDosVT->columnWidth(title) == wide[title]; }, 5000));
    for (int c = 0; c < Form->ToDosVT->header()->count(); ++c)
        EXPECT_EQ(Form->ToDosVT->columnWidth(c), wide[c]) << "column " << c;
}

// The title takes the room the side columns leave beside their texts; a
// narrowed window takes the room from the side columns before the title
// goes below a readable width.
TEST_F(ToDosViewOptionsTest, theTitleTakesTheRoomTheOtherColumnsLeaveBesideTheirTexts) {
    Settings::Options::AutoResizeColumns = true;
    Open();
    const int title = ColumnOf(306);
    ASSERT_GE(title, 0);
    const int own = Form->FView->Fields().Get(title)->Width();
    QHeaderView* header = Form->ToDosVT->header();
    const int readable = QFontMetrics(Form->ToDosVT->font()).averageCharWidth() * 20;
    int last = 0;
    for (const int width : {1600, 1000, 700}) {
        SCOPED_TRACE(width);
        Form->resize(width, 700);
        ASSERT_TRUE(vexatest::ProcessUntil(
            [&] { return Form->ToDosVT->width() <= width && header->sectionSize(title) != last; }, 5000));
        last = header->sectionSize(title);
        EXPECT_GE(header->sectionSize(title), readable);
        for (int c = 0; c < header->count(); ++c) {
            if (c == title || header->isSectionHidden(c)) continue;
            const TField* field = Form->FView->Fields().Get(c);
            EXPECT_LE(header->sectionSize(c), std::max(field->Width(), 32)) << "field " << field->idField();
            if (width >= 1000)
                EXPECT_GT(header->sectionSize(title), header->sectionSize(c))
                    << "the title is the widest column; field " << field->idField();
        }
        if (width >= 1000) {
            EXPECT_GT(header->sectionSize(title), own);
            int used = 0;
            for (int c = 0; c < header->count(); ++c)
                if (!header->isSectionHidden(c)) used += header->sectionSize(c);
            EXPECT_EQ(used, Form->ToDosVT->viewport()->width()) << "the columns fill the list";
        }
    }
}

// The lists and the preview keep their sizes while the tasks take what the
// window gives, and get them back after a small window.
TEST_F(ToDosViewOptionsTest, theListsAndThePreviewGetTheirSizesBackAfterASmallWindow) {
    Settings::ToDos::HideNotes = false;
    Settings::ToDos::SplitVert = false;
    Settings::Layout::ToDosHeight = 180;
    Settings::Layout::ToDosListsWidth = 160;
    InsertToDo(QStringLiteral("Alpha"));
    Open();
    for (const QSize size : {QSize(1200, 800), QSize(420, 300), QSize(1200, 800), QSize(1000, 700)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        Form->resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
        if (size.width() < 1000) continue;
        EXPECT_EQ(Form->PreviewPnl->height(), 180);
        EXPECT_EQ(Form->ListsPan->width(), 160);
        EXPECT_GT(Form->ToDosPan->height(), Form->PreviewPnl->height()) << "the tasks take the rest";
    }
    // Leaving the module keeps the sizes the user gave, not squeezed ones.
    Form->resize(420, 300);
    QApplication::processEvents();
    Form->SaveData();
    EXPECT_EQ(Settings::Layout::ToDosHeight.Get(), 180);
    EXPECT_EQ(Settings::Layout::ToDosListsWidth.Get(), 160);
    Settings::Layout::ToDosHeight.Reset();
    Settings::Layout::ToDosListsWidth.Reset();
}

TEST_F(ToDosViewOptionsTest, theCheckedBottomPreviewHidesThePreviewAndAgainShowsItBelow) {
    Settings::ToDos::HideNotes = false;
    Settings::ToDos::SplitVert = false;
    InsertToDo(QStringLiteral("Alpha"));
    Open();
    Form->PrevBottomUpdate();
    EXPECT_TRUE(Form->PrevBottomAction->isChecked());
    EXPECT_TRUE(Form->PreviewPnl->isVisible());
    Form->PrevBottomAction->trigger();
    EXPECT_TRUE(Settings::ToDos::HideNotes);
    EXPECT_FALSE(Form->PreviewPnl->isVisible());
    EXPECT_FALSE(Form->PrevBottomAction->isChecked());
    Form->PrevBottomAction->trigger();
    EXPECT_FALSE(Settings::ToDos::HideNotes);
    EXPECT_FALSE(Settings::ToDos::SplitVert);
    EXPECT_TRUE(Form->PreviewPnl->isVisible());
    EXPECT_EQ(Form->Splitter1->orientation(), Qt::Vertical);
    EXPECT_TRUE(Form->PrevBottomAction->isChecked());
    // At the right, then hidden by its own command.
    Form->PrevRightAction->trigger();
    EXPECT_TRUE(Settings::ToDos::SplitVert);
    EXPECT_EQ(Form->Splitter1->orientation(), Qt::Horizontal);
    EXPECT_TRUE(Form->PrevRightAction->isChecked());
    EXPECT_FALSE(Form->PrevBottomAction->isChecked());
    Form->PrevHideAction->trigger();
    EXPECT_TRUE(Settings::ToDos::HideNotes);
    EXPECT_FALSE(Form->PreviewPnl->isVisible());
    EXPECT_FALSE(Form->PrevRightAction->isChecked());
}

TEST_F(ToDosViewOptionsTest, theCountSwitchFlipsTheSettingAndDropsTheCachedCounts) {
    Settings::ToDos::ShowCount = true;
    InsertToDo(QStringLiteral("Alpha"));
    Open();
    Form->FItemCounts = QStringList{QString::number(ListID), QStringLiteral("1")};
    Form->ShowNumberAction->trigger();
    EXPECT_FALSE(Settings::ToDos::ShowCount);
    EXPECT_TRUE(Form->FItemCounts.isEmpty());
    EXPECT_FALSE(Form->ShowNumberAction->isChecked());
    Form->ShowNumberAction->trigger();
    EXPECT_TRUE(Settings::ToDos::ShowCount);
    EXPECT_TRUE(Form->ShowNumberAction->isChecked());
}

TEST_F(ToDosViewOptionsTest, expandAllOpensEveryTaskAndMarksItExpandedAndTheNextClickClosesAll) {
    const qint64 a = InsertToDo(QStringLiteral("A"));
    const qint64 a1 = InsertToDo(QStringLiteral("A1"), a);
    InsertToDo(QStringLiteral("A11"), a1);
    const qint64 b = InsertToDo(QStringLiteral("B"));
    InsertToDo(QStringLiteral("B1"), b);
    Open();
    // Every task closed for the user.
    for (qint64 id : {a, a1, b}) {
        Task(id)->SetExpanded(false);
        Task(id)->Store(false);
    }
    Reload();
    ASSERT_FALSE(Form->ToDosVT->isExpanded(Node(a).siblingAtColumn(0)));
    // No row of the user yet reads as closed too.
    ASSERT_NE(Expanded(a), 1);
    ASSERT_TRUE(Form->CollExpandUpdate());
    EXPECT_TRUE(Form->ExpandCollapseAllAction->isEnabled());
    Form->ExpandCollapseAllAction->trigger();
    for (qint64 id : {a, a1, b}) EXPECT_TRUE(Form->ToDosVT->isExpanded(Node(id).siblingAtColumn(0))) << id;
    for (qsizetype i = 0; i < Form->FView->ToDos().Count(); ++i) EXPECT_TRUE(Form->FView->ToDos().Get(i)->Expanded());
    // Written once the expanded tree is shown.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Expanded(b) == 1; }, 600000));
    for (qint64 id : {a, a1, b}) EXPECT_EQ(Expanded(id), 1) << id;
    Form->ExpandCollapseAllAction->trigger();
    for (qint64 id : {a, a1, b}) EXPECT_FALSE(Form->ToDosVT->isExpanded(Node(id).siblingAtColumn(0))) << id;
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Expanded(b) == 0; }, 600000));
    for (qint64 id : {a, a1, b}) EXPECT_EQ(Expanded(id), 0) << id;
    // A load keeps what was stored.
    Reload();
    EXPECT_FALSE(Form->ToDosVT->isExpanded(Node(a).siblingAtColumn(0)));
}

// 1,000 top-level tasks with four sub-tasks each, written in one transaction.
std::vector<qint64> ViewOptionsInsertTree(TDB& DB, qint32 List) {
    std::vector<qint64> parents;
    TWriteTransaction tr(DB);
    const auto insert = [&](const QString& Title, qint64 Parent) {
        const qint64 id = NewItemID(itToDo);
        TSQL& sql = *DB.PrepareWriteSQL(
            1, QStringLiteral("insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Title,"
                              "Completion,Completed,Status,ShowInSch,Floating,Created,LastChanged) values (:P0,:P1,"
                              ":P2,-1,-1,:P3,-1,:P4,0,0,0,current_timestamp,current_timestamp)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(Parent);
        sql.Params()[2].SetAsInteger(List);
        sql.Params()[3].SetAsUTF8String(Title);
        sql.Params()[4].SetAsDateTime(TDateTime(0));
        sql.ExecQuery();
        return id;
    };
    for (int p = 0; p < 1000; ++p) {
        const qint64 parent = insert(QStringLiteral("task %1").arg(p), 0);
        parents.push_back(parent);
        for (int c = 0; c < 4; ++c) insert(QStringLiteral("task %1.%2").arg(p).arg(c), parent);
    }
    tr.Commit();
    return parents;
}

TEST_F(ToDosViewOptionsTest, expandingAllOfFiveThousandTasksIsOneWriteNoUndoStepAndSurvivesAReopen) {
    const std::vector<qint64> parents = ViewOptionsInsertTree(*DB, ListID);
    // The tree's own expand of every row (what the keyboard's "*" and a
    // view that opens expanded do), one row event after the other, is
    // written once the tree has finished; the window's command marks every
    // task (with or without sub-tasks) and writes at once.
    struct TStep {
        const char* What;
        bool Command;
        bool Expanded;
        // Tasks whose stored flag is the new state afterwards: the parents,
        // and with the command all of them.
        qint64 Parents, All;
    };
    const TStep steps[] = {
        {"the tree's own expand of all rows", false, true, 1000, -1},
        {"the command on an expanded tree collapses all", true, false, 1000, 5000},
        {"the command on a collapsed tree expands all", true, true, 1000, 5000},
    };
    int commits = 0;
    const auto listen = [&] { Program->OnCommitTransaction = [&](TObject*) { ++commits; }; };
    const auto rowsExpanded = [&](bool Expanded) {
        int wrong = 0;
        for (int r = 0; r < Form->FToDosModel->rowCount(); ++r)
            if (Form->ToDosVT->isExpanded(Form->FToDosModel->index(r, 0)) != Expanded) ++wrong;
        return wrong;
    };
    const auto stored = [&](bool Expanded, bool ParentsOnly) {
        return DB->ReadFieldAsInt64(
            QStringLiteral("select count(*) from ToDoUserData U join ToDos T on T.idToDo=U.idToDo where "
                           "U.Expanded=:P0") +
                (ParentsOnly ? QStringLiteral(" and T.idParent=0") : QString()),
            Expanded ? 1 : 0);
    };
    Open();
    ASSERT_EQ(qsizetype(Form->FToDosModel->rowCount()), qsizetype(parents.size()));
    ASSERT_EQ(rowsExpanded(false), 0);
    TUndoStack& undo = *TToDosForm::ToDosUndoStack;
    const qsizetype undoSteps = undo.UndoCount();
    const bool couldUndo = undo.CanUndo();
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        listen();
        commits = 0;
        if (step.Command)
            Form->ExpandCollapseAllAction->trigger();
        else
            Form->ToDosVT->expandAll();
        // Only a hang reaches this deadline.
        ASSERT_TRUE(vexatest::ProcessUntil(
            [&] { return Form->FExpandedToStore.isEmpty() && !Form->StoreExpandedTimer->isActive(); }, 600000));
        EXPECT_EQ(rowsExpanded(step.Expanded), 0);
        EXPECT_EQ(commits, 1);
        // The count still listens: the next commit is counted.
        TWriteTransaction tr(*Program);
        tr.Commit();
        EXPECT_EQ(commits, 2);
        Program->OnCommitTransaction = nullptr;
        // Expanding changes the user's view, not the tasks: no undo step.
        EXPECT_EQ(undo.UndoCount(), undoSteps);
        EXPECT_EQ(undo.CanUndo(), couldUndo);
        EXPECT_EQ(undo.CurrentGroup(), nullptr);
        EXPECT_EQ(stored(step.Expanded, true), step.Parents);
        if (step.All >= 0) EXPECT_EQ(stored(step.Expanded, false), step.All);
        // A new window shows what was stored.
        Form.reset();
        Open();
        EXPECT_EQ(rowsExpanded(step.Expanded), 0);
    }
}

TEST_F(ToDosViewOptionsTest, expandAllIsOffInTheTableOnTheBoardAndWithoutTaskRows) {
    InsertToDo(QStringLiteral("A"));
    Open();
    EXPECT_TRUE(Form->CollExpandUpdate());
    EXPECT_TRUE(Form->ExpandCollapseAllAction->isEnabled());
    for (int mode : {0, 3}) {
        Form->FView->SetViewMode(mode);
        Reload();
        EXPECT_FALSE(Form->ExpandCollapseAllAction->isEnabled()) << mode;
    }
    // A search that finds nothing leaves no task row.
    Form->FView->SetViewMode(1);
    Form->FindCB->setText(QStringLiteral("nothing like it"));
    Reload();
    EXPECT_FALSE(Form->CollExpandUpdate());
    Form->FindCB->clear();
}

TEST_F(ToDosViewOptionsTest, aToolbarItemRemovedThroughTheToolbarMenuStaysRemovedWhenTheWindowIsMadeAgain) {
    Settings::ToDos::MainToolbarOrder = QString();
    Open();
    const int at = IndexOfTag(Form->TopTB, -527);
    ASSERT_GE(at, 0);
    QAction* item = Form->TopTB->actions()[at];
    ASSERT_TRUE(Form->RemoveToolbarItemMI);
    EXPECT_EQ(Form->CustToolbarPM->actions().value(0), Form->RemoveToolbarItemMI);
    Form->RemoveToolbarItemMI->setProperty("ToolbarItem", QVariant::fromValue(static_cast<QObject*>(item)));
    Form->RemoveToolbarItemMI->trigger();
    EXPECT_FALSE(item->isVisible());
    EXPECT_EQ(Form->TopTB->actions().last(), item);
    const QString order = Settings::ToDos::MainToolbarOrder;
    EXPECT_FALSE(order.isEmpty());
    EXPECT_EQ(order, GetToolbarLayout(Form->TopTB, false));
    // A new window lays its toolbar out from the stored order.
    Form.reset();
    Open();
    const int again = IndexOfTag(Form->TopTB, -527);
    ASSERT_GE(again, 0);
    QAction* restored = Form->TopTB->actions()[again];
    EXPECT_FALSE(restored->isVisible());
    EXPECT_EQ(GetToolbarLayout(Form->TopTB, false).toStdString(), order.toStdString());
    // Nothing to remove: nothing changes.
    Form->RemoveToolbarItemClick(nullptr);
    EXPECT_EQ(QString(Settings::ToDos::MainToolbarOrder), order);
}

} // namespace
} // namespace vexatest
