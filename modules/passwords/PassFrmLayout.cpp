// The passwords window's choices of columns, layout, quick-add row and
// toolbar: the header's column menu, the three layouts, the quick-add
// command and the toolbar customisation.
#include "modules/passwords/PassFrm.h"

#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/frames/CustomizeToolbarDlg.h"
#include "core/items/PassEntry.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassGroupsTree.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <functional>

namespace {

QAction* PassLayItem(QMenu* Menu, const char* Name, int Text) {
    QAction* a = Menu->addAction(GetLangStr(Text));
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -Text);
    return a;
}

} // namespace

void TPasswordsForm::BuildLayoutMenus() {
    // The header's column menu.
    FieldsPM = new QMenu(this);
    FieldsPM->setObjectName(QStringLiteral("FieldsPM"));
    FieldsPM->addSeparator();
    QAction* reset = PassLayItem(FieldsPM, "FieldsResetMI", 57);
    connect(reset, &QAction::triggered, this, [this] { FieldsResetMIClick(); });
    QAction* columns = PassLayItem(FieldsPM, "PassCustMI", 223);
    connect(columns, &QAction::triggered, this, [this] { PassCustMIClick(); });
    ApplyColumnsToSMI = new QMenu(GetLangStr(1991), FieldsPM);
    ApplyColumnsToSMI->setObjectName(QStringLiteral("ApplyColumnsToSMI"));
    QAction* allGroups = PassLayItem(ApplyColumnsToSMI, "AllGroupsMI", 1993);
    connect(allGroups, &QAction::triggered, this, [this] { ApplyColumnsClick(-1); });
    ApplyColumnsToSMI->addSeparator();
    FieldsPM->addMenu(ApplyColumnsToSMI);
    FieldsPreventMI = PassLayItem(FieldsPM, "FieldsPreventMI", 355);
    FieldsPreventMI->setCheckable(true);
    connect(FieldsPreventMI, &QAction::triggered, this, [this] { FieldsPreventMIClick(); });
    connect(FieldsPM, &QMenu::aboutToShow, this, [this] { FieldsPMPopup(); });
    PassEntriesVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PassEntriesVT->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FieldsPM->popup(PassEntriesVT->header()->mapToGlobal(p)); });

    // The layout items: the quick-add row and the three layouts.
    QuickAddBarAction = findChild<QAction*>(QStringLiteral("QuickAddBar"), Qt::FindDirectChildrenOnly);
    QuickAddBarAction->setText(GetLangStr(1670));
    SetTag(QuickAddBarAction, -1670);
    QuickAddBarAction->setCheckable(true);
    connect(QuickAddBarAction, &QAction::triggered, this, [this] { QuickAddBarExecute(); });
    QMenu* layout = LayoutTBSMI->menu();
    layout->addAction(ViewLettersAction);
    layout->addAction(QuickAddBarAction);
    TableViewTBSMI = layout->addMenu(GetLangStr(120));
    TableViewTBSMI->menuAction()->setObjectName(QStringLiteral("TableViewTBSMI"));
    const std::tuple<const char*, int, int> modes[] = {
        {"ListViewTBMI", 2098, 2}, {"DetBottomTBMI", 1678, 0}, {"DetRightTBMI", 1676, 1}};
    for (const auto& [name, text, mode] : modes) {
        QAction* a = PassLayItem(TableViewTBSMI, name, text);
        a->setCheckable(true);
        a->setProperty("HelpContext", mode);
        // Init-capture: clang before 16 cannot capture a structured binding.
        connect(a, &QAction::triggered, this, [this, mode = mode] { SplitModeClick(mode); });
    }
    connect(TableViewTBSMI, &QMenu::aboutToShow, this, [this] { TableViewSMIPopup(); });
    connect(layout, &QMenu::aboutToShow, this, [this] {
        QuickAddBarUpdate();
        ViewLettersUpdate();
    });

    // The toolbar's own menu.
    CustToolbarPM = new QMenu(this);
    CustToolbarPM->setObjectName(QStringLiteral("CustToolbarPM"));
    RemoveTBItemMI = PassLayItem(CustToolbarPM, "RemoveTBItemMI", 567);
    RemoveTBItemMI->setVisible(false);
    connect(RemoveTBItemMI, &QAction::triggered, this, [this] { RemoveTBItemMIClick(); });
    CustToolbarPM->addSeparator();
    QAction* customize = PassLayItem(CustToolbarPM, "CustToolbarMI", 544);
    connect(customize, &QAction::triggered, this, [this] { CustomzToolbar(); });
    TopTB->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TopTB, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        CustToolbarPMPopup(p);
        CustToolbarPM->popup(TopTB->mapToGlobal(p));
    });
}

