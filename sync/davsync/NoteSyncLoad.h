#pragma once
// The notes a cloud run takes part with, read for the run alone.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TDB;
class TNoteList;
class TNote;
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

// One page of the notes a run takes part with, as far as the run needs it
// to tell the pages it must read whole from the rest: its id, its note and
// its stamp.
struct TSyncPageRow {
    qint64 idNoteTab = 0;
    qint64 idNote = 0;
    TDateTime LastChanged;
};

// The pages of a run's notes, read in two steps: first every page's row
// as TSyncPageRow (the pages LoadNoteTabsForSync gives, with the same
// rights and private rule, and nothing else of them), then whole, as
// TNoteList::LoadTabs(false) reads them, only the pages the run sends,
// replaces, deletes or pairs, into their notes' page lists. A page whose
// stamp is not after its pairing's and whose cloud row did not change is
// never built: the lists hold only the pages read whole.
// Every page row of the database under Selection (the page lists' status
// test), with its read access, in the order the engine keeps the rows,
// which is the order of the pages of each note in TSyncPages' own read:
// read on a connection of its own while the run's connection does other
// work.
struct TSyncPageScan {
    QString Selection;
    std::vector<TSyncPageRow> Rows;
    std::vector<qint64> ReadAccess; // beside Rows
};
TSyncPageScan ScanNoteTabRowsForSync(TDB& DB, const QString& Selection);

class TSyncPages {
public:
    // Clears the page lists of Notes and reads the rows.
    TSyncPages(TDB& DB, TNoteList& Notes);
    // The same, with the rows taken from Scan (read again here when Scan
    // was made for another selection than the lists').
    TSyncPages(TDB& DB, TNoteList& Notes, TSyncPageScan&& Scan);

    // In the order read.
    const std::vector<TSyncPageRow>& Rows() const { return FRows; }
    // The row of a page, nullptr when none.
    const TSyncPageRow* Row(qint64 idNoteTab) const;
    // The page read whole, nullptr when it was not (yet) or its row is gone.
    TNoteTab* Page(qint64 idNoteTab) const;
    // The formatted text of the page was read with it.
    bool FormatedTextRead(const TNoteTab* Page) const { return FWithFormatedText.count(Page) > 0; }

    // Reads the pages Pages (ids of rows) whole into their notes' lists,
    // those in WithFormatedText also with their formatted text, as
    // TNoteTab::LoadFormatedText gives it. Pages read before are passed
    // over. Every list that takes a page keeps the pages read so far in the
    // order TNoteList::LoadTabs gives them; pages the run added stay after
    // those, in their own order.
    void Load(const std::vector<qint64>& Pages, const std::unordered_set<qint64>& WithFormatedText);

private:
    // Clears the lists, finds the notes by id; the ids of Notes, once each.
    std::vector<qint64> Prepare();
    // Reads the rows of the pages of the notes ids.
    void ReadRows(std::vector<qint64> ids);
    void Take(qint64 idNoteTab, qint64 idNote, TDateTime LastChanged, qint64 ReadAccess);

    TDB& FDB;
    TNoteList& FNotes;
    QString FSelection;
    std::vector<TSyncPageRow> FRows;
    std::unordered_map<qint64, size_t> FRank; // page id -> its place in FRows
    std::unordered_multimap<qint64, TNote*> FNotesByID;
    std::unordered_map<qint64, TNoteTab*> FPages;
    std::unordered_set<qint64> FUnplaced; // read without a place of the reader's
    std::unordered_set<const TNoteTab*> FWithFormatedText;
};
