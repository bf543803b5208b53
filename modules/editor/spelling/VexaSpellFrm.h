#pragma once
// The spelling check dialog: the misspelt word, a list of suggestions under
// an edit line that holds the replacement, and the choices ignore, ignore
// all, change, change all, add to the dictionary and cancel. Its place is
// kept in the layout settings. Created by a check run at its first misspelt
// word and freed when the run ends.

#include "ui/foundation/Forms.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
#include <QStringList>

// The two results of the dialog beyond the message-box ids.
enum : int { mrNoToAll = 13, mrYesToAll = 14 };

class TVexaSpellFrm : public TParentModalForm {
public:
    explicit TVexaSpellFrm(QWidget* Owner = nullptr);

    void SetWord(const QString& Word);
    void SetSuggestions(const QStringList& Suggestions);
    // The edit line of the suggestions: the new word.
    QString NewWord() const;
    // Shows the dialog modally and returns its result.
    int ShowModal();

    QLabel* lblTxt;
    QLineEdit* txtWrongWord;
    QLabel* lblCmb;
    QLineEdit* cmbEdit;  // the suggestion list's edit line
    QListWidget* cmbList;
    QPushButton* btnIgnore;
    QPushButton* btnIgnoreAll;
    QPushButton* btnChange;
    QPushButton* btnChangeAll;
    QPushButton* btnAdd;
    QPushButton* btnCancel;
    QPushButton* btnDicts;

protected:
    void showEvent(QShowEvent* E) override;
    void hideEvent(QHideEvent* E) override;
    bool eventFilter(QObject* Watched, QEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;

private:
    void DictsClick();
    void PlaceOnShow();
    void LayOut();
};
