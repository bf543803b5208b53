#pragma once
// The owner-drawn tab strip every tabbed surface of the program is built on:
// tabs in one or several rows on any side, a card under each row, an add
// button, a pair of scroll buttons for a single row that does not fit, and a
// row scroll bar with a resizable tab area for bottom strips. It keeps the
// tabs as TVexaTabData records; descendants fill them from their own items.
// Layout is lazy: setters mark it stale and the next paint (or query)
// computes it once.

#include "ui/foundation/tabs/VexaTabColors.h"
#include "ui/foundation/tabs/VexaTabData.h"
#include "ui/foundation/tabs/VexaTabRegionCache.h"

#include "ui/foundation/ImageList.h"
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <memory>

class QTimer;
class QDrag;
class QDragMoveEvent;
class QDropEvent;
class TImageList;
class TVexaTabScroller;
class TVexaTabsScrollBar;
class TChangeMaxLineControl;
class TTabEdit;

#define VEXA_TAB_PROPERTY(Type, Name)                                                                        \
public:                                                                                                      \
    Type Name() const {                                                                                      \
        return F##Name;                                                                                      \
    }                                                                                                        \
    virtual void Set##Name(Type Value);                                                                      \
                                                                                                             \
protected:                                                                                                   \
    Type F##Name

// The MIME type of a tab dragged inside its own control.
inline constexpr const char* VexaTabDragMimeType = "application/x-vexa-tab-drag";

class TVexaCustomTabControl : public QWidget {
    Q_OBJECT
    friend class TVexaTabScroller;
    friend class TChangeMaxLineControl;
    friend class TVexaTabsScrollBar;

public:
    explicit TVexaCustomTabControl(QWidget* Parent = nullptr);
    ~TVexaCustomTabControl() override;

