/*
 * A memo that grows with its text and offers completions for the delimited entry at the caret.
 * Each change of the text runs TextChanged, which takes out line breaks, fits the height and calls
 * ShowAC; that finds the entry, asks OnGetStrings for rows and lets PlaceList open the list. Keys,
 * a click in the list, loss of focus and an application-wide event filter all close it through
 * HideAC, with or without taking the selected row. FDropDown is set only while there is a list,
 * FNewTextStart carries the entry's start from ShowAC to HideAC, and FChanging keeps the box's own
 * edits from starting the chain again.
 */
#include "ui/foundation/widgets/ACEdit.h"

#include "core/utils/DesktopServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

// ---------------------------------------------------------------------------
// ACEdit::TDropDownListBox

namespace ACEdit {

TDropDownListBox::TDropDownListBox(TACEdit* Owner)
    : QListWidget(Owner), FOwner(Owner) {
    // A window of its own can reach beyond the box, and because it refuses focus and activation,
    // typing goes on in the memo while it is open.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("ACDropDown"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // PlaceList works out the height from row 0 alone, which needs rows of equal height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, move events come only while a button is held; with it the selection
    // follows the bare pointer.
    setMouseTracking(true);
}

bool TDropDownListBox::event(QEvent* Event) {
    // A platform that activates the list despite its flags hands the
    // activation straight back to the form: the keys stay the memo's.
    if (Event->type() == QEvent::WindowActivate && FOwner->window()->isVisible()) FOwner->window()->activateWindow();
    return QListWidget::event(Event);
}

void TDropDownListBox::mouseMoveEvent(QMouseEvent* Event) {
    if (QListWidgetItem* item = itemAt(Event->position().toPoint())) setCurrentItem(item);
}

void TDropDownListBox::mousePressEvent(QMouseEvent* Event) {
    if (QListWidgetItem* item = itemAt(Event->position().toPoint())) setCurrentItem(item);
}

// The row is taken on release, not on press, so a press can still be dragged to another row. A
// release outside the rows does nothing and leaves the list open.
void TDropDownListBox::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    QListWidgetItem* item = itemAt(Event->position().toPoint());
    if (item && item == currentItem()) FOwner->HideAC(true);
}

} // namespace ACEdit

// ---------------------------------------------------------------------------
// TACEdit

TACEdit::TACEdit(QWidget* Parent) : TMemo(Parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });
    AdjustHeight();
}

TACEdit::~TACEdit() {
    // The filter is installed on the application, which outlives the box.
    SetHooked(false);
}

// Turning this off leaves the last fixed height in place; nothing here frees it again.
void TACEdit::SetAutoVSize(bool Value) {
    if (Value == FAutoVSize) return;
    FAutoVSize = Value;
    if (FAutoVSize) AdjustHeight();
}

void TACEdit::SetMaxLines(int Value) {
    Value = std::clamp(Value, 1, 0xFFFF);
    if (Value == FMaxLines) return;
    FMaxLines = Value;
    if (FAutoVSize) AdjustHeight();
    UpdateScrollBar();
}

void TACEdit::SetColorEmoji(bool Value) {
    if (Value == FColorEmoji) return;
    FColorEmoji = Value;
    viewport()->update();
}

int TACEdit::TextWidth() const {
    return QFontMetrics(font()).horizontalAdvance(toPlainText());
}

// The document margin counts twice, above and below the text. With a line spacing of 16, contents
// margins of 1, no viewport margins and a document margin of 4, two lines need 32 + 2 + 8 = 42
// pixels.
int TACEdit::HeightForLines(int Lines) const {
    const QMargins contents = contentsMargins();
    const QMargins viewportMargins = this->viewportMargins();
    return Lines * QFontMetrics(font()).lineSpacing() + contents.top() + contents.bottom() + viewportMargins.top() +
           viewportMargins.bottom() + int(2 * document()->documentMargin());
}

// Counts lines as wrapped at the present width, so one long paragraph can give several. An empty
// text still gives 1.
int TACEdit::LineCount() const {
    int lines = 0;
    auto* layout = document()->documentLayout();
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block); // lays the block out when needed
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    return std::max(1, lines);
}

