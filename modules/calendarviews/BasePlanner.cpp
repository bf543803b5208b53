/*
 * Lays out and paints the common frame of a calendar view, and handles its scrolling, selection,
 * mouse and keys. Size settings flow one way: area sizes, then the layout rectangles and column
 * bounds, then row heights, then the top row and the scroll bar, so a change must re-run the steps
 * after it. Changes in the source arrive through the link and end in SourceChanged, which drops
 * pointers to items the source no longer holds. Painting goes through an off-screen image, and
 * FCanvas is set just for that time. Questions about particular items and cells get neutral
 * answers here, such as no item, an empty rectangle or a time of -1.
 */
#include "modules/calendarviews/BasePlanner.h"

#include "core/settings/ActionLog.h"
#include "core/utils/DesktopServices.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

// Rectangles here follow the layout's arithmetic: Right and Bottom are the
// first coordinates outside, as in the area computations.
QRect PlannerRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
// QRect::right() answers one less than this: PlannerRect(10, 0, 30, 5) has right() 29 but
// PlannerRight 30. Mixing the two shifts edges by a pixel.
int PlannerRight(const QRect& R) {
    return R.x() + R.width();
}
int PlannerBottom(const QRect& R) {
    return R.y() + R.height();
}
// Halves go to the even neighbour in the default rounding mode: 166.5 gives 166 and 33.5 gives 34.
// The row and column loops allow for this by sharing out what is left after each rounding.
int PlannerRound(double Value) {
    return int(std::nearbyint(Value));
}

// Keeps the source request flag set for the call's duration, exceptions included.
struct PlannerRequestGuard {
    explicit PlannerRequestGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
    // The flag is cleared, not put back to its earlier value, so the guard does not nest.
    // RequestSourceItems tests the flag before it creates one.
    ~PlannerRequestGuard() { FFlag = false; }
    bool& FFlag;
};

// A number no paint of any planner has used: display items remember the
// paint whose marks list them.
quint64 PlannerNextMorePaint() {
    // One counter serves all planners, since separate ones would hand out the same numbers. The
    // first number given is 1, so a stamp of 0 matches no paint.
    static quint64 last = 0;
    return ++last;
}

} // namespace

bool TSPMoreRect::Contains(const TSPDisplayItem* Item) const {
    // A short list is searched; a long one gets its set once.
    constexpr size_t linear = 16;
    if (FMoreItems.size() <= linear) return std::find(FMoreItems.begin(), FMoreItems.end(), Item) != FMoreItems.end();
    // An empty set means "not built yet". The 17th item makes the next lookup build the set from
    // the whole list; from then on AppendNew must keep it in step.
    if (FMoreSet.empty()) FMoreSet.insert(FMoreItems.begin(), FMoreItems.end());
    return FMoreSet.count(Item) != 0;
}

// Does no duplicate check of its own: AddItem and AddToMoreRect make theirs before calling it.
// Once the set exists, an item left out of it would be missed by Contains.
void TSPMoreRect::AppendNew(TSPDisplayItem* Item) {
    FMoreItems.push_back(Item);
    if (!FMoreSet.empty()) FMoreSet.insert(Item);
}

bool TSPMoreRect::AddItem(TSPDisplayItem* Item) {
    if (Contains(Item)) return false;
    AppendNew(Item);
    return true;
}

// Ends with all rectangles computed, while the single row keeps height 0 until UpdateRowHeights
// runs, as it does on a resize. VisibleRowCount allows for that zero.
TSPBasePlanner::TSPBasePlanner(QWidget* Parent)
    : QWidget(Parent), FLink(std::make_unique<TSPPlannerLink>()), FColumns(this), FResources(this),
      FRowHeights(1, 0), FRowTops(1, 0), FMorePaint(PlannerNextMorePaint()) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background of such a widget, so paintEvent has to cover every pixel.
    // It does so by drawing a buffer as large as the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is held, and the item under the mouse,
    // the cursor and the hot marker would not follow the pointer.
    setMouseTracking(true);
    // Items dragged from this or another view are dropped here.
    setAcceptDrops(true);
    FScrollBar = new QScrollBar(Qt::Vertical, this);
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    FScrollBar->setEnabled(false);
    connect(FScrollBar, &QScrollBar::actionTriggered, this, [this](int Action) { ScrollAction(Action); });
    FLink->OnChange = [this](QObject*) { SourceChanged(); };
    // Changed columns need new bounds and a repaint, whereas changed resources go through
    // RebuildColumns below.
    FColumns.OnUpdate = [this] {
        UpdateLayout();
        update();
    };
    FResources.OnUpdate = [this] { RebuildColumns(); };
    PlaceScrollBar();
    TakeDrawingHooks();
    // While the base is being constructed no override of a derived class can run, so the base's
    // own versions are named. A derived view has to rebuild its columns itself once it exists.
    TSPBasePlanner::RebuildColumns();
    TSPBasePlanner::UpdateAreaSizes();
}

TSPPlannerDrawingHooks& PlannerDrawingHooks() {
    static TSPPlannerDrawingHooks hooks;
    return hooks;
}

// Runs once, in the constructor: a hook that is empty at that time stays unconnected for this
// planner, even if it is filled in later.
void TSPBasePlanner::TakeDrawingHooks() {
    const TSPPlannerDrawingHooks& hooks = PlannerDrawingHooks();
    // The icon hook is copied, so replacing it later does not reach this planner. The two hooks
    // below are looked up again at each draw.
    if (hooks.DrawIcon) OnDrawIcon = hooks.DrawIcon;
    // The events call the hooks as they are when the planner draws.
    if (hooks.DrawMoreMarker)
        OnDrawMoreRect = [this](QObject*, TDateTime Count, QPainter& Canvas, QRect& Rect, QRect&) {
            // The number of hidden items travels inside a TDateTime: PaintMoreRects wraps 3 items
            // as 3.0 and this takes the 3 out again. The marker is hot when its rectangle equals
            // the one TrackHotMoreRect stored.
            if (const auto& draw = PlannerDrawingHooks().DrawMoreMarker)
                draw(*this, Canvas, Rect, int(Count.Value()), !FHotMoreRect.isNull() && FHotMoreRect == Rect);
        };
    if (hooks.DrawItemTags)
        OnDrawRestSpace = [this](QObject*, TImageList*, int, QPainter& Canvas, int Left, int Top, int Width,
                                 int Height) {
            if (const auto& draw = PlannerDrawingHooks().DrawItemTags)
                draw(*this, DrawingRestSpaceItem, Canvas, QRect(Left, Top, Width, Height));
        };
}

TSPBasePlanner::~TSPBasePlanner() {
    // An open editor goes with the view, storing nothing.
    QObject::disconnect(FEditorFocus);
    FSelectedItems.clear();
    FSelectedSet.clear();
    QObject::disconnect(FSourceGone);
    // The link unregisters itself while its source still holds it.
    FLink.reset();
}

// --- Source and change handling ------------------------------------------

void TSPBasePlanner::SetSource(TSPCustomSource* Value) {
    if (FSource == Value) return;
    if (FSource && FSource->HasLink(FLink.get())) FSource->RemoveLink(FLink.get());
    QObject::disconnect(FSourceGone);
    FSource = Value;
    if (Value) {
        Value->AddLink(FLink.get());
        FSourceGone = connect(Value, &QObject::destroyed, this, [this] { SourceDestroyed(); });
    }
    SourceChanged();
}

void TSPBasePlanner::SourceDestroyed() {
    // The dying source has detached the link already.
    QObject::disconnect(FSourceGone);
    FSource = nullptr;
    SourceChanged();
}

// Compares addresses and never reads the item, so it also works for an item that has been freed.
void TSPBasePlanner::ForgetItem(const TSPPlanItem* Item) {
    if (FItemUnderMouse == Item) FItemUnderMouse = nullptr;
    if (FLastClickedItem == Item) FLastClickedItem = nullptr;
    if (ItemToEdit == Item) ItemToEdit = nullptr;
    if (EditedItem == Item) EditedItem = nullptr;
}

