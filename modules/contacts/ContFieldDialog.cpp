// The custom field definition dialog: name, kind and the kind's settings
// of one definition, for the contacts', the groups' and the to-dos' lists.
#include "modules/contacts/ContFieldDialog.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/ContactField.h"
#include "core/settings/ErrorReport.h"
#include "core/utils/Colors.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/contacts/AddrFieldDialog.h"
#include "modules/contacts/ContFieldDialog_p.h"
#include "modules/contacts/YesNoValuesDialog.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/pickers/CategoryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The two captions of a yes/no pair, split at the first slash.
QStringList ContFieldPairValues(const QString& Pair) {
    const qsizetype slash = Pair.indexOf(u'/');
    // A text without a slash becomes the first caption with an empty second one, and UpdateButtons
    // then keeps OK disabled. With several slashes the rest stays in the second caption: "a/b/c"
    // gives "a" and "b/c".
    if (slash < 0) return {Pair, QString()};
    return {Pair.left(slash), Pair.mid(slash + 1)};
}

// Entries of a fixed height, the owner-drawn lists' own.
class TContFieldHeightDelegate : public QStyledItemDelegate {
public:
    // The height comes as a function, not as a number, so that it is worked out at each size
    // request and follows the font the control has then.
    TContFieldHeightDelegate(QObject* Parent, std::function<int()> Height)
        : QStyledItemDelegate(Parent), FHeight(std::move(Height)) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // Eight pixels is the floor, so a tiny or zero measurement still leaves a row that can be
        // hit.
        size.setHeight(std::max(FHeight(), 8));
        return size;
    }

protected:
    std::function<int()> FHeight;
};

// The yes/no pairs: the two captions with a separator between them.
class TContFieldFormatDelegate : public TContFieldHeightDelegate {
public:
    using TContFieldHeightDelegate::TContFieldHeightDelegate;
    // The entry keeps its text as one string with a bare slash, and the spacing exists in the
    // drawing alone: "Yes/No" is painted as "Yes / No", while SelectFormat and UpdateButtons go on
    // comparing and splitting the stored form.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(Option.rect, ToQColor(selected ? clHighlight : clWindow));
        Painter->setPen(ToQColor(selected ? clHighlightText : clWindowText));
        const QStringList pair = ContFieldPairValues(Index.data(Qt::DisplayRole).toString());
        Painter->drawText(Option.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                          pair.value(0) + QStringLiteral(" / ") + pair.value(1));
        Painter->restore();
    }
};

// The category list: a colour square before every category, the selected
// entry framed in the active-caption colour.
class TContFieldCategoryDelegate : public TCategoryComboDelegate {
public:
    TContFieldCategoryDelegate(QObject* Parent, std::function<int()> Height)
        : TCategoryComboDelegate(Parent), FHeight(std::move(Height)) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = TCategoryComboDelegate::sizeHint(Option, Index);
        size.setHeight(std::max(FHeight(), 8));
        return size;
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QRect r = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(r, ToQColor(clWindow));
        // Row 0 stands for no category and gets no square. CategoryBtnClick and OKBtnClick read
        // that row as category 0 in the same way.
        if (const auto* category = Index.data(ComboObjectRole).value<TCategory*>(); category && Index.row() > 0)
            DrawColorSquare(*Painter, r.left() + 2, r.top() + 2, r.height() - 4, category->Color());
        if (selected) {
            Painter->setPen(ToQColor(clActiveCaption));
            Painter->setBrush(Qt::NoBrush);
            // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width
            // and height, so it is shrunk by one to stay inside the entry.
            Painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        Painter->setPen(ToQColor(clWindowText));
        // The text starts behind the square's place on row 0 too, which keeps the names aligned.
        // In a row 20 pixels high the square takes 16 pixels from left + 2, and the text begins at
        // left + 22.
        const int x = r.left() + r.height() + 2;
        Painter->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()),
                          Qt::AlignVCenter | Qt::TextSingleLine, Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }

private:
    std::function<int()> FHeight;
};

QPushButton* ContFieldButton(QWidget* Parent, const char* Name) {
    auto* button = new QPushButton(Parent);
    button->setObjectName(QLatin1String(Name));
    return button;
}

} // namespace

