/*
 * Shows a dialog that moves contacts from a filtered list on the left to a list of chosen ones on
 * the right. FillLists is the centre: the group choice, the search text and the edit, add and
 * delete commands all lead to it, and it reloads the contact views and rebuilds both list models.
 * The choice itself lives in FSelContacts as id strings, from which the right list is made; after
 * the user changes that list, RebuildChosen writes it back. SelectContacts wraps this as one modal
 * call with comma-separated ids in and out.
 */
#include "modules/contacts/SelectContacts.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/settings/ErrorReport.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Colors.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/contacts/ContEditDlg.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Flattens texts that may each hold several ids into distinct, nonzero ids in their first order,
// written in plain form. {"5, 7,5,x,0"} gives "5" and "7": the second 5 is a duplicate, x does not
// parse and 0 is dropped.
QStringList SelContParseIDs(const QStringList& IDs) {
    QStringList ids;
    for (const QString& text : IDs)
        for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 id = part.trimmed().toLongLong(&ok);
            if (ok && id != 0 && !ids.contains(QString::number(id))) ids << QString::number(id);
        }
    return ids;
}

// Entries of one height; in mail mode drawn here, a recipient without an
// address in red.
class TSelContDelegate : public QStyledItemDelegate {
public:
    TSelContDelegate(QObject* Parent, bool ForMail) : QStyledItemDelegate(Parent), FForMail(ForMail) {}
    int Height = 16;

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // The width stays that of the base class; the height is set by the dialog's constructor
        // once the group choice has an entry to measure.
        size.setHeight(Height);
        return size;
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        if (!FForMail) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(Option.rect, ToQColor(selected ? clHighlight : clWindow));
        Painter->setPen(TSelContDialog::EntryTextColor(Index.data(TSelContListModel::HasEmailRole).toBool(), selected));
        Painter->setFont(Option.font);
        const int inset = ScaleByDPI(3);
        Painter->drawText(Option.rect.adjusted(inset, 0, -inset, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                          Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }

private:
    bool FForMail;
};

QListView* SelContList(QWidget* Parent, const char* Name, TSelContListModel* Model, bool ForMail) {
    auto* list = new QListView(Parent);
    list->setObjectName(QLatin1String(Name));
    list->setModel(Model);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view measure one entry and use it for all, which holds because the delegate gives
    // each entry the same height.
    list->setUniformItemSizes(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setItemDelegate(new TSelContDelegate(list, ForMail));
    // Without tracking, moves arrive only while a button is held, and the hints of ListMouseMove
    // would not follow the pointer.
    list->setMouseTracking(true);
    return list;
}

// Returns the rows ascending and without repeats, as a copy, so callers can change a model while
// they walk through them. RemoveRows relies on the rows being distinct.
std::vector<int> SelContSelectedRows(const QListView* List) {
    std::vector<int> rows;
    for (const QModelIndex& index : List->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

// ---- the list model ------------------------------------------------------------------------

void TSelContListModel::SetEntries(std::vector<TSelContEntry> Entries) {
    // A reset drops the view's selection and current entry, so a caller that wants an entry
    // current afterwards has to find it again by id.
    beginResetModel();
    FEntries = std::move(Entries);
    endResetModel();
}

void TSelContListModel::Append(const TSelContEntry& Entry) {
    const int row = int(FEntries.size());
    beginInsertRows(QModelIndex(), row, row);
    FEntries.push_back(Entry);
    endInsertRows();
}

// Removes from the highest row down, so that the rows still to go keep their numbers: with {1,3},
// row 3 goes first and row 1 is still the same entry. Rows outside the list are skipped. Rows must
// be distinct, since a repeated one would take the following entry as well.
void TSelContListModel::RemoveRows(std::vector<int> Rows) {
    std::sort(Rows.begin(), Rows.end());
    for (auto it = Rows.rbegin(); it != Rows.rend(); ++it) {
        if (*it < 0 || *it >= int(FEntries.size())) continue;
        beginRemoveRows(QModelIndex(), *it, *it);
        FEntries.erase(FEntries.begin() + *it);
        endRemoveRows();
    }
}

int TSelContListModel::RowOfID(qint64 ID) const {
    for (int i = int(FEntries.size()) - 1; i >= 0; --i)
        if (FEntries[size_t(i)].ID == ID) return i;
    return -1;
}

int TSelContListModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FEntries.size());
}

QVariant TSelContListModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= int(FEntries.size())) return {};
    const TSelContEntry& entry = FEntries[size_t(Index.row())];
    switch (Role) {
    case Qt::DisplayRole: return entry.Text;
    case IDRole: return entry.ID;
    case HasEmailRole: return entry.HasEmail;
    default: return {};
    }
}

