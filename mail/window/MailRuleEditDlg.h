#pragma once
// The mail rule editor: one rule's name, conditions (field, check, text),
// all-or-any, actions (one TMailRuleActionFrame each), direction, the pass
// before the spam test and an optional run over a folder after saving. OK
// stores the rule with its conditions and actions in one transaction. It
// opens modal to the rules dialog (ExecuteMailRuleEditor) or as a free
// window that owns the rule list it was given (EditMailRule).

#include "ui/foundation/Forms.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QScrollArea;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class TMailAccount;
class TMailAccountList;
class TMailRule;
class TMailRuleActionFrame;
class TMailRuleList;
struct TMailRuleCondition;

// One condition row: field, check, text, "+", "-" and the account list.
class TMailRuleConditionRow : public QWidget {
public:
    explicit TMailRuleConditionRow(QWidget* Parent);
    QComboBox* FieldCB = nullptr;
    QComboBox* CheckCB = nullptr;
    QLineEdit* TextEd = nullptr;
    QToolButton* AddBtn = nullptr;
    QToolButton* DeleteBtn = nullptr;
    QComboBox* AccountCB = nullptr;
    // The field of the entry selected before the list opened.
    int FFieldBefore = 0;
    int FCheckBefore = 0;

    int Field() const;
    int CheckValue() const;
    bool TextShown() const;
};

class TMailRuleEditDialog : public TAppWindowForm {
public:
    explicit TMailRuleEditDialog(QWidget* Owner = nullptr);
    ~TMailRuleEditDialog() override;

    TMailRule* FMailRule = nullptr;
    std::unique_ptr<TMailRuleList> FList;
    bool DontLoadFromDB = false;
    bool FNameChange = false;
    std::unique_ptr<TMailAccountList> FAccounts;
    TMailAccount* FAccount = nullptr;
    QString FLastSelectedCondFieldName;
    int FModalResult = mrNone;
    bool FFreeWindow = false;
    // The window the modal editor runs over.
    QPointer<QWidget> FOwnerWindow;

    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* NameEd = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* ApplyToCB = nullptr;
    QLabel* Label2 = nullptr;
    QScrollArea* ConditionsSB = nullptr;
    QLabel* Label3 = nullptr;
    QScrollArea* ActionsSB = nullptr;
    QGroupBox* ApplyAllRG = nullptr;
    QRadioButton* ApplyAllRB0 = nullptr;
    QRadioButton* ApplyAllRB1 = nullptr;
    QCheckBox* NotApplySpamFilterCB = nullptr;
    QCheckBox* RunNowCB = nullptr;
    QComboBox* FoldersCB = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    std::vector<TMailRuleConditionRow*> FCondRows;
    std::vector<TMailRuleActionFrame*> FActionRows;

    void FormShow();
    void AddConditionRow(const TMailRuleCondition& Condition);
    void AddActionRow(const struct TMailRuleAction& Action);
    void CondFieldCBChange(TMailRuleConditionRow* Row, bool FieldChanged);
    void CondFieldCBDropDown(TMailRuleConditionRow* Row);
    void CondFieldCBCloseUp(TMailRuleConditionRow* Row);
    void AddConditionBtnClick();
    void AddActionBtnClick();
    void DeleteRowBtnClick(QWidget* Row);
    int FirstFreeActionId() const;
    bool ActionIdIsFree(int Kind) const;
    void OnChange();
    void NameEdKeyPress();
    // False when the dialog stays open (a condition failed its check or
    // the store raised).
    bool OKBtnClick();
    void CancelBtnClick();
    void RunNowCBClick();
    void RunRuleOnFolder(qint64 idFolder, qint32 idRule);
    int ShowParentModal();
    // Prepares RunNowCB and FoldersCB for a folder (0 hides them, -1 the
    // default account's Inbox).
    void PrepareRunFolder(qint64 idFolder);


protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FillCheckList(TMailRuleConditionRow* Row, int Field);
    void FillFieldList(TMailRuleConditionRow* Row);
    QString ConditionText(TMailRuleConditionRow* Row) const;
    void WriteSettings();
    QVBoxLayout* FCondLayout = nullptr;
    QVBoxLayout* FActLayout = nullptr;
    bool FAutoNaming = false;
    bool FSettingsWritten = false;
};

// Modal editor of Rule over Owner; idFolder 0 hides the run-now choice.
// True on OK (the rule is stored then).
bool ExecuteMailRuleEditor(TMailRule& Rule, QWidget* Owner, bool DontLoadFromDB, qint64 idFolder);
// The free editor: takes List (which holds Rule) and frees it on close.
TMailRuleEditDialog* EditMailRule(TMailRule& Rule, std::unique_ptr<TMailRuleList> List, qint64 idFolder);
