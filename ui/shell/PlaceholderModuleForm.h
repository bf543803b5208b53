#pragma once
// The module window of a view that has no module registered: it shows the
// module's name, selects nothing ("0") and has nothing to reload or save.

#include "ui/foundation/Forms.h"

class QLabel;

class TPlaceholderModuleForm : public TSyncForm {
public:
    TPlaceholderModuleForm(int ViewIndex, QWidget* Parent);

    int ViewIndex() const { return FViewIndex; }

    void UpdateData() override {}
    void SaveData() override {}
    QString GetSelection(bool ForEdit) override;
    void LanguageChanged() override;

private:
    int FViewIndex;
    QLabel* FNameLab;
};
