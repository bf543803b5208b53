// The note commands of the notes side list: its pop-up menu and actions,
// when each is available, and what each does to the selected notes.
#include "modules/notes/NotesSubForm.h"

void TNotesSubForm::BuildCommands() {}
void TNotesSubForm::NotePMPopup() {}
void TNotesSubForm::EditMIClick() {}
void TNotesSubForm::EditUpdate() {}
void TNotesSubForm::AddMIClick() {}
void TNotesSubForm::AddChildMIClick() {}
void TNotesSubForm::AddAsSiblingExecute() {}
void TNotesSubForm::AddAsChildUpdate() {}
void TNotesSubForm::AddNote(const QModelIndex&, int) {}
void TNotesSubForm::DeleteMIClick() {}
void TNotesSubForm::DeleteUpdate() {}

bool TNotesSubForm::CopyToClipboard() {
    return false;
}

void TNotesSubForm::CopyMIClick() {}
void TNotesSubForm::CutMIClick() {}
void TNotesSubForm::CopyUpdate() {}
void TNotesSubForm::CopyLinkMIClick() {}
void TNotesSubForm::PasteMIClick() {}
void TNotesSubForm::PasteUpdate() {}
void TNotesSubForm::PrintExecute() {}
void TNotesSubForm::SendMailExecute() {}
void TNotesSubForm::SendMailUpdate() {}
void TNotesSubForm::SaveAsAppointmentExecute() {}
void TNotesSubForm::SaveTaskExecute() {}
void TNotesSubForm::SaveTaskUpdate() {}
void TNotesSubForm::ReadOnlyMIClick() {}
void TNotesSubForm::ReadOnlyUpdate() {}
void TNotesSubForm::AccessToggleExecute() {}
void TNotesSubForm::AccessToggleUpdate() {}
void TNotesSubForm::PropMIClick() {}
void TNotesSubForm::GoToItemMIClick() {}
void TNotesSubForm::TagsMIPopup() {}
void TNotesSubForm::TagMIClick(QAction*) {}
void TNotesSubForm::TagsAddMIClick() {}
void TNotesSubForm::TagsEditMIClick() {}
void TNotesSubForm::TagsRemoveAllMIClick() {}
void TNotesSubForm::ListsMIPopup(QMenu*) {}
void TNotesSubForm::MoveListMIClick(QAction*) {}
void TNotesSubForm::UpdateCommands() {}
