#pragma once
// TTemplateVarsDialog: the list of template variables in their two groups
// with the description and, when its owner is a composer, a preview of the
// current value. Created and freed by SelectTemplateVariable.

#include "ui/foundation/Forms.h"

class QLabel;
class QListWidget;
class QPushButton;
class TWebBrowser;

class TTemplateVarsDialog : public TParentModalForm {
public:
    explicit TTemplateVarsDialog(QWidget* Owner);

    QListWidget* VarsLB;
    QLabel* VarNameLab;
    QLabel* DescLab;
    QLabel* Label1;
    TWebBrowser* PreviewEd;
    QPushButton* InsertBtn;
    QPushButton* CancelBtn;

    void FormShow();
    // Line 0 and the group headers carry 0, the Email group 1 to 7, the
    // Message group 100 to 109.
    void FillVariables();
    // The selected line's name, description and preview.
    void ShowVariable();
    void VarsLBDblClick();
    // The number a line carries.
    int LineNumber(int Line) const;
};

// The dialog modal to the composer; true and the full name on Insert.
bool SelectTemplateVariable(QWidget* Composer, QString& Name);
