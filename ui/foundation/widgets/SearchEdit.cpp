/*
 * Implements a single-line search box and the list of earlier searches that drops under it. A text
 * change arrives in TextChanged, which flattens line breaks, emits Changed and refills the list
 * through ShowList; HideList closes it, with or without taking over the selected row. The edit
 * keeps the focus meanwhile: it forwards the navigation keys to the list, and a click in the list
 * comes back as a made-up Return key. An application-wide event filter, hooked while the list is
 * open, closes it when the form moves, resizes or is clicked elsewhere. Painting, hit tests and
 * the cursor share the rectangles computed by UpdateLayout, so a change to their inputs must be
 * followed by a call to it.
 */
#include "ui/foundation/widgets/SearchEdit.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

// Resources of a static library are registered by hand.
static void InitSearchEditResources() {
    // The macro must be expanded outside any namespace, so this wrapper stands before the unnamed
    // one.
    Q_INIT_RESOURCE(SearchEdit);
}

namespace {

// A rectangle given by its edges, right and bottom exclusive.
QRect SearchEditEdges(int Left, int Top, int Right, int Bottom) {
    // Crossed edges give a size of 0, not a negative one: Left 30 and Right 20 make a rectangle of
    // width 0. This happens when the box is narrower than its buttons and margins.
    return QRect(Left, Top, std::max(0, Right - Left), std::max(0, Bottom - Top));
}

// The images are drawn for 192 dots per inch.
QImage SearchEditImage(const char* Name) {
    // Registration has to come before the load, or the resource path cannot be found.
    InitSearchEditResources();
    QImage image(QStringLiteral(":/vexa/searchedit/") + QLatin1String(Name) + QStringLiteral(".png"));
    if (image.isNull()) return image;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At 96 dots per inch the factor is 0.5, so a 32-pixel image becomes 16 pixels wide. The lower
    // bound of 1 keeps a tiny image from being scaled away to nothing.
    const double factor = PixelsPerInch() / 192.0;
    const int width = std::max(1, int(std::lround(image.width() * factor)));
    const int height = std::max(1, int(std::lround(image.height() * factor)));
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool SearchEditHasLineBreak(const QString& Text) {
    return Text.contains(QLatin1Char('\r')) || Text.contains(QLatin1Char('\n'));
}

} // namespace

namespace SearchEdit {

// Edit is the parent, so the list cannot outlive its box, yet the Tool flag makes it a window of
// its own that may reach beyond the form. The focus and activation settings matter: if the box
// lost its focus, focusOutEvent would close the list.
TDropDownListBox::TDropDownListBox(TMySearchEdit* Edit) : QListWidget(Edit), FEdit(Edit) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // ShowList derives the height of the whole list from row 0, which relies on equal rows.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, moves would be reported only while a button is held, and the row under the
    // mouse would not follow.
    setMouseTracking(true);
    setFont(Edit->font());
}

void TDropDownListBox::mouseMoveEvent(QMouseEvent* Event) {
    if (QListWidgetItem* item = itemAt(Event->position().toPoint())) setCurrentItem(item);
    Event->accept();
}

// The base handler is not called, so a press only moves the selection; the row is accepted on
// release. A press below the last row leaves the selection as it was.
void TDropDownListBox::mousePressEvent(QMouseEvent* Event) {
    if (QListWidgetItem* item = itemAt(Event->position().toPoint())) setCurrentItem(item);
    Event->accept();
}

void TDropDownListBox::mouseReleaseEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() != Qt::LeftButton || !itemAt(Event->position().toPoint())) return;
    // sendEvent runs the box's keyPressEvent before it returns, and that closes this list through
    // HideList(true). The list survives until control is back in the event loop because HideList
    // deletes it later, not at once.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(FEdit, &enter);
}

} // namespace SearchEdit

