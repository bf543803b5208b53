#pragma once
// The owner-drawn base of the day, week, month and year views: a grid of
// columns and rows framed by a header, the all-day sub-header, the time bar
// on one side or both, and a footer. It keeps the item and cell selections,
// lays out and hit-tests the areas, scrolls by rows and raises the host's
// events; the views lay out and paint the items. The whole client is
// painted into one back buffer, so painted pixels can be read back.

#include "modules/calendarviews/PlanTypes.h"
#include "modules/calendarviews/PlannerColumns.h"
#include "modules/calendarviews/PlannerDrawing.h"
#include "ui/foundation/ImageList.h"

#include <QBasicTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QDrag;
class QPainter;
class QScrollBar;
class TTagEditFrameBase;
class TSPBasePlanner;
class TSPCustomSource;
class TSPDisplayItem;
class TSPPlannerLink;

enum TBorderStyle { bsNone, bsSingle };

// The in-place editor: the program's rich-text field frame, trimmed for use
// inside a view (made through the frame factory of the shared widgets).
using TSPInplaceEdit = TTagEditFrameBase;

// Where a drag is over a view: entering, leaving, or moving over it.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
// The drag's items come from Source (a planner, or a window of the host).
using TDragOverEvent =
    std::function<void(QObject* Sender, QObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(QObject* Sender, QObject* Source, int X, int Y)>;

// The drag format of plan items; it carries nothing: the drop reads the
// items from the source planner's selection.
inline constexpr char PlanItemsMimeType[] = "application/x-vexa-plan-items";

// A mark for the items that did not fit a cell, as the last paint made it.
class TSPMoreRect {
public:
    TDateTime Date;
    QRect Rect;      // the clickable mark
    QRect CellRect;  // the cell it belongs to
    TSPBasePlanner* Parent = nullptr;
    const std::vector<TSPDisplayItem*>& MoreItems() const { return FMoreItems; }
    // Adds once; false when the item was there already.
    bool AddItem(TSPDisplayItem* Item);
    bool Contains(const TSPDisplayItem* Item) const;

private:
    friend class TSPBasePlanner;
    // Appends an item known not to be listed yet.
    void AppendNew(TSPDisplayItem* Item);

    std::vector<TSPDisplayItem*> FMoreItems;
    // Built only once a long list is asked whether it holds an item: most
    // marks are filled with new items only.
    mutable std::unordered_set<const TSPDisplayItem*> FMoreSet;
};

using TSPDrawItemEvent =
    std::function<void(QObject* Sender, TSPPlanItem* Item, QPainter& ACanvas, const QRect& ItemRect,
                       bool ExtendsBefore, bool ExtendsAfter, bool Selected, bool Highlighted,
                       const QRect& ClipRect, bool& Drawn)>;
using TSPDrawDayCaptionEvent =
    std::function<void(QObject* Sender, TDateTime ADate, QPainter& ACanvas, QRect& ARect, QRect& IconRect)>;
using TSPGetAlternativeDateEvent =
    std::function<void(QObject* Sender, TDateTime GregorianDate, QString& AlternativeDateText)>;
using TSPIsHolidayDateEvent = std::function<void(QObject* Sender, TDateTime ADate, bool& IsHoliday)>;
using TMouseEvent =
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;

// Drawing that the program gives every planner made after it is set: an
// item's glyphs, the marker of a day's hidden items and an item's tags.
// Each one set becomes the new planner's OnDrawIcon, OnDrawMoreRect or
// OnDrawRestSpace, which the host may still replace or clear.
struct TSPPlannerDrawingHooks {
    // Sender is the planner.
    TSPIconDrawEvent DrawIcon;
    // The marker of Count hidden items in Rect; Hot while the mouse is inside.
    std::function<void(TSPBasePlanner& Planner, QPainter& Canvas, const QRect& Rect, int Count, bool Hot)>
        DrawMoreMarker;
    // The tags of Item in the free Space of its bar.
    std::function<void(TSPBasePlanner& Planner, TSPDisplayItem* Item, QPainter& Canvas, const QRect& Space)>
        DrawItemTags;
};
TSPPlannerDrawingHooks& PlannerDrawingHooks();

class TSPBasePlanner : public QWidget {
public:
    explicit TSPBasePlanner(QWidget* Parent = nullptr);
    ~TSPBasePlanner() override;

    // --- Properties -------------------------------------------------------
    TSPCustomSource* Source() const { return FSource; }
    void SetSource(TSPCustomSource* Value);
    TSPPlannerLink* Link() const { return FLink.get(); }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    // The control's own background colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int FooterHeight() const { return FFooterHeight; }
    int HeaderHeight() const { return FHeaderHeight; }
    int BarWidth() const { return FBarWidth; }
    int SubHeaderHeight() const { return FSubHeaderHeight; }
    const QRect& HeaderRect() const { return FHeaderRect; }
    const QRect& SubHeaderRect() const { return FSubHeaderRect; }
    const QRect& HeaderCornerRect() const { return FHeaderCornerRect; }
    const QRect& HeaderCornerRect2() const { return FHeaderCornerRect2; }
    const QRect& BarRect() const { return FBarRect; }
    const QRect& BarRect2() const { return FBarRect2; }
    const QRect& FooterRect() const { return FFooterRect; }
    const QRect& ContentRect() const { return FContentRect; }
    // The client rectangle: the widget without its frame and scroll bar.
    QRect ClientRect() const;
    TSPPlannerColumns& Columns() { return FColumns; }
    const TSPPlannerColumns& Columns() const { return FColumns; }
    TSPPlannerResources& Resources() { return FResources; }
    void SetResources(const TSPPlannerResources& Value) { FResources.Assign(Value); }
    int HeaderRows() const { return FHeaderRows; }
    void SetHeaderRows(int Value);
    int SubHeaderRows() const { return FSubHeaderRows; }
    void SetSubHeaderRows(int Value);
    int BarCols() const { return FBarCols; }
    void SetBarCols(int Value);
    int FooterRows() const { return FFooterRows; }
    void SetFooterRows(int Value);
    // Left = first column, Top = first row, Right = last column, Bottom = last row.
    const QRect& Selection() const { return FSelection; }
    void SetSelection(const QRect& Value);
    TSPSelectionFlow SelectionFlow() const { return FSelectionFlow; }
    void SetSelectionFlow(TSPSelectionFlow Value);
    TSPPlanItem* ItemUnderMouse() const { return FItemUnderMouse; }
    int StartSelectCol() const { return FStartSelectCol; }
    int StartSelectRow() const { return FStartSelectRow; }
    int FocusCol() const { return FFocusCol; }
    int FocusRow() const { return FFocusRow; }
    bool AllowResize() const { return FAllowResize; }
    void SetAllowResize(bool Value) { FAllowResize = Value; }
    TSPItemResize ItemResize() const { return FItemResize; }
    TSPItemHit ItemHit() const { return FItemHit; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    TSPWeekStart WeekStart() const { return FWeekStart; }
    void SetWeekStart(TSPWeekStart Value);
    TSPGroupBy GroupBy() const { return FGroupBy; }
    void SetGroupBy(TSPGroupBy Value);
    bool DitherBackground() const { return FDitherBackground; }
    void SetDitherBackground(bool Value) { FDitherBackground = Value; }
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor Value);
    TSPFilter Filter() const { return FFilter; }
    void SetFilter(TSPFilter Value);
    int WorkDays() const { return FWorkDays; }
    void SetWorkDays(int Value) { FWorkDays = Value; }
    int VisibleDays() const { return FVisibleDays; }
    TSPShowTimesMode ShowTimesMode() const { return FShowTimesMode; }
    void SetShowTimesMode(TSPShowTimesMode Value);
    bool NewLook() const { return FNewLook; }
    TSPPlanItem* LastClickedItem() const { return FLastClickedItem; }
    bool BarOnBothSides() const { return FBarOnBothSides; }
    void SetBarOnBothSides(bool Value);
    TImageList* CornerButtonImages() const { return FCornerButtonImages; }
    void SetCornerButtonImages(TImageList* Value);
    bool DontStrikeCompleted() const { return FDontStrikeCompleted; }
    void SetDontStrikeCompleted(bool Value) { FDontStrikeCompleted = Value; }
    bool DontStrikeCompletedNonEvents() const { return FDontStrikeCompletedNonEvents; }
    void SetDontStrikeCompletedNonEvents(bool Value) { FDontStrikeCompletedNonEvents = Value; }
    bool NoEdits() const { return FNoEdits; }
    void SetNoEdits(bool Value) { FNoEdits = Value; }
    QPoint LastMouseDownPos() const { return FLastMouseDownPos; }
    bool AutoSizeRows() const { return FAutoSizeRows; }
    void SetAutoSizeRows(bool Value);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int Value);
    const std::vector<int>& RowHeights() const { return FRowHeights; }
    const std::vector<int>& RowTops() const { return FRowTops; }
    int LineHeight() const { return FLineHeight; }
    int CharWidth() const { return FCharWidth; }
    int TopRow() const { return FTopRow; }
    void SetTopRow(int Value);
    TSPBasePlanner* DragPlanner() const { return FDragPlanner; }
    void SetDragPlanner(TSPBasePlanner* Value) { FDragPlanner = Value; }
    // Whether an item lasts exactly one day, compared at milliseconds.
    static bool ExactlyOneDay(const TSPPlanItem* Item);
    const QString& FindText() const { return FFindText; }
    void SetFindText(const QString& Value);
    const std::vector<std::unique_ptr<TSPMoreRect>>& MoreRects() const { return FMoreRects; }
    TSPNavigateType NavigateType = sntNone;
    int ItemRightSpace() const { return FItemRightSpace; }
    void SetItemRightSpace(int Value);
    int ItemBottomSpace() const { return FItemBottomSpace; }
    void SetItemBottomSpace(int Value);
    double ScaleFactor() const { return FScaleFactor; }
    const std::vector<QRect>& WeatherIconRects() const { return FWeatherIconRects; }
    const std::vector<TDateTime>& WeatherIconDates() const { return FWeatherIconDates; }
    bool CornerButtonPressed() const { return FCornerButtonPressed; }
    TSPDisplayItem* DisplayItemUnderMouse() const { return FDisplayItemUnderMouse; }
    void SetOnGetAlternativeCalendarDate(TSPGetAlternativeDateEvent Value);
    const TSPGetAlternativeDateEvent& OnGetAlternativeCalendarDate() const { return FOnGetAlternativeCalendarDate; }
    void SetVisibleDaysProperty(int Value) { SetVisibleDays(Value); }
    void SetNewLookProperty(bool Value) { SetNewLook(Value); }

    // In-place editing and drag state.
    TSPPlanItem* ItemToEdit = nullptr;
    int ItemToEditCol = -1;
    int ItemToEditRow = -1;
    QPointer<TSPInplaceEdit> Editor;
    TSPPlanItem* EditedItem = nullptr;
    bool EditingNewItem = false;
    double DragOffset = 0;
    // Hands Place every item of the source that meets [From, To), and while
    // items of a planner are dragged over this one, its selected items moved
    // by DragOffset instead of where they are (a single dragged all-day item
    // of one day only where it lands). Each item is handed at most once.
    void PlaceSourceAndDraggedItems(double From, double To,
                                    const std::function<void(TSPPlanItem* Item, double Offset)>& Place);
    bool DragAcceptItems = false;
    QString DragResourceName;
    bool CopyOnDrop = false;
    // While OnDrawRestSpace runs (Sender the view): the display item whose space it is.
    TSPDisplayItem* DrawingRestSpaceItem = nullptr;

    // --- Events -----------------------------------------------------------
    TSPPlanItemEvent OnInsertItem;
    TSPDrawItemEvent OnDrawItem;
    TSPIconDrawEvent OnDrawIcon;
    // Sender: the clicked TSPMoreRect (not a QObject; passed as its address).
    std::function<void(TSPMoreRect* Sender)> OnMoreRectClicked;
    TSPPlanItemEvent OnCornerButtonClick;
    TSPIconDrawEvent OnDrawRestSpace;
    TSPIsHolidayDateEvent OnIsHolidayDate;
    TSPDrawDayCaptionEvent OnDrawMoreRect;
    TNotifyEvent OnScrollUp;
    TNotifyEvent OnScrollDown;
    TSPDrawDayCaptionEvent OnDrawDayCaption;
    TSPIconDrawEvent OnDrawCornerButton;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyDown;
    // The host has the last word on a drag over the view (see DragOver).
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    // Around a drag that starts in this view.
    TNotifyEvent OnStartDrag;
    TNotifyEvent OnEndDrag;

    // --- Operations -------------------------------------------------------
    void GetCellAtPos(int X, int Y, int& ACol, int& ARow);
    bool IsCellSelected(int ACol, int ARow) const;
    bool IsItemSelected(const TSPPlanItem* Item) const { return FSelectedSet.count(Item) != 0; }
    int SelectedCount() const { return int(FSelectedItems.size()); }
    TSPPlanItem* GetSelectedItems(int Index) const { return FSelectedItems[size_t(Index)]; }
    void ClearSelected();
    void AddToSelected(TSPPlanItem* Item);
    TSPMoreRect* MoreRect(int X, int Y) const;
    // The rectangle of the mark under the mouse at its last move (null when none).
    QRect HotMoreRect() const { return FHotMoreRect; }
    void PaintMoreRects();
    TDateTime DateOfWeatherIcon(QPoint Pt) const;
    bool IsDateVisible(TDateTime Date) const;
    // Opens the in-place editor over the item (in the cell ItemToEditCol/Row).
    virtual void EditItem(TSPPlanItem* Item);
    // The editor is open on an item.
    virtual bool Editing() const;
    virtual void CancelEdit() { EndEdit(false); }
    // Whether typing may create an item in the selected cells, with its resource and period.
    virtual bool AllowNewItem(QString& ResourceName, TDateTime& StartTime, TDateTime& EndTime);
    // Ends an in-place edit, storing the text when Accept; the editor is freed.
    virtual void EndEdit(bool Accept);
    // A typed character: over an empty cell selection it creates an item and
    // opens the editor with the character as the first letter of its title.
    virtual void KeyPress(const QString& Text);
    // A drag over the view, from a planner or from another source; Accept
    // tells whether a drop here is welcome. Called from the drag events.
    virtual void DragOver(QObject* Source, int X, int Y, TDragState State, bool& Accept);
    // Moves or copies the source planner's selected items to the cell at (X, Y).
    virtual void DragDrop(QObject* Source, int X, int Y);
    // A drag started here is running.
    bool Dragging() const { return FDragging; }

    void RequestSourceItems(TDateTime StartTime, TDateTime EndTime);
    bool AddToMoreRect(const QRect& CellRect, TDateTime Date, TSPDisplayItem* DisplayItem);
    // The mark of the cell rectangle's corner, made with this cell and date
    // when the paint has none there yet.
    TSPMoreRect* MoreRectAt(const QRect& CellRect, TDateTime Date);
    // AddToMoreRect for a mark already found.
    bool AddToMoreRect(TSPMoreRect* Mark, TSPDisplayItem* DisplayItem);
    bool IsInMoreRect(const TSPDisplayItem* DisplayItem) const;
    int GetRowHeight(int I) const { return FRowHeights[size_t(I)]; }
    int GetRowTop(int I) const { return FRowTops[size_t(I)]; }
    int GetRowsHeight() const;
    virtual void InvalidateContent();
    bool IsHolidayDate(TDateTime Date);
    void MoveFocus(int Direction, bool Extend);
    // Rows shown at once: content height div the first row's height (all
    // rows when that height is 0, as in a collapsed pane).
    int VisibleRowCount() const;

    // The client painted into the back buffer (at the device-pixel ratio).
    const QImage& BackBuffer() const { return FBuffer; }
    void PaintBuffer();
    // The painter of the paint in progress.
    QPainter& Canvas() const { return *FCanvas; }

    // --- Virtual operations, in the views' order --------------------------
    virtual void UpdateFontMetrics();
    virtual void UpdateRowHeights();
    virtual void SetVisibleDays(int Value);
    virtual void UpdateAreaSizes();
    virtual void UpdateScrollBar();
    virtual void PaintHeader(const QRect& Rect);
    virtual void PaintSubHeader(const QRect& Rect);
    virtual void PaintLeftCorner(const QRect& Rect);
    virtual void PaintRightCorner(const QRect& Rect);
    virtual void PaintLeftBar(const QRect& Rect);
    virtual void PaintRightBar(const QRect& Rect);
    virtual void PaintContent(const QRect& Rect);
    virtual void PaintFooter(const QRect& Rect);
    virtual void LayoutChanged() {}
    virtual void DataChanged() { SourceChanged(); }
    virtual bool IsValidCell(int ACol, int ARow) const;
    virtual QRect GetSpareRect() const;
    virtual void GetItemRect(TSPDisplayItem* DisplayItem, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                             bool& ExtendsAfter);
    virtual void GetItemRectAt(TSPPlanItem* Item, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                               bool& ExtendsAfter);
    virtual TSPItemHit GetItemHit(TSPPlanItem* Item, QPoint Pt);
    virtual void GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime);
    virtual bool IsItemVisible(TSPPlanItem* Item);
    virtual QRect GetEditRect(TSPPlanItem* Item, int ACol, int ARow);
    virtual void RebuildColumns();
    virtual TSPPlannerResource* GetResourceAt(int ACol, int ARow);
    virtual void SetNewLook(bool Value);
    virtual void UpdateLayout();
    virtual int RealToVisible(TDateTime StartDate, int Index) const;
    virtual int VisibleToReal(TDateTime StartDate, int Index) const;
    virtual int RealToVisibleCount(int Count) = 0;
    virtual int RealToVisible(int Index) = 0;
    virtual int VisibleToReal(int Index) = 0;
    virtual TDateTime SelectionStart() = 0;
    virtual TDateTime SelectionEnd() = 0;
    virtual void GetCellAtPos(int X, int Y, int& ACol, int& ARow, QRect& CellRect);
    virtual bool CanModify();
    virtual TSPPlanItem* FindItemAtPos(int X, int Y);
    virtual void SourceChanged();
    virtual TSPDisplayItem* FindDisplayItem(TSPPlanItem* Item, int ACol, int ARow);

    virtual void DoInsertItem(TSPPlanItem* Item);
    virtual void WeekStartChanged() { update(); }
    virtual bool DoDrawItem(TSPPlanItem* Item, QPainter& Canvas, const QRect& ItemRect, bool ExtendsBefore,
                            bool ExtendsAfter, bool Selected, bool Highlighted, const QRect& ClipRect);
    virtual void DoMouseWheelDown(int Lines);
    virtual void DoMouseWheelUp(int Lines);

