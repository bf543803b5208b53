// The custom field definition dialog: the name, the kind and the values of
// the list kinds (drop-down list, yes/no, check list). The address parts,
// the yearly event and the section of contact fields are the contacts
// editor's and not offered here.
#include "modules/contacts/ContFieldDialog.h"

#include "core/items/BaseField.h"
#include "core/items/ContactField.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/foundation/forms/InputTextDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Kind codes: the positions of the entries of the kind list text.
enum { kcText = 0, kcPhone = 1, kcAddress = 2, kcDate = 3, kcCombo = 4, kcYesNo = 5, kcCheckBox = 6, kcCheckList = 7 };

int ContFieldKindCode(TFieldType Type) {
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

} // namespace

TContFieldDialog::TContFieldDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("ContFieldDialog"));
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    NameLbl = new QLabel(this);
    NameEd = new QLineEdit(this);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    TypeLbl = new QLabel(this);
    TypeCB = new QComboBox(this);
    TypeCB->setObjectName(QStringLiteral("TypeCB"));
    form->addRow(NameLbl, NameEd);
    form->addRow(TypeLbl, TypeCB);
    top->addLayout(form);

    TypeGB = new QWidget(this);
    TypeGB->setObjectName(QStringLiteral("TypeGB"));
    auto* group = new QVBoxLayout(TypeGB);
    group->setContentsMargins(0, 0, 0, 0);
    ValuesPage = new QWidget(TypeGB);
    auto* values = new QGridLayout(ValuesPage);
    values->setContentsMargins(0, 0, 0, 0);
    ValuesLbl = new QLabel(ValuesPage);
    ValuesLB = new QListWidget(ValuesPage);
    ValuesLB->setObjectName(QStringLiteral("ValuesLB"));
    AddValueBtn = new QPushButton(ValuesPage);
    AddValueBtn->setObjectName(QStringLiteral("AddValueBtn"));
    DelValueBtn = new QPushButton(ValuesPage);
    DelValueBtn->setObjectName(QStringLiteral("DelValueBtn"));
    UpValueBtn = new QPushButton(ValuesPage);
    UpValueBtn->setObjectName(QStringLiteral("UpValueBtn"));
    DownValueBtn = new QPushButton(ValuesPage);
    DownValueBtn->setObjectName(QStringLiteral("DownValueBtn"));
    values->addWidget(ValuesLbl, 0, 0, 1, 2);
    values->addWidget(ValuesLB, 1, 0, 5, 1);
    values->addWidget(AddValueBtn, 1, 1);
    values->addWidget(DelValueBtn, 2, 1);
    values->addWidget(UpValueBtn, 3, 1);
    values->addWidget(DownValueBtn, 4, 1);
    FormatPage = new QWidget(TypeGB);
    auto* format = new QHBoxLayout(FormatPage);
    format->setContentsMargins(0, 0, 0, 0);
    FormatLbl = new QLabel(FormatPage);
    FormatCB = new QComboBox(FormatPage);
    FormatCB->setObjectName(QStringLiteral("FormatCB"));
    // A pair of its own is typed as "first/second".
    FormatCB->setEditable(true);
    format->addWidget(FormatLbl);
    format->addWidget(FormatCB, 1);
    group->addWidget(ValuesPage);
    group->addWidget(FormatPage);
    top->addWidget(TypeGB, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);

    connect(NameEd, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(TypeCB, &QComboBox::currentIndexChanged, this, [this] { TypeCBChange(); });
    connect(ValuesLB, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(AddValueBtn, &QPushButton::clicked, this, [this] { AddValueClick(); });
    connect(DelValueBtn, &QPushButton::clicked, this, [this] { DelValueClick(); });
    connect(UpValueBtn, &QPushButton::clicked, this, [this] { MoveValue(-1); });
    connect(DownValueBtn, &QPushButton::clicked, this, [this] { MoveValue(1); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TContFieldDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    if (!FPrepared) Prepare();
}

int TContFieldDialog::KindCode() const {
    return TypeCB->currentIndex() < 0 ? -1 : TypeCB->currentData().toInt();
}

void TContFieldDialog::Prepare() {
    FPrepared = true;
    NameLbl->setText(GetLangStr(652));
    TypeLbl->setText(GetLangStr(654));
    ValuesLbl->setText(GetLangStr(660));
    AddValueBtn->setText(GetLangStr(12));
    DelValueBtn->setText(GetLangStr(13));
    UpValueBtn->setText(GetLangStr(43));
    DownValueBtn->setText(GetLangStr(44));
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    setWindowTitle(GetLangStr(FIndex < 0 ? 650 : 651));
    {
        const QSignalBlocker block(FormatCB);
        FormatCB->clear();
        for (int i = 0; i < 3; ++i) FormatCB->addItem(GetLangStrItem(661, i));
        FormatCB->setCurrentIndex(0);
    }
    const bool contacts = dynamic_cast<TContactFieldList*>(FFields) != nullptr;
    {
        const QSignalBlocker block(TypeCB);
        TypeCB->clear();
        // Each entry carries its kind code, which stays when entries go.
        for (int code = kcText; code <= kcCheckList; ++code) {
            if ((code == kcPhone || code == kcAddress) && (FDefaultType == 0 || !contacts)) continue;
            TypeCB->addItem(GetLangStrItem(658, code), code);
        }
        TypeCB->setCurrentIndex(0);
    }
    TBaseField* field = FFields && FIndex >= 0 && FIndex < FFields->Count() ? FFields->Get(FIndex) : nullptr;
    if (field) {
        NameEd->setText(field->GetName());
        const int code = ContFieldKindCode(field->GetFieldType());
        const int entry = TypeCB->findData(code);
        {
            const QSignalBlocker block(TypeCB);
            TypeCB->setCurrentIndex(entry < 0 ? 0 : entry);
        }
        if (code == kcCombo || code == kcCheckList) ValuesLB->addItems(field->Values());
        if (code == kcYesNo) {
            const QString pair = field->Values().mid(0, 2).join(u'/');
            int at = FormatCB->findText(pair);
            if (at < 0 && !pair.isEmpty()) {
                FormatCB->addItem(pair);
                at = FormatCB->count() - 1;
            }
            FormatCB->setCurrentIndex(qMax(0, at));
        }
        // An existing field keeps its kind: its values follow it.
        TypeCB->setEnabled(false);
    }
    TypeCBChange();
}

void TContFieldDialog::TypeCBChange() {
    const int code = KindCode();
    ValuesPage->setVisible(code == kcCombo || code == kcCheckList);
    FormatPage->setVisible(code == kcYesNo);
    TypeGB->setVisible(ValuesPage->isVisibleTo(TypeGB) || FormatPage->isVisibleTo(TypeGB));
    UpdateButtons();
}

void TContFieldDialog::UpdateButtons() {
    const int code = KindCode();
    bool ok = !NameEd->text().trimmed().isEmpty() && code >= 0;
    if (code == kcCombo || code == kcCheckList) ok = ok && ValuesLB->count() > 0;
    OKBtn->setEnabled(ok);
    const int row = ValuesLB->currentRow();
    DelValueBtn->setEnabled(row >= 0);
    UpValueBtn->setEnabled(row > 0);
    DownValueBtn->setEnabled(row >= 0 && row < ValuesLB->count() - 1);
}

void TContFieldDialog::AddValueClick() {
    QString value;
    if (!InputText(this, GetLangStr(662), GetLangStr(663), value) || value.trimmed().isEmpty()) return;
    ValuesLB->addItem(value.trimmed());
    ValuesLB->setCurrentRow(ValuesLB->count() - 1);
    UpdateButtons();
}

void TContFieldDialog::DelValueClick() {
    const int row = ValuesLB->currentRow();
    if (row < 0) return;
    delete ValuesLB->takeItem(row);
    UpdateButtons();
}

void TContFieldDialog::MoveValue(int Delta) {
    const int row = ValuesLB->currentRow();
    const int to = row + Delta;
    if (row < 0 || to < 0 || to >= ValuesLB->count()) return;
    QListWidgetItem* item = ValuesLB->takeItem(row);
    ValuesLB->insertItem(to, item);
    ValuesLB->setCurrentRow(to);
    UpdateButtons();
}

void TContFieldDialog::OKBtnClick() {
    if (!FFields || !OKBtn->isEnabled()) return;
    const QString name = NameEd->text().trimmed();
    if (name.isEmpty()) return;
    if (FIndex < 0) {
        // Asked for a new definition: a new field even when one of the
        // name exists.
        const qsizetype at = FFields->AddField(QString(), 0);
        if (at < 0) {
            SetModalResult(mrCancel);
            return;
        }
        FIndex = int(at);
    }
    TBaseField* field = FFields->Get(FIndex);
    field->SetName(name);
    QStringList values;
    for (int i = 0; i < ValuesLB->count(); ++i) values << ValuesLB->item(i)->text();
    switch (KindCode()) {
    case kcPhone: field->SetFieldType(ftPhone); break;
    case kcDate: field->SetFieldType(ftDate); break;
    case kcCombo:
        field->SetFieldType(ftComboBox);
        field->SetValues(values);
        break;
    case kcYesNo: {
        const QString pair = FormatCB->currentText();
        const int slash = pair.indexOf(u'/');
        field->SetFieldType(ftYesNo);
        field->SetValues(slash < 0 ? QStringList{pair, QString()}
                                   : QStringList{pair.left(slash).trimmed(), pair.mid(slash + 1).trimmed()});
        break;
    }
    case kcCheckBox: field->SetFieldType(ftCheckBox); break;
    case kcCheckList:
        field->SetFieldType(ftCheckList);
        field->SetValues(values);
        break;
    default:
        if (field->GetFieldType() != ftInternet) field->SetFieldType(ftText);
        break;
    }
    SetModalResult(mrOk);
}

bool ExecuteContFieldDialog(QWidget* Owner, TBaseFieldList& Fields, int& Index, int DefaultType) {
    TContFieldDialog dlg(Owner);
    dlg.FFields = &Fields;
    dlg.FIndex = Index < 0 ? -1 : Index;
    dlg.FDefaultType = DefaultType;
    if (dlg.ShowParentModal() != mrOk) return false;
    Index = dlg.FIndex;
    return true;
}