// ---- the dialog ----------------------------------------------------------------------------

TSelContDialog::TSelContDialog(QWidget* Owner, TDB& DB, bool WithCollected, bool ForMail)
    : TParentModalForm(Owner), FDB(DB), FWithCollected(WithCollected), FForMail(ForMail) {
    setObjectName(QStringLiteral("SelContDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    GroupLab = new QLabel(GetLangStr(1924) + u':', this);
    GroupLab->setObjectName(QStringLiteral("GroupLab"));
    GroupCB = new QComboBox(this);
    GroupCB->setObjectName(QStringLiteral("GroupCB"));
    FindLab = new QLabel(GetLangStr(200), this);
    FindEd = new QLineEdit(this);
    FindEd->setObjectName(QStringLiteral("FindEd"));
    FindEd->setClearButtonEnabled(true);
    top->addWidget(GroupLab);
    top->addSpacing(8);
    top->addWidget(GroupCB, 1);
    top->addSpacing(12);
    top->addWidget(FindLab);
    top->addWidget(FindEd, 1);
    layout->addLayout(top);

    FAllModel = new TSelContListModel(this);
    FSelModel = new TSelContListModel(this);
    auto* lists = new QGridLayout;
    AllLab = new QLabel(GetLangStr(641), this);
    SelLab = new QLabel(GetLangStr(642), this);
    AllContactsLB = SelContList(this, "AllContactsLB", FAllModel, ForMail);
    SelContactsLB = SelContList(this, "SelContactsLB", FSelModel, ForMail);
    AddBtn = new QPushButton(QStringLiteral("->"), this);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    RemoveBtn = new QPushButton(QStringLiteral("<-"), this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(AddBtn);
    middle->addWidget(RemoveBtn);
    middle->addStretch(1);
    lists->addWidget(AllLab, 0, 0);
    lists->addWidget(SelLab, 0, 2);
    lists->addWidget(AllContactsLB, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(SelContactsLB, 1, 2);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    layout->addLayout(lists, 1);
    AddOKCancelRow(this, layout, OKBtn, CancelBtn);
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    resize(560, 440);

    ListPM = new QMenu(this);
    ListPM->setObjectName(QStringLiteral("ListPM"));
    EditMI = ListPM->addAction(GetLangStr(102));
    AddMI = ListPM->addAction(GetLangStr(134));
    DeleteMI = ListPM->addAction(GetLangStr(221));

    // Two separate contact views: FContView is loaded with what the group choice asks for, while
    // FSelContView gets all contacts, so that a narrow choice on the left does not hide chosen
    // contacts on the right. FCollAdrView exists only with WithCollected, and the other methods
    // test it for null.
    FGroupView = std::make_unique<TGroupView>(DB);
    FContView = std::make_unique<TContactView>(DB, false, false);
    FSelContView = std::make_unique<TContactView>(DB, false, false);
    FContView->Load(0);
    FSelContView->Load(0);
    if (WithCollected) {
        FCollAdrView = std::make_unique<TContactView>(DB, true, false);
        FCollAdrView->Load(0);
    }
    // Has to come before the height is measured below, which needs the first entry. The contact
    // lists stay empty until SetChosen fills them.
    FillGroups();
    {
        // Fixed entries: the group choice's height and one more.
        const int rowHeight = std::max(GroupCB->view()->sizeHintForRow(0), GroupCB->fontMetrics().height());
        for (QListView* list : {AllContactsLB, SelContactsLB}) {
            static_cast<TSelContDelegate*>(list->itemDelegate())->Height = rowHeight + 1;
            // Mouse events of an item view arrive at its viewport, so the filter sits there and
            // not on the list.
            list->viewport()->installEventFilter(this);
        }
    }

    connect(GroupCB, &QComboBox::currentIndexChanged, this, [this] { FillLists(); });
    connect(FindEd, &QLineEdit::textChanged, this, [this] { FillLists(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
    connect(AllContactsLB, &QListView::doubleClicked, this, [this] { AddBtnClick(); });
    connect(SelContactsLB, &QListView::doubleClicked, this, [this] { RemoveBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    for (QListView* list : {AllContactsLB, SelContactsLB})
        connect(list, &QListView::customContextMenuRequested, this, [this, list](const QPoint& Pos) {
            ListPMPopup(list);
            ListPM->popup(list->viewport()->mapToGlobal(Pos));
        });
    connect(EditMI, &QAction::triggered, this, [this] { EditMIClick(); });
    connect(AddMI, &QAction::triggered, this, [this] { AddMIClick(); });
    connect(DeleteMI, &QAction::triggered, this, [this] { DeleteMIClick(); });
}

TSelContDialog::~TSelContDialog() {
    HideItemHint();
}

void TSelContDialog::FillGroups() {
    // Clearing and adding entries moves the current index; without the block, a connected
    // FillLists would run in the middle of the refill.
    const QSignalBlocker block(GroupCB);
    GroupCB->clear();
    GroupCB->addItem(GetLangStr(237), AllContactsEntry);
    FGroupView->Load(0);
    TContactList& groups = FGroupView->Groups();
    groups.LoadAll();
    FGroupView->Sort();
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        TContact* group = groups.Get(i);
        // Indents by depth under the entry for all contacts: level 0 gets 4 spaces, level 1 gets
        // 8. The group's id is the entry's data, which FillLists reads back.
        GroupCB->addItem(QString(4 * (group->GetLevel() + 1), u' ') + group->Subject(), group->idItem());
    }
    if (FWithCollected) GroupCB->addItem(GetLangStr(207), CollectedEntry);
    GroupCB->setCurrentIndex(0);
}

void TSelContDialog::SetChosen(const QStringList& IDs) {
    FSelContacts = SelContParseIDs(IDs);
    FillLists();
}

// FindText must be in upper case already, as only the field is converted here. The enabled fields
// are those at the indexes below EnabledCount; the others are not searched, so a match in one of
// them does not list the contact.
bool TSelContDialog::ContainsFindText(TContact& Contact, const QString& FindText) {
    const qsizetype enabled = Contact.GetList().Fields().EnabledCount();
    for (qsizetype i = 0; i < enabled; ++i)
        if (Contact.GetField(i).toUpper().contains(FindText)) return true;
    return false;
}

// A missing address outranks the selection: such an entry stays red on the highlight too, with a
// lighter red in the dark theme.
QColor TSelContDialog::EntryTextColor(bool HasEmail, bool Selected) {
    if (HasEmail) return ToQColor(Selected ? clHighlightText : clWindowText);
    return IsDarkTheme() ? QColor(255, 142, 142) : QColor(255, 0, 0);
}

bool TSelContDialog::HasEmailField(TContact& Contact) {
    const qsizetype enabled = Contact.GetList().Fields().EnabledCount();
    for (qsizetype i = 0; i < enabled; ++i)
        if (IsPlainEmail(Contact.GetField(i))) return true;
    return false;
}

TSelContEntry TSelContDialog::EntryOf(TContact& Contact) const {
    // Outside mail mode HasEmail is simply true and the fields are not scanned.
    return {Contact.idItem(), Contact.Subject(), !FForMail || HasEmailField(Contact)};
}

// Rebuilds both lists from the database, the group choice, the search text and FSelContacts. Both
// sources of the left list are cleared first and just one is loaded, so running listFrom over both
// shows only the chosen kind. A positive choice is a group id; with the collected entry, contacts
// stays empty.
void TSelContDialog::FillLists() {
    const qint64 choice = GroupCB->currentData().toLongLong();
    TContactList& contacts = FContView->Contacts();
    contacts.Clear();
    if (FCollAdrView) FCollAdrView->Contacts().Clear();
    if (choice == CollectedEntry && FCollAdrView) {
        FCollAdrView->Contacts().LoadAll();
        FCollAdrView->Sort();
    } else if (choice > 0) {
        contacts.LoadGroups(QString::number(choice));
    } else {
        contacts.LoadAll();
    }
    FContView->Sort();

    const QString find = FindEd->text().toUpper();
    std::vector<TSelContEntry> left;
    left.reserve(size_t(contacts.Count()));
    const auto listFrom = [&](TContactList& List) {
        for (qsizetype i = 0; i < List.Count(); ++i) {
            TContact& contact = *List.Get(i);
            // Contacts without a subject would be blank lines, so they are left out on this side.
            if (contact.Subject().isEmpty()) continue;
            if (!find.isEmpty() && !ContainsFindText(contact, find)) continue;
            left.push_back(EntryOf(contact));
        }
    };
    listFrom(contacts);
    if (FCollAdrView) listFrom(FCollAdrView->Contacts());
    AllContactsLB->setUpdatesEnabled(false);
    FAllModel->SetEntries(std::move(left));
    AllContactsLB->setUpdatesEnabled(true);

    // Every chosen id is looked for among all contacts and all collected
    // addresses, whatever the group choice.
    TContactList& all = FSelContView->Contacts();
    all.LoadAll();
    // Must follow the filling of the left list, or collected addresses would appear there under
    // every choice. With the collected entry they are loaded already. EditMIClick also relies on
    // this load to tell a collected address from a contact.
    if (FCollAdrView && choice != CollectedEntry) FCollAdrView->Contacts().LoadAll();
    std::vector<TSelContEntry> right;
    for (const QString& text : FSelContacts) {
        const qint64 id = text.toLongLong();
        TVexaItem* item = all.FindItem(id);
        if (!item && FCollAdrView) item = FCollAdrView->Contacts().FindItem(id);
        // A deleted or trashed contact is not listed; it leaves the chosen
        // ids at their next rebuild.
        if (item) right.push_back(EntryOf(static_cast<TContact&>(*item)));
    }
    FSelModel->SetEntries(std::move(right));
}

int TSelContDialog::IndexOfChosen(qint64 ID) const {
    return FSelModel->RowOfID(ID);
}

// Takes the ids in the order of the right list. It has to run after each change the user makes
// there: FillLists builds that list from FSelContacts, so an addition left only in the model would
// vanish at the next search or group choice.
void TSelContDialog::RebuildChosen() {
    FSelContacts.clear();
    for (const TSelContEntry& entry : FSelModel->Entries()) FSelContacts << QString::number(entry.ID);
}

void TSelContDialog::AddBtnClick() {
    for (const int row : SelContSelectedRows(AllContactsLB)) {
        const TSelContEntry& entry = FAllModel->Entries()[size_t(row)];
        // Adding a contact twice has no effect, and the entry stays in the left list as well. The
        // reference remains valid because Append changes the other model.
        if (IndexOfChosen(entry.ID) < 0) FSelModel->Append(entry);
    }
    RebuildChosen();
}

void TSelContDialog::RemoveBtnClick() {
    FSelModel->RemoveRows(SelContSelectedRows(SelContactsLB));
    RebuildChosen();
}

void TSelContDialog::OKBtnClick() {
    // Drops ids that the right list could not show, so Chosen() returns only contacts that were
    // found.
    RebuildChosen();
    done(mrOk);
}

void TSelContDialog::ListPMPopup(QListView* List) {
    // Kept for EditMIClick, since the one menu serves both lists and its action does not tell
    // which was clicked.
    FPopupList = List;
    const int count = List->model()->rowCount();
    const size_t selected = SelContSelectedRows(List).size();
    const bool left = List == AllContactsLB;
    EditMI->setEnabled(count > 0 && selected == 1);
    // Needs no selection to be enabled; DeleteMIClick returns at once when nothing is selected.
    DeleteMI->setEnabled(count > 0);
    AddMI->setVisible(left);
    DeleteMI->setVisible(left);
}

void TSelContDialog::EditMIClick() {
    QListView* list = FPopupList ? FPopupList : AllContactsLB;
    const QModelIndex current = list->currentIndex();
    if (!current.isValid()) return;
    // Read before the editor opens, because FillLists resets the model and the index is of no use
    // after that.
    const qint64 id = current.data(TSelContListModel::IDRole).toLongLong();
    const bool collected = FCollAdrView && FCollAdrView->Contacts().FindItem(id);
    if (!EditContactModal(FDB, id, collected, false, false)) return;
    FillLists();
    auto* model = static_cast<TSelContListModel*>(list->model());
    // The entry can be missing now, for instance when its edited fields no longer match the search
    // text; then nothing is made current.
    if (const int row = model->RowOfID(id); row >= 0) list->setCurrentIndex(model->index(row));
}

void TSelContDialog::AddMIClick() {
    TContactList& contacts = FContView->Contacts();
    TContact* contact = contacts.AddNew();
    // FillLists clears and reloads the list that holds this contact, so from there on the contact
    // is found by its id and not by the pointer.
    const qint64 id = contact->idItem();
    if (!EditContactModal(FDB, id, false, false, false)) {
        // The new contact leaves the list again.
        if (const qsizetype at = contacts.IndexOf(contact); at >= 0) contacts.Delete(at);
        return;
    }
    FillLists();
    AllContactsLB->selectionModel()->clearSelection();
    // The new contact is not listed when the current group or search text leaves it out.
    if (const int row = FAllModel->RowOfID(id); row >= 0) {
        const QModelIndex index = FAllModel->index(row);
        AllContactsLB->setCurrentIndex(index);
        AllContactsLB->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
}

void TSelContDialog::DeleteMIClick() {
    QStringList ids;
    for (const int row : SelContSelectedRows(AllContactsLB)) ids << QString::number(FAllModel->Entries()[size_t(row)].ID);
    if (ids.isEmpty()) return;
    try {
        // The list's delete holds its own write transaction: a failure has
        // rolled it back, and the contacts stay in the list.
        FContView->Contacts().DeleteItems(ids.join(u','), true, false);
    } catch (const std::exception& e) {
        ShowErrorMessage(QString::fromUtf8(e.what()));
    }
    // Runs after a failure too, so the lists show what the database holds. After a success, a
    // deleted contact that was also chosen leaves the right list here.
    FillLists();
}

bool TSelContDialog::eventFilter(QObject* Watched, QEvent* Event) {
    for (QListView* list : {AllContactsLB, SelContactsLB}) {
        if (Watched != list->viewport()) continue;
        if (Event->type() == QEvent::MouseMove)
            ListMouseMove(list, static_cast<QMouseEvent*>(Event)->position().toPoint());
        else if (Event->type() == QEvent::Leave)
            HideItemHint();
    }
    // The event is only observed: it goes on to the base class, so selection and clicks work as
    // usual.
    return TParentModalForm::eventFilter(Watched, Event);
}

void TSelContDialog::ListMouseMove(QListView* List, const QPoint& Pos) {
    const QModelIndex index = List->indexAt(Pos);
    if (!index.isValid() || Settings::Options::DisableTooltips) {
        HideItemHint();
        return;
    }
    const qint64 id = index.data(TSelContListModel::IDRole).toLongLong();
    // The full text is fetched only when the pointer reaches another entry; moves within the same
    // row reuse FHintText and just shift the hint.
    if (id != FHintID) {
        FHintID = id;
        FHintText = GetItemFullText(FDB, id, itContact, 0, false);
    }
    ShowItemHint(List->viewport()->mapToGlobal(Pos) + QPoint(8, 16), FHintText);
}

// IDs is both input and result. With "5,7" on entry, removing 5 and adding 9 gives "7,9" on OK. On
// cancel it returns false and IDs stays as it was; OK with nothing chosen returns true with an
// empty text.
bool SelectContacts(TDB& DB, const QString& Caption, QString& IDs, bool WithCollected, bool ForMail) {
    TSelContDialog dialog(nullptr, DB, WithCollected, ForMail);
    dialog.setWindowTitle(Caption);
    // Also does the first filling of both lists, so it is needed even when IDs is empty.
    dialog.SetChosen({IDs});
    if (dialog.ShowParentModal() != mrOk) return false;
    IDs = dialog.Chosen().join(u',');
    return true;
}
