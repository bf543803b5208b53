/*
 * Reconciles one collection of a CalDAV account with its local set, using the same template code
 * for events and to-dos. SyncEvents and SyncToDos fill a TItemPassArgs with what sets them apart;
 * RunItemPass turns it, together with a kind struct, into the callbacks of a reconciliation run,
 * which lists the server, compares, copies, deletes and stores through them. The pairs tie the
 * sides together: local record, hash of the server's ID, file name and a mark made from the ETag.
 * Conflicts leave the pass in a list, and the two appliers later write the chosen side, working on
 * the object pointers kept in those records.
 */
#include "sync/davsync/CalDAVSyncEvents.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/platform/FormatText.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/dav/IdWebDAV.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/davsync/CalDAVSyncItems.h"
#include "sync/framework/ReconcilePass.h"

#include <QSet>
#include <cmath>
#include <functional>
#include <memory>

namespace CalDAVSync {

// The result tells the caller how to read the listing. True means it holds changes, so a pair
// whose file is absent is unreported and must not be taken for deleted.
bool LoadCollectionItems(TCDCalendar& Client, const TSyncInfoList& Pairs, const QString& Token, bool Stale) {
    bool ready = true;
    // A listing of changes is matched to the pairs by file name, so one pair without a name is
    // enough to force the full listing; the loop stops at the first.
    for (qsizetype i = 0; i < Pairs.Count() && ready; ++i) ready = !Pairs.Get(i)->ID2Str().isEmpty();
    // Without pairs there is nothing the changes could be relative to, so a first run lists
    // everything.
    if (!Token.isEmpty() && Pairs.Count() > 0 && ready) {
        QString message;
        if (Stale) {
            try {
                Client.LoadAllItemsETags();
                return false;
            } catch (const EWebDAVError& e) {
                // A server error from 500 to 599 gives the token a try. Another status, such as
                // 401 or 404, goes up to the caller as it is.
                if (e.Status() < 500 || e.Status() > 599) throw;
                message = QString::fromUtf8(e.what());
                AddLog(QStringLiteral("LoadAllItemsETags ") + message + QStringLiteral(", sync-collection"));
            }
        }
        if (Client.LoadChangedItemsETags(Token, false)) {
            AddLog(QStringLiteral("sync-collection ") + QString::number(Client.ItemsCount()) +
                   QStringLiteral(" changed"));
            return true;
        }
        // Both ways have failed here, so the first error is raised instead of repeating the full
        // listing that caused it. When the token was not stale the message is empty, and a refused
        // token leads on to the full listing below.
        if (!message.isEmpty()) throw EVexaError(message);
        AddLog(QStringLiteral("sync-collection refused, LoadAllItemsETags"));
    }
    Client.LoadAllItemsETags();
    return false;
}

namespace {

// One server item taking part: its key, whether it may be exported and the
// client's object.
template <class TRemote> struct TEntry {
    // TextHash64 of the object's ID, the same number a pair keeps as its idRecord; the two are
    // matched by it.
    qint64 ID = 0;
    bool CanExport = true;
    // Not owned: the client keeps the object, so an entry must not be used after the client has
    // dropped its items.
    TRemote* Item = nullptr;
};

QString Id(qint64 V) {
    return QString::number(V);
}

// Compares whole minutes, as a time value counts days and a day has 1440 minutes. 10:00:10 and
// 10:00:20 both round to 10:00 and are equal; 10:00:31 rounds to 10:01 and differs from them.
bool SameMinute(TDateTime A, TDateTime B) {
    return std::llround(A.Value() * 1440) == std::llround(B.Value() * 1440);
}

// The labels of one kind, in the order of the case table.
struct TLabels {
    // Each text ends in a space, since ItemActionText puts an ID right after it. Both L() tables
    // fill this struct by position, so a new member needs its text at the same place in each of
    // them.
    QString Delete1, Delete2, DeleteServer1, DeleteServer2, Copy1, Copy01, Copy02, Copy2, Copy3, Copy4, Copy5,
        Copy6, Copy7, Copy8;
};

// The kind-specific parts of the item passes.
struct TEventKind {
    using TRemote = TCDEvent;
    using TLocal = TTask;
    using TList = TTaskList;
    static constexpr TItemType Type = itTask;
    static constexpr const char* Name = "SyncTasks";
    static constexpr const char* LocalCount = "TasksCount=";
    static constexpr const char* RemoteCount = "EventCount=";
    static int Count(TCDCalendar& C) { return C.EventCount(); }
    static TRemote* Get(TCDCalendar& C, int I) { return C.GetEvent(I); }
    static TRemote* New(TCDCalendar& C) { return C.NewEvent(); }
    // Takes the changed occurrences into account too, so an edit of one occurrence counts as a
    // change of its series.
    static TDateTime Modified(const TRemote& R) { return EventLastModified(R); }
    static bool Matches(const TRemote& R, TLocal& L) { return EventMatches(R, L); }
    static QString IDStr(const TRemote&) { return QString(); }
    // An event has no parent to wait for, so its mark can be the plain ETag hash at once.
    static bool Unsettled(const TRemote&, const TLocal&) { return false; }
    // An event needs a start it can be shown at.
    static bool Unreadable(const TRemote& R) { return R.StartTime().Value() == 0; }
    // The fields (by their place in the conflict window's name list) that differ.
    static QList<int> Differing(const TRemote& R, const TLocal& L) {
        // The numbers are places in the list of field names that WithDifferences loads. A new
        // field needs its name at the same place there, because a place past the end gives an
        // empty name.
        QList<int> out;
        if (R.Title() != L.Title()) out << 0;
        if (!SameMinute(R.StartTimeInLocalTZ(), L.StartTime())) out << 1;
        if (!SameMinute(R.EndTimeInLocalTZ(), L.EndTime())) out << 2;
        if (R.Location() != L.Location()) out << 3;
        if (R.Description() != L.Text()) out << 4;
        return out;
    }
    // Returned by reference, because the pass sets the pointer in a fresh record through it while
    // WithDifferences and ApplyConflicts read it.
    static TRemote*& Slot(TSyncItems& Rec) { return Rec.Event; }
    static const TLabels& L() {
        static const TLabels l{QStringLiteral("DeleteTask1 "),  QStringLiteral("DeleteTask2 "),
                               QStringLiteral("DeleteEvent1 "), QStringLiteral("DeleteEvent2 "),
                               QStringLiteral("CopyTask1 "),    QStringLiteral("CopyTask01 "),
                               QStringLiteral("CopyTask02 "),   QStringLiteral("CopyTask2 "),
                               QStringLiteral("CopyTask3 "),    QStringLiteral("CopyTask4 "),
                               QStringLiteral("CopyTask5 "),    QStringLiteral("CopyTask6 "),
                               QStringLiteral("CopyTask7 "),    QStringLiteral("CopyTask8 ")};
        return l;
    }
};

struct TToDoKind {
    using TRemote = TCDTask;
    using TLocal = TToDo;
    using TList = TToDoList;
    static constexpr TItemType Type = itToDo;
    static constexpr const char* Name = "SyncToDos";
    static constexpr const char* LocalCount = "ToDosCount=";
    static constexpr const char* RemoteCount = "TaskCount=";
    static int Count(TCDCalendar& C) { return C.TaskCount(); }
    static TRemote* Get(TCDCalendar& C, int I) { return C.GetTask(I); }
    static TRemote* New(TCDCalendar& C) { return C.NewTask(); }
    static TDateTime Modified(const TRemote& R) { return R.LastModifiedInLocalTZ(); }
    static bool Matches(const TRemote& R, TLocal& L) { return ToDoMatches(R, L); }
    static QString IDStr(const TRemote& R) { return R.ID(); }
    // The server names a parent that the local to-do does not have yet. PairEntry then stores a
    // mark that forces another read, and SettleParents puts it right within the same run if the
    // parent has a pair by then.
    static bool Unsettled(const TRemote& R, const TLocal& L) { return !R.ParentID().isEmpty() && L.idParent() == 0; }
    static bool Unreadable(const TRemote&) { return false; }
    static QList<int> Differing(const TRemote& R, TLocal& L) {
        QList<int> out;
        if (R.Title() != L.Title()) out << 0;
        if (!SameMinute(R.StartTimeInLocalTZ(), L.StartTime())) out << 1;
        // The due date has a place of its own, 5, where events use 2 for their end.
        if (!SameMinute(R.DueTimeInLocalTZ(), L.GetDueDate())) out << 5;
        if (R.Location() != L.Location()) out << 3;
        if (R.Description() != L.Text()) out << 4;
        // A completed to-do counts as 100 whatever percent it carries, and a negative percent
        // counts as 0. So no percent on the server and 0 here are not shown as a difference.
        const int done = R.Completed() ? 100 : qMax(R.Percent(), 0);
        if (done != qMax(int(L.Completion()), 0)) out << 6;
        return out;
    }
    static TRemote*& Slot(TSyncItems& Rec) { return Rec.Task; }
    static const TLabels& L() {
        static const TLabels l{QStringLiteral("DeleteToDo1 "), QStringLiteral("DeleteToDo2 "),
                               QStringLiteral("DeleteTask1 "), QStringLiteral("DeleteTask2 "),
                               QStringLiteral("CopyToDo1 "),   QStringLiteral("CopyToDo01 "),
                               QStringLiteral("CopyToDo02 "),  QStringLiteral("CopyToDo2 "),
                               QStringLiteral("CopyToDo3 "),   QStringLiteral("CopyToDo4 "),
                               QStringLiteral("CopyToDo5 "),   QStringLiteral("CopyToDo6 "),
                               QStringLiteral("CopyToDo7 "),   QStringLiteral("CopyToDo8 ")};
        return l;
    }
};

// What differs between the event and the to-do pass besides the kind.
template <class K> struct TItemPassArgs {
    TSyncDirection Direction = sd2Way;
    bool DeleteItems = false;
    qint32 idDevice = 0;
    qint32 idDatabase = 0;
    QString Token;
    bool Stale = true;
    TDateTime From, To; // From 0: the whole collection by token or ETags
    // May stay empty, as it does for to-dos: the list is then used as the caller filled it.
    std::function<void(typename K::TList&)> LoadLocal;
    // Server to local (Preview: the conflict window's item, nothing stored).
    std::function<void(typename K::TRemote&, typename K::TLocal&, bool Preview)> ToLocal;
    // Local to server at once; false when the server refused it.
    std::function<bool(typename K::TLocal&, typename K::TRemote&, bool ClearCategories)> ToServer;
    // Where a new local item goes.
    std::function<void(typename K::TLocal&)> Place;
    // Called without a test, like StoreLocal, ToLocal and ToServer, so each kind has to set these
    // four. An empty std::function would throw when called.
    std::function<void(typename K::TLocal&)> DeleteLocal;
    std::function<void(typename K::TList&)> StoreLocal;
    // Direction 2: the local item of a pair lives on elsewhere (moved).
    std::function<bool(qint64 idLocal)> LivesElsewhere;
};

// Lists the collection (ranged, by token or by ETags) and fetches what
// changed, including the unreported pairs whose local item changed.
template <class K>
void ListCollection(TCDCalendar& Client, const TSyncInfoList& Pairs, typename K::TList& Local,
                    const TItemPassArgs<K>& A) {
    // A range is asked from the server directly, without token or ETags, and RunItemPass therefore
    // never treats such a listing as changes only.
    if (A.From.Value() != 0) {
        Client.LoadEvents(A.From, A.To, 10, 50);
        return;
    }
    const bool changesOnly = LoadCollectionItems(Client, Pairs, A.Token, A.Stale);
    AddLog(QStringLiteral("ItemsCount=") + QString::number(Client.ItemsCount()));
    // Marks each listed item for fetching. The request itself goes out in the last call, so
    // whatever else is needed has to be added before it.
    for (int i = 0; i < Client.ItemsCount(); ++i) Client.GetItem(i)->GetOnNextMultiget = true;
    if (changesOnly)
        for (qsizetype i = 0; i < Pairs.Count(); ++i) {
            const TSyncInfo* p = Pairs.Get(i);
            // An unreported pair still needs its server object when the local item is gone or was
            // changed after the pair's stamp: there would be nothing to delete or write to
            // otherwise. With a stamp of 10:00, a local change at 10:05 fetches the object and one
            // at 9:50 does not. This relies on the local list being loaded before the listing.
            if (Client.IsReportedFile(p->ID2Str())) continue;
            TVexaItem* local = Local.FindItem(p->idLocalRecord());
            if (!local || local->LastChanged().Value() > p->LastChanged.Value()) Client.AddItemToLoad(p->ID2Str());
        }
    Client.MultiGetFromAllItemsETags(10, 50);
}

// The log line of one action of an item pass.
QString ItemActionText(const TLabels& L, Reconcile::TAction Action, qint64 LocalID, const QString& RemoteID) {
    using Reconcile::TAction;
    // Where a copy is logged the source comes first, so the order of the two IDs shows the
    // direction: server ID then local ID for a copy to the local side, the reverse for a copy to
    // the server. Deletions name just the side that loses its item.
    const QString lid = Id(LocalID), rid = RemoteID;
    const QString sep = QStringLiteral("  ");
    switch (Action) {
    case TAction::LocalDeleted: return L.Delete1 + lid;
    case TAction::NewDeleted: return L.Delete2 + lid;
    case TAction::RemoteDeleted: return L.DeleteServer1 + rid;
    case TAction::UnpairedDeleted: return L.DeleteServer2 + rid;
    case TAction::NewLocal: return L.Copy1 + rid + sep + lid;
    case TAction::LocalWins:
    case TAction::ReplaceToServer: return L.Copy01 + lid + sep + rid;
    case TAction::ReplaceToLocal: return L.Copy02 + rid + sep + lid;
    case TAction::RemoteChangedToServer: return L.Copy2 + lid + sep + rid;
    case TAction::RemoteChangedToLocal: return L.Copy3 + rid + sep + lid;
    case TAction::LocalChangedToServer: return L.Copy4 + lid + sep + rid;
    case TAction::LocalChangedToLocal: return L.Copy5 + rid + sep + lid;
    case TAction::NewRemote: return L.Copy6 + lid + sep + rid;
    case TAction::ApplyToServer: return L.Copy7 + lid + sep + rid;
    case TAction::ApplyToLocal: return L.Copy8 + rid + sep + lid;
    case TAction::Conflict: return QStringLiteral("NotSynced ") + lid + sep + rid;
    // An action without a label gives an empty text.
    default: return QString();
    }
}

// A conflict of a pass as the window shows it: it names what differs, as
// two versions of one title and time look the same otherwise.
template <class K> TSyncItems WithDifferences(TSyncItems Rec) {
    // Item1 is a variant, so get_if gives null when it holds something other than a local item;
    // the record then goes back unchanged. The cast below is valid because the records come from a
    // pass of the same kind K.
    TVexaItem* const* item = std::get_if<TVexaItem*>(&Rec.Item1);
    if (typename K::TRemote* r = K::Slot(Rec); r && item && *item) {
        const QStringList names = GetLangStrItems(5809);
        QStringList fields;
        for (int f : K::Differing(*r, static_cast<typename K::TLocal&>(**item))) fields << names.value(f);
        // With a different start and location, places 1 and 3 are looked up, their names joined by
        // a comma, put into the text and added to the second title after two spaces.
        if (!fields.isEmpty()) Rec.Title2 += QStringLiteral("  ") + Format(GetLangStr(5808), {fields.join(QStringLiteral(", "))});
    }
    return Rec;
}

// One item pass on the reconciliation pass: one write transaction, server
// writes at once, pairs under the collection's key with the file names.
template <class K>
bool RunItemPass(TCDCalendar& Client, typename K::TList& Local, TSyncInfoList& Pairs, TConflictList& Conflicts,
                 const TItemPassArgs<K>& A) {
    using TRemote = typename K::TRemote;
    using TLocal = typename K::TLocal;
    using TE = TEntry<TRemote>;
    const TLabels& L = K::L();

    // The run takes direction and deletion rule from a profile object, so one is made for this
    // pass with just these two set.
    TThreadParam profile(nullptr);
    profile.SetDirection(A.Direction);
    profile.SetDeleteItems(A.DeleteItems);
    Reconcile::TReconcileRun<TE, TSyncItems> run(profile);
    Reconcile::TPassKind<TE, TSyncItems> kind;
    kind.Name = QString::fromLatin1(K::Name);
    kind.CountText = QString::fromLatin1(K::LocalCount);
    kind.PairCountText = QStringLiteral("SyncInfoCount=");
    kind.RemoteCountText = QString::fromLatin1(K::RemoteCount);
    kind.NewCountText = QStringLiteral("NewItemsCount=");
    kind.PairDevice = A.idDevice;
    kind.KindKey = A.idDatabase;
    kind.OneTransaction = true;
    // An action may come without a server entry, in which case the ID in the log line is empty.
    kind.FormatAction = [&L](Reconcile::TAction Action, qint64 LocalID, const TE* E, qint64) {
        return ItemActionText(L, Action, LocalID, E ? E->Item->ID() : QString());
    };
    kind.AfterStep = [](int Step) {
        if (Step == 2 || Step == 4 || Step == 5) NextStatusStep();
    };
    kind.LoadLocal = [&](TVexaItemList& List) {
        if (A.LoadLocal) A.LoadLocal(static_cast<typename K::TList&>(List));
    };
    // Set by BuildRemote and read by Unreported, so the listing has to come first. The callbacks
    // hold this and the arguments by reference, which works because the run starts and ends inside
    // this function.
    bool changesOnly = false;
    // Objects left out as unreadable: their pairs and local items stay.
    QSet<qint64> unreadable;
    kind.BuildRemote = [&](typename decltype(kind)::TRemoteList& Remote) {
        ListCollection<K>(Client, Pairs, Local, A);
        // The client's own flag counts only when no range was asked for.
        changesOnly = A.From.Value() == 0 && Client.ChangesOnly();
        const bool exportPrivate = Settings::Options::ExportPrivate.Get();
        const int count = K::Count(Client);
        Remote.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            TRemote* item = K::Get(Client, i);
            if (K::Unreadable(*item)) {
                // Reported by name instead of stored as a day long gone.
                AddLog(QStringLiteral("Unreadable ") + item->HRef());
                RefusedItems() << Format(GetLangStr(44294), {item->Title().isEmpty() ? item->HRef() : item->Title()});
                // Hashed like the idRecord of a pair, so that Unreported can find it. Without this
                // the missing entry would look like a deletion on the server.
                unreadable.insert(TextHash64(item->ID()));
                continue;
            }
            auto e = std::make_unique<TE>();
            e->Item = item;
            e->ID = TextHash64(e->Item->ID());
            // A private object still becomes an entry; it merely carries the flag that
            // RemoteCanExport hands to the run.
            e->CanExport = exportPrivate || e->Item->Privacy() != epPrivate;
            Remote.push_back(std::move(e));
        }
    };
    kind.RemoteCanExport = [](const TE& E) { return E.CanExport; };
    kind.Unreported = [&](const TSyncInfo& P) {
        // Two reasons why a pair can lack an entry although its object still exists: the object
        // could not be read, or a listing of changes did not mention its file.
        return unreadable.contains(P.idRecord()) || (changesOnly && !Client.IsReportedFile(P.ID2Str()));
    };
    // Changed on the server: its ETag is not the one of the last agreement
    // (the object's own stamps are not reliable: another client may keep
    // DTSTAMP, and servers need not give getlastmodified). Pairs from
    // before keep the time rule until their first agreement.
    const auto remoteChanged = [](const TE& E, const TSyncInfo& P) {
        // A hash of 0 means the pair has no mark yet, and an empty ETag leaves nothing to compare;
        // both fall to the time rule below. Otherwise a new ETag counts as a change even if the
        // modification time stood still.
        if (P.Hash() != 0 && !E.Item->ETag.isEmpty()) return ETagHash(E.Item->ETag) != P.Hash();
        return Reconcile::RemoteChanged(K::Modified(*E.Item), P.LastChanged);
    };
    kind.RemoteChangedTest = remoteChanged;
    // Decides what becomes of a pair whose local item is missing. Events never take the first
    // branch, since SyncToDos alone sets LivesElsewhere; what neither branch claims follows the
    // run's own rule.
    kind.LocalGone = [&, remoteChanged](const TSyncInfo& P, TE& E) {
        if (A.LivesElsewhere && A.Direction == sdToVexa && A.LivesElsewhere(P.idLocalRecord()))
            return Reconcile::TLocalGone::ForgetPair;
        // Deleted here but edited there: the server's version comes back
        // instead of being deleted unseen.
        if (A.Direction == sd2Way && remoteChanged(E, P)) {
            AddLog(QStringLiteral("KeptChanged ") + E.Item->ID());
            return Reconcile::TLocalGone::DropPairKeepEntry;
        }
        return Reconcile::TLocalGone::Default;
    };
    kind.Matches = [](TVexaItem& Item, TE& E) { return K::Matches(*E.Item, static_cast<TLocal&>(Item)); };
    kind.RemoteModified = [](const TE& E) { return K::Modified(*E.Item); };
    kind.ToLocal = [&](TE& E, TVexaItem& Item, bool Scratch) { A.ToLocal(*E.Item, static_cast<TLocal&>(Item), Scratch); };
    kind.WriteRemote = [&](TVexaItem& Item, TE& E) {
        // Categories may be cleared on the server only when copying one way from here. In the
        // other directions an event without a category leaves the server's categories alone, and
        // to-dos ignore the flag.
        return A.ToServer(static_cast<TLocal&>(Item), *E.Item, A.Direction == sdFromVexa);
    };
    kind.NewLocal = [&](TVexaItemList& List) -> TVexaItem* {
        TLocal* t = static_cast<TLocal*>(static_cast<typename K::TList&>(List).AddNew(K::Type));
        // The new item has to land in the calendar, category or list this pass loads. Otherwise
        // the next run would load a list without it and see a pair that has lost its local item.
        if (A.Place) A.Place(*t);
        return t;
    };
    kind.CreateRemoteEntry = [&](TVexaItem& Item) -> std::unique_ptr<TE> {
        TRemote* r = K::New(Client);
        // The object is sent before an entry exists, so a refusal leaves nothing that could be
        // paired.
        if (!A.ToServer(static_cast<TLocal&>(Item), *r, false)) return nullptr;
        auto e = std::make_unique<TE>();
        e->Item = r;
        // Hashed after the store, from the ID the object carries by then.
        e->ID = TextHash64(r->ID());
        return e;
    };
    kind.DeleteRemote = [](TE& E) {
        try {
            E.Item->Delete(false);
        } catch (const EWebDAVError& e) {
            // Changed by another client since it was read: it stays, and
            // comes in as a new item next run.
            if (e.Status() != 412) throw;
            AddLog(QStringLiteral("KeptChanged ") + E.Item->ID());
        }
    };
    kind.DeleteLocal = [&](TVexaItem& Item) { A.DeleteLocal(static_cast<TLocal&>(Item)); };
    kind.PairEntry = [](TSyncInfo& P, TVexaItem& Item, TE& E) {
        // Only a new pair without a text ID receives one; an ID already there is never
        // overwritten.
        if (P.IsNew && P.IDStr().isEmpty()) P.SetIDStr(K::IDStr(*E.Item));
        SetPairFileName(P, E.Item->HRef());
        qint32 mark = ETagHash(E.Item->ETag);
        // Not settled yet (a child whose parent had no pair): a mark that
        // no listing matches, so the object is read again next time.
        if (K::Unsettled(*E.Item, static_cast<TLocal&>(Item))) mark = (mark ^ 0x5A5A5A5A) | 2;
        // A pair whose mark is already right is not flagged, so this step alone gives no cause to
        // store it again.
        if (P.Hash() != mark) {
            P.SetHash(mark);
            P.Changed = true;
        }
    };
    kind.SetRecordRemote = [](TSyncItems& Rec, TE& E) { K::Slot(Rec) = E.Item; };
    kind.StoreLocal = [&](TVexaItemList& List) { A.StoreLocal(static_cast<typename K::TList&>(List)); };

