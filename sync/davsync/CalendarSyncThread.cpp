#include "sync/davsync/CalendarSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Colors.h"
#include "core/utils/Hashes.h"
#include "core/utils/UIValues.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CalDAVUtils.h"
#include "sync/dav/CDEvent.h"
#include "sync/dav/CDItem.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/WorkerSteps.h"

#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {

const QLatin1StringView SharedCollectionName("VexaPlanner");
const QLatin1StringView BirthdaysPath("/contact_birthdays/");
constexpr int CalMaxThreads = 4;
// Listed items looked up by their ids (so many in one query) up to this many;
// a longer listing has the pairings read whole.
constexpr int CalLookUpAtMost = 500;
constexpr int CalLookUpInOne = 100;
constexpr int CalItemsInThread = 50;

QString CalStripSlash(const QString& URL) {
    QString u = URL;
    if (u.endsWith(u'/')) u.chop(1);
    return u;
}

bool CalSameURL(const QString& A, const QString& B) {
    return CalStripSlash(A) == CalStripSlash(B);
}

bool HasKind(TItemTypes Types, TItemType Type) {
    return (Types & ItemTypeBit(Type)) != 0;
}

void CalSortLines(TStringList& List) {
    QStringList lines = List.Lines();
    std::sort(lines.begin(), lines.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    List.Assign(lines);
}

// The value of the line whose name is the URL, with or without its closing "/".
QString CalValueOf(const TStringList& List, const QString& URL) {
    for (qsizetype i = 0; i < List.Count(); ++i)
        if (CalSameURL(List.Names(i), URL)) return List.ValueFromIndex(i);
    return QString();
}

} // namespace

