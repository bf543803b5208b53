/*
 * Brings the users of two databases into line: the pair rows and then the names decide who belongs
 * to whom, and the run's direction decides which copy wins. SyncUsers first settles everything in
 * memory: stored pair rows sort the users into bound, to be deleted and unpaired, and the unpaired
 * are matched by name or added on the other side. Writing comes after that, first the side without
 * the pair rows, then the side that keeps them, so the rows never commit ahead of the users they
 * name. Where a write took place, both lists are loaded again at the end.
 */
#include "sync/framework/dbsync/SyncUsers.h"

#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/items/SyncInfo.h"
#include "core/items/User.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/PairList.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int NoTablePermission = 335544352;

bool IsUserOne(TDB& DB) {
    return DB.UserID() == 1;
}

// Used after the write to replace the edited lists with what is stored. The dropped ids aren't
// needed here, because the pair rows are already settled.
void LoadWithoutAI(TUserList& Users, const QString& AIUserIDs, const QStringList& OtherAINames) {
    Users.Load();
    QString dropped;
    DropAIUsers(Users, AIUserIDs, OtherAINames, dropped);
}

// The stored id of a user by name, read inside the open write transaction
// so that users inserted by it are seen.
qint32 StoredUserID(TDB& DB, const QString& Name) {
    TSQL& q = *DB.PrepareWriteSQL(1, QStringLiteral("select idUser from Users where Name=:P0 /*$NoCr*/"));
    q.Params()[0].SetAsString(Name);
    q.ExecQuery();
    // 0 when no user has this name.
    const qint32 id = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return id;
}

} // namespace

QString ReadAIUserIDs(TDB& DB) {
    try {
        // The system catalogue is asked first, because a select from a table that doesn't exist
        // raises an error instead of answering no rows.
        if (DB.ReadFieldAsInteger(QStringLiteral(
                "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='AIUSERS' /*$NoCr*/")) == 0)
            return QString();
        return DB.ReadFieldAsCommaString(QStringLiteral("select IDUSER from AIUSERS /*$NoCr*/"));
    } catch (const EIBError& e) {
        if (e.IBErrorCode() == NoTablePermission || e.Message().contains(QStringLiteral("role"), Qt::CaseInsensitive))
            return QString();
        throw;
    }
}

void AddAIUserNames(const TUserList& Users, const QString& AIUserIDs, QStringList& Names) {
    for (qsizetype i = 0; i < Users.Count(); ++i)
        if (IsInIDList(AIUserIDs, Users.Get(i)->idUser())) Names << Users.Get(i)->Name();
}

void DropAIUsers(TUserList& Users, const QString& AIUserIDs, const QStringList& OtherAINames,
                 QString& DroppedIDs) {
    // From the last, so that Remove(i) doesn't shift the entries still to be visited.
    for (qsizetype i = Users.Count() - 1; i >= 0; --i) {
        const TUser& u = *Users.Get(i);
        if (IsInIDList(AIUserIDs, u.idUser()) || OtherAINames.contains(u.Name())) {
            // The id is taken before Remove, since u refers to the list's own entry. Dropping ids
            // 5 and 7 gives ",7,5"; IsInIDList accepts the leading comma.
            DroppedIDs += u',' + QString::number(u.idUser());
            Users.Remove(i);
        }
    }
}

void CopyUser(const TUser& Source, TUser& Target) {
    // Masks are bits of the database they live in, so the source's value isn't copied: source
    // write mask 4 and target read mask 8 give the target 8, and a source mask of 0 gives 0.
    Target.SetWriteAccessMask(Source.WriteAccessMask() != 0 ? Target.ReadAccessMask() : 0);
    Target.SetName(Source.Name());
    Target.SetEditCategory(Source.EditCategory());
    Target.SetEditContField(Source.EditContField());
    Target.SetEditNoteIcon(Source.EditNoteIcon());
    Target.SetFullAccess(Source.FullAccess());
    Target.SetActive(Source.Active());
    Target.SetFullName(Source.FullName());
    // Both copies end with the same stamp, which MatchedCopyWay reads as nothing to copy should
    // the two ever have to be matched by name again.
    Target.SetLastChanged(Source.LastChanged());
}

