/*
 * Builds and runs the colour pop-up: optional default buttons, a palette of 5 rows of 8, a button
 * for more colours and an optional opacity field. The caller sets the captions, calls Init once to
 * create and lay out the controls, and then one of the PopupAt methods. Clicks, keys and the
 * colour dialog write FColor, but only FChosen marks it as accepted. Closing deletes the form, and
 * its destructor passes it to OnDestroy, where the opener reads the result.
 */
#include "modules/editor/dialogs/RVColorFrm.h"

#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <qdrawutil.h>

#include <algorithm>

namespace {
// Dynamic property that holds a button's colour as an int; NewColorButton writes it and
// ButtonColor reads it back.
constexpr const char* RVColorTagProperty = "RVColorTag";
}

TRVColorBackPanel::TRVColorBackPanel(QWidget* Parent, TRVAControlPanel* Panel) : QFrame(Parent), ControlPanel(Panel) {
    setFrameShape(QFrame::NoFrame);
}

void TRVColorBackPanel::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    if (!CustomPaint) return;
    QPainter P(this);
    const QColor Shadow = ToQColor(clBtnShadow);
    if (ControlPanel && ControlPanel->UseXPThemes) {
        P.setPen(Shadow);
        // With a one-pixel pen drawRect covers one pixel more than the given width and height, so
        // the rectangle shrinks by one to keep the right and bottom edges inside the panel.
        P.drawRect(rect().adjusted(0, 0, -1, -1));
    } else {
        qDrawShadePanel(&P, rect(), palette(), false, 1);
    }
    // A negative LineY means no separator; Init sets it when there is an opacity field below.
    if (LineY >= 0) {
        P.setPen(Shadow);
        P.drawLine(0, LineY, width() - 1, LineY);
    }
}

TfrmColor::TfrmColor(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : TfrmRVBase(Owner, ControlPanel, UseThemeColors), FGroup(new QButtonGroup(this)) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // PopupAt chooses the position; left on, the base class would centre the form again in
    // showEvent.
    FPlaceAtDialogPosition = false;
    // The explicit this reaches the accessor rather than the parameter of the same name, which may
    // be null; the base class has already replaced null by the shared panel.
    FBackPanel = new TRVColorBackPanel(this, &this->ControlPanel());
    // An exclusive group would not let its checked button be unchecked. Here SelectIndex keeps the
    // checks, and none at all is valid when the colour is not on a button.
    FGroup->setExclusive(false);
    FinishCreate();
}

TfrmColor::~TfrmColor() {
    if (OnDestroy) {
        // The callback is moved out first, so it runs at most once. It is called from the
        // destructor body, while the fields it reads are still alive.
        auto Tell = std::move(OnDestroy);
        OnDestroy = nullptr;
        Tell(this);
    }
}

qint64 TfrmColor::PopupClock() {
    static QElapsedTimer Clock;
    // Starts on the first call; the readings are milliseconds that serve only for differences.
    if (!Clock.isValid()) Clock.start();
    return Clock.elapsed();
}

TColor TfrmColor::ButtonColor(const QToolButton* Button) {
    return Button ? TColor(Button->property(RVColorTagProperty).toInt()) : clNone;
}

QPixmap TfrmColor::SwatchGlyph(TColor Color, int Size) {
    QPixmap Pix(Size, Size);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    // The outer ring stays transparent; a one-pixel frame inside it; the
    // colour from two pixels in.
    P.setPen(ToQColor(clBtnShadow));
    // For a size of 14 the frame lies on pixels 1 and 12, the colour fills 2 to 11, and pixels 0
    // and 13 stay clear.
    P.drawRect(1, 1, Size - 3, Size - 3);
    P.fillRect(2, 2, Size - 4, Size - 4, ToQColor(Color));
    return Pix;
}

