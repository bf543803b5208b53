/*
 * Carries calendar accounts, calendars and events between the two databases, along with
 * participants, repeat patterns, view layout and attachments. SyncAccounts does its own pairing,
 * while calendars and events hand a set of rules to TItemKindSync, which pairs, reconciles and
 * writes. SyncEvents runs SyncCalendars first, because events are matched and placed through the
 * calendar pairs. While events are copied, TEventPass collects the repeat patterns to store or
 * delete, and the store rule writes them just ahead of the events. Layout and attachments come
 * last, as they rely on the finished event pairs.
 */
#include "sync/framework/dbsync/SyncEvents.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/User.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/ItemKindSync.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"
#include "sync/framework/dbsync/SyncViewLayout.h"

#include <unordered_set>
#include <vector>

namespace {

constexpr int EventsText = 1032;
constexpr int EventsSteps = 14;
constexpr qint32 EventsView = 2;

// Account 1 is the local account on both sides and maps to itself. Others go through the profile
// pairs: with 5 paired to 9, account 5 of the first database gives 9, while an unpaired 6 gives
// Kept, so a foreign number is not returned.
qint32 MappedCalendarAccount(qint32 Account, const TSyncInfoList* ProfilePairs, bool FromFirst, qint32 Kept) {
    if (Account == 1) return 1;
    const qint64 partner = ProfilePairs ? MapPairedID(Account, ProfilePairs, FromFirst) : 0;
    return partner != 0 ? qint32(partner) : Kept;
}

// Expresses both sides in the second database's numbers so that keys can be compared as text: with
// 5 paired to 9, the first's account 5 and the second's account 9 both give "9". A null string
// means the account has no partner, and the caller then makes no key.
QString CalendarAccountKey(qint32 Account, bool FirstSide, const TSyncInfoList* ProfilePairs) {
    if (Account == 1) return QStringLiteral("1");
    if (!FirstSide) return QString::number(Account);
    const qint64 partner = ProfilePairs ? MapPairedID(Account, ProfilePairs, true) : 0;
    return partner == 0 ? QString() : QString::number(partner);
}

// A series master names itself as parent; an occurrence names another event, and a single event
// does not repeat.
bool IsMaster(const TTask& t) {
    return t.Repeating() != 0 && t.idParent() == t.idItem();
}

// Masters first, the rest in their order.
void MastersFirst(TTaskList& List) {
    // Counts the masters already placed, which is also the slot for the next one. Moving by
    // neighbour swaps keeps the rest in order: a, M, b, N becomes M, a, b, N and then M, N, a, b.
    qsizetype at = 0;
    for (qsizetype i = 0; i < List.Count(); ++i)
        if (IsMaster(*List.Get(i))) {
            for (qsizetype j = i; j > at; --j) List.Exchange(j, j - 1);
            ++at;
        }
}

std::unordered_set<qint64> EventsWithPatterns(TDB& DB) {
    std::unordered_set<qint64> out;
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idTask from RepeatInfo"));
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) out.insert(q.Fields(0).AsInt64());
    q.Close();
    return out;
}

// State shared by the copy and store rules of one event run. Array index 0 stands for the first
// database and 1 for the second. The contact pair pointers are null when this run has not opened
// those lists. The task pointers belong to the event lists, which must outlive their use here.
struct TEventPass {
    TDBSyncRun& Run;
    TSyncInfoList& CalendarPairs;
    TSyncInfoList& EventPairs;
    TSyncInfoList& CategoryPairs;
    const TSyncInfoList* ContactPairs;
    const TSyncInfoList* ContactFieldPairs;
    std::unordered_set<qint64> Patterns[2];
    std::vector<TTask*> StorePattern[2], DropPattern[2]; // by target side

