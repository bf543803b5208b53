#pragma once
// The add-field dialog of the password entry editor: a name (typed, or one
// of the switched-off definitions picked again) and a kind (text or
// masked), applied to the editor's own definitions on OK.

#include "ui/foundation/Forms.h"


class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TPassEntryFieldList;

class TPassFieldDialog : public TParentModalForm {
public:
    // Index -1 adds a field; otherwise the definition at Index is edited.
    TPassFieldDialog(TPassEntryFieldList& Fields, int Index, QWidget* Owner = nullptr);

    // Applies the choice; false when the definitions may not be changed.
    bool OKBtnClick();
    void NameChange();
    void NameCBSelect(int Item);

    TPassEntryFieldList& FFields;
    int FIndex;
    QLabel* NameLbl = nullptr;
    QComboBox* NameCB = nullptr;
    QLineEdit* NameEd = nullptr;
    QLabel* TypeLbl = nullptr;
    QComboBox* TypeCB = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

// Runs the dialog modal to Owner; on OK Index holds the resulting
// definition's position in Fields.
bool EditPassField(QWidget* Owner, TPassEntryFieldList& Fields, int& Index);
