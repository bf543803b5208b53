#include "sync/davsync/BaseOwnCloudThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ItemTables.h"
#include "core/items/TreeInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TextDB.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/TableRowSide.h"
#include "sync/davsync/WorkerSteps.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {

QString MessageOf(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const EVexaError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

// ---- item infos ------------------------------------------------------------------------------

namespace CloudSync {

TItemInfo* TItemInfoList::Add(qint64 ID, void* Record) {
    auto info = std::make_unique<TItemInfo>();
    info->ID = ID;
    info->Record = Record;
    FItems.push_back(std::move(info));
    return FItems.back().get();
}

void TItemInfoList::Delete(qsizetype Index) {
    FItems.erase(FItems.begin() + Index);
}

qsizetype TItemInfoList::IndexOfItemInfo(qint64 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->ID == ID) return i;
    return -1;
}

void TItemInfoList::Sort(const std::function<int(const TItemInfo* A, const TItemInfo* B)>& Compare) {
    if (FItems.size() < 2) return;
    std::function<void(qsizetype, qsizetype)> quick = [&](qsizetype L, qsizetype R) {
        while (L < R) {
            qsizetype i = L, j = R;
            const TItemInfo* pivot = FItems[size_t((L + R) / 2)].get();
            while (i <= j) {
                while (Compare(FItems[size_t(i)].get(), pivot) < 0) ++i;
                while (Compare(FItems[size_t(j)].get(), pivot) > 0) --j;
                if (i <= j) {
                    std::swap(FItems[size_t(i)], FItems[size_t(j)]);
                    ++i;
                    --j;
                }
            }
            if (L < j) quick(L, j);
            L = i;
        }
    };
    quick(0, Count() - 1);
}

int ParentChainDepth(qint64 idParent, const std::function<bool(qint64 ID, qint64& ParentOfID)>& Find) {
    std::unordered_set<qint64> seen;
    int depth = 0;
    qint64 id = idParent;
    while (id != 0 && seen.insert(id).second) {
        qint64 parent = 0;
        if (!Find(id, parent)) break;
        ++depth;
        id = parent;
    }
    return depth;
}

} // namespace CloudSync

// ---- events ----------------------------------------------------------------------------------

bool WaitFirstOf(TSyncEvent& Event, TSyncEvent& Cancel) {
    // TSyncEvent waits for one event; the other is looked at between short
    // waits (a cancel is seen within 20 ms).
    for (;;) {
        if (Event.IsSet()) return true;
        if (Cancel.IsSet()) return false;
        if (Event.Wait(20)) return true;
    }
}

quint64 EventSerial(const TSyncEvent& Event) {
    static std::mutex lock;
    static std::unordered_map<const TSyncEvent*, quint64> serials;
    static quint64 next = 0;
    std::lock_guard guard(lock);
    auto [it, added] = serials.try_emplace(&Event, 0);
    if (added) it->second = ++next;
    return it->second;
}

// ---- the worker ------------------------------------------------------------------------------

TBaseOwnCloudThread::TBaseOwnCloudThread(TOwnCloudSyncThread& ThreadManager)
    : TBaseSynchrThread(0, ThreadManager.RunDB(), false), FThreadManager(ThreadManager),
      FSyncDoneEvent(std::make_unique<TSyncEvent>(true, false)) {
    FThreadManager.RegisterThread(this);
}

TBaseOwnCloudThread::~TBaseOwnCloudThread() {
    Finish();
}

