/*
 * Brings the notes of two databases into line, along with the trees that hold them, their tabs and
 * their icons, and records in pair lists which id on one side belongs to which on the other.
 * SyncNotes runs trees, then notes, then tabs, then attachments, because each stage translates ids
 * through the pairs of the stages before it. Trees and notes hand their rules to TItemKindSync as
 * lambdas; tabs and icons run passes of their own that settle the stored pair rows, match what is
 * left, create or delete the rest and then write. Icons have a separate entry point, and SyncNotes
 * reads the NoteIcons pairs, where opened, to translate icon numbers.
 */
#include "sync/framework/dbsync/SyncNotes.h"

#include "core/db/DB.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/TreeInfo.h"
#include "core/items/User.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Hashes.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/ItemKindSync.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int NotesText = 1031;
constexpr int NotesSteps = 20;

// Account 1 stands for itself on both sides and needs no pair. Another account goes through the
// profile pairs, and Kept comes back when there is no pair list or no partner, so a foreign
// account number is not passed through by this function.
qint32 MappedTreeAccount(qint32 Account, const TSyncInfoList* ProfilePairs, bool FromFirst, qint32 Kept) {
    if (Account == 1) return 1;
    const qint64 partner = ProfilePairs ? MapPairedID(Account, ProfilePairs, FromFirst) : 0;
    return partner != 0 ? qint32(partner) : Kept;
}

// Both sides give their key in the second database's numbers, so the keys can be compared as text.
// With first account 4 paired to second account 9, the first side gives "9" and so does the
// second. A null string means the first side's account has no partner; callers test for null
// before building on it.
QString AccountKey(qint32 Account, bool FirstSide, const TSyncInfoList* ProfilePairs) {
    if (Account == 1) return QStringLiteral("1");
    if (!FirstSide) return QString::number(Account);
    const qint64 partner = ProfilePairs ? MapPairedID(Account, ProfilePairs, true) : 0;
    return partner == 0 ? QString() : QString::number(partner);
}

// Returns false for a read-only target before anything is touched. Access is a mask over users,
// whose numbering belongs to one database, so it is rebuilt through both user lists instead of
// being taken over. Created and LastChanged come from the source, which leaves both sides with
// equal stamps after the copy.
bool CopyTreeInfo(TDBSyncRun& Run, TTreeInfo& Source, TTreeInfo& Target, bool ToSecond,
                  const TSyncInfoList* ProfilePairs) {
    if (Target.GetReadOnly()) return false;
    Target.Assign(Source, false);
    Target.SetidAccount(MappedTreeAccount(Source.idAccount(), ProfilePairs, ToSecond, Target.idAccount()));
    TUserList& from = ToSecond ? *Run.FirstUsers : *Run.SecondUsers;
    TUserList& to = ToSecond ? *Run.SecondUsers : *Run.FirstUsers;
    Target.SetAccess(quint64(MapUserMask(qint64(Source.Access()), from, to)));
    Target.SetStatusReadOnly(Source.GetStatusReadOnly());
    Target.SetCreated(Source.Created());
    Target.SetLastChanged(Source.LastChanged());
    return true;
}

// A note's sticky-note window as its user data row keeps it.
struct TStickyState {
    // The default of -1 lies below the "Sticky>=0" that StickyRows asks for, so no state read from
    // the database looks like an unset one.
    qint32 Sticky = -1;
    qint64 Rect = 0;
    qint32 Color = 0;
    qint32 OnTop = 0;
};

// Reads the whole side in one query, keyed by note id. A note missing from the map has no row or a
// negative Sticky, which is why callers test for presence and not for a value.
std::unordered_map<qint64, TStickyState> StickyRows(TDB& DB) {
    std::unordered_map<qint64, TStickyState> out;
    TSQL& q = *DB.PrepareReadSQL(
        QStringLiteral("select idNote,Sticky,StRect,StColor,StOnTop from NoteUserDataView where Sticky>=0"));
    q.ExecQuery();
    for (; !q.Eof(); q.Next())
        out[q.Fields(0).AsInt64()] = {q.Fields(1).AsInteger(), q.Fields(2).AsInt64(), q.Fields(3).AsInteger(),
                                      q.Fields(4).AsInteger()};
    q.Close();
    return out;
}

void WriteSticky(TDB& DB, qint64 idNote, const TStickyState& State) {
    // Serves both statements below, so the two must keep the same parameter order: the four state
    // values first, idNote last as P4.
    const auto bind = [&](TSQL& sql) {
        sql.Params()[0].SetAsInteger(State.Sticky);
        sql.Params()[1].SetAsInt64(State.Rect);
        sql.Params()[2].SetAsInteger(State.Color);
        sql.Params()[3].SetAsInteger(State.OnTop);
        sql.Params()[4].SetAsInt64(idNote);
    };
    TSQL& update = *DB.PrepareWriteSQL(
        1, QStringLiteral("update NoteUserDataView set Sticky=:P0,StRect=:P1,StColor=:P2,StOnTop=:P3 where idNote=:P4"));
    bind(update);
    update.ExecQuery();
    // The count of changed rows tells whether the note already has a row. Zero means it has none,
    // and only then does the insert follow, so a second row for the same note is not added.
    if (update.RowsAffected() != 0) return;
    TSQL& insert = *DB.PrepareWriteSQL(
        1, QStringLiteral("insert into NoteUserDataView (Sticky,StRect,StColor,StOnTop,idNote) values(:P0,:P1,:P2,"
                          ":P3,:P4)"));
    bind(insert);
    insert.ExecQuery();
}