TMySearchEdit::TMySearchEdit(QWidget* Parent) : TEdit(Parent) {
    FSearch1 = SearchImage();
    FCancel1 = CrossImage(false);
    FCancel2 = CrossImage(true);
    FCancelWidth = FCancel1.width();
    setMouseTracking(true);
    FSearchBtn = new QToolButton(this);
    FSearchBtn->setAutoRaise(true);
    FSearchBtn->setFocusPolicy(Qt::NoFocus);
    FSearchBtn->setCursor(Qt::ArrowCursor);
    FSearchBtn->setIcon(QIcon(QPixmap::fromImage(FSearch1)));
    FSearchBtn->setIconSize(FSearch1.size());
    FSearchBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FSearchBtn->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    FSearchBtn->hide();
    connect(FSearchBtn, &QToolButton::clicked, this, [this] { ButtonClicked(); });
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    resize(186, sizeHint().height());
    // A widget not yet shown receives its resize event only when it is shown, so the rectangles
    // are computed here for anyone who reads them earlier.
    UpdateLayout();
}

TMySearchEdit::~TMySearchEdit() {
    UnhookForm();
}

QImage TMySearchEdit::SearchImage() {
    return SearchEditImage("SEARCH1");
}

QImage TMySearchEdit::CrossImage(bool Hot) {
    return SearchEditImage(Hot ? "CROSS2" : "CROSS1");
}

void TMySearchEdit::SetPopup(QMenu* Value) {
    if (FPopup == Value) return;
    // The old menu must be disconnected first; otherwise its later destruction would clear the
    // pointer to the new one. The box does not own the menu, it only watches for its end.
    if (FPopup) disconnect(FPopup, &QObject::destroyed, this, nullptr);
    FPopup = Value;
    if (FPopup)
        connect(FPopup, &QObject::destroyed, this, [this] {
            FPopup = nullptr;
            UpdateLayout();
        });
    UpdateLayout();
}

void TMySearchEdit::SetButtonHintText(const QString& Value) {
    FSearchBtn->setToolTip(Value);
}

void TMySearchEdit::SetAdditionalWidth(int Value) {
    if (Value == FAdditionalWidth) return;
    FAdditionalWidth = Value;
    UpdateLayout();
}

void TMySearchEdit::SetButtonToTheRight(bool Value) {
    if (Value == FButtonToTheRight) return;
    FButtonToTheRight = Value;
    UpdateLayout();
}

void TMySearchEdit::SetHasTextBorderColor(TColor Value) {
    if (Value == FHasTextBorderColor) return;
    FHasTextBorderColor = Value;
    // The border takes no room in the layout, so a repaint is enough.
    update();
}

void TMySearchEdit::SetPixelCorrect(bool Value) {
    if (Value == FPixelCorrect) return;
    FPixelCorrect = Value;
    UpdateLayout();
}

void TMySearchEdit::SetCancelWidth(int Value) {
    // Zero and negative values fall back to the width of the cross image.
    const int width = Value > 0 ? Value : FCancel1.width();
    if (width == FCancelWidth) return;
    FCancelWidth = width;
    UpdateLayout();
}

QSize TMySearchEdit::sizeHint() const {
    // The font decides the height only once it outgrows the minimum: unscaled, a 15-pixel font
    // gives max(24, 26) = 26. A maximum height set on the widget caps the result.
    int height = std::max(fontMetrics().height() + ScaleByDPI(9), ScaleByDPI(26));
    if (maximumHeight() < QWIDGETSIZE_MAX) height = std::min(height, maximumHeight());
    return QSize(186, height);
}

QSize TMySearchEdit::minimumSizeHint() const {
    return QSize(QLineEdit::minimumSizeHint().width(), sizeHint().height());
}

