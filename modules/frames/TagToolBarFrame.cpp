// The formatting toolbar over an editor window's rich-text fields.
#include "modules/frames/TagToolBarFrame.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/TagEditFrame.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Language text of each item (its caption or hint).
struct TToolBarItemText {
    // A pointer to member, not to an action: the one static table serves every toolbar, and each
    // use resolves it with this->*.
    QAction* TTagToolBarFrame::*Item;
    int Text;
};

// Drives three things: the hints set in the constructor, the list Items() gives, and through it
// which actions SetTagEditFrame switches on and off. An action left out gets none of these.
// LastMoreSMI is left out, so it stays enabled without a bound frame and takes its hint
// separately.
const TToolBarItemText TagToolBarTexts[] = {
    {&TTagToolBarFrame::BoldBtn, 450},        {&TTagToolBarFrame::ItalicBtn, 451},
    {&TTagToolBarFrame::UnderlineBtn, 452},   {&TTagToolBarFrame::StrikeBtn, 475},
    {&TTagToolBarFrame::FontColorBtn, 455},   {&TTagToolBarFrame::FontBackColorBtn, 456},
    {&TTagToolBarFrame::BulletsBtn, 466},     {&TTagToolBarFrame::NumberingBtn, 465},
    {&TTagToolBarFrame::ChBoxesBtn, 483},     {&TTagToolBarFrame::SelectTagsBtn, 3229},
    {&TTagToolBarFrame::HyperlinkBtn, 470},   {&TTagToolBarFrame::InsDateTimeBtn, 476},
    {&TTagToolBarFrame::AttachFileBtn, 2322}, {&TTagToolBarFrame::AssigneeBtn, 2317},
};

} // namespace

// Builds the bar, then starts the poll that keeps it bound to an edit frame. The order matters:
// the hint loop dereferences every action of the table, so it must follow the last add call.
TTagToolBarFrame::TTagToolBarFrame(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("TagToolBarFrame"));
    setMinimumWidth(240);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TBXToolbar1 = new QToolBar(this);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(TBXToolbar1);
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::HLine);
    layout->addWidget(Shape1);

    // Takes the member by reference, so the call itself fills the field the text table points to.
    // The order of the calls is the order on the bar.
    auto add = [this](QAction*& A, const char* Name, const QString& Glyph) {
        A = TBXToolbar1->addAction(Glyph);
        A->setObjectName(QLatin1String(Name));
    };
    add(BoldBtn, "BoldBtn", QStringLiteral("B"));
    add(ItalicBtn, "ItalicBtn", QStringLiteral("I"));
    add(UnderlineBtn, "UnderlineBtn", QStringLiteral("U"));
    add(StrikeBtn, "StrikeBtn", QStringLiteral("S"));
    TBXToolbar1->addSeparator();
    add(FontColorBtn, "FontColorBtn", QStringLiteral("A"));
    add(FontBackColorBtn, "FontBackColorBtn", QStringLiteral("ab"));
    // Both menus start empty and are filled each time they open, from whichever frame is bound at
    // that moment.
    for (QAction* c : {FontColorBtn, FontBackColorBtn}) c->setMenu(new QMenu(this));
    connect(FontColorBtn->menu(), &QMenu::aboutToShow, this, [this] { FontColorBtnPopup(); });
    connect(FontBackColorBtn->menu(), &QMenu::aboutToShow, this, [this] { FontBackColorBtnPopup(); });
    TBXToolbar1->addSeparator();
    add(BulletsBtn, "BulletsBtn", QStringLiteral("•"));
    add(NumberingBtn, "NumberingBtn", QStringLiteral("1."));
    add(ChBoxesBtn, "ChBoxesBtn", QStringLiteral("☑"));
    ChBoxesBtn->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    TBXToolbar1->addSeparator();
    add(SelectTagsBtn, "SelectTagsBtn", QStringLiteral("#"));
    // Stays hidden until SetSelectTagsAction supplies a visible action.
    SelectTagsBtn->setVisible(false);
    add(HyperlinkBtn, "HyperlinkBtn", QStringLiteral("🔗"));
    add(InsDateTimeBtn, "InsDateTimeBtn", QStringLiteral("🕓"));
    add(AttachFileBtn, "AttachFileBtn", QStringLiteral("📎"));
    AttachFileBtn->setVisible(false);
    connect(AttachFileBtn, &QAction::triggered, this, [this] { AttachFileBtnClick(); });
    add(AssigneeBtn, "AssigneeBtn", QStringLiteral("👤"));
    AssigneeBtn->setVisible(false);
    // The callback is tested at the click, so it may be assigned after construction. The button
    // itself appears when SetTagEditFrame next binds another frame or is called with null.
    connect(AssigneeBtn, &QAction::triggered, this, [this] {
        if (OnAssigneeClick) OnAssigneeClick();
    });
    LastMoreMenu = new QMenu(this);
    LastMoreMenu->setObjectName(QStringLiteral("LastMoreMenu"));
    LastMoreSMI = TBXToolbar1->addAction(QStringLiteral("»"));
    LastMoreSMI->setObjectName(QStringLiteral("LastMoreSMI"));
    LastMoreSMI->setMenu(LastMoreMenu);
    LastMoreSMI->setVisible(false);
    if (auto* b = qobject_cast<QToolButton*>(TBXToolbar1->widgetForAction(LastMoreSMI)))
        b->setPopupMode(QToolButton::InstantPopup);
    connect(LastMoreMenu, &QMenu::aboutToShow, this, [this] { LastMoreSMIPopup(); });
    for (const TToolBarItemText& t : TagToolBarTexts) (this->*t.Item)->setToolTip(GetLangStr(t.Text));
    LastMoreSMI->setToolTip(GetLangStr(548));

    Timer1 = new QTimer(this);
    // Focus changes are found by polling, so the bar follows the focused field within about a
    // quarter of a second.
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    // Nothing is bound yet, but a null frame still runs the full branch and so disables the items.
    SetTagEditFrame(nullptr);
}

