/*
 * Lays out, paints and operates a strip of tabs on any of the four sides of an optional card.
 * Changes to properties merely mark the layout stale; EnsureLayout recomputes it when a query, a
 * paint or a mouse event needs it. LayoutTabs places tabs in raw strip coordinates, and
 * StripToClient turns these into client coordinates, using FFirstInView as the scroll position.
 * Painting and hit testing share those rectangles. Mouse, keyboard and shortcuts all select
 * through SetTabIndex, which asks CanChangeTo first unless FChangingDone says that this was done,
 * and then reports the change.
 */
#include "ui/foundation/tabs/VexaCustomTabControl.h"

#include "core/utils/DesktopServices.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/tabs/TabAddButton.h"
#include "ui/foundation/tabs/ChangeMaxLineControl.h"
#include "ui/foundation/tabs/VexaTabScroller.h"
#include "ui/foundation/tabs/VexaTabsScrollBar.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcutEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace {

// Tells whether the value really changed, which lets the setters skip a relayout or repaint when
// the same value is assigned again.
template <class T> bool Store(T& Field, T Value) {
    if (Field == Value) return false;
    Field = Value;
    return true;
}

// The caption's lines; a final line break ends the last line.
QStringList CaptionLines(const QString& Text) {
    // Splitting happens at "\r\n" alone, so a lone "\n" stays inside its line. "A\r\nB\r\n" gives
    // the two lines A and B, while an empty text still gives one empty line.
    QStringList Lines = Text.split(QStringLiteral("\r\n"));
    if (Lines.size() > 1 && Lines.last().isEmpty()) Lines.removeLast();
    return Lines;
}

// The line as measured: the first "&" removed unless it is the last character
// (of "&&" one remains).
QString WithoutAccelerator(const QString& Line) {
    // "&Open" becomes "Open" and "A&&B" becomes "A&B". One character at most is removed, so a
    // second "&" further on still counts in the measured width.
    const qsizetype I = Line.indexOf(QLatin1Char('&'));
    if (I < 0 || I == Line.size() - 1) return Line;
    QString S = Line;
    S.remove(I, 1);
    return S;
}

// The accelerator character of a caption ("&" before it), or a null character.
QChar AcceleratorOf(const QString& Caption) {
    // The loop ends one character early because an "&" at the very end has nothing to mark. A
    // doubled "&&" is skipped as a literal character: "R&&D &x" passes the pair and returns X.
    for (qsizetype I = 0; I + 1 < Caption.size(); ++I)
        if (Caption[I] == QLatin1Char('&')) {
            if (Caption[I + 1] == QLatin1Char('&')) {
                ++I;
                continue;
            }
            return Caption[I + 1].toUpper();
        }
    return QChar();
}

bool GradientsPossible() {
    // The static is filled on the first call and kept for the life of the process, so a later
    // change of screen depth has no effect. With no primary screen gradients count as possible.
    static const bool Possible = [] {
        const QScreen* S = QGuiApplication::primaryScreen();
        return !S || S->depth() > 8;
    }();
    return Possible;
}

// The drag data of a tab dragged inside its own control.
class TVexaTabDragData : public QMimeData {
public:
    explicit TVexaTabDragData(TVexaCustomTabControl* Source) : FSource(Source) {
        // The address of the source strip travels as decimal text, so IsOwnDrag can tell strips
        // apart by comparing bytes, without casting the mime data or following the pointer.
        setData(QString::fromLatin1(VexaTabDragMimeType), QByteArray::number(quintptr(Source)));
    }
    TVexaCustomTabControl* FSource;
};

// A drag begun in another strip carries the same format but a different number, so the format
// check alone would not be enough to recognise a drag of this control.
bool IsOwnDrag(const QMimeData* Data, const TVexaCustomTabControl* Control) {
    return Data && Data->hasFormat(QString::fromLatin1(VexaTabDragMimeType)) &&
           Data->data(QString::fromLatin1(VexaTabDragMimeType)) == QByteArray::number(quintptr(Control));
}

} // namespace

TVexaCustomTabControl::TVexaCustomTabControl(QWidget* Parent)
    : QWidget(Parent), FTabColors(new TVexaTabColors(this)), FTextColors(new TVexaTextColors(this)),
      FWatchTimer(new QTimer(this)) {
    resize(300, 100);
    setFocusPolicy(Qt::TabFocus);
    // Without tracking Qt sends moves only while a button is down, and hot tracking, hints and the
    // row resize cursor would not react to a hovering pointer.
    setMouseTracking(true);
    // Promises Qt that paintEvent covers the whole area, so Qt does not erase it first.
    // SetTransparent takes the promise back.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    FTextFont = font();
    FWatchTimer->setInterval(60);
    connect(FWatchTimer, &QTimer::timeout, this, [this] { WatchTimerTick(); });
    if (Parent) FBackgroundColor = FromQColor(Parent->palette().color(QPalette::Window));
}

TVexaCustomTabControl::~TVexaCustomTabControl() {
    FWatchTimer->stop();
    delete FTabColors;
    delete FTextColors;
}

// ---------------------------------------------------------------- properties

