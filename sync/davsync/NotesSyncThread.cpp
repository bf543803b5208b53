#include "sync/davsync/NotesSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Links.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/platform/richtext/RVContent.h"
#include "core/settings/ActionLog.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TextDB.h"
#include "sync/davsync/AttachmentsSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/NoteSyncLoad.h"
#include "sync/davsync/NoteTreesSyncThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/TableRowSide.h"
#include "sync/davsync/WDLinks.h"
#include "sync/davsync/WorkerSteps.h"
#include "sync/framework/ReconcilePass.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <future>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {

const QStringList NoteFields = {QStringLiteral("ID"),       QStringLiteral("idParent"), QStringLiteral("LastChanged"),
                                QStringLiteral("Title"),    QStringLiteral("IsPrivate"), QStringLiteral("IconIndex"),
                                QStringLiteral("idTree"),   QStringLiteral("Expanded"), QStringLiteral("Index"),
                                QStringLiteral("ReadOnly"), QStringLiteral("Tags")};
const QStringList NoteTabFields = {QStringLiteral("ID"),        QStringLiteral("idNote"), QStringLiteral("LastChanged"),
                                   QStringLiteral("Name"),      QStringLiteral("IsPrivate"), QStringLiteral("Color"),
                                   QStringLiteral("Index"),     QStringLiteral("ReadOnly")};

// The local id paired with a cloud id, and back; 0 when none.
qint64 LocalOf(const TSyncInfoList& List, qint64 CloudID) {
    const qsizetype p = List.IndexOfSyncInfo(CloudID, false);
    return p < 0 ? 0 : List.Get(p)->idLocalRecord();
}
qint64 CloudOf(const TSyncInfoList& List, qint64 LocalID) {
    const qsizetype p = List.IndexOfSyncInfo(LocalID, true);
    return p < 0 ? 0 : List.Get(p)->idRecord();
}

// The rows of paired trees go into the item infos, parents first; a row of
// a tree without a pairing takes no part (and leaves the table when
// deletions go up: DropUnpaired). True when a row left the table.
bool CollectPairedTreeRows(const std::vector<std::unique_ptr<TWDNote>>& R, const TSyncInfoList& TreePairs,
                           bool DropUnpaired, TSyncInfoList& S, std::unordered_set<const TWDNote*>& Removed,
                           std::unordered_set<qint64>& UsedIDs, TItemInfoList& I) {
    bool changed = false;
    std::vector<TWDNote*> kept;
    for (size_t k = R.size(); k-- > 0;) {
        TWDNote* r = R[k].get();
        UsedIDs.insert(r->ID);
        if (TreePairs.IndexOfSyncInfo(r->idTree, false) < 0) {
            if (DropUnpaired) {
                Removed.insert(r);
                changed = true;
            }
            continue;
        }
        kept.push_back(r);
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) I.Add((*it)->ID, *it);
    I.SyncInfo = &S;
    I.ObjectList = &R;
    // CompareNoteDepth's order, with each row's depth found once.
    const auto depths = NoteDepths(R);
    I.Sort([&](const TItemInfo* A, const TItemInfo* B) {
        return depths.at(static_cast<const TWDNote*>(A->Record)) - depths.at(static_cast<const TWDNote*>(B->Record));
    });
    return changed;
}

// The notes the reconciliation may touch, by the tests it makes: those
// without a pairing or whose cloud row is gone, those changed on either
// side since their pairing was stored, the parents the cloud rows name.
// Whole is set when a pairing whose row is gone deletes its note
// (DeletesLocal): the run then reads every note whole.
std::vector<qint64> NotesToReadWhole(const TSyncNoteRows& Rows, const TSyncInfoList& S,
                                     const std::unordered_map<qint64, TItemInfo*>& ByID, const TItemInfoList& I,
                                     bool DeletesLocal, bool& Whole) {
    std::vector<qint64> wanted;
    auto rowOf = [&](qint64 ID) -> const TSyncNoteRow* {
        const auto it = Rows.Rank.find(ID);
        return it == Rows.Rank.end() ? nullptr : &Rows.Rows[it->second];
    };
    for (qsizetype p = 0; p < S.Count() && !Whole; ++p) {
        const TSyncInfo* pair = S.Get(p);
        const TSyncNoteRow* row = rowOf(pair->idLocalRecord());
        if (!row) continue;
        const auto info = ByID.find(pair->idRecord());
        if (info == ByID.end() || !info->second->Record) {
            if (DeletesLocal) Whole = true;
            wanted.push_back(row->idNote);
            continue;
        }
        const TWDNote* r = static_cast<const TWDNote*>(info->second->Record);
        if (r->LastChanged > pair->LastChanged + ToleranceDays || row->LastChanged > pair->LastChanged) {
            wanted.push_back(row->idNote);
            if (r->idParent != 0) wanted.push_back(LocalOf(S, r->idParent));
        }
    }
    for (const TSyncNoteRow& row : Rows.Rows)
        if (S.IndexOfSyncInfo(row.idNote, true) < 0) wanted.push_back(row.idNote);
    for (qsizetype k = 0; k < I.Count(); ++k) {
        const TItemInfo* info = I.Get(k);
        const TWDNote* r = static_cast<const TWDNote*>(info->Record);
        if (r && r->idParent != 0 && S.IndexOfSyncInfo(info->ID, false) < 0) wanted.push_back(LocalOf(S, r->idParent));
    }
    return wanted;
}

// The copies of one note between its cloud row and the program, the ids
// translated through the tree, note and icon pairings.
struct TNoteCopy {
    TSyncInfoList& Notes;
    TSyncInfoList& Trees;
    TWDLinkList& Links;
    QStringList& SyncIDs;
    qint32 DefaultTree;
    // The icons' pairings (false: the run is stopping).
    std::function<bool(TSyncInfoList*& Icons)> IconPairs;
    // Reads a note whole (the parent, before its child moves under it).
    std::function<void(qint64 ID)> ReadWhole;
    bool& TableChanged;

