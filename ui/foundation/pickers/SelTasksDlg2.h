#pragma once
// The period of a calendar printout: a day, week or month around a
// reference date (editable), from which calendar, all or the selected
// events, with a category filter. Run by SelectEventPeriod; the dialog
// belongs to that call.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QStringList>
#include <QtGlobal>
#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;
class TCalendarList;
class TDB;

class TSelTasksDialog2 : public TParentModalForm {
public:
    explicit TSelTasksDialog2(TDB& DB, QWidget* Owner = nullptr);
    ~TSelTasksDialog2() override;

    // The view mode: one radio button per mode (text 1783), in a group box.
    QGroupBox* TasksViewModeRG;
    QRadioButton* ViewModeRB[3];
    QGroupBox* GroupBox1;
    QRadioButton* AllRB;
    QRadioButton* SelectedRB;
    QLabel* Label1;
    QDateEdit* FromDateDTP;
    QLabel* Label2;
    QDateEdit* ToDateDTP;
    QLabel* Label3;
    QComboBox* CalendarsCB;
    QPushButton* CategoriesBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    TDB* FDB;
    TDateTime FSelDate;
    QStringList* FShowCategories = nullptr;
    qint32 FidCalendar = 0;
    std::unique_ptr<TCalendarList> FCalendars;

    // -1 when no mode is chosen.
    int ViewMode() const;
    void SetViewMode(int Value);

    void FormShow();
    // The period from FSelDate by the view mode; other modes leave it.
    void TasksViewModeRGClick();
    void CalendarsCBSelect();
    void CategoriesBtnClick();
    void FormHide();
};

// Day: the date; week: from its week's first day (the week-start setting)
// six days on; month: its first to last day. False (nothing written) for
// other modes.
bool EventPeriodOf(int ViewMode, TDateTime Date, TDateTime& From, TDateTime& To);

// In: ViewMode (0 day, 1 week, 2 month) and FromDate as the reference.
// Written whatever the result: the mode, both dates, the chosen calendar and
// whether the selected events were chosen. True on OK.
bool SelectEventPeriod(TDB& DB, int& ViewMode, TDateTime& FromDate, TDateTime& ToDate, QStringList* ShowCategories,
                       qint32& CalendarId, bool& Selected);
