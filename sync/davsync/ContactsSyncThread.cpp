#include "sync/davsync/ContactsSyncThread.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/formats/VCardSlots.h"
#include "sync/dav/CDAddressbook.h"
#include "sync/davsync/AttachmentsSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/ContactMapping.h"
#include "sync/davsync/ContFieldsSyncThread.h"
#include "sync/davsync/ContGroupsSyncThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WDLinks.h"
#include "sync/davsync/WorkerSteps.h"
#include "sync/framework/ReconcilePass.h"

#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {

const QString BookName = QStringLiteral("VexaPlanner");
constexpr int ContMaxThreads = 4;
constexpr quint16 ContItemsInRequest = 50;

TDateTime MaxLastChanged(TDB& DB, const QString& SQL) {
    TSQL& q = *DB.PrepareReadSQL(SQL);
    q.ExecQuery();
    const TDateTime t = q.Eof() ? TDateTime() : q.Fields(0).AsDateTime();
    q.Close();
    return t;
}

// A contact card as the reconcile pass sees it: its key and the card.
struct TCardEntry {
    qint64 ID = 0;
    TCDContact* Card = nullptr;
};

using TCardKind = Reconcile::TPassKind<TCardEntry>;

bool SameContactNames(const TCDContact& Card, TContact& Contact) {
    return Card.FirstName == Contact.GetFieldByID(1) && Card.LastName == Contact.GetFieldByID(2) &&
           Card.Organization == Contact.GetFieldByID(21);
}

} // namespace

bool LocalContactsChanged(TDB& DB, const TSyncInfoList& Pairs, qint32 idAccount) {
    // The same set the run's local list takes.
    TSQL& q = *DB.PrepareReadSQL(
        QStringLiteral("select idContact from ContactEditView where Status=0 and CollAdr=0 and idAccount=:P0"));
    q.Params()[0].SetAsInteger(idAccount);
    q.ExecQuery();
    std::unordered_set<qint64> live;
    while (!q.Eof()) {
        live.insert(q.Fields(0).AsInt64());
        q.Next();
    }
    q.Close();
    if (qsizetype(live.size()) != Pairs.Count()) return true;
    for (qsizetype i = 0; i < Pairs.Count(); ++i)
        if (!live.count(Pairs.Get(i)->idLocalRecord())) return true;
    return false;
}

bool CardOlderThan(TDateTime CardModified, TDateTime ItemChanged) {
    const qint64 card = std::llround(CardModified.Value() * 86400.0);
    const qint64 item = qint64(std::floor(ItemChanged.Value() * 86400.0 + 1e-3));
    return card < item;
}

QString PlaceholderCardHRef(const TCDAddressbook& Book, const QString& IDStr) {
    return QUrl(Book.BaseURL()).path(QUrl::FullyEncoded) + IDStr;
}

QString NewCardHRef(const TCDAddressbook& Book) {
    const QString uid = FormatVCardDateTime(TDateTime::Now(), true).remove(u' ') +
                        QString::number(QRandomGenerator::global()->bounded(0x7fffffff));
    return QUrl(Book.BaseURL()).path(QUrl::FullyEncoded) + uid + QStringLiteral(".vcf");
}

QSet<qint64> UnsentCards(const TCDAddressbook& Book) {
    QSet<qint64> keys;
    for (qsizetype i = 0; i < Book.ContactCount(); ++i) {
        const TCDContact* c = Book.GetContact(i);
        if (c->ToStore() || c->ToDelete()) keys.insert(TextHash64(c->ID()));
    }
    return keys;
}

TContactsSyncThread::TContactsSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent)
    : TBaseOwnCloudThread(ThreadManager), FItemsStoredEvent(ItemsStoredEvent) {}

TContactsSyncThread::~TContactsSyncThread() {
    Finish();
    if (FGroupsSyncThread) FGroupsSyncThread->Finish();
    FGroupsSyncThread.reset();
}

TSyncInfoList* TContactsSyncThread::PartSyncInfo() const {
    return FGroupsSyncThread ? FGroupsSyncThread->SyncInfo() : nullptr;
}

std::function<void(int Step)>& TContactsSyncThread::FailureHook() {
    static std::function<void(int)> hook;
    return hook;
}

