/*
 * Lets the user pick addresses from the address book on the left into the To, Cc and Bcc lists on
 * the right, or into a single list for participants. SelectContactEmails splits the incoming texts
 * into list entries, runs the dialog and joins the entries again on OK. The tree shows the rows of
 * FModel, which FillContacts refills from the chosen book and the search text, reloading the data
 * first after an edit or a deletion. The number 1, 2 or 3 in the SelContTag property ties the
 * arrow buttons to their lists. Contacts belong to the model, so commands fetch them anew instead
 * of keeping pointers.
 */
#include "ui/foundation/pickers/SelContEmailDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/pickers/SelContEmailRows.h"
#include "ui/foundation/widgets/Edits.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Smallest width of either side of the splitter; the restored width and the dialog's minimum width
// are worked out from it too.
constexpr int SelContMinPanel = 100;
constexpr int SelContMinForm = 510;

// Rows drawn as the address book shows them: groups bold, the selection in
// the highlight colour only while the tree has the focus, the focused cell
// of a selected group row in the window colour.
class TSelContDelegate : public QStyledItemDelegate {
public:
    // The tree is the parent and so frees the delegate, which also keeps FTree valid for as long
    // as the delegate lives.
    TSelContDelegate(QTreeView* Tree, int RowHeight) : QStyledItemDelegate(Tree), FTree(Tree), FRowHeight(RowHeight) {}

    // The same height for all rows, which the tree's uniform row heights rely on.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), FRowHeight);
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QPalette& palette = Option.palette;
        const bool selected = Option.state & QStyle::State_Selected;
        const bool focused = FTree->hasFocus();
        const bool current = FTree->currentIndex() == Index;
        // The model's font data serves as the mark of a group row; the font itself is not used,
        // just bold added to the view's font.
        const bool group = Index.data(Qt::FontRole).isValid();
        QColor back = palette.color(QPalette::Active, QPalette::Base);
        QColor text = palette.color(QPalette::Active, QPalette::Text);
        // The cell left out is the current one in column 1 of a selected group row; it keeps the
        // ordinary colours, while the rest of its row is highlighted.
        if (selected && !(group && Index.column() == 1 && current)) {
            if (focused) {
                back = palette.color(QPalette::Active, QPalette::Highlight);
                text = palette.color(QPalette::Active, QPalette::HighlightedText);
            } else {
                // Without the focus just the background changes, to the inactive highlight; the
                // text keeps its ordinary colour.
                back = palette.color(QPalette::Inactive, QPalette::Highlight);
            }
        }
        Painter->save();
        Painter->fillRect(Option.rect, back);
        QFont font = Option.font;
        if (group) font.setBold(true);
        Painter->setFont(font);
        Painter->setPen(text);
        const QRect textRect = Option.rect.adjusted(3, 0, -1, 0);
        // Measured with the font that is drawn, as bold text is wider and would otherwise be cut
        // off without the dots.
        const QString shown =
            QFontMetrics(font).elidedText(Index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
        Painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        // The frame goes around the current cell alone, not the whole row, and appears while the
        // tree has the focus.
        if (focused && current) {
            QStyleOptionFocusRect focus;
            focus.rect = Option.rect;
            focus.state = QStyle::State_HasFocus;
            focus.backgroundColor = back;
            FTree->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, Painter, FTree);
        }
        Painter->restore();
    }

private:
    QTreeView* FTree;
    int FRowHeight;
};

