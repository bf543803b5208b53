#include "sync/framework/dbsync/SyncMessages.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailStore.h"
#include "mail/model/MailQueries.h"
#include "mail/model/Message.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"
#include "sync/framework/dbsync/SyncMailConfig.h"
#include "sync/framework/dbsync/SyncViewLayout.h"
#include "sync/framework/LoadedStamps.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int MessagesText = 1035;
constexpr int MessageSteps = 22;
constexpr qint32 MessageView = 7;
const QChar MessageKeySep(0x1F);

qint64 Millis(TDateTime Value) {
    return qint64(std::llround(Value.Value() * 86400000.0));
}

// The cheap part of the key: dates and folder, from the loaded row.
QString RowKey(const TMessage& M, qint64 FirstFolderID) {
    return QString::number(Millis(M.Created())) + MessageKeySep + QString::number(Millis(M.Received())) + MessageKeySep +
           QString::number(FirstFolderID);
}

// The header part, read only for candidates of an equal row key.
QString HeaderKey(TMessage& M) {
    return M.HeaderMessageID() + MessageKeySep + M.GetSubject() + MessageKeySep + M.GetFrom();
}

// The mail trash: a message outside its account's Deleted Items moves
// there; one inside it (or of an account without one) is deleted.
void DeleteMessages(TDB& DB, const std::vector<qint64>& IDs) {
    if (IDs.empty()) return;
    std::vector<TMailStore::TTrashStep> gone;
    for (const qint64 id : IDs) {
        const qint64 folder = GetMessageFolderID(DB, id);
        if (folder < 0) continue;
        const qint64 account = GetFolderAccountID(DB, folder);
        const qint64 trash = account > 0 ? GetSpecialFolderID(DB, account, mftDeletedItems) : 0;
        gone.push_back({id, trash != 0 && trash != folder ? trash : 0});
    }
    TMailStore(DB).TrashMessages(gone);
}

class TMessageSync {
public:
    explicit TMessageSync(TDBSyncRun& Run)
        : FRun(Run), FPairs(Run.Pairs(DBSyncKind::Messages)), FAccountPairs(Run.Pairs(DBSyncKind::MailAccounts)),
          FCategoryPairs(Run.OpenedPairs(DBSyncKind::Categories)), FFirst(Run.First), FSecond(Run.Second) {}

    void Execute();

private:
    // Copies Source over Target and stores Target in its own transaction.
    void Copy(TMessage& Source, TMessage& Target, bool ToSecond);
    // Copy, unless the user changed Target (read, flagged, moved it) in
    // a window of the program since the run read it: the edit is kept and
    // the next run settles both sides by the later stamp. False then.
    bool CopyUnlessEdited(TMessage& Source, TMessage& Target, bool ToSecond);
    TMessage* NewCopy(TMessage& Source, bool InSecond);
    // The pair rows and deletions as far as the run got.
    void StoreRows(bool Complete);
    // The steps of the pass; each answers false when the run was stopped.
    bool PassPairRows();
    void IndexUnpairedFirst();
    bool PassSecond();
    void PassOneOfSecond(TMessage& S);
    bool PassUnpairedFirst();
    const QString& HeaderKeyOf(TMessage& M);
    void StampRow(qsizetype Row, TMessage& A, TMessage& B);

    TDBSyncRun& FRun;
    TSyncInfoList& FPairs;
    TSyncInfoList& FAccountPairs;
    const TSyncInfoList* FCategoryPairs;
    std::unique_ptr<TSyncInfoList> FFolderPairs;
    TMessageList FFirst;
    TMessageList FSecond;
    TPairMarks FMarks;
    std::vector<qint64> FDeleteFirst, FDeleteSecond;
    TDateTime FStamp;
    bool FRowsDirty = false;
    // The stamps of both lists as read.
    TLoadedStamps FFirstStamps, FSecondStamps;