    const bool done = run.Pass(std::move(kind), Local, Pairs).Run();
    for (TSyncItems& rec : run.Conflicts()) Conflicts.push_back(WithDifferences<K>(rec));
    return done;
}

// The user's answers of one collection: 0 the local version to the server,
// 1 the server's version to the local item, 2 skipped.
template <class K>
void ApplyConflicts(TSyncInfoList& Pairs, TConflictList& Conflicts,
                    const std::function<void(typename K::TRemote&, typename K::TLocal&)>& ToLocal,
                    const std::function<bool(typename K::TLocal&, typename K::TRemote&)>& ToServer) {
    const TLabels& L = K::L();
    for (TSyncItems& rec : Conflicts) {
        // Points into the client's objects, and the local item below into the local list, so both
        // must still be alive when the answers are applied.
        typename K::TRemote* r = K::Slot(rec);
        // The slot is empty in a record of the other kind, so such records are passed over just
        // like the skipped ones.
        if (!r || rec.Direction == 2) continue;
        TVexaItem* const* item = std::get_if<TVexaItem*>(&rec.Item1);
        if (!item || !*item) continue;
        // With false the pair is sought by the hash of the server's ID, with true by the local
        // record. An answer without a pair is dropped.
        const qsizetype at = Pairs.IndexOfSyncInfo(TextHash64(r->ID()), false);
        if (at < 0) continue;
        TSyncInfo& p = *Pairs.Get(at);
        auto& t = *static_cast<typename K::TLocal*>(*item);
        bool ok = true;
        if (rec.Direction == 1) {
            AddLog(L.Copy8 + r->ID() + QStringLiteral("  ") + Id(t.idItem()));
            ToLocal(*r, t);
        } else {
            AddLog(L.Copy7 + Id(t.idItem()) + QStringLiteral("  ") + r->ID());
            ok = ToServer(t, *r);
        }
        // When the server refuses the local version, the pair stays untouched and is not counted
        // as agreed. Nothing is stored here: Changed marks the pair for a store that is left to
        // the caller.
        if (ok) {
            p.Changed = true;
            SetPairFileName(p, r->HRef());
        }
    }
}

// The range is half open. For 1 May 0:00 to 2 May 0:00, an event ending on 1 May at 0:00 is out
// unless it also starts then, one from 23:00 to 1:00 across the end is in, and one starting on 2
// May at 0:00 is out.
bool InRange(const TTask& T, TDateTime From, TDateTime To) {
    const double s = T.StartTime().Value(), e = T.EndTime().Value();
    return (e > From.Value() || (e == From.Value() && e == s)) && s < To.Value();
}

// The category list of a pass, loaded on first need.
struct TLazyCategories {
    // Held by reference, so the database object has to outlive this loader.
    TDB& DB;
    std::unique_ptr<TCategoryList> List;
    TCategoryList* operator()() {
        // Later calls return the same list, which this object owns; the pointer is valid as long
        // as the loader lives.
        if (!List) {
            List = std::make_unique<TCategoryList>(DB);
            List->Load();
        }
        return List.get();
    }
};

} // namespace

