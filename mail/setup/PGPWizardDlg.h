#pragma once
// The OpenPGP set-up wizard: a first key pair generated for a mail identity
// (with an optional export of its public key), or keys imported from files;
// stored in the database keyring on Finish. One modal run; Cancel stores
// nothing and leaves no key material behind.

#include "core/utils/DateTime.h"
#include "mail/messages/PGPKeys.h"
#include "ui/foundation/Forms.h"

#include <QList>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class TDB;

class TPGPWizardDialog : public TParentModalForm {
public:
    explicit TPGPWizardDialog(TDB& DB, QWidget* Owner = nullptr);
    ~TPGPWizardDialog() override;

    int FKeyType = 0;
    int FKeySize = 1;
    TDateTime FExpired;
    std::unique_ptr<TPGPKeyring> FKeyring;
    // The generated pair (its packets; the home it was made in is gone).
    TPGPGeneratedKey FKey;
    QString FKeyName;

    QStackedWidget* PageControl;
    QListWidget* StepsLB;
    QRadioButton *GenerateRB, *ImportRB;
    QComboBox* IdentCB;
    QLineEdit *PassEd, *ConfPassEd;
    QPushButton *AdvancedBtn, *ExportBtn, *BrowseBtn;
    QListWidget* KeysLB;
    QPushButton *PrevBtn, *NextBtn, *CancelBtn;

    // The pages of the chosen path, in order.
    QList<int> Path() const;
    int Page() const;

    void FormShow();
    void FormDestroy();
    void UpdateBtn();
    void UpdateSteps();
    void StepsLBDrawItem(int Index);
    void PrevBtnClick();
    void NextBtnClick();
    void AdvancedBtnClick();
    void ExportBtnClick();
    // Reads each file into the keyring; one that fails shows 4415, and the
    // keys read before it and the other files stay.
    void BrowseFiles(const QStringList& Files);
    void BrowseBtnClick();
    void FinishPGPWizard();

private:
    void WipeKey();
    TDB* FDB;
};

// The wizard for the open database; without a mail account the question
// 6515 offers the account wizard instead. True when it ended with Finish.
bool RunPGPWizard();
