// The contact editor's main page: the seven field frames with an editor per
// shown field, how a value typed on either page reaches the contact, the
// scratch copy and the other page, the delayed copy of name fields, the
// display name, the date frames, the membership, the notes placement, the
// mouse wheel, and the events of the editors.
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/MembershDlg.h"

#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContGridParts.h"
#include "modules/contacts/ContactDialling.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/FieldFrame.h"
#include "modules/contacts/MaskedDateEdit.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemWrites.h"
#include "core/items/ModuleViews.h"
#include "core/settings/DateTimeFormats.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "modules/frames/TagEditFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Dynamic property under which an editor widget carries its field id. A widget without it reads as
// 0 through FieldIDOf, so 0 stands for "no field" throughout these methods.
constexpr char FieldIDProperty[] = "vexaFieldID";
// Checked by AddFrameEditor once per call, before anything is added. The check covers an address
// block as a whole, not each of its lines.
constexpr int MaxFrameEntries = 40;

// The fields whose typing is copied with a delay and whose change repaints the header. This set is
// narrower than InNamesFrame: field 17 sits in the names frame but is not delayed.
bool IsNameField(int ID) {
    return ID == 1 || ID == 2 || ID == 16 || ID == 21 || ID == 77;
}

// Field 17 and text fields shown at the bottom join the name fields here. FrameIndexOf asks this
// for text fields alone, so a listed id of another kind is still placed by its kind.
bool InNamesFrame(const TContactField& Field) {
    const int id = Field.idField();
    return id == 1 || id == 2 || id == 16 || id == 17 || id == 21 || id == 77 ||
           (Field.GetFieldType() == ftText && Field.ShowAtBottom());
}

// Kinds whose values travel as HTML through GetFieldByIDHTML and SetFieldByIDHTML. The other kinds
// use the plain getter and setter, so reading and writing a field must agree on this test.
bool RichKind(TFieldType Type) {
    return Type == ftText || Type == ftInternet;
}

// Gives 0 for a null control as well as for one that was never tagged, so callers can test the
// result without checking the pointer first.
int FieldIDOf(const QObject* Control) {
    return Control ? Control->property(FieldIDProperty).toInt() : 0;
}

// A label that reports clicks (the yes/no values).
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // May stay empty; a click is then ignored.
    std::function<void()> OnClick;

protected:
    // The base class handles the release first. MakeEditor disables the label of a read-only
    // contact, and the isEnabled test keeps its value from being toggled.
    void mouseReleaseEvent(QMouseEvent* Event) override {
        QLabel::mouseReleaseEvent(Event);
        if (Event->button() == Qt::LeftButton && isEnabled() && OnClick) OnClick();
    }
};

// Height of one text line in the widget's own font. Callers add 8 pixels for the border and
// padding of a one-line editor.
int EditorTextHeight(const QWidget* W) {
    return W->fontMetrics().height();
}

// The frame index of a field by its kind.
int FrameIndexOf(const TContactField& Field) {
    // 0 is names, 1 internet, 2 phones, 3 addresses and 4 everything else. A text field goes to 0
    // or 4 depending on InNamesFrame. BuildFrames, AddFrameEditor and FrameChoiceChange all rely
    // on these positions in FFieldFrames.
    switch (Field.GetFieldType()) {
    case ftInternet: return 1;
    case ftPhone: return 2;
    case ftAddress: return 3;
    case ftText: return InNamesFrame(Field) ? 0 : 4;
    default: return 4;
    }
}

// The first of the small buttons a phone or address edit carries.
QToolButton* EditButton(QLineEdit* Edit) {
    // Searches direct children only and gives null for a null edit. The update methods use the
    // null result to tell that the button has yet to be made, so each edit gets one button however
    // often its text changes.
    return Edit ? Edit->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Keeps an edit's small button at the edit's right end while the page lays
// the edit out (it is made before the edit has its width).
class TEditButtonPlacer : public QObject {
public:
    // The placer is a child of the button, so it goes away with it and Qt then drops the event
    // filter. The first placement uses whatever size the edit has now; later Resize events correct
    // it.
    TEditButtonPlacer(QLineEdit* Edit, QToolButton* Button) : QObject(Button), FButton(Button) {
        Edit->installEventFilter(this);
        Place(*Edit);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Returning false below lets the edit handle its own resize as well.
        if (Event->type() == QEvent::Resize) Place(*static_cast<QLineEdit*>(Watched));
        return false;
    }

private:
    void Place(const QLineEdit& Edit) {
        // Two pixels from the right edge and centred vertically: in an edit 200 wide and 24 high,
        // a button of 18 by 18 lands at x = 200 - 18 - 2 = 180 and y = (24 - 18) / 2 = 3.
        FButton->move(Edit.width() - FButton->width() - 2, (Edit.height() - FButton->height()) / 2);
    }
    QToolButton* FButton;
};

} // namespace

// ---- building the frames --------------------------------------------------------------------

