#pragma once
// TAddrFieldDialog: adds one part to an address block of a contact field
// list, either a part of the block that is switched off or a new one by
// name. It changes only the list it is given.

#include "ui/foundation/Forms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TContactFieldList;

class TAddrFieldDialog : public TParentModalForm {
public:
    explicit TAddrFieldDialog(QWidget* Owner = nullptr);

    TContactFieldList* FFields = nullptr;
    // The head of the block.
    qint32 FidParent = 0;
    // The position of the added or re-enabled part; -1 none.
    int FIndex = -1;

    // Lists the block's switched-off parts (also run on show).
    void Prepare();
    void UpdateButtons();
    void OKBtnClick();

    QLabel* NameLbl = nullptr;
    QComboBox* NameCB = nullptr;
    QLineEdit* NameEd = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FPrepared = false;
};

// Shows the dialog modally to Owner for the block headed by idParent; true
// on OK with Index the position of the part in Fields.
bool ExecuteAddrFieldDialog(QWidget* Owner, TContactFieldList& Fields, qint32 idParent, int& Index);
