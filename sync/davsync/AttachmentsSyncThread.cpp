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
#include "sync/davsync/WorkerSteps.h"
#include "sync/framework/LoadedStamps.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryFile>
#include <QThread>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

std::vector<std::unique_ptr<TWDAttachment>> ReadAttachments(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDAttachment>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    for (int i = 0; i < table.RecordCount(); ++i) {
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
bool HasFolderPart(const QString& FileName) {
    return FileName.contains(u'/') || FileName.contains(u'\\');
}
} // namespace

// One run of the worker, along the steps of its reconciliation; with what
// it holds while transfers run: the client, the folder node and the streams
// of the queued transfers (spooled downloads are removed with it).
struct TAttachmentsSyncThread::TRun : TRunSteps {
    TAttachmentsSyncThread& W;
    const TSyncDirection Direction;
    const bool DeleteItems;
    const bool ImportAllowed;
    const bool ExportAllowed;
    TDateTime LoadTime;
    std::vector<std::unique_ptr<TWDAttachment>> R;

    // Declared before the client: the client (which cancels and waits for
    // its transfers) goes first.
    std::vector<std::unique_ptr<QIODevice>> Streams;
    std::vector<std::pair<TAttachment*, QTemporaryFile*>> Downloads;
    std::unique_ptr<TWebDAV> Client;
    TWDObject* Folder = nullptr;

    bool RChanged = false;
    std::unordered_set<const TWDAttachment*> Removed;
    std::unordered_set<qint64> UsedIDs;
    TItemInfoList I;
    std::unordered_map<qint64, TItemInfo*> ByID;

    std::unique_ptr<TSyncInfoList> S;
    std::unique_ptr<TAttachmentList> L;
    std::vector<TAttachment*> Working;
    std::unordered_map<qint64, TAttachment*> Local;
    // The stamps as read: an attachment changed in the program while the run
    // holds the other side's data keeps the user's.
    TLoadedStamps Stamps;
    std::unordered_set<qint64> Excluded;
    std::unordered_map<TSyncInfo*, TAttachment*> ImportedRows;
    std::vector<TAttachment*> N;

    explicit TRun(TAttachmentsSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), Direction(Worker.ThreadParam().Direction()),
          DeleteItems(Worker.ThreadParam().DeleteItems()),
          ImportAllowed(Direction == sd2Way || Direction == sdToVexa),
          ExportAllowed(Direction == sd2Way || Direction == sdFromVexa) {}

    // A run broken off with transfers still queued: the client cancels and
    // waits for them before the rows they write into go.
    ~TRun() { Client.reset(); }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    static TWDAttachment* Rec(TItemInfo* Info) { return static_cast<TWDAttachment*>(Info->Record); }
    void ReadTable();
    bool TakeRecords();
    void LoadLocal();
    void DropRemote(TWDAttachment* r) {
        if (r->Data) r->Data->Delete(true);
        r->Data = nullptr;
        Removed.insert(r);
        RChanged = true;
    }
    bool PairsPass();
    void RemoteNew(TItemInfo* info, TWDAttachment* r);
    bool RemotePass();
    bool OnlyLocal();
    void UploadTable();
};

TAttachmentsSyncThread::TAttachmentsSyncThread(TOwnCloudSyncThread& ThreadManager, TItemType ItemType,
                                               TSyncInfoList* ParentSyncInfo, QString WDFileName, QString WDDirName,
                                               TSyncEvent& ParentSyncDoneEvent)
    : TBaseOwnCloudThread(ThreadManager), FItemType(ItemType), FParentSyncInfo(ParentSyncInfo),
      FWDFileName(std::move(WDFileName)), FWDDirName(std::move(WDDirName)), FParentSyncDoneEvent(ParentSyncDoneEvent) {}

TAttachmentsSyncThread::~TAttachmentsSyncThread() {
    Finish();
}

bool TAttachmentsSyncThread::AttachmentMatches(const TWDAttachment& Remote, const TAttachment& Local) const {
    return Remote.FileName == Local.FileName() && FParentSyncInfo &&
           FParentSyncInfo->FindIDs(Remote.idParent, Local.idParent);
}

void TAttachmentsSyncThread::CopyAttachmentToLocal(TRun& Run, const TWDAttachment& Remote, TAttachment& Local) {
    const qsizetype p = FParentSyncInfo->IndexOfSyncInfo(Remote.idParent, false);
    if (p < 0) throw EVexaError(QStringLiteral("Attachment sync error."));
    Local.idParent = FParentSyncInfo->Get(p)->idLocalRecord();
    // Stored as text only: the sync never reads or writes that path.
    Local.SetFileName(Remote.FileName);
    Local.LastChanged = TDateTime::Now();
    Local.Modified = true;
    if (Remote.Data) {
        LogText(QStringLiteral("DownloadBegin ") + Remote.Data->FileName());
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vexa-attachment-XXXXXX"));
        if (!file->open()) throw EVexaError(QStringLiteral("Attachment sync error."));
        Run.Downloads.emplace_back(&Local, file.get());
        QIODevice* stream = file.get();
        Run.Streams.push_back(std::move(file));
        Remote.Data->DownloadFile(stream, &Local, false);
    }
}

void TAttachmentsSyncThread::CopyAttachmentToRemote(TRun& Run, TAttachment& Local, TWDAttachment& Remote) {
    const qsizetype p = FParentSyncInfo->IndexOfSyncInfo(Local.idParent, true);
    if (p < 0) throw EVexaError(QStringLiteral("Attachment sync error."));
    Remote.idParent = FParentSyncInfo->Get(p)->idRecord();
    Remote.FileName = Local.FileName();
    if (Local.GetSize() <= 0) {
        if (Remote.Data) Remote.Data->Delete(true);
        Remote.Data = nullptr;
    } else {
        LogText(QStringLiteral("UploadBegin %1").arg(Remote.ID));
        auto buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        Local.StoreDataToStream(*buffer);
        buffer->seek(0);
        QBuffer* stream = buffer.get();
        Run.Streams.push_back(std::move(buffer));
        if (Remote.Data)
            Remote.Data->UpdateFile(stream, nullptr, false);
        else
            Remote.Data = Run.Folder->UploadNewFile(QString::number(Remote.ID), *stream, nullptr, false);
    }
    Remote.LastChanged = Local.LastChanged;
}

void TAttachmentsSyncThread::ExecuteSync() {
    TRun run(*this);
    run.ReadTable();
    if (Cancelled()) return;
    run.Client = NewFilesClient();
    run.Folder = ListFilesFolder(*run.Client, FWDDirName, ThreadManager().WDBaseURL() + FWDDirName);
    if (!WaitEvent(FParentSyncDoneEvent) || !FParentSyncInfo) return;
    if (!run.TakeRecords()) return;
    run.LoadLocal();
    if (Cancelled() || (run.I.Count() == 0 && run.Working.empty())) return;

    TWriteTransaction transaction(*FDB);
    if (!run.PairsPass() || !run.RemotePass() || !run.OnlyLocal()) return;
    // The queued transfers end before anything is stored.
    if (!WaitTransfers(*run.Client)) return;
    for (auto& [attachment, file] : run.Downloads) {
        file->seek(0);
        attachment->LoadDataFromStream(*file);
    }
    run.Client.reset();
    if (Checkpoint(8)) return;

    LogText(QStringLiteral("AttachmentsStore"));
    KeepRowEditsMadeMeanwhile(
        *this, run.Stamps, *FDB, *run.L, QStringLiteral("AttachmentFullView"), QStringLiteral("idAttachment"), *run.S,
        run.ImportedRows, [](const TAttachment* A) { return A->idAttachment; },
        [&](qint64 ID) { return run.L->FindItem(ID); }, QStringLiteral("AttachmentEditedMeanwhile"));
    run.L->Store(true);
    transaction.Commit();
    run.UploadTable();
    if (Cancelled()) return;
    StampPairings(run.ImportedRows, run.LoadTime, false);
    run.S->Store(true, false, run.LoadTime);
    LogText(QStringLiteral("SyncAttachments OK"));
}

void TAttachmentsSyncThread::TRun::ReadTable() {
    LogText(QStringLiteral("SyncAttachments %1").arg(int(W.FItemType)));
    LoadTime = TDateTime::Now();
    R = ReadAttachments(W.DownloadTableData(W.FWDFileName, false));
    LogText(QStringLiteral("WDAttachments.Count %1").arg(R.size()));
}

// The records whose data is there and whose parent is paired.
bool TAttachmentsSyncThread::TRun::TakeRecords() {
    std::vector<TWDAttachment*> kept;
    for (size_t k = R.size(); k-- > 0;) {
        TWDAttachment* r = R[k].get();
        UsedIDs.insert(r->ID);
        r->Data = Folder->FindChildObject(QString::number(r->ID));
        if (r->Data && r->Data->IsFolder()) r->Data = nullptr;
        if (!r->Data && !HasFolderPart(r->FileName)) {
            Removed.insert(r);
            RChanged = true;
        } else if (W.FParentSyncInfo->IndexOfSyncInfo(r->idParent, false) < 0) {
            // The parent is not synchronised: whatever the direction, its
            // attachments leave the server.
            LogText(QStringLiteral("DeleteWDAttachment1 %1").arg(r->ID));
            if (r->Data) r->Data->Delete(true);
            r->Data = nullptr;
            Removed.insert(r);
            RChanged = true;
        } else {
            kept.push_back(r);
        }
        if (Cancelled()) return false;
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) ByID[(*it)->ID] = I.Add((*it)->ID, *it);
    LogText(QStringLiteral("WDAttachments.Count %1").arg(I.Count()));
    return true;
}

void TAttachmentsSyncThread::TRun::LoadLocal() {
    TThreadParam& profile = W.ThreadParam();
    W.FDB = W.CreateDB();
    W.CloseWhenDone(*W.FDB);
    S = std::make_unique<TSyncInfoList>(*W.FDB, profile.SyncType());
    S->Load(W.idDevice(), -100 - int(W.FItemType));
    L = std::make_unique<TAttachmentList>(*W.FDB, 0);
    qint32 account = 0;
    if (W.FItemType == itTask || W.FItemType == itToDo)
        account = profile.Params().Values(QString(SyncParamKey::SyncCalendars)) == QLatin1String("1")
                      ? profile.idThreadParam()
                      : 1;
    L->Load(W.FItemType, account);
    for (qsizetype i = 0; i < L->Count(); ++i) {
        TAttachment* a = L->Get(i);
        if (W.FParentSyncInfo->IndexOfSyncInfo(a->idParent, true) < 0) continue;
        Working.push_back(a);
        Local[a->idAttachment] = a;
        Stamps.Keep(a->idAttachment, a->LastChanged);
    }
    LogText(QStringLiteral("Attachments.Count %1").arg(Working.size()));
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S->Count()));
}

