/*
 * Runs in-place editing of item view cells: a delegate asks its callback for an editor object, and
 * that object builds and steers a control placed over the cell. PrepareEdit creates the control
 * hidden on the view's viewport, SetBounds places it, and BeginEdit shows and focuses it. Keys and
 * focus changes caught by the editor's event filter lead to TreeEndEdit or TreeCancelEdit, which
 * go through the delegate's commitData and closeEditor signals; the view answers with
 * setModelData, hence EndEdit, and destroyEditor. ApplyValue hands the result to the owner's
 * callback through DoNewData. Because that callback may itself close the editor, editor objects
 * and controls are released with deleteLater and looked up again after signals.
 */
#include "ui/foundation/widgets/VTEditors.h"

#include "core/items/Category.h"
#include "core/items/ItemOperations.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "ui/foundation/widgets/DateTimeFrame.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeView>

// --- View properties -------------------------------------------------------------

bool TreeEditDoneWithEnterKey(const QAbstractItemView* Tree) {
    // On a view where the property was never set this converts an invalid variant, which reads as
    // false.
    return Tree && Tree->property("EditDoneWithEnterKey").toBool();
}

void SetTreeEditDoneWithEnterKey(QAbstractItemView* Tree, bool Value) {
    if (Tree) Tree->setProperty("EditDoneWithEnterKey", Value);
}

bool IsStringTree(const QAbstractItemView* Tree) {
    if (!Tree) return false;
    const QVariant v = Tree->property("string tree");
    // A view without the property counts as a string tree, so fitting the field to its text is the
    // default and an explicit false is needed to turn it off.
    return v.isValid() ? v.toBool() : true;
}

int TreeTextMargin(const QAbstractItemView* Tree) {
    const QVariant v = Tree ? Tree->property("text margin") : QVariant();
    // The default of 4 is scaled for the screen, while a stored margin is returned as it is, so
    // whoever sets the property supplies final pixels.
    return v.isValid() ? v.toInt() : ScaleByDPI(4);
}

namespace {

// The view a control of a cell editor sits in (its parent is the viewport).
QAbstractItemView* VTEditorsViewOf(const QWidget* Control) {
    // The walk climbs through frames in between, so a control nested inside an editor frame finds
    // its view as well.
    for (QWidget* w = Control ? Control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) return view;
    return nullptr;
}

bool VTEditorsIsTab(const QKeyEvent* Key) {
    // Shift is not excluded, because Shift+Tab arrives as Key_Backtab. With Ctrl or Alt held the
    // key is not treated as Tab and takes the control's normal path.
    return (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab) &&
           !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Tag 999: the Tab key goes on to the form as a key press of its own (which
// moves the focus); otherwise the control keeps it.
void VTEditorsHandleTab(QWidget* Control, int Tag, const QKeyEvent* Key) {
    // The callers report the key as handled whatever happens here, so without the tag a Tab press
    // has no effect.
    if (Tag != 999) return;
    // A local event is enough because sendEvent delivers before it returns. It goes straight to
    // the window, so the control does not see the same key again.
    QKeyEvent copy(QEvent::KeyPress, Key->key(), Key->modifiers(), Key->text());
    QCoreApplication::sendEvent(Control->window(), &copy);
}

QStringList VTEditorsLines(const QString& Text) {
    QString s = Text;
    // The pair must be replaced before the single '\r', or each "\r\n" would turn into two breaks.
    // "a\r\nb\r\n" becomes "a\nb\n", splits into "a", "b" and "", and loses the last. An empty
    // text gives an empty list by the same rule.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList lines = s.split(u'\n');
    // A final line break ends the last line; it starts no empty one.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

// --- TVTEdit ---------------------------------------------------------------------

TVTEdit::TVTEdit(QWidget* Parent) : QLineEdit(Parent) {
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

void TVTEdit::TextChanged() {
    const QAbstractItemView* view = VTEditorsViewOf(this);
    if (!view || !IsStringTree(view)) return;
    // The field follows its text while the user types. With a margin of 4, a text 40 wide gives 48
    // and a field of 50; a text 10 wide gives 18, which is under 28, so the field is 30. As 28 + 2
    // is also 30, the width never jumps at the limit.
    int w = fontMetrics().horizontalAdvance(text()) + 2 * TreeTextMargin(view);
    w = w >= 28 ? w + 2 : 30;
    resize(w, height());
}

bool TVTEdit::event(QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && VTEditorsIsTab(static_cast<QKeyEvent*>(Event))) {
        // Tab has to be caught in event(), since QWidget::event uses it to move the focus before
        // keyPressEvent would run.
        VTEditorsHandleTab(this, Tag, static_cast<QKeyEvent*>(Event));
        return true;
    }
    return QLineEdit::event(Event);
}

// --- TVTComboBox -----------------------------------------------------------------

namespace {

// The owner-drawn list of the combo editors: background, the item's picture
// at the left edge centred vertically, the text at 15 (with a picture) or 2
// pixels, one pixel down; every item of the same height.
class TVTComboItemDelegate : public QStyledItemDelegate {
public:
    // The combo is made the parent because setItemDelegate takes no ownership; this also keeps
    // FCombo valid for as long as the delegate is in use.
    explicit TVTComboItemDelegate(TVTComboBox* Combo) : QStyledItemDelegate(Combo), FCombo(Combo) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QRect r = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette& pal = Option.palette;
        Painter->fillRect(r, selected ? pal.highlight() : pal.base());
        int textLeft = r.left() + 2;
        const QIcon icon = Index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const QSize size = FCombo->iconSize();
            const QPixmap pixmap = icon.pixmap(size);
            // QRect::bottom() is the last row inside the rectangle, hence the + 1. An item at top
            // 20 and 18 high has bottom 37; a picture 16 high lands at (20 + 37 + 1 - 16) / 2 =
            // 21, one pixel free above and below.
            Painter->drawPixmap(r.left(), (r.top() + r.bottom() + 1 - size.height()) / 2, pixmap);
            textLeft = r.left() + 15;
        }
        Painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        Painter->setFont(Option.font);
        const QRect text(textLeft, r.top() + 1, r.right() - textLeft, r.height() - 1);
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Index.data().toString());
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // An ItemHeight of 0 or less keeps the height the style works out; SetBounds sets a
        // positive one when custom bounds are in force.
        if (FCombo->ItemHeight > 0) size.setHeight(FCombo->ItemHeight);
        return size;
    }

private:
    TVTComboBox* FCombo;
};

} // namespace

TVTComboBox::TVTComboBox(QWidget* Parent) : QComboBox(Parent) {
    setItemDelegate(new TVTComboItemDelegate(this));
}

void TVTComboBox::showPopup() {
    // Set before the base call so that the popup is laid out with it. The list is never narrower
    // than the field, and a MinListWidth of 0 adds no further demand.
    view()->setMinimumWidth(qMax(MinListWidth, width()));
    QComboBox::showPopup();
}

bool TVTComboBox::event(QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && VTEditorsIsTab(static_cast<QKeyEvent*>(Event))) {
        VTEditorsHandleTab(this, Tag, static_cast<QKeyEvent*>(Event));
        return true;
    }
    return QComboBox::event(Event);
}

