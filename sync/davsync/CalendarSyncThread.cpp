/*
 * Runs the calendar part of a cloud sync: it finds the account's CalDAV collections, pairs them
 * with local calendars and to-do lists, and lists and fetches only what changed on the server.
 * ExecuteSync takes a TRun through listing the collections, pairing them and testing whether
 * events or to-dos need a run, then has each changed client list, sort, delete and fetch its
 * items. The CTags and tokens remembered from the last run, held against the new CTags, steer
 * nearly every choice. The clients in FCDCalendars stay with the worker, and the free functions
 * let other code find the right one. TBatchPairings sets the pairings right again after a batch of
 * writes of which some were refused.
 */
#include "sync/davsync/CalendarSyncThread.h"

#include "core/db/DB.h"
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
#include "sync/davsync/CloudTables.h"
#include "sync/framework/ReconcilePass.h"

#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {

// Compared exactly, capitals included, when the account keeps everything in one collection; a
// collection of this name is created when none is found.
const QLatin1StringView SharedCollectionName("VexaPlanner");
const QLatin1StringView BirthdaysPath("/contact_birthdays/");
constexpr int CalMaxThreads = 4;
// Listed items looked up by their ids (so many in one query) up to this many;
// a longer listing has the pairings read whole.
constexpr int CalLookUpAtMost = 500;
// Each id is bound twice, once for the events and once for the to-dos, so a full query carries 200
// parameters.
constexpr int CalLookUpInOne = 100;
constexpr int CalItemsInThread = 50;

// Takes off one closing slash at most: "/cal/work/" becomes "/cal/work". Collections are compared
// and hashed in this form, so both spellings mean the same one.
QString CalStripSlash(const QString& URL) {
    QString u = URL;
    if (u.endsWith(u'/')) u.chop(1);
    return u;
}

// Apart from the closing slash the match is exact: a difference in capitals or in percent encoding
// makes two addresses.
bool CalSameURL(const QString& A, const QString& B) {
    return CalStripSlash(A) == CalStripSlash(B);
}

bool HasKind(TItemTypes Types, TItemType Type) {
    return (Types & ItemTypeBit(Type)) != 0;
}

// The need tests compare the new CTag list with the remembered one line by line, so the order in
// which the server happens to list its collections must not count. Without the sort a mere
// reordering would start a full run.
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
    // A null string equals an empty one in a comparison, so a collection missing from both the old
    // and the new list counts as unchanged.
    return QString();
}

} // namespace

