/*
 * Lists an account's folders on the server, matches them with the local ones and lets the user
 * choose for each whether and how it is synchronized. The first activation loads the list, through
 * Graph when FormShow made a client and through IMAP otherwise, and BuildTree then shows the
 * result. Clicks change the sync type of the loaded folders directly, and OK stores them and
 * starts a mail check. The Graph path stores new, renamed and moved folders and their mappings
 * while loading, so these do not wait for OK. The folders live in FFolderView, and the tree model
 * only points to them.
 */
#include "mail/window/IMAPFoldersDlg.h"

#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/UIValues.h"
#include "mail/transfer/graph/OCMail.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/window/MailFrm.h"
#include "ui/foundation/Localize.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {

// Milliseconds after a click in the sync type column during which a double click does not expand
// or collapse a node.
constexpr int KindBlockMs = 400;
// Pixels on each side of the check cell's centre, so the sensitive square is 15 by 15.
constexpr int CheckZone = 7;

// The close message of the dialog, carrying its result.
class TCloseEvent : public QEvent {
public:
    explicit TCloseEvent(int Result) : QEvent(QEvent::Type(TIMAPFoldersDialog::CloseMessage)), Result(Result) {}
    int Result;
};

} // namespace

// The folder tree of the dialog: one node per folder of the account (the
// Gmail containers left out), under its parent's node. The model owns its
// nodes only; the folders belong to the dialog's folder view.
class TRemoteFoldersModel : public QAbstractItemModel {
public:
    // Parent and Children are bare pointers into FNodes, valid until the next Build. A null Parent
    // means the node is listed in FRoots.
    struct TNode {
        TMailFolder* Folder = nullptr;
        TNode* Parent = nullptr;
        std::vector<TNode*> Children;
    };

    using QAbstractItemModel::QAbstractItemModel;

    // Works in two passes: the first makes a node for each shown folder and notes it by ID, the
    // second links them. The ID table must be complete before the linking starts, or parents later
    // in the list would be missed. The model reset makes the view drop its old indexes, which
    // point to freed nodes.
    void Build(TMailAccount& Account) {
        beginResetModel();
        FNodes.clear();
        FRoots.clear();
        QHash<qint64, TNode*> byID;
        TMailFolderList& folders = Account.Folders();
        for (qsizetype i = 0; i < folders.Count(); ++i) {
            TMailFolder* folder = folders.Get(i);
            if (folder->IsGmailFolder()) continue;
            auto node = std::make_unique<TNode>();
            node->Folder = folder;
            byID.insert(folder->idItem(), node.get());
            FNodes.push_back(std::move(node));
        }
        // Sorted folders come parents first; a parent later in the list is
        // found all the same, and a folder whose parent is not shown goes to
        // the top.
        for (const auto& node : FNodes) {
            TNode* parent = byID.value(node->Folder->idParent(), nullptr);
            // A chain that loops back stays at the top.
            for (TNode* up = parent; up; up = up->Parent)
                if (up == node.get()) parent = nullptr;
            // Links are set one at a time, so the walk above follows only finished ones. If A
            // names B as its parent and B names A, A goes under B first; B then meets itself above
            // A and becomes a root.
            node->Parent = parent;
            (parent ? parent->Children : FRoots).push_back(node.get());
        }
        endResetModel();
    }

