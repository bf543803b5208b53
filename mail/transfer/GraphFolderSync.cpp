// The Graph worker's folder-list synchronisation: the account's local folder
// tree and the mailbox's folders made to agree both ways, one pairing row per
// folder (idDatabase 0, IDStr the Graph id, idRecord its hash), then one
// folder synchronisation queued per synchronised folder; and folder rename
// and move on the server.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/GraphExchangeThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <algorithm>

namespace {

constexpr int GraphTextSyncFolders = 8670;

// The special-use word a new local folder gets for a well-known server folder.
QString GraphSpecialUseWord(TOCMailFolderType Type) {
    switch (Type) {
    case ocmftArchive: return QStringLiteral("archive");
    case ocmftDeletedItems: return QStringLiteral("trash");
    case ocmftDrafts: return QStringLiteral("drafts");
    case ocmftInbox: return QStringLiteral("inbox");
    case ocmftJunkEmail: return QStringLiteral("junk");
    case ocmftOutbox: return QStringLiteral("outbox");
    case ocmftSentItems: return QStringLiteral("sent");
    default: return {};
    }
}

int GraphFolderDepth(const TMailFolder& Folder) {
    int depth = 0;
    for (const TMailFolder* f = Folder.ParentInList(); f && depth < 64; f = f->ParentInList()) ++depth;
    return depth;
}

bool GraphIsSpecialFolder(const TMailAccount& Account, qint64 idFolder) {
    for (int r = 0; r < 8; ++r)
        if (Account.GetSpecialFolders(r) == idFolder) return true;
    return false;
}

} // namespace

bool TExchangeThread::CreateServerFolder(TMailFolder& Folder, bool& Changed) {
    const qint32 type = Folder.GetSyncType();
    if (type < 1 || type == 3) return false;
    QString parentID;
    if (Folder.idParent() != 0) {
        TMailFolder* parent = Folder.ParentInList();
        if (!parent) return false;
        qsizetype row = FSyncInfo->IndexOfSyncInfo(parent->idItem(), true);
        if (row < 0) {
            if (!CreateServerFolder(*parent, Changed)) return false;
            row = FSyncInfo->IndexOfSyncInfo(parent->idItem(), true);
            if (row < 0) return false;
        }
        parentID = FSyncInfo->Get(row)->IDStr();
    }
    WriteMailLog(QStringLiteral("CreateFolder %1  ParentID %2").arg(Folder.GetName(), parentID));
    TOCMailFolder* created = FOutlookCom->CreateMailFolder(Folder.GetName(), parentID);
    if (!created) return false;
    FSyncInfo->Get(FSyncInfo->Add(TextHash64(created->FID), Folder.idItem(), created->FID, QString()))->Store();
    Changed = true;
    return true;
}

void TExchangeThread::SyncFolders() {
    WriteMailLog(QStringLiteral("SyncFolders begin"));
    SetStatus(GetLangStr(GraphTextSyncFolders));
    TMailAccount& account = *Account();
    FOutlookCom->LoadMailFolders(QString(), true, true);
    WriteMailLog(QStringLiteral("MailFoldersCount %1").arg(FOutlookCom->MailFoldersCount()));
    if (FCancel.load() || FOutlookCom->MailFoldersCount() == 0) return;

    FWorkCount = 0;
    bool changed = false;
    FSyncInfo->Load(qint32(FidAccount), 0);
    WriteMailLog(QStringLiteral("FSyncInfo.Count %1").arg(FSyncInfo->Count()));
    account.LoadFolders();
    account.SetSpecialFoldersStored(account.ReadSpecialFolders());
    if (!RestoreLostFolders(changed)) return;

    const bool wasEmpty = account.Folders().Count() == 0;
    FWorkCountMax = FSyncInfo->Count() + FOutlookCom->MailFoldersCount() + account.Folders().Count();
    if (!SyncFolderDeletions(changed)) return;
    AddServerFolders(wasEmpty, changed);

    // A first synchronisation: the role folders the server did not have.
    if (wasEmpty) {
        account.StoreDefaultFolders(*FDB);
    }
    if (!CreateLocalFoldersOnServer(changed)) return;
    QueueFolderSyncs(wasEmpty);

    FSyncInfo->Clear();
    FWorkCount = FWorkCountMax.load();
    WriteMailLog(QStringLiteral("SyncFolders end"));
    if (changed) PostMailFolderTreeChanged(FidAccount);
}