void TVTComboBox::focusInEvent(QFocusEvent* Event) {
    QComboBox::focusInEvent(Event);
    // When the list closes, the focus comes back with PopupFocusReason. Taking that for a fresh
    // entry would let an auto-drop-down combo open its list again at once.
    if (OnEnter && Event->reason() != Qt::PopupFocusReason) OnEnter();
}

// --- TVTCustomEditor -------------------------------------------------------------

TVTCustomEditor::TVTCustomEditor() = default;

TVTCustomEditor::~TVTCustomEditor() {
    // Released once the event being handled is done: the control may be the
    // one whose key ended the edit.
    if (FEdit) FEdit->deleteLater();
}

// The overrides below call this before anything else, since the key, focus and sizing code works
// from the tree, node and column stored here. A false result from an override makes createEditor
// open no editor.
bool TVTCustomEditor::PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
    FTree = Tree;
    FNode = Node;
    FColumn = Column;
    return true;
}

bool TVTCustomEditor::BeginEdit() {
    // Clears the mark left by the previous edit, so that a true value read later belongs to this
    // one.
    SetTreeEditDoneWithEnterKey(FTree, false);
    if (FEdit) {
        FEdit->show();
        // A tree out of sight (its module or pane hidden) that begins an edit
        // (a quick-add row after a reload) takes no keyboard from the window.
        if (!FTree || FTree->isVisible()) FEdit->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

bool TVTCustomEditor::EndEdit() {
    // The control is hidden further down, so a second EndEdit stops here and the value is not
    // applied twice. isHidden() looks at the control's own state rather than at what is on screen,
    // so an edit in a tree that is out of sight still stores its value.
    if (FCancel || !FEdit || FEdit->isHidden()) return true;
    // The owner's handler may close the view's editor: this object and its
    // control stay until the event loop runs again (deleteLater).
    ApplyValue();
    if (FEdit) {
        // A field that ends with the keyboard in it hands the keyboard to
        // its tree: a hidden field keeps it otherwise while the window is
        // not active, and gets it back when the window is. Hidden first, so
        // that the focus leaving it ends no edit a second time.
        QWidget* window = FEdit->window();
        // The window's focusWidget() is used and not the application's, because it still names the
        // field while the window is inactive.
        QWidget* focused = window ? window->focusWidget() : nullptr;
        const bool had = focused && (focused == FEdit || FEdit->isAncestorOf(focused));
        FEdit->hide();
        QWidget* now = window ? window->focusWidget() : nullptr;
        // Focus is passed on only when hiding left it nowhere, where it was, or inside the field.
        // If it has moved to another widget, that widget keeps it.
        if (had && FEdit && (!now || now == focused || FEdit->isAncestorOf(now))) {
            if (FTree && FTree->focusPolicy() != Qt::NoFocus && FTree->isEnabled() && FTree->isVisible())
                FTree->setFocus(Qt::OtherFocusReason);
            else if (now)
                now->clearFocus();
        }
    }
    if (FTree && FTree->currentIndex().isValid()) FTree->update(FTree->currentIndex());
    return true;
}

bool TVTCustomEditor::CancelEdit() {
    // Must come first: moving the focus and hiding the field can set off the end of the edit, and
    // both EndEdit and DoNewData store nothing once this is set.
    FCancel = true;
    if (FTree && FTree->focusPolicy() != Qt::NoFocus && FTree->isEnabled() && FTree->isVisible())
        FTree->setFocus(Qt::OtherFocusReason);
    if (FEdit) FEdit->hide();
    return true;
}

QRect TVTCustomEditor::GetBounds() const {
    return FEdit ? FEdit->geometry() : QRect();
}

void TVTCustomEditor::SetCustomBounds(const QRect& R) {
    FCustomBoundsSet = true;
    FCustomBoundsRect = R;
}

void TVTCustomEditor::DoNewData(const QVariant& Data) {
    // The callback receives the tree and the value but not the cell, so the owner has to know from
    // elsewhere which item is meant.
    if (FOnNewData && !FCancel) FOnNewData(FTree, Data);
}

QRect TVTCustomEditor::ColumnBounds(QRect R) const {
    // The field reaches from 2 pixels left of the text to the column's right edge and is at least
    // 50 wide. For a text starting at 20 in a column ending at 150 it covers 18 to 149, 132 wide;
    // if the column ends at 40, the end becomes 20 + 48 = 68 and the field covers 18 to 67. A view
    // that is not a QTreeView has no header to ask, so the rectangle's own edge counts.
    int right = R.right() + 1;
    if (const auto* tree = qobject_cast<const QTreeView*>(FTree)) {
        const QHeaderView* header = tree->header();
        right = header->sectionViewportPosition(FColumn) + header->sectionSize(FColumn);
    }
    right = qMax(right, R.left() + 48);
    R.setLeft(R.left() - 2);
    R.setRight(right - 1);
    return R;
}

void TVTCustomEditor::SetBounds(QRect R) {
    if (!FEdit) return;
    // Custom bounds replace the cell's rectangle on every call, so the view's relayouts do not
    // move the field away from them.
    if (FCustomBoundsSet) {
        FEdit->setGeometry(FCustomBoundsRect);
        // Custom bounds 24 high give list items of 18. The floor of 1 matters because the list's
        // delegate takes 0 as "use the style's height".
        if (auto* combo = dynamic_cast<TVTComboBox*>(FEdit.data()))
            combo->ItemHeight = qMax(1, FCustomBoundsRect.height() - 6);
        return;
    }
    // A line field in a string tree starts just wide enough: a text 50 wide with a margin of 4
    // gives 50 + 8 + 2 = 60, and TVTEdit::TextChanged takes over from there. IsStringTree is false
    // for a null tree, so FTree can be used inside this branch.
    if (IsStringTree(FTree) && dynamic_cast<TVTEdit*>(FEdit.data())) {
        R.translate(-1, -1);
        const QFontMetrics fm(FTree->font());
        R.setWidth(fm.horizontalAdvance(static_cast<TVTEdit*>(FEdit.data())->text()) + 2 * TreeTextMargin(FTree) + 2);
    } else {
        R = ColumnBounds(R);
    }
    FEdit->setGeometry(R);
}

void TVTCustomEditor::InstallKeyHandler(QWidget* Control) {
    if (Control) Control->installEventFilter(this);
}

void TVTCustomEditor::WatchFocus(QWidget* Control) {
    // Needed for controls inside a frame: the view's delegate watches the editor widget itself and
    // would miss the focus leaving an inner field. Installing the same filter twice is no problem,
    // as Qt then keeps it once and an event still arrives a single time.
    if (!Control) return;
    FFocusWatched.append(Control);
    Control->installEventFilter(this);
}

bool TVTCustomEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason &&
        FFocusWatched.contains(qobject_cast<QWidget*>(Watched))) {
        // At this moment Qt already reports the widget that gains the focus. If it lies within
        // FEdit, as when going from the date to the time field, the edit goes on. A null widget,
        // as when the application loses the focus, counts as outside and ends the edit, unless a
        // popup is open.
        const QWidget* now = QApplication::focusWidget();
        bool inside = false;
        for (const QWidget* w = now; w && !inside; w = w->parentWidget()) inside = w == FEdit;
        if (!inside && !QApplication::activePopupWidget()) TreeEndEdit();
        return false;
    }
    return ProcessMessage(Watched, Event) || QObject::eventFilter(Watched, Event);
}

