/*
 * Reconciles mail identities, SMTP servers, accounts, folders and rules between two databases, in
 * an order set by their references. Accounts name identities and servers, folders name accounts
 * and parent folders, and rule actions name folders, so the pairs of the named kind must exist
 * before a copy can translate an id. SyncMailFolders runs SyncMailAccounts itself, and
 * SyncMailRules expects the folder pairs that result. Each step loads both sides, changes them in
 * memory and then commits the database without the pair list first, and the one with it second.
 */
#include "sync/framework/dbsync/SyncMailConfig.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/MemList.h"
#include "core/platform/VexaError.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailRule.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/MailStore.h"
#include "sync/framework/dbsync/ConfigKindSync_p.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <memory>

namespace {

// Without a separator, "ab" with "c" and "a" with "bc" would give the same match key.
const QChar MailKeySep(0x1F);

QString IdentityError() {
    return QStringLiteral("Identity sync error.");
}

void CopyIdentity(const TMailIdentity& Source, TMailIdentity& Target) {
    // The source's account id means nothing in the target database, and the account pairs are not
    // settled yet. The 0 tells the relinking step in SyncMailAccounts that this identity still
    // needs its account and server.
    Target.SetidAccount(0);
    Target.SetUserName(Source.GetUserName());
    Target.SetOrganization(Source.GetOrganization());
    Target.SetEmail(Source.GetEmail());
    Target.SetReply(Source.GetReply());
    // A source without signatures empties the target explicitly, from the last one down so that
    // the remaining indexes stay valid.
    if (Source.SignatureCount() == 0) {
        while (Target.SignatureCount() > 0) Target.DeleteSignature(Target.SignatureCount() - 1);
    } else {
        Target.ReadSignatureColumn(Source.SignatureColumnText(), 0);
    }
    Target.SetDefSignIndex(Source.GetDefSignIndex());
    Target.SetDefRepSignIndex(Source.GetDefRepSignIndex());
    Target.SetAlwaysRequestReadReceipt(Source.GetAlwaysRequestReadReceipt());
}

// The target keeps its own server id; the pair row ties the two ids together.
void CopyServer(const TMailSMTPServer& Source, TMailSMTPServer& Target) {
    Target.SetServerName(Source.GetServerName());
    Target.SetServer(Source.GetServer());
    Target.SetPort(Source.GetPort());
    Target.SetSSL(Source.GetSSL());
    Target.SetLogin(Source.GetLogin());
    Target.SetDisplayLogin(Source.GetDisplayLogin());
    Target.SetPass(Source.GetPass());
    Target.SetLastChanged(Source.GetLastChanged());
}

// The identity and server pairs must be reconciled before this runs, including those of items made
// in the same run. A reference without a partner becomes 0 instead of keeping an id from the other
// database.
void CopyAccount(const TMailAccount& Source, TMailAccount& Target, const TSyncInfoList& IdentityPairs,
                 const TSyncInfoList& ServerPairs, bool ToSecond) {
    Target.SetName(Source.GetName());
    Target.SetidIdentity(MapPairedID(Source.GetidIdentity(), &IdentityPairs, ToSecond));
    Target.SetInProtocol(Source.GetInProtocol());
    Target.SetInServer(Source.GetInServer());
    Target.SetInPort(Source.GetInPort());
    Target.SetInSSL(Source.GetInSSL());
    Target.SetInLogin(Source.GetInLogin());
    Target.SetInPass(Source.GetInPass());
    Target.SetidOutServer(MapPairedID(Source.GetidOutServer(), &ServerPairs, ToSecond));
    Target.SetCheckStartup(Source.GetCheckStartup());
    Target.SetCheckEvery(Source.GetCheckEvery());
    Target.SetLeaveMsg(Source.GetLeaveMsg());
    Target.SetUseGlobalFolders(Source.GetUseGlobalFolders());
    Target.SetInReceivingAll(Source.GetInReceivingAll());
    Target.SetExpanded(Source.GetExpanded());
    // The flag is read from Target, so it has to be copied before this line.
    if (Target.GetUseGlobalFolders()) Target.CreateDefaultFolders();
    Target.SetEmptyTrashOnExit(Source.GetEmptyTrashOnExit());
    Target.SetSpamFilter(Source.GetSpamFilter());
    Target.SetSpamDeleteDays(Source.GetSpamDeleteDays());
    Target.SetUseIdle(Source.GetUseIdle());
    Target.SetIconIndex(Source.GetIconIndex());
    Target.SetTextColor(Source.GetTextColor());
    Target.SetLastChanged(Source.GetLastChanged());
}

// Writes a pair list inside the open transaction 1 of its database.
void StorePairs(TSyncInfoList& Pairs, TPairMarks& Marks, TDateTime Stamp) {
    // The marks are row indexes, so the marked rows are removed first and the remaining ones
    // stored afterwards.
    Marks.DeleteRows(Pairs);
    Pairs.Store(false, true, Stamp);
}

// Changes for one database. The first value of an entry is the account's id in that same database,
// and the message data is held by value because the lists it came from are cleared before the
// write.
struct TReceivedChanges {
    std::vector<std::pair<qint64, TRetrievedMessageInfo>> Insert;
    std::vector<std::pair<qint64, QString>> Delete;
};

void WriteReceived(TDB& DB, const TReceivedChanges& Changes) {
    // With nothing to change, no write transaction is opened at all.
    if (Changes.Insert.empty() && Changes.Delete.empty()) return;
    // The store's writes join this transaction: the deletes and inserts
    // of one side go together.
    TWriteTransaction tr(DB);
    // By account and UIDL: other POP3 accounts keep the same UIDL.
    std::map<qint64, QStringList> forget;
    for (const auto& d : Changes.Delete) forget[d.first].append(d.second);
    TMailStore store(DB);
    for (const auto& [account, uids] : forget) store.ForgetRetrieved(account, uids);
    for (const auto& i : Changes.Insert) AddRetrievedInfo(DB, i.first, i.second.ID, i.second.Date);
    tr.Commit();
}

QSet<QString> UIDLs(const TMemList<TRetrievedMessageInfo>& List) {
    QSet<QString> ids;
    for (qsizetype i = 0; i < List.Count(); ++i) ids.insert(List[i]->ID);
    return ids;
}

} // namespace