namespace CloudSync {

// Only the last step of the address is hashed: "/dav/cal/work/" gives the hash of "work". The key
// therefore survives a change of host or parent path, and it relies on the last step being unique
// within the account. Pairings store this value, so another way of hashing would unpair them.
qint64 CollectionID(const QString& URL) {
    const QString u = CalStripSlash(URL);
    return TextHash64(u.mid(u.lastIndexOf(u'/') + 1));
}

// Hashes the name, a bar and the colour as a decimal number, such as "Work|255", and keeps the low
// 32 bits. The result is stored in the pairing and compared by RemoteChangedTest, so a change of
// this format makes paired collections look changed on the server.
qint32 CollectionHash(const QString& Name, qint32 Color) {
    return qint32(quint32(quint64(TextHash64(Name + u'|' + QString::number(Color))) & 0xFFFFFFFFu));
}

qint32 CollectionHash(const TCDCollection& Collection) {
    return CollectionHash(Collection.Name(), qint32(Collection.CalendarColor()));
}

// The platform's quoted comma list: blanks and commas separate entries
// unless the entry stands in double quotes (inner quotes doubled).
QStringList ReadCommaText(const QString& Text) {
    // The text a=1,"b c=2" gives the two entries a=1 and b c=2. An unquoted entry ends at the
    // first blank or comma.
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (i < n) {
        while (i < n && (Text[i] == u' ' || Text[i] == u',')) ++i;
        // Separators at the end of the text finish the reading here and add no empty entry.
        if (i >= n) break;
        QString entry;
        if (Text[i] == u'"') {
            ++i;
            while (i < n) {
                if (Text[i] == u'"') {
                    // Two quotes in a row inside a quoted entry stand for one quote of its text;
                    // this must be tested before a single quote is taken as the closing one.
                    if (i + 1 < n && Text[i + 1] == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    // The closing quote is dropped, but what follows it up to the next comma still
                    // joins the entry. A quote that is never closed runs to the end of the text.
                    ++i;
                    break;
                }
                entry += Text[i++];
            }
            while (i < n && Text[i] != u',') entry += Text[i++];
        } else {
            while (i < n && Text[i] != u',' && Text[i] != u' ') entry += Text[i++];
        }
        // An unquoted entry has at least one character here, so only a quoted one can be empty.
        out << entry;
    }
    return out;
}

// The counterpart of ReadCommaText, which gives back the same non-empty lines. Quotes are set only
// where a blank, comma or quote needs them: say "hi" is written as "say ""hi""".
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

// Finds items created or deleted locally, which the callers' tests of change times can miss; edits
// are not looked for here. Events whose idParent names another event are left out, so the pairings
// are expected to hold none of those either. A type other than event or to-do is not limited to
// the account.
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
    // Equal counts alone prove nothing: with one item deleted and another added both sides may be
    // 10, and the loop then finds the pairing whose local item is gone. Unpaired additions alone
    // show in the count.
    if (items.Count() != Pairings.Count()) return true;
    for (qsizetype i = 0; i < Pairings.Count(); ++i)
        if (items.IndexOfItem(Pairings.Get(i)->idLocalRecord()) < 0) return true;
    return false;
}

// Null when the manager has no such worker or when it is of another class, so callers must test
// the result.
TCalendarSyncThread* CalendarWorker(TOwnCloudSyncThread& Manager) {
    return dynamic_cast<TCalendarSyncThread*>(Manager.Worker(cwCalendars));
}

// Chooses where a new item goes: the sole client, else the client of the collection its container
// is paired with, else the first one. Null comes back only when there are no clients at all. The
// loop can stop before index 0, because the first client is the fallback anyway, and so the
// unsigned counter never wraps.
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

// Parses each client's base address once and keeps its encoded path under the client's pointer. A
// base address changed later is not noticed. The id is appended directly, so the path must end in
// a slash: "/dav/work/" and "42" give "/dav/work/42" and then the extension.
QString TPlaceholderHRefs::HRef(const TCDCalendar& Client, const QString& IDStr) {
    auto path = FPaths.find(&Client);
    if (path == FPaths.end()) path = FPaths.emplace(&Client, QUrl(Client.BaseURL()).path(QUrl::FullyEncoded)).first;
    return path->second + IDStr + Client.UsedExtension();
}

// Goes from a calendar or list to its client through the pairing of the collection. Unlike
// ClientForNewItem it has no first-client fallback: an unpaired container, or one whose collection
// has no client, gives null.
TCDCalendar* GetCDCalendar(TOwnCloudSyncThread& Manager, qint64 idContainer) {
    TCalendarSyncThread* worker = CalendarWorker(Manager);
    if (!worker) return nullptr;
    const auto& clients = worker->CDCalendars();
    const TItemType kind = ItemTypeOfID(idContainer);
    TSyncInfoList* pairings = nullptr;
    if (kind == itCalendar) pairings = worker->CalSyncInfo();
    else if (kind == itToDoList) pairings = worker->ListSyncInfo();
    else return nullptr;
    // There are no collection pairings when one shared collection is used or when this kind is not
    // synced; only a sole client is then an unambiguous answer.
    if (!pairings) return clients.size() == 1 ? clients.front().get() : nullptr;
    qint64 remote = 0;
    if (!pairings->FindID(idContainer, remote, true)) return nullptr;
    for (const auto& c : clients)
        if (CollectionID(c->BaseURL()) == remote) return c.get();
    return nullptr;
}

// In a listing of changes an item that is left out is merely unchanged and must not be taken for
// deleted. With a full listing, or without a client, the answer is false and absence keeps its
// usual meaning.
bool IsNotReported(TOwnCloudSyncThread& Manager, qint64 idContainer, const QString& ID) {
    TCDCalendar* client = GetCDCalendar(Manager, idContainer);
    return client && client->ChangesOnly() && !client->IsReported(ID);
}


// Gives the item an id that no other item claimed through this object has. The lock covers both
// the test and the insertion, so two threads cannot take the same id. Ids already on the server
// are not known here. The loop relies on the item's ID following its HRef.
void TNewItemIDs::Claim(TCDItem& Item) {
    std::lock_guard lock(FLock);
    while (FTaken.contains(Item.ID())) {
        // Only the file name is replaced: for "/cal/42.ics" the folder "/cal/" and the ending
        // ".ics" stay, and "42" gives way to the current time and a random number.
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

// To be called while the row still holds its values, since Mend adds the pairing again from them
// if the server refuses the deletion. A second call for the same item replaces the first.
void TBatchPairings::Deleted(const TCDItem& Item, const TSyncInfo& Row) {
    FDeleted[&Item] = DataOf(Row);
}

// To be called before the row takes the ids of the new resource. try_emplace keeps the first note,
// so a row moved twice can still go back to where it began. From is the old resource, whose own
// success or failure decides in Mend.
void TBatchPairings::Moving(const TSyncInfo& Row, const TCDItem& From) {
    FMoved.try_emplace(&Row, &From, DataOf(Row));
}

// Sends the batches of all clients even when one of them raises. The first exception is returned
// and not thrown, so that the caller can mend the pairings before it raises it again; null means
// that none was raised.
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
            // An item is recorded once, however often Store is called; the second list keeps the
            // order in which the failures were found.
            if ((item->ToStore || item->ToDelete) && FFailed.insert(item).second) FFailedOrder.push_back(item);
        }
    }
    return first;
}