#define VEXA_RELAYOUT_SETTER(Type, Name)                                                                     \
    void TVexaCustomTabControl::Set##Name(Type Value) {                                                      \
        if (Store(F##Name, Value)) TabsChanged();                                                            \
    }
// InvalidateTabs keeps the computed layout, so this form suits properties that alter colours or
// lines but no tab's size or place. A property that moves something needs the relayout form above.
#define VEXA_REPAINT_SETTER(Type, Name)                                                                      \
    void TVexaCustomTabControl::Set##Name(Type Value) {                                                      \
        if (Store(F##Name, Value)) InvalidateTabs();                                                         \
    }
// A negative value is ignored and the old one stays, because the range test comes before Store.
#define VEXA_NONNEGATIVE_SETTER(Name)                                                                        \
    void TVexaCustomTabControl::Set##Name(int Value) {                                                       \
        if (Value >= 0 && Store(F##Name, Value)) TabsChanged();                                              \
    }

void TVexaCustomTabControl::SetAlignTabs(bool Value) {
    // Store comes first in the condition, so the value is kept even for a single row. The relayout
    // is limited to multi-line strips because JustifyRows, which reads this flag, returns at once
    // for the others.
    if (Store(FAlignTabs, Value) && FMultiLine) TabsChanged();
}
void TVexaCustomTabControl::SetAllowTabDragging(bool Value) {
    FAllowTabDragging = Value;
}
void TVexaCustomTabControl::SetBackgroundColor(TColor Value) {
    // An explicit colour ends the following of the parent; otherwise the next palette or parent
    // change would overwrite it in changeEvent.
    FParentBackgroundColor = false;
    if (Store(FBackgroundColor, Value)) InvalidateTabs();
}
VEXA_RELAYOUT_SETTER(bool, BoldCurrentTab)
VEXA_REPAINT_SETTER(TColor, ButtonColor)
VEXA_RELAYOUT_SETTER(bool, ShowCard)
VEXA_RELAYOUT_SETTER(bool, ShowCardFrame)
void TVexaCustomTabControl::SetShowFullFrame(bool Value) {
    if (!Store(FShowFullFrame, Value)) return;
    // Together with SetShowShadow this keeps the rule that a shadow implies a full frame. Both
    // write the partner's field directly, since calling each other's setter would lay the strip
    // out twice.
    if (!Value) FShowShadow = false;
    TabsChanged();
}
VEXA_REPAINT_SETTER(bool, UseColoredTabs)
void TVexaCustomTabControl::SetCutCornerSize(int Value) {
    if (Value >= 0) FCutCornerSize = Value;
}
VEXA_RELAYOUT_SETTER(bool, SoftCorners)
void TVexaCustomTabControl::SetFlatColor(TColor Value) {
    if (!Store(FFlatColor, Value)) return;
    // The scroller is handed its frame colour, so an existing one must be told of the change. One
    // that is not created yet gets the current colour in UpdateScroller.
    if (FScroller) FScroller->SetFrameColor(FlatColorValue());
    InvalidateTabs();
}
void TVexaCustomTabControl::SetFlatColorAdjustment(int Value) {
    if (!Store(FFlatColorAdjustment, Value)) return;
    if (FScroller) FScroller->SetFrameColor(FlatColorValue());
    InvalidateTabs();
}
VEXA_RELAYOUT_SETTER(TVexaImagePosition, ImagePosition)
VEXA_RELAYOUT_SETTER(TVexaHorizontalAlignment, ImageAlignment)
VEXA_RELAYOUT_SETTER(TVexaVerticalAlignment, ImageAlignmentVertical)
VEXA_NONNEGATIVE_SETTER(ImageMargin)
void TVexaCustomTabControl::SetHotTrack(bool Value) {
    FHotTrack = Value;
    // The watch timer serves both hot tracking and tab hints, so switching one off stops it only
    // if the other is off as well.
    if (!Value && !FTabHints) FWatchTimer->stop();
}
VEXA_REPAINT_SETTER(TColor, HotTrackColor)
VEXA_REPAINT_SETTER(TVexaTabHotTrackColorSource, HotTrackColorSource)
VEXA_REPAINT_SETTER(TVexaHotTrackColorType, HotTrackColorType)
VEXA_REPAINT_SETTER(TVexaTabHotTrackStyle, HotTrackStyle)
VEXA_NONNEGATIVE_SETTER(Margin)
VEXA_RELAYOUT_SETTER(bool, MultiLine)
void TVexaCustomTabControl::SetParentBackgroundColor(bool Value) {
    FParentBackgroundColor = Value;
    if (Value && parentWidget()) {
        FBackgroundColor = FromQColor(parentWidget()->palette().color(QPalette::Window));
        InvalidateTabs();
    }
}
VEXA_NONNEGATIVE_SETTER(RowIndent)
VEXA_NONNEGATIVE_SETTER(RowOverlap)
VEXA_REPAINT_SETTER(bool, ShowFocusRect)
void TVexaCustomTabControl::SetShowShadow(bool Value) {
    if (!Store(FShowShadow, Value)) return;
    if (Value) FShowFullFrame = true;
    TabsChanged();
}
VEXA_RELAYOUT_SETTER(int, TabOverlap)
void TVexaCustomTabControl::SetTextOrientation(TOrientation Value) {
    if (!Store(FTextOrientation, Value)) return;
    // Rotated text needs a scalable font; the application's font serves.
    if (!FLoading && Value == orVertical && !QFontDatabase::isScalable(FTextFont.family()))
        FTextFont.setFamily(QApplication::font().family());
    TabsChanged();
}
VEXA_RELAYOUT_SETTER(int, TabHeight)
VEXA_NONNEGATIVE_SETTER(TabWidth)
void TVexaCustomTabControl::SetTabHints(bool Value) {
    FTabHints = Value;
    if (!Value && !FHotTrack) FWatchTimer->stop();
}
void TVexaCustomTabControl::SetTabIndexDefault(int Value) {
    FTabIndexDefault = Value;
}
void TVexaCustomTabControl::SetTabOrientation(TVexaTabOrientation Value) {
    if (Store(FTabOrientation, Value) && !FLoading) TabsChanged();
}
VEXA_RELAYOUT_SETTER(TVexaTabSequence, TabSequence)
VEXA_RELAYOUT_SETTER(TVexaHorizontalAlignment, TextAlignment)
VEXA_RELAYOUT_SETTER(TVexaVerticalAlignment, TextAlignmentVertical)
void TVexaCustomTabControl::SetTransparent(bool Value) {
    if (!Store(FTransparent, Value)) return;
    // Qt paints the parent beneath a widget that is not opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, !Value);
    InvalidateTabs();
}
VEXA_REPAINT_SETTER(bool, UseGradients)
VEXA_REPAINT_SETTER(TColor, Color)
VEXA_REPAINT_SETTER(int, DragIndicatorPos)
void TVexaCustomTabControl::SetNewLook(bool Value) {
    // The value is not compared with the old one: setting true again reapplies the flat colour,
    // the tab height and the font size over whatever was assigned in between. Setting false leaves
    // those three as they are.
    FNewLook = Value;
    if (Value) {
        FFlatColor = clScrollBar;
        FTabHeight = ScaleByDPI(24);
        const QFont Menu = QApplication::font("QMenu");
        // A QFont is sized either in pixels or in points, and pixelSize() returns -1 for one sized
        // in points, so the size is copied in the unit the menu font uses.
        if (Menu.pixelSize() > 0)
            FTextFont.setPixelSize(Menu.pixelSize());
        else
            FTextFont.setPointSizeF(Menu.pointSizeF());
    }
    TabsChanged();
}
void TVexaCustomTabControl::SetMaxLines(int Value) {
    // Keeps at least one row's depth free for the card: height 300 with rows of 24 allows 300 / 24
    // - 1 = 11. The limit cannot be applied before the first layout has set FFixedDimension. A
    // result of 0 or less is stored too, and MaxLinesMode reads that as no limit.
    if (FFixedDimension > 0) Value = std::min(Value, height() / FFixedDimension - 1);
    if (Store(FMaxLines, Value)) TabsChanged();
}
VEXA_RELAYOUT_SETTER(bool, ForSticky)
VEXA_REPAINT_SETTER(bool, ShowCardFrameWhenTabNotInView)
VEXA_RELAYOUT_SETTER(bool, NoTabEdgeLine)
VEXA_RELAYOUT_SETTER(bool, NoTabSideCardLine)
VEXA_RELAYOUT_SETTER(bool, NoOppSideCardLine)
VEXA_RELAYOUT_SETTER(bool, NoRightSideCardLine)
VEXA_RELAYOUT_SETTER(bool, NoLeftSideCardLine)
VEXA_RELAYOUT_SETTER(bool, NoLeftSideTabsLine)
VEXA_RELAYOUT_SETTER(int, EdgeTabOffset)
VEXA_REPAINT_SETTER(bool, HighlightSelectedTab)
VEXA_RELAYOUT_SETTER(int, AddBtnAdditionalWidth)

void TVexaCustomTabControl::SetImages(TImageList* Value) {
    if (FImages == Value) return;
    FImages = Value;
    TabsChanged();
}

void TVexaCustomTabControl::SetTabRegionCacheSize(int Value) {
    if (Value == 0 || Value < -1) return;
    FTabRegionCacheSize = Value;
    FTabRegionCache.SetCapacity(Value);
}

void TVexaCustomTabControl::SetCalcNeeded(bool Value) {
    // Setting the flag computes nothing; it asks for a repaint, and paintEvent or an earlier query
    // runs EnsureLayout. Several changes in a row thus cost one layout.
    FCalcNeeded = Value;
    if (Value) InvalidateTabs();
}

void TVexaCustomTabControl::SetRowExtent(int Value) {
    // At least one row is kept even for an empty strip, because TabAreaDepth multiplies by the row
    // count less one.
    FRowExtent = std::max(1, Value);
}

// ---------------------------------------------------------------- events

void TVexaCustomTabControl::DoChanging(int NewIndex, bool& AllowChange) {
    // The running edit is ended before the handler is asked, so this happens even when the handler
    // then refuses the change.
    CommitRunningEdit();
    if (OnChanging) OnChanging(this, NewIndex, AllowChange);
}

void TVexaCustomTabControl::DoGetTextColor(int ATabIndex, TVexaTextStyle AStyle, TColor& AColor,
                                           bool& Handled) {
    // An installed handler replaces the new-look colours below entirely, even if it leaves Handled
    // false; the caller then falls back to its own colour.
    if (OnGetTextColor) {
        OnGetTextColor(this, ATabIndex, AStyle, AColor, Handled);
        return;
    }
    if (!FNewLook) return;
    if (AStyle == tsHotTrack) {
        AColor = RGBColor(49, 157, 213);
    } else {
        const TColor TabColor =
            ATabIndex >= 0 && ATabIndex < FTabDataList.Count() ? FTabDataList[ATabIndex]->Color : clBtnFace;
        // System colours count as the button face here, so a tab without a colour of its own is
        // judged by what the theme shows. With dark button text a tab of luminance 0.3 gets white
        // and one of 0.7 keeps the button text; with light button text the roles turn round and
        // bright tabs get black.
        const TColor Own = IsSystemColor(TabColor) ? clBtnFace : TabColor;
        if (Luminance(clBtnText) <= 0.5)
            AColor = Luminance(Own) < 0.5 ? clWhite : clBtnText;
        else
            AColor = Luminance(Own) > 0.5 ? clBlack : clBtnText;
    }
    Handled = true;
}

void TVexaCustomTabControl::TabsChanged() {
    SetCalcNeeded(true);
    UpdateAccelerators();
    // Fitted once the changes of this pass are in.
    if (FFitHeightToTabs && !FFitPosted) {
        // The flag lets one timer shot serve any number of changes made before control returns to
        // the event loop. The shot is bound to this object, so it is dropped if the control is
        // destroyed first.
        FFitPosted = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before fitting, because a new height leads through resizeEvent back to
            // TabsChanged, which must be able to post again.
            FFitPosted = false;
            FitHeight();
        });
    }
}

void TVexaCustomTabControl::SetFitHeightToTabs(bool Value) {
    FFitHeightToTabs = Value;
    if (Value) FitHeight();
}

void TVexaCustomTabControl::FitHeight() {
    // Without a width yet every tab would take a row of its own.
    if (!FFitHeightToTabs || width() <= 0) return;
    EnsureLayout();
    // TabStripRect measures the depth from height() - 1, so a strip that fills the control needs
    // one pixel more than its depth.
    const int Height = TabAreaDepth() + 1;
    // The comparison is what lets the cycle end: setFixedHeight causes a resize, the resize posts
    // another fit, and that one does nothing once both limits already match.
    if (minimumHeight() != Height || maximumHeight() != Height) setFixedHeight(Height);
}

void TVexaCustomTabControl::DoTabClick() {
    if (OnTabClick) OnTabClick(this);
    emit tabClicked();
}

void TVexaCustomTabControl::InvalidateTabs() {
    // FHotTracking marks a repaint limited to the strip, during which CardFrameCommands leaves the
    // card's shadow out. A full repaint needs the flag cleared so that the shadow is drawn again.
    FHotTracking = false;
    update();
}

void TVexaCustomTabControl::DoPaintBackground(QPainter& ACanvas, const QRect& ARect, bool& Handled) {
    if (OnPaintBackground) OnPaintBackground(this, ACanvas, ARect, Handled);
}
void TVexaCustomTabControl::DoPaintCardBackground(QPainter& ACanvas, int ARow, const QRect& ARect,
                                                  bool& Handled) {
    if (OnPaintCardBackground) OnPaintCardBackground(this, ACanvas, ARow, ARect, Handled);
}
void TVexaCustomTabControl::DoPaintTabBackground(QPainter& ACanvas, int ATabIndex, const QRect& ARect,
                                                 bool& Handled) {
    if (OnPaintTabBackground) OnPaintTabBackground(this, ACanvas, ATabIndex, ARect, Handled);
}

void TVexaCustomTabControl::Change() {
    if (OnChange) OnChange(this);
    emit changed();
}

void TVexaCustomTabControl::DoTabOrderChange(int OldIndex, int NewIndex) {
    if (OnTabOrderChange) OnTabOrderChange(this, OldIndex, NewIndex);
    emit tabOrderChanged(OldIndex, NewIndex);
}

void TVexaCustomTabControl::PageChange() {
    if (OnPageChange) OnPageChange(this);
    emit pageChanged();
}

void TVexaCustomTabControl::Loaded() {
    // Must come before SetTabIndex below, which merely stores its value while FLoading is set and
    // would neither check nor announce the tab.
    FLoading = false;
    // Remembered as the control's own tool tip, because hot tracking replaces it with tab hints
    // and EndHotTracking puts this one back.
    FOriginalHint = toolTip();
    SetCalcNeeded(true);
    SetTabIndex(FTabIndexDefault);
    // SetTextOrientation leaves the font alone while FLoading is set, so the check for a scalable
    // font is made up for here.
    if (FTextOrientation == orVertical && !QFontDatabase::isScalable(FTextFont.family()))
        FTextFont.setFamily(QApplication::font().family());
}

// ---------------------------------------------------------------- current tab

bool TVexaCustomTabControl::CanChangeTo(int Index) {
    if (Index < 0 || Index >= FTabDataList.Count()) return false;
    const TVexaTabData* T = FTabDataList[Index];
    if (!T->Visible || !T->Enabled) return false;
    bool Allow = true;
    // The tab that is already current is accepted without asking. For another one DoChanging
    // commits a running edit and calls OnChanging, so this test has effects of its own and is not
    // to be used as a plain query.
    if (Index != FTabIndex) DoChanging(Index, Allow);
    return Allow;
}

void TVexaCustomTabControl::SetTabIndex(int Value) {
    // While loading or inside an update the tabs may not exist yet, so the index is stored
    // unchecked. The next layout after that moves it to a selectable tab if need be.
    if (FLoading || TabsUpdating()) {
        FTabIndex = Value;
        return;
    }
    if (Value < 0 || Value >= FTabDataList.Count()) {
        // An index out of range clears the selection. This repaints the strip but reports neither
        // Change nor PageChange.
        if (FTabIndex != -1) {
            FTabIndex = -1;
            InvalidateTabs();
        }
        return;
    }
    // Callers that set FChangingDone have already passed CanChangeTo; asking again would call
    // OnChanging twice for one change.
    if (Value != FTabIndex && !FChangingDone && !CanChangeTo(Value)) return;
    const int OldIndex = FTabIndex, OldFirst = FFirstInView;
    FTabIndex = Value;
    // Scrolling the tab into view needs the tabs' places.
    if (FCalcNeeded && !FInLayout) EnsureLayout();
    if (!FCalcNeeded && !FInLayout) {
        if (MaxLinesMode() && FShowVScrollbar) {
            UpdateVScrollBar();
            const int Max = std::max(0, FRowExtent - FMaxLines);
            if (!TabInView(Value, false) || Value == FTabDataList.Count() - 1) {
                // The search starts at the last scroll position and steps back until the tab's row
                // shows. With 5 rows and 2 shown Max is 3, and a tab in row 1 is out of view at 3
                // and 2 and found at 1.
                FVScrollBarPos = Max;
                // A tab that is never in view (hidden) stops the search at the first row.
                while (FVScrollBarPos > 0 && !TabInView(Value, false))
                    --FVScrollBarPos;
                if (FVScrollbar) FVScrollbar->setValue(FVScrollBarPos);
            }
        } else if (FScrollerNeeded) {
            // A tab before the visible part becomes its first tab. One beyond it pulls the start
            // forward until the tab fits as a whole, stopping at the tab itself at the latest.
            if (Value < FFirstInView)
                FFirstInView = Value;
            else
                while (FFirstInView < Value && !TabInView(Value, true))
                    ++FFirstInView;
        }
    }
    // Selecting the current tab again can still have scrolled it into view; then the strip is
    // repainted, but Change and PageChange stay silent because the index is the same.
    if (OldIndex == FTabIndex && OldFirst == FFirstInView) return;
    InvalidateTabs();
    if (FScroller) FScroller->update();
    if (OldIndex != FTabIndex) {
        Change();
        PageChange();
    }
}

// ---------------------------------------------------------------- measuring

QFont TVexaCustomTabControl::CaptionFont(bool Bold) const {
    QFont F = FTextFont;
    F.setBold(Bold);
    return F;
}

TColor TVexaCustomTabControl::FlatColorValue() const {
    return FFlatColorAdjustment == 0 ? FFlatColor : ShiftColor(FFlatColor, FFlatColorAdjustment);
}

QSize TVexaCustomTabControl::CaptionExtent(const QString& Text, bool Horizontal) {
    // Measuring uses the bold font for every caption when FBoldCurrentTab is set, whichever tab is
    // current, so with that setting a tab's size does not change as the selection moves.
    const QFontMetrics FM(CaptionFont(FBoldCurrentTab));
    int W = 0, H = 0;
    for (const QString& Line : CaptionLines(Text)) {
        // The 6 pixels are the 3 on either side of the text that PaintTabFace leaves when it
        // draws. Lines add up across the reading direction: advances of 40 and 60 at font height
        // 16 give 66 by 32 for horizontal text and 32 by 66 for vertical text.
        const int LW = FM.horizontalAdvance(WithoutAccelerator(Line)) + 6;
        const int LH = FM.height();
        if (Horizontal) {
            W = std::max(W, LW);
            H += LH;
        } else {
            W += LH;
            H = std::max(H, LW);
        }
    }
    return {W, H};
}

QSize TVexaCustomTabControl::MinimumFace(bool UseControlFont) {
    const bool Horz = FTextOrientation == orHorizontal;
    const QSize Ext = CaptionExtent(QStringLiteral("AAA"), Horz);
    // The parameter selects the font for the height alone; the length still comes from "AAA" in
    // the caption font.
    const int FontHeight = QFontMetrics(UseControlFont ? font() : CaptionFont(FBoldCurrentTab)).height();
    return Horz ? QSize(Ext.width(), FontHeight) : QSize(FontHeight, Ext.height());
}

QSize TVexaCustomTabControl::MeasureTabFace(TVexaTabData& Tab) {
    if (!Tab.Visible) return {0, 0};
    // A null size, 0 by 0, means not measured yet. Whatever alters a caption, an image or the font
    // has to reset the extent to that, as changeEvent does, or the old size is used again.
    if (!Tab.TabFaceExtent.isNull()) return Tab.TabFaceExtent;
    const QSize Img = FImages && Tab.ImageIndex != -1 ? FImages->Size() : QSize(0, 0);
    const QSize Cap =
        Tab.Caption.isEmpty() ? QSize(0, 0) : CaptionExtent(Tab.Caption, FTextOrientation == orHorizontal);
    QSize F;
    switch (FImagePosition) {
    case ipLeft:
    case ipRight:
        F = {Img.width() + FImageMargin + Cap.width(), std::max(Img.height(), Cap.height())};
        break;
    case ipTop:
    case ipBottom:
        F = {std::max(Img.width(), Cap.width()), Img.height() + FImageMargin + Cap.height()};
        break;
    // The caption lies over the picture, so the face needs the larger of the two in both
    // directions rather than their sum.
    case ipBack:
        F = Img.expandedTo(Cap);
        break;
    case ipStretch:
        F = Cap;
        break;
    }
    const QSize Min = MinimumFace(false);
    // The minimum is applied only where a dimension is automatic; a fixed width or height replaces
    // the measured one later, in TabLength and LayoutTabs.
    if (FTabWidth == 0) F.setWidth(std::max(F.width(), Min.width()));
    if (FTabHeight == 0) F.setHeight(std::max(F.height(), Min.height()));
    Tab.TabFaceExtent = F;
    return F;
}

QSize TVexaCustomTabControl::Spacing() const {
    return {FNewLook ? 15 : 6, 6};
}

int TVexaCustomTabControl::ScrollButtonLength() {
    if (FNewLook) return IsHorz() ? ScaleByDPI(24) : ScrollButtonThickness();
    const bool HorzText = FTextOrientation == orHorizontal;
    int L = QFontMetrics(CaptionFont(false)).height() + 4 + (HorzText ? 0 : 2);
    if ((IsHorz() && HorzText && FTabHeight > 0) || (!IsHorz() && !HorzText && FTabWidth > 0))
        L = std::max(L, FFixedDimension - 2);
    if (!IsHorz() && HorzText && FTabDataList.Count() > 0) L = FTabDataList[0]->RawRect.Width() / 2 + 1;
    return L;
}

int TVexaCustomTabControl::ScrollButtonThickness() {
    const bool HorzText = FTextOrientation == orHorizontal;
    const int B = QFontMetrics(CaptionFont(false)).height() + 4 + (HorzText ? 0 : 2);
    const bool Fixed = IsHorz() ? (HorzText && FTabHeight >= B) : (!HorzText && FTabWidth >= B);
    // With a fixed tab depth of at least B the buttons grow with the row, otherwise they shrink to
    // it. For B = 20 a row of 30 gives 28 when fixed and 20 when not, and an automatic row of 18
    // gives 16. Before the first layout the result can be negative, so UpdateScroller raises it to
    // 1.
    return Fixed ? std::max(B, FFixedDimension - 2) : std::min(B, FFixedDimension - 2);
}

// ---------------------------------------------------------------- layout

bool TVexaCustomTabControl::MaxLinesMode() const {
    // The row limit with its scroll bar exists only for a new-look bottom strip with a card. For
    // any other combination FMaxLines is kept but has no effect on the layout.
    return FMaxLines > 0 && FNewLook && FShowCard && FTabOrientation == toBottom;
}

bool TVexaCustomTabControl::ScrollerNeeded() {
    EnsureLayout();
    return FScrollerNeeded;
}

bool TVexaCustomTabControl::ShowVScrollbar() {
    EnsureLayout();
    return FShowVScrollbar;
}

int TVexaCustomTabControl::FirstVisible() const {
    for (int I = 0; I < FTabDataList.Count(); ++I)
        if (FTabDataList[I]->Visible) return I;
    return -1;
}

int TVexaCustomTabControl::LastVisible() const {
    for (int I = FTabDataList.Count() - 1; I >= 0; --I)
        if (FTabDataList[I]->Visible) return I;
    return -1;
}

int TVexaCustomTabControl::StripLength() {
    const TTabRect R = TTabRect::FromQRect(TabStripRect());
    int L = IsHorz() ? R.Width() : R.Height();
    if (FNewLook && FShowCardFrame && FShowFullFrame && FNoRightSideCardLine && !FForSticky) ++L;
    return L;
}

int TVexaCustomTabControl::AvailableLength(bool ForCounting, int Rows) {
    int A = StripLength() - 2 * FMargin;
    if (FNewLook) {
        A += 3;
        if (FShowCardFrame && FShowFullFrame && FNoRightSideCardLine) A -= 1;
    }
    if (FMultiLine) {
        // Rows are indented against one another, so the rows together must leave room for the
        // whole staircase: 3 rows with an indent of 5 make each row 10 pixels shorter.
        A -= (Rows - 1) * FRowIndent;
    } else {
        // For a single row this length serves as a cap on one tab, so that even the longest fits
        // beside the scroll buttons and the add button. It does not limit how far the row runs;
        // LayoutTabs decides afterwards whether scrolling is needed.
        if (!(FTabOrientation == toLeft && FNewLook)) A -= 2 * ScrollButtonLength() + 2;
        if (HasAddButton()) A -= FFixedDimension + FAddBtnAdditionalWidth;
    }
    Q_UNUSED(ForCounting);
    return A;
}

int TVexaCustomTabControl::TabLength(const TVexaTabData& Tab, QSize LargestFace, int Available) {
    QSize F = Tab.TabFaceExtent;
    if (IsHorz())
        F.setHeight(std::max(F.height(), LargestFace.height()));
    else
        F.setWidth(std::max(F.width(), LargestFace.width()));
    F += Spacing();
    if (FTabWidth > 0) F.setWidth(FTabWidth);
    if (FTabHeight > 0) F.setHeight(FTabHeight);
    const int L = IsHorz() ? F.width() : F.height();
    // The upper bound keeps a long caption within one row and the lower one keeps the length
    // positive when the control is narrower than its margins and buttons.
    return std::max(1, std::min(L, Available - 4));
}

int TVexaCustomTabControl::CountRows(const std::vector<int>& Lengths, int BaseLength) {
    Q_UNUSED(BaseLength);
    if (!FMultiLine) return 1;
    const int Overlap = FNewLook ? 0 : FTabOverlap;
    const int Count = int(Lengths.size());
    // Adding a row shortens the rows through the indent, so the count is searched for: N is tried
    // until the tabs need no more than N rows. Three tabs of 90, a length of 200 for one row and
    // an indent of 30 need 2 rows at N = 1, 3 rows at 170 for N = 2, and 3 rows at 140 for N = 3,
    // which is the answer.
    for (int N = 1;; ++N) {
        const int RowLength = AvailableLength(true, N);
        int Rows = 1, X = FMargin;
        bool First = true;
        for (int L : Lengths) {
            L = std::max(1, std::min(L, RowLength - 4));
            // The first tab does not wrap, so there is no empty leading row. Place in LayoutTabs
            // wraps by the same test with the same cap on lengths; if the two differed, tabs would
            // land in rows that were not counted.
            if (!First && X + L >= FMargin + RowLength) {
                ++Rows;
                X = FMargin;
            }
            X += L - Overlap;
            First = false;
        }
        if (Rows <= N || N > Count) return std::max(1, std::min(Rows, N));
    }
}

void TVexaCustomTabControl::LayoutTabs() {
    // The steps below depend on one another: faces are measured first, the row depth follows from
    // them, the row count from the depth, the places from the count, and the need for scrolling
    // from the places.
    ++FLayoutCount;
    const int Count = FTabDataList.Count();
    QSize Largest(0, 0);
    for (int I = 0; I < Count; ++I) {
        TVexaTabData& T = *FTabDataList[I];
        if (T.Visible) Largest = Largest.expandedTo(MeasureTabFace(T));
    }
    // Standard size: every face raised to the minimum, with the spacing.
    const QSize Min = MinimumFace(true);
    QSize Std(0, 0);
    bool AnyVisible = false;
    for (int I = 0; I < Count; ++I) {
        TVexaTabData& T = *FTabDataList[I];
        if (!T.Visible) continue;
        AnyVisible = true;
        Std = Std.expandedTo(MeasureTabFace(T).expandedTo(Min) + Spacing());
    }
    if (!AnyVisible) Std = Min + Spacing();
    if (FTabWidth > 0) Std.setWidth(FTabWidth);
    if (FTabHeight > 0) Std.setHeight(FTabHeight);
    // Has to be set before rows are counted, because StripLength, the scroll button sizes and the
    // room for the add button are all derived from this depth.
    FFixedDimension = IsHorz() ? Std.height() : Std.width();

    // Rows.
    FShowVScrollbar = false;
    // Lengths are taken practically uncapped here, since CountRows applies the cap itself for each
    // row length it tries. The add button is counted as one more tab at the end.
    auto Lengths = [&](int Available) {
        std::vector<int> L;
        for (int I = 0; I < Count; ++I)
            if (FTabDataList[I]->Visible)
                L.push_back(TabLength(*FTabDataList[I], Largest, Available + 4 + 100000));
        if (HasAddButton()) L.push_back(FFixedDimension + FAddBtnAdditionalWidth);
        return L;
    };
    int Rows = CountRows(Lengths(0), 0);
    if (FMultiLine && MaxLinesMode() && Rows > FMaxLines) {
        FShowVScrollbar = true;
        // TabStripRect takes the scroll bar's width off the strip once FShowVScrollbar is set, so
        // the tabs may now need more rows than in the first count.
        Rows = CountRows(Lengths(0), 0);
    }
    FRowCount = Rows;
    // Stored before the two lines that compute Available and Depth: TabAreaDepth reads the row
    // extent, and without it the rows would be placed by the count of the previous layout.
    SetRowExtent(Rows);

    // Placement.
    const bool Reverse = FTabSequence == tsReverse;
    const int Overlap = FNewLook ? 0 : FTabOverlap;
    const int Available = AvailableLength(false, FRowExtent);
    const int Depth = TabAreaDepth();
    // Raw Y runs from the control's outer edge towards the card, so row 0 lies against the card
    // and further rows move outward. With a depth of 51, rows of 24 and no overlap, row 0 starts
    // at 27 and row 1 at 3.
    int Y = Depth - FFixedDimension, Row = 0;
    int X = Reverse ? -FMargin : FMargin;
    bool First = true;
    auto Place = [&](int Length, TTabRect& Rect, int& RowOut) {
        // In reverse sequence X runs into the negative, so its sign is turned to get the distance
        // covered. The same wrapping test then serves both directions.
        const int Along = Reverse ? -X : X;
        if (FMultiLine && !First && Along + Length >= FMargin + Available) {
            ++Row;
            Y += FRowOverlap - FFixedDimension;
            X = Reverse ? -FMargin : FMargin;
        }
        if (Reverse) {
            Rect = {X - Length, Y, X, Y + FFixedDimension};
            X -= Length - Overlap;
        } else {
            Rect = {X, Y, X + Length, Y + FFixedDimension};
            X += Length - Overlap;
        }
        RowOut = Row;
        First = false;
    };
    for (int I = 0; I < Count; ++I) {
        TVexaTabData& T = *FTabDataList[I];
        // Hidden tabs keep an empty rectangle and row 0, so code that reads Row has to test
        // Visible first or it would find them in the front row.
        if (!T.Visible) {
            T.RawRect = {};
            T.Row = 0;
            continue;
        }
        Place(TabLength(T, Largest, Available), T.RawRect, T.Row);
    }
    FAddButtonRect = {};
    FAddButtonRow = -1;
    if (HasAddButton()) Place(FFixedDimension + FAddBtnAdditionalWidth, FAddButtonRect, FAddButtonRow);

    if (Reverse) {
        // Reversed tabs were placed to the left of 0 and are moved into positive coordinates here.
        // Several rows align with the right edge. A single row starts at the margin: lengths 50
        // and 60 with a margin of 2 and no overlap reach down to -112, the shift is 114, and the
        // leftmost tab begins at 2.
        int Shift = width();
        if (!FMultiLine) {
            int MinLeft = 0;
            for (int I = 0; I < Count; ++I)
                if (FTabDataList[I]->Visible) MinLeft = std::min(MinLeft, FTabDataList[I]->RawRect.Left);
            if (FAddButtonRow >= 0) MinLeft = std::min(MinLeft, FAddButtonRect.Left);
            Shift = -MinLeft + FMargin;
        }
        for (int I = 0; I < Count; ++I)
            if (FTabDataList[I]->Visible) {
                FTabDataList[I]->RawRect.Left += Shift;
                FTabDataList[I]->RawRect.Right += Shift;
            }
        if (FAddButtonRow >= 0) {
            FAddButtonRect.Left += Shift;
            FAddButtonRect.Right += Shift;
        }
    }

    // Scroller need.
    FScrollerNeeded = false;
    // In either sequence this is the tab at the right end of the raw row, so its Right tells how
    // far the row reaches.
    const int Ref = Reverse ? FirstVisible() : LastVisible();
    if (!FMultiLine && Ref >= 0) {
        int A = StripLength() - 2 * FMargin;
        if (FNewLook) {
            A += 2;
            if (HasAddButton()) A -= FFixedDimension + FAddBtnAdditionalWidth;
        }
        if (FShowCardFrame && FShowFullFrame && FNoRightSideCardLine) A -= 1;
        FScrollerNeeded = A < FTabDataList[Ref]->RawRect.Right;
        if (FScrollerNeeded && HasAddButton()) {
            // The add button stays at the end of the visible part.
            const int L = FFixedDimension + FAddBtnAdditionalWidth;
            FAddButtonRect.Left = FMargin + A;
            FAddButtonRect.Right = FAddButtonRect.Left + L;
        }
    }
    // Comes last, because it widens the finished rectangles and must know the rows they fell into.
    JustifyRows();
}

void TVexaCustomTabControl::JustifyRows() {
    // A single row is stretched only on request through FAlignTabs, while several rows are
    // stretched in any case so that their ends line up. The test on the next line leaves tabs of a
    // fixed length as they are.
    if (!FMultiLine || !(FRowExtent > 1 || FAlignTabs)) return;
    if ((IsHorz() && FTabWidth > 0) || (!IsHorz() && FTabHeight > 0)) return;
    const bool Reverse = FTabSequence == tsReverse;
    for (int Row = 0; Row < FRowExtent; ++Row) {
        std::vector<TVexaTabData*> Tabs;
        for (int I = 0; I < FTabDataList.Count(); ++I)
            if (FTabDataList[I]->Visible && FTabDataList[I]->Row == Row) Tabs.push_back(FTabDataList[I]);
        // A row holding only the add button has nothing to widen.
        if (Tabs.empty()) continue;
        int Used = Reverse ? Tabs.front()->RawRect.Right - Tabs.back()->RawRect.Left
                           : Tabs.back()->RawRect.Right - Tabs.front()->RawRect.Left;
        if (FAddButtonRow == Row) Used += FAddButtonRect.Width();
        // The allowances follow those of AvailableLength for this number of rows. A row that is
        // already full, or too long, gives less than 1 and is left alone.
        const int Spare = StripLength() - 2 * FMargin + (FNewLook ? 3 : 0) - (FRowExtent - 1) * FRowIndent -
                          Used - (FNewLook ? 2 : 4);
        if (Spare < 1) continue;
        const int N = int(Tabs.size());
        int Shift = 0;
        for (int K = 0; K < N; ++K) {
            // The remainder goes to the first tabs, one pixel each: 10 spare pixels for 3 tabs
            // give 4, 3 and 3. Shift carries the sum on, so each tab also moves by what the tabs
            // before it grew.
            const int Grow = Spare / N + (K < Spare % N ? 1 : 0);
            TTabRect& R = Tabs[size_t(K)]->RawRect;
            if (Reverse) {
                R.Right -= Shift;
                R.Left -= Shift + Grow;
            } else {
                R.Left += Shift;
                R.Right += Shift + Grow;
            }
            Shift += Grow;
        }
        // The add button keeps its size and is set against the last tab again, which has moved
        // away from it or over it by now.
        if (FAddButtonRow == Row) {
            const int L = FAddButtonRect.Width();
            if (Reverse) {
                FAddButtonRect.Right = Tabs.back()->RawRect.Left;
                FAddButtonRect.Left = FAddButtonRect.Right - L;
            } else {
                FAddButtonRect.Left = Tabs.back()->RawRect.Right;
                FAddButtonRect.Right = FAddButtonRect.Left + L;
            }
        }
    }
}

void TVexaCustomTabControl::EnsureLayout() {
    // The flag is cleared before the work because geometry queries made during the layout call
    // this method again; they must return at once and use the values as they stand.
    if (!FCalcNeeded || FInLayout) return;
    FCalcNeeded = false;
    FInLayout = true;
    LayoutTabs();
    FTabRegionCache.Clear();
    const int Count = FTabDataList.Count();
    // First tab in view.
    if (!FScrollerNeeded) {
        FFirstInView = FirstVisible();
    } else {
        // The need for scrolling implies a visible tab, so Count - 1 is not negative and the
        // bounds given to clamp are in order. The old start may lie past the end after tabs were
        // deleted.
        const int Old = std::clamp(FFirstInView, 0, Count - 1);
        int F = Old;
        while (F < Count) {
            // TabInView measures from the scroll offset, which follows from FFirstInView, so each
            // candidate has to be stored before it can be tested. The search runs forwards from
            // the old start and then backwards from it.
            FFirstInView = F;
            if (FTabDataList[F]->Visible && TabInView(F, false)) break;
            ++F;
        }
        if (F >= Count) {
            F = Old - 1;
            while (F >= 0) {
                FFirstInView = F;
                if (FTabDataList[F]->Visible && TabInView(F, false)) break;
                --F;
            }
        }
        FFirstInView = F;
        const int FirstVis = FirstVisible();
        // After a tab was deleted or the control widened, there may be room for earlier tabs. The
        // start moves back one tab at a time as long as the current tab stays whole in view, and
        // the last good start is restored when it does not.
        if (FTabIndex >= 0 && FTabIndex < Count && FirstVis >= 0 && FirstVis < FFirstInView) {
            while (FFirstInView > FirstVis) {
                const int Keep = FFirstInView;
                --FFirstInView;
                if (!TabInView(FTabIndex, true)) {
                    FFirstInView = Keep;
                    break;
                }
            }
        }
        if (FFirstInView < 0) FFirstInView = FirstVis;
    }
    FInLayout = false;
    // A current tab that cannot be selected moves forwards, else backwards.
    if (FTabIndex >= 0 && !FLoading && !TabsUpdating()) {
        int Found = -1;
        for (int I = FTabIndex; I < Count && Found < 0; ++I)
            if (CanChangeTo(I)) Found = I;
        for (int I = std::min(FTabIndex, Count) - 1; I >= 0 && Found < 0; --I)
            if (CanChangeTo(I)) Found = I;
        if (Found >= 0 && Found != FTabIndex) {
            FChangingDone = true;
            SetTabIndex(Found);
            FChangingDone = false;
        }
    }
    const TTabRect D = DisplayRectRaw();
    // Children are realigned only when the area for them really changed. The new rectangle is
    // stored before AlignChildren, so a call that comes back here from the children finds it equal
    // and stops.
    if (!(D == FPrevDisplayRect)) {
        UpdateScroller();
        FPrevDisplayRect = D;
        AlignChildren(D.ToQRect());
    }
}

// ---------------------------------------------------------------- geometry

int TVexaCustomTabControl::TabAreaDepth() {
    int D;
    if (FShowCard) {
        // With the scroll bar only FMaxLines rows are shown, however many exist. Rows of 24
        // overlapping by 4 give 24 + 20 * 2 + 3 = 67 for three rows, before the new-look
        // corrections.
        const int Rows = FShowVScrollbar ? FMaxLines : FRowExtent;
        D = FFixedDimension + (FFixedDimension - FRowOverlap) * (Rows - 1) + 3;
        if (FNewLook) D += FEdgeTabOffset - 4;
    } else {
        // Without a card the tabs have the whole control, so the depth follows from its size and
        // not from the rows.
        D = IsHorz() ? height() - 1 : width() - 1;
    }
    if (FNewLook && IsHorz()) {
        if (!(FMultiLine && FRowExtent > 1)) D += FTabOverlap;
        if (!FNoTabEdgeLine) D += 1;
    }
    return D;
}

QRect TVexaCustomTabControl::TabStripRect() {
    const int W = width() - 1, H = height() - 1, D = TabAreaDepth();
    TTabRect R;
    switch (FTabOrientation) {
    case toTop:
        R = {0, 0, W - (FTabSequence == tsStandard && FShowShadow ? 2 : 0), D};
        break;
    case toLeft:
        R = {0, 0, D, H};
        break;
    case toBottom:
        R = {0, H - D, W, H};
        break;
    case toRight:
        R = {W - D, 0, W, H};
        break;
    }
    if (FNewLook && IsHorz()) {
        // The current tab is drawn wider by FTabOverlap on both sides, see ShiftedRaw; the inset
        // keeps the room for that inside the control.
        R.Left += FTabOverlap;
        R.Right -= FTabOverlap + 1;
        if (FShowVScrollbar)
            R.Right -= style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1 - (FNoRightSideCardLine ? 1 : 0);
    }
    return R.ToQRect();
}

int TVexaCustomTabControl::ScrollOffset() {
    if (FFirstInView < 0 || FFirstInView >= FTabDataList.Count()) return 0;
    // The scroll position is not held in pixels: it is the raw place of the first tab in view.
    // Changing FFirstInView therefore moves the mapped rectangles and the hit areas together, with
    // no new layout.
    const TTabRect& R = FTabDataList[FFirstInView]->RawRect;
    const int K = FNewLook ? (IsHorz() ? 1 : 0) : 2;
    return FTabSequence == tsStandard ? R.Left - K - FMargin : R.Right + K + FMargin;
}

// The one place where raw coordinates meet the four sides. X runs along the strip, and on the left
// side it runs from the bottom up; Y runs from the outer edge to the card, which turns it round
// for the bottom and right sides. Rectangles and outline corners pass through here, so a change to
// it affects painting and hit testing alike.
QPoint TVexaCustomTabControl::StripToClient(QPoint P) {
    const TTabRect R = TTabRect::FromQRect(TabStripRect());
    const int S = ScrollOffset() + (FNewLook ? 1 : 0);
    const int X = P.x(), Y = P.y();
    const bool Std = FTabSequence == tsStandard;
    QPoint C;
    switch (FTabOrientation) {
    case toTop:
        C = {(Std ? R.Left : R.Right) + X - S, R.Top + Y};
        break;
    case toLeft:
        C = {R.Left + Y, (Std ? R.Bottom : R.Top) + S - X};
        break;
    case toBottom:
        C = {(Std ? R.Left : R.Right) + X - S, R.Bottom - Y};
        break;
    case toRight:
        C = {R.Right - Y, (Std ? R.Top : R.Bottom) + X - S};
        break;
    }
    if (FTabOrientation == toBottom && FShowVScrollbar)
        C.ry() -= FVScrollBarPos * (FFixedDimension - FRowOverlap);
    return C;
}

TTabRect TVexaCustomTabControl::MapRect(const TTabRect& R) {
    const QPoint A = StripToClient({R.Left, R.Top}), B = StripToClient({R.Right, R.Bottom});
    // The mapping can swap the corners, for instance top and bottom on a bottom strip, so the
    // result is put in order before use.
    return TTabRect{A.x(), A.y(), B.x(), B.y()}.Normalized();
}

TTabRect TVexaCustomTabControl::ShiftedRaw(int Index, bool Grow) {
    const TVexaTabData& T = *FTabDataList[Index];
    TTabRect R = T.RawRect;
    // The indent of a row is added here and is not part of RawRect, so measurements that read
    // RawRect directly, such as TabInView, leave it out.
    const int Shift = T.Row * FRowIndent * (FTabSequence == tsReverse ? -1 : 1);
    R.Left += Shift;
    R.Right += Shift;
    // The current tab grows over its neighbours on both sides and outward, away from the card. Its
    // Bottom stays, because that edge joins the card. In the new look a strip on the left or right
    // has no such growth.
    if (Grow && Index == FTabIndex) {
        if (FNewLook) {
            if (IsHorz()) {
                R.Left -= FTabOverlap;
                R.Right += FTabOverlap;
                R.Top -= FTabOverlap;
            }
        } else {
            R.Left -= 2;
            R.Right += 2;
            R.Top -= 2;
        }
    }
    return R;
}

QRect TVexaCustomTabControl::TabClientRect(int Index) {
    EnsureLayout();
    if (Index < 0 || Index >= FTabDataList.Count() || !FTabDataList[Index]->Visible) return {};
    TTabRect R = MapRect(ShiftedRaw(Index, true));
    if (FNewLook && IsHorz() && !FNoRightSideCardLine) {
        const TTabRect S = TTabRect::FromQRect(TabStripRect());
        // Keeps a tab, above all the widened current one, from crossing the strip's right end
        // where the card line is drawn.
        R.Right = std::min(R.Right, S.Right + 1);
    }
    return R.ToQRect();
}

QRegion TVexaCustomTabControl::GetTabRegion(int Index) {
    const QRect R = TabClientRect(Index);
    // The rectangle alone is a sufficient key because the polygon is built from nothing else. A
    // shape that depended on the state of the tab would need a wider key.
    if (const QRegion* Cached = FTabRegionCache.Find(R)) return *Cached;
    // A QRegion made from a polygon leaves out its right and bottom edges, while the corners of a
    // QRect lie inside it. The added pixels make the region cover the rectangle fully.
    const QPolygon Shape({R.bottomLeft() + QPoint(0, 1), R.topLeft(), R.topRight() + QPoint(1, 0),
                          R.bottomRight() + QPoint(1, 1)});
    const QRegion Region(Shape, Qt::OddEvenFill);
    FTabRegionCache.Add(R, Region);
    return Region;
}

TTabRect TVexaCustomTabControl::CardRectRaw(int Row) {
    TTabRect C{0, 0, width() - 1, height() - 1};
    if ((FTabDataList.Count() == 0 && FShowCard) || FTabHeight == -1) return C;
    const int D = TabAreaDepth();
    // Each row has a card of its own, shifted outward by a row's step for every row further back:
    // with a step of 20 the card of row 2 lies 40 pixels further out. F and G set it in at the
    // sides to match the staircase of the tabs, and they trade places in reverse sequence.
    const int E = (FFixedDimension - FRowOverlap) * Row;
    int F = FRowIndent * Row, G = FRowIndent * (FRowExtent - 1 - Row);
    if (FTabSequence == tsReverse) std::swap(F, G);
    switch (FTabOrientation) {
    case toTop:
        C.Top += D - E;
        C.Bottom -= E;
        C.Left += F;
        C.Right -= G;
        break;
    case toBottom:
        C.Bottom -= D - E;
        C.Top += E;
        C.Left += F;
        C.Right -= G;
        break;
    case toLeft:
        C.Left += D - E;
        C.Right -= E;
        C.Bottom -= F;
        C.Top += G;
        break;
    case toRight:
        C.Right -= D - E;
        C.Left += E;
        C.Top += F;
        C.Bottom -= G;
        break;
    }
    // A control too small for its tabs has no room for a card; PaintCard stops at the empty
    // rectangle.
    if (C.Right < C.Left || C.Bottom < C.Top) return {};
    // Without a card three edges are pushed outside the control, so that of the frame just the
    // line along the tabs can be seen.
    if (!FShowCard) {
        if (FTabOrientation != toLeft) C.Left = -3;
        if (FTabOrientation != toTop) C.Top = -3;
        if (FTabOrientation != toRight) C.Right = width() + 3;
        if (FTabOrientation != toBottom) C.Bottom = height() + 3;
    }
    return C;
}

QRect TVexaCustomTabControl::CardRect(int Row) {
    EnsureLayout();
    return CardRectRaw(Row).ToQRect();
}

TTabRect TVexaCustomTabControl::DisplayRectRaw() {
    // With no card there is no area for children. The fixed rectangle off the control also
    // compares equal from one layout to the next, so EnsureLayout does not realign them again and
    // again.
    if (!FShowCard) return {-2, -2, -1, -1};
    // The content area is the front row's card with its edges moved by single pixels, depending on
    // which frame lines are drawn. The flags tested here are largely those of CardFrameCommands,
    // so a line added or dropped there needs its counterpart here, or content would cover the line
    // or leave a gap.
    TTabRect R = CardRectRaw(0);
    if (!FShowCardFrame) {
        ++R.Right;
        ++R.Bottom;
        if (!FShowFullFrame) {
            if (FTabOrientation == toLeft)
                --R.Left;
            else if (FTabOrientation == toBottom)
                ++R.Bottom;
            else if (FTabOrientation == toRight)
                ++R.Right;
        }
    } else if (FShowFullFrame) {
        ++R.Left;
        ++R.Top;
    }
    if (FNewLook) {
        if (FTabOrientation == toBottom && FNoTabSideCardLine) ++R.Bottom;
        if (FNoOppSideCardLine) {
            if (FTabOrientation == toTop)
                ++R.Bottom;
            else if (FTabOrientation == toBottom)
                --R.Top;
        }
        if (FNoRightSideCardLine) ++R.Right;
        if (FNoLeftSideCardLine) --R.Left;
    }
    if (FTabOrientation == toTop && FTabSequence == tsStandard && FShowShadow) {
        R.Right -= 2;
        R.Bottom -= 2;
    }
    if (FShowCardFrame && !FShowFullFrame) {
        if (FTabOrientation == toTop) ++R.Top;
        ++R.Right;
        ++R.Bottom;
    }
    if (ShrinkDisplayRect()) R = {R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3};
    return R;
}

QRect TVexaCustomTabControl::DisplayRect() {
    EnsureLayout();
    return DisplayRectRaw().ToQRect();
}

TTabRect TVexaCustomTabControl::AddButtonClientRect() {
    if (FAddButtonRow < 0) return {};
    if (!FScrollerNeeded) return MapRect(FAddButtonRect);
    // Fixed at the end of the strip while the tabs scroll beneath.
    const int Keep = FFirstInView;
    FFirstInView = FTabSequence == tsReverse ? FirstVisible() : FirstVisible();
    const TTabRect R = MapRect(FAddButtonRect);
    FFirstInView = Keep;
    return R;
}

QRect TVexaCustomTabControl::AddBtnRect() {
    EnsureLayout();
    if (!HasAddButton()) return {};
    return AddButtonClientRect().ToQRect();
}

bool TVexaCustomTabControl::TabInView(int Index, bool Whole) {
    if (Index < 0 || Index >= FTabDataList.Count() || !FTabDataList[Index]->Visible) return false;
    if (MaxLinesMode()) {
        EnsureLayout();
        if (FShowVScrollbar) {
            const int Row = FTabDataList[Index]->Row;
            // With the vertical scroll bar just the row decides: position 1 with two lines shows
            // rows 1 and 2. The place along the row is not tested, since rows are broken to fit.
            return Row >= FVScrollBarPos && Row < FVScrollBarPos + FMaxLines;
        }
    }
    if (!FScrollerNeeded) return true;
    int C = StripLength() - 2 * FMargin;
    // Tabs that lie under the scroll buttons do not count as in view, so the usable length ends
    // before them.
    if (!(FTabOrientation == toLeft && FNewLook)) C -= 2 * ScrollButtonLength();
    if (FNewLook) {
        if (FShowCardFrame && FShowFullFrame)
            C += 1 + (FNoRightSideCardLine ? 0 : 1);
        else
            C += 2;
        if (HasAddButton()) C -= FFixedDimension + FAddBtnAdditionalWidth;
    }
    const int O = ScrollOffset();
    const TTabRect& R = FTabDataList[Index]->RawRect;
    if (FTabSequence == tsStandard) {
        // Whole matters only with an add button: without Whole it is then enough that the tab
        // begins inside the visible part. Without an add button both forms ask for the full tab.
        if (HasAddButton() && !Whole) return R.Left >= O && R.Left - O <= C;
        return R.Left >= O && R.Right - O <= C;
    }
    if (HasAddButton() && !Whole) return R.Right <= O && O - R.Right <= C;
    return R.Right <= O && O - R.Left <= C;
}

bool TVexaCustomTabControl::TabIndexInView(int Index) {
    EnsureLayout();
    return TabInView(Index, false);
}

int TVexaCustomTabControl::TabAtPos(int X, int Y) {
    EnsureLayout();
    const int Count = FTabDataList.Count();
    if (Count == 0 || FFirstInView < 0) return -1;
    const QPoint P(X, Y);
    auto Hit = [&](int I) {
        if (!FTabDataList[I]->Visible || !TabInView(I, false)) return false;
        QRect R = TabClientRect(I);
        if (FForSticky && FTabOrientation == toBottom && FTabDataList[I]->Row == FRowExtent - 1)
            R.setBottom(R.bottom() - 1);
        return R.contains(P) && GetTabRegion(I).contains(P);
    };
    // The current tab is tested first because it is widened over its neighbours and painted in
    // front of them; in the shared pixels a click belongs to it.
    if (FTabIndex >= 0 && FTabIndex < Count && Hit(FTabIndex)) return FTabIndex;
    if (FFirstInView >= Count) return -1;
    int I = FFirstInView;
    // Starts at the first tab in view and goes round once, so the loop ends however many tabs are
    // hidden. Where tabs overlap the lower index wins.
    do {
        if (I != FTabIndex && Hit(I)) return I;
        I = (I + 1) % Count;
    } while (I != FFirstInView);
    return -1;
}

int TVexaCustomTabControl::GetExtentOfAllTabs() {
    EnsureLayout();
    const int Ref = FTabSequence == tsReverse ? FirstVisible() : LastVisible();
    if (FMultiLine || Ref < 0) return 0;
    int E = FTabDataList[Ref]->RawRect.Right + 1;
    if (FTabOrientation == toTop && FTabSequence == tsStandard && FShowShadow) E += 3;
    return E;
}

int TVexaCustomTabControl::RowCount() {
    EnsureLayout();
    return FRowCount;
}

int TVexaCustomTabControl::FixedDim() {
    EnsureLayout();
    return FFixedDimension;
}

// ---------------------------------------------------------------- painting

void TVexaCustomTabControl::paintEvent(QPaintEvent* Event) {
    // Everything below reads rectangles and flags of the layout, so it has to be current before
    // the first stroke.
    EnsureLayout();
    QPainter P(this);
    P.setClipRegion(Event->region());
    const QRect R = rect();
    bool Handled = false;
    DoPaintBackground(P, R, Handled);
    if (!Handled && !FTransparent) P.fillRect(R, ToQColor(FBackgroundColor));
    UpdateScroller();
    if (HasAddButton()) PaintAddButton(P);

    const int Count = FTabDataList.Count();
    int Pending = FRowExtent - 1;
    if (Count > 0) {
        int Start = -1;
        for (int I = 0; I < Count; ++I)
            if (FTabDataList[I]->Visible && FTabDataList[I]->Row == 0) {
                Start = I;
                break;
            }
        // Painting runs backwards from the tab before the first one of the front row, wrapping at
        // the start, so the front row's first tab comes last. With that tab at index 0 the walk
        // goes from Count - 1 down to 0, and the rear rows are painted before the front one.
        int I = Start < 0 ? Count - 1 : (Start - 1 + Count) % Count;
        for (int N = 0; N < Count; ++N, I = (I - 1 + Count) % Count) {
            const TVexaTabData& T = *FTabDataList[I];
            if (!T.Visible || I == FTabIndex || I < FFirstInView || !TabInView(I, false)) continue;
            // Before a tab of a nearer row is painted, the cards of the rows behind it are laid
            // over those rows' feet. With three rows the first tab of row 1 brings on card 2 and
            // the first of row 0 card 1. The loop after the tabs paints the cards that are still
            // due.
            while (Pending > T.Row && Pending >= 1)
                PaintCard(P, Pending--);
            PaintTab(P, I);
        }
    }
    while (Pending >= 1)
        PaintCard(P, Pending--);
    const bool CurrentDrawn =
        FTabIndex >= 0 && FTabIndex < Count && FTabIndex >= FFirstInView && TabInView(FTabIndex, false);
    // On a bottom strip the current tab is painted over the card and hides the line between them.
    // On the other sides the card comes last, and its frame is left open along the current tab
    // instead.
    if (FTabOrientation == toBottom) {
        PaintCard(P, 0);
        if (CurrentDrawn) PaintTab(P, FTabIndex);
    } else {
        if (CurrentDrawn) PaintTab(P, FTabIndex);
        PaintCard(P, 0);
    }
    if (FDragIndicatorPos >= 0) {
        const QRect M = DropMarkerRect(FDragIndicatorPos);
        if (!M.isEmpty()) DrawDragIndicator(P, M);
    }
    if (FMoveTabIndicatorVisible && !FLastDragOverRect.isEmpty()) DrawDragIndicator(P, FLastDragOverRect);
    // The mark holds for one paint; the next repaint is a full one unless hot tracking sets it
    // again.
    FHotTracking = false;
    UpdateVScrollBar();
}

// Plays the list of lines built by PaintOutline and CardFrameCommands, then empties it for the
// next caller. A 0 resets the pen and stands alone; every other code is followed by x and y, where
// 3 moves and 4 draws: 3, 0, 0, 4, 10, 0 is a line from (0, 0) to (10, 0). A code without its two
// numbers would shift the reading of everything after it.
void TVexaCustomTabControl::RunCommands(QPainter& P) {
    const QColor Flat = ToQColor(FlatColorValue());
    QPoint Pen(0, 0);
    P.save();
    P.setPen(Flat);
    for (size_t I = 0; I < FCommands.size();) {
        const int Code = FCommands[I++];
        if (Code == 0) {
            P.setPen(Flat);
            continue;
        }
        const QPoint To(FCommands[I], FCommands[I + 1]);
        I += 2;
        switch (Code) {
        case 2:
            P.setPen(Flat);
            break;
        case 3:
            Pen = To;
            break;
        case 4:
            P.drawLine(Pen, To);
            Pen = To;
            break;
        case 5:
        case 6: {
            // Blended lines: black at the blend weight over what is there.
            const QPen Keep = P.pen();
            P.setPen(QColor(0, 0, 0, Code == 5 ? 30 : 15));
            P.drawLine(Pen, To);
            P.setPen(Keep);
            Pen = To;
            break;
        }
        }
    }
    P.restore();
    FCommands.clear();
}

void TVexaCustomTabControl::PaintTab(QPainter& P, int Index) {
    const QRect R = TabClientRect(Index);
    // A tab outside the area to repaint is skipped, which makes hover repaints cheap. An empty
    // clip rectangle is taken to mean that there is no clip.
    if (!P.clipBoundingRect().isEmpty() && !P.clipBoundingRect().toAlignedRect().intersects(R)) return;
    P.save();
    // Intersecting keeps the clip set in paintEvent; replacing it would let the tab draw outside
    // the area being repainted.
    P.setClipRegion(GetTabRegion(Index), Qt::IntersectClip);
    PaintTabBackground(P, Index, R);
    PaintTabFace(P, Index, R);
    P.restore();
    // A handler that painted the tab's background itself gets neither outline nor highlight over
    // it. The flag is left by PaintTabBackground for this tab and is overwritten for the next one.
    if (!FPaintTabBackgroundHandled) {
        PaintOutline(P, Index);
        if (Index == FTabIndex) PaintHighlightStrip(P, Index, R);
    }
}

void TVexaCustomTabControl::PaintTabBackground(QPainter& P, int Index, const QRect& R) {
    const TVexaTabData& T = *FTabDataList[Index];
    // C fills the current tab, and U and S are the light and the dark end of the gradient on the
    // others. Without gradients the others are filled with U alone.
    TColor C, U, S;
    if (FUseColoredTabs) {
        if (FNewLook) {
            C = FColor;
            U = FTabColors->Unselected();
        } else {
            C = T.Color;
            U = Lighter(C, 20);
        }
        S = SimilarColors(U, clWhite) ? RGBColor(192, 192, 192) : Darker(C, 40);
    } else {
        C = FColor;
        U = FTabColors->Unselected();
        S = FTabColors->Shadow();
    }
    // In this hover style the tab under the pointer gets other gradient ends. Taking the colour
    // from the tab darkens just S, while the two other sources replace both ends.
    if (FHotTrack && FHotTrackStyle == htsTab && Index == FHotTrackIndex) {
        if (FHotTrackColorSource == htcsTabColor) {
            S = Darker(S, 30);
        } else if (FHotTrackColorType == htctActual) {
            U = Lighter(FHotTrackColor, 60);
            S = FHotTrackColor;
        } else {
            S = ComplementColor(FHotTrackColor);
            U = Lighter(S, 60);
        }
    }
    bool Handled = false;
    DoPaintTabBackground(P, Index, R, Handled);
    FPaintTabBackgroundHandled = Handled;
    if (Handled) return;
    const bool Current = Index == FTabIndex;
    if (Current) {
        P.fillRect(R, ToQColor(C));
    } else if (FUseGradients && GradientsPossible()) {
        QLinearGradient G;
        switch (FTabOrientation) {
        case toTop:
        case toBottom:
            G = QLinearGradient(R.topLeft(), R.bottomLeft());
            G.setColorAt(0, ToQColor(U));
            G.setColorAt(1, ToQColor(S));
            break;
        // On the left and right sides the gradient runs across the strip, with the light end at
        // the outer edge; the stops are exchanged between the two sides to keep it there.
        case toLeft:
            G = QLinearGradient(R.topLeft(), R.topRight());
            G.setColorAt(0, ToQColor(U));
            G.setColorAt(1, ToQColor(S));
            break;
        case toRight:
            G = QLinearGradient(R.topLeft(), R.topRight());
            G.setColorAt(0, ToQColor(S));
            G.setColorAt(1, ToQColor(U));
            break;
        }
        P.fillRect(R, G);
    } else {
        P.fillRect(R, ToQColor(U));
    }
    // From here on the tab's own colour is laid over the base fill, which is a feature of the new
    // look. A system colour counts as having no own colour.
    if (!FNewLook) return;
    const bool Highlight = FHighlightSelectedTab && !FForSticky;
    const bool BottomOrRight = FTabOrientation == toBottom || FTabOrientation == toRight;
    if (!Current && BottomOrRight && !IsSystemColor(T.Color)) {
        P.fillRect(R.adjusted(0, 1, 0, 0), ToQColor(T.Color));
    } else if (Current && !Highlight && BottomOrRight) {
        const TColor Own = IsSystemColor(T.Color) ? FColor : T.Color;
        // Compared as RGB values, because a system colour and a fixed one can name the same shade,
        // and then there is nothing to fade.
        if (ColorToRGB(Own) != ColorToRGB(FColor)) {
            QLinearGradient G(R.topLeft(), R.bottomLeft());
            G.setColorAt(0, ToQColor(FColor));
            if (!UsesDarkStyle()) {
                G.setColorAt(1, ToQColor(Lighter(Own, 10)));
                P.fillRect(R, G);
            } else {
                P.fillRect(R, ToQColor(Own));
                // In the dark style the card colour fades out within the top quarter, 6 pixels of
                // a 24 pixel tab, and the rest is flat. In the light style the fade runs over the
                // full height.
                const QRect Quarter(R.left(), R.top(), R.width(), std::max(1, R.height() / 4));
                G.setFinalStop(Quarter.bottomLeft());
                G.setColorAt(1, ToQColor(Own));
                P.fillRect(Quarter, G);
            }
        }
    } else if (Current && Highlight && FTabOrientation == toBottom) {
        const TColor Own = IsSystemColor(T.Color) ? clWindow : T.Color;
        int Right = std::min(R.right() + 1, width() - 1);
        if (FShowVScrollbar && FVScrollbar)
            Right = std::min(Right, FVScrollbar->x() - (UsesDarkStyle() ? 2 : 1));
        // The bottom 2 pixels, scaled, are left out for the band that PaintHighlightStrip draws
        // there.
        const int Bottom = std::min(R.bottom() + 1 - ScaleByDPI(2), height());
        P.fillRect(QRect(QPoint(R.left() + 1, R.top() + 1), QPoint(Right - 1, Bottom - 1)), ToQColor(Own));
    }
}

TColor TVexaCustomTabControl::TabTextColor(int Index, bool& DrawHotBar, TColor& HotBarColor) {
    const TVexaTabData& T = *FTabDataList[Index];
    DrawHotBar = false;
    TColor Color = FTextColors->Selected();
    bool Handled = false;
    if (!T.Enabled) {
        Color = FTextColors->Disabled();
        DoGetTextColor(Index, tsDisabled, Color, Handled);
        // Set once more because a handler may have changed the colour without reporting Handled;
        // such a change is not to count. The cases below do the same.
        if (!Handled) Color = FTextColors->Disabled();
        return Color;
    }
    if (Index == FHotTrackIndex && FHotTrack) {
        DoGetTextColor(Index, tsHotTrack, Color, Handled);
        if (!Handled)
            Color =
                FHotTrackStyle == htsText
                    ? (FHotTrackColorType == htctActual ? FHotTrackColor : ComplementColor(FHotTrackColor))
                    : FTextColors->Selected();
        if (FHotTrackStyle == htsTabBar) {
            DrawHotBar = true;
            HotBarColor = FHotTrackColorSource == htcsTabColor ? Darker(T.Color, 40)
                          : FHotTrackColorType == htctActual   ? FHotTrackColor
                                                               : ComplementColor(FHotTrackColor);
        }
        // Hover text whose luminance is within 0.05 of the tab's would be unreadable and turns
        // white. This holds for a colour supplied by a handler too.
        if (std::abs(Luminance(T.Color) - Luminance(Color)) < 0.05) Color = clWhite;
    } else if (Index == FTabIndex) {
        DoGetTextColor(Index, tsSelected, Color, Handled);
        if (!Handled) Color = FTextColors->Selected();
        if (FHotTrack && FHotTrackStyle == htsTabBar) {
            DrawHotBar = true;
            HotBarColor = FTabColors->HighlightBar();
        }
    } else {
        Color = FTextColors->Unselected();
        DoGetTextColor(Index, tsUnselected, Color, Handled);
        if (!Handled) Color = FTextColors->Unselected();
    }
    if (!FNewLook && !Handled) {
        const TColor Own = ColorToRGB(T.Color);
        // The sum of the three channels decides whether a tab is dark: (60, 60, 60) makes 180 and
        // gets the highlight text colour, (70, 70, 70) makes 210 and keeps its own.
        if (RedOf(Own) + GreenOf(Own) + BlueOf(Own) < 196) Color = clHighlightText;
    }
    return Color;
}

void TVexaCustomTabControl::PaintHotBar(QPainter& P, int Index, const QRect& R, TColor Color) {
    Q_UNUSED(Index);
    // The bar starts a pixel outside the tab, and the clip set in PaintTab cuts that pixel off: of
    // the 6 pixels at the top 5 are seen, and of the 4 at the bottom 3.
    QRect B = R.adjusted(-1, -1, 1, 1);
    switch (FTabOrientation) {
    case toTop:
        B.setHeight(6);
        break;
    case toLeft:
        B.setWidth(6);
        break;
    case toBottom:
        B.setTop(B.bottom() - 3);
        break;
    case toRight:
        B.setLeft(B.right() - 3);
        break;
    }
    P.fillRect(B, ToQColor(Color));
}

void TVexaCustomTabControl::PaintTabFace(QPainter& P, int Index, const QRect& R) {
    const TVexaTabData& T = *FTabDataList[Index];
    const bool HorzText = FTextOrientation == orHorizontal;
    // The larger inset lies along the text and the smaller one across it, so the two change places
    // for vertical text.
    QRect Area = HorzText ? R.adjusted(4, 2, -4, -2) : R.adjusted(2, 4, -2, -4);
    if (FNewLook) Area.translate(0, 1);
    if (FShowFocusRect) Area.adjust(1, 1, -1, -1);

    // Image and caption areas.
    QRect CaptionArea = Area, ImageArea;
    const bool HasImage = FImages && T.ImageIndex != -1;
    // The picture takes its strip from one side and the caption keeps the remainder. For ipBack
    // and ipStretch both have the whole area and the picture is drawn over the caption, as it
    // comes later.
    if (HasImage) {
        const QSize IS = FImages->Size();
        const int M = ScaleByDPI(FImageMargin);
        switch (FImagePosition) {
        case ipLeft:
            ImageArea = QRect(Area.left(), Area.top(), IS.width() + (FNewLook ? M : 0), Area.height());
            CaptionArea.setLeft(Area.left() + IS.width() + M);
            break;
        case ipRight:
            ImageArea = QRect(Area.right() + 1 - IS.width(), Area.top(), IS.width(), Area.height());
            CaptionArea.setRight(Area.right() - IS.width() - M);
            break;
        case ipTop:
            ImageArea = QRect(Area.left(), Area.top(), Area.width(), IS.height());
            CaptionArea.setTop(Area.top() + IS.height() + M);
            break;
        case ipBottom:
            ImageArea = QRect(Area.left(), Area.bottom() + 1 - IS.height(), Area.width(), IS.height());
            CaptionArea.setBottom(Area.bottom() - IS.height() - M);
            break;
        case ipBack:
        case ipStretch:
            ImageArea = Area;
            break;
        }
    }

    bool DrawBar = false;
    TColor BarColor = clHighlight;
    const TColor TextColor = TabTextColor(Index, DrawBar, BarColor);
    if (DrawBar) PaintHotBar(P, Index, R, BarColor);

    // While the current tab's name is edited the edit field is placed over the caption area with
    // the tab's colours, and the caption is not painted, or it would show around the field.
    const bool Editing = IsEditingTab(Index);
    if (Editing && Index == FTabIndex)
        PlaceTabEdit(CaptionArea, IsSystemColor(T.Color) ? FColor : T.Color, TextColor);
    if (!T.Caption.isEmpty() && !(Editing && Index == FTabIndex)) {
        QFont F = CaptionFont(false);
        if (Index == FTabIndex) {
            if (FNewLook) {
                if (F.family() == QStringLiteral("Segoe UI") && !FForSticky)
                    F.setWeight(QFont::DemiBold);
                else
                    F.setBold(true);
            } else if (FBoldCurrentTab) {
                F.setBold(true);
            }
        }
        const QFontMetrics FM(F);
        const QStringList Lines = CaptionLines(T.Caption);
        const int LineH = FM.height();
        const bool Mnemonics = CaptionsUseMnemonics();
        const int Flags =
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | (Mnemonics ? Qt::TextShowMnemonic : 0);
        // The lines are measured as they appear, while drawText gets the raw line and turns "&"
        // into an underline by the mnemonic flag. Both have to follow the same switch, or widths
        // and text would disagree by one character.
        auto Shown = [&](const QString& L) { return Mnemonics ? WithoutAccelerator(L) : L; };
        const bool Marked = T.MarkStart > 0 && T.MarkLength > 0;
        const bool Dark = UsesDarkStyle();
        P.save();
        P.setFont(F);
        const int N = int(Lines.size());
        for (int K = 0; K < N; ++K) {
            const QString& Line = Lines[K];
            const int W = FM.horizontalAdvance(Shown(Line)) + 6;
            QTransform X;
            if (HorzText) {
                int Y0 = CaptionArea.top();
                // Negative when the caption is taller than the area; a centred caption then
                // overhangs at both ends and the clip cuts it.
                const int Spare = CaptionArea.height() - N * LineH;
                if (FTextAlignmentVertical == vaCenter)
                    Y0 += Spare / 2 + (FNewLook && FTabOrientation == toTop ? 1 : 0);
                else if (FTextAlignmentVertical == vaBottom)
                    Y0 += Spare;
                if (FNewLook && FTabOrientation == toTop) Y0 -= 1;
                int X0 = CaptionArea.left();
                if (FTextAlignment == haCenter)
                    X0 += (CaptionArea.width() - W) / 2;
                else if (FTextAlignment == haRight)
                    X0 += CaptionArea.width() - W;
                // Moves by half of the 6 pixels added to W, so the text stands in the middle of
                // its measured width.
                X.translate(X0 + 3, Y0 + K * LineH);
            } else if (FTabOrientation != toRight) {
                int BX = CaptionArea.left();
                const int Spare = CaptionArea.width() - N * LineH;
                if (FTextAlignment == haCenter)
                    BX += Spare / 2;
                else if (FTextAlignment == haRight)
                    BX += Spare;
                int Top = CaptionArea.top();
                if (FTextAlignmentVertical == vaCenter)
                    Top += (CaptionArea.height() - W) / 2;
                else if (FTextAlignmentVertical == vaBottom)
                    Top += CaptionArea.height() - W;
                // Turned by -90 degrees the text reads upwards, so its origin is at the lower end,
                // and further lines follow to the right.
                X.translate(BX + K * LineH, Top + W - 3);
                X.rotate(-90);
            } else {
                // On the right side the text reads downwards and further lines follow to the left,
                // so the right edge of the block is computed first and each line steps back from
                // it.
                int BR = CaptionArea.right() + 1;
                if (FTextAlignment == haLeft)
                    BR = CaptionArea.left() + N * LineH;
                else if (FTextAlignment == haCenter)
                    BR = CaptionArea.left() + (CaptionArea.width() + N * LineH) / 2;
                int Top = CaptionArea.top();
                if (FTextAlignmentVertical == vaCenter)
                    Top += (CaptionArea.height() - W) / 2;
                else if (FTextAlignmentVertical == vaBottom)
                    Top += CaptionArea.height() - W;
                X.translate(BR - K * LineH, Top + 3);
                X.rotate(90);
            }
            P.setTransform(X);
            P.setPen(ToQColor(TextColor));
            P.drawText(QRect(0, 0, W, LineH), Flags, Line);
            if (Marked) {
                const QString S = Shown(Line);
                // MarkStart counts from 1: start 3 and length 2 mark "te" in "Notes". The position
                // applies to each line by itself, and a line too short for it has no mark.
                if (T.MarkStart - 1 < S.size()) {
                    const QString Hit = S.mid(T.MarkStart - 1, T.MarkLength);
                    const int Off = FM.horizontalAdvance(S.left(T.MarkStart - 1));
                    const QRect MR(Off, 0, FM.horizontalAdvance(Hit), LineH);
                    // The marked part is painted a second time over the finished line, on its own
                    // ground. The width of the text before it gives the place, so the same font
                    // must be in use for both.
                    P.fillRect(MR, Dark ? QColor(255, 255, 0) : ToQColor(clHighlight));
                    P.setPen(Dark ? QColor(Qt::black) : ToQColor(clHighlightText));
                    P.drawText(MR, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Hit);
                }
            }
        }
        P.restore();
    }

    if (HasImage) {
        const bool Disabled = !T.Enabled;
        QPixmap Pix;
        // A disabled tab uses its own picture if it has one; otherwise Qt derives a greyed one
        // from the normal picture.
        if (Disabled && T.DisabledIndex >= 0)
            Pix = FImages->Pixmap(T.DisabledIndex);
        else if (Disabled)
            Pix = FImages->Icon(T.ImageIndex).pixmap(FImages->Size(), QIcon::Disabled);
        else
            Pix = FImages->Pixmap(T.ImageIndex);
        QPoint At = ImageArea.topLeft();
        if (FImagePosition != ipStretch) {
            const QSize IS = FImages->Size();
            if (FImageAlignment == haCenter)
                At.rx() += (ImageArea.width() - IS.width()) / 2;
            else if (FImageAlignment == haRight)
                At.rx() += ImageArea.width() - IS.width();
            if (FImageAlignmentVertical == vaCenter)
                At.ry() += (ImageArea.height() - IS.height()) / 2;
            else if (FImageAlignmentVertical == vaBottom)
                At.ry() += ImageArea.height() - IS.height();
        }
        P.drawPixmap(At, Pix);
    }

    if (FShowFocusRect && Index == FTabIndex && hasFocus()) {
        QRect F = CaptionArea;
        if (IsHorz())
            F.adjust(-1, 0, 1, 1);
        else
            F.adjust(0, -1, 0, 1);
        switch (FTabOrientation) {
        case toTop:
            F.setTop(F.top() + 1);
            break;
        case toLeft:
            F.setLeft(F.left() + 2);
            break;
        case toBottom:
            F.setBottom(F.bottom() - 1);
            break;
        case toRight:
            F.setRight(F.right() - 2);
            break;
        }
        if (FNewLook && FTabOrientation == toTop) {
            F.translate(0, -4);
            if (Index != 0) F.translate(1, 0);
        }
        P.save();
        QPen Pen(ToQColor(TextColor));
        Pen.setStyle(Qt::DotLine);
        P.setPen(Pen);
        P.setBrush(Qt::NoBrush);
        // With a pen one pixel wide drawRect reaches one pixel past the rectangle's width and
        // height, hence the smaller size.
        P.drawRect(F.adjusted(0, 0, -1, -1));
        P.restore();
    }
}

void TVexaCustomTabControl::PaintOutline(QPainter& P, int Index) {
    // The corners are mapped one by one instead of being taken from the client rectangle, so they
    // keep their meaning on all four sides: the path starts at the card, runs along the outer edge
    // and comes back to the card.
    const TTabRect S = ShiftedRaw(Index, true);
    QPoint LB = StripToClient({S.Left, S.Bottom}), LT = StripToClient({S.Left, S.Top}),
           RT = StripToClient({S.Right, S.Top}), RB = StripToClient({S.Right, S.Bottom});
    if (FForSticky && FNewLook && FTabOrientation == toBottom) {
        LT.setY(std::min(LT.y(), height() - 2));
        RT.setY(std::min(RT.y(), height() - 2));
    }
    // The first tab can go without its left line. Code 3 then takes the place of 4, so the pen
    // moves along that edge without drawing and the rest of the path stays the same.
    const bool SkipLeft = FNewLook && FNoLeftSideTabsLine && Index == FirstVisible() &&
                          (Index == FTabIndex || FTabOverlap == 0);
    FCommands = {0, 3,      LB.x(), LB.y(), SkipLeft ? 3 : 4, LT.x(), LT.y(),
                 4, RT.x(), RT.y(), 4,      RB.x(),           RB.y()};
    if (FNewLook) {
        // The new look also closes the path along the card side.
        FCommands.insert(FCommands.end(), {4, LB.x(), LB.y()});
    }
    RunCommands(P);
}

void TVexaCustomTabControl::PaintHighlightStrip(QPainter& P, int Index, const QRect& R) {
    if (!(FNewLook && FHighlightSelectedTab && FTabOrientation == toBottom)) return;
    const TVexaTabData& T = *FTabDataList[Index];
    TColor Band;
    const bool LightWindow = Luminance(clWindow) > 0.5;
    if (FForSticky) {
        Band = AverageColor(FlatColorValue(), Luminance(FlatColorValue()) < 0.5 ? clWhite : clBlack);
    } else if (IsSystemColor(T.Color)) {
        Band = LightWindow ? RGBColor(30, 139, 205) : RGBColor(70, 160, 225);
    } else if (LightWindow) {
        Band = AverageColor(T.Color, Luminance(T.Color) < 0.5 ? clWhite : clBlack);
    } else {
        Band = Luminance(T.Color) < 0.5 ? AverageColor(T.Color, clWhite)
                                        : ScaleColor(AverageColor(T.Color, clBlack), 120);
    }
    const int H = ScaleByDPI(2);
    // A tab may reach below the control, where the band would not be seen, so it is set at the
    // last visible line at the latest.
    const int Bottom = std::min(R.bottom(), height() - 1);
    P.fillRect(QRect(R.left(), Bottom - H + 1, R.width(), H), ToQColor(Band));
}

// Just queues lines; PaintCard draws them through RunCommands. Open leaves the line along the tabs
// broken at the current tab, so that the tab and the card look like one surface.
void TVexaCustomTabControl::CardFrameCommands(const TTabRect& Card, bool Open, int Row) {
    Q_UNUSED(Row);
    int L = Card.Left, T = Card.Top, R = Card.Right, B = Card.Bottom;
    const bool Shadowed = FTabOrientation == toTop && FTabSequence == tsStandard && FShowShadow;
    // The shadow is drawn inside the control, so the frame gives up 2 pixels at the right and the
    // bottom for it.
    if (Shadowed) {
        R -= 2;
        B -= 2;
    }
    if (FNewLook) {
        if (FTabOrientation == toTop)
            --T;
        else if (FTabOrientation == toBottom && FShowCardFrame && FShowFullFrame && FNoTabSideCardLine)
            ++B;
    }
    // The edges are named by their relation to the tabs: Tab is the one they stand on and Opp the
    // one across. For strips on the left or right, Left is the upper and Right the lower edge.
    struct Edge {
        QPoint A, Z;
        bool Draw;
    };
    Edge Tab{}, Opp{}, Left{{L, T}, {L, B}, true}, Right{{R, T}, {R, B}, true};
    bool HorizontalEdge = true;
    switch (FTabOrientation) {
    case toTop:
        Tab = {{L, T}, {R, T}, true};
        Opp = {{L, B}, {R, B}, true};
        break;
    case toBottom:
        Tab = {{L, B}, {R, B}, true};
        Opp = {{L, T}, {R, T}, true};
        break;
    case toLeft:
        Tab = {{L, T}, {L, B}, true};
        Opp = {{R, T}, {R, B}, true};
        Left = {{L, T}, {R, T}, true};
        Right = {{L, B}, {R, B}, true};
        HorizontalEdge = false;
        break;
    case toRight:
        Tab = {{R, T}, {R, B}, true};
        Opp = {{L, T}, {L, B}, true};
        Left = {{L, T}, {R, T}, true};
        Right = {{L, B}, {R, B}, true};
        HorizontalEdge = false;
        break;
    }
    if (FNewLook && FTabOrientation == toBottom && FShowFullFrame) {
        Opp.Draw = !FNoOppSideCardLine;
        Right.Draw = !FNoRightSideCardLine;
        Left.Draw = !FNoLeftSideCardLine;
        if (FForSticky && FNoLeftSideCardLine == false) Left.Z.ry() -= 0;
    }
    if (!FShowFullFrame) Opp.Draw = Left.Draw = Right.Draw = false;
    FCommands.push_back(0);
    auto Line = [this](QPoint A, QPoint Z) {
        FCommands.insert(FCommands.end(), {3, A.x(), A.y(), 4, Z.x(), Z.y()});
    };
    if (Open && FTabIndex >= 0) {
        const QRect TR = TabClientRect(FTabIndex);
        if (HorizontalEdge) {
            // The line stops at the tab and goes on behind it: for an edge from 0 to 300 and a tab
            // from 50 to 120 the pieces are 0 to 50 and 120 to 300. A piece without length is left
            // out when the tab sits at the end.
            if (TR.left() > Tab.A.x()) Line(Tab.A, {TR.left(), Tab.A.y()});
            if (TR.right() < Tab.Z.x()) Line({TR.right(), Tab.A.y()}, Tab.Z);
        } else {
            if (TR.top() > Tab.A.y()) Line(Tab.A, {Tab.A.x(), TR.top()});
            if (TR.bottom() < Tab.Z.y()) Line({Tab.A.x(), TR.bottom()}, Tab.Z);
        }
    } else {
        Line(Tab.A, Tab.Z);
    }
    for (const Edge* E : {&Opp, &Left, &Right})
        if (E->Draw) Line(E->A, E->Z);
    // Shadow lines are blended over what is already there, in a stronger line and a fainter one
    // outside it. They are left out of a repaint that hot tracking has limited to the strip.
    if (Shadowed && !FHotTracking) {
        FCommands.insert(FCommands.end(),
                         {3, R + 1, T + 2, 5, R + 1, B + 1, 3, L + 2, B + 1, 5, R + 1, B + 1});
        FCommands.insert(FCommands.end(),
                         {3, R + 2, T + 3, 6, R + 2, B + 2, 3, L + 3, B + 2, 6, R + 2, B + 2});
    }
}

void TVexaCustomTabControl::ClosedFrameCommands(const TTabRect& C) {
    CardFrameCommands(C, false, 0);
}

void TVexaCustomTabControl::PaintCard(QPainter& P, int Row) {
    const TTabRect C = CardRectRaw(Row);
    if (C.IsEmpty()) return;
    QRect Fill = C.ToQRect();
    if (FShowCard) Fill.adjust(0, 0, 1, 1);
    bool Handled = false;
    DoPaintCardBackground(P, Row, Fill, Handled);
    if (!Handled) P.fillRect(Fill, ToQColor(FColor));
    if (!FShowCardFrame) return;
    const bool HasCurrent =
        FTabIndex >= 0 && FTabIndex < FTabDataList.Count() && FTabDataList[FTabIndex]->Visible;
    const bool CurrentInView =
        HasCurrent && (FShowVScrollbar || (FTabIndex >= FFirstInView && TabInView(FTabIndex, false)));
    // The frame is open only on the front card and with the current tab in view. In the new look
    // that tab must also stand in row 0, since a gap for a tab further back would lie behind other
    // tabs.
    if (Row == 0 && CurrentInView) {
        const bool Open = !FNewLook || FTabDataList[FTabIndex]->Row == 0;
        CardFrameCommands(C, Open, Row);
    } else if (HasCurrent || Row > 0) {
        if (FShowCardFrameWhenTabNotInView) ClosedFrameCommands(C);
    } else {
        ClosedFrameCommands(C);
    }
    RunCommands(P);
    if (Row == 0 && (!HasCurrent || !CurrentInView)) {
        P.save();
        P.setPen(ToQColor(FlatColorValue()));
        TTabRect B = C;
        if (FNewLook && FTabOrientation == toLeft && HasCurrent) B.Left -= 1;
        if (FNewLook && FShowVScrollbar) {
            P.drawLine(B.Left, B.Top, B.Right, B.Top);
        } else {
            P.drawLine(B.Left, B.Top, B.Right, B.Top);
            P.drawLine(B.Left, B.Top, B.Left, B.Bottom);
            P.drawLine(B.Right, B.Top, B.Right, B.Bottom);
            if (!FNoOppSideCardLine) P.drawLine(B.Left, B.Bottom, B.Right, B.Bottom);
        }
        P.restore();
    }
}

namespace {
TTabAddButtonPainter& TabControlDefaultAddButtonPainter() {
    // Built on the first call, so it is ready however early the painter is installed. One painter
    // serves all strips, and storing an empty one removes it.
    static TTabAddButtonPainter painter;
    return painter;
}
} // namespace

void SetDefaultAddButtonPainter(TTabAddButtonPainter Painter) {
    TabControlDefaultAddButtonPainter() = std::move(Painter);
}

TTabAddButtonLook TabAddButtonLook(QObject* Strip) {
    TTabAddButtonLook look;
    // The cast gives null for a null pointer and for an object of another class, and the result
    // then keeps Valid false.
    auto* strip = qobject_cast<TVexaCustomTabControl*>(Strip);
    if (!strip) return look;
    look.Valid = true;
    look.Background = ToQColor(strip->BackgroundColor());
    look.EdgeLine = ToQColor(strip->FlatColorValue());
    // HotIndexAt reports the add button as the index just past the last tab, so equality with the
    // count means the pointer is over the button.
    look.Hot = strip->HotTrackIndex() == strip->TabDataList().Count();
    return look;
}

void TVexaCustomTabControl::PaintAddButton(QPainter& P) {
    const QRect A = AddButtonClientRect().ToQRect();
    const QRect Clip = P.clipBoundingRect().isEmpty() ? rect() : P.clipBoundingRect().toAlignedRect();
    const QRect Visible = A & Clip;
    if (Visible.isEmpty()) return;
    if (FAddButtonRow == 0) {
        P.save();
        P.setPen(ToQColor(FlatColorValue()));
        P.drawLine(A.left(), A.top() + 1, width() - 1, A.top() + 1);
        P.restore();
    }
    bool Handled = false;
    const int Last = LastVisible();
    // The painter is told 0 when the last visible tab is not wholly in view, and -1 when it is or
    // when no tab is visible.
    const int Index = Last < 0 || TabInView(Last, true) ? -1 : 0;
    if (OnPaintAddButton) OnPaintAddButton(this, P, Index, Visible, Handled);
    // The strip's own handler goes first, then the program-wide painter, and a plain grey fill
    // stands in if neither reports Handled.
    if (!Handled && TabControlDefaultAddButtonPainter())
        TabControlDefaultAddButtonPainter()(this, P, Index, Visible, Handled);
    if (!Handled) P.fillRect(Visible, ToQColor(clGray));
}

QRect TVexaCustomTabControl::DropMarkerRect(int Position) {
    EnsureLayout();
    const int Count = FTabDataList.Count();
    // An empty strip has no edge to mark.
    if (Count == 0 || Position < 0) return {};
    QRect R;
    // The position is a gap and not a tab: a value below Count marks the start of that tab, and a
    // larger one the end of the last visible tab, for which a rectangle 20 pixels long behind it
    // stands in.
    if (Position < Count) {
        R = TabClientRect(Position);
    } else {
        const int Last = LastVisible();
        if (Last < 0) return {};
        const QRect L = TabClientRect(Last);
        R = QRect(L.right() + 1, L.top(), 20, L.height());
    }
    if (R.isEmpty()) return {};
    const int X = R.left(), Top = R.top(), Bottom = R.bottom() + 1, Left = R.left(), Right = R.right() + 1;
    switch (FTabOrientation) {
    case toTop:
        // The marker is 16 by 8 pixels, centred on the gap and 2 pixels outside the tab: for X 100
        // and Top 10 it covers 92 to 107 and 8 to 15.
        return QRect(QPoint(X - 8, Top - 2), QPoint(X + 8 - 1, Top + 6 - 1));
    case toBottom:
        return QRect(QPoint(X - 8, Bottom - 6), QPoint(X + 8 - 1, Bottom + 2 - 1));
    case toLeft:
        return QRect(QPoint(Left - 2, Bottom - 8), QPoint(Left + 6 - 1, Bottom + 8 - 1));
    case toRight:
        return QRect(QPoint(Right - 5, Top - 8), QPoint(Right + 3 - 1, Top + 8 - 1));
    }
    return {};
}

void TVexaCustomTabControl::DrawDragIndicator(QPainter& ACanvas, const QRect& ARect) {
    QPolygon Tri;
    const QRect& R = ARect;
    switch (FTabOrientation) {
    case toTop:
        Tri << R.topLeft() << R.topRight() << QPoint(R.center().x(), R.bottom());
        break;
    case toLeft:
        Tri << R.topLeft() << R.bottomLeft() << QPoint(R.right(), R.center().y());
        break;
    case toBottom:
        Tri << R.bottomLeft() << R.bottomRight() << QPoint(R.center().x(), R.top());
        break;
    case toRight:
        Tri << R.topRight() << R.bottomRight() << QPoint(R.left(), R.center().y());
        break;
    }
    const bool LightWindow = Luminance(clWindow) >= 0.5;
    const QColor Fill = LightWindow ? QColor(0, 0, 0) : QColor(254, 255, 255);
    const QColor Edge = LightWindow ? QColor(254, 255, 255) : QColor(0, 0, 0);
    ACanvas.save();
    // The marker reaches past tab edges and perhaps past the area being repainted, so the clip is
    // lifted for it; restore brings it back.
    ACanvas.setClipping(false);
    ACanvas.setPen(Edge);
    ACanvas.setBrush(Fill);
    ACanvas.drawPolygon(Tri);
    ACanvas.restore();
}

// ---------------------------------------------------------------- scrolling

void TVexaCustomTabControl::ScrollStrip(bool Forward) {
    EnsureLayout();
    const int Count = FTabDataList.Count();
    const int Old = FFirstInView;
    if (Forward) {
        const int Last = LastVisible();
        // Scrolling forward ends once the last tab shows as a whole. The loop steps at least one
        // tab and passes over hidden ones, because these do not count as in view. If it runs off
        // the end, the old start is put back.
        if (FFirstInView < Count - 1 && Last >= 0 && !TabInView(Last, true)) {
            do
                ++FFirstInView;
            while (FFirstInView < Count && !TabInView(FFirstInView, true));
            if (FFirstInView >= Count)
                FFirstInView = Old;
            else
                InvalidateTabs();
        }
    } else {
        const int First = FirstVisible();
        if (FFirstInView > 0 && First >= 0 && !TabInView(First, false)) {
            do
                --FFirstInView;
            while (FFirstInView >= 0 && !TabInView(FFirstInView, false));
            if (FFirstInView < 0)
                FFirstInView = Old;
            else
                InvalidateTabs();
        }
    }
    if (FScroller) FScroller->update();
    // Reported after every call, even if the strip was already at its end and nothing moved.
    if (OnScrolledTabs) OnScrolledTabs(this);
    emit scrolledTabs();
}

void TVexaCustomTabControl::UpdateScroller() {
    if (!FScrollerNeeded || FMultiLine) {
        // The scroller is moved out of sight instead of being hidden, and it is created only when
        // a strip first needs it.
        if (FScroller) FScroller->move(-FScroller->width(), -FScroller->height());
        return;
    }
    if (!FScroller) {
        FScroller = new TVexaTabScroller(this);
        FScroller->SetFrameColor(FlatColorValue());
        // Which half scrolls forward depends on the side and the sequence.
        auto UpRightForward = [this] {
            return (FTabOrientation != toRight && FTabSequence == tsStandard) ||
                   (FTabOrientation == toRight && FTabSequence == tsReverse);
        };
        FScroller->OnUpRightClick = [this, UpRightForward](QObject*) { ScrollStrip(UpRightForward()); };
        FScroller->OnDownLeftClick = [this, UpRightForward](QObject*) { ScrollStrip(!UpRightForward()); };
    }
    FScroller->SetOrientation(IsHorz() ? orHorizontal : orVertical);
    const int L = ScrollButtonLength(), T = std::max(1, ScrollButtonThickness());
    // The two buttons share one line between them, so the pair is one pixel shorter than two
    // lengths: 47 for buttons of 24.
    const QSize Size = IsHorz() ? QSize(2 * L - 1, T) : QSize(T, 2 * L - 1);
    const TTabRect R = TTabRect::FromQRect(TabStripRect());
    const int W = Size.width(), H = Size.height();
    const bool Std = FTabSequence == tsStandard;
    QPoint At;
    switch (FTabOrientation) {
    case toTop:
        At = Std ? QPoint(R.Right - W + (FShowShadow ? -1 : 1) - FMargin, R.Bottom - H - 2)
                 : QPoint(R.Left + FMargin, R.Bottom - H - 2);
        break;
    case toLeft:
        At = Std ? QPoint(R.Right - W - 2, R.Top + FMargin)
                 : QPoint(R.Right - W - (FNewLook ? 1 : 2), R.Bottom - H - FMargin + 1);
        break;
    case toBottom:
        At = Std ? QPoint(R.Right - W - FMargin + 1, R.Top + 2) : QPoint(R.Left + FMargin, R.Top + 2);
        break;
    case toRight:
        At = Std ? QPoint(R.Left + 2, R.Bottom - H - FMargin + 1) : QPoint(R.Left + 2, R.Top + FMargin);
        break;
    }
    FScroller->setGeometry(QRect(At, Size));
    FScroller->show();
}

void TVexaCustomTabControl::UpdateVScrollBar() {
    if (FShowVScrollbar && !FVScrollbar) {
        FVScrollbar = new TVexaTabsScrollBar(this);
        FVScrollbar->setMinimum(0);
        connect(FVScrollbar, &QScrollBar::valueChanged, this, [this](int Value) {
            // UpdateVScrollBar sets the value itself and would otherwise cause a repaint from
            // within a repaint; an unchanged position ends here.
            if (Value == FVScrollBarPos) return;
            FVScrollBarPos = Value;
            InvalidateTabs();
        });
    }
    if (!FVScrollbar) return;
    FVScrollbar->setVisible(FShowVScrollbar);
    if (!FShowVScrollbar) return;
    const int W = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int Depth = TabAreaDepth();
    FVScrollbar->setGeometry(width() + (FNoRightSideCardLine ? 1 : 0) - W - 1, height() - Depth + 1, W,
                             Depth - 1);
    // The position counts rows that are scrolled away: 5 rows with 2 shown allow 0 to 3. Fewer
    // rows than before can leave the old position too high, so it is brought down before it is
    // passed on.
    const int Max = std::max(0, FRowExtent - FMaxLines);
    FVScrollbar->setMaximum(Max);
    if (FVScrollBarPos > Max) FVScrollBarPos = Max;
    FVScrollbar->setValue(FVScrollBarPos);
}

// ---------------------------------------------------------------- mouse

bool TVexaCustomTabControl::InRowResizeBand(QPoint P) {
    if (!MaxLinesMode()) return false;
    const QRect R = TabStripRect();
    // The band is the top three pixel lines of the strip, where a bottom strip meets the card.
    return P.x() >= R.left() && P.x() <= R.right() && P.y() >= R.top() && P.y() < R.top() + 3;
}

// Extends the tab index by two values: with 4 tabs the add button is 4 and its additional part is
// 5, while -1 stands for nothing. Callers must sort these out before using the result as an index.
// The button is tested first because scrolled tabs can lie beneath it.
int TVexaCustomTabControl::HotIndexAt(QPoint P) {
    EnsureLayout();
    const int Count = FTabDataList.Count();
    if (HasAddButton()) {
        const TTabRect A = AddButtonClientRect();
        if (A.ToQRect().contains(P)) {
            const bool Extra =
                FAddBtnAdditionalWidth > 0 && (IsHorz() ? P.x() >= A.Right - FAddBtnAdditionalWidth
                                                        : P.y() >= A.Bottom - FAddBtnAdditionalWidth);
            return Extra ? Count + 1 : Count;
        }
    }
    return TabAtPos(P.x(), P.y());
}

void TVexaCustomTabControl::EndHotTracking() {
    FWatchTimer->stop();
    if (FHotTrackIndex >= 0) {
        FHotTrackIndex = -1;
        // The hovered tab has to lose its look, and repainting the strip is enough for that, so
        // the mark for a partial paint is set.
        FHotTracking = true;
        update(TabStripRect());
        setToolTip(FOriginalHint);
    }
}

void TVexaCustomTabControl::WatchTimerTick() {
    // Asks for the pointer's place itself, so that a pointer that left without a move or leave
    // event does not keep a tab highlighted.
    const QPoint P = mapFromGlobal(QCursor::pos());
    if (!rect().contains(P) || HotIndexAt(P) < 0) EndHotTracking();
}

void TVexaCustomTabControl::mousePressEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    FPressPos = P;
    FRawDragTabIndex = -1;
    // The band is tested again because the flag dates from the last move. Such a press starts the
    // row resize and selects nothing.
    if (FChangeMaxLineArea && InRowResizeBand(P)) {
        if (!FChangeMaxLineControl) {
            QWidget* Host = FParentForDragMax ? FParentForDragMax.data() : this;
            FChangeMaxLineControl = new TChangeMaxLineControl(this, Host);
            FChangeMaxLineControl->Start();
        }
        return;
    }
    if (!isEnabled()) return;
    if (HasAddButton() && AddBtnRect().contains(P)) {
        if (OnAddButtonClick) OnAddButtonClick(this);
        emit addButtonClicked();
        return;
    }
    const int I = TabAtPos(P.x(), P.y());
    if (I < 0 || !FTabDataList[I]->Enabled) return;
    // Remembered as the tab a drag may start from; mouseMoveEvent begins the drag once the pointer
    // has gone far enough.
    FRawDragTabIndex = I;
    // Focus is taken by a press on the tab that is already current, not by one that switches tabs.
    // If taking it fails, the click is dropped.
    if (I == FTabIndex && !FTabEditControl && focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
        if (!hasFocus()) return;
    }
    SetTabIndex(I);
    // The change may have been refused, so the click is reported only if the pressed tab is now
    // the current one.
    if (FTabIndex == I) DoTabClick();
}

