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

void TNoteIconsSyncThread::ExecuteSync() {
    TThreadParam& profile = ThreadParam();
    const TSyncDirection direction = profile.Direction();
    const bool deleteItems = profile.DeleteItems();
    const bool importAllowed = direction == sd2Way || direction == sdToVexa;
    const bool exportAllowed = direction == sd2Way || direction == sdFromVexa;
    TOwnCloudSyncThread& manager = ThreadManager();
    const QString tableName = CloudLayout::FileName(CloudLayout::ckNoteIcons);
    const QString folderName = QString::fromLatin1(CloudLayout::Table(CloudLayout::ckNoteIcons).Folder);

    LogText(QStringLiteral("SyncNoteIcons"));
    const TDateTime loadTime = TDateTime::Now();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DownloadTable(tableName, buffer, false);
    std::vector<std::unique_ptr<TWDNoteIcon>> R = ReadNoteIcons(buffer.readAll());
    LogText(QStringLiteral("WDNoteIcons.Count %1").arg(R.size()));
    if (Cancelled()) return;

    // Streams outlive the client, which cancels and waits for its transfers.
    std::vector<std::unique_ptr<QBuffer>> streams;
    auto client = std::make_unique<TWebDAV>();
    manager.AttachRun(*client);
    client->SetMaxThreads(2);
    client->SetUserName(profile.Login());
    client->SetPassword(profile.Password());
    ApplyProgramProxy(*client);
    client->OnDoneDefault = &TWebDAVEvents::ProgressDone;
    const QString folderURL = manager.WDBaseURL() + folderName + u'/';
    client->SetBaseURL(folderURL);
    TWDObject* folder = nullptr;
    try {
        folder = client->RootObject();
    } catch (...) {
    }
    if (!folder) {
        client->SetBaseURL(manager.WDBaseURL());
        TWDObject* base = client->RootObject();
        if (!base) throw EVexaError(QStringLiteral("Invalid server response"));
        base->CreateFolder(folderName);
        client->SetBaseURL(folderURL);
    }
    client->LoadAll();
    folder = client->RootObject();
    if (!folder) throw EVexaError(QStringLiteral("Invalid server response"));
    LogText(QStringLiteral("WebDAV.FilesCount %1").arg(folder->GetFilesCount(true)));
    if (Cancelled()) return;

    bool rChanged = false;
    std::unordered_set<const TWDNoteIcon*> removed;
    std::unordered_set<qint64> usedIDs;
    TItemInfoList I;
    std::unordered_map<qint64, TItemInfo*> byID;
    std::vector<TWDNoteIcon*> kept;
    for (size_t k = R.size(); k-- > 0;) {
        TWDNoteIcon* r = R[k].get();
        usedIDs.insert(r->ID);
        r->Icon = folder->FindChildObject(IconFileName(r->ID));
        if (r->Icon && r->Icon->IsFolder()) r->Icon = nullptr;
        if (r->Icon || r->ID < 100) {
            kept.push_back(r);
        } else {
            removed.insert(r);
            rChanged = true;
        }
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) byID[(*it)->ID] = I.Add((*it)->ID, *it);
    LogText(QStringLiteral("WDNoteIcons.Count %1").arg(I.Count()));

    FDB = CreateDB();
    CloseWhenDone(*FDB);
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, profile.SyncType()));
    TSyncInfoList& S = *SyncInfo();
    TNoteIconList L(*FDB);
    L.LoadAll();
    // The stamps as read: an icon changed in the program while the run
    // holds the other side's picture keeps the user's.
    TLoadedStamps stamps;
    for (qsizetype i = 0; i < L.Count(); ++i) stamps.Keep(L.Get(i)->idNoteIcon, L.Get(i)->LastChanged);
    S.Load(idDevice(), CloudLayout::Table(CloudLayout::ckNoteIcons).SubKey);
    LogText(QStringLiteral("NoteIcons.Count %1").arg(L.Count()));
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S.Count()));
    for (qsizetype i = 0; i < L.Count(); ++i) usedIDs.insert(L.Get(i)->idNoteIcon);
    if (Checkpoint(4)) return;

    TWriteTransaction transaction(*FDB);

    auto rec = [](TItemInfo* Info) { return static_cast<TWDNoteIcon*>(Info->Record); };
    auto dropRemote = [&](TWDNoteIcon* r) {
        if (r->Icon) r->Icon->Delete(true);
        r->Icon = nullptr;
        removed.insert(r);
        rChanged = true;
    };
    std::unordered_map<TSyncInfo*, TNoteIcon*> importedRows;
    auto download = [&](TWDNoteIcon& r, TNoteIcon& icon, const QByteArray* Known) {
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
        streams.push_back(std::move(stream));
        r.Icon->DownloadFile(s, &icon, false);
    };
    auto upload = [&](TNoteIcon& icon, TWDNoteIcon& r) {
        const QByteArray data = IconBytes(icon);
        if (!data.isEmpty()) {
            auto stream = std::make_unique<QBuffer>();
            stream->setData(data);
            stream->open(QIODevice::ReadOnly);
            QBuffer* s = stream.get();
            streams.push_back(std::move(stream));
            if (r.Icon) {
                r.Icon->UpdateFile(s, nullptr, false);
            } else {
                LogText(QStringLiteral("UploadBegin ") + IconFileName(r.ID));
                r.Icon = folder->UploadNewFile(IconFileName(r.ID), *s, nullptr, false);
            }
        } else if (r.Icon) {
            r.Icon->Delete(true);
            r.Icon = nullptr;
        }
        r.LastChanged = icon.LastChanged;
        rChanged = true;
    };

    std::unordered_set<qint64> excluded;
    for (qsizetype p = S.Count() - 1; p >= 0; --p) {
        TSyncInfo* pair = S.Get(p);
        const auto info = byID.find(pair->idRecord());
        TNoteIcon* local = L.FindIcon(qint32(pair->idLocalRecord()));
        if (info == byID.end() || !info->second->Record) {
            if (!local) {
                S.Delete(p, true);
            } else if (importAllowed) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteNoteIcon1 %1").arg(pair->idLocalRecord()));
                    L.DeleteIcon(qint32(pair->idLocalRecord()), true);
                    S.Delete(p, true);
                } else {
                    excluded.insert(pair->idLocalRecord());
                }
            } else {
                S.Delete(p, true);
            }
        } else if (!local) {
            if (exportAllowed) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDNoteIcon1 %1").arg(pair->idRecord()));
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

    std::vector<TNoteIcon*> N;
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TNoteIcon* icon = L.Get(i);
        if (excluded.count(icon->idNoteIcon)) continue;
        if (S.IndexOfSyncInfo(icon->idNoteIcon, true) < 0) N.push_back(icon);
    }
    LogText(QStringLiteral("New local %1").arg(N.size()));
    // Fingerprints of the new local icons, made when first compared.
    std::unordered_map<const TNoteIcon*, qint32> localPrints;
    auto localPrint = [&](TNoteIcon* Icon) {
        auto it = localPrints.find(Icon);
        if (it == localPrints.end()) it = localPrints.emplace(Icon, IconFingerprint(IconBytes(*Icon))).first;
        return it->second;
    };

    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDNoteIcon* r = rec(info);
        if (!r || byID[info->ID] != info) continue;
        const qsizetype p = S.IndexOfSyncInfo(info->ID, false);
        if (p < 0) {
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
                    if (localPrint(N[at]) == print) {
                        match = N[at];
                        break;
                    }
            }
            if (!match) {
                if (direction != sdFromVexa) {
                    TNoteIcon* icon = L.AddNew();
                    if (r->ID < 100) icon->idNoteIcon = qint32(r->ID);
                    download(*r, *icon, haveBytes ? &remoteBytes : nullptr);
                    S.Add(info->ID, icon->idNoteIcon, 0, QString(), QString());
                    importedRows[S.Get(S.Count() - 1)] = icon;
                    usedIDs.insert(icon->idNoteIcon);
                    LogText(QStringLiteral("CopyNoteIcon3 ") + Ids(info->ID, icon->idNoteIcon));
                } else if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDNoteIcon2 %1").arg(info->ID));
                    dropRemote(r);
                }
            } else {
                bool imported = false;
                if (std::abs(match->LastChanged - r->LastChanged) > ToleranceDays) {
                    if (direction == sdFromVexa || (direction == sd2Way && match->LastChanged > r->LastChanged)) {
                        upload(*match, *r);
                        LogText(QStringLiteral("CopyNoteIcon1 ") + Ids(match->idNoteIcon, info->ID));
                    } else {
                        download(*r, *match, haveBytes ? &remoteBytes : nullptr);
                        imported = true;
                        LogText(QStringLiteral("CopyNoteIcon2 ") + Ids(info->ID, match->idNoteIcon));
                    }
                } else {
                    LogText(QStringLiteral("Add0 ") + Ids(match->idNoteIcon, info->ID));
                }
                S.Add(info->ID, match->idNoteIcon, 0, QString(), QString());
                if (imported) importedRows[S.Get(S.Count() - 1)] = match;
                N.erase(N.begin() + qsizetype(at));
            }
        } else {
            TSyncInfo* pair = S.Get(p);
            if (TNoteIcon* icon = L.FindIcon(qint32(pair->idLocalRecord()))) {
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    if (direction == sdFromVexa || (direction == sd2Way && icon->LastChanged > r->LastChanged)) {
                        upload(*icon, *r);
                        LogText(QStringLiteral("CopyNoteIcon4 ") + Ids(icon->idNoteIcon, info->ID));
                    } else {
                        download(*r, *icon, nullptr);
                        importedRows[pair] = icon;
                        LogText(QStringLiteral("CopyNoteIcon5 ") + Ids(info->ID, icon->idNoteIcon));
                    }
                    pair->Changed = true;
                } else if (icon->LastChanged > pair->LastChanged) {
                    if (exportAllowed) {
                        upload(*icon, *r);
                        LogText(QStringLiteral("CopyNoteIcon8 ") + Ids(icon->idNoteIcon, info->ID));
                    } else {
                        download(*r, *icon, nullptr);
                        importedRows[pair] = icon;
                        LogText(QStringLiteral("CopyNoteIcon9 ") + Ids(info->ID, icon->idNoteIcon));
                    }
                    pair->Changed = true;
                }
            }
        }
        if (Checkpoint(5)) return;
    }

    for (TNoteIcon* icon : N) {
        if (direction != sdToVexa) {
            // A built-in id travels as it is; a custom icon gets a free id.
            qint64 id = icon->idNoteIcon;
            if (id >= 100) {
                do id = RandomIDFrom(100);
                while (usedIDs.count(id) > 0);
            }
            usedIDs.insert(id);
            auto r = std::make_unique<TWDNoteIcon>();
            r->ID = id;
            upload(*icon, *r);
            S.Add(id, icon->idNoteIcon, 0, QString(), QString());
            LogText(QStringLiteral("CopyNoteIcon10 ") + Ids(icon->idNoteIcon, id));
            R.push_back(std::move(r));
        } else if (deleteItems) {
            LogText(QStringLiteral("DeleteNoteIcon2 %1").arg(icon->idNoteIcon));
            L.DeleteIcon(icon->idNoteIcon, true);
        }
        if (Checkpoint(6)) return;
    }

    // The queued transfers end before anything is stored.
    while (!Cancelled() && !client->WaitUndone(50)) {
    }
    if (Cancelled()) {
        client->CancelAll();
        return;
    }
    const QString transferError = client->TransferError();
    if (!transferError.isEmpty()) throw EVexaError(transferError);
    client.reset();
    if (Checkpoint(7)) return;

    LogText(QStringLiteral("NoteIconsStore"));
    QList<qint64> changed;
    for (qsizetype i = 0; i < L.Count(); ++i)
        if (L.Get(i)->Modified) changed << L.Get(i)->idNoteIcon;
    const QSet<qint64> edited =
        stamps.EditedSince(*FDB, QStringLiteral("NoteIcons"), QStringLiteral("idNoteIcon"), changed);
    for (const qint64 id : edited)
        if (TNoteIcon* icon = L.FindIcon(qint32(id))) icon->Modified = false;
    for (auto it = importedRows.begin(); it != importedRows.end();) {
        if (!edited.contains(it->second->idNoteIcon)) {
            ++it;
            continue;
        }
        LogText(QStringLiteral("NoteIconEditedMeanwhile %1").arg(it->second->idNoteIcon));
        TLoadedStamps::KeepPairOfEdited(S, *it->first);
        it = importedRows.erase(it);
    }
    L.Store(true);
    transaction.Commit();
    manager.NoteIconsStoredEvent().Set();
    if (rChanged) {
        std::vector<const TWDNoteIcon*> rows;
        for (const auto& r : R)
            if (!removed.count(r.get())) rows.push_back(r.get());
        LogText(QStringLiteral("StoreWDNoteIcons %1").arg(rows.size()));
        QBuffer out;
        out.setData(WriteNoteIcons(rows));
        out.open(QIODevice::ReadOnly);
        UploadTable(tableName, out, false);
    }
    if (Cancelled()) return;
    for (const auto& [pair, icon] : importedRows) pair->SetStoreStamp(std::max(icon->LastChanged, loadTime));
    S.Store(true, false, loadTime);
    LogText(QStringLiteral("SyncNoteIcons OK"));
}

void RegisterNoteIconsWorker() {
    TCloudWorkers::Register(cwNoteIcons, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::make_unique<TNoteIconsSyncThread>(Manager);
    });
}
