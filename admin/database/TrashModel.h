#pragma once
// The rows of the trash window's list: top-level rows are group headers
// (kind 100-114 a date group, 222 a column-value group) or, in an
// ungrouped list, items; a header's items are its children. Columns follow
// the fields of the window's trash view. The nodes point into the view's
// loaded rows and are replaced whole on every refill.

#include <QAbstractItemModel>
#include <QHash>
#include <QString>
#include <array>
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
    const TTop* Top(int Row) const;
    // The item of an index; null for headers and invalid indexes.
    TDeletedItem* RowOf(const QModelIndex& Index) const;
    bool IsHeader(const QModelIndex& Index) const;
    void HeaderChanged();
    // The upper-cased display text of search field k (402-406) of a row,
    // made once per load.
    const QString& UpperText(TDeletedItem& Row, int K);
    void ClearTexts() { FTexts.clear(); }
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
    TTrashForm* FForm;
    std::vector<TTop> FNodes;
    QHash<const TDeletedItem*, std::array<QString, 5>> FTexts;
    QString FEmptyMessage;
};
