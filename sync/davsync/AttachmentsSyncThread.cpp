/*
 * Synchronises the attachments of one item kind with the cloud, where they live as a table of
 * records and a folder of data files, each named by its record's ID. ExecuteSync builds a TRun,
 * whose Kind() hands a set of callbacks to the shared reconcile pass, and the pass calls them to
 * list, load, match, copy and store. Parents are translated through the items' pairings, so the
 * run waits until the items' worker has stored them. Copies only queue their transfers: the
 * streams must live until AfterTransfers has waited for them, and only then does downloaded data
 * enter the attachments.
 */
#include "sync/davsync/AttachmentsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/TextDB.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/TableRowSide.h"
#include "sync/framework/LoadedStamps.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryFile>
#include <QThread>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

// Empty bytes give an empty list and no error. Fields are fetched by column name, so the order of
// columns in the table does not matter. Data stays unset here; TakeRecords links each record to
// its file.
std::vector<std::unique_ptr<TWDAttachment>> ReadAttachments(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDAttachment>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    for (int i = 0; i < table.RecordCount(); ++i) {
        // Moves the table's cursor; the Field calls below read from the record it stands on.
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDAttachment>();
        r->ID = FieldInt(table, QStringLiteral("ID"));
        r->idParent = FieldInt(table, QStringLiteral("idParent"));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->FileName = FieldText(table, QStringLiteral("FileName"));
        rows.push_back(std::move(r));
    }
    return rows;
}

// The Add calls must follow the order of the column list, and the names must be those
// ReadAttachments asks for. Data is not written, since it is found again by ID.
QByteArray WriteAttachments(const std::vector<const TWDAttachment*>& Rows) {
    TCloudTableWriter writer({QStringLiteral("ID"), QStringLiteral("idParent"), QStringLiteral("LastChanged"),
                              QStringLiteral("FileName")});
    for (const TWDAttachment* r : Rows) {
        writer.AddInt(r->ID);
        writer.AddInt(r->idParent);
        writer.AddDate(r->LastChanged);
        writer.AddText(r->FileName);
        writer.EndRow();
    }
    return writer.Data();
}

namespace {
// Accepts both separators, because a name may come from any platform. TakeRecords uses this to
// tell records that may lack a data file.
bool HasFolderPart(const QString& FileName) {
    return FileName.contains(u'/') || FileName.contains(u'\\');
}
} // namespace

namespace {

using TAttachmentEntry = TTableEntry<TWDAttachment>;

// What the attachments differ in on the local side of the pass.
struct TAttachmentOps {
    static qint64 ID(const TAttachment& A) { return A.idAttachment; }
    static void DeleteRow(TAttachmentList& L, qint64 ID, bool InTransaction) { L.DeleteItem(ID, InTransaction); }
    static void StoreAll(TAttachmentList& L) { L.Store(true); }
    static QString Title(const TAttachment& A) { return A.FileName(); }
    static QString Table() { return QStringLiteral("AttachmentFullView"); }
    static QString IDColumn() { return QStringLiteral("idAttachment"); }
};

using TAttachmentSide = TRowSide<TAttachmentList, TAttachment, TAttachmentOps>;
using TAttachmentRunList = TAttachmentSide::TList;
using TAttachmentKind = Reconcile::TPassKind<TAttachmentEntry, ::TSyncItems, TAttachmentSide>;

} // namespace

