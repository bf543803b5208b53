#include "sync/davsync/NoteIconsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/NoteIcon.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "core/utils/ItemID.h"
#include "core/utils/TextDB.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WebDAVEvents.h"
#include "sync/davsync/TableRowSide.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

std::vector<std::unique_ptr<TWDNoteIcon>> ReadNoteIcons(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDNoteIcon>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    table.FieldByName(QStringLiteral("ID"));
    table.FieldByName(QStringLiteral("LastChanged"));
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDNoteIcon>();
        r->ID = FieldInt(table, QStringLiteral("ID"));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        rows.push_back(std::move(r));
    }
    return rows;
}

QByteArray WriteNoteIcons(const std::vector<const TWDNoteIcon*>& Rows) {
    TCloudTableWriter writer({QStringLiteral("ID"), QStringLiteral("LastChanged")});
    for (const TWDNoteIcon* r : Rows) {
        writer.AddInt(r->ID);
        writer.AddDate(r->LastChanged);
        writer.EndRow();
    }
    return writer.Data();
}

qint32 IconFingerprint(const QByteArray& Data) {
    if (Data.isEmpty()) return 0;
    const QByteArray digest = MD5Digest(Data.constData(), Data.size());
    qint32 value = 0;
    std::memcpy(&value, digest.constData(), sizeof value);
    return value;
}

namespace {
// What an icon's picture saves; empty for no picture.
QByteArray IconBytes(TNoteIcon& Icon) {
    if (!Icon.HasIcon()) return QByteArray();
    const TPicture& picture = Icon.Icon();
    if (!picture.HasGraphic() || picture.Image().width() <= 0) return QByteArray();
    return picture.FileData();
}
QString IconFileName(qint64 ID) {
    return QString::number(ID) + QStringLiteral(".ico");
}
} // namespace

TNoteIconsSyncThread::TNoteIconsSyncThread(TOwnCloudSyncThread& ThreadManager) : TBaseOwnCloudThread(ThreadManager) {}

TNoteIconsSyncThread::~TNoteIconsSyncThread() {
    Finish();
}

namespace {

// A record of the table as the pass sees it: its id is the remote key; the
// picture's bytes once a match by picture fetched them.
struct TNoteIconEntry : TTableEntry<TWDNoteIcon> {
    QByteArray Bytes;
    bool HaveBytes = false;
};

// What the note icons differ in on the local side of the pass.
struct TNoteIconOps {
    static qint64 ID(const TNoteIcon& Icon) { return Icon.idNoteIcon; }
    static void DeleteRow(TNoteIconList& L, qint64 ID, bool InTransaction) { L.DeleteIcon(qint32(ID), InTransaction); }
    static void StoreRow(TNoteIconList&, TNoteIcon& Icon) { Icon.Store(true); }
    static QString Title(const TNoteIcon& Icon) { return QString::number(Icon.idNoteIcon); }
    static QString Table() { return QStringLiteral("NoteIcons"); }
    static QString IDColumn() { return QStringLiteral("idNoteIcon"); }
};

using TNoteIconSide = TRowSide<TNoteIconList, TNoteIcon, TNoteIconOps>;
using TNoteIconRunList = TNoteIconSide::TList;
using TNoteIconKind = Reconcile::TPassKind<TNoteIconEntry, ::TSyncItems, TNoteIconSide>;

} // namespace