// Places the search button and the cross first, then gives the text what lies between them.
// Example with unscaled distances, a width of 186, 16-pixel images, a menu and no strip: the
// button spans 2 to 24, the cross area 160 to 186, and the text 22 + 8 = 30 to 160 - 3 = 157.
void TMySearchEdit::UpdateLayout() {
    const int s2 = ScaleByDPI(2), s3 = ScaleByDPI(3), s8 = ScaleByDPI(8), s10 = ScaleByDPI(10),
              s16 = ScaleByDPI(16);
    const int cw = width(), ch = height();
    const int glyph = FSearch1.width();
    // The layout depends on whether there is text, which is why TextChanged ends with a call to
    // this method. A button on the right is a full glyph plus 8 wide while the box is empty, but
    // shrinks to a quarter glyph plus 8 once the cross needs the room: 24 against 12 pixels for a
    // 16-pixel glyph.
    const bool hasText = !text().isEmpty();
    FTextTop = (ch - fontMetrics().height()) / 2 - (FPixelCorrect ? 1 : 0) - 2;
    if (!FPopup)
        FSearchBtnRect = QRect();
    else if (FButtonToTheRight)
        FSearchBtnRect = SearchEditEdges(hasText ? cw - glyph / 4 - s8 : cw - glyph - s8, 0, cw, ch);
    else
        FSearchBtnRect = SearchEditEdges(s2 + FAdditionalWidth, 0, glyph + s8 + FAdditionalWidth, ch);
    if (FButtonToTheRight)
        FCBtnRect = SearchEditEdges(cw - FCancelWidth - s16, 0, cw - s8, ch);
    else
        FCBtnRect = SearchEditEdges(cw - FCancelWidth - s10, 0, cw, ch);
    const int buttonWidth = FSearchBtnRect.width();
    if (FButtonToTheRight)
        FTextRect = SearchEditEdges(s8 + FAdditionalWidth, FTextTop, FCBtnRect.left() - s3, ch);
    else if (buttonWidth + FAdditionalWidth < 1)
        FTextRect = SearchEditEdges(s2, FTextTop, FCBtnRect.left() - s2, ch);
    else
        FTextRect = SearchEditEdges(buttonWidth + s8 + FAdditionalWidth, FTextTop, FCBtnRect.left() - s3, ch);
    FAdditionalRect = SearchEditEdges(0, 0, FAdditionalWidth, ch);

    // The edit lays its text out between these edges; Qt centres it
    // vertically, PixelCorrect lifts it by one pixel.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // Margins count from the style's contents rectangle, so the absolute edges are converted;
    // right() is inclusive, hence the + 1. With contents from 2 to 183 and text from 30 to 157,
    // the margins are 28 and 184 - 157 = 27. Only the horizontal edges of FTextRect reach the
    // edit.
    const int left = std::max(0, FTextRect.left() - contents.left());
    const int right = std::max(0, contents.right() + 1 - (FTextRect.left() + FTextRect.width()));
    // A bottom margin of 2 moves the centre of the remaining height up by 1.
    setTextMargins(left, 0, right, FPixelCorrect ? 2 : 0);

    FSearchBtn->setVisible(FPopup != nullptr);
    if (FPopup) FSearchBtn->setGeometry(FSearchBtnRect);
    update();
}

// Follows the horizontal rules of FTextRect but spans the full height, because the placeholder is
// centred vertically when drawn.
QRect TMySearchEdit::GrayTextRect() const {
    const int s3 = ScaleByDPI(3), s4 = ScaleByDPI(4), s8 = ScaleByDPI(8);
    QRect rect;
    if (FButtonToTheRight)
        rect = SearchEditEdges(s8 + FAdditionalWidth, 0, FCBtnRect.left() - s3, height());
    else if (FSearchBtnRect.width() + FAdditionalWidth <= 0)
        rect = SearchEditEdges(s4, 0, FCBtnRect.left() - s4, height());
    else
        rect = SearchEditEdges(FSearchBtnRect.width() + s8 + FAdditionalWidth, 0, FCBtnRect.left() - s3, height());
    rect.setLeft(rect.left() + ScaleByDPI(2));
    if (FPixelCorrect) rect.translate(0, -1);
    return rect;
}