namespace CloudSync {

qint64 CollectionID(const QString& URL) {
    const QString u = CalStripSlash(URL);
    return TextHash64(u.mid(u.lastIndexOf(u'/') + 1));
}

qint32 CollectionHash(const QString& Name, qint32 Color) {
    return qint32(quint32(quint64(TextHash64(Name + u'|' + QString::number(Color))) & 0xFFFFFFFFu));
}

qint32 CollectionHash(const TCDCollection& Collection) {
    return CollectionHash(Collection.Name(), qint32(Collection.CalendarColor()));
}

// The platform's quoted comma list: blanks and commas separate entries
// unless the entry stands in double quotes (inner quotes doubled).
QStringList ReadCommaText(const QString& Text) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (i < n) {
        while (i < n && (Text[i] == u' ' || Text[i] == u',')) ++i;
        if (i >= n) break;
        QString entry;
        if (Text[i] == u'"') {
            ++i;
            while (i < n) {
                if (Text[i] == u'"') {
                    if (i + 1 < n && Text[i + 1] == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += Text[i++];
            }
            while (i < n && Text[i] != u',') entry += Text[i++];
        } else {
            while (i < n && Text[i] != u',' && Text[i] != u' ') entry += Text[i++];
        }
        out << entry;
    }
    return out;
}

QString WriteCommaText(const QStringList& Lines) {
    QStringList out;
    for (const QString& line : Lines) {
        if (line.contains(u' ') || line.contains(u',') || line.contains(u'"')) {
            QString quoted = line;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            out << u'"' + quoted + u'"';
        } else {
            out << line;
        }
    }
    return out.join(u',');
}

bool LocalItemsChanged(TDB& DB, TItemType ItemType, const TSyncInfoList& Pairings, qint32 idAccount) {
    QString where = QStringLiteral("Status=0");
    if (ItemType == itTask)
        where = QStringLiteral("Status=0 and (idParent=0 or idParent=idTask) and Calendar in(select idCalendar "
                               "from CalendarEditView where idAccount=%1)")
                    .arg(idAccount);
    else if (ItemType == itToDo)
        where = QStringLiteral("Status=0 and idList in(select idToDoList from ToDoListEditView where idAccount=%1)")
                    .arg(idAccount);
    TVexaItemInfoList items;
    items.Load(DB, ItemType, where, false);
    if (items.Count() != Pairings.Count()) return true;
    for (qsizetype i = 0; i < Pairings.Count(); ++i)
        if (items.IndexOfItem(Pairings.Get(i)->idLocalRecord()) < 0) return true;
    return false;
}

TCalendarSyncThread* CalendarWorker(TOwnCloudSyncThread& Manager) {
    return dynamic_cast<TCalendarSyncThread*>(Manager.Worker(cwCalendars));
}

TCDCalendar* ClientForNewItem(const std::vector<std::unique_ptr<TCDCalendar>>& Clients, TSyncInfoList* ContainerPairs,
                              qint64 idContainer) {
    if (Clients.empty()) return nullptr;
    if (Clients.size() == 1) return Clients.back().get();
    qint64 collection = 0;
    if (ContainerPairs && ContainerPairs->FindID(idContainer, collection, true))
        for (size_t c = Clients.size() - 1; c >= 1; --c)
            if (CollectionID(Clients[c]->BaseURL()) == collection) return Clients[c].get();
    return Clients.front().get();
}

QString TPlaceholderHRefs::HRef(const TCDCalendar& Client, const QString& IDStr) {
    auto path = FPaths.find(&Client);
    if (path == FPaths.end()) path = FPaths.emplace(&Client, QUrl(Client.BaseURL()).path(QUrl::FullyEncoded)).first;
    return path->second + IDStr + Client.UsedExtension();
}

TCDCalendar* GetCDCalendar(TOwnCloudSyncThread& Manager, qint64 idContainer) {
    TCalendarSyncThread* worker = CalendarWorker(Manager);
    if (!worker) return nullptr;
    const auto& clients = worker->CDCalendars();
    const TItemType kind = ItemTypeOfID(idContainer);
    TSyncInfoList* pairings = nullptr;
    if (kind == itCalendar) pairings = worker->CalSyncInfo();
    else if (kind == itToDoList) pairings = worker->ListSyncInfo();
    else return nullptr;
    if (!pairings) return clients.size() == 1 ? clients.front().get() : nullptr;
    qint64 remote = 0;
    if (!pairings->FindID(idContainer, remote, true)) return nullptr;
    for (const auto& c : clients)
        if (CollectionID(c->BaseURL()) == remote) return c.get();
    return nullptr;
}

bool IsNotReported(TOwnCloudSyncThread& Manager, qint64 idContainer, const QString& ID) {
    TCDCalendar* client = GetCDCalendar(Manager, idContainer);
    return client && client->ChangesOnly() && !client->IsReported(ID);
}


void TNewItemIDs::Claim(TCDItem& Item) {
    std::lock_guard lock(FLock);
    while (FTaken.contains(Item.ID())) {
        const QString href = Item.HRef();
        const QString name = ExtractHRefFileName(href);
        const QString ext = name.mid(RemoveFileExt(name).size());
        Item.SetHRef(href.left(href.size() - name.size()) + CalDAV::FormatCalDAVDateTime(TDateTime::Now()) +
                     QString::number(QRandomGenerator::global()->bounded(0x7fffffff)) + ext);
    }
    FTaken.insert(Item.ID());
}

TBatchPairings::TRowData TBatchPairings::DataOf(const TSyncInfo& Row) {
    return {Row.idRecord(), Row.idLocalRecord(), Row.Hash(), Row.IDStr(), Row.ID2Str()};
}

void TBatchPairings::Deleted(const TCDItem& Item, const TSyncInfo& Row) {
    FDeleted[&Item] = DataOf(Row);
}

void TBatchPairings::Moving(const TSyncInfo& Row, const TCDItem& From) {
    FMoved.try_emplace(&Row, &From, DataOf(Row));
}

std::exception_ptr TBatchPairings::Store(const std::vector<std::unique_ptr<TCDCalendar>>& Clients, bool ToDos,
                                         int MaxThreads) {
    std::exception_ptr first;
    for (const auto& client : Clients) {
        try {
            if (ToDos) client->BatchStoreTasks(MaxThreads);
            else client->BatchStoreEvents(MaxThreads);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
        // What is still marked was refused or never sent; what went through
        // is unmarked, and a deleted item has left the list.
        const int n = ToDos ? client->TaskCount() : client->EventCount();
        for (int i = 0; i < n; ++i) {
            const TCDItem* item = ToDos ? static_cast<const TCDItem*>(client->GetTask(i))
                                        : static_cast<const TCDItem*>(client->GetEvent(i));
            if ((item->ToStore || item->ToDelete) && FFailed.insert(item).second) FFailedOrder.push_back(item);
        }
    }
    return first;
}

void TBatchPairings::Mend() {
    // Rows to forget (false) or to remove from the table (true).
    std::vector<std::pair<qsizetype, bool>> drop;
    for (const TCDItem* item : FFailedOrder) {
        if (auto d = FDeleted.find(item); d != FDeleted.end()) {
            const TRowData& r = d->second;
            FPairings.Add(r.idRecord, r.idLocalRecord, r.Hash, r.IDStr, r.ID2Str);
            continue;
        }
        if (item->ToDelete) continue;
        const qsizetype at = FPairings.IndexOfSyncInfo(TextHash64(item->ID()), false);
        if (at < 0) continue;
        TSyncInfo* row = FPairings.Get(at);
        if (row->IsNew) {
            drop.emplace_back(at, false);
        } else if (auto m = FMoved.find(row); m != FMoved.end()) {
            if (FFailed.count(m->second.first)) {
                // Both requests refused: the row stays on the old resource.
                const TRowData& old = m->second.second;
                row->SetidRecord(old.idRecord);
                row->SetIDStr(old.IDStr);
                row->SetID2Str(old.ID2Str);
                row->SetHash(old.Hash);
                row->Changed = false;
            } else {
                drop.emplace_back(at, true);
            }
        } else {
            row->Changed = false;
        }
    }
    // From the last index, so that the earlier ones stay valid.
    std::sort(drop.begin(), drop.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [at, fromTable] : drop) {
        if (fromTable) FPairings.Delete(at, false);
        else FPairings.Forget(at);
    }
}

} // namespace CloudSync

TCalendarSyncThread::TCalendarSyncThread(TOwnCloudSyncThread& ThreadManager) : TBaseOwnCloudThread(ThreadManager) {}

TCalendarSyncThread::~TCalendarSyncThread() {
    Finish();
}

TCDCalendar* TCalendarSyncThread::FindCalendarClient(const QString& URL) {
    for (auto it = FCDCalendars.rbegin(); it != FCDCalendars.rend(); ++it)
        if (CalSameURL((*it)->BaseURL(), URL)) return it->get();
    return nullptr;
}

std::unique_ptr<TCDCalendar> TCalendarSyncThread::NewCDCalendar() {
    auto c = std::make_unique<TCDCalendar>();
    TThreadParam& p = ThreadParam();
    c->SetUserName(p.Login());
    c->SetPassword(p.Password());
    namespace Px = UIValues::Proxy;
    const int port = Px::Port.Get();
    const int type = Px::Type.Get();
    c->SetProxyServer(Px::Host.Get());
    c->SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
    c->SetProxyUsername(Px::Username.Get());
    c->SetProxyPassword(Px::Password.Get());
    c->SetProxyType(type >= ptNone && type <= ptSocks5 ? TProxyType(type) : ptNone);
    if (Settings::Sync::FullLogs.Get() && ThreadManager().Log())
        c->OnLog = [this](const QString& Text) { LogText(Text); };
    c->OnBatchStoreProgress = [this, raw = c.get()](quint32 Current, quint32 Total, bool& Cancel) {
        BatchStoreProgress(raw, Current, Total, Cancel);
    };
    return c;
}

void TCalendarSyncThread::DeleteCollection(const QString& URL) {
    if (!FPerCollection && FVexaCalendar && CalSameURL(FVexaCalendar->BaseURL(), URL)) return;
    for (qsizetype i = qsizetype(FCDCalendars.size()) - 1; i >= 0; --i) {
        if (!CalSameURL(FCDCalendars[size_t(i)]->BaseURL(), URL)) continue;
        FCDCalendars[size_t(i)]->DeleteCalendar();
        FCDCalendars.erase(FCDCalendars.begin() + i);
    }
}

void TCalendarSyncThread::RenameCollection(const QString& URL, const QString& NewName) {
    for (const auto& c : FCDCalendars)
        if (CalSameURL(c->BaseURL(), URL)) c->RenameCalendar(NewName);
}

void TCalendarSyncThread::ChangeCollectionColor(const QString& URL, qint32 NewColor) {
    for (const auto& c : FCDCalendars)
        if (CalSameURL(c->BaseURL(), URL)) c->ChangeCalendarColor(TColor(NewColor));
}

void TCalendarSyncThread::LoadChanges(TCDCalendar& Client) {
    TThreadParam& p = ThreadParam();
    const TItemTypes types = p.ItemTypes();
    const QString url = CalStripSlash(Client.BaseURL());
    QStringList tokens;
    bool noToken = false, fullDue = false;
    auto collect = [&](const TStringList& NewCTags, const TStringList& CTags, const QString& TimeKey,
                       const TStringList& Tokens) {
        const QString key = url;
        if (CalValueOf(NewCTags, key) == CalValueOf(CTags, key)) return;
        const QString timeText = p.Params().Values(TimeKey).trimmed();
        QString token;
        if (timeText.isEmpty()) {
            token = CalValueOf(CTags, key);
            fullDue = true;
        } else {
            token = CalValueOf(Tokens, key);
            const TDateTime at = CloudSync::ParseICalDateTime(timeText);
            if (TDateTime::Now().Value() - at.Value() > 5.0) fullDue = true;
        }
        if (token.isEmpty()) noToken = true;
        else if (!tokens.contains(token)) tokens << token;
    };
    if (HasKind(types, itTask)) collect(FTaskNewCTags, FTaskCTags, QStringLiteral("TaskSyncTokenTime"), FTaskTokens);
    if (HasKind(types, itToDo)) collect(FToDoNewCTags, FToDoCTags, QStringLiteral("ToDoSyncTokenTime"), FToDoTokens);
    if (noToken || tokens.isEmpty()) {
        Client.LoadAllItemsETags();
        return;
    }
    QString remembered;
    if (fullDue) {
        try {
            Client.LoadAllItemsETags();
            return;
        } catch (const EWebDAVError& e) {
            if (e.Status() < 500 || e.Status() > 599) throw;
            remembered = e.Message();
            LogText(QStringLiteral("LoadAllItemsETags ") + remembered + QStringLiteral(", sync-collection"));
        }
    }
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!Client.LoadChangedItemsETags(tokens[i], i > 0)) {
            if (!remembered.isEmpty()) throw EVexaError(remembered);
            LogText(QStringLiteral("sync-collection refused, LoadAllItemsETags"));
            Client.LoadAllItemsETags();
            return;
        }
    }
    LogText(QStringLiteral("sync-collection %1 changed").arg(Client.ItemsCount()));
}