void TContEditDialog::BuildFrames() {
    // While the flag is on, CommitFrameEditor and NameEditorChange return at once, so filling the
    // editors does not write the same values back into the contact. The earlier state is restored
    // at the end instead of forcing false, which keeps a caller's own guard in force.
    const bool guard = FDontChangeBack;
    FDontChangeBack = true;
    auto* left = static_cast<QVBoxLayout*>(LeftPan->layout());
    for (int i = 0; i < 7; ++i) {
        auto* frame = new TFieldFrame(LeftPan);
        frame->setObjectName(QStringLiteral("FieldFrame%1").arg(i));
        frame->hide();
        // Only the five field frames can take further fields. Frames 5 and 6 each hold one fixed
        // panel, so they get no caption or request handler.
        if (i < 5) {
            frame->AddFieldBTN->setProperty("vexaOwnCaption", true);
            frame->AddFieldBTN->setText(QStringLiteral("+ ") + GetLangStr(671 + i));
            frame->OnCustomFieldRequest = [this](TFieldFrame& Sender, TFFField*& Field) {
                FrameFieldRequest(Sender, Field);
            };
            // A new field needs the field definition dialog.
            frame->OfferNewField = bool(ContEditServices().FieldDialog) && !FDB->ContFieldReadOnly();
        }
        frame->OnHideField = [this](TFFField* Field) { FrameHideField(Field); };
        // All seven frames must be in the list before the first AddFrameEditor call, which returns
        // null while there are fewer.
        FFieldFrames.push_back(frame);
    }
    TContactFieldList& fields = FContacts->Fields();
    auto columnField = [&](int Column) -> TContactField* {
        // A layout column knows only the id. The definition comes from the contact field list and
        // is null when that list has no such field.
        return fields.FindField(FView->Fields().Get(Column)->idField());
    };
    const int columns = int(FView->Fields().Count());
    // Frame 0: the names, in the order of the layout.
    for (int c = 0; c < columns; ++c) {
        TContactField* field = columnField(c);
        // This pass takes text fields only. A field with one of the name ids but another kind is
        // left to the next pass, which sorts it by kind.
        if (!field || field->Enabled() != 1 || !InNamesFrame(*field) || field->GetFieldType() != ftText) continue;
        const int id = field->idField();
        // Fields 1, 2 and 21 are shown whatever the layout says; the others follow the visibility
        // of their column.
        AddFrameEditor(field, id == 1 || id == 2 || id == 21 || FView->Fields().Get(c)->Visible());
    }
    // Frames 1 to 4 by kind.
    for (int c = 0; c < columns; ++c) {
        TContactField* field = columnField(c);
        if (!field || field->Enabled() != 1) continue;
        const int id = field->idField();
        // Ids 90 to 99 are not ordinary editors. 90 and 99 get their own frames further down.
        if (id == 99 || (id >= 90 && id <= 98)) continue;
        const int at = FrameIndexOf(*field);
        if (at == 0) continue;
        // Only the field that heads an address block is passed on, because AddFrameEditor adds the
        // remaining lines itself. Passing every line would add the block repeatedly.
        if (at == 3 && field->GetidParent() != id) continue;
        // Field 5 among the internet fields and field 3 among the phones stay visible even if
        // their column is hidden.
        const bool always = (at == 1 && id == 5) || (at == 2 && id == 3);
        AddFrameEditor(field, always || FView->Fields().Get(c)->Visible());
    }
    // The fields shown always, even without a layout column.
    for (const int id : {1, 2, 21, 5, 3})
        if (!FindFrameEntry(id))
            if (TContactField* field = fields.FindField(id); field && field->Enabled() == 1) AddFrameEditor(field, true);
    if (TFieldFrame* names = FFieldFrames[0]) {
        // Puts field 16 directly behind field 2. With field 2 at 0 and field 16 at 3, the target
        // is 0 + 1 = 1. With field 16 at 0 and field 2 at 2, the target is 2, since taking 16 out
        // moves field 2 down to 1.
        const int last = names->IndexFieldWithID(2), middle = names->IndexFieldWithID(16);
        if (last >= 0 && middle >= 0 && middle != last + 1)
            names->GetFields(middle)->SetIndex(middle < last ? last : last + 1);
    }

    // Frame 5: the groups.
    MembershPan->setFixedHeight(EditorTextHeight(MembershPan) + 8);
    TFieldFrame* groups = FFieldFrames[5];
    // The existing membership panel serves as the entry's editor, so the frame machinery can show
    // it like any other field, under id 90.
    groups->AddField(90, GetLangStr(220), true, MembershPan);
    groups->SetHideDeleteBtn(true);
    // Frame 6: the notes.
    TFieldFrame* notes = FFieldFrames[6];
    notes->AddField(99, GetLangStr(226), true, NotesPan);
    notes->SetHideDeleteBtn(true);
    notes->SetAlignNone(true);
    notes->setMinimumHeight(ScaleByDPI(200));
    for (int i = 0; i < 7; ++i) {
        TFieldFrame* frame = FFieldFrames[size_t(i)];
        // Only the notes frame has a stretch factor, so it takes the spare height while the others
        // keep their natural size.
        left->addWidget(frame, i == 6 ? 1 : 0);
        frame->UpdateView();
        frame->show();
    }
    // The phone and address buttons follow the values they start with.
    for (TFieldFrame* frame : {FFieldFrames[2], FFieldFrames[3]})
        for (int i = 0; i < frame->FieldsCount(); ++i)
            if (auto* edit = qobject_cast<QLineEdit*>(frame->GetFields(i)->EditControl.data())) {
                // The texts were set before textChanged was connected, so no signal has created
                // the buttons yet; this call does. It has to wait until the entries are in their
                // frames, because the address version looks its edit up there. The guard flag
                // stops the commit inside both methods.
                if (frame == FFieldFrames[2]) UpdatePhoneDialBtn(edit);
                else UpdateAddressMapBtn(edit);
            }

    // The membership label; a new contact made in a group takes its read mask.
    if (!FCollAdr && !FContact->GetIsStored() && FidGroup != 0) {
        // Reached only for a contact not stored yet that was opened from a group. It has no stored
        // membership to read, so the name shown comes from the group's own row.
        TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select Subject,ReadAccess from GroupEditView where idContact=:P0"));
        q.Params()[0].SetAsInt64(FidGroup);
        q.ExecQuery();
        QString groupName;
        if (!q.Eof()) {
            groupName = q.Fields(0).AsUTF8String();
            // Access and the read-only state change only if the group row was found. Otherwise the
            // contact keeps its own access and the group name stays empty.
            FContact->SetAccess(quint64(q.Fields(1).AsInt64()));
            FContact->SetStatusReadOnly(false);
        }
        q.Close();
        const QString account = GetAccountName(*FDB, FContact->idAccount(), itContact);
        // When the account name equals language text 237, the prefix is dropped and the group name
        // stands alone. MembershipText applies the same rule.
        MembershLab->setText(account != GetLangStr(237) ? account + QStringLiteral(": ") + groupName
                                                         : groupName.trimmed());
    } else {
        MembershLab->setText(MembershipText());
    }
    // Loaded while the flag is still on, like the field editors.
    NotesMem->SetText(FContact->GetNotesHTML());
    // Places the notes for the present width. It must come after all frames exist and are laid
    // out, since it moves frame 6 between two layouts.
    FormResize();
    FDontChangeBack = guard;
}

// Text for a contact whose label needs no group lookup. A contact that is not stored contributes
// no group names, so with an account called "Home" the result is "Home: ".
QString TContEditDialog::MembershipText() {
    if (FCollAdr) return GetLangStr(207);
    const QString names = FContact->GetIsStored() ? FContact->GetGroupNames() : QString();
    const QString account = GetAccountName(*FDB, FContact->idAccount(), itContact);
    if (account != GetLangStr(237)) return account + QStringLiteral(": ") + names;
    return names.trimmed();
}