// State shared by the copies of one note run. The rules in SyncNotes hold it by reference, so it
// has to outlive the TItemKindSync that calls them. Copy fills StickyCopies while notes are
// reconciled, and StoreSticky empties it when a database is written.
struct TNotePass {
    TDBSyncRun& Run;
    TSyncInfoList& TreePairs;
    TSyncInfoList& NotePairs;
    const TSyncInfoList* IconPairs;
    std::unordered_map<qint64, TStickyState> Sticky[2]; // 0 first, 1 second
    std::vector<std::pair<qint64, TNote*>> StickyCopies[2]; // by target side: source id, target

    bool Copy(TNote& Source, TNote& Target, bool ToSecond) {
        if (Target.GetReadOnly()) return false;
        const bool fromFirst = ToSecond;
        // Read before Assign, which may overwrite the tree with the source's number; the fallback
        // below needs the value the target had before.
        const qint32 ownTree = Target.idTree();
        Target.Assign(Source, false);
        const qint64 tree = MapPairedID(Source.idTree(), &TreePairs, fromFirst);
        // A tree without a partner: the target's own, or for a new note the
        // list's default tree; never the other database's number.
        if (tree != 0) Target.SetidTree(qint32(tree));
        else Target.SetidTree(ownTree != 0 ? ownTree : Target.GetList().GetDefaultidTree());
        // A parent of 0 means a top-level note and stays 0. Any other parent must already have its
        // row in NotePairs: without one the lookup gives 0 and the note lands at the top level.
        Target.SetidParent(Source.idParent() == 0 ? 0 : MapPairedID(Source.idParent(), &NotePairs, fromFirst));
        TUserList& from = fromFirst ? *Run.FirstUsers : *Run.SecondUsers;
        TUserList& to = fromFirst ? *Run.SecondUsers : *Run.FirstUsers;
        Target.SetAccess(quint64(MapUserMask(qint64(Source.Access()), from, to)));
        Target.SetStatusReadOnly(Source.GetStatusReadOnly());
        // An index of -1 is not an icon id and passes unchanged. Other values are ids of the
        // source database and are translated; with no icon pairs opened the target gets 0 and not
        // the foreign id.
        if (Source.IconIndex() == -1) Target.SetIconIndex(-1);
        else Target.SetIconIndex(IconPairs ? qint32(MapPairedID(Source.IconIndex(), IconPairs, fromFirst)) : 0);
        Target.SetCreated(Source.Created());
        Target.SetLastChanged(Source.LastChanged());
        const int s = fromFirst ? 0 : 1, t = fromFirst ? 1 : 0;
        // Queued only when at least one side has a sticky row. The target is held as a pointer and
        // its id is read at writing time, so the target note must stay in its list until
        // StoreSticky has run.
        if (Sticky[s].count(Source.idItem()) || Sticky[t].count(Target.idItem()))
            StickyCopies[t].push_back({Source.idItem(), &Target});
        return true;
    }
    // FirstSide names the database being written, so the state comes from the map of the opposite
    // side: writing the first database (t = 0) reads Sticky[1].
    void StoreSticky(TDB& DB, bool FirstSide) {
        const int t = FirstSide ? 0 : 1, s = FirstSide ? 1 : 0;
        for (const auto& [source, target] : StickyCopies[t]) {
            const auto state = Sticky[s].find(source);
            if (state != Sticky[s].end()) WriteSticky(DB, target->idItem(), state->second);
        }
        // Emptied per target side, so that another call for the same database does not write the
        // same rows again and the other side's queue is left alone.
        StickyCopies[t].clear();
    }
};

