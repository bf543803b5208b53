#pragma once
// The entries list of the passwords window: a flat model whose rows are
// nodes holding an entry and a mark (0 an entry, 1 and 2 the quick-add row
// idle and active) with one column per view field, filled by reusing its
// rows; the cell texts (masked values as eight bullets), the link targets
// of a cell, the compare with its tie-break, and the view class both
// entries trees and the groups tree use for drags, drops and painting.

#include "ui/foundation/RowsTreeView.h"
#include "ui/foundation/widgets/VTEditors.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <vector>

class QHeaderView;
class TNoteIconList;
class TPassEntry;
class TPassEntryView;
class TVexaItem;

// The entries' drag format: their ids, comma separated.
inline constexpr const char* PassItemsMimeType = "application/x-vexa-pass-items";
// The eight bullets of a masked value in the list.
QString PassMaskedText();

// The text a cell shows: rich-text fields as plain text, notes on one
// line, control characters as blanks, a masked non-empty value as the
// bullets unless ShowPassField.
QString PassCellText(TPassEntryView& View, TPassEntry& Entry, qint32 idField, bool ShowPassField);
// Whether a field is masked by its definition.
bool PassFieldMasked(TPassEntry& Entry, qint32 idField);
// Where a click on a cell leads. OnText: the click is on the value's text
// (else beside it). An e-mail address gives "mailto:"; a link value its
// own target when it has a scheme, else "https://" in front (also for a
// click on the text, so no password site opens over plain HTTP). Empty
// when the value is no link.
QString PassCellLinkTarget(const QString& Value, qint32 idField, bool OnText);
// The hint of a link: for an item link of the database the linked item's
// text, else the link itself.
QString GetLinkHint(const QString& Link);

// The access image of an entry or group in the table images: private
// (3 read-only, 34 otherwise), read-only (2 for the user, 15 by status),
// 16 for a read-only child; -1 for an ordinary one.
int PassAccessImageIndex(TVexaItem& Item, bool SkipChildren);
// The image-list position of an icon of the icon set; -1 for none.
int PassIconImage(const TNoteIconList* Icons, qint32 IconIndex);
// A value drawn on one line: control characters become blanks.
QString PassOneLine(QString Text);

// What the list's painting takes from its window.
struct TPassListPaint {
    QString FindText;
    qint32 FindField = 0;
    // Some listed entry has an icon: every title starts after one.
    bool HasIcons = false;
    const TNoteIconList* Icons = nullptr;
    // The creator ('c'), editor ('e') and readers ('u') texts of server
    // databases, cached by the window.
    std::function<QString(TPassEntry& Entry, char Kind)> UserText;
    // The find words are marked in this field.
    bool Highlights(qint32 idField) const { return FindField == 0 || FindField == idField; }
};

// The compare of two entry rows: the view's sort fields, then 801, 802 and
// 894 ascending.
int PassEntriesCompare(TPassEntryView& View, TPassEntry* A, TPassEntry* B);

class TPassEntriesModel : public QAbstractTableModel, public TFlatRowIndexes {
public:
    struct TNode {
        TPassEntry* Entry = nullptr;
        int Mark = 0;
    };
    TPassEntriesModel(TPassEntryView& View, QObject* Parent = nullptr);

    // Table columns (field ids); none in the card layout, which has one column.
    void SetFields(const std::vector<qint32>& Fields);
    const std::vector<qint32>& Fields() const { return FFields; }
    qint32 FieldOf(int Column) const;
    int ColumnOfField(qint32 idField) const;

    // The rows become Placeholder (mark 1, when given) and then Entries:
    // existing rows take the new entries in order (announced as a layout
    // change), rows are added only at the end and removed only from the end.
    void Fill(const std::vector<TPassEntry*>& Entries, TPassEntry* Placeholder);
    // Puts the entry rows into the order of Order (a sort of the same
    // entries); the placeholder stays first.
    void Reorder(const std::vector<TPassEntry*>& Order);
    // Rows of these entries leave.
    void RemoveEntries(const QSet<qint64>& IDs);
    // One entry row put at Row, one taken out; the rows after move by one.
    void InsertEntry(int Row, TPassEntry* Entry);
    void RemoveRow(int Row);
    // The row at From goes to To (its row once moved), as one move.
    void MoveRow(int From, int To);
    void Clear();

    int NodeCount() const { return int(FNodes.size()); }
    QModelIndex RowIndex(int Row) const override { return createIndex(Row, 0); }
    bool RowIndexesHoldOnlyTheRow() const override { return true; }
    const TNode& Node(int Row) const { return FNodes[size_t(Row)]; }
    void SetMark(int Row, int Mark);
    TPassEntry* EntryAt(int Row) const { return size_t(unsigned(Row)) < FNodes.size() ? FNodes[size_t(Row)].Entry : nullptr; }
    int RowOf(const TPassEntry* Entry) const;
    // Repaints a row.
    void RowChanged(int Row);

