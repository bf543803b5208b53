#pragma once
// A plain tree model for the program's lists: each node carries its object
// and mark (the roles of TreeNodes.h), one text per column and an optional
// check state. It moves, removes and sorts rows through the standard model
// interface, so the tree helpers work on it as on any list model. The model
// owns its nodes, never the objects they point to.

#include "ui/foundation/TreeNodes.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TNodeTreeModel : public QAbstractItemModel {
public:
    explicit TNodeTreeModel(int ColumnCount = 1, QObject* Parent = nullptr);
    ~TNodeTreeModel() override;

    // Appends a node under Parent and answers its index (column 0).
    QModelIndex AddNode(const QModelIndex& Parent, const TNodeObject& Object, int Mark,
                        const QStringList& Texts);
    // Puts a node under Parent at Row (clamped to the children there) and
    // answers its index (column 0).
    QModelIndex InsertNode(const QModelIndex& Parent, int Row, const TNodeObject& Object, int Mark,
                           const QStringList& Texts);
    void SetHeaderTexts(const QStringList& Texts);
    // A picture in a header section (DecorationRole).
    void SetHeaderImage(int Section, const QIcon& Image);
    // Cells may be edited in place.
    void SetEditable(bool Value) { FEditable = Value; }
    // Nodes show a check box.
    void SetCheckable(bool Value) { FCheckable = Value; }
    // A node without children says so in its flags (Qt::ItemNeverHasChildren,
    // as of now), which spares a tree view's layout the expanded and
    // children look-ups of every leaf row. The view then does not expand a
    // node before it has children: expand after adding them.
    void SetMarkLeaves(bool Value) { FMarkLeaves = Value; }
    void Clear();
    // The row (column 0) whose node holds the item; invalid when none does.
    // A walk of the nodes that reads no cell.
    QModelIndex IndexOfItem(const TVexaItem* Item) const;
    // The row (column 0) right under Parent whose node holds the item,
    // looked for from the last row; invalid when none does.
    QModelIndex ChildOfItem(const QModelIndex& Parent, const TVexaItem* Item) const;
    // Calls Visit for the node of Row (column 0) and every node under it,
    // with each node's object and mark; a walk of the nodes that reads no
    // cell.
    void VisitSubtree(const QModelIndex& Row, const std::function<void(const TNodeObject&, int)>& Visit) const;
    // Empties the model and starts a fill: the nodes added until EndFill
    // reach the views as one reset instead of one insert each. Indexes
    // answered during the fill stay valid after it, persistent ones do not.
    void BeginFill();
    void EndFill();

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    bool removeRows(int Row, int Count, const QModelIndex& Parent = QModelIndex()) override;
    bool moveRows(const QModelIndex& SourceParent, int SourceRow, int Count,
                  const QModelIndex& DestinationParent, int DestinationChild) override;
    // Siblings by the column's text, each level on its own (stable).
    void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

private:
    struct TNode;
    TNode* NodeOf(const QModelIndex& Index) const;
    static void Renumber(TNode* Parent, int From);
    void SortChildren(TNode* Parent, int Column, Qt::SortOrder Order);

    int FColumnCount;
    bool FEditable = false;
    bool FCheckable = false;
    bool FMarkLeaves = false;
    bool FFilling = false;
    QStringList FHeaderTexts;
    QHash<int, QIcon> FHeaderImages;
    std::unique_ptr<TNode> FRoot;
};
