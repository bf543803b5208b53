#pragma once
// The items the walk makes through the program's own windows, one of each
// kind, and the checks that find them again (in the module's list and in
// the database) after a restart; and the bad input a user may type.

#include <QString>

namespace vexawalk {

void MakeNoteThroughItsEditor();
void FindNoteAfterRestart();

void MakeEventThroughItsEditor();
void FindEventAfterRestart();
// The Meet box of the event editor, against the Google service the
// settings name; the Meet account must be authorised.
void GiveAnEventAMeetLinkThroughItsEditor(const QString& Title);

void MakeToDoThroughItsEditor();
void FindToDoAfterRestart();
// New to-do from the File menu by Alt+F and the arrow keys, the title
// typed, Enter: no mouse at all.
void MakeToDoByKeyboardAlone(const QString& Title);

void MakeContactThroughItsEditor();
void FindContactAfterRestart();

void MakePasswordThroughItsEditor();
void FindPasswordAfterRestart();

// Emoji and right-to-left titles, a 100,000-character title, an event
// ending before it starts, an invalid e-mail address: each is refused with
// the program's message or stored as typed, never half-stored.
void TypeBadInput();
// The walk's to-do moved to the trash: the trash module lists it and
// restores it to its list.
void RestoreToDoFromTheTrash();

} // namespace vexawalk