// The pairings gone on one side; then the local attachments without one.
bool TAttachmentsSyncThread::TRun::PairsPass() {
    const bool go = PruneRowPairs(
        *S, ByID, {ImportAllowed, ExportAllowed, DeleteItems}, Excluded,
        [this](qint64 ID) { return Local.count(ID) > 0; },
        [this](qint64 ID) {
            LogText(QStringLiteral("DeleteAttachment1 %1").arg(ID));
            L->DeleteItem(ID, true);
            Local.erase(ID);
        },
        [this](TItemInfo& Info, qint64 ID) {
            LogText(QStringLiteral("DeleteWDAttachment2 %1").arg(ID));
            DropRemote(Rec(&Info));
        },
        [this] { return Checkpoint(3); });
    if (!go) return false;
    for (TAttachment* a : Working)
        if (Local.count(a->idAttachment) && !Excluded.count(a->idAttachment) &&
            S->IndexOfSyncInfo(a->idAttachment, true) < 0)
            N.push_back(a);
    return true;
}

// A record without a pairing: matched with a new local attachment, else new here.
void TAttachmentsSyncThread::TRun::RemoteNew(TItemInfo* info, TWDAttachment* r) {
    TAttachment* match = nullptr;
    size_t at = N.size();
    while (at-- > 0)
        if (W.AttachmentMatches(*r, *N[at])) {
            match = N[at];
            break;
        }
    if (!match) {
        if (Direction != sdFromVexa) {
            TAttachment* a = L->AddNew();
            W.CopyAttachmentToLocal(*this, *r, *a);
            S->Add(info->ID, a->idAttachment, 0, QString(), QString());
            ImportedRows[S->Get(S->Count() - 1)] = a;
            LogText(QStringLiteral("CopyAttachment1 ") + Ids(info->ID, a->idAttachment));
        } else if (DeleteItems) {
            LogText(QStringLiteral("DeleteWDAttachment3 %1").arg(info->ID));
            DropRemote(r);
        }
        return;
    }
    bool imported = false;
    if (std::abs(match->LastChanged - r->LastChanged) > ToleranceDays) {
        if (Direction == sdFromVexa || (Direction == sd2Way && match->LastChanged > r->LastChanged)) {
            W.CopyAttachmentToRemote(*this, *match, *r);
            RChanged = true;
            LogText(QStringLiteral("CopyAttachment01 ") + Ids(match->idAttachment, info->ID));
        } else {
            W.CopyAttachmentToLocal(*this, *r, *match);
            imported = true;
            LogText(QStringLiteral("CopyAttachment02 ") + Ids(info->ID, match->idAttachment));
        }
    } else {
        LogText(QStringLiteral("Add0") + Ids(match->idAttachment, info->ID));
    }
    S->Add(info->ID, match->idAttachment, 0, QString(), QString());
    if (imported) ImportedRows[S->Get(S->Count() - 1)] = match;
    N.erase(N.begin() + qsizetype(at));
}

