/*
 * Lets the user choose and order the buttons of a toolbar in two lists, hidden items on the left
 * and shown ones on the right. CustomizeToolbar builds the dialog, fills the lists from the
 * toolbar, and on OK writes them back through ApplyToToolbar. In between, the handlers only move
 * list rows; rows carry a kind and a bare action pointer, and the actions stay with the toolbar.
 * FNonModule selects between two models: plain visibility with lines and gaps, or group numbers
 * with a fixed leading part and a marker row. FAdjusting mutes EnabledCurrentChanged while code
 * moves the current row itself.
 */
#include "modules/frames/CustomizeToolbarDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/WindowUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <cstdlib>
#include <vector>

namespace {

constexpr int CustTbKindRole = Qt::UserRole + 1;
constexpr int CustTbItemRole = Qt::UserRole + 2;
// In module toolbars this magnitude marks a hidden button. Shown ones get 3 before the marker row
// and 2 after it.
constexpr int CustTbHiddenGroup = 999;
constexpr int CustTbGapWidth = 5;

qint64 CustTbTag(const QAction* Item) {
    return MenuItemData(Item).Tag;
}

// These buttons are not listed in module toolbars. They follow the button whose tag is the same
// number negated: -826 brings 826 along.
bool CustTbIsCompanion(qint64 Tag) {
    return Tag >= 825 && Tag <= 827;
}

int CustTbMagnitude(const QAction* Item) {
    return std::abs(ToolbarGroupIndex(Item));
}

// The magnitude changes, the sign stays (a group index of 0 counts as positive).
void CustTbSetGroup(QAction* Item, int Magnitude) {
    // A hidden button at -3 becomes -999 and can return to -3 later, so the sign outlives hiding
    // and showing.
    SetToolbarGroupIndex(Item, ToolbarGroupIndex(Item) < 0 ? -Magnitude : Magnitude);
}

void CustTbMoveTo(QToolBar* Toolbar, QAction* Item, int Position) {
    QList<QAction*> items = Toolbar->actions();
    if (items.indexOf(Item) == Position) return;
    const bool visible = Item->isVisible();
    Toolbar->removeAction(Item);
    // Read again because Position counts in the list without Item. Moving D to 1 in A B C D looks
    // at A B C, inserts before B and gives A D B C.
    items = Toolbar->actions();
    Toolbar->insertAction(Position < items.size() ? items[Position] : nullptr, Item);
    Item->setVisible(visible);
}

void CustTbInsertAt(QToolBar* Toolbar, QAction* Item, int Position) {
    const QList<QAction*> items = Toolbar->actions();
    // A null "before" action makes insertAction append, so a position at or past the end is valid.
    Toolbar->insertAction(Position < items.size() ? items[Position] : nullptr, Item);
}

int CustTbFirstSeparator(QToolBar* Toolbar) {
    const QList<QAction*> items = Toolbar->actions();
    for (int i = 0; i < items.size(); ++i)
        if (IsToolbarSeparator(items[i])) return i;
    return -1;
}

QString CustTbButtonText(const QAction* Item) {
    QString text = Item->text();
    // Buttons without a text take the language string numbered by their tag, whose sign is dropped
    // for the lookup.
    if (text.isEmpty()) text = GetLangStr(int(std::abs(CustTbTag(Item))));
    return text.remove(u'&');
}

// The shown list draws its fixed and marker rows on grey in bold.
class TCustTbDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), ScaleByDPI(18)};
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const int kind = Index.data(CustTbKindRole).toInt();
        // Selection is tested before this flag when the background is chosen, so a selected row
        // gets the highlight whatever its kind; only the bold font still depends on the flag.
        const bool special = kind == TCustomizeToolbarDialog::rowFixed || kind == TCustomizeToolbarDialog::rowMarker;
        const QRect r = Option.rect;
        // The painter is shared by all rows, so the pen and font set here must be undone or they
        // would carry over to the next row.
        Painter->save();
        QFont font = Option.font;
        if (Option.state & QStyle::State_Selected) {
            Painter->fillRect(r, Option.palette.brush(QPalette::Highlight));
            Painter->setPen(Option.palette.color(QPalette::HighlightedText));
        } else if (special) {
            Painter->fillRect(r, IsDarkTheme() ? QColor(74, 74, 74) : QColor(235, 235, 235));
            Painter->setPen(Option.palette.color(QPalette::Text));
        } else {
            Painter->fillRect(r, Option.palette.brush(QPalette::Base));
            Painter->setPen(Option.palette.color(QPalette::Text));
        }
        font.setBold(special);
        Painter->setFont(font);
        Painter->drawText(r.adjusted(3, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }
};

