#include "sync/davsync/ContGroupsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/utils/Hashes.h"
#include "core/formats/VCardSlots.h"
#include "sync/dav/CDAddressbook.h"
#include "sync/davsync/AttachmentsSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/ContactMapping.h"
#include "sync/davsync/ContactsSyncThread.h"
#include "sync/davsync/ContFieldsSyncThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WorkerSteps.h"
#include "sync/framework/ReconcilePass.h"

#include <QSet>
#include <QUrl>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {

const QString GroupKind = QStringLiteral("X-ADDRESSBOOKSERVER-KIND");
const QString ParentName = QStringLiteral("X-VEXA-IDPARENT");

// A group card as the reconcile pass sees it: its key and the card.
struct TGroupEntry {
    qint64 ID = 0;
    TCDContact* Card = nullptr;
};

using TGroupKind = Reconcile::TPassKind<TGroupEntry>;

TCDContact* NewGroupCard(TCDAddressbook& Book) {
    TCDContact* c = Book.NewContact();
    c->SetOtherValue(GroupKind, QStringLiteral("group"));
    return c;
}

} // namespace

TContGroupsSyncThread::TContGroupsSyncThread(TOwnCloudSyncThread& ThreadManager, TCDAddressbook& Addressbook,
                                             TSyncInfoList& ContSyncInfo, TWDLinkList& Links, QStringList& SyncIDs,
                                             TSyncEvent& ContStoredEvent, TSyncEvent* ItemsStoredEvent,
                                             std::mutex& AddrbookStoreLock, bool ABNoChange)
    : TBaseOwnCloudThread(ThreadManager), FAddressbook(Addressbook), FContSyncInfo(ContSyncInfo), FLinks(Links),
      FSyncIDs(SyncIDs), FContStoredEvent(ContStoredEvent), FItemsStoredEvent(ItemsStoredEvent),
      FAddrbookStoreLock(AddrbookStoreLock), FABNoChange(ABNoChange) {}

TContGroupsSyncThread::~TContGroupsSyncThread() {
    Finish();
}

// The contact groups' side of the reconcile pass: the group cards, the
// converters, the name match and the change rule of the cards.
struct TContGroupsSyncThread::TGroupsPass : TRunSteps {
    TContGroupsSyncThread& W;
    TOwnCloudSyncThread& M;
    const TSyncDirection Direction;
    const double RemoteTolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
    TSyncInfoList* S = nullptr;
    // Outlives the workers below, which the guard frees. A run left by an
    // error cancels the whole run: else the attachments worker would wait
    // for the groups' store for ever.
    TSyncEvent FieldsStored{true, false};
    std::unique_ptr<TBaseOwnCloudThread> Fields, Attachments;
    THelperWorkers FreeAll{{&Attachments, &Fields}};

    qint32 idAccount = 1;
    TDateTime LoadTime;
    std::unique_ptr<TContactList> L;
    std::unique_ptr<CloudContacts::TContactMapping> Mapping;
    // The cards of the run by key, those this run makes included.
    std::unordered_map<qint64, TCDContact*> Cards;
    // The groups this run makes from cards, not yet filled.
    std::unordered_set<const TVexaItem*> Fresh;
    // Whether the card of the paired group at hand changed: the log line
    // says which side led.
    bool RemoteLed = false;
    // The match at hand copied the group to its card.
    bool MatchUp = false;

    explicit TGroupsPass(TContGroupsSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), M(Worker.ThreadManager()), Direction(Worker.ThreadParam().Direction()) {}

    void StartHelpers();
    void Prepare();
    bool RemoteChanged(const TCDContact& Card, const TSyncInfo& Pair) const;
    Reconcile::TChange Decide(const TCDContact& Card, const TVexaItem& Local, bool CardChanged) const;
    void BuildRemote(TGroupKind::TRemoteList& Remote);
    void SortParentsFirst(std::vector<TCDContact*>& Order) const;
    void OnMatch(TContactGroup& Local, TCDContact& Card);
    void ToLocal(TCDContact& Card, TContactGroup& Local);
    qint64 CreateCard(TContactGroup& Local);
    void MendParentLoops();
    QString Action(Reconcile::TAction Action, qint64 LocalID, const TGroupEntry* Remote) const;
    Reconcile::TBatchResult StoreCards();
    TGroupKind Kind();
};

