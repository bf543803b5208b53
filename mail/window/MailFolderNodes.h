#pragma once
// What the mail window reads of a folder-tree node: its kind (0 account or
// folder, 100 favourites heading, 101 favourite folder, 102 account heading
// of the favourites) and the folder or account it stands for. The folder
// tree's model answers the node mark and object roles and, for account
// nodes, the account role below.

#include <QModelIndex>
#include <Qt>

class TMailAccount;
class TMailFolder;

inline constexpr int MailAccountNodeRole = Qt::UserRole + 110;

struct TMailFolderNodeInfo {
    int Kind = 0;
    TMailFolder* Folder = nullptr;
    TMailAccount* Account = nullptr;
};

TMailFolderNodeInfo MailFolderNodeInfo(const QModelIndex& Node);