// Takes out every item pointer the source no longer knows, then the display data built from the
// items. Without a source nothing can be kept, so the selection, the open editor and all
// remembered items go.
void TSPBasePlanner::SourceChanged() {
    TSPCustomSource* source = FSource;
    if (source) {
        std::vector<TSPPlanItem*> kept;
        kept.reserve(FSelectedItems.size());
        for (TSPPlanItem* item : FSelectedItems)
            if (source->Contains(item)) kept.push_back(item);
        // The copy can only lose items, so equal sizes mean that nothing was dropped and the
        // selection can stay as it is.
        if (kept.size() != FSelectedItems.size()) SetSelectedItems(std::move(kept));
        // The host refills the source after every save: nothing may keep an item it freed.
        if (EditedItem && !source->Contains(EditedItem)) {
            AddLog(QStringLiteral("Calendar view: the item being edited in place was removed; the edit is closed"));
            // The item is cleared before the editor closes, so whatever the closing sets off finds
            // no edited item. This block must precede the loop below, which would clear the
            // pointer but leave the editor open.
            EditedItem = nullptr;
            EditingNewItem = false;
            CloseEditorWidget(Editor);
        }
        for (TSPPlanItem* item : {FItemUnderMouse, FLastClickedItem, ItemToEdit, EditedItem})
            if (item && !source->Contains(item)) ForgetItem(item);
    } else {
        ClearSelected();
        if (EditedItem) {
            EditedItem = nullptr;
            EditingNewItem = false;
            CloseEditorWidget(Editor);
        }
        FItemUnderMouse = FLastClickedItem = ItemToEdit = EditedItem = nullptr;
    }
    DisplayItemsRebuilt();
}

// The marks and FDisplayItemUnderMouse hold plain pointers to display items, so they have to go
// whenever those are replaced.
void TSPBasePlanner::DisplayItemsRebuilt() {
    ClearMoreRects();
    FDisplayItemUnderMouse = nullptr;
}

// FMoreRectByCorner points into the marks that FMoreRects owns, so both are emptied together; a
// corner left behind would lead to a freed mark.
void TSPBasePlanner::ClearMoreRects() {
    FMoreRects.clear();
    FMoreRectByCorner.clear();
    // Every display item listed so far is forgotten at once.
    FMorePaint = PlannerNextMorePaint();
}

void TSPBasePlanner::RequestSourceItems(TDateTime StartTime, TDateTime EndTime) {
    TSPCustomSource* source = FSource;
    // A host that refills on every request would otherwise recurse: a request
    // raised while this view's own one runs is skipped (the change still rebuilds).
    if (!source || FRequesting) return;
    // The guard lives to the end of the method, so the flag is still set while EndUpdate runs. A
    // change notice raised there can't start another request from this view.
    PlannerRequestGuard guard(FRequesting);
    source->BeginUpdate();
    source->RequestItems(StartTime, EndTime);
    // The source may be gone when the host freed it in its handler.
    if (FSource) FSource->EndUpdate();
}

// --- Plain setters -----------------------------------------------------

void TSPBasePlanner::SetBorderStyle(TBorderStyle Value) {
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    PlaceScrollBar();
    UpdateLayout();
    UpdateRowHeights();
    update();
}

void TSPBasePlanner::SetCtl3D(bool Value) {
    if (FCtl3D == Value) return;
    FCtl3D = Value;
    PlaceScrollBar();
    UpdateLayout();
    UpdateRowHeights();
    update();
}

void TSPBasePlanner::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    update();
}

void TSPBasePlanner::SetHeaderRows(int Value) {
    if (FHeaderRows == Value) return;
    FHeaderRows = Value;
    UpdateAreaSizes();
}

void TSPBasePlanner::SetSubHeaderRows(int Value) {
    if (FSubHeaderRows == Value) return;
    FSubHeaderRows = Value;
    UpdateAreaSizes();
}

void TSPBasePlanner::SetBarCols(int Value) {
    if (FBarCols == Value) return;
    FBarCols = Value;
    UpdateAreaSizes();
}

void TSPBasePlanner::SetFooterRows(int Value) {
    if (FFooterRows == Value) return;
    FFooterRows = Value;
    UpdateAreaSizes();
}

// The stored ends of the selection stay as they are, but the flow decides which cells lie between
// them, so the content is repainted.
void TSPBasePlanner::SetSelectionFlow(TSPSelectionFlow Value) {
    if (FSelectionFlow == Value) return;
    FSelectionFlow = Value;
    InvalidateContent();
}

void TSPBasePlanner::SetWeekStart(TSPWeekStart Value) {
    if (FWeekStart == Value) return;
    FWeekStart = Value;
    WeekStartChanged();
}

void TSPBasePlanner::SetGroupBy(TSPGroupBy Value) {
    if (FGroupBy == Value) return;
    FGroupBy = Value;
    RebuildColumns();
}

void TSPBasePlanner::SetShowTimesMode(TSPShowTimesMode Value) {
    if (FShowTimesMode == Value) return;
    FShowTimesMode = Value;
    RebuildColumns();
}

void TSPBasePlanner::SetBackgroundColor(TColor Value) {
    if (FBackgroundColor == Value) return;
    FBackgroundColor = Value;
    update();
}

void TSPBasePlanner::SetFilter(TSPFilter Value) {
    if (FFilter == Value) return;
    FFilter = Value;
    DataChanged();
}

void TSPBasePlanner::SetBarOnBothSides(bool Value) {
    if (FBarOnBothSides == Value) return;
    FBarOnBothSides = Value;
    update();
}

void TSPBasePlanner::SetCornerButtonImages(TImageList* Value) {
    if (FCornerButtonImages == Value) return;
    FCornerButtonImages = Value;
    update();
}

void TSPBasePlanner::SetFindText(const QString& Value) {
    if (FFindText == Value) return;
    FFindText = Value;
    update();
}

void TSPBasePlanner::SetItemRightSpace(int Value) {
    if (FItemRightSpace == Value) return;
    FItemRightSpace = Value;
    update();
}

void TSPBasePlanner::SetItemBottomSpace(int Value) {
    if (FItemBottomSpace == Value) return;
    FItemBottomSpace = Value;
    update();
}

void TSPBasePlanner::SetOnGetAlternativeCalendarDate(TSPGetAlternativeDateEvent Value) {
    FOnGetAlternativeCalendarDate = std::move(Value);
    update();
}

void TSPBasePlanner::SetAutoSizeRows(bool Value) {
    if (FAutoSizeRows == Value) return;
    FAutoSizeRows = Value;
    UpdateRowHeights();
    update();
}

void TSPBasePlanner::SetRowCount(int Value) {
    // Every view has at least one row; the row arithmetic reads row 0.
    Value = std::max(1, Value);
    if (FRowCount == Value) return;
    FRowCount = Value;
    // Both lists must have one entry per row before UpdateRowHeights runs, because it writes them
    // by index up to FRowCount.
    FRowHeights.assign(size_t(Value), 0);
    FRowTops.assign(size_t(Value), 0);
    UpdateRowHeights();
    update();
}

// After the mask, 159 becomes 31 (Monday to Friday), while 128 becomes 0 and changes nothing.
// VisibleToReal relies on a mask with at least one day, as its search would not end without one.
void TSPBasePlanner::SetVisibleDays(int Value) {
    // Only the seven weekday bits count; a value without any of them (a
    // hand-edited setting) would leave no day to show and is ignored.
    Value &= 127;
    if (Value == 0 || Value == FVisibleDays) return;
    FVisibleDays = Value;
    RebuildColumns();
}

void TSPBasePlanner::SetNewLook(bool Value) {
    FNewLook = Value;
    update();
}

// --- Metrics, rows and layout -------------------------------------------

int TSPBasePlanner::FrameWidth() const {
    if (FBorderStyle != bsSingle) return 0;
    // The second pixel is the inner ring that PaintBuffer draws when the frame is wider than 1.
    return FCtl3D ? 2 : 1;
}

// The area inside the frame and beside the scroll bar. The bar's width is taken off even while it
// is disabled, so columns keep their width when scrolling becomes possible. With a width of 400, a
// frame of 2 and a bar of 17, the area is 379 wide and starts at 2, or at 19 from right to left.
QRect TSPBasePlanner::ClientRect() const {
    const int f = FrameWidth();
    const int bar = FScrollBar ? FScrollBar->width() : 0;
    const int w = std::max(0, width() - 2 * f - bar), h = std::max(0, height() - 2 * f);
    return QRect(isRightToLeft() ? f + bar : f, f, w, h);
}

// Has to run before UpdateLayout when the frame, size or direction changes, since ClientRect reads
// the width the bar has been given here.
void TSPBasePlanner::PlaceScrollBar() {
    if (!FScrollBar) return;
    const int f = FrameWidth();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int x = isRightToLeft() ? f : width() - f - extent;
    FScrollBar->setGeometry(x, f, extent, std::max(0, height() - 2 * f));
    FScrollBar->show();
}