void SyncUsers(TDatabase& First, TDatabase& Second, TSyncInfoList& Pairs, TUserList& FirstUsers,
               TUserList& SecondUsers, quint8 Direction, bool DeleteItems) {
    // Taken before anything is loaded, so an edit made while the run works is later than the stamp
    // the pair rows are stored with.
    const TDateTime stamp = TDateTime::Now();
    StartKindProgress(DBSyncText::Users, 2);
    const QString firstAI = ReadAIUserIDs(First), secondAI = ReadAIUserIDs(Second);
    FirstUsers.Load();
    SecondUsers.Load();
    QStringList firstAINames, secondAINames;
    // The names of both sides are gathered before either list is thinned out. A user who is an AI
    // user in one database and has an ordinary namesake in the other is thereby left out on both
    // sides.
    AddAIUserNames(FirstUsers, firstAI, firstAINames);
    AddAIUserNames(SecondUsers, secondAI, secondAINames);
    QString firstDropped, secondDropped;
    DropAIUsers(FirstUsers, firstAI, secondAINames, firstDropped);
    DropAIUsers(SecondUsers, secondAI, firstAINames, secondDropped);

    const bool firstStores = IsUserOne(First), secondStores = IsUserOne(Second);
    TPairMarks marks;
    // Both partners of an intact pair lead to their row's index. The indexes hold until the write,
    // since rows are only marked for deletion here and new ones are appended.
    std::unordered_map<const TUser*, qsizetype> rowOf;
    // Users about to be deleted. They take no part in the name matching, which would otherwise
    // pair them or copy them back.
    std::unordered_set<const TUser*> out;
    std::unordered_set<qint64> seenFirst, seenSecond;
    std::vector<qint32> deleteFirst, deleteSecond;
    // idLocalRecord is the first database's user and idRecord the second's. Walking from the last
    // row lets the latest of several rows for one user stand: with rows (1,10) and then (1,11),
    // the second is kept and the first is marked.
    for (qsizetype r = Pairs.Count() - 1; r >= 0; --r) {
        const TSyncInfo& row = *Pairs.Get(r);
        if (IsInIDList(firstDropped, row.idLocalRecord()) || IsInIDList(secondDropped, row.idRecord()) ||
            !seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            marks.Mark(r);
            continue;
        }
        TUser* f = FirstUsers.FindUser(qint32(row.idLocalRecord()));
        TUser* s = SecondUsers.FindUser(qint32(row.idRecord()));
        if (f && s) {
            rowOf[f] = r;
            rowOf[s] = r;
            continue;
        }
        // One partner is gone. The survivor is deleted only if deletions are carried and the run
        // writes to its side; otherwise it loses its row and goes on as an unpaired user. User 1
        // is never deleted.
        if (f && DeleteItems && DBSyncDirection::ToFirst(Direction) && f->idUser() != 1) {
            deleteFirst.push_back(f->idUser());
            out.insert(f);
        }
        if (s && DeleteItems && DBSyncDirection::ToSecond(Direction) && s->idUser() != 1) {
            deleteSecond.push_back(s->idUser());
            out.insert(s);
        }
        marks.Mark(r);
    }

    std::vector<TUser*> unpaired;
    // Indexes into unpaired by exact name. Namesakes are used up from the last, in step with the
    // walk over the second's users from the last.
    std::unordered_map<QString, std::vector<size_t>> unpairedByName;
    for (qsizetype i = 0; i < FirstUsers.Count(); ++i) {
        TUser* u = FirstUsers.Get(i);
        if (rowOf.count(u) || out.count(u)) continue;
        unpairedByName[u->Name()].push_back(unpaired.size());
        unpaired.push_back(u);
    }
    std::vector<bool> taken(unpaired.size(), false);
    const auto copy = [](TCopyWay way, TUser& f, TUser& s) {
        if (way == TCopyWay::FirstToSecond) CopyUser(f, s);
        else if (way == TCopyWay::SecondToFirst) CopyUser(s, f);
    };
    // New users get their ids when stored: their pair rows are completed by
    // name before the rows are stored.
    struct TNewPair {
        qsizetype Row;
        bool FirstSide; // the first's user is the new one
        QString Name;
    };
    std::vector<TNewPair> newPairs;
    std::vector<TUser*> secondOrder;
    for (qsizetype i = 0; i < SecondUsers.Count(); ++i) secondOrder.push_back(SecondUsers.Get(i));
    for (auto it = secondOrder.rbegin(); it != secondOrder.rend(); ++it) {
        TUser& s = **it;
        if (out.count(&s)) continue;
        const auto bound = rowOf.find(&s);
        if (bound != rowOf.end()) {
            TSyncInfo& row = *Pairs.Get(bound->second);
            // Can't be null: rowOf holds only rows whose two users were both found, and no user
            // has left the lists since.
            TUser& f = *FirstUsers.FindUser(qint32(row.idLocalRecord()));
            // Row stamp 10, first 12, second 11: both changed, and a both-ways run copies the
            // first's, the later one. In a one-way run the source wins whichever side changed.
            const TCopyWay way = PairedCopyWay(Direction, row.LastChanged, f.LastChanged(), s.LastChanged());
            if (way != TCopyWay::None) {
                copy(way, f, s);
                row.Changed = true;
            }
            continue;
        }
        TUser* match = nullptr;
        auto key = unpairedByName.find(s.Name());
        if (key != unpairedByName.end()) {
            while (!key->second.empty() && taken[key->second.back()]) key->second.pop_back();
            if (!key->second.empty()) {
                taken[key->second.back()] = true;
                match = unpaired[key->second.back()];
                key->second.pop_back();
            }
        }
        if (match) {
            // The pair is recorded even when equal stamps leave nothing to copy.
            Pairs.Add(s.idUser(), match->idUser(), QString(), QString());
            copy(MatchedCopyWay(Direction, match->LastChanged(), s.LastChanged()), *match, s);
        } else if (DeleteItems && Direction == DBSyncDirection::FirstToSecond) {
            if (s.idUser() != 1) deleteSecond.push_back(s.idUser());
        } else if (DBSyncDirection::ToFirst(Direction)) {
            TUser& n = *FirstUsers.AddNew();
            CopyUser(s, n);
            newPairs.push_back({Pairs.Add(s.idUser(), 0, 1, QString(), QString()), true, s.Name()});
        }
    }
    for (size_t i = 0; i < unpaired.size(); ++i) {
        if (taken[i]) continue;
        TUser& f = *unpaired[i];
        if (DeleteItems && Direction == DBSyncDirection::SecondToFirst) {
            if (f.idUser() != 1) deleteFirst.push_back(f.idUser());
        } else if (DBSyncDirection::ToSecond(Direction)) {
            TUser& n = *SecondUsers.AddNew();
            CopyUser(f, n);
            newPairs.push_back({Pairs.Add(0, f.idUser(), 2, QString(), QString()), false, f.Name()});
        }
    }
    // With neither side allowed to store users, the pair rows aren't written either.
    if (!firstStores && !secondStores) return;
    NextStatusStep();

    // A stop between the two commits leaves users stored without their pair rows; the next run
    // finds them by name and pairs them then.
    TKindTransactions tx(First, Second, Pairs.DB());
    const auto write = [&](TDB& db) {
        const bool isFirst = &db == &First;
        if (!(isFirst ? firstStores : secondStores)) return;
        TUserList& users = isFirst ? FirstUsers : SecondUsers;
        for (const qint32 id : isFirst ? deleteFirst : deleteSecond) users.DeleteUser(id, true);
        users.Store(true);
        // Fill in the ids of the users this side just inserted.
        for (const TNewPair& p : newPairs)
            if (p.FirstSide == isFirst) {
                TSyncInfo& row = *Pairs.Get(p.Row);
                const qint32 id = StoredUserID(db, p.Name);
                if (isFirst) row.SetidLocalRecord(id);
                else row.SetidRecord(id);
                // A hash other than 0 marks a row still waiting for its new user. Clearing it
                // saves the row from the removal after both writes.
                row.SetHash(0);
            }
    };
    write(tx.OtherSide());
    tx.CommitOther();
    write(tx.PairsSide());
    // A row whose new user could not be stored on its side is not stored:
    // read back as "gone" it would delete the namesake next time. New rows
    // follow the loaded ones, so this goes first and from the last.
    for (auto it = newPairs.rbegin(); it != newPairs.rend(); ++it)
        if (Pairs.Get(it->Row)->Hash() != 0) Pairs.Delete(it->Row, true);
    marks.DeleteRows(Pairs);
    // Stored in the transaction that also holds this side's users, so both become permanent
    // together.
    Pairs.Store(false, true, stamp);
    tx.CommitPairs();

    LoadWithoutAI(FirstUsers, firstAI, secondAINames);
    LoadWithoutAI(SecondUsers, secondAI, firstAINames);
}
