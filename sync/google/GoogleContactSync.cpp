/*
 * Fills two sets of callbacks, one for contacts and one for groups, and lets the reconcile
 * framework run a pass with each. Both know a Google entry by the TextHash64 of its resource name,
 * and a pair ties that key to a local id. A person created during the run has no resource name
 * yet, so its pair carries a provisional key and Hash 1 until the batch is sent and
 * SettleGoogleContactPairs swaps in the real key. The contact pass loads persons and groups into
 * Contacts; the group pass reads both lists without loading them, so they must be filled before it
 * runs.
 */
#include "sync/google/GoogleContactSync.h"

#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/settings/ActionLog.h"
#include "sync/google/GoogleContactConvert.h"
#include "core/items/SyncInfo.h"
#include "core/utils/Hashes.h"
#include "sync/google/GContacts.h"
#include "sync/google/GPeople.h"

using namespace GooglePeople;

namespace GoogleSync {

namespace {

// The first organisation marked as work decides, even with an empty name. Without one, a single
// organisation counts whatever its type, but two or more give an empty string, because nothing
// tells which of them is the employer.
QString WorkCompany(TGContact& P) {
    TGOrganizationsList& list = P.Organizations();
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetItem(i)->ItemType() == gotWork) return list.GetItem(i)->Name();
    return list.Count() == 1 ? list.GetItem(0)->Name() : QString();
}

// Fields are tried in the order 5, 25, 49, and a field of blanks counts as empty: with only spaces
// in field 5, the trimmed field 25 is returned.
QString FirstLocalEMail(TContact& L) {
    for (qint32 id : {5, 25, 49})
        if (const QString v = L.GetFieldByID(id).trimmed(); !v.isEmpty()) return v;
    return {};
}

// Trims and skips blanks just as FirstLocalEMail does, so that GooglePersonMatches compares like
// with like.
QString FirstGoogleEMail(TGContact& P) {
    for (int i = 0; i < P.EMailAddresses().Count(); ++i)
        if (const QString v = P.EMailAddresses().GetItem(i)->Value().trimmed(); !v.isEmpty()) return v;
    return {};
}

} // namespace

// Names compare exactly, with case and spaces, while the e-mail address in the nameless case
// ignores case.
bool GooglePersonMatches(TGContact& P, TContact& L) {
    const QString given = L.GetFieldByID(1), family = L.GetFieldByID(2), middle = L.GetFieldByID(16);
    if (P.GivenName() != given || P.FamilyName() != family || P.MiddleName() != middle) return false;
    // Both sides are equal in all three names at this point, so testing the local ones for
    // emptiness covers the person too.
    if (!given.isEmpty() || !family.isEmpty() || !middle.isEmpty()) return true;
    // Nameless entries (a company only): the company and the first address must agree too.
    return WorkCompany(P) == L.GetFieldByID(21) &&
           FirstGoogleEMail(P).compare(FirstLocalEMail(L), Qt::CaseInsensitive) == 0;
}

bool GoogleGroupMatches(const TGGroup& G, TContact& LocalGroup) {
    const QString name = LocalGroup.GetFieldByID(80);
    if (G.FormattedName() == name || QStringLiteral("System Group: ") + G.FormattedName() == name) return true;
    // The starred group is recognised by its resource name, so its display name plays no part in
    // this test.
    return G.ResourceName() == u"contactGroups/starred" && name == u"Starred in Android";
}

// With "Team-2" taken, the stem is "Team" and "Team-1" is tried first, then "Team-2", "Team-3" and
// so on. A free name comes back unchanged, number and all.
QString UniqueGoogleGroupName(const QString& Name, const TGContacts& Contacts) {
    // Compares the raw group name, not the formatted one, and with case, against the groups held
    // in memory; no request is made.
    auto taken = [&](const QString& n) {
        for (int i = 0; i < Contacts.GetGroupsCount(); ++i)
            if (Contacts.GetGroup(i)->Name() == n) return true;
        return false;
    };
    if (!taken(Name)) return Name;
    // The stem: cut before the first "-" whose rest reads as a non-zero whole number.
    QString stem = Name;
    // In "A-B-3" the rest after the first dash, "B-3", is no number, so the second dash cuts and
    // the stem is "A-B". "Team-0" fails the non-zero test and stays whole, which leads to
    // "Team-0-1".
    for (int at = Name.indexOf(u'-'); at >= 0; at = Name.indexOf(u'-', at + 1)) {
        bool ok = false;
        const qint64 n = Name.mid(at + 1).toLongLong(&ok);
        if (ok && n != 0) {
            stem = Name.left(at);
            break;
        }
    }
    QString candidate = Name;
    // The candidate starts as the taken name, so the body runs at least once. It ends because the
    // list of groups is finite.
    for (int counter = 1; taken(candidate); ++counter) candidate = stem + u'-' + QString::number(counter);
    return candidate;
}

