#pragma once
// TContFieldDialog: the modal dialog that defines one custom field of a
// definition list: its name, its kind and, for the list kinds, its values.
// It changes only the list it is given; the caller stores the list.

#include "ui/foundation/Forms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
class TBaseFieldList;

class TContFieldDialog : public TParentModalForm {
public:
    explicit TContFieldDialog(QWidget* Owner = nullptr);

    TBaseFieldList* FFields = nullptr;
    // Position of the definition in FFields; negative for a new one.
    int FIndex = -1;
    int FDefaultType = -1;

    // Fills the controls from FFields and FIndex (also run on show).
    void Prepare();
    void TypeCBChange();
    void UpdateButtons();
    void AddValueClick();
    void DelValueClick();
    void MoveValue(int Delta);
    void OKBtnClick();

    // The kind code (the entry's position in the full kind list) of the
    // selected kind entry; -1 when none.
    int KindCode() const;

    QLabel *NameLbl = nullptr, *TypeLbl = nullptr, *ValuesLbl = nullptr, *FormatLbl = nullptr;
    QLineEdit* NameEd = nullptr;
    QComboBox* TypeCB = nullptr;
    QWidget *TypeGB = nullptr, *ValuesPage = nullptr, *FormatPage = nullptr;
    QListWidget* ValuesLB = nullptr;
    QComboBox* FormatCB = nullptr;
    QPushButton *AddValueBtn = nullptr, *DelValueBtn = nullptr, *UpValueBtn = nullptr, *DownValueBtn = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FPrepared = false;
};

// Shows the dialog modally to Owner for the definition at Index of Fields
// (negative: a new one, whose position is returned in Index); true on OK.
// DefaultType 0 and lists other than the contacts' offer no phone or
// address kinds.
bool ExecuteContFieldDialog(QWidget* Owner, TBaseFieldList& Fields, int& Index, int DefaultType);
