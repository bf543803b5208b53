#pragma once
// The columns chooser: which columns of a list are shown and in what order,
// with a reset to the view's shipped layout. CustomizeColumns edits a view's
// column list; other dialogs fill the two lists themselves and react to the
// reset through OnReset. User-interface thread only.

#include "ui/foundation/Forms.h"

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class TField;
class TFieldList;
class TView;

class TCustomizeDialog : public TParentModalForm {
public:
    explicit TCustomizeDialog(QWidget* Owner = nullptr);
    ~TCustomizeDialog() override;

    // The owner's reset when there is no view.
    std::function<void()> OnReset;

    // Every column of Fields in list order into the shown or hidden list.
    void FillFromFields(const TFieldList& Fields);
    void SetFields(TFieldList* Fields, TView* View, bool ForLinks);
    void UpdateButtons();

    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    void ResetToDefBtnClick();
    // Writes the shown list into the column list (order, visibility,
    // positions, widths after a reset) and stores the view.
    void ApplyToFields();

    // Row objects of a list: the column ids in order.
    static std::vector<qint32> RowIDs(const QListWidget* List);

    QLabel* Label1;
    QListWidget* DisabledFieldsLB;
    QLabel* Label2;
    QListWidget* EnabledFieldsLB;
    QPushButton* IncludeBtn;
    QPushButton* IncAllBtn;
    QPushButton* ExcludeBtn;
    QPushButton* ExAllBtn;
    QPushButton* UpBtn;
    QPushButton* DownBtn;
    QPushButton* ResetToDefBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void MoveRows(QListWidget* Source, QListWidget* Target, bool All);
    void SwapShownRows(int A, int B);

    TFieldList* FFields = nullptr;
    TView* FView = nullptr;
    std::unique_ptr<TView> FTView;
    bool FForLinks = false;
};

// True on OK, and only then are Fields rewritten and View (when given)
// stored; Cancel leaves Fields in the order it had.
bool CustomizeColumns(QWidget* Owner, TFieldList& Fields, TView* View, bool ForLinks);
