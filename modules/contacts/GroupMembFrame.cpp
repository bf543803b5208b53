// The member list of a contact group: filling, the commands, drawing and
// hints.
#include "modules/contacts/GroupMembFrame.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/SelectContacts.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QCollator>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

namespace {

// Role under which an entry carries its contact as an untyped pointer into the list of FView. The
// pointer holds until that list is loaded again or freed, so the entries are cleared before either
// happens.
constexpr int MemberContactRole = Qt::UserRole + 1;

// An entry's text 8 px in and 4 px below its top, on its own background.
class TGroupMemberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole entry without calling the base class, so an icon, a check mark or a focus
    // frame set on an entry would not show. Save and restore keep the pen and font from leaking
    // into whatever is painted next.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QPalette& pal = Option.palette;
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(Option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        Painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        Painter->setFont(Option.font);
        // An entry whose rectangle starts at (0, 40) gets its text at (8, 44).
        Painter->drawText(Option.rect.adjusted(8, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }

    // The height leaves the 4 px above the text that paint uses and 4 px below it: a font 16 px
    // high gives a row of 24. The width comes from the base class. The list is set to uniform item
    // sizes, so a height that differs per entry would not be honoured.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), Option.fontMetrics.height() + 8};
    }
};

QToolButton* GroupMembButton(QWidget* Parent, const char* Name) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

IMainWindow* GroupMembMainForm() {
    return ShellMainWindow();
}

} // namespace

