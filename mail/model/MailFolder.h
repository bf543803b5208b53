#pragma once
// The user's mail folders as the pickers see them, read from MailFolderView:
// one folder row, the folders of one account in tree order, and the folder
// tree of all accounts loaded in one query. Read-only: the mail window
// creates, renames and moves folders. Lists own what they load.

#include "ui/foundation/PickMenus.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;

class TMailFolder : public TMenuMailFolder {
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

    qint64 GetidParent() const { return FidParent; }
    QString GetName() const { return FName; }
    int GetLevel() const { return FLevel; }
    // The container folder a Gmail account's server shows its own folders in.
    bool IsGmailFolder() const;

    qint64 FolderID() const override { return FidItem; }
    qint64 FolderParentID() const override { return FidParent; }
    QString FolderName() const override { return GetName(); }
};

class TMailFolderList {
public:
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TMailFolder* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    void Add(std::unique_ptr<TMailFolder> Folder) { FItems.push_back(std::move(Folder)); }
    void Clear() { FItems.clear(); }
    // Tree order: each folder followed by its children, siblings by their
    // folder index, then name; folders whose parent is missing stand at the
    // top. Sets every folder's level.
    void Sort();

private:
    std::vector<std::unique_ptr<TMailFolder>> FItems;
};
