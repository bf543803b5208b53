#pragma once
// The recurrence dialog of events and to-dos: the pattern (daily, every work
// day, weekly on chosen weekdays, monthly, yearly, for to-dos also a next
// instance counted from the completion) and the range. Every change goes
// straight into the rule through its setters, so the dates, counts and the
// end the dialog shows are always the rule's own; the dialog computes none.

#include "ui/foundation/Forms.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TRepeatInfo;

class TRepeatTaskDialog : public TParentModalForm {
public:
    explicit TRepeatTaskDialog(QWidget* Owner = nullptr);

    // The rule edited, owned by the caller; set before the dialog is shown.
    TRepeatInfo* FRepeatInfo = nullptr;
    // While set, every control handler returns at once.
    bool FUpdating = true;

    // Whether the rule is a to-do's (regenerate options, own caption).
    bool IsToDoRule() const;

    void FormShow();
    // Rule → pattern controls, then ShowRange.
    void ShowPattern();
    // Rule → range controls and the OK button, then UpdateControls.
    void ShowRange();
    void UpdateControls();

    void SetRepeatType();
    void DayChange();
    void DayWorkRBClick();
    void DayRegChange();
    void WeekChange();
    void WeekRegChange();
    void Month1Change();
    void Month2Change();
    void MonthRegChange();
    void Year1Change();
    void Year2Change();
    void YearRegChange();
    void StartDateChange();
    void End0Change();
    void End1Change();
    void End2Change();
    void OKBtnClick();

    QRadioButton* DayRB;
    QRadioButton* WeekRB;
    QRadioButton* MonthRB;
    QRadioButton* YearRB;
    QStackedWidget* PageControl1;
    QWidget* DayTS;
    QWidget* WeekTS;
    QWidget* MonthTS;
    QWidget* YearTS;

    QRadioButton* DayEveryRB;
    QLineEdit* DayNumbEd;
    QRadioButton* DayWorkRB;
    QRadioButton* DayRegRB;
    QLineEdit* DayRegEd;
    QLabel* Label2;

    QRadioButton* WeekEveryRB;
    QLabel* Label3;
    QLineEdit* WeekNumbEd;
    // Tags 1 … 7: ISO weekdays Monday … Sunday.
    QCheckBox* WeekDayCB[7];
    QRadioButton* WeekRegRB;
    QLineEdit* WeekRegEd;
    QLabel* Label13;

    QRadioButton* Month1RB;
    QLineEdit* MonthDayEd;
    QLineEdit* Month1NumbEd;
    QRadioButton* Month2RB;
    QComboBox* MonthWeekNumbCB;
    QComboBox* MonthWeekDayCB;
    QLineEdit* Month2NumbEd;
    QRadioButton* MonthRegRB;
    QLineEdit* MonthRegEd;
    QLabel* Label14;

    QRadioButton* Year1RB;
    QComboBox* Year1MonthCB;
    QLineEdit* YearDayEd;
    QRadioButton* Year2RB;
    QComboBox* YearWeekNumbCB;
    QComboBox* YearWeekDayCB;
    QComboBox* Year2MonthCB;
    QRadioButton* YearRegRB;
    QLineEdit* YearRegEd;
    QLabel* Label15;

    QDateEdit* StartDateDTP;
    QRadioButton* End0RB;
    QRadioButton* End1RB;
    // The occurrence count with its own up-down (1 … 4000).
    QSpinBox* EndUD;
    QRadioButton* End2RB;
    QDateEdit* EndDateDTP;

    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FShown = false;
};

// Edits RepeatInfo in a dialog owned by Owner; true on OK. Cancel puts the
// rule back as it was when the dialog opened (fields, dates and the item's
// change stamp), so a cancelled pattern is never stored later.
bool EditRepeatInfo(QWidget* Owner, TRepeatInfo& RepeatInfo);
