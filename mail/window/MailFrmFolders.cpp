// The folder tree of the mail window: its build from the folder view, the
// focus and expand handling, the favourites menu and the folder-pane menu.
#include "mail/window/MailFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/NoteIcon.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/web/AnaliticsThread.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/NewMail.h"
#include "mail/window/MailFolderNodes.h"
#include "mail/window/MailFoldersModel.h"
#include "mail/window/MailFoldersTree.h"
#include "mail/window/MailHTML.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/ItemImages.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

// Builds the folder tree from the accounts and reacts to the user's moves in it. SetupFolderTree
// connects the signals and makes the menus once the tree exists; LoadFolderTree then refills the
// model on every reload. A focus change runs in two steps: FoldersVTFocusChanging saves the view
// of the folder being left or refuses the move, then FoldersVTFocusChanged prepares the new folder
// and starts the timer for its messages. FFoldersLoading is shared by all of this: while it is up,
// focus and expansion signals come from the build and must not store, sync or reload anything.
QString TMailForm::FolderSumGlyphText;

// An invalid node gives the default info, so callers test Folder and Account instead of the node.
// A folder node without account data of its own takes the account from its folder.
TMailFolderNodeInfo MailFolderNodeInfo(const QModelIndex& Node) {
    TMailFolderNodeInfo info;
    if (!Node.isValid()) return info;
    info.Kind = Node.data(NodeMarkRole).toInt();
    info.Folder = dynamic_cast<TMailFolder*>(NodeObject(Node).Item);
    info.Account = static_cast<TMailAccount*>(Node.data(MailAccountNodeRole).value<void*>());
    if (!info.Account && info.Folder) info.Account = info.Folder->Account();
    return info;
}

// Null when FoldersVT is a tree of another class; the callers here check for that.
TMailFoldersTree* TMailForm::FoldersTree() const {
    return dynamic_cast<TMailFoldersTree*>(FoldersVT);
}

TMailFoldersModel* TMailForm::FoldersModel() const {
    TMailFoldersTree* tree = FoldersTree();
    return tree ? &tree->FoldersModel() : nullptr;
}

void TMailForm::ResetContactCaches() {
    ResetMailContactCaches();
}