// Takes the next number that is neither a loaded remote key nor handed out before: with remote
// keys 1 and 2, the first person gets 3. Zero is left out because CreateRemote returns it for
// "nothing created". SetRemoteKeys must have been called first, or a provisional key could equal a
// real one.
qint64 TGoogleProvisionalKeys::Add(TGContact* Person) {
    while (FNext == 0 || FRemote.contains(FNext) || FPersons.contains(FNext)) ++FNext;
    const qint64 key = FNext++;
    FPersons.insert(key, Person);
    return key;
}

TGContact* TGoogleProvisionalKeys::Resolve(qint64 Key, const TGContacts& Contacts) const {
    TGContact* p = FPersons.value(Key, nullptr);
    if (!p) return nullptr;
    // The remembered pointer is only compared, not followed, so a person that has left the
    // client's list gives null instead of a dangling access.
    for (int i = 0; i < Contacts.GetContactsCount(); ++i)
        if (Contacts.GetContact(i) == p) return p;
    return nullptr;
}

// Works through the pairs once, in two steps for each: replace a provisional key if the person now
// has a name, then raise the pair's time if the batch wrote the person.
void SettleGoogleContactPairs(TSyncInfoList& Pairs, TGContacts& Contacts, const TGoogleProvisionalKeys& Keys,
                              TDateTime PairStamp) {
    QHash<qint64, const TGContact*> stored;
    // Indexed by the same hash the pairs carry, so the loop below finds a stored person without
    // scanning the batch for each pair.
    for (const TGContact* c : Contacts.BatchStored())
        if (!c->ResourceName().isEmpty()) stored.insert(TextHash64(c->ResourceName()), c);
    for (qsizetype i = 0; i < Pairs.Count(); ++i) {
        TSyncInfo* pair = Pairs.Get(i);
        // Both conditions are needed: Hash 1 marks a pair as waiting, and the key must be one that
        // Keys handed out, so an ordinary pair is not given a new key.
        if (pair->Hash() == 1 && Keys.IsProvisional(pair->idRecord())) {
            const TGContact* c = Keys.Resolve(pair->idRecord(), Contacts);
            // A person the service gave no name keeps its provisional key and Hash 1, and
            // LocalGroupToGoogle can still find it that way.
            if (!c || c->ResourceName().isEmpty()) continue;
            // The new key has to be set before the lookup in stored below, which knows resource
            // name hashes only; with the old key a person just created would be missed there.
            pair->SetidRecord(TextHash64(c->ResourceName()));
            pair->SetHash(0);
            pair->Changed = true;
        }
        const TGContact* c = stored.value(pair->idRecord(), nullptr);
        if (c && c->UpdatedTime() > PairStamp) {
            pair->SetStoreStamp(c->UpdatedTime());
            pair->Changed = true;
        }
    }
}

