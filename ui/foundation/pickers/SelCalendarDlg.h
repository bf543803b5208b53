#pragma once
// The calendar restored events go into when theirs is gone: an existing
// calendar, listed under its account, or a new one named in the box. Run by
// SelectCalendar; the dialog belongs to that call.

#include "ui/foundation/Forms.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class TCalendar;
class TCalendarList;
class TDB;
class TEdit;

// The calendars grouped under their accounts (item type itTask), in the
// accounts' order: before an account's first listed calendar its name as a
// heading (Calendar null); accounts with nothing listed get none. With
// OnlyWritable read-only calendars are left out, except Keep.
void ForEachCalendarEntry(TDB& DB, TCalendarList& Calendars, bool OnlyWritable, qint64 Keep,
                          const std::function<void(const QString& Text, TCalendar* Calendar)>& Entry);

class TSelCalendarDialog : public TParentModalForm {
public:
    explicit TSelCalendarDialog(TDB& DB, QWidget* Owner = nullptr);
    ~TSelCalendarDialog() override;

    QLabel* Label1;
    QLabel* Label2;
    QListWidget* CalendarsLB;
    TEdit* NameEd;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    TDB* FDB;
    qint32 FidCalendar = 0;
    std::unique_ptr<TCalendarList> FCalendars;

    // Loads the calendars (the default one created when there is none) and
    // fills the list.
    void FormShow();
    void FillCalendarListBox(qint64 Preselect);
    // A heading moves the choice to the entry after it.
    void CalendarsLBClick();
    void UpdateOK();
    // A typed name makes and stores a new calendar; else the chosen one.
    void OKBtnClick();
    void FormHide();
};

// True on OK; CalendarId 0 unless OK set it. A new calendar is stored.
bool SelectCalendar(TDB& DB, qint32& CalendarId);
