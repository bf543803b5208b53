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
    TMessage* NewCopy(TMessage& Source, bool InSecond);
    // The pair rows and deletions as far as the run got.
    void StoreRows(bool Complete);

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
    FFirst.SortByLevel(false);
    FSecond.SortByLevel(false);
    NextStatusStep();

    // The pass over the pair rows.
    std::unordered_map<qint64, TMessage*> firstByID;
    std::unordered_map<qint64, qsizetype> secondIndex;
    for (qsizetype i = 0; i < FFirst.Count(); ++i) firstByID[FFirst.Get(i)->idItem()] = FFirst.Get(i);
    for (qsizetype i = 0; i < FSecond.Count(); ++i) secondIndex[FSecond.Get(i)->idItem()] = i;
    std::unordered_map<qint64, qsizetype> rowOfSecond;
    std::unordered_set<const TMessage*> boundFirst, outFirst;
    std::unordered_set<qint64> outSecond, seenFirst, seenSecond;
    const qsizetype rows = FPairs.Count();
    for (qsizetype r = rows - 1; r >= 0; --r) {
        if (KindItemDone(rows - r, rows)) return;
        const TSyncInfo& row = *FPairs.Get(r);
        if (!seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            FMarks.Mark(r);
            continue;
        }
        const auto fi = firstByID.find(row.idLocalRecord());
        TMessage* f = fi == firstByID.end() ? nullptr : fi->second;
        const bool s = secondIndex.count(row.idRecord()) != 0;
        if (f && s) {
            rowOfSecond[row.idRecord()] = r;
            boundFirst.insert(f);
            continue;
        }
        if (s && DBSyncDirection::ToSecond(dir)) {
            if (del) FDeleteSecond.push_back(row.idRecord());
            outSecond.insert(row.idRecord());
        }
        if (f && DBSyncDirection::ToFirst(dir)) {
            if (del) FDeleteFirst.push_back(f->idItem());
            outFirst.insert(f);
        }
        FMarks.Mark(r);
    }
    NextStatusStep();

    // The unpaired first messages by their row key; the search takes the
    // last candidate whose headers also match.
    std::vector<TMessage*> unpaired;
    QHash<QString, std::vector<size_t>> byKey;
    for (qsizetype i = 0; i < FFirst.Count(); ++i) {
        TMessage* f = FFirst.Get(i);
        if (boundFirst.count(f) || outFirst.count(f)) continue;
        byKey[RowKey(*f, f->idFolder())].push_back(unpaired.size());
        unpaired.push_back(f);
    }
    std::vector<bool> taken(unpaired.size(), false);
    std::unordered_map<const TMessage*, QString> headerKeys;
    const auto headerKey = [&](TMessage& M) -> const QString& {
        auto it = headerKeys.find(&M);
        if (it == headerKeys.end()) it = headerKeys.emplace(&M, HeaderKey(M)).first;
        return it->second;
    };
    const auto stampRow = [&](qsizetype r, TMessage& a, TMessage& b) {
        FPairs.Get(r)->SetStoreStamp(std::max(a.LastChanged(), b.LastChanged()));
        FPairs.Get(r)->Changed = true;
    };

    try {
        // The second's messages from the front, each freed when handled.
        // They leave the list from its end (taking the front one at a time
        // scans and shifts the whole list for each message).
        std::vector<std::unique_ptr<TVexaItem>> queue;
        queue.reserve(size_t(FSecond.Count()));
        while (FSecond.Count() > 0) queue.push_back(FSecond.Extract(FSecond.Get(FSecond.Count() - 1)));
        std::reverse(queue.begin(), queue.end());
        const qsizetype loaded = qsizetype(queue.size());
        for (qsizetype done = 1; done <= loaded; ++done) {
            std::unique_ptr<TVexaItem> owned = std::move(queue[size_t(done - 1)]);
            TMessage& s = static_cast<TMessage&>(*owned);
            if (!outSecond.count(s.idItem())) {
                const auto bound = rowOfSecond.find(s.idItem());
                if (bound != rowOfSecond.end()) {
                    TSyncInfo& row = *FPairs.Get(bound->second);
                    TMessage& f = *firstByID.at(row.idLocalRecord());
                    const TCopyWay way = PairedCopyWay(dir, row.LastChanged, f.LastChanged(), s.LastChanged());
                    if (way == TCopyWay::FirstToSecond) Copy(f, s, true);
                    else if (way == TCopyWay::SecondToFirst) Copy(s, f, false);
                    if (way != TCopyWay::None) stampRow(bound->second, f, s);
                } else {
                    TMessage* match = nullptr;
                    const qint64 folder = MapPairedID(s.idFolder(), FFolderPairs.get(), false);
                    const auto k = folder == 0 ? byKey.end() : byKey.find(RowKey(s, folder));
                    if (k != byKey.end()) {
                        std::vector<size_t>& list = *k;
                        for (auto at = list.rbegin(); at != list.rend(); ++at) {
                            if (taken[*at] || headerKey(*unpaired[*at]) != headerKey(s)) continue;
                            taken[*at] = true;
                            match = unpaired[*at];
                            list.erase(std::next(at).base());
                            break;
                        }
                    }
                    if (match) {
                        const qsizetype r = FPairs.Add(s.idItem(), match->idItem(), QString(), QString());
                        FRowsDirty = true;
                        const TCopyWay way = MatchedCopyWay(dir, match->LastChanged(), s.LastChanged());
                        if (way == TCopyWay::FirstToSecond) Copy(*match, s, true);
                        else if (way == TCopyWay::SecondToFirst) Copy(s, *match, false);
                        if (way != TCopyWay::None) stampRow(r, *match, s);
                    } else if (del && dir == DBSyncDirection::FirstToSecond) {
                        FDeleteSecond.push_back(s.idItem());
                    } else if (DBSyncDirection::ToFirst(dir)) {
                        TMessage* n = NewCopy(s, false);
                        const qsizetype r = FPairs.Add(s.idItem(), n->idItem(), QString(), QString());
                        stampRow(r, *n, s);
                        // The new message is not needed any more.
                        FFirst.Extract(n);
                    }
                }
            }
            headerKeys.erase(&s);
            owned.reset();
            if (KindItemDone(done, loaded)) {
                StoreRows(false);
                return;
            }
        }
        NextStatusStep();
        const qsizetype left = qsizetype(unpaired.size());
        for (qsizetype i = 0; i < left; ++i) {
            if (!taken[size_t(i)]) {
                TMessage& f = *unpaired[size_t(i)];
                if (del && dir == DBSyncDirection::SecondToFirst) {
                    FDeleteFirst.push_back(f.idItem());
                } else if (DBSyncDirection::ToSecond(dir)) {
                    TMessage* n = NewCopy(f, true);
                    const qsizetype r = FPairs.Add(n->idItem(), f.idItem(), QString(), QString());
                    stampRow(r, f, *n);
                    FSecond.Extract(n);
                }
            }
            if (KindItemDone(i + 1, left)) {
                StoreRows(false);
                return;
            }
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
