/*
 * Asks how to sort table rows and shows which rows will be affected. The constructor builds the
 * controls and selects the first order and data type; the caller then fills the column box and the
 * row range and reads the controls after OK. The range fields are plain integers, so
 * UpdateRowsLabel must be called after setting them for the label to follow. Ticking the heading
 * box refreshes it by itself.
 */
#include "modules/editor/dialogs/RVTableSortFrm.h"

#include "core/platform/FormatText.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRVTableSort::TfrmRVTableSort(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : TfrmRVBase(Owner, ControlPanel, UseThemeColors) {
    setObjectName(QStringLiteral("frmRVTableSort"));
    SetTag(this, -3778);
    auto* Main = new QVBoxLayout(this);
    gb = new QGroupBox(this);
    gb->setObjectName(QStringLiteral("gb"));
    SetTag(gb, -3780);
    auto* G = new QGridLayout(gb);
    lblCol = new QLabel(gb);
    lblCol->setObjectName(QStringLiteral("lblCol"));
    SetTag(lblCol, -3781);
    cmbCol = new QComboBox(gb);
    cmbCol->setObjectName(QStringLiteral("cmbCol"));
    cmbCol->setMaxVisibleItems(20);
    lblCol->setBuddy(cmbCol);
    cbCaseSensitive = new QCheckBox(gb);
    cbCaseSensitive->setObjectName(QStringLiteral("cbCaseSensitive"));
    SetTag(cbCaseSensitive, -3783);
    cbHeading = new QCheckBox(gb);
    cbHeading->setObjectName(QStringLiteral("cbHeading"));
    SetTag(cbHeading, -3784);
    G->addWidget(lblCol, 0, 0);
    G->addWidget(cmbCol, 0, 1);
    G->addWidget(cbCaseSensitive, 1, 0, 1, 2);
    G->addWidget(cbHeading, 2, 0, 1, 2);
    Main->addWidget(gb);
    lblRows = new QLabel(this);
    lblRows->setObjectName(QStringLiteral("lblRows"));
    SetTag(lblRows, -3782);
    Main->addWidget(lblRows);
    auto* Groups = new QHBoxLayout;
    rgOrder = new TRVOfficeRadioGroup(this);
    rgOrder->setObjectName(QStringLiteral("rgOrder"));
    SetTag(rgOrder, -3779);
    rgDataType = new TRVOfficeRadioGroup(this);
    rgDataType->setObjectName(QStringLiteral("rgDataType"));
    SetTag(rgDataType, -7203);
    Groups->addWidget(rgOrder);
    Groups->addWidget(rgDataType);
    Main->addLayout(Groups);
    AddOKCancelRow(this, Main, btnOk, btnCancel);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbHeading, &QCheckBox::toggled, this, [this] { UpdateRowsLabel(); });
    FinishCreate();
    // The first order and the first data type are the defaults.
    rgOrder->SetItemIndex(0);
    rgDataType->SetItemIndex(0);
}

// The group captions come from the language table and must be set again on each call. The rows
// label goes last, so it ends with its numbers filled in, whatever the base class put there.
void TfrmRVTableSort::Localize() {
    TfrmRVBase::Localize();
    rgOrder->SetItems({GetLangStrItem(3785, 0), GetLangStrItem(3785, 1)});
    rgDataType->SetItems({GetLangStrItem(3786, 0), GetLangStrItem(3786, 1)});
    UpdateRowsLabel();
}

// Turns the 0-based range into 1-based numbers. With FirstRow 0 and LastRow 4 it shows 1 and 5, or
// 2 and 5 when the heading box is ticked. Only the label changes; FirstRow itself stays, so the
// caller has to take the heading into account separately.
void TfrmRVTableSort::UpdateRowsLabel() {
    lblRows->setText(FormatText(GetLangStr(3782), {FirstRow + 1 + (cbHeading->isChecked() ? 1 : 0), LastRow + 1}));
}
