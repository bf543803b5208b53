#pragma once
// The go-to-date dialog of the calendar module: a date picked directly or
// given as a distance from the starting date (days, weeks, months or years
// forward or backward), and the view to show it in. Its reduced form asks
// the contact date fields for a number of days or weeks. The last distance
// is remembered for the program run. User-interface thread only.

#include "core/utils/DateTime.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;

class TGoToDialog : public QDialog {
public:
    explicit TGoToDialog(QWidget* Owner = nullptr);

    // The view-mode numbers of the calendar module and the entries of
    // ShowInCB that stand for them; -1: no entry.
    static int ViewModeToEntry(int ViewMode);
    static int EntryToViewMode(int Entry);

    // Where the distance is counted from.
    void SetInitialDate(TDateTime Date);
    TDateTime InitialDate() const { return FInitialDate; }
    TDateTime PickedDate() const;
    // The picker's date from the amount, period and direction.
    void AmmountEdChange();
    // The distance from the picked date: days, the direction, the amount.
    void DateDTPChange();
    // The reduced form for a number of days or weeks.
    void MakeDayCountForm();

    QLabel* Label1;
    QDateEdit* DateDTP;
    QSpinBox* AmmountEd;
    QComboBox* PeriodCB;
    QComboBox* DirectionCB;
    QLabel* Label2;
    QComboBox* ShowInCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void AmmountTextChanged(const QString& Text);

    TDateTime FInitialDate;
    bool FDayCount = false;
};

// True on OK; only then are Date and ViewMode written (ViewMode stays when
// no view is chosen) and the distance remembered.
bool GoToDate(TDateTime& Date, int& ViewMode);
// True on OK. Days is written on return in either case.
bool InputDayCount(int& Days);
// Forgets the remembered distance (a new program run).
void ResetGoToDateMemory();
