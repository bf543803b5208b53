#pragma once
// The program's one-line text prompt (names of views, searches, folders,
// addresses, the text to find, a template's name with its options), run by
// the four functions below. Each creates the dialog, shows it modal to the
// window of its owner, and writes the caller's values back only on OK.

#include "ui/foundation/Forms.h"

#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class TEdit;

class TInputTextDialog : public TParentModalForm {
public:
    explicit TInputTextDialog(QWidget* Owner = nullptr);

    QLabel* SubTitleLab;
    TEdit* TextEd;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QCheckBox* CheckBox;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;

    bool FDenyEmpty = false;
    bool FMustBeEMail = false;

    // OK only for an acceptable text: not empty; with FDenyEmpty not blank
    // either, and with FMustBeEMail an e-mail address.
    void TextEdChange();

    // Lays the dialog out for a client width (scaled) and a prompt: a
    // wrapped prompt pushes the edit down. Checks: how many check boxes
    // to show under the edit (0 to 3).
    void Prepare(int ClientWidth, const QString& Caption, const QString& Prompt, const QString& Value, int Checks);
};

// Owner: the dialog belongs to the window that holds Component.
bool InputText(QWidget* Component, const QString& Caption, const QString& Prompt, QString& Value,
               bool DenyEmpty = false);
// A non-blank e-mail address (a plain one, or a name with the address in
// angle brackets), in a wider dialog.
bool InputEmail(QWidget* Control, const QString& Caption, const QString& Prompt, QString& Value);
// The text to find (texts 513 and 501), never blank.
bool InputFindText(QWidget* Form, QString& Value);
// With one to three check boxes under the edit; Check2 and Check3 are
// shown only with a caption.
bool InputTextWithChecks(QWidget* Owner, const QString& Caption, const QString& Prompt, const QString& Check1,
                         const QString& Check2, const QString& Check3, QString& Value, bool& Checked1,
                         bool& Checked2, bool& Checked3);
