#pragma once
// The notes a cloud run takes part with, read for the run alone.

#include <QtGlobal>

class TDB;
class TNoteList;

// Fills Notes with the notes of the trees of account idAccount exactly as
// TNoteList::LoadAccount does (the same rows with the same values: deleted
// notes left out, each row shown only to a reader the note views show it
// to, the list's private-row rule, the reader's own note data and the
// note's first pending reminder), but from the note tables with the
// reader's rights looked up once, rather than through the views, which
// look them up and search the reminders again for every row.
void LoadAccountNotesForSync(TDB& DB, TNoteList& Notes, qint32 idAccount);
