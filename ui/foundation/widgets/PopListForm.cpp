#include "ui/foundation/widgets/PopListForm.h"

#include "core/items/VexaItem.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

QPointer<TPopListForm>& PopListCurrent() {
    static QPointer<TPopListForm> current;
    return current;
}

constexpr int PopListGrip = 7;
constexpr int PopListMargin = 3;

bool PopListIsBold(qint64 Object) {
    return Object >= PopListBoldFirst && Object <= PopListBoldLast;
}

// Draws the rows as the completion list wants them: tag colours, images,
// bold flagged words.
class TPopListDelegate : public QStyledItemDelegate {
public:
    explicit TPopListDelegate(TPopListForm* Form) : QStyledItemDelegate(Form), FForm(Form) {}

    int RowHeight() const {
        if (FForm->FImageList) return FForm->FImageList->Height() + 6;
        return QFontMetrics(FForm->ListLB()->font()).height() + 3;
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(10, RowHeight());
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const TPopListEntries& rows = FForm->Rows();
        const int row = Index.row();
        if (row < 0 || row >= int(rows.size())) return;
        const TPopListEntry& entry = rows[size_t(row)];
        const QRect rect = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette& palette = FForm->ListLB()->palette();
        QColor back = palette.color(selected ? QPalette::Highlight : QPalette::Base);
        QColor fore = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const char16_t mode = FForm->FSymbol;
        const bool tagMode = mode == TPopListForm::ModeTags || mode == TPopListForm::ModeTagChips ||
                             mode == TPopListForm::ModeSuggestions;
        if (tagMode && !selected) {
            const int color = GetTagColor(entry.Text);
            if (color != NoTagColor) {
                back = ToQColor(TColor(color));
                fore = ColorBrightness(TColor(color)) < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
            }
        }
        Painter->save();
        Painter->setClipRect(rect);
        Painter->fillRect(rect, back);
        int start = rect.left();
        QFont font = FForm->ListLB()->font();
        if (FForm->FImageList) {
            if (entry.Object >= 0 && entry.Object < FForm->FImageList->Count())
                Painter->drawPixmap(rect.topLeft() + QPoint(3, 3), FForm->FImageList->Pixmap(int(entry.Object)));
            start += FForm->FImageList->Width() + 6;
        } else if (PopListIsBold(entry.Object)) {
            font.setBold(true);
        }
        Painter->setFont(font);
        Painter->setPen(fore);
        const QFontMetrics metrics(font);
        const int top = rect.top() + (rect.height() - metrics.height()) / 2;
        Painter->drawText(QRect(start + 3, top, rect.right() - start - 3, metrics.height()),
                          int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), entry.Text);
        Painter->restore();
    }

private:
    TPopListForm* FForm;
};

} // namespace

TPopListForm* CurrentPopList() {
    return PopListCurrent();
}

