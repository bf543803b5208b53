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

// What one pass holds while transfers run: the client, the folder node and
// the streams of the queued transfers (spooled downloads are removed with it).
struct TAttachmentsSyncThread::TRun {
    // Declared before the client: the client (which cancels and waits for
    // its transfers) goes first.
    std::vector<std::unique_ptr<QIODevice>> Streams;
    std::vector<std::pair<TAttachment*, QTemporaryFile*>> Downloads;
    std::unique_ptr<TWebDAV> Client;
    TWDObject* Folder = nullptr;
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
    TThreadParam& profile = ThreadParam();
    const TSyncDirection direction = profile.Direction();
    const bool deleteItems = profile.DeleteItems();
    const bool importAllowed = direction == sd2Way || direction == sdToVexa;
    const bool exportAllowed = direction == sd2Way || direction == sdFromVexa;
    const TOwnCloudSyncThread& manager = ThreadManager();

    LogText(QStringLiteral("SyncAttachments %1").arg(int(FItemType)));
    const TDateTime loadTime = TDateTime::Now();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DownloadTable(FWDFileName, buffer, false);
    std::vector<std::unique_ptr<TWDAttachment>> R = ReadAttachments(buffer.readAll());
    LogText(QStringLiteral("WDAttachments.Count %1").arg(R.size()));
    if (Cancelled()) return;

    TRun run;
    run.Client = std::make_unique<TWebDAV>();
    ThreadManager().AttachRun(*run.Client);
    run.Client->SetMaxThreads(2);
    run.Client->SetUserName(profile.Login());
    run.Client->SetPassword(profile.Password());
    ApplyProgramProxy(*run.Client);
    const QString folderURL = manager.WDBaseURL() + FWDDirName;
    run.Client->SetBaseURL(folderURL);
    TWDObject* folder = nullptr;
    try {
        folder = run.Client->RootObject();
    } catch (...) {
    }
    if (!folder) {
        run.Client->SetBaseURL(manager.WDBaseURL());
        TWDObject* base = run.Client->RootObject();
        if (!base) throw EVexaError(QStringLiteral("Invalid server response"));
        base->CreateFolder(FWDDirName);
        run.Client->SetBaseURL(folderURL);
        folder = run.Client->RootObject();
        if (!folder) throw EVexaError(QStringLiteral("Invalid server response"));
    }
    run.Client->LoadAll();
    run.Folder = folder = run.Client->RootObject();
    if (!folder) throw EVexaError(QStringLiteral("Invalid server response"));
    LogText(QStringLiteral("WebDAV.FilesCount %1").arg(folder->GetFilesCount(true)));

    if (!WaitEvent(FParentSyncDoneEvent) || !FParentSyncInfo) return;

    bool rChanged = false;
    std::unordered_set<const TWDAttachment*> removed;
    std::unordered_set<qint64> usedIDs;
    TItemInfoList I;
    std::unordered_map<qint64, TItemInfo*> byID;
    std::vector<TWDAttachment*> kept;
    for (size_t k = R.size(); k-- > 0;) {
        TWDAttachment* r = R[k].get();
        usedIDs.insert(r->ID);
        r->Data = folder->FindChildObject(QString::number(r->ID));
        if (r->Data && r->Data->IsFolder()) r->Data = nullptr;
        if (!r->Data && !HasFolderPart(r->FileName)) {
            removed.insert(r);
            rChanged = true;
        } else if (FParentSyncInfo->IndexOfSyncInfo(r->idParent, false) < 0) {
            // The parent is not synchronised: whatever the direction, its
            // attachments leave the server.
            LogText(QStringLiteral("DeleteWDAttachment1 %1").arg(r->ID));
            if (r->Data) r->Data->Delete(true);
            r->Data = nullptr;
            removed.insert(r);
            rChanged = true;
        } else {
            kept.push_back(r);
        }
        if (Cancelled()) return;
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) byID[(*it)->ID] = I.Add((*it)->ID, *it);
    LogText(QStringLiteral("WDAttachments.Count %1").arg(I.Count()));