// Brings the pairings in line with what the server accepted, so it has to follow Store and precede
// the writing of the pairings. A refused deletion gets its row back, a refused new item loses its
// row, a refused move returns to the old resource or is dropped, and a refused update is no longer
// marked as changed.
void TBatchPairings::Mend() {
    // Rows to forget (false) or to remove from the table (true).
    std::vector<std::pair<qsizetype, bool>> drop;
    for (const TCDItem* item : FFailedOrder) {
        if (auto d = FDeleted.find(item); d != FDeleted.end()) {
            const TRowData& r = d->second;
            // The item is still on the server; without its row it would look like an unpaired one
            // in the next run.
            FPairings.Add(r.idRecord, r.idLocalRecord, r.Hash, r.IDStr, r.ID2Str);
            continue;
        }
        // A refused deletion without a noted row, such as that of the old resource in a move, has
        // nothing of its own to mend. The move is settled through its new resource below, which
        // looks the old one up in FFailed.
        if (item->ToDelete) continue;
        const qsizetype at = FPairings.IndexOfSyncInfo(TextHash64(item->ID()), false);
        if (at < 0) continue;
        TSyncInfo* row = FPairings.Get(at);
        if (row->IsNew) {
            // The server never took this new item, so the pairing is forgotten and the next run
            // meets the local item unpaired. The index is only noted here, since removing the row
            // now would shift the rows behind it.
            drop.emplace_back(at, false);
        } else if (auto m = FMoved.find(row); m != FMoved.end()) {
            if (FFailed.count(m->second.first)) {
                // Both requests refused: the row stays on the old resource.
                const TRowData& old = m->second.second;
                row->SetidRecord(old.idRecord);
                row->SetIDStr(old.IDStr);
                row->SetID2Str(old.ID2Str);
                row->SetHash(old.Hash);
                // Cleared after the setters, since the row again holds the values it had before
                // the move.
                row->Changed = false;
            } else {
                // The old resource is gone and the new one was refused, so the row names nothing
                // on the server and leaves the table as well.
                drop.emplace_back(at, true);
            }
        } else {
            // A refused update of an item paired earlier: the write must not be recorded as done.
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
    // Called here and not left to the base class, whose destructor runs only when the members of
    // this class are already destroyed.
    Finish();
}

// Searches from the last client, so the one added latest wins. The client remains owned by
// FCDCalendars, and the pointer ends with its entry there.
TCDCalendar* TCalendarSyncThread::FindCalendarClient(const QString& URL) {
    for (auto it = FCDCalendars.rbegin(); it != FCDCalendars.rend(); ++it)
        if (CalSameURL((*it)->BaseURL(), URL)) return it->get();
    return nullptr;
}

// Makes a client with the account's login and the proxy settings; the caller still has to give it
// a base address. The callbacks hold this worker, so a client must not outlive it.
std::unique_ptr<TCDCalendar> TCalendarSyncThread::NewCDCalendar() {
    auto c = std::make_unique<TCDCalendar>();
    TThreadParam& p = ThreadParam();
    c->SetUserName(p.Login());
    c->SetPassword(p.Password());
    namespace Px = UIValues::Proxy;
    const int port = Px::Port.Get();
    const int type = Px::Type.Get();
    c->SetProxyServer(Px::Host.Get());
    // A port outside 1 to 65535 becomes 0. Without the test the conversion would wrap silently:
    // 70000 would turn into 4464.
    c->SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
    c->SetProxyUsername(Px::Username.Get());
    c->SetProxyPassword(Px::Password.Get());
    // A stored number outside the known proxy types means no proxy, so the cast never makes a
    // value the enumeration lacks.
    c->SetProxyType(type >= ptNone && type <= ptSocks5 ? TProxyType(type) : ptNone);
    if (Settings::Sync::FullLogs.Get() && ThreadManager().Log())
        c->OnLog = [this](const QString& Text) { LogText(Text); };
    // The raw pointer is captured because c itself is handed to the caller; the client's address
    // does not change when its ownership moves.
    c->OnBatchStoreProgress = [this, raw = c.get()](quint32 Current, quint32 Total, bool& Cancel) {
        BatchStoreProgress(raw, Current, Total, Cancel);
    };
    return c;
}

void TCalendarSyncThread::DeleteCollection(const QString& URL) {
    // The one shared collection holds the items of the whole account, so a request to delete it is
    // ignored.
    if (!FPerCollection && FVexaCalendar && CalSameURL(FVexaCalendar->BaseURL(), URL)) return;
    // Runs backwards, since an erased entry shifts only those behind it, which were already
    // visited. If the server's deletion raises, the client stays in the list. Pointers to an
    // erased client become invalid.
    for (qsizetype i = qsizetype(FCDCalendars.size()) - 1; i >= 0; --i) {
        if (!CalSameURL(FCDCalendars[size_t(i)]->BaseURL(), URL)) continue;
        FCDCalendars[size_t(i)]->DeleteCalendar();
        FCDCalendars.erase(FCDCalendars.begin() + i);
    }
}

// The request goes through the collection's own client; when no client has the address, nothing is
// sent and nothing is raised.
void TCalendarSyncThread::RenameCollection(const QString& URL, const QString& NewName) {
    for (const auto& c : FCDCalendars)
        if (CalSameURL(c->BaseURL(), URL)) c->RenameCalendar(NewName);
}

void TCalendarSyncThread::ChangeCollectionColor(const QString& URL, qint32 NewColor) {
    for (const auto& c : FCDCalendars)
        if (CalSameURL(c->BaseURL(), URL)) c->ChangeCalendarColor(TColor(NewColor));
}

// Fills the client's listing, from the changes since the remembered tokens where possible and
// otherwise whole. Events and to-dos remember separate states, so one collection may have to be
// asked for the changes since two different tokens.
void TCalendarSyncThread::LoadChanges(TCDCalendar& Client) {
    TThreadParam& p = ThreadParam();
    const TItemTypes types = p.ItemTypes();
    const QString url = CalStripSlash(Client.BaseURL());
    QStringList tokens;
    bool noToken = false, fullDue = false;
    auto collect = [&](const TStringList& NewCTags, const TStringList& CTags, const QString& TimeKey,
                       const TStringList& Tokens) {
        const QString key = url;
        // A kind whose CTag did not move adds no token and does not force a full listing.
        if (CalValueOf(NewCTags, key) == CalValueOf(CTags, key)) return;
        const QString timeText = p.Params().Values(TimeKey).trimmed();
        QString token;
        if (timeText.isEmpty()) {
            // Without a remembered time the old CTag serves as the token, and a full listing is
            // tried first.
            token = CalValueOf(CTags, key);
            fullDue = true;
        } else {
            token = CalValueOf(Tokens, key);
            const TDateTime at = CloudSync::ParseICalDateTime(timeText);
            // Time values count in days, so this is an age of more than five days: a token of four
            // days ago is used directly, one of six days ago only if the full listing fails with a
            // server error.
            if (TDateTime::Now().Value() - at.Value() > 5.0) fullDue = true;
        }
        // A changed kind without a token has no starting point for its changes and makes the whole
        // listing necessary. Equal tokens of both kinds are asked only once.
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
            // Only a failure within the server leads on to the listing of changes: a 504 is
            // remembered and passed over, while a 401 or 404 is raised at once.
            if (e.Status() < 500 || e.Status() > 599) throw;
            remembered = e.Message();
            LogText(QStringLiteral("LoadAllItemsETags ") + remembered + QStringLiteral(", sync-collection"));
        }
    }
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // The flag is false for the first token and true for the later ones, whose changes belong
        // to the same listing.
        if (!Client.LoadChangedItemsETags(tokens[i], i > 0)) {
            // The full listing has already failed in this call, so its error is raised instead of
            // asking for it a second time.
            if (!remembered.isEmpty()) throw EVexaError(remembered);
            LogText(QStringLiteral("sync-collection refused, LoadAllItemsETags"));
            Client.LoadAllItemsETags();
            return;
        }
    }
    LogText(QStringLiteral("sync-collection %1 changed").arg(Client.ItemsCount()));
}