    void Download(const TWDNote& r, TNote& note) const;
    void Upload(TNote& note, TWDNote& r) const;
};

void TNoteCopy::Download(const TWDNote& r, TNote& note) const {
    if (r.idParent != 0)
        if (const qint64 parent = LocalOf(Notes, r.idParent)) ReadWhole(parent);
    if (const qint64 tree = LocalOf(Trees, r.idTree)) note.SetidTree(qint32(tree));
    note.SetidParent(r.idParent == 0 ? 0 : LocalOf(Notes, r.idParent));
    note.SetTitleHTML(r.Title);
    if (r.IsPrivate)
        note.SetStatus(isPrivate);
    else if (note.GetStatus() == isPrivate)
        note.SetStatus(isPublic);
    if (r.IconIndex != -2) {
        if (r.IconIndex <= 99) {
            note.SetIconIndex(r.IconIndex);
        } else {
            TSyncInfoList* icons = nullptr;
            if (!IconPairs(icons)) return;
            if (icons)
                if (const qint64 icon = LocalOf(*icons, r.IconIndex)) note.SetIconIndex(qint32(icon));
        }
    }
    note.SetExpanded(r.Expanded);
    note.SetIndex(r.Index);
    note.SetStatusReadOnly(r.ReadOnly);
    note.SetTags(r.Tags);
    TLinkList& nonText = note.GetNonTextLinks();
    nonText.Clear();
    note.SetModified(true);
    const QString item = QString::number(r.ID);
    for (qsizetype i = 0; i < Links.Count(); ++i) {
        const TWDLink& row = *Links.Get(i);
        if (row.NonText && row.idItem == item) nonText.AddNew()->SetLink(row.Link);
    }
    SyncIDs << QString::number(note.idItem());
}

void TNoteCopy::Upload(TNote& note, TWDNote& r) const {
    const qint64 tree = CloudOf(Trees, note.idTree());
    const qint64 parent = note.idParent() == 0 ? 0 : CloudOf(Notes, note.idParent());
    qint32 icon = r.IconIndex;
    if (note.IconIndex() <= 99) {
        icon = note.IconIndex();
    } else {
        TSyncInfoList* icons = nullptr;
        if (!IconPairs(icons)) return;
        if (icons)
            if (const qint64 cloud = CloudOf(*icons, note.IconIndex())) icon = qint32(cloud);
    }
    r.idTree = qint32(tree ? tree : DefaultTree);
    r.idParent = parent;
    r.Title = note.TitleHTML();
    r.IsPrivate = note.GetStatus() == isPrivate;
    r.IconIndex = icon;
    r.Expanded = note.Expanded();
    r.Index = note.Index();
    r.ReadOnly = note.GetStatusReadOnly();
    r.Tags = note.GetTags();
    r.LastChanged = note.LastChanged();
    TableChanged = true;
    Links.DeleteLinks(r.ID);
    // Read for the notes that go up only: no query per unchanged note.
    TLinkList& nonText = note.GetNonTextLinks();
    if (!nonText.Modified) nonText.Load();
    for (qsizetype i = 0; i < nonText.Count(); ++i) Links.AddLink(QString::number(r.ID), nonText.Get(i)->Link(), true);
}

// A table of many rows is written in parts on threads of their own (a
// date's zone conversion is its costly cell), joined in the rows' order.
template <class Row, class WriteRow>
QByteArray WriteInParts(const QStringList& Fields, const std::vector<const Row*>& Rows, WriteRow Write) {
    constexpr size_t PartRows = 2500;
    constexpr size_t MaxParts = 4;
    TCloudTableWriter writer(Fields);
    const size_t parts = std::min(MaxParts, (Rows.size() + PartRows - 1) / PartRows);
    const size_t per = parts > 1 ? (Rows.size() + parts - 1) / parts : Rows.size();
    std::vector<std::future<QString>> texts;
    for (size_t from = per; from < Rows.size(); from += per)
        texts.push_back(std::async(std::launch::async, [&Rows, &Write, from, per] {
            TCloudTableWriter part;
            for (size_t i = from; i < std::min(Rows.size(), from + per); ++i) Write(part, *Rows[i]);
            return part.TakeText();
        }));
    for (size_t i = 0; i < per; ++i) Write(writer, *Rows[i]);
    for (auto& text : texts) writer.Append(text.get());
    return writer.Data();
}

} // namespace

// ---- tables ----------------------------------------------------------------------------------

std::vector<std::unique_ptr<TWDNote>> ReadNotes(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDNote>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    for (const QString& field : NoteFields)
        if (field != QLatin1String("ReadOnly") && field != QLatin1String("Tags")) table.FieldByName(field);
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDNote>();
        r->ID = FieldInt(table, QStringLiteral("ID"));
        r->idParent = FieldInt(table, QStringLiteral("idParent"));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->Title = FieldText(table, QStringLiteral("Title"));
        r->IsPrivate = FieldBool(table, QStringLiteral("IsPrivate"));
        const QString icon = FieldText(table, QStringLiteral("IconIndex"));
        r->IconIndex = icon.isEmpty() ? -2 : qint32(FieldInt(table, QStringLiteral("IconIndex")));
        r->idTree = qint32(FieldInt(table, QStringLiteral("idTree")));
        r->Expanded = FieldBool(table, QStringLiteral("Expanded"));
        r->Index = qint32(FieldInt(table, QStringLiteral("Index")));
        r->ReadOnly = FieldBool(table, QStringLiteral("ReadOnly"));
        r->Tags = FieldText(table, QStringLiteral("Tags"));
        rows.push_back(std::move(r));
    }
    return rows;
}