// ---- Columns ---------------------------------------------------------------------------------

void TPasswordsForm::FieldsPMPopup() {
    FillFieldsMenu(FieldsPM, [this](QAction* Item) { PassEntryFieldsPMClick(int(MenuItemData(Item).Tag)); },
                   FPassView->Fields());
    // The extra field of older databases is never a column.
    for (QAction* a : FieldsPM->actions()) {
        if (a->isSeparator()) break;
        const qsizetype index = MenuItemData(a).Tag;
        if (index >= 0 && index < FPassView->Fields().Count() && FPassView->Fields().Get(index)->idField() == 804)
            a->setVisible(false);
    }
    FieldsPreventMI->setChecked(!Settings::Options::AutoResizeColumns);
    // The other nodes of the groups tree as targets of the column layout.
    const QList<QAction*> targets = ApplyColumnsToSMI->actions();
    for (qsizetype i = 2; i < targets.size(); ++i) delete targets[i];
    const QModelIndex focused = GroupsVT->currentIndex();
    int nodes = 0;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const QAbstractItemModel* model = GroupsVT->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex node = model->index(row, 0, parent);
            if (TPassGroupsTree::IsAddNewNode(node)) continue;
            ++nodes;
            if (node != focused) {
                TPassGroup* group = TPassGroupsTree::GroupOf(node);
                const qint64 target = group ? group->idItem() : 0;
                QAction* a = ApplyColumnsToSMI->addAction(group ? group->Title() : GetLangStr(6801));
                connect(a, &QAction::triggered, this, [this, target] { ApplyColumnsClick(target); });
            }
            walk(node);
        }
    };
    walk(QModelIndex());
    ApplyColumnsToSMI->menuAction()->setVisible(nodes > 1);
}

void TPasswordsForm::PassCustMIClick() {
    SaveColumnsToView(PassEntriesVT->header(), *FPassView);
    if (!CustomizeColumns(this, FPassView->Fields(), FPassView.get(), false)) return;
    FPassView->Store();
    FieldsChanged = true;
    LoadPassEntries(QString(), false);
}

void TPasswordsForm::ApplyColumnsClick(qint64 Target) {
    QList<qint64> targets;
    if (Target >= 0) {
        targets << Target;
    } else {
        TPassGroup* focused = GetFocusedGroup();
        const qint64 own = focused ? focused->idItem() : 0;
        if (own != 0) targets << 0;
        TPassGroupList& groups = FGrView->Groups();
        for (qsizetype i = 0; i < groups.Count(); ++i)
            if (groups.Get(i)->idItem() != own) targets << groups.Get(i)->idItem();
    }
    for (const qint64 parent : targets)
        LoadViewLayout(PassEntriesVT->header(), std::make_unique<TPassEntryView>(FPassView->DB()), *FPassView, parent);
}

void TPasswordsForm::PassEntryFieldsPMClick(int Index) {
    TFieldList& fields = FPassView->Fields();
    if (Index < 0 || Index >= fields.Count()) return;
    SaveColumnsToView(PassEntriesVT->header(), *FPassView);
    TField* field = fields.Get(Index);
    field->SetVisible(!field->Visible());
    FPassView->Store();
    FieldsChanged = true;
    LoadPassEntries(QString(), false);
}

