/*
 * Edits the four sides of a border with three-state boxes, where the grey state means undecided.
 * SetSides and GetSides are mirror images: each side travels as a value plus a flag telling
 * whether the value counts.
 */
#include "modules/editor/dialogs/RVVisibleSidesFrm.h"

#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRVVisibleSides::TfrmRVVisibleSides(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : TfrmRVBase(Owner, ControlPanel, UseThemeColors) {
    setObjectName(QStringLiteral("frmRVVisibleSides"));
    SetTag(this, -3770);
    auto* Main = new QVBoxLayout(this);
    gb = new QGroupBox(this);
    gb->setObjectName(QStringLiteral("gb"));
    SetTag(gb, -3722);
    auto* Grid = new QGridLayout(gb);
    // Each entry holds the address of the member to fill, so one loop can create all four boxes.
    // The grid cells place them like the sides themselves, with the middle cell empty.
    struct TSide {
        QCheckBox** Box;
        const char* Name;
        int Tag, Row, Col;
    } Sides[] = {{&cbTop, "cbTop", -3772, 0, 1},
                 {&cbLeft, "cbLeft", -3773, 1, 0},
                 {&cbRight, "cbRight", -3774, 1, 2},
                 {&cbBottom, "cbBottom", -3775, 2, 1}};
    for (const TSide& S : Sides) {
        auto* B = new QCheckBox(gb);
        B->setObjectName(QLatin1String(S.Name));
        B->setTristate(true);
        // All sides start undecided, and SetSides relies on this for the sides it skips. The boxes
        // stay three-state, so the user can also turn a decided side back to grey.
        B->setCheckState(Qt::PartiallyChecked);
        SetTag(B, S.Tag);
        Grid->addWidget(B, S.Row, S.Col);
        *S.Box = B;
    }
    Main->addWidget(gb);
    AddOKCancelRow(this, Main, btnOk, btnCancel);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FinishCreate();
}

// A side whose flag is false is not touched, so it keeps its grey state from the constructor and
// its value is ignored.
void TfrmRVVisibleSides::SetSides(bool Left, bool Top, bool Right, bool Bottom, bool LeftSet, bool TopSet,
                                  bool RightSet, bool BottomSet) {
    auto Put = [](QCheckBox* B, bool Value, bool Set) {
        if (Set) B->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
    };
    Put(cbLeft, Left, LeftSet);
    Put(cbTop, Top, TopSet);
    Put(cbRight, Right, RightSet);
    Put(cbBottom, Bottom, BottomSet);
}

// For a grey box only the flag is written. If Left comes in as true and its box is grey, Left
// stays true and LeftSet becomes false, so callers must test the flag before using the value.
void TfrmRVVisibleSides::GetSides(bool& Left, bool& Top, bool& Right, bool& Bottom, bool& LeftSet, bool& TopSet,
                                  bool& RightSet, bool& BottomSet) const {
    auto Get = [](const QCheckBox* B, bool& Value, bool& Set) {
        Set = true;
        switch (B->checkState()) {
        case Qt::Unchecked: Value = false; break;
        case Qt::Checked: Value = true; break;
        default: Set = false; break;
        }
    };
    Get(cbLeft, Left, LeftSet);
    Get(cbTop, Top, TopSet);
    Get(cbRight, Right, RightSet);
    Get(cbBottom, Bottom, BottomSet);
}
