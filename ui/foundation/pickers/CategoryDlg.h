#pragma once
// The editor of the program's short ordered lists, in four modes: the
// categories (name, colour, order, holiday mark; stored on OK), the
// location texts and the mail header names of a caller (handed back on
// OK), and the note trees or to-do lists under their accounts (stored on
// OK). One dialog per call, created and freed by its entry point; the
// dialog owns the collections it loads. User-interface thread only.

#include "ui/foundation/Forms.h"

#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <set>
#include <vector>

class QModelIndex;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TAccount;
class TAccountList;
class TCategory;
class TCategoryList;
class TTreeInfo;
class TTreeInfoList;
class TVTEditDelegate;

// The longest category name: the stored name with its holiday and kind
// prefixes must fit the 60-character column.
inline constexpr int CategoryNameMaxLength = 55;

// The mail header name as typed: blanks and "-" become "-", ASCII letters
// and digits stay, everything else is dropped.
QString CleanHeaderName(const QString& Name);

class TCategoryDialog : public TParentModalForm {
public:
    enum TMode { cmCategories, cmLocations, cmMailHeaders, cmLists };

    explicit TCategoryDialog(QWidget* Owner = nullptr);
    ~TCategoryDialog() override;

    // Inputs of the entry points, set before the dialog is shown.
    void SetLocations(const QStringList& Locations);
    void SetMailHeaders(const QStringList& Headers);
    void SetLists(bool NoteLists);

    TMode Mode() const;

    // In: the category, entry index or list to focus; out (after OK): the
    // chosen one, or -1.
    int FidCategory = -1;
    // The categories the caller's selection carries (comma list of ids):
    // their rows are marked so the user sees what the items have now.
    QString FSelectionCategories;
    // The working copy of the locations or headers.
    QStringList FLocations;
    QStringList FMailHeaders;
    std::unique_ptr<TCategoryList> FCategories;
    std::vector<qint32> FDeleteWithItemsList;
    std::unique_ptr<TAccountList> FAccounts;
    std::unique_ptr<TTreeInfoList> FLists;
    bool FNoteLists = false;
    bool FLoading = false;

    void FormShow();
    void UpdateButtons();
    void AddBtnClick();
    void DeleteBtnClick();
    void MoveBtnClick(bool Up);
    void ColorBtnClick();
    void HolidayBtnClick();
    // Throws what the database raised, after rolling back; the dialog is
    // then still open with the user's edits.
    void OKBtnClick();
    void CategoriesVTChecked(const QModelIndex& Node);
    void CategoriesVTNewText(const QModelIndex& Node, const QString& Text);
    void CategoriesVTFocusChanged(const QModelIndex& Node);
    void CategoriesVTDblClick(const QModelIndex& Node);
    // The press of the categories mode: outside a row or on the holiday
    // marker the focus is cleared first.
    void CategoriesVTMouseDown(const QPoint& Pos);

    // Rows and their data (column 0 of a row; for lists the child rows).
    int RowCount(const QModelIndex& Parent) const;
    QModelIndex Row(int Index, const QModelIndex& Parent) const;
    QModelIndex FocusedRow() const;
    void FocusRow(const QModelIndex& Row);
    TCategory* CategoryOf(const QModelIndex& Row) const;
    TTreeInfo* ListOf(const QModelIndex& Row) const;
    TAccount* AccountOf(const QModelIndex& Row) const;
    int StringIndexOf(const QModelIndex& Row) const;
    bool IsChecked(const QModelIndex& Row) const;
    // The row's category is one of FSelectionCategories.
    bool InSelection(const QModelIndex& Row) const;
    void SetChecked(const QModelIndex& Row, bool Checked);
    // The text column 2 shows.
    QString RowText(const QModelIndex& Row) const;
    // The name cell of the focused row is open in its editor.
    bool Editing() const;
    // Opens the name cell of Row for editing (where the row may be edited).
    void EditRow(const QModelIndex& Row);
    bool NameEditable(const QModelIndex& Row) const;

    QTreeView* CategoriesVT;
    QStandardItemModel* FModel;
    QPushButton* AddBtn;
    QPushButton* DeleteBtn;
    QPushButton* MoveUpBtn;
    QPushButton* MoveDownBtn;
    QPushButton* ColorBtn;
    QPushButton* HolidayBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QList<QStandardItem*> NewRow(const QString& Text);
    void RefreshRow(const QModelIndex& Row);
    void RefreshAll();
    QStringList& WorkingList();
    void StoreStrings();
    void StoreLists();
    void StoreCategories();
    bool CategoryEditable() const;

    TVTEditDelegate* FDelegate;
    TMode FMode = cmCategories;
    // The lists that have a row at show (hidden private lists have none).
    std::set<TTreeInfo*> FShownLists;
    bool FShown = false;
};

// The categories: true on OK, CategoryId the focused category or -1.
bool ExecuteCategoryDialog(QWidget* Owner, int& CategoryId);
// The same, with the categories of the caller's selection marked.
bool ExecuteCategoryDialog(QWidget* Owner, int& CategoryId, const QString& SelectionCategories);
// A caller's locations (at most 20) or header names: on OK the list is
// replaced by the edited one and Index is the checked entry, or -1.
bool EditLocationList(QWidget* Owner, QStringList& Locations, int& Index);
bool EditMailHeaderList(QWidget* Owner, QStringList& Headers, int& Index);
// The note trees (NoteLists) or to-do lists; ListId in and out.
bool ManageItemLists(QWidget* Owner, int& ListId, bool NoteLists);
