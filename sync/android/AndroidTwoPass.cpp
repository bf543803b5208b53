#include "sync/android/AndroidTwoPass.h"

#include "core/items/SyncInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Status.h"
#include "sync/android/AndroidExtRecords.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"

namespace {

QString Num(qint64 Value) { return QString::number(Value); }

bool Takes(const TAnSTwoPassKind& K, TVexaItem& Item) { return !K.InRange || K.InRange(Item); }

// Inside the run's open transaction, just before the working list is stored.
void LeaveOutEdited(TAndroidSync& Run, TVexaItemList& List, TAnSTwoPassState& State,
                    AndroidSync::TNotSynced& NotSynced) {
    // A series' occurrences go with it.
    const QSet<qint64> edited = State.Loaded.LeaveOutEdited(List, List.ItemType() == itTask);
    if (!edited.isEmpty()) AnSKeepPairsOfLeftOut(Run, *Run.FSyncInfo, State, NotSynced);
}

} // namespace

void AnSKeepPairsOfLeftOut(TAndroidSync& Run, TSyncInfoList& Rows, TAnSTwoPassState& State,
                           AndroidSync::TNotSynced& NotSynced) {
    for (qsizetype i = 0; i < Rows.Count(); ++i) {
        TSyncInfo& row = *Rows[i];
        const qint64 id = row.idLocalRecord();
        if (!State.Loaded.LeftOut(id)) continue;
        State.Out.insert(id);
        if (!row.IsNew && !row.Changed) continue;
        Run.LogOut(QStringLiteral("EditedMeanwhile ") + Num(id));
        TLoadedStamps::KeepPairOfEdited(Rows, row);
    }
    std::erase_if(NotSynced, [&](const AndroidSync::TSyncItems& C) {
        const auto* item = std::get_if<TVexaItem*>(&C.Item1);
        return item && *item && State.Loaded.LeftOut((*item)->idItem());
    });
}