// Evens out which messages the two sides of an account pair count as received. Say First knows A
// and B, and Second knows B and C. In both directions, A goes to Second and C to First. From First
// to Second, A is added to Second, and C is dropped there if DeleteItems is set. Both sides are
// compared for all accounts before anything is written.
void SyncReceivedMessageLists(TDB& First, TDB& Second, const TSyncInfoList& AccountPairs,
                              TMailAccountList& FirstAccounts, TMailAccountList& SecondAccounts, quint8 Direction,
                              bool DeleteItems) {
    TReceivedChanges toFirst, toSecond;
    for (qsizetype a = 0; a < FirstAccounts.Count(); ++a) {
        const qint64 fid = FirstAccounts.Get(a)->GetidAccount();
        const qint64 sid = MapPairedID(fid, &AccountPairs, true);
        // Accounts without a partner, or whose partner is not in the loaded list, have nothing to
        // compare with and are skipped.
        if (sid == 0 || !SecondAccounts.FindAccount(sid)) continue;
        TMemList<TRetrievedMessageInfo> fl, sl;
        LoadRetrievedInfos(First, fid, fl);
        LoadRetrievedInfos(Second, sid, sl);
        // Both sets are built before the loops, so each side is compared with what the other held
        // at loading time.
        const QSet<QString> fids = UIDLs(fl), sids = UIDLs(sl);
        for (qsizetype i = 0; i < fl.Count(); ++i) {
            const TRetrievedMessageInfo& r = *fl[i];
            if (sids.contains(r.ID)) continue;
            if (DeleteItems && Direction == DBSyncDirection::SecondToFirst) toFirst.Delete.push_back({fid, r.ID});
            else if (DBSyncDirection::ToSecond(Direction)) toSecond.Insert.push_back({sid, r});
        }
        for (qsizetype i = 0; i < sl.Count(); ++i) {
            const TRetrievedMessageInfo& r = *sl[i];
            if (fids.contains(r.ID)) continue;
            if (DeleteItems && Direction == DBSyncDirection::FirstToSecond) toSecond.Delete.push_back({sid, r.ID});
            else if (DBSyncDirection::ToFirst(Direction)) toFirst.Insert.push_back({fid, r});
        }
        ClearRetrievedInfos(fl);
        ClearRetrievedInfos(sl);
    }
    // Each side has its own transaction. If the second one fails, the first stays written, and the
    // next run works out the remaining difference from the lists again.
    WriteReceived(First, toFirst);
    WriteReceived(Second, toSecond);
}