    VEXA_TAB_PROPERTY(bool, AlignTabs) = false;
    VEXA_TAB_PROPERTY(bool, AllowTabDragging) = false;
    VEXA_TAB_PROPERTY(TColor, BackgroundColor) = clBtnFace;
    VEXA_TAB_PROPERTY(bool, BoldCurrentTab) = false;
    VEXA_TAB_PROPERTY(TColor, ButtonColor) = clBtnFace;
    VEXA_TAB_PROPERTY(bool, ShowCard) = true;
    VEXA_TAB_PROPERTY(bool, ShowCardFrame) = true;
    VEXA_TAB_PROPERTY(bool, ShowFullFrame) = true;
    VEXA_TAB_PROPERTY(bool, UseColoredTabs) = false;
    VEXA_TAB_PROPERTY(int, CutCornerSize) = 6;
    VEXA_TAB_PROPERTY(bool, SoftCorners) = false;
    VEXA_TAB_PROPERTY(TColor, FlatColor) = clBtnShadow;
    VEXA_TAB_PROPERTY(int, FlatColorAdjustment) = 0;
    VEXA_TAB_PROPERTY(TVexaImagePosition, ImagePosition) = ipLeft;
    VEXA_TAB_PROPERTY(TVexaHorizontalAlignment, ImageAlignment) = haCenter;
    VEXA_TAB_PROPERTY(TVexaVerticalAlignment, ImageAlignmentVertical) = vaCenter;
    VEXA_TAB_PROPERTY(int, ImageMargin) = 2;
    VEXA_TAB_PROPERTY(bool, HotTrack) = true;
    VEXA_TAB_PROPERTY(TColor, HotTrackColor) = RGBColor(240, 155, 20);
    VEXA_TAB_PROPERTY(TVexaTabHotTrackColorSource, HotTrackColorSource) = htcsTabColor;
    VEXA_TAB_PROPERTY(TVexaHotTrackColorType, HotTrackColorType) = htctActual;
    VEXA_TAB_PROPERTY(TVexaTabHotTrackStyle, HotTrackStyle) = htsTab;
    VEXA_TAB_PROPERTY(int, Margin) = 0;
    VEXA_TAB_PROPERTY(bool, MultiLine) = false;
    VEXA_TAB_PROPERTY(bool, ParentBackgroundColor) = true;
    VEXA_TAB_PROPERTY(int, RowIndent) = 5;
    VEXA_TAB_PROPERTY(int, RowOverlap) = 5;
    VEXA_TAB_PROPERTY(bool, ShowFocusRect) = true;
    VEXA_TAB_PROPERTY(bool, ShowShadow) = true;
    VEXA_TAB_PROPERTY(int, TabOverlap) = -1;
    VEXA_TAB_PROPERTY(TOrientation, TextOrientation) = orHorizontal;
    VEXA_TAB_PROPERTY(int, TabHeight) = 0;
    VEXA_TAB_PROPERTY(int, TabWidth) = 0;
    VEXA_TAB_PROPERTY(bool, TabHints) = false;
    VEXA_TAB_PROPERTY(int, TabIndexDefault) = 0;
    VEXA_TAB_PROPERTY(TVexaTabOrientation, TabOrientation) = toTop;
    VEXA_TAB_PROPERTY(TVexaTabSequence, TabSequence) = tsStandard;
    VEXA_TAB_PROPERTY(TVexaHorizontalAlignment, TextAlignment) = haCenter;
    VEXA_TAB_PROPERTY(TVexaVerticalAlignment, TextAlignmentVertical) = vaCenter;
    VEXA_TAB_PROPERTY(bool, Transparent) = false;
    VEXA_TAB_PROPERTY(bool, UseGradients) = true;
    // The card's colour (the control's own colour).
    VEXA_TAB_PROPERTY(TColor, Color) = clBtnFace;
    VEXA_TAB_PROPERTY(int, DragIndicatorPos) = -1;
    VEXA_TAB_PROPERTY(bool, NewLook) = false;
    VEXA_TAB_PROPERTY(int, MaxLines) = 0;
    VEXA_TAB_PROPERTY(bool, ForSticky) = false;
    VEXA_TAB_PROPERTY(bool, ShowCardFrameWhenTabNotInView) = false;
    VEXA_TAB_PROPERTY(bool, NoTabEdgeLine) = false;
    VEXA_TAB_PROPERTY(bool, NoTabSideCardLine) = false;
    VEXA_TAB_PROPERTY(bool, NoOppSideCardLine) = false;
    VEXA_TAB_PROPERTY(bool, NoRightSideCardLine) = false;
    VEXA_TAB_PROPERTY(bool, NoLeftSideCardLine) = false;
    VEXA_TAB_PROPERTY(bool, NoLeftSideTabsLine) = false;
    VEXA_TAB_PROPERTY(int, EdgeTabOffset) = 0;
    VEXA_TAB_PROPERTY(bool, HighlightSelectedTab) = false;
    VEXA_TAB_PROPERTY(int, AddBtnAdditionalWidth) = 0;

public:
    bool NoHorzLine() const { return FNoTabEdgeLine; }
    void SetNoHorzLine(bool Value) { SetNoTabEdgeLine(Value); }
    TImageList* Images() const { return FImages; }
    virtual void SetImages(TImageList* Value);
    int TabIndex() const { return FTabIndex; }
    virtual void SetTabIndex(int Value);
    TVexaTabColors& TabColors() { return *FTabColors; }
    void SetTabColors(const TVexaTabColors& Value) { FTabColors->Assign(Value); }
    TVexaTextColors& TextColors() { return *FTextColors; }
    void SetTextColors(const TVexaTextColors& Value) { FTextColors->Assign(Value); }
    int HotTrackIndex() const { return FHotTrackIndex; }
    QWidget* ParentForDragMax() const { return FParentForDragMax; }
    void SetParentForDragMax(QWidget* Value) { FParentForDragMax = Value; }
    QString AddButtonHint;
    QString AdditionalHint;
    TTabEdit* TabEditControl() const { return FTabEditControl; }
    int TabRegionCacheSize() const { return FTabRegionCacheSize; }
    virtual void SetTabRegionCacheSize(int Value);
    const TVexaTabRegionCache& TabRegionCache() const { return FTabRegionCache; }
    const TVexaTabDataList& TabDataList() const { return FTabDataList; }
    TVexaTabScroller* Scroller() const { return FScroller; }
    TVexaTabsScrollBar* VScrollBar() const { return FVScrollbar; }
    int VScrollBarPos() const { return FVScrollBarPos; }
    int FirstInView() const { return FFirstInView; }
    bool ScrollerNeeded();
    bool ShowVScrollbar();
    // The drop marker of a tab drag in progress, the drag scroll timer and the
    // row-resizing surface (while one exists).
    QRect DragOverRect() const { return FLastDragOverRect; }
    bool DropMarkerVisible() const { return FMoveTabIndicatorVisible; }
    QTimer* DragScrollTimer() const { return FScrollTimer; }
    TChangeMaxLineControl* ChangeMaxLineSurface() const;
    // The number of layouts computed so far (layout runs once per change).
    int LayoutCount() const { return FLayoutCount; }

