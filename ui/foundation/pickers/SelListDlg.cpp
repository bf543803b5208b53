/*
 * Sets the shared tree dialog up for to-do lists and runs it once, with FormShow before and
 * FormHide after the modal loop.
 */
#include "ui/foundation/pickers/SelListDlg.h"

#include "core/items/ToDo.h"

TSelListDialog::TSelListDialog(TDB& DB, QWidget* Owner)
    : TSelTreeInfoDialog(DB, std::make_unique<TToDoListInfoList>(DB), "ListsLB", 3010, 3011, Owner) {
    setObjectName(QStringLiteral("SelListDialog"));
}

bool SelectToDoList(TDB& DB, qint32& ListId) {
    TSelListDialog dialog(DB);
    dialog.FormShow();
    const bool ok = dialog.ShowParentModal() == mrOk;
    dialog.FormHide();
    ListId = ok ? dialog.FidList() : 0;
    return ok;
}