void TMailForm::SetupFolderTree() {
    TMailFoldersTree* tree = FoldersTree();
    if (!tree) return;
    // Worked out once from the tree's font and kept in a static member, so later windows reuse it.
    if (FolderSumGlyphText.isEmpty()) FolderSumGlyphText = FolderSumGlyph(tree->font());
    tree->FoldersModel().SetSumGlyph(FolderSumGlyphText);
    tree->Delegate().SetDefaultHeight(24);
    // The form owns the icons and their images and the delegate gets plain pointers, so they must
    // live as long as the tree paints. Without a database both stay null, and LoadFolderTree skips
    // loading them.
    if (TDatabase* db = MainDatabase()) {
        FNoteIcons = std::make_unique<TNoteIconList>(*db);
        FNoteIconImages = std::make_unique<TImageList>(nullptr, QStringLiteral("NoteIconsIL"));
        tree->Delegate().SetNoteIcons(FNoteIcons.get(), FNoteIconImages.get());
    }
    tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);

    // The focus: refused for the headings (their flags keep clicks and keys
    // away; a programmatic move is turned back here).
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this, tree](const QModelIndex& Node, const QModelIndex& OldNode) {
                         if (!FoldersVTFocusChanging(OldNode, Node)) {
                             // Moving back would raise currentChanged again and run this handler
                             // for the return trip. The blocked signals also keep the view from
                             // learning of the change, so it is repainted by hand.
                             const QSignalBlocker block(tree->selectionModel());
                             tree->selectionModel()->setCurrentIndex(OldNode, QItemSelectionModel::ClearAndSelect |
                                                                                  QItemSelectionModel::Rows);
                             tree->viewport()->update();
                             return;
                         }
                         FoldersVTFocusChanged(Node);
                     });
    QObject::connect(tree, &QTreeView::expanded, this,
                     [this](const QModelIndex& Node) { FoldersVTCollExpanded(Node, true); });
    QObject::connect(tree, &QTreeView::collapsed, this,
                     [this](const QModelIndex& Node) { FoldersVTCollExpanded(Node, false); });
    QObject::connect(tree, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& Pos) { FoldersVTContextPopup(Pos); });
    tree->OnPainted = [this] { FoldersVTAfterPaint(); };
    tree->SetScrollTimer(ScrollTimer);

    // The favourites button on the tree's parent, and its menu.
    // On the tree itself rather than its parent: the tree moves between
    // panels as the layouts change, and its child follows it.
    FavMoreBtn = new QToolButton(tree);
    FavMoreBtn->setObjectName(QStringLiteral("FavMoreBtn"));
    FavMoreBtn->setAutoRaise(true);
    FavMoreBtn->setText(QStringLiteral(" \u2807"));
    FavMoreBtn->setFixedSize(20, 20);
    FavMoreBtn->hide();
    QObject::connect(FavMoreBtn, &QToolButton::clicked, this, [this] { FavMoreBtnClick(); });
    // An existing menu is kept and gets the three actions added.
    if (!FavPM) FavPM = new QMenu(this);
    FavTopMI = FavPM->addAction(QString());
    SetLocalizedCaption(FavTopMI, 6172);
    FavTopMI->setObjectName(QStringLiteral("FavTopMI"));
    FavBottomMI = FavPM->addAction(QString());
    SetLocalizedCaption(FavBottomMI, 6173);
    FavBottomMI->setObjectName(QStringLiteral("FavBottomMI"));
    FavCompactMI = FavPM->addAction(QString());
    SetLocalizedCaption(FavCompactMI, 6174);
    FavCompactMI->setObjectName(QStringLiteral("FavCompactMI"));
    FavCompactMI->setCheckable(true);
    QObject::connect(FavPM, &QMenu::aboutToShow, this, [this] { FavPMPopup(); });
    QObject::connect(FavTopMI, &QAction::triggered, this, [this] { FavTopMIClick(); });
    QObject::connect(FavBottomMI, &QAction::triggered, this, [this] { FavBottomMIClick(); });
    QObject::connect(FavCompactMI, &QAction::triggered, this, [this] { FavCompactMIClick(); });

    // The folder-pane submenu: sorting the folders of an account, and the
    // folder pictures switch.
    SortFoldersSMI = new QMenu(GetLangStr(6652), this);
    SetTag(SortFoldersSMI, -6652);
    SortFoldersSMI->setObjectName(QStringLiteral("SortFoldersSMI"));
    QObject::connect(SortFoldersSMI, &QMenu::aboutToShow, this, [this] { SortFoldersSMIPopup(); });
    HideFolderIcons = new QAction(this);
    SetLocalizedCaption(HideFolderIcons, 6175);
    HideFolderIcons->setObjectName(QStringLiteral("HideFolderIcons"));
    HideFolderIcons->setCheckable(true);
    HideFolderIcons->setChecked(Settings::Mail::HideFolderIcons);
    QObject::connect(HideFolderIcons, &QAction::triggered, this, [this] { HideFolderIconsExecute(); });
    if (ViewMenu) {
        ViewMenu->addSeparator();
        ViewMenu->addMenu(SortFoldersSMI);
        ViewMenu->addAction(HideFolderIcons);
        // The setting may have changed elsewhere, so the mark is refreshed whenever the menu
        // opens.
        QObject::connect(ViewMenu, &QMenu::aboutToShow, this,
                         [this] { HideFolderIcons->setChecked(Settings::Mail::HideFolderIcons); });
    }
}

// ---- The build ----

