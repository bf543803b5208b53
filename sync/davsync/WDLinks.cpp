/*
 * Keeps a table of item links for one item kind and moves links between three forms: row numbers
 * inside caption texts, full URLs for the program, and short remote paths in the stored table. A
 * table is loaded first; texts are then read through it or add rows to it, and a later worker
 * swaps the local ids in the new rows for remote ids and uploads the result. That worker takes its
 * pairings from the item workers of the same run, waiting for their stored events, or else from
 * the database.
 */
#include "sync/davsync/WDLinks.h"

#include "core/db/DB.h"
#include "core/items/ItemLinks.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/ItemID.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextDB.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"

#include <QBuffer>
#include <QHash>

using namespace CloudSync;

// Contacts and contact groups share one word, as do password entries and groups, so the word alone
// doesn't tell the two apart. Kinds without a word give an empty string.
QString LinkModuleWord(int ItemType) {
    switch (ItemType) {
    case itContact:
    case itContGroup:
        return QStringLiteral("contacts");
    case itNote:
        return QStringLiteral("notes");
    case itTask:
        return QStringLiteral("tasks");
    case itToDo:
        return QStringLiteral("todos");
    case itMessage:
        return QStringLiteral("mails");
    case itPassEntry:
    case itPassGroup:
        return QStringLiteral("passwords");
    default:
        return QString();
    }
}

// ---- the table -------------------------------------------------------------------------------

qsizetype TWDLinkList::IndexOfLink(const QString& idItem, qint64 ID) const {
    // Row numbers are drawn per item, so a number identifies a row only together with idItem; both
    // must match.
    for (qsizetype i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->ID == ID && FItems[size_t(i)]->idItem == idItem) return i;
    return -1;
}

// The link is compared exactly, case included, so two spellings of one target get two rows.
qsizetype TWDLinkList::IndexOfLink(const QString& idItem, const QString& Link) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->idItem == idItem && FItems[size_t(i)]->Link == Link) return i;
    return -1;
}

QString TWDLinkList::GetLink(const QString& idItem, qint64 ID) const {
    // 0 stands for "no row number"; LoadLinksToURL passes it for targets that aren't numbers.
    if (ID == 0) return QString();
    const qsizetype i = IndexOfLink(idItem, ID);
    if (i < 0) return QString();
    const QString link = FItems[size_t(i)]->Link;
    return link.startsWith(u'/') ? QStringLiteral("vexa://") + FDatabaseName + link : link;
}

// Adding the same link to the same item again gives the number of the existing row, whose NonText
// flag stays as it was. A text that names one target twice therefore carries one number twice.
qint64 TWDLinkList::AddLink(const QString& idItem, const QString& Link, bool NonText) {
    const qsizetype i = IndexOfLink(idItem, Link);
    if (i >= 0) return FItems[size_t(i)]->ID;
    auto link = std::make_unique<TWDLink>();
    // Draws again until the number is positive and unused within this item, since 0 means no link
    // to GetLink.
    do link->ID = NewRandomID();
    while (link->ID <= 0 || IndexOfLink(idItem, link->ID) >= 0);
    link->idItem = idItem;
    link->Link = Link;
    link->NonText = NonText;
    // Marks the link as still in local form; TWDLinksSyncThread translates just the rows with this
    // flag.
    link->IsNew = true;
    const qint64 id = link->ID;
    FItems.push_back(std::move(link));
    FChanged = true;
    return id;
}

void TWDLinkList::DeleteLinks(const QString& idItem) {
    const auto before = FItems.size();
    std::erase_if(FItems, [&](const std::unique_ptr<TWDLink>& L) { return L->idItem == idItem; });
    // Deleting for an item without rows leaves the table unchanged, which spares an upload.
    if (FItems.size() != before) FChanged = true;
}