void TBaseOwnCloudThread::Finish() {
    if (FFinishedOnce) return;
    FFinishedOnce = true;
    LogText(QStringLiteral("Destroy ") + QString::fromLatin1(typeid(*this).name()));
    // Inside a handler the error is at hand: it reaches the run through
    // this worker, which cancels the others. Freed while an error unwinds
    // the coordinator (no handler yet), the worker only cancels the run: a
    // helper still waiting for this worker's events would wait for ever,
    // and the error itself reaches the run through whoever catches it.
    const bool handling = std::current_exception() != nullptr;
    const bool unwinding = handling || std::uncaught_exceptions() > 0;
    if (handling && FThreadManager.Error().isEmpty()) {
        try {
            HandleException();
        } catch (...) {
        }
    } else if (unwinding) {
        FThreadManager.SyncCancelEvent().Set();
    }
    if (!Terminated() && Error().isEmpty() && !unwinding) WaitEvent(*FSyncDoneEvent);
    FThreadManager.UnregisterThread(this);
    wait();
    FSyncInfo.reset();
    LogText(QStringLiteral("Destroy OK"));
}

void TBaseOwnCloudThread::Free(std::unique_ptr<TBaseOwnCloudThread>& Worker) {
    if (!Worker) return;
    Worker->Finish();
    Worker.reset();
}

qint32 TBaseOwnCloudThread::idDevice() const {
    return FThreadManager.Profile()->idThreadParam();
}

TThreadParam& TBaseOwnCloudThread::ThreadParam() const {
    return *FThreadManager.Profile();
}

void TBaseOwnCloudThread::SetSyncInfo(std::unique_ptr<TSyncInfoList> List) {
    FSyncInfo = std::move(List);
}

void TBaseOwnCloudThread::run() {
    TBaseSynchrThread::run();
    if (Cancelled()) LogText(QStringLiteral("Cancel"));
    FSyncDoneEvent->Set();
    // The close logs its own failure; the thread is joined before the
    // object goes (Finish).
    try {
        if (FCloseWhenDone) FCloseWhenDone->Close();
    } catch (...) {
        LogCurrentException();
    }
}

void TBaseOwnCloudThread::HandleException() {
    QString message = MessageOf(std::current_exception());
    if (message.isEmpty()) message = CurrentExceptionClassName();
    SetError(message);
    LogText(QStringLiteral("Error: ") + message);
    if (FThreadManager.Error().isEmpty()) FThreadManager.SetError(Error().isEmpty() ? message : Error());
    FThreadManager.SyncCancelEvent().Set();
}

bool TBaseOwnCloudThread::Cancelled() {
    if (FThreadManager.SyncCancelEvent().IsSet()) return true;
    if (TStatusPtr status = GetStatus()) return status->Cancel;
    return false;
}

bool TBaseOwnCloudThread::WaitEvent(TSyncEvent& Event) {
    TSyncEvent& cancel = FThreadManager.SyncCancelEvent();
    LogText(QStringLiteral("WaitEvent %1  %2").arg(EventSerial(Event)).arg(EventSerial(cancel)));
    const bool first = WaitFirstOf(Event, cancel);
    LogText(QStringLiteral("Wait end"));
    return first && Error().isEmpty() && FThreadManager.Error().isEmpty();
}

namespace {
bool SyncInfoOf(TBaseOwnCloudThread& Self, TSyncEvent& Event, TBaseOwnCloudThread* Worker, TSyncInfoList*& List) {
    if (!Self.WaitEvent(Event)) return false;
    List = Worker ? Worker->SyncInfo() : nullptr;
    return true;
}
} // namespace

bool TBaseOwnCloudThread::GetCategSyncInfo(TSyncInfoList*& List) {
    return SyncInfoOf(*this, FThreadManager.CategStoredEvent(), FThreadManager.Worker(cwCategories), List);
}

bool TBaseOwnCloudThread::GetNoteIconSyncInfo(TSyncInfoList*& List) {
    return SyncInfoOf(*this, FThreadManager.NoteIconsStoredEvent(), FThreadManager.Worker(cwNoteIcons), List);
}

bool TBaseOwnCloudThread::GetContSyncInfo(TSyncInfoList*& List) {
    return SyncInfoOf(*this, FThreadManager.ContStoredEvent(), FThreadManager.Worker(cwContacts), List);
}

void TBaseOwnCloudThread::LogText(const QString& Text) {
    FThreadManager.LogText(Text);
}

