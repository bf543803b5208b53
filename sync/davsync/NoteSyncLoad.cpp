#include "sync/davsync/NoteSyncLoad.h"

#include "core/db/DB.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// The note views' columns in the note list's load order, up to the
// reminder. The reader's rights as the views look them up: P0 the user id
// (P4 1 when there is one), P1 the read mask (P5 1 when there is one), P2
// the full-access mark (0 when none); a look-up that finds nothing matches
// nothing, as the views' comparisons with null do.
const QString NoteRows = QStringLiteral(
    "select N.idNote,N.idParent,N.idNoteTree,N.Created,N.LastChanged,N.Title,U.Expanded,N.IconIndex,"
    "U.SelectedTab,U.NoteIndex,N.idEditor,N.ReadAccess,N.WriteAccess,N.Tags,U.Favorite,U.LastViewed "
    "from Notes N left join NoteUserData U on U.idNote=N.idNote and :P4=1 and U.idUser=:P0 "
    "where N.Status=0 and (N.ReadAccess=-1 or (:P5=1 and bin_and(N.ReadAccess,:P1)<>0) or "
    "(:P4=1 and N.idEditor=:P0) or :P2=1) "
    "and N.idNoteTree in(%1)");

// The trees of the account as the tree edit view lets them through (P3 the
// account); NoteRows names them by number when there are few, so that the
// view is not searched again for every note row.
const QString AccountTrees = QStringLiteral("select idNoteTree from NoteTreeEditView where idAccount=:P3");
constexpr size_t NamedTreesAtMost = 500;

// The first pending reminder of one note, as the full view picks it.
const QString NoteReminder = QStringLiteral(
    "select idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram from NoteFullView "
    "where idNote=:P0");

} // namespace

void LoadAccountNotesForSync(TDB& DB, TNoteList& Notes, qint32 idAccount) {
    Notes.SetDefaultidAccount(idAccount);
    bool known = false, hasMask = false, hasFull = false;
    qint32 idUser = 0, full = 0;
    qint64 mask = 0;
    {
        TSQL& user = *DB.PrepareReadSQL(
            QStringLiteral("select idUser,ReadAccessMask,FullAccess from Users where Name=current_user"));
        user.ExecQuery();
        if (!user.Eof()) {
            known = !user.Fields(0).IsNull();
            idUser = user.Fields(0).AsInteger();
            hasMask = !user.Fields(1).IsNull();
            mask = user.Fields(1).AsInt64();
            hasFull = !user.Fields(2).IsNull();
            full = user.Fields(2).AsInteger();
        }
        user.Close();
    }
    QStringList trees;
    {
        TSQL& t = *DB.PrepareReadSQL(AccountTrees);
        t.Params().ByName(QStringLiteral("P3")).SetAsInteger(idAccount);
        t.ExecQuery();
        for (; !t.Eof() && size_t(trees.size()) <= NamedTreesAtMost; t.Next())
            if (!t.Fields(0).IsNull()) trees << QString::number(t.Fields(0).AsInt64());
        t.Close();
    }
    // No tree, or more than a list should name: the view in the query.
    const bool named = !trees.isEmpty() && size_t(trees.size()) <= NamedTreesAtMost;
    TSQL& q = *DB.PrepareReadSQL(NoteRows.arg(named ? trees.join(u',') : AccountTrees));
    TIBXSQLDA& p = q.Params();
    p.ByName(QStringLiteral("P0")).SetAsInteger(known ? idUser : 0);
    p.ByName(QStringLiteral("P1")).SetAsInt64(hasMask ? mask : 0);
    p.ByName(QStringLiteral("P2")).SetAsInteger(hasFull ? full : 0);
    if (!named) p.ByName(QStringLiteral("P3")).SetAsInteger(idAccount);
    p.ByName(QStringLiteral("P4")).SetAsInteger(known ? 1 : 0);
    p.ByName(QStringLiteral("P5")).SetAsInteger(hasMask ? 1 : 0);
    q.ExecQuery();
    // The rows end before the reminder columns: every note reads none.
    Notes.LoadFromSQL(q);

    // The few notes with a reminder take theirs from the view.
    std::unordered_set<qint64> withReminder;
    {
        TSQL& r = *DB.PrepareReadSQL(QStringLiteral("select distinct idTask from Reminders where ItemType=2"));
        r.ExecQuery();
        for (; !r.Eof(); r.Next()) withReminder.insert(r.Fields(0).AsInt64());
        r.Close();
    }
    if (withReminder.empty()) return;
    for (qsizetype i = 0; i < Notes.Count(); ++i) {
        TNote* note = Notes.Get(i);
        if (!withReminder.count(note->idItem())) continue;
        TSQL& one = *DB.PrepareReadSQL(NoteReminder);
        one.Params()[0].SetAsInt64(note->idItem());
        one.ExecQuery();
        note->Reminder().LoadFromSQL(one);
        one.Close();
    }
}

