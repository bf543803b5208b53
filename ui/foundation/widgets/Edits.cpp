#include "ui/foundation/widgets/Edits.h"

#include "core/utils/Colors.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/markup/DrawText.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>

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

QRect TEdit::FormattingRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.marginsRemoved(textMargins());
}

QColor TEdit::BackgroundColor() const {
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base);
}

void TEdit::keyPressEvent(QKeyEvent* Event) {
    // Enter is never typed into the edit; QLineEdit passes it on (ignored),
    // so the form's default button still sees it.
    QLineEdit::keyPressEvent(Event);
}

void TEdit::focusOutEvent(QFocusEvent* Event) {
    QLineEdit::focusOutEvent(Event);
    update();
}

void TEdit::paintEvent(QPaintEvent* Event) {
    QLineEdit::paintEvent(Event);
    if (hasFocus()) return;
    const QRect rect = FormattingRect();
    if (!rect.isValid()) return;
    const QString content = text();
    if (!content.isEmpty()) {
        // Marking would reveal a password: only plain text is marked.
        if (FTextToMark.isEmpty() || echoMode() != QLineEdit::Normal) return;
        QPainter painter(this);
        painter.setFont(font());
        const QColor background = BackgroundColor();
        painter.fillRect(rect, background);
        painter.setPen(palette().color(QPalette::Text));
        DrawEscapedHighlightText(painter, content, rect, DT_SINGLELINE | DT_VCENTER, FTextToMark,
                                 &background);
    } else if (!FPlaceholder.isEmpty()) {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(ToQColor(clGrayText));
        // Where the edit lays out its text, so the placeholder does not jump
        // when the first character is typed.
        painter.drawText(rect, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), FPlaceholder);
    }
}

void TEdit::resizeEvent(QResizeEvent* Event) {
    QLineEdit::resizeEvent(Event);
    if (FMultiline) ApplyMargins();
}

TMemo::TMemo(QWidget* Parent) : QPlainTextEdit(Parent) {}

void TMemo::SetWithPaddings(bool Value) {
    if (Value == FPaddings) return;
    FPaddings = Value;
    if (FPaddings) {
        setViewportMargins(12, 8, 20, 4);
        // The padding belongs to the text area, not to the window around it.
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    } else {
        setViewportMargins(0, 0, 0, 0);
        setAutoFillBackground(false);
    }
    update();
    viewport()->update();
}

void TMemo::SetPlaceholder(const QString& Value) {
    if (Value == FPlaceholder) return;
    FPlaceholder = Value;
    viewport()->update();
}

QPoint TMemo::PlaceholderOrigin() const {
    // The first line's start as the memo lays out its text.
    const QTextBlock first = document()->firstBlock();
    const QPointF offset = contentOffset();
    const QRectF block = blockBoundingGeometry(first).translated(offset);
    const qreal margin = document()->documentMargin();
    return QPoint(qRound(block.left() + margin), qRound(block.top() + margin));
}

void TMemo::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Backtab || (Event->key() == Qt::Key_Tab && (Event->modifiers() & Qt::ShiftModifier))) {
        // The plain-text edit refuses to move the focus while editable: the
        // widget's own rule moves it back.
        QWidget::focusNextPrevChild(false);
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

void TMemo::focusOutEvent(QFocusEvent* Event) {
    QPlainTextEdit::focusOutEvent(Event);
    viewport()->update();
}

void TMemo::paintEvent(QPaintEvent* Event) {
    QPlainTextEdit::paintEvent(Event);
    if (hasFocus() || !document()->isEmpty() || FPlaceholder.trimmed().isEmpty()) return;
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    painter.setFont(font());
    painter.setPen(ToQColor(clGrayText));
    const QPoint origin = PlaceholderOrigin();
    const QRect rect(origin, QPoint(viewport()->width() - 1, viewport()->height() - 1));
    painter.drawText(rect, int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), FPlaceholder);
}