bool TVTCustomEditor::ProcessMessage(QObject* Target, QEvent* Event) {
    if (Event->type() == QEvent::ShortcutOverride) {
        // Keys of the edit rules are never taken by the window's shortcuts.
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which then
        // arrives at EditKeyDown. The result stays false so the control still sees the override
        // itself.
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) Event->accept();
        return false;
    }
    if (Event->type() != QEvent::KeyPress) return false;
    return EditKeyDown(qobject_cast<QWidget*>(Target), static_cast<QKeyEvent*>(Event));
}

void TVTCustomEditor::TreeEndEdit() {
    if (FDelegate) FDelegate->EndEdit(this);
}

void TVTCustomEditor::TreeCancelEdit() {
    if (FDelegate)
        FDelegate->CancelEdit(this);
    else
        CancelEdit();
}

bool TVTCustomEditor::EditKeyDown(QWidget* Sender, QKeyEvent* Event) {
    Q_UNUSED(Sender);
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Set before the edit ends, so that the owner's callback can already read that Enter was
        // the cause.
        SetTreeEditDoneWithEnterKey(FTree, true);
        TreeEndEdit();
        if (FTree) FTree->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Escape:
        TreeCancelEdit();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // With a modifier held, with DontEndOnUpDown or without a tree, the arrows belong to the
        // control and do not end the edit.
        const bool stays = (Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ||
                           DontEndOnUpDown || !FTree;
        if (stays) {
            // The control has the key to itself: one it does not use must not
            // reach the view behind it, which would move to another row.
            if (Sender) static_cast<QObject*>(Sender)->event(Event);
            Event->accept();
            return true;
        }
        // While the list is open the arrows choose an item in it, so the key is left alone.
        if (auto* combo = qobject_cast<QComboBox*>(FEdit.data()); combo && combo->view()->isVisible()) return false;
        // Ending the edit runs the owner's code, which may remove the tree; the guarded local copy
        // shows that before the key is sent on.
        QPointer<QAbstractItemView> tree = FTree;
        // Taking the focus may already end the edit through the focus rules. The call below then
        // finds the control no longer registered with the delegate and does nothing.
        FTree->setFocus(Qt::OtherFocusReason);
        // The edit ends with the value kept, then the tree moves on.
        TreeEndEdit();
        if (tree) {
            QKeyEvent copy(QEvent::KeyPress, Event->key(), Event->modifiers(), Event->text());
            QCoreApplication::sendEvent(tree.data(), &copy);
        }
        return true;
    }
    default:
        return false;
    }
}

