#pragma once
// TContFieldDialog: the modal dialog that defines one custom field of a
// definition list (contacts, contact groups or to-dos): its name, its kind
// and the kind's own settings (address parts, yearly event, value list,
// yes/no captions). It changes only the list it is given, which the caller
// stores; Cancel puts the list back as it was when the dialog opened.

#include "core/items/BaseField.h"
#include "ui/foundation/Forms.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;
class TCategoryList;
class TContactField;
class TContactFieldList;

class TContFieldDialog : public TParentModalForm {
public:
    explicit TContFieldDialog(QWidget* Owner = nullptr);
    ~TContFieldDialog() override;

    // The kind codes: the positions of the entries of the kind list text.
    enum TKindCode {
        kcText = 0,
        kcPhone = 1,
        kcAddress = 2,
        kcDate = 3,
        kcCombo = 4,
        kcYesNo = 5,
        kcCheckBox = 6,
        kcCheckList = 7
    };

    // The kind code a stored kind shows as (Internet as text).
    static int KindCodeOf(TFieldType Type);

    TBaseFieldList* FFields = nullptr;
    // Position of the definition in FFields; negative for a new one.
    int FIndex = -1;
    // The caller's preset: -2 main section (text only), -1 any kind, 0 no
    // phone or address, 5 phone, 6 Internet, 7 address.
    int FDefaultType = -1;
    // A new definition is always a new field, even beside one of its name.
    bool FDontCheckName = false;
    // The dialog made an address block itself (a part added before OK).
    bool FNewAddrField = false;
    // The list refused the new definition (no right to change fields).
    bool FRefused = false;

    // Fills the controls from FFields and FIndex (also run on show).
    void Prepare();
    void TypeCBChange();
    void UpdateButtons();
    void OKBtnClick();
    void CancelBtnClick();

    void FillAddressParts();
    void StoreAddressParts();
    void AddAddrClick();
    void RenameAddrClick();
    void RemoveAddrClick();
    void MoveAddr(int Delta);
    void UpdateAddrButtons();

    void AddValueClick();
    void DelValueClick();
    void MoveValue(int Delta);
    void FormatBtnClick();
    void CategoryBtnClick();

    // The kind code of the selected kind entry; -1 when none.
    int KindCode() const;
    // The name box or the name edit, whichever is shown.
    QString NameText() const;
    // The head of the address block that the name box names (chosen from
    // the offered definitions, or by the typed block name); 0 for none.
    qint32 ChosenID() const;

    QLabel *NameLbl = nullptr, *TypeLbl = nullptr, *SectionLbl = nullptr;
    QComboBox* NameCB = nullptr;
    QLineEdit* NameEd = nullptr;
    QComboBox* TypeCB = nullptr;
    QComboBox* SectionCB = nullptr;
    QGroupBox* TypeGB = nullptr;
    QStackedWidget* TypePages = nullptr;
    QWidget *AddrPage = nullptr, *DatePage = nullptr, *ValuesPage = nullptr, *FormatPage = nullptr;
    QLabel* AddrLbl = nullptr;
    QListWidget* AddrFieldsLB = nullptr;
    QPushButton *AddAddrBtn = nullptr, *RenameAddrBtn = nullptr, *RemoveAddrBtn = nullptr, *UpAddrBtn = nullptr,
                *DownAddrBtn = nullptr;
    QCheckBox* YearlyCB = nullptr;
    QComboBox* CategoryCB = nullptr;
    QPushButton* CategoryBtn = nullptr;
    QCheckBox* BottomCB = nullptr;
    QLabel* ValuesLbl = nullptr;
    QListWidget* ValuesLB = nullptr;
    QPushButton *AddValueBtn = nullptr, *DelValueBtn = nullptr, *UpValueBtn = nullptr, *DownValueBtn = nullptr;
    QLabel* FormatLbl = nullptr;
    QComboBox* FormatCB = nullptr;
    QPushButton* FormatBtn = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // The preselected yearly-event category: 0 none.
    qint32 FCategory = 0;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Escape and the close button end the dialog as Cancel does.
    void reject() override;

private:
    TContactFieldList* ContactFields() const;
    // The definition being edited (also a block the dialog made); null for
    // a new one.
    TBaseField* EditedField() const;
    // The head id of the block being edited or named; 0 for none.
    qint32 BlockHeadID() const;
    // Selects the yes/no pair, adding or replacing the custom entry.
    void SelectFormat(const QString& Pair);
    void FillCategories(qint32 Selected);
    void RestoreFields();

    bool FPrepared = false;
    // Opened for a new definition (the caption says so).
    bool FNew = false;
    bool FFinished = false;
    std::unique_ptr<TCategoryList> FCategories;
    // The list as it was at opening, for Cancel.
    TBaseFieldListState FOpened;
};

// Shows the dialog modally to Owner for the definition at Index of Fields
// (negative: a new one; -1 a new field even when one of the name exists).
// True on OK, with Index the definition's position (an address block: its
// head). DefaultType is the caller's kind preset.
bool ExecuteContFieldDialog(QWidget* Owner, TBaseFieldList& Fields, int& Index, int DefaultType);