protected:
    // Draws Text on one line at the left (right) of R, vertically centred, in
    // the painter's font, as QPainter::drawText does, from a layout kept
    // while the font stays; answers its advance.
    int DrawBarSideText(QPainter& Canvas, const QRect& R, const QString& Text, bool AtRight);
    // The views' display lists were rebuilt: nothing may point into the old ones.
    void DisplayItemsRebuilt();
    void SetDisplayItemUnderMouse(TSPDisplayItem* Value) { FDisplayItemUnderMouse = Value; }
    // The views start each paint with no weather icons and add those drawn.
    void ClearWeatherIcons();
    void AddWeatherIcon(const QRect& Rect, TDateTime Date);
    // The item's icons at the start (or end) of R, through OnDrawIcon when set.
    void DrawItemIcons(QRect& R, TImageList* Images, const TSPPlanIcons* Icons, bool AtEnd);
    // The default more-items mark in Rect, on the reading side.
    void DrawMoreArrow(const QRect& Rect);
    // What the week and month views' one-line item bars differ in.
    struct TSPBarItemStyle {
        // Drawn at an end where the item continues beyond the row or box.
        QString BeforeMark, AfterMark;
        bool Highlighted = false;
        bool IconsAtEnd = false;
        // A continued start (end) shows its date instead of nothing, when
        // times are shown and the rectangle is wider than DateMinWidth (no
        // limit when negative).
        bool StartDate = false;
        bool EndDate = false;
        int DateMinWidth = -1;
        // The host's rest-space handler also runs for an item it drew itself.
        bool RestSpaceWhenHostDrew = false;
    };
    // One item as a one-line bar in Rect: the host's OnDrawItem, else the
    // box, icons, times and continuation texts, the caption (stored in the
    // item's DrawText and DrawRect), category marks; then the rest space.
    void PaintBarItem(TSPDisplayItem* D, const QRect& ItemRect, bool Before, bool After,
                      const TSPBarItemStyle& Style);
    // A move with the left button and items selected (resizing, dragging).
    virtual void ItemMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    // The release ends a running resize and stores the item.
    virtual void FinishResize();
    // Runs the drag of the selected items; a test may answer in its place.
    virtual Qt::DropAction ExecDrag(QDrag* Drag);
    // The press was a slow click: the editor opens after the double-click time.
    void Click();
    // Stores the item through the host; false when the host freed it.
    bool SaveItem(TSPPlanItem* Item);
    // The source still holds the item (the host's handlers may free it).
    bool HoldsItem(const TSPPlanItem* Item) const;
    // Sizing arrows over an item's edges, the move cursor over its body.
    void ChooseCursor(int X, int Y);
    // The area rectangles' background under the active style.
    void FillThemed(const QRect& Rect);
    // For views that lay their rows out themselves (UpdateRowHeights).
    std::vector<int>& MutableRowHeights() { return FRowHeights; }
    std::vector<int>& MutableRowTops() { return FRowTops; }
    QScrollBar* ScrollBar() const { return FScrollBar; }
    // The more-rects of the last paint are dropped (each paint makes its own).
    void ClearMoreRects();
    int FrameWidth() const;

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool event(QEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool DoubleClick);
    // The program's drawing hooks as this planner's events.
    void TakeDrawingHooks();
    // The mark under (X, Y) changed: its marker is drawn hot or no longer.
    void TrackHotMoreRect(int X, int Y);
    void ScrollAction(int Action);
    void PlaceScrollBar();
    void SourceDestroyed();
    void ToggleSelected(TSPPlanItem* Item);
    void SetSelectedItems(std::vector<TSPPlanItem*> Items);
    void ForgetItem(const TSPPlanItem* Item);
    int ColumnCountForCells() const { return FColumns.Count(); }
    void StartItemDrag();
    void ResizeMove(int X, int Y);
    void CancelResize();
    // The editor's focus went elsewhere (not into its own pop-ups).
    void EditorFocusChanged(QWidget* Now);
    void CloseEditorWidget(TSPInplaceEdit* Frame);

    QPointer<TSPCustomSource> FSource;
    std::unique_ptr<TSPPlannerLink> FLink;
    QMetaObject::Connection FSourceGone;
    TBorderStyle FBorderStyle = bsSingle;
    bool FCtl3D = true;
    TColor FColor = clWindow;
    int FFooterHeight = 0;
    int FHeaderHeight = 0;
    int FBarWidth = 0;
    int FSubHeaderHeight = 0;
    QRect FHeaderRect, FSubHeaderRect, FHeaderCornerRect, FHeaderCornerRect2, FBarRect, FBarRect2, FFooterRect;
    TSPPlannerColumns FColumns;
    TSPPlannerResources FResources;
    int FHeaderRows = 0;
    int FSubHeaderRows = 0;
    int FBarCols = 0;
    int FFooterRows = 0;
    QRect FSelection;
    TSPSelectionFlow FSelectionFlow = sfVertical;
    TSPPlanItem* FItemUnderMouse = nullptr;
    int FStartSelectCol = 0;
    int FStartSelectRow = 0;
    int FFocusCol = 0;
    int FFocusRow = 0;
    std::vector<TSPPlanItem*> FSelectedItems;
    std::unordered_set<const TSPPlanItem*> FSelectedSet;
    bool FAllowResize = true;
    TSPItemResize FItemResize = irNone;
    TSPItemHit FItemHit = ihNone;
    bool FReadOnly = false;
    TSPWeekStart FWeekStart = wsMonday;
    TSPGroupBy FGroupBy = grResource;
    bool FDitherBackground = false;
    TColor FBackgroundColor = 0x0000FFFF;
    TSPFilter FFilter = AllPlanFilters;
    int FWorkDays = 31;
    int FVisibleDays = 127;
    TSPShowTimesMode FShowTimesMode = stmDefault;
    bool FNewLook = false;
    TSPPlanItem* FLastClickedItem = nullptr;
    bool FBarOnBothSides = false;
    QPointer<TImageList> FCornerButtonImages;
    bool FDontStrikeCompleted = false;
    bool FDontStrikeCompletedNonEvents = false;
    bool FNoEdits = false;
    QPoint FLastMouseDownPos;
    QRect FHotMoreRect;
    TSPGetAlternativeDateEvent FOnGetAlternativeCalendarDate;
    bool FAutoSizeRows = false;
    int FRowCount = 1;
    std::vector<int> FRowHeights;
    std::vector<int> FRowTops;
    QRect FContentRect;
    int FLineHeight = 0;
    int FCharWidth = 0;
    int FTopRow = 0;
    // Weak: the planner a drag comes from may close while the drag runs.
    QPointer<TSPBasePlanner> FDragPlanner;
    QString FFindText;
    std::vector<std::unique_ptr<TSPMoreRect>> FMoreRects;
    std::unordered_map<qint64, TSPMoreRect*> FMoreRectByCorner;
    // Bar captions measured, by rectangle width (the font is the
    // control's): a caption shared by many bars, or painted again, is laid
    // out once. These caches hold while the font, the buffer's pixel ratio
    // and the look stay (see KeepBarCaches).
    QHash<std::pair<int, QString>, int> FBarCaptionWidths;
    // The marks and time and date texts at bar ends, laid out once.
    struct TSPBarSideText;
    QHash<QString, std::shared_ptr<TSPBarSideText>> FBarSideTexts;
    // Captions of plain characters, shaped once and drawn from their glyphs.
    struct TSPBarCaption;
    QHash<QString, std::shared_ptr<TSPBarCaption>> FBarCaptions;
    QFont FBarCacheFont;
    qreal FBarCacheRatio = 0;
    bool FBarCacheDark = false;
    bool FBarCacheBoxes = false;
    // Empties the caches above when what they were made with has changed,
    // or when they have grown large.
    void KeepBarCaches();
    // Draws a caption as the mini-markup does (DrawHighlightedTagText with
    // this view's find text) where it is plain text, from glyphs shaped once;
    // false, with nothing drawn, for any other caption.
    bool DrawPlainBarCaption(QPainter& Canvas, const QString& Text, const QRect& R, int Format);
    // Tells this paint's marks from every earlier one, of any planner.
    quint64 FMorePaint = 0;
    int FItemRightSpace = 0;
    int FItemBottomSpace = 0;
    double FScaleFactor = 1;
    std::vector<QRect> FWeatherIconRects;
    std::vector<TDateTime> FWeatherIconDates;
    bool FCornerButtonPressed = false;
    TSPDisplayItem* FDisplayItemUnderMouse = nullptr;

    QScrollBar* FScrollBar = nullptr;
    QImage FBuffer;
    QPainter* FCanvas = nullptr;
    bool FRequesting = false;
    bool FDoubleClicked = false;
    bool FLeftPressed = false;
    int FWheelDelta = 0;
    // The slow-click timer.
    QBasicTimer FClickTimer;
    bool FDragging = false;
    // Escape ended the gesture: moves do nothing until the release.
    bool FGestureEnded = false;
    QMetaObject::Connection FEditorFocus;
    // The last planner a drag came from, for the leave and drop events.
    QPointer<QObject> FDragSource;
};