    // Events with arguments a handler writes; one handler each.
    TVexaTabChangingEvent OnChanging;
    TVexaGetTextColorEvent OnGetTextColor;
    TVexaPaintBackgroundEvent OnPaintBackground;
    TVexaPaintCardBackgroundEvent OnPaintCardBackground;
    TVexaPaintTabBackgroundEvent OnPaintTabBackground;
    TVexaPaintTabBackgroundEvent OnPaintAddButton;
    TVexaPaintTabBackgroundEvent OnPaintScrollerButton;
    // Plain notifications, also emitted as signals.
    TNotifyEvent OnChange, OnPageChange, OnTabClick, OnScrolledTabs, OnAddButtonClick, OnMaxLinesChanged;
    TVexaTabOrderChangeEvent OnTabOrderChange;
    // Drag events of windows: before and after the control's own handling.
    std::function<void(QObject* Sender, QDragMoveEvent* Event, bool& Accept)> OnDragOver;
    std::function<void(QObject* Sender, QDropEvent* Event)> OnDragDrop;
    // Around a drag of a tab: the owner may add to its data before it runs,
    // and hears of its end, dropped or not.
    std::function<void(QDrag* Drag)> OnStartDrag;
    std::function<void()> OnEndDrag;

    // Queries (they compute a stale layout first).
    int TabAtPos(int X, int Y);
    bool TabIndexInView(int Index);
    int GetExtentOfAllTabs();
    int RowCount();
    int FixedDim();
    QRect AddBtnRect();
    QRect DisplayRect();
    QRect TabClientRect(int Index);
    QRect CardRect(int Row);
    QRect TabStripRect();
    QPoint StripToClient(QPoint P);
    QRegion GetTabRegion(int Index);
    int TabAreaDepth();
    int ScrollOffset();
    bool TabInView(int Index, bool Whole);
    QSize CaptionExtent(const QString& Text, bool Horizontal);
    QSize MeasureTabFace(TVexaTabData& Tab);
    void EnsureLayout();
    void ScrollStrip(bool Forward);

    // A strip laid out by its owner below its page, with no card of its own
    // to hold the page: the control takes the height its rows of tabs need
    // at its width, again whenever the tabs or the width change.
    bool FitHeightToTabs() const { return FFitHeightToTabs; }
    void SetFitHeightToTabs(bool Value);

    // Form building: BeginLoading before the properties are set, Loaded after.
    void BeginLoading() { FLoading = true; }
    virtual void Loaded();
    bool IsLoading() const { return FLoading; }