// The tabs of both note lists, after the notes are paired and stored.
bool SyncNoteTabs(TDBSyncRun& Run, TNoteList& FirstNotes, TNoteList& SecondNotes, const TItemKindSync& Notes,
                  TSyncInfoList& NotePairs) {
    // Taken before the tabs are loaded and stored with the pair rows at the end. An edit made
    // while the run is working thus carries a later stamp than the row.
    const TDateTime stamp = TDateTime::Now();
    const quint8 dir = Run.Direction;
    const bool full = Run.IDs.isEmpty();
    const bool exportPrivate = Settings::Options::ExportPrivate.Get();
    // An Access of 0 marks a private item. Unless the option allows it, such an item is neither
    // copied nor deleted below, though its pair row may be kept or made.
    const auto exportable = [&](const TVexaItem& i) { return exportPrivate || i.Access() != 0; };
    FirstNotes.LoadTabs(false);
    SecondNotes.LoadTabs(false);
    NextStatusStep();
    TSyncInfoList& tabPairs = Run.Pairs(DBSyncKind::NoteTabs);
    TSyncInfoList& anchorPairs = Run.Pairs(DBSyncKind::NoteTabAnchors);
    std::unordered_map<qint64, TNoteTab*> firstTabs, secondTabs;
    for (qsizetype i = 0; i < FirstNotes.Count(); ++i)
        for (qsizetype k = 0; k < FirstNotes.Get(i)->Tabs().Count(); ++k)
            firstTabs[FirstNotes.Get(i)->Tabs().Get(k)->idItem()] = FirstNotes.Get(i)->Tabs().Get(k);
    for (qsizetype i = 0; i < SecondNotes.Count(); ++i)
        for (qsizetype k = 0; k < SecondNotes.Get(i)->Tabs().Count(); ++k)
            secondTabs[SecondNotes.Get(i)->Tabs().Get(k)->idItem()] = SecondNotes.Get(i)->Tabs().Get(k);

    // Pre-pass: deletions are collected and written with the pair rows.
    TPairMarks marks;
    std::unordered_map<const TNoteTab*, TNoteTab*> partner;
    std::unordered_map<const TNoteTab*, qsizetype> rowOf;
    std::unordered_set<const TNoteTab*> out;
    std::vector<TNoteTab*> deleteFirst, deleteSecond;
    std::unordered_set<qint64> seenFirst, seenSecond;
    const qsizetype rows = tabPairs.Count();
    // Runs from the last row to the first, so of several rows naming the same tab the later one
    // wins. With row 3 as (5, 9) and row 1 as (5, 7), row 3 is kept and row 1 is marked. Marked
    // rows stay in the list for now, because rowOf keeps row indexes.
    for (qsizetype r = rows - 1; r >= 0; --r) {
        if (KindItemDone(rows - r, rows)) return false;
        const TSyncInfo& row = *tabPairs.Get(r);
        if (!seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            marks.Mark(r);
            continue;
        }
        const auto fi = firstTabs.find(row.idLocalRecord());
        const auto si = secondTabs.find(row.idRecord());
        TNoteTab* f = fi == firstTabs.end() ? nullptr : fi->second;
        TNoteTab* s = si == secondTabs.end() ? nullptr : si->second;
        if (f && s) {
            partner[f] = s;
            partner[s] = f;
            rowOf[f] = rowOf[s] = r;
            continue;
        }
        // One side is gone, or both. With both gone there is no survivor and the row is simply
        // marked. A private survivor keeps its row and is put in out, so its lost partner leads to
        // neither a deletion nor a new copy.
        TNoteTab* survivor = f ? f : s;
        if (survivor && !exportable(*survivor)) {
            out.insert(survivor);
            continue;
        }
        // In a limited run a tab whose note is not loaded is outside it.
        if (!f && !full && s && Notes.Partner(*s->Note()) == nullptr) {
            out.insert(s);
            continue;
        }
        // A missing first tab counts as a deletion there when the run writes to the second side.
        // In the opposite direction alone, s does not enter out; its row is dropped and the main
        // loop sees it as unpaired, so it can be copied to the first again.
        if (s && DBSyncDirection::ToSecond(dir)) {
            if (Run.DeleteItems) deleteSecond.push_back(s);
            out.insert(s);
        }
        if (f && DBSyncDirection::ToFirst(dir)) {
            if (Run.DeleteItems) deleteFirst.push_back(f);
            out.insert(f);
        }
        marks.Mark(r);
    }
    NextStatusStep();

    // Unpaired first tabs keyed by name and their note's partner.
    std::vector<TNoteTab*> unpaired;
    QHash<QString, std::vector<size_t>> byKey;
    // Expressed in the second database's note ids. First note 12 paired with second note 40 gives
    // a tab "Plan" the key "40", the separator, "Plan" on both sides. Null means the tab has no
    // note or its note no partner; a real key holds the separator and so is never empty.
    const auto key = [&](TNoteTab& t, bool firstSide) -> QString {
        TNote* note = t.Note();
        if (!note) return QString();
        qint64 secondNote = note->idItem();
        if (firstSide) {
            TVexaItem* p = Notes.Partner(*note);
            if (!p) return QString();
            secondNote = p->idItem();
        }
        return QString::number(secondNote) + u'\x1f' + t.Name();
    };
    for (qsizetype i = 0; i < FirstNotes.Count(); ++i)
        for (qsizetype k = 0; k < FirstNotes.Get(i)->Tabs().Count(); ++k) {
            TNoteTab* t = FirstNotes.Get(i)->Tabs().Get(k);
            if (partner.count(t) || out.count(t)) continue;
            const QString k2 = key(*t, true);
            // A tab without a key cannot be matched, yet it still enters unpaired, since the
            // closing loop has to decide about it too.
            if (!k2.isNull()) byKey[k2].push_back(unpaired.size());
            unpaired.push_back(t);
        }
    std::vector<bool> taken(unpaired.size(), false);

    // Separates the database that holds the pair table from the other one, which lets the closing
    // writes commit the other side first.
    TKindTransactions tx(Run.First, Run.Second, tabPairs.DB());
    std::vector<TNote*> reindexed;
    // Copies one tab at once: only the two texts of this pair are held.
    const auto copy = [&](TNoteTab& source, TNoteTab& target, bool toSecond, TSyncInfo& row) {
        if (full && target.GetReadOnly() && target.IsStoredKnown()) return;
        // Its links are carried by the links pass, which clears the mark.
        row.SetHash(toSecond ? LinksPending::ToSecond : LinksPending::ToFirst);
        source.LoadFormatedText();
        source.GetAnchors().Load();
        target.Assign(source, false);
        TUserList& from = toSecond ? *Run.FirstUsers : *Run.SecondUsers;
        TUserList& to = toSecond ? *Run.SecondUsers : *Run.FirstUsers;
        target.SetAccess(quint64(MapUserMask(qint64(source.Access()), from, to)));
        target.SetStatusReadOnly(source.GetStatusReadOnly());
        target.SetCreated(source.Created());
        target.SetLastChanged(source.LastChanged());
        // Stored before the anchor pairs are made, since the loop below reads the anchor ids of
        // the target as well as the source's.
        target.Store(true);
        TAnchorList& sa = source.GetAnchors();
        TAnchorList& ta = target.GetAnchors();
        // Anchors are paired by position, and any surplus on the longer side gets no row: three
        // against two gives two pairs. An anchor of the first side that already has a row is not
        // given another. Add takes the second's id before the first's.
        for (qsizetype i = 0; i < qMin(sa.Count(), ta.Count()); ++i) {
            const qint64 secondAnchor = toSecond ? ta.Get(i)->idAnchor() : sa.Get(i)->idAnchor();
            const qint64 firstAnchor = toSecond ? sa.Get(i)->idAnchor() : ta.Get(i)->idAnchor();
            if (anchorPairs.IndexOfSyncInfo(firstAnchor, true) < 0)
                anchorPairs.Add(secondAnchor, firstAnchor, QString(), QString());
        }
        (toSecond ? Run.CopiedToSecond : Run.CopiedToFirst) << QString::number(source.idItem());
        // Cleared only after Store, which would otherwise write an empty text.
        source.FormatedText().Clear();
        target.FormatedText().Clear();
    };
    const qsizetype notes = SecondNotes.Count();
    for (qsizetype i = 0; i < notes; ++i) {
        TNote& sn = *SecondNotes.Get(i);
        // Walks backwards because a new first tab is put at the front. For unpaired tabs A and B,
        // B goes in first and A then lands before it, which keeps the order A, B.
        for (qsizetype k = sn.Tabs().Count() - 1; k >= 0; --k) {
            TNoteTab& s = *sn.Tabs().Get(k);
            if (out.count(&s)) continue;
            if (const auto b = rowOf.find(&s); b != rowOf.end()) {
                TSyncInfo& row = *tabPairs.Get(b->second);
                TNoteTab& f = *partner.at(&s);
                // One private side is enough to leave the whole pair as it is, whatever the stamps
                // say.
                if (!exportable(f) || !exportable(s)) continue;
                const TCopyWay way = PairedCopyWay(dir, row.LastChanged, f.LastChanged(), s.LastChanged());
                if (way == TCopyWay::None) continue;
                copy(way == TCopyWay::FirstToSecond ? f : s, way == TCopyWay::FirstToSecond ? s : f,
                     way == TCopyWay::FirstToSecond, row);
                row.Changed = true;
                continue;
            }
            TNoteTab* match = nullptr;
            // The key only narrows the search; SameNoteTab confirms name and note pair. Candidates
            // are tried from the last, in step with the backward walk, so equally named tabs of
            // one note pair up last with last.
            if (auto it = byKey.find(key(s, false)); it != byKey.end()) {
                std::vector<size_t>& list = *it;
                for (auto at = list.rbegin(); at != list.rend(); ++at) {
                    if (taken[*at] || !SameNoteTab(s, *unpaired[*at], NotePairs)) continue;
                    taken[*at] = true;
                    match = unpaired[*at];
                    // The base of a reverse iterator points one place behind its element, so the
                    // next one's base is the element itself: in {0, 3, 5} with at on 5, it points
                    // to 5. The erase invalidates the iterators, hence the break right after.
                    list.erase(std::next(at).base());
                    break;
                }
            }
            if (match) {
                // The pair is recorded even when nothing is copied, so a private match is known as
                // well. The hash is set for the match first and replaced by copy when a text does
                // travel.
                TSyncInfo& row = *tabPairs.Get(tabPairs.Add(s.idItem(), match->idItem(), QString(), QString()));
                row.SetHash(LinksPending::OfMatch(dir));
                if (exportable(*match) && exportable(s)) {
                    const TCopyWay way = MatchedCopyWay(dir, match->LastChanged(), s.LastChanged());
                    if (way == TCopyWay::FirstToSecond) copy(*match, s, true, row);
                    else if (way == TCopyWay::SecondToFirst) copy(s, *match, false, row);
                }
                continue;
            }
            if (!exportable(s)) continue;
            if (Run.DeleteItems && dir == DBSyncDirection::FirstToSecond) {
                // In a one-way run with deletions, a second tab unknown to the first is surplus.
                // That holds only when all first notes were loaded; in a limited run its partner's
                // absence proves nothing, so it is left alone.
                if (full) deleteSecond.push_back(&s);
            } else if (DBSyncDirection::ToFirst(dir)) {
                // Without a partner note there is nowhere to put the tab, and no pair row is made.
                auto* fn = static_cast<TNote*>(Notes.Partner(sn));
                if (!fn) continue;
                TNoteTabList& tabs = fn->Tabs();
                TNoteTab* n = tabs.AddNew();
                // New tabs go first; the others move one place down.
                for (qsizetype j = tabs.Count() - 1; j > 0; --j) tabs.Exchange(j, j - 1);
                for (qsizetype j = 0; j < tabs.Count(); ++j) tabs.Get(j)->SetIndex(qint32(j));
                // The shift changes the places of the neighbours too, and copy stores just the new
                // tab. The note is remembered so that the closing write can store the others whose
                // user data changed.
                reindexed.push_back(fn);
                copy(s, *n, false, *tabPairs.Get(tabPairs.Add(s.idItem(), n->idItem(), QString(), QString())));
            }
        }
        if (KindItemDone(i + 1, notes)) return false;
    }
    NextStatusStep();
    // Untaken first tabs are the mirror case: surplus when the second side is the master and
    // deletions are on, otherwise new for the second.
    for (size_t i = 0; i < unpaired.size(); ++i) {
        if (taken[i]) continue;
        TNoteTab& f = *unpaired[i];
        if (!exportable(f)) continue;
        if (Run.DeleteItems && dir == DBSyncDirection::SecondToFirst) {
            if (full) deleteFirst.push_back(&f);
        } else if (DBSyncDirection::ToSecond(dir)) {
            auto* sn = f.Note() ? static_cast<TNote*>(Notes.Partner(*f.Note())) : nullptr;
            if (!sn) continue;
            TNoteTab* n = sn->Tabs().AddNew();
            // Added at the end, so unlike on the first side no other tab has to move and no note
            // needs reindexing.
            n->SetIndex(qint32(sn->Tabs().Count() - 1));
            copy(f, *n, true, *tabPairs.Get(tabPairs.Add(n->idItem(), f.idItem(), QString(), QString())));
        }
        if (KindItemDone(qsizetype(i) + 1, qsizetype(unpaired.size()))) return false;
    }
    NextStatusStep();

    // Anchors: rows whose anchor is gone on either side are dropped.
    TAnchorList firstAnchors(Run.First, 0), secondAnchors(Run.Second, 0);
    firstAnchors.LoadAll();
    secondAnchors.LoadAll();
    // Runs once for each database and picks its own share by comparing addresses. The anchor rows
    // belong to the call for the database that holds them.
    const auto write = [&](TDB& db) {
        const bool isFirst = &db == &Run.First;
        for (TNote* n : reindexed)
            if (&n->DB() == &db)
                for (qsizetype j = 0; j < n->Tabs().Count(); ++j)
                    if (n->Tabs().Get(j)->UserDataModified()) n->Tabs().Get(j)->Store(true);
        for (TNoteTab* t : isFirst ? deleteFirst : deleteSecond) t->GetList().DeleteItem(t, true, true);
        if (&anchorPairs.DB() == &db) {
            // Backwards, so that a deletion does not shift rows still to be visited. Rows added in
            // this run are skipped, as copy has just made them from anchors of both tabs.
            for (qsizetype r = anchorPairs.Count() - 1; r >= 0; --r) {
                const TSyncInfo& row = *anchorPairs.Get(r);
                if (row.IsNew) continue;
                if (firstAnchors.IndexOfAnchor(qint32(row.idLocalRecord())) < 0 ||
                    secondAnchors.IndexOfAnchor(qint32(row.idRecord())) < 0)
                    anchorPairs.Delete(r, true);
            }
            anchorPairs.Store(false, true, stamp);
        }
    };
    // The side without the pair table commits first. Should the second commit fail, items exist
    // without a row and can be matched by key; the reverse order could leave rows naming items
    // that were never stored.
    write(tx.OtherSide());
    tx.CommitOther();
    write(tx.PairsSide());
    // Left until here because the indexes in marks and rowOf were taken before any row was
    // removed. Rows added meanwhile do not disturb them as long as they are appended.
    marks.DeleteRows(tabPairs);
    tabPairs.Store(false, true, stamp);
    tx.CommitPairs();
    return true;
}

} // namespace

