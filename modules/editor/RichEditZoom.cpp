// One zoom for every note editor: the steps of the keys and buttons, the
// zoom bar with its snapping middle, the zoom passed on to the other open
// editors, and the editor held still while a window edge is dragged.

#include "modules/editor/RichEditFrame.h"

#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/editor/OpenEditors.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The stored percentage is clamped on reading and not written back, so label, slider and steps
// agree on 10 to 500 even if the setting holds something outside that range.
int RichEditZoomNow() { return std::clamp(Settings::Layout::NotesScalePercent.Get(), 10, 500); }

// Halves round away from zero, so 4.5 becomes 5.
int RichEditZoomRound(double V) { return int(std::lround(V)); }

// The zoom bar's own mouse handling: a drag follows the pointer and snaps
// to 100 % near the middle.
class TRichEditZoomBarFilter : public QObject {
public:
    // One filter object serves the slider, its panel, both tool buttons and the percentage label;
    // eventFilter tells them apart by the watched object.
    TRichEditZoomBarFilter(TRichEditFrame* Frame, QObject* Parent) : QObject(Parent), FFrame(Frame) {}
    bool eventFilter(QObject* Watched, QEvent* E) override {
        QSlider* Bar = FFrame->ScaleTB;
        const auto Type = E->type();
        if (Watched == FFrame->ScalePnl || Watched == FFrame->ScaleTB) {
            // No return here: the slider's own events must still reach the mouse handling below,
            // and the others end in a plain false.
            if (Type == QEvent::Resize || Type == QEvent::Move || Type == QEvent::Show) FFrame->SliderPnlResize();
        }
        // A click on the percentage offers the three presets.
        if (Watched == FFrame->ScalePercentLbl) {
            // Only a left release inside the label counts, so dragging off it before letting go
            // cancels the click.
            if (Type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(E)->button() == Qt::LeftButton &&
                FFrame->ScalePercentLbl->rect().contains(static_cast<QMouseEvent*>(E)->position().toPoint()))
                FFrame->ScalePercentLblClick();
            return false;
        }
        if (auto* B = qobject_cast<QToolButton*>(Watched)) {
            if (Type == QEvent::Enter) FFrame->ScaleMinusBtnMouseEnter(B);
            if (Type == QEvent::Leave) FFrame->ScaleMinusBtnMouseLeave(B);
            return false;
        }
        if (Watched != Bar) return false;
        if (Type != QEvent::MouseButtonPress && Type != QEvent::MouseMove && Type != QEvent::MouseButtonRelease)
            return false;
        auto* M = static_cast<QMouseEvent*>(E);
        const int X = int(M->position().x());
        if (Type == QEvent::MouseButtonPress) {
            // Cleared before the button check, so a snap left over from an earlier drag can't
            // decide this one.
            FFrame->FSnapped = false;
            if (M->button() != Qt::LeftButton) return false;
            bool Snapped = false;
            Bar->setValue(FFrame->ScaleTBPositionAt(X, Bar->width(), Snapped));
            FFrame->FSnapped = Snapped;
            // Consuming the event keeps QSlider's own click and drag handling from moving the
            // handle a second time.
            return true;
        }
        if (Type == QEvent::MouseMove) {
            if (!(M->buttons() & Qt::LeftButton)) return false;
            bool Snapped = false;
            Bar->setValue(FFrame->ScaleTBPositionAt(X, Bar->width(), Snapped));
            FFrame->FSnapped = Snapped;
            return true;
        }
        if (M->button() != Qt::LeftButton) return false;
        bool Snapped = false;
        const int P = FFrame->ScaleTBPositionAt(X, Bar->width(), Snapped);
        // If the last press or move snapped, the middle is kept even when the release lands just
        // outside the snapping zone. Half the range equals the middle because positions start at
        // 0.
        Bar->setValue(FFrame->FSnapped ? (Bar->maximum() - Bar->minimum()) / 2 : P);
        return true;
    }

private:
    TRichEditFrame* FFrame;
};

} // namespace

