#pragma once
// Which events a print or export takes: all, the selected ones, the current
// day, week, month or year, or a date range; from which calendar; with a
// category filter. Run by SelectEventRange; the dialog belongs to that call.
// Also the calendar combo the event period dialog shares. The categories
// button opens the shared category filter of SelectCategories.h.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QStringList>
#include <QtGlobal>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QWidget;

// A date picker of the range dialogs, over every date they hand out.
QDateEdit* NewEventRangeDatePicker(QWidget* Parent, const char* Name);
class TCalendarList;
class TDB;


// Fills Combo with the calendars under their account headings (owner-drawn
// with the calendars' colours) and chooses CalendarId's entry, else the
// first calendar.
void FillEventCalendarCombo(QComboBox* Combo, TDB& DB, TCalendarList& Calendars, qint64 CalendarId);
// A heading chosen moves the choice to the entry after it.
void EventCalendarComboSelect(QComboBox* Combo);
// The chosen entry's calendar id; 0 for none.
qint32 EventCalendarComboID(const QComboBox* Combo);

class TSelTasksDialog : public TParentModalForm {
public:
    explicit TSelTasksDialog(TDB& DB, QWidget* Owner = nullptr);
    ~TSelTasksDialog() override;

    QRadioButton* AllRB;
    QRadioButton* SelectedRB;
    QRadioButton* CurrentRB;
    QComboBox* CurrentCB;
    QRadioButton* DateRB;
    QDateEdit* FromDateDTP;
    QLabel* Label1;
    QDateEdit* ToDateDTP;
    QLabel* Label2;
    QComboBox* CalendarsCB;
    QPushButton* CategoriesBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    TDB* FDB;
    QStringList* FShowCategories = nullptr;
    qint32 FidCalendar = 0;
    std::unique_ptr<TCalendarList> FCalendars;

    void FormShow();
    void CurrentCBChange();
    // Chooses DateRB; an end earlier than the start is raised to it.
    void DateDTPChange();
    void CalendarsCBSelect();
    void CategoriesBtnClick();
    // Sets the pickers from the choice, today as the reference.
    void OKBtnClick();
    void FormHide();

    TDateTime FromDate() const;
    TDateTime ToDate() const;
    void SetDates(TDateTime From, TDateTime To);

private:
    bool FSettingDates = false;
};

// The range of the current-period entries (0 day, 1 week, 2 month, 3 year)
// around Today; the week by the week-start setting, the year to 31 December.
void CurrentEventRange(int Period, TDateTime Today, TDateTime& From, TDateTime& To);

// Out values are written whatever the result: the pickers' dates, the
// calendar (the chosen one after OK, else the incoming one) and whether the
// selected events were chosen. ShowCategories null hides the category
// button. True on OK.
bool SelectEventRange(TDB& DB, TDateTime& FromDate, TDateTime& ToDate, QStringList* ShowCategories,
                      qint32& CalendarId, bool& Selected);