QByteArray WriteNotes(const std::vector<const TWDNote*>& Rows) {
    return WriteInParts(NoteFields, Rows, [](TCloudTableWriter& writer, const TWDNote& r) {
        writer.AddInt(r.ID);
        writer.AddInt(r.idParent);
        writer.AddDate(r.LastChanged);
        writer.AddText(r.Title);
        writer.AddBool(r.IsPrivate);
        if (r.IconIndex == -2)
            writer.AddRaw(QString());
        else
            writer.AddInt(r.IconIndex);
        writer.AddInt(r.idTree);
        writer.AddBool(r.Expanded);
        writer.AddInt(r.Index);
        writer.AddBool(r.ReadOnly);
        writer.AddText(r.Tags);
        writer.EndRow();
    });
}

std::vector<std::unique_ptr<TWDNoteTab>> ReadNoteTabs(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDNoteTab>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    for (const QString& field : NoteTabFields)
        if (field != QLatin1String("ReadOnly")) table.FieldByName(field);
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDNoteTab>();
        r->ID = FieldInt(table, QStringLiteral("ID"));
        r->idNote = FieldInt(table, QStringLiteral("idNote"));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->Name = FieldText(table, QStringLiteral("Name"));
        r->IsPrivate = FieldBool(table, QStringLiteral("IsPrivate"));
        r->Color = qint32(FieldInt(table, QStringLiteral("Color")));
        r->Index = qint32(FieldInt(table, QStringLiteral("Index")));
        r->ReadOnly = FieldBool(table, QStringLiteral("ReadOnly"));
        rows.push_back(std::move(r));
    }
    return rows;
}

QByteArray WriteNoteTabs(const std::vector<const TWDNoteTab*>& Rows) {
    return WriteInParts(NoteTabFields, Rows, [](TCloudTableWriter& writer, const TWDNoteTab& r) {
        writer.AddInt(r.ID);
        writer.AddInt(r.idNote);
        writer.AddDate(r.LastChanged);
        writer.AddText(r.Name);
        writer.AddBool(r.IsPrivate);
        writer.AddInt(r.Color);
        writer.AddInt(r.Index);
        writer.AddBool(r.ReadOnly);
        writer.EndRow();
    });
}

namespace CloudSync {
int NoteDepth(const TWDNote& Record, const std::vector<std::unique_ptr<TWDNote>>& Records) {
    return ParentChainDepth(Record.idParent, [&](qint64 ID, qint64& Parent) {
        for (auto it = Records.rbegin(); it != Records.rend(); ++it)
            if ((*it)->ID == ID) {
                Parent = (*it)->idParent;
                return true;
            }
        return false;
    });
}

std::unordered_map<const TWDNote*, int> NoteDepths(const std::vector<std::unique_ptr<TWDNote>>& Records) {
    std::unordered_map<qint64, const TWDNote*> byID;
    byID.reserve(Records.size());
    for (const auto& r : Records) byID[r->ID] = r.get(); // the last row of an id wins
    std::unordered_map<const TWDNote*, int> depths;
    depths.reserve(Records.size());
    for (const auto& r : Records)
        depths[r.get()] = ParentChainDepth(r->idParent, [&](qint64 ID, qint64& Parent) {
            const auto it = byID.find(ID);
            if (it == byID.end()) return false;
            Parent = it->second->idParent;
            return true;
        });
    return depths;
}
} // namespace CloudSync

int CompareNoteDepth(const TItemInfo* A, const TItemInfo* B, const std::vector<std::unique_ptr<TWDNote>>& Records) {
    return NoteDepth(*static_cast<const TWDNote*>(A->Record), Records) -
           NoteDepth(*static_cast<const TWDNote*>(B->Record), Records);
}

// ---- the worker ------------------------------------------------------------------------------

TNotesSyncThread::TNotesSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent& ItemsStoredEvent)
    : TBaseOwnCloudThread(ThreadManager), FItemsStoredEvent(ItemsStoredEvent) {}

TNotesSyncThread::~TNotesSyncThread() {
    Finish();
    FTabSyncInfo.reset();
}

TRVContent& TNotesSyncThread::RichView() {
    if (!FRichView) FRichView = std::make_unique<TRVContent>();
    return *FRichView;
}

namespace {

// A note of the run as the reconcile pass sees it: read whole (Note set)
// or only as its light row, whose stamp the run's decisions go by.
struct TNoteRef {
    qint64 ID = 0;
    TDateTime Stamp;
    TNote* Note = nullptr;
    bool Live = true;
};

// The notes of a run: every note of the account, those read whole with
// their items. A light note is read whole (with its parents) where the
// pass copies, deletes or matches it.
struct TNoteRunList {
    TNoteList& L;
    TLoadedStamps& Stamps;
    // Reads notes whole with their parents; empty when all were read whole.
    std::function<void(std::vector<qint64>)> ReadWhole;
    std::deque<TNoteRef> Owned{};
    std::vector<TNoteRef*> Items{};
    std::unordered_map<qint64, TNoteRef*> ByID{};

