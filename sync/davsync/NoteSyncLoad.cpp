#include "sync/davsync/NoteSyncLoad.h"

#include "core/db/DB.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"

#include <QHash>
#include <QStringList>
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
const QString NoteColumns = QStringLiteral(
    "N.idNote,N.idParent,N.idNoteTree,N.Created,N.LastChanged,N.Title,U.Expanded,N.IconIndex,"
    "U.SelectedTab,U.NoteIndex,N.idEditor,N.ReadAccess,N.WriteAccess,N.Tags,U.Favorite,U.LastViewed");
// The reader's note data: at most one row per note and user, so a query
// without it gives the same note rows.
const QString UserDataJoin =
    QStringLiteral("left join NoteUserData U on U.idNote=N.idNote and :P4=1 and U.idUser=:P0 ");
const QString NoteRows = QStringLiteral("select ") + NoteColumns + QStringLiteral(" from Notes N ") + UserDataJoin +
                         QStringLiteral(
    "where N.Status=0 and (N.ReadAccess=-1 or (:P5=1 and bin_and(N.ReadAccess,:P1)<>0) or "
    "(:P4=1 and N.idEditor=:P0) or :P2=1) "
    "and N.idNoteTree in(%1)");

// The trees of the account as the tree edit view lets them through (P3 the
// account); NoteRows names them by number when there are few, so that the
// view is not searched again for every note row.
const QString AccountTrees = QStringLiteral("select idNoteTree from NoteTreeEditView where idAccount=:P3");
constexpr size_t NamedTreesAtMost = 500;

// The depth at which the list's walk up the parents stops.
constexpr int NoteLevelLimit = 1000;

// The first pending reminder of one note, as the full view picks it.
const QString NoteReminder = QStringLiteral(
    "select idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram from NoteFullView "
    "where idNote=:P0");

} // namespace

namespace {

// The reader's rights and the account's trees, as the note query binds
// them.
struct TNoteReader {
    qint32 idAccount = 0;
    bool Known = false, HasMask = false, HasFull = false;
    qint32 idUser = 0, Full = 0;
    qint64 Mask = 0;
    QStringList Trees;
    bool Named = false;

    TNoteReader(TDB& DB, qint32 AidAccount) : idAccount(AidAccount) {
        {
            TSQL& user = *DB.PrepareReadSQL(
                QStringLiteral("select idUser,ReadAccessMask,FullAccess from Users where Name=current_user"));
            user.ExecQuery();
            if (!user.Eof()) {
                Known = !user.Fields(0).IsNull();
                idUser = user.Fields(0).AsInteger();
                HasMask = !user.Fields(1).IsNull();
                Mask = user.Fields(1).AsInt64();
                HasFull = !user.Fields(2).IsNull();
                Full = user.Fields(2).AsInteger();
            }
            user.Close();
        }
        TSQL& t = *DB.PrepareReadSQL(AccountTrees);
        t.Params().ByName(QStringLiteral("P3")).SetAsInteger(idAccount);
        t.ExecQuery();
        for (; !t.Eof() && size_t(Trees.size()) <= NamedTreesAtMost; t.Next())
            if (!t.Fields(0).IsNull()) Trees << QString::number(t.Fields(0).AsInt64());
        t.Close();
        // No tree, or more than a list should name: the view in the query.
        Named = !Trees.isEmpty() && size_t(Trees.size()) <= NamedTreesAtMost;
    }

    // Columns and an extra condition in place of the note rows' own.
    QString SQL(const QString& Columns = QString(), const QString& Extra = QString()) const {
        QString sql = NoteRows.arg(Named ? Trees.join(u',') : AccountTrees);
        if (!Columns.isEmpty()) sql.replace(NoteColumns, Columns);
        return sql + Extra;
    }

