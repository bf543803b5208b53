#pragma once
// The mail rules dialog: every rule of the database in processing order with
// an enable box each, sorting and a find box, adding, editing, copying,
// deleting and reordering, running the focused rule over one folder, and
// exporting and importing ".vmr" rule files. A free item window that owns
// its rule and account lists and frees itself when closed.

#include "ui/foundation/Forms.h"

#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class TDatabase;
class TMailAccount;
class TMailAccountList;
class TMailRule;
class TMailRuleList;
class TMySearchEdit;
class QLineEdit;

class TMailRulesDialog : public TAppWindowForm {
public:
    explicit TMailRulesDialog(QWidget* Owner = nullptr);
    ~TMailRulesDialog() override;

    TDatabase* FDB = nullptr;
    std::unique_ptr<TMailRuleList> FMailRules;
    std::unique_ptr<TMailAccountList> FAccounts;
    TMailAccount* FAccount = nullptr;
    int FSortBy = 0;
    int FNumWidth = 40, FEnabledWidth = 70, FModifiedWidth = 110;
    bool FWidthsChanged = false;
    // Rules deleted in the dialog; OK deletes them from the database.
    std::set<TMailRule*> FDeleted;

    QLabel* Label1 = nullptr;
    QLineEdit* FindCB = nullptr;
    QTreeView* MailRulesVT = nullptr;
    QStandardItemModel* FModel = nullptr;
    QPushButton *AddBtn = nullptr, *EditBtn = nullptr, *CopyBtn = nullptr, *DeleteBtn = nullptr;
    QPushButton *MoveUpBtn = nullptr, *MoveDownBtn = nullptr, *ExportBtn = nullptr, *ImportBtn = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* FoldersCB = nullptr;
    QPushButton* RunBtn = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
    QMenu* FieldsPM = nullptr;
    QAction* LastChangedMI = nullptr;

    void FormShow();
    void FillRulesList();
    // Empties the list's rows, which point at the rules, before those are reloaded.
    void ClearRulesRows();
    void ApplySort();
    void MailRulesVTHeaderClick(int Column);
    void MailRulesVTFocusChanged();
    void FoldersCBChange();
    void AddBtnClick();
    void EditBtnClick();
    void CopyBtnClick();
    void DeleteBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    void FindCBChange();
    void RunBtnClick();
    void ExportBtnClick();
    void ImportBtnClick();
    // Stores order, enable states and deletions; Close: then closes.
    void OKBtnClick(bool Close = true);
    void CancelBtnClick();
    void LastChangedMIClick();
    void RenumberRules();

    // The rules of the rows in shown order, and the focused one.
    std::vector<TMailRule*> Rows() const;
    TMailRule* FocusedRule() const;
    int FocusedRow() const;
    void FocusRow(int Row);
    bool RowChecked(int Row) const;
    void SetRowChecked(int Row, bool Checked);


protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void AddRow(TMailRule* Rule, bool Checked);
    void RebuildRows(const std::vector<TMailRule*>& Rules, const std::vector<bool>& Checked, TMailRule* Focus);
    int CompareRules(int Row1, int Row2, const std::vector<TMailRule*>& Rules,
                     const std::vector<bool>& Checked) const;
    void UpdateSortIndicator();
    void WriteSettings();
    bool FUpdating = false;
    bool FSettingsWritten = false;
};

// Opens a new rules dialog on DB and returns at once.
TMailRulesDialog* ShowMailRulesDialog(TDatabase& DB);
