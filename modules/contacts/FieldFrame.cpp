// The field frame: a column of field rows with titles, editors and remove
// buttons, and the add-field menu.
#include "modules/contacts/FieldFrame.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// LayoutRow leaves the row's height under this name on the row widget, and RowHeightOf reads it
// back.
constexpr char RowHeightProperty[] = "vexaFieldRowHeight";
// With FAlignNone set, the row of this field takes the height the other rows leave over.
constexpr int NotesFieldID = 99;

// Entries with these IDs get no visible remove button. The check sits in LayoutRow; RemoveBtnClick
// itself does not repeat it.
bool NeverRemovable(int ID) {
    return ID == 1 || ID == 2 || ID == 3 || ID == 5 || ID == 21;
}

} // namespace

// ---- TFFField -------------------------------------------------------------------------------

TFFField::~TFFField() {
    // The editor goes before the row. Deleting a child widget takes it out of its parent, so
    // deleting the row afterwards does not reach the editor a second time.
    FreeEditor();
    delete FOwner.data();
}

void TFFField::FreeEditor() {
    delete EditControl.data();
    EditControl = nullptr;
}

// Moves this entry to position Value, counted in the finished list: in A B C D, moving A to 2
// gives B C A D. A value outside the list changes nothing. The rows on screen follow at the next
// UpdateView.
void TFFField::SetIndex(int Value) {
    std::vector<std::unique_ptr<TFFField>>& list = Frame->FFields;
    if (Value < 0 || Value >= int(list.size())) return;
    const auto at = std::find_if(list.begin(), list.end(), [this](const auto& F) { return F.get() == this; });
    if (at == list.end()) return;
    // The entry is taken out of its slot before the slot is erased. Otherwise erase would destroy
    // the very object this method runs on.
    std::unique_ptr<TFFField> self = std::move(*at);
    list.erase(at);
    list.insert(list.begin() + Value, std::move(self));
}

// ---- TFieldFrame ----------------------------------------------------------------------------