bool TAttachmentsSyncThread::TRun::RemotePass() {
    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDAttachment* r = Rec(info);
        if (!r || ByID[info->ID] != info) continue;
        const qsizetype p = S->IndexOfSyncInfo(info->ID, false);
        if (p < 0) {
            RemoteNew(info, r);
        } else {
            TSyncInfo* pair = S->Get(p);
            const auto l = Local.find(pair->idLocalRecord());
            if (l != Local.end()) {
                TAttachment* a = l->second;
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    if (Direction == sdFromVexa || (Direction == sd2Way && a->LastChanged > r->LastChanged)) {
                        W.CopyAttachmentToRemote(*this, *a, *r);
                        RChanged = true;
                        LogText(QStringLiteral("CopyAttachment2 ") + Ids(a->idAttachment, info->ID));
                    } else {
                        W.CopyAttachmentToLocal(*this, *r, *a);
                        ImportedRows[pair] = a;
                        LogText(QStringLiteral("CopyAttachment3 ") + Ids(info->ID, a->idAttachment));
                    }
                    pair->Changed = true;
                } else if (a->LastChanged > pair->LastChanged) {
                    if (ExportAllowed) {
                        W.CopyAttachmentToRemote(*this, *a, *r);
                        RChanged = true;
                        LogText(QStringLiteral("CopyAttachment6 ") + Ids(a->idAttachment, info->ID));
                    } else {
                        W.CopyAttachmentToLocal(*this, *r, *a);
                        ImportedRows[pair] = a;
                        LogText(QStringLiteral("CopyAttachment7 ") + Ids(info->ID, a->idAttachment));
                    }
                    pair->Changed = true;
                }
            }
        }
        if (Checkpoint(5)) return false;
    }
    return true;
}

