// The tasks window's loads: the lists tree by account, the task view (tree,
// table or board) with its columns, which tasks pass the filters, the fill,
// the grouping by date and the order of the rows.
#include "modules/todo/ToDosFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FindExpression.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTimer>
#include <algorithm>
#include "core/items/Category.h"

namespace {

// Ends a tree update however the load ends.
struct TToDosUpdateScope {
    QWidget* Tree;
    int& Count;
    TToDosUpdateScope(QWidget* T, int& C) : Tree(T), Count(C) {
        Tree->setUpdatesEnabled(false);
        ++Count;
    }
    ~TToDosUpdateScope() {
        Tree->setUpdatesEnabled(true);
        --Count;
    }
};

// The header image of a built-in field; -1 for a caption.
int ToDosFrmHeaderImage(qint32 FieldID) {
    switch (FieldID) {
    case 302: return 5;
    case 309: return 0;
    case 310: return 1;
    case 316: return 14;
    case 317: return 6;
    case 397: return 46;
    default: return -1;
    }
}

// A picture of one of the main window's image lists; none before it exists.
QIcon ToDosFrmImage(TMainImageList Which, int Index) {
    TImageList* list = MainImageList(Which);
    return list && Index >= 0 && Index < list->Count() ? list->Icon(Index) : QIcon();
}

} // namespace

int TToDosForm::FilterType() {
    const int value = Settings::ToDos::FilterType;
    return value >= -1 && value <= 3 ? value : -1;
}

int TToDosForm::DateMode() const {
    const int value = FView ? FView->DateMode() : 0;
    return value >= 0 && value <= 4 ? value : 0;
}

// ---- The lists tree ---------------------------------------------------------------------------

void TToDosForm::LoadLists(const QString& SelectIDs) {
    if (FListsLoading) return;
    // Counts are read again with the lists.
    FItemCounts.clear();
    const qint32 oldList = GetSelectedListID();
    LoadLog(QStringLiteral("ListsLoading"));
    FListsLoading = true;
    {
        struct TEnd {
            TToDosForm* Form;
            ~TEnd() {
                // Also when the load fails.
                Form->FListsModel->AddNode(QModelIndex(), TNodeObject{}, nkListAdd,
                                           {QStringLiteral(" +  ") + GetLangStr(3955)});
                ResetNodeHeights(Form->ListsVT);
                Form->FListsLoading = false;
                Form->LoadLog(QStringLiteral("ListsLoading end"));
            }
        };
        TToDosUpdateScope update(ListsVT, FTreeUpdates);
        // While searching, only lists holding a match.
        QSet<qint64> matching;
        const QString search = FindCB->text();
        if (!search.isEmpty()) {
            TToDoList& tasks = FView->ToDos();
            for (qsizetype i = 0; i < tasks.Count(); ++i) {
                TToDo* task = tasks.Get(i);
                if (matching.contains(task->idList())) continue;
                if (ItemMatchesFilter(search, [&](const QString& Term) { return ToDoMatchesSearchField(*task, Term); },
                                      false))
                    matching.insert(task->idList());
            }
        }
        // The rows point at the lists read again: they go first.
        FListsModel->Clear();
        TEnd end{this};
        FAccounts->Load();
        FLists->Load();
        const bool hidePrivate = HidePrivateInModule[miToDo];
        if (FLists->Count() == 0) {
            TTreeInfo* list = FLists->AddNew();
            list->Store(false);
        }
        // The lists to select: those asked for, else the one selected before.
        if (!SelectIDs.isEmpty()) FListSelectedID = SelectIDs.split(u',', Qt::SkipEmptyParts);
        if (FListSelectedID.isEmpty() && oldList != 0) FListSelectedID = QStringList{QString::number(oldList)};
        // One row per account, its lists below it.
        for (qsizetype a = 0; a < FAccounts->Count(); ++a) {
            TAccount* account = FAccounts->Get(a);
            QModelIndex accountNode;
            for (qsizetype l = 0; l < FLists->Count(); ++l) {
                TTreeInfo* list = FLists->Get(l);
                if (list->idAccount() != account->idAccount()) continue;
                if (hidePrivate && list->GetStatus() == isPrivate) continue;
                if (!search.isEmpty() && !matching.contains(list->idItem())) continue;
                if (!accountNode.isValid())
                    accountNode = FListsModel->AddNode(QModelIndex(), TNodeObject{nullptr, account}, nmItem,
                                                       {account->GetName()});
                FListsModel->AddNode(accountNode, TNodeObject{list, nullptr}, nmItem, {list->GetName()});
            }
            if (accountNode.isValid()) ListsVT->setExpanded(accountNode, !account->Collapsed());
        }
        // With no quick filter the remembered lists are selected, else the first.
        if (FilterType() < 0) {
            SelectNodesByIDList(ListsVT, FListSelectedID);
            if (ListsVT->selectionModel()->selectedRows().isEmpty() && FListsModel->rowCount() > 0) {
                const QModelIndex first = FListsModel->index(0, 0, FListsModel->index(0, 0));
                if (first.isValid())
                    ListsVT->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
            }
        } else {
            ListsVT->selectionModel()->clear();
        }
    }
    // The task to select.
    if (TTreeInfo* list = GetSelectedList())
        FSelectedID = list->SelectedItem() != 0 ? QStringList{QString::number(list->SelectedItem())} : QStringList();
    else
        FSelectedID = GetSelection(false).split(u',', Qt::SkipEmptyParts);
    // The tasks follow, read again when another list is now selected.
    LoadToDos(oldList != GetSelectedListID(), QString());
}