TPopListForm::TPopListForm(QWidget* Owner, QWidget* EditControl)
    : QWidget(Owner ? Owner : (EditControl ? EditControl->window() : nullptr),
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint),
      FEditControl(EditControl) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setObjectName(QStringLiteral("PopListForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(PopListMargin, PopListMargin, PopListMargin, PopListMargin);
    FListLB = new QListWidget(this);
    FListLB->setObjectName(QStringLiteral("ListLB"));
    FListLB->setFrameShape(QFrame::NoFrame);
    FListLB->setFocusPolicy(Qt::NoFocus);
    FListLB->setMouseTracking(true);
    FListLB->setUniformItemSizes(true);
    FListLB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FListLB->setSelectionMode(QAbstractItemView::SingleSelection);
    FListLB->setItemDelegate(new TPopListDelegate(this));
    FListLB->viewport()->setMouseTracking(true);
    FListLB->viewport()->installEventFilter(this);
    layout->addWidget(FListLB);
    // The list decides its own size from its rows.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    FListLB->setMinimumSize(1, 1);
    resize(314, 279);
}

TPopListForm::~TPopListForm() {
    RemoveHooks();
    if (PopListCurrent() == this) PopListCurrent() = nullptr;
}

void TPopListForm::CheckAndShowList(QChar Key, QPoint TopLeft, int TextHeight) {
    if (Key.unicode() >= 32) {
        FCurWord += Key;
        if (FCurWord.size() == 1) FTopLeft = TopLeft;
    } else if (Key == QChar(8)) {
        if (FCurWord.isEmpty())
            FSymbol = ModeNone;
        else
            FCurWord.chop(1);
    }
    FTextHeight = TextHeight;
    UpdateList();
}

void TPopListForm::CheckAndShowList(const QString& Word, QPoint TopLeft, int TextHeight) {
    FCurWord = Word;
    if (!isVisible()) FTopLeft = TopLeft;
    FTextHeight = TextHeight;
    UpdateList();
}

void TPopListForm::EndWord() {
    FCurWord.clear();
    if (FSymbol != ModeTagChips && FSymbol != ModeSuggestions) FSymbol = ModeNone;
    UpdateList();
}

bool TPopListForm::CheckKeyDown(int Key) {
    const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (!isVisible()) {
        switch (Key) {
        case Qt::Key_Tab: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Space: case Qt::Key_Left:
        case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down: case Qt::Key_Delete: case Qt::Key_Comma:
            break;
        default:
            return false;
        }
        if (FUnknownWords && !FCurWord.isEmpty() && FOnItemSelected) FOnItemSelected(this, -1, 0, FCurWord);
        // Suggestions may hold blanks: a blank goes on with the word.
        if (!(Key == Qt::Key_Space && FSymbol == ModeSuggestions)) FCurWord.clear();
        if (FSymbol != ModeTagChips && FSymbol != ModeSuggestions) FSymbol = ModeNone;
        UpdateList();
        return false;
    }
    const int count = FListLB->count();
    if (Key == Qt::Key_Down || Key == Qt::Key_Up) {
        if (count > 0) {
            const int row = FListLB->currentRow();
            FListLB->setCurrentRow(Key == Qt::Key_Down ? std::min(row + 1, count - 1) : std::max(row - 1, 0));
        }
        return true;
    }
    switch (Key) {
    case Qt::Key_Tab: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Alt: case Qt::Key_Escape:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Delete: case Qt::Key_Comma:
        break;
    default:
        return false;
    }
    if (enter && FOnItemSelected) {
        const int row = FListLB->currentRow();
        const qint64 object = row >= 0 && row < int(FRows.size()) ? FRows[size_t(row)].Object : 0;
        FOnItemSelected(this, row, object, FCurWord);
    }
    EndWord();
    return enter || Key == Qt::Key_Escape;
}

void TPopListForm::UpdateList() {
    if (FCurWord.isEmpty()) {
        CloseList();
        return;
    }
    FRows.clear();
    if (FOnUpdateList) {
        FOnUpdateList(this, FCurWord, FList);
        FRows = FList;
    } else {
        const QString prefix = FCurWord.toLower();
        for (const TPopListEntry& entry : FList)
            if (FShowAll || entry.Text.toLower().startsWith(prefix)) FRows.push_back(entry);
    }
    if (FRows.empty()) {
        if (isVisible()) CloseList();
        return;
    }
    const QFont plain = FListLB->font();
    QFont bold = plain;
    bold.setBold(true);
    const QFontMetrics plainMetrics(plain), boldMetrics(bold);
    int width = 0;
    for (const TPopListEntry& entry : FRows) {
        const bool isBold = !FImageList && PopListIsBold(entry.Object);
        width = std::max(width, (isBold ? boldMetrics : plainMetrics).horizontalAdvance(entry.Text));
    }
    const int rows = int(FRows.size());
    if (rows > 8) width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FListLB);
    if (FImageList) width += FImageList->Width() + 6;
    const int rowHeight = FImageList ? FImageList->Height() + 6 : plainMetrics.height() + 3;
    {
        const QSignalBlocker blocker(FListLB);
        FListLB->clear();
        for (const TPopListEntry& entry : FRows)
            FListLB->addItem(entry.Text);
        FListLB->setCurrentRow(0);
    }
    const int clientHeight = ScaleByDPI(7) + rowHeight * std::min(rows, 8);
    const int clientWidth = std::min(width, ScaleByDPI(300)) + ScaleByDPI(12);
    resize(clientWidth, clientHeight);
    if (!isVisible()) {
        QPoint at = FTopLeft;
        const QScreen* screen = QGuiApplication::screenAt(FTopLeft);
        if (!screen) screen = QGuiApplication::primaryScreen();
        // Near the bottom of the desktop the list opens above the line.
        if (screen && at.y() + clientHeight > screen->geometry().bottom() + 1)
            at.setY(FTopLeft.y() - FTextHeight - clientHeight);
        move(at);
        ShowList();
    }
}

void TPopListForm::ShowList() {
    // The dark theme's pop-ups keep a background of their own.
    if (DarkStyleActive()) {
        QPalette palette = FListLB->palette();
        palette.setColor(QPalette::Base, QColor(0x36, 0x36, 0x36));
        FListLB->setPalette(palette);
    } else {
        FListLB->setPalette(QPalette());
    }
    TPopListForm* previous = PopListCurrent();
    if (previous && previous != this) previous->hide();
    show();
    raise();
}