void TBaseOwnCloudThread::BatchStoreProgress(const void* Sender, quint32 Current, quint32 Total, bool& Cancel) {
    if (TStatusPtr status = GetStatus()) {
        status->Pos = int(Current);
        status->Max = int(Total);
    }
    Cancel = Cancelled();
    if (!Cancel) FThreadManager.UpdateProgress(Sender, qint32(Current), qint32(Total));
}

std::function<int()>& TBaseOwnCloudThread::RandomIDSource() {
    static std::function<int()> source = [] { return RandomInt31(); };
    return source;
}

std::function<void(TBaseOwnCloudThread& Worker, int Step)>& TBaseOwnCloudThread::CheckpointHook() {
    static std::function<void(TBaseOwnCloudThread&, int)> hook;
    return hook;
}

bool TBaseOwnCloudThread::Checkpoint(int Step) {
    if (const auto& hook = CheckpointHook()) hook(*this, Step);
    return Cancelled();
}

// ---- table files -----------------------------------------------------------------------------

std::unique_ptr<TWebDAV> TBaseOwnCloudThread::NewTableClient(bool Encrypted, bool ForUpload) {
    auto client = std::make_unique<TWebDAV>();
    FThreadManager.AttachRun(*client);
    TThreadParam& profile = ThreadParam();
    client->SetUserName(profile.Login());
    client->SetPassword(profile.Password());
    ApplyProgramProxy(*client);
    if (Encrypted) {
        const QString old = FThreadManager.OldEncrPass();
        // The older password is only ever read with, never written.
        client->SetEncryptionPassword(!ForUpload && !old.isEmpty() ? old : profile.Password());
        client->OnWrongEncryptionPassword = [this](TWebDAV* Sender, bool& Cancel) {
            FThreadManager.WrongEncryptionPassword(Sender, Cancel);
        };
    }
    return client;
}

void TBaseOwnCloudThread::DownloadTable(const QString& FileName, QIODevice& Stream, bool Encrypted) {
    if (Cancelled()) return;
    std::unique_ptr<TWebDAV> client = NewTableClient(Encrypted, false);
    client->SetBaseURL(FThreadManager.WDBaseURL() + FileName);
    try {
        if (TWDObject* root = client->RootObject()) root->DownloadFile(&Stream, nullptr, true);
    } catch (...) {
        const QString message = MessageOf(std::current_exception());
        if (message == QLatin1String("HTTP/1.1 401 Unauthorized")) {
            FThreadManager.SyncCancelEvent().Set();
            throw EVexaError(GetLangStr(1037));
        }
        if (message == QLatin1String("Cancelled") && Encrypted && FThreadManager.CancelOldEncrPass()) {
            // Given up: the table counts as empty and is rebuilt.
            Stream.seek(0);
            if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) buffer->buffer().clear();
        } else if (message != QLatin1String("HTTP/1.1 404 Not Found")) {
            throw;
        }
    }
    client.reset();
    Stream.seek(0);
}

QByteArray TBaseOwnCloudThread::DownloadTableData(const QString& FileName, bool Encrypted) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DownloadTable(FileName, buffer, Encrypted);
    return buffer.data();
}

void TBaseOwnCloudThread::UploadTableData(const QString& FileName, const QByteArray& Data, bool Encrypted) {
    QBuffer buffer;
    buffer.setData(Data);
    buffer.open(QIODevice::ReadOnly);
    UploadTable(FileName, buffer, Encrypted);
}

std::unique_ptr<TWebDAV> TBaseOwnCloudThread::NewFilesClient() {
    TThreadParam& profile = ThreadParam();
    auto client = std::make_unique<TWebDAV>();
    FThreadManager.AttachRun(*client);
    client->SetMaxThreads(2);
    client->SetUserName(profile.Login());
    client->SetPassword(profile.Password());
    ApplyProgramProxy(*client);
    return client;
}

