#pragma once
// The insert-table dialog: the size of a new table and, for the note editor,
// its layout (automatic width, the window's width or a custom width, kept as
// the default for new tables on request); for the HTML editors the width of
// an HTML table in percent or pixels.

#include "ui/foundation/Forms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;

class TTableParamDialog : public TParentModalForm {
public:
    explicit TTableParamDialog(QWidget* Owner = nullptr);

    QGroupBox *GroupBox1, *GroupBox2;
    QLabel *Label1, *Label2, *Label3;
    QSpinBox *ColCountUD, *RowCountUD, *WidthUD, *TLWidthUD;   // the number boxes with their arrows
    QComboBox *WidthCB, *TLWidthCB;                            // 0 percent, 1 pixels
    QRadioButton *TLAutosizeRB, *TLFitWindowRB, *TLCustomSizeRB;
    QCheckBox* RememberCB;
    QPushButton *OKBtn, *CancelBtn;

    // The custom width's controls only while the custom width is chosen.
    void TLCustomSizeRBClick();
};

// The note editor's dialog. Layout: 0 automatic, 1 fit window, 2 custom;
// Width: negative percent, positive pixels. True after OK (the remember box
// then stores the four as the [Notes] defaults).
bool ExecuteTableLayoutDialog(QWidget* Owner, const QString& Caption, const QString& GroupCaption, int& Rows,
                              int& Cols, int& Layout, int& Width);
// The HTML editors' dialog: the width in percent (Percent) or pixels.
bool ExecuteTableParamDialog(QWidget* Owner, const QString& Caption, const QString& GroupCaption, int& Rows,
                             int& Cols, int& Width, bool& Percent);
