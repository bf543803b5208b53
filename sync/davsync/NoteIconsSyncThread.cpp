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
#include "sync/davsync/FilesTableRun.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WebDAVEvents.h"
#include "sync/davsync/WorkerSteps.h"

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

// One run of the worker, along the steps of its reconciliation.
struct TNoteIconsSyncThread::TRun : TFilesTableRun<TWDNoteIcon, TNoteIconList, TNoteIcon> {
    TNoteIconsSyncThread& W;
    const QString TableName = CloudLayout::FileName(CloudLayout::ckNoteIcons);
    const QString FolderName = QString::fromLatin1(CloudLayout::Table(CloudLayout::ckNoteIcons).Folder);
    // Fingerprints of the new local icons, made when first compared.
    std::unordered_map<const TNoteIcon*, qint32> LocalPrints;

    explicit TRun(TNoteIconsSyncThread& Worker)
        : TFilesTableRun(Worker, &TWDNoteIcon::Icon, [](const TNoteIcon& Icon) -> qint64 { return Icon.idNoteIcon; }),
          W(Worker) {}

    void ReadTable();
    void ListFolder();
    void TakeRecords();
    void LoadLocal();
    void Download(TWDNoteIcon& r, TNoteIcon& icon, const QByteArray* Known);
    void Upload(TNoteIcon& icon, TWDNoteIcon& r);
    qint32 LocalPrint(TNoteIcon* Icon) {
        auto it = LocalPrints.find(Icon);
        if (it == LocalPrints.end()) it = LocalPrints.emplace(Icon, IconFingerprint(IconBytes(*Icon))).first;
        return it->second;
    }
    bool PairsPass();
    bool RemotePass();
    void RemoteNew(TItemInfo* info, TWDNoteIcon* r);
    bool OnlyLocal();
    void UploadTable() { TFilesTableRun::UploadTable(TableName, WriteNoteIcons, QStringLiteral("StoreWDNoteIcons %1")); }
};

void TNoteIconsSyncThread::ExecuteSync() {
    TRun run(*this);
    run.ReadTable();
    if (Cancelled()) return;
    run.ListFolder();
    if (Cancelled()) return;
    run.TakeRecords();
    run.LoadLocal();
    if (Checkpoint(4)) return;

    TWriteTransaction transaction(*FDB);
    if (!run.PairsPass() || !run.RemotePass() || !run.OnlyLocal()) return;
    // The queued transfers end before anything is stored.
    if (!WaitTransfers(*run.Client)) return;
    run.Client.reset();
    if (Checkpoint(7)) return;

    LogText(QStringLiteral("NoteIconsStore"));
    KeepRowEditsMadeMeanwhile(
        *this, run.Stamps, *FDB, *run.L, QStringLiteral("NoteIcons"), QStringLiteral("idNoteIcon"), *run.S,
        run.ImportedRows, [](const TNoteIcon* Icon) { return Icon->idNoteIcon; },
        [&](qint64 ID) { return run.L->FindIcon(qint32(ID)); }, QStringLiteral("NoteIconEditedMeanwhile"));
    run.L->Store(true);
    transaction.Commit();
    ThreadManager().NoteIconsStoredEvent().Set();
    run.UploadTable();
    if (Cancelled()) return;
    StampPairings(run.ImportedRows, run.LoadTime, false);
    run.S->Store(true, false, run.LoadTime);
    LogText(QStringLiteral("SyncNoteIcons OK"));
}

void TNoteIconsSyncThread::TRun::ReadTable() {
    LogText(QStringLiteral("SyncNoteIcons"));
    TFilesTableRun::ReadTable(TableName, ReadNoteIcons, QStringLiteral("WDNoteIcons.Count %1"));
}

void TNoteIconsSyncThread::TRun::ListFolder() {
    Client = W.NewFilesClient();
    Client->OnDoneDefault = &TWebDAVEvents::ProgressDone;
    Folder = W.ListFilesFolder(*Client, FolderName, W.ThreadManager().WDBaseURL() + FolderName + u'/');
}