// Needs the zoom widgets to exist already and is meant to run once, since a second call would
// connect every signal again. The filter is a child of the slider and goes with it.
void TRichEditFrame::SetupZoom() {
    QObject::connect(ScaleTB, &QSlider::valueChanged, this, [this] { ScaleTBChange(); });
    QObject::connect(ScaleMinusBtn, &QToolButton::clicked, this, [this] { ScaleMinusBtnClick(); });
    QObject::connect(ScalePlusBtn, &QToolButton::clicked, this, [this] { ScalePlusBtnClick(); });
    auto* Filter = new TRichEditZoomBarFilter(this, ScaleTB);
    for (QObject* O : {static_cast<QObject*>(ScaleTB), static_cast<QObject*>(ScalePnl),
                       static_cast<QObject*>(ScaleMinusBtn), static_cast<QObject*>(ScalePlusBtn),
                       static_cast<QObject*>(ScalePercentLbl)})
        O->installEventFilter(Filter);
    // The tick that marks 100 % below the bar's middle.
    ScaleTickPnl = new QWidget(ScalePnl);
    ScaleTickPnl->setObjectName(QStringLiteral("ScaleTickPnl"));
    ScaleTickPnl->setAutoFillBackground(true);
    {
        // The tick is a bare widget filled with its window colour, so that colour is replaced by
        // the theme's text colour to make it visible.
        QPalette P = ScaleTickPnl->palette();
        P.setColor(QPalette::Window, P.color(QPalette::WindowText));
        ScaleTickPnl->setPalette(P);
    }
    SliderPnlResize();
    Ruler = new QAction(GetLangStr(2122), this);
    Ruler->setObjectName(QStringLiteral("Ruler"));
    Ruler->setCheckable(true);
    // Connected to triggered and not toggled, so the setChecked in RulerUpdate doesn't run
    // RulerExecute.
    QObject::connect(Ruler, &QAction::triggered, this, [this] { RulerExecute(Ruler); });
    addAction(Ruler);
}

// The hooks are function-local statics handed out by reference: whoever supplies the function
// assigns to the result. Each is empty until then, so test it before calling.
std::function<int()>& TRichEditFrame::MainViewModeHook() {
    static std::function<int()> Hook;
    return Hook;
}

std::function<TRichEditFrame*()>& TRichEditFrame::NotesModuleFrameHook() {
    static std::function<TRichEditFrame*()> Hook;
    return Hook;
}

std::function<void(qint64 idNote)>& TRichEditFrame::SelectNoteInModuleHook() {
    static std::function<void(qint64)> Hook;
    return Hook;
}

std::function<QString()>& TRichEditFrame::StatusPanelTextHook() {
    static std::function<QString()> Hook;
    return Hook;
}

std::function<void(const QString& Text)>& TRichEditFrame::StatusPanelHook() {
    static std::function<void(const QString&)> Hook;
    return Hook;
}

void TRichEditFrame::SliderPnlResize() {
    if (!ScaleTickPnl) return;
    const double Scale = logicalDpiY() / 96.0;
    // One pixel wide at the slider's centre and 3 pixels high at 96 dpi; at 144 dpi 4.5 rounds to
    // 5.
    ScaleTickPnl->setGeometry(ScaleTB->x() + ScaleTB->width() / 2, 0, 1, std::max(1, RichEditZoomRound(3 * Scale)));
    ScaleTickPnl->raise();
}

// Serves both buttons, despite the name. The old palette isn't saved; leaving goes through
// UpdateScaleControls instead.
void TRichEditFrame::ScaleMinusBtnMouseEnter(QToolButton* Button) {
    QPalette P = Button->palette();
    const QPalette Theme = QApplication::palette();
    P.setColor(QPalette::Button, Theme.color(QPalette::Highlight));
    P.setColor(QPalette::Window, Theme.color(QPalette::Highlight));
    P.setColor(QPalette::ButtonText, Theme.color(QPalette::HighlightedText));
    P.setColor(QPalette::WindowText, Theme.color(QPalette::HighlightedText));
    Button->setPalette(P);
    Button->setAutoFillBackground(true);
}