// The local events come either from one calendar, whose ID also keys the pairs, or from the
// account, narrowed by category and keyed by idDatabase. The choice is made for the key, the load
// and the placing of new events; the three must agree, or new events would land outside the set
// their pairs belong to.
bool SyncEvents(TDB& DB, TCDCalendar& Client, TTaskList& Events, TSyncInfoList& Pairs, TConflictList& Conflicts,
                const TEventPassArgs& A) {
    SetStatusText(GetLangStr(1032));
    TLazyCategories cats{DB, nullptr};
    TItemPassArgs<TEventKind> a;
    a.Direction = A.Direction;
    a.DeleteItems = A.DeleteItems;
    a.idDevice = A.idDevice;
    a.idDatabase = A.Calendar ? qint32(A.Calendar->idItem()) : A.idDatabase;
    a.Token = A.Token;
    a.Stale = A.Stale;
    a.From = A.From;
    a.To = A.To;
    a.LoadLocal = [&](TTaskList& List) {
        const bool ranged = A.From.Value() != 0;
        List.Clear();
        if (A.Calendar) {
            List.LoadCalendar(A.Calendar->idItem());
            // LoadCalendar takes no range, so events outside it are dropped from the list
            // afterwards, from the back because each removal moves the later ones down.
            if (ranged)
                for (qsizetype i = List.Count() - 1; i >= 0; --i)
                    if (!InRange(*List.Get(i), A.From, A.To)) List.Delete(i);
        } else {
            List.LoadAccount(1, A.From, A.To);
            // A filter of 0 is in force as well and keeps the events without a category; only a
            // negative one means none.
            if (A.CategoryFilter >= 0)
                for (qsizetype i = List.Count() - 1; i >= 0; --i)
                    if (List.Get(i)->Category().idCategory() != A.CategoryFilter) List.Delete(i);
        }
        // Comes after the narrowing, so it works on the events that remain.
        List.LoadRepeating(true);
    };
    a.ToLocal = [](TCDEvent& R, TTask& T, bool Preview) {
        // The preview fills a scratch event for the conflict window. The full reader would also
        // write the recurrence through the repeat info, which must not happen there.
        if (Preview) CalDAVToEventPreview(R, T);
        else CalDAVToEvent(R, T);
    };
    // The category list is loaded at the first event sent, so a pass that sends none does without
    // it.
    a.ToServer = [&](TTask& T, TCDEvent& R, bool Clear) { return EventToCalDAV(T, R, Clear, cats()); };
    a.Place = [&](TTask& T) {
        if (A.Calendar) T.SetidCalendar(A.Calendar->idItem());
        else if (A.CategoryFilter >= 0) T.Category().SetidCategory(A.CategoryFilter);
    };
    a.DeleteLocal = [](TTask& T) { DeleteTask(&T, true, true, true); };
    a.StoreLocal = [](TTaskList& List) { List.Store(true, true); };
    return RunItemPass<TEventKind>(Client, Events, Pairs, Conflicts, a);
}