// Matches pictures by their pixels and not by their file bytes, so the same image saved in two
// file formats can still give one digest. An icon of 16 by 16 feeds 16 * 16 * 4 = 1024 bytes to
// it. Empty means there is no graphic, which callers take as "match by id".
QByteArray IconFingerprint(const TPicture& Picture) {
    if (!Picture.HasGraphic()) return QByteArray();
    // Every picture is drawn as 32-bit pixels first, whatever its file kind.
    QImage image = Picture.Image().convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels;
    pixels.reserve(image.width() * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return MD5Digest(pixels.constData(), pixels.size());
}

// Does nothing when the target's list may not be edited. A source without a graphic clears the
// target's picture data. LastChanged is taken over so that both icons carry the same stamp, and
// Modified is set last to mark the target for its list's Store.
void CopyNoteIcon(TNoteIcon& Source, TNoteIcon& Target) {
    if (!Target.List().CanEdit()) return;
    Target.SetIconData(Source.HasIcon() && Source.Icon().HasGraphic() ? Source.Icon().FileData() : QByteArray());
    Target.SetIndex(Source.Index());
    Target.SetLastUsed(Source.LastUsed());
    Target.LastChanged = Source.LastChanged;
    Target.Modified = true;
}

// Same course as the tabs: settle the rows, match the rest, create or delete, write. Everything up
// to the dirty check works on the loaded lists, so up to that point the icons and pair rows are
// changed in memory only.
void SyncNoteIcons(TDB& First, TDB& Second, TSyncInfoList& Pairs, quint8 Direction, bool DeleteItems) {
    const TDateTime stamp = TDateTime::Now();
    TNoteIconList firstIcons(First), secondIcons(Second);
    firstIcons.LoadAll();
    secondIcons.LoadAll();
    const auto picture = [](TNoteIcon& i) { return i.HasIcon() ? IconFingerprint(i.Icon()) : QByteArray(); };
    TPairMarks marks;
    std::unordered_map<const TNoteIcon*, qsizetype> rowOf;
    std::unordered_set<const TNoteIcon*> out;
    std::unordered_set<qint64> seenFirst, seenSecond;
    std::vector<qint32> deleteFirst, deleteSecond;
    for (qsizetype r = Pairs.Count() - 1; r >= 0; --r) {
        const TSyncInfo& row = *Pairs.Get(r);
        if (!seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            marks.Mark(r);
            continue;
        }
        TNoteIcon* f = firstIcons.FindIcon(qint32(row.idLocalRecord()));
        TNoteIcon* s = secondIcons.FindIcon(qint32(row.idRecord()));
        if (f && s) {
            rowOf[f] = rowOf[s] = r;
            continue;
        }
        // The survivor leaves the run only when it is really to be deleted. Without DeleteItems it
        // loses its row, stays among the unpaired and may be matched or copied anew.
        if (f && DeleteItems && DBSyncDirection::ToFirst(Direction)) {
            deleteFirst.push_back(f->idNoteIcon);
            out.insert(f);
        }
        if (s && DeleteItems && DBSyncDirection::ToSecond(Direction)) {
            deleteSecond.push_back(s->idNoteIcon);
            out.insert(s);
        }
        marks.Mark(r);
    }
    // Unpaired first icons by picture digest, or by identifier without one.
    std::vector<TNoteIcon*> unpaired;
    QHash<QByteArray, std::vector<size_t>> byKey;
    for (qsizetype i = 0; i < firstIcons.Count(); ++i) {
        TNoteIcon* f = firstIcons.Get(i);
        if (rowOf.count(f) || out.count(f)) continue;
        QByteArray k = picture(*f);
        // Icons without a picture match when both databases use the same id, for instance "#12"
        // with "#12". Such a key has at most 12 bytes, a sign and ten digits after the "#", so it
        // cannot equal an MD5 digest, which takes at least 16.
        if (k.isEmpty()) k = "#" + QByteArray::number(f->idNoteIcon);
        byKey[k].push_back(unpaired.size());
        unpaired.push_back(f);
    }
    std::vector<bool> taken(unpaired.size(), false);
    const auto copy = [](TCopyWay way, TNoteIcon& f, TNoteIcon& s) {
        if (way == TCopyWay::FirstToSecond) CopyNoteIcon(f, s);
        else if (way == TCopyWay::SecondToFirst) CopyNoteIcon(s, f);
    };
    std::vector<std::pair<qint32, qint32>> newPairs; // second, first
    std::vector<TNoteIcon*> secondOrder;
    for (qsizetype i = 0; i < secondIcons.Count(); ++i) secondOrder.push_back(secondIcons.Get(i));
    for (auto it = secondOrder.rbegin(); it != secondOrder.rend(); ++it) {
        TNoteIcon& s = **it;
        if (out.count(&s)) continue;
        if (const auto b = rowOf.find(&s); b != rowOf.end()) {
            TSyncInfo& row = *Pairs.Get(b->second);
            // The lookup cannot come back null here: rowOf was filled only where both icons were
            // found, and until the write nothing is removed from the list.
            TNoteIcon& f = *firstIcons.FindIcon(qint32(row.idLocalRecord()));
            const TCopyWay way = PairedCopyWay(Direction, row.LastChanged, f.LastChanged, s.LastChanged);
            if (way != TCopyWay::None) {
                copy(way, f, s);
                row.Changed = true;
            }
            continue;
        }
        QByteArray k = picture(s);
        if (k.isEmpty()) k = "#" + QByteArray::number(s.idNoteIcon);
        TNoteIcon* match = nullptr;
        if (auto found = byKey.find(k); found != byKey.end()) {
            while (!found->empty() && taken[found->back()]) found->pop_back();
            // Indexes already taken have been dropped from the end, so the last one is free. It is
            // marked and removed together, which keeps two second icons with the same picture from
            // claiming one first icon.
            if (!found->empty()) {
                taken[found->back()] = true;
                match = unpaired[found->back()];
                found->pop_back();
            }
        }
        if (match) {
            Pairs.Add(s.idNoteIcon, match->idNoteIcon, QString(), QString());
            copy(MatchedCopyWay(Direction, match->LastChanged, s.LastChanged), *match, s);
        } else if (DeleteItems && Direction == DBSyncDirection::FirstToSecond) {
            deleteSecond.push_back(s.idNoteIcon);
        } else if (DBSyncDirection::ToFirst(Direction) && firstIcons.CanEdit()) {
            TNoteIcon& n = *firstIcons.AddNew();
            CopyNoteIcon(s, n);
            Pairs.Add(s.idNoteIcon, n.idNoteIcon, QString(), QString());
        }
    }
    for (size_t i = 0; i < unpaired.size(); ++i) {
        if (taken[i]) continue;
        TNoteIcon& f = *unpaired[i];
        if (DeleteItems && Direction == DBSyncDirection::SecondToFirst) {
            deleteFirst.push_back(f.idNoteIcon);
        } else if (DBSyncDirection::ToSecond(Direction) && secondIcons.CanEdit()) {
            TNoteIcon& n = *secondIcons.AddNew();
            CopyNoteIcon(f, n);
            Pairs.Add(n.idNoteIcon, f.idNoteIcon, QString(), QString());
        }
    }
    // With no marks, deletions, new rows or changed rows there is nothing to store, and the
    // function leaves before any transaction is set up.
    bool dirty = !marks.Empty() || !deleteFirst.empty() || !deleteSecond.empty();
    for (qsizetype r = 0; r < Pairs.Count() && !dirty; ++r) dirty = Pairs.Get(r)->IsNew || Pairs.Get(r)->Changed;
    if (!dirty) return;
    // Deletions commit with the icons, the rows after them.
    TKindTransactions tx(First, Second, Pairs.DB());
    const auto write = [&](TDB& db) {
        const bool isFirst = &db == &First;
        TNoteIconList& list = isFirst ? firstIcons : secondIcons;
        // Deleted by id before the list is stored, so removals and copies of one database go out
        // in the same commit.
        for (const qint32 id : isFirst ? deleteFirst : deleteSecond) list.DeleteIcon(id, true);
        list.Store(true);
    };
    write(tx.OtherSide());
    tx.CommitOther();
    write(tx.PairsSide());
    marks.DeleteRows(Pairs);
    Pairs.Store(false, true, stamp);
    tx.CommitPairs();
}

// Names must be equal. Two containers of account 1 then match without a pair, one of account 1
// never matches one of another account, and two other accounts need their profile pair. With no
// profile pairs, only containers of account 1 can match.
bool SameTreeInfo(TTreeInfo& Second, TTreeInfo& First, const TSyncInfoList* ProfilePairs) {
    if (Second.GetName() != First.GetName()) return false;
    if (Second.idAccount() == 1 && First.idAccount() == 1) return true;
    if (Second.idAccount() == 1 || First.idAccount() == 1 || !ProfilePairs) return false;
    return ProfilePairs->FindIDs(Second.idAccount(), First.idAccount());
}

// An empty TreeIDs means every container of the first side takes part; otherwise only those listed
// do, and "0" serves the caller as a list that names none. The second list is loaded whole in both
// cases, since a partner may be any of its containers.
bool SyncTreeInfos(TDBSyncRun& Run, TSyncInfoList& TreePairs, TTreeInfoList& FirstList, TTreeInfoList& SecondList,
                   const QString& TreeIDs) {
    const TDateTime stamp = TDateTime::Now();
    FirstList.Load();
    if (!TreeIDs.isEmpty())
        for (qsizetype i = FirstList.Count() - 1; i >= 0; --i)
            if (!IsInIDList(TreeIDs, FirstList.Get(i)->idItem())) FirstList.Delete(i);
    SecondList.Load();
    // May be null when the profiles' pairs are not opened, and the helpers given this pointer
    // check for that.
    const TSyncInfoList* profiles = Run.OpenedPairs(DBSyncKind::SyncProfiles);
    TItemKindRules rules;
    rules.MatchKey = [profiles](TVexaItem& item, bool firstSide) {
        auto& t = static_cast<TTreeInfo&>(item);
        const QString account = AccountKey(t.idAccount(), firstSide, profiles);
        return account.isNull() ? QString() : account + u'\x1f' + t.GetName();
    };
    rules.Same = [profiles](TVexaItem& s, TVexaItem& f) {
        return SameTreeInfo(static_cast<TTreeInfo&>(s), static_cast<TTreeInfo&>(f), profiles);
    };
    rules.Copy = [&Run, profiles](TVexaItem& source, TVexaItem& target, bool toSecond) {
        return CopyTreeInfo(Run, static_cast<TTreeInfo&>(source), static_cast<TTreeInfo&>(target), toSecond, profiles);
    };
    rules.Create = [](TVexaItemList& target, TVexaItem&) -> TVexaItem* {
        return static_cast<TTreeInfoList&>(target).AddNew();
    };
    rules.Store = [](TVexaItemList& list, bool) { static_cast<TTreeInfoList&>(list).Store(true); };
    rules.MarksLinks = false;
    // Limited to its containers, the run knows the rest of the first's
    // containers only as "outside": the scheme asks the database.
    TItemKindSync sync(Run, TreePairs, FirstList, SecondList, std::move(rules));
    // The order is fixed: pair the lists, reconcile them, then write. If either of the first two
    // reports false, Write is not reached and the caller stops as well.
    if (!sync.PairLists() || !sync.Reconcile()) return false;
    sync.Write(stamp);
    return true;
}

bool SyncNoteTrees(TDBSyncRun& Run, const QString& TreeIDs) {
    TNoteTreeInfoList first(Run.First), second(Run.Second);
    return SyncTreeInfos(Run, Run.Pairs(DBSyncKind::NoteTrees), first, second, TreeIDs);
}

// Requires the tree pair and the parent pair besides the title, so equal titles under different
// parents are not taken for one note. The answer depends on rows already in NotePairs, which means
// parents have to be paired before their children.
bool SameNote(TNote& Second, TNote& First, const TSyncInfoList& TreePairs, const TSyncInfoList& NotePairs) {
    return Second.Title() == First.Title() && TreePairs.FindIDs(Second.idTree(), First.idTree()) &&
           NotePairs.FindIDs(Second.idParent(), First.idParent());
}

bool SameNoteTab(TNoteTab& Second, TNoteTab& First, const TSyncInfoList& NotePairs) {
    return Second.Name() == First.Name() && Second.Note() && First.Note() &&
           NotePairs.FindIDs(Second.Note()->idItem(), First.Note()->idItem());
}

// Each early return ends the whole kind: when trees, notes or tabs stop, the later stages do not
// run, since they would work from incomplete pairs.
void SyncNotes(TDBSyncRun& Run) {
    StartKindProgress(NotesText, NotesSteps);
    const bool full = Run.IDs.isEmpty();
    TSyncInfoList& treePairs = Run.Pairs(DBSyncKind::NoteTrees);
    TSyncInfoList& notePairs = Run.Pairs(DBSyncKind::Notes);
    TNoteList first(Run.First), second(Run.Second);
    const TDateTime stamp = TDateTime::Now();
    QString treeIDs;
    if (full) {
        first.LoadAll();
    } else {
        first.Load(Run.IDs);
        QStringList trees;
        for (qsizetype i = 0; i < first.Count(); ++i) {
            // Gathers each tree once. Listed notes in trees 3, 3 and 8 give "3,8", which limits
            // the tree run to the containers these notes need.
            const QString id = QString::number(first.Get(i)->idTree());
            if (!trees.contains(id)) trees << id;
        }
        // No note listed: no tree takes part either.
        treeIDs = trees.isEmpty() ? QStringLiteral("0") : trees.join(u',');
    }
    // Trees come before notes because the match key, SameNote and Copy all translate tree ids
    // through treePairs.
    if (!SyncNoteTrees(Run, treeIDs)) return;
    NextStatusStep();
    // Both lists are put in level order because SameNote and Copy look up a note's parent in
    // notePairs, where it must have been entered before.
    first.SortByLevel(false);
    second.LoadAll();
    second.SortByLevel(false);
    NextStatusStep();

    TNotePass pass{Run, treePairs, notePairs, Run.OpenedPairs(DBSyncKind::NoteIcons), {}, {}};
    // Both sides are read before any note is written, so StoreSticky hands on the state from
    // before the run even when rows change on both sides.
    pass.Sticky[0] = StickyRows(Run.First);
    pass.Sticky[1] = StickyRows(Run.Second);
    TItemKindRules rules;
    TSyncInfoList* trees = &treePairs;
    // The tree is given in the second's numbers: with first tree 3 paired to second tree 7, a note
    // "Plan" has the key "7", the separator, "Plan" on both sides. The parent is left out here and
    // checked by Same.
    rules.MatchKey = [trees](TVexaItem& item, bool firstSide) {
        auto& n = static_cast<TNote&>(item);
        const qint64 tree = firstSide ? MapPairedID(n.idTree(), trees, true) : n.idTree();
        return QString::number(tree) + u'\x1f' + n.Title();
    };
    rules.Same = [trees, &notePairs](TVexaItem& s, TVexaItem& f) {
        return SameNote(static_cast<TNote&>(s), static_cast<TNote&>(f), *trees, notePairs);
    };
    rules.Copy = [&pass](TVexaItem& source, TVexaItem& target, bool toSecond) {
        return pass.Copy(static_cast<TNote&>(source), static_cast<TNote&>(target), toSecond);
    };
    rules.Create = [](TVexaItemList& target, TVexaItem&) -> TVexaItem* {
        return static_cast<TNoteList&>(target).AddNew();
    };
    rules.Store = [](TVexaItemList& list, bool) { static_cast<TNoteList&>(list).Store(true); };
    rules.Extras = [&pass](TDB& db, bool firstSide) { pass.StoreSticky(db, firstSide); };
    rules.CountedType = int(itNote);
    TItemKindSync sync(Run, notePairs, first, second, std::move(rules));
    if (!sync.PairLists()) return;
    NextStatusStep();
    if (!sync.Reconcile()) return;
    sync.Write(stamp);
    // Runs after Write because the tabs go into notes that must already be stored, and because it
    // asks sync for the partners found above.
    if (!SyncNoteTabs(Run, first, second, sync, notePairs)) return;
    // Comes last, as it is given both the note pairs and the tab pairs that the steps above
    // completed.
    SyncAttachments(Run.First, Run.Second, itNote, notePairs, Run.Direction, Run.DeleteItems, Run.SyncType,
                    &Run.Pairs(DBSyncKind::NoteTabs));
}