// Builds the widget for one field and tags it with the field id. Handlers are connected after the
// starting value is set, or use signals that only the user triggers, so creating an editor does
// not count as an edit. The widget is returned without a parent; the caller hands it to a frame.
QWidget* TContEditDialog::MakeEditor(TContactField& Field, const QString& Value) {
    const int id = Field.idField();
    const bool readOnly = FContact->GetReadOnly();
    const int lineHeight = EditorTextHeight(this) + 8;
    QWidget* editor = nullptr;
    switch (Field.GetFieldType()) {
    case ftDate: {
        auto* panel = new QWidget;
        panel->setObjectName(QStringLiteral("DatePanel"));
        panel->setFixedHeight(lineHeight);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* edit = new TMaskedDateEdit(panel);
        edit->SetEditMask(DateEditMask.Get());
        // Wide enough for a sample date in the current format, plus room for the border.
        edit->setFixedWidth(fontMetrics().horizontalAdvance(ContactDateToStr(TDateTime(1.0))) + 8 + ScaleByDPI(8));
        edit->setText(Value);
        edit->setModified(false);
        edit->setProperty(FieldIDProperty, id);
        auto* frame = new TDateFieldFrame(panel);
        // Loading happens before the two callbacks are assigned, so the initial date and reminder
        // cannot reach MainDateChanged or MainReminderChanged and mark the contact as modified.
        frame->Load(*FDB, FContact->idItem(), id, StrToContactDate(Value));
        frame->show();
        frame->OnDateChange = [this](TDateFieldFrame& Sender) { MainDateChanged(Sender); };
        frame->OnReminderChange = [this](TDateFieldFrame& Sender) { MainReminderChanged(Sender); };
        row->addWidget(edit);
        row->addWidget(frame, 1);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { FrameDateEditChange(edit); });
        edit->setEnabled(!readOnly);
        editor = panel;
        break;
    }
    case ftComboBox: {
        auto* combo = new QComboBox;
        combo->addItems(Field.Values());
        // A value missing from the list gives index -1, which leaves the combo without a selection
        // instead of showing a wrong one.
        combo->setCurrentIndex(int(Field.Values().indexOf(Value)));
        // The user's choices only; the program's index changes do not echo.
        connect(combo, &QComboBox::activated, this, [this, combo] { FrameChoiceChange(combo); });
        editor = combo;
        break;
    }
    case ftYesNo: {
        auto* label = new TClickLabel;
        label->setFixedHeight(lineHeight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const QString first = Field.Values().value(0), second = Field.Values().value(1);
        // Anything other than the first text shows the second. With the values "Yes" and "No",
        // both "No" and an empty value show "No". An empty first text is never matched, so an
        // empty value cannot select it.
        label->setText(Value == first && !first.isEmpty() ? first : second);
        label->OnClick = [this, label] { YesNoLabelClick(label); };
        editor = label;
        break;
    }
    case ftCheckBox: {
        auto* box = new QCheckBox;
        box->setFixedHeight(lineHeight);
        // The stored text itself does not matter here: any non-empty value counts as checked, an
        // empty one as unchecked.
        box->setChecked(!Value.isEmpty());
        connect(box, &QCheckBox::clicked, this, [this, box] { FrameChoiceChange(box); });
        editor = box;
        break;
    }
    case ftPhone: {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("FieldEdit"));
        edit->setFont(font());
        edit->setText(Value);
        // Keeps typed digits from running underneath the dial button at the right end.
        edit->setTextMargins(0, 0, ScaleByDPI(16) + 4, 0);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { UpdatePhoneDialBtn(edit); });
        editor = edit;
        break;
    }
    case ftCheckList: {
        auto* panel = new QWidget;
        panel->setObjectName(QStringLiteral("CheckListPanel"));
        panel->setFixedHeight(lineHeight);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(ScaleByDPI(6), 0, 1, 0);
        auto* label = new QLabel(Value, panel);
        // The object name is a contract: SyncFromGrid and EditorValue find the label inside the
        // panel by it.
        label->setObjectName(QStringLiteral("CheckListLabel"));
        auto* button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("CheckListBtn"));
        button->setText(QStringLiteral("..."));
        button->setAutoRaise(true);
        button->setFixedSize(ScaleByDPI(23), lineHeight - 2);
        // The button is what the click handler receives, so it carries the id itself in addition
        // to the panel.
        button->setProperty(FieldIDProperty, id);
        connect(button, &QToolButton::clicked, this, [this, button] { CheckListBtnClick(button); });
        row->addWidget(label, 1);
        row->addWidget(button);
        editor = panel;
        break;
    }
    default: {
        auto* rich = new TTagEditFrame;
        rich->FSingleLine = true;
        rich->setFixedHeight(lineHeight);
        QString text = Value;
        // With no display name of its own, the contact shows the one composed from the scratch
        // copy. This only fills the editor; FContact is not written here.
        if (id == 77 && text.isEmpty()) text = ComposeDisplayName(FTempContact, true);
        rich->SetText(text);
        rich->RichViewEdit()->setReadOnly(readOnly);
        // The inner text edit gets the id as well as the outer frame, because the event filter
        // sees the inner object and asks FieldIDOf about it.
        rich->RichViewEdit()->setProperty(FieldIDProperty, id);
        rich->RichViewEdit()->installEventFilter(this);
        // Only name fields react to typing, through NameEditorChange. Other fields with this
        // editor reach the contact when the editor is left.
        connect(rich->RichViewEdit(), &QTextEdit::textChanged, this, [this, rich] { NameEditorChange(rich); });
        rich->OnExit = [this](TTagEditFrame* Sender) { FrameTextEditorExit(Sender); };
        rich->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { InputTag(Tag); };
        editor = rich;
        break;
    }
    }
    editor->setProperty(FieldIDProperty, id);
    // Tag editors were made read-only above, so they stay enabled for a read-only contact. In a
    // date panel only the edit was disabled, and the date frame beside it is left as it is.
    if (!dynamic_cast<TTagEditFrame*>(editor) && Field.GetFieldType() != ftDate) editor->setEnabled(!readOnly);
    return editor;
}