// Decides for a single collection, while the need tests of TRun look at the whole account. A run
// needed only because of local edits therefore lists nothing from the server here.
bool TCalendarSyncThread::NeedsLoading(const TCDCalendar& Client, bool Events, bool ToDos) const {
    const QString url = Client.BaseURL();
    return (Events && CalValueOf(FTaskNewCTags, url) != CalValueOf(FTaskCTags, url)) ||
           (ToDos && CalValueOf(FToDoNewCTags, url) != CalValueOf(FToDoCTags, url));
}

// A collection of the account as the reconcile pass sees it: its key (the
// last step of its address), its name and colour as listed and their hash,
// which tells whether the server side changed since the pairing.
struct TCalendarSyncThread::TCollectionEntry {
    qint64 ID = 0;
    qint32 Hash = 0;
    QString URL;
    QString Name;
    qint32 Color = 0;

    static std::unique_ptr<TCollectionEntry> Of(const TCDCollection& Collection) {
        auto e = std::make_unique<TCollectionEntry>();
        e->ID = CollectionID(Collection.URL());
        e->Hash = CollectionHash(Collection);
        e->URL = Collection.URL();
        e->Name = Collection.Name();
        e->Color = qint32(Collection.CalendarColor());
        return e;
    }
};

// The calendars or to-do lists of the account against the collections of
// the events or to-dos: paired by name, created or deleted on either side
// within the direction; a paired one takes the changed side's name and
// colour, the program's when both changed. The server is written at once
// (a collection made, renamed, recoloured or deleted), so the pairings go
// into the store of the containers they pair.
template <class TList, class TContainer> struct TCalendarSyncThread::TCollectionsPass {
    using TKind = Reconcile::TPassKind<TCollectionEntry>;

    TCalendarSyncThread& W;
    TList& Local;
    const qint32 idAccount;
    const bool ToDos;
    const TSyncDirection Direction;
    // Just before the containers were loaded: a pairing written takes the
    // later of it and its container's stamp, so an edit made meanwhile is
    // seen as one next run.
    TDateTime LoadTime{};
    // The pass's list of the collections (set when it is built).
    const TKind::TRemoteList* Listed = nullptr;

    // The cast is unchecked, so the item has to come from Local or from a pass running over it.
    static TContainer& Of(TVexaItem& Item) { return static_cast<TContainer&>(Item); }
    QString KindLog() const { return ToDos ? QStringLiteral("ToDoLists") : QStringLiteral("Calendars"); }

    void Load();
    QString Action(Reconcile::TAction Action, qint64 LocalID, const TCollectionEntry* Remote) const;
    TVexaItem* NewContainer(TCollectionEntry& Entry);
    bool Rename(TContainer& Container, TCollectionEntry& Entry);
    std::unique_ptr<TCollectionEntry> Create(TContainer& Container);
    void KeepUnchanged(const TSyncInfoList& Pairings);
    TKind Kind(TSyncInfoList& Pairings);
};