namespace {

// The page load fields with the texts read as null: the plain text (a
// 4,000-character column the engine hands over whole for every row), its
// long part and the resized-picture list.
QString LightNoteTabFields() {
    QStringList fields = TNoteTabList::LoadFieldsFor(false).split(u',');
    for (QString& field : fields)
        if (field == QLatin1String("Text") || field == QLatin1String("Text2") ||
            field == QLatin1String("ResizedImages"))
            field = QStringLiteral("null");
    return fields.join(u',');
}

// Lists of up to this many notes ask for each note's pages by its id, as
// the note list does; a larger one reads the pages of this many notes per
// range query.
constexpr qsizetype NoteTabLookupNotes = 16;
constexpr size_t NoteTabRangeNotes = 1000;

} // namespace

void LoadNoteTabsForSync(TDB& DB, TNoteList& Notes) {
    if (Notes.IsEmpty()) return;
    const QString selection = Notes.Get(0)->Tabs().FSelectStr;
    QMultiHash<qint64, TNote*> byId;
    byId.reserve(Notes.Count());
    std::vector<qint64> ids;
    ids.reserve(size_t(Notes.Count()));
    for (qsizetype i = 0; i < Notes.Count(); ++i) {
        TNote* note = Notes.Get(i);
        note->Tabs().Clear();
        if (!byId.contains(note->idItem())) ids.push_back(note->idItem());
        byId.insert(note->idItem(), note);
    }
    // A few notes ask for their pages by id; more read the pages of a
    // range of note ids per query and keep those of their own notes (the
    // sorted ranges do not overlap, so no page is read twice).
    const bool few = Notes.Count() <= NoteTabLookupNotes;
    if (!few) std::sort(ids.begin(), ids.end());
    const QString sql = QStringLiteral("select %1,idNote from NoteTabFullView where %2 and %3")
                            .arg(LightNoteTabFields(),
                                 few ? QStringLiteral("idNote=:P0") : QStringLiteral("idNote between :P0 and :P1"),
                                 selection);
    const size_t step = few ? 1 : NoteTabRangeNotes;
    QSet<const TNoteTab*> unplacedPages; // without a TabIndex: first, as the engine orders them
    for (size_t from = 0; from < ids.size(); from += step) {
        TSQL& q = *DB.PrepareReadSQL(sql);
        q.Params()[0].SetAsInt64(ids[from]);
        if (!few) q.Params()[1].SetAsInt64(ids[std::min(ids.size(), from + step) - 1]);
        try {
            q.ExecQuery();
            const int idNoteField = q.FieldCount() - 1;
            for (; !q.Eof(); q.Next()) {
                const bool unplaced = q.Fields(7).IsNull();
                for (auto [it, end] = byId.equal_range(q.Fields(idNoteField).AsInt64()); it != end; ++it) {
                    TNoteTabList& tabs = it.value()->Tabs();
                    const qsizetype before = tabs.Count();
                    tabs.LoadRow(q);
                    if (unplaced && tabs.Count() > before) unplacedPages.insert(tabs.Get(before));
                }
            }
            q.Close();
        } catch (...) {
            q.Close();
            throw;
        }
    }
    const auto before = [&](const TNoteTab* A, const TNoteTab* B) {
        const bool a = unplacedPages.contains(A), b = unplacedPages.contains(B);
        return a != b ? a : !a && A->Index() < B->Index();
    };
    // An insertion sort that keeps the read order of equal places, as the
    // note list orders its pages.
    for (qsizetype i = 0; i < Notes.Count(); ++i) {
        TNoteTabList& tabs = Notes.Get(i)->Tabs();
        for (qsizetype k = 1; k < tabs.Count(); ++k)
            for (qsizetype j = k; j > 0 && before(tabs.Get(j), tabs.Get(j - 1)); --j) tabs.Exchange(j, j - 1);
    }
}

