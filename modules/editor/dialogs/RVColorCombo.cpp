/*
 * Draws a combo-like colour field and runs the colour pop-up behind it. A left click, Down or F4
 * leads to DropDown, which creates the pop-up, hands it the current colour and opacity and keeps
 * it in frm while it lives. The pop-up deletes itself after closing and reports back through
 * OnDestroy to PopupDestroyed, which takes over the result and clears frm. What is painted follows
 * from the chosen colour, the automatic colour and the undecided flag together.
 */
#include "modules/editor/dialogs/RVColorCombo.h"

#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVColorFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

TRVColorCombo::TRVColorCombo(QWidget* Parent)
    : QWidget(Parent), FAutoCaption(GetLangStr(3714)), FTransparentCaption(GetLangStr(3715)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    FitHeight();
}

TRVColorCombo::~TRVColorCombo() {
    // An open pop-up outlives us only as a closing window that tells no one.
    if (frm) {
        // The callback captures this box, so it has to go before the pop-up closes; otherwise the
        // pop-up's destructor would call into a destroyed object.
        frm->OnDestroy = nullptr;
        frm->close();
        frm = nullptr;
    }
}

TRVAControlPanel* TRVColorCombo::ControlPanel() const {
    return FControlPanel ? FControlPanel : &MainRVAControlPanel();
}

void TRVColorCombo::SetAutoColor(TColor Value) {
    FAutoColor = Value;
    update();
}

void TRVColorCombo::SetChosenColor(TColor Value) {
    FChosenColor = Value;
    FIndeterminate = false;
    update();
}

void TRVColorCombo::SetIndeterminate(bool Value) {
    FIndeterminate = Value;
    update();
}

void TRVColorCombo::SetAutoCaption(const QString& Value) {
    FAutoCaption = Value;
    update();
}

void TRVColorCombo::SetTransparentCaption(const QString& Value) {
    FTransparentCaption = Value;
    update();
}

void TRVColorCombo::SetDefaultCaption(const QString& Value) {
    FDefaultCaption = Value;
    update();
}

int TRVColorCombo::Lightness(TColor Color) {
    const TColor C = ColorToRGB(Color);
    const int R = RedOf(C), G = GreenOf(C), B = BlueOf(C);
    const int Max = std::max({R, G, B}), Min = std::min({R, G, B});
    // The mean of the largest and smallest channel, rescaled to 240. Black, pure red and white
    // give 0.5, 120.5 and 240.5, which lrint in its default mode takes to the even neighbours 0,
    // 120 and 240.
    return int(std::lrint(((Max + Min) * 240.0 + 255) / 510));
}

int TRVColorCombo::HeightFor(int H, int S) {
    constexpr int BorderHeight = 1;
    // Text height plus a quarter of the smaller font height, borders and padding. With H and S
    // both 16 this is 16 + 4 + 4 + 3 = 27; with H at 40 it is 51, as the quarter still comes from
    // S.
    return H + std::min(H, S) / 4 + 4 * BorderHeight + 3;
}

void TRVColorCombo::FitHeight() {
    const int H = HeightFor(fontMetrics().height(), QFontMetrics(QApplication::font()).height());
    // The comparison ends the loop with resizeEvent: setting the height causes a resize, which
    // calls this again and then finds nothing to change.
    if (height() != H) setFixedHeight(H);
}

QSize TRVColorCombo::sizeHint() const {
    return {std::max(100, fontMetrics().horizontalAdvance(FAutoCaption) + 40), height()};
}

QSize TRVColorCombo::minimumSizeHint() const { return {40, height()}; }

QString TRVColorCombo::ShownCaption() const {
    // A caption stands for the automatic colour only; a different colour shows as a bare fill, and
    // an undecided box shows neither.
    if (FIndeterminate || FChosenColor != FAutoColor) return QString();
    if (!FDefaultCaption.isEmpty()) return FDefaultCaption;
    return FAutoColor == clNone ? FTransparentCaption : FAutoCaption;
}

bool TRVColorCombo::FillsField() const { return !FIndeterminate && FChosenColor != clNone; }

QColor TRVColorCombo::CaptionColor() const {
    // A caption is drawn only while the chosen colour equals the automatic one, so here the field
    // is filled with the window text colour. The window colour contrasts with it in a dark scheme
    // too, where the lightness test would draw the text in the colour of its own background.
    if (FAutoColor == clWindowText) return ToQColor(clWindow);
    if (FChosenColor == clNone) return ToQColor(clWindowText);
    // Fills below 151 count as dark: pure red, at 120, gets the window colour and white, at 240,
    // the window text colour.
    return Lightness(FChosenColor) < 151 ? ToQColor(clWindow) : ToQColor(clWindowText);
}