// Adds the entry for a field, or for a whole address block, to the frame of its kind. Gives null
// when there is no field, the frames are not built yet or the frame is full; for an address it
// gives the head line. Both BuildFrames and SyncFromGrid use it.
TFFField* TContEditDialog::AddFrameEditor(TContactField* Field, bool Visible) {
    if (!Field || FFieldFrames.size() < 7) return nullptr;
    TFieldFrame* frame = FFieldFrames[size_t(FrameIndexOf(*Field))];
    if (frame->FieldsCount() >= MaxFrameEntries) return nullptr;
    const int id = Field->idField();
    // The editors of the plain kinds show the plain value (yes/no as its
    // text, a date in the short date format the mask takes).
    QString value = RichKind(Field->GetFieldType()) ? FContact->GetFieldByIDHTML(id) : FContact->GetFieldByID(id);
    // Parsing and formatting again brings the stored date into the form the mask expects.
    if (Field->GetFieldType() == ftDate) value = ContactDateToStr(StrToContactDate(value));
    if (Field->GetFieldType() != ftAddress) {
        // A hidden entry is registered without an editor. Code that works with entries must
        // therefore test EditControl before using it.
        TFFField* entry =
            frame->AddField(id, Field->GetName(), Visible, Visible ? MakeEditor(*Field, value) : nullptr);
        if (id == 16)
            if (const int last = frame->IndexFieldWithID(2); last >= 0) {
                // Repeats the placing behind field 2 because this method also runs after the page
                // is built, when a value typed in the grid brings in field 16.
                const int self = frame->IndexFieldWithID(16);
                entry->SetIndex(self < last ? last : last + 1);
            }
        // MakeEditor loaded the reminder from the database. If the grid already has a date frame
        // for this field, its state is taken instead, so a reminder changed there but not yet
        // saved also shows here.
        if (Field->GetFieldType() == ftDate && entry->EditControl)
            if (TDateFieldFrame* grid = FindGridDateFrame(id))
                if (auto* mine = FindChildOfKind<TDateFieldFrame>(entry->EditControl)) mine->AssignReminder(*grid);
        return entry;
    }
    // An address block: one line per enabled definition of the block.
    TContactFieldList& fields = FContacts->Fields();
    const QString blockName = Field->GetAddressName();
    TFFField* first = nullptr;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* line = fields.Get(i);
        // A line belongs to the block when its parent id is the block's id. The head names itself
        // as parent, so this test picks it up too.
        if (line->GetFieldType() != ftAddress || line->GetidParent() != id) continue;
        // A head without an edit means the block is hidden; one entry is then enough to represent
        // it, and the other lines are not added.
        if (first && !first->EditControl) break;
        const QString hint = AddressLineHint(line->GetName(), blockName);
        const QString lineValue = FContact->GetFieldByIDHTML(line->idField());
        // The first line found gets parent 0 and carries the block name as its caption. The later
        // ones point to that line and have an empty caption, so the block reads as one group.
        TFFField* entry = first ? frame->AddField(line->idField(), first->ID, QString(), Visible, hint, lineValue)
                                : frame->AddField(line->idField(), 0, blockName, Visible, hint, lineValue);
        if (auto* edit = qobject_cast<QLineEdit*>(entry->EditControl.data())) {
            edit->setProperty(FieldIDProperty, line->idField());
            edit->setEnabled(!FContact->GetReadOnly());
            // The map button sits in the head line only, so the other lines keep their full width
            // for text.
            if (!first) edit->setTextMargins(0, 0, ScaleByDPI(16) + 4, 0);
            connect(edit, &QLineEdit::textChanged, this, [this, edit] { UpdateAddressMapBtn(edit); });
        }
        if (!first) first = entry;
    }
    return first;
}

// Strips the block name from a line's name, since the caption already shows it: "Home address
// city" in the block "Home address" becomes "city". Only the first occurrence is removed, and a
// name equal to the block name gives an empty hint.
QString AddressLineHint(const QString& Name, const QString& BlockName) {
    QString hint = Name;
    if (const qsizetype at = BlockName.isEmpty() ? -1 : hint.indexOf(BlockName); at >= 0) hint.remove(at, BlockName.size());
    return hint.trimmed();
}

// ---- values between the pages ---------------------------------------------------------------

TFFField* TContEditDialog::FindFrameEntry(int idField) const {
    // Finds hidden entries as well, so a result does not mean that the field has an editor.
    for (TFieldFrame* frame : FFieldFrames)
        if (TFFField* entry = frame->FindFieldWithID(idField)) return entry;
    return nullptr;
}

// Climbs from the control to the nearest field frame and searches only that one. Control may be
// the entry's editor or any widget inside it, such as the edit in a date panel. Frame is optional
// and is written only when an entry is found.
TFFField* TContEditDialog::EntryOfControl(QWidget* Control, TFieldFrame** Frame) const {
    for (QWidget* w = Control; w; w = w->parentWidget()) {
        auto* frame = dynamic_cast<TFieldFrame*>(w);
        if (!frame) {
            if (auto* f = dynamic_cast<TFieldFrame*>(w)) frame = f;
        }
        if (!frame) continue;
        for (int i = 0; i < frame->FieldsCount(); ++i) {
            TFFField* entry = frame->GetFields(i);
            if (entry->EditControl && (entry->EditControl == Control || entry->EditControl->isAncestorOf(Control))) {
                if (Frame) *Frame = frame;
                return entry;
            }
        }
        // The nearest frame decides; if the control is none of its entries, the climb stops here.
        return nullptr;
    }
    return nullptr;
}

QString TContEditDialog::GetFieldName(int ID) const {
    if (!FContacts) return QString();
    const TContactField* field = FContacts->Fields().FindField(ID);
    return field ? field->GetName() : QString();
}

TDateFieldFrame* TContEditDialog::FindGridDateFrame(int idField) const {
    // Rows are matched by the field id in their first column. The date frame may be the row's
    // widget or sit inside it. A matching row without a widget does not end the search.
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        const QTableWidgetItem* head = PersonalSG->item(row, 0);
        if (!head || head->data(FieldIDRole).toInt() != idField) continue;
        if (QWidget* cell = PersonalSG->Object(row))
            return dynamic_cast<TDateFieldFrame*>(cell) ? static_cast<TDateFieldFrame*>(cell)
                                                        : FindChildOfKind<TDateFieldFrame>(cell);
    }
    return nullptr;
}

void TContEditDialog::RepaintHeader() {
    // The name comes from the scratch copy, so FTempContact has to hold the new value before this
    // is called. Tags are removed because the header shows plain text.
    ContNewNameLbl->setProperty("text", TagTextToPlain(ComposeDisplayName(FTempContact, false)));
    ContAvaPB->update();
    LayoutTagsPanel();
}

