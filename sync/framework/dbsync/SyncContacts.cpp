/*
 * Reconciles contacts and then contact groups between two databases, each after its field
 * definitions, and carries attachments, date-field reminders and the view layout along.
 * SyncContacts drives the order, which matters because every stage maps ids through the pair lists
 * filled before it: fields before contacts, contacts before groups, and all of them before the
 * layout. ReconcileContacts hands the matching and copying rules to the general item engine, while
 * TContactPass holds the pair lists and the reminders waiting for their contacts to be stored.
 * Field definitions have their own matching, since address parts depend on their heads.
 */
#include "sync/framework/dbsync/SyncContacts.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/User.h"
#include "core/settings/ActionLog.h"
#include "core/utils/ItemID.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/ItemKindSync.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"
#include "sync/framework/dbsync/SyncViewLayout.h"

#include <QHash>
#include <QSet>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Field ids below this are built in and mean the same field in both databases; from here on they
// are matched by type and name.
constexpr qint32 FirstCustomContactField = 1000;
constexpr int ContactsText = 1030;
constexpr int ContactsSteps = 28;
constexpr qint32 ContactsView = 1;

// An address is a head field that names itself as parent, plus parts whose parent is the head's
// id.
bool IsHead(const TContactField& f) {
    return f.GetFieldType() == ftAddress && f.GetidParent() == f.idField();
}
bool IsPart(const TContactField& f) {
    return f.GetFieldType() == ftAddress && f.GetidParent() != f.idField();
}

// A custom plain field of type 3 named "Size" gives "3f=Size". The key is only a first filter: it
// leaves out a part's parent, so two "City" parts of different addresses share a key and
// SameContactField has to decide.
QString FieldKey(const TContactField& f) {
    if (f.idField() < FirstCustomContactField) return QStringLiteral("#%1").arg(f.idField());
    const QString name = IsHead(f) ? f.GetAddressName() : f.GetName();
    return QStringLiteral("%1%2=%3").arg(int(f.GetFieldType())).arg(IsPart(f) ? u'p' : u'f').arg(name);
}

// The enabled definitions with every address head before the other fields,
// so that heads pair before their parts; the stored order is not changed.
std::vector<TContactField*> HeadsFirst(const TContactFieldList& List) {
    std::vector<TContactField*> heads, rest;
    // The enabled definitions are the leading entries of the list, and disabled ones after them
    // take no part in the sync.
    const qsizetype n = qMin<qsizetype>(List.EnabledCount(), List.Count());
    for (qsizetype i = 0; i < n; ++i) (IsHead(*List.Get(i)) ? heads : rest).push_back(List.Get(i));
    heads.insert(heads.end(), rest.begin(), rest.end());
    return heads;
}

// A definition made in Target for Source; null when it cannot be (a part
// whose head has no partner). HeadOfSource: FromFirst for the pair look-up.
TContactField* AddContactFieldFor(TContactFieldList& Target, const TContactField& Source, const TSyncInfoList& Pairs,
                                  bool SourceIsFirst) {
    qsizetype at = -1;
    const qint32 id = Source.idField();
    if (IsHead(Source)) {
        // A custom head passes 0 instead of its id, as the source's number has no meaning in the
        // target; a built-in head keeps its id.
        at = id >= FirstCustomContactField ? Target.AddAddress(Source.GetAddressName(), 0) : Target.AddAddress(QString(), id);
    } else if (IsPart(Source)) {
        const qint32 head = Source.GetidParent();
        const qint64 partner = MapPairedID(head, &Pairs, SourceIsFirst);
        // Callers work through heads first, so a missing partner here means that the head itself
        // could not be paired or created.
        if (partner == 0) return nullptr;
        // Parts close to their head keep their distance from it. With source head 1500, part 1502
        // and partner head 2700, the new part gets 2702. Other distances get a random custom id.
        const qint32 offset = id - head;
        if (offset >= 1 && offset <= 4)
            at = Target.AddAddressField(Source.GetName(), qint32(partner), qint32(partner) + offset);
        else
            at = Target.AddAddressField(Source.GetName(), qint32(partner), RandomIDFrom(FirstCustomContactField));
    } else if (id >= FirstCustomContactField) {
        // The name is left empty here because CopyContactField below fills the definition from the
        // source.
        at = Target.AddField(QString(), RandomIDFrom(FirstCustomContactField));
    } else {
        at = Target.AddField(Source.GetName(), id);
    }
    // A failed add also ends in null, and the callers then write no pair row.
    if (at < 0) return nullptr;
    TContactField* f = Target.Get(at);
    CopyContactField(Source, *f);
    return f;
}

