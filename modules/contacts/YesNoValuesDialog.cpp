/*
 * Asks for the two captions of a yes/no field in a modal dialog. The constructor builds two
 * labelled edits over an OK/Cancel row, and each text change makes UpdateButtons decide again
 * whether OK can be pressed. The entry function fills the edits from the caller's strings and
 * copies them back on OK alone, so after Cancel the caller still holds what it passed in.
 */
#include "modules/contacts/YesNoValuesDialog.h"

#include "core/utils/LangText.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TYesNoValuesDialog::TYesNoValuesDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("YesNoValuesDialog"));
    setWindowTitle(GetLangStr(664));
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Value1Lbl = new QLabel(GetLangStr(665), this);
    Value2Lbl = new QLabel(GetLangStr(666), this);
    Value1Ed = new QLineEdit(this);
    Value1Ed->setObjectName(QStringLiteral("Value1Ed"));
    Value2Ed = new QLineEdit(this);
    Value2Ed->setObjectName(QStringLiteral("Value2Ed"));
    form->addRow(Value1Lbl, Value1Ed);
    form->addRow(Value2Lbl, Value2Ed);
    top->addLayout(form);
    AddOKCancelRow(this, top, OKBtn, CancelBtn);
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    OKBtn->setEnabled(false);
    connect(Value1Ed, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(Value2Ed, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TYesNoValuesDialog::UpdateButtons() {
    // Nothing is trimmed: a caption of one space counts as filled, while an empty one on either
    // side keeps OK disabled.
    OKBtn->setEnabled(!Value1Ed->text().isEmpty() && !Value2Ed->text().isEmpty());
}

bool ExecuteYesNoValuesDialog(QString& Value1, QString& Value2) {
    TYesNoValuesDialog dlg(nullptr);
    dlg.Value1Ed->setText(Value1);
    dlg.Value2Ed->setText(Value2);
    dlg.UpdateButtons();
    if (dlg.ShowParentModal() != mrOk) return false;
    Value1 = dlg.Value1Ed->text();
    Value2 = dlg.Value2Ed->text();
    return true;
}