TFieldFrame::TFieldFrame(QWidget* Parent) : QWidget(Parent), FFieldTitlesWidth(ScaleByDPI(150)) {
    setObjectName(QStringLiteral("FieldFrame"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TitlePNL = new QWidget(this);
    TitlePNL->setObjectName(QStringLiteral("TitlePNL"));
    TitlePNL->setFixedHeight(ScaleByDPI(28));
    auto* title = new QHBoxLayout(TitlePNL);
    title->setContentsMargins(0, 0, 0, 0);
    CollBTN = new QToolButton(TitlePNL);
    CollBTN->setObjectName(QStringLiteral("CollBTN"));
    CollBTN->setAutoRaise(true);
    CollBTN->setArrowType(Qt::DownArrow);
    CollBTN->setFixedWidth(ScaleByDPI(20));
    CollBTN->hide();
    connect(CollBTN, &QToolButton::clicked, this, [this] { SetCollapsed(!FCollapsed); });
    TitleLBL = new QLabel(TitlePNL);
    TitleLBL->setObjectName(QStringLiteral("TitleLBL"));
    TitleLBL->setContentsMargins(ScaleByDPI(20), 0, 0, 0);
    QFont bold = TitleLBL->font();
    bold.setBold(true);
    TitleLBL->setFont(bold);
    title->addWidget(CollBTN);
    title->addWidget(TitleLBL, 1);
    TitlePNL->hide();
    outer->addWidget(TitlePNL);

    ContentPNL = new QWidget(this);
    ContentPNL->setObjectName(QStringLiteral("ContentPNL"));
    FRows = new QVBoxLayout(ContentPNL);
    FRows->setContentsMargins(ScaleByDPI(18), ScaleByDPI(12), 0, 0);
    FRows->setSpacing(0);
    AddFieldPNL = new QWidget(ContentPNL);
    AddFieldPNL->setObjectName(QStringLiteral("AddFieldPNL"));
    AddFieldPNL->setFixedHeight(ScaleByDPI(26));
    auto* add = new QHBoxLayout(AddFieldPNL);
    add->setContentsMargins(0, 0, 0, 0);
    AddFieldBTN = new QToolButton(AddFieldPNL);
    AddFieldBTN->setObjectName(QStringLiteral("AddFieldBTN"));
    AddFieldBTN->setAutoRaise(true);
    AddFieldBTN->setToolButtonStyle(Qt::ToolButtonTextOnly);
    add->addWidget(AddFieldBTN);
    add->addStretch(1);
    connect(AddFieldBTN, &QToolButton::clicked, this, [this] { AddFieldBTNClick(); });
    FRows->addWidget(AddFieldPNL);
    outer->addWidget(ContentPNL, 1);

    FieldsPM = new QMenu(this);
    FieldsPM->setObjectName(QStringLiteral("FieldsPM"));
    LanguageChanged();
}

TFieldFrame::~TFieldFrame() {
    // The entries delete their rows and editors here, while the panels holding them still exist;
    // the base class removes the remaining child widgets afterwards.
    FFields.clear();
}

void TFieldFrame::LanguageChanged() {
    // A button with this property set carries a caption of its own, which a language change must
    // not overwrite.
    if (AddFieldBTN->property("vexaOwnCaption").toBool()) return;
    AddFieldBTN->setText(QStringLiteral("+ ") + GetLangStr(625));
}

QLineEdit* TFieldFrame::NewEdit(const QString& Hint, const QString& Value) {
    // The edit starts without a parent. LayoutRow puts it into the row's editor panel; until then
    // it is freed through its entry.
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("FieldEdit"));
    edit->setPlaceholderText(Hint);
    edit->setText(Value);
    return edit;
}

// Appends an entry and takes over EditControl. No row is built yet, so UpdateView must follow
// before the field appears. A visible entry passed without an editor gets an empty line edit.
TFFField* TFieldFrame::AddField(int ID, int ParentID, const QString& Title, bool Visible, const QString& Hint,
                                QWidget* EditControl) {
    auto field = std::make_unique<TFFField>(*this);
    field->ID = ID;
    field->ParentID = ParentID;
    field->Title = Title;
    field->Visible = Visible;
    field->Hint = Hint;
    if (Visible) {
        if (!EditControl) EditControl = NewEdit(Hint, QString());
        field->EditControl = EditControl;
    } else {
        // A hidden entry keeps no editor.
        delete EditControl;
    }
    FFields.push_back(std::move(field));
    // The list holds pointers, so this address stays valid when the list grows or SetIndex
    // reorders it, until the entry is deleted.
    return FFields.back().get();
}

TFFField* TFieldFrame::AddField(int ID, int ParentID, const QString& Title, bool Visible, const QString& Hint,
                                const QString& Value) {
    // The conditional has the type QLineEdit*, so this reaches the overload taking a widget and
    // does not call itself. For a hidden entry Value is dropped.
    return AddField(ID, ParentID, Title, Visible, Hint, Visible ? NewEdit(Hint, Value) : nullptr);
}

TFFField* TFieldFrame::AddField(int ID, const QString& Title, bool Visible, QWidget* EditControl) {
    return AddField(ID, 0, Title, Visible, QString(), EditControl);
}

TFFField* TFieldFrame::AddField(int ID, const QString& Title, bool Visible, const QString& Value) {
    return AddField(ID, 0, Title, Visible, QString(), Value);
}

void TFieldFrame::DeleteField(int Index) {
    if (Index < 0 || Index >= FieldsCount()) return;
    // Erasing the entry also deletes its row and editor, and the entries behind it move down by
    // one. Parts that name it as parent stay in the list.
    FFields.erase(FFields.begin() + Index);
}

void TFieldFrame::ClearFields() {
    FFields.clear();
}

int TFieldFrame::VisibleFieldsCount() const {
    return int(std::count_if(FFields.begin(), FFields.end(),
                             [](const auto& F) { return F->Visible && F->ParentID == 0; }));
}

int TFieldFrame::IndexFieldWithID(int ID) const {
    for (int i = 0; i < FieldsCount(); ++i)
        if (FFields[size_t(i)]->ID == ID) return i;
    return -1;
}

TFFField* TFieldFrame::FindFieldWithID(int ID) const {
    const int i = IndexFieldWithID(ID);
    return i < 0 ? nullptr : GetFields(i);
}

void TFieldFrame::SetTitle(const QString& Value) {
    if (Value == FTitle) return;
    FTitle = Value;
    TitlePNL->setVisible(!Value.isEmpty());
    QMargins m = FRows->contentsMargins();
    // The title bar takes the place of the gap above the rows. UpdateView uses this margin for the
    // minimum height, so that height follows at the next UpdateView.
    m.setTop(Value.isEmpty() ? ScaleByDPI(12) : 0);
    FRows->setContentsMargins(m);
    TitleLBL->setText(Value);
}

void TFieldFrame::SetCollapsed(bool Value) {
    FCollapsed = Value;
    CollBTN->setArrowType(Value ? Qt::RightArrow : Qt::DownArrow);
    // Only the panel is hidden; rows and editors keep their contents while collapsed.
    ContentPNL->setVisible(!Value);
}

void TFieldFrame::SetFieldTitlesWidth(int Value) {
    FFieldTitlesWidth = Value;
    UpdateView();
}

QToolButton* TFieldFrame::RemoveButtonOf(const TFFField* Field) const {
    // The button is found by the object name LayoutRow gives it, so the two names must match. The
    // answer is null until the entry has been laid out.
    return Field && Field->FOwner ? Field->FOwner->findChild<QToolButton*>(QStringLiteral("RemoveBtn")) : nullptr;
}

int TFieldFrame::RowHeightOf(const TFFField* Field) {
    return Field && Field->FOwner ? Field->FOwner->property(RowHeightProperty).toInt() : 0;
}

void TFieldFrame::RemoveStaleRows() {
    // A part, meaning an entry with a ParentID, counts as shown only while its head is in the list
    // and visible.
    auto parentShown = [this](const TFFField& F) {
        if (F.ParentID == 0) return true;
        const TFFField* parent = FindFieldWithID(F.ParentID);
        return parent && parent->Visible;
    };
    for (const auto& field : FFields) {
        if (!field->FOwner) continue;
        if (field->Visible && parentShown(*field)) continue;
        // The row is taken out and hidden but stays with its entry, so LayoutRow can use it again
        // when the field returns. Its editor is deleted, along with the text in it.
        FRows->removeWidget(field->FOwner);
        field->FOwner->hide();
        field->FreeEditor();
    }
}

// Brings the widgets in line with the list. Changes to entries, their order or the title width
// show up after this call. Painting is off while the rows are taken out and put back, so the
// half-built column is not drawn.
void TFieldFrame::UpdateView() {
    setUpdatesEnabled(false);
    // One hidden entry is enough to keep the add-field row, since its menu can bring the field
    // back.
    const bool addRow = VisibleFieldsCount() < FieldsCount() || bool(OnCustomFieldRequest);
    AddFieldPNL->setVisible(addRow);
    int y = addRow ? AddFieldPNL->height() : 0;
    RemoveStaleRows();
    // The rows in list order, each head followed by its parts; the add-field
    // row stays last.
    for (const auto& field : FFields)
        if (field->FOwner) FRows->removeWidget(field->FOwner);
    // removeWidget takes a widget out of the layout without deleting it, so the rows can be added
    // again in the order of the list.
    FRows->removeWidget(AddFieldPNL);
    for (const auto& head : FFields) {
        if (!head->Visible || head->ParentID != 0) continue;
        y += LayoutRow(*head, y);
        for (const auto& part : FFields)
            if (part->Visible && part->ParentID == head->ID) y += LayoutRow(*part, y);
    }
    FRows->addWidget(AddFieldPNL);
    const QMargins m = FRows->contentsMargins();
    // At a scale of 1, an add-field row of 26 and two rows of 29 make y 84; with a top margin of
    // 12 the minimum height is 96. A frame with FAlignNone keeps its size free.
    if (!FAlignNone) ContentPNL->setMinimumHeight(y + m.top() + m.bottom());
    setUpdatesEnabled(true);
    if (OnResize) OnResize(*this);
}

// Builds the entry's row on the first call, updates it on later ones, adds it at the end of the
// layout and returns its height. UpdateView therefore has to call it in display order, after the
// old rows were taken out.
int TFieldFrame::LayoutRow(TFFField& Field, int /*Y*/) {
    const bool fills = Field.ID == NotesFieldID && FAlignNone;
    if (!Field.FOwner) {
        auto* row = new QWidget(ContentPNL);
        row->setObjectName(QStringLiteral("FieldRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* titlePanel = new QWidget(row);
        titlePanel->setObjectName(QStringLiteral("TitlePanel"));
        auto* tl = new QVBoxLayout(titlePanel);
        tl->setContentsMargins(0, ScaleByDPI(4), ScaleByDPI(10), 0);
        auto* label = new QLabel(titlePanel);
        label->setObjectName(QStringLiteral("TitleLabel"));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        tl->addWidget(label);
        tl->addStretch(1);
        auto* editorPanel = new QWidget(row);
        editorPanel->setObjectName(QStringLiteral("EditorPanel"));
        auto* el = new QVBoxLayout(editorPanel);
        el->setSpacing(0);
        auto* removePanel = new QWidget(row);
        removePanel->setObjectName(QStringLiteral("RemovePanel"));
        removePanel->setFixedWidth(ScaleByDPI(18));
        auto* remove = new QToolButton(removePanel);
        remove->setObjectName(QStringLiteral("RemoveBtn"));
        remove->setAutoRaise(true);
        remove->setText(QStringLiteral("\u00D7"));
        remove->setGeometry(0, 0, ScaleByDPI(12), ScaleByDPI(24));
        TFFField* entry = &Field;
        // The captured pointer holds as long as the button does, because the entry deletes its row
        // in its own destructor and does not move in memory when the list is reordered.
        connect(remove, &QToolButton::clicked, this, [this, entry] { RemoveBtnClick(entry); });
        h->addWidget(titlePanel);
        h->addWidget(editorPanel, 1);
        h->addWidget(removePanel);
        Field.FOwner = row;
    }
    QWidget* row = Field.FOwner;
    // The panels are looked up by name among direct children, so a widget inside an editor that
    // has the same name is not taken for one.
    auto* titlePanel = row->findChild<QWidget*>(QStringLiteral("TitlePanel"), Qt::FindDirectChildrenOnly);
    auto* label = titlePanel->findChild<QLabel*>(QStringLiteral("TitleLabel"));
    auto* editorPanel = row->findChild<QWidget*>(QStringLiteral("EditorPanel"), Qt::FindDirectChildrenOnly);
    auto* removePanel = row->findChild<QWidget*>(QStringLiteral("RemovePanel"), Qt::FindDirectChildrenOnly);
    auto* el = static_cast<QVBoxLayout*>(editorPanel->layout());

    // The title column.
    const bool noTitle = (Field.Title.isEmpty() && Field.ParentID == 0) || fills;
    titlePanel->setFixedWidth(noTitle ? 0 : FFieldTitlesWidth);
    label->setText(Field.Title);
    label->setVisible(!Field.Title.isEmpty());

    // Only the entry's editor stays in the editor panel.
    for (QWidget* child : editorPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != Field.EditControl.data()) {
            el->removeWidget(child);
            child->setParent(nullptr);
            child->hide();
        }
    int height = ScaleByDPI(24);
    if (QWidget* editor = Field.EditControl) {
        el->setContentsMargins(0, 0, fills ? 0 : ScaleByDPI(6), fills ? ScaleByDPI(15) : ScaleByDPI(5));
        const QMargins m = el->contentsMargins();
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            // With a font height of 16 and a bottom margin of 5 the row is 16 + 8 + 5 = 29 high,
            // and the edit is fixed to the 24 left after the margin.
            height = edit->fontMetrics().height() + 8 + m.top() + m.bottom();
            edit->setFixedHeight(height - m.top() - m.bottom());
        } else if (!fills) {
            // An editor with a maximum height of its own sets the row's height by it; one without
            // a limit is measured by its size hint.
            const int own = editor->maximumHeight() < QWIDGETSIZE_MAX ? editor->maximumHeight()
                                                                      : editor->sizeHint().height();
            height = own + 5;
        }
        if (editor->parentWidget() != editorPanel) editor->setParent(editorPanel);
        if (el->indexOf(editor) < 0) el->addWidget(editor, 1);
        // Changing a widget's parent hides it, so the editor must be shown again.
        editor->show();
    }
    // The rest of the frame goes to the notes of a free-standing frame.
    if (fills) {
        row->setMinimumHeight(0);
        // An earlier layout may have fixed the row's height. Both limits are lifted, or the
        // stretch factor below would have no effect.
        row->setMaximumHeight(QWIDGETSIZE_MAX);
        FRows->addWidget(row, 1);
    } else {
        row->setFixedHeight(height);
        FRows->addWidget(row, 0);
    }
    row->setProperty(RowHeightProperty, height);
    // The panel stays shown even when its button is hidden, and its fixed width keeps the right
    // edges of all editors in line.
    removePanel->show();
    if (auto* remove = removePanel->findChild<QToolButton*>(QStringLiteral("RemoveBtn"))) {
        // Parts have no button of their own; they go when their head is removed.
        remove->setVisible(!FHideDeleteBtn && Field.ParentID == 0 && !NeverRemovable(Field.ID));
        remove->setToolTip(GetLangStr(627));
    }
    row->show();
    return height;
}

// Works on the whole window, not just this frame. Each call with false needs one with true on
// every way out, or the window stops repainting.
void TFieldFrame::RedrawOwner(bool On) {
    QWidget* owner = window();
    owner->setUpdatesEnabled(On);
    if (On) owner->update();
}

void TFieldFrame::RemoveBtnClick(TFFField* Field) {
    if (!Field) return;
    RedrawOwner(false);
    // The entry stays in the list as a hidden one, which is what lets the add-field menu offer it
    // again.
    Field->Visible = false;
    Field->FreeEditor();
    const int id = Field->ID;
    // Counting down keeps the remaining indexes valid while DeleteField shifts the later entries.
    for (int i = FieldsCount() - 1; i >= 0; --i) {
        TFFField* part = GetFields(i);
        if (part->ParentID == id && part != Field) DeleteField(i);
    }
    // At this point the editor and the parts are already gone, so a handler that needs the field's
    // text has to have it from elsewhere.
    if (OnHideField) OnHideField(Field);
    UpdateView();
    UpdateView();
    RedrawOwner(true);
}

void TFieldFrame::AddFieldBTNClick() {
    FieldsPM->clear();
    bool any = false;
    for (int i = 0; i < FieldsCount(); ++i) {
        const TFFField* field = GetFields(i);
        if (field->Visible) continue;
        QAction* item = FieldsPM->addAction(field->Title);
        // Tags are the index plus 1, which leaves 0 free for the custom field: the entry at index
        // 2 gets tag 3, and FieldMenuItemClick reads index 2 again. The list must keep its order
        // while the menu is open.
        const int tag = i + 1;
        connect(item, &QAction::triggered, this, [this, tag] { FieldMenuItemClick(tag); });
        any = true;
    }
    if (!any) {
        // With nothing hidden to choose from, the click goes straight to the custom field and no
        // menu opens.
        if (OfferNewField) FieldMenuItemClick(0);
        return;
    }
    if (OfferNewField) {
        FieldsPM->addSeparator();
        QAction* custom = FieldsPM->addAction(GetLangStr(626));
        connect(custom, &QAction::triggered, this, [this] { FieldMenuItemClick(0); });
    }
    FieldsPM->popup(QCursor::pos());
}

void TFieldFrame::FieldMenuItemClick(int Tag) {
    RedrawOwner(false);
    TFFField* field = Tag > 0 && Tag <= FieldsCount() ? GetFields(Tag - 1) : nullptr;
    // The handler runs before the field is laid out. A hidden entry has no editor and LayoutRow
    // creates none, so this is the place to give it one. A null field asks for a new custom field.
    if (OnCustomFieldRequest) OnCustomFieldRequest(*this, field);
    if (!field) {
        RedrawOwner(true);
        return;
    }
    field->Visible = true;
    UpdateView();
    UpdateView();
    RedrawOwner(true);
    // Focus is set last, once the editor sits in its row and is shown.
    if (QWidget* editor = field->EditControl; editor && editor->focusPolicy() != Qt::NoFocus) editor->setFocus();
}