namespace {
// Rewrites every link target of caption markup through Map (an empty
// answer keeps the target).
QString MapLinks(const QString& Text, const std::function<QString(const QString&)>& Map) {
    TTagsList tags;
    tags.SetTagText(Text);
    // Keyed by the index of the old target, so tags sharing a target also share the new one and
    // Map runs once for it.
    QHash<quint32, TTagLink> mapped;
    for (qsizetype l = 0; l < tags.Count(); ++l) {
        TTagsLine& line = tags.Get(l);
        for (qsizetype t = 0; t < line.Count(); ++t) {
            TTag& tag = line.Get(t);
            if (tag.URL.isEmpty()) continue;
            auto it = mapped.find(tag.URL.Index);
            if (it == mapped.end()) {
                const QString target = Map(tags.TagURL(tag));
                it = mapped.insert(tag.URL.Index, target.isEmpty() ? tag.URL : tags.AddLink(target));
            }
            tag.URL = *it;
        }
    }
    return tags.GetTagText();
}
} // namespace

// A target that isn't a number, or a number without a row for this item, maps to an empty string,
// and MapLinks then keeps it as it is. Texts without a link tag skip the parsing.
QString TWDLinkList::LoadLinksToURL(const QString& idItem, const QString& Text) const {
    if (!Text.toLower().contains(QLatin1String("<a href="))) return Text;
    return MapLinks(Text, [&](const QString& Target) {
        bool ok = false;
        const qint64 number = Target.trimmed().toLongLong(&ok);
        return GetLink(idItem, ok ? number : 0);
    });
}

// Item links become row numbers, adding rows where needed; other targets, such as web addresses,
// stay in the text. A text without an item link is returned as is, without a pass through the
// markup parser.
QString TWDLinkList::StoreURLToLinks(const QString& idItem, const QString& Text) {
    if (!Text.toLower().contains(QLatin1String("vexa://"))) return Text;
    return MapLinks(Text, [&](const QString& Target) {
        return IsItemLink(Target) ? QString::number(AddLink(idItem, Target, false)) : QString();
    });
}

// Replaces the rows held so far; empty data gives an empty table. Loaded rows keep IsNew false, so
// they count as already translated, and FChanged isn't touched here.
void TWDLinkList::LoadFromBytes(const QByteArray& Data) {
    FItems.clear();
    if (Data.isEmpty()) return;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto link = std::make_unique<TWDLink>();
        link->ID = FieldInt(table, QStringLiteral("ID"));
        link->idItem = FieldText(table, QStringLiteral("idItem"));
        link->Link = FieldText(table, QStringLiteral("Link"));
        link->NonText = FieldBool(table, QStringLiteral("NonText"));
        FItems.push_back(std::move(link));
    }
}

QByteArray TWDLinkList::ToBytes() const {
    // The cells of each row below must be added in the order of these column names. IsNew isn't
    // stored, so it holds for the current run only.
    TCloudTableWriter writer(
        {QStringLiteral("ID"), QStringLiteral("idItem"), QStringLiteral("Link"), QStringLiteral("NonText")});
    for (const auto& link : FItems) {
        writer.AddInt(link->ID);
        writer.AddRaw(link->idItem);
        writer.AddText(link->Link);
        writer.AddBool(link->NonText);
        writer.EndRow();
    }
    return writer.Data();
}

void TWDLinkList::LoadFromFile(TBaseOwnCloudThread& Thread, const QString& FileName, bool Encrypt) {
    FItems.clear();
    // Reset before the download, so a download that throws leaves an empty table that doesn't
    // count as changed.
    FChanged = false;
    LoadFromBytes(Thread.DownloadTableData(FileName, Encrypt));
}

void TWDLinkList::StoreToFile(TBaseOwnCloudThread& Thread, const QString& FileName, bool Encrypt) {
    if (!FChanged && Thread.ThreadManager().OldEncrPass().isEmpty()) return;
    Thread.UploadTableData(FileName, ToBytes(), Encrypt);
    // Cleared after the upload, so an upload that throws leaves the table marked as changed.
    FChanged = false;
}

// ---- the workers -----------------------------------------------------------------------------