// From the program without a container, one is made for the collection to hold.
template <class TList, class TContainer> void TCalendarSyncThread::TCollectionsPass<TList, TContainer>::Load() {
    LoadTime = TDateTime::Now();
    Local.LoadAccount(idAccount);
    // In the other directions an account without containers stays empty here and receives them
    // from its collections.
    if (Local.Count() > 0 || Direction != sdFromVexa) return;
    TContainer* made = static_cast<TContainer*>(Local.AddNew());
    made->SetidAccount(idAccount);
    Local.Store(false);
}

template <class TList, class TContainer>
QString TCalendarSyncThread::TCollectionsPass<TList, TContainer>::Action(Reconcile::TAction Action, qint64 LocalID,
                                                                         const TCollectionEntry* Remote) const {
    using A = Reconcile::TAction;
    // Remote is null for an action that has no collection; its address and name are then empty in
    // the log line.
    const QString url = Remote ? Remote->URL : QString();
    const QString name = Remote ? Remote->Name : QString();
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("Delete1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("Delete2 ") + name;
    case A::UnpairedDeleted: return QStringLiteral("Delete3 ") + name;
    case A::Matched: return QStringLiteral("Add1 %1  ").arg(LocalID) + url;
    case A::NewLocal: return QStringLiteral("Add3 ") + url;
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal: return QStringLiteral("Copy2 ") + url;
    case A::NewDeleted: {
        TVexaItem* c = Local.FindItem(LocalID);
        return QStringLiteral("Delete4 ") + (c ? Of(*c).GetName() : QString());
    }
    default: return QString();
    }
}

// A container for a collection no container of its name was waiting for;
// the birthdays the server makes of the contacts are read-only.
template <class TList, class TContainer>
TVexaItem* TCalendarSyncThread::TCollectionsPass<TList, TContainer>::NewContainer(TCollectionEntry& Entry) {
    // Sets only the account and, for a calendar, the read-only mark; copying the name and colour
    // is the part of ToLocal.
    TContainer* c = static_cast<TContainer*>(Local.AddNew());
    c->SetidAccount(idAccount);
    if constexpr (std::is_same_v<TContainer, TCalendar>) c->SetReadOnly(Entry.URL.contains(BirthdaysPath));
    return c;
}

// The container's name and colour go to its collection: only what differs is sent.
template <class TList, class TContainer>
bool TCalendarSyncThread::TCollectionsPass<TList, TContainer>::Rename(TContainer& Container,
                                                                      TCollectionEntry& Entry) {
    // Both comparisons need the entry's listed values, so the entry is updated only afterwards. If
    // a request raises, the entry still tells what the server was known to have.
    if (Container.GetName() != Entry.Name) W.RenameCollection(Entry.URL, Container.GetName());
    if (Container.Color() != Entry.Color) W.ChangeCollectionColor(Entry.URL, Container.Color());
    Entry.Name = Container.GetName();
    Entry.Color = Container.Color();
    // PairEntry stores this hash in the pairing. With the old one the next run would take the
    // program's own renaming for a change made on the server.
    Entry.Hash = CollectionHash(Entry.Name, Entry.Color);
    return true;
}

