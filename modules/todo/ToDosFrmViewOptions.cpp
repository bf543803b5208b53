// The view options of the tasks window: the view mode (table, tree, board),
// the header's column menu and column moves, where the preview sits, the
// counts of the lists tree, expanding or collapsing the whole tree, and
// the removal of a toolbar item.
#include "modules/todo/ToDosFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <exception>


namespace {

// The caption id of each view mode, by mode.
constexpr int ViewModeCaption[4] = {1946, 420, 1947, 1970};

// The preview panel's resizes, for which Qt has no signal.
class TToDosPreviewResizeWatch : public QObject {
public:
    explicit TToDosPreviewResizeWatch(TToDosForm* Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize && Watched == FForm->PreviewPnl) FForm->PreviewPnlResize();
        return QObject::eventFilter(Watched, Event);
    }

private:
    TToDosForm* FForm;
};

QAction* ViewOptionsItem(QMenu* Menu, const char* Name, int Text) {
    QAction* item = Menu->addAction(GetLangStr(Text));
    item->setObjectName(QString::fromLatin1(Name));
    SetTag(item, -Text);
    return item;
}

} // namespace

void TToDosForm::InstallViewOptions() {
    for (QAction* a : {TreeViewAction, TableViewAction, KanbanViewAction})
        connect(a, &QAction::triggered, this, [this, a] { ViewModeSBClick(a); });
    connect(ViewModePM, &QMenu::aboutToShow, this, [this] { ViewModeUpdate(); });
    connect(ToDoViewMI, &QMenu::aboutToShow, this, [this] { ViewModeUpdate(); });
    ViewModeUpdate();

    // The header's column menu: the column items go before the separator.
    FieldsPM->addSeparator();
    FieldsResetMI = ViewOptionsItem(FieldsPM, "FieldsResetMI", 57);
    connect(FieldsResetMI, &QAction::triggered, this, [this] { FieldsResetMIClick(); });
    FieldsCustMI = ViewOptionsItem(FieldsPM, "FieldsCustMI", 223);
    connect(FieldsCustMI, &QAction::triggered, this, [this] { FieldsCustMIClick(); });
    ApplyColumnsToSMI = FieldsPM->addMenu(GetLangStr(1991));
    ApplyColumnsToSMI->setObjectName(QStringLiteral("ApplyColumnsToSMI"));
    ApplyColumnsToSMI->menuAction()->setObjectName(QStringLiteral("ApplyColumnsToSMI"));
    SetTag(ApplyColumnsToSMI->menuAction(), -1991);
    QAction* allLists = ViewOptionsItem(ApplyColumnsToSMI, "AllListsMI", 1992);
    ApplyColumnsToSMI->addSeparator();
    // "All lists" is target -1; every other entry's tag is its list's id
    // (the entry's own tag names its caption text).
    connect(ApplyColumnsToSMI, &QMenu::triggered, this, [this, allLists](QAction* Entry) {
        ApplyColumnsClick(Entry == allLists ? -1 : TagOf(Entry));
    });
    FieldsPreventMI = ViewOptionsItem(FieldsPM, "FieldsPreventMI", 355);
    FieldsPreventMI->setCheckable(true);
    connect(FieldsPreventMI, &QAction::triggered, this, [this] { FieldsPreventMIClick(); });
    connect(FieldsPM, &QMenu::aboutToShow, this, [this] { FieldsPMPopup(); });
    connect(ToDosVT->header(), &QHeaderView::sectionMoved, this, [this] {
        if (!FLoading) ToDosVTHeaderDragged();
    });

    // Preview placement and the lists tree's counts, in both layout menus.
    PrevBottomAction = NewLocalizedAction(this, "PrevBottom", 6264);
    PrevRightAction = NewLocalizedAction(this, "PrevRight", 6265);
    PrevHideAction = NewLocalizedAction(this, "PrevHide", 1929);
    ShowNumberAction = NewLocalizedAction(this, "ShowNumber", 3269);
    for (QAction* a : {PrevBottomAction, PrevRightAction, ShowNumberAction}) a->setCheckable(true);
    connect(PrevBottomAction, &QAction::triggered, this, [this] { PrevBottomExecute(); });
    connect(PrevRightAction, &QAction::triggered, this, [this] { PrevRightExecute(); });
    connect(PrevHideAction, &QAction::triggered, this, [this] { PrevHideExecute(); });
    connect(ShowNumberAction, &QAction::triggered, this, [this] { ShowNumberExecute(); });
    for (QMenu* menu : {LayoutMMSMI, LayoutTBPM}) {
        menu->addActions({PrevBottomAction, PrevRightAction, PrevHideAction});
        menu->addSeparator();
        menu->addAction(ShowNumberAction);
        connect(menu, &QMenu::aboutToShow, this, [this] {
            PrevBottomUpdate();
            PrevRightUpdate();
            ShowNumberUpdate();
        });
    }
    PrevBottomUpdate();
    PrevRightUpdate();
    ShowNumberUpdate();

    // The preview's resizes and pages.
    PreviewPnl->installEventFilter(new TToDosPreviewResizeWatch(this));
    disconnect(ReferencesTabBtn, &QToolButton::clicked, this, nullptr);
    connect(ReferencesTabBtn, &QToolButton::clicked, this, [this] { ReferencesTabBtnClick(); });

    // Expand or collapse all; its state follows the commands' (after loads and selection changes).
    connect(ExpandCollapseAllAction, &QAction::triggered, this, [this] { ExpandCollapseMIClick(); });
    CollExpandUpdate();

    // The toolbar's menu: its first item removes the item it was opened
    // over (the menu's popup binds it, property "ToolbarItem").
    RemoveToolbarItemMI = CustToolbarPM->findChild<QAction*>(QStringLiteral("RemoveToolbarItemMI"));
    if (!RemoveToolbarItemMI) {
        RemoveToolbarItemMI = new QAction(GetLangStr(567), CustToolbarPM);
        RemoveToolbarItemMI->setObjectName(QStringLiteral("RemoveToolbarItemMI"));
        SetTag(RemoveToolbarItemMI, -567);
        const QList<QAction*> items = CustToolbarPM->actions();
        CustToolbarPM->insertAction(items.isEmpty() ? nullptr : items.first(), RemoveToolbarItemMI);
        RemoveToolbarItemMI->setVisible(false);
    }
    connect(RemoveToolbarItemMI, &QAction::triggered, this, [this] {
        RemoveToolbarItemClick(qobject_cast<QAction*>(RemoveToolbarItemMI->property("ToolbarItem").value<QObject*>()));
    });
}

