#include "ui/foundation/widgets/Edits.h"

#include <QKeyEvent>

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent) {}

void TEdit::ApplyMargins() {
    // The right margin keeps the left one too, as the text rectangle is
    // measured from both edges.
    setTextMargins(FTextLeft, FTextTop, FTextLeft + FTextRight, 0);
}

void TEdit::SetTextLeft(int Value) {
    if (Value == FTextLeft) return;
    FMultiline = true;
    FTextLeft = Value;
    ApplyMargins();
}

void TEdit::SetTextRight(int Value) {
    if (Value == FTextRight) return;
    FMultiline = true;
    FTextRight = Value;
    ApplyMargins();
}

void TEdit::SetTextTop(int Value) {
    if (Value == FTextTop) return;
    FMultiline = true;
    FTextTop = Value;
    ApplyMargins();
}

void TEdit::SetTextToMark(const QString& Value) {
    if (Value == FTextToMark) return;
    FTextToMark = Value;
    update();
}

void TEdit::SetPlaceholder(const QString& Value) {
    if (Value == FPlaceholder) return;
    FPlaceholder = Value;
    update();
}

void TEdit::keyPressEvent(QKeyEvent* Event) {
    // Enter is never typed into the edit; the form may still act on it.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TEdit::focusOutEvent(QFocusEvent* Event) {
    QLineEdit::focusOutEvent(Event);
    update();
}

void TEdit::paintEvent(QPaintEvent* Event) {
    QLineEdit::paintEvent(Event);
}

void TEdit::resizeEvent(QResizeEvent* Event) {
    QLineEdit::resizeEvent(Event);
    if (FMultiline) ApplyMargins();
}

TMemo::TMemo(QWidget* Parent) : QPlainTextEdit(Parent) {}

void TMemo::SetWithPaddings(bool Value) {
    if (Value == FPaddings) return;
    FPaddings = Value;
    if (FPaddings)
        setViewportMargins(12, 8, 20, 4);
    else
        setViewportMargins(0, 0, 0, 0);
    viewport()->update();
}

void TMemo::SetPlaceholder(const QString& Value) {
    if (Value == FPlaceholder) return;
    FPlaceholder = Value;
    viewport()->update();
}

void TMemo::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Backtab || (Event->key() == Qt::Key_Tab && (Event->modifiers() & Qt::ShiftModifier))) {
        focusNextPrevChild(false);
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

void TMemo::paintEvent(QPaintEvent* Event) {
    QPlainTextEdit::paintEvent(Event);
}
