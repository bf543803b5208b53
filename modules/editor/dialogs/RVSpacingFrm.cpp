#include "modules/editor/dialogs/RVSpacingFrm.h"

#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "ui/foundation/Localize.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

TfrmRVSpacing::TfrmRVSpacing(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : TfrmRVFourSides(Owner, ControlPanel, UseThemeColors, TNoFinish{}) {
    setObjectName(QStringLiteral("frmRVSpacing"));
    SetTag(this, -3752);
    SetTag(gb, -3608);
    cbCellSpacing = new QCheckBox(gb);
    cbCellSpacing->setObjectName(QStringLiteral("cbCellSpacing"));
    cbCellSpacing->setChecked(true);
    SetTag(cbCellSpacing, -3759);
    Label6 = new QLabel(gb);
    Label6->setObjectName(QStringLiteral("Label6"));
    SetTag(Label6, -3758);
    SetTag(lblTop, -3754);
    SetTag(lblBottom, -3755);
    SetTag(lblLeft, -3756);
    SetTag(lblRight, -3757);
    SetTag(cbEqual, -3760);
    // Two columns: between the cells, and between the border and the cells.
    for (QWidget* W : {static_cast<QWidget*>(lblLeft), static_cast<QWidget*>(lblTop), static_cast<QWidget*>(lblRight),
                       static_cast<QWidget*>(lblBottom), static_cast<QWidget*>(seLeft), static_cast<QWidget*>(seTop),
                       static_cast<QWidget*>(seRight), static_cast<QWidget*>(seBottom), static_cast<QWidget*>(cbEqual)})
        FGrid->removeWidget(W);
    FGrid->addWidget(cbCellSpacing, 0, 0, 1, 2);
    FGrid->addWidget(lblTop, 1, 0);
    FGrid->addWidget(seTop, 1, 1);
    FGrid->addWidget(lblBottom, 2, 0);
    FGrid->addWidget(seBottom, 2, 1);
    FGrid->addWidget(Label6, 0, 2, 1, 2);
    FGrid->addWidget(lblLeft, 1, 2);
    FGrid->addWidget(seLeft, 1, 3);
    FGrid->addWidget(lblRight, 2, 2);
    FGrid->addWidget(seRight, 2, 3);
    FGrid->addWidget(cbEqual, 3, 0, 1, 4);
    for (int i = 0; i < 4; ++i) {
        Side(i)->SetMinValue(0);
        Side(i)->SetMaxValue(10000);
        Side(i)->SetIncrement(1);
        Side(i)->SetIntegerValue(true);
    }
    connect(cbCellSpacing, &QCheckBox::clicked, this, [this] { cbCellSpacingClick(); });
    FinishCreate();
}

void TfrmRVSpacing::SetSpacing(int BorderH, int CellH, int BorderV, int CellV) {
    const TRVAControlPanel& P = ControlPanel();
    FUpdating = true;
    seLeft->SetValue(P.ToDisplay(std::max(0, BorderH)));
    seTop->SetValue(P.ToDisplay(std::max(0, CellH)));
    seRight->SetValue(P.ToDisplay(std::max(0, BorderV)));
    seBottom->SetValue(P.ToDisplay(std::max(0, CellV)));
    FUpdating = false;
    cbEqual->setChecked(BorderH == CellH && CellH == BorderV && BorderV == CellV);
    if (CellH < 0 || CellV < 0) {
        cbCellSpacing->setChecked(false);
        cbCellSpacingClick();
    }
}

void TfrmRVSpacing::GetSpacing(int& BorderH, int& CellH, int& BorderV, int& CellV, bool& BorderHSet,
                               bool& CellHSet, bool& BorderVSet, bool& CellVSet) const {
    const TRVAControlPanel& P = ControlPanel();
    auto Read = [&P](const TRVSpinEdit* Box, int& Value, bool& Set) {
        Set = !Box->Indeterminate();
        if (Set) Value = P.ToDocument(Box->Value());
    };
    Read(seLeft, BorderH, BorderHSet);
    Read(seTop, CellH, CellHSet);
    Read(seRight, BorderV, BorderVSet);
    Read(seBottom, CellV, CellVSet);
    if (!cbCellSpacing->isChecked()) {
        CellH = CellV = -1;
        CellHSet = CellVSet = true;
    }
}

void TfrmRVSpacing::cbCellSpacingClick() {
    if (!cbCellSpacing->isChecked()) {
        cbEqual->setChecked(false);
        seTop->SetIndeterminate(true);
        seBottom->SetIndeterminate(true);
        return;
    }
    // The current values once more, so that what depends on them follows.
    for (int i = 0; i < 4; ++i) {
        TRVSpinEdit* Box = Side(i);
        if (!Box->Indeterminate()) Box->SetValue(Box->Value());
        SideChanged(Box);
    }
}

void TfrmRVSpacing::SideValueChanged(TRVSpinEdit* Box) {
    const TRVSpinEdit* Cell = Box == seTop || Box == seLeft ? seTop : seBottom;
    if (!Cell->Indeterminate()) cbCellSpacing->setChecked(true);
}