    bool Copy(TTask& Source, TTask& Target, bool ToSecond) {
        // Refused before anything is touched, so a read-only event stays exactly as it was.
        if (Target.GetReadOnly()) return false;
        const bool fromFirst = ToSecond;
        const int s = fromFirst ? 0 : 1, t = fromFirst ? 1 : 0;
        // This and the repeat state are read ahead of Assign, because the fallbacks below concern
        // the target as it was before the copy.
        const qint32 ownCalendar = Target.idCalendar();
        const bool targetRepeated = Patterns[t].count(Target.idItem()) != 0;
        Source.Reminders();
        Target.Assign(Source, false);
        // With calendar 4 paired to 7 the event lands in 7. Without a partner it stays in the
        // calendar it had, and one that had none (0) goes to the target list's default.
        const qint64 calendar = MapPairedID(Source.idCalendar(), &CalendarPairs, fromFirst);
        // Never the other database's calendar number.
        if (calendar != 0) Target.SetidCalendar(qint32(calendar));
        else Target.SetidCalendar(ownCalendar != 0 ? ownCalendar : static_cast<TTaskList&>(Target.List()).DefaultidCalendar());
        TUserList& from = fromFirst ? *Run.FirstUsers : *Run.SecondUsers;
        TUserList& to = fromFirst ? *Run.SecondUsers : *Run.FirstUsers;
        // Access is a mask over the users of one database, so it has to be rebuilt for the users
        // of the other.
        Target.SetAccess(quint64(MapUserMask(qint64(Source.Access()), from, to)));
        Target.SetStatusReadOnly(Source.GetStatusReadOnly());
        Target.Category().SetidCategory(qint32(MapPairedID(Source.Category().idCategory(), &CategoryPairs, fromFirst)));
        // A contact date names the partner contact, or none.
        Target.SetidContact(Source.idContact() != 0 && ContactPairs
                                ? MapPairedID(Source.idContact(), ContactPairs, fromFirst)
                                : 0);
        // Unlike the contact above, a field without a partner is not reset to 0; the target keeps
        // what it holds after Assign.
        if (Source.idContField() != 0 && ContactFieldPairs) {
            const qint64 field = MapPairedID(Source.idContField(), ContactFieldPairs, fromFirst);
            if (field != 0) Target.SetidContField(qint32(field));
        }
        TParticipantList& parts = Target.Participants();
        // The list is rebuilt from the source, so copying the same event again does not pile up
        // participants.
        parts.Clear();
        TParticipantList& sourceParts = Source.Participants();
        for (qsizetype i = 0; i < sourceParts.Count(); ++i) {
            const TParticipant& p = *sourceParts.Get(i);
            qint64 contact = 0;
            if (p.idContact() != 0) {
                contact = ContactPairs ? MapPairedID(p.idContact(), ContactPairs, fromFirst) : 0;
                // A participant whose contact has no partner is left out, since its number would
                // mean a different contact here. One without a contact is carried over with 0.
                if (contact == 0) continue;
            }
            TParticipant& n = *parts.AddNew();
            n.Assign(p, false);
            n.SetidContact(contact);
        }
        if (Source.Repeating() != 0) {
            if (IsMaster(Source)) {
                // The master's parent is its own number in the target database, not the source's,
                // so the target must already have its id here.
                Target.SetidParent(Target.idItem());
                // Loads from the database if a pattern row exists for the source; the set read at
                // the start saves a query for the others.
                if (Patterns[s].count(Source.idItem())) Source.RepeatInfo().Load();
                Target.RepeatInfo().Assign(Source.RepeatInfo());
                // Merely queued: the pattern is written later by StorePatterns, when the target
                // side's write is open.
                StorePattern[t].push_back(&Target);
            } else {
                // Occurrences find their new parent through the event pairs, which is why masters
                // are moved to the front of both lists.
                Target.SetidParent(MapPairedID(Source.idParent(), &EventPairs, fromFirst));
            }
        } else {
            Target.SetidParent(0);
            // The event repeated before but no longer does, so its old pattern row has to go;
            // otherwise it would stay behind for a single event.
            if (targetRepeated) DropPattern[t].push_back(&Target);
        }
        Target.SetRepeating(Source.Repeating());
        // The target takes the source's times instead of the time of this run, so the copy does
        // not look like a fresh edit.
        Target.SetCreated(Source.Created());
        Target.Category().SetLastChanged(Source.Category().LastChanged());
        Target.SetLastChanged(Source.LastChanged());
        return true;
    }
    // The masters' patterns before the events, inside the open write.
    void StorePatterns(bool FirstSide) {
        const int t = FirstSide ? 0 : 1;
        for (TTask* task : StorePattern[t]) task->RepeatInfo().StoreInfo();
        for (TTask* task : DropPattern[t]) task->RepeatInfo().Delete(true);
        // Emptied after use, so a further store of this side does not write or delete the same
        // patterns again.
        StorePattern[t].clear();
        DropPattern[t].clear();
    }
};

// Name, position and collapsed state are carried over. The ids remain each database's own and are
// tied together by the pair list alone.
void CopyAccount(const TAccount& Source, TAccount& Target) {
    Target.SetName(Source.GetName());
    Target.SetIndex(Source.Index());
    Target.SetCollapsed(Source.Collapsed());
}

