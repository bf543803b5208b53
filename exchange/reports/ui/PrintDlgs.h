#pragma once
// The print dialogs of the modules: printer, copies, print to file, the
// organizer layout and the module's own options, remembered in the
// settings. Each entry runs its dialog, builds the module's printout and
// previews or prints it.

#include "ui/foundation/Forms.h"

#include <QString>


class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QVBoxLayout;
class QWidget;
class TDB;
class TfrxReport;
class TTaskView;
enum TReportStyle : int;

class TPrintDialog : public TParentModalForm {
public:
    TPrintDialog(QWidget* Owner, const QString& Name);

    // Shows the dialog modally and runs the steps of its end: true when the
    // printout is to be made (OK or Preview, a print file chosen when asked).
    bool Run();
    // The style the organizer controls choose.
    TReportStyle Style() const;
    bool Preview() const { return FPreview; }
    // Previews the report or prints it: the print file, the copies and the
    // job's name (the program title and text JobTextID).
    void Output(TfrxReport& Report, int JobTextID);

    void FormShow();
    void PrintersCBChange();
    void PropertiesBtnClick();
    void CollateCBClick();
    void PreviewBtnClick();
    void PrintOrgCBClick();

    QComboBox* PrintersCB;
    QLabel* WhereLab;
    QPushButton* PropertiesBtn;
    QCheckBox* FileCB;
    QSpinBox* CopiesEd;
    QCheckBox* CollateCB;
    QLabel* CollateImg;
    QCheckBox* PrintOrgCB;
    QGroupBox* PrintOrgRB;
    QRadioButton* OrgItem[2];
    QCheckBox* DatePrintedCB;
    QCheckBox* PageNumPrintedCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* PreviewBtn;

protected:
    // Where a member puts its own controls.
    QVBoxLayout* Options;
    QRadioButton* AddRadio(QWidget* Parent, const char* Name, int Tag);
    QCheckBox* AddCheck(QWidget* Parent, const char* Name, int Tag);
    QPushButton* AddButton(QWidget* Parent, const char* Name, int Tag);
    void showEvent(QShowEvent* Event) override;

private:
    int FOldIndex = -1;
    QString FOldFileName;
    bool FPreview = false;
    bool FShown = false;
};

// The tasks module's dialog.
class TPrintToDosDialog : public TPrintDialog {
public:
    explicit TPrintToDosDialog(QWidget* Owner);
    QRadioButton *AllRB, *SelectedRB;
    QPushButton *FieldsBtn, *CategoriesBtn;
    QCheckBox *HideEmptyFieldCB, *BGColorsCB;
};

// The notes module's dialog.
class TPrintNotesDialog : public TPrintDialog {
public:
    explicit TPrintNotesDialog(QWidget* Owner);
    void AllRBClick();
    QRadioButton *AllRB, *SelectedRB, *SelTextRB;
    QCheckBox *AllLeafsCB, *HeadersCB, *LeafsOnPagesCB;
};

// The contacts module's dialog.
class TPrintContactsDialog : public TPrintDialog {
public:
    explicit TPrintContactsDialog(QWidget* Owner);
    void CBClick();
    QRadioButton *AllRB, *SelectedRB, *TableRB, *CardRB;
    QCheckBox *ContactsCB, *GroupsCB, *HideEmptyFieldCB, *FieldNamesCB;
    QPushButton *ContFieldsBtn, *GrFieldsBtn;
};

// The passwords module's dialog.
class TPrintPasswordsDialog : public TPrintDialog {
public:
    explicit TPrintPasswordsDialog(QWidget* Owner);
    QRadioButton *AllRB, *SelectedRB;
    QCheckBox *GroupsCB, *HideEmptyFieldCB;
    QPushButton* FieldsBtn;
};

// The Today view's dialog: the common options only.
class TPrintTodayDialog : public TPrintDialog {
public:
    explicit TPrintTodayDialog(QWidget* Owner);
};

// The calendar's dialog: the style, the dates it proposes for the style
// until the user changes them, the hours of the time grids.
class TPrintTasksDialog : public TPrintDialog {
public:
    TPrintTasksDialog(QWidget* Owner, int ViewMode, double FromDate, double ToDate);
    void StyleRBClick();
    void FromDateDTPChange();
    void ToDateDTPChange();
    // 0 day, 1 week, 2 month, 3 year, 4 table, 10 week agenda.
    int ViewMode() const;
    double FromDate() const;
    double ToDate() const;
    // The hours stored from the time pickers (a half hour to the even hour).
    int FirstHour() const;
    int LastHour() const;

    QRadioButton *DailyRB, *WeeklyRB, *WeeklyAgRB, *MonthlyRB, *YearlyRB, *TableRB;
    QDateEdit *FromDateDTP, *ToDateDTP;
    QWidget* Panel1;
    QTimeEdit *TimeFromDTP, *TimeToDTP;
    QRadioButton *AllCalendarsRB, *SelectedRB;
    QCheckBox* BGColorsCB;
    QPushButton* CategoriesBtn;
    double FInitialFromDate, FInitialToDate;
    bool FUserChangedFrom = false, FUserChangedTo = false;

private:
    bool FProposing = false;
};

// The hour a time of day is stored as: rounded to the nearest hour, a half
// hour to the even one.
int RoundedHour(double TimeOfDay);

// The entries, over the active module window's selection.
void ExecutePrintTodayDialog();
void ExecutePrintToDosDialog();
void ExecutePrintNotesDialog();
void ExecutePrintContactsDialog();
void ExecutePrintPasswordsDialog();
void ExecutePrintTasksDialog(int ViewMode, double FromDate, double ToDate);

// The contact fields the contacts printout remembers for the user ("" when
// none was stored yet).
QString ReadContPrintFields(TDB& DB);
void WriteContPrintFields(TDB& DB, const QString& Value);