void TContGroupsSyncThread::ExecuteSync() {
    LogText(QStringLiteral("SyncContGroups"));
    FDB = CreateDB();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, ThreadParam().SyncType()));
    TGroupsPass pass(*this);
    pass.StartHelpers();
    // The groups' cards and members are read once the contacts are stored,
    // under the definitions of this run.
    if (!WaitEvent(FContStoredEvent)) return;
    if (!WaitEvent(pass.FieldsStored)) return;
    pass.Prepare();
    Reconcile::TReconcileRun<TGroupEntry, ::TSyncItems> reconcile(ThreadParam());
    reconcile.Pass(pass.Kind(), *pass.L, *pass.S).Run();
}

void TContGroupsSyncThread::TGroupsPass::StartHelpers() {
    S = W.SyncInfo();
    Fields = std::make_unique<TContFieldsSyncThread>(M, CloudLayout::Table(CloudLayout::ckGroupFields).SubKey, true,
                                                     CloudLayout::FileName(CloudLayout::ckGroupFields), &FieldsStored);
    Fields->Start();
    if (W.FItemsStoredEvent) {
        Attachments = std::make_unique<TAttachmentsSyncThread>(
            M, itContGroup, S, CloudLayout::FileName(CloudLayout::ckContGroupAttachments),
            QString::fromLatin1(CloudLayout::Table(CloudLayout::ckContGroupAttachments).Folder), *W.FItemsStoredEvent);
        Attachments->Start();
    }
}

void TContGroupsSyncThread::TGroupsPass::Prepare() {
    TThreadParam& p = W.ThreadParam();
    idAccount =
        p.Params().Values(QStringLiteral("SyncCalendars")).trimmed() == QLatin1String("1") ? p.idThreadParam() : 1;
    L = std::make_unique<TContactList>(*W.FDB, true);
    L->SetDefaultidAccount(idAccount);
    Mapping = std::make_unique<CloudContacts::TContactMapping>(*W.FDB, W.FLinks, W.FSyncIDs);
    Mapping->Log = [this](const QString& Text) { LogText(Text); };
    Mapping->InTransaction = true;
    Mapping->GroupPairs = S;
    Mapping->ContactPairs = &W.FContSyncInfo;
    Mapping->FieldPairs = Fields->SyncInfo();
}

bool TContGroupsSyncThread::TGroupsPass::RemoteChanged(const TCDContact& Card, const TSyncInfo& Pair) const {
    const TDateTime mod = Card.LastModifiedInLocalTZ();
    return mod.Value() != 0 && mod.Value() - Pair.LastChanged.Value() > RemoteTolerance;
}

// A paired group whose card changed goes up one way from the program, or
// both ways when the card is the older, else the card comes down; one that
// changed only here goes up unless the direction is towards the program.
Reconcile::TChange TContGroupsSyncThread::TGroupsPass::Decide(const TCDContact& Card, const TVexaItem& Local,
                                                              bool CardChanged) const {
    const TDateTime mod = Card.LastModifiedInLocalTZ();
    const bool up = CardChanged
                        ? Direction == sdFromVexa || (Direction == sd2Way && CardOlderThan(mod, Local.LastChanged()))
                        : Direction != sdToVexa;
    return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
}

