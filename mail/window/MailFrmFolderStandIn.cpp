// A plain fill of the folder tree (accounts and their folders) that the
// list code runs on until the folder tree of its own lands.
#include "mail/window/MailFrm.h"

#include "mail/window/MailFolderNodes.h"

#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"

#include <QTreeView>
#include <functional>

// Fills the tree with the accounts at the top and their folders nested below, selects a node and
// has the message list rebuilt. LoadFolderTree keeps FFoldersLoading up while it fills and
// selects, so the selection handler stays quiet and the list is rebuilt by the direct call at the
// end. MailFolderNodeInfo goes the other way, from a node back to its folder and account. For top
// nodes without account data it relies on their rows having the order of FAccounts.
void TMailForm::LoadFolderTree(bool ClearChanged, qint64 SelectID) {
    if (!FFolderView) return;
    if (ClearChanged) FChangedFolders.clear();
    FFoldersLoading = true;
    auto* model = dynamic_cast<TNodeTreeModel*>(FoldersVT->model());
    if (!model) {
        model = new TNodeTreeModel(1, FoldersVT);
        FoldersVT->setModel(model);
        // Connected after setModel, which gives the view a new selection model.
        QObject::connect(FoldersVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
                         [this](const QModelIndex&, const QModelIndex&) {
                             if (FFoldersLoading) return;
                             ClearKeptRead();
                             ShowMessagesTimer->start();
                         });
    }
    const qint64 keep = SelectID ? SelectID : FFolderView->SelectedID();
    model->BeginFill();
    FFolderView->FAccounts.Clear();
    FFolderView->LoadAll();
    FFolderView->LoadFolders();
    for (qsizetype a = 0; a < FFolderView->FAccounts.Count(); ++a) FFolderView->FAccounts.Get(a)->UpdateUnreadCount(0);
    QModelIndex select;
    QModelIndex firstInbox;
    for (qsizetype a = 0; a < FFolderView->FAccounts.Count(); ++a) {
        TMailAccount* account = FFolderView->FAccounts.Get(a);
        const QModelIndex top = model->AddNode(QModelIndex(), TNodeObject{}, 0, {account->GetName()});
        if (account->GetidAccount() == keep) select = top;
        // Calls itself for each folder's children, starting from parent 0. A folder whose parent
        // id is neither 0 nor that of a folder reached from there gets no node.
        std::function<void(const QModelIndex&, qint64)> add = [&](const QModelIndex& Parent, qint64 idParent) {
            for (qsizetype i = 0; i < account->Folders().Count(); ++i) {
                TMailFolder* folder = account->Folders().Get(i);
                if (folder->GetidParent() != idParent) continue;
                const QModelIndex node = model->AddNode(Parent, TNodeObject{folder, nullptr}, 0, {folder->GetName()});
                if (folder->idItem() == keep) select = node;
                // Remembers the first inbox in tree order among accounts with ids above 100, as
                // the fallback when the wanted id is gone.
                if (!firstInbox.isValid() && folder->GetFolderType() == mftInbox && account->GetidAccount() > 100)
                    firstInbox = node;
                add(node, folder->idItem());
            }
        };
        add(top, 0);
    }
    model->EndFill();
    FoldersVT->expandAll();
    FFoldersLoading = false;
    if (!select.isValid()) select = firstInbox;
    // Raised again so that selecting doesn't start ShowMessagesTimer on top of the rebuild below.
    FFoldersLoading = true;
    if (select.isValid()) FoldersVT->selectionModel()->setCurrentIndex(select, QItemSelectionModel::ClearAndSelect);
    FFoldersLoading = false;
    RebuildMessageList(true, QString(), true);
}

TMailFolderNodeInfo MailFolderNodeInfo(const QModelIndex& Node) {
    TMailFolderNodeInfo info;
    if (!Node.isValid()) return info;
    info.Kind = NodeMark(Node);
    info.Folder = dynamic_cast<TMailFolder*>(NodeObject(Node).Item);
    // Account data on the node comes first, then the folder's account, and last the row for a top
    // node.
    const QVariant account = Node.data(MailAccountNodeRole);
    if (account.isValid()) info.Account = static_cast<TMailAccount*>(account.value<void*>());
    else if (info.Folder) info.Account = info.Folder->Account();
    else if (!Node.parent().isValid() && MailFormInstance() && MailFormInstance()->FFolderView &&
             Node.row() < MailFormInstance()->FFolderView->FAccounts.Count())
        info.Account = MailFormInstance()->FFolderView->FAccounts.Get(Node.row());
    return info;
}