// ---- The task view --------------------------------------------------------------------------

void TToDosForm::LoadToDos(bool Reload, const QString& SelectIDs) {
    // What expanding changed is in the database before the rows are built again.
    StoreExpandedStates();
    // A new load forgets the task just made and prepares the AI filter.
    FJustCreatedID = 0;
    if (FAIFilter) FAIFilter->Prepare();
    // The filter indicator.
    const bool filtered = !FView->ShowCategories().isEmpty() || !FTagsFiltered.isEmpty() || FView->HideCompleted() ||
                          (FFilters && !FFilters->isEmpty()) || AIFilterActive(FAIFilter.get());
    FilterTBSMI->setIcon(ToDosFrmImage(TMainImageList::ButtonsIL, filtered ? 82 : 11));
    FilterTBSMI->setText(GetLangStr(filtered ? 1925 : 1924));
    // A pending deferred load is this one; a load already running is not interrupted.
    ShowToDosTimer->stop();
    if (FLoading) return;
    FLoading = true;
    ClearCaches();
    LoadLog(QStringLiteral("Loading"));
    // The tasks to select: the one just stored, else those asked for.
    if (FJustCommitedID != 0) FSelectedID = QStringList{QString::number(FJustCommitedID)};
    else if (!SelectIDs.isEmpty()) FSelectedID = SelectIDs.split(u',', Qt::SkipEmptyParts);
    // The scroll position is kept across the refill.
    if (FToDosModel->rowCount() > 0) ToDosScrollOffset = ToDosVT->verticalScrollBar()->value();
    struct TEnd {
        TToDosForm* Form;
        bool Done = false;
        ~TEnd() {
            if (Done) return;
            // A failed load still ends its updates, flags and log.
            Form->KanbanFrame1->EndUpdate();
            Form->FJustCommitedID = 0;
            Form->FLoading = false;
            Form->FItemCounts.clear();
            Form->ListsVT->viewport()->update();
            Form->LoadLog(QStringLiteral("Loading end"));
        }
    } end{this};
    {
        TToDosUpdateScope update(ToDosVT, FTreeUpdates);
        KanbanFrame1->BeginUpdate();
        // A changed set of fields stores the view and builds the columns again.
        if (Reload || ToDoFieldsChanged) {
            FView->Store();
            FView->Load(GetSelectedListID());
            FPreviewLoaded = false;
        }
        // The saved column filters of the list, else the common ones.
        if (FFilters) {
            FFilters->clear();
            TTemplate* saved = nullptr;
            if (Settings::ToDos::ViewOptionsList == 1)
                saved = FSavedFilters->FindTemplate(QString::number(GetSelectedListID()), false);
            if (!saved) saved = FSavedFilters->FindTemplate(QStringLiteral("0"), false);
            if (saved) *FFilters = saved->Text();
        }
        // Tree or board.
        const bool kanban = IsKanban();
        KanbanFrame1->setVisible(kanban);
        ToDosVT->setVisible(!kanban);
        const int indentTag = kanban ? -1969 : -1922;
        const int outdentTag = kanban ? -1968 : -1923;
        SetTag(RightAction, indentTag);
        SetTag(LeftAction, outdentTag);
        RightAction->setText(GetLangStr(-indentTag));
        RightAction->setToolTip(GetLangStr(10000 - indentTag));
        LeftAction->setText(GetLangStr(-outdentTag));
        LeftAction->setToolTip(GetLangStr(10000 - outdentTag));
        ViewModeMI->setText(GetLangStr(FView->ViewMode() == 0 ? 1946 : FView->ViewMode() == 3 ? 1970 : 420));
        // One list shows no list column.
        if (ListsVT->selectionModel()->selectedRows().size() <= 1 && GetSelectedList())
            if (const qsizetype at = FView->Fields().IndexOfField(319); at >= 0) FView->Fields().Delete(at);
        // Buttons in the tree; indent of a grouped table.
        ToDosVT->setRootIsDecorated(FView->ViewMode() != 0);
        ToDosAddNewVT->setRootIsDecorated(FView->ViewMode() != 0);
        const int indent = DateMode() < 1 || FView->ViewMode() != 0 ? ScaleByDPI(18) : 0;
        ToDosVT->setIndentation(indent);
        ToDosAddNewVT->setIndentation(indent);
        // A new quick-add task.
        FAddNewModel->clear();
        // Columns.
        if (Reload || ToDoFieldsChanged) {
            BuildColumns();
            FView->SetPersistentWidths(nullptr);
        }
        // An empty tree with the view's columns.
        ClearTaskTree();
        ApplyViewColumns(ToDosVT, *FView, ToDosVT->width(), ToDosAddNewVT,
                     int(FView->Fields().IndexOfField(306)));
        // 14.-15. The quick-add row and its task.
        NewAddNewToDo();
        const bool quickAdd = FilterType() != 2 && !kanban && !IsSelectedListReadOnly() && Settings::ToDos::QuickAdd;
        ToDosAddNewVT->setVisible(quickAdd);
        if (quickAdd) {
            TToDo* task = FAddNewList->Get(0);
            for (QStandardItemModel* model : {FToDosModel, FAddNewModel}) {
                QList<QStandardItem*> row;
                for (qsizetype c = 0; c < std::max<qsizetype>(FView->Fields().Count(), 1); ++c) {
                    const qint32 field = c < FView->Fields().Count() ? FView->Fields().Get(c)->idField() : 306;
                    auto* cell = new TToDoCellItem(this, model == FToDosModel ? nullptr : task, field);
                    row << cell;
                }
                row[0]->setData(QVariant::fromValue(TNodeObject{task, nullptr}), NodeObjectRole);
                row[0]->setData(nmNewEntry, NodeMarkRole);
                // The new task's check box sets its completion.
                if (model == FAddNewModel) SetTaskRowState(row[0], *task, &row);
                model->appendRow(row);
            }
            ToDosAddNewVT->setGeometry(0, ToDosVT->header()->height(), ToDosVT->viewport()->width(),
                                       ToDosAddNewVT->height());
            ToDosAddNewVT->raise();
        }
        // The fill.
        KanbanFrame1->Clear();
        PrepareSortRanks();
        FillTaskTree();
        // Board: sorted, selected, preview; tree: grouped, sorted, selected, focused.
        if (kanban) {
            KanbanFrame1->Sort();
            KanbanFrame1->SelectNodes(FSelectedID);
            LoadPreview(PreviewIsStale());
        } else {
            // The fill put the rows in the view's order; the grouping keeps
            // that order below its headers. Sorting the model instead would
            // leave Qt's row hints stale, which makes the next clear quadratic.
            GroupTreeByDate(ToDosVT, FView->ViewMode() != 0, DateMode(), TDateGroupClock::Current(),
                            [this](const TToDo* A, const TToDo* B) {
                                return CompareToDos(const_cast<TToDo*>(A), const_cast<TToDo*>(B)) < 0;
                            });
            SelectNodesByIDList(ToDosVT, FSelectedID);
            if (!ToDosVT->currentIndex().isValid()) {
                QModelIndex focus = FindNodeByID(ToDosVT, FView->SelectedID());
                if (!focus.isValid()) {
                    focus = FToDosModel->index(0, 0);
                    if (IsAddNewNode(focus)) focus = FToDosModel->index(1, 0);
                }
                if (focus.isValid())
                    ToDosVT->selectionModel()->setCurrentIndex(
                        focus, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
        }
        // Row heights follow the new rows, on the board too.
        ResetNodeHeights(ToDosVT);
        // The columns fit the rows now in the tree: the side columns their
        // texts, the title the rest.
        if (!kanban)
            ApplyViewColumns(ToDosVT, *FView, ToDosVT->width(), ToDosAddNewVT,
                             int(FView->Fields().IndexOfField(306)));
        KanbanFrame1->RemeasureNodes();
        KanbanFrame1->EndUpdate();
    }
    // The scroll position.
    if (!IsKanban()) {
        if (FJustCommitedID != 0 && ToDosVT->currentIndex().isValid())
            ToDosVT->scrollTo(ToDosVT->currentIndex(), QAbstractItemView::PositionAtCenter);
        else
            ToDosVT->verticalScrollBar()->setValue(ToDosScrollOffset);
    }
    // The load ended well: its own end steps below replace the failure path.
    end.Done = true;
    FJustCommitedID = 0;
    FLoading = false;
    FItemCounts.clear();
    ListsVT->viewport()->update();
    LoadLog(QStringLiteral("Loading end"));
    UpdateStatusBar();
    UpdateCommands();
    UpdateCustomizedPnl();
    // The board shows the focused task again.
    if (IsKanban()) {
        KanbanFrame1->ShowID(KanbanFrame1->FocusedID);
    } else {
        FSelectedID.clear();
        ToDosVTFocusChanged(ToDosVT->currentIndex());
        if (!FPreviewLoaded) PostPreviewLoad();
    }
    // The filter button shows whether a filter is on.
    FilterBtnClick();
}

namespace {

// Whether a stored tag is one of the filter's entries (the untagged entry
// left out): tags are mostly typed as chosen, so the exact comparison goes
// first and the slower one regardless of case only between equal lengths.
bool ToDosFrmTagIsFiltered(QStringView Tag, const QStringList& Entries) {
    const qsizetype n = Tag.size();
    const char16_t* tag = Tag.utf16();
    for (const QString& entry : Entries) {
        if (entry.size() != n) continue;
        const auto* e = reinterpret_cast<const char16_t*>(entry.constData());
        qsizetype k = 0;
        while (k < n && tag[k] == e[k]) ++k;
        if (k == n) return true;
    }
    for (const QString& entry : Entries)
        if (entry.size() == n && Tag.compare(entry, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The tag filter on the stored comma list, cut in one scan; anything but a
// plain list (quotes, blanks, semicolons) goes the long way through the shown
// text, which is made from it.
bool ToDosFrmTagsPass(const TToDosForm::TToDoFilterPass& Pass, TToDo& Task) {
    const QString& raw = Task.TagsRaw();
    if (raw.isEmpty()) return Pass.TagUntagged;
    const auto* text = reinterpret_cast<const char16_t*>(raw.constData());
    const qsizetype n = raw.size();
    // Letters and digits lie above the comma and the three other marks: one
    // comparison each.
    const auto special = [](char16_t C) { return C == u'"' || C == u' ' || C == u';'; };
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c > u';') continue;
        if (c != u',') {
            if (special(c)) return MatchesTagFilter(Pass.TagFilter, Task.GetTags());
            continue;
        }
        if (i > from && ToDosFrmTagIsFiltered(QStringView(text + from, i - from), Pass.TagEntries)) {
            // The rest of the text must still be plain.
            for (qsizetype k = i + 1; k < n; ++k)
                if (text[k] <= u';' && special(text[k])) return MatchesTagFilter(Pass.TagFilter, Task.GetTags());
            return true;
        }
        from = i + 1;
    }
    return n > from && ToDosFrmTagIsFiltered(QStringView(text + from, n - from), Pass.TagEntries);
}

} // namespace

bool TToDosForm::ToDoPassesFilters(TToDo& Task, const QString& SearchText, qint32 IgnoreFieldID) {
    return ToDoPassesFilterPass(Task, PrepareFilterPass(SearchText, IgnoreFieldID));
}

TToDosForm::TToDoFilterPass TToDosForm::PrepareFilterPass(const QString& SearchText, qint32 IgnoreFieldID) {
    TToDoFilterPass pass;
    pass.SearchText = SearchText;
    pass.Filter = FilterType();
    // Completed tasks need a delay before they go, and no hiding.
    pass.KeepCompleted = Settings::ToDos::DeleteCompletedDaysAfter != 0 && (!FView->HideCompleted() || pass.Filter == 3);
    pass.HidePrivate = HidePrivateInModule[miToDo];
    if (pass.Filter < 0) {
        pass.SelectedList = GetSelectedListID();
        pass.SelectedNodes = QSet<QString>(FListSelectedID.begin(), FListSelectedID.end());
    }
    const QStringList& categories = FView->ShowCategories();
    pass.AnyCategory = categories.isEmpty();
    for (const QString& entry : categories) {
        // Only an entry a category id reads back as can match one.
        bool ok = false;
        const qint32 id = entry.toInt(&ok);
        if (ok && QString::number(id) == entry) pass.Categories.push_back(id);
    }
    std::sort(pass.Categories.begin(), pass.Categories.end());
    pass.Categories.erase(std::unique(pass.Categories.begin(), pass.Categories.end()), pass.Categories.end());
    if (!FTagsFiltered.isEmpty()) {
        pass.TagFilter = FTagsFiltered;
        for (const QString& entry : FTagsFiltered)
            if (entry == FindUntaggedEntry)
                pass.TagUntagged = true;
            else
                pass.TagEntries << entry;
    }
    if (FFilters) {
        // One check per filtered column: include mode keeps only its values,
        // else its values are left out; a column with no value line is not filtered.
        for (const QString& entry : *FFilters) {
            const qsizetype eq = entry.indexOf(u'=');
            if (eq <= 0) continue;
            const QString field = entry.left(eq);
            if (field == u"320") pass.TagLines = true;
            const QString value = entry.mid(eq + 1);
            if (field.toInt() == IgnoreFieldID || field == u"320" || value == u"~AND~" || value == u"~INCLUDE~")
                continue;
            auto at = std::find_if(pass.Columns.begin(), pass.Columns.end(),
                                   [&](const TToDoFilterPass::TColumn& C) { return C.Field == field; });
            if (at != pass.Columns.end()) continue;
            TToDoFilterPass::TColumn column;
            column.Field = field;
            column.idField = field.toInt();
            column.Include = FFilters->contains(field + QStringLiteral("=~INCLUDE~"));
            const QString prefix = field + u'=';
            for (const QString& line : *FFilters) {
                if (!line.startsWith(prefix)) continue;
                const QString v = line.mid(prefix.size());
                // Include mode compares with every line of the field, as a line lookup would.
                if (column.Include || (v != u"~AND~" && v != u"~INCLUDE~")) column.Values.insert(v);
            }
            pass.Columns.push_back(std::move(column));
        }
        pass.CheckTags = IgnoreFieldID != 320 && pass.TagLines;
    }
    return pass;
}

bool TToDosForm::ToDoPassesFilterPass(TToDo& Task, const TToDoFilterPass& Pass) {
    const int filter = Pass.Filter;
    const bool completed = Task.Completion() == 100;
    if (completed && !Pass.KeepCompleted) return false;
    // Private tasks are hidden where the module hides them.
    if (Pass.HidePrivate && Task.GetStatus() == isPrivate) return false;
    // The selected lists or accounts.
    if (filter < 0) {
        bool pass = Pass.SelectedList != 0 && Task.idList() == Pass.SelectedList;
        if (!pass) pass = Pass.SelectedNodes.contains(QString::number(Task.idList()));
        if (!pass) {
            const qsizetype at = FLists->IndexOfItem(Task.idList());
            if (at >= 0) pass = Pass.SelectedNodes.contains(QString::number(FLists->Get(at)->idAccount()));
        }
        if (!pass) return false;
    }
    // Only the shown categories.
    if (!Pass.AnyCategory &&
        !std::binary_search(Pass.Categories.begin(), Pass.Categories.end(), Task.Category().idCategory()))
        return false;
    // The search text, over the chosen fields.
    if (!Pass.SearchText.isEmpty() &&
        !ItemMatchesFilter(Pass.SearchText, [&](const QString& Term) { return ToDoMatchesSearchField(Task, Term); },
                           false))
        return false;
    // Column filters.
    for (const TToDoFilterPass::TColumn& column : Pass.Columns)
        if (column.Values.contains(GetFilterFieldText(Task, column.idField)) != column.Include) return false;
    if (Pass.CheckTags && !MatchesFilterList(Task.GetTags(), QStringLiteral("320"), *FFilters)) return false;
    // Quick filters.
    if (filter == 1 && (Task.Priority() <= 1 || completed)) return false;
    if (filter == 2 && (Task.FollowUpID() == 0 || completed)) return false;
    if (filter == 3 && !completed) return false;
    // The tag filter, on the stored comma list where it is plain (the shown
    // text is made from it), else on the shown text.
    if (!Pass.TagFilter.isEmpty() && !ToDosFrmTagsPass(Pass, Task)) return false;
    // The AI filter, when one is on.
    return !FAIFilter || !FAIFilter->Active() || FAIFilter->Pass(Task);
}

void TToDosForm::BuildColumns() {
    // The custom-field items of the search-field menu go.
    QList<QAction*> items = FindFieldsPM->actions();
    while (items.size() > 17) {
        QAction* item = items.takeAt(items.size() - 4);
        FindFieldsPM->removeAction(item);
        item->deleteLater();
    }
    // One column per view field.
    const qsizetype count = FView->Fields().Count();
    FToDosModel->setColumnCount(0);
    FToDosModel->setColumnCount(int(std::max<qsizetype>(count, 1)));
    FAddNewModel->setColumnCount(int(std::max<qsizetype>(count, 1)));
    int mainColumn = 0;
    for (qsizetype c = 0; c < count; ++c) {
        TField* field = FView->Fields().Get(c);
        const qint32 id = field->idField();
        const QString name = FView->GetFieldName(id);
        const int image = ToDosFrmHeaderImage(id);
        if (image >= 0) {
            FToDosModel->setHeaderData(int(c), Qt::Horizontal, QString());
            FToDosModel->setHeaderData(int(c), Qt::Horizontal, ToDosFrmImage(TMainImageList::TableIL, image), Qt::DecorationRole);
        } else {
            FToDosModel->setHeaderData(int(c), Qt::Horizontal, name.toUpper());
        }
        FToDosModel->setHeaderData(int(c), Qt::Horizontal, Format(GetLangStr(2320), {name}), Qt::ToolTipRole);
        FToDosModel->setHeaderData(int(c), Qt::Horizontal, int(id), Qt::UserRole);
        ToDosVT->setColumnHidden(int(c), !field->Visible());
        if (field->Width() > 0) ToDosVT->setColumnWidth(int(c), field->Width());
        if (id == 306) mainColumn = int(c);
        if (id >= 1000) {
            QList<QAction*> now = FindFieldsPM->actions();
            QAction* before = now.value(now.size() - 4);
            auto* item = new QAction(name.toUpper(), FindFieldsPM);
            item->setCheckable(true);
            item->setProperty("HelpContext", int(id));
            item->setProperty("GroupIndex", 1);
            SetTag(item, int(now.size() - 4));
            item->setProperty("FieldPosition", int(c));
            const int position = int(now.size() - 4);
            connect(item, &QAction::triggered, this, [this, position] { FindPopupClick(position); });
            FindFieldsPM->insertAction(before, item);
        }
    }
    // 3.-4. The main column, the sort mark; the definitions are current.
    ToDosVT->setTreePosition(mainColumn);
    ToDosAddNewVT->setTreePosition(mainColumn);
    SetHeaderSort(ToDosVT->header(), *FView);
    ToDoFieldsChanged = false;
}

void TToDosForm::PrepareSortRanks() {
    // The view's one-level comparison for every pair, made once per load:
    // the tasks sorted by it flat, each task's place its rank.
    FSortRank.clear();
    TToDoList& tasks = FView->ToDos();
    const qint32 mode = FView->ViewMode();
    const bool modified = FView->Modified();
    FView->SetViewMode(0);
    try {
        FView->Sort();
    } catch (...) {
        FView->SetViewMode(mode);
        FView->SetModified(modified);
        throw;
    }
    FView->SetViewMode(mode);
    FView->SetModified(modified);
    FSortRank.reserve(tasks.Count());
    for (qsizetype i = 0; i < tasks.Count(); ++i) FSortRank.insert(tasks.Get(i), int(i));
}

int TToDosForm::CompareToDos(TToDo* A, TToDo* B) const {
    if (A == B) return 0;
    const int a = FSortRank.value(A, -1), b = FSortRank.value(B, -1);
    if (a >= 0 && b >= 0) return a < b ? -1 : (a > b ? 1 : 0);
    return FView->CompareItem(A, B, true);
}

int TToDosForm::ToDosVTCompareNodes(const QModelIndex& A, const QModelIndex& B) const {
    const auto* model = qobject_cast<const QStandardItemModel*>(A.model());
    if (!model || B.model() != model) return 0;
    return CompareRowItems(model->itemFromIndex(A.siblingAtColumn(0)), model->itemFromIndex(B.siblingAtColumn(0)));
}

int TToDosForm::CompareRowItems(const QStandardItem* A, const QStandardItem* B) const {
    if (!A || !B) return 0;
    const int markA = A->data(NodeMarkRole).toInt(), markB = B->data(NodeMarkRole).toInt();
    // The quick-add row first.
    const bool addA = markA == nmNewEntry || markA == nmNewEntryEditing;
    const bool addB = markB == nmNewEntry || markB == nmNewEntryEditing;
    if (addA || addB) return addA == addB ? 0 : (addA ? -1 : 1);
    // Headers keep the grouping's order.
    const auto header = [](int Mark) {
        return (Mark >= nmGroupHeaderFirst && Mark <= nmGroupHeaderLast) || Mark == nmGroupHeader;
    };
    if (header(markA) || header(markB)) return 0;
    const auto task = [](const QStandardItem* Item) {
        return dynamic_cast<TToDo*>(Item->data(NodeObjectRole).value<TNodeObject>().Item);
    };
    TToDo* ta = task(A);
    TToDo* tb = task(B);
    if (!ta || !tb) return 0;
    // The board: manual order.
    if (IsKanban()) return ta->Index() < tb->Index() ? -1 : (ta->Index() > tb->Index() ? 1 : 0);
    // The table, or siblings of an ungrouped tree.
    if (FView->ViewMode() == 0 || (DateMode() == 0 && A->parent() == B->parent())) return CompareToDos(ta, tb);
    // Ancestors that are task rows, level by level; the shallower first.
    const auto chain = [&](const QStandardItem* Item) {
        std::vector<TToDo*> up;
        for (const QStandardItem* n = Item; n; n = n->parent())
            if (TToDo* t = task(n)) up.push_back(t);
        std::reverse(up.begin(), up.end());
        return up;
    };
    const std::vector<TToDo*> ca = chain(A), cb = chain(B);
    for (size_t level = 0; level < std::min(ca.size(), cb.size()); ++level)
        if (const int r = CompareToDos(ca[level], cb[level]); r != 0) return r;
    return ca.size() < cb.size() ? -1 : (ca.size() > cb.size() ? 1 : 0);
}

void TToDosForm::FillTaskTree() {
    ++FFillCount;
    TToDoList& tasks = FView->ToDos();
    // Assignees and categories read again after their changes.
    if (ContactsChanged) {
        tasks.ClearAssigneesLoaded();
        ContactsChanged = false;
        FPreviewLoaded = false;
    }
    if (CategoriesChanged) {
        tasks.LoadCategories();
        CategoriesChanged = false;
    }
    // What painting asks of every row, read for all tasks at once.
    Caches().LoadRowFacts(tasks);
    // Parents before their children.
    FQFParents.clear();
    const bool kanban = IsKanban();
    if (!kanban) tasks.SortByLevel(false);
    const QString search = FindCB->text();
    const bool tree = FView->ViewMode() != 0;
    // The hits and their ancestors that do not match themselves.
    QSet<const TToDo*> hits;
    const TToDoFilterPass filters = PrepareFilterPass(search, 0);
    bool withParents = !kanban && Settings::ToDos::FindWithParents && !search.isEmpty() && tree;
    if (withParents) {
        QSet<qint64> parents;
        for (qsizetype i = 0; i < tasks.Count(); ++i) {
            TToDo* task = tasks.Get(i);
            if (!ToDoPassesFilterPass(*task, filters)) continue;
            hits.insert(task);
            QSet<qint64> seen;
            for (qint64 up = task->idParent(); up != 0 && !seen.contains(up);) {
                seen.insert(up);
                const qsizetype at = tasks.IndexOfItem(up);
                if (at < 0) break;
                TToDo* parent = tasks.Get(at);
                if (!parents.contains(up) &&
                    !ItemMatchesFilter(search, [&](const QString& Term) { return ToDoMatchesSearchField(*parent, Term); },
                                       false)) {
                    parents.insert(up);
                    FQFParents << QString::number(up);
                }
                up = parent->idParent();
            }
        }
        FQFParents.sort();
    }
    // The rows, made without the model and put in the view's order under
    // their parents (parents come first in the list); then the top level
    // goes into the model row by row.
    const QSet<QString> parentIDs(FQFParents.begin(), FQFParents.end());
    QHash<qint64, QStandardItem*> nodes;
    // The rows below each parent row (the top level under null), in list order.
    QHash<QStandardItem*, std::vector<std::pair<TToDo*, QList<QStandardItem*>>>> below;
    std::vector<QStandardItem*> parents{nullptr};
    QList<QPair<QStandardItem*, bool>> expand;
    for (qsizetype i = 0; i < tasks.Count(); ++i) {
        TToDo* task = tasks.Get(i);
        const bool shown = withParents ? (hits.contains(task) || parentIDs.contains(QString::number(task->idItem())))
                                       : ToDoPassesFilterPass(*task, filters);
        task->Tag = 0;
        if (!shown) continue;
        if (kanban) {
            task->Tag = qintptr(KanbanFrame1->AddToDo(task).internalPointer());
            continue;
        }
        QList<QStandardItem*> row = NewTaskRow(task);
        QStandardItem* parent = tree ? nodes.value(task->idParent(), nullptr) : nullptr;
        auto& rows = below[parent];
        if (rows.empty() && parent) parents.push_back(parent);
        rows.emplace_back(task, row);
        if (parent) {
            const TToDo* owner = static_cast<const TToDo*>(parent->data(NodeObjectRole).value<TNodeObject>().Item);
            expand << qMakePair(parent, owner && owner->Expanded());
        }
        nodes.insert(task->idItem(), row[0]);
        task->Tag = qintptr(row[0]);
    }
    // Deepest parents first, so that every branch is whole before it joins
    // its parent; the top level last, into the model. With the check box in
    // column 0 a task row is that one item.
    const qsizetype columns = std::max<qsizetype>(FView->Fields().Count(), 1);
    const bool bulk = CheckColumn() == 0;
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        auto& rows = below[*it];
        std::stable_sort(rows.begin(), rows.end(),
                         [this](const auto& A, const auto& B) { return CompareToDos(A.first, B.first) < 0; });
        QStandardItem* target = *it ? *it : FToDosModel->invisibleRootItem();
        if (bulk) {
            // Rows of one item each go in at once: one insertion for each
            // run of them, not one per row. A row with rows below joins the
            // model alone: a run's insertion gives the model to its rows but
            // not to the rows below them.
            if (target->columnCount() < columns) target->setColumnCount(int(columns));
            QList<QStandardItem*> run;
            run.reserve(qsizetype(rows.size()));
            for (auto& [task, row] : rows) {
                if (!target->model() || !row[0]->hasChildren()) {
                    run << row[0];
                    continue;
                }
                if (!run.isEmpty()) target->appendRows(run);
                run.clear();
                target->appendRow(row);
            }
            if (!run.isEmpty()) target->appendRows(run);
        } else {
            for (auto& [task, row] : rows) target->appendRow(row);
        }
    }
    // A grouping places every row again and sets the expanded states itself;
    // expanding before it would make each of its moves update those rows.
    if (kanban || DateMode() == 0)
        for (const auto& [parent, expanded] : expand) ToDosVT->setExpanded(parent->index(), expanded);
    // The check boxes follow the completion states. Every row got its own
    // final state when made; only a row with rows below may turn mixed.
    if (parents.size() > 1) SyncCheckStates(QModelIndex());
}

QList<QStandardItem*> TToDosForm::NewTaskRow(TToDo* Task) {
    const qsizetype columns = std::max<qsizetype>(FView->Fields().Count(), 1);
    // Items only for the node and the check box: the model answers the
    // other cells' texts itself and makes their items when asked for them.
    const qsizetype checkColumn = CheckColumn();
    QList<QStandardItem*> row(columns, nullptr);
    for (qsizetype c : {qsizetype(0), checkColumn})
        if (!row[c])
            row[c] = new TToDoCellItem(this, Task, c < FView->Fields().Count() ? FView->Fields().Get(c)->idField() : 306);
    row[0]->setData(QVariant::fromValue(TNodeObject{Task, nullptr}), NodeObjectRole);
    row[0]->setData(nmItem, NodeMarkRole);
    // The check box of a new cell, as SetTaskRowState leaves it; the fill
    // synchronises the check states right after, so started tasks get
    // their final state at once.
    QStandardItem* check = row[checkColumn];
    check->setFlags(check->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
    check->setData(int(Task->Completion() == 100 ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole);
    if (Task->GetReadOnly()) check->setData(true, CheckDisabledRole);
    return row;
}

int TToDosForm::CheckColumn() const {
    int column = 0;
    for (qsizetype c = 0; c < FView->Fields().Count(); ++c)
        if (FView->Fields().Get(c)->idField() == 306) column = int(c);
    return column;
}

void TToDosForm::SetTaskRowState(QStandardItem* Row, TToDo& Task, const QList<QStandardItem*>* Cells) {
    const int checkColumn = CheckColumn();
    QStandardItem* check = Cells ? Cells->value(checkColumn)
                                 : (Row->parent() ? Row->parent() : FToDosModel->invisibleRootItem())
                                       ->child(Row->row(), checkColumn);
    if (!check) return;
    // The read-only mark goes first: the cell refuses check changes while it is set.
    check->setData(QVariant(), CheckDisabledRole);
    check->setCheckable(true);
    check->setUserTristate(true);
    check->setCheckState(Task.Completion() == 100            ? Qt::Checked
                         : Task.Completion() > 0              ? Qt::PartiallyChecked
                                                              : Qt::Unchecked);
    if (Task.GetReadOnly()) check->setData(true, CheckDisabledRole);
}

void TToDosForm::ClearTaskTree() {
    FToDosModel->removeRows(0, FToDosModel->rowCount());
}

void TToDosForm::ShowToDosTimerTimer() {
    ShowToDosTimer->stop();
    FListSelectedID = GetSelectedListIDs().split(u',', Qt::SkipEmptyParts);
    if (TTreeInfo* list = GetSelectedList())
        FSelectedID = list->SelectedItem() != 0 ? QStringList{QString::number(list->SelectedItem())} : QStringList();
    else
        FSelectedID = GetSelection(false).split(u',', Qt::SkipEmptyParts);
    LoadToDos(true, QString());
    if (!IsKanban() && ToDosVT->currentIndex().isValid()) ToDosVT->scrollTo(ToDosVT->currentIndex());
}