// A date field's reminder to carry once the target contact is stored.
struct TPendingReminder {
    qint64 SourceContact;
    qint32 SourceField;
    // A pointer rather than an id, because the id is read only after the contact has been stored.
    // The target list must therefore outlive the pass.
    TContact* Target;
    qint32 TargetField;
};

// The contacts (or groups) of one pass with what their copy needs.
struct TContactPass {
    TDBSyncRun& Run;
    bool Collected;
    bool Groups;
    // Null means that field ids are the same on both sides and need no mapping, as for collected
    // contacts.
    const TSyncInfoList* FieldPairs;
    const TSyncInfoList* ProfilePairs;
    const TSyncInfoList* MemberPairs;
    // For groups this is the very list being reconciled, so rows added earlier in the pass already
    // serve the parent look-up of later groups.
    TSyncInfoList* ParentPairs;
    const TSyncInfoList* MailAccountPairs;
    std::vector<TPendingReminder> Reminders[2]; // the target side: 0 first, 1 second

    bool Copy(TContact& Source, TContact& Target, bool ToSecond);
    void StoreReminders(TDB& DB, bool FirstSide);
};

// Account 1 is the same on both sides. Another account, say 7 paired with 12, becomes 12, and one
// without a partner leaves the target's present account (Kept) in place.
qint32 MappedAccount(qint32 Account, const TSyncInfoList* ProfilePairs, bool FromFirst, qint32 Kept) {
    if (Account == 1) return 1;
    const qint64 partner = ProfilePairs ? MapPairedID(Account, ProfilePairs, FromFirst) : 0;
    return partner != 0 ? qint32(partner) : Kept;
}