QListWidget* SelContNewList(QWidget* Parent, const QString& Name, int Tag) {
    auto* list = new QListWidget(Parent);
    list->setObjectName(Name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets the event filter find out which list a key press came from.
    list->setProperty("SelContTag", Tag);
    return list;
}

QPushButton* SelContNewButton(QWidget* Parent, const QString& Name, const QString& Caption, int Tag) {
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    button->setProperty("SelContTag", Tag);
    // In a dialog a push button with autoDefault takes over the Enter key while it has the focus;
    // the arrows leave Enter to OK.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Builds all controls first, then connects them and sets the captions, and last fills the address
// book box. The contacts themselves are not loaded here: that takes FillContacts(true), which
// SelectContactEmails calls before showing the dialog.
TSelContEmailDialog::TSelContEmailDialog(QWidget* Owner, TDB& DB, bool ForPartic)
    : TParentModalForm(Owner), FDB(&DB), FForPartic(ForPartic) {
    setObjectName(QStringLiteral("SelContEmailDialog"));
    SetTag(this, -6250);
    FModel = new TSelContEmailModel(DB, this);

    ContactPanel = new QWidget(this);
    Label6 = new QLabel(ContactPanel);
    SetTag(Label6, -6255);
    AddrBookCB = new QComboBox(ContactPanel);
    AddrBookCB->setObjectName(QStringLiteral("AddrBookCB"));
    Label1 = new QLabel(ContactPanel);
    SetTag(Label1, -200);
    FindEd = new TEdit(ContactPanel);
    FindEd->setObjectName(QStringLiteral("FindEd"));
    Label5 = new QLabel(ContactPanel);
    SetTag(Label5, -6253);
    ContactsVT = new QTreeView(ContactPanel);
    ContactsVT->setObjectName(QStringLiteral("ContactsVT"));
    ContactsVT->setRootIsDecorated(false);
    ContactsVT->setUniformRowHeights(true);
    ContactsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ContactsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    ContactsVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ContactsVT->setModel(FModel);
    // Rows as high as the text "0" of the form's font, plus 5.
    ContactsVT->setItemDelegate(
        new TSelContDelegate(ContactsVT, QFontMetrics(font()).boundingRect(QStringLiteral("0")).height() + 5));
    ContactsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    ContactsVT->header()->resizeSection(0, ScaleByDPI(150));
    ContactsVT->header()->resizeSection(1, ScaleByDPI(120));
    // Lets eventFilter bring the menu states up to date before the tree handles a key.
    ContactsVT->installEventFilter(this);
    auto* book = new QHBoxLayout;
    book->addWidget(Label6);
    book->addSpacing(8);
    book->addWidget(AddrBookCB, 1);
    auto* find = new QHBoxLayout;
    find->addWidget(Label1);
    find->addWidget(FindEd, 1);
    auto* left = new QVBoxLayout(ContactPanel);
    left->setContentsMargins(0, 0, 0, 0);
    left->addLayout(book);
    left->addLayout(find);
    left->addWidget(Label5);
    left->addWidget(ContactsVT, 1);

    ListsPanel = new QWidget(this);
    Label2 = new QLabel(ListsPanel);
    SetTag(Label2, -6254);
    ToLB = SelContNewList(ListsPanel, QStringLiteral("ToLB"), 1);
    CcLB = SelContNewList(ListsPanel, QStringLiteral("CcLB"), 2);
    BccLB = SelContNewList(ListsPanel, QStringLiteral("BccLB"), 3);
    const QString add = QStringLiteral("->"), remove = QStringLiteral("<-");
    SelToBtn = SelContNewButton(ListsPanel, QStringLiteral("SelToBtn"), add, 1);
    SelCcBtn = SelContNewButton(ListsPanel, QStringLiteral("SelCcBtn"), add, 2);
    SelBccBtn = SelContNewButton(ListsPanel, QStringLiteral("SelBccBtn"), add, 3);
    UnselToBtn = SelContNewButton(ListsPanel, QStringLiteral("UnselToBtn"), remove, 1);
    UnselCcBtn = SelContNewButton(ListsPanel, QStringLiteral("UnselCcBtn"), remove, 2);
    UnselBccBtn = SelContNewButton(ListsPanel, QStringLiteral("UnselBccBtn"), remove, 3);
    auto* grid = new QGridLayout(ListsPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Label2, 0, 1);
    int row = 1;
    // One grid row per list, with its buttons in column 0 and the list in column 1, below the
    // label in row 0. Equal stretch shares the height evenly, and the filter makes the Delete key
    // work in the list.
    for (auto [list, sel, unsel] : {std::tuple{ToLB, SelToBtn, UnselToBtn}, std::tuple{CcLB, SelCcBtn, UnselCcBtn},
                                    std::tuple{BccLB, SelBccBtn, UnselBccBtn}}) {
        auto* buttons = new QVBoxLayout;
        buttons->addStretch();
        buttons->addWidget(sel);
        buttons->addWidget(unsel);
        buttons->addStretch();
        grid->addLayout(buttons, row, 0);
        grid->addWidget(list, row, 1);
        grid->setRowStretch(row, 1);
        ++row;
        list->installEventFilter(this);
        // Init-captures: clang before 16 cannot capture a structured binding.
        connect(sel, &QPushButton::clicked, this,
                [this, button = sel] { SelBtnClick(button->property("SelContTag").toInt()); });
        connect(unsel, &QPushButton::clicked, this,
                [this, button = unsel] { UnselBtnClick(button->property("SelContTag").toInt()); });
    }

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(ContactPanel);
    Splitter1->addWidget(ListsPanel);
    Splitter1->setChildrenCollapsible(false);
    ContactPanel->setMinimumWidth(SelContMinPanel);
    ListsPanel->setMinimumWidth(SelContMinPanel);
    // Called for its effect on the dialog's minimum width; the returned answer is not used here.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this](int Pos, int) { Splitter1CanResize(Pos); });

    ContactPM = new QMenu(this);
    AddMI = ContactPM->addAction(QString());
    SetTag(AddMI, -134);
    AddMI->setShortcut(QKeySequence(Qt::Key_Insert));
    EditMI = ContactPM->addAction(QString());
    SetTag(EditMI, -102);
    DeleteMI = ContactPM->addAction(QString());
    SetTag(DeleteMI, -221);
    DeleteMI->setShortcut(QKeySequence(Qt::Key_Delete));
    SelectAllMI = ContactPM->addAction(QString());
    SetTag(SelectAllMI, -116);
    SelectAllMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // Added to the tree itself with widget context, so the keys work while the tree has the focus.
    // Insert and Ctrl+A stay usable in the search box, and Delete in the address lists is left to
    // eventFilter. EditMI has no shortcut and stays out.
    for (QAction* action : {AddMI, DeleteMI, SelectAllMI}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        ContactsVT->addAction(action);
    }
    connect(AddMI, &QAction::triggered, this, [this] { AddMIClick(); });
    connect(EditMI, &QAction::triggered, this, [this] { EditMIClick(); });
    connect(DeleteMI, &QAction::triggered, this, [this] { DeleteMIClick(); });
    connect(SelectAllMI, &QAction::triggered, this, [this] { SelectAllMIClick(); });
    connect(ContactsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // The states are worked out before the menu opens, for the row that is current at that
        // moment.
        ContactPMPopup();
        ContactPM->popup(ContactsVT->viewport()->mapToGlobal(At));
    });
    // A double click does the same as the To button, and so takes the whole selection.
    connect(ContactsVT, &QAbstractItemView::doubleClicked, this, [this] { SelBtnClick(1); });
    // Typing filters what the model has loaded and does not reload it.
    connect(FindEd, &QLineEdit::textChanged, this, [this] { FillContacts(false); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // FillContacts can restore the index without calling itself.
    connect(AddrBookCB, &QComboBox::activated, this, [this] { FillContacts(false); });

    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Splitter1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    setMinimumWidth(SelContMinForm);
    setSizeGripEnabled(true);

    LocalizeComponent(this);
    // Comes after LocalizeComponent, so that the texts for participants replace the general ones.
    // The Cc and Bcc controls are hidden, not removed, and the rest of the code can go on using
    // them.
    if (FForPartic) {
        setWindowTitle(GetLangStr(1082));
        Label2->setText(GetLangStr(1080));
        for (QWidget* w : std::initializer_list<QWidget*>{CcLB, BccLB, SelCcBtn, SelBccBtn, UnselCcBtn, UnselBccBtn})
            w->hide();
    }
    FillAddressBooks();
}

TSelContEmailDialog::~TSelContEmailDialog() = default;

void TSelContEmailDialog::LoadBounds() {
    QRect rect = UIValues::WindowRects::MailSelContRect.Get();
    // No stored rectangle: keeps the current position and takes 620 by 600, scaled for the screen.
    if (rect.isEmpty()) rect = QRect(geometry().topLeft(), QSize(ScaleByDPI(620), ScaleByDPI(600)));
    rect = FitRectToScreen(rect);
    setGeometry(rect);
    int width = UIValues::WindowRects::MailSelContWidth.Get();
    // The default is a design value and gets scaled. A stored width comes from StoreBounds as the
    // panel's real width, and scaling it would make the panel grow from one opening to the next.
    if (width == UIValues::WindowRects::MailSelContWidth.Default()) width = ScaleByDPI(width);
    width = std::max(width, SelContMinPanel);
    // A dialog 620 wide with a stored width of 250 gives 250 and 370. The handle is not counted,
    // as the splitter fits the sizes to its own width.
    Splitter1->setSizes({width, std::max(rect.width() - width, SelContMinPanel)});
}

void TSelContEmailDialog::StoreBounds() const {
    UIValues::WindowRects::MailSelContRect = geometry();
    UIValues::WindowRects::MailSelContWidth = ContactPanel->width();
}

// Keeps the layout that FillContacts decodes by position: two fixed entries, then the groups, then
// one fixed entry at the end. It can be run again after a reload and replaces just the groups.
void TSelContEmailDialog::FillAddressBooks() {
    if (AddrBookCB->count() < 3) {
        AddrBookCB->clear();
        for (int k = 0; k < 3; ++k)
            AddrBookCB->addItem(GetLangStrItem(201, k));
    }
    // Takes out the old groups, which start at index 2. With two groups there are five entries;
    // removing index 2 twice leaves the two fixed ones and the last.
    while (AddrBookCB->count() > 3)
        AddrBookCB->removeItem(2);
    TContactList& groups = FModel->Groups();
    for (qsizetype g = 0; g < groups.Count(); ++g) {
        TContact* group = groups.Get(g);
        // Level 0 is indented by 4 spaces and level 2 by 12; a negative level counts as 0.
        const QString indent(4 + 4 * std::max(0, group->GetLevel()), QLatin1Char(' '));
        // Inserted before the last entry, so the groups keep their order. The id is stored instead
        // of a pointer, as a reload may replace the group objects.
        AddrBookCB->insertItem(AddrBookCB->count() - 1, indent + group->FullName(),
                               QVariant::fromValue<qint64>(group->idItem()));
    }
}

// Shows the chosen book through the search text and makes the first row current. Reload is needed
// when the stored data has changed, and for the first filling.
void TSelContEmailDialog::FillContacts(bool Reload) {
    if (Reload) {
        FModel->Reload();
        FillAddressBooks();
        // Rebuilding the groups can shift the box's index, so the last choice is set again by
        // position. If the box has become too short for it, the last entry is taken.
        AddrBookCB->setCurrentIndex(FLastAddrBook < AddrBookCB->count() ? FLastAddrBook : AddrBookCB->count() - 1);
    }
    const int chosen = std::max(0, AddrBookCB->currentIndex());
    const int last = AddrBookCB->count() - 1;
    TContact* group = nullptr;
    // Indexes from 2 up to the one before the last are groups. The id is looked up in the loaded
    // groups, and one that is not found leaves group null.
    if (chosen >= 2 && chosen < last) {
        const qint64 id = AddrBookCB->itemData(chosen).toLongLong();
        TContactList& groups = FModel->Groups();
        for (qsizetype g = 0; g < groups.Count() && !group; ++g)
            if (groups.Get(g)->idItem() == id) group = groups.Get(g);
    }
    FLastAddrBook = chosen;
    TSelContBook book = TSelContBook::All;
    // With five entries, 0 is All, 1 ContactsAndGroups, 2 and 3 are groups, and 4 is Collected. A
    // group that was not found falls back to All.
    if (chosen == 1) book = TSelContBook::ContactsAndGroups;
    else if (chosen == last && chosen >= 2) book = TSelContBook::Collected;
    else if (group) book = TSelContBook::Group;
    ContactsVT->setUpdatesEnabled(false);
    // The search text is passed in upper case, whatever the user typed.
    FModel->Fill(book, group, FindEd->text().toUpper());
    ContactsVT->setUpdatesEnabled(true);
    // A current and selected row gives the arrows and the menu something to act on right after a
    // filling.
    if (FModel->rowCount() > 0) {
        const QModelIndex first = FModel->index(0, 0);
        ContactsVT->selectionModel()->setCurrentIndex(first,
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The menu's shortcuts act on the entries' states.
    ContactPMPopup();
}

// 2 is Cc and 3 is Bcc; any other number means To.
QListWidget* TSelContEmailDialog::ListOfTag(int Tag) const {
    return Tag == 2 ? CcLB : (Tag == 3 ? BccLB : ToLB);
}

// Entries are compared as whole texts without regard to case, within this one list: the same
// address under another name is a new entry, and so is one that stands in another list. A
// duplicate is selected instead of added, so the user sees where it is.
void TSelContEmailDialog::AddAddress(QListWidget* List, const QString& Name, const QString& Address) {
    const QString entry = SelContAddressEntry(Name, Address);
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->text().compare(entry, Qt::CaseInsensitive) == 0) {
            List->item(i)->setSelected(true);
            return;
        }
    auto* item = new QListWidgetItem(entry, List);
    item->setSelected(true);
}

// Adds the selected rows to the list of Tag. A contact row gives one entry, a group row one for
// each member with a usable address.
void TSelContEmailDialog::SelBtnClick(int Tag) {
    QListWidget* target = ListOfTag(Tag);
    // Cleared in all three lists, so that what is selected afterwards is what this click added or
    // found.
    for (QListWidget* list : {ToLB, CcLB, BccLB})
        list->clearSelection();
    QModelIndexList rows = ContactsVT->selectionModel()->selectedRows();
    // The selection model promises no order, so the rows are sorted to add the entries as the tree
    // shows them.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
        const TSelContRow& row = FModel->Row(index.row());
        TContact* item = FModel->RowItem(row);
        if (!item) continue;
        if (row.Kind != TSelContRowKind::Group) {
            AddAddress(target, item->FullName(), FModel->RowAddress(row));
            continue;
        }
        struct TMember {
            QString Key, Name, Address;
        };
        std::vector<TMember> members;
        // The model returns the members as indexes into Contacts().
        for (const qsizetype m : FModel->GroupMembers(*item)) {
            TContact* member = FModel->Contacts().Get(m);
            // The group row names the address field to read from its members. Those with nothing
            // there, or with something that is no plain address, are left out, so a group may add
            // no entry at all.
            const QString address = member->GetField(row.Field).trimmed();
            if (address.isEmpty() || !IsPlainEmail(address)) continue;
            members.push_back({member->FullName() + QLatin1Char(' ') + address, member->FullName(), address});
        }
        // Sorted by name and then address without regard to case, so "ann" comes before "Bob".
        // Members with equal keys keep the order the model gave them.
        std::stable_sort(members.begin(), members.end(), [](const TMember& a, const TMember& b) {
            return a.Key.compare(b.Key, Qt::CaseInsensitive) < 0;
        });
        for (const TMember& m : members)
            AddAddress(target, m.Name, m.Address);
    }
}

void TSelContEmailDialog::UnselBtnClick(int Tag) {
    QListWidget* list = ListOfTag(Tag);
    // Deleting an item also takes it out of its list. selectedItems returns a list of its own, so
    // the loop is not disturbed by that.
    for (QListWidgetItem* item : list->selectedItems())
        delete item;
}

// Raises the dialog's minimum width along with the left panel, so that shrinking the window leaves
// room for the right one. At a left width of 300 the minimum stays at 510; at 450 it becomes 550.
// A width that leaves either side under 100 is refused, and the minimum stays as it was.
bool TSelContEmailDialog::Splitter1CanResize(int NewWidth) {
    const int rest = Splitter1->width() - NewWidth - Splitter1->handleWidth();
    if (NewWidth < SelContMinPanel || rest < SelContMinPanel) return false;
    setMinimumWidth(std::max(SelContMinForm, NewWidth + SelContMinPanel));
    return true;
}

// The contact or group of the current row, or null without one. Collected is written only when
// there is a valid row, so callers set it to false beforehand. The pointer should not be used
// after FillContacts(true).
TContact* TSelContEmailDialog::FocusedItem(bool* Collected) const {
    const QModelIndex current = ContactsVT->currentIndex();
    if (!current.isValid() || current.row() >= FModel->rowCount()) return nullptr;
    const TSelContRow& row = FModel->Row(current.row());
    if (Collected) *Collected = row.Kind == TSelContRowKind::Collected;
    return FModel->RowItem(row);
}

void TSelContEmailDialog::ContactPMPopup() {
    const bool focused = FocusedItem() != nullptr;
    // Add and Edit depend on an installed contact editor; Edit and Delete also need a current row,
    // which matters more here than the selection.
    AddMI->setEnabled(HasEditContactModal());
    EditMI->setEnabled(focused && HasEditContactModal());
    DeleteMI->setEnabled(focused);
    SelectAllMI->setEnabled(FModel->rowCount() > 0);
}

void TSelContEmailDialog::AddMIClick() {
    if (!HasEditContactModal()) return;
    // Id 0 asks for a new contact. The contacts are reloaded when the editor reports a save; on
    // Cancel the tree keeps its rows and selection.
    if (EditContactModal(*FDB, 0, false)) FillContacts(true);
}

void TSelContEmailDialog::EditMIClick() {
    bool collected = false;
    TContact* item = FocusedItem(&collected);
    if (!item || !HasEditContactModal()) return;
    if (EditContactModal(*FDB, item->idItem(), collected)) FillContacts(true);
}

// Deletes the item of the current row, not the whole selection. A read-only item ends in a
// warning, and anything else is asked about first, with a separate text for groups.
void TSelContEmailDialog::DeleteMIClick() {
    bool collected = false;
    TContact* item = FocusedItem(&collected);
    if (!item) return;
    if (item->GetReadOnly()) {
        ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
        return;
    }
    const int text = item->IsGroup() ? 235 : 203;
    if (ShowMessageBoxOwned(this, GetLangStr(text), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // Taken before the refill, which makes the first row current and so moves the view to the top.
    // The scroll bar limits the old value to its new range if the list got shorter.
    const int scroll = ContactsVT->verticalScrollBar()->value();
    // From here on item is not touched again, as it has been handed to its list for deletion.
    item->GetList().DeleteItem(item, true, false);
    FillContacts(true);
    ContactsVT->verticalScrollBar()->setValue(scroll);
}

void TSelContEmailDialog::SelectAllMIClick() {
    ContactsVT->selectAll();
}

// Delete in one of the address lists removes its selected entries and goes no further. For the
// tree the cast gives null, so the key passes on and reaches the menu's Delete action.
bool TSelContEmailDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        if (auto* list = qobject_cast<QListWidget*>(Watched)) {
            UnselBtnClick(list->property("SelContTag").toInt());
            return true;
        }
    }
    // The current row may have changed since the states were last set, and the shortcuts depend on
    // them.
    if (Watched == ContactsVT && Event->type() == QEvent::KeyPress) ContactPMPopup();
    return TParentModalForm::eventFilter(Watched, Event);
}

QString TSelContEmailDialog::ListText(const QListWidget* List) {
    QStringList entries;
    for (int i = 0; i < List->count(); ++i)
        entries.append(List->item(i)->text());
    return entries.join(QStringLiteral(", "));
}

// Takes the pieces as they come, without the check for duplicates in AddAddress and without
// selecting them. The list owns the items created on it.
void TSelContEmailDialog::AddIncoming(QListWidget* List, const QString& Text) {
    for (const QString& entry : SelContSplitAddresses(Text))
        new QListWidgetItem(entry, List);
}

// The three texts are input and output. They stay unchanged on Cancel and without a main database,
// and for participants CcList and BccList are neither read nor written.
bool SelectContactEmails(QWidget* Owner, QString& ToList, QString& CcList, QString& BccList, bool ForPartic) {
    TDatabase* db = MainDatabase();
    if (!db) return false;
    TSelContEmailDialog dialog(Owner, *db, ForPartic);
    dialog.LoadBounds();
    TSelContEmailDialog::AddIncoming(dialog.ToLB, ToList);
    if (!ForPartic) {
        TSelContEmailDialog::AddIncoming(dialog.CcLB, CcList);
        TSelContEmailDialog::AddIncoming(dialog.BccLB, BccList);
    }
    // The first loading of the contacts; the dialog would open with an empty tree without it.
    dialog.FillContacts(true);
    const int result = dialog.ShowParentModal();
    // Stored before the result is looked at, so size and position are kept after Cancel too.
    dialog.StoreBounds();
    if (result != mrOk) return false;
    ToList = TSelContEmailDialog::ListText(dialog.ToLB);
    if (!ForPartic) {
        CcList = TSelContEmailDialog::ListText(dialog.CcLB);
        BccList = TSelContEmailDialog::ListText(dialog.BccLB);
    }
    return true;
}