    FDB = CreateDB();
    CloseWhenDone(*FDB);
    TSyncInfoList S(*FDB, profile.SyncType());
    S.Load(idDevice(), -100 - int(FItemType));
    TAttachmentList L(*FDB, 0);
    qint32 account = 0;
    if (FItemType == itTask || FItemType == itToDo)
        account = profile.Params().Values(QString(SyncParamKey::SyncCalendars)) == QLatin1String("1")
                      ? profile.idThreadParam()
                      : 1;
    L.Load(FItemType, account);
    std::vector<TAttachment*> working;
    std::unordered_map<qint64, TAttachment*> local;
    // The stamps as read: an attachment changed in the program while the run
    // holds the other side's data keeps the user's.
    TLoadedStamps stamps;
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TAttachment* a = L.Get(i);
        if (FParentSyncInfo->IndexOfSyncInfo(a->idParent, true) < 0) continue;
        working.push_back(a);
        local[a->idAttachment] = a;
        stamps.Keep(a->idAttachment, a->LastChanged);
    }
    LogText(QStringLiteral("Attachments.Count %1").arg(working.size()));
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S.Count()));
    if (Cancelled() || (I.Count() == 0 && working.empty())) return;

    TWriteTransaction transaction(*FDB);
    auto rec = [](TItemInfo* Info) { return static_cast<TWDAttachment*>(Info->Record); };
    auto dropRemote = [&](TWDAttachment* r) {
        if (r->Data) r->Data->Delete(true);
        r->Data = nullptr;
        removed.insert(r);
        rChanged = true;
    };
    std::unordered_set<qint64> excluded;
    std::unordered_map<TSyncInfo*, TAttachment*> importedRows;
    for (qsizetype p = S.Count() - 1; p >= 0; --p) {
        TSyncInfo* pair = S.Get(p);
        const auto info = byID.find(pair->idRecord());
        const auto l = local.find(pair->idLocalRecord());
        if (info == byID.end() || !info->second->Record) {
            if (l == local.end()) {
                S.Delete(p, true);
            } else if (importAllowed) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteAttachment1 %1").arg(pair->idLocalRecord()));
                    L.DeleteItem(pair->idLocalRecord(), true);
                    local.erase(l);
                    S.Delete(p, true);
                } else {
                    excluded.insert(pair->idLocalRecord());
                }
            } else {
                S.Delete(p, true);
            }
        } else if (l == local.end()) {
            if (exportAllowed) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDAttachment2 %1").arg(pair->idRecord()));
                    dropRemote(rec(info->second));
                    S.Delete(p, true);
                }
                info->second->Record = nullptr;
            } else {
                S.Delete(p, true);
            }
        }
        if (Checkpoint(3)) return;
    }
    std::vector<TAttachment*> N;
    for (TAttachment* a : working)
        if (local.count(a->idAttachment) && !excluded.count(a->idAttachment) &&
            S.IndexOfSyncInfo(a->idAttachment, true) < 0)
            N.push_back(a);

    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDAttachment* r = rec(info);
        if (!r || byID[info->ID] != info) continue;
        const qsizetype p = S.IndexOfSyncInfo(info->ID, false);
        if (p < 0) {
            TAttachment* match = nullptr;
            size_t at = N.size();
            while (at-- > 0)
                if (AttachmentMatches(*r, *N[at])) {
                    match = N[at];
                    break;
                }
            if (!match) {
                if (direction != sdFromVexa) {
                    TAttachment* a = L.AddNew();
                    CopyAttachmentToLocal(run, *r, *a);
                    S.Add(info->ID, a->idAttachment, 0, QString(), QString());
                    importedRows[S.Get(S.Count() - 1)] = a;
                    LogText(QStringLiteral("CopyAttachment1 ") + Ids(info->ID, a->idAttachment));
                } else if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDAttachment3 %1").arg(info->ID));
                    dropRemote(r);
                }
            } else {
                bool imported = false;
                if (std::abs(match->LastChanged - r->LastChanged) > ToleranceDays) {
                    if (direction == sdFromVexa || (direction == sd2Way && match->LastChanged > r->LastChanged)) {
                        CopyAttachmentToRemote(run, *match, *r);
                        rChanged = true;
                        LogText(QStringLiteral("CopyAttachment01 ") + Ids(match->idAttachment, info->ID));
                    } else {
                        CopyAttachmentToLocal(run, *r, *match);
                        imported = true;
                        LogText(QStringLiteral("CopyAttachment02 ") + Ids(info->ID, match->idAttachment));
                    }
                } else {
                    LogText(QStringLiteral("Add0") + Ids(match->idAttachment, info->ID));
                }
                S.Add(info->ID, match->idAttachment, 0, QString(), QString());
                if (imported) importedRows[S.Get(S.Count() - 1)] = match;
                N.erase(N.begin() + qsizetype(at));
            }
        } else {
            TSyncInfo* pair = S.Get(p);
            const auto l = local.find(pair->idLocalRecord());
            if (l != local.end()) {
                TAttachment* a = l->second;
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    if (direction == sdFromVexa || (direction == sd2Way && a->LastChanged > r->LastChanged)) {
                        CopyAttachmentToRemote(run, *a, *r);
                        rChanged = true;
                        LogText(QStringLiteral("CopyAttachment2 ") + Ids(a->idAttachment, info->ID));
                    } else {
                        CopyAttachmentToLocal(run, *r, *a);
                        importedRows[pair] = a;
                        LogText(QStringLiteral("CopyAttachment3 ") + Ids(info->ID, a->idAttachment));
                    }
                    pair->Changed = true;
                } else if (a->LastChanged > pair->LastChanged) {
                    if (exportAllowed) {
                        CopyAttachmentToRemote(run, *a, *r);
                        rChanged = true;
                        LogText(QStringLiteral("CopyAttachment6 ") + Ids(a->idAttachment, info->ID));
                    } else {
                        CopyAttachmentToLocal(run, *r, *a);
                        importedRows[pair] = a;
                        LogText(QStringLiteral("CopyAttachment7 ") + Ids(info->ID, a->idAttachment));
                    }
                    pair->Changed = true;
                }
            }
        }
        if (Checkpoint(5)) return;
    }

    for (TAttachment* a : N) {
        if (direction != sdToVexa) {
            qint64 id;
            do id = qAbs(NewRandomID());
            while (id == 0 || usedIDs.count(id) > 0);
            usedIDs.insert(id);
            auto r = std::make_unique<TWDAttachment>();
            r->ID = id;
            CopyAttachmentToRemote(run, *a, *r);
            R.push_back(std::move(r));
            rChanged = true;
            S.Add(id, a->idAttachment, 0, QString(), QString());
            LogText(QStringLiteral("CopyAttachment8 ") + Ids(a->idAttachment, id));
        } else if (deleteItems) {
            LogText(QStringLiteral("DeleteAttachment2 %1").arg(a->idAttachment));
            L.DeleteItem(a->idAttachment, true);
        }
        if (Checkpoint(6)) return;
    }

    // The queued transfers end before anything is stored.
    while (!Cancelled() && !run.Client->WaitUndone(50)) {
    }
    if (Cancelled()) {
        run.Client->CancelAll();
        return;
    }
    const QString transferError = run.Client->TransferError();
    if (!transferError.isEmpty()) throw EVexaError(transferError);
    for (auto& [attachment, file] : run.Downloads) {
        file->seek(0);
        attachment->LoadDataFromStream(*file);
    }
    run.Client.reset();
    if (Checkpoint(8)) return;

    LogText(QStringLiteral("AttachmentsStore"));
    QList<qint64> changed;
    for (qsizetype i = 0; i < L.Count(); ++i)
        if (L.Get(i)->Modified) changed << L.Get(i)->idAttachment;
    const QSet<qint64> edited =
        stamps.EditedSince(*FDB, QStringLiteral("AttachmentFullView"), QStringLiteral("idAttachment"), changed);
    for (const qint64 id : edited)
        if (TAttachment* a = L.FindItem(id)) a->Modified = false;
    for (auto it = importedRows.begin(); it != importedRows.end();) {
        if (!edited.contains(it->second->idAttachment)) {
            ++it;
            continue;
        }
        LogText(QStringLiteral("AttachmentEditedMeanwhile %1").arg(it->second->idAttachment));
        TLoadedStamps::KeepPairOfEdited(S, *it->first);
        it = importedRows.erase(it);
    }
    L.Store(true);
    transaction.Commit();
    if (rChanged) {
        std::vector<const TWDAttachment*> rows;
        for (const auto& r : R)
            if (!removed.count(r.get())) rows.push_back(r.get());
        LogText(QStringLiteral("StoreWDAttachments %1").arg(rows.size()));
        QBuffer out;
        out.setData(WriteAttachments(rows));
        out.open(QIODevice::ReadOnly);
        UploadTable(FWDFileName, out, false);
    }
    if (Cancelled()) return;
    for (const auto& [pair, a] : importedRows) pair->SetStoreStamp(std::max(a->LastChanged, loadTime));
    S.Store(true, false, loadTime);
    LogText(QStringLiteral("SyncAttachments OK"));
}