void TVexaCustomTabControl::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    if (MaxLinesMode()) {
        EnsureLayout();
        const bool In = InRowResizeBand(P) && (FRowExtent > 1 || FShowVScrollbar);
        if (In && !FChangeMaxLineArea) {
            FChangeMaxLineArea = true;
            FOriginalCursor = cursor();
            // Tells whether the control had a cursor of its own. If not, leaving the band removes
            // the cursor again, so that the parent's applies as before.
            FCursorChanged = testAttribute(Qt::WA_SetCursor);
            setCursor(Qt::SplitVCursor);
        } else if (!In && FChangeMaxLineArea) {
            FChangeMaxLineArea = false;
            if (FCursorChanged)
                setCursor(FOriginalCursor);
            else
                unsetCursor();
        }
    }
    const bool HintsActive = FTabHints || !AddButtonHint.isEmpty() || !AdditionalHint.isEmpty();
    if (FHotTrack || HintsActive) {
        const int Index = FChangeMaxLineArea ? -1 : HotIndexAt(P);
        if (Index < 0) {
            if (HintsActive && (TabStripRect().contains(P) || FHotTrackIndex >= 0)) QToolTip::hideText();
            EndHotTracking();
        } else if (Index != FHotTrackIndex) {
            // Saved only when coming from no tab. Between two tabs the tool tip is already the
            // hint of the first, and saving that would lose the control's own text.
            if (FHotTrackIndex < 0) FOriginalHint = toolTip();
            FHotTrackIndex = Index;
            if (FHotTrack) {
                FHotTracking = true;
                update(TabStripRect());
            }
            if (HintsActive) {
                QToolTip::hideText();
                const int Count = FTabDataList.Count();
                // The two values past the tabs are dealt with first; the last branch may then use
                // Index on the tab list.
                if (Index == Count + 1)
                    setToolTip(AdditionalHint);
                else if (Index == Count)
                    setToolTip(AddButtonHint);
                else
                    setToolTip(FTabHints ? FTabDataList[Index]->Hint : QString());
            }
            if (!FWatchTimer->isActive()) FWatchTimer->start();
        }
    }
    QWidget::mouseMoveEvent(Event);
    if (FAllowTabDragging && (Event->buttons() & Qt::LeftButton) && !FChangeMaxLineArea &&
        FRawDragTabIndex >= 0 && FRawDragTabIndex < FTabDataList.Count() &&
        FTabDataList[FRawDragTabIndex]->Enabled &&
        (P - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first, because the drag runs its own event loop inside StartDrag and a further
        // move must not start a second one.
        FRawDragTabIndex = -1;
        StartDrag();
    }
}