void TMailForm::LoadFolderTree(bool ClearChanged, qint64 SelectID) {
    TMailFoldersTree* tree = FoldersTree();
    TMailFoldersModel* model = FoldersModel();
    // The build lets events in, so a second call can arrive while the first is still running. It
    // returns without effect, and its SelectID and ClearChanged are dropped.
    if (FFoldersLoading || !tree || !FFolderView) return;
    AddLog(QStringLiteral("FoldersLoading"));
    FFoldersLoading = true;
    // Lowers the flag if the function is left early, by an exception for instance; a flag left up
    // would block every later load.
    auto loaded = qScopeGuard([this] {
        FFoldersLoading = false;
        AddLog(QStringLiteral("FoldersLoading end"));
    });

    if (FNoteIcons) {
        FNoteIcons->LoadAll();
        if (FNoteIconImages) {
            FNoteIconImages->Clear();
            TImageListItemImages images(*FNoteIconImages);
            FNoteIcons->StoreToImageList(images);
        }
    }
    ResetContactCaches();

    // Read while the old nodes are still there. An empty tree would give 0, 0 and wipe out the
    // position kept from before.
    if (!model->IsEmpty())
        FFoldersScroll = QPoint(tree->horizontalScrollBar()->value(), tree->verticalScrollBar()->value());

    // The id to select: the asked one, else what is selected now, else the
    // folder view's stored selection.
    bool favoriteFocused = false;
    if (SelectID == 0) {
        // Must be read before the model and the accounts are cleared. An account counts just as a
        // plain item; one focused under another kind falls through to the stored selection.
        const TMailFolderNodeInfo info = MailFolderNodeInfo(FocusedFolderNode());
        if (info.Folder) {
            SelectID = info.Folder->idItem();
            favoriteFocused = info.Kind == fnkFavFolder;
        } else if (info.Account && info.Kind == fnkItem) {
            SelectID = info.Account->GetidAccount();
        }
    }
    if (SelectID == 0) SelectID = FFolderView->SelectedID();

    // The nodes hold pointers to folders and accounts, so they have to go before the accounts they
    // point to.
    model->Clear();
    TMailAccountList& accounts = FFolderView->FAccounts;
    accounts.Clear();
    FFolderView->LoadAll();
    const TFolderTreeOptions options{bool(Settings::Mail::ShowAllInboxes), bool(Settings::Mail::FavoritesCompact),
                                     bool(Settings::Mail::FavoritesBottom)};
    // Comes after LoadAll, since the entry is added just when there is at least one account, and
    // before LoadFolders, which then finds it in the list.
    if (options.ShowAllInboxes && accounts.Count() > 0) {
        accounts.AddAllInboxes();
        SendAnaliticsEvent(QString::fromLatin1(AnaliticsEvents::MailAllInboxes), QString());
    }
    FFolderView->LoadFolders();
    QElapsedTimer work;
    work.start();
    model->Build(accounts, options, [&work] {
        // Many accounts: let the events in every 200 ms; the loading flag
        // keeps them from acting on the tree.
        if (work.elapsed() < 200) return;
        QApplication::processEvents();
        work.restart();
    });
    if (FFolderView->FavoritesCount() > 0)
        SendAnaliticsEvent(QString::fromLatin1(AnaliticsEvents::MailFavoriteFolders), QString());

    // The node to select.
    QModelIndex select = model->AccountNode(SelectID);
    // A favourite also has a node under its account, and the id is the same for both. Asking for
    // the favourite first keeps the focus in the group where the user left it.
    if (!select.isValid() && favoriteFocused) select = model->FavoriteNodeOf(SelectID);
    if (!select.isValid()) select = FindNodeByID(tree, SelectID);
    if (!select.isValid()) {
        // If the wanted id is gone, the inbox of the first account with an id above 100 that has
        // one in the tree is taken. With none found, nothing is selected.
        for (qsizetype i = 0; i < accounts.Count() && !select.isValid(); ++i)
            if (accounts.Get(i)->GetidAccount() > 100)
                select = FindNodeByID(tree, accounts.Get(i)->GetSpecialFolders(mftInbox));
    }
    // The loading flag is still up, so FoldersVTFocusChanging stores nothing and
    // FoldersVTFocusChanged stops after setting the view mode. The messages come from the rebuild
    // at the end.
    if (select.isValid())
        tree->selectionModel()->setCurrentIndex(select, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);

    tree->horizontalScrollBar()->setValue(FFoldersScroll.x());
    tree->verticalScrollBar()->setValue(FFoldersScroll.y());
    // The old scroll position wins; the tree scrolls to the selected node just when no part of it
    // would be in view.
    if (select.isValid() && !tree->viewport()->rect().intersects(tree->visualRect(select))) tree->scrollTo(select);
    tree->viewport()->update();
    // Hidden because the heading may have moved or gone; the next paint places and shows it again
    // in FoldersVTAfterPaint.
    FavMoreBtn->setVisible(false);

    // The guard's work is done by hand here, because the flag has to be down before the list is
    // rebuilt, not when the function ends.
    loaded.dismiss();
    FFoldersLoading = false;
    AddLog(QStringLiteral("FoldersLoading end"));
    if (ClearChanged) FChangedFolders.clear();
    RebuildMessageList(ClearChanged, QString(), true);
}