    // What the pass over the pair rows found: the messages of the first by
    // id, the places of the second's, the pair row of each paired second
    // message, and the messages whose pairs the other side lost.
    std::unordered_map<qint64, TMessage*> FFirstByID;
    std::unordered_map<qint64, qsizetype> FSecondIndex;
    std::unordered_map<qint64, qsizetype> FRowOfSecond;
    std::unordered_set<const TMessage*> FBoundFirst, FOutFirst;
    std::unordered_set<qint64> FOutSecond;
    // The unpaired first messages by their row key; the search takes the
    // last candidate whose headers also match.
    std::vector<TMessage*> FUnpaired;
    QHash<QString, std::vector<size_t>> FByKey;
    std::vector<bool> FTaken;
    std::unordered_map<const TMessage*, QString> FHeaderKeys;
};

void TMessageSync::Copy(TMessage& Source, TMessage& Target, bool ToSecond) {
    Target.Assign(Source, false);
    const qint64 folder = MapPairedID(Source.idFolder(), FFolderPairs.get(), ToSecond);
    if (folder == 0) throw EVexaError(QStringLiteral("Message sync error."));
    Target.SetidFolder(folder);
    Target.SetidAccount(MapPairedID(Source.idAccount(), &FAccountPairs, ToSecond));
    const qint64 parent = Source.ThreadParent();
    if (parent > 0) {
        const qint64 mapped = MapPairedID(parent, &FPairs, ToSecond);
        Target.SetThreadParent(mapped == 0 ? -1 : mapped);
    } else {
        Target.SetThreadParent(parent);
    }
    Target.SetidCategory(qint32(MapPairedID(Source.idCategory(), FCategoryPairs, ToSecond)));
    Target.SetCreated(Source.Created());
    Target.SetReceived(Source.Received());
    Target.SetLastChanged(Source.LastChanged());
    Target.SetModified(true);
    Target.Store(false, true, true);
    FRowsDirty = true;
}

bool TMessageSync::CopyUnlessEdited(TMessage& Source, TMessage& Target, bool ToSecond) {
    const TLoadedStamps& stamps = ToSecond ? FSecondStamps : FFirstStamps;
    if (!stamps.EditedOf(ToSecond ? FSecond : FFirst, {Target.idItem()}).isEmpty()) return false;
    Copy(Source, Target, ToSecond);
    return true;
}

TMessage* TMessageSync::NewCopy(TMessage& Source, bool InSecond) {
    TMessage* n = (InSecond ? FSecond : FFirst).AddNew();
    // The copy is freed right after its store, so a short message skips the
    // MIME parse nothing of the run reads.
    n->SetStoreUnparsed(true);
    Copy(Source, *n, InSecond);
    return n;
}

void TMessageSync::StoreRows(bool Complete) {
    if (Complete) {
        // Deletions commit before the rows that named them go.
        DeleteMessages(FFirst.DB(), FDeleteFirst);
        DeleteMessages(FSecond.DB(), FDeleteSecond);
    }
    if (!FRowsDirty && FMarks.Empty()) return;
    TDB& db = FPairs.DB();
    TWriteTransaction tr(db);
    if (Complete) FMarks.DeleteRows(FPairs);
    FPairs.Store(false, true, FStamp);
    tr.Commit();
}

const QString& TMessageSync::HeaderKeyOf(TMessage& M) {
    auto it = FHeaderKeys.find(&M);
    if (it == FHeaderKeys.end()) it = FHeaderKeys.emplace(&M, HeaderKey(M)).first;
    return it->second;
}

void TMessageSync::StampRow(qsizetype Row, TMessage& A, TMessage& B) {
    FPairs.Get(Row)->SetStoreStamp(std::max(A.LastChanged(), B.LastChanged()));
    FPairs.Get(Row)->Changed = true;
}