void TVexaCustomTabControl::mouseReleaseEvent(QMouseEvent* Event) {
    QWidget::mouseReleaseEvent(Event);
    FRawDragTabIndex = -1;
}

void TVexaCustomTabControl::StartDrag() {
    auto* Drag = new QDrag(this);
    Drag->setMimeData(new TVexaTabDragData(this));
    // The handler sees the drag after its mime data is set and before it runs, so it can still add
    // to it. OnEndDrag follows when the drag is over, however it ended.
    if (OnStartDrag) OnStartDrag(Drag);
    ExecDrag(Drag);
    if (OnEndDrag) OnEndDrag();
}

void TVexaCustomTabControl::ExecDrag(QDrag* Drag) {
    FOwnDragActive = true;
    // A Ctrl drop copies (the page strips copy a page so).
    Drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    FOwnDragActive = false;
    // A drag dropped elsewhere or cancelled leaves no scroll timer behind.
    if (FScrollTimer) FScrollTimer->stop();
}

void TVexaCustomTabControl::leaveEvent(QEvent* Event) {
    if (FChangeMaxLineArea) {
        FChangeMaxLineArea = false;
        if (FCursorChanged)
            setCursor(FOriginalCursor);
        else
            unsetCursor();
    }
    EndHotTracking();
    QWidget::leaveEvent(Event);
}

