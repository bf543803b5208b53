/*
 * Builds one dialog for two uses and runs it through two functions, each hiding the controls it
 * does not need. Both load the caller's values, show the dialog modally and write back only after
 * OK, so Cancel leaves every argument as it was. The layout variant packs the unit into the sign
 * of the width and can store the result as defaults; the other one returns the unit in a separate
 * flag. Values outside a number box's range are clamped when loaded.
 */
#include "modules/editor/dialogs/TableParamDlg.h"

#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The range has to be set before the value: a new spin box ends at 99, so a value of 100 would be
// cut.
QSpinBox* TableParamSpin(QWidget* Parent, const char* Name, int Min, int Max, int Value) {
    auto* S = new QSpinBox(Parent);
    S->setObjectName(QString::fromLatin1(Name));
    S->setRange(Min, Max);
    S->setValue(Value);
    // No thousands separator: 1000 stays 1000.
    S->setGroupSeparatorShown(false);
    return S;
}

// Callers depend on the order of the items: index 0 is read as percent and index 1 as pixels.
QComboBox* TableParamUnits(QWidget* Parent, const char* Name) {
    auto* C = new QComboBox(Parent);
    C->setObjectName(QString::fromLatin1(Name));
    SetTag(C, -3703);
    C->addItems({GetLangStrItem(3703, 0), GetLangStrItem(3703, 1)});
    C->setCurrentIndex(0);
    return C;
}

// Converts a size given for 96 dots per inch to the widget's screen: 80 becomes 120 at 144 per
// inch. Without a screen the size stays as given.
int TableParamScaled(const QWidget* W, int Pixels) {
    const QScreen* S = W->screen();
    const double Dpi = S ? S->logicalDotsPerInch() : 96.0;
    return int(std::lrint(Pixels * Dpi / 96.0));
}
} // namespace

TTableParamDialog::TTableParamDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("TableParamDialog"));
    SetTag(this, -550);
    auto* Main = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    SetTag(GroupBox1, -551);
    auto* G = new QGridLayout(GroupBox1);
    auto Label = [this](const char* Name, int Tag) {
        auto* L = new QLabel(GroupBox1);
        L->setObjectName(QString::fromLatin1(Name));
        SetTag(L, Tag);
        return L;
    };
    Label1 = Label("Label1", -552);
    Label2 = Label("Label2", -553);
    Label3 = Label("Label3", -3702);
    ColCountUD = TableParamSpin(GroupBox1, "ColCountEd", 1, 100, 3);
    RowCountUD = TableParamSpin(GroupBox1, "RowCountEd", 1, 1000, 3);
    WidthUD = TableParamSpin(GroupBox1, "WidthEd", 0, 10000, 100);
    WidthCB = TableParamUnits(GroupBox1, "WidthCB");
    Label1->setBuddy(ColCountUD);
    Label2->setBuddy(RowCountUD);
    Label3->setBuddy(WidthUD);
    G->addWidget(Label1, 0, 0);
    G->addWidget(ColCountUD, 0, 1);
    G->addWidget(Label2, 1, 0);
    G->addWidget(RowCountUD, 1, 1);
    G->addWidget(Label3, 2, 0);
    G->addWidget(WidthUD, 2, 1);
    G->addWidget(WidthCB, 2, 2);
    Main->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    SetTag(GroupBox2, -556);
    auto* L2 = new QGridLayout(GroupBox2);
    auto Radio = [this](const char* Name, int Tag) {
        auto* R = new QRadioButton(GroupBox2);
        R->setObjectName(QString::fromLatin1(Name));
        SetTag(R, Tag);
        return R;
    };
    TLAutosizeRB = Radio("TLAutosizeRB", -557);
    TLFitWindowRB = Radio("TLFitWindowRB", -558);
    TLCustomSizeRB = Radio("TLCustomSizeRB", -559);
    TLWidthUD = TableParamSpin(GroupBox2, "TLWidthEd", 1, 10000, 100);
    TLWidthCB = TableParamUnits(GroupBox2, "TLWidthCB");
    L2->addWidget(TLAutosizeRB, 0, 0, 1, 3);
    L2->addWidget(TLFitWindowRB, 1, 0, 1, 3);
    L2->addWidget(TLCustomSizeRB, 2, 0);
    L2->addWidget(TLWidthUD, 2, 1);
    L2->addWidget(TLWidthCB, 2, 2);
    Main->addWidget(GroupBox2);
    RememberCB = new QCheckBox(this);
    RememberCB->setObjectName(QStringLiteral("RememberCB"));
    SetTag(RememberCB, -560);
    Main->addWidget(RememberCB);
    AddOKCancelRow(this, Main, OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The toggled signal also fires when code checks a button, unlike clicked, so the width
    // controls follow both the user and setChecked.
    for (QRadioButton* R : {TLAutosizeRB, TLFitWindowRB, TLCustomSizeRB})
        connect(R, &QRadioButton::toggled, this, [this] { TLCustomSizeRBClick(); });
    TLAutosizeRB->setChecked(true);
    LocalizeComponent(this);
    TLCustomSizeRBClick();
}

