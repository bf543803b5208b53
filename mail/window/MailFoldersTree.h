#pragma once
// The folder tree control of the mail window: a tree view over
// TMailFoldersModel with the painter of its rows (caption, count badge,
// total column, separator lines, images), the Home key that skips the
// headings, and the auto-scroll while something is dragged over it. The
// mail window owns it and acts on its signals.

#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>

class QTimer;
class TImageList;
class TMailFoldersModel;
class TNoteIconList;

// The picture of a node: a slot of the folder images (0 to 12), a custom
// note icon (by its id), or none.
struct TFolderNodeImage {
    int Slot = -1;
    qint32 NoteIcon = -1;
    bool None() const { return Slot < 0 && NoteIcon < 0; }
};
TFolderNodeImage FolderNodeImage(const TMailFoldersModel& Model, const QModelIndex& Index, bool HideIcons);

// The thirteen folder pictures of the tree, drawn once.
const TImageList& MailFolderImages();

class TMailFoldersDelegate : public QStyledItemDelegate {
public:
    TMailFoldersDelegate(TMailFoldersModel& Model, QTreeView& Tree);

    // The row height of an ordinary node.
    int DefaultHeight() const { return FDefaultHeight; }
    void SetDefaultHeight(int Value) { FDefaultHeight = Value; }
    // The width of the widest total, measured before each paint.
    void SetTotalWidth(int Value) { FTotalWidth = Value; }
    int TotalWidth() const { return FTotalWidth; }
    void SetNoteIcons(const TNoteIconList* Icons, const TImageList* Images) {
        FNoteIcons = Icons;
        FNoteImages = Images;
    }
    // The font of the count texts: the tree's, no style, two points smaller.
    QFont CountFont() const;
    // The caption's font and colour of a node as painted.
    QFont CaptionFont(const QModelIndex& Index) const;
    QColor CaptionColor(const QModelIndex& Index, bool Selected, bool DropTarget) const;
    // Where the content of a row sits inside its rectangle.
    QRect ContentRect(const QModelIndex& Index, const QRect& Row) const;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    void PaintSeparator(QPainter& Painter, const QModelIndex& Index, const QRect& Row) const;

    TMailFoldersModel& FModel;
    QTreeView& FTree;
    int FDefaultHeight = 24;
    int FTotalWidth = 0;
    const TNoteIconList* FNoteIcons = nullptr;
    const TImageList* FNoteImages = nullptr;
};

class TMailFoldersTree : public QTreeView {
public:
    explicit TMailFoldersTree(QWidget* Parent = nullptr);

    TMailFoldersModel& FoldersModel() const { return *FModel; }
    TMailFoldersDelegate& Delegate() const { return *FDelegate; }
    // The drag auto-scroll timer (25 ms); its direction 1 up, 2 down.
    QTimer* ScrollTimer() const { return FScrollTimer; }
    // Takes the window's timer instead of its own.
    void SetScrollTimer(QTimer* Timer);
    int ScrollDirection() const { return FScrollDirection; }
    // The node being dragged over, painted as the drop target.
    QModelIndex DropTarget() const { return FDropTarget; }

    // Measures the widest total of the tree for the total column.
    void MeasureTotals();
    // Home: the first favourite folder when the favourites are at the top
    // and the all-inboxes entry is off, else the first node.
    void GoHome();
    // Starts, turns or stops the auto-scroll for a pointer at Pos
    // (viewport coordinates).
    void AutoScrollAt(const QPoint& Pos);
    void StopAutoScroll();

    // After every paint (the favourites button follows the heading), and
    // when a drag starts in the tree.
    std::function<void()> OnPainted;
    std::function<void()> OnDragStarted;
    // The window's drop rules: whether a drag from Source may drop at Node
    // (Place 1 above it, 2 on it, 3 below it), and the drop itself.
    std::function<bool(const QModelIndex& Node, int Place, QObject* Source)> OnDragOverNode;
    std::function<void(const QModelIndex& Node, int Place, QObject* Source)> OnDropOnNode;
    // The drop place of a point inside Node's row: the outer quarters lie
    // above and below it.
    int DropPlaceAt(const QModelIndex& Node, const QPoint& Pos) const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void scrollContentsBy(int DX, int DY) override;
    void startDrag(Qt::DropActions Actions) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void ScrollTick();

    TMailFoldersModel* FModel;
    TMailFoldersDelegate* FDelegate;
    QTimer* FScrollTimer;
    int FScrollDirection = 0;
    QPoint FScrollPos;
    QModelIndex FDropTarget;
};
