#pragma once
// The notes a cloud run takes part with, read for the run alone.

#include <QtGlobal>

class TDB;
class TNoteList;
class TNoteTab;

// Fills Notes with the notes of the trees of account idAccount exactly as
// TNoteList::LoadAccount does (the same rows with the same values: deleted
// notes left out, each row shown only to a reader the note views show it
// to, the list's private-row rule, the reader's own note data and the
// note's first pending reminder), but from the note tables with the
// reader's rights looked up once, rather than through the views, which
// look them up and search the reminders again for every row.
void LoadAccountNotesForSync(TDB& DB, TNoteList& Notes, qint32 idAccount);

// Fills the page lists of Notes as TNoteList::LoadTabs(false) does (the
// same pages in the same order, with the same names, stamps, colours,
// places and access), but without the page texts: the plain text, its long
// part and the resized-picture list stay empty. Those wide columns are most
// of what the engine hands over per page, and a run needs them only for the
// pages it sends or replaces; LoadNoteTabInFull completes such a page.
void LoadNoteTabsForSync(TDB& DB, TNoteList& Notes);
// Reads Page's row again whole, as TNoteList::LoadTabs reads it, with the
// formatted text (its links resolved, as TNoteTab::LoadFormatedText gives
// it) only when WithFormatedText. Page must be unchanged since it was read;
// a row that is gone leaves it as it is (the answer is then false).
bool LoadNoteTabInFull(TDB& DB, TNoteTab& Page, bool WithFormatedText);
