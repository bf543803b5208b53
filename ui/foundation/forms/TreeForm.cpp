/*
 * Builds a parent picker from the current item's kind and hands the result back through a
 * callback. Show runs the chain in a fixed order: Prepare loads a view and reduces its list to the
 * allowed parents, FillTree turns these into nodes, and the size is set before the window is
 * placed. FSelectedID links the steps, as Prepare presets it, FillTree focuses its node and
 * CurrentChanged follows the focused row. Each way of closing ends in hideEvent, which calls
 * OnClose once per showing. An event filter on the form and its children handles searching, hints
 * and resizing by the edges.
 */
#include "ui/foundation/forms/TreeForm.h"

#include "ui/foundation/widgets/ItemHint.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/ToDo.h"
#include "core/items/VexaItemList.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/Edits.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QHideEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The text constants are numbers for GetLangStr; the constructor also passes some of them,
// negated, to SetTag.
constexpr int TreeFormOKText = 10;
constexpr int TreeFormCancelText = 11;
constexpr int TreeFormCaptionText = 83;
constexpr int TreeFormOpenText = 102;
constexpr int TreeFormNoParentText = 899;
constexpr int TreeFormSearchText = 1982;
constexpr int TreeFormPrivateText = 2610;
// Width in pixels of the strip along an edge in which a press starts resizing.
constexpr int TreeFormEdge = 6;
constexpr int TreeFormMinWidth = 200;
constexpr int TreeFormMinHeight = 160;
const QColor TreeFormDarkBack(0x36, 0x36, 0x36);

// One hook shared by all forms; while it is empty, the menu entry just closes the picker.
std::function<void(TVexaItem&)> TreeFormOpenItem;

// A null item fails the cast and gives false, so the "no parent" row can be passed in as it is.
bool TreeFormCompletedToDo(const TVexaItem* Item) {
    const auto* todo = dynamic_cast<const TToDo*>(Item);
    return todo && todo->Completion() == 100;
}

// Completed to-dos grey, struck through unless DontStrike.
class TTreeFormDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (!TreeFormCompletedToDo(NodeObject(Index).Item)) return;
        // Grey is left out only for a row that is both selected and focused; the strikeout below
        // applies in either state.
        if (!(Option->state & QStyle::State_Selected) || !(Option->state & QStyle::State_HasFocus))
            Option->palette.setColor(QPalette::Text, QColor(Qt::gray));
        if (!UIValues::ToDos::DontStrike) Option->font.setStrikeOut(true);
    }
};

// Points at the settings themselves, so that SizeFromSettings reads and StoreSize writes the same
// pair for a kind.
struct TTreeFormSize {
    TUIValue<int>* Width;
    TUIValue<int>* Height;
};

// Falls back to the to-do pair for a null item or another kind, so callers can use both pointers
// without a check.
TTreeFormSize TreeFormSizeOf(const TVexaItem* Item) {
    using namespace UIValues::WindowSizes;
    if (Item && Item->ItemType() == itNote) return {&NoteTreeFormWidth, &NoteTreeFormHeight};
    if (Item && Item->ItemType() == itPassGroup) return {&PassTreeFormWidth, &PassTreeFormHeight};
    return {&ToDoTreeFormWidth, &ToDoTreeFormHeight};
}