void TSPBasePlanner::UpdateFontMetrics() {
    const QFontMetrics fm(font());
    // The space counts pixels at 96 per inch and is added twice. A font height of 16 and a space
    // of 2 at 96 per inch give 16 + 4 - 1 = 19.
    FLineHeight = fm.height() + PlannerRound(FItemBottomSpace * 2 * PixelsPerInch() / 96.0) - 1;
    FCharWidth = fm.averageCharWidth();
}

// A positive setting counts text rows or characters, while zero or a negative one gives a size in
// pixels that is scaled to the display. With a line height of 19, two header rows take 2 * 25 = 50
// pixels, and a setting of -30 takes 30 pixels before scaling.
void TSPBasePlanner::UpdateAreaSizes() {
    UpdateFontMetrics();
    FHeaderHeight = FHeaderRows > 0 ? FHeaderRows * (FLineHeight + 6) : ScaleByDPI(-FHeaderRows);
    FFooterHeight = FFooterRows > 0 ? FFooterRows * (FLineHeight + 6) : ScaleByDPI(-FFooterRows);
    FBarWidth = FBarCols > 0 ? FBarCols * FCharWidth + 6 : ScaleByDPI(-FBarCols);
    FSubHeaderHeight = FSubHeaderRows > 0 ? FSubHeaderRows * (FLineHeight + 6) + 2 : ScaleByDPI(-FSubHeaderRows);
    UpdateLayout();
}

// Needs a current FContentRect, so UpdateLayout comes first where both run. It gives each row a
// height and a top, then has the scroll position checked against the new heights.
void TSPBasePlanner::UpdateRowHeights() {
    UpdateFontMetrics();
    // A collapsed pane can leave less than nothing: count it as no height.
    const int H = std::max(0, FContentRect.height());
    if (FAutoSizeRows) {
        int rest = H;
        for (int i = 0; i < FRowCount; ++i) {
            // Each row gets the rounded share of what is left, so the heights add up to H. For 100
            // pixels and 3 rows: 33, then 67 / 2 gives 34, then the last 33.
            const int h = PlannerRound(double(rest) / double(FRowCount - i));
            FRowHeights[size_t(i)] = h;
            rest -= h;
        }
        const int unit = (FLineHeight + 4) * FRowCount;
        // How much taller the content is than its rows at FLineHeight + 4 each: 10 rows of 23 need
        // 230 pixels, so a content height of 460 gives 2.0.
        FScaleFactor = unit != 0 ? double(H) / double(unit) : 1.0;
    } else {
        std::fill(FRowHeights.begin(), FRowHeights.end(), FLineHeight + 6);
        FScaleFactor = 1;
    }
    // Tops count from row 0, not from the content's top edge or from the scrolled position.
    FRowTops[0] = 0;
    for (int i = 1; i < FRowCount; ++i)
        FRowTops[size_t(i)] = FRowTops[size_t(i - 1)] + FRowHeights[size_t(i - 1)];
    // Setting the same row again is not idle: it limits the row to the new range and refreshes the
    // scroll bar.
    SetTopRow(FTopRow);
}

int TSPBasePlanner::GetRowsHeight() const {
    int sum = 0;
    for (int h : FRowHeights)
        sum += h;
    return sum;
}

// Counts whole rows and takes the first row's height for all: 230 pixels with rows of 25 give 9.
// Heights not computed yet, or squeezed to zero, count as all rows visible. The answer can be 0 in
// a low pane, which is why callers raise it to 1 where they need a row.
int TSPBasePlanner::VisibleRowCount() const {
    const int h0 = FRowHeights.empty() ? 0 : FRowHeights[0];
    if (h0 <= 0) return FRowCount;
    return std::max(0, FContentRect.height()) / h0;
}

void TSPBasePlanner::UpdateLayout() {
    const QRect client = ClientRect();
    const int cL = client.x(), cR = PlannerRight(client);
    const bool rtl = isRightToLeft();
    int hL = cL, hT = client.y(), hR = cR;
    // The bar stands on the side where reading starts: left normally, right from right to left.
    // With bars on both sides both edges move in.
    if (rtl || FBarOnBothSides) hR -= FBarWidth;
    if (!rtl || FBarOnBothSides) hL += FBarWidth;
    const int headerBottom = hT + FHeaderHeight;
    const int subBottom = headerBottom + FSubHeaderHeight;
    FHeaderRect = PlannerRect(hL, hT, hR, headerBottom);
    FSubHeaderRect = PlannerRect(hL, headerBottom, hR, subBottom);
    // The corners reach down through the header and the subheader. The bars below take their
    // horizontal extent from the corners, so the corners are set first.
    if (rtl) {
        FHeaderCornerRect = PlannerRect(cR - FBarWidth, hT, cR, subBottom);
        FHeaderCornerRect2 = FBarOnBothSides ? PlannerRect(cL, hT, cL + FBarWidth, subBottom) : QRect(0, 0, 0, 0);
    } else {
        FHeaderCornerRect = PlannerRect(cL, hT, cL + FBarWidth, subBottom);
        FHeaderCornerRect2 = FBarOnBothSides ? PlannerRect(cR - FBarWidth, hT, cR, subBottom) : QRect(0, 0, 0, 0);
    }
    const int contentBottom = PlannerBottom(client) - FFooterHeight;
    FFooterRect = PlannerRect(cL, contentBottom, cR, PlannerBottom(client));
    FBarRect = PlannerRect(FHeaderCornerRect.x(), subBottom, PlannerRight(FHeaderCornerRect), contentBottom);
    FBarRect2 = FBarOnBothSides
                    ? PlannerRect(FHeaderCornerRect2.x(), subBottom, PlannerRight(FHeaderCornerRect2), contentBottom)
                    : QRect(0, 0, 0, 0);
    FContentRect = PlannerRect(hL, subBottom, hR, contentBottom);
    // Each column gets the rounded share of what is left, so the widths add up.
    const int count = FColumns.Count();
    // Example: 500 pixels for 3 columns give 167, then 333 / 2 rounds to 166, then the last 167.
    // Column 0 starts at the right edge when the layout runs from right to left.
    int rest = FContentRect.width();
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const int w = PlannerRound(double(rest) / double(count - i));
        if (rtl) {
            const int right = hR - used;
            FColumns.Items(i)->SetBounds(right - w, right);
        } else {
            const int left = hL + used;
            FColumns.Items(i)->SetBounds(left, left + w);
        }
        used += w;
        rest -= w;
    }
    // Called last, when all rectangles and column bounds are already the new ones.
    LayoutChanged();
}

// --- Scrolling -----------------------------------------------------------

void TSPBasePlanner::SetTopRow(int Value) {
    if (GetRowsHeight() > FContentRect.height())
        // At least one row stays in view, however low the pane.
        FTopRow = std::clamp(Value, 0, std::max(0, FRowCount - std::max(1, VisibleRowCount())));
    else
        FTopRow = 0;
    UpdateScrollBar();
    update(FContentRect);
    update(FBarRect);
    update(FBarRect2);
}

void TSPBasePlanner::UpdateScrollBar() {
    if (!FScrollBar) return;
    // On a tracking bar, setSliderPosition raises a slide action, which would come back through
    // ScrollAction to SetTopRow and then here. Blocking the signals stops that circle.
    const QSignalBlocker block(FScrollBar);
    if (GetRowsHeight() > FContentRect.height()) {
        const int page = VisibleRowCount();
        FScrollBar->setEnabled(true);
        FScrollBar->setRange(0, std::max(0, FRowCount - std::max(1, page)));
        FScrollBar->setPageStep(std::max(1, page));
        FScrollBar->setValue(FTopRow);
        FScrollBar->setSliderPosition(FTopRow);
    } else {
        // Shown but disabled while the rows fit.
        FScrollBar->setRange(0, 0);
        FScrollBar->setPageStep(1);
        FScrollBar->setValue(0);
        FScrollBar->setEnabled(false);
    }
}

// Turns the bar's action into a top row. Steps are counted from FTopRow with this view's own page
// size, and limits are left to SetTopRow.
void TSPBasePlanner::ScrollAction(int Action) {
    // The in-place editor belongs to a cell that is about to move, so the edit ends first. It ends
    // with true, as for a click elsewhere, whereas Escape passes false.
    EndEdit(true);
    int top = FTopRow;
    const int page = VisibleRowCount();
    switch (Action) {
    case QAbstractSlider::SliderSingleStepSub:
        top -= 1;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        top += 1;
        break;
    case QAbstractSlider::SliderPageStepSub:
        top -= page;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        top += page;
        break;
    case QAbstractSlider::SliderMove:
        top = FScrollBar->sliderPosition();
        break;
    default:
        return;
    }
    SetTopRow(top);
    // The bar applies its slider position after this signal.
    FScrollBar->setSliderPosition(FTopRow);
}

