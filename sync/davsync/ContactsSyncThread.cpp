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

void TContactsSyncThread::ExecuteSync() {
    TThreadParam& p = ThreadParam();
    TOwnCloudSyncThread& m = ThreadManager();
    const TSyncDirection direction = p.Direction();
    const bool deleteItems = p.DeleteItems();
    const double remoteTolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
    const auto fail = [](int Step) {
        if (FailureHook()) FailureHook()(Step);
    };

    // 1.-2.
    LogText(QStringLiteral("SyncContacts"));
    ShowStatus(GetLangStr(1030), 11, true);
    FDB = CreateDB();
    FLinks = std::make_unique<TWDLinkList>(FDB->DatabaseName());
    TWDLinkList* links = FLinks.get();
    QStringList& syncIDs = FSyncIDs;
    std::mutex& storeLock = FStoreLock;
    FContStored = std::make_unique<TSyncEvent>(true, false);
    TSyncEvent& contStored = *FContStored;
    // Outlives the workers below, which the guard frees.
    TSyncEvent fieldsStored(true, false);
    std::unique_ptr<TBaseOwnCloudThread> loader, fields, attachments, linkWriter, translator;
    std::unique_ptr<TCDAddressbook>& book = FAddressbook;
    struct TFreeAll {
        TOwnCloudSyncThread& M;
        std::unique_ptr<TBaseOwnCloudThread>* Items[5];
        ~TFreeAll() {
            // The attachments worker waits for the contacts: a failure stops the run first.
            if (std::uncaught_exceptions() > 0) M.SyncCancelEvent().Set();
            for (auto* w : Items) TBaseOwnCloudThread::Free(*w);
        }
    } freeAll{m, {&translator, &linkWriter, &attachments, &loader, &fields}};
    const QString linksFile = CloudLayout::FileName(CloudLayout::ckContLinks);
    loader = std::make_unique<TWDLinksLoadThread>(m, *links, linksFile, false);
    loader->Start();
    fields = std::make_unique<TContFieldsSyncThread>(m, CloudLayout::Table(CloudLayout::ckContFields).SubKey, false,
                                                     CloudLayout::FileName(CloudLayout::ckContFields), &fieldsStored);
    fields->Start();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, p.SyncType()));
    TSyncInfoList& S = *SyncInfo();

    // 3.-4. The book: the last one named "VexaPlanner", else (own server) the first, else a new one.
    book = NewAddressbook();
    book->SetBaseURL(p.SyncType() == stOwnCloud ? p.URL() : CloudLayout::MakerCardDAVBase());
    const QStringList* books = &book->GetAddressbooks();
    for (const QString& b : *books) LogText(b);
    const auto lastNamed = [&] {
        for (qsizetype i = books->size() - 1; i >= 0; --i)
            if (books->at(i).section(u'=', 0, 0) == BookName) return i;
        return qsizetype(-1);
    };
    qsizetype chosen = lastNamed();
    if (chosen < 0 && p.SyncType() == stOwnCloud && !books->isEmpty()) chosen = 0;
    if (chosen < 0) {
        LogText(QStringLiteral("CreateAddressbook"));
        book->CreateAddressbook(BookName);
        books = &book->GetAddressbooks();
        chosen = books->size() - 1;
    }
    if (chosen < 0) throw EVexaError(QStringLiteral("No address book"));
    const QString bookURL = books->at(chosen).section(u'=', 1);
    QString ctag = book->AddressbooksCTags().value(chosen);
    book->SetBaseURL(bookURL);
    LogText(QStringLiteral("AddressbookCTag ") + ctag);
    if (Cancelled()) return;

    // 5.-6.
    S.Load(idDevice(), CloudLayout::SubKeyContacts);
    if (S.Count() == 0) ctag.clear();
    const bool unchanged = !ctag.isEmpty() && ctag == p.Params().Values(QStringLiteral("AddressbookCTag"));
    const qint32 idAccount =
        p.Params().Values(QStringLiteral("SyncCalendars")).trimmed() == QLatin1String("1") ? p.idThreadParam() : 1;
    bool needed = !unchanged;
    if (unchanged) {
        TDateTime latest = MaxLastChanged(*FDB, QStringLiteral("select Max(LastChanged) from ContactFieldFullView where Enabled=1"));
        latest = std::max(latest, MaxLastChanged(*FDB, QStringLiteral("select Max(LastChanged) from ContactEditView where Status=0 and CollAdr=0")));
        latest = std::max(latest, MaxLastChanged(*FDB, QStringLiteral("select Max(LastChanged) from GroupEditView where Status=0 and CollAdr=0")));
        const TDateTime last = ParseICalDateTime(p.Params().Values(QStringLiteral("ContactLastSync")));
        needed = latest.Value() - last.Value() > 1.0 / 86400.0 || LocalContactsChanged(*FDB, S, idAccount);
    }
    if (!needed) {
        if (FItemsStoredEvent) FItemsStoredEvent->Set();
        LogText(QStringLiteral("SyncContacts OK"));
        return;
    }
    // The address book's ETags, unless nothing changed there.
    if (!unchanged) book->LoadContactsETags();
    NextStatusStep();
    if (Cancelled()) return;

    // The contacts' attachments sync beside them.
    attachments = std::make_unique<TAttachmentsSyncThread>(
        m, itContact, &S, CloudLayout::FileName(CloudLayout::ckContAttachments),
        QString::fromLatin1(CloudLayout::Table(CloudLayout::ckContAttachments).Folder), contStored);
    attachments->Start();
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S.Count()));
    if (!WaitEvent(loader->SyncDoneEvent())) return;

    FGroupsSyncThread = std::make_unique<TContGroupsSyncThread>(m, *book, S, *links, syncIDs, contStored,
                                                                FItemsStoredEvent, storeLock, unchanged);
    FGroupsSyncThread->Start();

    // 9. The remote list. From the program, an unpaired card is fetched
    // first: only contact cards are deleted, group cards are not ours to
    // drop; one the groups' pairs know is the groups worker's alone.
    TSyncInfoList groupPairs(*FDB, p.SyncType());
    if (direction == sdFromVexa) groupPairs.Load(idDevice(), CloudLayout::SubKeyContactGroups);
    std::vector<std::unique_ptr<TRemoteCard>> remote;
    std::unordered_map<qint64, TRemoteCard*> remoteByID;
    std::vector<TRemoteCard*> unpairedFromVexa;
    {
        std::lock_guard<std::mutex> guard(storeLock);
        for (qsizetype i = 0; i < book->ContactCount(); ++i) {
            TCDContact* c = book->GetContact(i);
            auto r = std::make_unique<TRemoteCard>();
            r->Card = c;
            r->ID = TextHash64(c->ID());
            if (S.IndexOfSyncInfo(r->ID, false) < 0) {
                if (direction == sdFromVexa && groupPairs.IndexOfSyncInfo(r->ID, false) >= 0) continue;
                c->GetOnNextMultiget = true;
                if (direction == sdFromVexa) unpairedFromVexa.push_back(r.get());
                else r->State = isNew;
            }
            remoteByID[r->ID] = r.get();
            remote.push_back(std::move(r));
        }
    }
    LogText(QStringLiteral("CDContactCount=%1").arg(remote.size()));
    NextStatusStep();
    if (Cancelled()) return;

    // The local contacts as of now, under the definitions of this run.
    if (!WaitEvent(fieldsStored)) return;
    const TDateTime loadTime = TDateTime::Now();
    TContactList L(*FDB);
    L.SetDefaultidAccount(idAccount);
    L.LoadAccount(idAccount);
    // After the list: the items it may take out live until the run's end.
    TLoadedStamps stamps;
    stamps.Keep(L);
    std::unordered_map<qint64, TContact*> localByID;
    for (qsizetype i = 0; i < L.Count(); ++i) localByID[L.Get(i)->idItem()] = L.Get(i);
    LogText(QStringLiteral("ContactsCount=%1").arg(L.Count()));
    NextStatusStep();

    CloudContacts::TContactMapping mapping(*FDB, *links, syncIDs);
    mapping.Log = [this](const QString& Text) { LogText(Text); };
    mapping.InTransaction = true;
    mapping.FieldPairs = fields->SyncInfo();

    // 11. The pairs pass.
    TWriteTransaction transaction(*FDB);
    QSet<const TContact*> leftLocal, paired;
    QSet<const TSyncInfo*> dropped;
    std::unordered_map<qint64, TSyncInfo*> rowOfLocal;
    // Pairs of uploads (stored once the server has the cards) and of
    // contacts written from the server (stored with them).
    std::vector<std::pair<TSyncInfo*, TContact*>> written, downloaded;
    for (qsizetype i = S.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S.Get(i);
        auto li = localByID.find(row->idLocalRecord());
        TContact* l = li == localByID.end() ? nullptr : li->second;
        auto ri = remoteByID.find(row->idRecord());
        TRemoteCard* r = ri == remoteByID.end() ? nullptr : ri->second;
        if (!r && unchanged) {
            std::lock_guard<std::mutex> guard(storeLock);
            TCDContact* c = book->NewContact();
            // The href as the server writes it, so that a multiget fills this card.
            c->SetHRef(QUrl(book->BaseURL()).path(QUrl::FullyEncoded) + row->IDStr());
            c->Stored = true;
            auto rec = std::make_unique<TRemoteCard>();
            rec->ID = row->idRecord();
            rec->Card = c;
            r = rec.get();
            remoteByID[r->ID] = r;
            remote.push_back(std::move(rec));
        }
        if (r && l) {
            r->Local = l;
            rowOfLocal[l->idItem()] = row;
            paired.insert(l);
        } else if (r) {
            if (direction != sdToVexa) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteCDContact2 ") + r->Card->ID());
                    links->DeleteLinks(r->Card->ID());
                    r->Card->Delete(true);
                    S.Delete(i, true);
                } else {
                    dropped.insert(row);
                }
                r->Gone = true;
            } else {
                S.Delete(i, true);
                r->State = isNew;
                // A placeholder has no content: it is fetched like a listed card.
                r->Card->GetOnNextMultiget = true;
            }
        } else if (!l) {
            S.Delete(i, true);
        } else if (direction != sdFromVexa) {
            if (deleteItems) {
                LogText(QStringLiteral("DeleteContact1 %1").arg(l->idItem()));
                L.DeleteItem(l, true, true);
                localByID.erase(row->idLocalRecord());
                S.Delete(i, true);
            } else {
                dropped.insert(row);
            }
            leftLocal.insert(l);
        } else {
            S.Delete(i, true);
        }
        if (Checkpoint(11)) return;
    }
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S.Count()));
    NextStatusStep();

    // 12. The local pass.
    std::vector<TContact*> local;
    for (qsizetype i = 0; i < L.Count(); ++i)
        if (localByID.count(L.Get(i)->idItem())) local.push_back(L.Get(i));
    auto upload = [&](TContact* l, TRemoteCard* r, TSyncInfo* row) {
        std::lock_guard<std::mutex> guard(storeLock);
        mapping.ContactToVCard(*l, *r->Card);
        leftLocal.insert(l);
        written.emplace_back(row, l);
    };
    for (auto it = local.rbegin(); it != local.rend(); ++it) {
        TContact* l = *it;
        if (leftLocal.contains(l)) continue;
        auto pi = rowOfLocal.find(l->idItem());
        if (pi != rowOfLocal.end()) {
            TSyncInfo* row = pi->second;
            TRemoteCard* r = remoteByID[row->idRecord()];
            const TDateTime mod = r->Card->LastModifiedInLocalTZ();
            if (mod.Value() != 0 && mod.Value() - row->LastChanged.Value() > remoteTolerance) {
                if (direction == sdFromVexa || (direction == sd2Way && CardOlderThan(mod, l->LastChanged()))) {
                    LogText(QStringLiteral("CopyContact1 %1  ").arg(l->idItem()) + r->Card->ID());
                    upload(l, r, row);
                } else {
                    r->State = isChanged;
                    r->Card->GetOnNextMultiget = true;
                }
                row->Changed = true;
            } else if (row->LastChanged < l->LastChanged()) {
                if (direction != sdToVexa) {
                    LogText(QStringLiteral("CopyContact3 %1  ").arg(l->idItem()) + r->Card->ID());
                    upload(l, r, row);
                } else {
                    r->State = isChanged;
                    r->Card->GetOnNextMultiget = true;
                }
                row->Changed = true;
            } else {
                leftLocal.insert(l);
                r->Gone = true;
            }
        } else if (direction == sdToVexa && !paired.contains(l)) {
            if (deleteItems) {
                LogText(QStringLiteral("DeleteContact2 %1").arg(l->idItem()));
                L.DeleteItem(l, true, true);
            }
            leftLocal.insert(l);
        }
        if (Checkpoint(12)) return;
    }
    NextStatusStep();

    // The cards the listing named as changed or new.
    LogText(QStringLiteral("Addressbook.MultiGet"));
    book->MultiGet(ContMaxThreads, ContItemsInRequest);
    LogText(QStringLiteral("Addressbook.MultiGet OK"));
    for (TRemoteCard* r : unpairedFromVexa) {
        r->Gone = true;
        if (IsGroupVCard(*r->Card) || !deleteItems) continue;
        LogText(QStringLiteral("DeleteCDContact1 ") + r->Card->ID());
        links->DeleteLinks(r->Card->ID());
        std::lock_guard<std::mutex> guard(storeLock);
        r->Card->Delete(true);
    }
    NextStatusStep();
    if (Cancelled()) return;

    // 14. The remote pass.
    for (const auto& rp : remote) {
        TRemoteCard* r = rp.get();
        if (r->Gone) continue;
        if (r->State == isNew) {
            if (IsGroupVCard(*r->Card)) continue; // the groups' own
            TContact* found = nullptr;
            for (auto it = local.rbegin(); it != local.rend(); ++it)
                if (!paired.contains(*it) && !leftLocal.contains(*it) && SameContactNames(*r->Card, **it)) {
                    found = *it;
                    break;
                }
            TSyncInfo* row = nullptr;
            if (!found) {
                if (direction == sdFromVexa) continue;
                TContact* l = L.AddNew();
                l->SetidAccount(idAccount);
                l->Store(true);
                LogText(QStringLiteral("CopyContact4 ") + r->Card->ID() + QStringLiteral("  %1").arg(l->idItem()));
                mapping.VCardToContact(*r->Card, *l);
                row = S.Get(S.Add(r->ID, l->idItem(), 0, r->Card->ID(), QString()));
                downloaded.emplace_back(row, l);
                found = l;
                local.push_back(l);
            } else {
                const TDateTime mod = r->Card->LastModifiedInLocalTZ();
                const bool up =
                    direction == sdFromVexa || (direction == sd2Way && CardOlderThan(mod, found->LastChanged()));
                if (up) {
                    LogText(QStringLiteral("CopyContact01 %1  ").arg(found->idItem()) + r->Card->ID());
                    std::lock_guard<std::mutex> guard(storeLock);
                    mapping.ContactToVCard(*found, *r->Card);
                } else {
                    LogText(QStringLiteral("CopyContact02 ") + r->Card->ID() + QStringLiteral("  %1").arg(found->idItem()));
                    mapping.VCardToContact(*r->Card, *found);
                }
                row = S.Get(S.Add(r->ID, found->idItem(), 0, r->Card->ID(), QString()));
                (up ? written : downloaded).emplace_back(row, found);
            }
            paired.insert(found);
            leftLocal.insert(found);
        } else if (r->State == isChanged && r->Local) {
            LogText(QStringLiteral("CopyContact5 ") + r->Card->ID() + QStringLiteral("  %1").arg(r->Local->idItem()));
            mapping.VCardToContact(*r->Card, *r->Local);
            auto pi = rowOfLocal.find(r->Local->idItem());
            if (pi != rowOfLocal.end()) downloaded.emplace_back(pi->second, r->Local);
            leftLocal.insert(r->Local);
        }
        if (Checkpoint(14)) return;
    }
    NextStatusStep();

    // 15. New local contacts with a name.
    if (direction != sdToVexa) {
        for (TContact* l : local) {
            if (paired.contains(l) || leftLocal.contains(l)) continue;
            if ((l->GetFieldByID(1) + l->GetFieldByID(2)).trimmed().isEmpty()) continue;
            std::lock_guard<std::mutex> guard(storeLock);
            TCDContact* c = book->NewContact();
            const QString uid = FormatVCardDateTime(TDateTime::Now(), true).remove(u' ') +
                                QString::number(QRandomGenerator::global()->bounded(0x7fffffff));
            c->SetHRef(QUrl(book->BaseURL()).path(QUrl::FullyEncoded) + uid + QStringLiteral(".vcf"));
            LogText(QStringLiteral("CopyContact6 %1  ").arg(l->idItem()) + c->ID());
            mapping.ContactToVCard(*l, *c);
            TSyncInfo* row = S.Get(S.Add(TextHash64(c->ID()), l->idItem(), 0, c->ID(), QString()));
            written.emplace_back(row, l);
            paired.insert(l);
        }
    }
    NextStatusStep();
    if (Cancelled()) return;

    // 16. The local side in one commit, then the server.
    fail(16);
    // A contact edited in the program since it was read keeps the edit; its
    // pairing stays as it was, so the next run sees both sides changed.
    const QSet<qint64> edited = stamps.LeaveOutEdited(L);
    stamps.KeepPairsOfEdited(S, downloaded, [this](qint64 ID) {
        LogText(QStringLiteral("ContactEditedMeanwhile %1").arg(ID));
    });
    L.Store(true);
    // The pairings of what came from the server go in with the contacts, so
    // a run broken off after the commit leaves none of them unpaired.
    for (const auto& [row, l] : downloaded) {
        row->Changed = true;
        row->SetStoreStamp(std::max(l->LastChanged(), loadTime));
        row->Store();
    }
    transaction.Commit();
    fail(17);
    // The groups worker sets the run's stored event once the groups are
    // stored too; it reads the pairs meanwhile, so their index is made here.
    S.IndexOfSyncInfo(qint64(0), false);
    contStored.Set();
    NextStatusStep();
    {
        std::lock_guard<std::mutex> guard(storeLock);
        LogText(QStringLiteral("BatchStoreContacts"));
        book->BatchStore(ContMaxThreads);
        LogText(QStringLiteral("BatchStoreContacts OK"));
    }
    NextStatusStep();
    if (Cancelled()) return;

    // 17. The groups worker shares the pairs, the link table and the synced
    // ids: the pairs are stored and the links written once it is done.
    if (!WaitEvent(FGroupsSyncThread->SyncDoneEvent()) || Cancelled()) return;
    linkWriter = std::make_unique<TWDLinksSyncThread>(m, *links, links->DatabaseName(), linksFile, false);
    linkWriter->Start();
    for (const auto& [row, l] : written) {
        row->Changed = true;
        row->SetStoreStamp(std::max(l->LastChanged(), loadTime));
    }
    S.Store(true, false, loadTime);
    TBaseOwnCloudThread::Free(fields);
    TBaseOwnCloudThread::Free(attachments);
    TBaseOwnCloudThread::Free(loader);
    NextStatusStep();
    translator = std::make_unique<TLinksSyncThread>(m, syncIDs);
    translator->Start();

    // The run's stamp and the book's CTag for the next run.
    // A contact edited meanwhile is newer than the load, not than the run's
    // end: the next run must not take the book for unchanged.
    p.Params().SetValue(QStringLiteral("ContactLastSync"),
                        FormatICalDateTime(edited.isEmpty() ? TDateTime::Now() : loadTime));
    const QString newTag = book->GetAddressbookCTag();
    LogText(QStringLiteral("AddressbookCTag ") + newTag);
    p.Params().SetValue(QStringLiteral("AddressbookCTag"), newTag);
    LogText(QStringLiteral("SyncContacts OK"));
}

void RegisterContactsWorker() {
    TCloudWorkers::Register(cwContacts, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TContactsSyncThread>(Manager, Stored));
    });
}