// --- TVTTextEdit -----------------------------------------------------------------

TVTTextEdit::TVTTextEdit(const QString& Text, TOnNewDataEvent OnNewData, bool Capitalazeable, bool HideBorder,
    bool ForNew)
    : FText(Text), FForNew(ForNew), FCapitalazeable(Capitalazeable), FHideBorder(HideBorder) {
    // A member of the base class cannot be set in the initialiser list, so it is moved in here;
    // the other editors do the same.
    FOnNewData = std::move(OnNewData);
}

bool TVTTextEdit::PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
    TVTCustomEditor::PrepareEdit(Tree, Node, Column);
    auto* edit = new TVTEdit(Tree->viewport());
    edit->hide();
    // WantTabs is read once, here, so it has to be set before PrepareEdit, that is, by the
    // callback that creates the editor.
    if (WantTabs) edit->Tag = 999;
    if (FHideBorder) {
        edit->setFrame(false);
        edit->setAutoFillBackground(true);
    }
    {
        // With signals on, setText would run TextChanged and resize the field before SetBounds has
        // placed it.
        const QSignalBlocker block(edit);
        edit->setText(FText);
    }
    // Any text, even the one given, counts as new.
    if (FForNew) FText.clear();
    FEdit = edit;
    InstallKeyHandler(edit);
    return true;
}

bool TVTTextEdit::eventFilter(QObject* Watched, QEvent* Event) {
    // After Delete, as after Backspace, the next typed character keeps the case the user gave it.
    // The flag covers one character and is cleared in EditKeyDown.
    if (Event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete)
        FDontCapitalize = true;
    return TVTCustomEditor::eventFilter(Watched, Event);
}