bool TExchangeThread::RestoreLostFolders(bool& Changed) {
    TMailAccount& account = *Account();
    // Paired folders lost locally whose server folders still exist.
    TLostFolders lost;
    for (qsizetype i = 0; i < FSyncInfo->Count(); ++i) {
        const TSyncInfo* row = FSyncInfo->Get(i);
        if (account.FindFolder(row->idLocalRecord())) continue;
        const TOCMailFolder* server = FOutlookCom->GetMailFolder(row->IDStr());
        if (!server) continue;
        TLostFolder f;
        f.Index = qint32(i);
        f.Name = server->FDisplayName;
        f.Attributes = GraphSpecialUseWord(server->FFolderType);
        const QString parent = server->GetParentFolderID();
        if (!parent.isEmpty()) {
            const qint64 hash = TextHash64(parent);
            for (qsizetype k = 0; k < FSyncInfo->Count(); ++k)
                if (FSyncInfo->Get(k)->idRecord() == hash) f.ParentIndex = qint32(k);
        }
        lost.push_back(f);
    }
    if (!lost.empty() && !RestoreFolder(lost, Changed)) {
        PostMailFolderTreeChanged(FidAccount);
        return false;
    }
    return true;

}

bool TExchangeThread::SyncFolderDeletions(bool& Changed) {
    TMailAccount& account = *Account();
    // Rows: deletions both ways.
    for (qsizetype i = FSyncInfo->Count() - 1; i >= 0; --i) {
        TSyncInfo* row = FSyncInfo->Get(i);
        TOCMailFolder* server = FOutlookCom->GetMailFolder(row->IDStr());
        TMailFolder* folder = account.FindFolder(row->idLocalRecord());
        if (server && !folder) {
            WriteMailLog(QStringLiteral("ServerDeleteFolder %1").arg(server->FDisplayName));
            try {
                FOutlookCom->DeleteMailFolder(server, false);
                FSyncInfo->Delete(i, false);
            } catch (const std::exception& e) {
                // Left alone: its row stays.
                WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
            }
        } else if (server) {
            row->PLocalRecord = folder;
        } else {
            WriteMailLog(QStringLiteral("DeleteFolder %1  %2").arg(row->idLocalRecord()).arg(row->IDStr()));
            if (folder && folder->GetFolderType() >= 0) {
                WriteMailLog(QStringLiteral("DeleteError FolderType %1").arg(folder->GetFolderType()));
                row->PLocalRecord = folder;
                continue;
            }
            if (folder) {
                Changed = true;
                account.Folders().DeleteFolder(folder->idItem());
            }
            FSyncInfo->Delete(i, false);
        }
        ++FWorkCount;
        if (FCancel.load()) return false;
    }
    return true;
}

void TExchangeThread::AddServerFolders(bool WasEmpty, bool& Changed) {
    TMailAccount& account = *Account();
    // Server folders, in the server's order (parents come first).
    for (qsizetype n = 0; n < FOutlookCom->MailFoldersCount(); ++n) {
        const TOCMailFolder* server = FOutlookCom->GetMailFolder(n);
        const qsizetype at = FSyncInfo->IndexOfSyncInfo(server->FID);
        qint64 localParent = 0;
        const QString parentID = server->GetParentFolderID();
        if (!parentID.isEmpty()) {
            const qint64 hash = TextHash64(parentID);
            for (qsizetype k = 0; k < FSyncInfo->Count(); ++k)
                if (FSyncInfo->Get(k)->idRecord() == hash) localParent = FSyncInfo->Get(k)->idLocalRecord();
        }
        TMailFolder* folder = nullptr;
        if (at < 0) {
            folder = account.FindFolder(server->FDisplayName, localParent, true, GraphSpecialUseWord(server->FFolderType),
                                        true, FSyncInfo.get());
            if (folder && server->FFolderType != ocmftNone && !GraphIsSpecialFolder(account, folder->idItem()) &&
                folder->GetFolderType() < 0) {
                folder->SetSystemFolder(true);
                folder->SetSyncType(-1);
            }
        } else {
            folder = account.FindFolder(FSyncInfo->Get(at)->idLocalRecord());
        }
        if (folder) {
            if (folder->idParent() != localParent) folder->SetidParent(localParent);
            if (folder->GetName() != server->FDisplayName) folder->SetName(server->FDisplayName);
            if (folder->Modified() && !WasEmpty) {
                WriteMailLog(QStringLiteral("Folder.Modified %1").arg(folder->GetName()));
                if (folder->GetFolderType() >= 0) account.Store(false);
                account.StoreFolders(false);
            }
            if (at < 0) {
                if (folder->idItem() == 0) account.StoreFolders(false);
                WriteMailLog(QStringLiteral("FSyncInfo.Add %1  %2 %3").arg(server->FID, folder->GetName(), QString::number(folder->idItem())));
                FSyncInfo->Get(FSyncInfo->Add(TextHash64(server->FID), folder->idItem(), server->FID, QString()))->Store();
                if (IsServerSyncType(folder->GetSyncType())) Changed = true;
            }
        } else {
            WriteMailLog(QStringLiteral("NoLocalFolder %1").arg(server->FID));
        }
        ++FWorkCount;
    }
}