// ---- View mode --------------------------------------------------------------------------------

void TToDosForm::ViewModeSBClick(QAction* Sender) {
    if (FLoading || !Sender) return;
    const int tag = TagOf(Sender);
    const int mode = tag == -1946 ? 0 : tag == -1970 ? 3 : 1;
    FView->SetViewMode(mode);
    SaveData();
    UpdateData();
    ViewModeUpdate();
}

void TToDosForm::ViewModeUpdate() {
    int mode = FView ? FView->ViewMode() : 1;
    if (mode < 0 || mode > 3) mode = 1;
    const int caption = ViewModeCaption[mode];
    const bool modesAllowed = FilterType() <= 0;
    for (QAction* a : {TreeViewAction, TableViewAction, KanbanViewAction}) {
        a->setChecked(-TagOf(a) == caption);
        if (a != TreeViewAction) a->setEnabled(modesAllowed);
    }
}

// ---- Columns ----------------------------------------------------------------------------------

void TToDosForm::FieldsPMPopup() {
    FillFieldsMenu(FieldsPM, [this](QAction* Item) { FieldsPMClick(Item); }, FView->Fields());
    // One entry per other list, below the entry for all lists and its separator.
    const QList<QAction*> entries = ApplyColumnsToSMI->actions();
    for (qsizetype i = 2; i < entries.size(); ++i) {
        ApplyColumnsToSMI->removeAction(entries[i]);
        delete entries[i];
    }
    const qint32 selected = GetSelectedListID();
    for (qsizetype i = 0; i < FLists->Count(); ++i) {
        auto* list = static_cast<TTreeInfo*>(FLists->Get(i));
        if (list->idItem() == selected) continue;
        QAction* entry = ApplyColumnsToSMI->addAction(list->GetName());
        SetTag(entry, int(list->idItem()));
    }
    ApplyColumnsToSMI->menuAction()->setVisible(FLists->Count() > 1);
    FieldsPreventMI->setChecked(!Settings::Options::AutoResizeColumns);
}