QString AnSFirstPass(TAndroidSync& Run, TAnSTwoPassKind& K, TAnSTwoPassState& State) {
    TSyncInfoList& rows = *Run.FSyncInfo;
    TAndroidItemInfoList& info = *Run.FItemInfo;
    TVexaItemList& list = *K.List;
    const bool toPhone = Run.FDirection == sdFromVexa;
    const bool fromPhone = Run.FDirection == sdToVexa;
    const bool both = Run.FDirection == sd2Way;
    QStringList load;

    State.Loaded.Keep(list);
    Run.LogOut(K.ItemsCount + Num(list.Count() - State.Out.size()));
    Run.LogOut(QStringLiteral("SyncInfoCount=") + Num(rows.Count()));
    Run.LogOut(K.PhoneCount + Num(qint64(K.Phone.size())));

    for (TAnSVexaItem* phone : K.Phone) {
        const qsizetype r = rows.IndexOfSyncInfo(phone->ID(), false);
        if (r < 0) {
            if (toPhone) {
                if (Run.FDeleteItems) {
                    Run.LogOut(QStringLiteral("Delete1 ") + Num(phone->ID()));
                    phone->Delete(true);
                }
                continue;
            }
            info.Add(phone->ID(), phone, TAndroidItemInfo::isNewOnPhone);
            load << Num(phone->ID());
        } else {
            info.Add(phone->ID(), phone, TAndroidItemInfo::isPaired)->Row = rows[r];
        }
    }
    Run.LogOut(QStringLiteral("ItemInfoCount=") + Num(info.Count()));

    const qsizetype rowCount = rows.Count();
    for (qsizetype i = rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = rows[i];
        qsizetype si = info.IndexOf(row->idRecord());
        if (si >= 0 && info.Get(si)->Row != row) si = -1;
        TAndroidItemInfo* rec = si >= 0 ? info.Get(si) : nullptr;
        TVexaItem* item = list.FindItem(row->idLocalRecord());
        if (item && State.Out.contains(item->idItem())) item = nullptr;
        if (rec && item) {
            State.RowOf.insert(item->idItem(), row);
        } else if (rec) {
            auto* phone = static_cast<TAnSVexaItem*>(rec->PhoneItem);
            if (fromPhone) {
                rec->State = TAndroidItemInfo::isNewOnPhone;
                rec->Row = nullptr;
                load << Num(phone->ID());
                rows.Delete(i, true);
            } else if (Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("Delete3 ") + Num(phone->ID()));
                phone->Delete(true);
                info.Delete(si);
                rows.Delete(i, true);
            } else {
                info.Delete(si); // the row stays as stored
            }
        } else if (!item) {
            rows.Delete(i, true);
        } else if (toPhone) {
            rows.Delete(i, true); // the item goes as new in the second pass
        } else if (Run.FDeleteItems && item->CanExport() && Takes(K, *item)) {
            Run.LogOut(QStringLiteral("Delete2 ") + Num(item->idItem()));
            State.Out.insert(item->idItem());
            rows.Delete(i, true);
            K.DeleteLocal(*item, false);
        } else {
            State.Out.insert(item->idItem()); // the row stays as stored
        }
        SetStatusPos(int(rowCount - i), int(rowCount));
        if (Run.SyncCancelled()) return QString();
    }
    Run.LogOut(QStringLiteral("SyncInfoCount=") + Num(rows.Count()));
    NextStatusStep();

    // Snapshot records of pairs with nothing to do go after the walk, all at
    // once: the walk looks records up by key.
    QSet<qsizetype> settled;
    std::vector<TVexaItem*> items;
    items.reserve(size_t(list.Count()));
    for (qsizetype i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    for (qsizetype i = qsizetype(items.size()) - 1; i >= 0; --i) {
        TVexaItem* item = items[size_t(i)];
        const qint64 id = item->idItem();
        if (State.Out.contains(id) || !item->CanExport() || !Takes(K, *item)) continue;
        if (TSyncInfo* row = State.RowOf.value(id)) {
            const qsizetype si = info.IndexOf(row->idRecord());
            TAndroidItemInfo* rec = si >= 0 ? info.Get(si) : nullptr;
            if (!rec) continue;
            rec->Item = item;
            auto* phone = static_cast<TAnSVexaItem*>(rec->PhoneItem);
            const bool phoneChanged = AnSPhoneChanged(phone->UpdatedTime(), row->LastChanged);
            const bool dbChanged = AnSDatabaseChanged(item->LastChanged(), row->LastChanged);
            const QString pair = Num(id) + QStringLiteral("  ") + Num(phone->ID());
            const auto copied = [&] {
                if (!K.KeepCopied) State.Out.insert(id);
            };
            if (phoneChanged && dbChanged && both && K.NoConflicts &&
                phone->UpdatedTime().Value() < item->LastChanged().Value()) {
                Run.LogOut(QStringLiteral("Copy1 ") + pair);
                K.ToPhone(*item, *phone);
                copied();
            } else if (phoneChanged && dbChanged && both && !K.NoConflicts) {
                rec->State = TAndroidItemInfo::isConflict;
                load << Num(phone->ID());
            } else if (phoneChanged && toPhone) {
                Run.LogOut(QStringLiteral("Copy2 ") + pair);
                K.ToPhone(*item, *phone);
                copied();
            } else if (phoneChanged) {
                rec->State = TAndroidItemInfo::isTakePhone;
                load << Num(phone->ID());
            } else if (dbChanged && !fromPhone) {
                Run.LogOut(QStringLiteral("Copy3 ") + pair);
                K.ToPhone(*item, *phone);
                copied();
            } else if (dbChanged) {
                rec->State = TAndroidItemInfo::isTakePhone;
                load << Num(phone->ID());
            } else {
                copied();
                settled.insert(si);
                continue;
            }
            row->Changed = true;
        } else if (fromPhone) {
            State.Out.insert(id);
            if (Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("Delete4 ") + Num(id));
                K.DeleteLocal(*item, true);
            }
        }
        SetStatusPos(int(items.size()) - int(i), int(items.size()));
        if (Run.SyncCancelled()) return QString();
    }
    info.Delete(settled);
    load.removeDuplicates();
    Run.LogOut(K.End1);
    return load.join(u',');
}