void TPopListForm::CloseList() {
    hide();
    // Without a mode the owner has no further use for the list.
    if (FSymbol == ModeNone) deleteLater();
}

void TPopListForm::AcceptRow(int Row) {
    if (Row < 0 || Row >= FListLB->count()) return;
    FListLB->setCurrentRow(Row);
    QPointer<QWidget> edit = FEditControl;
    CheckKeyDown(Qt::Key_Return);
    if (edit) {
        edit->activateWindow();
        edit->setFocus(Qt::OtherFocusReason);
    }
}

void TPopListForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    PopListCurrent() = this;
    InstallHooks();
}

void TPopListForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    RemoveHooks();
    if (PopListCurrent() == this) PopListCurrent() = nullptr;
}

void TPopListForm::InstallHooks() {
    if (FHooked) return;
    FHooked = true;
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
        // Another program was clicked: the same as a press outside the list.
        if (State != Qt::ApplicationActive && isVisible()) {
            FCurWord.clear();
            UpdateList();
        }
    });
}

void TPopListForm::RemoveHooks() {
    if (!FHooked) return;
    FHooked = false;
    qApp->removeEventFilter(this);
    disconnect(qApp, &QGuiApplication::applicationStateChanged, this, nullptr);
}

bool TPopListForm::InSizeGrip(QPoint Pos) const {
    return Pos.x() >= width() - PopListGrip && Pos.y() >= height() - PopListGrip && rect().contains(Pos);
}

void TPopListForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(ToQColor(FrameColor()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPopListForm::mousePressEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && InSizeGrip(pos)) {
        FResizing = true;
        FResizeStart = Event->globalPosition().toPoint();
        FResizeStartSize = size();
    }
    Event->accept();
}

void TPopListForm::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (FResizing) {
        const QPoint delta = Event->globalPosition().toPoint() - FResizeStart;
        resize(std::max(40, FResizeStartSize.width() + delta.x()), std::max(30, FResizeStartSize.height() + delta.y()));
    }
    setCursor(FResizing || InSizeGrip(pos) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    Event->accept();
}

void TPopListForm::mouseReleaseEvent(QMouseEvent* Event) {
    if (FResizing) {
        FResizing = false;
        FAfterResize = true;
    }
    Event->accept();
}

bool TPopListForm::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate) {
        // The list never keeps the activation (after a resize, or from a
        // window manager that ignores its hints): its owner gets it back.
        FAfterResize = false;
        if (FEditControl) FEditControl->window()->activateWindow();
    }
    return QWidget::event(Event);
}

bool TPopListForm::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (Watched == FListLB->viewport()) {
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(Event);
        const QPoint local = mouse->position().toPoint();
        const QPoint formPos = FListLB->viewport()->mapTo(this, local);
        if (FResizing || (type == QEvent::MouseButtonPress && InSizeGrip(formPos)) ||
            (type == QEvent::MouseMove && InSizeGrip(formPos))) {
            QMouseEvent forwarded(type, QPointF(formPos), mouse->globalPosition(), mouse->button(), mouse->buttons(),
                                  mouse->modifiers());
            QCoreApplication::sendEvent(this, &forwarded);
            return true;
        }
        const QModelIndex index = FListLB->indexAt(local);
        if (type == QEvent::MouseMove) {
            FListLB->viewport()->setCursor(Qt::ArrowCursor);
            if (index.isValid()) FListLB->setCurrentRow(index.row());
        } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && index.isValid()) {
            AcceptRow(index.row());
        }
        // Presses never select through the view nor activate the list.
        return true;
    }
    if (!FHooked) return false;
    if (type == QEvent::ShortcutOverride) {
        // The keys the list takes must reach it as key presses, not as a
        // window's shortcuts.
        const int key = static_cast<QKeyEvent*>(Event)->key();
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (widget && widget->window() != this &&
            (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Up ||
             key == Qt::Key_Down)) {
            Event->accept();
            return true;
        }
        return false;
    }
    if (type == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (!widget || widget->window() == this) return false;
        // A key ignored by its receiver travels on to the parents: the list
        // sees it once, at the first receiver.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != widget && widget->isAncestorOf(focus)) return false;
        return CheckKeyDown(static_cast<QKeyEvent*>(Event)->key());
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto* widget = qobject_cast<QWidget*>(Watched);
        const auto button = static_cast<QMouseEvent*>(Event)->button();
        if (!widget || !(button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton))
            return false;
        if (widget->window() != this) {
            FCurWord.clear();
            UpdateList();
        }
    }
    return false;
}