// A container no collection holds yet: its collection is made, and a
// client for the items the events or to-dos worker puts into it.
template <class TList, class TContainer>
std::unique_ptr<TCalendarSyncThread::TCollectionEntry>
TCalendarSyncThread::TCollectionsPass<TList, TContainer>::Create(TContainer& Container) {
    W.LogText(QStringLiteral("Add5 ") + Container.GetName());
    const TCDCollection made =
        W.FVexaCalendar->CreateCalendar(Container.GetName(), ToDos ? 2 : 1, TColor(Container.Color()));
    // The client lets ClientForNewItem find the new collection. Its CTag is not in the lists read
    // before, so for an address not remembered either both values are empty and NeedsLoading skips
    // it.
    auto client = W.NewCDCalendar();
    client->SetBaseURL(made.URL());
    W.FCDCalendars.push_back(std::move(client));
    return TCollectionEntry::Of(made);
}

// The containers whose paired collection kept its CTag: the item workers
// leave their items alone. Pairings made in this run do not count.
template <class TList, class TContainer>
void TCalendarSyncThread::TCollectionsPass<TList, TContainer>::KeepUnchanged(const TSyncInfoList& Pairings) {
    QStringList& noChange = ToDos ? W.FListNoChange : W.FCalNoChange;
    const TStringList& oldTags = ToDos ? W.FToDoCTags : W.FTaskCTags;
    const TStringList& newTags = ToDos ? W.FToDoNewCTags : W.FTaskNewCTags;
    for (const auto& e : *Listed) {
        const qsizetype at = Pairings.IndexOfSyncInfo(e->ID, false);
        // The items of a collection paired only now have not been synced yet, so an equal CTag
        // says nothing about them.
        if (at < 0 || Pairings.Get(at)->IsNew) continue;
        TVexaItem* c = Local.FindItem(Pairings.Get(at)->idLocalRecord());
        if (c && CalValueOf(oldTags, e->URL) == CalValueOf(newTags, e->URL)) noChange << QString::number(c->idItem());
    }
}

template <class TList, class TContainer>
typename TCalendarSyncThread::TCollectionsPass<TList, TContainer>::TKind
TCalendarSyncThread::TCollectionsPass<TList, TContainer>::Kind(TSyncInfoList& Pairings) {
    // The functions hold this pass and the pairings by reference, so both must outlive the run
    // that uses the kind.
    TKind k;
    k.LogLine = [this](const QString& Line) { W.LogText(Line); };
    k.Name = QStringLiteral("Sync ") + KindLog();
    k.CountText = KindLog() + QStringLiteral("Count=");
    k.PairCountText = QStringLiteral("SyncInfoCount=");
    k.RemoteCountText = QStringLiteral("ItemInfoCount=");
    k.NewCountText.clear();
    k.StoreText = KindLog() + QStringLiteral("Store");
    k.EditedText = KindLog() + QStringLiteral("EditedMeanwhile");
    k.KindKey = ToDos ? CloudLayout::SubKeyToDoListCollections : CloudLayout::SubKeyCalendars;
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.LocalWins = true;
    // From the program an unpaired collection of events is left alone (the
    // account may keep others), one of to-dos is deleted.
    k.DeleteUnpairedRemote = ToDos;
    k.Stop = [this](int Step) { return W.Checkpoint(Step); };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TCollectionEntry* Remote, qint64) {
        return Action(A, LocalID, Remote);
    };
    k.LoadLocal = [this](TVexaItemList&) { Load(); };
    k.BuildRemote = [this](TKind::TRemoteList& Remote) {
        // KeepUnchanged reads the list through this pointer, so it can run only after the remote
        // side has been built and while the pass still holds it.
        Listed = &Remote;
        for (const auto& c : W.FVexaCalendar->Calendars())
            if (ToDos ? c->SupportVTODO() : c->SupportVEVENT()) Remote.push_back(TCollectionEntry::Of(*c));
    };
    // Names pair only when they are exactly equal; "Work" and "work" remain two different
    // containers.
    k.Matches = [this](TVexaItem& L, TCollectionEntry& Remote) { return Of(L).GetName() == Remote.Name; };
    k.RemoteChangedTest = [](const TCollectionEntry& Remote, const TSyncInfo& Pair) {
        return Remote.Hash != Pair.Hash();
    };
    k.ToLocal = [this](TCollectionEntry& Remote, TVexaItem& L, bool) {
        Of(L).SetName(Remote.Name);
        Of(L).SetColor(Remote.Color);
    };
    k.WriteRemote = [this](TVexaItem& L, TCollectionEntry& Remote) { return Rename(Of(L), Remote); };
    k.NewLocalFor = [this](TVexaItemList&, TCollectionEntry& Remote) { return NewContainer(Remote); };
    k.CreateRemoteEntry = [this](TVexaItem& L) { return Create(Of(L)); };
    k.DeleteRemote = [this](TCollectionEntry& Remote) { W.DeleteCollection(Remote.URL); };
    k.PairWritten = [this](TSyncInfo& Pair, TVexaItem& L) {
        // With a load at 10:00 and a container last changed at 9:00 the stamp becomes 10:00, and
        // an edit at 10:01 is later than it. A container with a stamp after the load keeps its own
        // time, so that change is not seen again.
        Pair.SetStoreStamp(std::max(L.LastChanged(), LoadTime));
    };
    k.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TCollectionEntry& Remote) { Pair.SetHash(Remote.Hash); };
    k.StoreLocal = [this](TVexaItemList&) { Local.Store(true); };
    k.AfterStep = [this, &Pairings](int Step) {
        if (Step == 5) KeepUnchanged(Pairings);
        if (Step == 7) NextStatusStep();
    };
    return k;
}