// The attachments' side of the reconcile pass: the table's records with
// their data files, the transfers (downloads spooled to temporary files
// until the store), matching by file name and paired parent, and the
// newer-wins change rule. Only attachments of paired items take part.
struct TAttachmentsSyncThread::TRun {
    TAttachmentsSyncThread& W;
    const TSyncDirection Direction;
    // Taken before anything is read, and used as the lower bound for the stamps of the pairings.
    const TDateTime LoadTime;
    // Owns the attachments. Local holds plain pointers to those that take part, so it has to be
    // declared, and thus built, after this list.
    std::unique_ptr<TAttachmentList> L;
    TAttachmentRunList Local;
    std::unique_ptr<TSyncInfoList> Pairs;
    // Owns all records, including the dropped ones. Kept, Removed and the entries of the pass
    // point at them, and they stay in place when the vector grows, because it holds pointers.
    std::vector<std::unique_ptr<TWDAttachment>> R;
    // Declared before the client: the client (which cancels and waits for
    // its transfers) goes first.
    std::vector<std::unique_ptr<QIODevice>> Streams;
    std::unique_ptr<TWebDAV> Client;
    TWDObject* Folder = nullptr;
    // The spooled downloads (their files are among the streams).
    std::vector<std::pair<TAttachment*, QTemporaryFile*>> Downloads;
    // Set by each change to the records; UploadTable sends the table only if it is set.
    bool RChanged = false;
    // Dropped records are marked here and not erased from R, since entries of the pass may still
    // point at them. RowsLeft leaves them out of the upload.
    std::unordered_set<const TWDAttachment*> Removed;
    // Also holds the IDs of dropped records, so a new record cannot take the name of a file
    // deleted in this same run.
    std::unordered_set<qint64> UsedIDs;
    // The records whose data is there and whose parent is paired, in the table's order.
    std::vector<TWDAttachment*> Kept;
    // The attachments this run made from records.
    std::unordered_set<const TAttachment*> Fresh;
    // The pairings written, stamped again once the transfers ended.
    std::vector<std::pair<TSyncInfo*, TAttachment*>> Written;
    // The listing went through (the items' worker stored its pairings).
    bool Go = false;
    // Neither side has an attachment: nothing is written.
    bool Empty = false;
    // Stays false until the wait for the transfers succeeds. The Stop callback reads it at step 7
    // and ends the pass if it is not set.
    bool TransfersDone = false;
    // Whether the paired record at hand changed: the log line says which side led.
    bool RemoteLed = false;
    // The match at hand copied the attachment to the record.
    bool MatchUp = false;

    TRun(TAttachmentsSyncThread& Worker, TDB& DB)
        : W(Worker), Direction(Worker.ThreadParam().Direction()), LoadTime(TDateTime::Now()),
          L(std::make_unique<TAttachmentList>(DB, 0)), Local{*L, {}},
          Pairs(std::make_unique<TSyncInfoList>(DB, Worker.ThreadParam().SyncType())) {}
    // The client goes before the attachments its downloads write into.
    ~TRun() { Client.reset(); }
    // The callbacks made by Kind() hold this object's address, so a copy would leave them working
    // on the first one.
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    TAttachmentKind Kind();
    void List();
    bool TakeRecords();
    void LoadLocal();
    void BuildRemote(TAttachmentKind::TRemoteList& Remote);
    void DropRemote(TWDAttachment& r);
    void OnMatch(TAttachment& A, TAttachmentEntry& Entry);
    TAttachment* NewAttachment(TAttachmentEntry& Entry);
    void CopyDown(TAttachmentEntry& Entry, TAttachment& A);
    void CopyUp(TAttachment& A, TAttachmentEntry& Entry);
    qint64 CreateRecord(TAttachment& A);
    void AfterTransfers();
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
    Reconcile::TBatchResult UploadTable();
};

TAttachmentsSyncThread::TAttachmentsSyncThread(TOwnCloudSyncThread& ThreadManager, TItemType ItemType,
                                               TSyncInfoList* ParentSyncInfo, QString WDFileName, QString WDDirName,
                                               TSyncEvent& ParentSyncDoneEvent)
    : TBaseOwnCloudThread(ThreadManager), FItemType(ItemType), FParentSyncInfo(ParentSyncInfo),
      FWDFileName(std::move(WDFileName)), FWDDirName(std::move(WDDirName)), FParentSyncDoneEvent(ParentSyncDoneEvent) {}

TAttachmentsSyncThread::~TAttachmentsSyncThread() {
    // Called here, while this class's members still exist; by the time the base class destructor
    // runs, they are gone.
    Finish();
}

bool TAttachmentsSyncThread::AttachmentMatches(const TWDAttachment& Remote, const TAttachment& Local) const {
    // The names must agree in case as well. The parent IDs come from two different sides and
    // cannot be compared directly: a remote parent 900 fits a local parent 7 only if the items'
    // pairings hold that very pair. Without pairings nothing matches.
    return Remote.FileName == Local.FileName() && FParentSyncInfo &&
           FParentSyncInfo->FindIDs(Remote.idParent, Local.idParent);
}

