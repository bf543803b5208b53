/*
 * Builds four labelled number boxes and the equal box, and keeps them in step. A change of a box
 * runs SideChanged, which copies its value to the other three while the equal box is ticked, then
 * tells descendants through SideValueChanged. FUpdating marks the dialog's own writes so that they
 * do not re-enter this path. Both constructors run Build, but only the public one goes on to
 * FinishCreate.
 */
#include "modules/editor/dialogs/RVFourSidesFrm.h"

#include "modules/editor/dialogs/RVSpinEdit.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRVFourSides::TfrmRVFourSides(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : TfrmRVBase(Owner, ControlPanel, UseThemeColors) {
    Build();
    FinishCreate();
}

TfrmRVFourSides::TfrmRVFourSides(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors, TNoFinish)
    : TfrmRVBase(Owner, ControlPanel, UseThemeColors) {
    Build();
}

void TfrmRVFourSides::Build() {
    auto* Main = new QVBoxLayout(this);
    gb = new QGroupBox(this);
    gb->setObjectName(QStringLiteral("gb"));
    FGrid = new QGridLayout(gb);
    QLabel** Labels[4] = {&lblLeft, &lblTop, &lblRight, &lblBottom};
    TRVSpinEdit** Boxes[4] = {&seLeft, &seTop, &seRight, &seBottom};
    const char* Names[4] = {"Left", "Top", "Right", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        *Labels[i] = new QLabel(gb);
        (*Labels[i])->setObjectName(QStringLiteral("lbl") + QLatin1String(Names[i]));
        *Boxes[i] = new TRVSpinEdit(gb);
        (*Boxes[i])->setObjectName(QStringLiteral("se") + QLatin1String(Names[i]));
        (*Labels[i])->setBuddy(*Boxes[i]);
        TRVSpinEdit* Box = *Boxes[i];
        Box->OnChange = [this, Box] { SideChanged(Box); };
        FGrid->addWidget(*Labels[i], i, 0);
        FGrid->addWidget(Box, i, 1);
    }
    cbEqual = new QCheckBox(gb);
    cbEqual->setObjectName(QStringLiteral("cbEqual"));
    FGrid->addWidget(cbEqual, 4, 0, 1, 2);
    // clicked is emitted on a click and not by setChecked, so ticking the box from code does not
    // average the values.
    connect(cbEqual, &QCheckBox::clicked, this, [this] { EqualClicked(); });
    Main->addWidget(gb);
    AddOKCancelRow(this, Main, btnOk, btnCancel);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TRVSpinEdit* TfrmRVFourSides::Side(int Index) const {
    switch (Index) {
    case 0: return seLeft;
    case 1: return seTop;
    case 2: return seRight;
    case 3: return seBottom;
    default: return nullptr;
    }
}

void TfrmRVFourSides::SideChanged(TRVSpinEdit* Box) {
    if (FUpdating) return;
    CopyToOtherSides(Box);
    SideValueChanged(Box);
}

void TfrmRVFourSides::SideValueChanged(TRVSpinEdit*) {}

void TfrmRVFourSides::CopyToOtherSides(TRVSpinEdit* Box) {
    if (!cbEqual->isChecked()) return;
    // Without the flag each write below would come back through OnChange and start another copy.
    // With it, SideValueChanged runs for the edited box only.
    FUpdating = true;
    for (int i = 0; i < 4; ++i) {
        TRVSpinEdit* Other = Side(i);
        if (Other == Box) continue;
        if (Box->Indeterminate()) Other->SetIndeterminate(true);
        else Other->SetValue(Box->Value());
    }
    FUpdating = false;
}

// Undecided boxes count as 0 but still divide: 40 and three undecided boxes give 10 in all four.
// The division drops the remainder, so 10, 20, 30 and 41 give 101 / 4 = 25. SideValueChanged waits
// until all four hold the average.
void TfrmRVFourSides::EqualClicked() {
    if (!cbEqual->isChecked() || !isVisible()) return;
    int Sum = 0;
    for (int i = 0; i < 4; ++i) Sum += Side(i)->Indeterminate() ? 0 : Side(i)->AsInteger();
    FUpdating = true;
    for (int i = 0; i < 4; ++i) Side(i)->SetValue(Sum / 4);
    FUpdating = false;
    for (int i = 0; i < 4; ++i) SideValueChanged(Side(i));
}