// The note icons' side of the reconcile pass: the table's records with
// their pictures in the folder, the transfers, the matching rule (built-in
// ids, else the picture) and the newer-wins change rule.
struct TNoteIconsSyncThread::TRun {
    TNoteIconsSyncThread& W;
    const TSyncDirection Direction;
    const TDateTime LoadTime;
    const QString TableName = CloudLayout::FileName(CloudLayout::ckNoteIcons);
    const QString FolderName = QString::fromLatin1(CloudLayout::Table(CloudLayout::ckNoteIcons).Folder);
    std::unique_ptr<TNoteIconList> L;
    TNoteIconRunList Local;
    std::vector<std::unique_ptr<TWDNoteIcon>> R;
    // Declared before the client: the client (which cancels and waits for
    // its transfers) goes first.
    std::vector<std::unique_ptr<QIODevice>> Streams;
    std::unique_ptr<TWebDAV> Client;
    TWDObject* Folder = nullptr;
    bool RChanged = false;
    std::unordered_set<const TWDNoteIcon*> Removed;
    std::unordered_set<qint64> UsedIDs;
    // The records whose picture is there (or built in), in the table's order.
    std::vector<TWDNoteIcon*> Kept;
    // Fingerprints of the new local icons, made when first compared.
    std::unordered_map<const TNoteIcon*, qint32> LocalPrints;
    // The icons this run made from records: their pictures come with the transfers.
    std::unordered_set<const TNoteIcon*> Fresh;
    // The pairings written, stamped again once the pictures came.
    std::vector<std::pair<TSyncInfo*, TNoteIcon*>> Written;
    bool TransfersDone = false;
    // Whether the paired record at hand changed: the log line says which side led.
    bool RemoteLed = false;
    // The match at hand copied the icon to the record.
    bool MatchUp = false;

    TRun(TNoteIconsSyncThread& Worker, TDB& DB)
        : W(Worker), Direction(Worker.ThreadParam().Direction()), LoadTime(TDateTime::Now()),
          L(std::make_unique<TNoteIconList>(DB)), Local{*L, {}} {}
    // A run broken off with transfers still queued: the client cancels and
    // waits for them before the icons they write into go.
    ~TRun() { Client.reset(); }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    TNoteIconKind Kind();
    void ReadTable();
    void ListFolder();
    void TakeRecords();
    void BuildRemote(TNoteIconKind::TRemoteList& Remote);
    void Download(TWDNoteIcon& r, TNoteIcon& icon, const QByteArray* Known);
    void Upload(TNoteIcon& icon, TWDNoteIcon& r);
    void DropRemote(TWDNoteIcon& r);
    qint32 LocalPrint(TNoteIcon* Icon) {
        auto it = LocalPrints.find(Icon);
        if (it == LocalPrints.end()) it = LocalPrints.emplace(Icon, IconFingerprint(IconBytes(*Icon))).first;
        return it->second;
    }
    const QByteArray& RemoteBytes(TNoteIconEntry& Entry);
    bool Matches(TNoteIcon& Icon, TNoteIconEntry& Entry);
    void OnMatch(TNoteIcon& Icon, TNoteIconEntry& Entry);
    TNoteIcon* NewIcon(TNoteIconEntry& Entry);
    void CopyDown(TNoteIconEntry& Entry, TNoteIcon& Icon);
    void CopyUp(TNoteIcon& Icon, TNoteIconEntry& Entry);
    qint64 CreateRecord(TNoteIcon& Icon);
    void AfterTransfers();
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
    Reconcile::TBatchResult UploadTable();
};

void TNoteIconsSyncThread::TRun::ReadTable() {
    R = ReadNoteIcons(W.DownloadTableData(TableName, false));
    W.LogText(QStringLiteral("WDNoteIcons.Count %1").arg(R.size()));
}

void TNoteIconsSyncThread::TRun::ListFolder() {
    Client = W.NewFilesClient();
    Client->OnDoneDefault = &TWebDAVEvents::ProgressDone;
    Folder = W.ListFilesFolder(*Client, FolderName, W.ThreadManager().WDBaseURL() + FolderName + u'/');
}

// The records whose picture is there (or built in); the others leave the table.
void TNoteIconsSyncThread::TRun::TakeRecords() {
    for (const auto& rp : R) {
        TWDNoteIcon* r = rp.get();
        UsedIDs.insert(r->ID);
        r->Icon = Folder->FindChildObject(IconFileName(r->ID));
        if (r->Icon && r->Icon->IsFolder()) r->Icon = nullptr;
        if (r->Icon || r->ID < 100) {
            Kept.push_back(r);
        } else {
            Removed.insert(r);
            RChanged = true;
        }
    }
    W.LogText(QStringLiteral("WDNoteIcons.Count %1").arg(Kept.size()));
}