    virtual void DoChanging(int NewIndex, bool& AllowChange);
    virtual void DoGetTextColor(int ATabIndex, TVexaTextStyle AStyle, TColor& AColor, bool& Handled);
    virtual void TabsChanged();
    virtual void DoTabClick();
    virtual void InvalidateTabs();
    virtual void DoPaintBackground(QPainter& ACanvas, const QRect& ARect, bool& Handled);
    virtual void DoPaintCardBackground(QPainter& ACanvas, int ARow, const QRect& ARect, bool& Handled);
    virtual void DoPaintTabBackground(QPainter& ACanvas, int ATabIndex, const QRect& ARect, bool& Handled);
    virtual void DrawDragIndicator(QPainter& ACanvas, const QRect& ARect);
    virtual void DeleteCurrentTab() {}
    virtual void MoveCurrentTab(int NewIndex) { Q_UNUSED(NewIndex); }
    virtual bool TabsUpdating() { return false; }
    virtual void SetCalcNeeded(bool Value);
    virtual void SetRowExtent(int Value);
    virtual void Change();
    virtual void HideAllTabs() {}
    virtual void ShowAllTabs() {}
    void DoTabOrderChange(int OldIndex, int NewIndex);
    virtual void PageChange();
    // The drop marker's rectangle for a position (empty on an empty strip).
    QRect DropMarkerRect(int Position);
    // The caption font a tab is measured and drawn with.
    QFont CaptionFont(bool Bold) const;
    TColor FlatColorValue() const;
    bool HasAddButton() const { return FNewLook && bool(OnPaintAddButton); }
    bool MaxLinesMode() const;

signals:
    void changed();
    void pageChanged();
    void tabClicked();
    void tabOrderChanged(int OldIndex, int NewIndex);
    void scrolledTabs();
    void addButtonClicked();
    void maxLinesChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    bool event(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

    bool CanChangeTo(int Index);
    // Children are aligned into the display rectangle (the page control's sheets).
    virtual void AlignChildren(const QRect& Rect) { Q_UNUSED(Rect); }
    // The caption is drawn with "&" as accelerator prefix (page control) or literally.
    virtual bool CaptionsUseMnemonics() const { return true; }
    // The page control in the classic look keeps its sheets 3 pixels inside the card.
    virtual bool ShrinkDisplayRect() const { return false; }
    // A caption is being edited in place for this tab.
    virtual bool IsEditingTab(int Index) const {
        Q_UNUSED(Index);
        return false;
    }
    // Places the running in-place edit over the current tab's text area.
    virtual void PlaceTabEdit(const QRect& TextArea, TColor Background, TColor TextColor) {
        Q_UNUSED(TextArea);
        Q_UNUSED(Background);
        Q_UNUSED(TextColor);
    }
    virtual void CommitRunningEdit() {}
    void UpdateScroller();
    void UpdateVScrollBar();
    void UpdateAccelerators();
    void StartDrag();
    // Runs the drag of a tab (a seam for tests, which cannot run a drag loop).
    virtual void ExecDrag(QDrag* Drag);

    TVexaTabDataList FTabDataList;
    int FTabIndex = -1;
    bool FChangingDone = false;
    TTabEdit* FTabEditControl = nullptr;
    QString FTabEditOriginalValue;
    bool FLoading = false;

private:
    bool FFitHeightToTabs = false;
    bool FFitPosted = false;
    void FitHeight();
    // Layout.
    void LayoutTabs();
    int CountRows(const std::vector<int>& Lengths, int BaseLength);
    void JustifyRows();
    int StripLength();
    int AvailableLength(bool ForCounting, int Rows);
    int TabLength(const TVexaTabData& Tab, QSize LargestFace, int Available);
    QSize MinimumFace(bool UseControlFont);
    QSize Spacing() const;
    int ScrollButtonLength();
    int ScrollButtonThickness();
    TTabRect ShiftedRaw(int Index, bool Grow);
    TTabRect MapRect(const TTabRect& R);
    TTabRect CardRectRaw(int Row);
    TTabRect DisplayRectRaw();
    TTabRect AddButtonClientRect();
    bool IsHorz() const { return FTabOrientation == toTop || FTabOrientation == toBottom; }
    int FirstVisible() const;
    int LastVisible() const;
    int HitIndexAt(QPoint P);

    // Painting.
    void PaintCard(QPainter& P, int Row);
    void PaintTab(QPainter& P, int Index);
    void PaintTabBackground(QPainter& P, int Index, const QRect& R);
    void PaintTabFace(QPainter& P, int Index, const QRect& R);
    void PaintOutline(QPainter& P, int Index);
    void PaintHighlightStrip(QPainter& P, int Index, const QRect& R);
    void PaintHotBar(QPainter& P, int Index, const QRect& R, TColor Color);
    void PaintAddButton(QPainter& P);
    void RunCommands(QPainter& P);
    void CardFrameCommands(const TTabRect& C, bool Open, int Row);
    void ClosedFrameCommands(const TTabRect& C);
    TColor TabTextColor(int Index, bool& DrawHotBar, TColor& HotBarColor);

    // Interaction.
    int HotIndexAt(QPoint P);
    void EndHotTracking();
    void WatchTimerTick();
    bool InRowResizeBand(QPoint P);
    int NextSelectable(int From, bool Forward, bool Wrap);
    void SelectByKey(int Index);
    void DragScrollTick();

    TVexaTabColors* FTabColors;
    TVexaTextColors* FTextColors;
    TVexaTabScroller* FScroller = nullptr;
    TVexaTabsScrollBar* FVScrollbar = nullptr;
    QPointer<TChangeMaxLineControl> FChangeMaxLineControl;
    QPointer<TImageList> FImages;
    QPointer<QWidget> FParentForDragMax;
    TVexaTabRegionCache FTabRegionCache;
    int FTabRegionCacheSize = 1;
    bool FCalcNeeded = true;
    std::vector<int> FCommands;
    int FFirstInView = 0;
    int FFixedDimension = 0;
    int FHotTrackIndex = -1;
    QString FOriginalHint;
    TTabRect FPrevDisplayRect{-1, -1, -1, -1};
    int FRowExtent = 1;
    bool FScrollerNeeded = false;
    QFont FTextFont;
    QTimer* FWatchTimer;
    QTimer* FScrollTimer = nullptr;
    int FInitialDelay = 400;
    int FDelay = 300;
    bool FHotTracking = false;
    int FRawDragTabIndex = -1;
    int FRowCount = 0;
    bool FShowVScrollbar = false;
    QRect FLastDragOverRect;
    int FLastMoveTabIndex = -1;
    bool FMoveTabIndicatorVisible = false;
    bool FPaintTabBackgroundHandled = false;
    TTabRect FAddButtonRect;
    int FAddButtonRow = -1;
    int FVScrollBarPos = 0;
    bool FChangeMaxLineArea = false;
    bool FCursorChanged = false;
    QCursor FOriginalCursor;
    bool FDragging = false;
    QPoint FPressPos;
    bool FPressed = false;
    int FLayoutCount = 0;
    bool FOwnDragActive = false;
    bool FInLayout = false;
    std::vector<int> FAcceleratorIds;
    std::vector<int> FAcceleratorTabs;
};