void TAttachmentsSyncThread::CopyAttachmentToLocal(TRun& Run, const TWDAttachment& Remote, TAttachment& Local) {
    // The flag picks the side: false looks the parent up by its record ID, true by its local ID.
    // The pass only brings attachments with a paired parent, so a miss is an error.
    const qsizetype p = FParentSyncInfo->IndexOfSyncInfo(Remote.idParent, false);
    if (p < 0) throw EVexaError(QStringLiteral("Attachment sync error."));
    Local.idParent = FParentSyncInfo->Get(p)->idLocalRecord();
    // Stored as text only: the sync never reads or writes that path.
    Local.SetFileName(Remote.FileName);
    // The time of this copy, not the record's own date. The pairing's stamp is later worked out
    // from it.
    Local.LastChanged = TDateTime::Now();
    Local.Modified = true;
    // A record whose name has a folder part may have no file; then just the name and the parent
    // are taken over.
    if (Remote.Data) {
        LogText(QStringLiteral("DownloadBegin ") + Remote.Data->FileName());
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vexa-attachment-XXXXXX"));
        if (!file->open()) throw EVexaError(QStringLiteral("Attachment sync error."));
        // Keeps a plain pointer for reading the file back later, while Streams takes ownership
        // below. Moving the unique_ptr does not move the file object, so both pointers stay valid.
        Run.Downloads.emplace_back(&Local, file.get());
        QIODevice* stream = file.get();
        Run.Streams.push_back(std::move(file));
        // Only queues the transfer. The bytes go to the temporary file, so a download that fails
        // leaves the attachment's stored data as it was.
        Remote.Data->DownloadFile(stream, &Local, false);
    }
}

void TAttachmentsSyncThread::CopyAttachmentToRemote(TRun& Run, TAttachment& Local, TWDAttachment& Remote) {
    const qsizetype p = FParentSyncInfo->IndexOfSyncInfo(Local.idParent, true);
    if (p < 0) throw EVexaError(QStringLiteral("Attachment sync error."));
    Remote.idParent = FParentSyncInfo->Get(p)->idRecord();
    Remote.FileName = Local.FileName();
    // An attachment without data has no file in the folder, so an older file is deleted and the
    // link to it cleared.
    if (Local.GetSize() <= 0) {
        if (Remote.Data) Remote.Data->Delete(true);
        Remote.Data = nullptr;
    } else {
        LogText(QStringLiteral("UploadBegin %1").arg(Remote.ID));
        auto buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        // The upload reads from this copy in memory, which Streams keeps alive until the transfers
        // have ended.
        Local.StoreDataToStream(*buffer);
        // Writing left the position at the end; without this the upload would start there and send
        // nothing.
        buffer->seek(0);
        QBuffer* stream = buffer.get();
        Run.Streams.push_back(std::move(buffer));
        // A known file is overwritten, otherwise a new one is made under the record's ID: record
        // 4711 gets the file "4711", the name TakeRecords searches for. The ID must therefore be
        // set before this call.
        if (Remote.Data)
            Remote.Data->UpdateFile(stream, nullptr, false);
        else
            Remote.Data = Run.Folder->UploadNewFile(QString::number(Remote.ID), *stream, nullptr, false);
    }
    // The record takes the attachment's own date, so the next comparison finds both sides equal.
    Remote.LastChanged = Local.LastChanged;
    Run.RChanged = true;
}

// The table, the folder, and (once the items' worker stored its pairings)
// the records that take part.
void TAttachmentsSyncThread::TRun::List() {
    R = ReadAttachments(W.DownloadTableData(W.FWDFileName, false));
    W.LogText(QStringLiteral("WDAttachments.Count %1").arg(R.size()));
    // Leaving here or below keeps Go false, and the Stop callback then ends the pass at step 2.
    if (W.Cancelled()) return;
    Client = W.NewFilesClient();
    Folder = W.ListFilesFolder(*Client, W.FWDDirName, W.ThreadManager().WDBaseURL() + W.FWDDirName);
    // The wait must come before TakeRecords, which treats a parent without a pairing as not
    // synchronised and deletes its attachments' files. With the pairings not yet stored, that
    // would hit every record with a file.
    if (!W.WaitEvent(W.FParentSyncDoneEvent) || !W.FParentSyncInfo) return;
    Go = TakeRecords();
}