void ApplyEventConflicts(TSyncInfoList& Pairs, TConflictList& Conflicts) {
    // No database is passed in, so it is taken from the first event sent to the server; the loader
    // made then serves the remaining answers.
    std::unique_ptr<TLazyCategories> cats;
    ApplyConflicts<TEventKind>(
        Pairs, Conflicts, [](TCDEvent& R, TTask& T) { CalDAVToEvent(R, T); },
        [&](TTask& T, TCDEvent& R) {
            if (!cats) cats = std::make_unique<TLazyCategories>(TLazyCategories{T.DB(), nullptr});
            return EventToCalDAV(T, R, false, (*cats)());
        });
}

namespace {

// A sub-to-do read before its parent had a pair gets its parent once the
// pass paired them all, in this run (its object need not change again).
void SettleParents(TDB& DB, TCDCalendar& Client, TToDoList& ToDos, TSyncInfoList& Pairs) {
    bool changed = false;
    for (int i = 0; i < Client.TaskCount(); ++i) {
        const TCDTask& r = *Client.GetTask(i);
        if (r.ParentID().isEmpty()) continue;
        const qsizetype at = Pairs.IndexOfSyncInfo(TextHash64(r.ID()), false);
        if (at < 0) continue;
        TSyncInfo& pair = *Pairs.Get(at);
        auto* t = static_cast<TToDo*>(ToDos.FindItem(pair.idLocalRecord()));
        qint64 parent = 0;
        // Left alone are to-dos without a local item, those that already have a parent, those
        // whose server parent has no pair, and those named as their own parent. FindID turns the
        // hash of the server's ID into the local ID in parent.
        if (!t || t->idParent() != 0 || !Pairs.FindID(TextHash64(r.ParentID()), parent, false) || parent == t->idItem())
            continue;
        // Never a circle: the new parent must not sit below the to-do.
        bool loop = false;
        QSet<qint64> seen;
        // Climbs from the new parent towards the root. If B lies below A here and the server names
        // B as parent of A, the climb from B meets A and the change is skipped. The set of seen
        // IDs ends the climb in a chain that already circles elsewhere.
        for (qint64 up = parent; up != 0 && !seen.contains(up); ) {
            if (up == t->idItem()) {
                loop = true;
                break;
            }
            seen.insert(up);
            auto* u = static_cast<TToDo*>(ToDos.FindItem(up));
            // A to-do that is its own parent counts as a root, and one not in the list ends the
            // climb as well.
            up = u && u->idParent() != u->idItem() ? u->idParent() : 0;
        }
        if (loop) continue;
        t->SetidParent(parent);
        // Settled: the object's own mark, and the pair stamped after the store.
        pair.SetHash(ETagHash(r.ETag));
        pair.Changed = true;
        changed = true;
    }
    if (!changed) return;
    // The pass and its transaction are over, so this store needs one of its own. The pairs follow
    // after the commit: if storing the parents fails, the stored pairs keep the altered mark and
    // the objects are read again next time.
    TWriteTransaction tr(DB);
    ToDos.Store(true);
    tr.Commit();
    Pairs.Store(true, false);
}

} // namespace