    TNoteRef& Add(qint64 ID, TDateTime Stamp, TNote* Note) {
        TNoteRef& ref = Owned.emplace_back(TNoteRef{ID, Stamp, Note, true});
        Items.push_back(&ref);
        ByID[ID] = &ref;
        return ref;
    }
    // The notes the list holds whole take their places (read since, or new).
    void Adopt() {
        for (qsizetype i = 0; i < L.Count(); ++i) {
            TNote* note = L.Get(i);
            const auto it = ByID.find(note->idItem());
            if (it == ByID.end())
                Add(note->idItem(), note->LastChanged(), note);
            else if (!it->second->Note)
                it->second->Note = note;
        }
    }
    TNote* Whole(TNoteRef& Ref) {
        if (!Ref.Note && ReadWhole) {
            ReadWhole({Ref.ID});
            Adopt();
        }
        return Ref.Note;
    }
};

// The notes' local side of the reconcile pass. The notes are stored with
// their pages by the pages pass (inside the pass's transaction), which also
// leaves out the notes the user edited meanwhile, with their pages.
struct TNoteSide {
    using TList = TNoteRunList;
    using TItem = TNoteRef;
    struct TStamps {
        TLoadedStamps* Stamps = nullptr;
        bool LeftOut(qint64) const { return false; }
    };
    static qint64 ID(const TItem& Item) { return Item.ID; }
    static bool CanExport(const TItem&) { return true; }
    static TDateTime LastChanged(const TItem& Item) { return Item.Note ? Item.Note->LastChanged() : Item.Stamp; }
    static bool Modified(const TItem& Item) { return Item.Note && Item.Note->Modified(); }
    static qsizetype Count(const TList& List) { return qsizetype(List.Items.size()); }
    static TItem* Get(const TList& List, qsizetype Index) { return List.Items[size_t(Index)]; }
    static TItem* Find(TList& List, qint64 ID) {
        const auto it = List.ByID.find(ID);
        return it == List.ByID.end() || !it->second->Live ? nullptr : it->second;
    }
    static TDB& DB(const TList& List) { return List.L.DB(); }
    static void Delete(TList& List, TItem& Item, bool InTransaction) {
        TNote* note = List.Whole(Item);
        Remove(List, Item);
        if (note) List.L.DeleteItem(note, true, InTransaction);
    }
    static void Remove(TList& List, TItem& Item) {
        Item.Live = false;
        std::erase(List.Items, &Item);
    }
    static void Remove(TList& List, const QSet<const TItem*>& Items) {
        for (const TItem* item : Items) const_cast<TItem*>(item)->Live = false;
        std::erase_if(List.Items, [&](const TItem* r) { return Items.contains(r); });
    }
    static void Store(TList&) {}
    static void Keep(TStamps& Stamps, const TList& List) { Stamps.Stamps = &List.Stamps; }
    static QSet<qint64> LeaveOutEdited(TStamps&, TList&) { return {}; }
    static QSet<qint64> EditedOf(const TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        return Stamps.Stamps ? Stamps.Stamps->EditedOf(List.L, IDs) : QSet<qint64>();
    }
    static void Reread(TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        if (Stamps.Stamps) Stamps.Stamps->Reread(List.L, IDs);
    }
    // The newer side wins: no conflict records.
    static void ConflictTexts(TItem& Scratch, QString& Title, QString& Text) {
        Title = Text = Scratch.Note ? Scratch.Note->Title() : QString();
    }
    static void SetRecordItem(::TSyncItems&, TItem*) {}
    static TItem* RecordItem(const ::TSyncItems&, TItem* Origin) { return Origin; }
};

using TNoteEntry = TTableEntry<TWDNote>;
using TNoteKind = Reconcile::TPassKind<TNoteEntry, ::TSyncItems, TNoteSide>;

// Thrown where the run stops inside the pass's store (a cancel): the pass's
// transaction is rolled back and nothing more is stored.
struct TNotesRunStopped {};

} // namespace

// The notes worker's side of the reconcile pass: the rows of the paired
// trees, the two copies, the matching rule (rich title, tree and parent)
// and the newer-wins change rule; inside the pass's transaction the pages
// pass stores the notes with their pages.
struct TNotesSyncThread::TNotesPass {
    TNotesSyncThread& Thread;
    TSyncDirection Direction;
    TSyncInfoList& S;
    TSyncInfoList& TreePairs;
    std::vector<std::unique_ptr<TWDNote>>& R;
    TItemInfoList& I;
    std::unordered_map<qint64, TItemInfo*>& ByID;
    std::unordered_set<qint64>& UsedIDs;
    std::unordered_set<const TWDNote*>& Removed;
    bool& RChanged;
    TWDLinkList& Links;
    std::unordered_set<qint64>& StampedNotes;
    TDateTime LoadTime;
    TNoteRunList List;
    TNoteCopy Copy;
    // The pages pass with the store of the notes and pages.
    std::function<void()> StorePages;
    // The notes' table up (with the links).
    std::function<void()> SendTable;

    // The notes that took a cloud row this run, and those that went up.
    std::unordered_set<qint64> Imported{};
    std::unordered_set<qint64> Uploaded{};
    // The paired row at hand changed: the log line says which side led.
    bool RemoteLed = false;
    // The match at hand copied the note to the row.
    bool MatchUp = false;

    TNote* NoteOf(qint64 ID) {
        TNoteRef* ref = TNoteSide::Find(List, ID);
        if (!ref) {
            const auto it = List.ByID.find(ID);
            if (it == List.ByID.end()) return nullptr;
            ref = it->second;
        }
        return List.Whole(*ref);
    }
    void DropRemote(TWDNote* r) {
        Links.DeleteLinks(r->ID);
        Removed.insert(r);
        RChanged = true;
    }
    void Download(const TWDNote& r, TNoteRef& Local) {
        if (TNote* note = List.Whole(Local)) {
            Copy.Download(r, *note);
            Imported.insert(note->idItem());
        }
    }
    void Upload(TNoteRef& Local, TWDNote& r) {
        if (TNote* note = List.Whole(Local)) {
            Copy.Upload(*note, r);
            Uploaded.insert(note->idItem());
        }
    }
    void BuildRemote(TNoteKind::TRemoteList& Remote);
    bool Matches(TNoteRef& Local, const TWDNote& r);
    void OnMatch(TNoteRef& Local, TNoteEntry& Remote);
    TNoteRef* NewNote();
    qint64 CreateRow(TNoteRef& Local);
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
    void Store();
    TNoteKind Kind();
};

void TNotesSyncThread::TNotesPass::BuildRemote(TNoteKind::TRemoteList& Remote) {
    // The rows of the paired trees, parents first; of an id the last one.
    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        if (!info->Record || ByID[info->ID] != info) continue;
        auto entry = std::make_unique<TNoteEntry>();
        entry->ID = info->ID;
        entry->Row = static_cast<TWDNote*>(info->Record);
        Remote.push_back(std::move(entry));
    }
}

bool TNotesSyncThread::TNotesPass::Matches(TNoteRef& Local, const TWDNote& r) {
    const TNote* n = Local.Note;
    return n && TreePairs.FindIDs(r.idTree, n->idTree()) && S.FindIDs(r.idParent, n->idParent());
}