// Works in stages: reconcile identities, servers and accounts in memory, link the copied
// identities to their accounts, delete, store, and finally even out received messages and identity
// attachments. Identities and accounts refer to each other, which is why identities are copied
// without an account at first and linked once the account pairs are known.
void SyncMailAccounts(TDB& First, TDB& Second, TSyncInfoList& AccountPairs, TMailAccountList& FirstAccounts,
                      TMailAccountList& SecondAccounts, quint8 Direction, bool DeleteItems, TSyncType SyncType) {
    const TDateTime stamp = TDateTime::Now();
    FirstAccounts.LoadAll();
    SecondAccounts.LoadAll();
    // Accounts that share folders find the shared holder (account 1) in
    // their list; made now, before the write transactions open.
    const auto usesGlobal = [](const TMailAccountList& L) {
        for (qsizetype i = 0; i < L.Count(); ++i)
            if (L.Get(i)->GetUseGlobalFolders() || L.Get(i)->GetidAccount() == 1) return true;
        return false;
    };
    // If one side uses the shared holder, both get it, so that account 1 has a counterpart. This
    // has to come before the account members are collected below, or a holder made here would be
    // missing from them.
    if (usesGlobal(FirstAccounts) || usesGlobal(SecondAccounts)) {
        FirstAccounts.GetGlobalFolders();
        SecondAccounts.GetGlobalFolders();
    }

    // Identities.
    std::unique_ptr<TSyncInfoList> identityPairs = OpenPairList(DBSyncKind::MailIdentities, First, Second, SyncType);
    TMailIdentityList firstIds(First, 0), secondIds(Second, 0);
    firstIds.LoadAll();
    secondIds.LoadAll();
    // These vectors are filled before reconciling and do not grow when Create adds to the lists,
    // so new identities are not visited as if they had been there before.
    const std::vector<TMailIdentity*> fIds = ConfigMembers<TMailIdentity>(firstIds);
    const std::vector<TMailIdentity*> sIds = ConfigMembers<TMailIdentity>(secondIds);
    std::vector<TMailIdentity*> madeFirstIds, madeSecondIds;
    TConfigRules<TMailIdentity> idRules;
    idRules.ID = [](const TMailIdentity& i) { return i.GetidIdentity(); };
    idRules.Changed = [](const TMailIdentity& i) { return i.GetLastChanged(); };
    // Identities match on user name and address together, so two with the same name but different
    // addresses remain separate.
    idRules.Key = [](TMailIdentity& i) { return i.GetUserName() + MailKeySep + i.GetEmail(); };
    idRules.Create = [&](bool InFirst, TMailIdentity&) {
        TMailIdentity* n = (InFirst ? firstIds : secondIds).AddNew();
        (InFirst ? madeFirstIds : madeSecondIds).push_back(n);
        return n;
    };
    idRules.Copy = [](TMailIdentity& S, TMailIdentity& T, bool) { CopyIdentity(S, T); };
    TConfigOutcome<TMailIdentity> idOut;
    ReconcileConfig(*identityPairs, fIds, sIds, Direction, DeleteItems, idRules, idOut);

    // SMTP servers.
    std::unique_ptr<TSyncInfoList> serverPairs = OpenPairList(DBSyncKind::SMTPServers, First, Second, SyncType);
    TMailSMTPServerList firstServers(First), secondServers(Second);
    firstServers.LoadAll();
    secondServers.LoadAll();
    const std::vector<TMailSMTPServer*> fSrv = ConfigMembers<TMailSMTPServer>(firstServers);
    const std::vector<TMailSMTPServer*> sSrv = ConfigMembers<TMailSMTPServer>(secondServers);
    std::vector<TMailSMTPServer*> madeFirstSrv, madeSecondSrv;
    TConfigRules<TMailSMTPServer> srvRules;
    srvRules.ID = [](const TMailSMTPServer& s) { return s.GetidServer(); };
    srvRules.Changed = [](const TMailSMTPServer& s) { return s.GetLastChanged(); };
    // The login is part of the key because several accounts may send through one server under
    // different logins.
    srvRules.Key = [](TMailSMTPServer& s) { return s.GetServer() + MailKeySep + s.GetLogin(); };
    srvRules.Create = [&](bool InFirst, TMailSMTPServer&) {
        TMailSMTPServer* n = (InFirst ? firstServers : secondServers).AddNew();
        (InFirst ? madeFirstSrv : madeSecondSrv).push_back(n);
        return n;
    };
    srvRules.Copy = [](TMailSMTPServer& S, TMailSMTPServer& T, bool) { CopyServer(S, T); };
    TConfigOutcome<TMailSMTPServer> srvOut;
    ReconcileConfig(*serverPairs, fSrv, sSrv, Direction, DeleteItems, srvRules, srvOut);

    // Accounts; the pseudo accounts answer their shown names.
    const std::vector<TMailAccount*> fAcc = ConfigMembers<TMailAccount>(FirstAccounts);
    const std::vector<TMailAccount*> sAcc = ConfigMembers<TMailAccount>(SecondAccounts);
    std::vector<TMailAccount*> madeFirstAcc, madeSecondAcc;
    TConfigRules<TMailAccount> accRules;
    accRules.ID = [](const TMailAccount& a) { return a.GetidAccount(); };
    accRules.Changed = [](const TMailAccount& a) { return a.GetLastChanged(); };
    accRules.Key = [](TMailAccount& a) { return a.GetName(); };
    accRules.Create = [&](bool InFirst, TMailAccount& Source) -> TMailAccount* {
        TMailAccountList& list = InFirst ? FirstAccounts : SecondAccounts;
        // The shared folders go into the other database's own holder.
        TMailAccount* n = Source.GetidAccount() == 1 ? list.GetGlobalFolders() : list.AddNew();
        (InFirst ? madeFirstAcc : madeSecondAcc).push_back(n);
        return n;
    };
    // Identities and servers are already reconciled here, so the account copy also finds the
    // partners of those made moments ago.
    accRules.Copy = [&](TMailAccount& S, TMailAccount& T, bool ToSecond) {
        CopyAccount(S, T, *identityPairs, *serverPairs, ToSecond);
    };
    TConfigOutcome<TMailAccount> accOut;
    ReconcileConfig(AccountPairs, fAcc, sAcc, Direction, DeleteItems, accRules, accOut);

    // Identity re-linking, in memory: a copied identity takes the partner
    // of its source's account and server. One without a partner that was
    // not copied stays as it is.
    std::unordered_set<const TMailIdentity*> doomed(idOut.DeleteFirst.begin(), idOut.DeleteFirst.end());
    doomed.insert(idOut.DeleteSecond.begin(), idOut.DeleteSecond.end());
    for (qsizetype i = 0; i < firstIds.Count(); ++i) {
        TMailIdentity& f = *firstIds.Get(i);
        if (doomed.count(&f)) continue;
        TMailIdentity* partner = secondIds.FindIdentity(MapPairedID(f.GetidIdentity(), identityPairs.get(), true));
        if (!partner || doomed.count(partner)) {
            // A newly made identity must have a partner, since it was made as a copy of one; if
            // none is found, the run fails before the deletions and stores below.
            if (idOut.Made.count(&f)) throw EVexaError(IdentityError());
            continue;
        }
        // The copy went into the side whose account it cleared; an account
        // that names one without a partner fails the run.
        const bool intoFirst = idOut.Made.count(&f) || idOut.Copied.count(partner);
        const bool intoSecond = idOut.Made.count(partner) || idOut.Copied.count(&f);
        if (intoFirst && f.GetidAccount() == 0) {
            // If the partner belongs to account 7 and that is paired with first account 3, f gets
            // account 3. A partner without an account gives 0, which is accepted; one whose
            // account has no pair throws. A server without a pair becomes 0 and does not stop the
            // run.
            const qint64 account = MapPairedID(partner->GetidAccount(), &AccountPairs, false);
            if (account == 0 && partner->GetidAccount() != 0) throw EVexaError(IdentityError());
            f.SetidAccount(account);
            f.SetidServer(MapPairedID(partner->GetidServer(), serverPairs.get(), false));
        } else if (intoSecond && partner->GetidAccount() == 0) {
            const qint64 account = MapPairedID(f.GetidAccount(), &AccountPairs, true);
            if (account == 0 && f.GetidAccount() != 0) throw EVexaError(IdentityError());
            partner->SetidAccount(account);
            partner->SetidServer(MapPairedID(f.GetidServer(), serverPairs.get(), true));
        }
    }
    // Stays behind the relinking, whose SetidAccount and SetidServer calls are the last changes to
    // the copied identities in memory.
    RestampConfigCopies(*identityPairs, idRules, fIds, sIds, idOut);
    RestampConfigCopies(*serverPairs, srvRules, fSrv, sSrv, srvOut);
    RestampConfigCopies(AccountPairs, accRules, fAcc, sAcc, accOut);

    // Skips deletions and stores when nothing changed. The received messages and attachments
    // further down are handled in either case, because they can differ while the accounts are
    // equal.
    if (idOut.Dirty || srvOut.Dirty || accOut.Dirty) {
        // Deletions commit in their own transactions before any row that
        // names them goes.
        for (TMailSMTPServer* s : srvOut.DeleteFirst) firstServers.DeleteServer(s->GetidServer());
        for (TMailSMTPServer* s : srvOut.DeleteSecond) secondServers.DeleteServer(s->GetidServer());
        for (TMailIdentity* i : idOut.DeleteFirst) firstIds.DeleteIdentity(i->GetidIdentity());
        for (TMailIdentity* i : idOut.DeleteSecond) secondIds.DeleteIdentity(i->GetidIdentity());
        // Pseudo accounts, such as the holder of the shared folders, are not deleted even when the
        // outcome lists them.
        for (TMailAccount* a : accOut.DeleteFirst)
            if (!IsPseudoMailAccount(a->GetidAccount())) FirstAccounts.DeleteAccount(a->GetidAccount());
        for (TMailAccount* a : accOut.DeleteSecond)
            if (!IsPseudoMailAccount(a->GetidAccount())) SecondAccounts.DeleteAccount(a->GetidAccount());

        TKindTransactions tx(First, Second, AccountPairs.DB());
        // The three pair lists are tested one by one, so each is stored in the transaction of the
        // database it lives in, together with the items of that side.
        const auto write = [&](TDB& DB) {
            const bool isFirst = &DB == &First;
            (isFirst ? firstServers : secondServers).Store(true);
            (isFirst ? firstIds : secondIds).Store(true);
            TMailAccountList& accounts = isFirst ? FirstAccounts : SecondAccounts;
            for (qsizetype i = 0; i < accounts.Count(); ++i) accounts.Get(i)->Store(true);
            if (&serverPairs->DB() == &DB) StorePairs(*serverPairs, srvOut.Marks, stamp);
            if (&identityPairs->DB() == &DB) StorePairs(*identityPairs, idOut.Marks, stamp);
            if (&AccountPairs.DB() == &DB) StorePairs(AccountPairs, accOut.Marks, stamp);
        };
        write(tx.OtherSide());
        tx.CommitOther();
        write(tx.PairsSide());
        tx.CommitPairs();
    }

    // Follows the store because accounts made in this run are in the lists and pairs by now. Such
    // an account has no received entries yet, so its partner's are added in full if the direction
    // allows it.
    SyncReceivedMessageLists(First, Second, AccountPairs, FirstAccounts, SecondAccounts, Direction, DeleteItems);
    SyncAttachments(First, Second, itMailIdentity, *identityPairs, Direction, DeleteItems, SyncType, nullptr);
}

