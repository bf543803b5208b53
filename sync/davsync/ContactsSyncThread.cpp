#include "sync/davsync/ContactsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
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

#include <QRandomGenerator>
#include <QUrl>
#include <cmath>
#include <QSet>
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

// One vCard of the book in this run.
struct TRemoteCard {
    qint64 ID = 0;
    TItemState State = isNoChange;
    TCDContact* Card = nullptr;
    TContact* Local = nullptr;
    bool Gone = false;
};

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

// One run of the worker, along the steps of its reconciliation.
struct TContactsSyncThread::TRun : TRunSteps {
    TContactsSyncThread& W;
    TOwnCloudSyncThread& M;
    TThreadParam& P;
    const TSyncDirection Direction;
    const bool DeleteItems;
    const double RemoteTolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
    const QString LinksFile = CloudLayout::FileName(CloudLayout::ckContLinks);

    // Outlives the workers below, which the guard frees.
    TSyncEvent FieldsStored{true, false};
    std::unique_ptr<TBaseOwnCloudThread> Loader, Fields, Attachments, LinkWriter, Translator;
    // The attachments worker waits for the contacts: a failure stops the run first.
    THelperWorkers FreeAll{{&Translator, &LinkWriter, &Attachments, &Loader, &Fields}, &M};
    TSyncInfoList* S = nullptr;
    TCDAddressbook* Book = nullptr;
    QString CTag;
    bool Unchanged = false;
    qint32 idAccount = 1;

    // The remote list.
    std::unique_ptr<TSyncInfoList> GroupPairs;
    std::vector<std::unique_ptr<TRemoteCard>> Remote;
    std::unordered_map<qint64, TRemoteCard*> RemoteByID;
    std::vector<TRemoteCard*> UnpairedFromVexa;

    // The local contacts.
    TDateTime LoadTime;
    std::unique_ptr<TContactList> L;
    // After the list: the items it may take out live until the run's end.
    TLoadedStamps Stamps;
    std::unordered_map<qint64, TContact*> LocalByID;
    std::unique_ptr<CloudContacts::TContactMapping> Mapping;

    QSet<const TContact*> LeftLocal, Paired;
    QSet<const TSyncInfo*> Dropped;
    std::unordered_map<qint64, TSyncInfo*> RowOfLocal;
    // Pairs of uploads (stored once the server has the cards) and of
    // contacts written from the server (stored with them).
    std::vector<std::pair<TSyncInfo*, TContact*>> Written, Downloaded;
    std::vector<TContact*> Local;

    explicit TRun(TContactsSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), M(Worker.ThreadManager()), P(Worker.ThreadParam()),
          Direction(P.Direction()), DeleteItems(P.DeleteItems()) {}

    void StartHelpers();
    void ChooseBook();
    bool SyncNeeded();
    void StartAttachments();
    void ReadRemote();
    void LoadLocal();
    bool PairsPass();
    void Upload(TContact* l, TRemoteCard* r, TSyncInfo* row) {
        std::lock_guard<std::mutex> guard(W.FStoreLock);
        Mapping->ContactToVCard(*l, *r->Card);
        LeftLocal.insert(l);
        Written.emplace_back(row, l);
    }
    bool LocalPass();
    void FetchChanged();
    bool RemotePass();
    void RemoteNew(TRemoteCard* r);
    void NewLocalContacts();
};