void TNotesSyncThread::TNotesPass::OnMatch(TNoteRef& Local, TNoteEntry& Remote) {
    MatchUp = false;
    TNote& match = *Local.Note;
    TWDNote& r = *Remote.Row;
    if (std::abs(match.LastChanged() - r.LastChanged) <= ToleranceDays) {
        Thread.LogText(QStringLiteral("Add0 ") + Ids(match.idItem(), Remote.ID));
    } else if (Direction == sdFromVexa || (Direction == sd2Way && match.LastChanged() > r.LastChanged)) {
        Upload(Local, r);
        MatchUp = true;
        Thread.LogText(QStringLiteral("CopyNote01 ") + Ids(match.idItem(), Remote.ID));
    } else {
        Download(r, Local);
        Thread.LogText(QStringLiteral("CopyNote02 ") + Ids(Remote.ID, match.idItem()));
    }
}

TNoteRef* TNotesSyncThread::TNotesPass::NewNote() {
    TNote* note = List.L.AddNew();
    // Made by the run: no stamp of the user's to keep.
    StampedNotes.insert(note->idItem());
    return &List.Add(note->idItem(), note->LastChanged(), note);
}

qint64 TNotesSyncThread::TNotesPass::CreateRow(TNoteRef& Local) {
    TNote* note = List.Whole(Local);
    if (!note) return 0;
    qint64 id;
    do id = qAbs(NewRandomID());
    while (id == 0 || UsedIDs.count(id) > 0);
    UsedIDs.insert(id);
    auto r = std::make_unique<TWDNote>();
    r->ID = id;
    Upload(Local, *r);
    R.push_back(std::move(r));
    RChanged = true;
    return id;
}

QString TNotesSyncThread::TNotesPass::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteNote1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDNote1 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDNote2 %1").arg(Key);
    case A::NewDeleted: return QStringLiteral("DeleteNote2 %1").arg(LocalID);
    case A::NewLocal: return QStringLiteral("CopyNote1 ") + Ids(Key, LocalID);
    case A::NewRemote: return QStringLiteral("CopyNote8 ") + Ids(LocalID, Key);
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyNote2 " : "CopyNote6 ") + Ids(LocalID, Key);
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal:
        return QString::fromLatin1(RemoteLed ? "CopyNote3 " : "CopyNote7 ") + Ids(Key, LocalID);
    default: return QString();
    }
}

// Inside the pass's transaction: the pages pass stores the notes with their
// pages; the pairings of the notes that took a cloud row go in with them,
// except those of notes the user edited meanwhile.
void TNotesSyncThread::TNotesPass::Store() {
    StorePages();
    if (Thread.Checkpoint(9)) throw TNotesRunStopped{};
    std::unordered_map<TSyncInfo*, TNote*> imported;
    for (const qint64 id : Imported) {
        const qsizetype p = S.IndexOfSyncInfo(id, true);
        const auto ref = List.ByID.find(id);
        if (p >= 0 && ref != List.ByID.end() && ref->second->Note) imported[S.Get(p)] = ref->second->Note;
    }
    List.Stamps.KeepPairsOfEdited(S, imported, [this](qint64 ID) {
        Thread.LogText(QStringLiteral("NoteEditedMeanwhile %1").arg(ID));
    });
    StampPairings(imported, LoadTime, false);
}