bool TContactPass::Copy(TContact& Source, TContact& Target, bool ToSecond) {
    // Nothing has been touched at this point, and the false result tells the engine that no copy
    // took place.
    if (Target.GetReadOnly()) return false;
    const bool fromFirst = ToSecond;
    // The base part goes first so that the account, access and parent mapped below have the last
    // word over whatever it brings.
    Target.TVexaItem::Assign(Source, false);
    // Values travel field by field through the field pairs: a field without
    // a partner definition keeps the target's value. Address parts are
    // paired one by one, so each part goes to its own partner.
    const TContactFieldList& fields = Source.GetList().Fields();
    const qsizetype enabled = qMin<qsizetype>(fields.EnabledCount(), fields.Count());
    for (qsizetype i = 0; i < enabled; ++i) {
        const TContactField& f = *fields.Get(i);
        qint32 partner = f.idField();
        if (FieldPairs) {
            const qint64 p = MapPairedID(f.idField(), FieldPairs, fromFirst);
            if (p == 0) continue;
            partner = qint32(p);
        }
        if (f.GetFieldType() == ftDate)
            Reminders[ToSecond ? 1 : 0].push_back({Source.idItem(), f.idField(), &Target, partner});
        Target.SetFieldByIDHTML(partner, Source.GetFieldByIDHTML(f.idField()));
    }
    Target.SetidAccount(MappedAccount(Source.idAccount(), ProfilePairs, fromFirst, Target.idAccount()));
    TUserList& from = fromFirst ? *Run.FirstUsers : *Run.SecondUsers;
    TUserList& to = fromFirst ? *Run.SecondUsers : *Run.FirstUsers;
    // The access mask refers to the users of its own database, so it is translated from one user
    // list to the other.
    Target.SetAccess(quint64(MapUserMask(qint64(Source.Access()), from, to)));
    Target.SetNotesHTML(Source.GetNotesHTML());
    if (Groups && ParentPairs) {
        const qint64 parent = MapPairedID(Source.idParent(), ParentPairs, fromFirst);
        // A group at the top level stays there. If the source's parent has no partner, the target
        // keeps its present parent.
        if (Source.idParent() == 0 || parent != 0) Target.SetidParent(parent);
    }
    if (Collected && MailAccountPairs) {
        const qint64 parent = MapPairedID(Source.idParent(), MailAccountPairs, fromFirst);
        // A collected contact's parent is looked up among the mail accounts, and the target's own
        // value stays when the account is not paired.
        if (parent != 0) Target.SetidParent(parent);
    }
    Target.SetStatusReadOnly(Source.GetStatusReadOnly());
    if (Groups) {
        auto& source = static_cast<TContactGroup&>(Source);
        auto& target = static_cast<TContactGroup&>(Target);
        // The members are replaced, not merged, and a copy of the list is walked because
        // DeleteContact changes the original. With members 10 and 11 and only 10 paired, with 40,
        // the target ends up with 40 alone.
        const QStringList old = target.GetContacts();
        for (const QString& id : old) target.DeleteContact(id);
        for (const QString& id : source.GetContacts()) {
            const qint64 partner = MemberPairs ? MapPairedID(id.toLongLong(), MemberPairs, fromFirst) : 0;
            if (partner != 0) target.AddContact(QString::number(partner));
        }
        Target.SetIndex(Source.Index());
    } else if (Source.HasPicture() || Target.HasPicture()) {
        try {
            // Null clears the target's picture when the source has none, which is why the branch
            // is also entered when only the target has one.
            Target.SetPicture(Source.HasPicture() ? Source.GetPicture() : nullptr);
        } catch (const EPictureError&) {
            // A picture that does not decode stays behind; the rest travels.
            LogCurrentException();
        }
    }
    Target.SetCreated(Source.Created());
    // The stamps come last, so the copy ends with the source's times even if a setter above
    // changed them. The next run compares these times.
    Target.SetLastChanged(Source.LastChanged());
    return true;
}

// Runs after the target contacts are stored, when their ids can be used. FirstSide names the
// target side, so the source is the opposite database.
void TContactPass::StoreReminders(TDB& DB, bool FirstSide) {
    std::vector<TPendingReminder>& pending = Reminders[FirstSide ? 0 : 1];
    if (pending.empty()) return;
    TDB& sourceDB = FirstSide ? Run.Second : Run.First;
    // Which contacts keep reminders on each side, read once: only those
    // pairs are written, the rest have none on either side.
    const auto withReminders = [](TDB& db) {
        QSet<QPair<qint64, qint32>> out;
        TSQL& q = *db.PrepareReadSQL(
            QStringLiteral("select distinct idTask,idField from ReminderEditView where idField is not null and "
                           "idField>0"));
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) out.insert({q.Fields(0).AsInt64(), q.Fields(1).AsInteger()});
        q.Close();
        return out;
    };
    const QSet<QPair<qint64, qint32>> sourceHas = withReminders(sourceDB);
    QSet<QPair<qint64, qint32>> targetHas;
    {
        // Read through write transaction 1, so the result includes what that transaction has
        // already written.
        TSQL& q = *DB.PrepareWriteSQL(
            1, QStringLiteral("select distinct idTask,idField from ReminderEditView where idField is not null and "
                              "idField>0"));
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) targetHas.insert({q.Fields(0).AsInt64(), q.Fields(1).AsInteger()});
        q.Close();
    }
    for (const TPendingReminder& p : pending) {
        const bool from = sourceHas.contains({p.SourceContact, p.SourceField});
        // Without a reminder on either side there is nothing to do. If only the target has one,
        // the source object stays unloaded and its empty state is assigned over the target.
        if (!from && !targetHas.contains({p.Target->idItem(), p.TargetField})) continue;
        TContFieldReminder source(sourceDB, p.SourceContact, p.SourceField);
        if (from) source.Load();
        TContFieldReminder target(DB, p.Target->idItem(), p.TargetField);
        target.Assign(source, true);
        // The source's first time stands for its yearly rows.
        target.Store(0, false, true);
    }
    pending.clear();
}