bool TAttachmentsSyncThread::TRun::OnlyLocal() {
    for (TAttachment* a : N) {
        if (Direction != sdToVexa) {
            qint64 id;
            do id = qAbs(NewRandomID());
            while (id == 0 || UsedIDs.count(id) > 0);
            UsedIDs.insert(id);
            auto r = std::make_unique<TWDAttachment>();
            r->ID = id;
            W.CopyAttachmentToRemote(*this, *a, *r);
            R.push_back(std::move(r));
            RChanged = true;
            S->Add(id, a->idAttachment, 0, QString(), QString());
            LogText(QStringLiteral("CopyAttachment8 ") + Ids(a->idAttachment, id));
        } else if (DeleteItems) {
            LogText(QStringLiteral("DeleteAttachment2 %1").arg(a->idAttachment));
            L->DeleteItem(a->idAttachment, true);
        }
        if (Checkpoint(6)) return false;
    }
    return true;
}

void TAttachmentsSyncThread::TRun::UploadTable() {
    if (!RChanged) return;
    std::vector<const TWDAttachment*> rows;
    for (const auto& r : R)
        if (!Removed.count(r.get())) rows.push_back(r.get());
    LogText(QStringLiteral("StoreWDAttachments %1").arg(rows.size()));
    W.UploadTableData(W.FWDFileName, WriteAttachments(rows), false);
}
