#pragma once
// The window in which the user decides, pair by pair, what a
// synchronisation does with a local object and its other side: one row per
// decision record with the local object, an arrow for the action and the
// other side. The records belong to the synchronisation adapter; the window
// writes each record's Direction and the adapter reads them after OK.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QElapsedTimer>
#include <QString>
#include <variant>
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

// One conflict row. Adapters keep what else they need of a row beside it
// (in their own records, by index) and read Direction back after OK.
struct TSyncItems {
    // The local item or attachment; a null pointer is shown without text.
    std::variant<TVexaItem*, TAttachment*> Item1 = static_cast<TVexaItem*>(nullptr);
    // The other side when it is a program item, else null.
    TVexaItem* Item2 = nullptr;
    // 0, 1 or 2: the arrow shown (0 the local side wins, 1 the other, 2 skip).
    int Direction = 0;
    // The other side's caption.
    QString Title2;
    // The other side as plain text for the preview, when Item2 is null.
    QString Text2;
    // The other side's change stamp; 0 unknown.
    TDateTime LastChanged2;
};
using TSynchrDecisions = std::vector<TSyncItems>;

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
    TSyncItems* Decision(int Row) const;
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
