#pragma once
// The follow-up dialog: the wording of a message's follow-up flag, its start
// and due dates and an optional reminder, asked before the flag is set. The
// caller owns the follow-up to-do and applies what the dialog returns.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class TCheckDateEdit;
class TMyTimeCombo;
class TReminder;

class TFollowForm : public TParentModalForm {
public:
    explicit TFollowForm(QWidget* Owner = nullptr);
    ~TFollowForm() override;

    QLabel* Label1;
    QLabel* Label2;
    QComboBox* FlagToCB;
    QLabel* Label3;
    TCheckDateEdit* StartDTP;
    QLabel* Label4;
    TCheckDateEdit* DueDTP;
    QCheckBox* ReminderCB;
    QDateEdit* ReminderDateDTP;
    TMyTimeCombo* ReminderTimeDTP;
    QPushButton* RemAdvBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The reminder being edited (the caller's, or one the dialog made).
    TReminder* FReminder = nullptr;
    std::unique_ptr<TReminder> FOwnReminder;
    // Days from the due date to the reminder date.
    int FDaysRem = 0;

    void FormShow();
    void StartDTPChange();
    void DueDTPChange();
    void ReminderDateDTPChange();
    void ReminderCBClick();
    void RemAdvBtnClick();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    bool FUpdating = false;
    bool FShown = false;
};

// The follow-up dialog for the values, which it changes only on OK: Subject
// (empty: the third predefined wording), Start and Due (0: none) and the
// reminder (null: one without parent is made and handed back on OK).
bool EditFollowUp(QWidget* Owner, QString& Subject, TDateTime& Start, TDateTime& Due,
                  std::unique_ptr<TReminder>& Reminder);