std::unique_ptr<TCDAddressbook> TContactsSyncThread::NewAddressbook() {
    auto book = std::make_unique<TCDAddressbook>();
    TThreadParam& p = ThreadParam();
    book->SetUserName(p.Login());
    book->SetPassword(p.Password());
    namespace Px = UIValues::Proxy;
    const int port = Px::Port.Get();
    const int type = Px::Type.Get();
    book->SetProxyServer(Px::Host.Get());
    book->SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
    book->SetProxyUsername(Px::Username.Get());
    book->SetProxyPassword(Px::Password.Get());
    book->SetProxyType(type >= ptNone && type <= ptSocks5 ? TProxyType(type) : ptNone);
    if (Settings::Sync::FullLogs.Get() && ThreadManager().Log())
        book->OnLog = [this](const QString& Text) { LogText(Text); };
    book->OnBatchStoreProgress = [this](TCDAddressbook* Sender, quint32 Current, quint32 Total, bool& Cancel) {
        BatchStoreProgress(Sender, Current, Total, Cancel);
    };
    return book;
}

// One run of the worker: the book, the helpers, and the contacts' side of
// the reconcile pass (the cards, the converters, the name match and the
// change rule of the cards).
struct TContactsSyncThread::TRun : TRunSteps {
    TContactsSyncThread& W;
    TOwnCloudSyncThread& M;
    TThreadParam& P;
    const TSyncDirection Direction;
    const double RemoteTolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
    const QString LinksFile = CloudLayout::FileName(CloudLayout::ckContLinks);

    // Outlives the workers below, which the guard frees.
    TSyncEvent FieldsStored{true, false};
    std::unique_ptr<TBaseOwnCloudThread> Loader, Fields, Attachments, LinkWriter, Translator;
    // The attachments worker waits for the contacts: a failure stops the run first.
    THelperWorkers FreeAll{{&Translator, &LinkWriter, &Attachments, &Loader, &Fields}};
    TSyncInfoList* S = nullptr;
    TCDAddressbook* Book = nullptr;
    QString CTag;
    bool Unchanged = false;
    qint32 idAccount = 1;

    // From the program: the cards the groups' pairs know are the groups worker's.
    std::unique_ptr<TSyncInfoList> GroupPairs;
    TDateTime LoadTime;
    std::unique_ptr<TContactList> L;
    std::unique_ptr<CloudContacts::TContactMapping> Mapping;
    // The cards of the run by key, those this run makes included.
    std::unordered_map<qint64, TCDContact*> Cards;
    // The contacts this run makes from cards, not yet filled.
    std::unordered_set<const TVexaItem*> Fresh;
    // Whether the card of the paired contact at hand changed: the log line
    // says which side led.
    bool RemoteLed = false;
    // The match at hand copied the contact to its card.
    bool MatchUp = false;
    // A contact was edited in the program while the run held it.
    bool EditedMeanwhile = false;
    // The groups and attachments workers, which read the pairs, are done.
    bool HelpersDone = false;

    explicit TRun(TContactsSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), M(Worker.ThreadManager()), P(Worker.ThreadParam()),
          Direction(P.Direction()) {}

    void StartHelpers();
    void ChooseBook();
    bool SyncNeeded();
    void StartAttachments();
    void StartGroups();
    void Prepare();
    bool RemoteChanged(const TCDContact& Card, const TSyncInfo& Pair) const;
    Reconcile::TChange Decide(const TCDContact& Card, const TVexaItem& Local, bool CardChanged) const;
    void ListCards(std::vector<TCDContact*>& Order);
    void BuildRemote(TCardKind::TRemoteList& Remote);
    void OnMatch(TContact& Local, TCDContact& Card);
    void ToLocal(TCDContact& Card, TContact& Local);
    qint64 CreateCard(TContact& Local);
    QString Action(Reconcile::TAction Action, qint64 LocalID, const TCardEntry* Remote) const;
    Reconcile::TBatchResult StoreCards();
    void AwaitHelpers();
    void Finish();
    TCardKind Kind();
};