void TSPBasePlanner::DoMouseWheelDown(int Lines) {
    SetTopRow(FTopRow + Lines);
}

void TSPBasePlanner::DoMouseWheelUp(int Lines) {
    if (FTopRow > 0) SetTopRow(FTopRow - Lines);
}

// The event is accepted even if nothing scrolls, so the wheel doesn't move a parent instead. While
// an item is being edited the wheel does nothing.
void TSPBasePlanner::wheelEvent(QWheelEvent* Event) {
    Event->accept();
    if (Editing()) return;
    // Fine-grained wheels send parts of a notch: a step per 120 units.
    FWheelDelta += Event->angleDelta().y();
    // Division cuts towards zero in both directions and the remainder waits for the next event:
    // three events of -50 make -150, one step down, and leave -30.
    const int steps = FWheelDelta / 120;
    if (steps == 0) return;
    FWheelDelta -= steps * 120;
    int lines = QApplication::wheelScrollLines();
    if (lines == 0) lines = 1;
    if (lines < 0) lines = 6;
    if (steps < 0)
        DoMouseWheelDown(lines * -steps);
    else
        DoMouseWheelUp(lines * steps);
}

// --- Painting --------------------------------------------------------------

void TSPBasePlanner::FillThemed(const QRect& Rect) {
    Canvas().fillRect(Rect, ToQColor(clWindow));
}

// Draws the whole view into FBuffer, one part after another. Since FCanvas points to a local
// painter, the Paint methods can draw only while this method runs.
void TSPBasePlanner::PaintBuffer() {
    const qreal dpr = devicePixelRatioF();
    // The image is sized in real pixels and told the ratio, so drawing still uses widget
    // coordinates but stays sharp on dense displays. It is made anew only when the size or the
    // ratio changes.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (FBuffer.size() != pixels || FBuffer.devicePixelRatio() != dpr) {
        FBuffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        FBuffer.setDevicePixelRatio(dpr);
    }
    FBuffer.fill(ToQColor(FColor));
    KeepBarCaches();
    QPainter p(&FBuffer);
    FCanvas = &p;
    const int f = FrameWidth();
    if (f > 0) {
        const QRect outer(0, 0, width(), height());
        DrawEdge(p, outer, ekSunkenOuter, esLeft | esTop | esRight | esBottom);
        if (f > 1) {
            const QRect inner = outer.adjusted(1, 1, -1, -1);
            p.fillRect(QRect(inner.left(), inner.top(), inner.width(), 1), ToQColor(cl3DDkShadow));
            p.fillRect(QRect(inner.left(), inner.top(), 1, inner.height()), ToQColor(cl3DDkShadow));
            p.fillRect(QRect(inner.left(), inner.bottom(), inner.width(), 1), ToQColor(cl3DLight));
            p.fillRect(QRect(inner.right(), inner.top(), 1, inner.height()), ToQColor(cl3DLight));
        }
    }
    // Each part starts with the widget's font and a brush in FColor. The corners, bars and footer
    // fill with the current brush, so without this they would take the colour the previous part
    // left. The pen is not reset.
    auto reset = [&] {
        p.setFont(font());
        p.setBrush(QBrush(ToQColor(FColor), Qt::SolidPattern));
    };
    reset();
    PaintHeader(FHeaderRect);
    reset();
    PaintSubHeader(FSubHeaderRect);
    reset();
    PaintLeftCorner(FHeaderCornerRect);
    if (FBarOnBothSides) {
        reset();
        PaintRightCorner(FHeaderCornerRect2);
    }
    reset();
    PaintLeftBar(FBarRect);
    if (FBarOnBothSides) {
        reset();
        PaintRightBar(FBarRect2);
    }
    reset();
    PaintFooter(FFooterRect);
    reset();
    PaintContent(FContentRect);
    // Cleared before the painter goes out of scope; PaintMoreRects tests this pointer and does
    // nothing when it is null.
    FCanvas = nullptr;
}

// Every paint redraws the full buffer, whatever region was asked for. The rectangles passed to
// update() limit what reaches the screen, not the drawing work.
void TSPBasePlanner::paintEvent(QPaintEvent*) {
    PaintBuffer();
    QPainter p(this);
    p.drawImage(QPoint(0, 0), FBuffer);
}

void TSPBasePlanner::PaintHeader(const QRect& Rect) {
    QPainter& c = Canvas();
    if (FNewLook) {
        const TColor color = (DarkStyleActive() && FColor == clWindow) ? clBtnFace : FColor;
        c.fillRect(Rect, ToQColor(color));
        return;
    }
    FillThemed(Rect);
    DrawEdge(c, Rect, ekRaisedInner, esBottom);
    int top = Rect.y();
    // With grouping and at least two header rows, the column captions move into the lowest line
    // and an etched line separates it from the band above, where nothing is drawn here.
    if (FGroupBy != grNone && FResources.Count() > 0 && FHeaderRows >= 2) {
        top = PlannerBottom(Rect) - (FLineHeight + 7);
        DrawEdge(c, PlannerRect(Rect.x(), top, PlannerRight(Rect), top + 2), ekEtched, esTop);
    }
    const bool rtl = isRightToLeft();
    c.setPen(ToQColor(clWindowText));
    for (int i = 0; i < FColumns.Count(); ++i) {
        const TSPPlannerColumn* col = FColumns.Items(i);
        const int left = rtl ? col->Left() - 1 : col->Left(), right = rtl ? col->Right() : col->Right() + 1;
        const QRect text = PlannerRect(left + 2, top + 3, right - 2, PlannerBottom(Rect) - 3);
        c.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, col->Header());
        // Separators go between columns only, on the side facing the next one, which is the left
        // side from right to left.
        if (i < FColumns.Count() - 1)
            DrawEdge(c, PlannerRect(col->Left(), top, col->Right(), PlannerBottom(Rect)), ekEtched,
                     rtl ? esLeft : esRight);
    }
}

void TSPBasePlanner::PaintSubHeader(const QRect& Rect) {
    QPainter& c = Canvas();
    c.setPen(QPen(Qt::gray, 0, Qt::SolidLine));
    if (FNewLook)
        c.fillRect(Rect, ToQColor((DarkStyleActive() && FColor == clWindow) ? clBtnFace : FColor));
    else
        FillGradient(c, Rect, clBtnFace, clBtnShadow, true);
    const int count = FColumns.Count();
    // Columns are highlighted here when no item is selected and the selection lies wholly in row
    // -1, the subheader. The column range is limited to existing columns, because the selection
    // can outlast a change in their number.
    if (SelectedCount() == 0 && FSelection.top() == -1 && FSelection.bottom() == -1) {
        const int from = std::max(0, std::min(FSelection.left(), FSelection.right()));
        const int to = std::min(count - 1, std::max(FSelection.left(), FSelection.right()));
        for (int i = from; i <= to; ++i) {
            const TSPPlannerColumn* col = FColumns.Items(i);
            if (FNewLook)
                c.fillRect(PlannerRect(col->Left(), Rect.y(), col->Right(), PlannerBottom(Rect)),
                           ToQColor(SelectionColor()));
            else
                c.fillRect(PlannerRect(col->Left(), Rect.y(), col->Right(), PlannerBottom(Rect) - 1), Qt::white);
        }
    }
    if (!FNewLook) {
        const bool rtl = isRightToLeft();
        for (int i = 0; i + 1 < count; ++i) {
            const TSPPlannerColumn* col = FColumns.Items(i);
            const int x = rtl ? col->Left() : col->Right() - 1;
            c.fillRect(QRect(x, Rect.y(), 1, Rect.height()), Qt::gray);
        }
    }
}

void TSPBasePlanner::PaintLeftCorner(const QRect& Rect) {
    QPainter& c = Canvas();
    if (FNewLook) {
        c.fillRect(Rect, c.brush());
        return;
    }
    FillThemed(Rect);
    DrawEdge(c, Rect, ekRaisedInner, esBottom);
    if (isRightToLeft())
        DrawEdge(c, Rect, ekSunkenOuter, esLeft);
    else
        DrawEdge(c, Rect, ekRaisedInner, esRight);
}

