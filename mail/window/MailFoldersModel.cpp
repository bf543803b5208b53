/*
 * Builds the folder tree and answers the view's questions about it, with indexes whose internal
 * pointer is a node owned by its parent node. Build grows a new root aside: AddAccountBranch and
 * AddFavorites hang nodes on it through Add, one model reset swaps it in, and then ApplyExpanded
 * opens or closes the view's rows. Queries turn an index back into its node with NodeOf and read
 * the account or folder behind it at that moment. Count texts and bold captions also depend on
 * whether the view shows a node open. Build and Clear free the old nodes, so a node pointer must
 * not be kept across either.
 */
#include "mail/window/MailFoldersModel.h"

#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/NewMail.h"
#include "mail/window/MailFolderNodes.h"
#include "ui/foundation/TreeNodes.h"

#include <QFontMetrics>
#include <QHash>
#include <QTreeView>

namespace {

// This mark contains TotalMark, so a reader must strip it from the front before looking for the
// total.
const QString NewMailMark = QStringLiteral("!|||!");
const QString TotalMark = QStringLiteral("|||");

} // namespace

// Reverses FormatCount. "!|||!5|||20" loses its first five characters and sets NewMail; in
// "5|||20" the mark is found at 1, so Total is "20" and Unread is "5". A text without a total,
// such as "5", becomes Unread whole, and an empty text gives empty parts.
TFolderCountParts SplitFolderCountText(const QString& Text) {
    TFolderCountParts parts;
    QString rest = Text;
    if (rest.startsWith(NewMailMark)) {
        parts.NewMail = true;
        rest.remove(0, NewMailMark.size());
    }
    const qsizetype at = rest.indexOf(TotalMark);
    // Position 0 is a valid hit: "|||20" is a node with a total but nothing unread, and leaves
    // Unread empty.
    if (at >= 0) {
        parts.Total = rest.mid(at + TotalMark.size());
        rest.truncate(at);
    }
    parts.Unread = rest;
    return parts;
}

// The first glyph lies above U+FFFF and does not fit one QChar, hence the UCS-4 test and
// conversion.
QString FolderSumGlyph(const QFont& Font) {
    return QFontMetrics(Font).inFontUcs4(0x1F783) ? QString::fromUcs4(U"\U0001F783") : QStringLiteral("\u25BC");
}

TMailFoldersModel::TMailFoldersModel(QObject* Parent)
    : QAbstractItemModel(Parent), FRoot(std::make_unique<TNode>()) {}

TMailFoldersModel::~TMailFoldersModel() = default;

// Appends a node and returns a pointer the parent keeps owning. Children are held by unique_ptr,
// so the node's address stays the same while the vector grows; the indexes rely on that.
TMailFoldersModel::TNode* TMailFoldersModel::Add(TNode* Parent, quint8 Kind, TMailAccount* Account,
                                                 TMailFolder* Folder) {
    auto node = std::make_unique<TNode>();
    node->Kind = Kind;
    node->Account = Account;
    node->Folder = Folder;
    node->Parent = Parent;
    // Taken before the push, the size is the new node's own position. Nodes are only ever
    // appended, so Row stays right for the life of the tree.
    node->Row = int(Parent->Children.size());
    Parent->Children.push_back(std::move(node));
    return Parent->Children.back().get();
}

// FAccounts is dropped along with the nodes, so after this the model no longer refers to the
// account list. The options and the view are kept.
void TMailFoldersModel::Clear() {
    beginResetModel();
    FRoot = std::make_unique<TNode>();
    FAccounts = nullptr;
    endResetModel();
}