namespace {

void CopyFolder(TMailFolder& Source, TMailFolder& Target, const TSyncInfoList& FolderPairs, bool ToSecond) {
    // The parent's pair row must exist before a child is copied. Parent 12 paired with 30 becomes
    // 30; a parent without a pair becomes 0, which puts the folder at the top level.
    const qint64 parent = Source.FolderParentID();
    Target.SetidParent(parent > 0 ? MapPairedID(parent, &FolderPairs, ToSecond) : 0);
    if (Target.Subject() != Source.Subject()) Target.SetName(Source.Subject());
    Target.SetExpanded(Source.GetExpanded());
    Target.SetSyncType(Source.GetSyncType());
    Target.SetInToday(Source.GetInToday());
    Target.SetDeleteDays(Source.GetDeleteDays());
    Target.SetIndex(Source.Index());
    const int type = Source.GetFolderType();
    // The account is stored with the folders, in the same transaction.
    if (type >= 0 && Target.Account()) Target.Account()->SetSpecialFolders(type, Target.idItem());
    Target.SetShowUnread(Source.GetShowUnread());
    Target.SetAutoArchive(Source.GetAutoArchive());
    Target.SetFavorite(Source.GetFavorite());
    Target.SetSystemFolder(Source.GetSystemFolder());
    Target.SetIconIndex(Source.GetIconIndex());
    Target.SetTextColor(Source.GetTextColor());
    Target.SetCreated(Source.Created());
    // Comes after the other setters, so the target ends with the source's time whatever they did
    // to it.
    Target.SetLastChanged(Source.LastChanged());
}

// The folders of the list's accounts, each account's by level (parents
// first), account after account.
std::vector<TMailFolder*> FoldersByLevel(TMailAccountList& Accounts) {
    std::vector<TMailFolder*> out;
    for (qsizetype a = 0; a < Accounts.Count(); ++a) {
        TMailFolderList& folders = Accounts.Get(a)->Folders();
        folders.SortByLevel(false);
        for (qsizetype i = 0; i < folders.Count(); ++i) out.push_back(folders.Get(i));
    }
    return out;
}

} // namespace