void TSPBasePlanner::PaintRightCorner(const QRect& Rect) {
    QPainter& c = Canvas();
    if (FNewLook) {
        c.fillRect(Rect, c.brush());
        return;
    }
    FillThemed(Rect);
    DrawEdge(c, Rect, ekRaisedInner, esBottom);
    if (isRightToLeft())
        DrawEdge(c, Rect, ekRaisedInner, esRight);
    else
        DrawEdge(c, Rect, ekSunkenOuter, esLeft);
}

void TSPBasePlanner::PaintLeftBar(const QRect& Rect) {
    QPainter& c = Canvas();
    c.fillRect(Rect, c.brush());
    if (FNewLook) {
        const QColor line = ToQColor(DarkStyleActive() ? StyleColor(scGrid) : TColor(0xC8C8C8));
        c.fillRect(QRect(PlannerRight(Rect) - 1, Rect.y(), 1, Rect.height()), line);
    } else if (isRightToLeft()) {
        DrawEdge(c, Rect, ekSunkenOuter, esLeft);
    } else {
        DrawEdge(c, Rect, ekRaisedInner, esRight);
    }
}

void TSPBasePlanner::PaintRightBar(const QRect& Rect) {
    QPainter& c = Canvas();
    c.fillRect(Rect, c.brush());
    if (FNewLook) {
        const QColor line = ToQColor(DarkStyleActive() ? StyleColor(scGrid) : TColor(0xC8C8C8));
        c.fillRect(QRect(Rect.x(), Rect.y(), 1, Rect.height()), line);
    } else if (isRightToLeft()) {
        DrawEdge(c, Rect, ekRaisedInner, esRight);
    } else {
        DrawEdge(c, Rect, ekSunkenOuter, esLeft);
    }
}

void TSPBasePlanner::PaintContent(const QRect& Rect) {
    QPainter& c = Canvas();
    if (FColumns.Count() == 0) {
        FillThemed(Rect);
        return;
    }
    for (int i = 0; i < FColumns.Count(); ++i) {
        const TSPPlannerColumn* col = FColumns.Items(i);
        const QRect cell = PlannerRect(col->Left() + 1, Rect.y(), col->Right(), PlannerBottom(Rect));
        if (col->BackColor() != clNone)
            c.fillRect(cell, ToQColor(col->BackColor()));
        else
            FillThemed(cell);
        DrawEdge(c, PlannerRect(col->Left(), Rect.y(), col->Right(), PlannerBottom(Rect)), ekEtched, esRight);
    }
    c.setBrush(QBrush(ToQColor(FColor), Qt::SolidPattern));
}

void TSPBasePlanner::PaintFooter(const QRect& Rect) {
    QPainter& c = Canvas();
    c.fillRect(Rect, c.brush());
    DrawEdge(c, Rect, ekEtched, esTop);
}

// The subheader is included because its cells, row -1, also show the selection.
void TSPBasePlanner::InvalidateContent() {
    update(FContentRect);
    update(FSubHeaderRect);
}

// --- Cells and hit testing -----------------------------------------------

bool TSPBasePlanner::IsValidCell(int ACol, int ARow) const {
    if (ACol < 0 || ACol >= FColumns.Count()) return false;
    if (ARow < -1 || ARow >= FRowCount) return false;
    return ARow != -1 || FSubHeaderRows != 0;
}

// All four edges at -1 make a rectangle of no size, which contains no point, so hit tests against
// it fail.
QRect TSPBasePlanner::GetSpareRect() const {
    return PlannerRect(-1, -1, -1, -1);
}

void TSPBasePlanner::GetItemRect(TSPDisplayItem*, int, int, QRect& Rect, bool& ExtendsBefore, bool& ExtendsAfter) {
    Rect = PlannerRect(-1, -1, -1, -1);
    ExtendsBefore = ExtendsAfter = false;
}

void TSPBasePlanner::GetItemRectAt(TSPPlanItem* Item, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                                   bool& ExtendsAfter) {
    // FindDisplayItem can answer null, as it does here, so an override of GetItemRect has to cope
    // with a null item.
    GetItemRect(FindDisplayItem(Item, ACol, ARow), ACol, ARow, Rect, ExtendsBefore, ExtendsAfter);
}

TSPItemHit TSPBasePlanner::GetItemHit(TSPPlanItem*, QPoint) {
    return ihNone;
}

// A time of -1 for both ends stands for a cell without times.
void TSPBasePlanner::GetCellTimes(int, int, TDateTime& StartTime, TDateTime& EndTime) {
    StartTime = -1;
    EndTime = -1;
}

bool TSPBasePlanner::IsItemVisible(TSPPlanItem*) {
    return true;
}

QRect TSPBasePlanner::GetEditRect(TSPPlanItem*, int, int) {
    return QRect(0, 0, 0, 0);
}

// An open edit is closed with false, because the columns its cell belongs to are being replaced.
void TSPBasePlanner::RebuildColumns() {
    EndEdit(false);
    DisplayItemsRebuilt();
    update();
}

TSPPlannerResource* TSPBasePlanner::GetResourceAt(int, int) {
    return nullptr;
}

bool TSPBasePlanner::CanModify() {
    return FSource && FSource->CanModify() && !FReadOnly;
}

TSPPlanItem* TSPBasePlanner::FindItemAtPos(int, int) {
    return nullptr;
}

TSPDisplayItem* TSPBasePlanner::FindDisplayItem(TSPPlanItem*, int, int) {
    return nullptr;
}

void TSPBasePlanner::DoInsertItem(TSPPlanItem* Item) {
    if (OnInsertItem) OnInsertItem(this, Item);
}

// Returns whether the handler drew the item. The flag starts as true, so a handler that wants the
// normal drawing has to set it to false; without a handler the answer is false.
bool TSPBasePlanner::DoDrawItem(TSPPlanItem* Item, QPainter& Canvas, const QRect& ItemRect, bool ExtendsBefore,
                                bool ExtendsAfter, bool Selected, bool Highlighted, const QRect& ClipRect) {
    if (!OnDrawItem) return false;
    bool drawn = true;
    OnDrawItem(this, Item, Canvas, ItemRect, ExtendsBefore, ExtendsAfter, Selected, Highlighted, ClipRect, drawn);
    return drawn;
}

// Outside the content and subheader the answer is column -1, row -2, and CellRect is left
// untouched. In the subheader the row is -1, and below the last row it is FRowCount. Callers pass
// the result through IsValidCell before they use it as a cell.
void TSPBasePlanner::GetCellAtPos(int X, int Y, int& ACol, int& ARow, QRect& CellRect) {
    ACol = -1;
    ARow = -2;
    const bool inContent = FContentRect.contains(X, Y), inSub = FSubHeaderRect.contains(X, Y);
    if (!inContent && !inSub) return;
    int colL = 0, colR = 0;
    for (int i = 0; i < FColumns.Count(); ++i) {
        const TSPPlannerColumn* col = FColumns.Items(i);
        // Both ends count: a boundary pixel belongs to the left column.
        if (col->Left() <= X && X <= col->Right()) {
            ACol = i;
            colL = col->Left();
            colR = col->Right();
            break;
        }
    }
    if (inSub) {
        ARow = -1;
        CellRect = PlannerRect(colL, FSubHeaderRect.y(), colR, PlannerBottom(FSubHeaderRect));
        return;
    }
    int y = FContentRect.y();
    // The first row drawn is FTopRow, so the search starts there at the content's top edge. A
    // boundary pixel belongs to the upper row: with the top at 100 and rows of 25, Y 125 is still
    // in the first row and 126 in the next.
    for (int r = FTopRow; r < FRowCount; ++r) {
        const int bottom = y + FRowHeights[size_t(r)];
        CellRect = PlannerRect(colL, y, colR, bottom);
        if (bottom >= Y) {
            ARow = r;
            return;
        }
        y = bottom;
    }
    ARow = FRowCount;
}

void TSPBasePlanner::GetCellAtPos(int X, int Y, int& ACol, int& ARow) {
    QRect cell;
    GetCellAtPos(X, Y, ACol, ARow, cell);
}

// --- Selection -------------------------------------------------------------

