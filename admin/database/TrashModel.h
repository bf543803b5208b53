#pragma once
// The rows of the trash window's list: top-level rows are group headers
// (kind 100-114 a date group, 222 a column-value group) or, in an
// ungrouped list, items; a header's items are its children. Columns follow
// the fields of the window's trash view. The nodes point into the view's
// loaded rows: a refill replaces them whole, a command that changed some
// rows lets the list follow by row signals (Follow).

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

class TDeletedItem;
class TTrashForm;

class TTrashModel : public QAbstractItemModel {
public:
    struct TTop {
        int Kind = 0; // 0: an item row
        TDeletedItem* Row = nullptr;
        int Key = -1; // date group index or index into the form's field sections
        std::vector<TDeletedItem*> Children;
    };

    explicit TTrashModel(TTrashForm& Form);

    void SetNodes(std::vector<TTop> Nodes);
    // Follows a change of some rows without a reset: Nodes must be the
    // current nodes with rows (items, whole groups) left out, each in its
    // old order; those rows are removed, the rows of Changed announce their
    // new cells and the headers that lost rows their new counts. False (and
    // nothing done) when Nodes is no such subset: a row moved or came in.
    bool Follow(std::vector<TTop> Nodes, const QSet<const TDeletedItem*>& Changed);
    // The index (column 0) of an item's row; invalid when it is not listed.
    QModelIndex IndexOf(const TDeletedItem* Row) const;
    const TTop* Top(int Row) const;
    // The item of an index; null for headers and invalid indexes.
    TDeletedItem* RowOf(const QModelIndex& Index) const;
    bool IsHeader(const QModelIndex& Index) const;
    // The columns changed (their number too): the views start over.
    void HeaderChanged();
    // The texts of the header and of every row changed (another language),
    // the rows and columns did not: selection, expansion and scrolling stay.
    void TextsChanged();
    // The upper-cased display text of search field k (402-406) of a row,
    // made once per load.
    const QString& UpperText(TDeletedItem& Row, int K) { return UpperTexts(Row)[size_t(K)]; }
    // All five of them at once.
    const std::array<QString, 5>& UpperTexts(TDeletedItem& Row);
    // The same for the row at Position of the view's rows: a search reads
    // the rows in their order, so the texts are found by position while the
    // order holds and looked up only where it changed.
    const std::array<QString, 5>& UpperTextsAt(qsizetype Position, TDeletedItem& Row);
    void ClearTexts();
    // The grey message of an empty search result (empty: none).
    void SetEmptyMessage(const QString& Text) { FEmptyMessage = Text; }
    const QString& EmptyMessage() const { return FEmptyMessage; }
    // The cell text of an item: dates as the time of day for today.
    QString CellText(TDeletedItem& Row, qint32 idField) const;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    // A top-level node with its row: the children's indexes carry their
    // node, which stays where it is while rows before it are removed.
    struct TNode {
        TTop Top;
        int Row = 0;
    };
    static bool SameTop(const TTop& A, const TTop& B);
    void RemoveTop(int Row);

    TTrashForm* FForm;
    std::vector<std::unique_ptr<TNode>> FNodes;
    using TTexts = std::array<QString, 5>;
    // The texts stay where they were made until cleared.
    std::deque<TTexts> FTextStore;
    QHash<const TDeletedItem*, const TTexts*> FTexts;
    std::vector<std::pair<const TDeletedItem*, const TTexts*>> FTextsInOrder;
    QString FEmptyMessage;
};
