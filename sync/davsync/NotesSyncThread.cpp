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
#include "sync/davsync/WDLinks.h"
#include "sync/davsync/WorkerSteps.h"

#include <QBuffer>
#include <QHash>
#include <algorithm>
#include <cmath>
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

// The reconciliation of the cloud rows with the notes of the run, inside
// the run's transaction.
struct TNotesSyncThread::TNotesPass {
    TNotesSyncThread& Thread;
    TSyncDirection Direction;
    bool DeleteItems;
    bool ImportAllowed;
    bool ExportAllowed;
    TSyncInfoList& S;
    TSyncInfoList& TreePairs;
    TNoteList& L;
    std::vector<std::unique_ptr<TWDNote>>& R;
    TItemInfoList& I;
    std::unordered_map<qint64, TItemInfo*>& ByID;
    std::unordered_set<qint64>& UsedIDs;
    std::unordered_set<const TWDNote*>& Removed;
    bool& RChanged;
    TWDLinkList& Links;
    std::unordered_set<qint64>& StampedNotes;
    // The light rows of the notes not read whole; null when all were.
    const TSyncNoteRows* Light;
    // Reads notes of the run whole with their parents.
    std::function<void(std::vector<qint64>)> ReadWhole;
    TNoteCopy Copy;

    // The notes read whole, by id.
    std::unordered_map<qint64, TNote*> Local{};
    // The pairings whose notes took the cloud's row, with those notes.
    std::unordered_map<TSyncInfo*, TNote*> ImportedRows{};
    // Notes whose cloud row went while their deletion does not go down.
    std::unordered_set<qint64> Excluded{};
    // The notes without a pairing, and after the cloud rows those still unmatched.
    std::vector<TNote*> New{};

    static TWDNote* Rec(TItemInfo* Info) { return static_cast<TWDNote*>(Info->Record); }
    TNote* FindLocal(qint64 ID) const {
        const auto it = Local.find(ID);
        return it == Local.end() ? nullptr : it->second;
    }
    // A note of the run, read whole or not.
    bool HasLocal(qint64 ID) const { return Local.count(ID) > 0 || (Light && Light->Rank.count(ID) > 0); }
    // The note read whole, now when it was not (with its parents).
    TNote* NoteOf(qint64 ID) {
        if (TNote* note = FindLocal(ID)) return note;
        if (!HasLocal(ID)) return nullptr;
        ReadWhole({ID});
        for (qsizetype i = 0; i < L.Count(); ++i) Local.emplace(L.Get(i)->idItem(), L.Get(i));
        return FindLocal(ID);
    }
    void DropRemote(TWDNote* r) {
        Links.DeleteLinks(r->ID);
        Removed.insert(r);
        RChanged = true;
    }
    // The pairings whose row or note is gone. False: the run stops.
    bool PrunePairs();
    // Each cloud row against its paired note, or matched with a new one.
    bool PairRows();
    // The new notes left go up (parents first), or are deleted.
    bool CreateRows();
};

bool TNotesSyncThread::TNotesPass::PrunePairs() {
    for (qsizetype p = S.Count() - 1; p >= 0; --p) {
        TSyncInfo* pair = S.Get(p);
        const auto info = ByID.find(pair->idRecord());
        const bool hasNote = HasLocal(pair->idLocalRecord());
        if (info == ByID.end() || !info->second->Record) {
            if (!hasNote) {
                S.Delete(p, true);
            } else if (ImportAllowed) {
                if (DeleteItems) {
                    Thread.LogText(QStringLiteral("DeleteNote1 %1").arg(pair->idLocalRecord()));
                    TNote* note = NoteOf(pair->idLocalRecord());
                    Local.erase(pair->idLocalRecord());
                    L.DeleteItem(note, true, true);
                    S.Delete(p, true);
                } else {
                    Excluded.insert(pair->idLocalRecord());
                }
            } else {
                S.Delete(p, true);
            }
        } else if (!hasNote) {
            if (ExportAllowed) {
                if (DeleteItems) {
                    Thread.LogText(QStringLiteral("DeleteWDNote1 %1").arg(pair->idRecord()));
                    DropRemote(Rec(info->second));
                    S.Delete(p, true);
                }
                info->second->Record = nullptr;
            } else {
                S.Delete(p, true);
            }
        }
        Thread.SetLoopPos(S.Count() - p, S.Count());
        if (Thread.Checkpoint(3)) return false;
    }
    return true;
}