bool TVTTextEdit::EditKeyDown(QWidget* Sender, QKeyEvent* Event) {
    // The shared keys come first, so Enter, Escape and the arrows never reach the capitalising
    // below.
    if (TVTCustomEditor::EditKeyDown(Sender, Event)) return true;
    if (Event->key() == Qt::Key_Backspace) {
        FDontCapitalize = true;
        return false;
    }
    const QString typed = Event->text();
    // Keys without a single printable character return before the flag is cleared. Backspace, an
    // arrow key and then a letter therefore still leaves that letter as typed.
    if (typed.size() != 1 || !typed[0].isPrint() || (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    auto* edit = static_cast<TVTEdit*>(FEdit.data());
    bool eaten = false;
    if (FCapitalazeable && !FDontCapitalize && edit) {
        QChar key = typed[0];
        // When the helper takes the key, the character is inserted here and the key press is
        // reported as handled; letting it through as well would enter the character twice.
        if (AutoCapitalizeEditKey(edit, key)) {
            edit->insert(QString(key));
            eaten = true;
        }
    }
    FDontCapitalize = false;
    return eaten;
}

void TVTTextEdit::SetBounds(QRect R) {
    TVTCustomEditor::SetBounds(R);
}

void TVTTextEdit::ApplyValue() {
    const auto* edit = static_cast<const TVTEdit*>(FEdit.data());
    // With ForNew, PrepareEdit has emptied FText, so a proposed "New item" confirmed unchanged is
    // still sent, while a field left empty sends nothing.
    if (edit && edit->text() != FText) DoNewData(edit->text());
}

// --- TVTTagTextEdit --------------------------------------------------------------

TVTTagTextEdit::TVTTagTextEdit(const QString& Text, TOnNewDataEvent OnNewData, bool LiveSpelling,
    bool DontDetectURL, bool Capitalazeable, bool DontCheckChanges, bool HideBorder)
    : FText(Text), FLiveSpelling(LiveSpelling), FDontDetectURL(DontDetectURL), FCapitalazeable(Capitalazeable),
      FDontCheckChanges(DontCheckChanges), FHideBorder(HideBorder) {
    FOnNewData = std::move(OnNewData);
}

TTagEditFrameBase* TVTTagTextEdit::Frame() const {
    // The cast holds because PrepareEdit puts nothing but a tag frame into FEdit; before that the
    // result is null, which the callers check.
    return static_cast<TTagEditFrameBase*>(FEdit.data());
}

bool TVTTagTextEdit::PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
    TVTCustomEditor::PrepareEdit(Tree, Node, Column);
    TTagEditFrameBase* frame = CreateTagEditFrame(Tree->viewport());
    // Returning false here makes createEditor return null, and the view opens no editor.
    if (!frame) return false;
    FEdit = frame;
    // Held at true while the text is loaded; the setting asked for is applied further down, after
    // SetText.
    frame->FDontDetectURL = true;
    frame->FCapitalizeable = FCapitalazeable;
    frame->hide();
    QTextEdit* editor = frame->RichViewEdit();
    if (FHideBorder) editor->setFrameShape(QFrame::NoFrame);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frame gets the row's height before the text is centred in it. A row with no visible
    // rectangle reports 0, and then the frame keeps its own height.
    const int h = Tree->visualRect(Node).height();
    frame->resize(frame->width(), h > 0 ? h : frame->height());
    // A cell shows one line.
    frame->FSingleLine = true;
    frame->SetText(FText);
    // Left margin 3, none above and below; the line centred vertically.
    {
        QTextDocument* doc = editor->document();
        // Changing margins marks the document as modified, so the flag is saved and put back to
        // keep layout work from looking like an edit.
        const bool modified = doc->isModified();
        doc->setDocumentMargin(0);
        QTextFrameFormat margins = doc->rootFrame()->frameFormat();
        margins.setLeftMargin(3);
        doc->rootFrame()->setFrameFormat(margins);
        doc->setModified(modified);
    }
    CentreVertically();
    frame->FOnKeyDown = [this](QKeyEvent* Event) {
        // Tab is reported as handled in both cases: with WantTabs it goes to the form as for tag
        // 999, otherwise it is dropped.
        if (VTEditorsIsTab(Event)) {
            if (WantTabs) VTEditorsHandleTab(Frame(), 999, Event);
            return true;
        }
        return EditKeyDown(Frame() ? Frame()->RichViewEdit() : nullptr, Event);
    };
    frame->SetLiveSpelling(FLiveSpelling);
    frame->FDontDetectURL = FDontDetectURL;
    // Connected after the text and margins are in place, so preparing the field does not run
    // TextChanged and resize the frame.
    QObject::connect(editor, &QTextEdit::textChanged, this, [this] { TextChanged(); });
    WatchFocus(editor);
    return true;
}

bool TVTTagTextEdit::BeginEdit() {
    TVTCustomEditor::BeginEdit();
    if (TTagEditFrameBase* frame = Frame()) {
        QTextEdit* editor = frame->RichViewEdit();
        editor->setProperty("Tag", 999);
        editor->setTabChangesFocus(!WantTabs);
        // The base call gave the focus to the frame, but typing needs it in the text edit inside.
        // The same condition as there keeps a tree out of sight from taking the keyboard.
        if (!FTree || FTree->isVisible()) editor->setFocus(Qt::OtherFocusReason);
        editor->selectAll();
        CentreVertically();
    }
    return true;
}

int TVTTagTextEdit::MarkupWidth(int AvailableWidth) const {
    // The width is what DrawTagText returns for the frame's current markup in the tree's font,
    // limited by the given area. Nothing of the picture is kept. Without a frame or a tree the
    // width is 0.
    const TTagEditFrameBase* frame = Frame();
    if (!frame || !FTree) return 0;
    // Measured on an image: widgets are painted only from their paint events.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&scratch);
    canvas.setFont(FTree->font());
    const QRect area(0, 0, AvailableWidth, qMax(1, frame->height()));
    return DrawTagText(canvas, frame->GetText(), area, 0);
}

void TVTTagTextEdit::SetBounds(QRect R) {
    if (!FEdit) return;
    // In a string tree the field is fitted to the drawn markup: 60 wide with a margin of 4 gives
    // 60 + 8 + 2 = 70. Custom bounds and other views are left to the base class.
    if (!FCustomBoundsSet && IsStringTree(FTree)) {
        R.translate(-1, -1);
        R.setWidth(MarkupWidth(qMax(1, R.width())) + 2 * TreeTextMargin(FTree) + 2);
        FEdit->setGeometry(R);
    } else {
        TVTCustomEditor::SetBounds(R);
    }
    CentreVertically();
}

void TVTTagTextEdit::CentreVertically() {
    TTagEditFrameBase* frame = Frame();
    if (!frame) return;
    QTextEdit* editor = frame->RichViewEdit();
    QTextDocument* doc = editor->document();
    QTextFrame* root = doc->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // The document's height includes the margin set by an earlier call, so it is taken off first.
    // With a viewport of 24 and a line of 16 the margin becomes 4; on the next call the height is
    // 20, 20 - 4 is again 16, and the result stays 4.
    const qreal content = doc->size().height() - format.topMargin();
    const int top = qMax(0, int((editor->viewport()->height() - content) / 2));
    // Leaving when nothing changes also ends the recursion: a new frame format can raise
    // textChanged, whose handler calls this method again.
    if (int(format.topMargin()) == top) return;
    const bool modified = doc->isModified();
    format.setTopMargin(top);
    root->setFrameFormat(format);
    doc->setModified(modified);
}

void TVTTagTextEdit::TextChanged() {
    TTagEditFrameBase* frame = Frame();
    CentreVertically();
    if (!frame || FCustomBoundsSet || !IsStringTree(FTree)) return;
    // 10000 serves as "no limit", so the field may outgrow its cell while typing. With a margin of
    // 4, markup 60 wide gives 68 and a field of 71; markup 5 wide gives 13, which is not above 16,
    // so the field is 20.
    int w = MarkupWidth(10000) + 2 * TreeTextMargin(FTree);
    w = w > 16 ? w + 3 : 20;
    frame->resize(w, frame->height());
    // The caret stays in view.
    QTextEdit* editor = frame->RichViewEdit();
    const QTextCursor cursor = editor->textCursor();
    // Going to the start first undoes the scrolling left over from the narrower field. Putting the
    // saved cursor back then scrolls only as far as the caret needs and restores the selection.
    editor->setTextCursor(QTextCursor(editor->document()));
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

void TVTTagTextEdit::ApplyValue() {
    const TTagEditFrameBase* frame = Frame();
    if (!frame) return;
    const QString markup = frame->GetText();
    // With FDontCheckChanges the callback runs even for unchanged markup, so it must accept the
    // old value again.
    if (!FDontCheckChanges && markup == FText) return;
    DoNewData(markup);
}

// --- Combo editors ---------------------------------------------------------------

TVTComboBox* TVTComboEditor::Combo() const {
    return static_cast<TVTComboBox*>(FEdit.data());
}

TVTComboBox* TVTComboEditor::CreateCombo(QAbstractItemView* Tree, int MinListWidth) {
    // The combo is returned hidden and empty for the caller to fill, with FEdit already set.
    // WantTabs must be decided before this point, as for the text field.
    auto* combo = new TVTComboBox(Tree->viewport());
    combo->hide();
    if (WantTabs) combo->Tag = 999;
    combo->MinListWidth = MinListWidth;
    FEdit = combo;
    InstallKeyHandler(combo);
    return combo;
}

TVTComboBoxEdit::TVTComboBoxEdit(const QString& Text, int ItemIndex, TOnNewDataEvent OnNewData, bool CloseOnSelect,
    bool AutoDropDown)
    : FText(Text), FItemIndex(ItemIndex), FCloseOnSelect(CloseOnSelect), FAutoDropDown(AutoDropDown) {
    FOnNewData = std::move(OnNewData);
}

bool TVTComboBoxEdit::PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
    TVTCustomEditor::PrepareEdit(Tree, Node, Column);
    TVTComboBox* combo = CreateCombo(Tree, 0);
    {
        const QSignalBlocker block(combo);
        combo->addItems(VTEditorsLines(FText));
        combo->setCurrentIndex(FItemIndex >= 0 && FItemIndex < combo->count() ? FItemIndex : -1);
    }
    // activated comes from the user's choice and not from setCurrentIndex. It also comes when the
    // current item is picked again, so that closes the edit too.
    if (FCloseOnSelect)
        QObject::connect(combo, &QComboBox::activated, this, [this] {
            // After the list has closed: ending the edit hides the control.
            QTimer::singleShot(0, this, [this] { TreeEndEdit(); });
        });
    // Opening the list waits for the event loop, after the focus change is complete. By then the
    // field may have lost the focus or the list may be open, so both are checked; the timer is
    // bound to the combo and is dropped with it.
    if (FAutoDropDown)
        combo->OnEnter = [combo] {
            QTimer::singleShot(0, combo, [combo] {
                if (combo->hasFocus() && !combo->view()->isVisible()) combo->showPopup();
            });
        };
    return true;
}

bool TVTComboBoxEdit::EditKeyDown(QWidget* Sender, QKeyEvent* Event) {
    // Delete clears the choice and ends the edit in one step. ApplyValue then reports -1, or
    // nothing if no item was chosen at the start. Signals are blocked so that the clearing itself
    // notifies no one.
    if (Event->key() == Qt::Key_Delete && Event->modifiers() == Qt::NoModifier) {
        if (TVTComboBox* combo = Combo()) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(-1);
        }
        TreeEndEdit();
        return true;
    }
    return TVTCustomEditor::EditKeyDown(Sender, Event);
}

