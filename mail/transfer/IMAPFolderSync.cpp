// The IMAP worker's folder-list synchronisation: the account's local folder
// tree and the server's mailbox list made to agree both ways, one mapping
// row per folder (idDatabase 0, idRecord the hash of the mailbox name), then
// one folder synchronisation queued per server-kept folder.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/IMAPUIDs.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"

#include <algorithm>

namespace {

constexpr int IMAPTextSyncFolders = 8670;

// Both ends count: 0 and 7 are special, 8 and any negative type are not. SyncFolderDeletions never
// moves such a folder to Deleted Items, even when its mailbox is gone from the server.
bool IsSpecialFolderType(int Type) { return Type >= 0 && Type <= 7; }

// Number of ancestors: 0 for a top-level folder, 2 for a grandchild. The limit of 64 ends the walk
// should the parent links ever form a loop.
int FolderDepth(const TMailFolder& Folder) {
    int depth = 0;
    for (const TMailFolder* f = Folder.ParentInList(); f && depth < 64; f = f->ParentInList()) ++depth;
    return depth;
}

} // namespace

// Makes the mailbox for a local folder, first recursing upwards through parents that have no
// mapping row yet. A parent that is not server-kept, or that the server refuses, makes the whole
// call fail; the caller then tries another place for the folder. Changed stays true for parents
// already made, even if the folder itself fails.
bool TIMAPThread::CreateServerFolder(TMailFolder& Folder, bool& Changed) {
    if (!IsServerSyncType(Folder.GetSyncType())) return false;
    if (TMailFolder* parent = Folder.ParentInList()) {
        if (FSyncInfo->IndexOfSyncInfo(parent->idItem(), true) < 0 && !CreateServerFolder(*parent, Changed))
            return false;
    }
    const QString name = FolderPath(Folder.idItem());
    WriteMailLog(QStringLiteral("CreateFolder %1").arg(name));
    if (!FIMAP->CreateMailBox(name)) {
        WriteMailLog(LastErrorText());
        return false;
    }
    // Stored at once, not at the end of the run: a cancel after this folder keeps the mapping, and
    // the children handled next find their parent's row.
    FSyncInfo->Get(FSyncInfo->Add(TextHash64(name), Folder.idItem(), 0, QString(), QString()))->Store();
    Changed = true;
    return true;
}