// The records whose data is there and whose parent is paired.
bool TAttachmentsSyncThread::TRun::TakeRecords() {
    std::vector<TWDAttachment*> kept;
    // Runs from the last record to the first. The test compares before it decrements, so an empty
    // table never enters the loop and the unsigned index cannot wrap inside it.
    for (size_t k = R.size(); k-- > 0;) {
        TWDAttachment* r = R[k].get();
        UsedIDs.insert(r->ID);
        r->Data = Folder->FindChildObject(QString::number(r->ID));
        // A folder that happens to bear the ID as its name is no data file.
        if (r->Data && r->Data->IsFolder()) r->Data = nullptr;
        // A record "a.txt" without a file is dropped, while "docs/a.txt" without one goes on to
        // the parent check and may stay.
        if (!r->Data && !HasFolderPart(r->FileName)) {
            Removed.insert(r);
            RChanged = true;
        } else if (W.FParentSyncInfo->IndexOfSyncInfo(r->idParent, false) < 0) {
            // The parent is not synchronised: whatever the direction, its
            // attachments leave the server.
            W.LogText(QStringLiteral("DeleteWDAttachment1 %1").arg(r->ID));
            if (r->Data) r->Data->Delete(true);
            r->Data = nullptr;
            Removed.insert(r);
            RChanged = true;
        } else {
            kept.push_back(r);
        }
        // A cancelled walk reports false, so Go stays false and the incomplete selection is not
        // used.
        if (W.Cancelled()) return false;
    }
    // Turns the backward walk round again, so Kept has the order of the table.
    Kept.assign(kept.rbegin(), kept.rend());
    W.LogText(QStringLiteral("WDAttachments.Count %1").arg(Kept.size()));
    return true;
}

// The live attachments of the kind's paired items.
void TAttachmentsSyncThread::TRun::LoadLocal() {
    // Cleared before Go is checked, so a run that did not get its listing has no local attachments
    // either.
    Local.Items.clear();
    if (!Go) return;
    TThreadParam& profile = W.ThreadParam();
    qint32 account = 0;
    // Tasks and to-dos load by account: the profile's own ID if the calendar parameter is "1",
    // otherwise 1. For the other kinds it stays 0.
    if (W.FItemType == itTask || W.FItemType == itToDo)
        account = profile.Params().Values(QString(SyncParamKey::SyncCalendars)) == QLatin1String("1")
                      ? profile.idThreadParam()
                      : 1;
    L->Load(W.FItemType, account);
    for (qsizetype i = 0; i < L->Count(); ++i) {
        TAttachment* a = L->Get(i);
        // Attachments of unpaired items are left out of the pass altogether, so it neither uploads
        // nor deletes them.
        if (W.FParentSyncInfo->IndexOfSyncInfo(a->idParent, true) >= 0) Local.Items.push_back(a);
    }
}

void TAttachmentsSyncThread::TRun::BuildRemote(TAttachmentKind::TRemoteList& Remote) {
    if (!Go) return;
    W.LogText(QStringLiteral("Attachments.Count %1").arg(Local.Items.size()));
    W.LogText(QStringLiteral("SyncInfo.Count %1").arg(Pairs->Count()));
    // Needs the local attachments, so LoadLocal has to run before this callback. Stop reads the
    // flag at step 2.
    Empty = Kept.empty() && Local.Items.empty();
    AddLastOfEachID(Kept, Remote);
}

void TAttachmentsSyncThread::TRun::DropRemote(TWDAttachment& r) {
    if (r.Data) r.Data->Delete(true);
    r.Data = nullptr;
    // The entry at hand still points at this record, so it is marked and stays in R.
    Removed.insert(&r);
    RChanged = true;
}

// The newer side goes over; both equal only pair.
void TAttachmentsSyncThread::TRun::OnMatch(TAttachment& A, TAttachmentEntry& Entry) {
    // Shared by all matches, so it is cleared first; otherwise MatchSent could report the copy of
    // an earlier match.
    MatchUp = false;
    TWDAttachment& r = *Entry.Row;
    // Dates are compared with a tolerance, so a small rounding difference between the two stores
    // does not cause a transfer.
    if (std::abs(A.LastChanged - r.LastChanged) <= ToleranceDays) {
        W.LogText(QStringLiteral("Add0") + Ids(A.idAttachment, Entry.ID));
    } else if (Direction == sdFromVexa || (Direction == sd2Way && A.LastChanged > r.LastChanged)) {
        W.CopyAttachmentToRemote(*this, A, r);
        MatchUp = true;
        W.LogText(QStringLiteral("CopyAttachment01 ") + Ids(A.idAttachment, Entry.ID));
    } else {
        W.CopyAttachmentToLocal(*this, r, A);
        W.LogText(QStringLiteral("CopyAttachment02 ") + Ids(Entry.ID, A.idAttachment));
    }
}