bool TNotesSyncThread::TNotesPass::PairRows() {
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TNote* note = L.Get(i);
        if (Excluded.count(note->idItem()) || !Local.count(note->idItem())) continue;
        if (S.IndexOfSyncInfo(note->idItem(), true) < 0) New.push_back(note);
    }
    Thread.LogText(QStringLiteral("New local %1").arg(New.size()));
    // The new local notes by rich title, each title's in list order; a note
    // that found its cloud row is marked taken, and the rest go on to step 6.
    QHash<QString, std::vector<size_t>> newByTitle;
    for (size_t n = 0; n < New.size(); ++n) newByTitle[New[n]->TitleHTML()].push_back(n);
    std::vector<bool> taken(New.size(), false);

    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDNote* r = Rec(info);
        if (!r || ByID[info->ID] != info) continue;
        const qsizetype p = S.IndexOfSyncInfo(info->ID, false);
        if (p < 0) {
            // Tried from the last to the first.
            TNote* match = nullptr;
            size_t at = New.size();
            if (const auto titled = newByTitle.constFind(r->Title); titled != newByTitle.constEnd())
                for (auto it = titled->rbegin(); it != titled->rend(); ++it) {
                    TNote* n = New[*it];
                    if (!taken[*it] && TreePairs.FindIDs(r->idTree, n->idTree()) &&
                        S.FindIDs(r->idParent, n->idParent())) {
                        at = *it;
                        match = n;
                        break;
                    }
                }
            if (!match) {
                if (Direction != sdFromVexa) {
                    TNote* note = L.AddNew();
                    StampedNotes.insert(note->idItem());
                    Local[note->idItem()] = note;
                    Copy.Download(*r, *note);
                    S.Add(info->ID, note->idItem(), 0, QString(), QString());
                    ImportedRows[S.Get(S.Count() - 1)] = note;
                    Thread.LogText(QStringLiteral("CopyNote1 ") + Ids(info->ID, note->idItem()));
                } else if (DeleteItems) {
                    Thread.LogText(QStringLiteral("DeleteWDNote2 %1").arg(info->ID));
                    DropRemote(r);
                }
            } else {
                bool imported = false;
                if (std::abs(match->LastChanged() - r->LastChanged) > ToleranceDays) {
                    if (Direction == sdFromVexa || (Direction == sd2Way && match->LastChanged() > r->LastChanged)) {
                        Copy.Upload(*match, *r);
                        Thread.LogText(QStringLiteral("CopyNote01 ") + Ids(match->idItem(), info->ID));
                    } else {
                        Copy.Download(*r, *match);
                        imported = true;
                        Thread.LogText(QStringLiteral("CopyNote02 ") + Ids(info->ID, match->idItem()));
                    }
                } else {
                    Thread.LogText(QStringLiteral("Add0 ") + Ids(match->idItem(), info->ID));
                }
                S.Add(info->ID, match->idItem(), 0, QString(), QString());
                if (imported) ImportedRows[S.Get(S.Count() - 1)] = match;
                taken[at] = true;
            }
        } else {
            TSyncInfo* pair = S.Get(p);
            TNote* note = FindLocal(pair->idLocalRecord());
            if (!note && HasLocal(pair->idLocalRecord())) {
                // Not read whole: changed on neither side, unless it changed
                // since it was read light.
                const TSyncNoteRow& row = Light->Rows[Light->Rank.at(pair->idLocalRecord())];
                if (r->LastChanged > pair->LastChanged + ToleranceDays || row.LastChanged > pair->LastChanged)
                    note = NoteOf(pair->idLocalRecord());
            }
            if (note) {
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    if (Direction == sdFromVexa || (Direction == sd2Way && note->LastChanged() > r->LastChanged)) {
                        Copy.Upload(*note, *r);
                        Thread.LogText(QStringLiteral("CopyNote2 ") + Ids(note->idItem(), info->ID));
                    } else {
                        Copy.Download(*r, *note);
                        ImportedRows[pair] = note;
                        Thread.LogText(QStringLiteral("CopyNote3 ") + Ids(info->ID, note->idItem()));
                    }
                    pair->Changed = true;
                } else if (note->LastChanged() > pair->LastChanged) {
                    if (ExportAllowed) {
                        Copy.Upload(*note, *r);
                        Thread.LogText(QStringLiteral("CopyNote6 ") + Ids(note->idItem(), info->ID));
                    } else {
                        Copy.Download(*r, *note);
                        ImportedRows[pair] = note;
                        Thread.LogText(QStringLiteral("CopyNote7 ") + Ids(info->ID, note->idItem()));
                    }
                    pair->Changed = true;
                }
            }
        }
        Thread.SetLoopPos(k, I.Count());
        if (Thread.Checkpoint(5)) return false;
    }
    {
        size_t kept = 0;
        for (size_t n = 0; n < New.size(); ++n)
            if (!taken[n]) New[kept++] = New[n];
        New.resize(kept);
    }
    return true;
}

bool TNotesSyncThread::TNotesPass::CreateRows() {
    // Parents first, so that a new child finds its parent's cloud id.
    for (size_t n = 0; n < New.size(); ++n) {
        TNote* note = New[n];
        if (Direction != sdToVexa) {
            qint64 id;
            do id = qAbs(NewRandomID());
            while (id == 0 || UsedIDs.count(id) > 0);
            UsedIDs.insert(id);
            auto r = std::make_unique<TWDNote>();
            r->ID = id;
            S.Add(id, note->idItem(), 0, QString(), QString());
            Copy.Upload(*note, *r);
            Thread.LogText(QStringLiteral("CopyNote8 ") + Ids(note->idItem(), id));
            R.push_back(std::move(r));
            RChanged = true;
        } else if (DeleteItems) {
            Thread.LogText(QStringLiteral("DeleteNote2 %1").arg(note->idItem()));
            Local.erase(note->idItem());
            L.DeleteItem(note, true, true);
        }
        Thread.SetLoopPos(qsizetype(n), qsizetype(New.size()));
        if (Thread.Checkpoint(6)) return false;
    }
    return true;
}