bool CopyCalendar(TDBSyncRun& Run, TCalendar& Source, TCalendar& Target, bool ToSecond,
                  const TSyncInfoList* ProfilePairs) {
    // A calendar of a read-only source keeps what it holds.
    if (Target.ReadOnly() || Target.GetReadOnly()) return false;
    Target.Assign(Source, false);
    Target.SetidAccount(MappedCalendarAccount(Source.idAccount(), ProfilePairs, ToSecond, Target.idAccount()));
    TUserList& from = ToSecond ? *Run.FirstUsers : *Run.SecondUsers;
    TUserList& to = ToSecond ? *Run.SecondUsers : *Run.FirstUsers;
    Target.SetAccess(quint64(MapUserMask(qint64(Source.Access()), from, to)));
    Target.SetStatusReadOnly(Source.GetStatusReadOnly());
    Target.SetCreated(Source.Created());
    Target.SetLastChanged(Source.LastChanged());
    return true;
}

} // namespace

bool SameAccount(const TAccount& Second, const TAccount& First, const TSyncInfoList* ProfilePairs) {
    // The local account matches the local account and nothing else. Other accounts are judged by
    // their paired profiles, not by name, so a renamed account still finds its partner.
    if (Second.idAccount() == 1 && First.idAccount() == 1) return true;
    if (Second.idAccount() == 1 || First.idAccount() == 1 || !ProfilePairs) return false;
    return ProfilePairs->FindIDs(Second.idAccount(), First.idAccount());
}

void SyncAccounts(TDBSyncRun& Run) {
    // Taken before the lists are loaded: a change saved while the run is working then bears a
    // later time than the stamp stored with the pairs.
    const TDateTime stamp = TDateTime::Now();
    TSyncInfoList& pairs = Run.Pairs(DBSyncKind::CalendarAccounts);
    const TSyncInfoList* profiles = Run.OpenedPairs(DBSyncKind::SyncProfiles);
    TAccountList first(Run.First, itTask), second(Run.Second, itTask);
    first.Load();
    second.Load();
    TPairMarks marks;
    std::unordered_set<const TAccount*> bound;
    std::unordered_set<qint64> seenFirst, seenSecond;
    // Finds rows whose account is gone on either side or is already bound by another row. Walking
    // backwards lets the later row win: of (3,7) and (3,8), the second binds and the first is
    // marked. Rows are marked and not removed yet, so the row numbers stay valid.
    for (qsizetype r = pairs.Count() - 1; r >= 0; --r) {
        const TSyncInfo& row = *pairs.Get(r);
        TAccount* f = first.FindAccount(qint32(row.idLocalRecord()));
        TAccount* s = second.FindAccount(qint32(row.idRecord()));
        if (!f || !s || !seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            marks.Mark(r);
            continue;
        }
        bound.insert(f);
        bound.insert(s);
    }
    // Accounts of the first database without a valid pair, the candidates for matching below.
    std::vector<TAccount*> unpaired;
    for (qsizetype i = 0; i < first.Count(); ++i)
        if (!bound.count(first.Get(i))) unpaired.push_back(first.Get(i));
    for (qsizetype i = second.Count() - 1; i >= 0; --i) {
        TAccount& s = *second.Get(i);
        if (bound.count(&s)) {
            const qsizetype r = pairs.IndexOfSyncInfo(s.idAccount(), false);
            if (r < 0) continue;
            TSyncInfo& row = *pairs.Get(r);
            TAccount* f = first.FindAccount(qint32(row.idLocalRecord()));
            if (!f) continue;
            const TCopyWay way = PairedCopyWay(Run.Direction, row.LastChanged, f->LastChanged(), s.LastChanged());
            if (way == TCopyWay::FirstToSecond) CopyAccount(*f, s);
            else if (way == TCopyWay::SecondToFirst) CopyAccount(s, *f);
            // Marks the row so that it is stored again with this run's stamp; an untouched pair
            // does not cause a write.
            if (way != TCopyWay::None) row.Changed = true;
            continue;
        }
        // Looks for a partner among the leftover accounts. If none fits, the account simply stays
        // in its own database, as no account is created here.
        for (auto it = unpaired.rbegin(); it != unpaired.rend(); ++it) {
            if (!SameAccount(s, **it, profiles)) continue;
            TAccount& f = **it;
            pairs.Add(s.idAccount(), f.idAccount(), QString(), QString());
            const TCopyWay way = MatchedCopyWay(Run.Direction, f.LastChanged(), s.LastChanged());
            if (way == TCopyWay::FirstToSecond) CopyAccount(f, s);
            else if (way == TCopyWay::SecondToFirst) CopyAccount(s, f);
            // The base of the following reverse iterator points at the element just matched.
            // Erasing invalidates the loop's iterators, so the break has to follow at once.
            // Removal also keeps one account from being paired twice.
            unpaired.erase(std::next(it).base());
            break;
        }
    }
    // Marked, new or changed rows are the reasons to write. Without them no transaction is opened
    // and both databases stay untouched.
    bool dirty = !marks.Empty();
    for (qsizetype r = 0; r < pairs.Count() && !dirty; ++r) dirty = pairs.Get(r)->IsNew || pairs.Get(r)->Changed;
    if (!dirty) return;
    // The side without the pair list commits first, and the pairs go in with the accounts of their
    // own database. A failure in between leaves stored accounts without updated pairs, but not
    // pairs that vouch for accounts never stored.
    TKindTransactions tx(Run.First, Run.Second, pairs.DB());
    (&tx.OtherSide() == &Run.First ? first : second).Store(true);
    tx.CommitOther();
    (&tx.PairsSide() == &Run.First ? first : second).Store(true);
    marks.DeleteRows(pairs);
    pairs.Store(false, true, stamp);
    tx.CommitPairs();
}

