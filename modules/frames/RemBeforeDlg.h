#pragma once
// The reminder time dialog: a lead time before the item (minutes, hours or
// days) or an exact date and time, and the date range dialog of the
// modified-between filters. Each entry operation creates its dialog for one
// call, shows it modally and frees it.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TMyTimeCombo;

class TRemBeforeDialog : public TParentModalForm {
public:
    explicit TRemBeforeDialog(QWidget* Owner = nullptr);

    // Lays the dialog out for the mode CaptionID and Exact ask for and fills
    // the rows from FBefore and FExact.
    void Prepare(int CaptionID, bool ExactChosen);
    // Enables the rows of the chosen radio button.
    void UpdateRows();
    // The result into FBefore and FExact (exactly one non-zero).
    void ApplyResult();

    // The lead time in days, and the exact time (0: none).
    TDateTime FBefore;
    TDateTime FExact;

    QRadioButton* BeforeRB;
    QLabel* BeforeLab;
    QSpinBox* BeforeEd;
    QComboBox* UnitCB;
    QRadioButton* ExactRB;
    QDateEdit* DateDTP;
    TMyTimeCombo* TimeCB;
    QLabel* ExactLab;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    bool FWithExact = false;
};

// True on OK with the new Before and Exact, one of them zero. CaptionID > 0
// names the lead-time row's text, CaptionID < -1 asks for an exact time only
// (the dialog caption is text -CaptionID); Exact 0 asks for a lead time only.
bool SelectReminderTime(QWidget* Owner, TDateTime& Before, int CaptionID, TDateTime& Exact, bool ExactChosen);

class TDateRangeDialog : public TParentModalForm {
public:
    explicit TDateRangeDialog(QWidget* Owner = nullptr);

    // The to date stays at least one day after the from date.
    void AfterChanged();
    void BeforeChanged();

    QLabel* AfterLab;
    QLabel* BeforeLab;
    QDateEdit* AfterDTP;
    QDateEdit* BeforeDTP;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

// True on OK with both dates truncated to whole days.
bool SelectDateRange(TDateTime& After, TDateTime& Before);