bool TCalendarSyncThread::NeedsLoading(const TCDCalendar& Client, bool Events, bool ToDos) const {
    const QString url = Client.BaseURL();
    return (Events && CalValueOf(FTaskNewCTags, url) != CalValueOf(FTaskCTags, url)) ||
           (ToDos && CalValueOf(FToDoNewCTags, url) != CalValueOf(FToDoCTags, url));
}

namespace {

// The parts the two reconciliations differ in.
template <class TContainer> struct TContainerTraits;
template <> struct TContainerTraits<TCalendar> {
    static void MarkReadOnly(TCalendar& C, bool Value) { C.SetReadOnly(Value); }
};
template <> struct TContainerTraits<TTreeInfo> {
    static void MarkReadOnly(TTreeInfo&, bool) {}
};

struct TRemoteCollection {
    TCDCollection* Collection = nullptr;
    qint64 ID = 0;
    qint32 Hash = 0;
    bool Gone = false; // left the remote list in this run
};

} // namespace

namespace {

// One pass of calendars or to-do lists against the account's collections,
// along its steps (the collections made for new containers are the worker's).
template <class TList, class TContainer> struct TCollectionsPass {
    TCalendarSyncThread& W;
    TList& Local;
    qint32 idAccount;
    TSyncDirection Direction;
    TSyncInfoList& Pairings;
    bool DeleteItems;
    bool ToDos;
    std::vector<TRemoteCollection> Remote;
    QSet<const TSyncInfo*> Dropped; // rows left out of this run only
    QSet<qint64> DroppedLocal;      // containers left out of this run only
    std::vector<std::pair<TSyncInfo*, TContainer*>> Written; // rows whose container this pass wrote
    std::vector<TContainer*> Fresh;

    TRemoteCollection* FindRemote(qint64 ID) {
        for (auto it = Remote.rbegin(); it != Remote.rend(); ++it)
            if (!it->Gone && it->ID == ID) return &*it;
        return nullptr;
    }
    TContainer* FindLocal(qint64 ID) const {
        const qsizetype i = Local.IndexOfItem(ID);
        return i < 0 ? nullptr : static_cast<TContainer*>(Local.Get(i));
    }

    // Rows whose collection or container went; containers without a row.
    bool RowsGone() {
        for (qsizetype i = Pairings.Count() - 1; i >= 0; --i) {
            TSyncInfo* row = Pairings.Get(i);
            TRemoteCollection* r = FindRemote(row->idRecord());
            TContainer* l = FindLocal(row->idLocalRecord());
            if (!r && !l) {
                Pairings.Delete(i, true);
            } else if (!r) {
                if (Direction == sdFromVexa) {
                    Pairings.Delete(i, true);
                } else if (DeleteItems && l->CanExport()) {
                    W.LogText(QStringLiteral("Delete1 %1").arg(l->idItem()));
                    Local.DeleteItem(l->idItem(), true, true);
                    Pairings.Delete(i, true);
                } else {
                    DroppedLocal.insert(l->idItem());
                    Dropped.insert(row);
                }
            } else if (!l) {
                if (Direction == sdToVexa) {
                    Pairings.Delete(i, true);
                } else {
                    if (DeleteItems) {
                        W.LogText(QStringLiteral("Delete2 ") + r->Collection->Name());
                        const QString url = r->Collection->URL();
                        r->Gone = true;
                        W.DeleteCollection(url);
                        Pairings.Delete(i, true);
                    } else {
                        Dropped.insert(row);
                    }
                    r->Gone = true;
                }
            }
            if (W.Cancelled()) return false;
        }
        for (qsizetype i = 0; i < Local.Count(); ++i) {
            auto* c = static_cast<TContainer*>(Local.Get(i));
            if (DroppedLocal.contains(c->idItem()) || !c->CanExport()) continue;
            const qsizetype row = Pairings.IndexOfSyncInfo(c->idItem(), true);
            if (row < 0 || Dropped.contains(Pairings.Get(row))) {
                if (row < 0) Fresh.push_back(c);
            }
        }
        return true;
    }

    // A collection without a row: paired with a container of its name, new here, or deleted.
    void Unpaired(TRemoteCollection& r) {
        const QString url = r.Collection->URL();
        auto same = std::find_if(Fresh.rbegin(), Fresh.rend(),
                                 [&](TContainer* c) { return c->GetName() == r.Collection->Name(); });
        if (same != Fresh.rend()) {
            TContainer* c = *same;
            W.LogText(QStringLiteral("Add1 %1  ").arg(c->idItem()) + url);
            Pairings.Add(r.ID, c->idItem(), r.Hash, QString(), QString());
            Fresh.erase(std::next(same).base());
        } else if (Direction != sdFromVexa) {
            W.LogText(QStringLiteral("Add3 ") + url);
            TContainer* c = static_cast<TContainer*>(Local.AddNew());
            c->SetName(r.Collection->Name());
            c->SetidAccount(idAccount);
            c->SetColor(qint32(r.Collection->CalendarColor()));
            if (!ToDos) TContainerTraits<TContainer>::MarkReadOnly(*c, url.contains(BirthdaysPath));
            const qsizetype added = Pairings.Add(r.ID, c->idItem(), r.Hash, QString(), QString());
            Written.push_back({Pairings.Get(added), c});
        } else if (ToDos && DeleteItems) {
            W.LogText(QStringLiteral("Delete3 ") + r.Collection->Name());
            r.Gone = true;
            W.DeleteCollection(url);
        }
    }

    // A paired collection: the changed side's name and colour go to the other.
    void Paired(TRemoteCollection& r, TSyncInfo& Row, QStringList& NoChange, const TStringList& OldCTags,
                const TStringList& NewCTags) {
        const QString url = r.Collection->URL();
        TContainer* c = FindLocal(Row.idLocalRecord());
        if (c && c->CanExport() && (r.Hash != Row.Hash() || c->LastChanged() > Row.LastChanged)) {
            const bool localWins =
                Direction == sdFromVexa || (Direction == sd2Way && c->LastChanged() > Row.LastChanged);
            if (localWins) {
                if (c->GetName() != r.Collection->Name()) W.RenameCollection(url, c->GetName());
                if (c->Color() != qint32(r.Collection->CalendarColor())) W.ChangeCollectionColor(url, c->Color());
                Row.SetHash(CollectionHash(c->GetName(), c->Color()));
            } else {
                W.LogText(QStringLiteral("Copy2 ") + url);
                c->SetName(r.Collection->Name());
                c->SetColor(qint32(r.Collection->CalendarColor()));
                Row.SetHash(r.Hash);
                Written.push_back({&Row, c});
            }
            Row.Changed = true;
        }
        if (c && CalValueOf(OldCTags, url) == CalValueOf(NewCTags, url)) NoChange << QString::number(c->idItem());
    }

    // Every collection against its container.
    bool Collections(QStringList& NoChange, const TStringList& OldCTags, const TStringList& NewCTags) {
        for (TRemoteCollection& r : Remote) {
            if (r.Gone) continue;
            const qsizetype rowIndex = Pairings.IndexOfSyncInfo(r.ID, false);
            TSyncInfo* row = rowIndex < 0 ? nullptr : Pairings.Get(rowIndex);
            if (row && Dropped.contains(row)) continue;
            if (!row) Unpaired(r);
            else Paired(r, *row, NoChange, OldCTags, NewCTags);
            if (W.Cancelled()) return false;
        }
        return true;
    }
};

} // namespace

