#pragma once
// The containers and definitions the app's records point to (to-do lists,
// note trees, field types, password groups) and the categories, each on
// the reconcile engine: one pass over the pairing rows, the phone's records
// and the database's rows. The phone's batch follows the pass, sent by the
// step that holds the containers together with what other passes marked;
// that step then stores the pairings of what went (ForgetRefusedRows,
// StoreRows, in one: TAndroidSync::StorePassRows with what the pass left).
// The database's side and the pairings of what came from the phone are
// stored by the pass, in one transaction.

#include "core/items/ItemTables.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "sync/android/AndroidExtRecords.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/RowSide.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace AnSContainers {

// One phone record of a pass.
struct TEntry {
    qint64 ID = 0;
    TAnSVexaBaseItem* Record = nullptr;
    // Paired by name with the database's version sent.
    bool SentByMatch = false;
};

// What a kind differs in; TSide names the database's list and rows
// (Reconcile::TVexaSide for lists, trees and groups, a Reconcile::TRowSide
// for field definitions and categories).
template <class TSide> struct TRules {
    using TItem = typename TSide::TItem;
    using TList = typename TSide::TList;
    qint32 Key = 0;
    // The log texts: the first line (its " OK" the last), the counts, the
    // store line, and the labels of a deletion here and on the phone.
    QString Start, DbCount, PairCount = QStringLiteral("SyncInfoCount="), PhoneCount, StoreText;
    QString DbDelete, PhoneDelete;
    // The deletion of an unpaired phone record (one-way to the phone) has
    // a line of its own.
    bool LogUnpairedDelete = true;
    // An "ItemInfoCount=" line follows the phone's count.
    bool LogInfoCount = false;
    // Nothing of the phone's is taken (read-only definitions): no copy,
    // deletion or new definition here, and no store.
    bool ReadOnly = false;
    std::vector<TAnSVexaBaseItem*> Phone;
    // Optional: loads the database's side.
    std::function<void(TList&)> Load;
    // Optional: the pairing rows as loaded, before the pass looks at them.
    std::function<void(TSyncInfoList&)> PairsLoaded;
    // The new database row and the unpaired phone record are the same.
    std::function<bool(TItem&, const TAnSVexaBaseItem&)> Matches;
    // Optional: a new database row that may go to the phone.
    std::function<bool(TItem&)> TakesPart;
    // A new database row for the phone record, in the list (null: none).
    std::function<TItem*(TList&, TAnSVexaBaseItem&)> AddLocal;
    std::function<TAnSVexaBaseItem*()> NewPhone;
    std::function<void(TItem&, TAnSVexaBaseItem&)> ToPhone;
    std::function<void(TAnSVexaBaseItem&, TItem&)> FromPhone;
    std::function<void(TList&)> Store;
    // Optional: after the store of the database's side.
    std::function<void(TList&)> AfterStore;

    // --- For definitions paired by a key of their own (the contact field
    // types, keyed by section and identifier) ---
    // Optional: the pairing key of a phone record (unset: its identifier);
    // false: the record takes no part. Set, the phone's count line names
    // every record, the info count those that take part.
    std::function<bool(const TAnSVexaBaseItem&, qint64& Key)> RemoteKey;
    // Optional: false for a phone record the pass leaves alone (walked
    // over, never paired, deleted or copied), e.g. one the kind pairs by a
    // table of its own in BeforeWalk.
    std::function<bool(const TAnSVexaBaseItem&)> PhoneTakesPart;
    // Optional: false pairs a new database row with the phone record it
    // matches without copying either way.
    std::function<bool(TItem&, const TAnSVexaBaseItem&)> CopiesOnMatch;
    // Optional: fills a new phone record made for a database row before
    // its first copy.
    std::function<void(TItem&, TAnSVexaBaseItem&)> SetUpNew;
    // Optional: once the new database rows are counted, before the phone's
    // records are walked (inside the pass's transaction).
    std::function<void(TList&)> BeforeWalk;
};

// Where the change times of a side's rows are read: the items' view and
// id column, or the table of a row kind.
inline void StampSource(const Reconcile::TVexaSide*, const TVexaItemList& List, TAnSPassStamps& Stamps) {
    const TItemType type = List.ItemType();
    if (!ItemColumns(type).LastChanged) return;
    Stamps.Table = ItemReadView(type);
    Stamps.IDColumn = ItemLoadFields(type).section(u',', 0, 0).section(u'.', -1);
}
template <class TRowList, class TRow, class TOps>
void StampSource(const Reconcile::TRowSide<TRowList, TRow, TOps>*,
                 const typename Reconcile::TRowSide<TRowList, TRow, TOps>::TList& List, TAnSPassStamps& Stamps) {
    Stamps.Table = Reconcile::RowStampTable<TOps>(List.List);
    Stamps.IDColumn = TOps::IDColumn();
}

