// The contacts window's hidden menu bar: the Edit, View and Actions menus
// the main window merges into its own while the contacts are shown (the
// merge reads each menu's group index: high byte the module, low byte the
// main menu's place).
#include "modules/contacts/ContactsForm.h"

#include "core/items/Contact.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// The contacts module shown: high byte its index + 1.
constexpr int ContactsMenuModule = (miContacts + 1) << 8;

} // namespace

void TContactsForm::BuildMenuBar() {
    TBXToolbar1 = NewModuleMenuBar(this);
    SetLocalizedCaption(AddAction, 134);
    SetLocalizedCaption(AddGroupAction, 231);
    SetLocalizedCaption(EditAction, 222);
    SetLocalizedCaption(DeleteAction, 221);
    SetLocalizedCaption(ReadOnlyAction, 3456);
    SetLocalizedCaption(HideGroupAction, 10234);

    // Edit: a menu of its own (the main window has none).
    EditMM = NewModuleMenu(this, "EditMM", 20, ContactsMenuModule | 1);
    for (QAction* a : {UndoAction, RedoAction}) EditMM->addAction(a);
    EditMM->addSeparator();
    for (QAction* a : {CutAction, CopyAction, PasteAction, DeleteAction}) EditMM->addAction(a);
    EditMM->addSeparator();
    EditMM->addAction(SelectAllAction);
    EditMM->addSeparator();
    StatusTBXMI = NewModuleMenu(this, "StatusTBXMI", 242, ContactsMenuModule | 0);
    connect(StatusTBXMI, &QMenu::aboutToShow, this, [this] { StatusTBXMIPopup(StatusTBXMI); });
    EditMM->addMenu(StatusTBXMI);
    EditMM->addAction(ReadOnlyAction);
    EditMM->addSeparator();
    for (QAction* a : {CopyLinkAction, PrintAction}) EditMM->addAction(a);
    connect(EditMM, &QMenu::aboutToShow, this, [this] { EditMenuPopup(); });

    // View: a separator first, so the entries join the main View menu.
    ContViewMI = NewModuleMenu(this, "ContViewMI", 0, ContactsMenuModule | 2);
    ContViewMI->addSeparator();
    ContViewMI->addMenu(TableViewVSMI);
    for (QAction* a : {HideGroupAction, ViewLettersAction, QuickAddBarAction, ShowNumberAction}) ContViewMI->addAction(a);
    SortGrVSMI = NewGroupSortMenu("SortGrVSMI", 8050);
    ContViewMI->addMenu(SortGrVSMI);
    ContViewMI->addSeparator();
    ContViewMI->addAction(FavoritesAction);
    FilterMenu->setTitle(GetLangStr(1924));
    SetTag(FilterMenu->menuAction(), -1924);
    ContViewMI->addMenu(FilterMenu);
    connect(ContViewMI, &QMenu::aboutToShow, this, [this] {
        FavoritesUpdate();
        LayoutSwitchesUpdate();
    });

    // Actions: adding and opening before the commands already in it.
    QAction* first = TBXSubmenuItem4->actions().value(0);
    for (QAction* a : {AddAction, AddGroupAction, EditAction}) TBXSubmenuItem4->insertAction(first, a);
    TBXSubmenuItem4->insertSeparator(first);
    TBXSubmenuItem4->addSeparator();
    TBXSubmenuItem4->addMenu(TagsMI);
    // The column filters' switch, under the caption this menu gives it.
    FilterAMI = TBXSubmenuItem4->addAction(GetLangStr(1924));
    FilterAMI->setObjectName(QStringLiteral("FilterAMI"));
    SetTag(FilterAMI, -1924);
    FilterAMI->setCheckable(true);
    connect(FilterAMI, &QAction::triggered, this, [this] {
        if (FilterUpdate()) FilterAction->trigger();
    });
    TBXSubmenuItem4->addAction(PropMI);
    TBXSubmenuItem4->setProperty("GroupIndex", ContactsMenuModule | 4);
    TBXSubmenuItem4->menuAction()->setProperty("GroupIndex", ContactsMenuModule | 4);
    connect(TBXSubmenuItem4, &QMenu::aboutToShow, this, [this] {
        UpdateCommandActions();
        TContact* current = GetCurrentItem();
        const bool writable = current && !current->GetReadOnly() && !GetSelectedContacts().empty();
        TagsMI->menuAction()->setVisible(writable);
        PropMI->setVisible(GetSelectedContacts().size() == 1 && GetFocusedContact());
        FilterUpdate();
        FilterAMI->setEnabled(FilterAction->isEnabled());
        FilterAMI->setChecked(FilterAction->isChecked());
    });

    // The toolbar's Layout menu: the same switches and the groups order.
    LayoutTBSMI->addSeparator();
    for (QAction* a : {HideGroupAction, ViewLettersAction, QuickAddBarAction, ShowNumberAction}) LayoutTBSMI->addAction(a);
    SortGrTBSMI = NewGroupSortMenu("SortGrTBSMI", 8050);
    LayoutTBSMI->addMenu(SortGrTBSMI);
    connect(LayoutTBSMI, &QMenu::aboutToShow, this, [this] { LayoutSwitchesUpdate(); });

    for (QMenu* menu : {EditMM, ContViewMI, TBXSubmenuItem4}) TBXToolbar1->addMenu(menu);
    // A submenu's entry goes by its menu's name (the walks find it so).
    for (QMenu* menu : {EditMM, ContViewMI, TBXSubmenuItem4, StatusTBXMI, FilterMenu, TagsMI})
        if (menu->menuAction()->objectName().isEmpty()) menu->menuAction()->setObjectName(menu->objectName());
}

void TContactsForm::LayoutSwitchesUpdate() {
    ViewLettersUpdate();
    HideGroupAction->setChecked(Settings::Contacts::HideGroups);
    QuickAddBarAction->setChecked(Settings::Contacts::QuickAdd);
    ShowNumberAction->setChecked(Settings::Contacts::ShowCount);
}

void TContactsForm::EditMenuPopup() {
    UpdateCommandActions();
    TContact* current = GetCurrentItem();
    const bool writable = current && !current->GetReadOnly() &&
                          (FGroupActive ? GetFocusedGroup() != nullptr : !GetSelectedContacts().empty());
    StatusTBXMI->menuAction()->setVisible(writable);
    const bool copy = CopyUpdate();
    for (QAction* a : {CopyLinkAction, PrintAction}) a->setEnabled(copy);
}