// The available geometry leaves out task bars and docks; the fixed rectangle serves only when
// there is no screen.
QRect TreeFormDesktop(const QWidget* Near) {
    QScreen* screen = Near ? Near->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

void TTreeForm::SetOpenItemHook(std::function<void(TVexaItem&)> Hook) {
    TreeFormOpenItem = std::move(Hook);
}

TTreeForm::TTreeForm(QWidget* Owner) : QWidget(Owner, Qt::Popup | Qt::FramelessWindowHint) {
    // The form must outlive close(), because the owner reads ModalResultOK and FSelectedID
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(TreeFormMinWidth, TreeFormMinHeight);
    resize(205, 291);
    auto* layout = new QVBoxLayout(this);
    // The one-pixel margin lets the form's own background show as a frame, which ApplyColors
    // colours.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    SearchEd = new TEdit(this);
    SearchEd->setFrame(false);
    layout->addWidget(SearchEd);
    TreeModel = new TNodeTreeModel(1, this);
    TreeVT = new QTreeView(this);
    TreeVT->setModel(TreeModel);
    TreeVT->setHeaderHidden(true);
    TreeVT->setIndentation(16);
    TreeVT->setRootIsDecorated(true);
    TreeVT->setItemDelegate(new TTreeFormDelegate(TreeVT));
    // Without tracking, moves arrive only while a button is held, and neither the hints nor the
    // resize cursors would follow the pointer.
    TreeVT->setMouseTracking(true);
    TreeVT->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(TreeVT, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(this);
    OKBtn->setDefault(true);
    OKBtn->setEnabled(false);
    CancelBtn = new QPushButton(this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    TreePM = new QMenu(this);
    OpenMI = TreePM->addAction(QString());
    SetTag(SearchEd, 0);
    SetTag(OKBtn, -TreeFormOKText);
    SetTag(CancelBtn, -TreeFormCancelText);
    SetTag(OpenMI, -TreeFormOpenText);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(TreeVT, &QTreeView::doubleClicked, this, [this] { OKBtnClick(); });
    connect(OpenMI, &QAction::triggered, this, [this] { OpenMIClick(); });
    // setModel creates the selection model, so this connection has to come after it; setting
    // another model later would need a new connection.
    connect(TreeVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current) { CurrentChanged(Current); });
    connect(TreeVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        if (!FCurrentItem || FCurrentItem->ItemType() == itPassGroup) return;
        const QModelIndex node = TreeVT->indexAt(At);
        // The clicked row is made current first, because OpenMIClick works on the current row and
        // not on the click position.
        if (node.isValid()) TreeVT->setCurrentIndex(node);
        // The "no parent" row has no item, so there is nothing to open.
        OpenMI->setEnabled(node.isValid() && NodeObject(node).Item);
        TreePM->popup(TreeVT->viewport()->mapToGlobal(At));
    });
    // Mouse events go to the child under the pointer, so the children are filtered too; otherwise
    // the edge strip would not react where a child covers it.
    SearchEd->installEventFilter(this);
    TreeVT->viewport()->installEventFilter(this);
    installEventFilter(this);
    for (QWidget* child : {static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(CancelBtn)})
        child->installEventFilter(this);
    LoadTexts();
}

TTreeForm::~TTreeForm() = default;

void TTreeForm::LoadTexts() {
    OKBtn->setText(GetLangStr(TreeFormOKText));
    CancelBtn->setText(GetLangStr(TreeFormCancelText));
    OpenMI->setText(GetLangStr(TreeFormOpenText));
    SearchEd->SetPlaceholder(GetLangStr(TreeFormSearchText));
}

void TTreeForm::ApplyColors() {
    QPalette frame = palette();
    const bool dark = IsDarkTheme();
    frame.setColor(QPalette::Window, dark ? ToQColor(FrameColor()) : palette().color(QPalette::Mid));
    setAutoFillBackground(true);
    setPalette(frame);
    // Done after the form's palette is set, as children inherit from it; only their Base colour is
    // then replaced.
    for (QWidget* w : {static_cast<QWidget*>(SearchEd), static_cast<QWidget*>(TreeVT)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, dark ? TreeFormDarkBack : QColor(Qt::white));
        w->setPalette(p);
    }
}

void TTreeForm::Show() {
    // Reset for each showing: a click outside then counts as Cancel, and hideEvent may report
    // again.
    FModalOK = false;
    FClosedReported = false;
    LoadTexts();
    ApplyColors();
    Prepare();
    FillTree();
    SizeFromSettings();
    const QRect desk = TreeFormDesktop(FParentBtn ? FParentBtn : parentWidget());
    QPoint at(0, 0);
    int buttonTop = 0;
    if (FParentBtn) {
        at = FParentBtn->mapToGlobal(QPoint(0, FParentBtn->height()));
        buttonTop = FParentBtn->mapToGlobal(QPoint(0, 0)).y();
    }
    // Opens upward when the space below is too small. With a desktop bottom of 1039, a button from
    // 776 to 800 and a height of 291, 800 + 291 = 1091 is too low, so the top becomes 776 - 291 =
    // 485.
    FFromTop = at.y() + height() > desk.bottom() + 1 - 1;
    if (FFromTop) at.setY(buttonTop - height());
    // Keeps the right side on the desktop: with a right edge of 1919 and a width of 205, an x of
    // 1800 becomes 1714. The left edge wins if both cannot be met.
    at.setX(std::max(desk.left(), std::min(at.x(), desk.right() + 1 - width() - 1)));
    move(at);
    // A Qt::Popup stays above its owner and takes the keyboard itself.
    show();
    SearchEd->setFocus();
}

void TTreeForm::SizeFromSettings() {
    const TTreeFormSize size = TreeFormSizeOf(FCurrentItem);
    const QRect desk = TreeFormDesktop(FParentBtn ? FParentBtn : parentWidget());
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. On a desktop 1920 wide, a stored 150 gives 200 and a stored 3000 gives 1920.
    const int w = std::clamp(size.Width->Get(), TreeFormMinWidth, std::max(TreeFormMinWidth, desk.width()));
    const int h = std::clamp(size.Height->Get(), TreeFormMinHeight, std::max(TreeFormMinHeight, desk.height()));
    resize(w, h);
}

void TTreeForm::StoreSize() {
    // Resizes made while hidden, such as the constructor's starting size, must not overwrite the
    // user's stored size.
    if (!isVisible()) return;
    const TTreeFormSize size = TreeFormSizeOf(FCurrentItem);
    size.Width->Set(width());
    size.Height->Set(height());
}

// The candidates are pointers taken from the view's list, so the view is kept in FView for as long
// as they are used. FSelectedID becomes the present parent only if the item belongs to the list or
// tree shown; otherwise it stays 0, the "no parent" row.
void TTreeForm::Prepare() {
    FCandidates.clear();
    FView.reset();
    if (!FCurrentItem) return;
    TDB& db = FCurrentItem->List().DB();
    FSelectedID = 0;
    switch (FCurrentItem->ItemType()) {
    case itToDo: {
        auto view = std::make_unique<TToDoView>(db, 3);
        view->Load(0);
        view->ToDos().LoadList(qint32(FCurrentListID));
        view->SetViewMode(2);
        view->SetSortFields({QStringLiteral("306")});
        view->Sort();
        PrepareCandidates(view->ToDos(), view->HideCompleted());
        if (const auto* todo = dynamic_cast<const TToDo*>(FCurrentItem); todo && todo->idList() == FCurrentListID)
            FSelectedID = FCurrentItem->idParent();
        FView = std::move(view);
        break;
    }
    case itNote: {
        auto view = std::make_unique<TNoteView>(db, false, false);
        view->Notes().LoadAll();
        view->SetSortFields({QStringLiteral("506")});
        view->Sort();
        PrepareCandidates(view->Notes(), false);
        // Notes of other note trees are no candidates; a note's parent is in
        // its own tree, so dropping them after the removal is the same.
        std::erase_if(FCandidates, [this](const TVexaItem* Item) {
            return static_cast<const TNote*>(Item)->idTree() != FCurrentListID;
        });
        if (const auto* note = dynamic_cast<const TNote*>(FCurrentItem); note && note->idTree() == FCurrentListID)
            FSelectedID = FCurrentItem->idParent();
        FView = std::move(view);
        break;
    }
    case itPassGroup: {
        auto view = std::make_unique<TPassGroupView>(db);
        view->Groups().LoadAll();
        view->Sort();
        PrepareCandidates(view->Groups(), false);
        FSelectedID = FCurrentItem->idParent();
        FView = std::move(view);
        break;
    }
    // Other kinds get no candidates, which leaves the "no parent" row alone in the tree.
    default:
        break;
    }
}

void TTreeForm::PrepareCandidates(const TVexaItemList& List, bool HideCompleted) {
    // An entry stays when it is neither the current item nor (HideCompleted)
    // a completed to-do, and its parent is unset or an entry that stays:
    // the removal passes' result, reached in one pass with memoised parents.
    const qint64 current = FCurrentItem ? FCurrentItem->idItem() : 0;
    const qsizetype n = List.Count();
    // Index by id, for jumping from an entry to its parent; of entries with the same id the last
    // one is found.
    QHash<qint64, qsizetype> at;
    at.reserve(n);
    for (qsizetype i = 0; i < n; ++i) at.insert(List.Get(i)->idItem(), i);
    // Busy marks entries on the path being climbed; Keep and Drop are final and are reused by
    // later entries, so no path is climbed twice.
    enum : char { Unknown, Busy, Keep, Drop };
    std::vector<char> state(size_t(n), Unknown);
    std::vector<qsizetype> chain;
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype k = i;
        chain.clear();
        char result = Keep;
        while (true) {
            // Example with 5 at the top, 7 under 5, 9 under 7 and 7 current: 5 is kept, 7 is
            // dropped, and 9 climbs to 7, finds Drop and takes it over. Only 5 remains.
            if (state[size_t(k)] == Keep || state[size_t(k)] == Drop) {
                result = state[size_t(k)];
                break;
            }
            if (state[size_t(k)] == Busy) {
                // A loop of parents with nothing removed stays, as the passes leave it.
                result = Keep;
                break;
            }
            TVexaItem* item = List.Get(k);
            if (item->idItem() == current || (HideCompleted && TreeFormCompletedToDo(item))) {
                state[size_t(k)] = Drop;
                result = Drop;
                break;
            }
            const qint64 parent = item->idParent();
            if (parent == 0) {
                state[size_t(k)] = Keep;
                result = Keep;
                break;
            }
            const auto found = at.constFind(parent);
            // A parent that is not in the list counts as removed, so its children go as well.
            if (found == at.constEnd()) {
                state[size_t(k)] = Drop;
                result = Drop;
                break;
            }
            state[size_t(k)] = Busy;
            chain.push_back(k);
            k = found.value();
        }
        // All entries passed on the climb share the fate of the ancestor where it ended.
        for (qsizetype c : chain) state[size_t(c)] = result;
    }
    FCandidates.clear();
    FCandidates.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        if (state[size_t(i)] == Keep) FCandidates.push_back(List.Get(i));
}