bool TMessageSync::PassPairRows() {
    const quint8 dir = FRun.Direction;
    const bool del = FRun.DeleteItems;
    for (qsizetype i = 0; i < FFirst.Count(); ++i) FFirstByID[FFirst.Get(i)->idItem()] = FFirst.Get(i);
    for (qsizetype i = 0; i < FSecond.Count(); ++i) FSecondIndex[FSecond.Get(i)->idItem()] = i;
    std::unordered_set<qint64> seenFirst, seenSecond;
    const qsizetype rows = FPairs.Count();
    for (qsizetype r = rows - 1; r >= 0; --r) {
        if (KindItemDone(rows - r, rows)) return false;
        const TSyncInfo& row = *FPairs.Get(r);
        if (!seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            FMarks.Mark(r);
            continue;
        }
        const auto fi = FFirstByID.find(row.idLocalRecord());
        TMessage* f = fi == FFirstByID.end() ? nullptr : fi->second;
        const bool s = FSecondIndex.count(row.idRecord()) != 0;
        if (f && s) {
            FRowOfSecond[row.idRecord()] = r;
            FBoundFirst.insert(f);
            continue;
        }
        if (s && DBSyncDirection::ToSecond(dir)) {
            if (del) FDeleteSecond.push_back(row.idRecord());
            FOutSecond.insert(row.idRecord());
        }
        if (f && DBSyncDirection::ToFirst(dir)) {
            if (del) FDeleteFirst.push_back(f->idItem());
            FOutFirst.insert(f);
        }
        FMarks.Mark(r);
    }
    return true;
}

void TMessageSync::IndexUnpairedFirst() {
    for (qsizetype i = 0; i < FFirst.Count(); ++i) {
        TMessage* f = FFirst.Get(i);
        if (FBoundFirst.count(f) || FOutFirst.count(f)) continue;
        FByKey[RowKey(*f, f->idFolder())].push_back(FUnpaired.size());
        FUnpaired.push_back(f);
    }
    FTaken.assign(FUnpaired.size(), false);
}

// One message of the second: copied over its pair or from it, matched to
// an unpaired first message, deleted, or copied to the first.
void TMessageSync::PassOneOfSecond(TMessage& S) {
    const quint8 dir = FRun.Direction;
    const bool del = FRun.DeleteItems;
    if (FOutSecond.count(S.idItem())) return;
    const auto bound = FRowOfSecond.find(S.idItem());
    if (bound != FRowOfSecond.end()) {
        TSyncInfo& row = *FPairs.Get(bound->second);
        TMessage& f = *FFirstByID.at(row.idLocalRecord());
        const TCopyWay way = PairedCopyWay(dir, row.LastChanged, f.LastChanged(), S.LastChanged());
        // A copy left out keeps the row's stored state.
        if (way != TCopyWay::None && (way == TCopyWay::FirstToSecond ? CopyUnlessEdited(f, S, true)
                                                                      : CopyUnlessEdited(S, f, false)))
            StampRow(bound->second, f, S);
        return;
    }
    TMessage* match = nullptr;
    const qint64 folder = MapPairedID(S.idFolder(), FFolderPairs.get(), false);
    const auto k = folder == 0 ? FByKey.end() : FByKey.find(RowKey(S, folder));
    if (k != FByKey.end()) {
        std::vector<size_t>& list = *k;
        for (auto at = list.rbegin(); at != list.rend(); ++at) {
            if (FTaken[*at] || HeaderKeyOf(*FUnpaired[*at]) != HeaderKeyOf(S)) continue;
            FTaken[*at] = true;
            match = FUnpaired[*at];
            list.erase(std::next(at).base());
            break;
        }
    }
    if (match) {
        const qsizetype r = FPairs.Add(S.idItem(), match->idItem(), QString(), QString());
        FRowsDirty = true;
        const TCopyWay way = MatchedCopyWay(dir, match->LastChanged(), S.LastChanged());
        if (way == TCopyWay::None) return;
        if (way == TCopyWay::FirstToSecond ? CopyUnlessEdited(*match, S, true) : CopyUnlessEdited(S, *match, false))
            StampRow(r, *match, S);
        else
            TLoadedStamps::KeepPairOfEdited(FPairs, *FPairs.Get(r));
    } else if (del && dir == DBSyncDirection::FirstToSecond) {
        FDeleteSecond.push_back(S.idItem());
    } else if (DBSyncDirection::ToFirst(dir)) {
        TMessage* n = NewCopy(S, false);
        const qsizetype r = FPairs.Add(S.idItem(), n->idItem(), QString(), QString());
        StampRow(r, *n, S);
        // The new message is not needed any more.
        FFirst.Extract(n);
    }
}

