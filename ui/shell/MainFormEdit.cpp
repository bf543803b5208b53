#include "ui/shell/MainForm.h"

void TMainForm::EditItem(qint64 idItem, int ItemType, bool Deleted, const QString& Params, TUndoStack* UndoStack) {
    (void)idItem; (void)ItemType; (void)Deleted; (void)Params; (void)UndoStack;
}
void TMainForm::SelectRecord(int ViewMode, qint64 ID, const QString& Params) {
    (void)ViewMode; (void)ID; (void)Params;
}
void TMainForm::SelectRecord(qint64 ID) { (void)ID; }
bool TMainForm::EditItemModal(qint64 idItem, int ItemType, bool Deleted, const QString& Params) {
    (void)idItem; (void)ItemType; (void)Deleted; (void)Params;
    return false;
}
void TMainForm::EditItems(const QString& IDs, int ItemType, TUndoStack* UndoStack) {
    (void)IDs; (void)ItemType; (void)UndoStack;
}
void TMainForm::OpenStartupTarget() {
    OpenDefaultDatabase();
}