bool SyncGoogleContacts(Reconcile::TReconcileRun<TItemInfo, TSyncItems>& Run, qint32 idAccount, TGContacts& Contacts,
                        TContactList& LocalContacts, TContactList* LocalGroups, TSyncInfoList& ContactPairs,
                        const TSyncInfoList* GroupPairs, TGoogleProvisionalKeys& Keys) {
    // Shared between LoadLocal, which sets the time, and SendBatch, which reads it. Shared
    // ownership keeps the value alive for as long as either callback exists.
    auto stamp = std::make_shared<TDateTime>();
    Reconcile::TPassKind<TItemInfo, TSyncItems> kind;
    kind.Name = QStringLiteral("SyncContacts");
    kind.CountText = QStringLiteral("Contacts.Count ");
    kind.StoreText = QStringLiteral("ContactsStore");
    kind.BatchText = QStringLiteral("BatchStoreContacts");
    kind.KindKey = ContactsKindKey;
    kind.KeepOneWayDeletions = true;
    kind.Labels.LocalDeleted = QStringLiteral("ContactDelete1");
    kind.Labels.RemoteDeleted = QStringLiteral("GContactDelete1");
    kind.Labels.Matched = QStringLiteral("Add1");
    kind.Labels.NewLocal = QStringLiteral("Add2");
    kind.Labels.ToServer = QStringLiteral("Copy1");
    kind.Labels.ToLocal = QStringLiteral("Copy2");
    kind.Labels.Conflict = QStringLiteral("Copy0");
    kind.Labels.NewRemote = QStringLiteral("Add3");

    // The time is taken before the contacts are read, so it marks the start of the pass. Empty
    // contacts are removed from the last index down, because a removal shifts the entries behind
    // it.
    kind.LoadLocal = [idAccount, stamp](TVexaItemList& Local) {
        *stamp = TDateTime::Now();
        auto& contacts = static_cast<TContactList&>(Local);
        contacts.Clear();
        contacts.SetDefaultidAccount(idAccount);
        contacts.LoadAccount(idAccount);
        // Empty contacts take no part.
        for (qsizetype i = contacts.Count() - 1; i >= 0; --i)
            if (contacts[i]->IsEmpty()) contacts.Delete(i);
    };
    // Groups are loaded here as well, since converting a contact needs them for the memberships
    // and the group pass later reads the same list.
    kind.BuildRemote = [&Contacts, &Keys](std::vector<std::unique_ptr<TItemInfo>>& Remote) {
        Contacts.LoadContacts();
        AddLog(QStringLiteral("GContactsCount ") + QString::number(Contacts.GetContactsCount()));
        Contacts.LoadGroups();
        QSet<qint64> keys;
        for (int i = 0; i < Contacts.GetContactsCount(); ++i) {
            TGContact* c = Contacts.GetContact(i);
            auto entry = std::make_unique<TItemInfo>();
            entry->ID = TextHash64(c->ResourceName());
            entry->GContact = c;
            keys.insert(entry->ID);
            Remote.push_back(std::move(entry));
        }
        // Handed over as soon as the remote keys are complete; they must be in place before
        // CreateRemote asks for the first provisional key.
        Keys.SetRemoteKeys(keys);
    };
    kind.TakesPart = [](TVexaItem& Local) { return !static_cast<TContact&>(Local).IsEmpty(); };
    kind.Matches = [](TVexaItem& Local, TItemInfo& Remote) {
        return Remote.GContact && GooglePersonMatches(*Remote.GContact, static_cast<TContact&>(Local));
    };
    kind.RemoteModified = [](const TItemInfo& Remote) {
        return Remote.GContact ? Remote.GContact->UpdatedTime() : TDateTime();
    };
    // A person matches only with the same given, family and middle names.
    kind.LocalMatchKey = [](TVexaItem& Local) {
        auto& c = static_cast<TContact&>(Local);
        // The separator keeps the names apart: without it "ab" + "c" and "a" + "bc" would give one
        // key. RemoteMatchKey must join the same names in the same order with the same separator,
        // or equal names would no longer give equal keys.
        return c.GetFieldByID(1) + QChar(0x1F) + c.GetFieldByID(2) + QChar(0x1F) + c.GetFieldByID(16);
    };
    kind.RemoteMatchKey = [](const TItemInfo& Remote) {
        if (!Remote.GContact) return QString();
        const TGContact& p = *Remote.GContact;
        return p.GivenName() + QChar(0x1F) + p.FamilyName() + QChar(0x1F) + p.MiddleName();
    };
    // A scratch conversion gets no groups, so that filling a temporary contact does not change the
    // members of real local groups.
    kind.ToLocal = [&Contacts, LocalGroups, GroupPairs](TItemInfo& Remote, TVexaItem& Local, bool Scratch) {
        GoogleContactToLocal(*Remote.GContact, static_cast<TContact&>(Local), Contacts, Scratch ? nullptr : LocalGroups,
                             Scratch ? nullptr : GroupPairs);
    };
    kind.ToRemote = [&Contacts, LocalGroups, GroupPairs](TVexaItem& Local, TItemInfo& Remote) {
        LocalContactToGoogle(static_cast<TContact&>(Local), *Remote.GContact, Contacts, LocalGroups, GroupPairs);
        // The changed person is marked for the batch that SendBatch sends, so no request goes out
        // for a single contact here.
        Remote.GContact->Store(true);
    };
    kind.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TContactList&>(Local).AddNew(); };
    // The person has no resource name before the batch, so the pair gets a provisional key in
    // place of a hash.
    kind.CreateRemote = [&Contacts, &Keys, LocalGroups, GroupPairs](TVexaItem& Local) -> qint64 {
        TGContact* person = Contacts.NewContact();
        LocalContactToGoogle(static_cast<TContact&>(Local), *person, Contacts, LocalGroups, GroupPairs);
        // If the conversion set nothing on the new person, there is nothing to store, and 0
        // reports that no remote entry came about.
        if (!person->GetChanged()) return 0;
        person->Store(true);
        return Keys.Add(person);
    };
    // Hash 1 is the mark that SettleGoogleContactPairs and LocalGroupToGoogle look for; without it
    // the provisional key would stay in the pair.
    kind.PairWritten = [&Keys](TSyncInfo& Pair, TVexaItem&) {
        if (Keys.IsProvisional(Pair.idRecord())) Pair.SetHash(1);
    };
    kind.DeleteRemote = [](TItemInfo& Remote) {
        if (Remote.GContact) Remote.GContact->Delete(true);
    };
    kind.SetRecordRemote = [](TSyncItems& Record, TItemInfo& Remote) { Record.Contact = Remote.GContact; };
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TContactList&>(Local).Store(false); };
    // An exception from the batch becomes a result with an error text and the keys of the failed
    // persons, so the settling below still runs for those that did get through.
    kind.SendBatch = [&Contacts, &ContactPairs, &Keys, stamp] {
        Reconcile::TBatchResult result;
        try {
            Contacts.Store(true);
        } catch (const std::exception& e) {
            result.Error = QString::fromUtf8(e.what());
            for (int i = 0; i < Contacts.GetContactsCount(); ++i) {
                const TGContact* c = Contacts.GetContact(i);
                if (c->FBatchStoreErrorMessage.isEmpty()) continue;
                // Persons without a resource name have no hash of their own and share the key 0
                // here; the loop over the pairs adds their provisional keys.
                result.Failed.insert(c->ResourceName().isEmpty() ? 0 : TextHash64(c->ResourceName()));
            }
            // This has to come before the settling, which replaces provisional keys and would
            // leave Resolve without a match for them.
            for (qsizetype i = 0; i < ContactPairs.Count(); ++i) {
                const TGContact* c = Keys.Resolve(ContactPairs.Get(i)->idRecord(), Contacts);
                if (c && !c->FBatchStoreErrorMessage.isEmpty()) result.Failed.insert(ContactPairs.Get(i)->idRecord());
            }
        }
        SettleGoogleContactPairs(ContactPairs, Contacts, Keys, *stamp);
        return result;
    };
    return Run.Pass(std::move(kind), LocalContacts, ContactPairs).Run();
}