void AnSSecondPass(TAndroidSync& Run, TAnSTwoPassKind& K, TAnSTwoPassState& State,
                   AndroidSync::TNotSynced& NotSynced) {
    TSyncInfoList& rows = *Run.FSyncInfo;
    TAndroidItemInfoList& info = *Run.FItemInfo;
    TVexaItemList& list = *K.List;
    const bool toPhone = Run.FDirection == sdFromVexa;
    const bool both = Run.FDirection == sd2Way;
    Run.LogOut(K.Start2);
    NextStatusStep();
    if (Run.SyncCancelled()) return;

    const auto free = [&](TVexaItem* Item) {
        const qint64 id = Item->idItem();
        return Item->CanExport() && !State.Out.contains(id) && !State.RowOf.contains(id) && !State.Marked.contains(id);
    };
    // Candidates for the duplicate test by key, in list order: the search
    // from the last to the first takes the last one still free.
    QHash<QString, std::vector<TVexaItem*>> byKey;
    bool keysBuilt = false;
    const auto duplicate = [&](TAnSVexaItem& Phone) -> TVexaItem* {
        if (!K.ItemKey || !K.PhoneKey) return nullptr;
        if (!keysBuilt) {
            for (qsizetype i = 0; i < list.Count(); ++i)
                if (free(list.Get(i))) byKey[K.ItemKey(*list.Get(i))].push_back(list.Get(i));
            keysBuilt = true;
        }
        auto it = byKey.find(K.PhoneKey(Phone));
        if (it == byKey.end()) return nullptr;
        std::vector<TVexaItem*>& v = it.value();
        while (!v.empty() && !free(v.back())) v.pop_back();
        return v.empty() ? nullptr : v.back();
    };
    const bool replace = Settings::Sync::ConflictReplace.Get();

    for (qsizetype i = 0; i < info.Count(); ++i) {
        TAndroidItemInfo& rec = *info.Get(i);
        auto* phone = static_cast<TAnSVexaItem*>(rec.PhoneItem);
        if (K.PhoneInRange && !K.PhoneInRange(*phone)) continue;
        const QString phoneID = Num(phone->ID());
        switch (rec.State) {
        case TAndroidItemInfo::isNewOnPhone: {
            TVexaItem* dup = duplicate(*phone);
            if (!dup) {
                if (!toPhone) {
                    TVexaItem* item = K.NewItem();
                    Run.LogOut(QStringLiteral("Copy4 ") + phoneID + QStringLiteral("  ") + Num(item->idItem()));
                    K.FromPhone(*phone, *item);
                    rows.Add(phone->ID(), item->idItem(), 0, QString(), QString());
                    State.Marked.insert(item->idItem());
                } else if (Run.FDeleteItems) {
                    Run.LogOut(QStringLiteral("Delete5 ") + phoneID);
                    phone->Delete(true);
                }
            } else {
                const QString localID = Num(dup->idItem());
                if (toPhone || (both && dup->LastChanged().Value() > phone->UpdatedTime().Value())) {
                    Run.LogOut(QStringLiteral("Add11 ") + phoneID + u' ' + localID);
                    K.ToPhone(*dup, *phone);
                    rows.Add(phone->ID(), dup->idItem(), 0, QString(), QString());
                    if (K.KeepCopied) State.Marked.insert(dup->idItem());
                    else State.Out.insert(dup->idItem());
                } else {
                    Run.LogOut(QStringLiteral("Add12 ") + phoneID + u' ' + localID);
                    K.FromPhone(*phone, *dup);
                    State.Marked.insert(dup->idItem());
                    rows.Add(phone->ID(), dup->idItem(), 0, QString(), QString());
                }
            }
            break;
        }
        case TAndroidItemInfo::isTakePhone:
            if (rec.Item) {
                Run.LogOut(QStringLiteral("Copy5 ") + phoneID + QStringLiteral("  ") + Num(rec.Item->idItem()));
                K.FromPhone(*phone, *rec.Item);
            }
            break;
        case TAndroidItemInfo::isConflict:
            if (!rec.Item) break;
            if (replace) {
                const QString localID = Num(rec.Item->idItem());
                if (rec.Item->LastChanged().Value() > phone->UpdatedTime().Value()) {
                    AddLog(QStringLiteral("Copy01 ") + localID + u' ' + phoneID);
                    K.ToPhone(*rec.Item, *phone);
                } else {
                    AddLog(QStringLiteral("Copy02 ") + phoneID + u' ' + localID);
                    K.FromPhone(*phone, *rec.Item);
                }
            } else {
                Run.LogOut(QStringLiteral("Copy0 ") + Num(rec.Item->idItem()) + u' ' + phoneID);
                AndroidSync::TSyncItems conflict;
                conflict.Item1 = rec.Item;
                K.PhoneTexts(*phone, conflict.Title2, conflict.Text2);
                conflict.LastChanged2 = phone->UpdatedTime();
                K.SetConflictRecord(conflict, phone);
                NotSynced.push_back(conflict);
            }
            break;
        default: break;
        }
        SetStatusPos(int(i + 1), int(info.Count()));
        if (Run.SyncCancelled()) return;
    }

    NextStatusStep();
    const qsizetype count = list.Count();
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype i = K.CopyNewFromLast ? count - 1 - n : n;
        TVexaItem* item = list.Get(i);
        if (!free(item) || !Takes(K, *item)) continue;
        TAnSVexaItem* phone = K.NewPhone();
        Run.LogOut(QStringLiteral("Copy6 ") + Num(item->idItem()) + QStringLiteral("  ") + Num(phone->ID()));
        K.ToPhone(*item, *phone);
        const qsizetype r = rows.Add(phone->ID(), item->idItem(), 0, QString(), QString());
        rows[r]->PRecord = phone;
        State.Marked.insert(item->idItem());
        SetStatusPos(int(n + 1), int(count));
        if (Run.SyncCancelled()) return;
    }
    if (K.KeepEdits) LeaveOutEdited(Run, list, State, NotSynced);
    K.StoreList();
    AnSRememberStamps(list, State);
    Run.LogOut(K.End2);
}