void TToDosForm::FieldsPMClick(QAction* Item) {
    if (!Item) return;
    const qsizetype index = MenuItemData(Item).Tag;
    TFieldList& fields = FView->Fields();
    if (index < 0 || index >= fields.Count()) return;
    TField* field = fields.Get(index);
    // The last shown column stays, as the menu shows.
    if (field->Visible()) {
        int shown = 0;
        for (qsizetype i = 0; i < fields.Count(); ++i) shown += fields.Get(i)->Visible() ? 1 : 0;
        if (shown <= 1) return;
    }
    try {
        // Order and widths as shown, then the one column's visibility.
        SaveColumnsToView(ToDosVT->header(), *FView);
        field->SetVisible(!field->Visible());
        fields.Store();
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
        return;
    }
    ToDosVT->setColumnHidden(int(index), !field->Visible());
    ToDosVTHeaderDragged();
}

void TToDosForm::ToDosVTHeaderDragged() {
    // The header's widths hold from now on. The cells' insets are the
    // delegates'; the quick-add row gets the columns as shown.
    FView->SetPersistentWidths(nullptr);
    QHeaderView* header = ToDosVT->header();
    QHeaderView* mirror = ToDosAddNewVT->header();
    for (int c = 0; c < header->count() && c < mirror->count(); ++c) {
        ToDosAddNewVT->setColumnHidden(c, header->isSectionHidden(c));
        ToDosAddNewVT->setColumnWidth(c, header->sectionSize(c));
    }
    for (int v = 0; v < header->count() && v < mirror->count(); ++v) {
        const int logical = header->logicalIndex(v);
        const int at = mirror->visualIndex(logical);
        if (at != v && at >= 0) mirror->moveSection(at, v);
    }
}

void TToDosForm::FieldsPreventMIClick() {
    Settings::Options::AutoResizeColumns = !Settings::Options::AutoResizeColumns;
    FieldsPreventMI->setChecked(!Settings::Options::AutoResizeColumns);
    if (!Settings::Options::AutoResizeColumns) return;
    FView->SetPersistentWidths(nullptr);
    ApplyViewColumns(ToDosVT, *FView, ToDosVT->width(), ToDosAddNewVT,
                     int(FView->Fields().IndexOfField(306)));
}

