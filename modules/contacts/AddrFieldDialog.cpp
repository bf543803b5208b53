/*
 * Offers one missing part of an address block, by choice or by typed name, and adds it to a
 * contact field list. ExecuteAddrFieldDialog hands over the list and the block's head before the
 * dialog is shown; the first show runs Prepare, which fills the box with the block's parts that
 * are not enabled, or leaves a plain edit when there are none. Every change of the text decides
 * anew whether OK is enabled. OK then adds the chosen part by its id or a new address field by
 * name, and the position travels back through FIndex.
 */
#include "modules/contacts/AddrFieldDialog.h"

#include "core/items/ContactField.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContFieldDialog_p.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAddrFieldDialog::TAddrFieldDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("AddrFieldDialog"));
    auto* top = new QVBoxLayout(this);
    auto* row = new QGridLayout;
    NameLbl = new QLabel(this);
    NewFieldNameControls(this, NameCB, NameEd);
    row->addWidget(NameLbl, 0, 0);
    row->addWidget(NameCB, 0, 1);
    // Shares the grid cell with NameCB; Prepare shows exactly one of the two.
    row->addWidget(NameEd, 0, 1);
    row->setColumnStretch(1, 1);
    top->addLayout(row);
    top->addStretch(1);
    AddOKCancelRow(this, top, OKBtn, CancelBtn);
    resize(320, 110);
    connect(NameCB, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    connect(NameEd, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TAddrFieldDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    if (!FPrepared) Prepare();
}

void TAddrFieldDialog::Prepare() {
    FPrepared = true;
    setWindowTitle(GetLangStr(650));
    NameLbl->setText(GetLangStr(652));
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    {
        // Filling the box would otherwise run UpdateButtons for half-built contents; the call at
        // the end of Prepare covers it once.
        const QSignalBlocker block(NameCB);
        NameCB->clear();
        if (FFields) {
            const TContactField* head = FFields->FindField(FidParent);
            const QString blockName = head ? head->GetAddressName() : QString();
            for (qsizetype i = 0; i < FFields->Count(); ++i) {
                const TContactField* part = FFields->Get(i);
                if (part->Enabled() > 0 || part->idField() == FidParent || part->GetFieldType() != ftAddress ||
                    part->GetidParent() != FidParent)
                    continue;
                NameCB->addItem(AddressPartText(*part, blockName), part->idField());
            }
        }
        NameCB->setCurrentIndex(-1);
        NameCB->clearEditText();
    }
    NameCB->setVisible(NameCB->count() > 0);
    NameEd->setVisible(NameCB->count() == 0);
    UpdateButtons();
}

void TAddrFieldDialog::UpdateButtons() {
    // isVisibleTo asks which control Prepare picked, whatever the state of the dialog itself.
    const QString text = NameCB->isVisibleTo(this) ? NameCB->currentText() : NameEd->text();
    OKBtn->setEnabled(!text.trimmed().isEmpty());
}

void TAddrFieldDialog::OKBtnClick() {
    if (!FFields || !OKBtn->isEnabled()) return;
    const bool box = NameCB->isVisibleTo(this);
    const QString text = (box ? NameCB->currentText() : NameEd->text()).trimmed();
    const int chosen = box ? NameCB->currentIndex() : -1;
    qsizetype at;
    // The index can outlive a change of the text, so an entry counts only while its text still
    // matches. Choosing one and then typing on makes a new part.
    if (chosen >= 0 && NameCB->itemText(chosen) == NameCB->currentText())
        at = FFields->AddField(QString(), NameCB->itemData(chosen).toInt());
    else
        at = FFields->AddAddressField(text, FidParent, 0);
    FIndex = int(at);
    // A list that refuses the part (no right to change fields) closes
    // without one.
    done(at < 0 ? mrCancel : mrOk);
}

bool ExecuteAddrFieldDialog(QWidget* Owner, TContactFieldList& Fields, qint32 idParent, int& Index) {
    TAddrFieldDialog dlg(Owner);
    dlg.FFields = &Fields;
    dlg.FidParent = idParent;
    if (dlg.ShowParentModal() != mrOk || dlg.FIndex < 0) return false;
    Index = dlg.FIndex;
    return true;
}
