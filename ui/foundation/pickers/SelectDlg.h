#pragma once
// The shared item-range dialog of the print and export commands: the caller
// sets the caption, the range choices, the columns and the category filter,
// shows it and reads the chosen range. One instance lives for the run, a
// tool window without a taskbar entry. User-interface thread only.
// The categories button opens the shared category filter of
// SelectCategories.h.

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QVBoxLayout;
class TDB;
class TFieldList;

class TSelectDialog : public QDialog {
public:
    explicit TSelectDialog(QWidget* Parent = nullptr);

    // Set by the caller before showing; reset by it afterwards.
    TFieldList* Fields = nullptr;
    QStringList* ShowCategories = nullptr;
    bool SelectionIsSet = false;
    bool FShowInclNames = false;

    // The radio items of ItemsRG (a language text's "|" items, for instance).
    void SetItems(const QStringList& Items);
    QStringList Items() const;
    int ItemIndex() const;
    void SetItemIndex(int Index);
    // Shows the dialog modally; mrOk or mrCancel.
    int ShowModal();
    void FieldsBtnClick();
    void CategoriesBtnClick();

    QGroupBox* ItemsRG;
    QPushButton* FieldsBtn;
    QPushButton* CategoriesBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();

    QButtonGroup* FItems;
    QVBoxLayout* FItemsLayout;
};

// The one instance: made by the main window after itself (CreateSelectDialog
// with the main window as its parent), until then by the first use.
TSelectDialog* SelectDialog();
void CreateSelectDialog(QWidget* MainWindow);