template <class TList, class TContainer>
void TCalendarSyncThread::SyncCollections(TDB& DB, TList& Local, qint32 idAccount, TSyncDirection Direction,
                                          TSyncInfoList& Pairings, bool DeleteItems, bool ToDos) {
    const QString kindLog = ToDos ? QStringLiteral("ToDoLists") : QStringLiteral("Calendars");
    const TDateTime loadTime = TDateTime::Now();
    Local.LoadAccount(idAccount);
    if (Local.Count() == 0 && Direction == sdFromVexa) {
        TContainer* made = static_cast<TContainer*>(Local.AddNew());
        made->SetidAccount(idAccount);
        Local.Store(false);
    }
    TCollectionsPass<TList, TContainer> pass{*this, Local, idAccount, Direction, Pairings, DeleteItems, ToDos};
    for (const auto& c : FVexaCalendar->Calendars()) {
        if (ToDos ? !c->SupportVTODO() : !c->SupportVEVENT()) continue;
        pass.Remote.push_back({c.get(), CollectionID(c->URL()), CollectionHash(*c), false});
    }
    Pairings.Load(idDevice(), ToDos ? CloudLayout::SubKeyToDoListCollections : CloudLayout::SubKeyCalendars);
    LogText(QStringLiteral("Sync ") + kindLog);
    LogText(kindLog + QStringLiteral("Count=%1").arg(Local.Count()));
    LogText(QStringLiteral("SyncInfoCount=%1").arg(Pairings.Count()));
    LogText(QStringLiteral("ItemInfoCount=%1").arg(pass.Remote.size()));

    TWriteTransaction transaction(DB);
    if (!pass.RowsGone()) return;
    if (!pass.Collections(ToDos ? FListNoChange : FCalNoChange, ToDos ? FToDoCTags : FTaskCTags,
                          ToDos ? FToDoNewCTags : FTaskNewCTags))
        return;
    // Containers no collection holds yet.
    for (TContainer* c : pass.Fresh) {
        if (Direction != sdToVexa) {
            LogText(QStringLiteral("Add5 ") + c->GetName());
            const TCDCollection made =
                FVexaCalendar->CreateCalendar(c->GetName(), ToDos ? 2 : 1, TColor(c->Color()));
            Pairings.Add(CollectionID(made.URL()), c->idItem(), CollectionHash(made), QString(), QString());
            auto client = NewCDCalendar();
            client->SetBaseURL(made.URL());
            FCDCalendars.push_back(std::move(client));
        } else if (DeleteItems) {
            LogText(QStringLiteral("Delete4 ") + c->GetName());
            Local.DeleteItem(c->idItem(), true, true);
        }
        if (Cancelled()) return;
    }
    // The collections stored.
    LogText(kindLog + QStringLiteral("Store"));
    Local.Store(true);
    transaction.Commit();
    StampPairings(pass.Written, loadTime, false);
    Pairings.Store(true, false, loadTime);
    LogText(QStringLiteral("Sync ") + kindLog + QStringLiteral(" OK"));
}