// The group cards; from the program the contacts worker leaves the paired
// ones unread: their pairs tell them. With the address book unchanged its
// cards were not listed: each pairing stands for its card. The cards whose
// content the pass copies to the program are read in one multiget, then
// ordered parents first, so a parent is paired before its children.
void TContGroupsSyncThread::TGroupsPass::BuildRemote(TGroupKind::TRemoteList& Remote) {
    std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
    std::vector<TCDContact*> order;
    for (qsizetype i = 0; i < W.FAddressbook.ContactCount(); ++i) {
        TCDContact* c = W.FAddressbook.GetContact(i);
        if (c->ToDelete()) continue;
        const qint64 id = TextHash64(c->ID());
        const bool paired = S->IndexOfSyncInfo(id, false) >= 0;
        if (!IsGroupVCard(*c) && !(paired && W.FContSyncInfo.IndexOfSyncInfo(id, false) < 0 && !c->Loaded)) continue;
        if (!paired && Direction != sdFromVexa && !c->Loaded) c->GetOnNextMultiget = true;
        Cards[id] = c;
        order.push_back(c);
    }
    for (qsizetype i = 0; i < S->Count(); ++i) {
        const TSyncInfo& row = *S->Get(i);
        auto ci = Cards.find(row.idRecord());
        if (ci == Cards.end()) {
            if (!W.FABNoChange) continue;
            TCDContact* c = NewGroupCard(W.FAddressbook);
            c->SetHRef(PlaceholderCardHRef(W.FAddressbook, row.IDStr()));
            c->Stored = true;
            ci = Cards.emplace(row.idRecord(), c).first;
            order.push_back(c);
        }
        TCDContact& card = *ci->second;
        const TVexaItem* local = L->FindItem(row.idLocalRecord());
        if (!local) {
            // Towards the program the card comes back as a new group.
            if (Direction == sdToVexa) card.GetOnNextMultiget = true;
            continue;
        }
        const bool cardChanged = RemoteChanged(card, row);
        if ((cardChanged || row.LastChanged < local->LastChanged()) &&
            Decide(card, *local, cardChanged) == Reconcile::TChange::ToLocal)
            card.GetOnNextMultiget = true;
    }
    LogText(QStringLiteral("Addressbook.MultiGet"));
    W.FAddressbook.MultiGet(4, 50);
    LogText(QStringLiteral("Addressbook.MultiGet OK"));
    SortParentsFirst(order);
    std::unordered_map<const TCDContact*, qint64> keys;
    for (const auto& [id, c] : Cards) keys[c] = id;
    for (TCDContact* c : order) {
        auto e = std::make_unique<TGroupEntry>();
        e->ID = keys[c];
        e->Card = c;
        Remote.push_back(std::move(e));
    }
}

// Parents first; a parent chain that runs in a circle ends.
void TContGroupsSyncThread::TGroupsPass::SortParentsFirst(std::vector<TCDContact*>& Order) const {
    std::unordered_map<const TCDContact*, int> depth;
    for (const TCDContact* c : Order) {
        const QString parent = c->GetOtherValue(ParentName);
        depth[c] = parent.isEmpty() ? 0 : ParentChainDepth(TextHash64(parent), [&](qint64 ID, qint64& Parent) {
            auto it = Cards.find(ID);
            if (it == Cards.end()) return false;
            const QString p = it->second->GetOtherValue(ParentName);
            Parent = p.isEmpty() ? 0 : TextHash64(p);
            return true;
        });
    }
    std::stable_sort(Order.begin(), Order.end(),
                     [&](const TCDContact* A, const TCDContact* B) { return depth[A] < depth[B]; });
}

// A new card with the name of a new group: the older side takes the newer
// one's content (from the program: always the group's).
void TContGroupsSyncThread::TGroupsPass::OnMatch(TContactGroup& Local, TCDContact& Card) {
    MatchUp = Direction == sdFromVexa ||
              (Direction == sd2Way && CardOlderThan(Card.LastModifiedInLocalTZ(), Local.LastChanged()));
    if (MatchUp) {
        LogText(QStringLiteral("CopyGroup01 %1  ").arg(Local.idItem()) + Card.ID());
        std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
        Mapping->ContactGroupToVCard(Local, Card);
    } else {
        LogText(QStringLiteral("CopyGroup02 ") + Card.ID() + QStringLiteral("  %1").arg(Local.idItem()));
        Mapping->VCardToContactGroup(Card, Local);
    }
}

// A group made from a card is stored first: its pairing and its members
// need its id.
void TContGroupsSyncThread::TGroupsPass::ToLocal(TCDContact& Card, TContactGroup& Local) {
    if (Fresh.erase(&Local)) {
        Local.SetidAccount(idAccount);
        Local.SetFieldByID(80, Card.FormattedName);
        Local.Store(true);
        LogText(QStringLiteral("CopyGroup4 ") + Card.ID() + QStringLiteral("  %1").arg(Local.idItem()));
    }
    Mapping->VCardToContactGroup(Card, Local);
}

