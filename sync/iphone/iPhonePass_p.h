#pragma once
// What the iPhone kinds on the reconcile pass share: a phone record as the
// pass's remote entry, the thread log lines the kinds have always written
// for their actions, and the batch that tells which operations the phone
// confirmed (and so which new records got their identifiers). Only the
// reconciliation units include this.

#include "core/settings/ActionLog.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/iphone/iPhoneReconcile.h"
#include "sync/iphone/iPhoneSync.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace iPhoneSync {

// A phone record in the pass; the server owns the record.
template <class TRecord> struct TPhoneEntry {
    qint64 ID = 0;
    TRecord* Record = nullptr;
};

// The thread log labels of a kind's actions (the label, then the phone
// identifier and the local id in the order the kinds always wrote them);
// an empty label writes no line. CopyLines adds the "Copy…" lines of the
// paired records that changed.
struct TPhoneLines {
    QString LocalDeleted, RemoteDeleted, Matched, NewLocal, UnpairedDeleted, NewRemote, NewDeleted;
    bool CopyLines = false;
};

// The pass's count and store lines go to the server log, the action lines
// to the thread log.
template <class TRecord, class TKind>
void SetPhoneLines(TKind& Kind, TiPhoneSync& Run, const TPhoneLines& Lines, std::function<QString(const TRecord&)> PhoneID) {
    using Reconcile::TAction;
    Kind.LogLine = [&Run](const QString& Line) { Run.LogOut(Line); };
    Kind.FormatAction = [Lines, PhoneID](TAction Action, qint64 Local, const TPhoneEntry<TRecord>* Remote, qint64 Key) {
        const QString local = QString::number(Local);
        const QString remote = Remote ? PhoneID(*Remote->Record) : QString::number(Key);
        const auto line = [](const QString& Label, const QString& A, const QString& B = QString()) {
            if (!Label.isEmpty()) AddLog(B.isNull() ? Label + A : Label + A + QLatin1Char(' ') + B);
        };
        const auto copy = [&](const char* Label, const QString& A, const QString& B) {
            if (Lines.CopyLines) line(QString::fromLatin1(Label), A, B);
        };
        switch (Action) {
        case TAction::LocalDeleted: line(Lines.LocalDeleted, local); break;
        case TAction::RemoteDeleted: line(Lines.RemoteDeleted, remote); break;
        case TAction::Matched: line(Lines.Matched, remote, local); break;
        case TAction::NewLocal: line(Lines.NewLocal, remote, local); break;
        case TAction::UnpairedDeleted: line(Lines.UnpairedDeleted, remote); break;
        case TAction::NewRemote: line(Lines.NewRemote, local, remote); break;
        case TAction::NewDeleted: line(Lines.NewDeleted, local); break;
        case TAction::ReplaceToServer: copy("Copy01 ", local, remote); break;
        case TAction::ReplaceToLocal: copy("Copy02 ", remote, local); break;
        case TAction::Conflict: copy("Copy0 ", remote, local); break;
        case TAction::RemoteChangedToServer: copy("Copy1 ", local, remote); break;
        case TAction::RemoteChangedToLocal: copy("Copy2 ", remote, local); break;
        case TAction::LocalChangedToServer: copy("Copy3 ", local, remote); break;
        case TAction::LocalChangedToLocal: copy("Copy4 ", remote, local); break;
        default: break;
        }
        // Written above: the pass itself writes nothing more.
        return QString();
    };
}

// The phone records of a kind in the server's order as entries; Filter
// (optional) leaves records out of the run.
template <class TRecord, class TCount, class TGet, class TKey>
void ListPhoneRecords(std::vector<std::unique_ptr<TPhoneEntry<TRecord>>>& Remote, TCount Count, TGet Get, TKey Key,
                      std::function<bool(const TRecord&)> Filter = {}) {
    const qsizetype n = Count();
    for (qsizetype i = 0; i < n; ++i) {
        TRecord* r = Get(i);
        if (Filter && !Filter(*r)) continue;
        auto e = std::make_unique<TPhoneEntry<TRecord>>();
        e->ID = Key(*r);
        e->Record = r;
        Remote.push_back(std::move(e));
    }
}

// One batch of a kind and what the phone answered: an operation not
// confirmed leaves its record marked (changed, deleted or with an error),
// so its pair is not stored as sent; a new record the phone confirmed has
// its identifier, which its pending pair takes.
template <class TRecord> class TPhoneBatch {
public:
    std::function<qsizetype()> Count;
    std::function<TRecord*(qsizetype)> Get;
    std::function<qint64(const TRecord&)> Key;
    // Sends the kind's batch and waits for the answers.
    std::function<void()> Send;
    std::function<bool()> Connected;

    Reconcile::TBatchResult operator()() {
        // A phone gone before the store confirms nothing.
        if (Connected()) Send();
        Reconcile::TBatchResult result;
        FListed.clear();
        const qsizetype n = Count();
        for (qsizetype i = 0; i < n; ++i) {
            TRecord* r = Get(i);
            FListed.insert(r);
            if (Unconfirmed(*r) && Key(*r) != 0) result.Failed.insert(Key(*r));
        }
        return result;
    }
    // The key of a record made for a pending pair; 0 when the phone did not
    // store it (or the record is gone).
    qint64 KeyOf(void* Handle) const {
        const auto* r = static_cast<const TRecord*>(Handle);
        if (!r || !FListed.contains(r) || Unconfirmed(*r)) return 0;
        return Key(*r);
    }

private:
    static bool Unconfirmed(const TRecord& R) { return R.Updated() || R.Deleted() || R.Error() != 0; }
    QSet<const TRecord*> FListed;
};

// The run's conflict window for the kind's conflicts; nothing is asked
// once the run is cancelled or the phone went.
inline Reconcile::TAskConflicts PhoneConflicts(TiPhoneSync& Run) {
    return [&Run](std::vector<::TSyncItems>& Records) { return !Run.Cancelled() && Run.ConfirmConflicts(Records); };
}

} // namespace iPhoneSync