void TVTComboBoxEdit::ApplyValue() {
    const TVTComboBox* combo = Combo();
    if (!combo || combo->currentIndex() == FItemIndex) return;
    // A changed choice counts as confirmed with Enter however the edit ended, and the mark is set
    // before the callback so that the owner can see it there.
    SetTreeEditDoneWithEnterKey(FTree, true);
    DoNewData(combo->currentIndex());
}

TVTPriorityEdit::TVTPriorityEdit(qint8 Priority, TOnNewDataEvent OnNewData) : FPriority(Priority) {
    FOnNewData = std::move(OnNewData);
}

bool TVTPriorityEdit::PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
    TVTCustomEditor::PrepareEdit(Tree, Node, Column);
    TVTComboBox* combo = CreateCombo(Tree, 73);
    const TImageList* images = MainImageList(TMainImageList::TableIL);
    const QSignalBlocker block(combo);
    // Items run from priority +3 down to -3, so index and priority convert by 3 - x both ways:
    // priority 2 is item 1, and item 1 gives 2 again. An entry without a usable picture is still
    // added, since a gap would shift the values after it.
    for (int k = 0; k < 7; ++k) {
        const int image = PriorityImageIndex(3 - k);
        if (images && image >= 0 && image < images->Count())
            combo->addItem(images->Icon(image), GetLangStrItem(865, k));
        else
            combo->addItem(GetLangStrItem(865, k));
    }
    if (images) combo->setIconSize(QSize(images->Width(), images->Height()));
    // A stored value outside +3..-3 selects nothing.
    combo->setCurrentIndex(FPriority >= -3 && FPriority <= 3 ? 3 - FPriority : -1);
    return true;
}

void TVTPriorityEdit::ApplyValue() {
    const TVTComboBox* combo = Combo();
    if (!combo || combo->currentIndex() < 0) return;
    // A stored value outside the range, such as 5, gives -1 here, so whichever item the user picks
    // counts as a change.
    const int start = FPriority >= -3 && FPriority <= 3 ? 3 - FPriority : -1;
    if (combo->currentIndex() == start) return;
    FPriority = qint8(3 - combo->currentIndex());
    DoNewData(int(FPriority));
}