// A mailbox renamed on the server is gone from the list under its old name
// and listed under a new one with the same UIDVALIDITY (a rename keeps it, a
// new mailbox gets another one; where two gone folders share the number,
// neither is followed). Its folder follows: new name, new parent, the folder
// row re-keyed, its messages and their UIDs untouched.
bool TIMAPThread::FollowRenamedMailBoxes(const QStringList& Names, QChar Separator, bool& Changed) {
    TMailAccount& account = *Account();
    // Row positions within FSyncInfo, not pointers. They stay valid because this method re-keys
    // rows but neither adds nor deletes one.
    std::vector<qsizetype> gone;
    for (qsizetype i = 0; i < FSyncInfo->Count(); ++i) {
        const TSyncInfo* row = FSyncInfo->Get(i);
        if (row->Hash() == 0 || row->Hash() == -1) continue; // never selected: no identity known
        if (IndexOfMailBoxByHash(row->idRecord(), Names) >= 0) continue;
        if (!account.FindFolder(row->idLocalRecord())) continue;
        gone.push_back(i);
    }
    if (gone.empty()) return false;
    bool renamed = false;
    // Parents come before their children in the sorted names.
    for (const QString& name : Names) {
        // Each unknown name costs a STATUS round trip, so the loop ends as soon as no vanished
        // folder is left to match.
        if (gone.empty() || FCancel.load()) break;
        if (FSyncInfo->IndexOfSyncInfo(TextHash64(name), false) >= 0) continue;
        qint64 validity = 0;
        if (!FIMAP->MailBoxUIDValidity(name, validity) || validity <= 0) continue;
        // UIDVALIDITY is unsigned 32-bit on the wire while the rows are compared as signed 32-bit:
        // 4294967290 becomes -6 here and matches a row holding -6.
        const qint32 stored = qint32(quint32(validity));
        qsizetype match = -1;
        int matches = 0;
        for (qsizetype g = 0; g < qsizetype(gone.size()); ++g)
            if (FSyncInfo->Get(gone[size_t(g)])->Hash() == stored) {
                match = g;
                ++matches;
            }
        // No match means a mailbox that is really new, left to AddNewMailBoxes; two or more leave
        // the choice open.
        if (matches != 1) continue;
        TSyncInfo* row = FSyncInfo->Get(gone[size_t(match)]);
        // Taken out so that one folder cannot follow two names: a second new mailbox with the same
        // number finds nothing.
        gone.erase(gone.begin() + match);
        TMailFolder* folder = account.FindFolder(row->idLocalRecord());
        const qsizetype split = name.lastIndexOf(Separator);
        qint64 parent = 0;
        // "Work/2024" splits at 4 and gives the parent "Work". Without a separator lastIndexOf
        // gives -1, and the folder goes to the top level with parent 0, as does a name whose only
        // separator is its first character.
        if (split > 0) {
            const QString parentName = name.left(split);
            // The mapping is asked before the path because the parent may itself have been renamed
            // earlier in this loop; its row then already carries the new name's hash.
            const qsizetype parentRow = FSyncInfo->IndexOfSyncInfo(TextHash64(parentName), false);
            TMailFolder* p = parentRow >= 0 ? account.FindFolder(FSyncInfo->Get(parentRow)->idLocalRecord()) : nullptr;
            if (!p) p = account.FindFolder(parentName, Separator, true, QString(), nullptr);
            if (p) {
                p->Store(false);
                parent = p->idItem();
            }
        }
        WriteMailLog(QStringLiteral("RenamedFolder %1 %2").arg(row->idLocalRecord()).arg(name));
        // A role folder keeps its role name shown; the path is what moves.
        folder->SetName(LastPathSegment(name, Separator));
        // A folder must not become its own parent or go below one of its descendants, which would
        // close a loop in the tree. Testing for 0 first keeps the lookup from being made for the
        // top level.
        if (parent != folder->idItem() && (parent == 0 || !account.FindFolder(parent)->HasParent(folder->idItem())))
            folder->SetidParent(parent);
        folder->Store(false);
        // With the new hash the row counts as known in the later steps. Left under the old one,
        // SyncFolderDeletions would take the folder for deleted on the server and AddNewMailBoxes
        // would map the new name separately.
        row->SetidRecord(TextHash64(name));
        row->Store();
        renamed = true;
        Changed = true;
    }
    return renamed;
}

// What the steps of one folder list sync share.
struct TIMAPFolderListRun {
    // The server's names sorted (Gmail's "[...]" tree last), Order[i] the
    // server position of Names[i].
    QStringList Names;
    // Runs parallel to Names, so an entry removed from one must be removed from the other, or
    // AttributesOf answers for the wrong mailbox.
    std::vector<qsizetype> Order;
    QStringList Attributes; // in server order
    QChar Separator;
    // Set by any step that alters the tree; SyncFolders posts one notification for all of them at
    // its end.
    bool Changed = false;
    bool FirstSync = false;
    QString AttributesOf(qsizetype SortedIndex) const { return Attributes.at(Order[size_t(SortedIndex)]); }
};