void AnSApplyConflicts(TAndroidSync& Run, TAnSTwoPassKind& K, AndroidSync::TNotSynced& NotSynced) {
    TSyncInfoList& rows = *Run.FSyncInfo;
    for (AndroidSync::TSyncItems& conflict : NotSynced) {
        TAnSVexaItem* phone = K.ConflictRecord(conflict);
        if (conflict.Direction == 2 || !phone) continue;
        const qsizetype r = rows.IndexOfSyncInfo(phone->ID(), false);
        if (r < 0) continue;
        TVexaItem* item = std::get<TVexaItem*>(conflict.Item1);
        if (!item) continue;
        if (conflict.Direction == 1) K.FromPhone(*phone, *item);
        else K.ToPhone(*item, *phone);
        rows[r]->Changed = true;
    }
    K.StoreList();
}

void AnSRememberStamps(TVexaItemList& List, TAnSTwoPassState& State) {
    for (qsizetype i = 0; i < List.Count(); ++i) State.OwnStamps.insert(List.Get(i)->idItem(), List.Get(i)->LastChanged());
}

void AnSSortSnapshotByLevel(TAndroidItemInfoList& Info, const TAnSItemList& Records) {
    // The last record of an identifier is the one a parent look-up finds.
    QHash<qint64, const TAnSVexaBaseItem*> byID;
    byID.reserve(Records.Count());
    for (qsizetype i = 0; i < Records.Count(); ++i) byID.insert(Records.Item(i)->ID(), Records.Item(i));
    QHash<const TAnSVexaBaseItem*, qint32> levels;
    levels.reserve(Records.Count());
    const qint32 limit = qint32(Records.Count());
    std::vector<const TAnSVexaBaseItem*> chain;
    const auto levelOf = [&](const TAnSVexaBaseItem* Record) {
        chain.clear();
        qint32 base = 0;
        for (const TAnSVexaBaseItem* r = Record; r;) {
            if (auto known = levels.constFind(r); known != levels.constEnd()) {
                base = known.value() + 1;
                break;
            }
            chain.push_back(r);
            if (qint32(chain.size()) > limit) break;
            const qint64 parent = r->ChainParentID();
            r = parent == 0 ? nullptr : byID.value(parent);
        }
        // The chain's own records from the top down.
        qint32 level = base;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) levels.insert(*it, qMin(level++, limit));
        return levels.value(Record);
    };
    std::vector<TAndroidItemInfo> records;
    records.reserve(size_t(Info.Count()));
    for (qsizetype i = 0; i < Info.Count(); ++i) records.push_back(*Info.Get(i));
    std::vector<qint32> level(records.size());
    for (size_t i = 0; i < records.size(); ++i) level[i] = levelOf(static_cast<const TAnSVexaBaseItem*>(records[i].PhoneItem));
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return level[a] < level[b]; });
    Info.Clear();
    for (size_t i : order) {
        const TAndroidItemInfo& r = records[i];
        TAndroidItemInfo* copy = Info.Add(r.RemoteKey, r.PhoneItem, r.State);
        copy->Item = r.Item;
        copy->Hash = r.Hash;
        copy->Row = r.Row;
    }
}

void AnSDeletePending(TVexaItemList& List, TAnSTwoPassState& State) {
    for (const qint64 id : State.PendingDeletes)
        if (TVexaItem* item = List.FindItem(id)) List.DeleteItem(item, true, true);
    State.PendingDeletes.clear();
}
