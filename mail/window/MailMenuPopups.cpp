// The Message submenu of the main menu: its entries follow the selection
// each time it opens. The category filter submenus' chooser.
#include "mail/window/MailFrm.h"

#include "core/db/schema/Database.h"
#include "core/utils/LangText.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelectCategories.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

void TMailForm::InstallMessageMenuPopups() {
    if (!MessageMenu) return;
    QObject::connect(MessageMenu, &QMenu::aboutToShow, this, [this] { TBXSubmenuItem4Popup(); });
    // The chooser takes the place of the separator after the first entry,
    // so that the filling keeps it among the two entries at the top.
    for (QMenu* menu : {CategoriesTBSMI, CategoriesMMSMI}) {
        if (!menu) continue;
        const QList<QAction*> entries = menu->actions();
        if (entries.size() < 2 || !entries[1]->isSeparator()) continue;
        auto* chooser = new QAction(GetLangStr(1939), menu);
        chooser->setObjectName(QStringLiteral("ShowCatSelTBMI"));
        menu->insertAction(entries[1], chooser);
        menu->removeAction(entries[1]);
        delete entries[1];
        QObject::connect(chooser, &QAction::triggered, this, [this] { TBXItemTB46Click(); });
    }
}

void TMailForm::TBXItemTB46Click() {
    TDatabase* db = MainDatabase();
    if (!db || !FView) return;
    QStringList shown = FView->ShowCategories();
    if (!SelectCategories(*db, shown)) return;
    FView->SetShowCategories(shown);
    FView->Store();
    FCurCustTemplateID = 0;
    RebuildMessageList(false);
}

void TMailForm::TBXSubmenuItem4Popup() {
    const bool selected = MessagesVT && MessagesVT->selectionModel() && MessagesVT->selectionModel()->hasSelection();
    // Templates are not moved or copied from here.
    const bool templates = GetSelectedFolderHighType() == mftTemplates;
    if (MoveToSMI) MoveToSMI->menuAction()->setEnabled(selected && !templates);
    if (CopyToSMI) CopyToSMI->menuAction()->setEnabled(selected && !templates);
    // Shown while a module takes conversions, enabled for 1 to 20 rows.
    if (ConvertToSMI) ConvertUpdate();
}