void TMySearchEdit::paintEvent(QPaintEvent* Event) {
    // The box paints its own placeholder (also while focused) instead of
    // the edit's.
    QLineEdit::paintEvent(Event);
    QPainter painter(this);
    const bool hasText = !text().isEmpty();
    if (hasText) {
        // The cross starts 2 pixels inside FCBtnRect, while clicks count on the whole of that
        // rectangle.
        const QRect cross(FCBtnRect.left() + 2, 0, FCancelWidth, height());
        if (OnCancelDraw) {
            OnCancelDraw(this, painter, cross);
        } else {
            const QImage& image = FCancelActive ? FCancel2 : FCancel1;
            painter.drawImage(QPoint(FCBtnRect.left() + 2, (height() - image.height()) / 2), image);
        }
    } else if (!GrayText().isEmpty()) {
        painter.setFont(font());
        painter.setPen(ToQColor(clGrayText));
        painter.drawText(GrayTextRect(), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), GrayText());
    }
    // Called on every paint, even with no strip; the rectangle is then 0 wide.
    if (OnAdditionalDraw) OnAdditionalDraw(this, painter, FAdditionalRect);
    if (hasText && FHasTextBorderColor != clNone) {
        painter.setPen(QPen(ToQColor(FHasTextBorderColor), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's size, so it is shrunk to keep
        // the right and bottom lines inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TMySearchEdit::resizeEvent(QResizeEvent* Event) {
    TEdit::resizeEvent(Event);
    UpdateLayout();
}

void TMySearchEdit::TextChanged() {
    const QString current = text();
    if (SearchEditHasLineBreak(current)) {
        // Pasted lines stay on one line, each break a blank.
        QString flat = current;
        // Pairs go first, so that "a\r\nb" becomes "a b" with one blank and not two.
        flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
        flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const int position = cursorPosition();
        // This setText enters TextChanged again with the flat text, and that inner call emits
        // Changed and updates the list. The outer call must therefore return, or Changed would be
        // emitted twice.
        setText(flat);
        setCursorPosition(std::min(position, int(flat.size())));
        return;
    }
    emit Changed();
    // FSelected marks a text put in by HideList(true). It is used up here once, so that accepting
    // a row does not open the list again.
    if (FSelected)
        FSelected = false;
    else
        ShowList();
    UpdateLayout();
}

void TMySearchEdit::ButtonClicked() {
    if (!FPopup) return;
    QPoint at = mapToGlobal(QPoint(0, height()));
    // Lines up the right edges: a menu 150 wide under a box 186 wide moves 36 pixels to the right.
    if (FButtonToTheRight) at.rx() += width() - FPopup->sizeHint().width();
    FPopup->popup(at);
}

void TMySearchEdit::FillDropDown(const QString& Text) {
    if (!FDropDown) return;
    FDropDown->clear();
    const QString prefix = Text.toUpper();
    for (const QString& entry : FListItems)
        if (entry.toUpper().startsWith(prefix)) FDropDown->addItem(entry);
}

// Runs on each typed change, so it both opens the list and refreshes an open one. An empty text or
// no match closes it.
void TMySearchEdit::ShowList() {
    FSelected = false;
    if (text().isEmpty()) {
        HideList(false);
        return;
    }
    if (!FDropDown) {
        FDropDown = new SearchEdit::TDropDownListBox(this);
        if (DarkStyleActive()) {
            QPalette palette = FDropDown->palette();
            palette.setColor(QPalette::Base, QColor(0x36, 0x36, 0x36));
            FDropDown->setPalette(palette);
        }
    }
    FillDropDown(text());
    const int rows = FDropDown->count();
    if (rows == 0) {
        HideList(false);
        return;
    }
    // At most five rows are shown and the rest scroll: 8 rows of 18 pixels with a frame of 1 give
    // 5 * 18 + 2 = 92.
    const int height = std::min(rows, 5) * FDropDown->sizeHintForRow(0) + 2 * FDropDown->frameWidth();
    if (!FDropDown->isVisible()) {
        // The list is a window of its own and needs screen coordinates; it overlaps the last pixel
        // row of the box. Later refreshes only resize it, since moving the form closes it.
        FDropDown->setGeometry(QRect(mapToGlobal(QPoint(0, this->height() - 1)), QSize(width(), height)));
        FDropDown->show();
        FDropDown->raise();
    } else {
        FDropDown->resize(width(), height);
    }
    HookForm();
}

void TMySearchEdit::HideList(bool ApplySelection) {
    if (FDropDown) {
        SearchEdit::TDropDownListBox* list = FDropDown;
        // The member is cleared before anything else happens, so handlers that run during setText
        // or hide find no open list and cannot close this one a second time.
        FDropDown = nullptr;
        if (ApplySelection) {
            // Must be set before setText, whose change notice TextChanged would otherwise answer
            // by opening the list again.
            FSelected = true;
            QListWidgetItem* item = list->currentItem();
            if (item && item->isSelected()) {
                const QString chosen = item->text();
                // An unchanged text brings no change notice to clear the flag.
                if (chosen == text()) FSelected = false;
                setText(chosen);
                selectAll();
            } else {
                FSelected = false;
            }
        }
        list->hide();
        // The list may be in its own mouse handler.
        list->deleteLater();
    }
    UnhookForm();
}

void TMySearchEdit::HookForm() {
    // FParentForm also records that the filter is installed, so repeated calls from ShowList add
    // nothing.
    if (FParentForm) return;
    FParentForm = window();
    // The filter sits on the application because a filter on the form would not see presses on the
    // form's child widgets.
    qApp->installEventFilter(this);
}

void TMySearchEdit::UnhookForm() {
    if (!FParentForm) return;
    FParentForm = nullptr;
    qApp->removeEventFilter(this);
}

// Only watches: it returns false on every path, so the events still reach their targets.
bool TMySearchEdit::eventFilter(QObject* Watched, QEvent* Event) {
    if (!FParentForm || !FDropDown) return false;
    switch (Event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (Watched == FParentForm) HideList(false);
        break;
    case QEvent::WindowDeactivate:
        if (Watched != FParentForm) break;
        // A window manager that hands the activation to the list anyway:
        // the form takes it back, and the list stays.
        if (QApplication::activeWindow() == FDropDown) {
            // Getting the activation back produces a WindowActivate for the form; the flag lets
            // that one pass without closing the list.
            FActivationBounce = true;
            FParentForm->activateWindow();
        } else {
            HideList(false);
        }
        break;
    case QEvent::WindowActivate:
        if (Watched != FParentForm) break;
        if (FActivationBounce)
            FActivationBounce = false;
        else
            HideList(false);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // An application filter also sees objects that are not widgets, which the cast sorts out.
        // Presses in the list itself do not close it, since its window is not the form.
        auto* widget = qobject_cast<QWidget*>(Watched);
        const auto button = static_cast<QMouseEvent*>(Event)->button();
        if (!widget || !(button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton)) break;
        // Presses on the form outside the box close the list unapplied.
        if (widget->window() == FParentForm && widget != this && !isAncestorOf(widget)) HideList(false);
        break;
    }
    default:
        break;
    }
    return false;
}

bool TMySearchEdit::event(QEvent* Event) {
    // With the list open its keys are the box's, not a window's shortcuts.
    if (Event->type() == QEvent::ShortcutOverride && FDropDown && FDropDown->isVisible()) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // These are the keys that keyPressEvent handles while the list is open. Accepting the
        // override makes Qt deliver them as ordinary key presses.
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
            key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            Event->accept();
            return true;
        }
    }
    return TEdit::event(Event);
}