void TToDosForm::FieldsResetMIClick() {
    try {
        // The shipped layout (container -9999) becomes the view's own.
        FView->SetPersistentWidths(nullptr);
        const qint64 own = FView->idParent();
        FView->SetidParent(-9999);
        FView->Fields().Load();
        FView->SetidParent(own);
        FView->Fields().Store();
        ToDoFieldsChanged = true;
        FView->SetTemplateID(0);
        UpdateCustomizedPnl();
        LoadToDos(false, QString());
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TToDosForm::FieldsCustMIClick() {
    try {
        SaveColumnsToView(ToDosVT->header(), *FView);
        if (!CustomizeColumns(this, FView->Fields(), FView.get(), false)) return;
        ToDoFieldsChanged = true;
        LoadToDos(false, QString());
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

// ---- Preview placement -----------------------------------------------------------------------

void TToDosForm::PrevBottomExecute() {
    PlacePreview(false);
}

void TToDosForm::PrevBottomUpdate() {
    PrevBottomAction->setChecked(!Settings::ToDos::HideNotes && !Settings::ToDos::SplitVert);
}

void TToDosForm::PrevRightExecute() {
    PlacePreview(true);
}

void TToDosForm::PrevRightUpdate() {
    PrevRightAction->setChecked(!Settings::ToDos::HideNotes && Settings::ToDos::SplitVert);
}

void TToDosForm::PlacePreview(bool Right) {
    // The state before the click: the checkable action has flipped itself already.
    const bool shownThere = !Settings::ToDos::HideNotes && Settings::ToDos::SplitVert == Right;
    if (shownThere) {
        Settings::ToDos::HideNotes = true;
    } else {
        Settings::ToDos::HideNotes = false;
        Settings::ToDos::SplitVert = Right;
    }
    ArrangePreviewPanel();
    PrevBottomUpdate();
    PrevRightUpdate();
}

void TToDosForm::PrevHideExecute() {
    Settings::ToDos::HideNotes = true;
    ArrangePreviewPanel();
    PrevBottomUpdate();
    PrevRightUpdate();
}

void TToDosForm::PreviewPnlResize() {
    if (FInDestroy || !PreviewPnl->isVisible()) return;
    if (PageControl1->currentWidget() == UserFieldsTS) ArrangeUserFields();
}

void TToDosForm::PageControl1Change() {
    if (PageControl1->currentWidget() == NotesTS) NotesTSShow();
    else if (PageControl1->currentWidget() == UserFieldsTS) UserFieldsTSShow();
    else if (PageControl1->currentWidget() == ReferencesTS) ReferencesTSShow();
    UpdatePreviewTabButtons();
}

void TToDosForm::ReferencesTabBtnClick() {
    if (PageControl1->currentWidget() == ReferencesTS) ReferencesTSShow();
    else PageControl1->setCurrentWidget(ReferencesTS);
}

void TToDosForm::ReferencesTSShow() {
    if (!LinksFrame1) return;
    // A hidden page lays out nothing: the list is laid out again now it shows.
    QWidget* panel = LinksFrame1->PanelWidget();
    if (!panel) return;
    panel->resize(std::max(panel->width() - 1, 0), panel->height());
    if (QLayout* layout = ReferencesTS->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

// ---- Counts, expanding --------------------------------------------------------------------

void TToDosForm::ShowNumberExecute() {
    Settings::ToDos::ShowCount = !Settings::ToDos::ShowCount;
    FItemCounts.clear();
    ListsVT->viewport()->update();
    ShowNumberUpdate();
}

void TToDosForm::ShowNumberUpdate() {
    ShowNumberAction->setChecked(Settings::ToDos::ShowCount);
}

bool TToDosForm::CollExpandUpdate() {
    bool anyTask = false;
    if (!IsKanban() && FView && FView->ViewMode() != 0) {
        const QAbstractItemModel* model = ToDosVT->model();
        // The first task row will do; headers hold theirs below them.
        std::function<bool(const QModelIndex&)> find = [&](const QModelIndex& Parent) {
            for (int r = 0; r < model->rowCount(Parent); ++r) {
                const QModelIndex node = model->index(r, 0, Parent);
                if (ToDoOfNode(node) && NodeMark(node) == nmItem) return true;
                if (IsGroupHeaderNode(node) && find(node)) return true;
            }
            return false;
        };
        anyTask = find(QModelIndex());
    }
    ExpandCollapseAllAction->setEnabled(anyTask);
    return anyTask;
}

void TToDosForm::ExpandCollapseMIClick() {
    if (FLoading || !CollExpandUpdate()) return;
    const QAbstractItemModel* model = ToDosVT->model();
    // Below a collapsed top-level row nothing shows: the top level decides.
    bool anyExpanded = false;
    for (int r = 0; r < model->rowCount() && !anyExpanded; ++r) {
        const QModelIndex node = model->index(r, 0);
        if (NodeMark(node) == nmNewEntry || NodeMark(node) == nmNewEntryEditing) continue;
        anyExpanded = model->hasChildren(node) && ToDosVT->isExpanded(node);
    }
    const bool expand = !anyExpanded;
    // The rows' own handler would note every task once: the whole tree is
    // marked below, and written in one go once the expanded tree is shown.
    FUpdatingToDo = true;
    if (expand) ToDosVT->expandAll();
    else ToDosVT->collapseAll();
    FUpdatingToDo = false;
    // Every task with a row (the fill keeps the row in the task's Tag; group
    // headers have no task), without a walk over the model's nodes.
    TToDoList& tasks = FView->ToDos();
    FExpandedToStore.reserve(FExpandedToStore.size() + tasks.Count());
    for (qsizetype i = 0; i < tasks.Count(); ++i) {
        TToDo* task = tasks.Get(i);
        if (!task->Tag) continue;
        task->SetExpanded(expand);
        if (task->UserDataModified()) FExpandedToStore.insert(task->idItem());
    }
    if (!FExpandedToStore.isEmpty()) StoreExpandedTimer->start();
}

// ---- Toolbar ----------------------------------------------------------------------------------

void TToDosForm::RemoveToolbarItemClick(QAction* Item) {
    if (!RemoveToolbarItem(TopTB, Item)) return;
    Settings::ToDos::MainToolbarOrder = GetToolbarLayout(TopTB, false);
    if (auto* main = ShellMainWindow()) main->TBXToolbar2Resize();
}