void TNoteIconsSyncThread::TRun::BuildRemote(TNoteIconKind::TRemoteList& Remote) {
    for (const TNoteIcon* icon : Local.Items) UsedIDs.insert(icon->idNoteIcon);
    AddLastOfEachID(Kept, Remote);
}

void TNoteIconsSyncThread::TRun::Download(TWDNoteIcon& r, TNoteIcon& icon, const QByteArray* Known) {
    if (!r.Icon) return;
    if (Known) {
        if (Known->size() > CloudPictureLimit) {
            W.LogText(QStringLiteral("Picture too large ") + r.Icon->FileName());
            icon.SetIconData(QByteArray());
        } else {
            icon.SetIconData(*Known);
        }
        return;
    }
    W.LogText(QStringLiteral("DownloadBegin ") + r.Icon->FileName());
    auto stream = std::make_unique<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    QBuffer* s = stream.get();
    Streams.push_back(std::move(stream));
    r.Icon->DownloadFile(s, &icon, false);
}

void TNoteIconsSyncThread::TRun::Upload(TNoteIcon& icon, TWDNoteIcon& r) {
    const QByteArray data = IconBytes(icon);
    if (!data.isEmpty()) {
        auto stream = std::make_unique<QBuffer>();
        stream->setData(data);
        stream->open(QIODevice::ReadOnly);
        QBuffer* s = stream.get();
        Streams.push_back(std::move(stream));
        if (r.Icon) {
            r.Icon->UpdateFile(s, nullptr, false);
        } else {
            W.LogText(QStringLiteral("UploadBegin ") + IconFileName(r.ID));
            r.Icon = Folder->UploadNewFile(IconFileName(r.ID), *s, nullptr, false);
        }
    } else if (r.Icon) {
        r.Icon->Delete(true);
        r.Icon = nullptr;
    }
    r.LastChanged = icon.LastChanged;
    RChanged = true;
}

void TNoteIconsSyncThread::TRun::DropRemote(TWDNoteIcon& r) {
    if (r.Icon) r.Icon->Delete(true);
    r.Icon = nullptr;
    Removed.insert(&r);
    RChanged = true;
}

// A custom record's picture, fetched at once the first time it is asked for.
const QByteArray& TNoteIconsSyncThread::TRun::RemoteBytes(TNoteIconEntry& Entry) {
    if (!Entry.HaveBytes) {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        Entry.Row->Icon->DownloadFile(&stream, nullptr, true);
        Entry.Bytes = stream.data();
        Entry.HaveBytes = true;
    }
    return Entry.Bytes;
}

// A built-in icon by its id, a custom one by its picture.
bool TNoteIconsSyncThread::TRun::Matches(TNoteIcon& Icon, TNoteIconEntry& Entry) {
    if (Entry.Row->ID < 100) return Icon.idNoteIcon == Entry.Row->ID;
    if (!Entry.Row->Icon) return false;
    return LocalPrint(&Icon) == IconFingerprint(RemoteBytes(Entry));
}

// The newer side goes over; both equal only pair.
void TNoteIconsSyncThread::TRun::OnMatch(TNoteIcon& Icon, TNoteIconEntry& Entry) {
    MatchUp = false;
    TWDNoteIcon& r = *Entry.Row;
    if (std::abs(Icon.LastChanged - r.LastChanged) <= ToleranceDays) {
        W.LogText(QStringLiteral("Add0 ") + Ids(Icon.idNoteIcon, Entry.ID));
    } else if (Direction == sdFromVexa || (Direction == sd2Way && Icon.LastChanged > r.LastChanged)) {
        Upload(Icon, r);
        MatchUp = true;
        W.LogText(QStringLiteral("CopyNoteIcon1 ") + Ids(Icon.idNoteIcon, Entry.ID));
    } else {
        Download(r, Icon, Entry.HaveBytes ? &Entry.Bytes : nullptr);
        W.LogText(QStringLiteral("CopyNoteIcon2 ") + Ids(Entry.ID, Icon.idNoteIcon));
    }
}

