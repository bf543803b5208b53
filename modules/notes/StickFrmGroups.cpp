// Sticky-note groups: windows docked onto each other, one visible member with
// a tab per member in its caption, the docking done while a window moves.

#include "core/items/StickyNote.h"
#include "modules/notes/StickFrm.h"

#include "modules/frames/TagEditFrame.h"
#include "modules/notes/StickyEdit.h"
#include "modules/notes/StickyNotes.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/tabs/VexaTabControl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <cmath>

namespace {

// Converts a length given at 96 dpi to the widget's screen, rounded: 14 becomes 21 at 144 dpi.
// With no screen at all the length stays as it is.
int StickGroupScale(const QWidget* W, int Pixels) {
    const QScreen* s = W->screen() ? W->screen() : QGuiApplication::primaryScreen();
    return int(std::lround(Pixels * (s ? s->logicalDotsPerInch() : 96.0) / 96.0));
}

} // namespace

// Width of one tab. A grouped strip wider than 40 keeps 30 pixels free behind the last tab, the
// place where a press drags the whole group: 330 pixels with three members give tabs of 100. The
// result is at least 1 for a grouped window.
int TStickForm::TabWidth() const {
    int w = TitlePB->isVisible() ? TitlePB->width() : TitleEd->width();
    if (w <= 0) w = width() - 27 - 3 * 32 - 8;
    if (FStickyGroup.isEmpty()) return w;
    if (w > 40) w -= 30;
    return std::max(1, w / int(FStickyGroup.size()));
}

QRect TStickForm::TitleArea() const {
    const QPoint left = SettingsBtn->mapTo(this, QPoint(SettingsBtn->width(), 0));
    const QPoint right = StayOnTopBtn->mapTo(this, QPoint(0, 0));
    // QRect built from two corners includes both, hence the - 1 on each far edge.
    return QRect(mapToGlobal(QPoint(left.x(), 0)), mapToGlobal(QPoint(right.x() - 1, FCaptionHeight - 1)));
}

// Makes this window the visible member and hands its member list to the others. Each window holds
// its own copy of the list, so after a change of order or membership this call is what makes index
// i mean the same tab everywhere.
void TStickForm::UpdateGroupTitle() {
    for (TStickForm* other : FStickyGroup)
        if (other != this) {
            // Covered members become fully transparent but are not hidden: isVisible() stays true,
            // which the search in Moving relies on.
            other->SetOpacity(0);
            other->FStickyGroup = FStickyGroup;
        }
    const bool grouped = FStickyGroup.size() >= 2;
    UpdateColor();
    // An enabled title field takes precedence over the tab strip, even in a group.
    TitleEd->setVisible(!grouped || TitleEd->isEnabled());
    SettingsBtn->setVisible(!grouped);
    TitlePB->setVisible(grouped && !TitleEd->isEnabled());
    for (TStickForm* other : FStickyGroup)
        if (other != this) {
            other->TitleEd->setVisible(!grouped);
            other->SettingsBtn->setVisible(!grouped);
            other->TitlePB->setVisible(grouped);
            other->UpdateColor();
        }
    // Must follow the visibility changes above, because button visibility and TabWidth depend on
    // whether TitlePB is shown.
    UpdateCloseButtons();
    TitlePB->update();
    SetOpacity(255);
    for (TStickForm* other : FStickyGroup)
        if (other != this) other->SetOpacity(0);
    // The visible member lies above the others.
    if (grouped && isVisible()) raise();
    if (FStickyGroup.size() <= 1) FLastTitleForm = nullptr;
}

void TStickForm::RemoveFromGroup() {
    for (qsizetype i = FStickyGroup.size() - 1; i >= 0; --i) {
        TStickForm* member = FStickyGroup[i];
        if (member != this) member->FStickyGroup.removeAll(this);
    }
    FStickyGroup.removeAll(this);
    // Copied before the list is reset to this window alone; the first remaining member then
    // becomes the visible one. From A, B, C, removing A leaves B on top with C beneath it.
    const QList<TStickForm*> rest = FStickyGroup;
    FStickyGroup = {this};
    if (!rest.isEmpty() && rest.first() && !rest.first()->FClosing) rest.first()->UpdateGroupTitle();
    UpdateCloseButtons();
}

void TStickForm::StartMoveLoop(const QPoint& Global) {
    FMoveLoop = true;
    FMoved = false;
    // The press point within the window; it must stay under the pointer during the move.
    FGrabOffset = Global - pos();
    grabMouse();
}