void TACEdit::AdjustHeight() {
    if (!FAutoVSize) return;
    // Beyond FMaxLines the box stops growing: seven lines with a maximum of five give the height
    // of five, and UpdateScrollBar then shows the bar.
    const int lines = std::clamp(LineCount(), 1, std::max(1, FMaxLines));
    const int height = HeightForLines(lines);
    // minimumHeight is checked too, so a box that merely happens to have the right height is still
    // fixed to it. The early return also ends the round through resizeEvent that setFixedHeight
    // starts, and keeps OnResize to real changes.
    if (height == this->height() && minimumHeight() == height) return;
    setFixedHeight(height);
    if (OnResize) OnResize(this);
}

void TACEdit::UpdateScrollBar() {
    if (FMaxLines == 1) return;
    const bool needed = HeightForLines(LineCount()) > height();
    const Qt::ScrollBarPolicy policy = needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() == policy) return;
    setVerticalScrollBarPolicy(policy);
    // The bar takes width from the text, which may wrap anew and push the caret out of view.
    ensureCursorVisible();
}

void TACEdit::resizeEvent(QResizeEvent* Event) {
    TMemo::resizeEvent(Event);
    // A new width can change the wrapping and so the height, but setting the height sends another
    // resize event; the flag stops that one here.
    if (FChanging) return;
    FChanging = true;
    AdjustHeight();
    UpdateScrollBar();
    FChanging = false;
}

void TACEdit::TextChanged() {
    if (FChanging) return;
    FChanging = true;
    // The box holds one line: breaks typed or pasted are taken out, the
    // caret staying where it was in the text.
    QTextDocument* doc = document();
    // Deleting the character at the end of the first block joins the next block to it, so "a",
    // "b", "c" becomes "ab", "c" and then "abc". Each join reports a text change, which FChanging
    // turns away above.
    while (doc->blockCount() > 1) {
        QTextCursor join(doc->firstBlock());
        join.movePosition(QTextCursor::EndOfBlock);
        join.deleteChar();
    }
    const QString text = toPlainText();
    if (text.contains(u'\r') || text.contains(QChar(0x2028))) {
        QTextCursor c = textCursor();
        int at = c.position();
        QString cleaned;
        for (int i = 0; i < text.size(); ++i) {
            const QChar ch = text.at(i);
            if (ch == u'\r' || ch == QChar(0x2028)) {
                if (i < c.position()) --at;
                continue;
            }
            cleaned += ch;
        }
        QTextCursor all(doc);
        all.select(QTextCursor::Document);
        all.insertText(cleaned);
        c.setPosition(std::clamp(at, 0, int(cleaned.size())));
        setTextCursor(c);
    }
    AdjustHeight();
    UpdateScrollBar();
    FChanging = false;
    // FChanging is already off, so text set by the handler goes through the whole of TextChanged
    // again. ShowAC comes after it and reads the text as the handler left it.
    if (OnChange) OnChange(this);
    ShowAC();
}

// Gives the 0-based position of the delimiter that closes the entry, or the text's length for the
// last one. In "ann, bob" with a comma, an FNewTextStart of 1 gives 3 and one of 6 gives 8. With
// no delimiter set the whole text is one entry.
int TACEdit::EntryEnd(const QString& Text) const {
    const int start = std::max(0, FNewTextStart - 1);
    if (FDelimiter.isNull()) return int(Text.size());
    const qsizetype next = Text.indexOf(FDelimiter, start);
    return next < 0 ? int(Text.size()) : int(next);
}

void TACEdit::ShowAC() {
    const QString text = toPlainText();
    // For "ann, bo" with the caret at the end, p starts at 7, walks back to 5, just after the
    // comma, and skips the space to 6. FNewTextStart is then 6 and the entry is "bo". With no
    // delimiter set, p walks back to 1.
    int p = textCursor().selectionStart();
    // 1-based: the caret stands after character p.
    if (p >= 1 && p <= text.size() && text.at(p - 1) == FDelimiter) return;
    if (p < 1) p = 1;
    while (p > 1 && text.at(p - 2) != FDelimiter) --p;
    if (p <= text.size() && text.at(p - 1) == u' ') ++p;
    FNewTextStart = p;
    const int start = p - 1;
    const QString entry = start < text.size() ? text.mid(start, EntryEnd(text) - start) : QString();
    if (entry.trimmed().isEmpty()) {
        HideAC(false);
        return;
    }
    // A list already open is kept and only gets new rows, so it does not close and open at each
    // key.
    if (!FDropDown) FDropDown = new ACEdit::TDropDownListBox(this);
    if (OnGetStrings) {
        QStringList strings;
        OnGetStrings(this, entry, strings);
        FDropDown->clear();
        FDropDown->addItems(strings);
    }
    PlaceList();
}

