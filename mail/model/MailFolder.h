#pragma once
// The user's mail folders as the pickers see them, read from MailFolderView:
// one folder row, the folders of one account in tree order, and the folder
// tree of all accounts loaded in one query. Read-only: the mail window
// creates, renames and moves folders. Lists own what they load.

#include "core/items/MailSeam.h"
#include "ui/foundation/PickMenus.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TMailAccount;
class TMailFolderList;

class TMailFolder : public TMenuMailFolder, public TMailFolderBase {
public:
    qint64 FidItem = 0;
    qint64 FidParent = 0;
    qint64 FidAccount = 0;
    QString FName;
    qint32 FFolderIndex = 0;
    // Negative: the folder is not synchronised with its server.
    qint32 FSyncType = 0;
    // Depth in the account's folder tree (0 at the top), set by the list's Sort.
    int FLevel = 0;

    // Days after which old messages go (0: never), and whether they move
    // to the archive rather than being deleted; stored as one signed column
    // (negative: archive).
    qint32 FDeleteDays = 0;
    bool FAutoArchive = false;
    bool FShowUnread = true;
    bool FModified = false;
    // Set by the list and the folder view that load the folder.
    TMailFolderList* FList = nullptr;
    TMailAccount* FAccount = nullptr;
    TDB* FDB = nullptr;

    qint64 GetidParent() const { return FidParent; }
    QString GetName() const override { return FName; }
    int GetLevel() const { return FLevel; }
    // The container folder a Gmail account's server shows its own folders in.
    bool IsGmailFolder() const;

    qint64 FolderID() const override { return FidItem; }
    qint64 FolderParentID() const override { return FidParent; }
    QString FolderName() const override { return GetName(); }

    TDB& FolderDB() const override { return *FDB; }
    qint64 MailFolderID() const override { return FidItem; }
    int GetFolderType() const override;
    qint32 GetDeleteDays() const override;
    void SetDeleteDays(qint32 Value) override;
    bool GetAutoArchive() const override { return FAutoArchive; }
    void SetAutoArchive(bool Value) override;
    bool GetShowUnread() const override { return FShowUnread; }
    void SetShowUnread(bool Value) override;
    TMailAccountBase* GetAccount() const override;
    QList<TMailFolderBase*> SubFolders(bool DirectOnly) const override;
    void StoreFolderList(bool InTransaction) override;
    // Whether AidParent is this folder's parent or an ancestor in its list.
    bool HasParent(qint64 AidParent) const;
};

class TMailFolderList {
public:
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TMailFolder* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    void Add(std::unique_ptr<TMailFolder> Folder) {
        Folder->FList = this;
        FItems.push_back(std::move(Folder));
    }
    TMailFolder* FindFolder(qint64 idFolder) const;
    // Writes every changed folder (its days and archive choice in the row,
    // the unread-count choice as a database setting of the folder) in one
    // transaction, the caller's with InTransaction.
    void Store(TDB& DB, bool InTransaction);
    void Clear() { FItems.clear(); }
    // Tree order: each folder followed by its children, siblings by their
    // folder index, then name; folders whose parent is missing stand at the
    // top. Sets every folder's level.
    void Sort();

private:
    std::vector<std::unique_ptr<TMailFolder>> FItems;
};