// Builds the controls and their connections, but fills in no texts or lists. Those depend on
// FFields, FIndex and FDefaultType, which ExecuteContFieldDialog sets after construction, so
// Prepare does that work at the first show.
TContFieldDialog::TContFieldDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("ContFieldDialog"));
    auto* top = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    NameLbl = new QLabel(this);
    NewFieldNameControls(this, NameCB, NameEd);
    TypeLbl = new QLabel(this);
    TypeCB = new QComboBox(this);
    TypeCB->setObjectName(QStringLiteral("TypeCB"));
    SectionLbl = new QLabel(this);
    SectionCB = new QComboBox(this);
    SectionCB->setObjectName(QStringLiteral("SectionCB"));
    // Shown for information: the kind preset decides the section.
    SectionCB->setEnabled(false);
    form->addWidget(NameLbl, 0, 0);
    // Both name controls share one grid cell and one of them is shown at a time: the combo box for
    // a new definition, the plain edit for an existing one. Prepare makes the choice, and
    // AddAddrClick swaps them when an offered block is taken over.
    form->addWidget(NameCB, 0, 1);
    form->addWidget(NameEd, 0, 1);
    form->addWidget(TypeLbl, 1, 0);
    form->addWidget(TypeCB, 1, 1);
    form->addWidget(SectionLbl, 2, 0);
    form->addWidget(SectionCB, 2, 1);
    form->setColumnStretch(1, 1);
    top->addLayout(form);
    SectionLbl->hide();
    SectionCB->hide();

    TypeGB = new QGroupBox(this);
    TypeGB->setObjectName(QStringLiteral("TypeGB"));
    auto* group = new QVBoxLayout(TypeGB);
    TypePages = new QStackedWidget(TypeGB);
    group->addWidget(TypePages);

    // Stacks the buttons in column 1 from row 1, below the caption, and lets the row after the
    // last one take the spare height. Five buttons fill rows 1 to 5 and row 6 stretches, which is
    // why the list beside them spans six rows.
    const auto sideButtons = [](QGridLayout* Grid, std::initializer_list<QPushButton*> Buttons) {
        int row = 1;
        for (QPushButton* b : Buttons) Grid->addWidget(b, row++, 1);
        Grid->setRowStretch(row, 1);
    };
    AddrPage = new QWidget(TypePages);
    auto* addr = new QGridLayout(AddrPage);
    addr->setContentsMargins(0, 0, 0, 0);
    AddrLbl = new QLabel(AddrPage);
    AddrFieldsLB = new QListWidget(AddrPage);
    AddrFieldsLB->setObjectName(QStringLiteral("AddrFieldsLB"));
    AddrFieldsLB->setUniformItemSizes(true);
    AddrFieldsLB->setItemDelegate(new TContFieldHeightDelegate(
        AddrFieldsLB, [this] { return AddrFieldsLB->fontMetrics().boundingRect(QStringLiteral("0")).height() + 3; }));
    AddAddrBtn = ContFieldButton(AddrPage, "AddAddrBtn");
    RenameAddrBtn = ContFieldButton(AddrPage, "RenameAddrBtn");
    RemoveAddrBtn = ContFieldButton(AddrPage, "RemoveAddrBtn");
    UpAddrBtn = ContFieldButton(AddrPage, "UpAddrBtn");
    DownAddrBtn = ContFieldButton(AddrPage, "DownAddrBtn");
    addr->addWidget(AddrLbl, 0, 0, 1, 2);
    addr->addWidget(AddrFieldsLB, 1, 0, 6, 1);
    sideButtons(addr, {AddAddrBtn, RenameAddrBtn, RemoveAddrBtn, UpAddrBtn, DownAddrBtn});
    TypePages->addWidget(AddrPage);

    DatePage = new QWidget(TypePages);
    auto* date = new QGridLayout(DatePage);
    date->setContentsMargins(0, 0, 0, 0);
    YearlyCB = new QCheckBox(DatePage);
    YearlyCB->setObjectName(QStringLiteral("YearlyCB"));
    CategoryCB = new QComboBox(DatePage);
    CategoryCB->setObjectName(QStringLiteral("CategoryCB"));
    CategoryCB->setItemDelegate(
        new TContFieldCategoryDelegate(CategoryCB, [this] { return NameEd->sizeHint().height() - 6; }));
    CategoryBtn = ContFieldButton(DatePage, "CategoryBtn");
    CategoryBtn->setText(QStringLiteral("..."));
    BottomCB = new QCheckBox(DatePage);
    BottomCB->setObjectName(QStringLiteral("BottomCB"));
    date->addWidget(YearlyCB, 0, 0, 1, 2);
    date->addWidget(CategoryCB, 1, 0);
    date->addWidget(CategoryBtn, 1, 1);
    date->addWidget(BottomCB, 2, 0, 1, 2);
    date->setRowStretch(3, 1);
    date->setColumnStretch(0, 1);
    TypePages->addWidget(DatePage);

    ValuesPage = new QWidget(TypePages);
    auto* values = new QGridLayout(ValuesPage);
    values->setContentsMargins(0, 0, 0, 0);
    ValuesLbl = new QLabel(ValuesPage);
    ValuesLB = new QListWidget(ValuesPage);
    ValuesLB->setObjectName(QStringLiteral("ValuesLB"));
    AddValueBtn = ContFieldButton(ValuesPage, "AddValueBtn");
    DelValueBtn = ContFieldButton(ValuesPage, "DelValueBtn");
    UpValueBtn = ContFieldButton(ValuesPage, "UpValueBtn");
    DownValueBtn = ContFieldButton(ValuesPage, "DownValueBtn");
    values->addWidget(ValuesLbl, 0, 0, 1, 2);
    values->addWidget(ValuesLB, 1, 0, 5, 1);
    sideButtons(values, {AddValueBtn, DelValueBtn, UpValueBtn, DownValueBtn});
    TypePages->addWidget(ValuesPage);

    FormatPage = new QWidget(TypePages);
    auto* format = new QGridLayout(FormatPage);
    format->setContentsMargins(0, 0, 0, 0);
    FormatLbl = new QLabel(FormatPage);
    FormatCB = new QComboBox(FormatPage);
    FormatCB->setObjectName(QStringLiteral("FormatCB"));
    FormatCB->setItemDelegate(
        new TContFieldFormatDelegate(FormatCB, [this] { return NameEd->sizeHint().height() - 6; }));
    FormatBtn = ContFieldButton(FormatPage, "FormatBtn");
    FormatBtn->setText(QStringLiteral("..."));
    format->addWidget(FormatLbl, 0, 0, 1, 2);
    format->addWidget(FormatCB, 1, 0);
    format->addWidget(FormatBtn, 1, 1);
    format->setRowStretch(2, 1);
    format->setColumnStretch(0, 1);
    TypePages->addWidget(FormatPage);
    top->addWidget(TypeGB, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = ContFieldButton(this, "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = ContFieldButton(this, "CancelBtn");
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);
    resize(380, 340);

    // The keys typed into the combo box go to its inner line edit, so the filter has to sit there
    // and not on the box.
    NameCB->lineEdit()->installEventFilter(this);
    connect(NameCB, &QComboBox::editTextChanged, this, [this] {
        // The parts shown follow the block the name names until a part is added.
        if (FPrepared && KindCode() == kcAddress && FIndex < 0 && !FNewAddrField) FillAddressParts();
        UpdateButtons();
    });
    connect(NameEd, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(TypeCB, &QComboBox::currentIndexChanged, this, [this] { TypeCBChange(); });
    connect(SectionCB, &QComboBox::currentIndexChanged, this, [this] { TypeCBChange(); });
    connect(ValuesLB, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(AddValueBtn, &QPushButton::clicked, this, [this] { AddValueClick(); });
    connect(DelValueBtn, &QPushButton::clicked, this, [this] { DelValueClick(); });
    connect(UpValueBtn, &QPushButton::clicked, this, [this] { MoveValue(-1); });
    connect(DownValueBtn, &QPushButton::clicked, this, [this] { MoveValue(1); });
    connect(AddrFieldsLB, &QListWidget::currentRowChanged, this, [this] { UpdateAddrButtons(); });
    connect(AddAddrBtn, &QPushButton::clicked, this, [this] { AddAddrClick(); });
    connect(RenameAddrBtn, &QPushButton::clicked, this, [this] { RenameAddrClick(); });
    connect(RemoveAddrBtn, &QPushButton::clicked, this, [this] { RemoveAddrClick(); });
    connect(UpAddrBtn, &QPushButton::clicked, this, [this] { MoveAddr(-1); });
    connect(DownAddrBtn, &QPushButton::clicked, this, [this] { MoveAddr(1); });
    connect(FormatBtn, &QPushButton::clicked, this, [this] { FormatBtnClick(); });
    connect(CategoryBtn, &QPushButton::clicked, this, [this] { CategoryBtnClick(); });
    connect(FormatCB, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

TContFieldDialog::~TContFieldDialog() = default;

// Kinds without a code of their own, ftInternet among them, are shown as text. The mapping
// therefore loses the exact kind, and OKBtnClick asks the field for its real type again before it
// writes one.
int TContFieldDialog::KindCodeOf(TFieldType Type) {
    switch (Type) {
    case ftPhone: return kcPhone;
    case ftAddress: return kcAddress;
    case ftDate: return kcDate;
    case ftComboBox: return kcCombo;
    case ftYesNo: return kcYesNo;
    case ftCheckBox: return kcCheckBox;
    case ftCheckList: return kcCheckList;
    default: return kcText;
    }
}

void TContFieldDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // Filling happens once per dialog object, so showing it again keeps what the user has entered.
    if (!FPrepared) Prepare();
}

void TContFieldDialog::hideEvent(QHideEvent* Event) {
    TParentModalForm::hideEvent(Event);
    // The categories are the shown dialog's only.
    {
        // The entries carry TCategory pointers that the delegate and the click handlers follow, so
        // the box is emptied before the list behind them is released. OKBtnClick must for the same
        // reason read the chosen category before it calls done(), which hides the dialog.
        const QSignalBlocker block(CategoryCB);
        CategoryCB->clear();
    }
    FCategories.reset();
}

bool TContFieldDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == NameCB->lineEdit() && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter is swallowed even while OK is disabled, so it does not travel on to the combo
            // box's own handling of the key.
            if (OKBtn->isEnabled()) OKBtn->click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            CancelBtnClick();
            return true;
        }
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

void TContFieldDialog::reject() {
    // A rejection takes the same way as the Cancel button, because the fields may already have
    // been changed in place and have to be put back.
    CancelBtnClick();
}

// Null when the list is not a contact field list. The other methods use that as their test for
// leaving out address blocks, sections and yearly categories.
TContactFieldList* TContFieldDialog::ContactFields() const {
    return dynamic_cast<TContactFieldList*>(FFields);
}

// Null for a new definition (FIndex below 0) and for an index outside the list. The field is
// looked up again at each call, since adding and moving fields can change what stands at a
// position.
TBaseField* TContFieldDialog::EditedField() const {
    if (!FFields || FIndex < 0 || FIndex >= FFields->Count()) return nullptr;
    return FFields->Get(FIndex);
}

int TContFieldDialog::KindCode() const {
    // The code is read from the entry's data and not from its row, because Prepare removes kinds
    // and the rows then no longer match the codes. With nothing selected the result is -1, which
    // keeps OK disabled.
    return TypeCB->currentIndex() < 0 ? -1 : TypeCB->currentData().toInt();
}

QString TContFieldDialog::NameText() const {
    // A block made by AddAddrClick already has an index while its name is still being typed in the
    // combo box, so FNewAddrField keeps that box as the source.
    return (FIndex < 0 || FNewAddrField ? NameCB->currentText() : NameEd->text()).trimmed();
}

qint32 TContFieldDialog::ChosenID() const {
    const int at = NameCB->currentIndex();
    // The box can keep its current index while its text is being edited, so the text must still
    // match the entry. Choosing "Fax" and typing on to "Fax 2" gives 0, a new name, instead of the
    // ID of "Fax".
    if (at < 0 || NameCB->itemText(at) != NameCB->currentText()) return 0;
    return NameCB->itemData(at).toInt();
}

// Finds the block the address page works on, or 0 when there is none yet. An edited field answers
// first, through its parent ID, then an entry chosen in the name box, then a typed name that
// matches an address field. FillAddressParts, StoreAddressParts and OKBtnClick all rely on this
// order to mean the same block.
qint32 TContFieldDialog::BlockHeadID() const {
    TContactFieldList* contacts = ContactFields();
    if (!contacts) return 0;
    if (const TBaseField* edited = EditedField()) {
        const auto* field = static_cast<const TContactField*>(edited);
        return field->GetFieldType() == ftAddress ? field->GetidParent() : 0;
    }
    if (const qint32 chosen = ChosenID()) return chosen;
    // A typed block name names that block, unless every new definition is
    // to be a new field.
    if (FDontCheckName) return 0;
    const qsizetype at = contacts->IndexOfField(NameText(), ftAddress, false);
    return at < 0 ? 0 : contacts->Get(at)->GetidParent();
}

void TContFieldDialog::FillCategories(qint32 Selected) {
    // The list is made at the first need and reused until hideEvent drops it. The main database
    // supplies the categories; without one, the database of the edited fields does.
    if (!FCategories) {
        TDB* db = MainDatabase();
        FCategories = std::make_unique<TCategoryList>(db ? *db : FFields->DB());
    }
    FillCategoryList(*FCategories, CategoryCB, Selected, false);
}

void TContFieldDialog::Prepare() {
    if (!FFields) return;
    // Set before the rest is filled: TypeCBChange, called at the end of this method, shows the
    // section row only when it is true, and RestoreFields reads it as the sign that FOpened holds
    // a saved state.
    FPrepared = true;
    // Taken before anything can change the list. The address page edits the fields while the
    // dialog is still open, so Cancel needs this state to go back to.
    FOpened = FFields->SaveState();
    TContactFieldList* contacts = ContactFields();
    const bool isNew = FIndex < 0;
    // Remembered separately because AddAddrClick gives FIndex a value before OK, after which
    // FIndex no longer tells that the definition began as a new one.
    FNew = isNew;
    CategoryBtn->setVisible(!FFields->DB().CategoryReadOnly());
    NameLbl->setText(GetLangStr(652));
    TypeLbl->setText(GetLangStr(654));
    SectionLbl->setText(GetLangStr(670));
    TypeGB->setTitle(GetLangStr(653));
    AddrLbl->setText(GetLangStr(667));
    AddAddrBtn->setText(GetLangStr(46));
    RenameAddrBtn->setText(GetLangStr(21));
    RemoveAddrBtn->setText(GetLangStr(13));
    UpAddrBtn->setText(GetLangStr(43));
    DownAddrBtn->setText(GetLangStr(44));
    YearlyCB->setText(GetLangStr(657));
    BottomCB->setText(GetLangStr(656));
    ValuesLbl->setText(GetLangStr(660));
    AddValueBtn->setText(GetLangStr(12));
    DelValueBtn->setText(GetLangStr(13));
    UpValueBtn->setText(GetLangStr(43));
    DownValueBtn->setText(GetLangStr(44));
    FormatLbl->setText(GetLangStr(7012));
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    {
        // A change in this box runs TypeCBChange, which must not happen while the kinds are not
        // filled in yet.
        const QSignalBlocker block(SectionCB);
        SectionCB->clear();
        SectionCB->addItems({GetLangStr(1404), GetLangStr(623)});
        // No selection marks the section as undecided; TypeCBChange puts in the default when it
        // first shows the row.
        SectionCB->setCurrentIndex(-1);
    }
    setWindowTitle(GetLangStr(isNew ? 650 : 651));
    NameCB->setVisible(isNew);
    NameEd->setVisible(!isNew);
    {
        const QSignalBlocker block(FormatCB);
        FormatCB->clear();
        for (int i = 0; i < 3; ++i) FormatCB->addItem(GetLangStrItem(661, i));
        FormatCB->setCurrentIndex(0);
    }
    // Holds back the kind box's signal until this method returns. Filling, removing and selecting
    // entries would otherwise run TypeCBChange on half-filled controls; it is called once by hand
    // at the end.
    const QSignalBlocker typeBlock(TypeCB);
    TypeCB->clear();
    for (int code = kcText; code <= kcCheckList; ++code) TypeCB->addItem(GetLangStrItem(658, code), code);
    // Falls back to the first row when the wanted code has been removed, so a kind stays selected.
    const auto selectCode = [this](int Code) { TypeCB->setCurrentIndex(std::max(0, TypeCB->findData(Code))); };
    const auto removeCode = [this](int Code) {
        if (const int at = TypeCB->findData(Code); at >= 0) TypeCB->removeItem(at);
    };

    if (isNew) {
        const QSignalBlocker nameBlock(NameCB);
        NameCB->clear();
        if (FDefaultType != -2) {
            // Offers the definitions whose Enabled() is 0, so that one of them can be taken up
            // again under its old ID. An FDefaultType of -1 offers them whatever their kind, 0 or
            // more narrows them to that kind, and -2 offers none.
            for (qsizetype i = 0; i < FFields->Count(); ++i) {
                const TBaseField* field = FFields->Get(i);
                if (field->Enabled() != 0) continue;
                const TFieldType kind = field->GetFieldType();
                if (FDefaultType != -1 && int(kind) != FDefaultType) continue;
                QString name = field->GetName();
                if (contacts && kind == ftAddress) {
                    const auto* part = static_cast<const TContactField*>(field);
                    // A block appears once, through its head, the part whose own ID equals its
                    // parent ID. The other parts would show up as separate names for the same
                    // address.
                    if (part->idField() != part->GetidParent()) continue;
                    name = part->GetAddressName();
                }
                NameCB->addItem(name, field->idField());
            }
        }
        // The first entry added to an empty box becomes the current one, so the selection and the
        // text are cleared to start with an empty name.
        NameCB->setCurrentIndex(-1);
        NameCB->clearEditText();
        selectCode(kcText);
        if (FDefaultType == -2) TypeCB->setEnabled(false);
        if (FDefaultType == 0 || !contacts) {
            removeCode(kcPhone);
            removeCode(kcAddress);
        }
        // A preset kind above 0 locks the box. Kinds other than phone and address are shown as
        // text here; OKBtnClick looks at FDefaultType again to tell Internet from text.
        if (FDefaultType > 0) {
            TypeCB->setEnabled(false);
            selectCode(FDefaultType == ftPhone ? kcPhone : FDefaultType == ftAddress ? kcAddress : kcText);
        }
        FCategory = 0;
    } else if (TBaseField* field = EditedField()) {
        const auto* contact = contacts ? static_cast<const TContactField*>(field) : nullptr;
        const TFieldType kind = field->GetFieldType();
        NameEd->setText(contact && kind == ftAddress ? contact->GetAddressName() : field->GetName());
        const qint32 id = field->idField();
        // A kind from another copy or version shows as text and is kept.
        const bool fixedText =
            field->ForeignType() >= 0 ||
            (contact && (FDefaultType == -2 || id == 1 || id == 2 || id == 21 || id == 77 ||
                         (kind == ftText && contact->ShowAtBottom())));
        if (fixedText) {
            selectCode(kcText);
            // The disabled box is more than a display: OKBtnClick reads it as the sign to leave a
            // kind other than text or Internet as it is.
            TypeCB->setEnabled(false);
        } else {
            const int code = KindCodeOf(kind);
            selectCode(code);
            if (code == kcDate && contact) {
                // One number holds two settings: -1 means not yearly, 0 yearly without a category,
                // and a higher value yearly with that category. A stored 5 ticks the box and
                // selects category 5; a stored -1 leaves it unticked with category 0.
                YearlyCB->setChecked(contact->TaskCategory() >= 0);
                FCategory = std::max(0, contact->TaskCategory());
                BottomCB->setChecked(contact->ShowAtBottom());
            }
            if (code == kcCombo || code == kcCheckList) ValuesLB->addItems(field->Values());
            if (code == kcYesNo) {
                const QStringList lines = field->Values();
                // The two stored lines are joined into the form the list uses. A line that is
                // absent reads as empty, so a field holding just "Yes" gives "Yes/" and OK waits
                // until a full pair is chosen.
                SelectFormat(lines.value(0) + u'/' + lines.value(1));
            }
            if (contacts && (code == kcText || code == kcPhone)) {
                // An existing text, Internet or phone field switches only
                // between text and phone.
                while (TypeCB->count() > 2) TypeCB->removeItem(2);
            } else {
                // The remaining kinds, and every kind in a list that is not a contact field list,
                // cannot be switched, because their stored settings belong to that kind.
                TypeCB->setEnabled(false);
            }
        }
    }
    // Filled before TypeCBChange, which puts the category back to the first entry for kinds other
    // than date and needs the entries to be there.
    if (contacts) FillCategories(FCategory);
    TypeCBChange();
    UpdateButtons();
}

void TContFieldDialog::SelectFormat(const QString& Pair) {
    const QSignalBlocker block(FormatCB);
    int at = FormatCB->findText(Pair, Qt::MatchExactly);
    if (at < 0) {
        // Rows 0 to 2 are the fixed pairs from Prepare, and row 3 is the single place for a pair
        // of the user's own. The first such pair is appended there and a later one replaces it, so
        // the list does not grow past four entries. FormatBtnClick reads row 3 back as its
        // starting values.
        if (FormatCB->count() > 3) {
            FormatCB->setItemText(3, Pair);
            at = 3;
        } else {
            FormatCB->addItem(Pair);
            at = FormatCB->count() - 1;
        }
    }
    FormatCB->setCurrentIndex(at);
}

void TContFieldDialog::TypeCBChange() {
    const int code = KindCode();
    TContactFieldList* contacts = ContactFields();
    // Text, phone and check box have no settings page. A date has one in a contact field list
    // alone, since yearly, category and bottom placement are stored in TContactField.
    const bool settings = (code == kcAddress || code == kcDate || code == kcCombo || code == kcYesNo ||
                           code == kcCheckList) &&
                          !(code == kcDate && !contacts);
    TypeGB->setVisible(settings);
    if (code == kcCheckList || code == kcCombo) TypePages->setCurrentWidget(ValuesPage);
    else if (code == kcAddress) TypePages->setCurrentWidget(AddrPage);
    else if (code == kcDate) TypePages->setCurrentWidget(DatePage);
    else if (code == kcYesNo) TypePages->setCurrentWidget(FormatPage);
    // Leaving the date kind drops the chosen category, so coming back to it starts without one.
    if (code != kcDate && CategoryCB->count() > 0) CategoryCB->setCurrentIndex(0);
    // The parts are listed anew at each switch to the address kind, so entries renamed or
    // reordered but not yet stored are replaced.
    if (code == kcAddress) FillAddressParts();
    // The section concerns a new text definition of a contact list that is not a group's. FNew is
    // tested and not FIndex, and row 0 of the kind box is text.
    const bool section = TypeCB->currentIndex() == 0 && contacts && !contacts->Group() && FPrepared && FNew && (FDefaultType == 0 || FDefaultType == -2);
    SectionLbl->setVisible(section);
    SectionCB->setVisible(section);
    if (section && SectionCB->currentIndex() < 0) {
        const QSignalBlocker block(SectionCB);
        // A default type of 0 selects the second section and -2 the first. OKBtnClick turns the
        // first into SetShowAtBottom(true). The blocker is needed because this box's change signal
        // leads back into this method.
        SectionCB->setCurrentIndex(FDefaultType == 0 ? 1 : 0);
    }
    UpdateButtons();
}

// Holds the whole input check of the dialog: OKBtnClick and the Enter key look at the button's
// state and test nothing again. A change to a control this depends on must therefore end in a call
// here, by signal or by hand.
void TContFieldDialog::UpdateButtons() {
    const int code = KindCode();
    bool ok = !NameText().isEmpty() && code >= 0;
    if (code == kcCombo || code == kcCheckList) ok = ok && ValuesLB->count() > 0;
    if (code == kcYesNo) {
        const QStringList pair = ContFieldPairValues(FormatCB->currentText());
        ok = ok && !pair.value(0).isEmpty() && !pair.value(1).isEmpty();
    }
    OKBtn->setEnabled(ok);
    const int row = ValuesLB->currentRow();
    DelValueBtn->setEnabled(row >= 0);
    // Up needs an entry above and Down one below, so a list with a single entry disables both.
    UpValueBtn->setEnabled(row > 0);
    DownValueBtn->setEnabled(row >= 0 && row < ValuesLB->count() - 1);
}

// ---- address parts -------------------------------------------------------------------------

void TContFieldDialog::FillAddressParts() {
    // The blocked signal would have updated the buttons, so the method ends by doing that itself.
    const QSignalBlocker block(AddrFieldsLB);
    AddrFieldsLB->clear();
    TContactFieldList* contacts = ContactFields();
    if (!contacts) return;
    const qint32 head = BlockHeadID();
    // Each entry carries a number in its user data. In an existing block it is the part's field
    // ID; for a block not made yet it is an offset from 0 to 4 for the default parts.
    // StoreAddressParts accepts both.
    if (head != 0) {
        // Parts whose head is missing list nothing.
        if (const TContactField* headField = contacts->FindField(head)) {
            const QString block = headField->GetAddressName();
            for (qsizetype i = 0; i < contacts->EnabledCount(); ++i) {
                const TContactField* part = contacts->Get(i);
                if (part->GetFieldType() != ftAddress || part->GetidParent() != head) continue;
                auto* entry = new QListWidgetItem(AddressPartText(*part, block), AddrFieldsLB);
                entry->setData(Qt::UserRole, part->idField());
            }
        }
    } else {
        for (int k = 0; k < 5; ++k) {
            auto* entry = new QListWidgetItem(GetLangStr(256 + k), AddrFieldsLB);
            entry->setData(Qt::UserRole, k);
        }
    }
    if (AddrFieldsLB->count() > 0) AddrFieldsLB->setCurrentRow(0);
    UpdateAddrButtons();
}

// Brings the block's fields in line with the list in three passes: parts no longer listed are
// deleted, the block's first position is found, and the listed parts are added where needed,
// placed and named. Without a block in the field list it changes nothing.
void TContFieldDialog::StoreAddressParts() {
    TContactFieldList* contacts = ContactFields();
    const qint32 head = BlockHeadID();
    if (!contacts || head == 0 || !contacts->FindField(head)) return;
    QSet<qint32> listed;
    for (int i = 0; i < AddrFieldsLB->count(); ++i) listed.insert(AddrFieldsLB->item(i)->data(Qt::UserRole).toInt());
    // Runs from the end so that taking a field out does not shift the ones still to be checked.
    for (qsizetype i = contacts->Count() - 1; i >= 0; --i) {
        const TContactField* part = contacts->Get(i);
        const qint32 id = part->idField();
        // The head is never taken out: its deletion takes the whole block.
        if (id == head || part->Enabled() <= 0 || part->GetFieldType() != ftAddress || part->GetidParent() != head)
            continue;
        // An entry may hold the full ID or the offset, so both are looked up. With head 100, part
        // 102 stays if the list holds 102 or 2.
        if (!listed.contains(id) && !listed.contains(id - head)) contacts->DeleteField(id, false, false);
    }
    // Worked out after the deletions, which can move positions. If no enabled part of the block is
    // found, the place behind the last enabled field is used.
    qsizetype lowest = contacts->EnabledCount();
    for (qsizetype i = 0; i < contacts->EnabledCount(); ++i) {
        const TContactField* part = contacts->Get(i);
        if (part->GetFieldType() == ftAddress && part->GetidParent() == head) {
            lowest = i;
            break;
        }
    }
    for (int i = 0; i < AddrFieldsLB->count(); ++i) {
        const QListWidgetItem* entry = AddrFieldsLB->item(i);
        qint32 id = entry->data(Qt::UserRole).toInt();
        // Turns an offset of a default part into a field ID: with head 100, offset 0 becomes 100,
        // the head itself, and 3 becomes 103. Larger numbers are taken as complete IDs.
        if (id <= 4) id += head;
        qsizetype at = contacts->AddField(QString(), id);
        // A negative index means the field could not be added; the entry is left out and the
        // others are still stored.
        if (at < 0) continue;
        TContactField* part = contacts->Get(at);
        // A field that was not an address part so far is tied to the block here; without the
        // parent ID, FillAddressParts would not list it.
        if (part->GetFieldType() != ftAddress) {
            part->SetFieldType(ftAddress);
            part->SetidParent(head);
        }
        // Placing entry i at lowest + i gives the fields the order of the list: with the block
        // starting at 7, the third entry goes to 9. The index returned by the move is the one to
        // use afterwards.
        at = contacts->MoveField(at, lowest + i);
        // The head is skipped because it carries the name of the whole block.
        if (id != head) contacts->Get(at)->SetName(entry->text());
    }
}

void TContFieldDialog::AddAddrClick() {
    TContactFieldList* contacts = ContactFields();
    if (!contacts) return;
    if (FIndex < 0 && !FNewAddrField) {
        const qint32 chosen = BlockHeadID();
        const QString name = NameText().isEmpty() ? QStringLiteral("<New Address>") : NameText();
        const qsizetype at = contacts->AddAddress(name, chosen);
        if (at < 0) return;
        FIndex = int(at);
        // Only a block made here goes again at Cancel; a block chosen from
        // the offered ones is put back as it was.
        FNewAddrField = chosen == 0;
        if (!FNewAddrField) {
            // With FIndex set and FNewAddrField false, NameText reads the plain edit, so the name
            // must be carried over before the combo box is hidden.
            NameEd->setText(NameCB->currentText());
            NameEd->show();
            NameCB->hide();
        }
    }
    // Stores the order, names and removals made in the list so far, and gives the default parts
    // real fields, before the next dialog works on the block.
    StoreAddressParts();
    const qint32 head = BlockHeadID();
    int index = -1;
    if (head != 0 && ExecuteAddrFieldDialog(this, *contacts, head, index) && index >= 0 && index < contacts->Count()) {
        // The block now has a part added by hand, so the kind can no longer be changed to
        // something else.
        TypeCB->setEnabled(false);
        const TContactField* part = contacts->Get(index);
        const TContactField* headField = contacts->FindField(head);
        auto* entry = new QListWidgetItem(AddressPartText(*part, headField ? headField->GetAddressName() : QString()),
                                          AddrFieldsLB);
        entry->setData(Qt::UserRole, part->idField());
        AddrFieldsLB->setCurrentItem(entry);
    }
    UpdateAddrButtons();
}

void TContFieldDialog::RenameAddrClick() {
    QListWidgetItem* entry = AddrFieldsLB->currentItem();
    if (!entry) return;
    QString text = entry->text();
    if (!InputText(this, GetLangStr(35), GetLangStr(652), text)) return;
    // Changes the entry's text alone; the field gets the name when StoreAddressParts runs.
    entry->setText(text);
}

void TContFieldDialog::RemoveAddrClick() {
    // Removes the list entry alone. StoreAddressParts later deletes the field whose ID is no
    // longer listed.
    DeleteFieldListEntry(AddrFieldsLB);
    UpdateAddrButtons();
}

void TContFieldDialog::MoveAddr(int Delta) {
    MoveFieldListEntry(AddrFieldsLB, Delta);
    UpdateAddrButtons();
}

void TContFieldDialog::UpdateAddrButtons() {
    const int row = AddrFieldsLB->currentRow();
    const qint32 value = row < 0 ? 0 : AddrFieldsLB->item(row)->data(Qt::UserRole).toInt();
    // The head (and the first default part, which becomes it) keeps the
    // block's name and stays.
    const bool changeable = value != 0 && value != BlockHeadID();
    RenameAddrBtn->setEnabled(changeable);
    RemoveAddrBtn->setEnabled(changeable);
    UpAddrBtn->setEnabled(row > 0);
    DownAddrBtn->setEnabled(row >= 0 && row < AddrFieldsLB->count() - 1);
}

// ---- value list, yes/no format, categories -------------------------------------------------

void TContFieldDialog::AddValueClick() {
    QString value;
    // Cancelling and an empty value both leave the list as it was.
    if (!InputText(this, GetLangStr(662), GetLangStr(663), value) || value.isEmpty()) return;
    // Kept as typed.
    ValuesLB->addItem(value);
    ValuesLB->setCurrentRow(ValuesLB->count() - 1);
    UpdateButtons();
}

void TContFieldDialog::DelValueClick() {
    DeleteFieldListEntry(ValuesLB);
    UpdateButtons();
}

void TContFieldDialog::MoveValue(int Delta) {
    MoveFieldListEntry(ValuesLB, Delta);
    UpdateButtons();
}

void TContFieldDialog::FormatBtnClick() {
    QStringList pair{QString(), QString()};
    // Starts from the user's own pair in row 3 if there is one, otherwise from two empty captions.
    // The three fixed pairs are not offered for editing.
    if (FormatCB->count() > 3) pair = ContFieldPairValues(FormatCB->itemText(3));
    QString first = pair.value(0), second = pair.value(1);
    if (!ExecuteYesNoValuesDialog(first, second)) return;
    SelectFormat(first + u'/' + second);
    // SelectFormat blocks the box's signal, so the OK button has to be updated here.
    UpdateButtons();
}

void TContFieldDialog::CategoryBtnClick() {
    const auto* category = CategoryCB->currentData(ComboObjectRole).value<TCategory*>();
    // The ID goes in as the current choice and comes back as the new one, 0 standing for no
    // category. If the dialog is cancelled, the selection stays untouched.
    int id = category && CategoryCB->currentIndex() > 0 ? category->idCategory() : 0;
    if (!ExecuteCategoryDialog(this, id)) return;
    FillCategories(id);
}

// ---- OK and Cancel --------------------------------------------------------------------------

void TContFieldDialog::OKBtnClick() {
    // FFinished stops a second run after the dialog has ended, which would apply the settings
    // twice.
    if (!FFields || !OKBtn->isEnabled() || FFinished) return;
    TContactFieldList* contacts = ContactFields();
    const int code = KindCode();
    // Name, newness and lock are read before the field is added: setting FIndex makes NameText
    // switch to the other control and makes a new definition look like an existing one.
    const QString name = NameText();
    const bool wasNew = FIndex < 0;
    const bool lockedKind = !TypeCB->isEnabled();
    if (FIndex < 0) {
        qsizetype at = -1;
        // Four ways to a field: an address adds or takes up a block, where head 0 means a new one;
        // an offered entry is taken up by its ID; with FDontCheckName a nameless field is added
        // and named afterwards; otherwise the name itself is handed to AddField.
        if (code == kcAddress && contacts) {
            at = contacts->AddAddress(name, BlockHeadID());
        } else if (const qint32 chosen = ChosenID()) {
            at = FFields->AddField(QString(), chosen);
        } else if (FDontCheckName) {
            at = FFields->AddField(QString(), 0);
            if (at >= 0) FFields->Get(at)->SetName(name);
        } else {
            at = FFields->AddField(name, 0);
        }
        if (at < 0) {
            // No right to change the definitions: nothing changes.
            FRefused = true;
            RestoreFields();
            FFinished = true;
            done(mrCancel);
            return;
        }
        FIndex = int(at);
        // Asks whether the box is shown within this dialog, which TypeCBChange decided. Where the
        // row is hidden, the field's placement is not touched.
        if (contacts && code != kcAddress && SectionCB->isVisibleTo(this))
            contacts->Get(FIndex)->SetShowAtBottom(SectionCB->currentIndex() == 0);
    } else if (TBaseField* field = EditedField()) {
        // For an address the name belongs to the block and not to the part being edited.
        if (code == kcAddress && contacts) static_cast<TContactField*>(field)->SetAddressName(name);
        else field->SetName(name);
    }
    TBaseField* field = EditedField();
    if (!field) return;
    auto* contact = contacts ? static_cast<TContactField*>(field) : nullptr;
    // For an address the block's head is remembered and for other kinds the field itself. The ID
    // outlasts the moves in StoreAddressParts, which an index does not.
    const qint32 id = contact && code == kcAddress ? contact->GetidParent() : field->idField();
    // Switches the yearly setting off for whatever kind follows; the date case sets it again if
    // the box is ticked.
    if (contact) contact->SetTaskCategory(-1);
    QStringList values;
    for (int i = 0; i < ValuesLB->count(); ++i) values << ValuesLB->item(i)->text();
    switch (code) {
    case kcPhone: field->SetFieldType(ftPhone); break;
    case kcAddress: StoreAddressParts(); break;
    case kcDate:
        field->SetFieldType(ftDate);
        if (contact) {
            if (YearlyCB->isChecked()) {
                const auto* category = CategoryCB->currentData(ComboObjectRole).value<TCategory*>();
                // The first entry stores 0, yearly without a category, which differs from the -1
                // set above for a date that is not yearly.
                contact->SetTaskCategory(category && CategoryCB->currentIndex() > 0 ? category->idCategory() : 0);
            }
            contact->SetShowAtBottom(BottomCB->isChecked());
        }
        break;
    case kcCombo:
        field->SetFieldType(ftComboBox);
        field->SetValues(values);
        break;
    case kcYesNo:
        field->SetFieldType(ftYesNo);
        // The reverse of the joining in Prepare: "Yes/No" is stored as the two values "Yes" and
        // "No".
        field->SetValues(ContFieldPairValues(FormatCB->currentText()));
        break;
    case kcCheckBox: field->SetFieldType(ftCheckBox); break;
    case kcCheckList:
        field->SetFieldType(ftCheckList);
        field->SetValues(values);
        break;
    default: {
        const TFieldType kind = field->GetFieldType();
        // A kind the dialog holds fixed on text stays what it is.
        if (!wasNew && lockedKind && kind != ftText && kind != ftInternet) break;
        // Internet fields share the text entry of the kind box. The field stays Internet if it was
        // one or if the dialog was opened for that kind, and becomes text otherwise.
        field->SetFieldType(FDefaultType == ftInternet || kind == ftInternet ? ftInternet : ftText);
        break;
    }
    }
    // An address part whose head is missing keeps its own place.
    if (const qsizetype at = FFields->IndexOfField(id, false); at >= 0) FIndex = int(at);
    // Set before the dialog ends, so that a Cancel arriving afterwards no longer puts the old
    // fields back.
    FFinished = true;
    done(mrOk);
}

void TContFieldDialog::RestoreFields() {
    // Before Prepare has run, FOpened holds no saved state, and restoring it would replace the
    // list with nothing the user had.
    if (FFields && FPrepared) FFields->RestoreState(FOpened);
}

void TContFieldDialog::CancelBtnClick() {
    // After OK or a refusal the fields are settled, so a late Cancel just ends the dialog.
    if (FFinished) {
        TParentModalForm::done(mrCancel);
        return;
    }
    TContactFieldList* contacts = ContactFields();
    // Restoring the saved list is not enough for a block AddAddrClick created, so that block is
    // deleted through its head first.
    if (FNewAddrField && contacts) {
        const qint32 head = BlockHeadID();
        // This is the list as it stands now, with the new block in it, and not the state from
        // opening. A failed deletion has to return to this point.
        const TBaseFieldListState made = contacts->SaveState();
        try {
            if (head != 0) contacts->DeleteField(head, true, false);
        } catch (const std::exception& e) {
            // The deletion was rolled back: the block is whole again in the
            // list too, and the dialog stays.
            contacts->RestoreState(made);
            ShowErrorMessage(QString::fromUtf8(e.what()));
            // FFinished is still false here, so the user can go on editing or try Cancel again.
            return;
        }
    }
    // Also undoes the changes to blocks that existed before: parts added, renamed, moved or
    // deleted while the dialog was open.
    RestoreFields();
    FFinished = true;
    TParentModalForm::done(mrCancel);
}

// Index goes in as the choice of mode and comes out as the field's position. From 0 up it edits
// that field; -1 adds a new one without matching its name to existing fields; a lower value adds
// one with the name matched. It is written on success alone, and the list itself is changed in
// place.
bool ExecuteContFieldDialog(QWidget* Owner, TBaseFieldList& Fields, int& Index, int DefaultType) {
    TContFieldDialog dlg(Owner);
    dlg.FFields = &Fields;
    dlg.FIndex = Index < 0 ? -1 : Index;
    dlg.FDontCheckName = Index == -1;
    dlg.FDefaultType = DefaultType;
    // A dialog that ended without mrOk has already put the fields back, so the caller has nothing
    // to undo.
    if (dlg.ShowParentModal() != mrOk || dlg.FRefused) return false;
    Index = dlg.FIndex;
    return true;
}