TWDLinksLoadThread::TWDLinksLoadThread(TOwnCloudSyncThread& ThreadManager, TWDLinkList& Links, QString WDFileName,
                                       bool Encrypt)
    : TBaseOwnCloudThread(ThreadManager), FLinks(Links), FWDFileName(std::move(WDFileName)), FEncrypt(Encrypt) {}

void TWDLinksLoadThread::ExecuteSync() {
    FLinks.LoadFromFile(*this, FWDFileName, FEncrypt);
}

TLinksSyncBaseThread::TLinksSyncBaseThread(TOwnCloudSyncThread& ThreadManager) : TBaseOwnCloudThread(ThreadManager) {}

TLinksSyncBaseThread::~TLinksSyncBaseThread() {
    // The thread must have ended before its lists go, and the loaded lists must go before the
    // database they were created on.
    Finish();
    FLoaded.clear();
    FDB.reset();
}

// Opened on first use, so a run that gets its lists from the item workers needs no connection of
// its own.
TDB& TLinksSyncBaseThread::OwnDB() {
    if (!FDB) {
        FDB = CreateDB();
        CloseWhenDone(*FDB);
    }
    return *FDB;
}

// Gives the pairing list of a slot and remembers it, so the event is waited for once per slot. The
// list belongs either to an item worker or to FLoaded; callers must not free it. False means the
// wait failed, and List is then left unset.
bool TLinksSyncBaseThread::TakeSyncInfo(int Slot, TSyncInfoList*& List) {
    if (FLists[Slot]) {
        List = FLists[Slot];
        return true;
    }
    struct TSlot {
        TItemType Kind;
        qint32 SubKey;
        TCloudWorkerKind Worker;
        bool Part; // the worker's second list (pages, groups)
    };
    static const TSlot kSlots[8] = {
        {itTask, -1, cwTasks, false},         {itToDo, -4, cwToDos, false},   {itNote, -11, cwNotes, false},
        {itNote, -12, cwNotes, true},         {itContact, -7, cwContacts, false}, {itContact, -9, cwContacts, true},
        {itPassEntry, -15, cwPasswords, false}, {itPassEntry, -16, cwPasswords, true},
    };
    const TSlot& s = kSlots[Slot];
    TOwnCloudSyncThread& manager = ThreadManager();
    if ((ThreadParam().ItemTypes() & ItemTypeBit(s.Kind)) != 0) {
        TSyncEvent* event = s.Kind == itTask       ? &manager.TasksStoredEvent()
                            : s.Kind == itToDo     ? &manager.ToDosStoredEvent()
                            : s.Kind == itNote     ? &manager.NotesStoredEvent()
                            : s.Kind == itContact  ? &manager.ContStoredEvent()
                                                   : &manager.PassStoredEvent();
        // The worker's list may be read only after its event, when its pairings have been stored.
        if (!WaitEvent(*event)) return false;
        TBaseOwnCloudThread* worker = manager.Worker(s.Worker);
        FLists[Slot] = worker ? (s.Part ? worker->PartSyncInfo() : worker->SyncInfo()) : nullptr;
    }
    // Reached with no list when the kind isn't part of this run, or when its worker is absent or
    // has no list; the stored pairings of this device and subkey serve instead.
    if (!FLists[Slot]) {
        auto list = std::make_unique<TSyncInfoList>(OwnDB(), ThreadParam().SyncType());
        list->Load(idDevice(), s.SubKey);
        FLists[Slot] = list.get();
        FLoaded.push_back(std::move(list));
    }
    List = FLists[Slot];
    return true;
}

