#include "sync/framework/ReconcilePass.h"

#include "core/db/WriteTransaction.h"
#include "core/platform/FormatText.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/framework/SynchrThread.h"

namespace Reconcile {

namespace {
// The times compared in whole milliseconds: the database keeps them at a
// tenth of one, and a day count in a double cannot hold 5 s exactly, so a
// difference of exactly 5 s must not come out a hair above.
qint64 Millis(double Days) {
    return qRound64(Days * 86400000.0);
}
} // namespace

bool RemoteChanged(TDateTime RemoteModified, TDateTime PairStamp) {
    if (RemoteModified.Value() == 0) return false;
    return Millis(RemoteModified.Value()) - Millis(PairStamp.Value()) > Millis(RemoteChangeMargin);
}

bool LocalChanged(TDateTime LocalLastChanged, TDateTime PairStamp) {
    return Millis(LocalLastChanged.Value()) > Millis(PairStamp.Value());
}

void Log(const QString& Text) {
    AddLog(Text);
}

namespace {
std::function<void(int)>& StorePointHook() {
    static std::function<void(int)> hook;
    return hook;
}
} // namespace

void SetStorePointHookForTesting(std::function<void(int Point)> Hook) {
    StorePointHook() = std::move(Hook);
}

std::function<void(int Point)> StorePointHookForTesting() {
    return StorePointHook();
}

void StorePointForTesting(int Point) {
    if (StorePointHook()) StorePointHook()(Point);
}

namespace {
QString& StorePointPass() {
    static QString pass;
    return pass;
}
} // namespace

void SetStorePointPassForTesting(const QString& Pass) {
    StorePointPass() = Pass;
}

void StorePointForTesting(int Point, const QString& Pass) {
    if (StorePointPass().isEmpty() || StorePointPass() == Pass) StorePointForTesting(Point);
}

void StoreHoldingBack(TSyncInfoList& Pairs, const std::function<bool(const TSyncInfo& Pair)>& Hold,
                      std::optional<TDateTime> Stamp) {
    struct THeld {
        TSyncInfo* Pair;
        bool IsNew;
        bool Changed;
    };
    std::vector<THeld> held;
    for (qsizetype i = 0; i < Pairs.Count(); ++i) {
        TSyncInfo* pair = Pairs.Get(i);
        if (!(pair->IsNew || pair->Changed) || !Hold(*pair)) continue;
        held.push_back({pair, pair->IsNew, pair->Changed});
        pair->IsNew = false;
        pair->Changed = false;
    }
    // The held rows get their marks back whatever the store did.
    struct TRestore {
        std::vector<THeld>& Held;
        ~TRestore() {
            for (const THeld& h : Held) {
                h.Pair->IsNew = h.IsNew;
                h.Pair->Changed = h.Changed;
            }
        }
    } restore{held};
    if (Stamp) Pairs.Store(false, true, *Stamp);
    else Pairs.Store(false, true);
}

void StoreModified(const std::vector<TVexaItemList*>& Lists) {
    if (Lists.empty()) return;
    TWriteTransaction tr(Lists.front()->DB());
    for (TVexaItemList* list : Lists)
        for (qsizetype i = 0; i < list->Count(); ++i) {
            TVexaItem* item = list->Get(i);
            if (item->Modified() || item->UserDataModified()) item->Store(true);
        }
    tr.Commit();
}

void UnmarkFailed(TSyncInfoList& Pairs, const QSet<qint64>& Failed,
                  const std::function<qint64(const TSyncInfo& Pair)>& Key) {
    if (Failed.isEmpty()) return;
    for (qsizetype i = Pairs.Count() - 1; i >= 0; --i) {
        TSyncInfo* pair = Pairs.Get(i);
        if (!Failed.contains(Key ? Key(*pair) : pair->idRecord())) continue;
        if (pair->IsNew)
            Pairs.Forget(i);
        else
            pair->Changed = false;
    }
}

TAskConflicts AskThread(TSynchrThread& Thread, const QString& ProfileName) {
    return [&Thread, ProfileName](std::vector<::TSyncItems>& Records) {
        return Thread.SynchrItems(Records, Format(GetLangStr(1208), {ProfileName}), GetLangStr(1201));
    };
}

bool AskKeptConflicts(std::vector<::TSyncItems>& Records, const std::function<bool(size_t Index)>& Take,
                      const std::function<void(size_t Kept, int Direction)>& Answer, const TAskConflicts& Ask) {
    std::vector<size_t> asked;
    std::vector<::TSyncItems> shown;
    for (size_t i = 0; i < Records.size(); ++i) {
        Records[i].Direction = 2;
        if (!Take(i)) continue;
        asked.push_back(i);
        shown.push_back(Records[i]);
    }
    const bool confirmed = !shown.empty() && Ask && Ask(shown);
    bool applies = false;
    for (size_t k = 0; k < asked.size() && k < shown.size(); ++k) {
        Answer(k, shown[k].Direction);
        if (confirmed) Records[asked[k]].Direction = shown[k].Direction;
        applies = applies || (confirmed && shown[k].Direction != 2);
    }
    if (applies) SetStatusText(GetLangStr(1031));
    return confirmed;
}

} // namespace Reconcile