// Keys go first to the open list, then to the box's own Escape and Ctrl+A, then to OnKeyDown, and
// last to the edit. Escape thus works in steps: it closes the list, then clears the text, and only
// in an empty box does it reach the owner.
void TMySearchEdit::keyPressEvent(QKeyEvent* Event) {
    const int key = Event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (FDropDown && FDropDown->isVisible()) {
        if (enter) {
            QListWidgetItem* item = FDropDown->currentItem();
            // With no row selected, Return goes to the owner as a search for the typed text, and
            // this code leaves the list open.
            if (item && item->isSelected()) {
                HideList(true);
            } else if (OnKeyDown) {
                OnKeyDown(this, Event);
            }
            Event->accept();
            return;
        }
        if (key == Qt::Key_Escape) {
            HideList(false);
            Event->accept();
            return;
        }
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down) {
            // The list never has the focus, so it gets its navigation keys only through this copy.
            QKeyEvent copy(Event->type(), key, Event->modifiers());
            QCoreApplication::sendEvent(FDropDown, &copy);
            Event->accept();
            return;
        }
        // The owner sees no other key while the list is open.
        QLineEdit::keyPressEvent(Event);
        return;
    }
    if (key == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        Event->accept();
        return;
    }
    if (key == Qt::Key_A && (Event->modifiers() & Qt::ControlModifier)) {
        selectAll();
        Event->accept();
        return;
    }
    if (OnKeyDown) {
        // The owner takes a key by accepting it.
        Event->ignore();
        OnKeyDown(this, Event);
        if (Event->isAccepted()) return;
        // The owner declined the key, so the accepted state is restored before the edit handles
        // it.
        Event->accept();
    }
    // Return stops here, so it does not travel on to a parent such as a dialog with a default
    // button. The edit's returnPressed signal is not emitted either.
    if (enter) {
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TMySearchEdit::UpdateCursor(QPoint Pos) {
    const bool overCross = !text().isEmpty() && FCBtnRect.contains(Pos);
    const bool overStrip = FAdditionalRect.contains(Pos);
    setCursor(overCross || overStrip ? Qt::ArrowCursor : Qt::IBeamCursor);
}

void TMySearchEdit::mousePressEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && !text().isEmpty() && FCBtnRect.contains(pos)) {
        // Clearing goes through TextChanged, which also closes the list and lays the box out
        // again.
        clear();
        Event->accept();
        return;
    }
    QLineEdit::mousePressEvent(Event);
}