// Takes over the name, then compares each paired person's membership with the local group. Local
// members whose contacts have no pair with a loaded person are left as they are.
void GoogleGroupToLocal(TGGroup& Group, TContact& LocalGroup, TGContacts& Contacts, const TSyncInfoList& ContactPairs) {
    LocalGroup.SetFieldByID(80, Group.FormattedName());
    auto* group = dynamic_cast<TContactGroup*>(&LocalGroup);
    // Only a TContactGroup has a member list; for any other contact the name is all that is
    // copied.
    if (!group) return;
    for (int i = 0; i < Contacts.GetContactsCount(); ++i) {
        const TGContact* p = Contacts.GetContact(i);
        if (p->ResourceName().isEmpty()) continue;
        qint64 local = 0;
        // The final false makes the lookup go from the remote key to the local id. A person
        // without a pair has no local contact that could be a member.
        if (!ContactPairs.FindID(TextHash64(p->ResourceName()), local, false)) continue;
        // The group keeps its members as decimal text, so the id is converted before the
        // comparison.
        const QString id = QString::number(local);
        const bool member = group->GetContacts().contains(id);
        // Only differences are written and logged, so a group whose members already agree is not
        // touched.
        if (p->InGroup(&Group) && !member) {
            group->AddContact(id);
            AddLog(QStringLiteral("AddToGroup ") + id);
        } else if (!p->InGroup(&Group) && member) {
            group->DeleteContact(id);
            AddLog(QStringLiteral("DeleteFromGroup ") + id);
        }
    }
}