void TTreeForm::FillTree() {
    TreeModel->Clear();
    QHash<qint64, QModelIndex> nodes;
    nodes.reserve(qsizetype(FCandidates.size()));
    QModelIndex none;
    // The "no parent" row is offered only without a search, so a search without hits leaves the
    // tree empty and OK disabled.
    if (FSearchText.isEmpty()) {
        // A text that brings its own parentheses is not wrapped twice.
        QString text = GetLangStr(TreeFormNoParentText);
        if (!(text.startsWith(u'(') && text.endsWith(u')'))) text = u'(' + text + u')';
        none = TreeModel->AddNode(QModelIndex(), {}, nmItem, {text});
    }
    const QString search = FSearchText.toUpper();
    for (TVexaItem* item : FCandidates) {
        if (!search.isEmpty() && !item->Subject().toUpper().contains(search)) continue;
        // A parent that was filtered out or not added yet gives an invalid index, which puts the
        // item at the top level. A matching child therefore stays visible when its parent does not
        // match.
        const QModelIndex parent = item->idParent() ? nodes.value(item->idParent()) : QModelIndex();
        const auto* task = dynamic_cast<const TBaseTask*>(item);
        const QModelIndex node =
            TreeModel->AddNode(parent, {item, nullptr}, nmItem, {task ? task->Title() : item->Subject()});
        // With duplicate ids the first node keeps its place and receives the children.
        if (!nodes.contains(item->idItem())) nodes.insert(item->idItem(), node);
    }
    TreeVT->expandAll();
    QModelIndex focus = FSelectedID ? nodes.value(FSelectedID) : none;
    if (!focus.isValid()) focus = TreeModel->index(0, 0);
    if (focus.isValid()) {
        TreeVT->setCurrentIndex(focus);
        TreeVT->scrollTo(focus);
    }
    // Called directly as well, since an empty tree sets no current row and OK must still be
    // disabled then.
    CurrentChanged(TreeVT->currentIndex());
}

