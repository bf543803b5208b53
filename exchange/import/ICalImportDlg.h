#pragma once
// The user's iCalendar import: ImportICalendar reads a document from a file
// or a web address and shows TImpiCalDialog, where the user narrows the
// date range and picks the calendar (events) or to-do list (to-dos) that
// receives the items; the dialog runs the import and reports its count.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QString>
#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class TCalendarList;
class TDB;
class TToDoListInfoList;

namespace iCal {
class TCalendar;
}

class TImpiCalDialog : public TParentModalForm {
public:
    explicit TImpiCalDialog(QWidget* Owner = nullptr);
    ~TImpiCalDialog() override;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QDateEdit* FromDateDTP;
    QLabel* Label2;
    QDateEdit* ToDateDTP;
    QLabel* Label3;
    QLabel* Label4;
    QComboBox* CalendarsCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Set by the caller before showing.
    TDB* FDB = nullptr;
    iCal::TCalendar* FCalendar = nullptr;
    // True: events into a calendar; false: to-dos into a to-do list.
    bool FImportTasks = true;
    qint64 FidList = 0;
    // The combo's containers, made on show and freed on hide.
    std::unique_ptr<TCalendarList> FCalendars;
    std::unique_ptr<TToDoListInfoList> FLists;

    // The calendar or list chosen in the combo (0: none).
    qint32 SelectedTarget() const;
    TDateTime FromDate() const;
    TDateTime ToDate() const;

    void FormShow();
    void FormHide();
    void CalendarsCBSelect();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    bool FShown = false;
};

// FileName: a local file or a web address ("webcal://" is fetched over
// HTTPS); ImportTasks: events (true) or to-dos; idList: the calendar or
// to-do list to preselect. True when the dialog closed with OK. A document
// that cannot be read, or an import that fails, shows text 1106.
bool ImportICalendar(TDB& DB, const QString& FileName, bool ImportTasks, qint64 idList);