void TMailFoldersModel::Build(TMailAccountList& Accounts, const TFolderTreeOptions& Options,
                              const std::function<void()>& Yield) {
    // The new nodes are made aside, so the yields never show a half tree.
    auto root = std::make_unique<TNode>();
    // Has to be set before AddFavorites runs, which reads the compact choice from FOptions.
    FOptions = Options;
    bool favoritesDone = false;
    // The section has three possible places: first when there is no all-inboxes entry, right after
    // account 2 when there is one, or after the last branch when FavoritesBottom is set.
    // favoritesDone keeps the first two from both adding it.
    if (!Options.ShowAllInboxes && !Options.FavoritesBottom) {
        AddFavorites(root.get(), Accounts);
        favoritesDone = true;
    }
    for (qsizetype i = 0; i < Accounts.Count(); ++i) {
        TMailAccount& account = *Accounts.Get(i);
        // Such an account gets no branch of its own, though its favourites are still counted and
        // shown by AddFavorites.
        if (account.GetUseGlobalFolders()) continue;
        if (Yield) Yield();
        // Account 2 is the all-inboxes entry, whose figures CountText takes from the account list,
        // so it is not counted here.
        if (account.GetidAccount() != 2) account.UpdateUnreadCount(0);
        AddAccountBranch(root.get(), account);
        if (account.GetidAccount() == 2 && !Options.FavoritesBottom && !favoritesDone) {
            AddFavorites(root.get(), Accounts);
            favoritesDone = true;
        }
    }
    if (Options.FavoritesBottom) AddFavorites(root.get(), Accounts);
    beginResetModel();
    // The assignment destroys the old nodes. It must stay between the begin and end of the reset,
    // so that views drop their indexes to them.
    FRoot = std::move(root);
    FAccounts = &Accounts;
    endResetModel();
    // Runs after the reset has ended, because the view can only expand rows it already knows from
    // the new tree.
    if (FView) ApplyExpanded(FRoot.get());
}

// Makes the account's root node and nests its folders by looking each parent up among the nodes
// made so far. A parent must therefore come before its children in the folder list; a folder whose
// parent was skipped or not yet met is placed directly below the account.
void TMailFoldersModel::AddAccountBranch(TNode* Root, TMailAccount& Account) {
    TNode* accountNode = Add(Root, fnkItem, &Account, nullptr);
    accountNode->Expand = Account.GetExpanded();
    QHash<const TMailFolder*, TNode*> nodes;
    TMailFolderList& folders = Account.Folders();
    for (qsizetype i = 0; i < folders.Count(); ++i) {
        TMailFolder* folder = folders.Get(i);
        // Folders with a negative sync type and those marked as Gmail folders get no node. Their
        // children stay in the tree and move up to the account node.
        if (folder->GetSyncType() < 0 || folder->IsGmailFolder()) continue;
        TMailFolder* parent = folder->GetParentFolder();
        TNode* under = parent ? nodes.value(parent, nullptr) : nullptr;
        TNode* node = Add(under ? under : accountNode, fnkItem, &Account, folder);
        node->Expand = folder->GetExpanded();
        nodes.insert(folder, node);
    }
}

// Adds nothing when no account has a favourite. In compact form the favourite folders lie flat
// below the heading; otherwise each account with favourites gets a heading of its own at root
// level, beside the main heading, with a folder tree below it.
void TMailFoldersModel::AddFavorites(TNode* Root, TMailAccountList& Accounts) {
    qint32 favorites = 0;
    for (qsizetype i = 0; i < Accounts.Count(); ++i) favorites += Accounts.Get(i)->FavoritesCount();
    if (favorites == 0) return;
    TNode* heading = Add(Root, fnkFavHeading, nullptr, nullptr);
    heading->Expand = true;
    for (qsizetype a = 0; a < Accounts.Count(); ++a) {
        TMailAccount& account = *Accounts.Get(a);
        if (account.FavoritesCount() == 0) continue;
        TMailFolderList& folders = account.Folders();
        if (FOptions.FavoritesCompact) {
            for (qsizetype i = 0; i < folders.Count(); ++i) {
                TMailFolder* folder = folders.Get(i);
                if (folder->GetSyncType() < 0 || folder->IsGmailFolder() || !folder->GetFavorite()) continue;
                Add(heading, fnkFavFolder, &account, folder)->Expand = true;
            }
            continue;
        }
        // Added to Root and not to the main heading, which therefore has no children in this form.
        // LastFavoriteBeforeAccounts depends on these headings being root nodes.
        TNode* accountHeading = Add(Root, fnkFavAccount, &account, nullptr);
        accountHeading->Expand = account.GetExpandedInFav();
        QHash<const TMailFolder*, TNode*> taken;
        for (qsizetype i = 0; i < folders.Count(); ++i) {
            TMailFolder* folder = folders.Get(i);
            if (folder->GetSyncType() < 0 || folder->IsGmailFolder()) continue;
            // Folders that merely contain a favourite are taken too, so a favourite keeps its
            // path: with only "A/B" marked, A is added first and B below it.
            if (!folder->GetFavorite() && !folder->HasFavSubFolder()) continue;
            TMailFolder* parent = folder->GetParentFolder();
            TNode* under = parent ? taken.value(parent, nullptr) : nullptr;
            // Parent folders inside the section are always open.
            TNode* node = Add(under ? under : accountHeading, fnkFavFolder, &account, folder);
            node->Expand = true;
            taken.insert(folder, node);
        }
    }
}