TWDObject* TBaseOwnCloudThread::ListFilesFolder(TWebDAV& Client, const QString& FolderName, const QString& FolderURL) {
    Client.SetBaseURL(FolderURL);
    TWDObject* folder = nullptr;
    try {
        folder = Client.RootObject();
    } catch (...) {
    }
    if (!folder) {
        Client.SetBaseURL(FThreadManager.WDBaseURL());
        TWDObject* base = Client.RootObject();
        if (!base) throw EVexaError(QStringLiteral("Invalid server response"));
        base->CreateFolder(FolderName);
        Client.SetBaseURL(FolderURL);
    }
    Client.LoadAll();
    folder = Client.RootObject();
    if (!folder) throw EVexaError(QStringLiteral("Invalid server response"));
    LogText(QStringLiteral("WebDAV.FilesCount %1").arg(folder->GetFilesCount(true)));
    return folder;
}

bool TBaseOwnCloudThread::WaitTransfers(TWebDAV& Client) {
    while (!Cancelled() && !Client.WaitUndone(50)) {
    }
    if (Cancelled()) {
        Client.CancelAll();
        return false;
    }
    const QString transferError = Client.TransferError();
    if (!transferError.isEmpty()) throw EVexaError(transferError);
    return true;
}

void TBaseOwnCloudThread::UploadTable(const QString& FileName, QIODevice& Stream, bool Encrypted) {
    Stream.seek(0);
    std::unique_ptr<TWebDAV> client = NewTableClient(Encrypted, true);
    client->SetBaseURL(FThreadManager.WDBaseURL() + FileName);
    try {
        TWDObject* root = client->RootObject();
        if (!root) throw EVexaError(QStringLiteral("Invalid server response"));
        root->UpdateFile(&Stream, nullptr, true);
        return;
    } catch (...) {
        LogText(QStringLiteral("UpdateFile ") + FileName + QStringLiteral(": ") + MessageOf(std::current_exception()));
    }
    Stream.seek(0);
    client->SetBaseURL(FThreadManager.WDBaseURL());
    TWDObject* folder = client->RootObject();
    if (!folder) throw EVexaError(QStringLiteral("Invalid server response"));
    folder->UploadNewFile(FileName, Stream, nullptr, true);
}

// ---- the reconciliation of tree infos --------------------------------------------------------

namespace {

void CopyRemoteToLocal(const TWDTreeInfo& R, TTreeInfo& L) {
    L.SetName(R.Name);
    L.SetColor(R.Color);
    if (R.IsPrivate)
        L.SetStatus(isPrivate);
    else if (L.GetStatus() == isPrivate)
        L.SetStatus(isPublic);
    L.SetStatusReadOnly(R.ReadOnly);
}

void CopyLocalToRemote(TTreeInfo& L, TWDTreeInfo& R) {
    R.Name = L.GetName();
    R.Color = L.Color();
    R.IsPrivate = L.GetStatus() == isPrivate;
    R.ReadOnly = L.GetStatusReadOnly();
    R.LastChanged = L.LastChanged();
}


} // namespace

std::vector<std::unique_ptr<TWDTreeInfo>> ReadTreeInfos(QIODevice& Stream) {
    std::vector<std::unique_ptr<TWDTreeInfo>> records;
    const QByteArray data = Stream.readAll();
    if (data.isEmpty()) return records;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(data);
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDTreeInfo>();
        r->ID = qint32(FieldInt(table, QStringLiteral("ID")));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->Name = FieldText(table, QStringLiteral("Name"));
        r->Color = qint32(FieldInt(table, QStringLiteral("Color")));
        r->IsPrivate = FieldBool(table, QStringLiteral("IsPrivate"));
        r->ReadOnly = FieldBool(table, QStringLiteral("ReadOnly"));
        records.push_back(std::move(r));
    }
    return records;
}

QByteArray WriteTreeInfos(const std::vector<const TWDTreeInfo*>& Records) {
    TCloudTableWriter writer({QStringLiteral("ID"), QStringLiteral("LastChanged"), QStringLiteral("Name"),
                              QStringLiteral("Color"), QStringLiteral("IsPrivate"), QStringLiteral("ReadOnly")});
    for (const TWDTreeInfo* r : Records) {
        writer.AddInt(r->ID);
        writer.AddDate(r->LastChanged);
        writer.AddText(r->Name);
        writer.AddInt(r->Color);
        writer.AddBool(r->IsPrivate);
        writer.AddBool(r->ReadOnly);
        writer.EndRow();
    }
    return writer.Data();
}

