#pragma once
// The to-do list restored to-dos go into when theirs is gone: an existing
// list or a new one named in the box. Run by SelectToDoList; the dialog
// belongs to that call.

#include "ui/foundation/pickers/SelTreeDlg.h"

class TSelListDialog : public TSelTreeInfoDialog {
public:
    explicit TSelListDialog(TDB& DB, QWidget* Owner = nullptr);
    QListWidget* ListsLB() const { return ContainersLB; }
    qint32 FidList() const { return FidChosen; }
};

// True on OK; ListId 0 unless OK set it. A new list is stored.
bool SelectToDoList(TDB& DB, qint32& ListId);