QListWidget* CustTbNewList(QWidget* Parent, const char* Name) {
    auto* list = new QListWidget(Parent);
    list->setObjectName(QString::fromLatin1(Name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setUniformItemSizes(true);
    return list;
}

} // namespace

// Only creates, places and connects the controls. The lists stay empty until FillLists runs, and
// the texts of the include and exclude buttons come from CustomizeToolbar.
TCustomizeToolbarDialog::TCustomizeToolbarDialog(QToolBar* Toolbar, const QString& DefOrder, bool NonModule,
                                                 QWidget* Owner)
    : TParentModalForm(Owner), FToolbar(Toolbar), FDefOrder(DefOrder), FNonModule(NonModule) {
    setObjectName(QStringLiteral("CustomizeToolbarDialog"));
    SetTag(this, -540);
    const int s8 = ScaleByDPI(8);
    const int listW = ScaleByDPI(200);
    const int listH = ScaleByDPI(280);
    const int midX = s8 + listW + s8;
    const int midW = ScaleByDPI(96);
    const int rightX = midX + midW + s8;
    DisabledLab = new QLabel(this);
    DisabledLab->setObjectName(QStringLiteral("DisabledLab"));
    SetTag(DisabledLab, -543);
    DisabledLab->setGeometry(s8, s8, listW, ScaleByDPI(16));
    EnabledLab = new QLabel(this);
    EnabledLab->setObjectName(QStringLiteral("EnabledLab"));
    SetTag(EnabledLab, -693);
    EnabledLab->setGeometry(rightX, s8, listW, ScaleByDPI(16));
    DisabledItemsLB = CustTbNewList(this, "DisabledItemsLB");
    DisabledItemsLB->setItemDelegate(new TCustTbDelegate(DisabledItemsLB));
    DisabledItemsLB->setGeometry(s8, ScaleByDPI(28), listW, listH);
    EnabledItemsLB = CustTbNewList(this, "EnabledItemsLB");
    EnabledItemsLB->setItemDelegate(new TCustTbDelegate(EnabledItemsLB));
    EnabledItemsLB->setGeometry(rightX, ScaleByDPI(28), listW, listH);
    // Mouse events of an item view arrive at its viewport, so a filter on the list widget itself
    // would not see the clicks.
    EnabledItemsLB->viewport()->installEventFilter(this);
    const auto button = [&](const char* Name, int Y) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(Name));
        // In a QDialog a focused auto-default button takes Enter away from the default button,
        // which here is OK.
        b->setAutoDefault(false);
        b->setGeometry(midX, Y, midW, ScaleByDPI(26));
        return b;
    };
    IncludeBtn = button("IncludeBtn", ScaleByDPI(80));
    ExcludeBtn = button("ExcludeBtn", ScaleByDPI(112));
    UpBtn = button("UpBtn", ScaleByDPI(160));
    UpBtn->setText(QStringLiteral("\u25B2"));
    DownBtn = button("DownBtn", ScaleByDPI(192));
    DownBtn->setText(QStringLiteral("\u25BC"));
    const int bottom = ScaleByDPI(28) + listH + s8;
    ResetBtn = new QPushButton(this);
    ResetBtn->setObjectName(QStringLiteral("ResetBtn"));
    ResetBtn->setAutoDefault(false);
    SetTag(ResetBtn, -57);
    ResetBtn->setGeometry(s8, bottom, ScaleByDPI(140), ScaleByDPI(26));
    HideTextCB = new QCheckBox(this);
    HideTextCB->setObjectName(QStringLiteral("HideTextCB"));
    SetTag(HideTextCB, -539);
    HideTextCB->setGeometry(s8, bottom + ScaleByDPI(34), ScaleByDPI(260), ScaleByDPI(22));
    const int w = rightX + listW + s8;
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    OKBtn->setGeometry(w - ScaleByDPI(176), bottom + ScaleByDPI(34), ScaleByDPI(80), ScaleByDPI(26));
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    CancelBtn->setGeometry(w - ScaleByDPI(88), bottom + ScaleByDPI(34), ScaleByDPI(80), ScaleByDPI(26));
    setFixedSize(w, bottom + ScaleByDPI(68));

    connect(DisabledItemsLB, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(EnabledItemsLB, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(EnabledItemsLB, &QListWidget::currentRowChanged, this, [this](int Row) { EnabledCurrentChanged(Row); });
    connect(DisabledItemsLB, &QListWidget::itemDoubleClicked, this, [this] { IncludeBtnClick(); });
    // A double click does not look at the button's state by itself, so the check keeps it from
    // doing more than the button would.
    connect(EnabledItemsLB, &QListWidget::itemDoubleClicked, this, [this] {
        if (ExcludeBtn->isEnabled()) ExcludeBtnClick();
    });
    connect(IncludeBtn, &QPushButton::clicked, this, [this] { IncludeBtnClick(); });
    connect(ExcludeBtn, &QPushButton::clicked, this, [this] { ExcludeBtnClick(); });
    connect(UpBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(-1); });
    connect(DownBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(1); });
    connect(ResetBtn, &QPushButton::clicked, this, [this] { ResetBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// A missing row counts as a button, which lets callers pass the null that item() returns for an
// index out of range.
int TCustomizeToolbarDialog::RowKind(const QListWidgetItem* Row) {
    return Row ? Row->data(CustTbKindRole).toInt() : rowButton;
}

QAction* TCustomizeToolbarDialog::RowItem(const QListWidgetItem* Row) {
    // The pointer travels through the item data as an integer. Rows without an action hold 0 and
    // give null back.
    return Row ? reinterpret_cast<QAction*>(Row->data(CustTbItemRole).value<quintptr>()) : nullptr;
}

// The row is returned without a list; the caller's addItem or insertItem takes over ownership.
QListWidgetItem* TCustomizeToolbarDialog::NewRow(int Kind, QAction* Item) const {
    QString text;
    switch (Kind) {
    case rowGap: text = QStringLiteral("- ") + GetLangStr(692) + QStringLiteral(" -"); break;
    case rowFixed: text = GetLangStr(3914); break;
    case rowMarker: text = GetLangStr(691); break;
    case rowLine: text = QStringLiteral("- ") + GetLangStr(697) + QStringLiteral(" -"); break;
    default: text = CustTbButtonText(Item); break;
    }
    auto* row = new QListWidgetItem(text);
    row->setData(CustTbKindRole, Kind);
    row->setData(CustTbItemRole, QVariant::fromValue(quintptr(Item)));
    // The fixed and marker rows of module toolbars never take the selection.
    if (!FNonModule && (Kind == rowFixed || Kind == rowMarker)) row->setFlags(Qt::ItemIsEnabled);
    return row;
}

bool TCustomizeToolbarDialog::IsFixedOrMarker(int Row) const {
    const int kind = RowKind(EnabledItemsLB->item(Row));
    return !FNonModule && Row >= 0 && Row < EnabledItemsLB->count() && (kind == rowFixed || kind == rowMarker);
}

void TCustomizeToolbarDialog::FillLists() {
    FillListsFrom(FToolbar);
}

// Takes the source as a parameter so that ResetBtnClick can show a layout from a scratch toolbar
// through the same code.
void TCustomizeToolbarDialog::FillListsFrom(QToolBar* Source) {
    FAdjusting = true;
    DisabledItemsLB->clear();
    EnabledItemsLB->clear();
    const QList<QAction*> items = Source->actions();
    int start = 0;
    if (!FNonModule) {
        EnabledItemsLB->addItem(NewRow(rowFixed, nullptr));
        // Everything up to the first separator is summed up in the one fixed row. With A B | C the
        // separator is at 2 and listing starts at 3; without a separator the sum is 0 and no
        // button is listed.
        start = CustTbFirstSeparator(Source) + 1;
        if (start == 0) start = int(items.size());
    }
    // The two models of being shown: the action's own visibility, or any group magnitude except
    // the hidden one.
    const auto shown = [&](const QAction* Item) {
        return FNonModule ? Item->isVisible() : CustTbMagnitude(Item) != CustTbHiddenGroup;
    };
    bool marker = false;
    for (int i = start; i < items.size(); ++i) {
        QAction* item = items[i];
        const bool separator = IsToolbarSeparator(item);
        if (!FNonModule && !separator && CustTbIsCompanion(CustTbTag(item))) continue;
        if (separator) {
            if (FNonModule) {
                if (item->isVisible()) EnabledItemsLB->addItem(NewRow(IsToolbarGap(item) ? rowGap : rowLine, nullptr));
                continue;
            }
            QAction* next = i + 1 < items.size() ? items[i + 1] : nullptr;
            // A separator with nothing shown right after it would stand for an empty stretch, so
            // it gets no row.
            if (!next || !shown(next)) continue;
            // The first separator in front of a group 2 button becomes the marker, later ones are
            // plain gaps. After the fixed part, C(3) | D(3) | E(2) | F(2) lists as C, gap, D,
            // marker, E, gap, F.
            if (!marker && !IsToolbarSeparator(next) && CustTbMagnitude(next) == 2) {
                EnabledItemsLB->addItem(NewRow(rowMarker, nullptr));
                marker = true;
            } else
                EnabledItemsLB->addItem(NewRow(rowGap, nullptr));
            continue;
        }
        (shown(item) ? EnabledItemsLB : DisabledItemsLB)->addItem(NewRow(rowButton, item));
    }
    // The marker row must exist even when no button is in group 2, because its place is what
    // ApplyToToolbar derives the groups from.
    if (!FNonModule && !marker) EnabledItemsLB->addItem(NewRow(rowMarker, nullptr));
    if (FNonModule) DisabledItemsLB->addItem(NewRow(rowLine, nullptr));
    // The gap row, and the line row above it, are templates: including them makes a copy and
    // leaves them in this list.
    DisabledItemsLB->addItem(NewRow(rowGap, nullptr));
    FLastItemIndex = -1;
    FAdjusting = false;
    UpdateButtons();
}

void TCustomizeToolbarDialog::UpdateButtons() {
    IncludeBtn->setEnabled(!DisabledItemsLB->selectedItems().isEmpty());
    bool exclude = false;
    int selected = 0;
    int single = -1;
    for (int i = 0; i < EnabledItemsLB->count(); ++i)
        if (EnabledItemsLB->item(i)->isSelected()) {
            ++selected;
            single = i;
            if (!IsFixedOrMarker(i)) exclude = true;
        }
    ExcludeBtn->setEnabled(exclude);
    const bool one = selected == 1;
    // In module toolbars row 0 is the fixed row, so row 1 is already the highest place: the limit
    // is 1 there and 0 elsewhere.
    UpBtn->setEnabled(one && single > (FNonModule ? 0 : 1));
    DownBtn->setEnabled(one && single > 0 && single < EnabledItemsLB->count() - 1);
    OKBtn->setEnabled(true);
}

void TCustomizeToolbarDialog::IncludeBtnClick() {
    int after = -1;
    // New rows go below the last selected row. With rows 1 and 3 selected insertAt is 4; with no
    // selection they go to the end.
    for (int i = 0; i < EnabledItemsLB->count(); ++i)
        if (EnabledItemsLB->item(i)->isSelected() && RowKind(EnabledItemsLB->item(i)) != rowMarker) after = i;
    const int insertAt = after >= 0 ? after + 1 : EnabledItemsLB->count();
    FAdjusting = true;
    int firstSelected = -1;
    int position = insertAt;
    QList<int> copiedButtons;
    for (int i = 0; i < DisabledItemsLB->count(); ++i) {
        QListWidgetItem* row = DisabledItemsLB->item(i);
        if (!row->isSelected()) continue;
        if (firstSelected < 0) firstSelected = i;
        // A new row is made even for buttons, because the original still belongs to the left list
        // and is deleted below.
        EnabledItemsLB->insertItem(position++, NewRow(RowKind(row), RowItem(row)));
        if (RowKind(row) == rowButton) copiedButtons << i;
    }
    // Deletes from the bottom up so that the remaining indexes stay valid. Gap and line rows were
    // not recorded and therefore stay.
    for (qsizetype k = copiedButtons.size() - 1; k >= 0; --k)
        delete DisabledItemsLB->takeItem(copiedButtons[k]);
    DisabledItemsLB->clearSelection();
    EnabledItemsLB->clearSelection();
    if (firstSelected >= 0 && DisabledItemsLB->count() > 0) {
        // After the removal this index holds the row that followed the first one taken, or the
        // last row if the list became shorter.
        const int row = qMin(firstSelected, DisabledItemsLB->count() - 1);
        DisabledItemsLB->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    if (insertAt < EnabledItemsLB->count()) {
        EnabledItemsLB->setCurrentRow(insertAt, QItemSelectionModel::ClearAndSelect);
        FLastItemIndex = insertAt;
    }
    FAdjusting = false;
    UpdateButtons();
}

void TCustomizeToolbarDialog::ExcludeBtnClick() {
    FAdjusting = true;
    const int from = FNonModule ? 0 : 1;
    int firstSelected = -1;
    // This pass copies buttons from top to bottom to keep their order; the next one deletes from
    // the bottom up so that indexes stay valid. Gaps and lines are simply dropped, since the left
    // list always has their templates.
    for (int i = from; i < EnabledItemsLB->count(); ++i) {
        QListWidgetItem* row = EnabledItemsLB->item(i);
        if (!row->isSelected()) continue;
        if (firstSelected < 0) firstSelected = i;
        // Inserted above the closing gap row, which stays last.
        if (RowKind(row) == rowButton)
            DisabledItemsLB->insertItem(DisabledItemsLB->count() - 1, NewRow(rowButton, RowItem(row)));
    }
    for (int i = EnabledItemsLB->count() - 1; i >= 0; --i) {
        QListWidgetItem* row = EnabledItemsLB->item(i);
        if (row->isSelected() && !IsFixedOrMarker(i)) delete EnabledItemsLB->takeItem(i);
    }
    EnabledItemsLB->clearSelection();
    DisabledItemsLB->clearSelection();
    if (firstSelected >= 0 && EnabledItemsLB->count() > 0) {
        int row = qMin(firstSelected, EnabledItemsLB->count() - 1);
        // The neighbour that moved up may be the fixed or marker row, which cannot be selected;
        // then no row is.
        if (IsFixedOrMarker(row)) row = -1;
        if (row >= 0) EnabledItemsLB->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        FLastItemIndex = row;
    }
    // Each insertion went in at the second-last place, so this is the last button moved over, if
    // there was one.
    if (DisabledItemsLB->count() >= 2)
        DisabledItemsLB->setCurrentRow(DisabledItemsLB->count() - 2, QItemSelectionModel::ClearAndSelect);
    FAdjusting = false;
    UpdateButtons();
}

void TCustomizeToolbarDialog::MoveBtnClick(int Direction) {
    // Repeats the button state so that a direct call obeys the same limits as a click.
    if (!(Direction < 0 ? UpBtn : DownBtn)->isEnabled()) return;
    const QList<QListWidgetItem*> selected = EnabledItemsLB->selectedItems();
    if (selected.size() != 1) return;
    const int row = EnabledItemsLB->row(selected[0]);
    const int other = row + Direction;
    if (other < 0 || other >= EnabledItemsLB->count()) return;
    FAdjusting = true;
    // Taking the row out changes the current row, so without FAdjusting EnabledCurrentChanged
    // would react to a half-finished move. A button swapped past the marker row lands in the other
    // group on OK.
    QListWidgetItem* item = EnabledItemsLB->takeItem(row);
    EnabledItemsLB->insertItem(other, item);
    EnabledItemsLB->setCurrentRow(other, QItemSelectionModel::ClearAndSelect);
    FLastItemIndex = other;
    FAdjusting = false;
    UpdateButtons();
}

// Steers the current row past the fixed and marker rows, which the arrow keys could otherwise land
// on. FLastItemIndex, the previous row, tells the direction of travel.
void TCustomizeToolbarDialog::EnabledCurrentChanged(int Row) {
    if (FAdjusting || FNonModule || Row < 0) {
        if (!FAdjusting) FLastItemIndex = Row;
        return;
    }
    int target = Row;
    const int kind = RowKind(EnabledItemsLB->item(Row));
    if (kind == rowFixed) {
        target = EnabledItemsLB->count() > 1 ? 1 : -1;
        if (IsFixedOrMarker(target)) target = FLastItemIndex;
    } else if (kind == rowMarker) {
        // Going up from 3 onto a marker at 2 continues to 1. With the marker at 1 the next row
        // would be the fixed one, so the current row returns to 2. Going down works the same way
        // against the end of the list.
        if (Row < FLastItemIndex)
            target = Row - 1 <= 0 ? FLastItemIndex : Row - 1;
        else
            target = Row + 1 >= EnabledItemsLB->count() ? FLastItemIndex : Row + 1;
    }
    if (target != Row) {
        FAdjusting = true;
        // The computed target can still be out of range or another special row, for instance when
        // FLastItemIndex is -1; the list then has no current row.
        if (target >= 0 && target < EnabledItemsLB->count() && !IsFixedOrMarker(target))
            EnabledItemsLB->setCurrentRow(target, QItemSelectionModel::ClearAndSelect);
        else {
            EnabledItemsLB->setCurrentRow(-1);
            target = -1;
        }
        FAdjusting = false;
        UpdateButtons();
    }
    FLastItemIndex = target;
}

bool TCustomizeToolbarDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == EnabledItemsLB->viewport() &&
        (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        const QModelIndex index = EnabledItemsLB->indexAt(mouse->position().toPoint());
        // Swallowing the click leaves selection and current row as they were. In the other model
        // IsFixedOrMarker is false for all rows, so all clicks get through.
        if (index.isValid() && IsFixedOrMarker(index.row())) return true;
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

void TCustomizeToolbarDialog::ResetBtnClick() {
    // The lists show the default; the toolbar itself changes only on OK. The
    // default is laid out on a scratch toolbar that shares the buttons (its
    // own separators), and the buttons' shown state and groups are put back.
    QToolBar scratch;
    struct TState {
        QAction* Item;
        bool Visible;
        // Kept as a QVariant so that an unset property can be told from a 0: writing back an
        // invalid value removes the dynamic property again.
        QVariant Group;
    };
    std::vector<TState> states;
    for (QAction* item : FToolbar->actions()) {
        if (IsToolbarSeparator(item)) {
            if (IsToolbarGap(item))
                scratch.addAction(NewToolbarGap(&scratch, CustTbGapWidth));
            else
                scratch.addSeparator();
            continue;
        }
        states.push_back({item, item->isVisible(), item->property(ToolbarGroupIndexProperty)});
        scratch.addAction(item);
    }
    SetToolbarLayout(&scratch, FDefOrder, true, FNonModule);
    // Must run between the layout call and the loop below, because it reads the visibility and
    // groups that the loop resets. Separator rows keep no action pointer, so none points into the
    // scratch toolbar once that is gone.
    FillListsFrom(&scratch);
    for (const TState& state : states) {
        scratch.removeAction(state.Item);
        state.Item->setVisible(state.Visible);
        state.Item->setProperty(ToolbarGroupIndexProperty, state.Group);
    }
}

// Builds the new order from position onwards and pushes whatever it has not placed behind it; the
// last loop clears that rest. With A | C D and the rows fixed, D, marker, the result is A gap D
// gap, then the old separator is deleted and C hidden.
void TCustomizeToolbarDialog::ApplyToToolbar() {
    const bool updates = FToolbar->updatesEnabled();
    FToolbar->setUpdatesEnabled(false);
    int position = 0;
    // Buttons in front of the first separator keep their places, since the fixed row stands for
    // them.
    if (!FNonModule) position = qMax(0, CustTbFirstSeparator(FToolbar));
    int group = 3;
    const auto place = [&](QAction* Item) {
        if (FNonModule)
            Item->setVisible(true);
        else {
            CustTbSetGroup(Item, group);
            Item->setVisible(true);
        }
        CustTbMoveTo(FToolbar, Item, position);
        ++position;
    };
    for (int i = 0; i < EnabledItemsLB->count(); ++i) {
        QListWidgetItem* row = EnabledItemsLB->item(i);
        const int kind = RowKind(row);
        if (kind != rowButton) {
            QAction* separator = nullptr;
            // Separators are made anew for each row instead of reusing the old ones. A true line
            // exists only in the non-module model; the fixed, marker and gap rows all become gaps.
            if (!FNonModule || kind != rowLine)
                separator = NewToolbarGap(FToolbar, CustTbGapWidth);
            else {
                separator = new QAction(FToolbar);
                separator->setSeparator(true);
            }
            CustTbInsertAt(FToolbar, separator, position);
            ++position;
            if (!FNonModule && kind == rowFixed) group = 3;
            // From the marker row on, buttons are put in group 2, which is how FillListsFrom finds
            // the marker the next time.
            if (!FNonModule && kind == rowMarker) group = 2;
            continue;
        }
        QAction* item = RowItem(row);
        // The row holds a bare pointer, so it is looked up among the toolbar's actions before
        // anything is read through it; an action that has left the toolbar is skipped.
        if (!item || !FToolbar->actions().contains(item)) continue;
        place(item);
        const qint64 tag = CustTbTag(item);
        if (!FNonModule && CustTbIsCompanion(-tag)) {
            const int companion = IndexOfTag(FToolbar, -tag);
            // An index at or beyond position means the companion is not placed yet, so it goes
            // directly behind its button and takes the same group. A smaller index is left alone.
            if (companion >= position) place(FToolbar->actions()[companion]);
        }
    }
    // A snapshot, so deleting separators below does not shift the indexes. The entries from
    // position on are the old separators and the buttons not listed as shown.
    const QList<QAction*> items = FToolbar->actions();
    for (int i = int(items.size()) - 1; i >= position; --i) {
        QAction* item = items[i];
        if (IsToolbarSeparator(item)) {
            delete item;
            continue;
        }
        if (!FNonModule) CustTbSetGroup(item, CustTbHiddenGroup);
        item->setVisible(false);
    }
    // Restores the earlier state instead of simply enabling, in case the caller had already
    // switched updates off.
    FToolbar->setUpdatesEnabled(updates);
}

// HideText is both input and output: it sets the check box and is written only on OK. A false
// result, from Cancel or a null toolbar, means that neither it nor the toolbar's layout was
// changed.
bool CustomizeToolbar(QToolBar* Toolbar, const QString& DefOrder, bool& HideText, bool NonModule) {
    if (!Toolbar) return false;
    TCustomizeToolbarDialog dialog(Toolbar, DefOrder, NonModule, Toolbar->window());
    LocalizeComponent(&dialog);
    dialog.IncludeBtn->setText(GetLangStr(12) + QStringLiteral("  >"));
    dialog.ExcludeBtn->setText(QStringLiteral("<  ") + GetLangStr(632));
    dialog.HideTextCB->setChecked(HideText);
    dialog.FillLists();
    if (dialog.ShowParentModal() != mrOk) return false;
    HideText = dialog.HideTextCB->isChecked();
    dialog.ApplyToToolbar();
    return true;
}