// An invalid row leaves FSelectedID alone, so after a search without hits, clearing the text
// focuses the earlier choice again. The value changes with each row visited, so it counts as a
// choice only when ModalResultOK is true.
void TTreeForm::CurrentChanged(const QModelIndex& Current) {
    OKBtn->setEnabled(Current.isValid());
    if (Current.isValid()) {
        TVexaItem* item = NodeObject(Current).Item;
        FSelectedID = item ? item->idItem() : 0;
    }
}

void TTreeForm::OKBtnClick() {
    if (!TreeVT->currentIndex().isValid()) return;
    // Must be set before close(), which hides the form and so runs OnClose at once.
    FModalOK = true;
    close();
}

void TTreeForm::CancelBtnClick() {
    FModalOK = false;
    close();
}

void TTreeForm::OpenMIClick() {
    const QModelIndex node = TreeVT->currentIndex();
    TVexaItem* item = node.isValid() ? NodeObject(node).Item : nullptr;
    if (!item) return;
    const int module = ItemTypeModule(item->ItemType());
    // The module number is checked for being negative before it is used as an index.
    if (item->Access() == 0 && module >= 0 && HidePrivateInModule[module].load()) {
        ShowMessageBoxOwned(this, GetLangStr(TreeFormPrivateText), GetLangStr(TreeFormCaptionText),
                            MB_ICONINFORMATION);
        return;
    }
    // OnClose runs inside this call and sees a Cancel. The item is still used afterwards, so the
    // handler must leave the form and its view alive.
    close();
    if (TreeFormOpenItem) TreeFormOpenItem(*item);
}

void TTreeForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    HideItemHint();
    if (FClosedReported) return;
    // Set before the callback, so that a further hide caused by the handler is not reported again.
    FClosedReported = true;
    if (OnClose) OnClose(*this);
}

void TTreeForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    StoreSize();
}

void TTreeForm::ShowHintAt(const QPoint& ViewportPos, const QPoint& GlobalPos) {
    const QModelIndex node = TreeVT->indexAt(ViewportPos);
    TVexaItem* item = node.isValid() ? NodeObject(node).Item : nullptr;
    if (!item || Settings::Options::DisableTooltips) {
        HideItemHint();
        return;
    }
    if (auto* note = dynamic_cast<TNote*>(item)) note->LoadTabs(false);
    // The offset keeps the hint clear of the pointer.
    ShowItemHint(GlobalPos + QPoint(8, 16), item->GetFullText());
}

// In a form of 205 by 291 that opened downward, x from 199 gives 1 and y from 285 gives 2, so
// (200, 288) gives 3. Opened upward, the strip for 2 is y below 6.
int TTreeForm::EdgeAt(const QPoint& FormPos) const {
    int edge = 0;
    if (FormPos.x() >= width() - TreeFormEdge) edge |= 1;
    if (FFromTop ? FormPos.y() < TreeFormEdge : FormPos.y() >= height() - TreeFormEdge) edge |= 2;
    return edge;
}

bool TTreeForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == SearchEd && Event->type() == QEvent::KeyRelease) {
        // Arrow and modifier keys leave the text as it was, and refilling then would only rebuild
        // the tree for nothing.
        if (SearchEd->text() != FSearchText) {
            FSearchText = SearchEd->text();
            FillTree();
        }
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (!widget) return false;
    switch (Event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(Event);
        // Watched may be any child, so the position is taken through global coordinates into those
        // of the form.
        const QPoint pos = mapFromGlobal(e->globalPosition().toPoint());
        if (FResizing) {
            // Measured from the press and applied to the geometry of that moment, so rounding at
            // the minimum size does not add up over many moves.
            const QPoint d = e->globalPosition().toPoint() - FResizeStart;
            QRect g = FResizeGeometry;
            if (FResizing & 1) g.setWidth(std::max(TreeFormMinWidth, g.width() + d.x()));
            if (FResizing & 2) {
                // Opened upward, the top edge moves and the bottom stays at the button; the limit
                // bottom - 160 + 1 leaves a height of exactly 160.
                if (FFromTop)
                    g.setTop(std::min(g.bottom() - TreeFormMinHeight + 1, g.top() + d.y()));
                else
                    g.setHeight(std::max(TreeFormMinHeight, g.height() + d.y()));
            }
            setGeometry(g);
            return true;
        }
        const int edge = EdgeAt(pos);
        if (edge == 3)
            widget->setCursor(FFromTop ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
        else if (edge == 1)
            widget->setCursor(Qt::SizeHorCursor);
        else if (edge == 2)
            widget->setCursor(Qt::SizeVerCursor);
        else
            widget->unsetCursor();
        if (Watched == TreeVT->viewport()) ShowHintAt(e->position().toPoint(), e->globalPosition().toPoint());
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(Event);
        const int edge = e->button() == Qt::LeftButton ? EdgeAt(mapFromGlobal(e->globalPosition().toPoint())) : 0;
        if (!edge) return false;
        FResizing = edge;
        FResizeStart = e->globalPosition().toPoint();
        FResizeGeometry = geometry();
        // Swallowed, so that a press on the edge strip does not also select a row or push a
        // button.
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Only the release that ends a resize is swallowed; others must reach the child to
        // complete its click.
        if (!FResizing) return false;
        FResizing = 0;
        return true;
    case QEvent::Leave:
        if (Watched == TreeVT->viewport()) HideItemHint();
        return false;
    default:
        return false;
    }
}
