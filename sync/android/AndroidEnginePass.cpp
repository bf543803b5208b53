#include "sync/android/AndroidEnginePass.h"

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/ActionLog.h"
#include "sync/android/AndroidExtRecords.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidTwoPass.h"
#include "sync/framework/ReconcilePass.h"

#include <algorithm>

namespace {

QString EngNum(qint64 Value) { return QString::number(Value); }

// One phone record in the engine's run.
struct TAnSEntry {
    qint64 ID = 0;
    TAnSVexaItem* Record = nullptr;
    // The full record came in the second round trip.
    bool Loaded = false;
    // Paired by the duplicate test with the database's version sent.
    bool SentByMatch = false;
};

using TAnSEngine = Reconcile::TReconcileRun<TAnSEntry, AndroidSync::TSyncItems>;
using TAnSEngineKind = Reconcile::TPassKind<TAnSEntry, AndroidSync::TSyncItems>;

} // namespace

struct TAnSEngineRun {
    explicit TAnSEngineRun(TThreadParam& Profile) : Run(Profile) {}
    // The kind's callbacks, alive as long as the engine may call them.
    TAnSTwoPassKind Kind;
    TAnSEngine Run;
    std::function<Reconcile::TBatchResult()> Batch;
};

namespace {

// The phone records in the order the engine walks them: parents before
// their children when the kind nests, so that a child finds its parent paired.
std::vector<TAnSVexaItem*> EngineRecords(TAndroidSync& Run, const TAnSTwoPassKind& K) {
    if (!K.ParentsFirst || K.Phone.empty()) return K.Phone;
    TAndroidItemInfoList info;
    for (TAnSVexaItem* r : K.Phone) info.Add(r->ID(), r);
    AnSSortSnapshotByLevel(info, Run.FAndroidServer->List(K.Phone.front()->Kind()));
    std::vector<TAnSVexaItem*> out;
    out.reserve(size_t(info.Count()));
    for (qsizetype i = 0; i < info.Count(); ++i) out.push_back(static_cast<TAnSVexaItem*>(info.Get(i)->PhoneItem));
    return out;
}

// The log lines the two-pass kinds have always written.
QString EngineLine(Reconcile::TAction Action, qint64 Local, const TAnSEntry* Remote, qint64 Key) {
    using A = Reconcile::TAction;
    const QString phone = EngNum(Remote ? Remote->ID : Key);
    const QString local = EngNum(Local);
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("Delete2 ") + local;
    case A::RemoteDeleted: return QStringLiteral("Delete3 ") + phone;
    case A::UnpairedDeleted: return QStringLiteral("Delete1 ") + phone;
    case A::NewDeleted: return QStringLiteral("Delete4 ") + local;
    case A::NewLocal: return QStringLiteral("Copy4 ") + phone + QStringLiteral("  ") + local;
    case A::RemoteChangedToServer: return QStringLiteral("Copy2 ") + local + QStringLiteral("  ") + phone;
    case A::LocalChangedToServer:
    case A::LocalWins: return QStringLiteral("Copy3 ") + local + QStringLiteral("  ") + phone;
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal: return QStringLiteral("Copy5 ") + phone + QStringLiteral("  ") + local;
    case A::Conflict: return QStringLiteral("Copy0 ") + local + u' ' + phone;
    case A::NewRemote: return QStringLiteral("Copy6 ") + local + QStringLiteral("  ") + phone;
    // The replacements of both-sided changes go to the thread's log.
    case A::ReplaceToServer: AddLog(QStringLiteral("Copy01 ") + local + u' ' + phone); return {};
    case A::ReplaceToLocal: AddLog(QStringLiteral("Copy02 ") + phone + u' ' + local); return {};
    default: return {};
    }
}