// Builds the buttons, the line and the list, then leaves the frame disabled until Load brings a
// group. LanguageChanged and UpdateButtons come last because they use the widgets made above.
TGroupMembFrame::TGroupMembFrame(QWidget* Parent) : QFrame(Parent) {
    setObjectName(QStringLiteral("GroupMembFrame"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setFixedHeight(35);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(7);
    SelectBtn = GroupMembButton(bar, "SelectBtn");
    AddBtn = GroupMembButton(bar, "AddBtn");
    EditBtn = GroupMembButton(bar, "EditBtn");
    RemoveBtn = GroupMembButton(bar, "RemoveBtn");
    for (QToolButton* b : {SelectBtn, AddBtn, EditBtn, RemoveBtn}) row->addWidget(b);
    row->addStretch(1);
    outer->addWidget(bar);
    // The line 36 px from the top.
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Shape1"));
    line->setFixedHeight(1);
    // A plain widget paints its Window colour only with this on. The palette below sets that
    // colour to Shadow, which is what makes the line visible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Shadow));
    line->setPalette(pal);
    outer->addWidget(line);
    ContactsLB = new QListWidget(this);
    ContactsLB->setObjectName(QStringLiteral("ContactsLB"));
    ContactsLB->setFrameShape(QFrame::NoFrame);
    ContactsLB->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ContactsLB->setUniformItemSizes(true);
    // The list does not take ownership of a delegate, so the delegate gets the list as its parent
    // and goes with it.
    ContactsLB->setItemDelegate(new TGroupMemberDelegate(ContactsLB));
    ContactsLB->setContentsMargins(4, 4, 4, 4);
    ContactsLB->setMouseTracking(true);
    // Mouse moves arrive at the viewport, not at the list. Without tracking there, they would come
    // only while a button is pressed and the hints would not follow the pointer.
    ContactsLB->viewport()->setMouseTracking(true);
    ContactsLB->viewport()->installEventFilter(this);
    outer->addWidget(ContactsLB, 1);

    connect(SelectBtn, &QToolButton::clicked, this, [this] { SelectBtnClick(); });
    connect(AddBtn, &QToolButton::clicked, this, [this] { AddBtnClick(); });
    connect(EditBtn, &QToolButton::clicked, this, [this] { EditBtnClick(); });
    connect(RemoveBtn, &QToolButton::clicked, this, [this] { RemoveBtnClick(); });
    connect(ContactsLB, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(ContactsLB, &QListWidget::itemDoubleClicked, this, [this] { EditBtnClick(); });
    setEnabled(false);
    LanguageChanged();
    UpdateButtons();
}

TGroupMembFrame::~TGroupMembFrame() = default;

void TGroupMembFrame::Load(TContactGroup* Group, bool StoreInDB) {
    // The font is set before LanguageChanged, which measures the captions to set the button
    // widths.
    setFont(DefaultFormFont());
    FGroup = Group;
    FStoreInDB = StoreInDB;
    FReadOnly = !Group || Group->GetReadOnly();
    setEnabled(Group != nullptr);
    // The view is made once, from the database of the first group, and used again by later calls
    // until Done frees it. A null group makes no view, and it leaves the frame disabled and
    // read-only.
    if (!FView && Group) FView = std::make_unique<TContactView>(Group->DB(), false, false);
    LanguageChanged();
    Fill();
}

// The entries go first because they point at contacts in the view that is freed next. FGroup is
// left as it is, and a later Load makes a new view.
void TGroupMembFrame::Done() {
    ContactsLB->clear();
    FView.reset();
}

void TGroupMembFrame::LanguageChanged() {
    SelectBtn->setText(GetLangStr(630));
    AddBtn->setText(GetLangStr(631));
    EditBtn->setText(GetLangStr(20));
    RemoveBtn->setText(GetLangStr(632));
    // The widths are fixed, so they must be set again whenever a caption changes: a caption 40 px
    // wide gets a button of 40 plus the scaled 10.
    for (QToolButton* b : {SelectBtn, AddBtn, EditBtn, RemoveBtn})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + ScaleByDPI(10));
    UpdateTabCaption();
}

// Changes the mode without reloading. The commands test FReadOnly themselves, so it holds for
// direct calls too, not just for the buttons.
void TGroupMembFrame::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    FReadOnly = Value;
    UpdateButtons();
}

// ---- filling -----------------------------------------------------------------------------------

void TGroupMembFrame::Fill() {
    // The entries are dropped before the view loads, as they point at contacts of the previous
    // load. The hint row is forgotten with them, because the same row may now show another contact
    // and would otherwise keep the old text.
    ContactsLB->clear();
    FHintIndex = -1;
    FHintText.clear();
    if (FView) {
        FView->Load(0);
        TContactList& contacts = FView->Contacts();
        // Loads the members by their ids joined with commas, such as "12,15". Members that this
        // load does not yield get no entry but stay in the group.
        if (FGroup) contacts.Load(FGroup->GetContacts().join(u','));
        else contacts.Clear();
        FView->Sort();
        // Pointers are sorted here, not the view's own list, so that list keeps its order.
        std::vector<TContact*> rows;
        rows.reserve(size_t(contacts.Count()));
        for (qsizetype i = 0; i < contacts.Count(); ++i) rows.push_back(contacts.Get(i));
        // The list is alphabetical by name in the user's language.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The sort is stable: "anna" and "Anna" compare as equal and stay in the order FView->Sort
        // gave them.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](TContact* A, TContact* B) { return collator.compare(A->Subject(), B->Subject()) < 0; });
        for (TContact* contact : rows) {
            // Passing the list to the constructor appends the entry and makes the list its owner.
            auto* item = new QListWidgetItem(contact->Subject(), ContactsLB);
            item->setData(MemberContactRole, QVariant::fromValue(static_cast<void*>(contact)));
        }
    }
    UpdateButtons();
    UpdateTabCaption();
}

TContact* TGroupMembFrame::ContactAt(int Row) const {
    const QListWidgetItem* item = ContactsLB->item(Row);
    // QListWidget answers null for a row out of range, so a bad row gives null here too.
    return item ? static_cast<TContact*>(item->data(MemberContactRole).value<void*>()) : nullptr;
}

void TGroupMembFrame::UpdateButtons() {
    SelectBtn->setEnabled(!FReadOnly);
    AddBtn->setEnabled(!FReadOnly);
    // Opening and removing need a selection. Opening is also barred in read-only mode, and
    // EditBtnClick makes the same test.
    const bool any = !ContactsLB->selectedItems().isEmpty();
    EditBtn->setEnabled(!FReadOnly && any);
    RemoveBtn->setEnabled(!FReadOnly && any);
}

void TGroupMembFrame::UpdateTabCaption() {
    // The page holding the frame carries its tab's caption as window title.
    QWidget* sheet = parentWidget();
    // A negative tag on the page is the number of its caption text with the sign turned: -640
    // means text 640. A page with a tag of zero or more keeps its title.
    if (!sheet || TagOf(sheet) >= 0) return;
    QString caption = GetLangStr(-TagOf(sheet));
    // With three entries the caption ends in " (3)". The number counts listed entries, so it can
    // be lower than the group's member count, and an empty list shows no number.
    if (FGroup && ContactsLB->count() > 0) caption += QStringLiteral(" (%1)").arg(ContactsLB->count());
    sheet->setWindowTitle(caption);
}

// The common end of the commands that change the members. The group is stored first, then the list
// is filled again, so the owner's callback finds both up to date. Contact pointers taken from the
// list before this call must not be used after it.
void TGroupMembFrame::MemberChanged() {
    if (FStoreInDB && FGroup) FGroup->Store(false);
    Fill();
    if (FOnDataChange) FOnDataChange();
}

// ---- commands ----------------------------------------------------------------------------------

void TGroupMembFrame::SelectBtnClick() {
    if (!FGroup || FReadOnly) return;
    // The ids are kept twice: as text to hand to the picker as the present choice, and as a set to
    // tell later which members the user could see.
    QStringList listed;
    std::unordered_set<qint64> shown;
    for (int row = 0; row < ContactsLB->count(); ++row)
        if (TContact* contact = ContactAt(row)) {
            listed << QString::number(contact->idItem());
            shown.insert(contact->idItem());
        }
    QString ids = listed.join(u',');
    const QString caption = GetLangStr(640);
    TDB& db = FGroup->DB();
    // The ids go in as the present choice and are read back as the new one. Cancelling leaves the
    // group untouched.
    const bool ok = SelectContacts(db, caption, ids, false, false);
    if (!ok) return;
    // The members the frame could not list stay: the picker offers only
    // what it lists too, so they were never the user's to drop.
    std::unordered_set<qint64> wanted;
    // Text that is not a number turns into 0 here, which the adding loop skips.
    for (const QString& id : ids.split(u',', Qt::SkipEmptyParts)) wanted.insert(id.trimmed().toLongLong());
    // This copy lets the loop run undisturbed while members are deleted, and it serves below to
    // see whether anything changed.
    const QStringList before = FGroup->GetContacts();
    for (const QString& id : before) {
        const qint64 member = id.toLongLong();
        // Say the members are 1, 2 and 3, with 3 not listed, and the picker returns 1 and 4. Then
        // 2 goes because it was shown and is not wanted, 3 stays because it was not shown, and 4
        // is added.
        if (shown.count(member) && !wanted.count(member)) FGroup->DeleteContact(id);
    }
    for (const qint64 id : wanted)
        if (id != 0) FGroup->AddContact(QString::number(id));
    // With the same members as before, the list is just filled again: nothing is stored and the
    // owner is not told.
    if (FGroup->GetContacts() == before) {
        Fill();
        return;
    }
    MemberChanged();
}

void TGroupMembFrame::AddBtnClick() {
    if (!FGroup || FReadOnly) return;
    TDB& db = FGroup->DB();
    qint64 id = 0;
    {
        // This list serves only to get an id for the new contact, and it is gone before the editor
        // opens. The contact joins the group only if the editor reports it as saved.
        TContactList temporary(db, false, false, false);
        id = temporary.AddNew()->idItem();
    }
    const bool saved = EditContactModal(db, id, false, false, false);
    if (!saved) return;
    FGroup->AddContact(QString::number(id));
    MemberChanged();
    // The list has been filled anew, so the new member is looked up by id. If it is not among the
    // listed contacts, nothing is selected.
    for (int row = 0; row < ContactsLB->count(); ++row)
        if (TContact* contact = ContactAt(row); contact && contact->idItem() == id) ContactsLB->item(row)->setSelected(true);
    UpdateButtons();
}

void TGroupMembFrame::EditBtnClick() {
    if (FReadOnly) return;
    QListWidgetItem* item = ContactsLB->currentItem();
    // The current entry can be unselected, for example after a Ctrl+click that took it out of the
    // selection. The first selected entry is then opened instead.
    if (!item || !item->isSelected()) {
        const QList<QListWidgetItem*> selected = ContactsLB->selectedItems();
        item = selected.isEmpty() ? nullptr : selected.first();
    }
    TContact* contact = item ? ContactAt(ContactsLB->row(item)) : nullptr;
    if (!contact) return;
    // The main window opens the contact by id, so no pointer from this list is handed on. Nothing
    // is refilled here afterwards.
    if (IMainWindow* main = GroupMembMainForm()) main->EditItem(contact->idItem(), itContact, false, QString(), nullptr);
    else ShellLog(QStringLiteral("Group members: no main window to open contact %1").arg(contact->idItem()));
}

void TGroupMembFrame::RemoveBtnClick() {
    if (!FGroup || FReadOnly) return;
    const QStringList before = FGroup->GetContacts();
    // Just the group changes in this loop. The entries stay in place until MemberChanged fills the
    // list again, so the rows and contacts looked up here remain valid throughout.
    for (QListWidgetItem* item : ContactsLB->selectedItems())
        if (TContact* contact = ContactAt(ContactsLB->row(item)))
            FGroup->DeleteContact(QString::number(contact->idItem()));
    if (FGroup->GetContacts() == before) return;
    MemberChanged();
}

// ---- hints -------------------------------------------------------------------------------------

void TGroupMembFrame::ListMouseMove(const QPoint& Pos) {
    if (Settings::Options::DisableTooltips) return;
    QListWidgetItem* item = ContactsLB->itemAt(Pos);
    if (!item) {
        HideItemHint();
        FHintIndex = -1;
        FHintText.clear();
        return;
    }
    const int row = ContactsLB->row(item);
    // The text is built when the pointer enters another row and reused while it moves within that
    // row, so small moves do not compose it again.
    if (row != FHintIndex) {
        FHintIndex = row;
        TContact* contact = ContactAt(row);
        FHintText = contact ? GetVisibleFullText(*contact) : QString();
    }
    // The hint appears 8 px right of the pointer and 16 px below it, clear of the entry's text
    // under the pointer. An empty text hides a hint left from the previous row.
    if (FHintText.isEmpty()) HideItemHint();
    else ShowItemHint(ContactsLB->viewport()->mapToGlobal(Pos + QPoint(8, 16)), FHintText);
}

bool TGroupMembFrame::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ContactsLB->viewport()) {
        // The position is relative to the viewport, which is what itemAt expects in ListMouseMove.
        if (Event->type() == QEvent::MouseMove)
            ListMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
        else if (Event->type() == QEvent::Leave) {
            HideItemHint();
            FHintIndex = -1;
            FHintText.clear();
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            UpdateButtons();
        }
    }
    // The event is passed on after the hint work, so selecting and scrolling in the list go on as
    // usual.
    return QFrame::eventFilter(Watched, Event);
}
