// The field chooser and the usage test of its deletions.
#include "modules/contacts/ContFieldsDialog.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/contacts/ContFieldDialog.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// Sections are numbered from 1, so that 0 can mean "no section" (the flat list). A section's node
// carries the tag 100 + number and its collapsed state is bit 1 << number: section 3 has tag 103
// and bit 8.
constexpr int ContFieldsSections = 5;

// Definitions that belong to the first section by their ID, whatever their kind; InSection adds
// the text fields shown at the bottom.
bool ContFieldsMainSectionID(qint32 ID) {
    return ID == 1 || ID == 2 || ID == 16 || ID == 17 || ID == 21 || ID == 77;
}

// Fields whose definitions the chooser never deletes.
bool ContFieldsUndeletable(qint32 ID) {
    // Asked twice: for the Delete button's state, which looks at the focused field, and in
    // DelBtnClick, because a multiple selection can hold such a field while the focus is on a
    // deletable one.
    return ID == 1 || ID == 2 || ID == 21 || ID == 77 || ID == 80;
}

// The head of an address block names itself as parent, its parts name the head. A definition that
// is no TContactField gives false.
bool ContFieldsIsAddressPart(const TBaseField& Field) {
    const auto* contact = dynamic_cast<const TContactField*>(&Field);
    return contact && contact->GetFieldType() == ftAddress && contact->GetidParent() != contact->idField();
}

// The definitions that move together with the one of ID: an address
// block's enabled members in list order, else the definition alone.
std::vector<qint32> ContFieldsUnit(const TBaseFieldList& Fields, qint32 ID) {
    std::vector<qint32> unit;
    const auto* contacts = dynamic_cast<const TContactFieldList*>(&Fields);
    const TContactField* head = contacts ? contacts->FindField(ID) : nullptr;
    // A part's ID does not pass this test, as its parent is another field; it would form a unit of
    // its own.
    if (head && head->GetFieldType() == ftAddress && head->GetidParent() == ID) {
        for (qsizetype i = 0; i < contacts->EnabledCount(); ++i)
            if (const TContactField* f = contacts->Get(i); f->GetFieldType() == ftAddress && f->GetidParent() == ID)
                unit.push_back(f->idField());
    }
    // Keeps the result non-empty, also for a head that is not among the enabled entries, so that
    // MoveField has at least one position to work with.
    if (unit.empty()) unit.push_back(ID);
    return unit;
}

// The section nodes' expand buttons are the main window's tree arrows
// (collapsed 0, expanded 2); the style's own without them.
class TContFieldsTree : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void drawBranches(QPainter* Painter, const QRect& Rect, const QModelIndex& Index) const override {
        const TImageList* arrows = MainImageList(TMainImageList::TreeArrowsIL);
        // Image 2 is read below, hence the minimum of three. Field rows and sections without
        // fields keep the style's own drawing.
        if (!arrows || arrows->Count() < 3 || Index.parent().isValid() || !model()->hasChildren(Index)) {
            QTreeView::drawBranches(Painter, Rect, Index);
            return;
        }
        // Centres the arrow in the indentation column at the right of Rect. With indentation 12, a
        // right edge of 11 and an arrow 8 wide, x is 11 - 12 + 2 = 1. An arrow wider than the
        // column could start left of Rect, which the std::max below prevents.
        const int x = Rect.right() - indentation() + (indentation() - arrows->Width()) / 2;
        const int y = Rect.top() + (Rect.height() - arrows->Height()) / 2;
        DrawImageAdaptive(*Painter, arrows, isExpanded(Index) ? 2 : 0, std::max(Rect.left(), x), y);
    }
};

} // namespace