    void Bind(TSQL& Query) const {
        TIBXSQLDA& p = Query.Params();
        p.ByName(QStringLiteral("P0")).SetAsInteger(Known ? idUser : 0);
        p.ByName(QStringLiteral("P1")).SetAsInt64(HasMask ? Mask : 0);
        p.ByName(QStringLiteral("P2")).SetAsInteger(HasFull ? Full : 0);
        if (!Named) p.ByName(QStringLiteral("P3")).SetAsInteger(idAccount);
        p.ByName(QStringLiteral("P4")).SetAsInteger(Known ? 1 : 0);
        p.ByName(QStringLiteral("P5")).SetAsInteger(HasMask ? 1 : 0);
    }
};

// The notes with a reminder: each takes its first pending one from the
// full view.
void LoadNoteReminders(TDB& DB, TNoteList& Notes, qsizetype From) {
    std::unordered_set<qint64> withReminder;
    {
        TSQL& r = *DB.PrepareReadSQL(QStringLiteral("select distinct idTask from Reminders where ItemType=2"));
        r.ExecQuery();
        for (; !r.Eof(); r.Next()) withReminder.insert(r.Fields(0).AsInt64());
        r.Close();
    }
    if (withReminder.empty()) return;
    for (qsizetype i = From; i < Notes.Count(); ++i) {
        TNote* note = Notes.Get(i);
        if (!withReminder.count(note->idItem())) continue;
        TSQL& one = *DB.PrepareReadSQL(NoteReminder);
        one.Params()[0].SetAsInt64(note->idItem());
        one.ExecQuery();
        note->Reminder().LoadFromSQL(one);
        one.Close();
    }
}

// Notes read whole by id take this many ids per query.
constexpr size_t NotesByIDAtOnce = 100;

} // namespace

void LoadAccountNotesForSync(TDB& DB, TNoteList& Notes, qint32 idAccount) {
    Notes.SetDefaultidAccount(idAccount);
    const TNoteReader reader(DB, idAccount);
    TSQL& q = *DB.PrepareReadSQL(reader.SQL());
    reader.Bind(q);
    q.ExecQuery();
    // The rows end before the reminder columns: every note reads none.
    Notes.LoadFromSQL(q);
    LoadNoteReminders(DB, Notes, 0);
}

TSyncNoteRows ReadAccountNoteRowsForSync(TDB& DB, qint32 idAccount, bool LoadPrivate) {
    TSyncNoteRows result;
    const TNoteReader reader(DB, idAccount);
    // The rows without the reader's note data, which holds nothing but the
    // place among the siblings that the order needs: that is read apart.
    QString sql = reader.SQL(QStringLiteral("N.idNote,N.idParent,N.idNoteTree,N.LastChanged,N.ReadAccess"));
    sql.replace(UserDataJoin, QString());
    TSQL& q = *DB.PrepareReadSQL(sql);
    reader.Bind(q);
    std::vector<TSyncNoteRow> rows;
    try {
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            // The list's private-row rule.
            if (!LoadPrivate && q.Fields(4).AsInt64() == 0) continue;
            rows.push_back({q.Fields(0).AsInt64(), q.Fields(1).AsInt64(), qint32(q.Fields(2).AsInteger()),
                            q.Fields(3).AsDateTime(), 0});
        }
        q.Close();
    } catch (...) {
        q.Close();
        throw;
    }
    std::unordered_map<qint64, size_t> byID;
    byID.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) byID[rows[i].idNote] = i; // the last of an id, as the list finds it
    if (reader.Known && !rows.empty()) {
        TSQL& u = *DB.PrepareReadSQL(QStringLiteral("select idNote,NoteIndex from NoteUserData where idUser=:P0"));
        u.Params()[0].SetAsInteger(reader.idUser);
        try {
            u.ExecQuery();
            for (; !u.Eof(); u.Next()) {
                const auto it = byID.find(u.Fields(0).AsInt64());
                if (it != byID.end()) rows[it->second].Index = u.Fields(1).AsInteger();
            }
            u.Close();
        } catch (...) {
            u.Close();
            throw;
        }
        // A note listed twice takes its data on each row.
        if (byID.size() != rows.size()) {
            std::unordered_map<qint64, qint32> index;
            for (const auto& [id, at] : byID) index[id] = rows[at].Index;
            for (TSyncNoteRow& row : rows) row.Index = index[row.idNote];
        }
    }
    // The level of each row as the list's walk up the parents finds it; a
    // chain as deep as the walk's limit (a loop) is cut there by a change of
    // the note, which only the note read whole can make.
    std::vector<int> levels(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        int level = 0;
        qint64 self = rows[i].idNote, parent = rows[i].idParent;
        for (;;) {
            if ((parent >= -999 && parent <= 0) || parent == self) break;
            const auto it = byID.find(parent);
            if (it == byID.end()) break;
            if (++level >= NoteLevelLimit) return result;
            self = rows[it->second].idNote;
            parent = rows[it->second].idParent;
        }
        levels[i] = level;
    }
    // TNoteList::SortByLevel(false) on the same keys in the same order.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (levels[a] != levels[b]) return levels[a] < levels[b];
        return rows[a].Index < rows[b].Index;
    });
    result.Rows.reserve(rows.size());
    for (const size_t i : order) result.Rows.push_back(rows[i]);
    for (size_t i = 0; i < result.Rows.size(); ++i) result.Rank[result.Rows[i].idNote] = i;
    result.Ordered = true;
    return result;
}

