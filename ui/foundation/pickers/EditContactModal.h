#pragma once
// The modal contact editor, which the contacts module installs at start-up:
// the pickers of this layer open it without knowing the module. Until it is
// installed the pickers offer no new or edit entries.
//
// Hooks and the unit that fills each ("tests only": set by tests alone,
// the program runs the default):
//   SetEditContactModalHook: modules/contacts/ContEditDlg.cpp
//   SetModalEditorHook: modules/calendar/TaskDialog.cpp, modules/contacts/ContEditDlg.cpp, modules/contacts/ContGroupEditDlg.cpp, modules/notes/NoteEditForm.cpp, modules/todo/ToDoDlg.cpp

#include <QtGlobal>
#include <functional>

class TDB;

// DB, the contact's or group's id (0 for a new contact), whether it is a
// collected address; true when the user saved.
using TEditContactModalHook = std::function<bool(TDB& DB, qint64 ID, bool Collected)>;

void SetEditContactModalHook(TEditContactModalHook Hook);
bool HasEditContactModal();
// False without an installed editor.
bool EditContactModal(TDB& DB, qint64 ID, bool Collected);

// The modal editors of the other kinds, which their modules install at
// start-up. With History the editor shows the stored version whose history
// identifier is ID, read-only; otherwise the item ID. Unset, the call
// answers false and the commands that lead there are disabled.
enum class TModalEditorKind { Contact, ContactGroup, Note, Task, ToDo, PassEntry };
using TModalEditorHook = std::function<bool(TDB& DB, qint64 ID, bool History)>;

void SetModalEditorHook(TModalEditorKind Kind, TModalEditorHook Hook);
bool HasModalEditor(TModalEditorKind Kind);

// The contact editor on a stored version (History) or on the contact.
bool EditContactModal(TDB& DB, qint64 ID, bool Collected, bool History);
bool EditContactGroupModal(TDB& DB, qint64 ID, bool History);
bool EditNoteModal(TDB& DB, qint64 ID, bool History);
bool EditTaskModal(TDB& DB, qint64 ID, bool History);
bool ShowToDoDialogModal(TDB& DB, qint64 ID, bool History);
bool EditPassEntryModal(TDB& DB, qint64 ID, bool History);