QRect TRVColorCombo::FieldRect() const {
    // The drop-down button is as wide as a scroll bar, at the trailing side.
    const int Button = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Two pixels go to the frame, then the button, then two more as a gap: a box 100 wide with a
    // button of 17 has its field from x 4 to 78.
    QRect R = rect().adjusted(2, 2, -2, -2);
    if (layoutDirection() == Qt::RightToLeft) R.setLeft(R.left() + Button);
    else R.setRight(R.right() - Button);
    return R.adjusted(2, 2, -2, -2);
}

void TRVColorCombo::paintEvent(QPaintEvent*) {
    QStylePainter P(this);
    QStyleOptionComboBox Opt;
    Opt.initFrom(this);
    Opt.editable = false;
    Opt.frame = true;
    if (FHot && !frm) Opt.state |= QStyle::State_MouseOver;
    if (frm) Opt.state |= QStyle::State_Sunken | QStyle::State_On;
    P.drawComplexControl(QStyle::CC_ComboBox, Opt);
    const QRect Field = FieldRect();
    if (FillsField()) P.fillRect(Field, ToQColor(FChosenColor));
    if (hasFocus()) {
        QStyleOptionFocusRect F;
        F.initFrom(this);
        F.rect = Field.adjusted(-1, -1, 1, 1);
        P.drawPrimitive(QStyle::PE_FrameFocusRect, F);
    }
    const QString Caption = ShownCaption();
    if (!Caption.isEmpty()) {
        P.setPen(CaptionColor());
        QString Plain = Caption;
        // The captions may carry mnemonic marks, which drawText would show as plain ampersands
        // with these flags.
        Plain.remove(QLatin1Char('&'));
        P.drawText(Field, Qt::AlignCenter | Qt::TextSingleLine, Plain);
    }
}

void TRVColorCombo::DropDown() {
    if (frm) {
        frm->close();
        return;
    }
    // Created without an owner, so nothing but its own closing deletes it; the destructor of this
    // box has to close one still open.
    frm = new TfrmColor(nullptr, ControlPanel(), UseVCLThemeColors);
    // Has to precede Init, which reads it while building the default button.
    frm->FDefaultCaption = FDefaultCaption;
    frm->NoSound = true;
    frm->Init(FAutoColor, ColorDialog, FChosenColor, FChosenOpacity, FUseOpacity, FShowAutoButton, false, clNone);
    frm->OnDestroy = [this](TfrmColor* Form) { PopupDestroyed(Form); };
    frm->PopupAtControl(this);
    update();
}

void TRVColorCombo::PopupDestroyed(TfrmColor* Form) {
    // Runs inside the pop-up's destructor, where its fields and child controls still exist.
    // Without FChosen, colour and opacity stay as they were, even if the arrow keys had moved the
    // selection.
    if (Form->FChosen) {
        SetChosenColor(Form->FColor);
        if (FUseOpacity && Form->seOpacity && !Form->seOpacity->Indeterminate())
            FChosenOpacity = int(std::lrint(Form->seOpacity->Value() * 1000));
        // Cleared before the handler runs, so the handler already finds PopupForm empty.
        frm = nullptr;
        if (OnColorChange) OnColorChange();
    }
    frm = nullptr;
    update();
}

void TRVColorCombo::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    DropDown();
}

void TRVColorCombo::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Down || Event->key() == Qt::Key_F4) {
        DropDown();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TRVColorCombo::enterEvent(QEnterEvent* Event) {
    FHot = true;
    update();
    QWidget::enterEvent(Event);
}

void TRVColorCombo::leaveEvent(QEvent* Event) {
    FHot = false;
    update();
    QWidget::leaveEvent(Event);
}

void TRVColorCombo::focusInEvent(QFocusEvent* Event) {
    update();
    QWidget::focusInEvent(Event);
}

void TRVColorCombo::focusOutEvent(QFocusEvent* Event) {
    update();
    QWidget::focusOutEvent(Event);
}

void TRVColorCombo::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) FitHeight();
    if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::StyleChange) update();
}

void TRVColorCombo::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FitHeight();
}