void LoadAccountNotesInFull(TDB& DB, TNoteList& Notes, qint32 idAccount, const TSyncNoteRows& Rows,
                            std::vector<qint64> IDs) {
    std::sort(IDs.begin(), IDs.end());
    IDs.erase(std::unique(IDs.begin(), IDs.end()), IDs.end());
    std::unordered_set<qint64> held;
    for (qsizetype i = 0; i < Notes.Count(); ++i) held.insert(Notes.Get(i)->idItem());
    IDs.erase(std::remove_if(IDs.begin(), IDs.end(), [&](qint64 ID) { return held.count(ID) || !Rows.Rank.count(ID); }),
              IDs.end());
    if (IDs.empty()) return;
    const qsizetype from = Notes.Count();
    const TNoteReader reader(DB, idAccount);
    for (size_t at = 0; at < IDs.size(); at += NotesByIDAtOnce) {
        const size_t n = std::min(NotesByIDAtOnce, IDs.size() - at);
        QStringList params;
        for (size_t k = 0; k < n; ++k) params << QStringLiteral(":Q%1").arg(k);
        TSQL& q = *DB.PrepareReadSQL(
            reader.SQL(QString(), QStringLiteral(" and N.idNote in(%1)").arg(params.join(u','))));
        reader.Bind(q);
        for (size_t k = 0; k < n; ++k) q.Params().ByName(QStringLiteral("Q%1").arg(k)).SetAsInt64(IDs[at + k]);
        q.ExecQuery();
        TNoteList part(DB, false);
        part.SetLoadPrivate(Notes.LoadPrivate());
        part.LoadFromSQL(q);
        Notes.TakeItems(part);
    }
    LoadNoteReminders(DB, Notes, from);
    // The notes read before and now in the order of the rows, those the run
    // added after them in their own order.
    const auto key = [&](const TNote* Note) {
        const auto it = Rows.Rank.find(Note->idItem());
        return it == Rows.Rank.end() ? Rows.Rows.size() : it->second;
    };
    const size_t count = size_t(Notes.Count());
    std::vector<size_t> keys(count), order(count);
    for (size_t i = 0; i < count; ++i) {
        keys[i] = key(Notes.Get(qsizetype(i)));
        order[i] = i;
    }
    // order[i]: the entry that goes to place i; equal keys keep their order.
    std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) { return keys[A] < keys[B]; });
    // Each cycle of the permutation is walked once, an exchange a step: the
    // place walked to gets the entry it is to hold.
    std::vector<bool> placed(count, false);
    for (size_t start = 0; start < count; ++start) {
        if (placed[start]) continue;
        for (size_t at = start;;) {
            placed[at] = true;
            const size_t from = order[at];
            if (from == start) break;
            Notes.Exchange(qsizetype(at), qsizetype(from));
            at = from;
        }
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
    FLoadPrivate = FNotes.Get(0)->Tabs().LoadPrivate();
    ids.reserve(size_t(FNotes.Count()));
    FNotesByID.reserve(size_t(FNotes.Count()));
    for (qsizetype i = 0; i < FNotes.Count(); ++i) {
        TNote* note = FNotes.Get(i);
        note->Tabs().Clear();
        if (!FNotesByID.count(note->idItem())) ids.push_back(note->idItem());
        FNotesByID.emplace(note->idItem(), note);
        FNoteIDs.insert(note->idItem());
    }
    FNotesSeen = FNotes.Count();
    FRows.reserve(ids.size() * 2);
    return ids;
}