void TACEdit::PlaceList() {
    if (!FDropDown) return;
    const int rows = FDropDown->count();
    if (rows == 0) {
        HideAC(false);
        return;
    }
    const QFontMetrics metrics(FDropDown->font());
    int widest = 0;
    for (int i = 0; i < rows; ++i) widest = std::max(widest, metrics.horizontalAdvance(FDropDown->item(i)->text()));
    const int width = widest + 4 * ScaleByDPI(1);
    const int shown = std::min(rows, 5);
    const int scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FDropDown);

    // Below the character before the caret.
    const QString text = toPlainText();
    QTextCursor before = textCursor();
    before.setPosition(std::max(0, before.selectionStart() - 1));
    QPoint anchor = viewport()->mapTo(this, cursorRect(before).topLeft());
    anchor.ry() += QFontMetrics(font()).boundingRect(QStringLiteral("8")).height() + 3;
    // Room for the scroll bar is counted even when there are too few rows to need one.
    const int needed = width + scrollWidth + 8;
    if (FUseScreenBounds) {
        anchor = mapToGlobal(anchor);
        QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect area = where ? where->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, an
        // anchor at 1900 that needs 120 moves to 1920 - 120 = 1800.
        if (anchor.x() + needed > area.right() + 1) anchor.setX(std::max(area.left(), area.right() + 1 - needed));
    } else {
        if (anchor.x() + needed > this->width()) anchor.setX(std::max(0, this->width() - needed));
        anchor = mapToGlobal(anchor);
    }
    const int rowHeight = std::max(1, FDropDown->sizeHintForRow(0));
    FDropDown->setGeometry(anchor.x(), anchor.y(), width + 4 + (rows > 5 ? scrollWidth : 0), rowHeight * shown + 4);
    // The first row is selected from the start, so Enter takes it without an arrow key.
    FDropDown->setCurrentRow(0);
    FDropDown->show();
    SetHooked(true);
}

void TACEdit::HideAC(bool ApplySelection) {
    if (!FDropDown) return;
    int index = -1;
    QString row;
    // The row is copied now, as the list is gone by the time the handlers run. With no current row
    // the index stays -1, and the call only closes the list.
    if (ApplySelection && FDropDown->currentItem()) {
        index = FDropDown->currentRow();
        row = FDropDown->currentItem()->text();
    }
    const bool apply = index >= 0;
    // With OnSelect set, the box leaves its text alone and the handler decides what to do with the
    // row.
    if (apply && !OnSelect) {
        const QString text = toPlainText();
        const int start = std::clamp(FNewTextStart - 1, 0, int(text.size()));
        const int end = EntryEnd(text);
        const QString tail = (FDelimiter.isNull() || FDelimiter == u' ') ? QStringLiteral(" ")
                                                                          : QString(FDelimiter) + u' ';
        // Only the entry is replaced; the entries after it stay.
        QString rest = text.mid(end);
        QString result = text.left(start) + row;
        int caret;
        if (rest.isEmpty()) {
            result += tail;
            caret = int(result.size());
        } else {
            // Puts the caret behind the delimiter and one space after it. Taking "ann" for "an" in
            // "an, bob" gives "ann, bob" with the caret at 3 + 1 + 1 = 5, before "bob". For a last
            // entry the tail is added instead: "ann, ", also with the caret at 5.
            caret = int(result.size()) + 1;
            if (rest.size() > 1 && rest.at(1) == u' ') ++caret;
            result += rest;
        }
        // Without the flag this edit would run TextChanged and open the list again for the row
        // just taken. OnChange is therefore called by hand further down. Replacing through a
        // cursor also keeps the memo's undo history.
        FChanging = true;
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        all.insertText(result);
        FChanging = false;
        QTextCursor c = textCursor();
        c.setPosition(std::clamp(caret, 0, int(result.size())));
        setTextCursor(c);
        ensureCursorVisible();
    }
    ACEdit::TDropDownListBox* list = FDropDown;
    // Cleared before hiding, so events set off by hide() that lead back here find no list and
    // return. deleteLater is needed because the call may come from the list's own
    // mouseReleaseEvent.
    FDropDown = nullptr;
    list->hide();
    list->deleteLater();
    SetHooked(false);
    if (apply && !OnSelect) {
        AdjustHeight();
        UpdateScrollBar();
        if (OnChange) OnChange(this);
    }
    if (apply && OnSelect) OnSelect(this, index, row);
}