    TNode* NodeOf(const QModelIndex& Index) const {
        return Index.isValid() ? static_cast<TNode*>(Index.internalPointer()) : nullptr;
    }
    // Gives an invalid index for a folder without a node, such as a Gmail container; callers have
    // to test for it.
    QModelIndex IndexOf(TMailFolder* Folder) const {
        for (const auto& node : FNodes)
            if (node->Folder == Folder) return IndexOfNode(node.get(), 0);
        return {};
    }
    // The row is not stored but looked up as the node's position among its siblings, so the node
    // must belong to the current build.
    QModelIndex IndexOfNode(TNode* Node, int Column) const {
        if (!Node) return {};
        const std::vector<TNode*>& siblings = Node->Parent ? Node->Parent->Children : FRoots;
        const auto at = std::find(siblings.begin(), siblings.end(), Node);
        return createIndex(int(at - siblings.begin()), Column, Node);
    }
    void Changed() {
        // Where there are nodes there is at least one root, because loops are broken in Build, so
        // both corner indexes are valid. This range covers the top level only; layoutChanged makes
        // the view ask again for the deeper rows too.
        if (!FNodes.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 2));
        emit layoutChanged();
    }

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override {
        const std::vector<TNode*>& list = Parent.isValid() ? NodeOf(Parent)->Children : FRoots;
        if (Row < 0 || Row >= int(list.size()) || Column < 0 || Column > 2) return {};
        return createIndex(Row, Column, list[size_t(Row)]);
    }
    QModelIndex parent(const QModelIndex& Child) const override {
        TNode* node = NodeOf(Child);
        return node && node->Parent ? IndexOfNode(node->Parent, 0) : QModelIndex();
    }
    int rowCount(const QModelIndex& Parent = {}) const override {
        // Children hang on column 0 alone, the usual Qt arrangement, and parent() returns column 0
        // indexes to match.
        if (Parent.isValid() && Parent.column() != 0) return 0;
        return int((Parent.isValid() ? NodeOf(Parent)->Children : FRoots).size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
        if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
        return GetLangStrItem(6452, Section);
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        TNode* node = NodeOf(Index);
        if (!node) return {};
        // A negative type means the folder is not synchronized: its box is unticked and its third
        // column stays empty. From 0 on, the type is also the item number of the text shown.
        const qint32 kind = node->Folder->GetSyncType();
        switch (Index.column()) {
        case 0:
            if (Role == Qt::CheckStateRole) return kind >= 0 ? Qt::Checked : Qt::Unchecked;
            return {};
        case 1:
            if (Role == Qt::DisplayRole) return node->Folder->GetName();
            return {};
        default:
            if (Role == Qt::DisplayRole && kind >= 0) return GetLangStrItem(6453, kind);
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        // The check cell is the dialog's own: a press near its centre toggles.
        return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    std::vector<std::unique_ptr<TNode>> FNodes;
    std::vector<TNode*> FRoots;
};

namespace {

// The tree's double click expands only when the dialog lets it.
class TRemoteFoldersTree : public QTreeView {
public:
    TRemoteFoldersTree(TIMAPFoldersDialog* Dialog, QWidget* Parent) : QTreeView(Parent), FDialog(Dialog) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent* Event) override {
        // The event is swallowed whole, so a quick second click on the sync type does not fold the
        // tree under the pointer.
        if (!FDialog->FoldersVTCollExpanding()) {
            Event->accept();
            return;
        }
        QTreeView::mouseDoubleClickEvent(Event);
    }

private:
    TIMAPFoldersDialog* FDialog;
};

} // namespace

TIMAPFoldersDialog::TIMAPFoldersDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("IMAPFoldersDialog"));
    setWindowTitle(GetLangStr(6069));
    Label1 = new QLabel(GetLangStr(6451), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    FModel = new TRemoteFoldersModel(this);
    FoldersVT = new TRemoteFoldersTree(this, this);
    FoldersVT->setObjectName(QStringLiteral("FoldersVT"));
    FoldersVT->setModel(FModel);
    FoldersVT->setIndentation(16);
    // The indentation and the expand arrows go to the name column, which leaves the check boxes of
    // column 0 in one line.
    FoldersVT->setTreePosition(1);
    FoldersVT->setRootIsDecorated(true);
    FoldersVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    FoldersVT->setAllColumnsShowFocus(true);
    FoldersVT->header()->setStretchLastSection(true);
    FoldersVT->header()->setSectionsClickable(false);
    FoldersVT->setColumnWidth(0, 48);
    FoldersVT->setColumnWidth(1, 150);
    FoldersVT->setColumnWidth(2, 200);
    // A scroll area receives its mouse events on the viewport, not on the view itself.
    FoldersVT->viewport()->installEventFilter(this);
    OKBtn = new QPushButton(GetLangStr(10), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(GetLangStr(11), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(FoldersVT, 1);
    layout->addLayout(buttons);
    resize(441, 457);

    connect(FoldersVT, &QTreeView::clicked, this,
            [this](const QModelIndex& Node) { FoldersVTColumnClick(Node, Node.column()); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        try {
            // accept() is reached only when storing succeeded. On an exception the user sees the
            // message and the dialog stays open with the choices kept.
            OKBtnClick();
            accept();
        } catch (const std::exception& e) {
            AddLog(QStringLiteral("Remote folders dialog: %1").arg(QString::fromUtf8(e.what())));
            ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        }
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TIMAPFoldersDialog::~TIMAPFoldersDialog() {
    // The tree goes with the dialog's children, after this object's own
    // part: its viewport's events must not reach the filter meanwhile.
    if (FoldersVT) FoldersVT->viewport()->removeEventFilter(this);
    // The tree asks its model while the dialog hides; the folders go first.
    delete FoldersVT;
    FoldersVT = nullptr;
}

// Looked up on each call instead of being cached; null before FormShow has made the folder view,
// or when the account is not found.
TMailAccount* TIMAPFoldersDialog::Account() const {
    return FFolderView ? FFolderView->FAccounts.FindAccount(FidAccount) : nullptr;
}

QModelIndex TIMAPFoldersDialog::NodeOf(TMailFolder* Folder) const { return FModel->IndexOf(Folder); }

TMailFolder* TIMAPFoldersDialog::FolderOf(const QModelIndex& Node) const {
    TRemoteFoldersModel::TNode* node = FModel->NodeOf(Node);
    return node ? node->Folder : nullptr;
}

void TIMAPFoldersDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FormShow();
}

void TIMAPFoldersDialog::FormShow() {
    // Called both on show and on activation, whichever comes first. The flag is set only once a
    // database is there, so an early call without one does not use up the single run.
    if (FShown || !FDB) return;
    FShown = true;
    FFolderView = std::make_unique<TMailFolderView>(*FDB);
    FFolderView->FAccounts.Load(FidAccount, true);
    TMailAccount* account = Account();
    // Only protocol 2 gets a Graph client. FormActivate later chooses the way of loading by
    // whether FOutlookCom exists.
    if (!account || account->GetInProtocol() != 2) return;
    FOutlookCom = std::make_unique<TOutlookCom>();
    FOutlookCom->RedirectURI = QStringLiteral("http://localhost:8998/msauth");
    FOutlookCom->CustomScopes = MSGraphScopes(false, false, false, false, true);
    FOutlookCom->ApplicationID = Settings::CloudApps::MicrosoftClientID.Get();
    const int proxy = UIValues::Proxy::Type.Get();
    // A proxy is used only with a host name and a type inside the known range; other values leave
    // the client without these settings.
    if (!UIValues::Proxy::Host.Get().isEmpty() && proxy >= ptHTTP && proxy <= ptSocks5) {
        FOutlookCom->SetProxyType(TProxyType(proxy));
        FOutlookCom->SetProxyServer(UIValues::Proxy::Host.Get());
        FOutlookCom->SetProxyPort(quint16(UIValues::Proxy::Port.Get()));
        FOutlookCom->SetProxyUsername(UIValues::Proxy::Username.Get());
        FOutlookCom->SetProxyPassword(UIValues::Proxy::Password.Get());
    }
    // The account keeps its refresh token as its incoming password.
    FOutlookCom->SetRefreshToken(account->GetInPass());
    // The folder request runs while the dialog waits for it, so these limits bound how long a
    // silent server can hold up a connect or a read.
    FOutlookCom->HTTP().ConnectTimeoutMs = 5000;
    FOutlookCom->HTTP().ReadTimeoutMs = 5000;
}

bool TIMAPFoldersDialog::event(QEvent* Event) {
    if (Event->type() == QEvent::Type(CloseMessage)) {
        done(static_cast<TCloseEvent*>(Event)->Result);
        return true;
    }
    // The event still goes on to QDialog after the loading.
    if (Event->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(Event);
}

// Closes through the event queue, so that the loading method and the activation event that called
// it return before done() runs. FClosing keeps another activation from loading in between. Qt's
// queue frees the posted event.
void TIMAPFoldersDialog::PostClose(int Result) {
    FClosing = true;
    QCoreApplication::postEvent(this, new TCloseEvent(Result));
}

void TIMAPFoldersDialog::FormActivate() {
    if (FLoaded || FLoading || FClosing) return;
    FormShow();
    TMailAccount* account = Account();
    if (!account) return;
    // Set before processEvents, which can deliver another activation; otherwise that one would
    // start a second load inside the first.
    FLoaded = true;
    // Lets the window paint itself before the loading holds up the event loop.
    QCoreApplication::processEvents();
    account->LoadFolders();
    if (FOutlookCom) LoadGraph();
    else LoadIMAP();
}

void TIMAPFoldersDialog::LoadGraph() {
    TMailAccount& account = *Account();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FOutlookCom->LoadMailFolders(QString(), true, true);
    } catch (const std::exception& e) {
        // The wait cursor is an application-wide stack, so each way out has to restore it once,
        // here before the message box appears.
        QApplication::restoreOverrideCursor();
        AddLog(QStringLiteral("Remote folders of account %1: %2").arg(FidAccount).arg(QString::fromUtf8(e.what())));
        // The message box runs its own event loop; the dialog already counts as closing while it
        // is open.
        FClosing = true;
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        PostClose(QDialog::Rejected);
        return;
    }
    QApplication::restoreOverrideCursor();
    TSyncInfoList mappings(*FDB, stExchange);
    mappings.Load(qint32(FidAccount), 0);
    // Turns a remote ID into the local folder's ID through the mappings, the last match winning. 0
    // stands for no parent and also for a parent without a mapping, so such a folder goes to the
    // top.
    auto localOf = [&](const QString& RemoteID) -> qint64 {
        if (RemoteID.isEmpty()) return 0;
        const qint64 hash = TextHash64(RemoteID);
        for (qsizetype i = mappings.Count() - 1; i >= 0; --i)
            if (mappings.Get(i)->idRecord() == hash) return mappings.Get(i)->idLocalRecord();
        return 0;
    };
    // Tells whether a local folder already mirrors a different remote folder. A mapping to the
    // same remote ID does not count.
    auto mappedToOther = [&](qint64 idLocal, const QString& RemoteID) {
        for (qsizetype i = 0; i < mappings.Count(); ++i)
            if (mappings.Get(i)->idLocalRecord() == idLocal && mappings.Get(i)->IDStr() != RemoteID) return true;
        return false;
    };
    // A mapping added for a parent in this loop is found by localOf for the children listed after
    // it.
    for (qsizetype i = 0; i < FOutlookCom->MailFoldersCount(); ++i) {
        TOCMailFolder* remote = FOutlookCom->GetMailFolder(i);
        const QString name = remote->DisplayName();
        if (remote->FID.isEmpty() || name.isEmpty()) continue;
        const qsizetype row = mappings.IndexOfSyncInfo(remote->FID);
        const qint64 parent = localOf(remote->GetParentFolderID());
        TMailFolder* folder = nullptr;
        if (row >= 0) {
            // A known folder is found by its mapping and not by its name, so one renamed or moved
            // on the server keeps its local folder. If that local folder no longer exists, the
            // entry is skipped below.
            folder = account.FindFolder(mappings.Get(row)->idLocalRecord());
        } else {
            folder = account.FindFolder(name, parent, true, QString(), true, nullptr);
            // A folder of that name that mirrors another remote folder: this
            // one gets a local folder of its own.
            if (folder && mappedToOther(folder->idItem(), remote->FID)) {
                folder = nullptr;
                TMailFolderList& folders = account.Folders();
                // Two remote folders may share a name and a parent. For two called Reports, the
                // first takes the local Reports; the second finds that one mapped to the other ID,
                // looks for another free folder of the name, and gets a new one when there is
                // none.
                for (qsizetype k = 0; k < folders.Count() && !folder; ++k) {
                    TMailFolder* f = folders.Get(k);
                    if (f->idParent() == parent && f->Subject() == name && !mappedToOther(f->idItem(), remote->FID))
                        folder = f;
                }
                if (!folder) {
                    folder = folders.AddNew();
                    folder->SetName(name);
                    folder->SetidParent(parent);
                }
            }
        }
        if (!folder) continue;
        const qint64 oldParent = folder->idParent();
        const QString oldName = folder->Subject();
        folder->SetidParent(parent);
        folder->SetName(name);
        // Compares what the folder holds after the setters with what it held before, so an
        // unchanged folder causes no write.
        const bool changed = folder->idParent() != oldParent || folder->Subject() != oldName;
        if (changed && folder->GetFolderType() >= 0) account.Store(false);
        // The folders are stored before the mapping, which refers to the folder by its idItem.
        if (changed || row < 0) account.StoreFolders(false);
        // Keyed by the same hash that localOf computes, so later children can find this folder.
        if (row < 0) mappings.Get(mappings.Add(TextHash64(remote->FID), folder->idItem(), remote->FID, QString()))->Store();
    }
    BuildTree();
}

void TIMAPFoldersDialog::LoadIMAP() {
    TMailAccount& account = *Account();
    QStringList list;
    QChar separator;
    // Blocks a second load should the dialog be activated again while the server is being asked.
    FLoading = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // When set, the hook replaces the server calls and has to supply both the names and the
        // separator.
        if (ListFoldersHook) {
            ListFoldersHook(account, list, separator);
        } else {
            ListServerFolders(account, list);
            separator = GetMailBoxSeparator(FidAccount);
        }
    } catch (...) {
        // The cursor and the flag are put back on failure too, and then the exception goes on to
        // the caller.
        QApplication::restoreOverrideCursor();
        FLoading = false;
        throw;
    }
    QApplication::restoreOverrideCursor();
    FLoading = false;
    // An account whose server lists nothing has nothing to choose.
    if (list.isEmpty()) {
        PostClose(QDialog::Rejected);
        return;
    }
    // A name sorts before longer names that begin with it, so a parent such as Work is handled
    // before Work/2024.
    list.sort();
    for (const QString& name : list) {
        TMailFolder* folder = account.FindFolder(name, separator, false, QString(), nullptr);
        if (!folder || folder->GetFolderType() < 0) continue;
        // With the separator "/" the name Work/2024 splits at 4 and the folder is called 2024.
        // Without a separator, or when the name has none, split is -1 and mid(0) keeps the whole
        // name.
        const qsizetype split = separator.isNull() ? -1 : name.lastIndexOf(separator);
        folder->SetName(name.mid(split + 1));
    }
    BuildTree();
}

void TIMAPFoldersDialog::BuildTree() {
    TMailAccount* account = Account();
    if (!account) return;
    // The model takes its order from the list, so sorting has to come before Build.
    FFolderView->Sort();
    // Painting stays off while the nodes are expanded one by one, so the tree is drawn once at the
    // end.
    FoldersVT->setUpdatesEnabled(false);
    FModel->Build(*account);
    TMailFolderList& folders = account->Folders();
    for (qsizetype i = 0; i < folders.Count(); ++i) {
        TMailFolder* folder = folders.Get(i);
        const QModelIndex node = NodeOf(folder);
        // The model reset in Build clears the view's expansion state, so it is set again from the
        // folders; those without a node are passed over.
        if (node.isValid()) FoldersVT->setExpanded(node, folder->GetExpanded());
    }
    FoldersVT->setUpdatesEnabled(true);
}

// Type 3 is kept through unticking as -3 and comes back when ticked. The other types are not
// remembered: 4 becomes -1, and ticking again gives 1.
qint32 TIMAPFoldersDialog::ToggledSyncType(qint32 SyncType) {
    if (SyncType == 3 || SyncType == -3) return -SyncType;
    return SyncType < 0 ? 1 : -1;
}

// Repeated clicks run 0, 1, 2, 4 and back to 0. Type 3 is left out of the round and never changes
// here; an unticked folder at -1 goes to 0 and so becomes ticked.
qint32 TIMAPFoldersDialog::NextSyncType(qint32 SyncType) {
    if (SyncType == 3) return 3;
    if (SyncType == 2) return 4;
    if (SyncType == 4) return 0;
    return SyncType + 1;
}

bool TIMAPFoldersDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // The press is only observed and still reaches the tree, which selects the row. Qt reports the
    // second press of a double click as another event type, so a double click on the box toggles
    // it once.
    if (FoldersVT && Watched == FoldersVT->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() == Qt::LeftButton) FoldersVTMouseDown(mouse->position().toPoint());
    }
    return QDialog::eventFilter(Watched, Event);
}

void TIMAPFoldersDialog::FoldersVTMouseDown(const QPoint& Pos) {
    const QModelIndex hit = FoldersVT->indexAt(Pos);
    if (!hit.isValid()) return;
    // The hit may lie in another column of the row; the distance test below is made against the
    // row's check cell. All positions are in viewport coordinates.
    const QModelIndex check = hit.siblingAtColumn(0);
    const QRect cell = FoldersVT->visualRect(check);
    const QPoint centre = cell.center();
    if (std::abs(Pos.x() - centre.x()) > CheckZone || std::abs(Pos.y() - centre.y()) > CheckZone) return;
    TMailFolder* folder = FolderOf(check);
    if (!folder) return;
    folder->SetSyncType(ToggledSyncType(folder->GetSyncType()));
    FModel->Changed();
    FoldersVT->viewport()->update();
}

void TIMAPFoldersDialog::FoldersVTColumnClick(const QModelIndex& Node, int Column) {
    if (Column != 2) return;
    TMailFolder* folder = FolderOf(Node);
    if (!folder) return;
    // The time is noted for FoldersVTCollExpanding, which the tree asks when the second click of a
    // double click arrives.
    FKindClickTime = MailTickCount();
    folder->SetSyncType(NextSyncType(folder->GetSyncType()));
    FModel->Changed();
    FoldersVT->viewport()->update();
}

// After a click at tick 10000, a double click at 10250 is refused, since 250 is below 400; from
// 10400 on it expands again.
bool TIMAPFoldersDialog::FoldersVTCollExpanding() const { return MailTickCount() - FKindClickTime >= KindBlockMs; }

void TIMAPFoldersDialog::OKBtnClick() {
    TMailAccount* account = Account();
    // Without an account nothing is stored, and the dialog still closes with OK.
    if (!account) return;
    account->StoreFolders(false);
    account->Store(false);
    // The check starts after both stores, so the new sync types are already saved by then.
    CheckMail(*account, false);
}

bool EditIMAPFolders(TDB& DB, qint64 idAccount) {
    TIMAPFoldersDialog dialog(qobject_cast<QWidget*>(MainForm()));
    // The database and the account have to be set before exec(), because showing the dialog runs
    // FormShow, which loads from them.
    dialog.FDB = &DB;
    dialog.FidAccount = idAccount;
    return dialog.exec() == QDialog::Accepted;
}