void TVexaCustomTabControl::wheelEvent(QWheelEvent* Event) {
    if (!FShowVScrollbar || !FVScrollbar) {
        QWidget::wheelEvent(Event);
        return;
    }
    // One wheel event moves one row, whatever its angle, and turning the wheel down leads to the
    // later rows.
    const int Step = Event->angleDelta().y() < 0 ? 1 : -1;
    const int Pos = std::clamp(FVScrollBarPos + Step, 0, FVScrollbar->maximum());
    FVScrollbar->setValue(Pos);
    FVScrollBarPos = Pos;
    InvalidateTabs();
    Event->accept();
}

// ---------------------------------------------------------------- keyboard

int TVexaCustomTabControl::NextSelectable(int From, bool Forward, bool Wrap) {
    const int Count = FTabDataList.Count();
    // Each tab is visited at most once, so a strip with nothing selectable ends.
    for (int Step = 1; Step <= Count; ++Step) {
        int J = From + (Forward ? Step : -Step);
        if (!Wrap && (J < 0 || J >= Count)) return -1;
        // The second addition makes a negative remainder positive: from tab 0 backwards with 5
        // tabs, -1 becomes 4.
        J = ((J % Count) + Count) % Count;
        if (J == FTabIndex) return -1;
        if (CanChangeTo(J)) return J;
    }
    return -1;
}

