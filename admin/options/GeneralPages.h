#pragma once
// The general, modules, Today, calendar, passwords and security pages of
// the options dialog: the format previews, the update check, the start
// module, the module order, the Today panes, working hours, the default
// reminder and list choices, the clipboard clearing and the module locks.
// The handler object is a child of the dialog; the pages act on the
// dialog's in-memory copies until OK.

#include "core/utils/DateTime.h"

#include <QObject>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class TOptionsDialog;
class TOptionsPage;

class TGeneralPages : public QObject {
public:
    explicit TGeneralPages(TOptionsDialog& Dialog);

    // General.
    void SysFormatsCBClick();
    void DateFormatCBChange();
    void TimeFormatCBChange();
    void CheckUpdBtnClick();
    void StartModuleRBClick();
    // Modules.
    void ModulesCBLClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    // Today.
    void TodayTaskCBClick();
    void ToDayToDoCBClick();
    void ToDayMailCBClick();
    void CategoriesBtnClick();
    void ToDosCategoriesBtnClick();
    void FoldersBtnClick();
    // Calendar.
    void WorkStartDTPChange();
    void WorkEndDTPChange();
    void TasksDefReminderCBClick();
    void TasksDefReminderCBDropDown();
    // The default calendar and to-do list choices, and the sync page's
    // calendar list: an account heading gives way to the item after it.
    void TasksDefCalendarCBSelect(QComboBox* Combo);
    // Passwords and security.
    void PassClearCBCBClick();
    // Sender: the check list or check box that changed.
    void LockMinModulesCBLClickCheck(QObject* Sender);

    void BuildGeneralPage(TOptionsPage& Page);
    void BuildModulesPage(TOptionsPage& Page);
    void BuildTodayPage(TOptionsPage& Page);
    void BuildCalendarPage(TOptionsPage& Page);
    void BuildPasswordsPage(TOptionsPage& Page);
    void BuildSecurityPage(TOptionsPage& Page);
    // Handlers of controls other pages build (to-do list, sync calendars).
    void ConnectOtherPages();

private:
    void TodayPaneClick(QCheckBox* Box, QGroupBox* Group, QPushButton* Button);

    TOptionsDialog& FDialog;
    bool FMovingModules = false;
};

// The time in Pattern (the [Formats] notation: H HH h hh m mm s ss tt) by
// the program's own formatter; with no AM/PM designator in the locale,
// "AM" and "PM". Empty when the pattern cannot be formatted.
QString FormatTimePreview(const QString& Pattern, TDateTime Time);
// The date in Pattern with the separator the pattern uses and, for a
// two-digit year, four digits.
QString FormatDatePreview(const QString& Pattern, TDateTime Date);

// The data password command the module locks run when the open database
// has none; empty: the main window's FilePasswordExecute. Tests set it.
std::function<void()>& LockDataPasswordCommand();

// The pages' controls and handlers, each into the page BuildPages made.
void BuildGeneralPage(TOptionsDialog& Dialog, TOptionsPage& Page);
void BuildModulesPage(TOptionsDialog& Dialog, TOptionsPage& Page);
void BuildTodayPage(TOptionsDialog& Dialog, TOptionsPage& Page);
void BuildCalendarPage(TOptionsDialog& Dialog, TOptionsPage& Page);
void BuildPasswordsPage(TOptionsDialog& Dialog, TOptionsPage& Page);
void BuildSecurityPage(TOptionsDialog& Dialog, TOptionsPage& Page);
// After every page exists: the handlers of controls other pages build.
void ConnectGeneralPages(TOptionsDialog& Dialog);
// The handlers of the dialog's general pages; none before BuildPages.
TGeneralPages* GeneralPagesOf(const TOptionsDialog& Dialog);
