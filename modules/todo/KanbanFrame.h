#pragma once
// The to-dos of the tasks window as cards in three columns: to do, in
// progress and completed. The board places each to-do by its completion and
// dates, keeps the selection across the columns and answers the host's
// questions on the cards; the host fills it and handles the cards' commands.

#include "core/utils/DateTime.h"

#include <QFrame>
#include <QModelIndex>
#include <QRect>
#include <QStringList>
#include <array>
#include <functional>

class QLabel;
class QToolButton;
class QTreeView;
class TNodeTreeModel;
class TToDo;
class TVexaItemList;

enum class TKanbanColumn { ToDo = 0, InProgress = 1, Completed = 2 };

// The column a to-do belongs in at Now: completed at 100; in progress once
// started (a start or due time past, or any completion from 0); else to do.
TKanbanColumn KanbanColumnOf(const TToDo& ToDo, TDateTime Now);

// Makes the to-do fit the column it is put in at Now: the to-do column
// takes the completion and the completed stamp away and clears start and
// due times already past; the in-progress column starts a not started or
// completed to-do (0 %) and clears the stamp; the completed column
// completes it, stamped Now. Goes through the to-do's setters.
void SetKanbanColumn(TToDo& ToDo, TKanbanColumn Column, TDateTime Now);

// The column lists joined with ","; empty entries and later repeats of the
// first entry are dropped.
QString KanbanJoinLists(const QStringList& Lists);

// A card's text area in node coordinates at a tree's client width and a
// node's height.
QRect KanbanCardRect(int TreeWidth, int NodeHeight);

// The bottom line's date text of a card in the program's formats: the start,
// " – " and the due time, shortened for whole days and same-day times.
QString KanbanDateText(TDateTime Start, TDateTime Due);
// A card shows a bottom line for dates, a shown category, glyphs or tags.
bool KanbanHasBottomLine(TToDo& ToDo);
// The card height at a tree's client width: title (3 lines at most), the
// bottom line, never below S(50).
int KanbanCardHeight(TToDo& ToDo, const QFont& Font, int Width);

// A card's text colour: grey when completed, the highlight text when
// selected, the overdue colour, a contrast to a category fill, else the
// window text.
QColor KanbanTextColor(TToDo& ToDo, bool Selected, TDateTime Now);

class TKanbanFrame : public QFrame {
public:
    explicit TKanbanFrame(QWidget* Parent = nullptr);
    ~TKanbanFrame() override;

    // Appends a card at the end of the to-do's column; answers its node.
    QModelIndex AddToDo(TToDo* ToDo);
    void BeginUpdate();
    void EndUpdate();
    void Clear();
    void ClearSelection();
    void CopySelectedLinkToClipboard();
    // Every card of the to-do ID, completed column first and bottom up,
    // except the nodes in Keep.
    void DeleteID(qint64 ID, const QList<QPersistentModelIndex>* Keep = nullptr);
    void DeleteIDs(const QStringList& IDs);
    bool Focused() const;
    QString GetID() const;
    // Days: completed - start, else due - start, of cards with a start time.
    double GetNodesDuration(bool SelectedOnly) const;
    QString GetSelectedCategories() const;
    QString GetSelectionID(bool ForEdit) const;
    // Per column the tree helpers' selected list (Mode 0 copy and 2 delete
    // add the items below the selected ones in List, 1 move does not).
    QString GetSelectionChildID(TVexaItemList* List, int Mode) const;
    void LanguageChanged();
    void RemeasureNodes();
    void RefreshCards();
    void ScrollIntoView(qint64 ID);
    void ShowID(qint64 ID) { ScrollIntoView(ID); }
    void SelectAll();
    int SelectedCount() const;
    // Selects the listed cards in every column; the first listed card found
    // gets the focus and becomes FocusedID.
    void SelectNodes(const QStringList& IDs);
    void Sort();
    int TotalCount() const;
    void ToDoVTEndDrag();
    // Whether Pos (in the tree's viewport) lies on a card's check box.
    bool PointOnCheckBox(const QTreeView* Tree, const QPoint& Pos) const;

    QTreeView* Tree(TKanbanColumn Column) const { return FColumns[size_t(Column)].Tree; }
    QLabel* Caption(TKanbanColumn Column) const { return FColumns[size_t(Column)].Label; }
    QToolButton* AddButton(TKanbanColumn Column) const { return FColumns[size_t(Column)].Button; }
    QWidget* ColumnPanel(TKanbanColumn Column) const { return FColumns[size_t(Column)].Panel; }

    qint64 FocusedID = 0;
    QTreeView* FLastFocusedVT = nullptr;
    QString FindText;
    std::array<int, 3> FMeasuredWidths{};
    QWidget* KanbanPnl = nullptr;
    // The host's to-do order for Sort; without it the cards sort by title.
    std::function<bool(TToDo* A, TToDo* B)> FCompare;
    // The keys held while a card joins the selection (the system's by default).
    std::function<Qt::KeyboardModifiers()> FQueryModifiers;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TColumn {
        QWidget* Panel = nullptr;
        QWidget* Shape = nullptr;
        QWidget* TopPanel = nullptr;
        QLabel* Label = nullptr;
        QToolButton* Button = nullptr;
        QTreeView* Tree = nullptr;
        TNodeTreeModel* Model = nullptr;
        int TextID = 0;
    };
    void RefreshCaption(TColumn& Column);
    void RefreshCaptions();
    void KanbanPnlResize();
    // A card joined the selection of Tree: the other columns let go of theirs
    // unless Ctrl is held.
    void ToDoVTAddToSelection(QTreeView* Tree);

    std::array<TColumn, 3> FColumns;
    bool FSelectingByIDs = false;
};