// The records whose picture is there (or built in); the others leave the table.
void TNoteIconsSyncThread::TRun::TakeRecords() {
    std::vector<TWDNoteIcon*> kept;
    for (size_t k = R.size(); k-- > 0;) {
        TWDNoteIcon* r = R[k].get();
        UsedIDs.insert(r->ID);
        r->Icon = Folder->FindChildObject(IconFileName(r->ID));
        if (r->Icon && r->Icon->IsFolder()) r->Icon = nullptr;
        if (r->Icon || r->ID < 100) {
            kept.push_back(r);
        } else {
            Removed.insert(r);
            RChanged = true;
        }
    }
    IndexKept(kept, QStringLiteral("WDNoteIcons.Count %1"));
}

void TNoteIconsSyncThread::TRun::LoadLocal() {
    W.FDB = W.CreateDB();
    W.CloseWhenDone(*W.FDB);
    W.SetSyncInfo(std::make_unique<TSyncInfoList>(*W.FDB, W.ThreadParam().SyncType()));
    S = W.SyncInfo();
    L = std::make_unique<TNoteIconList>(*W.FDB);
    L->LoadAll();
    for (qsizetype i = 0; i < L->Count(); ++i) Stamps.Keep(L->Get(i)->idNoteIcon, L->Get(i)->LastChanged);
    S->Load(W.idDevice(), CloudLayout::Table(CloudLayout::ckNoteIcons).SubKey);
    LogText(QStringLiteral("NoteIcons.Count %1").arg(L->Count()));
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S->Count()));
    for (qsizetype i = 0; i < L->Count(); ++i) UsedIDs.insert(L->Get(i)->idNoteIcon);
}

void TNoteIconsSyncThread::TRun::Download(TWDNoteIcon& r, TNoteIcon& icon, const QByteArray* Known) {
    if (!r.Icon) return;
    if (Known) {
        if (Known->size() > CloudPictureLimit) {
            LogText(QStringLiteral("Picture too large ") + r.Icon->FileName());
            icon.SetIconData(QByteArray());
        } else {
            icon.SetIconData(*Known);
        }
        return;
    }
    LogText(QStringLiteral("DownloadBegin ") + r.Icon->FileName());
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
            LogText(QStringLiteral("UploadBegin ") + IconFileName(r.ID));
            r.Icon = Folder->UploadNewFile(IconFileName(r.ID), *s, nullptr, false);
        }
    } else if (r.Icon) {
        r.Icon->Delete(true);
        r.Icon = nullptr;
    }
    r.LastChanged = icon.LastChanged;
    RChanged = true;
}

// The pairings gone on one side; then the local icons without one.
bool TNoteIconsSyncThread::TRun::PairsPass() {
    const bool go = PruneRowPairs(
        *S, ByID, {ImportAllowed, ExportAllowed, DeleteItems}, Excluded,
        [this](qint64 ID) { return L->FindIcon(qint32(ID)) != nullptr; },
        [this](qint64 ID) {
            LogText(QStringLiteral("DeleteNoteIcon1 %1").arg(ID));
            L->DeleteIcon(qint32(ID), true);
        },
        [this](TItemInfo& Info, qint64 ID) {
            LogText(QStringLiteral("DeleteWDNoteIcon1 %1").arg(ID));
            DropRemote(Rec(&Info));
        },
        [this] { return Checkpoint(3); });
    if (!go) return false;
    for (qsizetype i = 0; i < L->Count(); ++i) {
        TNoteIcon* icon = L->Get(i);
        if (Excluded.count(icon->idNoteIcon)) continue;
        if (S->IndexOfSyncInfo(icon->idNoteIcon, true) < 0) N.push_back(icon);
    }
    LogText(QStringLiteral("New local %1").arg(N.size()));
    return true;
}