void LocalGroupToGoogle(TContact& LocalGroup, TGGroup& Group, TGContacts& Contacts, const TSyncInfoList& ContactPairs,
                        const TGoogleProvisionalKeys& Keys) {
    if (Group.GroupType() == gtSystem) return;
    const QString name = LocalGroup.GetFieldByID(80);
    if (Group.Name() != name) {
        Group.SetName(UniqueGoogleGroupName(name, Contacts));
        // Stored at once because a new group gets its resource name this way, and the memberships
        // below depend on that name.
        Group.Store();
    }
    auto* group = dynamic_cast<TContactGroup*>(&LocalGroup);
    // A group still without a resource name cannot take members, so the persons stay unchanged.
    if (!group || Group.ResourceName().isEmpty()) return;
    // The provisional keys by person, for persons created in this run.
    QHash<const TGContact*, qint64> provisional;
    // A person without a resource name cannot be found by hash, so this turns the waiting pairs
    // around: from the person to the local contact id.
    for (qsizetype i = 0; i < ContactPairs.Count(); ++i) {
        const TSyncInfo* pair = ContactPairs.Get(i);
        if (pair->Hash() != 1) continue;
        if (const TGContact* p = Keys.Resolve(pair->idRecord(), Contacts)) provisional.insert(p, pair->idLocalRecord());
    }
    const QStringList& members = group->GetContacts();
    for (int i = 0; i < Contacts.GetContactsCount(); ++i) {
        TGContact* p = Contacts.GetContact(i);
        qint64 local = 0;
        if (!p->ResourceName().isEmpty()) {
            if (!ContactPairs.FindID(TextHash64(p->ResourceName()), local, false)) continue;
        } else {
            // 0 stands for "no waiting pair"; such a person has no known local contact, and its
            // memberships are left alone.
            local = provisional.value(p, 0);
            if (local == 0) continue;
        }
        if (members.contains(QString::number(local)))
            p->AddToGroup(&Group, false, false);
        else
            p->RemoveFromGroup(&Group, false, false);
        // Persons whose memberships already agreed and that have no other change are not queued,
        // which keeps them out of the next batch.
        if (p->GetChanged()) p->Store(true);
    }
}