void TContactsSyncThread::ExecuteSync() {
    const auto fail = [](int Step) {
        if (FailureHook()) FailureHook()(Step);
    };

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
    FGroupsSyncThread = std::make_unique<TContGroupsSyncThread>(run.M, *FAddressbook, *run.S, *FLinks, FSyncIDs,
                                                                *FContStored, FItemsStoredEvent, FStoreLock,
                                                                run.Unchanged);
    FGroupsSyncThread->Start();
    run.ReadRemote();
    NextStatusStep();
    if (Cancelled()) return;
    // The local contacts as of now, under the definitions of this run.
    if (!WaitEvent(run.FieldsStored)) return;
    run.LoadLocal();
    NextStatusStep();

    // The pairs pass.
    TWriteTransaction transaction(*FDB);
    if (!run.PairsPass()) return;
    NextStatusStep();
    if (!run.LocalPass()) return;
    NextStatusStep();
    run.FetchChanged();
    NextStatusStep();
    if (Cancelled()) return;
    if (!run.RemotePass()) return;
    NextStatusStep();
    run.NewLocalContacts();
    NextStatusStep();
    if (Cancelled()) return;

    // The local side in one commit, then the server.
    fail(16);
    TSyncInfoList& S = *run.S;
    // A contact edited in the program since it was read keeps the edit; its
    // pairing stays as it was, so the next run sees both sides changed.
    const QSet<qint64> edited =
        KeepEditsMadeMeanwhile(*this, run.Stamps, *run.L, S, run.Downloaded, QStringLiteral("ContactEditedMeanwhile"));
    run.L->Store(true);
    // The pairings of what came from the server go in with the contacts, so
    // a run broken off after the commit leaves none of them unpaired.
    StorePairingsWithItems(run.Downloaded, run.LoadTime, true);
    transaction.Commit();
    fail(17);
    // The groups worker sets the run's stored event once the groups are
    // stored too; it reads the pairs meanwhile, so their index is made here.
    S.IndexOfSyncInfo(qint64(0), false);
    FContStored->Set();
    NextStatusStep();
    {
        std::lock_guard<std::mutex> guard(FStoreLock);
        LogText(QStringLiteral("BatchStoreContacts"));
        FAddressbook->BatchStore(ContMaxThreads);
        LogText(QStringLiteral("BatchStoreContacts OK"));
    }
    NextStatusStep();
    if (Cancelled()) return;

    // The groups worker shares the pairs, the link table and the synced
    // ids: the pairs are stored and the links written once it is done.
    if (!WaitEvent(FGroupsSyncThread->SyncDoneEvent()) || Cancelled()) return;
    run.LinkWriter = std::make_unique<TWDLinksSyncThread>(run.M, *FLinks, FLinks->DatabaseName(), run.LinksFile, false);
    run.LinkWriter->Start();
    StampPairings(run.Written, run.LoadTime, true);
    S.Store(true, false, run.LoadTime);
    TBaseOwnCloudThread::Free(run.Fields);
    TBaseOwnCloudThread::Free(run.Attachments);
    TBaseOwnCloudThread::Free(run.Loader);
    NextStatusStep();
    run.Translator = std::make_unique<TLinksSyncThread>(run.M, FSyncIDs);
    run.Translator->Start();

    // The run's stamp and the book's CTag for the next run.
    // A contact edited meanwhile is newer than the load, not than the run's
    // end: the next run must not take the book for unchanged.
    run.P.Params().SetValue(QStringLiteral("ContactLastSync"),
                            FormatICalDateTime(edited.isEmpty() ? TDateTime::Now() : run.LoadTime));
    const QString newTag = FAddressbook->GetAddressbookCTag();
    LogText(QStringLiteral("AddressbookCTag ") + newTag);
    run.P.Params().SetValue(QStringLiteral("AddressbookCTag"), newTag);
    LogText(QStringLiteral("SyncContacts OK"));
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

// The remote list. From the program, an unpaired card is fetched
// first: only contact cards are deleted, group cards are not ours to
// drop; one the groups' pairs know is the groups worker's alone.
void TContactsSyncThread::TRun::ReadRemote() {
    GroupPairs = std::make_unique<TSyncInfoList>(*W.FDB, P.SyncType());
    if (Direction == sdFromVexa) GroupPairs->Load(W.idDevice(), CloudLayout::SubKeyContactGroups);
    {
        std::lock_guard<std::mutex> guard(W.FStoreLock);
        for (qsizetype i = 0; i < Book->ContactCount(); ++i) {
            TCDContact* c = Book->GetContact(i);
            auto r = std::make_unique<TRemoteCard>();
            r->Card = c;
            r->ID = TextHash64(c->ID());
            if (S->IndexOfSyncInfo(r->ID, false) < 0) {
                if (Direction == sdFromVexa && GroupPairs->IndexOfSyncInfo(r->ID, false) >= 0) continue;
                c->GetOnNextMultiget = true;
                if (Direction == sdFromVexa) UnpairedFromVexa.push_back(r.get());
                else r->State = isNew;
            }
            RemoteByID[r->ID] = r.get();
            Remote.push_back(std::move(r));
        }
    }
    LogText(QStringLiteral("CDContactCount=%1").arg(Remote.size()));
}

void TContactsSyncThread::TRun::LoadLocal() {
    LoadTime = TDateTime::Now();
    L = std::make_unique<TContactList>(*W.FDB);
    L->SetDefaultidAccount(idAccount);
    L->LoadAccount(idAccount);
    Stamps.Keep(*L);
    for (qsizetype i = 0; i < L->Count(); ++i) LocalByID[L->Get(i)->idItem()] = L->Get(i);
    LogText(QStringLiteral("ContactsCount=%1").arg(L->Count()));

    Mapping = std::make_unique<CloudContacts::TContactMapping>(*W.FDB, *W.FLinks, W.FSyncIDs);
    Mapping->Log = [this](const QString& Text) { LogText(Text); };
    Mapping->InTransaction = true;
    Mapping->FieldPairs = Fields->SyncInfo();
}

bool TContactsSyncThread::TRun::PairsPass() {
    for (qsizetype i = S->Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S->Get(i);
        auto li = LocalByID.find(row->idLocalRecord());
        TContact* l = li == LocalByID.end() ? nullptr : li->second;
        auto ri = RemoteByID.find(row->idRecord());
        TRemoteCard* r = ri == RemoteByID.end() ? nullptr : ri->second;
        if (!r && Unchanged) {
            std::lock_guard<std::mutex> guard(W.FStoreLock);
            TCDContact* c = Book->NewContact();
            c->SetHRef(PlaceholderCardHRef(*Book, row->IDStr()));
            c->Stored = true;
            auto rec = std::make_unique<TRemoteCard>();
            rec->ID = row->idRecord();
            rec->Card = c;
            r = rec.get();
            RemoteByID[r->ID] = r;
            Remote.push_back(std::move(rec));
        }
        if (r && l) {
            r->Local = l;
            RowOfLocal[l->idItem()] = row;
            Paired.insert(l);
        } else if (r) {
            if (Direction != sdToVexa) {
                if (DeleteItems) {
                    LogText(QStringLiteral("DeleteCDContact2 ") + r->Card->ID());
                    W.FLinks->DeleteLinks(r->Card->ID());
                    r->Card->Delete(true);
                    S->Delete(i, true);
                } else {
                    Dropped.insert(row);
                }
                r->Gone = true;
            } else {
                S->Delete(i, true);
                r->State = isNew;
                // A placeholder has no content: it is fetched like a listed card.
                r->Card->GetOnNextMultiget = true;
            }
        } else if (!l) {
            S->Delete(i, true);
        } else if (Direction != sdFromVexa) {
            if (DeleteItems) {
                LogText(QStringLiteral("DeleteContact1 %1").arg(l->idItem()));
                L->DeleteItem(l, true, true);
                LocalByID.erase(row->idLocalRecord());
                S->Delete(i, true);
            } else {
                Dropped.insert(row);
            }
            LeftLocal.insert(l);
        } else {
            S->Delete(i, true);
        }
        if (Checkpoint(11)) return false;
    }
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S->Count()));
    return true;
}