// One step of a move. A non-null FMovingRect means the window is docked for the moment and holds
// the rectangle to return to; FLastTitleForm is the window it was docked on in the previous step.
// The drop, with ButtonDown false, makes the state final.
void TStickForm::Moving(QRect& Proposed, const QPoint& Pointer, bool ButtonDown) {
    // Topmost only for the duration of the move; UpdateStOnTop at the drop applies the note's own
    // flag again.
    SetWindowTopmost(true);
    TStickForm* target = nullptr;
    if (!FIsGroupMoving) {
        const QList<TStickForm*> forms = StickyForms();
        for (qsizetype i = forms.size() - 1; i >= 0; --i) {
            TStickForm* other = forms[i];
            // Hidden members count: they lie under the visible one.
            if (other == this || !other->isVisible()) continue;
            if (!other->geometry().contains(Pointer)) continue;
            if (other->TitleArea().contains(Pointer)) target = other;
            // The first window found under the pointer ends the search even if its title area is
            // missed, so title areas of windows listed earlier are not reached through it.
            break;
        }
    }
    if (target) {
        if (FMovingRect.isNull()) {
            FStickyGroup = target->FStickyGroup;
            if (!FStickyGroup.contains(this)) FStickyGroup << this;
            FMovingRect = geometry();
            // Only the button shows the target's state here; the note's flag changes at the drop.
            if (target->FNote) StayOnTopBtn->setProperty("StickyImage", target->FNote->StOnTop() ? 1 : 4);
        }
        target->raise();
        raise();
        Proposed = target->geometry();
        const int local = Pointer.x() - target->TitleArea().left();
        // The slot under the pointer: 250 pixels into tabs of 100 is slot 2. Beyond the last tab
        // the last slot is used.
        const int at = std::clamp(local / std::max(1, target->TabWidth()), 0, int(FStickyGroup.size()) - 1);
        const qsizetype from = FStickyGroup.indexOf(this);
        if (from >= 0 && from != at) FStickyGroup.move(from, at);
    } else if (!FMovingRect.isNull()) {
        // The pointer left the title area: this window stands alone again, and the former partner
        // drops it from all lists and becomes the visible member.
        FStickyGroup = {this};
        if (TStickForm* last = FLastTitleForm) {
            last->FStickyGroup.removeAll(this);
            for (TStickForm* member : last->FStickyGroup) member->FStickyGroup.removeAll(this);
            if (last->FStickyGroup.size() <= 1) last->FMovingRect = QRect();
            last->UpdateGroupTitle();
            // UpdateGroupTitle leaves the window opaque, so the note's transparency is applied
            // afterwards.
            if (last->FNote) last->SetOpacity(StickyOpacity(last->FNote->Sticky()));
            last->UpdateStOnTop();
        }
        const QSize size = FMovingRect.size();
        // The old size returns with the caption centred under the pointer: for 200 wide, a caption
        // of 24 and the pointer at (500, 300), the corner is (400, 288). The new grab offset lets
        // the next steps continue from there.
        Proposed = QRect(QPoint(Pointer.x() - size.width() / 2, Pointer.y() - FCaptionHeight / 2), size);
        FGrabOffset = Pointer - Proposed.topLeft();
        FMovingRect = QRect();
        UpdateEditorLayout();
        if (FNote) StayOnTopBtn->setProperty("StickyImage", FNote->StOnTop() ? 1 : 4);
    }
    FLastTitleForm = target;
    SetOpacity(255);
    FIsMoving = ButtonDown;
    UpdateGroupTitle();
    // During a group move only this window follows the pointer; the transparent members catch up
    // below, at the drop.
    if (ButtonDown) return;
    // The move ends.
    if (FIsGroupMoving)
        for (TStickForm* member : FStickyGroup)
            if (member != this) member->move(Proposed.topLeft());
    if (target && target->FNote && FNote) {
        FNote->SetStOnTop(target->FNote->StOnTop());
        FNote->Store(false);
    }
    FMovingRect = QRect();
    UpdateStOnTop();
    FIsGroupMoving = false;
}

// X is relative to the strip, and FStripPointer must already hold the screen position of the
// press. The own tab is dragged alone, another tab comes to the front first, and the free space
// behind the tabs moves the group.
void TStickForm::TitlePBMouseDown(Qt::MouseButton Button, int X) {
    FIsGroupMoving = false;
    const int w = TabWidth();
    const int i = X / std::max(1, w);
    const QPoint pointer = FStripPointer;
    if (i == FStickyGroup.indexOf(this)) {
        if (Button != Qt::LeftButton) return;
        // Sets up the state of a window docked in an earlier step, so Moving undocks it once the
        // pointer leaves the title area.
        FMovingRect = geometry();
        FLastTitleForm = nullptr;
        for (TStickForm* member : FStickyGroup)
            if (member != this) {
                FLastTitleForm = member;
                break;
            }
        FDraggedAlone = true;
        StartMoveLoop(pointer);
    } else if (i >= 0 && i < FStickyGroup.size()) {
        TStickForm* member = FStickyGroup[i];
        // Any button switches to the tab; only the left one goes on to drag it.
        member->UpdateGroupTitle();
        QApplication::processEvents();
        if (Button != Qt::LeftButton) return;
        member->FMovingRect = member->geometry();
        // If the tab is dragged out, this window becomes the visible member again.
        member->FLastTitleForm = this;
        member->FStripPointer = pointer;
        member->FDraggedAlone = true;
        member->StartMoveLoop(pointer);
    } else {
        if (Button != Qt::LeftButton) return;
        FMovingRect = QRect();
        FLastTitleForm = nullptr;
        FIsGroupMoving = true;
        StartMoveLoop(pointer);
    }
}