TAttachment* TAttachmentsSyncThread::TRun::NewAttachment(TAttachmentEntry& Entry) {
    TAttachment* a = L->AddNew();
    W.CopyAttachmentToLocal(*this, *Entry.Row, *a);
    Local.Items.push_back(a);
    // Its download is already queued, and CopyDown skips what is listed here, so the data is not
    // fetched twice.
    Fresh.insert(a);
    return a;
}

void TAttachmentsSyncThread::TRun::CopyDown(TAttachmentEntry& Entry, TAttachment& A) {
    if (Fresh.count(&A)) return; // copied when it was made
    W.CopyAttachmentToLocal(*this, *Entry.Row, A);
    // RemoteLed belongs to the pair whose change was decided last; it affects the number in the
    // log line and not the copy.
    W.LogText(QString::fromLatin1(RemoteLed ? "CopyAttachment3 " : "CopyAttachment7 ") + Ids(Entry.ID, A.idAttachment));
}

void TAttachmentsSyncThread::TRun::CopyUp(TAttachment& A, TAttachmentEntry& Entry) {
    W.CopyAttachmentToRemote(*this, A, *Entry.Row);
    W.LogText(QString::fromLatin1(RemoteLed ? "CopyAttachment2 " : "CopyAttachment6 ") + Ids(A.idAttachment, Entry.ID));
}

qint64 TAttachmentsSyncThread::TRun::CreateRecord(TAttachment& A) {
    qint64 id;
    // Draws again on 0 or on an ID already used. A draw of -15 becomes 15, and if 15 is taken the
    // loop goes on.
    do id = qAbs(NewRandomID());
    while (id == 0 || UsedIDs.count(id) > 0);
    UsedIDs.insert(id);
    auto r = std::make_unique<TWDAttachment>();
    // Must be set before the copy, which names the uploaded file after it.
    r->ID = id;
    W.CopyAttachmentToRemote(*this, A, *r);
    // Added only after the copy was queued, so if the copy throws, the table gets no record for
    // it.
    R.push_back(std::move(r));
    return id;
}

// The queued transfers end before anything is stored: the spooled data goes
// into its attachments, whose pairings are stamped as the copies stamped them.
void TAttachmentsSyncThread::TRun::AfterTransfers() {
    TransfersDone = W.WaitTransfers(*Client);
    // After a failed or cancelled wait no spooled file is read, since it may hold only part of the
    // data.
    if (!TransfersDone) return;
    for (auto& [attachment, file] : Downloads) {
        // The download left the position at the end of the file, so reading has to start over.
        file->seek(0);
        attachment->LoadDataFromStream(*file);
    }
    Client.reset();
    // The stamp is the later of the attachment's date and the start of the run. With a start at
    // 10:00, one changed at 09:00 gets 10:00 and one downloaded at 10:02 gets 10:02.
    for (const auto& [pair, a] : Written) pair->SetStoreStamp(std::max(a->LastChanged, LoadTime));
}

QString TAttachmentsSyncThread::TRun::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    // Gives the log line for deletions and new pairs. The side the data came from stands first:
    // the record's key for a new local attachment, the local ID for a new record.
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteAttachment1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDAttachment2 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDAttachment3 %1").arg(Key);
    case A::NewDeleted: return QStringLiteral("DeleteAttachment2 %1").arg(LocalID);
    case A::NewLocal: return QStringLiteral("CopyAttachment1 ") + Ids(Key, LocalID);
    case A::NewRemote: return QStringLiteral("CopyAttachment8 ") + Ids(LocalID, Key);
    default: return QString(); // the copies write their lines after their transfers are queued
    }
}

Reconcile::TBatchResult TAttachmentsSyncThread::TRun::UploadTable() {
    if (RChanged) {
        // The whole table is written anew from the records left, including those CreateRecord
        // added, and not just the changed rows.
        const auto rows = RowsLeft(R, Removed);
        W.LogText(QStringLiteral("StoreWDAttachments %1").arg(rows.size()));
        W.UploadTableData(W.FWDFileName, WriteAttachments(rows), false);
    }
    return {};
}