TNoteKind TNotesSyncThread::TNotesPass::Kind() {
    TNoteKind k;
    k.LogLine = [this](const QString& Line) { Thread.LogText(Line); };
    k.Name = QStringLiteral("SyncNotes");
    // The start and count lines are the run's own.
    k.StartText = QString();
    k.PairCountText.clear();
    k.RemoteCountText.clear();
    k.NewCountText = QStringLiteral("New local ");
    k.PushCountText = QString();
    k.EditedText = QStringLiteral("NoteEditedMeanwhile");
    k.KindKey = CloudLayout::Table(CloudLayout::ckNotes).SubKey;
    k.PairDevice = Thread.idDevice();
    k.PairsLoaded = true;
    k.LoadedAt = LoadTime;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [this](int Step) { return Step == 2 || Step == 7 ? Thread.Cancelled() : Thread.Checkpoint(Step); };
    k.AfterStep = [this](int Step) {
        if (Step == 3 || Step == 5 || Step == 6) NextStatusStep();
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TNoteEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    k.BuildRemote = [this](TNoteKind::TRemoteList& Remote) { BuildRemote(Remote); };
    k.TakesPart = [](TNoteRef& Local) { return Local.Note != nullptr; };
    k.LocalMatchKey = [](TNoteRef& Local) { return Local.Note ? Local.Note->TitleHTML() : QString(); };
    k.RemoteMatchKey = [](const TNoteEntry& Remote) { return Remote.Row->Title; };
    k.Matches = [this](TNoteRef& Local, TNoteEntry& Remote) { return Matches(Local, *Remote.Row); };
    k.OnMatch = [this](TNoteRef& Local, TNoteEntry& Remote, TSyncDirection) { OnMatch(Local, Remote); };
    k.MatchSent = [this](TNoteRef&, TNoteEntry&) { return MatchUp; };
    k.RemoteChangedTest = [](const TNoteEntry& Remote, const TSyncInfo& Pair) {
        return Remote.Row->LastChanged > Pair.LastChanged + ToleranceDays;
    };
    k.RemoteModified = [](const TNoteEntry& Remote) { return Remote.Row->LastChanged; };
    k.Changed = [this](TNoteRef& Local, TNoteEntry& Remote, const TSyncInfo&, bool RemoteChanged, bool) {
        // The newer side wins, by the note as read whole.
        if (RemoteChanged) List.Whole(Local);
        RemoteLed = RemoteChanged;
        return NewerWins(Direction, RemoteChanged, TNoteSide::LastChanged(Local), Remote.Row->LastChanged);
    };
    // A pairing whose note went up takes the stamp its row went up with:
    // a change the other computer made later than that edit, though before
    // this run, is then still newer than the pairing there. The others take
    // the run's load time, as the notes' light rows were read.
    k.PairWritten = [this](TSyncInfo& Pair, TNoteRef& Local) {
        Pair.SetStoreStamp(Uploaded.count(Local.ID) ? TNoteSide::LastChanged(Local) : LoadTime);
    };
    k.NewLocal = [this](TNoteRunList&) { return NewNote(); };
    k.ToLocal = [this](TNoteEntry& Remote, TNoteRef& Local, bool) { Download(*Remote.Row, Local); };
    k.ToRemote = [this](TNoteRef& Local, TNoteEntry& Remote) { Upload(Local, *Remote.Row); };
    k.CreateRemote = [this](TNoteRef& Local) { return CreateRow(Local); };
    k.DeleteRemote = [this](TNoteEntry& Remote) { DropRemote(Remote.Row); };
    k.StoreLocal = [this](TNoteRunList&) { Store(); };
    k.SendBatch = [this] {
        SendTable();
        return Reconcile::TBatchResult{};
    };
    return k;
}

void TNotesSyncThread::StartPagesHelper(TPagesPrefetch& Prefetch, TDateTime LoadTime) {
    auto pageRows = std::make_shared<std::promise<TSyncPageScan>>();
    auto pairsRead = std::make_shared<std::promise<void>>();
    auto committed = std::make_shared<std::promise<void>>();
    Prefetch.Scan = pageRows->get_future();
    Prefetch.PairsRead = pairsRead->get_future();
    Prefetch.Committed = committed->get_future();
    Prefetch.PairStamp = LoadTime;
    Prefetch.Helper = std::async(
        std::launch::async,
        [this, pageRows, pairsRead, committed, selection = TNoteTabList(*FDB, nullptr).FSelectStr,
         pairs = Prefetch.Pairs.get(), device = idDevice(), stamp = LoadTime,
         store = Prefetch.StorePairs.get_future(), commit = Prefetch.CommitPairs.get_future()]() mutable {
            int handed = 0;
            try {
                const std::unique_ptr<TDB> db = CreateDB();
                pageRows->set_value(ScanNoteTabRowsForSync(*db, selection));
                handed = 1;
                TSyncInfoList read(*db, pairs->SyncType());
                read.Load(device, CloudLayout::Table(CloudLayout::ckNoteTabs).SubKey);
                pairs->TakeRows(read);
                pairsRead->set_value();
                handed = 2;
                if (!store.get()) return;
                TWriteTransaction tr(*db);
                pairs->StoreThrough(*db, stamp);
                if (commit.get()) {
                    tr.Commit();
                    handed = 3;
                    committed->set_value();
                } else {
                    tr.Rollback();
                }
            } catch (...) {
                if (handed == 0) pageRows->set_exception(std::current_exception());
                if (handed <= 1) pairsRead->set_exception(std::current_exception());
                if (handed <= 2) committed->set_exception(std::current_exception());
                throw;
            }
        });
}

struct TNotesSyncThread::TRun : TRunSteps {
    TNotesSyncThread& W;
    TOwnCloudSyncThread& M;
    TThreadParam& Profile;
    const TSyncDirection Direction;
    const bool DeleteItems;
    const bool ImportAllowed;
    const bool ExportAllowed;
    const QString TableName = CloudLayout::FileName(CloudLayout::ckNotes);
    const QString LinkTable = CloudLayout::FileName(CloudLayout::ckNoteLinks);
    QStringList SyncIDs;

    // The pages pass's own reads, begun below; waited for last.
    std::unique_ptr<TPagesPrefetch> Prefetch;
    // Freed in this order on every path out (step 12).
    std::vector<std::unique_ptr<TWDNote>> R;
    std::unique_ptr<TNoteTreesSyncThread> Trees;
    std::unique_ptr<TAttachmentsSyncThread> Attachments;
    std::unique_ptr<TLinksSyncThread> LinkTranslation;
    std::unique_ptr<TWDLinksSyncThread> LinkSync;
    std::unique_ptr<TWDLinksLoadThread> LinkLoad;
    std::unique_ptr<TWDLinkList> Links;
    std::unique_ptr<TNoteList> L;
    struct TFreeAll {
        TRun& Run;
        ~TFreeAll() { Run.FreeAll(); }
    } FreeAllGuard{*this};
    // A note edited in the program while the run holds the server's change
    // keeps the edit (the notes read from the database, never the new ones).
    TLoadedStamps NoteStamps;
    std::unordered_set<qint64> StampedNotes;
    struct TUnsetStamps {
        TLoadedStamps*& Stamps;
        ~TUnsetStamps() { Stamps = nullptr; }
    } UnsetStamps{W.FNoteStamps};
    // Read light first, a note keeps the light row's stamp, which the run's
    // decisions went by.
    const TSyncNoteRows* LightRows = nullptr;

    TDateTime LoadTime;
    std::future<std::vector<std::unique_ptr<TWDNote>>> Table;
    qint32 Account = 1;
    // Every note is read light first; the reconciliation below reads whole
    // only the notes it may copy, create pages in or read pages of.
    TSyncNoteRows NoteRows;
    std::future<void> NotesRead;
    TSyncInfoList* S = nullptr;
    TSyncInfoList* TreePairs = nullptr;
    qint32 DefaultCDidTree = 0;

    std::unordered_set<const TWDNote*> Removed;
    std::unordered_set<qint64> UsedIDs;
    TItemInfoList I;
    bool RChanged = false;
    std::unordered_map<qint64, TItemInfo*> ByID;
    bool Whole = false;
    std::unique_ptr<TNotesPass> Pass;

    explicit TRun(TNotesSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), M(Worker.ThreadManager()), Profile(Worker.ThreadParam()),
          Direction(Profile.Direction()), DeleteItems(Profile.DeleteItems()),
          ImportAllowed(Direction == sd2Way || Direction == sdToVexa),
          ExportAllowed(Direction == sd2Way || Direction == sdFromVexa) {
        W.FNoteStamps = &NoteStamps;
    }

    void FreeAll();
    void KeepReadNotes();
    void ReadWhole(std::vector<qint64> IDs);
    void Begin();
    bool StartHelpers();
    void ReadNotesOfRun();
    bool NotesPass();
    void SyncPages();
    void SendTable();
};

void TNotesSyncThread::TRun::FreeAll() {
    // A failure on its way out: the workers started here are waiting for
    // this one's stored event, so the run is stopped before they are
    // joined (the error itself reaches the run right after).
    if (std::uncaught_exceptions() > 0) M.SyncCancelEvent().Set();
    R.clear();
    if (Trees) Trees->Finish();
    Trees.reset();
    if (Attachments) Attachments->Finish();
    Attachments.reset();
    if (LinkTranslation) LinkTranslation->Finish();
    LinkTranslation.reset();
    SyncIDs.clear();
    if (LinkSync) LinkSync->Finish();
    LinkSync.reset();
    if (LinkLoad) LinkLoad->Finish();
    LinkLoad.reset();
    Links.reset();
    L.reset();
}

void TNotesSyncThread::TRun::KeepReadNotes() {
    for (qsizetype i = 0; i < L->Count(); ++i) {
        const TNote* note = L->Get(i);
        if (!StampedNotes.insert(note->idItem()).second) continue;
        if (LightRows)
            if (const auto light = LightRows->Rank.find(note->idItem()); light != LightRows->Rank.end()) {
                NoteStamps.Keep(note->idItem(), LightRows->Rows[light->second].LastChanged);
                continue;
            }
        NoteStamps.Keep(*note);
    }
}

// Reads notes of the run whole with their parents, all at once.
void TNotesSyncThread::TRun::ReadWhole(std::vector<qint64> IDs) {
    if (Whole) return;
    for (size_t k = 0; k < IDs.size(); ++k) {
        const auto it = NoteRows.Rank.find(IDs[k]);
        if (it == NoteRows.Rank.end()) continue;
        const qint64 parent = NoteRows.Rows[it->second].idParent;
        if (NoteRows.Rank.count(parent) && IDs.size() < NoteRows.Rows.size() * 2) IDs.push_back(parent);
    }
    LoadAccountNotesInFull(*W.FDB, *L, Account, NoteRows, std::move(IDs));
    KeepReadNotes();
}

// The trees worker, the pages' reads, the table, the light notes and the
// pairings, each begun as early as it can be.
void TNotesSyncThread::TRun::Begin() {
    LoadTime = TDateTime::Now();
    Trees = std::make_unique<TNoteTreesSyncThread>(M);
    Trees->Start();
    Prefetch = W.PrefetchPages();
    // The table comes in on a thread of its own while this one opens its
    // connection and reads the notes' pairings.
    Table = std::async(std::launch::async, [this] { return ReadNotes(W.DownloadTableData(TableName, false)); });
    // The connection and the local notes do not wait for the trees: the
    // notes are read on a connection of their own while this thread reads
    // the pairings, and so are the page rows for the pages pass. This
    // thread's connection is opened after theirs are begun. The list is
    // touched by nothing else until the notes are taken (waited for on
    // every way out, before the list goes).
    W.FDB = W.NewDB();
    W.CloseWhenDone(*W.FDB);
    L = std::make_unique<TNoteList>(*W.FDB, false);
    const bool ownAccount = Profile.Params().Values(QString(SyncParamKey::SyncCalendars)) == QLatin1String("1");
    Account = ownAccount ? Profile.idThreadParam() : 1;
    L->SetDefaultidAccount(Account);
    NotesRead = std::async(std::launch::async, [this, account = Account, loadPrivate = L->LoadPrivate()] {
        const std::unique_ptr<TDB> db = W.CreateDB();
        NoteRows = ReadAccountNoteRowsForSync(*db, account, loadPrivate);
    });
    Prefetch->Pairs = std::make_unique<TSyncInfoList>(*W.FDB, Profile.SyncType());
    // The page rows are handed over as soon as they are read, the page
    // pairings next, on the same connection, which then waits to write the
    // pairings at the end of the pages pass (TPagesPrefetch).
    W.StartPagesHelper(*Prefetch, LoadTime);
    W.OpenDB(*W.FDB);
    // Nothing but this worker writes the notes' pairings, at its end.
    W.SetSyncInfo(std::make_unique<TSyncInfoList>(*W.FDB, Profile.SyncType()));
    S = W.SyncInfo();
    S->Load(W.idDevice(), CloudLayout::Table(CloudLayout::ckNotes).SubKey);
    R = Table.get();
    LogText(QStringLiteral("WDNotes.Count %1").arg(R.size()));
}

// Once the trees are through: the links, the attachments and the rows of the paired trees.
bool TNotesSyncThread::TRun::StartHelpers() {
    if (!WaitEvent(Trees->SyncDoneEvent()) || Cancelled()) return false;
    TreePairs = Trees->SyncInfo();
    DefaultCDidTree = Trees->FDefaultCDidTree;
    if (!TreePairs) return false;
    Links = std::make_unique<TWDLinkList>(W.FDB->DatabaseName());
    LinkLoad = std::make_unique<TWDLinksLoadThread>(M, *Links, LinkTable, false);
    LinkLoad->Start();
    Attachments = std::make_unique<TAttachmentsSyncThread>(
        M, itNote, S, CloudLayout::FileName(CloudLayout::ckNoteAttachments),
        QString::fromLatin1(CloudLayout::Table(CloudLayout::ckNoteAttachments).Folder), W.FItemsStoredEvent);
    Attachments->Start();
    RChanged = CollectPairedTreeRows(R, *TreePairs, DeleteItems && ExportAllowed, *S, Removed, UsedIDs, I);
    for (qsizetype i = 0; i < I.Count(); ++i) ByID[I.Get(i)->ID] = I.Get(i);
    return true;
}

// The notes the steps below may touch, by the tests they make: those
// without a pairing or whose cloud row is gone, those changed on either
// side since their pairing was stored, the parents the cloud rows name,
// and the parents of all of those. A run that deletes notes, or whose
// order needs the notes, reads them all whole.
void TNotesSyncThread::TRun::ReadNotesOfRun() {
    NotesRead.get();
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S->Count()));
    Whole = !NoteRows.Ordered || (DeleteItems && Direction == sdToVexa);
    std::vector<qint64> wanted;
    if (!Whole) wanted = NotesToReadWhole(NoteRows, *S, ByID, I, ImportAllowed && DeleteItems, Whole);
    if (!Whole) LightRows = &NoteRows;
    if (Whole) {
        LoadAccountNotesForSync(*W.FDB, *L, Account);
        KeepReadNotes();
        LogText(QStringLiteral("NotesCount=%1").arg(L->Count()));
        L->SortByLevel(false);
    } else {
        LogText(QStringLiteral("NotesCount=%1").arg(NoteRows.Rows.size()));
    }
    ReadWhole(std::move(wanted));
    if (const qint64 tree = LocalOf(*TreePairs, DefaultCDidTree)) L->SetDefaultidTree(qint32(tree));
}