bool SyncGoogleGroups(Reconcile::TReconcileRun<TItemInfo, TSyncItems>& Run, qint32 idAccount, TGContacts& Contacts,
                      TContactList& LocalGroups, TSyncInfoList& GroupPairs, const TSyncInfoList& ContactPairs,
                      const TGoogleProvisionalKeys& Keys) {
    Reconcile::TPassKind<TItemInfo, TSyncItems> kind;
    kind.Name = QStringLiteral("SyncGroups");
    kind.CountText = QStringLiteral("Groups.Count ");
    kind.StoreText = QStringLiteral("GroupsStore");
    kind.KindKey = ContactGroupsKindKey;
    kind.KeepOneWayDeletions = true;
    kind.ReportProgress = false;
    kind.Labels.LocalDeleted = QStringLiteral("GroupDelete1");
    kind.Labels.RemoteDeleted = QStringLiteral("GGroupDelete1");
    kind.Labels.Matched = QStringLiteral("Add1");
    kind.Labels.NewLocal = QStringLiteral("Add1");
    kind.Labels.ToServer = QStringLiteral("Copy1");
    kind.Labels.ToLocal = QStringLiteral("Copy2");
    kind.Labels.Conflict = QStringLiteral("Copy0");
    kind.Labels.NewRemote = QStringLiteral("Add3");
    kind.LoadLocal = [idAccount](TVexaItemList& Local) {
        auto& groups = static_cast<TContactList&>(Local);
        groups.Clear();
        groups.SetDefaultidAccount(idAccount);
        groups.LoadAccount(idAccount);
    };
    // Reads the groups already in Contacts and loads nothing itself.
    kind.BuildRemote = [&Contacts](std::vector<std::unique_ptr<TItemInfo>>& Remote) {
        AddLog(QStringLiteral("GGroupsCount ") + QString::number(Contacts.GetGroupsCount()));
        for (int i = 0; i < Contacts.GetGroupsCount(); ++i) {
            TGGroup* g = Contacts.GetGroup(i);
            if (g->ResourceName() == u"contactGroups/all" || g->ResourceName() == u"contactGroups/myContacts") continue;
            auto entry = std::make_unique<TItemInfo>();
            entry->ID = TextHash64(g->ResourceName());
            entry->GGroup = g;
            Remote.push_back(std::move(entry));
        }
    };
    kind.Matches = [](TVexaItem& Local, TItemInfo& Remote) {
        return Remote.GGroup && GoogleGroupMatches(*Remote.GGroup, static_cast<TContact&>(Local));
    };
    // A system group without members is not brought to the local side; it
    // stays listed, so a paired one that became empty keeps its local group
    // (unlisted, the pruning would take that group for deleted on Google).
    kind.RemoteCanExport = [&GroupPairs, &LocalGroups](const TItemInfo& Remote) {
        const TGGroup* g = Remote.GGroup;
        // Ordinary groups and system groups with members pass at once; only an empty system group
        // needs the two searches below.
        if (!g || g->GroupType() != gtSystem || g->MemberCount() > 0) return true;
        if (GroupPairs.IndexOfSyncInfo(Remote.ID, false) >= 0) return true;
        // An empty system group may still take part if an unpaired local group matches it by name.
        // An empty starred group is let through when "Starred in Android" exists locally without a
        // pair, and held back otherwise.
        for (qsizetype i = 0; i < LocalGroups.Count(); ++i) {
            auto& local = static_cast<TContact&>(*LocalGroups[i]);
            if (GroupPairs.IndexOfSyncInfo(local.idItem(), true) < 0 && GoogleGroupMatches(*g, local)) return true;
        }
        return false;
    };
    // A first match brings name and members into line in the direction given; with a direction
    // other than these two, both sides stay as they are.
    kind.OnMatch = [&Contacts, &ContactPairs, &Keys](TVexaItem& Local, TItemInfo& Remote, TSyncDirection Direction) {
        if (Direction == sdFromVexa)
            LocalGroupToGoogle(static_cast<TContact&>(Local), *Remote.GGroup, Contacts, ContactPairs, Keys);
        else if (Direction == sdToVexa)
            GoogleGroupToLocal(*Remote.GGroup, static_cast<TContact&>(Local), Contacts, ContactPairs);
    };
    kind.RemoteModified = [](const TItemInfo& Remote) { return Remote.GGroup ? Remote.GGroup->UpdatedTime() : TDateTime(); };
    kind.ToLocal = [&Contacts, &ContactPairs](TItemInfo& Remote, TVexaItem& Local, bool Scratch) {
        // The scratch group gets the name alone, because the full conversion would also work out
        // members and write log lines.
        if (Scratch) {
            static_cast<TContact&>(Local).SetFieldByID(80, Remote.GGroup->FormattedName());
            return;
        }
        GoogleGroupToLocal(*Remote.GGroup, static_cast<TContact&>(Local), Contacts, ContactPairs);
    };
    kind.ToRemote = [&Contacts, &ContactPairs, &Keys](TVexaItem& Local, TItemInfo& Remote) {
        LocalGroupToGoogle(static_cast<TContact&>(Local), *Remote.GGroup, Contacts, ContactPairs, Keys);
    };
    kind.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TContactList&>(Local).AddNew(); };
    // LocalGroupToGoogle stores the group while it runs, so the real key is known here and no
    // provisional one is needed, unlike with persons. 0 means the group got no resource name.
    kind.CreateRemote = [&Contacts, &ContactPairs, &Keys](TVexaItem& Local) -> qint64 {
        TGGroup* g = Contacts.NewGroup();
        LocalGroupToGoogle(static_cast<TContact&>(Local), *g, Contacts, ContactPairs, Keys);
        return g->ResourceName().isEmpty() ? 0 : TextHash64(g->ResourceName());
    };
    kind.DeleteRemote = [&Contacts](TItemInfo& Remote) {
        // System groups are skipped, so a missing local counterpart does not lead to a delete
        // request for them.
        if (!Remote.GGroup || Remote.GGroup->GroupType() == gtSystem) return;
        Contacts.DeleteGroup(Remote.GGroup);
        // The pointer is cleared after the deletion so that later callbacks, which test it for
        // null, do not follow a group that is gone.
        Remote.GGroup = nullptr;
    };
    kind.SetRecordRemote = [](TSyncItems& Record, TItemInfo& Remote) { Record.Group = Remote.GGroup; };
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TContactList&>(Local).Store(false); };
    // Groups went to Google as they were changed; the memberships they gave
    // the persons go in one batch.
    kind.SendBatch = [&Contacts] {
        // Only the error text is filled in; the set of failed keys stays empty, since the batch
        // holds persons while this pass pairs groups.
        Reconcile::TBatchResult result;
        try {
            Contacts.Store(true);
        } catch (const std::exception& e) {
            result.Error = QString::fromUtf8(e.what());
        }
        return result;
    };
    return Run.Pass(std::move(kind), LocalGroups, GroupPairs).Run();
}

bool ApplyGoogleContactConflicts(Reconcile::TReconcileRun<TItemInfo, TSyncItems>& Run,
                                 const Reconcile::TAskConflicts& Ask) {
    // Without conflicts the result is false and Ask is not consulted.
    if (Run.Conflicts().empty()) return false;
    return Run.ApplyConflicts(Ask);
}

} // namespace GoogleSync