void TMailFoldersModel::ApplyExpanded(const TNode* Node) {
    for (const auto& child : Node->Children) {
        // Childless nodes are passed over, as they have nothing to open. The recursion also enters
        // closed nodes, so their inner states are ready when the user opens them.
        if (!child->Children.empty()) FView->setExpanded(IndexOf(child.get()), child->Expand);
        ApplyExpanded(child.get());
    }
}

// Indexes of another model are refused, because their internal pointer would not be a TNode.
TMailFoldersModel::TNode* TMailFoldersModel::NodeOf(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.model() != this) return nullptr;
    return static_cast<TNode*>(Index.internalPointer());
}

QModelIndex TMailFoldersModel::IndexOf(const TNode* Node) const {
    // The root has no index of its own: an invalid index stands for it. This also lets the search
    // methods pass on a null result as "not found".
    if (!Node || Node == FRoot.get() || !Node->Parent) return {};
    return createIndex(Node->Row, 0, const_cast<TNode*>(Node));
}

// Asks through the index's own model, so unlike NodeOf it needs no instance of this one. An
// invalid index gives -1, which is no node kind.
int TMailFoldersModel::Kind(const QModelIndex& Index) {
    return Index.isValid() ? Index.data(NodeMarkRole).toInt() : -1;
}

TMailAccount* TMailFoldersModel::AccountOf(const QModelIndex& Index) const {
    const TNode* node = NodeOf(Index);
    return node ? node->Account : nullptr;
}

TMailFolder* TMailFoldersModel::FolderOf(const QModelIndex& Index) const {
    const TNode* node = NodeOf(Index);
    return node ? node->Folder : nullptr;
}

bool TMailFoldersModel::IsAllInboxes(const QModelIndex& Index) const {
    const TNode* node = NodeOf(Index);
    return node && node->Kind == fnkItem && !node->Folder && node->Account && node->Account->GetidAccount() == 2;
}

// The view's current state wins, since the user may have opened or closed the node since the
// build. Without a view the state wished for by the build is used.
bool TMailFoldersModel::IsExpanded(const TNode* Node) const {
    if (FView) return FView->isExpanded(IndexOf(Node));
    return Node->Expand;
}

void TMailFoldersModel::Sum(const TNode* Node, TSums& Sums, bool WithSelf) const {
    if (WithSelf && Node->Folder) {
        Sums.Unread += Node->Folder->UnreadCount();
        Sums.Total += Node->Folder->TotalCount();
        Sums.NewMail = Sums.NewMail || NewMail()->HasFolder(Node->Folder->idItem());
    }
    for (const auto& child : Node->Children) Sum(child.get(), Sums, true);
}

// Joins the parts in the order SplitFolderCountText expects. With 5 unread, 20 in total and new
// mail the result is "!|||!5|||20"; with nothing unread and no new mail it is "|||20". Zero counts
// are left out, and so is the total when the setting is off.
QString TMailFoldersModel::FormatCount(const TSums& Sums, bool Summed) const {
    QString text;
    if (Sums.Unread != 0)
        text = Summed ? (FSumGlyph + u' ' + QString::number(Sums.Unread)).trimmed() : QString::number(Sums.Unread);
    if (Settings::Mail::ShowMessagesCount && Sums.Total > 0) text += TotalMark + QString::number(Sums.Total);
    if (Sums.NewMail) text.prepend(NewMailMark);
    return text;
}

