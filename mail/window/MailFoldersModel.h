#pragma once
// The model of the mail window's folder tree: the all-inboxes entry, the
// favourites section and one branch per account, each node holding its
// one-byte kind and an account or a folder of the window's folder view
// (which owns them; the model owns only its nodes). A build replaces every
// node in one model reset. The node and count texts are answered here from
// the account objects' counts, never from the database.

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QFont;
class QTreeView;
class TMailAccount;
class TMailAccountList;
class TMailFolder;

// Node kinds; 100 to 199 make up the favourites section.
enum TMailFolderNodeKind : quint8 {
    fnkItem = 0,         // an account or a folder in an account's branch
    fnkFavHeading = 100, // the favourites heading (no object)
    fnkFavFolder = 101,  // a folder inside the favourites section
    fnkFavAccount = 102, // an account heading of the favourites section
};
constexpr bool IsFavoritesNodeKind(int Kind) {
    return Kind >= 100 && Kind <= 199;
}
// The heading and the account headings never take the focus.
constexpr bool IsFolderHeadingKind(int Kind) {
    return Kind == fnkFavHeading || Kind == fnkFavAccount;
}

// The count text of a node (the static text drawn at the right): an
// optional "!|||!" (new mail), the unread part, an optional "|||" and total.
inline constexpr int FolderCountTextRole = Qt::UserRole + 120;
// The stored name of a folder, for editing in place.
inline constexpr int FolderEditNameRole = Qt::UserRole + 121;

// The parts of a count text.
struct TFolderCountParts {
    bool NewMail = false;
    QString Unread;
    QString Total;
};
TFolderCountParts SplitFolderCountText(const QString& Text);

// The glyph before a summed count: "🞃" when the font has it, else "▼".
QString FolderSumGlyph(const QFont& Font);

// The choices a build follows.
struct TFolderTreeOptions {
    bool ShowAllInboxes = true;
    bool FavoritesCompact = false;
    bool FavoritesBottom = false;
};

class TMailFoldersModel : public QAbstractItemModel {
public:
    struct TNode {
        quint8 Kind = fnkItem;
        TMailAccount* Account = nullptr; // the node's account, or the folder's
        TMailFolder* Folder = nullptr;   // null for account nodes and the heading
        TNode* Parent = nullptr;
        int Row = 0;
        bool Expand = true; // the state the build asks the view for
        std::vector<std::unique_ptr<TNode>> Children;
    };

    explicit TMailFoldersModel(QObject* Parent = nullptr);
    ~TMailFoldersModel() override;

    // The view whose expanded states decide the count texts.
    void SetView(QTreeView* View) { FView = View; }
    void SetSumGlyph(const QString& Glyph) { FSumGlyph = Glyph; }
    const QString& SumGlyph() const { return FSumGlyph; }

    // Rebuilds every node from the accounts (loaded, their folders loaded
    // and sorted); each account's folders are counted once. Yield runs
    // between accounts (the caller decides when to let events in). One
    // reset; then the view's expanded states are set as the nodes ask.
    void Build(TMailAccountList& Accounts, const TFolderTreeOptions& Options, const std::function<void()>& Yield);
    void Clear();
    bool IsEmpty() const { return FRoot->Children.empty(); }
    const TFolderTreeOptions& Options() const { return FOptions; }

    TNode* NodeOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TNode* Node) const;
    static int Kind(const QModelIndex& Index);
    TMailAccount* AccountOf(const QModelIndex& Index) const;
    TMailFolder* FolderOf(const QModelIndex& Index) const;
    bool IsAllInboxes(const QModelIndex& Index) const;

    // The caption: the folder name ("INBOX" as "Inbox"; in compact
    // favourites " - " and the account name unless Editing), the account
    // name, text 6171 for the heading.
    QString Caption(const QModelIndex& Index, bool Editing) const;
    QString CountText(const QModelIndex& Index) const;
    // Whether the caption is bold: headings, accounts, and folders with
    // unread mail (summed over the subtree when collapsed).
    bool CaptionBold(const QModelIndex& Index) const;
    bool HasNewMail(const QModelIndex& Index) const;

    // The favourites heading (invalid without favourites) and the first
    // favourite folder node in tree order.
    QModelIndex FavoritesHeading() const;
    QModelIndex FirstFavoriteFolder() const;
    // The last favourite folder when the section is followed by the
    // account branches (the section at the top).
    QModelIndex LastFavoriteBeforeAccounts() const;
    // The root node of an account's own branch (not its favourites heading).
    QModelIndex AccountNode(qint64 idAccount) const;
    // The first node of kind 101 of a folder.
    QModelIndex FavoriteNodeOf(qint64 idFolder) const;
    // The first node in tree order, of any kind.
    QModelIndex FirstNode() const;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // An in-place edit's new text goes to the window's rename command.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
    std::function<void(const QModelIndex& Index, const QString& Text)> OnNewText;

private:
    struct TSums {
        qint64 Unread = 0;
        qint64 Total = 0;
        bool NewMail = false;
    };
    TNode* Add(TNode* Parent, quint8 Kind, TMailAccount* Account, TMailFolder* Folder);
    void AddFavorites(TNode* Root, TMailAccountList& Accounts);
    void AddAccountBranch(TNode* Root, TMailAccount& Account);
    bool IsExpanded(const TNode* Node) const;
    // The folder nodes below Node (and Node itself when it is a folder).
    void Sum(const TNode* Node, TSums& Sums, bool WithSelf) const;
    void ApplyExpanded(const TNode* Node);
    QString FormatCount(const TSums& Sums, bool Summed) const;

    std::unique_ptr<TNode> FRoot;
    TMailAccountList* FAccounts = nullptr;
    QTreeView* FView = nullptr;
    TFolderTreeOptions FOptions;
    QString FSumGlyph = QStringLiteral("\u25BC");
};