void TMailForm::SelectNewMailFolder() {
    const qint64 folder = NewMail()->GetNewMailFolder();
    if (folder != 0) SelectNodesByIDs(FoldersVT, QString::number(folder));
    // Read after the selection above, so it is the account of the folder just selected. If there
    // was no new-mail folder (0), the account selected already is cleared.
    if (TMailAccount* account = GetSelectedAccount(true)) NewMail()->ClearAccount(account->GetidAccount());
}

int TMailForm::FoldersVTCompareNodes(const QModelIndex& Node1, const QModelIndex& Node2) const {
    TMailFolder* a = MailFolderNodeInfo(Node1).Folder;
    TMailFolder* b = MailFolderNodeInfo(Node2).Folder;
    // Nodes without a folder, such as accounts and headings, compare as equal, which asks for no
    // particular order between them.
    if (!a || !b) return 0;
    return CompareMailFolders(a, b);
}

// ---- Focus and expansion ----

bool TMailForm::FoldersVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& Node) {
    // Stands before the loading check, so a heading can't take the focus during a build either.
    if (Node.isValid() && IsFolderHeadingKind(TMailFoldersModel::Kind(Node))) return false;
    if (FFoldersLoading) return true;
    const TMailFolderNodeInfo left = MailFolderNodeInfo(OldNode);
    // What NewMail holds is cleared for the place being left: one folder, or everything when
    // leaving all inboxes.
    if (left.Folder && left.Account) NewMail()->ClearFolder(left.Folder->idItem(), left.Account->GetidAccount());
    else if (FoldersModel() && FoldersModel()->IsAllInboxes(OldNode)) NewMail()->Clear();
    // A zoom set in the web view holds for the next folder's messages too.
    TakeOverBrowserZoom();
    // FView still holds the folder being left, as the new one's view is loaded later. An invalid
    // OldNode means there was no folder to save for.
    if (FView && OldNode.isValid()) {
        FView->SetSelectedID(GetFocusedMessageID());
        // The list's column order and widths go with the view it stores.
        if (!MessagesVT || !SaveColumnsToView(MessagesVT->header(), *FView)) FView->Store();
        FView->SetPersistentWidths(nullptr);
        // The threads mode is one setting shared by folders up to mftInbox. It is taken over on
        // leaving such a folder and given to the next in FoldersVTFocusChanged, while folders of
        // higher types run with 0 and must not overwrite it.
        if (left.Folder && left.Folder->GetHighFolderType() <= mftInbox) Settings::Mail::Threads = FView->FViewMode;
    }
    return true;
}