// The notes' reconciliation on the reconcile pass, with the pages pass in
// its store; false: the run stops.
bool TNotesSyncThread::TRun::NotesPass() {
    TNotesSyncThread& w = W;
    Pass.reset(new TNotesPass{.Thread = W,
                              .Direction = Direction,
                              .S = *S,
                              .TreePairs = *TreePairs,
                              .R = R,
                              .I = I,
                              .ByID = ByID,
                              .UsedIDs = UsedIDs,
                              .Removed = Removed,
                              .RChanged = RChanged,
                              .Links = *Links,
                              .StampedNotes = StampedNotes,
                              .LoadTime = LoadTime,
                              .List = {*L, NoteStamps, {}},
                              .Copy = {*S, *TreePairs, *Links, SyncIDs, DefaultCDidTree,
                                       [&w](TSyncInfoList*& Icons) { return w.GetNoteIconSyncInfo(Icons); },
                                       [this](qint64 ID) { Pass->NoteOf(ID); }, RChanged},
                              .StorePages = [this] { SyncPages(); },
                              .SendTable = [this] { SendTable(); }});
    TNoteRunList& list = Pass->List;
    if (!Whole) list.ReadWhole = [this](std::vector<qint64> IDs) { ReadWhole(std::move(IDs)); };
    // The notes read whole in the list's order, then the light ones.
    list.Adopt();
    if (!Whole)
        for (const TSyncNoteRow& row : NoteRows.Rows)
            if (!list.ByID.count(row.idNote)) list.Add(row.idNote, row.LastChanged, nullptr);
    Reconcile::TReconcileRun<TNoteEntry, ::TSyncItems, TNoteSide> run(Profile);
    try {
        return run.Pass(Pass->Kind(), list, *S).Run();
    } catch (const TNotesRunStopped&) {
        return false;
    }
}