void TContactsSyncThread::ExecuteSync() {
    // 1.-2.
    LogText(QStringLiteral("SyncContacts"));
    ShowStatus(GetLangStr(1030), 11, true);
    FDB = CreateDB();
    FLinks = std::make_unique<TWDLinkList>(FDB->DatabaseName());
    FContStored = std::make_unique<TSyncEvent>(true, false);
    TRun run(*this);
    run.StartHelpers();
    run.ChooseBook();
    if (Cancelled()) return;
    if (!run.SyncNeeded()) {
        if (FItemsStoredEvent) FItemsStoredEvent->Set();
        LogText(QStringLiteral("SyncContacts OK"));
        return;
    }
    // The address book's ETags, unless nothing changed there.
    if (!run.Unchanged) FAddressbook->LoadContactsETags();
    NextStatusStep();
    if (Cancelled()) return;
    run.StartAttachments();
    LogText(QStringLiteral("SyncInfoCount=%1").arg(run.S->Count()));
    if (!WaitEvent(run.Loader->SyncDoneEvent())) return;
    run.StartGroups();
    // The contacts are read under the definitions of this run.
    if (!WaitEvent(run.FieldsStored)) return;
    run.Prepare();
    Reconcile::TReconcileRun<TCardEntry, ::TSyncItems> reconcile(run.P);
    if (!reconcile.Pass(run.Kind(), *run.L, *run.S).Run()) return;
    if (!run.HelpersDone || Cancelled()) return;
    run.Finish();
}

void TContactsSyncThread::TRun::StartHelpers() {
    Loader = std::make_unique<TWDLinksLoadThread>(M, *W.FLinks, LinksFile, false);
    Loader->Start();
    Fields = std::make_unique<TContFieldsSyncThread>(M, CloudLayout::Table(CloudLayout::ckContFields).SubKey, false,
                                                     CloudLayout::FileName(CloudLayout::ckContFields), &FieldsStored);
    Fields->Start();
    W.SetSyncInfo(std::make_unique<TSyncInfoList>(*W.FDB, P.SyncType()));
    S = W.SyncInfo();
}

// 3.-4. The book: the last one named "VexaPlanner", else (own server) the first, else a new one.
void TContactsSyncThread::TRun::ChooseBook() {
    W.FAddressbook = W.NewAddressbook();
    Book = W.FAddressbook.get();
    Book->SetBaseURL(P.SyncType() == stOwnCloud ? P.URL() : CloudLayout::MakerCardDAVBase());
    const QStringList* books = &Book->GetAddressbooks();
    for (const QString& b : *books) LogText(b);
    const auto lastNamed = [&] {
        for (qsizetype i = books->size() - 1; i >= 0; --i)
            if (books->at(i).section(u'=', 0, 0) == BookName) return i;
        return qsizetype(-1);
    };
    qsizetype chosen = lastNamed();
    if (chosen < 0 && P.SyncType() == stOwnCloud && !books->isEmpty()) chosen = 0;
    if (chosen < 0) {
        LogText(QStringLiteral("CreateAddressbook"));
        Book->CreateAddressbook(BookName);
        books = &Book->GetAddressbooks();
        chosen = books->size() - 1;
    }
    if (chosen < 0) throw EVexaError(QStringLiteral("No address book"));
    const QString bookURL = books->at(chosen).section(u'=', 1);
    CTag = Book->AddressbooksCTags().value(chosen);
    Book->SetBaseURL(bookURL);
    LogText(QStringLiteral("AddressbookCTag ") + CTag);
}

// 5.-6. An unchanged book and no local change since the last run: nothing to do.
bool TContactsSyncThread::TRun::SyncNeeded() {
    S->Load(W.idDevice(), CloudLayout::SubKeyContacts);
    if (S->Count() == 0) CTag.clear();
    Unchanged = !CTag.isEmpty() && CTag == P.Params().Values(QStringLiteral("AddressbookCTag"));
    idAccount =
        P.Params().Values(QStringLiteral("SyncCalendars")).trimmed() == QLatin1String("1") ? P.idThreadParam() : 1;
    if (!Unchanged) return true;
    TDB& db = *W.FDB;
    TDateTime latest = MaxLastChanged(db, QStringLiteral("select Max(LastChanged) from ContactFieldFullView where Enabled=1"));
    latest = std::max(latest, MaxLastChanged(db, QStringLiteral("select Max(LastChanged) from ContactEditView where Status=0 and CollAdr=0")));
    latest = std::max(latest, MaxLastChanged(db, QStringLiteral("select Max(LastChanged) from GroupEditView where Status=0 and CollAdr=0")));
    const TDateTime last = ParseICalDateTime(P.Params().Values(QStringLiteral("ContactLastSync")));
    return latest.Value() - last.Value() > 1.0 / 86400.0 || LocalContactsChanged(db, *S, idAccount);
}