void TMySearchEdit::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    const bool additional = FAdditionalRect.contains(pos);
    const bool cancel = !text().isEmpty() && FCBtnRect.contains(pos);
    if (additional != FAdditionalActive || cancel != FCancelActive) {
        FAdditionalActive = additional;
        FCancelActive = cancel;
        update();
    }
    if (!additional) HideItemHint();
    UpdateCursor(pos);
    QLineEdit::mouseMoveEvent(Event);
}

void TMySearchEdit::mouseReleaseEvent(QMouseEvent* Event) {
    QLineEdit::mouseReleaseEvent(Event);
    // The first mouse release after the focus arrives selects the whole text, unless the user has
    // just marked a part by dragging. The edit handles the release first so that its selection is
    // final; later clicks place the caret as usual.
    if (FJustEntered && !hasSelectedText()) selectAll();
    FJustEntered = false;
}

void TMySearchEdit::focusInEvent(QFocusEvent* Event) {
    TEdit::focusInEvent(Event);
    // The form getting its activation back is no arrival of the focus.
    if (Event->reason() != Qt::ActiveWindowFocusReason) FJustEntered = true;
}

void TMySearchEdit::focusOutEvent(QFocusEvent* Event) {
    // The list's window took the activation, and eventFilter hands it back. The focus has not
    // really left, so the list stays and Exited is not emitted.
    if (Event->reason() == Qt::ActiveWindowFocusReason && FDropDown && QApplication::activeWindow() == FDropDown) {
        TEdit::focusOutEvent(Event);
        return;
    }
    HideList(false);
    TEdit::focusOutEvent(Event);
    update();
    // Emitted last, with the list already closed. Switching to another window counts as leaving
    // too.
    emit Exited();
}

void TMySearchEdit::leaveEvent(QEvent* Event) {
    // No more moves arrive once the mouse is outside, so the hot states are reset here.
    if (FAdditionalActive || FCancelActive) {
        FAdditionalActive = false;
        FCancelActive = false;
        update();
    }
    TEdit::leaveEvent(Event);
}

void BindSearchHistory(TMySearchEdit* Edit, TUIValue<QStringList>& History) {
    if (!Edit) return;
    Edit->SetListItems(History.Get());
    // Only the address is kept, so History must live as long as Edit. Changes made to it elsewhere
    // show up in the box only after the next Exited. A second call adds a binding and does not
    // replace the first.
    TUIValue<QStringList>* history = &History;
    QObject::connect(Edit, &TMySearchEdit::Exited, Edit, [Edit, history] {
        UIValues::SearchHistory::AddSearchText(*history, Edit->text());
        Edit->SetListItems(history->Get());
    });
}