void TVexaCustomTabControl::SelectByKey(int Index) {
    if (Index < 0 || Index == FTabIndex) return;
    // NextSelectable has already asked for permission, so SetTabIndex must not ask again.
    FChangingDone = true;
    SetTabIndex(Index);
    FChangingDone = false;
    DoTabClick();
}

void TVexaCustomTabControl::keyPressEvent(QKeyEvent* Event) {
    const int Count = FTabDataList.Count();
    if (Count == 0 || (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QWidget::keyPressEvent(Event);
        return;
    }
    const bool Std = FTabSequence == tsStandard;
    int Key = Event->key();
    // Where the tabs run from the far end, on the left side or in reverse sequence, the keys are
    // exchanged so that Home still leads to the end the user sees as the start. The two conditions
    // cancel out on a reversed left strip.
    if ((Key == Qt::Key_Home || Key == Qt::Key_End) &&
        ((FTabOrientation == toLeft && Std) || (FTabOrientation != toLeft && !Std)))
        Key = Key == Qt::Key_Home ? Qt::Key_End : Qt::Key_Home;
    switch (Key) {
    case Qt::Key_Home:
        // From the first tab up, stopping at the current one.
        SelectByKey(NextSelectable(-1, true, false));
        break;
    case Qt::Key_End:
        SelectByKey(NextSelectable(Count, false, false));
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool RightDown = Key == Qt::Key_Right || Key == Qt::Key_Down;
        // Right and Down go to the next tab where the strip runs rightwards or downwards, and to
        // the previous one where it runs the other way. A standard strip on the left runs upwards,
        // so there Up leads to the next tab.
        const bool Next = (FTabOrientation == toLeft) != Std ? RightDown : !RightDown;
        SelectByKey(NextSelectable(FTabIndex, Next, true));
        break;
    }
    default:
        QWidget::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

void TVexaCustomTabControl::UpdateAccelerators() {
    // Shortcuts are rebuilt from nothing after every change, since an index may now belong to
    // another caption. The two lists run in parallel: entry K of one is the shortcut, entry K of
    // the other its tab.
    for (int Id : FAcceleratorIds)
        releaseShortcut(Id);
    FAcceleratorIds.clear();
    FAcceleratorTabs.clear();
    // A strip that shows "&" as written has no accelerators: its captions are
    // the user's names, and a key taken from them would make the window's own
    // Alt keys (menu bar, buttons) ambiguous, so that neither would work.
    if (!CaptionsUseMnemonics()) return;
    for (int I = 0; I < FTabDataList.Count(); ++I) {
        const QChar C = AcceleratorOf(FTabDataList[I]->Caption);
        if (C.isNull()) continue;
        FAcceleratorIds.push_back(
            grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(C.unicode())))));
        FAcceleratorTabs.push_back(I);
    }
}

