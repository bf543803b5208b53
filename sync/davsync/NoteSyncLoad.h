#pragma once
// The notes a cloud run takes part with, read for the run alone.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <functional>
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

// One note of a run as far as the reconciliation needs it to tell the
// notes it must read whole from the rest.
struct TSyncNoteRow {
    qint64 idNote = 0;
    qint64 idParent = 0;
    qint32 idTree = 0;
    TDateTime LastChanged;
    qint32 Index = 0; // the reader's place of the note among its siblings
};

// The notes LoadAccountNotesForSync gives (the same rows under the same
// rights, with the private-row rule of a list whose LoadPrivate is
// LoadPrivate), light, in the order TNoteList::SortByLevel(false) gives
// that list. Not Ordered (and empty) when that order needs the notes read
// whole: a parent chain as deep as the list's level walk goes, which the
// walk cuts by a change of the note.
struct TSyncNoteRows {
    bool Ordered = false;
    std::vector<TSyncNoteRow> Rows;
    std::unordered_map<qint64, size_t> Rank; // note id -> its place in Rows
};
TSyncNoteRows ReadAccountNoteRowsForSync(TDB& DB, qint32 idAccount, bool LoadPrivate);
// Reads the notes IDs of Rows whole into Notes, as LoadAccountNotesForSync
// reads them, a batch of ids per query; ids already in Notes or not in Rows
// are passed over. Notes then holds the notes of Rows in the order of Rows,
// and after them, in their own order, the notes the run added.
void LoadAccountNotesInFull(TDB& DB, TNoteList& Notes, qint32 idAccount, const TSyncNoteRows& Rows,
                            std::vector<qint64> IDs);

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
    // The same for the notes of Light, of which Notes holds those read
    // whole so far; ReadNotes reads more of them whole into Notes (as
    // LoadAccountNotesInFull does), as the pages to read whole need them.
    TSyncPages(TDB& DB, TNoteList& Notes, TSyncPageScan&& Scan, const TSyncNoteRows& Light,
               std::function<void(std::vector<qint64>)> ReadNotes);

    // The note of the run with that id, read whole now when it was not;
    // nullptr when the run has no such note.
    TNote* Note(qint64 idNote);
    // Reads the notes IDs of the run whole, those not read yet, at once.
    void ReadNotes(const std::vector<qint64>& IDs);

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
    void TakeRows(TSyncPageScan&& Scan, std::vector<qint64> ids);
    // Notes read whole since the lists were looked at.
    void AddReadNotes();

    TDB& FDB;
    TNoteList& FNotes;
    QString FSelection;
    std::vector<TSyncPageRow> FRows;
    std::unordered_map<qint64, size_t> FRank; // page id -> its place in FRows
    std::unordered_multimap<qint64, TNote*> FNotesByID;
    std::unordered_set<qint64> FNoteIDs; // of the run, read whole or not
    bool FLoadPrivate = true;
    std::function<void(std::vector<qint64>)> FReadNotes;
    qsizetype FNotesSeen = 0;
    std::unordered_map<qint64, TNoteTab*> FPages;
    std::unordered_set<qint64> FUnplaced; // read without a place of the reader's
    std::unordered_set<const TNoteTab*> FWithFormatedText;
};
