#pragma once
// The split-cells dialog: into how many columns and rows a table cell is
// split, or, for a merged cell, back into the cells it was merged from.

#include "ui/foundation/Forms.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTextTableCell;

class TTableSplitDialog : public TParentModalForm {
public:
    explicit TTableSplitDialog(QWidget* Owner = nullptr);

    QGroupBox *SplitToGB, *SpecGB, *OrigGB;
    QRadioButton *SpecRB, *OrigRB;
    QSpinBox *ColCountUD, *RowCountUD;     // the number boxes with their arrows
    QLabel *Label1, *Label2;
    QCheckBox *ColsCB, *RowsCB;
    QPushButton *OKBtn, *CancelBtn;

    // Offers the merged-from cells for a cell spanning rows or columns.
    void SetCell(int RowSpan, int ColSpan);
    void SpecRBClick();
    // The numbers chosen, as OK gives them.
    void GetResult(int& Cols, int& Rows) const;

private:
    int FRowSpan = 1, FColSpan = 1;
};

// True after OK, with the numbers of columns and rows to split the cell into;
// Cancel leaves them alone.
bool ExecuteTableSplitDialog(QWidget* Owner, const QTextTableCell& Cell, int& Cols, int& Rows);
bool ExecuteTableSplitDialog(QWidget* Owner, int RowSpan, int ColSpan, int& Cols, int& Rows);
