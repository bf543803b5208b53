#pragma once
// The contact list of the contacts window: a flat model of nodes (a contact
// and a mark: 0 a contact, 1 and 2 the quick-add node idle and edited), one
// column per view field in the table layout and one in the people layout.
// Rows go in as batches (one insert per batch), never one at a time; the
// id index makes finding a contact's row constant time. The model points
// into the window's lists and owns nothing. Also the tree view both contact
// trees use, whose keys, focus changes and painting go to its owner.

#include <QAbstractTableModel>
#include <QHash>
#include <QTreeView>
#include <functional>
#include <vector>

class TContact;

class TContactsModel : public QAbstractTableModel {
public:
    struct TNode {
        TContact* Contact = nullptr;
        int Mark = 0;
    };
    explicit TContactsModel(QObject* Parent = nullptr);

    // The columns' field ids (empty: the one column of the people layout).
    void SetFields(const std::vector<qint32>& Fields, const QStringList& Captions);
    const std::vector<qint32>& Fields() const { return FFields; }
    qint32 FieldOf(int Column) const;

    void Clear();
    // Appends the contacts as one insert.
    void AppendBatch(const std::vector<TContact*>& Contacts);
    // The quick-add node goes first.
    void InsertQuickAdd(TContact* Contact, int Mark);
    // Puts the contact rows into Less's order (the quick-add node stays
    // first); one layout change.
    void SortNodes(const std::function<bool(TContact* A, TContact* B)>& Less);

    int NodeCount() const { return int(FNodes.size()); }
    const TNode& Node(int Row) const { return FNodes[size_t(Row)]; }
    TContact* ContactAt(int Row) const;
    int MarkAt(int Row) const;
    void SetMark(int Row, int Mark);
    // The row of a contact id among the ordinary nodes; -1 when none.
    int RowOfID(qint64 ID) const;
    void RowChanged(int Row);

    // The text of a cell; the window gives it (its cell-text cache).
    std::function<QString(TContact& Contact, qint32 idField)> CellText;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    void Reindex();
    std::vector<qint32> FFields;
    QStringList FCaptions;
    std::vector<TNode> FNodes;
    QHash<qint64, int> FRows;
};

// The view of the contact list and the quick-add strip.
class TContactsTreeView : public QTreeView {
public:
    explicit TContactsTreeView(QWidget* Parent = nullptr);

    std::function<bool(QKeyEvent* Event)> OnKeyDown;
    std::function<void(const QModelIndex& Current)> OnFocusChanged;
    std::function<void(QPainter& Canvas)> OnAfterPaint;
    std::function<void()> OnResize;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
};