void TSyncPages::AddReadNotes() {
    for (qsizetype i = FNotesSeen; i < FNotes.Count(); ++i) {
        TNote* note = FNotes.Get(i);
        if (FNoteIDs.count(note->idItem()) && !FNotesByID.count(note->idItem())) {
            note->Tabs().Clear();
            FNotesByID.emplace(note->idItem(), note);
        }
    }
    FNotesSeen = FNotes.Count();
}

void TSyncPages::ReadNotes(const std::vector<qint64>& IDs) {
    if (!FReadNotes) return;
    std::vector<qint64> missing;
    for (const qint64 id : IDs)
        if (FNoteIDs.count(id) && !FNotesByID.count(id)) missing.push_back(id);
    if (missing.empty()) return;
    // The list's order may change: every note is found again.
    FReadNotes(std::move(missing));
    FNotesByID.clear();
    for (qsizetype i = 0; i < FNotes.Count(); ++i) {
        TNote* note = FNotes.Get(i);
        if (FNoteIDs.count(note->idItem())) FNotesByID.emplace(note->idItem(), note);
    }
    FNotesSeen = FNotes.Count();
}

TNote* TSyncPages::Note(qint64 idNote) {
    if (!FNoteIDs.count(idNote)) return nullptr;
    if (!FNotesByID.count(idNote)) ReadNotes({idNote});
    const auto it = FNotesByID.find(idNote);
    return it == FNotesByID.end() ? nullptr : it->second;
}

void TSyncPages::Take(qint64 idNoteTab, qint64 idNote, TDateTime LastChanged, qint64 ReadAccess) {
    if (!FNoteIDs.count(idNote)) return;
    // The page lists' private-row rule.
    if (!FLoadPrivate && ReadAccess == 0) return;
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
    TakeRows(std::move(Scan), Prepare());
}

TSyncPages::TSyncPages(TDB& DB, TNoteList& Notes, TSyncPageScan&& Scan, const TSyncNoteRows& Light,
                       std::function<void(std::vector<qint64>)> ReadNotes)
    : FDB(DB), FNotes(Notes), FReadNotes(std::move(ReadNotes)) {
    std::vector<qint64> ids = Prepare();
    if (Notes.IsEmpty()) {
        // The pages' selection and rule as a note of the list gives them.
        FSelection = TNoteTabList(DB, nullptr).FSelectStr;
        if (Notes.FSelectStr.contains(QLatin1String("Status=1"))) FSelection = QStringLiteral("Status+0=1");
        FLoadPrivate = Notes.LoadPrivate();
    }
    for (const TSyncNoteRow& row : Light.Rows)
        if (FNoteIDs.insert(row.idNote).second) ids.push_back(row.idNote);
    if (ids.empty()) return;
    TakeRows(std::move(Scan), std::move(ids));
}

void TSyncPages::TakeRows(TSyncPageScan&& Scan, std::vector<qint64> ids) {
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
    {
        // Their notes, read whole first.
        std::vector<qint64> notes;
        for (const std::vector<qint64>* ids : {&plain, &formated})
            for (const qint64 id : *ids) notes.push_back(Row(id)->idNote);
        ReadNotes(notes);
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