// Carries a value from the main page onward in a fixed order: contact, scratch copy, display name
// or header, then the grid. The header is drawn from the scratch copy, so the copy must be updated
// first. An unknown field id changes nothing.
void TContEditDialog::SyncFromFrame(int idField, const QString& Value) {
    TContactField* field = FContacts ? FContacts->Fields().FindField(idField) : nullptr;
    if (!field) return;
    // The display name is composed as long as the contact has none of its own, or when it has just
    // been cleared. With field 77 empty, changing field 1 composes it anew; with its own text in
    // field 77, the same change only repaints the header.
    const bool recompose = ((idField == 1 || idField == 2 || idField == 16 || idField == 21) &&
                            FContact->GetFieldByID(77).isEmpty()) ||
                           (idField == 77 && Value.isEmpty());
    if (RichKind(field->GetFieldType())) FContact->SetFieldByIDHTML(idField, Value);
    else FContact->SetFieldByID(idField, Value);
    // Read back from the contact instead of using Value, so plain kinds reach the scratch copy in
    // the HTML form the contact makes of them.
    FTempContact->SetFieldByIDHTML(idField, FContact->GetFieldByIDHTML(idField));
    if (recompose) UpdateDisplayNameField();
    else if (IsNameField(idField)) RepaintHeader();
    // UpdateDisplayNameField has already put the composed name into the grid. Going on would
    // overwrite it with the empty value.
    if (recompose && idField == 77) return;
    // The grid shows the value.
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        QTableWidgetItem* head = PersonalSG->item(row, 0);
        if (!head) continue;
        // Some rows hold a small table of their own with one field per line. If the field is not
        // in this one, the search goes on with the next row.
        if (auto* sub = qobject_cast<QTableWidget*>(PersonalSG->Object(row))) {
            bool found = false;
            for (int line = 0; line < sub->rowCount() && !found; ++line)
                if (QTableWidgetItem* cell = sub->item(line, 0); cell && cell->data(FieldIDRole).toInt() == idField) {
                    cell->setText(Value);
                    found = true;
                }
            if (found) return;
            continue;
        }
        if (head->data(FieldIDRole).toInt() != idField) continue;
        if (QTableWidgetItem* cell = PersonalSG->item(row, 1)) cell->setText(Value);
        // Text is set only when it differs, so an editor that already shows the value is not
        // reset. The flag keeps the resulting change signal from starting a copy back.
        if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row)); rich && rich->GetText() != Value) {
            FDontChangeBack = true;
            rich->SetText(Value);
            FDontChangeBack = false;
        }
        return;
    }
}

// The counterpart of SyncFromFrame for a value typed in the grid: the contact and the scratch copy
// are written in the same order, then the main page's editor follows. Field may be null, which
// FlushNamesField can pass for an unknown id.
void TContEditDialog::SyncFromGrid(TContactField* Field, const QString& Value) {
    if (!Field) return;
    const int idField = Field->idField();
    const bool recompose = ((idField == 1 || idField == 2 || idField == 16 || idField == 21) &&
                            FContact->GetFieldByID(77).isEmpty()) ||
                           (idField == 77 && Value.isEmpty());
    if (RichKind(Field->GetFieldType())) FContact->SetFieldByIDHTML(idField, Value);
    else FContact->SetFieldByID(idField, Value);
    FTempContact->SetFieldByIDHTML(idField, FContact->GetFieldByIDHTML(idField));
    if (recompose) UpdateDisplayNameField();
    else if (IsNameField(idField)) RepaintHeader();
    if (recompose && idField == 77) return;
    TFFField* entry = FindFrameEntry(idField);
    // A field that gained a value gets a hidden entry on the main page. An empty value does not
    // create one.
    if (!entry && !Value.isEmpty()) {
        // An address line that heads its block brings the whole block.
        if (Field->GetFieldType() != ftAddress || Field->GetidParent() == idField) AddFrameEditor(Field, false);
        return;
    }
    // Hidden entries have no editor, and the contact already holds the value.
    if (!entry || !entry->EditControl) return;
    QWidget* editor = entry->EditControl;
    FDontChangeBack = true;
    if (auto* edit = FindChildOfKind<TMaskedDateEdit>(editor)) {
        // Still runs FrameDateEditChange, which updates the date frame beside the edit; the flag
        // only stops it from calling SyncFromFrame.
        edit->setText(Value);
    } else if (auto* label = qobject_cast<QLabel*>(editor)) {
        label->setText(Value);
    } else if (auto* listLabel = editor->findChild<QLabel*>(QStringLiteral("CheckListLabel"))) {
        listLabel->setText(Value);
    } else if (auto* rich = dynamic_cast<TTagEditFrame*>(editor)) {
        const QString text = idField == 77 && Value.isEmpty() ? ComposeDisplayName(FTempContact, true) : Value;
        if (rich->GetText() != text) rich->SetText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(Value);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Needs no flag of its own: the combo listens to activated and the check box to clicked,
        // and Qt sends neither for a change made by code.
        combo->setCurrentIndex(int(Field->Values().indexOf(Value)));
    } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
        box->setChecked(!Value.isEmpty());
    }
    FDontChangeBack = false;
}

// Performs the delayed copy of a name field now. The pending state is the field id plus the page
// it was typed on; id 0 means nothing is waiting.
void TContEditDialog::FlushNamesField() {
    if (FNamesField == 0) return;
    NamesTimer->stop();
    // A copy is not allowed at this moment, so the pending id is kept and the timer tries again
    // later. Dropping it would lose the typed text from the contact.
    if (FDontChangeBack || FLoading) {
        NamesTimer->start();
        return;
    }
    const int id = FNamesField;
    const bool inMain = FNamesInMain;
    // Cleared before the copy so that anything it triggers finds no pending field and cannot start
    // the same copy again.
    FNamesField = 0;
    TTagEditFrame* source = nullptr;
    if (inMain) {
        // The editor is looked up by id instead of being remembered as a pointer, so one that has
        // disappeared since the typing is simply not found.
        if (TFFField* entry = FFieldFrames.empty() ? nullptr : FFieldFrames[0]->FindFieldWithID(id))
            source = dynamic_cast<TTagEditFrame*>(entry->EditControl.data());
    } else {
        for (int row = 0; row < PersonalSG->rowCount() && !source; ++row)
            if (const QTableWidgetItem* head = PersonalSG->item(row, 0); head && head->data(FieldIDRole).toInt() == id)
                source = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row));
    }
    if (!source) return;
    const QString text = source->GetText();
    // An emptied display name is not copied while the user may still be typing, because the copy
    // would put the composed name into the editor under the caret. On the main page, leaving the
    // editor commits the empty value and composes the name then.
    if (id == 77 && text.isEmpty()) return;
    if (inMain) SyncFromFrame(id, text);
    else SyncFromGrid(FContacts->Fields().FindField(id), text);
}