TTagToolBarFrame::~TTagToolBarFrame() = default;

// In table order, whether an item is hidden, in the drop-down or on a further row.
QList<QAction*> TTagToolBarFrame::Items() const {
    QList<QAction*> items;
    for (const TToolBarItemText& t : TagToolBarTexts) items << this->*t.Item;
    return items;
}

QList<QAction*> TTagToolBarFrame::MoreItems() const {
    return FMoved;
}

// Joins a button to a frame's action in both directions: a click triggers the source, and the
// source's changes set the check mark back. setChecked does not emit triggered, so the two cannot
// call each other in a loop. The connections go into FBindings, to be cut at the next change of
// frame. A null source leaves the button without a binding.
void TTagToolBarFrame::BindAction(QAction* Button, QAction* Source) {
    if (!Source) return;
    FBindings << connect(Button, &QAction::triggered, Source, &QAction::trigger);
    Button->setCheckable(Source->isCheckable());
    Button->setChecked(Source->isChecked());
    FBindings << connect(Source, &QAction::changed, Button, [Button, Source] {
        Button->setChecked(Source->isChecked());
    });
}

// Runs on each timer pass, so the costly rebinding is kept to a change of frame or a null frame.
// What can change while the same frame stays bound (read-only state, last used colours) is
// refreshed on every call.
void TTagToolBarFrame::SetTagEditFrame(TTagEditFrame* Frame) {
    TAttachmentsFrame* attachments = Frame ? AttachmentsDropTarget(window()) : AttachmentsDropTarget(window());
    if (Frame != FBound.data() || !Frame) {
        // The old connections go first; otherwise one click would also trigger the action of the
        // previous frame.
        for (const QMetaObject::Connection& c : FBindings) disconnect(c);
        FBindings.clear();
        FBound = Frame;
        // SelectTagsBtn is passed over because its state follows the action given to
        // SetSelectTagsAction, not the bound frame.
        for (QAction* a : Items())
            if (a != SelectTagsBtn) a->setEnabled(Frame != nullptr);
        if (Frame) {
            BindAction(BoldBtn, Frame->Bold);
            BindAction(ItalicBtn, Frame->Italic);
            BindAction(UnderlineBtn, Frame->Underline);
            BindAction(StrikeBtn, Frame->Strike);
            BindAction(HyperlinkBtn, Frame->Hyperlink);
            BindAction(InsDateTimeBtn, Frame->InsDateTimeDialog);
            BindAction(BulletsBtn, Frame->BulletsList);
            BindAction(NumberingBtn, Frame->NumberingList);
            BindAction(ChBoxesBtn, Frame->ChBoxes);
        }
        AssigneeBtn->setVisible(bool(OnAssigneeClick));
        AttachFileBtn->setVisible(attachments != nullptr);
    }
    AttachFileBtn->setEnabled(attachments && !attachments->GetReadOnly());
    // Narrows what the loop above allowed: a bound frame is not enough, its editor must also
    // accept changes.
    AssigneeBtn->setEnabled(Frame && Frame->isEnabled() && !Frame->RichViewEdit()->isReadOnly());
    // After the enabling above, since the icon is drawn hollow for a disabled button. Without a
    // frame the invalid colour gives the hollow bar too.
    UpdateColorIcon(FontColorBtn, Frame ? Frame->LastFontColor : QColor());
    UpdateColorIcon(FontBackColorBtn, Frame ? Frame->LastBackColor : QColor());
}

