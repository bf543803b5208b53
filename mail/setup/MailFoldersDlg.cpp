#include "mail/setup/MailFoldersDlg.h"

#include "mail/model/MailAccount.h"
#include "mail/setup/SetupDialogs_p.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

using namespace SetupDialogs;

namespace {

constexpr int FolderIDRole = Qt::UserRole + 1;

} // namespace

TMailFoldersDialog::TMailFoldersDialog(TDB& DB, QWidget* Parent) : QDialog(Parent), FDB(&DB) {
    setObjectName(QStringLiteral("MailFoldersDialog"));
    setWindowTitle(TextOr(1489, "Mail folders"));
    auto* main = new QVBoxLayout(this);
    FoldersVT = Named(new QTreeWidget(this), "FoldersVT");
    FoldersVT->setHeaderHidden(true);
    FoldersVT->setColumnCount(1);
    main->addWidget(FoldersVT, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = NewButton("OKBtn", 10, "OK", this);
    OKBtn->setDefault(true);
    CancelBtn = NewButton("CancelBtn", 11, "Cancel", this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    main->addLayout(buttons);
    FFolderView = std::make_unique<TMailFolderView>(DB);
    Fill();
    connect(FoldersVT, &QTreeWidget::itemChanged, this, [this] { UpdateOK(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TMailFoldersDialog::~TMailFoldersDialog() = default;

void TMailFoldersDialog::Fill() {
    const QSignalBlocker block(FoldersVT);
    FoldersVT->clear();
    FFolderView->LoadAll();
    FFolderView->LoadFolders();
    TMailAccountList& accounts = FFolderView->FAccounts;
    for (qsizetype a = 0; a < accounts.Count(); ++a) {
        TMailAccount* account = accounts.Get(a);
        if (account->GetUseGlobalFolders()) continue;
        auto* accountNode = new QTreeWidgetItem(FoldersVT, QStringList{account->GetName()});
        accountNode->setData(0, FolderIDRole, qint64(0));
        std::map<qint64, QTreeWidgetItem*> nodes;
        TMailFolderList& folders = account->Folders();
        for (qsizetype f = 0; f < folders.Count(); ++f) {
            TMailFolder* folder = folders.Get(f);
            if (folder->GetSyncType() < 0) continue;
            // The Gmail container holds no mail of its own.
            if (folder->IsGmailFolder() && !folder->ParentInList()) continue;
            const auto parent = nodes.find(folder->FolderParentID());
            QTreeWidgetItem* under = parent != nodes.end() ? parent->second : accountNode;
            auto* node = new QTreeWidgetItem(under, QStringList{folder->GetName()});
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            node->setCheckState(0, folder->GetInToday() ? Qt::Checked : Qt::Unchecked);
            node->setData(0, FolderIDRole, folder->FolderID());
            if (under != accountNode) {
                if (const TMailFolder* p = folders.FindFolder(folder->FolderParentID())) under->setExpanded(p->GetExpanded());
            }
            nodes[folder->FolderID()] = node;
        }
        accountNode->setExpanded(account->GetExpanded());
    }
    UpdateOK();
}

void TMailFoldersDialog::UpdateOK() {
    bool any = false;
    for (QTreeWidgetItemIterator it(FoldersVT); *it && !any; ++it)
        any = (*it)->data(0, FolderIDRole).toLongLong() != 0 && (*it)->checkState(0) == Qt::Checked;
    OKBtn->setEnabled(any);
}

void TMailFoldersDialog::OKClick() {
    TMailAccountList& accounts = FFolderView->FAccounts;
    for (QTreeWidgetItemIterator it(FoldersVT); *it; ++it) {
        const qint64 id = (*it)->data(0, FolderIDRole).toLongLong();
        if (id == 0) continue;
        if (TMailFolder* folder = accounts.FindFolder(id)) folder->SetInToday((*it)->checkState(0) == Qt::Checked);
    }
    accounts.StoreFolders();
    accept();
}

bool ShowMailFoldersDialog(TDB& DB) {
    TMailFoldersDialog dialog(DB, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}