bool TLinksSyncBaseThread::GetTaskSyncInfo(TSyncInfoList*& List) { return TakeSyncInfo(0, List); }
bool TLinksSyncBaseThread::GetToDoSyncInfo(TSyncInfoList*& List) { return TakeSyncInfo(1, List); }
bool TLinksSyncBaseThread::GetNoteSyncInfo(TSyncInfoList*& List) { return TakeSyncInfo(2, List); }
bool TLinksSyncBaseThread::GetNoteTabSyncInfo(TSyncInfoList*& List) { return TakeSyncInfo(3, List); }
bool TLinksSyncBaseThread::GetContSyncInfo(TSyncInfoList*& List) { return TakeSyncInfo(4, List); }
bool TLinksSyncBaseThread::GetContGroupSyncInfo(TSyncInfoList*& List) { return TakeSyncInfo(5, List); }
bool TLinksSyncBaseThread::GetPassSyncInfo(TSyncInfoList*& List) { return TakeSyncInfo(6, List); }
bool TLinksSyncBaseThread::GetPassGroupSyncInfo(TSyncInfoList*& List) { return TakeSyncInfo(7, List); }

TWDLinksSyncThread::TWDLinksSyncThread(TOwnCloudSyncThread& ThreadManager, TWDLinkList& Links, QString DatabaseName,
                                       QString WDFileName, bool Encrypt)
    : TLinksSyncBaseThread(ThreadManager), FLinks(Links), FDatabaseName(std::move(DatabaseName)),
      FWDFileName(std::move(WDFileName)), FEncrypt(Encrypt) {}

// Each return inside the loop leaves before StoreToFile, so a stopped run doesn't upload a
// half-translated table.
void TWDLinksSyncThread::ExecuteSync() {
    LogText(QStringLiteral("TWDLinksSyncThread.ExecuteSync %1 %2").arg(FWDFileName).arg(FLinks.Count()));
    for (qsizetype i = 0; i < FLinks.Count(); ++i) {
        TWDLink& row = *FLinks.Get(i);
        if (!row.IsNew || row.Link.isEmpty()) continue;
        // A link into another database keeps its URL.
        if (!row.Link.startsWith(u'/') && CompareTextNatural(GetItemLinkDatabase(row.Link), FDatabaseName) != 0)
            continue;
        const qint64 local = GetItemLinkID(row.Link);
        const int kind = GetItemLinkType(row.Link);
        TSyncInfoList* pairs = nullptr;
        auto remoteOf = [&](TSyncInfoList& List, qint64 Local, QString& Remote) {
            const qsizetype p = List.IndexOfSyncInfo(Local, true);
            if (p < 0) return false;
            // The text id is preferred; a pairing without one gives its number. A task paired with
            // record 57 and no text id becomes "/tasks/57".
            Remote = List.Get(p)->IDStr().isEmpty() ? QString::number(List.Get(p)->idRecord()) : List.Get(p)->IDStr();
            return true;
        };
        QString remote;
        switch (kind) {
        case itTask:
        case itToDo:
        case itContact: {
            const bool ok = kind == itTask ? GetTaskSyncInfo(pairs) : kind == itToDo ? GetToDoSyncInfo(pairs)
                                                                                     : GetContSyncInfo(pairs);
            if (!ok) return;
            if (remoteOf(*pairs, local, remote)) row.Link = u'/' + LinkModuleWord(kind) + u'/' + remote;
            break;
        }
        case itNote: {
            if (!GetNoteSyncInfo(pairs)) return;
            const QString original = row.Link;
            if (remoteOf(*pairs, local, remote)) {
                QString link = QStringLiteral("/notes/") + remote;
                // A page link carries a second id: note 12 with page 34 becomes "/notes/12/34".
                // When the page has no pairing, the link points to the note alone.
                const qint64 page = GetItemLinkSubID(original).toLongLong();
                if (page != 0) {
                    TSyncInfoList* pages = nullptr;
                    if (!GetNoteTabSyncInfo(pages)) return;
                    QString remotePage;
                    if (remoteOf(*pages, page, remotePage)) link += u'/' + remotePage;
                }
                row.Link = link;
            }
            break;
        }
        case itPassEntry:
            if (!GetPassSyncInfo(pairs)) return;
            if (remoteOf(*pairs, local, remote)) row.Link = QStringLiteral("/passwords/") + remote;
            break;
        default:
            break;
        }
    }
    FLinks.StoreToFile(*this, FWDFileName, FEncrypt);
}

