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
    const bool unwinding = std::current_exception() != nullptr;
    // The coordinator is unwinding: its error reaches the run through this
    // worker, which cancels the others.
    if (unwinding && FThreadManager.Error().isEmpty()) {
        try {
            HandleException();
        } catch (...) {
        }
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

// The state of one pass of note trees or to-do lists against their table.
struct TTreeInfosPass {
    TBaseOwnCloudThread& Worker;
    TTreeInfoList& Items;
    TSyncInfoList& S;
    const TPairRule Rule;
    const TSyncDirection Direction;
    std::function<bool(int Step)> Checkpoint;

    std::vector<std::unique_ptr<TWDTreeInfo>> R;
    bool RChanged = false;
    std::unordered_set<const TWDTreeInfo*> Removed;
    std::unordered_set<qint64> UsedIDs;
    TItemInfoList I;
    std::unordered_map<qint64, TItemInfo*> ByID; // the last info of an id, as IndexOfItemInfo
    std::unordered_set<qint64> ExcludedLocal;
    // Rows whose local item this pass wrote keep its new change time.
    std::unordered_map<TSyncInfo*, TTreeInfo*> ImportedRows;
    // The list's own look-up by id scans it: one hash for the whole pass.
    std::unordered_map<qint64, TTreeInfo*> LocalByID;
    std::vector<TTreeInfo*> N;

    void TakeRecords(std::vector<std::unique_ptr<TWDTreeInfo>> Records) {
        R = std::move(Records);
        for (const auto& r : R) {
            ByID[r->ID] = I.Add(r->ID, r.get());
            UsedIDs.insert(r->ID);
        }
    }
    TTreeInfo* FindLocal(qint64 ID) const {
        const auto it = LocalByID.find(ID);
        return it == LocalByID.end() ? nullptr : it->second;
    }
    bool PrunePairs();
    void RecordWithoutPair(TItemInfo& Info, TWDTreeInfo& r);
    void PairedRecord(TItemInfo& Info, TWDTreeInfo& r, TSyncInfo& Pair);
    bool Records();
    bool OnlyLocal();
};

bool TTreeInfosPass::PrunePairs() {
    LocalByID.reserve(size_t(Items.Count()));
    for (qsizetype i = 0; i < Items.Count(); ++i) LocalByID[Items.Get(i)->idItem()] = Items.Get(i);
    const bool go = PruneRowPairs(
        S, ByID, Rule, ExcludedLocal, [this](qint64 ID) { return FindLocal(ID) != nullptr; },
        [this](qint64 ID) {
            AddLog(QStringLiteral("DeleteTreeInfo1 %1").arg(ID));
            TTreeInfo* item = FindLocal(ID);
            LocalByID.erase(ID);
            Items.DeleteItem(item, true, true);
        },
        [this](TItemInfo& Info, qint64 ID) {
            AddLog(QStringLiteral("DeleteWDTreeInfo1 %1").arg(ID));
            Removed.insert(Info.WDTreeInfo());
            RChanged = true;
        },
        [this] { return Checkpoint(3); });
    if (!go) return false;
    for (qsizetype i = 0; i < Items.Count(); ++i) {
        TTreeInfo* item = Items.Get(i);
        if (ExcludedLocal.count(item->idItem())) continue;
        if (S.IndexOfSyncInfo(item->idItem(), true) < 0) N.push_back(item);
    }
    AddLog(QStringLiteral("New local %1").arg(N.size()));
    return true;
}

// A record without a pairing: matched by name with a new local item, else new here.
void TTreeInfosPass::RecordWithoutPair(TItemInfo& Info, TWDTreeInfo& r) {
    TTreeInfo* twin = nullptr;
    size_t at = N.size();
    while (at-- > 0)
        if (N[at]->GetName() == r.Name) {
            twin = N[at];
            break;
        }
    if (!twin) {
        if (Direction != sdFromVexa) {
            TTreeInfo* item = Items.AddNew();
            CopyRemoteToLocal(r, *item);
            S.Add(Info.ID, item->idItem(), 0, QString(), QString());
            ImportedRows[S.Get(S.Count() - 1)] = item;
            AddLog(QStringLiteral("CopyTreeInfo1 ") + Ids(Info.ID, item->idItem()));
        } else if (Rule.DeleteItems) {
            Removed.insert(&r);
            RChanged = true;
            AddLog(QStringLiteral("DeleteWDTreeInfo2 %1").arg(Info.ID));
        }
        return;
    }
    bool imported = false;
    if (twin->LastChanged() > r.LastChanged && Rule.ExportAllowed) {
        CopyLocalToRemote(*twin, r);
        RChanged = true;
        AddLog(QStringLiteral("CopyTreeInfo01 ") + Ids(twin->idItem(), Info.ID));
    } else if (r.LastChanged > twin->LastChanged() && Rule.ImportAllowed) {
        CopyRemoteToLocal(r, *twin);
        imported = true;
        AddLog(QStringLiteral("CopyTreeInfo01 ") + Ids(Info.ID, twin->idItem()));
    }
    S.Add(Info.ID, twin->idItem(), 0, QString(), QString());
    if (imported) ImportedRows[S.Get(S.Count() - 1)] = twin;
    N.erase(N.begin() + qsizetype(at));
}

void TTreeInfosPass::PairedRecord(TItemInfo& Info, TWDTreeInfo& r, TSyncInfo& Pair) {
    TTreeInfo* item = FindLocal(Pair.idLocalRecord());
    if (!item) return;
    if (r.LastChanged > Pair.LastChanged + ToleranceDays) {
        if (Direction == sdFromVexa || (Direction == sd2Way && item->LastChanged() > r.LastChanged)) {
            CopyLocalToRemote(*item, r);
            RChanged = true;
            AddLog(QStringLiteral("CopyTreeInfo2 ") + Ids(item->idItem(), Info.ID));
        } else {
            CopyRemoteToLocal(r, *item);
            ImportedRows[&Pair] = item;
            AddLog(QStringLiteral("CopyTreeInfo3 ") + Ids(Info.ID, item->idItem()));
        }
        Pair.Changed = true;
    } else if (item->LastChanged() > Pair.LastChanged) {
        if (Rule.ExportAllowed) {
            CopyLocalToRemote(*item, r);
            RChanged = true;
            AddLog(QStringLiteral("CopyTreeInfo6 ") + Ids(item->idItem(), Info.ID));
        } else {
            CopyRemoteToLocal(r, *item);
            ImportedRows[&Pair] = item;
            AddLog(QStringLiteral("CopyTreeInfo7 ") + Ids(Info.ID, item->idItem()));
        }
        Pair.Changed = true;
    }
}

bool TTreeInfosPass::Records() {
    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDTreeInfo* r = info->WDTreeInfo();
        if (!r || ByID[info->ID] != info) continue;
        const qsizetype p = S.IndexOfSyncInfo(info->ID, false);
        if (p < 0) RecordWithoutPair(*info, *r);
        else PairedRecord(*info, *r, *S.Get(p));
        if (Checkpoint(5)) return false;
    }
    return true;
}