// Forgets the pending copy without performing it, for callers that write the value themselves.
void TContEditDialog::CancelNamesField() {
    FNamesField = 0;
    NamesTimer->stop();
}

void TContEditDialog::NamesTimerTimer() {
    FlushNamesField();
}

// Composes the display name and puts it into the scratch copy and both pages. FContact is
// deliberately absent: its field 77 stays empty here, which is what lets later name changes
// compose it again.
void TContEditDialog::UpdateDisplayNameField() {
    const QString text = ComposeDisplayName(FTempContact, true);
    FTempContact->SetFieldByIDHTML(77, text);
    if (TFFField* entry = FFieldFrames.empty() ? nullptr : FFieldFrames[0]->FindFieldWithID(77))
        if (auto* rich = dynamic_cast<TTagEditFrame*>(entry->EditControl.data()); rich && rich->GetText() != text) {
            FDontChangeBack = true;
            rich->SetText(text);
            FDontChangeBack = false;
        }
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        const QTableWidgetItem* head = PersonalSG->item(row, 0);
        if (!head || head->data(FieldIDRole).toInt() != 77) continue;
        if (QTableWidgetItem* cell = PersonalSG->item(row, 1)) cell->setText(text);
        if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row)); rich && rich->GetText() != text) {
            FDontChangeBack = true;
            rich->SetText(text);
            FDontChangeBack = false;
        }
        break;
    }
    // Comes last because the header reads the scratch copy written at the top.
    RepaintHeader();
}

// ---- date frames and membership -------------------------------------------------------------

void TContEditDialog::MainDateChanged(TDateFieldFrame& Sender) {
    // Setting the text is what passes the date on: textChanged runs FrameDateEditChange, which
    // hands it to SyncFromFrame. No direct write to the contact is needed here.
    if (auto* edit = Sender.parentWidget() ? FindChildOfKind<TMaskedDateEdit>(Sender.parentWidget()) : nullptr)
        edit->setText(ContactDateToStr(Sender.Date()));
    FModified = true;
}

void TContEditDialog::MainReminderChanged(TDateFieldFrame& Sender) {
    // Set before the guard is tested, so the contact counts as modified even when the copy to the
    // grid is suppressed.
    FModified = true;
    if (FDontChangeBack) return;
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        const QTableWidgetItem* head = PersonalSG->item(row, 0);
        if (!head || head->data(FieldIDRole).toInt() != Sender.idField()) continue;
        // The sender is excluded so that a frame is not assigned from itself. The flag keeps the
        // grid's frame from copying the reminder back.
        if (TDateFieldFrame* grid = FindGridDateFrame(Sender.idField()); grid && grid != &Sender) {
            FDontChangeBack = true;
            grid->AssignReminder(Sender);
            FDontChangeBack = false;
        }
    }
}

void TContEditDialog::MembershBtnClick(QObject* Sender) {
    if (!FContact) return;
    // The dialog shows the new contact in its group.
    if (FidGroup != 0 && !FContact->GetIsStored() && !HasGroupMembership(*FDB, FidContact))
        AddGroupMembers(*FDB, FidGroup, {FidContact});
    // Marked before the dialog opens, because a membership may already have been added above even
    // if the dialog is then cancelled.
    FMembershipWritten = true;
    // Cancelling leaves the label, the grid and FModified as they were.
    if (!ShowContactMembership(this, *FContact, FCollAdr, -1, -1)) return;
    // The names must be refreshed before GetGroupNames is read below.
    FContact->UpdateGroupNames();
    if (FCollAdr) {
        MembershLab->setText(GetLangStr(207));
    } else {
        // Built here and not with MembershipText, which would leave the group names out for a
        // contact that is not stored yet.
        const QString names = FContact->GetGroupNames();
        const QString account = GetAccountName(*FDB, FContact->idAccount(), itContact);
        MembershLab->setText(account != GetLangStr(237) ? account + QStringLiteral(": ") + names : names);
    }
    // The grid's row for field 90 repeats the label.
    for (int row = 0; row < PersonalSG->rowCount(); ++row)
        if (const QTableWidgetItem* head = PersonalSG->item(row, 0); head && head->data(FieldIDRole).toInt() == 90)
            if (QTableWidgetItem* cell = PersonalSG->item(row, 1)) cell->setText(MembershLab->text());
    FModified = true;
    // The button on the grid page gives the focus back to the grid.
    if (Sender == MembershAllBtn) PersonalSG->setFocus();
}

// ---- notes placement, wheel -----------------------------------------------------------------

void TContEditDialog::FormResize() {
    // Resize events can arrive while the page is still being built; BuildFrames calls this again
    // once all frames exist.
    if (FFieldFrames.size() < 7) return;
    TFieldFrame* notes = FFieldFrames[6];
    QWidget* content = ScrollBox1->widget();
    auto* columns = static_cast<QHBoxLayout*>(content->layout());
    auto* left = static_cast<QVBoxLayout*>(LeftPan->layout());
    // Above 700 scaled pixels the notes stand to the right of the fields, otherwise below them.
    const bool wide = ScrollBox1->width() > ScaleByDPI(700);
    // The present placement is read from the parent widget, so no separate state can get out of
    // step and repeated calls at a similar width move nothing.
    const bool atRight = notes->parentWidget() == content;
    if (wide && !atRight) {
        // Painting is off while the notes change parents, so the half-finished layout does not
        // show.
        setUpdatesEnabled(false);
        left->removeWidget(notes);
        // Caps the field column so that the notes get the rest: without scaling, a width of 900
        // leaves them roughly 400.
        LeftPan->setMaximumWidth(ScaleByDPI(500));
        notes->setParent(content);
        columns->addWidget(notes, 1);
        notes->SetTitle(GetLangStr(123));
        notes->UpdateView();
        // Qt hides a widget when its parent changes, so it has to be shown again.
        notes->show();
        FMaximizing = true;
    } else if (!wide && atRight) {
        setUpdatesEnabled(false);
        columns->removeWidget(notes);
        // Lifts the cap set for the wide layout; without this the fields would stay narrow.
        LeftPan->setMaximumWidth(QWIDGETSIZE_MAX);
        notes->setParent(LeftPan);
        // Appended at the end with stretch 1, the same place and share of height that BuildFrames
        // gives it.
        left->addWidget(notes, 1);
        notes->SetTitle(QString());
        notes->UpdateView();
        notes->show();
        FMaximizing = true;
    }
    EndNotesRelayout();
}