// After the kind's batch: a new record the phone refused (or gave no
// identifier) fails, so its pairing is not stored and the item is offered
// again; one it stored under another identifier takes that one; a change
// the phone refused fails, so it is seen again next run.
Reconcile::TBatchResult AfterPhoneBatch(TAndroidSync& Run, TAnSTwoPassState& State,
                                        const TAnSEngine::TPass& Pass) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    // Records the batch took out of the server's lists are freed: only the
    // listed ones are looked at.
    QSet<const TAnSVexaBaseItem*> listed;
    for (int k = 0; k < akKindCount; ++k)
        for (const auto& r : s.List(TAnSKind(k)).Items()) listed.insert(r.get());
    Reconcile::TBatchResult result;
    TSyncInfoList& rows = Pass.Pairs();
    for (qsizetype i = 0; i < rows.Count(); ++i) {
        TSyncInfo& row = *rows[i];
        if (!row.IsNew) continue;
        const auto made = State.NewRecords.constFind(row.idRecord());
        if (made == State.NewRecords.cend()) continue;
        TAnSVexaBaseItem* record = made.value();
        row.PRecord = nullptr;
        if (listed.contains(record) && record->Error() == 0 && record->StoredOnClientSide() && record->ID() != 0) {
            if (record->ID() != row.idRecord()) row.SetidRecord(record->ID());
            continue;
        }
        Run.LogOut(QStringLiteral("Refused ") + EngNum(row.idLocalRecord()));
        result.Failed.insert(row.idRecord());
    }
    for (const auto& entry : Pass.Remote())
        if (listed.contains(entry->Record) && entry->Record->Error() != 0 && !State.NewRecords.contains(entry->ID))
            result.Failed.insert(entry->ID);
    // A deletion the phone refused keeps its pairing: the next run deletes
    // again instead of taking the record for new.
    for (auto it = State.DeletedRecords.cbegin(); it != State.DeletedRecords.cend(); ++it)
        if (listed.contains(it.value()) && it.value()->Error() != 0) result.Failed.insert(it.key());
    State.NewRecords.clear();
    State.DeletedRecords.clear();
    return result;
}