bool SameCalendar(TCalendar& Second, TCalendar& First, const TSyncInfoList* ProfilePairs) {
    // The name has to be equal in addition to the account, since one account can hold several
    // calendars.
    if (Second.GetName() != First.GetName()) return false;
    if (Second.idAccount() == 1 && First.idAccount() == 1) return true;
    if (Second.idAccount() == 1 || First.idAccount() == 1 || !ProfilePairs) return false;
    return ProfilePairs->FindIDs(Second.idAccount(), First.idAccount());
}

bool SyncCalendars(TDBSyncRun& Run) {
    const TDateTime stamp = TDateTime::Now();
    TCalendarList first(Run.First), second(Run.Second);
    first.LoadAll();
    second.LoadAll();
    const TSyncInfoList* profiles = Run.OpenedPairs(DBSyncKind::SyncProfiles);
    TItemKindRules rules;
    rules.MatchKey = [profiles](TVexaItem& item, bool firstSide) {
        auto& c = static_cast<TCalendar&>(item);
        // Both sides give the account in the second database's numbers. The separator keeps
        // account and name apart: account 1 with "2x" would otherwise read like account 12 with
        // "x".
        const QString account = CalendarAccountKey(c.idAccount(), firstSide, profiles);
        return account.isNull() ? QString() : account + u'\x1f' + c.GetName();
    };
    rules.Same = [profiles](TVexaItem& s, TVexaItem& f) {
        return SameCalendar(static_cast<TCalendar&>(s), static_cast<TCalendar&>(f), profiles);
    };
    rules.Copy = [&Run, profiles](TVexaItem& source, TVexaItem& target, bool toSecond) {
        return CopyCalendar(Run, static_cast<TCalendar&>(source), static_cast<TCalendar&>(target), toSecond, profiles);
    };
    rules.Create = [](TVexaItemList& target, TVexaItem&) -> TVexaItem* {
        return static_cast<TCalendarList&>(target).AddNew();
    };
    rules.Store = [](TVexaItemList& list, bool) { static_cast<TCalendarList&>(list).Store(true); };
    rules.MarksLinks = false;
    // Calendars are not limited by a run's items: every one takes part.
    TItemKindSync sync(Run, Run.Pairs(DBSyncKind::Calendars), first, second, std::move(rules));
    // False tells SyncEvents to stop, because without reconciled calendars events can be neither
    // matched nor placed.
    if (!sync.PairLists() || !sync.Reconcile()) return false;
    sync.Write(stamp);
    return true;
}

// Times are compared exactly and the title in full. Events in unpaired calendars do not match,
// however alike they are.
bool SameEvent(TTask& Second, TTask& First, const TSyncInfoList& CalendarPairs) {
    return Second.StartTime().Value() == First.StartTime().Value() &&
           Second.EndTime().Value() == First.EndTime().Value() && Second.Title() == First.Title() &&
           CalendarPairs.FindIDs(Second.idCalendar(), First.idCalendar());
}