// A record without a match comes here: a built-in icon keeps its id.
TNoteIcon* TNoteIconsSyncThread::TRun::NewIcon(TNoteIconEntry& Entry) {
    TWDNoteIcon& r = *Entry.Row;
    TNoteIcon* icon = L->AddNew();
    if (r.ID < 100) icon->idNoteIcon = qint32(r.ID);
    if (r.ID >= 100 && r.Icon) RemoteBytes(Entry);
    Download(r, *icon, Entry.HaveBytes ? &Entry.Bytes : nullptr);
    Local.Items.push_back(icon);
    Fresh.insert(icon);
    UsedIDs.insert(icon->idNoteIcon);
    return icon;
}

void TNoteIconsSyncThread::TRun::CopyDown(TNoteIconEntry& Entry, TNoteIcon& Icon) {
    if (Fresh.count(&Icon)) return; // its picture is on its way
    Download(*Entry.Row, Icon, nullptr);
    W.LogText(QString::fromLatin1(RemoteLed ? "CopyNoteIcon5 " : "CopyNoteIcon9 ") + Ids(Entry.ID, Icon.idNoteIcon));
}

void TNoteIconsSyncThread::TRun::CopyUp(TNoteIcon& Icon, TNoteIconEntry& Entry) {
    Upload(Icon, *Entry.Row);
    W.LogText(QString::fromLatin1(RemoteLed ? "CopyNoteIcon4 " : "CopyNoteIcon8 ") + Ids(Icon.idNoteIcon, Entry.ID));
}

qint64 TNoteIconsSyncThread::TRun::CreateRecord(TNoteIcon& Icon) {
    // A built-in id travels as it is; a custom icon gets a free id.
    qint64 id = Icon.idNoteIcon;
    if (id >= 100) {
        do id = RandomIDFrom(100);
        while (UsedIDs.count(id) > 0);
    }
    UsedIDs.insert(id);
    auto r = std::make_unique<TWDNoteIcon>();
    r->ID = id;
    Upload(Icon, *r);
    R.push_back(std::move(r));
    return id;
}

// The queued transfers end before anything is stored; the pairings of the
// icons whose pictures came are stamped as the pictures stamped them.
void TNoteIconsSyncThread::TRun::AfterTransfers() {
    TransfersDone = W.WaitTransfers(*Client);
    if (!TransfersDone) return;
    Client.reset();
    for (const auto& [pair, icon] : Written) pair->SetStoreStamp(std::max(icon->LastChanged, LoadTime));
}

QString TNoteIconsSyncThread::TRun::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteNoteIcon1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDNoteIcon1 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDNoteIcon2 %1").arg(Key);
    case A::NewDeleted: return QStringLiteral("DeleteNoteIcon2 %1").arg(LocalID);
    case A::NewLocal: return QStringLiteral("CopyNoteIcon3 ") + Ids(Key, LocalID);
    case A::NewRemote: return QStringLiteral("CopyNoteIcon10 ") + Ids(LocalID, Key);
    default: return QString(); // the copies write their lines after their transfers are queued
    }
}

Reconcile::TBatchResult TNoteIconsSyncThread::TRun::UploadTable() {
    // The icons are stored: the notes and password workers go on.
    W.ThreadManager().NoteIconsStoredEvent().Set();
    if (RChanged) {
        const auto rows = RowsLeft(R, Removed);
        W.LogText(QStringLiteral("StoreWDNoteIcons %1").arg(rows.size()));
        W.UploadTableData(TableName, WriteNoteIcons(rows), false);
    }
    return {};
}