template <class TList, class TContainer>
void TCalendarSyncThread::SyncCollections(TDB& DB, qint32 idAccount, TSyncInfoList& Pairings, bool ToDos) {
    TList local(DB);
    TCollectionsPass<TList, TContainer> pass{*this, local, idAccount, ToDos, ThreadParam().Direction()};
    Reconcile::TReconcileRun<TCollectionEntry, ::TSyncItems> run(ThreadParam());
    run.Pass(pass.Kind(Pairings), local, Pairings).Run();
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
    // Stays 1 with the one shared collection; ListCollections puts the account's own id here when
    // each calendar or list has a collection.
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
    // Needs the two lists that ExecuteSync creates after the collections are paired. Later calls
    // do nothing, so the rows are read once per run.
    void LoadPairs() {
        if (PairsLoaded) return;
        EventPairs->Load(W.idDevice(), CloudLayout::SubKeyEvents);
        ToDoPairs->Load(W.idDevice(), CloudLayout::SubKeyToDos);
        PairsLoaded = true;
    }
    bool AnyPair(qint32 SubKey) const {
        // PairsOf ends in "idDatabase=", which the parameter completes. The query asks for a
        // constant 1 from one row at most, so no pairing has to be read.
        return DB->ReadFieldAsInteger(QStringLiteral("select first 1 1 ") + PairsOf + QStringLiteral(":P0"), SubKey) == 1;
    }
    // Without a stored value the default time comes back, so that a recorded local change counts
    // as later.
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
    // The order is fixed: the first step makes the clients and reads the new CTags, and the second
    // opens the database, compares these with the remembered ones and pairs the collections.
    // Everything below needs the database.
    if (!run.ListCollections() || !run.SyncCollectionPairs()) return;

    TThreadParam& p = ThreadParam();
    run.EventPairs = std::make_unique<TSyncInfoList>(*FDB, p.SyncType());
    run.ToDoPairs = std::make_unique<TSyncInfoList>(*FDB, p.SyncType());
    run.PairsOf = QStringLiteral("from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=")
                      .arg(int(p.SyncType()))
                      .arg(idDevice());
    // Without a single pairing the remembered state is worthless. With the CTags forgotten a
    // collection that has one counts as changed, and with no token LoadChanges lists it whole
    // instead of asking for changes alone.
    if (!run.AnyPair(CloudLayout::SubKeyEvents)) {
        FTaskCTags.Clear();
        FTaskTokens.Clear();
    }
    if (!run.AnyPair(CloudLayout::SubKeyToDos)) {
        FToDoCTags.Clear();
        FToDoTokens.Clear();
    }

    TOwnCloudSyncThread& m = ThreadManager();
    // Both tests run before the return, since the manager gets an answer for each kind.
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
        // ReadListed has to come first, because it decides which of the listed items are to be
        // deleted and which are to be fetched.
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
        // Holds a copy of the collection, so the rest of the step depends neither on the account's
        // list nor on whether the collection was found or just created. The search runs from the
        // end, so the last one of that name wins.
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
        // Events and to-dos share the collection, so its one CTag stands for both kinds.
        W.FToDoNewCTags.Assign(W.FTaskNewCTags);
        // Ownership moves into the list, but FVexaCalendar still points to the same client. It is
        // valid only as long as that entry stays, which the guard in DeleteCollection sees to.
        W.FCDCalendars.push_back(std::move(W.FVexaCalendarOwned));
    } else {
        for (const auto& c : account.Calendars()) {
            auto client = W.NewCDCalendar();
            client->SetBaseURL(c->URL());
            W.FCDCalendars.push_back(std::move(client));
            // A collection that takes both events and to-dos enters both lists. One that takes
            // neither still gets a client, but with no CTag recorded in either list.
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
        // The shared collection has no container id of its own, so "0" marks all its events, or
        // below all its to-dos, as unchanged on the server.
        if (CalValueOf(W.FTaskCTags, url) == CalValueOf(W.FTaskNewCTags, url)) W.FCalNoChange << QStringLiteral("0");
        if (CalValueOf(W.FToDoCTags, url) == CalValueOf(W.FToDoNewCTags, url)) W.FListNoChange << QStringLiteral("0");
    } else {
        if (Events) {
            // Made only for a kind that is synced; for the other kind the pointer stays null,
            // which GetCDCalendar allows for.
            W.FCalSyncInfo = std::make_unique<TSyncInfoList>(*DB, P.SyncType());
            W.SyncCollections<TCalendarList, TCalendar>(*DB, idAccount, *W.FCalSyncInfo, false);
            if (Cancelled()) return false;
        }
        if (ToDos) {
            W.FListSyncInfo = std::make_unique<TSyncInfoList>(*DB, P.SyncType());
            W.SyncCollections<TToDoListInfoList, TTreeInfo>(*DB, idAccount, *W.FListSyncInfo, true);
            if (Cancelled()) return false;
        }
    }
    // The ids are sorted as text, so "10" comes before "9"; a search that relies on the order must
    // compare them as text too.
    std::sort(W.FCalNoChange.begin(), W.FCalNoChange.end());
    std::sort(W.FListNoChange.begin(), W.FListNoChange.end());
    return true;
}