// The callbacks capture this object, so it must outlive the pass that uses them.
TAttachmentKind TAttachmentsSyncThread::TRun::Kind() {
    TAttachmentKind k;
    k.LogLine = [this](const QString& Line) { W.LogText(Line); };
    k.Name = QStringLiteral("SyncAttachments");
    k.StartText = QStringLiteral("SyncAttachments %1").arg(int(W.FItemType));
    k.CountText.clear();
    k.PairCountText.clear();
    k.RemoteCountText.clear();
    k.NewCountText.clear();
    k.StoreText = QStringLiteral("AttachmentsStore");
    k.EditedText = QStringLiteral("AttachmentEditedMeanwhile");
    // A negative key of its own for each item type: type 3, for example, gives -103.
    k.KindKey = -100 - int(W.FItemType);
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    // Step 2 also ends the pass when the listing failed or both sides are empty. Step 7 first asks
    // whether the transfers succeeded, then passes 8 to Checkpoint instead of its own number.
    // Other steps go through unchanged.
    k.Stop = [this](int Step) {
        if (Step == 2) return !Go || Empty || W.Cancelled();
        if (Step == 7) return !TransfersDone || W.Checkpoint(8);
        return W.Checkpoint(Step);
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TAttachmentEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    // The listing hangs on the end of step 1 and the wait for transfers on the end of step 6, so
    // their results are there when Stop is asked at steps 2 and 7.
    k.AfterStep = [this](int Step) {
        if (Step == 1) List();
        if (Step == 6) AfterTransfers();
    };
    k.LoadLocal = [this](TAttachmentRunList&) { LoadLocal(); };
    k.BuildRemote = [this](TAttachmentKind::TRemoteList& Remote) { BuildRemote(Remote); };
    k.Matches = [this](TAttachment& A, TAttachmentEntry& Entry) { return W.AttachmentMatches(*Entry.Row, A); };
    k.OnMatch = [this](TAttachment& A, TAttachmentEntry& Entry, TSyncDirection) { OnMatch(A, Entry); };
    k.MatchSent = [this](TAttachment&, TAttachmentEntry&) { return MatchUp; };
    TableStamps(k, LoadTime);
    // Notes which side changed before it answers, because CopyDown and CopyUp read that for their
    // log lines.
    k.Changed = [this](TAttachment& A, TAttachmentEntry& Entry, const TSyncInfo&, bool RemoteChanged, bool) {
        RemoteLed = RemoteChanged;
        return NewerWins(Direction, RemoteChanged, A.LastChanged, Entry.Row->LastChanged);
    };
    k.NewLocalFor = [this](TAttachmentRunList&, TAttachmentEntry& Entry) { return NewAttachment(Entry); };
    k.ToLocal = [this](TAttachmentEntry& Entry, TAttachment& A, bool) { CopyDown(Entry, A); };
    k.ToRemote = [this](TAttachment& A, TAttachmentEntry& Entry) { CopyUp(A, Entry); };
    k.CreateRemote = [this](TAttachment& A) { return CreateRecord(A); };
    k.DeleteRemote = [this](TAttachmentEntry& Entry) { DropRemote(*Entry.Row); };
    // Stamped again once the transfers ended.
    k.PairWritten = [this](TSyncInfo& Pair, TAttachment& A) {
        Pair.SetStoreStamp(std::max(A.LastChanged, LoadTime));
        // Remembered by address, so AfterTransfers can stamp the same pairing again; pair and
        // attachment must both stay in place until then.
        Written.emplace_back(&Pair, &A);
    };
    k.SendBatch = [this] { return UploadTable(); };
    return k;
}

void TAttachmentsSyncThread::ExecuteSync() {
    TThreadParam& profile = ThreadParam();
    FDB = CreateDB();
    CloseWhenDone(*FDB);
    // Declared before the run object and therefore destroyed after it, so the callbacks never
    // outlive the state they use. If the pass throws, the destructor still ends the client before
    // the attachments go.
    TRun pass(*this, *FDB);
    Reconcile::TReconcileRun<TAttachmentEntry, ::TSyncItems, TAttachmentSide> run(profile);
    run.Pass(pass.Kind(), pass.Local, *pass.Pairs).Run();
}