void TCalendarSyncThread::SyncCalendarCollections(TDB& DB, qint32 idAccount, TSyncDirection Direction,
                                                  TSyncInfoList& Pairings, bool DeleteItems) {
    TCalendarList local(DB);
    SyncCollections<TCalendarList, TCalendar>(DB, local, idAccount, Direction, Pairings, DeleteItems, false);
}

void TCalendarSyncThread::SyncToDoListCollections(TDB& DB, qint32 idAccount, TSyncDirection Direction,
                                                  TSyncInfoList& Pairings, bool DeleteItems) {
    TToDoListInfoList local(DB);
    SyncCollections<TToDoListInfoList, TTreeInfo>(DB, local, idAccount, Direction, Pairings, DeleteItems, true);
}

// One run of the worker, along its steps: the collections, their
// pairings, whether the events and to-dos need a run, and the listed
// items sorted into paired events, paired to-dos and the others.
struct TCalendarSyncThread::TRun : TRunSteps {
    TCalendarSyncThread& W;
    TThreadParam& P;
    const bool Events, ToDos;
    const TSyncDirection Direction;
    const bool DeleteItems;
    qint32 idAccount = 1;
    TDB* DB = nullptr;

    // The events' and to-dos' pairings are read whole only when they are
    // compared with the local items or a listing is long: the few items a
    // listing of changes names are looked up by their ids.
    std::unique_ptr<TSyncInfoList> EventPairs, ToDoPairs;
    bool PairsLoaded = false;
    QString PairsOf;

