#pragma once
// The three passes every iPhone kind runs, as one skeleton: a kind hands
// over its hooks (load, filter, key, hash, match, both copies, delete,
// labels) and the skeleton pairs, copies and keeps the rows. Only the
// reconciliation units include this.

#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "sync/iphone/iPhoneReconcile.h"
#include "sync/iphone/iPhoneServerExt.h"
#include "sync/iphone/iPhoneSync.h"
#include "core/items/SyncDecisions.h"
#include "sync/framework/LoadedStamps.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <type_traits>
#include <vector>

namespace iPhoneSync {

// The conflict record of the iPhone kinds: the window's fields and the
// phone record of the step's kind (only that one set). The run's conflict
// list holds the window's part; the record goes beside it, by index
// (TiPhoneSync::FNotSyncedRecords).
struct TSyncItems : ::TSyncItems {
    TiPSEvent* Event = nullptr;
    TiPSContact* Contact = nullptr;
    TiPSPassword* Password = nullptr;
    TiPSTask* Task = nullptr;
};

template <class TItem, class TRecord> struct TKindHooks {
    qint32 idDatabase = 0;
    // Hash kinds keep the record's hash in the row; the others compare times.
    bool HashKind = false;
    // Records created by the third pass are sent at once and paired with
    // their final key; the others wait for the batch (pending rows).
    bool SendAtOnce = false;

    // Server log lines; a count label is followed by the count.
    QString StartLine, ItemsCountLabel, RowsCountLabel, PhoneCountLabel, StoreLine, EndLine;
    // Optional counts: rows left after the first pass, new items before and
    // after the second pass (to the thread log when NewItemsInThreadLog).
    QString RowsLeftLabel, NewItemsLabel;
    bool NewItemsInThreadLog = false;
    // Thread log item lines; empty: no line.
    QString Delete1Label, Delete2Label, Add1Label, Add2Label, PhoneDelete2Label, Add3Label, Delete3Label;
    // Change-time kinds: the copy lines "Copy01 " … "Copy4 ".
    bool CopyLines = false;

    std::function<void()> Load;
    std::function<qsizetype()> ItemCount;
    std::function<TItem*(qsizetype)> Item;
    std::function<qint64(const TItem&)> LocalID;
    std::function<TDateTime(const TItem&)> ItemChanged;
    // Null: every item may be exported.
    std::function<bool(const TItem&)> MayExport;
    // Null: every unpaired item counts as new.
    std::function<bool(const TItem&)> NewFilter;

    std::function<qsizetype()> RecordCount;
    std::function<TRecord*(qsizetype)> Record;
    // Null: every record is taken in.
    std::function<bool(const TRecord&)> Filter;
    std::function<qint64(const TRecord&)> Key;
    std::function<qint32(const TRecord&)> Hash;
    std::function<TDateTime(const TRecord&)> RecordChanged;
    std::function<QString(const TRecord&)> PhoneID;
    // Whether a record sent at once has its identifier from the phone.
    std::function<bool(const TRecord&)> Confirmed;

    std::function<bool(const TRecord&, TItem&)> Match;
    // Optional: a text that is equal for every record and item Match could
    // pair (the compared fields joined). With both set, the search for a
    // new record's match looks only at the new items of the same text,
    // instead of comparing the record with every new item.
    std::function<QString(const TRecord&)> RecordMatchKey;
    std::function<QString(TItem&)> ItemMatchKey;
    // Copies and marks the record for sending (or sends it at once); false
    // when the record may not be changed and nothing was copied.
    std::function<bool(TItem&, TRecord&)> ToPhone;
    std::function<void(TRecord&, TItem&)> FromPhone;
    std::function<TItem*()> AddItem;
    std::function<TRecord*()> NewRecord;
    // In transaction 1; the item leaves the list.
    std::function<void(TItem&)> DeleteItem;
    // Whether the item is still in the list after DeleteItem (the delete
    // was refused: the item is read-only for the user). Item is only
    // compared, never read.
    std::function<bool(qint64 LocalID, const TItem* Item)> Listed;
    // Batched.
    std::function<void(TRecord&)> DeleteRecord;
    std::function<void()> Store;
    // Optional, item kinds: the working list. An item the user edits in the
    // program while the step runs (its stored stamp moved since the load)
    // leaves the list before the store, unwritten; its pairing keeps its
    // stored state and its conflict goes, so the next run sees both sides
    // changed.
    std::function<TVexaItemList*()> List;
    // The stored change stamps of the kind's items, read just before the
    // store (outside transaction 1's own changes).
    std::function<QHash<qint64, TDateTime>()> StoredStamps;
    // Item kinds: the run compares the stamps read through the kind's view
    // just before it stores the rows (-1: none).
    int StampItemType = -1;

    // Change-time kinds with conflicts: the list the run shows, and the
    // phone record of each of its entries, by index.
    TiPhoneNotSynced* NotSynced = nullptr;
    std::vector<void*>* NotSyncedRecords = nullptr;
    // Fills Title2 and Text2 of a conflict from the phone's version.
    std::function<void(TRecord&, ::TSyncItems&)> ConflictTexts;

    // Kind rules beside the outline.
    // A row the first pass leaves alone.
    std::function<bool(const TSyncInfo&)> KeepRow;
    // A new phone record without a match; true when the kind settled it.
    std::function<bool(TRecord&, const TiPhoneItemInfo&)> Unmatched;
    // A paired record; true when the kind settled it.
    std::function<bool(TRecord&, TSyncInfo&, const TiPhoneItemInfo&)> Paired;
    // Events, contacts, to-do lists, to-dos and entries stop between the
    // items of the third pass.
    bool CancelInThirdPass = false;
    // Replaces the outline's third pass.
    std::function<void(std::vector<TItem*>& NewItems)> ThirdPass;
    std::function<void()> AfterFirstPass;
    // After the third pass, before the store.
    std::function<void()> AfterThirdPass;
};

// One step of a kind over the rows handed over. False when cancelled: the
// transaction is rolled back and nothing of the kind is stored.
template <class TItem, class TRecord> class TKindStep {
public:
    TKindStep(TiPhoneSync& Run, TSyncInfoList& Rows, TKindHooks<TItem, TRecord>& Hooks) : FRun(Run), FRows(Rows), H(Hooks) {}

    bool Execute() {
        FRun.LogOut(H.StartLine);
        FLoadTime = TDateTime::Now();
        H.Load();
        FRun.LogOut(H.ItemsCountLabel + QString::number(H.ItemCount()));
        FRows.Load(FRun.FidDevice, H.idDatabase);
        FRun.LogOut(H.RowsCountLabel + QString::number(FRows.Count()));
        const qsizetype records = H.RecordCount();
        for (qsizetype i = 0; i < records; ++i) {
            TRecord* r = H.Record(i);
            if (H.Filter && !H.Filter(*r)) continue;
            FSnapshot.Add(H.Key(*r), H.HashKind ? qint64(H.Hash(*r)) : 0, r);
        }
        FRun.LogOut(H.PhoneCountLabel + QString::number(records));
        for (qsizetype i = 0; i < H.ItemCount(); ++i) {
            TItem* item = H.Item(i);
            FItems.insert(H.LocalID(*item), item);
            FLoadedStamps.insert(H.LocalID(*item), H.ItemChanged(*item));
        }
        if (H.List) FStamps.Keep(*H.List());

        TWriteTransaction tr(*FRun.FDB);
        if (!FirstPass()) return false;
        if (!H.RowsLeftLabel.isEmpty()) FRun.LogOut(H.RowsLeftLabel + QString::number(FRows.Count()));
        if (H.AfterFirstPass) H.AfterFirstPass();
        CollectNewItems();
        NewItemsCount();
        if (!SecondPass()) return false;
        NewItemsCount();
        if (H.ThirdPass) H.ThirdPass(FNewItems);
        else if (!ThirdPass()) return false;
        if (H.AfterThirdPass) H.AfterThirdPass();

        FRun.LogOut(H.StoreLine);
        if (H.List) LeaveOutEdited(*H.List());
        StampRows();
        H.Store();
        tr.Commit();
        if (H.StampItemType >= 0) {
            TiPhoneSync::TRowStamps stamps;
            stamps.LoadTime = FLoadTime;
            stamps.ItemType = H.StampItemType;
            for (auto it = FItems.cbegin(); it != FItems.cend(); ++it) stamps.Left.insert(it.key(), H.ItemChanged(*it.value()));
            FRun.KeepRowStamps(FRows, std::move(stamps));
        }
        FRun.LogOut(H.EndLine);
        return true;
    }

    void NewItemsCount() {
        if (H.NewItemsLabel.isEmpty()) return;
        const QString line = H.NewItemsLabel + QString::number(FNewItems.size());
        if (H.NewItemsInThreadLog) AddLog(line);
        else FRun.LogOut(line);
    }

    TiPhoneSync& Run() { return FRun; }
    TSyncInfoList& Rows() { return FRows; }
    std::vector<TItem*>& NewItems() { return FNewItems; }
    // Whether the item has a row (the local side only).
    bool Paired(qint64 LocalID) const { return FRows.IndexOfSyncInfo(LocalID, true) >= 0; }
    void Line(const QString& Label, const QString& A, const QString& B = QString()) {
        if (Label.isEmpty()) return;
        AddLog(B.isNull() ? Label + A : Label + A + QLatin1Char(' ') + B);
    }
    // A pairing for a record sent at once; none when the phone refused it
    // or gave it no identifier, so the next run offers the item again.
    void PairSentRecord(TRecord& R, qint64 LocalID, qint32 Hash, const QString& What) {
        if (!H.Confirmed(R)) {
            AddLog(QStringLiteral("Not stored on the phone: ") + What);
            FRun.LogOut(QStringLiteral("Not stored on the phone: ") + What);
            return;
        }
        FRows.Add(H.Key(R), LocalID, Hash, QString(), QString());
    }

private:
    TItem* ItemOf(qint64 ID) const { return FItems.value(ID, nullptr); }
    // The items again from the list, after a delete that may have freed
    // more than the one item; those the pass removed stay out.
    void RebuildItems() {
        FItems.clear();
        FLive.clear();
        for (qsizetype i = 0; i < H.ItemCount(); ++i) {
            TItem* item = H.Item(i);
            FLive.insert(item);
            if (!FRemoved.contains(H.LocalID(*item))) FItems.insert(H.LocalID(*item), item);
        }
    }
    bool MayExport(const TItem& Item) const { return !H.MayExport || H.MayExport(Item); }
    void Drop(qsizetype Row) { FRows.Delete(Row, true); }

    bool FirstPass() {
        const bool delFlag = FRun.FDeleteItems;
        const TSyncDirection dir = FRun.FDirection;
        for (qsizetype i = FRows.Count() - 1; i >= 0; --i) {
            TSyncInfo& row = *FRows.Get(i);
            if (!(H.KeepRow && H.KeepRow(row))) {
                const qsizetype s = FSnapshot.IndexOf(row.idRecord());
                TItem* item = ItemOf(row.idLocalRecord());
                if (s < 0 && !item) {
                    Drop(i);
                } else if (s < 0) {
                    if (dir == sdFromVexa) {
                        Drop(i);
                    } else if (delFlag && MayExport(*item)) {
                        const qint64 id = row.idLocalRecord();
                        Line(H.Delete1Label, QString::number(id));
                        FRemoved.insert(id);
                        H.DeleteItem(*item);
                        // A refused delete leaves the item: without its pairing
                        // it counts as new in this very step.
                        if (H.Listed && H.Listed(id, item)) FRemoved.remove(id);
                        // The delete may have taken items below it too.
                        RebuildItems();
                        Drop(i);
                    } else {
                        FItems.remove(row.idLocalRecord());
                        FRemoved.insert(row.idLocalRecord());
                        FTakenOut.insert(item);
                        ForgetRow(i);
                    }
                } else if (!item) {
                    TRecord* r = static_cast<TRecord*>(FSnapshot[s]->Record);
                    if (dir == sdToVexa) {
                        Drop(i);
                    } else if (delFlag) {
                        Line(H.Delete2Label, H.PhoneID(*r));
                        H.DeleteRecord(*r);
                        FSnapshot.Settle(s);
                        Drop(i);
                    } else {
                        FSnapshot.Settle(s);
                        ForgetRow(i);
                    }
                }
            }
            if (FRun.Cancelled()) return false;
        }
        return true;
    }

    // The entry leaves the list; its stored row stays as it is.
    void ForgetRow(qsizetype Row) { FRows.Forget(Row); }

    void CollectNewItems() {
        for (qsizetype i = 0; i < H.ItemCount(); ++i) {
            TItem* item = H.Item(i);
            if (FTakenOut.contains(item) || !FItems.contains(H.LocalID(*item))) continue;
            if (!MayExport(*item) || (H.NewFilter && !H.NewFilter(*item))) continue;
            if (!Paired(H.LocalID(*item))) FNewItems.push_back(item);
        }
    }

    // The last new item (in list order) that matches R, marked as taken;
    // the taken ones leave the list when the second pass ends
    // (DropTakenItems), so a search never shifts the list.
    TItem* TakeMatch(const TRecord& R) {
        if (H.RecordMatchKey && H.ItemMatchKey) {
            if (!FMatchIndexBuilt) {
                for (size_t i = 0; i < FNewItems.size(); ++i) FMatchIndex[H.ItemMatchKey(*FNewItems[i])].push_back(i);
                FMatchIndexBuilt = true;
            }
            const auto bucket = FMatchIndex.find(H.RecordMatchKey(R));
            if (bucket == FMatchIndex.end()) return nullptr;
            std::vector<size_t>& at = bucket.value();
            for (size_t k = at.size(); k-- > 0;) {
                const size_t i = at[k];
                if (FTaken[i] || !H.Match(R, *FNewItems[i])) continue;
                FTaken[i] = true;
                at.erase(at.begin() + qsizetype(k));
                return FNewItems[i];
            }
            return nullptr;
        }
        for (size_t i = FNewItems.size(); i-- > 0;)
            if (!FTaken[i] && H.Match(R, *FNewItems[i])) {
                FTaken[i] = true;
                return FNewItems[i];
            }
        return nullptr;
    }

    void DropTakenItems() {
        size_t kept = 0;
        for (size_t i = 0; i < FNewItems.size(); ++i)
            if (!FTaken[i]) FNewItems[kept++] = FNewItems[i];
        FNewItems.resize(kept);
        FTaken.assign(kept, false);
        FMatchIndex.clear();
        FMatchIndexBuilt = false;
    }

    bool SecondPass() {
        FTaken.assign(FNewItems.size(), false);
        const bool done = MatchAndCopy();
        DropTakenItems();
        return done;
    }

    bool MatchAndCopy() {
        const TSyncDirection dir = FRun.FDirection;
        for (qsizetype s = 0; s < FSnapshot.Count(); ++s) {
            const TiPhoneItemInfo& info = *FSnapshot[s];
            if (info.Settled) continue;
            TRecord& r = *static_cast<TRecord*>(info.Record);
            const qsizetype rowIndex = FRows.IndexOfSyncInfo(info.Key, false);
            if (rowIndex < 0) {
                if (TItem* match = TakeMatch(r)) {
                    FRows.Add(info.Key, H.LocalID(*match), H.HashKind ? qint32(info.Hash) : 0, QString(), QString());
                    Line(H.Add1Label, H.PhoneID(r), QString::number(H.LocalID(*match)));
                } else if (H.Unmatched && H.Unmatched(r, info)) {
                } else if (dir != sdFromVexa) {
                    TItem* item = H.AddItem();
                    H.FromPhone(r, *item);
                    FItems.insert(H.LocalID(*item), item);
                    FRows.Add(info.Key, H.LocalID(*item), H.HashKind ? H.Hash(r) : 0, QString(), QString());
                    Line(H.Add2Label, H.PhoneID(r), QString::number(H.LocalID(*item)));
                } else if (FRun.FDeleteItems && H.DeleteRecord) {
                    Line(H.PhoneDelete2Label, H.PhoneID(r));
                    H.DeleteRecord(r);
                }
            } else {
                TSyncInfo& row = *FRows.Get(rowIndex);
                if (!(H.Paired && H.Paired(r, row, info))) {
                    if (H.HashKind) PairedHashKind(r, row, info);
                    else PairedChangeTime(r, row);
                }
            }
            if (FRun.Cancelled()) return false;
        }
        return true;
    }

    void PairedHashKind(TRecord& R, TSyncInfo& Row, const TiPhoneItemInfo& Info) {
        TItem* item = ItemOf(Row.idLocalRecord());
        if (!item || !MayExport(*item)) return;
        const bool phone = qint32(Info.Hash) != Row.Hash();
        const bool database = DatabaseChanged(H.ItemChanged(*item), Row.LastChanged);
        if (!phone && !database) return;
        const TSyncDirection dir = FRun.FDirection;
        if (dir == sdFromVexa || (dir == sd2Way && database)) {
            // An immutable record keeps its row as it is.
            if (!H.ToPhone(*item, R)) return;
            Row.SetHash(H.Hash(R));
        } else {
            H.FromPhone(R, *item);
            Row.SetHash(qint32(Info.Hash));
        }
        // Restamped after every copy, even when the hash stays: otherwise
        // the item looks changed for ever and wins every later run.
        Row.Changed = true;
    }

    void CopyLine(const QString& Label, const QString& A, const QString& B) {
        if (H.CopyLines) Line(Label, A, B);
    }

    void CopyToPhone(TItem& Item, TRecord& R, TSyncInfo& Row) {
        if (!H.ToPhone(Item, R)) return;
        Row.Changed = true;
        // Until the phone confirms it the row keeps its stamp (the run's
        // finalising reads this).
        Row.PRecord = &R;
    }
    void CopyFromPhone(TRecord& R, TItem& Item, TSyncInfo& Row) {
        H.FromPhone(R, Item);
        Row.Changed = true;
    }

    void PairedChangeTime(TRecord& R, TSyncInfo& Row) {
        TItem* item = ItemOf(Row.idLocalRecord());
        if (!item || !MayExport(*item)) return;
        const bool phone = PhoneChanged(H.RecordChanged(R), Row.LastChanged);
        const bool database = DatabaseChanged(H.ItemChanged(*item), Row.LastChanged);
        const TSyncDirection dir = FRun.FDirection;
        const QString local = QString::number(Row.idLocalRecord()), remote = H.PhoneID(R);
        if (phone && database && dir == sd2Way) {
            if (Settings::Sync::ConflictReplace.Get()) {
                if (H.ItemChanged(*item).Value() > H.RecordChanged(R).Value()) {
                    CopyLine(QStringLiteral("Copy01 "), local, remote);
                    CopyToPhone(*item, R, Row);
                } else {
                    CopyLine(QStringLiteral("Copy02 "), remote, local);
                    CopyFromPhone(R, *item, Row);
                }
            } else {
                CopyLine(QStringLiteral("Copy0 "), remote, local);
                if constexpr (std::is_base_of_v<TVexaItem, TItem>) {
                    ::TSyncItems conflict;
                    conflict.Item1 = static_cast<TVexaItem*>(item);
                    conflict.LastChanged2 = H.RecordChanged(R);
                    H.ConflictTexts(R, conflict);
                    H.NotSynced->push_back(std::move(conflict));
                    H.NotSyncedRecords->push_back(&R);
                }
            }
        } else if (phone && dir == sdFromVexa) {
            CopyLine(QStringLiteral("Copy1 "), local, remote);
            CopyToPhone(*item, R, Row);
        } else if (phone) {
            CopyLine(QStringLiteral("Copy2 "), remote, local);
            CopyFromPhone(R, *item, Row);
        } else if (database && dir != sdToVexa) {
            CopyLine(QStringLiteral("Copy3 "), local, remote);
            CopyToPhone(*item, R, Row);
        } else if (database) {
            CopyLine(QStringLiteral("Copy4 "), remote, local);
            CopyFromPhone(R, *item, Row);
        }
    }

    bool ThirdPass() {
        const TSyncDirection dir = FRun.FDirection;
        for (size_t n = 0; n < FNewItems.size(); ++n) {
            TItem* item = FNewItems[n];
            const qint64 id = H.LocalID(*item);
            if (dir != sdToVexa) {
                TRecord* r = H.NewRecord();
                H.ToPhone(*item, *r);
                if (H.SendAtOnce) {
                    PairSentRecord(*r, id, H.HashKind ? H.Hash(*r) : 0, QString::number(id));
                    Line(H.Add3Label, QString::number(id), H.PhoneID(*r));
                } else {
                    Line(H.Add3Label, QString::number(id), H.PhoneID(*r));
                    FRows.Get(FRows.Add(0, id, 1, QString(), QString()))->PRecord = r;
                }
            } else if (FRun.FDeleteItems) {
                Line(H.Delete3Label, QString::number(id));
                FRemoved.insert(id);
                H.DeleteItem(*item);
                // Items below it may have gone with it: they leave the pass.
                RebuildItems();
                FNewItems.erase(std::remove_if(FNewItems.begin() + qsizetype(n) + 1, FNewItems.end(),
                                               [this](TItem* i) { return !FLive.contains(i); }),
                                FNewItems.end());
            }
            if (H.CancelInThirdPass && FRun.Cancelled()) return false;
        }
        return true;
    }

    void LeaveOutEdited(TVexaItemList& List) {
        // A series' occurrences go with it.
        if (FStamps.LeaveOutEdited(List, List.ItemType() == itTask).isEmpty()) return;
        for (qsizetype i = 0; i < FRows.Count(); ++i) {
            TSyncInfo& row = *FRows.Get(i);
            if (!FStamps.LeftOut(row.idLocalRecord()) || (!row.IsNew && !row.Changed)) continue;
            FRun.LogOut(QStringLiteral("EditedMeanwhile ") + QString::number(row.idLocalRecord()));
            TLoadedStamps::KeepPairOfEdited(FRows, row);
        }
        if (!H.NotSynced) return;
        for (size_t i = H.NotSynced->size(); i-- > 0;) {
            const auto* item = std::get_if<TVexaItem*>(&(*H.NotSynced)[i].Item1);
            if (!item || !*item || !FStamps.LeftOut((*item)->idItem())) continue;
            H.NotSynced->erase(H.NotSynced->begin() + qsizetype(i));
            if (H.NotSyncedRecords && i < H.NotSyncedRecords->size())
                H.NotSyncedRecords->erase(H.NotSyncedRecords->begin() + qsizetype(i));
        }
    }

    // A row whose item was changed elsewhere after the load (the stored
    // stamp is later than the loaded one) takes the time before the load as
    // its stamp, so the change is carried at the next run instead of lost.
    void StampRows() {
        QHash<qint64, TDateTime> stored;
        if (!H.StoredStamps) return;
        stored = H.StoredStamps();
        for (qsizetype i = 0; i < FRows.Count(); ++i) {
            TSyncInfo& row = *FRows.Get(i);
            if (!row.IsNew && !row.Changed) continue;
            const auto s = stored.constFind(row.idLocalRecord());
            const auto l = FLoadedStamps.constFind(row.idLocalRecord());
            if (s != stored.constEnd() && l != FLoadedStamps.constEnd() && s->Value() > l->Value()) row.SetStoreStamp(FLoadTime);
        }
    }

    TiPhoneSync& FRun;
    TSyncInfoList& FRows;
    TKindHooks<TItem, TRecord>& H;
    TiPhoneItemInfoList FSnapshot;
    QHash<qint64, TItem*> FItems;
    QSet<TItem*> FTakenOut;
    QSet<qint64> FRemoved;
    QSet<const TItem*> FLive;
    std::vector<TItem*> FNewItems;
    // The second pass: which new items a match took, and the new items by
    // their match text (positions in FNewItems, in list order).
    std::vector<bool> FTaken;
    QHash<QString, std::vector<size_t>> FMatchIndex;
    bool FMatchIndexBuilt = false;
    QHash<qint64, TDateTime> FLoadedStamps;
    // Keeps the items LeaveOutEdited takes out of the list alive until the step ends.
    TLoadedStamps FStamps;
    TDateTime FLoadTime;
};

} // namespace iPhoneSync
