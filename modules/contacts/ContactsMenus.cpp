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

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// The contacts module shown: high byte its index + 1.
constexpr int ContactsMenuModule = (miContacts + 1) << 8;

QMenu* ContactsMenu(QWidget* Owner, const char* Name, int Text, int Place) {
    auto* menu = new QMenu(Owner);
    menu->setObjectName(QString::fromLatin1(Name));
    if (Text) {
        menu->setTitle(GetLangStr(Text));
        SetTag(menu->menuAction(), -Text);
    }
    menu->setProperty("GroupIndex", ContactsMenuModule | Place);
    menu->menuAction()->setProperty("GroupIndex", ContactsMenuModule | Place);
    return menu;
}

// The caption an action shows in the module's menus.
void ContactsCaption(QAction* Action, int Text) {
    SetTag(Action, -Text);
    Action->setText(GetLangStr(Text));
}

} // namespace

void TContactsForm::BuildMenuBar() {
    TBXToolbar1 = new QMenuBar(this);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setNativeMenuBar(false);
    TBXToolbar1->hide();
    ContactsCaption(AddAction, 134);
    ContactsCaption(AddGroupAction, 231);
    ContactsCaption(EditAction, 222);
    ContactsCaption(DeleteAction, 221);
    ContactsCaption(ReadOnlyAction, 3456);
    ContactsCaption(HideGroupAction, 10234);

    // Edit: a menu of its own (the main window has none).
    EditMM = ContactsMenu(this, "EditMM", 20, 1);
    for (QAction* a : {UndoAction, RedoAction}) EditMM->addAction(a);
    EditMM->addSeparator();
    for (QAction* a : {CutAction, CopyAction, PasteAction, DeleteAction}) EditMM->addAction(a);
    EditMM->addSeparator();
    EditMM->addAction(SelectAllAction);
    EditMM->addSeparator();
    StatusTBXMI = ContactsMenu(this, "StatusTBXMI", 242, 0);
    connect(StatusTBXMI, &QMenu::aboutToShow, this, [this] { StatusTBXMIPopup(StatusTBXMI); });
    EditMM->addMenu(StatusTBXMI);
    EditMM->addAction(ReadOnlyAction);
    EditMM->addSeparator();
    for (QAction* a : {CopyLinkAction, PrintAction}) EditMM->addAction(a);
    connect(EditMM, &QMenu::aboutToShow, this, [this] { EditMenuPopup(); });

    // View: a separator first, so the entries join the main View menu.
    ContViewMI = ContactsMenu(this, "ContViewMI", 0, 2);
    ContViewMI->addSeparator();
    ContViewMI->addMenu(TableViewVSMI);
    for (QAction* a : {HideGroupAction, ViewLettersAction, QuickAddBarAction, ShowNumberAction}) ContViewMI->addAction(a);
    ContViewMI->addSeparator();
    ContViewMI->addAction(FavoritesAction);
    FilterMenu->setTitle(GetLangStr(1924));
    SetTag(FilterMenu->menuAction(), -1924);
    ContViewMI->addMenu(FilterMenu);
    connect(ContViewMI, &QMenu::aboutToShow, this, [this] {
        FavoritesUpdate();
        ViewLettersUpdate();
        HideGroupAction->setChecked(Settings::Contacts::HideGroups);
        QuickAddBarAction->setChecked(Settings::Contacts::QuickAdd);
        ShowNumberAction->setChecked(Settings::Contacts::ShowCount);
    });

    // Actions: adding and opening before the commands already in it.
    QAction* first = TBXSubmenuItem4->actions().value(0);
    for (QAction* a : {AddAction, AddGroupAction, EditAction}) TBXSubmenuItem4->insertAction(first, a);
    TBXSubmenuItem4->insertSeparator(first);
    TBXSubmenuItem4->addSeparator();
    TBXSubmenuItem4->addMenu(TagsMI);
    TBXSubmenuItem4->addAction(PropMI);
    TBXSubmenuItem4->setProperty("GroupIndex", ContactsMenuModule | 4);
    TBXSubmenuItem4->menuAction()->setProperty("GroupIndex", ContactsMenuModule | 4);
    connect(TBXSubmenuItem4, &QMenu::aboutToShow, this, [this] {
        UpdateCommandActions();
        TContact* current = GetCurrentItem();
        const bool writable = current && !current->GetReadOnly() && !GetSelectedContacts().empty();
        TagsMI->menuAction()->setVisible(writable);
        PropMI->setVisible(GetSelectedContacts().size() == 1 && GetFocusedContact());
    });

    for (QMenu* menu : {EditMM, ContViewMI, TBXSubmenuItem4}) TBXToolbar1->addMenu(menu);
    // A submenu's entry goes by its menu's name (the walks find it so).
    for (QMenu* menu : {EditMM, ContViewMI, TBXSubmenuItem4, StatusTBXMI, FilterMenu, TagsMI})
        if (menu->menuAction()->objectName().isEmpty()) menu->menuAction()->setObjectName(menu->objectName());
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