// The contacts' attachments sync beside them.
void TContactsSyncThread::TRun::StartAttachments() {
    Attachments = std::make_unique<TAttachmentsSyncThread>(
        M, itContact, S, CloudLayout::FileName(CloudLayout::ckContAttachments),
        QString::fromLatin1(CloudLayout::Table(CloudLayout::ckContAttachments).Folder), *W.FContStored);
    Attachments->Start();
}

// The groups worker shares the book, the pairs, the link table and the
// synced ids; it starts on them once the contacts are stored.
void TContactsSyncThread::TRun::StartGroups() {
    W.FGroupsSyncThread = std::make_unique<TContGroupsSyncThread>(M, *W.FAddressbook, *S, *W.FLinks, W.FSyncIDs,
                                                                  *W.FContStored, W.FItemsStoredEvent, W.FStoreLock,
                                                                  Unchanged);
    W.FGroupsSyncThread->Start();
}

void TContactsSyncThread::TRun::Prepare() {
    L = std::make_unique<TContactList>(*W.FDB);
    L->SetDefaultidAccount(idAccount);
    Mapping = std::make_unique<CloudContacts::TContactMapping>(*W.FDB, *W.FLinks, W.FSyncIDs);
    Mapping->Log = [this](const QString& Text) { LogText(Text); };
    Mapping->InTransaction = true;
    Mapping->FieldPairs = Fields->SyncInfo();
    GroupPairs = std::make_unique<TSyncInfoList>(*W.FDB, P.SyncType());
    if (Direction == sdFromVexa) GroupPairs->Load(W.idDevice(), CloudLayout::SubKeyContactGroups);
}

bool TContactsSyncThread::TRun::RemoteChanged(const TCDContact& Card, const TSyncInfo& Pair) const {
    const TDateTime mod = Card.LastModifiedInLocalTZ();
    return mod.Value() != 0 && mod.Value() - Pair.LastChanged.Value() > RemoteTolerance;
}

// A paired contact whose card changed goes up one way from the program, or
// both ways when the card is the older, else the card comes down; one that
// changed only here goes up unless the direction is towards the program.
Reconcile::TChange TContactsSyncThread::TRun::Decide(const TCDContact& Card, const TVexaItem& Local,
                                                     bool CardChanged) const {
    const TDateTime mod = Card.LastModifiedInLocalTZ();
    const bool up = CardChanged
                        ? Direction == sdFromVexa || (Direction == sd2Way && CardOlderThan(mod, Local.LastChanged()))
                        : Direction != sdToVexa;
    return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
}

// The cards of the listing, and with the book unchanged (no listing) a
// placeholder for each pairing; every card whose content the pass may copy
// to the program is marked for the multiget: the unpaired ones, those of
// pairs whose contact is gone towards the program, and the paired ones the
// change rule brings down.
void TContactsSyncThread::TRun::ListCards(std::vector<TCDContact*>& Order) {
    std::lock_guard<std::mutex> guard(W.FStoreLock);
    for (qsizetype i = 0; i < Book->ContactCount(); ++i) {
        TCDContact* c = Book->GetContact(i);
        const qint64 id = TextHash64(c->ID());
        if (S->IndexOfSyncInfo(id, false) < 0) {
            if (Direction == sdFromVexa && GroupPairs->IndexOfSyncInfo(id, false) >= 0) continue;
            // Fetched in every direction: only then is a group card told apart.
            c->GetOnNextMultiget = true;
        }
        if (Cards.emplace(id, c).second) Order.push_back(c);
    }
    for (qsizetype i = 0; i < S->Count(); ++i) {
        const TSyncInfo& row = *S->Get(i);
        auto ci = Cards.find(row.idRecord());
        if (ci == Cards.end()) {
            if (!Unchanged) continue;
            TCDContact* c = Book->NewContact();
            c->SetHRef(PlaceholderCardHRef(*Book, row.IDStr()));
            c->Stored = true;
            ci = Cards.emplace(row.idRecord(), c).first;
            Order.push_back(c);
        }
        TCDContact& card = *ci->second;
        const TVexaItem* local = L->FindItem(row.idLocalRecord());
        if (!local) {
            // Towards the program the card comes back as a new contact.
            if (Direction == sdToVexa) card.GetOnNextMultiget = true;
            continue;
        }
        // The pass's own change tests, so a card it brings down is always read.
        const bool cardChanged = RemoteChanged(card, row);
        if ((cardChanged || Reconcile::LocalChanged(local->LastChanged(), row.LastChanged)) &&
            Decide(card, *local, cardChanged) == Reconcile::TChange::ToLocal)
            card.GetOnNextMultiget = true;
    }
}