// The order of the steps matters. Lost folders are restored and renames followed before deletions,
// because SyncFolderDeletions reads a row without a folder as "deleted here" and a row without a
// mailbox as "deleted on the server". New mailboxes are mapped before local folders are created on
// the server, so that a folder existing on both sides is not created twice.
void TIMAPThread::SyncFolders() {
    WriteMailLog(QStringLiteral("SyncFolders begin"));
    SetStatus(GetLangStr(IMAPTextSyncFolders));
    TMailAccount& account = *Account();
    TIMAPFolderListRun run;
    // Without a complete list nothing may go on: every mapped folder would look deleted on the
    // server.
    if (!ListServerMailBoxes(run)) return;

    FWorkCount = 0;
    FSyncInfo->Load(qint32(FidAccount), 0);
    account.LoadFolders();
    account.SetSpecialFoldersStored(account.ReadSpecialFolders());
    if (!RestoreLostFolders(run)) return;

    // Taken before AddNewMailBoxes, since the folders that step brings in would hide that the
    // account started empty.
    run.FirstSync = account.Folders().Count() == 0;
    // The tree is loaded again after a rename because names and parents have changed in the stored
    // rows.
    if (!run.FirstSync && FollowRenamedMailBoxes(run.Names, run.Separator, run.Changed)) account.LoadFolders();
    if (FCancel.load()) return;
    // An upper bound for the progress display: 10 mailboxes, 8 rows and 12 folders give 30. Some
    // steps pass over items without counting them, so the count is set to the maximum at the end.
    FWorkCountMax = run.Names.size() + FSyncInfo->Count() + account.Folders().Count();
    if (!SyncFolderDeletions(run)) return;
    AddNewMailBoxes(run);
    if (run.FirstSync) {
        // On a first run AddNewMailBoxes leaves modified folders unstored; they are left to this
        // call.
        account.StoreDefaultFolders(*FDB);
    }
    if (!CreateLocalFoldersOnServer(run)) return;
    QueueFolderSyncs(run);

    FSyncInfo->Clear();
    FWorkCount = FWorkCountMax.load();
    WriteMailLog(QStringLiteral("SyncFolders end"));
    if (run.Changed) PostMailFolderTreeChanged(FidAccount);
}

bool TIMAPThread::ListServerMailBoxes(TIMAPFolderListRun& Run) {
    std::vector<TIMAPMailboxEntry> boxes;
    if (!FIMAP->ListMailBoxes(boxes) || FCancel.load()) return false;
    QStringList serverNames;
    QChar separator;
    for (const TIMAPMailboxEntry& b : boxes) {
        serverNames.append(b.Name);
        Run.Attributes.append(b.Attributes.join(u' '));
        // The first mailbox that names a delimiter decides for all. A flat entry (NIL) is passed
        // over, and "/" serves when none names one.
        if (separator.isNull() && !b.Delimiter.isEmpty()) separator = b.Delimiter.at(0);
    }
    {
        std::lock_guard lock(FManager.FLock);
        FManager.FMailBoxes = serverNames;
        FManager.FMailBoxSeparator = separator.isNull() ? QChar(u'/') : separator;
    }
    Run.Separator = FManager.FMailBoxSeparator;
    // Sorted names with their server position; Gmail's "[...]" tree last.
    Run.Order.resize(size_t(serverNames.size()));
    // For the server list "Sent", "[Gmail]/All", "Drafts" the sort gives 1, 2, 0 and the partition
    // 2, 0, 1. Names then reads "Drafts", "Sent", "[Gmail]/All", and AttributesOf(0) fetches the
    // server's entry 2.
    for (qsizetype i = 0; i < serverNames.size(); ++i) Run.Order[size_t(i)] = i;
    std::stable_sort(Run.Order.begin(), Run.Order.end(), [&](qsizetype a, qsizetype b) {
        return serverNames.at(a).compare(serverNames.at(b), Qt::CaseInsensitive) < 0;
    });
    // Needed because "[" sorts ahead of the letters in the caseless comparison. The stable form
    // keeps the sorted order within both groups.
    std::stable_partition(Run.Order.begin(), Run.Order.end(),
                          [&](qsizetype i) { return !serverNames.at(i).startsWith(u'['); });
    for (qsizetype i : Run.Order) Run.Names.append(serverNames.at(i));
    return true;
}

// Collects the rows whose mailbox still exists but whose local folder does not, and hands them to
// RestoreFolder together. Rows with neither are left for SyncFolderDeletions to drop. Any row
// still without a folder after a true result is treated there as a local deletion and its mailbox
// is deleted on the server.
bool TIMAPThread::RestoreLostFolders(TIMAPFolderListRun& Run) {
    TMailAccount& account = *Account();
    TLostFolders lost;
    for (qsizetype i = 0; i < FSyncInfo->Count(); ++i) {
        const TSyncInfo* row = FSyncInfo->Get(i);
        if (account.FindFolder(row->idLocalRecord())) continue;
        const qsizetype at = IndexOfMailBoxByHash(row->idRecord(), Run.Names);
        if (at < 0) continue;
        const QString& name = Run.Names.at(at);
        TLostFolder f;
        f.Index = qint32(i);
        f.Name = LastPathSegment(name, Run.Separator);
        f.Attributes = Run.AttributesOf(at);
        const qsizetype split = name.lastIndexOf(Run.Separator);
        // Both indexes are row positions in FSyncInfo, so a lost child can be tied to its parent's
        // row even if that parent is lost as well. The value is negative when the parent has no
        // row.
        if (split > 0) f.ParentIndex = qint32(FSyncInfo->IndexOfSyncInfo(TextHash64(name.left(split)), false));
        lost.push_back(f);
    }
    if (!lost.empty() && !RestoreFolder(lost, Run.Changed)) {
        // Posted here because SyncFolders returns on false and never reaches its own notification.
        PostMailFolderTreeChanged(FidAccount);
        return false;
    }
    return true;
}

