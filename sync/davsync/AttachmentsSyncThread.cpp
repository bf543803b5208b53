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
#include "sync/davsync/FilesTableRun.h"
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
struct TAttachmentsSyncThread::TRun : TFilesTableRun<TWDAttachment, TAttachmentList, TAttachment> {
    TAttachmentsSyncThread& W;
    // The spooled downloads (their files are among the streams) and the
    // pairing list of the kind's attachments.
    std::vector<std::pair<TAttachment*, QTemporaryFile*>> Downloads;
    std::unique_ptr<TSyncInfoList> Pairs;
    std::vector<TAttachment*> Working;
    std::unordered_map<qint64, TAttachment*> Local;

    explicit TRun(TAttachmentsSyncThread& Worker)
        : TFilesTableRun(Worker, &TWDAttachment::Data, [](const TAttachment& A) -> qint64 { return A.idAttachment; }),
          W(Worker) {}
    // The client goes before the pairing list, as before everything else.
    ~TRun() { Client.reset(); }

    void ReadTable();
    bool TakeRecords();
    void LoadLocal();
    bool PairsPass();
    void RemoteNew(TItemInfo* info, TWDAttachment* r);
    bool RemotePass();
    bool OnlyLocal();
    void UploadTable() {
        TFilesTableRun::UploadTable(W.FWDFileName, WriteAttachments, QStringLiteral("StoreWDAttachments %1"));
    }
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
    TFilesTableRun::ReadTable(W.FWDFileName, ReadAttachments, QStringLiteral("WDAttachments.Count %1"));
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
    IndexKept(kept, QStringLiteral("WDAttachments.Count %1"));
    return true;
}

void TAttachmentsSyncThread::TRun::LoadLocal() {
    TThreadParam& profile = W.ThreadParam();
    W.FDB = W.CreateDB();
    W.CloseWhenDone(*W.FDB);
    Pairs = std::make_unique<TSyncInfoList>(*W.FDB, profile.SyncType());
    S = Pairs.get();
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
    PairMatched(
        info, r, at, [this](TAttachment& l, TWDAttachment& rec) { W.CopyAttachmentToRemote(*this, l, rec); },
        [this](TWDAttachment& rec, TAttachment& l) { W.CopyAttachmentToLocal(*this, rec, l); }, "CopyAttachment01 ",
        "CopyAttachment02 ", "Add0");
}

bool TAttachmentsSyncThread::TRun::RemotePass() {
    return TFilesTableRun::RemotePass(
        [this](TItemInfo* info, TWDAttachment* r) { RemoteNew(info, r); },
        [this](qint64 ID) {
            const auto l = Local.find(ID);
            return l == Local.end() ? nullptr : l->second;
        },
        [this](TAttachment& l, TWDAttachment& r) { W.CopyAttachmentToRemote(*this, l, r); },
        [this](TWDAttachment& r, TAttachment& l) { W.CopyAttachmentToLocal(*this, r, l); },
        {"CopyAttachment2 ", "CopyAttachment3 ", "CopyAttachment6 ", "CopyAttachment7 "});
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