// The cards of the run, read where their content is needed; the group
// cards no contact pairs are the groups worker's.
void TContactsSyncThread::TRun::BuildRemote(TCardKind::TRemoteList& Remote) {
    std::vector<TCDContact*> order;
    ListCards(order);
    LogText(QStringLiteral("Addressbook.MultiGet"));
    Book->MultiGet(ContMaxThreads, ContItemsInRequest);
    LogText(QStringLiteral("Addressbook.MultiGet OK"));
    std::unordered_map<const TCDContact*, qint64> keys;
    for (const auto& [id, c] : Cards) keys[c] = id;
    for (TCDContact* c : order) {
        const qint64 id = keys[c];
        if (S->IndexOfSyncInfo(id, false) < 0 && IsGroupVCard(*c)) continue;
        auto e = std::make_unique<TCardEntry>();
        e->ID = id;
        e->Card = c;
        Remote.push_back(std::move(e));
    }
}

// A new card with the names of a new contact: the older side takes the
// newer one's content.
void TContactsSyncThread::TRun::OnMatch(TContact& Local, TCDContact& Card) {
    MatchUp = Direction == sdFromVexa ||
              (Direction == sd2Way && CardOlderThan(Card.LastModifiedInLocalTZ(), Local.LastChanged()));
    if (MatchUp) {
        LogText(QStringLiteral("CopyContact01 %1  ").arg(Local.idItem()) + Card.ID());
        std::lock_guard<std::mutex> guard(W.FStoreLock);
        Mapping->ContactToVCard(Local, Card);
    } else {
        LogText(QStringLiteral("CopyContact02 ") + Card.ID() + QStringLiteral("  %1").arg(Local.idItem()));
        Mapping->VCardToContact(Card, Local);
    }
}

// A contact made from a card is stored first: its pairing, links and
// attachments need its id.
void TContactsSyncThread::TRun::ToLocal(TCDContact& Card, TContact& Local) {
    if (Fresh.erase(&Local)) {
        Local.SetidAccount(idAccount);
        Local.Store(true);
        LogText(QStringLiteral("CopyContact4 ") + Card.ID() + QStringLiteral("  %1").arg(Local.idItem()));
    }
    Mapping->VCardToContact(Card, Local);
}

// A new contact goes up with a name; one without gets no card and no pairing.
qint64 TContactsSyncThread::TRun::CreateCard(TContact& Local) {
    if ((Local.GetFieldByID(1) + Local.GetFieldByID(2)).trimmed().isEmpty()) return 0;
    std::lock_guard<std::mutex> guard(W.FStoreLock);
    TCDContact* c = Book->NewContact();
    c->SetHRef(NewCardHRef(*Book));
    LogText(QStringLiteral("CopyContact6 %1  ").arg(Local.idItem()) + c->ID());
    const qint64 key = TextHash64(c->ID());
    Cards[key] = c;
    Mapping->ContactToVCard(Local, *c);
    return key;
}