    explicit TRun(TCalendarSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), P(Worker.ThreadParam()), Events(HasKind(P.ItemTypes(), itTask)),
          ToDos(HasKind(P.ItemTypes(), itToDo)), Direction(P.Direction()), DeleteItems(P.DeleteItems()) {}

    bool ListCollections();
    bool SyncCollectionPairs();
    void LoadPairs() {
        if (PairsLoaded) return;
        EventPairs->Load(W.idDevice(), CloudLayout::SubKeyEvents);
        ToDoPairs->Load(W.idDevice(), CloudLayout::SubKeyToDos);
        PairsLoaded = true;
    }
    bool AnyPair(qint32 SubKey) const {
        return DB->ReadFieldAsInteger(QStringLiteral("select first 1 1 ") + PairsOf + QStringLiteral(":P0"), SubKey) == 1;
    }
    TDateTime LastSync(const QString& Key) const {
        const QString text = P.Params().Values(Key).trimmed();
        return text.isEmpty() ? TDateTime() : CloudSync::ParseICalDateTime(text);
    }
    bool ToDosNeedSync();
    bool EventsNeedSync();
    void LookUpPaired(TCDCalendar& Client, std::unordered_set<qint64>& PairedEvents,
                      std::unordered_set<qint64>& PairedToDos);
    bool ReadListed(TCDCalendar& Client);
};

void TCalendarSyncThread::ExecuteSync() {
    LogText(QStringLiteral("SyncCalendar"));
    if (Cancelled()) return;
    TRun run(*this);
    if (!run.ListCollections() || !run.SyncCollectionPairs()) return;

    TThreadParam& p = ThreadParam();
    run.EventPairs = std::make_unique<TSyncInfoList>(*FDB, p.SyncType());
    run.ToDoPairs = std::make_unique<TSyncInfoList>(*FDB, p.SyncType());
    run.PairsOf = QStringLiteral("from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=")
                      .arg(int(p.SyncType()))
                      .arg(idDevice());
    if (!run.AnyPair(CloudLayout::SubKeyEvents)) {
        FTaskCTags.Clear();
        FTaskTokens.Clear();
    }
    if (!run.AnyPair(CloudLayout::SubKeyToDos)) {
        FToDoCTags.Clear();
        FToDoTokens.Clear();
    }

    TOwnCloudSyncThread& m = ThreadManager();
    const bool todosNeed = run.ToDosNeedSync();
    m.FToDosNeedSync = todosNeed;
    const bool eventsNeed = run.EventsNeedSync();
    m.FTasksNeedSync = eventsNeed;

    if (!todosNeed && !eventsNeed) return;
    for (const auto& client : FCDCalendars) {
        if (!NeedsLoading(*client, run.Events, run.ToDos)) continue;
        LoadChanges(*client);
        if (!run.ReadListed(*client)) return;
        LogText(QStringLiteral("BatchDeleteItemsInAllItemsETags"));
        client->BatchDeleteItemsInAllItemsETags(CalMaxThreads);
        if (Cancelled()) return;
        LogText(QStringLiteral("MultiGetFromAllItemsETags"));
        client->MultiGetFromAllItemsETags(CalMaxThreads, CalItemsInThread);
    }
    LogText(QStringLiteral("SyncCalendar OK"));
}