bool LoadNoteTabInFull(TDB& DB, TNoteTab& Page, bool WithFormatedText) {
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select %1 from NoteTabFullView where idNoteTab=:P0 and %2")
                                     .arg(TNoteTabList::LoadFieldsFor(WithFormatedText), Page.GetList().FSelectStr));
    q.Params()[0].SetAsInt64(Page.idItem());
    bool found = false;
    try {
        q.ExecQuery();
        found = !q.Eof();
        if (found) Page.LoadFromSQL(q);
        q.Close();
    } catch (...) {
        q.Close();
        throw;
    }
    return found;
}

// ---- the pages of a run, read in two steps ------------------------------------------------

namespace {

// The cheap columns of a page row: the note and the rights' column come
// from the same edit view as the page views, without the reader's page
// data, which no reconciliation step reads.
const QString PageRows =
    QStringLiteral("select idNoteTab,idNote,LastChanged,ReadAccess from NoteTabEditView where %1 and %2");

} // namespace

std::vector<qint64> TSyncPages::Prepare() {
    std::vector<qint64> ids;
    if (FNotes.IsEmpty()) return ids;
    FSelection = FNotes.Get(0)->Tabs().FSelectStr;
    ids.reserve(size_t(FNotes.Count()));
    FNotesByID.reserve(size_t(FNotes.Count()));
    for (qsizetype i = 0; i < FNotes.Count(); ++i) {
        TNote* note = FNotes.Get(i);
        note->Tabs().Clear();
        if (!FNotesByID.count(note->idItem())) ids.push_back(note->idItem());
        FNotesByID.emplace(note->idItem(), note);
    }
    FRows.reserve(ids.size() * 2);
    return ids;
}

void TSyncPages::Take(qint64 idNoteTab, qint64 idNote, TDateTime LastChanged, qint64 ReadAccess) {
    const auto note = FNotesByID.find(idNote);
    if (note == FNotesByID.end()) return;
    // The page lists' private-row rule.
    if (!note->second->Tabs().LoadPrivate() && ReadAccess == 0) return;
    if (FRank.count(idNoteTab)) return;
    FRank.emplace(idNoteTab, FRows.size());
    FRows.push_back({idNoteTab, idNote, LastChanged});
}

TSyncPages::TSyncPages(TDB& DB, TNoteList& Notes) : FDB(DB), FNotes(Notes) {
    ReadRows(Prepare());
}

void TSyncPages::ReadRows(std::vector<qint64> ids) {
    if (ids.empty()) return;
    TDB& DB = FDB;
    // The same note ranges as LoadNoteTabsForSync, so that the rows come
    // in the order its pages do.
    const bool few = FNotes.Count() <= NoteTabLookupNotes;
    if (!few) std::sort(ids.begin(), ids.end());
    const QString sql = PageRows.arg(
        few ? QStringLiteral("idNote=:P0") : QStringLiteral("idNote between :P0 and :P1"), FSelection);
    const size_t step = few ? 1 : NoteTabRangeNotes;
    for (size_t from = 0; from < ids.size(); from += step) {
        TSQL& q = *DB.PrepareReadSQL(sql);
        q.Params()[0].SetAsInt64(ids[from]);
        if (!few) q.Params()[1].SetAsInt64(ids[std::min(ids.size(), from + step) - 1]);
        try {
            q.ExecQuery();
            for (; !q.Eof(); q.Next())
                Take(q.Fields(0).AsInt64(), q.Fields(1).AsInt64(), q.Fields(2).AsDateTime(),
                     q.Fields(3).AsInt64());
            q.Close();
        } catch (...) {
            q.Close();
            throw;
        }
    }
}

TSyncPages::TSyncPages(TDB& DB, TNoteList& Notes, TSyncPageScan&& Scan) : FDB(DB), FNotes(Notes) {
    if (Notes.IsEmpty()) return;
    std::vector<qint64> ids = Prepare();
    if (FSelection != Scan.Selection) {
        ReadRows(std::move(ids));
        return;
    }
    for (size_t i = 0; i < Scan.Rows.size(); ++i) {
        const TSyncPageRow& row = Scan.Rows[i];
        Take(row.idNoteTab, row.idNote, row.LastChanged, Scan.ReadAccess[i]);
    }
}

