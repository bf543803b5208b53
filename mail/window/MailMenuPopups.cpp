// The Message submenu of the main menu: its entries follow the selection
// each time it opens.
#include "mail/window/MailFrm.h"

#include "mail/model/MailFolder.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

void TMailForm::InstallMessageMenuPopups() {
    if (!MessageMenu) return;
    QObject::connect(MessageMenu, &QMenu::aboutToShow, this, [this] { TBXSubmenuItem4Popup(); });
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