// A closed node speaks for its whole subtree and an open one for itself. If a folder has 2 unread
// and its child 3, the closed folder shows the glyph and 5, the open one plain 2. An account shows
// its sum while closed and nothing while open, as its folders then show their own counts.
QString TMailFoldersModel::CountText(const QModelIndex& Index) const {
    const TNode* node = NodeOf(Index);
    if (!node || node->Kind == fnkFavHeading) return {};
    const bool hasChildren = !node->Children.empty();
    TSums sums;
    if (node->Folder) {
        const bool collapsed = hasChildren && !IsExpanded(node);
        Sum(node, sums, true);
        // An open or childless folder goes back to its own figures, replacing the sums over the
        // subtree.
        if (!collapsed) {
            sums.Unread = node->Folder->UnreadCount();
            sums.Total = node->Folder->TotalCount();
            sums.NewMail = NewMail()->HasFolder(node->Folder->idItem());
        }
        return FormatCount(sums, collapsed);
    }
    if (!node->Account || (hasChildren && IsExpanded(node))) return {};
    // The all-inboxes figures come from the account list, not from the nodes below the entry. The
    // loop ends at the first inbox with new mail, and an account whose inbox id is 0 is passed
    // over.
    if (IsAllInboxes(Index) && FAccounts) {
        sums.Unread = FAccounts->AllInboxesUnreadCount();
        sums.Total = FAccounts->AllInboxesTotalCount();
        for (qsizetype a = 0; a < FAccounts->Count() && !sums.NewMail; ++a) {
            const qint64 inbox = FAccounts->Get(a)->GetSpecialFolders(mftInbox);
            sums.NewMail = inbox != 0 && NewMail()->HasFolder(inbox);
        }
    } else {
        Sum(node, sums, false);
    }
    return FormatCount(sums, hasChildren);
}

bool TMailFoldersModel::CaptionBold(const QModelIndex& Index) const {
    const TNode* node = NodeOf(Index);
    if (!node) return false;
    if (!node->Folder) return true; // accounts, account headings, the heading
    // With nothing unread in the folder itself but 3 in a child, the caption is plain while the
    // folder is open and bold once it is closed.
    if (node->Children.empty() || IsExpanded(node)) return node->Folder->UnreadCount() > 0;
    TSums sums;
    Sum(node, sums, true);
    return sums.Unread > 0;
}

bool TMailFoldersModel::HasNewMail(const QModelIndex& Index) const {
    const TMailFolder* folder = FolderOf(Index);
    return folder && NewMail()->HasFolder(folder->idItem());
}

QString TMailFoldersModel::Caption(const QModelIndex& Index, bool Editing) const {
    const TNode* node = NodeOf(Index);
    if (!node) return {};
    if (node->Kind == fnkFavHeading) return GetLangStr(6171);
    if (!node->Folder) return node->Account ? node->Account->GetName() : QString();
    QString name = node->Folder->GetName();
    if (name == QLatin1String("INBOX")) name = QStringLiteral("Inbox");
    // Editing stops before the account suffix is added, so the suffix cannot end up in the new
    // name.
    if (Editing) return name;
    if (node->Kind == fnkFavFolder && FOptions.FavoritesCompact && node->Account)
        name += QStringLiteral(" - ") + node->Account->GetName();
    return name;
}

QModelIndex TMailFoldersModel::FavoritesHeading() const {
    for (const auto& child : FRoot->Children)
        if (child->Kind == fnkFavHeading) return IndexOf(child.get());
    return {};
}

QModelIndex TMailFoldersModel::FirstFavoriteFolder() const {
    // A std::function, since the lambda has to call itself. The walk is depth-first and tests a
    // node before its children.
    std::function<const TNode*(const TNode*)> walk = [&](const TNode* n) -> const TNode* {
        for (const auto& child : n->Children) {
            if (child->Kind == fnkFavFolder) return child.get();
            if (const TNode* found = walk(child.get())) return found;
        }
        return nullptr;
    };
    return IndexOf(walk(FRoot.get()));
}

