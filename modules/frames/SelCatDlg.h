#pragma once
// The category filter dialog: one row for items without category and one
// per category, each with its colour square and holiday palm; the rows the
// user selects become the caller's filter list. One dialog per call.
// InstallSelCatDialog puts SelectCategories behind the shared dialogs' hook.

#include <QDialog>
#include <QStringList>
#include <memory>

class QListWidget;
class QPushButton;
class TCategoryList;
class TDB;

class TSelCatDialog : public QDialog {
public:
    TSelCatDialog(TDB& DB, QStringList& Filter, QWidget* Parent = nullptr);
    ~TSelCatDialog() override;

    // Localises and fills the rows from the filter list.
    void FormShow();
    // Every click recounts: OK needs a selected row.
    void CategoriesLBClick();
    // The filter of the selected rows; empty when all are selected.
    QStringList SelectedFilter() const;

    TDB* FDB;
    std::unique_ptr<TCategoryList> FCategories;
    QStringList* FShowCategories;
    // The filter OK read.
    QStringList FResult;
    QListWidget* CategoriesLB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// True on OK: Filter then holds the selected rows' ids ("0" for the
// no-category row), or nothing when every row is selected.
bool SelectCategoriesDialog(TDB& DB, QStringList& Filter);
void InstallSelCatDialog();