bool TVexaCustomTabControl::focusNextPrevChild(bool Next) {
    return QWidget::focusNextPrevChild(Next);
}

// ---------------------------------------------------------------- events

bool TVexaCustomTabControl::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::Shortcut: {
        auto* S = static_cast<QShortcutEvent*>(Event);
        for (size_t K = 0; K < FAcceleratorIds.size(); ++K) {
            if (FAcceleratorIds[K] != S->shortcutId()) continue;
            const int I = FAcceleratorTabs[K];
            // Leaves the loop without handling the key, so a shortcut for a hidden or disabled
            // tab, or one in a disabled strip, goes on to QWidget.
            if (I >= FTabDataList.Count() || !FTabDataList[I]->Enabled || !FTabDataList[I]->Visible ||
                focusPolicy() == Qt::NoFocus || !isEnabled())
                break;
            setFocus(Qt::ShortcutFocusReason);
            if (hasFocus()) {
                SetTabIndex(I);
                if (FTabIndex == I) DoTabClick();
            }
            return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        auto* H = static_cast<QHelpEvent*>(Event);
        // Over an empty part of the strip no hint is shown.
        if ((FTabHints || !AddButtonHint.isEmpty() || !AdditionalHint.isEmpty()) && FHotTrackIndex < 0 &&
            TabStripRect().contains(H->pos())) {
            QToolTip::hideText();
            Event->ignore();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(Event);
}

void TVexaCustomTabControl::changeEvent(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::FontChange: {
        const QFont Old = FTextFont;
        FTextFont = font();
        // In the new look the text size was set by SetNewLook, so a new font gives its family and
        // style but keeps that size, in the unit it was set in.
        if (FNewLook) {
            if (Old.pixelSize() > 0)
                FTextFont.setPixelSize(Old.pixelSize());
            else
                FTextFont.setPointSizeF(Old.pointSizeF());
        }
        // Resetting the measured faces makes MeasureTabFace compute them again; with the old
        // values the tabs would keep the size of the former font.
        for (int I = 0; I < FTabDataList.Count(); ++I)
            FTabDataList[I]->TabFaceExtent = QSize(0, 0);
        TabsChanged();
        break;
    }
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
        if (FParentBackgroundColor && parentWidget())
            FBackgroundColor = FromQColor(parentWidget()->palette().color(QPalette::Window));
        InvalidateTabs();
        break;
    case QEvent::EnabledChange:
        InvalidateTabs();
        break;
    default:
        break;
    }
    QWidget::changeEvent(Event);
}

void TVexaCustomTabControl::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    TabsChanged();
    // The limit depends on the height, so it is applied again to the new one. A limit lowered by a
    // small height does not rise by itself when the control grows.
    if (FMaxLines > 0) SetMaxLines(FMaxLines);
}