// Accounts are brought in line first, since a folder is matched and created through its account's
// pair. The folder pass then settles the old pair rows, visits the second side, handles what is
// left of the first, deletes, and stores.
void SyncMailFolders(TDB& First, TDB& Second, TSyncInfoList& FolderPairs, TSyncInfoList& AccountPairs,
                     quint8 Direction, bool DeleteItems, TSyncType SyncType) {
    TMailAccountList firstAccounts(First), secondAccounts(Second);
    SyncMailAccounts(First, Second, AccountPairs, firstAccounts, secondAccounts, Direction, DeleteItems, SyncType);
    // Taken before the folders are read, so a folder changed after that has a later time than this
    // stamp.
    const TDateTime stamp = TDateTime::Now();
    firstAccounts.LoadFolders();
    secondAccounts.LoadFolders();
    std::vector<TMailFolder*> firstFolders = FoldersByLevel(firstAccounts);
    std::vector<TMailFolder*> secondFolders = FoldersByLevel(secondAccounts);
    std::unordered_map<qint64, TMailFolder*> fByID, sByID;
    for (TMailFolder* f : firstFolders) fByID[f->idItem()] = f;
    for (TMailFolder* f : secondFolders) sByID[f->idItem()] = f;

    TPairMarks marks;
    std::unordered_map<const TMailFolder*, qsizetype> rowOf;
    std::unordered_set<const TMailFolder*> out;
    std::unordered_set<qint64> seenFirst, seenSecond;
    bool dirty = false;
    for (qsizetype r = FolderPairs.Count() - 1; r >= 0; --r) {
        const TSyncInfo& row = *FolderPairs.Get(r);
        if (!seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            marks.Mark(r);
            dirty = true;
            continue;
        }
        const auto fi = fByID.find(row.idLocalRecord());
        const auto si = sByID.find(row.idRecord());
        TMailFolder* f = fi == fByID.end() ? nullptr : fi->second;
        TMailFolder* s = si == sByID.end() ? nullptr : si->second;
        if (f && s) {
            rowOf[f] = r;
            rowOf[s] = r;
            continue;
        }
        // The partner in First is gone. If the run writes to Second, this folder is deleted, or
        // without DeleteItems left in place and kept out of the rest of the run. From Second to
        // First it is not set aside, so the visit below can make it in First again.
        if (s && DBSyncDirection::ToSecond(Direction)) {
            if (DeleteItems && s->Account()) s->Account()->Folders().DeleteFolder(s->idItem());
            out.insert(s);
        }
        if (f && DBSyncDirection::ToFirst(Direction)) {
            if (DeleteItems && f->Account()) f->Account()->Folders().DeleteFolder(f->idItem());
            out.insert(f);
        }
        marks.Mark(r);
        dirty = true;
    }
    // What DeleteFolder took out of its list is gone from the run too.
    const auto stillListed = [](TMailAccountList& Accounts, std::vector<TMailFolder*>& Folders,
                                std::unordered_map<qint64, TMailFolder*>& ByID) {
        // Removed folders are recognised by comparing pointers with what the lists still hold;
        // they are not accessed themselves.
        QSet<const TMailFolder*> listed;
        for (qsizetype a = 0; a < Accounts.Count(); ++a)
            for (qsizetype i = 0; i < Accounts.Get(a)->Folders().Count(); ++i)
                listed.insert(Accounts.Get(a)->Folders().Get(i));
        std::erase_if(Folders, [&](TMailFolder* f) { return !listed.contains(f); });
        std::erase_if(ByID, [&](const auto& e) { return !listed.contains(e.second); });
    };
    stillListed(firstAccounts, firstFolders, fByID);
    stillListed(secondAccounts, secondFolders, sByID);

    // Match key: name, slot, the account and the parent as first-database
    // ids (an unmapped parent of a second folder never matches).
    const auto key = [&](TMailFolder& F, bool FirstSide) {
        qint64 account = F.Account() ? F.Account()->GetidAccount() : 0;
        qint64 parent = F.FolderParentID();
        if (!FirstSide) {
            account = MapPairedID(account, &AccountPairs, false);
            if (parent > 0) {
                parent = MapPairedID(parent, &FolderPairs, false);
                if (parent == 0) parent = -1;
            }
        }
        if (parent < 0 && FirstSide) parent = 0;
        return F.GetName() + MailKeySep + QString::number(F.GetFolderType()) + MailKeySep + QString::number(account) +
               MailKeySep + QString::number(parent);
    };
    std::vector<TMailFolder*> unpaired;
    QHash<QString, std::vector<size_t>> byKey;
    for (TMailFolder* f : firstFolders) {
        if (rowOf.count(f) || out.count(f)) continue;
        byKey[key(*f, true)].push_back(unpaired.size());
        unpaired.push_back(f);
    }
    std::vector<bool> taken(unpaired.size(), false);
    // Deletions found in the visit run after it: a deleted folder's subtree
    // leaves its list.
    std::vector<TMailFolder*> doomed;
    // The row takes the later of the two times: with 10:00 and 10:05 it gets 10:05, so neither
    // folder looks changed since this run.
    const auto restamp = [&](qsizetype r, TMailFolder& f, TMailFolder& s) {
        FolderPairs.Get(r)->SetStoreStamp(std::max(f.LastChanged(), s.LastChanged()));
        FolderPairs.Get(r)->Changed = true;
    };
    // Tells the caller whether a copy was made, because a row gets its own store stamp only in
    // that case.
    const auto copy = [&](TCopyWay Way, TMailFolder& f, TMailFolder& s) {
        if (Way == TCopyWay::None) return false;
        const bool toSecond = Way == TCopyWay::FirstToSecond;
        CopyFolder(toSecond ? f : s, toSecond ? s : f, FolderPairs, toSecond);
        dirty = true;
        return true;
    };
    // A new folder goes into the partner of the source's account.
    const auto create = [&](TMailFolder& Source, bool InFirst) -> TMailFolder* {
        TMailAccountList& accounts = InFirst ? firstAccounts : secondAccounts;
        const qint64 account = Source.Account() ? Source.Account()->GetidAccount() : 0;
        TMailAccount* partner = accounts.FindAccount(MapPairedID(account, &AccountPairs, !InFirst));
        // Without a partner account there is no place for the folder; it is left out and gets no
        // pair row.
        if (!partner) return nullptr;
        TMailFolder* n = partner->Folders().AddNew();
        CopyFolder(Source, *n, FolderPairs, !InFirst);
        dirty = true;
        return n;
    };
    // Parents come before their children here. A parent paired or created in this loop has its row
    // in FolderPairs by the time its children are visited, and both the match key and CopyFolder
    // look it up there.
    for (TMailFolder* sp : secondFolders) {
        TMailFolder& s = *sp;
        if (out.count(&s)) continue;
        const auto bound = rowOf.find(&s);
        if (bound != rowOf.end()) {
            TSyncInfo& row = *FolderPairs.Get(bound->second);
            TMailFolder& f = *fByID.at(row.idLocalRecord());
            if (copy(PairedCopyWay(Direction, row.LastChanged, f.LastChanged(), s.LastChanged()), f, s))
                restamp(bound->second, f, s);
            continue;
        }
        TMailFolder* match = nullptr;
        // The key is built at this moment and not in advance, because it depends on the parent's
        // pair, which may have been added a few steps earlier in this loop.
        const auto k = byKey.find(key(s, false));
        if (k != byKey.end()) {
            std::vector<size_t>& list = *k;
            while (!list.empty() && taken[list.back()]) list.pop_back();
            if (!list.empty()) {
                taken[list.back()] = true;
                match = unpaired[list.back()];
                list.pop_back();
            }
        }
        if (match) {
            const qsizetype r = FolderPairs.Add(s.idItem(), match->idItem(), QString(), QString());
            dirty = true;
            if (copy(MatchedCopyWay(Direction, match->LastChanged(), s.LastChanged()), *match, s))
                restamp(r, *match, s);
        } else if (DeleteItems && Direction == DBSyncDirection::FirstToSecond) {
            doomed.push_back(&s);
            dirty = true;
        } else if (DBSyncDirection::ToFirst(Direction)) {
            // The new folder's id is used for the pair row before anything is stored, so that its
            // subfolders can already find it as their parent.
            if (TMailFolder* n = create(s, true)) {
                const qsizetype r = FolderPairs.Add(s.idItem(), n->idItem(), QString(), QString());
                restamp(r, *n, s);
            }
        }
    }
    // First folders that no second folder took. They are also in parent-first order, so a new
    // subtree in Second is built from the top.
    for (size_t i = 0; i < unpaired.size(); ++i) {
        if (taken[i]) continue;
        TMailFolder& f = *unpaired[i];
        if (DeleteItems && Direction == DBSyncDirection::SecondToFirst) {
            doomed.push_back(&f);
            dirty = true;
        } else if (DBSyncDirection::ToSecond(Direction)) {
            if (TMailFolder* n = create(f, false)) {
                const qsizetype r = FolderPairs.Add(n->idItem(), f.idItem(), QString(), QString());
                restamp(r, f, *n);
            }
        }
    }
    if (!dirty) return;
    // List and id are noted for every doomed folder before the first deletion. Deleting a parent
    // takes its subtree out of the list, and a child should not be asked for its account after
    // that.
    std::vector<std::pair<TMailFolderList*, qint64>> deletions;
    for (TMailFolder* d : doomed)
        if (d->Account()) deletions.push_back({&d->Account()->Folders(), d->idItem()});
    for (const auto& d : deletions) d.first->DeleteFolder(d.second);
    TKindTransactions tx(First, Second, FolderPairs.DB());
    const auto write = [&](TDB& DB) {
        TMailAccountList& accounts = &DB == &First ? firstAccounts : secondAccounts;
        for (qsizetype a = 0; a < accounts.Count(); ++a) {
            // The account is stored along with its folders because CopyFolder may have entered a
            // folder in one of its special slots.
            accounts.Get(a)->Store(true);
            accounts.Get(a)->StoreFolders(true);
        }
    };
    write(tx.OtherSide());
    tx.CommitOther();
    write(tx.PairsSide());
    // The pair rows commit with their own side, after the other one. If the run stops in between,
    // new folders there have no row yet, and the next run can pair them by name, type, account and
    // parent.
    StorePairs(FolderPairs, marks, stamp);
    tx.CommitPairs();
}