qint64 TContGroupsSyncThread::TGroupsPass::CreateCard(TContactGroup& Local) {
    std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
    TCDContact* c = NewGroupCard(W.FAddressbook);
    c->SetHRef(NewCardHRef(W.FAddressbook));
    LogText(QStringLiteral("CopyGroup6 %1  ").arg(Local.idItem()) + c->ID());
    const qint64 key = TextHash64(c->ID());
    Cards[key] = c;
    Mapping->ContactGroupToVCard(Local, *c);
    return key;
}

// Parents read from the server that run in a circle: those groups go to
// the top (a pairing written this run takes the mended stamp).
void TContGroupsSyncThread::TGroupsPass::MendParentLoops() {
    std::unordered_map<qint64, TContactGroup*> byID;
    for (qsizetype i = 0; i < L->Count(); ++i) byID[L->Get(i)->idItem()] = static_cast<TContactGroup*>(L->Get(i));
    for (qsizetype i = 0; i < L->Count(); ++i) {
        auto* g = static_cast<TContactGroup*>(L->Get(i));
        if (g->GetidParent() == 0) continue;
        QSet<qint64> seen{g->idItem()};
        for (qint64 at = g->GetidParent(); at != 0;) {
            if (seen.contains(at)) {
                LogText(QStringLiteral("GroupParentLoop %1").arg(g->idItem()));
                g->SetidParent(0);
                const qsizetype row = S->IndexOfSyncInfo(g->idItem(), true);
                if (row >= 0 && (S->Get(row)->IsNew || S->Get(row)->Changed))
                    S->Get(row)->SetStoreStamp(std::max(g->LastChanged(), LoadTime));
                break;
            }
            seen.insert(at);
            auto it = byID.find(at);
            at = it == byID.end() ? 0 : it->second->GetidParent();
        }
    }
}

QString TContGroupsSyncThread::TGroupsPass::Action(Reconcile::TAction Action, qint64 LocalID,
                                                   const TGroupEntry* Remote) const {
    using A = Reconcile::TAction;
    const QString card = Remote ? Remote->Card->ID() : QString();
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteGroup1 %1").arg(LocalID);
    case A::NewDeleted: return QStringLiteral("DeleteGroup2 %1").arg(LocalID);
    case A::UnpairedDeleted: return QStringLiteral("DeleteCDGroup1 ") + card;
    case A::RemoteDeleted: return QStringLiteral("DeleteCDGroup2 ") + card;
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyGroup1 %1  " : "CopyGroup3 %1  ").arg(LocalID) + card;
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal: return QStringLiteral("CopyGroup5 ") + card + QStringLiteral("  %1").arg(LocalID);
    default: return QString();
    }
}

// The groups and the pairings of what came from the cards are committed:
// the attachments go on, then the cards go up.
Reconcile::TBatchResult TContGroupsSyncThread::TGroupsPass::StoreCards() {
    if (W.FItemsStoredEvent) W.FItemsStoredEvent->Set();
    std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
    LogText(QStringLiteral("BatchStoreGroups"));
    W.FAddressbook.BatchStore(4);
    LogText(QStringLiteral("BatchStoreGroups OK"));
    Reconcile::TBatchResult result;
    result.Failed = UnsentCards(W.FAddressbook);
    // The attachments worker reads the pairs, which the pass changes once
    // this returns: it must be done by then, also when the run stopped.
    if (Attachments && !WaitEvent(Attachments->SyncDoneEvent())) Attachments->wait();
    return result;
}