void TMailForm::FoldersVTFocusChanged(const QModelIndex& Node) {
    const TMailFolderNodeInfo info = MailFolderNodeInfo(Node);
    // Set even while the tree loads, because the rebuild that ends the load already needs the
    // right mode.
    if (FView) FView->FViewMode = info.Folder && info.Folder->GetHighFolderType() > mftInbox
                                      ? 0
                                      : qint32(Settings::Mail::Threads);
    if (FFoldersLoading) return;
    ClearKeptRead();
    if (FoldersVT) FoldersVT->horizontalScrollBar()->setValue(0);
    // KeepFind carries the search text into the next folder; otherwise each folder starts with an
    // empty box.
    if (FindCB && !Settings::Mail::KeepFind) FindCB->clear();
    // The search box's value list and timers start again for the new folder.
    FFindFilling = false;
    if (FindFillTimer) FindFillTimer->stop();
    if (SearchTimer) SearchTimer->stop();
    if (FindTimer) FindTimer->stop();
    FRebuildByFindTimer = false;
    FiltersFolderChanged();
    TMailAccount* account = GetSelectedAccount(true);
    FDiagAccountID = account ? account->GetidAccount() : 0;
    // Pseudo accounts and id 2, the all-inboxes entry, are left out of the sync. For a real
    // account a focused folder syncs by itself, while its account node syncs all folders.
    if (account && !IsPseudoMailAccount(account->GetidAccount()) && account->GetidAccount() != 2) {
        if (info.Folder) SyncFolder(*account, info.Folder->idItem());
        else if (account->Folders().Count() > 0) SyncAllFolders(account);
        NewMail()->ClearAccount(account->GetidAccount());
    }
    FCancelSearch = true;
    // Starting the timer anew restarts its 100 ms, so going through folders with the arrow keys
    // loads messages once the focus rests.
    if (ShowMessagesTimer) ShowMessagesTimer->start(100);
}

void TMailForm::FoldersVTCollExpanded(const QModelIndex& Node, bool Expanded) {
    const int kind = TMailFoldersModel::Kind(Node);
    if (kind == fnkFavHeading) {
        // The heading stays open.
        if (!Expanded && FoldersVT) QTimer::singleShot(0, FoldersVT, [tree = FoldersVT, Node] { tree->expand(Node); });
        return;
    }
    // A build opens nodes from the stored states, and writing them back would cost a store for
    // each node.
    if (FFoldersLoading) return;
    const TMailFolderNodeInfo info = MailFolderNodeInfo(Node);
    if (info.Folder) {
        // Stores just on a real change, since the signal also comes when the code itself expands a
        // node.
        if (info.Folder->GetExpanded() == Expanded) return;
        info.Folder->SetExpanded(Expanded);
        info.Folder->Store(false);
    } else if (info.Account) {
        // An account shown among the favourites has a separate state there, so closing it in one
        // place leaves the other open.
        if (kind == fnkFavAccount) {
            if (info.Account->GetExpandedInFav() == Expanded) return;
            info.Account->SetExpandedInFav(Expanded);
        } else {
            if (info.Account->GetExpanded() == Expanded) return;
            info.Account->SetExpanded(Expanded);
        }
        // The all-inboxes entry is added by LoadFolderTree rather than loaded, so its state lives
        // just in memory.
        if (info.Account->GetidAccount() != 2) info.Account->Store(false);
    }
}

// ---- Painting, menus and the favourites button ----

void TMailForm::FoldersVTAfterPaint() {
    // Called after the tree has painted, so the button follows the heading through scrolling,
    // resizing and rebuilding without handlers of its own.
    TMailFoldersTree* tree = FoldersTree();
    if (!tree || !FavMoreBtn) return;
    const QModelIndex heading = tree->FoldersModel().FavoritesHeading();
    const QRect rect = heading.isValid() ? tree->visualRect(heading) : QRect();
    const int left = tree->viewport()->width() - FavMoreBtn->width() - ScaleByDPI(7);
    // With a 20 pixel button and a scaled gap of 7, a viewport 200 wide gives left = 173. At 32
    // wide it is 5, and the button stays hidden until there is room.
    const bool visible = tree->isVisible() && heading.isValid() && rect.isValid() && left > 5;
    if (visible) {
        // The heading's rectangle is in viewport coordinates, but the button is a child of the
        // tree, so the viewport's offset has to be added.
        const QPoint origin = tree->viewport()->mapToParent(QPoint(0, 0));
        const int top = rect.top() + ScaleByDPI(6) + origin.y() + (tree->FoldersModel().Options().FavoritesBottom ? 4 : 0);
        FavMoreBtn->move(origin.x() + left, top);
        FavMoreBtn->raise();
    }
    if (FavMoreBtn->isVisible() != visible) FavMoreBtn->setVisible(visible);
}

