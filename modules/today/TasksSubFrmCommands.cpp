// The events pane's context menu, its action list and the pane menu.
#include "modules/today/TasksSubFrm.h"

void TTasksSubForm::BuildTaskMenu() {}
void TTasksSubForm::BuildMoreMenu() {}
void TTasksSubForm::LocalizeCommands() {}
void TTasksSubForm::UpdateCommands() {}
void TTasksSubForm::TaskPMPopup(const QPoint& /*Pos*/) {}
bool TTasksSubForm::ListFocused() const { return false; }
void TTasksSubForm::EditMIClick() {}
void TTasksSubForm::AddMIClick() {}
void TTasksSubForm::AddToDoMIClick() {}
void TTasksSubForm::DeleteMIClick() {}
bool TTasksSubForm::DeleteUpdate() const { return false; }
void TTasksSubForm::GoToItemMIClick() {}
void TTasksSubForm::CutExecute() {}
void TTasksSubForm::CopyExecute() {}
bool TTasksSubForm::CopyUpdate() const { return false; }
void TTasksSubForm::CopyLinkExecute() {}
void TTasksSubForm::PasteExecute() {}
bool TTasksSubForm::PasteUpdate() const { return false; }
void TTasksSubForm::SelectAllExecute() {}
void TTasksSubForm::ShowInSchExecute() {}
void TTasksSubForm::SaveToDoExecute() {}
void TTasksSubForm::SaveNoteExecute() {}
void TTasksSubForm::AdjustDatesExecute() {}
void TTasksSubForm::SendMailExecute() {}
void TTasksSubForm::PrintExecute() {}
void TTasksSubForm::CalendarMIPopup() {}
void TTasksSubForm::CalendarMIClick(QAction* /*Item*/) {}
void TTasksSubForm::PriorityMIPopup() {}
void TTasksSubForm::PriorityMIClick(QAction* /*Item*/) {}
void TTasksSubForm::CompletedExecute() {}
void TTasksSubForm::CategoryMIPopup() {}
void TTasksSubForm::CategoryMIClick(QAction* /*Item*/) {}
void TTasksSubForm::EditCategoryMIClick() {}
void TTasksSubForm::TagsMIPopup() {}
void TTasksSubForm::TagMIClick(QAction* /*Item*/) {}
void TTasksSubForm::TagsAddMIClick() {}
void TTasksSubForm::TagsEditMIClick() {}
void TTasksSubForm::TagsRemoveAllMIClick() {}
void TTasksSubForm::StatusMIPopup() {}
void TTasksSubForm::StatusMIClick(QAction* /*Item*/) {}
void TTasksSubForm::ReadOnlyExecute() {}
void TTasksSubForm::HideComplExecute() {}
void TTasksSubForm::PropMIClick() {}
void TTasksSubForm::AccessToggleExecute() {}
void TTasksSubForm::ShowTagsExecute() {}
void TTasksSubForm::MorePBClick() {}
void TTasksSubForm::FillCalendarsMenu() {}
void TTasksSubForm::CalendarMMIClick(QAction* /*Item*/) {}
void TTasksSubForm::CalSelAllMMIClick() {}
void TTasksSubForm::CalUnselAllMMIClick() {}
void TTasksSubForm::ShowCalSelMMIClick() {}
void TTasksSubForm::CategoriesSMIPopup() {}
void TTasksSubForm::CategoryFilterMIClick(QAction* /*Item*/) {}
void TTasksSubForm::UnselectCatMIClick() {}
void TTasksSubForm::TBXItem46Click() {}
void TTasksSubForm::TagsSMIPopup() {}
void TTasksSubForm::TagFilterMIClick(QAction* /*Item*/) {}
void TTasksSubForm::UnselectTagsTBMIClick() {}
void TTasksSubForm::ShowTagSelTBMIClick() {}
void TTasksSubForm::d1Click() {}