void TSPBasePlanner::SetSelection(const QRect& Value) {
    const QRect old = FSelection;
    int L = Value.left(), T = Value.top(), R = Value.right(), B = Value.bottom();
    // In horizontal flow the row decides and the column matters only within one row. From column
    // 4, row 2 to column 1, row 5 the ends stay as they are, although right is less than left.
    // Vertical flow does the same with columns first.
    if (FSelectionFlow == sfHorizontal) {
        if (B < T) {
            std::swap(L, R);
            std::swap(T, B);
        }
        if (T == B && R < L) std::swap(L, R);
    } else {
        if (R < L) {
            std::swap(L, R);
            std::swap(T, B);
        }
        if (L == R && B < T) std::swap(T, B);
    }
    FSelection.setCoords(L, T, R, B);
    if (FSelection == old) return;
    // Scrolls the first end into view; a selection in the subheader, row -1, scrolls nothing. With
    // 10 visible rows, top row 10 and T 25, the new top is 25 - 9 = 16, which makes row 25 the
    // last one shown.
    if (T >= 0) {
        const int visible = VisibleRowCount();
        if (T < FTopRow)
            SetTopRow(T);
        else if (T - (visible - 1) > FTopRow)
            SetTopRow(T - (visible - 1));
    }
    InvalidateContent();
}

// Numbers the cells in flow order and tests whether this one lies between the ends. With 7 columns
// in horizontal flow, column 4, row 2 is 18 and column 1, row 5 is 36, so the rest of row 2, rows
// 3 and 4 and two cells of row 5 are selected.
bool TSPBasePlanner::IsCellSelected(int ACol, int ARow) const {
    auto number = [this](int Col, int Row) {
        return FSelectionFlow == sfHorizontal ? qint64(Row) * FColumns.Count() + Col
                                              : qint64(Col) * FRowCount + Row;
    };
    const qint64 n = number(ACol, ARow);
    const qint64 a = number(FSelection.left(), FSelection.top()), b = number(FSelection.right(), FSelection.bottom());
    return std::min(a, b) <= n && n <= std::max(a, b);
}

// The list keeps the order of selection and the set answers lookups. Every change has to be made
// to both, or a selected item would look unselected.
void TSPBasePlanner::SetSelectedItems(std::vector<TSPPlanItem*> Items) {
    FSelectedItems = std::move(Items);
    FSelectedSet.clear();
    FSelectedSet.insert(FSelectedItems.begin(), FSelectedItems.end());
}

void TSPBasePlanner::ClearSelected() {
    FSelectedItems.clear();
    FSelectedSet.clear();
}

void TSPBasePlanner::AddToSelected(TSPPlanItem* Item) {
    FSelectedItems.push_back(Item);
    FSelectedSet.insert(Item);
    update();
}

void TSPBasePlanner::ToggleSelected(TSPPlanItem* Item) {
    // erase returns 1 if the item was selected, and then the list holds it too, so the find below
    // succeeds. Nothing is repainted here; MouseDown does that after the call.
    if (FSelectedSet.erase(Item)) {
        FSelectedItems.erase(std::find(FSelectedItems.begin(), FSelectedItems.end(), Item));
    } else {
        FSelectedItems.push_back(Item);
        FSelectedSet.insert(Item);
    }
}

// Direction uses the codes of PlannerFocusDirection, 0 to 7: left, right, up, down, page up, page
// down, home, end. A move that finds no valid cell leaves the focus and the selection as they
// were.
void TSPBasePlanner::MoveFocus(int Direction, bool Extend) {
    int col = FFocusCol, row = FFocusRow;
    const int count = FColumns.Count();
    const bool overflow = GetRowsHeight() > FContentRect.height();
    const int h0 = FRowHeights.empty() ? 0 : FRowHeights[0];
    const int page = (overflow && h0 > 0) ? std::max(1, std::max(0, FContentRect.height()) / h0) : FRowCount;
    const int minRow = FSubHeaderRows > 0 ? -1 : 0;
    const bool rtl = isRightToLeft();
    bool forward = true, wrap = true;
    switch (Direction) {
    case 0:
        // Columns run from the right in a right-to-left layout, so the left key goes to the next
        // column there, and a wrap goes forward.
        col += rtl ? 1 : -1;
        forward = rtl;
        break;
    case 1:
        col += rtl ? -1 : 1;
        forward = !rtl;
        break;
    case 2:
        --row;
        forward = false;
        // In horizontal flow, up and down stop at the grid's edge. In other flows they carry on in
        // the neighbouring column.
        wrap = FSelectionFlow != sfHorizontal;
        break;
    case 3:
        ++row;
        wrap = FSelectionFlow != sfHorizontal;
        break;
    case 4:
        // A page moves by one row less than it holds, so one row stays in common: with a page of
        // 10, row 20 goes up to 11 or down to 29. From the subheader, row -1, page up goes
        // nowhere.
        if (row >= 0) row = std::max(0, row + 1 - page);
        wrap = false;
        break;
    case 5:
        row = std::min(row + page - 1, FRowCount - 1);
        wrap = false;
        break;
    case 6:
        col = 0;
        row = 0;
        break;
    case 7:
        col = count - 1;
        row = FRowCount - 1;
        forward = false;
        break;
    default:
        return;
    }
    if (wrap && !IsValidCell(col, row)) {
        // Steps on in flow order until a cell is valid or the grid ends. In vertical flow with 48
        // rows and a subheader, down from column 2, row 47 leads to column 3, row -1. In
        // horizontal flow with 7 columns, right from column 6, row 2 leads to column 0, row 3.
        do {
            if (FSelectionFlow == sfVertical) {
                if (forward) {
                    if (++row >= FRowCount) {
                        row = minRow;
                        ++col;
                    }
                } else if (--row < minRow) {
                    row = FRowCount - 1;
                    --col;
                }
            } else if (forward) {
                if (++col >= count) {
                    col = 0;
                    ++row;
                }
            } else if (--col < 0) {
                col = count - 1;
                --row;
            }
        } while (!IsValidCell(col, row) && col < count && row < FRowCount && col >= 0 && row >= minRow);
    }
    if (!IsValidCell(col, row) || (col == FFocusCol && row == FFocusRow)) return;
    FFocusCol = col;
    FFocusRow = row;
    // With Extend the start cell stays, so the selection grows or shrinks between it and the new
    // focus.
    if (!Extend) {
        FStartSelectCol = col;
        FStartSelectRow = row;
    }
    QRect selection;
    selection.setCoords(FStartSelectCol, FStartSelectRow, FFocusCol, FFocusRow);
    SetSelection(selection);
    // SetSelection brings the first end into view, but when extending downwards the focus is the
    // other end. This second step scrolls to the focus itself.
    if (FFocusRow >= 0) {
        const int visible = VisibleRowCount();
        if (FFocusRow < FTopRow)
            SetTopRow(FFocusRow);
        else if (overflow && FFocusRow >= FTopRow + visible)
            SetTopRow(FFocusRow - visible + 1);
    }
}

// --- Days --------------------------------------------------------------------

bool TSPBasePlanner::IsDateVisible(TDateTime Date) const {
    // Bit 0 is Monday and bit 6 Sunday, so 31 shows Monday to Friday.
    return (FVisibleDays >> (Date.ISODayOfWeek() - 1)) & 1;
}

// Turns a day offset from StartDate into a position among visible days. With Monday to Friday
// shown and a Monday start, offset 7 gives 5 and offset -3, the Friday before, gives -1. A hidden
// day gives -1 for an offset from 0 up and 1 for a negative one, signs that no visible day on that
// side has.
int TSPBasePlanner::RealToVisible(TDateTime StartDate, int Index) const {
    const double start = std::floor(StartDate.Value());
    auto visible = [&](int Offset) { return IsDateVisible(start + Offset); };
    // Visible days among the offsets From … To, a week at a time.
    auto countVisible = [&](int From, int To) {
        const int n = To - From + 1;
        // Any seven days in a row hold each weekday once, so whole weeks count by the number of
        // set bits and at most six days are tested singly.
        int k = (n / 7) * std::popcount(unsigned(FVisibleDays & 127));
        for (int d = From + (n / 7) * 7; d <= To; ++d)
            k += visible(d);
        return k;
    };
    if (Index >= 0) return visible(Index) ? countVisible(0, Index) - 1 : -1;
    return visible(Index) ? -countVisible(Index, -1) : 1;
}

// The reverse of RealToVisible for visible days: with Monday to Friday and a Monday start, 5 gives
// 7 and -1 gives -3, past Sunday and Saturday.
int TSPBasePlanner::VisibleToReal(TDateTime StartDate, int Index) const {
    const double start = std::floor(StartDate.Value());
    if (Index >= 0) {
        int k = -1;
        for (int d = 0;; ++d)
            if (IsDateVisible(start + d) && ++k == Index) return d;
    }
    int d = 0;
    for (int passed = 0; passed < -Index;)
        if (IsDateVisible(start + --d)) ++passed;
    return d;
}