namespace {

// The note trees and to-do lists pass as any program item does, private
// ones included: their records carry the private mark.
struct TTreeInfoSide : Reconcile::TVexaSide {
    static bool CanExport(const TItem&) { return true; }
};

using TTreeInfoEntry = TTableEntry<TWDTreeInfo>;
using TTreeInfoKind = Reconcile::TPassKind<TTreeInfoEntry, ::TSyncItems, TTreeInfoSide>;

TTreeInfo& Tree(TVexaItem& Item) {
    return static_cast<TTreeInfo&>(Item);
}

// The side of the reconcile pass for note trees or to-do lists against
// their table: matched by name, the newer side wins.
struct TTreeInfosPass {
    TBaseOwnCloudThread& Worker;
    const TSyncDirection Direction;
    // The worker's cancel check with its test seam.
    std::function<bool(int Step)> Checkpoint;
    std::vector<std::unique_ptr<TWDTreeInfo>> R{};
    bool RChanged = false;
    std::unordered_set<const TWDTreeInfo*> Removed{};
    std::unordered_set<qint64> UsedIDs{};
    // Whether the paired record at hand changed: the log line says which side led.
    bool RemoteLed = false;
    // The match at hand copied the local item to the record.
    bool MatchUp = false;

    TTreeInfoKind Kind(TTreeInfoList& Items, TSyncInfoList& S, const QString& FileName, TDateTime LoadTime);
    void OnMatch(TTreeInfo& Twin, TTreeInfoEntry& Entry);
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
};

// Copied over only when one side is the newer, within the direction.
void TTreeInfosPass::OnMatch(TTreeInfo& Twin, TTreeInfoEntry& Entry) {
    MatchUp = false;
    TWDTreeInfo& r = *Entry.Row;
    if (Twin.LastChanged() > r.LastChanged && Direction != sdToVexa) {
        CopyLocalToRemote(Twin, r);
        RChanged = true;
        MatchUp = true;
        AddLog(QStringLiteral("CopyTreeInfo01 ") + Ids(Twin.idItem(), Entry.ID));
    } else if (r.LastChanged > Twin.LastChanged() && Direction != sdFromVexa) {
        CopyRemoteToLocal(r, Twin);
        AddLog(QStringLiteral("CopyTreeInfo01 ") + Ids(Entry.ID, Twin.idItem()));
    }
}

QString TTreeInfosPass::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteTreeInfo1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDTreeInfo1 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDTreeInfo2 %1").arg(Key);
    case A::NewDeleted: return QStringLiteral("DeleteTreeInfo2 %1").arg(LocalID);
    case A::NewLocal: return QStringLiteral("CopyTreeInfo1 ") + Ids(Key, LocalID);
    case A::NewRemote: return QStringLiteral("CopyTreeInfo8 ") + Ids(LocalID, Key);
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyTreeInfo2 " : "CopyTreeInfo6 ") + Ids(LocalID, Key);
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal:
        return QString::fromLatin1(RemoteLed ? "CopyTreeInfo3 " : "CopyTreeInfo7 ") + Ids(Key, LocalID);
    default: return QString();
    }
}