TContFieldsDialog::TContFieldsDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("ContFieldsDialog"));
    auto* top = new QHBoxLayout(this);
    FieldsVT = new TContFieldsTree(this);
    FieldsVT->setObjectName(QStringLiteral("FieldsVT"));
    FieldsVT->setHeaderHidden(true);
    FieldsVT->setIndentation(12);
    // Delete works on the whole selection, while Edit and the moves work on the current node.
    FieldsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FieldsVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click opens the field's dialog instead; on a section EditBtnClick finds no field ID
    // and returns.
    FieldsVT->setExpandsOnDoubleClick(false);
    FModel = new QStandardItemModel(this);
    FieldsVT->setModel(FModel);
    top->addWidget(FieldsVT, 1);
    auto* side = new QVBoxLayout;
    const auto button = [&](const char* Name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(Name));
        side->addWidget(b);
        return b;
    };
    AddBtn = button("AddBtn");
    EditBtn = button("EditBtn");
    DelBtn = button("DelBtn");
    UpBtn = button("UpBtn");
    DownBtn = button("DownBtn");
    side->addStretch(1);
    OKBtn = button("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = button("CancelBtn");
    top->addLayout(side);
    resize(420, 460);

    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would listen to the old one.
    connect(FieldsVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    connect(FieldsVT, &QTreeView::doubleClicked, this, [this] { EditBtnClick(); });
    // These two signals also come from setExpanded while FillTree builds the tree; FFilling tells
    // the two cases apart.
    connect(FieldsVT, &QTreeView::expanded, this, [this](const QModelIndex& Index) { SectionToggled(Index, true); });
    connect(FieldsVT, &QTreeView::collapsed, this, [this](const QModelIndex& Index) { SectionToggled(Index, false); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(UpBtn, &QPushButton::clicked, this, [this] { MoveField(-1); });
    connect(DownBtn, &QPushButton::clicked, this, [this] { MoveField(1); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

TContFieldsDialog::~TContFieldsDialog() = default;

void TContFieldsDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // Showing the dialog again must not prepare it again: that would replace the state saved for
    // Cancel with the edited list.
    if (!FPrepared) Prepare();
}

// Escape ends up here, so it puts the list back just as the Cancel button does.
void TContFieldsDialog::reject() {
    CancelBtnClick();
}

void TContFieldsDialog::Prepare() {
    if (!FFields) return;
    FPrepared = true;
    // Taken before the first change, because adding, editing and moving act on FFields at once.
    // Deletions wait in the tree and in FDeleted until OK.
    FOpened = FFields->SaveState();
    setWindowTitle(GetLangStr(624));
    AddBtn->setText(GetLangStr(46));
    EditBtn->setText(GetLangStr(605));
    DelBtn->setText(GetLangStr(607));
    UpBtn->setText(GetLangStr(43));
    DownBtn->setText(GetLangStr(44));
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    FillTree(0);
}

bool TContFieldsDialog::HasSections() const {
    const auto* contacts = dynamic_cast<const TContactFieldList*>(FFields);
    return contacts && !contacts->Group();
}

// Decides both what FillTree lists and what OKBtnClick may delete. The two must agree: a
// definition that counts as shown but has no node is deleted on OK. An address block is
// represented by its head alone.
bool TContFieldsDialog::Shown(const TBaseField& Field) const {
    return Field.Enabled() > 0 && Field.idField() != FFields->idNoteField() && !ContFieldsIsAddressPart(Field);
}

// The cast is unchecked, so this may be called only when HasSections is true. The sections
// overlap: a phone field fits 2 and also 5, which takes all kinds but addresses. FillTree resolves
// this by asking in ascending order and keeping the first match.
bool TContFieldsDialog::InSection(const TBaseField& Field, int Section) const {
    const auto& contact = static_cast<const TContactField&>(Field);
    const TFieldType kind = contact.GetFieldType();
    switch (Section) {
    case 1: return ContFieldsMainSectionID(contact.idField()) || (kind == ftText && contact.ShowAtBottom());
    case 2: return kind == ftPhone;
    case 3: return kind == ftInternet;
    case 4: return kind == ftAddress;
    default: return kind != ftAddress;
    }
}

QString TContFieldsDialog::NodeText(const TBaseField& Field, int Section) const {
    const auto* contact = dynamic_cast<const TContactField*>(&Field);
    const TFieldType kind = Field.GetFieldType();
    QString text = contact && kind == ftAddress ? contact->GetAddressName() : Field.GetName();
    // The kind is added where the place in the tree does not tell it: throughout the flat list,
    // and in sections for the kinds without a section of their own. A text field gets it in
    // section 5 but not in section 1.
    bool withKind = Section == 0;
    if (!withKind) {
        withKind = kind == ftDate || kind == ftComboBox || kind == ftYesNo || kind == ftCheckBox ||
                   kind == ftCheckList || (kind == ftText && Section != 1);
    }
    if (withKind) {
        // Internet has a text of its own here, since KindCodeOf maps it to the text kind and the
        // list entry would read the same for both.
        const QString kindName =
            kind == ftInternet ? GetLangStr(621) : GetLangStrItem(658, TContFieldDialog::KindCodeOf(kind));
        text += QStringLiteral("  (") + kindName + u')';
    }
    return text;
}

QStandardItem* TContFieldsDialog::FieldNode(const TBaseField& Field, int Section) const {
    auto* node = new QStandardItem(NodeText(Field, Section));
    // Tag 0 marks a field node. The other methods test it before they trust FieldIDRole, which
    // section nodes do not set.
    node->setData(0, NodeTagRole);
    node->setData(Field.idField(), FieldIDRole);
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return node;
}

void TContFieldsDialog::FillTree(qint32 FocusID) {
    if (!FFields) return;
    // Has to be read before the model is cleared, which drops the current node. With 0 the focus
    // therefore stays on the field that had it.
    if (FocusID == 0) FocusID = FocusedFieldID();
    FFilling = true;
    FModel->clear();
    QStandardItem* root = FModel->invisibleRootItem();
    QModelIndex focus;
    QSet<qint32> listed;
    const bool sections = HasSections();
    FieldsVT->setRootIsDecorated(sections);
    if (sections) {
        static const int titles[ContFieldsSections] = {1404, 620, 621, 622, 623};
        const int collapsed = Settings::Contacts::FieldsEditCollapsedSections;
        for (int n = 1; n <= ContFieldsSections; ++n) {
            auto* section = new QStandardItem(GetLangStr(titles[n - 1]));
            section->setData(100 + n, NodeTagRole);
            // Drawn greyed; it still expands and takes the focus.
            section->setFlags(Qt::ItemIsEnabled);
            section->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
            // Nodes are added in list order, so neighbours in a section are in the same order in
            // FFields, though other fields may lie between them. MoveField builds on this.
            for (qsizetype i = 0; i < FFields->EnabledCount(); ++i) {
                const TBaseField& field = *FFields->Get(i);
                if (!Shown(field) || FDeleted.contains(field.idField()) || listed.contains(field.idField()) ||
                    !InSection(field, n))
                    continue;
                section->appendRow(FieldNode(field, n));
                listed.insert(field.idField());
            }
            root->appendRow(section);
            // Comes after appendRow, as the section has no valid index before it is in the model.
            // A stored value of 8 leaves section 3 collapsed and the others open.
            FieldsVT->setExpanded(section->index(), !(collapsed & (1 << n)));
        }
    } else {
        for (qsizetype i = 0; i < FFields->EnabledCount(); ++i) {
            const TBaseField& field = *FFields->Get(i);
            if (!Shown(field) || FDeleted.contains(field.idField())) continue;
            root->appendRow(FieldNode(field, 0));
        }
    }
    if (FocusID != 0) {
        const QModelIndexList found = FModel->match(FModel->index(0, 0), FieldIDRole, FocusID, 1,
                                                    Qt::MatchExactly | Qt::MatchRecursive);
        // Without a match, for instance when the field is no longer shown, no node becomes current
        // and UpdateButtons disables the field buttons.
        if (!found.isEmpty()) focus = found.first();
    }
    // Switched off before the focus is set: scrolling to a field in a collapsed section opens that
    // section, and SectionToggled then records it as open.
    FFilling = false;
    if (focus.isValid()) {
        FieldsVT->setCurrentIndex(focus);
        FieldsVT->scrollTo(focus, QAbstractItemView::PositionAtCenter);
        FieldsVT->selectionModel()->select(focus, QItemSelectionModel::ClearAndSelect);
    }
    // The call to UpdateButtons after this is needed even without a focus node, because resetting
    // the model clears the current index without a currentChanged signal.
    FieldsVT->setFocus();
    UpdateButtons();
}

void TContFieldsDialog::SectionToggled(const QModelIndex& Index, bool Expanded) {
    if (FFilling) return;
    const int tag = Index.data(NodeTagRole).toInt();
    if (tag <= 100) return;
    const int bit = 1 << (tag - 100);
    const int bits = Settings::Contacts::FieldsEditCollapsedSections;
    // Changes one section's bit and keeps the rest: collapsing section 3 turns 4 into 12,
    // expanding it again gives 4. This setting is not part of what Cancel restores.
    Settings::Contacts::FieldsEditCollapsedSections = Expanded ? bits & ~bit : bits | bit;
}

// Returns 0 for no current node and for a section, which callers take as "no field".
qint32 TContFieldsDialog::FocusedFieldID() const {
    const QModelIndex current = FieldsVT->currentIndex();
    if (!current.isValid() || current.data(NodeTagRole).toInt() != 0) return 0;
    return current.data(FieldIDRole).toInt();
}

int TContFieldsDialog::FocusedSection() const {
    QModelIndex node = FieldsVT->currentIndex();
    // A field answers with its parent's section. In the flat list the parent is invalid and the
    // result is 0.
    if (node.isValid() && node.data(NodeTagRole).toInt() == 0) node = node.parent();
    const int tag = node.isValid() ? node.data(NodeTagRole).toInt() : 0;
    return tag > 100 ? tag - 100 : 0;
}

void TContFieldsDialog::UpdateButtons() {
    const QModelIndex current = FieldsVT->currentIndex();
    const qint32 id = FocusedFieldID();
    const bool edit = id != 0;
    EditBtn->setEnabled(edit);
    DelBtn->setEnabled(edit && !ContFieldsUndeletable(id));
    UpBtn->setEnabled(edit && current.row() > 0);
    // Rows are counted under the node's own parent, as a field moves only within its section. With
    // four rows, row 3 is the last and cannot go down.
    DownBtn->setEnabled(edit && current.row() < FModel->rowCount(current.parent()) - 1);
}

void TContFieldsDialog::AddBtnClick() {
    if (!FFields) return;
    int preset = -1;
    // The presets are those of ExecuteContFieldDialog. Section 5 and the flat list leave -1, any
    // kind.
    switch (FocusedSection()) {
    case 1: preset = -2; break;
    case 2: preset = ftPhone; break;
    case 3: preset = ftInternet; break;
    case 4: preset = ftAddress; break;
    default: break;
    }
    int index = -1;
    if (!ExecuteContFieldDialog(this, *FFields, index, preset) || index < 0 || index >= FFields->Count()) return;
    const qint32 id = FFields->Get(index)->idField();
    // The dialog may return a definition that was deleted earlier in this session. If its ID
    // stayed in FDeleted, FillTree would skip it and OK would delete it for want of a node.
    FDeleted.remove(id);
    FillTree(id);
}

void TContFieldsDialog::EditBtnClick() {
    const qint32 id = FocusedFieldID();
    if (!FFields || id == 0) return;
    // Looked up anew each time, since moves and additions change positions while the ID stays.
    int index = int(FFields->IndexOfField(id, false));
    if (index < 0 || !ExecuteContFieldDialog(this, *FFields, index, -1)) return;
    // The tree is rebuilt because a new kind can put the field in another section, or a new name
    // change its text.
    FillTree(id);
}

void TContFieldsDialog::DelBtnClick() {
    if (!FFields || FocusedFieldID() == 0) return;
    // Persistent, because each removal below shifts the rows after it and plain indexes would then
    // point at other fields.
    QList<QPersistentModelIndex> nodes;
    for (const QModelIndex& index : FieldsVT->selectionModel()->selectedRows())
        if (index.data(NodeTagRole).toInt() == 0 && !ContFieldsUndeletable(index.data(FieldIDRole).toInt()))
            nodes << QPersistentModelIndex(index);
    if (nodes.isEmpty()) return;
    const auto ask = [this](int Text) {
        return ShowMessageBoxOwned(this, GetLangStr(Text), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    // With a server name the question is asked without looking at any values.
    if (!ExtractDBServer(FFields->DB().DatabaseName()).isEmpty()) {
        // Others may hold values the local test cannot see.
        if (!ask(614)) return;
    } else {
        // One object for all nodes, so that the items are loaded once. The first field in use
        // raises the question, and a yes covers the whole selection.
        TFieldUsage usage(*FFields);
        for (const QPersistentModelIndex& node : nodes) {
            if (usage.IsFieldUnused(node.data(FieldIDRole).toInt())) continue;
            if (!ask(615)) return;
            break;
        }
    }
    for (const QPersistentModelIndex& node : nodes) {
        if (!node.isValid()) continue;
        // The definition itself stays in FFields until OK; FDeleted keeps a later FillTree from
        // listing it again.
        FDeleted.insert(node.data(FieldIDRole).toInt());
        FModel->removeRow(node.row(), node.parent());
    }
    UpdateButtons();
}

void TContFieldsDialog::MoveField(int Delta) {
    const QModelIndex current = FieldsVT->currentIndex();
    const qint32 id = FocusedFieldID();
    if (!FFields || id == 0) return;
    // A sibling has the same parent, so the move ends at the section's edge. It is the neighbour
    // in the tree, which can be several positions away in FFields.
    const QModelIndex sibling = current.sibling(current.row() + Delta, 0);
    if (!sibling.isValid()) return;
    const std::vector<qint32> unit = ContFieldsUnit(*FFields, id);
    const std::vector<qint32> other = ContFieldsUnit(*FFields, sibling.data(FieldIDRole).toInt());
    const auto position = [this](qint32 ID) { return FFields->IndexOfField(ID, false); };
    if (Delta < 0) {
        // Moving up puts the unit before the first member of the neighbour's unit, in its own
        // order. With X at 0 and a block H, P at 1 and 2, the target is 0: H goes to 0, P to 1,
        // and X ends at 2. Positions are looked up for each step because the previous move shifted
        // them.
        qsizetype target = FFields->Count();
        for (const qint32 o : other) target = std::min(target, position(o));
        for (size_t k = 0; k < unit.size(); ++k) FFields->MoveField(position(unit[k]), target + qsizetype(k));
    } else {
        // Moving down works from the last member back. With H, P at 0 and 1 and X at 2, the target
        // is 2: P goes to 2, giving X at 1, then H goes to 2 - 1 = 1, giving X, H, P. Starting
        // with H would shift the members still to be moved.
        qsizetype target = -1;
        for (const qint32 o : other) target = std::max(target, position(o));
        for (size_t k = unit.size(); k-- > 0;) {
            const qsizetype to = k + 1 < unit.size() ? position(unit[k + 1]) - 1 : target;
            FFields->MoveField(position(unit[k]), to);
        }
    }
    // The node follows its definition.
    const int row = current.row();
    QStandardItem* parent = current.parent().isValid() ? FModel->itemFromIndex(current.parent())
                                                      : FModel->invisibleRootItem();
    const QList<QStandardItem*> taken = parent->takeRow(row);
    // The row is already taken out, so row + Delta fits both ways: a node from row 2 going down
    // goes in at 3, behind the old row 3, which has become row 2.
    parent->insertRow(row + Delta, taken);
    const QModelIndex moved = FModel->indexFromItem(taken.first());
    // Taking the row out moved the current index to another node; it is set back so that repeated
    // clicks keep moving the same field.
    FieldsVT->setCurrentIndex(moved);
    FieldsVT->selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect);
    UpdateButtons();
}

void TContFieldsDialog::OKBtnClick() {
    if (!FFields || FFinished) return;
    // What remains in the tree decides what is kept. Sections have a tag other than 0 and are
    // passed over, but their children are visited.
    QSet<qint32> present;
    const std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& Parent) {
        for (int r = 0; r < FModel->rowCount(Parent); ++r) {
            const QModelIndex node = FModel->index(r, 0, Parent);
            if (node.data(NodeTagRole).toInt() == 0) present.insert(node.data(FieldIDRole).toInt());
            collect(node);
        }
    };
    collect(QModelIndex());
    // Collected first: a block head takes its parts along.
    QList<qint32> gone;
    for (qsizetype i = FFields->Count() - 1; i >= 0; --i) {
        const TBaseField& field = *FFields->Get(i);
        // The Shown test protects definitions that have no node by design: switched-off ones, the
        // note field and address parts. Without it they would count as deleted.
        if (Shown(field) && !present.contains(field.idField())) gone << field.idField();
    }
    for (const qint32 id : gone) FFields->DeleteField(id, false, false);
    // Done after the deletions, so that the indexes run from 0 without gaps in the order the moves
    // produced.
    for (qsizetype i = 0; i < FFields->Count(); ++i) FFields->Get(i)->SetIndex(qint32(i));
    FFinished = true;
    done(mrOk);
}

void TContFieldsDialog::CancelBtnClick() {
    // FOpened is filled by Prepare, so without it there is nothing to restore; after OK the
    // accepted changes must stay.
    if (FFields && FPrepared && !FFinished) FFields->RestoreState(FOpened);
    FFinished = true;
    // Ends the dialog through done, as reject would lead back into this method.
    TParentModalForm::done(mrCancel);
}

bool ExecuteContFieldsDialog(QWidget* Owner, TBaseFieldList& Fields) {
    TContFieldsDialog dlg(Owner);
    dlg.FFields = &Fields;
    return dlg.ShowParentModal() == mrOk;
}

// ---- usage of fields ------------------------------------------------------------------------

TFieldUsage::TFieldUsage(TBaseFieldList& Fields) : FFields(Fields) {}

TFieldUsage::~TFieldUsage() = default;

void TFieldUsage::Load() {
    FLoaded = true;
    ++FLoads;
    // The items are read from the main database if there is one, otherwise from the database of
    // the field list.
    TDB* main = MainDatabase();
    TDB& db = main ? *main : FFields.DB();
    // A list of neither type leaves both item lists null, and IsFieldUnused then answers true.
    if (const auto* contacts = dynamic_cast<const TContactFieldList*>(&FFields)) {
        FContacts = std::make_unique<TContactList>(db, contacts->Group(), false, false);
        FContacts->LoadAll();
    } else if (dynamic_cast<const TTaskFieldList*>(&FFields)) {
        FToDos = std::make_unique<TToDoList>(db);
        FToDos->LoadAll();
    }
}

bool TFieldUsage::IsFieldUnused(qint32 idField) {
    // The first question loads all items and later ones reuse them, so changes made to the items
    // in between are not seen.
    if (!FLoaded) Load();
    if (FContacts) {
        // The stored definitions, not the caller's edited ones.
        const TContactFieldList& stored = FContacts->Fields();
        const TContactField* field = stored.FindField(idField);
        // A field added in the dialog and not yet stored ends here: no stored item can hold a
        // value for it.
        if (!field || stored.IndexOfField(idField, true) < 0) return true;
        std::vector<qint32> ids{idField};
        // For an address block the question covers all its enabled members. The head has itself as
        // parent and is thus collected again by the loop.
        if (field->GetFieldType() == ftAddress && field->GetidParent() == idField) {
            ids.clear();
            for (qsizetype i = 0; i < stored.EnabledCount(); ++i)
                if (const TContactField* part = stored.Get(i);
                    part->GetFieldType() == ftAddress && part->GetidParent() == idField)
                    ids.push_back(part->idField());
        }
        // The first non-empty value settles the answer; a field in no use costs a pass over all
        // contacts.
        for (qsizetype c = 0; c < FContacts->Count(); ++c)
            for (const qint32 id : ids)
                if (!FContacts->Get(c)->GetFieldByID(id).isEmpty()) return false;
        return true;
    }
    if (FToDos) {
        if (FToDos->Fields().IndexOfField(idField, true) < 0) return true;
        for (qsizetype i = 0; i < FToDos->Count(); ++i)
            if (!FToDos->Get(i)->GetFieldByID(idField).isEmpty()) return false;
    }
    return true;
}

// Loads all items for a single answer. For several fields keep one TFieldUsage, as DelBtnClick
// does.
bool IsFieldUnused(TBaseFieldList& Fields, qint32 idField) {
    return TFieldUsage(Fields).IsFieldUnused(idField);
}
