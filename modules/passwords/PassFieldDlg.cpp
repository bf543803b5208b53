#include "modules/passwords/PassFieldDlg.h"

#include "core/items/PassEntry.h"
#include "core/utils/LangText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPassFieldDialog::TPassFieldDialog(TPassEntryFieldList& Fields, int Index, QWidget* Owner)
    : TParentModalForm(Owner), FFields(Fields), FIndex(Index) {
    setObjectName(QStringLiteral("PassFieldDialog"));
    setWindowTitle(GetLangStr(FIndex < 0 ? 650 : 651));
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    NameLbl = new QLabel(GetLangStr(652), this);
    NameCB = new QComboBox(this);
    NameCB->setObjectName(QStringLiteral("NameCB"));
    NameCB->setEditable(true);
    NameEd = new QLineEdit(this);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    // Both name controls share one place; one of them shows.
    grid->addWidget(NameLbl, 0, 0);
    grid->addWidget(NameCB, 0, 1);
    grid->addWidget(NameEd, 0, 1);
    TypeLbl = new QLabel(GetLangStr(654), this);
    TypeCB = new QComboBox(this);
    TypeCB->setObjectName(QStringLiteral("TypeCB"));
    TypeCB->addItem(GetLangStrItem(6814, 0));
    TypeCB->addItem(GetLangStrItem(6814, 1));
    grid->addWidget(TypeLbl, 1, 0);
    grid->addWidget(TypeCB, 1, 1);
    main->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(GetLangStr(10), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(GetLangStr(11), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    main->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKBtnClick()) done(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // The switched-off definitions can be picked again by name.
    for (qsizetype i = 0; i < FFields.Count(); ++i) {
        const TPassEntryField* f = FFields.Get(i);
        if (f->Enabled() <= 0) NameCB->addItem(f->GetName(), f->idField());
    }
    NameCB->setCurrentIndex(-1);
    const bool listed = FIndex < 0 && NameCB->count() > 0;
    NameCB->setVisible(listed);
    NameEd->setVisible(!listed);
    if (FIndex >= 0 && FIndex < FFields.Count()) {
        const TPassEntryField* f = FFields.Get(FIndex);
        NameEd->setText(f->GetName());
        TypeCB->setCurrentIndex(f->Masked() ? 1 : 0);
    } else {
        TypeCB->setCurrentIndex(0);
    }
    connect(NameEd, &QLineEdit::textChanged, this, [this] { NameChange(); });
    connect(NameCB, &QComboBox::editTextChanged, this, [this] { NameChange(); });
    connect(NameCB, &QComboBox::currentIndexChanged, this, [this] { NameChange(); });
    connect(NameCB, &QComboBox::activated, this, [this](int item) { NameCBSelect(item); });
    NameChange();
}

void TPassFieldDialog::NameChange() {
    const QString text = NameCB->isVisible() || !NameCB->isHidden() ? NameCB->currentText() : QString();
    OKBtn->setEnabled(!text.trimmed().isEmpty() || !NameEd->text().trimmed().isEmpty());
}

void TPassFieldDialog::NameCBSelect(int Item) {
    if (Item < 0) return;
    if (const TPassEntryField* f = FFields.FindField(NameCB->itemData(Item).toInt()))
        TypeCB->setCurrentIndex(f->Masked() ? 1 : 0);
    NameChange();
}

bool TPassFieldDialog::OKBtnClick() {
    qsizetype result = -1;
    const int listed = NameCB->isHidden() ? -1 : NameCB->findText(NameCB->currentText());
    if (listed >= 0 && NameCB->itemData(listed).isValid()) {
        result = FFields.AddField(QString(), NameCB->itemData(listed).toInt());
    } else {
        const QString name = (NameCB->isHidden() ? NameEd->text() : NameCB->currentText()).trimmed();
        if (name.isEmpty()) return false;
        if (FIndex >= 0 && FIndex < FFields.Count() && FFields.Get(FIndex)->GetName() != name) {
            // A rename keeps the definition: the row keeps its values.
            TPassEntryField* f = FFields.Get(FIndex);
            f->SetName(name);
            result = f->GetName() == name ? FIndex : -1;
        } else {
            result = FFields.AddField(name, 0);
        }
    }
    if (result < 0) return false;
    FIndex = int(result);
    FFields.Get(FIndex)->SetMasked(TypeCB->currentIndex() == 1);
    return true;
}

bool EditPassField(QWidget* Owner, TPassEntryFieldList& Fields, int& Index) {
    TPassFieldDialog dialog(Fields, Index, Owner);
    const bool ok = dialog.ShowParentModal() == mrOk;
    if (ok) Index = dialog.FIndex;
    return ok;
}
