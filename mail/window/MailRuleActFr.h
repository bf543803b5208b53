#pragma once
// One action row of the mail rule editor: the list of action kinds, the
// editor the chosen kind needs (a folder chooser, a text box, tag chips, a
// priority list or a category list) and the "+" and "-" buttons. It reads
// a TMailRuleAction, writes one back and says whether it is complete. The
// rule editor owns the rows through its widget tree.

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class QWidget;
class TCategoryList;
class TFilterListForm;
class TMailFolderView;
class TMailRuleEditDialog;
class TTagsFrame;
struct TMailRuleAction;

class TMailRuleActionFrame : public QFrame {
public:
    // Editor: the rule editor that owns the row; null offers every kind.
    TMailRuleActionFrame(QWidget* Owner, TMailRuleEditDialog* Editor);
    ~TMailRuleActionFrame() override;

    int Action = 0;
    // Every kind in display order: the text and the kind.
    std::vector<std::pair<QString, int>> ActionsList;
    TMailRuleEditDialog* RuleEditForm = nullptr;
    std::function<void()> FOnChange;
    qint64 FFolderID = 0;
    std::unique_ptr<TMailFolderView> FFolderView;
    QPointer<TFilterListForm> FFoldersList;
    std::unique_ptr<TCategoryList> FCategories;
    qint32 FidCategory = 0;
    TTagsFrame* TagsFrame1 = nullptr;
    // The chosen file-system folder of kind 10. The button shows it with
    // "&" doubled, so the caption is display text only.
    QString FSavePath;

    QComboBox* ActionsCB = nullptr;
    QPushButton* FoldersBT = nullptr;
    QLineEdit* TextEd = nullptr;
    QWidget* RulesTagsPan = nullptr;
    QComboBox* PriorityCB = nullptr;
    QComboBox* CategoryCB = nullptr;
    QToolButton* AddBtn = nullptr;
    QToolButton* DeleteBtn = nullptr;

    void SetAction(const TMailRuleAction& Value);
    void GetAction(TMailRuleAction& Value) const;
    bool Check() const;
    void UpdateActions();

    void ActionsCBChange();
    void TextEdChange();
    void FoldersBTClick();
    void CategoryCBChange();
    void CategoryCBClick();
    void TagsChanged();
    void DoChange();

    // The drop-down folder list.
    void ShowFoldersList();
    void FillFoldersList();
    QString FoldersListGetText(qint64 idFolder, qint64 idAccount) const;
    // The folder under the list's row (0 for an account row or none).
    void FoldersListClick(const class QModelIndex& Index);
    // True when the key was consumed.
    bool FoldersListKeyDown(int Key);
    void FoldersListClose();
    void FillCategories();

    // The text the button shows for kind 10 or a folder; tests read it.
    QString FolderCaption() const;


protected:
    bool eventFilter(QObject* Watched, class QEvent* Event) override;

private:
    void PreparePriorityList();
    void SetFolderCaption(const QString& Text);
    bool FIsPlaceholder = true;
    bool FFillingCategories = false;
    QStandardItemModel* FFoldersModel = nullptr;
};

// The kinds in display order: lines of text 6605, line 12 before line 11.
std::vector<std::pair<QString, int>> MailRuleActionKinds();