TSyncPageScan ScanNoteTabRowsForSync(TDB& DB, const QString& Selection) {
    TSyncPageScan scan;
    scan.Selection = Selection;
    TSQL& q = *DB.PrepareReadSQL(PageRows.arg(QStringLiteral("1=1"), Selection));
    try {
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            scan.Rows.push_back({q.Fields(0).AsInt64(), q.Fields(1).AsInt64(), q.Fields(2).AsDateTime()});
            scan.ReadAccess.push_back(q.Fields(3).AsInt64());
        }
        q.Close();
    } catch (...) {
        q.Close();
        throw;
    }
    return scan;
}

const TSyncPageRow* TSyncPages::Row(qint64 idNoteTab) const {
    const auto it = FRank.find(idNoteTab);
    return it == FRank.end() ? nullptr : &FRows[it->second];
}

TNoteTab* TSyncPages::Page(qint64 idNoteTab) const {
    const auto it = FPages.find(idNoteTab);
    return it == FPages.end() ? nullptr : it->second;
}

void TSyncPages::Load(const std::vector<qint64>& Pages, const std::unordered_set<qint64>& WithFormatedText) {
    std::vector<qint64> plain, formated;
    for (const qint64 id : Pages) {
        if (FPages.count(id) || !FRank.count(id)) continue;
        (WithFormatedText.count(id) ? formated : plain).push_back(id);
    }
    std::unordered_set<TNote*> touched;
    auto read = [&](const std::vector<qint64>& IDs, bool Formated) {
        if (IDs.empty()) return;
        // One page per query: the engine reads a list of ids through the
        // page views by a walk of the whole table.
        const QString sql = QStringLiteral("select %1,idNote from NoteTabFullView where idNoteTab=:P0 and %2")
                                .arg(TNoteTabList::LoadFieldsFor(Formated), FSelection);
        for (const qint64 id : IDs) {
            const TSyncPageRow* row = Row(id);
            TSQL& q = *FDB.PrepareReadSQL(sql);
            q.Params()[0].SetAsInt64(id);
            try {
                q.ExecQuery();
                // Moved to another note since its row was read: left alone.
                if (!q.Eof() && !FPages.count(id) && row->idNote == q.Fields(q.FieldCount() - 1).AsInt64()) {
                    const bool unplaced = q.Fields(7).IsNull();
                    for (auto [it, end] = FNotesByID.equal_range(row->idNote); it != end; ++it) {
                        TNoteTabList& tabs = it->second->Tabs();
                        const qsizetype before = tabs.Count();
                        tabs.LoadRow(q);
                        if (tabs.Count() == before) continue;
                        TNoteTab* page = tabs.Get(before);
                        // A note listed twice holds the page twice; the run
                        // works on the first.
                        if (!FPages.count(id)) FPages.emplace(id, page);
                        if (Formated) FWithFormatedText.insert(page);
                        touched.insert(it->second);
                    }
                    if (unplaced) FUnplaced.insert(id);
                }
                q.Close();
            } catch (...) {
                q.Close();
                throw;
            }
        }
    };
    read(plain, false);
    read(formated, true);
    // Without a place first, then by place, equal places in the order of
    // the rows; the run's own pages after all of those.
    const auto before = [&](const TNoteTab* A, const TNoteTab* B) {
        const auto a = FRank.find(A->idItem()), b = FRank.find(B->idItem());
        const bool knownA = a != FRank.end() && FPages.count(A->idItem()),
                   knownB = b != FRank.end() && FPages.count(B->idItem());
        if (knownA != knownB) return knownA;
        if (!knownA) return false;
        const bool ua = FUnplaced.count(A->idItem()) > 0, ub = FUnplaced.count(B->idItem()) > 0;
        if (ua != ub) return ua;
        if (!ua && A->Index() != B->Index()) return A->Index() < B->Index();
        return a->second < b->second;
    };
    for (TNote* note : touched) {
        TNoteTabList& tabs = note->Tabs();
        for (qsizetype k = 1; k < tabs.Count(); ++k)
            for (qsizetype j = k; j > 0 && before(tabs.Get(j), tabs.Get(j - 1)); --j)
                tabs.Exchange(j, j - 1);
    }
}