// The account's collections: the one shared collection (made when
// missing), or a client per collection; their CTags as of now.
bool TCalendarSyncThread::TRun::ListCollections() {
    W.FVexaCalendarOwned = W.NewCDCalendar();
    W.FVexaCalendar = W.FVexaCalendarOwned.get();
    TCDCalendar& account = *W.FVexaCalendar;
    account.SetBaseURL(W.ThreadManager().SyncType() == stVexaCloud ? CloudLayout::MakerCalDAVBase() : P.URL());
    if (Cancelled()) return false;
    account.GetCalendars();
    if (Cancelled()) return false;

    W.FPerCollection = P.Params().Values(QString(SyncParamKey::SyncCalendars)) == QLatin1String("1");
    if (!W.FPerCollection) {
        std::optional<TCDCollection> shared;
        const auto& found = account.Calendars();
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            if ((*it)->Name() == SharedCollectionName) {
                shared = **it;
                break;
            }
        if (!shared) {
            LogText(QStringLiteral("CreateCalendar"));
            shared = account.CreateCalendar(QString(SharedCollectionName), 0, clNone);
        }
        account.SetBaseURL(shared->URL());
        W.FTaskNewCTags.SetValue(shared->URL(), shared->CTag());
        W.FToDoNewCTags.Assign(W.FTaskNewCTags);
        W.FCDCalendars.push_back(std::move(W.FVexaCalendarOwned));
    } else {
        for (const auto& c : account.Calendars()) {
            auto client = W.NewCDCalendar();
            client->SetBaseURL(c->URL());
            W.FCDCalendars.push_back(std::move(client));
            if (c->SupportVEVENT()) W.FTaskNewCTags.SetValue(c->URL(), c->CTag());
            if (c->SupportVTODO()) W.FToDoNewCTags.SetValue(c->URL(), c->CTag());
        }
        idAccount = P.idThreadParam();
    }
    CalSortLines(W.FTaskNewCTags);
    CalSortLines(W.FToDoNewCTags);
    LogText(QStringLiteral("TaskCTag ") + WriteCommaText(W.FTaskNewCTags.Lines()));
    LogText(QStringLiteral("ToDoCTag ") + WriteCommaText(W.FToDoNewCTags.Lines()));
    return true;
}

// The CTags and tokens of the last run; the unchanged collections, and with
// a collection per calendar or list the pairings of the collections.
bool TCalendarSyncThread::TRun::SyncCollectionPairs() {
    W.FDB = W.CreateDB();
    DB = W.FDB.get();
    W.FTaskCTags.Assign(ReadCommaText(P.Params().Values(QStringLiteral("TaskCTag"))));
    W.FToDoCTags.Assign(ReadCommaText(P.Params().Values(QStringLiteral("ToDoCTag"))));
    W.FTaskTokens.Assign(ReadCommaText(P.Params().Values(QStringLiteral("TaskSyncToken"))));
    W.FToDoTokens.Assign(ReadCommaText(P.Params().Values(QStringLiteral("ToDoSyncToken"))));

    if (!W.FPerCollection) {
        const QString url = W.FVexaCalendar->BaseURL();
        if (CalValueOf(W.FTaskCTags, url) == CalValueOf(W.FTaskNewCTags, url)) W.FCalNoChange << QStringLiteral("0");
        if (CalValueOf(W.FToDoCTags, url) == CalValueOf(W.FToDoNewCTags, url)) W.FListNoChange << QStringLiteral("0");
    } else {
        if (Events) {
            W.FCalSyncInfo = std::make_unique<TSyncInfoList>(*DB, P.SyncType());
            W.SyncCalendarCollections(*DB, idAccount, Direction, *W.FCalSyncInfo, DeleteItems);
            if (Cancelled()) return false;
        }
        if (ToDos) {
            W.FListSyncInfo = std::make_unique<TSyncInfoList>(*DB, P.SyncType());
            W.SyncToDoListCollections(*DB, idAccount, Direction, *W.FListSyncInfo, DeleteItems);
            if (Cancelled()) return false;
        }
    }
    std::sort(W.FCalNoChange.begin(), W.FCalNoChange.end());
    std::sort(W.FListNoChange.begin(), W.FListNoChange.end());
    return true;
}

constexpr double CalOneSecond = 1.0 / 86400.0;

