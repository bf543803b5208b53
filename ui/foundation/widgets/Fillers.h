#pragma once
// Fillers of the choosers the editors and module windows share: the column
// menu of a list view, mail folders, accounts and identities, modules,
// numeric values, calendars, to-do lists and notebooks grouped by account,
// and reminder times. Fills run with the control's signals blocked, as a
// program's own fill is no user's choice. Headings carry no object; the
// other entries carry their id in Qt::UserRole (calendars also their
// TCalendar* in ComboObjectRole for the drawing). User-interface thread only.

#include "core/utils/DateTime.h"

#include <QList>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class TCalendarList;
class TDB;
class TFieldList;
class TTreeInfoList;

using TFillerClick = std::function<void(QAction* Item)>;

// What the fillers ask of the mail part, which registers itself at start-up.
// Without it there are no accounts, folders or identities.
struct TMailPickFolder {
    qint64 idFolder = 0;
    QString Name;
    int Level = 0;
    // Negative: not synchronised.
    int SyncType = 0;
    bool GmailFolder = false;
};
struct TMailPickAccount {
    qint64 idAccount = 0;
    QString Name;
    bool UseGlobalFolders = false;
    // In the mail model's folder order.
    std::vector<TMailPickFolder> Folders;
};
class TMailPickModel {
public:
    virtual ~TMailPickModel() = default;
    virtual qint64 DefAccountID(TDB& DB) = 0;
    // Every account in account order; with their folders when WithFolders.
    virtual std::vector<TMailPickAccount> Accounts(TDB& DB, bool WithFolders) = 0;
    // The "From" text of every identity of the user.
    virtual QStringList IdentityFromTexts(TDB& DB) = 0;
};
// Not owned; null unregisters.
void SetMailPickModel(TMailPickModel* Model);

// The column menu: the entries up to the first separator become one
// checkable entry per field (tag = the field's position); the last visible
// field cannot be hidden. One body for every kind of menu.
void FillFieldsMenu(QMenu* Menu, const TFillerClick& OnClick, const TFieldList& Fields);
inline void FillFieldsPopupMenu(QMenu* Menu, const TFillerClick& OnClick, const TFieldList& Fields) {
    FillFieldsMenu(Menu, OnClick, Fields);
}

// DB null: the main database.
void FillMailFolderCombo(QComboBox* Combo, qint64 FolderID, TDB* DB = nullptr);
void FillMailAccountCombo(QComboBox* Combo, qint64 AccountID, TDB* DB = nullptr);
void FillIdentityCombo(QComboBox* Combo, TDB* DB = nullptr);

// Text 582 (all modules) and the switched-on modules, the module number as id.
void FillModuleCombo(QComboBox* Combo);
void FillModuleFilterMenu(QMenu* Submenu, const TFillerClick& OnClick);

// Empty-texted entries carrying the values (the combo draws them), then one
// more that carries Current when no value equals it.
void FillComboValues(QComboBox* Combo, const QList<int>& Values, int Current, bool Append);

// Calendars == null disables the combo. CalendarID 0: the default calendar.
void FillCalendarCombo(TCalendarList* Calendars, QComboBox* Combo, qint32 CalendarID, bool IncludeAll);
void FillToDoListCombo(TTreeInfoList* ToDoLists, QComboBox* Combo, qint32 ListID, bool IncludeAll);
void FillNoteTreeCombo(TTreeInfoList* NoteTrees, QComboBox* Combo, qint32 TreeID);

// Text 899 (none), the standard offsets (all-day: days before the day
// start; else durations), the reminder's own entry when no standard one
// matches, and text 1437 (custom) last. Ids are offsets in seconds.
void FillReminderCombo(QComboBox* Combo, TDateTime Reminder, double Offset, bool AllDay);
