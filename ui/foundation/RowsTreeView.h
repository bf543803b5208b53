#pragma once
// A tree view that keeps its rows' layout across rows put in or taken out.
//
// QTreeView forgets the place of every row after an insert at the top level
// or under an open row, and after any removal, and lays all of them out
// again (every row's index, flags and children asked of the model). With
// ten thousand rows shown, that is most of what one added or deleted row
// costs. This view instead puts the new rows into its row table, or takes
// the removed ones (with whatever was shown under them) out of it, and
// renumbers what follows, where it can:
// - the rows' parent is the root or an open row that is laid out;
// - no row is hidden (setRowHidden) but rows at the top level, none of
//   them among those taken out, and no layout is due already.
// Anything else (a collapsed parent, hidden rows, a pending layout) takes
// QTreeView's own way. The result is the layout QTreeView would have made
// (the tests compare the two). On screen, the rows below the change move
// as they are and only the rows whose look changes are painted; the
// vertical scroll bar is painted again only when one of its parts moves.

#include <QList>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <vector>

// A list model (rows at the top level only) whose row indexes are quick
// to make: the view asks it for each row that moves.
class TFlatRowIndexes {
public:
    virtual ~TFlatRowIndexes() = default;
    // The index of column 0 of the top-level row Row.
    virtual QModelIndex RowIndex(int Row) const = 0;
    // True when RowIndex(Row) is the model's createIndex(Row, 0), with no
    // internal id: the view then makes the indexes of moved rows itself.
    virtual bool RowIndexesHoldOnlyTheRow() const { return false; }
};

// ShownRowRect for any tree view: the band of the viewport Index's row
// takes, empty when the row is not shown or the view's rows are still to be
// laid out again. Measures no row but those shown above it, where
// QTreeView's visualRect adds up the height of every row between the first
// one shown and Index's, measuring each one it has not measured yet.
QRect ShownRowRectIn(const QTreeView* View, const QModelIndex& Index);

// Whether a change of TopLeft..BottomRight is one row View does not show.
// QTreeView works out what to repaint from each changed cell's place,
// adding up the heights of all rows between the first one shown and the
// cell's and measuring each one not measured since the last layout: a view
// answers visualRect with no band while such a change goes through
// QTreeView::dataChanged. The row is still measured again (the scroll bar
// follows), and its editor and the accessibility tools still hear of it.
bool RowChangeOffScreen(const QTreeView* View, const QModelIndex& TopLeft, const QModelIndex& BottomRight);

class TRowsTreeView : public QTreeView {
public:
    explicit TRowsTreeView(QWidget* Parent = nullptr);
    ~TRowsTreeView() override;

    void setModel(QAbstractItemModel* Model) override;

    // Rows put in or taken out since the view was made: in its own table
    // (Kept) or by a layout of all rows (Relaid). For tests and benches.
    int KeptChanges() const { return FKept; }
    int RelaidChanges() const { return FRelaid; }

    // The band of the viewport Index's row takes, across the viewport's
    // width; empty when the row is not shown (under a shut row, above or
    // below what the viewport shows). Worked out from the rows shown only.
    QRect ShownRowRect(const QModelIndex& Index) const;

    // While a row that is not shown tells of a change: no band (see
    // RowChangeOffScreen).
    QRect visualRect(const QModelIndex& Index) const override;
    void dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                     const QList<int>& Roles = QList<int>()) override;

protected:
    void rowsInserted(const QModelIndex& Parent, int Start, int End) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void rowsAboutToBeRemoved(const QModelIndex& Parent, int Start, int End) override;

private:
    struct TTaking;
    bool InsertKept(const QModelIndex& Parent, int Start, int End);
    bool TakeOutKept(const QModelIndex& Parent, int Start, int End);
    void RowsRemoved(const QModelIndex& Parent, int Start, int End);
    // Gives Parent's children from table row At on (model rows From on,
    // leaving out the Hidden ones) their current indexes: their rows moved.
    void Renumber(const QModelIndex& Parent, int At, int From, const std::vector<int>& Hidden);
    // The top of table row Item in the viewport: 0 when it is above what is
    // shown, the viewport's height when below; counted from the first row
    // shown, not from the first row.
    int BandTop(int Item) const;
    // Rows at the top level of a list drawn without branches or banding:
    // nothing above rows put in or taken out changes.
    bool FlatRows(int ParentRow) const;
    // Rows drawn without banding: those after rows put in or taken out look
    // the same where they move to.
    bool RowsMoveAsShown() const;
    // The scroll bars and what else follows the rows, after rows put in
    // or taken out of the table.
    void RowsGeometries();
    void RepaintFrom(int Top);
    void RepaintBand(int Top, int Bottom);
    // Rows from table row Item, whose top is at Top, moved by Dy pixels
    // (down for rows put in, up for rows taken out).
    void ShowRowsMoved(int Item, int Top, int Dy, int ScrollBefore);
    TTaking* FTaking = nullptr;
    QMetaObject::Connection FRemovedLink;
    const TFlatRowIndexes* FFlat = nullptr;
    int FKept = 0;
    int FRelaid = 0;
    bool FChangeOffScreen = false;
};