void TPasswordsForm::FieldsPreventMIClick() {
    Settings::Options::AutoResizeColumns = !Settings::Options::AutoResizeColumns;
    if (Settings::Options::AutoResizeColumns) {
        FPassView->SetPersistentWidths(nullptr);
        ApplyViewColumns(PassEntriesVT, *FPassView, PassEntriesVT->width(), PassEntriesAddNewVT);
    }
}

void TPasswordsForm::FieldsResetMIClick() {
    FPassView->SetPersistentWidths(nullptr);
    // The columns of a container without a saved layout, stored for this one.
    const qint64 own = FPassView->idParent();
    FPassView->Load(-9999);
    FPassView->SetidParent(own);
    FPassView->Store();
    FieldsChanged = true;
    LoadPassEntries(QString(), false);
}

// ---- Layout ---------------------------------------------------------------------------------

void TPasswordsForm::SplitModeClick(int Mode) {
    SaveData();
    Settings::Passwords::VerticalSplit = Mode > 0;
    Settings::Passwords::VertEntryMode = Mode == 2;
    ApplySplitMode();
    FieldsChanged = true;
    LoadPassEntries(QString(), false);
}

void TPasswordsForm::TableViewSMIPopup() {
    const bool vertical = Settings::Passwords::VerticalSplit;
    const bool cards = Settings::Passwords::VertEntryMode;
    for (QAction* a : TableViewTBSMI->actions()) {
        const int mode = a->property("HelpContext").toInt();
        a->setChecked((mode == 2 && vertical && cards) || (mode == 0 && !vertical && !cards) ||
                      (mode == 1 && vertical && !cards));
    }
}

void TPasswordsForm::QuickAddBarExecute() {
    Settings::Passwords::QuickAdd = !Settings::Passwords::QuickAdd;
    LoadPassEntries(QString(), false);
    PassEntriesVTResize();
    QuickAddBarUpdate();
}

void TPasswordsForm::QuickAddBarUpdate() {
    QuickAddBarAction->setChecked(Settings::Passwords::QuickAdd);
}

// ---- Toolbar ---------------------------------------------------------------------------------

void TPasswordsForm::CustomzToolbar() {
    bool hideText = Settings::Passwords::MainToolbarHideText;
    if (!CustomizeToolbar(TopTB, QString::fromLatin1(PassToolbarDefaultLayout), hideText, false)) return;
    Settings::Passwords::MainToolbarHideText = hideText;
    StoreToolbarLayout();
}

void TPasswordsForm::StoreToolbarLayout() {
    const QString layout = GetToolbarLayout(TopTB, false);
    // The default layout is kept as no setting at all.
    Settings::Passwords::MainToolbarOrder = layout == QLatin1String(PassToolbarDefaultLayout) ? QString() : layout;
    if (auto* main = ShellMainWindow()) main->TBXToolbar2Resize();
}

void TPasswordsForm::CustToolbarPMPopup(const QPoint& Pos) {
    RemoveTBItemMI->setVisible(false);
    FRemoveTBItem = TopTB->actionAt(Pos);
    const QList<QAction*> items = TopTB->actions();
    // The add button and its spacer stay.
    if (!FRemoveTBItem || FRemoveTBItem->isSeparator() || items.indexOf(FRemoveTBItem) < 2) {
        FRemoveTBItem = nullptr;
        return;
    }
    RemoveTBItemMI->setVisible(true);
}

void TPasswordsForm::RemoveTBItemMIClick() {
    if (!FRemoveTBItem) return;
    const int group = ToolbarGroupIndex(FRemoveTBItem);
    SetToolbarGroupIndex(FRemoveTBItem, group < 0 ? -999 : 999);
    FRemoveTBItem->setVisible(false);
    TopTB->removeAction(FRemoveTBItem);
    TopTB->addAction(FRemoveTBItem);
    FRemoveTBItem = nullptr;
    StoreToolbarLayout();
}