bool SyncToDos(TDB& DB, TCDCalendar& Client, TToDoList& ToDos, TSyncInfoList& Pairs, TConflictList& Conflicts,
               const TToDoPassArgs& A) {
    SetStatusText(GetLangStr(1033));
    TItemPassArgs<TToDoKind> a;
    a.Direction = A.Direction;
    a.DeleteItems = A.DeleteItems;
    a.idDevice = A.idDevice;
    a.idDatabase = A.idList;
    a.Token = A.Token;
    a.Stale = A.Stale;
    a.ToLocal = [&](TCDTask& R, TToDo& T, bool Preview) {
        // Pairs is needed to turn the server's parent ID into a local one; the preview leaves the
        // parent out and does without it.
        if (Preview) CalDAVToToDoPreview(R, T);
        else CalDAVToToDo(R, T, Pairs);
    };
    a.ToServer = [&](TToDo& T, TCDTask& R, bool) { return ToDoToCalDAV(T, R, Pairs); };
    a.Place = [&](TToDo& T) {
        // With -1 the new to-do stays in the list it was created with.
        if (A.idList >= 0) T.SetidList(A.idList);
    };
    a.DeleteLocal = [&](TToDo& T) { ToDos.DeleteItem(T.idItem(), true, true); };
    a.StoreLocal = [](TToDoList& List) { List.Store(true); };
    // A to-do moved to another list is missing from this one but still found in the database.
    // RunItemPass asks this only when copying one way from the server, and then forgets the pair.
    a.LivesElsewhere = [&](qint64 id) {
        return DB.ReadFieldAsInt64(QStringLiteral("select idToDo from ToDoEditView where Status=0 and idToDo=:P0"),
                                   id) > 0;
    };
    // A cancelled pass has stored nothing, so there are no parents to settle.
    if (!RunItemPass<TToDoKind>(Client, ToDos, Pairs, Conflicts, a)) return false;
    SettleParents(DB, Client, ToDos, Pairs);
    return true;
}

// Both directions need the pairs to translate the parent, so they are captured here in addition to
// being searched for the record's own pair.
void ApplyToDoConflicts(TSyncInfoList& Pairs, TConflictList& Conflicts) {
    ApplyConflicts<TToDoKind>(
        Pairs, Conflicts, [&](TCDTask& R, TToDo& T) { CalDAVToToDo(R, T, Pairs); },
        [&](TToDo& T, TCDTask& R) { return ToDoToCalDAV(T, R, Pairs); });
}

} // namespace CalDAVSync