void TVexaCustomTabControl::focusInEvent(QFocusEvent* Event) {
    if (FChangeMaxLineControl) FChangeMaxLineControl->deleteLater();
    update();
    QWidget::focusInEvent(Event);
}

void TVexaCustomTabControl::focusOutEvent(QFocusEvent* Event) {
    update();
    QWidget::focusOutEvent(Event);
}

// ---------------------------------------------------------------- dragging tabs

void TVexaCustomTabControl::dragEnterEvent(QDragEnterEvent* Event) {
    const bool Own = FAllowTabDragging && IsOwnDrag(Event->mimeData(), this);
    if (Own) FOwnDragActive = true;
    dragMoveEvent(Event);
    // Qt sends no moves after a refused enter: an own drag entering over an
    // empty part of the strip must still see them (the moves decide).
    if (Own) Event->acceptProposedAction();
}

void TVexaCustomTabControl::dragMoveEvent(QDragMoveEvent* Event) {
    bool Accept = false;
    // The handler is asked for any drag, but for one of this control's own tabs its answer is
    // replaced below by whether a tab lies under the pointer.
    if (OnDragOver) OnDragOver(this, Event, Accept);
    if (FAllowTabDragging && IsOwnDrag(Event->mimeData(), this)) {
        const QPoint P = Event->position().toPoint();
        const int Target = TabAtPos(P.x(), P.y());
        Accept = Target >= 0;
        // An own drag away from the tabs of a single row starts the timer, which waits
        // FInitialDelay once and then repeats every FDelay, set in DragScrollTick.
        if (!FMultiLine && Target < 0) {
            if (!FScrollTimer) {
                FScrollTimer = new QTimer(this);
                connect(FScrollTimer, &QTimer::timeout, this, [this] { DragScrollTick(); });
            }
            if (!FScrollTimer->isActive()) FScrollTimer->start(FInitialDelay);
        }
        // The marker is computed only when the target tab changes, so moves within one tab cause
        // no repaint.
        if (Target != FLastMoveTabIndex) {
            if (Target >= 0) {
                const QRect T = TabClientRect(Target);
                const QRect C = TabClientRect(FTabIndex);
                const bool AtCurrent = Target == FTabIndex || FTabIndex < 0;
                QRect M;
                switch (FTabOrientation) {
                case toTop:
                case toBottom: {
                    // The marker stands on the side of the target that faces away from the current
                    // tab. A tab to the right is marked at its right edge: for an edge at 100 the
                    // marker spans 94 to 109.
                    const bool RightEdge = AtCurrent || T.left() > C.left();
                    const int E = RightEdge ? T.right() + 1 : T.left();
                    const int A = RightEdge ? E - 6 : E - 8, Z = RightEdge ? E + 9 : E + 7;
                    if (FTabOrientation == toTop)
                        M = QRect(QPoint(A, T.top() - 2), QPoint(Z, T.top() + 6));
                    else
                        M = QRect(QPoint(A, T.bottom() + 1 - 6), QPoint(Z, T.bottom() + 1 + 2));
                    break;
                }
                case toLeft:
                case toRight: {
                    // A strip on the left runs upwards, so a target above the current tab is
                    // marked at its top; on the right the bottom edge is marked for a target
                    // below.
                    const bool TopEdge = FTabOrientation == toLeft ? (AtCurrent || T.top() < C.top())
                                                                   : !(AtCurrent || T.top() > C.top());
                    const int E = TopEdge ? T.top() : T.bottom() + 1;
                    const int A = TopEdge ? E - 8 : E - 6, Z = TopEdge ? E + 7 : E + 9;
                    if (FTabOrientation == toLeft)
                        M = QRect(QPoint(T.left() - 2, A), QPoint(T.left() + 6, Z));
                    else
                        M = QRect(QPoint(T.right() + 1 - 5, A), QPoint(T.right() + 1 + 3, Z));
                    break;
                }
                }
                FLastDragOverRect = M;
                FMoveTabIndicatorVisible = true;
                InvalidateTabs();
            } else if (FMoveTabIndicatorVisible) {
                FMoveTabIndicatorVisible = false;
                InvalidateTabs();
            }
            FLastMoveTabIndex = Target;
        }
    }
    if (Accept)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TVexaCustomTabControl::dragLeaveEvent(QDragLeaveEvent* Event) {
    if (FMoveTabIndicatorVisible) {
        FMoveTabIndicatorVisible = false;
        InvalidateTabs();
    }
    // Without this reset a drag that comes back over the same tab would find no change of target
    // and show no marker.
    FLastMoveTabIndex = -1;
    QWidget::dragLeaveEvent(Event);
}

void TVexaCustomTabControl::DragScrollTick() {
    FScrollTimer->setInterval(FDelay);
    if (!FOwnDragActive) return;
    const QPoint P = mapFromGlobal(QCursor::pos());
    bool Forward = false, Backward = false;
    // Scrolling starts when the pointer has left the control at one end. On the left side the
    // strip runs upwards, so above the top is forward; a reverse sequence exchanges the two
    // directions afterwards.
    switch (FTabOrientation) {
    case toTop:
    case toBottom:
        Forward = P.x() >= width();
        Backward = P.x() < 0;
        break;
    case toLeft:
        Forward = P.y() < 0;
        Backward = P.y() >= height();
        break;
    case toRight:
        Forward = P.y() >= height();
        Backward = P.y() < 0;
        break;
    }
    if (FTabSequence == tsReverse) std::swap(Forward, Backward);
    try {
        if (Forward)
            ScrollStrip(true);
        else if (Backward)
            ScrollStrip(false);
    } catch (...) {
        // An exception from a scroll handler would come again with each tick, so the timer is
        // stopped before it is passed on.
        FScrollTimer->stop();
        throw;
    }
}

void TVexaCustomTabControl::dropEvent(QDropEvent* Event) {
    if (IsOwnDrag(Event->mimeData(), this)) {
        // The drag state is cleared before the tab is moved, so the handlers that the move calls
        // find no marker and no scrolling under way.
        if (FScrollTimer) FScrollTimer->stop();
        FMoveTabIndicatorVisible = false;
        FLastMoveTabIndex = -1;
        FOwnDragActive = false;
        InvalidateTabs();
        const QPoint P = Event->position().toPoint();
        const int Target = TabAtPos(P.x(), P.y());
        // A drop beside the tabs moves nothing but is still accepted as this control's own.
        // OnDragDrop is called afterwards for own and foreign drops alike.
        if (Target >= 0) MoveCurrentTab(Target);
        Event->acceptProposedAction();
    }
    if (OnDragDrop) OnDragDrop(this, Event);
}

TChangeMaxLineControl* TVexaCustomTabControl::ChangeMaxLineSurface() const {
    return FChangeMaxLineControl.data();
}