QString TContactsSyncThread::TRun::Action(Reconcile::TAction Action, qint64 LocalID, const TCardEntry* Remote) const {
    using A = Reconcile::TAction;
    const QString card = Remote ? Remote->Card->ID() : QString();
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteContact1 %1").arg(LocalID);
    case A::NewDeleted: return QStringLiteral("DeleteContact2 %1").arg(LocalID);
    case A::UnpairedDeleted: return QStringLiteral("DeleteCDContact1 ") + card;
    case A::RemoteDeleted: return QStringLiteral("DeleteCDContact2 ") + card;
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyContact1 %1  " : "CopyContact3 %1  ").arg(LocalID) + card;
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal: return QStringLiteral("CopyContact5 ") + card + QStringLiteral("  %1").arg(LocalID);
    default: return QString();
    }
}

// The contacts and the pairings of what came from the cards are committed:
// the groups and attachments workers go on, then the cards go up.
Reconcile::TBatchResult TContactsSyncThread::TRun::StoreCards() {
    if (W.FailureHook()) W.FailureHook()(17);
    NextStatusStep();
    // The helpers read the pairs meanwhile: their index is made here.
    S->IndexOfSyncInfo(qint64(0), false);
    W.FContStored->Set();
    Reconcile::TBatchResult result;
    {
        std::lock_guard<std::mutex> guard(W.FStoreLock);
        LogText(QStringLiteral("BatchStoreContacts"));
        try {
            Book->BatchStore(ContMaxThreads);
            LogText(QStringLiteral("BatchStoreContacts OK"));
        } catch (const std::exception& e) {
            // The cards that went keep their pairings: the run ends with the
            // batch's error once those are stored.
            result.Error = QString::fromUtf8(e.what());
            if (result.Error.isEmpty()) result.Error = QStringLiteral("BatchStoreContacts");
        }
        result.Failed = UnsentCards(*Book);
    }
    // A failed batch ends the run: the helpers stop instead of going on.
    if (!result.Ok()) M.SyncCancelEvent().Set();
    NextStatusStep();
    AwaitHelpers();
    return result;
}

// The pass stores the pairs once the cards went up; the workers that read
// them must be done by then, also when the run was stopped meanwhile.
void TContactsSyncThread::TRun::AwaitHelpers() {
    HelpersDone = !Cancelled() && WaitEvent(W.FGroupsSyncThread->SyncDoneEvent()) &&
                  WaitEvent(Attachments->SyncDoneEvent());
    if (HelpersDone) return;
    W.FGroupsSyncThread->wait();
    Attachments->wait();
}

// The link table and the ids copied from the server go on to their
// workers; the run's stamp and the book's CTag are kept for the next run.
void TContactsSyncThread::TRun::Finish() {
    LinkWriter = std::make_unique<TWDLinksSyncThread>(M, *W.FLinks, W.FLinks->DatabaseName(), LinksFile, false);
    LinkWriter->Start();
    TBaseOwnCloudThread::Free(Fields);
    TBaseOwnCloudThread::Free(Attachments);
    TBaseOwnCloudThread::Free(Loader);
    Translator = std::make_unique<TLinksSyncThread>(M, W.FSyncIDs);
    Translator->Start();
    // A contact edited meanwhile is newer than the load, not than the run's
    // end: the next run must not take the book for unchanged.
    P.Params().SetValue(QStringLiteral("ContactLastSync"),
                        FormatICalDateTime(EditedMeanwhile ? LoadTime : TDateTime::Now()));
    const QString newTag = W.FAddressbook->GetAddressbookCTag();
    LogText(QStringLiteral("AddressbookCTag ") + newTag);
    P.Params().SetValue(QStringLiteral("AddressbookCTag"), newTag);
}