// The local pass.
bool TContactsSyncThread::TRun::LocalPass() {
    for (qsizetype i = 0; i < L->Count(); ++i)
        if (LocalByID.count(L->Get(i)->idItem())) Local.push_back(L->Get(i));
    return CardsLocalPass(
        *this, "CopyContact1 %1  ", "CopyContact3 %1  ", "DeleteContact2 %1", CardOlderThan,
        [this](const QString& Text) { LogText(Text); }, [this] { return Checkpoint(12); });
}

// The cards the listing named as changed or new.
void TContactsSyncThread::TRun::FetchChanged() {
    LogText(QStringLiteral("Addressbook.MultiGet"));
    Book->MultiGet(ContMaxThreads, ContItemsInRequest);
    LogText(QStringLiteral("Addressbook.MultiGet OK"));
    for (TRemoteCard* r : UnpairedFromVexa) {
        r->Gone = true;
        if (IsGroupVCard(*r->Card) || !DeleteItems) continue;
        LogText(QStringLiteral("DeleteCDContact1 ") + r->Card->ID());
        W.FLinks->DeleteLinks(r->Card->ID());
        std::lock_guard<std::mutex> guard(W.FStoreLock);
        r->Card->Delete(true);
    }
}

// A new card matches an unpaired local contact of the same names first.
void TContactsSyncThread::TRun::RemoteNew(TRemoteCard* r) {
    TContact* found = nullptr;
    for (auto it = Local.rbegin(); it != Local.rend(); ++it)
        if (!Paired.contains(*it) && !LeftLocal.contains(*it) && SameContactNames(*r->Card, **it)) {
            found = *it;
            break;
        }
    TSyncInfo* row = nullptr;
    if (!found) {
        if (Direction == sdFromVexa) return;
        TContact* l = L->AddNew();
        l->SetidAccount(idAccount);
        l->Store(true);
        LogText(QStringLiteral("CopyContact4 ") + r->Card->ID() + QStringLiteral("  %1").arg(l->idItem()));
        Mapping->VCardToContact(*r->Card, *l);
        row = S->Get(S->Add(r->ID, l->idItem(), 0, r->Card->ID(), QString()));
        Downloaded.emplace_back(row, l);
        found = l;
        Local.push_back(l);
    } else {
        const TDateTime mod = r->Card->LastModifiedInLocalTZ();
        const bool up = Direction == sdFromVexa || (Direction == sd2Way && CardOlderThan(mod, found->LastChanged()));
        if (up) {
            LogText(QStringLiteral("CopyContact01 %1  ").arg(found->idItem()) + r->Card->ID());
            std::lock_guard<std::mutex> guard(W.FStoreLock);
            Mapping->ContactToVCard(*found, *r->Card);
        } else {
            LogText(QStringLiteral("CopyContact02 ") + r->Card->ID() + QStringLiteral("  %1").arg(found->idItem()));
            Mapping->VCardToContact(*r->Card, *found);
        }
        row = S->Get(S->Add(r->ID, found->idItem(), 0, r->Card->ID(), QString()));
        (up ? Written : Downloaded).emplace_back(row, found);
    }
    Paired.insert(found);
    LeftLocal.insert(found);
}