TTreeInfoKind TTreeInfosPass::Kind(TTreeInfoList& Items, TSyncInfoList& S, const QString& FileName,
                                   TDateTime LoadTime) {
    TTreeInfoKind k;
    // No start line; the end line is the pass's.
    k.Name = QStringLiteral("SyncTreeInfos");
    k.StartText = QString();
    k.CountText.clear();
    k.PairCountText.clear();
    k.RemoteCountText.clear();
    k.NewCountText = QStringLiteral("New local ");
    k.EditedText = QStringLiteral("TreeInfoEditedMeanwhile");
    k.KindKey = S.idDatabase();
    k.PairDevice = S.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [this](int Step) { return Step == 7 ? Worker.Cancelled() : Checkpoint(Step); };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TTreeInfoEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    k.AfterStep = [this, &Items, &S, FileName](int Step) {
        if (Step != 1) return;
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        Worker.DownloadTable(FileName, buffer, false);
        R = ReadTreeInfos(buffer);
        AddLog(QStringLiteral("SyncTreeInfos %1 %2 %3").arg(Items.Count()).arg(R.size()).arg(S.Count()));
    };
    k.BuildRemote = [this](TTreeInfoKind::TRemoteList& Remote) {
        for (const auto& r : R) UsedIDs.insert(r->ID);
        AddLastOfEachID(R, Remote);
    };
    k.Matches = [](TVexaItem& Local, TTreeInfoEntry& Entry) { return Tree(Local).GetName() == Entry.Row->Name; };
    k.OnMatch = [this](TVexaItem& Local, TTreeInfoEntry& Entry, TSyncDirection) { OnMatch(Tree(Local), Entry); };
    k.MatchSent = [this](TVexaItem&, TTreeInfoEntry&) { return MatchUp; };
    TableStamps(k, LoadTime);
    k.Changed = [this](TVexaItem& Local, TTreeInfoEntry& Entry, const TSyncInfo&, bool RemoteChanged, bool) {
        RemoteLed = RemoteChanged;
        return NewerWins(Direction, RemoteChanged, Local.LastChanged(), Entry.Row->LastChanged);
    };
    k.NewLocal = [&Items](TVexaItemList&) -> TVexaItem* { return Items.AddNew(); };
    k.ToLocal = [](TTreeInfoEntry& Entry, TVexaItem& Local, bool) { CopyRemoteToLocal(*Entry.Row, Tree(Local)); };
    k.ToRemote = [this](TVexaItem& Local, TTreeInfoEntry& Entry) {
        CopyLocalToRemote(Tree(Local), *Entry.Row);
        RChanged = true;
    };
    k.CreateRemote = [this](TVexaItem& Local) -> qint64 {
        // Drawn again while the id is taken: two records under one id
        // would pair wrongly.
        const qint64 id = TBaseOwnCloudThread::NewRemoteID([&](qint64 ID) { return UsedIDs.count(ID) > 0; });
        UsedIDs.insert(id);
        auto r = std::make_unique<TWDTreeInfo>();
        r->ID = qint32(id);
        CopyLocalToRemote(Tree(Local), *r);
        R.push_back(std::move(r));
        RChanged = true;
        return id;
    };
    k.DeleteRemote = [this](TTreeInfoEntry& Entry) {
        Removed.insert(Entry.Row);
        RChanged = true;
    };
    k.StoreLocal = [&Items](TVexaItemList&) { Items.Store(true); };
    k.SendBatch = [this, FileName] {
        if (RChanged) {
            const auto rows = RowsLeft(R, Removed);
            AddLog(QStringLiteral("StoreWDTreeInfos %1").arg(rows.size()));
            Worker.UploadTableData(FileName, WriteTreeInfos(rows), false);
        }
        // The table went: the pairings of what it holds are stored whatever comes.
        Checkpoint(7);
        return Reconcile::TBatchResult();
    };
    return k;
}

} // namespace

void TBaseOwnCloudThread::SyncTreeInfos(TTreeInfoList& Items, TSyncInfoList& S, const QString& FileName,
                                        TDateTime LoadTime) {
    TThreadParam& profile = ThreadParam();
    TTreeInfosPass pass{.Worker = *this,
                        .Direction = profile.Direction(),
                        .Checkpoint = [this](int Step) { return Checkpoint(Step); }};
    Reconcile::TReconcileRun<TTreeInfoEntry, ::TSyncItems, TTreeInfoSide> run(profile);
    run.Pass(pass.Kind(Items, S, FileName, LoadTime), Items, S).Run();
}