TCardKind TContactsSyncThread::TRun::Kind() {
    TCardKind k;
    k.LogLine = [this](const QString& Line) { LogText(Line); };
    k.Name = QStringLiteral("SyncContacts");
    k.StartText = QString();
    k.CountText = QStringLiteral("ContactsCount=");
    k.PairCountText.clear();
    k.RemoteCountText = QStringLiteral("CDContactCount=");
    k.NewCountText.clear();
    k.PushCountText = QString();
    k.EditedText = QStringLiteral("ContactEditedMeanwhile");
    k.KindKey = CloudLayout::SubKeyContacts;
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    // The attachments and groups workers read the pairs: a contact or card
    // left alone keeps its pairing there.
    k.KeepForgottenPairs = true;
    k.Stop = [this](int Step) {
        if (Step == 3) return Checkpoint(11);
        if (Step == 5) return Checkpoint(14);
        if (Cancelled()) return true;
        if (Step == 7 && W.FailureHook()) W.FailureHook()(16);
        return false;
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TCardEntry* Remote, qint64) {
        return Action(A, LocalID, Remote);
    };
    // The status steps of the old order: listing, local load, pairs, the
    // local and remote passes and the new contacts; the store, the batch
    // and the pairs follow.
    k.AfterStep = [this](int Step) {
        if (Step == 2) {
            NextStatusStep();
            NextStatusStep();
        } else if (Step == 3) {
            LogText(QStringLiteral("SyncInfoCount=%1").arg(S->Count()));
            NextStatusStep();
        } else if (Step == 5) {
            NextStatusStep();
            NextStatusStep();
            NextStatusStep();
        } else if (Step == 6 || Step == 7) {
            NextStatusStep();
        }
    };
    k.LoadLocal = [this](TVexaItemList&) {
        LoadTime = TDateTime::Now();
        L->LoadAccount(idAccount);
    };
    k.BuildRemote = [this](TCardKind::TRemoteList& Remote) { BuildRemote(Remote); };
    // A new card pairs with a new contact of its names, except towards the
    // program (where the program's unpaired contacts go): from the program
    // too, so a card sent by a run broken off before its pairing was
    // stored is written over next run, not sent a second time.
    k.Matches = [this](TVexaItem& Local, TCardEntry& Remote) {
        return Direction != sdToVexa && SameContactNames(*Remote.Card, static_cast<TContact&>(Local));
    };
    k.OnMatch = [this](TVexaItem& Local, TCardEntry& Remote, TSyncDirection) {
        OnMatch(static_cast<TContact&>(Local), *Remote.Card);
    };
    k.MatchSent = [this](TVexaItem&, TCardEntry&) { return MatchUp; };
    k.RemoteModified = [](const TCardEntry& Remote) { return Remote.Card->LastModifiedInLocalTZ(); };
    k.RemoteChangedTest = [this](const TCardEntry& Remote, const TSyncInfo& Pair) {
        return RemoteChanged(*Remote.Card, Pair);
    };
    k.Changed = [this](TVexaItem& Local, TCardEntry& Remote, const TSyncInfo&, bool CardChanged, bool) {
        RemoteLed = CardChanged;
        return Decide(*Remote.Card, Local, CardChanged);
    };
    k.NewLocal = [this](TVexaItemList&) {
        TVexaItem* c = L->AddNew();
        Fresh.insert(c);
        return c;
    };
    k.ToLocal = [this](TCardEntry& Remote, TVexaItem& Local, bool) {
        ToLocal(*Remote.Card, static_cast<TContact&>(Local));
    };
    k.ToRemote = [this](TVexaItem& Local, TCardEntry& Remote) {
        std::lock_guard<std::mutex> guard(W.FStoreLock);
        Mapping->ContactToVCard(static_cast<TContact&>(Local), *Remote.Card);
    };
    k.CreateRemote = [this](TVexaItem& Local) { return CreateCard(static_cast<TContact&>(Local)); };
    k.DeleteRemote = [this](TCardEntry& Remote) {
        W.FLinks->DeleteLinks(Remote.Card->ID());
        std::lock_guard<std::mutex> guard(W.FStoreLock);
        Remote.Card->Delete(true);
    };
    // A pairing names its card (a placeholder's address is made from it)
    // and takes the later of its contact's stamp and the load time.
    k.PairWritten = [this](TSyncInfo& Pair, TVexaItem& Local) {
        if (Pair.IDStr().isEmpty()) {
            auto ci = Cards.find(Pair.idRecord());
            if (ci != Cards.end()) Pair.SetIDStr(ci->second->ID());
        }
        Pair.SetStoreStamp(std::max(Local.LastChanged(), LoadTime));
    };
    k.EditedMeanwhile = [this](const QSet<qint64>&) { EditedMeanwhile = true; };
    k.SendBatch = [this] { return StoreCards(); };
    return k;
}

void RegisterContactsWorker() {
    TCloudWorkers::Register(cwContacts, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TContactsSyncThread>(Manager, Stored));
    });
}