// The remote pass.
bool TContactsSyncThread::TRun::RemotePass() {
    for (const auto& rp : Remote) {
        TRemoteCard* r = rp.get();
        if (r->Gone) continue;
        if (r->State == isNew) {
            if (IsGroupVCard(*r->Card)) continue; // the groups' own
            RemoteNew(r);
        } else if (r->State == isChanged && r->Local) {
            LogText(QStringLiteral("CopyContact5 ") + r->Card->ID() + QStringLiteral("  %1").arg(r->Local->idItem()));
            Mapping->VCardToContact(*r->Card, *r->Local);
            auto pi = RowOfLocal.find(r->Local->idItem());
            if (pi != RowOfLocal.end()) Downloaded.emplace_back(pi->second, r->Local);
            LeftLocal.insert(r->Local);
        }
        if (Checkpoint(14)) return false;
    }
    return true;
}

// New local contacts with a name.
void TContactsSyncThread::TRun::NewLocalContacts() {
    if (Direction == sdToVexa) return;
    for (TContact* l : Local) {
        if (Paired.contains(l) || LeftLocal.contains(l)) continue;
        if ((l->GetFieldByID(1) + l->GetFieldByID(2)).trimmed().isEmpty()) continue;
        std::lock_guard<std::mutex> guard(W.FStoreLock);
        TCDContact* c = Book->NewContact();
        c->SetHRef(NewCardHRef(*Book));
        LogText(QStringLiteral("CopyContact6 %1  ").arg(l->idItem()) + c->ID());
        Mapping->ContactToVCard(*l, *c);
        TSyncInfo* row = S->Get(S->Add(TextHash64(c->ID()), l->idItem(), 0, c->ID(), QString()));
        Written.emplace_back(row, l);
        Paired.insert(l);
    }
}

void RegisterContactsWorker() {
    TCloudWorkers::Register(cwContacts, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TContactsSyncThread>(Manager, Stored));
    });
}