TGroupKind TContGroupsSyncThread::TGroupsPass::Kind() {
    TGroupKind k;
    k.LogLine = [this](const QString& Line) { LogText(Line); };
    k.Name = QStringLiteral("SyncContGroups");
    k.StartText = QString();
    k.CountText = QStringLiteral("GroupsCount=");
    k.RemoteCountText = QStringLiteral("CDGroupsCount=");
    k.NewCountText.clear();
    k.PushCountText = QString();
    k.EditedText = QStringLiteral("GroupEditedMeanwhile");
    k.KindKey = CloudLayout::SubKeyContactGroups;
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    // The attachments worker reads the pairs: a group or card left alone
    // keeps its pairing there, and so its attachments on the server.
    k.KeepForgottenPairs = true;
    k.Stop = [this](int Step) {
        if (Step == 3) return Checkpoint(6);
        if (Step == 5) return Checkpoint(10);
        if (Step == 6) return Checkpoint(7);
        return Cancelled();
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TGroupEntry* Remote, qint64) {
        return Action(A, LocalID, Remote);
    };
    k.AfterStep = [this](int Step) {
        if (Step == 3) LogText(QStringLiteral("SyncInfoCount=%1").arg(S->Count()));
        if (Step == 5) MendParentLoops();
    };
    k.LoadLocal = [this](TVexaItemList&) {
        LoadTime = TDateTime::Now();
        L->LoadAccount(idAccount);
    };
    k.BuildRemote = [this](TGroupKind::TRemoteList& Remote) { BuildRemote(Remote); };
    // Only a two-way run pairs a new card with a new group of its name.
    k.Matches = [this](TVexaItem& Local, TGroupEntry& Remote) {
        return Direction == sd2Way && static_cast<TContactGroup&>(Local).GetFieldByID(80) == Remote.Card->FormattedName;
    };
    k.OnMatch = [this](TVexaItem& Local, TGroupEntry& Remote, TSyncDirection) {
        OnMatch(static_cast<TContactGroup&>(Local), *Remote.Card);
    };
    k.MatchSent = [this](TVexaItem&, TGroupEntry&) { return MatchUp; };
    // A new group goes up with a name.
    k.TakesPart = [](TVexaItem& Local) {
        return !static_cast<TContactGroup&>(Local).GetFieldByID(80).trimmed().isEmpty();
    };
    // Parents first: a child's card names its parent's.
    k.MoreNew = [](std::vector<TVexaItem*>& New) {
        CloudSync::SortParentsFirst(
            New, [](const TVexaItem* g) { return g->idItem(); },
            [](const TVexaItem* g) { return static_cast<const TContactGroup*>(g)->GetidParent(); });
    };
    k.RemoteModified = [](const TGroupEntry& Remote) { return Remote.Card->LastModifiedInLocalTZ(); };
    k.RemoteChangedTest = [this](const TGroupEntry& Remote, const TSyncInfo& Pair) {
        return RemoteChanged(*Remote.Card, Pair);
    };
    k.Changed = [this](TVexaItem& Local, TGroupEntry& Remote, const TSyncInfo&, bool CardChanged, bool) {
        RemoteLed = CardChanged;
        return Decide(*Remote.Card, Local, CardChanged);
    };
    k.NewLocal = [this](TVexaItemList&) {
        TVexaItem* g = L->AddNew();
        Fresh.insert(g);
        return g;
    };
    k.ToLocal = [this](TGroupEntry& Remote, TVexaItem& Local, bool) {
        ToLocal(*Remote.Card, static_cast<TContactGroup&>(Local));
    };
    k.ToRemote = [this](TVexaItem& Local, TGroupEntry& Remote) {
        std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
        Mapping->ContactGroupToVCard(static_cast<TContactGroup&>(Local), *Remote.Card);
    };
    k.CreateRemote = [this](TVexaItem& Local) { return CreateCard(static_cast<TContactGroup&>(Local)); };
    k.DeleteRemote = [this](TGroupEntry& Remote) {
        W.FLinks.DeleteLinks(Remote.Card->ID());
        std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
        Remote.Card->Delete(true);
    };
    // A pairing names its card (a placeholder's address is made from it)
    // and takes the later of its group's stamp and the load time.
    k.PairWritten = [this](TSyncInfo& Pair, TVexaItem& Local) {
        if (Pair.IDStr().isEmpty()) {
            auto ci = Cards.find(Pair.idRecord());
            if (ci != Cards.end()) Pair.SetIDStr(ci->second->ID());
        }
        Pair.SetStoreStamp(std::max(Local.LastChanged(), LoadTime));
    };
    k.SendBatch = [this] { return StoreCards(); };
    return k;
}