QToolButton* TfrmColor::NewColorButton(TColor Color, int X, int Y, int W, int H, const QString& Caption, int Swatch) {
    auto* B = new QToolButton(FBackPanel);
    B->setAutoRaise(true);
    B->setCheckable(true);
    // Buttons take no focus, so the arrow keys, Enter and Escape keep going to the form.
    B->setFocusPolicy(Qt::NoFocus);
    B->setProperty(RVColorTagProperty, int(Color));
    if (!Caption.isEmpty()) {
        B->setText(Caption);
        B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // clNone has nothing to paint, so such a button shows its caption alone.
    if (Color != clNone) {
        B->setIcon(QIcon(SwatchGlyph(Color, Swatch)));
        B->setIconSize(QSize(Swatch, Swatch));
    }
    B->setGeometry(X, Y, W, H);
    FGroup->addButton(B);
    connect(B, &QToolButton::clicked, this, [this, B] {
        FColor = ButtonColor(B);
        // Must be set before close, since the opener looks at it when the form is destroyed.
        FChosen = true;
        close();
    });
    return B;
}

// Call it once, before showing: it creates new controls each time and fixes the size that PopupAt
// needs. ColorButtons ends up with the default buttons first, then the 40 palette entries, an
// order that MoveIndex counts on.
void TfrmColor::Init(TColor DefaultColor, std::function<bool(QWidget*, TColor&)> ColorDialog, TColor Color,
                     int Opacity, bool UseOpacity, bool UseDefaultColors, bool AddSecondDefault,
                     TColor SecondDefaultColor) {
    FColorDialog = std::move(ColorDialog);
    FColor = Color;
    FChosen = false;
    const int Cell = Scaled(18), Swatch = Scaled(14), Margin = Scaled(4);
    const int X0 = Margin + 2;
    int Y = Margin + 2;
    const int W = 8 * Cell;
    ColorButtons.clear();
    DefColorCount = 0;
    // Makes a default button as tall as the style asks, but no lower than a palette cell, and
    // moves Y below it for the next row.
    auto DefaultHeight = [&](QToolButton* B) {
        const int H = std::max(Cell, B->sizeHint().height());
        B->setGeometry(X0, Y, W, H);
        Y += H + Margin;
    };
    if (UseDefaultColors && AddSecondDefault) {
        QToolButton* B = NewColorButton(SecondDefaultColor, X0, Y, W, Cell,
                                        TRVAControlPanel::Message(rvam_cl_Default), Swatch);
        DefaultHeight(B);
        ColorButtons.push_back(B);
        ++DefColorCount;
    }
    if (UseDefaultColors) {
        QString Caption = TRVAControlPanel::Message(DefaultColor == clNone ? rvam_cl_Transparent : rvam_cl_Auto);
        if (!FDefaultCaption.isEmpty()) Caption = FDefaultCaption;
        QToolButton* B = NewColorButton(DefaultColor, X0, Y, W, Cell, Caption, Swatch);
        DefaultHeight(B);
        ColorButtons.push_back(B);
        ++DefColorCount;
    }
    for (int Row = 0; Row < 5; ++Row)
        for (int Col = 0; Col < 8; ++Col)
            ColorButtons.push_back(NewColorButton(TRVAControlPanel::ColorNames[Row * 8 + Col].Color, X0 + Col * Cell,
                                                  Y + Row * Cell, Cell, Cell, QString(), Swatch));
    Y += 5 * Cell + Margin;
    // The first match wins, so a colour held by both a default button and the palette marks the
    // default button. Index stays -1 when no button has the colour.
    Index = -1;
    for (int i = 0; i < int(ColorButtons.size()); ++i)
        if (ButtonColor(ColorButtons[size_t(i)]) == FColor && Index < 0) {
            Index = i;
            ColorButtons[size_t(i)]->setChecked(true);
        }
    btnMore = new QToolButton(FBackPanel);
    btnMore->setAutoRaise(true);
    btnMore->setFocusPolicy(Qt::NoFocus);
    btnMore->setText(GetLangStr(3750));
    btnMore->setObjectName(QStringLiteral("btnMore"));
    const int MoreH = btnMore->sizeHint().height();
    btnMore->setGeometry(X0, Y, W, MoreH);
    Y += MoreH;
    connect(btnMore, &QToolButton::clicked, this, [this] { MoreColors(); });
    if (UseOpacity) {
        Y += Margin;
        FBackPanel->LineY = Y;
        Y += Margin;
        lblOpacity = new QLabel(GetLangStr(3751), FBackPanel);
        lblOpacity->adjustSize();
        lblOpacity->move(3 * Margin, Y + Margin);
        Y += lblOpacity->height() + Margin;
        seOpacity = new TRVSpinEdit(FBackPanel);
        seOpacity->setObjectName(QStringLiteral("seOpacity"));
        seOpacity->SetMinValue(0);
        seOpacity->SetMaxValue(100);
        seOpacity->SetIncrement(1);
        seOpacity->SetDigits(1);
        seOpacity->resize(Scaled(70), seOpacity->sizeHint().height());
        auto* Percent = new QLabel(QStringLiteral("%"), FBackPanel);
        Percent->adjustSize();
        const int Group = seOpacity->width() + Margin + Percent->width();
        // Centres the wider of the label and the field with its percent sign in the form's full
        // width. At 96 per inch that is 156, so a group 90 wide starts at 33.
        const int Left = (W + 2 * Margin - std::max(lblOpacity->width(), Group) + 4) / 2;
        seOpacity->move(Left, Y + Margin);
        Percent->move(Left + seOpacity->width() + Margin, Y + Margin + (seOpacity->height() - Percent->height()) / 2);
        lblOpacity->move(Left, lblOpacity->y());
        // Opacity counts thousandths of a percent, so 50500 shows as 50.5; a negative value means
        // undecided and leaves the field indeterminate.
        if (Opacity < 0) seOpacity->SetIndeterminate(true);
        else seOpacity->SetValue(Opacity / 1000.0);
        seOpacity->installEventFilter(this);
        Y += 2 * Margin + seOpacity->height();
    }
    setFixedSize(W + 2 * Margin + 4, Y + Margin + 4);
    FBackPanel->setGeometry(rect());
}

void TfrmColor::MoreColors() {
    // Works on a copy, so a cancelled dialog leaves FColor alone. clNone is not a real colour,
    // hence the fixed one offered to start with.
    TColor C = FColor == clNone ? TColor(0x0000FFFF) : FColor;
    bool Ok;
    if (FColorDialog) Ok = FColorDialog(this, C);
    else Ok = ControlPanel().ExecuteColorDialog(this, C);
    if (!Ok) return;
    FColor = C;
    FChosen = true;
    close();
}

void TfrmColor::PopupAt(const QRect& R) {
    QScreen* S = QGuiApplication::screenAt(R.center());
    if (!S) S = QGuiApplication::primaryScreen();
    // The rectangle is in global coordinates. Without any screen the form's own place serves as
    // the work area, so the limits below still have something to work with.
    const QRect Work = S ? S->availableGeometry() : QRect(R.left(), R.bottom(), width(), height());
    QPoint At(R.left(), R.bottom() + 1);
    // Opens above when there is no room below: with the work area ending at 1079, a control at
    // 1000 to 1026 and a form 200 high, 1227 exceeds 1080 and the top becomes 800.
    if (At.y() + height() > Work.bottom() + 1) At.setY(R.top() - height());
    // std::clamp needs its lower limit not to exceed the upper one. The inner max ensures that for
    // a form wider than the screen, which then starts at the left edge; the next line does the
    // same for the height.
    At.setX(std::clamp(At.x(), Work.left(), std::max(Work.left(), Work.right() + 1 - width())));
    At.setY(std::clamp(At.y(), Work.top(), std::max(Work.top(), Work.bottom() + 1 - height())));
    move(At);
    // Taken before show, as TooEarlyToClose measures from here.
    FPopupTime = PopupClock();
    show();
    // On activation no control has the focus.
    setFocus();
}

void TfrmColor::PopupAtControl(QWidget* Control) {
    PopupAt(QRect(Control->mapToGlobal(QPoint(0, 0)), Control->size()));
}

void TfrmColor::PopupAtMouse() { PopupAt(QRect(QCursor::pos(), QSize(0, 0))); }

void TfrmColor::SelectIndex(int NewIndex) {
    if (ColorButtons.empty()) return;
    Index = std::clamp(NewIndex, 0, int(ColorButtons.size()) - 1);
    for (int i = 0; i < int(ColorButtons.size()); ++i) ColorButtons[size_t(i)]->setChecked(i == Index);
    // Only previews the colour: FChosen stays as it is, and Enter is needed to accept the
    // selection.
    FColor = ButtonColor(ColorButtons[size_t(Index)]);
}

void TfrmColor::MoveIndex(int Key) {
    const int N = int(ColorButtons.size());
    int I = Index;
    switch (Key) {
    case Qt::Key_Left:
        I = I == -1 ? 0 : I - 1;
        if (I < 0) I = N - 1;
        break;
    case Qt::Key_Right:
        I = I + 1;
        if (I >= N) I = 0;
        break;
    case Qt::Key_Up:
        // From the first button Up goes to the last swatch. With one default button that is index
        // 40 of 41; with none, SelectIndex clamps 40 to 39.
        if (I == -1 || I == 1) I = 0;
        else if (I == 0) I = 40;
        else if (I == 2 && DefColorCount == 2) I = 1;
        else {
            I -= 8;
            // Up from the top row continues at the bottom, one column to the left when there is
            // one default button: with N at 41, index 3 gives 3 + 41 - 10 = 34.
            if (I < DefColorCount) I = Index + N - 10;
        }
        break;
    case Qt::Key_Down:
        I = I < DefColorCount ? I + 1 : I + 8;
        // Only the last button reaches N + 7, and it wraps to the first. Other overruns go to the
        // top of the next column, the reverse of Up: with N at 41, index 34 becomes 42 and then 42
        // - 41 + 2 = 3.
        if (I >= N + 7) I = 0;
        else if (I >= N) I = I - N + 2;
        break;
    default: return;
    }
    SelectIndex(I);
}

void TfrmColor::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepts FColor as it stands, even if no arrow key was pressed, so a new opacity can be
        // confirmed with the colour unchanged.
        FChosen = true;
        close();
        return;
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // While the opacity field has the focus, arrows must not move the colour selection behind
        // it.
        if (seOpacity && seOpacity->hasFocus()) break;
        MoveIndex(Event->key());
        return;
    default: break;
    }
    TfrmRVBase::keyPressEvent(Event);
}

bool TfrmColor::eventFilter(QObject* Watched, QEvent* Event) {
    // Enter and Escape in the opacity field still answer the pop-up.
    if (Watched == seOpacity && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape) {
            keyPressEvent(static_cast<QKeyEvent*>(Event));
            // Consumed here, so the field does not handle the key as well after the form has begun
            // to close.
            return true;
        }
    }
    return TfrmRVBase::eventFilter(Watched, Event);
}

bool TfrmColor::TooEarlyToClose() const {
    // The limit itself still counts as early: with an interval of 400 ms a press after 400 ms is
    // ignored and one after 401 ms closes the form.
    return PopupClock() - FPopupTime <= QApplication::doubleClickInterval();
}

void TfrmColor::mousePressEvent(QMouseEvent* Event) {
    // A press outside a pop-up is the loss of its activation: the click that
    // opened it (within the double-click time) does not close it.
    if (!rect().contains(Event->position().toPoint())) {
        if (TooEarlyToClose()) {
            Event->accept();
            return;
        }
        close();
        return;
    }
    TfrmRVBase::mousePressEvent(Event);
}