void SyncEvents(TDBSyncRun& Run) {
    StartKindProgress(EventsText, EventsSteps);
    if (!SyncCalendars(Run)) return;
    const bool full = Run.IDs.isEmpty();
    TSyncInfoList& calendarPairs = Run.Pairs(DBSyncKind::Calendars);
    TSyncInfoList& eventPairs = Run.Pairs(DBSyncKind::Events);
    TTaskList first(Run.First), second(Run.Second);
    const TDateTime stamp = TDateTime::Now();
    if (full) {
        first.LoadAll();
    } else {
        first.Load(Run.IDs);
        // A listed occurrence, changed or not, brings its series master.
        QStringList masters;
        for (qsizetype i = 0; i < first.Count(); ++i) {
            // Passes over single events, masters, occurrences whose master is already in the list,
            // and masters already noted. If event 21 is listed and its parent 20 is not, 20 is
            // loaded as well, and a second occurrence of 20 adds nothing.
            const TTask& t = *first.Get(i);
            if (t.idParent() != 0 && t.idParent() != t.idItem() && !first.FindItem(t.idParent()) &&
                !masters.contains(QString::number(t.idParent())))
                masters << QString::number(t.idParent());
        }
        if (!masters.isEmpty()) {
            TTaskList more(Run.First);
            more.Load(masters.join(u','));
            first.TakeItems(more);
        }
    }
    // Loaded in full even in a limited run: the listed ids are the first database's, and a partner
    // may have a different number here.
    second.LoadAll();
    NextStatusStep();
    // Occurrences look up their master's partner in the event pairs, so masters come first
    // whichever direction is copied.
    MastersFirst(first);
    MastersFirst(second);

    TEventPass pass{Run,
                    calendarPairs,
                    eventPairs,
                    Run.Pairs(DBSyncKind::Categories),
                    Run.OpenedPairs(DBSyncKind::Contacts),
                    Run.OpenedPairs(DBSyncKind::ContactFields),
                    {},
                    {},
                    {}};
    // Read before anything is written, so the sets show which events had a pattern when the run
    // began.
    pass.Patterns[0] = EventsWithPatterns(Run.First);
    pass.Patterns[1] = EventsWithPatterns(Run.Second);
    TItemKindRules rules;
    TSyncInfoList* calendars = &calendarPairs;
    rules.MatchKey = [calendars](TVexaItem& item, bool firstSide) {
        auto& t = static_cast<TTask&>(item);
        const qint64 calendar = firstSide ? MapPairedID(t.idCalendar(), calendars, true) : t.idCalendar();
        // Seventeen significant digits identify a double exactly, so different times give
        // different keys. The title is appended after the arg calls, so a "%1" inside it is not
        // taken for a placeholder.
        return QStringLiteral("%1\x1f%2\x1f%3\x1f")
                   .arg(calendar)
                   .arg(t.StartTime().Value(), 0, 'g', 17)
                   .arg(t.EndTime().Value(), 0, 'g', 17) +
               t.Title();
    };
    rules.Same = [calendars](TVexaItem& s, TVexaItem& f) {
        return SameEvent(static_cast<TTask&>(s), static_cast<TTask&>(f), *calendars);
    };
    // The rules hold the pass by reference; it is declared ahead of the sync object and therefore
    // outlives it.
    rules.Copy = [&pass](TVexaItem& source, TVexaItem& target, bool toSecond) {
        return pass.Copy(static_cast<TTask&>(source), static_cast<TTask&>(target), toSecond);
    };
    rules.Create = [](TVexaItemList& target, TVexaItem&) -> TVexaItem* {
        return static_cast<TTaskList&>(target).AddNew();
    };
    rules.Store = [&pass](TVexaItemList& list, bool firstSide) {
        pass.StorePatterns(firstSide);
        auto& tasks = static_cast<TTaskList&>(list);
        for (qsizetype i = 0; i < tasks.Count(); ++i) tasks.Get(i)->Store(true);
    };
    rules.CountedType = int(itTask);
    // A series counts once: its occurrences do not.
    rules.Counts = [](TVexaItem& source) {
        auto& t = static_cast<TTask&>(source);
        return t.Repeating() == 0 || IsMaster(t);
    };
    TItemKindSync sync(Run, eventPairs, first, second, std::move(rules));
    if (!sync.PairLists()) return;
    NextStatusStep();
    if (!sync.Reconcile()) return;
    sync.Write(stamp);
    // Both calls need the pairs as they stand after Write, when new events exist in both databases
    // and have partners.
    SyncViewLayout(Run.First, Run.Second, EventsView, nullptr, nullptr, &eventPairs, Run.Direction);
    SyncAttachments(Run.First, Run.Second, itTask, eventPairs, Run.Direction, Run.DeleteItems, Run.SyncType,
                    nullptr);
}