    bool ShowPassField = false;
    bool Card = false;
    // Counts every change of the rows, their marks, their columns and any
    // row drawn again: what was worked out from the rows at one count holds
    // while the count stays. Never 0.
    quint64 Changes() const { return FChanges; }
    // Rows inserted and removed, and fills, since made (tests of the row
    // reuse).
    int RowsInsertedTotal = 0;
    int RowsRemovedTotal = 0;
    int FillsTotal = 0;

    // A flat table: the tree asks for every row's index at each layout.
    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    bool moveRows(const QModelIndex& SourceParent, int SourceRow, int Count, const QModelIndex& DestinationParent,
                  int DestinationChild) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

private:
    TPassEntryView* FView;
    std::vector<qint32> FFields;
    std::vector<TNode> FNodes;
    quint64 FChanges = 1;
};

// A tree view whose drags, drops, keys, clicks and painting go to its
// owner's handlers (each optional). Drops say where they land: 1 above the
// row, 2 on it, 3 below it, 0 on empty space.
class TPassTreeView : public TRowsTreeView {
public:
    explicit TPassTreeView(QWidget* Parent = nullptr);

    std::function<bool(QDragMoveEvent* Event, const QModelIndex& Target, int Place)> OnDragOver;
    std::function<void(QDropEvent* Event, const QModelIndex& Target, int Place)> OnDragDrop;
    std::function<bool(QKeyEvent* Event)> OnKeyDown;
    std::function<void(QMouseEvent* Event)> OnMouseMove;
    std::function<void(QMouseEvent* Event)> OnClick;
    std::function<void(QMouseEvent* Event)> OnDblClick;
    std::function<void()> OnEnter;
    std::function<void(QPainter& Canvas)> OnAfterPaint;
    std::function<void()> OnBeforePaint;
    // After a row is painted: its grid lines and focus frame.
    std::function<void(QPainter& Canvas, const QRect& Row, const QModelIndex& Node)> OnAfterItemPaint;
    std::function<void()> OnResize;
    std::function<bool(const QModelIndex& Current, const QModelIndex& Previous)> OnFocusChanging;

    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // Where a point of the viewport lands among the rows.
    int DropPlaceAt(const QPoint& Pos, QModelIndex& Target) const;

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

public:
    // The cells' widths are measured only here (a column fitted to its
    // contents): the row heights the tree asks for after every change of
    // the rows need none, and measuring a text shapes it.
    int sizeHintForColumn(int Column) const override;
    bool MeasuringWidths() const { return FMeasuringWidths; }

private:
    mutable bool FMeasuringWidths = false;
};

// The painting of the entries list over the cell editing of the list views.
// Table cells: the shared cell background, the entry's icon before the
// title, the access image and readers in the status column, the paper clip
// of attachments, tag chips, masked values as bullets, links underlined in
// blue, the find words marked. Cards: an icon (the key when the entry has
// none), the title with its tag chips and a grey second line (the address,
// else the user name). The quick-add row in the window colour with its
// prompt while idle.
class TPassEntriesDelegate : public TVTEditDelegate {
public:
    TPassEntriesDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor, TPassEntriesModel& Model);
    void paint(QPainter* Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    // The prompt of the idle quick-add row (empty: none).
    QString Prompt;
    const TPassListPaint* Paint = nullptr;
    // The quick-add row's own tree (its frame and prompt) rather than the list.
    bool AddNewRow = false;
    // The link under a point of the viewport in a row: in a card the
    // title's, in a table the title's cell. Empty for none.
    QString LinkAt(const QStyleOptionViewItem& Option, const QModelIndex& Index, const QPoint& Pos) const;

private:
    void PaintTableCell(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                        TPassEntry& Entry) const;
    void PaintCard(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                   TPassEntry& Entry) const;
    void PaintAddNew(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index, int Mark) const;
    // Where a card's title line and a table's title text lie.
    QRect CardTitleRect(const QStyleOptionViewItem& Option, const QModelIndex& Index, TPassEntry& Entry) const;
    QRect TitleCellRect(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
    TPassEntriesModel* FModel;
};

// The entries list's header: the field captions, the status and
// attachments images, the secondary sort marks with their numbers.
QHeaderView* NewPassEntriesHeader(QWidget* Tree, const TPassEntryView& View);

// The groups tree's cells: the count of a node right-aligned in a smaller
// font, the add row in the link colour.
// The groups tree's cells: the group's icon, its name (the find words
// marked below the top level), the access image right-aligned before the
// counts, the count in a font two points smaller, the add row in the link
// colour.
class TPassGroupsDelegate : public TVTEditDelegate {
public:
    TPassGroupsDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor,
                        std::function<QString(const QModelIndex&)> StaticText);
    void paint(QPainter* Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    const TPassListPaint* Paint = nullptr;
    bool ShowIcons = true;
    // The widest count of the visible nodes (measured before each paint).
    int CountWidth = 0;
    // The rectangle of a node's count, for its hint.
    QRect CountRect(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

private:
    std::function<QString(const QModelIndex&)> FStaticText;
};