// Before a pass's caller reads the database's side itself: the load time
// of Left (optional) is now. RunPass takes its own start when Left has no
// load time yet.
inline void StartLoad(TAnSPassStamps* Left) {
    if (Left) *Left = {TDateTime::Now(), {}, {}, {}};
}

// The pass. Pairs is loaded here; afterwards it holds the kind's pairings
// as the following steps look them up, the ones waiting for the phone's
// batch still marked and naming their record in PRecord (new, changed,
// deleted there). False when the run was cancelled (nothing stored).
// Left (optional) takes what the step storing those pairings after the
// batch needs (TAndroidSync::StorePassRows): without it, a row edited in
// the program while the phone holds the batch would be stamped as sent.
template <class TSide>
bool RunPass(TAndroidSync& Run, TSyncInfoList& Pairs, typename TSide::TList& Local, const TRules<TSide>& R,
             TAnSPassStamps* Left = nullptr) {
    using TItem = typename TSide::TItem;
    using TList = typename TSide::TList;
    using TKind = Reconcile::TPassKind<TEntry, ::TSyncItems, TSide>;
    using A = Reconcile::TAction;
    TAndroidSync* run = &Run;
    const TRules<TSide>* rules = &R;
    // The phone records made by the pass, by identifier.
    auto made = std::make_shared<QHash<qint64, TAnSVexaBaseItem*>>();
    const auto num = [](qint64 Value) { return QString::number(Value); };
    // The phone's identifier of an entry (its key may differ, RemoteKey).
    const auto phoneID = [](const TEntry& E) { return E.Record ? E.Record->ID() : E.ID; };
    // The records that take part (RemoteKey).
    auto listed = std::make_shared<qint64>(0);

    TKind k;
    k.Name = R.Start;
    k.CountText = R.DbCount;
    k.PairCountText = R.PairCount;
    // Keyed, the count names every record the phone sent.
    k.RemoteCountText = R.RemoteKey ? QString() : R.PhoneCount;
    k.NewCountText = QStringLiteral("NewItems.Count ");
    k.StoreText = R.StoreText;
    k.KindKey = R.Key;
    k.PairDevice = Run.FAndroidServer->ClientID();
    k.ReportProgress = false;
    // The pruning's deletions go with the store of the database's side.
    k.OneTransaction = true;
    // The following steps look up the pairings the pass leaves alone.
    k.KeepForgottenPairs = true;
    // The batch is the step's (see above), sent after the pass.
    k.HoldBatch = Reconcile::THeldBatch::Caller;
    k.LogLine = [run](const QString& Line) { run->LogOut(Line); };
    k.Stop = [run](int) { return run->SyncCancelled(); };
    k.FormatAction = [rules, num, phoneID](A Action, qint64 LocalID, const TEntry* Remote, qint64 Key) -> QString {
        const QString phone = num(Remote ? phoneID(*Remote) : Key);
        const QString local = num(LocalID);
        switch (Action) {
        case A::LocalDeleted:
        case A::NewDeleted: return rules->DbDelete + local;
        case A::RemoteDeleted: return rules->PhoneDelete + phone;
        case A::UnpairedDeleted: return rules->LogUnpairedDelete ? rules->PhoneDelete + phone : QString();
        case A::NewLocal: return QStringLiteral("Add2 ") + phone + u' ' + local;
        case A::RemoteChangedToServer:
        case A::LocalChangedToServer: return QStringLiteral("Copy1 ") + local + u' ' + phone;
        case A::RemoteChangedToLocal:
        case A::LocalChangedToLocal: return rules->ReadOnly ? QString() : QStringLiteral("Copy2 ") + phone + u' ' + local;
        case A::NewRemote: return QStringLiteral("Add3 ") + local;
        default: return {};
        }
    };
    if (R.Load) k.LoadLocal = R.Load;
    k.BuildRemote = [run, rules, &Pairs, listed, num](typename TKind::TRemoteList& Remote) {
        if (rules->PairsLoaded) rules->PairsLoaded(Pairs);
        for (TAnSVexaBaseItem* record : rules->Phone) {
            qint64 key = record->ID();
            if (rules->RemoteKey && !rules->RemoteKey(*record, key)) continue;
            auto e = std::make_unique<TEntry>();
            e->ID = key;
            e->Record = record;
            Remote.push_back(std::move(e));
        }
        *listed = qint64(Remote.size());
        if (rules->RemoteKey) run->LogOut(rules->PhoneCount + num(qint64(rules->Phone.size())));
    };
    if (R.LogInfoCount)
        k.AfterStep = [run, listed, num](int Step) {
            if (Step == 2) run->LogOut(QStringLiteral("ItemInfoCount=") + num(*listed));
        };
    if (R.PhoneTakesPart) k.RemoteCanExport = [rules](const TEntry& E) { return rules->PhoneTakesPart(*E.Record); };
    if (R.BeforeWalk) k.BeforeWalk = [rules, &Local](typename TKind::TRemoteList&) { rules->BeforeWalk(Local); };
    if (R.TakesPart) k.TakesPart = R.TakesPart;
    k.Matches = [rules](TItem& Item, TEntry& E) { return rules->Matches(Item, *E.Record); };
    k.OnMatch = [run, rules, num, phoneID](TItem& Item, TEntry& E, TSyncDirection Direction) {
        const QString ids = num(phoneID(E)) + u' ' + num(TSide::ID(Item));
        E.SentByMatch = false;
        if (rules->CopiesOnMatch && !rules->CopiesOnMatch(Item, *E.Record)) return;
        E.SentByMatch = Direction == sdFromVexa ||
                        (Direction == sd2Way && TSide::LastChanged(Item).Value() > E.Record->UpdatedTime().Value());
        if (E.SentByMatch) {
            run->LogOut(QStringLiteral("Add11 ") + ids);
            rules->ToPhone(Item, *E.Record);
        } else if (!rules->ReadOnly) {
            run->LogOut(QStringLiteral("Add12 ") + ids);
            rules->FromPhone(*E.Record, Item);
        }
    };
    k.MatchSent = [](TItem&, TEntry& E) { return E.SentByMatch; };
    k.RemoteModified = [](const TEntry& E) { return E.Record->UpdatedTime(); };
    k.RemoteChangedTest = [](const TEntry& E, const TSyncInfo& Pair) {
        return AnSPhoneChanged(E.Record->UpdatedTime(), Pair.LastChanged);
    };
    // No conflicts: the database's change goes to the phone when both
    // changed, whatever the times.
    const TSyncDirection dir = Run.FDirection;
    k.Changed = [dir](TItem&, TEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        const bool up = dir == sdFromVexa || (dir == sd2Way && LocalChanged);
        return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
    };
    k.ToLocal = [rules](TEntry& E, TItem& Item, bool) {
        if (!rules->ReadOnly) rules->FromPhone(*E.Record, Item);
    };
    // A changed pairing and that of a deletion name their record until the
    // batch went (ForgetRefusedRows: a refusal keeps the change or the
    // pairing for the next run).
    k.ToRemote = [rules, &Pairs](TItem& Item, TEntry& E) {
        rules->ToPhone(Item, *E.Record);
        if (const qsizetype at = Pairs.IndexOfSyncInfo(E.ID, false); at >= 0) Pairs[at]->PRecord = E.Record;
    };
    k.NewLocalFor = [rules](TList& List, TEntry& E) -> TItem* {
        return rules->ReadOnly ? nullptr : rules->AddLocal(List, *E.Record);
    };
    k.CreateRemote = [rules, made](TItem& Item) -> qint64 {
        TAnSVexaBaseItem* record = rules->NewPhone();
        if (rules->SetUpNew) rules->SetUpNew(Item, *record);
        rules->ToPhone(Item, *record);
        record->Store(true);
        qint64 key = record->ID();
        // A key that cannot be formed: the record goes unpaired (the next
        // run pairs it by its name).
        if (rules->RemoteKey && !rules->RemoteKey(*record, key)) return 0;
        made->insert(key, record);
        return key;
    };
    k.DeleteRemote = [&Pairs](TEntry& E) {
        E.Record->Delete(true);
        if (const qsizetype at = Pairs.IndexOfSyncInfo(E.ID, false); at >= 0) Pairs[at]->PRecord = E.Record;
    };
    if (R.ReadOnly) k.MayDeleteLocal = [](TItem&) { return false; };
    // A pairing made for a record still to be sent names it until the
    // batch went.
    k.PairWritten = [made](TSyncInfo& Pair, TItem&) {
        if (Pair.IsNew)
            if (TAnSVexaBaseItem* record = made->value(Pair.idRecord())) Pair.PRecord = record;
    };
    k.StoreLocal = [rules](TList& List) {
        if (!rules->ReadOnly) rules->Store(List);
        if (rules->AfterStore) rules->AfterStore(List);
    };
    if (Left && Left->Loaded.IsEmpty()) StartLoad(Left);
    Reconcile::TReconcileRun<TEntry, ::TSyncItems, TSide> engine(*Run.FThreadParam);
    if (!engine.Pass(std::move(k), Local, Pairs).Run()) return false;
    if (Left) {
        StampSource(static_cast<const TSide*>(nullptr), Local, *Left);
        Left->Left.clear();
        for (qsizetype i = 0; i < TSide::Count(Local); ++i) {
            const TItem* item = TSide::Get(Local, i);
            Left->Left.insert(TSide::ID(*item), TSide::LastChanged(*item));
        }
    }
    return true;
}

} // namespace AnSContainers