bool TIMAPThread::SyncFolderDeletions(TIMAPFolderListRun& Run) {
    TMailAccount& account = *Account();
    // Deletions both ways.
    for (qsizetype i = FSyncInfo->Count() - 1; i >= 0; --i) {
        const TSyncInfo* row = FSyncInfo->Get(i);
        const qsizetype at = IndexOfMailBoxByHash(row->idRecord(), Run.Names);
        TMailFolder* folder = account.FindFolder(row->idLocalRecord());
        if (at < 0) {
            WriteMailLog(QStringLiteral("DeleteFolder %1").arg(row->idLocalRecord()));
            // The row stays too, so CreateLocalFoldersOnServer finds the folder mapped and does
            // not create its mailbox again.
            if (folder && IsSpecialFolderType(folder->GetFolderType())) {
                WriteMailLog(QStringLiteral("DeleteError FolderType %1").arg(folder->GetFolderType()));
            } else {
                if (folder) {
                    // Into Deleted Items with its messages, as a local
                    // folder: the server dropped it, so it is never made
                    // there again nor its messages uploaded. A folder whose
                    // parent went there already stays below it.
                    const qint64 trash = account.GetSpecialFolders(mftDeletedItems);
                    if (trash == 0 || !folder->HasParent(trash)) account.Folders().DeleteFolder(folder->idItem());
                    for (qsizetype f = 0; f < account.Folders().Count(); ++f) {
                        TMailFolder* local = account.Folders().Get(f);
                        // Takes in the folder and everything below it, since the subfolders move
                        // along with it.
                        if (local != folder && !local->HasParent(folder->idItem())) continue;
                        if (!IsServerSyncType(local->GetSyncType())) continue;
                        local->SetSyncType(3);
                        local->Store(false);
                    }
                    // Its UID rows mean nothing any more.
                    FSyncInfo->Delete(qint32(FidAccount), qint32(folder->idItem()));
                    Run.Changed = true;
                }
                FSyncInfo->Delete(i, false);
            }
        } else if (!folder) {
            const QString name = Run.Names.at(at);
            WriteMailLog(QStringLiteral("ServerDeleteFolder %1").arg(name));
            // Only a confirmed deletion drops the row. If the server refuses, row and name both
            // stay, so AddNewMailBoxes does not bring the folder back and the next run tries
            // again.
            if (FIMAP->DeleteMailBox(name)) {
                // A name left in the list without its row would look like a new mailbox to
                // AddNewMailBoxes.
                Run.Names.removeAt(at);
                // Keeps the sorted-to-server map in step with the names.
                Run.Order.erase(Run.Order.begin() + at);
                FSyncInfo->Delete(i, false);
            }
        }
        ++FWorkCount;
        if (FCancel.load()) return false;
    }
    return true;
}