void TACEdit::SetHooked(bool Value) {
    if (Value == FHooked) return;
    FHooked = Value;
    if (Value)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TACEdit::eventFilter(QObject* Watched, QEvent* Event) {
    if (!FDropDown) return TMemo::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The application filter also sees objects that are not widgets, such as native window
        // objects; those are passed over.
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (!widget) break;
        // The list is a separate window, which isAncestorOf on the box does not cover, so it is
        // tested on its own. A click elsewhere closes the list but is not swallowed and still
        // reaches its target.
        if (widget == this || isAncestorOf(widget) || widget == FDropDown || FDropDown->isAncestorOf(widget)) break;
        const auto button = static_cast<QMouseEvent*>(Event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) HideAC(false);
        break;
    }
    case QEvent::Move:
        // The list stands at fixed screen coordinates and would stay behind when the form moves.
        if (Watched == window()) HideAC(false);
        break;
    // The form is active while the list is open; it can only be activated
    // anew after a deactivation, which has closed the list already, or
    // when the list hands the activation back.
    case QEvent::WindowDeactivate:
        if (Watched == window() && QApplication::activeWindow() != FDropDown) HideAC(false);
        break;
    default:
        break;
    }
    return TMemo::eventFilter(Watched, Event);
}

void TACEdit::keyPressEvent(QKeyEvent* Event) {
    const int key = Event->key();
    const bool ctrlA = key == Qt::Key_A && (Event->modifiers() & Qt::ControlModifier);
    if (FDropDown) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            HideAC(true);
            return;
        case Qt::Key_Escape:
        case Qt::Key_Home:
        case Qt::Key_Left:
            // These keys only close the list; the return keeps them from the memo, so Left and
            // Home do not move the caret this time.
            HideAC(false);
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int rows = FDropDown->count();
            int row = FDropDown->currentRow();
            // One row less than is visible, so a row stays in sight for orientation: eight rows
            // give a page of 4, three give 2. From row 6 of eight, Page Down aims at 10 and is
            // clamped to 7.
            const int page = std::max(1, std::min(rows, 5) - 1);
            if (key == Qt::Key_Up) row -= 1;
            if (key == Qt::Key_Down) row += 1;
            if (key == Qt::Key_PageUp) row -= page;
            if (key == Qt::Key_PageDown) row += page;
            FDropDown->setCurrentRow(std::clamp(row, 0, rows - 1));
            return;
        }
        default:
            break;
        }
        if (ctrlA) {
            HideAC(false);
            selectAll();
            return;
        }
        // Closes the list but lets the character through to the memo; the text change that follows
        // may open it again through ShowAC.
        if (Event->text() == QStringLiteral(" ") || Event->text() == QStringLiteral(",")) HideAC(false);
    } else if (ctrlA) {
        selectAll();
        return;
    }
    // No new line and no beep: Enter and Escape are left to the form.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Reached only with the list closed, as an open one has used these keys above. An ignored
        // event goes on to the parent.
        Event->ignore();
        return;
    }
    TMemo::keyPressEvent(Event);
}

void TACEdit::wheelEvent(QWheelEvent* Event) {
    // The box itself never scrolls by the wheel; an open list does.
    if (FDropDown) QCoreApplication::sendEvent(FDropDown->viewport(), Event);
    // Accepted in either case, so a parent that scrolls does not move under the pointer.
    Event->accept();
}

void TACEdit::focusOutEvent(QFocusEvent* Event) {
    // Losing the focus to the list's own (refused) activation is no loss.
    if (!(Event->reason() == Qt::ActiveWindowFocusReason && FDropDown && QApplication::activeWindow() == FDropDown))
        HideAC(false);
    TMemo::focusOutEvent(Event);
    // The hint shows only without focus, so the box must be painted again when it leaves.
    viewport()->update();
}

void TACEdit::paintEvent(QPaintEvent* Event) {
    // The memo's own painting; the hint is placed as this box wants it.
    QPlainTextEdit::paintEvent(Event);
    if (hasFocus()) return;
    if (toPlainText().isEmpty() && !Placeholder().trimmed().isEmpty()) {
        QPainter p(viewport());
        // Clears what the base class has just painted, so the hint stands alone on the background.
        p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
        p.setFont(font());
        p.setPen(palette().color(QPalette::PlaceholderText));
        const QFontMetrics metrics(font());
        // drawText takes the baseline, so the ascent is added: with a scale of 1 and an ascent of
        // 12 the baseline is at 13 and the text's top at 1.
        p.drawText(QPoint(ScaleByDPI(4), ScaleByDPI(1) + metrics.ascent()), Placeholder());
    }
}