// FolderPairs must come from a finished folder pass, as the rule actions are translated through
// it. Rules themselves are matched by name.
void SyncMailRules(TDB& First, TDB& Second, const TSyncInfoList& FolderPairs, quint8 Direction, bool DeleteItems,
                   TSyncType SyncType) {
    const TDateTime stamp = TDateTime::Now();
    std::unique_ptr<TSyncInfoList> pairs = OpenPairList(DBSyncKind::MailRules, First, Second, SyncType);
    TMailRuleList firstRules(First), secondRules(Second);
    firstRules.LoadAll();
    // Conditions and actions are needed on both sides before reconciling, since Copy reads them
    // from the source and replaces the target's.
    firstRules.LoadCondActions();
    secondRules.LoadAll();
    secondRules.LoadCondActions();
    const std::vector<TMailRule*> f = ConfigMembers<TMailRule>(firstRules);
    const std::vector<TMailRule*> s = ConfigMembers<TMailRule>(secondRules);
    std::vector<TMailRule*> madeFirst, madeSecond;
    TConfigRules<TMailRule> rules;
    rules.ID = [](const TMailRule& r) { return qint64(r.idRule()); };
    rules.Changed = [](const TMailRule& r) { return r.LastChanged(); };
    rules.Key = [](TMailRule& r) { return r.Name(); };
    rules.Create = [&](bool InFirst, TMailRule&) {
        TMailRule* n = (InFirst ? firstRules : secondRules).AddNew();
        (InFirst ? madeFirst : madeSecond).push_back(n);
        return n;
    };
    rules.Copy = [&](TMailRule& S, TMailRule& T, bool ToSecond) {
        T.SetName(S.Name());
        T.SetEnabled(S.Enabled());
        T.SetApplyAll(S.ApplyAll());
        T.SetApplyToOutMessages(S.ApplyToOutMessages());
        T.SetApplySpamFilter(S.ApplySpamFilter());
        T.SetIndex(S.Index());
        // The target's conditions, and its actions below, are rebuilt from nothing, so entries the
        // source no longer has disappear and their order follows the source.
        T.ConditionsClear();
        for (qsizetype i = 0; i < S.ConditionsCount(); ++i) {
            const TMailRuleCondition& c = *S.GetCondition(i);
            TMailRuleCondition& n = *T.AddNewCondition();
            n.Field = c.Field;
            n.Check = c.Check;
            n.Text = c.Text;
        }
        T.ActionsClear();
        for (qsizetype i = 0; i < S.ActionsCount(); ++i) {
            const TMailRuleAction& a = *S.GetAction(i);
            TMailRuleAction& n = *T.AddNewAction();
            n.Action = a.Action;
            // Folder 12 paired with 30 becomes 30. An action without a folder, or with an unpaired
            // one, gets 0, so that no id of the other database is left in the rule.
            n.idFolder = qint32(a.idFolder > 0 ? MapPairedID(a.idFolder, &FolderPairs, ToSecond) : 0);
            n.Text = a.Text;
        }
        T.SetLastChanged(S.LastChanged());
    };
    TConfigOutcome<TMailRule> outcome;
    ReconcileConfig(*pairs, f, s, Direction, DeleteItems, rules, outcome);
    // Leaves before any transaction is opened when neither the rules nor their pairs changed.
    if (!outcome.Dirty) return;
    RestampConfigCopies(*pairs, rules, f, s, outcome);
    TKindTransactions tx(First, Second, pairs->DB());
    const auto write = [&](TDB& DB) {
        const bool isFirst = &DB == &First;
        TMailRuleList& list = isFirst ? firstRules : secondRules;
        // Rules are deleted inside the side's open transaction, so they go together with the
        // stores that follow, unlike the mail accounts, whose deletions commit beforehand.
        for (TMailRule* r : isFirst ? outcome.DeleteFirst : outcome.DeleteSecond) list.DeleteRule(r->idRule(), true);
        list.Store(true);
        list.StoreCondActions(true);
    };
    write(tx.OtherSide());
    tx.CommitOther();
    write(tx.PairsSide());
    StorePairs(*pairs, outcome.Marks, stamp);
    tx.CommitPairs();
}