TVTCompletionEdit::TVTCompletionEdit(qint8 Completion, TOnNewDataEvent OnNewData) : FCompletion(Completion) {
    FOnNewData = std::move(OnNewData);
}

namespace {
// -1 gives 0 ("none"); values between the steps show the step below.
int VTEditorsCompletionIndex(int Completion) {
    // The shift by 25 makes room for "none" at 0: -1 gives 24 / 25 = 0, 0 gives 1, 60 gives 85 /
    // 25 = 3, the "50%" item, and 100 gives 5. Values outside -1 to 100 select nothing.
    return Completion >= -1 && Completion <= 100 ? (Completion + 25) / 25 : -1;
}
} // namespace

bool TVTCompletionEdit::PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
    TVTCustomEditor::PrepareEdit(Tree, Node, Column);
    TVTComboBox* combo = CreateCombo(Tree, 49);
    const QSignalBlocker block(combo);
    combo->addItem(GetLangStr(899));
    // These become items 1 to 5, behind the "none" entry at 0; VTEditorsCompletionIndex and
    // ApplyValue rely on that order.
    for (int p = 0; p <= 100; p += 25) combo->addItem(QString::number(p) + u'%');
    combo->setCurrentIndex(VTEditorsCompletionIndex(FCompletion));
    return true;
}

void TVTCompletionEdit::ApplyValue() {
    const TVTComboBox* combo = Combo();
    if (!combo || combo->currentIndex() < 0) return;
    // Only a changed choice is stored: a value between the steps is kept
    // while its item is left as it was.
    if (combo->currentIndex() == VTEditorsCompletionIndex(FCompletion)) return;
    const int index = combo->currentIndex();
    // Turns the item back into a value: item 4 gives 75, item 0 gives -1.
    FCompletion = qint8(index >= 1 ? (index - 1) * 25 : -1);
    DoNewData(int(FCompletion));
}

TVTCategoryEdit::TVTCategoryEdit(TDB& DB, qint32 Category, TOnNewDataEvent OnNewData)
    : FCategories(std::make_unique<TCategoryList>(DB)), FCategory(Category) {
    FOnNewData = std::move(OnNewData);
}

TVTCategoryEdit::~TVTCategoryEdit() = default;

bool TVTCategoryEdit::PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
    TVTCustomEditor::PrepareEdit(Tree, Node, Column);
    TVTComboBox* combo = CreateCombo(Tree, 113);
    FillCategoryList(*FCategories, combo, FCategory, false);
    return true;
}

void TVTCategoryEdit::ApplyValue() {
    const TVTComboBox* combo = Combo();
    if (!combo || combo->currentIndex() < 0) return;
    const int index = combo->currentIndex();
    // Item 0 means no category and is sent as a null TCategory*, so the callback must accept null.
    // An FCategory of 0 is the matching start value, which is why leaving item 0 chosen then sends
    // nothing.
    TCategory* category = index > 0 ? combo->itemData(index, ComboObjectRole).value<TCategory*>() : nullptr;
    if ((!category && FCategory != 0) || (category && category->idCategory() != FCategory))
        DoNewData(QVariant::fromValue(category));
}

// --- TVTDateTimeEdit -------------------------------------------------------------

TVTDateTimeEdit::TVTDateTimeEdit(TDateTime DateTime, TOnNewDataEvent OnNewData, bool ShowCheckBox, bool ShowTime,
    TDateTime MinDate, bool SetTime)
    : FDateTime(DateTime), FShowCheckBox(ShowCheckBox), FShowTime(ShowTime), FMinDate(MinDate), FSetTime(SetTime) {
    FOnNewData = std::move(OnNewData);
}

TDateTimeFrame* TVTDateTimeEdit::Frame() const {
    return static_cast<TDateTimeFrame*>(FEdit.data());
}

bool TVTDateTimeEdit::PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
    TVTCustomEditor::PrepareEdit(Tree, Node, Column);
    auto* frame = new TDateTimeFrame(Tree->viewport());
    frame->hide();
    FEdit = frame;
    frame->SetWantTabs(WantTabs);
    frame->TimeDTP->setHidden(!FShowTime);
    frame->EnableCB->setHidden(!FShowCheckBox);
    frame->SetSetTime(FSetTime);
    const int h = Tree->visualRect(Node).height();
    if (h > 0) frame->resize(frame->width(), h);
    frame->SetDateTime(FDateTime);
    // The frame's three controls take keys and focus themselves, so they are hooked one by one.
    // Moving between them stays inside the frame and does not end the edit.
    for (QWidget* control : {static_cast<QWidget*>(frame->EnableCB), static_cast<QWidget*>(frame->DateDTP),
             static_cast<QWidget*>(frame->TimeDTP)}) {
        InstallKeyHandler(control);
        WatchFocus(control);
    }
    // A MinDate of 0 means there is no lower limit.
    if (FMinDate.Value() != 0) frame->DateDTP->setMinimumDate(FMinDate.ToQDate());
    return true;
}

void TVTDateTimeEdit::ApplyValue() {
    const TDateTimeFrame* frame = Frame();
    if (!frame) return;
    const TDateTime value = frame->DateTime();
    if (value.Value() == FDateTime.Value()) return;
    FDateTime = value;
    // The owner receives the number from Value(), not a TDateTime, and has to read it in that
    // form.
    DoNewData(FDateTime.Value());
}

