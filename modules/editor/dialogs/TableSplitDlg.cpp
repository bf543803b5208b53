/*
 * Asks into how many columns and rows a cell is to be split, either as free numbers or by undoing
 * an earlier merge. SetCell must be told the cell's spans first, because the second way stays
 * disabled until a merged cell is reported. GetResult reads whichever way is selected, so callers
 * get plain counts and need not know the choice.
 */
#include "modules/editor/dialogs/TableSplitDlg.h"

#include "ui/foundation/Localize.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextTable>
#include <QVBoxLayout>

TTableSplitDialog::TTableSplitDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("TableSplitDialog"));
    SetTag(this, -554);
    auto* Main = new QVBoxLayout(this);
    SplitToGB = new QGroupBox(this);
    SplitToGB->setObjectName(QStringLiteral("SplitToGB"));
    SetTag(SplitToGB, -555);
    auto* Choice = new QVBoxLayout(SplitToGB);
    SpecRB = new QRadioButton(SplitToGB);
    SpecRB->setObjectName(QStringLiteral("SpecRB"));
    SetTag(SpecRB, -8650);
    OrigRB = new QRadioButton(SplitToGB);
    OrigRB->setObjectName(QStringLiteral("OrigRB"));
    SetTag(OrigRB, -8651);
    Choice->addWidget(SpecRB);
    Choice->addWidget(OrigRB);
    Main->addWidget(SplitToGB);

    SpecGB = new QGroupBox(this);
    SpecGB->setObjectName(QStringLiteral("SpecGB"));
    auto* G = new QGridLayout(SpecGB);
    // Label and box are passed by reference so that the members themselves are filled. The range
    // lifts the box's initial 0 to 1.
    auto Count = [this, G](QLabel*& L, QSpinBox*& UD, const char* Name, int Tag, int Max, int Row) {
        L = new QLabel(SpecGB);
        SetTag(L, Tag);
        UD = new QSpinBox(SpecGB);
        UD->setObjectName(QString::fromLatin1(Name));
        UD->setRange(1, Max);
        L->setBuddy(UD);
        G->addWidget(L, Row, 0);
        G->addWidget(UD, Row, 1);
    };
    Count(Label1, ColCountUD, "ColCountEd", -552, 100, 0);
    Count(Label2, RowCountUD, "RowCountEd", -553, 1000, 1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Main->addWidget(SpecGB);

    OrigGB = new QGroupBox(this);
    OrigGB->setObjectName(QStringLiteral("OrigGB"));
    auto* O = new QVBoxLayout(OrigGB);
    ColsCB = new QCheckBox(OrigGB);
    ColsCB->setObjectName(QStringLiteral("ColsCB"));
    SetTag(ColsCB, -8652);
    RowsCB = new QCheckBox(OrigGB);
    RowsCB->setObjectName(QStringLiteral("RowsCB"));
    SetTag(RowsCB, -8653);
    O->addWidget(ColsCB);
    O->addWidget(RowsCB);
    Main->addWidget(OrigGB);
    // Checking a button in code does not emit clicked, so SpecRBClick does not run at the start
    // and the group is hidden by hand.
    OrigGB->hide();
    AddOKCancelRow(this, Main, OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    SpecRB->setChecked(true);
    OrigRB->setEnabled(false);
    connect(SpecRB, &QRadioButton::clicked, this, [this] { SpecRBClick(); });
    connect(OrigRB, &QRadioButton::clicked, this, [this] { SpecRBClick(); });
    LocalizeComponent(this);
}

// Spans below 1 are treated as 1. A box is offered and ticked only in a direction the cell really
// spans: with 1 row and 3 columns ColsCB is on, while RowsCB stays off and disabled.
void TTableSplitDialog::SetCell(int RowSpan, int ColSpan) {
    FRowSpan = std::max(1, RowSpan);
    FColSpan = std::max(1, ColSpan);
    const bool Merged = FRowSpan > 1 || FColSpan > 1;
    OrigRB->setEnabled(Merged);
    // The boxes can stay as they are for an unmerged cell, since OrigRB cannot be chosen and
    // GetResult will not read them.
    if (!Merged) return;
    ColsCB->setEnabled(FColSpan > 1);
    ColsCB->setChecked(FColSpan > 1);
    RowsCB->setEnabled(FRowSpan > 1);
    RowsCB->setChecked(FRowSpan > 1);
}

void TTableSplitDialog::SpecRBClick() {
    SpecGB->setVisible(SpecRB->isChecked());
    OrigGB->setVisible(OrigRB->isChecked());
}

// An unticked direction gives 1, meaning no split that way. For a cell of 2 rows and 3 columns
// with only ColsCB ticked, the result is 3 columns and 1 row.
void TTableSplitDialog::GetResult(int& Cols, int& Rows) const {
    if (OrigRB->isChecked()) {
        Cols = ColsCB->isChecked() ? FColSpan : 1;
        Rows = RowsCB->isChecked() ? FRowSpan : 1;
    } else {
        Cols = ColCountUD->value();
        Rows = RowCountUD->value();
    }
}

// The spans come rows first but the results columns first; all are integers, so the compiler would
// not notice a swap. Cols and Rows also supply the starting numbers and change only after OK.
bool ExecuteTableSplitDialog(QWidget* Owner, int RowSpan, int ColSpan, int& Cols, int& Rows) {
    TTableSplitDialog D(Owner);
    D.ColCountUD->setValue(Cols);
    D.RowCountUD->setValue(Rows);
    D.SetCell(RowSpan, ColSpan);
    if (D.ShowParentModal() != mrOk) return false;
    D.GetResult(Cols, Rows);
    return true;
}

bool ExecuteTableSplitDialog(QWidget* Owner, const QTextTableCell& Cell, int& Cols, int& Rows) {
    return ExecuteTableSplitDialog(Owner, Cell.rowSpan(), Cell.columnSpan(), Cols, Rows);
}