// Scrolls the main page by 16 pixels per wheel event. True means that the page really moved, so
// the caller can swallow the event; at the end of the range the value stays put and the result is
// false.
bool TContEditDialog::FormMouseWheel(QWidget* Under, QWheelEvent* Event) {
    // Over the notes the wheel belongs to the notes editor.
    if (Under && (Under == NotesMem || NotesMem->isAncestorOf(Under))) return false;
    if (ContactEditPC->currentWidget() == PersonalTS) {
        QScrollBar* bar = ScrollBox1->verticalScrollBar();
        const int before = bar->value();
        bar->setValue(before + (Event->angleDelta().y() > 0 ? -16 : 16));
        return bar->value() != before;
    }
    // On the grid page only the focus moves; the result stays false, so the event goes on to its
    // usual receiver.
    if (ContactEditPC->currentWidget() == AllFieldsTS) PersonalSG->setFocus();
    return false;
}

bool TContEditDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // The grid and the header see each event first, and one they handle goes no further.
    if (GridEventFilter(Watched, Event) || HeaderEventFilter(Watched, Event)) return true;
    if (Event->type() == QEvent::Wheel) {
        // A tagged editor's wheel event is swallowed even when the page could not scroll,
        // otherwise the one-line text would scroll inside its own box.
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (FormMouseWheel(widget, static_cast<QWheelEvent*>(Event))) return true;
        // The single-line fields leave the wheel to the page.
        if (widget && widget != NotesMem->RichViewEdit() && FieldIDOf(widget) != 0) return true;
    }
    if (Event->type() == QEvent::Resize && Watched == ScrollBox1->viewport()) {
        // The notes are placed first, since moving them changes the content whose scroll area is
        // refreshed next.
        FormResize();
        ScrollBox1Resize();
    }
    return TAppWindowForm::eventFilter(Watched, Event);
}

void TContEditDialog::ScrollBox1Resize() {
    if (FLoading) return;
    if (FDontResizeAgain) {
        ScrollBox1->update();
        return;
    }
    ScrollBox1->update();
}

void TContEditDialog::ResizeTimerTimer() {
    // Stopped first, so one start leads to one repaint.
    ResizeTimer->stop();
    ScrollBox1->update();
    LayoutTagsPanel();
}

// ---- editor events --------------------------------------------------------------------------

void TContEditDialog::CommitFrameEditor(QWidget* Control) {
    // The common way from an editor to SyncFromFrame. The flag test is what silences commits while
    // code, not the user, is filling editors.
    if (FDontChangeBack || !Control) return;
    TFFField* entry = EntryOfControl(Control);
    // A control that is not yet in a frame has no entry, and there is no field to write to.
    if (!entry) return;
    QString value;
    if (auto* rich = dynamic_cast<TTagEditFrame*>(entry->EditControl.data())) value = rich->GetText();
    else if (auto* edit = qobject_cast<QLineEdit*>(Control)) value = edit->text();
    else if (auto* edit2 = qobject_cast<QLineEdit*>(entry->EditControl.data())) value = edit2->text();
    // For an address line this is the line's own id, not that of the block.
    SyncFromFrame(entry->ID, value);
}

// Only schedules the copy: each change restarts the timer, so the contact and the other page
// follow once the typing pauses.
void TContEditDialog::NameEditorChange(TTagEditFrame* Sender) {
    if (FDontChangeBack || !Sender) return;
    const int id = FieldIDOf(Sender);
    if (!IsNameField(id)) return;
    // The same field can have an editor on either page; the page now showing tells which one was
    // typed in.
    const bool inMain = ContactEditPC->currentWidget() == PersonalTS;
    // There is room for one pending field. A different field or page is therefore copied first, or
    // its text would be forgotten.
    if (FNamesField != 0 && (FNamesField != id || FNamesInMain != inMain)) FlushNamesField();
    FNamesField = id;
    FNamesInMain = inMain;
    NamesTimer->start();
}

void TContEditDialog::FrameTextEditorExit(TTagEditFrame* Sender) {
    if (FDontChangeBack || !Sender) return;
    // The commit below writes the same text, so the delayed copy would only repeat it. A pending
    // copy for another field or from the grid is left to run.
    if (FNamesField != 0 && FNamesField == FieldIDOf(Sender) && FNamesInMain) CancelNamesField();
    CommitFrameEditor(Sender);
}

// Runs on every change of a phone edit and once from BuildFrames. It makes the dial button on
// first use, shows it only while there is text, and commits the number.
void TContEditDialog::UpdatePhoneDialBtn(QLineEdit* Edit) {
    if (!Edit) return;
    QToolButton* button = EditButton(Edit);
    if (!button) {
        button = new QToolButton(Edit);
        button->setObjectName(QStringLiteral("DialBtn"));
        button->setAutoRaise(true);
        // Clicking the button leaves the caret in the edit.
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(QStringLiteral("\u260E"));
        const int size = Edit->fontMetrics().height() + 3;
        button->setFixedSize(size, size);
        button->setToolTip(GetLangStr(10364));
        connect(button, &QToolButton::clicked, this, [this, button] { FrameDialBtnClick(button); });
        // Owned by the button, so no pointer needs to be kept.
        new TEditButtonPlacer(Edit, button);
    }
    button->setVisible(!Edit->text().isEmpty());
    CommitFrameEditor(Edit);
}

void TContEditDialog::FrameDialBtnClick(QToolButton* Button) {
    auto* edit = Button ? qobject_cast<QLineEdit*>(Button->parentWidget()) : nullptr;
    if (!edit) return;
    // Dials the number as it stands in the edit, with the name from the scratch copy.
    DialNumber(FTempContact ? FTempContact->Subject() : QString(), edit->text());
}