void TRichEditFrame::ScaleMinusBtnMouseLeave(QToolButton* Button) {
    (void)Button;
    UpdateScaleControls();
}

void TRichEditFrame::RulerUpdate() {
    if (!Ruler) return;
    Ruler->setVisible(MainViewModeHook() && MainViewModeHook()() == 3);
    const bool Enabled = FNote && FNote->Tabs().Count() > 0;
    Ruler->setEnabled(Enabled);
    Ruler->setChecked(Enabled && NotesShowRuler);
}

void TRichEditFrame::ScaleUp() {
    int Z = RichEditZoomNow();
    if (Z >= 500) return;
    // An uneven zoom first goes to the next multiple of ten: 95 gives 100, then 110. 495 ends at
    // 500.
    Z = Z % 10 != 0 ? (Z / 10 + 1) * 10 : Z + 10;
    Settings::Layout::NotesScalePercent.Set(std::min(500, Z));
    ScaleSet(false, false);
}

void TRichEditFrame::ScaleDown() {
    int Z = RichEditZoomNow();
    if (Z <= 10) return;
    // Integer division drops to the multiple of ten below: 95 gives 90, then 80. 13 ends at 10.
    Z = Z % 10 != 0 ? Z / 10 * 10 : Z - 10;
    Settings::Layout::NotesScalePercent.Set(std::max(10, Z));
    ScaleSet(false, false);
}

void TRichEditFrame::ScaleReset() {
    Settings::Layout::NotesScalePercent.Set(100);
    ScaleSet(false, false);
}

// The scale is split at 100 %: 10 to 100 fills positions 0 to 500, and 100 to 500 fills 500 to
// 1000. So 55 gives 250 and 200 gives 625.
int TRichEditFrame::ScaleTBPosition(int Zoom) {
    Zoom = std::clamp(Zoom, 10, 500);
    if (Zoom > 100) return RichEditZoomRound((Zoom * 500.0 - 50000.0) / 400.0) + 500;
    return RichEditZoomRound((Zoom * 500.0 - 5000.0) / 90.0);
}

// The inverse of ScaleTBPosition: 625 gives 200. Each percent covers more than one position, so a
// whole percentage survives the round trip; keep both formulas in step.
int TRichEditFrame::ZoomFromScaleTB(int Position) {
    Position = std::clamp(Position, 0, 1000);
    if (Position > 500) return RichEditZoomRound((Position * 400.0 - 200000.0) / 500.0) + 100;
    return RichEditZoomRound(Position * 90.0 / 500.0) + 10;
}

int TRichEditFrame::ScaleTBPositionAt(int X, int Width, bool& Snapped) const {
    const int Min = ScaleTB->minimum(), Max = ScaleTB->maximum();
    const double Scale = logicalDpiX() / 96.0;
    // Leaves 11 pixels at each end, scaled by dpi. The lower bound of 1 avoids dividing by zero on
    // a very narrow bar.
    const double Inner = std::max(1.0, Width - 22.0 * Scale);
    const int P = std::clamp(Min + RichEditZoomRound((Max - Min) * (X - 11.0 * Scale) / Inner), Min, Max);
    const int Middle = (Max - Min) / 2;
    // With a range of 0 to 1000 the zone is 33 positions either side of 500. On a 222 pixel bar at
    // 96 dpi, X = 105 gives 470 and snaps, while 104 gives 465 and stays.
    Snapped = std::abs(P - Middle) <= (Max - Min) / 30;
    return Snapped ? Middle : P;
}