bool TSPBasePlanner::IsHolidayDate(TDateTime Date) {
    // A day outside the work days is a holiday without asking the handler, so the handler can add
    // holidays but can't turn such a day into a work day.
    if (!((FWorkDays >> (Date.ISODayOfWeek() - 1)) & 1)) return true;
    bool holiday = false;
    if (OnIsHolidayDate) OnIsHolidayDate(this, Date, holiday);
    return holiday;
}

// --- More-rects and weather icons ---------------------------------------------

TSPMoreRect* TSPBasePlanner::MoreRectAt(const QRect& CellRect, TDateTime Date) {
    // One mark per cell, found by the cell's top left corner. The cast to quint32 keeps a negative
    // y from spreading its sign bits over the half that holds x.
    const qint64 key = (qint64(CellRect.x()) << 32) ^ qint64(quint32(CellRect.y()));
    // A reference into the map: a missing corner is entered as null, and storing the new mark
    // through the reference fills that entry. The marks are owned one by one, so these pointers
    // stay valid while the list grows.
    TSPMoreRect*& found = FMoreRectByCorner[key];
    if (!found) {
        auto mark = std::make_unique<TSPMoreRect>();
        mark->CellRect = CellRect;
        mark->Date = Date;
        mark->Parent = this;
        const int bottom = PlannerBottom(CellRect);
        // Fixed pixels: the mark does not scale with the display density.
        if (OnDrawMoreRect)
            mark->Rect = CellRect;
        else if (isRightToLeft())
            mark->Rect = PlannerRect(PlannerRight(CellRect) - 15, bottom - 9, PlannerRight(CellRect), bottom);
        else
            mark->Rect = PlannerRect(CellRect.x(), bottom - 9, CellRect.x() + 15, bottom);
        found = mark.get();
        FMoreRects.push_back(std::move(mark));
    }
    return found;
}

bool TSPBasePlanner::AddToMoreRect(const QRect& CellRect, TDateTime Date, TSPDisplayItem* DisplayItem) {
    return AddToMoreRect(MoreRectAt(CellRect, Date), DisplayItem);
}

bool TSPBasePlanner::AddToMoreRect(TSPMoreRect* Mark, TSPDisplayItem* DisplayItem) {
    // An item no mark of this paint lists yet is new to this one too; only
    // an item hidden in several cells needs the mark's own check.
    if (DisplayItem->FMorePaint == FMorePaint &&
        (DisplayItem->FLastMoreRect == Mark || Mark->Contains(DisplayItem)))
        return false;
    // The test above has shown the item to be new here, so no second check is needed. The stamp
    // then makes IsInMoreRect true until ClearMoreRects takes a new paint number, and
    // FLastMoreRect answers a repeat on the same mark without a search.
    Mark->AppendNew(DisplayItem);
    DisplayItem->FMorePaint = FMorePaint;
    DisplayItem->FLastMoreRect = Mark;
    return true;
}

bool TSPBasePlanner::IsInMoreRect(const TSPDisplayItem* DisplayItem) const {
    return DisplayItem && DisplayItem->FMorePaint == FMorePaint;
}

TSPMoreRect* TSPBasePlanner::MoreRect(int X, int Y) const {
    for (const auto& mark : FMoreRects)
        if (mark->Rect.contains(X, Y)) return mark.get();
    return nullptr;
}

void TSPBasePlanner::PaintMoreRects() {
    if (!OnDrawMoreRect || !FCanvas) return;
    for (const auto& mark : FMoreRects) {
        // The handler receives both rectangles by reference. It gets copies, so that changing them
        // can't move the mark MoreRect uses for hit testing.
        QRect r = mark->Rect, icon = mark->Rect;
        OnDrawMoreRect(this, TDateTime(double(mark->MoreItems().size())), *FCanvas, r, icon);
    }
}

void TSPBasePlanner::ClearWeatherIcons() {
    FWeatherIconRects.clear();
    FWeatherIconDates.clear();
}

void TSPBasePlanner::DrawItemIcons(QRect& R, TImageList* Images, const TSPPlanIcons* Icons, bool AtEnd) {
    ::DrawItemIcons(Canvas(), R, Images, Icons, AtEnd, OnDrawIcon, this);
}

void TSPBasePlanner::DrawMoreArrow(const QRect& Rect) {
    ::DrawMoreArrow(Canvas(), Rect, isRightToLeft());
}

// Rectangles and dates are two lists paired by index, so they are added to and cleared together.
// DateOfWeatherIcon answers 0 for a point on no icon.
void TSPBasePlanner::AddWeatherIcon(const QRect& Rect, TDateTime Date) {
    FWeatherIconRects.push_back(Rect);
    FWeatherIconDates.push_back(Date);
}

TDateTime TSPBasePlanner::DateOfWeatherIcon(QPoint Pt) const {
    for (size_t i = 0; i < FWeatherIconRects.size(); ++i)
        if (FWeatherIconRects[i].contains(Pt)) return FWeatherIconDates[i];
    return 0;
}

// --- Mouse and keyboard --------------------------------------------------------