TAnSEngineKind EngineKind(TAndroidSync& Run, TAnSEngineRun& Engine, TAnSTwoPassState& State) {
    TAnSTwoPassKind& K = Engine.Kind;
    TAndroidSync* run = &Run;
    TAnSTwoPassState* state = &State;
    const TSyncDirection dir = Run.FDirection;
    TAnSEngineKind p;
    p.Name = K.Start2;
    p.CountText = K.ItemsCount;
    p.PairCountText = QStringLiteral("SyncInfoCount=");
    p.RemoteCountText = K.PhoneCount;
    p.NewCountText.clear();
    p.KindKey = K.Key;
    p.PairDevice = Run.FAndroidServer->ClientID();
    // The trash moves of the pruning go with the store of the working list.
    p.OneTransaction = true;
    p.LogLine = [run](const QString& Line) { run->LogOut(Line); };
    p.FormatAction = &EngineLine;
    p.Stop = [run](int) { return run->SyncCancelled(); };
    p.BuildRemote = [run, state, &K](TAnSEngineKind::TRemoteList& Remote) {
        for (TAnSVexaItem* r : EngineRecords(*run, K)) {
            auto e = std::make_unique<TAnSEntry>();
            e->ID = r->ID();
            e->Record = r;
            e->Loaded = state->Fetched.contains(r->ID());
            Remote.push_back(std::move(e));
        }
    };
    if (K.InRange) p.TakesPart = [&K](TVexaItem& Item) { return K.InRange(Item); };
    // Only a full record can be told a duplicate; without a key no record is one.
    const auto phoneInRange = [&K](const TAnSEntry& E) { return !K.PhoneInRange || K.PhoneInRange(*E.Record); };
    p.Matches = [&K, phoneInRange](TVexaItem&, TAnSEntry& E) {
        return E.Loaded && K.ItemKey && K.PhoneKey && phoneInRange(E);
    };
    if (K.ItemKey && K.PhoneKey) {
        p.LocalMatchKey = [&K](TVexaItem& Item) { return K.ItemKey(Item); };
        p.RemoteMatchKey = [&K](const TAnSEntry& E) { return K.PhoneKey(*E.Record); };
    }
    p.OnMatch = [run, &K](TVexaItem& Item, TAnSEntry& E, TSyncDirection Direction) {
        const QString ids = EngNum(E.ID) + u' ' + EngNum(Item.idItem());
        if (Direction == sdFromVexa ||
            (Direction == sd2Way && Item.LastChanged().Value() > E.Record->UpdatedTime().Value())) {
            run->LogOut(QStringLiteral("Add11 ") + ids);
            K.ToPhone(Item, *E.Record);
            E.SentByMatch = true;
        } else {
            run->LogOut(QStringLiteral("Add12 ") + ids);
            K.FromPhone(*E.Record, Item);
        }
    };
    p.MatchSent = [](TVexaItem&, TAnSEntry& E) { return E.SentByMatch; };
    p.RemoteModified = [](const TAnSEntry& E) { return E.Record->UpdatedTime(); };
    p.RemoteChangedTest = [](const TAnSEntry& E, const TSyncInfo& Pair) {
        return AnSPhoneChanged(E.Record->UpdatedTime(), Pair.LastChanged);
    };
    if (K.InRange || K.PhoneInRange || K.NoConflicts)
        p.Changed = [&K, dir](TVexaItem& Item, TAnSEntry& E, const TSyncInfo&, bool Remote, bool Local) {
            using C = Reconcile::TChange;
            // Out of the kind's range here: left as it is.
            if (K.InRange && !K.InRange(Item)) return C::None;
            // Out of it on the phone: only a copy to the phone goes.
            if (K.PhoneInRange && !K.PhoneInRange(*E.Record) && dir != sdFromVexa && (Remote || dir == sdToVexa))
                return C::None;
            // Both changed: the older phone version gives way, else the phone's wins.
            if (K.NoConflicts && Remote && Local && dir == sd2Way)
                return E.Record->UpdatedTime().Value() < Item.LastChanged().Value() ? C::ToServer : C::ToLocal;
            return C::Default;
        };
    if (K.InRange) p.MayDeleteLocal = [&K](TVexaItem& Item) { return K.InRange(Item); };
    p.ToLocal = [&K](TAnSEntry& E, TVexaItem& Item, bool) { K.FromPhone(*E.Record, Item); };
    p.ToRemote = [&K](TVexaItem& Item, TAnSEntry& E) { K.ToPhone(Item, *E.Record); };
    // A phone record out of the kind's range is not taken over.
    p.NewLocalFor = [&K, phoneInRange](TVexaItemList&, TAnSEntry& E) -> TVexaItem* {
        return phoneInRange(E) ? K.NewItem() : nullptr;
    };
    p.CreateRemote = [state, &K](TVexaItem& Item) -> qint64 {
        TAnSVexaItem* record = K.NewPhone();
        K.ToPhone(Item, *record);
        state->NewRecords.insert(record->ID(), record);
        return record->ID();
    };
    if (K.CopyNewFromLast)
        p.MoreNew = [](std::vector<TVexaItem*>& New) { std::reverse(New.begin(), New.end()); };
    p.DeleteRemote = [state](TAnSEntry& E) {
        E.Record->Delete(true);
        state->DeletedRecords.insert(E.ID, E.Record);
    };
    if (K.DeleteLocal) p.DeleteLocal = [&K](TVexaItem& Item) { K.DeleteLocal(Item, false); };
    p.PairWritten = [state](TSyncInfo& Pair, TVexaItem&) {
        if (!Pair.IsNew) ++state->Copied;
        // A pairing made for a record still to be sent names it until the
        // batch went (the groups' members tell such contacts apart by it).
        else if (TAnSVexaBaseItem* made = state->NewRecords.value(Pair.idRecord())) Pair.PRecord = made;
    };
    p.SetRecordRemote = [&K](AndroidSync::TSyncItems& Record, TAnSEntry& E) {
        K.PhoneTexts(*E.Record, Record.Title2, Record.Text2);
        K.SetConflictRecord(Record, E.Record);
    };
    p.StoreLocal = [&K](TVexaItemList&) { K.StoreList(); };
    p.EditedMeanwhile = [state](const QSet<qint64>& Edited) { state->EditedMeanwhile.unite(Edited); };
    return p;
}

} // namespace