// Builds the key in the second database's account numbers so that both sides compare directly:
// with first account 7 paired with 12, both keys start with 12. A first contact whose account has
// no partner gets an empty key, which no second contact can have, as theirs contain separators.
// The separator also keeps "ab" and "c" apart from "a" and "bc".
QString ContactKey(TContact& c, bool FirstSide, const TSyncInfoList* ProfilePairs) {
    QString account;
    if (c.idAccount() == 1) account = QStringLiteral("1");
    else if (!FirstSide) account = QString::number(c.idAccount());
    else {
        const qint64 partner = ProfilePairs ? MapPairedID(c.idAccount(), ProfilePairs, true) : 0;
        if (partner == 0) return QString();
        account = QString::number(partner);
    }
    return account + u'\x1f' + c.GetFieldByID(1) + u'\x1f' + c.GetFieldByID(2) + u'\x1f' + c.GetFieldByID(21) +
           u'\x1f' + c.GetFieldByID(80);
}

// Reconciles one pass's list pair; false when cancelled.
bool ReconcileContacts(TContactPass& Pass, TSyncInfoList& Pairs, TContactList& FirstList, TContactList& SecondList,
                       TDateTime Stamp) {
    // The engine knows only general items, so each rule casts back to contacts. The key finds
    // candidates quickly and Same applies the exact test, and the two must agree on the fields and
    // accounts they compare.
    TItemKindRules rules;
    const TSyncInfoList* profiles = Pass.ProfilePairs;
    rules.MatchKey = [profiles](TVexaItem& item, bool firstSide) {
        return ContactKey(static_cast<TContact&>(item), firstSide, profiles);
    };
    rules.Same = [profiles](TVexaItem& s, TVexaItem& f) {
        return SameContact(static_cast<TContact&>(s), static_cast<TContact&>(f), profiles);
    };
    rules.Copy = [&Pass](TVexaItem& source, TVexaItem& target, bool toSecond) {
        return Pass.Copy(static_cast<TContact&>(source), static_cast<TContact&>(target), toSecond);
    };
    rules.Create = [](TVexaItemList& target, TVexaItem&) -> TVexaItem* {
        return static_cast<TContactList&>(target).AddNew();
    };
    rules.Store = [](TVexaItemList& list, bool) { static_cast<TContactList&>(list).Store(true); };
    rules.Extras = [&Pass](TDB& db, bool firstSide) {
        if (!Pass.Groups) Pass.StoreReminders(db, firstSide);
    };
    rules.CountedType = Pass.Groups ? -1 : int(itContact);
    // The rules capture Pass by reference, so it has to live as long as the engine does.
    TItemKindSync sync(Pass.Run, Pairs, FirstList, SecondList, std::move(rules));
    // Pairing comes before reconciling, and Write is reached only if neither was cancelled.
    if (!sync.PairLists()) return false;
    NextStatusStep();
    if (!sync.Reconcile()) return false;
    sync.Write(Stamp);
    return true;
}

// Drops, from the last, the groups none of whose members is listed.
void KeepGroupsOfListed(TContactList& Groups, const QString& IDs) {
    // Walked backwards because Delete shifts the later entries. A group without members finds no
    // listed one and is dropped too.
    for (qsizetype i = Groups.Count() - 1; i >= 0; --i) {
        auto& g = static_cast<TContactGroup&>(*Groups.Get(i));
        bool keep = false;
        for (const QString& id : g.GetContacts())
            if (IsInIDList(IDs, id.toLongLong())) {
                keep = true;
                break;
            }
        if (!keep) Groups.Delete(i);
    }
}

} // namespace

bool SameContact(TContact& Second, TContact& First, const TSyncInfoList* ProfilePairs) {
    for (const qint32 id : {1, 2, 21, 80})
        if (Second.GetFieldByID(id) != First.GetFieldByID(id)) return false;
    if (Second.idAccount() == 1 && First.idAccount() == 1) return true;
    // Account 1 matches only itself. Other accounts need a profile pair, so without a profile list
    // such contacts never match.
    if (Second.idAccount() == 1 || First.idAccount() == 1 || !ProfilePairs) return false;
    return ProfilePairs->FindIDs(Second.idAccount(), First.idAccount());
}