// The new local items go up, or (towards the program, with deletions) go.
bool TTreeInfosPass::OnlyLocal() {
    AddLog(QStringLiteral("New local %1").arg(N.size()));
    for (TTreeInfo* item : N) {
        if (Direction != sdToVexa) {
            // Drawn again while the id is taken: two records under one id
            // would pair wrongly.
            const qint64 id = TBaseOwnCloudThread::NewRemoteID([&](qint64 ID) { return UsedIDs.count(ID) > 0; });
            UsedIDs.insert(id);
            auto r = std::make_unique<TWDTreeInfo>();
            r->ID = qint32(id);
            CopyLocalToRemote(*item, *r);
            R.push_back(std::move(r));
            RChanged = true;
            S.Add(id, item->idItem(), 0, QString(), QString());
            AddLog(QStringLiteral("CopyTreeInfo8 ") + Ids(item->idItem(), id));
        } else if (Rule.DeleteItems) {
            AddLog(QStringLiteral("DeleteTreeInfo2 %1").arg(item->idItem()));
            Items.DeleteItem(item, true, true);
        }
        if (Checkpoint(6)) return false;
    }
    return true;
}

} // namespace

void TBaseOwnCloudThread::SyncTreeInfos(TDB& DB, TTreeInfoList& Items, TSyncInfoList& S, const QString& FileName,
                                        TDateTime LoadTime) {
    TThreadParam& profile = ThreadParam();
    const TSyncDirection direction = profile.Direction();
    TTreeInfosPass pass{.Worker = *this,
                        .Items = Items,
                        .S = S,
                        .Rule = {direction == sd2Way || direction == sdToVexa,
                                 direction == sd2Way || direction == sdFromVexa, profile.DeleteItems()},
                        .Direction = direction,
                        .Checkpoint = [this](int Step) { return Checkpoint(Step); }};
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        DownloadTable(FileName, buffer, false);
        pass.TakeRecords(ReadTreeInfos(buffer));
    }
    AddLog(QStringLiteral("SyncTreeInfos %1 %2 %3").arg(Items.Count()).arg(pass.R.size()).arg(S.Count()));
    if (Checkpoint(2)) return;
    // After the list: the items it may take out live until the pass's end.
    TLoadedStamps stamps;
    stamps.Keep(Items);
    TWriteTransaction transaction(DB);
    if (!pass.PrunePairs() || !pass.Records() || !pass.OnlyLocal()) return;

    if (Cancelled()) return;
    // A list or tree edited in the program since it was read keeps the edit.
    stamps.LeaveOutEdited(Items);
    stamps.KeepPairsOfEdited(S, pass.ImportedRows, [](qint64 ID) { AddLog(QStringLiteral("TreeInfoEditedMeanwhile %1").arg(ID)); });
    Items.Store(true);
    // The pairings of what came from the table go in with the items, so a
    // run broken off after the commit leaves none of them unpaired.
    StorePairingsWithItems(pass.ImportedRows, LoadTime, false);
    pass.ImportedRows.clear();
    transaction.Commit();
    if (pass.RChanged) {
        std::vector<const TWDTreeInfo*> rows;
        for (const auto& r : pass.R)
            if (!pass.Removed.count(r.get())) rows.push_back(r.get());
        AddLog(QStringLiteral("StoreWDTreeInfos %1").arg(rows.size()));
        UploadTableData(FileName, WriteTreeInfos(rows), false);
    }
    if (Checkpoint(7)) return;
    S.Store(true, false, LoadTime);
    AddLog(QStringLiteral("SyncTreeInfos OK"));
}