void TSPBasePlanner::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool DoubleClick) {
    FLastMouseDownPos = QPoint(X, Y);
    FCornerButtonPressed = false;
    if (!DoubleClick) setFocus(Qt::MouseFocusReason);
    int col, row;
    GetCellAtPos(X, Y, col, row);
    ItemToEditCol = col;
    ItemToEditRow = row;
    // A mark covers the item beneath it only if clicks on marks have a handler; otherwise the
    // press goes to the item.
    if (OnMoreRectClicked && MoreRect(X, Y)) {
        FItemUnderMouse = nullptr;
        FDisplayItemUnderMouse = nullptr;
    } else {
        FItemUnderMouse = FindItemAtPos(X, Y);
    }
    if (Editing() && EditedItem != FItemUnderMouse) EndEdit(true);
    ItemToEdit = nullptr;
    const bool ctrl = Shift & Qt::ControlModifier, shift = Shift & Qt::ShiftModifier;
    // Read again from the member after EndEdit: storing the edit can refill the source, and
    // SourceChanged clears the member if the item has gone.
    if (TSPPlanItem* item = FItemUnderMouse) {
        if (OnCornerButtonClick && item->CornerButtonRect.contains(X, Y)) {
            FCornerButtonPressed = true;
            // The press on a corner button leaves the selection alone and skips OnMouseDown. While
            // FCornerButtonPressed is set, moves are ignored too; the button's click comes with
            // the release.
            return;
        }
        const TSPItemHit hit = GetItemHit(item, QPoint(X, Y));
        TSPItemResize resize = irNone;
        if (FAllowResize) {
            const bool rtl = isRightToLeft();
            switch (hit) {
            case ihLeft:
                // Left and right follow the reading direction: the left edge of an item is its end
                // in a right-to-left layout.
                resize = rtl ? irEnd : irStart;
                break;
            case ihTop:
                resize = irStart;
                break;
            case ihRight:
                resize = rtl ? irStart : irEnd;
                break;
            case ihBottom:
                resize = irEnd;
                break;
            default:
                break;
            }
        }
        if (ctrl && resize == irNone) {
            ToggleSelected(item);
            FLastClickedItem = item;
        } else if (shift && resize == irNone) {
            TSPCustomSource* source = FSource;
            if (!source || !FLastClickedItem || !source->Contains(FLastClickedItem)) {
                SetSelectedItems({item});
                FLastClickedItem = item;
            } else {
                // Takes the items lying wholly within the span of both clicked items. After 9 to
                // 10, a Shift click on 13 to 14 selects what fits into 9 to 14, but not an item
                // from 8:30 to 9:30. FLastClickedItem stays, so a further Shift click measures
                // from the same item.
                const double lo = std::min(item->StartTime().Value(), FLastClickedItem->StartTime().Value());
                const double hi = std::max(item->EndTime().Value(), FLastClickedItem->EndTime().Value());
                std::vector<TSPPlanItem*> range;
                for (int i = 0; i < source->Count(); ++i) {
                    TSPPlanItem* candidate = source->Items(i);
                    if (candidate->StartTime().Value() >= lo && candidate->EndTime().Value() <= hi)
                        range.push_back(candidate);
                }
                SetSelectedItems(std::move(range));
            }
        } else {
            // With any button but the right one, just the pressed item ends up selected. A right
            // press on an item already selected keeps the whole group; on an unselected item
            // without Shift or Ctrl it clears the others first.
            if (Button != Qt::RightButton && (resize != irNone || !shift)) ClearSelected();
            if (!shift && !ctrl && !IsItemSelected(item)) ClearSelected();
            if (!IsItemSelected(item)) {
                FSelectedItems.push_back(item);
                FSelectedSet.insert(item);
            }
            EndEdit(true);
            FItemResize = resize;
            FItemHit = hit;
            FLastClickedItem = item;
        }
        // The cell under the item becomes both focus and start, so key moves continue from the
        // clicked place.
        FStartSelectCol = FFocusCol = col;
        FStartSelectRow = FFocusRow = row;
        QRect cell;
        cell.setCoords(col, row, col, row);
        SetSelection(cell);
        InvalidateContent();
    } else {
        if (SelectedCount() > 0) InvalidateContent();
        ClearSelected();
        if (IsValidCell(col, row)) {
            FFocusCol = col;
            FFocusRow = row;
            // With Shift the old start cell stays and the selection stretches to the pressed cell.
            // The order of the ends doesn't matter, as SetSelection sorts them.
            if (!shift) {
                FStartSelectCol = col;
                FStartSelectRow = row;
            }
            QRect selection;
            selection.setCoords(col, row, FStartSelectCol, FStartSelectRow);
            SetSelection(selection);
        } else {
            InvalidateContent();
        }
    }
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TSPBasePlanner::mousePressEvent(QMouseEvent* Event) {
    const QPoint pt = Event->position().toPoint();
    FDoubleClicked = false;
    FGestureEnded = false;
    // Only a plain press records the part it hit.
    FItemHit = ihNone;
    FLeftPressed = Event->button() == Qt::LeftButton;
    MouseDown(Event->button(), Event->modifiers(), pt.x(), pt.y(), false);
}

void TSPBasePlanner::mouseDoubleClickEvent(QMouseEvent* Event) {
    const QPoint pt = Event->position().toPoint();
    // The release after a double click clicks nothing.
    FDoubleClicked = true;
    FGestureEnded = false;
    FLeftPressed = Event->button() == Qt::LeftButton;
    if (Event->button() == Qt::LeftButton) {
        // A double click never starts editing.
        ItemToEdit = nullptr;
        FClickTimer.stop();
        // Called before MouseDown, so the handler still sees the item and selection left by the
        // first press.
        if (OnDblClick) OnDblClick(this);
    }
    MouseDown(Event->button(), Event->modifiers(), pt.x(), pt.y(), true);
}

// Without the left button this tracks the hovered item and the cursor. With it, the move stretches
// the cell selection if no item is selected, or else drags the selected items until the gesture is
// marked as ended.
void TSPBasePlanner::mouseMoveEvent(QMouseEvent* Event) {
    if (FCornerButtonPressed) return;
    const QPoint pt = Event->position().toPoint();
    const int X = pt.x(), Y = pt.y();
    int col, row;
    GetCellAtPos(X, Y, col, row);
    TrackHotMoreRect(X, Y);
    if (!(Event->buttons() & Qt::LeftButton)) {
        TSPPlanItem* item = nullptr;
        if (OnMoreRectClicked && MoreRect(X, Y))
            FDisplayItemUnderMouse = nullptr;
        else
            item = FindItemAtPos(X, Y);
        if (item != FItemUnderMouse) {
            FItemUnderMouse = item;
            QToolTip::hideText();
            InvalidateContent();
        } else if (item && !item->CornerButtonRect.isEmpty()) {
            InvalidateContent();
        }
        ChooseCursor(X, Y);
    } else if (SelectedCount() == 0) {
        if (IsValidCell(col, row)) {
            FFocusCol = col;
            FFocusRow = row;
            QRect selection;
            selection.setCoords(FStartSelectCol, FStartSelectRow, col, row);
            SetSelection(selection);
        }
    } else if (!FGestureEnded) {
        ItemMouseMove(Event->modifiers(), X, Y);
    }
    if (OnMouseMove) OnMouseMove(this, Event->modifiers(), X, Y);
}

void TSPBasePlanner::TrackHotMoreRect(int X, int Y) {
    // Only the host's markers have a hot look; the default arrow has none.
    const TSPMoreRect* mark = OnDrawMoreRect ? MoreRect(X, Y) : nullptr;
    const QRect hot = mark ? mark->Rect : QRect();
    if (hot == FHotMoreRect) return;
    // Kept as a rectangle, not as a pointer to the mark, because marks are freed whenever they are
    // cleared. An equal rectangle on a new mark counts as the same one and causes no repaint.
    FHotMoreRect = hot;
    InvalidateContent();
}

void TSPBasePlanner::leaveEvent(QEvent* Event) {
    QWidget::leaveEvent(Event);
    // The point lies outside the widget and so on no mark, which cools the marker when the pointer
    // leaves.
    TrackHotMoreRect(-1, -1);
}

void TSPBasePlanner::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint pt = Event->position().toPoint();
    const int X = pt.x(), Y = pt.y();
    FCornerButtonPressed = false;
    FinishResize();
    // Worked out before the flags are reset. A click needs the left button to have gone down here
    // by a plain press, so the release after a double click doesn't count.
    const bool click = Event->button() == Qt::LeftButton && FLeftPressed && !FDoubleClicked;
    FDoubleClicked = false;
    FLeftPressed = false;
    FGestureEnded = false;
    if (OnCornerButtonClick && FItemUnderMouse && FItemUnderMouse->CornerButtonRect.contains(X, Y)) {
        OnCornerButtonClick(this, FItemUnderMouse);
        return;
    }
    if (click) Click();
    if (OnMouseUp) OnMouseUp(this, Event->button(), Event->modifiers(), X, Y);
    // Looked up after the handlers: a refill may have rebuilt the marks.
    if (OnMoreRectClicked)
        if (TSPMoreRect* mark = MoreRect(X, Y)) OnMoreRectClicked(mark);
}

namespace {
// The numbers are the Direction codes that MoveFocus switches on, so both must change together. -1
// means the key doesn't move the focus.
int PlannerFocusDirection(int Key) {
    switch (Key) {
    case Qt::Key_Left:
        return 0;
    case Qt::Key_Right:
        return 1;
    case Qt::Key_Up:
        return 2;
    case Qt::Key_Down:
        return 3;
    case Qt::Key_PageUp:
        return 4;
    case Qt::Key_PageDown:
        return 5;
    case Qt::Key_Home:
        return 6;
    case Qt::Key_End:
        return 7;
    default:
        return -1;
    }
}
} // namespace

// Accepting a ShortcutOverride makes Qt deliver the key as a normal key press, so arrows and the
// other focus keys reach keyPressEvent even if a shortcut uses them.
bool TSPBasePlanner::event(QEvent* Event) {
    // The view takes its navigation keys before any shortcut does.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (PlannerFocusDirection(key->key()) >= 0 || key->key() == Qt::Key_Shift) {
            Event->accept();
            return true;
        }
    }
    return QWidget::event(Event);
}

void TSPBasePlanner::keyPressEvent(QKeyEvent* Event) {
    int key = Event->key();
    const Qt::KeyboardModifiers mods = Event->modifiers();
    const int direction = PlannerFocusDirection(key);
    if (direction >= 0) {
        // The keys move the cell focus, and a selected item would hide it: the subheader
        // highlight, for one, needs an empty item selection.
        ClearSelected();
        MoveFocus(direction, mods & Qt::ShiftModifier);
    } else if (key == Qt::Key_Escape) {
        EndEdit(false);
        CancelResize();
    }
    if (OnKeyDown) OnKeyDown(this, key, mods);
    Event->accept();
    // A printable character without Ctrl, Alt or Meta is typed.
    const QString text = Event->text();
    // Keys such as Backspace, Enter and Delete carry text too, with the codes 8, 13 and 127, and
    // must not count as typing.
    if (!text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127 &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        KeyPress(text);
}

// --- Window events -------------------------------------------------------------

void TSPBasePlanner::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // The edit ends before the geometry changes under its editor. The bar, the layout and the rows
    // then follow in that order, as each step reads the result of the one before.
    EndEdit(true);
    PlaceScrollBar();
    UpdateLayout();
    UpdateRowHeights();
    update();
}

void TSPBasePlanner::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        UpdateAreaSizes();
        UpdateRowHeights();
    } else if (Event->type() == QEvent::LayoutDirectionChange) {
        // A new direction mirrors positions but changes no heights, so the rows need no update. A
        // new font, above, changes the line height and so both the areas and the rows.
        PlaceScrollBar();
        UpdateLayout();
        update();
    }
}

void TSPBasePlanner::focusInEvent(QFocusEvent* Event) {
    QWidget::focusInEvent(Event);
    update();
}

void TSPBasePlanner::focusOutEvent(QFocusEvent* Event) {
    QWidget::focusOutEvent(Event);
    update();
}