void TMailForm::FavMoreBtnClick() {
    if (!FavPM || !FavMoreBtn) return;
    FavPM->popup(FavMoreBtn->mapToGlobal(QPoint(ScaleByDPI(6), FavMoreBtn->height() - ScaleByDPI(10))));
}

void TMailForm::FoldersVTContextPopup(const QPoint& Pos) {
    TMailFoldersTree* tree = FoldersTree();
    if (!tree) return;
    const QModelIndex node = tree->indexAt(Pos);
    if (TMailFoldersModel::Kind(node) == fnkFavHeading) {
        if (FavPM) FavPM->popup(tree->viewport()->mapToGlobal(Pos));
        return;
    }
    if (tree->FoldersModel().IsEmpty() || !FoldersPM) return;
    // The node under the cursor takes the focus first, so the menu acts on what was clicked. A
    // click on empty space leaves the focus alone and still opens the menu.
    if (node.isValid() && !IsFolderHeadingKind(TMailFoldersModel::Kind(node)))
        tree->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FoldersPM->popup(tree->viewport()->mapToGlobal(Pos));
}

void TMailForm::FavPMPopup() {
    // Top and bottom are one setting, so just the move that would change something is enabled.
    FavTopMI->setEnabled(Settings::Mail::FavoritesBottom);
    FavBottomMI->setEnabled(!Settings::Mail::FavoritesBottom);
    FavCompactMI->setChecked(Settings::Mail::FavoritesCompact);
}

void TMailForm::FavTopMIClick() {
    // Set before the reload, because LoadFolderTree reads the options when it builds.
    Settings::Mail::FavoritesBottom = false;
    LoadFolderTree(false, 0);
}

void TMailForm::FavBottomMIClick() {
    Settings::Mail::FavoritesBottom = true;
    LoadFolderTree(false, 0);
}

void TMailForm::FavCompactMIClick() {
    Settings::Mail::FavoritesCompact = !Settings::Mail::FavoritesCompact;
    const int top = FoldersVT->verticalScrollBar()->value();
    LoadFolderTree(false, 0);
    // LoadFolderTree may have scrolled to the selected node, so the position from before the click
    // is set again.
    FoldersVT->verticalScrollBar()->setValue(top);
}

void TMailForm::SortFoldersSMIPopup() {
    // Made anew at each opening, as accounts may have come, gone or been renamed since.
    SortFoldersSMI->clear();
    if (!FFolderView) return;
    TMailAccountList& accounts = FFolderView->FAccounts;
    for (qsizetype i = 0; i < accounts.Count(); ++i) {
        TMailAccount* account = accounts.Get(i);
        if (account->GetidAccount() == 2 || account->GetUseGlobalFolders()) continue;
        // The id is captured rather than the account, because every reload clears the account list
        // and would leave a pointer dangling. An id no longer found at the click does nothing.
        const qint64 id = account->GetidAccount();
        QAction* item = SortFoldersSMI->addAction(account->GetName());
        QObject::connect(item, &QAction::triggered, this, [this, id] {
            if (TMailAccount* target = FFolderView->FAccounts.FindAccount(id)) {
                target->SortFolders();
                LoadFolderTree(true, 0);
            }
        });
    }
}

void TMailForm::HideFolderIconsExecute() {
    Settings::Mail::HideFolderIcons = !Settings::Mail::HideFolderIcons;
    HideFolderIcons->setChecked(Settings::Mail::HideFolderIcons);
    // Repainting is enough, since hiding the pictures leaves the nodes and the selection as they
    // are.
    FoldersVT->viewport()->update();
}