// --- TVTEditDelegate -------------------------------------------------------------

TVTEditDelegate::TVTEditDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor)
    : QStyledItemDelegate(Tree), FTree(Tree), FOnCreateEditor(std::move(OnCreateEditor)) {}

TVTEditDelegate::~TVTEditDelegate() = default;

QWidget* TVTEditDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
    const QModelIndex& Index) const {
    Q_UNUSED(Parent);
    Q_UNUSED(Option);
    // Parent goes unused because PrepareEdit puts the control on the tree's viewport itself.
    // Returning null, here or below, means that the view opens no editor.
    if (!FOnCreateEditor) return nullptr;
    std::unique_ptr<TVTCustomEditor> editor = FOnCreateEditor(FTree, Index, Index.column());
    if (!editor) return nullptr;
    // Qt declares createEditor const, but the editor has to call EndEdit and CancelEdit, which
    // emit signals; hence the cast.
    editor->FDelegate = const_cast<TVTEditDelegate*>(this);
    // If preparation fails, the editor object is destroyed on return, and its destructor also
    // disposes of a control it had already made.
    if (!editor->PrepareEdit(FTree, Index, Index.column()) || !editor->Edit()) return nullptr;
    QWidget* control = editor->Edit();
    FLatest = editor.get();
    // The map owns the editor object and finds it by its control, the one thing the view passes to
    // the methods below.
    FEditors[control] = std::move(editor);
    return control;
}

void TVTEditDelegate::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
    const QModelIndex& Index) const {
    TVTCustomEditor* editor = EditorOf(Editor);
    // A widget that is not in the map gets Qt's standard handling, here and in setEditorData and
    // destroyEditor.
    if (!editor) {
        QStyledItemDelegate::updateEditorGeometry(Editor, Option, Index);
        return;
    }
    QStyleOptionViewItem opt = Option;
    // Fills in the cell's text, icon and check box, without which the style could not work out
    // where the text begins.
    initStyleOption(&opt, Index);
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    if (!text.isValid()) text = Option.rect;
    // The text rectangle keeps the cell's full height.
    text.setTop(Option.rect.top());
    text.setBottom(Option.rect.bottom());
    editor->SetBounds(text);
}

void TVTEditDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
    TVTCustomEditor* editor = EditorOf(Editor);
    if (!editor) {
        QStyledItemDelegate::setEditorData(Editor, Index);
        return;
    }
    // Asked again whenever the cell's data changes: the edit begins once.
    if (editor->property("vt-begun").toBool()) return;
    editor->setProperty("vt-begun", true);
    editor->BeginEdit();
}

void TVTEditDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
    Q_UNUSED(Model);
    Q_UNUSED(Index);
    // The owner stores the value through OnNewData; the model is not written.
    if (TVTCustomEditor* editor = EditorOf(Editor)) editor->EndEdit();
}

void TVTEditDelegate::destroyEditor(QWidget* Editor, const QModelIndex& Index) const {
    const auto it = FEditors.find(Editor);
    if (it == FEditors.end()) {
        QStyledItemDelegate::destroyEditor(Editor, Index);
        return;
    }
    // The editor leaves the map before its control is hidden, so a focus loss caused by the hiding
    // finds nothing registered and cannot end the edit again.
    TVTCustomEditor* editor = it->second.release();
    FEditors.erase(it);
    if (FLatest == editor) FLatest = nullptr;
    // Its key handler may be the caller: both go once the event is done.
    Editor->hide();
    Editor->deleteLater();
    // The editor's destructor may ask for the control's deletion once more; Qt still deletes an
    // object a single time.
    editor->deleteLater();
}

TVTCustomEditor* TVTEditDelegate::EditorOf(const QWidget* Editor) const {
    // The pointer is only compared, never followed, so this may be asked about a control that has
    // already been removed.
    const auto it = FEditors.find(Editor);
    return it == FEditors.end() ? nullptr : it->second.get();
}

TVTCustomEditor* TVTEditDelegate::CurrentEditor() const {
    // This is the editor created last, and null once that one is destroyed, even if an earlier one
    // is still open.
    return FLatest;
}

void TVTEditDelegate::EndEdit(TVTCustomEditor* Editor) {
    QWidget* control = Editor ? Editor->Edit() : nullptr;
    // An editor that has already ended is no longer in the map, so repeated calls, as from a key
    // and the focus loss it causes, stop here.
    if (!control || EditorOf(control) != Editor) return;
    emit commitData(control);
    // commitData runs the owner's callback, which may have closed the editor already; closeEditor
    // is sent only if it is still registered.
    if (EditorOf(control) == Editor) emit closeEditor(control, QAbstractItemDelegate::NoHint);
}

void TVTEditDelegate::CancelEdit(TVTCustomEditor* Editor) {
    QWidget* control = Editor ? Editor->Edit() : nullptr;
    // The editor is marked as cancelled before the view hears of it, so a commit set off by hiding
    // the field or moving the focus stores nothing. That can also close the editor, hence the
    // check that follows.
    Editor->CancelEdit();
    if (control && EditorOf(control) == Editor) emit closeEditor(control, QAbstractItemDelegate::RevertModelCache);
}

bool TVTEditDelegate::eventFilter(QObject* Object, QEvent* Event) {
    // The editors' key handlers replace Qt's Tab, Enter and Escape rules;
    // leaving the editor still ends the edit as Qt does.
    if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride) return false;
    return QStyledItemDelegate::eventFilter(Object, Event);
}