// Runs for any line of an address block, though the map button belongs to the head line. It
// commits the changed line and then decides whether the button is shown from the whole block.
void TContEditDialog::UpdateAddressMapBtn(QLineEdit* Edit) {
    TFieldFrame* frame = nullptr;
    TFFField* entry = EntryOfControl(Edit, &frame);
    if (!entry || !frame) return;
    // An entry without a parent is the head itself; any other line leads to it through ParentID.
    TFFField* first = entry->ParentID == 0 ? entry : frame->FindFieldWithID(entry->ParentID);
    auto* firstEdit = first ? qobject_cast<QLineEdit*>(first->EditControl.data()) : nullptr;
    QToolButton* button = EditButton(firstEdit);
    // Only the head creates the button. BuildFrames passes the lines in order, so the button
    // exists by the time the later lines are handled.
    if (!button && entry == first && firstEdit) {
        button = new QToolButton(firstEdit);
        button->setObjectName(QStringLiteral("MapBtn"));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        SetMapButtonFace(button);
        const int size = firstEdit->fontMetrics().height() + 3;
        button->setFixedSize(size, size);
        // The head's id identifies the block when the button is clicked.
        button->setProperty(FieldIDProperty, first->ID);
        button->setToolTip(GetLangStr(10365));
        connect(button, &QToolButton::clicked, this, [this, button] { MapBtnClick(button); });
        new TEditButtonPlacer(firstEdit, button);
    }
    // Must come before the test below, which also reads the grid. If the only filled line is
    // cleared, the commit empties its grid cell first; otherwise the old value there would keep
    // the button visible.
    CommitFrameEditor(Edit);
    if (!button || !first) return;
    // The block's text as the page shows it: any of its lines not blank.
    bool any = false;
    for (int i = 0; i < frame->FieldsCount() && !any; ++i) {
        TFFField* line = frame->GetFields(i);
        if (line != first && line->ParentID != first->ID) continue;
        if (auto* e = qobject_cast<QLineEdit*>(line->EditControl.data())) any = !e->text().trimmed().isEmpty();
    }
    // Lines blank or absent on this page may still have a value in the grid, so its sub-table is
    // asked before the button is hidden.
    if (!any) any = !GetSubGridValues(PersonalSG, first->ID).trimmed().isEmpty();
    button->setVisible(any);
    button->raise();
}

void TContEditDialog::FrameDateEditChange(QLineEdit* Edit) {
    auto* masked = dynamic_cast<TMaskedDateEdit*>(Edit);
    TDateFieldFrame* frame = Edit && Edit->parentWidget() ? FindChildOfKind<TDateFieldFrame>(Edit->parentWidget()) : nullptr;
    if (!masked || !frame) return;
    // The date frame follows even while the flag is on; only the way onward to the contact and the
    // grid is blocked.
    frame->SetTextDate(masked->DateText());
    if (!FDontChangeBack) SyncFromFrame(frame->idField(), masked->DateText());
}

void TContEditDialog::YesNoLabelClick(QLabel* Label) {
    if (!Label || !FContacts) return;
    const int id = FieldIDOf(Label);
    const TContactField* field = FContacts->Fields().FindField(id);
    if (!field) return;
    const QString first = field->Values().value(0), second = field->Values().value(1);
    // Switches between the two texts. With "Yes" and "No", "No" becomes "Yes" and "Yes" becomes
    // "No"; any other text goes to the first value.
    const QString text = Label->text() != first ? first : second;
    Label->setText(text);
    FContact->SetFieldByIDHTML(id, text);
    SyncFromFrame(id, text);
}

void TContEditDialog::FrameChoiceChange(QWidget* Sender) {
    if (FDontChangeBack || FFieldFrames.size() < 5 || !Sender) return;
    // Combos and check boxes are placed in frame 4 by FrameIndexOf, so the sender is looked up
    // there. A widget that is not one of its entries gives id 0 and is ignored.
    TFieldFrame* other = FFieldFrames[4];
    int id = 0;
    for (int i = 0; i < other->FieldsCount() && id == 0; ++i)
        if (other->GetFields(i)->EditControl == Sender) id = other->GetFields(i)->ID;
    if (id == 0) return;
    QString value;
    if (auto* combo = qobject_cast<QComboBox*>(Sender)) value = combo->currentText();
    else if (auto* box = qobject_cast<QCheckBox*>(Sender)) value = box->isChecked() ? GetLangStrItem(27, 0) : QString();
    FContact->SetFieldByID(id, value);
    // The scratch copy takes the contact's HTML form, as in SyncFromFrame.
    FTempContact->SetFieldByIDHTML(id, FContact->GetFieldByIDHTML(id));
    FModified = true;
    // The grid's editor of the field follows without echo; its text stays.
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        const QTableWidgetItem* head = PersonalSG->item(row, 0);
        if (!head || head->data(FieldIDRole).toInt() != id) continue;
        FDontChangeBack = true;
        // Copied only when the grid's widget is of the same kind as the sender. Combos are matched
        // by index, which works because both pages list the same field's values.
        if (auto* combo = qobject_cast<QComboBox*>(PersonalSG->Object(row)); combo && qobject_cast<QComboBox*>(Sender))
            combo->setCurrentIndex(static_cast<QComboBox*>(Sender)->currentIndex());
        else if (auto* box = qobject_cast<QCheckBox*>(PersonalSG->Object(row)); box && qobject_cast<QCheckBox*>(Sender))
            box->setChecked(static_cast<QCheckBox*>(Sender)->isChecked());
        FDontChangeBack = false;
        break;
    }
}

// Reads the current text of any widget MakeEditor can build, by testing for its kind. The date and
// check list panels are recognised by the widget inside them. Editor must not be null, since its
// children are searched; a widget of no known kind gives an empty string.
QString TContEditDialog::EditorValue(QWidget* Editor, const TContactField& /*Field*/) const {
    if (auto* combo = qobject_cast<QComboBox*>(Editor)) return combo->currentText();
    if (auto* box = qobject_cast<QCheckBox*>(Editor)) return box->isChecked() ? GetLangStrItem(27, 0) : QString();
    if (auto* date = FindChildOfKind<TMaskedDateEdit>(Editor)) return date->DateText();
    if (auto* label = qobject_cast<QLabel*>(Editor)) return label->text();
    if (auto* listLabel = Editor->findChild<QLabel*>(QStringLiteral("CheckListLabel"))) return listLabel->text();
    if (auto* rich = dynamic_cast<TTagEditFrame*>(Editor)) return rich->GetText();
    if (auto* edit = qobject_cast<QLineEdit*>(Editor)) return edit->text();
    return QString();
}
