#pragma once
// The window in which the user decides, pair by pair, what a
// synchronisation does with a local object and its other side: one row per
// decision record with the local object, an arrow for the action and the
// other side. The records belong to the synchronisation adapter; the window
// writes each record's Direction and the adapter reads them after OK.

#include "core/items/SyncDecisions.h"
#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QElapsedTimer>
#include <QString>
#include <vector>

class QLabel;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;
class QTreeWidget;
class QModelIndex;
class TAttachment;
class TImageList;
class TVexaItem;

class TSynchrForm : public TParentModalForm {
public:
    explicit TSynchrForm(QWidget* Owner = nullptr);

    QLabel* TextLab;
    QTreeWidget* SyncItemsLV;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The three arrows of the action column.
    TImageList* ArrowIL;

    TSynchrDecisions* FItems = nullptr;

    // The arrow column.
    static constexpr int ArrowColumn = 2;
    // A double click this soon after an arrow click belongs to the clicks.
    static constexpr int ArrowClickGuardMs = 600;

    void FormShow();
    // Remembers the new size as the window's bounds when it fits the screen.
    void FormCanResize(int NewWidth, int NewHeight);
    // Focus frame round the focused row.
    void SyncItemsLVAdvancedCustomDrawItem(QPainter* Painter, int Row);
    void SyncItemsLVCustomDrawSubItem(QPainter* Painter, int Row, int Column);
    // Point: where the mouse was released, in the list's viewport.
    void SyncItemsLVClick(const QPoint& Point);
    void SyncItemsLVDblClick();

    // The record of a row.
    ::TSyncItems* Decision(int Row) const;
    int RowHeight() const { return FRowHeight; }

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QElapsedTimer FArrowClicked;
    bool FInDoubleClick = false;
    bool FShown = false;
    int FRowHeight = 0;
};

// Shows Items (not owned) application-modal; ColumnCaptions holds the four
// column captions separated by CR. True on OK; each record's Direction is then
// the user's choice.
bool ShowSyncDecisions(TSynchrDecisions& Items, const QString& ColumnCaptions, const QString& Text);