QModelIndex TMailFoldersModel::LastFavoriteBeforeAccounts() const {
    const auto& roots = FRoot->Children;
    // Looks for the place where a favourites root is followed by a root of another kind. Written
    // as i + 1 < size because size is unsigned and would wrap at 0 - 1 on an empty tree. With the
    // section at the bottom no such place exists and the result is invalid.
    for (size_t i = 0; i + 1 < roots.size(); ++i) {
        if (!IsFavoritesNodeKind(roots[i]->Kind)) continue;
        if (IsFavoritesNodeKind(roots[i + 1]->Kind)) continue;
        // The deepest last node of the section's last root node.
        const TNode* last = roots[i].get();
        while (!last->Children.empty()) last = last->Children.back().get();
        return last->Kind == fnkFavFolder ? IndexOf(last) : QModelIndex();
    }
    return {};
}

QModelIndex TMailFoldersModel::AccountNode(qint64 idAccount) const {
    for (const auto& child : FRoot->Children)
        if (child->Kind == fnkItem && child->Account && child->Account->GetidAccount() == idAccount)
            return IndexOf(child.get());
    return {};
}

QModelIndex TMailFoldersModel::FavoriteNodeOf(qint64 idFolder) const {
    std::function<const TNode*(const TNode*)> walk = [&](const TNode* n) -> const TNode* {
        for (const auto& child : n->Children) {
            if (child->Kind == fnkFavFolder && child->Folder && child->Folder->idItem() == idFolder)
                return child.get();
            if (const TNode* found = walk(child.get())) return found;
        }
        return nullptr;
    };
    return IndexOf(walk(FRoot.get()));
}

QModelIndex TMailFoldersModel::FirstNode() const {
    return FRoot->Children.empty() ? QModelIndex() : IndexOf(FRoot->Children.front().get());
}

QModelIndex TMailFoldersModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TNode* parent = Parent.isValid() ? NodeOf(Parent) : FRoot.get();
    if (!parent || Column != 0 || Row < 0 || Row >= int(parent->Children.size())) return {};
    return createIndex(Row, 0, parent->Children[size_t(Row)].get());
}

QModelIndex TMailFoldersModel::parent(const QModelIndex& Child) const {
    // A top-level node's parent is the root, for which IndexOf gives the invalid index Qt expects
    // there.
    const TNode* node = NodeOf(Child);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TMailFoldersModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.column() > 0) return 0;
    const TNode* node = Parent.isValid() ? NodeOf(Parent) : FRoot.get();
    return node ? int(node->Children.size()) : 0;
}

int TMailFoldersModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TMailFoldersModel::data(const QModelIndex& Index, int Role) const {
    const TNode* node = NodeOf(Index);
    if (!node) return {};
    switch (Role) {
    case Qt::DisplayRole: return Caption(Index, false);
    case Qt::EditRole:
    case FolderEditNameRole: return Caption(Index, true);
    case FolderCountTextRole: return CountText(Index);
    case NodeMarkRole: return int(node->Kind);
    case MailAccountNodeRole: return QVariant::fromValue(static_cast<void*>(node->Account));
    case NodeObjectRole: {
        TNodeObject object;
        object.Item = node->Folder;
        return QVariant::fromValue(object);
    }
    default: return {};
    }
}

Qt::ItemFlags TMailFoldersModel::flags(const QModelIndex& Index) const {
    const TNode* node = NodeOf(Index);
    if (!node) return Qt::NoItemFlags;
    // The headings take no focus: neither clicks nor keys stop on them.
    if (IsFolderHeadingKind(node->Kind)) return Qt::NoItemFlags;
    // Folders and account nodes can be dragged from either section, but only nodes outside the
    // favourites take drops, and only folders can be renamed.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (node->Folder) flags |= Qt::ItemIsEditable;
    if (!IsFavoritesNodeKind(node->Kind)) flags |= Qt::ItemIsDropEnabled;
    return flags;
}

// No node is changed here: the text is handed to OnNewText, and the caption follows once the
// folder object itself has a new name. Without that callback the edit is refused.
bool TMailFoldersModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::EditRole || !OnNewText || !NodeOf(Index)) return false;
    OnNewText(Index, Value.toString());
    return true;
}