// Applies the setting, which the caller must have stored first. NoTrackBar leaves the slider alone
// when it was the source of the change; NoOther keeps the change to this editor.
void TRichEditFrame::ScaleSet(bool NoTrackBar, bool NoOther) {
    ScalePercentLbl->setText(QStringLiteral("%1%").arg(RichEditZoomNow()));
    ScaleUpdate(true);
    if (!NoOther) {
        // The list is copied under the lock and walked after releasing it, so the lock isn't held
        // while other editors lay out their text.
        std::vector<TRichEditFrame*> Others;
        {
            std::lock_guard<std::recursive_mutex> Guard(OpenEditors::Lock());
            if (auto* L = OpenEditors::List()) Others = *L;
        }
        // The notes module's editor too, when this is a note window of its own.
        if (window() != qobject_cast<QWidget*>(MainForm()) && NotesModuleFrameHook())
            if (TRichEditFrame* Module = NotesModuleFrameHook()())
                if (std::find(Others.begin(), Others.end(), Module) == Others.end()) Others.push_back(Module);
        // Passing true for NoOther stops the others from sending the change back, which would
        // recurse without end.
        for (TRichEditFrame* F : Others)
            if (F != this) F->ScaleSet(false, true);
    }
    if (!NoTrackBar) {
        // Without the blocker, setValue would start ScaleTimer through valueChanged and apply the
        // zoom to all editors again.
        const QSignalBlocker Detached(ScaleTB);
        ScaleTB->setValue(ScaleTBPosition(RichEditZoomNow()));
    }
}

void TRichEditFrame::ScaleUpdate(bool Full) {
    ApplyZoom();
    // New margins are no edit of the user's.
    const bool Modified = RichViewEdit->Modified();
    // UpdateTextLayout comes first in the condition so that it runs even when Full is set.
    if (!UpdateTextLayout(false) && !Full) {
        RichViewEdit->SetModified(Modified);
    } else {
        int Anchor = 0, Caret = 0;
        RichViewEdit->GetSelection(Anchor, Caret);
        // Marking the whole document dirty forces a new layout but would look like an edit, so the
        // handler is taken out meanwhile. It is put back before the modified flag and selection
        // are restored.
        auto Change = std::move(RichViewEdit->OnChange);
        RichViewEdit->OnChange = nullptr;
        RichViewEdit->document()->markContentsDirty(0, RichViewEdit->document()->characterCount());
        RichViewEdit->OnChange = std::move(Change);
        RichViewEdit->SetModified(Modified);
        RichViewEdit->SetSelection(Anchor, Caret);
        RichViewEdit->ensureCursorVisible();
        RichViewEdit->viewport()->update();
        CheckPictures(true);
    }
    if (!FPDFFrames.empty()) UpdatePDFPosAndVis();
}

void TRichEditFrame::ScaleTBChange() {
    // Each change restarts the 100 ms wait, so a drag applies its zoom only once the slider has
    // rested.
    ScaleTimer->start(100);
    ScaleTB->update();
}

void TRichEditFrame::ScaleTimerTimer() {
    ScaleTimer->stop();
    // Here the setting already holds the new zoom and the slider follows it; below, the slider's
    // value goes into the setting.
    if (FWheelScale) {
        FWheelScale = false;
        ScaleSet(false, false);
        return;
    }
    Settings::Layout::NotesScalePercent.Set(ZoomFromScaleTB(ScaleTB->value()));
    ScaleSet(true, false);
}

void TRichEditFrame::ScalePercentLblClick() {
    ScalePM->popup(ScalePercentLbl->mapToGlobal(QPoint(0, 0)));
}

void TRichEditFrame::FreezeEditor() {
    // Freezing isn't counted: repeated calls do nothing, and one ThawEditor ends them all.
    if (FEditorFrozen || !RVPanel->window() || !RVPanel->isVisible()) return;
    RVPanel->setUpdatesEnabled(false);
    FEditorFrozen = true;
    FEditorAlignHeld = true;
}

void TRichEditFrame::ReleaseEditorAlign() {
    if (!FEditorAlignHeld) return;
    FEditorAlignHeld = false;
}

void TRichEditFrame::ThawEditor() {
    // Comes before the early return, so the alignment hold ends even if painting wasn't frozen.
    ReleaseEditorAlign();
    if (!FEditorFrozen) return;
    FEditorFrozen = false;
    RVPanel->setUpdatesEnabled(true);
    RVPanel->update();
}