bool SameContactField(const TContactField& Second, const TContactField& First, const TSyncInfoList& Pairs) {
    if (Second.idField() < FirstCustomContactField) return Second.idField() == First.idField();
    // A custom field never matches a built-in one, even under the same name.
    if (First.idField() < FirstCustomContactField || Second.GetFieldType() != First.GetFieldType()) return false;
    if (IsHead(Second) != IsHead(First)) return false;
    if (IsHead(Second)) return Second.GetAddressName() == First.GetAddressName();
    if (Second.GetName() != First.GetName()) return false;
    // Parts match only if their heads already have a row in Pairs, which is why heads are handled
    // first.
    return !IsPart(Second) || Pairs.FindIDs(Second.GetidParent(), First.GetidParent());
}

void CopyContactField(const TContactField& Source, TContactField& Target) {
    if (Target.List().DefinitionsReadOnly()) return;
    Target.Assign(Source);
    // Stamped with the source's time so that the copy does not look like a newer edit on the next
    // run.
    Target.SetLastChanged(Source.LastChanged());
}

void SyncContactFields(TDB& First, TDB& Second, TContactFieldList& FirstFields, TContactFieldList& SecondFields,
                       TSyncInfoList& Pairs, quint8 Direction, bool DeleteItems) {
    // Taken before the matching and stored with the pair rows at the end.
    const TDateTime stamp = TDateTime::Now();
    const std::vector<TContactField*> firstEnabled = HeadsFirst(FirstFields);
    const std::vector<TContactField*> secondEnabled = HeadsFirst(SecondFields);
    std::unordered_map<qint64, TContactField*> firstByID, secondByID;
    for (TContactField* f : firstEnabled) firstByID[f->idField()] = f;
    for (TContactField* f : secondEnabled) secondByID[f->idField()] = f;
    const bool firstWritable = !FirstFields.DefinitionsReadOnly();
    const bool secondWritable = !SecondFields.DefinitionsReadOnly();

    TPairMarks marks;
    std::unordered_map<const TContactField*, qsizetype> rowOf;
    std::unordered_set<const TContactField*> out;
    std::unordered_set<qint64> seenFirst, seenSecond;
    std::vector<qint32> deleteFirst, deleteSecond;
    for (qsizetype r = Pairs.Count() - 1; r >= 0; --r) {
        const TSyncInfo& row = *Pairs.Get(r);
        if (!seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            marks.Mark(r);
            continue;
        }
        const auto fi = firstByID.find(row.idLocalRecord());
        const auto si = secondByID.find(row.idRecord());
        TContactField* f = fi == firstByID.end() ? nullptr : fi->second;
        TContactField* s = si == secondByID.end() ? nullptr : si->second;
        if (f && s) {
            rowOf[f] = r;
            rowOf[s] = r;
            continue;
        }
        // A definition list that cannot be written gets no deletions. Its field then stays out of
        // the out set and goes on as unpaired, while the row is dropped either way.
        if (f && DeleteItems && DBSyncDirection::ToFirst(Direction) && firstWritable) {
            deleteFirst.push_back(f->idField());
            out.insert(f);
        }
        if (s && DeleteItems && DBSyncDirection::ToSecond(Direction) && secondWritable) {
            deleteSecond.push_back(s->idField());
            out.insert(s);
        }
        marks.Mark(r);
    }

    std::vector<TContactField*> unpaired;
    QHash<QString, std::vector<size_t>> byKey;
    for (TContactField* f : firstEnabled)
        if (!rowOf.count(f) && !out.count(f)) {
            byKey[FieldKey(*f)].push_back(unpaired.size());
            unpaired.push_back(f);
        }
    std::vector<bool> taken(unpaired.size(), false);
    const auto copy = [](TCopyWay way, TContactField& f, TContactField& s) {
        if (way == TCopyWay::FirstToSecond) CopyContactField(f, s);
        else if (way == TCopyWay::SecondToFirst) CopyContactField(s, f);
    };
    // Heads come first in this order too, so a head's new row is in Pairs before its parts are
    // compared or created.
    for (TContactField* sp : secondEnabled) {
        TContactField& s = *sp;
        if (out.count(&s)) continue;
        const auto bound = rowOf.find(&s);
        if (bound != rowOf.end()) {
            TSyncInfo& row = *Pairs.Get(bound->second);
            TContactField& f = *firstByID.at(row.idLocalRecord());
            const TCopyWay way = PairedCopyWay(Direction, row.LastChanged, f.LastChanged(), s.LastChanged());
            if (way != TCopyWay::None) {
                copy(way, f, s);
                row.Changed = true;
            }
            continue;
        }
        TContactField* match = nullptr;
        auto key = byKey.find(FieldKey(s));
        if (key != byKey.end()) {
            std::vector<size_t>& list = *key;
            // The key alone does not settle a match here, so the candidates are tried from the
            // last until one passes SameContactField.
            for (auto at = list.rbegin(); at != list.rend(); ++at) {
                if (taken[*at] || !SameContactField(s, *unpaired[*at], Pairs)) continue;
                taken[*at] = true;
                match = unpaired[*at];
                // Turns the reverse iterator into the forward one for the same element: in {2, 5,
                // 9} with at on 5, at.base() is on 9 and the base of the next step is on 5. The
                // erase invalidates at, so the loop must end right after it.
                list.erase(std::next(at).base());
                break;
            }
        }
        if (match) {
            Pairs.Add(s.idField(), match->idField(), QString(), QString());
            copy(MatchedCopyWay(Direction, match->LastChanged(), s.LastChanged()), *match, s);
            continue;
        }
        if (DeleteItems && Direction == DBSyncDirection::FirstToSecond) {
            if (secondWritable) deleteSecond.push_back(s.idField());
        } else if (DBSyncDirection::ToFirst(Direction) && firstWritable) {
            // A part whose head has no partner yields null. It then gets no row and is tried again
            // on the next run.
            if (TContactField* n = AddContactFieldFor(FirstFields, s, Pairs, false))
                Pairs.Add(s.idField(), n->idField(), QString(), QString());
        }
    }
    // The leftovers keep the heads-first order, so a head created here already has its row when
    // its parts follow.
    for (size_t i = 0; i < unpaired.size(); ++i) {
        if (taken[i]) continue;
        TContactField& f = *unpaired[i];
        if (DeleteItems && Direction == DBSyncDirection::SecondToFirst) {
            if (firstWritable) deleteFirst.push_back(f.idField());
        } else if (DBSyncDirection::ToSecond(Direction) && secondWritable) {
            if (TContactField* n = AddContactFieldFor(SecondFields, f, Pairs, true))
                Pairs.Add(n->idField(), f.idField(), QString(), QString());
        }
    }

    // Nothing to write when no definition changed and every row stays.
    bool dirty = !marks.Empty() || !deleteFirst.empty() || !deleteSecond.empty();
    // New or changed rows stand for every copied or added definition, so this test saves opening
    // transactions on both databases for nothing.
    for (qsizetype r = 0; r < Pairs.Count() && !dirty; ++r) dirty = Pairs.Get(r)->IsNew || Pairs.Get(r)->Changed;
    if (!dirty) return;
    TKindTransactions tx(First, Second, Pairs.DB());
    const auto write = [&](TDB& db) {
        const bool isFirst = &db == &First;
        TContactFieldList& list = isFirst ? FirstFields : SecondFields;
        // Deletions come before the store, and both happen in the same transaction of their side.
        for (const qint32 id : isFirst ? deleteFirst : deleteSecond) list.DeleteField(id, true, true);
        list.Store(true);
    };
    write(tx.OtherSide());
    // The side without the pairs commits first; the pair rows then go in together with the
    // definitions of their own database.
    tx.CommitOther();
    write(tx.PairsSide());
    marks.DeleteRows(Pairs);
    Pairs.Store(false, true, stamp);
    tx.CommitPairs();
}