// Changed collections, or local to-dos, lists or their fields changed since the last run.
bool TCalendarSyncThread::TRun::ToDosNeedSync() {
    if (!ToDos) return false;
    bool need = W.FToDoCTags.Lines() != W.FToDoNewCTags.Lines();
    if (!need) {
        TDateTime t = DB->ReadFieldAsDateTime(QStringLiteral("select Max(LastChanged) from ToDoListEditView"));
        t = std::max(t, DB->ReadFieldAsDateTime(
                            QStringLiteral("select Max(LastChanged) from TaskFieldFullView where ItemType=4")));
        t = std::max(t, DB->ReadFieldAsDateTime(
                            QStringLiteral("select Max(LastChanged) from ToDoEditView where Status=0 and idList "
                                           "in(select idToDoList from ToDoListEditView where idAccount=:P0)"),
                            idAccount));
        need = t.Value() - LastSync(QStringLiteral("ToDoLastSync")).Value() > CalOneSecond;
    }
    if (!need) {
        LoadPairs();
        need = LocalItemsChanged(*DB, itToDo, *ToDoPairs, idAccount);
    }
    return need;
}

bool TCalendarSyncThread::TRun::EventsNeedSync() {
    if (!Events) return false;
    bool need = W.FTaskCTags.Lines() != W.FTaskNewCTags.Lines();
    if (!need) {
        const TDateTime t = DB->ReadFieldAsDateTime(
            QStringLiteral("select Max(LastChanged) from TaskEditView where Status=0 and Calendar in(select "
                           "idCalendar from CalendarEditView where idAccount=:P0)"),
            idAccount);
        need = t.Value() - LastSync(QStringLiteral("TaskLastSync")).Value() > CalOneSecond;
    }
    if (!need) {
        LoadPairs();
        need = LocalItemsChanged(*DB, itTask, *EventPairs, idAccount);
    }
    return need;
}

// Which of the listed items are paired events and to-dos, asked by their ids.
void TCalendarSyncThread::TRun::LookUpPaired(TCDCalendar& Client, std::unordered_set<qint64>& PairedEvents,
                                            std::unordered_set<qint64>& PairedToDos) {
    for (int from = 0; from < Client.ItemsCount(); from += CalLookUpInOne) {
        const int n = std::min(CalLookUpInOne, Client.ItemsCount() - from);
        QString sql = QStringLiteral("select idRecord,idDatabase ") + PairsOf +
                      QStringLiteral("%1 and idRecord in(").arg(CloudLayout::SubKeyEvents);
        for (int k = 0; k < n; ++k) sql += (k ? QStringLiteral(",:P%1") : QStringLiteral(":P%1")).arg(k);
        sql += QStringLiteral(") union all select idRecord,idDatabase ") + PairsOf +
               QStringLiteral("%1 and idRecord in(").arg(CloudLayout::SubKeyToDos);
        for (int k = 0; k < n; ++k) sql += (k ? QStringLiteral(",:P%1") : QStringLiteral(":P%1")).arg(n + k);
        sql += u')';
        TSQL& query = *DB->PrepareReadSQL(sql);
        for (int k = 0; k < n; ++k) {
            const qint64 id = TextHash64(Client.GetItem(from + k)->ID());
            query.Params()[k].SetAsInt64(id);
            query.Params()[n + k].SetAsInt64(id);
        }
        query.ExecQuery();
        while (!query.Eof()) {
            (query.Fields(1).AsInteger() == CloudLayout::SubKeyEvents ? PairedEvents : PairedToDos)
                .insert(query.Fields(0).AsInt64());
            query.Next();
        }
        query.Close();
    }
}

// The listed items of a client: the paired ones become events or to-dos,
// the others are fetched (or, from the program, deleted). False when cancelled.
bool TCalendarSyncThread::TRun::ReadListed(TCDCalendar& Client) {
    std::unordered_set<qint64> pairedEvents, pairedToDos;
    if (!PairsLoaded && Client.ItemsCount() > CalLookUpAtMost) LoadPairs();
    if (!PairsLoaded) LookUpPaired(Client, pairedEvents, pairedToDos);
    auto isPaired = [&](TSyncInfoList& Pairs, const std::unordered_set<qint64>& Found, qint64 r) {
        return PairsLoaded ? Pairs.IndexOfSyncInfo(r, false) >= 0 : Found.count(r) > 0;
    };
    for (int i = 0; i < Client.ItemsCount(); ++i) {
        TCDItem* item = Client.GetItem(i);
        const qint64 r = TextHash64(item->ID());
        // The copy takes the listed id too, not the random one of a new item.
        if (isPaired(*EventPairs, pairedEvents, r)) {
            TCDEvent* e = Client.NewEvent();
            e->Assign(*item);
            e->SetUID(item->UID());
        } else if (isPaired(*ToDoPairs, pairedToDos, r)) {
            TCDTask* t = Client.NewTask();
            t->Assign(*item);
            t->SetUID(item->UID());
        } else if (Direction != sdFromVexa) {
            item->GetOnNextMultiget = true;
        } else if (DeleteItems) {
            LogText(QStringLiteral("DeleteItem ") + item->ID());
            item->Delete(true);
        }
    }
    return !Cancelled();
}

void RegisterCalendarWorker() {
    TCloudWorkers::Register(cwCalendars, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TCalendarSyncThread>(Manager));
    });
}