bool TExchangeThread::CreateLocalFoldersOnServer(bool& Changed) {
    TMailAccount& account = *Account();
    // Local folders to create on the server, parents first.
    std::vector<TMailFolder*> folders;
    for (qsizetype i = 0; i < account.Folders().Count(); ++i) folders.push_back(account.Folders().Get(i));
    std::stable_sort(folders.begin(), folders.end(),
                     [](TMailFolder* a, TMailFolder* b) { return GraphFolderDepth(*a) < GraphFolderDepth(*b); });
    for (TMailFolder* folder : folders) {
        if (IsServerSyncType(folder->GetSyncType()) && FSyncInfo->IndexOfSyncInfo(folder->idItem(), true) < 0) {
            if (!CreateServerFolder(*folder, Changed)) {
                TMailFolder* inbox = account.FindFolder(account.GetSpecialFolders(mftInbox));
                if (inbox && folder != inbox && folder->idParent() != inbox->idItem()) {
                    folder->SetidParent(inbox->idItem());
                    if (CreateServerFolder(*folder, Changed)) folder->Store(false);
                }
            }
        }
        ++FWorkCount;
        if (FCancel.load()) return false;
    }
    return true;
}

void TExchangeThread::QueueFolderSyncs(bool WasEmpty) {
    TMailAccount& account = *Account();
    // Each special folder with its sub-folders behind it, in folder-type
    // order (Inbox first), then the ordinary folders by path.
    if (CurrentAction().idFolder >= 0) {
        std::vector<std::pair<QString, qint64>> keys;
        for (qsizetype i = 0; i < account.Folders().Count(); ++i) {
            TMailFolder* folder = account.Folders().Get(i);
            if (!IsServerSyncType(folder->GetSyncType())) continue;
            const int high = folder->GetHighFolderType();
            const int type = folder->GetFolderType();
            keys.emplace_back(QString::number(high < 0 ? 9 : high) + QString::number(type < 0 ? 9 : type) +
                                  folder->GetPath() + folder->GetName(),
                              folder->idItem());
        }
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        FManager->FFirstSync.store(WasEmpty);
        for (const auto& k : keys) FManager->AddAction(acSyncFolder, k.second);
    }
}

void TExchangeThread::RenameFolder() {
    const TIMAPActionData action = CurrentAction();
    TMailAccount& account = *Account();
    account.LoadFolders();
    TMailFolder* folder = account.FindFolder(action.idFolder);
    if (!folder) return;
    const bool move = !action.ID.isEmpty();
    if (move) {
        bool ok = false;
        const qint64 oldParent = action.Data2.toLongLong(&ok);
        if (ok && oldParent > 0) folder->SetidParent(oldParent);
        SetTask(folder->GetPath() + folder->GetName());
        WriteMailLog(QStringLiteral("Move \"%1\" to \"%2\"").arg(Task(), action.ID));
    } else {
        SetTask(folder->GetPath() + folder->GetName());
        WriteMailLog(QStringLiteral("Rename \"%1\" to \"%2\"").arg(Task(), action.Data1));
    }
    SetStatus(QStringLiteral("Rename..."));
    FWorkCount = 0;
    FWorkCountMax = 1;
    FSyncInfo->Load(qint32(FidAccount), 0);
    const qsizetype at = FSyncInfo->IndexOfSyncInfo(folder->idItem(), true);
    if (at < 0) return;
    TSyncInfo* row = FSyncInfo->Get(at);
    TOCMailFolder* server = FOutlookCom->LoadMailFolderByID(row->IDStr());
    if (!server) return;
    if (move) {
        const qint64 parent = action.ID.toLongLong();
        folder->SetidParent(parent);
        const qsizetype parentRow = FSyncInfo->IndexOfSyncInfo(parent, true);
        // A parent without a server folder: not moved on the server.
        if (parent != 0 && parentRow < 0) return;
        FOutlookCom->MoveMailFolder(*server, parentRow < 0 ? QString() : FSyncInfo->Get(parentRow)->IDStr());
    } else {
        folder->SetName(action.Data1);
        FOutlookCom->RenameMailFolder(*server, folder->GetName());
    }
    folder->Store(false);
    const QString token = row->ID2Str();
    row->SetIDStr(server->FID);
    row->SetID2Str(token);
    row->SetidRecord(TextHash64(server->FID));
    row->Store();
    FSyncInfo->Clear();
    PostMailFolderTreeChanged(FidAccount);
    WriteMailLog(QStringLiteral("Rename end"));
}
