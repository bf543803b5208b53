#pragma once
// The dialog in which the user types a new data password twice and, where
// the database offers it, picks the column cipher. The typed passwords live
// only in the two edits; they are handed to the caller on OK and the edits
// are emptied when the dialog closes.

#include "ui/foundation/Forms.h"

#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TNewPassDialog : public TParentModalForm {
public:
    explicit TNewPassDialog(QWidget* Owner = nullptr);
    ~TNewPassDialog() override;

    QLabel* Label4;         // the note, hidden unless asked for
    QWidget* Panel1;
    QLabel* Label1;
    QLineEdit* PasswordEd;
    QLabel* Label2;
    QLineEdit* ConfirmPassEd;
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QComboBox* EncryptCB;   // item index = cipher number
    QWidget* BottomPanel;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* ClearBtn;

    // Fills the edits with Password, selects Cipher (negative: no choice,
    // the cipher group is hidden behind the buttons) and shows the note.
    void Prepare(const QString& Password, int Cipher, bool ShowNote);
    // OK while both texts agree, Clear while either holds a text.
    void EditChange();
    void ClearBtnClick();

    void done(int Result) override;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void PlaceBottomPanel();
};

// True on OK; only then are Password and Cipher set to the typed password
// and the chosen item (-1 when no cipher can be chosen).
bool ShowNewPasswordDialog(QString& Password, int& Cipher, bool ShowNote);
