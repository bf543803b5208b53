#pragma once
// The rows of the global search's result list: each points at an item of
// the window's lists (or a message of the mail part's list); occurrences of
// an event series hang under their master's row. Cells are computed when
// shown.

#include <QAbstractItemModel>
#include <QStringList>

#include <functional>
#include <vector>

class TVexaItem;

class TGlobalSearchResults : public QAbstractItemModel {
public:
    void Clear();
    // Parent null: a top-level row; else a child of Parent's row.
    void Add(TVexaItem* Item, TVexaItem* Parent = nullptr);
    bool Contains(const TVexaItem* Item) const;
    // The rows of the items go; children of a removed row move up a level.
    void Remove(const QList<TVexaItem*>& Items);
    bool HasRow(const TVexaItem* Item) const;
    // The row of Old points at New from now on.
    void Repoint(const TVexaItem* Old, TVexaItem* New);
    // The rows' first cells, each row followed by the rows under it.
    QList<QModelIndex> TreeOrder() const;
    // The rows of every level.
    int NodeCount() const;
    QList<TVexaItem*> Items() const;
    TVexaItem* ItemAt(const QModelIndex& Index) const;
    void SetHeaders(const QStringList& Headers);
    void SetHeaderHints(const QStringList& Hints) { FHints = Hints; }
    // The columns' count and their texts (computed when shown); without a
    // text function the four fixed columns kind, subject, created, changed.
    using TCellText = std::function<QString(TVexaItem& Item, int Column)>;
    void SetColumns(int Count, TCellText Text);
    // The column that shows each row's kind picture: its cells answer the
    // row's item id (NodeItemIDRole), so a printout prints the pictures.
    void SetKindColumn(int Column) { FKindColumn = Column; }
    // The order of the rows (signed, 0 for equal); the sort below breaks its
    // ties by kind, subject and id.
    using TCompare = std::function<int(TVexaItem& A, TVexaItem& B)>;
    void SetCompare(TCompare Compare) { FCompare = std::move(Compare); }
    // By the comparison, then ascending by kind, subject and id.
    void Sort();
    // A header click: the comparison when one is set, else the column's
    // text (natural order), the id breaking ties.
    void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;
    static QString CellText(TVexaItem& Item, int Column);
    QString Text(TVexaItem& Item, int Column) const;
    // The row is a child (an occurrence under its series master).
    static bool IsChild(const QModelIndex& Index) { return Index.parent().isValid(); }

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    struct TNode {
        TVexaItem* Item;
        int Parent;
        std::vector<int> Children;
    };
    std::vector<TNode> FNodes;
    std::vector<int> FTop;
    QStringList FHeaders;
    QStringList FHints;
    int FColumns = 4;
    TCellText FText;
    int FKindColumn = -1;
    TCompare FCompare;
    const std::vector<int>& ChildrenOf(int Node) const { return Node < 0 ? FTop : FNodes[size_t(Node)].Children; }
    int NodeOf(const TVexaItem* Item) const;
    // A node's row among its siblings, and the index of its first cell.
    int RowOfNode(int Node) const;
    QModelIndex IndexOfNode(int Node) const;
};