void TNotesSyncThread::StartPagesHelper(TPagesPrefetch& Prefetch, TDateTime LoadTime) {
    auto pageRows = std::make_shared<std::promise<TSyncPageScan>>();
    auto pairsRead = std::make_shared<std::promise<void>>();
    auto committed = std::make_shared<std::promise<void>>();
    Prefetch.Scan = pageRows->get_future();
    Prefetch.PairsRead = pairsRead->get_future();
    Prefetch.Committed = committed->get_future();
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
    void UploadTable();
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

// The notes' reconciliation; false: the run stops.
bool TNotesSyncThread::TRun::NotesPass() {
    TNotesSyncThread& w = W;
    Pass.reset(new TNotesPass{.Thread = W,
                              .Direction = Direction,
                              .DeleteItems = DeleteItems,
                              .ImportAllowed = ImportAllowed,
                              .ExportAllowed = ExportAllowed,
                              .S = *S,
                              .TreePairs = *TreePairs,
                              .L = *L,
                              .R = R,
                              .I = I,
                              .ByID = ByID,
                              .UsedIDs = UsedIDs,
                              .Removed = Removed,
                              .RChanged = RChanged,
                              .Links = *Links,
                              .StampedNotes = StampedNotes,
                              .Light = Whole ? nullptr : &NoteRows,
                              .ReadWhole = [this](std::vector<qint64> IDs) { ReadWhole(std::move(IDs)); },
                              .Copy = {*S, *TreePairs, *Links, SyncIDs, DefaultCDidTree,
                                       [&w](TSyncInfoList*& Icons) { return w.GetNoteIconSyncInfo(Icons); },
                                       [this](qint64 ID) { Pass->NoteOf(ID); }, RChanged}});
    for (qsizetype i = 0; i < L->Count(); ++i) Pass->Local[L->Get(i)->idItem()] = L->Get(i);
    if (!Pass->PrunePairs()) return false;
    NextStatusStep();
    if (!Pass->PairRows()) return false;
    NextStatusStep();
    if (!Pass->CreateRows()) return false;
    NextStatusStep();
    return true;
}

void TNotesSyncThread::TRun::UploadTable() {
    if (!RChanged) return;
    std::vector<const TWDNote*> rows;
    for (const auto& r : R)
        if (!Removed.count(r.get())) rows.push_back(r.get());
    LogText(QStringLiteral("StoreWDNotes %1").arg(rows.size()));
    W.UploadTableData(TableName, WriteNotes(rows), false);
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
    TWriteTransaction transaction(*FDB);
    if (!run.NotesPass()) return;
    std::unordered_map<TSyncInfo*, TNote*>& importedRows = run.Pass->ImportedRows;

    if (Cancelled()) return;
    // Its rows are there once the pages pass has the page rows.
    FTabSyncInfo = std::move(run.Prefetch->Pairs);
    std::function<void(std::vector<qint64>)> readForPages;
    if (!run.Whole) readForPages = [&run](std::vector<qint64> IDs) { run.ReadWhole(std::move(IDs)); };
    SyncNoteTabs(*FDB, *run.L, *FTabSyncInfo, *run.S, *run.Links, run.SyncIDs, *run.Prefetch,
                 run.Whole ? nullptr : &run.NoteRows, readForPages);
    if (Checkpoint(9)) return;
    run.NoteStamps.KeepPairsOfEdited(*run.S, importedRows, [this](qint64 ID) { LogText(QStringLiteral("NoteEditedMeanwhile %1").arg(ID)); });
    transaction.Commit();
    StampPairings(importedRows, run.LoadTime, false);
    importedRows.clear();
    run.L.reset();
    FItemsStoredEvent.Set();
    NextStatusStep();

    if (Cancelled()) return;
    run.LinkSync = std::make_unique<TWDLinksSyncThread>(run.M, *run.Links, FDB->DatabaseName(), run.LinkTable, false);
    run.LinkSync->Start();
    run.UploadTable();
    NextStatusStep();

    if (Cancelled()) return;
    run.S->Store(true, false, run.LoadTime);
    // The page pairings, written on the helper's connection as the pages
    // pass ended (decided there already), are committed.
    NextStatusStep();
    run.Prefetch->DecideStore(true);
    run.Prefetch->DecideCommit(true);
    // Nothing more goes through this thread's connection: it closes while
    // the pairings are committed on the helper's, which closes after the
    // commit is reported.
    FDB->Close();
    run.Prefetch->Committed.get();
    run.LinkTranslation = std::make_unique<TLinksSyncThread>(run.M, run.SyncIDs);
    run.LinkTranslation->Start();
    LogText(QStringLiteral("SyncNotes OK"));
}

void RegisterNotesWorker() {
    TCloudWorkers::Register(cwNotes, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::make_unique<TNotesSyncThread>(Manager, *Stored);
    });
}