void SyncContacts(TDBSyncRun& Run, bool Collected) {
    StartKindProgress(ContactsText, ContactsSteps);
    // An empty id list means a full run. Otherwise it limits the first database only.
    const bool full = Run.IDs.isEmpty();
    const qint32 contactKind = Collected ? DBSyncKind::CollectedContacts : DBSyncKind::Contacts;
    const qint32 groupKind = Collected ? DBSyncKind::CollectedGroups : DBSyncKind::ContactGroups;
    TSyncInfoList& fieldPairs = Run.Pairs(DBSyncKind::ContactFields);
    TSyncInfoList& groupFieldPairs = Run.Pairs(DBSyncKind::GroupFields);
    TSyncInfoList& contactPairs = Run.Pairs(contactKind);
    const TSyncInfoList* profiles = Run.OpenedPairs(DBSyncKind::SyncProfiles);
    const TSyncInfoList* mailAccounts = Collected ? Run.OpenedPairs(DBSyncKind::MailAccounts) : nullptr;

    {
        // The lists live only inside this block and are released before the attachments are
        // loaded. The pass is declared after them, so its pointers into them stay valid.
        TContactList first(Run.First, false, Collected), second(Run.Second, false, Collected);
        if (!Collected)
            SyncContactFields(Run.First, Run.Second, first.Fields(), second.Fields(), fieldPairs, Run.Direction,
                              Run.DeleteItems);
        NextStatusStep();
        const TDateTime stamp = TDateTime::Now();
        if (full) first.LoadAll();
        else first.Load(Run.IDs);
        // The second side is loaded whole even in a limited run, because the partner of a listed
        // contact can only be found among all of them.
        second.LoadAll();
        NextStatusStep();
        TContactPass pass{Run, Collected, false, Collected ? nullptr : &fieldPairs, profiles, nullptr, nullptr,
                          mailAccounts, {}};
        if (!ReconcileContacts(pass, contactPairs, first, second, stamp)) return;
    }
    // Needs the finished contact pairs, as attachments are paired under paired parents.
    SyncAttachments(Run.First, Run.Second, itContact, contactPairs, Run.Direction, Run.DeleteItems, Run.SyncType,
                    nullptr);
    if (StatusCancelled()) return;

    TSyncInfoList& groupPairs = Run.Pairs(groupKind);
    {
        TContactList first(Run.First, true, Collected), second(Run.Second, true, Collected);
        if (!Collected)
            SyncContactFields(Run.First, Run.Second, first.Fields(), second.Fields(), groupFieldPairs, Run.Direction,
                              Run.DeleteItems);
        NextStatusStep();
        const TDateTime stamp = TDateTime::Now();
        const bool contactsListed = (Run.ItemTypes & (quint32(1) << itContact)) != 0;
        if (full || !contactsListed) first.LoadAll();
        else first.Load(Run.IDs);
        if (!full && !contactsListed) KeepGroupsOfListed(first, Run.IDs);
        // Order matters for groups, as Copy looks each parent up in groupPairs while the same pass
        // is still filling it.
        first.SortByLevel(false);
        second.LoadAll();
        second.SortByLevel(false);
        NextStatusStep();
        // Here the contact pairs serve as member pairs, so the groups must follow the contacts;
        // members without a row would be left out.
        TContactPass pass{Run, Collected, true, Collected ? nullptr : &groupFieldPairs, profiles, &contactPairs,
                          &groupPairs, mailAccounts, {}};
        if (!ReconcileContacts(pass, groupPairs, first, second, stamp)) return;
    }
    SyncAttachments(Run.First, Run.Second, itContGroup, groupPairs, Run.Direction, Run.DeleteItems, Run.SyncType,
                    nullptr);
    if (StatusCancelled()) return;
    // Comes last because the layout is mapped through the field, group and contact pairs, which
    // are complete only now.
    if (!Collected)
        SyncViewLayout(Run.First, Run.Second, ContactsView, &fieldPairs, &groupPairs, &contactPairs, Run.Direction);
}