// Switches the controls off without clearing them, so the custom width is still there when the
// user returns to it.
void TTableParamDialog::TLCustomSizeRBClick() {
    const bool Custom = TLCustomSizeRB->isChecked();
    TLWidthUD->setEnabled(Custom);
    TLWidthCB->setEnabled(Custom);
}

// Layout values other than 1 and 2 open as automatic. The width is returned for every layout, not
// just the custom one, so a width set earlier survives a switch to automatic.
bool ExecuteTableLayoutDialog(QWidget* Owner, const QString& Caption, const QString& GroupCaption, int& Rows,
                              int& Cols, int& Layout, int& Width) {
    TTableParamDialog D(Owner);
    D.setWindowTitle(Caption);
    D.GroupBox1->setTitle(GroupCaption);
    // These belong to the other use of the dialog; the layout group has its own width box.
    for (QWidget* W : std::initializer_list<QWidget*>{D.Label3, D.WidthUD, D.WidthCB}) W->hide();
    D.GroupBox1->setMinimumHeight(TableParamScaled(&D, 80));
    D.ColCountUD->setValue(Cols);
    D.RowCountUD->setValue(Rows);
    (Layout == 2 ? D.TLCustomSizeRB : Layout == 1 ? D.TLFitWindowRB : D.TLAutosizeRB)->setChecked(true);
    D.TLCustomSizeRBClick();
    // The sign selects the unit and the box shows the size alone: -50 loads as 50 percent and 300
    // as 300 pixels. Zero counts as percent and is raised to 1, the lowest value of the box.
    D.TLWidthCB->setCurrentIndex(Width > 0 ? 1 : 0);
    D.TLWidthUD->setValue(std::abs(Width));
    D.adjustSize();
    if (D.ShowParentModal() != mrOk) return false;
    Cols = D.ColCountUD->value();
    Rows = D.RowCountUD->value();
    Layout = D.TLCustomSizeRB->isChecked() ? 2 : D.TLFitWindowRB->isChecked() ? 1 : 0;
    // Puts the unit back into the sign, so 50 percent leaves as -50.
    Width = D.TLWidthCB->currentIndex() == 1 ? D.TLWidthUD->value() : -D.TLWidthUD->value();
    // Reached only after OK, so cancelling stores nothing even if the box is ticked.
    if (D.RememberCB->isChecked()) {
        Settings::Notes::TableDefCols.Set(Cols);
        Settings::Notes::TableDefRows.Set(Rows);
        Settings::Notes::TableDefSizeMode.Set(Layout);
        Settings::Notes::TableDefSizeValue.Set(Width);
    }
    return true;
}

// The width is never negative on return, because the box runs from 0 to 10000; the unit is in
// Percent alone.
bool ExecuteTableParamDialog(QWidget* Owner, const QString& Caption, const QString& GroupCaption, int& Rows,
                             int& Cols, int& Width, bool& Percent) {
    TTableParamDialog D(Owner);
    D.setWindowTitle(Caption);
    D.GroupBox1->setTitle(GroupCaption);
    D.GroupBox2->hide();
    D.RememberCB->hide();
    D.ColCountUD->setValue(Cols);
    D.RowCountUD->setValue(Rows);
    D.WidthUD->setValue(Width);
    D.WidthCB->setCurrentIndex(Percent ? 0 : 1);
    // Sized after the hiding, so that the dialog shrinks to the controls that remain, and then
    // held to a minimum height.
    D.adjustSize();
    D.resize(D.width(), std::max(D.height(), TableParamScaled(&D, 150)));
    if (D.ShowParentModal() != mrOk) return false;
    Cols = D.ColCountUD->value();
    Rows = D.RowCountUD->value();
    Width = D.WidthUD->value();
    Percent = D.WidthCB->currentIndex() == 0;
    return true;
}
