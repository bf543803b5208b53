#pragma once
// The tags of one item as a single row of coloured chips: add, edit,
// delete, cut, copy, paste and select tags, reorder them by dragging. Every
// module window and editor that shows one item embeds it; the host decides
// when to rebuild it, sizes it with FullWidth and reacts to changes through
// OnTagsChanged (module windows store, editors keep the change in the item).

#include "ui/foundation/TagEditing.h"

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class QTimer;
class TTagsFrameNew;
class TVexaItem;

// A chip's remove button.
class TTagRemoveButton : public QAbstractButton {
public:
    TTagRemoveButton(TTagsFrameNew* Frame, QWidget* Chip);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    TTagsFrameNew* FFrame;
};

// One tag: a toggle whose checked state is its selection (only the strip's
// handlers change it), drawn by the strip's painter.
class TTagChip : public QAbstractButton {
public:
    explicit TTagChip(TTagsFrameNew* Frame);
    TTagRemoveButton* RemoveBtn = nullptr;
    // The text width measured at the last rebuild.
    int TextWidth = 0;
    // The text colour of the last paint; the remove button draws in it.
    QColor TextColor;
    QColor FillColor;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    TTagsFrameNew* FFrame;
};

class TTagsFrameNew : public QWidget, public ITagsFrame {
public:
    // The drag format of a chip being reordered; only its own strip takes it.
    static const QString ChipMimeType;

    explicit TTagsFrameNew(QWidget* Parent);
    ~TTagsFrameNew() override;

    // ITagsFrame
    QWidget* Widget() override { return this; }
    void UpdateTags(TVexaItem* Item, bool ReadOnly, QWidget* BlockControl, bool BlockRedraw) override;
    bool KeepTags(TVexaItem* Item, bool ReadOnly, QWidget* BlockControl) override;
    int FullWidth(const QString& Tags, bool ReadOnly) override;
    int TagsWidth() const override { return FTagsWidth; }
    void ClearSelection() override;
    bool HasSelection() const override;
    bool AllSelected() const override;
    void SetOnTagsChanged(std::function<void()> Handler) override { FOnTagsChanged = std::move(Handler); }
    void SetOnDelTagClick(std::function<void(const QString&)> Handler) override {
        FOnDelTagClick = std::move(Handler);
    }

    // The host fills its parent with the strip: the chips then hug the right edge.
    bool AlignClient = false;

    TVexaItem* FItem = nullptr;
    QStringList FTags;
    bool FTagsMade = false;
    bool FReadOnly = false;
    int FLastClickedIndex = -1;
    bool FShiftSel = false;
    QPointer<QWidget> FBlockControl;
    QPoint FMouseDown{-1, -1};
    TTagChip* FDragBtn = nullptr;
    int FArrangedWidth = 0;
    int FTagsWidth = 0;
    std::vector<TTagChip*> FChips;

    QTimer* LeaveTimer;
    QMenu* TagsPM;
    QAction* AddAC;
    QAction* EditAC;
    QAction* DeleteAC;
    QAction* CutAC;
    QAction* CopyAC;
    QAction* PasteAC;
    QAction* SelectAllAC;

    // The update rules of the seven actions (visible and enabled).
    void UpdateActions();
    void AddMIClick();
    void EditMIClick();
    // Delete, Cut and Copy, told apart by the action.
    void CopyMIClick(QAction* Action);
    void PasteMIClick();
    void SelectAllMIClick();
    // Applies FTags to the item, tells the host, rebuilds.
    void Commit();
    int IndexOfChip(const QWidget* Chip) const;
    // Moves the dragged chip onto Target (a chip, its remove button, or the
    // strip itself for the empty part).
    void DropOn(QWidget* Target);
    bool Focused() const;

    // Chip and remove-button handlers.
    void ChipMouseDown(TTagChip* Chip, QMouseEvent* Event);
    void ChipMouseUp(TTagChip* Chip, QMouseEvent* Event);
    void ChipMouseMove(QWidget* Source, QMouseEvent* Event);
    void ChipDblClick(TTagChip* Chip);
    void RemoveMouseDown(TTagRemoveButton* Button, QMouseEvent* Event);
    void RemoveClick(TTagRemoveButton* Button);
    bool AcceptsDrag(const QMimeData* Data, QObject* Source) const;
    void StartLeaveTimer();
    // Where the cursor is during a drag, in strip coordinates; (-1,-1) none.
    QPoint FDragPos{-1, -1};
    QWidget* FDragOver = nullptr;

    void PaintChip(TTagChip* Chip, QPainter& Canvas);
    void PaintRemoveButton(TTagRemoveButton* Button, QPainter& Canvas);

    // Shortened-name width with the chip font.
    int ChipTextWidth(const QString& Tag) const;
    QFont ChipFont() const;
    // Lays the chips out for the present width.
    void Arrange();

    // Tests replace the drag start (a real drag runs a loop of its own).
    static std::function<void(TTagsFrameNew* Frame, QWidget* Source)> StartDragHook;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void StartDrag(QWidget* Source);
    std::function<void()> FOnTagsChanged;
    std::function<void(const QString&)> FOnDelTagClick;
};