// Depth-first through the children, in their order; Control itself is not tested. An edit frame is
// never searched inside: it either matches or, when the focus is asked for and its editor lacks
// it, is passed over. Null when nothing matches.
TTagEditFrame* TTagToolBarFrame::FindEditFrame(QWidget* Control, bool FocusedOnly) {
    if (!Control) return nullptr;
    for (QObject* o : Control->children()) {
        QWidget* w = qobject_cast<QWidget*>(o);
        if (!w) continue;
        if (auto* f = dynamic_cast<TTagEditFrame*>(w)) {
            if (!FocusedOnly || f->RichViewEdit()->hasFocus()) return f;
            continue;
        }
        if (TTagEditFrame* below = FindEditFrame(w, FocusedOnly)) return below;
    }
    return nullptr;
}

void TTagToolBarFrame::Timer1Timer() {
    if (!isVisible() || !isEnabled()) return;
    QWidget* owner = window();
    if (!owner || !owner->isVisible()) return;
    // The focused field wins. With the focus elsewhere the first field in child order is bound,
    // not the one focused last; a window without fields gives null, which disables the items.
    TTagEditFrame* frame = FindEditFrame(owner, true);
    if (!frame) frame = FindEditFrame(owner, false);
    SetTagEditFrame(frame);
}

void TTagToolBarFrame::FontColorBtnPopup() {
    QMenu* menu = FontColorBtn->menu();
    menu->clear();
    if (!FBound || !FBound->FontColor) return;
    // The actions still belong to the frame's side: addAction takes no ownership, so the clear()
    // at the next opening only detaches them.
    for (QAction* a : FBound->FontColor->actions()) menu->addAction(a);
}

void TTagToolBarFrame::FontBackColorBtnPopup() {
    QMenu* menu = FontBackColorBtn->menu();
    menu->clear();
    // Without a bound frame or its colour menu, the drop-down stays empty.
    if (!FBound || !FBound->FontBgColor) return;
    for (QAction* a : FBound->FontBgColor->actions()) menu->addAction(a);
}

// A bar in the palette's Base colour, such as white on a white field, could not be seen when
// filled, so it counts as hollow like a missing colour.
bool TTagToolBarFrame::ColorBarHollow(bool Enabled, const QColor& Color) {
    return !Enabled || !Color.isValid() || Color == QApplication::palette().color(QPalette::Base);
}

// Draws the letter with the colour bar below it. Where ScaleByDPI returns its argument, the icon
// is 16 by 16, the letter is centred in the upper 12 rows, and the bar starts at 2, 13 and is 12
// wide and 3 high.
void TTagToolBarFrame::UpdateColorIcon(QAction* Button, const QColor& Color) {
    const int size = ScaleByDPI(16);
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 0, size, size - ScaleByDPI(4)), Qt::AlignCenter, Button == FontColorBtn ? QStringLiteral("A")
                                                                                                 : QStringLiteral("ab"));
    const QRect bar(ScaleByDPI(2), ScaleByDPI(13), size - 2 * ScaleByDPI(2), ScaleByDPI(3));
    if (ColorBarHollow(Button->isEnabled(), Color)) {
        p.setPen(QColor(0xA0, 0xA0, 0xA0)); // 10526880
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Color);
        p.setBrush(Color);
    }
    // An outlined rectangle reaches one pixel further right and down than its size, so it is drawn
    // one smaller to cover just the bar.
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    p.end();
    Button->setIcon(QIcon(pm));
    // The same test as for the drawing, so the property tells which form the icon shows.
    Button->setProperty("vexaColorBarHollow", ColorBarHollow(Button->isEnabled(), Color));
}