// The pages of the reconciled notes, stored with them.
void TNotesSyncThread::TRun::SyncPages() {
    // Its rows are there once the pages pass has the page rows.
    W.FTabSyncInfo = std::move(Prefetch->Pairs);
    std::function<void(std::vector<qint64>)> readForPages;
    if (!Whole) readForPages = [this](std::vector<qint64> IDs) { ReadWhole(std::move(IDs)); };
    // A note row the run read is in the cloud already; one made now goes up
    // with the notes' table.
    W.SyncNoteTabs(*W.FDB, *L, *W.FTabSyncInfo, *S, *Links, SyncIDs, *Prefetch, Whole ? nullptr : &NoteRows,
                   readForPages, [this](qint64 CloudNote) { return ByID.count(CloudNote) == 0; });
}

// The notes are committed: the links and the notes' table go up.
void TNotesSyncThread::TRun::SendTable() {
    NextStatusStep();
    if (Cancelled()) throw TNotesRunStopped{};
    LinkSync = std::make_unique<TWDLinksSyncThread>(M, *Links, W.FDB->DatabaseName(), LinkTable, false);
    LinkSync->Start();
    if (RChanged) {
        const auto rows = RowsLeft(R, Removed);
        LogText(QStringLiteral("StoreWDNotes %1").arg(rows.size()));
        W.UploadTableData(TableName, WriteNotes(rows), false);
    }
    NextStatusStep();
}

void TNotesSyncThread::ExecuteSync() {
    LogText(QStringLiteral("SyncNotes"));
    ShowStatus(GetLangStr(1031), 17, true);
    TRun run(*this);
    if (Cancelled()) return;
    run.Begin();
    NextStatusStep();
    if (!run.StartHelpers()) return;
    run.ReadNotesOfRun();
    NextStatusStep();

    if (Cancelled() || !WaitEvent(run.LinkLoad->SyncDoneEvent())) return;
    // The notes are read: the pass starts.
    if (Checkpoint(2)) return;
    if (!run.NotesPass()) return;
    // The notes and their pairings are stored: the workers that translate
    // note ids go on.
    FItemsStoredEvent.Set();
    NextStatusStep();

    // The page pairings, written on the helper's connection as the pages
    // pass ended, are committed.
    run.Prefetch->DecideStore(true);
    run.Prefetch->DecideCommit(true);
    // Nothing more goes through this thread's connection: it closes while
    // the pairings are committed on the helper's, which closes after the
    // commit is reported.
    FDB->Close();
    run.Prefetch->Committed.get();
    run.LinkTranslation = std::make_unique<TLinksSyncThread>(run.M, run.SyncIDs);
    run.LinkTranslation->Start();
}

void RegisterNotesWorker() {
    TCloudWorkers::Register(cwNotes, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::make_unique<TNotesSyncThread>(Manager, *Stored);
    });
}