// A record without a pairing: matched with a new local icon (a built-in by
// its id, a custom one by its picture), else new here.
void TNoteIconsSyncThread::TRun::RemoteNew(TItemInfo* info, TWDNoteIcon* r) {
    TNoteIcon* match = nullptr;
    size_t at = N.size();
    QByteArray remoteBytes;
    bool haveBytes = false;
    if (r->ID < 100) {
        while (at-- > 0)
            if (N[at]->idNoteIcon == r->ID) {
                match = N[at];
                break;
            }
    } else if (r->Icon) {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        r->Icon->DownloadFile(&stream, nullptr, true);
        remoteBytes = stream.data();
        haveBytes = true;
        const qint32 print = IconFingerprint(remoteBytes);
        while (at-- > 0)
            if (LocalPrint(N[at]) == print) {
                match = N[at];
                break;
            }
    }
    if (!match) {
        if (Direction != sdFromVexa) {
            TNoteIcon* icon = L->AddNew();
            if (r->ID < 100) icon->idNoteIcon = qint32(r->ID);
            Download(*r, *icon, haveBytes ? &remoteBytes : nullptr);
            S->Add(info->ID, icon->idNoteIcon, 0, QString(), QString());
            ImportedRows[S->Get(S->Count() - 1)] = icon;
            UsedIDs.insert(icon->idNoteIcon);
            LogText(QStringLiteral("CopyNoteIcon3 ") + Ids(info->ID, icon->idNoteIcon));
        } else if (DeleteItems) {
            LogText(QStringLiteral("DeleteWDNoteIcon2 %1").arg(info->ID));
            DropRemote(r);
        }
        return;
    }
    PairMatched(
        info, r, at, [this](TNoteIcon& icon, TWDNoteIcon& rec) { Upload(icon, rec); },
        [&](TWDNoteIcon& rec, TNoteIcon& icon) { Download(rec, icon, haveBytes ? &remoteBytes : nullptr); },
        "CopyNoteIcon1 ", "CopyNoteIcon2 ", "Add0 ");
}

bool TNoteIconsSyncThread::TRun::RemotePass() {
    return TFilesTableRun::RemotePass(
        [this](TItemInfo* info, TWDNoteIcon* r) { RemoteNew(info, r); },
        [this](qint64 ID) { return L->FindIcon(qint32(ID)); },
        [this](TNoteIcon& icon, TWDNoteIcon& r) { Upload(icon, r); },
        [this](TWDNoteIcon& r, TNoteIcon& icon) { Download(r, icon, nullptr); },
        {"CopyNoteIcon4 ", "CopyNoteIcon5 ", "CopyNoteIcon8 ", "CopyNoteIcon9 "});
}

bool TNoteIconsSyncThread::TRun::OnlyLocal() {
    for (TNoteIcon* icon : N) {
        if (Direction != sdToVexa) {
            // A built-in id travels as it is; a custom icon gets a free id.
            qint64 id = icon->idNoteIcon;
            if (id >= 100) {
                do id = RandomIDFrom(100);
                while (UsedIDs.count(id) > 0);
            }
            UsedIDs.insert(id);
            auto r = std::make_unique<TWDNoteIcon>();
            r->ID = id;
            Upload(*icon, *r);
            S->Add(id, icon->idNoteIcon, 0, QString(), QString());
            LogText(QStringLiteral("CopyNoteIcon10 ") + Ids(icon->idNoteIcon, id));
            R.push_back(std::move(r));
        } else if (DeleteItems) {
            LogText(QStringLiteral("DeleteNoteIcon2 %1").arg(icon->idNoteIcon));
            L->DeleteIcon(icon->idNoteIcon, true);
        }
        if (Checkpoint(6)) return false;
    }
    return true;
}

void RegisterNoteIconsWorker() {
    TCloudWorkers::Register(cwNoteIcons, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::make_unique<TNoteIconsSyncThread>(Manager);
    });
}