// Time values count in days, hence one second as a fraction of a day.
constexpr double CalOneSecond = 1.0 / 86400.0;

// Changed collections, or local to-dos, lists or their fields changed since the last run.
bool TCalendarSyncThread::TRun::ToDosNeedSync() {
    // The tests go from cheap to costly: the CTags in memory, then the latest change times, and
    // only when both show nothing the whole pairings against the local items.
    if (!ToDos) return false;
    bool need = W.FToDoCTags.Lines() != W.FToDoNewCTags.Lines();
    if (!need) {
        // Takes the latest stamp of all lists and to-do fields, whatever their account; only the
        // to-dos in the third query are limited to this one.
        TDateTime t = DB->ReadFieldAsDateTime(QStringLiteral("select Max(LastChanged) from ToDoListEditView"));
        t = std::max(t, DB->ReadFieldAsDateTime(
                            QStringLiteral("select Max(LastChanged) from TaskFieldFullView where ItemType=4")));
        t = std::max(t, DB->ReadFieldAsDateTime(
                            QStringLiteral("select Max(LastChanged) from ToDoEditView where Status=0 and idList "
                                           "in(select idToDoList from ToDoListEditView where idAccount=:P0)"),
                            idAccount));
        // The last sync time is kept as iCalendar text, which has whole seconds. A stamp up to one
        // second later is therefore not taken for a new change, while one two seconds later is.
        need = t.Value() - LastSync(QStringLiteral("ToDoLastSync")).Value() > CalOneSecond;
    }
    if (!need) {
        LoadPairs();
        // A deletion may leave no later change time behind, so the set of items is compared as
        // well.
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
    // Works in batches: 230 items make three queries, for 100, 100 and 30 ids. In the last one :P0
    // to :P29 look among the events and :P30 to :P59 among the to-dos. The second column of a
    // result row tells which of the two sets the id belongs to.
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
            // The pairings keep the hash of the resource's id as idRecord, so the listed id has to
            // be hashed the same way.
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
    // With 500 items the ids are still asked in five queries; with 501 the pairings are read
    // whole, and the clients that follow use them too, however short their listings are.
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
            // The client gets a typed item that takes over the listed data; the event test comes
            // first, so an id paired as both would become an event.
            TCDEvent* e = Client.NewEvent();
            e->Assign(*item);
            e->SetUID(item->UID());
        } else if (isPaired(*ToDoPairs, pairedToDos, r)) {
            TCDTask* t = Client.NewTask();
            t->Assign(*item);
            t->SetUID(item->UID());
        } else if (Direction != sdFromVexa) {
            // Nothing paired tells whether this item is an event or a to-do, so its content has to
            // be fetched.
            item->GetOnNextMultiget = true;
        } else if (DeleteItems) {
            // Reached only from the program to the server with DeleteItems set; without that
            // setting an unpaired item is neither fetched nor deleted.
            LogText(QStringLiteral("DeleteItem ") + item->ID());
            item->Delete(true);
        }
    }
    return !Cancelled();
}

// Must run before a manager asks for its calendar worker. CalendarWorker relies on the class made
// here: another one under the same key would make its cast return null.
void RegisterCalendarWorker() {
    TCloudWorkers::Register(cwCalendars, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TCalendarSyncThread>(Manager));
    });
}