void TTagToolBarFrame::LastMoreSMIPopup() {
    // Items in the drop-down are named by their hints, since a bare glyph says little in a menu.
    // This is done at each opening, so the current hint is used.
    for (QAction* a : FMoved) {
        const QString hint = a->toolTip();
        a->setText(hint.isEmpty() ? a->iconText() : hint);
    }
}

// Mirrors an outside action on SelectTagsBtn. Its connections have a list of their own, so that a
// change of edit frame, which clears FBindings, leaves them standing. Null hides and disables the
// button.
void TTagToolBarFrame::SetSelectTagsAction(QAction* Action) {
    for (const QMetaObject::Connection& c : FSelectTagsBindings) disconnect(c);
    FSelectTagsBindings.clear();
    FSelectTagsAction = Action;
    SelectTagsBtn->setVisible(Action && Action->isVisible());
    SelectTagsBtn->setEnabled(Action && Action->isEnabled());
    if (!Action) return;
    FSelectTagsBindings << connect(SelectTagsBtn, &QAction::triggered, Action, &QAction::trigger);
    FSelectTagsBindings << connect(Action, &QAction::changed, this, [this] {
        if (!FSelectTagsAction) return;
        SelectTagsBtn->setVisible(FSelectTagsAction->isVisible());
        SelectTagsBtn->setEnabled(FSelectTagsAction->isEnabled());
    });
}

void TTagToolBarFrame::AttachFileBtnClick() {
    // Looked up at the click rather than remembered from the last timer pass, so the target is the
    // window's present one; without one the click does nothing.
    if (TAttachmentsFrame* attachments = AttachmentsDropTarget(window())) attachments->AddBtnClick();
}

void TTagToolBarFrame::SetWrapping(bool Value) {
    // Set before ArrangeItems, which chooses between further rows and the drop-down by it.
    // ArrangeItems first undoes either layout, so switching works in both directions.
    FWrapping = Value;
    // A wrapping bar may be narrower than one row of its items.
    setMinimumWidth(Value ? ScaleByDPI(100) : 240);
    ArrangeItems();
}

// From the top row down, hidden items included and separators left out. Items still on the first
// row are not among them.
QList<QAction*> TTagToolBarFrame::WrappedItems() const {
    QList<QAction*> items;
    for (QToolBar* row : FWrapRows)
        for (QAction* a : row->actions())
            if (!a->isSeparator()) items << a;
    return items;
}

// Index counts from 0 and the object names from 1, so index 0 is "WrapRow1". Rows are made on
// demand and kept for later passes; a new one is hidden until ArrangeItems has filled it.
QToolBar* TTagToolBarFrame::WrapRow(int Index) {
    while (FWrapRows.size() <= Index) {
        auto* row = new QToolBar(this);
        row->setObjectName(QStringLiteral("WrapRow%1").arg(FWrapRows.size() + 1));
        row->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->hide();
        // Below the rows before it, above the line.
        static_cast<QBoxLayout*>(layout())->insertWidget(layout()->indexOf(Shape1), row);
        FWrapRows << row;
    }
    return FWrapRows[Index];
}