QString AnSEngineFirstPass(TAndroidSync& Run, TAnSTwoPassKind& K, TAnSTwoPassState& State) {
    const TSyncInfoList& rows = *Run.FSyncInfo;
    TVexaItemList& list = *K.List;
    const TSyncDirection dir = Run.FDirection;
    Run.LogOut(K.ItemsCount + EngNum(list.Count()));
    Run.LogOut(QStringLiteral("SyncInfoCount=") + EngNum(rows.Count()));
    Run.LogOut(K.PhoneCount + EngNum(qint64(K.Phone.size())));
    QStringList load;
    for (TAnSVexaItem* phone : K.Phone) {
        const qsizetype r = rows.IndexOfSyncInfo(phone->ID(), false);
        bool need = false;
        if (r < 0) {
            // New on the phone: matched or taken over, unless only the program's side counts.
            need = dir != sdFromVexa;
        } else {
            const TSyncInfo& row = *rows[r];
            TVexaItem* item = list.FindItem(row.idLocalRecord());
            if (!item) {
                // Deleted here: from the phone only, it comes back as new.
                need = dir == sdToVexa;
            } else if (item->CanExport() && (!K.InRange || K.InRange(*item)) && dir != sdFromVexa) {
                const bool phoneChanged = AnSPhoneChanged(phone->UpdatedTime(), row.LastChanged);
                const bool dbChanged = AnSDatabaseChanged(item->LastChanged(), row.LastChanged);
                need = phoneChanged || (dir == sdToVexa && dbChanged);
            }
        }
        if (!need) continue;
        load << EngNum(phone->ID());
        State.Fetched.insert(phone->ID());
    }
    load.removeDuplicates();
    Run.LogOut(K.End1);
    return load.join(u',');
}

void AnSEngineSecondPass(TAndroidSync& Run, const TAnSTwoPassKind& Kind, TAnSTwoPassState& State,
                         AndroidSync::TNotSynced& NotSynced) {
    auto engine = std::make_shared<TAnSEngineRun>(*Run.FThreadParam);
    engine->Kind = Kind;
    State.Engine = engine;
    State.Copied = 0;
    State.Shown.clear();
    State.EditedMeanwhile.clear();
    TAnSEngineKind p = EngineKind(Run, *engine, State);
    TAnSTwoPassState* state = &State;
    TAndroidSync* run = &Run;
    TAnSEngineRun* raw = engine.get();
    p.SendBatch = [raw] { return raw->Batch(); };
    TAnSEngine::TPass* pass = &engine->Run.Pass(std::move(p), *Kind.List, *Run.FSyncInfo);
    // The pass's batch and that of the answered conflicts.
    engine->Batch = [run, state, raw, pass] {
        if (raw->Kind.SendBatch) raw->Kind.SendBatch();
        return AfterPhoneBatch(*run, *state, *pass);
    };
    if (!pass->Run()) return;
    // An item edited in the program meanwhile was left out of the store:
    // its conflict goes, the next run sees both sides changed.
    const auto& conflicts = engine->Run.Conflicts();
    for (size_t i = 0; i < conflicts.size(); ++i) {
        const auto* item = std::get_if<TVexaItem*>(&conflicts[i].Item1);
        if (item && *item && State.EditedMeanwhile.contains((*item)->idItem())) continue;
        State.Shown.push_back(i);
        NotSynced.push_back(conflicts[i]);
    }
}

void AnSEngineApply(TAndroidSync&, TAnSTwoPassState& State, AndroidSync::TNotSynced& NotSynced) {
    const std::shared_ptr<TAnSEngineRun> engine = State.Engine;
    if (!engine) return;
    auto& conflicts = engine->Run.Conflicts();
    for (auto& c : conflicts) c.Direction = 2;
    for (size_t k = 0; k < State.Shown.size() && k < NotSynced.size(); ++k)
        conflicts[State.Shown[k]].Direction = NotSynced[k].Direction;
    engine->Run.ApplyConflicts([](std::vector<::TSyncItems>&) { return true; }, engine->Batch);
}