void TIMAPThread::AddNewMailBoxes(TIMAPFolderListRun& Run) {
    TMailAccount& account = *Account();
    // New mailboxes.
    for (qsizetype n = 0; n < Run.Names.size(); ++n) {
        const QString& name = Run.Names.at(n);
        const qint64 hash = TextHash64(name);
        ++FWorkCount;
        // Covers the ordinary mapped mailboxes and those just re-keyed by a rename.
        if (FSyncInfo->IndexOfSyncInfo(hash, false) >= 0) continue;
        TMailFolder* folder = account.FindFolder(name, Run.Separator, true, Run.AttributesOf(n), FSyncInfo.get());
        if (!folder) continue;
        if (folder->Modified() && !Run.FirstSync) {
            WriteMailLog(QStringLiteral("Folder.Modified %1 %2").arg(name, folder->GetName()));
            if (IsSpecialFolderType(folder->GetFolderType())) account.Store(false);
            account.StoreFolders(false);
        }
        WriteMailLog(QStringLiteral("FSyncInfo.Add %1 %2  %3 %4").arg(name).arg(hash).arg(folder->GetName()).arg(folder->idItem()));
        FSyncInfo->Get(FSyncInfo->Add(hash, folder->idItem(), 0, QString(), QString()))->Store();
        if (IsServerSyncType(folder->GetSyncType())) Run.Changed = true;
    }
}

bool TIMAPThread::CreateLocalFoldersOnServer(TIMAPFolderListRun& Run) {
    TMailAccount& account = *Account();
    // Local folders to create on the server, parents first.
    std::vector<TMailFolder*> folders;
    for (qsizetype i = 0; i < account.Folders().Count(); ++i) folders.push_back(account.Folders().Get(i));
    // Parents first, so that a child mostly finds its parent's row; the stable sort keeps the list
    // order among folders of equal depth.
    std::stable_sort(folders.begin(), folders.end(),
                     [](TMailFolder* a, TMailFolder* b) { return FolderDepth(*a) < FolderDepth(*b); });
    TMailFolder* inbox = account.FindFolder(account.GetSpecialFolders(mftInbox));
    for (TMailFolder* folder : folders) {
        // Also passes over a parent that an earlier CreateServerFolder made by recursion, as it
        // has a row by now.
        if (!IsServerSyncType(folder->GetSyncType()) || FSyncInfo->IndexOfSyncInfo(folder->idItem(), true) >= 0) {
            continue;
        }
        TMailFolder* gmail = inbox ? inbox->ParentInList() : nullptr;
        if (folder->ParentInList() == nullptr && gmail && gmail->IsGmailFolder() && folder != gmail) {
            // Gmail keeps user folders below its container: one per run.
            folder->SetidParent(gmail->idItem());
            if (CreateServerFolder(*folder, Run.Changed)) folder->Store(false);
            // Leaves the loop but still returns true, so the folder synchronisations are queued in
            // this run.
            break;
        }
        if (CreateServerFolder(*folder, Run.Changed)) {
            // The folder is stored only after the server accepted it.
            folder->Store(false);
        } else if (inbox && folder != inbox && folder->idParent() != inbox->idItem()) {
            folder->SetidParent(inbox->idItem());
            if (CreateServerFolder(*folder, Run.Changed)) folder->Store(false);
        }
        ++FWorkCount;
        if (FCancel.load()) return false;
    }
    return true;
}

void TIMAPThread::QueueFolderSyncs(TIMAPFolderListRun& Run) {
    TMailAccount& account = *Account();
    // An action with a negative folder id refreshes the list only and queues nothing.
    if (CurrentAction().idFolder >= 0) {
        std::vector<std::pair<QString, qint64>> keys;
        for (qsizetype i = 0; i < account.Folders().Count(); ++i) {
            TMailFolder* folder = account.Folders().Get(i);
            if (!IsServerSyncType(folder->GetSyncType()) || folder->IsGmailFolder()) continue;
            const int high = folder->GetHighFolderType();
            const int type = folder->GetFolderType();
            // One digit for the high type, one for the type, then the path: types 0 and 0 give
            // "00" plus the path, an ordinary folder "99Work". Missing types become 9, so special
            // folders are queued first and the rest follow by path. The ordering relies on both
            // types being single digits.
            keys.emplace_back(QString::number(high < 0 ? 9 : high) + QString::number(type < 0 ? 9 : type) +
                                  FolderPath(folder->idItem()),
                              folder->idItem());
        }
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        // Set before the first action is queued, so that it already holds when a folder
        // synchronisation starts.
        FManager.FFirstSync.store(Run.FirstSync);
        for (const auto& k : keys) FManager.AddAction(acSyncFolder, k.second);
    }
    // Reached in both cases, so the flag is also up to date after a run that queued nothing.
    FManager.FFirstSync.store(Run.FirstSync);
}