bool TMessageSync::PassSecond() {
    // The second's messages from the front, each freed when handled. They
    // leave the list from its end (taking the front one at a time scans
    // and shifts the whole list for each message).
    std::vector<std::unique_ptr<TVexaItem>> queue;
    queue.reserve(size_t(FSecond.Count()));
    while (FSecond.Count() > 0) queue.push_back(FSecond.Extract(FSecond.Get(FSecond.Count() - 1)));
    std::reverse(queue.begin(), queue.end());
    const qsizetype loaded = qsizetype(queue.size());
    for (qsizetype done = 1; done <= loaded; ++done) {
        std::unique_ptr<TVexaItem> owned = std::move(queue[size_t(done - 1)]);
        TMessage& s = static_cast<TMessage&>(*owned);
        PassOneOfSecond(s);
        FHeaderKeys.erase(&s);
        owned.reset();
        if (KindItemDone(done, loaded)) return false;
    }
    return true;
}

bool TMessageSync::PassUnpairedFirst() {
    const quint8 dir = FRun.Direction;
    const bool del = FRun.DeleteItems;
    const qsizetype left = qsizetype(FUnpaired.size());
    for (qsizetype i = 0; i < left; ++i) {
        if (!FTaken[size_t(i)]) {
            TMessage& f = *FUnpaired[size_t(i)];
            if (del && dir == DBSyncDirection::SecondToFirst) {
                FDeleteFirst.push_back(f.idItem());
            } else if (DBSyncDirection::ToSecond(dir)) {
                TMessage* n = NewCopy(f, true);
                const qsizetype r = FPairs.Add(n->idItem(), f.idItem(), QString(), QString());
                StampRow(r, f, *n);
                FSecond.Extract(n);
            }
        }
        if (KindItemDone(i + 1, left)) return false;
    }
    return true;
}

void TMessageSync::Execute() {
    StartKindProgress(MessagesText, MessageSteps);
    const quint8 dir = FRun.Direction;
    const bool del = FRun.DeleteItems;
    FFolderPairs = OpenPairList(DBSyncKind::MailFolders, FRun.First, FRun.Second, FRun.SyncType);
    SyncMailFolders(FRun.First, FRun.Second, *FFolderPairs, FAccountPairs, dir, del, FRun.SyncType);
    SyncMailRules(FRun.First, FRun.Second, *FFolderPairs, dir, del, FRun.SyncType);
    NextStatusStep();

    FStamp = TDateTime::Now();
    FFirst.LoadAll();
    FSecond.LoadAll();
    FFirstStamps.Keep(FFirst);
    FSecondStamps.Keep(FSecond);
    FFirst.SortByLevel(false);
    FSecond.SortByLevel(false);
    NextStatusStep();

    if (!PassPairRows()) return;
    NextStatusStep();
    IndexUnpairedFirst();
    try {
        if (!PassSecond()) {
            StoreRows(false);
            return;
        }
        NextStatusStep();
        if (!PassUnpairedFirst()) {
            StoreRows(false);
            return;
        }
    } catch (...) {
        // The copies stored so far keep their rows.
        try {
            StoreRows(false);
        } catch (...) {
            LogCurrentException();
        }
        throw;
    }
    NextStatusStep();
    StoreRows(true);
    FFirst.Clear();
    NextStatusStep();
    SyncViewLayout(FRun.First, FRun.Second, MessageView, nullptr, FFolderPairs.get(), &FPairs, dir);
    NextStatusStep();
    SyncAttachments(FRun.First, FRun.Second, itMessage, FPairs, dir, del, FRun.SyncType, nullptr);
}

} // namespace

QString MessageMatchKey(TMessage& Message, qint64 FirstFolderID) {
    return RowKey(Message, FirstFolderID) + MessageKeySep + HeaderKey(Message);
}

void SyncMessages(TDBSyncRun& Run) {
    TMessageSync(Run).Execute();
}
