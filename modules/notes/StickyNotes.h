#pragma once
// The process-wide set of sticky notes: while a database is open, every note
// the user has pinned is loaded into StickyNotes and shown in a window of its
// own (TStickForm). The list's order is the activation order (the end is the
// front-most window). The set follows changes made anywhere through the
// "NOTE" and "NOTETAB" alerts and saves every window before the database
// closes. User-interface thread only.

#include <QList>
#include <QtGlobal>
#include <functional>

class TDB;
class TSleepForManager;
class TStickForm;
class TStickyNote;
class TStickyNoteList;

// The pinned notes and the snooze list; null while no database is open.
TStickyNoteList* StickyNotes();
TSleepForManager* SleepForManager();
// While set, activating a window does not reorder StickyNotes.
bool StickyBulkActivation();

// Registered for dbeAfterOpen and dbeBeforeClose.
void StickyNotesAfterOpen();
void StickyNotesBeforeClose();

// Brings the set in line with the database: windows of notes no longer
// pinned go, newly pinned ones come, changed ones are reloaded (all of them
// with Force). Nothing while no database is open.
void RefreshStickyNotes(bool Force);
// Brings the pages of the open windows in line with the database.
void StickyNoteTabsChanged();
// Wakes every snoozed note and brings every window to the front, in list
// order, so the most recently active one ends in front.
void ShowStickyNotes();
// Moves windows lying exactly on an ungrouped other window right and down.
void SpreadStickyForms();
// The groups as the per-user setting "StickyGroups".
void SaveStickyGroups();
void LoadStickyGroups();

// The window of a note of the set (its Tag), or null.
TStickForm* StickFormOf(const TStickyNote* Note);
// The windows in list order.
QList<TStickForm*> StickyForms();
// Notes loaded by identifier since the set was built (reloads and arrivals;
// tests check that a change reloads only what changed).
int StickyNoteLoadCount();

// Runs Body in write transaction 1 of DB, committed after it and rolled
// back when it raises.
void StickyWriteTransaction(TDB& DB, const std::function<void()>& Body);

// Registers the database events and the main window's services (show,
// refresh, theme switch). Called once by the program at start-up.
void InstallStickyNotes();