void TStickForm::CloseButtonClick(int Index) {
    if (Index < 0 || Index >= FStickyGroup.size()) return;
    // The member is looked up before RemoveFromGroup, which changes the list.
    TStickForm* member = FStickyGroup[Index];
    member->RemoveFromGroup();
    member->HideBtnClick();
}

void TStickForm::UpdateCloseButtons() {
    const int n = int(FStickyGroup.size());
    while (FCloseButtons.size() > n) delete FCloseButtons.takeLast();
    while (FCloseButtons.size() < n) {
        auto* b = new QToolButton(CaptionPan);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setText(QStringLiteral("\u00D7"));
        const int index = int(FCloseButtons.size());
        // The button is bound to a position, not to a member, so reordering needs no new
        // connection. Surplus buttons are removed from the end, which keeps the remaining indexes
        // right.
        QObject::connect(b, &QToolButton::clicked, this, [this, index] { CloseButtonClick(index); });
        FCloseButtons << b;
    }
    const int w = TabWidth();
    const int side = StickGroupScale(this, 14);
    const bool dragging = (FDraggedAlone && FMoveLoop) || FIsGroupMoving;
    for (int i = 0; i < n; ++i) {
        QToolButton* b = FCloseButtons[i];
        // At 96 dpi a tab must be wider than 34 pixels to carry a button; none show while a tab or
        // the group is being dragged.
        const bool visible = n >= 2 && !dragging && TitlePB->isVisible() && StickGroupScale(this, 20) + side < w;
        b->setVisible(visible);
        if (!visible) continue;
        TStickForm* member = FStickyGroup[i];
        if (member->FNote) {
            QPalette p = b->palette();
            p.setColor(QPalette::Button, ToQColor(member->FNote->Color()));
            b->setPalette(p);
        }
        const QPoint strip = TitlePB->mapTo(CaptionPan, QPoint(0, 0));
        b->setGeometry(strip.x() + i * w + w - 1 - StickGroupScale(this, 18),
                       TitlePB->height() / 2 + strip.y() - StickGroupScale(this, 7), side, side);
    }
}

void TStickForm::PaintTitleStrip(QPainter& P) {
    const int w = TabWidth();
    const int h = TitlePB->height();
    P.fillRect(TitlePB->rect(), CaptionColor());
    auto drawTab = [&](int i, QRect tab, bool own) {
        TStickForm* member = FStickyGroup[i];
        if (!member->FNote) return;
        const TColor c = member->FNote->Color();
        // The other tabs are inset by 2 pixels, which makes the own tab stand out.
        const QRect fill = own ? tab : tab.adjusted(2, 2, -2, -2);
        P.fillRect(fill, ToQColor(c));
        QRect text = tab.adjusted(6, own ? 2 : 0, -6, own ? -2 : 0);
        if (i < FCloseButtons.size() && FCloseButtons[i]->isVisible())
            text.setRight(text.right() - StickGroupScale(this, own ? 15 : 12));
        P.setPen(ColorBrightness(c) < 0.5 ? Qt::white : Qt::black);
        const QString title = member->FNote->Title();
        P.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
        if (P.fontMetrics().horizontalAdvance(title) > text.width())
            DrawFadeOut(P, QRect(text.right() - text.height() + 1, text.top(), text.height(), text.height()),
                        ToQColor(c));
    };
    const bool alone = FDraggedAlone && FMoveLoop;
    for (int i = 0; i < FStickyGroup.size(); ++i) {
        // The dragged tab is left out here and drawn last, over the others, centred on the pointer
        // but kept within the strip.
        if (alone && FStickyGroup[i] == this) continue;
        drawTab(i, QRect(i * w, 0, w, h), FStickyGroup[i] == this);
    }
    if (alone) {
        const int x = std::clamp(TitlePB->mapFromGlobal(FStripPointer).x() - w / 2, 0, std::max(0, TitlePB->width() - w));
        drawTab(int(FStickyGroup.indexOf(this)), QRect(x, 0, w, h), true);
    }
}

void TStickForm::GroupResized() {
    if (TabsTC) TabsTC->update();
    if (TitlePB->isVisible()) {
        UpdateCloseButtons();
        TitlePB->update();
    }
    FBottomAnchored = false;
    if (FResizing) return;
    for (TStickForm* member : FStickyGroup) {
        if (member == this || member->geometry() == geometry()) continue;
        // While the flag is set, a GroupResized call on the member returns before it could pass
        // its geometry on to the group again.
        member->FResizing = true;
        member->setGeometry(geometry());
        member->FResizing = false;
        member->FBottomAnchored = false;
        if (member->TabsTC) member->TabsTC->update();
    }
}