// Starts each time from the full single row and moves items away until the width suffices. The
// result thus does not depend on the previous layout, and a widened bar gets its items back.
void TTagToolBarFrame::ArrangeItems() {
    // Items in the drop-down or on further rows come back first, in their order.
    for (QAction* a : FMoved) {
        LastMoreMenu->removeAction(a);
        // Inserting before LastMoreSMI keeps that button last, and going through FMoved from the
        // front restores the order.
        TBXToolbar1->insertAction(LastMoreSMI, a);
    }
    FMoved.clear();
    for (QToolBar* row : FWrapRows) {
        // actions() returns a copy of the list, so removing from the row does not disturb the
        // loop.
        for (QAction* a : row->actions()) {
            row->removeAction(a);
            TBXToolbar1->insertAction(LastMoreSMI, a);
        }
        row->hide();
    }
    LastMoreSMI->setVisible(false);
    // Before the parent has a real width there is nothing to fit into, and all items stay on the
    // first row.
    if (!parentWidget() || parentWidget()->width() <= 1) return;
    // What the visible items of a row take: a button's own width, or for an
    // item the bar has not laid out yet its text and the button's margins.
    auto needed = [](QToolBar* Row) {
        const int spacing = Row->layout() ? Row->layout()->spacing() : 0;
        int w = Row->contentsMargins().left() + Row->contentsMargins().right() + ScaleByDPI(12);
        for (QAction* a : Row->actions()) {
            if (!a->isVisible()) continue;
            QWidget* b = Row->widgetForAction(a);
            const int own = b ? b->sizeHint().width()
                              : (a->isSeparator() ? ScaleByDPI(6)
                                                  : Row->fontMetrics().horizontalAdvance(a->text()) + ScaleByDPI(12));
            w += own + spacing;
        }
        // The larger of the own sum and the bar's hint, so a hint that lags behind the moves
        // cannot make a row look narrower than its items. With no margins or spacing and unscaled
        // sizes, three buttons of 20 need 12 + 60 = 72; a hint of 80 would win.
        return std::max(w, Row->sizeHint().width());
    };
    const int available = width() - ScaleByDPI(5);
    if (FWrapping) {
        // Each row hands its last items on to the next until it fits; a
        // separator at a row's end goes along with the item after it.
        QToolBar* row = TBXToolbar1;
        // Ends at the first row that hands nothing down. Each row keeps at least one shown item,
        // so the remainder shrinks from row to row.
        for (int next = 0; row; ++next) {
            QToolBar* below = nullptr;
            for (;;) {
                QList<QAction*> actions = row->actions();
                // The drop-down button never travels to another row, although it is hidden while
                // wrapping.
                actions.removeAll(LastMoreSMI);
                int shown = 0;
                for (QAction* a : actions)
                    if (a->isVisible() && !a->isSeparator()) ++shown;
                // A single item stays even when it is too wide; handing it on would make new rows
                // without end.
                if (shown <= 1 || available >= needed(row)) break;
                if (!below) below = WrapRow(next);
                // Hidden items and separators at the end go down with the last shown item.
                while (!actions.isEmpty()) {
                    QAction* last = actions.takeLast();
                    row->removeAction(last);
                    // Taken from the end and inserted at the front, so the order holds; on an
                    // empty row value(0) is null, which appends. From A B | C D the passes take D,
                    // then C, then the separator together with B, and the row below reads B | C D.
                    below->insertAction(below->actions().value(0), last);
                    if (last->isVisible() && !last->isSeparator()) break;
                }
            }
            if (below) below->show();
            row = below;
        }
        return;
    }
    // Measured anew after each move, because the drop-down button, once shown, takes width itself
    // and may push out one more item.
    while (available < needed(TBXToolbar1)) {
        const QList<QAction*> actions = TBXToolbar1->actions();
        const int at = int(actions.indexOf(LastMoreSMI));
        QAction* last = nullptr;
        for (int i = at - 1; i >= 0; --i)
            if (actions[i]->isVisible() && !actions[i]->isSeparator()) {
                last = actions[i];
                break;
            }
        // With no shown item left to move the loop must stop, even if the bar is still too narrow.
        if (!last) break;
        TBXToolbar1->removeAction(last);
        LastMoreSMI->setVisible(true);
        LastMoreMenu->insertAction(LastMoreMenu->actions().value(0), last);
        // Front insertion in both menu and list keeps bar order: when S and then U leave, both
        // read U, S. ArrangeItems relies on this when it puts them back.
        FMoved.prepend(last);
    }
}

void TTagToolBarFrame::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // The items follow the width only: the height a wrapping bar takes for
    // its rows must not arrange them again.
    if (Event->size().width() != Event->oldSize().width()) ArrangeItems();
}