TNoteIconKind TNoteIconsSyncThread::TRun::Kind() {
    TNoteIconKind k;
    k.LogLine = [this](const QString& Line) { W.LogText(Line); };
    k.Name = QStringLiteral("SyncNoteIcons");
    k.CountText = QStringLiteral("NoteIcons.Count ");
    k.RemoteCountText.clear();
    k.NewCountText = QStringLiteral("New local ");
    k.PushCountText = QString();
    k.StoreText = QStringLiteral("NoteIconsStore");
    k.EditedText = QStringLiteral("NoteIconEditedMeanwhile");
    k.KindKey = CloudLayout::Table(CloudLayout::ckNoteIcons).SubKey;
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [this](int Step) {
        if (Step == 2) return W.Cancelled();
        if (Step == 7) return !TransfersDone || W.Checkpoint(7);
        return W.Checkpoint(Step);
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TNoteIconEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    k.AfterStep = [this](int Step) {
        if (Step == 1) {
            ReadTable();
            if (!W.Cancelled()) ListFolder();
            if (!W.Cancelled()) TakeRecords();
        } else if (Step == 2) {
            W.Checkpoint(4);
        } else if (Step == 6) {
            AfterTransfers();
        }
    };
    k.LoadLocal = [](TNoteIconRunList& Icons) {
        Icons.List.LoadAll();
        Icons.Items.clear();
        for (qsizetype i = 0; i < Icons.List.Count(); ++i) Icons.Items.push_back(Icons.List.Get(i));
    };
    k.BuildRemote = [this](TNoteIconKind::TRemoteList& Remote) { BuildRemote(Remote); };
    k.Matches = [this](TNoteIcon& Icon, TNoteIconEntry& Entry) { return Matches(Icon, Entry); };
    k.OnMatch = [this](TNoteIcon& Icon, TNoteIconEntry& Entry, TSyncDirection) { OnMatch(Icon, Entry); };
    k.MatchSent = [this](TNoteIcon&, TNoteIconEntry&) { return MatchUp; };
    TableStamps(k, LoadTime);
    k.Changed = [this](TNoteIcon& Icon, TNoteIconEntry& Entry, const TSyncInfo&, bool RemoteChanged, bool) {
        RemoteLed = RemoteChanged;
        return NewerWins(Direction, RemoteChanged, Icon.LastChanged, Entry.Row->LastChanged);
    };
    k.NewLocalFor = [this](TNoteIconRunList&, TNoteIconEntry& Entry) { return NewIcon(Entry); };
    k.ToLocal = [this](TNoteIconEntry& Entry, TNoteIcon& Icon, bool) { CopyDown(Entry, Icon); };
    k.ToRemote = [this](TNoteIcon& Icon, TNoteIconEntry& Entry) { CopyUp(Icon, Entry); };
    k.CreateRemote = [this](TNoteIcon& Icon) { return CreateRecord(Icon); };
    k.DeleteRemote = [this](TNoteIconEntry& Entry) { DropRemote(*Entry.Row); };
    // Stamped again once the pictures came.
    k.PairWritten = [this](TSyncInfo& Pair, TNoteIcon& Icon) {
        Pair.SetStoreStamp(std::max(Icon.LastChanged, LoadTime));
        Written.emplace_back(&Pair, &Icon);
    };
    k.SendBatch = [this] { return UploadTable(); };
    return k;
}

void TNoteIconsSyncThread::ExecuteSync() {
    TThreadParam& profile = ThreadParam();
    FDB = CreateDB();
    CloseWhenDone(*FDB);
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, profile.SyncType()));
    TRun pass(*this, *FDB);
    Reconcile::TReconcileRun<TNoteIconEntry, ::TSyncItems, TNoteIconSide> run(profile);
    run.Pass(pass.Kind(), pass.Local, *SyncInfo()).Run();
}

void RegisterNoteIconsWorker() {
    TCloudWorkers::Register(cwNoteIcons, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::make_unique<TNoteIconsSyncThread>(Manager);
    });
}
